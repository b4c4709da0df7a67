// A HUD action: a small program of commands held as byte code, run a little further each frame by its tree, with
// eight value slots: four call arguments (set when the action is called) and four registers (filled by commands
// and read back through runtime values).
//
// Byte code: a plain sequence of commands, each a command byte, typed arguments (a type byte and its
// little-endian payload) and the end byte 0xFF. Object references in the code and in slots are 4-byte handles of
// the registry of live objects (ObjectHandleTable), never addresses: a handle whose object has gone names
// nothing. Reading never passes the end of the code: a read that does not fit yields the reader's empty value and
// leaves the read position at the end, where the action ends.
//
// Memory contract: made only by HUDTree::NewAction (Memory::New<HUDAction>(kMemoryTagHUD))
// and destroyed by its tree. The byte code and each slot are Buffers that keep their storage from
// one write to the next. A text a reader returns points into the byte code or a slot and stays valid until
// that grows or is rewritten. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class HUDAction;
class HUDElement;
class HUDTree;

// Kind of a value slot (and of a pushed argument).
enum HUDValueKind : uint8_t {
    kValueKindNone = 0,
    kValueKindBoolean = 1,
    kValueKindNumber = 2,
    kValueKindString = 3,
    kValueKindObject = 4,
};

// Type byte of an argument in the byte code.
enum HUDArgumentType : uint8_t {
    kArgumentTypeNil = 0,
    kArgumentTypeBoolean = 1,
    kArgumentTypeInt8 = 2,
    kArgumentTypeUInt8 = 3,
    kArgumentTypeInt16 = 4,
    kArgumentTypeUInt16 = 5,
    kArgumentTypeInt32 = 6,
    kArgumentTypeUInt32 = 7,
    kArgumentTypeFloat = 8,
    kArgumentTypeString = 9,
    kArgumentTypeHandle = 10,
    kArgumentTypeRuntimeValue = 11,
};

// Values resolved each time an argument of type RuntimeValue is read.
enum HUDRuntimeValue : uint8_t {
    kRuntimeValueLastClickedZoneObject = 1,
    kRuntimeValueLastClickedZoneID = 2,
    kRuntimeValueLastClickedScreenPointX = 3,
    kRuntimeValueLastClickedScreenPointY = 4,
    kRuntimeValueCurrentUserMainObject = 5,
    kRuntimeValueCurrentUserMainCamera = 6,
    kRuntimeValueCallArgument0 = 7,
    kRuntimeValueCallArgument3 = 10,
    kRuntimeValueCurrentCursorScreenPointX = 11,
    kRuntimeValueCurrentCursorScreenPointY = 12,
    kRuntimeValueCurrentUser = 13,
    kRuntimeValueRegister0 = 14,
    kRuntimeValueRegister3 = 17,
    kRuntimeValuePreviousCursorScreenPointX = 18,
    kRuntimeValuePreviousCursorScreenPointY = 19,
};

// The end byte of a command.
constexpr uint8_t kHUDCommandEnd = 0xFF;

