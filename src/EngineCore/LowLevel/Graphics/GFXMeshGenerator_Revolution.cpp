// The mesh generator's shapes of revolution: torus, disc, circle, sphere, half sphere, cylinder and cone. Angles
// step in single precision; sines and cosines are taken once per step.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator_Build.h"

namespace Nalvora {
namespace EngineCore {

using MeshBuild::kDegreesToRadians;
using MeshBuild::kRadianLimit;
using MeshBuild::kTwoPi;
using MeshBuild::StepAngles;
using MeshBuild::VertexWriter;

namespace {

// One full turn divided by kDiscSteps (6.2831853 / 32); the two constants have to change together
// or the disc no longer closes.
constexpr float kDiscStep = 0.19634955f;
constexpr uint32_t kDiscSteps = 32;

// The rim frame of an axis: rim(angle) = radius (cos U + sin V), U and V as computed (not normalised).
struct AxisFrame {
    Vector3 n, u, v;

    explicit AxisFrame(const Vector3& axis) {
        // An axis with a squared length of 1e-10 or less is not normalised, which avoids dividing
        // by a length at or near zero.
        n = axis.GetSquaredLength() > 1e-10f ? axis * (1.0f / axis.GetLength()) : Vector3();
        // The reference must not be parallel to n, or the cross product would vanish; an axis
        // leaning towards Y therefore uses Z. For axis (0, 1, 0) this gives u = (-1, 0, 0) and v =
        // (0, 0, 1).
        const Vector3 reference = std::fabs(n.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        u = Cross(reference, n);
        // u, v and n form a right-handed frame, which the winding in BuildCylinder and BuildCone
        // relies on. u and v have equal lengths, so the rim is a circle.
        v = Cross(n, u);
    }
    Vector3 Rim(float radius, float cosine, float sine) const { return (u * cosine + v * sine) * radius; }
};

// How many steps the loop over the angle range makes.
uint32_t CountSteps(float step, float limit) {
    // Runs the same loop that later writes the vertices, so the count includes the same rounding
    // and cannot differ from the number of steps written. The step must be above zero, or the loop
    // would not end.
    uint32_t count = 0;
    StepAngles(step, limit, [&count](float, float) { ++count; });
    return count;
}

// The latitude-longitude quads of the sphere and the half sphere, longitude stepping up to its limit.
bool BuildLatitudeLongitude(GFXMeshSubset* subset, const Vector3& centre, float radius, uint8_t segments,
                            float longitudeLimit, bool clamp) {
    if (subset == nullptr) return false;
    // With zero segments these divisions give infinity, but the counts below become 0, the empty
    // buffer refuses its lock and the steps are never used.
    const float longitudeStep = 360.0f / segments;
    const float polarStep = 180.0f / segments;
    // The vertex count follows the strips the longitude loop makes (an odd count of half-sphere segments
    // makes one more than half).
    const uint32_t strips = segments == 0 ? 0 : CountSteps(longitudeStep, longitudeLimit);
    // The limit sits just below 180 so that a rounded sum slightly under 180 does not start
    // another row; the number of rows equals segments.
    const uint32_t rows = segments == 0 ? 0 : CountSteps(polarStep, 179.99f);
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 6 * strips * rows)) return false;
    if (writer.IsWriting()) {
        // The clamp ends an odd half sphere at its flat edge. Five segments step by 72 degrees, so
        // the third strip would run from 144 to 216 and is cut at 180. The full sphere must not
        // clamp, since its longitudes pass 180.
        auto angle = [clamp](float degrees) {
            if (clamp) degrees = degrees < 0.0f ? 0.0f : (degrees > 180.0f ? 180.0f : degrees);
            return degrees * kDegreesToRadians;
        };
        uint32_t i = 0;
        StepAngles(longitudeStep, longitudeLimit, [&](float l0, float l1) {
            const float cosL[2] = {std::cos(angle(l0)), std::cos(angle(l1))};
            const float sinL[2] = {std::sin(angle(l0)), std::sin(angle(l1))};
            const float lambda[2] = {l0, l1};
            StepAngles(polarStep, 179.99f, [&](float p0, float p1) {
                const float cosP[2] = {std::cos(angle(p0)), std::cos(angle(p1))};
                const float sinP[2] = {std::sin(angle(p0)), std::sin(angle(p1))};
                const float phi[2] = {p0, p1};
                // l picks the longitude and p the polar angle, each 0 for the near and 1 for the
                // far side of the quad. Polar angle 0 is the +Y pole.
                auto point = [&](int l, int p) {
                    writer.Vertex(i++,
                                  centre + Vector3(sinP[p] * cosL[l], cosP[p], sinP[p] * sinL[l]) * radius,
                                  lambda[l] / 360.0f, phi[p] / 180.0f);
                };
                // Wound counter-clockwise seen from outside for a positive radius. At each pole
                // one triangle of the quad collapses to practically no area; it is still written,
                // because the buffer is sized at six vertices per quad.
                point(0, 0);
                point(1, 0);
                point(1, 1);
                point(1, 1);
                point(0, 1);
                point(0, 0);
            });
        });
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    // Averaging starts from the face normals and gives the smooth surface. FinishTriangles gets
    // false because computing face normals again would overwrite the averaged ones.
    subset->ComputeFaceNormals();
    subset->AverageNormalsByPosition();
    MeshBuild::FinishTriangles(subset, false);
    return true;
}

}  // namespace

// Sweeps a circle of minorRadius around the Z axis at distance majorRadius, writing six vertices
// per quad. Zero segments in either direction give an empty buffer, so the divisions by the
// segment counts are not reached.
bool GFXMeshGenerator::BuildTorus(GFXMeshSubset* subset, float majorRadius, float minorRadius,
                                  uint8_t majorSegments, uint8_t minorSegments) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 6u * majorSegments * minorSegments)) return false;
    if (writer.IsWriting()) {
        uint32_t i = 0;
        // kRadianLimit lies about 0.01 below a full turn, which absorbs rounding yet is less than
        // the smallest step. With 255 segments the step is about 0.0246: the sum after 254 steps
        // is near 6.2585 and continues, the next one reaches 6.283 and stops.
        StepAngles(kTwoPi / majorSegments, kRadianLimit, [&](float t0, float t1) {
            const float theta[2] = {t0, t1};
            const float cosT[2] = {std::cos(t0), std::cos(t1)};
            const float sinT[2] = {std::sin(t0), std::sin(t1)};
            StepAngles(kTwoPi / minorSegments, kRadianLimit, [&](float p0, float p1) {
                const float phi[2] = {p0, p1};
                const float cosP[2] = {std::cos(p0), std::cos(p1)};
                const float sinP[2] = {std::sin(p0), std::sin(p1)};
                auto point = [&](int t, int p) {
                    // Distance from the Z axis: radii 2 and 0.5 give 2.5 on the outer side (phi 0)
                    // and 1.5 on the inner side (phi pi).
                    const float ring = majorRadius + minorRadius * cosP[p];
                    writer.Vertex(i++, Vector3(ring * cosT[t], ring * sinT[t], minorRadius * sinP[p]),
                                  theta[t] / kTwoPi, 1.0f - phi[p] / kTwoPi);
                };
                point(0, 0);
                point(0, 1);
                point(1, 1);
                point(1, 1);
                point(1, 0);
                point(0, 0);
            });
        });
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    // Face normals stay as they are, so the torus is flat shaded, unlike the sphere.
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

// A fan in the XY plane in which each of the 32 triangles has its own copy of the centre: 96
// vertices, all with texture coordinate (0, 0). The loop needs no lock check, since the writer
// ignores writes without a lock.
bool GFXMeshGenerator::BuildDisc(GFXMeshSubset* subset, float radius) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, 3 * kDiscSteps)) return false;
    float a0 = 0.0f;
    for (uint32_t step = 0; step < kDiscSteps; ++step) {
        const float a1 = a0 + kDiscStep;
        writer.Vertex(3 * step, Vector3(0, 0, 0), 0.0f, 0.0f);
        writer.Vertex(3 * step + 1, Vector3(radius * std::cos(a0), radius * std::sin(a0), 0), 0.0f, 0.0f);
        writer.Vertex(3 * step + 2, Vector3(radius * std::cos(a1), radius * std::sin(a1), 0), 0.0f, 0.0f);
        // Carrying the angle over makes each triangle start at exactly the rim point where the
        // previous one ended.
        a0 = a1;
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

// Draws the outline as a line strip of 33 vertices: 32 around the rim and one that repeats the
// first.
bool GFXMeshGenerator::BuildCircle(GFXMeshSubset* subset, float radius) {
    if (subset == nullptr) return false;
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionColor, kDiscSteps + 1)) return false;
    // The angle is summed in single precision and need not land exactly on a full turn after 32
    // steps, so the closing vertex is written separately after the loop.
    float a = 0.0f;
    for (uint32_t i = 0; i < kDiscSteps; ++i) {
        writer.Position(i, Vector3(radius * std::cos(a), radius * std::sin(a), 0));
        writer.Color(i, 0xFF000000u);
        a += kDiscStep;
    }
    // Closes the strip where it started.
    writer.Position(kDiscSteps, Vector3(radius, 0, 0));
    writer.Color(kDiscSteps, 0xFF000000u);
    // A line strip has no faces, so the normal, index and weld steps of the triangle shapes are
    // left out.
    writer.Finish(subset, kGFXPrimitiveLineStrip);
    return true;
}

