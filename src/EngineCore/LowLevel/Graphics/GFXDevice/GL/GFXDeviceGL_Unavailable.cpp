// The OpenGL operations still to come (the special GPU programs): until their
// own sources take their place, each reports failure or does nothing, as a driver without the feature would.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

bool GFXDevice::CreateSpecialVertexProgram_GL(uint32_t) { return false; }
bool GFXDevice::CreateSpecialFragmentProgram_GL(FragmentProgramKey) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
