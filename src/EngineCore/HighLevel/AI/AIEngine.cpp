// The script host's registrations and frame step.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

namespace Nalvora {
namespace EngineCore {

namespace {

template <typename T>
void DeleteOwned(void* object) {
    if (object == nullptr) return;
    static_cast<T*>(object)->~T();
    Memory::Free(object, sizeof(T));
}

}  // namespace

AIEngine::AIEngine() { m_handles.Grow(kInitialHandleCapacity); }

AIEngine::~AIEngine() { ClearHandles(); }

int32_t AIEngine::CreateHandle(uint32_t kind, void* object, bool owned) {
    const uint32_t word = (kind & 0xFF) | (owned ? kAIHandleOwned : 0);
    if (m_handles.Add(HandleEntry{word, object}) == Array<HandleEntry>::kInvalidIndex) return -1;
    if (owned) m_flags |= kFlagOwnsHandles;
    return static_cast<int32_t>(m_handles.GetCount());
}

uint32_t AIEngine::GetHandleKind(uint32_t handle) const {
    return handle >= 1 && handle <= m_handles.GetCount() ? m_handles[handle - 1].kind : 0;
}

void* AIEngine::GetHandleObject(uint32_t handle) const {
    return handle >= 1 && handle <= m_handles.GetCount() ? m_handles[handle - 1].object : nullptr;
}

void AIEngine::ClearHandles() {
    if ((m_flags & kFlagOwnsHandles) != 0) {
        // Owned objects were made for the script by Memory::Alloc(sizeof(T), kMemoryTagAI) and placement new.
        for (const HandleEntry& entry : m_handles) {
            if ((entry.kind & kAIHandleOwned) == 0) continue;
            switch (entry.kind & 0xFF) {
                case kAIHandleKindTable:
                    DeleteOwned<AIVariableArray>(entry.object);
                    break;
                case kAIHandleKindHashTable:
                    DeleteOwned<AIVariableHashTable>(entry.object);
                    break;
                case kAIHandleKindXMLObject:
                    DeleteOwned<XMLObject>(entry.object);
                    break;
                default:
                    break;
            }
        }
        m_flags &= ~kFlagOwnsHandles;
    }
    m_handles.RemoveAll(false);
}

bool AIEngine::RegisterScriptAPI(AIScriptAPI* api) {
    if (api == nullptr) return false;
    m_scriptAPI = api;
    return true;
}

void AIEngine::CollectGarbage(bool /*forced*/) {
    // No interpreter runs yet, so there is nothing to collect; the step is counted.
    ++m_collectCount;
}

}  // namespace EngineCore
}  // namespace Nalvora
