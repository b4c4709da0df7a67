// Template instances: a HUDTemplate's descriptions made into components, actions and timers of the tree under a
// tag prefix, and the compiler of the templates' command strings into action byte code.
//
// Command strings come from downloaded packs: the compiler never reads past a string's end and always moves on;
// a string that breaks the syntax ends its command at that point.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cstring>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A string payload keeps at most this many bytes.
constexpr uint32_t kMaxStringPayload = 1023;
// A number payload is read over at most this many characters.
constexpr uint32_t kMaxNumberCharacters = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at the position, accumulated as value x 10 + digit (wrapping), the position moved past them.
uint32_t ReadDigits(const char* text, uint32_t length, uint32_t& at) {
    // Without a digit at the position the result is 0 and the position does not move. For "12,5"
    // it returns 12 and leaves the position on the comma.
    uint32_t value = 0;
    while (at < length && IsDigit(text[at])) value = value * 10u + static_cast<uint32_t>(text[at++] - '0');
    return value;
}

// The leading decimal digits of a payload.
uint32_t LeadingValue(const char* payload, uint32_t length) {
    // Text after the digits is ignored, and a payload that does not begin with a digit counts as
    // 0: "7x" gives 7, "x7" gives 0.
    uint32_t at = 0;
    return ReadDigits(payload, length, at);
}

// The index of the first occurrence of c at or after the position, or the length.
uint32_t Find(const char* text, uint32_t length, uint32_t at, char c) {
    while (at < length && text[at] != c) ++at;
    return at;
}

// The tag stem + name, for the lookups of arguments and references.
String JoinTag(const String& stem, const char* name, uint32_t length) {
    // Works on a copy, as the caller uses the same stem for many tags. The length is passed along
    // because a payload is a slice of the command string with no zero byte after it.
    String tag(stem);
    tag.AppendBytes(length, name);
    return tag;
}

String JoinTag(const String& stem, const String& name) { return JoinTag(stem, name.GetBuffer(), name.GetLength()); }

// Pushes one argument of the given type from its payload.
void PushArgument(HUDTree& tree, HUDAction& action, const String& stem, uint32_t type, const char* payload,
                  uint32_t length) {
    // The type number selects how the payload is read. A type with no case pushes nothing, and the
    // command goes on with its next argument.
    switch (type) {
        case 1:
        case 7: {
            float value = 0.0f;
            const uint32_t span = length < kMaxNumberCharacters ? length : kMaxNumberCharacters;
            // A number that is empty or cannot be parsed pushes no argument at all, so those after
            // it move up one place. The handle types below differ: they push 0 for a name that is
            // not found and keep the count.
            if (span != 0 && ParseFloat(payload, span, false, &value)) action.PushNumberArgument(value);
            break;
        }
        case 2: {
            // Cut at 1,023 bytes, and at a zero byte inside the payload.
            char text[kMaxStringPayload + 1];
            // One byte less than the buffer, which leaves room for the terminator.
            const uint32_t kept = length < kMaxStringPayload ? length : kMaxStringPayload;
            std::memcpy(text, payload, kept);
            text[kept] = '\0';
            action.PushStringArgument(text);
            break;
        }
        case 3:
            action.PushBooleanArgument(LeadingValue(payload, length) != 0);
            break;
        case 4: {
            // The name is completed with the instance's stem, so a template refers to its own
            // entities by their short names. The look-up happens now, while compiling, and the
            // handle goes into the code; the entity must therefore exist already. Types 5 and 6
            // work alike.
            const HUDElement* component = tree.GetComponent(JoinTag(stem, payload, length).GetBuffer());
            action.PushHandleArgument(component != nullptr ? component->GetHandle() : 0);
            break;
        }
        case 5: {
            const HUDTimer* timer = tree.GetTimer(JoinTag(stem, payload, length).GetBuffer());
            action.PushHandleArgument(timer != nullptr ? timer->GetHandle() : 0);
            break;
        }
        case 6: {
            const HUDAction* found = tree.GetAction(JoinTag(stem, payload, length).GetBuffer());
            action.PushHandleArgument(found != nullptr ? found->GetHandle() : 0);
            break;
        }
        case 8:
            // Narrowed to 8 bits, so 300 would become 44.
            action.PushRuntimeArgument(static_cast<uint8_t>(LeadingValue(payload, length)));
            break;
        default:
            break;
    }
}

