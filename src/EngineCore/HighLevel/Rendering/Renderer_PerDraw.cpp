// The renderer's per-draw set-up: the lights and projectors that reach one draw, the joint matrices of a skinned
// subset, clean per-draw lists and overrides, the colour blend of the passes, and the override-material draw.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Below this an inverse range counts as zero, which keeps RangeOf from dividing by it.
constexpr float kPerDrawEpsilon = 1e-6f;
// Light flags the selection reads.
constexpr uint32_t kScopeMask = 0x18;
// The two scope bits combine: 0x08 alone admits the light's parent, 0x10 alone its descendants,
// both together either one, and neither bit means no restriction. IsInScope switches on exactly
// these four values.
constexpr uint32_t kScopeParent = 0x08;
constexpr uint32_t kScopeDescendants = 0x10;
constexpr uint32_t kLightSkipObjects = 0x40;
constexpr uint32_t kLightSkipBoxes = 0x80;
// Projector flags the selection reads.
constexpr uint32_t kProjectorParentOnly = 0x02;
constexpr uint32_t kProjectorDescendants = 0x04;
constexpr uint32_t kProjectorSkipObjects = 0x08;
constexpr uint32_t kProjectorSkipBoxes = 0x10;

// Records store the inverse of the range, so 0.25 gives a range of 4. An inverse near zero gives 0
// and not infinity, so such a point light passes SelectLightsForBox only when it lies in or on the
// box.
float RangeOf(const Renderer::LightRecord& record) {
    return std::fabs(record.inverseRange) < kPerDrawEpsilon ? 0.0f : 1.0f / record.inverseRange;
}

// The scope is measured from the source's parent, not from the source itself. A source that has a
// scope bit but no parent therefore reaches nothing, while a scope of 0 lets every object through.
bool IsInScope(uint32_t scope, const Object* source, const Object* object) {
    const Object* parent = source->GetParent();
    switch (scope) {
        case kScopeParent: return parent != nullptr && parent == object;
        case kScopeDescendants: return parent != nullptr && Object::IsAncestorOf(parent, object);
        case kScopeParent | kScopeDescendants:
            return parent != nullptr && (parent == object || Object::IsAncestorOf(parent, object));
        default: return true;
    }
}

// The comparisons are inclusive, so boxes that only share a face, edge or corner still overlap.
bool BoxesOverlap(const Box& a, const Box& b) {
    return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y &&
           a.max.z >= b.min.z && b.max.z >= a.min.z;
}

// Gives how far p lies outside the interval, and 0 inside it. For the interval 2 to 5, p = 7 gives
// 2, p = 1 gives 1 and p = 4 gives 0.
float AxisExcess(float p, float lo, float hi) { return p < lo ? lo - p : (p > hi ? p - hi : 0.0f); }

// Hands the device the projector when it touches the world box, its opacity scaled by its fade; true when added.
bool AddProjectorForBox(GFXDevice* device, const Object* projector, float fade, const Box& box) {
    const ObjectProjectorAttributes* attributes = projector->GetProjectorAttributes();
    if (attributes == nullptr || (attributes->GetFlags() & kProjectorSkipBoxes) != 0) return false;
    const Box& own = projector->GetBoundingBox();
    // The plain box comparison runs first, so the frustum is only tested for projectors whose
    // bounds already touch the box.
    if (!BoxesOverlap(own, box) || attributes->GetFrustum().IntersectsBox(box) == kFrustumOutside) return false;
    const uint32_t color = attributes->GetColor();
    // The low byte of the colour is its opacity. An opacity of 128 with a fade of 0.5 comes to
    // about 64, and the cast below drops any fraction.
    const float opacity = static_cast<float>(color & 0xFF) / 255.0f * fade * 255.0f;
    // Clamping comes before the cast because converting a negative or too large float to an
    // unsigned integer is undefined. A fade above 1 thus stops at 255 and cannot spill into the
    // colour bytes above.
    const uint32_t alpha = opacity <= 0.0f ? 0u : (opacity >= 255.0f ? 255u : static_cast<uint32_t>(opacity));
    const float corners[6] = {own.min.x, own.min.y, own.min.z, own.max.x, own.max.y, own.max.z};
    // The list's length before and after the call tells whether the device really took the
    // projector.
    const uint32_t before = device->GetActiveProjectors().GetCount();
    device->AddProjector(corners, projector->GetTransform().GetInverseGlobalMatrix(), attributes->GetProjection(),
                         attributes->GetMinClipDistance(), attributes->GetMaxClipDistance(), attributes->GetMapKind(),
                         attributes->GetMap(), (color & ~0xFFu) | alpha, attributes->GetBlendMode());
    return device->GetActiveProjectors().GetCount() > before;
}

}  // namespace

