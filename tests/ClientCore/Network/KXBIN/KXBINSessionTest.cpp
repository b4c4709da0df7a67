// KXBIN sessions: the local server's tables, the session protocol answered on accepted connections (frames
// handed to the connections as the socket thread would), AI message and voice routing with every peer bound
// to its connection, voice gains, and two network managers that open a session over loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../NetworkTestSupport.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "KXBINTestPeer.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace KXBINSessionTestFile {

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::CRC32;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::GamePlayer;
using Nalvora::EngineCore::Kernel;
using Nalvora::EngineCore::SNDVoiceStream;
using Nalvora::EngineCore::Vector3;
using KXBINTestSupport::Frame;
using KXBINTestSupport::ParseFrames;
using TestFixtures::FileBytes;

// The explicit size keeps embedded zero bytes, which the frames' numbers are full of; a plain C
// string constructor would stop at the first.
std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The head is 17 bytes: magic, letter, payload length, then the two words, in the order
// ParseFrames reads them back (length at 5, `a` at 9, `code` at 13). The length counts the payload
// alone, so a frame without one is exactly 17 bytes.
std::string ControlFrame(char letter, uint32_t a, uint32_t code, const std::string& payload = std::string()) {
    return FileBytes().Raw("KMN3").U8(uint8_t(letter)).U32(uint32_t(payload.size())).U32(a).U32(code).Raw(payload).Get();
}

// An AI message record calling the handler of the model, with one string argument.
std::string Record(uint8_t kind, uint32_t target, const std::string& model, const std::string& handler,
                   const std::string& text) {
    // String lengths count the terminating zero, so "DemoLog" is written as 8 and then 8 bytes.
    // With "onPeerEvent" and "hi" the body comes to 43 bytes, whatever the kind and target.
    const std::string body = FileBytes()
                                 .U8(kind)
                                 .U32(target)
                                 .U32(uint32_t(model.size() + 1))
                                 .Raw(model + std::string(1, '\0'))
                                 .U8(2)
                                 .U8(9)
                                 .U32(uint32_t(handler.size() + 1))
                                 .Raw(handler + std::string(1, '\0'))
                                 .U8(9)
                                 .U32(uint32_t(text.size() + 1))
                                 .Raw(text + std::string(1, '\0'))
                                 .Get();
    // The size field counts the body and not itself: a 43-byte body makes a 45-byte record.
    // Delivered relies on this when it steps from record to record. Being 16 bits wide, it limits
    // a body to 65535 bytes.
    const uint16_t size = uint16_t(body.size());
    return std::string(reinterpret_cast<const char*>(&size), 2) + body;
}

// Same 17-byte head as ControlFrame, with a record as payload. The length therefore includes the
// record's own two size bytes, and the frame's words `a` and `b` are independent of the target
// inside the record.
std::string MessageFrame(char letter, uint32_t a, uint32_t b, const std::string& record) {
    return FileBytes().Raw("KMN3").U8(uint8_t(letter)).U32(uint32_t(record.size())).U32(a).U32(b).Raw(record).Get();
}

// The data's size and the format word belong to the payload, hence the 8 added to the length. 1000
// bytes of data give a length of 1008 and a frame of 17 + 8 + 1000 = 1025 bytes.
std::string VoiceFrame(uint32_t a, const std::string& data, uint32_t format = (1u << 16) | 8000) {
    return FileBytes().Raw("KMN3N").U32(uint32_t(data.size() + 8)).U32(a).U32(0).U32(uint32_t(data.size())).U32(format).Raw(data).Get();
}

