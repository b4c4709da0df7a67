// The hud package's component functions: creation, lookup and enumeration, and the properties every component
// has whatever its kind (place, size, rotation, flags, opacity, colours, shape, background image, parent,
// screen-space corners, event handlers, opacity wave). Positions and sizes are percents of the parent, angles
// degrees and colours four bytes on the script side.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// Getters and setters of one field, with the default a bad component gives.
template <uint8_t HUDElement::*Field>
int SetByteField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->*Field = ReadByte(state, 2);
    return 0;
}

template <uint8_t HUDElement::*Field>
int GetByteField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->*Field : 0);
    return 1;
}

template <uint32_t HUDElement::*Field>
int SetColorField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->*Field = ReadColor(state, 2);
    return 0;
}

template <uint32_t HUDElement::*Field>
int GetColorField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushColor(state, component != nullptr ? component->*Field : 0u);
    return 4;
}

template <uint32_t Flag>
int SetFlag(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->flags = ReadScriptBoolean(state, 2) ? component->flags | Flag : component->flags & ~Flag;
    }
    return 0;
}

template <uint32_t Flag>
int IsFlagSet(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && (component->flags & Flag) != 0);
}

// Angles in degrees: stored as radians without reduction; a bad component reads the default.
template <float HUDElement::*Field>
int SetAngleField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->*Field = ReadScriptNumber(state, 2) * kDegreesToRadians;
    }
    return 0;
}

template <float HUDElement::*Field, int Default>
int GetAngleField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->*Field * kRadiansToDegrees : static_cast<float>(Default));
    return 1;
}

// Two raw numbers; 1, 1 for a bad component.
template <Vector2 HUDElement::*Field>
int SetVectorField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->*Field = Vector2(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3));
    }
    return 0;
}

template <Vector2 HUDElement::*Field>
int GetVectorField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    const Vector2 value = component != nullptr ? component->*Field : Vector2(1.0f, 1.0f);
    lua_pushnumber(state, value.x);
    lua_pushnumber(state, value.y);
    return 2;
}

// The point of the component's own [-1, 1] frame on the viewport, in percent; nil, nil for a bad component.
int PushScreenPoint(lua_State* state, const Vector2& local) {
    const HUDElement* component = ComponentArgument(state, 1);
    if (component == nullptr) {
        lua_pushnil(state);
        lua_pushnil(state);
        return 2;
    }
    PushPercentPoint(state, ScreenPointOf(*component, local));
    return 2;
}

template <void (HUDElement::*Match)(const HUDElement*)>
int MatchScreenSpace(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    const HUDElement* other = ComponentArgument(state, 2);
    if (component != nullptr && other != nullptr) (component->*Match)(other);
    return 0;
}

// A handler slot's event number (1 to 8), or 0 for any other value.
uint8_t EventTypeArgument(lua_State* state, int index) { return EventTypeOf(ReadScriptInteger(state, index)); }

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
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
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

// --- Creation, lookup, enumeration, validity ---

// hud.newComponent ( hUser, kType, sOptionalTag ): the tag only when the call passes a third argument.
int NewComponent(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    if (tree == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const uint8_t kind = static_cast<uint8_t>(ReadScriptInteger(state, 2));
    const char* tag = lua_gettop(state) > 2 ? ReadScriptString(state, 3) : nullptr;
    PushComponent(state, tree->NewComponent(kind, tag));
    return 1;
}

int DestroyComponent(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) DestroyAndForget(component);
    return 0;
}

int GetComponentCount(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    lua_pushnumber(state, tree != nullptr ? static_cast<float>(tree->GetComponentCount()) : 0.0f);
    return 1;
}

// hud.getComponentAt ( hUser, nIndex ): in the tree's address order; nil outside 0 .. count - 1.
int GetComponentAt(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    uint32_t index = 0;
    PushComponent(state, tree != nullptr && ReadScriptIndex(state, 2, tree->GetComponentCount(), index)
                             ? tree->GetComponentAt(index)
                             : nullptr);
    return 1;
}

