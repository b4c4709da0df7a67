// The AI message queue: building and posting messages, the records of other peers, the walks that rewrite
// queued records (paused scenes, changed user ids, destroyed objects) and the settings.
#include "EngineCore/HighLevel/AI/AIMessageManager.h"

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIMessageRecord.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

using namespace AIMessageRecord;

namespace {

// Both limits are shared by the managers of the process, and a value of 0 switches that limit off,
// as AdmitMessage tests for 0 first.
uint32_t g_maxQueuedMessages = AIMessageManager::kDefaultMaxQueuedMessages;
uint32_t g_maxQueuedBytes = AIMessageManager::kDefaultMaxQueuedBytes;

// Scene 0 stands for an object outside a scene. The sends and ClearObjectReferences both get the
// scene id here, so a queued record can be matched to its object by the same pair of ids.
uint32_t SceneIDOf(const Object& object) { return object.GetScene() != nullptr ? object.GetScene()->GetID() : 0; }

float ReadDelay(const uint8_t* bytes) {
    // Records lie back to back at arbitrary byte offsets, so the float is copied out instead of
    // being read through a possibly misaligned pointer.
    float delay;
    std::memcpy(&delay, bytes, sizeof(delay));
    return delay;
}

// Calls visit(offset, end) for each whole record of the buffer from the offset, the records preceded by
// prefix bytes (the delay of delayed records; offset and end include them). Stops at a record cut short.
template <typename Visit>
void ForEachRecord(const Buffer& buffer, uint32_t offset, uint32_t prefix, Visit visit) {
    // The data pointer and size are read once for the whole walk, so a visitor must not grow,
    // shrink or reallocate this buffer. Rewriting bytes in place, or moving records below the
    // current offset, is fine.
    const uint8_t* data = buffer.GetData();
    const uint32_t size = buffer.GetSize();
    // Testing offset < size first keeps the unsigned subtraction from wrapping, and makes a start
    // at or past the end visit nothing.
    while (offset < size && size - offset >= prefix) {
        const uint32_t end = RecordEnd(data, offset + prefix, size);
        if (end == 0) return;
        visit(offset, end);
        offset = end;
    }
}

// Calls visit(argument) for each argument of the record between the offset (its size field) and its end,
// up to the first that does not read.
template <typename Visit>
void ForEachArgument(const uint8_t* data, uint32_t offset, uint32_t end, Visit visit) {
    Header header;
    if (!ReadHeader(data, offset, end, header)) return;
    // ReadHeader gives the position of the first argument, and each ReadArgument advances it to
    // the next one.
    uint32_t position = header.arguments;
    Argument argument;
    for (uint32_t i = 0; i < header.argumentCount && ReadArgument(data, position, end, argument); ++i) visit(argument);
}

// Whether a peer's record (size field at 0, size bytes long) is one the queue takes.
bool IsAcceptablePeerRecord(const uint8_t* record, uint32_t size) {
    Header header;
    if (!ReadHeader(record, 0, size, header)) return false;
    // Only the two handler calls are taken from peers. State changes, variable writes and scene
    // messages are refused here whatever their arguments are.
    const uint8_t kind = header.kind;
    if (kind != AIMessageManager::kMessageObjectHandler && kind != AIMessageManager::kMessageUserHandler) return false;
    uint32_t position = header.arguments;
    Argument argument;
    for (uint32_t i = 0; i < header.argumentCount; ++i) {
        if (!ReadArgument(record, position, size, argument)) return false;
        // The handler name: a string of 1 to 254 characters.
        if (i == 0 && (argument.type != kAIMessageArgumentString || argument.size < 2 ||
                       argument.size > AIMessageManager::kMaxNameLength + 1))
            return false;
    }
    // The arguments must end exactly where the record ends, so surplus bytes behind the last one
    // refuse the record, as does a record without a handler name.
    return header.argumentCount > 0 && position == size;
}

}  // namespace

AIMessageManager::AIMessageManager()
    : m_maxEventBouncesPerFrame(kDefaultMaxEventBouncesPerFrame),
      m_messageCount(0),
      m_dueCount(0),
      m_reportedRefusals(0),
      m_lastDelay(0.0f),
      m_insertOffset(0),
      m_hook(nullptr),
      m_hookUserData(nullptr),
      m_depth(-1),
      m_pendingCount(0),
      m_flags(0) {
    // The reserves only spare the first messages some growth. The appends still call MakeRoom and
    // handle its failure.
    m_queue.Reserve(kQueueReserve);
    m_delayedQueue.Reserve(kQueueReserve);
    m_pendingArguments.Reserve(kScratchReserve);
    m_header.Reserve(kScratchReserve);
    std::memset(m_names, 0, sizeof(m_names));
}

