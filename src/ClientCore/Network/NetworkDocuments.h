// The small documents the client exchanges with its web servers, and the look into a queued AI message that
// the session takes before the game dispatches it:
// - variable elements (<V t="type" n="name">value</V>) and environment elements (<VE i="user" n="name">),
//   written from a game user's environment and read back into it;
// - the network configuration document: a root element holding a network element (N or Network) that lists
//   the servers, and a users element (U or Users) whose L (or Local) children give the local user's id;
// - the target, the hook key and the remainder of a serialized AI message (u16 size, kind, target, u32 model
//   name length, the name and its zero, the argument count, the handler name as a string argument, ...).
//
// Memory contract: nothing here allocates beyond the Strings, tables and Buffers it fills (the writers grow the
// caller's Buffer, at least doubling it when it must grow). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class AIVariable;
class Game;
class GamePlayer;
class XMLNode;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::CommandBuffer;
using EngineCore::String;

class NetworkManager;

// Answers of a data callback: finished, keep the bytes until the transfer is complete, refused.
enum : int32_t {
    kHTTPDataFinished = 0,
    kHTTPDataRefused = -2,
    kHTTPDataIncomplete = -16,
};

// The handler of an HTTP answer's bytes: (data, length, content length, complete, header text, first
// context, second context); it answers how many bytes it consumed or one of the codes above. The content length
// (0 when none was announced) is 64-bit: a body may pass 4 GiB.
typedef int32_t (*HTTPDataCallback)(const void* data, int32_t length, int64_t contentLength, bool complete,
                                    const char* header, void* context, void* userData);

// --- Environments ---
// Bytes that FormatEnvironmentNumber may write, terminating zero included.
constexpr uint32_t kEnvironmentNumberTextSize = 64;
// The text of an environment number: "%f", except that a value other than 0 whose magnitude is below 0.001
// gets the decimals that six significant digits need ("0.000123457"), so that it never reads back as 0.
// Answers the text's length.
uint32_t FormatEnvironmentNumber(float value, char (&text)[kEnvironmentNumberTextSize]);
// Whether a variable name passes a name or pattern: with a '*' in the filter, the wildcard match from
// position 0 (case-sensitive); otherwise the same bytes (an empty filter keeps only the unnamed variable).
bool MatchesEnvironmentFilter(const String& name, const String& filter);
// Makes room for `extra` more bytes at the buffer's end, at least doubling its capacity when it must grow,
// so that appending field by field stays linear. False when memory runs out.
bool ReserveAppendRoom(Buffer& buffer, uint32_t extra);

// Appends one variable element: <V t="type" n="name" >value</V> (n only for a name with characters; a
// table holds one unnamed element per item, other types beyond number, string and boolean are empty).
// Names and texts are escaped (& < > " ' as entities), so that no value adds elements or attributes.
void AppendVariableXML(const EngineCore::AIVariable& variable, const String& name, Buffer& out);
// Appends <VE i="user id" n="name">, an element per variable of the user's environment in table order, and
// </VE>. False only for a null user or buffer.
bool AppendEnvironmentXML(EngineCore::GamePlayer* user, const String& name, Buffer* out);
// The same with only the variables that pass the filter (MatchesEnvironmentFilter).
bool AppendEnvironmentXMLFiltered(EngineCore::GamePlayer* user, const String& name, const String& filter,
                                  Buffer* out);
// Reads a V (or Var) element into out and answers the variable's name (attribute n, else name; empty when
// absent). Types by the attribute t (else type): "1"/"NUMBER" a number (the text through strtod, 0 when
// none), "2"/"STRING" a string, "3"/"BOOLEAN" a boolean (true for "true" or "1"). Any other element, a
// missing or empty type, or another type leaves out unchanged.
String ReadVariableXML(EngineCore::AIVariable& out, const EngineCore::XMLNode* element);
// Fills the environment of the game's user named by the element's attribute i (else userId) from its
// variable children, each stored ready (status 0); an element without children gives the user the nil
// variable "__Dummy__". False for a null element or game, a missing id or an id that names no user.
bool ReadUserEnvironmentXML(const EngineCore::XMLNode* element, EngineCore::Game* game);

// --- Network configuration ---
// Reads a network configuration answer into the network manager's session document (the context is unused,
// userData the NetworkManager): the network element (N or Network) fills the server list with its game
// servers (S, SS), environment (I, ES), authentication (AS) and data (DS) servers; the users element gives
// the local user's id. Answers kHTTPDataRefused without a manager or session, for a refused transfer (length
// -2) or for a text that does not parse (document emptied, "incomplete XML : %s" logged), each dropping a
// pending network status to none; kHTTPDataIncomplete until the transfer is complete; else
// kHTTPDataFinished. The text is never logged: it holds session cookies.
int32_t ParseNetworkConfiguration(const void* data, int32_t length, int64_t contentLength, bool complete,
                                  const char* header, void* context, void* userData);
HTTPDataCallback GetNetworkConfigurationCallback();
// ParseNetworkConfiguration on a whole text; true when it was read to the end (answer kHTTPDataFinished).
bool ParseNetworkConfigurationText(const String& text, NetworkManager* manager);

// --- Serialized AI messages, read at the stream's cursor (left unchanged) and never past its end ---
// The target of a kind-17 message (user id) or kind-34 message (scene id, stored as objectID); false for a
// null stream, another kind or a message cut short.
bool PeekMessageTarget(const CommandBuffer* stream, uint32_t& userID, uint32_t& objectID);
// The event-hook key of a kind-17 message (MakeEventHookKey of its model name and handler name, a text of
// size 0 counting as empty) and its argument count byte; answers the position just past the handler name, or
// 0 for a null stream, another kind, or fields that pass the message's size or the stream, or texts without
// their zero.
uint32_t PeekMessageHandler(const CommandBuffer* stream, String& key, uint8_t& argumentCount);
// Appends the bytes from the cursor to the end of the stream to out; false for a null stream.
bool CopyMessageRemainder(const CommandBuffer* stream, Buffer& out);
// The key of an event hook: the model name's length in decimal, ':', the model name, then the handler name,
// so that no two pairs share a key.
void MakeEventHookKey(const char* model, uint32_t modelLength, const char* handler, uint32_t handlerLength,
                      String& key);

}  // namespace ClientCore
}  // namespace Nalvora
