// Tests of a KXBIN connection: the user tables, what it queues, the AI message and voice frame writers, the
// hand-over of received frames between the input sets, and real sockets on loopback (frames both ways, host
// changes, leaving, the listener's port check and a SOCKS 4 refusal).
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../NetworkTestSupport.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "KXBINTestPeer.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace KXBINConnectionTestFile {

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::Kernel;
using ResourceTestSupport::LogRecorder;
using TestFixtures::FileBytes;

// The string is built from an explicit length because frames carry zero bytes in their 32-bit
// fields, where a C string would end.
std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(KXBINConnections, UsersAreBoundToLiveConnections) {
    KXBINConnectionManager manager(nullptr);
    ASSERT_TRUE(manager.CreateLocalConnections());
    KXBINRequest* main = manager.GetClientConnection();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsClientSide());
    EXPECT_EQ(manager.GetConnectionCount(), 2u);

    // A null connection still registers the user: HasUser answers true while FindRequest has
    // nothing to give. The two questions must stay separate for a caller.
    EXPECT_TRUE(manager.SetUserRequest(nullptr, 4));
    EXPECT_TRUE(manager.HasUser(4));
    EXPECT_EQ(manager.FindRequest(4), nullptr);
    manager.SetUserRequest(main, 4);
    manager.SetUserStreamRequest(manager.GetStreamConnection(), 4);
    EXPECT_EQ(manager.FindRequest(4), main);
    EXPECT_EQ(manager.FindStreamRequest(4), manager.GetStreamConnection());
    // A connection marked as closing disappears from the lookup although nobody removed user 4,
    // and it takes no further sends. Callers therefore have to expect null from FindRequest for a
    // user who is still registered.
    main->MarkClosing();
    EXPECT_EQ(manager.FindRequest(4), nullptr);
    EXPECT_FALSE(main->QueueSend(3, "abc"));
    // Removing the user also drops its stream binding, which was set by a separate call.
    manager.RemoveUser(4);
    EXPECT_FALSE(manager.HasUser(4));
    EXPECT_EQ(manager.FindStreamRequest(4), nullptr);

    // Replacing the connections forgets them in the tables.
    manager.SetUserRequest(manager.GetClientConnection(), 5);
    // The second call replaces the pair instead of adding to it, so the count stays 2. Pointers
    // taken before it, such as main, must not be used afterwards.
    ASSERT_TRUE(manager.CreateLocalConnections());
    EXPECT_EQ(manager.FindRequest(5), nullptr);
    EXPECT_EQ(manager.GetConnectionCount(), 2u);

    // Stopping keeps only a new local pair and clears the statuses.
    Kernel* kernel = Kernel::GetInstance();
    // StopThread resets the status kept in the kernel, so this test needs an initialised kernel
    // and shuts the shared instance down at the end.
    ASSERT_TRUE(kernel->Init(1));
    kernel->GetNetworkState()->serverStatus = 2;
    manager.SetUserRequest(manager.GetClientConnection(), 6);
    // -1 stands for no socket. This extra connection must be gone after the stop, which is why a
    // count of 2 there means just the new pair.
    manager.AddAcceptedConnection(-1);
    manager.StopThread();
    EXPECT_EQ(manager.GetConnectionCount(), 2u);
    EXPECT_NE(manager.GetClientConnection(), nullptr);
    EXPECT_FALSE(manager.HasUser(6));
    EXPECT_EQ(kernel->GetNetworkState()->serverStatus, 0u);
    kernel->Shutdown();
}

