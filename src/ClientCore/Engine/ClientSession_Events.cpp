// The host's events to users' AI models, the host's event hooks, and the message hook that forwards
// messages for users of other machines.
#include <cstring>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// The kind byte follows the u16 size that opens a message, so OnAIMessage finds it two bytes after
// the message start.
constexpr uint8_t kKindUserHandler = 17;
constexpr uint8_t kKindSceneHandler = 34;
constexpr uint32_t kAllUsers = 0xFFFFFFFFu;

// The model name without what precedes its last '/'.
const char* StripModelPath(const char* model) {
    // The result points into the caller's string. "Models/Enemy" gives "Enemy", while "Models/"
    // gives an empty name, which SendEventToUser refuses.
    const char* slash = std::strrchr(model, '/');
    return slash != nullptr ? slash + 1 : model;
}

// A string argument: type 9, u32 size with the zero, the bytes; a null text has size 0 and no bytes.
void AppendStringArgument(Buffer& buffer, const char* text) {
    const uint8_t type = kAIMessageArgumentString;
    // The size counts the closing zero: "hi" goes as the type byte, size 3 and three bytes, 8
    // bytes in all.
    const uint32_t size = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
    buffer.AddData(1, &type);
    buffer.AddData(4, &size);
    if (size > 0) buffer.AddData(size, text);
}

uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    // A field can start at any offset in a message, so it is copied out rather than read through a
    // cast pointer, which could be misaligned.
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Decodes the argument at the position into the hook argument; false when it passes the end (or a string
// lacks its zero).
bool DecodeHookArgument(const uint8_t* data, uint32_t& position, uint32_t end, Q3VX::AIVariable& out) {
    // This check also keeps the subtraction for the bytes left from wrapping below zero. On a
    // false return the position may already have moved, so the caller has to give up on the whole
    // message.
    if (position >= end) return false;
    const uint8_t type = data[position++];
    const uint32_t left = end - position;
    switch (type) {
        case kAIMessageArgumentBoolean:
            if (left < 1) return false;
            out.SetBooleanValue(data[position] != 0);
            position += 1;
            return true;
        case kAIMessageArgumentInt8:
        case kAIMessageArgumentUInt8:
            if (left < 1) return false;
            // The sign is decided before widening: byte 0xFF becomes -1 as Int8 and 255 as UInt8.
            out.SetNumberValue(type == kAIMessageArgumentInt8 ? float(int8_t(data[position])) : float(data[position]));
            position += 1;
            return true;
        case kAIMessageArgumentInt16:
        case kAIMessageArgumentUInt16: {
            if (left < 2) return false;
            uint16_t value;
            std::memcpy(&value, data + position, sizeof(value));
            out.SetNumberValue(type == kAIMessageArgumentInt16 ? float(int16_t(value)) : float(value));
            position += 2;
            return true;
        }
        case kAIMessageArgumentInt32:
        case kAIMessageArgumentUInt32: {
            if (left < 4) return false;
            const uint32_t value = ReadU32(data + position);
            // A float holds whole numbers exactly only up to 16777216, so larger 32-bit values can
            // reach the hook rounded; 16777217 arrives as 16777216.
            out.SetNumberValue(type == kAIMessageArgumentInt32 ? float(int32_t(value)) : float(value));
            position += 4;
            return true;
        }
        case kAIMessageArgumentNumber: {
            if (left < 4) return false;
            float value;
            std::memcpy(&value, data + position, sizeof(value));
            out.SetNumberValue(value);
            position += 4;
            return true;
        }
        case kAIMessageArgumentString: {
            if (left < 4) return false;
            const uint32_t size = ReadU32(data + position);
            position += 4;
            // The size is compared with the bytes left instead of being added to the position,
            // because a huge size would wrap the u32 sum and pass the check.
            if (size > end - position) return false;
            // Size 0 has to leave here, since the test for the closing zero below would otherwise
            // look at the byte before the string.
            if (size == 0) {
                out.SetStringValue("");
                return true;
            }
            if (data[position + size - 1] != 0) return false;
            out.SetStringValue(reinterpret_cast<const char*>(data + position));
            position += size;
            return true;
        }
        case kAIMessageArgumentObject:
            if (left < 4) return false;
            // The hook gets nil in place of an object, but the four bytes are still skipped so
            // that the next argument is read from its own type byte.
            out.SetNil();
            position += 4;
            return true;
        // Only the type byte is consumed here. A type that carries data needs its own case, or its
        // data would be read as the types of the following arguments.
        default:
            // Nil, and types this side does not know, carry nothing.
            out.SetNil();
            return true;
    }
}

}  // namespace

