// The script package "music": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Music::AIScriptAPI_Music()
    : StaticScriptAPIPackage("music", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Music& AIScriptAPI_Music::GetInstance() {
    static AIScriptAPI_Music instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
