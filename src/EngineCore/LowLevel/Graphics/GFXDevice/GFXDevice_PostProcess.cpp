// The bracket of the full-screen post-processing passes and what the passes share: the flat 2D state with the
// unit quad, the blend kinds, the program binding with its fixed-function fallback, texture binding, filtering,
// and the vertex parameters of the quad, blur and downsampling programs. The passes themselves are in
// GFXDevice_PostProcessColor.cpp and GFXDevice_PostProcessDepth.cpp.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevicePostProcess.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

// --- Bracket ---

// A pass is one call between BeginPostProcess and EndPostProcess on the target the caller has bound: the
// bracket puts the device into a flat 2D state (no depth, lighting, fog or culling; identity view; a world
// matrix taking the unit square to clip space over the current view rectangle) with the unit quad as the
// current vertex buffer; a pass binds its textures and built-in programs, writes its parameters, chooses the
// blend over the target and draws the quad as a fan. Passes answer false, drawing nothing, for a null or
// missing texture or when their programs cannot be had; strict passes need both program switches on, the
// others draw their stage-0 texture with the fixed-function stages when a switch is off. A caller that
// draws the scene afterwards restores the projection and view matrices it had.
// False when the quad cannot be had (the matrices and light lists are set by then); the caller then skips the
// pass and the end.
bool GFXDevice::BeginPostProcess() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context) context->ResetState();

    ClearLightLists();
    m_frame.viewMatrix = Matrix44();
    m_frame.inverseViewMatrix = Matrix44();
    // x' = 2x - 1, y' = 2y - 1, z' = 0: the unit square onto clip space.
    Matrix44 world;
    world[0] = 2.0f;
    world[5] = 2.0f;
    world[10] = 0.0f;
    world[12] = -1.0f;
    world[13] = -1.0f;
    SetWorldMatrix(world, nullptr);
    // Through the viewport of a partial view rectangle shows the part of the quad that covers it.
    const float* view = GetViewRect();
    const Vector2 lowerLeft(2.0f * view[0] - 1.0f, 2.0f * view[1] - 1.0f);
    const Vector2 upperRight(lowerLeft.x + 2.0f * view[2], lowerLeft.y + 2.0f * view[3]);
    m_frame.projectionMatrix.SetOrthographic(lowerLeft, upperRight, -1.0f, 1.0f, false);

    GFXVertexBuffer* quad = GetQuadVertexBuffer(0.0f, 0.0f, 1.0f, 1.0f);
    if (quad == nullptr) return false;
    m_frame.postProcessQuad = quad;
    m_drawFlags.inPostProcess = 1;
    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(quad);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentTangentBuffer(nullptr);

    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();
    SetupVertexStreams();
    if (context == nullptr) return true;

    context->SetState(kGFXStateFillMode, kGFXFillSolid);
    context->SetState(kGFXStateShadeMode, kGFXShadeSmooth);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetState(kGFXStateColorWriteMask, 15);
    context->SetState(kGFXStateDepthTestEnable, 0);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateBlendEnable, 0);
    context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
    context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
    context->SetState(kGFXStateCullEnable, 0);
    context->SetState(kGFXStateFogEnable, 0);
    context->SetState(kGFXStateColorMaterialEnable, 0);
    context->SetState(kGFXStateNormalizeEnable, 0);
    context->SetState(kGFXStatePolygonOffsetEnable, 0);

    const uint32_t units = m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                   : GFXDeviceContext::kMaxStages;
    for (uint32_t stage = 0; stage < units; ++stage) {
        context->SetStageTexture(stage, 0, 0);
        context->SetStageState(stage, kGFXStageAddressU, kGFXAddressClamp);
        context->SetStageState(stage, kGFXStageAddressV, kGFXAddressClamp);
        context->SetStageState(stage, kGFXStageMinFilter, kGFXFilterMinLinear);
        context->SetStageState(stage, kGFXStageMagFilter, kGFXFilterMagLinear);
        context->SetStageState(stage, kGFXStageTextureMatrixEnable, 0);
        context->SetStageState(stage, kGFXStageTexGenMode, kGFXTexGenNone);
    }
    return true;
}

// Releases the draw's buffers and material and forgets the programs. True.
bool GFXDevice::EndPostProcess() {
    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentMaterial(nullptr);
    ResetPrograms();
    m_drawFlags.inPostProcess = 0;
    m_frame.postProcessQuad = nullptr;
    return true;
}