bool GFXMeshGenerator::BuildSphere(GFXMeshSubset* subset, const Vector3& centre, float radius, uint8_t segments) {
    // Just under 360, so the strip ending at 360 is the last one.
    return BuildLatitudeLongitude(subset, centre, radius, segments, 359.99f, false);
}

bool GFXMeshGenerator::BuildHalfSphere(GFXMeshSubset* subset, const Vector3& centre, float radius,
                                       uint8_t segments) {
    // Longitudes from 0 to 180 cover the half with z at or above the centre for a positive radius.
    // The flat side stays open.
    return BuildLatitudeLongitude(subset, centre, radius, segments, 179.99f, true);
}

// Builds the side in stacks from base upwards along the axis, slice by slice, with each slice also
// writing its wedge of the requested caps.
bool GFXMeshGenerator::BuildCylinder(GFXMeshSubset* subset, float radius, float height, const Vector3& axis,
                                     const Vector3& base, uint8_t slices, uint8_t stacks, uint8_t baseCap,
                                     uint8_t topCap) {
    if (subset == nullptr) return false;
    // Must match what one slice writes below: the writer drops vertices past the count, and a
    // count too high leaves some unwritten. Two stacks with both caps need 12 + 3 + 3 = 18
    // vertices per slice.
    const uint32_t perSlice = 6u * stacks + (baseCap != 0 ? 3u : 0u) + (topCap != 0 ? 3u : 0u);
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, perSlice * slices)) return false;
    if (writer.IsWriting()) {
        const AxisFrame frame(axis);
        const Vector3 top = base + frame.n * height;
        uint32_t i = 0;
        StepAngles(kTwoPi / slices, kRadianLimit, [&](float t0, float t1) {
            const float c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
            const Vector3 rim0 = frame.Rim(radius, c0, s0);
            const Vector3 rim1 = frame.Rim(radius, c1, s1);
            const float u0 = t0 / kTwoPi;
            const float u1 = t1 / kTwoPi;
            for (uint32_t j = 0; j < stacks; ++j) {
                // Fractions of the height: with four stacks, j = 1 spans 0.25 to 0.5. The V
                // coordinate runs the other way, from 1 at the base to 0 at the top.
                const float f0 = static_cast<float>(j) / stacks;
                const float f1 = static_cast<float>(j + 1) / stacks;
                const Vector3 rise0 = frame.n * (f0 * height);
                const Vector3 rise1 = frame.n * (f1 * height);
                writer.Vertex(i++, base + rim0 + rise0, u0, 1.0f - f0);
                writer.Vertex(i++, base + rim1 + rise0, u1, 1.0f - f0);
                writer.Vertex(i++, base + rim1 + rise1, u1, 1.0f - f1);
                writer.Vertex(i++, base + rim1 + rise1, u1, 1.0f - f1);
                writer.Vertex(i++, base + rim0 + rise1, u0, 1.0f - f1);
                writer.Vertex(i++, base + rim0 + rise0, u0, 1.0f - f0);
            }
            // The base wedge goes from rim1 to rim0 and the top wedge from rim0 to rim1, so that
            // with positive radius and height both face away from the cylinder. Their texture
            // coordinates trace a circle of radius 0.5 around (0.5, 0.5).
            if (baseCap != 0) {
                writer.Vertex(i++, base + rim1, 0.5f + 0.5f * c1, 0.5f - 0.5f * s1);
                writer.Vertex(i++, base + rim0, 0.5f + 0.5f * c0, 0.5f - 0.5f * s0);
                writer.Vertex(i++, base, 0.5f, 0.5f);
            }
            if (topCap != 0) {
                writer.Vertex(i++, top + rim0, 0.5f + 0.5f * c0, 0.5f - 0.5f * s0);
                writer.Vertex(i++, top + rim1, 0.5f + 0.5f * c1, 0.5f - 0.5f * s1);
                writer.Vertex(i++, top, 0.5f, 0.5f);
            }
        });
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    MeshBuild::FinishTriangles(subset, true);
    return true;
}

