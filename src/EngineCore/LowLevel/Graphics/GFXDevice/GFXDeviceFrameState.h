// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the frame and draw state that the
// renderer and the draw set-up load for the current draw (transforms, overrides, fog, lights, projectors,
// shadow and post-processing inputs, viewport), and the draw flags.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramKeys.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"

namespace Nalvora {
namespace EngineCore {

// The texture-coordinate transform records (offset u, offset v, scale u, scale v, and a fifth).
struct GFXDevice::TexCoordTransformRecord {
    uint8_t kind = 0;
    float value = 0.0f;
    uint8_t reserved[12] = {};
};

// Frame and draw state: what the renderer and the draw set-up load for the current draw.
struct GFXDevice::FrameState {
    Matrix44 projectionMatrix;
    Matrix44 viewMatrix;
    Matrix44 inverseViewMatrix;
    Matrix44 worldMatrix;
    Matrix44 inverseWorldMatrix;
    Matrix44 shadowMatrices[4];
    Matrix44 shadowExtraMatrix;
    Array<const Matrix44*> skinningMatrices;
    Vector3 cameraPosition;
    Quaternion cameraRotation;
    Vector3 cameraScale = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 cameraDecomposeExtra;
    Vector3 cameraRight = Vector3(1.0f, 0.0f, 0.0f);
    Vector3 cameraUp = Vector3(0.0f, 1.0f, 0.0f);
    Vector3 cameraForward = Vector3(0.0f, 0.0f, 1.0f);
    GFXVertexBuffer* currentVertexBuffer = nullptr;       // retained
    GFXVertexBuffer* currentVertexColorBuffer = nullptr;  // retained
    GFXVertexBuffer* currentTangentBuffer = nullptr;      // retained
    GFXIndexBuffer* currentIndexBuffer = nullptr;         // retained; null draws without indices
    GFXTexture* lightmapTexture = nullptr;                // retained
    GFXVertexBuffer* lightmapCoordinates = nullptr;       // retained
    uint8_t texCoordTransformFlags = 0;
    TexCoordTransformRecord texCoordTransform[5];
    GFXMaterial* currentMaterial = nullptr;  // retained
    uint32_t colorOverrides[8] = {};         // emissive, ambient, diffuse, specular, four more
    uint8_t mapOverrideKinds[kGFXOverrideCount] = {};  // GFXMapKind; kGFXMapNone: no override
    RefCounter* mapOverrides[kGFXOverrideCount] = {};  // retained
    float opacityOverride = 0.0f;
    float opacityOverrideWeight = 0.0f;
    float effectMap1IntensityOverride[2] = {};  // value, weight
    float normalMapIntensityOverride[2] = {};
    float shininessOverride[2] = {};
    TexCoordTransform effectMapTexTransforms[2] = {{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
                                                   {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}};
    uint32_t fresnelColorOverride = 0;
    float fresnelOverrideWeight = 0.0f;
    float opacityThresholdOverride[2] = {};  // value, weight
    uint32_t sceneAmbientColor = 0x000000FFu;
    uint32_t shadowColor = 0x888888FFu;
    uint32_t clearColor = 0x000000FFu;
    uint8_t fogEnabled = 0;
    uint32_t fogColor = 0;
    float fogDensity = 0.0f;
    float fogRangeNear = 0.0f;
    float fogRangeFar = 1.0f;
    float fogHeight = 0.0f;
    float fogHeightScale = 1.0f;
    float fogDistanceOffset = 0.0f;
    uint8_t distanceFogEnabled = 0;
    uint8_t heightFogEnabled = 0;
    uint8_t fogCombineMinEnabled = 0;
    Array<const LightRecord*> activeLights[6];
    Array<const LightRecord*> selectedLights[3];
    Array<ProjectorRecord> activeProjectors;
    uint8_t projectorsEnabled = 0;
    uint32_t primitiveType = 0;  // 0 triangle list, 1 strip, 2 fan, 3 lines, 4 line strip, 5 quads, 6 points
    float drawOpacity = 1.0f;  // multiplies the material's opacity
    float depthBiasUnits = 0.0f;
    float lineWidth = 1.0f;
    uint32_t anisotropyLevel = 1;
    uint32_t drawParameter = 0;
    uint8_t wireframe = 0;
    uint8_t reverseCulling = 0;
    uint8_t additivePass = 0;
    uint8_t colorWriteMask[4] = {};
    uint8_t depthTestEnable = 0;
    uint8_t depthWriteEnable = 0;
    int16_t viewportRotation = 0;
    uint8_t offscreenRenderingDisabled = 0;
    uint8_t useVertexPrograms = 0;
    uint8_t useFragmentPrograms = 0;
    uint8_t writeSecondOutput = 0;
    uint8_t flipRenderY = 0;
    uint8_t perPixelLightingAllowed = 0;
    uint8_t drawSetupByte = 0;
    uint8_t useSlopeScaleDepthBias = 1;
    uint8_t depthBiasUsesSlope = 1;
    // Results of the pass state, read by the material set-up of the same pass.
    uint32_t drawDiffuseColor = 0;
    uint32_t drawSpecularColor = 0;
    uint32_t drawFresnelColor = 0;
    float passOpacity = 1.0f;
    uint8_t blendingActive = 0;
    uint8_t effectMap0AlphaBlend = 0;
    uint8_t worldMatrixScaled = 0;
    uint16_t frameSize[2] = {};  // width and height the viewport is computed in
    float viewportAspect = 1.0f;
    uint16_t viewportPixels[4] = {};  // x, y, width, height
    float viewportInvWidth = 0.0f;
    float viewportInvHeight = 0.0f;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    uint8_t textureFilteringQuality = 1;
    uint8_t stereoEye = 0;
    GFXRenderTarget* currentRenderTarget = nullptr;  // retained
    GFXTexture* shadowDepthTextures[4] = {};         // retained
    GFXTexture* shadowPackedDepthTextures[4] = {};   // retained
    float shadowCascadeDistances[4] = {kFloatMax, kFloatMax, kFloatMax, kFloatMax};
    float shadowParameterFloats[3] = {kFloatMax, kFloatMax, 0.5f};
    uint8_t shadowParameterBytes[2] = {8, 0};
    GFXTexture* currentFBOAttachments[3] = {};  // colour, depth, second colour
    GFXTexture* currentOffscreenFBOAttachments[3] = {};
    GFXVertexBuffer* postProcessQuad = nullptr;  // the bracket's quad, drawn as 4 vertices; not retained
};

// Draw flags: one plain record, zeroed at construction.
struct GFXDevice::DrawFlags {
    uint8_t inScene;
    uint8_t drawingStream;       // range from streamVertexBuffer
    uint8_t limitIndexCount;     // indexed draws use the buffer's own used-index count when smaller
    uint8_t drawingParticles;    // range from particleQuadVertexBuffer or particleStreamVertexBuffer
    uint8_t drawingTrail;
    uint8_t drawingSprites;
    uint8_t drawingColorBuffer;
    uint8_t inPostProcess;
    uint8_t normalPass;          // special render passes of the material set-up
    uint8_t colorAndNormalPass;
    uint8_t depthPass;
    uint8_t shadowPass;
    uint8_t shadowPassNeedsNormals;
    uint8_t skinnedDraw;
    uint8_t hardwareSkinning;
    uint8_t hasVertexColors;
    uint8_t lightingEnabled;
    ProgramBindingState programState;
    VertexProgramDesc vertexProgramDescription;
    FragmentProgramDesc fragmentProgramDescription;
    uint8_t softParticlesActive;      // the particle run samples the scene depth texture
    uint8_t particlesToLowResTarget;  // the particle run draws into the low-resolution target
};

}  // namespace EngineCore
}  // namespace Nalvora
