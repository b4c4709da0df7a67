// The ai package: variables of the running instance, its owner, its events and state changes, and the
// native plug-in functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"

namespace Nalvora {
namespace EngineCore {

AIEngine* CurrentGameAIEngine() { return AIEngine::GetCurrent(); }

AIMessageManager* CurrentGameMessageManager() {
    const Game* game = KernelServices::GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

// The shared value-fits-type rule on the script's argument.
bool AssignScriptValueMatching(lua_State* state, int index, AIVariable& variable) {
    return index > 0 && AssignValueMatching(LuaEventArguments(state), static_cast<uint32_t>(index), variable);
}

namespace {

// ai.setget ( sName [, value ] ), also ai.setBaseVariable: the running instance's variable, assigned first
// when exactly two arguments are given; nil without an instance or such a variable.
int SetGet(lua_State* state) {
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    const char* name = ReadScriptString(state, 1);
    AIVariable* variable =
        instance != nullptr && name != nullptr ? instance->FindVariable(String::Wrap(name)) : nullptr;
    if (variable == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    if (lua_gettop(state) == 2) AssignScriptValueMatching(state, 2, *variable);
    PushScriptVariable(state, *variable);
    return 1;
}

// ai.getLinkedObject ( ), ai.getLinkedUser ( ): a handle to the running instance's owner, else nil.
int GetLinkedObject(lua_State* state) {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    PushScriptHandle(state, kAIHandleKindObject, instance != nullptr ? instance->GetOwnerObject() : nullptr);
    return 1;
}

int GetLinkedUser(lua_State* state) {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    PushScriptHandle(state, kAIHandleKindUser, instance != nullptr ? instance->GetOwnerUser() : nullptr);
    return 1;
}

// Pushes the Lua arguments from the index on as message arguments (a handle of no object goes as no object).
void PushMessageArguments(lua_State* state, int first, AIMessageManager& manager) {
    EventArgumentSink sink(manager);
    MarshalEventArguments(LuaEventArguments(state), static_cast<uint32_t>(first), sink, kAIEventRules);
}

// Sends (or posts, after the delay) a message of the object kind (the user kind for a user owner) to the
// running instance's model on its owner, the name at nameIndex and, for events, the arguments behind it.
void SendToSelf(lua_State* state, int nameIndex, uint8_t objectKind, bool withArguments, bool isPosted) {
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    AIMessageManager* manager = CurrentGameMessageManager();
    if (instance == nullptr || manager == nullptr || instance->GetModel() == nullptr) return;
    const char* name = ReadScriptString(state, nameIndex);
    if (name == nullptr) return;
    const float delay = isPosted ? ReadScriptNumber(state, 1) : 0.0f;
    manager->PushStringArgument(name);
    if (withArguments) PushMessageArguments(state, nameIndex + 1, *manager);
    SendToInstanceOwner(*manager, *instance, objectKind, isPosted, delay);
}

// ai.sendEvent ( sHandler, ... ), ai.postEvent ( nDelay, sHandler, ... ).
int SendEvent(lua_State* state) {
    SendToSelf(state, 1, AIMessageManager::kMessageObjectHandler, true, false);
    return 0;
}

int PostEvent(lua_State* state) {
    SendToSelf(state, 2, AIMessageManager::kMessageObjectHandler, true, true);
    return 0;
}

// ai.changeState ( sState ), also ai.sendStateChange; ai.postStateChange ( nDelay, sState ).
int ChangeState(lua_State* state) {
    SendToSelf(state, 1, AIMessageManager::kMessageObjectStateChange, false, false);
    return 0;
}

int PostStateChange(lua_State* state) {
    SendToSelf(state, 2, AIMessageManager::kMessageObjectStateChange, false, true);
    return 0;
}

// The plug-in value of the Lua argument: nil, boolean, number, the interpreter's own string (valid while it
// stays on the stack) and a handle's index unchecked; nil for anything else.
Q3VX::AIVariable NativeArgument(lua_State* state, int index) {
    Q3VX::AIVariable value;
    switch (GetScriptArgumentType(state, index)) {
        case kScriptArgumentBoolean:
            value.SetBooleanValue(ReadScriptBoolean(state, index));
            break;
        case kScriptArgumentNumber:
            value.SetNumberValue(ReadScriptNumber(state, index));
            break;
        case kScriptArgumentString:
            value.SetStringValue(ReadScriptString(state, index));
            break;
        case kScriptArgumentHandle:
            value.SetHandleValue(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))));
            break;
        default:
            break;
    }
    return value;
}

// Pushes a plug-in result; false, pushing nothing, for a tag that is no value.
bool PushNativeResult(lua_State* state, const Q3VX::AIVariable& result) {
    switch (result.GetType()) {
        case Q3VX::AIVariable::kTypeNil:
            lua_pushnil(state);
            return true;
        case Q3VX::AIVariable::kTypeNumber:
            lua_pushnumber(state, result.GetNumberValue());
            return true;
        case Q3VX::AIVariable::kTypeString:
            lua_pushstring(state, result.GetStringValue());
            return true;
        case Q3VX::AIVariable::kTypeBoolean:
            lua_pushboolean(state, result.GetBooleanValue() ? 1 : 0);
            return true;
        case Q3VX::AIVariable::kTypeHandle:
            lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(result.GetHandleValue())));
            return true;
        default:
            return false;
    }
}

