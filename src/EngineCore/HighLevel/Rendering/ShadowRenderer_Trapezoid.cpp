// The trapezoidal fit of a record's first map: a trapezoid around the map's slice in the light's post-projective
// plane, narrow at the camera's end, mapped onto the square of the map by a projective 2D transform. Plain
// arithmetic on the record.
#include <cmath>

#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kVerticalSlope = 1e10f;
constexpr float kFloatLimit = 3.4028235e38f;

Vector3 BoxCorner(const Box& box, int corner) {
    return Vector3((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                   (corner & 4) ? box.max.z : box.min.z);
}

float Slope(float x1, float y1, float x2, float y2) { return x2 == x1 ? kVerticalSlope : (y2 - y1) / (x2 - x1); }

// Where the line through a and b crosses the line through c and d, by slopes.
Vector3 Crossing(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
    Vector3 point;
    IntersectLines2D(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, point.x, point.y);
    return point;
}

// The 2D determinant of the two lines' directions, and its inverse: 0, with the warning, when they do not meet.
float InverseDeterminant(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float& det) {
    det = (a.x - b.x) * (c.y - d.y) - (a.y - b.y) * (c.x - d.x);
    const float inverse = std::fabs(det) < 1e-6f ? 0.0f : 1.0f / det;
    if (inverse == 0.0f) {
        Log::Warning(kLogCategoryDebug, "prout");
        return 0.0f;
    }
    return inverse;
}

// The 3 x 3 inverse (row by row); the zero matrix for a singular one.
void Invert3(const float m[9], float out[9]) {
    const float c0 = m[4] * m[8] - m[5] * m[7];
    const float c1 = m[5] * m[6] - m[3] * m[8];
    const float c2 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    const float inverse = std::fabs(det) < 1e-20f ? 0.0f : 1.0f / det;
    out[0] = c0 * inverse;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * inverse;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * inverse;
    out[3] = c1 * inverse;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * inverse;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * inverse;
    out[6] = c2 * inverse;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * inverse;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * inverse;
}

// The projective map (row by row, on x, y, w) of the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) onto
// q0 to q3.
void SquareToQuad(const Vector3 q[4], float h[9]) {
    const float dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const float dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    float g = 0.0f;
    float k = 0.0f;
    if (dx3 != 0.0f || dy3 != 0.0f) {
        const float den = dx1 * dy2 - dx2 * dy1;
        const float inverse = std::fabs(den) < 1e-20f ? 0.0f : 1.0f / den;
        g = (dx3 * dy2 - dx2 * dy3) * inverse;
        k = (dx1 * dy3 - dx3 * dy1) * inverse;
    }
    h[0] = q[1].x - q[0].x + g * q[1].x;
    h[1] = q[3].x - q[0].x + k * q[3].x;
    h[2] = q[0].x;
    h[3] = q[1].y - q[0].y + g * q[1].y;
    h[4] = q[3].y - q[0].y + k * q[3].y;
    h[5] = q[0].y;
    h[6] = g;
    h[7] = k;
    h[8] = 1.0f;
}

}  // namespace

