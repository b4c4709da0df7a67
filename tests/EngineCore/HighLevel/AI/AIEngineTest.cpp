// Tests of the AI engine on its own: its Lua state (what the base library leaves to scripts), the handle
// table and the end of an outermost call, the frame's collection step and forced collections, the budgets
// of script calls (time, stop requests, memory, log lines) and a Lua panic, the native API and the native
// plug-ins' wrappers across resets.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/NativePluginFixture.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/Q3VX/NativePlugin.h"
#include "Support/EventWait.h"
#include "Support/ScriptBudgets.h"

namespace {

using namespace Nalvora::EngineCore;
using AIModelTestSupport::Eval;
using AIModelTestSupport::TestNativePackage;
using AIModelTestSupport::TestNativePlugin;
using ResourceTestSupport::LogRecorder;

bool HasLine(const LogRecorder& log, const std::string& text) {
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.text == text) return true;
    }
    return false;
}

TEST(AIEngine, ScriptsGetTheBaseLibraryWithoutFilesOrPrecompiledChunks) {
    AIEngine engine;
    lua_State* lua = engine.GetLuaState();
    ASSERT_NE(lua, nullptr);
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"type(print)", "function"},
        {"type(coroutine.create)", "function"},
        {"type(dofile)", "nil"},
        {"type(loadfile)", "nil"},
        {"type(newproxy)", "nil"},
        {"type(require)", "nil"},
        // No other library: the string functions come with the script packages.
        {"type(string)", "nil"},
        {"type(io)", "nil"},
        {"loadstring('return 1 + 1')()", "2"},
        {"loadstring('\\27Lua')", "nil"},
        {"select(2, loadstring('\\27Lua'))", "precompiled chunks are refused"},
        {"select(2, loadstring('return +'))", "[string \"return +\"]:1: unexpected symbol near '+'"},
        {"load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('3') end))()", "3"},
        {"load(coroutine.wrap(function() coroutine.yield('\\27Lua') coroutine.yield('x') end))", "nil"},
        {"select(2, load(coroutine.wrap(function() coroutine.yield('\\27Lua') end)))",
         "precompiled chunks are refused"},
    };
    for (const auto& test : cases) EXPECT_EQ(Eval(lua, test.expression), test.value) << test.expression;
    EXPECT_EQ(lua_gettop(lua), 0);
}

TEST(AIEngine, HandlesCountFromOneUntilTheOutermostCallEnds) {
    AIEngine engine;
    int objects[3];
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindObject, &objects[0], false), 1);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindUser, &objects[1], false), 2);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindScene, &objects[2], false), 3);
    EXPECT_EQ(engine.GetHandleKind(2), static_cast<uint32_t>(kAIHandleKindUser));
    EXPECT_EQ(engine.GetHandleObject(3), &objects[2]);
    EXPECT_EQ(engine.GetHandleKind(0), 0u);
    EXPECT_EQ(engine.GetHandleObject(4), nullptr);
    lua_pushliteral(engine.GetLuaState(), "left by a failed call");
    engine.EndCall();
    EXPECT_EQ(engine.GetHandleCount(), 0u);
    EXPECT_EQ(engine.GetHandleObject(1), nullptr);
    EXPECT_EQ(lua_gettop(engine.GetLuaState()), 0);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindObject, &objects[0], false), 1);
}

TEST(AIEngine, TheEndOfTheCallFreesOwnedObjects) {
    AIEngine engine;
    const uint32_t before = Memory::GetAllocatedBytes();
    const uint32_t blocksBefore = Memory::GetAllocationCount();
    const uint32_t aiBlocksBefore = Memory::GetCategoryBlockCount(kMemoryTagAI);
    // A table made for a script, holding a string, as the packages' constructors make it.
    AIVariableArray* table = Memory::New<AIVariableArray>(kMemoryTagAI);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), aiBlocksBefore + 1);
    AIVariable text;
    // Longer than the largest string pool slot, so that it comes from the heap and goes back to it.
    text.SetStringValue(String(std::string(300, 's').c_str()));
    table->Add(text);
    text.SetType(kAIVariableTypeNil);
    ASSERT_EQ(engine.CreateHandle(kAIHandleKindTable, table, true), 1);
    EXPECT_EQ(engine.GetHandleKind(1), kAIHandleKindTable | kAIHandleOwned);
    int object = 0;
    engine.CreateHandle(kAIHandleKindObject, &object, false);
    engine.EndCall();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
    EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagAI), aiBlocksBefore);
}

