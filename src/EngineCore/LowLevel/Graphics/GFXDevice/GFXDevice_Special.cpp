// Draws that bypass the usual draw set-up: the interlaced stereo modes' line pattern written into the stencil
// buffer, and the tinted quad that covers the whole viewport.
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kStreamVertices = 4096;
// The built-in programs of the mask without the fixed-function pipeline: position only, black.
constexpr uint32_t kVertexProgramMask = 9;
constexpr uint32_t kFragmentProgramMask = 43;
// Blend kind of the 2D draws that keeps the factors the pass set.
constexpr uint8_t kBlendKeepFactors = 4;

// A plain 0..255 channel at half scale, as the 2D draws take it.
uint32_t HalfChannel(uint32_t value) {
    const float half = static_cast<float>(value) * (1.0f / 255.0f) * 255.0f * 0.5f;
    const int32_t truncated = static_cast<int32_t>(half);
    return static_cast<uint32_t>(truncated < 0 ? 0 : (truncated > 255 ? 255 : truncated));
}

}  // namespace

// The line pattern of the interlaced stereo modes inverted into the stencil buffer: every second pixel row
// (horizontal) or column from 0 on. False without a window context on the current render target, when the
// stream buffer cannot hold the lines, or (without the fixed-function pipeline) without its programs.
bool GFXDevice::DrawStereoMask(uint8_t horizontal) {
    Detail::Flush2DBatch(*this);
    GFXRenderTarget* target = m_frame.currentRenderTarget;
    GFXDeviceContext* context = target != nullptr ? target->GetWindowContext() : nullptr;
    if (context == nullptr || GFXDeviceContext::GetCurrent() == nullptr) return false;

    context = GFXDeviceContext::GetCurrent();
    context->ResetState();
    SetupViewport(1.0f, nullptr);
    const uint32_t width = m_frame.viewportPixels[2];
    const uint32_t height = m_frame.viewportPixels[3];
    // One line per two pixel rows (or columns): the stream buffer is grown to hold all of them, so that a target
    // wider or taller than the usual reserve never locks past its end.
    const uint32_t n = (horizontal ? height : width) & ~1u;
    if (!ReserveStreamVertices(n > kStreamVertices ? n : kStreamVertices)) return false;

    m_frame.worldMatrix = Matrix44();
    m_frame.viewMatrix = Matrix44();
    m_frame.projectionMatrix.SetOrthographic(Vector2(0.0f, 0.0f), Vector2(float(width), float(height)), -1.0f, 1.0f,
                                             false);
    ApplyTransforms();

    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(m_shared.streamVertexBuffer.buffer);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentTangentBuffer(nullptr);
    SetupVertexStreams();

    // Every fragment of the lines fails the stencil test and inverts the stencil value; no colour or depth.
    context->SetState(kGFXStateColorWriteMask, 0);
    context->SetState(kGFXStateDepthTestEnable, 0);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateStencilTestEnable, 1);
    context->SetState(kGFXStateStencilWriteMask, 0xFFFFFFFFu);
    context->SetState(kGFXStateStencilFailOp, kGFXStencilInvert);
    context->SetState(kGFXStateStencilDepthFailOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilPassOp, kGFXStencilKeep);
    context->SetState(kGFXStateStencilFunc, kGFXCompareNever);
    context->SetState(kGFXStateStencilRef, 1);
    context->SetState(kGFXStateStencilReadMask, 1);

    if (!m_caps.hasFixedFunctionPipeline &&
        (!CreateSpecialVertexProgram(kVertexProgramMask, 0) || !CreateSpecialFragmentProgram(kFragmentProgramMask, 0) ||
         !UseSpecialPrograms(kVertexProgramMask, 0, kFragmentProgramMask, 0))) {
        return false;
    }

    const StreamWriter out = n >= 2 ? Detail::Lock2DVertices(*this, n, false) : StreamWriter{nullptr, 0, 0, 0};
    if (out.data != nullptr) {
        for (uint32_t i = 0; i < n / 2; ++i) {
            const float line = float(2 * i);
            if (horizontal) {
                out.Position(2 * i, 0.0f, line);
                out.Position(2 * i + 1, float(width), line);
            } else {
                out.Position(2 * i, line, 0.0f);
                out.Position(2 * i + 1, line, float(height));
            }
        }
        m_drawFlags.drawingStream = 1;
        Detail::Draw2DBatch(*this, n, 3);
        m_drawFlags.drawingStream = 0;
    }

    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentMaterial(nullptr);
    ResetPrograms();
    return true;
}

// The whole viewport covered by the colour (0xRRGGBBAA, alpha not read) at the opacity (clamped to 0..1). True.
bool GFXDevice::DrawScreenOverlay(uint32_t color, float opacity) {
    if (!Begin2D(false, 1.0f)) return true;
    const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(Clamp(opacity, 0.0f, 1.0f) * 255.0f));
    const uint32_t halfColor = HalfChannel(color >> 24) << 24 | HalfChannel((color >> 16) & 0xFFu) << 16 |
                               HalfChannel((color >> 8) & 0xFFu) << 8 | (alpha > 255 ? 255 : alpha);
    DrawQuad(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, halfColor, kBlendKeepFactors, nullptr, 0.0f, 0.0f,
             0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, true, 0);
    EndDraw();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
