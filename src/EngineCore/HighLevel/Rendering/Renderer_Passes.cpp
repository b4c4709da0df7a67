// The renderer's geometry passes: the opaque list front to back (issuing the view's occlusion queries once the
// dynamic occluders are in the depth buffer) and the transparent list back to front. Each item gets its
// transform, skinning palette, lights, projectors, fog flags, streams, overrides and screen-size fades before
// the device draws it.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Serves both as the smallest span worth dividing by and as the tolerance when two opacities are
// compared.
constexpr float kEpsilon = 1e-6f;
constexpr uint8_t kItemBatchable = 0x2;
constexpr uint8_t kItemVertexColors = 0x4;
// Material flags the passes read.
constexpr uint32_t kMaterialTangentFlags = 0x100004;  // normal map texture or clip
constexpr uint32_t kMaterialOutline = 0x400000;
constexpr uint32_t kMaterialDepthPreDraw2 = 0x1;  // second word: the material may be drawn depth first
// An effect map blend mode that needs tangents even when the material has neither of the tangent
// flags.
constexpr uint8_t kTangentBlendMode = 10;
// Index of the draws the step observer sees.
constexpr uint32_t kDrawDepthOnly = 0;
// These numbers go only to the step observer; the device draw does not depend on them.
constexpr uint32_t kDrawColor = 1;
constexpr uint32_t kDrawOutline = 2;

bool HasPerPixelLighting(const GFXDevice* device) {
    const GFXDeviceCaps& caps = device->GetCaps();
    return caps.hasVertexPrograms != 0 && caps.hasFragmentPrograms != 0;
}

// Whether the device draws a transparent item's depth before its colour: a hardware device with programs.
bool HasDepthPreDraw(const GFXDevice* device) {
    const GFXDeviceCaps& caps = device->GetCaps();
    return caps.hardwareRendering != 0 && caps.hasFragmentPrograms != 0;
}

// 1 below the minimum, 0 above the fade size, a straight line between.
float ScreenSizeFade(float size, float minimum, float fade) {
    // With minimum 0.1 and fade 0.3, a size of 0.2 gives 1 - 0.1 * 5 = 0.5. If both limits are
    // equal and the size matches them, the span is zero and the guard yields 1 instead of dividing
    // by zero.
    if (size < minimum) return 1.0f;
    if (size > fade) return 0.0f;
    const float span = fade - minimum;
    return 1.0f - (size - minimum) * (std::fabs(span) < kEpsilon ? 0.0f : 1.0f / span);
}

// Clamps to 0..255 and truncates rather than rounds, so 0.5 becomes 127.
uint32_t FactorByte(float value) {
    const float scaled = value * 255.0f;
    return scaled <= 0.0f ? 0u : (scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled));
}

}  // namespace

// Draws with whatever is bound at the time: buffers, material, overrides, lights and depth state
// must all be set before the call. That is why the depth-only, colour and outline draws of one
// item can share it, changing only the state that differs.
void Renderer::DrawSubset(uint32_t which, bool wireframeOutline, float opacity, float depthOffset, float lineWidth) {
    Observe(kStepDrawSubset, which);
    m_device->DrawLitPrimitives(wireframeOutline, wireframeOutline, 15, opacity, depthOffset, lineWidth);
}

void Renderer::IssueOcclusionQueries(Object* camera) {
    // Set before the early return, so a view without a manager or camera attributes counts as done
    // and the list loop does not call again for each later item.
    m_queriesIssued = true;
    ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (m_occlusionQueryManager == nullptr || attributes == nullptr) return;
    Observe(kStepIssueOcclusionQueries);
    // Unless the volumes are to be shown, colour and depth writes are both off: the volumes are
    // tested against the depth buffer but leave no mark on the picture or on the depth later items
    // are tested against.
    const uint8_t show = m_occlusionQueryManager->GetShowVolumes() ? 1 : 0;
    m_device->SetColorWriteEnable(show);
    m_device->SetDepthTest(1, show);
    if (m_currentScene != nullptr) {
        m_occlusionQueryManager->SetPotentiallyOccludedObjectMaxSize(
            m_currentScene->GetSettings().potentiallyOccludedObjectMaxSize);
    }
    m_occlusionQueryManager->IssueQueries(attributes);
    // The call can come in the middle of the opaque list, so the colour and depth writes that list
    // relies on are put back before returning.
    m_device->SetColorWriteEnable(1);
    m_device->SetDepthTest(1, 1);
}

