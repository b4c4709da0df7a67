// A game's queue of AI messages: handler calls, state changes and variable assignments addressed to the AI
// model instance of a model on an object or a user, built from pushed arguments, queued for this frame or
// posted with a delay, and delivered once per frame (and by nested flushes) in order, within the per-frame
// limit of newly appended and newly due messages. Both queues together hold at most a configured number of
// messages and bytes: a message past either ceiling is refused, logged once per kind and frame.
//
// Immediate record (little-endian): u16 size of the rest; kind; the target (kinds below 16: u32 scene id, 0
// for an object in no scene, and u32 object id; kinds 16 to 31: u32 user id; kind 34: u32 scene id); u32
// length of the AI model name with its zero; the name and its zero; argument count byte; the arguments, each
// a type byte and its payload (AIMessageArgumentType). A delayed record is a float delay, then an immediate
// record. Kind bit kMessageFromPeer marks a record that came from another peer (AppendPeerMessages): it
// reaches user handlers only.
//
// An object argument (type 10) holds the object's handle in the live-object registry (ObjectHandleTable,
// 0 for none): a handle whose object has gone arrives as no object, and no value is ever used as an address.
//
// Memory contract: four CommandBuffers (this frame's queue and the delayed queue reserve 8192 bytes, the
// pending arguments and the header scratch, which in a series holds the whole record, 128) under the general tag, reserved at construction, grown only
// when a message does not fit, emptied without being freed and freed with the manager; the argument slots
// (32 depths of 255 variables) keep their strings' storage from one message to the next. The game allocates
// the manager under kMemoryTagMessages. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class AIModelInstance;
class GamePlayer;
class Object;
class Scene;

// The type byte of a message argument.
enum AIMessageArgumentType : uint8_t {
    kAIMessageArgumentNil = 0,
    kAIMessageArgumentBoolean = 1,
    kAIMessageArgumentInt8 = 2,
    kAIMessageArgumentUInt8 = 3,
    kAIMessageArgumentInt16 = 4,
    kAIMessageArgumentUInt16 = 5,
    kAIMessageArgumentInt32 = 6,
    kAIMessageArgumentUInt32 = 7,
    kAIMessageArgumentNumber = 8,
    kAIMessageArgumentString = 9,
    kAIMessageArgumentObject = 10,
};

class AIMessageManager {
public:
    // Message kinds (bit 0x10 marks a user target).
    enum : uint8_t {
        kMessageObjectHandler = 1,
        kMessageObjectStateChange = 2,
        kMessageObjectVariable = 4,
        kMessageUserHandler = 17,
        kMessageUserStateChange = 18,
        kMessageUserVariable = 20,
        kMessageSceneHandler = 34,
        kMessageUserBit = 0x10,
        kMessageFromPeer = 0x80,
    };
    static constexpr uint32_t kDefaultMaxEventBouncesPerFrame = 512;
    static constexpr uint32_t kMaxPendingArguments = 255;
    // The longest handler, state or variable name a message carries.
    static constexpr uint32_t kMaxNameLength = 254;
    // Dispatches nested at most.
    static constexpr uint32_t kMaxDispatchDepth = 32;
    static constexpr uint32_t kMaxBodySize = 0xFFFF;
    static constexpr uint32_t kQueueReserve = 8192;
    // Default ceilings of the queued messages (the client configuration's "MessageQueueMaxMessages" and
    // "MessageQueueMaxKB").
    static constexpr uint32_t kDefaultMaxQueuedMessages = 100000;
    static constexpr uint32_t kDefaultMaxQueuedBytes = 32u << 20;
    static constexpr uint32_t kScratchReserve = 128;

    // Called before each message is delivered, the queue's read cursor (GetQueue) on the message's size
    // field. True takes the message (it is not delivered); false leaves it to the dispatch. Either way the
    // dispatch goes on right behind or at the message, wherever the hook left the cursor.
    typedef bool (*MessageHook)(AIMessageManager& manager, void* userData);

    AIMessageManager();
    ~AIMessageManager() = default;
    AIMessageManager(const AIMessageManager&) = delete;
    AIMessageManager& operator=(const AIMessageManager&) = delete;

