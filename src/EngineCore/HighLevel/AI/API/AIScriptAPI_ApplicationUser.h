// The application package's functions on the current user (the game's local player): its scene and scene
// preloading, its AI models' variables and states, its cameras and main object, and its environment. The
// package's function table (AIScriptAPI_Application.cpp) lists them. Main thread only (inside AI calls).
#pragma once

struct lua_State;

namespace Nalvora {
namespace EngineCore {

class AIVariable;
class Game;
class GamePlayer;
class Scene;
class String;

namespace ApplicationUser {

// The Kernel's current game, or null.
Game* CurrentGame();
// The bytes of a string argument (embedded zeros kept); empty when the argument is no string.
String StringArgument(lua_State* state, int index);

// --- Moving a user between scenes (shared with the user package) ---

// The game's scene of the name; a name with a '/' is first made known to the game (its scene file read refuses
// unsafe names). Null for an empty name and when the game has no such scene.
Scene* FindSceneByName(Game* game, const String& name);
// Moves the user into the target scene, null meaning into none: the scene it leaves is recorded for the game's
// check of running scenes, the target is loaded when it is not yet, and a target that cannot be loaded leaves
// the user in no scene. With a folder, a loaded target's terrain streams its chunk files from there; a folder
// that is not a safe relative path is ignored with a warning. True when the user is in the target afterwards.
bool MoveUserToScene(Game& game, GamePlayer& user, Scene* target, const String* terrainFolder);
// Starts preloading the scene for the user with the optional arguments from `tableIndex` on: a table handle of
// additional AI model names (strings only, each text once) and, after it, the number of files a frame (1 when
// missing or not above 1, else truncated, 255 at most). Logs the prefix and the quoted name when the preload starts.
bool StartUserScenePreloading(lua_State* state, GamePlayer& user, Scene* scene, int tableIndex, const char* logPrefix,
                              const String& name);

// --- Environment variables (shared with the user package) ---

// The argument as the variable's value: a number, a string (its bytes) or a boolean, true. Any other type
// leaves the variable as it was and logs the warning (scripting), false.
bool AssignEnvironmentValue(lua_State* state, int index, AIVariable& variable, const char* warning);
// A number, string or boolean variable as itself; nil for none and for any other type.
void PushEnvironmentValue(lua_State* state, const AIVariable* variable);
// A name holding '*' removes every variable it matches (case-sensitive, from the first character, in table
// order); any other name removes that one variable, if any.
void UnsetEnvironmentVariables(GamePlayer& user, const String& name);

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
