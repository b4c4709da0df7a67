// The KXBIN connection manager with its socket thread against loopback peers: connecting and disconnecting,
// accepted sockets handed over without waiting, a local server under a crowd of peers, the keep-alive of a
// silent server, and the LAN search from a chosen local address (the machine's own networks are never searched),
// the search step outside the loop, and the transports that carry nothing.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../HTTP/HTTPTestSupport.h"
#include "../NetworkTestSupport.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "KXBINTestPeer.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace KXBINConnectionManagerTestFile {

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::Kernel;
using KXBINTestSupport::Frame;
using KXBINTestSupport::TestPeer;

// A plain function, since SetAddressQuery takes a pointer to one. The value has its first octet in
// the high byte: 0xC6 is 198 and 0x07 is the final 7.
uint32_t PublicAddress() { return 0xC6336407u; }     // 198.51.100.7
// A search from here walks 127.0.0.x, which stays inside the machine, so test peers can listen on
// chosen host numbers without a real network.
uint32_t LoopbackAddress() { return 0x7F000001u; }  // 127.0.0.1

class KXBINManager : public NetworkFixture {
protected:
    // The base must come first, as it makes the network and session used here. The public address
    // is set for each test, so a search probes nothing unless the test itself asks for the
    // loopback network.
    void SetUp() override {
        NetworkFixture::SetUp();
        game = NewGame();
        session->AttachGame(game, String("pack"));
        kxbin = network->GetKXBINConnectionManager();
        kxbin->SetAddressQuery(&PublicAddress);
    }
    ClientServerList& List() { return network->GetClientServerList(); }
    Kernel::NetworkState& State() { return *kernel->GetNetworkState(); }
    // Runs the main thread's frames until done.
    bool Pump(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::milliseconds(TestFixtures::kEventLimit)) {
        // Only this manager's Update is run. The socket thread works on its own meanwhile, so a
        // condition may turn true between two frames as well as in one.
        return TestFixtures::WaitUntil(done, [this] { kxbin->Update(); }, std::chrono::milliseconds(1), limit);
    }
    // Reduces frames to their request codes in the order of arrival, which is what the keep-alive
    // test compares.
    static std::vector<uint32_t> Codes(const std::vector<Frame>& frames) {
        std::vector<uint32_t> codes;
        for (const Frame& frame : frames) codes.push_back(frame.b);
        return codes;
    }
    static bool Has(const std::vector<uint32_t>& codes, uint32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }

    Game* game = nullptr;
    KXBINConnectionManager* kxbin = nullptr;
};

// The manager is watched from both ends: the frames its thread sends are read at the peer, and the
// disconnect is judged by the state it leaves in the client's list and in the kernel.
TEST_F(KXBINManager, ConnectingAnnouncesTheUsersAndDisconnectingStopsEverything) {
    TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    kxbin->Connect(String("127.0.0.1"), peer.Port());
    EXPECT_TRUE(kxbin->IsRunning());
    // The frames are sent by the socket thread, so the test waits for both before it indexes them.
    ASSERT_TRUE(Pump([&] { return peer.Frames(0).size() >= 2; }));
    const std::vector<Frame> frames = peer.Frames(0);
    EXPECT_EQ(frames[0].magic, "KMN3");
    EXPECT_EQ(frames[0].letter, 'T');
    EXPECT_EQ(frames[0].b, KXBINRequest::kCodeUserIDRequest);
    EXPECT_EQ(frames[1].b, KXBINRequest::kCodeHello);
    // The hello carries the session's game ID as its whole payload, one 32-bit number.
    EXPECT_EQ(frames[1].payload, TestFixtures::FileBytes().U32(session->GetGameID()).Get());

    // Values other than zero are put everywhere by hand, because a disconnect that forgot one of
    // them would otherwise go unseen.
    List().serverStatus = kConnectionStatusConnected;
    List().sessionStatus = kConnectionStatusPending;
    List().currentServerId = 3;
    List().currentSessionId = 4;
    State().serverStatus = 2;
    State().sessionStatus = 1;
    State().serverId = 3;
    State().sessionId = 4;
    // An empty host with port -1 is the call to disconnect. The thread has stopped by the time it
    // returns, so the checks below need no pumping.
    kxbin->Connect(String(), -1);
    EXPECT_FALSE(kxbin->IsRunning());
    for (uint32_t word : {List().serverStatus.load(), List().sessionStatus.load(), List().currentServerId.load(),
                          List().currentSessionId.load(), State().serverStatus, State().sessionStatus, State().serverId,
                          State().sessionId}) {
        EXPECT_EQ(word, 0u);
    }
}

