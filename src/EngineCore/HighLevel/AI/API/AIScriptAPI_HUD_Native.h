// The hud package's natives: what a plug-in calls by slot to drive a user's HUD, each doing what the script
// function of the same name does through the rules and routines of AIScriptAPI_HUDFunctions.h (users local only,
// live components, actions and timers, bytes, percents, degrees, packed colours). Counts, enumeration, geometry,
// appearance, hierarchy and screen space are in AIScriptAPI_HUD_NativeComponents.cpp; texts, their settings and
// the actions of edits, checks and buttons in AIScriptAPI_HUD_NativeTexts.cpp; validity, destruction, defaults,
// focus, sounds, the cursor, movies and maps in AIScriptAPI_HUD_NativeMedia.cpp; lists in
// AIScriptAPI_HUD_NativeLists.cpp; progress bars, sliders, timers, actions and the rest in
// AIScriptAPI_HUD_NativeActions.cpp; templates, creation and lookup by tag in AIScriptAPI_HUD_NativeObjects.cpp;
// pictures in AIScriptAPI_HUD_NativeImages.cpp; actions run by tag in AIScriptAPI_HUD_NativeCalls.cpp. The table
// that lists them by slot is in AIScriptAPI_HUD.cpp.
//
// A handle argument is taken only when its entry is of the kind the argument names (3 user, 5 component,
// 6 action, 7 timer) and, for a HUD object, when a user's HUD still holds the object; anything else is a bad
// handle, which gives the native's default. Main thread only, inside AI calls; nothing allocates except the
// string pool copies and the handles a native returns.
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
