// Particle draws: the live particles of an emitter become quads in one of the device's two dynamic particle
// buffers (the plain one, whose texture coordinates were written once when it was made, and the atlas one, whose
// coordinates pick one cell of the texture's grid per particle), written at the buffer's cursor with a
// no-overwrite lock and drawn with one non-indexed draw. A quad faces the camera or the emitter's fixed axis, and
// is turned by the particle's angle, or laid along its velocity (stretched by its speed). Soft particles fade
// near the scene depth behind them in a built-in fragment program.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Particle = GFXParticleSystemInstance::Particle;

// Vertices of each particle buffer.
constexpr uint32_t kParticleBufferVertices = 0x10000;
// Parameter names (tags) of the soft-particle program: uFPCustom0 and on.
constexpr uint8_t kTagCustom0 = 5;
constexpr float kTwoPi = 6.2831853f;
// Particle ages and life times are in eighths of a second.
constexpr float kAgeUnitsPerSecond = 8.0f;

// The alpha byte scaled by the factor, truncated, within 0..255.
uint32_t ScaleAlpha(uint32_t alpha, float factor) {
    const float scaled = static_cast<float>(alpha) * factor;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// The locked vertices with the buffer's layout; the colour is written in the byte order the device wants.
struct VertexWriter {
    uint8_t* data;
    uint32_t stride;
    uint32_t position;
    uint32_t color;
    uint32_t texCoord;
    bool bgra;

    void Position(uint32_t vertex, const Vector3& p) const {
        const float xyz[3] = {p.x, p.y, p.z};
        std::memcpy(data + vertex * stride + position, xyz, sizeof(xyz));
    }
    // The packed 0xRRGGBBAA colour as its four bytes in memory order.
    void ColorBytes(uint32_t rgba, uint8_t bytes[4]) const {
        const uint8_t r = static_cast<uint8_t>(rgba >> 24), g = static_cast<uint8_t>(rgba >> 16),
                      b = static_cast<uint8_t>(rgba >> 8), a = static_cast<uint8_t>(rgba);
        bytes[0] = bgra ? b : r;
        bytes[1] = g;
        bytes[2] = bgra ? r : b;
        bytes[3] = a;
    }
    void Color(uint32_t vertex, const uint8_t bytes[4]) const {
        std::memcpy(data + vertex * stride + color, bytes, 4);
    }
    void TexCoord(uint32_t vertex, float u, float v) const {
        const float uv[2] = {u, v};
        std::memcpy(data + vertex * stride + texCoord, uv, sizeof(uv));
    }
};

// The quad corners by mode: P - L - S, P + L - S, P + L + S, P - L + S, with the half-axes L (along the first quad
// axis) and S (along the second) of the particle.
inline void CornersFromAxes(const Vector3& p, const Vector3& l, const Vector3& s, Vector3 q[4]) {
    q[0] = p - l - s;
    q[1] = p + l - s;
    q[2] = p + l + s;
    q[3] = p - l + s;
}

// Camera-facing or along the fixed axis: the four corner offsets are the emitter's, scaled by each size.
struct PlainAxes {
    Vector3 offsets[4];
    PlainAxes(const Vector3& a, const Vector3& b) {
        const Vector3 zero;
        CornersFromAxes(zero, a, b, offsets);
    }
    void operator()(const Particle& p, Vector3 q[4]) const {
        for (uint32_t k = 0; k < 4; ++k) q[k] = p.position + offsets[k] * p.size;
    }
};

// The rotation of A and B about C, split into the parts that do not depend on the angle:
// v' = u(u.v) + cos a (v - u(u.v)) + sin a (u x v).
struct RotatedAxes {
    Vector3 alongA, acrossA, turnA;
    Vector3 alongB, acrossB, turnB;
    float m, o;
    RotatedAxes(const Vector3& a, const Vector3& b, const Vector3& c, float mScale, float oScale)
        : m(mScale), o(oScale) {
        alongA = c * Dot(c, a);
        acrossA = a - alongA;
        turnA = Cross(c, a);
        alongB = c * Dot(c, b);
        acrossB = b - alongB;
        turnB = Cross(c, b);
    }
    void operator()(const Particle& p, Vector3 q[4]) const {
        const float angle = static_cast<float>(p.angle) * (kTwoPi / GFXParticleSystemInstance::kAngleUnitsPerTurn);
        const float cosA = std::cos(angle);
        const float sinA = std::sin(angle);
        const Vector3 l = (alongA + acrossA * cosA + turnA * sinA) * (p.size * m);
        const Vector3 s = (alongB + acrossB * cosA + turnB * sinA) * (p.size * o);
        CornersFromAxes(p.position, l, s, q);
    }
};

// Along the velocity; with stretch the length grows with the speed up to the maximum stretch.
template <bool kStretch>
struct VelocityAxes {
    Vector3 c;
    float m, o, maxStretch;
    void operator()(const Particle& p, Vector3 q[4]) const {
        const Vector3& v = p.velocity;
        const float squared = v.GetSquaredLength();
        Vector3 d;
        float k = 1.0f;
        if (kStretch) {
            const float speed = std::sqrt(squared);
            if (speed >= 1e-6f) {
                d = v * (1.0f / speed);
                k = speed < maxStretch ? speed : maxStretch;
            }
        } else if (squared > 1e-10f) {
            d = v * (1.0f / std::sqrt(squared));
        }
        CornersFromAxes(p.position, d * (p.size * m * k), Cross(c, d) * (p.size * o), q);
    }
};

// One loop per combination of vertices per quad, alpha scaling and axes.
template <uint32_t kVertices, bool kScaleAlpha, typename Axes>
void WriteQuads(const VertexWriter& writer, const Particle* particles, uint32_t count, float opacity,
                const Axes& axesIn) {
    // Local copies: the vertex bytes written below could alias the caller's objects, which would then be read
    // again after every store.
    const VertexWriter w = writer;
    const Axes axes = axesIn;
    uint32_t vertex = 0;
    for (uint32_t i = 0; i < count; ++i, vertex += kVertices) {
        const Particle& p = particles[i];
        Vector3 q[4];
        axes(p, q);
        uint32_t rgba = p.color;
        if (kScaleAlpha) rgba = (rgba & 0xFFFFFF00u) | ScaleAlpha(rgba & 0xFFu, opacity);
        uint8_t bytes[4];
        w.ColorBytes(rgba, bytes);
        for (uint32_t k = 0; k < 4; ++k) w.Position(vertex + k, q[k]);
        if (kVertices == 6) {
            w.Position(vertex + 4, q[0]);
            w.Position(vertex + 5, q[2]);
        }
        for (uint32_t k = 0; k < kVertices; ++k) w.Color(vertex + k, bytes);
    }
}

template <uint32_t kVertices, typename Axes>
void WriteQuads(const VertexWriter& w, const Particle* particles, uint32_t count, float opacity, const Axes& axes) {
    if (opacity < 0.999999f) {
        WriteQuads<kVertices, true>(w, particles, count, opacity, axes);
    } else {
        WriteQuads<kVertices, false>(w, particles, count, opacity, axes);
    }
}

template <typename Axes>
void WriteQuads(const VertexWriter& w, bool quads, const Particle* particles, uint32_t count, float opacity,
                const Axes& axes) {
    if (quads) {
        WriteQuads<4>(w, particles, count, opacity, axes);
    } else {
        WriteQuads<6>(w, particles, count, opacity, axes);
    }
}

// The atlas cell of each particle: frames run along u first, then towards smaller v.
void WriteAtlasCoords(const VertexWriter& w, uint32_t verticesPerQuad, const Particle* particles, uint32_t count,
                      uint32_t columns, uint32_t rows, float frameRate, bool overLifeTime) {
    const uint32_t total = columns * rows;
    const float rate = static_cast<float>(total) * frameRate;
    const float inverseColumns = 1.0f / static_cast<float>(columns);
    const float inverseRows = 1.0f / static_cast<float>(rows);
    uint32_t vertex = 0;
    for (uint32_t i = 0; i < count; ++i, vertex += verticesPerQuad) {
        const Particle& p = particles[i];
        float f;
        if (overLifeTime) {
            f = p.lifeTime != 0 ? p.age / static_cast<float>(p.lifeTime) * rate : 0.0f;
        } else {
            f = p.age * (1.0f / kAgeUnitsPerSecond) * rate;
        }
        // Ages outside what a frame number can hold (negative, not a number, huge) show frame 0.
        const uint32_t frame = f >= 0.0f && f < 2147483648.0f ? static_cast<uint32_t>(f) % total : 0;
        const uint32_t column = frame % columns;
        const uint32_t row = frame / columns;
        const float uLow = static_cast<float>(column) * inverseColumns;
        const float uHigh = static_cast<float>(column + 1) * inverseColumns;
        const float vLow = static_cast<float>(rows - row - 1) * inverseRows;
        const float vHigh = static_cast<float>(rows - row) * inverseRows;
        w.TexCoord(vertex, uLow, vLow);
        w.TexCoord(vertex + 1, uHigh, vLow);
        w.TexCoord(vertex + 2, uHigh, vHigh);
        w.TexCoord(vertex + 3, uLow, vHigh);
        if (verticesPerQuad == 6) {
            w.TexCoord(vertex + 4, uLow, vLow);
            w.TexCoord(vertex + 5, uHigh, vHigh);
        }
    }
}

}  // namespace

