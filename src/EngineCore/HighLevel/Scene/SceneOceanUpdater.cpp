// The ocean updater thread's life and its idle loop.
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

namespace Nalvora {
namespace EngineCore {

SceneOceanUpdater::SceneOceanUpdater() {
    SetName("SceneOceanUpdaterThread");
    SetGroup(3);
    SetPriority(-0.3f);
}

SceneOceanUpdater::~SceneOceanUpdater() {
    StopAndWaitUntilIdle(1000);
}

int SceneOceanUpdater::Run() {
    IdleUntilStopped(1000);
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
