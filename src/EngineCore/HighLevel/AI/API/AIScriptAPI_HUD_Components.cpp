// The routines the hud package's component functions (AIScriptAPI_HUD_Components.h) share: screen points,
// parents, destruction and the background image by name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// Whether a HUD object that a handle names is gone: no user's HUD holds it any more.
bool IsHUDObjectGone(uint32_t kind, const void* object) {
    switch (kind) {
        case kAIHandleKindHUDComponent:
            return LiveComponent(static_cast<HUDElement*>(const_cast<void*>(object))) == nullptr;
        case kAIHandleKindHUDAction:
            return LiveAction(static_cast<HUDAction*>(const_cast<void*>(object))) == nullptr;
        case kAIHandleKindHUDTimer:
            return LiveTimer(static_cast<HUDTimer*>(const_cast<void*>(object))) == nullptr;
        default:
            return false;
    }
}

void ForgetGoneHandles() {
    const Game* game = KernelServices::GetCurrentGame();
    AIEngine* engine = game != nullptr ? game->GetAIEngine() : nullptr;
    if (engine == nullptr) return;
    engine->ForgetHandleObjectsIf(
        ScriptHandleKinds(kAIHandleKindHUDComponent, kAIHandleKindHUDAction, kAIHandleKindHUDTimer), &IsHUDObjectGone);
}

}  // namespace

// --- Rules shared with the natives ---

Vector2 ScreenPointOf(const HUDElement& component, const Vector2& local) {
    return component.LocalToScreenSpace(local, component.GetTree()->GetInverseAspectFactor());
}

bool SetContainer(HUDElement* component, HUDElement* container) {
    if (component == nullptr) return false;
    if (container == nullptr) {
        HUDElement* parent = component->GetParent();
        return parent != nullptr && parent->RemoveChild(component);
    }
    if (container == component || container->type != kComponentTypeContainer ||
        container->GetTree() != component->GetTree()) {
        return false;
    }
    // The container may not lie under the component: the walk up stops after as many steps as the HUD has
    // components, so a broken chain cannot hold it.
    uint32_t steps = component->GetTree()->GetComponentCount();
    for (const HUDElement* ancestor = container->GetParent(); ancestor != nullptr && steps-- > 0;
         ancestor = ancestor->GetParent()) {
        if (ancestor == component) return false;
    }
    return container->AddChild(component);
}

void DestroyAndForget(HUDElement* component) {
    component->GetTree()->DestroyComponent(component);
    ForgetGoneHandles();
}

void DestroyAndForget(HUDAction* action) {
    action->GetTree()->DestroyAction(action);
    ForgetGoneHandles();
}

void DestroyAndForget(HUDTimer* timer) {
    timer->GetTree()->DestroyTimer(timer);
    ForgetGoneHandles();
}

bool SetBackgroundImageNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeTexture, name, component, &HUDElement::SetBackgroundImage);
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
