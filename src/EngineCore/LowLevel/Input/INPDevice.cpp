// The input device's life and its per-frame step.
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

INPDevice::INPDevice() : m_updateCount(0) {}

INPDevice::~INPDevice() {}

void INPDevice::Update() { ++m_updateCount; }

}  // namespace EngineCore
}  // namespace Nalvora