// --- Building ---

uint8_t* AIMessageManager::AddPendingArgument(uint32_t size) {
    // The record stores the argument count in a single byte, so one more argument could not be
    // counted.
    if (m_pendingCount >= kMaxPendingArguments) {
        Log::Warning(kLogCategoryScripting, "Too many message arguments (max 255)");
        return nullptr;
    }
    const uint32_t before = m_pendingArguments.GetSize();
    // The count is raised only once the bytes exist, so both stay in step. A refused push leaves
    // the earlier arguments pending, and they go out with the next send unless
    // DropPendingArguments runs first.
    if (!MakeRoom(m_pendingArguments, size) || !m_pendingArguments.SetDataSize(before + size)) return nullptr;
    ++m_pendingCount;
    // A header built for fewer arguments is not reused.
    m_seriesModel = nullptr;
    // The pointer holds only until the next push, which may move the buffer, so the callers fill
    // the argument at once.
    return m_pendingArguments.GetData() + before;
}

bool AIMessageManager::PushNilArgument() {
    uint8_t* out = AddPendingArgument(1);
    if (out == nullptr) return false;
    out[0] = kAIMessageArgumentNil;
    return true;
}

bool AIMessageManager::PushBooleanArgument(bool value) {
    uint8_t* out = AddPendingArgument(2);
    if (out == nullptr) return false;
    out[0] = kAIMessageArgumentBoolean;
    out[1] = value ? 1 : 0;
    return true;
}

bool AIMessageManager::PushNumberArgument(float value) {
    uint8_t* out = AddPendingArgument(5);
    if (out == nullptr) return false;
    out[0] = kAIMessageArgumentNumber;
    // The value follows the one-byte type and is therefore unaligned, hence the copy.
    std::memcpy(out + 1, &value, 4);
    return true;
}