// The command byte. 3 and 23 also stand for the meta events sent to an object and to a user.
enum HUDCommandType : uint8_t {
    kCommandTypeSetViewMode = 1,
    kCommandTypeCallAction = 2,
    kCommandTypeSendEventToObject = 3,
    kCommandTypeSetVisible = 4,
    kCommandTypeSetActive = 5,
    kCommandTypeSetFocus = 6,
    kCommandTypeSetPosition = 7,
    kCommandTypeSetSize = 8,
    kCommandTypeSetOpacity = 9,
    kCommandTypeInterpolatePosition = 10,
    kCommandTypeInterpolateSize = 11,
    kCommandTypeInterpolateOpacity = 12,
    kCommandTypeSleep = 13,
    kCommandTypeSetCursorVisible = 14,
    kCommandTypeStartTimer = 15,
    kCommandTypePauseTimer = 16,
    kCommandTypeStopTimer = 17,
    kCommandTypeSetCursorPosition = 18,
    kCommandTypePlayMovie = 19,
    kCommandTypePauseMovie = 20,
    kCommandTypeStopMovie = 21,
    kCommandTypeInterpolateProgressValue = 22,
    kCommandTypeSendEventToUser = 23,
    kCommandTypeStopAction = 24,
    kCommandTypePlaySound = 25,
    kCommandTypeSetBackgroundColor = 26,
    kCommandTypeSetForegroundColor = 27,
    kCommandTypeSetBorderColor = 28,
    kCommandTypeSetLabelText = 29,
    kCommandTypeSetBackgroundImage = 30,
    kCommandTypeInterpolateBackgroundColor = 31,
    kCommandTypeInterpolateForegroundColor = 32,
    kCommandTypeInterpolateBorderColor = 33,
    kCommandTypeSetButtonText = 34,
    kCommandTypeSetEditText = 35,
    kCommandTypeEnterModalMode = 36,
    kCommandTypeLeaveModalMode = 37,
    kCommandTypeSetCheckText = 38,
    kCommandTypeSetCheckState = 39,
    kCommandTypeMatchScreenSpaceCenter = 40,
    kCommandTypeMatchScreenSpaceBottomLeftCorner = 41,
    kCommandTypeMatchScreenSpaceTopLeftCorner = 42,
    kCommandTypeMatchScreenSpaceBottomRightCorner = 43,
    kCommandTypeMatchScreenSpaceTopRightCorner = 44,
    kCommandTypeInterpolateWidth = 45,
    kCommandTypeInterpolateHeight = 46,
    kCommandTypeSetWidth = 47,
    kCommandTypeSetHeight = 48,
    kCommandTypeMatchScreenSpaceWidth = 49,
    kCommandTypeMatchScreenSpaceHeight = 50,
    kCommandTypeCopyEditTextToRegister = 51,
    kCommandTypeCopyTagToRegister = 52,
    kCommandTypeCopyCheckStateToRegister = 53,
    kCommandTypeCopyListItemTextToRegister = 54,
    kCommandTypeCopyListLastSelectedItemToRegister = 55,
    kCommandTypeCopyProgressValueToRegister = 56,
    kCommandTypeCopySliderValueToRegister = 57,
    kCommandTypeSetRotation = 58,
    kCommandTypeInterpolateRotation = 59,
    kCommandTypeSetBackgroundImageUVOffset = 60,
    kCommandTypeSetBackgroundImageUVScale = 61,
    kCommandTypeStopSound = 62,
    kCommandTypePauseSound = 63,
    kCommandTypeResumeSound = 64,
    kCommandTypePlaySoundLoop = 65,
    kCommandTypeRotate = 66,
    kCommandTypeRestart = 67,
    kCommandTypeFinishAction = 68,
};

// A command that waits over frames (a Sleep or an interpolation) as it runs each frame: the command byte, the
// curve, the target in the component's own units (up to four channels), the duration in seconds and its
// inverse.
struct HUDTimedCommand {
    uint8_t command = 0;
    uint8_t curve = 0;
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float duration = 0.0f;
    float inverseDuration = 0.0f;
};

// A running action waiting on its kept command, as its tree steps it each frame in one loop over all such
// actions: the action, its component (none for a Sleep, and none once the component has gone), the elapsed
// time (written back to the action at every step) and the command. A record whose action has left it is
// emptied: its command becomes 0, the action is kept (until the next frame) for its turn in the frame.
struct HUDKeptCommand {
    HUDAction* action = nullptr;
    HUDElement* component = nullptr;
    float elapsed = 0.0f;
    HUDTimedCommand timed;
};