// Builds one message and adds it to the current event queue. True means queued, not delivered:
// FlushEvents later moves the queue to the message manager. The layout is u16 size, kind, u32
// user, u32 name size, name with its zero, count byte, then the handler name and the arguments as
// typed values.
bool ClientSession::SendEventToUser(uint32_t userID, const char* model, const char* handler, uint8_t argumentCount,
                                    const Q3VX::AIVariable* arguments) {
    if (model == nullptr) return false;
    const char* name = StripModelPath(model);
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name));
    // The count byte holds the handler name too.
    if (nameLength == 0 || argumentCount == 0xFF || (argumentCount > 0 && arguments == nullptr)) return false;

    // The arguments are encoded into a buffer of their own first, because the message size stands
    // in front of them and is not known until they are done.
    m_pendingEventArguments.Clear(false);
    AppendStringArgument(m_pendingEventArguments, handler);
    for (uint32_t i = 0; i < argumentCount; ++i) {
        const Q3VX::AIVariable& argument = arguments[i];
        switch (argument.GetType()) {
            case Q3VX::AIVariable::kTypeNumber: {
                const uint8_t type = kAIMessageArgumentNumber;
                const float value = argument.GetNumberValue();
                m_pendingEventArguments.AddData(1, &type);
                m_pendingEventArguments.AddData(4, &value);
                break;
            }
            case Q3VX::AIVariable::kTypeString: {
                // A null text goes as the empty string: the message manager drops a message holding a string of
                // size 0, and with it the whole event. (A null handler name reaches no handler in any case.)
                const char* text = argument.GetStringValue();
                AppendStringArgument(m_pendingEventArguments, text != nullptr ? text : "");
                break;
            }
            case Q3VX::AIVariable::kTypeBoolean: {
                const uint8_t bytes[2] = {kAIMessageArgumentBoolean, uint8_t(argument.GetBooleanValue() ? 1 : 0)};
                m_pendingEventArguments.AddData(2, bytes);
                break;
            }
            default: {
                const uint8_t type = kAIMessageArgumentNil;
                m_pendingEventArguments.AddData(1, &type);
                break;
            }
        }
    }
    // The 11 is kind 1, user 4, name size 4, the name's zero 1 and count 1; the two size bytes are
    // not counted. Model "Main" with handler "onHit" and no arguments gives 4 + 11 + 11 = 26, so
    // the queue grows by 28 bytes.
    const uint64_t size = uint64_t(nameLength) + 11 + m_pendingEventArguments.GetSize();
    if (size > 0xFFFF) {
        m_pendingEventArguments.Clear(false);
        return false;
    }
    // FlushEvents flips the swap value, so events sent between two flushes gather in the same
    // queue.
    CommandBuffer& queue = m_eventQueues[m_eventQueueSwap & 1];
    const uint16_t size16 = static_cast<uint16_t>(size);
    const uint8_t kind = kKindUserHandler;
    const uint32_t nameSize = nameLength + 1;
    const uint8_t count = static_cast<uint8_t>(argumentCount + 1);
    // Room for the whole message is reserved before the first byte is written, so a failure here
    // leaves no partial message in the queue. The encoded arguments left behind are dropped by the
    // clear at the start of the next call.
    if (!queue.Reserve(queue.GetSize() + 2 + size16)) return false;
    queue.AddData(2, &size16);
    queue.AddData(1, &kind);
    queue.AddData(4, &userID);
    queue.AddData(4, &nameSize);
    queue.AddData(nameSize, name);
    queue.AddData(1, &count);
    queue.AppendBuffer(m_pendingEventArguments);
    m_pendingEventArguments.Clear(false);
    return true;
}

