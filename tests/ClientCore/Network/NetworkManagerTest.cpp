// Tests of the network manager: its URL functions, the server tables it keeps in step with the Kernel, host
// cookies, and the Kernel's network requests it answers.
#include "ClientCore/Network/NetworkManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/Kernel/Kernel.h"
#include "NetworkTestSupport.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace NetworkManagerTestFile {

namespace {

using namespace GameTestSupport;
using namespace Nalvora::ClientCore;

// The two tables a test compares are reached through List(), the client's side held by the
// manager, and State(), the Kernel's side; UpdateKernelServerInfos is what brings them into step.
// The accessors dereference without a check, so List, HTTP and KXBIN are valid only while network
// exists: the last test destroys it and from then on goes through the Kernel alone.
class NetworkManagerTest : public NetworkFixture {
protected:
    ClientServerList& List() { return network->GetClientServerList(); }
    Kernel::NetworkState& State() { return *kernel->GetNetworkState(); }
    HTTPConnectionManager& HTTP() { return *network->GetHTTPConnectionManager(); }
    KXBINConnectionManager& KXBIN() { return *network->GetKXBINConnectionManager(); }
    // Inserts an empty slot under the id made from the name, then fills the name through the index
    // handed back. Only the name is set, since the client derives host and port from it. A failed
    // ASSERT leaves just this helper, not the test that called it.
    void AddKernelServer(const char* name) {
        uint32_t index;
        ASSERT_TRUE(State().servers.InsertEmpty(MakeServerID(String(name)), index));
        State().servers.GetValueAt(index).name = name;
    }
};

// Table-driven checks of ParseURL, BuildHostName and MakeAbsoluteURL, followed by the source page.
// The order matters: the table row with an empty base expects the reference back unchanged, which
// holds only while no source page has been set.
TEST_F(NetworkManagerTest, URLFunctions) {
    struct ParseCase {
        const char* url;
        const char* host;
        int32_t port;
        bool secure;
        bool noPath;
    };
    const ParseCase parses[] = {
        {"HTTPS://h/p", "h", 443, true, false},
        {"http://h:8080", "h", 8080, false, true},
        {"http://host.test/a", "host.test", 80, false, false},
        {"h", "h", 80, false, true},
    };
    for (const ParseCase& c : parses) {
        SCOPED_TRACE(c.url);
        String host;
        // The outputs start from values no row expects, -5 and the opposite of the wanted flag, so
        // an output that ParseURL leaves unwritten fails the row.
        int32_t port = -5;
        bool secure = !c.secure;
        EXPECT_EQ(ParseURL(String(c.url), host, port, secure), c.noPath);
        EXPECT_STREQ(host.GetBuffer(), c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(secure, c.secure);
    }

    struct HostCase {
        const char* name;
        const char* host;
        int32_t port;
    };
    // A name without a colon gets the default port 5354. A colon with nothing after it counts as a
    // port that was given, and reads as 0 instead of the default.
    const HostCase hosts[] = {{"h", "h", 5354}, {"127.0.0.2:7000", "127.0.0.2", 7000}, {"h:", "h", 0}};
    for (const HostCase& c : hosts) {
        SCOPED_TRACE(c.name);
        String host;
        int32_t port = -5;
        NetworkManager::BuildHostName(String(c.name), host, port);
        EXPECT_STREQ(host.GetBuffer(), c.host);
        EXPECT_EQ(port, c.port);
    }

    struct AbsoluteCase {
        const char* url;
        const char* base;
        const char* result;
    };
    const AbsoluteCase absolutes[] = {
        {"/x", "http://host.test/a/b/", "http://host.test/x"},
        {"y", "http://host.test/a/b/", "http://host.test/a/b/y"},
        {"/x", "http://a/b/", "http://a/x"},
        {"/x", "http://a", "http://a/x"},
        {"ftp://other/z", "http://a/b/", "ftp://other/z"},
        {"y", "", "y"},
    };
    for (const AbsoluteCase& c : absolutes) {
        SCOPED_TRACE(std::string(c.url) + " on " + c.base);
        EXPECT_STREQ(network->MakeAbsoluteURL(String(c.url), String(c.base)).GetBuffer(), c.result);
    }

    // The source page: a file path leaves it empty, the first http location names it, later ones are ignored
    // unless forced; an empty base then means the source page.
    LogRecorder log;
    network->SetSourcePage(String("/home/user/game.vxk"));
    EXPECT_TRUE(HTTP().GetSourcePage().IsEmpty());
    // Without a source page the referer is the fixed text "localhost", so it is not empty even
    // then.
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "localhost");
    network->SetSourcePage(String("http://host.test/games/demo.vxk"));
    network->SetSourcePage(String("http://other.test/x/demo.vxk"));
    EXPECT_STREQ(HTTP().GetSourcePage().GetBuffer(), "http://host.test/games/");
    EXPECT_STREQ(network->GetReferer().GetBuffer(), "http://host.test/games/");
    EXPECT_EQ(CountLines(log, "change Source Page to http://host.test/games/ "), 1u);
    // The same call with an empty base returned "y" unchanged in the table above; now the stored
    // page takes the place of the base.
    EXPECT_STREQ(network->MakeAbsoluteURL(String("a.vxk"), String()).GetBuffer(), "http://host.test/games/a.vxk");
    network->ForceSourcePage(String("http://other.test/x/demo.vxk"));
    EXPECT_STREQ(HTTP().GetSourcePage().GetBuffer(), "http://other.test/x/");
}

// ResolveURL is a free function, so this needs neither a Kernel nor a manager. Unlike the short
// table for MakeAbsoluteURL, it covers dot segments, queries and fragments.
TEST(NetworkURL, ReferencesResolveAsRFC3986Examples) {
    // RFC 3986 section 5.4 on its base, then the cases a redirect meets on a base of this client.
    struct Case {
        const char* reference;
        const char* result;
        const char* base;
    };
    // The path here is "/b/c/d;p" and the query "q". A relative path replaces what follows the
    // last slash of the path, so "g" lands in "/b/c/", while "?y" keeps "d;p" and changes only the
    // query.
    const char* const rfc = "http://a/b/c/d;p?q";
    const Case cases[] = {
        {"g:h", "g:h", rfc},
        {"g", "http://a/b/c/g", rfc},
        {"./g", "http://a/b/c/g", rfc},
        {"g/", "http://a/b/c/g/", rfc},
        {"/g", "http://a/g", rfc},
        {"//g", "http://g/", rfc},  // a host without a path is asked for "/"
        {"?y", "http://a/b/c/d;p?y", rfc},
        {"g?y", "http://a/b/c/g?y", rfc},
        {"#s", "http://a/b/c/d;p?q#s", rfc},
        {"g#s", "http://a/b/c/g#s", rfc},
        {"g?y#s", "http://a/b/c/g?y#s", rfc},
        {";x", "http://a/b/c/;x", rfc},
        {"g;x", "http://a/b/c/g;x", rfc},
        {"g;x?y#s", "http://a/b/c/g;x?y#s", rfc},
        {"", "http://a/b/c/d;p?q", rfc},
        {".", "http://a/b/c/", rfc},
        {"./", "http://a/b/c/", rfc},
        {"..", "http://a/b/", rfc},
        {"../", "http://a/b/", rfc},
        {"../g", "http://a/b/g", rfc},
        {"../..", "http://a/", rfc},
        {"../../", "http://a/", rfc},
        {"../../g", "http://a/g", rfc},
        {"../../../g", "http://a/g", rfc},
        {"../../../../g", "http://a/g", rfc},
        {"/./g", "http://a/g", rfc},
        {"/../g", "http://a/g", rfc},
        {"g.", "http://a/b/c/g.", rfc},
        {".g", "http://a/b/c/.g", rfc},
        {"g..", "http://a/b/c/g..", rfc},
        {"..g", "http://a/b/c/..g", rfc},
        {"./../g", "http://a/b/g", rfc},
        {"./g/.", "http://a/b/c/g/", rfc},
        {"g/./h", "http://a/b/c/g/h", rfc},
        {"g/../h", "http://a/b/c/h", rfc},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y", rfc},
        {"g;x=1/../y", "http://a/b/c/y", rfc},
        {"g?y/./x", "http://a/b/c/g?y/./x", rfc},
        {"g?y/../x", "http://a/b/c/g?y/../x", rfc},
        {"g#s/./x", "http://a/b/c/g#s/./x", rfc},
        {"g#s/../x", "http://a/b/c/g#s/../x", rfc},
        {"http:g", "http:g", rfc},
        {"1k.bin", "http://h:8080/files/1k.bin", "http://h:8080/files/q?next=/a/b"},
        {"?v=2", "http://h/files/page?v=2", "http://h/files/page#top"},
        {"//other:81/path", "https://other:81/path", "https://h/x"},
        {"x", "http://h/x", "http://h"},
        {"HTTP://H?q", "HTTP://H/?q", "http://h/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " on " + c.base);
        EXPECT_STREQ(ResolveURL(String(c.reference), String(c.base)).GetBuffer(), c.result);
    }
}

// UpdateKernelServerInfos goes by the number of entries on each side. With 1 in the Kernel and 0
// in the client the entry is copied to the client; with 1 and 2 the missing one goes to the
// Kernel; with 1 and 1 nothing is copied, even when the ids differ.
TEST_F(NetworkManagerTest, KernelServersReachTheClientOnlyWhenTheTablesDiffer) {
    LogRecorder log;
    AddKernelServer("127.0.0.5:6000");
    network->UpdateKernelServerInfos();
    ASSERT_EQ(List().gameServers.GetCount(), 1u);
    const ServerInfos& server = List().gameServers.GetValueAt(0);
    // The id is made from the whole name including its port, while host and port are the two
    // halves of it. Looking a server up by the bare host would therefore need a different id.
    EXPECT_EQ(server.id, MakeServerID(String("127.0.0.5:6000")));
    EXPECT_STREQ(server.host.GetBuffer(), "127.0.0.5");
    EXPECT_EQ(server.port, 6000);
    EXPECT_STREQ(server.displayName.GetBuffer(), "127.0.0.5:6000");
    EXPECT_EQ(CountLines(log, "----- BuildHostName 127.0.0.5:6000 - "), 1u);
    EXPECT_EQ(List().serverStatus, kConnectionStatusPending);

    // A client server reaches the Kernel under its display name.
    ServerInfos* found = List().GetOrAddGameServer(MakeServerID(String("10.0.0.1")));
    ASSERT_NE(found, nullptr);
    // GetOrAddGameServer receives only an id, so the display name has to be filled in before the
    // update that carries it to the Kernel.
    found->displayName = "10.0.0.1";
    network->UpdateKernelServerInfos();
    ASSERT_EQ(State().servers.GetCount(), 2u);
    uint32_t index;
    ASSERT_TRUE(State().servers.Find(MakeServerID(String("10.0.0.1")), index));
    EXPECT_STREQ(State().servers.GetValueAt(index).name.GetBuffer(), "10.0.0.1");

    // Equal sizes with different ids are left alone.
    State().servers.Clear(true);
    List().gameServers.Clear(true);
    AddKernelServer("k");
    List().GetOrAddGameServer(MakeServerID(String("c")));
    // Each table now holds one entry, "k" in the Kernel and "c" in the client. Comparing contents
    // instead of counts would merge them to two each and fail the checks below.
    network->UpdateKernelServerInfos();
    EXPECT_EQ(State().servers.GetCount(), 1u);
    EXPECT_EQ(List().gameServers.GetCount(), 1u);
    EXPECT_TRUE(State().servers.Find(MakeServerID(String("k")), index));
    EXPECT_FALSE(List().gameServers.Find(MakeServerID(String("k")), index));
}

// Follows a request from the Kernel's state to the connection. Scripts write an id and a pending
// status into State(), the next update hands it to the client's list, and later updates copy the
// results back. A session request has to wait for its server to be connected.
TEST_F(NetworkManagerTest, ScriptRequestsForAServerAndASession) {
    ServerInfos* server = List().GetOrAddGameServer(MakeServerID(String("s")));
    ASSERT_NE(server, nullptr);
    server->host = "127.0.0.9";
    server->port = 7000;
    server->displayName = "s";
    server->pingDelay = 0.25f;
    // Copies the server into the Kernel's table first, so that the two sides already agree when
    // the request is made.
    network->UpdateKernelServerInfos();

    // The scripts pick the server, then a session while it is still pending.
    State().serverId = MakeServerID(String("s"));
    State().serverStatus = kConnectionStatusPending;
    network->UpdateKernelServerInfos();
    EXPECT_EQ(List().currentServerId, MakeServerID(String("s")));
    // Picking the server gives the client connection its target, host and port taken from the
    // entry in the client's table.
    ASSERT_NE(KXBIN().GetClientConnection(), nullptr);
    EXPECT_STREQ(KXBIN().GetClientConnection()->GetHost().GetBuffer(), "127.0.0.9");
    EXPECT_EQ(KXBIN().GetClientConnection()->GetPort(), 7000);

    const uint32_t sessionId = MakeServerID(String("room"));
    State().sessionId = sessionId;
    State().sessionStatus = kConnectionStatusPending;
    // Several updates pass while the server is still pending, to show that the session request is
    // neither dropped nor forwarded early: the Kernel keeps it pending and the client's session id
    // stays 0.
    for (int frame = 0; frame < 3; ++frame) network->UpdateKernelServerInfos();
    EXPECT_EQ(State().sessionStatus, kConnectionStatusPending);
    EXPECT_EQ(List().currentSessionId, 0u);

    // Once connected, the session request goes out and the ping delay comes back.
    List().serverStatus = kConnectionStatusConnected;
    network->UpdateKernelServerInfos();
    // The one update after the server is connected does both directions: the session id goes to
    // the client with a pending status, and the server's status and its ping delay of 0.25 come
    // back to the Kernel.
    EXPECT_EQ(List().currentSessionId, sessionId);
    EXPECT_EQ(List().sessionStatus, kConnectionStatusPending);
    EXPECT_EQ(State().serverStatus, kConnectionStatusConnected);
    EXPECT_FLOAT_EQ(State().pingDelay, 0.25f);

    // An unknown server drops the request and closes the connections.
    State().serverId = MakeServerID(String("unknown"));
    State().serverStatus = kConnectionStatusPending;
    // The id is in no table, so the update clears it on both sides instead of leaving the request
    // pending, which would make it come back on each later update.
    network->UpdateKernelServerInfos();
    EXPECT_EQ(State().serverId, 0u);
    EXPECT_EQ(List().currentServerId, 0u);
    EXPECT_EQ(State().serverStatus, kConnectionStatusNone);
    EXPECT_TRUE(KXBIN().GetClientConnection()->GetHost().IsEmpty());
    // 0xFFFF together with an empty host is how a connection without a target reads; the
    // disconnect test relies on the same value.
    EXPECT_EQ(KXBIN().GetClientConnection()->GetPort(), 0xFFFF);
    EXPECT_FALSE(KXBIN().IsRunning());
}

// Two hosts are added, one with a cookie and one without, to show that the second does not take
// over the first one's cookie. The id of a host is the one MakeServerID gives for its name, so
// both look-ups lead to the same entry.
TEST_F(NetworkManagerTest, CookiesStayWithTheirHost) {
    ASSERT_NE(List().AddHost(String("a.example.org"), String("sid=1;")), nullptr);
    ServerInfos* other = List().AddHost(String("b.example.org"), String());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->cookie.IsEmpty());
    // The entry is looked up again after the second insertion, so this checks what the table holds
    // now and not a pointer obtained before it changed.
    EXPECT_STREQ(List().FindHost(String("a.example.org"))->cookie.GetBuffer(), "sid=1;");
    EXPECT_EQ(List().FindHostById(MakeServerID(String("b.example.org"))), other);
    EXPECT_EQ(List().GetHostCount(), 2u);
}

// Runs Authenticate with an https, a plain http and an empty URL. The tables are filled before the
// first and the last call, because emptying them is part of what is checked.
TEST_F(NetworkManagerTest, LogInGoesOnlyToHTTPSWithEncodedFields) {
    // Writing to a socket whose other end has closed raises SIGPIPE, which by default would end
    // the whole test program; ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    HTTPTestSupport::ServerIdentity identity("localhost", false);
    // This pointer leads into a string owned by identity, and the trust anchors are process-wide.
    // They have to be taken back before identity goes out of scope.
    const char* anchor = identity.authorityPEM.c_str();
    HTTPRequest::SetTestTrustAnchors(&anchor, 1);
    HTTPTestSupport::HTTPTestServer server(
        [](const std::string&) { return HTTPTestSupport::Reply::Ok("<R><U><L idu=\"5\"/></U></R>"); }, &identity);
    const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/login";
    List().GetOrAddGameServer(7);
    AddKernelServer("old");
    // The password contains "&" and "=", the separators of a form. Unencoded, "PWD=p&x=1" would
    // reach the server as the password "p" and a second field x; encoded it arrives as
    // "p%26x%3D1".
    kernel->Authenticate(String(url.c_str()), String("u"), String("p&x=1"));
    // Nothing has been sent yet: Authenticate only queues the request and empties the tables, and
    // the transfer advances in the calls to Update made by the wait below.
    EXPECT_EQ(HTTP().GetQueuedRequestCount(), 1u);
    EXPECT_EQ(List().networkStatus, kNetworkStatusPending);
    EXPECT_EQ(List().gameServers.GetCount(), 0u);
    EXPECT_EQ(State().servers.GetCount(), 0u);
    EXPECT_EQ(List().authenticationServerId, MakeServerID(String(url.c_str())));
    // The form goes out over verified TLS and its answer is read as the network configuration.
    TestFixtures::WaitUntil([&] { return List().networkStatus != kNetworkStatusPending; }, [&] { network->Update(); });
    EXPECT_EQ(List().networkStatus, kNetworkStatusAuthenticated);
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    // The request is recorded as raw text. The first line ends at the first carriage return, and
    // the body starts 4 characters after the start of the blank line's "\r\n\r\n".
    EXPECT_EQ(request.substr(0, request.find('\r')), "POST /login HTTP/1.0");
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "LOGIN=u&PWD=p%26x%3D1");
    HTTPRequest::SetTestTrustAnchors(nullptr, 0);

