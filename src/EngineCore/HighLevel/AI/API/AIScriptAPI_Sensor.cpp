// The script package "sensor": its functions and tables. Every function takes an object handle first and acts
// only on an object with the sensor type (add excepted, which gives it the type). A sensor index truncates
// toward zero and names nothing at or past the count (a negative one included); a missing space argument is
// global. Each function's body serves its native too (a template over the call).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"

#include <cmath>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AttributeCalls.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using AttributeCalls::PointFromLocal;
using AttributeCalls::PointToLocal;

// The shared gate of the package: it resolves the handle at position 1 and gives null for a handle
// without an object or an object without the sensor type. The owner is written only past both
// tests, so a caller may dereference it once the returned pointer is not null, and not before.
template <class Call>
ObjectSensorAttributes* SensorsOf(const Call& call, Object** owner = nullptr) {
    Object* object = call.GetObject(1);
    if (object == nullptr || !object->HasType(kTypeSensor)) return nullptr;
    // Set ahead of the attributes, so the owner alone is no sign of success; callers test the
    // returned pointer.
    if (owner != nullptr) *owner = object;
    return object->GetSensorAttributes();
}

// The sensor attributes and the sensor index at position 2; null when either fails.
template <class Call>
ObjectSensorAttributes* SensorAtOf(const Call& call, uint32_t& index, Object** owner = nullptr) {
    ObjectSensorAttributes* sensors = SensorsOf(call, owner);
    // The index is checked against the count at this moment, so it holds for GetSensorAt and the
    // setters only until the list changes. On failure the caller gets null and must not use the
    // index.
    if (sensors == nullptr || !call.Index(2, sensors->GetSensorCount(), index)) return nullptr;
    return sensors;
}

// The halfway point is the same whichever corner is the larger: 3 and 7 give 5, and so do 7 and 3.
// Box sizes set negative therefore keep their middle.
Vector3 Middle(const Box& box) { return (box.min + box.max) * 0.5f; }

// Bits 0 to 15 of the category or mask field; a bit number is taken modulo 32 and 16 to 31 name no bit.
bool BitOf(int32_t number, uint16_t& bit) {
    // The cast comes before the remainder so that negative numbers wrap instead of giving a
    // negative position: 33 gives 1, -1 gives 31 (no bit) and -17 gives 15.
    const uint32_t position = static_cast<uint32_t>(number) % 32u;
    // Leaves the caller's bit untouched; callers stop on false, so no field is written or tested
    // with a bit that does not exist.
    if (position >= 16u) return false;
    bit = static_cast<uint16_t>(1u << position);
    return true;
}

// Shared body of the category and mask setters; Mask picks the field at compile time. The
// attributes take a whole field, not single bits, so the present value is read, one bit is changed
// and all 16 are written back.
template <bool Mask, class Call>
int SetBit(Call& call) {
    uint32_t index = 0;
    uint16_t bit = 0;
    ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    // A bad handle, a bad index and a number that names no bit end alike: nothing is changed and
    // nothing is reported to the script.
    if (sensors == nullptr || !BitOf(call.Integer(3), bit)) return call.ReturnNothing();
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    const uint16_t bits = Mask ? sensor.maskBits : sensor.categoryBits;
    // With bits 5 (binary 101) and bit number 2, false gives 1 and true leaves 5; bit number 1
    // with true gives 7. The operators widen to int, hence the casts back to 16 bits.
    const uint16_t changed = call.Boolean(4) ? static_cast<uint16_t>(bits | bit) : static_cast<uint16_t>(bits & ~bit);
    if (Mask) {
        sensors->SetMaskBitsAt(index, changed);
    } else {
        sensors->SetCategoryBitsAt(index, changed);
    }
    return call.ReturnNothing();
}

