// The hud natives of progress bars and sliders, timers, action commands, all the running actions of a user, the
// modal stack, the focus and the component under a point, edits' cursors, the tags of actions and timers,
// containers' children and a few component settings (text display range, filtering mode, ellipse angles, text
// line count). Progress setters, slider natives (but the on-changed action) and edit natives compare the
// component's kind; a component of another kind is treated as a bad handle.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

using namespace HUDScript;

HUDElement* OfKind(HUDElement* component, uint8_t kind) {
    return component != nullptr && component->type == kind ? component : nullptr;
}

// The low 16 bits of the truncated number, read signed or unsigned.
int16_t Signed16(const Call& call, uint32_t position) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(call.Integer(position))));
}
uint16_t Unsigned16(const Call& call, uint32_t position) {
    return static_cast<uint16_t>(static_cast<uint32_t>(call.Integer(position)));
}

template <void (HUDTree::*Operation)()>
int AllActions(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)();
    return 0;
}

template <void (HUDTree::*Operation)(bool)>
int AllActionsAtOnce(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)(false);
    return 0;
}

int ReturnTag(Call& call, const char* tag) { return tag != nullptr ? call.ReturnString(tag) : call.ReturnNil(); }

}  // namespace

// --- Progress bars and sliders ---

int SetProgressValue(Call& call) {
    if (HUDElement* bar = OfKind(call.Component(1), kComponentTypeProgress)) bar->progressValue = call.Byte(2);
    return 0;
}

int SetProgressType(Call& call) {
    if (HUDElement* bar = OfKind(call.Component(1), kComponentTypeProgress)) bar->barType = call.Byte(2);
    return 0;
}

int SetSliderType(Call& call) {
    if (HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider)) slider->barType = call.Byte(2);
    return 0;
}

int GetSliderType(Call& call) {
    const HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider);
    return call.ReturnNumber(slider != nullptr ? slider->barType : 0.0f);
}

// No ordering is enforced and the value is left as it is.
int SetSliderRange(Call& call) {
    if (HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider)) {
        slider->sliderRangeMin = Signed16(call, 2);
        slider->sliderRangeMax = Signed16(call, 3);
    }
    return 0;
}

int GetSliderRange(Call& call) {
    const HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider);
    return slider != nullptr ? call.ReturnNumbers(slider->sliderRangeMin, slider->sliderRangeMax) : call.ReturnNils();
}

// Held under the maximum, then over the minimum: with the minimum above the maximum every value is the minimum.
int SetSliderValue(Call& call) {
    if (HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider)) slider->SetSliderValue(Signed16(call, 2));
    return 0;
}

int GetSliderValue(Call& call) {
    const HUDElement* slider = OfKind(call.Component(1), kComponentTypeSlider);
    return call.ReturnNumber(slider != nullptr ? slider->sliderValue : 0.0f);
}

// Any kind: a handle stores its action, a stale one none; an argument that is no handle (nil) keeps the action.
int SetSliderOnChangedAction(Call& call) {
    HUDElement* component = call.Component(1);
    if (component != nullptr && call.IsHandle(2)) component->secondaryAction = call.Action(2);
    return 0;
}

// --- Timers ---

// A bad action leaves the timer's action as it was.
int SetTimerOnTickAction(Call& call) {
    HUDTimer* timer = call.Timer(1);
    HUDAction* action = call.Action(2);
    if (timer != nullptr && action != nullptr) timer->onTickAction = action;
    return 0;
}

int SetTimerTickTime(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) timer->tickTime = call.Number(2);
    return 0;
}

// A paused timer resumes with its elapsed time; any other starts from 0.
int StartTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) {
        if ((timer->flags & HUDTimer::kPaused) == 0) timer->elapsed = 0.0f;
        timer->flags = (timer->flags | HUDTimer::kRunning) & ~HUDTimer::kPaused;
    }
    return 0;
}

int StopTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) timer->flags &= ~(HUDTimer::kRunning | HUDTimer::kPaused);
    return 0;
}

// --- Focus, the cursor's component and the modal stack ---

int GetUnderCursorComponent(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnHandle(kAIHandleKindHUDComponent, tree != nullptr ? tree->GetHoveredComponent() : nullptr);
}

int GetFocusedComponent(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnHandle(kAIHandleKindHUDComponent, tree != nullptr ? tree->GetFocusedComponent() : nullptr);
}

int GetComponentAtPoint(Call& call) {
    const HUDTree* tree = call.Tree(1);
    return call.ReturnHandle(kAIHandleKindHUDComponent,
                             tree != nullptr ? tree->GetComponentAtPoint(call.PercentPoint(2)) : nullptr);
}

int KillFocus(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && tree->SetFocus(nullptr));
}

int EnterModalMode(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && component->GetTree()->EnterModalMode(component));
}

int LeaveModalMode(Call& call) {
    if (HUDElement* component = call.Component(1)) component->GetTree()->LeaveModalMode(component);
    return 0;
}

// --- Containers and component settings ---

int GetContainerChildCount(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? static_cast<float>(component->GetChildCount()) : 0.0f);
}

