// The script package "dynamics": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

int Native_dynamics_setCenterOfGravityOffset(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

int Native_dynamics_getCenterOfGravityOffset(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    NativeResults out(results);
    out.WriteNumber(0.0f);
    out.WriteNumber(0.0f);
    out.WriteNumber(0.0f);
    return out.GetCount();
}

AIScriptAPI_Dynamics::AIScriptAPI_Dynamics()
    : StaticScriptAPIPackage("dynamics", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance() {
    static AIScriptAPI_Dynamics instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
