// Environment elements, the network configuration document and the AI message look-ups.
#include "ClientCore/Network/NetworkDocuments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

constexpr int kLogCategoryNetworkDocument = kLogCategoryTransfer;
// This kind byte sits at offset 2 of a message, right after the 16-bit size. After 17 come four
// bytes of user id, and after 34 four bytes of scene object id.
constexpr uint8_t kKindUserHandler = 17;
constexpr uint8_t kKindSceneHandler = 34;

// The value of the first attribute of those names that has at least one character, or null.
const char* FindAttributeText(const XMLNode* element, const char* first, const char* second) {
    // An attribute that is present but empty counts as missing, so the second name still gets its
    // turn and callers need only test for null.
    const char* value = element->GetAttributeValue(first);
    if (value != nullptr && value[0] != 0) return value;
    value = element->GetAttributeValue(second);
    if (value != nullptr && value[0] != 0) return value;
    return nullptr;
}

// The first child of either name, or null.
XMLNode* FindChildOf(const XMLNode* parent, const char* first, const char* second) {
    // The first name wins wherever it stands among the children; the second is looked up only when
    // no child has the first.
    XMLNode* child = parent->GetChildByName(first);
    return child != nullptr ? child : parent->GetChildByName(second);
}

bool NameIs(const XMLNode* node, const char* name) { return node->GetName().EqualsText(name); }

// Copying through memcpy allows any alignment, since fields in a message follow texts of arbitrary
// length. The bytes are taken in the host's own order, and the caller must have checked that four
// of them are there.
uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Reads "u32 length, text and zero" at the position inside [.., end): the text and its length without the
// zero; a length of 0 (a null text, no bytes) reads as the empty text; false when it passes the end or the
// zero is missing. The position moves past the text.
bool ReadSizedText(const uint8_t* data, uint32_t& position, uint32_t end, const char*& text, uint32_t& length) {
    // The caller must keep position at or below end, because the subtraction is unsigned and would
    // wrap to a huge remainder otherwise.
    if (end - position < 4) return false;
    const uint32_t size = ReadU32(data + position);
    position += 4;
    if (size == 0) {
        text = "";
        length = 0;
        return true;
    }
    // The size counts the closing zero. For size 6 and "hello" plus its zero, the last byte
    // checked is position + 5, the length comes out as 5 and position moves on by 6. Comparing
    // with the remainder instead of adding to position keeps a huge size from overflowing.
    if (size > end - position || data[position + size - 1] != 0) return false;
    text = reinterpret_cast<const char*>(data + position);
    // A zero inside the text ends it early, so the length can be less than size - 1. The position
    // still moves by the full size, which keeps the following fields aligned with what was
    // written.
    length = static_cast<uint32_t>(strnlen(text, size));
    position += size;
    return true;
}

// The end of the message at the stream's cursor (its size field plus its body), 0 when it passes the stream.
uint32_t MessageEnd(const CommandBuffer* stream) {
    // The cursor is only read here, so the peeking functions leave the stream where it was. Three
    // bytes are the least accepted: the two of the size field and one of body.
    const uint32_t position = stream->GetCursor();
    if (stream->GetRemainingSize() < 3) return 0;
    uint16_t size;
    std::memcpy(&size, stream->GetData() + position, sizeof(size));
    // The size field doesn't count itself, hence the 2. With the cursor at 10 and a size of 5, the
    // message ends at 17. The sum is made in 32 bits, so a size of 65535 can't wrap. A real end is
    // at least 2, which leaves 0 free to mean failure.
    if (uint32_t(size) + 2 > stream->GetRemainingSize()) return 0;
    return position + 2 + size;
}

void AppendText(Buffer& out, const char* text) { out.AddData(static_cast<uint32_t>(std::strlen(text)), text); }

// Appends the bytes with each character of the XML entity table replaced by its entity text.
void AppendEscaped(Buffer& out, const char* text, uint32_t length) {
    const XMLEntityTable* entities = GetXMLEntityTable();
    // Plain characters are copied in runs rather than one by one. For "x&y" with & in the table,
    // the run "x" goes out first, then the entity text, then runStart moves past the & and the
    // final copy after the loop adds "y".
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const XMLEntity* entity = entities->FindByChar(text[i]);
        if (entity == nullptr) continue;
        if (i > runStart) out.AddData(i - runStart, text + runStart);
        out.AddData(entity->length, entity->text);
        runStart = i + 1;
    }
    if (length > runStart) out.AddData(length - runStart, text + runStart);
}

