// The stack of running AI model instances.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A function-level static, so that the stack exists before any caller and is freed at exit after them.
Array<AIModelInstance*, kMemoryTagAI>& RunningStack() {
    static Array<AIModelInstance*, kMemoryTagAI> stack;
    return stack;
}

}  // namespace

bool AIModelInstance::PushRunning(AIModelInstance* instance) {
    return RunningStack().Add(instance) != Array<AIModelInstance*, kMemoryTagAI>::kInvalidIndex;
}

void AIModelInstance::PopRunning() {
    Array<AIModelInstance*, kMemoryTagAI>& stack = RunningStack();
    if (!stack.IsEmpty()) stack.RemoveAt(stack.GetCount() - 1);
}

AIModelInstance* AIModelInstance::GetCurrentRunning() {
    const Array<AIModelInstance*, kMemoryTagAI>& stack = RunningStack();
    return stack.IsEmpty() ? nullptr : stack[stack.GetCount() - 1];
}

uint32_t AIModelInstance::GetRunningCount() { return RunningStack().GetCount(); }

void AIModelInstance::FreeRunningStack() { RunningStack().Clear(); }

}  // namespace EngineCore
}  // namespace Nalvora
