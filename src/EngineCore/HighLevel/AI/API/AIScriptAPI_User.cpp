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

GamePlayer* UserArgument(lua_State* state) { return ScriptCall(state).User(1); }

GamePlayer* LocalUserArgument(lua_State* state) { return ScriptCall(state).LocalUser(1); }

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

// The AI controller of the local user of the handle argument, or null.
template <class Call>
const AIController* Controller(const Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return user != nullptr ? user->GetAIController() : nullptr;
}

// --- Identity (remote users included) ---

// user.getSceneName ( hUser ): the name of the loaded scene of the user's scene id; "" for none.
template <class Call>
int GetSceneName(Call& call) {
    const GamePlayer* user = call.User(1);
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    const Scene* scene =
        user != nullptr && game != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    return scene != nullptr ? call.ReturnString(scene->GetName()) : call.ReturnString("");
}

template <class Call>
int IsLocal(Call& call) {
    return call.ReturnBoolean(call.LocalUser(1) != nullptr);
}

template <class Call>
int GetID(Call& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnNumber(user != nullptr ? static_cast<double>(user->GetUserID()) : 0.0);
}

// The user number, a plain float of any user that only plug-ins set and read (no script function has it).
int SetUserNumber(NativeCall& call) {
    if (GamePlayer* user = call.User(1)) user->SetUserNumber(call.Number(2));
    return call.ReturnNothing();
}