// The reading twin of SetBit. False means a cleared bit, but also a missing sensor or a number
// that names no bit, so a script cannot tell these apart by the result.
template <bool Mask, class Call>
int GetBit(Call& call) {
    uint32_t index = 0;
    uint16_t bit = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    if (sensors == nullptr || !BitOf(call.Integer(3), bit)) return call.ReturnBoolean(false);
    const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(index);
    return call.ReturnBoolean(((Mask ? sensor.maskBits : sensor.categoryBits) & bit) != 0);
}

// The object stops being a sensor object: its attributes go with the type bit.
void DropSensorType(Object& object) { object.RemoveTypeFlags(kTypeSensor, true); }

// 0 stands both for an empty list and for an object that is no sensor object.
template <class Call>
int GetCount(Call& call) {
    const ObjectSensorAttributes* sensors = SensorsOf(call);
    return call.ReturnUnsigned(sensors != nullptr ? sensors->GetSensorCount() : 0u);
}

template <class Call>
int SetActiveAt(Call& call) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index)) sensors->SetSensorActive(index, call.Boolean(3));
    return call.ReturnNothing();
}

// A sensor that cannot be found reads as inactive.
template <class Call>
int IsActiveAt(Call& call) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    return call.ReturnBoolean(sensors != nullptr && sensors->IsSensorActive(index));
}

template <class Call>
int SetAllActive(Call& call) {
    if (ObjectSensorAttributes* sensors = SensorsOf(call)) {
        // Read once ahead of the loop, so every sensor gets the same value.
        const bool active = call.Boolean(2);
        for (uint32_t i = 0; i < sensors->GetSensorCount(); ++i) sensors->SetSensorActive(i, active);
    }
    return call.ReturnNothing();
}

template <class Call>
int RemoveAll(Call& call) {
    Object* object = nullptr;
    if (ObjectSensorAttributes* sensors = SensorsOf(call, &object)) {
        // The list is emptied while the attributes still exist. Dropping the type takes them away,
        // so the sensors pointer must not be used after the next line.
        sensors->RemoveAll();
        DropSensorType(*object);
    }
    return call.ReturnNothing();
}

// An index out of range removes nothing; an object left without sensors loses its sensor attributes.
template <class Call>
int RemoveAt(Call& call) {
    Object* object = nullptr;
    if (ObjectSensorAttributes* sensors = SensorsOf(call, &object)) {
        // The index goes to the list without the check of SensorAtOf: -1 becomes 4294967295, which
        // is past the count.
        sensors->RemoveAt(static_cast<uint32_t>(call.Integer(2)));
        // Tested whether or not a sensor was removed, so an object whose list was already empty
        // loses the type here too. The count has to be read before the drop, which ends the
        // attributes.
        if (sensors->GetSensorCount() == 0) DropSensorType(*object);
    }
    return call.ReturnNothing();
}

// Any shape type is kept, in its low 8 bits.
template <class Call>
int Add(Call& call) {
    // SensorsOf cannot serve here, since it refuses an object that lacks the type this function is
    // meant to give.
    Object* object = call.GetObject(1);
    // The type is added only when missing, so an object that already has sensors keeps them and
    // gains one more.
    if (object == nullptr || (!object->HasType(kTypeSensor) && !object->AddTypeFlags(kTypeSensor, true))) {
        return call.ReturnBoolean(false);
    }
    ObjectSensorAttributes* sensors = object->GetSensorAttributes();
    uint32_t index = 0;
    if (sensors == nullptr || !sensors->AddSensor(index)) return call.ReturnBoolean(false);
    // AddSensor hands back the index of the new sensor, which is used here and not returned; the
    // script learns only whether it worked. A type of 258 keeps 2, the value of kShapeTypeBox.
    sensors->SetShapeTypeAt(index, static_cast<uint8_t>(call.Integer(2) & 0xFF));
    return call.ReturnBoolean(true);
}

// Nil marks a missing sensor, as 0 is a valid ID.
template <class Call>
int GetIDAt(Call& call) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    return sensors != nullptr ? call.ReturnUnsigned(sensors->GetSensorAt(index).id) : call.ReturnNil();
}

