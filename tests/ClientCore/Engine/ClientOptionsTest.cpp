// Tests of the client options: loading ranges, effective values, saving, the log file and the screen's
// modes read from an X server.
#include "ClientCore/Engine/ClientOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/XvfbServer.h"
#include "Support/ScriptBudgets.h"

namespace {

using Nalvora::ClientCore::ClientDisplayMode;
using Nalvora::ClientCore::ClientOptions;
using Nalvora::EngineCore::Log;
using Nalvora::EngineCore::String;
using TestFixtures::TempFolder;

// Joins the name to the temporary folder's path and converts the std::string to the engine's
// String, the type that SetConfigFile and SetLogFilePath take.
String PathIn(const TempFolder& folder, const char* name) { return String(folder.Path(name).c_str()); }

// Loads values outside their ranges and checks what is kept. The rules differ by key:
// RenderLevel=5 falls to 2, AALevel=-1 to 0, SoundLevel=-30 loses its sign and becomes 30, and
// MusicLevel=250 is capped at 100.
TEST(ClientOptions, LoadBringsValuesIntoRange) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("Q3VClient.cfg",
                             "ShowLog=0\nRenderLevel=5\nAALevel=-1\nShadowLevel=1\nSoundLevel=-30\n"
                             "MusicLevel=250\nAALevel=3\nResWidth=70000\n"));
    ClientOptions options;
    options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
    // The desktop has to be wider than the truncated width. 70000 & 0xFFFF is 4464, which fits in
    // 60000 and so comes back unchanged. A width kept at 70000 would be cut to 60000 instead, and
    // the check below would notice.
    options.SetDesktopMode(ClientDisplayMode{60000, 50000, 0});
    EXPECT_EQ(options.GetEffectiveRenderLevel(), 2);
    EXPECT_EQ(options.GetAALevel(), 0);  // the first AALevel line wins
    EXPECT_EQ(options.GetShadowLevel(), 1);
    EXPECT_EQ(options.GetSoundLevel(), 30);
    EXPECT_EQ(options.GetMusicLevel(), 100);
    EXPECT_EQ(options.GetEffectiveResWidth(), 70000 & 0xFFFF);
    EXPECT_FALSE(options.IsLogFileOpen());
}

TEST(ClientOptions, TheNetworkLimitsComeFromTheConfiguration) {
    using Nalvora::ClientCore::CacheManager;
    using Nalvora::ClientCore::HTTPConnectionManager;
    using Nalvora::ClientCore::KXBINConnectionManager;
    // The file's text, then the peers, seconds and bytes the limits hold after loading it (0 lifts a limit; a
    // memory limit past 4 GB stops just below it).
    const struct {
        // The expected values are in the units of the getters, not of the file:
        // DownloadMemoryMaxKB=64 becomes 64 << 10 = 65536 bytes, and CacheFolderMaxMB=100 becomes
        // 100 << 20 = 104857600 bytes. 4194304 KB would be exactly 2^32 bytes, one more than 32
        // bits hold, so the expected limit is one KB less, 0xFFFFFC00. A folder size of -1 is
        // refused and leaves the default.
        const char* text;
        uint32_t peers;
        uint32_t seconds;
        uint32_t memory;
        uint64_t folder;
    } cases[] = {
        {"", KXBINConnectionManager::kDefaultMaxAcceptedConnections, HTTPConnectionManager::kDefaultResponseTimeLimit,
         CacheManager::kDefaultMemoryItemLimit, CacheManager::kDefaultFolderSizeLimit},
        {"KXBINMaxConnections=3000\nHTTPResponseTimeLimit=5\nDownloadMemoryMaxKB=64\nCacheFolderMaxMB=100\n", 3000, 5,
         64u << 10, 100ull << 20},
        {"KXBINMaxConnections=0\nHTTPResponseTimeLimit=0\nDownloadMemoryMaxKB=0\nCacheFolderMaxMB=0\n", 0, 0, 0, 0},
        {"DownloadMemoryMaxKB=4194304\nCacheFolderMaxMB=-1\n", KXBINConnectionManager::kDefaultMaxAcceptedConnections,
         HTTPConnectionManager::kDefaultResponseTimeLimit, 0xFFFFFC00u, CacheManager::kDefaultFolderSizeLimit},
    };
    // The limits are static, so they outlive the options object and would leak from one case into
    // the next. The cases that expect a default rely on the resets at the end of the loop body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder folder;
        ASSERT_TRUE(folder.Write("Q3VClient.cfg", std::string("ShowLog=0\n") + c.text));
        {
            // The options live in their own block, so they are destroyed before the checks and
            // while the folder still exists. Their destructor rewrites an existing configuration
            // file, and the limits must survive that.
            ClientOptions options;
            options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
        }
        EXPECT_EQ(KXBINConnectionManager::GetMaxAcceptedConnections(), c.peers);
        EXPECT_EQ(HTTPConnectionManager::GetResponseTimeLimit(), c.seconds);
        EXPECT_EQ(CacheManager::GetMemoryItemLimit(), c.memory);
        EXPECT_EQ(CacheManager::GetFolderSizeLimit(), c.folder);
        // Puts the four defaults back for the next case and for later tests in the same process.
        KXBINConnectionManager::SetMaxAcceptedConnections(KXBINConnectionManager::kDefaultMaxAcceptedConnections);
        HTTPConnectionManager::SetResponseTimeLimit(HTTPConnectionManager::kDefaultResponseTimeLimit);
        CacheManager::SetMemoryItemLimit(CacheManager::kDefaultMemoryItemLimit);
        CacheManager::SetFolderSizeLimit(CacheManager::kDefaultFolderSizeLimit);
    }
}