// Handles on tables that a script borrows (not owned); each forget is of one table's address.
TEST(AIEngine, AForgottenObjectLeavesEveryHandleOnItEmptyAndNoOther) {
    AIEngine engine;
    AIVariableArray* owned = Memory::New<AIVariableArray>(kMemoryTagAI);
    ASSERT_NE(owned, nullptr);
    char tables[3];
    const auto borrow = [&](void* table) {
        return static_cast<uint32_t>(engine.CreateHandle(kAIHandleKindTable, table, false));
    };
    const uint32_t a1 = borrow(&tables[0]);
    const uint32_t b = borrow(&tables[1]);
    const uint32_t a2 = borrow(&tables[0]);
    const uint32_t ownedHandle = static_cast<uint32_t>(engine.CreateHandle(kAIHandleKindTable, owned, true));
    const uint32_t ownedBorrowed = borrow(owned);
    engine.ForgetHandleObject(&tables[0]);
    EXPECT_EQ(engine.GetHandleObject(a1), nullptr);
    EXPECT_EQ(engine.GetHandleObject(a2), nullptr);
    EXPECT_EQ(engine.GetHandleObject(b), &tables[1]);

    // A table made later at a forgotten address has handles of its own, forgotten with it in turn.
    const uint32_t a3 = borrow(&tables[0]);
    EXPECT_EQ(engine.GetHandleObject(a3), &tables[0]);
    engine.ForgetHandleObject(&tables[2]);
    EXPECT_EQ(engine.GetHandleObject(a3), &tables[0]);
    engine.ForgetHandleObject(&tables[0]);
    EXPECT_EQ(engine.GetHandleObject(a3), nullptr);
    EXPECT_EQ(engine.GetHandleObject(b), &tables[1]);

    // The table's own entry stays, for the end of the call to free it.
    engine.ForgetHandleObject(owned);
    EXPECT_EQ(engine.GetHandleObject(ownedBorrowed), nullptr);
    EXPECT_EQ(engine.GetHandleObject(ownedHandle), owned);

    // The next call starts afresh: a handle on an address that the last call forgot is found again.
    engine.EndCall();
    const uint32_t next = borrow(&tables[1]);
    const uint32_t other = borrow(&tables[0]);
    engine.ForgetHandleObject(&tables[1]);
    EXPECT_EQ(engine.GetHandleObject(next), nullptr);
    EXPECT_EQ(engine.GetHandleObject(other), &tables[0]);
    engine.EndCall();
}

// Thousands of handles, and the same when the index of handles by object cannot grow: every handle on a forgotten
// object reads as empty, every other keeps its object.
TEST(AIEngine, ForgettingStaysExactWithManyHandlesAndWithoutMemory) {
    constexpr uint32_t kCount = 3000;
    static char tables[kCount];
    AIEngine engine;
    // Short of memory first, while the index still has to grow for so many objects.
    for (const bool isShortOfMemory : {true, false}) {
        SCOPED_TRACE(isShortOfMemory ? "short of memory" : "with memory");
        for (uint32_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(engine.CreateHandle(kAIHandleKindTable, &tables[i], false), static_cast<int32_t>(i + 1));
        }
        // The index takes the handles in at the first forget; short of memory, it cannot.
        if (isShortOfMemory) Memory::FailNextAllocations(1);
        for (uint32_t i = 0; i < kCount; i += 3) engine.ForgetHandleObject(&tables[i]);
        if (isShortOfMemory) Memory::FailNextAllocations(0);
        // Handles made after the first forget are taken in at the next.
        const uint32_t late = static_cast<uint32_t>(engine.CreateHandle(kAIHandleKindTable, &tables[1], false));
        engine.ForgetHandleObject(&tables[1]);
        for (uint32_t i = 0; i < kCount; ++i) {
            void* expected = i % 3 == 0 || i == 1 ? nullptr : &tables[i];
            ASSERT_EQ(engine.GetHandleObject(i + 1), expected) << i;
        }
        EXPECT_EQ(engine.GetHandleObject(late), nullptr);
        engine.EndCall();
    }
}

