// The application package's functions on the current user (the game's local player): its scene and scene
// preloading, its AI models' variables and states, its cameras and main object, and its environment. The
// package's function table (AIScriptAPI_Application.cpp) lists them. The calls that both the application and the
// user packages run their shared bodies through (one body serves a script function and its native) are here too.
// Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"

namespace Nalvora {
namespace EngineCore {

class AIVariable;
class Game;
class GamePlayer;
class Scene;
class String;

namespace ApplicationUser {

// The user when it is local; null for a remote user and for null.
GamePlayer* LocalOnly(GamePlayer* user);

// --- One body for a script function and its native ---
//
// The script call adds to the object package's readers, the native call to the common ones, the user and object
// handles and the argument's type. A user handle names a GamePlayer; a local user is one without the remote mark.

class ScriptCall : public ObjectPackage::ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : ObjectPackage::ScriptCall(state), m_state(state) {}
    GamePlayer* User(int index) const;
    // The same for a local user only: a remote user reads as a bad handle.
    GamePlayer* LocalUser(int index) const { return LocalOnly(User(index)); }
    ScriptArgumentType Type(int index) const { return GetScriptArgumentType(m_state, index); }
    // A script keeps its numbers as doubles: a 32-bit word or id reaches it exactly.
    int ReturnNumber(double value) const {
        lua_pushnumber(m_state, value);
        return 1;
    }

private:
    lua_State* m_state;
};

class NativeCall : public NativeCallBase {
public:
    using NativeCallBase::NativeCallBase;
    GamePlayer* User(uint32_t position) const { return HandleObject<GamePlayer>(position, kAIHandleKindUser); }
    GamePlayer* LocalUser(uint32_t position) const { return LocalOnly(User(position)); }
    Object* GetObject(uint32_t position) const { return HandleObject<Object>(position, kAIHandleKindObject); }
    ScriptArgumentType Type(uint32_t position) const { return Arguments().GetType(position); }
};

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

template <class Call>
int GetScene(Call& call);
template <class Call>
int GetSceneName(Call& call);
int SetScene(lua_State* state);
int GetSceneTaggedObject(lua_State* state);
int GetAIVariable(lua_State* state);
int SetAIVariable(lua_State* state);
int GetAIState(lua_State* state);
int StartScenePreloading(lua_State* state);
template <class Call>
int GetScenePreloadingStatus(Call& call);
template <class Call>
int GetMainCamera(Call& call);
template <class Call>
int GetActiveCamera(Call& call);
template <class Call>
int SetActiveCamera(Call& call);
template <class Call>
int ResetActiveCamera(Call& call);
int GetMainObject(lua_State* state);
template <class Call>
int GetEnvironmentVariableCount(Call& call);
template <class Call>
int GetEnvironmentVariableNameAt(Call& call);
int SetEnvironmentVariable(lua_State* state);
int GetEnvironmentVariable(lua_State* state);
int UnsetEnvironmentVariable(lua_State* state);
template <class Call>
int ClearEnvironment(Call& call);
template <class Call>
int SaveEnvironment(Call& call);
int SetEnvironmentName(lua_State* state);
template <class Call>
int GetEnvironmentName(Call& call);
int SetEnvironmentTitle(lua_State* state);
int SetEnvironmentDescription(lua_State* state);
int LoadEnvironment(lua_State* state);
int GetEnvironmentVariableStatus(lua_State* state);
int SaveEnvironmentVariable(lua_State* state);
int LoadEnvironmentVariable(lua_State* state);
int SetEnvironmentURL(lua_State* state);
template <class Call>
int GetEnvironmentURL(Call& call);
template <class Call>
int CheckLocalStorageDevice(Call& call);
template <class Call>
int CloseLocalStorageDevice(Call& call);
template <class Call>
int CheckLocalStorageSpace(Call& call);
template <class Call>
int CheckLocalStorageWriteAccess(Call& call);
template <class Call>
int CheckLocalStorageExistence(Call& call);
template <class Call>
int CheckLocalStorageValidity(Call& call);

}  // namespace ApplicationUser
}  // namespace EngineCore
}  // namespace Nalvora