// Every limit setting read from text that is not wholly a number it can take keeps its default, with one warning
// naming the key and the value: garbage never reads as the 0 that lifts a limit.
TEST(ClientOptions, ALimitSettingThatIsNoNumberKeepsItsDefaultWithAWarning) {
    using Nalvora::ClientCore::CacheManager;
    using Nalvora::ClientCore::HTTPConnectionManager;
    using Nalvora::ClientCore::KXBINConnectionManager;
    using Nalvora::EngineCore::AIEngine;
    using Nalvora::EngineCore::AIMessageManager;
    using Nalvora::EngineCore::AIScriptAPI_String;
    using Nalvora::EngineCore::HUDTree;
    // Each key and the value its owner holds (null for the two without a getter: the warning alone is checked).
    const struct {
        const char* key;
        // Lambdas without captures convert to plain function pointers, so one table can hold
        // getters of different classes. The results are widened to 64 bits because the folder
        // limit is 64 bits wide while others are narrower.
        uint64_t (*current)();
        uint64_t standard;
    } limits[] = {
        {"KXBINMaxConnections", [] { return uint64_t(KXBINConnectionManager::GetMaxAcceptedConnections()); },
         KXBINConnectionManager::kDefaultMaxAcceptedConnections},
        {"HUDComponentLimit", [] { return uint64_t(HUDTree::GetComponentLimit()); }, HUDTree::kDefaultComponentLimit},
        {"HTTPResponseTimeLimit", [] { return uint64_t(HTTPConnectionManager::GetResponseTimeLimit()); },
         HTTPConnectionManager::kDefaultResponseTimeLimit},
        {"DownloadMemoryMaxKB", [] { return uint64_t(CacheManager::GetMemoryItemLimit()); },
         CacheManager::kDefaultMemoryItemLimit},
        {"CacheFolderMaxMB", [] { return CacheManager::GetFolderSizeLimit(); }, CacheManager::kDefaultFolderSizeLimit},
        {"ScriptPatternStepLimit", [] { return uint64_t(AIScriptAPI_String::GetPatternStepLimit()); },
         AIScriptAPI_String::kDefaultPatternStepLimit},
        {"ScriptStringRepLimitKB", [] { return uint64_t(AIScriptAPI_String::GetRepeatLimit()); },
         AIScriptAPI_String::kDefaultRepeatLimitKB},
        {"MessageQueueMaxMessages", [] { return uint64_t(AIMessageManager::GetMaxQueuedMessages()); },
         AIMessageManager::kDefaultMaxQueuedMessages},
        {"MessageQueueMaxKB", [] { return uint64_t(AIMessageManager::GetMaxQueuedBytes()); },
         AIMessageManager::kDefaultMaxQueuedBytes},
        // The script budgets the test programs run under (their main sets them).
        {"ScriptMemoryBudget", [] { return uint64_t(AIEngine::GetMemoryBudget()); }, TestFixtures::kTestMemoryBudgetMB},
        {"ScriptCallTimeBudget", [] { return uint64_t(AIEngine::GetCallTimeBudget()); },
         TestFixtures::kTestCallTimeBudgetMs},
        {"ScriptLogLinesPerFrame", nullptr, 0},
        {"LogFileSizeLimit", nullptr, 0},
    };
    // The vector is static because the callback is a lambda without captures, which can reach
    // static storage but not a local variable of the test.
    static std::vector<std::string> warnings;
    Log::SetWarningCallback([](int, const char* text) { warnings.push_back(text); });
    for (const auto& limit : limits) {
        // The values cover different ways to fail: no digits, no text, digits followed by letters,
        // a negative number, a number past 32 bits (99999999999 is above 4294967295) and
        // hexadecimal notation. Reading "12abc" as 12 or "0x10" as 0 would be a failure here.
        for (const char* value : {"abc", "", "12abc", "-1", "99999999999", "0x10"}) {
            const std::string line = std::string(limit.key) + "=" + value;
            SCOPED_TRACE(line);
            TempFolder folder;
            ASSERT_TRUE(folder.Write("Q3VClient.cfg", "ShowLog=0\n" + line + "\n"));
            // Emptied just before the load, so the list compared below belongs to this one file.
            warnings.clear();
            {
                ClientOptions options;
                options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
            }
            if (limit.current != nullptr) {
                EXPECT_EQ(limit.current(), limit.standard);
            }
            // Comparing the whole vector checks the count as well as the text. A second warning
            // from the load, or from the rewrite when the options are destroyed, fails the test
            // just as a missing one does.
            EXPECT_EQ(warnings, std::vector<std::string>{"Setting " + std::string(limit.key) + " ignored: '" + value +
                                                         "' is not a number it can take."});
        }
    }
    // A whole number is taken (and the defaults put back for the tests after this one).
    TempFolder folder;
    // The +300 shows that a leading plus sign still counts as a whole number and reads as 300,
    // unlike the minus sign refused above.
    ASSERT_TRUE(folder.Write("Q3VClient.cfg", "ShowLog=0\nKXBINMaxConnections=12\nHUDComponentLimit=+300\n"));
    warnings.clear();
    {
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
    }
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(KXBINConnectionManager::GetMaxAcceptedConnections(), 12u);
    EXPECT_EQ(HUDTree::GetComponentLimit(), 300u);
    KXBINConnectionManager::SetMaxAcceptedConnections(KXBINConnectionManager::kDefaultMaxAcceptedConnections);
    HUDTree::SetComponentLimit(HUDTree::kDefaultComponentLimit);
    // Takes the callback off, so later tests do not go on adding to this test's static list.
    Log::SetWarningCallback(nullptr);
}

