// The script package "math": scalar functions with angles in degrees, rounding, random numbers from the engine's
// generators, cubic curve values, vectors as separate numbers and segment tests against a plane, a sphere and an
// axis-aligned box; its constants kInfinity, kEpsilon and kPi.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages; its functions allocate nothing. Main
// thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Math : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Math& GetInstance();

private:
    AIScriptAPI_Math();
};

}  // namespace EngineCore
}  // namespace Nalvora