bool ClientSession::FlushEvents() {
    if (m_game == nullptr) return false;
    AIMessageManager* messages = m_game->GetMessageManager();
    CommandBuffer* queue = nullptr;
    // At most one queue is moved per flush. An event written while the swap value is 0 goes into
    // queue 0, is passed over by the next flush and moves with the one after. Queue 1 is taken
    // whenever the first test fails, even while it is the queue being written.
    if (m_eventQueueSwap == 1 && !m_eventQueues[0].IsEmpty()) {
        queue = &m_eventQueues[0];
    } else if (!m_eventQueues[1].IsEmpty()) {
        queue = &m_eventQueues[1];
    }
    // Without a message manager the queue keeps its events for a later flush, although the swap
    // value still flips.
    if (queue != nullptr && messages != nullptr) {
        messages->GetQueue().AppendBuffer(*queue);
        queue->Clear(false);
        queue->SetCursor(0);
    }
    m_eventQueueSwap ^= 1;
    return true;
}

// Keeps one hook per pair of model and handler; a second install for the same pair returns false
// and leaves the first in place. The path is stripped before the key is made, so "A/Main" and
// "B/Main" are the same model here.
bool ClientSession::InstallEventHook(const char* model, const char* handler, EventHook hook, void* userData) {
    const char* name = model != nullptr ? StripModelPath(model) : "";
    if (handler == nullptr) handler = "";
    MakeEventHookKey(name, static_cast<uint32_t>(std::strlen(name)), handler, static_cast<uint32_t>(std::strlen(handler)),
                     m_hookKey);
    uint32_t index;
    if (m_eventHooks.Find(m_hookKey, index)) return false;
    return m_eventHooks.Add(m_hookKey, InstalledHook{hook, userData});
}

void ClientSession::UninstallEventHook(const char* model, const char* handler) {
    const char* name = model != nullptr ? StripModelPath(model) : "";
    if (handler == nullptr) handler = "";
    // The key has to be built exactly as in InstallEventHook, path stripping and empty text for
    // null included, or the entry would not be found.
    MakeEventHookKey(name, static_cast<uint32_t>(std::strlen(name)), handler, static_cast<uint32_t>(std::strlen(handler)),
                     m_hookKey);
    m_eventHooks.Remove(m_hookKey);
}

