// Tests of the client engine's start-up and shut-down with the client's built-in texts, its window and
// option handling, and the client C interface, each with HOME in a temporary folder.
#include "ClientCore/Engine/ClientEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientDefaultTexts.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/Q3VClient.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Engine/LocalizationTable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Support/EventWait.h"

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::INPDevice;
using Nalvora::EngineCore::KeyEvent;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::LocalizationTable;
using Nalvora::EngineCore::String;
using TestFixtures::TempFolder;
using TestFixtures::Text;

// Runs the client engine two ways, as a ClientEngine on the stack and through the Q3VClient_ and
// Q3VClientHandle_ entries, and checks what arrives in the Kernel, the options, the network
// manager and the files on disk. The tests share one Kernel singleton, so an engine has to be shut
// down or destroyed before the next one starts. Tests that read the log or the configuration end
// the engine in an inner block first, because those files are only complete after shut-down. The
// last test adds a worker thread, which it steers through atomics, a log callback and a Kernel
// observer.
bool IsFolder(const std::string& path) {
    struct stat info;
    // A missing path makes stat fail, and the short circuit then keeps the unfilled info from
    // being read.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// HOME points into a fresh temporary folder for the test's length.
class ClientEngineTest : public ::testing::Test {
protected:
    // Runs before the test body, so an engine created there already sees the temporary HOME.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Kept apart from the saved text, because an empty HOME and an unset HOME are different
        // states to restore.
        m_hadHome = home != nullptr;
        // Copied into a string at once: the pointer from getenv may no longer hold the old value
        // after the setenv below.
        if (m_hadHome) m_savedHome = home;
        setenv("HOME", m_folder.Path("home").c_str(), 1);
    }
    // Puts the environment back while m_folder still exists, since the fixture's members are
    // destroyed after TearDown.
    void TearDown() override {
        if (m_hadHome) {
            setenv("HOME", m_savedHome.c_str(), 1);
        } else {
            // HOME was not set before the test, so it is removed again rather than left as an
            // empty value.
            unsetenv("HOME");
        }
    }

    TempFolder m_folder;
    std::string m_savedHome;
    bool m_hadHome = false;
};

// The inner block ends the engine's life, so that the checks after it see the state and the files
// its shut-down leaves behind.
TEST_F(ClientEngineTest, InitUsesTheWorkingDirectoryAndWritesTheReport) {
    {
        ClientEngine engine;
        engine.SetWorkingDirectory(m_folder.Path("app").c_str());
        ASSERT_TRUE(engine.Init());
        EXPECT_TRUE(Kernel::GetInstance()->IsInitialized());
        // The folder was given without a trailing slash and comes back with one: "app" becomes
        // "app/".
        EXPECT_EQ(Text(Kernel::GetInstance()->GetHomePath()), m_folder.Path("app/"));
        EXPECT_TRUE(IsFolder(m_folder.Path("app")));
        ASSERT_NE(engine.GetOptions(), nullptr);
        ASSERT_NE(engine.GetSession(), nullptr);
        ASSERT_NE(engine.GetNetworkManager(), nullptr);
        ASSERT_NE(engine.GetCacheManager(), nullptr);
        // The session and the network manager must point at each other, so both directions are
        // checked.
        EXPECT_EQ(engine.GetNetworkManager()->GetClientSession(), engine.GetSession());
        EXPECT_EQ(engine.GetSession()->GetNetworkManager(), engine.GetNetworkManager());
        EXPECT_EQ(Text(engine.GetCacheManager()->GetCacheFolder()), m_folder.Path("app/.cache/"));
        // The working directory moves the home path and the cache, but not the configuration file,
        // which stays below HOME.
        EXPECT_EQ(Text(engine.GetOptions()->GetConfigPath()), m_folder.Path("home/.Quelbrook/Player/Q3VClient.cfg"));
    }
    // No explicit shut-down was called: the engine's destructor alone has to take the Kernel down.
    EXPECT_FALSE(Kernel::GetInstance()->IsInitialized());
    // Read only after the engine is gone, when the log is closed.
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_NE(log.find("Processor 0 :"), std::string::npos) << log;
    EXPECT_NE(log.find("Processor Type : "), std::string::npos);
    EXPECT_NE(log.find("Display Settings : N/A"), std::string::npos);
    EXPECT_NE(log.find("Plugin Version release : 2.2.0.3"), std::string::npos);
    // Nothing asked for a configuration file: shut-down creates none.
    EXPECT_EQ(m_folder.Read("home/.Quelbrook/Player/Q3VClient.cfg"), "<missing>");
}

