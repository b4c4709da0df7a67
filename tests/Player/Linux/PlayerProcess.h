// The real player on a pack under the X server of its test process (or one of its own), run from a fresh folder
// ("home" its HOME, "cwd" its working folder): its start with the environment the tests need, the waits for what it
// logs, shows and plays, its log, output and exit status, and its stop on SIGINT; scripts/play's start, the
// processes left in a folder, slow stand-ins of programs, and a user's home. Every wait ends on the event it waits
// for, when the player stops, or at a limit that only a hang meets (EventWait.h).
// Include after GoogleTest: Xlib's macros (None, Bool, Status) would break its templates.
#pragma once

#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"
#include "Support/ScriptBudgets.h"

namespace TestFixtures {

// The path of the test pack NAME that tests/Player/Linux/CMakeLists.txt builds (q3v_test_pack).
inline std::string TestPack(const std::string& name) { return std::string(Q3V_TEST_PACK_FOLDER) + "/" + name + ".vxk"; }

// "LD_PRELOAD=" this test's sanitizer runtime and Mesa's software driver, which then stays loaded until the player's
// leak check; empty without either.
inline std::string MesaDriverPreload() {
    const char* driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string runtime;
    while (runtime.empty() && std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos) runtime = line.substr(at);
    }
    if (runtime.empty() || access(driver, R_OK) != 0) return std::string();
    return "LD_PRELOAD=" + runtime + " " + driver;
}

// The environment of a sanitized player under the display: the suite's sanitizer options, then `sanitizerOptions`,
// with the fast unwinder on allocations (llvmpipe registers the unwind tables of each shader it compiles, and a full
// unwind from inside that registration waits forever on the unwinder's own lock), the display, the home folder,
// llvmpipe drawing on the player's thread (its workers would only add noise), no shader disk cache (its queue thread
// could still be ending when the leak checker stops the threads at exit), the sound output given and Mesa's driver
// preloaded.
inline std::vector<std::string> PlayerEnvironment(const std::string& display, const std::string& home,
                                                  const std::vector<std::string>& sound,
                                                  const std::string& sanitizerOptions) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment = {
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + sanitizerOptions + ":fast_unwind_on_malloc=1",
        "DISPLAY=" + display, "HOME=" + home, "LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"};
    environment.insert(environment.end(), sound.begin(), sound.end());
    const std::string preload = MesaDriverPreload();
    if (!preload.empty()) environment.push_back(preload);
    return environment;
}

// The number after the text in a log; -1 when the text is not there.
inline double NumberAfter(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    return at != std::string::npos ? std::atof(log.c_str() + at + text.size()) : -1.0;
}

// `server`, started the first time; nullptr when it cannot start.
inline XvfbServer* StartedServer(XvfbServer& server) {
    return server.GetDisplay().empty() && !server.Start() ? nullptr : &server;
}

// The X server that the players and hosts of this test process share, started by the first that asks and stopped when
// the process ends: CTest runs each suite in a process of its own, so the suite's tests share it, one after another
// (a player's windows go with it). nullptr when it cannot start.
inline XvfbServer* SharedServer() {
    static XvfbServer server;
    return StartedServer(server);
}

class PlayerProcess {
public:
    // How long a sanitized player may take to start and show what a test waits for, and to end: bounds on a hang
    // only (kLongEventLimit).
    static constexpr std::chrono::seconds kStartLimit = kLongEventLimit;
    static constexpr std::chrono::seconds kExitLimit = kLongEventLimit;
    static constexpr const char* kLogPath = "home/.Quelbrook/Player/Q3VLog.txt";
    static constexpr const char* kSettingsPath = "home/.Quelbrook/Player/Q3VClient.cfg";
    // The rate of the mix that the wave output writes.
    static constexpr uint32_t kMixRate = 44100;

