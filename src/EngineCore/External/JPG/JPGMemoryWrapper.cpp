// The JPEG library's memory entry points, defined over size-prefixed blocks counted by Memory.
#include "EngineCore/External/JPG/JPGMemoryWrapper.h"

#include <cstdio>

#include <jpeglib.h>

#include "EngineCore/External/LibraryMemoryBlock.h"

namespace Nalvora {
namespace EngineCore {

void* JPGMemoryWrapper::Alloc(size_t size) {
    return LibraryMemoryBlock::Alloc(size, kMemoryTagTextures, __FILE__, __LINE__);
}

void JPGMemoryWrapper::Free(void* block) { LibraryMemoryBlock::Free(block, kMemoryTagTextures); }

}  // namespace EngineCore
}  // namespace Nalvora

// The library's own definitions of these four take malloc and free; these replace them for the whole
// program. The library aligns what it carves from the blocks itself. The sizes it passes to the frees are
// the sizes it asked for; the block header holds the same, so they are not needed.
extern "C" {

void* jpeg_get_small(j_common_ptr, size_t size) { return Nalvora::EngineCore::JPGMemoryWrapper::Alloc(size); }

void jpeg_free_small(j_common_ptr, void* object, size_t) { Nalvora::EngineCore::JPGMemoryWrapper::Free(object); }

void* jpeg_get_large(j_common_ptr, size_t size) { return Nalvora::EngineCore::JPGMemoryWrapper::Alloc(size); }

void jpeg_free_large(j_common_ptr, void* object, size_t) { Nalvora::EngineCore::JPGMemoryWrapper::Free(object); }

}  // extern "C"
