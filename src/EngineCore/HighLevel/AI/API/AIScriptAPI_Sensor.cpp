// The script package "sensor": its functions and tables. Every function takes an object handle first and acts
// only on an object with the sensor type (add excepted, which gives it the type). A sensor index truncates
// toward zero and names nothing outside the list; a missing space argument is global.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"

#include <lua.hpp>

#include <cmath>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

enum SensorSpace { kSensorGlobalSpace = 0, kSensorParentSpace = 1, kSensorLocalSpace = 2 };

Object* ObjectArgument(lua_State* state) { return GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject); }

ObjectSensorAttributes* SensorsArgument(lua_State* state, Object** owner = nullptr) {
    Object* object = ObjectArgument(state);
    if (object == nullptr || !object->HasType(kTypeSensor)) return nullptr;
    if (owner != nullptr) *owner = object;
    return object->GetSensorAttributes();
}

// The sensor attributes and the sensor index at position 2; null when either fails.
ObjectSensorAttributes* SensorAtArgument(lua_State* state, uint32_t& index, Object** owner = nullptr) {
    ObjectSensorAttributes* sensors = SensorsArgument(state, owner);
    if (sensors == nullptr || !ReadScriptIndex(state, 2, sensors->GetSensorCount(), index)) return nullptr;
    return sensors;
}

SensorSpace SpaceArgument(lua_State* state, int index) {
    switch (ReadScriptInteger(state, index)) {
        case 0:
            return kSensorGlobalSpace;
        case 1:
            return kSensorParentSpace;
        default:
            return kSensorLocalSpace;
    }
}

Vector3 VectorArguments(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}

Vector3 PointToLocal(const Transform& transform, Vector3 point, SensorSpace space) {
    if (space == kSensorGlobalSpace) transform.GlobalToLocal(point, true, true, true, true);
    if (space == kSensorParentSpace) transform.ParentToLocal(point, true, true, true);
    return point;
}

Vector3 PointFromLocal(const Transform& transform, Vector3 point, SensorSpace space) {
    if (space == kSensorGlobalSpace) transform.LocalToGlobal(point, true, true, true, true);
    if (space == kSensorParentSpace) transform.LocalToParent(point, true, true, true, true);
    return point;
}

int PushNils(lua_State* state, int count) {
    for (int i = 0; i < count; ++i) lua_pushnil(state);
    return count;
}

Vector3 Middle(const Box& box) { return (box.min + box.max) * 0.5f; }

// Bits 0 to 15 of the category or mask field; a bit number is taken modulo 32 and 16 to 31 name no bit.
bool BitArgument(lua_State* state, int index, uint16_t& bit) {
    const uint32_t number = static_cast<uint32_t>(ReadScriptInteger(state, index)) % 32u;
    if (number >= 16u) return false;
    bit = static_cast<uint16_t>(1u << number);
    return true;
}

void SetBit(lua_State* state, bool mask) {
    uint32_t index = 0;
    uint16_t bit = 0;
    ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr || !BitArgument(state, 3, bit)) return;
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    const uint16_t bits = mask ? sensor.maskBits : sensor.categoryBits;
    const uint16_t changed = ReadScriptBoolean(state, 4) ? static_cast<uint16_t>(bits | bit)
                                                          : static_cast<uint16_t>(bits & ~bit);
    if (mask) {
        sensors->SetMaskBitsAt(index, changed);
    } else {
        sensors->SetCategoryBitsAt(index, changed);
    }
}

bool GetBit(lua_State* state, bool mask) {
    uint32_t index = 0;
    uint16_t bit = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr || !BitArgument(state, 3, bit)) return false;
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    return ((mask ? sensor.maskBits : sensor.categoryBits) & bit) != 0;
}

// The object stops being a sensor object: its attributes go with the type bit.
void DropSensorType(Object& object) { object.RemoveTypeFlags(kTypeSensor, true); }

int GetCount(lua_State* state) {
    const ObjectSensorAttributes* sensors = SensorsArgument(state);
    lua_pushnumber(state, sensors != nullptr ? static_cast<float>(sensors->GetSensorCount()) : 0.0f);
    return 1;
}

