// Start and stop of the physics library.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

namespace Nalvora {
namespace EngineCore {

void SceneDynamicsManager::InitLibrary() { dInitODE(); }

void SceneDynamicsManager::CloseLibrary() { dCloseODE(); }

}  // namespace EngineCore
}  // namespace Nalvora