TEST_F(ClientEngineTest, BrowserHostUsesThePerUserFolderAndWritesItsVersion) {
    {
        ClientEngine engine;
        engine.SetClientType(kClientTypeBrowserHost);
        // Set on purpose to a folder this client type must not use; the checks below expect
        // neither a home path there nor the folder itself.
        engine.SetWorkingDirectory(m_folder.Path("ignored").c_str());
        ASSERT_TRUE(engine.Init());
        EXPECT_EQ(Text(Kernel::GetInstance()->GetHomePath()), m_folder.Path("home/.Quelbrook/"));
        EXPECT_FALSE(IsFolder(m_folder.Path("ignored")));
        EXPECT_EQ(engine.GetNetworkManager()->GetClientType(), kClientTypeBrowserHost);
    }
    // The version entry made the file exist, so the options' shut-down save fills it in after it.
    const std::string config = m_folder.Read("home/.Quelbrook/Player/Q3VClient.cfg");
    // With start position 0, rfind can match only at index 0, so this tests that the file begins
    // with the version line followed directly by ResWidth.
    EXPECT_EQ(config.rfind("CurrentVersion=2.2.0.3\nResWidth=", 0), 0u) << config;
}

TEST_F(ClientEngineTest, WindowViewportAndGameOptions) {
    ClientEngine engine;
    // No working directory is set here; Init has to succeed without one.
    ASSERT_TRUE(engine.Init());
    // Before the first pack the window and its rectangle are kept, for the input device to take with the pack.
    engine.SetWindow(42, 10, 20, 110, 220);
    EXPECT_EQ(engine.GetWindow(), 42u);
    // The order is top, left, bottom, right. The four values differ, so a swapped pair would be
    // caught.
    int32_t top, left, bottom, right;
    engine.GetViewRect(top, left, bottom, right);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(bottom, 110);
    EXPECT_EQ(right, 220);

    // The same edges become a position and a size: x is left (20), y is top (10), the width is 220
    // - 20 = 200 and the height 110 - 10 = 100.
    engine.SetViewport(42, 10, 20, 110, 220);
    EXPECT_EQ(engine.GetViewportWindow(), 42u);
    EXPECT_EQ(engine.GetOptions()->GetViewportX(), 20);
    EXPECT_EQ(engine.GetOptions()->GetViewportY(), 10);
    EXPECT_EQ(engine.GetOptions()->GetViewportWidth(), 200);
    EXPECT_EQ(engine.GetOptions()->GetViewportHeight(), 100);

    // The handler is a static callback, so the engine travels as the last argument. For option 56
    // a value of 0 reads back as a timeout of 60, while 15 below is taken as it is.
    ClientEngine::OnGameOptionChanged(nullptr, 56, 0, &engine);
    EXPECT_EQ(engine.GetNetworkManager()->GetSocketTimeout(), 60u);
    ClientEngine::OnGameOptionChanged(nullptr, 56, 15, &engine);
    EXPECT_EQ(engine.GetNetworkManager()->GetSocketTimeout(), 15u);
    // Another option id must leave the timeout at the 15 set before.
    ClientEngine::OnGameOptionChanged(nullptr, 26, 1, &engine);
    EXPECT_EQ(engine.GetNetworkManager()->GetSocketTimeout(), 15u);
    ClientEngine::OnGameOptionChanged(nullptr, 12, 3, &engine);
    EXPECT_EQ(engine.GetOptions()->GetViewportRotation(), 3u);
    // 0xFFFF is -1 when read as a signed 16-bit number.
    ClientEngine::OnGameOptionChanged(nullptr, 10, 0xFFFF, &engine);  // -1: a single stream
    EXPECT_FALSE(engine.GetCacheManager()->GetRevalidate());
    ClientEngine::OnGameOptionChanged(nullptr, 0, 1, &engine);
    EXPECT_TRUE(engine.GetOptions()->IsFullscreen());
    // Nothing is checked after these two calls: an id without a visible effect here and a null
    // engine only have to return normally.
    ClientEngine::OnGameOptionChanged(nullptr, 57, 0, &engine);
    ClientEngine::OnGameOptionChanged(nullptr, 0, 1, nullptr);
}

TEST_F(ClientEngineTest, LaunchPackAwaitsThePackAndDropsNone) {
    ClientEngine engine;
    ASSERT_TRUE(engine.Init());
    // The configuration name "none" stands for no configuration and leaves the URI empty. The
    // comparison is case-sensitive, as the "None" below is kept as an ordinary name.
    EXPECT_EQ(ClientEngine::LaunchPack(String("file://a.vxk"), String("none"), &engine), 1);
    EXPECT_EQ(engine.GetState(), kClientStateLaunchedPackAwaited);
    EXPECT_EQ(Text(engine.GetPackURI()), "file://a.vxk");
    EXPECT_EQ(Text(engine.GetConfigURI()), "");
    ClientEngine::LaunchPack(String("file://a.vxk"), String("None"), &engine);
    EXPECT_EQ(Text(engine.GetConfigURI()), "None");
    // The first frame takes the pending reload: no loading pack, the launched pack stays awaited; the
    // stand-alone player is not an embedded client.
    Kernel::GetInstance()->SetEmbeddedHostFlag(1);
    EXPECT_EQ(engine.RunOneFrame(), 0);
    // The flag was set to 1 just before the frame, so 0 shows that the frame itself cleared it.
    EXPECT_EQ(Kernel::GetInstance()->GetEmbeddedHostFlag(), 0);
    EXPECT_EQ(engine.GetState(), kClientStateLaunchedPackAwaited);
    EXPECT_EQ(Text(engine.GetPackURI()), "file://a.vxk");
    // A stop request only raises a flag. The next frame acts on it, goes back to idle and clears
    // the pack URI, which is why the state is checked after another RunOneFrame.
    engine.RequestStop();
    EXPECT_TRUE(engine.IsStopRequested());
    EXPECT_EQ(engine.RunOneFrame(), 0);
    EXPECT_EQ(engine.GetState(), kClientStateIdle);
    EXPECT_EQ(Text(engine.GetPackURI()), "");
}