// Writes one V element: type number, optional name, then a body that depends on the type. Tables
// call this again for their items, with depth counting the levels from 0 at the outermost
// variable.
void AppendVariableAtDepth(const AIVariable& variable, const String& name, Buffer& out, uint32_t depth) {
    ReserveAppendRoom(out, 100);
    // This buffer serves twice, first for the type number and later for a numeric value. That
    // works because the type has already been copied to the output when the value is formatted.
    char number[kEnvironmentNumberTextSize];
    std::snprintf(number, sizeof(number), "%i", static_cast<int>(variable.GetType()));
    AppendText(out, "<V t=\"");
    AppendText(out, number);
    AppendText(out, "\" ");
    // Table items are passed an empty name, so they carry no n attribute and are told apart by
    // their order alone.
    if (!name.IsEmpty()) {
        AppendText(out, "n=\"");
        AppendEscaped(out, name.GetBuffer(), name.GetLength());
        AppendText(out, "\" ");
    }
    AppendText(out, ">");
    switch (variable.GetType()) {
        case kAIVariableTypeNumber:
            out.AddData(FormatEnvironmentNumber(variable.GetNumberValue(), number), number);
            break;
        case kAIVariableTypeString: {
            const String& text = variable.GetStringValue();
            AppendEscaped(out, text.GetBuffer(), text.GetLength());
            break;
        }
        case kAIVariableTypeBoolean: AppendText(out, variable.GetBooleanValue() ? "true" : "false"); break;
        case kAIVariableTypeTable: {
            const AIVariableArray* items = variable.GetTableValue();
            // Deeper tables than any stream holds are written empty.
            if (items == nullptr || depth >= AIVariable::kMaxStreamDepth) break;
            // The items follow one another inside the parent's element. The depth limit checked
            // above bounds the recursion, and a table cut off there still gets its closing tag, so
            // the output stays well formed.
            for (const AIVariable& item : *items) AppendVariableAtDepth(item, String(), out, depth + 1);
            break;
        }
        // Types without a body of their own still produce an element with the type number and, if
        // given, the name.
        default: break;
    }
    AppendText(out, "</V>");
}

// Shared writer behind the plain and the filtered variant: a null filter lets every variable
// through. A null user or buffer answers false before anything is written, whereas a filter that
// matches nothing still gives a complete VE element and true.
bool AppendEnvironmentElement(GamePlayer* user, const String& name, const String* filter, Buffer* out) {
    if (user == nullptr || out == nullptr) return false;
    // The room is estimated at 100 bytes per variable plus 100, so 3 variables ask for 400. From
    // 0x100000 variables on, the estimate stays at 0x6400000 bytes, which also keeps the 32-bit
    // product from overflowing.
    const uint32_t count = user->GetEnvironmentVariableCount();
    // A hint only: the writers grow the buffer as they go.
    ReserveAppendRoom(*out, count < 0x100000u ? count * 100 + 100 : 0x6400000u);
    char id[kEnvironmentNumberTextSize];
    std::snprintf(id, sizeof(id), "%i", static_cast<int32_t>(user->GetUserID()));
    AppendText(*out, "<VE i=\"");
    AppendText(*out, id);
    AppendText(*out, "\" n=\"");
    AppendEscaped(*out, name.GetBuffer(), name.GetLength());
    AppendText(*out, "\">");
    for (uint32_t i = 0; i < count; ++i) {
        const String& variableName = user->GetEnvironmentVariableNameAt(i);
        if (filter != nullptr && !MatchesEnvironmentFilter(variableName, *filter)) continue;
        AppendVariableAtDepth(user->GetEnvironmentVariableAt(i), variableName, *out, 0);
    }
    AppendText(*out, "</VE>");
    return true;
}

}  // namespace

