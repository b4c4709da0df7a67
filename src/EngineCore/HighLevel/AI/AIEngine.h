// A game's script host: the script API packages and the engine's native function table it offers to the AI
// models, its settings (the plug-in string pool's capacity), its reset at each start and stop, and the
// collector step of each frame.
//
// This version keeps the registrations and settings; the interpreter, the AI models' glue and the handle
// table join it with the rest of the AI engine. Memory contract: the game allocates the engine under
// kMemoryTagAI and destroys it last; it allocates nothing itself. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class AINativeAPI;
class AIScriptAPI;

class AIEngine {
public:
    // Default capacity of the plug-in string pool, in bytes.
    static constexpr uint32_t kDefaultNativeStringPoolSize = 0x100000;

    AIEngine() = default;
    ~AIEngine() = default;
    AIEngine(const AIEngine&) = delete;
    AIEngine& operator=(const AIEngine&) = delete;

    // --- What the engine offers the scripts (not owned) ---
    // Registers the packages of the script API; false for a null API.
    bool RegisterScriptAPI(AIScriptAPI* api);
    AIScriptAPI* GetScriptAPI() const { return m_scriptAPI; }
    void SetNativeAPI(AINativeAPI* api) { m_nativeAPI = api; }
    AINativeAPI* GetNativeAPI() const { return m_nativeAPI; }

    // --- Lifecycle ---
    // Unregisters every AI model and clears the per-game tables.
    void Reset() { ++m_resetCount; }
    uint32_t GetResetCount() const { return m_resetCount; }
    // Runs the collector when forced or when memory pressure asks for it.
    void CollectGarbage(bool forced);
    uint32_t GetCollectCount() const { return m_collectCount; }

    // --- Settings ---
    void SetNativeStringPoolSize(uint32_t bytes) { m_nativeStringPoolSize = bytes; }
    uint32_t GetNativeStringPoolSize() const { return m_nativeStringPoolSize; }

private:
    AIScriptAPI* m_scriptAPI = nullptr;
    AINativeAPI* m_nativeAPI = nullptr;
    uint32_t m_nativeStringPoolSize = kDefaultNativeStringPoolSize;
    uint32_t m_resetCount = 0;
    uint32_t m_collectCount = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