int SetActiveAt(lua_State* state) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtArgument(state, index))
        sensors->SetSensorActive(index, ReadScriptBoolean(state, 3));
    return 0;
}

int IsActiveAt(lua_State* state) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    lua_pushboolean(state, sensors != nullptr && sensors->IsSensorActive(index));
    return 1;
}

int SetAllActive(lua_State* state) {
    ObjectSensorAttributes* sensors = SensorsArgument(state);
    if (sensors == nullptr) return 0;
    const bool active = ReadScriptBoolean(state, 2);
    for (uint32_t i = 0; i < sensors->GetSensorCount(); ++i) sensors->SetSensorActive(i, active);
    return 0;
}

int RemoveAll(lua_State* state) {
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = SensorsArgument(state, &object);
    if (sensors == nullptr) return 0;
    sensors->RemoveAll();
    DropSensorType(*object);
    return 0;
}

int RemoveAt(lua_State* state) {
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = SensorsArgument(state, &object);
    if (sensors == nullptr) return 0;
    sensors->RemoveAt(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
    if (sensors->GetSensorCount() == 0) DropSensorType(*object);
    return 0;
}

int Add(lua_State* state) {
    Object* object = ObjectArgument(state);
    const int32_t shapeType = ReadScriptInteger(state, 2);
    if (object == nullptr || (!object->HasType(kTypeSensor) && !object->AddTypeFlags(kTypeSensor, true))) {
        lua_pushboolean(state, 0);
        return 1;
    }
    ObjectSensorAttributes* sensors = object->GetSensorAttributes();
    uint32_t index = 0;
    if (sensors == nullptr || !sensors->AddSensor(index)) {
        lua_pushboolean(state, 0);
        return 1;
    }
    sensors->SetShapeTypeAt(index, static_cast<uint8_t>(shapeType & 0xFF));
    lua_pushboolean(state, 1);
    return 1;
}

int GetIDAt(lua_State* state) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, static_cast<float>(sensors->GetSensorAt(index).id));
    return 1;
}

int SetIDAt(lua_State* state) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtArgument(state, index))
        sensors->SetIDAt(index, static_cast<uint8_t>(ReadScriptInteger(state, 3) & 0xFF));
    return 0;
}

int GetShapeTypeAt(lua_State* state) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, static_cast<float>(sensors->GetSensorAt(index).shapeType));
    return 1;
}

int SetSphereCenterAt(lua_State* state) {
    uint32_t index = 0;
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = SensorAtArgument(state, index, &object);
    if (sensors == nullptr) return 0;
    const Vector3 center = PointToLocal(object->GetTransform(), VectorArguments(state, 3), SpaceArgument(state, 6));
    sensors->SetSphereAt(index, Sphere(center, sensors->GetSensorAt(index).radius));
    return 0;
}

int SetSphereRadiusAt(lua_State* state) {
    uint32_t index = 0;
    ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors != nullptr)
        sensors->SetSphereAt(index, Sphere(sensors->GetSensorAt(index).centerOrMin, ReadScriptNumber(state, 3)));
    return 0;
}

int GetSphereCenterAt(lua_State* state) {
    uint32_t index = 0;
    Object* object = nullptr;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index, &object);
    if (sensors == nullptr) return PushNils(state, 3);
    const Vector3 center =
        PointFromLocal(object->GetTransform(), sensors->GetSensorAt(index).centerOrMin, SpaceArgument(state, 3));
    return PushScriptNumbers(state, center.x, center.y, center.z);
}

int GetSphereRadiusAt(lua_State* state) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr) return PushNils(state, 1);
    lua_pushnumber(state, sensors->GetSensorAt(index).radius);
    return 1;
}

int SetBoxCenterAt(lua_State* state) {
    uint32_t index = 0;
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = SensorAtArgument(state, index, &object);
    if (sensors == nullptr) return 0;
    const Vector3 center = PointToLocal(object->GetTransform(), VectorArguments(state, 3), SpaceArgument(state, 6));
    const Box box = sensors->GetBoxAt(index);
    const Vector3 shift = center - Middle(box);
    sensors->SetBoxAt(index, Box(box.min + shift, box.max + shift));
    return 0;
}

