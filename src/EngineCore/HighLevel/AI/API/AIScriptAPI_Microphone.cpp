// The script package "microphone": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Microphone::AIScriptAPI_Microphone()
    : StaticScriptAPIPackage("microphone", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Microphone& AIScriptAPI_Microphone::GetInstance() {
    static AIScriptAPI_Microphone instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
