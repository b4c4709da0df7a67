// The pointer step of the HUD's input: the component under the cursor, the pointer shape, mouse enter and leave,
// and the left button's press, drag and release by kind (button, check, edit, list, slider). Every action it
// decides on is queued; the input step calls them once the whole reaction is over.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Accepts a null component, so callers can ask for the action of the hovered or entered component
// without testing it first. The result is null as well when the component has no action for the
// event.
HUDAction* EventAction(const HUDElement* component, HUDEventAction which) {
    return component != nullptr ? component->eventActions[which] : nullptr;
}

bool IsListOrSlider(const HUDElement* component) {
    return component->type == kComponentTypeList || component->type == kComponentTypeSlider;
}

// Zero has a sign of its own, 0, so in UpdateListFingerScroll a resting list does not count as
// moving the same way as a new movement.
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

}  // namespace

// Needs both the active and the focusable flag. While a modal component is open, the component
// must also be the topmost modal one or lie below it; the walk up the parents decides that, and
// modal components further down the stack do not count.
bool HUDTree::IsClickable(const HUDElement* component) const {
    if (component == nullptr) return false;
    const uint32_t needed = kHUDElementActive | kHUDElementFocusable;
    if ((component->flags & needed) != needed) return false;
    if (m_modalStack.IsEmpty()) return true;
    const HUDElement* modal = m_modalStack[m_modalStack.GetCount() - 1];
    for (const HUDElement* level = component; level != nullptr; level = level->GetParent()) {
        if (level == modal) return true;
    }
    return false;
}

