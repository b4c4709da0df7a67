// The ai package's functions for linked-in native plug-ins: the running instance's owner, its events and
// state changes, native calls by number and its variables, on plug-in values.
#include "EngineCore/HighLevel/AI/API/PluginAI.h"

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The argument at the index, nil past the count or without arguments.
Q3VX::AIVariable ArgumentAt(int argumentCount, const Q3VX::AIVariable* arguments, int index) {
    return arguments != nullptr && index < argumentCount ? arguments[index] : Q3VX::AIVariable();
}

// A name: a string as it is, a number printed into the pool; null for other tags.
const char* NameOf(const Q3VX::AIVariable& value) {
    return value.GetType() == Q3VX::AIVariable::kTypeString || value.GetType() == Q3VX::AIVariable::kTypeNumber
               ? value.GetStringValue()
               : nullptr;
}

// A handle of the kind on the object; nil without an object or when the table cannot grow.
Q3VX::AIVariable HandleOf(uint32_t kind, void* object) {
    Q3VX::AIVariable value;
    AIEngine* engine = CurrentGameAIEngine();
    if (object == nullptr || engine == nullptr) return value;
    const int32_t handle = engine->CreateHandle(kind, object, false);
    if (handle > 0) value.SetHandleValue(static_cast<uint32_t>(handle));
    return value;
}

int WriteOne(const Q3VX::AIVariable& value, Q3VX::AIVariable* results) {
    if (results == nullptr) return 0;
    results[0] = value;
    return 1;
}

// Sends, or posts after the delay, a message of the object kind (the user kind for a user owner) to the
// running instance's model on its owner: the name at nameIndex and, for events, the arguments behind it.
void SendToSelf(int argumentCount, const Q3VX::AIVariable* arguments, int nameIndex, uint8_t objectKind,
                bool withArguments, bool isPosted) {
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    AIMessageManager* manager = CurrentGameMessageManager();
    if (instance == nullptr || manager == nullptr || instance->GetModel() == nullptr) return;
    const char* name = NameOf(ArgumentAt(argumentCount, arguments, nameIndex));
    if (name == nullptr) return;
    const float delay = isPosted ? ArgumentAt(argumentCount, arguments, 0).GetNumberValue() : 0.0f;
    manager->PushStringArgument(name);
    if (withArguments) {
        EventArgumentSink sink(*manager);
        MarshalEventArguments(NativeArguments(argumentCount, arguments), static_cast<uint32_t>(nameIndex + 2), sink,
                              kAIEventRules);
    }
    SendToInstanceOwner(*manager, *instance, objectKind, isPosted, delay);
}

// The running instance's variable of the name, set first from the value when there is one.
Q3VX::AIVariable AccessVariable(const Q3VX::AIVariable& name, const Q3VX::AIVariable* value) {
    Q3VX::AIVariable result;
    AIModelInstance* instance = AIModelInstance::GetCurrent();
    AIEngine* engine = CurrentGameAIEngine();
    const char* text = NameOf(name);
    if (instance == nullptr || engine == nullptr || text == nullptr) return result;
    AIVariable* variable = instance->FindVariable(String::Wrap(text));
    if (variable == nullptr) return result;
    if (value != nullptr) AssignValueMatching(NativeArguments(1, value), 1, *variable);
    result.SetEngineValue(*variable, *engine);
    return result;
}

}  // namespace

// --- The running instance's owner ---

Q3VX::AIVariable PluginAIGetLinkedObject() {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    return HandleOf(kAIHandleKindObject, instance != nullptr ? instance->GetOwnerObject() : nullptr);
}

int PluginAIGetLinkedObject(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    return WriteOne(PluginAIGetLinkedObject(), results);
}

Q3VX::AIVariable PluginAIGetLinkedUser() {
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    return HandleOf(kAIHandleKindUser, instance != nullptr ? instance->GetOwnerUser() : nullptr);
}

int PluginAIGetLinkedUser(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    return WriteOne(PluginAIGetLinkedUser(), results);
}

// --- State changes and events ---

int PluginAISendStateChange(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    SendToSelf(argumentCount, arguments, 0, AIMessageManager::kMessageObjectStateChange, false, false);
    return 0;
}

