// Tests of the environment and network configuration documents and of the look into serialized AI messages.
#include "ClientCore/Network/NetworkDocuments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/Kernel/Kernel.h"
#include "NetworkTestSupport.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"

namespace NetworkDocumentsTestFile {

namespace {

using namespace GameTestSupport;
using namespace Nalvora::ClientCore;
using TestFixtures::FileBytes;

// Adds two shortcuts to the network fixture, one that parses a text against its network manager
// and one that reaches the status which the parser changes.
class NetworkDocuments : public NetworkFixture {
protected:
    // Passes the text size for both lengths, so the whole document is present. With complete set
    // to false the same text stands for a transfer that is still going on.
    int32_t Parse(const std::string& text, bool complete = true) {
        return ParseNetworkConfiguration(text.data(), int32_t(text.size()), int32_t(text.size()), complete, nullptr,
                                         nullptr, network.get());
    }
    // Returns a reference to the atomic itself, so a test can assign a status before parsing and
    // read the result through the same call.
    std::atomic<uint32_t>& Status() { return network->GetClientServerList().networkStatus; }
};

TEST_F(NetworkDocuments, VariableElementsReadByType) {
    struct Case {
        const char* xml;
        const char* name;
        uint8_t type;
        std::string value;
    };
    // Attributes have a short and a long form, and the type may be a digit or a word. An empty
    // number reads as 0, and type 4 gives nil even with a child inside. An empty t is not replaced
    // by the type attribute next to it, so that variable is nil but keeps its name. An element
    // with another tag yields neither name nor value.
    const Case cases[] = {
        {"<V t=\"1\" n=\"score\">2.500000</V>", "score", kAIVariableTypeNumber, "2.500000"},
        {"<Var type=\"NUMBER\" name=\"x\"></Var>", "x", kAIVariableTypeNumber, "0.000000"},
        {"<V t=\"2\" n=\"s\">a&lt;b</V>", "s", kAIVariableTypeString, "a<b"},
        {"<V t=\"BOOLEAN\" n=\"b\">1</V>", "b", kAIVariableTypeBoolean, "true"},
        {"<V t=\"3\">false</V>", "", kAIVariableTypeBoolean, "false"},
        {"<V t=\"4\" n=\"table\"><V t=\"1\">1</V></V>", "table", kAIVariableTypeNil, ""},
        {"<V t=\"\" type=\"1\" n=\"empty\">3</V>", "empty", kAIVariableTypeNil, ""},
        {"<V n=\"untyped\">3</V>", "untyped", kAIVariableTypeNil, ""},
        {"<W t=\"1\" n=\"other\">3</W>", "", kAIVariableTypeNil, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        XMLObject document;
        ASSERT_TRUE(document.CreateFromString(c.xml));
        AIVariable value;
        const String name = ReadVariableXML(value, document.GetRootElement());
        EXPECT_STREQ(name.GetBuffer(), c.name);
        ASSERT_EQ(value.GetType(), c.type);
        if (c.type == kAIVariableTypeNumber) {
            // std::to_string prints a floating-point value with six decimals, which is why the
            // table writes 2.5 as 2.500000.
            EXPECT_EQ(std::to_string(value.GetNumberValue()), c.value);
        } else if (c.type == kAIVariableTypeString) {
            EXPECT_STREQ(value.GetStringValue().GetBuffer(), c.value.c_str());
        } else if (c.type == kAIVariableTypeBoolean) {
            EXPECT_EQ(value.GetBooleanValue() ? "true" : "false", c.value);
        }
    }
}

TEST_F(NetworkDocuments, EnvironmentElementsNeedAKnownUser) {
    Game* game = NewGame();
    ASSERT_NE(game->CreatePlayer(3, 0x80000000u, 0x80000000u), nullptr);
    // Four ways to lack a usable user: no id at all, an empty id, an id without a player (4, while
    // 3 exists), and an id that is not a number.
    for (const char* xml : {"<VE n=\"e\"><V t=\"1\" n=\"a\">1</V></VE>", "<VE i=\"\"/>", "<VE i=\"4\"/>", "<VE i=\"x\"/>"}) {
        XMLObject document;
        ASSERT_TRUE(document.CreateFromString(xml));
        EXPECT_FALSE(ReadUserEnvironmentXML(document.GetRootElement(), game)) << xml;
    }
    XMLObject document;
    // The nil variable t stands between a and b on purpose: it must be left out without ending the
    // reading of those after it.
    ASSERT_TRUE(document.CreateFromString("<VE userId=\"3\"><V t=\"1\" n=\"a\">1</V><V t=\"4\" n=\"t\"/><V t=\"1\" n=\"b\">2</V></VE>"));
    EXPECT_FALSE(ReadUserEnvironmentXML(nullptr, game));
    EXPECT_FALSE(ReadUserEnvironmentXML(document.GetRootElement(), nullptr));
    ASSERT_TRUE(ReadUserEnvironmentXML(document.GetRootElement(), game));
    GamePlayer* user = game->GetPlayer(3);
    // The element has no name attribute, which gives an empty environment name and is not an
    // error.
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "");
    EXPECT_NE(user->FindEnvironmentVariable(String("a")), nullptr);
    EXPECT_NE(user->FindEnvironmentVariable(String("b")), nullptr);
    EXPECT_EQ(user->FindEnvironmentVariable(String("t")), nullptr);
}

TEST_F(NetworkDocuments, ConfigurationAnswersAndStatus) {
    LogRecorder log;
    // Without a network manager the call is refused, whatever the text holds.
    EXPECT_EQ(ParseNetworkConfiguration("x", 1, 1, true, nullptr, nullptr, nullptr), kHTTPDataRefused);
    Status() = kNetworkStatusPending;
    // Incomplete is an answer of its own, distinct from a refusal, although this text would parse
    // as it stands.
    EXPECT_EQ(Parse("<C/>", false), kHTTPDataIncomplete);
    // A negative length is refused even with the complete flag set, and afterwards the pending
    // status is gone.
    EXPECT_EQ(ParseNetworkConfiguration("x", -2, 1, true, nullptr, nullptr, network.get()), kHTTPDataRefused);
    EXPECT_EQ(Status(), kNetworkStatusNone);

    // A document that does not parse is refused, logged and dropped, and a pending log-in has failed.
    for (const char* text : {"<C><U>", "not xml at all"}) {
        // One text is cut off inside its elements, the other has no markup; both must end in the
        // same way.
        SCOPED_TRACE(text);
        Status() = kNetworkStatusPending;
        log.Clear();
        EXPECT_EQ(Parse(text), kHTTPDataRefused);
        EXPECT_EQ(Status(), kNetworkStatusNone);
        EXPECT_TRUE(session->IsEmpty());
        ASSERT_FALSE(log.Warnings().empty());
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(log.Warnings().back().rfind("incomplete XML : ", 0), 0u);
    }
    // The text variant reports the same refusal as false.
    EXPECT_FALSE(ParseNetworkConfigurationText(String("<C><U>"), network.get()));

    // INVALID drops a pending status; the document stays for the session.
    Status() = kNetworkStatusPending;
    // Finished means that the document was handled, not that the user is logged in: the log-in
    // outcome has to be read from the status.
    EXPECT_EQ(Parse("<C><U><L idu=\"INVALID\"/></U><VE i=\"1\"/></C>"), kHTTPDataFinished);
    EXPECT_EQ(Status(), kNetworkStatusNone);
    EXPECT_FALSE(session->IsEmpty());
    // A missing id is logged; a pending status ends authenticated.
    Status() = kNetworkStatusPending;
    log.Clear();
    EXPECT_TRUE(ParseNetworkConfigurationText(String("<C><Users><Local/></Users></C>"), network.get()));
    // Compares the complete list, so a second warning would fail the test too. The missing id is
    // reported but does not make the parse fail.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Malformed network configuration (User id missing)."});
    EXPECT_EQ(Status(), kNetworkStatusAuthenticated);
    // URL-encoded bytes are decoded first.
    EXPECT_TRUE(ParseNetworkConfigurationText(String("%3CC%3E%3CVE+i%3D%221%22%2F%3E%3C%2FC%3E"), network.get()));
    // Finding the child proves the decoding: the percent codes must become brackets and quotes,
    // and the plus sign a space, before VE can be read as an element with an attribute i.
    EXPECT_NE(session->GetRootElement()->GetChildByName("VE"), nullptr);
}

TEST_F(NetworkDocuments, MessagePeeksStayInsideTheMessage) {
    // The count word 0x16 is 22: 12 bytes up to the handler part (kind, user, scene-side name
    // length, M, its zero, a count) and 10 for the handler (a byte, a length, onGo, its zero).
    // Both name lengths include the closing zero, hence 2 for M and 5 for onGo.
    const std::string record = FileBytes()
                                   .Raw(std::string("\x16\x00", 2))
                                   .U8(17).U32(6).U32(2).Raw("M").U8(0).U8(1)
                                   .U8(9).U32(5).Raw("onGo").U8(0)
                                   .Get();
    ASSERT_EQ(record.size(), 0x16u + 2);
    CommandBuffer stream;
    stream.AddData(uint32_t(record.size()), record.data());
    uint32_t user = 0;
    uint32_t scene = 0;
    // Needs no game or session: the user is read straight from the record, as the 32-bit number
    // behind the kind byte.
    EXPECT_TRUE(PeekMessageTarget(&stream, user, scene));
    EXPECT_EQ(user, 6u);
    String key;
    uint8_t count = 0;
    // On success the answer is the size of the whole record, 24 bytes with the count word, so 0 is
    // free to mean failure. The names arrive in the key without their closing zeros.
    EXPECT_EQ(PeekMessageHandler(&stream, key, count), record.size());
    EXPECT_STREQ(key.GetBuffer(), "1:MonGo");
    EXPECT_EQ(count, 1);
    // Both looks leave the cursor where it was, so the message can still be read normally
    // afterwards.
    EXPECT_EQ(stream.GetCursor(), 0u);
    Buffer rest;
    // The copy starts at the cursor, not at the start of the stream: from position 2 it holds the
    // 22 bytes behind the count word.
    stream.SetCursor(2);
    EXPECT_TRUE(CopyMessageRemainder(&stream, rest));
    EXPECT_EQ(rest.GetSize(), record.size() - 2);
    EXPECT_FALSE(CopyMessageRemainder(nullptr, rest));

    // Every cut of the record, and a name length pointing past it, answer nothing.
    for (size_t size = 0; size < record.size(); ++size) {
        // Sizes 0 to 23 are tried, so the cut falls once inside each field, the count word
        // included. The full 24 bytes were accepted above.
        CommandBuffer cut;
        cut.AddData(uint32_t(size), record.data());
        EXPECT_EQ(PeekMessageHandler(&cut, key, count), 0u) << size;
    }
    std::string lying = record;
    // Byte 7 is the low byte of the first name length, after 2 bytes of count, 1 of kind and 4 of
    // user. It turns 2 into 64, far past the 24 bytes there are.
    lying[7] = 0x40;
    CommandBuffer bad;
    bad.AddData(uint32_t(lying.size()), lying.data());
    EXPECT_EQ(PeekMessageHandler(&bad, key, count), 0u);
    EXPECT_EQ(PeekMessageHandler(nullptr, key, count), 0u);

    // Keys keep model and handler apart.
    String first;
    String second;
    // Simply joined, both pairs would read abc and two different handlers would share one key, so
    // the key has to hold more than the names.
    MakeEventHookKey("ab", 2, "c", 1, first);
    MakeEventHookKey("a", 1, "bc", 2, second);
    EXPECT_NE(std::string(first.GetBuffer()), std::string(second.GetBuffer()));
}

TEST_F(NetworkDocuments, TheLocalUserTakesTheConfiguredID) {
    Game* game = NewGame();
    // The parser is given no game, just the text and the network manager, so the game has to be
    // attached to the session for the id to reach it.
    session->AttachGame(game, String());
    ASSERT_NE(game->GetLocalPlayer(), nullptr);
    LogRecorder log;
    EXPECT_TRUE(ParseNetworkConfigurationText(String("<C><U><L idu=\"12\"/></U></C>"), network.get()));
    EXPECT_EQ(CountLines(log, "Local User : 12"), 1u);
    // The id must arrive in two places: as the game's local user id and as a player that can be
    // found under 12.
    EXPECT_EQ(game->GetLocalUserID(), 12u);
    EXPECT_NE(game->GetPlayer(12), nullptr);
    session->AttachGame(nullptr, String());
}

TEST_F(NetworkDocuments, TheNetworkElementFillsTheServerList) {
    Game* game = NewGame();
    session->AttachGame(game, String());
    ClientServerList& servers = network->GetClientServerList();
    LogRecorder log;
    // Kept in one constant because the same text is expected in the server's cookie and searched
    // for in each log line.
    const std::string secret = "secret-sid";
    ASSERT_TRUE(ParseNetworkConfigurationText(
        String(("<C><N><SS n=\"Game\" u=\"127.0.0.1:6000\" s=\"Default\"/><X u=\"ignored\"/>"
                "<ES u=\"https://env.test/\" s=\"" + secret + "\" m=\"post\"/><DS/><S n=\"NoURL\"/></N></C>")
                   .c_str()),
        network.get()));

    // The game server: its record under the CRC-32 of its name, with one session.
    ASSERT_EQ(servers.gameServers.GetCount(), 1u);
    // The single entry also shows that the unknown X element and the S element without an address
    // left no record behind.
    const ServerInfos& server = servers.gameServers.GetValueAt(0);
    EXPECT_EQ(servers.gameServers.GetKeyAt(0), MakeServerID(String("Game")));
    EXPECT_EQ(server.id, MakeServerID(String("Game")));
    EXPECT_STREQ(server.host.GetBuffer(), "127.0.0.1");
    EXPECT_EQ(server.port, 6000);
    // The one s attribute is used twice: as the server's cookie, and as the name of its session,
    // whose key is made from that name just as the server's is.
    EXPECT_STREQ(server.cookie.GetBuffer(), "Default");
    EXPECT_STREQ(server.displayName.GetBuffer(), "Game");
    ASSERT_EQ(server.sessions.GetCount(), 1u);
    EXPECT_EQ(server.sessions.GetKeyAt(0), MakeServerID(String("Default")));
    EXPECT_STREQ(server.sessions.GetValueAt(0).name.GetBuffer(), "Default");

    // The environment server: posted environments, the Kernel's URL, its record and the data server.
    EXPECT_EQ(game->GetOption(57), 1u);
    EXPECT_STREQ(kernel->GetEnvironmentURL().GetBuffer(), "https://env.test/");
    // The element has no name, so its id is made from its address.
    const uint32_t environmentId = MakeServerID(String("https://env.test/"));
    EXPECT_EQ(servers.GetEnvironmentServerID(), environmentId);
    // The DS element has no address and leaves the data server equal to the environment server.
    EXPECT_EQ(servers.GetDataServerID(), environmentId);
    ASSERT_NE(servers.GetCurrentServer(), nullptr);
    // Here the host holds the complete URL with its scheme, unlike the game server's host and
    // port.
    EXPECT_STREQ(servers.GetCurrentServer()->host.GetBuffer(), "https://env.test/");
    EXPECT_STREQ(servers.GetCurrentServer()->cookie.GetBuffer(), secret.c_str());

    // A data server without address is reported; the session text never reaches the log.
    bool malformed = false;
    // Goes through all lines instead of stopping at the warning, because the search for the
    // session text has to cover the entire log.
    for (const LogRecorder::Line& line : log.Get()) {
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        if (line.text == "Malformed network configuration (Data Server address missing).") {
            malformed = true;
            EXPECT_EQ(line.level, 'W');
            EXPECT_EQ(line.category, 115);
        }
    }
    // Without this flag the level and category checks in the loop would pass unnoticed if the
    // warning had never been logged.
    EXPECT_TRUE(malformed);
    EXPECT_EQ(CountLines(log, "Network Environement"), 1u);

    // LOCAL keeps environments and files on this machine; a GET method turns option 57 off.
    ASSERT_TRUE(ParseNetworkConfigurationText(String("<C><N><ES u=\"local\" m=\"get\"/><DS u=\"LOCAL\"/></N></C>"),
                                              network.get()));
    // This second parse works on the list filled above, so 0 means that the earlier ids were
    // cleared. The word is accepted in lower and upper case.
    EXPECT_EQ(servers.GetEnvironmentServerID(), 0u);
    EXPECT_EQ(servers.GetDataServerID(), 0u);
    // The option was 1 after the post method above, so 0 is a real change and not a value left
    // from the start.
    EXPECT_EQ(game->GetOption(57), 0u);
    // The authentication server.
    ASSERT_TRUE(ParseNetworkConfigurationText(String("<C><Network><AuthServer url=\"https://auth.test/\" ids=\"a\"/>"
                                                     "</Network></C>"),
                                              network.get()));
    // This document uses the long names Network, AuthServer, url and ids, which fill the same
    // record fields as the short ones did for the other servers.
    ASSERT_NE(servers.GetAuthenticationServer(), nullptr);
    EXPECT_STREQ(servers.GetAuthenticationServer()->host.GetBuffer(), "https://auth.test/");
    EXPECT_STREQ(servers.GetAuthenticationServer()->cookie.GetBuffer(), "a");
    session->AttachGame(nullptr, String());
}

}  // namespace

}  // namespace NetworkDocumentsTestFile
