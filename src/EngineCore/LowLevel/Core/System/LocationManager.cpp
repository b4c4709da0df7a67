// Location and heading record fed by a host.
#include "EngineCore/LowLevel/Core/System/LocationManager.h"

namespace Nalvora {
namespace EngineCore {

// Holds the last location and heading written by the host side and hands them out only while the
// matching updates are enabled. Each enabled flag changes only in its Enable method, which needs
// both the supported flag and a callback, so a host has to supply those two before the engine side
// can turn anything on. Location and heading follow the same path and share only the started flag,
// which does not gate the stored values.
LocationManager::LocationManager()
    : m_location{0.0f, 0.0f, 0.0f},
      m_heading(-1.0f),
      m_trueHeading(-1.0f),
      m_started(false),
      m_locationUpdatesSupported(false),
      m_headingUpdatesSupported(false),
      m_locationUpdatesEnabled(false),
      m_headingUpdatesEnabled(false),
      m_locationCallback(nullptr),
      m_locationUserData(nullptr),
      m_headingCallback(nullptr),
      m_headingUserData(nullptr) {}

LocationManager::~LocationManager() { m_started = false; }

void LocationManager::SetLocation(float x, float y, float z) {
    m_location[0] = x;
    m_location[1] = y;
    m_location[2] = z;
}

void LocationManager::SetHeading(float heading, float trueHeading) {
    m_heading = heading;
    m_trueHeading = trueHeading;
}

void LocationManager::SetLocationCallback(UpdateCallback callback, void* userData) {
    m_locationCallback = callback;
    m_locationUserData = userData;
}

void LocationManager::SetHeadingCallback(UpdateCallback callback, void* userData) {
    m_headingCallback = callback;
    m_headingUserData = userData;
}

bool LocationManager::AreLocationUpdatesSupported() {
    // Starting only sets the flag; the answer still comes from what the host last declared.
    if (!m_started) Start();
    return m_locationUpdatesSupported;
}

bool LocationManager::AreHeadingUpdatesSupported() {
    if (!m_started) Start();
    return m_headingUpdatesSupported;
}

bool LocationManager::EnableLocationUpdates(bool enable) {
    if (m_locationUpdatesSupported && m_locationCallback != nullptr) {
        // The flag takes the callback's answer, not the request: a host that declines enable =
        // true leaves it false.
        m_locationUpdatesEnabled = m_locationCallback(enable, m_locationUserData);
    }
    return m_locationUpdatesEnabled;
}

bool LocationManager::EnableHeadingUpdates(bool enable) {
    if (m_headingUpdatesSupported && m_headingCallback != nullptr) {
        m_headingUpdatesEnabled = m_headingCallback(enable, m_headingUserData);
    }
    return m_headingUpdatesEnabled;
}

void LocationManager::GetLastKnownLocation(float& x, float& y, float& z) const {
    // Values set while updates are off are kept and show up once they are enabled.
    const bool enabled = m_locationUpdatesEnabled;
    x = enabled ? m_location[0] : 0.0f;
    y = enabled ? m_location[1] : 0.0f;
    z = enabled ? m_location[2] : 0.0f;
}

void LocationManager::GetLastKnownHeading(float& heading, float& trueHeading) const {
    const bool enabled = m_headingUpdatesEnabled;
    heading = enabled ? m_heading : -1.0f;
    trueHeading = enabled ? m_trueHeading : -1.0f;
}

}  // namespace EngineCore
}  // namespace Nalvora
