// The ocean updater thread's life and its idle loop.
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

#include <unistd.h>

namespace Nalvora {
namespace EngineCore {

SceneOceanUpdater::SceneOceanUpdater() {
    SetName("SceneOceanUpdaterThread");
    SetGroup(3);
    SetPriority(-0.3f);
}

SceneOceanUpdater::~SceneOceanUpdater() {
    Stop();
    while (IsRunning()) usleep(1000);
}

int SceneOceanUpdater::Run() {
    while (!IsStopRequested()) {
        usleep(1000);
        CheckPause();
    }
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
