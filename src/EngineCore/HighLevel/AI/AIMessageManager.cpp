// The AI message queue: building messages, the per-frame flush and the settings.
#include "EngineCore/HighLevel/AI/AIMessageManager.h"

#include <cstring>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes of a record before its size field's count starts: the u16 size itself.
constexpr uint32_t kSizeFieldBytes = 2;

}  // namespace

AIMessageManager::AIMessageManager()
    : m_maxEventBouncesPerFrame(kDefaultMaxEventBouncesPerFrame),
      m_hook(nullptr),
      m_hookUserData(nullptr),
      m_pendingCount(0),
      m_flags(0) {
    m_queue.Reserve(kQueueReserve);
    m_delayedQueue.Reserve(kQueueReserve);
    m_pendingArguments.Reserve(kScratchReserve);
    m_header.Reserve(kScratchReserve);
}

bool AIMessageManager::PushArgument(uint8_t type, const void* payload, uint32_t size, const void* extra,
                                    uint32_t extraSize) {
    if (m_pendingCount >= kMaxPendingArguments) {
        Log::Warning(kLogCategoryScripting, "Too many message arguments (max 255)");
        return false;
    }
    const uint32_t before = m_pendingArguments.GetSize();
    if (!m_pendingArguments.AddData(1, &type) || !m_pendingArguments.AddData(size, payload) ||
        (extraSize != 0 && !m_pendingArguments.AddData(extraSize, extra))) {
        m_pendingArguments.SetDataSize(before);
        return false;
    }
    ++m_pendingCount;
    return true;
}

bool AIMessageManager::PushNumberArgument(float value) { return PushArgument(kArgumentNumber, &value, 4, nullptr, 0); }

bool AIMessageManager::PushStringArgument(const char* text) {
    if (text == nullptr) text = "";
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    return PushArgument(kArgumentString, &length, 4, text, length);
}

void AIMessageManager::DropPendingArguments() {
    m_pendingArguments.Clear(false);
    m_pendingCount = 0;
}

bool AIMessageManager::SendMessage(const GamePlayer* user, const String& modelName, uint8_t kind) {
    if (user == nullptr || kind < 16 || kind > 31) {
        DropPendingArguments();
        return false;
    }
    // Instances are found by the model's short name: the text after the last '/'.
    const char* name = modelName.GetBuffer();
    const char* slash = std::strrchr(name, '/');
    if (slash) name = slash + 1;
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name)) + 1;
    const uint32_t bodySize = 1 + 4 + 4 + nameLength + 1 + m_pendingArguments.GetSize();
    if (bodySize > 0xFFFF) {
        DropPendingArguments();
        return false;
    }
    const uint16_t size16 = static_cast<uint16_t>(bodySize);
    const uint32_t userID = user->GetUserID();
    m_header.Clear(false);
    m_header.AddData(2, &size16);
    m_header.AddData(1, &kind);
    m_header.AddData(4, &userID);
    m_header.AddData(4, &nameLength);
    m_header.AddData(nameLength, name);
    m_header.AddData(1, &m_pendingCount);
    const uint32_t before = m_queue.GetSize();
    const bool added = m_header.GetSize() == kSizeFieldBytes + 1 + 4 + 4 + nameLength + 1 &&
                       m_queue.AppendBuffer(m_header) && m_queue.AppendBuffer(m_pendingArguments);
    if (!added) m_queue.SetDataSize(before);
    DropPendingArguments();
    return added;
}

bool AIMessageManager::Flush() {
    if (m_flags & kFlagDispatching) return true;
    m_flags |= kFlagDispatching;
    uint32_t handed = 0;
    m_queue.SetCursor(0);
    uint16_t size = 0;
    while (handed < m_maxEventBouncesPerFrame && m_queue.GetRemainingSize() >= kSizeFieldBytes) {
        const uint32_t start = m_queue.GetCursor();
        if (!m_queue.ReadUInt16(size) || m_queue.GetRemainingSize() < size) {
            // A record cut short cannot be walked past: the rest of the queue is dropped.
            m_queue.SetCursor(m_queue.GetSize());
            break;
        }
        if (m_hook) {
            m_queue.SetCursor(start);
            m_hook(m_queue, m_hookUserData);
        }
        // Whatever the hook read, the next record starts right after this one. Delivery to the AI model
        // instances comes with the AI engine; until then a message ends here.
        m_queue.SetCursor(start + kSizeFieldBytes + size);
        ++handed;
    }
    m_queue.RemoveLeadingData(m_queue.GetCursor());
    m_queue.SetCursor(0);
    m_flags &= static_cast<uint8_t>(~kFlagDispatching);
    return true;
}

bool AIMessageManager::UpdateDelayedMessages(float /*frameTime*/) {
    // Messages are posted with a delay only by the scripts of the AI engine: the delayed queue stays empty.
    return true;
}

void AIMessageManager::ForgetObject(const Object* /*object*/) {
    // Only user-addressed messages are queued in this version: none can reach an object.
}

void AIMessageManager::Clear() {
    m_queue.Clear(false);
    m_queue.SetCursor(0);
    m_delayedQueue.Clear(false);
    m_delayedQueue.SetCursor(0);
    DropPendingArguments();
}

void AIMessageManager::SetPrioritizeEventBounces(bool prioritize) {
    m_flags = prioritize ? static_cast<uint8_t>(m_flags | kFlagPrioritize)
                         : static_cast<uint8_t>(m_flags & ~kFlagPrioritize);
}

void AIMessageManager::SetMessageHook(MessageHook hook, void* userData) {
    m_hook = hook;
    m_hookUserData = hook ? userData : nullptr;
}

uint32_t AIMessageManager::GetQueuedMessageCount() const {
    uint32_t count = 0;
    uint32_t position = 0;
    const uint8_t* data = m_queue.GetData();
    while (position + kSizeFieldBytes <= m_queue.GetSize()) {
        uint16_t size;
        std::memcpy(&size, data + position, sizeof(size));
        position += kSizeFieldBytes + size;
        if (position > m_queue.GetSize()) break;
        ++count;
    }
    return count;
}

}  // namespace EngineCore
}  // namespace Nalvora
