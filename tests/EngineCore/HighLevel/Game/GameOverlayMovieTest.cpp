// The game's overlay movie: movies of the pack and from outside it, the host that plays movies itself, the
// stop callback, the end of a movie in the frame, and what the Kernel draws while one plays.
#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelTestSupport.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;
using KernelTestSupport::RecordingRenderer;
using MovieTestSupport::MovieFile;

// A movie whose progress the test sets; counts the live ones.
class ScriptedMovie : public MOVMovie {
public:
    ScriptedMovie() { ++LiveCount(); }
    ~ScriptedMovie() override { --LiveCount(); }
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMovies); }

    static bool Create(Resource** out) {
        *out = Memory::New<ScriptedMovie>(kMemoryTagMovies);
        return *out != nullptr;
    }
    static int& LiveCount() {
        static int count = 0;
        return count;
    }

    void SetPlaybackProgress(float progress) { SetPlaybackProgressForTests(progress); }
};

// What the host hears: each stop with the name that was playing when it came, each play request.
struct Host {
    std::vector<std::string> stops;
    std::vector<std::string> plays;
    bool accepts = true;

    static void OnStop(Game* game, void* data) {
        static_cast<Host*>(data)->stops.push_back(game->GetOverlayMovieName().GetBuffer());
    }
    static bool OnPlay(Game* /*game*/, const String& name, void* data) {
        Host* host = static_cast<Host*>(data);
        host->plays.push_back(name.GetBuffer());
        return host->accepts;
    }
};

// Games whose movies are ScriptedMovie, with "Resources/Movies/" holding two movies and a file that is none.
class GameOverlayMovie : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(folder.MakeFolder("Resources/Movies"));
        ASSERT_TRUE(folder.Write("Resources/Movies/Intro.ogg", MovieFile()));
        ASSERT_TRUE(folder.Write("Resources/Movies/Outro.ogg", MovieFile()));
        ASSERT_TRUE(folder.Write("Resources/Movies/Notes.ogg", "Not a movie at all, only words."));
        kernel->GetResourceFactory()->SetResourceCreator(kResourceTypeMovie, &ScriptedMovie::Create);
        ScriptedMovie::LiveCount() = 0;
    }
    void TearDown() override {
        kernel->SetRendererForTests(nullptr);
        for (Game* game : games) game->StopOverlayMovie();
        EXPECT_EQ(ScriptedMovie::LiveCount(), 0) << "a movie was not released";
        GameFixture::TearDown();
    }

    Game* NewStartedGame() {
        Game* game = NewGame();
        EXPECT_TRUE(game->Start());
        game->SetStopOverlayMovieCallback(&Host::OnStop, &host);
        return game;
    }
    ScriptedMovie* Playing(Game* game) { return static_cast<ScriptedMovie*>(game->GetOverlayMovie()); }
    // The kinds of views the Kernel draws in one frame.
    std::vector<std::string> DrawFrame() {
        recorder.views.clear();
        kernel->RunOneFrame();
        std::vector<std::string> kinds;
        for (const KernelTestSupport::View& view : recorder.views) kinds.push_back(view.kind);
        return kinds;
    }

    // Outlives the games, whose stop callbacks still run in the tear-down.
    Host host;
    RecordingRenderer recorder;
};

TEST_F(GameOverlayMovie, PackMoviesReplaceEachOtherAndEndInTheFrame) {
    Game* game = NewStartedGame();

    // Playing stops whatever played first, which the host hears even when nothing did.
    EXPECT_TRUE(game->PlayOverlayMovie(String("Intro")));
    EXPECT_EQ(host.stops, std::vector<std::string>{""});
    ScriptedMovie* intro = Playing(game);
    ASSERT_NE(intro, nullptr);
    EXPECT_STREQ(game->GetOverlayMovieName().GetBuffer(), "Intro");
    EXPECT_EQ(intro->GetFlags(), 0u);  // playing

    // The name already playing: no restart, no stop.
    EXPECT_TRUE(game->PlayOverlayMovie(String("Intro")));
    EXPECT_EQ(Playing(game), intro);
    EXPECT_EQ(host.stops.size(), 1u);

    // A second movie: one stop, heard while the first still played, before the second starts.
    EXPECT_TRUE(game->PlayOverlayMovie(String("Outro")));
    EXPECT_EQ(host.stops, (std::vector<std::string>{"", "Intro"}));
    EXPECT_STREQ(game->GetOverlayMovieName().GetBuffer(), "Outro");
    EXPECT_EQ(ScriptedMovie::LiveCount(), 1);

    // A name that is no movie stops the one playing and answers false; so does a file that is none.
    EXPECT_FALSE(game->PlayOverlayMovie(String("Missing")));
    EXPECT_EQ(host.stops, (std::vector<std::string>{"", "Intro", "Outro"}));
    EXPECT_TRUE(game->GetOverlayMovieName().IsEmpty());
    EXPECT_EQ(game->GetOverlayMovie(), nullptr);
    EXPECT_FALSE(game->PlayOverlayMovie(String("Notes")));
    EXPECT_EQ(ScriptedMovie::LiveCount(), 0);

    // The frame stops a movie that has played to its end, and only then.
    host.stops.clear();
    ASSERT_TRUE(game->PlayOverlayMovie(String("Intro")));
    Playing(game)->SetPlaybackProgress(0.99f);
    game->Run();
    EXPECT_STREQ(game->GetOverlayMovieName().GetBuffer(), "Intro");
    Playing(game)->SetPlaybackProgress(1.0f);
    game->Run();
    EXPECT_TRUE(game->GetOverlayMovieName().IsEmpty());
    EXPECT_EQ(game->GetOverlayMovie(), nullptr);
    EXPECT_EQ(host.stops, (std::vector<std::string>{"", "Intro"}));
    EXPECT_EQ(ScriptedMovie::LiveCount(), 0);

    // Stopping the game stops its movie.
    ASSERT_TRUE(game->PlayOverlayMovie(String("Outro")));
    game->Stop();
    EXPECT_TRUE(game->GetOverlayMovieName().IsEmpty());
    EXPECT_EQ(ScriptedMovie::LiveCount(), 0);
}