TEST_F(KXBINManager, AcceptedSocketsWaitWhileTheAcceptMutexIsHeld) {
    int pair[2];
    // A connected pair gives the manager a real socket without a listener or a port.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const uint32_t before = kxbin->GetConnectionCount();
    kxbin->AddAcceptedSocket(pair[0]);
    kxbin->GetAcceptMutex().Lock();
    // The frame must return although the mutex is held, by this very thread: an Update that waited
    // for it would hang here. The socket stays queued for a later frame.
    kxbin->Update();
    EXPECT_EQ(kxbin->GetConnectionCount(), before);
    kxbin->GetAcceptMutex().Unlock();
    kxbin->Update();
    ASSERT_EQ(kxbin->GetConnectionCount(), before + 1);
    // New connections are added at the end, so the old count is the index of the accepted one.
    KXBINRequest* accepted = kxbin->GetConnectionAt(before);
    EXPECT_FALSE(accepted->IsClientSide());
    EXPECT_EQ(accepted->GetSocket(), pair[0]);
    // Only the test's end is closed here; the other descriptor now belongs to the request that
    // took it.
    close(pair[1]);
}

// The refusals that the warnings of the server's limit report, added up.
uint32_t RefusalsLogged() {
    // One warning can stand for many refusals, so the numbers in the lines are added up and not
    // the lines. The number is read right after the first ": ", so a line with ": 12 connection(s)
    // refused" adds 12.
    uint32_t total = 0;
    for (const std::string& line : HTTPTestSupport::WarningRecorder::Matching("connection(s) refused past the limit")) {
        total += uint32_t(std::strtoul(line.c_str() + line.find(": ") + 2, nullptr, 10));
    }
    return total;
}

TEST_F(KXBINManager, ALocalServerStaysUpWhileTwoThousandPeersComeAndGoAndRefusesThosePastItsLimit) {
    // Must live before the first peer connects, or early refusals would be missing from the sum.
    HTTPTestSupport::WarningRecorder warnings;
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    ASSERT_TRUE(kxbin->CreateServer(port));
    // The server has connections of its own before any peer arrives, so the counts below are taken
    // relative to this one.
    const uint32_t local = kxbin->GetConnectionCount();
    const uint32_t limit = KXBINConnectionManager::kDefaultMaxAcceptedConnections;
    KXBINTestSupport::PeerCrowd crowd(port, 2000);
    ASSERT_EQ(crowd.Size(), 2000u);
    // Every peer is held or refused: the server keeps as many as its limit and closes the others at once.
    ASSERT_TRUE(Pump([&] { return kxbin->GetConnectionCount() == local + limit && crowd.CountEnded() == 2000 - limit; },
                     TestFixtures::kLongEventLimit))
        << kxbin->GetConnectionCount() - local << " held, " << crowd.CountEnded() << " refused";
    // The refusals are told in lines of their own frame, not one a peer.
    EXPECT_TRUE(Pump([&] { return RefusalsLogged() == 2000 - limit; })) << RefusalsLogged();
    // Strictly fewer lines than refusals proves that several were put together in one line.
    EXPECT_LT(HTTPTestSupport::WarningRecorder::Count("connection(s) refused past the limit of 256 peers"),
              int(2000 - limit));
    EXPECT_EQ(kxbin->GetAcceptedConnectionCount(), limit);

    crowd.Close();
    // The count returns to the server's own connections, so places are given back when peers leave
    // and a used-up limit does not last.
    ASSERT_TRUE(Pump([&] { return kxbin->GetConnectionCount() == local; })) << kxbin->GetConnectionCount();
    EXPECT_EQ(kxbin->GetAcceptedConnectionCount(), 0u);
    EXPECT_TRUE(kxbin->IsRunning());
    EXPECT_TRUE(kxbin->IsServerRunning());
    // Room again: the next peer is held.
    KXBINTestSupport::PeerCrowd late(port, 1);
    EXPECT_TRUE(Pump([&] { return kxbin->GetConnectionCount() == local + 1; }));
    // Being counted is not enough: the peer must also see its connection still open, as a refused
    // one would have been closed.
    EXPECT_EQ(late.CountEnded(), 0u);
}