void IntersectLines2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x,
                      float& y) {
    const float m1 = Slope(x1, y1, x2, y2);
    const float m2 = Slope(x3, y3, x4, y4);
    const float b1 = y1 - x1 * m1;
    const float b2 = y3 - x3 * m2;
    // Parallel lines meet nowhere: (0, 0), as the determinant form gives them.
    const float den = m2 - m1;
    if (den == 0.0f) {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = (b1 - b2) / den;
    y = (m2 * b1 - m1 * b2) / den;
}

void IntersectLines2DByDeterminant(Vector3& point, const Vector3& a, const Vector3& b, const Vector3& c,
                                   const Vector3& d) {
    float det;
    const float inverse = InverseDeterminant(a, b, c, d, det);
    if (inverse == 0.0f) {
        point = Vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    const float e = a.x * b.y - b.x * a.y;
    const float f = c.x * d.y - d.x * c.y;
    point = Vector3((e * (c.x - d.x) - f * (a.x - b.x)) * inverse, (e * (c.y - d.y) - f * (a.y - b.y)) * inverse, 0.0f);
}

void ShadowRenderer::ComputeTrapezoid(uint32_t index, uint32_t /*unused*/, Vector3& p0, Vector3& p1, Vector3& p2,
                                      Vector3& p3) {
    const LightRecord& record = m_lightRecords[index];
    const Matrix44 clip = Matrix44::Multiply(record.projectionMatrices[0], record.viewMatrices[0]);
    Vector3 slice[8];
    Vector3 casters[8];
    for (int c = 0; c < 8; ++c) {
        slice[c] = clip.ProjectPoint(record.sliceCorners[0][c]);
        slice[c].z = 0.0f;
        casters[c] = clip.ProjectPoint(BoxCorner(m_casterBounds, c));
        casters[c].z = 0.0f;
    }

    // The centre line from the near face's centre towards the far face's, and its perpendicular.
    const Vector3 n = (slice[0] + slice[1] + slice[2] + slice[3]) * 0.25f;
    const Vector3 f = (slice[4] + slice[5] + slice[6] + slice[7]) * 0.25f;
    const Vector3 along = f - n;
    const float squared = Dot(along, along);
    const Vector3 u = squared > 1e-10f ? along * (1.0f / std::sqrt(squared)) : Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 p(-u.y, u.x, 0.0f);

    // The top line stands at the nearest caster corner along the centre line, or at N when one lies behind it.
    float v = kFloatLimit;
    for (const Vector3& corner : casters) {
        const float t = Dot(corner - n, u);
        v = t >= 0.0f ? (t < v ? t : v) : 0.0f;
    }
    const Vector3 top = n + u * v;
    const Vector3 base = f;

    // The half-widths where the slice's face diagonals cross the top and base lines.
    static const int kSides[4][2] = {{3, 6}, {2, 7}, {0, 5}, {1, 4}};
    float wt = 0.0f;
    float wb = 0.0f;
    for (const auto& side : kSides) {
        const Vector3& a = slice[side[0]];
        const Vector3& b = slice[side[1]];
        const float atTop = std::fabs(Dot(Crossing(a, b, top, top + p) - n, p));
        const float atBase = std::fabs(Dot(Crossing(a, b, base, base + p) - n, p));
        if (atTop > wt) wt = atTop;
        if (atBase > wb) wb = atBase;
    }
    if (!(wt >= 0.075f)) wt = 0.075f;
    if (!(wb >= wt + 0.01f)) wb = wt + 0.01f;
    if (wt > 0.3f) wt = 0.3f;
    if (wb > 0.51f) wb = 0.51f;

    p0 = base + p * wb;
    p1 = base - p * wb;
    p2 = top - p * wt;
    p3 = top + p * wt;
}

bool ShadowRenderer::FitTrapezoidMatrix(uint32_t index, uint32_t /*cascade*/) {
    Vector3 q[4];
    ComputeTrapezoid(index, 0, q[0], q[1], q[2], q[3]);
    // The side lines meet at the centre of the projection; lines that do not meet are reported and the
    // computation goes on.
    float det;
    InverseDeterminant(q[3], q[0], q[2], q[1], det);

    // p0, p1, p2, p3 onto (-1, -1), (1, -1), (1, 1), (-1, 1): the unit square's map onto the trapezoid inverted,
    // then the unit square stretched over -1..1.
    float toQuad[9];
    float toSquare[9];
    SquareToQuad(q, toQuad);
    Invert3(toQuad, toSquare);
    float h[9];
    for (int c = 0; c < 3; ++c) {
        h[0 + c] = 2.0f * toSquare[0 + c] - toSquare[6 + c];
        h[3 + c] = 2.0f * toSquare[3 + c] - toSquare[6 + c];
        h[6 + c] = toSquare[6 + c];
    }

    // Rows and columns x, y and w of the 4 x 4 matrix (column by column); depth passes unchanged.
    static const int kAxis[3] = {0, 1, 3};
    Matrix44& m = m_lightRecords[index].trapezoidMatrices[0];
    for (float& element : m.m) element = 0.0f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m.m[kAxis[c] * 4 + kAxis[r]] = h[r * 3 + c];
    }
    m.m[10] = 1.0f;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
