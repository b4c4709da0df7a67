// Tests of AI model instances running in Lua: the first-run sequence and the frames (as a trace the
// handlers write), handler arguments, failing handlers and their messages, state changes, the running stack
// with an immediate nested call, resets and a new Lua state, and the initial values' record.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "Support/ScriptBudgets.h"

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

class AIModelInstanceTest : public AIHostFixture {
protected:
    // A model whose handlers and state callbacks write the trace: onInit, onActivate, onEnterFrame, and the
    // initial state idle.
    AIModel* NewTracingModel(const char* name) {
        AIModel* model = NewModel(name);
        AddHandler(model, "onInit", Trace("onInit"));
        AddHandler(model, "onActivate", Trace("onActivate"));
        AddHandler(model, "onEnterFrame", Trace("onEnterFrame"));
        AddState(model, "idle", Trace("idle_onEnter"), Trace("idle_onLoop"), Trace("idle_onLeave"));
        model->SetInitialStateAt(0);
        return model;
    }
};

TEST_F(AIModelInstanceTest, TheFirstUpdateInitialisesAndTheNextRunTheFrame) {
    AIModel* hero = NewTracingModel("Hero");

    Object owner;
    AIController controller;
    controller.SetOwnerObject(&owner);
    AIModelInstance* instance = controller.AddModel(hero);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetCurrentState(), -1);
    EXPECT_TRUE(controller.Update());
    EXPECT_EQ(TakeTrace(), "onInit;onActivate;idle_onEnter;");
    EXPECT_TRUE(instance->IsInitialized());
    EXPECT_TRUE(controller.Update());
    EXPECT_EQ(TakeTrace(), "onEnterFrame;idle_onLoop;");

    // A reset instance leaves its state first, then starts again.
    controller.ResetAll();
    EXPECT_TRUE(controller.Update());
    EXPECT_EQ(TakeTrace(), "idle_onLeave;onInit;onActivate;idle_onEnter;");

    // A disabled instance runs nothing, and its controller skips it.
    instance->SetEnabled(false);
    EXPECT_FALSE(instance->Update());
    EXPECT_TRUE(controller.Update());
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(AIModelInstance::GetRunningCount(), 0u);
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

TEST_F(AIModelInstanceTest, OnlyAnActiveObjectActivatesItsModels) {
    AIModel* hero = NewTracingModel("Hero");

    GamePlayer* user = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->GetAIController(), nullptr);
    AIModelInstance* userInstance = user->GetAIController()->AddModel(hero);
    ASSERT_NE(userInstance, nullptr);
    EXPECT_EQ(userInstance->GetOwnerUser(), user);
    user->GetAIController()->Update();
    EXPECT_EQ(TakeTrace(), "onInit;idle_onEnter;");
    user->GetAIController()->Activate();
    user->GetAIController()->Deactivate();
    EXPECT_EQ(TakeTrace(), "onActivate;");

    Object inactive;
    inactive.SetState(0);
    AIController controller;
    controller.SetOwnerObject(&inactive);
    controller.AddModel(hero);
    controller.Update();
    EXPECT_EQ(TakeTrace(), "onInit;idle_onEnter;");
}

