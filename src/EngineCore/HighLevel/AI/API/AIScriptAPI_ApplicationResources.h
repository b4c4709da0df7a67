// The application package's functions on the application's resources and models (kept loaded, loaded, referenced
// in the game or in a mounted pack), its overlay movies, the current user's screenshots, its native plug-ins and
// the restart request: one body each for the script function and the native (instantiated for both calls in
// AIScriptAPI_ApplicationResources.cpp), listed in the package's tables (AIScriptAPI_Application.cpp). Main
// thread only (inside AI calls).
#pragma once

namespace Nalvora {
namespace EngineCore {
namespace ApplicationResources {

template <class Call>
int PlayOverlayExternalMovie(Call& call);
template <class Call>
int PlayOverlayMovie(Call& call);
template <class Call>
int ForceModelToStayLoaded(Call& call);
template <class Call>
int ForceResourceToStayLoaded(Call& call);
template <class Call>
int IsModelLoaded(Call& call);
template <class Call>
int IsResourceLoaded(Call& call);
template <class Call>
int IsModelReferenced(Call& call);
template <class Call>
int IsResourceReferenced(Call& call);
template <class Call>
int GetResourceProperty(Call& call);
template <class Call>
int SaveCurrentUserViewportToTexture(Call& call);
template <class Call>
int SaveCurrentUserScreen(Call& call);
template <class Call>
int Restart(Call& call);
template <class Call>
int RegisterNativePlugin(Call& call);
template <class Call>
int IsPluginRegistered(Call& call);

}  // namespace ApplicationResources
}  // namespace EngineCore
}  // namespace Nalvora
