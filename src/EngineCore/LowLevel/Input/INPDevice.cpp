// The input device's life and its per-frame step.
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

INPDevice::INPDevice() : m_updateCount(0) {}

INPDevice::~INPDevice() {}

void INPDevice::Update() { ++m_updateCount; }

void INPDevice::SetWindowRect(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    m_windowRect[0] = x;
    m_windowRect[1] = y;
    m_windowRect[2] = static_cast<int16_t>(width);
    m_windowRect[3] = static_cast<int16_t>(height);
}

void INPDevice::PushKeyEvent(uint32_t key, bool released) {
    if (key < kKeyCount) m_keysDown[key] = !released;
}

}  // namespace EngineCore
}  // namespace Nalvora
