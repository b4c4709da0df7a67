// The script package "sound": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Sound::AIScriptAPI_Sound()
    : StaticScriptAPIPackage("sound", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Sound& AIScriptAPI_Sound::GetInstance() {
    static AIScriptAPI_Sound instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
