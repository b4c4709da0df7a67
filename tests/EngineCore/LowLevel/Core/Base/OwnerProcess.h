// Test fixture helper: work run in a child process that file permission bits bind as they bind a file's owner,
// when the tests run as root too (whom a folder of mode 0555 does not stop otherwise).
#pragma once

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace TestFixtures {

// The child's status when the system lets root have no user namespace of its own (the work did not run).
constexpr int kOwnerProcessUnavailable = 125;

// Runs `work` in a forked child and answers its answer (0 to 124), kOwnerProcessUnavailable, or -1 when the child
// did not end by itself. A root child first enters a user namespace of its own with no identities mapped: its
// identity stays the files' owner's, but its capabilities no longer reach the files outside, so that the owner's
// permission bits apply to it.
inline int RunAsOwner(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && unshare(CLONE_NEWUSER) != 0) _exit(kOwnerProcessUnavailable);
        _exit(work());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace TestFixtures
