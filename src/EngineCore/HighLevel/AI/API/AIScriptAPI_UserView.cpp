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

// A number truncated toward zero, cut to its low 8 bits (300 gives 44, -1 gives 255).
template <class Call>
uint8_t Byte(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

}  // namespace

// --- Local sound source (remote users included) ---

// user.setLocalSoundSourceObject ( hUser, hObject ): an object that does not resolve clears it.
template <class Call>
int SetLocalSoundSourceObject(Call& call) {
    if (GamePlayer* user = call.User(1)) user->SetLocalSoundSourceObject(call.GetObject(2));
    return call.ReturnNothing();
}

template <class Call>
int GetLocalSoundSourceObject(Call& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetLocalSoundSourceObject() : nullptr);
}

template <class Call>
int SetLocalSoundSourceRolloffFactor(Call& call) {
    if (GamePlayer* user = call.User(1)) user->SetLocalSoundSourceRolloffFactor(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int GetLocalSoundSourceRolloffFactor(Call& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnNumber(user != nullptr ? user->GetLocalSoundSourceRolloffFactor() : 0.0f);
}

template <class Call>
int SetLocalSoundSourceReferenceDistance(Call& call) {
    if (GamePlayer* user = call.User(1)) user->SetLocalSoundSourceReferenceDistance(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int GetLocalSoundSourceReferenceDistance(Call& call) {
    const GamePlayer* user = call.User(1);
    return call.ReturnNumber(user != nullptr ? user->GetLocalSoundSourceReferenceDistance() : 0.0f);
}

// --- View (local users) ---

template <class Call>
int SetDisplay(Call& call) {
    if (GamePlayer* user = call.LocalUser(1)) user->SetDisplay(Byte(call, 2));
    return call.ReturnNothing();
}

// user.setViewport ( hUser, nLeft, nBottom, nWidth, nHeight ): false, keeping the viewport, for a negative or
// NaN width or height; left and bottom take any value.
template <class Call>
int SetViewport(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    const float rectangle[4] = {call.Number(2), call.Number(3), call.Number(4), call.Number(5)};
    const bool isValid = user != nullptr && rectangle[2] >= 0.0f && rectangle[3] >= 0.0f;
    if (isValid) user->SetViewport(rectangle);
    return call.ReturnBoolean(isValid);
}

// user.getViewport ( hUser ): 0, 0, 0, 0 for a remote user.
template <class Call>
int GetViewport(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    if (user == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f, 0.0f);
    const float* viewport = user->GetViewport();
    return call.ReturnNumbers(viewport[0], viewport[1], viewport[2], viewport[3]);
}

template <class Call>
int SetClearMode(Call& call) {
    if (GamePlayer* user = call.LocalUser(1)) user->SetClearMode(Byte(call, 2));
    return call.ReturnNothing();
}

template <class Call>
int GetClearMode(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(user != nullptr ? user->GetClearMode() : 0);
}

template <class Call>
int EnableRendering(Call& call) {
    if (GamePlayer* user = call.LocalUser(1)) user->EnableRendering(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int IsRenderingEnabled(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnBoolean(user != nullptr && user->IsRenderingEnabled());
}

// user.setRenderPriority ( hUser, nPriority ): a new byte rebuilds the game's user lists.
template <class Call>
int SetRenderPriority(Call& call) {
    if (GamePlayer* user = call.LocalUser(1)) user->SetRenderPriority(Byte(call, 2));
    return call.ReturnNothing();
}

template <class Call>
int GetRenderPriority(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(user != nullptr ? user->GetRenderPriority() : 0);
}

// --- Cameras ---

// user.getActiveCamera ( hUser ): the active camera, else the main camera.
template <class Call>
int GetActiveCamera(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnHandle(kAIHandleKindObject, user != nullptr ? user->GetRenderCamera() : nullptr);
}

// user.setActiveCamera ( hUser, hCamera ): only an object with the camera attribute; a script cannot clear it.
template <class Call>
int SetActiveCamera(Call& call) {
    GamePlayer* user = call.LocalUser(1);
    Object* camera = call.GetObject(2);
    const bool isCamera = user != nullptr && camera != nullptr && camera->HasType(kTypeCamera);
    if (isCamera) user->SetActiveCamera(camera);
    return call.ReturnBoolean(isCamera);
}

// --- Scene ---

// user.getScene ( hUser ): the loaded scene of the user's scene id, or nil.
template <class Call>
int GetScene(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    const Game* game = ApplicationUser::CurrentGame();
    Scene* scene =
        user != nullptr && game != nullptr && user->GetSceneID() != 0 ? game->FindScene(user->GetSceneID()) : nullptr;
    return call.ReturnHandle(kAIHandleKindScene, scene);
}

// user.setScene ( hUser, sSceneName ): moves a local user to the game's scene of that name (out of its scene
// when there is none), logging the change; the scene it is in already, and a name that is no safe path, change
// nothing. Given exactly a third argument, that becomes the data folder of the new scene's terrain. Answers the
// user's scene afterwards (a remote user's as it is).
template <class Call>
int SetScene(Call& call) {
    GamePlayer* user = call.User(1);
    Game* game = ApplicationUser::CurrentGame();
    if (user == nullptr || game == nullptr) return call.ReturnNil();
    if (user->IsLocal()) {
        const String folder = call.StringArgument(3);
        ApplicationUser::ChangeUserScene(*game, *user, call.StringArgument(2),
                                         call.GetArgumentCount() == 3 ? &folder : nullptr, false);
    }
    return call.ReturnHandle(kAIHandleKindScene, user->GetScene());
}

// user.startScenePreloading ( hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1 ): true
// for the user's own scene, which needs no preload.
template <class Call>
int StartScenePreloading(Call& call) {
    return call.ReturnBoolean(
        ApplicationUser::PreloadSceneArgument(call, call.LocalUser(1), 2, "Preloading scene: "));
}

template <class Call>
int GetScenePreloadingStatus(Call& call) {
    const GamePlayer* user = call.LocalUser(1);
    return call.ReturnNumber(user != nullptr ? user->GetScenePreloadingStatus() : -1.0f);
}

// The script functions and the natives of the shared bodies.
template int SetDisplay(ScriptCall&);
template int SetLocalSoundSourceObject(ScriptCall&);
template int SetLocalSoundSourceObject(NativeCall&);
template int GetLocalSoundSourceObject(ScriptCall&);
template int GetLocalSoundSourceObject(NativeCall&);
template int SetLocalSoundSourceRolloffFactor(ScriptCall&);
template int SetLocalSoundSourceRolloffFactor(NativeCall&);
template int GetLocalSoundSourceRolloffFactor(ScriptCall&);
template int GetLocalSoundSourceRolloffFactor(NativeCall&);
template int SetLocalSoundSourceReferenceDistance(ScriptCall&);
template int SetLocalSoundSourceReferenceDistance(NativeCall&);
template int GetLocalSoundSourceReferenceDistance(ScriptCall&);
template int GetLocalSoundSourceReferenceDistance(NativeCall&);
template int SetViewport(ScriptCall&);
template int SetViewport(NativeCall&);
template int GetViewport(ScriptCall&);
template int GetViewport(NativeCall&);
template int SetClearMode(ScriptCall&);
template int SetClearMode(NativeCall&);
template int GetClearMode(ScriptCall&);
template int GetClearMode(NativeCall&);
template int EnableRendering(ScriptCall&);
template int EnableRendering(NativeCall&);
template int IsRenderingEnabled(ScriptCall&);
template int IsRenderingEnabled(NativeCall&);
template int SetRenderPriority(ScriptCall&);
template int SetRenderPriority(NativeCall&);
template int GetRenderPriority(ScriptCall&);
template int GetRenderPriority(NativeCall&);
template int GetActiveCamera(ScriptCall&);
template int GetActiveCamera(NativeCall&);
template int SetActiveCamera(ScriptCall&);
template int SetActiveCamera(NativeCall&);
template int GetScene(ScriptCall&);
template int GetScene(NativeCall&);
template int SetScene(ScriptCall&);
template int SetScene(NativeCall&);
template int StartScenePreloading(ScriptCall&);
template int StartScenePreloading(NativeCall&);
template int GetScenePreloadingStatus(ScriptCall&);
template int GetScenePreloadingStatus(NativeCall&);

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
