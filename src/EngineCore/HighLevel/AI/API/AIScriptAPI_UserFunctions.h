// The functions of the script package "user" that live outside its table file: the user's view, cameras, scene
// and local sound source (AIScriptAPI_UserView.cpp) and its environment (AIScriptAPI_UserEnvironment.cpp).
// The package's table (AIScriptAPI_User.cpp) lists them. Main thread only (inside AI calls).
#pragma once

struct lua_State;

namespace Nalvora {
namespace EngineCore {

class GamePlayer;

namespace UserPackage {

// The user of the handle argument (position 1), or null.
GamePlayer* UserArgument(lua_State* state);
// The same for a local user only: a remote user gives the defaults.
GamePlayer* LocalUserArgument(lua_State* state);

// --- Local sound source (remote users included) ---
int SetLocalSoundSourceObject(lua_State* state);
int GetLocalSoundSourceObject(lua_State* state);
int SetLocalSoundSourceRolloffFactor(lua_State* state);
int GetLocalSoundSourceRolloffFactor(lua_State* state);
int SetLocalSoundSourceReferenceDistance(lua_State* state);
int GetLocalSoundSourceReferenceDistance(lua_State* state);

// --- View, cameras and scene (local users) ---
int SetDisplay(lua_State* state);
int SetViewport(lua_State* state);
int GetViewport(lua_State* state);
int SetClearMode(lua_State* state);
int GetClearMode(lua_State* state);
int EnableRendering(lua_State* state);
int IsRenderingEnabled(lua_State* state);
int SetRenderPriority(lua_State* state);
int GetRenderPriority(lua_State* state);
int GetActiveCamera(lua_State* state);
int SetActiveCamera(lua_State* state);
int GetScene(lua_State* state);
int SetScene(lua_State* state);
int StartScenePreloading(lua_State* state);
int GetScenePreloadingStatus(lua_State* state);

// --- Environment (local users) ---
int ClearEnvironment(lua_State* state);
int SaveEnvironment(lua_State* state);
int LoadEnvironment(lua_State* state);
int DeleteEnvironment(lua_State* state);
int GetEnvironmentStatus(lua_State* state);
int GetEnvironmentSaveResult(lua_State* state);
int GetEnvironmentLoadResult(lua_State* state);
int GetEnvironmentDeleteResult(lua_State* state);
int SetEnvironmentName(lua_State* state);
int GetEnvironmentName(lua_State* state);
int SetEnvironmentTitle(lua_State* state);
int GetEnvironmentTitle(lua_State* state);
int SetEnvironmentDescription(lua_State* state);
int GetEnvironmentDescription(lua_State* state);
int GetEnvironmentVariableCount(lua_State* state);
int GetEnvironmentVariableNameAt(lua_State* state);
int SetEnvironmentVariable(lua_State* state);
int GetEnvironmentVariable(lua_State* state);
int UnsetEnvironmentVariable(lua_State* state);
int SaveEnvironmentVariable(lua_State* state);
int LoadEnvironmentVariable(lua_State* state);
int GetEnvironmentVariableStatus(lua_State* state);

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
