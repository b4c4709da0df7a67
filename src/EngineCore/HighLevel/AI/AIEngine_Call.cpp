// Calls from the engine into Lua: a model's function with its arguments, a model's chunk, a text.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Stack slots a call needs beyond its arguments: the error handler, the lookups, the function.
constexpr int kCallStackSlack = 8;

void PushString(lua_State* state, const String& text) {
    lua_pushlstring(state, text.GetBuffer() != nullptr ? text.GetBuffer() : "", text.GetLength());
}

// Replaces the table on top of the stack with its field of that name (raw); false, popping the table, when
// the top is not a table.
bool DescendRaw(lua_State* state, const String& name) {
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    PushString(state, name);
    lua_rawget(state, -2);
    lua_remove(state, -2);
    return true;
}

// Pushes the table of a model (its folders from the globals down, then its name); false, leaving the stack
// as it was, when one of them is not a table.
bool PushModelTable(lua_State* state, const Array<String, kMemoryTagAI>& folders, const String& modelName) {
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (const String& folder : folders) {
        if (!DescendRaw(state, folder)) return false;
    }
    if (!DescendRaw(state, modelName)) return false;
    if (lua_istable(state, -1)) return true;
    lua_pop(state, 1);
    return false;
}

// Pushes one argument as the function receives it: nil for what Lua cannot hold, a handle for a live object.
void PushArgument(lua_State* state, AIEngine& engine, const AIVariable& argument) {
    switch (argument.GetType()) {
        case kAIVariableTypeNumber:
            lua_pushnumber(state, argument.GetNumberValue());
            break;
        case kAIVariableTypeString:
            PushString(state, argument.GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            lua_pushboolean(state, argument.GetBooleanValue() ? 1 : 0);
            break;
        case kAIVariableTypeObject: {
            Object* object = argument.GetObjectValue();
            const int32_t handle = object != nullptr ? engine.CreateHandle(kAIHandleKindObject, object, false) : -1;
            if (handle > 0) {
                lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
            } else {
                lua_pushnil(state);
            }
            break;
        }
        default:
            lua_pushnil(state);
            break;
    }
}

// lua_pcall, with a C++ exception that reached it (none should: every C function given to Lua catches its
// own) taken as a failed call.
int CallProtected(lua_State* state, int argumentCount, int handlerIndex) {
    try {
        return lua_pcall(state, argumentCount, 0, handlerIndex);
    } catch (...) {
        return LUA_ERRRUN;
    }
}

}  // namespace

void AIEngine::PushErrorHandler() { lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_errorHandlerReference); }

bool AIEngine::CallScriptFunction(const Array<String, kMemoryTagAI>& folders, const String& modelName,
                                  const char* functionName, uint32_t argumentCount, const AIVariable* arguments) {
    if (m_lua == nullptr || functionName == nullptr || argumentCount > 255) return false;
    if (!lua_checkstack(m_lua, static_cast<int>(argumentCount) + kCallStackSlack)) return false;
    const int base = lua_gettop(m_lua);
    PushErrorHandler();
    const int handlerIndex = base + 1;

    if (!modelName.IsEmpty()) {
        if (!PushModelTable(m_lua, folders, modelName)) {
            lua_settop(m_lua, base);
            return false;
        }
        // Read raw: a metatable on the model's table supplies no function.
        lua_pushstring(m_lua, functionName);
        lua_rawget(m_lua, -2);
        lua_remove(m_lua, -2);
    } else {
        lua_pushstring(m_lua, functionName);
        lua_rawget(m_lua, LUA_GLOBALSINDEX);
    }
    if (!lua_isfunction(m_lua, -1)) {
        lua_settop(m_lua, base);
        return false;
    }

    for (uint32_t i = 0; i < argumentCount; ++i) PushArgument(m_lua, *this, arguments[i]);
    const int status = CallProtected(m_lua, static_cast<int>(argumentCount), handlerIndex);
    // The handler goes; a failed call's message stays on top until EndCall.
    lua_remove(m_lua, handlerIndex);
    return status == 0;
}