class KXBINSession : public NetworkFixture {
protected:
    void SetUp() override {
        // The kernel, network and session used below come from the base fixture, so its setup has
        // to run first.
        NetworkFixture::SetUp();
        game = NewGame();
        session->AttachGame(game, String("pack"));
        kxbin = network->GetKXBINConnectionManager();
        // Both ids are read after the game is attached. They are snapshots: a test in which a
        // server renumbers the user has to ask the game again.
        local = game->GetLocalUserID();
        gameID = session->GetGameID();
    }
    ClientServerList& List() { return network->GetClientServerList(); }
    // The Kernel's current server and session "Default", which joins name.
    void SetCurrentSession() {
        // The asserts return from this helper alone, so a failure here is recorded but the calling
        // test carries on. InsertEmpty reports the index of the new entry, through which the entry
        // is then filled in.
        Kernel::NetworkState& state = *kernel->GetNetworkState();
        uint32_t at;
        ASSERT_TRUE(state.servers.InsertEmpty(11, at));
        uint32_t sessionAt;
        ASSERT_TRUE(state.servers.GetValueAt(at).sessions.InsertEmpty(22, sessionAt));
        state.servers.GetValueAt(at).sessions.GetValueAt(sessionAt).name = "Default";
        state.serverId = 11;
        state.sessionId = 22;
    }
    // An accepted connection (no socket: what it sends stays queued) bound to the users.
    KXBINRequest* Peer(std::initializer_list<uint32_t> users) {
        KXBINRequest* peer = kxbin->AddAcceptedConnection(-1);
        // Both levels at 2 stand for a current peer. Tests lower the first to 1 to get an old
        // server and the second to 1 to get an old client.
        peer->SetLevels(2, 2);
        // The order of binding matters to callers: GetRequestUserId numbers a connection's users
        // in this order, and leaves are sent in it too.
        for (uint32_t user : users) kxbin->SetUserRequest(peer, user);
        return peer;
    }
    // The frames are processed on the calling thread, so their effects can be checked as soon as
    // this returns. Several frames may be joined in one string and are taken in order.
    static void Control(KXBINRequest* request, const std::string& frames) {
        request->GetControlFrames().AddData(uint32_t(frames.size()), frames.data());
        request->ProcessControlFrames();
    }
    static void Messages(KXBINRequest* request, const std::string& frames) {
        request->GetMessageFrames().AddData(uint32_t(frames.size()), frames.data());
        request->ProcessMessageFrames();
    }
    // This copies the send buffer without emptying it, so a later call returns the earlier frames
    // again, followed by the new ones. Tests that send twice index past the first answer.
    // ParseFrames leaves out an incomplete frame at the end.
    static std::vector<Frame> Sent(KXBINRequest* request) {
        Buffer out;
        request->CopySendBuffer(out);
        return ParseFrames(Bytes(out));
    }
    // Forwarded voice is kept in a queue of its own, apart from what Sent reads, and is returned
    // raw so that tests can compare it byte for byte.
    static std::string Queued(KXBINRequest* request) {
        Buffer out;
        request->CopyStreamQueue(out);
        return Bytes(out);
    }
    // The (target, kind without the peer mark) of each record in the game's message queue.
    std::vector<std::pair<uint32_t, uint8_t>> Delivered() {
        const Nalvora::EngineCore::CommandBuffer& queue = game->GetMessageManager()->GetQueue();
        std::vector<std::pair<uint32_t, uint8_t>> records;
        // Seven bytes are a record's head: two of size, one of kind, four of target. The loop
        // stops when fewer remain, so nothing is read past the end of the queue.
        for (uint32_t at = 0; at + 7 <= queue.GetSize();) {
            uint16_t size;
            uint32_t target;
            // Records follow each other without padding, so the fields can be unaligned and are
            // copied out rather than read through a cast pointer.
            std::memcpy(&size, queue.GetData() + at, 2);
            std::memcpy(&target, queue.GetData() + at + 3, 4);
            records.emplace_back(target, uint8_t(queue.GetData()[at + 2] & 0x7F));
            // The size leaves out its own two bytes: a record with size 43 moves the position on
            // by 45.
            at += 2u + size;
        }
        return records;
    }

    Game* game = nullptr;
    KXBINConnectionManager* kxbin = nullptr;
    uint32_t local = 0;
    uint32_t gameID = 0;
};

TEST_F(KXBINSession, ALocalServerIsListedWithItsSessionAndClosesOnPort0xFFFF) {
    // A free port is asked for at run time, so the test does not depend on a fixed one being
    // available.
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    ASSERT_TRUE(kxbin->CreateServer(port));
    // The server's name is the host name, a colon and the port, and its id is derived from that
    // whole text. The same host on another port is thus a different name to hash.
    const String name = GetLocalHostName() + String((":" + std::to_string(port)).c_str());
    const uint32_t serverID = MakeServerID(name);
    const uint32_t sessionID = CRC32::ComputeText("Default", 0);
    uint32_t at;
    ASSERT_TRUE(List().gameServers.Find(serverID, at));
    EXPECT_STREQ(List().gameServers.GetValueAt(at).displayName.GetBuffer(), name.GetBuffer());
    uint32_t sessionAt;
    ASSERT_TRUE(List().gameServers.GetValueAt(at).sessions.Find(sessionID, sessionAt));
    EXPECT_STREQ(List().gameServers.GetValueAt(at).sessions.GetValueAt(sessionAt).name.GetBuffer(), "Default");
    // This is a reference to the live state, not a copy, so the checks after the server is closed
    // see the updated values.
    const Kernel::NetworkState& state = *kernel->GetNetworkState();
    ASSERT_TRUE(state.servers.Find(serverID, at));
    EXPECT_STREQ(state.servers.GetValueAt(at).name.GetBuffer(), name.GetBuffer());
    // Right after creation the server counts as connected while its session is still pending. The
    // Kernel's state mirrors this with its own numbers, 2 for the server and 1 for the session.
    EXPECT_EQ(List().serverStatus, kConnectionStatusConnected);
    EXPECT_EQ(List().sessionStatus, kConnectionStatusPending);
    EXPECT_EQ(List().currentServerId, serverID);
    EXPECT_EQ(state.serverStatus, 2u);
    EXPECT_EQ(state.sessionStatus, 1u);
    EXPECT_EQ(state.sessionId, sessionID);
    EXPECT_TRUE(kxbin->IsServerRunning());
    ASSERT_NE(kxbin->GetListener(), nullptr);
    EXPECT_GE(kxbin->GetListener()->GetSocket(), 0);

    // Closing is requested through the same call and reported as success. The listener object
    // stays, which is why the test checks for a negative socket and not for a null listener.
    EXPECT_TRUE(kxbin->CreateServer(0xFFFF));
    EXPECT_FALSE(kxbin->IsServerRunning());
    ASSERT_NE(kxbin->GetListener(), nullptr);
    EXPECT_LT(kxbin->GetListener()->GetSocket(), 0);
    EXPECT_EQ(List().serverStatus, kConnectionStatusNone);
    EXPECT_EQ(state.serverStatus, 0u);
}

