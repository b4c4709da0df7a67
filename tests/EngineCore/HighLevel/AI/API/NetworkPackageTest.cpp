// Tests of the network, server and session packages, called from Lua: what the scripts read from the Kernel's
// network state, what they ask of the client's network manager through it, and what reaches the networking
// callbacks a client installs in the Kernel (recorded here).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace NetworkPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// What the Kernel handed to the client's networking callbacks.
struct Requests {
    // One text per callback in order of arrival, so a single comparison checks the arguments, the
    // order and the absence of further calls.
    std::vector<std::string> calls;
    // The callbacks are static functions without an object of their own; the user data pointer
    // registered with them leads back to the recorder.
    static Requests& Of(void* userData) { return *static_cast<Requests*>(userData); }
    static void OnCreateServer(uint16_t port, void* userData) {
        Of(userData).calls.push_back("create " + std::to_string(port));
    }
    static void OnSearch(uint16_t port, void* userData) {
        Of(userData).calls.push_back("search " + std::to_string(port));
    }
    // Joins the three texts in parameter order, so a swapped login and password would show in the
    // comparison.
    static void OnAuthenticate(const String& url, const String& login, const String& password, void* userData) {
        Of(userData).calls.push_back(std::string("log in ") + url.GetBuffer() + " " + login.GetBuffer() + " " +
                                     password.GetBuffer());
    }
    static void OnDisconnect(void* userData) { Of(userData).calls.push_back("disconnect"); }
};

// Fixture for the three packages. The network state it works on belongs to the Kernel singleton
// and not to the fixture, so it is reset both before and after each test.
class NetworkPackage : public ObjectPackageFixture {
protected:
    // The network package goes through the base fixture's set-up, which comes first; the other two
    // are then registered with the same engine, because the scripts pass handles from one package
    // to another.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Network::GetInstance());
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Server::GetInstance()));
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Session::GetInstance()));
        State().ClearServers();
        State().ResetWords();
    }
    // The callbacks are removed first: a test's Requests is a local that is already destroyed when
    // TearDown runs, and the Kernel would otherwise keep a pointer to it.
    void TearDown() override {
        InstallCallbacks(nullptr);
        State().ClearServers();
        State().ResetWords();
        ObjectPackageFixture::TearDown();
    }
    // Direct access to the words the scripts read, letting a test play the part of the client's
    // network manager.
    Kernel::NetworkState& State() { return *Kernel::GetInstance()->GetNetworkState(); }
    // The recording callbacks (null: none, as in a client without networking).
    void InstallCallbacks(Requests* requests) {
        // The four callbacks are set or cleared together, so none is left pointing at an earlier
        // recorder.
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetCreateServerCallback(requests != nullptr ? &Requests::OnCreateServer : nullptr, requests);
        kernel->SetSearchForServersCallback(requests != nullptr ? &Requests::OnSearch : nullptr, requests);
        kernel->SetAuthenticateCallback(requests != nullptr ? &Requests::OnAuthenticate : nullptr, requests);
        kernel->SetDisconnectCallback(requests != nullptr ? &Requests::OnDisconnect : nullptr, requests);
    }
    // A known server with its sessions (name, users), as the client's network manager lists them.
    void AddServer(const char* name, const std::vector<std::pair<const char*, uint32_t>>& sessions) {
        // The key is the CRC32 of the name, the same value that setCurrentServer puts into
        // serverId, so a script finds this record by choosing the name. A failed assertion here
        // leaves only this helper and not the calling test.
        uint32_t at;
        ASSERT_TRUE(State().servers.InsertEmpty(CRC32::ComputeText(name, 0), at));
        // The reference stays good through the loop because the insertions go into this server's
        // own session list and not into the server list that holds it.
        Kernel::ServerInfos& server = State().servers.GetValueAt(at);
        server.name = name;
        for (const auto& session : sessions) {
            uint32_t place;
            // Sessions are kept in key order, so the position comes back from the insertion and
            // need not follow the order of the argument list.
            ASSERT_TRUE(server.sessions.InsertEmpty(CRC32::ComputeText(session.first, 0), place));
            server.sessions.GetValueAt(place).name = session.first;
            server.sessions.GetValueAt(place).userCount = session.second;
        }
    }
};

