// The three-level log: callbacks, time-stamped file lines (within the file's size limit) and standard output;
// notices for the user through their own callback.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogFileLimit.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

namespace {

enum Level { kLevelMessage, kLevelWarning, kLevelError, kLevelCount };

const char* const kMarkers[kLevelCount] = {"...", "!!!", "XXX"};

// Settings change at any time from any thread; atomics keep the reads well defined without a lock.
std::atomic<bool> g_enabled{true};
std::atomic<unsigned> g_mute[kLevelCount];
// The output, guarded by OutputLock: the file, else standard output unless the file was closed.
FILE* g_file = nullptr;
bool g_isFileClosed = false;
// The file's path (empty: unknown) and its rotation, guarded by OutputLock: its limit (0: none) and the bytes written
// so far.
char g_filePath[4096];
unsigned long g_rotationLimit = 0;
unsigned long g_fileBytes = 0;
// Raised once a write to the file has failed and been told: later failures (of another file) are not told again.
std::atomic<bool> g_isWriteFailureTold{false};
std::atomic<Log::Callback> g_callbacks[kLevelCount];
std::atomic<Log::Callback> g_noticeCallback{nullptr};
std::atomic<Log::TimeSource> g_timeSource{nullptr};
std::atomic<const char*> g_categoryNames[256];

// Never destroyed: detached workers may still log while the process exits.
Mutex& OutputLock() {
    static Mutex* lock = new Mutex();
    return *lock;
}

bool IsCategoryValid(int category) { return category >= 0 && category < 256; }

bool Accepts(Level level) {
    return g_enabled.load(std::memory_order_relaxed) && g_mute[level].load(std::memory_order_relaxed) == 0;
}

void LocalNow(struct tm* out) {
    if (Log::TimeSource source = g_timeSource.load(std::memory_order_relaxed)) {
        source(out);
        return;
    }
    time_t now = time(nullptr);
    localtime_r(&now, out);
}

// Under OutputLock: the file is given up after a failed write (its error number); lines are dropped from then on. The
// bytes the write left are taken back, so that the file ends on its last whole line.
void DropFailedFile() {
    __fpurge(g_file);
    const int truncated = ftruncate(fileno(g_file), static_cast<off_t>(g_fileBytes));
    (void)truncated;
    fclose(g_file);
    g_file = nullptr;
    g_isFileClosed = true;
}

// Under OutputLock: moves the full file aside and opens a new one, keeping the lock of the old one until the new one
// holds its own; lines are dropped when that fails. 0, else the error number of what failed.
int RotateFile() {
    char rotated[sizeof(g_filePath) + 2];
    snprintf(rotated, sizeof(rotated), "%s.1", g_filePath);
    rename(g_filePath, rotated);
    int error = 0;
    FILE* next = OpenLockedLogFile(g_filePath, error);
    fclose(g_file);
    g_file = next;
    g_fileBytes = 0;
    if (g_file == nullptr) g_isFileClosed = true;
    return error;
}

// The time stamp, the marker, a blank, the text and the line end.
constexpr unsigned long kLineFrame = 24;

void Write(Level level, int category, const char* text) {
    if (Log::Callback callback = g_callbacks[level].load(std::memory_order_relaxed)) callback(category, text);
    Mutex& lock = OutputLock();
    lock.Lock();
    int error = 0;
    // A bounded file takes at most what fits in it of one line.
    int length = static_cast<int>(strnlen(text, 0x7FFFFFFF));
    if (g_file != nullptr && g_rotationLimit != 0) {
        const unsigned long room = g_rotationLimit > kLineFrame ? g_rotationLimit - kLineFrame : 0;
        if (static_cast<unsigned long>(length) > room) length = static_cast<int>(room);
        if (g_fileBytes + static_cast<unsigned long>(length) + kLineFrame > g_rotationLimit) error = RotateFile();
    }
    if (g_file != nullptr) {
        struct tm now;
        LocalNow(&now);
        const int written = fprintf(g_file, "[%02d/%02d %02d:%02d:%02d] %s %.*s\n", now.tm_mon + 1, now.tm_mday,
                                    now.tm_hour, now.tm_min, now.tm_sec, kMarkers[level], length, text);
        // A full disk or a file-size limit fails the write (SIGXFSZ is the host's to ignore).
        if (written < 0 || fflush(g_file) != 0) {
            error = errno != 0 ? errno : EIO;
            DropFailedFile();
        } else {
            g_fileBytes += static_cast<unsigned long>(written);
        }
    } else if (!g_isFileClosed) {
        fprintf(stdout, "%s %s\n", kMarkers[level], text);
    }
    char path[sizeof(g_filePath)];
    if (error != 0) memcpy(path, g_filePath, sizeof(path));
    lock.Unlock();
    // Told outside the lock: the notice is logged too (and dropped, the file being closed).
    if (error != 0 && !g_isWriteFailureTold.exchange(true)) NoticeLogFileFailure(path, error, "the log stops there");
}

void Plain(Level level, int category, const char* text) {
    if (text == nullptr || text[0] == '\0' || !Accepts(level)) return;
    Write(level, category, text);
}

// The buffer is per call: worker threads log too.
void Formatted(Level level, int category, const char* format, va_list arguments) {
    if (format == nullptr || format[0] == '\0' || !Accepts(level)) return;
    char buffer[Log::kFormatBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (buffer[0] == '\0' || !Accepts(level)) return;
    Write(level, category, buffer);
}

}  // namespace

void Log::Message(int category, const char* text) { Plain(kLevelMessage, category, text); }
void Log::Warning(int category, const char* text) { Plain(kLevelWarning, category, text); }
void Log::Error(int category, const char* text) { Plain(kLevelError, category, text); }

void Log::MessageF(int category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Formatted(kLevelMessage, category, format, arguments);
    va_end(arguments);
}

void Log::WarningF(int category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Formatted(kLevelWarning, category, format, arguments);
    va_end(arguments);
}

void Log::ErrorF(int category, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Formatted(kLevelError, category, format, arguments);
    va_end(arguments);
}

void LogNotice(int category, const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    if (Log::Callback callback = g_noticeCallback.load(std::memory_order_relaxed)) callback(category, text);
    Plain(kLevelWarning, category, text);
}

void LogNoticeF(int category, const char* format, ...) {
    if (format == nullptr || format[0] == '\0') return;
    char buffer[Log::kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    LogNotice(category, buffer);
}

void Log::Enable(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }
bool Log::IsEnabled() { return g_enabled.load(std::memory_order_relaxed); }
void Log::SetFile(FILE* file) {
    Mutex& lock = OutputLock();
    lock.Lock();
    g_file = file;
    g_isFileClosed = false;
    const long position = file != nullptr ? ftell(file) : 0;
    g_fileBytes = position > 0 ? static_cast<unsigned long>(position) : 0;
    lock.Unlock();
}

FILE* OpenLockedLogFile(const char* path, int& error) {
    // Not truncated by the open: the lock decides whether this process may empty the file.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    FILE* file = nullptr;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ftruncate(descriptor, 0) != 0 ||
        (file = fdopen(descriptor, "w")) == nullptr) {
        error = errno;
        close(descriptor);
    }
    return file;
}

void SetLogFileLimit(const char* path, unsigned long maxBytes) {
    Mutex& lock = OutputLock();
    lock.Lock();
    const size_t length = path != nullptr ? strlen(path) : 0;
    if (length == 0 || length >= sizeof(g_filePath)) {
        g_filePath[0] = '\0';
        maxBytes = 0;
    } else {
        memcpy(g_filePath, path, length + 1);
    }
    g_rotationLimit = maxBytes;
    lock.Unlock();
}

void NoticeLogFileFailure(const char* path, int error, const char* consequence) {
    const char* reason = error == EWOULDBLOCK ? "another player is writing it" : strerror(error);
    LogNoticeF(kLogCategoryNone, "Cannot write the log file %s (%s): %s", path != nullptr ? path : "", reason,
               consequence);
}

void Log::CloseFile() {
    Mutex& lock = OutputLock();
    lock.Lock();
    if (g_file != nullptr) {
        fclose(g_file);
        g_file = nullptr;
        g_isFileClosed = true;
    }
    lock.Unlock();
}
void Log::SetMessageCallback(Callback callback) { g_callbacks[kLevelMessage].store(callback); }
void Log::SetWarningCallback(Callback callback) { g_callbacks[kLevelWarning].store(callback); }
void Log::SetErrorCallback(Callback callback) { g_callbacks[kLevelError].store(callback); }
void SetLogNoticeCallback(Log::Callback callback) { g_noticeCallback.store(callback); }

void Log::Mute() {
    for (auto& counter : g_mute) counter.fetch_add(1, std::memory_order_relaxed);
}

void Log::Unmute() {
    for (auto& counter : g_mute) {
        unsigned value = counter.load(std::memory_order_relaxed);
        while (value > 0 && !counter.compare_exchange_weak(value, value - 1, std::memory_order_relaxed)) {
        }
    }
}

void Log::InitCategories() {
    ClearCategories();
    g_categoryNames[kLogCategoryNone].store("None");
}

void Log::RegisterCategory(int category, const char* name) {
    if (!IsCategoryValid(category)) return;
    const char* expected = nullptr;
    g_categoryNames[category].compare_exchange_strong(expected, name);
}

void Log::UnregisterCategory(int category) {
    if (IsCategoryValid(category)) g_categoryNames[category].store(nullptr);
}

bool Log::IsCategoryRegistered(int category) { return GetCategoryName(category) != nullptr; }

const char* Log::GetCategoryName(int category) {
    return IsCategoryValid(category) ? g_categoryNames[category].load() : nullptr;
}

void Log::ClearCategories() {
    for (auto& name : g_categoryNames) name.store(nullptr);
}

void Log::SetTimeSource(TimeSource source) { g_timeSource.store(source); }

}  // namespace EngineCore
}  // namespace Nalvora