// Entry i of the visible lights and entry i of the records must describe the same light, and the
// loop ends with the shorter list. The box is in the object's local space, unlike the one
// SelectLightsForBox takes. Lights are only appended, so ClearDeviceDrawLists has to run between
// draws. The result is true even when no light was added.
bool Renderer::SelectObjectLights(Object* object, const Box& localBox, uint16_t layerMask) {
    const SceneSectorManager* sectors = m_currentScene != nullptr ? m_currentScene->GetSectorManager() : nullptr;
    for (uint32_t i = 0; i < m_visibleLights.GetCount() && i < m_lightRecords.GetCount(); ++i) {
        const Object* light = m_visibleLights[i];
        const LightRecord& record = m_lightRecords[i];
        const ObjectLightAttributes* attributes = light->GetLightAttributes();
        // A value below 256 has nothing in its three upper bytes, so the light is black whatever
        // its low byte holds: 0x000000FF is skipped, 0x00000100 is not.
        if (record.color < 256 || attributes == nullptr) continue;
        const uint32_t flags = attributes->GetFlags();
        // One layer bit in common is enough; a clip mask of 0 shares none and excludes the light
        // from every object.
        if ((flags & kLightSkipObjects) != 0 || (attributes->GetClipMask() & layerMask) == 0) continue;
        if (!IsInScope(flags & kScopeMask, light, object)) continue;
        // A directional light has no position to measure from, so it is added without the sector
        // and distance tests below.
        if (record.kind == kLightKindDirectional) {
            m_device->AddLight(&record);
            continue;
        }
        // From here on only point lights remain; lights of other kinds are not handed to the
        // device.
        if (record.kind != kLightKindPoint) continue;
        // Without a scene there is no sector manager, and the sector test is skipped instead of
        // rejecting the light.
        if (sectors != nullptr && !sectors->IsSameBranch(object->GetSector(), light->GetSector())) continue;
        const float r = RangeOf(record);
        const Sphere& sphere = object->GetBoundingSphere();
        const Vector3 p(record.position[0], record.position[1], record.position[2]);
        const float distanceSquared = (sphere.center - p).GetSquaredLength();
        const float reach = r + sphere.radius;
        // Squared lengths avoid a square root. With a range of 4 and a sphere radius of 2 the
        // reach is 6, so a light at distance 7 is dropped, since 49 exceeds 36.
        if (distanceSquared > reach * reach) continue;
        // The sphere's centre lies within the light's range, so the light is accepted without the
        // costlier box test. With the numbers above, a distance of 3 ends here and a distance of 5
        // goes on to the box.
        if (distanceSquared <= r * r) {
            m_device->AddLight(&record);
            continue;
        }
        // Beyond a face of the oriented box by more than the range: out of reach.
        const Transform& transform = object->GetTransform();
        // These are copies because LocalToGlobal changes its argument in place, and the caller's
        // box must stay local.
        Vector3 lo = localBox.min;
        Vector3 hi = localBox.max;
        transform.LocalToGlobal(lo, true, true, true, true);
        transform.LocalToGlobal(hi, true, true, true, true);
        const Matrix44& m = transform.globalMatrix;
        // The object's three local axes in world space, taken from the matrix; they serve as face
        // normals of the oriented box.
        const Vector3 axes[3] = {Vector3(m.m[0], m.m[1], m.m[2]), Vector3(m.m[4], m.m[5], m.m[6]),
                                 Vector3(m.m[8], m.m[9], m.m[10])};
        bool rejected = false;
        for (const Vector3& axis : axes) {
            Plane upper;
            Plane lower;
            // The transformed maximum corner lies on all three upper faces and the minimum corner
            // on all three lower ones, so two points are enough to place all six planes.
            upper.SetFromNormalAndPoint(axis, hi);
            lower.SetFromNormalAndPoint(axis * -1.0f, lo);
            // Faces are tested one at a time, which errs towards keeping a light. With a range of
            // 4, a light 3 beyond two adjacent faces passes here although the shared edge is about
            // 4.24 away.
            if (upper.GetDistance(p) > r || lower.GetDistance(p) > r) {
                rejected = true;
                break;
            }
        }
        if (!rejected) m_device->AddLight(&record);
    }
    return true;
}

