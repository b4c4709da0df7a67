// The movie thread: its list, which movies it advances, its end when the list empties and its restart, and a
// bounded stress of two movies played, paused and rewound from the main thread while the thread decodes them
// (meant for ThreadSanitizer as much as for the sanitizer build).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "MovieTestSupport.h"
#include "Support/EventWait.h"

namespace {

using TestFixtures::WaitUntil;

using namespace MovieTestSupport;
using namespace Nalvora::EngineCore;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The Kernel with its graphic device on the NULL driver, its data root in a temporary folder holding two
// long movies (one with a sound track).
class MOVPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        kernel->SetHomePath(String(folder.Root().c_str()));
        player = kernel->GetMoviePlayer();
        MovieRecipe recipe;
        recipe.frames = 750;  // 30 s
        recipe.top = [](uint32_t frame) { return frame % 2 ? kRed : kBlue; };
        ASSERT_TRUE(folder.Write("a.ogg", GenerateMovie(recipe)));
        recipe.toneHz = 440.0f;
        ASSERT_TRUE(folder.Write("b.ogg", GenerateMovie(recipe)));
    }
    void TearDown() override { kernel->Shutdown(); }

    MOVMovie* Open(const char* name) { return player->CreateExternalMovie(String(name)); }

    TestFixtures::TempFolder folder;
    Kernel* kernel = nullptr;
    MOVPlayer* player = nullptr;
};

TEST_F(MOVPlayerTest, OnlyPlayingMoviesAdvanceAndTheListKeepsOneEntryEach) {
    MOVMovie* playing = Open("a.ogg");
    MOVMovie* paused = Open("b.ogg");
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(player->GetMovieCount(), 2u);
    player->AddMovie(playing);
    EXPECT_EQ(player->GetMovieCount(), 2u);

    playing->Play();
    paused->Pause();
    ASSERT_TRUE(WaitUntil([&] { return playing->GetClock() > 0.1f; }));
    EXPECT_EQ(paused->GetClock(), 0.0f);
    EXPECT_GT(playing->GetVideoTime(), 0.0);

    // A movie that leaves the list is no longer advanced; removing it again changes nothing.
    player->RemoveMovie(playing);
    player->RemoveMovie(playing);
    EXPECT_EQ(player->GetMovieCount(), 1u);
    const float clock = playing->GetClock();
    usleep(20000);
    EXPECT_EQ(playing->GetClock(), clock);

    // The last movie leaves: the thread ends by itself; adding one starts it again.
    player->RemoveMovie(paused);
    ASSERT_TRUE(WaitUntil([&] { return !player->IsThreadRunning(); }));
    player->AddMovie(playing);
    EXPECT_TRUE(player->IsThreadRunning());
    ASSERT_TRUE(WaitUntil([&] { return playing->GetClock() > clock; }));
    playing->Release();
    paused->Release();
}

TEST_F(MOVPlayerTest, AMovieAddedWhileTheThreadEndsIsServed) {
    MOVMovie* movie = Open("a.ogg");
    ASSERT_NE(movie, nullptr);
    movie->Play();
    // The thread finds its list empty within a turn of the removal; the movie comes back at varied moments
    // around that turn's end. Every round is served: a movie missed by an ending thread never would be.
    constexpr uint32_t kRounds = 200;
    for (uint32_t round = 0; round < kRounds; ++round) {
        player->RemoveMovie(movie);
        usleep(round % 20 * 100);
        const float clock = movie->GetClock();
        player->AddMovie(movie);
        ASSERT_TRUE(WaitUntil([&] { return movie->GetClock() > clock; })) << round;
    }
    movie->Release();
}

TEST_F(MOVPlayerTest, TwoMoviesPlayedPausedAndRewoundFromTheMainThread) {
    MOVMovie* movies[2] = {Open("a.ogg"), Open("b.ogg")};
    ASSERT_NE(movies[0], nullptr);
    ASSERT_NE(movies[1], nullptr);
    const auto start = std::chrono::steady_clock::now();
    uint32_t turn = 0;
    float progress = 0.0f;
    while (SecondsSince(start) < 20.0) {
        for (uint32_t i = 0; i < 2; ++i) {
            MOVMovie* movie = movies[i];
            switch ((turn * 7 + i * 3) % 23) {
                case 0: movie->Pause(); break;
                case 5: movie->Stop(); break;
                case 11: movie->SetTransparentColor(0xFF000010u); break;
                case 17: movie->ClearTransparentColor(); break;
                default:
                    if (turn % 5 == 0) movie->Play();
                    break;
            }
            movie->GetTexture();
            progress += movie->GetPlaybackProgress() + movie->GetBufferingProgress() + movie->GetPlaybackCursor();
            // What the sound device's update does with the queue.
            movie->LockAudioSamples();
            if (movie->GetAudioSampleCount() > 0 && movie->IsAudioStreamActive()) movie->ClearAudioSamples();
            movie->UnlockAudioSamples();
        }
        ++turn;
        usleep(2000);
    }
    EXPECT_GT(progress, 0.0f);
    for (MOVMovie* movie : movies) {
        movie->Play();
        movie->GetTexture();
        ASSERT_TRUE(WaitUntil([&] { return movie->GetClock() > 0.0f; }));
    }
    // The movies leave the list as they go.
    movies[0]->Release();
    movies[1]->Release();
    EXPECT_EQ(player->GetMovieCount(), 0u);
}

}  // namespace
