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
#include "EngineCore/Kernel/KernelServices.h"

namespace Nalvora {
namespace EngineCore {

namespace UserPackage {

// Wraps the Lua state in a temporary ScriptCall just to decode argument 1, so a function that
// works on a raw state finds the user by the same lookup as the templates below. It accepts remote
// users, because it asks User and not LocalUser, and gives null when the handle names no user. It
// stands outside the unnamed namespace, so other source files can link to it.
GamePlayer* UserArgument(lua_State* state) { return ScriptCall(state).User(1); }

}  // namespace UserPackage

namespace {

using namespace UserPackage;


// The AI controller of the local user of the handle argument, or null.
template <class Call>
AIController* Controller(const Call& call) {
    // LocalUser leaves out users of other machines, so a remote user ends as null just like a bad
    // handle, and the callers below cannot tell the two apart. A function that must reach remote
    // users has to use call.User instead, as sendEvent does.
    const GamePlayer* user = call.LocalUser(1);
    return user != nullptr ? user->GetAIController() : nullptr;
}

// --- Identity (remote users included) ---

// user.getSceneName ( hUser ): the name of the loaded scene of the user's scene id; "" for none.
template <class Call>
int GetSceneName(Call& call) {
    // User, not LocalUser: a remote user's scene id is looked up in this machine's current game as
    // well.
    const GamePlayer* user = call.User(1);
    const Game* game = KernelServices::GetCurrentGame();
    // The three tests run before the lookup because each guards the next: no user means no id to
    // read, no game means nothing to search, and id 0 stands for no scene. FindScene can still
    // give null for a nonzero id, for instance when that scene is not loaded here, which is why
    // the result is tested again below.
    const Scene* scene =
        user != nullptr && game != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    // One string comes back on every path, never nil, so a script can join or compare the result
    // without testing it first. An empty name therefore covers a bad handle, no current game, no
    // scene and a scene that is not loaded.
    return scene != nullptr ? call.ReturnString(scene->GetName()) : call.ReturnString("");
}

// The lookup itself is the test: LocalUser gives a user only when the handle names a local one.
// False therefore means either a remote user or a handle that names no user, and a script that
// must tell them apart needs another call, such as getID.
template <class Call>
int IsLocal(Call& call) {
    return call.ReturnBoolean(call.LocalUser(1) != nullptr);
}

// Works for remote users too. A handle that names no user gives 0 and not nil, so the result is a
// number in both cases.
template <class Call>
int GetID(Call& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnUnsigned(user != nullptr ? user->GetUserID() : 0);
}

// The user number, a plain float of a local user that only plug-ins set and read (no script function has it);
// a remote user is a bad handle here.
int SetUserNumber(NativeCall& call) {
    // The number is read from argument 2 only once a local user is found; otherwise the call
    // changes nothing and reports nothing. This function and the getter below take a NativeCall
    // directly and are not templates, so they cannot be instantiated for a script call without
    // being rewritten.
    if (GamePlayer* user = call.LocalUser(1)) user->SetUserNumber(call.Number(2));
    return call.ReturnNothing();
}

// The counterpart of SetUserNumber, with the same restriction to local users.
int GetUserNumber(NativeCall& call) {
    // A remote user takes the same path as a bad handle, even though getID would still answer for
    // it.
    const GamePlayer* user = call.LocalUser(1);
    // The fallback 0 looks the same as a stored 0, so a plug-in cannot use the value to find out
    // whether the handle was good.
    return call.ReturnNumber(user != nullptr ? user->GetUserNumber() : 0.0f);
}

// --- Events ---

// user.sendEvent ( hUser, sAIModel, sEvent, ... ) and user.postEvent ( hUser, nDelay, sAIModel, sEvent, ... ):
// queued for remote users too (the session carries them there). A model name without text sends nothing.
template <class Call>
int SendEvent(Call& call) {
    // The 2 and 3 are argument positions, of the model name and of the event name; the event's own
    // arguments follow them. They must agree with the argument text of the row in kUserFunctions.
    // User is used here so that a remote user is still found, where Controller would give null.
    QueueEventForModel(call.Arguments(), call.User(1), 2, 3, AIMessageManager::kMessageUserHandler,
                       kQueuedEventWarningRules);
    // Whatever happened to the event, the caller gets no result: a script cannot learn from this
    // call whether anything was queued.
    return call.ReturnNothing();
}

// The same path as SendEvent with every position after the user moved up by one, because the delay
// takes position 2. For postEvent ( hUser, 5, "Model", "onEvent", 7 ) the delay 5 is argument 2,
// the model argument 3, the event argument 4, and the value 7, at position 5, is the first
// argument of the event.
template <class Call>
int PostEvent(Call& call) {
    // The trailing true and the number are the two parameters that SendEvent leaves at their
    // defaults; they are what makes this the delayed form.
    QueueEventForModel(call.Arguments(), call.User(1), 3, 4, AIMessageManager::kMessageUserHandler,
                       kQueuedEventWarningRules, true, call.Number(2));
    return call.ReturnNothing();
}

// user.sendEventImmediate ( hUser, sAIModel, sEvent, ... ): a local user's handler runs inside this call with at
// most 64 of the arguments.
template <class Call>
int SendEventImmediate(Call& call) {
    // This goes through the controller and not through the message queue, so it is limited to
    // local users. Because the handler runs before this line returns, it may change the user's
    // models and variables, and nothing read from them earlier should be relied on afterwards.
    ScriptAIModels::CallHandlerNow(call.Arguments(), Controller(call), kUserSendEventImmediateRules);
    return call.ReturnNothing();
}

// --- AI models, variables and states (local users) ---

template <class Call>
int GetAIModelCount(Call& call) {
    // Here and in the functions down to getAIState the controller is handed on without a test, so
    // a bad handle or a remote user arrives in ScriptAIModels as null. Those functions also
    // produce the result, which keeps the answer for that case in one place.
    return ScriptAIModels::ReturnModelCount(call, Controller(call));
}
template <class Call>
int GetAIModelNameAt(Call& call) {
    // No position is passed for the index, unlike the calls below, which say where the model name
    // stands.
    return ScriptAIModels::ReturnModelNameAt(call, Controller(call));
}

// By the model's short name.
template <class Call>
int HasAIModel(Call& call) {
    // The 2 is the position of the model name; argument 1 is the user handle that Controller has
    // already decoded.
    return ScriptAIModels::ReturnHasModel(call, Controller(call), 2);
}
template <class Call>
int HasAIEventHandler(Call& call) {
    // Only the position of the model name is given; the handler name is the argument after it, so
    // the two must stay adjacent in the script signature.
    return ScriptAIModels::ReturnHasEventHandler(call, Controller(call), 2);
}
template <class Call>
int GetAIVariable(Call& call) {
    // The model name is argument 2 and the variable name argument 3, the same layout that
    // setAIVariable uses, where the value follows as argument 4.
    return ScriptAIModels::ReturnVariable(call, Controller(call), 2);
}
template <class Call>
int SetAIVariable(Call& call) {
    // Returns a result, published as bOK, so a script can test whether the variable was set,
    // unlike with the calls that return nothing.
    return ScriptAIModels::ReturnSetVariable(call, Controller(call), 2);
}
template <class Call>
int GetAIState(Call& call) {
    // Takes just the model name after the user: the state is asked of one model at a time, not of
    // the user as a whole.
    return ScriptAIModels::ReturnStateName(call, Controller(call), 2);
}

// user.addAIModel ( hUser, sAIModel ): a name without '/' lies in the running model's folders.
template <class Call>
int AddAIModel(Call& call) {
    // The controller is tested before it is dereferenced for AddModel, which takes a reference and
    // so cannot be given null. The && also skips reading the name when there is no local user, and
    // the script then gets false.
    AIController* controller = Controller(call);
    return call.ReturnBoolean(controller != nullptr &&
                              ScriptAIModels::AddModel(*controller, WrappedString(call.Text(2))));
}

// user.removeAIModel ( hUser, sAIModel ) and user.enableAIModel ( hUser, sAIModel, bEnable ), by the model's full
// name; a running instance is never removed.
template <class Call>
int RemoveAIModel(Call& call) {
    // RemoveModel takes a reference as well, so the call is made only with a controller in hand.
    // Unlike addAIModel nothing is returned: a bad handle and a removal look the same to the
    // script.
    if (AIController* controller = Controller(call)) ScriptAIModels::RemoveModel(*controller, WrappedString(call.Text(2)));
    return call.ReturnNothing();
}

// Switches one model instance of a local user on or off and leaves it in the controller, where
// removeAIModel takes it away.
template <class Call>
int EnableAIModel(Call& call) {
    // Matches the full name, whereas hasAIModel goes by the short one, so a name that hasAIModel
    // accepts may find nothing here. The controller may be null at this point; only the instance
    // is tested.
    AIModelInstance* instance = ScriptAIModels::FindByFullName(Controller(call), WrappedString(call.Text(2)));
    // No instance means no change and no message. The flag is argument 3, after the user and the
    // model name.
    if (instance != nullptr) instance->SetEnabled(call.Boolean(3));
    return call.ReturnNothing();
}

// user.getMainCamera ( hUser ), user.getMainObject ( hUser ): published with empty texts, they read the user
// handle all the same.
template <class Call>
int GetMainCamera(Call& call) {
    // Only a local user is asked for its camera; a remote one counts as none.
    const GamePlayer* user = call.LocalUser(1);
    // The camera goes out as a handle of the general object kind, the same kind getMainObject
    // returns. A missing user and a user without a main camera both end in the same null pointer,
    // so the script sees one outcome for both.
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetMainCamera() : nullptr);
}

// Follows getMainCamera step by step and differs only in the pointer it reads, so a change to how
// one treats a bad handle belongs in the other too.
template <class Call>
int GetMainObject(Call& call) {
    // As with the camera, a remote user yields null here and is not an error.
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetMainObject() : nullptr);
}

// Each row pairs a script name with the ScriptCall instance of a body, followed by its result and
// argument texts; the same body appears in kUserNatives as a NativeCall instance, so a changed
// signature affects both. Five functions have no row there: setDisplay, deleteEnvironment,
// getEnvironmentDeleteResult, getMainCamera and getMainObject. The bodies not defined above come
// from UserPackage through the using directive. New rows go before the end entry, which closes the
// table.
const ScriptAPIFunction kUserFunctions[] = {
    {"getSceneName", Shared<GetSceneName<ScriptCall>>, "sName", "hUser", "", 0},
    {"isLocal", Shared<IsLocal<ScriptCall>>, "bLocal", "hUser", "", 0},
    {"getID", Shared<GetID<ScriptCall>>, "nID", "hUser", "", 0},
    {"sendEvent", Shared<SendEvent<ScriptCall>>, "", "hUser, sAIModel, sEvent, ...", "", 0},
    {"sendEventImmediate", Shared<SendEventImmediate<ScriptCall>>, "...", "hUser, sAIModel, sEvent, ...", "", 0},
    {"postEvent", Shared<PostEvent<ScriptCall>>, "", "hUser, nDelay, sAIModel, sEvent, ...", "", 0},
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
    {"hasAIModel", Shared<HasAIModel<ScriptCall>>, "bYes", "hUser, sAIModel", "", 0},
    {"hasAIEventHandler", Shared<HasAIEventHandler<ScriptCall>>, "bYes", "hUser, sAIModel, sHandler", "", 0},
    {"setDisplay", Shared<SetDisplay<ScriptCall>>, "", "hUser, kDisplay", "", 1},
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
    {"setScene", Shared<SetScene<ScriptCall>>, "hScene", "hUser, sSceneName", "", 0},
    {"startScenePreloading", Shared<StartScenePreloading<ScriptCall>>, "bOK",
     "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getScenePreloadingStatus", Shared<GetScenePreloadingStatus<ScriptCall>>, "nStatus", "hUser", "", 0},
    {"getAIVariable", Shared<GetAIVariable<ScriptCall>>, "vValue", "hUser, sAIModel, sVariable", "", 0},
    {"setAIVariable", Shared<SetAIVariable<ScriptCall>>, "bOK", "hUser, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", Shared<GetAIState<ScriptCall>>, "sState", "hUser, sAIModel", "", 0},
    {"addAIModel", Shared<AddAIModel<ScriptCall>>, "bOK", "hUser, sAIModel", "", 0},
    {"removeAIModel", Shared<RemoveAIModel<ScriptCall>>, "", "hUser, sAIModel", "", 0},
    {"enableAIModel", Shared<EnableAIModel<ScriptCall>>, "", "hUser, sAIModel, bEnable", "", 0},
    {"clearEnvironment", Shared<ClearEnvironment<ScriptCall>>, "bOK", "hUser", "", 0},
    {"saveEnvironment", Shared<SaveEnvironment<ScriptCall>>, "bOK", "hUser, bFailIfExists = false", "", 0},
    {"loadEnvironment", Shared<LoadEnvironment<ScriptCall>>, "bOK", "hUser, sName", "", 0},
    {"deleteEnvironment", Shared<DeleteEnvironment<ScriptCall>>, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentStatus", Shared<GetEnvironmentStatus<ScriptCall>>, "nStatus", "hUser", "", 0},
    {"getEnvironmentSaveResult", Shared<GetEnvironmentSaveResult<ScriptCall>>, "nResult", "hUser", "", 0},
    {"getEnvironmentLoadResult", Shared<GetEnvironmentLoadResult<ScriptCall>>, "nResult", "hUser", "", 0},
    {"getEnvironmentDeleteResult", Shared<GetEnvironmentDeleteResult<ScriptCall>>, "nResult", "hUser", "", 1},
    {"setEnvironmentName", Shared<SetEnvironmentName<ScriptCall>>, "bOK", "hUser, sName", "", 0},
    {"getEnvironmentName", Shared<GetEnvironmentName<ScriptCall>>, "sName", "hUser", "", 0},
    {"setEnvironmentTitle", Shared<SetEnvironmentTitle<ScriptCall>>, "bOK", "hUser, sTitle", "", 0},
    {"getEnvironmentTitle", Shared<GetEnvironmentTitle<ScriptCall>>, "sTitle", "hUser", "", 0},
    {"setEnvironmentDescription", Shared<SetEnvironmentDescription<ScriptCall>>, "bOK", "hUser, sDescription", "", 0},
    {"getEnvironmentDescription", Shared<GetEnvironmentDescription<ScriptCall>>, "sDescription", "hUser", "", 0},
    {"getEnvironmentVariableCount", Shared<GetEnvironmentVariableCount<ScriptCall>>, "nCount", "hUser", "", 0},
    {"getEnvironmentVariableNameAt", Shared<GetEnvironmentVariableNameAt<ScriptCall>>, "sName", "hUser, nIndex", "", 0},
    {"setEnvironmentVariable", Shared<SetEnvironmentVariable<ScriptCall>>, "bOK", "hUser, sName, Value", "", 0},
    {"getEnvironmentVariable", Shared<GetEnvironmentVariable<ScriptCall>>, "vValue", "hUser, sName", "", 0},
    {"unsetEnvironmentVariable", Shared<UnsetEnvironmentVariable<ScriptCall>>, "bOK", "hUser, sName", "", 0},
    {"saveEnvironmentVariable", Shared<SaveEnvironmentVariable<ScriptCall>>, "bOK", "hUser, sName", "", 1},
    {"loadEnvironmentVariable", Shared<LoadEnvironmentVariable<ScriptCall>>, "bOK", "hUser, sName", "", 1},
    {"getEnvironmentVariableStatus", Shared<GetEnvironmentVariableStatus<ScriptCall>>, "nStatus", "hUser, sName", "", 1},
    {"getMainCamera", Shared<GetMainCamera<ScriptCall>>, "", "", "", 1},
    {"getMainObject", Shared<GetMainObject<ScriptCall>>, "", "", "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot: each runs the body of its script function; 1529 and 1530 have none. deleteEnvironment has
// no slot (Native_user_deleteEnvironment).
const ScriptAPINative kUserNatives[] = {
    {AISlot::kUserGetSceneName, Native<GetSceneName<NativeCall>>},
    {AISlot::kUserIsLocal, Native<IsLocal<NativeCall>>},
    {AISlot::kUserGetID, Native<GetID<NativeCall>>},
    {AISlot::kUserSetLocalSoundSourceObject, Native<SetLocalSoundSourceObject<NativeCall>>},
    {AISlot::kUserGetLocalSoundSourceObject, Native<GetLocalSoundSourceObject<NativeCall>>},
    {AISlot::kUserSetLocalSoundSourceRolloffFactor, Native<SetLocalSoundSourceRolloffFactor<NativeCall>>},
    {AISlot::kUserGetLocalSoundSourceRolloffFactor, Native<GetLocalSoundSourceRolloffFactor<NativeCall>>},
    {AISlot::kUserSetLocalSoundSourceReferenceDistance, Native<SetLocalSoundSourceReferenceDistance<NativeCall>>},
    {AISlot::kUserGetLocalSoundSourceReferenceDistance, Native<GetLocalSoundSourceReferenceDistance<NativeCall>>},
    {AISlot::kUserGetAIModelCount, Native<GetAIModelCount<NativeCall>>},
    {AISlot::kUserGetAIModelNameAt, Native<GetAIModelNameAt<NativeCall>>},
    {AISlot::kUserSetViewport, Native<SetViewport<NativeCall>>},
    {AISlot::kUserGetViewport, Native<GetViewport<NativeCall>>},
    {AISlot::kUserSetClearMode, Native<SetClearMode<NativeCall>>},
    {AISlot::kUserGetClearMode, Native<GetClearMode<NativeCall>>},
    {AISlot::kUserEnableRendering, Native<EnableRendering<NativeCall>>},
    {AISlot::kUserIsRenderingEnabled, Native<IsRenderingEnabled<NativeCall>>},
    {AISlot::kUserSetRenderPriority, Native<SetRenderPriority<NativeCall>>},
    {AISlot::kUserGetRenderPriority, Native<GetRenderPriority<NativeCall>>},
    {AISlot::kUserGetActiveCamera, Native<GetActiveCamera<NativeCall>>},
    {AISlot::kUserSetActiveCamera, Native<SetActiveCamera<NativeCall>>},
    {AISlot::kUserGetScene, Native<GetScene<NativeCall>>},
    {AISlot::kUserGetScenePreloadingStatus, Native<GetScenePreloadingStatus<NativeCall>>},
    {AISlot::kUserClearEnvironment, Native<ClearEnvironment<NativeCall>>},
    {AISlot::kUserSaveEnvironment, Native<SaveEnvironment<NativeCall>>},
    {AISlot::kUserGetEnvironmentStatus, Native<GetEnvironmentStatus<NativeCall>>},
    {AISlot::kUserGetEnvironmentSaveResult, Native<GetEnvironmentSaveResult<NativeCall>>},
    {AISlot::kUserGetEnvironmentLoadResult, Native<GetEnvironmentLoadResult<NativeCall>>},
    {AISlot::kUserGetEnvironmentName, Native<GetEnvironmentName<NativeCall>>},
    {AISlot::kUserGetEnvironmentTitle, Native<GetEnvironmentTitle<NativeCall>>},
    {AISlot::kUserGetEnvironmentDescription, Native<GetEnvironmentDescription<NativeCall>>},
    {AISlot::kUserGetEnvironmentVariableCount, Native<GetEnvironmentVariableCount<NativeCall>>},
    {AISlot::kUserGetEnvironmentVariableNameAt, Native<GetEnvironmentVariableNameAt<NativeCall>>},
    {AISlot::kUserSetUserNumber, Native<SetUserNumber>},
    {AISlot::kUserGetUserNumber, Native<GetUserNumber>},
    // AI models and events (sendEvent and postEvent reach remote users too), scenes and environments.
    {AISlot::kUserSendEvent, Native<SendEvent<NativeCall>>},
    {AISlot::kUserPostEvent, Native<PostEvent<NativeCall>>},
    {AISlot::kUserHasAIModel, Native<HasAIModel<NativeCall>>},
    {AISlot::kUserHasAIEventHandler, Native<HasAIEventHandler<NativeCall>>},
    {AISlot::kUserSetScene, Native<SetScene<NativeCall>>},
    {AISlot::kUserStartScenePreloading, Native<StartScenePreloading<NativeCall>>},
    {AISlot::kUserGetAIVariable, Native<GetAIVariable<NativeCall>>},
    {AISlot::kUserSetAIVariable, Native<SetAIVariable<NativeCall>>},
    {AISlot::kUserGetAIState, Native<GetAIState<NativeCall>>},
    {AISlot::kUserAddAIModel, Native<AddAIModel<NativeCall>>},
    {AISlot::kUserRemoveAIModel, Native<RemoveAIModel<NativeCall>>},
    {AISlot::kUserLoadEnvironment, Native<LoadEnvironment<NativeCall>>},
    {AISlot::kUserSetEnvironmentName, Native<SetEnvironmentName<NativeCall>>},
    {AISlot::kUserSetEnvironmentTitle, Native<SetEnvironmentTitle<NativeCall>>},
    {AISlot::kUserSetEnvironmentDescription, Native<SetEnvironmentDescription<NativeCall>>},
    {AISlot::kUserSetEnvironmentVariable, Native<SetEnvironmentVariable<NativeCall>>},
    {AISlot::kUserGetEnvironmentVariable, Native<GetEnvironmentVariable<NativeCall>>},
    {AISlot::kUserUnsetEnvironmentVariable, Native<UnsetEnvironmentVariable<NativeCall>>},
    {AISlot::kUserSaveEnvironmentVariable, Native<SaveEnvironmentVariable<NativeCall>>},
    {AISlot::kUserLoadEnvironmentVariable, Native<LoadEnvironmentVariable<NativeCall>>},
    {AISlot::kUserGetEnvironmentVariableStatus, Native<GetEnvironmentVariableStatus<NativeCall>>},
    {AISlot::kUserSendEventImmediate, Native<SendEventImmediate<NativeCall>>},
    {AISlot::kUserEnableAIModel, Native<EnableAIModel<NativeCall>>},
    kScriptAPINativeEnd,
};

// Builds one row of the constant table, with the value stored as a script number, so it passes
// through float; the small whole numbers used below are held exactly. Being constexpr, it lets the
// table be filled at compile time and not by code that runs at start-up.
constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// Scripts compare against these numbers, so a value must not change once scripts use it. The sign
// sorts the results: 1 and 2 are successes, 0 is no result, and -1 to -9 are errors, so nResult <
// 0 catches every failure listed. The rows are not in numeric order: -9 stands between -4 and -5,
// and the status group starts at 3. Groups share numbers, too: 0 is kClearModeDefault,
// kStatusReady and kResultNone, while kStatusNone is 1, so a status of 0 does not mean none.
const ScriptAPIConstant kUserConstants[] = {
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

// Hands the base class the package name and the three tables above, which have static storage and
// so outlive any use of the package.
AIScriptAPI_User::AIScriptAPI_User() : StaticScriptAPIPackage("user", kUserFunctions, kUserConstants, kUserNatives) {}

// An ordinary function with external linkage, because deleteEnvironment has no slot through which
// kUserNatives could offer it. NativeEntry runs the NativeCall instance of the same body that the
// script function uses, on the raw argument and result arrays, so both routes behave alike; the
// return value is passed through unchanged.
int Native_user_deleteEnvironment(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<UserPackage::DeleteEnvironment<NativeCall>>(argumentCount, arguments, results);
}

// The private constructor makes this the only way to reach the package, so there is a single
// instance.
AIScriptAPI_User& AIScriptAPI_User::GetInstance() {
    // Built on the first call and not at program start, so it does not depend on the order in
    // which source files are initialised; later calls skip the construction.
    static AIScriptAPI_User instance;
    // The reference stays valid until the program's static objects are destroyed; the caller does
    // not own it.
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