bool AIMessageManager::PushStringArgument(const char* text) {
    if (text == nullptr) text = "";
    // The stored length counts the terminator, and for this reason the name checks accept sizes
    // from 2 to kMaxNameLength + 1.
    const size_t length = std::strlen(text) + 1;
    // A string no message could carry is refused by the send; this keeps its length from wrapping.
    if (length > kMaxBodySize + 1) {
        Log::Warning(kLogCategoryScripting, "AI message argument refused: a string longer than a message");
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(length);
    // One type byte, four length bytes, then the text with its terminator: "Open" has size 5 and
    // takes 10 bytes.
    uint8_t* out = AddPendingArgument(1 + 4 + size);
    if (out == nullptr) return false;
    out[0] = kAIMessageArgumentString;
    std::memcpy(out + 1, &size, 4);
    std::memcpy(out + 5, text, size);
    return true;
}

bool AIMessageManager::PushObjectArgument(const Object* object) {
    // The argument holds the handle and not the pointer, with 0 for no object.
    // ClearObjectReferences later finds the argument by this handle and sets it to 0.
    const uint32_t handle = object != nullptr ? object->GetHandle() : 0;
    uint8_t* out = AddPendingArgument(5);
    if (out == nullptr) return false;
    out[0] = kAIMessageArgumentObject;
    std::memcpy(out + 1, &handle, 4);
    return true;
}

// Also ends a series. The series sends keep the arguments for the next target, so their caller has
// to call this after the last one, or the arguments would join the next message.
void AIMessageManager::DropPendingArguments() {
    m_pendingArguments.Clear(false);
    m_pendingCount = 0;
    m_seriesModel = nullptr;
}

// Checks and measures without writing anything, so a refused message leaves the queue as it was.
// The plan's fields are set only when this returns true.
bool AIMessageManager::PlanHeader(uint8_t kind, const String& modelName, HeaderPlan& plan) const {
    // Instances are found by the model's short name: the text after the last '/'.
    // One pass over the name (a library search and a length would each walk it again).
    const char* name = modelName.GetBuffer();
    const char* end = name;
    // For "AI/Door" the name moves on to "Door" and end stops at the terminator, which gives a
    // nameLength of 5 below.
    for (; *end != '\0'; ++end) {
        if (*end == '/') name = end + 1;
    }
    // The first argument names the handler, state or variable.
    const uint8_t* arguments = m_pendingArguments.GetData();
    // ReadArgument advances this position, so a local copy serves to look at the first argument
    // while the pending bytes stay unchanged.
    uint32_t position = 0;
    Argument argument;
    if (m_pendingCount == 0 || !ReadArgument(arguments, position, m_pendingArguments.GetSize(), argument) ||
        argument.type != kAIMessageArgumentString || argument.size < 2 || argument.size > kMaxNameLength + 1) {
        Log::WarningF(kLogCategoryScripting,
                      "AI message to '%s' refused: its handler, state or variable name is missing or longer "
                      "than %u characters",
                      PrintableText(name).GetBuffer(), kMaxNameLength);
        return false;
    }
    const uint32_t nameLength = static_cast<uint32_t>(end - name) + 1;
    const uint32_t targetSize = HasObjectTarget(kind) ? 8 : 4;
    // The body is everything behind the size field. "Door", an object target and the one argument
    // "Open" give 1 + 8 + 4 + 5 + 1 + 10 = 29. The sum is 64 bits wide so that it cannot wrap, and
    // it must pass the check before it is narrowed to the 16-bit size field.
    const uint64_t bodySize = 1ull + targetSize + 4 + nameLength + 1 + m_pendingArguments.GetSize();
    if (bodySize > kMaxBodySize) {
        Log::WarningF(kLogCategoryScripting, "AI message to '%s' refused: it passes %u bytes",
                      PrintableText(name).GetBuffer(), kMaxBodySize);
        return false;
    }
    // This points into the caller's model name, so the plan is usable only while that string stays
    // unchanged.
    plan.name = name;
    plan.nameLength = nameLength;
    plan.bodySize = static_cast<uint16_t>(bodySize);
    // Counts the size field but not the arguments: 21 bytes in the example above, which with 10
    // bytes of arguments makes a record of 31, the body of 29 plus its size field.
    plan.headerSize = kSizeFieldBytes + 1 + targetSize + 4 + nameLength + 1;
    return true;
}

// Writes exactly plan.headerSize bytes, for which the caller must have made room. The size field
// already counts the pending arguments, so the caller has to place those directly behind the
// header.
void AIMessageManager::WriteHeader(uint8_t* out, const HeaderPlan& plan, uint8_t kind, uint32_t first,
                                   uint32_t second) const {
    std::memcpy(out, &plan.bodySize, 2);
    out[2] = kind;
    WriteU32(out + kTargetOffset, first);
    // Object kinds are addressed by a scene id and an object id, the other kinds by one id. For
    // those the second value is not written at all.
    const uint32_t targetSize = HasObjectTarget(kind) ? 8 : 4;
    if (targetSize == 8) WriteU32(out + kTargetOffset + 4, second);
    out += kTargetOffset + targetSize;
    WriteU32(out, plan.nameLength);
    std::memcpy(out + 4, plan.name, plan.nameLength);
    out[4 + plan.nameLength] = m_pendingCount;
}

// Builds into the scratch buffer, for records whose place is not simply the end of the queue. The
// same buffer holds the record of a series, so whoever overwrites it must reset m_seriesModel:
// QueueMessage does it directly, QueueDelayedMessage through DropPendingArguments.
bool AIMessageManager::BuildHeader(uint8_t kind, uint32_t first, uint32_t second, const String& modelName) {
    HeaderPlan plan;
    if (!PlanHeader(kind, modelName, plan)) return false;
    m_header.Clear(false);
    if (!MakeRoom(m_header, plan.headerSize) || !m_header.SetDataSize(plan.headerSize)) return false;
    WriteHeader(m_header.GetData(), plan, kind, first, second);
    return true;
}

// The size to pass is that of the whole record, with its delay if it has one. The byte limit
// covers both queues together, and a message that fills it exactly is still admitted.
bool AIMessageManager::AdmitMessage(uint32_t size) {
    uint32_t refusal = 0;
    if (g_maxQueuedMessages != 0 && m_messageCount >= g_maxQueuedMessages) {
        refusal = 1;
    } else if (g_maxQueuedBytes != 0 &&
               uint64_t(m_queue.GetSize()) + m_delayedQueue.GetSize() + size > g_maxQueuedBytes) {
        refusal = 2;
    }
    if (refusal == 0) return true;
    // Each limit has its own bit, so a full queue does not log once per message. With bit 1
    // already set, a refusal for bytes still warns once and leaves the value at 3.
    if ((m_reportedRefusals & refusal) == 0) {
        m_reportedRefusals |= refusal;
        if (refusal == 1) {
            Log::WarningF(kLogCategoryScripting, "AI message refused: the queue holds its most messages (%u)",
                          g_maxQueuedMessages);
        } else {
            Log::WarningF(kLogCategoryScripting, "AI message refused: the queue holds its most bytes (%u KB)",
                          g_maxQueuedBytes >> 10);
        }
    }
    return false;
}

// Only the target ids change between the messages of a series. They have a fixed size and place,
// so the record's length and its other bytes stay valid.
inline void AIMessageManager::SetSeriesTarget(uint8_t kind, uint32_t first, uint32_t second) {
    uint8_t* record = m_header.GetData();
    WriteU32(record + kTargetOffset, first);
    if (HasObjectTarget(kind)) WriteU32(record + kTargetOffset + 4, second);
}

// Outside a series the pending arguments are dropped whether the message was queued or not, so
// those of a refused message cannot leak into the next one. In a series they stay, since a later
// target with another model needs a new header built for them.
bool AIMessageManager::QueueMessage(uint8_t kind, uint32_t first, uint32_t second, const String& modelName,
                                    bool inSeries) {
    const bool isInserted = IsInserting();
    if (!inSeries && !isInserted) {
        // At the end of the queue: the header is written in place, then the arguments behind it.
        HeaderPlan plan;
        const uint32_t argumentsSize = m_pendingArguments.GetSize();
        const uint32_t before = m_queue.GetSize();
        // The order matters: the plan supplies the sizes the later steps use, and the queue is
        // lengthened last, so a refused message leaves no half-written record at its end.
        const bool queued = PlanHeader(kind, modelName, plan) && AdmitMessage(plan.headerSize + argumentsSize) &&
                            MakeRoom(m_queue, plan.headerSize + argumentsSize) &&
                            m_queue.SetDataSize(before + plan.headerSize + argumentsSize);
        if (queued) {
            // The data pointer is taken after the queue has grown, because growing may move the
            // buffer.
            uint8_t* data = m_queue.GetData() + before;
            WriteHeader(data, plan, kind, first, second);
            if (argumentsSize != 0) std::memcpy(data + plan.headerSize, m_pendingArguments.GetData(), argumentsSize);
            ++m_messageCount;
        }
        DropPendingArguments();
        return queued;
    }
    bool built;
    if (inSeries && IsSeriesHeader(kind, modelName)) {
        // The last record of the series, for another target.
        SetSeriesTarget(kind, first, second);
        built = true;
    } else {
        built = BuildHeader(kind, first, second, modelName);
        // In a series the header is followed by the arguments: each message of the series is that record.
        if (built && inSeries) {
            const uint32_t argumentsSize = m_pendingArguments.GetSize();
            // The size field written by BuildHeader already includes these bytes, so appending
            // them completes the record without touching the header.
            built = argumentsSize == 0 || (MakeRoom(m_header, argumentsSize) &&
                                           m_header.AddData(argumentsSize, m_pendingArguments.GetData()));
        }
        // Only the name's buffer pointer and size are remembered, not its text. The pointer is
        // cleared if the build failed or the message is not part of a series, because m_header
        // then holds no reusable record.
        m_seriesModel = built && inSeries ? modelName.GetBuffer() : nullptr;
        m_seriesModelSize = modelName.GetSize();
        m_seriesKind = kind;
    }
    // In a series m_header already contains the arguments, and counting them again would append
    // them twice.
    const uint32_t argumentsSize = inSeries ? 0 : m_pendingArguments.GetSize();
    bool queued = built && AdmitMessage(m_header.GetSize() + argumentsSize);
    if (queued) {
        const uint32_t headerSize = m_header.GetSize();
        uint8_t* data = nullptr;
        if (isInserted) {
            // Behind the message being delivered, after those its handler sent before.
            const uint32_t place = m_queue.GetCursor() + m_insertOffset;
            queued = MakeRoom(m_queue, headerSize + argumentsSize) &&
                     m_queue.InsertEmptyData(headerSize + argumentsSize, place);
            if (queued) {
                data = m_queue.GetData() + place;
                m_insertOffset += headerSize + argumentsSize;
            }
        } else {
            const uint32_t before = m_queue.GetSize();
            queued = MakeRoom(m_queue, headerSize + argumentsSize) &&
                     m_queue.SetDataSize(before + headerSize + argumentsSize);
            if (queued) data = m_queue.GetData() + before;
        }
        if (queued) {
            std::memcpy(data, m_header.GetData(), headerSize);
            if (argumentsSize != 0) std::memcpy(data + headerSize, m_pendingArguments.GetData(), argumentsSize);
        }
    }
    if (queued) ++m_messageCount;
    if (!inSeries) DropPendingArguments();
    return queued;
}

// Keeps the delayed queue sorted by ascending delay. The record may come in two pieces, header and
// arguments, which are joined only at their final place. The caller does the admission and the
// counting.
bool AIMessageManager::InsertDelayed(float delay, const uint8_t* record, uint32_t size, const uint8_t* extra,
                                     uint32_t extraSize) {
    uint32_t place = m_delayedQueue.GetSize();
    // m_lastDelay must be at least the greatest queued delay, so that such a record can go to the
    // end without a walk. Too high a value only costs the walk, which leaves the place at the end
    // if no greater delay is found. NaN must be replaced before this call, as it fails every
    // comparison.
    if (delay >= m_lastDelay) {
        m_lastDelay = delay;
    } else {
        // Before the first record with a greater delay: equal delays keep their order.
        bool found = false;
        ForEachRecord(m_delayedQueue, 0, kDelayBytes, [&](uint32_t offset, uint32_t) {
            // The walk cannot be stopped early, so the flag keeps the first match. With delays 1,
            // 2 and 4 queued, a new 2 goes before the 4 and behind the older 2.
            if (!found && ReadDelay(m_delayedQueue.GetData() + offset) > delay) {
                place = offset;
                found = true;
            }
        });
    }
    if (!MakeRoom(m_delayedQueue, kDelayBytes + size + extraSize) ||
        !m_delayedQueue.InsertEmptyData(kDelayBytes + size + extraSize, place))
        return false;
    uint8_t* data = m_delayedQueue.GetData() + place;
    std::memcpy(data, &delay, kDelayBytes);
    std::memcpy(data + kDelayBytes, record, size);
    if (extraSize != 0) std::memcpy(data + kDelayBytes + size, extra, extraSize);
    return true;
}

bool AIMessageManager::QueueDelayedMessage(uint8_t kind, uint32_t first, uint32_t second, const String& modelName,
                                           float delay) {
    // A delay that is not a number is due at once.
    if (std::isnan(delay)) delay = 0.0f;
    // The header goes to the scratch buffer because the place in the sorted queue is found only
    // later. The delay's own bytes count towards the byte limit too.
    const bool queued = BuildHeader(kind, first, second, modelName) &&
                        AdmitMessage(kDelayBytes + m_header.GetSize() + m_pendingArguments.GetSize()) &&
                        InsertDelayed(delay, m_header.GetData(), m_header.GetSize(), m_pendingArguments.GetData(),
                                      m_pendingArguments.GetSize());
    if (queued) ++m_messageCount;
    DropPendingArguments();
    return queued;
}

bool AIMessageManager::SendMessage(const Object* target, const String& modelName, uint8_t kind) {
    // Kinds below 16 address objects and 16 to 31 users. A refused call still uses up the pending
    // arguments, just as a successful one does.
    if (target == nullptr || kind >= 16) {
        DropPendingArguments();
        return false;
    }
    // The record carries ids and no pointer, so the queue does not depend on the target staying
    // alive until delivery.
    return QueueMessage(kind, SceneIDOf(*target), target->GetID(), modelName);
}

bool AIMessageManager::SendMessage(const GamePlayer* target, const String& modelName, uint8_t kind) {
    if (target == nullptr || kind < 16 || kind > 31) {
        DropPendingArguments();
        return false;
    }
    return QueueMessage(kind, target->GetUserID(), 0, modelName);
}

bool AIMessageManager::SendMessage(const Scene* target, const String& modelName, uint8_t kind) {
    if (target == nullptr || kind != kMessageSceneHandler) {
        DropPendingArguments();
        return false;
    }
    return QueueMessage(kind, target->GetID(), 0, modelName);
}

// Inline in the sends of a series, its only callers: one per target of an event to many. The series' record, built
// by the first send, is appended whole for each further target at the end of the queue; anything else (a new
// record, a message inserted during a prioritized flush) takes the general path.
[[gnu::always_inline]] inline bool AIMessageManager::QueueInSeries(uint8_t kind, uint32_t first, uint32_t second,
                                                                  const String& modelName) {
    if (!IsSeriesHeader(kind, modelName) || IsInserting()) return QueueMessage(kind, first, second, modelName, true);
    // Changing the target before admission does no harm, since the next send of the series sets it
    // again.
    SetSeriesTarget(kind, first, second);
    const uint32_t size = m_header.GetSize();
    const uint32_t before = m_queue.GetSize();
    // A refusal leaves the series record and the pending arguments in place, so the caller can go
    // on with the next target.
    if (!AdmitMessage(size) || !MakeRoom(m_queue, size) || !m_queue.SetDataSize(before + size)) return false;
    std::memcpy(m_queue.GetData() + before, m_header.GetData(), size);
    ++m_messageCount;
    return true;
}

// Unlike SendMessage, an unusable target drops nothing here: one missing object must not cost the
// remaining targets their arguments.
bool AIMessageManager::SendMessageInSeries(const Object* target, const String& modelName, uint8_t kind) {
    return target != nullptr && kind < 16 && QueueInSeries(kind, SceneIDOf(*target), target->GetID(), modelName);
}

bool AIMessageManager::SendMessageInSeries(const GamePlayer* target, const String& modelName, uint8_t kind) {
    return target != nullptr && kind >= 16 && kind <= 31 && QueueInSeries(kind, target->GetUserID(), 0, modelName);
}

bool AIMessageManager::SendMessageInSeries(const Scene* target, const String& modelName, uint8_t kind) {
    return target != nullptr && kind == kMessageSceneHandler && QueueInSeries(kind, target->GetID(), 0, modelName);
}

bool AIMessageManager::PostMessage(const Object* target, const String& modelName, uint8_t kind, float delay) {
    if (target == nullptr || kind >= 16) {
        DropPendingArguments();
        return false;
    }
    // The delay is passed on unchecked. QueueDelayedMessage replaces one that is not a number.
    return QueueDelayedMessage(kind, SceneIDOf(*target), target->GetID(), modelName, delay);
}

bool AIMessageManager::PostMessage(const GamePlayer* target, const String& modelName, uint8_t kind, float delay) {
    if (target == nullptr || kind < 16 || kind > 31) {
        DropPendingArguments();
        return false;
    }
    return QueueDelayedMessage(kind, target->GetUserID(), 0, modelName, delay);
}

bool AIMessageManager::PostMessage(const Scene* target, const String& modelName, uint8_t kind, float delay) {
    if (target == nullptr || kind != kMessageSceneHandler) {
        DropPendingArguments();
        return false;
    }
    return QueueDelayedMessage(kind, target->GetID(), 0, modelName, delay);
}

// --- Records from other peers ---

uint32_t AIMessageManager::AppendPeerMessages(const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr) return 0;
    uint32_t appended = 0;
    uint32_t offset = 0;
    while (offset < size) {
        const uint32_t end = RecordEnd(bytes, offset, size);
        // Without a valid end the start of the next record is unknown, so the rest is given up. A
        // record that is whole but malformed is skipped alone.
        if (end == 0) {
            Log::Warning(kLogCategoryScripting, "AI messages from a peer refused: a record passes the bytes received");
            break;
        }
        if (!IsAcceptablePeerRecord(bytes + offset, end - offset)) {
            // With three whole records of which the second is malformed, the first and third are
            // still queued and the result is 2, if the limits allow.
            Log::Warning(kLogCategoryScripting, "AI message from a peer refused: not a well-formed handler call");
        } else if (AdmitMessage(end - offset)) {
            const uint32_t start = m_queue.GetSize();
            if (MakeRoom(m_queue, end - offset) && m_queue.AddData(end - offset, bytes + offset)) {
                // The queue's own copy is changed from here on, and the received bytes stay as
                // they were. The pointer is taken after AddData, which may move the buffer.
                uint8_t* record = m_queue.GetData() + start;
                // The flag shares the byte with the kind, so code that compares kinds has to strip
                // it with BaseKind, as ExtractObjectMessages does.
                record[kSizeFieldBytes] |= kMessageFromPeer;
                // A peer's object references name nothing of this process.
                ForEachArgument(record, 0, end - offset, [&](const Argument& argument) {
                    if (argument.type == kAIMessageArgumentObject) WriteU32(record + argument.payload, 0);
                });
                ++appended;
                ++m_messageCount;
            }
        }
        offset = end;
    }
    return appended;
}