int GetContainerChildAt(Call& call) {
    const HUDElement* component = call.Component(1);
    uint32_t index = 0;
    const bool inRange = component != nullptr && call.Index(2, component->GetChildCount(), index);
    return call.ReturnHandle(kAIHandleKindHUDComponent, inRange ? component->GetChildAt(index) : nullptr);
}

int SetContainerClipChildren(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->kindFlags = call.Boolean(2) ? component->kindFlags | kHUDKindFlagSecondary
                                               : component->kindFlags & ~kHUDKindFlagSecondary;
    }
    return 0;
}

// The low 16 bits of each, so -1 is 65535; a changed value moves the text layout on.
int SetTextDisplayRange(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::textDisplayRangeMin, Unsigned16(call, 2));
        component->SetTextSetting(&HUDElement::textDisplayRangeMax, Unsigned16(call, 3));
    }
    return 0;
}

int GetTextDisplayRange(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumbers(component->textDisplayRangeMin, component->textDisplayRangeMax)
                                : call.ReturnNumbers(0.0f, 65535.0f);
}

int SetComponentShapeEllipseMinAngle(Call& call) {
    if (HUDElement* component = call.Component(1)) component->shapeEllipseMinAngle = call.Number(2) * kDegreesToRadians;
    return 0;
}

int GetComponentShapeEllipseMinAngle(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->shapeEllipseMinAngle * kRadiansToDegrees : 0.0f);
}

int SetComponentShapeEllipseMaxAngle(Call& call) {
    if (HUDElement* component = call.Component(1)) component->shapeEllipseMaxAngle = call.Number(2) * kDegreesToRadians;
    return 0;
}

int GetComponentShapeEllipseMaxAngle(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->shapeEllipseMaxAngle * kRadiansToDegrees : 360.0f);
}

// Any kind; 0 without a font or a text.
int GetTextTotalLineCount(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? static_cast<float>(component->GetTextTotalLineCount()) : 0.0f);
}

// --- Edit cursor (edits only; counted in characters) ---

int SetEditCursorPosition(Call& call) {
    if (HUDElement* edit = OfKind(call.Component(1), kComponentTypeEdit)) {
        edit->SetEditCursorPosition(Unsigned16(call, 2), true);
    }
    return 0;
}

int GetEditCursorPosition(Call& call) {
    const HUDElement* edit = OfKind(call.Component(1), kComponentTypeEdit);
    return call.ReturnNumber(edit != nullptr ? edit->GetEditCursorPosition(true) : 0.0f);
}

int GetEditTextBeforeCursor(Call& call) {
    const HUDElement* edit = OfKind(call.Component(1), kComponentTypeEdit);
    return edit != nullptr ? call.ReturnString(edit->GetEditTextBeforeCursor()) : call.ReturnString("");
}

int GetEditTextAfterCursor(Call& call) {
    const HUDElement* edit = OfKind(call.Component(1), kComponentTypeEdit);
    return edit != nullptr ? call.ReturnString(edit->GetEditTextAfterCursor()) : call.ReturnString("");
}

// --- Action commands, running actions and tags ---

int BeginActionCommand(Call& call) {
    if (HUDAction* action = call.Action(1)) action->BeginCommand(call.Byte(2));
    return 0;
}

// Without an open command the action writes nothing and logs it.
int PushActionCommandRuntimeArgument(Call& call) {
    if (HUDAction* action = call.Action(1)) action->PushRuntimeArgument(call.Byte(2));
    return 0;
}

int EndActionCommand(Call& call) {
    if (HUDAction* action = call.Action(1)) action->EndCommand();
    return 0;
}

int StopAllActions(Call& call) { return AllActionsAtOnce<&HUDTree::StopAllActions>(call); }
int PauseAllActions(Call& call) { return AllActions<&HUDTree::PauseAllActions>(call); }
int ResumeAllActions(Call& call) { return AllActions<&HUDTree::ResumeAllActions>(call); }
int FinishAllActions(Call& call) { return AllActionsAtOnce<&HUDTree::FinishAllActions>(call); }

// "" for the empty tag, nil for none.
int GetActionTag(Call& call) {
    const HUDAction* action = call.Action(1);
    return ReturnTag(call, action != nullptr ? action->GetTree()->GetActionTag(action) : nullptr);
}

int GetTimerTag(Call& call) {
    const HUDTimer* timer = call.Timer(1);
    return ReturnTag(call, timer != nullptr ? timer->GetTree()->GetTimerTag(timer) : nullptr);
}

// The user (the local player standing in for a bad handle) takes a live action as its default; anything else
// leaves the default as it was.
int SetDefaultOnClickAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    HUDAction* action = tree != nullptr ? call.Action(2) : nullptr;
    if (action != nullptr) tree->SetDefaultOnClickAction(action);
    return 0;
}

int SetDefaultOnClickedAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    HUDAction* action = tree != nullptr ? call.Action(2) : nullptr;
    if (action != nullptr) tree->SetDefaultOnClickedAction(action);
    return 0;
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