TEST_F(ClientEngineTest, CInterfaceStartsDirectly) {
    ASSERT_TRUE(Q3VClient_Init(nullptr));
    ClientEngine* engine = Q3VClient_GetEngine();
    ASSERT_NE(engine, nullptr);
    Q3VClient_SetOption(3, 77);  // not a flag: nothing changes
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    Q3VClient_SetOption(kQ3VClientOptionViewportWidth, 0x12345);
    EXPECT_EQ(engine->GetOptions()->GetViewportWidth(), 0x2345);
    // Once fullscreen is disallowed, the request below is dropped and the query still answers
    // false.
    Q3VClient_SetOption(kQ3VClientOptionFullscreenAllowed, 0);
    Q3VClient_SetFullscreen(true);
    EXPECT_FALSE(Q3VClient_IsFullscreen());

    Q3VClient_Start(nullptr, "game.vxk", nullptr);
    EXPECT_EQ(Text(engine->GetPackURI()), "file://game.vxk");
    EXPECT_EQ(Text(engine->GetConfigURI()), "");
    EXPECT_EQ(Text(engine->GetOptions()->GetConfigPath()), "./Q3VClient.cfg");
    EXPECT_EQ(engine->GetState(), kClientStateLaunchedPackAwaited);

    Q3VClient_Start("", "http://host/dir/app.vxk", "-c-value.xml");
    EXPECT_EQ(Text(engine->GetPackURI()), "http://host/dir/app.vxk");
    EXPECT_EQ(Text(engine->GetConfigURI()), "file://-c-value.xml");
    EXPECT_EQ(Text(engine->GetOptions()->GetConfigPath()), "host/dir/Q3VClient.cfg");

    // The ids are set in the order 24, 10, 5, 6 but are read back below by index in rising order:
    // 5, 6, 10, 24. How the float is stored depends on the id: 24 keeps the bit pattern, where 1.5
    // is 0x3FC00000, and 10 drops the fraction, so -3.7 becomes -3.
    Q3VClient_SetGameOption(24, 1.5f);
    Q3VClient_SetGameOption(10, -3.7f);
    // This value is above the signed 32-bit maximum of 2147483647 but fits an unsigned one, and a
    // float holds it exactly, so the later comparison can be exact.
    Q3VClient_SetGameOption(5, 4000000000.0f);
    Q3VClient_SetGameOption(6, 1e30f);
    ClientOptions* options = engine->GetOptions();
    // An ASSERT, because the indexed reads below need all four entries to exist.
    ASSERT_EQ(options->GetGameOptionCount(), 4u);
    EXPECT_EQ(options->GetGameOptionValue(0), 4000000000u);  // id 5: unsigned values kept
    EXPECT_EQ(options->GetGameOptionValue(1), 0xFFFFFFFFu);  // id 6: saturated, low 32 bits
    EXPECT_EQ(options->GetGameOptionValue(2), static_cast<uint32_t>(-3));  // id 10
    EXPECT_EQ(options->GetGameOptionValue(3), 0x3FC00000u);  // id 24: the float's bits
    EXPECT_FALSE(Q3VClient_IsStopRequested());
    Q3VClient_RequestStop();
    EXPECT_TRUE(Q3VClient_IsStopRequested());
    // Shut-down also drops the engine pointer, so the local engine and options pointers must not
    // be used from here on.
    Q3VClient_Shutdown();
    EXPECT_EQ(Q3VClient_GetEngine(), nullptr);
    EXPECT_FALSE(Kernel::GetInstance()->IsInitialized());
    // Calls without an engine do nothing.
    Q3VClient_Start("file://s.vxk", "p.vxk", nullptr);
    EXPECT_EQ(Q3VClient_RunOneFrame(), 0);
    EXPECT_FALSE(Q3VClient_IsStopRequested());
    Q3VClient_Shutdown();
}

