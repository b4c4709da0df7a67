// The sound device's table of audio backends offered by native plug-ins, and the active one among them.
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* NameOf(SNDDevice::PluginBackend* backend) {
    const char* name = backend->GetName();
    return name != nullptr ? name : "";
}

}  // namespace

// Takes the first empty slot, so a slot freed by UnregisterPluginBackend is used again. When all
// are taken, the backend is only logged and not kept.
void SNDDevice::RegisterPluginBackend(PluginBackend* backend) {
    if (backend == nullptr) return;
    const char* name = NameOf(backend);
    uint32_t slot = 0;
    while (slot < kPluginBackendSlotCount && m_pluginBackends[slot] != nullptr) ++slot;
    if (slot == kPluginBackendSlotCount) {
        Log::WarningF(kLogCategoryNone, "Failed to register audio backend: %s", name);
        return;
    }
    m_pluginBackends[slot] = backend;
    // With none active, the newcomer is tried at once. If its activation fails it stays registered
    // and can be selected later.
    if (m_activePluginBackend == nullptr) SelectPluginBackend(name);
    Log::MessageF(kLogCategoryNone, "Registered audio backend: %s", name);
}

void SNDDevice::UnregisterAllPluginBackends() {
    if (m_activePluginBackend != nullptr) m_activePluginBackend->Deactivate();
    m_activePluginBackend = nullptr;
    // The loop variable is a reference to the slot, so the assignment clears the table itself and
    // not a copy.
    for (PluginBackend*& backend : m_pluginBackends) backend = nullptr;
}

void SNDDevice::UnregisterPluginBackend(PluginBackend* backend) {
    if (backend == nullptr) return;
    if (backend == m_activePluginBackend) {
        backend->Deactivate();
        m_activePluginBackend = nullptr;
    }
    for (PluginBackend*& entry : m_pluginBackends) {
        // The loop does not stop at a match, so a backend registered twice leaves both of its
        // slots.
        if (entry == backend) entry = nullptr;
    }
}

// A null or empty name turns plug-in output off and counts as success.
bool SNDDevice::SelectPluginBackend(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        if (m_activePluginBackend != nullptr) m_activePluginBackend->Deactivate();
        m_activePluginBackend = nullptr;
        return true;
    }
    for (PluginBackend* backend : m_pluginBackends) {
        if (backend == nullptr || std::strcmp(NameOf(backend), name) != 0) continue;
        // The old backend is shut down before the new one starts, so two are not active together.
        // If Activate then fails, none is active, and the search goes on to a later slot with the
        // same name.
        if (m_activePluginBackend != nullptr) m_activePluginBackend->Deactivate();
        m_activePluginBackend = nullptr;
        if (backend->Activate()) {
            m_activePluginBackend = backend;
            return true;
        }
    }
    return false;
}

uint32_t SNDDevice::GetPluginBackendCount() const {
    uint32_t count = 0;
    for (const PluginBackend* backend : m_pluginBackends) count += backend != nullptr ? 1 : 0;
    return count;
}

// The index is a slot number, not a position among the registered backends: an empty slot between
// two others gives an empty name.
const char* SNDDevice::GetPluginBackendName(uint32_t index) const {
    if (index >= kPluginBackendSlotCount || m_pluginBackends[index] == nullptr) return "";
    return NameOf(m_pluginBackends[index]);
}

}  // namespace EngineCore
}  // namespace Nalvora
