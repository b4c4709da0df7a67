// The movie resource and the movie player's creation of movies: the check of an Ogg stream's first page,
// movies of the pack found through the resource factory, movies opened from outside the pack, and the
// playback flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "MovieTestSupport.h"

namespace {

using namespace MovieTestSupport;
using ResourceTestSupport::LogRecorder;

// The Kernel initialized with its data root in a temporary folder holding "Resources/Movies/".
class MovieFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Movies"));
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        kernel->SetHomePath(String(folder.Root().c_str()));
        player = kernel->GetMoviePlayer();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { kernel->Shutdown(); }

    TestFixtures::TempFolder folder;
    Kernel* kernel = nullptr;
    MOVPlayer* player = nullptr;
};

using MOVMovieTest = MovieFixture;

TEST(MOVMovie, TheFirstPageMustBeginAnOggStream) {
    const std::string page = MovieFile();
    struct Case {
        const char* what;
        std::string bytes;
        MOVMovie::StreamStart expected;
    };
    const std::vector<Case> cases = {
        {"a page that begins a stream", page, MOVMovie::kStreamStart},
        {"its header and segment table, without the body", page.substr(0, 28), MOVMovie::kStreamStart},
        {"nothing yet", "", MOVMovie::kStreamIncomplete},
        {"part of the capture pattern", "Og", MOVMovie::kStreamIncomplete},
        {"a header cut short", page.substr(0, 20), MOVMovie::kStreamIncomplete},
        {"a segment table cut short", OggPage(0x02, "").substr(0, 26) + std::string("\x03\x01", 2),
         MOVMovie::kStreamIncomplete},
        {"another capture pattern", "Ogx", MOVMovie::kStreamRefused},
        {"a text file", "Not a movie at all, only words.", MOVMovie::kStreamRefused},
        {"another version", OggPage(0x02, "x", 1), MOVMovie::kStreamRefused},
        {"a page inside a stream", OggPage(0x00, "x"), MOVMovie::kStreamRefused},
        {"a continued page", OggPage(0x01, "x"), MOVMovie::kStreamRefused},
    };
    for (const Case& c : cases) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(MOVMovie::CheckStreamStart(bytes, static_cast<uint32_t>(c.bytes.size())), c.expected) << c.what;
    }
}

TEST_F(MOVMovieTest, PackMoviesComeFromTheFactoryUnderTheLoadFolder) {
    ASSERT_TRUE(folder.Write("Resources/Movies/Intro.ogg", MovieFile()));
    ASSERT_TRUE(folder.MakeFolder("Level"));
    ASSERT_TRUE(folder.MakeFolder("Level/Resources"));
    ASSERT_TRUE(folder.MakeFolder("Level/Resources/Movies"));
    ASSERT_TRUE(folder.Write("Level/Resources/Movies/Intro.ogg", MovieFile() + "level"));
    ASSERT_TRUE(folder.Write("Resources/Movies/Notes.ogg", "Not a movie at all, only words."));

    MOVMovie* movie = player->CreateMovie(String("Intro"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetType(), static_cast<uint32_t>(kResourceTypeMovie));
    EXPECT_TRUE(movie->IsStreamOpen());
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kNotStarted));
    EXPECT_EQ(movie->GetPlaybackProgress(), 0.0f);
    EXPECT_TRUE(movie->GetExternalPath().IsEmpty());
    // The same name gives the same movie with one more reference.
    MOVMovie* again = player->CreateMovie(String("Intro"));
    EXPECT_EQ(again, movie);
    EXPECT_EQ(movie->GetReferenceCount(), 2u);
    again->Release();

    // The folder of the resource being loaded goes in front of the name.
    ASSERT_TRUE(kernel->PushLoadFolder(String("Level/")));
    MOVMovie* levelMovie = player->CreateMovie(String("Intro"));
    kernel->PopLoadFolder();
    ASSERT_NE(levelMovie, nullptr);
    EXPECT_NE(levelMovie, movie);
    EXPECT_STREQ(levelMovie->GetName().GetBuffer(), "Level/Intro");
    levelMovie->Release();

    // A reload opens the file again; a movie has no saved form.
    EXPECT_TRUE(movie->LoadAndNotify());
    EXPECT_TRUE(movie->IsStreamOpen());
    EXPECT_FALSE(movie->Save(String()));
    movie->Release();

    // A file that is no movie, and a missing one, give no movie.
    LogRecorder log;
    EXPECT_EQ(player->CreateMovie(String("Notes")), nullptr);
    EXPECT_EQ(player->CreateMovie(String("Missing")), nullptr);
    const std::vector<std::string> warnings = log.Warnings();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Error while opening movie 'Notes'"), warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Error while opening movie 'Missing'"), warnings.end());
    EXPECT_EQ(kernel->GetResourceFactory()->GetPersistentResourceCount(), 0u);
}

