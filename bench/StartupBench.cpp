// The player's start-up on the demo pack, from the process start to the log's "... loaded" line of the
// pack, beside a bare Xlib program that opens the display, maps a window and exits, under one Xvfb that
// this program starts and stops (one that resets when its last client leaves, and one that does not). A
// second reference makes an OpenGL context current before it maps, as the player's OpenGL driver does
// before its pack loads: making Mesa's context is most of either start, so that pair carries the goal and
// the two without a context are shown for what the rest costs. Both sides are processes waiting on the X
// server, so these pairs are timed on the wall clock (each side's span is its own process's), still
// alternating within one run.
//
// And the player's peak resident memory on the demo (its start, the pack's load and two seconds of frames)
// beside the bare program's with a GLX context on a window of the same size cleared for 60 frames: each side
// answers its process's largest resident size (the kernel's account of a child that has ended).
//
// And the player's stop: from SIGTERM, a second after the demo has loaded, to the end of its process (its clean
// shut-down), beside the bare program's from SIGTERM while it clears its GLX window frame after frame to its end
// (context, window and display released), on the wall clock. A figure without a goal: what a user waits for once
// the signal is sent.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PairedBench.h"

extern char** environ;

namespace {

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Spawns the program with the given environment additions; stdout to the descriptor (or /dev/null).
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int output) {
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool overridden = false;
        for (const std::string& added : environment)
            overridden = overridden || added.compare(0, name.size(), name) == 0;
        if (!overridden) variables.push_back(text);
    }
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One Xvfb on a free display number, for the whole program.
class Server {
public:
    explicit Server(bool reset) {
        int descriptors[2];
        if (pipe(descriptors) != 0) return;
        std::vector<std::string> arguments = {"/usr/bin/Xvfb", "-displayfd", std::to_string(descriptors[1]),
                                              "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        if (!reset) arguments.push_back("-noreset");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(descriptors[1]);
        char number[16] = {};
        const ssize_t length = m_pid > 0 ? read(descriptors[0], number, sizeof(number) - 1) : -1;
        close(descriptors[0]);
        if (length > 0) m_display = ":" + std::string(number, strcspn(number, "\n"));
    }
    ~Server() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& GetDisplay() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The player with a home folder of its own, whose log is watched for the pack's "loaded" line.
class PlayerRun {
public:
    PlayerRun() {
        char pattern[] = "/tmp/q3v-startup-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_home = pattern;
        m_logFolder = m_home + "/.Quelbrook/Player";
        mkdir((m_home + "/.Quelbrook").c_str(), 0700);
        mkdir(m_logFolder.c_str(), 0700);
    }
    ~PlayerRun() {
        std::remove((m_logFolder + "/Q3VLog.txt").c_str());
        const std::string command = "rm -rf '" + m_home + "'";
        if (m_home.size() > 20 && std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_home.c_str());
    }

    // Seconds from the spawn to the line; negative when the player exits or stalls without it. With settle,
    // the player goes on that many seconds after the line, peakBytes gets its largest resident size and
    // stopSeconds the time from the SIGTERM that ends the run to the end of its process.
    double Run(const std::string& display, double settle = 0.0, double* peakBytes = nullptr,
               double* stopSeconds = nullptr) {
        const std::string log = m_logFolder + "/Q3VLog.txt";
        std::remove(log.c_str());
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, m_logFolder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
        const double start = WallSeconds();
        const pid_t pid = Spawn({Q3V_PLAYER_PATH, Q3V_DEMO_PACK_PATH}, {"HOME=" + m_home, "DISPLAY=" + display}, -1);
        double seconds = -1.0;
        char events[4096];
        // Events arrive as the log grows; the player's exit (or 30 s) without the line is a failure.
        while (pid > 0 && WallSeconds() - start < 30.0) {
            pollfd descriptor = {watch, POLLIN, 0};
            if (poll(&descriptor, 1, 100) > 0 && read(watch, events, sizeof(events)) <= 0) break;
            if (HasLoadedLine(log)) {
                seconds = WallSeconds() - start;
                break;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) return -1.0;
        }
        close(watch);
        if (pid > 0) {
            if (seconds >= 0.0 && settle > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            const double signalled = WallSeconds();
            kill(pid, SIGTERM);
            rusage usage = {};
            wait4(pid, nullptr, 0, &usage);
            if (stopSeconds != nullptr) *stopSeconds = WallSeconds() - signalled;
            if (peakBytes != nullptr) *peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
        }
        return seconds;
    }

private:
    static bool HasLoadedLine(const std::string& log) {
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str().find(" loaded\n") != std::string::npos;
    }

    std::string m_home;
    std::string m_logFolder;
};

// Seconds from the spawn to the bare program's "mapped" line. With frames, the program clears its window that
// many times after it (a GLX context is made), and peakBytes gets its largest resident size.
double RunBareProgram(const std::string& display, bool withContext, int frames = 0, double* peakBytes = nullptr) {
    int descriptors[2];
    if (pipe(descriptors) != 0) return -1.0;
    const double start = WallSeconds();
    std::vector<std::string> arguments = {Q3V_XLIB_MAP_PATH};
    if (withContext || frames > 0) arguments.push_back("glx");
    if (frames > 0) arguments.push_back(std::to_string(frames));
    const pid_t pid = Spawn(arguments, {"DISPLAY=" + display}, descriptors[1]);
    close(descriptors[1]);
    char line[64] = {};
    const ssize_t length = pid > 0 ? read(descriptors[0], line, sizeof(line) - 1) : -1;
    const double seconds = WallSeconds() - start;
    close(descriptors[0]);
    if (pid > 0) {
        rusage usage = {};
        wait4(pid, nullptr, 0, &usage);
        if (peakBytes != nullptr) *peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    }
    return length > 0 && std::strncmp(line, "mapped", 6) == 0 ? seconds : -1.0;
}

// Seconds from SIGTERM to the end of the bare program clearing its GLX window until the signal, sent `settle`
// seconds after it has mapped the window; negative when it fails.
double StopBareProgram(const std::string& display, double settle) {
    int descriptors[2];
    if (pipe(descriptors) != 0) return -1.0;
    const pid_t pid = Spawn({Q3V_XLIB_MAP_PATH, "glx", "term"}, {"DISPLAY=" + display}, descriptors[1]);
    close(descriptors[1]);
    char line[64] = {};
    const ssize_t length = pid > 0 ? read(descriptors[0], line, sizeof(line) - 1) : -1;
    close(descriptors[0]);
    if (pid <= 0) return -1.0;
    const bool isMapped = length > 0 && std::strncmp(line, "mapped", 6) == 0;
    if (isMapped) std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double signalled = WallSeconds();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = WallSeconds() - signalled;
    return isMapped && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// A comparison whose batches are one run each (a player run lasts seconds), five of them a side.
void RunOncePerBatchFiveTimes(PairedBench::Comparison& comparison) {
    comparison.batchSeconds = 0.0;
    comparison.budgetSeconds = 0.0;
    comparison.minRounds = 5;
    comparison.maxRounds = 5;
}

void AddStop() {
    PairedBench::Comparison comparison = PairedBench::AtMost(
        "player stop on SIGTERM", "demo pack running, 640 x 512 window",
        "bare GLX program clearing its window until SIGTERM", 0.0);
    RunOncePerBatchFiveTimes(comparison);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto server = std::make_shared<Server>(false);
        if (server->GetDisplay().empty()) return PairedBench::Sides();
        auto player = std::make_shared<PlayerRun>();
        PairedBench::Sides sides;
        sides.engine = [server, player](uint64_t calls) {
            double total = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                double seconds = -1.0;
                if (player->Run(server->GetDisplay(), 1.0, nullptr, &seconds) < 0.0) return -1.0;
                total += seconds;
            }
            return total;
        };
        sides.reference = [server](uint64_t calls) {
            double total = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                const double seconds = StopBareProgram(server->GetDisplay(), 1.0);
                if (seconds < 0.0) return -1.0;
                total += seconds;
            }
            return total;
        };
        return sides;
    });
}

