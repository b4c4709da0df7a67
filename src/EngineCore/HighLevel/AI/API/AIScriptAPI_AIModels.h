// What the object and user packages, and the object natives, do alike with the AI models that run for an
// owner (the instances of its AI controller): find an instance by its model's short or full name, list, add,
// remove and enable them, read and write their variables and states, call a handler at once, and queue an
// event for the owner. The Push functions read the script's arguments from position 2 on (position 1 is the
// owner's handle, which the caller resolved); a null controller gives each function's default.
//
// Names compare as bytes with their byte counts: a missing name (no string) counts 0 bytes and the empty one
// 1, so each matches only a model name of the same count. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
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
    return model != nullptr ? call.ReturnString(model->GetName()) : call.ReturnString("");
}
// Whether an instance's model has the short name at position 2.
int PushHasModel(lua_State* state, const AIController* controller);
// Whether the model found by its short name (position 2) has a handler named as position 3.
int PushHasEventHandler(lua_State* state, const AIController* controller);
// The variable named at position 3 of the model found by its short name (position 2), or nil.
int PushVariable(lua_State* state, const AIController* controller);
// Sets it from position 4 when the value fits the variable's type; pushes whether it was set.
int PushSetVariable(lua_State* state, const AIController* controller);
// The name of the current state of the model found by its short name (position 2), or "".
int PushStateName(lua_State* state, const AIController* controller);
// Enables or disables (position 3) the instance whose model has the full name at position 2.
void EnableModel(lua_State* state, const AIController* controller);

// Adds an instance of the AI model named at position 2, qualified by the running model's folders; true when
// the resource was found (also when the controller already runs it).
bool AddModel(lua_State* state, AIController& controller);
bool AddModel(AIController& controller, const String& name);
// Removes the instance whose model has the full name at position 2 unless it is running; true when removed.
bool RemoveModel(lua_State* state, AIController& controller);
bool RemoveModel(AIController& controller, const String& name);

// Runs the handler named at position 3 of the instance found by the text after the last '/' of position 2,
// at once, with the arguments from position 4 (at most kImmediateEventArguments of them; the rest are not
// read). Nothing is read or logged when no instance matches.
constexpr uint32_t kImmediateEventArguments = 64;
void CallHandlerNow(lua_State* state, const AIController* controller, const EventArgumentRules& rules);
// The same on a script's or a plug-in's arguments (LuaEventArguments or NativeArguments).
template <typename Arguments>
void CallHandlerNow(const Arguments& arguments, const AIController* controller, const EventArgumentRules& rules);

}  // namespace ScriptAIModels
}  // namespace EngineCore
}  // namespace Nalvora
