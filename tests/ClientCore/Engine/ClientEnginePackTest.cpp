// Tests of the client frame and pack loading: a pack written by the project's pack writer is awaited,
// loaded and run as the application; its game's own quit, Alt+F4 and repeated render failures end it;
// packs that cannot load end the wait; extension packs mount beside the pack.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "PackWriter/PackWriter.h"
#include "Support/GLTestSupport.h"

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::INPDevice;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::Log;
using Nalvora::EngineCore::Renderer;
using Nalvora::EngineCore::Scene;
using Nalvora::EngineCore::String;
using Nalvora::Tools::PackCompression;
using Nalvora::Tools::PackWriter;
using TestFixtures::TempFolder;
using TestFixtures::Text;

std::string U32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}
std::string Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())) + text; }
std::string Section(const std::string& body) { return U32(static_cast<uint32_t>(body.size())) + body; }

// The smallest version-18 game file: no models, scenes or references, the default option words.
std::string GameFile() {
    std::string options;
    for (uint32_t value : {1u, 0u, 0u, 1u, 2u, 0u, 0u, 4u, 1024u, 1u, 0u, 0u, 1u, 1u, 0u}) options += U32(value);
    return Str("NcX") + std::string(1, '\x12') + U32(0) + Str("") + std::string(1, '\0') + U32(0) + Str("") + Str("") +
           U32(0) + U32(0) + U32(0) + Section(U32(0)) + Section(options) + Section("") + Section(U32(0)) +
           Section(U32(0) + U32(0));
}

// Renders by throwing, as a failing driver does.
class ThrowingRenderer : public Renderer {
public:
    bool Render(Scene*, bool) override { throw std::runtime_error("driver failure"); }
};

// Records every log line of every level while the test runs.
std::string& LogText() {
    static std::string text;
    return text;
}
void Record(int, const char* line) {
    LogText() += line;
    LogText() += '\n';
}

// HOME in a temporary folder; a client engine on its working directory, with the stand-alone player's
// client type, that a test points at a pack.
class ClientPack : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        if (m_hadHome) m_savedHome = home;
        setenv("HOME", m_folder.Path("home").c_str(), 1);
        LogText().clear();
        m_engine = NewEngine();
        ASSERT_NE(m_engine, nullptr);
        Log::SetMessageCallback(&Record);
        Log::SetWarningCallback(&Record);
        Log::SetErrorCallback(&Record);
    }
    void TearDown() override {
        Game::SetFrameClockForTests(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Kernel::GetInstance()->SetRendererForTests(nullptr);
        delete m_engine;
        if (m_hadHome) {
            setenv("HOME", m_savedHome.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

    // An initialized engine on the working directory; its graphic device draws nothing (NULL driver).
    ClientEngine* NewEngine() {
        ClientEngine* engine = new ClientEngine();
        engine->SetWorkingDirectory(m_folder.Path("app").c_str());
        engine->ForceNULLGraphicDriverForTests(true);
        if (engine->Init()) return engine;
        delete engine;
        return nullptr;
    }

    // A pack at the path holding the entries given (path, content).
    void WritePack(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& entries) {
        PackWriter writer(6, PackCompression::kZLIB);
        for (const auto& entry : entries) ASSERT_TRUE(writer.AddEntry(entry.first, entry.second));
        ASSERT_TRUE(writer.WriteFile(m_folder.Path(relative))) << writer.GetError();
    }
    std::string URI(const std::string& relative) const { return "file://" + m_folder.Path(relative); }

    // Launches the pack and runs frames until the application runs (or 20 frames have passed).
    void LaunchAndRun(const std::string& relative) {
        ClientEngine::LaunchPack(String(URI(relative).c_str()), String("none"), m_engine);
        for (int i = 0; i < 20 && m_engine->GetState() != kClientStateApplicationRunning; ++i) m_engine->RunOneFrame();
    }

    TempFolder m_folder;
    ClientEngine* m_engine = nullptr;
    std::string m_savedHome;
    bool m_hadHome = false;
};

TEST_F(ClientPack, APackIsLoadedAndItsGameRunsUntilItQuitsItself) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}, {"Readme.txt", "text"}});
    m_engine->GetOptions()->SetGameOption(Nalvora::EngineCore::kOptionSwapInterval, 3);
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    EXPECT_NE(LogText().find("Loading " + URI("app.vxk")), std::string::npos);
    EXPECT_NE(LogText().find(URI("app.vxk") + " loaded"), std::string::npos);

    Game* game = m_engine->GetGame();
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->GetName().GetBuffer(), "App");
    EXPECT_TRUE(game->IsStarted());
    EXPECT_EQ(m_engine->GetSession()->GetGame(), game);
    EXPECT_EQ(Text(game->GetPackPath()), m_folder.Path("app.vxk"));
    // The presets were applied, and the home path became the per-user folder.
    EXPECT_EQ(game->GetOption(Nalvora::EngineCore::kOptionSwapInterval), 3u);
    EXPECT_EQ(Kernel::GetInstance()->GetGraphicDevice()->GetSwapInterval(), 3u);
    EXPECT_EQ(Text(Kernel::GetInstance()->GetHomePath()), m_folder.Path("home/.Quelbrook/"));
    EXPECT_EQ(Kernel::GetInstance()->GetFileManager()->GetPackCount(), 1u);

    // Frames run the game through the Kernel.
    const uint32_t frames = game->GetFrameCount();
    EXPECT_EQ(m_engine->RunOneFrame(), 1);
    EXPECT_EQ(m_engine->RunOneFrame(), 1);
    EXPECT_EQ(game->GetFrameCount(), frames + 2);
    EXPECT_FALSE(m_engine->IsStopRequested());

    // The application asks to quit (the script function quit): the next frame serves it, and the host's
    // loop sees the end.
    game->RequestQuit();
    EXPECT_EQ(m_engine->RunOneFrame(), 0);
    EXPECT_FALSE(game->IsStarted());
    EXPECT_TRUE(m_engine->IsStopRequested());
    EXPECT_TRUE(m_engine->HasFirstGameStopped());
    EXPECT_EQ(m_engine->RunOneFrame(), 0);
    EXPECT_EQ(m_engine->GetGame(), nullptr);
    EXPECT_EQ(m_engine->GetState(), kClientStateIdle);
}

