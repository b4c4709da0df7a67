// The shadow passes of a frame: per light record the depth pass (its casters drawn from the light into the shadow
// buffers) and the receiver pass (its receiver subsets drawn again over the frame with the lookup into those maps),
// and for soft shadows the frame's alpha turned into a mask, blurred and composed into the frame. Every pass puts
// back the device state it changed.
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

#include <cmath>
#include <initializer_list>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Runs the device through one frame of shadows. Render saves the state, clears the soft mask, and
// then handles the records in turn: RenderShadowMap fills the maps through DrawCaster, and
// RenderReceivers binds those maps and draws the record's keys through DrawReceiverSubset. The
// soft mask is blurred and composed after the last record, since the receiver passes of all lights
// gather in it. A failed step lowers the result but does not stop the frame. m_casterMaterial is
// rewritten for each caster subset, and m_softShadowsActive may be switched off at the start of
// the frame.
constexpr float kPointFacePassKind = -1.0f;
constexpr float kDirectionalPassKind = -2.0f;
constexpr uint32_t kClearToAlphaZero = 0xFFFFFF00u;

// The view and projection matrices of the device and the viewport rectangle of its render target.
struct SavedView {
    Matrix44 view;
    Matrix44 inverseView;
    Matrix44 projection;
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GFXRenderTarget* target = nullptr;

    // Without the viewport the target stays null, which is also how Restore knows to leave the
    // rectangle alone. The target is held by plain pointer, so it must outlive the saved view.
    void Take(GFXDevice* device, bool withViewport) {
        view = device->GetViewMatrix();
        inverseView = device->GetInverseViewMatrix();
        projection = device->GetProjectionMatrix();
        target = withViewport ? device->GetRenderTarget() : nullptr;
        if (target != nullptr) {
            // The four values are copied because the passes change the target's viewport before
            // Restore needs the old one.
            for (int i = 0; i < 4; ++i) viewport[i] = target->GetViewport()[i];
        }
    }
    void Restore(GFXDevice* device) const {
        if (target != nullptr) target->SetViewport(viewport);
        device->SetViewMatrix(view, &inverseView);
        device->SetProjectionMatrix(projection);
    }
};

// Texture formats whose texels carry alpha.
bool HasAlpha(uint32_t format) {
    static const uint8_t kFormats[] = {3, 5, 7, 9, 12, 13, 20, 21, 26, 27, 28, 30, 31, 33, 36, 37};
    for (uint8_t f : kFormats) {
        if (f == format) return true;
    }
    return false;
}

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Whether the buffer's depth is a sampled depth texture (else its colour texture holds packed depth).
bool HasDepthTexture(const ShadowRenderer::ShadowBuffer& buffer) {
    return buffer.depthTexture != nullptr && buffer.depthTexture->GetUsage() == kGFXTextureUsageRenderTarget;
}

// The colour, tangent and lightmap streams of an earlier draw are not the caster's or receiver's.
void ReleaseExtraStreams(GFXDevice* device) {
    device->SetCurrentVertexColorBuffer(nullptr);
    device->SetCurrentTangentBuffer(nullptr);
    device->SetLightmap(nullptr, nullptr);
}

// The subset's geometry for a draw at size factor g: the instance's own indices when it is drawn whole and has
// them, else the level of detail for g.
void SetSubsetGeometry(GFXDevice* device, const GFXMeshInstance* instance, const GFXMeshSubset* subset, uint32_t index,
                       float g) {
    device->SetCurrentVertexBuffer(subset->GetVertexBuffer());
    GFXIndexBuffer* own = instance->GetCullingIndexBuffer(index);
    // ComputeSizeFactor clamps to 1, so for its values the own indices are used just at full size;
    // anything smaller takes a level of detail.
    const bool useOwn = g >= 1.0f && (instance->GetOptions() & GFXMeshInstance::kOptionCulling) != 0 && own != nullptr;
    device->SetCurrentIndexBuffer(useOwn ? own : subset->SelectLODIndexBuffer(g));
    device->SetPrimitiveType(subset->GetPrimitiveType());
    ReleaseExtraStreams(device);
}

}  // namespace

// --- The frame ---

