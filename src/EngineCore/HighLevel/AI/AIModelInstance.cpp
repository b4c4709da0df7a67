// An AI model running for an object or a user: its first-run sequence, handlers, states and frames through
// the running stack, its variables and initial values.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

typedef Array<AIModelInstance*, kMemoryTagAI> RunningStackArray;

// Made on first use and never destroyed: an exit() in the middle of a call must not free it under a user
// that runs later (FreeRunningStack gives its storage back at shutdown).
RunningStackArray& RunningStack() {
    alignas(RunningStackArray) static unsigned char storage[sizeof(RunningStackArray)];
    static RunningStackArray* const stack = new (storage) RunningStackArray();
    return *stack;
}

// The current game's AI engine (the Kernel keeps it with the current game).
AIEngine* GetCurrentAIEngine() { return AIEngine::GetCurrent(); }

// Whether the key holds exactly the text (a byte loop: handler names are short).
bool IsKeyText(const String& key, const char* text) {
    const uint32_t length = key.GetLength();
    const char* bytes = key.GetBuffer();
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != text[i] || text[i] == '\0') return false;
    }
    return text[length] == '\0';
}

// PushRunning and PopRunning, inline in RunLuaFunction: every handler call goes through them.
[[gnu::always_inline]] inline bool PushInstance(AIModelInstance* instance, bool setsLuaThis, AIEngine*& engine) {
    engine = GetCurrentAIEngine();
    if (engine == nullptr) return false;
    RunningStackArray& stack = RunningStack();
    // An outermost call starts with an empty string pool.
    if (stack.IsEmpty() && !engine->ResetStringPool()) return false;
    if (instance == nullptr) return false;
    if (stack.Add(instance) == RunningStackArray::kInvalidIndex) return false;
    AIEngine* const pushing = engine;
    AIModel* model = instance->GetModel();
    if (model != nullptr && !pushing->IsModelRegistered(model)) {
        pushing->RegisterAIModel(model);
        // The model's chunks ran: the current game is asked again.
        engine = GetCurrentAIEngine();
    }
    pushing->SetCurrentInstance(instance, setsLuaThis);
    return true;
}

[[gnu::always_inline]] inline void PopInstance() {
    RunningStackArray& stack = RunningStack();
    // The outermost call empties the stack without moving anything.
    if (stack.GetCount() == 1) {
        stack.RemoveAll(false, false);
    } else if (!stack.IsEmpty()) {
        stack.RemoveAt(stack.GetCount() - 1);
    }
    AIEngine* engine = GetCurrentAIEngine();
    if (engine == nullptr) return;
    if (stack.IsEmpty()) {
        engine->EndCall();
    } else {
        engine->SetCurrentInstance(stack[stack.GetCount() - 1]);
    }
}

}  // namespace

// --- Life ---

AIModelInstance::AIModelInstance()
    : m_model(nullptr),
      m_flags(kFlagEnabled),
      m_ownerObject(nullptr),
      m_ownerUser(nullptr),
      m_currentState(-1),
      m_lastHandler(0xFFFFFFFFu) {}

AIModelInstance::~AIModelInstance() {
    if (m_model != nullptr) m_model->Release();
    m_model = nullptr;
    m_variables.RemoveAll(true, true);
    m_initialValues.Clear(true);
}

void AIModelInstance::SetModel(AIModel* model) {
    if (model == m_model) return;
    if (model != nullptr) model->AddRef();
    if (m_model != nullptr) m_model->Release();
    m_model = model;
    m_currentState = -1;
    uint32_t index;
    if (model != nullptr && !model->GetInitialState().IsEmpty() &&
        model->GetStates().Find(model->GetInitialState(), index)) {
        m_currentState = static_cast<int32_t>(index);
    }
    ResetVariables();
}

void AIModelInstance::SetEnabled(bool enabled) {
    m_flags = enabled ? (m_flags | kFlagEnabled) : (m_flags & ~kFlagEnabled);
}

// --- Running ---

uint8_t AIModelInstance::GetStateFlags(int32_t index) const {
    if (m_model == nullptr || index < 0 || static_cast<uint32_t>(index) >= m_model->GetStates().GetCount()) return 0;
    return m_model->GetStates().GetValueAt(static_cast<uint32_t>(index)).flags;
}

// Inline in its callers here, its only ones: a handler call goes through it.
[[gnu::always_inline]] inline bool AIModelInstance::RunLuaFunction(const char* name, uint32_t argumentCount,
                                                                   const AIVariable* arguments, const String* key) {
    // `this` is pointed at the model's table by the call itself.
    AIEngine* engine = nullptr;
    if (m_model == nullptr || !PushInstance(this, false, engine)) return false;
    // A model that could not enter Lua runs nothing, not even what another table holds under its name.
    const bool isRun = engine != nullptr && engine->CallModelFunction(this, name, argumentCount, arguments, key);
    PopInstance();
    return isRun;
}

