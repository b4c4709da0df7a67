// Tests of the script packages built so far, called from Lua in a game's AI engine: ai reaching the running
// instance and native plug-in functions, log.message joining its arguments, application's frame time and
// quit request, and the exception wall of script functions.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/NativePluginFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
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

TEST_F(ScriptPackages, TheAIPackageReachesTheRunningInstance) {
    AIModel* model = NewModel("M");
    AddVariable(model, "speed", 1.0f);
    AddHandler(model, "onStart",
               "trace = tostring ( this.speed ( 3 ) ) .. ';' .. tostring ( this.speed ( ) ) .. ';' .. "
               "tostring ( this.speed ( 'x' ) ) .. ';' .. type ( this.getUser ( ) ) .. ';' .. "
               "tostring ( this.getObject ( ) ) .. ';' .. tostring ( ai.setget ( 'nope' ) ) .. ';'\n"
               "this.idle ( )");
    AddState(model, "idle", Trace("idle"), "", "");
    GamePlayer* user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    ASSERT_NE(user, nullptr);
    AIModelInstance* instance = user->GetAIController()->AddModel(model);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onStart", 0, nullptr));
    // A value of another kind does not assign; an undeclared variable is nil.
    EXPECT_EQ(TakeTrace(), "3;3;3;userdata;nil;nil;");
    EXPECT_EQ(instance->FindVariable(String("speed"))->GetNumberValue(), 3.0f);
    // The state is entered at the next dispatch.
    EXPECT_EQ(instance->GetCurrentState(), -1);
    ASSERT_TRUE(game->GetMessageManager()->Flush());
    EXPECT_EQ(TakeTrace(), "idle;");
    EXPECT_EQ(instance->GetCurrentState(), 0);
    // Outside a running instance there is nothing to reach, and nothing is sent.
    EXPECT_EQ(Eval("ai.setget ( 'speed', 4 )"), "nil");
    EXPECT_EQ(Eval("ai.getLinkedUser ( )"), "nil");
    ASSERT_TRUE(engine->RunString("ai.sendEvent ( 'onStart' ) ai.postEvent ( 1, 'onStart' ) ai.changeState ( 'idle' )"));
    EXPECT_EQ(game->GetMessageManager()->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(game->GetMessageManager()->GetDelayedMessageCount(), 0u);
}

std::string nativeCall;

int NativeFirst(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) {
    nativeCall = "first";
    return 0;
}

// Records its arguments and answers two results (or more than it may when asked).
int NativeRecorder(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    nativeCall = std::to_string(count);
    for (int i = 0; i < count; ++i) nativeCall += std::string(",") + arguments[i].GetStringValue();
    results[0].SetNumberValue(2.0f);
    results[1].SetStringValue("done");
    return count > 0 && std::string(arguments[0].GetStringValue()) == "many" ? 99 : 2;
}

TEST_F(ScriptPackages, NativeFunctionsAreCalledByTheirWrapperNumber) {
    AIModelTestSupport::TestNativePackage package("p", {{"first", NativeFirst}, {"record", NativeRecorder}}, {});
    AIModelTestSupport::TestNativePlugin plugin({&package}, nullptr);
    ASSERT_TRUE(engine->AddNativePlugin(&plugin));
    EXPECT_EQ(Eval("select ( '#', ai.callNativePluginFunction ( 1, 'x' ) )"), "2");
    EXPECT_EQ(nativeCall, "1,x");
    EXPECT_EQ(Eval("( function ( ) local a, b = p.record ( 'y', 3 ) return a .. ' ' .. b end ) ( )"), "2 done");
    EXPECT_EQ(nativeCall, "2,y,3");
    EXPECT_EQ(Eval("select ( '#', p.first ( ) )"), "0");
    EXPECT_EQ(nativeCall, "first");
    // At most 32 arguments go and 8 results come back.
    EXPECT_EQ(Eval("select ( '#', ai.callNativePluginFunction ( 1, 'many', "
                   "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33 ) )"),
              "8");
    EXPECT_EQ(nativeCall.substr(0, 8), "32,many,");
    // Numbers outside the list call nothing.
    nativeCall.clear();
    for (const char* number : {"2", "-1", "0.5", "'1'", "nil"}) {
        EXPECT_EQ(Eval(std::string("select ( '#', ai.callNativePluginFunction ( ") + number + " ) )"), "0") << number;
    }
    EXPECT_EQ(nativeCall, "");
    engine->ClearNativePluginFunctions();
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
