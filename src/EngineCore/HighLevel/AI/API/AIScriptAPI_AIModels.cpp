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

const String& GetModelName(const AIModel& model) { return model.GetName(); }

bool ModelHasHandler(const AIModel& model, const String& name) { return model.HasHandler(name); }

bool AddModel(AIController& controller, const String& name) {
    // A name without '/' lies in the running model's folders; the factory checks the path it gives.
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
    ResourceFactory* factory = GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->GetResource(kResourceTypeAIModel, qualified) : nullptr;
    if (resource == nullptr) return false;
    controller.AddModel(static_cast<AIModel*>(resource));
    resource->Release();
    return true;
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

template <typename Arguments>
void CallHandlerNow(const Arguments& arguments, const AIController* controller, const EventArgumentRules& rules,
                    bool convertsWithoutInstance) {
    AIModelInstance* instance = FindByShortName(controller, WrappedString(AfterLastSlash(arguments.ReadString(2))));
    if (instance == nullptr && !convertsWithoutInstance) return;
    // Strings are copied into the values, which free them when they go out of scope; arguments past the
    // 64th are not read.
    AIVariable values[kImmediateEventArguments];
    EventArgumentSink sink(values, kImmediateEventArguments);
    MarshalEventArguments(arguments, 4, sink, rules);
    const char* handler = arguments.ReadString(3);
    if (instance != nullptr && handler != nullptr) instance->CallHandler(handler, sink.GetCount(), values);
}

template void CallHandlerNow(const LuaEventArguments&, const AIController*, const EventArgumentRules&, bool);
template void CallHandlerNow(const NativeArguments&, const AIController*, const EventArgumentRules&, bool);

}  // namespace ScriptAIModels
}  // namespace EngineCore
}  // namespace Nalvora
