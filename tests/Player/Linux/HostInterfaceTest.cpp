// A host driving the client through its C interface in this process, on the demo pack under its own X
// server: an event the host sends reaches its event hook within two frames, a configuration file that is
// missing leaves the application running, and one holding an environment element gives the local user its
// variable.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/Q3VClient.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/PlayerWindow.h"
#include "Player/Linux/XvfbServer.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa runs in this process here: its blocks are traced back to Mesa (whose leaks the suppressions cover)
// only by the slow unwinder. The suite's own options come after these and add to them.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr int kFrameLimit = 2000;

struct HookCalls {
    int calls = 0;
    std::vector<std::string> arguments;
};

void OnPing(uint8_t count, const void* values, void* data) {
    HookCalls* calls = static_cast<HookCalls*>(data);
    const Q3VClientAIVariable* arguments = static_cast<const Q3VClientAIVariable*>(values);
    ++calls->calls;
    calls->arguments.clear();
    for (uint8_t i = 0; i < count; ++i) {
        if (arguments[i].type == 1) calls->arguments.push_back(std::to_string(arguments[i].value.number));
        if (arguments[i].type == 2) calls->arguments.push_back(arguments[i].value.string);
    }
}

class HostInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.MakeFolder("home"));
        ASSERT_TRUE(m_server.Start());
        setenv("DISPLAY", m_server.GetDisplay().c_str(), 1);
        setenv("HOME", m_folder.Path("home").c_str(), 1);
        setenv("LP_NUM_THREADS", "0", 1);
        m_display = XOpenDisplay(m_server.GetDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        Q3VClient_Shutdown();
        Nalvora::Player::DestroyPlayerWindow(m_window);
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // The client on the demo pack with the configuration, in a window of its own.
    void Start(const char* configURI) {
        ASSERT_TRUE(Q3VClient_Init(m_folder.Path("home").c_str()));
        ASSERT_TRUE(Nalvora::Player::CreatePlayerWindow(m_window, m_display, 320, 240, "Demo"));
        Q3VClient_SetWindow(m_window.window, 0, 0, m_window.width, m_window.height);
        Q3VClient_SetViewport(m_window.window, 0, 0, m_window.width, m_window.height);
        Q3VClient_DisableAudio();
        Q3VClient_SetClientType(1);
        Q3VClient_Start(nullptr, Q3V_DEMO_PACK_PATH, configURI);
    }
    // Runs frames until the application has run `frames` of its own; false when it does not.
    bool RunUntilFrame(uint32_t frames) {
        for (int i = 0; i < kFrameLimit && !Q3VClient_IsStopRequested(); ++i) {
            if (Q3VClient_GetFrameCount() >= frames) return true;
            Q3VClient_RunOneFrame();
        }
        return Q3VClient_GetFrameCount() >= frames;
    }

    TempFolder m_folder;
    XvfbServer m_server;
    Display* m_display = nullptr;
    Nalvora::Player::PlayerWindow m_window{};
};

TEST_F(HostInterface, AnEventReachesItsHookWithinTwoFrames) {
    Start(nullptr);
    HookCalls calls;
    ASSERT_TRUE(Q3VClient_InstallEventHook("M", "onPing", &OnPing, &calls));
    EXPECT_FALSE(Q3VClient_InstallEventHook("Folder/M", "onPing", &OnPing, &calls));
    ASSERT_TRUE(RunUntilFrame(3));
    Q3VClientAIVariable arguments[2] = {};
    arguments[0].type = 1;
    arguments[0].value.number = 2.5f;
    arguments[1].type = 2;
    arguments[1].value.string = "pong";
    for (int round = 0; round < 2; ++round) {
        // Whichever queue's turn it is, the event is dispatched by the second frame.
        calls.calls = 0;
        ASSERT_TRUE(Q3VClient_SendEventToUser("M", "onPing", 2, arguments));
        const uint32_t start = Q3VClient_GetFrameCount();
        ASSERT_TRUE(RunUntilFrame(start + 2));
        EXPECT_EQ(calls.calls, 1) << "round " << round;
        EXPECT_EQ(calls.arguments, (std::vector<std::string>{"2.500000", "pong"}));
    }
    Q3VClient_UninstallEventHook("M", "onPing");
    ASSERT_TRUE(Q3VClient_SendEventToUser("M", "onPing", 0, nullptr));
    Q3VClient_FlushEvents();
    EXPECT_EQ(calls.calls, 1);
}

TEST_F(HostInterface, AMissingConfigurationFileLeavesTheApplicationRunning) {
    const std::string uri = "file://" + m_folder.Path("missing.xml");
    Start(uri.c_str());
    ASSERT_TRUE(RunUntilFrame(2));
    const uint32_t frames = Q3VClient_GetFrameCount();
    ASSERT_TRUE(RunUntilFrame(frames + 3));
}

TEST_F(HostInterface, AConfigurationEnvironmentGivesTheLocalUserItsVariable) {
    ASSERT_TRUE(m_folder.Write("config.xml", "<Config><VE i=\"0\" n=\"save\"><V t=\"1\" n=\"level\">3</V></VE></Config>"));
    const std::string uri = "file://" + m_folder.Path("config.xml");
    Start(uri.c_str());
    ASSERT_TRUE(RunUntilFrame(2));
    Nalvora::ClientCore::ClientSession* session = Q3VClient_GetEngine()->GetSession();
    ASSERT_NE(session->GetGame(), nullptr);
    Nalvora::EngineCore::GamePlayer* user = session->GetGame()->GetLocalPlayer();
    ASSERT_NE(user, nullptr);
    const Nalvora::EngineCore::AIVariable* level = user->FindEnvironmentVariable(Nalvora::EngineCore::String("level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetNumberValue(), 3.0f);
}

}  // namespace