bool AIEngine::LoadBuffer(Script* script, AIModel* model) {
    if (m_lua == nullptr || script == nullptr || model == nullptr) return false;
    if (!lua_checkstack(m_lua, kCallStackSlack)) return false;
    const int base = lua_gettop(m_lua);
    PushErrorHandler();
    const int handlerIndex = base + 1;

    String chunkName("=");
    chunkName += script->GetName();
    const Buffer& code = script->GetCompiledCode();
    int status;
    if (code.GetSize() > 0) {
        // Compiled in this process from the script's source (or admitted by the client's configuration).
        status = luaL_loadbuffer(m_lua, reinterpret_cast<const char*>(code.GetData()), code.GetSize(),
                                 chunkName.GetBuffer());
    } else if (script->GetSourceText().GetLength() > 0) {
        const String source = script->GetCompactSource(false, false);
        const char* text = source.GetBuffer() != nullptr ? source.GetBuffer() : "";
        // A source never passes for precompiled code.
        status = static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]
                     ? LUA_ERRSYNTAX
                     : luaL_loadbuffer(m_lua, text, source.GetLength(), chunkName.GetBuffer());
    } else {
        // Nothing to load, and nothing may run in its place.
        lua_settop(m_lua, base);
        return false;
    }
    if (status != 0) {
        Log::Warning(kLogCategoryScripting, "LUA Error ! Unable to load buffer");
        Kernel::GetInstance()->SetLastFailedScript(script);
        lua_settop(m_lua, base);
        return false;
    }

    // A model in a folder runs its chunk inside the folder's table.
    const Array<String, kMemoryTagAI>& folders = model->GetFolders();
    if (!folders.IsEmpty()) {
        lua_pushvalue(m_lua, LUA_GLOBALSINDEX);
        bool isFound = true;
        for (const String& folder : folders) {
            if (!DescendRaw(m_lua, folder)) {
                isFound = false;
                break;
            }
        }
        if (isFound && lua_istable(m_lua, -1)) {
            lua_setfenv(m_lua, -2);
        } else if (isFound) {
            lua_pop(m_lua, 1);
        }
    }

    const bool isRun = CallProtected(m_lua, 0, handlerIndex) == 0;
    if (!isRun) Kernel::GetInstance()->SetLastFailedScript(script);

    // The functions the chunk defined in the model's table run with the global environment.
    if (!folders.IsEmpty() && PushModelTable(m_lua, folders, model->GetShortName())) {
        const int table = lua_gettop(m_lua);
        lua_pushnil(m_lua);
        while (lua_next(m_lua, table) != 0) {
            if (lua_isfunction(m_lua, -1) && !lua_iscfunction(m_lua, -1)) {
                lua_pushvalue(m_lua, LUA_GLOBALSINDEX);
                lua_setfenv(m_lua, -2);
            }
            lua_pop(m_lua, 1);
        }
    }
    lua_settop(m_lua, base);
    return isRun;
}

bool AIEngine::RunString(const char* text) {
    if (text == nullptr || text[0] == '\0') return true;
    if (m_lua == nullptr) return false;
    const int base = lua_gettop(m_lua);
    if (static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]) {
        Log::Warning(kLogCategoryScripting, "Precompiled chunks are refused");
        return false;
    }
    if (luaL_loadbuffer(m_lua, text, std::strlen(text), text) != 0) {
        Log::Warning(kLogCategoryScripting, lua_tostring(m_lua, -1));
        lua_settop(m_lua, base);
        return false;
    }
    const bool isRun = CallProtected(m_lua, 0, 0) == 0;
    lua_settop(m_lua, base);
    return isRun;
}

}  // namespace EngineCore
}  // namespace Nalvora