TEST_F(AIModelInstanceTest, HandlersReceiveWhatLuaCanHold) {
    AIModel* model = NewModel("Args");
    AddHandler(model, "onArgs",
               "local t = { ... } trace = tostring ( t[1] ) .. '|' .. tostring ( t[2] ) .. '|' .. tostring ( t[3] ) .. "
               "'|' .. tostring ( t[4] ) .. '|' .. type ( t[5] ) .. '|' .. select ( '#', ... )");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);

    AIVariable arguments[5];
    arguments[0].SetNumberValue(1.5f);
    arguments[1].SetStringValue(String("abc"));
    arguments[2].SetBooleanValue(true);
    // A reference to an object the game does not have (any more).
    arguments[4].SetObjectReference(0, 0x80000010u);
    EXPECT_TRUE(instance->CallHandler("onArgs", 5, arguments));
    EXPECT_EQ(TakeTrace(), "1.5|abc|true|nil|nil|5");

    // A live object arrives as a handle.
    Object* object = KernelServices::GetObjectFactory()->CreateObject(kTypeDummy, 0x80000010u);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(game->RegisterRuntimeObject(0x80000010u, object));
    EXPECT_TRUE(instance->CallHandler("onArgs", 5, arguments));
    EXPECT_EQ(TakeTrace(), "1.5|abc|true|nil|userdata|5");
    game->DestroyRuntimeObject(0x80000010u, false, false);
    object->Release();

    // A name the model lacks runs nothing and leaves a new instance uninitialised.
    AIController other;
    AIModelInstance* fresh = other.AddModel(model);
    EXPECT_FALSE(fresh->CallHandler("onMissing", 0, nullptr));
    EXPECT_FALSE(fresh->CallHandler(nullptr, 0, nullptr));
    EXPECT_FALSE(fresh->IsInitialized());
}

TEST_F(AIModelInstanceTest, AFailingHandlerAnswersFalseSilentlyAndItsMessageNamesIt) {
    AIModel* model = NewModel("Hero");
    AddHandler(model, "onFail", "local x = nil + 1");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);
    ASSERT_TRUE(engine->RegisterAIModel(model));

    LogRecorder log;
    EXPECT_FALSE(instance->CallHandler("onFail", 0, nullptr));
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(lua_gettop(Lua()), 0);

    // Inside a call the message waits on the stack until the outermost call ends.
    EXPECT_FALSE(engine->CallScriptFunction(model->GetFolders(), model->GetShortName(), "onFail", 0, nullptr));
    ASSERT_GE(lua_gettop(Lua()), 1);
    const std::string message = lua_tostring(Lua(), -1);
    EXPECT_EQ(message, "[Handler] Hero.onFail (line 2): attempt to perform arithmetic on a nil value");
    engine->EndCall();
    EXPECT_EQ(lua_gettop(Lua()), 0);
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(AIModelInstanceTest, StateChanges) {
    AIModel* model = NewModel("Walker");
    AddState(model, "calm", Trace("calm_onEnter"), "", Trace("calm_onLeave"));
    AddState(model, "free", Trace("free_onEnter"), "", "");
    AddState(model, "stuck", "", "", "error ( 'stays' )");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);

    // A disabled instance changes nothing and stays uninitialised.
    instance->SetEnabled(false);
    EXPECT_FALSE(instance->ChangeState("calm"));
    EXPECT_FALSE(instance->IsInitialized());
    instance->SetEnabled(true);

    EXPECT_FALSE(instance->ChangeState("nowhere"));
    EXPECT_TRUE(instance->ChangeState("calm"));
    EXPECT_EQ(TakeTrace(), "calm_onEnter;");
    // The current state is neither left nor entered again.
    EXPECT_TRUE(instance->ChangeState("calm"));
    EXPECT_EQ(TakeTrace(), "");
    // An empty onEnter is not run.
    EXPECT_TRUE(instance->ChangeState("stuck"));
    EXPECT_EQ(TakeTrace(), "calm_onLeave;");
    // A failing onLeave keeps the old state.
    const int32_t stuck = instance->GetCurrentState();
    EXPECT_FALSE(instance->ChangeState("free"));
    EXPECT_EQ(instance->GetCurrentState(), stuck);
    EXPECT_EQ(TakeTrace(), "");

    // A state name too long for its function names runs nothing.
    const std::string longName(AIModelInstance::kMaxStateNameLength + 1, 's');
    EXPECT_FALSE(instance->RunStateOnEnter(longName.c_str()));
    EXPECT_TRUE(instance->RunStateOnEnter("free"));
    EXPECT_EQ(TakeTrace(), "free_onEnter;");
}

// --- An immediate call of another instance's handler from inside a handler ---