    // A plain http target sends nothing.
    HTTP().CancelAll(false);
    // Puts the client's list back to its initial state; otherwise the authenticated status of the
    // first log-in would still be there when the refused one is checked.
    network->GetClientServerList().Clear();
    LogRecorder log;
    kernel->Authenticate(String("http://auth.test/login"), String("u"), String("p"));
    EXPECT_EQ(HTTP().GetQueuedRequestCount(), 0u);
    // The fields of a refused log-in must not stay in the pending form, where a later post could
    // send them to another address.
    EXPECT_TRUE(HTTP().GetPendingForm().IsEmpty());
    EXPECT_EQ(List().networkStatus, kNetworkStatusNone);
    EXPECT_EQ(State().status, Kernel::kNetworkStatusNone);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find("http://auth.test/login"), std::string::npos);
    EXPECT_EQ(log.Get().back().category, 116);

    // An empty URL without an authentication server changes only the statuses and tables.
    List().GetOrAddGameServer(7);
    List().serverStatus = kConnectionStatusConnected;
    kernel->Authenticate(String(), String("u"), String("p"));
    EXPECT_EQ(HTTP().GetQueuedRequestCount(), 0u);
    EXPECT_EQ(List().authenticationServerId, 0u);
    EXPECT_EQ(List().gameServers.GetCount(), 0u);
    EXPECT_EQ(List().serverStatus, kConnectionStatusNone);
    EXPECT_EQ(List().GetHostCount(), 0u);
}