TEST(AIEngine, TheFrameStepCollectsIncrementallyAndAForcedCollectionWhole) {
    AIEngine engine;
    ASSERT_TRUE(engine.RunString("garbage = {} for i = 1, 20000 do garbage[i] = { i } end garbage = nil"));
    const uint32_t used = engine.GetLuaMemoryUsed();
    // Steps of the frame end, each a bounded part of a cycle, give the garbage back over a few frames.
    for (int frame = 0; frame < 200 && engine.GetLuaMemoryUsed() * 2 > used; ++frame) engine.EndFrame();
    EXPECT_LT(engine.GetLuaMemoryUsed() * 2, used);
    engine.CollectGarbage(true);
    EXPECT_EQ(engine.GetLuaGCThreshold(), 2 * engine.GetLuaMemoryUsed());
}

// The budgets of the process set for one test and put back after it (the tests' own, ScriptBudgets.h).
class ScriptBudgets : public ::testing::Test {
protected:
    void TearDown() override {
        AIEngine::SetMemoryBudget(TestFixtures::kTestMemoryBudgetMB);
        AIEngine::SetCallTimeBudget(TestFixtures::kTestCallTimeBudgetMs);
        AIEngine::SetLogLinesPerFrame(AIEngine::kDefaultLogLinesPerFrame);
    }
    // Calls the global function; true when it ran without error. The stack is left empty.
    static bool Call(AIEngine& engine, const char* function) {
        const Array<String, kMemoryTagAI> noFolders;
        const bool isRun = engine.CallScriptFunction(noFolders, String(), function, 0, nullptr);
        engine.EndCall();
        return isRun;
    }
};

TEST_F(ScriptBudgets, ACallThatNeverReturnsIsStoppedAndLoggedWithItsName) {
    AIEngine::SetCallTimeBudget(100);
    AIEngine engine;
    ASSERT_TRUE(engine.RunString(
        "function spin ( ) while true do end end "
        // A script's own protected calls cannot keep it going.
        "function shield ( ) while true do pcall ( function ( ) while true do end end ) end end "
        "function tick ( ) ticks = ( ticks or 0 ) + 1 end"));
    LogRecorder log;
    EXPECT_FALSE(Call(engine, "spin"));
    EXPECT_TRUE(HasLine(log, "Script call 'spin' stopped: it ran past its time budget (100 ms)"));
    // Once per kind and frame.
    EXPECT_FALSE(Call(engine, "shield"));
    EXPECT_EQ(log.Get().size(), 1u);
    engine.EndFrame();
    EXPECT_FALSE(Call(engine, "shield"));
    EXPECT_TRUE(HasLine(log, "Script call 'shield' stopped: it ran past its time budget (100 ms)"));
    // The state goes on serving calls.
    EXPECT_TRUE(Call(engine, "tick"));
    EXPECT_EQ(Eval(engine.GetLuaState(), "ticks"), "1");
}

