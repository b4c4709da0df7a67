// One AI model running for an object or a user. This version holds the process-wide stack of the instances
// whose scripts are running, which the Kernel frees at shut-down.
//
// Memory contract: the running stack grows by the Array rule under kMemoryTagAI and holds no reference.
// Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class AIModelInstance {
public:
    // --- The running stack: the instances whose scripts run, innermost last ---
    static bool PushRunning(AIModelInstance* instance);
    static void PopRunning();
    static AIModelInstance* GetCurrentRunning();
    static uint32_t GetRunningCount();
    // Empties the stack and frees its storage.
    static void FreeRunningStack();
};

}  // namespace EngineCore
}  // namespace Nalvora