uint32_t FormatEnvironmentNumber(float value, char (&text)[kEnvironmentNumberTextSize]) {
    // Plain "%f" keeps six decimals, which would strip small values of most of their digits. Below
    // 0.001 the number of decimals therefore grows with the exponent. Zero is excluded because its
    // logarithm is not finite, and NaN fails the comparison and takes the plain form.
    const double magnitude = std::fabs(static_cast<double>(value));
    int written;
    if (magnitude != 0.0 && magnitude < 0.001 && std::isfinite(magnitude)) {
        // For 0.0005 the logarithm is about -3.3, so the exponent is -4 and 5 + 4 = 9 decimals are
        // written: 0.000500000, six significant digits. The smallest positive float, about
        // 1.4e-45, needs 50 decimals, which is 52 characters before any sign and the closing zero.
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        written = std::snprintf(text, sizeof(text), "%.*f", 5 - exponent, static_cast<double>(value));
    } else {
        written = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    }
    if (written < 0) written = 0;
    // snprintf returns the length it would have needed, not what it stored. The clamp makes the
    // result the number of characters really in the buffer, so the caller can append exactly that
    // many.
    return static_cast<uint32_t>(written) < sizeof(text) ? static_cast<uint32_t>(written) : sizeof(text) - 1;
}

bool MatchesEnvironmentFilter(const String& name, const String& filter) {
    // A star anywhere in the filter switches to wildcard matching. Without one the name must equal
    // the filter byte for byte, case included, so an empty filter matches only an empty name.
    if (filter.Find("*") != String::kNotFound) return name.MatchesWildcard(filter.GetBuffer(), 0, true);
    return name.GetLength() == filter.GetLength() &&
           (name.GetLength() == 0 || std::memcmp(name.GetBuffer(), filter.GetBuffer(), name.GetLength()) == 0);
}

bool ReserveAppendRoom(Buffer& buffer, uint32_t extra) {
    // The sum is made in 64 bits so that a nearly full 32-bit size can't wrap and look as if it
    // fitted.
    const uint64_t needed = uint64_t(buffer.GetSize()) + extra;
    if (needed <= buffer.GetCapacity()) return true;
    // Doubling keeps many small appends from reallocating each time. With 90 bytes used of 100 and
    // 20 more wanted, 110 are needed and 200 are reserved. If doubling would pass the 32-bit
    // range, only the needed size is asked for; if even that passes it, the answer is false and
    // the buffer is left alone.
    uint64_t capacity = uint64_t(buffer.GetCapacity()) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > 0xFFFFFFFFu) capacity = needed;
    return needed <= 0xFFFFFFFFu && buffer.Reserve(static_cast<uint32_t>(capacity));
}

void AppendVariableXML(const AIVariable& variable, const String& name, Buffer& out) {
    AppendVariableAtDepth(variable, name, out, 0);
}

bool AppendEnvironmentXML(GamePlayer* user, const String& name, Buffer* out) {
    return AppendEnvironmentElement(user, name, nullptr, out);
}

bool AppendEnvironmentXMLFiltered(GamePlayer* user, const String& name, const String& filter, Buffer* out) {
    return AppendEnvironmentElement(user, name, &filter, out);
}