// Checks nine settings against good, out-of-range and unreadable text. A level outside its range
// goes back to its default, not to the nearest bound: AALevel=4 gives 0, not 3, and RenderLevel=-1
// gives 2. The two volumes drop their sign first and are then capped, so -30 gives 30 and -250
// gives 100. A switch is on for the exact text 1, so 2 and 1.0 both leave it off.
TEST(ClientOptions, EveryKeyOfTheLoadTable) {
    // Each line: the file's text, then what the options hold after loading it.
    const struct {
        const char* text;
        int32_t renderLevel;
        int32_t aaLevel;
        int32_t shadowLevel;
        int32_t postRELevel;
        int32_t reflectLevel;
        int32_t soundLevel;
        int32_t musicLevel;
        bool emptyCacheOnQuit;
        bool experimental;
    } cases[] = {
        {"RenderLevel=1\nAALevel=3\nShadowLevel=1\nPostRELevel=1\nReflectLevel=1\n", 1, 3, 1, 1, 1, 100, 100, false,
         false},
        {"RenderLevel=-1\nAALevel=4\nShadowLevel=2\nPostRELevel=-1\nReflectLevel=5\n", 2, 0, 0, 0, 0, 100, 100, false,
         false},
        {"SoundLevel=-30\nMusicLevel=-250\nEmptyCacheOnQuit=2\nAllowExperimentalRenderer=2\n", 2, 0, 0, 0, 0, 30, 100,
         false, false},
        {"SoundLevel=abc\nMusicLevel=55\nEmptyCacheOnQuit=1\nAllowExperimentalRenderer=1\n", 2, 0, 0, 0, 0, 100, 55,
         true, true},
        {"RenderLevel=1x\nAALevel=\nShadowLevel=on\nMusicLevel=99999999999\nEmptyCacheOnQuit=1.0\n", 2, 0, 0, 0, 0, 100,
         100, false, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        ASSERT_TRUE(folder.Write("Q3VClient.cfg", std::string("ShowLog=0\n") + c.text));
        // Declared after the folder and so destroyed before it. The destructor rewrites the
        // configuration file, which needs the folder to be there still.
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
        // The render level is read through its effective getter. No fail-safe or fallback is set
        // in this test, so the loaded level comes through unchanged.
        EXPECT_EQ(options.GetEffectiveRenderLevel(), c.renderLevel) << c.text;
        EXPECT_EQ(options.GetAALevel(), c.aaLevel) << c.text;
        EXPECT_EQ(options.GetShadowLevel(), c.shadowLevel) << c.text;
        EXPECT_EQ(options.GetPostRELevel(), c.postRELevel) << c.text;
        EXPECT_EQ(options.GetReflectLevel(), c.reflectLevel) << c.text;
        EXPECT_EQ(options.GetSoundLevel(), c.soundLevel) << c.text;
        EXPECT_EQ(options.GetMusicLevel(), c.musicLevel) << c.text;
        EXPECT_EQ(options.GetEmptyCacheOnQuit(), c.emptyCacheOnQuit) << c.text;
        EXPECT_EQ(options.GetAllowExperimentalRenderer(), c.experimental) << c.text;
    }
}

// Checks how a user's choice, the application's default, the desktop size and the fail-safe
// switches combine into the value that is used.
TEST(ClientOptions, EffectiveValues) {
    ClientOptions options;
    options.SetDesktopMode(ClientDisplayMode{1920, 1080, 60});
    // Pairs of chosen width and expected result on a desktop 1920 wide: 0 means no choice and
    // takes the desktop's width, 2560 is cut to 1920, and 1280 fits and is kept.
    const std::pair<int32_t, uint16_t> widths[] = {{0, 1920}, {2560, 1920}, {1280, 1280}};
    for (const auto& w : widths) {
        options.SetResWidth(w.first);
        EXPECT_EQ(options.GetEffectiveResWidth(), w.second) << w.first;
    }
    options.SetRenderLevel(2);
    // The two switches lower the level in steps. Fail-safe brings the chosen 2 down to 1, and the
    // fallback then gives 0 although fail-safe is still set.
    options.SetFailSafeForced(true);
    EXPECT_EQ(options.GetEffectiveRenderLevel(), 1);
    options.SetRenderFallback(true);
    EXPECT_EQ(options.GetEffectiveRenderLevel(), 0);

    // The user's non-zero choice wins, except an application antialiasing level of -1.
    EXPECT_EQ(options.GetEffectiveAALevel(), 1);  // application default 1, no user choice
    options.SetAALevel(3);
    EXPECT_EQ(options.GetEffectiveAALevel(), 3);
    std::vector<std::string> messages;
    // The callback cannot capture the local vector, so it reaches it through this static pointer.
    // The pointer is valid for as long as the vector lives, which is why the callback is taken off
    // before the test ends.
    static std::vector<std::string>* sink = nullptr;
    sink = &messages;
    Log::SetMessageCallback([](int, const char* text) { sink->push_back(text); });
    // An application level of -1 overrides even the user's 3 and gives 1. The user is told by one
    // log message, counted over the setter and the getter together.
    options.SetAppAALevel(-1);
    EXPECT_EQ(options.GetEffectiveAALevel(), 1);
    Log::SetMessageCallback(nullptr);
    // Has to stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Antialias disabled to enable Post Render Effects based on Zbuffer.");

    options.SetAppShadowLevel(1);
    EXPECT_EQ(options.GetEffectiveShadowLevel(), 1);
    // The application's 1 applied while the user had chosen nothing. The setter accepts 2 here,
    // whereas ShadowLevel=2 read from a file falls back to 0.
    options.SetShadowLevel(2);
    EXPECT_EQ(options.GetEffectiveShadowLevel(), 2);
}

// Separates the two ways of saving. Destroying the options updates a file that exists but creates
// none, while Save with true creates the file and the missing Player folder.
TEST(ClientOptions, SavingCreatesAFileOnlyWhenAsked) {
    TempFolder folder;
    {
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "Player/Q3VClient.cfg"));
    }
    // Shut-down without a configuration file creates none.
    EXPECT_EQ(folder.Read("Player/Q3VClient.cfg"), "<missing>");
    {
        ClientOptions options;
        options.SetShowLog(false);
        options.SetConfigFile(PathIn(folder, "Player/Q3VClient.cfg"));
        options.SetDesktopMode(ClientDisplayMode{1920, 1080, 0});
        // Set to show which render level is written. The file gets the effective 0 that the
        // fallback causes, not the default choice of 2.
        options.SetRenderFallback(true);
        options.SetSoundLevel(40);
        options.Save(String(), true);
    }
    // The size is the effective one, so the desktop's 1920 by 1080 is written although no size was
    // chosen. AALevel is the user's own 0, not the effective 1 that comes from the application's
    // default. ShowLog was set above but is not among the keys written into a new file.
    EXPECT_EQ(folder.Read("Player/Q3VClient.cfg"),
              "ResWidth=1920\nResHeight=1080\nRenderLevel=0\nAALevel=0\nShadowLevel=0\nPostRELevel=0\n"
              "ReflectLevel=0\nMusicLevel=100\nSoundLevel=40\nEmptyCacheOnQuit=0\nCacheSize=100\n");
}