// One command string into the action: "<type>" then arguments "<type,length>payload". An unclosed header, a
// missing ",", a length past the end or anything but a header between payloads ends the command there.
void CompileCommand(HUDTree& tree, HUDAction& action, const String& stem, const String& command) {
    // As an example, "<3><1,4>0.25" has 12 characters. The type is 3 and the position moves to 3;
    // the argument header gives type 1 and length 4 and ends at 8; the payload "0.25" runs to 12,
    // where the loop stops.
    const char* text = command.GetBuffer();
    const uint32_t length = command.GetLength();
    uint32_t at = 0;
    uint32_t type = 0;
    // A string that is empty or does not start with "<" becomes a command of type 0 without
    // arguments, because the loop below needs a "<" too.
    if (length != 0 && text[0] == '<') {
        at = 1;
        type = ReadDigits(text, length, at);
        // Anything between the digits and the ">" is passed over. Without a ">" the position goes
        // to the end, so the command keeps its type and gets no arguments.
        at = Find(text, length, at, '>');
        at = at < length ? at + 1 : length;
    }
    action.BeginCommand(static_cast<uint8_t>(type));
    while (at < length && text[at] == '<') {
        ++at;
        const uint32_t argumentType = ReadDigits(text, length, at);
        const uint32_t comma = Find(text, length, at, ',');
        // Find returns the length when the character is missing, which here means the header is
        // broken.
        if (comma == length) break;
        at = comma + 1;
        // The length is read wide enough that no count of digits wraps it below the bytes left.
        uint64_t payloadLength = 0;
        while (at < length && IsDigit(text[at])) {
            payloadLength = payloadLength * 10u + static_cast<uint64_t>(text[at++] - '0');
            // Holding the value at one past the string's length keeps the multiplication within 64
            // bits however many digits follow, and the value remains too large for the test below
            // to accept.
            if (payloadLength > length) payloadLength = uint64_t(length) + 1;
        }
        const uint32_t close = Find(text, length, at, '>');
        if (close == length) break;
        at = close + 1;
        // Compared with the bytes left and not added to the position, as a sum could wrap. The
        // subtraction cannot go below zero, since the position is at most the length. A payload of
        // length 0 is allowed.
        if (payloadLength > length - at) break;
        const uint32_t size = static_cast<uint32_t>(payloadLength);
        PushArgument(tree, action, stem, argumentType, text + at, size);
        // The payload is skipped by its length and not searched for an end, so it may itself
        // contain "<", "," or ">".
        at += size;
    }
    // Reached from every break as well, so a command that was begun is always ended, with the
    // arguments pushed up to that point.
    action.EndCommand();
}

// The text settings that labels, buttons and checks share.
void ApplyTextGroup(HUDElement& component, const HUDTemplate::ElementDesc& desc) {
    component.SetText(desc.text);
    component.textHeight = desc.textHeight;
    component.textLetterSpacing = desc.letterSpacing;
    component.textLineSpacing = desc.lineSpacing;
    component.textAlignmentH = desc.alignmentH;
    component.textAlignmentV = desc.alignmentV;
    component.textCase = desc.textCase;
}