String ReadVariableXML(AIVariable& out, const XMLNode* element) {
    // Both the short and the long tag are accepted, as are short and long attribute names below.
    // Any other element gives an empty name and leaves the variable as the caller passed it.
    if (element == nullptr || (!NameIs(element, "V") && !NameIs(element, "Var"))) return String();
    const char* type = element->GetAttributeValue("t");
    if (type == nullptr) type = element->GetAttributeValue("type");
    // A missing, empty or unknown type, tables included, sets no value. The name is still
    // returned, so a caller has to look at the variable's type to learn whether a value was read.
    if (type != nullptr && type[0] != 0) {
        const char* text = element->GetValue().GetBuffer();
        if (std::strcmp(type, "1") == 0 || std::strcmp(type, "NUMBER") == 0) {
            out.SetType(kAIVariableTypeNumber);
            // strtod reads as far as the text is a number and ignores the rest: "12abc" gives 12,
            // and text that doesn't begin with a number gives 0.
            out.SetNumberValue(static_cast<float>(std::strtod(text, nullptr)));
        } else if (std::strcmp(type, "2") == 0 || std::strcmp(type, "STRING") == 0) {
            out.SetStringValue(element->GetValue());
        } else if (std::strcmp(type, "3") == 0 || std::strcmp(type, "BOOLEAN") == 0) {
            out.SetType(kAIVariableTypeBoolean);
            // Only the exact texts "true" and "1" mean true. Everything else, such as "TRUE" or an
            // empty body, reads as false.
            out.SetBooleanValue(std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
        }
    }
    const char* name = element->GetAttributeValue("n");
    if (name == nullptr) name = element->GetAttributeValue("name");
    return name != nullptr ? String(name) : String();
}

bool ReadUserEnvironmentXML(const XMLNode* element, Game* game) {
    if (element == nullptr || game == nullptr) return false;
    // The id must name a player the game already has; none is created here. All of these checks
    // come before the first change, so a false answer means the user's environment was not
    // touched.
    const char* idText = FindAttributeText(element, "i", "userId");
    if (idText == nullptr) return false;
    uint32_t userID = 0;
    if (!String::Wrap(idText).Get().ToUInt(&userID)) return false;
    GamePlayer* user = game->GetPlayer(userID);
    if (user == nullptr) return false;
    const char* environmentName = element->GetAttributeValue("n");
    if (environmentName == nullptr) environmentName = element->GetAttributeValue("name");
    // The environment's name is set even when the attribute is missing, in which case it becomes
    // empty rather than keeping its earlier value.
    user->SetEnvironmentName(environmentName != nullptr ? String(environmentName) : String());
    if (element->GetChildCount() == 0) {
        // An element without children still leaves one variable behind, marked ready like the
        // values that are read from children. Children that all turn out unreadable don't lead
        // here, since the test is on the child count.
        AIVariable* dummy = user->SetEnvironmentVariable(String::Wrap("__Dummy__"), AIVariable());
        if (dummy != nullptr) dummy->SetStatus(kAIVariableStatusReady);
        return true;
    }
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        AIVariable value;
        const String name = ReadVariableXML(value, element->GetChild(i));
        // The variable is new for each child, so a nil type here means that ReadVariableXML found
        // no value it could read. Such a child is skipped and the others are still stored.
        if (value.GetType() == kAIVariableTypeNil) continue;
        AIVariable* stored = user->SetEnvironmentVariable(name, value);
        // A value the server sent is not a change of this user's.
        if (stored != nullptr) stored->SetStatus(kAIVariableStatusReady);
    }
    return true;
}