    PlayerProcess() = default;
    ~PlayerProcess() {
        if (display != nullptr) XCloseDisplay(display);
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // Writes the player's settings file (Q3VClient.cfg in its home), for the next start: the text, then the tests'
    // script budgets (ScriptBudgets.h) for the keys it leaves out, so that only a test of the budgets runs the
    // player under a user's. A start without settings of the test's own writes the budgets alone.
    bool WriteSettings(const std::string& text) {
        return MakeFolder("home") && MakeFolder("home/.Quelbrook") && MakeFolder("home/.Quelbrook/Player") &&
               folder.Write(kSettingsPath, text + TestBudgetSettings(text));
    }
    // Settings that take plug-ins without their packaging checks, as the packs carrying the probe plug-in need.
    bool AllowUnsignedPlugins() { return WriteSettings("LenientPluginChecks=1\n"); }

    // From the next start on, OpenAL's wave output writes the mix, 16-bit stereo at kMixRate, into the folder's
    // mix.wav (OpenAL's null output otherwise).
    bool UseWaveOutput() {
        m_sound = {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + folder.Path("alsoft.conf")};
        return folder.Write("alsoft.conf", "[general]\nfrequency = " + std::to_string(kMixRate) +
                                               "\nchannels = stereo\nsample-type = int16\n[wave]\nfile = " +
                                               folder.Path("mix.wav") + "\n");
    }
    // From the next start on, the player's address sanitizer takes these options (":name=value...") too.
    void AddSanitizerOptions(const std::string& options) { m_sanitizerOptions += options; }

    // From the next start on, the player is started through `launcher`, arguments put before its own: a program that
    // ends by running the player, such as a shell whose script ends with exec "$0" "$@". The preload of Mesa's driver
    // and the sanitizer runtime (MesaDriverPreload) reaches it as Q3V_PLAYER_PRELOAD instead of LD_PRELOAD, for the
    // script to give to the player alone (a shell or a tool under the leak checker would report its own leaks).
    void RunThrough(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }

    // From the first start on, the player runs under `server`, an X server of its own, rather than the test process's
    // shared one: for a test whose checks leave the display changed for the tests after it (a server killed, keys
    // held). Called before the first start.
    void UseOwnServer() { m_server = &server; }

    // Starts the X server (the first time) and the player on the pack, with the options before it. The entries of
    // `environment` ("NAME=value", "NAME" to remove) come after PlayerEnvironment's. The log of an earlier run goes.
    bool Start(const std::string& pack, const std::vector<std::string>& options = {},
               const std::vector<std::string>& environment = {}) {
        if (!MakeFolder("home") || !MakeFolder("cwd")) return false;
        if (access(folder.Path(kSettingsPath).c_str(), F_OK) != 0 && !WriteSettings(std::string())) return false;
        const XvfbServer* x = Server();
        if (x == nullptr) return false;
        std::remove(folder.Path(kLogPath).c_str());
        std::vector<std::string> arguments = m_launcher;
        arguments.push_back(Q3V_PLAYER_PATH);
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(pack);
        m_pack = pack;
        std::vector<std::string> entries =
            PlayerEnvironment(x->GetDisplay(), folder.Path("home"), m_sound, m_sanitizerOptions);
        if (!m_launcher.empty()) {
            for (std::string& entry : entries) {
                if (entry.rfind("LD_PRELOAD=", 0) == 0) entry = "Q3V_PLAYER_PRELOAD=" + entry.substr(11);
            }
            entries.push_back("LD_PRELOAD");
        }
        entries.insert(entries.end(), environment.begin(), environment.end());
        return player.Start(arguments, entries, folder.Path("cwd"), folder.Path("out.txt"), folder.Path("err.txt"));
    }

    // Writes a network configuration whose one server is named after the base URL of the loopback web server on the
    // port (its own address a port nobody serves); the player's option that names the configuration.
    std::string WriteWebServerConfiguration(uint16_t webPort) {
        const uint16_t nowhere = HTTPTestSupport::FreeLoopbackPort();
        folder.Write("net.xml", "<C><N><SS n=\"http://127.0.0.1:" + std::to_string(webPort) + "\" u=\"127.0.0.1:" +
                                    std::to_string(nowhere) + "\"/></N></C>");
        return "-c=file://" + folder.Path("net.xml");
    }

    // Asks `done` every `period` until it answers true, the player stops or the limit passes; its last answer.
    template <typename Done>
    bool WaitFor(Done done, std::chrono::seconds limit = kStartLimit,
                 std::chrono::milliseconds period = std::chrono::milliseconds(50)) {
        bool isDone = false;
        WaitUntil(
            [&] {
                isDone = done();
                return isDone || !player.IsRunning();
            },
            nullptr, period, limit);
        return isDone || done();
    }

    // Whether the player catches SIGINT (its stop handlers are in place) before the start limit passes or it stops.
    bool WaitForStopHandlers() {
        const std::string status = "/proc/" + std::to_string(player.GetPid()) + "/status";
        return WaitFor([&] {
            std::ifstream file(status);
            std::string line;
            while (std::getline(file, line)) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
            }
            return false;
        });
    }

