// The real player on the table native pack under its own X server, with lenient plug-in checks: the pack's AI
// model fills a table variable and a hash table variable through the probe plug-in's engine function table and
// logs what it reads back with the log native; then the script functions read the same variables, and both lines
// of the player's log carry the same values.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

TEST(PlayerTableNatives, APluginFillsTableVariablesThatTheScriptReadsBack) {
    TempFolder folder;
    ASSERT_TRUE(TestFixtures::MakeLenientPluginHome(folder));
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    ChildProcess player;
    ASSERT_TRUE(player.Start({Q3V_PLAYER_PATH, Q3V_TABLE_NATIVE_PACK_PATH},
                             TestFixtures::PlayerEnvironment(server.GetDisplay(), folder.Path("home")),
                             folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt")));

    // The table holds true, 42 and "two"; "b" kept its first value, "aa" was set to 8 and sorts after "b".
    const std::string values = "true 42 two bee 8 1 true";
    const std::string byPlugin = "TableNative: plug-in " + values;
    const std::string byScript = "TableNative: script " + values;
    const std::string logPath = "home/.Quelbrook/Player/Q3VLog.txt";
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    const auto isLogged = [&] {
        const std::string log = folder.Read(logPath);
        return log.find(byPlugin) != std::string::npos && log.find(byScript) != std::string::npos;
    };
    while (!isLogged() && std::chrono::steady_clock::now() < end && player.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = folder.Read(logPath);
    EXPECT_NE(log.find(byPlugin), std::string::npos) << log << folder.Read("out.txt") << folder.Read("err.txt");
    EXPECT_NE(log.find(byScript), std::string::npos) << log;

    ASSERT_TRUE(player.Signal(SIGINT));
    EXPECT_EQ(player.Wait(kExitLimit), 0) << folder.Read("err.txt");
    EXPECT_EQ(folder.Read("err.txt").find("Sanitizer"), std::string::npos) << folder.Read("err.txt");
}

}  // namespace
