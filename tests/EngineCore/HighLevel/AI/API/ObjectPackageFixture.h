// The test bed of the script packages: the AI host's game (current, so AI calls can run), a package installed
// as the engine installs it (whole, or only the entries a model's chunks name, on demand), a scene made with
// the scene's own operations and joined by the game's local user, objects made by the Kernel's object factory
// with a global handle each (added to the scene when there is one), a user handle (a handle of another kind),
// and Lua case tables run by the shared runner (ScriptCases.lua) with one test failure per failed case.
// Single calls read back as text come from ScriptCaseTable.h. The members that reach the Kernel are in
// ObjectPackageFixture.cpp.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace AIModelTestSupport {

class ObjectPackageFixture : public AIHostFixture {
protected:
    // Installs the whole package and makes "hUser", a handle of the user kind.
    void SetUpPackage(ScriptAPIPackage& package) {
        SetUpHost(package.GetName());
        ASSERT_TRUE(engine->RegisterPackage(&package));
    }
    // The host and "hUser" without installing anything: InstallFor installs on demand.
    void SetUpHost(const std::string& packageName) {
        AIHostFixture::SetUp();
        m_package = packageName;
        user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        SetHandle("hUser", kAIHandleKindUser, user);
        LoadCaseRunner();
    }
    // Loads the shared case runner into the engine's Lua state (again after a reset of the game).
    void LoadCaseRunner() {
        std::ifstream runner(Q3V_SCRIPT_CASES_PATH);
        std::stringstream text;
        text << runner.rdbuf();
        ASSERT_FALSE(text.str().empty()) << Q3V_SCRIPT_CASES_PATH;
        Run(text.str());
    }
    // A scene "Cases" made by the scene factory, joined by the local user; the objects made from now on join it.
    void SetUpScene();
    // The entries of every package that the chunk names, installed as when a model holding it first runs.
    void InstallFor(const std::string& chunk) {
        AIModel* model = NewModel("CaseModel" + std::to_string(++m_models));
        ASSERT_NE(model, nullptr);
        AddHandler(model, "onCases", chunk);
        ASSERT_TRUE(engine->RegisterModelAPIDependencies(model));
    }
    void TearDown() override {
        for (Object* object : m_objects) object->Release();
        m_objects.clear();
        if (user != nullptr) user->SetScene(nullptr);
        if (scene != nullptr) scene->Release();
        scene = nullptr;
        AIHostFixture::TearDown();
    }
    // A new object of the type flags with a global handle of that name (in the scene when there is one, with
    // the next identifier); released after the test.
    Object* NewObject(const char* name, uint32_t type);
    void SetHandle(const char* name, AIHandleKind kind, void* object) {
        const int32_t handle = engine->CreateHandle(kind, object, false);
        ASSERT_GT(handle, 0);
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), name);
    }
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // The results of package.function ( arguments ) as text.
    std::string Call(const std::string& function, const std::string& arguments) {
        return ScriptCaseTable::Call(Lua(), m_package, function, arguments);
    }
    // Runs the case table that the chunk returns (ScriptCases.lua tells the form of a case); each failed case
    // is one test failure naming the case, what it gave and what was expected.
    void RunCases(const std::string& chunk) {
        Run("ScriptCasesTable = ( function ( ) " + chunk + "\nend ) ( )");
        Run("ScriptCasesPassed, ScriptCasesFailed, ScriptCasesLines = ScriptCasesRun ( ScriptCasesTable )");
        const int failed = std::stoi(Eval("ScriptCasesFailed"));
        for (int i = 1; i <= failed; ++i) ADD_FAILURE() << Eval("ScriptCasesLines[ " + std::to_string(i) + " ]");
        EXPECT_GT(std::stoi(Eval("ScriptCasesPassed")) + failed, 0) << "no case ran";
    }

    GamePlayer* user = nullptr;
    Scene* scene = nullptr;

private:
    std::string m_package;
    std::vector<Object*> m_objects;
    int m_models = 0;
};

}  // namespace AIModelTestSupport
