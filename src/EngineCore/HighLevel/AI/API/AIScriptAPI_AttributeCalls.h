// The calls of the sfx, sensor and navigation packages, whose script functions and natives share one body (a
// template over the call, as the object package's): the object package's calls with the scene of the first
// argument, several nils as one result list, and the space rule of an object's attributes (effects and sensors
// are held in the object's local space; a space argument of 0 is global, 1 the parent's, any other value local)
// with the conversions of points and directions into and out of that space. Main thread only (inside AI calls).
#pragma once

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class Scene;

namespace AttributeCalls {

// A space argument truncated toward zero: 0 global, 1 parent, anything else the object's local space.
enum AttributeSpace { kAttributeGlobalSpace = 0, kAttributeParentSpace = 1, kAttributeLocalSpace = 2 };
inline AttributeSpace AttributeSpaceOf(TransformSpace space) {
    return space == kGlobalSpace ? kAttributeGlobalSpace
                                 : space == kParentSpace ? kAttributeParentSpace : kAttributeLocalSpace;
}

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

class ScriptCall : public ObjectPackage::ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : ObjectPackage::ScriptCall(state), m_state(state) {}
    // The scene of a handle argument; null for anything else.
    Scene* GetScene(int index) const { return GetScriptHandleObject<Scene>(m_state, index, kAIHandleKindScene); }
    AttributeSpace LocalSpace(int index) const { return AttributeSpaceOf(Space(index)); }
    // Two vectors, six numbers (a box's corners); answers 6.
    int ReturnVectors(const Vector3& a, const Vector3& b) const { return ReturnVector(a) + ReturnVector(b); }

private:
    lua_State* m_state;
};

class NativeCall : public ObjectPackage::NativeCall {
public:
    using ObjectPackage::NativeCall::NativeCall;
    Scene* GetScene(int index) const { return HandleObject<Scene>(static_cast<uint32_t>(index), kAIHandleKindScene); }
    AttributeSpace LocalSpace(int index) const { return AttributeSpaceOf(Space(index)); }
    int ReturnVectors(const Vector3& a, const Vector3& b) {
        ReturnVector(a);
        return ReturnVector(b);
    }
};

}  // namespace AttributeCalls
}  // namespace EngineCore
}  // namespace Nalvora