void PluginAISendStateChange(const Q3VX::AIVariable& state) { PluginAISendStateChange(1, &state, nullptr); }

int PluginAIPostStateChange(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    SendToSelf(argumentCount, arguments, 1, AIMessageManager::kMessageObjectStateChange, false, true);
    return 0;
}

void PluginAIPostStateChange(const Q3VX::AIVariable& delay, const Q3VX::AIVariable& state) {
    const Q3VX::AIVariable arguments[] = {delay, state};
    PluginAIPostStateChange(2, arguments, nullptr);
}

int PluginAISendEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    SendToSelf(argumentCount, arguments, 0, AIMessageManager::kMessageObjectHandler, true, false);
    return 0;
}

int PluginAIPostEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    SendToSelf(argumentCount, arguments, 1, AIMessageManager::kMessageObjectHandler, true, true);
    return 0;
}

// --- Native calls ---

int PluginAICallPluginFunction(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // Only inside an AI call: the strings and handles that come back live until it ends.
    const AIEngine* engine = CurrentGameAIEngine();
    if (engine == nullptr || AIModelInstance::GetCurrent() == nullptr) return 0;
    // Truncated toward zero; negative, too large and not-a-number designate nothing.
    const float number = ArgumentAt(argumentCount, arguments, 0).GetNumberValue();
    if (!(number > -1.0f) || !(number < static_cast<float>(engine->GetNativeFunctionCount()))) return 0;
    const Q3VX::AIFunction* function = engine->GetNativeFunctionAt(static_cast<uint32_t>(number));
    if (function == nullptr || function->function == nullptr) return 0;

    Q3VX::AIVariable callArguments[kPluginAIMaxCallArguments];
    int count = argumentCount - 1;
    if (count < 0) count = 0;
    if (count > kPluginAIMaxCallArguments) count = kPluginAIMaxCallArguments;
    for (int i = 0; i < count; ++i) {
        const Q3VX::AIVariable& argument = arguments[i + 1];
        switch (argument.GetType()) {
            case Q3VX::AIVariable::kTypeNumber:
            case Q3VX::AIVariable::kTypeBoolean:
            case Q3VX::AIVariable::kTypeHandle:
                callArguments[i] = argument;
                break;
            case Q3VX::AIVariable::kTypeString:
                callArguments[i].SetStringValue(argument.GetStringValue());
                break;
            default:
                break;
        }
    }
    Q3VX::AIVariable callResults[kPluginAIMaxCallResults];
    int resultCount = function->function(count, callArguments, callResults);
    if (resultCount > kPluginAIMaxCallResults) resultCount = kPluginAIMaxCallResults;
    if (results == nullptr) return 0;
    int copied = 0;
    for (; copied < resultCount; ++copied) {
        const Q3VX::AIVariable& result = callResults[copied];
        switch (result.GetType()) {
            case Q3VX::AIVariable::kTypeNil:
            case Q3VX::AIVariable::kTypeNumber:
            case Q3VX::AIVariable::kTypeBoolean:
            case Q3VX::AIVariable::kTypeHandle:
                results[copied] = result;
                break;
            case Q3VX::AIVariable::kTypeString:
                // A full pool gives a null string, which reads as the empty one.
                results[copied].SetStringValue(Q3VX::AIVariable::StringPool::CopyString(result.GetStringValue()));
                break;
            default:
                return copied;
        }
    }
    return copied;
}

// --- Variables ---

int PluginAIAccessVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    const Q3VX::AIVariable name = ArgumentAt(argumentCount, arguments, 0);
    const Q3VX::AIVariable* value = argumentCount >= 2 && arguments != nullptr ? &arguments[1] : nullptr;
    return WriteOne(AccessVariable(name, value), results);
}

Q3VX::AIVariable PluginAIAccessVariable(const Q3VX::AIVariable& name, const Q3VX::AIVariable& value) {
    return AccessVariable(name, &value);
}

Q3VX::AIVariable PluginAIAccessVariable(const Q3VX::AIVariable& name) { return AccessVariable(name, nullptr); }

}  // namespace EngineCore
}  // namespace Nalvora