class HUDAction {
public:
    static constexpr uint32_t kMaxCallArguments = 4;
    static constexpr uint32_t kRegisterCount = 4;
    static constexpr uint32_t kSlotCount = kMaxCallArguments + kRegisterCount;
    // RunToEnd gives up after this many steps that do not end the action (a restart loop, a wait).
    static constexpr uint32_t kMaxRunToEndSteps = 10000;

    HUDAction();
    HUDAction(const HUDAction&) = delete;
    HUDAction& operator=(const HUDAction&) = delete;

    HUDTree* GetTree() const { return m_tree; }
    // The action's handle in the registry of live objects (kind action); 0 when it got none.
    uint32_t GetHandle() const { return m_handle; }

    // --- Life cycle ---
    // Rewinds the action (read position, elapsed time, call wait, pause); false, nothing changed, without code.
    // Call arguments and registers are kept.
    bool Reset();
    // True while the action is in its tree's list of running actions.
    bool IsRunning() const;
    // Runs the action for one frame of dt seconds: command after command until one waits (for time or for an
    // action it called), restarts, or the code ends. done is true when the code is empty or ended in this call
    // (the read position is then back at 0), false while paused, waiting or restarted. Always true.
    bool Execute(float dt, bool& done) {
        // Run here, the action is no longer stepped by its tree's loop of kept commands.
        LeaveKeptCommands();
        // A frame that the action waits through on its kept command runs that command alone.
        if (m_byteCode.GetCursor() == m_waiting.start && m_paused == 0 && m_executing == 0) {
            m_byteCode.SetCursor(m_waiting.end);
            if (RunWaitingCommand(dt) == kCommandWait) {
                m_byteCode.SetCursor(m_waiting.start);
                done = false;
                return true;
            }
            // It is over: the step goes on past it.
        }
        return ExecuteSteps(dt, done);
    }
    // Unpauses and steps the action with a long time step until it ends. RunToEnd calls nested through
    // FinishAction share one budget of kMaxRunToEndSteps steps; an action whose step is under way is left alone.
    void RunToEnd();
    bool IsPaused() const { return m_paused != 0; }
    void SetPaused(bool paused) {
        m_paused = paused ? 1 : 0;
        if (paused) LeaveKeptCommands();
    }

    // --- Encoders ---
    // Appends the command byte and opens the command.
    bool BeginCommand(uint8_t commandType);
    // Append one argument to the open command; false (with a message) when no command is open.
    bool PushBooleanArgument(bool value);
    bool PushNumberArgument(float value);
    // A null text is written with a count of 0 and no bytes.
    bool PushStringArgument(const char* text);
    bool PushHandleArgument(uint32_t handle);
    bool PushRuntimeArgument(uint8_t runtimeValue);
    // Appends the end byte and closes the command.
    void EndCommand();
    const CommandBuffer& GetByteCode() const { return m_byteCode; }
    // Replaces the byte code (a template's compiled commands) and rewinds the read position.
    bool SetByteCode(const uint8_t* bytes, uint32_t size);
    uint32_t GetReadPosition() const { return m_byteCode.GetCursor(); }
    bool IsAtEnd() const { return m_byteCode.GetRemainingSize() == 0; }

    // --- Argument readers (each moves past one argument) ---
    // A float argument, the common case, is read inline; the others by ReadOtherNumberArgument.
    float ReadNumberArgument() {
        const uint32_t cursor = m_byteCode.GetCursor();
        const uint32_t size = m_byteCode.GetSize();
        if (cursor > size || size - cursor < 5 || m_byteCode.GetData()[cursor] != kArgumentTypeFloat) {
            return ReadOtherNumberArgument();
        }
        float value;
        std::memcpy(&value, m_byteCode.GetData() + cursor + 1, sizeof(value));
        m_byteCode.SetCursor(cursor + 5);
        return value;
    }
    float ReadOtherNumberArgument();
    // A handle of the registry of live objects, or 0 for none; a text gives none.
    uint32_t ReadPointerArgument();
    bool ReadBooleanArgument();
    // A zero-terminated text, or null for none; a handle gives none, a count of 0 the empty text.
    const char* ReadStringArgument();
    // The kind of the next argument without moving past it; 0xFF at the end of the code.
    uint8_t PeekArgumentKind();
    // Read a runtime value byte and resolve it; the reader's empty value when it resolves to nothing.
    float GetRuntimeNumber();
    uint32_t GetRuntimeObject();
    bool GetRuntimeBoolean();
    const char* GetRuntimeString();

