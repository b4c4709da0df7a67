// The AI message queue's frame: ageing the delayed messages, and the dispatch that delivers this frame's
// queue to the AI model instances (handler calls, state changes, variable assignments), nested flushes and
// the per-frame limit included.
#include "EngineCore/HighLevel/AI/AIMessageManager.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageRecord.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

using namespace AIMessageRecord;

namespace {

// The argument's value in the variable. Types 2 to 8 are numbers; a string is copied; an object handle
// becomes the reference of the live object it names, else no object.
void DecodeArgument(const uint8_t* data, const Argument& argument, AIVariable& variable) {
    const uint8_t* payload = data + argument.payload;
    switch (argument.type) {
        case kAIMessageArgumentBoolean:
            variable.SetBooleanValue(payload[0] != 0);
            break;
        case kAIMessageArgumentInt8:
            variable.SetNumberValue(static_cast<float>(static_cast<int8_t>(payload[0])));
            break;
        case kAIMessageArgumentUInt8:
            variable.SetNumberValue(static_cast<float>(payload[0]));
            break;
        case kAIMessageArgumentInt16:
        case kAIMessageArgumentUInt16: {
            uint16_t value;
            std::memcpy(&value, payload, sizeof(value));
            variable.SetNumberValue(argument.type == kAIMessageArgumentInt16
                                        ? static_cast<float>(static_cast<int16_t>(value))
                                        : static_cast<float>(value));
            break;
        }
        case kAIMessageArgumentInt32:
            variable.SetNumberValue(static_cast<float>(static_cast<int32_t>(ReadU32(payload))));
            break;
        case kAIMessageArgumentUInt32:
            variable.SetNumberValue(static_cast<float>(ReadU32(payload)));
            break;
        case kAIMessageArgumentNumber: {
            float value;
            std::memcpy(&value, payload, sizeof(value));
            variable.SetNumberValue(value);
            break;
        }
        case kAIMessageArgumentString: {
            // A slot holding these bytes already (the same text message after message) keeps them.
            if (variable.GetType() == kAIVariableTypeString) {
                const String& held = variable.GetStringValue();
                if (held.GetSize() == argument.size && std::memcmp(held.GetBuffer(), payload, argument.size) == 0)
                    break;
            }
            variable.SetStringValue(String::Wrap(reinterpret_cast<const char*>(payload)));
            break;
        }
        case kAIMessageArgumentObject:
            variable.SetObjectValue(ObjectHandleTable::Resolve(ReadU32(payload)));
            break;
        default:
            variable.SetType(kAIVariableTypeNil);
            break;
    }
}

}  // namespace

bool AIMessageManager::UpdateDelayedMessages(float frameTime) {
    m_reportedRefusals = 0;
    uint8_t* data = m_delayedQueue.GetData();
    uint32_t dueEnd = 0;
    bool inDuePrefix = true;
    uint32_t delayedCount = 0;
    m_dueCount = 0;
    for (uint32_t offset = 0; offset < m_delayedQueue.GetSize();) {
        const uint32_t end = RecordEnd(data, offset + kDelayBytes, m_delayedQueue.GetSize());
        if (end == 0) break;
        ++delayedCount;
        float delay;
        std::memcpy(&delay, data + offset, sizeof(delay));
        delay -= frameTime;
        // Due messages beyond the frame's limit wait, still due and first in line, for the next frame.
        if (inDuePrefix && delay < 0.0f && m_dueCount >= m_maxEventBouncesPerFrame) inDuePrefix = false;
        if (delay < 0.0f && inDuePrefix) {
            ++m_dueCount;
            // The delayed queue is a different buffer: growing this frame's queue leaves data valid.
            if (MakeRoom(m_queue, end - offset - kDelayBytes))
                m_queue.AddData(end - offset - kDelayBytes, data + offset + kDelayBytes);
            dueEnd = end;
        } else {
            inDuePrefix = false;
            std::memcpy(data + offset, &delay, sizeof(delay));
        }
        offset = end;
    }
    m_delayedQueue.RemoveLeadingData(dueEnd);
    // The count made exact again: the delayed walk above and this frame's queue.
    m_messageCount = delayedCount + GetQueuedMessageCount();
    m_lastDelay = m_lastDelay - frameTime > 0.0f ? m_lastDelay - frameTime : 0.0f;
    return true;
}

