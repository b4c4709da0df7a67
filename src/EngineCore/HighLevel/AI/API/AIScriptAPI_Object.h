// The script package "object": scene objects: transforms, attributes and controllers. Its functions and constants
// join its tables as the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Object : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Object& GetInstance();

private:
    AIScriptAPI_Object();
};

}  // namespace EngineCore
}  // namespace Nalvora