// Every stage from `first` on, up to the device's texture units, loses its texture.
void GFXDevice::Detail::UnbindStagesFrom(GFXDevice& device, GFXDeviceContext* context, uint32_t first) {
    const uint32_t units = device.m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? device.m_caps.maxTextureUnits
                                                                                        : GFXDeviceContext::kMaxStages;
    for (uint32_t s = first; s < units; ++s) {
        if (context->GetStage(s).texture != 0) context->SetStageTexture(s, 0, 0);
    }
}

// Locks `count` vertices of the utility buffer for writing at its cursor (without overwriting what was drawn),
// or from vertex 0 with a discard when they do not fit before its end; the start becomes the batch start.
bool GFXDevice::Detail::LockUtilityVertices(UtilityVertexBuffer& slot, uint32_t count, uint32_t* start) {
    GFXVertexBuffer* buffer = slot.buffer;
    bool locked;
    if (slot.nextVertex + count < buffer->GetVertexCount()) {
        *start = slot.nextVertex;
        locked = buffer->Lock(kLockModeWrite, *start, count, kLockFlagNoOverwrite);
    } else {
        *start = 0;
        locked = buffer->Lock(kLockModeWrite, 0, count, kLockFlagDiscard);
    }
    if (locked) slot.batchStart = *start;
    return locked;
}

