// Polygon trail draws: a trail's ring of points becomes a triangle strip of two vertices per point in the device's
// dynamic trail buffer, coloured by a three-key gradient over each point's age, narrowing from the full width to
// the trail's end width, with texture coordinates along the trail, and drawn as one strip per stretch between
// break markers.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Point = GFXPolygonTrailInstance::Point;

// Vertices the trail buffer holds at least when a run begins.
constexpr uint32_t kTrailBufferVertices = 2048;

uint32_t Channel(uint32_t color, uint32_t shift) { return (color >> shift) & 0xFFu; }

// A channel value truncated to an integer within 0..255.
uint32_t ToByte(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

// Each channel times the factor, at most 255.
uint32_t ScaleColor(uint32_t color, float factor) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        result |= ToByte(factor * static_cast<float>(Channel(color, shift))) << shift;
    }
    return result;
}

// Each channel divided by the divisor, at most 255.
uint32_t DivideColor(uint32_t color, float divisor) { return ScaleColor(color, 1.0f / divisor); }

// Channel by channel, saturating at 255.
uint32_t AddColors(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = Channel(a, shift) + Channel(b, shift);
        result |= (sum > 255u ? 255u : sum) << shift;
    }
    return result;
}

// What the trail settings give every point.
struct TrailLook {
    uint32_t start, middle, end;
    float middlePosition;  // m
    float lifeTime;
    float endWidth;
    float opacity;
};

// The age fraction: 1 for a life time of 0 or less.
float AgeFraction(const Point& point, float lifeTime) {
    if (!(lifeTime > 0.0f)) return 1.0f;
    const float t = point.age / lifeTime;
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

// The gradient: start to middle over [0, m), middle to end over [m, 1]; a middle position of 1 holds the middle
// colour from there on.
uint32_t GradientColor(const TrailLook& look, float t) {
    const float m = look.middlePosition;
    uint32_t color;
    if (t < m) {
        color = AddColors(ScaleColor(look.start, 1.0f - t / m), DivideColor(ScaleColor(look.middle, t), m));
    } else if (m >= 1.0f) {
        color = look.middle;
    } else {
        const float s = (t - m) / (1.0f - m);
        color = AddColors(ScaleColor(look.middle, 1.0f - s), DivideColor(ScaleColor(look.end, t - m), 1.0f - m));
    }
    return (color & 0xFFFFFF00u) | ToByte(static_cast<float>(color & 0xFFu) * look.opacity);
}

// The locked vertices with the buffer's layout.
struct StripWriter {
    uint8_t* data;
    uint32_t stride;
    uint32_t position;
    uint32_t color;
    uint32_t texCoord;
    bool bgra;
    uint32_t written = 0;

    void Vertex(const Vector3& p, const uint8_t bytes[4], float u, float v) {
        uint8_t* vertex = data + written * stride;
        const float xyz[3] = {p.x, p.y, p.z};
        const float uv[2] = {u, v};
        std::memcpy(vertex + position, xyz, sizeof(xyz));
        std::memcpy(vertex + color, bytes, 4);
        std::memcpy(vertex + texCoord, uv, sizeof(uv));
        ++written;
    }
    // The left and the right vertex of a point.
    void Pair(const TrailLook& look, const Point& point, float v) {
        const float t = AgeFraction(point, look.lifeTime);
        const uint32_t rgba = GradientColor(look, t);
        const uint8_t r = static_cast<uint8_t>(rgba >> 24), g = static_cast<uint8_t>(rgba >> 16),
                      b = static_cast<uint8_t>(rgba >> 8), a = static_cast<uint8_t>(rgba);
        const uint8_t bytes[4] = {bgra ? b : r, g, bgra ? r : b, a};
        const float width = 1.0f - t + t * look.endWidth;
        const float inset = 0.5f - 0.5f * width;
        const Vector3 across = point.anchor1 - point.anchor0;
        Vertex(point.anchor0 + across * inset, bytes, 0.0f, v);
        Vertex(point.anchor1 - across * inset, bytes, 1.0f, v);
    }
};

}  // namespace

// A run of trails: BeginTrails (false when the trail buffer or the programs cannot be had), DrawTrail per
// trail, EndTrails. A trail's ring becomes a triangle strip of two vertices per point, coloured by the trail's
// three-key gradient over each point's age, narrowing towards the end width, cut where a point carries a break;
// a trail larger than the buffer grows it. Always true; nothing is drawn outside a run.
bool GFXDevice::BeginTrails() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    context->ResetState();
    if (!ReserveTrailVertices(kTrailBufferVertices)) return false;
    GFXVertexBuffer* buffer = m_shared.trailVertexBuffer.buffer;
    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(buffer);
    SetCurrentVertexColorBuffer(buffer);
    SetCurrentTangentBuffer(nullptr);
    m_drawFlags.skinnedDraw = 0;
    m_drawFlags.hardwareSkinning = 0;
    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();
    SetupVertexStreams();

    context->SetState(kGFXStateFillMode, kGFXFillSolid);
    context->SetState(kGFXStateDepthTestEnable, 1);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
    context->SetState(kGFXStateCullEnable, 0);
    context->SetState(kGFXStateFogEnable, 0);
    context->SetState(kGFXStateShadeMode, kGFXShadeSmooth);
    context->SetState(kGFXStateNormalizeEnable, 0);
    context->SetState(kGFXStatePolygonOffsetEnable, 0);

    if (m_caps.hasFixedFunctionPipeline) {
        if (m_caps.hasTextureEnvCombine) Detail::SetupModulateStage(*this, context);
    } else if (!UseSpecialPrograms(5, 0, 65, 0)) {
        return false;
    }

    context->SetStageState(0, kGFXStageAddressU, kGFXAddressClamp);
    context->SetStageState(0, kGFXStageAddressV, kGFXAddressWrap);
    context->SetStageState(0, kGFXStageMinFilter, kGFXFilterMinLinear);
    context->SetStageState(0, kGFXStageMagFilter, kGFXFilterMagLinear);
    context->SetStageState(0, kGFXStageTextureMatrixEnable, 0);
    context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenNone);
    m_drawFlags.drawingTrail = 1;
    return true;
}