bool ShadowRenderer::Render(Object* camera) {
    // Nothing on the device has been saved yet, so a false result leaves without restoring. After
    // a true one the device, the renderer and the camera's attributes are used without checks,
    // which makes them part of what PrepareFrame has to vouch for.
    if (!PrepareFrame(camera)) return false;
    GFXDevice* device = GetDevice();
    const Scene* scene = m_renderer->GetCurrentScene();
    const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();

    SavedView saved;
    saved.Take(device, true);
    float fogDensity, fogNear, fogFar, fogHeight, fogHeightFactor, fogDistanceStart;
    uint32_t fogColor;
    device->GetFog(fogDensity, fogColor, fogNear, fogFar, fogHeight, fogHeightFactor, fogDistanceStart);
    const bool vertexPrograms = device->UsesVertexPrograms();
    const bool fragmentPrograms = device->UsesFragmentPrograms();
    const uint8_t* mask = device->GetColorWriteMask();
    // Copied by value: the getter returns a pointer, and the passes set new masks before the old
    // one is put back.
    const uint8_t savedMask[4] = {mask[0], mask[1], mask[2], mask[3]};
    const bool depthWrites = device->IsDepthWriteEnabled();
    // The texture slots the caller had filled come back too (held meanwhile, since the passes release them).
    GFXTexture* slots[2][kMaxCascadeCount];
    for (uint32_t j = 0; j < kMaxCascadeCount; ++j) {
        slots[0][j] = device->GetShadowDepthTexture(j);
        slots[1][j] = device->GetShadowPackedDepthTexture(j);
        for (GFXTexture* texture : {slots[0][j], slots[1][j]}) {
            if (texture != nullptr) texture->AddRef();
        }
    }

    // White fog over the receivers fades their shadow out with distance.
    float density = 0.001f;
    if (scene != nullptr && (scene->GetSettings().fogFlags & 0x1) != 0) density = scene->GetSettings().fogDensity;
    // Written as a negated comparison so that a NaN also ends at 0.001, like zero and negative
    // densities.
    if (!(density >= 0.001f)) density = 0.001f;
    device->SetFog(density, 0xFFFFFFFFu, attributes->GetNearDistance(), attributes->GetFarDistance(), fogHeight,
                   fogHeightFactor, fogDistanceStart);
    device->SetDrawFogFlags(1, 0, 0, 0);
    device->ResetShadowPass();
    device->ClearLightLists();
    if (scene != nullptr) device->SetShadowColor(scene->GetSettings().shadowAmbientColor);

    // Has to run before the first receiver pass, which adds into the alpha cleared here, and it
    // settles whether this frame is drawn with soft shadows at all.
    bool result = ClearSoftShadowMask();
    for (uint32_t r = 0; r < m_lightRecordCount; ++r) {
        // A point face has a single map, kept at cascade 0; other records draw as many maps as
        // their fit completed.
        const bool mapped =
            m_lightRecords[r].kind == kRecordPointFace ? RenderSingleShadowMap(r) : RenderCascadeShadowMaps(r);
        // The call is made before the && here and stands on its left below, so an earlier failure
        // does not skip a later pass.
        result = mapped && result;
        result = RenderReceivers(r) && result;
    }
    result = BlurAndComposeSoftShadows() && result;

    device->SetFog(fogDensity, fogColor, fogNear, fogFar, fogHeight, fogHeightFactor, fogDistanceStart);
    device->SetUseVertexPrograms(vertexPrograms);
    device->SetUseFragmentPrograms(fragmentPrograms);
    device->SetColorWriteMask(savedMask[0], savedMask[1], savedMask[2], savedMask[3]);
    device->SetDepthTest(1, depthWrites ? 1 : 0);
    // The caster material and the last subset's buffers are unbound, so that the next draw has to
    // set its own.
    device->SetCurrentMaterial(nullptr);
    device->SetCurrentVertexBuffer(nullptr);
    device->SetCurrentIndexBuffer(nullptr);
    for (uint32_t j = 0; j < kMaxCascadeCount; ++j) {
        // The device gets the texture back before the reference taken above is released; the other
        // way round, the last reference could go first.
        device->SetShadowDepthTexture(j, slots[0][j]);
        device->SetShadowPackedDepthTexture(j, slots[1][j]);
        for (GFXTexture* texture : {slots[0][j], slots[1][j]}) {
            if (texture != nullptr) texture->Release();
        }
    }
    saved.Restore(device);
    return result;
}

