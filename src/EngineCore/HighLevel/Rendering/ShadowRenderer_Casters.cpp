// The casters of each light record (filtered by size, light flags, clip masks and scope, culled by the volume
// their shadow sweeps, sorted by mesh) and the receiver subsets its receiver pass draws, in the RenderInfo table.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include <algorithm>
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Narrows the scene down to what the shadow passes have to draw, one light record at a time.
// CollectCasters runs its comparisons from cheap to costly, ending with the swept volume test
// against m_shadowFrustum, and sorts the survivors. ComputeCasterBounds then boxes that list for
// the projection fit, so it must follow CollectCasters for the same record. CollectReceiverSubsets
// comes after the fits, because it culls by the frustums they leave in the records. m_casterBounds
// and m_clipPolygons are shared by all records and hold only the latest result.
constexpr float kBoundsStart = 999999.0f;
// A caster's shadow is followed this many units past the caster, so a frustum farther along the
// light than that does not keep it.
constexpr float kSweepLength = 1000.0f;
constexpr uint32_t kLightExcludesObjects = 0x40;  // lightFlagSelect 0
constexpr uint32_t kLightExcludesBoxes = 0x80;    // lightFlagSelect 1
constexpr uint32_t kLightScopeMask = kLightScopeParent | kLightScopeDescendants;
constexpr uint32_t kMeshOptionSortsFirst = 0x01;

// An inverted box, min above max, so the first Widen replaces both ends. If nothing widens it, it
// stays inverted, and callers need another sign that it was filled.
Box EmptyBounds() {
    return Box(Vector3(kBoundsStart, kBoundsStart, kBoundsStart), Vector3(-kBoundsStart, -kBoundsStart, -kBoundsStart));
}

void Widen(Box& box, const Box& other) {
    box.min = Vector3(std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z));
    box.max = Vector3(std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z));
}

void Widen(Box& box, const Vector3& p) { Widen(box, Box(p, p)); }

