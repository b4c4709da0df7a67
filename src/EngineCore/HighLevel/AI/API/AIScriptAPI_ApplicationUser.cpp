// The application package's functions on the current user: the game's local player. Without a game or a
// current user each pushes its default or does nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {
namespace ApplicationUser {

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

GamePlayer* LocalOnly(GamePlayer* user) { return user != nullptr && user->IsLocal() ? user : nullptr; }

Scene* SceneOf(const GamePlayer& user) { return user.GetScene(); }

GamePlayer* CurrentUser() {
    const Game* game = CurrentGame();
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

String StringArgument(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : nullptr;
    String name;
    if (text != nullptr) name.AppendBytes(static_cast<uint32_t>(length), text);
    return name;
}

namespace {

// Equal byte counts and bytes.
bool SameBytes(const String& a, const String& b) {
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

// The current user's AI controller, or null.
const AIController* CurrentController() {
    const GamePlayer* user = CurrentUser();
    return user != nullptr ? user->GetAIController() : nullptr;
}

}  // namespace

bool IsSceneNameAccepted(const String& name) {
    if (name.Find("/") == String::kNotFound || FileUtils::IsSafeRelativePath(name, "Scene name")) return true;
    Log::WarningF(kLogCategoryScripting, "Refused the scene name '%s'", PrintableText(name).GetBuffer());
    return false;
}

Scene* FindSceneByName(Game* game, const String& name) {
    if (game == nullptr || name.IsEmpty() || !IsSceneNameAccepted(name)) return nullptr;
    if (name.Find("/") != String::kNotFound) game->LoadScene(name, 3);
    return game->FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
}

SceneChange ChangeUserScene(Game& game, GamePlayer& user, const String& name, const String* terrainFolder,
                            bool isCurrentUser) {
    if (!IsSceneNameAccepted(name)) return SceneChange::kRefused;
    Scene* target = FindSceneByName(&game, name);
    if (target == user.GetScene()) return target != nullptr ? SceneChange::kAlreadyIn : SceneChange::kNotFound;
    if (isCurrentUser) {
        Log::MessageF(kLogCategoryScripting, "Changing current user scene to : '%s'", PrintableText(name).GetBuffer());
    } else {
        Log::MessageF(kLogCategoryScripting, "Changing user %d scene to : '%s'", static_cast<int>(user.GetUserID()),
                      PrintableText(name).GetBuffer());
    }
    if (user.GetScene() != nullptr) game.AddRunningScene(user.GetScene()->GetID());
    const bool isLoaded = target != nullptr && target->Load(false);
    user.SetScene(isLoaded ? target : nullptr);
    Terrain* terrain = isLoaded && terrainFolder != nullptr ? target->GetTerrain() : nullptr;
    // The terrain checks the folder before it keeps it (and logs why it refused it).
    if (terrain != nullptr && !terrain->SetDataFolder(*terrainFolder)) {
        Log::WarningF(kLogCategoryScripting, "Ignored the terrain data folder '%s' of scene '%s'",
                      PrintableText(*terrainFolder).GetBuffer(), PrintableText(target->GetName()).GetBuffer());
    }
    return isLoaded ? SceneChange::kMoved : SceneChange::kLeft;
}

bool StartUserScenePreloading(GamePlayer& user, Scene* scene, const AIVariableArray* models, uint8_t filesPerFrame,
                              const char* logPrefix, const String& name) {
    Array<String, kMemoryTagMisc> names;
    if (models != nullptr) {
        for (const AIVariable& element : *models) {
            if (element.GetType() != kAIVariableTypeString) continue;
            const String& model = element.GetStringValue();
            bool isListed = false;
            for (const String& listed : names) isListed = isListed || SameBytes(listed, model);
            if (!isListed) names.Add(model);
        }
    }
    const bool isStarted = user.StartScenePreloading(scene, names, filesPerFrame);
    if (isStarted) Log::MessageF(kLogCategoryScripting, "%s'%s'", logPrefix, PrintableText(name).GetBuffer());
    return isStarted;
}

template <class Call>
bool AssignEnvironmentValue(const Call& call, int index, AIVariable& variable, const char* warning) {
    switch (call.Type(index)) {
        case kScriptArgumentNumber:
            variable.SetNumberValue(call.Number(index));
            return true;
        case kScriptArgumentString:
            variable.SetStringValue(call.StringArgument(index));
            return true;
        case kScriptArgumentBoolean:
            variable.SetBooleanValue(call.Boolean(index));
            return true;
        default:
            Log::Warning(kLogCategoryScripting, warning);
            return false;
    }
}

template bool AssignEnvironmentValue(const ScriptCall&, int, AIVariable&, const char*);
template bool AssignEnvironmentValue(const NativeCall&, int, AIVariable&, const char*);

void UnsetEnvironmentVariables(GamePlayer& user, const String& name) {
    if (name.Find("*") == String::kNotFound) {
        user.UnsetEnvironmentVariable(name);
        return;
    }
    for (uint32_t i = 0; i < user.GetEnvironmentVariableCount();) {
        if (user.GetEnvironmentVariableNameAt(i).MatchesWildcard(name.GetBuffer(), 0, true)) {
            user.RemoveEnvironmentVariableAt(i);
        } else {
            ++i;
        }
    }
}

// application.getCurrentUserScene ( ): the user's scene, or nil.
template <class Call>
int GetScene(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnHandle(kAIHandleKindScene, user != nullptr ? user->GetScene() : nullptr);
}

// application.getCurrentUserSceneName ( ): the name of the user's scene; "" without one.
template <class Call>
int GetSceneName(Call& call) {
    const GamePlayer* user = CurrentUser();
    const Scene* scene = user != nullptr ? user->GetScene() : nullptr;
    return scene != nullptr ? call.ReturnString(scene->GetName()) : call.ReturnString("");
}

// application.setCurrentUserScene ( sName, sStreamingURL = "" ): true when the current user is in the game's scene
// of that name afterwards (it was already, or it moved there). False when the game has no such scene (the user
// then leaves its scene, unless it had none: nothing changes), when the scene cannot be loaded and for a name that
// is no safe path. Given exactly two arguments, the second becomes the data folder of the scene's terrain (where
// its chunk files stream from).
template <class Call>
int SetScene(Call& call) {
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    if (user == nullptr) return call.ReturnBoolean(false);
    const String folder = call.StringArgument(2);
    const SceneChange change = ChangeUserScene(*game, *user, call.StringArgument(1),
                                               call.GetArgumentCount() == 2 ? &folder : nullptr, true);
    return call.ReturnBoolean(change == SceneChange::kAlreadyIn || change == SceneChange::kMoved);
}

// application.getCurrentUserSceneTaggedObject ( sObjectTag ): the object of the tag in the user's scene.
template <class Call>
int GetSceneTaggedObject(Call& call) {
    const GamePlayer* user = CurrentUser();
    const Scene* scene = user != nullptr ? user->GetScene() : nullptr;
    return call.ReturnHandle(kAIHandleKindObject,
                             scene != nullptr ? scene->GetTaggedObject(call.StringArgument(1)) : nullptr);
}

// application.getCurrentUserAIVariable ( sAIModel, sVariable ): the variable of the user's instance of the
// model (found by its short name); nil when either is missing.
template <class Call>
int GetAIVariable(Call& call) {
    return ScriptAIModels::ReturnVariable(call, CurrentController(), 1);
}

// application.setCurrentUserAIVariable ( sAIModel, sVariable, vValue ): true when the variable was found and
// the value suited its type.
template <class Call>
int SetAIVariable(Call& call) {
    return ScriptAIModels::ReturnSetVariable(call, CurrentController(), 1);
}

// application.getCurrentUserAIState ( sAIModel ): the name of the current state of the user's instance of
// the model; "" without one.
template <class Call>
int GetAIState(Call& call) {
    return ScriptAIModels::ReturnStateName(call, CurrentController(), 1);
}

// application.startCurrentUserScenePreloading ( sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1 ):
// starts preloading the scene and the models named in the table (each name once), 1 to 255 files a frame.
template <class Call>
int StartScenePreloading(Call& call) {
    return call.ReturnBoolean(PreloadSceneArgument(call, CurrentUser(), 1, "Preloading current user scene : "));
}

// application.getCurrentUserScenePreloadingStatus ( ): the pending preload's progress (0..1), -1 when none
// (a failed one included).
template <class Call>
int GetScenePreloadingStatus(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnNumber(user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
}

// Cameras and main object of the user.
template <class Call>
int GetMainCamera(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetMainCamera() : nullptr);
}

// application.getCurrentUserActiveCamera ( ): the active camera, else the main camera.
template <class Call>
int GetActiveCamera(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetRenderCamera() : nullptr);
}

// application.setCurrentUserActiveCamera ( hCamera ): only an object with the camera attribute.
template <class Call>
int SetActiveCamera(Call& call) {
    GamePlayer* user = CurrentUser();
    Object* camera = call.GetObject(1);
    if (user != nullptr && camera != nullptr && camera->HasType(kTypeCamera)) user->SetActiveCamera(camera);
    return call.ReturnNothing();
}

template <class Call>
int ResetActiveCamera(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->SetActiveCamera(nullptr);
    return call.ReturnNothing();
}

template <class Call>
int GetMainObject(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetMainObject() : nullptr);
}

// --- Environment ---

template <class Call>
int GetEnvironmentVariableCount(Call& call) {
    const GamePlayer* user = CurrentUser();
    return call.ReturnNumber(user != nullptr ? static_cast<float>(user->GetEnvironmentVariableCount()) : 0.0f);
}

// application.getCurrentUserEnvironmentVariableNameAt ( nIndex ): "" past the end (a negative index included).
template <class Call>
int GetEnvironmentVariableNameAt(Call& call) {
    const GamePlayer* user = CurrentUser();
    uint32_t index = 0;
    if (user != nullptr && call.Index(1, user->GetEnvironmentVariableCount(), index)) {
        return call.ReturnString(user->GetEnvironmentVariableNameAt(index));
    }
    return call.ReturnString("");
}

// application.setCurrentUserEnvironmentVariable ( sName, Value ): a number, string or boolean; any other
// value leaves the variable as it was (nil when new) with a warning.
template <class Call>
int SetEnvironmentVariable(Call& call) {
    GamePlayer* user = CurrentUser();
    AIVariable* variable = user != nullptr ? user->GetEnvironmentVariable(call.StringArgument(1)) : nullptr;
    if (variable != nullptr) {
        AssignEnvironmentValue(call, 2, *variable, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    }
    return call.ReturnNothing();
}

// application.getCurrentUserEnvironmentVariable ( sName ): a number, string or boolean; nil otherwise.
template <class Call>
int GetEnvironmentVariable(Call& call) {
    GamePlayer* user = CurrentUser();
    return ReturnEnvironmentValue(call, user != nullptr ? user->FindEnvironmentVariable(call.StringArgument(1)) : nullptr);
}

// application.unsetCurrentUserEnvironmentVariable ( sName ): a name holding '*' removes every variable it
// matches (case-sensitive); any other removes that one variable.
template <class Call>
int UnsetEnvironmentVariable(Call& call) {
    if (GamePlayer* user = CurrentUser()) UnsetEnvironmentVariables(*user, call.StringArgument(1));
    return call.ReturnNothing();
}

template <class Call>
int ClearEnvironment(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->ClearEnvironment();
    return call.ReturnNothing();
}

template <class Call>
int SaveEnvironment(Call& call) {
    GamePlayer* user = CurrentUser();
    return call.ReturnBoolean(user != nullptr && user->SaveEnvironment());
}

// The name, title and description: an argument without text empties them.
template <class Call>
int SetEnvironmentName(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentName(call.StringArgument(1));
    return call.ReturnNothing();
}

template <class Call>
int GetEnvironmentName(Call& call) {
    const GamePlayer* user = CurrentUser();
    return user != nullptr ? call.ReturnString(user->GetEnvironmentName()) : call.ReturnString("");
}

template <class Call>
int SetEnvironmentTitle(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentTitle(call.StringArgument(1));
    return call.ReturnNothing();
}

template <class Call>
int SetEnvironmentDescription(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentDescription(call.StringArgument(1));
    return call.ReturnNothing();
}

// application.loadCurrentUserEnvironment ( sName ): the name becomes the environment's name even when the load
// cannot start.
template <class Call>
int LoadEnvironment(Call& call) {
    GamePlayer* user = CurrentUser();
    return call.ReturnBoolean(user != nullptr && user->LoadEnvironment(call.StringArgument(1)));
}

// application.getCurrentUserEnvironmentVariableStatus ( sName ): the variable's status word; kStatusNone (1)
// for a missing one.
template <class Call>
int GetEnvironmentVariableStatus(Call& call) {
    GamePlayer* user = CurrentUser();
    return call.ReturnNumber(
        EnvironmentVariableStatus(user != nullptr ? user->FindEnvironmentVariable(call.StringArgument(1)) : nullptr));
}

// The host saves or loads the variable of the user's environment (the user, the environment's name and the
// variable's name reach its callback).
template <class Call>
int SaveEnvironmentVariable(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->SaveEnvironmentVariable(call.StringArgument(1));
    return call.ReturnNothing();
}

template <class Call>
int LoadEnvironmentVariable(Call& call) {
    if (GamePlayer* user = CurrentUser()) user->LoadEnvironmentVariable(call.StringArgument(1));
    return call.ReturnNothing();
}

// application.setCurrentUserEnvironmentURL ( sURL ): kept in the Kernel's network state; nothing without a game.
template <class Call>
int SetEnvironmentURL(Call& call) {
    if (CurrentGame() != nullptr) Kernel::GetInstance()->SetEnvironmentURL(call.StringArgument(1));
    return call.ReturnNothing();
}

template <class Call>
int GetEnvironmentURL(Call& call) {
    return call.ReturnString(Kernel::GetInstance()->GetEnvironmentURL());
}

// The local storage checks: always possible on this platform.
template <class Call>
int CheckLocalStorageDevice(Call& call) {
    return call.ReturnBoolean(System::CheckLocalStorageDevice());
}

template <class Call>
int CloseLocalStorageDevice(Call& call) {
    System::CloseLocalStorageDevice();
    return call.ReturnNothing();
}

template <class Call>
int CheckLocalStorageSpace(Call& call) {
    return call.ReturnBoolean(System::CheckLocalStorageSpace());
}

template <class Call>
int CheckLocalStorageWriteAccess(Call& call) {
    return call.ReturnBoolean(System::CheckLocalStorageWriteAccess());
}

template <class Call>
int CheckLocalStorageExistence(Call& call) {
    return call.ReturnBoolean(System::CheckLocalStorageExistence());
}

template <class Call>
int CheckLocalStorageValidity(Call& call) {
    return call.ReturnBoolean(System::CheckLocalStorageValidity());
}

// The script functions and the natives of the shared bodies.
template int GetMainObject(ScriptCall&);
template int GetScene(ScriptCall&);
template int GetScene(NativeCall&);
template int GetSceneName(ScriptCall&);
template int GetSceneName(NativeCall&);
template int GetScenePreloadingStatus(ScriptCall&);
template int GetScenePreloadingStatus(NativeCall&);
template int GetMainCamera(ScriptCall&);
template int GetMainCamera(NativeCall&);
template int GetActiveCamera(ScriptCall&);
template int GetActiveCamera(NativeCall&);
template int SetActiveCamera(ScriptCall&);
template int SetActiveCamera(NativeCall&);
template int ResetActiveCamera(ScriptCall&);
template int ResetActiveCamera(NativeCall&);
template int GetEnvironmentVariableCount(ScriptCall&);
template int GetEnvironmentVariableCount(NativeCall&);
template int GetEnvironmentVariableNameAt(ScriptCall&);
template int GetEnvironmentVariableNameAt(NativeCall&);
template int ClearEnvironment(ScriptCall&);
template int ClearEnvironment(NativeCall&);
template int SaveEnvironment(ScriptCall&);
template int SaveEnvironment(NativeCall&);
template int GetEnvironmentName(ScriptCall&);
template int GetEnvironmentName(NativeCall&);
template int GetEnvironmentURL(ScriptCall&);
template int GetEnvironmentURL(NativeCall&);
template int CheckLocalStorageDevice(ScriptCall&);
template int CheckLocalStorageDevice(NativeCall&);
template int CloseLocalStorageDevice(ScriptCall&);
template int CloseLocalStorageDevice(NativeCall&);
template int CheckLocalStorageSpace(ScriptCall&);
template int CheckLocalStorageSpace(NativeCall&);
template int CheckLocalStorageWriteAccess(ScriptCall&);
template int CheckLocalStorageWriteAccess(NativeCall&);
template int CheckLocalStorageExistence(ScriptCall&);
template int CheckLocalStorageExistence(NativeCall&);
template int CheckLocalStorageValidity(ScriptCall&);
template int CheckLocalStorageValidity(NativeCall&);
template int SetScene(ScriptCall&);
template int SetScene(NativeCall&);
template int GetSceneTaggedObject(ScriptCall&);
template int GetSceneTaggedObject(NativeCall&);
template int GetAIVariable(ScriptCall&);
template int GetAIVariable(NativeCall&);
template int SetAIVariable(ScriptCall&);
template int SetAIVariable(NativeCall&);
template int GetAIState(ScriptCall&);
template int GetAIState(NativeCall&);
template int StartScenePreloading(ScriptCall&);
template int StartScenePreloading(NativeCall&);
template int SetEnvironmentVariable(ScriptCall&);
template int SetEnvironmentVariable(NativeCall&);
template int GetEnvironmentVariable(ScriptCall&);
template int GetEnvironmentVariable(NativeCall&);
template int UnsetEnvironmentVariable(ScriptCall&);
template int UnsetEnvironmentVariable(NativeCall&);
template int SetEnvironmentName(ScriptCall&);
template int SetEnvironmentName(NativeCall&);
template int SetEnvironmentTitle(ScriptCall&);
template int SetEnvironmentTitle(NativeCall&);
template int SetEnvironmentDescription(ScriptCall&);
template int SetEnvironmentDescription(NativeCall&);
template int LoadEnvironment(ScriptCall&);
template int LoadEnvironment(NativeCall&);
template int GetEnvironmentVariableStatus(ScriptCall&);
template int GetEnvironmentVariableStatus(NativeCall&);
template int SaveEnvironmentVariable(ScriptCall&);
template int SaveEnvironmentVariable(NativeCall&);
template int LoadEnvironmentVariable(ScriptCall&);
template int LoadEnvironmentVariable(NativeCall&);
template int SetEnvironmentURL(ScriptCall&);
template int SetEnvironmentURL(NativeCall&);

}  // namespace ApplicationUser
}  // namespace EngineCore
}  // namespace Nalvora
