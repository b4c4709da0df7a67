// The input events of an update posted to the user's AI models: without event bindings every event goes to
// every model of the user that has its handler; once the tree holds a binding, only the bound events go, each to
// the one model its binding names, on the user, its main object or its main camera.
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/Kernel/KernelServices.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The numbers of one event, at most the 15 of a touch change.
struct EventArguments {
    // The handlers get their numbers by position, so the order in which values are appended is the
    // order the models see.
    float values[16] = {};
    uint32_t count = 0;
    EventArguments& operator<<(float value) {
        // Numbers past the sixteenth are dropped without notice, so an event that grows beyond
        // that would arrive cut short.
        if (count < 16) values[count++] = value;
        return *this;
    }
    // A ray takes six numbers, its start and its unit direction. Its length is not passed on.
    EventArguments& operator<<(const Ray& ray) {
        const Vector3 direction = Normalized(ray.end - ray.start);
        return *this << ray.start.x << ray.start.y << ray.start.z << direction.x << direction.y << direction.z;
    }
};

AIMessageManager* CurrentMessages() {
    const Game* game = KernelServices::GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

// Whether the instance's model has the handler and takes input events in it.
bool Wants(const AIModelInstance* instance, const char* handler) {
    // A null instance, or one without a model, wants nothing, so callers can pass on what they
    // found without a test of their own.
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    if (model == nullptr) return false;
    uint32_t index;
    if (!model->GetHandlers().Find(String::Wrap(handler), index)) return false;
    // A handler that carries the user flag is refused even though its name matches.
    return (model->GetHandlers().GetValueAt(index).flags & kAIHandlerFlagUser) == 0;
}

// The handler's name goes first and the numbers follow in order. Callers do all their checks
// before this, so that pushed arguments are followed at once by the SendMessage they belong to.
void PushArguments(AIMessageManager& messages, const char* handler, const EventArguments& arguments) {
    messages.PushStringArgument(handler);
    for (uint32_t i = 0; i < arguments.count; ++i) messages.PushNumberArgument(arguments.values[i]);
}

// Posts the event to every model of the user that wants it, in instance order.
void PostToUser(const GamePlayer* user, const char* handler, const EventArguments& arguments) {
    AIMessageManager* messages = CurrentMessages();
    const AIController* controller = user != nullptr ? user->GetAIController() : nullptr;
    if (messages == nullptr || controller == nullptr) return;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        const AIModelInstance* instance = controller->GetInstanceAt(i);
        if (!Wants(instance, handler)) continue;
        // The arguments are pushed again for each model, as every message is sent with its own
        // set.
        PushArguments(*messages, handler, arguments);
        messages->SendMessage(user, instance->GetModel()->GetShortName(), AIMessageManager::kMessageUserHandler);
    }
}

// The instance of a controller whose model has exactly that name.
const AIModelInstance* FindNamedInstance(const AIController* controller, const String& name) {
    if (controller == nullptr) return nullptr;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        const AIModelInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model != nullptr && CompareHashKeys(model->GetShortName(), name) == 0) return instance;
    }
    return nullptr;
}

// A user's object, through the registry of live objects (null when it has gone).
const Object* LiveObject(const Object* held) {
    return held != nullptr ? ObjectHandleTable::Resolve(held->GetHandle()) : nullptr;
}

// Indexed by the event type held in the top byte of a binding's code. The null at type 3 marks a
// type that cannot be bound, and the loop below skips it.
const char* const kBoundHandlers[9] = {"onMouseMove",       "onMouseButtonDown", "onMouseButtonUp",
                                       nullptr,             "onKeyboardKeyDown", "onKeyboardKeyUp",
                                       "onJoypadStickMove", "onJoypadButtonDown", "onJoypadButtonUp"};

}  // namespace

