// The renderer's subset render lists: one item per drawn subset of each visible shape, opaque or transparent,
// with its batching flags, size and fade factors, sorted for the geometry passes; one item per curve.
#include <algorithm>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Turns the visible shape objects into the item lists that the geometry passes draw from.
// BuildSubsetRenderLists fills one item with the values shared by an object, then completes it for
// each mesh subset that passes the frustum and index culling tests. Helper tests decide whether a
// subset may be batched and whether it must be blended, which picks its list. The lists are
// emptied first and sorted last, by key and then by distance. The view frustum and the visible
// objects are only read here, so both must already belong to the camera passed in.
constexpr float kOpaqueLimit = 0.999999f;
// An override's opacity factor at or below this counts as zero, so its opacity is ignored.
constexpr float kSubsetListsEpsilon = 1e-6f;
// Item flags.
constexpr uint8_t kSubsetItemBatchable = 0x2;
constexpr uint8_t kSubsetItemVertexColors = 0x4;
// The key's bit that sorts dynamic occluders first.
constexpr uint16_t kOccluderKey = 0x100;
// Material flags that rule out a batch: dynamic lights, a normal map texture or clip.
constexpr uint32_t kUnbatchableMaterialFlags = 0x1000 | 0x4 | 0x100000;
// The material's effect-map-0 kind bits, in either flag word.
constexpr uint32_t kEffectMap0Flags = 0x1 | 0x20000 | 0x2000000 | 0x8000000;
constexpr uint32_t kEffectMap0Flags2 = 0x2 | 0x10;
// Flags that make a material draw blended whatever its maps: additive or Fresnel opacity, inverse Fresnel.
constexpr uint32_t kBlendedMaterialFlags = 0x40000040u | 0x80000000u;
// Override flags a batched subset may carry: its effect-map-0 offset and scale.
constexpr uint16_t kUnbatchableOverrideFlags = 0xE7FF;

bool IsBatchableFormat(uint8_t format) { return format == 1 || format == 15 || format == 17 || format == 18; }

// The modifier's mode does not move coordinates per object (object-space modes 6 to 8 do).
bool IsBatchableModifier(const GFXMaterial::TexCoordModifier* modifier) {
    // No modifier at all is fine for a batch. Modes 5 and 9 pass, while 6, 7 and 8 do not.
    return modifier == nullptr || modifier->mode < 6 || modifier->mode > 8;
}

// Tells whether the material alone forces blending, whatever the object's fade. Any opacity below
// 255 is enough, so 254 already counts.
bool IsTransparentMaterial(const GFXMaterial* material) {
    if (material->GetOpacity() != 255) return true;
    if ((material->GetFlags() & kBlendedMaterialFlags) != 0 || (material->GetFlags2() & 0x20) != 0) return true;
    // An alpha texture matters only if the effect map is in use, its blend mode is not 0 and no
    // alpha mode bit is set. A material with an alpha mode therefore stays opaque here in spite of
    // such a texture.
    if (material->GetEffectMapBlendMode() != 0 &&
        ((material->GetFlags() & kEffectMap0Flags) != 0 || (material->GetFlags2() & kEffectMap0Flags2) != 0) &&
        (material->GetFlags() & kMaterialFlagAlphaModeMask) == 0) {
        const GFXTexture* texture = material->GetEffectMap0Texture(0.0f);
        if (texture != nullptr && Renderer::IsAlphaTextureFormat(texture->GetFormat())) return true;
    }
    return false;
}

// std::sort does not keep the order of equal items, so the comparators break ties down to the
// subset index to give a definite order.
template <typename Less>
void SortItems(Array<Renderer::RenderItem>& list, Less less) {
    if (list.GetCount() > 1) std::sort(list.GetItems(), list.GetItems() + list.GetCount(), less);
}

