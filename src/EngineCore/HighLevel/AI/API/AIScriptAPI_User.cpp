// The script package "user": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_User::AIScriptAPI_User() : StaticScriptAPIPackage("user", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_User& AIScriptAPI_User::GetInstance() {
    static AIScriptAPI_User instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
