// The tables of the mesh generator's built-in model: triangle records of nine bytes (position, normal and
// texture-coordinate index of each corner), positions, unit normals and texture coordinates.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {
namespace BuiltinModel {

constexpr uint32_t kTriangleCount = 370;
constexpr uint32_t kPositionCount = 193;
constexpr uint32_t kNormalCount = 223;
constexpr uint32_t kTexCoordCount = 1;

extern const uint8_t kTriangles[kTriangleCount][9];
extern const float kPositions[kPositionCount][3];
extern const float kNormals[kNormalCount][3];
extern const float kTexCoords[kTexCoordCount][2];

}  // namespace BuiltinModel
}  // namespace EngineCore
}  // namespace Nalvora
