// Every hud body (AIScriptAPI_HUD_<Family>.h), for the package's table and for callers that run a native's body
// on a plug-in's arguments: HUDNative::Call is the plug-in's call, and a body of the script function of a name
// is, over that call, its native.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Actions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Components.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Edits.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Lists.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Media.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Texts.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

using namespace HUDScript;
// One native call, with the readers of the HUD's handles and the results of its kinds.
using Call = HUDNativeCall;

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
