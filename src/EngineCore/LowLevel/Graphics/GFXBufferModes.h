// The modes of vertex and index buffers: where their data lives besides the processor copy, how the copy is
// locked, and the lock flags an upload hands to the graphic device.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// Where a buffer's data lives besides the processor copy.
enum GFXBufferUsage : uint8_t {
    kGFXBufferUsageStatic  = 0,  // a GPU buffer written now and then
    kGFXBufferUsageDynamic = 1,  // a GPU stream buffer, rewritten often
    kGFXBufferUsageCPUOnly = 2,  // no GPU buffer
};

enum GFXLockMode : uint8_t {
    kLockModeNone      = 0,  // not locked
    kLockModeRead      = 1,  // the unlock uploads nothing
    kLockModeWrite     = 2,
    kLockModeReadWrite = 3,
};

enum GFXLockFlag : uint8_t {
    kLockFlagDiscard     = 1,  // the device may drop the GPU buffer's old content before the upload
    kLockFlagNoOverwrite = 2,  // the upload does not touch what the GPU may still be reading
};

}  // namespace EngineCore
}  // namespace Nalvora