TEST_F(KXBINManager, TheLimitOfPeersIsASettingAndZeroLiftsIt) {
    // The limit is static and shared by all managers, so it is kept here and set again at the end,
    // or later tests would run with the last value of the loop.
    const uint32_t saved = KXBINConnectionManager::GetMaxAcceptedConnections();
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    ASSERT_TRUE(kxbin->CreateServer(port));
    const uint32_t local = kxbin->GetConnectionCount();
    for (const uint32_t limit : {3u, 0u}) {
        SCOPED_TRACE(limit);
        // Changed while the server is running; it applies to the peers that connect from now on.
        KXBINConnectionManager::SetMaxAcceptedConnections(limit);
        // Of 12 peers a limit of 3 holds 3 and refuses 9, while 0 means no limit: all 12 are held
        // and none is refused.
        const size_t held = limit == 0 ? 12 : limit;
        KXBINTestSupport::PeerCrowd crowd(port, 12);
        EXPECT_TRUE(
            Pump([&] { return kxbin->GetConnectionCount() == local + held && crowd.CountEnded() == 12 - held; }))
            << kxbin->GetConnectionCount() - local << " held, " << crowd.CountEnded() << " refused";
        crowd.Close();
        // The places must be empty before the next round, as peers left over would count towards
        // its numbers.
        ASSERT_TRUE(Pump([&] { return kxbin->GetConnectionCount() == local; }));
    }
    KXBINConnectionManager::SetMaxAcceptedConnections(saved);
}

TEST_F(KXBINManager, ASilentServerIsPingedReconnectedTwiceThenGivenUp) {
    TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    // One second, to keep the test short: it has to sit through the silence of three connections
    // in turn.
    network->SetSocketTimeout(1);
    kxbin->Connect(String("127.0.0.1"), peer.Port());
    // The thread ends by itself here, with no disconnect called, once it has given up on the
    // server.
    ASSERT_TRUE(Pump([&] { return !kxbin->IsRunning(); }));
    kxbin->Update();
    // The first connection, pinged after a second of silence; two reconnections that announce the users
    // again (no join: there is no current session); the third time-out gives up.
    ASSERT_EQ(peer.ConnectionCount(), 3u);
    const std::vector<uint32_t> first = Codes(peer.Frames(0));
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], KXBINRequest::kCodeUserIDRequest);
    EXPECT_EQ(first[1], KXBINRequest::kCodeHello);
    EXPECT_TRUE(Has(first, KXBINRequest::kCodePing));
    for (size_t connection : {1u, 2u}) {
        const std::vector<uint32_t> codes = Codes(peer.Frames(connection));
        ASSERT_GE(codes.size(), 3u) << connection;
        EXPECT_EQ(codes[0], KXBINRequest::kCodeUserIDRequest);
        EXPECT_EQ(codes[1], KXBINRequest::kCodeHello);
        // A reconnection asks for the scene right after the hello, to catch up on what was missed
        // while the connection was down.
        EXPECT_EQ(codes[2], KXBINRequest::kCodeScene);
    }
    EXPECT_EQ(kxbin->GetClientConnection(), nullptr);
    EXPECT_EQ(List().serverStatus, kConnectionStatusNone);
}

TEST_F(KXBINManager, AConnectThatGetsNoAnswerHoldsNeitherTheFramesNorADisconnect) {
    HTTPTestSupport::SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    // Only the peer could end the wait: the socket time-out is past the tests' longest wait.
    network->SetSocketTimeout(static_cast<uint32_t>(TestFixtures::kLongEventLimit.count()));
    kxbin->Connect(String("127.0.0.1"), silent.Port());
    // Waits until the connect is really under way, since a disconnect before that would prove
    // nothing about a pending one.
    ASSERT_TRUE(Pump([&] { return kxbin->IsClientConnecting(); }));
    // The connection stays under way while the frames go on; a disconnect stops the thread at once.
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 20; ++frame) kxbin->Update();
    kxbin->Connect(String(), -1);
    EXPECT_FALSE(kxbin->IsRunning());
    // One limit covers the 20 frames and the disconnect together, so a wait for the connect in
    // either of them would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestFixtures::kEventLimit);
}