// Fills both sides, empties them by one Kernel call, then starts a search and posts a request so
// that ResetNetworkState has something to drop.
TEST_F(NetworkManagerTest, DisconnectAndResetEmptyBothSides) {
    List().GetOrAddGameServer(7);
    List().currentServerId = 7;
    List().serverStatus = kConnectionStatusConnected;
    List().networkStatus = kNetworkStatusAuthenticated;
    AddKernelServer("k");
    State().serverId = 7;
    kernel->SetEnvironmentURL(String("https://env.test/"));
    network->UpdateKernelServerInfos();
    // The environment URL was set on the Kernel only, and the update turned it into a host entry
    // of the client. The ASSERT makes sure there is one, so that the 0 expected after the
    // disconnect means something.
    ASSERT_NE(List().GetEnvironmentServerID(), 0u);

    kernel->DisconnectFromServer();
    EXPECT_EQ(List().gameServers.GetCount(), 0u);
    EXPECT_EQ(List().GetHostCount(), 0u);
    EXPECT_EQ(List().networkStatus, kNetworkStatusNone);
    EXPECT_EQ(List().serverStatus, kConnectionStatusNone);
    EXPECT_EQ(List().currentServerId, 0u);
    EXPECT_EQ(List().GetEnvironmentServerID(), 0u);
    EXPECT_EQ(State().servers.GetCount(), 0u);
    EXPECT_EQ(State().serverId, 0u);
    EXPECT_EQ(State().status, Kernel::kNetworkStatusNone);
    EXPECT_TRUE(kernel->GetEnvironmentURL().IsEmpty());
    EXPECT_EQ(KXBIN().GetClientConnection()->GetPort(), 0xFFFF);

    // A search starts pending on both sides (from a public address: nothing is probed).
    KXBIN().SetAddressQuery([]() -> uint32_t { return 0xC6336407u; });
    kernel->SearchForServers(4000);
    EXPECT_EQ(State().status, Kernel::kNetworkStatusPending);
    EXPECT_NE(List().networkStatus, kNetworkStatusNone);
    EXPECT_EQ(KXBIN().GetProbeCount(), 0u);

    // Resetting drops the pending requests too.
    HTTP().AddPostValue(String("a"), String("b"));
    // The value added just before forms the body of this post. The request stays queued because no
    // Update runs between here and the reset.
    ASSERT_TRUE(HTTP().Post(String("https://x.test/"), String(), nullptr, nullptr, nullptr));
    // The argument decides about running transfers only; the queue and both statuses are cleared
    // in this call, which passes false.
    network->ResetNetworkState(false);
    EXPECT_EQ(HTTP().GetQueuedRequestCount(), 0u);
    EXPECT_EQ(List().networkStatus, kNetworkStatusNone);
    EXPECT_EQ(State().status, Kernel::kNetworkStatusNone);
    // Running transfers count as timed out until a reset that keeps them.
    EXPECT_FALSE(network->IsActive());
    network->ResetNetworkState(true);
    EXPECT_TRUE(network->IsActive());
}