TEST_F(ClientPack, TheInputDeviceTakesTheWindowsRectangleWithThePack) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    m_engine->SetFullscreen(false);
    m_engine->SetWindow(0x1234, 0, 0, 512, 640);
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    input->SetWindowRect(0, 0, 0, 0);
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    // Windowed: a window that is not viewable, or has not the keyboard, is not polled.
    EXPECT_TRUE(input->IsWindowed());
}

TEST_F(ClientPack, AltF4StopsTheGameOnceASecondOfGameTimeHasPassed) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    input->SetKeyDown(INPDevice::kKeyLAlt, true);
    input->SetKeyDown(INPDevice::kKeyF4, true);
    // Each frame steps 0.1 s of game time: the keys act once more than a second has passed.
    Game::SetFrameClockForTests([]() { return 0.5f; });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m_engine->RunOneFrame(), 1);
    EXPECT_TRUE(m_engine->GetGame()->IsStarted());
    int frames = 0;
    while (m_engine->RunOneFrame() == 1 && frames < 20) ++frames;
    EXPECT_LT(frames, 20);
    EXPECT_TRUE(m_engine->IsStopRequested());
    input->SetKeyDown(INPDevice::kKeyLAlt, false);
    input->SetKeyDown(INPDevice::kKeyF4, false);
}

TEST_F(ClientPack, RepeatedRenderFailuresLowerTheNextRunsLevelOnceAndQuit) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    ASSERT_TRUE(m_folder.Write("home/.Quelbrook/Player/Q3VClient.cfg", "ShowLog=0\nRenderLevel=2\n"));
    m_engine->GetOptions()->SetConfigFile(String(m_folder.Path("home/.Quelbrook/Player/Q3VClient.cfg").c_str()));
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    // The renderer holds objects of the Kernel's factory, so it goes before the engine shuts down.
    std::unique_ptr<ThrowingRenderer> renderer(new ThrowingRenderer());
    Kernel::GetInstance()->SetRendererForTests(renderer.get());

    // Three failed frames change nothing; the fourth writes the fall-back and takes the quit path.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m_engine->RunOneFrame(), 1);
    EXPECT_EQ(m_folder.Read("home/.Quelbrook/Player/Q3VClient.cfg"), "ShowLog=0\nRenderLevel=2\n");
    EXPECT_EQ(m_engine->RunOneFrame(), 0);
    EXPECT_EQ(m_folder.Read("home/.Quelbrook/Player/Q3VClient.cfg"), "ShowLog=0\nRenderLevel=1\nForcedFailsafe=1\n");
    // The game stopped: the host's loop sees it at once, the engine at its next frame.
    EXPECT_TRUE(m_engine->HasFirstGameStopped());
    EXPECT_EQ(m_engine->RunOneFrame(), 0);
    EXPECT_TRUE(m_engine->IsStopRequested());
    Kernel::GetInstance()->SetRendererForTests(nullptr);
    renderer.reset();
    delete m_engine;
    m_engine = nullptr;
    // The options' own save at shut-down keeps the lowered level.
    const std::string config = m_folder.Read("home/.Quelbrook/Player/Q3VClient.cfg");
    EXPECT_NE(config.find("RenderLevel=1\n"), std::string::npos) << config;
    EXPECT_NE(config.find("ForcedFailsafe=1\n"), std::string::npos) << config;
}