// --- Walks over the queued records ---

bool AIMessageManager::ExtractObjectMessages(uint32_t sceneID, Buffer& buffer) {
    buffer.Clear(false);
    // Closing the gaps shifts records to lower offsets, which must not happen under a running
    // delivery. The caller's buffer has been emptied even then.
    if (m_flags & kFlagDispatching) return false;
    // Moves the matching records of one queue into the buffer (with a delay of 0 where they have none) and
    // closes the gaps they leave.
    const auto extract = [&](CommandBuffer& queue, uint32_t prefix) {
        // Records before the cursor are left alone, and a cursor past the end counts as the end.
        const uint32_t start = queue.GetCursor() < queue.GetSize() ? queue.GetCursor() : queue.GetSize();
        // kept is where the next staying record goes, walked the end of the last record seen. With
        // three records of 30 bytes of which the middle one moves out, the third is shifted from
        // 60 to 30, and MoveData gets 60 and 90.
        uint32_t kept = start;
        uint32_t walked = start;
        ForEachRecord(queue, start, prefix, [&](uint32_t offset, uint32_t end) {
            uint8_t* data = queue.GetData();
            const uint8_t kind = BaseKind(data[offset + prefix + kSizeFieldBytes]);
            const bool moves = (kind == kMessageObjectHandler || kind == kMessageObjectStateChange ||
                                kind == kMessageObjectVariable) &&
                               ReadU32(data + offset + prefix + kTargetOffset) == sceneID;
            if (moves) {
                const float noDelay = 0.0f;
                if (MakeRoom(buffer, kDelayBytes + end - offset)) {
                    // Records of the immediate queue get a delay in front so that the buffer has
                    // one format, the one MergeDelayedMessages reads. Delayed records bring their
                    // own.
                    if (prefix == 0) buffer.AddData(kDelayBytes, &noDelay);
                    buffer.AddData(end - offset, data + offset);
                }
            } else {
                // Source and target overlap when the gap is smaller than the record, so memcpy
                // would not do here.
                if (kept != offset) std::memmove(data + kept, data + offset, end - offset);
                kept += end - offset;
            }
            walked = end;
        });
        // Bytes past the last whole record (none in a sound queue) stay behind the kept records.
        queue.MoveData(kept, walked);
    };
    // The immediate records enter the buffer first, each queue's in their order, and a later merge
    // keeps that order among equal delays.
    extract(m_queue, 0);
    extract(m_delayedQueue, kDelayBytes);
    // Recounted from the queues, as the walks above do not track how many records left.
    m_messageCount = GetQueuedMessageCount() + GetDelayedMessageCount();
    return true;
}

