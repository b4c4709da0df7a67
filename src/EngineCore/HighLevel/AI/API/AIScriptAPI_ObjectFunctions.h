// The object package's functions, kept by concern outside its table's file (AIScriptAPI_Object.cpp): transforms
// (AIScriptAPI_ObjectTransforms.cpp) and identity, hierarchy and state (AIScriptAPI_ObjectHierarchy.cpp), with
// the argument readers they share. The functions plug-ins reach too are templates over the call, instantiated
// for ScriptCall and NativeCall in their own files. Every function takes an object handle first; a handle that names no object
// (another kind included) gives the function's default. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class AIVariable;
class LuaEventArguments;
class Object;

namespace ObjectPackage {

// The object of the handle argument, or null for no handle, a stale one or one of another kind.
inline Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}
// A space number truncated toward zero (NaN gives 0). The transform tells only 0, 1 and 2 apart, so every
// other value passes on as one value that is none of them.
constexpr TransformSpace kOtherSpace = static_cast<TransformSpace>(3);
inline TransformSpace SpaceFromNumber(float number) {
    if (number != number) return kGlobalSpace;
    return number > -1.0f && number < 3.0f ? static_cast<TransformSpace>(static_cast<int>(number)) : kOtherSpace;
}
inline TransformSpace SpaceArgument(lua_State* state, int index) {
    return SpaceFromNumber(ReadScriptNumber(state, index));
}
// Tells the object, its ancestors and its descendants that the placement changed.
void MarkChanged(Object& object);

// --- One body for a script function and its native ---
//
// The functions a plug-in reaches too are templates over the call: ScriptCall reads a script's arguments and
// pushes its results, NativeCall reads a plug-in's argument array and writes its result slots. Positions count
// from 1 in both; each Return answers the number of results.

class ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : m_state(state) {}
    Object* GetObject(int index) const { return ObjectArgument(m_state, index); }
    float Number(int index) const { return ReadScriptNumber(m_state, index); }
    int32_t Integer(int index) const { return ReadScriptInteger(m_state, index); }
    bool Boolean(int index) const { return ReadScriptBoolean(m_state, index); }
    bool Index(int index, uint32_t count, uint32_t& value) const { return ReadScriptIndex(m_state, index, count, value); }
    TransformSpace Space(int index) const { return SpaceArgument(m_state, index); }
    Vector3 Vector(int index) const { return Vector3(Number(index), Number(index + 1), Number(index + 2)); }
    // A string's text, a number's text; null for anything else.
    const char* Text(int index) const { return ReadScriptString(m_state, index); }
    // The CRC-32 of a name argument's bytes, all of them (a name holding a zero byte is no shorter); 0 (the
    // checksum of no bytes) for a value that is no string or number.
    uint32_t NameKey(int index) const;
    // All the arguments, for the routines that read them by position (events, values stored into variables).
    LuaEventArguments Arguments() const;
    // The number of arguments the script passed.
    uint32_t GetArgumentCount() const { return static_cast<uint32_t>(lua_gettop(m_state)); }

    int ReturnNothing() const { return 0; }
    int ReturnNil() const {
        lua_pushnil(m_state);
        return 1;
    }
    // That many nils; answers the count.
    int ReturnNils(int count) const {
        for (int i = 0; i < count; ++i) lua_pushnil(m_state);
        return count;
    }
    int ReturnBoolean(bool value) const {
        lua_pushboolean(m_state, value ? 1 : 0);
        return 1;
    }
    int ReturnNumber(float value) const {
        lua_pushnumber(m_state, value);
        return 1;
    }
    // An unsigned integer (a count, a key, a key frame) exactly: script numbers are doubles.
    int ReturnUnsigned(uint32_t value) const {
        lua_pushnumber(m_state, value);
        return 1;
    }
    int ReturnNumbers(float x, float y) const {
        lua_pushnumber(m_state, x);
        lua_pushnumber(m_state, y);
        return 2;
    }
    int ReturnNumbers(float x, float y, float z) const { return PushScriptNumbers(m_state, x, y, z); }
    int ReturnNumbers(float x, float y, float z, float w) const { return PushScriptNumbers(m_state, x, y, z, w); }
    int ReturnVector(const Vector3& v) const { return PushScriptNumbers(m_state, v.x, v.y, v.z); }
    int ReturnString(const char* text) const {
        lua_pushstring(m_state, text);
        return 1;
    }
    int ReturnString(const String& text) const {
        PushScriptString(m_state, text);
        return 1;
    }
    // A new handle on the object; nil for none.
    int ReturnHandle(AIHandleKind kind, void* object) const {
        PushScriptHandle(m_state, kind, object);
        return 1;
    }
    // The same: a script sees nil for an absent scene too.
    int ReturnHandleEvenOfNone(AIHandleKind kind, void* object) const { return ReturnHandle(kind, object); }
    // An AI variable's value (PushScriptVariable).
    int ReturnVariable(const AIVariable& value) const;

