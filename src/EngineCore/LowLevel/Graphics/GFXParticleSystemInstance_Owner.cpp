// A running particle emitter as its owner uses it: the per-frame update, reset, its record, the resources it
// references and the force fields attached to it.
#include <chrono>
#include <thread>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint8_t kRecordVersion = 1;

}  // namespace

bool GFXParticleSystemInstance::Update(float dt, bool /*synchronous*/, Scene* /*scene*/) {
    if (!GFXParticleSystem::AreParticlesEnabled() || (GetStateFlags() & kStateStopped) != 0) return false;
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) == 0 || (state & kStateStepFinished) != 0) ApplyPendingFieldChanges();
    m_elapsedTime += dt;
    return m_liveCount != 0;
}

void GFXParticleSystemInstance::Reset() {
    for (;;) {
        const uint16_t state = GetStateFlags();
        if ((state & kStateStepInFlight) == 0 || (state & kStateStepFinished) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_emissionAccumulator = 0.0f;
    m_elapsedTime = 0.0f;
    m_liveCount = 0;
    m_workCount = 0;
    m_pendingTime = 0.0f;
    m_stateFlags.fetch_and(static_cast<uint16_t>(~(kStateResetRequested | kStateBurstEmitted | kStatePrewarmDone)),
                           std::memory_order_acq_rel);
}

bool GFXParticleSystemInstance::Save(File& file) const {
    if (m_particleSystem == nullptr || !file.BeginWriteSection()) return false;
    file.WriteUInt8(kRecordVersion).WriteString(m_particleSystem->GetName());
    file.WriteVector3(m_position).WriteQuaternion(m_orientation);
    file.EndWriteSection();
    return true;
}

bool GFXParticleSystemInstance::Load(File& file) {
    if (!file.BeginReadSection()) return false;
    uint8_t version = 0;
    String name;
    file.ReadUInt8(version).ReadString(name);
    bool found = false;
    if (!name.IsEmpty()) {
        Kernel* kernel = Kernel::GetInstance();
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* system = kernel->GetResourceFactory()->GetResource(kResourceTypeParticle, path);
        if (system != nullptr) {
            SetParticleSystem(static_cast<GFXParticleSystem*>(system));
            system->Release();
            found = true;
        }
    }
    file.ReadVector3(m_position).ReadQuaternion(m_orientation);
    file.EndReadSection();
    return found;
}

bool GFXParticleSystemInstance::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    if (m_particleSystem == nullptr) return false;
    if (kind != kResourceTypeAll && kind != kResourceTypeParticle) return false;
    if (onlyModified && !m_particleSystem->IsModified()) return false;
    return list.AddUnique(ResourceRef(kResourceTypeParticle, m_particleSystem->GetName()));
}

void GFXParticleSystemInstance::AddField(GFXParticleField* field) {
    if (field == nullptr) return;
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) != 0 && (state & kStateStepFinished) == 0) {
        const uint32_t pending = m_fieldsToRemove.Find(field);
        if (pending != m_fieldsToRemove.kInvalidIndex) {
            m_fieldsToRemove.RemoveAt(pending);  // the active entry keeps its reference
            return;
        }
        if (m_fieldsToAdd.Add(field) != m_fieldsToAdd.kInvalidIndex) field->AddRef();
        return;
    }
    if (m_activeFields.Find(field) != m_activeFields.kInvalidIndex) return;
    if (m_activeFields.Add(field) != m_activeFields.kInvalidIndex) field->AddRef();
}

void GFXParticleSystemInstance::RemoveField(GFXParticleField* field) {
    if (field == nullptr) return;
    const uint16_t state = GetStateFlags();
    if ((state & kStateStepInFlight) == 0 || (state & kStateStepFinished) != 0) {
        const uint32_t index = m_activeFields.Find(field);
        if (index == m_activeFields.kInvalidIndex) return;
        m_activeFields.RemoveAt(index);
        field->Release();
        return;
    }
    const uint32_t pending = m_fieldsToAdd.Find(field);
    if (pending != m_fieldsToAdd.kInvalidIndex) {
        m_fieldsToAdd.RemoveAt(pending);
        field->Release();
        return;
    }
    m_fieldsToRemove.Add(field);
}

void GFXParticleSystemInstance::ApplyPendingFieldChanges() {
    for (GFXParticleField* field : m_fieldsToAdd) {
        if (m_activeFields.Find(field) != m_activeFields.kInvalidIndex ||
            m_activeFields.Add(field) == m_activeFields.kInvalidIndex) {
            field->Release();
        }
    }
    m_fieldsToAdd.Clear();
    for (GFXParticleField* field : m_fieldsToRemove) {
        const uint32_t index = m_activeFields.Find(field);
        if (index == m_activeFields.kInvalidIndex) continue;
        m_activeFields.RemoveAt(index);
        field->Release();
    }
    m_fieldsToRemove.Clear();
}

void GFXParticleSystemInstance::RemoveAllFields() {
    ApplyPendingFieldChanges();
    for (GFXParticleField* field : m_activeFields) field->Release();
    m_activeFields.Clear();
}

}  // namespace EngineCore
}  // namespace Nalvora