TEST_F(ScriptBudgets, ACallRunsPastItsMemoryBudgetIntoACaughtError) {
    AIEngine::SetMemoryBudget(8);
    AIEngine engine;
    ASSERT_TRUE(engine.RunString("function hoard ( ) local t = { } local i = 0 "
                                 "while true do i = i + 1 t[i] = { i } end end"));
    LogRecorder log;
    EXPECT_FALSE(Call(engine, "hoard"));
    EXPECT_TRUE(HasLine(log, "Script call 'hoard' stopped: it ran out of script memory (budget 8 MB)"));
    engine.CollectGarbage(true);
    EXPECT_LT(engine.GetLuaMemoryUsed(), 1024u);
    // The engine's own pushes between calls are not held to the budget; scripts run again.
    EXPECT_TRUE(engine.RunString("after = 1"));
    EXPECT_EQ(Eval(engine.GetLuaState(), "after"), "1");
}

// Set by the script function spinning ( ), which the stop test's script calls once it runs.
std::atomic<bool> g_isSpinning{false};
int MarkSpinning(lua_State*) {
    g_isSpinning = true;
    return 0;
}

TEST_F(ScriptBudgets, AStopRequestStopsTheRunningCall) {
    AIEngine::SetCallTimeBudget(0);
    AIEngine engine;
    lua_register(engine.GetLuaState(), "spinning", MarkSpinning);
    ASSERT_TRUE(engine.RunString("function spin ( ) spinning ( ) while true do end end"));
    LogRecorder log;
    // What the player's signal handler does while a script runs.
    std::thread stopper([] {
        TestFixtures::WaitUntil([] { return g_isSpinning.load(); });
        AIEngine::RequestScriptStop();
    });
    EXPECT_FALSE(Call(engine, "spin"));
    stopper.join();
    EXPECT_TRUE(HasLine(log, "Script call 'spin' stopped: the player is stopping"));
    // Calls made afterwards (those of the shutdown) run, on a short leash.
    engine.EndFrame();
    EXPECT_FALSE(Call(engine, "spin"));
    EXPECT_TRUE(HasLine(log, "Script call 'spin' stopped: it ran past its time budget (500 ms)"));
}

TEST_F(ScriptBudgets, ScriptLogLinesPastTheFrameBudgetAreDroppedAndCounted) {
    AIEngine::SetLogLinesPerFrame(3);
    AIEngine engine;
    LogRecorder log;
    std::vector<bool> admitted;
    for (int i = 0; i < 5; ++i) admitted.push_back(engine.AdmitScriptLogLine());
    EXPECT_EQ(admitted, (std::vector<bool>{true, true, true, false, false}));
    engine.EndFrame();
    EXPECT_TRUE(HasLine(log, "2 messages dropped"));
    EXPECT_TRUE(engine.AdmitScriptLogLine());
    engine.EndFrame();
    EXPECT_EQ(log.Get().size(), 1u);
}

