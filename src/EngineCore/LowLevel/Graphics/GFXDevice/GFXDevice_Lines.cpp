// Coloured lines: curves, their control points and the reference grid, written into the colour ring buffer and
// drawn from the range of the last draw.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Vertices the line pass makes room for up front.
constexpr uint32_t kLineVertices = 1024;
// Built-in programs of the program path: position with vertex colour.
constexpr uint32_t kVertexProgramLines = 52;
constexpr uint32_t kFragmentProgramLines = 41;
constexpr float kByteToUnit = 0.003921569f;

// A float channel as a byte: value x 255 truncated, then saturated through its low 16 bits taken as signed.
uint8_t ChannelByte(float value) {
    const int16_t wide = static_cast<int16_t>(static_cast<int32_t>(value * 255.0f));
    return wide < 0 ? 0 : (wide > 255 ? 255 : static_cast<uint8_t>(wide));
}

// Positions and colours of locked ring vertices.
struct ColorWriter {
    uint8_t* data;
    uint32_t stride;
    uint8_t positionOffset;
    uint8_t colorOffset;
    bool bgra;  // the device's vertex colour order

    void Position(uint32_t vertex, const Vector3& p) const {
        const float xyz[3] = {p.x, p.y, p.z};
        std::memcpy(data + size_t(vertex) * stride + positionOffset, xyz, sizeof(xyz));
    }
    // Bytes in the device's order.
    void Color(uint32_t vertex, uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
        const uint8_t bytes[4] = {bgra ? b : r, g, bgra ? r : b, a};
        std::memcpy(data + size_t(vertex) * stride + colorOffset, bytes, sizeof(bytes));
    }
    void PackedColor(uint32_t vertex, uint32_t color) const {
        Color(vertex, uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
    }
    // Bytes red, green, blue, alpha whatever the device's order.
    void RawColor(uint32_t vertex, uint32_t color) const {
        const uint8_t bytes[4] = {uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
        std::memcpy(data + size_t(vertex) * stride + colorOffset, bytes, sizeof(bytes));
    }
};

}  // namespace

// --- Shared set-up ---

// Steps shared by the line draws: the colour ring bound as vertex and colour buffer, the viewport, transforms
// and streams, the texture stages cleared and the line render states (colour material as asked).
void GFXDevice::Detail::SetupLineDrawState(GFXDevice& device, bool colorMaterial) {
    GFXVertexBuffer* ring = device.m_shared.colorVertexBuffer.buffer;
    device.m_drawFlags.drawingColorBuffer = 1;
    device.SetCurrentIndexBuffer(nullptr);
    device.SetCurrentVertexBuffer(ring);
    device.SetCurrentVertexColorBuffer(ring);
    device.SetCurrentTangentBuffer(nullptr);

    device.m_frame.reverseCulling = 0;
    device.m_frame.lineWidth = 1.0f;
    device.SetupViewport(1.0f, nullptr);
    device.ApplyTransformsAndLights();
    device.SetupVertexStreams();

    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    UnbindStagesFrom(device, context, 0);
    context->SetState(kGFXStateDepthTestEnable, 1);
    context->SetState(kGFXStateDepthWriteEnable, 1);
    context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
    context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
    context->SetState(kGFXStateCullEnable, 0);
    context->SetState(kGFXStateFogEnable, 0);
    if (colorMaterial) context->SetState(kGFXStateColorMaterialEnable, 1);
}

// Places n vertices in the ring (behind the last draw when they fit, else from 0) and locks them for writing; a
// writer without data when the lock fails.
static ColorWriter LockColorVertices(GFXVertexBuffer* ring, uint32_t& batchStart, uint32_t nextVertex, uint32_t n,
                                     bool bgra) {
    ColorWriter writer = {nullptr, 0, 0, 0, bgra};
    batchStart = uint64_t(nextVertex) + n < ring->GetVertexCount() ? nextVertex : 0;
    if (n == 0 || !ring->Lock(kLockModeWrite, batchStart, n, 0)) return writer;
    writer.data = ring->GetLockPointer();
    writer.stride = ring->GetStride();
    writer.positionOffset = ring->GetComponentOffset(kGFXVertexPosition);
    writer.colorOffset = ring->GetComponentOffset(kGFXVertexColor);
    return writer;
}

// Untextured geometry with one colour per vertex from the colour ring buffer. A curve's draws sit between
// BeginLineDraw (false when the ring cannot grow or, without the fixed-function pipeline, its programs cannot
// be bound) and EndLineDraw, with the world matrix of the curve's object set before each. Colours are packed
// 0xRRGGBBAA. A draw that does not fit behind the previous one restarts the ring at vertex 0.
bool GFXDevice::BeginLineDraw() {
    if (!ReserveColorVertices(kLineVertices)) return false;
    Detail::SetupLineDrawState(*this, false);
    if (m_caps.hasFixedFunctionPipeline) return true;
    return UseSpecialPrograms(kVertexProgramLines, 0, kFragmentProgramLines, 0);
}

bool GFXDevice::EndLineDraw() {
    m_drawFlags.drawingColorBuffer = 0;
    return true;
}

// --- Curves ---

// The curve as a line strip: its points (poly-line) or samplesPerSpan samples per span (the curved kinds),
// coloured from the start to the end colour, the change in opacity along it scaled by opacity. True when there
// is nothing to draw (fewer than two points or vertices, both opacities 0); false when the ring cannot grow.
bool GFXDevice::DrawCurve(GFXCurve* curve, uint32_t samplesPerSpan, float opacity) {
    if (curve == nullptr) return true;
    const uint32_t n = curve->GetPointCount();
    const uint32_t startColor = curve->GetStartColor();
    const uint32_t endColor = curve->GetEndColor();
    if (n <= 1 || (startColor & 0xFFu) + (endColor & 0xFFu) == 0) return true;
    ApplyTransforms();

    const uint8_t kind = curve->GetKind();
    const uint64_t wanted = kind == kCurveTypePolyLine ? uint64_t(n) : uint64_t(samplesPerSpan) * (n - 1) + 1;
    // Fewer than two vertices make no line (and no colour step).
    if (wanted < 2) return true;
    if (wanted > 0xFFFFFFFFu) return false;
    const uint32_t vertexCount = static_cast<uint32_t>(wanted);

    UtilityVertexBuffer& ring = m_shared.colorVertexBuffer;
    const uint32_t before = ring.buffer != nullptr ? ring.buffer->GetVertexCount() : 0;
    if (!ReserveColorVertices(vertexCount)) return false;
    if (ring.buffer->GetVertexCount() != before) SetupVertexStreams();
    if (kind > kCurveTypeCatmullRom) return true;
    const ColorWriter out =
        LockColorVertices(ring.buffer, ring.batchStart, ring.nextVertex, vertexCount, m_caps.vertexColorsBGRA != 0);
    if (out.data == nullptr) return true;

    float start[4];
    float delta[4];
    const float step = 1.0f / float(vertexCount - 1);
    for (int c = 0; c < 4; ++c) {
        const int shift = 24 - 8 * c;
        start[c] = float((startColor >> shift) & 0xFFu) * kByteToUnit;
        const float end = float((endColor >> shift) & 0xFFu) * kByteToUnit;
        delta[c] = (end - start[c]) * step;
    }
    Curve3& shape = curve->GetCurve();
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float fi = float(i);
        out.Position(i, kind == kCurveTypePolyLine ? curve->GetPoint(i) : shape.Evaluate(fi * step, true));
        out.Color(i, ChannelByte(start[0] + fi * delta[0]), ChannelByte(start[1] + fi * delta[1]),
                  ChannelByte(start[2] + fi * delta[2]), ChannelByte(start[3] + opacity * fi * delta[3]));
    }
    ring.buffer->Unlock();  // false without a GPU buffer: the draw then reads the processor copy
    m_frame.primitiveType = 4;
    ring.nextVertex = ring.batchStart + vertexCount;
    DrawPrimitives();
    return true;
}

