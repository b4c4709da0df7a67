// The HUD action commands on components: visibility, activity, placement, size, opacity, colours, texts, the
// background image, check state, rotation, matching another component's screen rectangle, the interpolating
// commands and the copies of component values into registers.
#include <cmath>
#include <cstdint>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDInterpolate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Percentages span a frame two units wide: a size of 50 becomes 1.0. A position also has 1 taken
// off, so 0, 50 and 100 become -1, 0 and 1.
constexpr float kPercentToFrame = 0.02f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kSecondsPerMillisecond = 0.001f;
// Time left of this much or less counts as none, so that rounding in the summed frame times cannot
// hold a command for one more frame.
constexpr float kTimeEpsilon = 0.000001f;

// A float truncated toward zero into 32 bits, saturating at the ends; NaN gives 0.
int32_t SaturateToInt32(float value) {
    // Only NaN differs from itself. It has to go first, as it would fail both range tests below
    // and reach a cast that is undefined for it.
    if (!(value == value)) return 0;
    // INT32_MAX has no exact float, the next one up being 2147483648, so the test includes
    // equality; that value itself would already overflow the cast.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The low byte of the value truncated toward zero (-1 gives 255, 300 gives 44).
uint8_t LowByte(float value) { return static_cast<uint8_t>(static_cast<uint32_t>(SaturateToInt32(value)) & 0xFFu); }

// Red lies in the top byte and alpha in the lowest: 255, 128, 0, 255 gives 0xFF8000FF. StepTimed
// takes colours apart in the same order, so the two must change together.
uint32_t PackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

// A register number: 0 .. 3 name a register, anything else is ignored by the register writers.
uint8_t RegisterNumber(float value) {
    const int32_t n = SaturateToInt32(value);
    // The number is truncated before the test, so 3.9 names register 3 and -0.5 register 0, while
    // 4 and -1 give 0xFF.
    return n >= 0 && n < 4 ? static_cast<uint8_t>(n) : uint8_t(0xFF);
}

// Whatever is not a background or foreground command lands on the border colour, so callers must
// have narrowed the command to a colour command first.
uint32_t* ColorField(HUDElement& c, uint8_t command) {
    switch (command) {
        case kCommandTypeSetBackgroundColor:
        case kCommandTypeInterpolateBackgroundColor: return &c.backgroundColor;
        case kCommandTypeSetForegroundColor:
        case kCommandTypeInterpolateForegroundColor: return &c.foregroundColor;
        default: return &c.borderColor;
    }
}

// One byte moved by the fraction s of the way to its target, the difference taken as a whole number.
uint8_t StepByte(uint8_t current, uint8_t target, float s) {
    // The difference is signed, so a byte can move down as well: from 200 to 100 with s at 0.25 it
    // is -100 and the result 175. The result is truncated, so an upward move of less than one
    // leaves the byte as it was until Ease writes the target itself.
    const float difference = static_cast<float>(int32_t(target) - int32_t(current));
    return LowByte(static_cast<float>(current) + difference * s);
}

// One frame of an interpolation of N channels (whole bytes when Bytes): the value moved by the curve's share
// of the way left to the target, the elapsed time moved on; true while the command waits. At the target, or
// once the duration has passed, the value is the target, the elapsed time 0, and false. Written so that a
// duration that is not a number ends the command rather than waiting for ever.
// Inlined, so that the channels stay in registers in the loop of kept commands.
template <uint32_t N, bool Bytes>
[[gnu::always_inline]] inline bool Ease(const float* target, uint8_t curve, float duration, float inverseDuration, float dt, float& elapsed,
          float* value) {
    // The comparison is exact and covers all N channels. A value that already stands at its target
    // ends the command at once, however much of the duration is left.
    bool equal = true;
    for (uint32_t i = 0; i < N; ++i) equal &= value[i] == target[i];
    if (equal || !(duration > elapsed + kTimeEpsilon)) {
        // The elapsed time belongs to the action, not to one command, so it has to be back at 0
        // before the next waiting command starts to count.
        elapsed = 0.0f;
        for (uint32_t i = 0; i < N; ++i) value[i] = target[i];
        return false;
    }
    // The last step is cut to the duration. With a duration of 0.1 and a dt of 0.04 the elapsed
    // time runs 0.04, 0.08, 0.1, each of these calls still waiting if the value has not met its
    // target sooner; the fourth call ends the command.
    const float t1 = elapsed + dt < duration ? elapsed + dt : duration;
    // No start value is stored, so the share is taken of the distance still left between the two
    // times. If something else changes the value midway, the easing goes on from the changed
    // value.
    const float s = HUDInterpolateByInverse(curve, elapsed, t1, inverseDuration);
    elapsed = t1;
    for (uint32_t i = 0; i < N; ++i) {
        value[i] = Bytes ? StepByte(static_cast<uint8_t>(value[i]), static_cast<uint8_t>(target[i]), s)
                         : value[i] + (target[i] - value[i]) * s;
    }
    return true;
}

}  // namespace

