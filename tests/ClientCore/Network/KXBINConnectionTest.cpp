// Tests of the KXBIN connections: the user tables, what a connection keeps of what it queues, the control
// frames it writes, the AI message and voice frame writers.
#include "ClientCore/Network/KXBINConnectionManager.h"

#include <gtest/gtest.h>

#include <string>

#include "ClientCore/Network/KXBINRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Kernel;
using TestFixtures::FileBytes;

// Builds the string from pointer and size, not up to a terminator, so frames whose integers
// contain zero bytes are compared whole.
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

    // A user can be registered with a null request: the id is then known to HasUser while
    // FindRequest still answers null. Registering the same id again with a connection fills the
    // entry in.
    EXPECT_TRUE(manager.RegisterUserRequest(nullptr, 4));
    EXPECT_TRUE(manager.HasUser(4));
    EXPECT_EQ(manager.FindRequest(4), nullptr);
    manager.RegisterUserRequest(main, 4);
    manager.SetUserStreamRequest(manager.GetStreamConnection(), 4);
    EXPECT_EQ(manager.FindRequest(4), main);
    EXPECT_EQ(manager.FindStreamRequest(4), manager.GetStreamConnection());
    // Closing does not remove the user. The lookup stops answering the closed connection, which
    // also refuses new data, and the entry stays until UnregisterUser drops it together with its
    // stream connection.
    main->Close();
    EXPECT_EQ(manager.FindRequest(4), nullptr);
    EXPECT_FALSE(main->QueueSend(3, "abc"));
    manager.UnregisterUser(4);
    EXPECT_FALSE(manager.HasUser(4));
    EXPECT_EQ(manager.FindStreamRequest(4), nullptr);

    // Replacing the connections forgets them in the tables.
    manager.RegisterUserRequest(manager.GetClientConnection(), 5);
    ASSERT_TRUE(manager.CreateLocalConnections());
    EXPECT_EQ(manager.FindRequest(5), nullptr);
    // The count is still 2, not 4: the new local pair takes the place of the old one.
    EXPECT_EQ(manager.GetConnectionCount(), 2u);

    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    // Set to something other than None beforehand, so that the check after StopThread proves the
    // status was really reset.
    kernel->GetNetworkState()->status = Kernel::kNetworkStatusAuthenticated;
    manager.StopThread();
    EXPECT_EQ(manager.GetConnectionCount(), 0u);
    EXPECT_EQ(manager.GetClientConnection(), nullptr);
    EXPECT_FALSE(manager.HasUser(5));
    EXPECT_EQ(kernel->GetNetworkState()->status, Kernel::kNetworkStatusNone);
    kernel->Shutdown();
}

TEST(KXBINConnections, ConnectionsKeepWhatTheyQueueAndWriteControlFrames) {
    KXBINConnectionManager manager(nullptr);
    KXBINRequest* peer = manager.AddAcceptedConnection(-1);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(peer->IsClientSide());
    EXPECT_TRUE(peer->QueueSend(2, "ab"));
    EXPECT_TRUE(peer->QueueMessage(2, "cd"));
    // One complete frame of 18 bytes: five characters, three 32-bit words and the payload. The
    // first word is the payload length, here 1 for the single byte r.
    const std::string frame = FileBytes().Raw("KMN3M").U32(1).U32(2).U32(3).Raw("r").Get();
    // The same frame is queued twice, before and after the server is marked running. Across both
    // calls the message buffer gains one whole copy behind cd, while the relay buffer gains the
    // payload r alone.
    EXPECT_TRUE(peer->QueueFrame(uint32_t(frame.size()), frame.data()));
    manager.SetServerRunning(true);
    EXPECT_TRUE(peer->QueueFrame(uint32_t(frame.size()), frame.data()));
    Buffer out;
    peer->CopySendBuffer(out);
    EXPECT_EQ(Bytes(out), "ab");
    peer->CopyMessageBuffer(out);
    EXPECT_EQ(Bytes(out), "cd" + frame);
    peer->CopyRelayBuffer(out);
    EXPECT_EQ(Bytes(out), "r");

    // Control frames: magic, letter, L, A = the user, B = the code, payload.
    manager.SetServerRunning(false);
    ASSERT_TRUE(manager.CreateLocalConnections());
    KXBINRequest* main = manager.GetClientConnection();
    EXPECT_TRUE(main->SendMessage(KXBINRequest::kCodeLeave, 7, 0, 0));
    main->SetLevels(2, 2);
    EXPECT_TRUE(main->SendMessage(KXBINRequest::kCodeNoScene, 7, 0, 0));
    EXPECT_TRUE(main->SendMessage(KXBINRequest::kCodeAdditionalUserIDRequest, 8, 0, 0));
    // A refused code must add nothing to the send buffer: the bytes compared below hold three
    // frames for the four calls.
    EXPECT_FALSE(main->SendMessage(KXBINRequest::kCodeRefusal, 7, 0, 0));
    main->CopySendBuffer(out);
    // The first two frames have no payload, so their length word is 0. The third announces 5
    // bytes, one byte plus one 32-bit word. Comparing the whole buffer also fixes the order of the
    // frames.
    EXPECT_EQ(Bytes(out), FileBytes()
                              .Raw("KMN3S").U32(0).U32(7).U32(2)
                              .Raw("KMN3T").U32(0).U32(7).U32(32)
                              .Raw("KMN3T").U32(5).U32(8).U32(0x4000).U8(2).U32(0)
                              .Get());
    // A level-1 server gets no user id request.
    main->SetLevels(1, 1);
    EXPECT_FALSE(main->SendMessage(KXBINRequest::kCodeAdditionalUserIDRequest, 8, 0, 0));
}

