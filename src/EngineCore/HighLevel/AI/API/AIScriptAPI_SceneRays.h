// The scene package's ray and hit queries: the nearest static collider, sensor or terrain chunk that a ray of
// a scene meets. The package's table (AIScriptAPI_Scene.cpp) lists them. Main thread only (inside AI calls).
//
// Each takes a scene handle, a start point, a direction (of any length; it is made unit) and a length, and
// pushes the hit or its fixed miss results: an unresolved scene, a zero or non-finite direction, and numbers
// that are not finite give the miss results, never an error.
#pragma once

struct lua_State;

namespace Nalvora {
namespace EngineCore {
namespace SceneRays {

int GetFirstHitCollider(lua_State* state);
int GetFirstHitColliderEx(lua_State* state);
int GetFirstHitColliderWithID(lua_State* state);
int GetFirstHitColliderWithIDEx(lua_State* state);
int GetFirstHitSensor(lua_State* state);
int GetFirstHitSensorWithID(lua_State* state);
int GetFirstHitSensorWithIDInRange(lua_State* state);
int GetFirstHitTerrainChunk(lua_State* state);
int LaunchRay(lua_State* state);

}  // namespace SceneRays
}  // namespace EngineCore
}  // namespace Nalvora
