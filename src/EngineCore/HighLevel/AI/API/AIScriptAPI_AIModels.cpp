// The AI models of an owner as the object and user packages see them (see the header).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
namespace ScriptAIModels {

namespace {

// The same bytes and the same byte count (terminating zero included, 0 for a missing text).
bool SameName(const String& a, const String& b) {
    return a.GetSize() == b.GetSize() && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

// The text after the last '/' of a script name (all of it without one); null stays null.
const char* AfterLastSlash(const char* text) {
    if (text == nullptr) return nullptr;
    const char* slash = std::strrchr(text, '/');
    return slash != nullptr ? slash + 1 : text;
}

AIModelInstance* FindByShortNameArgument(lua_State* state, const AIController* controller) {
    return FindByShortName(controller, WrappedString(ReadScriptString(state, 2)));
}

// The instance's variable of the name at position 3, or null.
AIVariable* VariableArgument(lua_State* state, const AIController* controller) {
    return FindVariable(controller, WrappedString(ReadScriptString(state, 2)),
                        WrappedString(ReadScriptString(state, 3)));
}

}  // namespace

AIModelInstance* FindByShortName(const AIController* controller, const String& name) {
    if (controller == nullptr) return nullptr;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        AIModelInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance->GetModel();
        if (model != nullptr && SameName(model->GetShortName(), name)) return instance;
    }
    return nullptr;
}

AIModelInstance* FindByFullName(const AIController* controller, const String& name) {
    if (controller == nullptr) return nullptr;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        AIModelInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance->GetModel();
        if (model != nullptr && SameName(model->GetName(), name)) return instance;
    }
    return nullptr;
}

AIVariable* FindVariable(const AIController* controller, const String& model, const String& name) {
    AIModelInstance* instance = FindByShortName(controller, model);
    const AIModel* found = instance != nullptr ? instance->GetModel() : nullptr;
    uint32_t index = 0;
    if (found == nullptr || !found->GetVariables().Find(name, index)) return nullptr;
    return index < instance->GetVariableCount() ? &instance->GetVariableAt(index) : nullptr;
}

const String* GetStateName(const AIModelInstance* instance) {
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    const int32_t current = instance != nullptr ? instance->GetCurrentState() : -1;
    if (model == nullptr || current < 0 || static_cast<uint32_t>(current) >= model->GetStates().GetCount())
        return nullptr;
    return &model->GetStates().GetKeyAt(static_cast<uint32_t>(current));
}

int PushHasModel(lua_State* state, const AIController* controller) {
    lua_pushboolean(state, FindByShortNameArgument(state, controller) != nullptr);
    return 1;
}

int PushHasEventHandler(lua_State* state, const AIController* controller) {
    const AIModelInstance* instance = FindByShortNameArgument(state, controller);
    const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
    lua_pushboolean(state, model != nullptr && model->HasHandler(WrappedString(ReadScriptString(state, 3))));
    return 1;
}

int PushVariable(lua_State* state, const AIController* controller) {
    const AIVariable* variable = VariableArgument(state, controller);
    if (variable != nullptr) {
        PushScriptVariable(state, *variable);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int PushSetVariable(lua_State* state, const AIController* controller) {
    AIVariable* variable = VariableArgument(state, controller);
    lua_pushboolean(state, variable != nullptr && AssignScriptValueMatching(state, 4, *variable));
    return 1;
}

int PushStateName(lua_State* state, const AIController* controller) {
    const String* name = GetStateName(FindByShortNameArgument(state, controller));
    if (name != nullptr) {
        PushScriptString(state, *name);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

void EnableModel(lua_State* state, const AIController* controller) {
    AIModelInstance* instance = FindByFullName(controller, WrappedString(ReadScriptString(state, 2)));
    if (instance != nullptr) instance->SetEnabled(ReadScriptBoolean(state, 3));
}

bool AddModel(lua_State* state, AIController& controller) {
    return AddModel(controller, WrappedString(ReadScriptString(state, 2)));
}

bool AddModel(AIController& controller, const String& name) {
    // A name without '/' lies in the running model's folders; the factory checks the path it gives.
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->GetResource(kResourceTypeAIModel, qualified) : nullptr;
    if (resource == nullptr) return false;
    controller.AddModel(static_cast<AIModel*>(resource));
    resource->Release();
    return true;
}

bool RemoveModel(lua_State* state, AIController& controller) {
    return RemoveModel(controller, WrappedString(ReadScriptString(state, 2)));
}

bool RemoveModel(AIController& controller, const String& name) {
    for (uint32_t i = 0; i < controller.GetInstanceCount(); ++i) {
        const AIModelInstance* instance = controller.GetInstanceAt(i);
        if (instance->GetModel() == nullptr || !SameName(instance->GetModel()->GetName(), name)) continue;
        // A model never takes away an instance that runs, its own included.
        if (instance == AIModelInstance::GetCurrent() || AIModelInstance::IsRunning(instance)) return false;
        controller.RemoveInstanceAt(i);
        return true;
    }
    return false;
}

void CallHandlerNow(lua_State* state, const AIController* controller, const EventArgumentRules& rules) {
    CallHandlerNow(LuaEventArguments(state), controller, rules);
}

template <typename Arguments>
void CallHandlerNow(const Arguments& arguments, const AIController* controller, const EventArgumentRules& rules) {
    AIModelInstance* instance = FindByShortName(controller, WrappedString(AfterLastSlash(arguments.ReadString(2))));
    if (instance == nullptr) return;
    // Strings are copied into the values, which free them when they go out of scope; arguments past the
    // 64th are not read.
    AIVariable values[kImmediateEventArguments];
    EventArgumentSink sink(values, kImmediateEventArguments);
    MarshalEventArguments(arguments, 4, sink, rules);
    const char* handler = arguments.ReadString(3);
    if (handler != nullptr) instance->CallHandler(handler, sink.GetCount(), values);
}

template void CallHandlerNow(const LuaEventArguments&, const AIController*, const EventArgumentRules&);
template void CallHandlerNow(const NativeArguments&, const AIController*, const EventArgumentRules&);

}  // namespace ScriptAIModels
}  // namespace EngineCore
}  // namespace Nalvora
