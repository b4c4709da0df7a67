// Script error positions: prefixes of runtime errors by chunk name, and errors left as raised.
#include "EngineCore/External/ScriptErrorPosition.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nalvora::EngineCore;

namespace {

class ScriptErrorPositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_state = luaL_newstate();
        ASSERT_NE(m_state, nullptr);
        luaL_openlibs(m_state);
    }
    void TearDown() override { lua_close(m_state); }

    // Runs the source as a chunk of the given name under the handler; the error value as text ("<table>"
    // for a table), or "<no error>".
    std::string Run(const std::string& name, const std::string& source) {
        lua_settop(m_state, 0);
        lua_pushcfunction(m_state, ScriptErrorHandler);
        if (luaL_loadbuffer(m_state, source.data(), source.size(), name.c_str()) != 0) {
            return "<load error> " + std::string(lua_tostring(m_state, -1));
        }
        if (lua_pcall(m_state, 0, 0, 1) == 0) return "<no error>";
        if (lua_istable(m_state, -1)) return "<table>";
        size_t length = 0;
        const char* text = lua_tolstring(m_state, -1, &length);
        return text != nullptr ? std::string(text, length) : "<not text>";
    }

    lua_State* m_state = nullptr;
};

const char kIndexError[] = "local t = nil\nt.x = 1\n";  // fails at line 2
const char kIndexMessage[] = "attempt to index local 't' (a nil value)";

}  // namespace

TEST_F(ScriptErrorPositionTest, RuntimeErrorAtLineSevenOfAHandler) {
    const std::string source = "-- 1\n-- 2\n-- 3\n-- 4\n-- 5\nlocal t = nil\nlocal y = t.x + 1\n";
    EXPECT_EQ(Run("Hero_Handler_onKeyboardKeyDown", source),
              std::string("[Handler] Hero.onKeyboardKeyDown (line 7): ") + kIndexMessage);
}

TEST_F(ScriptErrorPositionTest, PrefixFollowsTheChunkName) {
    const std::string longModel(70, 'M');
    struct Case {
        std::string name;
        std::string prefix;
    };
    const Case cases[] = {
        {"Player_Function_jump", "[Function] Player.jump (line 2): "},
        {"Hero_State_idle_onLoop", "[State] Hero.idle_onLoop (line 2): "},
        // The earliest marker decides.
        {"Boss_State_fight_Function_x", "[State] Boss.fight_Function_x (line 2): "},
        {"Boss_Function_x_State_y", "[Function] Boss.x_State_y (line 2): "},
        // No marker: the name with the identifier's closing quote and bracket, and a capital L.
        {"init", "init\"] (Line 2): "},
        // Names far longer than the interpreter's short identifier are kept whole.
        {longModel + "_Handler_onSensorCollisionBegin", "[Handler] " + longModel + ".onSensorCollisionBegin (line 2): "},
        // The identifier stops at a line feed and shows that it was cut.
        {"Hero_Function_go\nsecond line", "[Function] Hero.go... (line 2): "},
        // Sources named with '=' or '@' have no [string " opening to drop.
        {"=console", "console (Line 2): "},
        {"@scripts/boot.lua", "scripts/boot.lua (Line 2): "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.name, kIndexError), c.prefix + kIndexMessage) << c.name;
    }
}

TEST_F(ScriptErrorPositionTest, ErrorsRaisedByCFunctionsStayAsRaised) {
    lua_register(m_state, "refuse", [](lua_State* state) -> int { return luaL_error(state, "refused by C"); });
    // The message keeps the form the C function gave it (here with the caller's position, as luaL_error adds).
    EXPECT_EQ(Run("Hero_Function_jump", "local a = 1\nrefuse()\n"), "[string \"Hero_Function_jump\"]:2: refused by C");
    // error() is a C function too.
    EXPECT_EQ(Run("Hero_Function_jump", "local a = 1\nerror('boom')\n"), "[string \"Hero_Function_jump\"]:2: boom");
    EXPECT_EQ(Run("Hero_Function_jump", "error({})\n"), "<table>");
    EXPECT_EQ(Run("Hero_Function_jump", "local a = 1\n"), "<no error>");
}

TEST_F(ScriptErrorPositionTest, FormatsForAnyLuaLevel) {
    // A C function asks for the position of its Lua caller (level 1); level 0 is itself.
    lua_register(m_state, "where", [](lua_State* state) -> int {
        EXPECT_FALSE(FormatScriptErrorPosition(state, 0, "self"));
        EXPECT_FALSE(FormatScriptErrorPosition(state, 50, "nobody"));
        if (!FormatScriptErrorPosition(state, 1, "probe")) lua_pushstring(state, "<nothing pushed>");
        return 1;
    });
    lua_settop(m_state, 0);
    const std::string source = "local a = 1\n\nresult = where()\n";
    ASSERT_EQ(luaL_loadbuffer(m_state, source.data(), source.size(), "Ghost_State_wander_onEnter"), 0);
    ASSERT_EQ(lua_pcall(m_state, 0, 0, 0), 0);
    lua_getglobal(m_state, "result");
    EXPECT_STREQ(lua_tostring(m_state, -1), "[State] Ghost.wander_onEnter (line 3): probe");
}
