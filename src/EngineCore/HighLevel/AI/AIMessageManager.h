// A game's queue of AI messages: handler calls built from pushed arguments, queued this frame and handed on
// once per frame by Flush, with the per-frame limit, the prioritize switch and the host's message hook.
//
// Message record (little-endian): u16 size of the rest, kind byte, the target (kinds below 16: u32 scene id
// and u32 object id; kinds 16 to 31: u32 user id; kind 34: u32 scene id), u32 length of the AI model name with
// its zero, the name and its zero, an argument count byte, then the arguments (a type byte and its payload:
// 8 a float, 9 a u32 length with the zero and the bytes).
//
// This version queues and hands on user-addressed handler calls; the delivery to running AI model instances
// joins it with the AI engine, so a flushed message reaches the hook and is then dropped.
//
// Memory contract: four CommandBuffers (this frame's queue and the delayed queue reserve 8192 bytes, the
// pending arguments and the header scratch 128) under the general tag, reserved at construction, emptied
// without being freed and freed with the manager. The game allocates the manager under kMemoryTagMessages.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;
class Object;

class AIMessageManager {
public:
    // Message kinds.
    enum : uint8_t {
        kMessageObjectHandler = 1,
        kMessageUserHandler   = 17,
        kMessageSceneHandler  = 34,
    };
    // Argument types the senders write.
    enum : uint8_t {
        kArgumentNumber = 8,
        kArgumentString = 9,
    };
    static constexpr uint32_t kDefaultMaxEventBouncesPerFrame = 512;
    static constexpr uint32_t kMaxPendingArguments = 255;
    static constexpr uint32_t kQueueReserve = 8192;
    static constexpr uint32_t kScratchReserve = 128;

    // Called before each message is handed on, with the message positioned at its size field; true drops it.
    typedef bool (*MessageHook)(CommandBuffer& message, void* userData);

    AIMessageManager();
    ~AIMessageManager() = default;
    AIMessageManager(const AIMessageManager&) = delete;
    AIMessageManager& operator=(const AIMessageManager&) = delete;

    // --- Building a message: push its arguments (the handler name first), then send it ---
    // False, with "Too many message arguments (max 255)", once 255 arguments are pending.
    bool PushNumberArgument(float value);
    bool PushStringArgument(const char* text);
    // Closes the pending arguments into a message of this frame's queue, addressed to the user and the AI
    // model named by the text after the model name's last '/'. False (the arguments are dropped) for a null
    // user, a kind that does not address a user, or a message too long for its size field.
    bool SendMessage(const GamePlayer* user, const String& modelName, uint8_t kind);

    // --- The frame ---
    // Hands on the messages queued so far (at most the per-frame limit of them; the others wait for the next
    // flush). True.
    bool Flush();
    // Ages the delayed messages by the frame time and moves the due ones into this frame's queue. True.
    bool UpdateDelayedMessages(float frameTime);
    // Messages queued for the object will reach no object any more; null does nothing.
    void ForgetObject(const Object* object);
    // Empties both queues and the pending arguments (storage kept).
    void Clear();

    // --- Settings ---
    void SetMaxEventBouncesPerFrame(uint32_t limit) { m_maxEventBouncesPerFrame = limit; }
    uint32_t GetMaxEventBouncesPerFrame() const { return m_maxEventBouncesPerFrame; }
    void SetPrioritizeEventBounces(bool prioritize);
    bool GetPrioritizeEventBounces() const { return (m_flags & kFlagPrioritize) != 0; }
    void SetMessageHook(MessageHook hook, void* userData);

    // --- Inspection ---
    // Messages waiting in this frame's queue.
    uint32_t GetQueuedMessageCount() const;
    const CommandBuffer& GetQueue() const { return m_queue; }

private:
    enum : uint8_t {
        kFlagDispatching = 0x01,
        kFlagPrioritize  = 0x02,
    };

    bool PushArgument(uint8_t type, const void* payload, uint32_t size, const void* extra, uint32_t extraSize);
    void DropPendingArguments();

    CommandBuffer m_queue;
    CommandBuffer m_delayedQueue;
    CommandBuffer m_pendingArguments;
    CommandBuffer m_header;
    uint32_t m_maxEventBouncesPerFrame;
    MessageHook m_hook;
    void* m_hookUserData;
    uint8_t m_pendingCount;
    uint8_t m_flags;
};

}  // namespace EngineCore
}  // namespace Nalvora
