// The log's file: its opening under a lock, its size limit (past it the file moves aside to one older file and starts
// again) and the line that tells the user it cannot be written. Kept apart from Log.h, which nearly every file
// includes, for the one caller that opens the file.
#pragma once

#include <cstdio>

namespace Nalvora {
namespace EngineCore {

// Opens the file at the path for writing under an exclusive lock (flock, not waited for) and empties it only once
// the lock is held, so that a second process never cuts the file that a first one writes. Null on failure, with
// `error` := the error number (EWOULDBLOCK: another process holds the lock). Any thread.
FILE* OpenLockedLogFile(const char* path, int& error);

// Bounds the log file: a line that would take the file past maxBytes first moves it to path + ".1"
// (replacing the one there) and starts the file at the path afresh, opened as OpenLockedLogFile opens it; a single
// line is cut to what fits. The path is that of the file Log::SetFile is given, which names it when a write fails;
// 0 bytes turns the limit off, a null path the limit and the name. Any thread (takes the log's output lock).
void SetLogFileLimit(const char* path, unsigned long maxBytes);

// Tells the user (a notice: LogNotice) that the log file at the path cannot be written, why (the error number;
// EWOULDBLOCK: another player is writing it) and what follows: "Cannot write the log file PATH (REASON): WHAT".
// A write that fails while the log runs (a full disk, a file-size limit) is told this way once, "the log stops
// there", and the file is cut back to its last whole line and closed.
void NoticeLogFileFailure(const char* path, int error, const char* consequence);

}  // namespace EngineCore
}  // namespace Nalvora