TEST_F(ClientPack, PacksThatCannotLoadEndTheWait) {
    const struct {
        const char* relative;
        const char* line;
        const char* reason;  // what the host may tell its user
    } cases[] = {
        {"missing.vxk", " failed to load", "not found"},
        {"broken.vxk", " failed to load", "not a pack (shorter than a pack header)"},
        {"nogame.vxk", "Cannot load Application : Games/", "its game cannot be loaded"},
    };
    ASSERT_TRUE(m_folder.Write("broken.vxk", "not a pack"));
    WritePack("nogame.vxk", {{"Readme.txt", "no game here"}});
    for (const auto& c : cases) {
        delete m_engine;
        LogText().clear();
        m_engine = NewEngine();
        ASSERT_NE(m_engine, nullptr);
        LaunchAndRun(c.relative);
        EXPECT_TRUE(m_engine->IsStopRequested()) << c.relative;
        EXPECT_NE(LogText().find(c.line), std::string::npos) << c.relative << "\n" << LogText();
        EXPECT_EQ(m_engine->GetGame(), nullptr) << c.relative;
        EXPECT_EQ(Text(m_engine->GetLoadFailure()),
                  "Cannot load the pack " + m_folder.Path(c.relative) + ": " + c.reason);
    }
}

TEST_F(ClientPack, ExtensionPacksMountBesideThePack) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    WritePack("app.s01", {{"More/one.txt", "1"}});
    WritePack("app.s02", {{"More/two.txt", "2"}});
    WritePack("app.s04", {{"More/four.txt", "4"}});
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    // Probing stops at the first number the cache does not hold: s03.
    EXPECT_EQ(Kernel::GetInstance()->GetFileManager()->GetPackCount(), 3u);
    EXPECT_NE(LogText().find(m_folder.Path("app.s02") + " loaded"), std::string::npos) << LogText();
}

TEST_F(ClientPack, FullScreenFollowsTheOptionsAndIsRecordedInTheGame) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    Nalvora::EngineCore::GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    m_engine->SetFullscreen(true);
    // The NULL driver's window has no X window to switch: the device stays windowed, the choice is recorded.
    EXPECT_FALSE(device->IsFullscreen());
    EXPECT_TRUE(m_engine->GetOptions()->IsFullscreen());
    EXPECT_EQ(m_engine->GetGame()->GetOption(Nalvora::EngineCore::kOptionFullscreen), 1u);
    m_engine->SetFullscreen(false);
    EXPECT_FALSE(device->IsFullscreen());
    EXPECT_FALSE(m_engine->GetOptions()->IsFullscreen());
    EXPECT_EQ(m_engine->GetGame()->GetOption(Nalvora::EngineCore::kOptionFullscreen), 0u);
}

}  // namespace

