// Tests of the script packages built so far, called from Lua in a game's AI engine: log.message joining its
// arguments, application's frame time and quit request, and the exception wall of script functions.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

class ScriptPackages : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Log::GetInstance()));
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Application::GetInstance()));
    }
    // The scripting messages a chunk writes.
    std::vector<std::string> Messages(const std::string& chunk) {
        LogRecorder log;
        EXPECT_TRUE(engine->RunString(chunk.c_str())) << chunk;
        std::vector<std::string> messages;
        for (const LogRecorder::Line& line : log.Get()) {
            if (line.level == 'M' && line.category == kLogCategoryScripting) messages.push_back(line.text);
        }
        return messages;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ScriptPackages, LogMessageJoinsItsArguments) {
    const std::string long600(600, 'x');
    const struct {
        std::string chunk;
        Lines lines;
    } cases[] = {
        {"log.message ( 'a', 1, true, nil )", {"a1truenil"}},
        {"log.message ( 2.5 )", {"2.5"}},
        {"log.message ( 'x' )", {"x"}},
        {"log.message ( 1 / 3, false )", {"0.333333false"}},
        // Tables and functions leave no trace; no argument writes nothing.
        {"log.message ( 'a', { }, print, 'b' )", {"ab"}},
        {"log.message ( )", {}},
        // One string is written whole; among other arguments each gives at most 512 characters.
        {"log.message ( string_600 )", {long600}},
        {"log.message ( string_600, '!' )", {std::string(512, 'x') + "!"}},
        // The line stops at 2047 characters.
        {"log.message ( string_600, string_600, string_600, string_600, string_600 )", {std::string(2047, 'x')}},
    };
    ASSERT_TRUE(engine->RunString(("string_600 = '" + long600 + "'").c_str()));
    for (const auto& test : cases) EXPECT_EQ(Messages(test.chunk), test.lines) << test.chunk;
}

TEST_F(ScriptPackages, LogMessageWritesHandlesByTheirKind) {
    Object object;
    object.SetID(7);
    ASSERT_EQ(engine->CreateHandle(kAIHandleKindObject, &object, false), 1);
    int user = 0;
    ASSERT_EQ(engine->CreateHandle(kAIHandleKindUser, &user, false), 2);
    lua_State* lua = Lua();
    for (int handle = 1; handle <= 3; ++handle) {
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(lua, ("h" + std::to_string(handle)).c_str());
    }
    char userAddress[32];
    std::snprintf(userAddress, sizeof(userAddress), "%p", static_cast<void*>(&user));
    char nullAddress[32];
    std::snprintf(nullAddress, sizeof(nullAddress), "%p", static_cast<void*>(nullptr));
    EXPECT_EQ(Messages("log.message ( 'object ', h1 )"), Lines{"object 0x00000007"});
    EXPECT_EQ(Messages("log.message ( 'user ', h2 )"), Lines{std::string("user ") + userAddress});
    // A handle past the table's count is no handle.
    EXPECT_EQ(Messages("log.message ( 'none ', h3 )"), Lines{std::string("none ") + nullAddress});
    engine->EndCall();
}

TEST_F(ScriptPackages, ApplicationGivesTheFrameTimeAndQuits) {
    EXPECT_EQ(Eval("application.getTotalFrameTime ( )"), "0");
    EXPECT_FALSE(game->IsQuitRequested());
    ASSERT_TRUE(engine->RunString("application.quit ( )"));
    EXPECT_TRUE(game->IsQuitRequested());
    // Without a current game there is nothing to quit and no time.
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    EXPECT_EQ(Eval("application.getTotalFrameTime ( )"), "0");
    ASSERT_TRUE(engine->RunString("application.quit ( )"));
}

TEST_F(ScriptPackages, ApplicationRegistersNativePluginFoldersOfTheCurrentGame) {
    // A folder that is not there (nothing registered) and one that is no safe name, then no argument and
    // no game.
    EXPECT_EQ(Eval("application.registerNativePlugin ( 'Absent' )"), "false");
    EXPECT_EQ(Eval("application.registerNativePlugin ( '../Absent' )"), "false");
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'Absent' )"), "false");
    EXPECT_EQ(Eval("application.registerNativePlugin ( )"), "false");
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    EXPECT_EQ(Eval("application.isPluginRegistered ( 'Absent' )"), "false");
}

int Throws(lua_State*) { throw std::runtime_error("engine fault"); }

TEST_F(ScriptPackages, AnExceptionBecomesAScriptErrorAtTheWall) {
    lua_register(Lua(), "throws", GuardedScriptFunction<Throws>);
    EXPECT_EQ(Eval("select(2, pcall(throws))"), "engine exception in a script function");
    EXPECT_FALSE(engine->RunString("throws ( )"));
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

}  // namespace
