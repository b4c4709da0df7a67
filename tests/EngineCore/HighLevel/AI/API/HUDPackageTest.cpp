// Tests of the hud package called from Lua: a template instantiated in a local user's HUD under a prefix, and the
// false answers for a remote or missing user, a missing or empty template name and a missing prefix; the HUD's
// sound bank set by name, kept when the name finds none, and removed by an empty name.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace {

using namespace AIModelTestSupport;

class HUDPackage : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_HUD::GetInstance()));
        local = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_TRUE(local != nullptr && remote != nullptr);
        remote->SetLocal(false);
        PushUser("hLocal", local);
        PushUser("hRemote", remote);
        // A template known to the factory by name: a label and an initial action.
        menu = static_cast<HUDTemplate*>(GetResourceFactory()->CreateResource(kResourceTypeHUD, String("Menu")));
        ASSERT_NE(menu, nullptr);
        menu->AddElement(String("title"), kComponentTypeLabel);
        menu->AddAction(String("greet"))->commands.Add(String("<13><1,1>0"));
        menu->SetInitialAction(String("greet"));
    }
    void TearDown() override {
        menu->Release();
        AIHostFixture::TearDown();
    }
    void PushUser(const char* name, GamePlayer* user) {
        const int32_t handle = engine->CreateHandle(kAIHandleKindUser, user, false);
        ASSERT_GT(handle, 0);
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), name);
    }

    GamePlayer* local = nullptr;
    GamePlayer* remote = nullptr;
    HUDTemplate* menu = nullptr;
};

TEST_F(HUDPackage, NewTemplateInstanceFillsTheLocalUsersHUD) {
    EXPECT_EQ(Eval("hud.newTemplateInstance ( hLocal, 'Menu', 'Main' )"), "true");
    HUDTree* tree = local->GetHUDTree();
    ASSERT_NE(tree->GetComponent("Main.title"), nullptr);
    EXPECT_TRUE(tree->IsActionRunning(tree->GetAction("Main.greet")));
    EXPECT_EQ(Eval("hud.newTemplateInstance ( hLocal, 'Menu', 'Main' )"), "true") << "nothing new, still true";

    const char* refused[] = {
        "hud.newTemplateInstance ( hRemote, 'Menu', 'X' )", "hud.newTemplateInstance ( nil, 'Menu', 'X' )",
        "hud.newTemplateInstance ( hLocal, 'Nothing', 'X' )", "hud.newTemplateInstance ( hLocal, '', 'X' )",
        "hud.newTemplateInstance ( hLocal, nil, 'X' )",     "hud.newTemplateInstance ( hLocal, 'Menu' )",
    };
    for (const char* call : refused) EXPECT_EQ(Eval(call), "false") << call;
    EXPECT_EQ(tree->GetComponent("X.title"), nullptr);
    EXPECT_EQ(remote->GetHUDTree()->GetComponentCount(), 0u);
}

TEST_F(HUDPackage, SetSoundBankGivesTheHUDItsBankByName) {
    SoundBank* bank = static_cast<SoundBank*>(GetResourceFactory()->CreateResource(kResourceTypeSoundBank, String("Sounds")));
    ASSERT_NE(bank, nullptr);
    HUDTree* tree = local->GetHUDTree();
    EXPECT_EQ(Eval("hud.setSoundBank ( hLocal, 'Sounds' )"), "true");
    EXPECT_EQ(tree->GetSoundBank(), bank);
    EXPECT_EQ(Eval("hud.setSoundBank ( hLocal, 'Nothing' )"), "false");
    EXPECT_EQ(tree->GetSoundBank(), bank);
    EXPECT_EQ(Eval("hud.setSoundBank ( hRemote, 'Sounds' )"), "false");
    EXPECT_EQ(remote->GetHUDTree()->GetSoundBank(), nullptr);
    EXPECT_EQ(Eval("hud.setSoundBank ( hLocal, '' )"), "true");
    EXPECT_EQ(tree->GetSoundBank(), nullptr);
    bank->Release();
}

}  // namespace
