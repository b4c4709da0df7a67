// Geosphere directions: row strips over the faces of a 20-face polyhedron, projected onto the unit sphere.
#include "EngineCore/LowLevel/Core/Math/GeoSphere.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The 12 vertices: the poles, an upper ring at y = 0.5 (angles 0, 72 .. 288 degrees from +z towards +x)
// and a lower ring at y = -0.5 (36, 108 .. 324), each ring at distance 0.866025 from the y axis.
const Vector3 kN(0.0f, 1.0f, 0.0f);
const Vector3 kU0(0.0f, 0.5f, 0.866025f);
const Vector3 kU72(0.823639f, 0.5f, 0.267617f);
const Vector3 kU144(0.509037f, 0.5f, -0.700629f);
const Vector3 kU216(-0.509037f, 0.5f, -0.700629f);
const Vector3 kU288(-0.823639f, 0.5f, 0.267617f);
const Vector3 kL36(0.509037f, -0.5f, 0.700629f);
const Vector3 kL108(0.823639f, -0.5f, -0.267617f);
const Vector3 kL180(0.0f, -0.5f, -0.866025f);
const Vector3 kL252(-0.823639f, -0.5f, -0.267617f);
const Vector3 kL324(-0.509037f, -0.5f, 0.700629f);
const Vector3 kS(0.0f, -1.0f, 0.0f);

// Faces as (first corner, apex, second corner); each face is cut into rows parallel to the side opposite
// the apex.
const Vector3 kFaces[20][3] = {
    {kU216, kN, kU144},    {kU288, kN, kU216},    {kU0, kN, kU288},      {kU72, kN, kU0},
    {kU144, kN, kU72},     {kU216, kL180, kL252}, {kL252, kU288, kU216}, {kU288, kL252, kL324},
    {kL324, kU0, kU288},   {kU0, kL324, kL36},    {kL36, kU72, kU0},     {kU72, kL36, kL108},
    {kL108, kU144, kU72},  {kU144, kL108, kL180}, {kL180, kU216, kU144}, {kL36, kS, kL108},
    {kL324, kS, kL36},     {kL252, kS, kL324},    {kL180, kS, kL252},    {kL108, kS, kL180},
};

// Divides by the length; a squared length at or below 1e-10 gives the zero vector.
inline Vector3 DivideByLength(const Vector3& v) {
    const float s = v.GetSquaredLength();
    if (s <= kNormalizeEpsilon) return Vector3();
    const float length = sqrtf(s);
    return Vector3(v.x / length, v.y / length, v.z / length);
}

// The strip vertex is projected once when the strip is made and once more when it is listed; both steps
// are kept so that the listed values (and with them the exact duplicate matches) stay the same.
void AddDirection(const Vector3& point, Array<Vector3>& out) {
    const Vector3 direction = DivideByLength(DivideByLength(point));
    for (const Vector3& existing : out) {
        if (existing.x == direction.x && existing.y == direction.y && existing.z == direction.z) return;
    }
    out.Add(direction);
}

}  // namespace

bool BuildGeoSphereDirections(uint32_t subdivisions, Array<Vector3>& out) {
    out.RemoveAll(false);
    const float n = static_cast<float>(subdivisions);
    // Strips are listed as they are made: face by face, row by row, each row A(k), A(k - 1), then the
    // pairs P(k, i), P(k - 1, i), then B(k).
    for (const auto& face : kFaces) {
        const Vector3& first = face[0];
        const Vector3& apex = face[1];
        const Vector3& second = face[2];
        const Vector3 toFirst = first - apex;
        const Vector3 toSecond = second - apex;
        auto sideA = [&](uint32_t j) { return apex + toFirst * (static_cast<float>(j) / n); };
        auto sideB = [&](uint32_t j) { return apex + toSecond * (static_cast<float>(j) / n); };
        auto inner = [&](uint32_t j, uint32_t i) {
            const Vector3 a = sideA(j);
            return a + (sideB(j) - a) * (static_cast<float>(i) / static_cast<float>(j));
        };
        for (uint32_t k = 1; k <= subdivisions; ++k) {
            AddDirection(sideA(k), out);
            AddDirection(sideA(k - 1), out);
            for (uint32_t i = 1; i < k; ++i) {
                AddDirection(inner(k, i), out);
                AddDirection(inner(k - 1, i), out);
            }
            AddDirection(sideB(k), out);
        }
    }
    return !out.IsEmpty();
}

}  // namespace EngineCore
}  // namespace Nalvora
