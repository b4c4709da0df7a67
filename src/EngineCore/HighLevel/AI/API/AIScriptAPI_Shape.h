// The script package "shape": what shape objects show: their meshes, subsets, materials, overrides and maps. Its
// vertex colour, skeleton and curve entries join its table as the package grows.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Shape : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Shape& GetInstance();

private:
    AIScriptAPI_Shape();
};

}  // namespace EngineCore
}  // namespace Nalvora