// Messages extracted from the immediate queue come back through the delayed one, with a delay of
// 0. The queue limits are not applied here, so messages that were already admitted once are not
// refused on their return.
bool AIMessageManager::MergeDelayedMessages(Buffer& buffer) {
    ForEachRecord(buffer, 0, kDelayBytes, [&](uint32_t offset, uint32_t end) {
        const uint8_t* data = buffer.GetData();
        float delay = ReadDelay(data + offset);
        if (std::isnan(delay)) delay = 0.0f;
        // The delay is passed separately and stripped from the record, because InsertDelayed
        // writes it again in front.
        if (InsertDelayed(delay, data + offset + kDelayBytes, end - offset - kDelayBytes, nullptr, 0)) ++m_messageCount;
    });
    buffer.Clear(false);
    return true;
}

void AIMessageManager::RemapUserID(uint32_t oldID, uint32_t newID) {
    const auto remap = [&](CommandBuffer& queue, uint32_t prefix) {
        ForEachRecord(queue, queue.GetCursor(), prefix, [&](uint32_t offset, uint32_t) {
            uint8_t* record = queue.GetData() + offset + prefix;
            // Only the target id is replaced, over the same four bytes, so no record moves and the
            // counts stay right.
            if (HasUserTarget(record[kSizeFieldBytes]) && ReadU32(record + kTargetOffset) == oldID) {
                WriteU32(record + kTargetOffset, newID);
            }
        });
    };
    remap(m_queue, 0);
    remap(m_delayedQueue, kDelayBytes);
}