struct NestedCall {
    AIModelInstance* caller = nullptr;
    AIModelInstance* callee = nullptr;
    AIEngine* engine = nullptr;
    bool isCallerCurrentBefore = false;
    bool isCalleeCurrentInside = false;
    bool isCallerCurrentAfter = false;
    uint32_t handlesAfter = 0;
};
NestedCall g_nested;

int CallOther(lua_State*) {
    g_nested.isCallerCurrentBefore = AIModelInstance::GetCurrent() == g_nested.caller;
    g_nested.callee->CallHandler("onPing", 0, nullptr);
    g_nested.isCallerCurrentAfter = AIModelInstance::GetCurrent() == g_nested.caller;
    g_nested.handlesAfter = g_nested.engine->GetHandleCount();
    return 0;
}

int RecordCurrent(lua_State*) {
    g_nested.isCalleeCurrentInside = AIModelInstance::GetCurrent() == g_nested.callee;
    return 0;
}

TEST_F(AIModelInstanceTest, ANestedCallRunsOnTheStackAndTheOutermostEndsIt) {
    AIModel* first = NewModel("X");
    AddHandler(first, "onGo", "callOther ( ) trace = tostring ( this == X )");
    AIModel* second = NewModel("Y");
    AddHandler(second, "onPing", "recordCurrent ( ) pinged = tostring ( this == Y )");
    AIController controller;
    g_nested = NestedCall();
    g_nested.caller = controller.AddModel(first);
    g_nested.callee = controller.AddModel(second);
    g_nested.engine = engine;
    lua_register(Lua(), "callOther", CallOther);
    lua_register(Lua(), "recordCurrent", RecordCurrent);

    // The caller's object argument makes a handle that lives until the caller returns.
    Object* object = KernelServices::GetObjectFactory()->CreateObject(kTypeDummy, 0x80000011u);
    ASSERT_TRUE(game->RegisterRuntimeObject(0x80000011u, object));
    AIVariable argument;
    argument.SetObjectValue(object);
    EXPECT_TRUE(g_nested.caller->CallHandler("onGo", 1, &argument));
    EXPECT_TRUE(g_nested.isCallerCurrentBefore);
    EXPECT_TRUE(g_nested.isCalleeCurrentInside);
    EXPECT_TRUE(g_nested.isCallerCurrentAfter);
    EXPECT_EQ(g_nested.handlesAfter, 1u);
    // `this` followed the running instance down and back.
    EXPECT_EQ(Eval("pinged"), "true");
    EXPECT_EQ(TakeTrace(), "true");
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    EXPECT_EQ(AIModelInstance::GetCurrent(), nullptr);
    game->DestroyRuntimeObject(0x80000011u, false, false);
    object->Release();
}