// Works on a world-space box with no object behind it, so there are no scope, layer or sector
// tests. Lights are appended as in SelectObjectLights, and the result is true whether or not any
// were added.
bool Renderer::SelectLightsForBox(const Box& box) {
    for (uint32_t i = 0; i < m_visibleLights.GetCount() && i < m_lightRecords.GetCount(); ++i) {
        const LightRecord& record = m_lightRecords[i];
        const ObjectLightAttributes* attributes = m_visibleLights[i]->GetLightAttributes();
        if (record.color < 256 || attributes == nullptr || (attributes->GetFlags() & kLightSkipBoxes) != 0) continue;
        if (record.kind == kLightKindDirectional) {
            m_device->AddLight(&record);
        } else if (record.kind == kLightKindPoint) {
            const float dx = AxisExcess(record.position[0], box.min.x, box.max.x);
            const float dy = AxisExcess(record.position[1], box.min.y, box.max.y);
            const float dz = AxisExcess(record.position[2], box.min.z, box.max.z);
            const float r = RangeOf(record);
            // The three excesses form the vector to the box's nearest point. Excesses of 3, 4 and
            // 0 give 25, which a range of 5 just reaches; a light inside the box gives 0.
            if (dx * dx + dy * dy + dz * dz <= r * r) m_device->AddLight(&record);
        }
    }
    return true;
}

bool Renderer::ApplyProjectors(const Box& box) {
    bool added = false;
    for (uint32_t i = 0; i < m_visibleProjectors.GetCount() && i < m_projectorFactors.GetCount(); ++i) {
        // The call must stay on the left of the "or". On the right it would be skipped once one
        // projector had been added, and the rest would never reach the device.
        added = AddProjectorForBox(m_device, m_visibleProjectors[i], m_projectorFactors[i], box) || added;
    }
    return added;
}

bool Renderer::ApplyProjectorsToObject(Object* object, uint16_t layerMask) {
    bool added = false;
    for (uint32_t i = 0; i < m_visibleProjectors.GetCount() && i < m_projectorFactors.GetCount(); ++i) {
        const Object* projector = m_visibleProjectors[i];
        const ObjectProjectorAttributes* attributes = projector->GetProjectorAttributes();
        if (attributes == nullptr) continue;
        const uint32_t flags = attributes->GetFlags();
        if ((flags & kProjectorSkipObjects) != 0 || (attributes->GetClipMask() & layerMask) == 0) continue;
        // Translates the projector's own flag bits into the light scope bits, so that IsInScope
        // can serve both: 0x02 becomes 0x08 and 0x04 becomes 0x10.
        const uint32_t scope = ((flags & kProjectorParentOnly) != 0 ? kScopeParent : 0) |
                               ((flags & kProjectorDescendants) != 0 ? kScopeDescendants : 0);
        if (!IsInScope(scope, projector, object)) continue;
        added = AddProjectorForBox(m_device, projector, m_projectorFactors[i], object->GetBoundingBox()) || added;
    }
    return added;
}

// Fills the device's palette with the addresses of the matrices one subset uses. The palette is
// emptied before any early return, so an unskinned draw does not inherit the previous subset's
// joints.
void Renderer::BindSkinningMatrices(GFXMesh* mesh, GFXMeshInstance* instance, GFXMeshSubset* subset) {
    Array<const Matrix44*>& palette = m_device->GetSkinningMatrices();
    palette.RemoveAll(false);
    if (mesh == nullptr || instance == nullptr || subset == nullptr) return;
    if (!mesh->IsSkinned() || !instance->IsSkinned() ||
        (subset->GetFlags() & GFXMeshSubset::kFlagSkinned) == 0) {
        return;
    }
    GFXSkinningData* skinning = instance->GetSkinningData();
    // If the skinning data cannot be switched to read control, the palette stays empty.
    if (skinning == nullptr || !skinning->SetControlMode(GFXSkinningData::kControlRead)) return;
    for (uint32_t j = 0; j < subset->GetJointCount(); ++j) {
        const uint8_t joint = subset->GetJoint(j).jointIndex;
        // Unbound joints and indices past the skinning data's joint count are skipped, so no
        // matrix outside its range is asked for.
        if (joint == GFXMeshSubset::kUnboundJoint || joint >= skinning->GetJointCount()) continue;
        palette.Add(&skinning->GetSkinningMatrix(joint));
    }
    // The palette holds pointers, not copies, so values written to those matrices after the loop
    // are still seen through it.
    skinning->UpdateJointMatrices();
}

