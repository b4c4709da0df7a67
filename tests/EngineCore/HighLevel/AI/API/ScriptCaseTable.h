// Calls of script package functions with arguments given as Lua expressions, their results read back as text,
// and the case table that drives every function of a package with bad handles and bad numbers.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace ScriptCaseTable {

// The results of `package.function ( arguments )`, each as tostring gives it ("handle" for a handle), joined by
// ", "; "" for no result and "error: ..." when the call raised an error. The stack is left as it was.
inline std::string Call(lua_State* state, const std::string& package, const std::string& function,
                        const std::string& arguments) {
    const int top = lua_gettop(state);
    const std::string chunk = "return " + package + "." + function + " ( " + arguments + " )";
    std::string text;
    if (luaL_loadbuffer(state, chunk.c_str(), chunk.size(), "=case") != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
        text = std::string("error: ") + (lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?");
    } else {
        for (int i = top + 1; i <= lua_gettop(state); ++i) {
            if (i > top + 1) text += ", ";
            switch (lua_type(state, i)) {
                case LUA_TNIL: text += "nil"; break;
                case LUA_TBOOLEAN: text += lua_toboolean(state, i) ? "true" : "false"; break;
                case LUA_TLIGHTUSERDATA: text += "handle"; break;
                default: text += lua_tostring(state, i) != nullptr ? lua_tostring(state, i) : "?"; break;
            }
        }
    }
    lua_settop(state, top);
    return text;
}

// Drives every function of the package. With each bad first argument (a missing handle, a handle of another
// kind, an object that lacks what the package works on) and numbers after it, each function must answer the
// default listed for it ("" for a function without results; every function must be listed). With the good
// handle and NaN, -1 or a huge number in every other position, each call must return without an error.
inline void DriveEveryFunction(lua_State* state, const Nalvora::EngineCore::ScriptAPIPackage& package,
                               const std::string& goodHandle, const std::initializer_list<const char*>& badHandles,
                               const std::map<std::string, std::string>& defaults) {
    const std::string name = package.GetName();
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const std::string function = package.GetFunctionAt(i)->name;
        const auto found = defaults.find(function);
        ASSERT_NE(found, defaults.end()) << function << " has no default in the case table";
        for (const char* bad : badHandles) {
            EXPECT_EQ(Call(state, name, function, std::string(bad) + ", 1, 1, 1, 1, 1, 1, 1, 1, 1"), found->second)
                << name << "." << function << " with " << bad;
        }
        for (const char* number : {"0 / 0", "-1", "1e38", "-1e38", "4294967296"}) {
            std::string arguments = goodHandle;
            for (int k = 0; k < 9; ++k) arguments += std::string(arguments.empty() ? "" : ", ") + number;
            EXPECT_EQ(Call(state, name, function, arguments).rfind("error: ", 0), std::string::npos)
                << name << "." << function << " with " << number;
        }
    }
}

}  // namespace ScriptCaseTable
