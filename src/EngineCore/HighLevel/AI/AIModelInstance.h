// One AI model running for one owner (a scene object or a user): the running values of the model's
// variables, the current state, the flags "initialised" and "enabled", and the initial values that the
// owner's saved record gives it. Every Lua call of an AI model runs on behalf of one instance, between
// PushRunning and PopRunning on the process-wide stack of running instances: the push onto an empty stack
// starts an outermost AI call (the plug-in string pool is reset, the model registered with the current
// game's AI engine when needed) and the pop that empties it ends the call (the Lua stack and the handle table
// are emptied).
//
// Memory contract: made and destroyed by its AIController (kMemoryTagAI). The instance holds one reference
// on its model; its variables and initial values grow by the Array rule under kMemoryTagAI and are freed
// with it. The running stack grows under kMemoryTagAI, holds no reference, and is freed by
// FreeRunningStack (the Kernel's shut-down) and at exit. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIEngine;
class AIModel;
class File;
class GamePlayer;
class Object;

class AIModelInstance {
public:
    // Bits of the instance's flags.
    static constexpr uint32_t kFlagInitialized = 0x01;
    static constexpr uint32_t kFlagEnabled = 0x02;
    // The longest state name whose state functions run: the name and its longest suffix fit 256 bytes.
    static constexpr uint32_t kMaxStateNameLength = 247;
    // The most initial values one record can carry (a count byte).
    static constexpr uint32_t kMaxInitialValues = 255;

    typedef StringHashTable<AIVariable, kMemoryTagAI> InitialValueTable;

    // No model, enabled, no owner, no state.
    AIModelInstance();
    // Releases the model; the variables and initial values go.
    ~AIModelInstance();
    AIModelInstance(const AIModelInstance&) = delete;
    AIModelInstance& operator=(const AIModelInstance&) = delete;

    // --- Model, owners and flags ---
    // Takes the model (a reference; the old one released), enters no state but the model's initial state's
    // index, and rebuilds the variables; nothing when it is the current model.
    void SetModel(AIModel* model);
    AIModel* GetModel() const { return m_model; }
    void SetOwnerObject(Object* object) { m_ownerObject = object; }
    Object* GetOwnerObject() const { return m_ownerObject; }
    void SetOwnerUser(GamePlayer* user) { m_ownerUser = user; }
    GamePlayer* GetOwnerUser() const { return m_ownerUser; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsEnabled() const { return (m_flags & kFlagEnabled) != 0; }
    bool IsInitialized() const { return (m_flags & kFlagInitialized) != 0; }
    void SetEnabled(bool enabled);
    // Index of the current state in the model's state table; -1 for none.
    int32_t GetCurrentState() const { return m_currentState; }
    void SetCurrentState(int32_t index) { m_currentState = index; }

    // --- Running (each Lua call through the running stack; false without a current game) ---
    // The first-run sequence, once: onInit, onActivate (an active owner object only), the initial state.
    bool Initialize();
    // Runs the handler (initialising the instance first); false for a missing handler, a disabled instance,
    // a failed call.
    bool CallHandler(const char* name, uint32_t argumentCount, const AIVariable* arguments);
    // Leaves the current state (a failing onLeave keeps it) and enters the named one; the current state
    // runs nothing and answers true.
    bool ChangeState(const char* name);
    // Run the Lua function named by the state name and "_onEnter", "_onLoop" or "_onLeave"; false for a
    // name over kMaxStateNameLength characters.
    bool RunStateOnEnter(const char* name);
    bool RunStateOnLoop(const char* name);
    bool RunStateOnLeave(const char* name);
    // onActivate (or the first-run sequence); onDeactivate for an initialised instance.
    void Activate();
    void Deactivate();
    // One frame: the first-run sequence alone on the first; then onEnterFrame and the current state's
    // onLoop. False for a disabled instance.
    bool Update();
    // Rebuilds the variables and clears the initialised flag (the state stays, to be left first). True.
    bool Reset();

    // --- Variables and initial values ---
    // The variables rebuilt from the model's templates, each taking the initial value of its name when
    // there is one.
    void ResetVariables();
    uint32_t GetVariableCount() const { return m_variables.GetCount(); }
    AIVariable& GetVariableAt(uint32_t index) { return m_variables[index]; }
    // The running variable the model declares under that name, or null.
    AIVariable* FindVariable(const String& name);
    const InitialValueTable& GetInitialValues() const { return m_initialValues; }
    // Replaces the initial values with copies of the other instance's (nothing for null or this one).
    void CopyInitialValuesFrom(const AIModelInstance* other);
    // The initial values as a record: a count byte, then a name and a value stream each. False, writing
    // nothing, with a warning, for more than kMaxInitialValues.
    bool WriteInitialValues(File& file) const;
    // Reads one group of initial values (format version 3 on), two (older ones); values must end by the
    // offset end. False at the first name the model does not declare or that was already read.
    bool ReadInitialValues(File& file, uint8_t version, uint32_t end = 0xFFFFFFFFu);
    // Every object reference to the object, at any depth, becomes the empty one.
    void ClearObjectReferences(const Object* object);

    // --- The running stack ---
    static bool PushRunning(AIModelInstance* instance);
    static void PopRunning();
    // The instance whose code runs now (the top), or null.
    static AIModelInstance* GetCurrent();
    // Whether the instance stands anywhere on the stack.
    static bool IsRunning(const AIModelInstance* instance);
    static uint32_t GetRunningCount();
    // Empties the stack and frees its storage.
    static void FreeRunningStack();

private:
    // PushRunning, leaving `this` to the call about to run when setsLuaThis is false; `engine` is the current
    // game's AI engine once the instance is pushed (null without a current game).
    static bool PushRunning(AIModelInstance* instance, bool setsLuaThis, AIEngine*& engine);
    // One Lua call of the model's function on behalf of this instance, through the running stack; key, when
    // given, is a String holding the name (the handler's key in the model's table).
    bool RunLuaFunction(const char* name, uint32_t argumentCount, const AIVariable* arguments,
                        const String* key = nullptr);
    // Runs the state function of the name and suffix.
    bool RunStateFunction(const char* name, const char* suffix);
    // Calls a built-in event's handler when the model has one not flagged as the application's or empty.
    void CallBuiltInHandler(const char* name);
    // The flags of the state at the index (0 when none).
    uint8_t GetStateFlags(int32_t index) const;

    AIModel* m_model;
    uint32_t m_flags;
    Object* m_ownerObject;
    GamePlayer* m_ownerUser;
    int32_t m_currentState;
    // The index in the model's handler table of the handler CallHandler found last: tried first, and kept
    // only while the key there is still the name called.
    uint32_t m_lastHandler;
    Array<AIVariable, kMemoryTagAI> m_variables;
    InitialValueTable m_initialValues;
};

}  // namespace EngineCore
}  // namespace Nalvora
