// The OpenGL operations still to come (frame buffer objects): until their own sources take their place, each
// reports failure or does nothing, as a driver without the feature would.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

bool GFXDevice::CreateFBO_GL(GFXTexture*, GFXTexture*, GFXTexture*, uint32_t*) { return false; }
void GFXDevice::DestroyFBO_GL(uint32_t*) {}
bool GFXDevice::CreateOffscreenFBO_GL(GFXTexture*, GFXTexture*, GFXTexture*, uint32_t*) { return false; }
void GFXDevice::DestroyOffscreenFBO_GL(uint32_t*) {}
bool GFXDevice::BindOffscreenFBO_GL(uint32_t) { return false; }
bool GFXDevice::UnbindOffscreenFBO_GL() { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