// Bits 0, 1 and 2 of the number pick the maximum of x, y and z: corner 5 is max x, min y, max z.
// The edge table in IsCasterVolumeVisible depends on this numbering, since its pairs differ in a
// single bit.
Vector3 Corner(const Box& box, int corner) {
    return Vector3((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                   (corner & 4) ? box.max.z : box.min.z);
}

const ObjectShapeAttributes* Shape(const Object* object) {
    return object != nullptr ? object->GetShapeAttributes() : nullptr;
}

const GFXMeshInstance* Instance(const Object* object) {
    const ObjectShapeAttributes* shape = Shape(object);
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

// Whether the light's scope bits let it reach the object.
bool IsInLightScope(uint32_t flags, const Object* light, const Object* object) {
    // A light with neither scope bit reaches everything; with a bit set but no parent to measure
    // from, it reaches nothing.
    const uint32_t scope = flags & kLightScopeMask;
    if (scope == 0) return true;
    const Object* parent = light->GetParent();
    if (parent == nullptr) return false;
    const bool isParent = object == parent;
    const bool isDescendant = Object::IsAncestorOf(parent, object);
    if (scope == kLightScopeParent) return isParent;
    if (scope == kLightScopeDescendants) return isDescendant;
    return isParent || isDescendant;
}

}  // namespace

// The box diagonal over its distance from the camera, scaled by the projection and clamped to
// 0..1: a diagonal of 2 at distance 10 with a projection factor of 1 gives 0.2. The same number
// filters small casters and selects the level of detail in both shadow passes.
float ShadowRenderer::ComputeSizeFactor(const Object* object) const {
    const Box& box = object->GetBoundingBox();
    const Vector3 centre = (box.min + box.max) * 0.5f;
    const float distance = (centre - m_cameraPosition).GetLength();
    // Keeps the division below away from zero when the camera stands on the box centre.
    if (distance < 1e-6f) return 0.0f;
    const float size = (box.max - box.min).GetLength() / distance * Renderer::GetProjectionFactor(m_camera);
    return size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
}

bool ShadowRenderer::ComputeCasterSizeFactors() {
    for (CasterEntry& entry : m_casterEntries) entry.sizeFactor = ComputeSizeFactor(entry.object);
    return !m_casterEntries.IsEmpty();
}

// The result tells whether there are receivers, not whether the box was filled: receivers without
// a shape add nothing to it. ComputeShadowRange measures its depth range on this box.
bool ShadowRenderer::ComputeReceiverBounds() {
    m_receiverBounds = EmptyBounds();
    for (const Object* receiver : m_receivers) {
        if (const ObjectShapeAttributes* shape = Shape(receiver)) Widen(m_receiverBounds, shape->GetCachedBox());
    }
    return !m_receivers.IsEmpty();
}

// False means that the record has no casters, and the fit functions then give up on it. The list
// is emptied before any early return, so casters of a former frame cannot be drawn. The entries'
// size factors must be current, which takes a call to ComputeCasterSizeFactors after the camera is
// set.
bool ShadowRenderer::CollectCasters(uint32_t index) {
    LightRecord& record = m_lightRecords[index];
    record.casters.RemoveAll(false);
    const Object* light = record.light;
    const ObjectLightAttributes* attributes = light != nullptr ? light->GetLightAttributes() : nullptr;
    if (attributes == nullptr) return false;
    const uint32_t flags = attributes->GetFlags();
    for (const CasterEntry& entry : m_casterEntries) {
        if (entry.sizeFactor < m_minCasterSize) continue;
        // The entry chooses which exclusion bit counts for it: a light with only 0x40 set drops
        // entries whose select is 0 and keeps the others.
        const uint32_t excluded = entry.lightFlagSelect == 0 ? kLightExcludesObjects : kLightExcludesBoxes;
        if ((flags & excluded) != 0) continue;
        // One common bit is enough: 0x6 against 0x3 shares 0x2 and passes, 0x4 against 0x3 shares
        // none. A mask of 0 on either side never passes.
        if ((attributes->GetClipMask() & entry.clipMask) == 0) continue;
        if (!IsInLightScope(flags, light, entry.object)) continue;
        if (!IsCasterVolumeVisible(index, entry.object)) continue;
        record.casters.Add(entry.object);
    }
    if (record.casters.IsEmpty()) return false;
    std::qsort(record.casters.GetItems(), record.casters.GetCount(), sizeof(Object*), &ShadowRenderer::CompareCasters);
    return true;
}

// Tests whether the object or the shadow it sweeps may reach m_shadowFrustum. Two cheap checks
// accept at once; after them the sweep depends on the record's kind, and kinds without a sweep are
// refused.
bool ShadowRenderer::IsCasterVolumeVisible(uint32_t index, const Object* object) {
    const ObjectShapeAttributes* shape = Shape(object);
    if (shape == nullptr) return false;
    const LightRecord& record = m_lightRecords[index];
    const Box& box = shape->GetCachedBox();
    const Vector3 centre = (box.min + box.max) * 0.5f;

    bool centreInside = true;
    // The planes face inward, so a distance of zero or more is inside, and a centre lying exactly
    // on a plane counts as in.
    for (const Plane& plane : m_shadowFrustum.planes) centreInside = centreInside && plane.GetDistance(centre) >= 0.0f;
    if (centreInside) return true;
    const Vector3& eye = m_cameraPosition;
    if (eye.x >= box.min.x && eye.x <= box.max.x && eye.y >= box.min.y && eye.y <= box.max.y && eye.z >= box.min.z &&
        eye.z <= box.max.z) {
        return true;
    }

    // The bounding sphere moved along parallel light covers a cylinder of the sphere's radius.
    if (record.kind == kRecordDirectional) {
        const Sphere& sphere = shape->GetCachedSphere();
        const Cylinder sweep(sphere.center, sphere.center + record.direction * kSweepLength, sphere.radius);
        return m_shadowFrustum.IntersectsCylinder(sweep) != kFrustumOutside;
    }
    if (record.kind != kRecordPointFace) return false;

    // Each box edge swept away from the light: a quadrilateral that must keep a part inside all six planes.
    static const uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Pushes a point straight away from the light: with the light at the origin, (2, 0, 0) has a
    // squared length of 4, is scaled by 1000 / 2 and ends at (1002, 0, 0). A point on the light
    // has no direction and stays where it is.
    auto swept = [&record](const Vector3& p) {
        const Vector3 away = p - record.position;
        const float squared = away.GetSquaredLength();
        if (squared <= 1e-10f) return p;
        return p + away * (kSweepLength / sqrtf(squared));
    };
    for (const auto& edge : kEdges) {
        const Vector3 p = Corner(box, edge[0]);
        const Vector3 q = Corner(box, edge[1]);
        Array<Vector3>& quad = m_clipPolygons[0];
        quad.RemoveAll(false);
        // The order p, swept p, swept q, q walks round the outline; swapping the middle two would
        // make its sides cross.
        quad.Add(p);
        quad.Add(swept(p));
        quad.Add(swept(q));
        quad.Add(q);
        const Array<Vector3>* input = &quad;
        bool left = true;
        for (int plane = 0; plane < kFrustumPlaneCount && left; ++plane) {
            // The outputs alternate between arrays 1 and 2, so a clip never writes the array it
            // reads: plane 0 goes from 0 to 1, plane 1 from 1 to 2, plane 2 from 2 to 1.
            Array<Vector3>& output = m_clipPolygons[1 + (plane & 1)];
            left = ClipPolygonByPlane(m_shadowFrustum.planes[plane], *input, output);
            input = &output;
        }
        if (left) return true;
    }
    return false;
}

// qsort passes pointers to the array's slots, hence the pointer-to-pointer casts. Instances with
// the option bit come first, then equal meshes stand together, higher addresses first and missing
// meshes last. The order of casters that share a mesh is left open.
int ShadowRenderer::CompareCasters(const void* a, const void* b) {
    const GFXMeshInstance* first = Instance(*static_cast<Object* const*>(a));
    const GFXMeshInstance* second = Instance(*static_cast<Object* const*>(b));
    const bool firstLeads = first != nullptr && (first->GetMeshOptions() & kMeshOptionSortsFirst) != 0;
    const bool secondLeads = second != nullptr && (second->GetMeshOptions() & kMeshOptionSortsFirst) != 0;
    if (firstLeads != secondLeads) return firstLeads ? -1 : 1;
    // Compared as integers, because ordering pointers to unrelated objects is not defined by the
    // language.
    const uintptr_t meshA = reinterpret_cast<uintptr_t>(first != nullptr ? first->GetMesh() : nullptr);
    const uintptr_t meshB = reinterpret_cast<uintptr_t>(second != nullptr ? second->GetMesh() : nullptr);
    if (meshA == meshB) return 0;
    return meshA > meshB ? -1 : 1;
}

bool ShadowRenderer::ComputeCasterBounds(uint32_t index) {
    const LightRecord& record = m_lightRecords[index];
    m_casterBounds = EmptyBounds();
    for (const Object* caster : record.casters) {
        if (const ObjectShapeAttributes* shape = Shape(caster)) Widen(m_casterBounds, shape->GetCachedBox());
    }
    return !record.casters.IsEmpty();
}

// Needs the cascade's slice corners. The box is in world space; FitCascade takes its middle and
// diagonal to place the light's eye.
void ShadowRenderer::ComputeSliceBox(uint32_t index, uint32_t cascade) {
    LightRecord& record = m_lightRecords[index];
    Box box = EmptyBounds();
    for (const Vector3& corner : record.sliceCorners[cascade]) Widen(box, corner);
    record.sliceBoxes[cascade] = box;
}

// A subset reached by several lights gets one RenderInfo, and each record lists the keys of those
// it reaches. Returns whether any record found a subset.
bool ShadowRenderer::CollectReceiverSubsets() {
    m_renderInfos.Clear(false);
    // Keys hold the receiver index in their upper 16 bits: later receivers of a crowded frame are left out rather
    // than given keys that collide.
    const uint32_t receiverCount = m_receivers.GetCount() < 0x10000u ? m_receivers.GetCount() : 0x10000u;
    for (uint32_t r = 0; r < m_lightRecordCount; ++r) {
        LightRecord& record = m_lightRecords[r];
        record.renderInfoKeys.RemoveAll(false);
        const Frustum& volume = record.kind == kRecordDirectional ? record.rangeFrustum : record.lightFrustums[0];
        const uint32_t bufferIndex = record.bufferIndices[0];
        const bool hasDepthTexture =
            bufferIndex < m_shadowBuffers.GetCount() && m_shadowBuffers[bufferIndex].depthTexture != nullptr;
        for (uint32_t j = 0; j < receiverCount; ++j) {
            Object* receiver = m_receivers[j];
            const ObjectShapeAttributes* shape = Shape(receiver);
            if (shape == nullptr) continue;
            const float sizeFactor = ComputeSizeFactor(receiver);
            const Sphere& sphere = shape->GetCachedSphere();
            bool outside = false;
            // A sphere that just touches a plane from outside is out: radius 2 at distance -2. The
            // box test then drops what the rounder sphere let through.
            for (const Plane& plane : volume.planes) outside = outside || plane.GetDistance(sphere.center) <= -sphere.radius;
            if (outside || volume.IntersectsBox(shape->GetCachedBox()) == kFrustumOutside) continue;

            GFXMeshInstance* instance = shape->GetMeshInstance();
            const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
            if (mesh == nullptr) continue;
            const uint32_t subsets = mesh->GetSubsetCount() < 0x10000u ? mesh->GetSubsetCount() : 0x10000u;
            for (uint32_t i = 0; i < subsets; ++i) {
                const GFXMeshSubset* subset = mesh->GetSubset(i);
                if (subset == nullptr) continue;
                if (m_renderer != nullptr && !m_renderer->IsSubsetInFrustum(subset->GetBoundingBox(), receiver->GetTransform())) {
                    continue;
                }
                const GFXMaterial* material = instance->GetSubsetMaterial(i);
                if (material == nullptr || (material->GetFlags() & kMaterialFlagReceivesShadows) == 0) continue;
                float opacity = material->GetOpacity() / 255.0f;
                if (const GFXMeshInstance::SubsetOverride* changes = instance->GetSubsetOverrideRecord(i)) {
                    // Blends towards the override by its factor: opacity 1 with factor 0.25 and
                    // override 0.2 gives 0.75 + 0.05 = 0.8.
                    opacity = opacity * (1.0f - changes->opacityFactor) + changes->opacityFactor * changes->opacity;
                }
                if (opacity < 1e-6f) continue;
                // When the record's first buffer has no depth texture, subsets that cast shadows
                // are not drawn as receivers.
                if (!hasDepthTexture && (material->GetFlags() & kMaterialFlagCastsShadows) != 0) continue;

                // Receiver 3, subset 2 gives 0x00030002; the cap on subsets keeps i out of the
                // upper half.
                const uint32_t key = (j << 16) | i;
                uint32_t found;
                // A failed Add skips the key as well, so keys listed in a record have an entry to
                // be looked up.
                if (!m_renderInfos.Find(key, found) &&
                    !m_renderInfos.Add(key, RenderInfo{receiver, instance, i, sizeFactor})) {
                    continue;
                }
                record.renderInfoKeys.Add(key);
            }
        }
    }
    return m_renderInfos.GetCount() > 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
