// The script package "cache": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Cache::AIScriptAPI_Cache()
    : StaticScriptAPIPackage("cache", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Cache& AIScriptAPI_Cache::GetInstance() {
    static AIScriptAPI_Cache instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