// Each case reads its arguments and moves past the end byte before it looks at the component. A
// component that has gone thus skips the effect but leaves the read position on the next command.
// None of these commands waits: every path returns kCommandDone.
HUDAction::CommandFlow HUDAction::RunComponentCommand(uint8_t command) {
    HUDElement* c = ReadComponentArgument();
    switch (command) {
        case kCommandTypeSetVisible:
        case kCommandTypeSetActive:
        case kCommandTypeSetCheckState: {
            const bool flag = ReadBooleanArgument();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            if (command == kCommandTypeSetVisible) {
                c->SetVisible(flag);
            } else if (command == kCommandTypeSetActive) {
                c->SetActive(flag);
            } else if (c->type == kComponentTypeCheck) {
                c->SetCheckState(flag);
            }
            return kCommandDone;
        }
        case kCommandTypeSetPosition:
        case kCommandTypeSetSize:
        case kCommandTypeSetBackgroundImageUVScale: {
            const float x = ReadNumberArgument();
            const float y = ReadNumberArgument();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            if (command == kCommandTypeSetPosition) {
                // Both axes go from percent to the range -1 to 1: 75 gives 75 * 0.02 - 1 = 0.5.
                c->position = Vector2(x * kPercentToFrame - 1.0f, y * kPercentToFrame - 1.0f);
            } else if (command == kCommandTypeSetSize) {
                c->SetSize(Vector2(x * kPercentToFrame, y * kPercentToFrame));
            } else {
                // The scale is taken as written, without the percent conversion of the position
                // and size.
                c->backgroundImageUVScale = Vector2(x, y);
            }
            return kCommandDone;
        }
        case kCommandTypeSetBackgroundImageUVOffset: {
            const float u = ReadNumberArgument();
            const float v = ReadNumberArgument();
            // The third argument is optional. Peeking first keeps the boolean reader from
            // consuming the end byte as if it were an argument; without the flag the offset is
            // absolute.
            const bool relative = PeekArgumentKind() != kHUDCommandEnd && ReadBooleanArgument();
            // Arguments left over before the end byte are passed over here, since SkipCommandEnd
            // moves over a single byte without checking it.
            SkipToCommandEnd();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            // A relative offset adds to the present one: 0.25 with an argument of 0.5 gives 0.75.
            // An absolute one starts from zero.
            const Vector2 base = relative ? c->backgroundImageUVOffset : Vector2(0.0f, 0.0f);
            c->backgroundImageUVOffset = Vector2(base.x + u, base.y + v);
            return kCommandDone;
        }
        case kCommandTypeSetWidth:
        case kCommandTypeSetHeight:
        case kCommandTypeSetOpacity:
        case kCommandTypeSetRotation:
        case kCommandTypeRotate: {
            const float value = ReadNumberArgument();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            if (command == kCommandTypeSetWidth) {
                // Width and height commands change one axis and pass the other back as it stands.
                c->SetSize(Vector2(value * kPercentToFrame, c->size.y));
            } else if (command == kCommandTypeSetHeight) {
                c->SetSize(Vector2(c->size.x, value * kPercentToFrame));
            } else if (command == kCommandTypeSetOpacity) {
                // Opacity is a byte from 0 to 255, not a percentage, and a value outside that
                // range wraps instead of being clamped.
                c->SetOpacity(LowByte(value));
            } else if (command == kCommandTypeSetRotation) {
                c->SetRotation(value * kRadiansPerDegree);
            } else {
                // Unlike SetRotation, the angle is added to the present one; the argument is in
                // degrees, the component's rotation in radians.
                c->SetRotation(c->rotation + value * kRadiansPerDegree);
            }
            return kCommandDone;
        }
        case kCommandTypeSetBackgroundColor:
        case kCommandTypeSetForegroundColor:
        case kCommandTypeSetBorderColor: {
            // The channels are read in separate statements because C++ leaves the order of
            // evaluation of call arguments open. Reading them inside the PackColor call could swap
            // channels.
            const uint8_t r = LowByte(ReadNumberArgument());
            const uint8_t g = LowByte(ReadNumberArgument());
            const uint8_t b = LowByte(ReadNumberArgument());
            const uint8_t a = LowByte(ReadNumberArgument());
            SkipCommandEnd();
            if (c != nullptr) *ColorField(*c, command) = PackColor(r, g, b, a);
            return kCommandDone;
        }
        case kCommandTypeSetLabelText:
        case kCommandTypeSetButtonText:
        case kCommandTypeSetCheckText:
        case kCommandTypeSetEditText: {
            const char* text = ReadStringArgument();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            // Each text command fits one component type. A command aimed at another type is
            // dropped, its arguments already consumed.
            const uint8_t kind = command == kCommandTypeSetLabelText    ? uint8_t(kComponentTypeLabel)
                                 : command == kCommandTypeSetButtonText ? uint8_t(kComponentTypeButton)
                                 : command == kCommandTypeSetCheckText  ? uint8_t(kComponentTypeCheck)
                                                                        : uint8_t(kComponentTypeEdit);
            if (c->type != kind) return kCommandDone;
            // A null text, as read from a handle argument, is set as the empty text, so it clears
            // the component's text.
            const String value(text != nullptr ? text : "");
            if (kind == kComponentTypeEdit) {
                c->SetEditText(value);
            } else {
                c->SetText(value);
            }
            return kCommandDone;
        }
        case kCommandTypeSetBackgroundImage: {
            const char* name = ReadStringArgument();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
            // An empty or missing name takes the image away, whereas a name that cannot be loaded,
            // further down, leaves the present image in place.
            if (name == nullptr || name[0] == 0) {
                c->SetBackgroundImage(nullptr);
                return kCommandDone;
            }
            Kernel* kernel = Kernel::GetInstance();
            ResourceFactory* factory = kernel->GetResourceFactory();
            if (factory == nullptr) return kCommandDone;
            // The name is relative to the current load folder, so the same byte code can find
            // different textures when that folder changes.
            String path = kernel->GetCurrentLoadFolder();
            path += name;
            Resource* found = factory->GetResource(kResourceTypeTexture, path, kernel->GetDefaultSourcePath());
            if (found == nullptr) return kCommandDone;
            // The cast relies on the lookup having asked for kResourceTypeTexture.
            c->SetBackgroundImage(static_cast<GFXTexture*>(found));
            // What the lookup returned is released only after the component has been given the
            // texture; released earlier, it might be gone before the hand-over.
            found->Release();
            return kCommandDone;
        }
        case kCommandTypeMatchScreenSpaceCenter:
        case kCommandTypeMatchScreenSpaceBottomLeftCorner:
        case kCommandTypeMatchScreenSpaceTopLeftCorner:
        case kCommandTypeMatchScreenSpaceBottomRightCorner:
        case kCommandTypeMatchScreenSpaceTopRightCorner:
        case kCommandTypeMatchScreenSpaceWidth:
        case kCommandTypeMatchScreenSpaceHeight: {
            HUDElement* other = ReadComponentArgument();
            SkipCommandEnd();
            // Both components must be live. The second is read before this test, so the read
            // position is right even when the first has gone.
            if (c == nullptr || other == nullptr) return kCommandDone;
            switch (command) {
                case kCommandTypeMatchScreenSpaceCenter: c->MatchScreenSpaceCenter(other); break;
                case kCommandTypeMatchScreenSpaceBottomLeftCorner: c->MatchScreenSpaceBottomLeftCorner(other); break;
                case kCommandTypeMatchScreenSpaceTopLeftCorner: c->MatchScreenSpaceTopLeftCorner(other); break;
                case kCommandTypeMatchScreenSpaceBottomRightCorner: c->MatchScreenSpaceBottomRightCorner(other); break;
                case kCommandTypeMatchScreenSpaceTopRightCorner: c->MatchScreenSpaceTopRightCorner(other); break;
                case kCommandTypeMatchScreenSpaceWidth: c->MatchScreenSpaceWidth(other); break;
                default: c->MatchScreenSpaceHeight(other); break;
            }
            return kCommandDone;
        }
        case kCommandTypeCopyEditTextToRegister:
        case kCommandTypeCopyTagToRegister:
        case kCommandTypeCopyCheckStateToRegister:
        case kCommandTypeCopyListLastSelectedItemToRegister:
        case kCommandTypeCopyProgressValueToRegister:
        case kCommandTypeCopySliderValueToRegister:
        case kCommandTypeCopyListItemTextToRegister: {
            float item = 0.0f;
            float column = 0.0f;
            // Only the list item text carries a row and a column, and they come ahead of the
            // register number, so they have to be read first.
            if (command == kCommandTypeCopyListItemTextToRegister) {
                item = ReadNumberArgument();
                column = ReadNumberArgument();
            }
            const uint8_t reg = RegisterNumber(ReadNumberArgument());
            SkipCommandEnd();
            // The copy runs without a component too, so that the register receives an empty value
            // instead of keeping the one from an earlier command.
            RunCopyToRegister(command, c, item, column, reg);
            return kCommandDone;
        }
        default:
            // Not a component command: its arguments are passed over.
            SkipToCommandEnd();
            SkipCommandEnd();
            return kCommandDone;
    }
}

