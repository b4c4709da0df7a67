// The scene package's ray and hit queries over the scene's physics world (static colliders and terrain
// chunks) and its sensor objects.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneRays.h"

#include <cmath>
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {
namespace SceneRays {

namespace {

// Sensor and terrain segments are at least this long, so that a start inside a sensor still meets it.
constexpr float kMinimumQueryLength = 0.00001f;

// The ray of the arguments 2 to 8: the segment from the start along the unit direction over the length (raised
// to the minimum for sensors and terrain), and the length as passed. False, for the miss results, when the
// direction is zero or any end is not finite.
struct RayArguments {
    Ray segment;
    float length = 0.0f;
};

bool ReadRay(lua_State* state, bool raiseLength, RayArguments& ray) {
    const Vector3 start(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), ReadScriptNumber(state, 4));
    Vector3 direction(ReadScriptNumber(state, 5), ReadScriptNumber(state, 6), ReadScriptNumber(state, 7));
    ray.length = ReadScriptNumber(state, 8);
    direction.Normalize();
    if (direction.IsZero()) return false;
    const float length = raiseLength && !(ray.length >= kMinimumQueryLength) ? kMinimumQueryLength : ray.length;
    ray.segment = Ray(start, start + direction * length);
    const Vector3& end = ray.segment.end;
    return std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(start.z) && std::isfinite(end.x) &&
           std::isfinite(end.y) && std::isfinite(end.z);
}

Scene* SceneArgument(lua_State* state) { return GetScriptHandleObject<Scene>(state, 1, kAIHandleKindScene); }

// The scene's physics world for a readable ray, or null.
SceneDynamicsManager* DynamicsFor(lua_State* state, bool raiseLength, RayArguments& ray) {
    Scene* scene = SceneArgument(state);
    SceneDynamicsManager* manager = scene != nullptr ? scene->GetDynamicsManager() : nullptr;
    return manager != nullptr && ReadRay(state, raiseLength, ray) ? manager : nullptr;
}

// An ID argument truncated toward zero; the queries use its low 8 bits (257 acts as 1).
uint8_t IDArgument(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

// Nil then `zeros` zeros: the miss results of a query whose first result is an object or a chunk.
int PushMiss(lua_State* state, int zeros) {
    lua_pushnil(state);
    for (int i = 0; i < zeros; ++i) lua_pushnumber(state, 0.0);
    return zeros + 1;
}

struct ColliderHit {
    Object* object = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    uint8_t surfaceID = 0;
};

// The nearest collider, of any surface ID or, with `withID`, of that one.
bool FindCollider(lua_State* state, bool withID, ColliderHit& hit) {
    RayArguments ray;
    SceneDynamicsManager* manager = DynamicsFor(state, false, ray);
    if (manager == nullptr) return false;
    if (withID) {
        hit.surfaceID = IDArgument(state, 9);
        return manager->GetFirstHitColliderWithID(ray.segment, hit.object, hit.point, hit.normal, hit.distance,
                                                  hit.surfaceID);
    }
    return manager->GetFirstHitCollider(ray.segment, hit.object, hit.point, hit.normal, hit.distance, hit.surfaceID);
}

struct SensorHit {
    Object* object = nullptr;
    float distance = 0.0f;
    uint8_t sensorID = 0;
};

enum class SensorFilter { kAny, kID, kRange };

// The nearest active sensor, kept only when it lies within the length as passed.
bool FindSensor(lua_State* state, SensorFilter filter, SensorHit& hit) {
    Scene* scene = SceneArgument(state);
    RayArguments ray;
    if (scene == nullptr || !ReadRay(state, true, ray)) return false;
    float squaredDistance = 0.0f;
    bool isHit = false;
    switch (filter) {
        case SensorFilter::kAny:
            isHit = scene->GetFirstHitSensor(ray.segment, hit.object, squaredDistance, hit.sensorID);
            break;
        case SensorFilter::kID:
            hit.sensorID = IDArgument(state, 9);
            isHit = scene->GetFirstHitSensorWithID(ray.segment, hit.object, squaredDistance, hit.sensorID);
            break;
        case SensorFilter::kRange:
            isHit = scene->GetFirstHitSensorWithIDInRange(ray.segment, hit.object, squaredDistance, hit.sensorID,
                                                          IDArgument(state, 9), IDArgument(state, 10));
            break;
    }
    if (!isHit || hit.object == nullptr) return false;
    hit.distance = std::sqrt(squaredDistance);
    return hit.distance <= ray.length;
}

}  // namespace

int GetFirstHitCollider(lua_State* state) {
    ColliderHit hit;
    if (!FindCollider(state, false, hit)) return PushMiss(state, 2);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    lua_pushnumber(state, hit.surfaceID);
    return 3;
}

int GetFirstHitColliderEx(lua_State* state) {
    ColliderHit hit;
    if (!FindCollider(state, false, hit)) return PushMiss(state, 8);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    lua_pushnumber(state, hit.surfaceID);
    PushScriptNumbers(state, hit.point.x, hit.point.y, hit.point.z);
    PushScriptNumbers(state, hit.normal.x, hit.normal.y, hit.normal.z);
    return 9;
}

int GetFirstHitColliderWithID(lua_State* state) {
    ColliderHit hit;
    if (!FindCollider(state, true, hit)) return PushMiss(state, 1);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    return 2;
}

int GetFirstHitColliderWithIDEx(lua_State* state) {
    ColliderHit hit;
    if (!FindCollider(state, true, hit)) return PushMiss(state, 7);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    PushScriptNumbers(state, hit.point.x, hit.point.y, hit.point.z);
    PushScriptNumbers(state, hit.normal.x, hit.normal.y, hit.normal.z);
    return 8;
}

int GetFirstHitSensor(lua_State* state) {
    SensorHit hit;
    if (!FindSensor(state, SensorFilter::kAny, hit)) return PushMiss(state, 2);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    lua_pushnumber(state, hit.sensorID);
    return 3;
}

int GetFirstHitSensorWithID(lua_State* state) {
    SensorHit hit;
    if (!FindSensor(state, SensorFilter::kID, hit)) return PushMiss(state, 1);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    return 2;
}

int GetFirstHitSensorWithIDInRange(lua_State* state) {
    SensorHit hit;
    if (!FindSensor(state, SensorFilter::kRange, hit)) return PushMiss(state, 2);
    PushScriptHandle(state, kAIHandleKindObject, hit.object);
    lua_pushnumber(state, hit.distance);
    lua_pushnumber(state, hit.sensorID);
    return 3;
}

// scene.getFirstHitTerrainChunk: the chunk index, its distance (within the length as passed) and 0.
int GetFirstHitTerrainChunk(lua_State* state) {
    RayArguments ray;
    SceneDynamicsManager* manager = DynamicsFor(state, true, ray);
    uint32_t chunk = 0;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surfaceID = 0;
    if (manager == nullptr || !manager->GetFirstHitTerrainChunk(ray.segment, chunk, point, normal, distance, surfaceID) ||
        !(distance <= ray.length)) {
        return PushMiss(state, 2);
    }
    lua_pushnumber(state, static_cast<double>(chunk));
    lua_pushnumber(state, distance);
    lua_pushnumber(state, 0.0);
    return 3;
}

// scene.launchRay: whether a collider is hit, then the hit point, its normal and distance; false and seven
// zeros on a miss.
int LaunchRay(lua_State* state) {
    ColliderHit hit;
    const bool isHit = FindCollider(state, false, hit);
    lua_pushboolean(state, isHit ? 1 : 0);
    if (!isHit) hit = ColliderHit();
    PushScriptNumbers(state, hit.point.x, hit.point.y, hit.point.z);
    PushScriptNumbers(state, hit.normal.x, hit.normal.y, hit.normal.z);
    lua_pushnumber(state, hit.distance);
    return 8;
}

}  // namespace SceneRays
}  // namespace EngineCore
}  // namespace Nalvora
