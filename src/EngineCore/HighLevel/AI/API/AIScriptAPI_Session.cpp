// The script package "session": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Session::AIScriptAPI_Session()
    : StaticScriptAPIPackage("session", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Session& AIScriptAPI_Session::GetInstance() {
    static AIScriptAPI_Session instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
