// Helpers of the game tests: a fixture with the Kernel initialized, its data root in a temporary folder and
// its graphic device on the NULL driver; an injected frame clock and sleep; and a recorder of log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/RecordingAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace GameTestSupport {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::LogRecorder;

using TestFixtures::FileBytes;

// The frame clock and sleep the games read while a test runs: each frame lasts `elapsed` seconds and every
// sleep is recorded in microseconds.
struct FakeClock {
    static float& Elapsed() {
        static float elapsed = 0.0f;
        return elapsed;
    }
    static std::vector<uint32_t>& Sleeps() {
        static std::vector<uint32_t> sleeps;
        return sleeps;
    }
    static float Now() { return Elapsed(); }
    static void Sleep(uint32_t microseconds) { Sleeps().push_back(microseconds); }
    static void Install(float elapsed) {
        Elapsed() = elapsed;
        Sleeps().clear();
        Game::SetFrameClockForTests(&Now);
        Game::SetFrameSleepForTests(&Sleep);
    }
    static void Remove() {
        Game::SetFrameClockForTests(nullptr);
        Game::SetFrameSleepForTests(nullptr);
    }
};

// The Kernel initialized with a temporary data root holding "Games/" and "Resources/AIModels/", its graphic
// device open on the NULL driver (so that the renderer exists), and the fake frame clock.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Games"));
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/AIModels"));
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        kernel->SetHomePath(String(folder.Root().c_str()));
        device = kernel->GetGraphicDevice();
        ASSERT_TRUE(device->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        // The texture limits of a driver that filters (the NULL driver reports none), so that the texture
        // options show their clamps.
        GFXDeviceCaps caps = device->GetCaps();
        caps.maxAnisotropy = 16;
        caps.maxMipmapLodBias = 16.0f;
        device->SetCapsForTests(caps);
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        // The sound device plays through a recording backend that can suspend; tests initialize it.
        soundBackend.isSuspendSupported = true;
        kernel->GetSoundDevice()->SetBackendForTests(&soundBackend);
        FakeClock::Install(0.02f);
    }
    void TearDown() override {
        FakeClock::Remove();
        for (Game* game : games) game->Release();
        kernel->Shutdown();
    }

    // A new game listed by the Kernel's factory, released by the fixture.
    Game* NewGame(const char* name = "Demo") {
        Game* game = kernel->GetGameFactory()->CreateGame();
        game->SetName(String(name));
        games.push_back(game);
        return game;
    }
    // The smallest AI model file: its header, its flags word, no records and no initial state.
    void WriteAIModel(const std::string& name) {
        const std::string model = FileBytes().Str("NcX").U8(10).U32(0).U32(0).U32(0).U32(0).Str("").U32(0).Get();
        ASSERT_TRUE(folder.Write("Resources/AIModels/" + name + ".aim", model));
    }
    void WriteGameFile(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write("Games/" + name + ".gam", bytes));
    }

    TestFixtures::TempFolder folder;
    SoundTestSupport::RecordingAudioBackend soundBackend;
    Kernel* kernel = nullptr;
    GFXDevice* device = nullptr;
    std::vector<Game*> games;
};

// The texts of the recorded lines, in order.
inline std::vector<std::string> Texts(const LogRecorder& log) {
    std::vector<std::string> texts;
    for (const LogRecorder::Line& line : log.Get()) texts.push_back(line.text);
    return texts;
}

inline size_t CountLines(const LogRecorder& log, const std::string& text) {
    size_t count = 0;
    for (const LogRecorder::Line& line : log.Get()) count += line.text == text ? 1 : 0;
    return count;
}

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace GameTestSupport