// --- Depth passes ---

bool ShadowRenderer::RenderSingleShadowMap(uint32_t record) { return RenderShadowMap(record, 0); }

// The result covers the device and the index only: a map that fails does not change it, and a
// record with no fitted cascades draws nothing and succeeds.
bool ShadowRenderer::RenderCascadeShadowMaps(uint32_t index) {
    GFXDevice* device = GetDevice();
    if (device == nullptr || index >= m_lightRecordCount) return false;
    const uint32_t cascades = m_lightRecords[index].cascadeCount;
    if (device->GetCaps().copyFrameAroundPasses == 0) {
        for (uint32_t c = 0; c < cascades; ++c) RenderShadowMap(index, c);
        return true;
    }
    // The maps are drawn into the frame itself: it is copied first and drawn back afterwards.
    SavedView saved;
    saved.Take(device, true);
    GFXRenderTarget* target = device->GetRenderTarget();
    if (target != nullptr) {
        // The whole frame has to be copied, not just the caller's rectangle. RenderShadowMap puts
        // back the viewport it finds, so the full one is still set when the copy is drawn, and the
        // caller's returns with Restore.
        target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        target->GetFrameCopyTexture(true);
    }
    for (uint32_t c = 0; c < cascades; ++c) RenderShadowMap(index, c);
    if (target != nullptr) target->DrawFrameCopy();
    saved.Restore(device);
    return true;
}

// Where the frame needs no copy, this is the plain single map.
bool ShadowRenderer::RenderSingleShadowMapPreservingFrame(uint32_t index) {
    GFXDevice* device = GetDevice();
    if (device == nullptr || device->GetCaps().copyFrameAroundPasses == 0) return RenderSingleShadowMap(index);
    // As around the cascades, but the viewport rectangle is left as it is. The copy is drawn back also when
    // the map fails: the pass may already have cleared the frame.
    SavedView saved;
    saved.Take(device, false);
    GFXRenderTarget* target = device->GetRenderTarget();
    if (target != nullptr) target->GetFrameCopyTexture(true);
    const bool result = RenderShadowMap(index, 0);
    if (target != nullptr) target->DrawFrameCopy();
    saved.Restore(device);
    return result;
}