// Compares two sources of the same constants: what a script sees in the registered packages and
// the rows of the table meant for plug-ins.
TEST_F(NetworkPackage, ConstantsAreInThePackagesAndThePlugInTable) {
    const std::map<std::string, float> expected = {
        {"network.kStatusAuthenticated", 2.0f}, {"network.kStatusPending", 1.0f},
        {"network.kStatusNone", 0.0f},          {"network.kStatusSearchFinished", 3.0f},
        {"network.kDefaultServerPort", 5354.0f}, {"network.kBluetoothServerPort", 0.0f},
        {"server.kStatusConnected", 2.0f},      {"server.kStatusPending", 1.0f},
        {"server.kStatusNone", 0.0f},           {"session.kStatusConnected", 2.0f},
        {"session.kStatusPending", 1.0f},       {"session.kStatusNone", 0.0f},
    };
    std::map<std::string, float> inPackages;
    std::map<std::string, float> inPlugInTable;
    for (const auto& entry : expected) inPackages[entry.first] = std::stof(Eval(entry.first));
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    // Stops before the last row, which is not read: with a count of 5 it visits rows 0 to 3.
    // Writing the test as k + 1 < count also copes with a count of 0, where count - 1 would wrap
    // to a huge unsigned number.
    for (uint32_t k = 0; k + 1 < count; ++k) {
        for (const char* package : {"network", "server", "session"}) {
            if (std::strcmp(rows[k].package, package) == 0) {
                inPlugInTable[std::string(package) + "." + rows[k].name] = rows[k].value.GetNumberValue();
            }
        }
    }
    EXPECT_EQ(inPackages, expected);
    // Comparing whole maps also catches a surplus row in these three packages. The Lua side above
    // looks up the expected names only, so an extra constant there would not show.
    EXPECT_EQ(inPlugInTable, expected);
}

// Positions outside the list give an empty name, seen as nothing between the commas. Choosing a
// name that is not listed adds it, so the count goes from 1 to 2.
TEST_F(NetworkPackage, ServersAreListedAndTheCurrentOneRequested) {
    AddServer("Known", {});
    RunCases(R"(
        return {
            { "the known server", function ( ) return network.getServerCount ( ), network.getServerNameAt ( 0 ),
                network.getServerNameAt ( -1 ), network.getServerNameAt ( 1 ) end, "1, Known, , " },
            { "a new name joins the list", function ( ) network.setCurrentServer ( "DemoPeer" )
                return network.getServerCount ( ) end, "2" },
        }
    )");
    // The current server is stored as the CRC32 of its name, and its status becomes 1, the pending
    // value, since choosing a server is only a request.
    EXPECT_EQ(State().serverId, CRC32::ComputeText("DemoPeer", 0));
    EXPECT_EQ(State().serverStatus, 1u);

    // Leaving: no current server, still a request.
    State().serverStatus = 2;
    // Both an empty name and a missing argument mean leaving. The status was set to 2 just before,
    // so the 1 checked below is a fresh request and not a leftover. The list keeps its two
    // servers.
    RunCases(R"( return { { "leave", function ( ) network.setCurrentServer ( "" ) network.setCurrentServer ( ) return network.getServerCount ( ), network.getCurrentServer ( ) end, "2, nil" } } )");
    EXPECT_EQ(State().serverId, 0u);
    EXPECT_EQ(State().serverStatus, 1u);
}

