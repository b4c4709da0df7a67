// A game's script host: the script API packages and the engine's native function table it offers to the AI
// models, the per-call handle table through which scripts and plug-ins name engine objects, its settings
// (the plug-in string pool's capacity), its reset at each start and stop, and the collector step of each
// frame.
//
// This version keeps the registrations, the handle table and the settings; the interpreter and the AI
// models' glue join it with the rest of the AI engine. Memory contract: the game allocates the engine under
// kMemoryTagAI and destroys it last; the handle table reserves kInitialHandleCapacity entries (kMemoryTagAI)
// at construction, grows by the Array rule and keeps its storage when it is cleared, so handles normally
// cost no allocation. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class AINativeAPI;
class AIScriptAPI;

// The kinds of engine objects behind handles (the low byte of a handle's kind word).
enum AIHandleKind : uint32_t {
    kAIHandleKindObject = 2,
    kAIHandleKindUser = 3,
    kAIHandleKindScene = 4,
    kAIHandleKindHUDComponent = 5,
    kAIHandleKindHUDAction = 6,
    kAIHandleKindHUDTimer = 7,
    kAIHandleKindTable = 8,
    kAIHandleKindServer = 9,
    kAIHandleKindSession = 10,
    kAIHandleKindHashTable = 11,
    kAIHandleKindXMLObject = 12,
    kAIHandleKindXMLElement = 13,
    kAIHandleKindXMLAttribute = 14,
    kAIHandleKindPixelMap = 15,
    kAIHandleKindMesh = 16,
};
// Bit of a kind word: the handle table owns the object and frees it when it is cleared.
constexpr uint32_t kAIHandleOwned = 0x100;

class AIEngine {
public:
    // Default capacity of the plug-in string pool, in bytes.
    static constexpr uint32_t kDefaultNativeStringPoolSize = 0x100000;

    // Entries the handle table holds without growing.
    static constexpr uint32_t kInitialHandleCapacity = 64;

    AIEngine();
    // Frees the objects of owned handles.
    ~AIEngine();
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

    // --- Handles (1-based indices into the table; valid until ClearHandles) ---
    // Appends {kind, object} and answers its handle; -1 when the table cannot grow. Only tables, hash tables
    // and XML objects (kinds 8, 11, 12) may be owned.
    int32_t CreateHandle(uint32_t kind, void* object, bool owned);
    uint32_t GetHandleCount() const { return m_handles.GetCount(); }
    // The kind word (with kAIHandleOwned) and the object of a handle; 0 and null for 0 or one past the count.
    uint32_t GetHandleKind(uint32_t handle) const;
    void* GetHandleObject(uint32_t handle) const;
    // Frees the object of every owned handle and empties the table (its storage stays).
    void ClearHandles();

    // --- Settings ---
    void SetNativeStringPoolSize(uint32_t bytes) { m_nativeStringPoolSize = bytes; }
    uint32_t GetNativeStringPoolSize() const { return m_nativeStringPoolSize; }

private:
    struct HandleEntry {
        uint32_t kind;
        void* object;
    };

    // Bit of m_flags: the handle table holds at least one owned handle.
    static constexpr uint32_t kFlagOwnsHandles = 0x1;

    uint32_t m_flags = 0;
    Array<HandleEntry, kMemoryTagAI> m_handles;
    AIScriptAPI* m_scriptAPI = nullptr;
    AINativeAPI* m_nativeAPI = nullptr;
    uint32_t m_nativeStringPoolSize = kDefaultNativeStringPoolSize;
    uint32_t m_resetCount = 0;
    uint32_t m_collectCount = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
