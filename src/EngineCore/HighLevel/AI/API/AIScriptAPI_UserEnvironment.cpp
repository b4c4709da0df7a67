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

// One of the user's texts; "" for a bad handle or a remote user.
template <class Call>
int ReturnText(Call& call, const String& (GamePlayer::*getter)() const) {
    const GamePlayer* user = call.LocalUser(1);
    return user != nullptr ? call.ReturnString((user->*getter)()) : call.ReturnString("");
}

int PushNumber(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

}  // namespace

// user.clearEnvironment ( hUser ): true for a local user, also one without variables.
template <class Call>
int ClearEnvironment(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    if (user != nullptr) user->ClearEnvironment();
    return call.ReturnBoolean(user != nullptr);
}

// user.saveEnvironment ( hUser, bFailIfExists = false ): the flag changes nothing. A refused save answers false
// and leaves its (negative) result for getEnvironmentSaveResult.
template <class Call>
int SaveEnvironment(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->SaveEnvironment());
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

template <class Call>
int GetEnvironmentStatus(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(static_cast<float>(user != nullptr ? user->GetEnvironmentStatus() : kStatusNone));
}

// The results are signed: a failure reads as its negative code.
template <class Call>
int GetEnvironmentSaveResult(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(static_cast<float>(user != nullptr ? user->GetEnvironmentSaveResult() : 0));
}

template <class Call>
int GetEnvironmentLoadResult(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(static_cast<float>(user != nullptr ? user->GetEnvironmentLoadResult() : 0));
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

template <class Call>
int GetEnvironmentName(Call& call) {
    return ReturnText(call, &GamePlayer::GetEnvironmentName);
}

int SetEnvironmentTitle(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->SetEnvironmentTitle(StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

template <class Call>
int GetEnvironmentTitle(Call& call) {
    return ReturnText(call, &GamePlayer::GetEnvironmentTitle);
}

int SetEnvironmentDescription(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    if (user != nullptr) user->SetEnvironmentDescription(StringArgument(state, 2));
    return PushScriptBoolean(state, user != nullptr);
}

template <class Call>
int GetEnvironmentDescription(Call& call) {
    return ReturnText(call, &GamePlayer::GetEnvironmentDescription);
}

template <class Call>
int GetEnvironmentVariableCount(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(static_cast<float>(user != nullptr ? user->GetEnvironmentVariableCount() : 0));
}

// user.getEnvironmentVariableNameAt ( hUser, nIndex ): in the table's order (by length, then bytes); "" past
// the end, a negative index included.
template <class Call>
int GetEnvironmentVariableNameAt(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    uint32_t index = 0;
    if (user != nullptr && call.Index(2, user->GetEnvironmentVariableCount(), index)) {
        return call.ReturnString(user->GetEnvironmentVariableNameAt(index));
    }
    return call.ReturnString("");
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

// The script functions and the natives of the shared bodies.
template int ClearEnvironment(ScriptCall&);
template int ClearEnvironment(NativeCall&);
template int SaveEnvironment(ScriptCall&);
template int SaveEnvironment(NativeCall&);
template int GetEnvironmentStatus(ScriptCall&);
template int GetEnvironmentStatus(NativeCall&);
template int GetEnvironmentSaveResult(ScriptCall&);
template int GetEnvironmentSaveResult(NativeCall&);
template int GetEnvironmentLoadResult(ScriptCall&);
template int GetEnvironmentLoadResult(NativeCall&);
template int GetEnvironmentName(ScriptCall&);
template int GetEnvironmentName(NativeCall&);
template int GetEnvironmentTitle(ScriptCall&);
template int GetEnvironmentTitle(NativeCall&);
template int GetEnvironmentDescription(ScriptCall&);
template int GetEnvironmentDescription(NativeCall&);
template int GetEnvironmentVariableCount(ScriptCall&);
template int GetEnvironmentVariableCount(NativeCall&);
template int GetEnvironmentVariableNameAt(ScriptCall&);
template int GetEnvironmentVariableNameAt(NativeCall&);

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
