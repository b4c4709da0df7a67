// The script package "group": the children of a group object, by count and by index. A bad handle or an object
// that is not a group gives 0 or nil. Both functions are plug-in natives too, sharing their bodies.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The group attributes of the object of argument 1, or null.
template <class Call>
const ObjectGroupAttributes* GroupArgument(const Call& call) {
    const Object* object = call.GetObject(1);
    return object != nullptr && object->HasType(kTypeGroup) ? object->GetGroupAttributes() : nullptr;
}

template <class Call>
int GetSubObjectCount(Call& call) {
    const ObjectGroupAttributes* group = GroupArgument(call);
    return call.ReturnUnsigned(group != nullptr ? group->GetChildCount() : 0);
}

// group.getSubObjectAt ( hObject, nIndex ): a new handle on the child each call; nil past the end, -1 included.
template <class Call>
int GetSubObjectAt(Call& call) {
    const ObjectGroupAttributes* group = GroupArgument(call);
    uint32_t index = 0;
    if (group != nullptr && call.Index(2, group->GetChildCount(), index)) {
        return call.ReturnHandle(kAIHandleKindObject, group->GetChildAt(index));
    }
    return call.ReturnNil();
}

const ScriptAPIFunction kGroupFunctions[] = {
    {"getSubObjectCount", Shared<GetSubObjectCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getSubObjectAt", Shared<GetSubObjectAt<ScriptCall>>, "hObject", "hObject, nIndex", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kGroupNatives[] = {
    {AISlot::kGroupGetSubObjectCount, Native<GetSubObjectCount<NativeCall>>},
    {AISlot::kGroupGetSubObjectAt, Native<GetSubObjectAt<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Group::AIScriptAPI_Group()
    : StaticScriptAPIPackage("group", kGroupFunctions, kScriptAPINoConstants, kGroupNatives) {}

AIScriptAPI_Group& AIScriptAPI_Group::GetInstance() {
    static AIScriptAPI_Group instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