// A server handle carries a key that is compared with the current one at each read. Once another
// server is chosen, the old handle gives defaults, even though its server is still listed.
TEST_F(NetworkPackage, OnlyTheCurrentServersHandleReadsIt) {
    AddServer("B", {{"Lobby", 3}, {"Arena", 7}});
    // These words are written here as the client would write them, each with a value that cannot
    // be mistaken for a default of 0.
    State().status = 2;
    State().serverStatus = 5;  // read through a bad handle (key 0) only while no server is current
    State().pingDelay = 0.25f;
    State().averagePingDelay = 0.5f;
    // The expected order is computed from the keys and not written down, because sessions are
    // listed by the CRC32 of their names and not in the order they were added.
    const bool lobbyFirst = CRC32::ComputeText("Lobby", 0) < CRC32::ComputeText("Arena", 0);
    const std::string sessions = lobbyFirst ? "B, 2, Lobby3, Arena7" : "B, 2, Arena7, Lobby3";
    // Later cases use the globals hA and hB set by earlier ones, so the order is fixed. A bad
    // handle has key 0: it matches while no server is current and reads the status 5, but gives 0
    // once "A" is chosen. The delays 0.25 and 0.5 are exact in binary, so their texts are too.
    RunCases(R"(
        return {
            { "no current server: a bad handle reads as the current key 0", function ( )
                return network.getStatus ( ), network.getCurrentServer ( ), server.getStatus ( nil ),
                    server.getName ( nil ), server.getSessionCount ( nil ) end, "2, nil, 5, , 0" },
            { "a name chosen", function ( ) network.setCurrentServer ( "A" ) hA = network.getCurrentServer ( )
                return server.getName ( hA ), server.getStatus ( hA ), server.getSessionCount ( hA ),
                    server.getCurrentSession ( hA ), server.getStatus ( nil ), server.getStatus ( hUser ) end,
                "A, 1, 0, nil, 0, 0" },
            { "another chosen: the old handle reads nothing", function ( ) network.setCurrentServer ( "B" )
                hB = network.getCurrentServer ( )
                return server.getName ( hA ), server.getStatus ( hA ), server.getCurrentPingDelay ( hA ),
                    server.getAveragePingDelay ( hA ), server.getSessionCount ( hA ), server.getSessionNameAt ( hA, 0 ),
                    server.getSessionUserCountAt ( hA, 0 ), server.getCurrentSession ( hA ) end,
                ", 0, 0, 0, 0, , 0, nil" },
            { "its sessions in key order", function ( ) return server.getName ( hB ), server.getSessionCount ( hB ),
                server.getSessionNameAt ( hB, 0 ) .. server.getSessionUserCountAt ( hB, 0 ),
                server.getSessionNameAt ( hB, 1 ) .. server.getSessionUserCountAt ( hB, 1 ) end, ")" +
             sessions + R"(" },
            { "out of range", function ( ) return server.getSessionNameAt ( hB, -1 ), server.getSessionNameAt ( hB, 2 ),
                server.getSessionUserCountAt ( hB, -1 ), server.getSessionUserCountAt ( hB, 2 ) end, ", , 0, 0" },
            { "pings as the client measured them", function ( ) return server.getCurrentPingDelay ( hB ),
                server.getAveragePingDelay ( hB ) end, "0.25, 0.5" },
        }
    )");
}

