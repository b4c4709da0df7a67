// The script package "sensor": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Sensor::AIScriptAPI_Sensor()
    : StaticScriptAPIPackage("sensor", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Sensor& AIScriptAPI_Sensor::GetInstance() {
    static AIScriptAPI_Sensor instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
