// Size-prefixed heap blocks that stand in for malloc'ed ones inside the linked libraries, so that their
// memory is counted by Memory under the owner's tag.
//
// Layout: one Memory::Alloc of kHeaderSize + n bytes; the first 4 bytes hold n (unsigned 32-bit, native
// order) and the library receives the address kHeaderSize bytes in. The header is the platform's
// malloc alignment rather than 4 bytes, because the libraries store any type in these blocks. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace LibraryMemoryBlock {

constexpr uint32_t kHeaderSize = alignof(std::max_align_t);
// Largest payload whose block size still fits Memory's 32-bit sizes.
constexpr size_t kMaxSize = UINT32_MAX - kHeaderSize;

// Payload of `size` bytes, or null when size is 0 or above kMaxSize or the heap is exhausted. File and
// line are the allocating hook's, passed on to Memory.
inline void* Alloc(size_t size, MemoryTag tag, const char* file, int line) {
    if (size == 0 || size > kMaxSize) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(Memory::Alloc(static_cast<uint32_t>(size) + kHeaderSize, tag, file, line));
    if (block == nullptr) return nullptr;
    const uint32_t stored = static_cast<uint32_t>(size);
    MemoryCopy(block, &stored, sizeof(stored));
    return block + kHeaderSize;
}

// Payload size of a block from Alloc.
inline uint32_t GetSize(const void* payload) {
    uint32_t size;
    MemoryCopy(&size, static_cast<const uint8_t*>(payload) - kHeaderSize, sizeof(size));
    return size;
}

// Returns a block from Alloc to Memory with the size it was allocated with, under the tag the hook allocated
// it with; null does nothing.
inline void Free(void* payload, MemoryTag tag) {
    if (payload == nullptr) return;
    Memory::Free(static_cast<uint8_t*>(payload) - kHeaderSize, GetSize(payload) + kHeaderSize, tag);
}

}  // namespace LibraryMemoryBlock
}  // namespace EngineCore
}  // namespace Nalvora
