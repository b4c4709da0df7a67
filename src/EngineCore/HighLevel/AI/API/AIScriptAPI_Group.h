// The script package "group": the children of group objects.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Group : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Group& GetInstance();

private:
    AIScriptAPI_Group();
};

}  // namespace EngineCore
}  // namespace Nalvora