// Returns true only when the message was queued for a user on another connection; the event hook
// is then not called. In the other cases it returns false with the cursor back at the message
// start, and that includes scene messages, which are sent on and also handled here.
bool ClientSession::OnAIMessage(CommandBuffer& message) {
    const uint32_t start = message.GetCursor();
    const Kernel::NetworkState* state = Kernel::GetInstance()->GetNetworkState();
    KXBINConnectionManager* kxbin = m_networkManager != nullptr ? m_networkManager->GetKXBINConnectionManager() : nullptr;
    uint32_t userID = 0;
    uint32_t sceneID = 0;
    if (state != nullptr && state->status == Kernel::kNetworkStatusAuthenticated && kxbin != nullptr &&
        m_game != nullptr && PeekMessageTarget(&message, userID, sceneID)) {
        // Read only once PeekMessageTarget has accepted the message.
        const uint8_t kind = message.GetData()[start + 2];
        const uint32_t localUserID = m_game->GetLocalUserID();
        if (kind == kKindSceneHandler) {
            if (sceneID != 0) {
                m_messageBuffer.Clear(false);
                kxbin->WriteMessageFrame(&message, localUserID, sceneID, &m_messageBuffer);
                message.SetCursor(start);
                // A client queues the frame once, on its connection to the server; a server queues
                // it for each peer that passes the tests below.
                if (!kxbin->IsServerRunning()) {
                    KXBINRequest* main = kxbin->GetClientConnection();
                    if (main != nullptr) main->QueueFrame(m_messageBuffer.GetSize(), m_messageBuffer.GetData());
                } else {
                    for (uint32_t i = 0; i < kxbin->GetConnectionCount(); ++i) {
                        KXBINRequest* request = kxbin->GetConnectionAt(i);
                        // Peers only: this host's own connection would hand its users the message a second
                        // time (it is dispatched here).
                        if (request == nullptr || request->IsClosing() || request->GetFlag() != 0 ||
                            request->IsClientSide() || (request->GetState() & KXBINRequest::kChannelMessages) == 0) {
                            continue;
                        }
                        request->QueueAddressedFrame(m_messageBuffer.GetSize(), m_messageBuffer.GetData());
                    }
                }
                m_messageBuffer.Clear(false);
            }
        } else if (kind == kKindUserHandler) {
            const GamePlayer* user = userID != kAllUsers ? m_game->GetPlayer(userID) : nullptr;
            const bool local = user != nullptr && user->IsLocal();
            // A local user gets no request, so the message stays here, as it does when no
            // connection is found for the user.
            KXBINRequest* request = local ? nullptr : kxbin->FindRequest(userID);
            if (request != nullptr) {
                m_messageBuffer.Clear(false);
                kxbin->WriteMessageFrame(&message, localUserID, userID, &m_messageBuffer);
                message.SetCursor(start);
                request->QueueMessage(m_messageBuffer.GetSize(), m_messageBuffer.GetData());
                m_messageBuffer.Clear(false);
                return true;
            }
        }
    }
    if (m_eventHooks.GetCount() > 0) CallEventHook(message);
    // The cursor is put back to the message start for the caller on this path too.
    message.SetCursor(start);
    return false;
}

void ClientSession::CallEventHook(CommandBuffer& message) {
    uint8_t count = 0;
    // The peek fills m_hookKey for the lookup and yields the offset of the first argument after
    // the handler name; 0 means there is nothing to call.
    uint32_t position = PeekMessageHandler(&message, m_hookKey, count);
    if (position == 0) return;
    uint32_t index;
    if (!m_eventHooks.Find(m_hookKey, index)) return;
    // Taken as a copy, so the values stay good even if the hook installs or removes hooks while it
    // runs.
    const InstalledHook installed = m_eventHooks.GetValueAt(index);
    if (installed.hook == nullptr) return;

    const uint8_t* data = message.GetData();
    uint16_t size;
    std::memcpy(&size, data + message.GetCursor(), sizeof(size));
    // The size leaves out its own two bytes, so a message of size 26 ends 28 bytes after the
    // cursor.
    const uint32_t end = message.GetCursor() + 2 + size;
    // The count includes the handler name: 3 means two arguments. A count of 0 must not wrap to a
    // huge number.
    uint32_t n = count > 0 ? uint32_t(count) - 1 : 0;
    // Arguments beyond the limit are dropped and the hook still runs with the first ones.
    if (n > kMaxHookArguments) n = kMaxHookArguments;
    for (uint32_t i = 0; i < n; ++i) {
        // One bad argument cancels the call, so a hook never sees a partly decoded list.
        if (!DecodeHookArgument(data, position, end, m_hookArguments[i])) return;
    }
    // The argument array is a member reused for the next hooked message, so a hook must not keep
    // the pointer after it returns.
    installed.hook(static_cast<uint8_t>(n), m_hookArguments, installed.userData);
}

}  // namespace ClientCore
}  // namespace Nalvora
