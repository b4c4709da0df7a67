// The hud natives of a user's HUD as a whole (counts, enumeration in table order, the cursor's look) and of the
// properties every component has: place and size in percent of the parent, rotation in degrees, opacity,
// colours, flags, event handlers, parent, screen-space corners and tag.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

using namespace HUDScript;

// Each count native is one instantiation of this with its own HUDTree member function. When no
// tree is found for argument 1 the result is 0, not nil, so a script cannot tell that case from an
// empty table.
template <uint32_t (HUDTree::*Count)() const>
int GetCount(Call& call) {
    const HUDTree* tree = call.Tree(1);
    // The count goes out as a float, which holds whole numbers exactly only up to 16777216.
    return call.ReturnNumber(tree != nullptr ? static_cast<float>((tree->*Count)()) : 0.0f);
}

// The object at the 0-based index of one of the tree's tables (its key order); nil out of range.
template <typename T, uint32_t (HUDTree::*Count)() const, T* (HUDTree::*At)(uint32_t) const>
int GetAt(Call& call, AIHandleKind kind) {
    const HUDTree* tree = call.Tree(1);
    // The cast turns a negative index into a huge one, so the single comparison below refuses both
    // ends: -1 becomes 4294967295, which is not below any count a table reaches.
    const uint32_t index = static_cast<uint32_t>(call.Integer(2));
    // The order of the tests matters: the tree is checked before it is asked for its count, and At
    // is called only with an index below that count. Handles can't be kept as positions, since an
    // index means a place in the table's present key order.
    return call.ReturnHandle(kind, tree != nullptr && index < (tree->*Count)() ? (tree->*At)(index) : nullptr);
}

// Shared by the five screen-space getters, which differ only in the local point they pass.
// ScreenPointOf places that point on the screen in unit coordinates, and the result is converted
// to percent like a position.
int ScreenPoint(Call& call, const Vector2& local) {
    const HUDElement* component = call.Component(1);
    // Nils, not zeros, so a script can tell a bad handle from a real point; GetComponentPosition
    // makes no such difference.
    if (component == nullptr) return call.ReturnNils();
    return call.ReturnPoint(UnitToPercentPoint(ScreenPointOf(*component, local)));
}

// Shared by the five match natives. Both handles must resolve or nothing happens; the second
// component is only read, as its pointer is const, so any change falls on the first.
template <void (HUDElement::*Match)(const HUDElement*)>
int MatchScreenSpace(Call& call) {
    HUDElement* component = call.Component(1);
    const HUDElement* other = call.Component(2);
    if (component != nullptr && other != nullptr) (component->*Match)(other);
    return 0;
}

}  // namespace

// --- Counts, enumeration and the cursor's look ---

int GetComponentCount(Call& call) { return GetCount<&HUDTree::GetComponentCount>(call); }
int GetActionCount(Call& call) { return GetCount<&HUDTree::GetActionCount>(call); }
int GetTimerCount(Call& call) { return GetCount<&HUDTree::GetTimerCount>(call); }

int GetComponentAt(Call& call) {
    // The handle kind is an argument separate from the template's object type, so the two have to
    // be kept in agreement by hand here and in the two natives below.
    return GetAt<HUDElement, &HUDTree::GetComponentCount, &HUDTree::GetComponentAt>(call, kAIHandleKindHUDComponent);
}
int GetActionAt(Call& call) {
    return GetAt<HUDAction, &HUDTree::GetActionCount, &HUDTree::GetActionAt>(call, kAIHandleKindHUDAction);
}
int GetTimerAt(Call& call) {
    return GetAt<HUDTimer, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt>(call, kAIHandleKindHUDTimer);
}

// Any value but nil and false shows the cursor, the number 0 included.
int SetCursorVisible(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetCursorVisible(call.Boolean(2));
    return 0;
}

int ForceCursorShape(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->SetForcedCursorShape(call.Byte(2));
    return 0;
}

// --- Geometry and appearance ---

int GetComponentContainer(Call& call) {
    const HUDElement* component = call.Component(1);
    // A bad handle and a component without a parent both pass null on, so the script gets the same
    // answer for either.
    return call.ReturnHandle(kAIHandleKindHUDComponent, component != nullptr ? component->GetParent() : nullptr);
}

// Neither handle is tested here: a bad one reaches SetContainer as null, and the script gets that
// function's verdict.
int SetComponentContainer(Call& call) { return call.ReturnBoolean(SetContainer(call.Component(1), call.Component(2))); }

int SetComponentZOrder(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetZOrder(call.Byte(2));
    return 0;
}

int SetComponentPosition(Call& call) {
    // Position is assigned straight to the field, while size goes through SetSize. It also uses
    // the point conversion, where size uses a plain factor, so the two conversions should not be
    // swapped.
    if (HUDElement* component = call.Component(1)) component->position = call.PercentPoint(2);
    return 0;
}

int GetComponentPosition(Call& call) {
    const HUDElement* component = call.Component(1);
    // The fallback is converted as well: a bad handle reads exactly like a component placed at
    // unit (0, 0).
    return call.ReturnPoint(UnitToPercentPoint(component != nullptr ? component->position : Vector2(0.0f, 0.0f)));
}

int SetComponentSize(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        // Each axis is scaled on its own by the factor that GetComponentSize undoes with
        // kUnitToPercent.
        component->SetSize(Vector2(call.Number(2) * kPercentToUnit, call.Number(3) * kPercentToUnit));
    }
    return 0;
}

int GetComponentSize(Call& call) {
    const HUDElement* component = call.Component(1);
    const Vector2 size = component != nullptr ? component->size : Vector2(0.0f, 0.0f);
    return call.ReturnNumbers(size.x * kUnitToPercent, size.y * kUnitToPercent);
}

