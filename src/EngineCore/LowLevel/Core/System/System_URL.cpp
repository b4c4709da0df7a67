// Opening a URL with the desktop's opener program, started through an argument vector, never a shell.
#include "EngineCore/LowLevel/Core/System/System.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <strings.h>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kDefaultURLOpener = "xdg-open";
const char* g_urlOpener = nullptr;

// Starts the program with the URL as its only argument, detached: an intermediate child starts it and
// exits at once, so the opener belongs to init and leaves no zombie behind. A pipe closed on exec tells
// whether the program could be started: it stays empty on success and carries errno otherwise.
bool StartDetached(const char* program, const char* url) {
    char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        const pid_t opener = fork();
        if (opener == 0) {
            execvp(program, arguments);
            const int error = errno;
            ssize_t written = write(report[1], &error, sizeof(error));
            (void)written;
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }

    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && got == 0;
}

}  // namespace

bool System::IsWebURL(const char* url) {
    return url != nullptr && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

bool System::OpenURL(const String& url) {
    if (!IsWebURL(url.GetBuffer())) {
        Log::WarningF(kLogCategoryNone, "System::OpenURL: refused '%s': only http:// and https:// URLs are opened",
                      PrintableText(url).GetBuffer());
        return false;
    }
    return StartDetached(g_urlOpener ? g_urlOpener : kDefaultURLOpener, url.GetBuffer());
}

void System::SetURLOpenerProgram(const char* program) { g_urlOpener = program; }

}  // namespace EngineCore
}  // namespace Nalvora
