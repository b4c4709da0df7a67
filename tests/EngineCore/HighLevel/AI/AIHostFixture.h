// The AI host tests' fixture: the AI model fixture's Kernel and folders with a game made current (AI calls
// run only inside a current game) whose AI engine the tests use; AI models built in memory from Lua bodies
// (a chunk per handler and state callback, as the model file binds them); and Lua expressions evaluated in
// the engine's state.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelFixture.h"
#include "EngineCore/HighLevel/Game/Game.h"

namespace AIModelTestSupport {

// The value of a Lua expression in the state, as tostring gives it ("error: ..." when it fails). The stack
// is left as it was.
inline std::string Eval(lua_State* state, const std::string& expression) {
    const int top = lua_gettop(state);
    const std::string chunk = "return tostring(" + expression + ")";
    std::string result;
    if (luaL_loadbuffer(state, chunk.c_str(), chunk.size(), "=test") != 0 || lua_pcall(state, 0, 1, 0) != 0) {
        result = std::string("error: ") + (lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?");
    } else {
        result = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    }
    lua_settop(state, top);
    return result;
}

class AIHostFixture : public AIModelFixture {
protected:
    // The model fixture's set-up, then a new game made current; TearDown undoes both (AIHostFixture.cpp).
    void SetUp() override;
    void TearDown() override;

    lua_State* Lua() const { return engine->GetLuaState(); }
    std::string Eval(const std::string& expression) const { return AIModelTestSupport::Eval(Lua(), expression); }

    // The short name of a model: what its chunks' functions are fields of.
    static std::string ShortName(const std::string& model) {
        const size_t slash = model.rfind('/');
        return slash == std::string::npos ? model : model.substr(slash + 1);
    }
    // A handler whose chunk defines `function Short.name ( ... ) body end`.
    void AddHandler(AIModel* model, const std::string& name, const std::string& body, uint8_t flags = 0) {
        const std::string modelName = Text(model->GetName());
        Script* script = NewScript(modelName + "_Handler_" + name,
                                   "function " + ShortName(modelName) + "." + name + " ( ... )\n" + body + "\nend\n");
        AIHandler& handler = Add(model->GetHandlers(), name.c_str());
        handler.script.Set(script);
        handler.flags = flags;
    }
    // A state with the three callbacks (an empty body gives no chunk and the callback's empty flag).
    void AddState(AIModel* model, const std::string& name, const std::string& enter, const std::string& loop,
                  const std::string& leave) {
        const std::string modelName = Text(model->GetName());
        AIState& state = Add(model->GetStates(), name.c_str());
        const struct {
            const std::string& body;
            const char* suffix;
            ScriptReference& reference;
            uint8_t emptyFlag;
        } callbacks[] = {
            {enter, "_onEnter", state.onEnter, kAIStateFlagEmptyOnEnter},
            {loop, "_onLoop", state.onLoop, kAIStateFlagEmptyOnLoop},
            {leave, "_onLeave", state.onLeave, kAIStateFlagEmptyOnLeave},
        };
        for (const auto& callback : callbacks) {
            if (callback.body.empty()) {
                state.flags |= callback.emptyFlag;
                continue;
            }
            Script* script = NewScript(modelName + "_State_" + name + callback.suffix,
                                       "function " + ShortName(modelName) + "." + name + callback.suffix + " ( )\n" +
                                           callback.body + "\nend\n");
            callback.reference.Set(script);
        }
    }
    void AddVariable(AIModel* model, const std::string& name, float value = 0.0f) {
        Add(model->GetVariables(), name.c_str()).value.SetNumberValue(value);
    }
    // A body that appends the text and ";" to the global string `trace`.
    static std::string Trace(const std::string& text) { return "trace = ( trace or '' ) .. '" + text + ";'"; }
    // The trace so far (emptied).
    std::string TakeTrace() {
        const std::string trace = Eval("trace or ''");
        lua_pushnil(Lua());
        lua_setglobal(Lua(), "trace");
        return trace;
    }

    Game* game = nullptr;
    AIEngine* engine = nullptr;
};

}  // namespace AIModelTestSupport
