// A HUD action's byte code: its encoders, argument readers and runtime values, and its value slots.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cstring>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Payload size of the fixed-size argument types; strings are sized by their count, unknown types have none.
uint32_t FixedPayloadSize(uint8_t type) {
    switch (type) {
        case kArgumentTypeBoolean:
        case kArgumentTypeInt8:
        case kArgumentTypeUInt8:
        case kArgumentTypeRuntimeValue: return 1;
        case kArgumentTypeInt16:
        case kArgumentTypeUInt16: return 2;
        case kArgumentTypeInt32:
        case kArgumentTypeUInt32:
        case kArgumentTypeFloat:
        case kArgumentTypeHandle: return 4;
        // Nil and unknown types end up here, so skipping one moves past nothing beyond its type
        // byte.
        default: return 0;
    }
}

// Static storage, so a pointer to it stays valid whatever happens to the byte code or the slots.
const char kEmptyText[] = "";

}  // namespace

HUDAction::HUDAction() {}

// --- Life cycle ---

bool HUDAction::Reset() {
    // An action without byte code has nothing to restart. Otherwise the next run begins at the
    // first command; the call arguments and registers in m_slots are not cleared here.
    if (m_byteCode.GetSize() == 0) return false;
    LeaveKeptCommands();
    m_byteCode.SetCursor(0);
    elapsedTime = 0.0f;
    callWait = 0;
    m_paused = 0;
    return true;
}

// Needs m_tree to be set: unlike IsRunning, it does not test for null.
void HUDAction::RemoveKeptRecord() { m_tree->ForgetKeptCommand(this); }

bool HUDAction::IsRunning() const { return m_tree != nullptr && m_tree->IsActionRunning(this); }

// --- Encoders ---

bool HUDAction::BeginCommand(uint8_t commandType) {
    DropWaitingCommand();
    // Opens the gate that PushAllowed checks; it stays open until EndCommand or SetByteCode closes
    // it.
    m_commandOpen = 1;
    return m_byteCode.AddData(1, &commandType);
}

bool HUDAction::PushAllowed() {
    if (m_commandOpen) {
        DropWaitingCommand();
        return true;
    }
    // Nothing is written when no command is open, so a stray argument cannot land between two
    // commands, where a command byte is expected.
    Log::Message(kLogCategoryScripting, "HUD : Trying to push an argument into a locked action...");
    return false;
}

bool HUDAction::PushBooleanArgument(bool value) {
    if (!PushAllowed()) return false;
    // An argument is its type byte followed by its payload, here a single 0 or 1.
    const uint8_t bytes[2] = {kArgumentTypeBoolean, uint8_t(value ? 1 : 0)};
    return m_byteCode.AddData(2, bytes);
}

bool HUDAction::PushNumberArgument(float value) {
    if (!PushAllowed()) return false;
    uint8_t bytes[5] = {kArgumentTypeFloat};
    // Copied bytewise because the payload starts at an odd offset, and in the machine's own byte
    // order. On a little-endian machine 1.0 is stored after the type byte as 00 00 80 3F.
    std::memcpy(bytes + 1, &value, 4);
    return m_byteCode.AddData(5, bytes);
}

bool HUDAction::PushStringArgument(const char* text) {
    if (!PushAllowed()) return false;
    // The count includes the ending zero: "ab" gives 3 and takes 8 bytes in all, one for the type,
    // four for the count and three for the text. An empty text gives 1 and a null one 0, and
    // TakeString reads both back as empty.
    const uint32_t count = text != nullptr ? uint32_t(std::strlen(text)) + 1 : 0;
    uint8_t header[5] = {kArgumentTypeString};
    std::memcpy(header + 1, &count, 4);
    return m_byteCode.AddData(5, header) && m_byteCode.AddData(count, text);
}

bool HUDAction::PushHandleArgument(uint32_t handle) {
    if (!PushAllowed()) return false;
    uint8_t bytes[5] = {kArgumentTypeHandle};
    std::memcpy(bytes + 1, &handle, 4);
    return m_byteCode.AddData(5, bytes);
}

