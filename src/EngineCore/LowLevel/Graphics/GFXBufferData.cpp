// The processor copy of a vertex or index buffer: allocation with a size header, reallocation keeping the leading
// bytes, and the checked lock range.
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

namespace Nalvora {
namespace EngineCore {

// Manages one memory block and the lock range inside it. The block's size is not stored in the
// struct, so callers pass it to reallocation and locking. Freeing and successful reallocation both
// end the lock, because its pointer would otherwise refer to a released block.
bool GFXBufferData::FitsSize(uint64_t size) { return size <= 0xFFFFFFFFu - ImageUtils::kBlockHeaderSize; }

bool GFXBufferData::Allocate(uint32_t size, const char* source, bool zeroFill) {
    if (!AllocateSizedBlock(&data, size, false, source, __LINE__, kMemoryTagMeshes)) return false;
    if (data && zeroFill) std::memset(data, 0, size);
    return true;
}

void GFXBufferData::Free() {
    if (data) FreeSizedBlock(&data, false);
    EndLock();
}

bool GFXBufferData::Reallocate(uint32_t oldSize, uint32_t newSize, const char* source) {
    uint8_t* old = data;
    // The old block is set aside so a failed allocation can put it back; an existing lock then
    // stays valid.
    data = nullptr;
    if (!Allocate(newSize, source)) {
        data = old;
        return false;
    }
    const uint32_t kept = oldSize < newSize ? oldSize : newSize;
    if (old != nullptr && kept != 0) std::memcpy(data, old, kept);
    if (old) FreeSizedBlock(&old, false);
    EndLock();
    return true;
}

bool GFXBufferData::Lock(uint8_t mode, uint64_t offset, uint64_t size, uint32_t dataSize, uint8_t flags) {
    if (size == 0 || data == nullptr || offset + size > dataSize) {
        // The mode and range of an earlier lock remain, but IsWriteLocked tests this pointer first
        // and reports no lock.
        lockPointer = nullptr;
        return false;
    }
    lockOffset = static_cast<uint32_t>(offset);
    lockSize = static_cast<uint32_t>(size);
    lockPointer = data + lockOffset;
    lockMode = mode;
    lockFlags = flags;
    return true;
}

void GFXBufferData::EndLock() {
    lockMode = kLockModeNone;
    lockFlags = 0;
    lockPointer = nullptr;
    lockOffset = 0;
    lockSize = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
