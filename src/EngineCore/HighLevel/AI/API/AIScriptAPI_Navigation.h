// The script package "navigation": the navigation controller of an object by handle (kind 2), its motion
// settings, its current and target nodes, its path and motion state, and single nodes of a scene's navigation
// mesh by scene handle. Nodes are plain numbers, their index in the mesh. 27 entries, no constants.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Navigation : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Navigation& GetInstance();

private:
    AIScriptAPI_Navigation();
};

}  // namespace EngineCore
}  // namespace Nalvora
