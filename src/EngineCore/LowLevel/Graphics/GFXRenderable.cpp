// The drawable instance base: its time stamp on the engine clock.
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const float* sTestTime = nullptr;

}  // namespace

void GFXRenderable::SetEngineTimeForTests(const float* seconds) { sTestTime = seconds; }

float GFXRenderable::GetEngineTime() {
    if (sTestTime != nullptr) return *sTestTime;
    const Timer* timer = Kernel::GetInstance()->GetTimer();
    return timer != nullptr ? timer->GetElapsed() : 0.0f;
}

GFXRenderable::GFXRenderable() : m_timeStamp(GetEngineTime()) {}

void GFXRenderable::ResetTime() { m_timeStamp = GetEngineTime(); }

float GFXRenderable::GetAge() const { return GetEngineTime() - m_timeStamp; }

}  // namespace EngineCore
}  // namespace Nalvora