// Each slice is one triangle at the apex, a quad for every stack below it and an optional cap
// wedge.
bool GFXMeshGenerator::BuildCone(GFXMeshSubset* subset, float radius, float height, const Vector3& axis,
                                 const Vector3& base, uint8_t slices, uint8_t stacks, uint8_t baseCap) {
    // Without stacks and cap a slice would have -3 vertices.
    if (subset == nullptr || (stacks == 0 && baseCap == 0)) return false;
    // The topmost stack needs 3 vertices instead of 6, and the cap's 3 make up the difference.
    // Three stacks take 18 with a cap and 15 without. Zero stacks give an empty buffer, so the
    // division by stacks below is not reached.
    const uint32_t perSlice = stacks == 0 ? 0u : 6u * stacks - (baseCap != 0 ? 0u : 3u);
    VertexWriter writer;
    if (!writer.Begin(kGFXVertexFormatPositionNormalTexCoord, perSlice * slices)) return false;
    if (writer.IsWriting()) {
        const AxisFrame frame(axis);
        const Vector3 apex = base + frame.n * height;
        const float levelStep = height / stacks;
        uint32_t i = 0;
        StepAngles(kTwoPi / slices, kRadianLimit, [&](float t0, float t1) {
            const float c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
            const Vector3 rim0 = frame.Rim(radius, c0, s0);
            const Vector3 rim1 = frame.Rim(radius, c1, s1);
            const float u[2] = {t0 / kTwoPi, t1 / kTwoPi};
            // The radius shrinks linearly with height. With height 10 and four stacks, level 1
            // lies at rise 2.5 with three quarters of the base radius; level 0 is the base rim.
            auto ring = [&](uint32_t level, int side) {
                const float rise = static_cast<float>(level) * levelStep;
                const float fraction = (height - rise) / height;
                writer.Vertex(i++, base + (side == 0 ? rim0 : rim1) * fraction + frame.n * rise, u[side], fraction);
            };
            ring(stacks - 1, 0);
            ring(stacks - 1, 1);
            writer.Vertex(i++, apex, 1.0f, 1.0f);
            // The level is signed because a single stack starts at -1 and skips the loop; its apex
            // triangle already reaches down to the base rim.
            for (int level = static_cast<int>(stacks) - 2; level >= 0; --level) {
                ring(level, 0);
                ring(level, 1);
                ring(level + 1, 1);
                ring(level + 1, 1);
                ring(level + 1, 0);
                ring(level, 0);
            }
            if (baseCap != 0) {
                writer.Vertex(i++, base + rim1, 0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
                writer.Vertex(i++, base + rim0, 0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
                writer.Vertex(i++, base, 0.5f, 0.5f);
            }
        });
    }
    writer.Finish(subset, kGFXPrimitiveTriangleList);
    // The smoothing works on the face normals, so they come first, and FinishTriangles gets false
    // to keep the smoothed result. The angle passed is a quarter of pi.
    subset->ComputeFaceNormals();
    subset->SmoothNormalsByAngle(0.7853982f);
    MeshBuild::FinishTriangles(subset, false);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