// The addresses are compared as integers because C++ leaves the order of unrelated pointers
// unspecified with the plain operators. The order itself means nothing; it only keeps items of the
// same object or material together.
int CompareAddresses(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// A result of 0 lets the comparators go on to their next criterion.
int CompareFloats(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// Both the material's own texture and an instance's override texture are judged by this list, so a
// change here moves subsets between the opaque and transparent lists in both cases.
bool Renderer::IsAlphaTextureFormat(uint32_t format) {
    switch (format) {
        case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30:
        case 31: case 33: case 36: case 37:
            return true;
        default:
            return false;
    }
}

// Groups items of equal key by material before it looks at distance, so fewer material changes are
// needed at the price of a strict front to back order.
int Renderer::CompareOpaqueItemsByMaterial(const RenderItem& a, const RenderItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    if (const int order = CompareAddresses(a.material, b.material)) return order;
    if (const int order = CompareFloats(a.distance, b.distance)) return order;
    if (const int order = CompareAddresses(a.object, b.object)) return order;
    return a.subset < b.subset ? -1 : (a.subset > b.subset ? 1 : 0);
}

// Larger keys come first, so an item with the occluder bit and priority 5 (0x105) precedes one
// with priority 200 and no bit. Within a key the nearest comes first, which lets near surfaces
// fill the depth buffer before those they hide.
int Renderer::CompareOpaqueItems(const RenderItem& a, const RenderItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    if (const int order = CompareFloats(a.distance, b.distance)) return order;
    if (const int order = CompareAddresses(a.object, b.object)) return order;
    return a.subset < b.subset ? -1 : (a.subset > b.subset ? 1 : 0);
}

int Renderer::CompareTransparentItems(const RenderItem& a, const RenderItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    // The arguments are swapped to sort the farthest first: squared distances of 100 and 25 put
    // the item with 100 ahead, as blending needs.
    if (const int order = CompareFloats(b.distance, a.distance)) return order;
    if (const int order = CompareAddresses(a.object, b.object)) return order;
    return a.subset < b.subset ? -1 : (a.subset > b.subset ? 1 : 0);
}

// Accepts at once when the box's centre lies in the frustum, and otherwise tests the global box
// around its eight corners. For a rotated subset that box is larger than the subset, so one just
// outside the view may be kept.
bool Renderer::IsSubsetInFrustum(const Box& box, const Transform& transform) const {
    // A clean transform's points go through its global matrix, as LocalToGlobal takes them, here inline.
    const bool clean = !transform.IsDirty();
    const Matrix44& m = transform.globalMatrix;
    const auto toGlobal = [clean, &m, &transform](Vector3& p) {
        if (clean) {
            p = Vector3(m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                        m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                        m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]);
        } else {
            // The stored global matrix of a dirty transform may be out of date, so its points take
            // the full conversion.
            transform.LocalToGlobal(p, true, true, true, true);
        }
    };
    Vector3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    toGlobal(centre);
    bool inside = true;
    // A distance of 0 or more is the inner side of a plane. After the first failure the remaining
    // planes are no longer measured.
    for (const Plane& plane : m_viewFrustum.planes) inside = inside && plane.GetDistance(centre) >= 0.0f;
    if (inside) return true;

    Box global;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the index choose the corner: 5 is binary 101 and takes the largest x, the
        // smallest y and the largest z.
        Vector3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                  (corner & 4) ? box.max.z : box.min.z);
        toGlobal(p);
        if (corner == 0) {
            // The first corner starts the box, so the values of a default Box never enter the
            // minimum or maximum.
            global = Box(p, p);
        } else {
            global.min = Vector3(std::min(global.min.x, p.x), std::min(global.min.y, p.y), std::min(global.min.z, p.z));
            global.max = Vector3(std::max(global.max.x, p.x), std::max(global.max.y, p.y), std::max(global.max.z, p.z));
        }
    }
    return m_viewFrustum.IntersectsBox(global) != kFrustumOutside;
}