private:
    lua_State* m_state;
};

class NativeCall : public NativeCallBase {
public:
    using NativeCallBase::NativeCallBase;
    Object* GetObject(int index) const { return HandleObject<Object>(static_cast<uint32_t>(index), kAIHandleKindObject); }
    TransformSpace Space(int index) const { return SpaceFromNumber(Number(static_cast<uint32_t>(index))); }
    // The CRC-32 of a name argument's text; 0 for a value that is no string or number.
    uint32_t NameKey(int index) const;
    Vector3 Vector(int index) const {
        const uint32_t position = static_cast<uint32_t>(index);
        return Vector3(Number(position), Number(position + 1), Number(position + 2));
    }

    // An unsigned integer (a count, a key, a key frame) as the plug-in's 32-bit float.
    int ReturnUnsigned(uint32_t value) { return ReturnNumber(static_cast<float>(value)); }
    int ReturnVector(const Vector3& v) { return ReturnNumbers(v.x, v.y, v.z); }
    int ReturnNils(int count) {
        for (int i = 0; i < count; ++i) m_results.WriteNil();
        return m_results.GetCount();
    }
    // A handle even for no object (its entry holds none, which every native reads as a bad handle); nil
    // without a current AI engine.
    int ReturnHandleEvenOfNone(AIHandleKind kind, void* object);
    // An AI variable's value as a plug-in value (Q3VX::AIVariable::SetEngineValue): a number, string or
    // boolean by value; a table, hash table or document as a handle to the variable's own one; an object as
    // a handle when it resolves; nil otherwise and without a current AI engine. Numbers, strings and booleans
    // are written here, the rest out of line.
    int ReturnVariable(const AIVariable& value) {
        if (AIEngine::GetCurrent() != nullptr) {
            switch (value.GetType()) {
                case kAIVariableTypeNumber:
                    return ReturnNumber(value.GetNumberValue());
                case kAIVariableTypeString:
                    return ReturnString(value.GetStringValue());
                case kAIVariableTypeBoolean:
                    return ReturnBoolean(value.GetBooleanValue());
                default:
                    break;
            }
        }
        return ReturnOtherVariable(value);
    }
    // ReturnVariable for the other types, and for any without a current AI engine.
    int ReturnOtherVariable(const AIVariable& value);
};

