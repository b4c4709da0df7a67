// The polygon trail resource and its running instances: the trail's creation, file and texture, the instance's
// trail, opacity and ring of points.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Files/FileFieldReader.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

// --- Resource ---

GFXPolygonTrail::GFXPolygonTrail() : Resource(kResourceTypeTrail) { SetFlag(kResourceFlagSaveable, true); }

// The texture reference is given back through SetTexture, inside the same lock bracket that
// LoadAndNotify uses.
GFXPolygonTrail::~GFXPolygonTrail() {
    SetLocked(true);
    SetTexture(nullptr);
    SetLocked(false);
}

bool GFXPolygonTrail::Create(Resource** out) {
    return CreateResourceOf<GFXPolygonTrail>(out, kMemoryTagTrails, "Not enough memory to allocate polygon trail");
}

bool GFXPolygonTrail::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly,
                                          bool /*passOn*/) {
    if ((typeFilter != kResourceTypeAll && typeFilter != kResourceTypeTexture) || m_texture == nullptr) return false;
    if (modifiedOnly && !m_texture->IsModified()) return false;
    return list.AddUnique(ResourceRef(kResourceTypeTexture, m_texture->GetName()));
}

void GFXPolygonTrail::SetTexture(GFXTexture* texture) {
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released, so a texture kept alive only
    // through the old one cannot vanish in between.
    if (texture != nullptr) texture->AddRef();
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
    SetModified(true);
}

void GFXPolygonTrail::SetMiddleKeyPosition(float fraction) {
    // Truncated to an integer, then to its low byte; values no integer holds give 0.
    const float scaled = fraction * 255.0f;
    // 2147483520 is the largest float below 2^31, so the cast never meets a value outside int32_t,
    // which would be undefined behaviour. NaN fails the comparison as well and gives 0.
    const int32_t whole = std::fabs(scaled) < 2147483520.0f ? static_cast<int32_t>(scaled) : 0;
    // The byte wraps instead of clamping: 1.0 gives 255, 2.0 gives 510 and so 254, and -0.5 gives
    // -127 and so 129.
    m_middleKeyPosition = static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu);
    SetModified(true);
}

namespace {

using FileFields::Read;

}  // namespace

void GFXPolygonTrail::WriteTextureName(File& file) const {
    file.WriteString(m_texture != nullptr ? m_texture->GetName() : String());
}

void GFXPolygonTrail::ReadTextureName(File& file) {
    // The string reader refuses a count beyond the bytes left.
    String name;
    file.ReadString(name);
    if (file.HasReadFailed() || name.IsEmpty()) return;  // an empty name keeps the current texture
    String path = Kernel::GetInstance()->GetCurrentLoadFolder();
    path += name;
    ResourceFactory* factory = GetResourceFactory();
    // The factory refuses names that would leave the data folders.
    Resource* texture = factory != nullptr ? factory->GetResource(kResourceTypeTexture, path) : nullptr;
    // A null result is passed on too, so a failed lookup drops the earlier texture.
    SetTexture(static_cast<GFXTexture*>(texture));
    if (texture != nullptr) {
        texture->Release();  // the factory's reference; ours is the trail's
    } else {
        Log::Warning(kLogCategoryLoadSave, "Could not load texture");
    }
}

bool GFXPolygonTrail::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    // Colours are four single bytes, the packed value's little-endian order (opacity first).
    Read(file, m_trailFlags, m_maxPoints, m_lifeTime, m_middleKeyPosition, m_pointInterval, m_colors[0],
         m_colors[1], m_colors[2], m_widthFactor);
    // After a short read the name is not attempted, which leaves the current texture in place.
    if (!file.HasReadFailed()) ReadTextureName(file);
    file.Close();
    SetLocked(false);
    // Cleared after the reading, because SetTexture, reached through ReadTextureName, marks the
    // trail as modified.
    SetModified(false);
    return true;
}

// Dropping the texture first means that an empty name in the file ends with no texture here,
// whereas Load alone would keep the old one. OnLoaded runs only when Load succeeds.
bool GFXPolygonTrail::LoadAndNotify() {
    SetLocked(true);
    SetTexture(nullptr);
    SetLocked(false);
    return Load() && OnLoaded();
}

bool GFXPolygonTrail::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    // The order and width of the fields must match the Read call in Load: they carry no tags, so a
    // change on one side alone shifts everything after it.
    file.WriteUInt32(m_trailFlags).WriteUInt16(m_maxPoints).WriteFloat(m_lifeTime);
    file.WriteUInt8(m_middleKeyPosition).WriteFloat(m_pointInterval);
    for (const uint32_t& color : m_colors) file.WriteColor(color);
    file.WriteFloat(m_widthFactor);
    WriteTextureName(file);
    return EndSave(file);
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
    // The flag can only stop an instance. A trail that starts automatically does not clear an
    // earlier pause, so a stopped instance stays stopped until Start.
    if (trail != nullptr && !trail->HasTrailFlag(GFXPolygonTrail::kFlagStartAutomatically)) Stop();
}

// The zero count hides the points at once. The ring's memory stays, and the first index and
// accumulator are cleared later, when Update sees the request and calls Reset.
void GFXPolygonTrailInstance::Stop() {
    m_stateFlags |= kStatePaused | kStateResetRequested;
    m_count = 0;
}

void GFXPolygonTrailInstance::SetOpacity(float opacity) {
    // Written so that NaN fails the first comparison and becomes 0.
    m_opacity = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
}

bool GFXPolygonTrailInstance::AllocatePoints() {
    // The old ring goes first, so any failure below leaves capacity 0 and a null ring, never a
    // stale one.
    ReleasePoints();
    const uint16_t capacity = m_trail != nullptr ? m_trail->GetMaxPoints() : 0;
    if (capacity == 0) return false;
    void* block = Memory::Alloc(capacity * static_cast<uint32_t>(sizeof(Point)), kMemoryTagTrails, __FILE__, __LINE__);
    if (block == nullptr) return false;
    m_points = static_cast<Point*>(block);
    // The block is raw memory, so each point is given zero values before anything reads it.
    for (uint16_t i = 0; i < capacity; ++i) m_points[i] = Point{};
    m_capacity = capacity;
    return true;
}

void GFXPolygonTrailInstance::ReleasePoints() {
    if (m_points != nullptr) {
        // Free needs the size that was allocated, so m_capacity must still hold it here and is
        // cleared only afterwards.
        Memory::Free(m_points, m_capacity * static_cast<uint32_t>(sizeof(Point)), kMemoryTagTrails);
    }
    m_points = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_firstIndex = 0;
}

void GFXPolygonTrailInstance::SetLiveRangeForTests(uint16_t firstIndex, uint16_t count) {
    // With capacity 8, a first index of 8 becomes 0 and a count of 20 becomes 8.
    m_firstIndex = firstIndex < m_capacity ? firstIndex : 0;
    m_count = count < m_capacity ? count : m_capacity;
}

}  // namespace EngineCore
}  // namespace Nalvora