// The kind's members of a description onto a new component.
void ApplyKindMembers(HUDElement& component, const HUDTemplate::ElementDesc& desc) {
    switch (desc.kind) {
        case kComponentTypeLabel:
        case kComponentTypeButton:
        case kComponentTypeCheck:
            ApplyTextGroup(component, desc);
            component.SetTextEncoding(desc.textEncoding);
            component.textDirection = desc.textDirection;
            if (desc.kind == kComponentTypeCheck) {
                component.SetIcon(desc.checkedIcon);
                component.SetUncheckedIcon(desc.uncheckedIcon);
            }
            component.SetLabelFont(desc.font);
            break;
        case kComponentTypeEdit:
            component.SetEditSecure((desc.editFlags & HUDTemplate::kEditSecure) != 0);
            component.SetEditText(desc.text);
            component.textHeight = desc.textHeight;
            component.textLetterSpacing = desc.letterSpacing;
            component.textLineSpacing = desc.lineSpacing;
            component.textAlignmentH = desc.alignmentH;
            component.textAlignmentV = desc.alignmentV;
            component.textCase = desc.textCase;
            component.SetEditTextEncoding(desc.textEncoding);
            component.textDirection = desc.textDirection;
            component.SetEditFont(desc.font);
            break;
        case kComponentTypeList: {
            component.textHeight = desc.textHeight;
            component.textLetterSpacing = desc.letterSpacing;
            component.textLineSpacing = desc.lineSpacing;
            component.listTextLeftMargin = desc.listLeftMargin;
            component.listTextRightMargin = desc.listRightMargin;
            component.textCase = desc.textCase;
            component.SetListTextEncoding(desc.textEncoding);
            component.textDirection = desc.textDirection;
            component.SetListTextFont(desc.font);
            const uint8_t flags = desc.listFlags;
            component.EnableListMouseWheelHandling((flags & HUDTemplate::kListMouseWheel) != 0);
            component.EnableListSingleSelection((flags & HUDTemplate::kListSingleSelection) != 0);
            component.EnableListSmoothScrolling((flags & HUDTemplate::kListSmoothScrolling) != 0);
            component.EnableListFingerScrolling((flags & HUDTemplate::kListFingerScrolling) != 0);
            // Selection and toggling are stored the other way round from the four flags above: a
            // set bit turns them off. A description with all list flags at 0 therefore gives a
            // list that can be selected and toggled, without wheel, finger or smooth scrolling.
            component.EnableListSelection((flags & HUDTemplate::kListSelectionDisabled) == 0);
            component.EnableListSingleSelectionToggling((flags & HUDTemplate::kListNoToggling) == 0);
            component.listItemsHeight = desc.listItemsHeight;
            component.listScrollBarWidth = desc.listScrollBarWidth;
            component.listScrollBarArrowHeight = desc.listScrollBarArrowHeight;
            // The description's images are in the order of the ListImage values, so one index
            // serves both.
            for (uint32_t image = 0; image < HUDElement::kListImageCount; ++image) {
                component.SetListImage(static_cast<HUDElement::ListImage>(image), desc.listImages[image]);
            }
            component.listItemsBackgroundColorEven = desc.listItemsColorEven;
            component.listItemsBackgroundColorOdd = desc.listItemsColorOdd;
            component.listItemsBackgroundColorSelected = desc.listItemsColorSelected;
            component.listItemsForegroundColorSelected = desc.listItemsForegroundSelected;
            component.listScrollBarBackgroundColor = desc.listScrollBarBackgroundColor;
            component.listScrollBarForegroundColor = desc.listScrollBarForegroundColor;
            component.listScrollBarArrowColor = desc.listScrollBarArrowColor;
            break;
        }
        case kComponentTypeProgress:
            component.barType = desc.progressType;
            component.progressValue = desc.progressValue;
            break;
        case kComponentTypeSlider:
            component.barType = desc.sliderType;
            component.sliderRangeMin = desc.sliderMin;
            component.sliderRangeMax = desc.sliderMax;
            component.SetSliderValue(desc.sliderValue);
            component.SetIcon(desc.sliderThumb);
            break;
        case kComponentTypeMovie:
            component.SetMovie(desc.movie);
            break;
        case kComponentTypeRenderMap:
            component.SetRenderMap(desc.renderMap);
            break;
        case kComponentTypePixelMap:
            component.SetPixelMap(desc.pixelMap);
            break;
        default:
            break;
    }
}