    // Whether the player's log holds the text before the start limit passes or the player stops.
    bool WaitForLog(const std::string& text) {
        return WaitFor([&] { return Log().find(text) != std::string::npos; });
    }

    // Starts the X server (the first time) and opens its display (once); nullptr when either fails.
    Display* OpenDisplay() {
        const XvfbServer* x = Server();
        if (x == nullptr) return nullptr;
        if (display == nullptr) display = XOpenDisplay(x->GetDisplay().c_str());
        return display;
    }

    // Opens the display and waits for the player's window of the title; 0 when it does not come.
    Window WaitForWindow(const std::string& title) {
        if (OpenDisplay() == nullptr) return 0;
        return TestFixtures::WaitForWindow(display, title, kStartLimit, [this] { return player.IsRunning(); });
    }

    // Reads the window until a frame shows what `shows` looks for in the picture; whether one did.
    template <typename Shows>
    bool WaitForPicture(Window window, WindowPicture& picture, Shows shows) {
        return WaitFor([&] { return ReadWindow(display, window, picture) && picture.width > 0 && shows(picture); });
    }

    // Once the log shows the text, reads the window until a frame shows what `shows` looks for; whether the text came
    // and a frame showed it. When `next` is given (the line of the step after, whose frames no longer count), only a
    // picture read before the log shows `next` counts, and the reads end there.
    template <typename Shows>
    bool WaitForPictureAfter(const std::string& text, Window window, WindowPicture& picture, Shows shows,
                             const std::string& next = std::string()) {
        if (!WaitForLog(text)) return false;
        const auto isNext = [&] { return !next.empty() && Log().find(next) != std::string::npos; };
        bool isShown = false;
        WaitFor([&] {
            // The log is read after the window: a frame drawn after the step that logs `next` comes after that line.
            isShown = ReadWindow(display, window, picture) && picture.width > 0 && shows(picture) && !isNext();
            return isShown || isNext();
        });
        return isShown;
    }
    // Any picture.
    static bool AnyPicture(const WindowPicture&) { return true; }

    // On a pack carrying the user AI model DemoFrames (FramesPack/), which logs "Demo: frame N" as each frame begins:
    // waits until `count` more frames have begun since the last one logged (those before the last of them are drawn).
    // Whether they came.
    bool WaitForFrames(int count) {
        const std::string prefix = "Demo: frame ";
        const std::string log = Log();
        const size_t last = log.rfind(prefix);
        const int done = last != std::string::npos ? std::atoi(log.c_str() + last + prefix.size()) : 0;
        return WaitForLog(prefix + std::to_string(done + count) + "\n");
    }

    // On a pack whose scene changes every frame (the demo's box turns a degree a frame): reads the window until its
    // picture has changed `count` times, so that at least count - 1 frames were drawn since the call. Whether it did.
    bool WaitForNewFrames(Window window, int count) {
        WindowPicture last;
        int changes = -1;
        return WaitFor([&] {
            WindowPicture picture;
            if (!ReadWindow(display, window, picture) || picture.pixels == last.pixels) return false;
            last = std::move(picture);
            return ++changes >= count;
        });
    }

    // The left channel of the mix written so far; empty while the file is no WAV at kMixRate.
    std::vector<int16_t> ReadMix() const {
        const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(folder.Path("mix.wav"));
        return wave.rate == kMixRate ? SoundTestSupport::LeftChannel(wave) : std::vector<int16_t>();
    }

    // Reads the mix's left channel every fifth of a second until `find` places what it looks for in it (answers a
    // sample below the channel's size), the start limit passes or the player stops; what `find` answered last, with
    // the channel read last in `left`.
    template <typename Find>
    size_t WaitForMix(Find find, std::vector<int16_t>& left) {
        size_t at = 0;
        WaitFor(
            [&] {
                left = ReadMix();
                at = find(left);
                return at < left.size();
            },
            kStartLimit, std::chrono::milliseconds(200));
        return at;
    }

    // The player's exit status once it has ended (-1 for a signal, or when it still runs after the limit).
    int Wait(std::chrono::seconds limit = kExitLimit) { return player.Wait(limit); }
    bool Interrupt() { return player.Signal(SIGINT); }

