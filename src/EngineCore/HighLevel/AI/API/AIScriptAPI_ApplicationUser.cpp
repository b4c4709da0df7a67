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
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/System.h"

namespace Nalvora {
namespace EngineCore {
namespace ApplicationUser {

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

GamePlayer* ScriptCall::User(int index) const {
    return GetScriptHandleObject<GamePlayer>(m_state, index, kAIHandleKindUser);
}

GamePlayer* LocalOnly(GamePlayer* user) { return user != nullptr && user->IsLocal() ? user : nullptr; }

String StringArgument(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : nullptr;
    String name;
    if (text != nullptr) name.AppendBytes(static_cast<uint32_t>(length), text);
    return name;
}

namespace {

GamePlayer* CurrentUser() {
    const Game* game = CurrentGame();
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

// Equal byte counts and bytes.
bool SameBytes(const String& a, const String& b) {
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

// The user's instance of the AI model of that short name (the first in the controller's order), or null.
AIModelInstance* FindUserInstance(const GamePlayer* user, const String& modelName) {
    const AIController* controller = user != nullptr ? user->GetAIController() : nullptr;
    if (controller == nullptr) return nullptr;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        AIModelInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model != nullptr && SameBytes(model->GetShortName(), modelName)) return instance;
    }
    return nullptr;
}

}  // namespace

Scene* FindSceneByName(Game* game, const String& name) {
    if (game == nullptr || name.IsEmpty()) return nullptr;
    if (name.Find("/") != String::kNotFound) game->LoadScene(name, 3);
    return game->FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
}

bool MoveUserToScene(Game& game, GamePlayer& user, Scene* target, const String* terrainFolder) {
    if (user.GetScene() != nullptr) game.AddRunningScene(user.GetScene()->GetID());
    const bool isLoaded = target != nullptr && target->Load(false);
    user.SetScene(isLoaded ? target : nullptr);
    Terrain* terrain = isLoaded && terrainFolder != nullptr ? target->GetTerrain() : nullptr;
    // The terrain checks the folder before it keeps it (and logs why it refused it).
    if (terrain != nullptr && !terrain->SetDataFolder(*terrainFolder)) {
        Log::WarningF(kLogCategoryScripting, "Ignored the terrain data folder '%s' of scene '%s'",
                      terrainFolder->GetBuffer(), target->GetName().GetBuffer());
    }
    return isLoaded;
}

bool StartUserScenePreloading(lua_State* state, GamePlayer& user, Scene* scene, int tableIndex, const char* logPrefix,
                              const String& name) {
    const int count = lua_gettop(state);
    Array<String, kMemoryTagMisc> models;
    if (count >= tableIndex) {
        if (const AIVariableArray* table = GetScriptHandleObject<AIVariableArray>(state, tableIndex, kAIHandleKindTable)) {
            for (const AIVariable& element : *table) {
                if (element.GetType() != kAIVariableTypeString) continue;
                const String& model = element.GetStringValue();
                bool isListed = false;
                for (const String& listed : models) isListed = isListed || SameBytes(listed, model);
                if (!isListed) models.Add(model);
            }
        }
    }
    uint8_t filesPerFrame = 1;
    if (count > tableIndex) {
        const float value = ReadScriptNumber(state, tableIndex + 1);
        if (value > 1.0f) filesPerFrame = value >= 255.0f ? 255 : static_cast<uint8_t>(value);
    }
    const bool isStarted = user.StartScenePreloading(scene, models, filesPerFrame);
    if (isStarted) Log::MessageF(kLogCategoryScripting, "%s'%s'", logPrefix, name.GetBuffer());
    return isStarted;
}

bool AssignEnvironmentValue(lua_State* state, int index, AIVariable& variable, const char* warning) {
    switch (GetScriptArgumentType(state, index)) {
        case kScriptArgumentNumber:
            variable.SetNumberValue(ReadScriptNumber(state, index));
            return true;
        case kScriptArgumentString:
            variable.SetStringValue(StringArgument(state, index));
            return true;
        case kScriptArgumentBoolean:
            variable.SetBooleanValue(ReadScriptBoolean(state, index));
            return true;
        default:
            Log::Warning(kLogCategoryScripting, warning);
            return false;
    }
}

void PushEnvironmentValue(lua_State* state, const AIVariable* variable) {
    switch (variable != nullptr ? variable->GetType() : static_cast<uint8_t>(kAIVariableTypeNil)) {
        case kAIVariableTypeNumber:
            lua_pushnumber(state, variable->GetNumberValue());
            break;
        case kAIVariableTypeString:
            PushScriptString(state, variable->GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            lua_pushboolean(state, variable->GetBooleanValue() ? 1 : 0);
            break;
        default:
            lua_pushnil(state);
            break;
    }
}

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

// application.setCurrentUserScene ( sName, sStreamingURL = "" ): loads the game's scene of that name and puts
// the current user in it; false, leaving the user without a scene, when the game has no such scene or it
// cannot be loaded. Given exactly two arguments, the second becomes the data folder of the scene's terrain
// (where its chunk files stream from).
int SetScene(lua_State* state) {
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    if (user == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const String name = StringArgument(state, 1);
    Scene* scene = FindSceneByName(game, name);
    if (scene != nullptr && scene == user->GetScene()) {
        lua_pushboolean(state, 1);
        return 1;
    }
    Log::MessageF(kLogCategoryScripting, "Changing current user scene to : '%s'", name.GetBuffer());
    const String folder = StringArgument(state, 2);
    const bool isLoaded = MoveUserToScene(*game, *user, scene, lua_gettop(state) == 2 ? &folder : nullptr);
    lua_pushboolean(state, isLoaded ? 1 : 0);
    return 1;
}

// application.getCurrentUserSceneTaggedObject ( sObjectTag ): the object of the tag in the user's scene.
int GetSceneTaggedObject(lua_State* state) {
    const GamePlayer* user = CurrentUser();
    const Scene* scene = user != nullptr ? user->GetScene() : nullptr;
    PushScriptHandle(state, kAIHandleKindObject,
                     scene != nullptr ? scene->GetTaggedObject(StringArgument(state, 1)) : nullptr);
    return 1;
}

// application.getCurrentUserAIVariable ( sAIModel, sVariable ): the variable of the user's instance of the
// model, pushed as ai.setget pushes it; nil when either is missing.
int GetAIVariable(lua_State* state) {
    AIModelInstance* instance = FindUserInstance(CurrentUser(), StringArgument(state, 1));
    const AIVariable* variable = instance != nullptr ? instance->FindVariable(StringArgument(state, 2)) : nullptr;
    if (variable != nullptr) {
        PushScriptVariable(state, *variable);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// application.setCurrentUserAIVariable ( sAIModel, sVariable, vValue ): true when the variable was found and
// the value suited its type.
int SetAIVariable(lua_State* state) {
    AIModelInstance* instance = FindUserInstance(CurrentUser(), StringArgument(state, 1));
    AIVariable* variable = instance != nullptr ? instance->FindVariable(StringArgument(state, 2)) : nullptr;
    lua_pushboolean(state, variable != nullptr && AssignScriptValueMatching(state, 3, *variable));
    return 1;
}

// application.getCurrentUserAIState ( sAIModel ): the name of the current state of the user's instance of
// the model; "" without one.
int GetAIState(lua_State* state) {
    const AIModelInstance* instance = FindUserInstance(CurrentUser(), StringArgument(state, 1));
    const int32_t index = instance != nullptr ? instance->GetCurrentState() : -1;
    const AIStateTable* states = instance != nullptr ? &instance->GetModel()->GetStates() : nullptr;
    if (states != nullptr && index >= 0 && static_cast<uint32_t>(index) < states->GetCount()) {
        PushScriptString(state, states->GetKeyAt(static_cast<uint32_t>(index)));
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// application.startCurrentUserScenePreloading ( sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1 ):
// starts preloading the scene and the models named in the table (each name once), 1 to 255 files a frame.
int StartScenePreloading(lua_State* state) {
    Game* game = CurrentGame();
    GamePlayer* user = CurrentUser();
    const String name = StringArgument(state, 1);
    Scene* scene = user != nullptr ? FindSceneByName(game, name) : nullptr;
    if (scene == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    if (scene == user->GetScene()) {
        lua_pushboolean(state, 1);
        return 1;
    }
    const bool isStarted =
        StartUserScenePreloading(state, *user, scene, 2, "Preloading current user scene : ", name);
    lua_pushboolean(state, isStarted ? 1 : 0);
    return 1;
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

int GetMainObject(lua_State* state) {
    const GamePlayer* user = CurrentUser();
    PushScriptHandle(state, kAIHandleKindObject, user != nullptr ? user->GetMainObject() : nullptr);
    return 1;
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
int SetEnvironmentVariable(lua_State* state) {
    GamePlayer* user = CurrentUser();
    AIVariable* variable = user != nullptr ? user->GetEnvironmentVariable(StringArgument(state, 1)) : nullptr;
    if (variable != nullptr) {
        AssignEnvironmentValue(state, 2, *variable, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    }
    return 0;
}

// application.getCurrentUserEnvironmentVariable ( sName ): a number, string or boolean; nil otherwise.
int GetEnvironmentVariable(lua_State* state) {
    GamePlayer* user = CurrentUser();
    PushEnvironmentValue(state, user != nullptr ? user->FindEnvironmentVariable(StringArgument(state, 1)) : nullptr);
    return 1;
}

// application.unsetCurrentUserEnvironmentVariable ( sName ): a name holding '*' removes every variable it
// matches (case-sensitive); any other removes that one variable.
int UnsetEnvironmentVariable(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) UnsetEnvironmentVariables(*user, StringArgument(state, 1));
    return 0;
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

int SetEnvironmentName(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentName(StringArgument(state, 1));
    return 0;
}

template <class Call>
int GetEnvironmentName(Call& call) {
    const GamePlayer* user = CurrentUser();
    return user != nullptr ? call.ReturnString(user->GetEnvironmentName()) : call.ReturnString("");
}

int SetEnvironmentTitle(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentTitle(StringArgument(state, 1));
    return 0;
}

int SetEnvironmentDescription(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) user->SetEnvironmentDescription(StringArgument(state, 1));
    return 0;
}

int LoadEnvironment(lua_State* state) {
    GamePlayer* user = CurrentUser();
    lua_pushboolean(state, user != nullptr && user->LoadEnvironment(StringArgument(state, 1)));
    return 1;
}

// application.getCurrentUserEnvironmentVariableStatus ( sName ): the variable's status word; kStatusNone (1)
// for a missing one.
int GetEnvironmentVariableStatus(lua_State* state) {
    GamePlayer* user = CurrentUser();
    const AIVariable* variable = user != nullptr ? user->FindEnvironmentVariable(StringArgument(state, 1)) : nullptr;
    lua_pushnumber(state, variable != nullptr ? variable->GetStatus() : static_cast<uint16_t>(kAIVariableStatusNone));
    return 1;
}

int SaveEnvironmentVariable(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) user->SaveEnvironmentVariable(StringArgument(state, 1));
    return 0;
}

int LoadEnvironmentVariable(lua_State* state) {
    if (GamePlayer* user = CurrentUser()) user->LoadEnvironmentVariable(StringArgument(state, 1));
    return 0;
}

int SetEnvironmentURL(lua_State* state) {
    Kernel::GetInstance()->SetEnvironmentURL(StringArgument(state, 1));
    return 0;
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

}  // namespace ApplicationUser
}  // namespace EngineCore
}  // namespace Nalvora
