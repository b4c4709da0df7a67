// The script package "group": the children of a group object, by count and by index. A bad handle or an object
// that is not a group gives 0 or nil.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The group attributes of the object of argument 1, or null.
const ObjectGroupAttributes* GroupArgument(lua_State* state) {
    const Object* object = GetScriptHandleObject<Object>(state, 1, kAIHandleKindObject);
    return object != nullptr && object->HasType(kTypeGroup) ? object->GetGroupAttributes() : nullptr;
}

int GetSubObjectCount(lua_State* state) {
    const ObjectGroupAttributes* group = GroupArgument(state);
    lua_pushnumber(state, group != nullptr ? group->GetChildCount() : 0);
    return 1;
}

// group.getSubObjectAt ( hObject, nIndex ): nil past the end, -1 included.
int GetSubObjectAt(lua_State* state) {
    const ObjectGroupAttributes* group = GroupArgument(state);
    uint32_t index = 0;
    if (group != nullptr && ReadScriptIndex(state, 2, group->GetChildCount(), index)) {
        PushScriptHandle(state, kAIHandleKindObject, group->GetChildAt(index));
    } else {
        lua_pushnil(state);
    }
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"getSubObjectCount", GuardedScriptFunction<GetSubObjectCount>, "nCount", "hObject", "", 0},
    {"getSubObjectAt", GuardedScriptFunction<GetSubObjectAt>, "hObject", "hObject, nIndex", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Group::AIScriptAPI_Group() : StaticScriptAPIPackage("group", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Group& AIScriptAPI_Group::GetInstance() {
    static AIScriptAPI_Group instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