// Stage 0 modulates the texture by the vertex colour, in colour and alpha; the other stages lose their textures.
// Stage 0 modulates its texture by the vertex colour (colour and alpha); the later stages lose their textures.
void GFXDevice::Detail::SetupModulateStage(GFXDevice& device, GFXDeviceContext* context) {
    context->SetStageState(0, kGFXStageColorOp, kGFXTextureOpModulate);
    context->SetStageState(0, kGFXStageColorArg1, kGFXTextureArgTexture);
    context->SetStageState(0, kGFXStageColorArg2, kGFXTextureArgDiffuse);
    context->SetStageState(0, kGFXStageAlphaOp, kGFXTextureOpModulate);
    context->SetStageState(0, kGFXStageAlphaArg1, kGFXTextureArgTexture);
    context->SetStageState(0, kGFXStageAlphaArg2, kGFXTextureArgDiffuse);
    UnbindStagesFrom(device, context, 1);
}

// The cursors of the particle buffers (plain, atlas) and of the trail buffer: the start of the last draw and
// the next free vertex.
uint32_t GFXDevice::GetUtilityDrawStart(UtilityBuffer which) const {
    const SharedObjects& s = m_shared;
    switch (which) {
        case kParticleQuadBuffer: return s.particleQuadVertexBuffer.batchStart;
        case kParticleStreamBuffer: return s.particleStreamVertexBuffer.batchStart;
        case kTrailBuffer: return s.trailVertexBuffer.batchStart;
        default: return 0;
    }
}