// --- Transforms ---
template <class Call>
int SetTransformOption(Call& call);
template <class Call>
int GetTransformOption(Call& call);
template <class Call>
int BindTransformToParentSkeletonJoint(Call& call);
template <class Call>
int UnbindTransformFromParentSkeletonJoint(Call& call);
template <class Call>
int GetTranslation(Call& call);
template <class Call>
int GetRotation(Call& call);
template <class Call>
int GetRotationQuaternion(Call& call);
template <class Call>
int GetScale(Call& call);
template <class Call>
int GetDirection(Call& call);
template <class Call>
int GetXAxis(Call& call);
template <class Call>
int GetYAxis(Call& call);
template <class Call>
int GetZAxis(Call& call);
template <class Call>
int ResetTranslation(Call& call);
template <class Call>
int MatchTranslation(Call& call);
template <class Call>
int SetTranslation(Call& call);
template <class Call>
int Translate(Call& call);
template <class Call>
int TranslateTo(Call& call);
template <class Call>
int ResetRotation(Call& call);
template <class Call>
int MatchRotation(Call& call);
template <class Call>
int SetRotation(Call& call);
template <class Call>
int SetRotationYPR(Call& call);
template <class Call>
int SetRotationAxisAngle(Call& call);
template <class Call>
int SetRotationQuaternion(Call& call);
template <class Call>
int Rotate(Call& call);
template <class Call>
int RotateYPR(Call& call);
template <class Call>
int RotateAxisAngle(Call& call);
template <class Call>
int RotateQuaternion(Call& call);
template <class Call>
int RotateTo(Call& call);
template <class Call>
int RotateToYPR(Call& call);
template <class Call>
int RotateToAxisAngle(Call& call);
template <class Call>
int RotateToQuaternion(Call& call);
template <class Call>
int RotateAround(Call& call);
template <class Call>
int LookAt(Call& call);
template <class Call>
int LookAtWithUp(Call& call);
template <class Call>
int SetUniformScale(Call& call);
template <class Call>
int SetScale(Call& call);
template <class Call>
int TransformVector(Call& call);
template <class Call>
int TransformPoint(Call& call);
template <class Call>
int InterpolateTranslation(Call& call);
template <class Call>
int InterpolateRotation(Call& call);
// The placement getters, which plug-ins call on many objects each frame: their natives are made in the
// transforms' file, with the body inlined (getTranslation's with a fast path of its own).
}  // namespace ObjectPackage
template <>
int NativeEntry<ObjectPackage::GetTranslation<ObjectPackage::NativeCall>>(int, const Q3VX::AIVariable*,
                                                                          Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetRotation<ObjectPackage::NativeCall>>(int, const Q3VX::AIVariable*,
                                                                                       Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetRotationQuaternion<ObjectPackage::NativeCall>>(
    int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetScale<ObjectPackage::NativeCall>>(int, const Q3VX::AIVariable*,
                                                                                    Q3VX::AIVariable*);
namespace ObjectPackage {

// --- Identity, hierarchy and state ---
template <class Call>
int GetHashCode(Call& call);
template <class Call>
int IsEqualTo(Call& call);
template <class Call>
int IsKindOf(Call& call);
template <class Call>
int HasController(Call& call);
template <class Call>
int GetScene(Call& call);
template <class Call>
int GetParent(Call& call);
template <class Call>
int SetParent(Call& call);
template <class Call>
int GetModelName(Call& call);
template <class Call>
int GetChildCount(Call& call);
template <class Call>
int GetChildAt(Call& call);
template <class Call>
int EnableDistanceClipping(Call& call);
template <class Call>
int SetDistanceClippingThresholds(Call& call);
template <class Call>
int SetDistanceClippingFadeTime(Call& call);
template <class Call>
int EnableDistanceActivation(Call& call);
template <class Call>
int SetDistanceActivationThresholds(Call& call);
template <class Call>
int EnableFrustumActivation(Call& call);
template <class Call>
int EnableZoneActivation(Call& call);
template <class Call>
int SetCanBeReflected(Call& call);
template <class Call>
int SetCanBeRefracted(Call& call);
template <class Call>
int SetCanBeOccluded(Call& call);
template <class Call>
int CanBeReflected(Call& call);
template <class Call>
int CanBeRefracted(Call& call);
template <class Call>
int CanBeOccluded(Call& call);
template <class Call>
int SetVisible(Call& call);
template <class Call>
int IsVisible(Call& call);
template <class Call>
int IsActive(Call& call);
template <class Call>
int ForceInactive(Call& call);
template <class Call>
int GetDistanceToObject(Call& call);
template <class Call>
int GetBoundingSphereRadius(Call& call);
template <class Call>
int GetBoundingSphereCenter(Call& call);
template <class Call>
int GetBoundingBoxMin(Call& call);
template <class Call>
int GetBoundingBoxMax(Call& call);
template <class Call>
int SetSoundBank(Call& call);
template <class Call>
int SetAnimBank(Call& call);

// --- Events and AI models (AIScriptAPI_ObjectAI.cpp) ---
template <class Call>
int SendEvent(Call& call);
template <class Call>
int SendEventImmediate(Call& call);
template <class Call>
int PostEvent(Call& call);
template <class Call>
int AddAIModel(Call& call);
template <class Call>
int RemoveAIModel(Call& call);
template <class Call>
int EnableAIModel(Call& call);
template <class Call>
int GetAIModelCount(Call& call);
template <class Call>
int GetAIModelNameAt(Call& call);
template <class Call>
int HasAIModel(Call& call);
template <class Call>
int HasAIEventHandler(Call& call);
template <class Call>
int GetAIVariable(Call& call);
template <class Call>
int SetAIVariable(Call& call);
template <class Call>
int GetAIState(Call& call);
template <class Call>
int SetReceivesCustomAIEventsWhenInactive(Call& call);
template <class Call>
int GetReceivesCustomAIEventsWhenInactive(Call& call);

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
