// The hud natives that make and find a user's HUD objects: template instances, components, actions and timers
// (made untagged unless the plug-in passes a tag where the script function takes one), the lookups by tag, the
// offscreen outputs components are drawn into, and the corner radius of round rectangles. Creation and lookup by
// tag fall back to the game's local player for a bad user handle; templates and outputs do not.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

using namespace HUDScript;

int NewTemplateInstance(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && NewTemplateInstanceNamed(*tree, call.Text(2), call.Text(3)));
}

// No prefix destroys nothing.
int DestroyTemplateInstance(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->DestroyTemplateInstance(call.Text(2));
    return 0;
}

// The tag is read only when the plug-in passes more than two arguments; nil when the tree refuses it.
int NewComponent(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    if (tree == nullptr) return call.ReturnNil();
    const char* tag = call.GetArgumentCount() > 2 ? call.Text(3) : nullptr;
    return call.ReturnHandle(kAIHandleKindHUDComponent, tree->NewComponent(static_cast<uint8_t>(call.Integer(2)), tag));
}

// The tag is read only when the plug-in passes exactly two arguments.
int NewAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    const char* tag = call.GetArgumentCount() == 2 ? call.Text(2) : nullptr;
    return call.ReturnHandle(kAIHandleKindHUDAction, tree != nullptr ? tree->NewAction(tag) : nullptr);
}

int NewTimer(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    const char* tag = call.GetArgumentCount() == 2 ? call.Text(2) : nullptr;
    return call.ReturnHandle(kAIHandleKindHUDTimer, tree != nullptr ? tree->NewTimer(tag) : nullptr);
}

int GetComponent(Call& call) {
    return call.ReturnHandle(kAIHandleKindHUDComponent, ComponentByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

int GetAction(Call& call) {
    return call.ReturnHandle(kAIHandleKindHUDAction, ActionByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

int GetTimer(Call& call) {
    return call.ReturnHandle(kAIHandleKindHUDTimer, TimerByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

int SetComponentOffscreenOutput(Call& call) { return SetComponentNamed<SetOffscreenOutputNamed>(call); }

int EnableOffscreenOutput(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && EnableOffscreenOutputNamed(*tree, call.Text(2), call.Boolean(3)));
}

int SetComponentShapeRoundRectangleCornerRadius(Call& call) {
    if (HUDElement* component = call.Component(1)) component->shapeCornerRadius = CornerRadiusOf(call.Byte(2));
    return 0;
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