// How the pass result meets the target: 0 replace (scaled by its alpha below full opacity), 1 replace (alpha
// blended below full opacity), 2 multiply, 3 multiply by twice the result, 4 add times alpha, 5 add to the
// target times alpha, 6 add. Kinds 0 and 1 at full opacity only switch blending off; kinds above 6 change
// nothing.
void GFXDevice::SetPostProcessBlend(uint32_t kind, float opacity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || kind > 6) return;
    static const uint32_t kFactors[7][2] = {
        {kGFXBlendSourceAlpha, kGFXBlendZero},          {kGFXBlendSourceAlpha, kGFXBlendInvSourceAlpha},
        {kGFXBlendZero, kGFXBlendSourceColor},          {kGFXBlendDestinationColor, kGFXBlendSourceColor},
        {kGFXBlendSourceAlpha, kGFXBlendOne},           {kGFXBlendOne, kGFXBlendSourceAlpha},
        {kGFXBlendOne, kGFXBlendOne},
    };
    if (kind <= 1 && !(opacity < 1.0f)) {
        context->SetState(kGFXStateBlendEnable, 0);
        return;
    }
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, kFactors[kind][0]);
    context->SetState(kGFXStateBlendDestination, kFactors[kind][1]);
}

// --- Shared by the passes ---

// Whether the texture is read as a rectangle texture (texel coordinates) by the built-in programs.
bool GFXDevice::Detail::IsRectangleTexture(const GFXDevice& device, const GFXTexture* texture) {
    return texture != nullptr && (texture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0 &&
           !device.m_caps.hasNonPowerOfTwoTextures;
}

// The fragment key with the rectangle bits of the textures on units 0 and 1.
uint32_t GFXDevice::Detail::PostProcessKey(const GFXDevice& device, uint32_t program, const GFXTexture* unit0,
                                           const GFXTexture* unit1) {
    uint32_t key = program;
    if (IsRectangleTexture(device, unit0)) key |= PostProcess::kRectangleUnit0;
    if (IsRectangleTexture(device, unit1)) key |= PostProcess::kRectangleUnit1;
    return key;
}

// Both program kinds cleared from the current context.
void GFXDevice::Detail::ClearContextPrograms() {
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        context->SetVertexProgram(0, nullptr, 0);
        context->SetFragmentProgram(0, nullptr);
    }
}

// Binds the pass's programs. Strict passes need both program switches and the programs; the others (fallback)
// draw without programs when a switch is off, with `texture` (when given) drawn by stage 0 at the opacity.
// False when the pass cannot draw.
bool GFXDevice::Detail::UsePostProcessPrograms(GFXDevice& device, uint32_t vertexProgram, uint32_t fragmentKey,
                                               bool fallback, const GFXTexture* texture, float opacity) {
    const bool programs = device.m_frame.useVertexPrograms && device.m_frame.useFragmentPrograms;
    if (programs) return device.UseSpecialPrograms(vertexProgram, 0, fragmentKey, 0);
    if (!fallback) return false;
    ClearContextPrograms();
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || texture == nullptr) return true;
    // Stage 0 shows its texture, with the texture's alpha times the opacity held in the constant colour; a
    // rectangle texture is addressed in texels.
    context->SetStageState(0, kGFXStageColorOp, kGFXTextureOpSelectArg1);
    context->SetStageState(0, kGFXStageColorArg1, kGFXTextureArgTexture);
    context->SetStageState(0, kGFXStageAlphaOp, kGFXTextureOpModulate);
    context->SetStageState(0, kGFXStageAlphaArg1, kGFXTextureArgTexture);
    context->SetStageState(0, kGFXStageAlphaArg2, kGFXTextureArgFactor);
    const float clamped = opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity;
    context->SetState(kGFXStateTextureFactor, 0xFFFFFF00u | static_cast<uint32_t>(clamped * 255.0f + 0.5f));
    if (IsRectangleTexture(device, texture)) {
        Matrix44 scale;
        scale[0] = static_cast<float>(texture->GetWidth());
        scale[5] = static_cast<float>(texture->GetHeight());
        scale[10] = 0.0f;
        context->SetStageTextureMatrix(0, scale.m);
        context->SetStageState(0, kGFXStageTextureMatrixEnable, 1);
    }
    return true;
}

// The stage's texture (none for null), written only when it changes.
void GFXDevice::Detail::BindPostProcessTexture(uint32_t stage, const GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || stage >= GFXDeviceContext::kMaxStages) return;
    const uint32_t name = texture != nullptr ? texture->GetGPUName() : 0;
    if (context->GetStage(stage).texture == name) return;
    const uint8_t target =
        texture != nullptr
            ? static_cast<uint8_t>(texture->GetStateFlags() & (kGFXTextureStateNonPowerOfTwo | kGFXTextureStateVolume))
            : 0;
    context->SetStageTexture(stage, name, target);
}

