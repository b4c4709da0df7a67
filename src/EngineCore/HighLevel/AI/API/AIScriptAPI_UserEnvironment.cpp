// The user package's functions on a local user's environment: its variables, its name, title and description,
// and saving, loading and deleting it through the game's storage callbacks (the client session keeps them as
// files of the saves folder, whose names it checks, or on the environment server).
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_UserFunctions.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

namespace Nalvora {
namespace EngineCore {
namespace UserPackage {

namespace {

using ApplicationUser::StringArgument;

// kStatusNone: what the two status getters give for a bad handle, a remote user or a missing variable.
constexpr uint32_t kStatusNone = 1;

int PushText(lua_State* state, const GamePlayer* user, const String& (GamePlayer::*getter)() const) {
    if (user != nullptr) {
        PushScriptString(state, (user->*getter)());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

int PushNumber(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

}  // namespace

int ClearEnvironment(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->ClearEnvironment();
    return PushScriptBoolean(state, user != nullptr);
}

// user.saveEnvironment ( hUser, bFailIfExists = false ): the flag is read and changes nothing.
int SaveEnvironment(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (lua_gettop(state) > 1) static_cast<void>(ReadScriptBoolean(state, 2));
    return PushScriptBoolean(state, user != nullptr && user->SaveEnvironment());
}

// user.loadEnvironment and user.deleteEnvironment ( hUser, sName ): the name becomes the environment's name
// even when the operation cannot start.
int LoadEnvironment(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    return PushScriptBoolean(state, user != nullptr && user->LoadEnvironment(StringArgument(state, 2)));
}

int DeleteEnvironment(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    return PushScriptBoolean(state, user != nullptr && user->DeleteEnvironment(StringArgument(state, 2)));
}

int GetEnvironmentStatus(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return PushNumber(state, user != nullptr ? user->GetEnvironmentStatus() : kStatusNone);
}

int GetEnvironmentSaveResult(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return PushNumber(state, user != nullptr ? user->GetEnvironmentSaveResult() : 0);
}

int GetEnvironmentLoadResult(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return PushNumber(state, user != nullptr ? user->GetEnvironmentLoadResult() : 0);
}

int GetEnvironmentDeleteResult(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return PushNumber(state, user != nullptr ? user->GetEnvironmentDeleteResult() : 0);
}

// The name, title and description: a missing string empties them.
int SetEnvironmentName(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->SetEnvironmentName(StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

int GetEnvironmentName(lua_State* state) {
    return PushText(state, LocalUserArgument(state), &GamePlayer::GetEnvironmentName);
}

int SetEnvironmentTitle(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->SetEnvironmentTitle(StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

int GetEnvironmentTitle(lua_State* state) {
    return PushText(state, LocalUserArgument(state), &GamePlayer::GetEnvironmentTitle);
}

int SetEnvironmentDescription(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->SetEnvironmentDescription(StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

int GetEnvironmentDescription(lua_State* state) {
    return PushText(state, LocalUserArgument(state), &GamePlayer::GetEnvironmentDescription);
}

int GetEnvironmentVariableCount(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return PushNumber(state, user != nullptr ? user->GetEnvironmentVariableCount() : 0);
}

// user.getEnvironmentVariableNameAt ( hUser, nIndex ): in the table's order (by length, then bytes); "" past
// the end, a negative index included.
int GetEnvironmentVariableNameAt(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    uint32_t index = 0;
    if (user != nullptr && ReadScriptIndex(state, 2, user->GetEnvironmentVariableCount(), index)) {
        PushScriptString(state, user->GetEnvironmentVariableNameAt(index));
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// user.setEnvironmentVariable ( hUser, sName, Value ): a number, string or boolean; any other value gives
// false with a warning, leaving the variable as it was (a new one stays, as nil).
int SetEnvironmentVariable(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    AIVariable* variable = user != nullptr ? user->GetEnvironmentVariable(StringArgument(state, 2)) : nullptr;
    return PushScriptBoolean(state, variable != nullptr &&
                                  ApplicationUser::AssignEnvironmentValue(
                                      state, 3, *variable, "user.setEnvironmentVariable : invalid variable type."));
}

int GetEnvironmentVariable(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    ApplicationUser::PushEnvironmentValue(
        state, user != nullptr ? user->FindEnvironmentVariable(StringArgument(state, 2)) : nullptr);
    return 1;
}

// user.unsetEnvironmentVariable ( hUser, sName ): a name holding '*' is a pattern; true also when nothing
// was removed.
int UnsetEnvironmentVariable(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) ApplicationUser::UnsetEnvironmentVariables(*user, StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

int SaveEnvironmentVariable(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    return PushScriptBoolean(state, user != nullptr && user->SaveEnvironmentVariable(StringArgument(state, 2)));
}

int LoadEnvironmentVariable(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    return PushScriptBoolean(state, user != nullptr && user->LoadEnvironmentVariable(StringArgument(state, 2)));
}

int GetEnvironmentVariableStatus(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    const AIVariable* variable = user != nullptr ? user->FindEnvironmentVariable(StringArgument(state, 2)) : nullptr;
    return PushNumber(state, variable != nullptr ? variable->GetStatus() : kStatusNone);
}

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
