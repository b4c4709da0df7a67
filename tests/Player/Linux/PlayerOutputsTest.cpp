// The real player run as a user runs it where its outputs fail it: a home whose file system fills while the log and
// the settings are written, a log file that cannot be opened, one that another player in the same home writes, and a
// reader of standard output that leaves; scripts/play under a reader of its standard output that leaves, killed
// outright (its player, Xvfb and build end with it), and an Xvfb that cannot start, said with its own reason.
// GoogleTest before Xlib (through PlayerProcess.h), whose macros would break its templates.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"
#include "Support/EventWait.h"

namespace PlayerOutputsTestFile {

namespace {

using TestFixtures::PlayerProcess;

class PlayerOutputs : public ::testing::Test {
protected:
    PlayerProcess m_run;
};
class PlayerPlayScriptEndings : public ::testing::Test {};

// The end of a shell command that runs the player (PlayerProcess::RunThrough): with its preload, as its last command.
const std::string kThenPlayer = " && export LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\" && exec \"$0\" \"$@\"";

std::vector<std::string> InMountNamespace(const std::string& commands) {
    return {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", commands};
}

// Waits until nothing runs in the folder any more (a hang bound); what still runs then is killed, and named.
std::vector<std::string> WaitForNothingIn(const std::string& folder) {
    std::vector<std::string> left;
    TestFixtures::WaitUntil([&] { return (left = TestFixtures::ProcessesIn(folder)).empty(); }, nullptr,
                            std::chrono::milliseconds(50), PlayerProcess::kExitLimit);
    for (const std::string& process : left) kill(std::atoi(process.c_str()), SIGKILL);
    return left;
}

// A home on a small file system with 8 KiB free, in a mount namespace of the player's own (left out where the system
// allows none), holding the pack with its settings beside it, and the driver's shader cache: the driver's cache, which
// would map its index there and end the player (SIGBUS), is off; the log fills the file system while the game runs,
// which is said once, the log ending on its last whole line; the settings that the player writes beside the pack as
// it ends cannot be written, which is said, and the settings file stays as it was. The shell copies the player's files
// out before their file system goes.
TEST_F(PlayerOutputs, AHomeThatFillsWhileThePlayerRunsSaysSoOnceAndKeepsItsSettings) {
    if (!TestFixtures::CanMountPrivately()) {
        std::printf("[ NOTE     ] no mount namespace here: left out\n");
        return;
    }
    TestFixtures::TempFolder& folder = m_run.folder;
    ASSERT_TRUE(folder.MakeFolder("small"));
    ASSERT_TRUE(folder.MakeFolder("kept"));
    const std::string home = folder.Path("small");
    m_run.RunThrough(InMountNamespace(
        "mount -t tmpfs -o size=1m tmpfs \"$HOME\" && cp \"$Q3V_PACK\" \"$HOME/\" && "
        "echo SoundLevel=80 >\"$HOME/Q3VClient.cfg\" && "
        "{ cat /dev/zero >\"$HOME/filling\" 2>/dev/null; truncate -s -8K \"$HOME/filling\"; } || exit 99; "
        "LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\" \"$0\" \"$@\"; status=$?; "
        "cp \"$HOME/.Quelbrook/Player/Q3VLog.txt\" \"$HOME/Q3VClient.cfg\" \"$Q3V_KEPT\"; exit $status"));
    std::vector<std::string> environment = TestFixtures::UserHome(home);
    environment.insert(environment.end(), {"Q3V_PACK=" + TestFixtures::TestPack("DemoQuit"),
                                           "Q3V_KEPT=" + folder.Path("kept")});
    ASSERT_TRUE(m_run.Start(home + "/DemoQuit.vxk", {}, environment));
    EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
    EXPECT_EQ(m_run.Errors(), "Cannot write the log file " + home +
                                  "/.Quelbrook/Player/Q3VLog.txt (No space left on device): the log stops there\n"
                                  "Cannot write the settings file " + home +
                                  "/Q3VClient.cfg (No space left on device): the settings are not kept\n");
    const std::string log = folder.Read("kept/Q3VLog.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << log;
    EXPECT_EQ(folder.Read("kept/Q3VClient.cfg"), "SoundLevel=80\n");
}

// A log file that cannot be opened for writing (a folder of its name; a read-only file, a read-only file system
// mounted over it in a mount namespace of the player's own, left out where the system allows none) is one line on
// standard error, before the pack loads; the log goes to standard output, and the game runs.
TEST_F(PlayerOutputs, ALogFileThatCannotBeOpenedIsOneLineAndTheLogGoesToStandardOutput) {
    TestFixtures::TempFolder& folder = m_run.folder;
    for (const char* home : {"folder", "folder/.Quelbrook", "folder/.Quelbrook/Player",
                             "folder/.Quelbrook/Player/Q3VLog.txt", "read-only"}) {
        ASSERT_TRUE(folder.MakeFolder(home));
    }
    const struct {
        const char* home;
        std::string mount;   // the shell's commands that make the log file in the player's mount namespace, if any
        const char* reason;  // in the line
    } cases[] = {
        {"folder", "", "Is a directory"},
        {"read-only",
         "log=\"$HOME/.Quelbrook/Player/Q3VLog.txt\" && mkdir -p \"${log%/*}\" && : >\"$log\" && "
         "mount --bind \"$log\" \"$log\" && mount -o remount,bind,ro \"$log\"",
         "Read-only file system"},
    };
    const bool canMount = TestFixtures::CanMountPrivately();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        if (!c.mount.empty() && !canMount) {
            std::printf("[ NOTE     ] no mount namespace here: the case \"%s\" is left out\n", c.home);
            continue;
        }
        m_run.RunThrough(c.mount.empty() ? std::vector<std::string>() : InMountNamespace(c.mount + kThenPlayer));
        ASSERT_TRUE(m_run.Start(TestFixtures::TestPack("DemoQuit"), {}, {"HOME=" + folder.Path(c.home)}));
        EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
        const std::string line = "Cannot write the log file " + folder.Path(c.home) + "/.Quelbrook/Player/Q3VLog.txt (" +
                                 c.reason + "): the log goes to standard output\n";
        EXPECT_EQ(m_run.Errors(), line) << m_run.Out();
        const std::string out = m_run.Out();
        const size_t told = out.find("!!! " + line);
        EXPECT_NE(told, std::string::npos) << out;
        EXPECT_LT(told, out.find("... Loading file://")) << out;
        EXPECT_NE(out.find("Demo: DemoQuit ends the game"), std::string::npos) << out;
    }
    m_run.RunThrough({});
}

// A second player started in the home of one that runs leaves the first one's log whole, from its first line to its
// shutdown: it says in one line that it cannot take the log file, and writes its own log on standard output.
TEST_F(PlayerOutputs, ASecondPlayerInTheSameHomeLeavesTheFirstOnesLogWhole) {
    ASSERT_TRUE(m_run.Start(Q3V_DEMO_PACK_PATH));
    ASSERT_TRUE(m_run.WaitForLog("Demo: DemoSpin turns the box")) << m_run.Output();
    PlayerProcess second;
    ASSERT_TRUE(second.Start(TestFixtures::TestPack("DemoQuit"), {}, {"HOME=" + m_run.folder.Path("home")}));
    EXPECT_EQ(second.Wait(), 0) << second.Output();
    EXPECT_EQ(second.Errors(), "Cannot write the log file " + m_run.folder.Path(PlayerProcess::kLogPath) +
                                   " (another player is writing it): the log goes to standard output\n");
    EXPECT_NE(second.Out().find("Demo: DemoQuit ends the game"), std::string::npos) << second.Out();
    m_run.Stop();
    const std::string log = m_run.Log();
    EXPECT_EQ(log.find('\0'), std::string::npos) << log;
    EXPECT_EQ(log.find("DemoQuit"), std::string::npos) << log;
    // Its first line, a line of its run, and its last one.
    EXPECT_NE(log.substr(0, log.find('\n')).find("... Processor 0 :"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: DemoSpin turns the box"), std::string::npos) << log;
    EXPECT_NE(log.find("Memory held in all categories", log.rfind('\n', log.size() - 2)), std::string::npos) << log;
}

// A reader of the player's standard output that leaves (| head -1, or one gone before the first line) makes the
// player's writes there fail, and nothing else: the game runs to its end, logs it and ends with status 0.
TEST_F(PlayerOutputs, AReaderOfStandardOutputThatLeavesNeverEndsThePlayer) {
    const struct {
        const char* name;
        std::string shell;  // bash's commands that run the player
    } cases[] = {
        {"| head -1", "set -o pipefail; LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\" \"$0\" \"$@\" | head -1"},
        {"a reader gone before the first line",
         "exec > >(exec true); wait $!; export LD_PRELOAD=\"$Q3V_PLAYER_PRELOAD\"; exec \"$0\" \"$@\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_run.RunThrough({"/bin/bash", "-c", c.shell});
        ASSERT_TRUE(m_run.Start(TestFixtures::TestPack("DemoQuit")));
        EXPECT_EQ(m_run.Wait(), 0) << m_run.Output();
        EXPECT_EQ(m_run.Errors(), "");
        EXPECT_NE(m_run.Log().find("Demo: DemoQuit ends the game"), std::string::npos) << m_run.Log();
    }
    m_run.RunThrough({});
}

// scripts/play | head -1 without DISPLAY, its build up to date: the build's output and the script's own lines go to
// standard error, so that the reader, which leaves after the first line of the player's, stops nothing before the
// player runs. A Ctrl+C (SIGINT to the process group) then stops the player, and the pipeline ends with its status 0.
TEST_F(PlayerPlayScriptEndings, AReaderOfItsStandardOutputThatLeavesStopsNothing) {
    TestFixtures::TempFolder folder;
    const std::string build = TestFixtures::MakePlayBuild(folder, false);
    ASSERT_FALSE(build.empty());
    PlayerProcess run;
    ASSERT_TRUE(TestFixtures::StartPlayScript(
        run, {}, "", {"Q3V_PLAY_BUILD", "Q3V_PLAY_RELEASE_BUILD=" + build}, Q3V_PLAY_BUILD_FOLDER,
        {"/usr/bin/setsid", "/bin/bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -1"}));
    ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Output();
    ASSERT_EQ(kill(-run.player.GetPid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    // The player's first line, which the reader took.
    const std::string out = run.Out();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out.find("play:"), std::string::npos) << out;
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("ninja: no work to do."), std::string::npos) << errors;
    const size_t started = errors.find("play: no DISPLAY: started Xvfb on :");
    const size_t stopped = errors.find("play: stopped Xvfb on :");
    EXPECT_NE(stopped, std::string::npos) << errors;
    EXPECT_LT(started, stopped) << errors;
    EXPECT_EQ(WaitForNothingIn(run.folder.Path("cwd")), std::vector<std::string>());
}

// scripts/play killed with SIGKILL, alone or with its process group (as a CI runner or timeout -s KILL sends it),
// while its Xvfb starts (a stand-in found first on PATH that waits until the kill before it would run the real one),
// while it builds (a build whose one step, a job in a process group of Ninja's own, never ends by itself) and once
// the player runs: the player and Xvfb, each in a session of its own, and every process of the build end with the
// script, and nothing is left running in its folder or the build's. They end within moments (SIGTERM); the wait is a
// bound on a hang only.
TEST_F(PlayerPlayScriptEndings, KilledWithSIGKILLItLeavesNothingRunning) {
    TestFixtures::TempFolder folder;
    ASSERT_EQ(mkfifo(folder.Path("never").c_str(), 0600), 0);
    ASSERT_TRUE(folder.MakeFolder("bin"));
    ASSERT_TRUE(TestFixtures::WriteSlowStandIn(folder, "bin/Xvfb", "/usr/bin/Xvfb"));
    const std::string build = TestFixtures::MakePlayBuild(folder, true);
    ASSERT_FALSE(build.empty());
    const std::string slowPath = "PATH=" + folder.Path("bin") + ":" + std::getenv("PATH");
    enum class Stage { kXvfb, kBuild, kRunning };
    const struct {
        Stage stage;
        const char* name;
        std::vector<std::string> environment;
        std::string started;  // the file whose existence shows the stage reached
    } stages[] = {
        {Stage::kXvfb, "waiting for Xvfb", {slowPath}, folder.Path("bin/Xvfb.started")},
        {Stage::kBuild, "building", {"Q3V_PLAY_BUILD", "Q3V_PLAY_RELEASE_BUILD=" + build},
         folder.Path("project/compiler.started")},
        {Stage::kRunning, "the player running", {}, ""},
    };
    for (const auto& s : stages) {
        for (bool isGroup : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (isGroup ? ", its process group" : ", the script alone"));
            if (!s.started.empty()) std::remove(s.started.c_str());
            PlayerProcess run;
            // The script leads a process group of its own, which SIGKILL may then take whole.
            ASSERT_TRUE(TestFixtures::StartPlayScript(run, {Q3V_DEMO_PACK_PATH}, "", s.environment,
                                                      Q3V_PLAY_BUILD_FOLDER, {"/usr/bin/setsid"}));
            if (s.stage == Stage::kRunning) {
                ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Output();
            } else {
                ASSERT_TRUE(run.WaitFor([&] { return access(s.started.c_str(), F_OK) == 0; })) << run.Output();
            }
            const pid_t script = run.player.GetPid();
            ASSERT_EQ(kill(isGroup ? -script : script, SIGKILL), 0);
            EXPECT_EQ(run.Wait(), -1);
            EXPECT_EQ(WaitForNothingIn(run.folder.Path("cwd")), std::vector<std::string>()) << run.Output();
            EXPECT_EQ(WaitForNothingIn(build), std::vector<std::string>()) << run.Output();
        }
    }
}

// Without DISPLAY, an Xvfb that cannot start (here its keyboard maps are gone: an empty file system mounted over them
// in a mount namespace of the script's own, left out where the system allows none) ends scripts/play with status 1
// and one line that gives Xvfb's own reason.
TEST_F(PlayerPlayScriptEndings, AnXvfbThatCannotStartIsOneLineWithItsReason) {
    if (!TestFixtures::CanMountPrivately()) {
        std::printf("[ NOTE     ] no mount namespace here: left out\n");
        return;
    }
    PlayerProcess run;
    ASSERT_TRUE(TestFixtures::StartPlayScript(run, {}, "", {}, Q3V_PLAY_BUILD_FOLDER,
                                              InMountNamespace("mount -t tmpfs tmpfs /usr/share/X11/xkb && exec \"$0\" "
                                                               "\"$@\"")));
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    const std::string errors = run.Errors();
    const std::string start = "play: no DISPLAY, and Xvfb could not start: ";
    const std::string end = " (set DISPLAY to a running X server to use that one)\n";
    EXPECT_EQ(errors.rfind(start, 0), 0u) << errors;
    EXPECT_NE(errors.find("keyboard"), std::string::npos) << errors;
    ASSERT_GT(errors.size(), end.size());
    EXPECT_EQ(errors.substr(errors.size() - end.size()), end) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(WaitForNothingIn(run.folder.Path("cwd")), std::vector<std::string>());
}

}  // namespace

}  // namespace PlayerOutputsTestFile
