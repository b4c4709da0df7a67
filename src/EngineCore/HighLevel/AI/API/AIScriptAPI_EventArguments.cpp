// The one marshalling of event arguments (see the header) and the log texts of each event entry.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace {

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

void LogEventArgument(const EventArgumentRules& rules, const char* text) {
    if (rules.logsErrors) {
        Log::Error(kLogCategoryScripting, text);
    } else {
        Log::Warning(kLogCategoryScripting, text);
    }
}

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

}  // namespace EngineCore
}  // namespace Nalvora
