// The sound device's life.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

SNDDevice::SNDDevice() : m_initialized(false), m_selectedBackend(kSNDBackendDefault) {}

SNDDevice::~SNDDevice() { Shutdown(); }

void SNDDevice::Shutdown() { m_initialized = false; }

}  // namespace EngineCore
}  // namespace Nalvora
