// The conversions of points and directions into and out of the space an object's attributes are held in, for the
// sfx, sensor and navigation packages: effects and sensors are held in the object's local space, and a space
// argument (the calls' LocalSpace, AIScriptAPI_Call.h) of 0 is global, 1 the parent's, any other value local.
// Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace AttributeCalls {

// A point given in the space brought into the object's local space (translation, rotation, scale and shear
// from global space; translation, rotation and scale from the parent's).
inline Vector3 PointToLocal(const Transform& transform, Vector3 point, AttributeSpace space) {
    if (space == kAttributeGlobalSpace) transform.GlobalToLocal(point, true, true, true, true);
    if (space == kAttributeParentSpace) transform.ParentToLocal(point, true, true, true);
    return point;
}
// The same for a direction: every step but the translation.
inline Vector3 DirectionToLocal(const Transform& transform, Vector3 direction, AttributeSpace space) {
    if (space == kAttributeGlobalSpace) transform.GlobalToLocal(direction, false, true, true, true);
    if (space == kAttributeParentSpace) transform.ParentToLocal(direction, false, true, true);
    return direction;
}
// A local point brought into the space with every step.
inline Vector3 PointFromLocal(const Transform& transform, Vector3 point, AttributeSpace space) {
    if (space == kAttributeGlobalSpace) transform.LocalToGlobal(point, true, true, true, true);
    if (space == kAttributeParentSpace) transform.LocalToParent(point, true, true, true, true);
    return point;
}

}  // namespace AttributeCalls
}  // namespace EngineCore
}  // namespace Nalvora
