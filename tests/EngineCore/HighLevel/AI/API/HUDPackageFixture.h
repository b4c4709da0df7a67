// The fixture of the hud package's tests: the AI host's game with the package registered, a local user (the game's
// local player, "hLocal") and a remote one ("hRemote"), Lua chunks run and hud calls read back as text
// (ScriptCaseTable.h), and the warning and message lines logged meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace AIModelTestSupport {

class HUDPackageFixture : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_HUD::GetInstance()));
        local = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_TRUE(local != nullptr && remote != nullptr);
        ASSERT_EQ(game->GetLocalPlayer(), local);
        remote->SetLocal(false);
        SetHandle("hLocal", kAIHandleKindUser, local);
        SetHandle("hRemote", kAIHandleKindUser, remote);
        Lines().clear();
        Log::SetWarningCallback(&OnLine);
        Log::SetMessageCallback(&OnLine);
    }
    void TearDown() override {
        Log::SetWarningCallback(nullptr);
        Log::SetMessageCallback(nullptr);
        AIHostFixture::TearDown();
    }

    HUDTree* Tree() const { return local->GetHUDTree(); }
    void SetHandle(const char* name, AIHandleKind kind, void* object) {
        const int32_t handle = engine->CreateHandle(kind, object, false);
        ASSERT_GT(handle, 0);
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), name);
    }
    // Runs a chunk; the handles it makes stay valid for the rest of the test.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // The results of hud.function ( arguments ) as text.
    std::string Call(const std::string& function, const std::string& arguments) {
        return ScriptCaseTable::Call(Lua(), "hud", function, arguments);
    }
    // The component, action or timer that a global handle names.
    template <typename T>
    T* Global(const char* name) {
        lua_getglobal(Lua(), name);
        const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(Lua(), -1)));
        lua_pop(Lua(), 1);
        return static_cast<T*>(engine->GetHandleObject(handle));
    }
    // The lines logged since the last call (warnings and messages), emptied.
    static std::vector<std::string> TakeLines() {
        std::vector<std::string> lines;
        lines.swap(Lines());
        return lines;
    }

    GamePlayer* local = nullptr;
    GamePlayer* remote = nullptr;

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void OnLine(int, const char* text) { Lines().push_back(text); }
};

}  // namespace AIModelTestSupport
