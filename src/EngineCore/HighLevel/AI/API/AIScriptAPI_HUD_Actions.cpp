// The routines the hud package's action, timer and template functions (AIScriptAPI_HUD_Actions.h) share: actions
// found by tag, call arguments and template instances by name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// The function argument is the bare script name, since the format adds the prefix: "pauseAction"
// logs as "hud.pauseAction". Callers need only test for null, as the warning is already written
// here.
HUDAction* FindTaggedAction(HUDTree& tree, const char* tag, const char* function) {
    const char* key = tag != nullptr ? tag : "";
    HUDAction* action = tree.GetAction(key);
    if (action == nullptr)
        Log::WarningF(kLogCategoryScripting, "hud.%s : action '%s' not found", function,
                      PrintableText(key).GetBuffer());
    return action;
}

bool BeginActionCall(HUDTree& tree, HUDAction& action, const char* tag) {
    // Tested before the clear below, so a refused call leaves the running action's arguments
    // intact.
    if (tree.IsActionRunning(&action)) {
        Log::WarningF(kLogCategoryScripting, "hud.callAction : action '%s' already running",
                      PrintableText(tag).GetBuffer());
        return false;
    }
    action.ClearCallArguments();
    return true;
}

// Called once per dropped value without ending the call: five numbers log this once, and the
// action still goes on to start with the first four.
void LogUnsupportedCallArgument() { Log::Warning(kLogCategoryScripting, "Unsupported argument type"); }

bool NewTemplateInstanceNamed(HUDTree& tree, const char* name, const char* prefix) {
    Resource* resource = GetQualifiedResource(kResourceTypeHUD, name);
    if (resource == nullptr) return false;
    // The cast relies on the lookup above having asked for kResourceTypeHUD.
    const bool isMade = tree.NewTemplateInstance(static_cast<HUDTemplate*>(resource), prefix);
    // Gives back the lookup's reference whether or not the tree accepted the prefix; resource must
    // not be used after this.
    ReleaseResource(resource);
    return isMade;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
