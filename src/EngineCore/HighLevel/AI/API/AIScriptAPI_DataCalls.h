// What the table, hashtable and xml packages share for their newInstance functions (one body over the call,
// AIScriptAPI_Call.h, for the script function and its native): the new instance behind a handle that owns it.
// Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace DataPackage {

// newInstance of a package: a new T made by Memory::New under the AI tag, prepared, behind a new handle of the
// kind that owns it (the handle table frees it when the outermost AI call ends); nil when there is no AI
// engine, no memory or no room in the handle table.
template <typename T, class Call>
int ReturnNewInstance(Call& call, AIHandleKind kind, void (*prepare)(T&) = nullptr) {
    AIEngine* engine = CurrentGameAIEngine();
    T* instance = engine != nullptr ? Memory::New<T>(kMemoryTagAI) : nullptr;
    if (instance == nullptr) return call.ReturnNil();
    if (prepare != nullptr) prepare(*instance);
    const int32_t handle = engine->CreateHandle(kind, instance, true);
    if (handle <= 0) {
        Memory::Delete(kMemoryTagAI, instance);
        return call.ReturnNil();
    }
    return call.ReturnNewHandle(static_cast<uint32_t>(handle));
}

}  // namespace DataPackage
}  // namespace EngineCore
}  // namespace Nalvora
