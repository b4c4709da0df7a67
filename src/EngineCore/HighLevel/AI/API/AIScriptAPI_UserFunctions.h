// The functions of the script package "user" that live outside its table file: the user's view, cameras, scene
// and local sound source (AIScriptAPI_UserView.cpp) and its environment (AIScriptAPI_UserEnvironment.cpp).
// The package's tables (AIScriptAPI_User.cpp) list them. Those plug-ins reach too are templates over the call
// (ScriptCall or NativeCall), instantiated for both in their own files. Main thread only
// (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;

namespace UserPackage {

// The user of the handle argument (position 1), or null.
GamePlayer* UserArgument(lua_State* state);
// The same for a local user only: a remote user gives the defaults.
GamePlayer* LocalUserArgument(lua_State* state);

// --- Local sound source (remote users included) ---
template <class Call>
int SetLocalSoundSourceObject(Call& call);
template <class Call>
int GetLocalSoundSourceObject(Call& call);
template <class Call>
int SetLocalSoundSourceRolloffFactor(Call& call);
template <class Call>
int GetLocalSoundSourceRolloffFactor(Call& call);
template <class Call>
int SetLocalSoundSourceReferenceDistance(Call& call);
template <class Call>
int GetLocalSoundSourceReferenceDistance(Call& call);

// --- View, cameras and scene (local users) ---
int SetDisplay(lua_State* state);
template <class Call>
int SetViewport(Call& call);
template <class Call>
int GetViewport(Call& call);
template <class Call>
int SetClearMode(Call& call);
template <class Call>
int GetClearMode(Call& call);
template <class Call>
int EnableRendering(Call& call);
template <class Call>
int IsRenderingEnabled(Call& call);
template <class Call>
int SetRenderPriority(Call& call);
template <class Call>
int GetRenderPriority(Call& call);
template <class Call>
int GetActiveCamera(Call& call);
template <class Call>
int SetActiveCamera(Call& call);
template <class Call>
int GetScene(Call& call);
template <class Call>
int SetScene(Call& call);
template <class Call>
int StartScenePreloading(Call& call);
template <class Call>
int GetScenePreloadingStatus(Call& call);

// --- Environment (local users) ---
template <class Call>
int ClearEnvironment(Call& call);
template <class Call>
int SaveEnvironment(Call& call);
template <class Call>
int LoadEnvironment(Call& call);
template <class Call>
int DeleteEnvironment(Call& call);
template <class Call>
int GetEnvironmentStatus(Call& call);
template <class Call>
int GetEnvironmentSaveResult(Call& call);
template <class Call>
int GetEnvironmentLoadResult(Call& call);
int GetEnvironmentDeleteResult(lua_State* state);
template <class Call>
int SetEnvironmentName(Call& call);
template <class Call>
int GetEnvironmentName(Call& call);
template <class Call>
int SetEnvironmentTitle(Call& call);
template <class Call>
int GetEnvironmentTitle(Call& call);
template <class Call>
int SetEnvironmentDescription(Call& call);
template <class Call>
int GetEnvironmentDescription(Call& call);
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
int SaveEnvironmentVariable(Call& call);
template <class Call>
int LoadEnvironmentVariable(Call& call);
template <class Call>
int GetEnvironmentVariableStatus(Call& call);

}  // namespace UserPackage
}  // namespace EngineCore
}  // namespace Nalvora
