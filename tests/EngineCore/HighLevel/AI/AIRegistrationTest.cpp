// Tests of what AI model registration puts into Lua: the model and folder tables, the generated glue and
// its exact texts, the chunks (in their folder's table, their functions then back in the globals), names
// that may not become Lua text or globals, the script API functions a model uses, and failed chunks.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

int DoNothing(lua_State*) { return 0; }

const ScriptAPIFunction kObjectFunctions[] = {
    {"getTranslation", DoNothing, "", "", "", 0},
    {"setTranslation", DoNothing, "", "", "", 0},
    kScriptAPIFunctionEnd,
};
const ScriptAPIConstant kObjectConstants[] = {
    {"kGlobalSpace", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

// The engine given a script API of its own: an empty "ai" first (registered whole), then "object".
class AIRegistration : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        api.AddPackage(&ai);
        api.AddPackage(&object);
        engine->RegisterScriptAPI(&api);
    }

    StaticScriptAPIPackage ai{"ai", kScriptAPINoFunctions, kScriptAPINoConstants};
    StaticScriptAPIPackage object{"object", kObjectFunctions, kObjectConstants};
    ScriptAPI api;
};

std::vector<std::string> Lines(const LogRecorder& log, char level) {
    std::vector<std::string> lines;
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.level == level) lines.push_back(line.text);
    }
    return lines;
}

