// The draw set-up between the device's state and the current context: program binding from the program caches,
// vertex streams and the viewport.
//
// This is the device core's first version of these operations: it binds generic programs that are already
// cached (creating them on a cache miss comes with the material and vertex set-up), binds the vertex streams of the
// current buffers' components, and leaves the material set-up, software skinning and the lightmap coordinates to
// that code, which replaces this file.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

float InverseOrZero(float value) { return value < 1e-6f ? 0.0f : 1.0f / value; }

// -1..1; NaN gives -1.
float ClampUnit(float value) { return !(value >= -1.0f) ? -1.0f : (value > 1.0f ? 1.0f : value); }

// A pixel count from a float: truncated, saturated to 0..65535 (NaN gives 0), since the fractions come from
// outside callers.
uint16_t ToPixels(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 65535.0f ? 65535 : static_cast<uint16_t>(value);
}

}  // namespace

// --- Programs of a lit draw ---

bool GFXDevice::ComputeVertexProgramDesc() {
    // The description itself is filled by the vertex set-up of the GPU program code.
    if (m_frame.useVertexPrograms) {
        UploadVertexProgramConstants();
        return true;
    }
    return SetupVertexStreams();
}

bool GFXDevice::SetupMaterial() {
    // Without fragment programs the fixed-function combiners shade the draw.
    if (!m_frame.useFragmentPrograms) return true;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    const FragmentProgramKey key = MakeFragmentProgramKey(m_drawFlags.fragmentProgramDescription);
    const IntegerHashTable64<FragmentProgram>& cache = m_shared.fragmentPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (context == nullptr || !cache.Find(key, index)) return false;
    const FragmentProgram& program = cache.GetValueAt(index);
    if (!IsUsableProgramName(program.id)) return false;
    context->SetFragmentProgram(program.id, program.driverData);
    return true;
}

bool GFXDevice::ApplyVertexProgram() {
    if (!m_frame.useVertexPrograms) return true;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    const VertexProgramKey key = MakeVertexProgramKey(m_drawFlags.vertexProgramDescription);
    const IntegerHashTable64<VertexProgram>& cache = m_shared.vertexPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (cache.Find(key, index)) {
        const VertexProgram& program = cache.GetValueAt(index);
        if (IsUsableProgramName(program.id)) {
            context->SetVertexProgram(program.id, program.driverData, program.reserved);
            return true;
        }
    }
    context->SetVertexProgram(0, nullptr, 0);
    return false;
}

bool GFXDevice::SetupVertexStreams() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    GFXDeviceContext::VertexStreams& streams = context->GetVertexStreams();
    streams = GFXDeviceContext::VertexStreams();
    m_drawFlags.hasVertexColors = 0;
    const GFXVertexBuffer* main = m_frame.currentVertexBuffer;
    if (main == nullptr) {
        context->SetState(kGFXStateColorMaterialEnable, 0);
        return true;
    }
    // One slot from one component: the buffer's GPU copy when it has one, else its processor copy; a component
    // the buffer lacks, or a buffer with neither copy, leaves the slot empty.
    auto bind = [&streams](GFXVertexStream slot, const GFXVertexBuffer* buffer, GFXVertexComponent component,
                           bool fromMainBuffer) {
        if (buffer == nullptr || !buffer->HasComponent(component)) return;
        if (buffer->GetGPUBuffer() != 0) {
            streams.buffers[slot] = buffer->GetGPUBuffer();
        } else if (buffer->GetData() != nullptr) {
            streams.pointers[slot] = buffer->GetData();
        } else {
            return;
        }
        streams.strides[slot] = buffer->GetStride();
        streams.offsets[slot] = buffer->GetComponentOffset(component);
        streams.presentMask |= static_cast<uint16_t>(1u << slot);
        if (fromMainBuffer) streams.relativeMask |= static_cast<uint16_t>(1u << slot);
    };
    bind(kGFXStreamPosition, main, kGFXVertexPosition, true);
    bind(kGFXStreamNormal, main, kGFXVertexNormal, true);
    bind(kGFXStreamTexCoord, main, kGFXVertexTexCoord0, true);
    bind(kGFXStreamSecondTexCoord, main, kGFXVertexTexCoord1, true);
    if (m_drawFlags.hardwareSkinning) {
        bind(kGFXStreamAttribute1, main, kGFXVertexJointWeights, true);
        bind(kGFXStreamAttribute5, main, kGFXVertexJointIndices, true);
    }
    if (m_frame.useFragmentPrograms && m_drawFlags.vertexProgramDescription.tangentSpace) {
        bind(kGFXStreamAttribute6, m_frame.currentTangentBuffer, kGFXVertexTangent, false);
    }
    // The lightmap coordinates and the material's vertex-colour rules join with the material set-up.
    const GFXVertexBuffer* colors = m_frame.currentVertexColorBuffer;
    if (colors != nullptr && colors->HasComponent(kGFXVertexColor) &&
        (m_frame.useVertexPrograms || !m_frame.additivePass)) {
        bind(kGFXStreamColor, colors, kGFXVertexColor, false);
    }
    const bool colorStream = (streams.presentMask & (1u << kGFXStreamColor)) != 0;
    m_drawFlags.hasVertexColors = colorStream ? 1 : 0;
    context->SetState(kGFXStateColorMaterialEnable, colorStream ? 1 : 0);
    return true;
}