// A component that is missing or of the wrong type still writes the register: the empty text,
// false, 0, or -1 for the last selected item. Commands that read the register later thus see no
// stale value.
void HUDAction::RunCopyToRegister(uint8_t command, HUDElement* c, float item, float column, uint8_t reg) {
    switch (command) {
        case kCommandTypeCopyEditTextToRegister:
            SetRegisterString(reg, c != nullptr && c->type == kComponentTypeEdit ? c->text.GetBuffer() : "");
            return;
        case kCommandTypeCopyTagToRegister: {
            const char* tag = c != nullptr ? m_tree->GetComponentTag(c) : nullptr;
            SetRegisterString(reg, tag != nullptr ? tag : "");
            return;
        }
        case kCommandTypeCopyCheckStateToRegister:
            SetRegisterBoolean(reg, c != nullptr && c->type == kComponentTypeCheck && c->GetCheckState());
            return;
        case kCommandTypeCopyListLastSelectedItemToRegister: {
            // Item indices start at 0, so -1 is free to mean that nothing is selected.
            float last = -1.0f;
            if (c != nullptr && c->type == kComponentTypeList) {
                const uint32_t selected = c->GetListSelectedItemCount();
                // The last entry of the selection list is taken, not the highest index; the count
                // was tested first because 0 - 1 would wrap.
                if (selected > 0) last = static_cast<float>(c->GetListSelectedItemAt(selected - 1));
            }
            SetRegisterNumber(reg, last);
            return;
        }
        case kCommandTypeCopyProgressValueToRegister:
            SetRegisterNumber(reg, c != nullptr && c->type == kComponentTypeProgress ? c->progressValue : 0.0f);
            return;
        case kCommandTypeCopySliderValueToRegister:
            SetRegisterNumber(reg, c != nullptr && c->type == kComponentTypeSlider ? c->sliderValue : 0.0f);
            return;
        default: {
            const char* text = "";
            if (c != nullptr && c->type == kComponentTypeList) {
                // A negative index becomes a huge unsigned number (-1 gives 4294967295), so the
                // single comparison with the count rejects both ends. Fractions are cut off: 2.7
                // names row 2.
                const uint32_t row = static_cast<uint32_t>(SaturateToInt32(item));
                const uint32_t col = static_cast<uint32_t>(SaturateToInt32(column));
                if (row < c->GetListItemCount() && col < c->GetListItemAt(row).texts.GetCount()) {
                    text = c->GetListItemAt(row).texts[col].GetBuffer();
                }
            }
            SetRegisterString(reg, text);
            return;
        }
    }
}