// Chooses between the two ways of posting. A single binding is enough to switch off the general
// events altogether, including kinds that no binding can name, such as touches.
void HUDTree::SendBoundInputEvents() {
    if (KernelServices::GetCurrentGame() == nullptr) return;
    if (m_eventBindings.IsEmpty()) {
        SendUserInputEvents();
        return;
    }
    AIMessageManager* messages = CurrentMessages();
    if (messages == nullptr || m_owner == nullptr) return;
    // Bindings look at the first joypad only; the events sent without bindings cover all of them.
    const JoypadInput& pad = m_joypads[0];
    const bool joypads = m_joypadsPresent != 0;
    for (const EventBinding& binding : m_eventBindings) {
        // The code holds the type in its top 8 bits and a filter, such as a key or button number,
        // in the lower 24. For example 0x04000041 gives type 4 and filter 65, the press of key 65.
        const uint32_t type = binding.code >> 24;
        const uint32_t filter = binding.code & 0xFFFFFFu;
        if (type >= 9 || kBoundHandlers[type] == nullptr) continue;

        const Object* object = nullptr;
        const AIModelInstance* instance = nullptr;
        // Destination 255 names a model of the user, 0 one of its main camera and 1 one of its
        // main object. Any other value leaves the instance null, and the binding is skipped.
        if (binding.destination == 255) {
            instance = FindNamedInstance(m_owner->GetAIController(), binding.aiModelName);
        } else if (binding.destination == 0 || binding.destination == 1) {
            object = LiveObject(binding.destination == 0 ? m_owner->GetMainCamera() : m_owner->GetMainObject());
            if (object == nullptr || (object->GetFlags() & kObjectHasAIController) == 0) continue;
            instance = FindNamedInstance(object->GetAIController(), binding.aiModelName);
        }
        if (instance == nullptr) continue;

        bool happened = false;
        EventArguments arguments;
        switch (type) {
            case 0:
                happened = m_cursorMoved != 0;
                arguments << m_cursorPosition.x << m_cursorPosition.y
                          << m_cursorPosition.x - m_previousCursorPosition.x
                          << m_cursorPosition.y - m_previousCursorPosition.y << m_pickRay;
                break;
            case 1:
            case 2:
                // A bound button event looks at bit 0, the first mouse button, and ignores the
                // filter. Its arguments carry no button number, unlike those of
                // SendMouseButtonDownEvent, so a handler gets different positions in the two ways
                // of posting.
                happened = ((type == 1 ? m_mouseButtonsPressed : m_mouseButtonsReleased) & 1u) != 0;
                arguments << m_cursorPosition.x << m_cursorPosition.y << m_pickRay;
                break;
            case 4:
            case 5:
                // The range test protects the cast: a filter of 256 would otherwise wrap round to
                // key 0.
                happened = filter < 256 && (type == 4 ? IsKeyPressed(static_cast<uint8_t>(filter))
                                                      : IsKeyReleased(static_cast<uint8_t>(filter)));
                arguments << static_cast<float>(filter);
                break;
            case 6:
                happened = joypads && filter < 2 && pad.stickMoved[filter] != 0;
                // The arguments are filled only after the test, because a filter outside the range
                // must not be used as an index into the sticks.
                if (happened) arguments << static_cast<float>(filter) << pad.sticks[filter].x << pad.sticks[filter].y;
                break;
            // Only types 7 and 8 come here, as type 3 and those from 9 on were skipped above.
            default: {
                // A shift by more than 31 is undefined for a 32-bit mask, so such filters end here
                // with nothing to report.
                if (!joypads || filter > 31) break;
                const bool now = (pad.buttonsDown >> filter & 1u) != 0;
                const bool before = (pad.buttonsDownPrevious >> filter & 1u) != 0;
                // With filter 2, a mask of 4 now and 0 before gives a press for type 7 and nothing
                // for type 8.
                happened = type == 7 ? now && !before : before && !now;
                arguments << static_cast<float>(filter);
                break;
            }
        }
        const char* handler = kBoundHandlers[type];
        if (!happened || !Wants(instance, handler)) continue;
        PushArguments(*messages, handler, arguments);
        const String& model = instance->GetModel()->GetShortName();
        // A non-null object means that the model was found on the camera or main object, so the
        // message goes there as an object message; otherwise it goes to the user.
        if (object != nullptr) messages->SendMessage(object, model, AIMessageManager::kMessageObjectHandler);
        else messages->SendMessage(m_owner, model, AIMessageManager::kMessageUserHandler);
    }
}

