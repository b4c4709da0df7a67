// The script package "camera": camera projections, screen and world points, render maps and camera effects. Its
// functions and constants join its tables as the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Camera : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Camera& GetInstance();

private:
    AIScriptAPI_Camera();
};

}  // namespace EngineCore
}  // namespace Nalvora