// Draws the record's casters with the cascade's matrices, straight into the buffer when its frame
// buffer object binds, otherwise by way of the current target. The fit must have filled the
// matrices and the light frustum of this cascade.
bool ShadowRenderer::RenderShadowMap(uint32_t index, uint32_t cascade) {
    GFXDevice* device = GetDevice();
    if (device == nullptr || index >= m_lightRecordCount || cascade >= kMaxCascadeCount) return false;
    LightRecord& record = m_lightRecords[index];
    const uint32_t bufferIndex = record.bufferIndices[cascade];
    if (bufferIndex >= m_shadowBuffers.GetCount()) return false;
    const ShadowBuffer& buffer = m_shadowBuffers[bufferIndex];
    const float size = static_cast<float>(m_activeBufferSize);
    const GFXDeviceCaps& caps = device->GetCaps();
    GFXRenderTarget* target = device->GetRenderTarget();

    SavedView saved;
    saved.Take(device, true);
    if (caps.hasFramebufferObjects != 0) m_shadowMapBoundAsFBO = device->BindFBO(buffer.fbo);
    // Read once, so that the viewport, the copy and the final clear follow the same path.
    const bool bound = m_shadowMapBoundAsFBO;
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!bound && target != nullptr) {
        // Without the frame buffer the map is drawn into a corner of the frame and copied out.
        viewport[2] = target->GetWidth() > 0 ? Clamp01(size / target->GetWidth()) : 1.0f;
        // The rectangle is a share of the frame: a 1024 map in a 1280 by 720 frame takes 0.8 of
        // the width, and 1024 / 720 is clamped to the full height.
        viewport[3] = target->GetHeight() > 0 ? Clamp01(size / target->GetHeight()) : 1.0f;
    }
    if (target != nullptr) target->SetViewport(viewport);

    const bool depthTexture = HasDepthTexture(buffer);
    // With a depth texture the colour is of no use and its writes go off. Without one the depth is
    // packed into the colour, which therefore has to be cleared to all ones and kept writable.
    if (depthTexture) {
        device->Clear(0, 1, 1, 1, device->GetClearColor(), 1, 1, 1, 1);
        device->SetColorWriteEnable(0);
    } else {
        device->Clear(1, 1, 1, 1, 0xFFFFFFFFu, 1, 1, 1, 1);
        device->SetColorWriteEnable(1);
    }
    device->SetDepthTest(1, 1);

    // Comes after the clear, which ran with the full viewport, so the border holds the cleared
    // value. For a 512 map the origin moves to 1/512 and the width shrinks by 2/512, leaving 510
    // texels to draw in.
    if (bound && caps.fullViewportShadowMaps == 0 && target != nullptr) {
        // One texel of border on each side stays clear.
        const float texel = std::fabs(size) < 1e-6f ? 0.0f : 1.0f / size;
        viewport[0] += texel;
        viewport[1] += texel;
        viewport[2] -= 2.0f * texel;
        viewport[3] -= 2.0f * texel;
        target->SetViewport(viewport);
    }

    device->SetViewMatrix(record.viewMatrices[cascade], nullptr);
    device->SetProjectionMatrix(record.projectionMatrices[cascade]);
    // One material serves all casters; DrawCaster rewrites its properties before each draw.
    device->SetCurrentMaterial(m_casterMaterial);
    m_renderer->ResetDeviceMaterialOverrides();
    device->ResetShadowPass();
    // The depth-pass flag also makes the fragment side write packed depth where the buffer has no depth texture.
    device->SetDepthPass(true);

    bool result = true;
    for (uint32_t i = 0; i < record.casters.GetCount(); ++i) {
        // The call stands first so that all casters are drawn. One that is culled or has no mesh
        // reports true and does not fail the map.
        result = DrawCaster(index, cascade, record.casters[i]) && result;
    }
    device->SetDepthPass(false);

    if (bound) {
        device->UnbindFBO();
    } else if (target != nullptr) {
        // The drawn corner is taken while the map's viewport is still set, as depth or as packed
        // colour to match the clear above.
        target->CopyFrameToTexture(depthTexture ? buffer.depthTexture : buffer.colourTexture);
    }
    saved.Restore(device);
    // Removes the map's drawing from the frame. It follows Restore so that it runs with the
    // caller's viewport and not the corner's.
    if (!bound) device->Clear(1, 1, 1, 1, device->GetClearColor(), 1, 1, 1, 1);
    return result;
}