TEST_F(MOVMovieTest, ExternalMoviesOpenTheFileTheyAreGiven) {
    ASSERT_TRUE(folder.Write("clip.OGG", MovieFile()));
    ASSERT_TRUE(folder.Write("words.ogg", "Not a movie at all, only words."));
    TestFixtures::TempFolder outside;
    ASSERT_TRUE(outside.Write("far.ogg", MovieFile()));
    const std::string url = "file://" + outside.Path("far.ogg");

    struct Case {
        std::string name;
        bool opens;
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {url, true, ""},
        {"clip.OGG", true, ""},  // under the data root; the extension in any case
        {"clip.ogv", false, "Error while opening movie 'clip.ogv' : unsupported file extension."},
        {"words.ogg", false, "Error while opening movie 'words.ogg'"},
        {"missing.ogg", false, "Error while opening movie 'missing.ogg'"},
        {"ogg", false, ""},
        {"clip_ogg", false, ""},
        {"", false, ""},
    };
    // The factory's list of temporary movies keeps its storage once grown.
    player->CreateExternalMovie(String(url.c_str()))->Release();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    for (const Case& c : cases) {
        LogRecorder log;
        MOVMovie* movie = player->CreateExternalMovie(String(c.name.c_str()));
        EXPECT_EQ(movie != nullptr, c.opens) << c.name;
        const std::vector<std::string> expected =
            c.warning.empty() ? std::vector<std::string>() : std::vector<std::string>{c.warning};
        EXPECT_EQ(log.Warnings(), expected) << c.name;
        if (movie == nullptr) continue;
        EXPECT_TRUE(movie->IsStreamOpen());
        EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kNotStarted));
        movie->Release();
    }
    MOVMovie* movie = player->CreateExternalMovie(String(url.c_str()));
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->GetExternalPath().GetBuffer(), outside.Path("far.ogg").c_str());
    movie->Release();
    // Every movie was a temporary resource and is gone with its memory.
    EXPECT_EQ(kernel->GetResourceFactory()->GetTemporaryResourceCount(), 0u);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST_F(MOVMovieTest, PlayPauseAndStopSetThePlaybackFlags) {
    ASSERT_TRUE(folder.Write("Resources/Movies/Intro.ogg", MovieFile()));
    MOVMovie* movie = player->CreateMovie(String("Intro"));
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->Play());
    EXPECT_EQ(movie->GetFlags(), 0u);
    movie->Pause();
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused));
    movie->Play();
    movie->Stop();
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kRewind));
    movie->Release();

    // A movie stopped before it ever played is no longer waiting for its first picture.
    movie = player->CreateMovie(String("Intro"));
    ASSERT_NE(movie, nullptr);
    movie->Stop();
    EXPECT_EQ(movie->GetFlags(), static_cast<uint32_t>(MOVMovie::kPaused | MOVMovie::kRewind));
    movie->Release();
}

}  // namespace