// Clears two kinds of reference: the target ids of messages to the object, and arguments that
// carry its handle. Call it while the object still has its scene and ids, since the records are
// matched by their current values.
void AIMessageManager::ClearObjectReferences(const Object* object) {
    if (object == nullptr) return;
    const uint32_t sceneID = SceneIDOf(*object);
    const uint32_t objectID = object->GetID();
    const uint32_t handle = object->GetHandle();
    const auto clear = [&](CommandBuffer& queue, uint32_t prefix) {
        ForEachRecord(queue, queue.GetCursor(), prefix, [&](uint32_t offset, uint32_t end) {
            uint8_t* record = queue.GetData() + offset + prefix;
            // The length test comes first so that a short record is not read past its end for the
            // second id.
            if (HasObjectTarget(record[kSizeFieldBytes]) && end - offset - prefix >= kTargetOffset + 8 &&
                ReadU32(record + kTargetOffset) == sceneID && ReadU32(record + kTargetOffset + 4) == objectID) {
                // The record stays queued with a zero target. Removing it would shift the records
                // behind it and change the counts.
                WriteU32(record + kTargetOffset, 0);
                WriteU32(record + kTargetOffset + 4, 0);
            }
            // Handle 0 already means no object, so there is nothing to clear in the arguments.
            // This returns from the visit of one record, and the walk goes on to the next.
            if (handle == 0) return;
            ForEachArgument(record, 0, end - offset - prefix, [&](const Argument& argument) {
                if (argument.type == kAIMessageArgumentObject && ReadU32(record + argument.payload) == handle)
                    WriteU32(record + argument.payload, 0);
            });
        });
    };
    clear(m_queue, 0);
    clear(m_delayedQueue, kDelayBytes);
}

