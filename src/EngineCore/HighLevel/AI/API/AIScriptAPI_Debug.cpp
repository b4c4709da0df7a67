// The script package "debug": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

namespace Nalvora {
namespace EngineCore {

int Native_debug_drawLine(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

namespace {

// The package's natives by slot of the engine function table.
const ScriptAPINative kNatives[] = {
    {191, Native_debug_drawLine},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Debug::AIScriptAPI_Debug()
    : StaticScriptAPIPackage("debug", kScriptAPINoFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_Debug& AIScriptAPI_Debug::GetInstance() {
    static AIScriptAPI_Debug instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