// --- Viewport ---

void GFXDevice::SetupViewport(float aspectFactor, const float* rectangle) {
    // The frame: the bound frame buffer's colour (else depth) texture, else the current render target.
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    const GFXTexture* attachment =
        m_frame.currentFBOAttachments[0] ? m_frame.currentFBOAttachments[0] : m_frame.currentFBOAttachments[1];
    if (attachment) {
        frameWidth = attachment->GetWidth();
        frameHeight = attachment->GetHeight();
    } else if (m_frame.currentRenderTarget) {
        frameWidth = m_frame.currentRenderTarget->GetWidth();
        frameHeight = m_frame.currentRenderTarget->GetHeight();
    }
    m_frame.frameSize[0] = static_cast<uint16_t>(frameWidth);
    m_frame.frameSize[1] = static_cast<uint16_t>(frameHeight);

    const float* rect = GetViewRect();
    const float width = static_cast<float>(frameWidth);
    const float height = static_cast<float>(frameHeight);
    uint16_t* pixels = m_frame.viewportPixels;
    pixels[0] = ToPixels(width * rect[0]);
    pixels[1] = ToPixels(height * rect[1]);
    pixels[2] = ToPixels(width * rect[2]);
    pixels[3] = ToPixels(height * rect[3]);
    m_frame.viewportWidth = pixels[2];
    m_frame.viewportHeight = pixels[3];
    m_frame.viewportInvWidth = InverseOrZero(m_frame.viewportWidth);
    m_frame.viewportInvHeight = InverseOrZero(m_frame.viewportHeight);

    int32_t scissor[4] = {pixels[0], pixels[1], pixels[2], pixels[3]};
    if (rectangle) {
        const float vx = pixels[0];
        const float vy = pixels[1];
        const float vw = pixels[2];
        const float vh = pixels[3];
        const int32_t x0 = static_cast<int32_t>((ClampUnit(rectangle[0]) + 1.0f) * 0.5f * vw + vx);
        const int32_t y0 = static_cast<int32_t>((ClampUnit(rectangle[1]) + 1.0f) * 0.5f * vh + vy);
        const int32_t x1 = static_cast<int32_t>((ClampUnit(rectangle[2]) + 1.0f) * 0.5f * vw + vx);
        const int32_t y1 = static_cast<int32_t>((ClampUnit(rectangle[3]) + 1.0f) * 0.5f * vh + vy);
        scissor[0] = x0;
        scissor[1] = y0;
        scissor[2] = x1 - x0;
        scissor[3] = y1 - y0;
    }
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        context->SetState(kGFXStateViewportX, pixels[0]);
        context->SetState(kGFXStateViewportY, pixels[1]);
        context->SetState(kGFXStateViewportWidth, pixels[2]);
        context->SetState(kGFXStateViewportHeight, pixels[3]);
        context->SetState(kGFXStateScissorX, static_cast<uint32_t>(scissor[0]));
        context->SetState(kGFXStateScissorY, static_cast<uint32_t>(scissor[1]));
        context->SetState(kGFXStateScissorWidth, static_cast<uint32_t>(scissor[2]));
        context->SetState(kGFXStateScissorHeight, static_cast<uint32_t>(scissor[3]));
    }

    const float denominator = width * rect[2];
    const float ratio = (denominator < 1e-6f && denominator > -1e-6f) ? 0.0f
                                                                      : aspectFactor * height * rect[3] / denominator;
    const int16_t rotation = m_frame.viewportRotation;
    if (!(ratio >= 0.01f)) {
        m_frame.viewportAspect = 1.0f;
    } else {
        m_frame.viewportAspect = (rotation == 90 || rotation == -90) ? 1.0f / ratio : ratio;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