// About the present middle; a negative size leaves the minimum corner above the maximum.
int SetBoxSizeAt(lua_State* state) {
    uint32_t index = 0;
    ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr) return 0;
    const Vector3 middle = Middle(sensors->GetBoxAt(index));
    const Vector3 half = VectorArguments(state, 3) * 0.5f;
    sensors->SetBoxAt(index, Box(middle - half, middle + half));
    return 0;
}

int GetBoxCenterAt(lua_State* state) {
    uint32_t index = 0;
    Object* object = nullptr;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index, &object);
    if (sensors == nullptr) return PushNils(state, 3);
    const Vector3 center = PointFromLocal(object->GetTransform(), Middle(sensors->GetBoxAt(index)),
                                          SpaceArgument(state, 3));
    return PushScriptNumbers(state, center.x, center.y, center.z);
}

int GetBoxSizeAt(lua_State* state) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtArgument(state, index);
    if (sensors == nullptr) return PushNils(state, 3);
    const Box box = sensors->GetBoxAt(index);
    return PushScriptNumbers(state, std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                             std::fabs(box.max.z - box.min.z));
}

int SetCategoryBitAt(lua_State* state) {
    SetBit(state, false);
    return 0;
}

int GetCategoryBitAt(lua_State* state) {
    lua_pushboolean(state, GetBit(state, false));
    return 1;
}

int SetMaskBitAt(lua_State* state) {
    SetBit(state, true);
    return 0;
}

int GetMaskBitAt(lua_State* state) {
    lua_pushboolean(state, GetBit(state, true));
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"getCount", Guarded<GetCount>, "nCount", "hObject", "", 0},
    {"setActiveAt", Guarded<SetActiveAt>, "", "hObject, nIndex, bActive", "", 0},
    {"isActiveAt", Guarded<IsActiveAt>, "bActive", "hObject, nIndex", "", 0},
    {"setAllActive", Guarded<SetAllActive>, "", "hObject, bActive", "", 0},
    {"removeAll", Guarded<RemoveAll>, "", "hObject", "", 0},
    {"removeAt", Guarded<RemoveAt>, "", "hObject, nIndex", "", 0},
    {"add", Guarded<Add>, "bOK", "hObject, kShapeType", "", 0},
    {"getIDAt", Guarded<GetIDAt>, "nID", "hObject, nIndex", "", 0},
    {"setIDAt", Guarded<SetIDAt>, "", "hObject, nIndex, nID", "", 0},
    {"getShapeTypeAt", Guarded<GetShapeTypeAt>, "kShapeType", "hObject, nIndex", "", 0},
    {"setSphereCenterAt", Guarded<SetSphereCenterAt>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setSphereRadiusAt", Guarded<SetSphereRadiusAt>, "", "hObject, nIndex, nRadius", "", 0},
    {"getSphereCenterAt", Guarded<GetSphereCenterAt>, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getSphereRadiusAt", Guarded<GetSphereRadiusAt>, "nRadius", "hObject, nIndex", "", 0},
    {"setBoxCenterAt", Guarded<SetBoxCenterAt>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setBoxSizeAt", Guarded<SetBoxSizeAt>, "", "hObject, nIndex, sx, sy, sz", "", 0},
    {"getBoxCenterAt", Guarded<GetBoxCenterAt>, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getBoxSizeAt", Guarded<GetBoxSizeAt>, "sx, sy, sz", "hObject, nIndex", "", 0},
    {"setCategoryBitAt", Guarded<SetCategoryBitAt>, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getCategoryBitAt", Guarded<GetCategoryBitAt>, "bValue", "hObject, nIndex, nBit", "", 0},
    {"setMaskBitAt", Guarded<SetMaskBitAt>, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getMaskBitAt", Guarded<GetMaskBitAt>, "bValue", "hObject, nIndex, nBit", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kShapeTypeBox", Q3VX::AIVariable::Number(2), 0},
    {"kShapeTypeSphere", Q3VX::AIVariable::Number(1), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Sensor::AIScriptAPI_Sensor() : StaticScriptAPIPackage("sensor", kFunctions, kConstants) {}

AIScriptAPI_Sensor& AIScriptAPI_Sensor::GetInstance() {
    static AIScriptAPI_Sensor instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