    // --- Building a message: push its arguments (the handler, state or variable name first), then send ---
    // False, with "Too many message arguments (max 255)", once 255 arguments are pending.
    bool PushNilArgument();
    bool PushBooleanArgument(bool value);
    bool PushNumberArgument(float value);
    // Null pushes the empty string.
    bool PushStringArgument(const char* text);
    // The object's handle; null (or an object without one) pushes no object.
    bool PushObjectArgument(const Object* object);
    // Close the pending arguments into a message of this frame's queue (kinds 1 to 15 an object target, 16 to
    // 31 a user, 34 a scene), for the AI model named by the text after the model name's last '/'. False, the
    // arguments dropped, for a null target or a kind that does not fit it; false with a warning for a message
    // whose body would pass 65,535 bytes, or a handler, state or variable name that is missing or passes 254
    // characters. During a dispatch with prioritize set the message goes right behind the one being
    // delivered (after those its handler sent before).
    bool SendMessage(const Object* target, const String& modelName, uint8_t kind);
    bool SendMessage(const GamePlayer* target, const String& modelName, uint8_t kind);
    bool SendMessage(const Scene* target, const String& modelName, uint8_t kind);
    // A series of messages with the same arguments to several targets: the pending arguments go, as they are,
    // into a message to the target and stay pending for the next one; EndSeries drops them. A message of the
    // kind and model name (the same String, unchanged) of the last one only changes the target in its header.
    // Refusals as SendMessage.
    bool SendMessageInSeries(const Object* target, const String& modelName, uint8_t kind);
    bool SendMessageInSeries(const GamePlayer* target, const String& modelName, uint8_t kind);
    bool SendMessageInSeries(const Scene* target, const String& modelName, uint8_t kind);
    void EndSeries() { DropPendingArguments(); }
    // The same into the delayed queue, after the delay in seconds; equal delays keep posting order.
    bool PostMessage(const Object* target, const String& modelName, uint8_t kind, float delay);
    bool PostMessage(const GamePlayer* target, const String& modelName, uint8_t kind, float delay);
    bool PostMessage(const Scene* target, const String& modelName, uint8_t kind, float delay);

    // --- Records from other peers ---
    // Checks each record of the bytes (immediate records back to back) and appends those that pass to this
    // frame's queue, marked as coming from a peer, with their object arguments made none. A record passes
    // when its size lies within the bytes, it is a handler call (kind 1 or 17), its fields and arguments fill
    // it exactly, its names are terminated and the handler name has 1 to 254 characters, and its argument
    // types are known; the walk stops at a size that passes the bytes. Answers the records appended;
    // each refused one logs a warning.
    uint32_t AppendPeerMessages(const uint8_t* bytes, uint32_t size);

    // --- The frame ---
    // Delivers this frame's queue (false without a current game). A flush from inside a handler starts right
    // behind the message being delivered; a 33rd nested one logs "Too many recursive events flushing calls
    // (max 32), ignored." and does nothing.
    bool Flush();
    // Ages the delayed messages by the frame time; those whose delay falls below 0 join this frame's queue,
    // up to the per-frame limit (the rest stay due, first in line for the next frame), and count against the
    // limit of the next Flush. Starts a new frame for the refusal reports. True.
    bool UpdateDelayedMessages(float frameTime);

    // --- Scenes, users and objects ---
    // Empties the buffer and moves into it, as delayed records, every object-addressed message (kinds 1, 2
    // and 4) for the scene of that id: from this frame's queue with delay 0, then from the delayed queue with
    // its remaining delay. False, moving nothing, during a dispatch.
    bool ExtractObjectMessages(uint32_t sceneID, Buffer& buffer);
    // Puts the delayed records of the buffer back into the delayed queue in delay order and empties the
    // buffer; the walk stops at a record cut short. True.
    bool MergeDelayedMessages(Buffer& buffer);
    // Every user target (kinds 16 to 31 and 34) holding the old id takes the new one.
    void RemapUserID(uint32_t oldID, uint32_t newID);
    // Messages to the object get no target (so the dispatch drops them), and object arguments and assigned
    // values naming it become none; null does nothing.
    void ClearObjectReferences(const Object* object);
    // Empties both queues and the pending arguments (storage kept).
    void Clear();

    // --- Settings ---
    // Ceilings of what both queues of every manager hold (process-wide; 0 lifts one).
    static void SetQueueLimits(uint32_t maxMessages, uint32_t maxBytes);
    static uint32_t GetMaxQueuedMessages();
    static uint32_t GetMaxQueuedBytes();
    void SetMaxEventBouncesPerFrame(uint32_t limit) { m_maxEventBouncesPerFrame = limit; }
    uint32_t GetMaxEventBouncesPerFrame() const { return m_maxEventBouncesPerFrame; }
    void SetPrioritizeEventBounces(bool prioritize);
    bool GetPrioritizeEventBounces() const { return (m_flags & kFlagPrioritize) != 0; }
    // Null removes the hook.
    void SetMessageHook(MessageHook hook, void* userData);

    // --- Inspection ---
    // Messages waiting in this frame's queue and in the delayed queue.
    uint32_t GetQueuedMessageCount() const;
    uint32_t GetDelayedMessageCount() const;
    // This frame's queue; the hook reads it and moves its cursor.
    CommandBuffer& GetQueue() { return m_queue; }
    const CommandBuffer& GetQueue() const { return m_queue; }
    const CommandBuffer& GetDelayedQueue() const { return m_delayedQueue; }
    bool IsDispatching() const { return (m_flags & kFlagDispatching) != 0; }

private:
    enum : uint8_t {
        kFlagDispatching = 0x01,
        kFlagPrioritize = 0x02,
    };

