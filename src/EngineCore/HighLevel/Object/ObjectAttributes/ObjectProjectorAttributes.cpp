// The projector attributes: map, settings, projection and world frustum, record, copy and box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

// Holds one map with its kind, and the settings from which a projection matrix and a world-space
// frustum are built. The geometric setters pass through OnGeometryChanged, which rebuilds both and
// marks the owner; a move of the owner rebuilds the frustum alone, as the projection does not
// depend on placement. Without an owner the frustum is left untouched, and OnAttached builds it
// later. The map kind selects the resource type by which the map is loaded, saved, copied and
// listed.
ObjectProjectorAttributes::ObjectProjectorAttributes()
    : m_flags(0),
      m_clipMask(1),
      m_blendMode(0),
      m_mapKind(kMapTypeUnknown),
      m_near(0.1f),
      m_far(50.0f),
      m_aspectRatio(1.0f),
      m_fieldOfView(0.5235988f),
      m_orthographicSize(2.0f),
      m_color(0x7F7F7FFFu),
      m_map(nullptr) {
    for (Plane& plane : m_frustum.planes) plane = Plane();
}

ObjectProjectorAttributes::~ObjectProjectorAttributes() { ClearMap(); }

// --- Map ---

void ObjectProjectorAttributes::SetMap(uint8_t kind, Resource* map) {
    // Compared first, so that setting the present map again does not release what may be its last
    // reference.
    if (map == m_map) return;
    // Also resets the kind to unknown, so a null map can return on the next line with the object
    // fully cleared.
    ClearMap();
    if (map == nullptr) return;
    AssignResource(m_map, map);
    m_mapKind = kind;
}

void ObjectProjectorAttributes::SetMapTexture(GFXTexture* texture) { SetMap(kMapTypeTexture, texture); }
void ObjectProjectorAttributes::SetMapTextureClip(GFXTextureClip* clip) { SetMap(kMapTypeTextureClip, clip); }
void ObjectProjectorAttributes::SetMapRenderMap(GFXRenderMap* map) { SetMap(kMapTypeRenderMap, map); }
void ObjectProjectorAttributes::SetMapMovie(MOVMovie* movie) { SetMap(kMapTypeMovie, movie); }
void ObjectProjectorAttributes::SetMapPixelMap(GFXPixelMap* pixelMap) { SetMap(kMapTypePixelMap, pixelMap); }

void ObjectProjectorAttributes::ClearMap() {
    ReleaseResource(m_map);
    m_mapKind = kMapTypeUnknown;
}

// --- Settings ---

void ObjectProjectorAttributes::OnGeometryChanged() {
    // The rebuild comes first because the owner's bounds are taken from this frustum through
    // GetBoundingBox.
    UpdateProjection();
    if (Object* owner = GetOwner()) owner->MarkTransformChanged(true, false);
}

void ObjectProjectorAttributes::SetFieldOfView(float radians) {
    // NaN gives the smallest angle: a projection built from it would be NaN throughout.
    m_fieldOfView = !(radians >= kMinFieldOfView) ? kMinFieldOfView : radians > kMaxFieldOfView ? kMaxFieldOfView : radians;
    OnGeometryChanged();
}

void ObjectProjectorAttributes::SetMinClipDistance(float distance) {
    // The comparison is false for NaN, so NaN gives the minimum too; 0.0005 becomes 0.001.
    m_near = distance > kMinClipDistance ? distance : kMinClipDistance;
    OnGeometryChanged();
}

void ObjectProjectorAttributes::SetMaxClipDistance(float distance) {
    m_far = distance;
    OnGeometryChanged();
}

void ObjectProjectorAttributes::SetAspectRatio(float ratio) {
    m_aspectRatio = ratio;
    OnGeometryChanged();
}

void ObjectProjectorAttributes::SetOrthographicSize(float size) {
    m_orthographicSize = size;
    OnGeometryChanged();
}

void ObjectProjectorAttributes::SetOrthographic(bool orthographic) {
    // Changes this one bit and keeps the others. Unlike SetFlags, this setter also rebuilds, so
    // the matrix follows the bit at once.
    m_flags = orthographic ? (m_flags | kProjectorOrthographic)
                           : (m_flags & ~static_cast<uint32_t>(kProjectorOrthographic));
    OnGeometryChanged();
}

// --- Projection ---

void ObjectProjectorAttributes::UpdateProjection() {
    if (m_flags & kProjectorOrthographic) {
        // The size is the full height of the volume: size 2 with ratio 1.5 gives h = 1 and w =
        // 1.5, a volume 3 wide and 2 high.
        const float h = m_orthographicSize * 0.5f;
        const float w = h * m_aspectRatio;
        m_projection.SetOrthographic(Vector2(-w, -h), Vector2(w, h), m_near, m_far, false);
    } else {
        // The ratio scales the angle itself, not its tangent: 0.5235988 with ratio 2 gives a first
        // angle of 1.0471976.
        m_projection.SetPerspective(m_fieldOfView * m_aspectRatio, m_fieldOfView, m_near, m_far, false);
    }
    // Has to follow the projection, which the frustum planes are taken from.
    RebuildFrustum();
}