namespace {

// The option of the game that says whether environments are posted (1) or sent as a query (0).
constexpr uint32_t kOptionEnvironmentPost = kOptionDistantEnvironmentSendMethod;

bool EqualsNoCase(const char* text, const char* other) {
    return String::Wrap(text).Get().Compare(String::Wrap(other), false) == 0;
}

void DropPendingStatus(ClientServerList& servers) {
    // Only a pending status is reset. One that has already reached another state, such as
    // authenticated, survives a failed or refused answer.
    if (servers.networkStatus == kNetworkStatusPending) servers.networkStatus = kNetworkStatusNone;
}

// The servers of the network element (N or Network) into the server list.
void ReadNetworkElement(const XMLNode* network, NetworkManager* manager, ClientSession* session) {
    ClientServerList& servers = manager->GetClientServerList();
    for (uint32_t i = 0; i < network->GetChildCount(); ++i) {
        const XMLNode* element = network->GetChild(i);
        const char* url = FindAttributeText(element, "u", "url");
        const char* sessionText = FindAttributeText(element, "s", "session");
        // The session text is optional and may also come under the attribute ids. Without it the
        // cookie below is stored as an empty text.
        if (sessionText == nullptr) sessionText = FindAttributeText(element, "ids", "ids");
        const String urlText = url != nullptr ? String(url) : String();
        const String sessionName = sessionText != nullptr ? String(sessionText) : String();
        if (NameIs(element, "S") || NameIs(element, "SS") || NameIs(element, "Q3VServer")) {
            if (url == nullptr) continue;
            const char* name = FindAttributeText(element, "n", "name");
            const String nameText = name != nullptr ? String(name) : String();
            // A game server is keyed by its name, not by its address. Two elements with the same
            // name therefore share one entry, and the later one overwrites its host, display name
            // and cookie.
            const uint32_t id = MakeServerID(nameText);
            ServerInfos* server = servers.GetOrAddGameServer(id);
            if (server == nullptr) continue;
            NetworkManager::BuildHostName(urlText, server->host, server->port);
            server->displayName = nameText;
            server->cookie = sessionName;
            const uint32_t sessionId = MakeServerID(sessionName);
            uint32_t index;
            // Either call sets the index: Find when the session is known, InsertEmpty when it has
            // just been added. Id 0 is kept out of the table, and a failed insertion skips the
            // naming, so the index is never used unset.
            if (sessionId != 0 && (server->sessions.Find(sessionId, index) || server->sessions.InsertEmpty(sessionId, index))) {
                server->sessions.GetValueAt(index).name = sessionName;
            }
        } else if (NameIs(element, "I") || NameIs(element, "ES") || NameIs(element, "EnvServer")) {
            if (url == nullptr) {
                Log::Warning(kLogCategoryNetworkConfiguration,
                             "Malformed network configuration (Environnement Server address missing).");
                continue;
            }
            if (Game* game = session->GetGame()) {
                const char* method = FindAttributeText(element, "m", "method");
                // The option is written before the LOCAL test, so it applies to a local
                // environment too. Without a method attribute it goes back to 0; only POST, in any
                // letter case, sets 1.
                game->SetOption(kOptionEnvironmentPost, method != nullptr && EqualsNoCase(method, "POST") ? 1 : 0, true);
            }
            if (EqualsNoCase(url, "LOCAL")) {
                servers.environmentServerId = 0;
                continue;
            }
            servers.environmentServerId = MakeServerID(urlText);
            // The environment server also serves as data server until one is named. A data server
            // read earlier keeps its id, and one read later replaces this default.
            if (servers.dataServerId == 0) servers.dataServerId = servers.environmentServerId;
            Kernel::GetInstance()->SetEnvironmentURL(urlText);
            if (ServerInfos* server = servers.GetCurrentServer()) {
                server->host = urlText;
                server->cookie = sessionName;
            }
        } else if (NameIs(element, "AS") || NameIs(element, "AuthServer")) {
            if (url == nullptr) {
                Log::Warning(kLogCategoryNetworkConfiguration,
                             "Malformed network configuration (Authenticate Server address missing).");
                continue;
            }
            servers.authenticationServerId = MakeServerID(urlText);
            if (ServerInfos* server = servers.GetAuthenticationServer()) {
                server->host = urlText;
                server->cookie = sessionName;
            }
        } else if (NameIs(element, "DS") || NameIs(element, "DataServer")) {
            if (url == nullptr) {
                Log::Warning(kLogCategoryNetworkConfiguration,
                             "Malformed network configuration (Data Server address missing).");
                continue;
            }
            if (EqualsNoCase(url, "LOCAL")) {
                // LOCAL is stored as id 0 and not as a server address, so no host or cookie is
                // written for it.
                servers.dataServerId = 0;
                continue;
            }
            servers.dataServerId = MakeServerID(urlText);
            if (ServerInfos* server = servers.GetDataServer()) {
                server->host = urlText;
                server->cookie = sessionName;
            }
        }
    }
}

}  // namespace

