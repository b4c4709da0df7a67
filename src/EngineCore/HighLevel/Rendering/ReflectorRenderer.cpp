// The reflector pass.
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"

namespace Nalvora {
namespace EngineCore {

bool ReflectorRenderer::Render() { return true; }

}  // namespace EngineCore
}  // namespace Nalvora