void HUDTree::HandlePointerInput(bool overlayMovie) {
    ComputePickRay(m_cursorPosition, m_pickRay);

    const HUDElement* old = m_hoveredComponent;
    // Reset first, because with an overlay movie the hit test is skipped and the values of the
    // previous step would otherwise remain. In that case hovered is null and the step takes the
    // branch for "nothing clickable".
    m_hoveredPart = kPartNone;
    m_hoveredItem = -1;
    m_hoveredComponent = overlayMovie ? nullptr : GetComponentAtPointEx(m_cursorPosition, m_hoveredPart, m_hoveredItem);
    HUDElement* hovered = m_hoveredComponent;
    const bool clickable = IsClickable(hovered);
    // Bit 0 of the three button masks is the left button. The code below tests pressed before
    // held, so that a step with both set is handled as a new press.
    const bool held = (m_mouseButtonsDown & 1u) != 0;
    const bool pressed = (m_mouseButtonsPressed & 1u) != 0;
    const bool released = (m_mouseButtonsReleased & 1u) != 0;

    // The pointer shape.
    if (m_forcedCursorShape != kCursorShapeNone) {
        // The shape is chosen from the press state the previous step left, since this step's press
        // is handled further down. With no forced shape, no held button and nothing clickable, the
        // shape is not touched.
        m_cursorShape = m_forcedCursorShape;
    } else if (held) {
        // While the button is held, the shape follows the component that was pressed and not the
        // one under the cursor, so it does not flicker when a drag crosses other components.
        if (m_pressedComponent == nullptr) m_cursorShape = kCursorShapeDefault;
        else if (m_pressedComponent->type == kComponentTypeEdit) m_cursorShape = kCursorShapeIBeam;
        else if (IsListOrSlider(m_pressedComponent))
            m_cursorShape = m_pressedPart >= 1 ? kCursorShapeHandPointing : kCursorShapeDefault;
        else m_cursorShape = kCursorShapeHandPointing;
    } else if (clickable) {
        if (hovered->type == kComponentTypeEdit) {
            m_cursorShape = kCursorShapeIBeam;
        } else if (IsListOrSlider(hovered)) {
            // The items area with item -1 is the part of a list where no item lies, so it gets the
            // default shape just like a spot on no part at all.
            const bool plain = m_hoveredPart == kPartNone || (m_hoveredPart == kPartListItems && m_hoveredItem == -1);
            m_cursorShape = plain ? kCursorShapeDefault : kCursorShapeHandPointing;
        } else {
            m_cursorShape = kCursorShapeHandPointing;
        }
    }

    // Counts the steps since the press and stops at 255 instead of wrapping. A press sets it to 0
    // later in the step, so the first drag step sees 1, the one value at which DragComponent can
    // arm a tap. A count set to 255 at the press can therefore never arm one.
    if (m_pressedComponent != nullptr && m_pressFrames != 255) ++m_pressFrames;

    if (!clickable) {
        // While the button is held, leaving is reported for the pressed component alone; with the
        // button up, it is reported for whichever component was entered.
        if (m_enteredComponent != hovered && (!held || m_enteredComponent == m_pressedComponent)) {
            QueueAction(EventAction(m_enteredComponent, kEventActionMouseLeave));
        }
        // Letting go here clears the press without calling ReleaseComponent, so dragging off a
        // button and releasing over nothing does not trigger it.
        if (!held || pressed) {
            m_clickedComponent = nullptr;
            m_pressedComponent = nullptr;
            m_pressedPart = kPartNone;
            m_pressedItem = -1;
            m_pressFrames = 0;
            m_enteredComponent = nullptr;
            // A press away from every clickable component drops the focus.
            if (pressed) m_focusedComponent = nullptr;
        } else if (m_pressedComponent != nullptr) {
            // The drag goes on beyond the component: a slider or a scroll thumb keeps following
            // the pointer, while the false stops finger scrolling.
            DragComponent(m_pressedComponent, false);
        }
        if (pressed) QueueAction(m_defaultOnClickAction);
        else if (released) QueueAction(m_defaultOnClickedAction);
        // Cleared even while the button is held, so that coming back to the pressed component
        // differs from the entered one and reports an enter again.
        m_enteredComponent = nullptr;
        if (old != nullptr && (old->flags & kHUDElementActive) != 0 && !held) {
            HUDAction* leave = old->eventActions[kEventActionMouseLeave];
            // The component hovered in the previous step may be the one whose leave was queued
            // above; the check keeps the same action from being queued twice.
            if (leave != nullptr && !IsActionQueued(leave)) QueueAction(leave);
        }
        return;
    }

    if (m_enteredComponent != hovered) {
        // During a drag, enter is reported for the pressed component alone. Press A and move to B:
        // leave of A is queued and nothing for B. Move back: enter of A. Release over B instead:
        // ReleaseComponent queues the enter of B that was held back.
        if (held) {
            if (hovered == m_pressedComponent) QueueAction(EventAction(hovered, kEventActionMouseEnter));
            else QueueAction(EventAction(m_enteredComponent, kEventActionMouseLeave));
        } else {
            QueueAction(EventAction(m_enteredComponent, kEventActionMouseLeave));
            QueueAction(EventAction(hovered, kEventActionMouseEnter));
        }
    }
    if (pressed) {
        // The press state is stored before PressComponent runs, because that method reads the
        // pressed part and item and may change the part or the frame count.
        m_focusedComponent = hovered;
        m_clickedComponent = hovered;
        m_pressedComponent = hovered;
        m_enteredComponent = hovered;
        m_pressedPart = m_hoveredPart;
        m_pressedItem = m_hoveredItem;
        m_pressFrames = 0;
        PressComponent(hovered);
    } else if (held) {
        m_enteredComponent = hovered;
        // Focus stays with the pressed component for the whole drag, whatever it passes over. If
        // the press began on nothing clickable, this makes the focus null.
        m_focusedComponent = m_pressedComponent;
        m_clickedComponent = m_pressedComponent;
        if (m_pressedComponent != nullptr) DragComponent(m_pressedComponent, true);
    } else {
        // ReleaseComponent still needs the clicked component and the tap state, so the press is
        // cleared after it.
        if (released && m_pressedComponent != nullptr) ReleaseComponent(m_pressedComponent);
        m_clickedComponent = nullptr;
        m_pressedComponent = nullptr;
        m_pressedPart = kPartNone;
        m_pressedItem = -1;
        m_pressFrames = 0;
        m_enteredComponent = hovered;
    }
}

// Maps y from the list's 0 to 1 range to the local -1 to 1 range, then to the screen: 0.25 becomes
// -0.5 before the conversion. Thumb and track positions thus become comparable with the cursor.
float HUDTree::ListScreenY(const HUDElement* list, float y) const {
    return list->LocalToScreenSpace(Vector2(0.0f, 2.0f * y - 1.0f), m_inverseAspectFactor).y;
}

