// The script package "hud": its singleton and its functions so far: newTemplateInstance, setSoundBank.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The user argument read strictly: a live user handle of a local user, else null.
GamePlayer* StrictUser(lua_State* state, int index) {
    GamePlayer* user = GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser);
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

// The user argument with fallback: a live user handle, else the game's local player; a remote user counts as none.
GamePlayer* UserWithFallback(lua_State* state, int index) {
    GamePlayer* user = GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser);
    if (user == nullptr) {
        const Game* game = Kernel::GetInstance()->GetCurrentGame();
        user = game != nullptr ? game->GetLocalPlayer() : nullptr;
    }
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

// hud.newTemplateInstance ( hUser, sTemplate, sPrefix ): the template of that name, qualified by the running model's
// folder, instantiated in the user's HUD under the prefix; false for a bad user, a missing name or template.
int NewTemplateInstance(lua_State* state) {
    GamePlayer* user = StrictUser(state, 1);
    const char* name = ReadScriptString(state, 2);
    const char* prefix = ReadScriptString(state, 3);
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    ResourceFactory* factory = GetResourceFactory();
    if (tree == nullptr || name == nullptr || name[0] == '\0' || factory == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
    Resource* resource = factory->GetResource(kResourceTypeHUD, qualified);
    if (resource == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const bool isMade = tree->NewTemplateInstance(static_cast<HUDTemplate*>(resource), prefix);
    resource->Release();
    lua_pushboolean(state, isMade ? 1 : 0);
    return 1;
}

// hud.setSoundBank ( hUser, sSoundBank ): the bank of that name, qualified by the running model's folder, becomes
// the user's HUD bank (the old bank's sounds stop); an empty or missing name leaves the HUD without bank. False for
// no user and a bank that cannot be had (the current one stays).
int SetSoundBank(lua_State* state) {
    GamePlayer* user = UserWithFallback(state, 1);
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    if (tree == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const char* name = lua_gettop(state) >= 2 ? ReadScriptString(state, 2) : nullptr;
    if (name == nullptr || name[0] == '\0') {
        tree->SetSoundBank(nullptr);
        lua_pushboolean(state, 1);
        return 1;
    }
    ResourceFactory* factory = GetResourceFactory();
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
    Resource* bank = factory != nullptr ? factory->GetResource(kResourceTypeSoundBank, qualified) : nullptr;
    if (bank == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    tree->SetSoundBank(static_cast<SoundBank*>(bank));
    bank->Release();
    lua_pushboolean(state, 1);
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"newTemplateInstance", Guarded<NewTemplateInstance>, "bOK", "hUser, sTemplate, sPrefix", "", 0},
    {"setSoundBank", Guarded<SetSoundBank>, "bOK", "hUser, sSoundBank", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

int Native_hud_setDefaultOnKeyUpAction(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentPositionUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentSizeUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

AIScriptAPI_HUD::AIScriptAPI_HUD() : StaticScriptAPIPackage("hud", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance() {
    static AIScriptAPI_HUD instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
