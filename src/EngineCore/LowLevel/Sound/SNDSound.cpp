// The sound resource's creation.
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

bool SNDSound::Create(Resource** out) {
    return CreateResourceOf<SNDSound>(out, kMemoryTagSounds, "Not enough memory to allocate sound");
}

SNDSound::SNDSound() : Resource(kResourceTypeSound), m_sampleBuffer(0), m_duration(0.0f) {}

}  // namespace EngineCore
}  // namespace Nalvora
