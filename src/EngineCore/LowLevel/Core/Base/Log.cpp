// The three-level log: callbacks, time-stamped file lines (within the file's size limit) and standard output;
// notices for the user through their own callback.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogFileLimit.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"

#include <atomic>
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
// Rotation of the file, guarded by OutputLock: its path, its limit (0: none) and the bytes written so far.
char g_rotationPath[4096];
unsigned long g_rotationLimit = 0;
unsigned long g_fileBytes = 0;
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

// Under OutputLock: moves the full file aside and opens a new one; lines are dropped when that fails.
void RotateFile() {
    fclose(g_file);
    char rotated[sizeof(g_rotationPath) + 2];
    snprintf(rotated, sizeof(rotated), "%s.1", g_rotationPath);
    rename(g_rotationPath, rotated);
    g_file = fopen(g_rotationPath, "we");
    g_fileBytes = 0;
    if (g_file == nullptr) g_isFileClosed = true;
}

// The time stamp, the marker, a blank, the text and the line end.
constexpr unsigned long kLineFrame = 24;

void Write(Level level, int category, const char* text) {
    if (Log::Callback callback = g_callbacks[level].load(std::memory_order_relaxed)) callback(category, text);
    Mutex& lock = OutputLock();
    lock.Lock();
    // A bounded file takes at most what fits in it of one line.
    int length = static_cast<int>(strnlen(text, 0x7FFFFFFF));
    if (g_file != nullptr && g_rotationLimit != 0) {
        const unsigned long room = g_rotationLimit > kLineFrame ? g_rotationLimit - kLineFrame : 0;
        if (static_cast<unsigned long>(length) > room) length = static_cast<int>(room);
        if (g_fileBytes + static_cast<unsigned long>(length) + kLineFrame > g_rotationLimit) RotateFile();
    }
    if (g_file != nullptr) {
        struct tm now;
        LocalNow(&now);
        const int written = fprintf(g_file, "[%02d/%02d %02d:%02d:%02d] %s %.*s\n", now.tm_mon + 1, now.tm_mday,
                                    now.tm_hour, now.tm_min, now.tm_sec, kMarkers[level], length, text);
        if (written > 0) g_fileBytes += static_cast<unsigned long>(written);
        fflush(g_file);
    } else if (!g_isFileClosed) {
        fprintf(stdout, "%s %s\n", kMarkers[level], text);
    }
    lock.Unlock();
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

void SetLogFileLimit(const char* path, unsigned long maxBytes) {
    Mutex& lock = OutputLock();
    lock.Lock();
    const size_t length = path != nullptr ? strlen(path) : 0;
    if (length == 0 || length >= sizeof(g_rotationPath)) maxBytes = 0;
    if (maxBytes != 0) memcpy(g_rotationPath, path, length + 1);
    g_rotationLimit = maxBytes;
    lock.Unlock();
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