// Destroying the options updates the file in place. The first AALevel line changes from 2 to 3 and
// the duplicate keeps its 1, which does no harm because loading takes the first line. The unknown
// key Mine stays where it was, and keys the file lacked are added after the existing lines.
TEST(ClientOptions, ShutdownRewritesAnExistingFileKeepingOtherKeys) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("Q3VClient.cfg", "ShowLog=0\nAALevel=2\nAALevel=1\nMine=yes\n"));
    {
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
        options.SetAALevel(3);
    }
    const std::string text = folder.Read("Q3VClient.cfg");
    // A reverse search limited to position 0 can match at the start of the text and nowhere else,
    // so this is a prefix test. The keys added after ResWidth are left open. ResWidth is 0 because
    // no desktop mode was set.
    EXPECT_EQ(text.rfind("ShowLog=0\nAALevel=3\nAALevel=1\nMine=yes\nResWidth=0\n", 0), 0u) << text;
}

// The first file names none of the four switches and so shows their defaults: extraction on, the
// other three off. The second file turns each of them round.
TEST(ClientOptions, PackSwitchesComeFromTheFileAndStayStrictByDefault) {
    using Nalvora::EngineCore::PakFile;
    using Nalvora::EngineCore::Script;
    TempFolder folder;
    ASSERT_TRUE(folder.Write("default.cfg", "ShowLog=0\n"));
    ASSERT_TRUE(folder.Write("local.cfg", "ShowLog=0\nExtractPlugins=0\nExternalPlugins=1\nLenientPluginChecks=1\n"
                                         "AllowCompiledScripts=1\n"));
    {
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "default.cfg"));
    }
    EXPECT_TRUE(PakFile::GetExtractPlugins());
    EXPECT_FALSE(PakFile::GetExternalPlugins());
    EXPECT_FALSE(PakFile::GetLenientPluginChecks());
    EXPECT_FALSE(Script::GetAllowCompiledScripts());
    {
        ClientOptions options;
        options.SetConfigFile(PathIn(folder, "local.cfg"));
    }
    EXPECT_FALSE(PakFile::GetExtractPlugins());
    EXPECT_TRUE(PakFile::GetExternalPlugins());
    EXPECT_TRUE(PakFile::GetLenientPluginChecks());
    EXPECT_TRUE(Script::GetAllowCompiledScripts());
    // The switches are static and keep the second file's values after its options are gone, so the
    // defaults checked above are put back by hand.
    PakFile::SetExtractPlugins(true);
    PakFile::SetExternalPlugins(false);
    PakFile::SetLenientPluginChecks(false);
    Script::SetAllowCompiledScripts(false);
}

