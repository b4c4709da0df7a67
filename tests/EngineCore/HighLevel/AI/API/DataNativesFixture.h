// The fixture of the table, hashtable, xml and math native tests: natives called by slot through the probe
// plug-in's table, and the script function of the same name called through Lua on the same arguments, both
// read back as one text (ResultsText's) so that a native and its script twin compare as texts.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "NativeCallFixture.h"

namespace DataNativeTestSupport {

using namespace NativeCallTestSupport;
using Arguments = std::vector<Q3VX::AIVariable>;

inline Q3VX::AIVariable S(const char* text) {
    Q3VX::AIVariable value;
    value.SetStringValue(text);
    return value;
}
const Q3VX::AIVariable kNil;
// A bad handle: a number no entry of the handle table holds.
inline Q3VX::AIVariable BadHandle() {
    Q3VX::AIVariable value;
    value.SetHandleValue(0x7FFFFFF0u);
    return value;
}

inline std::string NumberText(double number) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", number);
    return text;
}

class DataNatives : public InCallNativeFixture {
protected:

    Q3VX::AIVariable H(AIHandleKind kind, void* target) { return HandleValue(Handle(kind, target)); }

    // The slot's results as text, separated by ", ".
    std::string Native(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        return ResultsText(results, CallSlot(slot, arguments, results));
    }
    // The object of the one handle result of the slot; null for anything else.
    void* NativeHandle(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        if (CallSlot(slot, arguments, results) != 1 || results[0].GetType() != Q3VX::AIVariable::kTypeHandle) {
            return nullptr;
        }
        return engine->GetHandleObject(results[0].GetHandleValue());
    }

    // The package's script function of that name called through Lua on the same arguments, its results as text.
    std::string Script(const ScriptAPIPackage& package, const char* name, const Arguments& arguments) {
        lua_CFunction function = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            if (std::strcmp(package.GetFunctionAt(i)->name, name) == 0) function = package.GetFunctionAt(i)->function;
        }
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr) return "no function";
        lua_State* lua = engine->GetLuaState();
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, function);
        for (const Q3VX::AIVariable& argument : arguments) {
            switch (argument.GetType()) {
                case Q3VX::AIVariable::kTypeNumber:
                    lua_pushnumber(lua, argument.GetNumberValue());
                    break;
                case Q3VX::AIVariable::kTypeString:
                    lua_pushstring(lua, argument.GetStringValue());
                    break;
                case Q3VX::AIVariable::kTypeBoolean:
                    lua_pushboolean(lua, argument.GetBooleanValue() ? 1 : 0);
                    break;
                case Q3VX::AIVariable::kTypeHandle:
                    lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(argument.GetHandleValue())));
                    break;
                default:
                    lua_pushnil(lua);
                    break;
            }
        }
        EXPECT_EQ(lua_pcall(lua, static_cast<int>(arguments.size()), LUA_MULTRET, 0), 0) << name;
        std::string text;
        for (int i = top + 1; i <= lua_gettop(lua); ++i) {
            if (i > top + 1) text += ", ";
            switch (lua_type(lua, i)) {
                case LUA_TNUMBER:
                    text += NumberText(lua_tonumber(lua, i));
                    break;
                case LUA_TBOOLEAN:
                    text += lua_toboolean(lua, i) ? "true" : "false";
                    break;
                case LUA_TSTRING:
                    text += "'" + std::string(lua_tostring(lua, i)) + "'";
                    break;
                case LUA_TLIGHTUSERDATA:
                    text += "h";
                    break;
                default:
                    text += "nil";
                    break;
            }
        }
        lua_settop(lua, top);
        return text;
    }
};

}  // namespace DataNativeTestSupport
