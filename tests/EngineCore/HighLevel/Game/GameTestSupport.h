// Helpers of the game tests: a fixture with the Kernel initialized, its data root in a temporary folder and
// its graphic device on the NULL driver; an injected frame clock and sleep; and a recorder of log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/RecordingAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}  // namespace EngineCore
}  // namespace Nalvora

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
    // The folders, the Kernel started on them with its device and sound backend, and the fake clock; TearDown
    // releases the games and shuts the Kernel down (GameTestSupport.cpp).
    void SetUp() override;
    void TearDown() override;

    // A new game listed by the Kernel's factory, released by the fixture.
    Game* NewGame(const char* name = "Demo");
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