// Identifiers are added as 30, 4, 12 and 4 again. They come back as 4, 12, 30, and the repeated 4
// replaces its value 2 with 9 instead of adding a fourth entry.
TEST(ClientOptions, PresetsStayInAscendingOrder) {
    ClientOptions options;
    options.SetGameOption(30, 1);
    options.SetGameOption(4, 2);
    options.SetGameOption(12, 3);
    options.SetGameOption(4, 9);
    ASSERT_EQ(options.GetGameOptionCount(), 3u);
    EXPECT_EQ(options.GetGameOptionID(0), 4u);
    EXPECT_EQ(options.GetGameOptionValue(0), 9u);
    EXPECT_EQ(options.GetGameOptionID(1), 12u);
    EXPECT_EQ(options.GetGameOptionID(2), 30u);
}

TEST(ClientOptions, LogFileIsMadeInAMissingFolderAndKeptOnReload) {
    TempFolder folder;
    {
        ClientOptions options;
        // The path and the switch are set before the configuration is loaded, and the log must be
        // open once it is. Neither configuration file exists here, so no ShowLog line can change
        // the switch.
        options.SetLogFilePath(PathIn(folder, "Player/Q3VLog.txt"));
        options.SetShowLog(true);
        options.SetConfigFile(PathIn(folder, "Player/Q3VClient.cfg"));
        ASSERT_TRUE(options.IsLogFileOpen());
        Log::Message(0, "first line");
        // Loading another configuration keeps the lines written so far.
        options.SetConfigFile(PathIn(folder, "Q3VClient.cfg"));
        Log::Message(0, "second line");
    }
    const std::string log = folder.Read("Player/Q3VLog.txt");
    EXPECT_NE(log.find("first line"), std::string::npos) << log;
    EXPECT_NE(log.find("second line"), std::string::npos) << log;
}

