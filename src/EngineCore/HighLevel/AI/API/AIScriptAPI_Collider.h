// The script package "collider": adds and removes the collider attribute of objects and switches it off.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Collider : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Collider& GetInstance();

private:
    AIScriptAPI_Collider();
};

}  // namespace EngineCore
}  // namespace Nalvora