// Calls look the model's table and function up afresh each time and point `this` at the table, whatever a
// script did to them between calls, with or without string arguments.
TEST_F(AIModelInstanceTest, EachCallFindsWhatTheScriptsLeft) {
    AIModel* model = NewModel("Pack/Hero");
    AddHandler(model, "onHit",
               "local n = ... trace = ( trace or '' ) .. 'a' .. tostring ( n ) .. tostring ( this == Pack.Hero ) .. ';'");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);
    AIVariable number;
    number.SetNumberValue(1.0f);
    AIVariable text;
    text.SetStringValue(String("s"));
    // Too long to be kept interned: every call sets it up inside the protected call.
    const std::string longValue(40, 'L');
    AIVariable longText;
    longText.SetStringValue(String(longValue.c_str()));
    for (const AIVariable* argument : {&number, &text, &longText}) {
        SCOPED_TRACE(argument == &number ? "number" : argument == &text ? "string" : "long string");
        EXPECT_TRUE(instance->CallHandler("onHit", 1, argument));
        const std::string value = argument == &number ? "1" : argument == &text ? "s" : longValue;
        EXPECT_EQ(TakeTrace(), "a" + value + "true;");
        // A handler replaced by a script runs in its new form.
        ASSERT_EQ(Eval("pcall(loadstring(\"Pack.Hero.onHit = function ( n ) trace = 'b' .. tostring ( n ) .. "
                       "tostring ( this == Pack.Hero ) end\"))"),
                  "true");
        EXPECT_TRUE(instance->CallHandler("onHit", 1, argument));
        EXPECT_EQ(TakeTrace(), "b" + value + "true");
        // `this` taken away, or pointing elsewhere, comes back.
        for (const char* change : {"this = nil", "this = 5"}) {
            ASSERT_EQ(Eval(std::string("pcall(loadstring('") + change + "'))"), "true");
            EXPECT_TRUE(instance->CallHandler("onHit", 1, argument));
            EXPECT_EQ(TakeTrace(), "b" + value + "true");
        }
        // A model table a script replaced is the one called, and a removed handler is missing.
        ASSERT_EQ(Eval("pcall(loadstring(\"Pack.Hero = { onHit = function ( n ) trace = 'c' .. tostring ( this.tag ) "
                       "end, tag = 't' }\"))"),
                  "true");
        EXPECT_TRUE(instance->CallHandler("onHit", 1, argument));
        EXPECT_EQ(TakeTrace(), "ct");
        ASSERT_EQ(Eval("pcall(loadstring('Pack.Hero.onHit = nil'))"), "true");
        EXPECT_FALSE(instance->CallHandler("onHit", 1, argument));
        EXPECT_EQ(TakeTrace(), "");
        EXPECT_EQ(Eval("this == Pack.Hero"), "true");
        // The model's first function again, for the next round.
        ASSERT_EQ(Eval("pcall(loadstring(\"Pack.Hero = { onHit = function ( n ) trace = ( trace or '' ) .. 'a' .. "
                       "tostring ( n ) .. tostring ( this == Pack.Hero ) .. ';' end }\"))"),
                  "true");
    }
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

