// Tests of the script packages called from Lua in a game's AI engine: registration at a reset and by use, ai
// reaching the running instance, sending events with their arguments and calling native plug-in functions,
// log.message joining its arguments, application's frame time, options and quit request, and the exception wall of
// script functions.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/NativePluginFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace ScriptPackagesTestFile {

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

TEST_F(ScriptPackages, ApplicationSetOptionStoresTheWordOfEachKindOfOption) {
    const struct {
        const char* chunk;
        uint32_t id;
        uint32_t word;
    } cases[] = {
        {"application.setOption ( 47, 320.9 )", 47, 320},
        {"application.setOption ( 49, true )", 49, 1},
        {"application.setOption ( 49, 'yes' )", 49, 0},
        {"application.setOption ( 10, -2 )", 10, 0xFFFFFFFEu},
        // The float options keep the float's bits.
        {"application.setOption ( 24, -0.5 )", 24, 0xBF000000u},
        {"application.setOption ( 66.7, 0.25 )", 66, 0x3E800000u},
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(engine->RunString(test.chunk)) << test.chunk;
        EXPECT_EQ(game->GetOption(test.id), test.word) << test.chunk;
    }
    // An id outside the table is refused with the game's warning; none at all is no id.
    LogRecorder log;
    ASSERT_TRUE(engine->RunString("application.setOption ( 4096, 1 )"));
    ASSERT_TRUE(engine->RunString("application.setOption ( -1, 1 )"));
    ASSERT_TRUE(engine->RunString("application.setOption ( )"));
    EXPECT_EQ(log.Get().size(), 3u);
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

// A user whose AI model has the handlers: its instance.
AIModelInstance* RunOnUser(Game* game, AIModel* model) {
    GamePlayer* user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    return user != nullptr ? user->GetAIController()->AddModel(model) : nullptr;
}

TEST_F(ScriptPackages, EventArgumentsThatAreNoValuesAreLoggedAndReplacedOrLeftOut) {
    AIModel* model = NewModel("Sender");
    Add(model->GetVariables(), "target").value.SetObjectReference(1, 5);
    AddHandler(model, "onSend", "ai.sendEvent ( 'onGot', 1, { }, 'two', sceneHandle, nil, true )");
    AddHandler(model, "onGot",
               "trace = ( trace or '' ) .. select ( '#', ... ) .. ':' .. tostring ( select ( 1, ... ) ) .. ',' .. "
               "tostring ( select ( 2, ... ) ) .. ',' .. tostring ( select ( 3, ... ) ) .. ',' .. "
               "tostring ( select ( 4, ... ) ) .. ',' .. tostring ( select ( 5, ... ) ) .. ';'");
    AddHandler(model, "onClear",
               "trace = tostring ( ai.setget ( 'target', nil ) ) .. ',' .. tostring ( ai.setget ( 'target' ) )");
    AIModelInstance* instance = RunOnUser(game, model);
    ASSERT_NE(instance, nullptr);
    int scene = 0;
    LogRecorder log;
    // The handle lives until the handler's call ends.
    const int32_t sceneHandle = engine->CreateHandle(kAIHandleKindScene, &scene, false);
    lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(sceneHandle)));
    lua_setglobal(Lua(), "sceneHandle");
    ASSERT_TRUE(instance->CallHandler("onSend", 0, nullptr));
    // A model on a user sends to the user.
    const CommandBuffer& queue = game->GetMessageManager()->GetQueue();
    ASSERT_GT(queue.GetSize(), 2u);
    EXPECT_EQ(queue.GetData()[2], AIMessageManager::kMessageUserHandler);
    ASSERT_TRUE(game->GetMessageManager()->Flush());
    // The table is left out; the scene handle and nil arrive as no object.
    EXPECT_EQ(TakeTrace(), "5:1,two,nil,nil,true;");
    Lines errors;
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.level == 'E' && line.category == kLogCategoryScripting) errors.push_back(line.text);
    }
    EXPECT_EQ(errors, (Lines{"Unsupported argument : please contact support (because it should be)",
                             "Unsupported handle argument type : only use object handles"}));

    // setget with nil clears an object variable.
    ASSERT_TRUE(instance->CallHandler("onClear", 0, nullptr));
    EXPECT_EQ(TakeTrace(), "nil,nil");
    EXPECT_EQ(instance->FindVariable(String("target"))->GetObjectID(), 0u);
}

TEST_F(ScriptPackages, SetGetSetsOnlyWithTwoArgumentsOfASuitableType) {
    AIModel* model = NewModel("Values");
    AddVariable(model, "n", 1.0f);
    Add(model->GetVariables(), "s").value.SetStringValue(String("x"));
    Add(model->GetVariables(), "b").value.SetBooleanValue(false);
    AddHandler(model, "onSet",
               "local r = { }\n"
               "r[1] = ai.setget ( 'n', '2.5' ) r[2] = ai.setget ( 'n', 'x' ) r[3] = ai.setget ( 'n', 4, 5 )\n"
               "r[4] = ai.setget ( 's', 1234567 ) r[5] = ai.setget ( 's', true ) r[6] = ai.setget ( 'b', 1 )\n"
               "r[7] = ai.setget ( 'b', true ) r[8] = ai.setget ( 'absent', 1 )\n"
               "trace = '' for i = 1, 8 do trace = trace .. tostring ( r[i] ) .. ',' end");
    AIModelInstance* instance = RunOnUser(game, model);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onSet", 0, nullptr));
    EXPECT_EQ(TakeTrace(), "2.5,2.5,2.5,1234567,1234567,false,true,nil,");
}

int nativeArgumentCount = -1;
std::string nativeArguments;