void AIMessageManager::Clear() {
    m_flags &= static_cast<uint8_t>(~kFlagDispatching);
    m_queue.Clear(false);
    // A cursor left from the old contents would make the walks that start at it skip new records.
    m_queue.SetCursor(0);
    m_delayedQueue.Clear(false);
    m_delayedQueue.SetCursor(0);
    // With the delayed queue empty, the next delay of 0 or more is again appended without a walk.
    m_lastDelay = 0.0f;
    m_messageCount = 0;
    m_dueCount = 0;
    DropPendingArguments();
}

// Takes effect at the next admission. Messages already queued stay, even if they exceed a lowered
// limit.
void AIMessageManager::SetQueueLimits(uint32_t maxMessages, uint32_t maxBytes) {
    g_maxQueuedMessages = maxMessages;
    g_maxQueuedBytes = maxBytes;
}

uint32_t AIMessageManager::GetMaxQueuedMessages() { return g_maxQueuedMessages; }
uint32_t AIMessageManager::GetMaxQueuedBytes() { return g_maxQueuedBytes; }

// --- Settings and inspection ---

void AIMessageManager::SetPrioritizeEventBounces(bool prioritize) {
    m_flags = prioritize ? static_cast<uint8_t>(m_flags | kFlagPrioritize)
                         : static_cast<uint8_t>(m_flags & ~kFlagPrioritize);
}

void AIMessageManager::SetMessageHook(MessageHook hook, void* userData) {
    m_hook = hook;
    // Without a hook the user data is cleared too, so no pointer to the former owner's data is
    // kept.
    m_hookUserData = hook ? userData : nullptr;
}

uint32_t AIMessageManager::GetQueuedMessageCount() const {
    uint32_t count = 0;
    // Starts at the cursor, so records already passed are not counted. The count walks the whole
    // rest of the queue, while m_messageCount holds the running total.
    ForEachRecord(m_queue, m_queue.GetCursor(), 0, [&](uint32_t, uint32_t) { ++count; });
    return count;
}

uint32_t AIMessageManager::GetDelayedMessageCount() const {
    uint32_t count = 0;
    ForEachRecord(m_delayedQueue, 0, kDelayBytes, [&](uint32_t, uint32_t) { ++count; });
    return count;
}

}  // namespace EngineCore
}  // namespace Nalvora
