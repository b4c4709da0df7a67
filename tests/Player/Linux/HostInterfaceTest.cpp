// A host driving the client through its C interface in this process, on the demo pack under the X server the
// suite shares (a window of its own per test): an event the host sends reaches its event hook within two frames, a
// configuration file that is missing leaves the application running, and one holding an environment element gives
// the local user its variable; components the host gives the local user's HUD are drawn in the window, a child over
// its container and, of two roots of equal z-order, the later one over the earlier; an action of that HUD sending an
// event to its user reaches the user's AI model within two frames; the host reads and sets the text of a focused
// edit, follows the virtual keyboard option and drops the edit focus, and draws into a pixel map the HUD shows.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/Q3VClient.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/PlayerProcess.h"
#include "Player/Linux/PlayerWindow.h"
#include "Player/Linux/XvfbServer.h"

namespace HostInterfaceTestFile {

namespace {

using TestFixtures::ReadWindowPixel;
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
        const XvfbServer* server = TestFixtures::SharedServer();
        ASSERT_NE(server, nullptr);
        setenv("DISPLAY", server->GetDisplay().c_str(), 1);
        setenv("HOME", m_folder.Path("home").c_str(), 1);
        setenv("LP_NUM_THREADS", "0", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        m_display = XOpenDisplay(server->GetDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        Q3VClient_Shutdown();
        Nalvora::Player::DestroyPlayerWindow(m_window);
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // The client on the pack (the demo's by default) with the configuration, in a window of its own.
    void Start(const char* configURI, const char* pack = Q3V_DEMO_PACK_PATH) {
        ASSERT_TRUE(Q3VClient_Init(m_folder.Path("home").c_str()));
        ASSERT_TRUE(Nalvora::Player::CreatePlayerWindow(m_window, m_display, 320, 240, "Demo", m_stopFlag));
        Q3VClient_SetWindow(m_window.window, 0, 0, m_window.width, m_window.height);
        Q3VClient_SetViewport(m_window.window, 0, 0, m_window.width, m_window.height);
        Q3VClient_DisableAudio();
        Q3VClient_SetClientType(1);
        Q3VClient_Start(nullptr, pack, configURI);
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
    Display* m_display = nullptr;
    Nalvora::Player::PlayerWindow m_window{};
    // The host's stop, which the window's wait for its first exposure looks at (never raised here).
    volatile sig_atomic_t m_stopFlag = 0;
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

TEST_F(HostInterface, TheLocalUsersHUDShowsChildrenOverContainersAndLaterRootsOverEarlierOnes) {
    using namespace Nalvora::EngineCore;
    Start(nullptr);
    ASSERT_TRUE(RunUntilFrame(2));
    Nalvora::ClientCore::ClientSession* session = Q3VClient_GetEngine()->GetSession();
    ASSERT_NE(session->GetGame(), nullptr);
    GamePlayer* user = session->GetGame()->GetLocalPlayer();
    ASSERT_NE(user, nullptr);
    HUDTree* tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);

    // A red container over the left half's centre, covered by its green child.
    HUDElement* container = tree->NewComponent(kComponentTypeContainer, "test.box");
    HUDElement* child = tree->NewComponent(kComponentTypePicture, "test.box.fill");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(child, nullptr);
    container->position = Vector2(-0.5f, 0.0f);
    container->SetSize(Vector2(0.8f, 0.8f));
    container->backgroundColor = 0xFF0000FFu;
    child->SetSize(Vector2(2.0f, 2.0f));
    child->backgroundColor = 0x00FF00FFu;
    ASSERT_TRUE(container->AddChild(child));
    // A blue root and a later yellow one of the same z-order, overlapping around x = 0.5.
    HUDElement* first = tree->NewComponent(kComponentTypePicture, "test.first");
    HUDElement* second = tree->NewComponent(kComponentTypePicture, "test.second");
    first->position = Vector2(0.4f, 0.0f);
    first->SetSize(Vector2(0.6f, 0.6f));
    first->backgroundColor = 0x0000FFFFu;
    second->position = Vector2(0.6f, 0.0f);
    second->SetSize(Vector2(0.6f, 0.6f));
    second->backgroundColor = 0xFFFF00FFu;

    const int y = static_cast<int>(m_window.height / 2);
    const int insideContainer = static_cast<int>(m_window.width / 4);       // x = -0.5
    const int overlap = static_cast<int>(m_window.width * 3 / 4);           // x = 0.5
    const int firstOnly = static_cast<int>(m_window.width * 0.6f);          // x = 0.2
    uint32_t atContainer = 0, atOverlap = 0, atFirst = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const uint32_t frames = Q3VClient_GetFrameCount();
        ASSERT_TRUE(RunUntilFrame(frames + 1));
        XSync(m_display, False);
        ASSERT_TRUE(ReadWindowPixel(m_display, m_window.window, insideContainer, y, atContainer));
        ASSERT_TRUE(ReadWindowPixel(m_display, m_window.window, overlap, y, atOverlap));
        ASSERT_TRUE(ReadWindowPixel(m_display, m_window.window, firstOnly, y, atFirst));
        if (atContainer == 0x00FF00u && atOverlap == 0xFFFF00u && atFirst == 0x0000FFu) break;
    }
    EXPECT_EQ(atContainer, 0x00FF00u) << "the child covers its container";
    EXPECT_EQ(atOverlap, 0xFFFF00u) << "the later root covers the earlier";
    EXPECT_EQ(atFirst, 0x0000FFu);
}

std::vector<std::string> g_logMessages;

void CaptureLogMessage(int, const char* text) { g_logMessages.push_back(text); }

TEST_F(HostInterface, AHUDActionsEventReachesTheUsersModelWithinTwoFrames) {
    using namespace Nalvora::EngineCore;
    Start(nullptr, TestFixtures::TestPack("DemoPing").c_str());
    ASSERT_TRUE(RunUntilFrame(3));
    Nalvora::ClientCore::ClientSession* session = Q3VClient_GetEngine()->GetSession();
    ASSERT_NE(session->GetGame(), nullptr);
    GamePlayer* user = session->GetGame()->GetLocalPlayer();
    ASSERT_NE(user, nullptr);
    HUDAction* action = user->GetHUDTree()->NewAction("test.ping");
    ASSERT_NE(action, nullptr);
    action->BeginCommand(kCommandTypeSendEventToUser);
    action->PushRuntimeArgument(kRuntimeValueCurrentUser);
    action->PushStringArgument("DemoPing");
    action->PushStringArgument("onPing");
    action->PushNumberArgument(7.0f);
    action->EndCommand();

    g_logMessages.clear();
    Q3VClient_SetLogCallbacks(CaptureLogMessage, nullptr, nullptr);
    ASSERT_TRUE(Q3VClient_QueueActionCall("test.ping", 0, nullptr));
    const uint32_t start = Q3VClient_GetFrameCount();
    ASSERT_TRUE(RunUntilFrame(start + 2));
    Q3VClient_SetLogCallbacks(nullptr, nullptr, nullptr);
    bool pinged = false;
    for (const std::string& line : g_logMessages) {
        if (line.find("DemoPing pinged with 7") != std::string::npos) pinged = true;
    }
    EXPECT_TRUE(pinged) << "the handler's line within two frames";
}

TEST_F(HostInterface, TheHostEditsTheFocusedTextAndDrawsIntoAPixelMap) {
    using namespace Nalvora::EngineCore;
    Start(nullptr);
    ASSERT_TRUE(RunUntilFrame(2));
    Game* game = Q3VClient_GetEngine()->GetSession()->GetGame();
    ASSERT_NE(game, nullptr);
    HUDTree* tree = game->GetLocalPlayer()->GetHUDTree();
    ASSERT_NE(tree, nullptr);

    HUDElement* edit = tree->NewComponent(kComponentTypeEdit, "test.edit");
    ASSERT_NE(edit, nullptr);
    edit->SetSize(Vector2(0.5f, 0.2f));
    edit->position = Vector2(0.0f, 0.8f);
    ASSERT_TRUE(tree->SetFocus(edit));
    Q3VClient_SetEditText("h\xC3\xA9llo");
    EXPECT_STREQ(Q3VClient_GetEditText(), "h\xC3\xA9llo");
    EXPECT_EQ(edit->editCursor, 6);
    game->SetOption(kOptionAutomaticVirtualKeyboard, 1, true);
    EXPECT_TRUE(Q3VClient_IsVirtualKeyboardNeeded());
    game->SetOption(kOptionAutomaticVirtualKeyboard, 0, true);
    EXPECT_FALSE(Q3VClient_IsVirtualKeyboardNeeded());
    Q3VClient_ClearEditFocus();
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_STREQ(Q3VClient_GetEditText(), "");

    // A pixel map the game holds, shown over the right half's centre.
    ResourceFactory* factory = GetResourceFactory();
    GFXPixelMap* held = static_cast<GFXPixelMap*>(factory->CreateResource(kResourceTypePixelMap, String("test.map")));
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->SetSize(8, 8));
    HUDElement* picture = tree->NewComponent(kComponentTypePixelMap, "test.picture");
    picture->position = Vector2(0.5f, 0.0f);
    picture->SetSize(Vector2(0.6f, 0.6f));
    picture->backgroundColor = 0xFFFFFFFFu;
    picture->SetPixelMap(held);
    EXPECT_EQ(Q3VClient_GetPixelMap("test.none"), nullptr);
    Q3VClientPixelMap* map = Q3VClient_GetPixelMap("test.map");
    ASSERT_EQ(map, held);
    EXPECT_EQ(Q3VClientHandle_GetPixelMapWidth(map), 8);
    ASSERT_TRUE(Q3VClient_LockPixelMap(map));
    for (uint16_t y = 0; y < 8; ++y) {
        for (uint16_t x = 0; x < 8; ++x) Q3VClient_SetPixelMapPixel(map, x, y, 255, 0, 255, 255);
    }
    Q3VClient_UnlockPixelMap(map);
    uint8_t red = 0, green = 1, blue = 0, alpha = 0;
    EXPECT_EQ(Q3VClientHandle_GetPixelMapPixel(map, 3, 3, &red, &green, &blue, &alpha), 0xFF00FFFFu);
    EXPECT_EQ(red + green + blue + alpha, 255 * 3);

    const int x = static_cast<int>(m_window.width * 3 / 4);
    const int y = static_cast<int>(m_window.height / 2);
    uint32_t seen = 0;
    for (int frame = 0; frame < 30 && seen != 0xFF00FFu; ++frame) {
        ASSERT_TRUE(RunUntilFrame(Q3VClient_GetFrameCount() + 1));
        XSync(m_display, False);
        ASSERT_TRUE(ReadWindowPixel(m_display, m_window.window, x, y, seen));
    }
    EXPECT_EQ(seen, 0xFF00FFu) << "the pixels drawn through the host show in the frame";
    tree->DestroyComponent(picture);
    map->Release();
    held->Release();
}

}  // namespace

}  // namespace HostInterfaceTestFile