bool HUDAction::PushRuntimeArgument(uint8_t runtimeValue) {
    if (!PushAllowed()) return false;
    const uint8_t bytes[2] = {kArgumentTypeRuntimeValue, runtimeValue};
    return m_byteCode.AddData(2, bytes);
}

void HUDAction::EndCommand() {
    DropWaitingCommand();
    // PeekArgumentKind returns this same value when the data runs out, so a reader can treat both
    // as the end of the arguments.
    const uint8_t end = kHUDCommandEnd;
    m_byteCode.AddData(1, &end);
    m_commandOpen = 0;
}

bool HUDAction::SetByteCode(const uint8_t* bytes, uint32_t size) {
    DropWaitingCommand();
    // The old code is cleared before the copy, so the bytes passed in must not point into this
    // action's own byte code.
    m_byteCode.Clear(false);
    m_byteCode.SetCursor(0);
    // Closes any command left open, so pushes are refused until the next BeginCommand.
    m_commandOpen = 0;
    return size == 0 || m_byteCode.AddData(size, bytes);
}

// --- Reading ---

bool HUDAction::TakeOther(uint32_t n, void* destination) {
    if (m_byteCode.ReadData(n, destination)) return true;
    // A short read moves the cursor to the end, so later reads fail too instead of taking the
    // middle of an argument for a type byte.
    m_byteCode.SetCursor(m_byteCode.GetSize());
    return false;
}

bool HUDAction::Skip(uint32_t n) {
    if (m_byteCode.Skip(n)) return true;
    // A skip past the end follows the same rule as a short read.
    m_byteCode.SetCursor(m_byteCode.GetSize());
    return false;
}

const char* HUDAction::TakeString() {
    uint32_t count = 0;
    if (!Take(4, &count)) return nullptr;
    if (count == 0) return kEmptyText;
    const uint32_t start = m_byteCode.GetCursor();
    // Skipping first proves that all counted bytes lie in the buffer, which makes the look at the
    // last one below valid.
    if (!Skip(count)) return nullptr;
    // The text is not copied: the pointer leads into the byte code and holds only until that
    // changes.
    const char* text = reinterpret_cast<const char*>(m_byteCode.GetData() + start);
    // A text whose last counted byte is not its end is no text.
    return text[count - 1] == 0 ? text : nullptr;
}

void HUDAction::SkipPayload(uint8_t type) {
    if (type == kArgumentTypeString) {
        // A string's size is known only from its stored count, so it is read and the result
        // dropped.
        TakeString();
    } else {
        Skip(FixedPayloadSize(type));
    }
}

float HUDAction::ReadOtherNumberArgument() {
    uint8_t type;
    if (!Take(1, &type)) return 0.0f;
    switch (type) {
        // A boolean is stored as one byte, so true reads as 1 and false as 0.
        case kArgumentTypeBoolean:
        case kArgumentTypeUInt8: return TakeNumber<uint8_t>();
        case kArgumentTypeInt8: return TakeNumber<int8_t>();
        case kArgumentTypeInt16: return TakeNumber<int16_t>();
        case kArgumentTypeUInt16: return TakeNumber<uint16_t>();
        // A float holds whole numbers exactly only up to 16777216, so 16777217 comes back as
        // 16777216.
        case kArgumentTypeInt32: return TakeNumber<int32_t>();
        case kArgumentTypeUInt32: return TakeNumber<uint32_t>();
        case kArgumentTypeFloat: return TakeNumber<float>();
        case kArgumentTypeRuntimeValue: return GetRuntimeNumber();
        // A string or handle reads as 0, but its payload is still consumed, so the next read
        // starts at the next argument's type byte.
        default: SkipPayload(type); return 0.0f;
    }
}