// Posts everything that changed in this reading to the user's models, in a fixed order: pointer,
// joypads, keyboard, touches. The order within a group does not show which input really came
// first, except for keys taken from the host's event queue.
void HUDTree::SendUserInputEvents() {
    if (m_owner == nullptr) return;
    if (m_cursorMoved != 0) SendMouseMoveEvent();
    // Eight buttons are tracked, but only the first five are posted.
    for (uint8_t b = 0; b < 5; ++b) {
        if ((m_mouseButtonsPressed >> b & 1u) != 0) SendMouseButtonDownEvent(b);
        if ((m_mouseButtonsReleased >> b & 1u) != 0) SendMouseButtonUpEvent(b);
    }
    if (m_wheel != 0) SendMouseWheelEvent(m_wheel);

    // The change flags describe the last reading: without joypads there is none to report.
    for (uint8_t j = 0; m_joypadsPresent != 0 && j < kJoypadCount; ++j) {
        const JoypadInput& pad = m_joypads[j];
        const float joypad = j;
        for (uint8_t s = 0; s < 3; ++s) {
            if (pad.stickMoved[s] == 0) continue;
            EventArguments arguments;
            arguments << joypad << static_cast<float>(s) << pad.sticks[s].x << pad.sticks[s].y;
            PostToUser(m_owner, "onJoypadStickMove", arguments);
        }
        for (uint8_t m = 0; m < 2; ++m) {
            if (pad.motionChanged[m] == 0) continue;
            EventArguments arguments;
            arguments << joypad << static_cast<float>(m) << pad.motion[m].x << pad.motion[m].y << pad.motion[m].z;
            PostToUser(m_owner, "onJoypadMove", arguments);
        }
        if (pad.irPointsChanged != 0) {
            EventArguments arguments;
            // The 0 is the part number, the same part ReadJoypads reads the points from. With the
            // joypad number and four points of three values this makes 14 numbers, within the
            // limit of 16.
            arguments << joypad << 0.0f;
            for (const Vector3& point : pad.irPoints) arguments << point.x << point.y << point.z;
            PostToUser(m_owner, "onJoypadIRMove", arguments);
        }
        if (pad.irPointerChanged != 0) SendJoypadIRPointerMoveEvent(j, 0);
        for (uint32_t b = 0; b < kJoypadButtonCount; ++b) {
            const bool now = (pad.buttonsDown >> b & 1u) != 0;
            const bool before = (pad.buttonsDownPrevious >> b & 1u) != 0;
            EventArguments arguments;
            arguments << joypad << static_cast<float>(b);
            if (now && !before) PostToUser(m_owner, "onJoypadButtonDown", arguments);
            if (before && !now) PostToUser(m_owner, "onJoypadButtonUp", arguments);
            const float value = pad.buttonValues[b];
            const float change = value - pad.buttonValuesPrevious[b];
            // Changes smaller than a millionth are ignored. A NaN fails both comparisons and so
            // posts nothing.
            if (change >= 1e-6f || change <= -1e-6f) {
                // The value is appended to the joypad and button numbers already there, so this
                // must stay after the down and up events, which send only those two.
                arguments << value;
                PostToUser(m_owner, "onJoypadButtonPressureChange", arguments);
            }
        }
    }

    const INPDevice* device = KernelServices::GetInputDevice();
    if (device != nullptr && device->IsKeyEventQueueEnabled()) {
        // The host's events give the order, but each is posted only if the key map shows the same
        // edge. A repeated press event for a key that was already held has no edge and is left
        // out.
        for (const KeyEvent& event : m_keyEvents) {
            EventArguments arguments;
            arguments << static_cast<float>(event.key);
            if (event.pressed != 0 && IsKeyPressed(event.key)) PostToUser(m_owner, "onKeyboardKeyDown", arguments);
            else if (event.pressed == 0 && IsKeyReleased(event.key)) PostToUser(m_owner, "onKeyboardKeyUp", arguments);
        }
    } else {
        // Without the queue the keys are posted in the order of their codes, whichever was pressed
        // first.
        for (uint32_t k = 0; k < INPDevice::kKeyCount; ++k) {
            const uint8_t key = static_cast<uint8_t>(k);
            if (!IsKeyPressed(key) && !IsKeyReleased(key)) continue;
            EventArguments arguments;
            arguments << static_cast<float>(k);
            if (IsKeyPressed(key)) PostToUser(m_owner, "onKeyboardKeyDown", arguments);
            if (IsKeyReleased(key)) PostToUser(m_owner, "onKeyboardKeyUp", arguments);
        }
    }

    const EventArguments none{};
    // At the end the change goes out before the end event, so that models see the final touch
    // state while the sequence is still open. At the start it is the other way round, the begin
    // event coming before the first change.
    if (m_touchEnded != 0) {
        SendTouchSequenceChangeEvent();
        PostToUser(m_owner, "onTouchSequenceEnd", none);
    } else {
        if (m_touchBegan != 0) PostToUser(m_owner, "onTouchSequenceBegin", none);
        if (m_touchChanged != 0) SendTouchSequenceChangeEvent();
    }
}

