// The application package's functions on the current user (the game's local player): its scene and scene
// preloading, its AI models' variables and states, its cameras and main object, and its environment. The
// package's function table (AIScriptAPI_Application.cpp) lists them. Main thread only (inside AI calls).
#pragma once

struct lua_State;

namespace Nalvora {
namespace EngineCore {

class Game;
class String;

namespace ApplicationUser {

// The Kernel's current game, or null.
Game* CurrentGame();
// The bytes of a string argument (embedded zeros kept); empty when the argument is no string.
String StringArgument(lua_State* state, int index);

int GetScene(lua_State* state);
int GetSceneName(lua_State* state);
int SetScene(lua_State* state);
int GetSceneTaggedObject(lua_State* state);
int GetAIVariable(lua_State* state);
int SetAIVariable(lua_State* state);
int GetAIState(lua_State* state);
int StartScenePreloading(lua_State* state);
int GetScenePreloadingStatus(lua_State* state);
int GetMainCamera(lua_State* state);
int GetActiveCamera(lua_State* state);
int SetActiveCamera(lua_State* state);
int ResetActiveCamera(lua_State* state);
int GetMainObject(lua_State* state);
int GetEnvironmentVariableCount(lua_State* state);
int GetEnvironmentVariableNameAt(lua_State* state);
int SetEnvironmentVariable(lua_State* state);
int GetEnvironmentVariable(lua_State* state);
int UnsetEnvironmentVariable(lua_State* state);
int ClearEnvironment(lua_State* state);
int SaveEnvironment(lua_State* state);
int SetEnvironmentName(lua_State* state);
int GetEnvironmentName(lua_State* state);
int SetEnvironmentTitle(lua_State* state);
int SetEnvironmentDescription(lua_State* state);
int LoadEnvironment(lua_State* state);
int GetEnvironmentVariableStatus(lua_State* state);
int SaveEnvironmentVariable(lua_State* state);
int LoadEnvironmentVariable(lua_State* state);
int SetEnvironmentURL(lua_State* state);
int GetEnvironmentURL(lua_State* state);
int CheckLocalStorageDevice(lua_State* state);
int CloseLocalStorageDevice(lua_State* state);
int CheckLocalStorageSpace(lua_State* state);
int CheckLocalStorageWriteAccess(lua_State* state);
int CheckLocalStorageExistence(lua_State* state);
int CheckLocalStorageValidity(lua_State* state);

}  // namespace ApplicationUser
}  // namespace EngineCore
}  // namespace Nalvora