// The caster list belongs to the whole record, so each caster is culled again here against the
// light frustum of the one cascade being drawn.
bool ShadowRenderer::DrawCaster(uint32_t index, uint32_t cascade, Object* object) {
    GFXDevice* device = GetDevice();
    const ObjectShapeAttributes* shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
    if (device == nullptr || shape == nullptr) return true;
    const LightRecord& record = m_lightRecords[index];
    const Frustum& frustum = record.lightFrustums[cascade];
    const Sphere& sphere = shape->GetCachedSphere();
    for (const Plane& plane : frustum.planes) {
        // The negated comparison skips a sphere that only touches the plane, such as radius 3 at
        // distance -3, and a NaN distance too.
        if (!(plane.GetDistance(sphere.center) > -sphere.radius)) return true;
    }
    if (frustum.IntersectsBox(shape->GetCachedBox()) == kFrustumOutside) return true;

    const Transform& transform = object->GetTransform();
    device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
    // Measured from the camera and not from the light, as for the receivers, so an object that
    // both casts and receives gets the same level of detail in both passes.
    const float g = ComputeSizeFactor(object);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || m_casterMaterial == nullptr) return true;
    GFXMaterial* caster = m_casterMaterial;
    const float time = device->GetAnimationTime();
    const float passKind = record.kind == kRecordPointFace ? kPointFacePassKind : kDirectionalPassKind;

    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        const GFXMaterial* material = instance->GetSubsetMaterial(i);
        if (subset == nullptr || material == nullptr || !material->HasFlag1(kMaterialFlagCastsShadows)) continue;
        const GFXMeshInstance::SubsetOverride* changes = instance->GetSubsetOverrideRecord(i);
        float opacity = material->GetOpacity() / 255.0f;
        if (changes != nullptr) {
            // Both opacities are on a 0..1 scale here, hence the division by 255 above; the blend
            // matches the one in CollectReceiverSubsets.
            opacity = opacity * (1.0f - changes->opacityFactor) + changes->opacityFactor * changes->opacity;
        }
        if (!(opacity > 1e-6f)) continue;

        // Alpha-tested casting: the texture the subset shows, when its texels carry alpha and the material blends
        // or tests by it.
        GFXTexture* texture = instance->GetSubsetEffectMap0OverrideTexture(i, time);
        // The instance's override texture wins; the material's own is the fallback.
        if (texture == nullptr) texture = material->GetEffectMap0Texture(time);
        const bool alphaTested = texture != nullptr && HasAlpha(texture->GetFormat()) && material->GetAlphaMode() <= 1;
        float threshold =
            material->HasFlag2(kMaterialFlag2UseOpacityThreshold) ? material->GetOpacityThreshold() / 255.0f : 0.0f;
        if (alphaTested && changes != nullptr && changes->opacityThresholdFactor > 0.0f) {
            const float w = changes->opacityThresholdFactor;
            // The threshold is blended as a fraction and turned back into a byte below: 128 / 255
            // = 0.502 with factor 0.5 and override 1 gives 0.751, stored as 191 since the cast
            // drops the rest.
            threshold = threshold * (1.0f - w) + w * changes->opacityThreshold;
        }
        // The clamp keeps the value within what a byte can hold before the cast. The setters from
        // here on run for each drawn subset, alpha-tested or not, because the material still
        // carries the values of the one before.
        caster->SetOpacityThreshold(static_cast<uint8_t>(Clamp01(threshold) * 255.0f));
        caster->SetUseOpacityThreshold(alphaTested);
        caster->SetTwoSided(material->HasFlag1(kMaterialFlagTwoSided));
        caster->SetEffectMap0Texture(alphaTested ? texture : nullptr);
        caster->SetAlphaMode(alphaTested ? 1 : 0);
        caster->SetMapAddressing(material->GetMapAddressing());
        const GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier();
        if (alphaTested && modifier != nullptr && material->HasFlag1(kMaterialFlagEffectMap0TexCoordModifier)) {
            // Copied by value into the caster's own modifier, so the subset's material is not
            // touched.
            if (caster->CreateEffectMap0TexCoordModifier()) *caster->GetEffectMap0TexCoordModifier() = *modifier;
        } else if (GFXMaterial::TexCoordModifier* own = caster->GetEffectMap0TexCoordModifier()) {
            // The modifier of an earlier subset stays allocated; zeroing its mode and wave flags
            // keeps its motion out of this draw.
            own->mode = 0;
            own->waveFlags = 0;
        }

        m_renderer->BindSkinningMatrices(mesh, instance, subset);
        SetSubsetGeometry(device, instance, subset, i, g);
        device->DrawShadowCasterSubset(false, 0, 15, instance->GetOpacity() / 255.0f, passKind);
        // Lets go of the subset's texture, so the shared material does not hold on to it after the
        // draw.
        caster->SetEffectMap0Texture(nullptr);
    }
    return true;
}

// --- Receiver passes ---

