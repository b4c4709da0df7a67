// The particle updater thread's life and its idle loop.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

namespace Nalvora {
namespace EngineCore {

GFXParticleSystemUpdater::GFXParticleSystemUpdater() {
    SetGroup(2);
    SetPriority(-0.1f);
    SetName("GFXParticleSystemUpdaterThread");
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater() {
    StopAndWaitUntilIdle(1000);
}

void GFXParticleSystemUpdater::WaitUntilIdle() {
    if (IsPaused() || IsPauseRequested()) Resume();
}

int GFXParticleSystemUpdater::Run() {
    IdleUntilStopped(1000);
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