TEST_F(ClientEngineTest, CInterfaceStartsThroughTheStartupPackOrAPanel) {
    ASSERT_TRUE(Q3VClient_Init(nullptr));
    ClientEngine* engine = Q3VClient_GetEngine();
    // With a start-up pack, that pack is the one loaded. The application and its configuration are
    // only passed on inside the start-up message, so the pack URI stays empty.
    Q3VClient_Start("file://root/Q3VStartup.vxk", "http://h/a.vxk", "cfg.xml");
    EXPECT_EQ(Text(engine->GetLoadingPackURI()), "file://root/Q3VStartup.vxk");
    // The search includes the closing bracket before and the end tag after the URI, so it must be
    // the element's whole content and not just part of it.
    EXPECT_NE(Text(engine->GetStartupMessage()).find(">http://h/a.vxk</V>"), std::string::npos);
    EXPECT_NE(Text(engine->GetStartupMessage()).find(">file://cfg.xml</V>"), std::string::npos);
    EXPECT_EQ(Text(engine->GetPackURI()), "");

    // An options panel without a start-up pack starts nothing.
    Q3VClient_SetClientType(kClientTypeOptionsPanel);
    Q3VClient_Start(nullptr, "p.vxk", nullptr);
    EXPECT_EQ(Text(engine->GetPackURI()), "");
    // This entry changes the client type by itself, from the options panel set above to the about
    // panel.
    Q3VClient_StartAboutPanel("file://Q3VOptions.vxk");
    EXPECT_EQ(engine->GetClientType(), kClientTypeAboutPanel);
    EXPECT_EQ(Text(engine->GetLoadingPackURI()), "file://Q3VOptions.vxk");
    Q3VClient_Shutdown();
}

TEST_F(ClientEngineTest, StoppedFirstGameStopsTheHostAndCustomOptionsReachTheKernel) {
    ASSERT_TRUE(Q3VClient_Init(nullptr));
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_NE(kernel->GetSoundDevice(), nullptr);
    Q3VClient_DisableAudio();
    EXPECT_EQ(kernel->GetSoundDevice()->GetSelectedBackend(), Nalvora::EngineCore::kSNDBackendNone);

    ASSERT_NE(kernel->GetGameFactory(), nullptr);
    // The caller gets a reference to the game and gives it back with Release before the shut-down.
    Nalvora::EngineCore::Game* game = kernel->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    // The application stopped itself: a game that is neither started nor paused.
    EXPECT_TRUE(Q3VClient_IsStopRequested());
    // The engine's own flag is still false, so the true answer above comes from the state of the
    // first game and not from a RequestStop.
    EXPECT_FALSE(Q3VClient_GetEngine()->IsStopRequested());

    // The file mixes settings the client handles itself (Fullscreen, AALevel) with others. The
    // first kind must be held back from the Kernel, while CurrentVersion and the unknown MyKey are
    // passed on.
    ASSERT_TRUE(m_folder.Write("custom.cfg",
                               "Fullscreen=1\nCurrentVersion=2.2.0.3\nAALevel=2\nMyKey=mine\nDeviceIdentifierSalt=s4lt\n"));
    Q3VClient_GetEngine()->GetOptions()->PassCustomOptionsToKernel(String(m_folder.Path("custom.cfg").c_str()));
    EXPECT_EQ(kernel->FindClientOption(String("Fullscreen")), nullptr);
    EXPECT_EQ(kernel->FindClientOption(String("AALevel")), nullptr);
    ASSERT_NE(kernel->FindClientOption(String("CurrentVersion")), nullptr);
    ASSERT_NE(kernel->FindClientOption(String("MyKey")), nullptr);
    EXPECT_EQ(Text(*kernel->FindClientOption(String("MyKey"))), "mine");
    // The salt setting goes to the system and stays hidden from the scripts' options.
    EXPECT_EQ(kernel->FindClientOption(String("DeviceIdentifierSalt")), nullptr);
    EXPECT_STREQ(Nalvora::EngineCore::System::GetIdentifierSalt(), "s4lt");
    // The salt is static in System and would outlive this test, so it is reset for the tests that
    // follow.
    Nalvora::EngineCore::System::SetIdentifierSalt(nullptr);
    game->Release();
    Q3VClient_Shutdown();
}