bool ShadowRenderer::RenderReceivers(uint32_t index) {
    GFXDevice* device = GetDevice();
    if (device == nullptr || index >= m_lightRecordCount) return false;
    const LightRecord& record = m_lightRecords[index];
    if (record.renderInfoKeys.IsEmpty()) return true;

    const uint32_t cascades = record.cascadeCount < kMaxCascadeCount ? record.cascadeCount : kMaxCascadeCount;
    float splits[kMaxCascadeCount];
    // Starts from the device's own values, so cascades the record lacks keep them: with two
    // cascades, entries 0 and 1 come from the record and later ones stay.
    for (uint32_t j = 0; j < kMaxCascadeCount; ++j) splits[j] = device->GetShadowCascadeSplits()[j];
    for (uint32_t j = 0; j < cascades; ++j) {
        const uint32_t b = record.bufferIndices[j];
        const ShadowBuffer* buffer = b < m_shadowBuffers.GetCount() ? &m_shadowBuffers[b] : nullptr;
        const bool depth = buffer != nullptr && HasDepthTexture(*buffer);
        // A slot gets the depth texture or the packed one, never both, and neither when the buffer
        // index is out of range.
        device->SetShadowDepthTexture(j, depth ? buffer->depthTexture : nullptr);
        device->SetShadowPackedDepthTexture(j, !depth && buffer != nullptr ? buffer->colourTexture : nullptr);
        splits[j] = record.splitDistances[j];
    }
    // Empties the slots past the record's cascades, so no map set there earlier is sampled.
    for (uint32_t j = cascades; j < kMaxCascadeCount; ++j) {
        device->SetShadowDepthTexture(j, nullptr);
        device->SetShadowPackedDepthTexture(j, nullptr);
    }
    device->SetShadowCascadeSplits(splits);
    device->SetShadowFade(m_fadeDistance, m_maxDistance);
    device->SetShadowPCFSampleCount(m_activePCFSampleCount);
    device->SetShadowPassNeedsNormals(m_sceneShadowFlag);
    device->SetCurrentMaterial(nullptr);
    ReleaseExtraStreams(device);

    if (device->BeginShadowReceiverPass(m_softShadowsActive, record.clipRectangle)) {
        // Soft shadows leave the colour alone and add the shadow term into the frame's alpha.
        const uint8_t colour = m_softShadowsActive ? 0 : 1;
        device->SetColorWriteMask(colour, colour, colour, 1);
        // The receivers are drawn over surfaces already in the frame, so depth is tested but not
        // written again.
        device->SetDepthTest(1, 0);
        for (uint32_t k = 0; k < record.renderInfoKeys.GetCount(); ++k) {
            // The result is ignored: a key that no longer resolves costs its own subset and not
            // the pass.
            DrawReceiverSubset(index, record.renderInfoKeys[k], false, false);
        }
        device->EndShadowReceiverPass();
    }
    // Also done when the pass did not begin. No map may stay bound for sampling when the next
    // record's depth pass draws into its buffers.
    for (uint32_t j = 0; j < kMaxCascadeCount; ++j) {
        device->SetShadowDepthTexture(j, nullptr);
        device->SetShadowPackedDepthTexture(j, nullptr);
    }
    return true;
}

// Resolves the key to its RenderInfo and draws that subset. With plain set, the cascade planes are
// skipped and the draw has no shadow lookup; otherwise the record's light and maps are used.
bool ShadowRenderer::DrawReceiverSubset(uint32_t index, uint32_t key, bool plain, bool option) {
    GFXDevice* device = GetDevice();
    uint32_t found;
    if (device == nullptr || index >= m_lightRecordCount || !m_renderInfos.Find(key, found)) return false;
    // The position Find returned and this reference hold only while the table is unchanged, so
    // nothing may be added during the draw.
    const RenderInfo& info = m_renderInfos.GetValueAt(found);
    const LightRecord& record = m_lightRecords[index];
    Object* object = info.object;
    GFXMeshInstance* instance = info.instance;
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    GFXMeshSubset* subset = mesh != nullptr ? mesh->GetSubset(info.subsetIndex) : nullptr;
    if (object == nullptr || subset == nullptr) return false;

    const Transform& transform = object->GetTransform();
    device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
    if (!plain) {
        // The device takes each matrix's rows as the texture-generation planes of its cascade.
        for (uint32_t j = 0; j < record.cascadeCount && j < kMaxCascadeCount; ++j) {
            // The texture matrix takes world positions into the map; multiplied by the object's
            // global matrix it takes the mesh's own positions there directly.
            device->SetShadowCascadePlanes(j, Matrix44::Multiply(record.textureMatrices[j], transform.globalMatrix));
        }
    }
    m_renderer->BindSkinningMatrices(mesh, instance, subset);
    // The size factor stored at collection is reused, so it must come from this frame's camera.
    SetSubsetGeometry(device, instance, subset, info.subsetIndex, info.sizeFactor);

    if (plain) return device->DrawReceiverSubsetUnshadowed();
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    bool beyondFade = false;
    if (shape != nullptr) {
        const Sphere& sphere = shape->GetCachedSphere();
        // Looks at the far side of the bounding sphere: with a fade distance of 50, a centre 48
        // away and a radius of 3 reach 51, so the flag is set although the centre is nearer. An
        // object without a shape leaves it unset.
        beyondFade = m_fadeDistance < (sphere.center - m_cameraPosition).GetLength() + sphere.radius;
    }
    const bool point = record.kind == kRecordPointFace;
    // One of the two pointers is null, which tells the device the kind of light; a directional
    // record passes -1 in place of a range.
    device->DrawShadowReceiver(option, point ? nullptr : &record.viewDirection, point ? &record.viewPosition : nullptr,
                               point ? record.range : -1.0f, m_depthBias, beyondFade);
    return true;
}