void AIModelInstance::CallBuiltInHandler(const char* name) {
    uint32_t index;
    if (m_model == nullptr || !m_model->GetHandlers().Find(String::Wrap(name), index)) return;
    if ((m_model->GetHandlers().GetValueAt(index).flags & (kAIHandlerFlagUser | kAIHandlerFlagEmpty)) != 0) return;
    CallHandler(name, 0, nullptr);
}

bool AIModelInstance::Initialize() {
    if (IsInitialized()) return true;
    // Set first, so that the handlers run below do not start the sequence again.
    m_flags |= kFlagInitialized;
    // An instance reset while in a state leaves it first.
    if (m_model != nullptr && m_currentState >= 0 &&
        static_cast<uint32_t>(m_currentState) < m_model->GetStates().GetCount() &&
        !m_model->GetInitialState().IsEmpty() && (GetStateFlags(m_currentState) & kAIStateFlagEmptyOnLeave) == 0) {
        RunStateOnLeave(m_model->GetStates().GetKeyAt(static_cast<uint32_t>(m_currentState)).GetBuffer());
    }
    m_currentState = -1;
    CallBuiltInHandler("onInit");
    if (m_ownerObject != nullptr && (m_ownerObject->GetState() & kObjectStateActive) != 0)
        CallBuiltInHandler("onActivate");
    if (m_model != nullptr && !m_model->GetInitialState().IsEmpty()) {
        // A copy: the handlers above may reload the model.
        const String initial = m_model->GetInitialState();
        ChangeState(initial.GetBuffer());
    }
    return true;
}

bool AIModelInstance::CallHandler(const char* name, uint32_t argumentCount, const AIVariable* arguments) {
    if (name == nullptr || !IsEnabled() || m_model == nullptr) return false;
    // Keys are unique: the key at the last index holding the name is the one a look-up would find.
    const AIHandlerTable& handlers = m_model->GetHandlers();
    uint32_t index = m_lastHandler;
    if (index >= handlers.GetCount() || !IsKeyText(handlers.GetKeyAt(index), name)) {
        if (!handlers.Find(String::Wrap(name), index)) return false;
        m_lastHandler = index;
    }
    if (IsInitialized()) return RunLuaFunction(name, argumentCount, arguments, &handlers.GetKeyAt(index));
    // The first-run sequence may change the model's tables: the name goes on alone.
    Initialize();
    return RunLuaFunction(name, argumentCount, arguments);
}

bool AIModelInstance::ChangeState(const char* name) {
    uint32_t target;
    if (name == nullptr || m_model == nullptr || !m_model->GetStates().Find(String::Wrap(name), target)) return false;
    if (!IsEnabled()) return false;
    if (!IsInitialized()) Initialize();
    // The first-run sequence may have changed the model's tables.
    if (m_model == nullptr || !m_model->GetStates().Find(String::Wrap(name), target)) return true;
    if (static_cast<int32_t>(target) == m_currentState) return true;
    if (m_currentState >= 0 && static_cast<uint32_t>(m_currentState) < m_model->GetStates().GetCount() &&
        (GetStateFlags(m_currentState) & kAIStateFlagEmptyOnLeave) == 0) {
        if (!RunStateOnLeave(m_model->GetStates().GetKeyAt(static_cast<uint32_t>(m_currentState)).GetBuffer()))
            return false;
    }
    m_currentState = static_cast<int32_t>(target);
    if ((GetStateFlags(m_currentState) & kAIStateFlagEmptyOnEnter) != 0) return true;
    return RunStateOnEnter(name);
}

// The name is copied into the function's own buffer before anything runs.
bool AIModelInstance::RunStateFunction(const char* name, const char* suffix) {
    if (name == nullptr || KernelServices::GetCurrentGame() == nullptr) return false;
    // A longer name has no function the buffer could name.
    if (std::strlen(name) > kMaxStateNameLength) return false;
    char function[256];
    std::snprintf(function, sizeof(function), "%s%s", name, suffix);
    return RunLuaFunction(function, 0, nullptr);
}

bool AIModelInstance::RunStateOnEnter(const char* name) { return RunStateFunction(name, "_onEnter"); }
bool AIModelInstance::RunStateOnLoop(const char* name) { return RunStateFunction(name, "_onLoop"); }
bool AIModelInstance::RunStateOnLeave(const char* name) { return RunStateFunction(name, "_onLeave"); }

void AIModelInstance::Activate() {
    if (!IsInitialized()) {
        Initialize();
        return;
    }
    CallBuiltInHandler("onActivate");
}

void AIModelInstance::Deactivate() {
    if (IsInitialized()) CallBuiltInHandler("onDeactivate");
}