uint32_t HUDAction::ReadPointerArgument() {
    uint8_t type;
    if (!Take(1, &type)) return 0;
    if (type == kArgumentTypeHandle) {
        uint32_t handle = 0;
        // Zero stands for no object, and is also the result for a cut-off payload or an argument
        // of another type.
        return Take(4, &handle) ? handle : 0;
    }
    if (type == kArgumentTypeRuntimeValue) return GetRuntimeObject();
    SkipPayload(type);
    return 0;
}

bool HUDAction::ReadBooleanArgument() {
    uint8_t type;
    if (!Take(1, &type)) return false;
    switch (type) {
        case kArgumentTypeBoolean:
        case kArgumentTypeUInt8: {
            uint8_t value = 0;
            return Take(1, &value) && value != 0;
        }
        case kArgumentTypeUInt16: {
            uint16_t value = 0;
            return Take(2, &value) && value != 0;
        }
        case kArgumentTypeUInt32: {
            uint32_t value = 0;
            return Take(4, &value) && value != 0;
        }
        case kArgumentTypeFloat: {
            float value = 0.0f;
            // Floats count as true only above zero: 0.5 is true, while -1.0 and NaN are false. The
            // integer cases accept whatever differs from zero.
            return Take(4, &value) && value > 0.0f;
        }
        case kArgumentTypeRuntimeValue: return GetRuntimeBoolean();
        default: SkipPayload(type); return false;
    }
}

const char* HUDAction::ReadStringArgument() {
    uint8_t type;
    if (!Take(1, &type)) return nullptr;
    if (type == kArgumentTypeString) return TakeString();
    // This text lies in a value slot and not in the byte code, so it holds only until that slot is
    // written or cleared.
    if (type == kArgumentTypeRuntimeValue) return GetRuntimeString();
    // Numbers and booleans are not turned into text; they are stepped over and the result is null.
    SkipPayload(type);
    return nullptr;
}

uint8_t HUDAction::PeekArgumentKind() {
    // Remembered so that the peek can put the cursor back before it returns the kind. The two
    // early returns for cut-off data do not restore it.
    const uint32_t start = m_byteCode.GetCursor();
    uint8_t type;
    if (!Take(1, &type)) return kHUDCommandEnd;
    uint8_t kind = type;
    switch (type) {
        case kArgumentTypeString: kind = kValueKindString; break;
        case kArgumentTypeNil: kind = kValueKindNone; break;
        case kArgumentTypeBoolean: kind = kValueKindBoolean; break;
        // A handle keeps its argument type as its kind, while the current user and its objects
        // report kValueKindObject, so callers must expect both.
        case kArgumentTypeHandle: kind = kArgumentTypeHandle; break;
        case kArgumentTypeRuntimeValue: {
            uint8_t value = 0;
            if (!Take(1, &value)) return kHUDCommandEnd;
            const uint32_t slot = SlotOfRuntimeValue(value);
            if (slot < kSlotCount) {
                // The kind is whatever the slot holds at this moment, so the same register can
                // peek as a number now and as a string after a later write.
                kind = m_slots[slot].kind;
            } else if (value == kRuntimeValueLastClickedScreenPointX || value == kRuntimeValueLastClickedScreenPointY ||
                       value == kRuntimeValueCurrentCursorScreenPointX ||
                       value == kRuntimeValueCurrentCursorScreenPointY ||
                       value == kRuntimeValuePreviousCursorScreenPointX ||
                       value == kRuntimeValuePreviousCursorScreenPointY) {
                kind = kValueKindNumber;
            } else if (value == kRuntimeValueCurrentUserMainObject || value == kRuntimeValueCurrentUserMainCamera ||
                       value == kRuntimeValueCurrentUser) {
                kind = kValueKindObject;
            } else {
                kind = kArgumentTypeRuntimeValue;
            }
            break;
        }
        default:
            // Depends on the order of the enumerators: each type valued from kArgumentTypeInt8 to
            // kArgumentTypeFloat counts as a number unless a case above caught it.
            if (type >= kArgumentTypeInt8 && type <= kArgumentTypeFloat) kind = kValueKindNumber;
            break;
    }
    m_byteCode.SetCursor(start);
    return kind;
}

