// The script package "network": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Network::AIScriptAPI_Network()
    : StaticScriptAPIPackage("network", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Network& AIScriptAPI_Network::GetInstance() {
    static AIScriptAPI_Network instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