void AddStartup(bool reset, bool withContext) {
    PairedBench::Comparison comparison;
    comparison.path = "player start-up to 'loaded'";
    comparison.size = reset ? "demo pack, resetting Xvfb" : "demo pack, Xvfb -noreset";
    comparison.reference = withContext ? "bare Xlib map window with a GLX context" : "bare Xlib map window";
    comparison.batchSeconds = 0.0;  // one start per batch
    comparison.budgetSeconds = 20.0;
    comparison.minRounds = 11;
    comparison.maxRounds = 21;
    if (withContext) {
        comparison.goal = PairedBench::Goal::kAtMost;
        comparison.limit = 1.5;
        // A start takes most of a second of wall time, in which the machine's load can add a fifth or more to
        // either side: three starts a side for each of the five repetitions let one slowed start make a
        // repetition's figure. Seven to nine leave it to the middle ones.
        comparison.budgetSeconds = 60.0;
        comparison.minRounds = 35;
        comparison.maxRounds = 45;
    }
    PairedBench::Add(comparison, [reset, withContext]() -> PairedBench::Sides {
        auto server = std::make_shared<Server>(reset);
        if (server->GetDisplay().empty()) return PairedBench::Sides();
        auto player = std::make_shared<PlayerRun>();
        // A resetting server resets after the last client leaves: each start waits until that is over.
        const double settle = reset ? 0.5 : 0.0;
        PairedBench::Sides sides;
        sides.engine = [server, player, settle](uint64_t calls) {
            double total = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                std::this_thread::sleep_for(std::chrono::duration<double>(settle));
                const double seconds = player->Run(server->GetDisplay());
                if (seconds < 0) return -1.0;
                total += seconds;
            }
            return total;
        };
        sides.reference = [server, settle, withContext](uint64_t calls) {
            double total = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                std::this_thread::sleep_for(std::chrono::duration<double>(settle));
                const double seconds = RunBareProgram(server->GetDisplay(), withContext);
                if (seconds < 0) return -1.0;
                total += seconds;
            }
            return total;
        };
        return sides;
    });
}