// Sends ten numbers: the position, the movement since the last reading, and the pick ray.
void HUDTree::SendMouseMoveEvent() {
    EventArguments arguments;
    arguments << m_cursorPosition.x << m_cursorPosition.y << m_cursorPosition.x - m_previousCursorPosition.x
              << m_cursorPosition.y - m_previousCursorPosition.y << m_pickRay;
    PostToUser(m_owner, "onMouseMove", arguments);
}

void HUDTree::SendMouseButtonDownEvent(uint8_t button) {
    EventArguments arguments;
    arguments << static_cast<float>(button) << m_cursorPosition.x << m_cursorPosition.y << m_pickRay;
    PostToUser(m_owner, "onMouseButtonDown", arguments);
}

void HUDTree::SendMouseButtonUpEvent(uint8_t button) {
    EventArguments arguments;
    arguments << static_cast<float>(button) << m_cursorPosition.x << m_cursorPosition.y << m_pickRay;
    PostToUser(m_owner, "onMouseButtonUp", arguments);
}

void HUDTree::SendMouseWheelEvent(int8_t delta) {
    EventArguments arguments;
    // Only the direction is sent, as 1 or -1, whatever the size of the delta.
    arguments << (delta > 0 ? 1.0f : -1.0f);
    PostToUser(m_owner, "onMouseWheel", arguments);
}

void HUDTree::SendJoypadIRPointerMoveEvent(uint8_t joypad, uint8_t part) {
    // A joypad number out of range reads the first pad, which keeps the index within the array;
    // the number sent is still the one passed in.
    const JoypadInput& pad = m_joypads[joypad < kJoypadCount ? joypad : 0];
    EventArguments arguments;
    arguments << static_cast<float>(joypad) << static_cast<float>(part) << pad.irPointer.x << pad.irPointer.y
              << pad.irPointer.x - pad.irPointerPrevious.x << pad.irPointer.y - pad.irPointerPrevious.y
              << pad.irPointerRay;
    PostToUser(m_owner, "onJoypadIRPointerMove", arguments);
}

void HUDTree::SendTouchSequenceChangeEvent() {
    EventArguments arguments;
    // Five points of three numbers make 15, which fills all but one place of EventArguments; a
    // sixth point would be cut off.
    for (uint32_t i = 0; i < 5; ++i) {
        arguments << static_cast<float>(m_touches[i].tapCount) << m_touches[i].x << m_touches[i].y;
    }
    PostToUser(m_owner, "onTouchSequenceChange", arguments);
}

}  // namespace EngineCore
}  // namespace Nalvora