TEST_F(KXBINSession, OnlyTheDefaultSessionExistsAndItGoesWithItsLastUser) {
    EXPECT_FALSE(kxbin->AddUserToSession(String("Other"), 5));
    EXPECT_EQ(kxbin->GetSessionCount(), 0u);
    ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), 5));
    ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), 6));
    // Adding a user twice succeeds but does not count twice: after 5, 6 and 5 again the session
    // has two users, and one removal is enough to take 5 out.
    ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), 5));
    EXPECT_EQ(kxbin->GetSessionUserCount(String("Default")), 2u);
    EXPECT_STREQ(kxbin->GetUserSession(6).GetBuffer(), "Default");
    EXPECT_FALSE(kxbin->RemoveUserFromSession(String("Other"), 5));
    EXPECT_TRUE(kxbin->RemoveUserFromSession(String("Default"), 5));
    EXPECT_TRUE(kxbin->GetUserSession(5).IsEmpty());
    // User 6 keeps the session alive here. Removing 6 next empties it, which drops the session
    // itself, so asking for its users then fails instead of giving an empty list.
    EXPECT_EQ(kxbin->GetSessionCount(), 1u);
    EXPECT_TRUE(kxbin->RemoveUserFromSession(String("Default"), 6));
    EXPECT_EQ(kxbin->GetSessionCount(), 0u);
    KXBINConnectionManager::UserList users;
    EXPECT_FALSE(kxbin->GetSessionUsers(String("Default"), users));
}

TEST_F(KXBINSession, RemovingAConnectionOfTwoUsersTellsEachRemainingUserOfBothLeaves) {
    // The server role is switched on directly, without CreateServer: the peers are added by hand
    // and need no listening port.
    kxbin->SetServerRunning(true);
    KXBINRequest* leaving = Peer({10, 11});
    KXBINRequest* first = Peer({12});
    KXBINRequest* second = Peer({13});
    for (uint32_t user : {10u, 11u, 12u, 13u}) {
        // A user lives in two places, as a player of the game and as a member of the session. Both
        // are filled here because the removal has to clear both.
        session->AddRemoteUser(user, 0);
        ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), user));
    }
    EXPECT_EQ(kxbin->GetRequestUserId(leaving, 1), 11u);
    // An index one past the last bound user gives kNoUser, which is how a loop over a connection's
    // users can find its end.
    EXPECT_EQ(kxbin->GetRequestUserId(leaving, 2), KXBINRequest::kNoUser);
    kxbin->RemoveConnection(leaving);
    for (KXBINRequest* remaining : {first, second}) {
        const std::vector<Frame> frames = Sent(remaining);
        ASSERT_EQ(frames.size(), 2u);
        // The leaves arrive in binding order, 10 and then 11, so the index gives the expected
        // user. Neither remaining peer receives a leave for itself or for the other.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(frames[i].b, KXBINRequest::kCodeLeave);
            EXPECT_EQ(frames[i].a, 10u + i);
        }
    }
    EXPECT_EQ(kxbin->GetSessionUserCount(String("Default")), 2u);
    EXPECT_FALSE(kxbin->HasUser(10));
    EXPECT_FALSE(kxbin->HasUser(11));
    EXPECT_EQ(game->GetPlayer(10), nullptr);
    EXPECT_EQ(game->GetPlayer(11), nullptr);
    // RemoveConnection takes the connection out of the manager's tables but leaves the object to
    // the caller, so it is freed here, under the network memory tag.
    Nalvora::EngineCore::Memory::Delete(Nalvora::EngineCore::kMemoryTagNetwork, leaving);
}

TEST_F(KXBINSession, AnOldClientsHelloGetsAnIdOnlyForAPlaceholderUser) {
    kxbin->SetServerRunning(true);
    // With 7 as the last id given out, the next one must be 8, which makes the answer below
    // predictable.
    session->SetLastAssignedUserID(7);
    KXBINRequest* peer = kxbin->AddAcceptedConnection(-1);
    const std::string hello = FileBytes().U32(gameID).Get();
    Control(peer, ControlFrame('S', 3, KXBINRequest::kCodeHello, hello));
    std::vector<Frame> frames = Sent(peer);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].letter, 'S');
    // The last five bytes of the reply are compared: the byte 0x55 and the user's id. What comes
    // before them in the payload is left open by this test.
    EXPECT_EQ(frames[0].payload.substr(frames[0].payload.size() - 5), FileBytes().U8(0x55).U32(8).Get());
    EXPECT_EQ(kxbin->FindRequest(8), peer);
    EXPECT_EQ(session->GetLastAssignedUserID(), 8u);

    Control(peer, ControlFrame('S', 5, KXBINRequest::kCodeHello, hello));
    frames = Sent(peer);
    // Two frames, since the first reply is still queued; the new one is at index 1. User 5 keeps
    // its id, so the reply repeats 5 and the counter stays at 8.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].payload.substr(frames[1].payload.size() - 5), FileBytes().U8(0x55).U32(5).Get());
    EXPECT_EQ(session->GetLastAssignedUserID(), 8u);
    EXPECT_EQ(kxbin->FindRequest(5), peer);
}