// Degrees; a whole turn or more is reduced, keeping the sign (400 reads back 40).
int SetComponentRotation(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetRotation(call.Number(2) * kDegreesToRadians);
    return 0;
}

// Reads the stored angle, already reduced by SetComponentRotation, so a script may not get back
// the number it set: -400 comes back as about -40, with small rounding from the trip through
// radians.
int GetComponentRotation(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->rotation * kRadiansToDegrees : 0.0f);
}

int SetComponentOpacity(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetOpacity(call.Byte(2));
    return 0;
}

int SetComponentVisible(Call& call) {
    // Boolean follows the same rule as for the cursor: the number 0 counts as true, so hiding
    // takes false or nil.
    if (HUDElement* component = call.Component(1)) component->SetVisible(call.Boolean(2));
    return 0;
}

int SetComponentActive(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetActive(call.Boolean(2));
    return 0;
}

int SetComponentOpacityWaveModifier(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        // Argument 2 keeps only its low eight bits, so 257 arrives as 1 and 256 as 0; the four
        // numbers after it are passed on unscaled.
        component->SetOpacityWaveModifier(static_cast<uint8_t>(call.Integer(2)), call.Number(3), call.Number(4),
                                          call.Number(5), call.Number(6));
    }
    return 0;
}

int GetComponentBackgroundImageName(Call& call) {
    const HUDElement* component = call.Component(1);
    // A bad handle is turned into a null picture, leaving ReturnResourceName to decide what the
    // script sees.
    return call.ReturnResourceName(component != nullptr ? component->GetBackgroundImage() : nullptr);
}

int GetComponentShapeRoundRectangleCornerRadius(Call& call) {
    const HUDElement* component = call.Component(1);
    // The radius is stored as a fraction and read as percent: 0.25 gives 25.
    return call.ReturnNumber(component != nullptr ? component->shapeCornerRadius * 100.0f : 0.0f);
}

int SetComponentAspectInvariant(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetAspectInvariant(call.Boolean(2));
    return 0;
}

// The handler of an event number 1 to 8 becomes the action; a bad action removes it; other numbers change nothing.
int AddComponentEventHandler(Call& call) {
    HUDElement* component = call.Component(1);
    const uint8_t type = EventTypeOf(call.Integer(2));
    // Type 0 is how EventTypeOf marks a number outside 1 to 8, so it must not reach
    // SetEventAction. A component holds one action per type, and adding a second replaces the
    // first.
    if (component != nullptr && type != 0) component->SetEventAction(type, call.Action(3));
    return 0;
}

// Removal stores a null action, the same state AddComponentEventHandler leaves when given a bad
// one. No action is asked for, because the type alone names the handler.
int RemoveComponentEventHandler(Call& call) {
    HUDElement* component = call.Component(1);
    const uint8_t type = EventTypeOf(call.Integer(2));
    if (component != nullptr && type != 0) component->SetEventAction(type, nullptr);
    return 0;
}

int SetComponentBackgroundImageAddressingMode(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        // U comes from argument 2 and V from argument 3. Both are written on every call, so a
        // script changing one has to pass the other's present value too.
        component->backgroundImageAddressingModeU = call.Byte(2);
        component->backgroundImageAddressingModeV = call.Byte(3);
    }
    return 0;
}

int GetComponentBackgroundImageAddressingMode(Call& call) {
    const HUDElement* component = call.Component(1);
    // A bad handle reads as 1, 1 and not as zeros, the same answer as from a component with both
    // modes at 1.
    if (component == nullptr) return call.ReturnNumbers(1.0f, 1.0f);
    return call.ReturnNumbers(component->backgroundImageAddressingModeU, component->backgroundImageAddressingModeV);
}

// --- Screen space and tag ---

int GetComponentScreenSpaceCenter(Call& call) { return ScreenPoint(call, Vector2(0.0f, 0.0f)); }
// Local coordinates run from -1 to 1 across the component with y growing upward, so left and
// bottom are -1, right and top are 1, and the centre above is (0, 0).
int GetComponentScreenSpaceBottomLeftCorner(Call& call) { return ScreenPoint(call, Vector2(-1.0f, -1.0f)); }
int GetComponentScreenSpaceTopLeftCorner(Call& call) { return ScreenPoint(call, Vector2(-1.0f, 1.0f)); }
int GetComponentScreenSpaceBottomRightCorner(Call& call) { return ScreenPoint(call, Vector2(1.0f, -1.0f)); }
int GetComponentScreenSpaceTopRightCorner(Call& call) { return ScreenPoint(call, Vector2(1.0f, 1.0f)); }

int MatchComponentScreenSpaceCenter(Call& call) { return MatchScreenSpace<&HUDElement::MatchScreenSpaceCenter>(call); }
int MatchComponentScreenSpaceBottomLeftCorner(Call& call) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomLeftCorner>(call);
}
int MatchComponentScreenSpaceTopLeftCorner(Call& call) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceTopLeftCorner>(call);
}
int MatchComponentScreenSpaceBottomRightCorner(Call& call) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceBottomRightCorner>(call);
}
int MatchComponentScreenSpaceTopRightCorner(Call& call) {
    return MatchScreenSpace<&HUDElement::MatchScreenSpaceTopRightCorner>(call);
}

// "" for the empty tag, nil for none.
int GetComponentTag(Call& call) {
    const HUDElement* component = call.Component(1);
    // Tags are kept by the tree, not by the component, so the lookup goes through the component's
    // own tree; it relies on a component reached by handle belonging to one.
    const char* tag = component != nullptr ? component->GetTree()->GetComponentTag(component) : nullptr;
    return tag != nullptr ? call.ReturnString(tag) : call.ReturnNil();
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
