// The reflector attributes: render maps, world plane, box, record and copy.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Nalvora {
namespace EngineCore {

// Keeps two render maps and the settings of the reflection and refraction views, and derives a
// world plane and a box from the owner's transform. Plane and box are computed anew on each call,
// so nothing has to be refreshed when the owner moves. Setters, loading and copying change the map
// slots through AssignResource, and the destructor releases what they hold. Save writes the fields
// in the order Load reads them for the newest versions, so a change to one needs the same change
// to the other.
ObjectReflectorAttributes::ObjectReflectorAttributes()
    : m_flags(0), m_reflectionMap(nullptr), m_refractionMap(nullptr), m_reflectionPlaneBias(1000.0f) {}

ObjectReflectorAttributes::~ObjectReflectorAttributes() {
    ReleaseResource(m_reflectionMap);
    ReleaseResource(m_refractionMap);
}

// --- Maps and plane ---

void ObjectReflectorAttributes::SetReflectionRenderMap(GFXRenderMap* map) { AssignResource(m_reflectionMap, map); }
void ObjectReflectorAttributes::SetRenderMap(GFXRenderMap* map) { AssignResource(m_refractionMap, map); }

GFXRenderMap* ObjectReflectorAttributes::GetReflectionRenderMap() const {
    // The slots are plain Resource pointers; the cast holds because the setters accept only
    // GFXRenderMap and LoadRenderMap asks for the render map type.
    return static_cast<GFXRenderMap*>(m_reflectionMap);
}

GFXRenderMap* ObjectReflectorAttributes::GetRefractionRenderMap() const {
    return static_cast<GFXRenderMap*>(m_refractionMap);
}

Plane ObjectReflectorAttributes::GetWorldPlane() const {
    const Object* owner = GetOwner();
    if (owner == nullptr) return Plane();
    const Transform& transform = owner->GetTransform();
    const Vector3 position = transform.GetTranslation(kGlobalSpace);
    Vector3 normal = -transform.GetZAxis(kGlobalSpace);
    const float lengthSquared = Dot(normal, normal);
    // A squared length of 1e-10 or less gives a zero normal, and so a zero distance, instead of a
    // division by almost nothing.
    normal = lengthSquared > 1e-10f ? normal * (1.0f / std::sqrt(lengthSquared)) : Vector3();
    Plane plane;
    plane.normal = normal;
    // Points p on the plane satisfy Dot(normal, p) + d = 0. For position (0, 0, 5) and normal (0,
    // 0, -1), d is 5, and -5 + 5 = 0.
    plane.d = -Dot(normal, position);
    return plane;
}

bool ObjectReflectorAttributes::GetBoundingBox(Box& box) {
    const Object* owner = GetOwner();
    // Without an owner the box is zero but the result is still true, so the return value does not
    // tell the two cases apart.
    if (owner == nullptr) {
        box = Box();
        return true;
    }
    const Transform& transform = owner->GetTransform();
    const float sx = transform.scale.x;
    const float sy = transform.scale.y;
    // The rectangle lies in the local z = 0 plane: a scale of (2, 3) gives corners from (-2, -3)
    // to (2, 3) before they are transformed.
    Vector3 points[4] = {Vector3(-sx, -sy, 0.0f), Vector3(-sx, sy, 0.0f), Vector3(sx, -sy, 0.0f),
                         Vector3(sx, sy, 0.0f)};
    for (Vector3& point : points) transform.LocalToGlobal(point, true, true, true, true);
    box = BoxOfPoints(points, 4);
    return true;
}

// --- Record, copy, search ---

void ObjectReflectorAttributes::LoadRenderMap(File& file, Resource*& slot) {
    String name;
    // The name is read before any early return, so the fields after it stay aligned even when its
    // map is missing.
    file.ReadString(name);
    // Save writes an empty name for an empty slot; reading one leaves the slot as it is.
    if (name.IsEmpty() || file.HasReadFailed()) return;
    Resource* map = GetNamedResource(kResourceTypeRenderMap, name);
    if (map == nullptr) {
        Log::WarningF(kLogCategoryLoadSave, "Could not load render map : '%s'", PrintableText(name).GetBuffer());
        return;
    }
    AssignResource(slot, map);
    // AssignResource took a reference for the slot, so the one that came from GetNamedResource is
    // given back.
    map->Release();
}

bool ObjectReflectorAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    file.ReadFloat(m_reflection.farDistance);
    if (version >= 32) {
        file.ReadFloat(m_refraction.farDistance);
        file.ReadColor(m_reflection.backgroundColor).ReadColor(m_refraction.backgroundColor);
        file.ReadColor(m_reflection.fogColor).ReadColor(m_refraction.fogColor);
        file.ReadFloat(m_reflection.fogDensity).ReadFloat(m_refraction.fogDensity);
    } else {
        // Before version 32 one far distance serves both views, while colours and fog densities
        // keep their present values.
        m_refraction.farDistance = m_reflection.farDistance;
    }
    LoadRenderMap(file, m_reflectionMap);
    // A version 30 record gives both map names but no flags or fog heights; a version 27 record
    // gives the reflection name alone.
    if (version >= 28) {
        LoadRenderMap(file, m_refractionMap);
        if (version >= 34) file.ReadUInt32(m_flags).ReadFloat(m_reflection.fogHeight).ReadFloat(m_refraction.fogHeight);
    }
    file.EndReadSection();
    return true;
}

bool ObjectReflectorAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteFloat(m_reflection.farDistance).WriteFloat(m_refraction.farDistance);
    file.WriteColor(m_reflection.backgroundColor).WriteColor(m_refraction.backgroundColor);
    file.WriteColor(m_reflection.fogColor).WriteColor(m_refraction.fogColor);
    file.WriteFloat(m_reflection.fogDensity).WriteFloat(m_refraction.fogDensity);
    // Both names are written even for null maps, because Load expects two strings in this place.
    file.WriteString(m_reflectionMap ? m_reflectionMap->GetName() : String());
    file.WriteString(m_refractionMap ? m_refractionMap->GetName() : String());
    file.WriteUInt32(m_flags).WriteFloat(m_reflection.fogHeight).WriteFloat(m_refraction.fogHeight);
    file.EndWriteSection();
    return true;
}

bool ObjectReflectorAttributes::CopyFrom(const Object& source) {
    const ObjectReflectorAttributes* other = source.GetReflectorAttributes();
    if (other == nullptr || other == this) return true;
    AssignResource(m_reflectionMap, other->m_reflectionMap);
    AssignResource(m_refractionMap, other->m_refractionMap);
    // Only the low four bits come from the source: own flags 0x12 and source flags 0x25 give 0x10
    // | 0x05 = 0x15.
    m_flags = (m_flags & ~static_cast<uint32_t>(kReflectorCopiedFlags)) | (other->m_flags & kReflectorCopiedFlags);
    m_reflectionPlaneBias = other->m_reflectionPlaneBias;
    m_reflection = other->m_reflection;
    m_refraction = other->m_refraction;
    return true;
}

bool ObjectReflectorAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                          bool /*skipModel*/) {
    // Both calls are made before the results are combined; joined directly with ||, a listed
    // reflection map would keep the refraction map from being listed.
    const bool reflection = ListResource(m_reflectionMap, kResourceTypeRenderMap, kind, list, onlyModified);
    const bool refraction = ListResource(m_refractionMap, kResourceTypeRenderMap, kind, list, onlyModified);
    return reflection || refraction;
}

}  // namespace EngineCore
}  // namespace Nalvora