    // --- Building (AIMessageManager.cpp) ---
    // Room at the end of the pending arguments for one more of `size` bytes (its type byte included), counted;
    // null, with "Too many message arguments (max 255)" once 255 are pending, or when it cannot grow.
    uint8_t* AddPendingArgument(uint32_t size);
    void DropPendingArguments();
    // The header of a message to the model with the pending arguments: the model's short name, its size with
    // the zero, the record's body size and the header's size.
    struct HeaderPlan {
        const char* name;
        uint32_t nameLength;
        uint32_t headerSize;
        uint16_t bodySize;
    };
    // False with a warning when the header is refused (no handler, state or variable name, or too long).
    bool PlanHeader(uint8_t kind, const String& modelName, HeaderPlan& plan) const;
    // Writes the planned header (headerSize bytes) at out.
    void WriteHeader(uint8_t* out, const HeaderPlan& plan, uint8_t kind, uint32_t first, uint32_t second) const;
    // Writes the header of a message into the scratch buffer; false with a warning when it is refused.
    bool BuildHeader(uint8_t kind, uint32_t first, uint32_t second, const String& modelName);
    // The header and the pending arguments into this frame's queue (kept pending in a series), or into the
    // delayed queue with the delay.
    bool QueueMessage(uint8_t kind, uint32_t first, uint32_t second, const String& modelName, bool inSeries = false);
    // Whether the series' record (m_header: its header, then the pending arguments) was built for the kind and
    // model name (the same String, unchanged).
    bool IsSeriesHeader(uint8_t kind, const String& modelName) const {
        return m_seriesModel != nullptr && m_seriesModel == modelName.GetBuffer() &&
               m_seriesModelSize == modelName.GetSize() && m_seriesKind == kind;
    }
    // Whether a message sent now goes behind the one being delivered rather than at the end of the queue.
    bool IsInserting() const {
        return (m_flags & (kFlagDispatching | kFlagPrioritize)) == (kFlagDispatching | kFlagPrioritize) &&
               m_queue.GetCursor() + m_insertOffset <= m_queue.GetSize();
    }
    // Writes the target into the series' record (m_header), for another target of the series.
    void SetSeriesTarget(uint8_t kind, uint32_t first, uint32_t second);
    // A message of a series (an event sent to many targets) queued for one target; false when it is refused.
    bool QueueInSeries(uint8_t kind, uint32_t first, uint32_t second, const String& modelName);
    bool QueueDelayedMessage(uint8_t kind, uint32_t first, uint32_t second, const String& modelName, float delay);
    // Whether a message of the size fits under the ceilings; false logs the ceiling (once per kind and frame).
    bool AdmitMessage(uint32_t size);
    // Inserts a delayed record (delay prefix included) at its place in delay order.
    bool InsertDelayed(float delay, const uint8_t* record, uint32_t size, const uint8_t* extra, uint32_t extraSize);

    // --- Dispatch (AIMessageManager_Dispatch.cpp) ---
    // Delivers the well-formed record at the offset to its instance; the queue's cursor ends behind it.
    void DeliverMessage(uint32_t offset, uint32_t end);
    // The enabled instance a record's target names, or null.
    AIModelInstance* FindTarget(uint8_t kind, uint32_t first, uint32_t second, const char* modelName,
                                uint32_t modelNameLength) const;

    CommandBuffer m_queue;
    CommandBuffer m_delayedQueue;
    CommandBuffer m_pendingArguments;
    CommandBuffer m_header;
    // In a series, the model name text and the kind the series' record was last built for (null: none).
    const char* m_seriesModel = nullptr;
    uint32_t m_seriesModelSize = 0;
    uint8_t m_seriesKind = 0;
    uint32_t m_maxEventBouncesPerFrame;
    // Messages in both queues (exact at each frame's start, kept by every append and delivery in between),
    // delayed messages that fell due this frame, and this frame's refusal reports (bit 0 count, bit 1 bytes).
    uint32_t m_messageCount;
    uint32_t m_dueCount;
    uint32_t m_reportedRefusals;
    float m_lastDelay;
    uint32_t m_insertOffset;
    MessageHook m_hook;
    void* m_hookUserData;
    int16_t m_depth;
    uint8_t m_pendingCount;
    uint8_t m_flags;
    // Per dispatch depth: the handler or state name and the decoded arguments being delivered.
    char m_names[kMaxDispatchDepth][kMaxNameLength + 1];
    AIVariable m_arguments[kMaxDispatchDepth][kMaxPendingArguments];
};

}  // namespace EngineCore
}  // namespace Nalvora
