// The scene package's ray and hit queries over the scene's physics world (static colliders and terrain
// chunks) and its sensor objects.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneRays.h"

#include <cmath>
#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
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
// Directions whose squared length is at most this are zero.
constexpr float kLeastDirectionSquared = 1e-10f;

// The ray of the arguments 2 to 8: the segment from the start along the unit direction over the length (raised
// to the minimum for sensors and terrain), and the length as passed.
struct RayArguments {
    Ray segment;
    float length = 0.0f;
};

// False, for the miss results, when the direction is zero or any end is not finite.
template <class Call>
bool ReadRay(const Call& call, bool raiseLength, RayArguments& ray) {
    const Vector3 start = call.Vector(2);
    Vector3 direction = call.Vector(5);
    ray.length = call.Number(8);
    const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    if (!(squared > kLeastDirectionSquared) || !std::isfinite(squared)) return false;
    direction = direction * (1.0f / std::sqrt(squared));
    const float length = raiseLength && !(ray.length >= kMinimumQueryLength) ? kMinimumQueryLength : ray.length;
    ray.segment = Ray(start, start + direction * length);
    const Vector3& end = ray.segment.end;
    return std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(start.z) && std::isfinite(end.x) &&
           std::isfinite(end.y) && std::isfinite(end.z);
}

// The scene's physics world for a readable ray, or null.
template <class Call>
SceneDynamicsManager* DynamicsFor(const Call& call, bool raiseLength, RayArguments& ray) {
    Scene* scene = call.GetScene();
    SceneDynamicsManager* manager = scene != nullptr ? scene->GetDynamicsManager() : nullptr;
    return manager != nullptr && ReadRay(call, raiseLength, ray) ? manager : nullptr;
}