// The selection methods only append, so without this a draw would also get the lights and
// projectors of the one before.
void Renderer::ClearDeviceDrawLists() {
    m_device->ClearLightLists();
    m_device->GetActiveProjectors().RemoveAll(false);
}

void Renderer::ResetDeviceMaterialOverrides() {
    // The qualifier is needed: inside this method the plain name finds the member, which hides the
    // free function of the same name.
    EngineCore::ResetDeviceMaterialOverrides(m_device);
    m_device->SetFresnelOverride(0, 0.0f);
    m_device->SetShininessOverride(0.0f, 0.0f);
    m_device->SetEffectIntensityOverride(1.0f, 0.0f);
    m_device->SetOpacityThresholdOverride(0.0f, 0.0f);
}

// Blends the four bytes separately, so the order of the channels does not matter. Values of t at
// or beyond either end return that colour exactly, which also covers t below 0 or above 1.
uint32_t Renderer::LerpColor(uint32_t color, uint32_t target, float t) {
    if (t < 1e-6f) return color;
    if (t > 0.999999f) return target;
    const int32_t k = static_cast<int32_t>(t * 255.0f);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t c = static_cast<int32_t>((color >> shift) & 0xFF);
        const int32_t d = static_cast<int32_t>((target >> shift) & 0xFF);
        // Signed arithmetic is needed because a channel may fall. From 200 to 100 at t = 0.5, k is
        // 127 and -12700 / 255 truncates to -49, giving 151. The result stays between c and d, so
        // no channel spills into its neighbour.
        result |= static_cast<uint32_t>(c + (k * (d - c)) / 255) << shift;
    }
    return result;
}

void Renderer::DrawWithOverrideMaterial(Object* camera, Object* object, uint32_t color, bool colorStream, bool swap,
                                        bool halve, bool depthWrite, GFXVertexBuffer* colorBuffer) {
    ObjectShapeAttributes* shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    // Leaves before the device or the shared material is touched, so a draw that cannot happen
    // changes no state.
    if (camera == nullptr || mesh == nullptr || m_overrideMaterial == nullptr) return;
    const Transform& transform = object->GetTransform();
    m_device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
    float size = ComputeSizeFactor(object->GetBoundingBox(), camera->GetTransform().GetGlobalTranslation(),
                                   GetProjectionFactor(camera));
    if (halve) size *= 0.5f;

    // The override material is one shared object edited in place. Its values outlast the call,
    // which is why they are set again for each draw.
    GFXMaterial* material = m_overrideMaterial;
    // The colour goes to the emissive term by default and to the diffuse term when swapped; the
    // other term becomes opaque black. The opacity below comes from the colour's low byte in both
    // cases.
    material->SetEmissiveColor(swap ? 0x000000FFu : color);
    material->SetAmbientColor(0x808080FFu);
    material->SetDiffuseColor(swap ? color : 0x000000FFu);
    material->SetSpecularColor(0x000000FFu);
    material->SetDepthWrite(depthWrite);
    material->SetOpacity(static_cast<uint8_t>(color & 0xFF));
    material->SetBakedLighting(colorStream);
    material->SetBakedLightingMode(0);
    m_device->SetDrawFogFlags(0, 0, 0, 0);
    m_device->SetCurrentMaterial(material);
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        if (subset == nullptr) continue;
        // Joints are listed per subset, so the palette has to be rebuilt before each subset's
        // draw.
        BindSkinningMatrices(mesh, instance, subset);
        m_device->SetPrimitiveType(subset->GetPrimitiveType());
        m_device->SetCurrentVertexBuffer(subset->GetVertexBuffer());
        // A size factor of 1 or more draws the full index buffer, a smaller one picks a level of
        // detail. Halving can cross that line: 1.6 becomes 0.8.
        m_device->SetCurrentIndexBuffer(size >= 1.0f ? subset->GetIndexBuffer() : subset->SelectLODIndexBuffer(size));
        GFXVertexBuffer* colors = nullptr;
        // A buffer passed in is used for every subset; otherwise each subset takes the instance's
        // own buffer at its index.
        if (colorStream) colors = colorBuffer != nullptr ? colorBuffer : instance->GetSubsetVertexColorBuffer(i);
        // Null is set on purpose when there is no colour stream, so that an earlier draw's colours
        // do not stay bound.
        m_device->SetCurrentVertexColorBuffer(colors);
        m_device->DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
