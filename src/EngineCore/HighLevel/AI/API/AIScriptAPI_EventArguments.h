// The extra arguments of an event, read from a script's Lua stack or a plug-in's array and given either to the
// message being built in the game's AIMessageManager or to the values of a handler call made at once. Every
// event entry of the object, scene and user packages, the object natives, and the plug-in forms of the ai
// package, go through MarshalEventArguments; each names the two texts it logs for what an event cannot carry,
// and their level. The same two argument forms feed the one rule by which a value is stored into an AI
// variable of a given type (AssignValueMatching).
//
// Booleans, numbers and strings go as themselves; nil as no object; a handle of an object as that object. A
// handle of another kind (or one naming nothing) and any other type (table, function, full userdata, thread)
// are left out with their log line, so later arguments move up one place, unless the caller asks for a bad
// handle to still take its place as no object. Allocates nothing; main thread only (inside AI calls).
#pragma once

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIMessageManager;
class Object;

// What an event entry logs, in category kLogCategoryScripting, for the arguments it leaves out.
struct EventArgumentRules {
    const char* unsupportedHandle;    // a handle that names no object
    const char* unsupportedArgument;  // a table, function, full userdata or thread
    bool logsErrors;                  // Log::Error; otherwise Log::Warning
    bool keepsBadHandles;             // a bad handle goes as no object (after its log line)
};

// The rules of the entries: object.sendEvent, object.sendEventImmediate, object.postEvent (the same texts
// without prefix, errors), the scene and user queued events (without prefix, warnings),
// user.sendEventImmediate, and ai.sendEvent and ai.postEvent (script and plug-in forms, bad handles kept).
extern const EventArgumentRules kObjectSendEventRules;
extern const EventArgumentRules kObjectSendEventImmediateRules;
extern const EventArgumentRules kObjectPostEventRules;
extern const EventArgumentRules kQueuedEventWarningRules;
extern const EventArgumentRules kUserSendEventImmediateRules;
extern const EventArgumentRules kAIEventRules;

// Where the arguments go: the pending arguments of a message, or the values of a handler call (at most their
// capacity; later arguments are not read).
class EventArgumentSink {
public:
    explicit EventArgumentSink(AIMessageManager& manager) : m_manager(&manager) {}
    EventArgumentSink(AIVariable* values, uint32_t capacity) : m_values(values), m_capacity(capacity) {}

    bool IsFull() const { return m_manager == nullptr && m_count >= m_capacity; }
    // The values filled (0 for a message).
    uint32_t GetCount() const { return m_count; }