// The low 8 bits of the truncated ID: 300 keeps 44, -1 keeps 255.
template <class Call>
int SetIDAt(Call& call) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index)) {
        sensors->SetIDAt(index, static_cast<uint8_t>(call.Integer(3) & 0xFF));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetShapeTypeAt(Call& call) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    return sensors != nullptr ? call.ReturnUnsigned(sensors->GetSensorAt(index).shapeType) : call.ReturnNil();
}

template <class Call>
int SetSphereCenterAt(Call& call) {
    uint32_t index = 0;
    Object* object = nullptr;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index, &object)) {
        // Sensors are stored in the object's local space, so the point is converted before it is
        // stored. The coordinates take positions 3 to 5, which puts the space at 6.
        const Vector3 center = PointToLocal(object->GetTransform(), call.Vector(3), call.LocalSpace(6));
        // SetSphereAt replaces centre and radius together, so the present radius is passed back in
        // to survive the move.
        sensors->SetSphereAt(index, Sphere(center, sensors->GetSensorAt(index).radius));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetSphereRadiusAt(Call& call) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index)) {
        // The counterpart of the centre setter: the stored centre is handed back unchanged. It is
        // already local, so no transform is needed, and the radius is passed on as given.
        sensors->SetSphereAt(index, Sphere(sensors->GetSensorAt(index).centerOrMin, call.Number(3)));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetSphereCenterAt(Call& call) {
    uint32_t index = 0;
    Object* object = nullptr;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index, &object);
    // One nil for each of x, y and z, so the number of results is the same as on success.
    if (sensors == nullptr) return call.ReturnNils(3);
    // The way back from the setter: the stored local centre is converted to the space asked for.
    // No coordinates come in, so the space sits at position 3.
    return call.ReturnVector(
        PointFromLocal(object->GetTransform(), sensors->GetSensorAt(index).centerOrMin, call.LocalSpace(3)));
}

template <class Call>
int GetSphereRadiusAt(Call& call) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    return sensors != nullptr ? call.ReturnNumber(sensors->GetSensorAt(index).radius) : call.ReturnNil();
}

// Moves the box so that its middle is the point; the size stays.
template <class Call>
int SetBoxCenterAt(Call& call) {
    uint32_t index = 0;
    Object* object = nullptr;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index, &object)) {
        // Converted first, because the shift below is a difference from the box's middle, which is
        // local.
        const Vector3 center = PointToLocal(object->GetTransform(), call.Vector(3), call.LocalSpace(6));
        const Box box = sensors->GetBoxAt(index);
        // Both corners move by the same amount. On one axis, a box from 1 to 3 has its middle at
        // 2; a new centre of 5 gives a shift of 3 and a box from 4 to 6.
        const Vector3 shift = center - Middle(box);
        sensors->SetBoxAt(index, Box(box.min + shift, box.max + shift));
    }
    return call.ReturnNothing();
}

