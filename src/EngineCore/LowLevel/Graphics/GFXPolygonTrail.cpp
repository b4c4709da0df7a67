// The polygon trail resource and its running instances: the trail's texture, the instance's trail, opacity and
// ring of points.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

// --- Resource ---

GFXPolygonTrail::~GFXPolygonTrail() { SetTexture(nullptr); }

void GFXPolygonTrail::SetTexture(GFXTexture* texture) {
    if (texture == m_texture) return;
    if (texture != nullptr) texture->AddRef();
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
}

// --- Instance ---

GFXPolygonTrailInstance::~GFXPolygonTrailInstance() {
    SetPolygonTrail(nullptr);
    ReleasePoints();
}

void GFXPolygonTrailInstance::SetPolygonTrail(GFXPolygonTrail* trail) {
    if (trail == m_trail) return;
    if (trail != nullptr) trail->AddRef();
    if (m_trail != nullptr) m_trail->Release();
    m_trail = trail;
    if (trail != nullptr && !trail->HasTrailFlag(GFXPolygonTrail::kFlagStartAutomatically)) Stop();
}

void GFXPolygonTrailInstance::Stop() {
    m_stateFlags |= kStatePaused | kStateResetRequested;
    m_count = 0;
}

void GFXPolygonTrailInstance::SetOpacity(float opacity) {
    m_opacity = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
}

bool GFXPolygonTrailInstance::AllocatePoints() {
    ReleasePoints();
    const uint16_t capacity = m_trail != nullptr ? m_trail->GetMaxPoints() : 0;
    if (capacity == 0) return false;
    void* block = Memory::Alloc(capacity * static_cast<uint32_t>(sizeof(Point)), kMemoryTagTrails, __FILE__, __LINE__);
    if (block == nullptr) return false;
    m_points = static_cast<Point*>(block);
    for (uint16_t i = 0; i < capacity; ++i) m_points[i] = Point{};
    m_capacity = capacity;
    return true;
}

void GFXPolygonTrailInstance::ReleasePoints() {
    if (m_points != nullptr) Memory::Free(m_points, m_capacity * static_cast<uint32_t>(sizeof(Point)));
    m_points = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_firstIndex = 0;
}

void GFXPolygonTrailInstance::SetLiveRangeForTests(uint16_t firstIndex, uint16_t count) {
    m_firstIndex = firstIndex < m_capacity ? firstIndex : 0;
    m_count = count < m_capacity ? count : m_capacity;
}

}  // namespace EngineCore
}  // namespace Nalvora
