// The attribute kinds' shared helpers: map kinds, resource slots, named resources, listings and boxes.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

// Gives the attribute kinds common rules for counted resource slots, resource lookup and listing,
// and the geometry of boxes, transforms and frustums. A resource from GetNamedResource arrives
// with a reference that the caller must release, even after AssignResource has stored it, because
// the slot takes a reference of its own. The geometry helpers work on their arguments alone and
// keep nothing between calls.
uint32_t ResourceTypeOfMap(uint32_t mapType) {
    switch (mapType) {
        case kMapTypeTexture: return kResourceTypeTexture;
        case kMapTypeTextureClip: return kResourceTypeTextureClip;
        case kMapTypeRenderMap: return kResourceTypeRenderMap;
        case kMapTypeMovie: return kResourceTypeMovie;
        case kMapTypePixelMap: return kResourceTypePixelMap;
        default: return kResourceTypeNone;
    }
}

bool AssignResource(Resource*& slot, Resource* resource) {
    if (slot == resource) return false;
    // The new reference is taken before the old one is dropped, so a resource kept alive just by
    // the old one survives the swap.
    if (resource) resource->AddRef();
    Resource* old = slot;
    slot = resource;
    if (old) old->Release();
    return true;
}

void ReleaseResource(Resource*& slot) {
    // The slot is emptied before Release, so code that runs during the release no longer finds the
    // old pointer in it.
    Resource* old = slot;
    slot = nullptr;
    if (old) old->Release();
}

Resource* GetNamedResource(uint32_t type, const String& name) {
    // Without this test an empty name would ask the factory for the bare folder path.
    if (name.IsEmpty()) return nullptr;
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr) return nullptr;
    String path = kernel->GetCurrentLoadFolder();
    path += name;
    return factory->GetResource(type, path, String(), false);
}

bool ListResource(const Resource* resource, uint32_t type, uint32_t kind, ResourceRefArray& list, bool onlyModified) {
    if (resource == nullptr || (kind != type && kind != kResourceTypeAll)) return false;
    if (onlyModified && !resource->IsModified()) return false;
    return list.AddUnique(ResourceRef(static_cast<uint8_t>(type), resource->GetName()));
}

bool IsZeroBox(const Box& box) {
    return box.min.x == 0.0f && box.min.y == 0.0f && box.min.z == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f &&
           box.max.z == 0.0f;
}

Box BoxOfPoints(const Vector3* points, uint32_t count) {
    // Starting from the first point keeps the origin out of the box, and is why count must not be
    // 0.
    Box box(points[0], points[0]);
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3& p = points[i];
        box.min = Vector3(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z));
        box.max = Vector3(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z));
    }
    return box;
}

Matrix44 LocalToWorldMatrix(const Transform& transform) {
    Vector3 origin;
    Vector3 axes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
    // The moved origin becomes the translation in m[12..14] and the moved unit axes become the
    // columns before it. The bottom row is not written, so it keeps what the Matrix44 constructor
    // put there.
    transform.LocalToGlobal(origin, true, true, true, true);
    Matrix44 matrix;
    for (int i = 0; i < 3; ++i) {
        transform.LocalToGlobal(axes[i], false, true, true, true);
        matrix.m[i * 4 + 0] = axes[i].x;
        matrix.m[i * 4 + 1] = axes[i].y;
        matrix.m[i * 4 + 2] = axes[i].z;
    }
    matrix.m[12] = origin.x;
    matrix.m[13] = origin.y;
    matrix.m[14] = origin.z;
    return matrix;
}

void GetFrustumCorners(const Frustum& frustum, Vector3 corners[8]) {
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose one plane from each pair: corner 5 (binary 101) uses planes
        // 1, 2 and 5.
        const Plane& a = frustum.planes[(i & 1) ? 1 : 0];
        const Plane& b = frustum.planes[(i & 2) ? 3 : 2];
        const Plane& c = frustum.planes[(i & 4) ? 5 : 4];
        const Vector3 bc = Cross(b.normal, c.normal);
        const Vector3 ca = Cross(c.normal, a.normal);
        const Vector3 ab = Cross(a.normal, b.normal);
        const float d = Dot(a.normal, bc);
        if (std::fabs(d) < 1e-6f) {
            corners[i] = Vector3();
            continue;
        }
        // Solves normal · p + d = 0 for the three planes at once. With normals along x, y and z
        // and d values -1, -2 and -3, the sum is (-1, -2, -3), the divisor is 1 and the corner is
        // (1, 2, 3).
        corners[i] = (bc * a.d + ca * b.d + ab * c.d) * (-1.0f / d);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
