// The script package "user": its singleton, its tables in the package's order, and its functions for a user's
// identity, AI models, variables, states and events (its view, scene and environment functions are in
// AIScriptAPI_UserView.cpp and AIScriptAPI_UserEnvironment.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_UserFunctions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace UserPackage {

GamePlayer* UserArgument(lua_State* state) { return GetScriptHandleObject<GamePlayer>(state, 1, kAIHandleKindUser); }

GamePlayer* LocalUserArgument(lua_State* state) {
    GamePlayer* user = UserArgument(state);
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

}  // namespace UserPackage

namespace {

using namespace UserPackage;

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

// The AI controller of the local user of the handle argument, or null.
AIController* ControllerArgument(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    return user != nullptr ? user->GetAIController() : nullptr;
}

// --- Identity ---

int GetSceneName(lua_State* state) {
    const GamePlayer* user = UserArgument(state);
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    const Scene* scene =
        user != nullptr && game != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    if (scene != nullptr) {
        PushScriptString(state, scene->GetName());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

int IsLocal(lua_State* state) {
    lua_pushboolean(state, LocalUserArgument(state) != nullptr);
    return 1;
}

int GetID(lua_State* state) {
    const GamePlayer* user = UserArgument(state);
    lua_pushnumber(state, user != nullptr ? static_cast<double>(user->GetUserID()) : 0.0);
    return 1;
}

// --- Events ---

// user.sendEvent ( hUser, sAIModel, sEvent, ... ), remote users included.
int SendEvent(lua_State* state) {
    QueueScriptEvent(state, UserArgument(state), 2, 3, AIMessageManager::kMessageUserHandler,
                     kQueuedEventWarningRules);
    return 0;
}

// user.sendEventImmediate ( hUser, sAIModel, sEvent, ... ): a local user's handler runs inside this call.
int SendEventImmediate(lua_State* state) {
    ScriptAIModels::CallHandlerNow(state, ControllerArgument(state), kUserSendEventImmediateRules);
    return 0;
}

// user.postEvent ( hUser, nDelay, sAIModel, sEvent, ... ).
int PostEvent(lua_State* state) {
    QueueScriptEvent(state, UserArgument(state), 3, 4, AIMessageManager::kMessageUserHandler,
                     kQueuedEventWarningRules, true, ReadScriptNumber(state, 2));
    return 0;
}

// --- AI models, variables and states (local users) ---

int GetAIModelCount(lua_State* state) { return ScriptAIModels::PushModelCount(state, ControllerArgument(state)); }
int GetAIModelNameAt(lua_State* state) { return ScriptAIModels::PushModelNameAt(state, ControllerArgument(state)); }
int HasAIModel(lua_State* state) { return ScriptAIModels::PushHasModel(state, ControllerArgument(state)); }
int HasAIEventHandler(lua_State* state) {
    return ScriptAIModels::PushHasEventHandler(state, ControllerArgument(state));
}
int GetAIVariable(lua_State* state) { return ScriptAIModels::PushVariable(state, ControllerArgument(state)); }
int SetAIVariable(lua_State* state) { return ScriptAIModels::PushSetVariable(state, ControllerArgument(state)); }
int GetAIState(lua_State* state) { return ScriptAIModels::PushStateName(state, ControllerArgument(state)); }

int AddAIModel(lua_State* state) {
    AIController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && ScriptAIModels::AddModel(state, *controller));
    return 1;
}

int RemoveAIModel(lua_State* state) {
    AIController* controller = ControllerArgument(state);
    if (controller != nullptr) ScriptAIModels::RemoveModel(state, *controller);
    return 0;
}

int EnableAIModel(lua_State* state) {
    ScriptAIModels::EnableModel(state, ControllerArgument(state));
    return 0;
}

// user.getMainCamera ( hUser ), user.getMainObject ( hUser ): published with empty texts, they read the user
// handle all the same.
int GetMainCamera(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    PushScriptHandle(state, kAIHandleKindObject, user != nullptr ? user->GetMainCamera() : nullptr);
    return 1;
}

int GetMainObject(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    PushScriptHandle(state, kAIHandleKindObject, user != nullptr ? user->GetMainObject() : nullptr);
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"getSceneName", Guarded<GetSceneName>, "sName", "hUser", "", 0},
    {"isLocal", Guarded<IsLocal>, "bLocal", "hUser", "", 0},
    {"getID", Guarded<GetID>, "nID", "hUser", "", 0},
    {"sendEvent", Guarded<SendEvent>, "", "hUser, sAIModel, sEvent, ...", "", 0},
    {"sendEventImmediate", Guarded<SendEventImmediate>, "...", "hUser, sAIModel, sEvent, ...", "", 0},
    {"postEvent", Guarded<PostEvent>, "", "hUser, nDelay, sAIModel, sEvent, ...", "", 0},
    {"setLocalSoundSourceObject", Guarded<SetLocalSoundSourceObject>, "", "hUser, hObject", "", 0},
    {"getLocalSoundSourceObject", Guarded<GetLocalSoundSourceObject>, "hObject", "hUser", "", 0},
    {"setLocalSoundSourceRolloffFactor", Guarded<SetLocalSoundSourceRolloffFactor>, "", "hUser, nFactor", "", 0},
    {"getLocalSoundSourceRolloffFactor", Guarded<GetLocalSoundSourceRolloffFactor>, "nFactor", "hUser", "", 0},
    {"setLocalSoundSourceReferenceDistance", Guarded<SetLocalSoundSourceReferenceDistance>, "", "hUser, nDistance",
     "", 0},
    {"getLocalSoundSourceReferenceDistance", Guarded<GetLocalSoundSourceReferenceDistance>, "nDistance", "hUser", "",
     0},
    {"getAIModelCount", Guarded<GetAIModelCount>, "nCount", "hUser", "", 0},
    {"getAIModelNameAt", Guarded<GetAIModelNameAt>, "sName", "hUser, nIndex", "", 0},
    {"hasAIModel", Guarded<HasAIModel>, "bYes", "hUser, sAIModel", "", 0},
    {"hasAIEventHandler", Guarded<HasAIEventHandler>, "bYes", "hUser, sAIModel, sHandler", "", 0},
    {"setDisplay", Guarded<SetDisplay>, "", "hUser, kDisplay", "", 1},
    {"setViewport", Guarded<SetViewport>, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", "", 0},
    {"getViewport", Guarded<GetViewport>, "nLeft, nBottom, nWidth, nHeight", "hUser", "", 0},
    {"setClearMode", Guarded<SetClearMode>, "", "hUser, kClearMode", "", 0},
    {"getClearMode", Guarded<GetClearMode>, "kClearMode", "hUser", "", 0},
    {"enableRendering", Guarded<EnableRendering>, "", "hUser, bEnable", "", 0},
    {"isRenderingEnabled", Guarded<IsRenderingEnabled>, "bEnabled", "hUser", "", 0},
    {"setRenderPriority", Guarded<SetRenderPriority>, "", "hUser, nPriority", "", 0},
    {"getRenderPriority", Guarded<GetRenderPriority>, "nPriority", "hUser", "", 0},
    {"getActiveCamera", Guarded<GetActiveCamera>, "hCamera", "hUser", "", 0},
    {"setActiveCamera", Guarded<SetActiveCamera>, "bOK", "hUser, hCamera", "", 0},
    {"getScene", Guarded<GetScene>, "hScene", "hUser", "", 0},
    {"setScene", Guarded<SetScene>, "hScene", "hUser, sSceneName", "", 0},
    {"startScenePreloading", Guarded<StartScenePreloading>, "bOK",
     "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getScenePreloadingStatus", Guarded<GetScenePreloadingStatus>, "nStatus", "hUser", "", 0},
    {"getAIVariable", Guarded<GetAIVariable>, "vValue", "hUser, sAIModel, sVariable", "", 0},
    {"setAIVariable", Guarded<SetAIVariable>, "bOK", "hUser, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", Guarded<GetAIState>, "sState", "hUser, sAIModel", "", 0},
    {"addAIModel", Guarded<AddAIModel>, "bOK", "hUser, sAIModel", "", 0},
    {"removeAIModel", Guarded<RemoveAIModel>, "", "hUser, sAIModel", "", 0},
    {"enableAIModel", Guarded<EnableAIModel>, "", "hUser, sAIModel, bEnable", "", 0},
    {"clearEnvironment", Guarded<ClearEnvironment>, "bOK", "hUser", "", 0},
    {"saveEnvironment", Guarded<SaveEnvironment>, "bOK", "hUser, bFailIfExists = false", "", 0},
    {"loadEnvironment", Guarded<LoadEnvironment>, "bOK", "hUser, sName", "", 0},
    {"deleteEnvironment", Guarded<DeleteEnvironment>, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentStatus", Guarded<GetEnvironmentStatus>, "nStatus", "hUser", "", 0},
    {"getEnvironmentSaveResult", Guarded<GetEnvironmentSaveResult>, "nResult", "hUser", "", 0},
    {"getEnvironmentLoadResult", Guarded<GetEnvironmentLoadResult>, "nResult", "hUser", "", 0},
    {"getEnvironmentDeleteResult", Guarded<GetEnvironmentDeleteResult>, "nResult", "hUser", "", 1},
    {"setEnvironmentName", Guarded<SetEnvironmentName>, "bOK", "hUser, sName", "", 0},
    {"getEnvironmentName", Guarded<GetEnvironmentName>, "sName", "hUser", "", 0},
    {"setEnvironmentTitle", Guarded<SetEnvironmentTitle>, "bOK", "hUser, sTitle", "", 0},
    {"getEnvironmentTitle", Guarded<GetEnvironmentTitle>, "sTitle", "hUser", "", 0},
    {"setEnvironmentDescription", Guarded<SetEnvironmentDescription>, "bOK", "hUser, sDescription", "", 0},
    {"getEnvironmentDescription", Guarded<GetEnvironmentDescription>, "sDescription", "hUser", "", 0},
    {"getEnvironmentVariableCount", Guarded<GetEnvironmentVariableCount>, "nCount", "hUser", "", 0},
    {"getEnvironmentVariableNameAt", Guarded<GetEnvironmentVariableNameAt>, "sName", "hUser, nIndex", "", 0},
    {"setEnvironmentVariable", Guarded<SetEnvironmentVariable>, "bOK", "hUser, sName, Value", "", 0},
    {"getEnvironmentVariable", Guarded<GetEnvironmentVariable>, "vValue", "hUser, sName", "", 0},
    {"unsetEnvironmentVariable", Guarded<UnsetEnvironmentVariable>, "bOK", "hUser, sName", "", 0},
    {"saveEnvironmentVariable", Guarded<SaveEnvironmentVariable>, "bOK", "hUser, sName", "", 1},
    {"loadEnvironmentVariable", Guarded<LoadEnvironmentVariable>, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentVariableStatus", Guarded<GetEnvironmentVariableStatus>, "nStatus", "hUser, sName", "", 1},
    {"getMainCamera", Guarded<GetMainCamera>, "", "", "", 1},
    {"getMainObject", Guarded<GetMainObject>, "", "", "", 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kClearModeDefault", 0),
    Constant("kClearModeNothing", 1),
    Constant("kStatusSaving", 3),
    Constant("kStatusLoading", 2),
    Constant("kStatusReady", 0),
    Constant("kStatusNone", 1),
    Constant("kResultNone", 0),
    Constant("kResultSuccess", 1),
    Constant("kResultSuccessNotOwner", 2),
    Constant("kResultError", -1),
    Constant("kResultErrorNotSignedIn", -2),
    Constant("kResultErrorNoStorageDevice", -3),
    Constant("kResultErrorNotEnoughSpace", -4),
    Constant("kResultErrorNotEnoughIndexNodes", -9),
    Constant("kResultErrorAccessDenied", -5),
    Constant("kResultErrorCorrupt", -6),
    Constant("kResultErrorNotFound", -7),
    Constant("kResultErrorAlreadyExists", -8),
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_User::AIScriptAPI_User() : StaticScriptAPIPackage("user", kFunctions, kConstants) {}

AIScriptAPI_User& AIScriptAPI_User::GetInstance() {
    static AIScriptAPI_User instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