uint32_t GFXDevice::GetUtilityNextVertex(UtilityBuffer which) const {
    const SharedObjects& s = m_shared;
    switch (which) {
        case kParticleQuadBuffer: return s.particleQuadVertexBuffer.nextVertex;
        case kParticleStreamBuffer: return s.particleStreamVertexBuffer.nextVertex;
        case kTrailBuffer: return s.trailVertexBuffer.nextVertex;
        default: return 0;
    }
}

// A run of particle emitters: BeginParticles, DrawParticles per emitter, EndParticles. Begin resets the
// context's state for blended, depth-tested (not in the low-resolution target), unlit quads; with a scene
// depth texture the soft-particle programs fade the quads near the scene behind them. False when the programs
// the run needs cannot be bound: nothing may be drawn then.
bool GFXDevice::BeginParticles(GFXTexture* sceneDepthTexture, float nearClip, float farClip,
                               bool lowResolutionTarget) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    context->ResetState();
    SetCurrentTangentBuffer(nullptr);
    SetCurrentIndexBuffer(nullptr);
    m_drawFlags.skinnedDraw = 0;
    m_drawFlags.hardwareSkinning = 0;
    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();

    context->SetState(kGFXStateFillMode, kGFXFillSolid);
    context->SetState(kGFXStateDepthTestEnable, lowResolutionTarget ? 0 : 1);
    context->SetState(kGFXStateDepthWriteEnable, 0);
    context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
    context->SetState(kGFXStateLightingEnable, 0);
    context->SetState(kGFXStateBlendEnable, 1);
    context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
    context->SetState(kGFXStateAlphaTestEnable, 0);
    context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
    context->SetState(kGFXStateCullEnable, 0);
    context->SetState(kGFXStateFogEnable, 0);
    context->SetState(kGFXStateShadeMode, kGFXShadeFlat);
    context->SetState(kGFXStateNormalizeEnable, 0);
    context->SetState(kGFXStatePolygonOffsetEnable, 0);
    m_drawFlags.softParticlesActive = 0;
    m_drawFlags.particlesToLowResTarget = lowResolutionTarget ? 1 : 0;

    if (sceneDepthTexture != nullptr) {
        if (!UseSpecialPrograms(6, 0, Detail::IsRectangleTexture(*this, sceneDepthTexture) ? 0x1002Du : 45u, 0))
            return false;
        const uint8_t target = static_cast<uint8_t>(sceneDepthTexture->GetStateFlags() &
                                                    (kGFXTextureStateNonPowerOfTwo | kGFXTextureStateVolume));
        context->SetStageTexture(1, sceneDepthTexture->GetGPUName(), target);
        context->SetStageState(1, kGFXStageAddressU, kGFXAddressClamp);
        context->SetStageState(1, kGFXStageAddressV, kGFXAddressClamp);
        context->SetStageState(1, kGFXStageMinFilter, kGFXFilterMinPoint);
        context->SetStageState(1, kGFXStageMagFilter, kGFXFilterMagPoint);
        // Depth-buffer value d to eye depth: 1 / (d y + x). Terms that would divide by zero are 0.
        const float nearFar = nearClip * farClip;
        const float span = farClip - nearClip;
        context->SetFragmentProgramConstant(0, kTagCustom0, nearClip != 0.0f ? 1.0f / nearClip : 0.0f,
                                            nearFar != 0.0f ? -span / nearFar : 0.0f,
                                            span != 0.0f ? 1.0f / span : 0.0f, 0.0f);
        context->SetFragmentProgramConstant(1, kTagCustom0 + 1, static_cast<float>(sceneDepthTexture->GetWidth()),
                                            static_cast<float>(sceneDepthTexture->GetHeight()), 0.0f, 0.0f);
        const float* view = GetViewRect();
        context->SetFragmentProgramConstant(2, kTagCustom0 + 2, view[0] + view[2] * 0.5f, view[1] + view[3] * 0.5f,
                                            0.0f, 0.0f);
        context->SetFragmentProgramConstant(3, kTagCustom0 + 3, view[2] * 0.5f, view[3] * 0.5f, 1.0f, 1.0f);
        m_drawFlags.softParticlesActive = 1;
    } else if (m_caps.hasFixedFunctionPipeline) {
        if (m_caps.hasTextureEnvCombine) Detail::SetupModulateStage(*this, context);
    } else if (!UseSpecialPrograms(5, 0, 65, 0)) {
        return false;
    }

    context->SetStageState(0, kGFXStageAddressU, kGFXAddressClamp);
    context->SetStageState(0, kGFXStageAddressV, kGFXAddressClamp);
    context->SetStageState(0, kGFXStageMinFilter, kGFXFilterMinLinearMipPoint);
    context->SetStageState(0, kGFXStageMagFilter, kGFXFilterMagLinear);
    context->SetStageState(0, kGFXStageTextureMatrixEnable, 0);
    context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenNone);
    m_drawFlags.drawingParticles = 1;
    return true;
}

