// The processor copy of a vertex or index buffer with its lock state, and the modes of those buffers: where their
// data lives besides the processor copy, how the copy is locked, and the lock flags an upload hands to the graphic
// device.
//
// Memory contract: the copy is one block with a size header (AllocateSizedBlock) under kMemoryTagMeshes,
// zero-filled when allocated, replaced by Reallocate and freed by Free; the owner frees it before it goes. Main
// thread only.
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

// A buffer's processor copy and the range its current lock hands out.
struct GFXBufferData {
    uint8_t* data = nullptr;
    uint8_t* lockPointer = nullptr;  // data + lockOffset while locked, else null
    uint32_t lockOffset = 0;
    uint32_t lockSize = 0;
    uint8_t lockMode = kLockModeNone;
    uint8_t lockFlags = 0;

    // Largest copy: its size header must fit in 32 bits too.
    static bool FitsSize(uint64_t size);
    // A zero-filled copy of size bytes (0 bytes: none, and true); false when it cannot be allocated. The source
    // names the owner in the allocator's records. Without zeroFill the bytes are left as allocated, for an owner
    // that writes all of them at once.
    bool Allocate(uint32_t size, const char* source, bool zeroFill = true);
    // Frees the copy; any lock goes with it.
    void Free();
    // Replaces the copy of oldSize bytes by a zero-filled one of newSize bytes that starts with the leading old
    // bytes; false, with the old copy kept, when the new one cannot be allocated.
    bool Reallocate(uint32_t oldSize, uint32_t newSize, const char* source);
    // Locks size bytes from offset of a copy of dataSize bytes. Callers (scripts and plug-ins among them) choose the
    // range: an empty one, one that leaves the copy, or a missing copy is refused, with a null lock pointer.
    bool Lock(uint8_t mode, uint64_t offset, uint64_t size, uint32_t dataSize, uint8_t flags);
    // Whether the current lock's bytes go to the GPU copy at its end.
    bool IsWriteLocked() const { return lockPointer != nullptr && lockMode != kLockModeRead; }
    void EndLock();
};

}  // namespace EngineCore
}  // namespace Nalvora
