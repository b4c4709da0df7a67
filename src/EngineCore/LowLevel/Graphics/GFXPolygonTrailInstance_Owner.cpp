// A running polygon trail as its owner uses it: the per-frame update, reset, its record and the resources it
// references.
#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint8_t kRecordVersion = 1;

}  // namespace

bool GFXPolygonTrailInstance::Update(float /*dt*/) {
    const uint16_t capacity = m_trail != nullptr ? m_trail->GetMaxPoints() : 0;
    if (capacity != m_capacity || m_points == nullptr) {
        if (AllocatePoints()) Reset();
        return m_count != 0;
    }
    if ((m_stateFlags & kStateResetRequested) != 0) Reset();
    return m_count != 0;
}

void GFXPolygonTrailInstance::Reset() {
    m_pointAccumulator = 0.0f;
    m_count = 0;
    m_firstIndex = 0;
    Vector3 anchors[2] = {m_anchors[0], m_anchors[1]};
    if (m_objectTransform != nullptr) {
        for (Vector3& anchor : anchors) m_objectTransform->LocalToGlobal(anchor, true, true, true, true);
    }
    m_boundingBox[0] = Vector3(fminf(anchors[0].x, anchors[1].x), fminf(anchors[0].y, anchors[1].y),
                               fminf(anchors[0].z, anchors[1].z));
    m_boundingBox[1] = Vector3(fmaxf(anchors[0].x, anchors[1].x), fmaxf(anchors[0].y, anchors[1].y),
                               fmaxf(anchors[0].z, anchors[1].z));
    m_stateFlags &= ~kStateResetRequested;
}

bool GFXPolygonTrailInstance::Save(File& file) const {
    if (m_trail == nullptr || !file.BeginWriteSection()) return false;
    file.WriteUInt8(kRecordVersion).WriteString(m_trail->GetName());
    file.WriteVector3(m_anchors[0]).WriteVector3(m_anchors[1]);
    file.EndWriteSection();
    return true;
}

bool GFXPolygonTrailInstance::Load(File& file) {
    if (!file.BeginReadSection()) return false;
    uint8_t version = 0;
    String name;
    file.ReadUInt8(version).ReadString(name);
    bool found = false;
    if (!name.IsEmpty()) {
        Kernel* kernel = Kernel::GetInstance();
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* trail = kernel->GetResourceFactory()->GetResource(kResourceTypeTrail, path);
        if (trail != nullptr) {
            SetPolygonTrail(static_cast<GFXPolygonTrail*>(trail));
            trail->Release();
            found = true;
        }
    }
    file.ReadVector3(m_anchors[0]).ReadVector3(m_anchors[1]);
    file.EndReadSection();
    return found;
}

bool GFXPolygonTrailInstance::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    if (m_trail == nullptr) return false;
    if (kind != kResourceTypeAll && kind != kResourceTypeTrail) return false;
    if (onlyModified && !m_trail->IsModified()) return false;
    return list.AddUnique(ResourceRef(kResourceTypeTrail, m_trail->GetName()));
}

}  // namespace EngineCore
}  // namespace Nalvora