// Nearest or linear filters on a stage.
void GFXDevice::Detail::SetPostProcessFiltering(uint32_t stage, bool nearest) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || stage >= GFXDeviceContext::kMaxStages) return;
    context->SetStageState(stage, kGFXStageMinFilter, nearest ? kGFXFilterMinPoint : kGFXFilterMinLinear);
    context->SetStageState(stage, kGFXStageMagFilter, nearest ? kGFXFilterMagPoint : kGFXFilterMagLinear);
}

// Draws the quad over the texture on stage 0 read texel by texel (nearest filters for the draw, linear again
// after it), blended by the kind.
void GFXDevice::Detail::DrawNearestPostProcessPass(GFXDevice& device, const GFXTexture* texture, uint32_t blendKind,
                                                   float opacity) {
    BindPostProcessTexture(0, texture);
    SetPostProcessFiltering(0, true);
    device.SetPostProcessBlend(blendKind, opacity);
    DrawPostProcessQuad(device);
    SetPostProcessFiltering(0, false);
}

// Vertex parameters 0 and 1 of the quad programs: no offset, the texture's size as the scale of a rectangle
// texture.
void GFXDevice::Detail::SetPostProcessQuadParameters(GFXDevice& device, const GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    PostProcess::SetVertexParameter(context, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    const PostProcess::Size size = PostProcess::CoordinateScale(texture, IsRectangleTexture(device, texture));
    PostProcess::SetVertexParameter(context, 1, size.width, size.height, 1.0f, 1.0f);
}

// The offset and scale parameters of the two seven-tap blurs.
void GFXDevice::Detail::SetBlurParameters(GFXDevice& device, const GFXTexture* texture, bool vertical, float scale) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    const bool rectangle = IsRectangleTexture(device, texture);
    float texel = 1.0f;
    if (!rectangle) texel = PostProcess::InverseOrZero(vertical ? texture->GetHeight() : texture->GetWidth());
    const float step = scale * texel;
    PostProcess::SetVertexParameter(context, 0, 0.75f * step, 1.75f * step, 2.75f * step, 0.0f);
    const PostProcess::Size size = PostProcess::CoordinateScale(texture, rectangle);
    PostProcess::SetVertexParameter(context, 1, size.width, size.height, 1.0f, 1.0f);
}

// The four half-texel corners (vertex parameters 0 to 3) and the scale (4) of the downsampling passes.
void GFXDevice::Detail::SetDownsampleParameters(GFXDevice& device, const GFXTexture* texture) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    const bool rectangle = IsRectangleTexture(device, texture);
    const float hx = rectangle ? 0.5f : 0.5f * PostProcess::InverseOrZero(texture->GetWidth());
    const float hy = rectangle ? 0.5f : 0.5f * PostProcess::InverseOrZero(texture->GetHeight());
    PostProcess::SetVertexParameter(context, 0, -hx, -hy, 0.0f, 0.0f);
    PostProcess::SetVertexParameter(context, 1, hx, -hy, 0.0f, 0.0f);
    PostProcess::SetVertexParameter(context, 2, hx, hy, 0.0f, 0.0f);
    PostProcess::SetVertexParameter(context, 3, -hx, hy, 0.0f, 0.0f);
    const PostProcess::Size size = PostProcess::CoordinateScale(texture, rectangle);
    PostProcess::SetVertexParameter(context, 4, size.width, size.height, 1.0f, 1.0f);
}

// Draws the current vertex buffer as the primitive kind (the quad as a fan); the fixed-function stage of a
// fallback draw is undone after it.
void GFXDevice::Detail::DrawPostProcessQuad(GFXDevice& device, uint32_t primitiveType) {
    device.m_frame.primitiveType = primitiveType;
    device.DrawPrimitives();
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    // Undo a fixed-function stage 0 (nothing changes, nothing is marked, when the programs drew).
    context->SetStageState(0, kGFXStageColorArg1, kGFXTextureArgCurrent);
    context->SetStageState(0, kGFXStageAlphaOp, kGFXTextureOpSelectArg1);
    context->SetStageState(0, kGFXStageAlphaArg1, kGFXTextureArgCurrent);
    context->SetStageState(0, kGFXStageAlphaArg2, kGFXTextureArgCurrent);
    context->SetStageState(0, kGFXStageTextureMatrixEnable, 0);
}

}  // namespace EngineCore
}  // namespace Nalvora
