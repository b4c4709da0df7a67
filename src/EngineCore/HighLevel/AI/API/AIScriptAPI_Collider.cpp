// The script package "collider": adds and removes the collider attribute of an object (static collision
// geometry) and switches it off always or while the object is inactive. A bad handle, or an object without a
// collider for the switches, changes nothing and gives false.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

Object* ObjectArgument(lua_State* state) { return GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject); }

// The collider of the object of argument 1, or null.
ObjectColliderAttributes* ColliderArgument(lua_State* state) {
    Object* object = ObjectArgument(state);
    return object != nullptr && object->HasType(kTypeCollider) ? object->GetColliderAttributes() : nullptr;
}

// collider.create ( hObject ): false when the object already has a collider or it could not be made.
int Create(lua_State* state) {
    Object* object = ObjectArgument(state);
    const bool isMade =
        object != nullptr && !object->HasType(kTypeCollider) && object->AddTypeFlags(kTypeCollider, true);
    lua_pushboolean(state, isMade ? 1 : 0);
    return 1;
}

int Destroy(lua_State* state) {
    Object* object = ObjectArgument(state);
    if (object != nullptr && object->HasType(kTypeCollider)) object->RemoveTypeFlags(kTypeCollider, true);
    return 0;
}

template <void (ObjectColliderAttributes::*Set)(bool)>
int SetSwitch(lua_State* state) {
    ObjectColliderAttributes* collider = ColliderArgument(state);
    if (collider != nullptr) (collider->*Set)(ReadScriptBoolean(state, 2));
    return 0;
}

template <bool (ObjectColliderAttributes::*Is)() const>
int GetSwitch(lua_State* state) {
    const ObjectColliderAttributes* collider = ColliderArgument(state);
    lua_pushboolean(state, collider != nullptr && (collider->*Is)() ? 1 : 0);
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"create", Guarded<Create>, "bOK", "hObject", "", 0},
    {"destroy", Guarded<Destroy>, "", "hObject", "", 0},
    {"setAlwaysDisabled", Guarded<SetSwitch<&ObjectColliderAttributes::SetAlwaysDisabled>>, "", "hObject, bSet", "",
     0},
    {"isAlwaysDisabled", Guarded<GetSwitch<&ObjectColliderAttributes::IsAlwaysDisabled>>, "bYes", "hObject", "", 0},
    {"setDisabledWhenObjectInactive", Guarded<SetSwitch<&ObjectColliderAttributes::SetDisabledWhenObjectInactive>>,
     "", "hObject, bSet", "", 0},
    {"isDisabledWhenObjectInactive", Guarded<GetSwitch<&ObjectColliderAttributes::IsDisabledWhenObjectInactive>>,
     "bYes", "hObject", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Collider::AIScriptAPI_Collider()
    : StaticScriptAPIPackage("collider", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Collider& AIScriptAPI_Collider::GetInstance() {
    static AIScriptAPI_Collider instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