int GetComponent(lua_State* state) {
    PushComponent(state, ComponentByTag(TreeWithFallback(state, 1), ReadScriptString(state, 2)));
    return 1;
}

// hud.getComponentTag ( hComponent ): "" for an empty tag, nil for none.
int GetComponentTag(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushTag(state, component != nullptr ? component->GetTree()->GetComponentTag(component) : nullptr);
    return 1;
}

int GetComponentType(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    if (component != nullptr) {
        lua_pushnumber(state, component->type);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int CheckValidity(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    return PushScriptBoolean(state, tree != nullptr && tree->CheckValidity());
}

// --- Geometry and flags ---

int SetComponentZOrder(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetZOrder(ReadByte(state, 2));
    return 0;
}

int GetComponentZOrder(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    if (component != nullptr) {
        lua_pushnumber(state, component->zOrder);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// hud.setComponentContainer ( hComponent, hContainer ): no good container takes the component out of its parent.
int SetComponentContainer(lua_State* state) {
    return PushScriptBoolean(state, SetContainer(ComponentArgument(state, 1), ComponentArgument(state, 2)));
}

int GetComponentContainer(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushComponent(state, component != nullptr ? component->GetParent() : nullptr);
    return 1;
}

int SetComponentOrigin(lua_State* state) { return SetByteField<&HUDElement::origin>(state); }
int GetComponentOrigin(lua_State* state) { return GetByteField<&HUDElement::origin>(state); }

// hud.setComponentPosition ( hComponent, nPosX, nPosY ): percent of the parent (50, 50 its centre).
int SetComponentPosition(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->position = ReadPercentPoint(state, 2);
    return 0;
}

int GetComponentPosition(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushPercentPoint(state, component != nullptr ? component->position : Vector2(0.0f, 0.0f));
    return 2;
}

int SetComponentSize(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetSize(
            Vector2(ReadScriptNumber(state, 2) * kPercentToUnit, ReadScriptNumber(state, 3) * kPercentToUnit));
    }
    return 0;
}

int GetComponentSize(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    const Vector2 size = component != nullptr ? component->size : Vector2(0.0f, 0.0f);
    lua_pushnumber(state, size.x * kUnitToPercent);
    lua_pushnumber(state, size.y * kUnitToPercent);
    return 2;
}

// hud.setComponentRotation ( hComponent, nAngle ): degrees; a whole turn or more is reduced, keeping the sign.
int SetComponentRotation(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetRotation(ReadScriptNumber(state, 2) * kDegreesToRadians);
    }
    return 0;
}

int GetComponentRotation(lua_State* state) { return GetAngleField<&HUDElement::rotation, 0>(state); }

int SetComponentVisible(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetVisible(ReadScriptBoolean(state, 2));
    return 0;
}

int SetComponentActive(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetActive(ReadScriptBoolean(state, 2));
    return 0;
}

int IsComponentVisible(lua_State* state) { return IsFlagSet<kHUDElementVisible>(state); }
int IsComponentActive(lua_State* state) { return IsFlagSet<kHUDElementActive>(state); }
int SetComponentAspectInvariant(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetAspectInvariant(ReadScriptBoolean(state, 2));
    return 0;
}
int IsComponentAspectInvariant(lua_State* state) { return IsFlagSet<kHUDElementAspectInvariant>(state); }
int SetComponentIgnoredByMouse(lua_State* state) { return SetFlag<kHUDElementIgnoredByMouse>(state); }
int IsComponentIgnoredByMouse(lua_State* state) { return IsFlagSet<kHUDElementIgnoredByMouse>(state); }
int SetComponentAdjustedToNearestPixels(lua_State* state) { return SetFlag<kHUDElementAdjustedToPixels>(state); }

// --- Appearance ---

// hud.setComponentOpacity ( hComponent, nOpacity ): 0 takes the focus from the component.
int SetComponentOpacity(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetOpacity(ReadByte(state, 2));
    return 0;
}

int GetComponentOpacity(lua_State* state) { return GetByteField<&HUDElement::opacity>(state); }

int SetComponentBackgroundColor(lua_State* state) { return SetColorField<&HUDElement::backgroundColor>(state); }
int GetComponentBackgroundColor(lua_State* state) { return GetColorField<&HUDElement::backgroundColor>(state); }
int SetComponentForegroundColor(lua_State* state) { return SetColorField<&HUDElement::foregroundColor>(state); }
int GetComponentForegroundColor(lua_State* state) { return GetColorField<&HUDElement::foregroundColor>(state); }
int SetComponentBorderColor(lua_State* state) { return SetColorField<&HUDElement::borderColor>(state); }
int GetComponentBorderColor(lua_State* state) { return GetColorField<&HUDElement::borderColor>(state); }
int SetComponentFillMode(lua_State* state) { return SetByteField<&HUDElement::fillMode>(state); }
int GetComponentFillMode(lua_State* state) { return GetByteField<&HUDElement::fillMode>(state); }
int SetComponentBlendMode(lua_State* state) { return SetByteField<&HUDElement::blendMode>(state); }
int GetComponentBlendMode(lua_State* state) { return GetByteField<&HUDElement::blendMode>(state); }
int SetComponentShapeType(lua_State* state) { return SetByteField<&HUDElement::shapeType>(state); }
int GetComponentShapeType(lua_State* state) { return GetByteField<&HUDElement::shapeType>(state); }

// hud.setComponentShapeRoundRectangleCornerRadius ( hComponent, nRadius ): the byte of nRadius in percent of the
// component, at most 50.
int SetComponentShapeRoundRectangleCornerRadius(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->shapeCornerRadius = CornerRadiusOf(ReadByte(state, 2));
    }
    return 0;
}

int GetComponentShapeRoundRectangleCornerRadius(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->shapeCornerRadius * 100.0f : 0.0f);
    return 1;
}