void AddPeakMemory() {
    PairedBench::Comparison comparison = PairedBench::AtMost(
        "player peak resident memory", "demo pack, 640 x 512 window", "bare GLX program clearing the window", 1.3);
    comparison.unit = "bytes";
    RunOncePerBatchFiveTimes(comparison);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto server = std::make_shared<Server>(false);
        if (server->GetDisplay().empty()) return PairedBench::Sides();
        auto player = std::make_shared<PlayerRun>();
        PairedBench::Sides sides;
        // Each batch answers the peak of its one run (more calls: the largest).
        sides.engine = [server, player](uint64_t calls) {
            double peak = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                double bytes = 0.0;
                if (player->Run(server->GetDisplay(), 2.0, &bytes) < 0.0) return -1.0;
                peak = std::max(peak, bytes);
            }
            return peak * static_cast<double>(calls);
        };
        sides.reference = [server](uint64_t calls) {
            double peak = 0.0;
            for (uint64_t i = 0; i < calls; ++i) {
                double bytes = 0.0;
                if (RunBareProgram(server->GetDisplay(), true, 60, &bytes) < 0.0) return -1.0;
                peak = std::max(peak, bytes);
            }
            return peak * static_cast<double>(calls);
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddStartup(false, false);
    AddStartup(true, false);
    AddStartup(false, true);
    AddPeakMemory();
    AddStop();
    return PairedBench::PairedMain(argc, argv);
}
