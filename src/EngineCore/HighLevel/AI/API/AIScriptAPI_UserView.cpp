// The user package's functions on a user's view (display, viewport, clear mode, rendering, render priority),
// its cameras, the scene it is in and the one preloaded for it, and its local sound source.
#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_UserFunctions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {
namespace UserPackage {

namespace {

// The number argument truncated toward zero, cut to its low 8 bits (300 gives 44, -1 gives 255).
uint8_t ByteArgument(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}

}  // namespace

// --- Local sound source ---

// user.setLocalSoundSourceObject ( hUser, hObject ): an object that does not resolve clears it.
int SetLocalSoundSourceObject(lua_State* state) {
    if (GamePlayer* user = UserArgument(state)) user->SetLocalSoundSourceObject(ObjectArgument(state, 2));
    return 0;
}

int GetLocalSoundSourceObject(lua_State* state) {
    const GamePlayer* user = UserArgument(state);
    PushScriptHandle(state, kAIHandleKindObject, user != nullptr ? user->GetLocalSoundSourceObject() : nullptr);
    return 1;
}

int SetLocalSoundSourceRolloffFactor(lua_State* state) {
    if (GamePlayer* user = UserArgument(state)) user->SetLocalSoundSourceRolloffFactor(ReadScriptNumber(state, 2));
    return 0;
}

int GetLocalSoundSourceRolloffFactor(lua_State* state) {
    const GamePlayer* user = UserArgument(state);
    lua_pushnumber(state, user != nullptr ? user->GetLocalSoundSourceRolloffFactor() : 0.0f);
    return 1;
}

int SetLocalSoundSourceReferenceDistance(lua_State* state) {
    if (GamePlayer* user = UserArgument(state)) {
        user->SetLocalSoundSourceReferenceDistance(ReadScriptNumber(state, 2));
    }
    return 0;
}

int GetLocalSoundSourceReferenceDistance(lua_State* state) {
    const GamePlayer* user = UserArgument(state);
    lua_pushnumber(state, user != nullptr ? user->GetLocalSoundSourceReferenceDistance() : 0.0f);
    return 1;
}

// --- View ---

int SetDisplay(lua_State* state) {
    if (GamePlayer* user = LocalUserArgument(state)) user->SetDisplay(ByteArgument(state, 2));
    return 0;
}

// user.setViewport ( hUser, nLeft, nBottom, nWidth, nHeight ): false, keeping the viewport, for a negative or
// NaN width or height; left and bottom take any value.
int SetViewport(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    const float rectangle[4] = {ReadScriptNumber(state, 2), ReadScriptNumber(state, 3), ReadScriptNumber(state, 4),
                                ReadScriptNumber(state, 5)};
    const bool isValid = user != nullptr && rectangle[2] >= 0.0f && rectangle[3] >= 0.0f;
    if (isValid) user->SetViewport(rectangle);
    lua_pushboolean(state, isValid ? 1 : 0);
    return 1;
}

int GetViewport(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    if (user == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f, 0.0f);
    const float* viewport = user->GetViewport();
    return PushScriptNumbers(state, viewport[0], viewport[1], viewport[2], viewport[3]);
}

int SetClearMode(lua_State* state) {
    if (GamePlayer* user = LocalUserArgument(state)) user->SetClearMode(ByteArgument(state, 2));
    return 0;
}

int GetClearMode(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    lua_pushnumber(state, user != nullptr ? user->GetClearMode() : 0);
    return 1;
}

int EnableRendering(lua_State* state) {
    if (GamePlayer* user = LocalUserArgument(state)) user->EnableRendering(ReadScriptBoolean(state, 2));
    return 0;
}

int IsRenderingEnabled(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    lua_pushboolean(state, user != nullptr && user->IsRenderingEnabled() ? 1 : 0);
    return 1;
}

int SetRenderPriority(lua_State* state) {
    if (GamePlayer* user = LocalUserArgument(state)) user->SetRenderPriority(ByteArgument(state, 2));
    return 0;
}

int GetRenderPriority(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    lua_pushnumber(state, user != nullptr ? user->GetRenderPriority() : 0);
    return 1;
}

// --- Cameras ---

// user.getActiveCamera ( hUser ): the active camera, else the main camera.
int GetActiveCamera(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    PushScriptHandle(state, kAIHandleKindObject, user != nullptr ? user->GetRenderCamera() : nullptr);
    return 1;
}

// user.setActiveCamera ( hUser, hCamera ): only an object with the camera attribute; a script cannot clear it.
int SetActiveCamera(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    Object* camera = ObjectArgument(state, 2);
    const bool isCamera = user != nullptr && camera != nullptr && camera->HasType(kTypeCamera);
    if (isCamera) user->SetActiveCamera(camera);
    lua_pushboolean(state, isCamera ? 1 : 0);
    return 1;
}

// --- Scene ---

int GetScene(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    const Game* game = ApplicationUser::CurrentGame();
    Scene* scene =
        user != nullptr && game != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    PushScriptHandle(state, kAIHandleKindScene, scene);
    return 1;
}

// user.setScene ( hUser, sSceneName ): moves a local user to the game's scene of that name (out of its scene
// when there is none), logging the change; the scene it is in already changes nothing. Given exactly a third
// argument, that becomes the data folder of the new scene's terrain. Pushes the user's scene afterwards.
int SetScene(lua_State* state) {
    GamePlayer* user = UserArgument(state);
    Game* game = ApplicationUser::CurrentGame();
    if (user == nullptr || game == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    if (user->IsLocal()) {
        const String name = ApplicationUser::StringArgument(state, 2);
        Scene* target = ApplicationUser::FindSceneByName(game, name);
        if (target != user->GetScene()) {
            Log::MessageF(kLogCategoryScripting, "Changing user %d scene to : '%s'",
                          static_cast<int>(user->GetUserID()), name.GetBuffer());
            const String folder = ApplicationUser::StringArgument(state, 3);
            ApplicationUser::MoveUserToScene(*game, *user, target, lua_gettop(state) == 3 ? &folder : nullptr);
        }
    }
    PushScriptHandle(state, kAIHandleKindScene, user->GetScene());
    return 1;
}

// user.startScenePreloading ( hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1 ): true
// for the user's own scene, which needs no preload.
int StartScenePreloading(lua_State* state) {
    GamePlayer* user = LocalUserArgument(state);
    const String name = ApplicationUser::StringArgument(state, 2);
    Scene* scene = user != nullptr ? ApplicationUser::FindSceneByName(ApplicationUser::CurrentGame(), name) : nullptr;
    bool isStarted = false;
    if (scene != nullptr) {
        isStarted = scene == user->GetScene() ||
                    ApplicationUser::StartUserScenePreloading(state, *user, scene, 3, "Preloading scene: ", name);
    }
    lua_pushboolean(state, isStarted ? 1 : 0);
    return 1;
}

int GetScenePreloadingStatus(lua_State* state) {
    const GamePlayer* user = LocalUserArgument(state);
    lua_pushnumber(state, user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
    return 1;
}

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
