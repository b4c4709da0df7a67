// The particle updater thread's life and its idle loop.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <unistd.h>

namespace Nalvora {
namespace EngineCore {

GFXParticleSystemUpdater::GFXParticleSystemUpdater() {
    SetGroup(2);
    SetPriority(-0.1f);
    SetName("GFXParticleSystemUpdaterThread");
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater() {
    Stop();
    while (IsRunning()) usleep(1000);
}

int GFXParticleSystemUpdater::Run() {
    while (!IsStopRequested()) {
        usleep(1000);
        CheckPause();
    }
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