bool GFXDevice::DrawTrail(const GFXPolygonTrailInstance* instance, float opacity) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (instance == nullptr || context == nullptr || !m_drawFlags.drawingTrail) return true;
    const GFXPolygonTrail* trail = instance->GetPolygonTrail();
    const Point* ring = instance->GetPoints();
    const uint32_t capacity = instance->GetCapacity();
    const uint32_t n = instance->GetCount();
    const uint32_t oldest = instance->GetFirstIndex();
    if (n == 0 || trail == nullptr || ring == nullptr || n > capacity || oldest >= capacity) return true;

    // A trail larger than the buffer grows it, so that its pairs (and the seam's) always fit.
    const uint32_t reserved = 2 * n + 2;
    UtilityVertexBuffer& slot = m_shared.trailVertexBuffer;
    if (slot.buffer == nullptr || slot.buffer->GetVertexCount() < reserved) {
        if (!ReserveTrailVertices(reserved)) return true;
        SetCurrentVertexBuffer(slot.buffer);
        SetCurrentVertexColorBuffer(slot.buffer);
        SetupVertexStreams();
    }
    GFXVertexBuffer* buffer = slot.buffer;
    uint32_t start = 0;
    if (!Detail::LockUtilityVertices(slot, reserved, &start)) return true;

    ApplyTransforms();
    const GFXTexture* texture = trail->GetTexture();
    Detail::BindStageTexture(*this, context, 0, texture);
    // A texture of one level read through a mip filter is incomplete, and the driver would draw without it.
    context->SetStageState(0, kGFXStageMinFilter,
                           texture != nullptr && texture->GetMipCount() > 1 ? kGFXFilterMinLinearMipPoint
                                                                            : kGFXFilterMinLinear);
    Detail::UnbindStagesFrom(*this, context, 1);
    const bool additive = trail->HasTrailFlag(GFXPolygonTrail::kFlagAdditive);
    context->SetState(kGFXStateBlendDestination, additive ? kGFXBlendOne : kGFXBlendInvSourceAlpha);

    const TrailLook look = {trail->GetColor(0),
                            trail->GetColor(1),
                            trail->GetColor(2),
                            static_cast<float>(trail->GetMiddleKeyPosition()) / 255.0f,
                            trail->GetLifeTime(),
                            trail->GetWidthFactor(),
                            opacity};
    StripWriter writer = {buffer->GetLockPointer(),
                          buffer->GetStride(),
                          buffer->GetComponentOffset(kGFXVertexPosition),
                          buffer->GetComponentOffset(kGFXVertexColor),
                          buffer->GetComponentOffset(kGFXVertexTexCoord0),
                          m_caps.vertexColorsBGRA != 0};
    const bool ringCoords = trail->HasTrailFlag(GFXPolygonTrail::kFlagRingTexCoords);
    const float inverseCapacity = 1.0f / static_cast<float>(capacity);
    const float inverseCount = 1.0f / static_cast<float>(n);
    Array<uint32_t>& breaks = m_shared.trailBreaks;
    breaks.RemoveAll(false);

    // Oldest first: from the oldest slot to the end of the ring, then the wrapped part from slot 0.
    const uint32_t firstEnd = oldest + n < capacity ? oldest + n : capacity;
    const bool wraps = oldest + n > capacity;
    uint32_t place = 0;
    auto walk = [&](uint32_t from, uint32_t to) {
        for (uint32_t index = from; index < to; ++index, ++place) {
            const Point& point = ring[index];
            writer.Pair(look, point, ringCoords ? static_cast<float>(index) * inverseCapacity
                                                : static_cast<float>(place) * inverseCount);
            if (point.breakMarker == 1) breaks.Add(writer.written);
        }
    };
    walk(oldest, firstEnd);
    // The texture closes at v = 1 on a copy of slot 0 before the wrapped part restarts it at 0.
    if (ringCoords && wraps && ring[firstEnd - 1].breakMarker != 1) writer.Pair(look, ring[0], 1.0f);
    if (wraps) walk(0, oldest + n - capacity);
    buffer->Unlock();

    const uint32_t written = writer.written;
    if (written <= 2) return true;
    m_frame.primitiveType = 1;
    uint32_t segmentStart = 0;
    for (uint32_t end : breaks) {
        slot.nextVertex = start + end;
        DrawPrimitives();
        slot.batchStart = slot.nextVertex;
        segmentStart = end;
    }
    if (written - segmentStart > 2) {
        slot.nextVertex = start + written;
        DrawPrimitives();
    }
    return true;
}

bool GFXDevice::EndTrails() {
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    m_drawFlags.drawingTrail = 0;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