    // --- Call arguments and registers ---
    // Every slot in use becomes none and none is in use.
    void ClearCallArguments();
    // Fill the next call-argument slot; false (the argument dropped) when all four are in use.
    bool AddBooleanCallArgument(bool value);
    bool AddNumberCallArgument(float value);
    bool AddStringCallArgument(const String& value);
    // A null text is the empty text.
    bool AddStringCallArgument(const char* text);
    bool AddObjectCallArgument(uint32_t handle);
    uint8_t GetCallArgumentCount() const { return m_callArgumentCount; }
    // Register numbers of 4 and more are ignored.
    void SetRegisterNumber(uint8_t registerNumber, float value);
    void SetRegisterString(uint8_t registerNumber, const char* text);
    void SetRegisterBoolean(uint8_t registerNumber, bool value);
    // Slots 0 to 3 are the call arguments, 4 to 7 the registers; kind none past the last slot.
    uint8_t GetSlotKind(uint32_t slot) const { return slot < kSlotCount ? m_slots[slot].kind : uint8_t(kValueKindNone); }
    const Buffer& GetSlotValue(uint32_t slot) const { return m_slots[slot].value; }
    uint8_t GetCallArgumentType(uint32_t index) const {
        return index < kMaxCallArguments ? m_slots[index].kind : uint8_t(kValueKindNone);
    }
    const Buffer& GetCallArgumentValue(uint32_t index) const { return m_slots[index].value; }

    float elapsedTime = 0.0f;
    uint8_t callWait = 0;

private:
    friend class HUDTree;

    struct ValueSlot {
        uint8_t kind = kValueKindNone;
        Buffer value;
    };

    // How a command leaves the step: go on with the next, wait on it (the read position back on it), start
    // the code over in the next call, or go on finishing the action at once.
    enum CommandFlow : uint8_t { kCommandDone, kCommandWait, kCommandRestart, kCommandFinishSelf };

    // A command that may wait over frames (a Sleep or an interpolation), decoded: where it starts and ends in
    // the code, and its arguments as the command uses them (the target in the component's own units).
    struct WaitingCommand {
        uint32_t start = kNoWaitingCommand;
        uint32_t end = 0;
        uint32_t component = 0;
        HUDTimedCommand timed;
    };
    static constexpr uint32_t kNoWaitingCommand = 0xFFFFFFFFu;
    static constexpr uint32_t kNotKept = 0xFFFFFFFFu;

