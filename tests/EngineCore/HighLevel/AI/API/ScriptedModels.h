// AI models made for a test: registered with the Kernel's resource factory under their names (so that addAIModel
// finds them), given variables, states and handlers whose Lua bodies the test writes, and released with the
// helper. Handlers usually append what they receive to the Lua global `trace`, which TakeTrace reads and empties.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

namespace ScriptedModelsSupport {

using namespace Nalvora::EngineCore;

class ScriptedModels {
public:
    ScriptedModels() = default;
    ~ScriptedModels() { Release(); }
    ScriptedModels(const ScriptedModels&) = delete;
    ScriptedModels& operator=(const ScriptedModels&) = delete;

    // A new model of that name, registered with the factory; null when the factory refuses it.
    AIModel* New(const char* name) {
        Resource* model = Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(name));
        EXPECT_NE(model, nullptr) << name;
        if (model != nullptr) m_resources.push_back(model);
        return static_cast<AIModel*>(model);
    }
    // A new model with a variable of each type, n 1, s "x", b false, o (no object), t (a table) and h (a hash
    // table), and the state Patrol; null when the factory refuses it.
    AIModel* NewWithVariables(const char* name) {
        AIModel* model = New(name);
        if (model == nullptr) return nullptr;
        AddVariable(model, "n").SetNumberValue(1.0f);
        AddVariable(model, "s").SetStringValue(String("x"));
        AddVariable(model, "b").SetBooleanValue(false);
        AddVariable(model, "o").SetObjectValue(nullptr);
        AddVariable(model, "t").SetType(kAIVariableTypeTable);
        AddVariable(model, "h").SetType(kAIVariableTypeHashTable);
        AddState(model, "Patrol");
        return model;
    }
    // A new variable of the model, nil until the test sets it.
    static AIVariable& AddVariable(AIModel* model, const char* name) {
        uint32_t index = 0;
        EXPECT_TRUE(model->GetVariables().InsertEmpty(String(name), index)) << name;
        return model->GetVariables().GetValueAt(index).value;
    }
    static void AddState(AIModel* model, const char* name) {
        uint32_t index = 0;
        EXPECT_TRUE(model->GetStates().InsertEmpty(String(name), index)) << name;
    }
    // A handler of the model whose Lua body is `body` (its arguments are `...`); the model's short name is the
    // handler table's name.
    void AddHandler(AIModel* model, const std::string& name, const std::string& body) {
        Resource* resource = nullptr;
        ASSERT_TRUE(Script::Create(&resource));
        m_resources.push_back(resource);
        const std::string table = model->GetShortName().GetBuffer();
        Script* script = static_cast<Script*>(resource);
        script->SetName(String((table + "_Handler_" + name).c_str()));
        script->SetSourceText(String(("function " + table + "." + name + " ( ... )\n" + body + "\nend\n").c_str()));
        uint32_t index = 0;
        ASSERT_TRUE(model->GetHandlers().InsertEmpty(String(name.c_str()), index));
        model->GetHandlers().GetValueAt(index).script.Set(script);
    }
    // Releases the models and handler scripts (before the game stops).
    void Release() {
        for (Resource* resource : m_resources) resource->Release();
        m_resources.clear();
    }

private:
    std::vector<Resource*> m_resources;
};

// A handler body that appends "NAME a b c;" to `trace`: its arguments by tostring, handles as "handle".
inline std::string TraceBody(const std::string& name) {
    return "local s = \"" + name + R"("
        for i = 1, arg.n do
            local v = arg[ i ]
            if type ( v ) == "userdata" then v = "handle" else v = tostring ( v ) end
            s = s .. " " .. v
        end
        trace = ( trace or "" ) .. s .. ";")";
}

// What the handlers left in `trace`, emptied.
inline std::string TakeTrace(lua_State* lua) {
    lua_getglobal(lua, "trace");
    const std::string trace = lua_isstring(lua, -1) ? lua_tostring(lua, -1) : "";
    lua_pop(lua, 1);
    lua_pushnil(lua);
    lua_setglobal(lua, "trace");
    return trace;
}

}  // namespace ScriptedModelsSupport