// The stored properties of a description onto a new component.
void ApplyElement(HUDElement& component, const HUDTemplate::ElementDesc& desc) {
    component.origin = desc.origin;
    component.position = desc.position;
    component.SetRotation(desc.rotation);
    component.SetSize(desc.size);
    component.SetVisible((desc.flags & HUDTemplate::kFlagVisible) != 0);
    component.SetActive((desc.flags & HUDTemplate::kFlagActive) != 0);
    // These bits have the same meaning in the description and in the component, so they can be
    // copied directly. Visible and active are left out because they go through their setters
    // above.
    constexpr uint32_t kCopiedFlags = kHUDElementAspectInvariant | kHUDElementTextAntialiasing |
                                      kHUDElementIgnoredByMouse | kHUDElementAdjustedToPixels;
    // Clears the copied bits first, so that one missing from the description is switched off; the
    // component's other flags keep their values.
    component.flags = (component.flags & ~kCopiedFlags) | (desc.flags & kCopiedFlags);
    component.SetOpacity(desc.opacity);
    component.backgroundImageUVOffset = desc.uvOffset;
    component.backgroundImageUVScale = desc.uvScale;
    component.backgroundImageAddressingModeU = desc.addressingModeU;
    component.backgroundImageAddressingModeV = desc.addressingModeV;
    component.SetBackgroundImage(desc.backgroundImage);
    component.backgroundColor = desc.backgroundColor;
    component.foregroundColor = desc.foregroundColor;
    component.borderColor = desc.borderColor;
    component.fillMode = desc.fillMode;
    component.blendMode = desc.blendMode;
    component.shapeType = desc.shapeType;
    component.shapeCornerRadius = desc.cornerRadius;
    component.SetZOrder(desc.zOrder);
    ApplyKindMembers(component, desc);
}

}  // namespace

