// The hud package's component functions, each one body over the call (HUDScriptCall, HUDNativeCall) serving
// the script function and its native: creation, lookup and enumeration, and the properties every component has
// whatever its kind (place, size, rotation, flags, opacity, colours, shape, background image, parent,
// screen-space corners, event handlers, opacity wave). Positions and sizes are percents of the parent, angles
// degrees and colours four bytes. The routines they share are in AIScriptAPI_HUD_Components.cpp.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// --- Fields every component has, set and read as they are stored or converted ---

template <uint8_t HUDElement::*Field, class Call>
int SetByte(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = call.Byte(2);
    return call.ReturnNothing();
}
template <uint8_t HUDElement::*Field, int Default = 0, class Call>
int GetByte(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->*Field : static_cast<float>(Default));
}
// A byte that reads nil on a bad handle.
template <uint8_t HUDElement::*Field, class Call>
int GetByteOrNil(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumber(component->*Field) : call.ReturnNil();
}
template <uint32_t HUDElement::*Field, class Call>
int SetColor(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = call.Color(2);
    return call.ReturnNothing();
}
template <uint32_t HUDElement::*Field, class Call>
int GetColor(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnColor(component != nullptr ? component->*Field : 0u);
}
template <uint32_t Flag, class Call>
int SetFlag(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->flags = call.Boolean(2) ? component->flags | Flag : component->flags & ~Flag;
    }
    return call.ReturnNothing();
}
template <uint32_t Flag, class Call>
int IsFlagSet(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && (component->flags & Flag) != 0);
}
// Two raw numbers; 1, 1 on a bad handle.
template <Vector2 HUDElement::*Field, class Call>
int SetVector(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = Vector2(call.Number(2), call.Number(3));
    return call.ReturnNothing();
}
template <Vector2 HUDElement::*Field, class Call>
int GetVector(Call& call) {
    const HUDElement* component = call.Component(1);
    const Vector2 value = component != nullptr ? component->*Field : Vector2(1.0f, 1.0f);
    return call.ReturnNumbers(value.x, value.y);
}
// Angles in degrees: stored as radians without reduction; a bad component reads the default.
template <float HUDElement::*Field, class Call>
int SetAngle(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = call.Number(2) * kDegreesToRadians;
    return call.ReturnNothing();
}
template <float HUDElement::*Field, int Default, class Call>
int GetAngle(Call& call) {
    const HUDElement* component = call.Component(1);
    const float degrees = component != nullptr ? component->*Field * kRadiansToDegrees : static_cast<float>(Default);
    return call.ReturnNumber(degrees);
}
// A component's resource set by the name in argument 2 through its shared routine; false for a bad handle.
template <bool (*SetNamed)(HUDElement&, const char*), class Call>
int SetComponentNamed(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && SetNamed(*component, call.Text(2)));
}

// --- Creation, lookup, enumeration, validity ---

// hud.newComponent ( hUser, kType, sOptionalTag ): the tag only when the call passes a third argument; nil when
// the tree refuses it.
template <class Call>
int NewComponent(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    if (tree == nullptr) return call.ReturnNil();
    const char* tag = call.GetArgumentCount() > 2 ? call.Text(3) : nullptr;
    return call.ReturnComponent(tree->NewComponent(static_cast<uint8_t>(call.Integer(2)), tag));
}

template <class Call>
int DestroyComponent(Call& call) {
    if (HUDElement* component = call.Component(1)) DestroyAndForget(component);
    return call.ReturnNothing();
}

// The count of one of the tree's tables.
template <uint32_t (HUDTree::*Count)() const, class Call>
int GetCount(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnNumber(tree != nullptr ? static_cast<float>((tree->*Count)()) : 0.0f);
}

// The object at the 0-based index of one of the tree's tables (its key order); nil out of range.
template <auto Count, auto At, AIHandleKind Kind, class Call>
int GetAt(Call& call) {
    const HUDTree* tree = call.Tree(1);
    uint32_t index = 0;
    return call.ReturnHandle(Kind, tree != nullptr && call.Index(2, (tree->*Count)(), index) ? (tree->*At)(index)
                                                                                            : nullptr);
}

