// Evenly spread unit directions from the subdivided faces of a fixed 20-face polyhedron.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

// Cuts every face into `subdivisions` rows, projects the points onto the unit sphere and lists each
// distinct one once, in order of first appearance (equality is exact, so a point computed slightly
// differently from two neighbouring faces appears twice). With 1 the result is the polyhedron's 12
// vertices. `out` is emptied first (its storage kept) and grows by the Array policy; the duplicate search
// is linear, so the work grows with the square of the direction count. True when `out` is not empty.
bool BuildGeoSphereDirections(uint32_t subdivisions, Array<Vector3>& out);

}  // namespace EngineCore
}  // namespace Nalvora