    void AddObject(const Object* object);
    void AddBoolean(bool value);
    void AddNumber(float value);
    void AddString(const char* text);

private:
    AIMessageManager* m_manager = nullptr;
    AIVariable* m_values = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

// Logs the text by the rules' level.
void LogEventArgument(const EventArgumentRules& rules, const char* text);

// The arguments of a Lua call, in the form MarshalEventArguments reads (NativeArguments is the other form).
class LuaEventArguments {
public:
    explicit LuaEventArguments(lua_State* state) : m_state(state) {}
    uint32_t GetCount() const { return static_cast<uint32_t>(lua_gettop(m_state)); }
    ScriptArgumentType GetType(uint32_t position) const {
        return GetScriptArgumentType(m_state, static_cast<int>(position));
    }
    bool ReadBoolean(uint32_t position) const { return ReadScriptBoolean(m_state, static_cast<int>(position)); }
    float ReadNumber(uint32_t position) const { return ReadScriptNumber(m_state, static_cast<int>(position)); }
    const char* ReadString(uint32_t position) const { return ReadScriptString(m_state, static_cast<int>(position)); }
    // A number, or a string that the interpreter reads as one.
    bool IsNumeric(uint32_t position) const { return lua_isnumber(m_state, static_cast<int>(position)) != 0; }
    template <typename T>
    T* ReadHandleObject(uint32_t position, AIHandleKind kind) const {
        return GetScriptHandleObject<T>(m_state, static_cast<int>(position), kind);
    }
    bool ReadHandle(uint32_t position, uint32_t acceptedKinds, uint32_t& kind, void*& object) const {
        return GetScriptHandleArgument(m_state, static_cast<int>(position), acceptedKinds, kind, object);
    }

private:
    lua_State* m_state;
};

// Gives the arguments from the position `first` to the last (positions from 1) to the sink by the rules.
template <typename Arguments>
void MarshalEventArguments(const Arguments& arguments, uint32_t first, EventArgumentSink& sink,
                           const EventArgumentRules& rules) {
    const uint32_t last = arguments.GetCount();
    for (uint32_t position = first; position <= last && !sink.IsFull(); ++position) {
        switch (arguments.GetType(position)) {
            case kScriptArgumentNil:
                sink.AddObject(nullptr);
                break;
            case kScriptArgumentBoolean:
                sink.AddBoolean(arguments.ReadBoolean(position));
                break;
            case kScriptArgumentNumber:
                sink.AddNumber(arguments.ReadNumber(position));
                break;
            case kScriptArgumentString:
                sink.AddString(arguments.ReadString(position));
                break;
            case kScriptArgumentHandle: {
                const Object* object = arguments.template ReadHandleObject<Object>(position, kAIHandleKindObject);
                if (object != nullptr) {
                    sink.AddObject(object);
                } else {
                    LogEventArgument(rules, rules.unsupportedHandle);
                    if (rules.keepsBadHandles) sink.AddObject(nullptr);
                }
                break;
            }
            default:
                LogEventArgument(rules, rules.unsupportedArgument);
                break;
        }
    }
}

// Whether the argument is a number, or a string that is a number as a whole (trailing blanks allowed).
inline bool IsNumericArgument(const LuaEventArguments& arguments, uint32_t position) {
    return arguments.IsNumeric(position);
}
inline bool IsNumericArgument(const NativeArguments& arguments, uint32_t position) {
    return arguments.Get(position).IsNumeric();
}

// The value-fits-type rule: stores the argument at the position into the variable when it fits the variable's
// type, which never changes: a numeric argument into a number; a string or number (as its text) into a
// string; a boolean into a boolean; a handle of a table, hash table or document into one of the same type (a
// copy; a table given its own table stays as it is); a handle of an object, or nil, into an object reference.
// True when stored; anything else leaves the variable and gives false. For LuaEventArguments and
// NativeArguments.
template <typename Arguments>
bool AssignValueMatching(const Arguments& arguments, uint32_t position, AIVariable& variable);

// The rule by which a value of any type is stored into a table element or a hash table value, whatever it
// held: a boolean, number or string as itself (a string copied, no text as the empty text); a handle of an
// object as a reference to it, of a table, hash table or document as a deep copy (safe when the source lies
// inside the value it replaces); nil, a missing argument and any other type as the empty object reference,
// which reads back as nil. A handle that names nothing, or a thing of another kind, leaves the value as it
// was (a value just made stays nil). For LuaEventArguments and NativeArguments. Always inline for the values a
// table holds most (one call per element written), so that a native's arguments stay in registers; handles are
// resolved out of line.
template <typename Arguments>
void StoreHandleArgument(const Arguments& arguments, uint32_t position, AIVariable& value);
// The same for a plug-in's argument: its value alone goes out of line, so that a native's arguments need not be
// kept in memory for the call.
void StoreHandleArgument(const Q3VX::AIVariable& argument, AIVariable& value);
inline void StoreHandleArgument(const NativeArguments& arguments, uint32_t position, AIVariable& value) {
    StoreHandleArgument(arguments.Get(position), value);
}
template <typename Arguments>
[[gnu::always_inline]] inline void StoreValueArgument(const Arguments& arguments, uint32_t position, AIVariable& value) {
    switch (arguments.GetType(position)) {
        case kScriptArgumentBoolean:
            value.SetBooleanValue(arguments.ReadBoolean(position));
            return;
        case kScriptArgumentNumber:
            value.SetNumberValue(arguments.ReadNumber(position));
            return;
        case kScriptArgumentString: {
            const char* text = arguments.ReadString(position);
            value.SetStringBytes(text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0);
            return;
        }
        case kScriptArgumentHandle:
            StoreHandleArgument(arguments, position, value);
            return;
        default:
            value.SetObjectValue(nullptr);
            return;
    }
}

// Queues an event for the target (an object, a user or a scene) in the current game's message queue: the event
// name at eventPosition (pushed with no bytes when it has no text), then the arguments behind it, closed into a
// message of the kind for the AI model of that name, sent this frame or posted after the delay. Nothing without
// a current game or a target.
template <typename Arguments, typename Target>
void QueueEvent(const Arguments& arguments, const Target* target, const String& model, uint32_t eventPosition,
                uint8_t kind, const EventArgumentRules& rules, bool isPosted = false, float delay = 0.0f) {
    AIMessageManager* manager = CurrentGameMessageManager();
    if (manager == nullptr || target == nullptr) return;
    manager->PushStringArgument(arguments.ReadString(eventPosition));
    EventArgumentSink sink(*manager);
    MarshalEventArguments(arguments, eventPosition + 1, sink, rules);
    if (isPosted) {
        manager->PostMessage(target, model, kind, delay);
    } else {
        manager->SendMessage(target, model, kind);
    }
}
// The same for the AI model named at modelPosition. A name without text (neither a string nor a number) sends
// nothing and leaves nothing pending.
template <typename Arguments, typename Target>
void QueueEventForModel(const Arguments& arguments, const Target* target, uint32_t modelPosition,
                        uint32_t eventPosition, uint8_t kind, const EventArgumentRules& rules, bool isPosted = false,
                        float delay = 0.0f) {
    const char* model = arguments.ReadString(modelPosition);
    if (model == nullptr) return;
    const WrappedString name(model);
    QueueEvent(arguments, target, name.Get(), eventPosition, kind, rules, isPosted, delay);
}

// One event for several targets (a series): the event name at eventPosition and the arguments behind it are
// pushed once, at the first Send, and every message carries them as they are; the series ends, the arguments
// dropped, when this goes. So a bad argument is logged once per series. Nothing without a current game.
template <typename Arguments>
class QueuedEventSeries {
public:
    QueuedEventSeries(const Arguments& arguments, uint32_t eventPosition, const EventArgumentRules& rules)
        : m_arguments(arguments),
          m_rules(rules),
          m_manager(CurrentGameMessageManager()),
          m_eventPosition(eventPosition) {}
    ~QueuedEventSeries() {
        if (m_isPushed) m_manager->EndSeries();
    }
    QueuedEventSeries(const QueuedEventSeries&) = delete;
    QueuedEventSeries& operator=(const QueuedEventSeries&) = delete;

