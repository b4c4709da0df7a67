// The HUD's input step: the input device's snapshot read into the tree's own input state (each user's tree keeps
// its own edges of the same snapshot), the focus kept valid, the component reaction of the keyboard and pointer
// steps with the actions they queue, the focus-change actions, and the pick ray from the user's camera.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A NaN counts as a difference.
bool Differs(const Vector2& a, const Vector2& b) { return !(a.x == b.x) || !(a.y == b.y); }
bool Differs(const Vector3& a, const Vector3& b) { return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z); }

}  // namespace

// Runs one input step in a fixed order. The focus is checked first, so that no key action reaches
// a component hidden since the last update. The device is read next, because the component step
// and the events sent at the end work from the edges that reading stores.
void HUDTree::UpdateFromInput(bool overlayMovie) {
    ++m_inputUpdateCount;
    const Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsStopping()) return;
    INPDevice* device = kernel->GetInputDevice();
    if (device == nullptr || !device->IsInitialized()) {
        Log::Warning(kLogCategoryDebug, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    KeepFocusValid(overlayMovie);
    m_cursorShape = kCursorShapeDefault;
    ReadInputDevice(*device);
    HandleComponentInput(overlayMovie);
    m_mouseInside = device->IsMouseInside() ? 1 : 0;
    // Focus changes are found by comparing with the focus of the last update, so several changes
    // in one update give at most one pair of actions. If the focus goes from A to B to C, the
    // loose action of A and the gain action of C run, and B gets neither; if it returns to A,
    // nothing runs.
    if (m_previousFocus != m_focusedComponent) {
        // A previous focus destroyed meanwhile was cleared by the tree; a live one is checked again here.
        if (HasComponent(m_previousFocus)) CallAction(m_previousFocus->eventActions[kEventActionLooseFocus]);
        if (HasComponent(m_focusedComponent)) CallAction(m_focusedComponent->eventActions[kEventActionGainFocus]);
        m_previousFocus = m_focusedComponent;
    }
    SendBoundInputEvents();
}

// Drops the focus when the focused component can no longer take input, either by its own flags or
// because something above it in the tree is hidden. An overlay movie always takes the focus away.
void HUDTree::KeepFocusValid(bool overlayMovie) {
    const uint32_t needed = kHUDElementVisible | kHUDElementActive | kHUDElementFocusable;
    HUDElement* focused = m_focusedComponent;
    if (overlayMovie || focused == nullptr || (focused->flags & needed) != needed) {
        SetFocus(nullptr);
        return;
    }
    const uint32_t shown = kHUDElementVisible | kHUDElementActive;
    // The walk starts at the focused component and climbs to the root, since one hidden, inactive,
    // fully transparent or empty ancestor is enough to make the component unusable.
    for (const HUDElement* level = focused; level != nullptr; level = level->GetParent()) {
        // Only a size of zero in both directions counts as empty: 0 by 5 keeps the focus, 0 by 0
        // loses it.
        const bool empty = level->size.x == 0.0f && level->size.y == 0.0f;
        // The focused component's own flags were tested above. Its ancestors need not be
        // focusable, only visible and active.
        const bool hidden = level != focused && (level->flags & shown) != shown;
        if (empty || level->opacity == 0 || hidden) {
            SetFocus(nullptr);
            return;
        }
    }
}

// Turns the device's current state into down, pressed and released states by comparing it with
// what this tree stored at its last reading. An edge therefore lasts for one reading, and a second
// call in the same update would wipe it out.
void HUDTree::ReadInputDevice(INPDevice& device) {
    // Keyboard: the key maps of this update, and the host's key events when its queue is on.
    m_keyboardPresent = device.IsKeyboardAvailable() ? 1 : 0;
    if (m_keyboardPresent != 0) {
        m_keyEvents.RemoveAll(false);
        if (device.IsKeyEventQueueEnabled()) {
            // Popping applies the event to the device's key map, which the maps below then read.
            while (const KeyEvent* event = device.PopKeyEvent()) m_keyEvents.Add(*event);
        }
        // For each key, pressed means down now but not at the last reading, and released the
        // reverse. A key held over three readings gives pressed and down, then down, then down;
        // the reading after it is let go gives released alone.
        for (uint32_t k = 0; k < INPDevice::kKeyCount; ++k) {
            const uint8_t key = static_cast<uint8_t>(k);
            // The old state must be taken before the SetKey calls below overwrite it, or no edge
            // could be found.
            const bool wasDown = TestKey(m_keysDown, key);
            if (device.IsKeyDown(key)) {
                SetKey(m_keysPressed, key, !wasDown);
                SetKey(m_keysDown, key, true);
                SetKey(m_keysReleased, key, false);
            } else {
                SetKey(m_keysPressed, key, false);
                SetKey(m_keysReleased, key, wasDown);
                SetKey(m_keysDown, key, false);
            }
        }
    }

    // Pointer: the cursor in the viewport's frame, the wheel and the buttons. A press begins only inside the
    // window; a held button is followed outside it.
    m_mousePresent = device.IsMouseAvailable() || device.IsVirtualMouseEnabled() ? 1 : 0;
    if (m_mousePresent != 0) {
        m_previousCursorPosition = m_cursorPosition;
        const Vector2 mouse = device.GetMousePosition();
        const float* v = m_viewport;
        // The mouse position is taken from the range -1 to 1 to 0 to 1, moved and scaled into the
        // viewport, and taken back to -1 to 1. With a viewport that starts at 0.5 and is 0.5 wide,
        // a mouse x of 0.5 becomes 0.75, then 0.25 from the viewport's edge, then 2 * 0.25 * 2 - 1
        // = 0, the viewport's centre. Outside the viewport the result passes beyond -1 or 1.
        m_cursorPosition = Vector2(2.0f * ((0.5f * mouse.x + 0.5f) - v[0]) * SafeReciprocal(v[2]) - 1.0f,
                                   2.0f * ((0.5f * mouse.y + 0.5f) - v[1]) * SafeReciprocal(v[3]) - 1.0f);
        // A set m_suppressMove hides the movement of one reading only, as it is cleared right
        // after. The positions themselves are still updated.
        m_cursorMoved = Differs(m_cursorPosition, m_previousCursorPosition) && m_suppressMove == 0 ? 1 : 0;
        m_suppressMove = 0;
        m_wheel = device.IsWheelDown() ? -1 : (device.IsWheelUp() ? 1 : 0);
        const bool inside = device.IsMouseInside();
        for (uint8_t b = 0; b < 8; ++b) {
            const uint8_t bit = static_cast<uint8_t>(1u << b);
            const bool wasDown = (m_mouseButtonsDown & bit) != 0;
            // A button that was already down is followed wherever the cursor is, while a new one
            // needs the cursor inside. A button pressed outside and still held when the cursor
            // enters therefore counts as pressed at that moment.
            const bool down = (wasDown || inside) && device.IsMouseButtonDown(b);
            if (down) {
                if (!wasDown) {
                    m_mouseButtonsPressed |= bit;
                    // Stored only on the press edge, so it keeps the place where the press began
                    // while the button is held.
                    m_pressPositions[b] = m_cursorPosition;
                } else {
                    m_mouseButtonsPressed &= static_cast<uint8_t>(~bit);
                }
                m_mouseButtonsDown |= bit;
                m_mouseButtonsReleased &= static_cast<uint8_t>(~bit);
            } else {
                m_mouseButtonsPressed &= static_cast<uint8_t>(~bit);
                if (wasDown) m_mouseButtonsReleased |= bit;
                else m_mouseButtonsReleased &= static_cast<uint8_t>(~bit);
                m_mouseButtonsDown &= ~static_cast<uint32_t>(bit);
            }
        }
    }

    m_joypadsPresent = device.AreJoypadsAvailable() ? 1 : 0;
    if (m_joypadsPresent != 0) ReadJoypads(device);
    if (device.IsMultiTouchEnabled()) ReadTouches(device);
}

// Reads every joypad slot, keeping the previous values next to the new ones so that changes can be
// reported later. The copies to the previous fields must come before the new values are read.
void HUDTree::ReadJoypads(const INPDevice& device) {
    for (uint8_t j = 0; j < kJoypadCount; ++j) {
        JoypadInput& pad = m_joypads[j];
        for (int s = 0; s < 3; ++s) pad.sticksPrevious[s] = pad.sticks[s];
        for (int m = 0; m < 2; ++m) pad.motionPrevious[m] = pad.motion[m];
        for (int i = 0; i < 4; ++i) pad.irPointsPrevious[i] = pad.irPoints[i];
        pad.irPointerPrevious = pad.irPointer;
        for (uint8_t s = 0; s < 3; ++s) pad.sticks[s] = device.GetJoypadStickAxis(j, s);
        for (uint8_t m = 0; m < 2; ++m) pad.motion[m] = device.GetJoypadMotionVector(j, m);
        pad.irPointer = device.GetJoypadIRPointer(j, 0);
        for (uint8_t i = 0; i < 4; ++i) {
            const JoypadIRPoint point = device.GetJoypadIRPoint(j, 0, i);
            pad.irPoints[i] = Vector3(point.x, point.y, point.size);
        }
        for (int s = 0; s < 3; ++s) pad.stickMoved[s] = Differs(pad.sticks[s], pad.sticksPrevious[s]) ? 1 : 0;
        for (int m = 0; m < 2; ++m) pad.motionChanged[m] = Differs(pad.motion[m], pad.motionPrevious[m]) ? 1 : 0;
        pad.irPointerChanged = Differs(pad.irPointer, pad.irPointerPrevious) ? 1 : 0;
        // The points are compared byte by byte, so unlike the Differs tests, 0.0 and -0.0 count as
        // a change here and an unchanged NaN does not.
        pad.irPointsChanged = std::memcmp(pad.irPoints, pad.irPointsPrevious, sizeof(pad.irPoints)) != 0 ? 1 : 0;
        pad.buttonsDownPrevious = pad.buttonsDown;
        pad.buttonsDown = 0;
        for (uint8_t b = 0; b < kJoypadButtonCount; ++b) {
            // Buttons are packed one per bit into a 32-bit mask, which limits kJoypadButtonCount
            // to 32.
            if (device.IsJoypadButtonDown(j, b)) pad.buttonsDown |= 1u << b;
            pad.buttonValuesPrevious[b] = pad.buttonValues[b];
            pad.buttonValues[b] = device.GetJoypadButtonValue(j, b);
        }
        // The ray is renewed only when the pointer changes, so it belongs to the camera as it
        // stood at that moment.
        if (pad.irPointerChanged != 0) ComputePickRay(pad.irPointer, pad.irPointerRay);
    }
}

// Treats a touch point with a nonzero tap count as touching and reports a sequence for all points
// together. Going from no touch to one begins it, a second finger only changes it, and it ends
// when the last one lifts.
void HUDTree::ReadTouches(const INPDevice& device) {
    uint32_t now = 0;
    uint32_t before = 0;
    for (uint8_t i = 0; i < INPDevice::kTouchPointCount; ++i) {
        m_touches[i] = *device.GetTouchPoint(i);
        if (m_touches[i].tapCount != 0) ++now;
        if (m_touchesPrevious[i].tapCount != 0) ++before;
    }
    m_touchBegan = now > 0 && before == 0 ? 1 : 0;
    m_touchEnded = now == 0 && before > 0 ? 1 : 0;
    m_touchChanged = std::memcmp(m_touches, m_touchesPrevious, sizeof(m_touches)) != 0 ? 1 : 0;
    // After this copy both arrays are equal, so anything that depends on the difference has to be
    // worked out above.
    std::memcpy(m_touchesPrevious, m_touches, sizeof(m_touches));
}

// Builds a ray of 100 units from the user's camera through a point given in the range -1 to 1.
// Without an owner, a camera or camera attributes the ray is left as it was, so the caller keeps
// its previous value.
void HUDTree::ComputePickRay(const Vector2& point, Ray& ray) const {
    if (m_owner == nullptr) return;
    const Object* camera = m_owner->GetRenderCamera();
    const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (attributes == nullptr) return;
    Vector2 p(Clamp(point.x, -1.0f, 1.0f), Clamp(point.y, -1.0f, 1.0f));
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // The point is turned to match a rotated viewport: at 90 the point (1, 0) becomes (0, -1), and
    // at -90 it becomes (0, 1).
    switch (device != nullptr ? device->GetViewportRotation() : 0) {
        case 90: p = Vector2(p.y, -p.x); break;
        case 180: p = Vector2(-p.x, -p.y); break;
        case -90: p = Vector2(-p.y, p.x); break;
        default: break;
    }
    const float nearDistance = attributes->GetNearDistance();
    const Vector3 q = attributes->GetInverseViewProjection().ProjectPoint(Vector3(p.x, p.y, -nearDistance));
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const Vector3 direction = Normalized(q - eye);
    // The ray starts at the near distance from the eye, measured along the ray itself, and not at
    // the eye.
    ray.start = eye + direction * nearDistance;
    ray.end = ray.start + direction * 100.0f;
}

// Lets the components react and collects their actions, then starts them together. Keyboard
// actions are queued before pointer actions and so start first.
void HUDTree::HandleComponentInput(bool overlayMovie) {
    m_scratchActions.RemoveAll(false);
    if (m_keyboardPresent != 0 && m_focusedComponent != nullptr) HandleKeyboardInput();
    if (m_mousePresent != 0) HandlePointerInput(overlayMovie);
    // An action started here may destroy nothing before the loop ends: CallAction only schedules it.
    for (uint32_t i = 0; i < m_scratchActions.GetCount(); ++i) CallAction(m_scratchActions[i]);
    m_scratchActions.RemoveAll(false);
}

// Takes null so that callers can pass a component's action slot without testing whether it is set.
// The same action may be queued twice; IsActionQueued tells a caller whether it is already there.
void HUDTree::QueueAction(HUDAction* action) {
    if (action != nullptr) m_scratchActions.Add(action);
}

bool HUDTree::IsActionQueued(const HUDAction* action) const {
    for (const HUDAction* queued : m_scratchActions) {
        if (queued == action) return true;
    }
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