// The steps depend on their order: entities are made before anything refers to them, code is
// compiled once all tags exist, and the initial action comes last. The result is false for a null
// argument alone; an entity that could not be made is passed over and the rest goes on.
bool HUDTree::NewTemplateInstance(const HUDTemplate* hudTemplate, const char* prefix) {
    if (hudTemplate == nullptr || prefix == nullptr) return false;
    String stem(prefix);
    // Prefix "menu" and name "ok" give the tag "menu.ok". The same template can be used several
    // times under different prefixes.
    stem += '.';
    const HUDTemplate::ElementTable& elements = hudTemplate->GetElements();
    const HUDTemplate::ActionTable& actions = hudTemplate->GetActions();
    const HUDTemplate::TimerTable& timers = hudTemplate->GetTimers();
    // Which entry of each table is a tag look-up away: every step below goes by tag, so an entity that already
    // bore a tag takes part as if it had been made here.
    auto action = [&](const String& name) -> HUDAction* {
        return name.IsEmpty() ? nullptr : GetAction(JoinTag(stem, name).GetBuffer());
    };

    // Components, unsorted until all are made and linked.
    if (elements.GetCount() != 0) {
        EnableSorting(false);
        for (uint32_t i = 0; i < elements.GetCount(); ++i) {
            const HUDTemplate::ElementDesc* desc = elements.GetValueAt(i);
            if (desc == nullptr) continue;
            HUDElement* component = NewComponent(desc->kind, JoinTag(stem, elements.GetKeyAt(i)).GetBuffer());
            // The description is applied to a component made by this call alone. If NewComponent
            // returns null, a component that already bears the tag keeps its own settings, though
            // the passes below still link and bind it.
            if (component != nullptr) ApplyElement(*component, *desc);
        }
        // A second pass, because a parent may stand after its child in the table. A link with
        // either end missing is skipped, and the child stays without this parent.
        for (uint32_t i = 0; i < elements.GetCount(); ++i) {
            const HUDTemplate::ElementDesc* desc = elements.GetValueAt(i);
            if (desc == nullptr || desc->parentName.IsEmpty()) continue;
            HUDElement* parent = GetComponent(JoinTag(stem, desc->parentName).GetBuffer());
            HUDElement* child = GetComponent(JoinTag(stem, elements.GetKeyAt(i)).GetBuffer());
            if (parent != nullptr && child != nullptr) parent->AddChild(child);
        }
        EnableSorting(true);
        // One sort at the end takes the place of sorting during creation and linking.
        SortComponents(true);
    }

    // Timers, then actions, then the actions' code (arguments may name any timer or action of the instance).
    for (uint32_t i = 0; i < timers.GetCount(); ++i) {
        const HUDTemplate::TimerDesc* desc = timers.GetValueAt(i);
        if (desc == nullptr) continue;
        HUDTimer* timer = NewTimer(JoinTag(stem, timers.GetKeyAt(i)).GetBuffer());
        // The description counts in thousandths: 250 becomes 0.25.
        if (timer != nullptr) timer->tickTime = static_cast<float>(desc->tickTime) * 0.001f;
    }
    for (uint32_t i = 0; i < actions.GetCount(); ++i) {
        // All actions are made empty first. One action's code may hold the handle of another that
        // comes later in the table, and compiling before it existed would store 0.
        if (actions.GetValueAt(i) != nullptr) NewAction(JoinTag(stem, actions.GetKeyAt(i)).GetBuffer());
    }
    for (uint32_t i = 0; i < actions.GetCount(); ++i) {
        const HUDTemplate::ActionDesc* desc = actions.GetValueAt(i);
        if (desc == nullptr || desc->commands.GetCount() == 0) continue;
        HUDAction* target = action(actions.GetKeyAt(i));
        // An action that already has code is left alone. Without this test, a second instance
        // under the same prefix would append the commands again and the action would carry them
        // twice.
        if (target == nullptr || target->GetByteCode().GetSize() != 0) continue;
        for (uint32_t c = 0; c < desc->commands.GetCount(); ++c) {
            // Commands are compiled one after another into the same byte code, in the order of the
            // description. A broken one ends early without holding up the next.
            CompileCommand(*this, *target, stem, desc->commands[c]);
        }
    }

    // The components' actions, by event and by kind.
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        const HUDTemplate::ElementDesc* desc = elements.GetValueAt(i);
        if (desc == nullptr) continue;
        HUDElement* component = GetComponent(JoinTag(stem, elements.GetKeyAt(i)).GetBuffer());
        if (component == nullptr) continue;
        // The two arrays run in parallel: each name belongs to the event slot at the same index,
        // so they must be changed together.
        const String* events[4] = {&desc->onGainFocus, &desc->onLooseFocus, &desc->onMouseEnter,
                                   &desc->onMouseLeave};
        const uint8_t entries[4] = {kEventActionGainFocus, kEventActionLooseFocus, kEventActionMouseEnter,
                                    kEventActionMouseLeave};
        for (uint32_t e = 0; e < 4; ++e) {
            // An empty name leaves the slot as it is, while a name that matches no action sets it
            // to what the look-up returned.
            if (!events[e]->IsEmpty()) component->eventActions[entries[e]] = action(*events[e]);
        }
        auto bind = [&](HUDAction*& slot, const String& name) {
            if (!name.IsEmpty()) slot = action(name);
        };
        // Goes by the type of the component found and not by the description's kind, since a
        // component that already bore the tag may be of another type. The two slots mean different
        // things by type: a button's are press and release, a check's are checked and unchecked,
        // and a slider uses the secondary one for a changed value.
        switch (component->type) {
            case kComponentTypeButton:
                bind(component->primaryAction, desc->onClick);
                bind(component->secondaryAction, desc->onClicked);
                break;
            case kComponentTypeCheck:
                bind(component->primaryAction, desc->onChecked);
                bind(component->secondaryAction, desc->onUnchecked);
                break;
            case kComponentTypeEdit:
            case kComponentTypeSlider:
                bind(component->secondaryAction, desc->onChanged);
                break;
            case kComponentTypeList:
                bind(component->primaryAction, desc->onSelectionChanged);
                break;
            default:
                break;
        }
    }
    for (uint32_t i = 0; i < timers.GetCount(); ++i) {
        if (timers.GetValueAt(i) == nullptr) continue;
        HUDTimer* timer = GetTimer(JoinTag(stem, timers.GetKeyAt(i)).GetBuffer());
        // Unlike the components' slots, this one is always written, so a timer without an action
        // name has its action set to null.
        if (timer != nullptr) timer->onTickAction = action(timers.GetValueAt(i)->onTickAction);
    }

    // Called last, when components, timers and code are all in place, so the action can use
    // anything in the instance.
    if (!hudTemplate->GetInitialAction().IsEmpty()) {
        CallActionByTag(JoinTag(stem, hudTemplate->GetInitialAction()).GetBuffer());
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
