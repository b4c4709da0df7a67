// The script package "collider": adds and removes the collider attribute of an object (static collision
// geometry) and switches it off always or while the object is inactive. A bad handle, or an object without a
// collider for the switches, changes nothing and gives false. Every function is a plug-in native too, sharing
// its body.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The collider of the object of argument 1, or null.
template <class Call>
ObjectColliderAttributes* ColliderArgument(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeCollider) ? object->GetColliderAttributes() : nullptr;
}

// collider.create ( hObject ): false when the object already has a collider (its switches kept) or it could not
// be made.
template <class Call>
int Create(Call& call) {
    Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && !object->HasType(kTypeCollider) &&
                              object->AddTypeFlags(kTypeCollider, true));
}

template <class Call>
int Destroy(Call& call) {
    Object* object = call.GetObject(1);
    if (object != nullptr && object->HasType(kTypeCollider)) object->RemoveTypeFlags(kTypeCollider, true);
    return call.ReturnNothing();
}

template <class Call, void (ObjectColliderAttributes::*Set)(bool)>
int SetSwitch(Call& call) {
    ObjectColliderAttributes* collider = ColliderArgument(call);
    if (collider != nullptr) (collider->*Set)(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call, bool (ObjectColliderAttributes::*Is)() const>
int GetSwitch(Call& call) {
    const ObjectColliderAttributes* collider = ColliderArgument(call);
    return call.ReturnBoolean(collider != nullptr && (collider->*Is)());
}

template <class Call>
constexpr auto SetAlwaysDisabled = SetSwitch<Call, &ObjectColliderAttributes::SetAlwaysDisabled>;
template <class Call>
constexpr auto IsAlwaysDisabled = GetSwitch<Call, &ObjectColliderAttributes::IsAlwaysDisabled>;
template <class Call>
constexpr auto SetDisabledWhenObjectInactive = SetSwitch<Call, &ObjectColliderAttributes::SetDisabledWhenObjectInactive>;
template <class Call>
constexpr auto IsDisabledWhenObjectInactive = GetSwitch<Call, &ObjectColliderAttributes::IsDisabledWhenObjectInactive>;

const ScriptAPIFunction kColliderFunctions[] = {
    {"create", Shared<Create<ScriptCall>>, "bOK", "hObject", "", 0},
    {"destroy", Shared<Destroy<ScriptCall>>, "", "hObject", "", 0},
    {"setAlwaysDisabled", Shared<SetAlwaysDisabled<ScriptCall>>, "", "hObject, bSet", "", 0},
    {"isAlwaysDisabled", Shared<IsAlwaysDisabled<ScriptCall>>, "bYes", "hObject", "", 0},
    {"setDisabledWhenObjectInactive", Shared<SetDisabledWhenObjectInactive<ScriptCall>>, "", "hObject, bSet", "", 0},
    {"isDisabledWhenObjectInactive", Shared<IsDisabledWhenObjectInactive<ScriptCall>>, "bYes", "hObject", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kColliderNatives[] = {
    {AISlot::kColliderCreate, Native<Create<NativeCall>>},
    {AISlot::kColliderDestroy, Native<Destroy<NativeCall>>},
    {AISlot::kColliderSetAlwaysDisabled, Native<SetAlwaysDisabled<NativeCall>>},
    {AISlot::kColliderIsAlwaysDisabled, Native<IsAlwaysDisabled<NativeCall>>},
    {AISlot::kColliderSetDisabledWhenObjectInactive, Native<SetDisabledWhenObjectInactive<NativeCall>>},
    {AISlot::kColliderIsDisabledWhenObjectInactive, Native<IsDisabledWhenObjectInactive<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Collider::AIScriptAPI_Collider()
    : StaticScriptAPIPackage("collider", kColliderFunctions, kScriptAPINoConstants, kColliderNatives) {}

AIScriptAPI_Collider& AIScriptAPI_Collider::GetInstance() {
    static AIScriptAPI_Collider instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
