// The script package "server": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Server::AIScriptAPI_Server()
    : StaticScriptAPIPackage("server", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Server& AIScriptAPI_Server::GetInstance() {
    static AIScriptAPI_Server instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