// Calls keep what they found last (the handler's place in the model's table, the model's names, the function
// name's Lua string) and still follow every change made between two calls or by the handler itself, for a
// model with and without a folder: what the second call runs, and whether it runs.
TEST_F(AIModelInstanceTest, WhatACallKeepsFollowsEachChangeBetweenCalls) {
    // The handler appends 'a', the value of this.tag and whether `this` is the model's table.
    const std::string body = "trace = ( trace or '' ) .. 'a' .. tostring ( this.tag ) .. tostring ( this == M ) .. ';'";
    // The text with each M replaced by the model's table.
    const auto forTable = [](std::string text, const std::string& table) {
        for (size_t at = text.find('M'); at != std::string::npos; at = text.find('M', at + table.size()))
            text.replace(at, 1, table);
        return text;
    };
    struct Case {
        const char* name;
        // Lua run between the calls (M stands for the model's table), or a change made to the model.
        const char* script;
        enum { kScript, kRename, kRenameBack, kHandlerRemoved, kHandlerAddedBefore } change;
        bool isRun;
        const char* trace;
    } cases[] = {
        {"handler reassigned", "M.onHit = function () trace = 'new' end", Case::kScript, true, "new"},
        {"handler reassigned through this", "this.onHit = function () trace = 'this' end", Case::kScript, true, "this"},
        {"handler removed", "M.onHit = nil", Case::kScript, false, ""},
        {"handler not a function", "M.onHit = 5", Case::kScript, false, ""},
        {"a field of this replaced", "this.tag = 'changed'", Case::kScript, true, "achangedtrue;"},
        {"this replaced", "this = { tag = 'other', onHit = function () trace = 'other' end }", Case::kScript, true,
         "aniltrue;"},
        {"this removed", "this = nil", Case::kScript, true, "aniltrue;"},
        {"model table replaced", "M = { tag = 'new', onHit = function () trace = 'table' .. tostring ( this == M ) end }",
         Case::kScript, true, "tabletrue"},
        {"model table removed", "M = nil", Case::kScript, false, ""},
        {"handler replaced by itself", "M.onHit = function () M.onHit = function () trace = 'second' end end",
         Case::kScript, true, ""},
        {"model renamed", "", Case::kRename, false, ""},
        {"model renamed and back", "", Case::kRenameBack, true, "aniltrue;"},
        {"handler taken out of the model", "", Case::kHandlerRemoved, false, ""},
        {"another handler added before it", "", Case::kHandlerAddedBefore, true, "aniltrue;"},
    };
    int serial = 0;
    for (const char* folder : {"", "Pack/"}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(folder) + test.name);
            const std::string shortName = "Cached" + std::to_string(++serial);
            const std::string path = std::string(folder) + shortName;
            const std::string table = *folder != '\0' ? "Pack." + shortName : shortName;
            AIModel* model = NewModel(path);
            AddHandler(model, "onHit", forTable(body, table));
            AIController controller;
            AIModelInstance* instance = controller.AddModel(model);
            // The first call enters the model into Lua; the second runs from what the first kept.
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(instance->CallHandler("onHit", 0, nullptr));
                EXPECT_EQ(TakeTrace(), "aniltrue;");
            }
            const std::string script = forTable(test.script, table);
            switch (test.change) {
                case Case::kScript:
                    ASSERT_EQ(Eval("pcall(loadstring(\"" + script + "\"))"), "true");
                    break;
                case Case::kRename:
                case Case::kRenameBack:
                    model->SetName(String((path + "Renamed").c_str()));
                    if (test.change == Case::kRenameBack) model->SetName(String(path.c_str()));
                    break;
                case Case::kHandlerRemoved:
                    // Another handler takes its place in the table.
                    AddHandler(model, "onAaa", "trace = 'wrong'");
                    ASSERT_TRUE(model->GetHandlers().Remove(String("onHit")));
                    break;
                case Case::kHandlerAddedBefore:
                    AddHandler(model, "onAaa", "trace = 'wrong'");
                    break;
            }
            if (std::string(test.name) == "handler replaced by itself") {
                // The call that replaced it ran the old function; the next runs the new one.
                EXPECT_TRUE(instance->CallHandler("onHit", 0, nullptr));
                EXPECT_EQ(TakeTrace(), "");
                EXPECT_TRUE(instance->CallHandler("onHit", 0, nullptr));
                EXPECT_EQ(TakeTrace(), "second");
                continue;
            }
            EXPECT_EQ(instance->CallHandler("onHit", 0, nullptr), test.isRun);
            EXPECT_EQ(TakeTrace(), test.trace);
            EXPECT_EQ(lua_gettop(Lua()), 0);
            // The resource lists know the model by its name.
            if (test.change == Case::kRename) model->SetName(String(path.c_str()));
        }
    }
}

// Short string arguments are kept interned in the Lua state between calls, a few at a time: whether a string
// is met first, again, after another took its place (in another call or the same one), or in a new Lua state,
// the handler gets its text.
TEST_F(AIModelInstanceTest, StringArgumentsArriveAsSentWhateverWasInternedBefore) {
    AIModel* model = NewModel("Echo");
    AddHandler(model, "onEcho",
               "local s, n, u = ...\ntrace = ( trace or '' ) .. s .. '/' .. tostring ( n ) .. '/' .. u .. ';'");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);
    const auto echo = [&](int first, int count) {
        std::string expected;
        AIVariable arguments[3];
        arguments[1].SetNumberValue(2.0f);
        for (int i = first; i < first + count; ++i) {
            const std::string text = i % 7 == 0 ? "" : "t" + std::to_string(i);
            const std::string other = "u" + std::to_string(i % 50);
            arguments[0].SetStringValue(String(text.c_str()));
            arguments[2].SetStringValue(String(other.c_str()));
            EXPECT_TRUE(instance->CallHandler("onEcho", 3, arguments));
            expected += text + "/2/" + other + ";";
        }
        return expected;
    };
    // More strings than are kept, so that slots are taken over, then the same ones again.
    std::string expected = echo(0, 300);
    expected += echo(0, 300);
    expected += echo(250, 10);
    EXPECT_EQ(TakeTrace(), expected);
    ASSERT_TRUE(engine->Reset());
    expected = echo(250, 10);
    EXPECT_EQ(TakeTrace(), expected);
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