template <class Call>
int GetComponent(Call& call) {
    return call.ReturnComponent(ComponentByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

// hud.getComponentTag ( hComponent ): "" for an empty tag, nil for none.
template <class Call>
int GetComponentTag(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnTag(component != nullptr ? component->GetTree()->GetComponentTag(component) : nullptr);
}

template <class Call>
int CheckValidity(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && tree->CheckValidity());
}

// --- Geometry and flags ---

template <class Call>
int SetComponentZOrder(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetZOrder(call.Byte(2));
    return call.ReturnNothing();
}

// hud.setComponentContainer ( hComponent, hContainer ): no good container takes the component out of its parent.
template <class Call>
int SetComponentContainer(Call& call) {
    return call.ReturnBoolean(SetContainer(call.Component(1), call.Component(2)));
}

template <class Call>
int GetComponentContainer(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnComponent(component != nullptr ? component->GetParent() : nullptr);
}

// hud.setComponentPosition ( hComponent, nPosX, nPosY ): percent of the parent (50, 50 its centre).
template <class Call>
int SetComponentPosition(Call& call) {
    if (HUDElement* component = call.Component(1)) component->position = call.PercentPoint(2);
    return call.ReturnNothing();
}

template <class Call>
int GetComponentPosition(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnPoint(component != nullptr ? component->position : Vector2(0.0f, 0.0f));
}

template <class Call>
int SetComponentSize(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetSize(Vector2(call.Number(2) * kPercentToUnit, call.Number(3) * kPercentToUnit));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetComponentSize(Call& call) {
    const HUDElement* component = call.Component(1);
    const Vector2 size = component != nullptr ? component->size : Vector2(0.0f, 0.0f);
    return call.ReturnNumbers(size.x * kUnitToPercent, size.y * kUnitToPercent);
}

// hud.setComponentRotation ( hComponent, nAngle ): degrees; a whole turn or more is reduced, keeping the sign
// (400 reads back 40).
template <class Call>
int SetComponentRotation(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetRotation(call.Number(2) * kDegreesToRadians);
    return call.ReturnNothing();
}

template <class Call>
int SetComponentVisible(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetVisible(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int SetComponentActive(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetActive(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int SetComponentAspectInvariant(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetAspectInvariant(call.Boolean(2));
    return call.ReturnNothing();
}

// --- Appearance ---

// hud.setComponentOpacity ( hComponent, nOpacity ): 0 takes the focus from the component.
template <class Call>
int SetComponentOpacity(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetOpacity(call.Byte(2));
    return call.ReturnNothing();
}

// hud.setComponentShapeRoundRectangleCornerRadius ( hComponent, nRadius ): the byte of nRadius in percent of the
// component, at most 50.
template <class Call>
int SetComponentShapeRoundRectangleCornerRadius(Call& call) {
    if (HUDElement* component = call.Component(1)) component->shapeCornerRadius = CornerRadiusOf(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int GetComponentShapeRoundRectangleCornerRadius(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->shapeCornerRadius * 100.0f : 0.0f);
}

template <class Call>
int SetComponentOpacityWaveModifier(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetOpacityWaveModifier(static_cast<uint8_t>(call.Integer(2)), call.Number(3), call.Number(4),
                                          call.Number(5), call.Number(6));
    }
    return call.ReturnNothing();
}

// hud.setComponentBackgroundImage ( hComponent, sImageName ): the texture of that name, qualified by the running
// model's folders; an empty or missing name removes the image. False, the image kept, when none is found.
template <class Call>
int SetComponentBackgroundImage(Call& call) {
    return SetComponentNamed<SetBackgroundImageNamed>(call);
}

template <class Call>
int GetComponentBackgroundImageName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetBackgroundImage() : nullptr);
}

template <class Call>
int SetComponentBackgroundImageAddressingMode(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->backgroundImageAddressingModeU = call.Byte(2);
        component->backgroundImageAddressingModeV = call.Byte(3);
    }
    return call.ReturnNothing();
}

template <class Call>
int GetComponentBackgroundImageAddressingMode(Call& call) {
    const HUDElement* component = call.Component(1);
    if (component == nullptr) return call.ReturnNumbers(1.0f, 1.0f);
    return call.ReturnNumbers(component->backgroundImageAddressingModeU, component->backgroundImageAddressingModeV);
}

// --- Containers, screen space, event handlers ---

template <class Call>
int GetContainerChildCount(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? static_cast<float>(component->GetChildCount()) : 0.0f);
}

template <class Call>
int GetContainerChildAt(Call& call) {
    const HUDElement* component = call.Component(1);
    uint32_t index = 0;
    const bool inRange = component != nullptr && call.Index(2, component->GetChildCount(), index);
    return call.ReturnComponent(inRange ? component->GetChildAt(index) : nullptr);
}

template <class Call>
int SetContainerClipChildren(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->kindFlags = call.Boolean(2) ? component->kindFlags | kHUDKindFlagSecondary
                                               : component->kindFlags & ~kHUDKindFlagSecondary;
    }
    return call.ReturnNothing();
}

template <class Call>
int GetContainerClipChildren(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && (component->kindFlags & kHUDKindFlagSecondary) != 0);
}

// The point of the component's own [-1, 1] frame at (X, Y) on the viewport, in percent; nil, nil for a bad
// component.
template <int X, int Y, class Call>
int GetScreenPoint(Call& call) {
    const HUDElement* component = call.Component(1);
    if (component == nullptr) return call.ReturnNils(2);
    return call.ReturnPoint(ScreenPointOf(*component, Vector2(static_cast<float>(X), static_cast<float>(Y))));
}

template <void (HUDElement::*Match)(const HUDElement*), class Call>
int MatchScreenSpace(Call& call) {
    HUDElement* component = call.Component(1);
    const HUDElement* other = call.Component(2);
    if (component != nullptr && other != nullptr) (component->*Match)(other);
    return call.ReturnNothing();
}

// hud.addComponentEventHandler ( hComponent, kEventType, hAction ): the slot of that event number (1 to 8)
// takes the action (a bad action empties it); other numbers change nothing. The slots are kept in their own
// order, so the component maps the number to its slot.
template <class Call>
int AddComponentEventHandler(Call& call) {
    HUDElement* component = call.Component(1);
    const uint8_t type = EventTypeOf(call.Integer(2));
    if (component != nullptr && type != 0) component->SetEventAction(type, call.Action(3));
    return call.ReturnNothing();
}

template <class Call>
int RemoveComponentEventHandler(Call& call) {
    HUDElement* component = call.Component(1);
    const uint8_t type = EventTypeOf(call.Integer(2));
    if (component != nullptr && type != 0) component->SetEventAction(type, nullptr);
    return call.ReturnNothing();
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
