// The video capture device's life.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

VIDDevice::VIDDevice() : m_capturing(false) {}

VIDDevice::~VIDDevice() { Shutdown(); }

void VIDDevice::Shutdown() { m_capturing = false; }

}  // namespace EngineCore
}  // namespace Nalvora