bool AIModelInstance::Update() {
    if (!IsEnabled()) return false;
    if (!IsInitialized()) {
        Initialize();
        return true;
    }
    CallBuiltInHandler("onEnterFrame");
    // Read after onEnterFrame, which may have reset the instance.
    if (m_model != nullptr && m_currentState >= 0 &&
        static_cast<uint32_t>(m_currentState) < m_model->GetStates().GetCount() &&
        (GetStateFlags(m_currentState) & kAIStateFlagEmptyOnLoop) == 0) {
        RunStateOnLoop(m_model->GetStates().GetKeyAt(static_cast<uint32_t>(m_currentState)).GetBuffer());
    }
    return true;
}

bool AIModelInstance::Reset() {
    ResetVariables();
    m_flags &= ~kFlagInitialized;
    return true;
}

// --- Variables and initial values ---

void AIModelInstance::ResetVariables() {
    m_variables.RemoveAll(false, true);
    if (m_model == nullptr) return;
    const AIVariableTemplateTable& templates = m_model->GetVariables();
    const uint32_t count = templates.GetCount();
    if (m_variables.GetCapacity() < count) m_variables.Grow(count - m_variables.GetCapacity());
    uint32_t index;
    for (uint32_t i = 0; i < count; ++i) {
        const AIVariable& source = m_initialValues.Find(templates.GetKeyAt(i), index)
                                       ? m_initialValues.GetValueAt(index)
                                       : templates.GetValueAt(i).value;
        // Element i belongs to template i: a variable that finds no room ends the list there.
        if (m_variables.Add(source) == Array<AIVariable, kMemoryTagAI>::kInvalidIndex) break;
        AIVariable& variable = m_variables[i];
        XMLObject* document = variable.GetXMLValue();
        if (document != nullptr && document->IsEmpty()) document->AppendChild("xml", "");
    }
}

AIVariable* AIModelInstance::FindVariable(const String& name) {
    uint32_t index;
    if (m_model == nullptr || !m_model->GetVariables().Find(name, index) || index >= m_variables.GetCount())
        return nullptr;
    return &m_variables[index];
}

void AIModelInstance::CopyInitialValuesFrom(const AIModelInstance* other) {
    // Copying from itself would empty the source first.
    if (other == nullptr || other == this) return;
    m_initialValues.Clear(false);
    const InitialValueTable& values = other->m_initialValues;
    m_initialValues.Reserve(values.GetCount());
    for (uint32_t i = 0; i < values.GetCount(); ++i) m_initialValues.Add(values.GetKeyAt(i), values.GetValueAt(i));
}

bool AIModelInstance::WriteInitialValues(File& file) const {
    const uint32_t count = m_initialValues.GetCount();
    if (count > kMaxInitialValues) {
        Log::WarningF(kLogCategoryLoadSave, "AIModel instance '%s': %u initial values cannot be saved (at most %u)",
                      m_model != nullptr ? PrintableText(m_model->GetName()).GetBuffer() : "", count,
                      kMaxInitialValues);
        return false;
    }
    file.WriteUInt8(static_cast<uint8_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        file.WriteString(m_initialValues.GetKeyAt(i));
        m_initialValues.GetValueAt(i).Write(file);
    }
    return true;
}

bool AIModelInstance::ReadInitialValues(File& file, uint8_t version, uint32_t end) {
    const uint32_t groups = version >= 3 ? 1 : 2;
    String name;
    uint32_t index;
    for (uint32_t group = 0; group < groups; ++group) {
        uint8_t count = 0;
        file.ReadUInt8(count);
        for (uint32_t i = 0; i < count; ++i) {
            file.ReadStringWithin(name, end);
            if (file.HasReadFailed() || m_model == nullptr || !m_model->GetVariables().Find(name, index)) return false;
            if (!m_initialValues.InsertEmpty(name, index)) return false;
            m_initialValues.GetValueAt(index).Read(file, end);
        }
    }
    return true;
}

void AIModelInstance::ClearObjectReferences(const Object* object) {
    for (AIVariable& variable : m_variables) AIVariable::ClearObjectReferences(variable, object);
}

// --- The running stack ---

bool AIModelInstance::PushRunning(AIModelInstance* instance) {
    AIEngine* engine = nullptr;
    return PushRunning(instance, true, engine);
}

bool AIModelInstance::PushRunning(AIModelInstance* instance, bool setsLuaThis, AIEngine*& engine) {
    return PushInstance(instance, setsLuaThis, engine);
}

void AIModelInstance::PopRunning() { PopInstance(); }

AIModelInstance* AIModelInstance::GetCurrent() {
    const RunningStackArray& stack = RunningStack();
    return stack.IsEmpty() ? nullptr : stack[stack.GetCount() - 1];
}

bool AIModelInstance::IsRunning(const AIModelInstance* instance) {
    for (const AIModelInstance* running : RunningStack()) {
        if (running == instance) return true;
    }
    return false;
}

uint32_t AIModelInstance::GetRunningCount() { return RunningStack().GetCount(); }

void AIModelInstance::FreeRunningStack() { RunningStack().Clear(); }

}  // namespace EngineCore
}  // namespace Nalvora