TEST(AIEngineDeathTest, ALuaPanicLogsAndEndsTheProcessWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AIEngine engine;
            lua_State* lua = engine.GetLuaState();
            lua_pushliteral(lua, "raised outside any protected call");
            lua_error(lua);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(AIEngine, TheNativeAPIIsRegisteredOnceForTheProcess) {
    LogRecorder log;
    {
        AINativeAPI api;
        AIEngine first;
        AIEngine second;
        EXPECT_TRUE(first.SetNativeAPI(&api));
        EXPECT_TRUE(HasLine(log, "Registered 1579 native API functions"));
        EXPECT_EQ(AINativeAPI::GetCurrent(), &api);
        log.Clear();
        // Another game's engine, given the same table, keeps none and registers nothing again.
        EXPECT_FALSE(second.SetNativeAPI(&api));
        EXPECT_EQ(second.GetNativeAPI(), nullptr);
        EXPECT_FALSE(HasLine(log, "Registered 1579 native API functions"));
        EXPECT_FALSE(first.SetNativeAPI(nullptr));
    }
    EXPECT_EQ(AINativeAPI::GetCurrent(), nullptr);
}

// --- Native plug-ins ---

int NativeNothing(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

class RecordingEngineAPI : public Q3VX::AIEngineAPI {
public:
    void SetFunction(uint32_t, Q3VX::AINativeFunction) override { ++calls; }
    int calls = 0;
};

NativePluginConstant Constant(const char* name, Q3VX::AIVariable value) { return NativePluginConstant{name, value}; }

TEST(AIEngine, PluginWrappersAreNumberedAcrossPluginsAndAgainAfterAReset) {
    Q3VX::AIVariable nullText;
    nullText.SetStringValue(nullptr);
    Q3VX::AIVariable text;
    text.SetStringValue("text");
    TestNativePackage p1("p1", {{"f", NativeNothing}, {"g", NativeNothing}},
                         {Constant("kTwo", Q3VX::AIVariable::Number(2.0f)), Constant("kNull", nullText),
                          Constant("kText", text), Constant("kNil", Q3VX::AIVariable())});
    TestNativePackage p2("p2", {{"h", NativeNothing}}, {});
    // Names that cannot be Lua names get no Lua text.
    TestNativePackage badPackage("p 3", {{"x", NativeNothing}}, {});
    TestNativePackage badFunction("p4", {{"x-y", NativeNothing}, {"z", NativeNothing}}, {});
    RecordingEngineAPI pluginAPI;
    TestNativePlugin first({&p1}, nullptr);
    // A null package is passed over.
    TestNativePlugin second({nullptr, &p2, &badPackage, &badFunction}, &pluginAPI);

    LogRecorder log;
    AIEngine engine;
    EXPECT_TRUE(engine.AddNativePlugin(&first));
    EXPECT_FALSE(engine.AddNativePlugin(&first));
    EXPECT_TRUE(engine.AddNativePlugin(&second));
    EXPECT_FALSE(engine.AddNativePlugin(nullptr));
    EXPECT_EQ(engine.GetNativePluginCount(), 2u);
    // The plug-in's own table received the engine's functions.
    EXPECT_TRUE(HasLine(log, "Registered 1579 native API functions"));
    EXPECT_TRUE(HasLine(log, "Native plugin package 'p 3' is not a Lua name: left out"));
    EXPECT_TRUE(HasLine(log, "Native plugin function 'p4.x-y' is not a Lua name: no wrapper"));

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as added" : "after Reset");
        lua_State* lua = engine.GetLuaState();
        // Each wrapper passes its number and its arguments to the ai package's forwarder.
        ASSERT_TRUE(
            engine.RunString("ai = { callNativePluginFunction = function ( n, ... ) "
                             "return n .. ':' .. select ( '#', ... ) end }"));
        EXPECT_EQ(Eval(lua, "p1.f()"), "0:0");
        EXPECT_EQ(Eval(lua, "p1.g(1, 2)"), "1:2");
        EXPECT_EQ(Eval(lua, "p2.h()"), "2:0");
        EXPECT_EQ(Eval(lua, "p4.z()"), "3:0");
        EXPECT_EQ(Eval(lua, "p4['x-y']"), "nil");
        EXPECT_EQ(Eval(lua, "p1.kTwo"), "2");
        EXPECT_EQ(Eval(lua, "type(p1.kNull) .. '[' .. p1.kNull .. ']'"), "string[]");
        EXPECT_EQ(Eval(lua, "p1.kText"), "text");
        EXPECT_EQ(Eval(lua, "p1.kNil"), "nil");
        ASSERT_EQ(engine.GetNativeFunctionCount(), 4u);
        EXPECT_EQ(engine.GetNativeFunctionAt(2), p2.GetFunctionAt(0));
        EXPECT_EQ(engine.GetNativeFunctionAt(4), nullptr);
        EXPECT_EQ(engine.GetNativeConstantCount(), 4u);
        ASSERT_TRUE(engine.Reset());
    }
    engine.ClearNativePluginFunctions();
    EXPECT_EQ(engine.GetNativePluginCount(), 0u);
    EXPECT_EQ(engine.GetNativeFunctionCount(), 0u);
}

}  // namespace