TEST(KXBINConnections, ConnectionsKeepWhatTheyQueue) {
    KXBINConnectionManager manager(nullptr);
    KXBINRequest* peer = manager.AddAcceptedConnection(-1);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(peer->IsClientSide());
    // The two calls fill different queues. "ab" is queued first, yet the send buffer holds only
    // "cd" and the frame, and "ab" comes out of the stream queue.
    EXPECT_TRUE(peer->QueueSend(2, "ab"));
    EXPECT_TRUE(peer->QueueMessage(2, "cd"));
    // A header takes 17 bytes: five characters and three 32-bit words, the first being the payload
    // length L. With the one-byte payload "r" this frame has 18 bytes.
    const std::string frame = FileBytes().Raw("KMN3M").U32(1).U32(2).U32(3).Raw("r").Get();
    EXPECT_TRUE(peer->QueueFrame(uint32_t(frame.size()), frame.data()));
    Buffer out;
    peer->CopySendBuffer(out);
    EXPECT_EQ(Bytes(out), "cd" + frame);
    // The same buffer is reused without clearing, so the copy has to replace its content: "ab"
    // alone is expected, not the earlier bytes with "ab" behind them.
    peer->CopyStreamQueue(out);
    EXPECT_EQ(Bytes(out), "ab");

    // This host's own connection while it runs the local server: delivered in place, the frame to the
    // messages (routed there as if received), voice to the stream frames.
    ASSERT_TRUE(manager.CreateLocalConnections());
    KXBINRequest* own = manager.GetClientConnection();
    // From here the connection delivers to its own input. The frame must be well formed because it
    // is routed, while "vv" has no header and arrives unchanged.
    manager.SetServerRunning(true);
    EXPECT_TRUE(own->QueueFrame(uint32_t(frame.size()), frame.data()));
    EXPECT_TRUE(own->QueueSend(2, "vv"));
    EXPECT_EQ(Bytes(own->GetMessageFrames()), frame);
    EXPECT_EQ(Bytes(own->GetStreamFrames()), "vv");
    // The buffer still holds "ab" from above, so copying an empty send queue must also empty the
    // target.
    own->CopySendBuffer(out);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(KXBINConnections, MessageAndStreamFramesAreLaidOutAsRead) {
    KXBINConnectionManager manager(nullptr);
    // One record kind with the frame letter it selects and the expected return value; a letter of
    // 0 is written as a zero byte.
    struct Case {
        uint8_t kind;
        char letter;
        bool result;
    };
    for (const Case& c : {Case{17, 'M', true}, Case{34, 'B', false}, Case{4, 0, true}}) {
        SCOPED_TRACE(int(c.kind));
        // The record starts with a 16-bit length that does not count itself: 1 byte of kind, 4 of
        // number and 1 of text make 6. With the prefix the record has 8 bytes, which is the L
        // expected below.
        const std::string record = FileBytes().Raw(std::string("\x06\x00", 2)).U8(c.kind).U32(9).Raw("x").Get();
        CommandBuffer messages;
        messages.AddData(uint32_t(record.size()), record.data());
        Buffer out;
        EXPECT_EQ(manager.WriteMessageFrame(&messages, 1, 9, &out), c.result);
        EXPECT_EQ(Bytes(out), FileBytes().Raw("KMN3").U8(uint8_t(c.letter)).U32(8).U32(1).U32(9).Raw(record).Get());
        // The cursor passes the record only when the call returns true. For kind 34 the frame is
        // written but the cursor stays at 0, so a caller can't take false to mean that nothing was
        // written.
        EXPECT_EQ(messages.GetCursor(), c.result ? record.size() : 0u);
    }
    // A record passing the end writes nothing; a null out only moves past.
    CommandBuffer cut;
    // The prefix promises 9 bytes and only one follows, so the record can't be completed.
    cut.AddData(3, "\x09\x00\x11");
    Buffer out;
    EXPECT_FALSE(manager.WriteMessageFrame(&cut, 1, 2, &out));
    EXPECT_TRUE(out.IsEmpty());
    CommandBuffer whole;
    // The prefix of 2 covers the two bytes behind it, so the cursor ends at 2 + 2 = 4.
    whole.AddData(4, "\x02\x00\x11\x00");
    EXPECT_TRUE(manager.WriteMessageFrame(&whole, 1, 2, nullptr));
    EXPECT_EQ(whole.GetCursor(), 4u);

    // Voice: exactly one frame of 25 + R bytes, written over the data itself.
    Buffer voice;
    voice.AddData(3, "xyz");
    voice.AddData(3, "XYZ");
    // The source is also the target, so the writer must not lose the data while it puts the header
    // in front. L is 4 for the byte count, 4 for the format word and 6 for the data, which makes
    // 14; with the 17-byte header R = 6 gives 31 bytes.
    ASSERT_TRUE(WriteKXBINStreamFrame(&manager, &voice, 5, 0, (1u << 16) | 22050, voice));
    EXPECT_EQ(Bytes(voice), FileBytes().Raw("KMN3N").U32(14).U32(5).U32(0).U32(6).U32((1u << 16) | 22050).Raw("xyzXYZ").Get());
    EXPECT_EQ(voice.GetSize(), 25u + 6u);
}

TEST(KXBINConnections, OneHandOverFlipsTheInputSetsAndTakesWhatWasWritten) {
    KXBINRequest connection(nullptr, false);
    const std::string first = FileBytes().Raw("KMN3S").U32(0).U32(1).U32(512).Get();
    const std::string second = FileBytes().Raw("KMN3S").U32(0).U32(2).U32(512).Get();
    // Two rounds write once on each side of the switch. Each round expects its own frame alone, so
    // nothing of the first may show up in the second.
    for (const std::string& frame : {first, second}) {
        const uint8_t written = connection.GetInputSwitch();
        connection.GetReceiveBuffer().AddData(uint32_t(frame.size()), frame.data());
        // Routing both sorts the bytes and flips the switch, so the frame can be read right after
        // this call and later input goes to the other set.
        ASSERT_TRUE(connection.RouteReceivedBytes());
        ASSERT_TRUE(connection.HasControlFrames());
        EXPECT_NE(connection.GetInputSwitch(), written);
        EXPECT_EQ(Bytes(connection.GetControlFrames()), frame);
        // The reader empties the set it was given; HasControlFrames goes by that content and turns
        // false.
        connection.GetControlFrames().Clear(false);
        EXPECT_FALSE(connection.HasControlFrames());
    }
}

// A game with its local user, the connections of its network manager and a loopback peer.
class KXBINLoopback : public NetworkFixture {
protected:
    // The base set-up comes first because the session and the network used here belong to it.
    void SetUp() override {
        NetworkFixture::SetUp();
        game = NewGame();
        session->AttachGame(game, String("pack"));
        kxbin = network->GetKXBINConnectionManager();
        local = game->GetLocalUserID();
    }

    Game* game = nullptr;
    KXBINConnectionManager* kxbin = nullptr;
    uint32_t local = 0;
};

TEST_F(KXBINLoopback, AListeningAndAConnectingConnectionExchangeFrames) {
    KXBINRequest listener(kxbin, false);
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    ASSERT_TRUE(listener.Listen(port));
    KXBINRequest client(kxbin, true);
    client.SetHost(String("127.0.0.1"), port);
    // The connection opens on a later call: none waits.
    ASSERT_TRUE(TestFixtures::WaitUntil([&client] { return client.Connect(); }));
    // The client is already connected, so its connection is waiting in the listener's queue.
    const int accepted = accept(listener.GetSocket(), nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    KXBINRequest server(kxbin, false);
    server.SetSocket(accepted);

    // Flush sends what was queued. The second function given to WaitUntil keeps calling Receive,
    // since the bytes may not have arrived at the first look.
    auto exchange = [](KXBINRequest& from, KXBINRequest& to) {
        EXPECT_TRUE(from.Flush());
        return TestFixtures::WaitUntil([&to] { return to.HasControlFrames(); }, [&to] { to.Receive(); });
    };
    ASSERT_TRUE(client.SendMessage(KXBINRequest::kCodeHello, local, 0, 0));
    ASSERT_TRUE(exchange(client, server));
    // The hello carries its code 4 in the third word and the game id as its 4-byte payload.
    EXPECT_EQ(Bytes(server.GetControlFrames()),
              FileBytes().Raw("KMN3S").U32(4).U32(local).U32(4).U32(session->GetGameID()).Get());
    // Code 512 has no payload, so L is 0 and the frame is the bare header.
    ASSERT_TRUE(server.SendMessage(KXBINRequest::kCodePong, 9, 0, 1));
    ASSERT_TRUE(exchange(server, client));
    EXPECT_EQ(Bytes(client.GetControlFrames()), FileBytes().Raw("KMN3S").U32(0).U32(9).U32(512).Get());

    // The same host keeps the socket; another one closes it.
    const int32_t socket = client.GetSocket();
    client.SetHost(String("127.0.0.1"), port);
    EXPECT_EQ(client.GetSocket(), socket);
    // Only the port differs, which is enough to count as another host. Nothing needs to listen
    // there, as SetHost closes the old socket without opening a new one.
    client.SetHost(String("127.0.0.1"), port + 1);
    EXPECT_EQ(client.GetSocket(), -1);
    EXPECT_FALSE(client.IsOpen());
}

TEST_F(KXBINLoopback, ClosingLeavesForEveryUserOfTheGame) {
    // With the local user these two make three, and closing has to send one leave frame for each,
    // before the socket goes.
    session->AddRemoteUser(40, 0);
    session->AddRemoteUser(41, 0);
    ASSERT_EQ(game->GetPlayerCount(), 3u);
    KXBINTestSupport::TestPeer peer;
    ASSERT_TRUE(peer.IsListening());
    KXBINRequest client(kxbin, true);
    client.SetHost(String("127.0.0.1"), peer.Port());
    // The connection opens on a later call: none waits.
    ASSERT_TRUE(TestFixtures::WaitUntil([&client] { return client.Connect(); }));
    client.Close();
    EXPECT_FALSE(client.IsOpen());
    // Waiting for at least three, not exactly three, leaves a surplus frame to be caught by the
    // size check below.
    ASSERT_TRUE(TestFixtures::WaitUntil([&peer] { return peer.Frames(0).size() >= 3; }));
    std::vector<uint32_t> users;
    for (const KXBINTestSupport::Frame& frame : peer.Frames(0)) {
        EXPECT_EQ(frame.b, KXBINRequest::kCodeLeave);
        users.push_back(frame.a);
    }
    EXPECT_EQ(users.size(), 3u);
    // The order of the leave frames is left open, so the ids are searched for. The u suffixes give
    // the list one element type together with local.
    for (uint32_t id : {local, 40u, 41u}) EXPECT_NE(std::find(users.begin(), users.end(), id), users.end()) << id;
}

TEST_F(KXBINLoopback, ListenerPortAndProxyRefusalAreReported) {
    LogRecorder log;
    KXBINRequest listener(kxbin, false);
    // 65536 is one above the largest port. It must reach the check unnarrowed, since in 16 bits it
    // would become 0.
    EXPECT_FALSE(listener.Listen(65536));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Cannot create listener  : invalid port."});

    // Refused directly, the connection goes through the proxy, which denies it.
    HTTPTestSupport::RefusingPort refusing;
    // 0x5B is the SOCKS 4 reply code for a rejected request.
    HTTPTestSupport::Socks4TestProxy proxy(0x5B);
    network->SetSocksProxy(String("127.0.0.1"), proxy.Port());
    KXBINRequest client(kxbin, true);
    client.SetHost(String("127.0.0.1"), refusing.Port());
    // Clearing drops the listener's warning, so the list compared at the end holds the proxy's
    // alone.
    log.Clear();
    // Connect also returns false while an attempt is pending, so only false together with not
    // connecting means that the attempt has failed.
    ASSERT_TRUE(TestFixtures::WaitUntil([&client] { return !client.Connect() && !client.IsConnecting(); }));
    EXPECT_FALSE(client.IsOpen());
    // Without a failure callback the socket thread would try again.
    EXPECT_FALSE(client.IsClosing());
    ASSERT_EQ(proxy.Handshakes().size(), 1u);
    // A SOCKS 4 request begins with version 4, command 1 for connect and the port with its high
    // byte first: 8080 would be 0x1F, 0x90. The port is that of the wanted host, not of the proxy.
    EXPECT_EQ(proxy.Handshakes()[0].substr(0, 4), std::string("\x04\x01", 2) + char(refusing.Port() >> 8) + char(refusing.Port() & 0xFF));
    network->Update();
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Proxy NetworkRequest Denied"});
}

}  // namespace

}  // namespace KXBINConnectionTestFile