    // Stops the player with SIGINT: it must end with status 0 and no sanitizer report.
    void Stop() {
        ASSERT_TRUE(Interrupt());
        EXPECT_EQ(Wait(), 0) << Errors();
        ExpectNoSanitizerReport();
    }
    // The player ended with status 0 after the stop line on its output (none: it ended by itself) and shut down: its
    // output names the pack it played, no sanitizer reported, and its log tells the plug-in interface's version.
    void ExpectCleanExit(const char* stopLine) {
        EXPECT_EQ(Wait(), 0) << "stdout:\n" << Out() << "\nstderr:\n" << Errors() << "\nlog:\n" << Log();
        const std::string out = Out();
        if (stopLine != nullptr) {
            EXPECT_NE(out.find(stopLine), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("Stopping Engine"), std::string::npos) << out;
        }
        EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Data Pack : file://" + m_pack + "\n"), std::string::npos) << out;
        ExpectNoSanitizerReport();
        const std::string log = Log();
        EXPECT_NE(log.find("Plugin Version release : 2.2.0.3"), std::string::npos) << log;
    }
    void ExpectNoSanitizerReport() const { EXPECT_EQ(Errors().find("Sanitizer"), std::string::npos) << Errors(); }

    std::string Log() const { return folder.Read(kLogPath); }
    std::string Out() const { return folder.Read("out.txt"); }
    std::string Errors() const { return folder.Read("err.txt"); }
    // The player's standard output and error, for failure messages.
    std::string Output() const { return Out() + Errors(); }

    TempFolder folder;
    // The X server of its own (UseOwnServer).
    XvfbServer server;
    ChildProcess player;
    Display* display = nullptr;

private:
    bool MakeFolder(const std::string& relative) const {
        return access(folder.Path(relative).c_str(), F_OK) == 0 || folder.MakeFolder(relative);
    }

    // The X server the player runs under, started (the first time); nullptr when it cannot start.
    XvfbServer* Server() {
        return m_server == nullptr ? SharedServer() : StartedServer(*m_server);
    }

    // Its own server once UseOwnServer is called; nullptr for the shared one.
    XvfbServer* m_server = nullptr;
    std::vector<std::string> m_launcher;
    std::string m_pack;
    std::vector<std::string> m_sound = {"ALSOFT_DRIVERS=null"};
    std::string m_sanitizerOptions;
};

// Starts scripts/play with the arguments on this build's player and demo pack (Q3V_PLAY_BUILD: `build` when given),
// under `display` (empty: without DISPLAY, so that the script starts its own Xvfb), the environment's entries added,
// through `launcher` when given (a program that runs the script, such as setsid). The player runs without the Mesa
// preload, its leaks the other tests' concern.
inline bool StartPlayScript(PlayerProcess& run, const std::vector<std::string>& arguments, const std::string& display,
                            const std::vector<std::string>& environment = {},
                            const std::string& build = Q3V_PLAY_BUILD_FOLDER,
                            const std::vector<std::string>& launcher = {}) {
    if (!run.folder.MakeFolder("home") || !run.folder.MakeFolder("cwd")) return false;
    std::vector<std::string> command = launcher;
    command.insert(command.end(), {"/bin/bash", Q3V_PLAY_SCRIPT});
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> entries =
        PlayerEnvironment(display, run.folder.Path("home"), {"ALSOFT_DRIVERS=null"}, ":detect_leaks=0");
    if (display.empty()) entries.push_back("DISPLAY");
    entries.insert(entries.end(), {"LD_PRELOAD", "Q3V_PLAY_BUILD=" + build});
    // A sanitized player's stop, and an Xvfb's start, on a loaded machine: the script's own limits as hang bounds.
    const std::string limit = std::to_string(kLongEventLimit.count());
    entries.insert(entries.end(), {"Q3V_PLAY_STOP_GRACE=" + limit, "Q3V_PLAY_XVFB_WAIT=" + limit});
    entries.insert(entries.end(), environment.begin(), environment.end());
    return run.player.Start(command, entries, run.folder.Path("cwd"), run.folder.Path("out.txt"),
                            run.folder.Path("err.txt"));
}

// The processes whose working folder is the folder, as "PID: command line": scripts/play's Xvfb and player work in the
// script's.
inline std::vector<std::string> ProcessesIn(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path wanted = fs::canonical(folder, error);
    std::vector<std::string> found;
    for (fs::directory_iterator at("/proc", error), end; !error && at != end; at.increment(error)) {
        const std::string name = at->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        if (fs::read_symlink(at->path() / "cwd", gone) == wanted && !gone) {
            std::ifstream command(at->path() / "cmdline");
            std::string line;
            std::getline(command, line);
            std::replace(line.begin(), line.end(), '\0', ' ');
            found.push_back(name + ": " + line);
        }
    }
    return found;
}