uint32_t HUDAction::SlotOfRuntimeValue(uint8_t runtimeValue) {
    // Call arguments fill the first slots and registers follow them: argument 2 is slot 2,
    // register 1 is slot kMaxCallArguments + 1. kSlotCount means that the value has no slot.
    if (runtimeValue >= kRuntimeValueCallArgument0 && runtimeValue <= kRuntimeValueCallArgument3) {
        return runtimeValue - kRuntimeValueCallArgument0;
    }
    if (runtimeValue >= kRuntimeValueRegister0 && runtimeValue <= kRuntimeValueRegister3) {
        return kMaxCallArguments + (runtimeValue - kRuntimeValueRegister0);
    }
    return kSlotCount;
}

float HUDAction::GetRuntimeNumber() {
    // Counted before the value byte is read, so a failed read counts as well.
    ++m_runtimeReads;
    uint8_t value;
    if (!Take(1, &value)) return 0.0f;
    const uint32_t slot = SlotOfRuntimeValue(value);
    if (slot < kSlotCount) {
        float number = 0.0f;
        // Slots are not converted: a register that holds a string or a boolean reads as 0 here.
        if (m_slots[slot].kind != kValueKindNumber || m_slots[slot].value.GetSize() < 4) return 0.0f;
        std::memcpy(&number, m_slots[slot].value.GetData(), 4);
        return number;
    }
    // Tested only after the value byte was taken, so the cursor is past the argument even without
    // a tree.
    if (m_tree == nullptr) return 0.0f;
    switch (value) {
        case kRuntimeValueLastClickedScreenPointX: return m_tree->GetPressPosition(0).x * 1000.0f;
        case kRuntimeValueLastClickedScreenPointY: return m_tree->GetPressPosition(0).y * 1000.0f;
        case kRuntimeValueCurrentCursorScreenPointX: return m_tree->GetCursorPosition().x;
        case kRuntimeValueCurrentCursorScreenPointY: return m_tree->GetCursorPosition().y;
        case kRuntimeValuePreviousCursorScreenPointX: return m_tree->GetPreviousCursorPosition().x;
        case kRuntimeValuePreviousCursorScreenPointY: return m_tree->GetPreviousCursorPosition().y;
        default: return 0.0f;
    }
}

uint32_t HUDAction::GetRuntimeObject() {
    ++m_runtimeReads;
    uint8_t value;
    if (!Take(1, &value)) return 0;
    const GamePlayer* user = m_tree != nullptr ? m_tree->GetOwner() : nullptr;
    // Without a tree or an owner there is no user to ask. The value byte is already consumed, so
    // reading can go on with the next argument.
    if (user == nullptr) return 0;
    switch (value) {
        case kRuntimeValueCurrentUserMainObject: return user->GetMainObject() ? user->GetMainObject()->GetHandle() : 0;
        case kRuntimeValueCurrentUserMainCamera: return user->GetMainCamera() ? user->GetMainCamera()->GetHandle() : 0;
        case kRuntimeValueCurrentUser: return user->GetHandle();
        default: return 0;
    }
}

bool HUDAction::GetRuntimeBoolean() {
    ++m_runtimeReads;
    uint8_t value;
    if (!Take(1, &value)) return false;
    const uint32_t slot = SlotOfRuntimeValue(value);
    // The slot must exist, hold a boolean and have its byte; otherwise the answer is false.
    if (slot >= kSlotCount || m_slots[slot].kind != kValueKindBoolean || m_slots[slot].value.GetSize() < 1) {
        return false;
    }
    return m_slots[slot].value.GetData()[0] != 0;
}

