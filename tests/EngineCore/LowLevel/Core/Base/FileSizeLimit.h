// Test fixture helper: a file-size limit for the process while an object lives, as ulimit -f sets one.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace TestFixtures {

// While it exists, the files this process writes are limited to `bytes` (as ulimit -f limits them), and a write past
// the limit fails with EFBIG instead of ending the process (SIGXFSZ ignored); both are restored with the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_disposition = std::signal(SIGXFSZ, SIG_IGN);
        m_isSet = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        struct rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_isSet = m_isSet && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (m_isSet) setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_disposition);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return m_isSet; }

private:
    struct rlimit m_previous;
    void (*m_disposition)(int);
    bool m_isSet;
};

}  // namespace TestFixtures
