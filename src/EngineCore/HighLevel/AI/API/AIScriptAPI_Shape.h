// The script package "shape": shape objects: meshes, materials and skeletons. Its functions and constants join its
// tables as the package is built; until then each table holds only its end entry.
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