TEST_F(GameOverlayMovie, ExternalMoviesGoToTheHostWhenItOffersToPlayThem) {
    Game* game = NewStartedGame();
    TestFixtures::TempFolder outside;
    ASSERT_TRUE(outside.Write("far.ogg", MovieFile()));
    ASSERT_TRUE(outside.Write("words.ogg", "Not a movie at all, only words."));
    const std::string url = "file://" + outside.Path("far.ogg");

    // Without a host player the movie player opens the file, wherever it lies.
    EXPECT_TRUE(game->PlayOverlayExternalMovie(String(url.c_str())));
    ASSERT_NE(Playing(game), nullptr);
    EXPECT_STREQ(Playing(game)->GetExternalPath().GetBuffer(), outside.Path("far.ogg").c_str());
    EXPECT_FALSE(game->PlayOverlayExternalMovie(String(("file://" + outside.Path("words.ogg")).c_str())));
    EXPECT_EQ(game->GetOverlayMovie(), nullptr);

    // The host plays it: the name is kept, no movie is held, and only a stop ends it.
    game->SetPlayOverlayMovieCallback(&Host::OnPlay, &host);
    host.stops.clear();
    EXPECT_TRUE(game->PlayOverlayExternalMovie(String("http://host/intro.ogg")));
    EXPECT_EQ(host.plays, std::vector<std::string>{"http://host/intro.ogg"});
    EXPECT_EQ(host.stops, std::vector<std::string>{""});
    EXPECT_STREQ(game->GetOverlayMovieName().GetBuffer(), "http://host/intro.ogg");
    EXPECT_EQ(game->GetOverlayMovie(), nullptr);
    game->Run();
    EXPECT_STREQ(game->GetOverlayMovieName().GetBuffer(), "http://host/intro.ogg");
    EXPECT_TRUE(game->PlayOverlayExternalMovie(String("http://host/intro.ogg")));
    EXPECT_EQ(host.plays.size(), 1u);

    // A host that refuses leaves no movie.
    host.accepts = false;
    EXPECT_FALSE(game->PlayOverlayExternalMovie(String("http://host/other.ogg")));
    EXPECT_TRUE(game->GetOverlayMovieName().IsEmpty());
    EXPECT_EQ(host.stops, (std::vector<std::string>{"", "http://host/intro.ogg"}));
}

TEST_F(GameOverlayMovie, WhileAMoviePlaysTheUsersViewsAreNotDrawn) {
    Game* game = NewStartedGame();
    kernel->SetRendererForTests(&recorder);
    const std::vector<std::string> userViews = DrawFrame();
    ASSERT_FALSE(userViews.empty());
    EXPECT_EQ(std::count(userViews.begin(), userViews.end(), "movie"), 0);

    // The engine's movie is drawn in place of the views.
    ASSERT_TRUE(game->PlayOverlayMovie(String("Intro")));
    EXPECT_EQ(DrawFrame(), std::vector<std::string>{"movie"});

    // The host's movie: the engine draws nothing at all.
    game->SetPlayOverlayMovieCallback(&Host::OnPlay, &host);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogg")));
    EXPECT_TRUE(DrawFrame().empty());
    EXPECT_TRUE(DrawFrame().empty());

    game->StopOverlayMovie();
    EXPECT_EQ(DrawFrame(), userViews);
}

}  // namespace