void ObjectProjectorAttributes::RebuildFrustum() {
    const Object* owner = GetOwner();
    // World planes need a placement; until there is an owner the previous frustum stays.
    if (owner == nullptr) return;
    // Built from the owner's current placement: its cached inverse is stale while the transform is dirty.
    Matrix44 worldToLocal;
    worldToLocal.SetInverse(LocalToWorldMatrix(owner->GetTransform()));
    m_frustum.SetFromMatrices(worldToLocal, m_projection);
}

void ObjectProjectorAttributes::OnTransformChanged() { RebuildFrustum(); }

// Uses the frustum as last rebuilt and recomputes nothing, so whatever changes the geometry must
// have rebuilt it beforehand.
bool ObjectProjectorAttributes::GetBoundingBox(Box& box) {
    Vector3 corners[8];
    GetFrustumCorners(m_frustum, corners);
    box = BoxOfPoints(corners, 8);
    return true;
}

// --- Record, copy, search ---

bool ObjectProjectorAttributes::Load(File& file, uint8_t version) {
    // Up to version 37 nothing is read from the file; the current settings stay and the load
    // counts as successful.
    if (version <= 37) return true;
    if (!file.BeginReadSection()) return false;
    // The map pointer is overwritten directly further down, so the old reference has to be
    // released here or it would leak.
    ClearMap();
    uint8_t kind = kMapTypeUnknown;
    String name;
    file.ReadUInt32(m_flags).ReadFloat(m_near).ReadFloat(m_far).ReadFloat(m_aspectRatio).ReadFloat(m_fieldOfView);
    file.ReadFloat(m_orthographicSize).ReadColor(m_color).ReadUInt8(m_blendMode).ReadUInt8(kind).ReadString(name);
    // The kind stays as read, also when its map cannot be had.
    m_mapKind = kind;
    const uint32_t type = ResourceTypeOfMap(kind);
    if (!name.IsEmpty() && type != kResourceTypeNone && !file.HasReadFailed()) {
        // GetNamedResource hands over a reference, which is kept as this object's own;
        // AssignResource would add a second one that nobody releases.
        m_map = GetNamedResource(type, name);
    }
    // For versions 38 to 46 the mask is not read and keeps its value, which is 1 after
    // construction.
    if (version >= 47) file.ReadUInt16(m_clipMask);
    UpdateProjection();
    file.EndReadSection();
    return true;
}

bool ObjectProjectorAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt32(m_flags).WriteFloat(m_near).WriteFloat(m_far).WriteFloat(m_aspectRatio).WriteFloat(m_fieldOfView);
    file.WriteFloat(m_orthographicSize).WriteColor(m_color).WriteUInt8(m_blendMode).WriteUInt8(m_mapKind);
    // A map without a resource type for its kind cannot be found by name again, so an empty name
    // is written. The string is present either way, which keeps the mask behind it in place.
    const bool hasName = m_map != nullptr && ResourceTypeOfMap(m_mapKind) != kResourceTypeNone;
    file.WriteString(hasName ? m_map->GetName() : String());
    file.WriteUInt16(m_clipMask);
    file.EndWriteSection();
    return true;
}

bool ObjectProjectorAttributes::CopyFrom(const Object& source) {
    const ObjectProjectorAttributes* other = source.GetProjectorAttributes();
    // A source without projector attributes leaves this one unchanged.
    if (other == nullptr || other == this) return true;
    m_near = other->m_near;
    m_far = other->m_far;
    m_aspectRatio = other->m_aspectRatio;
    m_fieldOfView = other->m_fieldOfView;
    m_orthographicSize = other->m_orthographicSize;
    m_color = other->m_color;
    m_blendMode = other->m_blendMode;
    m_flags = other->m_flags;
    m_projection = other->m_projection;
    m_frustum = other->m_frustum;
    m_clipMask = other->m_clipMask;
    // For a kind without a resource type the settings are copied but the map is not, and the
    // present map is dropped.
    if (ResourceTypeOfMap(other->m_mapKind) == kResourceTypeNone) {
        ClearMap();
    } else if (other->m_map != m_map) {
        ClearMap();
        AssignResource(m_map, other->m_map);
        // A source may hold a kind with a null map after a load that did not find it; here the
        // copy gets the unknown kind instead.
        m_mapKind = other->m_map ? other->m_mapKind : static_cast<uint8_t>(kMapTypeUnknown);
    }
    return true;
}

bool ObjectProjectorAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                          bool skipModel) {
    if (m_map == nullptr) return false;
    const uint32_t type = ResourceTypeOfMap(m_mapKind);
    if (type == kResourceTypeNone) return false;
    const bool listed = ListResource(m_map, type, kind, list, onlyModified);
    // CollectDependencies stands left of the || so that it runs even when the map itself was
    // already listed.
    return m_map->CollectDependencies(kind, list, onlyModified, skipModel) || listed;
}

}  // namespace EngineCore
}  // namespace Nalvora