int SetComponentShapeEllipseMinAngle(lua_State* state) { return SetAngleField<&HUDElement::shapeEllipseMinAngle>(state); }
int GetComponentShapeEllipseMinAngle(lua_State* state) {
    return GetAngleField<&HUDElement::shapeEllipseMinAngle, 0>(state);
}
int SetComponentShapeEllipseMaxAngle(lua_State* state) { return SetAngleField<&HUDElement::shapeEllipseMaxAngle>(state); }
int GetComponentShapeEllipseMaxAngle(lua_State* state) {
    return GetAngleField<&HUDElement::shapeEllipseMaxAngle, 360>(state);
}

int SetComponentOpacityWaveModifier(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetOpacityWaveModifier(static_cast<uint8_t>(ReadScriptInteger(state, 2)), ReadScriptNumber(state, 3),
                                          ReadScriptNumber(state, 4), ReadScriptNumber(state, 5),
                                          ReadScriptNumber(state, 6));
    }
    return 0;
}

// hud.setComponentBackgroundImage ( hComponent, sImageName ): the texture of that name, qualified by the running
// model's folders; an empty or missing name removes the image. False, the image kept, when none is found.
int SetComponentBackgroundImage(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state,
                             component != nullptr && SetBackgroundImageNamed(*component, ReadScriptString(state, 2)));
}

bool SetBackgroundImageNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeTexture, name, component, &HUDElement::SetBackgroundImage);
}

int GetComponentBackgroundImageName(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushResourceName(state, component != nullptr ? component->GetBackgroundImage() : nullptr);
    return 1;
}

