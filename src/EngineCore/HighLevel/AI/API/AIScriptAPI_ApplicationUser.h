// The application package's functions on the current user (the game's local player): its scene and scene
// preloading, its AI models' variables and states, its cameras and main object, and its environment. The
// package's function table (AIScriptAPI_Application.cpp) lists them; the user package shares the routines that
// move a user between scenes and read its environment. One body over the call (AIScriptAPI_Call.h) serves a script
// function and its native. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"

namespace Nalvora {
namespace EngineCore {

class AIVariable;
class Game;
class GamePlayer;
class Scene;
class String;

namespace ApplicationUser {

// The scene the user is in, or null.
Scene* SceneOf(const GamePlayer& user);
// The Kernel's current game, or null.
Game* CurrentGame();
// The game's local user (looked up at each call), or null.
GamePlayer* CurrentUser();

// --- Moving a user between scenes (shared with the user package) ---

// Whether a scene name may be looked up: one without '/' only names a scene the game knows; one with a '/' is a
// path that must be a safe relative one (refused: a warning, scripting).
bool IsSceneNameAccepted(const String& name);
// The game's scene of the name; a name with a '/' is first made known to the game. Null for an empty or refused
// name and when the game has no such scene.
Scene* FindSceneByName(Game* game, const String& name);

// How a move by name ended.
enum class SceneChange {
    kRefused,    // a scene name that is no safe path: nothing changed
    kAlreadyIn,  // the name found the user's own scene: nothing changed
    kNotFound,   // no scene of the name while the user has none: nothing changed
    kMoved,      // the user is in the scene of the name
    kLeft,       // no scene of the name, or one that cannot be loaded: the user left its scene
};
// Moves the user to the game's scene of the name, logging the change (as the current user's, or as the user's
// with its id): the scene it leaves is handed to the game's check of running scenes, the target is loaded when
// it is not yet, and a target that cannot be loaded leaves the user in no scene. With a folder, a loaded
// target's terrain streams its chunk files from there; a folder that is not a safe relative path is ignored
// with a warning.
SceneChange ChangeUserScene(Game& game, GamePlayer& user, const String& name, const String* terrainFolder,
                            bool isCurrentUser);

// The number of files a frame a preload loads: 1 unless the number is above 1, then truncated toward zero,
// 255 at most.
inline uint8_t PreloadFilesPerFrame(float number) {
    return number > 1.0f ? (number >= 255.0f ? 255 : static_cast<uint8_t>(number)) : 1;
}
// Starts preloading the scene for the user with the AI models the table's strings name (each text once; other
// elements and a missing table add none), at most that many files a frame. Logs the prefix and the quoted name
// when the preload starts.
bool StartUserScenePreloading(GamePlayer& user, Scene* scene, const AIVariableArray* models, uint8_t filesPerFrame,
                              const char* logPrefix, const String& name);
// The preload of the scene named at namePosition for the user (null: false), with the optional table of model
// names and the number of files a frame behind it: false for an unknown scene, true for the user's own one
// (nothing to preload).
template <class Call>
bool PreloadSceneArgument(const Call& call, GamePlayer* user, uint32_t namePosition, const char* logPrefix) {
    if (user == nullptr) return false;
    const String name = call.StringArgument(namePosition);
    Scene* scene = FindSceneByName(CurrentGame(), name);
    if (scene == nullptr) return false;
    if (scene == SceneOf(*user)) return true;
    const uint32_t count = call.GetArgumentCount();
    const AIVariableArray* models = count > namePosition ? call.Table(namePosition + 1) : nullptr;
    const uint8_t filesPerFrame = count > namePosition + 1 ? PreloadFilesPerFrame(call.Number(namePosition + 2)) : 1;
    return StartUserScenePreloading(*user, scene, models, filesPerFrame, logPrefix, name);
}

// --- Environment variables (shared with the user package) ---

// The argument as the variable's value, by its type: a number, a string (a string that looks like a number
// stays a string) or a boolean, true. Any other type leaves the variable as it was and logs the warning
// (scripting), false.
template <class Call>
bool AssignEnvironmentValue(const Call& call, int index, AIVariable& variable, const char* warning);
// A number, string or boolean variable as itself; nil for none and for any other type.
template <class Call>
int ReturnEnvironmentValue(Call& call, const AIVariable* variable) {
    switch (variable != nullptr ? variable->GetType() : static_cast<uint8_t>(kAIVariableTypeNil)) {
        case kAIVariableTypeNumber:
            return call.ReturnNumber(variable->GetNumberValue());
        case kAIVariableTypeString:
            return call.ReturnString(variable->GetStringValue());
        case kAIVariableTypeBoolean:
            return call.ReturnBoolean(variable->GetBooleanValue());
        default:
            return call.ReturnNil();
    }
}
// The status word of the variable; kStatusNone (1) for none.
inline float EnvironmentVariableStatus(const AIVariable* variable) {
    return variable != nullptr ? variable->GetStatus() : static_cast<float>(kAIVariableStatusNone);
}
// A name holding '*' removes every variable it matches (case-sensitive, from the first character, in table
// order); any other name removes that one variable, if any.
void UnsetEnvironmentVariables(GamePlayer& user, const String& name);

// --- The package's functions on the current user ---

template <class Call>
int GetScene(Call& call);
template <class Call>
int GetSceneName(Call& call);
template <class Call>
int SetScene(Call& call);
template <class Call>
int GetSceneTaggedObject(Call& call);
template <class Call>
int GetAIVariable(Call& call);
template <class Call>
int SetAIVariable(Call& call);
template <class Call>
int GetAIState(Call& call);
template <class Call>
int StartScenePreloading(Call& call);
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
template <class Call>
int SetEnvironmentVariable(Call& call);
template <class Call>
int GetEnvironmentVariable(Call& call);
template <class Call>
int UnsetEnvironmentVariable(Call& call);
template <class Call>
int ClearEnvironment(Call& call);
template <class Call>
int SaveEnvironment(Call& call);
template <class Call>
int SetEnvironmentName(Call& call);
template <class Call>
int GetEnvironmentName(Call& call);
template <class Call>
int SetEnvironmentTitle(Call& call);
template <class Call>
int SetEnvironmentDescription(Call& call);
template <class Call>
int LoadEnvironment(Call& call);
template <class Call>
int GetEnvironmentVariableStatus(Call& call);
template <class Call>
int SaveEnvironmentVariable(Call& call);
template <class Call>
int LoadEnvironmentVariable(Call& call);
template <class Call>
int SetEnvironmentURL(Call& call);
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