TEST_F(ClientEngineTest, StartUpRegistersTheClientTextsInThreeLanguages) {
    ASSERT_TRUE(Q3VClient_Init(nullptr));
    LocalizationTable* table = Kernel::GetInstance()->GetLocalizationTable();
    ASSERT_NE(table, nullptr);
    // Gathers the totals in one vector, so that the same comparison can run after start-up and
    // again after the second registration. The order is: texts of language 0, languages, language
    // tables, then the texts of languages 1 to 3.
    const auto counts = [table] {
        return std::vector<uint32_t>{table->GetTextCount(0), table->GetLanguageCount(), table->GetLanguageTableCount(),
                                     table->GetTextCount(1), table->GetTextCount(2), table->GetTextCount(3)};
    };
    const std::vector<uint32_t> expectedCounts = {6, 3, 3, 41, 44, 53};
    EXPECT_EQ(counts(), expectedCounts);
    const String none;
    // Language 0 holds the descriptions of the languages themselves, filed under an empty group
    // with the language number at the end of the key.
    EXPECT_EQ(Text(table->GetText(0, none, String("Short_Language_Description_1"))), "FR");
    EXPECT_EQ(Text(table->GetText(0, none, String("Short_Language_Description_3"))), "Unknown");
    // ISO-8859-1: one byte for the c with cedilla.
    EXPECT_EQ(Text(table->GetText(0, none, String("Long_Language_Description_1"))),
              std::string("\x46\x72\x61\x6E\xE7\x61\x69\x73", 8));

    struct Case {
        uint32_t language;
        const char* group;
        const char* key;
        const char* text;  // null: no entry (the look-up answers the key itself)
    };
    // Keys are matched letter by letter: language 1 files its Console text under "Clipbloard", so
    // the other spelling finds nothing there although languages 2 and 3 have it. In the accented
    // text the literal is split before the last "e", which would otherwise be read as another
    // digit of the hexadecimal escape.
    const Case cases[] = {
        {1, "Console", "Copy to Clipbloard", "Copier vers le presse-papier"},
        {1, "Console", "Copy to Clipboard", nullptr},
        {2, "Console", "Copy to Clipboard", "Copy to Clipboard"},
        {3, "Console", "Copy to Clipboard", "Copy to Clipboard"},
        {1, "About", "Version", nullptr},
        {2, "About", "Version", "ver. 2.2.0.3"},
        {3, "TavrinLauncher", "Quitter", "Quit"},
        {1, "TavrinLauncher", "Quitter", "Quitter"},
        {2, "Menu_Options", "Mute", "Mute"},
        {2, "Menu_Options", "Sound Effect", nullptr},
        {3, "Menu_Options", "Mute", nullptr},
        {3, "Menu_Options", "About Quelbrook...", "About  Olvik3D Player..."},
        {2, "ClientCore_Error", "Cannot create Graphics Device",
         "Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D graphics."},
        {3, "ClientCore_Error", "Cannot load Application", "Cannot load Application"},
        {2, "ClientCore_Error", "server type missing", "Server type missing"},
        {1, "ClientCore_Error", "Disconnect by server", "La connexion au serveur a \xE9t\xE9 arr\xE9t\xE9" "e"},
        {1, "ClientCore_Message", "Some changes will be effective at next use of this plugin",
         "Certains changements ne seront effectifs qu'au prochain d\xE9marrage du plugin."},
    };
    for (const Case& c : cases) {
        // Has to be a named variable: on a miss GetText returns a reference to this very object,
        // which must still exist when the text is compared.
        const String key(c.key);
        const String& text = table->GetText(c.language, String(c.group), key);
        // Compares addresses, not contents. An entry may have the same text as its key, such as
        // "Quitter" in language 1, and only the address tells it from a miss.
        EXPECT_EQ(&text != &key, c.text != nullptr) << c.language << " " << c.key;
        if (c.text != nullptr) {
            EXPECT_EQ(Text(text), c.text) << c.language << " " << c.key;
        }
    }

    // A second registration replaces each entry with itself.
    AddClientDefaultTexts(*table);
    // Unchanged totals show that the second registration added no duplicates.
    EXPECT_EQ(counts(), expectedCounts);
    EXPECT_EQ(Text(table->GetText(2, String("About"), String("Version"))), "ver. 2.2.0.3");
    Q3VClient_Shutdown();
}

TEST_F(ClientEngineTest, TheHostStopsTheFirstGamesOverlayMovie) {
    Q3VClient_StopOverlayMovie();  // no engine: nothing happens
    ASSERT_TRUE(Q3VClient_Init(nullptr));
    Q3VClient_StopOverlayMovie();  // no game: nothing happens
    Nalvora::EngineCore::Game* game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    int stops = 0;
    // Returning true reports the movie as started, which PlayOverlayExternalMovie needs below.
    game->SetPlayOverlayMovieCallback([](Nalvora::EngineCore::Game*, const String&, void*) { return true; }, nullptr);
    // A lambda that captures nothing can be passed as a plain function pointer, so the counter
    // reaches it through the data argument.
    game->SetStopOverlayMovieCallback([](Nalvora::EngineCore::Game*, void* data) { ++*static_cast<int*>(data); },
                                      &stops);
    ASSERT_TRUE(game->PlayOverlayExternalMovie(String("intro.ogg")));
    // Cleared after the start, so that only a stop caused by the host's call below is counted.
    stops = 0;
    Q3VClient_StopOverlayMovie();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(game->GetOverlayMovieName().IsEmpty());
    // Unhooked first, so that releasing the game and shutting down cannot call back into the local
    // counter.
    game->SetStopOverlayMovieCallback(nullptr, nullptr);
    game->Release();
    Q3VClient_Shutdown();
}