// Records its arguments; answers nil then 5.
int NativeRecorder(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    nativeArgumentCount = count;
    nativeArguments.clear();
    for (int i = 0; i < count; ++i) {
        const char* text = arguments[i].GetStringValue();
        nativeArguments += text != nullptr ? text : "?";
        nativeArguments += ",";
    }
    results[0].SetNil();
    results[1].SetNumberValue(5.0f);
    return 2;
}

// Answers 40 results, more than it may.
int NativeMany(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    for (int i = 0; i < 32; ++i) results[i].SetNumberValue(static_cast<float>(i));
    return 40;
}

// Answers a number, a value of an unknown tag and a number: the conversion ends at the unknown tag.
int NativeBadTag(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    results[0].SetNumberValue(1.0f);
    std::memset(static_cast<void*>(&results[1]), 9, 1);
    results[2].SetNumberValue(3.0f);
    return 3;
}

TEST_F(ScriptPackages, NativeFunctionsAreCalledByTheirNumber) {
    AIModelTestSupport::TestNativePackage package(
        "p", {{"record", NativeRecorder}, {"many", NativeMany}, {"bad", NativeBadTag}}, {});
    AIModelTestSupport::TestNativePlugin plugin({&package}, nullptr);
    ASSERT_TRUE(engine->AddNativePlugin(&plugin));
    ASSERT_TRUE(Q3VX::AIVariable::StringPool::Reset(1024));
    // Results nil then 5; the arguments as plug-in values (a handle by its index, unchecked).
    EXPECT_EQ(Eval("( function ( ) local a, b = ai.callNativePluginFunction ( 0, 'y', 3, true, nil ) "
                   "return tostring ( a ) .. ' ' .. b end ) ( )"),
              "nil 5");
    EXPECT_EQ(nativeArgumentCount, 4);
    EXPECT_EQ(nativeArguments, "y,3,?,?,");
    // 40 arguments: the first 32 go. 40 results: 32 come back.
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += (i > 1 ? ", " : "") + std::to_string(i);
    EXPECT_EQ(Eval("select ( '#', ai.callNativePluginFunction ( 0, " + forty + " ) )"), "2");
    EXPECT_EQ(nativeArgumentCount, 32);
    EXPECT_EQ(nativeArguments.substr(nativeArguments.size() - 6), "31,32,");
    EXPECT_EQ(Eval("select ( '#', p.many ( ) )"), "32");
    EXPECT_EQ(Eval("select ( '#', p.bad ( ) )"), "1");
    // The number truncates toward zero; outside the list nothing is called and nothing returned.
    nativeArgumentCount = -1;
    EXPECT_EQ(Eval("select ( '#', ai.callNativePluginFunction ( 1.9 ) )"), "32");
    EXPECT_EQ(Eval("select ( '#', ai.callNativePluginFunction ( -0.5 ) )"), "2");
    EXPECT_EQ(nativeArgumentCount, 0);
    nativeArgumentCount = -1;
    for (const char* number : {"3", "-1", "-1e9", "4294967040"}) {
        EXPECT_EQ(Eval(std::string("select ( '#', ai.callNativePluginFunction ( ") + number + " ) )"), "0") << number;
    }
    EXPECT_EQ(nativeArgumentCount, -1);
    engine->ClearNativePluginFunctions();
}

TEST_F(ScriptPackages, AResetRegistersTheAIPackageWholeAndOthersByUse) {
    Kernel::GetInstance()->SetCurrentGame(game);
    ASSERT_TRUE(engine->Reset());
    const char* count = "( function ( t ) local n = 0 for _ in pairs ( t ) do n = n + 1 end return n end )";
    EXPECT_EQ(Eval(std::string(count) + " ( ai )"), "10");
    EXPECT_EQ(Eval("type ( hashtable )"), "nil");
    // A model that uses one hashtable function gets a package table holding that one.
    AIModel* model = NewModel("Counter");
    AddHandler(model, "onCount", "trace = hashtable.getSize ( hashtable.newInstance ( ) )");
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(Eval(std::string(count) + " ( hashtable )"), "2");
    EXPECT_EQ(Eval("type ( hashtable.getSize )"), "function");
    AIModel* narrow = NewModel("Narrow");
    AddHandler(narrow, "onSize", "trace = hashtable.getSize ( nil )");
    ASSERT_TRUE(engine->Reset());
    ASSERT_TRUE(engine->RegisterAIModel(narrow));
    EXPECT_EQ(Eval(std::string(count) + " ( hashtable )"), "1");
    EXPECT_EQ(Eval("hashtable.getSize ( nil )"), "0");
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

TEST_F(ScriptPackages, ResourceNamesAreQualifiedByTheModelsFolders) {
    const AIModel* menu = NewModel("Menus/Main/MenuAI");
    const AIModel* flat = NewModel("Flat");
    const struct {
        const AIModel* model;
        const char* name;
        const char* qualified;
    } names[] = {
        {menu, "Button", "Menus/Main/Button"}, {menu, "Other/Tex", "Other/Tex"}, {menu, "", "Menus/Main/"},
        {flat, "Button", "Button"},            {nullptr, "Button", "Button"},
    };
    for (const auto& test : names) {
        EXPECT_EQ(Text(QualifyResourceName(String(test.name), test.model)), test.qualified) << test.name;
    }
}

int Throws(lua_State*) { throw std::runtime_error("engine fault"); }

TEST_F(ScriptPackages, AnExceptionBecomesAScriptErrorAtTheWall) {
    lua_register(Lua(), "throws", GuardedScriptFunction<Throws>);
    EXPECT_EQ(Eval("select(2, pcall(throws))"), "engine exception in a script function");
    EXPECT_FALSE(engine->RunString("throws ( )"));
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

}  // namespace

}  // namespace ScriptPackagesTestFile
