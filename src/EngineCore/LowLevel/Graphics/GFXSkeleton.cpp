// The skeleton resource's creator.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

bool GFXSkeleton::Create(Resource** out) {
    return CreateResourceOf<GFXSkeleton>(out, kMemoryTagMeshes, "Not enough memory to allocate skeleton.");
}

}  // namespace EngineCore
}  // namespace Nalvora