TEST_F(KXBINSession, OnlyTheApplicationsOwnPeersAreAnsweredUnlessItIsOpenToAll) {
    kxbin->SetServerRunning(true);
    // One row per application name and request code. `answered` tells both whether a reply is sent
    // and, for a user id request, whether a user gets bound to the connection.
    struct Case {
        const char* name;
        uint32_t code;
        bool answered;
    };
    const Case cases[] = {
        {"Demo", KXBINRequest::kCodeHello, false},
        {"Demo", KXBINRequest::kCodeUserIDRequest, false},
        {"TavrinRemote", KXBINRequest::kCodeHello, true},
        {"TavrinRemote", KXBINRequest::kCodeUserIDRequest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
        game->SetName(String(c.name));
        // A new connection for each row starts with an empty send buffer, so the count of frames
        // belongs to that row alone.
        KXBINRequest* peer = kxbin->AddAcceptedConnection(-1);
        // Flipping the lowest bit gives a game id that is certain to differ from this
        // application's. The two requests place it differently: a hello starts with it, a user id
        // request has one byte in front.
        const std::string payload = c.code == KXBINRequest::kCodeHello ? FileBytes().U32(gameID ^ 1).Get()
                                                                      : FileBytes().U8(2).U32(gameID ^ 1).Get();
        Control(peer, ControlFrame('T', 0, c.code, payload));
        EXPECT_EQ(Sent(peer).size(), c.answered ? 1u : 0u);
        if (c.code == KXBINRequest::kCodeUserIDRequest) {
            EXPECT_EQ(kxbin->GetRequestUserId(peer, 0) != KXBINRequest::kNoUser, c.answered);
        }
    }
}

TEST_F(KXBINSession, AJoinOfAnotherSessionIsAnsweredWithALeave) {
    kxbin->SetServerRunning(true);
    KXBINRequest* peer = Peer({9});
    // The name's length, 6, includes its terminating zero. The string needs the explicit size as
    // well, or it would end before that zero and the payload would be a byte short of what it
    // declares.
    const std::string other = FileBytes().U32(gameID).U32(6).Raw(std::string("Other\0", 6)).Get();
    Control(peer, ControlFrame('T', 9, KXBINRequest::kCodeJoin, other));
    const std::vector<Frame> frames = Sent(peer);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].b, KXBINRequest::kCodeLeave);
    EXPECT_EQ(frames[0].a, 9u);
    // Refusing the join leaves no trace: the session is not created for the occasion, and the user
    // does not become a player of the game.
    EXPECT_EQ(kxbin->GetSessionCount(), 0u);
    EXPECT_EQ(game->GetPlayer(9), nullptr);
}

TEST_F(KXBINSession, APongAveragesTheServersPing) {
    ServerInfos* server = List().GetOrAddGameServer(77);
    ASSERT_NE(server, nullptr);
    // The pong carries no server id, so the delay is credited to the current server's record.
    List().currentServerId = 77;
    KXBINRequest* main = kxbin->GetClientConnection();
    kxbin->SetPingTimerSecondsForTests(0.2f);
    // One retry is put on the count beforehand, so that the zero at the end shows the pong has
    // reset it.
    main->AddRetry();
    Control(main, ControlFrame('Y', local, KXBINRequest::kCodePong));
    uint32_t at;
    ASSERT_TRUE(List().gameServers.Find(77, at));
    EXPECT_NEAR(List().gameServers.GetValueAt(at).pingDelay, 0.2f, 0.02f);
    // The expected average is halfway between the former value and the new delay: (0 + 0.2) / 2 =
    // 0.1. The tolerances allow for small differences in the measured time.
    EXPECT_NEAR(List().gameServers.GetValueAt(at).averagePingDelay, 0.1f, 0.01f);
    EXPECT_EQ(main->GetRetryCount(), 0u);
}

