// The scene package's ray and hit queries: the nearest static collider, sensor or terrain chunk that a ray of
// a scene meets. The package's tables (AIScriptAPI_Scene.cpp) list them for scripts and plug-ins; each body is
// a template over the call (ScriptCall, NativeCall), made for both in
// AIScriptAPI_SceneRays.cpp. Main thread only (inside AI calls).
//
// Each takes a scene handle, a start point, a direction (of any length; it is made unit) and a length, and
// gives the hit or its fixed miss results: an unresolved scene (a handle of another kind included), a zero or
// non-finite direction, and numbers that are not finite give the miss results, never an error. The collider
// queries cast over the length as given (a negative one casts backwards); the sensor and terrain queries cast
// at least a short way and keep a hit only within the length as given.
#pragma once

namespace Nalvora {
namespace EngineCore {
namespace SceneRays {

template <class Call>
int GetFirstHitCollider(Call& call);
template <class Call>
int GetFirstHitColliderEx(Call& call);
template <class Call>
int GetFirstHitColliderWithID(Call& call);
template <class Call>
int GetFirstHitColliderWithIDEx(Call& call);
template <class Call>
int GetFirstHitSensor(Call& call);
template <class Call>
int GetFirstHitSensorWithID(Call& call);
template <class Call>
int GetFirstHitSensorWithIDInRange(Call& call);
template <class Call>
int GetFirstHitTerrainChunk(Call& call);
// True, the point, the normal and the distance of the nearest collider; false and seven zeros on a miss.
template <class Call>
int LaunchRay(Call& call);

}  // namespace SceneRays
}  // namespace EngineCore
}  // namespace Nalvora
