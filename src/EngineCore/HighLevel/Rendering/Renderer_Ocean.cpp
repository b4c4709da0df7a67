// The scene's ocean surface: the ocean material and state set up once, then every subset of the ocean mesh handed
// to the device's ocean draw with the scene's ocean settings, the reflector's maps and, where asked, the window's
// depth and frame copies.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint16_t kOceanFogged = 0x1;
constexpr uint16_t kOceanFrameBufferRefraction = 0x2;
// Settings at or below this count as off: fog density for the material's fog, and the attenuation
// factor for the depth copy.
constexpr float kOceanEpsilon = 1e-6f;

}  // namespace

// Returns true on each path, including when there is nothing to draw, so the result does not tell
// whether water was drawn. The work runs in three stages: state and material, then one parameter
// block for the whole surface, then a device draw per subset that reuses that block.
bool Renderer::DrawOcean(Object* camera) {
    Observe(kStepDrawOcean);
    Scene* scene = m_currentScene;
    GFXMeshInstance* ocean = scene != nullptr ? scene->GetOceanMesh() : nullptr;
    GFXMesh* mesh = ocean != nullptr ? ocean->GetMesh() : nullptr;
    // A non-null mesh also proves the scene and instance non-null, so they are used below without
    // further tests. The ocean is left out of the reflection and refraction passes, whose maps its
    // own draw samples.
    if (mesh == nullptr || m_reflectionPass || m_refractionPass || m_device == nullptr) return true;
    const Scene::OceanSettings& settings = scene->GetOceanSettings();
    const float t = m_device->GetAnimationTime();

    m_device->SetColorWriteEnable(1);
    m_device->SetDepthTest(1, 1);
    m_device->GetSkinningMatrices().RemoveAll(false);
    const bool fogged = (settings.flags & kOceanFogged) != 0;
    // Only the first flag depends on the ocean's fog bit; the other three pass the renderer's fog
    // state through. With only m_fogFlags[1] on and the ocean fogged, the call gets 1, 1, 0, 0;
    // unfogged, it gets 0, 1, 0, 0.
    m_device->SetDrawFogFlags(fogged && (m_fogFlags[1] || m_fogFlags[0]), m_fogFlags[1], m_fogFlags[0],
                              m_fogFlags[2] && m_fogFlags[1] && m_fogFlags[0]);

    Matrix44 world;
    world.m[12] = settings.position.x, world.m[13] = settings.position.y, world.m[14] = settings.position.z;
    Matrix44 inverse;
    // The world matrix only translates, so negating the position gives its exact inverse without a
    // general inversion: (10, 2, -5) becomes (-10, -2, 5).
    inverse.m[12] = -settings.position.x, inverse.m[13] = -settings.position.y, inverse.m[14] = -settings.position.z;
    m_device->SetWorldMatrix(world, &inverse);
    ClearDeviceDrawLists();

    GFXMaterial* material = m_oceanMaterial;
    // The material is written again on every call, so changes made to it elsewhere do not last
    // into the ocean draw. Colours carry alpha in the low byte: 0x000000FF is opaque black and
    // 0x808080FF opaque mid-grey. A null material skips the setup but is still bound.
    if (material != nullptr) {
        material->SetEffectMapBlendMode(0);
        material->SetEmissiveColor(0x000000FFu);
        material->SetAmbientColor(0x000000FFu);
        material->SetDiffuseColor(0x808080FFu);
        material->SetSpecularColor(0x808080FFu);
        material->SetDepthWrite(true);
        material->SetBakedLighting(true);
        material->SetBakedLightingMode(2);
        material->SetAlphaMode(3);
        material->SetFog(fogged && scene->GetSettings().fogDensity > kOceanEpsilon);
    }
    m_device->SetCurrentMaterial(material);

    GFXDevice::OceanDrawParameters& p = m_oceanParameters;
    // The block is a member that outlives the call. Resetting it first keeps the previous draw's
    // textures and clip distances from surviving when the camera, the reflector or a map is absent
    // this time.
    p = GFXDevice::OceanDrawParameters();
    p.depthAttenuation = settings.depthAttenuationFactor;
    if (const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr) {
        p.nearClip = attributes->GetNearDistance();
        p.farClip = attributes->GetFarDistance();
    }
    const ObjectReflectorAttributes* reflector =
        scene->GetOceanReflector() != nullptr ? scene->GetOceanReflector()->GetReflectorAttributes() : nullptr;
    if (reflector != nullptr) {
        if (const GFXRenderMap* map = reflector->GetReflectionRenderMap()) p.reflectionMap = map->GetColorTexture();
        if (const GFXRenderMap* map = reflector->GetRefractionRenderMap()) p.refractionMap = map->GetColorTexture();
    }
    const bool frameRefraction = (settings.flags & kOceanFrameBufferRefraction) != 0;
    GFXRenderTarget* window = m_device->GetWindowRenderTarget();
    // The depth copy is asked for only when depth attenuation or frame refraction needs it. This
    // must follow the reflector block, because the frame copy replaces the reflector's refraction
    // map; without a depth copy the reflector's map stays.
    if (window != nullptr && m_device->GetCaps().hasDepthTextures != 0 &&
        (settings.depthAttenuationFactor > kOceanEpsilon || frameRefraction)) {
        p.sceneDepthTexture = window->GetDepthCopyTexture(false);
        if (p.sceneDepthTexture != nullptr && frameRefraction) {
            p.refractionMap = window->GetFrameCopyTexture(false);
            p.refractionFromFrameCopy = true;
        }
    }
    p.underwaterFogColor = settings.underwaterFogColor;
    p.underwaterFogDensity = settings.underwaterFogDensity;
    p.surfaceColor = settings.surfaceColor;
    p.normalMap = scene->GetOceanNormalMapTexture();
    // Scrolling is computed from absolute animation time rather than accumulated, so it does not
    // depend on frame rate: speed 0.05 at time 10 gives an offset of 0.5.
    p.normalMapOffset[0] = t * settings.normalMapScrollingSpeed.x;
    p.normalMapOffset[1] = t * settings.normalMapScrollingSpeed.y;
    p.normalMapTiling = settings.normalMapTiling;
    p.foamMap = scene->GetOceanFoamMap();
    p.foamMapOffset[0] = t * settings.foamMapScrollingSpeed.x;
    p.foamMapOffset[1] = t * settings.foamMapScrollingSpeed.y;
    p.foamMapTiling = settings.foamMapTiling;
    p.waveAmplitude = settings.wavesAmplitude;
    p.reflectionNoiseScale = settings.reflectionNoiseScale;
    p.refractionNoiseScale = settings.refractionNoiseScale;
    p.fresnelPower = settings.fresnelPower;
    p.fresnelBias = settings.fresnelBias;
    p.surfaceColorMaxDistance = settings.surfaceColorMaxDistance;
    p.wireframe = m_passMode == 1;

    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        if (subset == nullptr) continue;
        BindSkinningMatrices(mesh, ocean, subset);
        GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        m_device->SetPrimitiveType(subset->GetPrimitiveType());
        m_device->SetCurrentVertexBuffer(vertices);
        // A constant size of 1.0 stands in for a measured screen size, so the choice of detail
        // level does not change with the camera's distance.
        m_device->SetCurrentIndexBuffer(subset->SelectLODIndexBuffer(1.0f));
        // Vertex colours come from the subset's own vertex buffer when it has that component; null
        // unbinds whatever stream an earlier draw left.
        m_device->SetCurrentVertexColorBuffer(vertices != nullptr && vertices->HasComponent(kGFXVertexColor) ? vertices
                                                                                                          : nullptr);
        m_device->SetCurrentTangentBuffer(nullptr);
        m_device->SetLightmap(nullptr, nullptr);
        m_device->DrawOcean(p);
    }
    ocean->ResetTime();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