// This list has to agree with DecodeWaitingCommand and StepTimed. Both treat a command they have
// no case for as a colour, so one added here alone would be run on the border colour.
bool HUDAction::IsWaitingCommand(uint8_t command) {
    switch (command) {
        case kCommandTypeSleep:
        case kCommandTypeInterpolatePosition:
        case kCommandTypeInterpolateSize:
        case kCommandTypeInterpolateOpacity:
        case kCommandTypeInterpolateProgressValue:
        case kCommandTypeInterpolateWidth:
        case kCommandTypeInterpolateHeight:
        case kCommandTypeInterpolateRotation:
        case kCommandTypeInterpolateBackgroundColor:
        case kCommandTypeInterpolateForegroundColor:
        case kCommandTypeInterpolateBorderColor: return true;
        default: return false;
    }
}

void HUDAction::DecodeWaitingCommand(uint8_t command, uint32_t start) {
    // The counter is noted before any argument is read; if it has moved by the end, at least one
    // argument came from a runtime value.
    const uint32_t runtimeReads = m_runtimeReads;
    WaitingCommand& w = m_waiting;
    HUDTimedCommand& timed = w.timed;
    // The command counts as not kept while it is being decoded, so the old start can never be
    // paired with the new arguments.
    w.start = kNoWaitingCommand;
    timed.command = command;
    if (command == kCommandTypeSleep) {
        // Durations are in milliseconds in the code and in seconds here: 1500 becomes 1.5. A Sleep
        // leaves the curve, target and component of an earlier command in place, as its step does
        // not use them.
        timed.duration = ReadNumberArgument() * kSecondsPerMillisecond;
    } else {
        // The handle is kept rather than a pointer, so that FindWaitingComponent can notice a
        // component that goes while the command waits.
        w.component = ReadPointerArgument();
        // The target, as up to four numbers (a position or size pair, one value, or four colour channels).
        const uint32_t count = command == kCommandTypeInterpolatePosition || command == kCommandTypeInterpolateSize ? 2
                               : command == kCommandTypeInterpolateBackgroundColor ||
                                       command == kCommandTypeInterpolateForegroundColor ||
                                       command == kCommandTypeInterpolateBorderColor
                                   ? 4
                                   : 1;
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < count; ++i) values[i] = ReadNumberArgument();
        timed.curve = LowByte(ReadNumberArgument());
        timed.duration = ReadNumberArgument() * kSecondsPerMillisecond;
        timed.inverseDuration = HUDInverseDuration(timed.duration);
        float* target = timed.target;
        // The record is reused from command to command, so channels the new one does not fill must
        // not keep old values.
        for (uint32_t i = 0; i < 4; ++i) target[i] = 0.0f;
        switch (command) {
            case kCommandTypeInterpolatePosition:
            case kCommandTypeInterpolateSize: {
                // Only a position has its origin in the middle of the frame: 50 gives 0 for a
                // position and 1 for a size.
                const float shift = command == kCommandTypeInterpolatePosition ? 1.0f : 0.0f;
                target[0] = values[0] * kPercentToFrame - shift;
                target[1] = values[1] * kPercentToFrame - shift;
                break;
            }
            case kCommandTypeInterpolateOpacity:
            // The target is cut to a whole byte, as the value moves in whole bytes: 127.5 becomes
            // 127. With a fraction left in it, the equality test in Ease could never succeed.
            case kCommandTypeInterpolateProgressValue: target[0] = LowByte(values[0]); break;
            case kCommandTypeInterpolateWidth:
            case kCommandTypeInterpolateHeight: target[0] = values[0] * kPercentToFrame; break;
            case kCommandTypeInterpolateRotation: target[0] = values[0] * kRadiansPerDegree; break;
            default:
                for (uint32_t i = 0; i < 4; ++i) target[i] = LowByte(values[i]);
                break;
        }
    }
    SkipCommandEnd();
    // The end lies past the end byte; Execute sets the read position there before it runs the kept
    // command, so that the step can go on with the next one.
    w.end = m_byteCode.GetCursor();
    // A runtime value may read otherwise in the next frame (a register, the cursor): such a command is decoded
    // again each time it runs.
    if (m_runtimeReads == runtimeReads) w.start = start;
}

