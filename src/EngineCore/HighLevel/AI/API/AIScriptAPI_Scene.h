// The script package "scene": scenes by handle (kind 4) and what they hold: the users present, tagged objects,
// the object list, runtime objects, and events to every user or AI object of a scene; its looks, ocean,
// post-processing, terrain, physics, time, pause, thresholds, reverb and activation zones
// (AIScriptAPI_SceneSettings.h). 11 constants (texture addressing and filtering modes, sky box faces). Its
// other functions join the table as the package grows.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Scene : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Scene& GetInstance();

private:
    AIScriptAPI_Scene();
};

}  // namespace EngineCore
}  // namespace Nalvora