// A check has no case here because it acts on release. A button queues its primary action now and
// its secondary one when released.
void HUDTree::PressComponent(HUDElement* component) {
    switch (component->type) {
        case kComponentTypeButton: QueueAction(component->primaryAction); break;
        case kComponentTypeEdit:
            component->SetEditCursorPosition(component->GetEditCursorPositionAtPoint(m_cursorPosition), true);
            break;
        case kComponentTypeList: {
            const bool finger = (component->kindFlags & kHUDListFingerScrolling) != 0;
            switch (m_pressedPart) {
                case kPartListItems:
                    // With finger scrolling a press may turn into either a scroll or a tap, so
                    // selection waits for the release; the scroll position is kept as the base the
                    // drag is measured from. Without it the item is selected at once.
                    if (finger) {
                        m_dragValue = component->listScrollPos;
                        m_scrollVelocity = 0.0f;
                        m_tapPending = 0;
                        // A press on a moving list is never a tap.
                        if (component->listScrollSpeed > 1e-6f) m_pressFrames = 255;
                    } else if (m_pressedItem >= 0 && component->ClickListItemAt(static_cast<uint32_t>(m_pressedItem))) {
                        QueueAction(component->primaryAction);
                    }
                    break;
                case kPartListScrollThumb: {
                    const float high = ListScreenY(component, component->GetListScrollThumbMax().y);
                    const float low = ListScreenY(component, component->GetListScrollThumbMin().y);
                    // Stores how far from the thumb's centre it was grabbed. For a thumb from 0.4
                    // to 0.6 and a cursor at 0.55 this is 0.05; DragComponent takes it off again,
                    // so the thumb does not jump.
                    m_dragValue = m_cursorPosition.y - 0.5f * (high + low);
                    break;
                }
                case kPartListUpperArrow: component->ScrollListUpOneItem(); break;
                case kPartListLowerArrow: component->ScrollListDownOneItem(); break;
                default: break;
            }
            // A press on any part of the list stops its coasting. This has to come after the speed
            // test above, which would otherwise find 0.
            component->listScrollSpeed = 0.0f;
            break;
        }
        case kComponentTypeSlider:
            // No grab offset: SetSliderValueFromPointer places the centre of the thumb under the
            // pointer.
            m_dragValue = 0.0f;
            if (m_pressedPart != kPartSliderThumb) {
                // A press on the track makes the thumb jump to the pointer.
                m_hoveredPart = kPartSliderThumb;
                // With the thumb recorded as the pressed part, the following drag steps move it as
                // if it had been grabbed directly.
                m_pressedPart = kPartSliderThumb;
                m_pressedItem = -1;
                SetSliderValueFromPointer(component);
            }
            break;
        default: break;
    }
}

void HUDTree::DragComponent(HUDElement* component, bool overClickable) {
    if (component->type == kComponentTypeSlider) {
        if (m_pressedPart == kPartSliderThumb) SetSliderValueFromPointer(component);
        return;
    }
    if (component->type != kComponentTypeList) return;
    if (m_pressedPart == kPartListScrollThumb) {
        const float thumbHigh = ListScreenY(component, component->GetListScrollThumbMax().y);
        const float thumbLow = ListScreenY(component, component->GetListScrollThumbMin().y);
        const float thumbHeight = thumbHigh - thumbLow;
        // The thumb's centre can travel from top, at scroll position 0, to bottom, at the largest
        // one. With a track from 1.0 to 0.0 and a thumb 0.2 high, these are 0.9 and 0.1. A cursor
        // at 0.55 grabbed 0.05 above the centre and a largest position of 10 give (0.9 - 0.55 +
        // 0.05) * 10 / 0.8 = 5. The division goes through SafeReciprocal because top equals bottom
        // when the thumb fills the track.
        const float top = ListScreenY(component, component->GetListScrollTrackMax().y) - 0.5f * thumbHeight;
        const float bottom = ListScreenY(component, component->GetListScrollTrackMin().y) + 0.5f * thumbHeight;
        const float position = (top - m_cursorPosition.y + m_dragValue) * component->GetListMaxVerticalScrollPos() *
                               SafeReciprocal(top - bottom);
        component->SetListVerticalScrollPos(position);
        return;
    }
    if (m_pressedPart != kPartListItems || (component->kindFlags & kHUDListFingerScrolling) == 0 || !overClickable) {
        return;
    }
    // Runs first because it updates the velocity and the scroll target that the stillness test
    // below reads.
    UpdateListFingerScroll(component);
    // With selection disabled no tap is ever armed, so the release always ends in a scroll.
    if ((component->kindFlags & kHUDListSelectionDisabled) != 0) return;
    // Still means no velocity, a list that is where it was at the press, and a cursor that has
    // hardly moved vertically since the previous step.
    const bool still = fabsf(m_scrollVelocity) < 1e-6f && fabsf(m_dragValue - component->listScrollTarget) < 0.01f &&
                       fabsf(m_cursorPosition.y - m_previousCursorPosition.y) < 0.01f;
    const bool onPressedItem = m_hoveredItem >= 0 && m_hoveredItem == m_pressedItem;
    // A tap is armed in the first drag step alone. Once movement on the pressed item drops it, it
    // cannot return, as the frame count is past 1, and the gesture remains a scroll.
    if (m_tapPending != 0) {
        if (m_pressFrames > 1 && !still && onPressedItem) m_tapPending = 0;
    } else if (m_pressFrames == 1 && still && onPressedItem) {
        m_tapPending = 1;
    }
}