TEST_F(KXBINManager, ASearchFromAPublicAddressProbesNothing) {
    kernel->SearchForServers(4000);
    ASSERT_TRUE(Pump([&] { return List().networkStatus == kNetworkStatusSearchFinished; }));
    EXPECT_EQ(kxbin->GetProbeCount(), 0u);
    // The search still walks through every host number and ends one past the last; it is the probe
    // that is left out at each step. A port of -1 marks that no search is on.
    EXPECT_EQ(kxbin->GetSearchHostIndex(), KXBINConnectionManager::kLastSearchHost + 1);
    EXPECT_EQ(kxbin->GetSearchPort(), -1);
}

TEST_F(KXBINManager, ASearchOfTheLoopbackNetworkFindsTheFirstServerAndSkipsHost127) {
    kxbin->SetAddressQuery(&LoopbackAddress);
    struct Case {
        const char* server;
        // An answering peer on the same port that the search must not see, or null.
        const char* decoy;
    };
    // The second case puts an answering peer on host 127, which the search would meet before 128.
    // Finding 128 alone shows that 127 was passed over and not merely silent.
    for (const Case& c : {Case{"127.0.0.5", nullptr}, Case{"127.0.0.128", "127.0.0.127"}}) {
        SCOPED_TRACE(c.server);
        // Port 0 lets the system choose a free port. The decoy is made after it, as it must listen
        // on the same port at another address.
        TestPeer server(c.server, 0, true);
        ASSERT_TRUE(server.IsListening());
        std::unique_ptr<TestPeer> decoy;
        if (c.decoy != nullptr) {
            decoy.reset(new TestPeer(c.decoy, server.Port(), true));
            ASSERT_TRUE(decoy->IsListening());
        }
        kernel->SearchForServers(server.Port());
        ASSERT_TRUE(Pump([&] { return List().networkStatus == kNetworkStatusSearchFinished; }));
        // Exactly one in the second round too, so each search starts with an empty list and does
        // not keep the server of the round before.
        ASSERT_EQ(List().gameServers.GetCount(), 1u);
        const ServerInfos& found = List().gameServers.GetValueAt(0);
        EXPECT_STREQ(found.host.GetBuffer(), c.server);
        EXPECT_STREQ(found.displayName.GetBuffer(), c.server);
        EXPECT_STREQ(found.cookie.GetBuffer(), "Default");
        EXPECT_EQ(found.port, int32_t(server.Port()));
        // The ID comes from the host text alone, so the same server gets the same ID in every
        // search.
        EXPECT_EQ(found.id, MakeServerID(String(c.server)));
        if (decoy) {
            EXPECT_EQ(decoy->ConnectionCount(), 0u);
        }
    }
}