TEST_F(ClientEngineTest, HandleSetDrivesItsOwnEngine) {
    // The handle belongs to the caller from Create until Destroy.
    Q3VClientEngine* engine = Q3VClientHandle_Create();
    ASSERT_TRUE(Q3VClientHandle_Init(engine));
    Q3VClientOptions* options = Q3VClientHandle_GetOptions(engine);
    ASSERT_NE(options, nullptr);
    // The record starts zeroed, and the mask passed with it names the fields to apply. The zero
    // for downloadStreams is therefore a real setting, because its bit is in the mask.
    Q3VClientOptionsRecord record = {};
    record.viewportX = 5;
    record.viewportWidth = 640;
    record.appShadowLevel = 1;
    record.downloadStreams = 0;
    Q3VClientHandle_SetOptions(options, &record,
                               kQ3VClientOptionViewportX | kQ3VClientOptionViewportWidth |
                                   kQ3VClientOptionAppShadowLevel | kQ3VClientOptionDownloadStreams);
    EXPECT_EQ(options->GetViewportX(), 5);
    EXPECT_EQ(options->GetViewportWidth(), 640);
    EXPECT_EQ(options->GetEffectiveShadowLevel(), 1);
    EXPECT_EQ(options->GetDownloadStreams(), 0);
    Q3VClientHandle_SetClearColor(options, 0x11, 0x22, 0x33);
    // Packed as red, green, blue and alpha from the highest byte down, with alpha filled in as
    // 0xFF.
    EXPECT_EQ(options->GetClearColor(), 0x112233FFu);
    Q3VClientHandle_SetLoadingPackURI(engine, "file://Q3VOptions.vxk");
    EXPECT_EQ(Text(engine->GetLoadingPackURI()), "file://Q3VOptions.vxk");
    Q3VClientHandle_Destroy(engine);
    Q3VClientHandle_Destroy(nullptr);
    EXPECT_EQ(Q3VClientHandle_GetOptions(nullptr), nullptr);
}

// What a host that carries transfers and opens pages was asked.
struct HostRecord {
    // One line per callback in the order of arrival, so a test can check the sequence as well as
    // the arguments.
    std::vector<std::string> calls;
    std::string body;
    int polls = 0;

    // The callbacks are static because the entries take plain function pointers; the record comes
    // back through data.
    static void StartGet(int32_t channel, const char* url, const char* lines, void* data) {
        static_cast<HostRecord*>(data)->calls.push_back("get " + std::to_string(channel) + " " + url + " " + lines);
    }
    // Notes the size but not the bytes. The test below sends no POST, so an unexpected one would
    // show up as an extra call.
    static void StartPost(int32_t channel, const char* url, const void*, uint32_t size, bool isUpload, const char*,
                          void* data) {
        static_cast<HostRecord*>(data)->calls.push_back("post " + std::to_string(channel) + " " + url + " " +
                                                        std::to_string(size) + (isUpload ? " upload" : ""));
    }
    // The answer arrives whole at the second poll.
    static bool Poll(int32_t, uint32_t* transferred, uint32_t* length, uint32_t*, const void** bytes,
                     const char** header, void* data) {
        HostRecord& self = *static_cast<HostRecord*>(data);
        // True means the transfer is still running. The first poll raises the counter to 1 and
        // stops here, and the second reaches 2 and delivers the answer.
        if (++self.polls < 2) return true;
        *transferred = 2;
        *length = 2;
        *bytes = "ok";
        *header = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n";
        // False ends the transfer. The bytes and the header are string literals, so the pointers
        // handed out stay valid after the return.
        return false;
    }
    static void Cancel(int32_t channel, void* data) {
        static_cast<HostRecord*>(data)->calls.push_back("cancel " + std::to_string(channel));
    }
    static int32_t Open(const char* url, const char* target, void* data) {
        static_cast<HostRecord*>(data)->calls.push_back(std::string("open ") + url + " " + target);
        // An arbitrary value that OpenURL has to hand back to its caller unchanged.
        return 3;
    }
    static int32_t OnData(const void* bytes, int32_t length, int64_t, bool complete, const char*, void* context,
                          void*) {
        if (length > 0) static_cast<HostRecord*>(context)->body.append(static_cast<const char*>(bytes), length);
        // Answers 0 on the completing call, otherwise the number of bytes taken, such as 2 for the
        // two bytes of "ok", or -1 when a call brings neither data nor completion.
        return complete ? 0 : (length > 0 ? length : -1);
    }
};

