// A fixture for natives checked against their script twins: each test runs inside one AI call of a real game
// started with the probe plug-in (InCallNativeFixture); a native is called by slot through the plug-in's table,
// or directly when it has no slot, and its script function of the same name in the package with the same
// arguments, both results written as one text.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"
#include "NativeCallFixture.h"

namespace NativeCallTestSupport {

using Arguments = std::vector<Q3VX::AIVariable>;

inline Q3VX::AIVariable N(float number) { return Q3VX::AIVariable::Number(number); }
inline Q3VX::AIVariable B(bool value) {
    Q3VX::AIVariable variable;
    variable.SetBooleanValue(value);
    return variable;
}

// The script function name of a slot.
inline const char* FunctionOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].function; }

class TwinNativesFixture : public InCallNativeFixture {
protected:
    Q3VX::AIVariable O(Object* target) { return HandleValue(Handle(kAIHandleKindObject, target)); }
    Q3VX::AIVariable S(Scene* target) { return HandleValue(Handle(kAIHandleKindScene, target)); }

    // A result as text: numbers "%g" (-0 as 0), 'strings', booleans, nil, and handles as "#" and their object.
    std::string Text(const Q3VX::AIVariable& value) const {
        char text[48];
        switch (value.GetType()) {
            case Q3VX::AIVariable::kTypeNumber:
                std::snprintf(text, sizeof(text), "%g", static_cast<double>(value.GetNumberValue()) + 0.0);
                return text;
            case Q3VX::AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "true" : "false";
            case Q3VX::AIVariable::kTypeString: return "'" + std::string(value.GetStringValue()) + "'";
            case Q3VX::AIVariable::kTypeHandle:
                std::snprintf(text, sizeof(text), "#%p", engine->GetHandleObject(value.GetHandleValue()));
                return text;
            default: return "nil";
        }
    }

    // The slot's results through the plug-in's table, as text separated by ", ".
    std::string Call(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[12];
        const int count = CallSlot(slot, arguments, results);
        EXPECT_GE(count, 0) << "slot " << slot;
        return Joined(results, count);
    }
    // A native called directly (one without a slot), its results as the same text.
    std::string CallNative(Q3VX::AINativeFunction native, const Arguments& arguments) {
        Q3VX::AIVariable results[12];
        return Joined(results, native(static_cast<int>(arguments.size()), arguments.data(), results));
    }
    // The package's script function of the name with the same arguments, its results as the same text.
    std::string Script(const ScriptAPIPackage& package, const char* name, const Arguments& arguments) {
        lua_CFunction function = nullptr;
        for (uint32_t i = 0; i < package.GetFunctionCount() && function == nullptr; ++i) {
            if (std::strcmp(package.GetFunctionAt(i)->name, name) == 0) function = package.GetFunctionAt(i)->function;
        }
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr) return "";
        lua_State* lua = engine->GetLuaState();
        const int base = lua_gettop(lua);
        lua_pushcfunction(lua, function);
        for (const Q3VX::AIVariable& argument : arguments) {
            switch (argument.GetType()) {
                case Q3VX::AIVariable::kTypeNumber: lua_pushnumber(lua, argument.GetNumberValue()); break;
                case Q3VX::AIVariable::kTypeBoolean: lua_pushboolean(lua, argument.GetBooleanValue() ? 1 : 0); break;
                case Q3VX::AIVariable::kTypeString: lua_pushstring(lua, argument.GetStringValue()); break;
                case Q3VX::AIVariable::kTypeHandle:
                    lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(argument.GetHandleValue())));
                    break;
                default: lua_pushnil(lua); break;
            }
        }
        EXPECT_EQ(lua_pcall(lua, static_cast<int>(arguments.size()), LUA_MULTRET, 0), 0) << name;
        std::string text;
        for (int i = base + 1; i <= lua_gettop(lua); ++i) {
            Q3VX::AIVariable value;
            switch (lua_type(lua, i)) {
                case LUA_TNUMBER: value.SetNumberValue(static_cast<float>(lua_tonumber(lua, i))); break;
                case LUA_TBOOLEAN: value.SetBooleanValue(lua_toboolean(lua, i) != 0); break;
                case LUA_TSTRING: value.SetStringValue(lua_tostring(lua, i)); break;
                case LUA_TLIGHTUSERDATA:
                    value.SetHandleValue(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(lua, i))));
                    break;
                default: break;
            }
            text += (i > base + 1 ? ", " : "") + Text(value);
        }
        lua_settop(lua, base);
        return text;
    }

private:
    std::string Joined(const Q3VX::AIVariable* results, int count) const {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + Text(results[i]);
        return text;
    }
};

}  // namespace NativeCallTestSupport
