// The device's last known location and heading, as a host feeds them, with the host's switches for updates.
// On this platform no host feeds it: updates are not supported and the values keep their start values.
// Owned by the Kernel; main thread only; allocates nothing.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class LocationManager {
public:
    // Asked to turn updates on or off; answers whether they are on afterwards.
    typedef bool (*UpdateCallback)(bool enable, void* userData);

    // Location 0, 0, 0; headings -1 (unknown); every flag false; no callbacks.
    LocationManager();
    // Clears the started flag.
    ~LocationManager();

    // --- Host side ---
    void SetLocation(float x, float y, float z);
    void SetHeading(float heading, float trueHeading);
    void SetLocationCallback(UpdateCallback callback, void* userData);
    void SetHeadingCallback(UpdateCallback callback, void* userData);
    void SetLocationUpdatesSupported(bool supported) { m_locationUpdatesSupported = supported; }
    void SetHeadingUpdatesSupported(bool supported) { m_headingUpdatesSupported = supported; }

    // --- Engine side ---
    // Start on first use, then the supported flag.
    bool AreLocationUpdatesSupported();
    bool AreHeadingUpdatesSupported();
    // With support and a callback: the callback's answer becomes the enabled flag. Otherwise the flag as it
    // was.
    bool EnableLocationUpdates(bool enable);
    bool EnableHeadingUpdates(bool enable);
    bool AreLocationUpdatesEnabled() const { return m_locationUpdatesEnabled; }
    bool AreHeadingUpdatesEnabled() const { return m_headingUpdatesEnabled; }
    // The location while location updates are enabled, else 0, 0, 0.
    void GetLastKnownLocation(float& x, float& y, float& z) const;
    // The headings while heading updates are enabled, else -1, -1.
    void GetLastKnownHeading(float& heading, float& trueHeading) const;

    void Start() { m_started = true; }
    void Stop() { m_started = false; }
    bool IsStarted() const { return m_started; }
    // Every frame, from the Kernel; nothing to do on this platform.
    void Update() {}

private:
    float m_location[3];
    float m_heading;
    float m_trueHeading;
    bool m_started;
    bool m_locationUpdatesSupported;
    bool m_headingUpdatesSupported;
    bool m_locationUpdatesEnabled;
    bool m_headingUpdatesEnabled;
    UpdateCallback m_locationCallback;
    void* m_locationUserData;
    UpdateCallback m_headingCallback;
    void* m_headingUserData;
};

}  // namespace EngineCore
}  // namespace Nalvora
