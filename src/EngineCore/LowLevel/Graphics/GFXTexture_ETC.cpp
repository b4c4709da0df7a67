// The ETC texture reader: ETC1 blocks in a PVR container (version 3, pixel format 6, or legacy, pixel type 0x36),
// refused at once on a device that cannot sample them. The container is read by the PVR reader's code.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

bool GFXTexture::LoadETC(const String& path) { return LoadPVRContainer(path, true); }

}  // namespace EngineCore
}  // namespace Nalvora
