// Test helpers: an Xvfb server on a free display number (chosen by the server itself), stopped with the
// object, and a child process started with its own environment, folder and captured output.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/EventWait.h"

namespace TestFixtures {

// A child process; the destructor kills it when it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    // Asks a child still running to end (SIGTERM), then kills it after a few seconds.
    ~ChildProcess() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        if (Wait(std::chrono::seconds(5)) == -1 && m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program with the arguments; `environment` entries ("NAME=value", "NAME" to remove) change
    // this process's environment for the child; standard output and error go to the files (empty: keep).
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const std::string& folder, const std::string& outputFile, const std::string& errorFile,
               int keepDescriptor = -1) {
        std::vector<char*> argv;
        std::vector<std::string> storage = arguments;
        for (std::string& argument : storage) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        m_status = -1;
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            for (const std::string& entry : environment) {
                const size_t equals = entry.find('=');
                if (equals == std::string::npos) {
                    unsetenv(entry.c_str());
                } else {
                    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
                }
            }
            SetChildSanitizerOptions();
            if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
            Redirect(outputFile, STDOUT_FILENO);
            Redirect(errorFile, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != keepDescriptor) close(fd);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }

    // The child's address sanitizer options (in the child, before exec), each added unless the options already
    // choose it:
    // - fast_unwind_on_malloc=0: Mesa unloads its software driver when the child closes its last GL connection,
    //   before LeakSanitizer looks: blocks the driver's globals still hold would be reported without a frame to
    //   name. A full unwind of each allocation reaches the GL library frames that stay loaded, which the
    //   suppressions name.
    // - intercept_tls_get_addr=0 (scripts/test sets it too, for a test program run without it): the runtime of GCC
    //   up to 13 reads before some dynamic TLS blocks in its __tls_get_addr interception, and the leak check's
    //   tracer crashes at exit by chance; Mesa's driver and OpenAL allocate dynamic TLS.
    static void SetChildSanitizerOptions() {
        const char* options = getenv("ASAN_OPTIONS");
        std::string value = options != nullptr ? options : "";
        for (const char* option : {"fast_unwind_on_malloc=0", "intercept_tls_get_addr=0"}) {
            const std::string name(option, std::strchr(option, '=') + 1);
            if (value.find(name) != std::string::npos) continue;
            if (!value.empty()) value += ':';
            value += option;
        }
        setenv("ASAN_OPTIONS", value.c_str(), 1);
    }

    pid_t GetPid() const { return m_pid; }
    // What a test multiplies the resident memory it lets a child gain by: a child built with ThreadSanitizer keeps
    // resident, beside each page it touches, a shadow several times the page's size and its own records of threads
    // and locks.
    static constexpr long kResidentGrowthFactor = kIsThreadSanitized ? 5 : 1;
    // The child's resident memory in megabytes; -1 when it cannot be read.
    long GetResidentMegabytes() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) / 1024;
        }
        return -1;
    }
    bool Signal(int number) const { return m_pid > 0 && kill(m_pid, number) == 0; }

    // Waits for the exit (up to the time limit); the exit status, or -1 for a timeout or a signal death. A child
    // that IsRunning already found ended answers its status.
    int Wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (IsRunning()) {
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    // Whether the child still runs; once it has ended, its exit status is kept for Wait.
    bool IsRunning() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

private:
    static void Redirect(const std::string& file, int target) {
        if (file.empty()) return;
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(125);
        dup2(fd, target);
        close(fd);
    }

    pid_t m_pid = -1;
    int m_status = -1;
};

// Xvfb on the first free display number; the display name is ":N" once Start has answered true.
class XvfbServer {
public:
    XvfbServer() = default;
    // A frozen server is resumed first, so that it ends on the stop its process is sent.
    ~XvfbServer() { m_process.Signal(SIGCONT); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Mesa's software driver stays loaded in this process until it ends. Unloaded when the last GL connection
    // closes, it would leave the blocks its globals still hold (llvmpipe's compiler state after a first draw)
    // unreachable, and LeakSanitizer would report them without a frame to name (the suppressions name the
    // driver). Where the driver is elsewhere, nothing is kept.
    static void KeepMesaDriverLoaded() {
        static void* const driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
        (void)driver;
    }

    static constexpr const char* kScreenSize = "1280x1024x24";
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    bool Start() {
        KeepMesaDriverLoaded();
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string writeEnd = std::to_string(fds[1]);
        // -noreset: the server would otherwise reset when its last client leaves, and refuse the next
        // connection for a moment.
        const bool started = m_process.Start({"/usr/bin/Xvfb", "-displayfd", writeEnd, "-screen", "0", kScreenSize,
                                              "-nolisten", "tcp", "-noreset"},
                                             {}, "", "", "/dev/null", fds[1]);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd waiting = {fds[0], POLLIN, 0};
        const int limit = static_cast<int>(std::chrono::milliseconds(kEventLimit).count());
        while (poll(&waiting, 1, limit) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        m_display = ":" + number;
        return true;
    }

    const std::string& GetDisplay() const { return m_display; }
    // The server's process id once started (for a child of the player's that kills it); -1 before.
    pid_t GetPid() const { return m_process.GetPid(); }
    // Kills the server at once, as a crash would, and waits for it to go.
    bool Kill() { return m_process.Signal(SIGKILL) && m_process.Wait(kEventLimit) == -1; }
    // Stops the server's process (SIGSTOP), as a debugger pauses it, and waits until it no longer runs: it takes
    // connections into its queue and answers nothing until it is resumed (SIGCONT), at the latest when it goes.
    bool Freeze() {
        const std::string stat = "/proc/" + std::to_string(m_process.GetPid()) + "/stat";
        return m_process.Signal(SIGSTOP) && WaitUntil([&] {
                   std::ifstream file(stat);
                   std::string text;
                   std::getline(file, text);
                   // The state follows the command name, which is in parentheses.
                   const size_t end = text.rfind(')');
                   return end != std::string::npos && text.compare(end, 3, ") T") == 0;
               });
    }

private:
    ChildProcess m_process;
    std::string m_display;
};

}  // namespace TestFixtures