TEST_F(KXBINSession, APeerActsOnlyForTheUsersOfItsConnection) {
    kxbin->SetServerRunning(true);
    KXBINRequest* peer = Peer({30});
    // Scene notices, joins and messages about a user the connection does not carry: nothing happens.
    const std::string join = FileBytes().U32(gameID).U32(8).Raw(std::string("Default\0", 8)).Get();
    // User 42 is not bound to this connection, which carries 30 alone. Both frames go in together,
    // so the second is tried after the first has been ignored.
    Control(peer, ControlFrame('T', 42, KXBINRequest::kCodeScene, FileBytes().U32(5).Get()) +
                      ControlFrame('T', 42, KXBINRequest::kCodeJoin, join));
    EXPECT_EQ(game->GetPlayer(42), nullptr);
    EXPECT_FALSE(kxbin->HasUser(42));
    EXPECT_EQ(kxbin->GetSessionCount(), 0u);
    Messages(peer, MessageFrame('M', 42, local, Record(17, local, "DemoLog", "onPeerEvent", "hi")));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_TRUE(Sent(peer).empty());
    // Nor does it renumber or drop this player's users as a server would, even for its own user.
    Control(peer, ControlFrame('Y', 30, KXBINRequest::kCodeUserIDRequest, FileBytes().U8(2).U8(0x55).U32(local).U32(50).Get()) +
                      ControlFrame('Y', 30, KXBINRequest::kCodeHello, FileBytes().U32(0).U8(0x55).U32(51).Get()));
    // The two frames just processed tried to turn the local user into 50 and 51. The game must
    // still know it under its former id.
    EXPECT_EQ(game->GetLocalUserID(), local);
    EXPECT_NE(game->GetPlayer(local), nullptr);

    // Its own user joins: the session hears of it (a join with the hello reply), and it is answered the
    // same and its scene.
    SetCurrentSession();
    Control(peer, ControlFrame('T', 30, KXBINRequest::kCodeJoin, join));
    ASSERT_NE(game->GetPlayer(30), nullptr);
    EXPECT_FALSE(game->GetPlayer(30)->IsLocal());
    EXPECT_EQ(kxbin->GetSessionUserCount(String("Default")), 1u);
    std::vector<uint32_t> codes;
    for (const Frame& frame : Sent(peer)) codes.push_back(frame.b);
    // Nothing was queued before the join, so this is its whole effect. The user is a member by the
    // time the session is told, hence the first join and hello (1, 4) reach it too; its own answer
    // (1, 4) and the scene (16) follow.
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, 4, 1, 4, 16}));

    // A diffusion list longer than its frame closes the connection.
    Control(peer, ControlFrame('T', 30, KXBINRequest::kCodeDiffusionList, FileBytes().U32(0).U32(3).U32(1).Get()));
    // The list declares three users but holds one: 12 bytes of payload where 4 + 4 + 3 * 4 = 20
    // would be needed. It is refused as a whole, so the one user present is not taken over either.
    EXPECT_TRUE(peer->IsClosing());
    EXPECT_EQ(game->GetPlayer(30)->GetDiffusionListCount(), 0u);
}

TEST_F(KXBINSession, MessagesReachLocalUsersOrTheirAddresseesConnection) {
    kxbin->SetServerRunning(true);
    KXBINRequest* from = Peer({30});
    KXBINRequest* to = Peer({31});
    const std::string record = Record(17, local, "DemoLog", "onPeerEvent", "hi");
    const std::string forwarded = MessageFrame('M', 30, 31, Record(17, 31, "DemoLog", "onPeerEvent", "hi"));
    // Both messages come from user 30 in one batch. The first is for the local user and ends in
    // the game's queue; the second is for 31 and must leave through the other connection.
    Messages(from, MessageFrame('M', 30, local, record) + forwarded);
    ASSERT_EQ(game->GetMessageManager()->GetQueuedMessageCount(), 1u);
    const Nalvora::EngineCore::CommandBuffer& queue = game->GetMessageManager()->GetQueue();
    // The record without the frame's header (the peer mark aside).
    std::string delivered(reinterpret_cast<const char*>(queue.GetData()), queue.GetSize());
    // Byte 2 is the kind, after the two size bytes, and its top bit is the peer mark. With that
    // bit cleared the rest can be compared to the sent record as it is.
    delivered[2] = char(delivered[2] & 0x7F);
    EXPECT_EQ(delivered, record);
    Buffer out;
    to->CopySendBuffer(out);
    // The forwarded copy is the complete frame, head included, with no byte changed.
    EXPECT_EQ(Bytes(out), forwarded);
}

TEST_F(KXBINSession, SceneMessagesFromACurrentServerReachOnlyTheUsersOfTheirScene) {
    GamePlayer* second = game->CreatePlayer(20, Game::kRuntimeObjectFlag, Game::kRuntimeObjectFlag);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->IsLocal());
    second->SetSceneID(5);
    game->GetPlayer(local)->SetSceneID(6);
    // User 21 stands in the addressed scene but is remote. Its absence from the result shows that
    // the scene alone is not enough: the user has to be local as well.
    session->AddRemoteUser(21, 5);
    KXBINRequest* main = kxbin->GetClientConnection();
    main->SetLevels(2, 2);
    Messages(main, MessageFrame('B', 40, 5, Record(34, 5, "DemoLog", "onPeerEvent", "hi")));
    // The record went out as kind 34 with scene 5 as target and arrives as kind 17 with user 20 as
    // target. It is rewritten from a scene address to a user address before it is queued.
    EXPECT_EQ(Delivered(), (std::vector<std::pair<uint32_t, uint8_t>>{{20, 17}}));

    // From an old server: every local user.
    game->GetMessageManager()->GetQueue().Clear(false);
    // A first level of 1 makes the sender an old server, whose message also reaches the local user
    // in scene 6.
    main->SetLevels(1, 2);
    Messages(main, MessageFrame('B', 40, 5, Record(34, 5, "DemoLog", "onPeerEvent", "hi")));
    EXPECT_EQ(Delivered().size(), 2u);
}