    bool ExecuteSteps(float dt, bool& done);
    void Step(float dt, bool& done);
    CommandFlow RunCommand(uint8_t command);
    static bool IsWaitingCommand(uint8_t command);
    // Reads the waiting command whose byte lies at start (the read position just past it) into m_waiting; it
    // is kept for the frames to come (its start recorded) when no argument is a runtime value.
    void DecodeWaitingCommand(uint8_t command, uint32_t start);
    // Runs the command in m_waiting, the read position past its end.
    CommandFlow RunWaitingCommand(float dt);
    // The live component of the tree that m_waiting names, found again only after a HUD has freed an object.
    HUDElement* FindWaitingComponent();
    // Every write to the code drops the kept command.
    void DropWaitingCommand() {
        m_waiting.start = kNoWaitingCommand;
        LeaveKeptCommands();
    }
    // True while the action waits on its kept command and would step it alone in its next frame: the read
    // position on it, neither paused nor in the middle of a step.
    bool IsOnKeptCommand() const {
        return m_waiting.start != kNoWaitingCommand && m_byteCode.GetCursor() == m_waiting.start && m_paused == 0 &&
               m_executing == 0;
    }
    // Takes the action out of its tree's loop of kept commands (HUDTree::ForgetKeptCommand), if it is there.
    void LeaveKeptCommands() {
        if (m_keptIndex != kNotKept) RemoveKeptRecord();
    }
    void RemoveKeptRecord();
    // Steps the records from the first while their commands wait, each by dt, the elapsed time written back to
    // the action. The index of the first that is emptied, whose command is over (its value at the target, the
    // elapsed time 0) or whose component has gone (the elapsed time 0), or count.
    static uint32_t StepKeptCommands(HUDKeptCommand* records, uint32_t count, float dt);
    CommandFlow RunCallAction();
    void RunSendEvent(uint8_t command);
    // The commands on components (HUDAction_Components.cpp); the first argument names the component.
    CommandFlow RunComponentCommand(uint8_t command);
    void RunCopyToRegister(uint8_t command, HUDElement* component, float item, float column, uint8_t reg);
    // The live component or action of the tree that the next argument names, or null.
    HUDElement* ReadComponentArgument();
    HUDAction* ReadActionArgument();
    // A number when one lies before the end byte; false (value 0) at the end byte.
    bool ReadOptionalNumber(float& value);
    void SkipArgument();
    // Moves to the command's end byte (not past it), or to the end of the code.
    void SkipToCommandEnd();
    // Moves over the end byte, whatever it holds.
    void SkipCommandEnd();
    bool PushAllowed();
    // Takes n bytes at the read position; false, the read position at the end, when they do not fit. Inline,
    // as every argument of every command is read through it each frame.
    bool Take(uint32_t n, void* destination) {
        const uint32_t cursor = m_byteCode.GetCursor();
        const uint32_t size = m_byteCode.GetSize();
        if (n == 0 || destination == nullptr || cursor > size || n > size - cursor) return TakeOther(n, destination);
        std::memcpy(destination, m_byteCode.GetData() + cursor, n);
        m_byteCode.SetCursor(cursor + n);
        return true;
    }
    // Take of nothing, into nothing, or past the end.
    bool TakeOther(uint32_t n, void* destination);
    // A number payload of type T at the read position, as a float; 0 when it does not fit.
    template <typename T>
    float TakeNumber() {
        T value = 0;
        return Take(sizeof(T), &value) ? static_cast<float>(value) : 0.0f;
    }
    bool Skip(uint32_t n);
    // Moves past the payload of an argument of that type.
    void SkipPayload(uint8_t type);
    // The string payload at the read position (count and bytes), moved past.
    const char* TakeString();
    bool WriteSlot(uint32_t slot, uint8_t kind, uint32_t size, const void* bytes);
    bool AddCallArgument(uint8_t kind, uint32_t size, const void* bytes);
    // The slot a runtime value names (call arguments and registers), or kSlotCount.
    static uint32_t SlotOfRuntimeValue(uint8_t runtimeValue);

    CommandBuffer m_byteCode;
    WaitingCommand m_waiting;
    HUDElement* m_waitingComponent = nullptr;
    uint32_t m_waitingComponentHandle = 0;
    uint32_t m_waitingFreedCount = 0;
    // The index of the action's record in its tree's kept commands, or kNotKept.
    uint32_t m_keptIndex = kNotKept;
    // Runtime values resolved so far, which tells a command read from the code alone.
    uint32_t m_runtimeReads = 0;
    uint8_t m_commandOpen = 0;
    uint8_t m_paused = 0;
    uint8_t m_callArgumentCount = 0;
    uint8_t m_executing = 0;
    HUDTree* m_tree = nullptr;
    uint32_t m_handle = 0;
    // Last, past what a frame reads.
    ValueSlot m_slots[kSlotCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