// Its own suite, so its own process: it starts an X server and changes DISPLAY for a moment.
TEST(ClientOptionsDisplay, TheOwnerReadsTheScreensModes) {
    TestFixtures::XvfbServer server;
    ASSERT_TRUE(server.Start());
    const char* saved = std::getenv("DISPLAY");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    // After this line the pointer serves just to tell whether the variable was set at all.
    const std::string savedDisplay = saved != nullptr ? saved : "";
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    Nalvora::ClientCore::ClientEngine engine;
    ClientOptions options;
    // The engine is created and attached while DISPLAY names the test server. DISPLAY is restored
    // before the getters below are called, so the modes have to be read and stored by this call.
    // The engine is declared before the options and therefore outlives them.
    options.SetEngine(&engine);
    if (saved != nullptr) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    } else {
        // A variable that was unset has to be removed again, since an empty DISPLAY is not the
        // same as none.
        unsetenv("DISPLAY");
    }
    EXPECT_EQ(options.GetDesktopMode().width, TestFixtures::XvfbServer::kScreenWidth);
    EXPECT_EQ(options.GetDesktopMode().height, TestFixtures::XvfbServer::kScreenHeight);
    ASSERT_EQ(options.GetDisplayModes().GetCount(), 1u);
    EXPECT_EQ(options.GetDisplayModes()[0].width, TestFixtures::XvfbServer::kScreenWidth);
    // Without a chosen size, full screen takes the desktop's.
    EXPECT_EQ(options.GetEffectiveResWidth(), TestFixtures::XvfbServer::kScreenWidth);
}

}  // namespace