// Takes a network configuration answer: finds the manager in userData, parses the text into the
// session, fills the server list, then settles the log-in status and the local user's id. The
// userData must point to a NetworkManager or be null.
int32_t ParseNetworkConfiguration(const void* data, int32_t length, int64_t contentLength, bool complete,
                                  const char* header, void* context, void* userData) {
    (void)contentLength;
    (void)header;
    (void)context;
    NetworkManager* manager = static_cast<NetworkManager*>(userData);
    ClientSession* session = manager != nullptr ? manager->GetClientSession() : nullptr;
    // A refused transfer or a manager without a session ends the log-in attempt, so a pending
    // status is dropped before returning.
    if (session == nullptr || length == kHTTPDataRefused) {
        if (manager != nullptr) DropPendingStatus(manager->GetClientServerList());
        return kHTTPDataRefused;
    }
    // Nothing is parsed until the transfer is complete. An empty answer is reported as incomplete
    // even then, and leaves the network status as it was.
    if (!complete || length == 0) return kHTTPDataIncomplete;
    if (data == nullptr || length < 0) return kHTTPDataFinished;
    ClientServerList& servers = manager->GetClientServerList();

    String text;
    text.AppendBytes(static_cast<uint32_t>(length), data);
    // The answer arrives URL-encoded and has to be decoded before the XML parser sees it.
    text.DecodeURL();
    // The text itself holds session cookies and user ids: it stays out of the log.
    Log::Message(kLogCategoryNetworkDocument, "Network Environement");

    // The session is itself the XML document being filled, so what it held before is cleared
    // first. If parsing fails it is cleared again, and no half-read tree is left for later
    // readers.
    if (!session->IsEmpty()) session->Clear();
    if (text.IsEmpty() || !session->CreateFromString(text.GetBuffer()) || session->HasError()) {
        session->Clear();
        Log::WarningF(kLogCategoryNetworkDocument, "incomplete XML : %s",
                      PrintableText(session->GetParseState().errorMessage).GetBuffer());
        session->ResetError();
        // A log-in waiting for this answer has failed.
        DropPendingStatus(servers);
        return kHTTPDataRefused;
    }

    const XMLNode* root = session->GetRootElement();
    const XMLNode* network = root != nullptr ? FindChildOf(root, "N", "Network") : nullptr;
    // The servers have to be read before the users: the status test in the user loop counts the
    // servers that this call adds.
    if (network != nullptr) ReadNetworkElement(network, manager, session);

    const XMLNode* users = root != nullptr ? FindChildOf(root, "U", "Users") : nullptr;
    for (uint32_t i = 0; users != nullptr && i < users->GetChildCount(); ++i) {
        const XMLNode* local = users->GetChild(i);
        if (!NameIs(local, "L") && !NameIs(local, "Local")) continue;
        const char* idText = FindAttributeText(local, "idu", "userId");
        // INVALID is the answer for a rejected log-in. It is tested before the number is parsed
        // and drops the pending status without a warning.
        if (idText != nullptr && EqualsNoCase(idText, "INVALID")) {
            DropPendingStatus(servers);
            continue;
        }
        if (idText == nullptr) {
            Log::Warning(kLogCategoryNetworkConfiguration, "Malformed network configuration (User id missing).");
            continue;
        }
        uint32_t userID = 0xFFFFFFFFu;
        // A text that isn't a number is given the same value as the reserved id 0xFFFFFFFF, so one
        // test below handles both as a failed log-in.
        if (!String::Wrap(idText).Get().ToUInt(&userID)) userID = 0xFFFFFFFFu;
        if (userID == 0xFFFFFFFFu) {
            DropPendingStatus(servers);
            continue;
        }
        // A pending log-in succeeds with a valid user id. With no log-in under way, the id counts
        // only if there is a server to use it with: status none and one game server gives
        // authenticated, while status none and no servers or hosts stays none.
        if (servers.networkStatus == kNetworkStatusPending ||
            (servers.networkStatus == kNetworkStatusNone &&
             (servers.gameServers.GetCount() > 0 || servers.GetHostCount() > 0))) {
            servers.networkStatus = kNetworkStatusAuthenticated;
        }
        Game* game = session->GetGame();
        if (game != nullptr) {
            Log::MessageF(kLogCategoryNetworkDocument, "Local User : %i", static_cast<int32_t>(userID));
            // The game's present local id is read at this moment, so if several local elements are
            // valid, each renames from the id in force when it is reached.
            session->ChangeUserID(game->GetLocalUserID(), userID);
        }
    }
    // A log-in still pending here was neither refused nor confirmed by a local user element, for
    // example because the answer has no users at all, and it counts as accepted. A refused one is
    // already at none and isn't affected.
    if (servers.networkStatus == kNetworkStatusPending) servers.networkStatus = kNetworkStatusAuthenticated;
    return kHTTPDataFinished;
}

HTTPDataCallback GetNetworkConfigurationCallback() { return &ParseNetworkConfiguration; }

bool ParseNetworkConfigurationText(const String& text, NetworkManager* manager) {
    // The text is handed over as one complete answer, so it is URL-decoded like a received one.
    // Only a finished parse gives true; an empty text reports incomplete and therefore gives
    // false.
    return ParseNetworkConfiguration(text.GetBuffer(), static_cast<int32_t>(text.GetLength()),
                                     static_cast<int32_t>(text.GetLength()), true, nullptr, nullptr,
                                     manager) == kHTTPDataFinished;
}

