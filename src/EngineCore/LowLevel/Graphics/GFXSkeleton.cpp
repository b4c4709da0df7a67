// The skeleton resource's creator.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

bool GFXSkeleton::Create(Resource** out) {
    void* block = Memory::Alloc(sizeof(GFXSkeleton), kMemoryTagMeshes, __FILE__, __LINE__);
    if (block == nullptr) {
        *out = nullptr;
        Log::Error(kLogCategoryNone, "Not enough memory to allocate skeleton.");
        return false;
    }
    *out = new (block) GFXSkeleton();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