// SetPendingWarning only stores the text. The next Update logs it and takes both the server and
// the session back to none.
TEST_F(NetworkManagerTest, PendingWarningIsLoggedOnceAndDropsTheConnection) {
    List().serverStatus = kConnectionStatusConnected;
    List().sessionStatus = kConnectionStatusConnected;
    network->SetPendingWarning(String("Proxy NetworkRequest Denied"));
    LogRecorder log;
    network->Update();
    // A second update would log the text again if the first had left it stored.
    network->Update();
    // Comparing the whole list checks the text and the count in one step.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Proxy NetworkRequest Denied"});
    EXPECT_EQ(List().serverStatus, kConnectionStatusNone);
    EXPECT_EQ(List().sessionStatus, kConnectionStatusNone);
}

// The magic written at the head of every frame: "KMN3" for the player's Kernel (mode 1), "KMS3" for one
// started in mode 0.
TEST_F(NetworkManagerTest, TheFrameMagicFollowsTheKernelsStartUpMode) {
    // Frames the same 3 bytes through the given manager and returns the first 4 bytes of the
    // result. A frame shorter than that gives an empty string, so the comparison fails without
    // reading past the data.
    const auto written = [](KXBINConnectionManager* manager) {
        Buffer data;
        EXPECT_TRUE(data.AddData(3, "abc"));
        Buffer frame;
        EXPECT_TRUE(WriteKXBINStreamFrame(manager, &data, 1, 0, 0, frame));
        return std::string(reinterpret_cast<const char*>(frame.GetData()), frame.GetSize() >= 4 ? 4 : 0);
    };
    EXPECT_EQ(written(&KXBIN()), "KMN3");
    const int32_t kind = kernel->GetClientKind();
    // The mode must be changed before the second manager is initialised, since that is when it is
    // taken over.
    kernel->SetClientKind(0);
    NetworkManager server;
    EXPECT_TRUE(server.Initialize(kernel, nullptr));
    // The mode is back to its old value before the frame is written, and the frame still begins
    // with "KMS3". The magic therefore belongs to the manager from its start-up on and is not
    // looked up in the Kernel at each write.
    kernel->SetClientKind(kind);
    ASSERT_NE(server.GetKXBINConnectionManager(), nullptr);
    EXPECT_EQ(written(server.GetKXBINConnectionManager()), "KMS3");
}