TEST_F(ClientEngineTest, AHostCarriesTransfersAndOpensPagesThroughTheHandleEntries) {
    Q3VClientEngine* engine = Q3VClientHandle_Create();
    ASSERT_TRUE(Q3VClientHandle_Init(engine));
    Q3VClientNetwork* network = Q3VClientHandle_GetNetworkManager(engine);
    // The network is given this object's address as callback data, so it has to live until the
    // engine is destroyed at the end of the test.
    HostRecord host;
    Q3VClientHandle_SetHTTPGetCallback(network, &HostRecord::StartGet, &host);
    Q3VClientHandle_SetHTTPPostCallback(network, &HostRecord::StartPost, &host);
    Q3VClientHandle_SetHTTPPollCallback(network, &HostRecord::Poll, &host);
    Q3VClientHandle_SetHTTPCancelCallback(network, &HostRecord::Cancel, &host);
    Q3VClientHandle_SetOpenURLCallback(network, &HostRecord::Open, &host);
    // A null network must be ignored and not disturb the callback registered above.
    Q3VClientHandle_SetHTTPGetCallback(nullptr, &HostRecord::StartGet, &host);

    HTTPConnectionManager* http = network->GetHTTPConnectionManager();
    ASSERT_TRUE(http->Get(String("http://host.test/a"), String(), &HostRecord::OnData, &host, nullptr));
    // More frames than the two polls need; the surplus shows that a finished transfer causes no
    // further calls.
    for (int frame = 0; frame < 6; ++frame) network->Update();
    EXPECT_EQ(host.body, "ok");
    ASSERT_EQ(host.calls.size(), 2u);
    // Header lines end with LF alone for a host.
    EXPECT_EQ(host.calls[0],
              "get 0 http://host.test/a Content-Type: application/x-www-form-urlencoded\nConnection: close\n"
              "Referer: localhost\n");
    // The host's cancel entry is also called for a transfer that ended normally, so a host has to
    // accept it after its last poll.
    EXPECT_EQ(host.calls[1], "cancel 0");
    EXPECT_FALSE(http->IsRunning());

    // An empty target reaches the host as "_self".
    EXPECT_EQ(http->OpenURL(String("http://page.test/"), String()), 3);
    EXPECT_EQ(host.calls.back(), "open http://page.test/ _self");
    Q3VClientHandle_Destroy(engine);
}

TEST_F(ClientEngineTest, HandleInputEntriesFeedTheKernelsInputDevice) {
    Q3VClientEngine* engine = Q3VClientHandle_Create();
    // Before the Kernel is initialised, and for a null handle, the entries do nothing.
    Q3VClientHandle_SetInputFlag(engine);
    Q3VClientHandle_PushKeyDown(engine, INPDevice::kKeyReturn);
    ASSERT_TRUE(Q3VClientHandle_Init(engine));
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    ASSERT_NE(input, nullptr);
    input->EnableKeyboard();
    EXPECT_FALSE(input->IsKeyEventQueueEnabled());
    Q3VClientHandle_SetInputFlag(nullptr);
    Q3VClientHandle_PushKeyDown(nullptr, INPDevice::kKeyReturn);
    EXPECT_FALSE(input->IsKeyEventQueueEnabled());

    // The entry switches on the key event queue, which EnableKeyboard alone left off.
    Q3VClientHandle_SetInputFlag(engine);
    EXPECT_TRUE(input->IsKeyEventQueueEnabled());
    Q3VClientHandle_PushKeyDown(engine, 256);  // past the key map: ignored
    Q3VClientHandle_PushKeyDown(engine, INPDevice::kKeyReturn);
    // The first event out is the return key, so the push of 256 before it left nothing in the
    // queue.
    const KeyEvent* key = input->PopKeyEvent();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key, INPDevice::kKeyReturn);
    EXPECT_EQ(key->pressed, 1);
    // A pushed key carries only the key code and no typed character.
    EXPECT_EQ(key->character, 0);
    EXPECT_TRUE(input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_EQ(input->PopKeyEvent(), nullptr);
    // Separates the press from the release, so that the two fall into different input updates.
    input->Update();
    Q3VClientHandle_PushKeyUp(engine, INPDevice::kKeyReturn);
    ASSERT_NE(input->PopKeyEvent(), nullptr);
    EXPECT_FALSE(input->IsKeyDown(INPDevice::kKeyReturn));
    Q3VClientHandle_ClearInputFlag(engine);
    EXPECT_FALSE(input->IsKeyEventQueueEnabled());

    // Pointer, wheel and window activity.
    input->EnableMouse();
    Q3VClientHandle_PushPointer(engine, 0.25f, -0.75f);
    Q3VClientHandle_PushInputValue(engine, -1.0f);
    // The pushed pointer and wheel values are read after this update. Both coordinates are exact
    // binary fractions, so they can be compared for equality, and the negative input value counts
    // as wheel down.
    input->Update();
    EXPECT_EQ(input->GetMousePosition().x, 0.25f);
    EXPECT_EQ(input->GetMousePosition().y, -0.75f);
    EXPECT_TRUE(input->IsWheelDown());
    Q3VClientHandle_SetWindowActive(engine, 0);
    EXPECT_FALSE(input->IsInputActive());
    // Any value but 0 is meant to count as active, so 2 is used here instead of 1.
    Q3VClientHandle_SetWindowActive(engine, 2);
    EXPECT_TRUE(input->IsInputActive());
    Q3VClientHandle_Destroy(engine);
}

}  // namespace

