// The rounded 2D shapes: the ellipse (its rim sampled in 32 steps between two angles, or a cached disc) and the
// rectangle with quarter-circle corners of 8 steps each, filled, as a line outline, or as a one-pixel frame of
// triangles on a device without line primitives. Cropping flattens a shape against the cut sides.
#include <cmath>
#include <initializer_list>

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSixteenthPi = 0.19634955f;
constexpr uint32_t kEllipseSteps = 32;
constexpr uint32_t kCornerSteps = 8;

bool IsShapeNegligible(float value) { return std::fabs(value) < 1e-6f; }

// The rectangle a shape is cut to, its texture corners, and the texture range coordinates are clamped to (all
// texture values already scaled to texels where the call addresses them so).
struct ShapeFrame {
    float width, height;
    float xL, xR, yB, yT;
    float uMin, uMax, vMin, vMax;
    float uScale, vScale;  // texels per normalized unit (1 when normalized)
    float tx, ty;          // one pixel of the 2D frame

    ShapeFrame(const Vector2& p0, const Vector2& p1, float insetLeft, float insetRight, float insetTop,
               float insetBottom, float uStart, float vStart, float uSpan, float vSpan, const GFXTexture* texelTexture,
               float invWidth, float invHeight) {
        width = p1.x - p0.x;
        height = p1.y - p0.y;
        xL = p0.x + insetLeft * width;
        xR = p1.x - insetRight * width;
        yB = p0.y + insetBottom * height;
        yT = p1.y - insetTop * height;
        uScale = texelTexture != nullptr ? float(texelTexture->GetWidth()) : 1.0f;
        vScale = texelTexture != nullptr ? float(texelTexture->GetHeight()) : 1.0f;
        const float uL = uStart + insetLeft * uSpan;
        const float uR = uStart + (1.0f - insetRight) * uSpan;
        const float vB = vStart + insetBottom * vSpan;
        const float vT = vStart + (1.0f - insetTop) * vSpan;
        uMin = fminf(uL, uR);
        uMax = fmaxf(uL, uR);
        vMin = fminf(vB, vT);
        vMax = fmaxf(vB, vT);
        tx = 2.0f * invWidth;
        ty = 2.0f * invHeight;
    }
    // A position clamped to the cut rectangle, or to the rectangle grown by a pixel.
    Vector2 Inner(float x, float y) const { return Vector2(Clamp(x, xL, xR), Clamp(y, yB, yT)); }
    Vector2 Outer(float x, float y) const { return Vector2(Clamp(x, xL - tx, xR + tx), Clamp(y, yB - ty, yT + ty)); }
    // A texture coordinate (normalized) clamped to the range and scaled to texels where needed.
    Vector2 Texture(float u, float v) const {
        return Vector2(Clamp(u, uMin, uMax) * uScale, Clamp(v, vMin, vMax) * vScale);
    }
};

// The offset of arc point (c, s) of a round rectangle's corner (1 top right to 4 bottom right, counter-clockwise)
// from the corner's centre, for radii (rx, ry).
Vector2 CornerOffset(uint32_t corner, float c, float s, float rx, float ry) {
    switch (corner) {
        case 0: return Vector2(c * rx, s * ry);
        case 1: return Vector2(-s * rx, c * ry);
        case 2: return Vector2(-c * rx, -s * ry);
        default: return Vector2(s * rx, -c * ry);
    }
}

}  // namespace