TEST_F(KXBINManager, TheSearchStepOutsideTheLoopProbesOneHostAfterItsOwnEntryTests) {
    TestPeer server("127.0.0.5", 0, true);
    ASSERT_TRUE(server.IsListening());
    const int32_t port = int32_t(server.Port());
    // Each row is the state before one step and after it. Host 127 goes to 128 within the same
    // step, probes that and leaves 129 as the next. An answer at host 5 clears the port, so no
    // further host is probed, while the status stays pending.
    const struct {
        const char* name;
        uint32_t (*address)();
        uint32_t status;
        int32_t port;
        int32_t index;
        // After the step.
        uint32_t statusAfter;
        int32_t portAfter;
        int32_t indexAfter;
        uint32_t probes;
    } cases[] = {
        {"no search pending", &LoopbackAddress, kNetworkStatusNone, port, 5, kNetworkStatusNone, -1, 1, 0},
        {"no search port", &LoopbackAddress, kNetworkStatusPending, -1, 5, kNetworkStatusSearchFinished, -1, 5, 0},
        {"past the last host", &LoopbackAddress, kNetworkStatusPending, port, 247, kNetworkStatusPending, port, 247, 0},
        {"a public address", &PublicAddress, kNetworkStatusPending, port, 5, kNetworkStatusPending, port, 6, 0},
        {"host 127 skipped", &LoopbackAddress, kNetworkStatusPending, port, 127, kNetworkStatusPending, port, 129, 1},
        {"host 4 silent", &LoopbackAddress, kNetworkStatusPending, port, 4, kNetworkStatusPending, port, 5, 1},
        {"host 5 answers", &LoopbackAddress, kNetworkStatusPending, port, 5, kNetworkStatusPending, -1, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kxbin->SetAddressQuery(c.address);
        List().networkStatus = c.status;
        kxbin->SetSearchForTests(c.port, c.index);
        // The probe count runs on over the cases, so each one is judged by the difference.
        const uint32_t probes = kxbin->GetProbeCount();
        // Called directly on the test's thread, with the socket thread not running, so exactly one
        // step is taken.
        kxbin->SearchStep();
        EXPECT_EQ(List().networkStatus.load(), c.statusAfter);
        EXPECT_EQ(kxbin->GetSearchPort(), c.portAfter);
        EXPECT_EQ(kxbin->GetSearchHostIndex(), c.indexAfter);
        EXPECT_EQ(kxbin->GetProbeCount() - probes, c.probes);
        EXPECT_FALSE(kxbin->IsRunning());
    }
    // The server found is recorded on the next frame, which ends the search.
    EXPECT_EQ(List().gameServers.GetCount(), 0u);
    // The step only keeps what it found; the list is changed by Update on the main thread. That is
    // why the case with the answering host comes last and no frame is run before this one.
    kxbin->Update();
    ASSERT_EQ(List().gameServers.GetCount(), 1u);
    EXPECT_STREQ(List().gameServers.GetValueAt(0).host.GetBuffer(), "127.0.0.5");
    EXPECT_EQ(List().networkStatus.load(), uint32_t(kNetworkStatusSearchFinished));
}

// A manager whose transports 2 to 4 can be run directly.
class TransportProbe : public KXBINConnectionManager {
public:
    using KXBINConnectionManager::KXBINConnectionManager;
    // Reaches the protected transport methods; any number other than 2 or 3 runs the fourth.
    int Run(int transport) {
        return transport == 2 ? RunTransport2() : transport == 3 ? RunTransport3() : RunTransport4();
    }
};

TEST_F(KXBINManager, TransportsTwoToFourCarryNothing) {
    // A second manager on the same network, so that nothing run here touches the fixture's own.
    TransportProbe probe(network.get());
    for (int transport = 2; transport <= 4; ++transport) {
        EXPECT_EQ(probe.Run(transport), 0) << transport;
        EXPECT_FALSE(KXBINConnectionManager::IsTransportAvailable(transport)) << transport;
    }
    EXPECT_TRUE(KXBINConnectionManager::IsTransportAvailable(1));
    // Running the others directly does not select them: the manager stays on transport 1, with no
    // connection and no thread.
    EXPECT_EQ(probe.GetTransport(), 1u);
    EXPECT_EQ(probe.GetConnectionCount(), 0u);
    EXPECT_FALSE(probe.IsRunning());
}

// A closed port is judged on the refusal of its connect, without waiting out the probe's time, here as long as the
// tests' event limit: only a probe that waited it out meets the limit.
TEST(KXBINProbe, AClosedPortIsJudgedOnItsRefusalWithoutWaitingOutTheProbe) {
    HTTPTestSupport::RefusingPort refusing;
    // The probe's time is made equal to the limit checked below, so a probe that used all of it
    // could not pass.
    KXBINConnectionManager::SetConnectProbeMillisecondsForTests(
        static_cast<int>(std::chrono::milliseconds(TestFixtures::kEventLimit).count()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(KXBINConnectionManager::IsReachable(0x7F000001u, refusing.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestFixtures::kEventLimit);
    // The probe time is static as well, so the long one is dropped before the open port is tried
    // and does not reach later tests.
    KXBINConnectionManager::SetConnectProbeMillisecondsForTests(0);
    TestPeer open;
    EXPECT_TRUE(KXBINConnectionManager::IsReachable(0x7F000001u, open.Port()));
}

}  // namespace

}  // namespace KXBINConnectionManagerTestFile