// Tells whom the next message is for without consuming it. Only the output that fits the kind is
// written: the user id for one, the object id for the other. The caller should preset both to tell
// them apart.
bool PeekMessageTarget(const CommandBuffer* stream, uint32_t& userID, uint32_t& objectID) {
    if (stream == nullptr) return false;
    const uint32_t end = MessageEnd(stream);
    const uint32_t position = stream->GetCursor();
    // Seven bytes are the least a targeted message can have: two of size, one of kind and four of
    // id.
    if (end == 0 || end - position < 7) return false;
    const uint8_t* data = stream->GetData();
    const uint8_t kind = data[position + 2];
    if (kind == kKindUserHandler) {
        userID = ReadU32(data + position + 3);
        return true;
    }
    if (kind == kKindSceneHandler) {
        objectID = ReadU32(data + position + 3);
        return true;
    }
    return false;
}

// Reads ahead to the handler's name and builds its look-up key. The result is the offset in the
// stream's data just after that name, or 0 on failure. The key and the count are written only once
// all checks have passed.
uint32_t PeekMessageHandler(const CommandBuffer* stream, String& key, uint8_t& argumentCount) {
    if (stream == nullptr) return 0;
    const uint32_t end = MessageEnd(stream);
    uint32_t position = stream->GetCursor();
    if (end == 0 || end - position < 7) return 0;
    const uint8_t* data = stream->GetData();
    if (data[position + 2] != kKindUserHandler) return 0;
    // With the cursor at 0, a model "ai" takes 4 + 3 bytes from 7 to 14, the count and type bytes
    // lie at 14 and 15, and a handler "onX" takes 4 + 4 bytes, so the result is 24.
    position += 7;
    const char* model;
    uint32_t modelLength;
    if (!ReadSizedText(data, position, end, model, modelLength)) return 0;
    // Two bytes must remain, one for the argument count and one for the type of the first
    // argument.
    if (end - position < 2) return 0;
    const uint8_t count = data[position++];
    // The first argument names the handler: a string.
    if (data[position++] != 9) return 0;
    const char* handler;
    uint32_t handlerLength;
    if (!ReadSizedText(data, position, end, handler, handlerLength)) return 0;
    MakeEventHookKey(model, modelLength, handler, handlerLength, key);
    argumentCount = count;
    return position;
}

bool CopyMessageRemainder(const CommandBuffer* stream, Buffer& out) {
    if (stream == nullptr) return false;
    const uint32_t remaining = stream->GetRemainingSize();
    // Appends everything from the cursor to the end of the stream, not just the current message,
    // and leaves the cursor in place. What the buffer already holds stays in front.
    if (remaining > 0) out.AddData(remaining, stream->GetData() + stream->GetCursor());
    return true;
}

// The key is the model's length, a colon, the model and the handler. The length keeps pairs apart
// that would otherwise join to the same text: "ab" with "c" gives "2:abc", while "a" with "bc"
// gives "1:abc".
void MakeEventHookKey(const char* model, uint32_t modelLength, const char* handler, uint32_t handlerLength,
                      String& key) {
    char prefix[40];
    UIntToText(modelLength, prefix, 10);
    uint32_t prefixLength = static_cast<uint32_t>(std::strlen(prefix));
    // The colon overwrites the closing zero, so from here on the prefix is valid only together
    // with prefixLength.
    prefix[prefixLength++] = ':';
    // Ordinary keys are assembled on the stack and copied once, into the String's own storage when it fits.
    char local[256];
    // The comparison is strict to leave one byte for the closing zero, and the 64-bit sum keeps
    // large lengths from wrapping into the small case.
    if (uint64_t(prefixLength) + modelLength + handlerLength < sizeof(local)) {
        std::memcpy(local, prefix, prefixLength);
        if (modelLength > 0) std::memcpy(local + prefixLength, model, modelLength);
        if (handlerLength > 0) std::memcpy(local + prefixLength + modelLength, handler, handlerLength);
        local[prefixLength + modelLength + handlerLength] = 0;
        key = local;
        return;
    }
    // Longer keys are built in the String itself and must start from empty, as the caller's key
    // may still hold an earlier one. Parts of length 0 are skipped, so their pointers are not
    // used.
    key.Empty();
    key.AppendBytes(prefixLength, prefix);
    if (modelLength > 0) key.AppendBytes(modelLength, model);
    if (handlerLength > 0) key.AppendBytes(handlerLength, handler);
}

}  // namespace ClientCore
}  // namespace Nalvora
