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

constexpr float kPercentToFrame = 0.02f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kSecondsPerMillisecond = 0.001f;
constexpr float kTimeEpsilon = 0.000001f;

// A float truncated toward zero into 32 bits, saturating at the ends; NaN gives 0.
int32_t SaturateToInt32(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The low byte of the value truncated toward zero (-1 gives 255, 300 gives 44).
uint8_t LowByte(float value) { return static_cast<uint8_t>(static_cast<uint32_t>(SaturateToInt32(value)) & 0xFFu); }

uint32_t PackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

// A register number: 0 .. 3 name a register, anything else is ignored by the register writers.
uint8_t RegisterNumber(float value) {
    const int32_t n = SaturateToInt32(value);
    return n >= 0 && n < 4 ? static_cast<uint8_t>(n) : uint8_t(0xFF);
}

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
    const float difference = static_cast<float>(int32_t(target) - int32_t(current));
    return LowByte(static_cast<float>(current) + difference * s);
}

}  // namespace

HUDAction::CommandFlow HUDAction::RunComponentCommand(uint8_t command, float dt) {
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
                c->position = Vector2(x * kPercentToFrame - 1.0f, y * kPercentToFrame - 1.0f);
            } else if (command == kCommandTypeSetSize) {
                c->SetSize(Vector2(x * kPercentToFrame, y * kPercentToFrame));
            } else {
                c->backgroundImageUVScale = Vector2(x, y);
            }
            return kCommandDone;
        }
        case kCommandTypeSetBackgroundImageUVOffset: {
            const float u = ReadNumberArgument();
            const float v = ReadNumberArgument();
            const bool relative = PeekArgumentKind() != kHUDCommandEnd && ReadBooleanArgument();
            SkipToCommandEnd();
            SkipCommandEnd();
            if (c == nullptr) return kCommandDone;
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
                c->SetSize(Vector2(value * kPercentToFrame, c->size.y));
            } else if (command == kCommandTypeSetHeight) {
                c->SetSize(Vector2(c->size.x, value * kPercentToFrame));
            } else if (command == kCommandTypeSetOpacity) {
                c->SetOpacity(LowByte(value));
            } else if (command == kCommandTypeSetRotation) {
                c->SetRotation(value * kRadiansPerDegree);
            } else {
                c->SetRotation(c->rotation + value * kRadiansPerDegree);
            }
            return kCommandDone;
        }
        case kCommandTypeSetBackgroundColor:
        case kCommandTypeSetForegroundColor:
        case kCommandTypeSetBorderColor: {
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
            const uint8_t kind = command == kCommandTypeSetLabelText    ? uint8_t(kComponentTypeLabel)
                                 : command == kCommandTypeSetButtonText ? uint8_t(kComponentTypeButton)
                                 : command == kCommandTypeSetCheckText  ? uint8_t(kComponentTypeCheck)
                                                                        : uint8_t(kComponentTypeEdit);
            if (c->type != kind) return kCommandDone;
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
            if (name == nullptr || name[0] == 0) {
                c->SetBackgroundImage(nullptr);
                return kCommandDone;
            }
            Kernel* kernel = Kernel::GetInstance();
            ResourceFactory* factory = kernel->GetResourceFactory();
            if (factory == nullptr) return kCommandDone;
            String path = kernel->GetCurrentLoadFolder();
            path += name;
            Resource* found = factory->GetResource(kResourceTypeTexture, path, kernel->GetDefaultSourcePath());
            if (found == nullptr) return kCommandDone;
            c->SetBackgroundImage(static_cast<GFXTexture*>(found));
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
            if (command == kCommandTypeCopyListItemTextToRegister) {
                item = ReadNumberArgument();
                column = ReadNumberArgument();
            }
            const uint8_t reg = RegisterNumber(ReadNumberArgument());
            SkipCommandEnd();
            RunCopyToRegister(command, c, item, column, reg);
            return kCommandDone;
        }
        default: return RunInterpolation(command, c, dt);
    }
}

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
            float last = -1.0f;
            if (c != nullptr && c->type == kComponentTypeList) {
                const uint32_t selected = c->GetListSelectedItemCount();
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

HUDAction::CommandFlow HUDAction::RunInterpolation(uint8_t command, HUDElement* c, float dt) {
    // The target, as up to four numbers (a position or size pair, one value, or four colour channels).
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t count = 1;
    switch (command) {
        case kCommandTypeInterpolatePosition:
        case kCommandTypeInterpolateSize: count = 2; break;
        case kCommandTypeInterpolateBackgroundColor:
        case kCommandTypeInterpolateForegroundColor:
        case kCommandTypeInterpolateBorderColor: count = 4; break;
        case kCommandTypeInterpolateOpacity:
        case kCommandTypeInterpolateProgressValue:
        case kCommandTypeInterpolateWidth:
        case kCommandTypeInterpolateHeight:
        case kCommandTypeInterpolateRotation: break;
        default:
            // Not a component command: its arguments are passed over.
            SkipToCommandEnd();
            SkipCommandEnd();
            return kCommandDone;
    }
    for (uint32_t i = 0; i < count; ++i) values[i] = ReadNumberArgument();
    const uint8_t curve = LowByte(ReadNumberArgument());
    const float duration = ReadNumberArgument() * kSecondsPerMillisecond;
    SkipCommandEnd();
    if (c == nullptr) {
        elapsedTime = 0.0f;
        return kCommandDone;
    }
    // Current value and target of the command, in up to four channels.
    float current[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t* color = nullptr;
    switch (command) {
        case kCommandTypeInterpolatePosition:
        case kCommandTypeInterpolateSize: {
            const Vector2& now = command == kCommandTypeInterpolatePosition ? c->position : c->size;
            const float shift = command == kCommandTypeInterpolatePosition ? 1.0f : 0.0f;
            current[0] = now.x;
            current[1] = now.y;
            target[0] = values[0] * kPercentToFrame - shift;
            target[1] = values[1] * kPercentToFrame - shift;
            break;
        }
        case kCommandTypeInterpolateOpacity:
            current[0] = c->opacity;
            target[0] = LowByte(values[0]);
            break;
        case kCommandTypeInterpolateProgressValue:
            current[0] = c->progressValue;
            target[0] = LowByte(values[0]);
            break;
        case kCommandTypeInterpolateWidth:
            current[0] = c->size.x;
            target[0] = values[0] * kPercentToFrame;
            break;
        case kCommandTypeInterpolateHeight:
            current[0] = c->size.y;
            target[0] = values[0] * kPercentToFrame;
            break;
        case kCommandTypeInterpolateRotation:
            current[0] = c->rotation;
            target[0] = values[0] * kRadiansPerDegree;
            break;
        default:
            color = ColorField(*c, command);
            for (uint32_t i = 0; i < 4; ++i) {
                current[i] = static_cast<float>((*color >> (24 - 8 * i)) & 0xFFu);
                target[i] = LowByte(values[i]);
            }
            break;
    }
    bool equal = true;
    for (uint32_t i = 0; i < count; ++i) equal = equal && current[i] == target[i];
    float next[4] = {target[0], target[1], target[2], target[3]};
    CommandFlow flow = kCommandDone;
    // Written so that a duration that is not a number ends the command rather than waiting for ever.
    if (equal || !(duration > elapsedTime + kTimeEpsilon)) {
        elapsedTime = 0.0f;
    } else {
        const float t1 = elapsedTime + dt < duration ? elapsedTime + dt : duration;
        const float s = HUDInterpolate(curve, elapsedTime, t1, duration);
        elapsedTime = t1;
        const bool bytes = command != kCommandTypeInterpolatePosition && command != kCommandTypeInterpolateSize &&
                           command != kCommandTypeInterpolateWidth && command != kCommandTypeInterpolateHeight &&
                           command != kCommandTypeInterpolateRotation;
        for (uint32_t i = 0; i < count; ++i) {
            next[i] = bytes ? StepByte(static_cast<uint8_t>(current[i]), static_cast<uint8_t>(target[i]), s)
                            : current[i] + (target[i] - current[i]) * s;
        }
        // The component was found live in this tree by this command, which has only read its own arguments
        // since: it is written without a second look-up.
        flow = kCommandWait;
    }
    switch (command) {
        case kCommandTypeInterpolatePosition: c->position = Vector2(next[0], next[1]); break;
        case kCommandTypeInterpolateSize: c->SetSize(Vector2(next[0], next[1])); break;
        case kCommandTypeInterpolateOpacity: c->SetOpacity(static_cast<uint8_t>(next[0])); break;
        case kCommandTypeInterpolateProgressValue: c->progressValue = static_cast<uint8_t>(next[0]); break;
        case kCommandTypeInterpolateWidth: c->SetSize(Vector2(next[0], c->size.y)); break;
        case kCommandTypeInterpolateHeight: c->SetSize(Vector2(c->size.x, next[0])); break;
        case kCommandTypeInterpolateRotation: c->SetRotation(next[0]); break;
        default:
            *color = PackColor(static_cast<uint8_t>(next[0]), static_cast<uint8_t>(next[1]),
                               static_cast<uint8_t>(next[2]), static_cast<uint8_t>(next[3]));
            break;
    }
    return flow;
}

}  // namespace EngineCore
}  // namespace Nalvora
