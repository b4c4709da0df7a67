// The JPEG library's memory, counted by Memory under the images tag.
//
// The library's memory manager takes every pool from four entry points (jpeg_get_small, jpeg_free_small,
// jpeg_get_large, jpeg_free_large). The shared library calls them through its symbol table, so the
// definitions that JPGMemoryWrapper.cpp gives them take over in every program linked with the External
// library (the build adds that object to each such program, since nothing names it). They serve blocks
// from Alloc and Free below. Any thread: each decoder's pools are its own, and Memory's counters are atomic.
#pragma once

#include <cstddef>

namespace Nalvora {
namespace EngineCore {

class JPGMemoryWrapper {
public:
    // A size-prefixed block of `size` bytes under kMemoryTagTextures; null for 0, for sizes Memory cannot
    // count, and when the heap is exhausted (the library then fails the request as out of memory).
    static void* Alloc(size_t size);
    // Returns a block from Alloc; null does nothing.
    static void Free(void* block);
};

}  // namespace EngineCore
}  // namespace Nalvora