namespace {

// Atomic because the worker's log callback and the main thread both use these flags while running
// side by side.
std::atomic<int> g_failedWrites{0};
std::atomic<bool> g_holdNextFailure{false};
std::atomic<bool> g_isKernelShuttingDown{false};

// On the worker: counts the failed writes; the one after the hold is set waits (within the event limit) until the
// Kernel's shut-down has begun, so that its line is written while the client shuts down.
void CountFailedWrite(int, const char* text) {
    // 33 is the length of the prefix, so whatever follows it in the message is ignored, and other
    // warnings are not counted.
    if (std::strncmp(text, "FileManager: could not write file", 33) != 0) return;
    // Counted before any waiting, so the held failure is already part of the total.
    g_failedWrites.fetch_add(1);
    // The exchange reads and clears the flag in one step. Just one failure is held, and the
    // cleared flag tells the main thread that the worker has reached this point.
    if (!g_holdNextFailure.exchange(false)) return;
    TestFixtures::WaitUntil([] { return g_isKernelShuttingDown.load(); });
}

void WatchShutdown(const char* step, void*) {
    // Compares only the start of the step's name, 8 and 7 characters long. The flag is only ever
    // raised here; the test clears it before it begins.
    if (std::strncmp(step, "shutdown", 8) == 0 || std::strncmp(step, "destroy", 7) == 0) g_isKernelShuttingDown = true;
}

}  // namespace

// The file manager's worker logs while the client shuts down: every worker stops before the log file
// closes, so each line it logged (the callback counts them) is in the file, the last one written once the
// Kernel's shut-down has begun; the write racing the shut-down is safe (the sanitizer builds watch).
TEST_F(ClientEngineTest, WorkersStopBeforeTheLogFileCloses) {
    // A plain file stands where the output paths need a folder, so the writes below it fail and
    // each failure logs a line.
    ASSERT_TRUE(m_folder.Write("blocker", "a file where a folder would be"));
    g_failedWrites = 0;
    g_isKernelShuttingDown = false;
    Nalvora::EngineCore::Log::SetWarningCallback(&CountFailedWrite);
    {
        ClientEngine engine;
        engine.SetWorkingDirectory(m_folder.Path("app").c_str());
        ASSERT_TRUE(engine.Init());
        // The Kernel object outlives the engine, so the observer still hears the steps of the
        // shut-down at the end of this block.
        Kernel::GetInstance()->SetLifecycleObserver(&WatchShutdown, nullptr);
        Nalvora::EngineCore::FileManager* files = Kernel::GetInstance()->GetFileManager();
        ASSERT_NE(files, nullptr);
        Nalvora::EngineCore::Buffer data;
        data.AddData(3, "abc");
        // Far more writes than the test waits for: three plain failures and the one that is held.
        for (int i = 0; i < 100; ++i) {
            const std::string path = m_folder.Path("blocker/out" + std::to_string(i) + ".bin");
            files->QueueWriteData(String(path.c_str()), data);
        }
        // The main thread hands the writes to the worker one at a time; once a few have failed, the worker
        // holds the next failure's line until the shut-down has begun.
        const auto handOver = [files] { files->Update(); };
        // The update runs while waiting, since without it no further write would reach the worker
        // and the count would stand still.
        EXPECT_TRUE(TestFixtures::WaitUntil([] { return g_failedWrites.load() >= 3; }, handOver));
        g_holdNextFailure = true;
        // Returns once the worker has taken the flag and is waiting inside the callback. Leaving
        // the block then starts the shut-down, whose first matching step lets the worker go on.
        EXPECT_TRUE(TestFixtures::WaitUntil([] { return !g_holdNextFailure.load(); }, handOver));
    }
    // Both hooks are global and are removed only after the engine has gone, so that later tests do
    // not run into them.
    Kernel::GetInstance()->SetLifecycleObserver(nullptr, nullptr);
    Nalvora::EngineCore::Log::SetWarningCallback(nullptr);
    EXPECT_FALSE(g_holdNextFailure.load());
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    size_t lines = 0;
    // Each search starts one character after the last hit, which counts every occurrence once and
    // ends at npos.
    for (size_t at = log.find("could not write file"); at != std::string::npos; at = log.find("could not write file", at + 1)) {
        ++lines;
    }
    // Three failures came before the hold and the held one makes at least four.
    EXPECT_GT(g_failedWrites.load(), 3);
    EXPECT_EQ(lines, static_cast<size_t>(g_failedWrites.load()));
}