// About the present middle; a negative size leaves the minimum corner above the maximum.
template <class Call>
int SetBoxSizeAt(Call& call) {
    uint32_t index = 0;
    if (ObjectSensorAttributes* sensors = SensorAtOf(call, index)) {
        const Vector3 middle = Middle(sensors->GetBoxAt(index));
        // With the middle at 5, a size of 4 gives corners 3 and 7, and -4 gives 7 and 3. The size
        // is in the object's local units; there is no space argument.
        const Vector3 half = call.Vector(3) * 0.5f;
        sensors->SetBoxAt(index, Box(middle - half, middle + half));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetBoxCenterAt(Call& call) {
    uint32_t index = 0;
    Object* object = nullptr;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index, &object);
    if (sensors == nullptr) return call.ReturnNils(3);
    // The middle is worked out in local space and only then converted, so a centre set and read in
    // the same space comes back the same but for rounding, as long as the object has not moved.
    return call.ReturnVector(
        PointFromLocal(object->GetTransform(), Middle(sensors->GetBoxAt(index)), call.LocalSpace(3)));
}

template <class Call>
int GetBoxSizeAt(Call& call) {
    uint32_t index = 0;
    const ObjectSensorAttributes* sensors = SensorAtOf(call, index);
    if (sensors == nullptr) return call.ReturnNils(3);
    const Box box = sensors->GetBoxAt(index);
    // The absolute value hides the order of the corners: a size set as -4 is stored as 7 and 3 and
    // reads back as 4.
    return call.ReturnNumbers(std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                              std::fabs(box.max.z - box.min.z));
}

// The false argument selects the category field in the shared body; the mask functions below pass
// true.
template <class Call>
int SetCategoryBitAt(Call& call) {
    return SetBit<false>(call);
}

template <class Call>
int GetCategoryBitAt(Call& call) {
    return GetBit<false>(call);
}

template <class Call>
int SetMaskBitAt(Call& call) {
    return SetBit<true>(call);
}

template <class Call>
int GetMaskBitAt(Call& call) {
    return GetBit<true>(call);
}

// The script side of the package. Each row pairs the name scripts call with a body built for
// ScriptCall, then the texts for results and arguments. The argument text follows the positions
// the bodies read, hObject being 1, so a change to one needs a change to the other. The end row
// stays last.
const ScriptAPIFunction kSensorFunctions[] = {
    {"getCount", Shared<GetCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"setActiveAt", Shared<SetActiveAt<ScriptCall>>, "", "hObject, nIndex, bActive", "", 0},
    {"isActiveAt", Shared<IsActiveAt<ScriptCall>>, "bActive", "hObject, nIndex", "", 0},
    {"setAllActive", Shared<SetAllActive<ScriptCall>>, "", "hObject, bActive", "", 0},
    {"removeAll", Shared<RemoveAll<ScriptCall>>, "", "hObject", "", 0},
    {"removeAt", Shared<RemoveAt<ScriptCall>>, "", "hObject, nIndex", "", 0},
    {"add", Shared<Add<ScriptCall>>, "bOK", "hObject, kShapeType", "", 0},
    {"getIDAt", Shared<GetIDAt<ScriptCall>>, "nID", "hObject, nIndex", "", 0},
    {"setIDAt", Shared<SetIDAt<ScriptCall>>, "", "hObject, nIndex, nID", "", 0},
    {"getShapeTypeAt", Shared<GetShapeTypeAt<ScriptCall>>, "kShapeType", "hObject, nIndex", "", 0},
    {"setSphereCenterAt", Shared<SetSphereCenterAt<ScriptCall>>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setSphereRadiusAt", Shared<SetSphereRadiusAt<ScriptCall>>, "", "hObject, nIndex, nRadius", "", 0},
    {"getSphereCenterAt", Shared<GetSphereCenterAt<ScriptCall>>, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getSphereRadiusAt", Shared<GetSphereRadiusAt<ScriptCall>>, "nRadius", "hObject, nIndex", "", 0},
    {"setBoxCenterAt", Shared<SetBoxCenterAt<ScriptCall>>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setBoxSizeAt", Shared<SetBoxSizeAt<ScriptCall>>, "", "hObject, nIndex, sx, sy, sz", "", 0},
    {"getBoxCenterAt", Shared<GetBoxCenterAt<ScriptCall>>, "x, y, z", "hObject, nIndex, kSpace", "", 0},
    {"getBoxSizeAt", Shared<GetBoxSizeAt<ScriptCall>>, "sx, sy, sz", "hObject, nIndex", "", 0},
    {"setCategoryBitAt", Shared<SetCategoryBitAt<ScriptCall>>, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getCategoryBitAt", Shared<GetCategoryBitAt<ScriptCall>>, "bValue", "hObject, nIndex, nBit", "", 0},
    {"setMaskBitAt", Shared<SetMaskBitAt<ScriptCall>>, "", "hObject, nIndex, nBit, bValue", "", 0},
    {"getMaskBitAt", Shared<GetMaskBitAt<ScriptCall>>, "bValue", "hObject, nIndex, nBit", "", 0},
    kScriptAPIFunctionEnd,
};

// The values a script passes to add and compares with the result of getShapeTypeAt. Changing a
// number changes what existing sensors and scripts mean by it.
const ScriptAPIConstant kSensorConstants[] = {
    {"kShapeTypeBox", Q3VX::AIVariable::Number(2), 0},
    {"kShapeTypeSphere", Q3VX::AIVariable::Number(1), 0},
    kScriptAPIConstantEnd,
};

// The native side: the same bodies built for NativeCall, each tied to its slot. A function added
// to the script table needs its own row here to be reachable by slot, and a row with the wrong
// slot would put another function's body there.
const ScriptAPINative kSensorNatives[] = {
    {AISlot::kSensorGetCount, Native<GetCount<NativeCall>>},
    {AISlot::kSensorSetActiveAt, Native<SetActiveAt<NativeCall>>},
    {AISlot::kSensorIsActiveAt, Native<IsActiveAt<NativeCall>>},
    {AISlot::kSensorSetAllActive, Native<SetAllActive<NativeCall>>},
    {AISlot::kSensorRemoveAll, Native<RemoveAll<NativeCall>>},
    {AISlot::kSensorRemoveAt, Native<RemoveAt<NativeCall>>},
    {AISlot::kSensorAdd, Native<Add<NativeCall>>},
    {AISlot::kSensorGetIDAt, Native<GetIDAt<NativeCall>>},
    {AISlot::kSensorSetIDAt, Native<SetIDAt<NativeCall>>},
    {AISlot::kSensorGetShapeTypeAt, Native<GetShapeTypeAt<NativeCall>>},
    {AISlot::kSensorSetSphereCenterAt, Native<SetSphereCenterAt<NativeCall>>},
    {AISlot::kSensorSetSphereRadiusAt, Native<SetSphereRadiusAt<NativeCall>>},
    {AISlot::kSensorGetSphereCenterAt, Native<GetSphereCenterAt<NativeCall>>},
    {AISlot::kSensorGetSphereRadiusAt, Native<GetSphereRadiusAt<NativeCall>>},
    {AISlot::kSensorSetBoxCenterAt, Native<SetBoxCenterAt<NativeCall>>},
    {AISlot::kSensorSetBoxSizeAt, Native<SetBoxSizeAt<NativeCall>>},
    {AISlot::kSensorGetBoxCenterAt, Native<GetBoxCenterAt<NativeCall>>},
    {AISlot::kSensorGetBoxSizeAt, Native<GetBoxSizeAt<NativeCall>>},
    {AISlot::kSensorSetCategoryBitAt, Native<SetCategoryBitAt<NativeCall>>},
    {AISlot::kSensorGetCategoryBitAt, Native<GetCategoryBitAt<NativeCall>>},
    {AISlot::kSensorSetMaskBitAt, Native<SetMaskBitAt<NativeCall>>},
    {AISlot::kSensorGetMaskBitAt, Native<GetMaskBitAt<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// Hands the three tables to the base class; the package adds no state of its own. The constructor
// is private, so the instance is made in GetInstance.
AIScriptAPI_Sensor::AIScriptAPI_Sensor()
    : StaticScriptAPIPackage("sensor", kSensorFunctions, kSensorConstants, kSensorNatives) {}

AIScriptAPI_Sensor& AIScriptAPI_Sensor::GetInstance() {
    // Built on the first call and kept until the program ends; later calls return the same object,
    // so the reference stays valid for callers that hold on to it.
    static AIScriptAPI_Sensor instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
