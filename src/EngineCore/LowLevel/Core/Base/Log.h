// The engine's diagnostic channel: messages, warnings and errors go to a per-level callback, then to the
// log file as time-stamped lines, or to standard output when no file is set. Callable from any thread; the
// callbacks run on the logging thread, outside the output's lock.
#pragma once

#include <cstdio>
#include <ctime>

namespace Nalvora {
namespace EngineCore {

// Category numbers passed with every log call (labels for the callbacks; they filter nothing).
enum LogCategory : int {
    kLogCategoryNone                 = 0,
    kLogCategoryDebug                = 1,
    kLogCategoryRendering            = 2,
    kLogCategoryLoadSave             = 3,
    kLogCategoryImportExport         = 4,
    kLogCategoryScripting            = 5,
    kLogCategoryGame                 = 6,
    kLogCategorySound                = 7,
    kLogCategoryHUD                  = 8,
    kLogCategoryAnimation            = 9,
    kLogCategoryTransfer             = 102,  // transfers, pack loading, network documents
    kLogCategorySystemReport         = 110,  // the system report, registered client functions
    kLogCategoryStartup              = 113,
    kLogCategoryGraphicDevice        = 114,
    kLogCategoryNetworkConfiguration = 115,
    kLogCategoryNetwork              = 116,
};

class Log {
public:
    typedef void (*Callback)(int category, const char* text);
    // Fills the broken-down local time used for a line's stamp.
    typedef void (*TimeSource)(struct tm* out);

    // Longest formatted text, terminating zero included; longer texts are cut.
    static constexpr int kFormatBufferSize = 8192;

    // --- Logging (any thread) ---
    static void Message(int category, const char* text);
    static void Warning(int category, const char* text);
    static void Error(int category, const char* text);
    static void MessageF(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void WarningF(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void ErrorF(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // --- Settings ---
    static void Enable(bool enabled);
    static bool IsEnabled();
    // Null means standard output. Writes to the output are serialised by one lock, which this takes: once
    // it returns, no line is being written to the previous file.
    static void SetFile(FILE* file);
    // Closes the file SetFile gave (under the same lock, so that a line being written finishes first); from
    // then on lines meant for it are dropped, until SetFile gives another output.
    static void CloseFile();
    static void SetMessageCallback(Callback callback);
    static void SetWarningCallback(Callback callback);
    static void SetErrorCallback(Callback callback);
    // Raise / lower the mute counters of all three levels; they nest.
    static void Mute();
    static void Unmute();

    // --- Category names (stored, not copied: names must outlive their registration) ---
    static void InitCategories();
    static void RegisterCategory(int category, const char* name);
    static void UnregisterCategory(int category);
    static bool IsCategoryRegistered(int category);
    static const char* GetCategoryName(int category);
    static void ClearCategories();

    // Test seam: replaces the local clock of the time stamp; null restores it.
    static void SetTimeSource(TimeSource source);
};

}  // namespace EngineCore
}  // namespace Nalvora