TEST_F(AIRegistration, AModelGetsItsTableGlueAndChunksInItsFolder) {
    AIModel* model = NewModel("F/M");
    AddVariable(model, "a");
    AddVariable(model, "b");
    AddState(model, "idle", Trace("idle_onEnter"), "", "");
    // Its chunk runs in the folder's table; the function it defines then runs with the globals.
    AddHandler(model, "onPing", "return type ( print )");

    LogRecorder log;
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(Lines(log, 'M'), std::vector<std::string>{"Registered AIModel 'F.M'"});
    EXPECT_TRUE(engine->IsModelRegistered(model));
    for (const char* name : {"a", "b", "getObject", "getUser", "sendEvent", "postEvent", "postStateChange",
                             "sendStateChange", "setBaseVariable", "idle", "idle_onEnter", "onPing"}) {
        EXPECT_EQ(Eval(std::string("type(F.M.") + name + ")"), "function") << name;
    }
    EXPECT_EQ(Eval("F.M.onPing()"), "function");

    // The glue calls the ai package with the texts it was generated from.
    ASSERT_TRUE(engine->RunString(
        "function ai.setget ( name, ... ) return 'setget ' .. name .. ' ' .. select ( '#', ... ) end "
        "function ai.sendStateChange ( name, ... ) return 'state ' .. name .. ' ' .. select ( '#', ... ) end "
        "function ai.setBaseVariable ( a, b ) return 'base ' .. a .. ' ' .. b end "
        "function ai.getLinkedObject ( ... ) return 'object ' .. select ( '#', ... ) end "
        "function ai.postEvent ( ... ) return 'post ' .. select ( '#', ... ) end"));
    EXPECT_EQ(Eval("F.M.a()"), "setget a 0");
    EXPECT_EQ(Eval("F.M.b(7, 8)"), "setget b 2");
    EXPECT_EQ(Eval("F.M.idle(1)"), "state idle 1");
    EXPECT_EQ(Eval("F.M.setBaseVariable('v', 3)"), "base v 3");
    EXPECT_EQ(Eval("F.M.getObject(1, 2)"), "object 0");
    EXPECT_EQ(Eval("F.M.postEvent(1, 'onX', 2)"), "post 3");

    // A second model of the folder joins the same folder table.
    AIModel* other = NewModel("F/N");
    ASSERT_TRUE(engine->RegisterAIModel(other));
    EXPECT_EQ(Eval("type(F.N.getUser)"), "function");
    EXPECT_EQ(Eval("type(F.M.a)"), "function");

    // A model registers once.
    log.Clear();
    EXPECT_FALSE(engine->RegisterAIModel(model));
    EXPECT_EQ(Lines(log, 'W'), std::vector<std::string>{"Failed registering AIModel 'F.M'"});
    EXPECT_EQ(engine->GetRegisteredModelCount(), 2u);

    // Taken out, it registers again into a fresh table of the folder.
    engine->UnregisterAIModel(model);
    EXPECT_FALSE(engine->IsModelRegistered(model));
    ASSERT_TRUE(engine->RunString("F.M.stale = 1"));
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(Eval("F.M.stale"), "nil");
    EXPECT_EQ(Eval("type(F.M.idle)"), "function");
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

TEST_F(AIRegistration, NamesThatCannotBeLuaGlobalsAreRefusedSilently) {
    const char* const names[] = {"7up", "ai",  "this", "string", "_G",  "print",    "end", "a b",
                                 "a-b", "log", "F/ai", "x.y/M",  "9/M", "object/M", "F/"};
    for (const char* name : names) {
        AIModel* model = NewModel(name);
        AddVariable(model, "a");
        LogRecorder log;
        EXPECT_FALSE(engine->RegisterAIModel(model)) << name;
        EXPECT_TRUE(log.Get().empty()) << name;
        EXPECT_FALSE(engine->IsModelRegistered(model)) << name;
    }
    // What the engine's state holds is untouched.
    EXPECT_EQ(Eval("type(ai)"), "table");
    EXPECT_EQ(Eval("type(print)"), "function");
    EXPECT_EQ(Eval("type(_G)"), "table");
    EXPECT_EQ(Eval("this"), "nil");
    EXPECT_EQ(Eval("F"), "nil");
}

TEST_F(AIRegistration, MemberNamesThatAreNoLuaNamesGetNoGlue) {
    AIModel* model = NewModel("Q");
    AddVariable(model, "a\"..x");
    AddVariable(model, "end");
    AddVariable(model, "fine");
    AddState(model, "go(", Trace("go"), "", "");
    const std::string longName(250, 'v');
    AddVariable(model, longName);

    LogRecorder log;
    ASSERT_TRUE(engine->RegisterAIModel(model));
    const std::vector<std::string> expected = {
        "AIModel 'Q': variable 'a\"..x' is not a Lua name and gets no accessor",
        "AIModel 'Q': variable 'end' is not a Lua name and gets no accessor",
        "AIModel 'Q': state 'go(' is not a Lua name and gets no state function",
        "The Lua line generated for 'Q' is longer than 254 characters: left out",
        // The state's chunk, named after it, does not compile either.
        "LUA Error ! Unable to load buffer",
    };
    std::vector<std::string> warnings = Lines(log, 'W');
    std::sort(warnings.begin(), warnings.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(warnings, sorted);
    EXPECT_EQ(Eval("type(Q.fine)"), "function");
    // Nothing of the refused names ran: no stray global, and the table holds only the generated accessors.
    EXPECT_EQ(Eval("x"), "nil");
    ASSERT_TRUE(engine->RunString("count = 0 for k in pairs ( Q ) do count = count + 1 end"));
    EXPECT_EQ(Eval("count"), "8");
}

TEST_F(AIRegistration, OnlyTheScriptFunctionsModelsUseEnterLua) {
    AIModel* getter = NewModel("UsesGet");
    AddHandler(getter, "onInit", "object.getTranslation ( this, object.kGlobalSpace )");
    ASSERT_TRUE(engine->RegisterAIModel(getter));
    EXPECT_EQ(Eval("type(object.getTranslation)"), "function");
    EXPECT_EQ(Eval("type(object.setTranslation)"), "nil");
    EXPECT_EQ(Eval("object.kGlobalSpace"), "0");

    AIModel* setter = NewModel("UsesSet");
    AddHandler(setter, "onInit", "object.setTranslation ( this )");
    ASSERT_TRUE(engine->RegisterAIModel(setter));
    EXPECT_EQ(Eval("type(object.getTranslation)"), "function");
    EXPECT_EQ(Eval("type(object.setTranslation)"), "function");
    // The first package of the API is registered whole at once, whoever uses it.
    EXPECT_EQ(Eval("type(ai)"), "table");
}

TEST_F(AIRegistration, ChunksThatFailAreRecordedAndTheRegistrationGoesOn) {
    AIModel* model = NewModel("Broken");
    AddHandler(model, "onA", ") not Lua");
    AIHandler& failing = Add(model->GetHandlers(), "onB");
    Script* runFails = NewScript("Broken_Handler_onB", "error ( 'while running' )");
    failing.script.Set(runFails);
    AddHandler(model, "onC", "return 3");

    LogRecorder log;
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(Lines(log, 'W'), std::vector<std::string>{"LUA Error ! Unable to load buffer"});
    EXPECT_EQ(Kernel::GetInstance()->GetLastFailedScript(), runFails);
    EXPECT_EQ(Eval("Broken.onC()"), "3");
    EXPECT_EQ(Eval("Broken.onA"), "nil");
    // The registered model's compiled chunks were released; its sources stay for a later Lua state.
    const Script* kept = model->GetHandlers().GetValueAt(2).script.Get();
    EXPECT_EQ(kept->GetCompiledCode().GetSize(), 0u);
    EXPECT_FALSE(kept->GetSourceText().IsEmpty());
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

}  // namespace