void HUDTree::ReleaseComponent(HUDElement* component) {
    // Releasing over another clickable component cancels the click.
    if (m_hoveredComponent != component) {
        // Entering was not reported during the drag.
        QueueAction(EventAction(m_hoveredComponent, kEventActionMouseEnter));
        return;
    }
    switch (component->type) {
        case kComponentTypeButton: QueueAction(component->secondaryAction); break;
        case kComponentTypeCheck: {
            // The new state is the opposite of the current one. Checking queues the primary action
            // and unchecking the secondary one.
            const bool checked = m_clickedComponent == nullptr || !m_clickedComponent->GetCheckState();
            component->SetCheckState(checked);
            QueueAction(checked ? component->primaryAction : component->secondaryAction);
            break;
        }
        case kComponentTypeList:
            if (m_hoveredPart != kPartListItems || (component->kindFlags & kHUDListFingerScrolling) == 0) break;
            // Takes in the movement of this last step, so that the speed given to the list below
            // is up to date.
            UpdateListFingerScroll(component);
            if (m_tapPending == 0) {
                component->listScrollSpeed = m_scrollVelocity;  // the list coasts
            } else if (m_hoveredItem >= 0 && component->ClickListItemAt(static_cast<uint32_t>(m_hoveredItem))) {
                QueueAction(component->primaryAction);
            }
            break;
        default: break;
    }
}

void HUDTree::SetSliderValueFromPointer(HUDElement* slider) {
    float ratio = 1.0f;
    const Vector2 local = ScreenToLocal(m_cursorPosition, slider, ratio);
    const float u = 0.5f * local.x + 0.5f;
    const float v = 0.5f * local.y + 0.5f;
    const Vector2 high = slider->GetSliderThumbMax(ratio);
    const Vector2 low = slider->GetSliderThumbMin(ratio);
    const float minimum = slider->sliderRangeMin;
    const float maximum = slider->sliderRangeMax;
    const float range = maximum - minimum;
    const bool vertical = slider->barType == kSliderTypeBottomToTop || slider->barType == kSliderTypeTopToBottom;
    const float thumb = vertical ? high.y - low.y : high.x - low.x;
    // The thumb's centre can move over 1 - thumb of the track, starting half a thumb from its end.
    // A pointer at 0.7 with a thumb of 0.2 and no grab offset gives (0.7 - 0.1) / 0.8 = 0.75. On a
    // range of 0 to 100 that is 75, or 25 for the types that count from the maximum.
    const float f = ((vertical ? v : u) + m_dragValue - 0.5f * thumb) * SafeReciprocal(1.0f - thumb);
    const bool fromMaximum = slider->barType == kSliderTypeRightToLeft || slider->barType == kSliderTypeTopToBottom;
    const float value = fromMaximum ? maximum - f * range : minimum + f * range;
    // f drops below 0 or rises above 1 when the pointer is dragged past the track, so the value is
    // held to the slider's range before it is narrowed to 16 bits.
    const int64_t rounded = SaturatingTruncate(RoundToNearest(value), slider->sliderRangeMin, slider->sliderRangeMax);
    const int16_t before = slider->sliderValue;
    slider->SetSliderValue(static_cast<int16_t>(rounded));
    // Compares what the slider really holds after the call, so dragging within the same whole
    // value queues nothing.
    if (slider->sliderValue != before) QueueAction(slider->secondaryAction);
}

void HUDTree::UpdateListFingerScroll(HUDElement* list) {
    const float largest = list->GetListMaxVerticalScrollPos();
    // A list with nothing to scroll is left alone; written as a negation, the test also stops a
    // NaN.
    if (!(largest > 1e-6f)) return;
    const float top = list->LocalToScreenSpace(Vector2(1.0f, 1.0f), m_inverseAspectFactor).y;
    const float bottom = list->LocalToScreenSpace(Vector2(-1.0f, -1.0f), m_inverseAspectFactor).y;
    // The inverse of the list's height on screen. For a list seen with no height it is 0, which
    // leaves the target at the position of the press.
    const float k = fabsf(top - bottom) < 1e-6f ? 0.0f : 1.0f / (top - bottom);
    // The height that can be scrolled, in list heights: 20 items of 0.1 make 2, less the 1 in
    // view, so 1. Moving the pointer up by half the list's height then scrolls by half of the
    // largest position.
    const float content = static_cast<float>(list->GetListItemCount()) * list->listItemsHeight - 1.0f;
    const float target = largest * k * (m_cursorPosition.y - m_pressPositions[0].y) / content + m_dragValue;
    float delta = target - list->listScrollTarget;
    // Movement in the same direction is averaged with the previous velocity to smooth it: 0.04
    // followed by 0.02 gives 0.03. A change of direction takes the new value at once.
    if (Sign(delta) == Sign(m_scrollVelocity)) delta = (delta + m_scrollVelocity) * 0.5f;
    // Tiny movements count as none, so a trembling finger can still make a tap and does not leave
    // the list coasting.
    m_scrollVelocity = fabsf(delta) < 0.002f ? 0.0f : delta;
    list->SetListVerticalScrollPos(target);
}

}  // namespace EngineCore
}  // namespace Nalvora
