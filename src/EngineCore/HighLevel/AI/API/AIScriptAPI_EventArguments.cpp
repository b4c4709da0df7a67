// The one marshalling of event arguments (see the header), the log texts of each event entry, and the rule by
// which an argument is stored into an AI variable.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// These two texts carry no function name and serve three of the rule sets below, so a log line
// made from them does not by itself tell which entry it came from; the other sets spell out their
// function in the text.
constexpr const char* kUnsupportedHandle = "Unsupported handle argument type : only use object handles";
constexpr const char* kUnsupportedArgument = "Unsupported argument : please contact support (because it should be)";

}  // namespace

const EventArgumentRules kObjectSendEventRules = {
    "object.sendEvent: Unsupported handle argument type : only use object handles",
    "object.sendEvent: Unsupported argument : please contact support (because it should be)", true, false};
const EventArgumentRules kObjectSendEventImmediateRules = {
    "object.sendEventImmediate: Unsupported handle argument type : only use object handles",
    "object.sendEventImmediate: Unsupported argument : please contact support (because it should be)", true, false};
const EventArgumentRules kObjectPostEventRules = {kUnsupportedHandle, kUnsupportedArgument, true, false};
const EventArgumentRules kQueuedEventWarningRules = {kUnsupportedHandle, kUnsupportedArgument, false, false};
const EventArgumentRules kUserSendEventImmediateRules = {
    "user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles",
    "user.sendEventImmediate ( ) : Unsupported argument : please contact support (because it should be)", true,
    false};
const EventArgumentRules kAIEventRules = {kUnsupportedHandle, kUnsupportedArgument, true, true};

// The rules decide only the severity here. The text comes from the caller, who picks the one that
// fits the argument.
void LogEventArgument(const EventArgumentRules& rules, const char* text) {
    if (rules.logsErrors) {
        Log::Error(kLogCategoryScripting, text);
    } else {
        Log::Warning(kLogCategoryScripting, text);
    }
}

// With a manager the argument is pushed there and the sink's own count and capacity play no part.
// Without one it goes into the array, where m_count is both the number stored and the next free
// index. An argument past the capacity is dropped without a sign to the caller: with a capacity of
// 2, the third add leaves m_count at 2.
void EventArgumentSink::AddObject(const Object* object) {
    if (m_manager != nullptr) {
        m_manager->PushObjectArgument(object);
    } else if (m_count < m_capacity) {
        m_values[m_count++].SetObjectValue(object);
    }
}

void EventArgumentSink::AddBoolean(bool value) {
    if (m_manager != nullptr) {
        m_manager->PushBooleanArgument(value);
    } else if (m_count < m_capacity) {
        m_values[m_count++].SetBooleanValue(value);
    }
}

void EventArgumentSink::AddNumber(float value) {
    if (m_manager != nullptr) {
        m_manager->PushNumberArgument(value);
    } else if (m_count < m_capacity) {
        m_values[m_count++].SetNumberValue(value);
    }
}

void EventArgumentSink::AddString(const char* text) {
    if (m_manager != nullptr) {
        m_manager->PushStringArgument(text);
    } else if (m_count < m_capacity) {
        m_values[m_count++].SetStringValue(String::Wrap(text));
    }
}

// The type the variable already has decides what it accepts, and a successful store keeps to that
// type. Each check comes before its setter, so false means the variable still holds its old value.
template <typename Arguments>
bool AssignValueMatching(const Arguments& arguments, uint32_t position, AIVariable& variable) {
    switch (variable.GetType()) {
        case kAIVariableTypeNumber:
            if (!IsNumericArgument(arguments, position)) return false;
            variable.SetNumberValue(arguments.ReadNumber(position));
            return true;
        case kAIVariableTypeString: {
            // A number is accepted too and stored as the text ReadString gives for it; a boolean,
            // nil or handle is refused.
            const ScriptArgumentType type = arguments.GetType(position);
            if (type != kScriptArgumentString && type != kScriptArgumentNumber) return false;
            variable.SetStringValue(String::Wrap(arguments.ReadString(position)));
            return true;
        }
        case kAIVariableTypeBoolean:
            // Nothing is converted to a boolean: the number 1 or a nil is refused.
            if (arguments.GetType(position) != kScriptArgumentBoolean) return false;
            variable.SetBooleanValue(arguments.ReadBoolean(position));
            return true;
        case kAIVariableTypeTable:
            if (const AIVariableArray* table =
                    arguments.template ReadHandleObject<AIVariableArray>(position, kAIHandleKindTable)) {
                variable.CopyTable(*table);
                return true;
            }
            return false;
        case kAIVariableTypeHashTable:
            if (const AIVariableHashTable* table =
                    arguments.template ReadHandleObject<AIVariableHashTable>(position, kAIHandleKindHashTable)) {
                variable.SetHashTableValue(table);
                return true;
            }
            return false;
        case kAIVariableTypeXML:
            if (const XMLObject* document =
                    arguments.template ReadHandleObject<XMLObject>(position, kAIHandleKindXMLObject)) {
                variable.SetXMLValue(document);
                return true;
            }
            return false;
        case kAIVariableTypeObject:
            // Nil has to be tested before the handle, because a null object from the handle read
            // below means refusal. So nil clears the variable and returns true, while a bad handle
            // leaves it alone and returns false.
            if (arguments.GetType(position) == kScriptArgumentNil) {
                variable.SetObjectValue(nullptr);
                return true;
            }
            if (const Object* object = arguments.template ReadHandleObject<Object>(position, kAIHandleKindObject)) {
                variable.SetObjectValue(object);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The template's body is in this file, so another file can link only against the readers
// instantiated here; a new kind of argument reader needs its own line.
template bool AssignValueMatching(const LuaEventArguments&, uint32_t, AIVariable&);
template bool AssignValueMatching(const NativeArguments&, uint32_t, AIVariable&);

// Unlike AssignValueMatching, the kind of the handle decides what is stored, and the variable's
// earlier type is not looked at.
template <typename Arguments>
void StoreHandleArgument(const Arguments& arguments, uint32_t position, AIVariable& value) {
    uint32_t kind = 0;
    void* object = nullptr;
    const uint32_t storable =
        ScriptHandleKinds(kAIHandleKindObject, kAIHandleKindTable, kAIHandleKindHashTable, kAIHandleKindXMLObject);
    // When the read refuses the argument, the value stays as it was and the caller is not told, so
    // a caller that needs a known result must set it beforehand.
    if (!arguments.ReadHandle(position, storable, kind, object)) return;
    switch (kind) {
        case kAIHandleKindObject:
            value.SetObjectValue(static_cast<const Object*>(object));
            break;
        case kAIHandleKindTable:
            value.CopyTable(*static_cast<const AIVariableArray*>(object));
            break;
        case kAIHandleKindHashTable:
            value.SetHashTableValue(static_cast<const AIVariableHashTable*>(object));
            break;
        // Only an XML object can be left here, because the mask admits just four kinds. A kind
        // added to the mask needs its own case, or its pointer would be cast to XMLObject.
        default:
            value.SetXMLValue(static_cast<const XMLObject*>(object));
            break;
    }
}

template void StoreHandleArgument(const LuaEventArguments&, uint32_t, AIVariable&);

// The single variable is treated as an argument list of length one, and positions count from 1.
// This call also instantiates the template for NativeArguments.
void StoreHandleArgument(const Q3VX::AIVariable& argument, AIVariable& value) {
    StoreHandleArgument<NativeArguments>(NativeArguments(1, &argument), 1, value);
}

}  // namespace EngineCore
}  // namespace Nalvora