int SetComponentBackgroundImageUVOffset(lua_State* state) {
    return SetVectorField<&HUDElement::backgroundImageUVOffset>(state);
}
int GetComponentBackgroundImageUVOffset(lua_State* state) {
    return GetVectorField<&HUDElement::backgroundImageUVOffset>(state);
}
int SetComponentBackgroundImageUVScale(lua_State* state) {
    return SetVectorField<&HUDElement::backgroundImageUVScale>(state);
}
int GetComponentBackgroundImageUVScale(lua_State* state) {
    return GetVectorField<&HUDElement::backgroundImageUVScale>(state);
}

int SetComponentBackgroundImageAddressingMode(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->backgroundImageAddressingModeU = ReadByte(state, 2);
        component->backgroundImageAddressingModeV = ReadByte(state, 3);
    }
    return 0;
}

int GetComponentBackgroundImageAddressingMode(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->backgroundImageAddressingModeU : 1);
    lua_pushnumber(state, component != nullptr ? component->backgroundImageAddressingModeV : 1);
    return 2;
}

int SetComponentBackgroundImageFilteringMode(lua_State* state) {
    return SetByteField<&HUDElement::backgroundImageFilteringMode>(state);
}

int GetComponentBackgroundImageFilteringMode(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->backgroundImageFilteringMode : 4);
    return 1;
}

// --- Containers, screen space, event handlers ---

int GetContainerChildCount(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? static_cast<float>(component->GetChildCount()) : 0.0f);
    return 1;
}

int GetContainerChildAt(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    uint32_t index = 0;
    PushComponent(state, component != nullptr && ReadScriptIndex(state, 2, component->GetChildCount(), index)
                             ? component->GetChildAt(index)
                             : nullptr);
    return 1;
}

int SetContainerClipChildren(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->kindFlags = ReadScriptBoolean(state, 2) ? component->kindFlags | kHUDKindFlagSecondary
                                                            : component->kindFlags & ~kHUDKindFlagSecondary;
    }
    return 0;
}

int GetContainerClipChildren(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && (component->kindFlags & kHUDKindFlagSecondary) != 0);
}

int GetComponentScreenSpaceCenter(lua_State* state) { return PushScreenPoint(state, Vector2(0.0f, 0.0f)); }
int GetComponentScreenSpaceBottomLeftCorner(lua_State* state) { return PushScreenPoint(state, Vector2(-1.0f, -1.0f)); }
int GetComponentScreenSpaceTopLeftCorner(lua_State* state) { return PushScreenPoint(state, Vector2(-1.0f, 1.0f)); }
int GetComponentScreenSpaceBottomRightCorner(lua_State* state) { return PushScreenPoint(state, Vector2(1.0f, -1.0f)); }
int GetComponentScreenSpaceTopRightCorner(lua_State* state) { return PushScreenPoint(state, Vector2(1.0f, 1.0f)); }

int MatchComponentScreenSpaceCenter(lua_State* state) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceCenter>(state);
}
int MatchComponentScreenSpaceBottomLeftCorner(lua_State* state) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomLeftCorner>(state);
}
int MatchComponentScreenSpaceTopLeftCorner(lua_State* state) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceTopLeftCorner>(state);
}
int MatchComponentScreenSpaceBottomRightCorner(lua_State* state) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomRightCorner>(state);
}
int MatchComponentScreenSpaceTopRightCorner(lua_State* state) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceTopRightCorner>(state);
}

// hud.addComponentEventHandler ( hComponent, kEventType, hAction ): the slot of that event number takes the
// action (a bad action empties it); other numbers change nothing. The slots are kept in their own order, so the
// component maps the number to its slot.
int AddComponentEventHandler(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    const uint8_t type = EventTypeArgument(state, 2);
    if (component != nullptr && type != 0) component->SetEventAction(type, ActionArgument(state, 3));
    return 0;
}

int RemoveComponentEventHandler(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    const uint8_t type = EventTypeArgument(state, 2);
    if (component != nullptr && type != 0) component->SetEventAction(type, nullptr);
    return 0;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
