// The script package "hud": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

namespace Nalvora {
namespace EngineCore {

int Native_hud_setDefaultOnKeyUpAction(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentPositionUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
int Native_hud_setComponentSizeUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

AIScriptAPI_HUD::AIScriptAPI_HUD() : StaticScriptAPIPackage("hud", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance() {
    static AIScriptAPI_HUD instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