TEST_F(KXBINSession, MessageFramesTooShortForTheirRecordHeadAreRefusedBeforeAnyRewrite) {
    // Two local users in scene 5 and an old server: a 'B' or 'C' frame is rewritten once per user.
    GamePlayer* second = game->CreatePlayer(20, Game::kRuntimeObjectFlag, Game::kRuntimeObjectFlag);
    ASSERT_NE(second, nullptr);
    second->SetSceneID(5);
    game->GetPlayer(local)->SetSceneID(5);
    KXBINRequest* main = kxbin->GetClientConnection();
    main->SetLevels(1, 2);
    struct Case {
        std::string name;
        std::string frame;
        KXBINFrameScan scan;
    };
    std::vector<Case> cases;
    // The three message letters are put through the same lengths. 'M' addresses a user and the
    // other two a scene, so the kind and target below depend on the letter.
    for (const char letter : {'M', 'B', 'C'}) {
        // The first n bytes of a record head whose size field claims exactly the rest of the payload.
        for (uint32_t n = 0; n <= 7; ++n) {
            const uint8_t kind = letter == 'M' ? 17 : 34;
            const uint32_t target = letter == 'M' ? local : 5;
            // The size field matches the payload, so shortness is the one thing wrong with these
            // frames. For n = 5 it says 3, and 2 + 3 bytes are sent. Below n = 2 the cut runs
            // through the size field itself.
            const std::string head = FileBytes().U8(uint8_t(n >= 2 ? n - 2 : 0)).U8(0).U8(kind).U32(target).Get();
            cases.push_back({std::string(1, letter) + " payload " + std::to_string(n),
                             MessageFrame(letter, 40, 5, head.substr(0, n)),
                             n < KXBINRequest::kMessageRecordHeadSize ? kKXBINFrameInvalid : kKXBINFrameFound});
        }
        // A payload long enough whose size field leaves out the target.
        cases.push_back({std::string(1, letter) + " record size 2 in 7 bytes",
                         MessageFrame(letter, 40, 5, FileBytes().U8(2).U8(0).U8(34).U32(5).Get()), kKXBINFrameInvalid});
    }
    // The fuzzer's input, as a client's connection receives it: a 'C' frame of 3 bytes.
    cases.push_back({"C payload 3 from the fuzzer",
                     FileBytes().Raw("KMN3C").U32(3).U32(0x00200200).U32(0).U8(0).U8(0).U8(2).Get(),
                     kKXBINFrameInvalid});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(c.frame.data());
        KXBINFrame frame;
        // The scan is checked first, on its own. The socket side and the processor must then come
        // to the same verdict on the same bytes.
        EXPECT_EQ(KXBINRequest::FindFrame(data, uint32_t(c.frame.size()), 0, frame), c.scan);
        // The socket side refuses the frame and closes a bare connection...
        KXBINRequest bare(nullptr, true);
        bare.GetReceiveBuffer().AddData(uint32_t(c.frame.size()), c.frame.data());
        EXPECT_EQ(bare.RouteReceivedBytes(), c.scan == kKXBINFrameFound);
        EXPECT_EQ(bare.IsClosing(), c.scan != kKXBINFrameFound);
        // ...and the main thread's processor stops at it: nothing reaches the users (a record head alone is no
        // handler call either).
        Messages(main, c.frame);
        EXPECT_TRUE(Delivered().empty());
        // The queue is emptied even though no whole record was found: Delivered does not report a
        // remainder shorter than seven bytes, and none may leak into the next case.
        game->GetMessageManager()->GetQueue().Clear(false);
    }
    // A whole record after them still reaches both users.
    Messages(main, MessageFrame('B', 40, 5, Record(34, 5, "DemoLog", "onPeerEvent", "hi")));
    // The same connection took all the refused frames. That this message gets through shows they
    // were not left in its buffer, where they would block whatever follows.
    EXPECT_EQ(Delivered().size(), 2u);
}

TEST_F(KXBINSession, ALocalServerRelaysMessagesForEveryoneFromItsPeersOnly) {
    kxbin->SetServerRunning(true);
    KXBINRequest* from = Peer({30});
    KXBINRequest* other = Peer({31});
    KXBINRequest* old = Peer({32});
    // A second level of 1 makes this peer an old client, so its relayed copy is expected to differ
    // from the one sent to the current peer.
    old->SetLevels(2, 1);
    const std::string frame = MessageFrame('C', 30, 0, Record(17, 0, "DemoLog", "onPeerEvent", "hi"));
    Messages(from, frame);
    Buffer out;
    other->CopySendBuffer(out);
    EXPECT_EQ(Bytes(out), frame);
    // An old client reads its own id in B.
    const std::vector<Frame> relayed = Sent(old);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].b, 32u);
    EXPECT_TRUE(Sent(from).empty());
    // The host's own user gets the message too, with its id in place of the target 0 that the
    // record was sent with.
    EXPECT_EQ(Delivered(), (std::vector<std::pair<uint32_t, uint8_t>>{{local, 17}}));

    // What arrives on this host's own connection is delivered, not relayed again.
    Messages(kxbin->GetClientConnection(), frame);
    other->CopySendBuffer(out);
    // The other peer's buffer still holds a single frame, so the second message was not relayed.
    // The two records counted next are the earlier one, still queued, and this one.
    EXPECT_EQ(Bytes(out), frame);
    EXPECT_EQ(Delivered().size(), 2u);
}