// Only the main view issues occlusion queries; for other views mainView is false and the list is
// just drawn.
bool Renderer::DrawOpaqueSubsets(Object* camera, bool mainView) {
    Observe(kStepDrawOpaqueSubsets);
    DrawSubsetList(m_opaqueList, camera, mainView, false);
    return true;
}

// Passes false for mainView, so this list issues no queries.
bool Renderer::DrawTransparentSubsets(Object* camera) {
    Observe(kStepDrawTransparentSubsets);
    DrawSubsetList(m_transparentList, camera, false, true);
    return true;
}

// Draws one list in its given order. Each item is either drawn at once or appended to the runtime
// batch, which is drawn when its run ends. The order of the list matters: the queries go out at
// the first item that is not a dynamic occluder, so occluders must come first to count.
void Renderer::DrawSubsetList(Array<RenderItem>& list, Object* camera, bool mainView, bool transparent) {
    const bool perPixelCapable = HasPerPixelLighting(m_device);
    // In other pass modes no item is drawn, but the reset at the end still runs.
    if (m_passMode == 0 || m_passMode == 3) {
        m_device->SetColorWriteEnable(1);
        m_device->SetDepthTest(1, transparent ? 0 : 1);
        // Marking the queries as issued up front is what suppresses them for transparent lists and
        // secondary views.
        m_queriesIssued = !mainView || transparent;
        static const Scene::Settings kDefaultSettings;
        const Scene::Settings& settings = m_currentScene != nullptr ? m_currentScene->GetSettings() : kDefaultSettings;
        const bool depthPreDraw = HasDepthPreDraw(m_device);

        auto batchedVertices = [this] {
            return m_currentBatchVertexBuffer != nullptr ? m_currentBatchVertexBuffer->GetUsedVertexCount() : 0u;
        };
        uint32_t aloneIndex = 0xFFFFFFFFu;  // an item the batch refused, drawn again on its own
        // The index can step back by one: when the batch refuses an item, the batch is drawn in
        // this turn and the same item is visited again.
        for (uint32_t index = 0; index < list.GetCount(); ++index) {
            const RenderItem& item = list[index];
            Object* object = item.object;
            GFXMeshInstance* instance = item.meshInstance;
            GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
            GFXMeshSubset* subset = mesh != nullptr ? mesh->GetSubset(item.subset) : nullptr;
            GFXMaterial* material = item.material;
            if (subset == nullptr || material == nullptr) continue;
            const GFXMeshInstance::SubsetOverride* record = instance->GetSubsetOverrideRecord(item.subset);
            const Vector2 uvOffset = record != nullptr ? record->effectMap0UVOffset : Vector2(0.0f, 0.0f);
            const Vector2 uvScale = record != nullptr ? record->effectMap0UVScale : Vector2(1.0f, 1.0f);
            const float size = item.size;
            const uint32_t flags = material->GetFlags();

            // The first item that is not a dynamic occluder triggers the queries before its own
            // draw, so the depth buffer then holds the occluders and nothing from later in this
            // list.
            if (!m_queriesIssued && (instance->GetMeshOptions() & GFXMeshInstance::kMeshOptionDynamicOccluder) == 0) {
                IssueOcclusionQueries(camera);
            }
            instance->ResetTime();
            SetupObjectTransform(camera, object, instance);
            BindSkinningMatrices(mesh, instance, subset);
            // The lists must be emptied before lights and projectors are chosen, or those of the
            // previous item would also reach this one.
            ClearDeviceDrawLists();
            if ((flags & kMaterialFlagReceivesDynamicLights) != 0) {
                SelectObjectLights(object, subset->GetBoundingBox(), instance->GetLightMask());
            }
            const bool projectorLit = ApplyProjectorsToObject(object, instance->GetProjectorMask());
            m_device->SetProjectorsEnabled(projectorLit);

            // Fog: height fog alone reaches only what goes below its level.
            if ((flags & kMaterialFlagFog) == 0) {
                m_device->SetDrawFogFlags(0, 0, 0, 0);
            } else if (m_fogFlags[1] && !m_fogFlags[0]) {
                const uint8_t below = subset->GetBoundingBox().min.y < m_heightFogLevel ? 1 : 0;
                m_device->SetDrawFogFlags(below, below, 0, 0);
            } else {
                // The last flag needs all three fog flags on. With only m_fogFlags[0] on, the call
                // gets 1, 0, 1, 0.
                m_device->SetDrawFogFlags(m_fogFlags[0], m_fogFlags[1], m_fogFlags[0],
                                          m_fogFlags[0] && m_fogFlags[1] && m_fogFlags[2]);
            }

            // An instance can need tangents that its material does not ask for, when its override
            // record supplies a normal map.
            const bool needsTangents = (flags & kMaterialTangentFlags) != 0 ||
                                       material->GetEffectMapBlendMode() == kTangentBlendMode ||
                                       (record != nullptr && record->maps[kGFXOverrideNormalMap] != nullptr);
            if (needsTangents && (subset->GetFlags() & GFXMeshSubset::kFlagTangents) == 0) subset->ComputeVertexTangents();

            GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            GFXIndexBuffer* indices = nullptr;
            GFXIndexBuffer* culled = instance->GetCullingIndexBuffer(item.subset);
            // The culled indices are used only at a size of 1.0 or more, with the culling option
            // on and a buffer present; otherwise the size picks a detail level.
            if (size >= 1.0f && (instance->GetOptions() & GFXMeshInstance::kOptionCulling) != 0 && culled != nullptr) {
                indices = culled;
            } else {
                indices = subset->SelectLODIndexBuffer(size);
            }
            const uint32_t options = instance->GetOptions();
            GFXVertexBuffer* colors =
                (options & GFXMeshInstance::kOptionVertexColors) != 0 ? instance->GetSubsetVertexColorBuffer(item.subset)
                                                                      : nullptr;
            GFXVertexBuffer* tangents = needsTangents ? subset->GetTangentBuffer() : nullptr;
            GFXVertexBuffer* lightmapUVs =
                (options & GFXMeshInstance::kOptionLightmapUVs) != 0 ? instance->GetSubsetLightmapUVBuffer(item.subset)
                                                                     : nullptr;
            GFXTexture* lightmap = (options & GFXMeshInstance::kOptionLightmap) != 0 ? instance->GetLightmap() : nullptr;
            // Colour and lightmap coordinate lists come from records unchecked against the mesh: a stream shorter
            // than the subset's vertices would be read past by the driver, so it is left out of the draw.
            const uint32_t vertexCount = vertices != nullptr ? vertices->GetVertexCount() : 0;
            if (colors != nullptr && colors->GetVertexCount() < vertexCount) colors = nullptr;
            if (lightmapUVs != nullptr && lightmapUVs->GetVertexCount() < vertexCount) lightmapUVs = nullptr;

            // Runtime batching: a run of small items of one material and vertex format costs one draw. An item
            // the batch cannot take is drawn alone and the batch emptied afterwards.
            bool batchDraw = false;
            bool flushAfter = false;
            // An item joins when it matches its successor, or when a run is already open and it
            // closes that run. For A, B, C alike followed by a different D: A and B are appended
            // and skipped, C is appended and the batch is drawn in C's turn. An item with no open
            // run and no matching successor bypasses the batch.
            if (m_useAutomaticRuntimeBatching) {
                const RenderItem* next = index + 1 < list.GetCount() ? &list[index + 1] : nullptr;
                bool canJoin = !projectorLit && next != nullptr && (item.flags & kItemBatchable) != 0 &&
                               (next->flags & kItemBatchable) != 0 && next->material == material &&
                               next->vertexFormat == item.vertexFormat &&
                               (next->flags & kItemVertexColors) == (item.flags & kItemVertexColors);
                // The occlusion queries follow the last dynamic occluder: a batch never spans that point, so the
                // occluders are drawn before the queries are issued.
                if (canJoin && !m_queriesIssued) {
                    const uint32_t occluder = GFXMeshInstance::kMeshOptionDynamicOccluder;
                    canJoin = (instance->GetMeshOptions() & occluder) == (next->meshInstance->GetMeshOptions() & occluder);
                }
                if (canJoin && transparent) {
                    // A draw takes one opacity for all its geometry, so neighbours must match.
                    // Opacities of 200 and 201 differ by about 0.004 after the division, far above
                    // the tolerance, and so split the run.
                    canJoin = std::fabs(instance->GetOpacity() / 255.0f - next->meshInstance->GetOpacity() / 255.0f) < kEpsilon;
                }
                // The item just refused is kept out of the batch on its second visit; otherwise it
                // would be offered again to the batch that was flushed after the first.
                if ((canJoin || m_passFlag) && index != aloneIndex) {
                    const uint32_t before = batchedVertices();
                    const bool appended = AppendToBatch(vertices, indices, colors, uvOffset, uvScale);
                    if (canJoin && appended) {
                        m_passFlag = true;
                        continue;
                    }
                    m_passFlag = false;
                    flushAfter = true;
                    // An item the batch refused (out of room, a lock that failed) is drawn alone after the batch,
                    // never dropped; an empty batch is not drawn at all.
                    const uint32_t after = batchedVertices();
                    batchDraw = after > 0;
                    // An unchanged vertex count means this item is not in the batch. If the batch
                    // holds 300 vertices and refuses an item, both counts are 300: the 300 are
                    // drawn now and the item gets another turn. If the batch was empty, the item
                    // is drawn directly in this turn.
                    if (after <= before && batchDraw) aloneIndex = index;
                    if (batchDraw) {
                        // The batch holds vertices from objects with different transforms, drawn
                        // under one identity matrix, so they must already be in world space when
                        // appended. Lights, fog and fades stay those set for the item at hand.
                        const Matrix44 identity;
                        m_device->SetWorldMatrix(identity, &identity);
                        vertices = m_currentBatchVertexBuffer;
                        if (colors != nullptr) colors = m_currentBatchVertexBuffer;
                        indices = m_currentBatchIndexBuffer;
                    }
                }
            }

            // Screen-size fades: normal mapping and specular light fade out as the object gets small.
            const float normalFade = tangents != nullptr ? ScreenSizeFade(size, settings.normalMappingMinScreenSize,
                                                                          settings.normalMappingFadeScreenSize)
                                                         : 0.0f;
            // An override colour keeps its blend factor in the low byte, so 0 leaves the
            // material's specular colour alone.
            uint32_t specular = record != nullptr ? record->specularColor : 0;
            if (size <= settings.specularLightingFadeScreenSize) {
                const float t = size >= settings.specularLightingMinScreenSize
                                    ? 1.0f - ScreenSizeFade(size, settings.specularLightingMinScreenSize,
                                                            settings.specularLightingFadeScreenSize)
                                    : 0.0f;
                // Here t is the share of specular light kept, from 0 at the minimum size to 1 at
                // the fade size. At 1 the override stays untouched.
                if (t < 0.999999f) {
                    if (record == nullptr || (record->specularColor & 0xFF) == 0) {
                        // Black in the colour bytes with 1 - t as the factor darkens the
                        // material's own specular. With minimum 0.1, fade 0.3 and size 0.15, t is
                        // 0.25 and the factor byte is 191.
                        specular = FactorByte(1.0f - t);
                    } else {
                        // The single override slot must carry both the instance's colour and the
                        // fade. The two are therefore combined here: material towards override by
                        // the override's factor, then towards black by 1 - t. The factor is then
                        // forced to 255 so the result fully replaces the material's colour.
                        uint32_t color = LerpColor(material->GetSpecularColor(), record->specularColor,
                                                   static_cast<float>(record->specularColor & 0xFF) / 255.0f);
                        color = LerpColor(color, 0, 1.0f - t);
                        specular = (color & ~0xFFu) | 0xFFu;
                    }
                }
            }
            // The size limit can only withdraw per-pixel lighting; it cannot enable it on a device
            // without both kinds of program.
            m_device->SetPerPixelLightingAllowed(perPixelCapable && size > settings.perPixelLightingMinScreenSize);
            m_device->SetPrimitiveType(subset->GetPrimitiveType());
            m_device->SetCurrentVertexBuffer(vertices);
            m_device->SetCurrentIndexBuffer(indices);
            m_device->SetCurrentVertexColorBuffer(colors);
            m_device->SetCurrentTangentBuffer(tangents);
            m_device->SetLightmap(lightmap, lightmapUVs);
            m_device->SetCurrentMaterial(material);

            if (batchDraw) {
                // A batch may hold several instances, so no single instance's overrides are
                // applied to it. Each item's first effect map offset and scale were passed to
                // AppendToBatch instead.
                ResetDeviceMaterialOverrides();
            } else {
                // A default record stands in when the instance has none, so every override is
                // written for each unbatched item and none carries over from the item before.
                const GFXMeshInstance::SubsetOverride neutral;
                const GFXMeshInstance::SubsetOverride& o = record != nullptr ? *record : neutral;
                m_device->SetColorOverride(0, o.emissiveColor);
                m_device->SetColorOverride(1, o.ambientColor);
                m_device->SetColorOverride(2, o.diffuseColor);
                m_device->SetColorOverride(3, specular);
                m_device->SetFresnelOverride(o.fresnelColor, o.fresnelFactor);
                // Shininess and its factor are scaled from 0..255 to 0..1 for the device.
                m_device->SetShininessOverride(o.shininess / 255.0f, o.shininessFactor / 255.0f);
                for (uint32_t map = 0; map < GFXMeshInstance::SubsetOverride::kMapCount; ++map) {
                    m_device->SetMapOverride(static_cast<GFXMapOverride>(map), o.maps[map],
                                             static_cast<GFXMapKind>(o.mapKinds[map]));
                }
                m_device->SetEffectIntensityOverride(record != nullptr ? o.effectIntensity : 1.0f, o.effectIntensityFactor);
                m_device->SetOpacityOverride(record != nullptr ? o.opacity : 1.0f, o.opacityFactor);
                m_device->SetOpacityThresholdOverride(o.opacityThreshold, o.opacityThresholdFactor);
                m_device->SetEffectMapTexTransform(
                    0, GFXDevice::TexCoordTransform{{o.effectMap0UVOffset.x, o.effectMap0UVOffset.y},
                                                    {o.effectMap0UVScale.x, o.effectMap0UVScale.y},
                                                    {o.effectMap0UVRotation.x, o.effectMap0UVRotation.y,
                                                     o.effectMap0UVRotation.z}});
                m_device->SetEffectMapTexTransform(
                    1, GFXDevice::TexCoordTransform{{o.effectMap1UVOffset.x, o.effectMap1UVOffset.y},
                                                    {o.effectMap1UVScale.x, o.effectMap1UVScale.y},
                                                    {o.effectMap1UVRotation.x, o.effectMap1UVRotation.y,
                                                     o.effectMap1UVRotation.z}});
            }
            // Set outside the branch above, so it applies to batches as well as single items.
            m_device->SetNormalMapFade(normalFade);

            const float instanceOpacity = instance->GetOpacity() / 255.0f;
            // The item's fade counts only in the transparent list: a fade of 0.5 with an instance
            // opacity of 204 gives 0.5 * 0.8 = 0.4.
            const float opacity = transparent ? item.fade * instanceOpacity : instanceOpacity;
            const float depthOffset = static_cast<float>(material->GetDepthOffset());
            if (!transparent) {
                DrawSubset(kDrawColor, false, opacity, depthOffset, 1.0f);
            } else {
                const bool writesDepth = (flags & kMaterialFlagDepthWrite) != 0;
                // The depth-first draw is limited to geometry of at least 8 vertices whose
                // material permits it. For a batch, the count is that of the batch buffer, which
                // has replaced the item's own by now.
                const bool preDraw = depthPreDraw && vertices != nullptr && vertices->GetVertexCount() > 7 &&
                                     (material->GetFlags2() & kMaterialDepthPreDraw2) != 0;
                if (writesDepth && preDraw) {
                    // Depth is laid down first with colour writes and projectors off. The colour
                    // draw that follows still tests depth but no longer writes it, so surfaces
                    // hidden behind the item's own nearest ones are not blended in.
                    m_device->SetColorWriteEnable(0);
                    m_device->SetDepthTest(1, 1);
                    m_device->SetProjectorsEnabled(false);
                    DrawSubset(kDrawDepthOnly, false, opacity, depthOffset, 1.0f);
                    m_device->SetProjectorsEnabled(projectorLit);
                    m_device->SetColorWriteEnable(1);
                    m_device->SetDepthTest(1, 0);
                } else {
                    m_device->SetColorWriteEnable(1);
                    // Without the depth-first draw, the material decides whether the colour draw
                    // writes depth. This is set for each item, since the previous one may have
                    // left either state.
                    m_device->SetDepthTest(1, writesDepth ? 1 : 0);
                }
                DrawSubset(kDrawColor, false, opacity, depthOffset, 1.0f);
            }

            if ((flags & kMaterialOutline) != 0 && m_blackMaterial != nullptr) {
                // The outline redraws the same geometry with the buffers and transform still
                // bound. The item's colour, Fresnel, shininess and map overrides are cleared
                // first, or they would tint or texture the black lines.
                m_device->SetCurrentMaterial(m_blackMaterial);
                for (uint32_t c = 0; c < 4; ++c) m_device->SetColorOverride(c, 0);
                m_device->SetFresnelOverride(0, 0.0f);
                m_device->SetShininessOverride(0.0f, 0.0f);
                for (uint32_t map = 0; map < kGFXOverrideCount; ++map) {
                    m_device->SetMapOverride(static_cast<GFXMapOverride>(map), nullptr);
                }
                if (transparent) {
                    m_device->SetOpacityOverride(0.0f, 0.0f);
                    m_device->SetOpacityThresholdOverride(0.0f, 0.0f);
                }
                DrawSubset(kDrawOutline, true, opacity, depthOffset - 1.0f, 4.0f);
            }
            // The batch is emptied only after the outline, because both draws read its buffers.
            if (flushAfter) FlushBatch();
            // The refused item again, on its own (the loop's step brings the index back to it).
            if (aloneIndex == index && batchDraw) --index;
        }
        // Covers an empty list or one made up entirely of dynamic occluders, where no item in the
        // loop triggered the queries.
        if (!m_queriesIssued) IssueOcclusionQueries(camera);
        m_passFlag = false;
    }

    // Final reset: the device keeps nothing of the last item.
    ClearDeviceDrawLists();
    ResetDeviceMaterialOverrides();
    // Back to what the device can do, undoing the last item's size limit.
    m_device->SetPerPixelLightingAllowed(perPixelCapable);
    m_device->SetCurrentVertexBuffer(nullptr);
    m_device->SetCurrentIndexBuffer(nullptr);
    m_device->SetCurrentVertexColorBuffer(nullptr);
    m_device->SetCurrentTangentBuffer(nullptr);
    m_device->SetLightmap(nullptr, nullptr);
    m_device->SetCurrentMaterial(nullptr);
}

}  // namespace EngineCore
}  // namespace Nalvora