// An ID argument truncated toward zero; the queries use its low 8 bits (257 acts as 1).
template <class Call>
uint8_t IDArgument(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

// Nil then `zeros` zeros: the miss results of a query whose first result is an object or a chunk.
template <class Call>
int ReturnMiss(Call& call, int zeros) {
    call.ReturnNil();
    for (int i = 0; i < zeros; ++i) call.ReturnNumber(0.0f);
    return zeros + 1;
}

template <class Call>
void ReturnPointAndNormal(Call& call, const Vector3& point, const Vector3& normal) {
    call.ReturnVector(point);
    call.ReturnVector(normal);
}

struct ColliderHit {
    Object* object = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    uint8_t surfaceID = 0;
};

// The nearest collider, of any surface ID or, with `withID`, of that one.
template <class Call>
bool FindCollider(const Call& call, bool withID, ColliderHit& hit) {
    RayArguments ray;
    SceneDynamicsManager* manager = DynamicsFor(call, false, ray);
    if (manager == nullptr) return false;
    if (withID) {
        hit.surfaceID = IDArgument(call, 9);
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
template <class Call>
bool FindSensor(const Call& call, SensorFilter filter, SensorHit& hit) {
    Scene* scene = call.GetScene();
    RayArguments ray;
    if (scene == nullptr || !ReadRay(call, true, ray)) return false;
    float squaredDistance = 0.0f;
    bool isHit = false;
    switch (filter) {
        case SensorFilter::kAny:
            isHit = scene->GetFirstHitSensor(ray.segment, hit.object, squaredDistance, hit.sensorID);
            break;
        case SensorFilter::kID:
            hit.sensorID = IDArgument(call, 9);
            isHit = scene->GetFirstHitSensorWithID(ray.segment, hit.object, squaredDistance, hit.sensorID);
            break;
        case SensorFilter::kRange:
            isHit = scene->GetFirstHitSensorWithIDInRange(ray.segment, hit.object, squaredDistance, hit.sensorID,
                                                          IDArgument(call, 9), IDArgument(call, 10));
            break;
    }
    if (!isHit || hit.object == nullptr) return false;
    hit.distance = std::sqrt(squaredDistance);
    return hit.distance <= ray.length;
}

// The first collider the ray hits: its object, its distance, its surface ID unless the ray looks for one
// collider ID, then its point and normal when asked; on a miss, nil and as many zeros as the other values.
template <class Call>
int ReturnColliderHit(Call& call, bool withID, bool withPoint) {
    const int count = (withID ? 2 : 3) + (withPoint ? 6 : 0);
    ColliderHit hit;
    if (!FindCollider(call, withID, hit)) return ReturnMiss(call, count - 1);
    call.ReturnHandle(kAIHandleKindObject, hit.object);
    call.ReturnNumber(hit.distance);
    if (!withID) call.ReturnNumber(hit.surfaceID);
    if (withPoint) ReturnPointAndNormal(call, hit.point, hit.normal);
    return count;
}

// The first sensor the ray hits under the filter: its object, its distance and, unless the filter names one
// sensor ID, its sensor ID; on a miss, nil and as many zeros as the other values.
template <class Call>
int ReturnSensorHit(Call& call, SensorFilter filter) {
    const int count = filter == SensorFilter::kID ? 2 : 3;
    SensorHit hit;
    if (!FindSensor(call, filter, hit)) return ReturnMiss(call, count - 1);
    call.ReturnHandle(kAIHandleKindObject, hit.object);
    call.ReturnNumber(hit.distance);
    if (count == 3) call.ReturnNumber(hit.sensorID);
    return count;
}

}  // namespace

template <class Call>
int GetFirstHitCollider(Call& call) {
    return ReturnColliderHit(call, false, false);
}

template <class Call>
int GetFirstHitColliderEx(Call& call) {
    return ReturnColliderHit(call, false, true);
}

template <class Call>
int GetFirstHitColliderWithID(Call& call) {
    return ReturnColliderHit(call, true, false);
}

template <class Call>
int GetFirstHitColliderWithIDEx(Call& call) {
    return ReturnColliderHit(call, true, true);
}

template <class Call>
int GetFirstHitSensor(Call& call) {
    return ReturnSensorHit(call, SensorFilter::kAny);
}

template <class Call>
int GetFirstHitSensorWithID(Call& call) {
    return ReturnSensorHit(call, SensorFilter::kID);
}

template <class Call>
int GetFirstHitSensorWithIDInRange(Call& call) {
    return ReturnSensorHit(call, SensorFilter::kRange);
}

// The chunk index, its distance (within the length as passed) and 0.
template <class Call>
int GetFirstHitTerrainChunk(Call& call) {
    RayArguments ray;
    SceneDynamicsManager* manager = DynamicsFor(call, true, ray);
    uint32_t chunk = 0;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surfaceID = 0;
    if (manager == nullptr ||
        !manager->GetFirstHitTerrainChunk(ray.segment, chunk, point, normal, distance, surfaceID) ||
        !(distance <= ray.length)) {
        return ReturnMiss(call, 2);
    }
    call.ReturnNumber(static_cast<float>(chunk));
    call.ReturnNumber(distance);
    call.ReturnNumber(0.0f);
    return 3;
}

template <class Call>
int LaunchRay(Call& call) {
    ColliderHit hit;
    const bool isHit = FindCollider(call, false, hit);
    call.ReturnBoolean(isHit);
    if (!isHit) hit = ColliderHit();
    ReturnPointAndNormal(call, hit.point, hit.normal);
    call.ReturnNumber(hit.distance);
    return 8;
}

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int GetFirstHitCollider(ScriptCall&);
template int GetFirstHitCollider(NativeCall&);
template int GetFirstHitColliderEx(ScriptCall&);
template int GetFirstHitColliderEx(NativeCall&);
template int GetFirstHitColliderWithID(ScriptCall&);
template int GetFirstHitColliderWithID(NativeCall&);
template int GetFirstHitColliderWithIDEx(ScriptCall&);
template int GetFirstHitColliderWithIDEx(NativeCall&);
template int GetFirstHitSensor(ScriptCall&);
template int GetFirstHitSensor(NativeCall&);
template int GetFirstHitSensorWithID(ScriptCall&);
template int GetFirstHitSensorWithID(NativeCall&);
template int GetFirstHitSensorWithIDInRange(ScriptCall&);
template int GetFirstHitSensorWithIDInRange(NativeCall&);
template int GetFirstHitTerrainChunk(ScriptCall&);
template int GetFirstHitTerrainChunk(NativeCall&);
template int LaunchRay(ScriptCall&);
template int LaunchRay(NativeCall&);

}  // namespace SceneRays
}  // namespace EngineCore
}  // namespace Nalvora