// Rebuilds all three lists from nothing. With a null camera they stay empty and hold no items of
// an earlier view.
void Renderer::BuildSubsetRenderLists(Object* camera) {
    m_opaqueList.RemoveAll(false);
    m_transparentList.RemoveAll(false);
    m_curveList.RemoveAll(false);
    if (camera == nullptr) return;
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const float projectionFactor = GetProjectionFactor(camera);
    const float time = m_device->GetAnimationTime();

    for (Object* object : m_visibleShapeObjects) {
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        if (shape == nullptr) continue;
        GFXMeshInstance* instance = shape->GetMeshInstance();
        GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        // A shape with curves but no mesh goes on, possibly without an instance. That is why the
        // values below fall back to no options and full opacity.
        if (mesh == nullptr && shape->GetCurveCount() == 0) continue;

        RenderItem item{};
        item.object = object;
        // The squared length is enough because distances are only compared with each other.
        item.distance = (object->GetBoundingSphere().center - eye).GetSquaredLength();
        item.size = ComputeSizeFactor(object->GetBoundingBox(), eye, projectionFactor);
        item.fade = GetFadeFactor(object);
        const Transform& transform = object->GetTransform();
        const uint32_t options = instance != nullptr ? instance->GetOptions() : 0;
        const uint32_t meshOptions = instance != nullptr ? instance->GetMeshOptions() : 0;
        const bool skinned = (options & GFXMeshInstance::kOptionSkinned) != 0;
        const bool billboard = (meshOptions & (GFXMeshInstance::kMeshOptionBillboard |
                                               GFXMeshInstance::kMeshOptionBillboardAxisY)) != 0;
        const float instanceOpacity = instance != nullptr ? instance->GetOpacity() / 255.0f : 1.0f;

        const uint32_t subsets = mesh != nullptr ? mesh->GetSubsetCount() : 0;
        for (uint32_t i = 0; i < subsets; ++i) {
            GFXMeshSubset* subset = mesh->GetSubset(i);
            if (subset == nullptr) continue;
            GFXMaterial* material = instance->GetSubsetMaterial(i);
            const GFXTexture* overrideTexture = instance->GetSubsetEffectMap0OverrideTexture(i, time);
            const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            if (vertices == nullptr || vertices->GetVertexCount() == 0) continue;
            // Skinning and billboarding move the drawn vertices away from what the stored box and
            // the transform describe, so such subsets are not tested and stay in.
            if (!skinned && !billboard && !IsSubsetInFrustum(subset->GetBoundingBox(), transform)) continue;
            // A subset without a material is drawn with the renderer's substitute, and dropped
            // only if that is absent too.
            if (material == nullptr) material = m_missingMaterial;
            if (material == nullptr) continue;
            // Index culling is done only from a size factor of 1 upwards; smaller objects skip it.
            // The used index count is read after CullSubset has run, and a count of 0 drops the
            // subset.
            if ((options & GFXMeshInstance::kOptionCulling) != 0 && instance->GetCullingIndexBuffer(i) != nullptr &&
                item.size >= 1.0f) {
                if (!instance->CullSubset(i, m_viewFrustum, &transform.GetInverseGlobalMatrix(),
                                          &transform.globalMatrix)) {
                    continue;
                }
                if (instance->GetCullingIndexBuffer(i)->GetUsedIndexCount() == 0) continue;
            }

            const uint32_t flags = material->GetFlags();
            const GFXMeshInstance::SubsetOverride* record = instance->GetSubsetOverrideRecord(i);
            // A batch draws several subsets together, so a subset qualifies only if nothing about
            // it needs its own draw. A fading object is ruled out, for instance at a fade of 0.5.
            // The tests that follow can only take the permission away.
            bool batchable = vertices->GetVertexCount() <= m_batchVertexMargin && IsBatchableFormat(vertices->GetFormat()) &&
                             (flags & kUnbatchableMaterialFlags) == 0 && material->GetEffectMapBlendMode() != 10 &&
                             !skinned && item.fade > kOpaqueLimit;
            if ((options & GFXMeshInstance::kOptionLightmap) != 0 && (options & GFXMeshInstance::kOptionLightmapUVs) != 0 &&
                instance->GetSubsetLightmapUVBuffer(i) != nullptr) {
                batchable = false;
            }
            // The mask leaves out bits 0x800 and 0x1000, so a record with flags 0x1800 can still
            // be batched and one with 0x1801 cannot. With overrides enabled, a modifier on effect
            // map 0 rules out the batch whatever its mode.
            if ((options & GFXMeshInstance::kOptionSubsetOverrides) != 0 &&
                ((record != nullptr && (record->flags & kUnbatchableOverrideFlags) != 0) ||
                 (flags & kMaterialFlagEffectMap0TexCoordModifier) != 0)) {
                batchable = false;
            }
            if ((flags & kMaterialFlagEffectMap0TexCoordModifier) != 0 &&
                !IsBatchableModifier(material->GetEffectMap0TexCoordModifier())) {
                batchable = false;
            }
            if ((flags & kMaterialFlagEffectMap1TexCoordModifier) != 0 &&
                !IsBatchableModifier(material->GetEffectMap1TexCoordModifier())) {
                batchable = false;
            }
            // The item is reused for the next subset, so the flags are assigned anew and not added
            // to those of the previous one.
            item.flags = batchable ? kSubsetItemBatchable : 0;
            if ((options & GFXMeshInstance::kOptionVertexColors) != 0 && instance->GetSubsetVertexColorBuffer(i) != nullptr) {
                item.flags |= kSubsetItemVertexColors;
            }

            // One reason is enough to blend. An instance opacity of 254 at full fade gives about
            // 0.996, which is below the limit, while 255 gives exactly 1 and leaves the decision
            // to the other tests.
            const bool transparent =
                instanceOpacity * item.fade < kOpaqueLimit || IsTransparentMaterial(material) ||
                (overrideTexture != nullptr && IsAlphaTextureFormat(overrideTexture->GetFormat())) ||
                (record != nullptr && record->opacityFactor > kSubsetListsEpsilon && record->opacity < kOpaqueLimit);
            item.vertexFormat = vertices->GetFormat();
            item.key = material->GetSortPriority();
            // Only opaque items get the occluder bit. In the transparent list it would lift an
            // item out of its place among those of equal priority and spoil the back to front
            // order.
            if (!transparent && (meshOptions & GFXMeshInstance::kMeshOptionDynamicOccluder) != 0) item.key |= kOccluderKey;
            item.material = material;
            item.meshInstance = instance;
            item.subset = i;
            (transparent ? m_transparentList : m_opaqueList).Add(item);
        }

        // Curves take over the object's distance, size and fade, which the curve pass reads for
        // detail and opacity. The copy may still hold values of the last mesh subset, so flags,
        // key and material are reset. The curve list is not sorted and keeps the order of the
        // visible objects.
        for (uint32_t c = 0; c < shape->GetCurveCount(); ++c) {
            RenderItem curveItem = item;
            curveItem.flags = 0;
            curveItem.key = 0;
            curveItem.material = nullptr;
            curveItem.curve = shape->GetCurveAt(c);
            curveItem.subset = c;
            m_curveList.Add(curveItem);
        }
    }

    // The device's material ordering is off on this platform: opaque items go by key, then front to back.
    SortItems(m_opaqueList, [](const RenderItem& a, const RenderItem& b) { return CompareOpaqueItems(a, b) < 0; });
    // Sorted once all objects are in, since blending depends on the order across objects and not
    // just within one.
    SortItems(m_transparentList,
              [](const RenderItem& a, const RenderItem& b) { return CompareTransparentItems(a, b) < 0; });
}

}  // namespace EngineCore
}  // namespace Nalvora