// The ellipse inscribed in the box, its rim sampled in 32 steps from minAngle to maxAngle (radians, 0 at the
// right, counter-clockwise): a fan from the centre, or the rim as an outline (closed for a full turn). The
// cropping flattens the shape against the cut sides. Answers as DrawQuad.
bool GFXDevice::DrawEllipse(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color,
                            uint8_t blend, GFXTexture* texture, float insetLeft, float insetRight, float insetTop,
                            float insetBottom, float uStart, float vStart, float uSpan, float vSpan, bool clampU,
                            bool clampV, uint8_t filtering, float minAngle, float maxAngle) {
    const bool texels = Detail::Is2DTexelAddressing(*this, texture);
    GFXVertexBuffer* cached = nullptr;
    if (IsShapeNegligible(angle) && IsShapeNegligible(minAngle) && IsShapeNegligible(maxAngle - kTwoPi) && IsShapeNegligible(insetLeft) &&
        IsShapeNegligible(insetRight) && IsShapeNegligible(insetTop) && IsShapeNegligible(insetBottom) && !texels && filled) {
        cached = GetEllipseVertexBuffer(uStart, vStart, uSpan, vSpan, kEllipseSteps);
    }
    Detail::Set2DWorldMatrix(*this, p0, p1, angle);
    const GFXTexture* bound = texture != nullptr ? texture : m_shared.defaultTexture;
    const bool rectangle = bound != nullptr && (bound->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0;
    if (!Detail::Setup2DDrawState(*this, filled, color, blend, texture, clampU, clampV, filtering, rectangle))
        return false;
    if (cached != nullptr) {
        Detail::DrawCached2DShape(*this, cached, p0, p1, 2);
        return true;
    }

    ApplyTransforms();
    const ShapeFrame f(p0, p1, insetLeft, insetRight, insetTop, insetBottom, uStart, vStart, uSpan, vSpan,
                       texels ? texture : nullptr, m_frame.viewportInvWidth, m_frame.viewportInvHeight);
    const float sweep = maxAngle - minAngle;
    const bool fullTurn = IsShapeNegligible(sweep - kTwoPi);
    const bool lines = m_caps.hasLinePrimitives != 0;
    const uint32_t n = filled ? 34 : (lines ? (fullTurn ? 34 : 33) : 198);
    const StreamWriter out = Detail::Lock2DVertices(*this, n, true);
    if (out.data == nullptr) return true;

    const float rx = f.width * 0.5f;
    const float ry = f.height * 0.5f;
    const float cx = p1.x - rx;
    const float cy = p1.y - ry;
    const float step = sweep * 0.03125f;
    uint32_t primitive;
    if (filled || lines) {
        uint32_t first = 0;
        if (filled) {
            primitive = 2;
            const Vector2 centre = f.Inner((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
            const Vector2 uv = f.Texture(uStart + 0.5f * uSpan, vStart + 0.5f * vSpan);
            out.Position(0, centre.x, centre.y);
            out.TexCoord(0, uv.x, uv.y);
            first = 1;
        } else {
            primitive = 4;
        }
        for (uint32_t i = 0; i <= kEllipseSteps; ++i) {
            const float theta = minAngle + float(i) * step;
            const float c = cosf(theta);
            const float s = sinf(theta);
            const Vector2 point = f.Inner(rx * c + cx, ry * s + cy);
            const Vector2 uv = f.Texture(uStart + uSpan * (0.5f * c + 0.5f), vStart + vSpan * (0.5f * s + 0.5f));
            out.Position(first + i, point.x, point.y);
            out.TexCoord(first + i, uv.x, uv.y);
            if (i == 0 && !filled && fullTurn) {
                out.Position(kEllipseSteps + 1, point.x, point.y);
                out.TexCoord(kEllipseSteps + 1, uv.x, uv.y);
            }
        }
    } else {
        // A ring one pixel wide outside the rim, two triangles per step; the first pair repeats the start.
        primitive = 0;
        auto inner = [&](float c, float s) { return f.Inner(rx * c + cx, ry * s + cy); };
        auto outer = [&](float c, float s) { return f.Outer((rx + f.tx) * c + cx, (ry + f.ty) * s + cy); };
        Vector2 previousInner = inner(cosf(minAngle), sinf(minAngle));
        Vector2 previousOuter = outer(cosf(minAngle), sinf(minAngle));
        uint32_t v = 0;
        for (uint32_t k = 0; k <= kEllipseSteps; ++k) {
            const float theta = minAngle + float(k) * step;
            const float c = cosf(theta);
            const float s = sinf(theta);
            const Vector2 i = inner(c, s);
            const Vector2 o = outer(c, s);
            for (const Vector2& p : {previousInner, previousOuter, o, previousInner, o, i}) out.Position(v++, p.x, p.y);
            previousInner = i;
            previousOuter = o;
        }
    }
    Detail::Draw2DBatch(*this, n, primitive);
    return true;
}

// The box with quarter-circle corners of the radius (in units of the frame's height; the same pixels along x),
// at most half the shorter side. A box narrower or lower than 1e-6 draws nothing and changes nothing. Answers
// as DrawQuad.
bool GFXDevice::DrawRoundRectangle(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color,
                                   uint8_t blend, GFXTexture* texture, float insetLeft, float insetRight,
                                   float insetTop, float insetBottom, float uStart, float vStart, float uSpan,
                                   float vSpan, bool clampU, bool clampV, uint8_t filtering, float radius) {
    // Too narrow or too low (swapped corners and NaN included): nothing drawn, no state touched.
    if (!(p1.x - p0.x >= 1e-6f) || !(p1.y - p0.y >= 1e-6f)) return true;
    const bool texels = Detail::Is2DTexelAddressing(*this, texture);
    Detail::Set2DWorldMatrix(*this, p0, p1, angle);
    ApplyTransforms();
    const GFXTexture* bound = texture != nullptr ? texture : m_shared.defaultTexture;
    const bool rectangle = bound != nullptr && (bound->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0;
    if (!Detail::Setup2DDrawState(*this, filled, color, blend, texture, clampU, clampV, filtering, rectangle))
        return false;

    const bool lines = m_caps.hasLinePrimitives != 0;
    const uint32_t n = filled ? 38 : (lines ? 37 : 240);
    const StreamWriter out = Detail::Lock2DVertices(*this, n, true);
    if (out.data == nullptr) return true;

    const ShapeFrame f(p0, p1, insetLeft, insetRight, insetTop, insetBottom, uStart, vStart, uSpan, vSpan,
                       texels ? texture : nullptr, m_frame.viewportInvWidth, m_frame.viewportInvHeight);
    // Radii spanning the same pixels along x and y, at most half the shorter side.
    const float a = m_frame.viewportAspect;
    const float maxRadius = fminf(f.width * a, f.height) * 0.5f;
    float radiusX;
    float radiusY;
    if (f.width > f.height) {
        radiusY = fminf(radius, maxRadius);
        radiusX = radiusY * a;
    } else {
        radiusX = fminf(radius * a, maxRadius);
        radiusY = radiusX / a;
    }
    const Vector2 centres[4] = {Vector2(p1.x - radiusX, p1.y - radiusY), Vector2(p0.x + radiusX, p1.y - radiusY),
                                Vector2(p0.x + radiusX, p0.y + radiusY), Vector2(p1.x - radiusX, p0.y + radiusY)};
    float sines[kCornerSteps + 1];
    float cosines[kCornerSteps + 1];
    for (uint32_t k = 0; k <= kCornerSteps; ++k) {
        const float t = float(k) * kSixteenthPi;
        sines[k] = FastSin(t);
        cosines[k] = FastCos(t);
    }
    auto arcPoint = [&](uint32_t corner, uint32_t k, float rx, float ry) {
        const Vector2 offset = CornerOffset(corner, cosines[k], sines[k], rx, ry);
        return Vector2(centres[corner].x + offset.x, centres[corner].y + offset.y);
    };
    // The texture coordinate of an unclamped point of the outline.
    auto textureAt = [&](const Vector2& q) {
        return f.Texture(uStart + uSpan * (q.x - p0.x) / f.width, vStart + vSpan * (q.y - p0.y) / f.height);
    };
    const Vector2 closing(p1.x, p1.y - radiusY);

    uint32_t primitive;
    if (filled || lines) {
        uint32_t v = 0;
        if (filled) {
            primitive = 2;
            const Vector2 centre = f.Inner((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
            const Vector2 uv = f.Texture(uStart + 0.5f * uSpan, vStart + 0.5f * vSpan);
            out.Position(v, centre.x, centre.y);
            out.TexCoord(v++, uv.x, uv.y);
        } else {
            primitive = 4;
        }
        for (uint32_t corner = 0; corner < 4; ++corner) {
            for (uint32_t k = 0; k <= kCornerSteps; ++k) {
                const Vector2 q = arcPoint(corner, k, radiusX, radiusY);
                const Vector2 position = f.Inner(q.x, q.y);
                const Vector2 uv = textureAt(q);
                out.Position(v, position.x, position.y);
                out.TexCoord(v++, uv.x, uv.y);
            }
        }
        const Vector2 position = f.Inner(closing.x, closing.y);
        const Vector2 uv = textureAt(closing);
        out.Position(v, position.x, position.y);
        out.TexCoord(v, uv.x, uv.y);
    } else {
        // A frame one pixel wide outside the outline: per corner an entry quad from the arc's exact start, eight
        // arc quads, and the quad of the straight edge to the next corner.
        primitive = 0;
        const float outerX = radiusX + f.tx;
        const float outerY = radiusY + f.ty;
        uint32_t v = 0;
        auto quad = [&](const Vector2& a0, const Vector2& a1, const Vector2& b1, const Vector2& b0) {
            for (const Vector2& p : {a0, a1, b1, a0, b1, b0}) out.Position(v++, p.x, p.y);
        };
        // Per corner: the arc start's direction, the edge after it (A, B), the outward move and the clamp of A', B'.
        struct Edge {
            Vector2 start;  // unit direction of the arc's exact start from the centre
            Vector2 a, b;
            Vector2 move;
            float minX, maxX, minY, maxY;
        };
        const Edge edges[4] = {
            {Vector2(1, 0), Vector2(p1.x - radiusX, p1.y), Vector2(p0.x + radiusX, p1.y), Vector2(0, f.ty), f.xL, f.xR,
             f.yB, f.yT + f.ty},
            {Vector2(0, 1), Vector2(p0.x, p1.y - radiusY), Vector2(p0.x, p0.y + radiusY), Vector2(-f.tx, 0),
             f.xL - f.tx, f.xR, f.yB, f.yT},
            {Vector2(-1, 0), Vector2(p0.x + radiusX, p0.y), Vector2(p1.x - radiusX, p0.y), Vector2(0, -f.ty), f.xL,
             f.xR, f.yB - f.ty, f.yT},
            {Vector2(0, -1), Vector2(p1.x, p0.y + radiusY), Vector2(p1.x, p1.y - radiusY), Vector2(f.tx, 0),
             f.xL - f.tx, f.xR + f.tx, f.yB, f.yT},
        };
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const Edge& e = edges[corner];
            const Vector2& c = centres[corner];
            auto inner = [&](uint32_t k) {
                const Vector2 q = arcPoint(corner, k, radiusX, radiusY);
                return f.Inner(q.x, q.y);
            };
            auto outer = [&](uint32_t k) {
                const Vector2 q = arcPoint(corner, k, outerX, outerY);
                return f.Outer(q.x, q.y);
            };
            const Vector2 s = f.Inner(c.x + e.start.x * radiusX, c.y + e.start.y * radiusY);
            const Vector2 sOuter = f.Outer(c.x + e.start.x * outerX, c.y + e.start.y * outerY);
            quad(s, sOuter, outer(0), inner(0));
            for (uint32_t k = 0; k < kCornerSteps; ++k) quad(inner(k), outer(k), outer(k + 1), inner(k + 1));
            const Vector2 a = f.Inner(e.a.x, e.a.y);
            const Vector2 b = f.Inner(e.b.x, e.b.y);
            const Vector2 aOuter(Clamp(e.a.x + e.move.x, e.minX, e.maxX), Clamp(e.a.y + e.move.y, e.minY, e.maxY));
            const Vector2 bOuter(Clamp(e.b.x + e.move.x, e.minX, e.maxX), Clamp(e.b.y + e.move.y, e.minY, e.maxY));
            quad(a, aOuter, bOuter, b);
        }
    }
    Detail::Draw2DBatch(*this, n, primitive);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