// A call from inside a handler that has filled the script memory to its ceiling: the string argument can be
// neither interned nor pushed. The call fails with the memory report, nothing is kept half made, and the same
// string arrives once memory is back.
int CallEchoWithAFreshString(lua_State*) {
    AIVariable argument;
    argument.SetStringValue(String("fresh-string-of-24-bytes"));
    g_nested.isCalleeCurrentInside = g_nested.callee->CallHandler("onEcho", 1, &argument);
    return 0;
}

TEST_F(AIModelInstanceTest, AStringThatFindsNoMemoryFailsOnlyItsCall) {
    AIModel* filler = NewModel("Filler");
    // Pieces of 64 KB down to 1 byte (each made unique by its number) fill the memory, the collector stopped
    // so that nothing is freed; the holder's slots and the global set at the end are made first, so that
    // nothing after the filling allocates.
    AddHandler(filler, "onFill",
               "filled = 0\n"
               "local slots = '0, ' for i = 1, 12 do slots = slots .. slots end\n"
               "local keep = loadstring ( 'return { ' .. slots .. '}' ) ( )\n"
               "local units = { 'x' } for k = 2, 17 do units[k] = units[k - 1] .. units[k - 1] end\n"
               "local count = 0\n"
               "local function add ( piece ) count = count + 1 keep[count] = piece .. count end\n"
               "collectgarbage ( 'stop' )\n"
               "for k = 17, 1, -1 do while count < 4096 and pcall ( add, units[k] ) do end end\n"
               "callEcho ( )\n"
               "collectgarbage ( 'restart' )\n"
               "filled = count");
    AIModel* echo = NewModel("Echo");
    AddHandler(echo, "onEcho", "local s = ...\ntrace = s");
    AIController controller;
    g_nested = NestedCall();
    AIModelInstance* fill = controller.AddModel(filler);
    g_nested.callee = controller.AddModel(echo);
    // Both models in Lua before the memory is filled.
    ASSERT_TRUE(g_nested.callee->CallHandler("onEcho", 0, nullptr));
    lua_register(Lua(), "callEcho", CallEchoWithAFreshString);
    AIEngine::SetMemoryBudget(8);
    LogRecorder log;
    g_nested.isCalleeCurrentInside = true;
    EXPECT_TRUE(fill->CallHandler("onFill", 0, nullptr));
    AIEngine::SetMemoryBudget(TestFixtures::kTestMemoryBudgetMB);
    EXPECT_FALSE(g_nested.isCalleeCurrentInside);
    bool isReported = false;
    for (const LogRecorder::Line& line : log.Get()) {
        isReported = isReported || line.text == "Script call 'Echo.onEcho' stopped: it ran out of script memory "
                                                "(budget 8 MB)";
    }
    EXPECT_TRUE(isReported);
    EXPECT_LT(std::stoi(Eval("filled")), 4096);
    EXPECT_EQ(lua_gettop(Lua()), 0);
    // Twice: the first sets it up, the second takes what the first kept.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(CallEchoWithAFreshString(Lua()) == 0 && g_nested.isCalleeCurrentInside);
        EXPECT_EQ(Eval("trace"), "fresh-string-of-24-bytes");
        ASSERT_EQ(Eval("pcall(loadstring('trace = nil'))"), "true");
    }
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