TEST(KXBINConnections, MessageAndStreamFramesAreLaidOutAsRead) {
    KXBINConnectionManager manager(nullptr);
    struct Case {
        uint8_t kind;
        char letter;
        bool result;
    };
    // The letter follows the kind of the record: 17 gives M, 34 gives B, and 4 gives a zero byte
    // where the letter would be. The frame is written in all three cases, even for kind 34 where
    // the result is false, so false does not mean that out stayed empty.
    for (const Case& c : {Case{17, 'M', true}, Case{34, 'B', false}, Case{4, 0, true}}) {
        SCOPED_TRACE(int(c.kind));
        // The leading 16-bit word counts the bytes after itself: 1 for the kind, 4 for the number
        // and 1 for x make 6, so the record takes 8 bytes. The explicit length 2 keeps the zero
        // byte, which would otherwise end the string.
        const std::string record = FileBytes().Raw(std::string("\x06\x00", 2)).U8(c.kind).U32(9).Raw("x").Get();
        CommandBuffer messages;
        messages.AddData(uint32_t(record.size()), record.data());
        Buffer out;
        EXPECT_EQ(manager.WriteMessageFrame(&messages, 1, 9, &out), c.result);
        // The length word is 8 because the payload is the entire record, its own count word
        // included.
        EXPECT_EQ(Bytes(out), FileBytes().Raw("KMN3").U8(uint8_t(c.letter)).U32(8).U32(1).U32(9).Raw(record).Get());
        // The cursor moves past the record on true and stays at its start on false, so a caller
        // looping over records must not expect progress after false.
        EXPECT_EQ(messages.GetCursor(), c.result ? record.size() : 0u);
    }
    // A record passing the end writes nothing; a null out only moves past.
    CommandBuffer cut;
    // The count word says 9, which needs 11 bytes in all, but there are 3.
    cut.AddData(3, "\x09\x00\x11");
    Buffer out;
    EXPECT_FALSE(manager.WriteMessageFrame(&cut, 1, 2, &out));
    EXPECT_TRUE(out.IsEmpty());
    CommandBuffer whole;
    whole.AddData(4, "\x02\x00\x11\x00");
    EXPECT_TRUE(manager.WriteMessageFrame(&whole, 1, 2, nullptr));
    EXPECT_EQ(whole.GetCursor(), 4u);

    // Voice: exactly one frame of 25 + R bytes, written over the data itself.
    Buffer voice;
    voice.AddData(3, "xyz");
    voice.AddData(3, "XYZ");
    // Source and destination are the same buffer, so the data has to survive the header being put
    // in front of it. The length word is 14: a byte count, a format word and 6 bytes of voice. The
    // format holds the channel count in the upper 16 bits and the rate below.
    ASSERT_TRUE(WriteKXBINStreamFrame(&manager, &voice, 5, 0, (1u << 16) | 22050, voice));
    EXPECT_EQ(Bytes(voice), FileBytes().Raw("KMN3N").U32(14).U32(5).U32(0).U32(6).U32((1u << 16) | 22050).Raw("xyzXYZ").Get());
    EXPECT_EQ(voice.GetSize(), 25u + 6u);
}

}  // namespace
