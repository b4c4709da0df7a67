// The graphic device's accessors of its state (GFXDeviceState.h), out of line so that GFXDevice.h names the state
// without defining it.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Nalvora {
namespace EngineCore {

const GFXDeviceCaps& GFXDevice::GetCaps() const { return m_caps; }
// Test seam: replaces the capabilities as a driver's initialization would.
void GFXDevice::SetCapsForTests(const GFXDeviceCaps& caps) { m_caps = caps; }
bool GFXDevice::IsInScene() const { return m_drawFlags.inScene != 0; }
GFXRenderTarget* GFXDevice::GetRenderTarget() const { return m_frame.currentRenderTarget; }
GFXRenderTarget* GFXDevice::GetWindowRenderTarget() const { return m_shared.windowRenderTarget; }
// Rotation of the views on the screen in degrees (0, -90, 180 or 90).
int16_t GFXDevice::GetViewportRotation() const { return m_frame.viewportRotation; }
void GFXDevice::SetViewportRotation(int16_t degrees) { m_frame.viewportRotation = degrees; }
float GFXDevice::GetPixelAspectRatio() const { return m_shared.pixelAspectRatio; }
// Pixels per inch of the current display mode (0 until it has been read from the display).
uint16_t GFXDevice::GetPixelDensity() const { return m_shared.pixelDensity; }
// Packed red, green, blue, alpha from the high byte down; BeginScene clears with it.
void GFXDevice::SetClearColor(uint32_t color) { m_frame.clearColor = color; }
uint32_t GFXDevice::GetClearColor() const { return m_frame.clearColor; }
// The projection matrix of the next draws (the renderer's camera set-up and sky box write it).
void GFXDevice::SetProjectionMatrix(const Matrix44& projection) { m_frame.projectionMatrix = projection; }
// Set while a view is drawn into a target read upside down: the draws negate the projection's y.
void GFXDevice::SetFlipRenderY(bool flip) { m_frame.flipRenderY = flip ? 1 : 0; }
bool GFXDevice::GetFlipRenderY() const { return m_frame.flipRenderY != 0; }
// The scene's ambient colour (packed 0xRRGGBBAA).
void GFXDevice::SetAmbientColor(uint32_t color) { m_frame.sceneAmbientColor = color; }
uint32_t GFXDevice::GetAmbientColor() const { return m_frame.sceneAmbientColor; }
// The scene's fog: density, colour, the distances it spans, the height fog level and density factor and the
// distance fog start.
void GFXDevice::SetFog(float density, uint32_t color, float nearDistance, float farDistance, float heightLevel,
                       float heightDensityFactor, float distanceStart) {
    m_frame.fogDensity = density;
    m_frame.fogColor = color;
    m_frame.fogRangeNear = nearDistance;
    m_frame.fogRangeFar = farDistance;
    m_frame.fogHeight = heightLevel;
    m_frame.fogHeightScale = heightDensityFactor;
    m_frame.fogDistanceOffset = distanceStart;
}
// Whether the next draws are fogged.
void GFXDevice::SetFogEnabled(bool enabled) { m_frame.fogEnabled = enabled ? 1 : 0; }
uint32_t GFXDevice::GetLastFrameDrawCalls() const { return m_lastFrame.drawCalls; }
uint32_t GFXDevice::GetLastFrameTriangles() const { return m_lastFrame.triangles; }
uint32_t GFXDevice::GetLastFrameVertices() const { return m_lastFrame.vertices; }
uint32_t GFXDevice::GetLastFrameCompiledPrograms() const { return m_lastFrame.compiledPrograms; }
uint32_t GFXDevice::GetLastFrameLinkedPrograms() const { return m_lastFrame.linkedPrograms; }
float GFXDevice::GetLastFrameCompileTime() const { return m_lastFrame.compileTime; }
float GFXDevice::GetLastFrameLinkTime() const { return m_lastFrame.linkTime; }
// Whether the driver paces the swaps itself (a GLX swap-control extension was found), else Present waits.
bool GFXDevice::HasSwapControl() const { return m_pacing.swapControl != kSwapControlNone; }
uint32_t GFXDevice::GetAnisotropyLevel() const { return m_frame.anisotropyLevel; }
void GFXDevice::SetUseSlopeScaleDepthBias(bool use) { m_frame.useSlopeScaleDepthBias = use ? 1 : 0; }
bool GFXDevice::GetUseSlopeScaleDepthBias() const { return m_frame.useSlopeScaleDepthBias != 0; }
// Lights per pass by class (GFXLightLimit); the light selection lowers the totals after a failed draw.
void GFXDevice::SetLightLimit(GFXLightLimit limit, uint32_t count) { m_shared.lightLimits[limit] = count; }
uint32_t GFXDevice::GetLightLimit(GFXLightLimit limit) const { return m_shared.lightLimits[limit]; }
uint8_t GFXDevice::GetTextureFilteringQuality() const { return m_frame.textureFilteringQuality; }
uint8_t GFXDevice::GetStereoEye() const { return m_frame.stereoEye; }
// The last viewport set-up's rectangle in pixels: x, y, width, height.
const uint16_t* GFXDevice::GetViewportPixels() const { return m_frame.viewportPixels; }
const Matrix44& GFXDevice::GetViewMatrix() const { return m_frame.viewMatrix; }
const Matrix44& GFXDevice::GetInverseViewMatrix() const { return m_frame.inverseViewMatrix; }
const Matrix44& GFXDevice::GetWorldMatrix() const { return m_frame.worldMatrix; }
const Matrix44& GFXDevice::GetInverseWorldMatrix() const { return m_frame.inverseWorldMatrix; }
const Vector3& GFXDevice::GetCameraPosition() const { return m_frame.cameraPosition; }
const Vector3& GFXDevice::GetCameraRight() const { return m_frame.cameraRight; }
const Vector3& GFXDevice::GetCameraUp() const { return m_frame.cameraUp; }
const Vector3& GFXDevice::GetCameraForward() const { return m_frame.cameraForward; }
const uint8_t* GFXDevice::GetColorWriteMask() const { return m_frame.colorWriteMask; }
uint8_t GFXDevice::GetTextureTransformFlags() const { return m_frame.texCoordTransformFlags; }
// The value of a component's record (0 offset u, 1 offset v, 2 scale u, 3 scale v).
float GFXDevice::GetTextureTransformValue(uint32_t component) const {
    return m_frame.texCoordTransform[component & 3].value;
}
GFXMaterial* GFXDevice::GetDefaultMaterial() const { return m_shared.defaultMaterial; }
// The ambient occlusion kernel: sample offsets in the half-space z >= 0 (w 0), the same on every run.
const Vector4* GFXDevice::GetAmbientOcclusionKernel() const { return m_shared.ambientOcclusionKernel; }
// Whether the driver's GPU objects can be lost (never on this platform).
bool GFXDevice::CanLoseContext() const { return m_caps.canLoseContext != 0; }
RefCounter* GFXDevice::GetMapOverride(GFXMapOverride which) const { return m_frame.mapOverrides[which]; }
bool GFXDevice::IsMapOverrideSet(GFXMapOverride which) const { return m_frame.mapOverrideKinds[which] != kGFXMapNone; }
// The eight per-draw colour override words: emissive, ambient, diffuse, specular, then four more.
void GFXDevice::SetColorOverride(uint32_t index, uint32_t color) { m_frame.colorOverrides[index & 7] = color; }
uint32_t GFXDevice::GetColorOverride(uint32_t index) const { return m_frame.colorOverrides[index & 7]; }
float GFXDevice::GetOpacityOverride() const { return m_frame.opacityOverride; }
float GFXDevice::GetOpacityOverrideWeight() const { return m_frame.opacityOverrideWeight; }
// The draw's transform of effect map 0's or 1's texture coordinates.
const GFXDevice::TexCoordTransform& GFXDevice::GetEffectMapTexTransform(uint32_t map) const {
    return m_frame.effectMapTexTransforms[map & 1];
}
// Active lists: 0, 1 kind-2 lights; 2, 3 ordinary lights; 4, 5 flagged lights (each class as two lists).
Array<const GFXDevice::LightRecord*>& GFXDevice::GetActiveLights(uint32_t list) {
    return m_frame.activeLights[list % 6];
}
// The lights of the current pass: directional, point, range.
Array<const GFXDevice::LightRecord*>& GFXDevice::GetSelectedLights(uint32_t list) {
    return m_frame.selectedLights[list % 3];
}
Array<GFXDevice::ProjectorRecord>& GFXDevice::GetActiveProjectors() { return m_frame.activeProjectors; }
Array<const Matrix44*>& GFXDevice::GetSkinningMatrices() { return m_frame.skinningMatrices; }
// The renderer's per-draw switches and overrides of a geometry draw: the four fog flags (fog on, height fog,
// distance fog, the two combined by their minimum), the normal-map fade (1 turns normal mapping off), the
// projector-lit flag, and the Fresnel, shininess, effect intensity and opacity threshold overrides (value
// and weight) and the effect maps' texture-coordinate transforms.
void GFXDevice::SetDrawFogFlags(uint8_t fog, uint8_t height, uint8_t distance, uint8_t combineMin) {
    m_frame.fogEnabled = fog;
    m_frame.heightFogEnabled = height;
    m_frame.distanceFogEnabled = distance;
    m_frame.fogCombineMinEnabled = combineMin;
}
uint8_t GFXDevice::GetDrawFogFlag(uint32_t index) const {
    const uint8_t flags[4] = {m_frame.fogEnabled, m_frame.heightFogEnabled, m_frame.distanceFogEnabled,
                              m_frame.fogCombineMinEnabled};
    return flags[index & 3];
}
// A fade of f weighs the normal map's intensity towards 0 by f.
void GFXDevice::SetNormalMapFade(float fade) {
    m_frame.normalMapIntensityOverride[0] = 0.0f;
    m_frame.normalMapIntensityOverride[1] = fade;
}
float GFXDevice::GetNormalMapFade() const { return m_frame.normalMapIntensityOverride[1]; }
void GFXDevice::SetProjectorsEnabled(bool enabled) { m_frame.projectorsEnabled = enabled ? 1 : 0; }
bool GFXDevice::AreProjectorsEnabled() const { return m_frame.projectorsEnabled != 0; }
void GFXDevice::SetFresnelOverride(uint32_t color, float weight) {
    m_frame.fresnelColorOverride = color;
    m_frame.fresnelOverrideWeight = weight;
}
void GFXDevice::SetShininessOverride(float value, float weight) {
    m_frame.shininessOverride[0] = value;
    m_frame.shininessOverride[1] = weight;
}
void GFXDevice::SetEffectIntensityOverride(float value, float weight) {
    m_frame.effectMap1IntensityOverride[0] = value;
    m_frame.effectMap1IntensityOverride[1] = weight;
}
void GFXDevice::SetOpacityThresholdOverride(float value, float weight) {
    m_frame.opacityThresholdOverride[0] = value;
    m_frame.opacityThresholdOverride[1] = weight;
}
void GFXDevice::SetEffectMapTexTransform(uint32_t map, const TexCoordTransform& transform) {
    m_frame.effectMapTexTransforms[map & 1] = transform;
}
bool GFXDevice::IsPerPixelLightingAllowed() const { return m_frame.perPixelLightingAllowed != 0; }
bool GFXDevice::IsDepthWriteEnabled() const { return m_frame.depthWriteEnable != 0; }
GFXVertexBuffer* GFXDevice::GetCurrentVertexBuffer() const { return m_frame.currentVertexBuffer; }
GFXIndexBuffer* GFXDevice::GetCurrentIndexBuffer() const { return m_frame.currentIndexBuffer; }
GFXVertexBuffer* GFXDevice::GetCurrentVertexColorBuffer() const { return m_frame.currentVertexColorBuffer; }
GFXVertexBuffer* GFXDevice::GetLightmapCoordinates() const { return m_frame.lightmapCoordinates; }
// 0 triangle list, 1 strip, 2 fan, 3 lines, 4 line strip, 5 quads, 6 points.
void GFXDevice::SetPrimitiveType(uint32_t type) { m_frame.primitiveType = type; }
uint32_t GFXDevice::GetPrimitiveType() const { return m_frame.primitiveType; }
bool GFXDevice::UsesVertexPrograms() const { return m_frame.useVertexPrograms != 0; }
bool GFXDevice::UsesFragmentPrograms() const { return m_frame.useFragmentPrograms != 0; }
// The second-output flag: the scene's programs also write their second colour output (ambient occlusion
// reads it).
bool GFXDevice::WritesSecondOutput() const { return m_frame.writeSecondOutput != 0; }
void GFXDevice::SetWritesSecondOutput(bool write) { m_frame.writeSecondOutput = write ? 1 : 0; }
void GFXDevice::SetUseVertexPrograms(bool use) { m_frame.useVertexPrograms = use ? 1 : 0; }
void GFXDevice::SetUseFragmentPrograms(bool use) { m_frame.useFragmentPrograms = use ? 1 : 0; }
// The descriptions of the next generated programs (written by the draw set-up).
GFXDevice::VertexProgramDesc& GFXDevice::GetVertexProgramDesc() { return m_drawFlags.vertexProgramDescription; }
GFXDevice::FragmentProgramDesc& GFXDevice::GetFragmentProgramDesc() { return m_drawFlags.fragmentProgramDescription; }
// Program caches: keys sorted, found by bisection.
IntegerHashTable64<GFXDevice::VertexProgram>& GFXDevice::GetVertexPrograms(GFXProgramCache cache) {
    return m_shared.vertexPrograms[cache];
}
IntegerHashTable64<GFXDevice::FragmentProgram>& GFXDevice::GetFragmentPrograms(GFXProgramCache cache) {
    return m_shared.fragmentPrograms[cache];
}
IntegerHashTable128<GFXDevice::LinkedProgram>& GFXDevice::GetLinkedPrograms(GFXProgramCache cache) {
    return m_shared.linkedPrograms[cache];
}
IntegerHashTable64<GFXVertexBuffer*>& GFXDevice::GetQuadVertexBuffers() { return m_shared.quadVertexBuffers; }
IntegerHashTable64<GFXVertexBuffer*>& GFXDevice::GetEllipseVertexBuffers() { return m_shared.ellipseVertexBuffers; }
IntegerHashTable<GFXIndexBuffer*>& GFXDevice::GetListIndexBuffers() { return m_shared.listIndexBuffers; }
IntegerHashTable<GFXIndexBuffer*>& GFXDevice::GetFanIndexBuffers() { return m_shared.fanIndexBuffers; }
IntegerHashTable<GFXIndexBuffer*>& GFXDevice::GetStripIndexBuffers() { return m_shared.stripIndexBuffers; }
// Frame buffer tables, keyed by GL name (FBOKey).
PointerHashTable<GFXDevice::FBOData>& GFXDevice::GetFBOs() { return m_shared.fbos; }
PointerHashTable<GFXDevice::FBOData>& GFXDevice::GetOffscreenFBOs() { return m_shared.offscreenFBOs; }
uint32_t GFXDevice::GetCurrentFBO() const { return m_shared.currentFBO; }
uint32_t GFXDevice::GetCurrentOffscreenFBO() const { return m_shared.currentOffscreenFBO; }
// Colour texture, depth target and second colour texture of the bound public (or offscreen) frame buffer.
GFXTexture* const* GFXDevice::GetCurrentFBOAttachments() const { return m_frame.currentFBOAttachments; }
GFXTexture* const* GFXDevice::GetCurrentOffscreenFBOAttachments() const {
    return m_frame.currentOffscreenFBOAttachments;
}
// Whether slopes scale the depth bias of the material passes (a client option; default on).
void GFXDevice::SetDepthBiasUsesSlope(bool use) { m_frame.depthBiasUsesSlope = use ? 1 : 0; }
// Results of the last pass state: the material colours with their overrides, the opacity, and whether the
// pass blends, effect map 0 blends by its alpha and the world matrix scales.
uint32_t GFXDevice::GetDrawDiffuseColor() const { return m_frame.drawDiffuseColor; }
uint32_t GFXDevice::GetDrawSpecularColor() const { return m_frame.drawSpecularColor; }
uint32_t GFXDevice::GetDrawFresnelColor() const { return m_frame.drawFresnelColor; }
float GFXDevice::GetPassOpacity() const { return m_frame.passOpacity; }
bool GFXDevice::IsBlendingActive() const { return m_frame.blendingActive != 0; }
bool GFXDevice::IsEffectMap0AlphaBlend() const { return m_frame.effectMap0AlphaBlend != 0; }
bool GFXDevice::IsWorldMatrixScaled() const { return m_frame.worldMatrixScaled != 0; }
// The skinning ring and the range the last processor-skinned draw wrote there (null and 0 before the first).
GFXVertexBuffer* GFXDevice::GetSkinningBuffer() const { return m_shared.skinningBuffer.buffer; }
uint32_t GFXDevice::GetSkinningBufferStart() const { return m_shared.skinningBuffer.batchStart; }
uint32_t GFXDevice::GetSkinningBufferEnd() const { return m_shared.skinningBuffer.nextVertex; }
bool GFXDevice::IsSkinnedDraw() const { return m_drawFlags.skinnedDraw != 0; }
bool GFXDevice::IsHardwareSkinning() const { return m_drawFlags.hardwareSkinning != 0; }
bool GFXDevice::HasVertexColors() const { return m_drawFlags.hasVertexColors != 0; }
GFXMaterial* GFXDevice::GetProjectorMaterial() const { return m_shared.projectorMaterial; }
GFXTexture* GFXDevice::GetProjectorMaskTexture(bool grey) const {
    return grey ? m_shared.projectorMaskTextureGrey : m_shared.projectorMaskTexture;
}
GFXTexture* GFXDevice::GetRandomRotationTexture() const { return m_shared.randomRotationTexture; }
// The stream buffer's last batch: its first vertex and the vertex after it.
uint32_t GFXDevice::GetStreamBatchStart() const { return m_shared.streamVertexBuffer.batchStart; }
uint32_t GFXDevice::GetStreamNextVertex() const { return m_shared.streamVertexBuffer.nextVertex; }
const Matrix44& GFXDevice::GetProjectionMatrix() const { return m_frame.projectionMatrix; }
GFXMaterial* GFXDevice::GetCurrentMaterial() const { return m_frame.currentMaterial; }
// Whether the next draws may be lit per pixel (the renderer's choice per draw).
void GFXDevice::SetPerPixelLightingAllowed(bool allowed) { m_frame.perPixelLightingAllowed = allowed ? 1 : 0; }
GFXTexture* GFXDevice::GetShadowDepthTexture(uint32_t cascade) const {
    return m_frame.shadowDepthTextures[cascade & 3];
}
GFXTexture* GFXDevice::GetShadowPackedDepthTexture(uint32_t cascade) const {
    return m_frame.shadowPackedDepthTextures[cascade & 3];
}
const float* GFXDevice::GetShadowCascadeSplits() const { return m_frame.shadowCascadeDistances; }
float GFXDevice::GetShadowFadeStart() const { return m_frame.shadowParameterFloats[0]; }
float GFXDevice::GetShadowFadeEnd() const { return m_frame.shadowParameterFloats[1]; }
void GFXDevice::SetShadowFilterRadius(float texels) { m_frame.shadowParameterFloats[2] = texels; }
float GFXDevice::GetShadowFilterRadius() const { return m_frame.shadowParameterFloats[2]; }
void GFXDevice::SetShadowPCFSampleCount(uint8_t count) { m_frame.shadowParameterBytes[0] = count; }
uint8_t GFXDevice::GetShadowPCFSampleCount() const { return m_frame.shadowParameterBytes[0]; }
void GFXDevice::SetShadowPassNeedsNormals(bool needs) { m_drawFlags.shadowPassNeedsNormals = needs ? 1 : 0; }
bool GFXDevice::GetShadowPassNeedsNormals() const { return m_drawFlags.shadowPassNeedsNormals != 0; }
const Matrix44& GFXDevice::GetShadowCascadePlanes(uint32_t cascade) const {
    return m_frame.shadowMatrices[cascade & 3];
}
void GFXDevice::SetShadowColor(uint32_t color) { m_frame.shadowColor = color; }
uint32_t GFXDevice::GetShadowColor() const { return m_frame.shadowColor; }
// Set from the beginning to the end of a receiver pass (the vertex side outputs the eye position meanwhile).
bool GFXDevice::IsShadowPass() const { return m_drawFlags.shadowPass != 0; }
// The clip-to-texture projection of the screen-space pass (zero before the first one).
const Matrix44& GFXDevice::GetScreenShadowMatrix() const { return m_frame.shadowExtraMatrix; }
bool GFXDevice::IsInPostProcess() const { return m_drawFlags.inPostProcess != 0; }
bool GFXDevice::IsParticleRunOpen() const { return m_drawFlags.drawingParticles != 0; }
bool GFXDevice::AreSoftParticlesActive() const { return m_drawFlags.softParticlesActive != 0; }
bool GFXDevice::AreParticlesToLowResTarget() const { return m_drawFlags.particlesToLowResTarget != 0; }
bool GFXDevice::IsTrailRunOpen() const { return m_drawFlags.drawingTrail != 0; }
uint32_t GFXDevice::GetColorBatchStart() const { return m_shared.colorVertexBuffer.batchStart; }
uint32_t GFXDevice::GetColorNextVertex() const { return m_shared.colorVertexBuffer.nextVertex; }
uint32_t GFXDevice::GetSpriteBatchStart() const { return m_shared.spriteQuadVertexBuffer.batchStart; }
uint32_t GFXDevice::GetSpriteNextVertex() const { return m_shared.spriteQuadVertexBuffer.nextVertex; }
// The glyph work array the text draw lays its glyphs out in (only grows).
uint32_t GFXDevice::GetGlyphWorkCount() const { return m_shared.glyphWork.GetCount(); }
// Test seams: the per-draw state as the renderer and the light selection leave it before a draw.
GFXDevice::FrameState& GFXDevice::GetFrameStateForTests() { return m_frame; }
// Test seam: the GL name of the bound frame buffer object, as binding one records it (0: none).
void GFXDevice::SetBoundFBOForTests(uint32_t name) { m_shared.currentFBO = name; }
GFXDevice::DrawFlags& GFXDevice::GetDrawFlagsForTests() { return m_drawFlags; }

}  // namespace EngineCore
}  // namespace Nalvora