// One emitter's particles (records of GFXParticleSystemInstance) as quads facing the camera, or the fixed axis,
// turned by their angle, aligned to (and stretched by) their velocity, with the texture or one cell of its
// atlas grid, written at the cursor of the plain or the atlas buffer and drawn at once. At most 16384 particles
// (10922 without quad lists) are drawn. False only when the buffer cannot be made or grown; nothing is drawn
// outside a run.
bool GFXDevice::DrawParticles(const void* particleRecords, uint32_t count, GFXTexture* texture, bool additive,
                              bool localSpace, float opacity, bool fixedAxis, const Vector3& axis, bool rotate,
                              bool alignToVelocity, bool stretchBySpeed, float maxStretch, float softDistance,
                              uint8_t atlasColumns, uint8_t atlasRows, float atlasFrameRate, bool atlasOverLifeTime,
                              float aspectRatio) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (particleRecords == nullptr || count == 0 || context == nullptr || !m_drawFlags.drawingParticles) return true;
    const Particle* particles = static_cast<const Particle*>(particleRecords);

    // Files carry grids of 0 columns or rows: they count as 1.
    const uint32_t columns = atlasColumns != 0 ? atlasColumns : 1;
    const uint32_t rows = atlasRows != 0 ? atlasRows : 1;
    const bool atlas = columns + rows > 2;
    UtilityVertexBuffer& slot = atlas ? m_shared.particleStreamVertexBuffer : m_shared.particleQuadVertexBuffer;
    if (!(atlas ? ReserveParticleStreamVertices(kParticleBufferVertices)
                : ReserveParticleQuadVertices(kParticleBufferVertices))) {
        return false;
    }
    GFXVertexBuffer* buffer = slot.buffer;

    const bool quads = m_caps.hasQuadPrimitives != 0;
    const uint32_t perQuad = quads ? 4 : 6;
    const uint32_t capacity = buffer->GetVertexCount();
    if (count > capacity / perQuad) count = capacity / perQuad;
    const uint32_t reserved = perQuad * count;
    if (reserved == 0) return true;

    // The larger quad dimension is always the size.
    const float m = aspectRatio < 1.0f ? aspectRatio : 1.0f;
    const float o = aspectRatio > 1.0f ? 1.0f / aspectRatio : 1.0f;

    uint32_t start = 0;
    if (!Detail::LockUtilityVertices(slot, reserved, &start)) return true;

    SetCurrentVertexBuffer(buffer);
    SetCurrentVertexColorBuffer(buffer);
    SetupVertexStreams();
    ApplyTransforms();

    Detail::BindStageTexture(*this, context, 0, texture);
    // A texture of one level read through a mip filter is incomplete, and the driver would draw without it.
    context->SetStageState(0, kGFXStageMinFilter,
                           texture != nullptr && texture->GetMipCount() > 1 ? kGFXFilterMinLinearMipPoint
                                                                            : kGFXFilterMinLinear);
    context->SetState(kGFXStateBlendDestination, additive ? kGFXBlendOne : kGFXBlendInvSourceAlpha);
    const bool separateAlpha = m_drawFlags.particlesToLowResTarget && !additive && m_caps.hasSeparateBlend;
    if (separateAlpha) {
        // The low-resolution target's alpha keeps the product of (1 - alpha) of the particles drawn over it.
        context->SetState(kGFXStateSeparateAlphaBlendEnable, 1);
        context->SetState(kGFXStateAlphaBlendSource, kGFXBlendZero);
        context->SetState(kGFXStateAlphaBlendDestination, kGFXBlendInvSourceAlpha);
    }

    Vector3 a, b, c;
    if (fixedAxis) {
        if (std::fabs(axis.y) > 0.99f) {
            a = Vector3(0.0f, 0.0f, 1.0f);
            b = Vector3(1.0f, 0.0f, 0.0f);
            c = Vector3(0.0f, 1.0f, 0.0f);
        } else {
            a = -Normalized(Vector3(-axis.z, 0.0f, axis.x));
            b = Cross(axis, a);
            c = axis;
        }
    } else {
        a = m_frame.cameraRight;
        b = m_frame.cameraUp;
        c = m_frame.cameraForward;
    }
    if (localSpace) {
        const Matrix44& inverse = m_frame.inverseWorldMatrix;
        a = inverse.TransformVector(a);
        b = inverse.TransformVector(b);
        c = inverse.TransformVector(c);
    }

    if ((buffer->GetUsage() & kGFXBufferUsageCPUOnly) != 0) {
        buffer->Unlock();
        return true;
    }
    const VertexWriter writer = {buffer->GetLockPointer(),
                                 buffer->GetStride(),
                                 buffer->GetComponentOffset(kGFXVertexPosition),
                                 buffer->GetComponentOffset(kGFXVertexColor),
                                 buffer->GetComponentOffset(kGFXVertexTexCoord0),
                                 m_caps.vertexColorsBGRA != 0};
    if (rotate) {
        WriteQuads(writer, quads, particles, count, opacity, RotatedAxes(a, b, c, m, o));
    } else if (alignToVelocity && stretchBySpeed) {
        WriteQuads(writer, quads, particles, count, opacity, VelocityAxes<true>{c, m, o, maxStretch});
    } else if (alignToVelocity) {
        WriteQuads(writer, quads, particles, count, opacity, VelocityAxes<false>{c, m, o, maxStretch});
    } else {
        WriteQuads(writer, quads, particles, count, opacity, PlainAxes(a * m, b * o));
    }
    if (atlas) {
        WriteAtlasCoords(writer, perQuad, particles, count, columns, rows, atlasFrameRate, atlasOverLifeTime);
    }
    buffer->Unlock();

    if (m_drawFlags.softParticlesActive) {
        const float distance = softDistance > 0.001f ? softDistance : 0.001f;
        context->SetFragmentProgramConstant(4, kTagCustom0 + 4, 1.0f / distance, 1.0f, 1.0f, 1.0f);
    }
    slot.nextVertex = start + reserved;
    m_frame.primitiveType = quads ? 5 : 0;
    DrawPrimitives();
    if (m_drawFlags.particlesToLowResTarget) context->SetState(kGFXStateSeparateAlphaBlendEnable, 0);
    return true;
}

// Drops the run's vertex buffer and ends it. True.
bool GFXDevice::EndParticles() {
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    m_drawFlags.drawingParticles = 0;
    m_drawFlags.softParticlesActive = 0;
    m_drawFlags.particlesToLowResTarget = 0;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