HUDElement* HUDAction::FindWaitingComponent() {
    // A component found live stays so until a HUD frees an object (which retires its handle).
    const uint32_t freed = HUDTree::GetFreedObjectCount();
    // The handle is compared as well, since a newly decoded command may name another component. A
    // failed search stores null, so it is repeated at the next call.
    if (m_waitingComponent != nullptr && m_waitingComponentHandle == m_waiting.component &&
        m_waitingFreedCount == freed) {
        return m_waitingComponent;
    }
    m_waitingComponent = m_tree != nullptr ? m_tree->GetComponentByHandle(m_waiting.component) : nullptr;
    m_waitingComponentHandle = m_waiting.component;
    m_waitingFreedCount = freed;
    return m_waitingComponent;
}

namespace {

// One frame of a waiting command: a Sleep's time, or the component's value, in up to four channels, moved along
// the curve (or to the target when the command is over) and written back. True while the command waits; once
// it is over the elapsed time is 0. The component is live unless the command is a Sleep.
[[gnu::always_inline]] inline bool StepTimed(const HUDTimedCommand& w, HUDElement* c, float dt, float& elapsed) {
    // The commonest command, ahead of the others' jump.
    if (w.command == kCommandTypeInterpolatePosition) {
        // The present value is read from the component every frame, and the position is written
        // back directly, while sizes, rotation and opacity go through their setters.
        float value[2] = {c->position.x, c->position.y};
        const bool waits = Ease<2, false>(w.target, w.curve, w.duration, w.inverseDuration, dt, elapsed, value);
        c->position = Vector2(value[0], value[1]);
        return waits;
    }
    switch (w.command) {
        case kCommandTypeSleep: {
            // Written so that a duration that is not a number ends the command rather than waiting for ever.
            if (!(w.duration > elapsed + kTimeEpsilon)) {
                elapsed = 0.0f;
                return false;
            }
            const float t1 = elapsed + dt;
            // The wait stops at the duration, and the call after that ends it. A Sleep of 1 second
            // with a dt of 0.4 goes 0.4, 0.8, 1.0 and is over in the fourth call.
            elapsed = t1 < w.duration ? t1 : w.duration;
            return true;
        }
        case kCommandTypeInterpolateSize: {
            float value[2] = {c->size.x, c->size.y};
            const bool waits = Ease<2, false>(w.target, w.curve, w.duration, w.inverseDuration, dt, elapsed, value);
            c->SetSize(Vector2(value[0], value[1]));
            return waits;
        }
        case kCommandTypeInterpolateWidth:
        case kCommandTypeInterpolateHeight:
        case kCommandTypeInterpolateRotation: {
            float value[1] = {w.command == kCommandTypeInterpolateWidth    ? c->size.x
                              : w.command == kCommandTypeInterpolateHeight ? c->size.y
                                                                           : c->rotation};
            const bool waits = Ease<1, false>(w.target, w.curve, w.duration, w.inverseDuration, dt, elapsed, value);
            if (w.command == kCommandTypeInterpolateWidth) {
                // The other axis is read again from the component at the write, so an action
                // easing the width and another easing the height do not undo each other.
                c->SetSize(Vector2(value[0], c->size.y));
            } else if (w.command == kCommandTypeInterpolateHeight) {
                c->SetSize(Vector2(c->size.x, value[0]));
            } else {
                c->SetRotation(value[0]);
            }
            return waits;
        }
        case kCommandTypeInterpolateOpacity:
        case kCommandTypeInterpolateProgressValue: {
            const bool opacity = w.command == kCommandTypeInterpolateOpacity;
            // Whole bytes are exact as floats, so neither the equality test in Ease nor the cast
            // back loses anything.
            float value[1] = {static_cast<float>(opacity ? c->opacity : c->progressValue)};
            const bool waits = Ease<1, true>(w.target, w.curve, w.duration, w.inverseDuration, dt, elapsed, value);
            if (opacity) {
                c->SetOpacity(static_cast<uint8_t>(value[0]));
            } else {
                c->progressValue = static_cast<uint8_t>(value[0]);
            }
            return waits;
        }
        default: {
            uint32_t* color = ColorField(*c, w.command);
            float value[4];
            // Channel 0 is the top byte (shift 24) and channel 3 the lowest (shift 0), the order
            // in which the target was decoded: 0xFF8000FF gives 255, 128, 0, 255.
            for (uint32_t i = 0; i < 4; ++i) value[i] = static_cast<float>((*color >> (24 - 8 * i)) & 0xFFu);
            const bool waits = Ease<4, true>(w.target, w.curve, w.duration, w.inverseDuration, dt, elapsed, value);
            *color = PackColor(static_cast<uint8_t>(value[0]), static_cast<uint8_t>(value[1]),
                               static_cast<uint8_t>(value[2]), static_cast<uint8_t>(value[3]));
            return waits;
        }
    }
}

}  // namespace

