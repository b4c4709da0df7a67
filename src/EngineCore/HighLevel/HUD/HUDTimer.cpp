// The HUD timer's tick.
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

namespace Nalvora {
namespace EngineCore {

bool HUDTimer::Update(float dt) {
    if ((flags & kRunning) == 0) return false;
    const float t = elapsed + dt;
    if (t >= tickTime) {
        elapsed = 0.0f;
        return true;
    }
    elapsed = t;
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