TEST_F(AIModelInstanceTest, AModelRunsAgainInTheStateAfterAReset) {
    AIModel* model = NewModel("Again");
    AddHandler(model, "onPing", "log.message ( 'ping ', application.getTotalFrameTime ( ) )");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);

    LogRecorder log;
    EXPECT_TRUE(instance->CallHandler("onPing", 0, nullptr));
    ASSERT_TRUE(engine->IsModelRegistered(model));
    ASSERT_TRUE(engine->Reset());
    EXPECT_FALSE(engine->IsModelRegistered(model));
    // The model's code was released into the old state: its source serves the new one, with the script
    // functions it uses.
    EXPECT_TRUE(instance->CallHandler("onPing", 0, nullptr));
    size_t pings = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.text == "ping 0" && line.category == kLogCategoryScripting) ++pings;
    }
    EXPECT_EQ(pings, 2u);
    EXPECT_TRUE(engine->IsModelRegistered(model));
}

TEST_F(AIModelInstanceTest, VariablesComeFromInitialValuesThenTheTemplates) {
    AIModel* model = NewModel("Vars");
    AddVariable(model, "speed", 2.0f);
    AddVariable(model, "size", 5.0f);
    Add(model->GetVariables(), "doc").value.SetType(kAIVariableTypeXML);
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);
    ASSERT_EQ(instance->GetVariableCount(), 3u);
    EXPECT_FLOAT_EQ(instance->FindVariable(String("speed"))->GetNumberValue(), 2.0f);
    // An empty document gets a root element named xml.
    const XMLObject* document = instance->FindVariable(String("doc"))->GetXMLValue();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetRootElement(), nullptr);
    EXPECT_EQ(Text(document->GetRootElement()->GetName()), "xml");

    // The record: one value, then a name the model does not declare, then one that would be read.
    const std::string bytes = FileBytes()
                                  .U8(3)
                                  .Str("speed").U8(kAIVariableTypeNumber).F32(9.0f)
                                  .Str("gone").U8(kAIVariableTypeNumber).F32(1.0f)
                                  .Str("size").U8(kAIVariableTypeNumber).F32(7.0f)
                                  .Get();
    ASSERT_TRUE(folder.Write("values.bin", bytes));
    File file;
    ASSERT_TRUE(file.OpenForLoad(folder.Path("values.bin").c_str(), true));
    EXPECT_FALSE(instance->ReadInitialValues(file, 3));
    ASSERT_EQ(instance->GetInitialValues().GetCount(), 1u);
    instance->Reset();
    EXPECT_FLOAT_EQ(instance->FindVariable(String("speed"))->GetNumberValue(), 9.0f);
    EXPECT_FLOAT_EQ(instance->FindVariable(String("size"))->GetNumberValue(), 5.0f);

    // Copies carry the initial values; a copy from itself keeps them.
    AIController copies;
    AIModelInstance* copy = copies.AddModel(model);
    copy->CopyInitialValuesFrom(instance);
    copy->CopyInitialValuesFrom(copy);
    ASSERT_EQ(copy->GetInitialValues().GetCount(), 1u);
    copy->Reset();
    EXPECT_FLOAT_EQ(copy->FindVariable(String("speed"))->GetNumberValue(), 9.0f);
}

}  // namespace

namespace {

using AIModelInstanceDeathTest = AIModelInstanceTest;

// An exit() in the middle of a call (what Xlib and the interpreter do on fatal errors) runs the static
// destructors while the Kernel is up and the running stack holds the instance: none of them may tear the
// engine down under the others.
TEST_F(AIModelInstanceDeathTest, AnExitInTheMiddleOfACallEndsWithItsOwnStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AIModel* model = NewModel("Hero");
    AddHandler(model, "onExit", "");
    AIController controller;
    AIModelInstance* instance = controller.AddModel(model);
    EXPECT_EXIT(
        {
            AIModelInstance::PushRunning(instance);
#if defined(__SANITIZE_ADDRESS__)
            // The engine is up and everything it holds is reachable now; the static destructors below free
            // what the leak check at the exit would look through, so it runs here instead. Memory errors of
            // the destructors are still caught.
            __lsan_do_leak_check();
#endif
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