// An options panel's values come back from its pack as floats: NaN, -1e30 and 1e30 store the values clamped
// to each option's range, never an undefined conversion.
TEST_F(ClientPack, PanelValuesAreClampedWhenStored) {
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    m_engine->SetClientType(kClientTypeOptionsPanel);
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    Nalvora::EngineCore::GamePlayer* user = m_engine->GetGame()->GetLocalPlayer();
    ASSERT_NE(user, nullptr);
    const char* const names[] = {"Q3VOption.FullWidth",   "Q3VOption.FullHeight",  "Q3VOption.RenderType",
                                 "Q3VOption.AALevel",     "Q3VOption.ShadowLevel", "Q3VOption.PostRELevel",
                                 "Q3VOption.ReflectLevel", "Q3VOption.MusicLevel", "Q3VOption.SoundLevel"};
    const ClientOptions& options = *m_engine->GetOptions();
    auto stored = [&options]() {
        return std::vector<int32_t>{options.GetEffectiveResWidth(), options.GetEffectiveResHeight(),
                                    options.GetEffectiveRenderLevel(), options.GetAALevel(),
                                    options.GetShadowLevel(), options.GetPostRELevel(),
                                    options.GetReflectLevel(), options.GetMusicLevel(),
                                    options.GetSoundLevel()};
    };
    struct Case {
        float value;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {std::nanf(""), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-1e30f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1e30f, {65535, 65535, ClientOptions::kMaxRenderLevel, ClientOptions::kMaxAALevel, 1, 1, 1, 100, 100}},
        {2.75f, {2, 2, 2, 2, 1, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : names) user->GetEnvironmentVariable(String(name))->SetNumberValue(c.value);
        user->GetEnvironmentVariable(String("Q3VOption.Message_QuitOnOK"))->SetBooleanValue(true);
        m_engine->RunOneFrame();
        EXPECT_EQ(stored(), c.expected);
    }
}

TEST_F(ClientPack, ThePointerFollowsTheHUDUnderIt) {
    using Nalvora::EngineCore::GFXRenderTarget;
    using Nalvora::EngineCore::HUDElement;
    using Nalvora::EngineCore::HUDTree;
    using Nalvora::EngineCore::Vector2;
    WritePack("app.vxk", {{"Games/App.gam", GameFile()}});
    LaunchAndRun("app.vxk");
    ASSERT_EQ(m_engine->GetState(), kClientStateApplicationRunning) << LogText();
    // The NULL driver's target gets a scripted display and window, so that the cursors have somewhere to go.
    GLTestSupport::XScript script;
    GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    void* const display = target->GetDisplay();
    const unsigned long window = target->GetWindow();
    const unsigned long parent = target->GetParentWindow();
    target->SetWindowObjects(script.GetDisplay(), 0x4321, 0);
    m_engine->CreateCursors();
    EXPECT_EQ(script.LiveCursors(), 0) << "each cursor is made at its first use";
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    input->SetInputActive(true);

    HUDTree* hud = m_engine->GetGame()->GetLocalPlayer()->GetHUDTree();
    HUDElement* button = hud->NewComponent(Nalvora::EngineCore::kComponentTypeButton, nullptr);
    button->SetSize(Vector2(1.0f, 1.0f));
    input->PushMouseMoveEvent(Vector2(0.1f, 0.1f));
    m_engine->RunOneFrame();
    m_engine->RunOneFrame();
    ASSERT_FALSE(script.DefinedCursors().empty());
    EXPECT_EQ(script.DefinedCursors().back(), GLTestSupport::XScript::kFontCursorBase + 58) << "the hand";

    hud->SetCursorVisible(false);
    m_engine->RunOneFrame();
    m_engine->RunOneFrame();
    EXPECT_EQ(script.DefinedCursors().back(), GLTestSupport::XScript::kPixmapCursorBase) << "the blank cursor";
    EXPECT_FALSE(m_engine->IsCursorVisible());
    const size_t defined = script.DefinedCursors().size();
    m_engine->RunOneFrame();
    EXPECT_EQ(script.DefinedCursors().size(), defined) << "an unchanged cursor is not sent again";

    // Out of the window no HUD counts: the arrow.
    input->PushMouseMoveEvent(Vector2(3.0f, 0.0f));
    m_engine->RunOneFrame();
    m_engine->RunOneFrame();
    EXPECT_EQ(script.DefinedCursors().back(), GLTestSupport::XScript::kFontCursorBase + 2);
    EXPECT_TRUE(m_engine->IsCursorVisible());
    EXPECT_EQ(script.LiveCursors(), 3) << "the hand, the blank cursor and the arrow";
    EXPECT_EQ(script.CountCalls("XCreateFontCursor"), 2u) << "a cursor made once is reused";

    m_engine->FreeBlankCursor();
    EXPECT_EQ(script.LiveCursors(), 2);
    target->SetWindowObjects(display, window, parent);
}