// Follows the session through four situations: no server, a listed server, a current server that
// is not in the list, and leaving.
TEST_F(NetworkPackage, TheCurrentSessionIsChosenOnTheCurrentServerOnly) {
    AddServer("B", {{"Lobby", 3}});
    {
        // Covers the cases of this block only; the warnings are counted again after the second
        // one.
        LogRecorder log;
        // The handle is taken while "B" is current and used after leaving it, so its key no longer
        // matches: the request is refused with a warning and the session words stay 0.
        RunCases(R"( return { { "no server", function ( ) network.setCurrentServer ( "B" )
            local h = network.getCurrentServer ( ) network.setCurrentServer ( "" )
            server.setCurrentSession ( h, "Lobby" ) return server.getCurrentSession ( h ) end, "nil" } } )");
        EXPECT_EQ(log.Warnings(),
                  std::vector<std::string>{"You must connect to a server in order to create or connect to a session"});
        EXPECT_EQ(State().sessionId, 0u);
        EXPECT_EQ(State().sessionStatus, 0u);
        // A bad handle reads as key 0, the current one's while none is: the request stands, no record takes it.
        RunCases(R"( return { { "no server, a bad handle", function ( ) server.setCurrentSession ( nil, "Lobby" )
            return server.getSessionCount ( nil ), session.getName ( server.getCurrentSession ( nil ) ) end,
            "0, " } } )");
        // Still the one warning from before: key 0 equals the current key 0, so the second request
        // passes the check that refused the first.
        EXPECT_EQ(log.Warnings().size(), 1u);
        EXPECT_EQ(State().sessionId, CRC32::ComputeText("Lobby", 0));
        EXPECT_EQ(State().sessionStatus, 1u);
    }
    // "Lobby" is already listed, so the count stays 1; "Duel" is new and raises it to 2. Choosing
    // "Duel" also makes the handle to "Lobby" stale, which then reads an empty name and status 0.
    RunCases(R"(
        return {
            { "a listed session is not added again", function ( ) network.setCurrentServer ( "B" )
                hB = network.getCurrentServer ( ) server.setCurrentSession ( hB, "Lobby" )
                hLobby = server.getCurrentSession ( hB )
                return server.getSessionCount ( hB ), session.getName ( hLobby ), session.getStatus ( hLobby ) end,
                "1, Lobby, 1" },
            { "a new one joins the list with no users", function ( ) server.setCurrentSession ( hB, "Duel" )
                hDuel = server.getCurrentSession ( hB )
                return server.getSessionCount ( hB ), session.getName ( hDuel ), session.getName ( hLobby ),
                    session.getStatus ( hLobby ) end, "2, Duel, , 0" },
        }
    )");
    // A current server the Kernel does not list (the client dropped it): the request stands, no record takes it.
    State().serverId = CRC32::ComputeText("Unlisted", 0);
    // The status comes from the request and is 1, while the name comes from a session record,
    // which does not exist here and so is empty. In the second case leaving the server makes the
    // same session handle read 0.
    RunCases(R"(
        return {
            { "a session of a server the Kernel does not list", function ( ) local h = network.getCurrentServer ( )
                server.setCurrentSession ( h, "Solo" ) local s = server.getCurrentSession ( h )
                return server.getSessionCount ( h ), session.getStatus ( s ), session.getName ( s ) end, "0, 1, " },
            { "no current server: the session reads nothing", function ( )
                local s = server.getCurrentSession ( network.getCurrentServer ( ) ) network.setCurrentServer ( "" ) return session.getStatus ( s ), session.getName ( s ) end, "0, " },
        }
    )");
    // Leaving the server did not clear the session key; the handle read nothing because no server
    // was current.
    EXPECT_EQ(State().sessionId, CRC32::ComputeText("Solo", 0));
    // The count of 2 shows that "Lobby" and "Duel" stayed with server "B" while it was not
    // current, and that an empty name adds no session.
    RunCases(R"( return { { "leaving the session", function ( ) network.setCurrentServer ( "B" )
        local h = network.getCurrentServer ( ) server.setCurrentSession ( h, "" )
        return server.getCurrentSession ( h ), server.getSessionCount ( h ) end, "nil, 2" } } )");
    EXPECT_EQ(State().sessionId, 0u);
    // Leaving is itself a request for the client, so the status is pending again and not 0.
    EXPECT_EQ(State().sessionStatus, 1u);
}