    // A message of the kind for the target's AI model of that name.
    template <typename Target>
    void Send(const Target* target, const String& model, uint8_t kind) {
        if (m_manager == nullptr || target == nullptr) return;
        if (!m_isPushed) {
            m_isPushed = true;
            m_manager->PushStringArgument(m_arguments.ReadString(m_eventPosition));
            EventArgumentSink sink(*m_manager);
            MarshalEventArguments(m_arguments, m_eventPosition + 1, sink, m_rules);
        }
        m_manager->SendMessageInSeries(target, model, kind);
    }

private:
    const Arguments& m_arguments;
    const EventArgumentRules& m_rules;
    AIMessageManager* m_manager;
    uint32_t m_eventPosition;
    bool m_isPushed = false;
};

// The script forms of the two.
template <typename Target>
void QueueScriptEvent(lua_State* state, const Target* target, const String& model, int eventPosition, uint8_t kind,
                      const EventArgumentRules& rules, bool isPosted = false, float delay = 0.0f) {
    QueueEvent(LuaEventArguments(state), target, model, static_cast<uint32_t>(eventPosition), kind, rules, isPosted,
               delay);
}
template <typename Target>
void QueueScriptEvent(lua_State* state, const Target* target, int modelPosition, int eventPosition, uint8_t kind,
                      const EventArgumentRules& rules, bool isPosted = false, float delay = 0.0f) {
    QueueEventForModel(LuaEventArguments(state), target, static_cast<uint32_t>(modelPosition),
                       static_cast<uint32_t>(eventPosition), kind, rules, isPosted, delay);
}

}  // namespace EngineCore
}  // namespace Nalvora