// Expects data to point to an int, which counts the calls, and refuses each retry.
bool RefuseRetry(void* data) {
    ++*static_cast<int*>(data);
    return false;
}

// Without a callback a retry is allowed; with one, its answer is returned and it is asked once per
// question. The second half shows that a Kernel outliving its manager answers requests with a log
// line.
TEST_F(NetworkManagerTest, RetryCallbackAndRequestsAfterDestruction) {
    EXPECT_TRUE(network->ShouldRetryConnection());
    int asked = 0;
    network->SetConnectionFailureCallback(&RefuseRetry, &asked);
    EXPECT_FALSE(network->ShouldRetryConnection());
    EXPECT_EQ(asked, 1);

    // The session was given a bare pointer to the manager, so it has to let go before the manager
    // is destroyed.
    session->SetNetworkManager(nullptr);
    network.reset();
    LogRecorder log;
    // Each of the four requests has to log its own line, which gives the count of 4 below.
    kernel->CreateServer(5000);
    kernel->SearchForServers(5000);
    kernel->Authenticate(String("https://a.test/"), String("u"), String("p"));
    kernel->DisconnectFromServer();
    EXPECT_EQ(CountLines(log, "Networking system not available..."), 4u);
}

}  // namespace

}  // namespace NetworkManagerTestFile