// Gains are fixed-point numbers with 65536 as full level: 0.2 becomes 13107 and 0.4 becomes 26214,
// fractions dropped. The level at distance d fits 10 / (10 + (d - 10)), so 50 units give 10 / 50 =
// 0.2.
TEST(KXBINVoiceGains, DistanceAttenuatesAndTheSidePans) {
    struct Case {
        Vector3 source;
        int32_t first;
        int32_t second;
    };
    const Case cases[] = {
        // 50 ahead, reference 10, rolloff 1: g = 0.2.
        {Vector3(0, 0, -50), 13107, 13107},
        // Far on +X: (1 - 1) g clamps to 0.2, (1 + 1) g = 0.4.
        {Vector3(50, 0, 0), 13107, 26214},
        {Vector3(-50, 0, 0), 26214, 13107},
        // Within the reference distance: full level; on the listener: no side.
        {Vector3(0, 0, -5), 65536, 65536},
        {Vector3(0, 0, 0), 65536, 65536},
        // Beyond 1000 the distance stops counting: g = 10 / 1000, clamped.
        {Vector3(0, 0, -5000), 13107, 13107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.x) + " " + std::to_string(c.source.z));
        int32_t first = 0;
        int32_t second = 0;
        // The listener is at the origin with +X as its side direction. A source on +X thus raises
        // the second gain, and one on -X the first.
        KXBINRequest::ComputeVoiceGains(c.source, 10.0f, 1.0f, Vector3(0, 0, 0), Vector3(1, 0, 0), first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(KXBINSession, VoiceWaitsForItsWholeFrameAndPlaysAtGainsFromWhereItsSpeakerStands) {
    kernel->GetSoundDevice()->Initialize();
    ASSERT_TRUE(kernel->GetSoundDevice()->IsInitialized());
    session->AddRemoteUser(30, 0);
    KXBINRequest* main = kxbin->GetClientConnection();
    // The frame is 25 + 1000 = 1025 bytes long, so the first 1020 bytes fed in below leave it five
    // short.
    const std::string frame = VoiceFrame(30, std::string(1000, '\0'));
    Buffer& stream = main->GetStreamFrames();
    stream.AddData(1020, frame.data());
    main->ProcessStreamFrames();
    // The incomplete frame stays in the buffer untouched and no voice stream is opened for it. The
    // remaining five bytes complete it, and it is then consumed in one piece.
    EXPECT_EQ(stream.GetSize(), 1020u);
    EXPECT_EQ(main->GetVoiceStream(), nullptr);
    stream.AddData(uint32_t(frame.size() - 1020), frame.data() + 1020);
    main->ProcessStreamFrames();
    EXPECT_TRUE(stream.IsEmpty());
    ASSERT_NE(main->GetVoiceStream(), nullptr);
    EXPECT_EQ(kxbin->FindStreamRequest(30), main);

    // The gains are set to a value the next frame cannot produce, so reading full level afterwards
    // proves that they were computed again. Neither player has a sound source object yet, which is
    // why there is no attenuation.
    main->GetVoiceStream()->SetGains(1, 1);
    stream.AddData(uint32_t(frame.size()), frame.data());
    main->ProcessStreamFrames();
    EXPECT_EQ(main->GetVoiceStream()->GetGainLeft(), SNDVoiceStream::kUnitGain);
    EXPECT_EQ(main->GetVoiceStream()->GetGainRight(), SNDVoiceStream::kUnitGain);

    // With a sound source 50 units to the +X side of the local user's: attenuated and panned.
    Nalvora::EngineCore::Object* source = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    Nalvora::EngineCore::Object* ears = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(ears, nullptr);
    source->GetTransform().SetTranslation(Vector3(50, 0, 0), Nalvora::EngineCore::kGlobalSpace);
    GamePlayer* speaker = game->GetPlayer(30);
    speaker->SetLocalSoundSourceObject(source);
    speaker->SetLocalSoundSourceReferenceDistance(10.0f);
    speaker->SetLocalSoundSourceRolloffFactor(1.0f);
    // The listening position comes from the local user's own sound source object. Both players
    // need one before distance and side have an effect.
    game->GetPlayer(local)->SetLocalSoundSourceObject(ears);
    stream.AddData(uint32_t(frame.size()), frame.data());
    main->ProcessStreamFrames();
    // The distance of 50 gives g = 0.2. The left side, (1 - 1) * g, is raised to the floor of 0.2
    // and the right side is (1 + 1) * g = 0.4, the same numbers as in the gains test.
    EXPECT_EQ(main->GetVoiceStream()->GetGainLeft(), 13107);
    EXPECT_EQ(main->GetVoiceStream()->GetGainRight(), 26214);
}

TEST_F(KXBINSession, ALocalServerForwardsVoiceAlongTheSpeakersDiffusionListOnly) {
    kxbin->SetServerRunning(true);
    KXBINRequest* speaker = Peer({30});
    KXBINRequest* listener = Peer({31});
    KXBINRequest* bystander = Peer({32});
    // The diffusion list is kept on the speaker's player object, so the users have to be players
    // of the game before the control frame arrives.
    for (uint32_t user : {30u, 31u, 32u}) session->AddRemoteUser(user, 0);
    Control(speaker, ControlFrame('T', 30, KXBINRequest::kCodeDiffusionList, FileBytes().U32(0).U32(1).U32(31).Get()));
    ASSERT_EQ(game->GetPlayer(30)->GetDiffusionListCount(), 1u);
    const std::string frame = VoiceFrame(30, "abcd");
    speaker->GetStreamFrames().AddData(uint32_t(frame.size()), frame.data());
    speaker->ProcessStreamFrames();
    EXPECT_EQ(Queued(listener), frame);
    EXPECT_TRUE(Queued(bystander).empty());
    // Nobody here listens: nothing is played.
    EXPECT_EQ(speaker->GetVoiceStream(), nullptr);

    // A frame from a user the connection does not carry goes nowhere.
    const std::string stranger = VoiceFrame(31, "abcd");
    bystander->GetStreamFrames().AddData(uint32_t(stranger.size()), stranger.data());
    bystander->ProcessStreamFrames();
    EXPECT_EQ(Queued(listener), frame);
    // The refused frame must not make this connection the stream source of user 31 either.
    EXPECT_NE(kxbin->FindStreamRequest(31), bystander);
}

// Two players in one process: one runs the local server, the other connects to it over loopback.
TEST_F(KXBINSession, AClientGetsAnIdAndJoinsTheSessionOfAServerOnLoopback) {
    std::unique_ptr<NetworkManager> serverNetwork(new NetworkManager());
    std::unique_ptr<ClientSession> serverSession(new ClientSession());
    ASSERT_TRUE(serverNetwork->Initialize(kernel, serverSession.get()));
    // The network manager is given the session, and the session then gets its manager. Both
    // managers of this process share the one kernel.
    serverSession->SetNetworkManager(serverNetwork.get());
    Game* serverGame = NewGame();
    serverSession->AttachGame(serverGame, String("pack"));
    KXBINConnectionManager* server = serverNetwork->GetKXBINConnectionManager();
    const uint16_t port = HTTPTestSupport::FreeLoopbackPort();
    ASSERT_TRUE(server->CreateServer(port));

    // Here the server's id comes from the address without a port. The record and the pending
    // states are entered by hand before connecting, so that the answers find a current server and
    // session to update.
    const uint32_t serverID = MakeServerID(String("127.0.0.1"));
    ServerInfos* record = List().GetOrAddGameServer(serverID);
    ASSERT_NE(record, nullptr);
    List().currentServerId = serverID;
    List().currentSessionId = CRC32::ComputeText("Default", 0);
    List().serverStatus = kConnectionStatusPending;
    List().sessionStatus = kConnectionStatusPending;
    // The id is noted because the server is expected to replace it; a changed id is part of the
    // condition waited for.
    const uint32_t before = game->GetLocalUserID();
    kxbin->Connect(String("127.0.0.1"), port);

    KXBINConnectionManager::UserList users;
    // The tests run left to right: `users` is filled by GetSessionUsers before it is searched, and
    // Find gives 0xFFFFFFFF for an absent user. The list keeps the result of the last call, which
    // the user count below reads.
    auto joined = [&] {
        return List().sessionStatus == kConnectionStatusConnected && game->GetLocalUserID() != before &&
               server->GetSessionUsers(String("Default"), users) && users.Find(game->GetLocalUserID()) != 0xFFFFFFFFu &&
               game->GetPlayer(serverGame->GetLocalUserID()) != nullptr;
    };
    // Each side acts on what it has received during its own Update, so both are driven in turn
    // until the exchange is complete.
    EXPECT_TRUE(TestFixtures::WaitUntil(joined, [&] {
        server->Update();
        kxbin->Update();
    }));
    const uint32_t assigned = game->GetLocalUserID();
    // The new id is the server's last assigned one, so it was given out by the server and not
    // chosen by the client.
    EXPECT_EQ(assigned, serverSession->GetLastAssignedUserID());
    EXPECT_EQ(List().serverStatus, kConnectionStatusConnected);
    ASSERT_NE(serverGame->GetPlayer(assigned), nullptr);
    EXPECT_FALSE(serverGame->GetPlayer(assigned)->IsLocal());
    // The server's own user joined its session too, and the client learnt of it.
    EXPECT_EQ(users.GetCount(), 2u);
    EXPECT_FALSE(game->GetPlayer(serverGame->GetLocalUserID())->IsLocal());

    kxbin->Connect(String(), -1);
    server->Connect(String(), -1);
    // The session refers to the network manager by a plain pointer, so it is destroyed first.
    // Leaving the scope would destroy them in this same order.
    serverSession.reset();
    serverNetwork.reset();
}

}  // namespace

}  // namespace KXBINSessionTestFile