// Follows each request from the script through the Kernel to the installed callback, checking the
// converted port, the status afterwards and the order of arrival.
TEST_F(NetworkPackage, RequestsReachTheClientsCallbacks) {
    Requests requests;
    InstallCallbacks(&requests);
    // Starts from a value other than 0, so that the reset checked at the end is visible.
    State().serverStatus = 2;
    LogRecorder log;
    // Ports truncate toward zero, so 5354.7 becomes 5354 and 80.9 becomes 80. The range is checked
    // before narrowing to 16 bits: 65536 + 80 would otherwise turn into port 80, and 70000 into
    // 4464. -1 is inside the range and arrives as 65535.
    RunCases(R"(
        return {
            { "a server on the port, truncated", function ( ) network.createServer ( 5354.7 )
                return network.getStatus ( ) end, "1" },
            { "a port outside -1..65535 is refused, not cut to its low bits", function ( )
                network.searchForServers ( 65536 + 80 ) network.createServer ( 70000 ) return network.getStatus ( ) end,
              "1" },
            { "0 and -1 (65535) close the local server, 0 ends the search", function ( ) network.createServer ( 0 )
                network.createServer ( -1 ) network.searchForServers ( network.kBluetoothServerPort )
                return network.getStatus ( ) end, "1" },
            { "a search on the port, truncated", function ( ) network.searchForServers ( 80.9 )
                return network.getStatus ( ) end, "1" },
            { "disconnect", function ( ) network.disconnect ( ) return network.getStatus ( ) end, "0" },
            { "log in", function ( ) network.authenticate ( "https://login.test/", "ann", "secret" )
                return network.getStatus ( ) end, "1" },
        }
    )");
    // Seven entries for nine requests: the two refused ports never reach a callback.
    EXPECT_EQ(requests.calls,
              (std::vector<std::string>{"create 5354", "create 0", "create 65535", "search 0", "search 80",
                                        "disconnect", "log in https://login.test/ ann secret"}));
    EXPECT_EQ(State().serverStatus, 0u);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Port 65616 refused: a port lies in -1..65535",
                                                        "Port 70000 refused: a port lies in -1..65535"}));
    // The password is handed to the callback but must not appear in any log line.
    for (const LogRecorder::Line& line : log.Get()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
}

// The fixture installs no callbacks by default, which is the state tested here: a request gives
// one warning and leaves the network status alone.
TEST_F(NetworkPackage, WithoutNetworkingTheRequestsOnlyWarn) {
    const struct {
        const char* call;
        uint32_t serverStatus;  // after the call, from 2
    } cases[] = {
        {"network.createServer ( 5354 )", 0},  // reset before the Kernel is asked
        {"network.searchForServers ( 5354 )", 2},
        {"network.authenticate ( 'https://login.test/', 'ann', 'secret' )", 2},
        {"network.disconnect ( )", 2},
    };
    for (const auto& c : cases) {
        // Status 3 is neither the 1 nor the 0 that a successful request leaves, so any write would
        // show. Both words are set again on each pass, because createServer changes the server
        // status.
        State().status = 3;
        State().serverStatus = 2;
        // A new recorder for each call, so the expected list holds a single warning.
        LogRecorder log;
        Run(c.call);
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Networking system not available..."}) << c.call;
        EXPECT_EQ(State().status, 3) << c.call;
        EXPECT_EQ(State().serverStatus, c.serverStatus) << c.call;
    }
}

// The engine's message queue must stay empty whatever the handle. The arguments are examined only
// when the handle names the current server.
TEST_F(NetworkPackage, ServerSendEventReadsItsArgumentsAndQueuesNothing) {
    Run("network.setCurrentServer ( 'A' ) hA = network.getCurrentServer ( )");
    LogRecorder log;
    // The number, string, boolean and nil pass silently; the empty table and the user handle cause
    // one warning each, in argument order.
    Run("server.sendEvent ( hA, 'Model', 'onHello', 1, 'two', true, nil, { }, hUser )");
    // The same unsupported arguments behind a nil and a user handle add no warnings, which shows
    // that the call ends before reading them. Key 0 does not match here because "A" is current.
    Run("server.sendEvent ( nil, 'Model', 'onHello', { }, hUser ) server.sendEvent ( hUser, 'Model', 'onHello', { } )");
    EXPECT_EQ(game->GetMessageManager()->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{kQueuedEventWarningRules.unsupportedArgument,
                                                        kQueuedEventWarningRules.unsupportedHandle}));
}

}  // namespace

}  // namespace NetworkPackageTestFile