// Writes `path` in the folder: a stand-in for `program` that marks its start (the file path + ".started"), waits on the
// folder's FIFO "never", which nobody writes to (made by the caller), until it is stopped (a test signals or kills
// whatever runs it meanwhile) or kLongEventLimit passes, and then runs the program with its arguments. Whether it was
// written.
inline bool WriteSlowStandIn(const TempFolder& folder, const std::string& path, const std::string& program) {
    return folder.Write(path, "#!/bin/bash\n: > " + folder.Path(path) + ".started\nread -r -t " +
                                  std::to_string(kLongEventLimit.count()) + " <> " +
                                  folder.Path("never") + "\nexec " + program + " \"$@\"\n") &&
           chmod(folder.Path(path).c_str(), 0755) == 0;
}

// Makes a CMake project built with Ninja in the folder's "project" and configures it in "project/build", a build
// folder for scripts/play to build in place of build/release (Q3V_PLAY_RELEASE_BUILD), where the script then finds
// this build's player and demo pack (links to them). When `isHanging`, its one build step runs a stand-in compiler
// (in a process group of its own, as Ninja runs each job) that marks its start ("project/compiler.started") and then
// waits on the folder's FIFO "never" (made by the caller) without end; else the build has nothing to do. The build
// folder; empty when it could not be made.
inline std::string MakePlayBuild(const TempFolder& folder, bool isHanging) {
    const std::string project = folder.Path("project");
    std::string lists = "cmake_minimum_required(VERSION 3.16)\nproject(PlayBuild NONE)\n";
    if (isHanging) {
        lists += "add_custom_command(OUTPUT step.o COMMAND " + project + "/compiler step.o)\n"
                 "add_custom_target(step ALL DEPENDS step.o)\n";
    }
    const bool isWritten =
        folder.MakeFolder("project") && folder.Write("project/CMakeLists.txt", lists) &&
        folder.Write("project/compiler", "#!/bin/bash\n: > " + project + "/compiler.started\nread -r <> " +
                                             folder.Path("never") + "\n") &&
        chmod(folder.Path("project/compiler").c_str(), 0755) == 0;
    const std::string build = project + "/build";
    if (!isWritten || std::system(("cmake -S '" + project + "' -B '" + build + "' -G Ninja >/dev/null").c_str()) != 0) {
        return std::string();
    }
    for (const char* path : {"project/build/src", "project/build/src/Player", "project/build/src/Player/Linux",
                             "project/build/demo"}) {
        if (!folder.MakeFolder(path)) return std::string();
    }
    if (!folder.Link(Q3V_PLAYER_PATH, "project/build/src/Player/Linux/Q3VEngine") ||
        !folder.Link(Q3V_DEMO_PACK_PATH, "project/build/demo/Demo.vxk")) {
        return std::string();
    }
    return build;
}

// Whether this process may mount a file system in a mount namespace of its own (root, or a system that lets
// users have their own).
inline bool CanMountPrivately() {
    return std::system("unshare -m --propagation private /bin/true >/dev/null 2>&1") == 0;
}

// The environment of a player whose home folder is `home`, as a user's is: the graphics driver's shader cache in the
// home's .cache folder (XDG_CACHE_HOME, which the driver follows), and no variable that turns that cache off.
inline std::vector<std::string> UserHome(const std::string& home) {
    return {"HOME=" + home, "XDG_CACHE_HOME=" + home + "/.cache", "MESA_SHADER_CACHE_DISABLE"};
}

// The base of a suite whose tests share one run of the player, since a run's start takes most of a test's time: the
// first of its tests to run starts it through the suite's StartRun() (a member of Suite, the deriving class, which may
// assert), each test reaches it as `run`, the suite's last test ends it and the suite's end kills what still runs.
template <typename Suite>
class SharedPlayerProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_run = new PlayerProcess;
        s_state = State::kNew;
    }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }

    void SetUp() override {
        if (s_state == State::kNew) {
            s_state = State::kFailed;
            static_cast<Suite*>(this)->StartRun();
            if (HasFatalFailure()) return;
            s_state = State::kStarted;
        }
        ASSERT_TRUE(s_state == State::kStarted) << "the suite's player run did not start";
    }

    PlayerProcess& run = *s_run;

private:
    enum class State { kNew, kStarted, kFailed };
    static inline PlayerProcess* s_run = nullptr;
    static inline State s_state = State::kNew;
};

}  // namespace TestFixtures