HUDAction::CommandFlow HUDAction::RunWaitingCommand(float dt) {
    HUDElement* c = nullptr;
    if (m_waiting.timed.command != kCommandTypeSleep) {
        c = FindWaitingComponent();
        if (c == nullptr) {
            // With its component gone the command ends at once instead of waiting out its
            // duration, and the next waiting command starts from 0.
            elapsedTime = 0.0f;
            return kCommandDone;
        }
    }
    return StepTimed(m_waiting.timed, c, dt, elapsedTime) ? kCommandWait : kCommandDone;
}

// The loop stops at the first record that needs attention, and those behind it have not been
// stepped yet. With three records and the second one over, it returns 1: the first has had its
// frame, the third has not, so the caller must carry on from there.
uint32_t HUDAction::StepKeptCommands(HUDKeptCommand* records, uint32_t count, float dt) {
    for (uint32_t i = 0; i < count; ++i) {
        HUDKeptCommand& record = records[i];
        // An emptied record is handed back before anything is written, as its action has left the
        // loop and its elapsed time must stay untouched.
        if (record.timed.command == 0) return i;
        HUDAction* action = record.action;
        // StepTimed dereferences the component of everything but a Sleep, so this test has to come
        // before it. The pointer is used without a handle lookup, which is why a record must lose
        // it as soon as the component goes.
        if (record.component == nullptr && record.timed.command != kCommandTypeSleep) {
            record.elapsed = 0.0f;
            action->elapsedTime = 0.0f;
            return i;
        }
        const bool waits = StepTimed(record.timed, record.component, dt, record.elapsed);
        // The time is written back before the test below, so an action whose command is over
        // already holds 0 when its index is returned.
        action->elapsedTime = record.elapsed;
        if (!waits) return i;
    }
    return count;
}

}  // namespace EngineCore
}  // namespace Nalvora