// ai.callNativePluginFunction ( nFunction, ... ): the native function of that number (truncated toward zero)
// with the first 32 arguments behind it; its results, at most 32, up to the first that is no value. Nothing
// for a number outside the list.
int CallNativePluginFunction(lua_State* state) {
    const AIEngine* engine = CurrentGameAIEngine();
    if (engine == nullptr) return 0;
    // A negative number reads as a huge one: past the list.
    const uint32_t number = static_cast<uint32_t>(ReadScriptInteger(state, 1));
    const Q3VX::AIFunction* function = engine->GetNativeFunctionAt(number);
    if (function == nullptr || function->function == nullptr) return 0;

    Q3VX::AIVariable arguments[AIScriptAPI_AI::kMaxNativeArguments];
    int top = lua_gettop(state);
    if (top > AIScriptAPI_AI::kMaxNativeArguments + 1) top = AIScriptAPI_AI::kMaxNativeArguments + 1;
    for (int index = 2; index <= top; ++index) arguments[index - 2] = NativeArgument(state, index);
    Q3VX::AIVariable results[AIScriptAPI_AI::kMaxNativeResults];
    int resultCount = function->function(top > 0 ? top - 1 : 0, arguments, results);
    if (resultCount < 0) resultCount = 0;
    if (resultCount > AIScriptAPI_AI::kMaxNativeResults) resultCount = AIScriptAPI_AI::kMaxNativeResults;
    if (!lua_checkstack(state, resultCount)) return 0;
    int pushed = 0;
    while (pushed < resultCount && PushNativeResult(state, results[pushed])) ++pushed;
    return pushed;
}

// Every entry carries flag 1 and no texts.
const ScriptAPIFunction kAIFunctions[] = {
    {"setget", GuardedScriptFunction<SetGet>, "", "", "", 1},
    {"setBaseVariable", GuardedScriptFunction<SetGet>, "", "", "", 1},
    {"getLinkedObject", GuardedScriptFunction<GetLinkedObject>, "", "", "", 1},
    {"getLinkedUser", GuardedScriptFunction<GetLinkedUser>, "", "", "", 1},
    {"changeState", GuardedScriptFunction<ChangeState>, "", "", "", 1},
    {"sendStateChange", GuardedScriptFunction<ChangeState>, "", "", "", 1},
    {"postStateChange", GuardedScriptFunction<PostStateChange>, "", "", "", 1},
    {"sendEvent", GuardedScriptFunction<SendEvent>, "", "", "", 1},
    {"postEvent", GuardedScriptFunction<PostEvent>, "", "", "", 1},
    {"callNativePluginFunction", GuardedScriptFunction<CallNativePluginFunction>, "", "", "", 1},
    kScriptAPIFunctionEnd,
};

}  // namespace

void SendToInstanceOwner(AIMessageManager& manager, const AIModelInstance& instance, uint8_t objectKind,
                         bool isPosted, float delay) {
    const String& model = instance.GetModel()->GetName();
    const uint8_t userKind = static_cast<uint8_t>(objectKind | AIMessageManager::kMessageUserBit);
    Object* object = instance.GetOwnerObject();
    GamePlayer* user = instance.GetOwnerUser();
    // An instance without an owner addresses nobody: the send refuses the null target and drops the
    // arguments.
    if (object != nullptr || user == nullptr) {
        if (isPosted) {
            manager.PostMessage(object, model, objectKind, delay);
        } else {
            manager.SendMessage(object, model, objectKind);
        }
    } else if (isPosted) {
        manager.PostMessage(user, model, userKind, delay);
    } else {
        manager.SendMessage(user, model, userKind);
    }
}

AIScriptAPI_AI::AIScriptAPI_AI() : StaticScriptAPIPackage("ai", kAIFunctions, kScriptAPINoConstants) {}

AIScriptAPI_AI& AIScriptAPI_AI::GetInstance() {
    static AIScriptAPI_AI instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