// --- Soft shadows ---

bool ShadowRenderer::ClearSoftShadowMask() {
    if (!m_softShadowsActive) return true;
    // If the textures cannot be had, soft shadows are switched off here and the receivers write
    // their shadow into the colour instead. That still gives a complete frame, so the result is
    // true.
    m_softShadowsActive = AdjustSoftShadowTextures();
    if (!m_softShadowsActive) return true;
    GFXDevice* device = GetDevice();
    const uint8_t kind = GetDriverKind();
    // Driver kinds 4 and 5 reset the alpha with a full-screen draw in place of a clear.
    if (kind != 4 && kind != 5) {
        device->Clear(1, 0, 0, 1, kClearToAlphaZero, 0, 0, 0, 1);
        return true;
    }
    SavedView saved;
    saved.Take(device, false);
    if (device->BeginPostProcess()) {
        // Limits the draw to alpha, so the colour already in the frame survives.
        device->SetColorWriteMask(0, 0, 0, 1);
        device->DrawFullScreenColor(0, 1, 0.0f);
        device->EndPostProcess();
    }
    saved.Restore(device);
    return true;
}

// Moves the shadow term from the frame's alpha into the first soft-shadow target, blurs it back
// and forth between the two, and lays the result over the frame.
bool ShadowRenderer::BlurAndComposeSoftShadows() {
    if (!m_softShadowsActive) return true;
    GFXDevice* device = GetDevice();
    SavedView saved;
    saved.Take(device, false);
    GFXRenderTarget* target = device->GetRenderTarget();

    // The mask is read from a copy because the frame itself is the target being drawn to.
    GFXTexture* frame = target != nullptr ? target->GetFrameCopyTexture(true) : nullptr;
    if (frame != nullptr && device->BindFBO(m_softShadowFBOs[0])) {
        if (device->BeginPostProcess()) {
            device->DrawAlphaToColor(frame);
            device->EndPostProcess();
        }
        device->UnbindFBO();
    }
    // A round reads texture 0 into target 1 and texture 1 back into target 0, so the mask ends in
    // texture 0 after any number of rounds, and with none it is composed unblurred.
    for (uint32_t pass = 0; pass < m_blurPassCount; ++pass) {
        if (device->BindFBO(m_softShadowFBOs[1])) {
            if (device->BeginPostProcess()) {
                device->DrawBlurHorizontal(m_softShadowTextures[0], 0, 1.0f, 1.0f);
                device->EndPostProcess();
            }
            device->UnbindFBO();
        }
        if (device->BindFBO(m_softShadowFBOs[0])) {
            if (device->BeginPostProcess()) {
                device->DrawBlurVertical(m_softShadowTextures[1], 0, 1.0f, 1.0f);
                device->EndPostProcess();
            }
            device->UnbindFBO();
        }
    }
    // Where the device needs the frame drawn back, this must come before the mask, which it would
    // otherwise cover.
    if (device->GetCaps().restoresFrame != 0 && target != nullptr) target->DrawFrameCopy();
    if (device->BeginPostProcess()) {
        // Composes from texture 0, where both the alpha extraction and the vertical blur leave
        // their result.
        device->DrawShadowMask(m_softShadowTextures[0]);
        device->EndPostProcess();
    }
    saved.Restore(device);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
