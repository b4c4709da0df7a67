// What the object and user packages, and the object natives, do alike with the AI models that run for an
// owner (the instances of its AI controller): find an instance by its model's short or full name, list, add,
// remove and enable them, read and write their variables and states, call a handler at once, and queue an
// event for the owner. The Return functions read a call's arguments from the model's position on (the owner,
// when it has a handle, is resolved by the caller); a null controller gives each function's default.
//
// Names compare as bytes with their byte counts: a missing name (no string) counts 0 bytes and the empty one
// 1, so each matches only a model name of the same count. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
class AIModel;
class AIModelInstance;
class AIVariable;
class LuaEventArguments;
class NativeArguments;
class String;
struct EventArgumentRules;

namespace ScriptAIModels {

// The first instance whose model's short name (the text after the last '/' of its full name) or full name is
// the name; null for none or without a controller.
AIModelInstance* FindByShortName(const AIController* controller, const String& name);
AIModelInstance* FindByFullName(const AIController* controller, const String& name);
// The variable of that name of the instance found by the model's short name; null when either is missing.
AIVariable* FindVariable(const AIController* controller, const String& model, const String& name);
// The name of the instance's current state: the key of its model's state table at that index; null without
// an instance or a current state.
const String* GetStateName(const AIModelInstance* instance);
// The model's full name, and whether it has a handler of that name: for the templates below, which see the model
// only by its declaration.
const String& GetModelName(const AIModel& model);
bool ModelHasHandler(const AIModel& model, const String& name);

// The count, and the full name of the model of the instance at the index argument (position 2): "" past the
// count (a negative index included) and for an instance without a model. On a script's or a plug-in's call.
template <class Call>
int ReturnModelCount(Call& call, const AIController* controller) {
    return call.ReturnNumber(controller != nullptr ? static_cast<float>(controller->GetInstanceCount()) : 0.0f);
}
template <class Call>
int ReturnModelNameAt(Call& call, const AIController* controller) {
    uint32_t index = 0;
    const AIModel* model = controller != nullptr && call.Index(2, controller->GetInstanceCount(), index)
                               ? controller->GetInstanceAt(index)->GetModel()
                               : nullptr;
    return model != nullptr ? call.ReturnString(GetModelName(*model)) : call.ReturnString("");
}
// The instance found by the model's short name at modelPosition, on a script's or a plug-in's call: whether
// there is one; whether its model has a handler named as the next argument; the variable named as the next
// argument (nil when either is missing); whether the argument after that was stored into that variable (only
// when it fits the variable's type); the name of its current state ("" without an instance or a state).
template <class Call>
int ReturnHasModel(Call& call, const AIController* controller, uint32_t modelPosition) {
    return call.ReturnBoolean(FindByShortName(controller, WrappedString(call.Text(modelPosition))) != nullptr);
}
template <class Call>
int ReturnHasEventHandler(Call& call, const AIController* controller, uint32_t modelPosition) {
    const AIModelInstance* instance = FindByShortName(controller, WrappedString(call.Text(modelPosition)));
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    return call.ReturnBoolean(model != nullptr && ModelHasHandler(*model, WrappedString(call.Text(modelPosition + 1))));
}
template <class Call>
int ReturnVariable(Call& call, const AIController* controller, uint32_t modelPosition) {
    const AIVariable* variable = FindVariable(controller, WrappedString(call.Text(modelPosition)),
                                              WrappedString(call.Text(modelPosition + 1)));
    return variable != nullptr ? call.ReturnVariable(*variable) : call.ReturnNil();
}
template <class Call>
int ReturnSetVariable(Call& call, const AIController* controller, uint32_t modelPosition) {
    AIVariable* variable = FindVariable(controller, WrappedString(call.Text(modelPosition)),
                                        WrappedString(call.Text(modelPosition + 1)));
    return call.ReturnBoolean(variable != nullptr &&
                              AssignValueMatching(call.Arguments(), modelPosition + 2, *variable));
}
template <class Call>
int ReturnStateName(Call& call, const AIController* controller, uint32_t modelPosition) {
    const String* name = GetStateName(FindByShortName(controller, WrappedString(call.Text(modelPosition))));
    return name != nullptr ? call.ReturnString(*name) : call.ReturnString("");
}

// Adds an instance of the AI model of the name, qualified by the running model's folders; true when the
// resource was found (also when the controller already runs it).
bool AddModel(AIController& controller, const String& name);
// Removes the instance whose model has the full name unless it is running; true when removed.
bool RemoveModel(AIController& controller, const String& name);

// Runs the handler named at position 3 of the instance found by the text after the last '/' of position 2,
// at once, with the arguments from position 4 (at most kImmediateEventArguments of them; the rest are not
// read). When no instance matches, nothing is read or logged, unless convertsWithoutInstance: then the
// arguments are converted all the same and the unsupported ones reported. On a script's or a plug-in's
// arguments (LuaEventArguments or NativeArguments).
constexpr uint32_t kImmediateEventArguments = 64;
template <typename Arguments>
void CallHandlerNow(const Arguments& arguments, const AIController* controller, const EventArgumentRules& rules,
                    bool convertsWithoutInstance = false);

}  // namespace ScriptAIModels
}  // namespace EngineCore
}  // namespace Nalvora