const char* HUDAction::GetRuntimeString() {
    ++m_runtimeReads;
    uint8_t value;
    if (!Take(1, &value)) return nullptr;
    const uint32_t slot = SlotOfRuntimeValue(value);
    if (slot >= kSlotCount || m_slots[slot].kind != kValueKindString) return nullptr;
    const Buffer& text = m_slots[slot].value;
    // Callers receive a plain C string, so the stored bytes must end in a zero.
    if (text.GetSize() == 0 || text.GetData()[text.GetSize() - 1] != 0) return nullptr;
    return reinterpret_cast<const char*>(text.GetData());
}

// --- Slots ---

bool HUDAction::WriteSlot(uint32_t slot, uint8_t kind, uint32_t size, const void* bytes) {
    ValueSlot& target = m_slots[slot];
    target.kind = kind;
    // The old value goes before the new one is copied, so the bytes passed in must not come from
    // this same slot, for example through GetRuntimeString.
    target.value.Clear(false);
    if (target.value.AddData(size, bytes)) return true;
    // After a failed copy the slot is marked empty, so the readers do not take partial data for a
    // value.
    target.kind = kValueKindNone;
    return false;
}

void HUDAction::ClearCallArguments() {
    // Clears only the slots in use as arguments; the registers behind them keep their values
    // between calls.
    for (uint32_t i = 0; i < m_callArgumentCount; ++i) {
        m_slots[i].kind = kValueKindNone;
        m_slots[i].value.Clear(false);
    }
    m_callArgumentCount = 0;
}

bool HUDAction::AddCallArgument(uint8_t kind, uint32_t size, const void* bytes) {
    if (m_callArgumentCount >= kMaxCallArguments) return false;
    if (!WriteSlot(m_callArgumentCount, kind, size, bytes)) return false;
    // Raised only after the write succeeded, so a failed argument leaves its slot to the next one
    // and the arguments stay without gaps.
    ++m_callArgumentCount;
    return true;
}

bool HUDAction::AddBooleanCallArgument(bool value) {
    const uint8_t byte = value ? 1 : 0;
    return AddCallArgument(kValueKindBoolean, 1, &byte);
}

bool HUDAction::AddNumberCallArgument(float value) { return AddCallArgument(kValueKindNumber, 4, &value); }

bool HUDAction::AddStringCallArgument(const String& value) {
    const char zero = 0;
    // Even an empty string stores its ending zero, because GetRuntimeString rejects a slot with no
    // bytes.
    if (value.IsEmpty()) return AddCallArgument(kValueKindString, 1, &zero);
    // One byte more than the length takes the ending zero along: "abc" stores 4 bytes.
    return AddCallArgument(kValueKindString, value.GetLength() + 1, value.GetBuffer());
}

bool HUDAction::AddStringCallArgument(const char* text) {
    if (text == nullptr) text = kEmptyText;
    return AddCallArgument(kValueKindString, uint32_t(std::strlen(text)) + 1, text);
}

bool HUDAction::AddObjectCallArgument(uint32_t handle) { return AddCallArgument(kValueKindObject, 4, &handle); }

void HUDAction::SetRegisterNumber(uint8_t registerNumber, float value) {
    // Register 0 sits right behind the last call argument. A register number out of range is
    // ignored without notice.
    if (registerNumber < kRegisterCount) WriteSlot(kMaxCallArguments + registerNumber, kValueKindNumber, 4, &value);
}

void HUDAction::SetRegisterString(uint8_t registerNumber, const char* text) {
    if (registerNumber >= kRegisterCount) return;
    // A null text is stored as an empty string, so the register still reads as a string.
    if (text == nullptr) text = kEmptyText;
    WriteSlot(kMaxCallArguments + registerNumber, kValueKindString, uint32_t(std::strlen(text)) + 1, text);
}

void HUDAction::SetRegisterBoolean(uint8_t registerNumber, bool value) {
    const uint8_t byte = value ? 1 : 0;
    if (registerNumber < kRegisterCount) WriteSlot(kMaxCallArguments + registerNumber, kValueKindBoolean, 1, &byte);
}

}  // namespace EngineCore
}  // namespace Nalvora