// The control points as dots of one colour; true for none or an invisible colour.
bool GFXDevice::DrawCurvePoints(GFXCurve* curve, uint32_t color) {
    if (curve == nullptr) return true;
    const uint32_t n = curve->GetPointCount();
    if (n == 0 || (color & 0xFFu) == 0) return true;
    ApplyTransforms();
    UtilityVertexBuffer& ring = m_shared.colorVertexBuffer;
    const uint32_t before = ring.buffer != nullptr ? ring.buffer->GetVertexCount() : 0;
    if (!ReserveColorVertices(n)) return false;
    if (ring.buffer->GetVertexCount() != before) SetupVertexStreams();
    const ColorWriter out =
        LockColorVertices(ring.buffer, ring.batchStart, ring.nextVertex, n, m_caps.vertexColorsBGRA != 0);
    if (out.data == nullptr) return true;
    for (uint32_t i = 0; i < n; ++i) {
        out.Position(i, curve->GetPoint(i));
        out.PackedColor(i, color);
    }
    ring.buffer->Unlock();
    m_frame.primitiveType = 6;
    ring.nextVertex = ring.batchStart + n;
    DrawPrimitives();
    return true;
}

// --- Grid ---

// A reference grid on plane 0 (xy) or 1 (xz) about the origin: line counts toward -x, -y, -z, +x, +y, +z
// (negative counts as 0), every tenth line in the major colour, the half-axes in red, green and blue when
// showAxes. Plane 2 (yz) and other planes draw nothing. Needs no BeginLineDraw. False when the ring cannot
// grow or an argument is null.
bool GFXDevice::DrawGrid(const Vector3* origin, const Vector3* cellSize, int32_t countNegX, int32_t countNegY,
                         int32_t countNegZ, int32_t countPosX, int32_t countPosY, int32_t countPosZ,
                         const uint32_t* minorColor, const uint32_t* majorColor, bool showAxes, uint8_t plane) {
    if (origin == nullptr || cellSize == nullptr || minorColor == nullptr || majorColor == nullptr) return false;
    // A negative count draws no line on its side, so the vertices written stay within the ones reserved.
    auto atLeastZero = [](int32_t count) { return count < 0 ? 0u : uint32_t(count); };
    const uint32_t negative[3] = {atLeastZero(countNegX), atLeastZero(countNegY), atLeastZero(countNegZ)};
    const uint32_t positive[3] = {atLeastZero(countPosX), atLeastZero(countPosY), atLeastZero(countPosZ)};
    // The plane's second axis (y or z) and the axis across it.
    const int b = plane == 0 ? 1 : 2;
    const int c = plane == 0 ? 2 : 1;
    uint64_t wanted = 0;
    if (plane == 0 || plane == 1) {
        wanted = 4 * (uint64_t(negative[0]) + positive[0] + negative[b] + positive[b]) + 10;
    } else if (plane == 2) {
        wanted = 4 * (uint64_t(negative[1]) + positive[1] + negative[2] + positive[2]) + 10;
    }
    if (wanted > 0xFFFFFFFFu) return false;
    const uint32_t vertexCount = static_cast<uint32_t>(wanted);
    if (!ReserveColorVertices(vertexCount)) return false;

    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) context->ResetState();
    Detail::SetupLineDrawState(*this, true);
    // The yz plane is not drawn.
    if (plane != 0 && plane != 1) {
        m_drawFlags.drawingColorBuffer = 0;
        return true;
    }
    UtilityVertexBuffer& ring = m_shared.colorVertexBuffer;
    const ColorWriter out =
        LockColorVertices(ring.buffer, ring.batchStart, ring.nextVertex, vertexCount, m_caps.vertexColorsBGRA != 0);
    if (out.data == nullptr) {
        m_drawFlags.drawingColorBuffer = 0;
        return true;
    }

    const float o[3] = {origin->x, origin->y, origin->z};
    const float s[3] = {cellSize->x, cellSize->y, cellSize->z};
    uint32_t written = 0;
    auto point = [&](float along0, float alongB, float alongC) {
        float p[3];
        p[0] = along0;
        p[b] = alongB;
        p[c] = alongC;
        return Vector3(p[0], p[1], p[2]);
    };
    auto segment = [&](const Vector3& from, const Vector3& to, uint32_t color, bool raw) {
        out.Position(written, from);
        out.Position(written + 1, to);
        if (raw) {
            out.RawColor(written, color);
            out.RawColor(written + 1, color);
        } else {
            out.PackedColor(written, color);
            out.PackedColor(written + 1, color);
        }
        written += 2;
    };
    auto lineColor = [&](uint32_t i) { return i % 10 == 0 ? *majorColor : *minorColor; };
    const float lowX = o[0] - float(negative[0]) * s[0];
    const float highX = o[0] + float(positive[0]) * s[0];
    const float lowB = o[b] - float(negative[b]) * s[b];
    const float highB = o[b] + float(positive[b]) * s[b];
    // Lines across the first axis, then along it.
    for (int side = -1; side <= 1; side += 2) {
        const uint32_t count = side < 0 ? negative[0] : positive[0];
        for (uint32_t i = 1; i <= count; ++i) {
            const float x = o[0] + float(side) * float(i) * s[0];
            segment(point(x, o[b], o[c]), point(x, lowB, o[c]), lineColor(i), true);
            segment(point(x, o[b], o[c]), point(x, highB, o[c]), lineColor(i), true);
        }
    }
    for (int side = -1; side <= 1; side += 2) {
        const uint32_t count = side < 0 ? negative[b] : positive[b];
        for (uint32_t i = 1; i <= count; ++i) {
            const float y = o[b] + float(side) * float(i) * s[b];
            segment(point(o[0], y, o[c]), point(lowX, y, o[c]), lineColor(i), true);
            segment(point(o[0], y, o[c]), point(highX, y, o[c]), lineColor(i), true);
        }
    }
    // The half-axes from the origin: the in-plane second axis is green on plane 0 and blue on plane 1, the one
    // across the plane the other colour.
    const Vector3 centre = point(o[0], o[b], o[c]);
    const uint32_t secondAxis = plane == 0 ? 0x00FF00FFu : 0x0000FFFFu;
    const uint32_t acrossAxis = plane == 0 ? 0x0000FFFFu : 0x00FF00FFu;
    segment(centre, point(lowX, o[b], o[c]), *majorColor, true);
    segment(centre, point(o[0], lowB, o[c]), *majorColor, true);
    if (showAxes) {
        segment(centre, point(highX, o[b], o[c]), 0xFF0000FFu, false);
        segment(centre, point(o[0], highB, o[c]), secondAxis, false);
        segment(centre, point(o[0], o[b], o[c] + float(positive[c]) * s[c]), acrossAxis, false);
    } else {
        segment(centre, point(highX, o[b], o[c]), *majorColor, true);
        segment(centre, point(o[0], highB, o[c]), *majorColor, true);
        segment(centre, centre, 0, true);
    }

    ring.buffer->Unlock();
    if (written == vertexCount && written != 0) {
        m_frame.primitiveType = 3;
        ring.nextVertex = ring.batchStart + vertexCount;
        DrawPrimitives();
    }
    m_drawFlags.drawingColorBuffer = 0;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