bool AIMessageManager::Flush() {
    if (KernelServices::GetCurrentGame() == nullptr) return false;
    if (m_depth + 1 >= static_cast<int32_t>(kMaxDispatchDepth)) {
        Log::WarningF(kLogCategoryScripting, "Too many recursive events flushing calls (max %d), ignored.",
                      static_cast<int>(kMaxDispatchDepth));
        return true;
    }
    ++m_depth;
    const bool wasDispatching = (m_flags & kFlagDispatching) != 0;
    m_flags |= kFlagDispatching;
    // A nested dispatch begins right behind the message its caller is delivering.
    uint32_t start = wasDispatching ? m_queue.GetCursor() : 0;
    if (start > m_queue.GetSize()) start = m_queue.GetSize();
    m_queue.SetCursor(start);
    const uint32_t initialEnd = m_queue.GetSize();
    // The frame's delayed messages that fell due count against the limit of its outermost flush.
    uint32_t appended = wasDispatching ? 0 : m_dueCount;
    if (!wasDispatching) m_dueCount = 0;
    for (;;) {
        // A handler may have grown, moved or emptied the queue: the position is read again each pass.
        const uint32_t position = m_queue.GetCursor();
        if (position >= m_queue.GetSize()) {
            if (start < m_queue.GetSize()) m_queue.SetDataSize(start);
            break;
        }
        if (position >= initialEnd && ++appended >= m_maxEventBouncesPerFrame) {
            m_queue.MoveData(start, position);
            Log::Warning(kLogCategoryScripting,
                         "New messages limit per frame reached, delaying some messages to next frame");
            break;
        }
        m_insertOffset = 0;
        uint32_t end = RecordEnd(m_queue.GetData(), position, m_queue.GetSize());
        if (end == 0) {
            // A record cut short cannot be walked past.
            m_queue.SetDataSize(position);
            continue;
        }
        if (m_hook != nullptr) {
            m_queue.SetCursor(position);
            if (m_hook(*this, m_hookUserData)) {
                m_queue.SetCursor(end);
                if (m_messageCount > 0) --m_messageCount;
                continue;
            }
            // A flush the hook started may have delivered the message and cut the queue: what stands at
            // the position now is delivered, if anything does.
            m_queue.SetCursor(position);
            end = RecordEnd(m_queue.GetData(), position, m_queue.GetSize());
            if (end == 0) continue;
        }
        if (m_messageCount > 0) --m_messageCount;
        DeliverMessage(position, end);
    }
    m_queue.SetCursor(start);
    if (!wasDispatching) m_flags &= static_cast<uint8_t>(~kFlagDispatching);
    --m_depth;
    return true;
}

AIModelInstance* AIMessageManager::FindTarget(uint8_t kind, uint32_t first, uint32_t second, const char* modelName,
                                              uint32_t modelNameLength) const {
    const Game* game = KernelServices::GetCurrentGame();
    if (game == nullptr) return nullptr;
    const AIController* controller = nullptr;
    if (kind < 16) {
        if (second == 0) return nullptr;
        const Object* object = game->GetObject(second, first);
        if (object == nullptr) return nullptr;
        const uint32_t flags = object->GetFlags();
        if ((object->GetState() & kObjectStateActive) == 0 && (flags & kObjectReceivesEventsWhenInactive) == 0)
            return nullptr;
        if ((flags & kObjectHasAIController) == 0) return nullptr;
        controller = object->GetAIController();
    } else if (kind <= 31) {
        const GamePlayer* user = game->GetPlayer(first);
        controller = user != nullptr ? user->GetAIController() : nullptr;
    }
    if (controller == nullptr) return nullptr;
    // Peers may name the model with its folder: instances answer to the text after the last '/', up to the
    // first zero (the record's name ends with one).
    const void* zero = std::memchr(modelName, '\0', modelNameLength + 1);
    const uint32_t length = zero != nullptr ? static_cast<uint32_t>(static_cast<const char*>(zero) - modelName) : 0;
    const void* slash = memrchr(modelName, '/', length);
    const uint32_t start = slash != nullptr ? static_cast<uint32_t>(static_cast<const char*>(slash) - modelName) + 1 : 0;
    AIModelInstance* instance = controller->FindInstance(modelName + start, length - start);
    return instance != nullptr && instance->IsEnabled() ? instance : nullptr;
}

void AIMessageManager::DeliverMessage(uint32_t offset, uint32_t end) {
    const uint8_t* data = m_queue.GetData();
    m_queue.SetCursor(end);
    Header header;
    if (!ReadHeader(data, offset, end, header) || header.argumentCount == 0) return;
    const bool fromPeer = (header.kind & kMessageFromPeer) != 0;
    const uint8_t kind = BaseKind(header.kind);
    AIModelInstance* instance =
        FindTarget(kind, header.first, header.second, header.modelName, header.modelNameLength);
    if (instance == nullptr) return;

    // The first argument names the handler, state or variable.
    uint32_t position = header.arguments;
    Argument name;
    if (!ReadArgument(data, position, end, name) || name.type != kAIMessageArgumentString ||
        name.size > kMaxNameLength + 1)
        return;
    const int16_t depth = m_depth;
    char* nameBuffer = m_names[depth];
    std::memcpy(nameBuffer, data + name.payload, name.size);

    switch (kind & ~kMessageUserBit) {
        case kMessageObjectHandler: {
            if (fromPeer) {
                // A peer reaches only the handlers a model declares as its own.
                uint32_t index;
                const AIModel* model = instance->GetModel();
                if (model == nullptr || !model->GetHandlers().Find(String::Wrap(nameBuffer), index) ||
                    (model->GetHandlers().GetValueAt(index).flags & kAIHandlerFlagUser) == 0)
                    return;
            }
            AIVariable* slots = m_arguments[depth];
            uint32_t count = 0;
            Argument argument;
            for (; count + 1 < header.argumentCount; ++count) {
                if (!ReadArgument(data, position, end, argument)) return;
                DecodeArgument(data, argument, slots[count]);
            }
            // The queue may grow or move while the handler runs; nothing below reads it.
            instance->CallHandler(nameBuffer, count, slots);
            break;
        }
        case kMessageObjectStateChange:
            instance->ChangeState(nameBuffer);
            break;
        case kMessageObjectVariable: {
            Argument value;
            if (header.argumentCount < 2 || !ReadArgument(data, position, end, value) ||
                value.type == kAIMessageArgumentNil)
                return;
            AIVariable* variable = instance->FindVariable(String::Wrap(nameBuffer));
            if (variable != nullptr) DecodeArgument(data, value, *variable);
            break;
        }
        default:
            break;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
