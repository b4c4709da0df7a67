// The object package's events and the AI models of an object: the models of its AI controller, their
// variables and states, events queued for them or run at once, and the flag that lets queued events reach the
// object while it is inactive.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {
namespace ObjectPackage {

namespace {

// The AI controller of the object of the handle argument, or null.
AIController* ControllerArgument(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return object != nullptr ? object->GetAIController() : nullptr;
}

}  // namespace

// object.sendEvent ( hObject, sAIModelName, sEventName, ... ): queued for this frame.
int SendEvent(lua_State* state) {
    QueueScriptEvent(state, ObjectArgument(state, 1), 2, 3, AIMessageManager::kMessageObjectHandler,
                     kObjectSendEventRules);
    return 0;
}

// object.sendEventImmediate ( hObject, sAIModelName, sEventName, ... ): the handler runs inside this call; its
// results are not passed back.
int SendEventImmediate(lua_State* state) {
    ScriptAIModels::CallHandlerNow(state, ControllerArgument(state), kObjectSendEventImmediateRules);
    return 0;
}

// object.postEvent ( hObject, nDelay, sAIModelName, sEventName, ... ).
int PostEvent(lua_State* state) {
    QueueScriptEvent(state, ObjectArgument(state, 1), 3, 4, AIMessageManager::kMessageObjectHandler,
                     kObjectPostEventRules, true, ReadScriptNumber(state, 2));
    return 0;
}

// object.addAIModel ( hObject, sAIModel ): an AI controller made when the object has none stays, even when
// the model is not found.
int AddAIModel(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const bool added = object != nullptr && object->CreateAIController() &&
                       ScriptAIModels::AddModel(state, *object->GetAIController());
    lua_pushboolean(state, added);
    return 1;
}

// object.removeAIModel ( hObject, sAIModel ): the object's last model takes its AI controller with it.
int RemoveAIModel(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    AIController* controller = object != nullptr ? object->GetAIController() : nullptr;
    if (controller == nullptr || !ScriptAIModels::RemoveModel(state, *controller)) return 0;
    if (controller->GetInstanceCount() == 0) object->DestroyAIController();
    return 0;
}

int EnableAIModel(lua_State* state) {
    ScriptAIModels::EnableModel(state, ControllerArgument(state));
    return 0;
}

int HasAIModel(lua_State* state) { return ScriptAIModels::PushHasModel(state, ControllerArgument(state)); }
int HasAIEventHandler(lua_State* state) {
    return ScriptAIModels::PushHasEventHandler(state, ControllerArgument(state));
}
int GetAIVariable(lua_State* state) { return ScriptAIModels::PushVariable(state, ControllerArgument(state)); }
int SetAIVariable(lua_State* state) { return ScriptAIModels::PushSetVariable(state, ControllerArgument(state)); }
int GetAIState(lua_State* state) { return ScriptAIModels::PushStateName(state, ControllerArgument(state)); }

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
    const AIController* controller = ModelsOf(call.GetObject(1));
    return call.ReturnNumber(controller != nullptr ? static_cast<float>(controller->GetInstanceCount()) : 0.0f);
}

// The full name of the model of the instance at the index; "" past the count and for an instance without one.
template <class Call>
int GetAIModelNameAt(Call& call) {
    const AIController* controller = ModelsOf(call.GetObject(1));
    uint32_t index = 0;
    const AIModel* model = controller != nullptr && call.Index(2, controller->GetInstanceCount(), index)
                               ? controller->GetInstanceAt(index)->GetModel()
                               : nullptr;
    return model != nullptr ? call.ReturnString(model->GetName()) : call.ReturnString("");
}

// The script functions and the natives of the shared bodies.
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
