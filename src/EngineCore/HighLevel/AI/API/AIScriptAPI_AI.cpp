// The ai package: variables of the running instance, its owner, its events and state changes, and the
// native plug-in functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"

#include <cmath>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"

namespace Nalvora {
namespace EngineCore {

AIEngine* CurrentGameAIEngine() {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetAIEngine() : nullptr;
}

AIMessageManager* CurrentGameMessageManager() {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

namespace {

// Pushes a handle of the kind on the object, or nil when there is none or the table cannot grow.
void PushHandle(lua_State* state, uint32_t kind, void* object) {
    AIEngine* engine = CurrentGameAIEngine();
    const int32_t handle = object != nullptr && engine != nullptr ? engine->CreateHandle(kind, object, false) : -1;
    if (handle > 0) {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    } else {
        lua_pushnil(state);
    }
}

// The text of a string argument (not a number's), or null.
const char* StringArgument(lua_State* state, int index) {
    return lua_type(state, index) == LUA_TSTRING ? lua_tostring(state, index) : nullptr;
}

// Assigns the Lua value to the variable when its kind matches the variable's type.
void AssignMatching(lua_State* state, int index, AIVariable& variable) {
    const int luaType = lua_type(state, index);
    uint32_t kind = 0;
    void* object = nullptr;
    const bool isHandle = luaType == LUA_TLIGHTUSERDATA && GetScriptHandleArgument(state, index, kind, object);
    switch (variable.GetType()) {
        case kAIVariableTypeNumber:
            if (luaType == LUA_TNUMBER) variable.SetNumberValue(static_cast<float>(lua_tonumber(state, index)));
            break;
        case kAIVariableTypeString:
            if (luaType == LUA_TSTRING) variable.SetStringValue(String::Wrap(lua_tostring(state, index)));
            break;
        case kAIVariableTypeBoolean:
            if (luaType == LUA_TBOOLEAN) variable.SetBooleanValue(lua_toboolean(state, index) != 0);
            break;
        case kAIVariableTypeTable:
            if (isHandle && kind == kAIHandleKindTable && object != variable.GetTableValue())
                variable.CopyTable(*static_cast<AIVariableArray*>(object));
            break;
        case kAIVariableTypeHashTable:
            if (isHandle && kind == kAIHandleKindHashTable)
                variable.SetHashTableValue(static_cast<AIVariableHashTable*>(object));
            break;
        case kAIVariableTypeXML:
            if (isHandle && kind == kAIHandleKindXMLObject) variable.SetXMLValue(static_cast<XMLObject*>(object));
            break;
        case kAIVariableTypeObject:
            if (isHandle && kind == kAIHandleKindObject) variable.SetObjectValue(static_cast<Object*>(object));
            if (luaType == LUA_TNIL) variable.SetObjectValue(nullptr);
            break;
        default:
            break;
    }
}

// Pushes the variable's value: numbers, strings and booleans as they are; tables, hash tables, documents
// and live objects as handles; nil otherwise.
void PushVariable(lua_State* state, const AIVariable& variable) {
    switch (variable.GetType()) {
        case kAIVariableTypeNumber:
            lua_pushnumber(state, variable.GetNumberValue());
            break;
        case kAIVariableTypeString: {
            const String& text = variable.GetStringValue();
            lua_pushlstring(state, text.GetBuffer() != nullptr ? text.GetBuffer() : "", text.GetLength());
            break;
        }
        case kAIVariableTypeBoolean:
            lua_pushboolean(state, variable.GetBooleanValue() ? 1 : 0);
            break;
        case kAIVariableTypeTable:
            PushHandle(state, kAIHandleKindTable, variable.GetTableValue());
            break;
        case kAIVariableTypeHashTable:
            PushHandle(state, kAIHandleKindHashTable, variable.GetHashTableValue());
            break;
        case kAIVariableTypeXML:
            PushHandle(state, kAIHandleKindXMLObject, variable.GetXMLValue());
            break;
        case kAIVariableTypeObject:
            PushHandle(state, kAIHandleKindObject, variable.GetObjectValue());
            break;
        default:
            lua_pushnil(state);
            break;
    }
}

// ai.setget ( sName [, value ] ), also ai.setBaseVariable: the running instance's variable, assigned first
// when a second argument of the variable's kind is given; nil without an instance or such a variable.
int SetGet(lua_State* state) {
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    const char* name = StringArgument(state, 1);
    AIVariable* variable = instance != nullptr && name != nullptr ? instance->FindVariable(String::Wrap(name)) : nullptr;
    if (variable == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    if (lua_gettop(state) >= 2) AssignMatching(state, 2, *variable);
    PushVariable(state, *variable);
    return 1;
}

// ai.getLinkedObject ( ), ai.getLinkedUser ( ): a handle to the running instance's owner, else nil.
int GetLinkedObject(lua_State* state) {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    PushHandle(state, kAIHandleKindObject, instance != nullptr ? instance->GetOwnerObject() : nullptr);
    return 1;
}

int GetLinkedUser(lua_State* state) {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    PushHandle(state, kAIHandleKindUser, instance != nullptr ? instance->GetOwnerUser() : nullptr);
    return 1;
}

// Pushes the Lua arguments from the index on as message arguments: nil, booleans, numbers, strings and
// object handles; anything else as nil, so that the positions are kept.
void PushMessageArguments(lua_State* state, int first, AIMessageManager& manager) {
    const int top = lua_gettop(state);
    for (int index = first; index <= top; ++index) {
        switch (lua_type(state, index)) {
            case LUA_TBOOLEAN:
                manager.PushBooleanArgument(lua_toboolean(state, index) != 0);
                break;
            case LUA_TNUMBER:
                manager.PushNumberArgument(static_cast<float>(lua_tonumber(state, index)));
                break;
            case LUA_TSTRING:
                manager.PushStringArgument(lua_tostring(state, index));
                break;
            case LUA_TLIGHTUSERDATA: {
                uint32_t kind = 0;
                void* object = nullptr;
                if (GetScriptHandleArgument(state, index, kind, object) && kind == kAIHandleKindObject) {
                    manager.PushObjectArgument(static_cast<Object*>(object));
                } else {
                    manager.PushNilArgument();
                }
                break;
            }
            default:
                manager.PushNilArgument();
                break;
        }
    }
}

// Sends (or posts, after the delay) a message of the object kind (the user kind for a user owner) to the
// running instance's model on its owner, the name at nameIndex and, for events, the arguments behind it.
void SendToSelf(lua_State* state, int nameIndex, uint8_t objectKind, bool withArguments, bool isPosted) {
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    AIMessageManager* manager = CurrentGameMessageManager();
    const char* name = StringArgument(state, nameIndex);
    if (instance == nullptr || manager == nullptr || name == nullptr || instance->GetModel() == nullptr) return;
    const float delay = isPosted ? static_cast<float>(lua_tonumber(state, 1)) : 0.0f;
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

// ai.sendStateChange ( sState ), also ai.changeState; ai.postStateChange ( nDelay, sState ).
int SendStateChange(lua_State* state) {
    SendToSelf(state, 1, AIMessageManager::kMessageObjectStateChange, false, false);
    return 0;
}

int PostStateChange(lua_State* state) {
    SendToSelf(state, 2, AIMessageManager::kMessageObjectStateChange, false, true);
    return 0;
}

// ai.callNativePluginFunction ( nWrapper, ... ): the native function of that wrapper number with up to 32
// arguments; its results (at most 8). Nothing for a number outside the list.
int CallNativePluginFunction(lua_State* state) {
    const AIEngine* engine = CurrentGameAIEngine();
    if (engine == nullptr || lua_type(state, 1) != LUA_TNUMBER) return 0;
    const double number = lua_tonumber(state, 1);
    if (!(number >= 0.0) || number >= static_cast<double>(engine->GetNativeFunctionCount()) ||
        number != std::floor(number))
        return 0;
    const Q3VX::AIFunction* function = engine->GetNativeFunctionAt(static_cast<uint32_t>(number));
    if (function == nullptr || function->function == nullptr) return 0;

    Q3VX::AIVariable arguments[AIScriptAPI_AI::kMaxNativeArguments];
    int count = lua_gettop(state) - 1;
    if (count > AIScriptAPI_AI::kMaxNativeArguments) count = AIScriptAPI_AI::kMaxNativeArguments;
    for (int i = 0; i < count; ++i) {
        const int index = i + 2;
        switch (lua_type(state, index)) {
            case LUA_TNUMBER:
                arguments[i].SetNumberValue(static_cast<float>(lua_tonumber(state, index)));
                break;
            case LUA_TSTRING:
                // The string stays on the Lua stack for the length of the call.
                arguments[i].SetStringValue(lua_tostring(state, index));
                break;
            case LUA_TBOOLEAN:
                arguments[i].SetBooleanValue(lua_toboolean(state, index) != 0);
                break;
            case LUA_TLIGHTUSERDATA:
                arguments[i].SetHandleValue(
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))));
                break;
            default:
                break;
        }
    }
    Q3VX::AIVariable results[AIScriptAPI_AI::kMaxNativeResults];
    int resultCount = function->function(count, arguments, results);
    if (resultCount < 0) resultCount = 0;
    if (resultCount > AIScriptAPI_AI::kMaxNativeResults) resultCount = AIScriptAPI_AI::kMaxNativeResults;
    lua_checkstack(state, resultCount);
    for (int i = 0; i < resultCount; ++i) {
        const Q3VX::AIVariable& result = results[i];
        switch (result.GetType()) {
            case Q3VX::AIVariable::kTypeNumber:
                lua_pushnumber(state, result.GetNumberValue());
                break;
            case Q3VX::AIVariable::kTypeString:
                lua_pushstring(state, result.GetStringValue());
                break;
            case Q3VX::AIVariable::kTypeBoolean:
                lua_pushboolean(state, result.GetBooleanValue() ? 1 : 0);
                break;
            case Q3VX::AIVariable::kTypeHandle:
                lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(result.GetHandleValue())));
                break;
            default:
                lua_pushnil(state);
                break;
        }
    }
    return resultCount;
}

const ScriptAPIFunction kFunctions[] = {
    {"setget", GuardedScriptFunction<SetGet>, "vValue", "sName, vValue", "", 0},
    {"setBaseVariable", GuardedScriptFunction<SetGet>, "vValue", "sName, vValue", "", 0},
    {"getLinkedObject", GuardedScriptFunction<GetLinkedObject>, "hObject", "", "", 0},
    {"getLinkedUser", GuardedScriptFunction<GetLinkedUser>, "hUser", "", "", 0},
    {"sendEvent", GuardedScriptFunction<SendEvent>, "", "sHandler, ...", "", 0},
    {"postEvent", GuardedScriptFunction<PostEvent>, "", "nDelay, sHandler, ...", "", 0},
    {"sendStateChange", GuardedScriptFunction<SendStateChange>, "", "sState", "", 0},
    {"changeState", GuardedScriptFunction<SendStateChange>, "", "sState", "", 0},
    {"postStateChange", GuardedScriptFunction<PostStateChange>, "", "nDelay, sState", "", 0},
    {"callNativePluginFunction", GuardedScriptFunction<CallNativePluginFunction>, "...", "nWrapper, ...", "", 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 1},
};
constexpr uint32_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]) - 1;
// No constants: the end entry alone.
const ScriptAPIConstant kConstants[] = {
    {nullptr, Q3VX::AIVariable(), 1},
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

AIScriptAPI_AI::AIScriptAPI_AI() : StaticScriptAPIPackage("ai", kFunctions, kFunctionCount, kConstants, 0) {}

AIScriptAPI_AI& AIScriptAPI_AI::GetInstance() {
    static AIScriptAPI_AI instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
