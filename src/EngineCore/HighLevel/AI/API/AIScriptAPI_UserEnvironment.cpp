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

// kStatusNone: what getEnvironmentStatus gives for a bad handle or a remote user.
constexpr uint32_t kStatusNone = 1;

// One of the user's texts; "" for a bad handle or a remote user.
template <class Call>
int ReturnText(Call& call, const String& (GamePlayer::*getter)() const) {
    const GamePlayer* user = call.LocalUser(1);
    return user != nullptr ? call.ReturnString((user->*getter)()) : call.ReturnString("");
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
template <class Call>
int LoadEnvironment(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->LoadEnvironment(call.StringArgument(2)));
}

template <class Call>
int DeleteEnvironment(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->DeleteEnvironment(call.StringArgument(2)));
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

template <class Call>
int GetEnvironmentDeleteResult(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnWide(user != nullptr ? user->GetEnvironmentDeleteResult() : 0);
}

// The name, title and description: an argument without text empties them.
template <class Call>
int SetEnvironmentName(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    if (user != nullptr) user->SetEnvironmentName(call.StringArgument(2));
    return call.ReturnBoolean(user != nullptr);
}

template <class Call>
int GetEnvironmentName(Call& call) {
    return ReturnText(call, &GamePlayer::GetEnvironmentName);
}

template <class Call>
int SetEnvironmentTitle(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    if (user != nullptr) user->SetEnvironmentTitle(call.StringArgument(2));
    return call.ReturnBoolean(user != nullptr);
}

template <class Call>
int GetEnvironmentTitle(Call& call) {
    return ReturnText(call, &GamePlayer::GetEnvironmentTitle);
}

template <class Call>
int SetEnvironmentDescription(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    if (user != nullptr) user->SetEnvironmentDescription(call.StringArgument(2));
    return call.ReturnBoolean(user != nullptr);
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
template <class Call>
int SetEnvironmentVariable(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    AIVariable* variable = user != nullptr ? user->GetEnvironmentVariable(call.StringArgument(2)) : nullptr;
    return call.ReturnBoolean(variable != nullptr &&
                              ApplicationUser::AssignEnvironmentValue(
                                  call, 3, *variable, "user.setEnvironmentVariable : invalid variable type."));
}

template <class Call>
int GetEnvironmentVariable(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return ApplicationUser::ReturnEnvironmentValue(
        call, user != nullptr ? user->FindEnvironmentVariable(call.StringArgument(2)) : nullptr);
}

// user.unsetEnvironmentVariable ( hUser, sName ): a name holding '*' is a pattern; true also when nothing
// was removed.
template <class Call>
int UnsetEnvironmentVariable(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    if (user != nullptr) ApplicationUser::UnsetEnvironmentVariables(*user, call.StringArgument(2));
    return call.ReturnBoolean(user != nullptr);
}

// The host's answer: the user, the environment's name and the variable's name reach its callback.
template <class Call>
int SaveEnvironmentVariable(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->SaveEnvironmentVariable(call.StringArgument(2)));
}

template <class Call>
int LoadEnvironmentVariable(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->LoadEnvironmentVariable(call.StringArgument(2)));
}

template <class Call>
int GetEnvironmentVariableStatus(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(ApplicationUser::EnvironmentVariableStatus(
        user != nullptr ? user->FindEnvironmentVariable(call.StringArgument(2)) : nullptr));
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
template int GetEnvironmentDeleteResult(ScriptCall&);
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
template int LoadEnvironment(ScriptCall&);
template int LoadEnvironment(NativeCall&);
template int DeleteEnvironment(ScriptCall&);
template int DeleteEnvironment(NativeCall&);
template int SetEnvironmentName(ScriptCall&);
template int SetEnvironmentName(NativeCall&);
template int SetEnvironmentTitle(ScriptCall&);
template int SetEnvironmentTitle(NativeCall&);
template int SetEnvironmentDescription(ScriptCall&);
template int SetEnvironmentDescription(NativeCall&);
template int SetEnvironmentVariable(ScriptCall&);
template int SetEnvironmentVariable(NativeCall&);
template int GetEnvironmentVariable(ScriptCall&);
template int GetEnvironmentVariable(NativeCall&);
template int UnsetEnvironmentVariable(ScriptCall&);
template int UnsetEnvironmentVariable(NativeCall&);
template int SaveEnvironmentVariable(ScriptCall&);
template int SaveEnvironmentVariable(NativeCall&);
template int LoadEnvironmentVariable(ScriptCall&);
template int LoadEnvironmentVariable(NativeCall&);
template int GetEnvironmentVariableStatus(ScriptCall&);
template int GetEnvironmentVariableStatus(NativeCall&);

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