int GetUserNumber(NativeCall& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnNumber(user != nullptr ? user->GetUserNumber() : 0.0f);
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

template <class Call>
int GetAIModelCount(Call& call) {
    return ScriptAIModels::ReturnModelCount(call, Controller(call));
}
template <class Call>
int GetAIModelNameAt(Call& call) {
    return ScriptAIModels::ReturnModelNameAt(call, Controller(call));
}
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
    {"getSceneName", Shared<GetSceneName<ScriptCall>>, "sName", "hUser", "", 0},
    {"isLocal", Shared<IsLocal<ScriptCall>>, "bLocal", "hUser", "", 0},
    {"getID", Shared<GetID<ScriptCall>>, "nID", "hUser", "", 0},
    {"sendEvent", Guarded<SendEvent>, "", "hUser, sAIModel, sEvent, ...", "", 0},
    {"sendEventImmediate", Guarded<SendEventImmediate>, "...", "hUser, sAIModel, sEvent, ...", "", 0},
    {"postEvent", Guarded<PostEvent>, "", "hUser, nDelay, sAIModel, sEvent, ...", "", 0},
    {"setLocalSoundSourceObject", Shared<SetLocalSoundSourceObject<ScriptCall>>, "", "hUser, hObject", "", 0},
    {"getLocalSoundSourceObject", Shared<GetLocalSoundSourceObject<ScriptCall>>, "hObject", "hUser", "", 0},
    {"setLocalSoundSourceRolloffFactor", Shared<SetLocalSoundSourceRolloffFactor<ScriptCall>>, "", "hUser, nFactor", "", 0},
    {"getLocalSoundSourceRolloffFactor", Shared<GetLocalSoundSourceRolloffFactor<ScriptCall>>, "nFactor", "hUser", "", 0},
    {"setLocalSoundSourceReferenceDistance", Shared<SetLocalSoundSourceReferenceDistance<ScriptCall>>, "", "hUser, nDistance",
     "", 0},
    {"getLocalSoundSourceReferenceDistance", Shared<GetLocalSoundSourceReferenceDistance<ScriptCall>>, "nDistance", "hUser", "",
     0},
    {"getAIModelCount", Shared<GetAIModelCount<ScriptCall>>, "nCount", "hUser", "", 0},
    {"getAIModelNameAt", Shared<GetAIModelNameAt<ScriptCall>>, "sName", "hUser, nIndex", "", 0},
    {"hasAIModel", Guarded<HasAIModel>, "bYes", "hUser, sAIModel", "", 0},
    {"hasAIEventHandler", Guarded<HasAIEventHandler>, "bYes", "hUser, sAIModel, sHandler", "", 0},
    {"setDisplay", Guarded<SetDisplay>, "", "hUser, kDisplay", "", 1},
    {"setViewport", Shared<SetViewport<ScriptCall>>, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", "", 0},
    {"getViewport", Shared<GetViewport<ScriptCall>>, "nLeft, nBottom, nWidth, nHeight", "hUser", "", 0},
    {"setClearMode", Shared<SetClearMode<ScriptCall>>, "", "hUser, kClearMode", "", 0},
    {"getClearMode", Shared<GetClearMode<ScriptCall>>, "kClearMode", "hUser", "", 0},
    {"enableRendering", Shared<EnableRendering<ScriptCall>>, "", "hUser, bEnable", "", 0},
    {"isRenderingEnabled", Shared<IsRenderingEnabled<ScriptCall>>, "bEnabled", "hUser", "", 0},
    {"setRenderPriority", Shared<SetRenderPriority<ScriptCall>>, "", "hUser, nPriority", "", 0},
    {"getRenderPriority", Shared<GetRenderPriority<ScriptCall>>, "nPriority", "hUser", "", 0},
    {"getActiveCamera", Shared<GetActiveCamera<ScriptCall>>, "hCamera", "hUser", "", 0},
    {"setActiveCamera", Shared<SetActiveCamera<ScriptCall>>, "bOK", "hUser, hCamera", "", 0},
    {"getScene", Shared<GetScene<ScriptCall>>, "hScene", "hUser", "", 0},
    {"setScene", Guarded<SetScene>, "hScene", "hUser, sSceneName", "", 0},
    {"startScenePreloading", Guarded<StartScenePreloading>, "bOK",
     "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getScenePreloadingStatus", Shared<GetScenePreloadingStatus<ScriptCall>>, "nStatus", "hUser", "", 0},
    {"getAIVariable", Guarded<GetAIVariable>, "vValue", "hUser, sAIModel, sVariable", "", 0},
    {"setAIVariable", Guarded<SetAIVariable>, "bOK", "hUser, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", Guarded<GetAIState>, "sState", "hUser, sAIModel", "", 0},
    {"addAIModel", Guarded<AddAIModel>, "bOK", "hUser, sAIModel", "", 0},
    {"removeAIModel", Guarded<RemoveAIModel>, "", "hUser, sAIModel", "", 0},
    {"enableAIModel", Guarded<EnableAIModel>, "", "hUser, sAIModel, bEnable", "", 0},
    {"clearEnvironment", Shared<ClearEnvironment<ScriptCall>>, "bOK", "hUser", "", 0},
    {"saveEnvironment", Shared<SaveEnvironment<ScriptCall>>, "bOK", "hUser, bFailIfExists = false", "", 0},
    {"loadEnvironment", Guarded<LoadEnvironment>, "bOK", "hUser, sName", "", 0},
    {"deleteEnvironment", Guarded<DeleteEnvironment>, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentStatus", Shared<GetEnvironmentStatus<ScriptCall>>, "nStatus", "hUser", "", 0},
    {"getEnvironmentSaveResult", Shared<GetEnvironmentSaveResult<ScriptCall>>, "nResult", "hUser", "", 0},
    {"getEnvironmentLoadResult", Shared<GetEnvironmentLoadResult<ScriptCall>>, "nResult", "hUser", "", 0},
    {"getEnvironmentDeleteResult", Guarded<GetEnvironmentDeleteResult>, "nResult", "hUser", "", 1},
    {"setEnvironmentName", Guarded<SetEnvironmentName>, "bOK", "hUser, sName", "", 0},
    {"getEnvironmentName", Shared<GetEnvironmentName<ScriptCall>>, "sName", "hUser", "", 0},
    {"setEnvironmentTitle", Guarded<SetEnvironmentTitle>, "bOK", "hUser, sTitle", "", 0},
    {"getEnvironmentTitle", Shared<GetEnvironmentTitle<ScriptCall>>, "sTitle", "hUser", "", 0},
    {"setEnvironmentDescription", Guarded<SetEnvironmentDescription>, "bOK", "hUser, sDescription", "", 0},
    {"getEnvironmentDescription", Shared<GetEnvironmentDescription<ScriptCall>>, "sDescription", "hUser", "", 0},
    {"getEnvironmentVariableCount", Shared<GetEnvironmentVariableCount<ScriptCall>>, "nCount", "hUser", "", 0},
    {"getEnvironmentVariableNameAt", Shared<GetEnvironmentVariableNameAt<ScriptCall>>, "sName", "hUser, nIndex", "", 0},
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

// The natives by slot: each runs the body of its script function; 1529 and 1530 have none.
const ScriptAPINative kNatives[] = {
    {1474, Native<GetSceneName<NativeCall>>},
    {1475, Native<IsLocal<NativeCall>>},
    {1476, Native<GetID<NativeCall>>},
    {1479, Native<SetLocalSoundSourceObject<NativeCall>>},
    {1480, Native<GetLocalSoundSourceObject<NativeCall>>},
    {1481, Native<SetLocalSoundSourceRolloffFactor<NativeCall>>},
    {1482, Native<GetLocalSoundSourceRolloffFactor<NativeCall>>},
    {1483, Native<SetLocalSoundSourceReferenceDistance<NativeCall>>},
    {1484, Native<GetLocalSoundSourceReferenceDistance<NativeCall>>},
    {1485, Native<GetAIModelCount<NativeCall>>},
    {1486, Native<GetAIModelNameAt<NativeCall>>},
    {1489, Native<SetViewport<NativeCall>>},
    {1490, Native<GetViewport<NativeCall>>},
    {1491, Native<SetClearMode<NativeCall>>},
    {1492, Native<GetClearMode<NativeCall>>},
    {1493, Native<EnableRendering<NativeCall>>},
    {1494, Native<IsRenderingEnabled<NativeCall>>},
    {1495, Native<SetRenderPriority<NativeCall>>},
    {1496, Native<GetRenderPriority<NativeCall>>},
    {1497, Native<GetActiveCamera<NativeCall>>},
    {1498, Native<SetActiveCamera<NativeCall>>},
    {1499, Native<GetScene<NativeCall>>},
    {1502, Native<GetScenePreloadingStatus<NativeCall>>},
    {1508, Native<ClearEnvironment<NativeCall>>},
    {1509, Native<SaveEnvironment<NativeCall>>},
    {1511, Native<GetEnvironmentStatus<NativeCall>>},
    {1512, Native<GetEnvironmentSaveResult<NativeCall>>},
    {1513, Native<GetEnvironmentLoadResult<NativeCall>>},
    {1515, Native<GetEnvironmentName<NativeCall>>},
    {1517, Native<GetEnvironmentTitle<NativeCall>>},
    {1519, Native<GetEnvironmentDescription<NativeCall>>},
    {1520, Native<GetEnvironmentVariableCount<NativeCall>>},
    {1521, Native<GetEnvironmentVariableNameAt<NativeCall>>},
    {1529, Native<SetUserNumber>},
    {1530, Native<GetUserNumber>},
    kScriptAPINativeEnd,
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

AIScriptAPI_User::AIScriptAPI_User() : StaticScriptAPIPackage("user", kFunctions, kConstants, kNatives) {}

AIScriptAPI_User& AIScriptAPI_User::GetInstance() {
    static AIScriptAPI_User instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
