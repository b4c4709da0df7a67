// The size limit of the log's file: past it the file moves aside to one older file and starts again. Kept
// apart from Log.h, which nearly every file includes, for the one caller that sets it.
#pragma once

namespace Nalvora {
namespace EngineCore {

// Bounds the log file: a line that would take the file past maxBytes first moves it to path + ".1"
// (replacing the one there) and starts the file at the path afresh; a single line is cut to what fits. The
// path is that of the file Log::SetFile is given; 0 bytes or a null path turns the limit off. Any thread
// (takes the log's output lock).
void SetLogFileLimit(const char* path, unsigned long maxBytes);

}  // namespace EngineCore
}  // namespace Nalvora
