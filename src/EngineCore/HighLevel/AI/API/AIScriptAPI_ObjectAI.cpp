// The object package's events and the AI models of an object: the models of its AI controller, their
// variables and states, events queued for them or run at once, and the flag that lets queued events reach the
// object while it is inactive.
#include <type_traits>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

LuaEventArguments ScriptCall::Arguments() const { return LuaEventArguments(m_state); }

int ScriptCall::ReturnVariable(const AIVariable& value) const {
    PushScriptVariable(m_state, value);
    return 1;
}

int NativeCall::ReturnOtherVariable(const AIVariable& value) {
    Q3VX::AIVariable result;
    if (AIEngine* engine = CurrentGameAIEngine()) result.SetEngineValue(value, *engine);
    return ReturnValue(result);
}

namespace ObjectPackage {

namespace {

// The AI controller of the object of the handle argument, or null.
template <class Call>
AIController* ControllerArgument(const Call& call) {
    const Object* object = call.GetObject(1);
    return object != nullptr ? object->GetAIController() : nullptr;
}

}  // namespace

// object.sendEvent ( hObject, sAIModelName, sEventName, ... ): queued for this frame. A model name without text
// sends nothing.
template <class Call>
int SendEvent(Call& call) {
    QueueEventForModel(call.Arguments(), call.GetObject(1), 2, 3, AIMessageManager::kMessageObjectHandler,
                       kObjectSendEventRules);
    return call.ReturnNothing();
}

// object.sendEventImmediate ( hObject, sAIModelName, sEventName, ... ): the handler runs inside this call with at
// most 64 of the arguments; its results are not passed back. For a plug-in the arguments of an object's call
// are converted, and the unsupported ones reported, whether or not the object runs the model; a script's are
// read only for an instance that runs the handler.
template <class Call>
int SendEventImmediate(Call& call) {
    const Object* object = call.GetObject(1);
    if (object != nullptr) {
        ScriptAIModels::CallHandlerNow(call.Arguments(), object->GetAIController(), kObjectSendEventImmediateRules,
                                       std::is_same<Call, NativeCall>::value);
    }
    return call.ReturnNothing();
}

// object.postEvent ( hObject, nDelay, sAIModelName, sEventName, ... ): among the delayed messages, whatever the
// delay.
template <class Call>
int PostEvent(Call& call) {
    QueueEventForModel(call.Arguments(), call.GetObject(1), 3, 4, AIMessageManager::kMessageObjectHandler,
                       kObjectPostEventRules, true, call.Number(2));
    return call.ReturnNothing();
}

// object.addAIModel ( hObject, sAIModel ): an AI controller made when the object has none stays, even when
// the model is not found.
template <class Call>
int AddAIModel(Call& call) {
    Object* object = call.GetObject(1);
    const bool added = object != nullptr && object->CreateAIController() &&
                       ScriptAIModels::AddModel(*object->GetAIController(), WrappedString(call.Text(2)));
    return call.ReturnBoolean(added);
}

// object.removeAIModel ( hObject, sAIModel ), by the model's full name: the object's last model takes its AI
// controller with it.
template <class Call>
int RemoveAIModel(Call& call) {
    Object* object = call.GetObject(1);
    AIController* controller = object != nullptr ? object->GetAIController() : nullptr;
    if (controller == nullptr || !ScriptAIModels::RemoveModel(*controller, WrappedString(call.Text(2))))
        return call.ReturnNothing();
    if (controller->GetInstanceCount() == 0) object->DestroyAIController();
    return call.ReturnNothing();
}

// object.enableAIModel ( hObject, sAIModel, bEnable ), by the model's full name: the flag only.
template <class Call>
int EnableAIModel(Call& call) {
    AIModelInstance* instance = ScriptAIModels::FindByFullName(ControllerArgument(call), WrappedString(call.Text(2)));
    if (instance != nullptr) instance->SetEnabled(call.Boolean(3));
    return call.ReturnNothing();
}

// The rest find the instance by the model's short name. hasAIEventHandler looks at the model, not at whether the
// instance is enabled; setAIVariable stores the value only when it fits the variable's type.
template <class Call>
int HasAIModel(Call& call) {
    return ScriptAIModels::ReturnHasModel(call, ControllerArgument(call), 2);
}

template <class Call>
int HasAIEventHandler(Call& call) {
    return ScriptAIModels::ReturnHasEventHandler(call, ControllerArgument(call), 2);
}

template <class Call>
int GetAIVariable(Call& call) {
    return ScriptAIModels::ReturnVariable(call, ControllerArgument(call), 2);
}

template <class Call>
int SetAIVariable(Call& call) {
    return ScriptAIModels::ReturnSetVariable(call, ControllerArgument(call), 2);
}

// The current state's name; "" without an instance or a state.
template <class Call>
int GetAIState(Call& call) {
    return ScriptAIModels::ReturnStateName(call, ControllerArgument(call), 2);
}

template <class Call>
int SetReceivesCustomAIEventsWhenInactive(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnNothing();
    const uint32_t flag = kObjectReceivesEventsWhenInactive;
    object->SetFlags(call.Boolean(2) ? object->GetFlags() | flag : object->GetFlags() & ~flag);
    return call.ReturnNothing();
}

template <class Call>
int GetReceivesCustomAIEventsWhenInactive(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnBoolean(object != nullptr && (object->GetFlags() & kObjectReceivesEventsWhenInactive) != 0);
}

namespace {

// The controller of an object that runs AI models (has-AI bit set); null otherwise.
const AIController* ModelsOf(const Object* object) {
    return object != nullptr && (object->GetFlags() & kObjectHasAIController) != 0 ? object->GetAIController()
                                                                                    : nullptr;
}

}  // namespace

template <class Call>
int GetAIModelCount(Call& call) {
    return ScriptAIModels::ReturnModelCount(call, ModelsOf(call.GetObject(1)));
}

// The full name of the model of the instance at the index; "" past the count and for an instance without one.
template <class Call>
int GetAIModelNameAt(Call& call) {
    return ScriptAIModels::ReturnModelNameAt(call, ModelsOf(call.GetObject(1)));
}

// The script functions and the natives of the shared bodies.
template int SendEvent(ScriptCall&);
template int SendEvent(NativeCall&);
template int SendEventImmediate(ScriptCall&);
template int SendEventImmediate(NativeCall&);
template int PostEvent(ScriptCall&);
template int PostEvent(NativeCall&);
template int AddAIModel(ScriptCall&);
template int AddAIModel(NativeCall&);
template int RemoveAIModel(ScriptCall&);
template int RemoveAIModel(NativeCall&);
template int EnableAIModel(ScriptCall&);
template int EnableAIModel(NativeCall&);
template int HasAIModel(ScriptCall&);
template int HasAIModel(NativeCall&);
template int HasAIEventHandler(ScriptCall&);
template int HasAIEventHandler(NativeCall&);
template int GetAIVariable(ScriptCall&);
template int GetAIVariable(NativeCall&);
template int SetAIVariable(ScriptCall&);
template int SetAIVariable(NativeCall&);
template int GetAIState(ScriptCall&);
template int GetAIState(NativeCall&);
template int SetReceivesCustomAIEventsWhenInactive(ScriptCall&);
template int SetReceivesCustomAIEventsWhenInactive(NativeCall&);
template int GetReceivesCustomAIEventsWhenInactive(ScriptCall&);
template int GetReceivesCustomAIEventsWhenInactive(NativeCall&);
template int GetAIModelCount(ScriptCall&);
template int GetAIModelCount(NativeCall&);
template int GetAIModelNameAt(ScriptCall&);
template int GetAIModelNameAt(NativeCall&);

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
