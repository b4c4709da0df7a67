// The script package "debug": memory and last-frame statistics, GPU program lists, resource and model dumps, and
// the occlusion volumes display filter.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// debug.drawLine ( nX1, nY1, nZ1, nX2, nY2, nZ2, nR, nG, nB, nA ) for plug-ins (AISlot::kDebugDrawLine): draws nothing, as
// its script twin.
int Native_debug_drawLine(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_Debug : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Debug& GetInstance();

private:
    AIScriptAPI_Debug();
};

}  // namespace EngineCore
}  // namespace Nalvora
