// KXBIN frames: the control frames the writers lay out, against hand-laid bytes, and the splitter that cuts
// received bytes into frames within their bounds.
#include <gtest/gtest.h>

#include <string>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "../NetworkTestSupport.h"
#include "EngineCore/Kernel/Kernel.h"

namespace KXBINFrameTestFile {

namespace {

using namespace Nalvora::ClientCore;
using Nalvora::EngineCore::Game;
using Nalvora::EngineCore::Kernel;
using TestFixtures::FileBytes;

// The length is passed explicitly, so zero bytes inside a frame survive the comparison.
std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// A game attached to the session with two connections of the manager: main, this host's client
// side, and peer, an accepted one without a socket. No socket is needed, because the writers only
// fill a buffer.
class KXBINFrames : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        game = NewGame();
        session->AttachGame(game, String("pack"));
        kxbin = network->GetKXBINConnectionManager();
        main = kxbin->GetClientConnection();
        ASSERT_NE(main, nullptr);
        local = game->GetLocalUserID();
        gameID = session->GetGameID();
        peer = kxbin->AddAcceptedConnection(-1);
        ASSERT_NE(peer, nullptr);
    }
    // The frames of the code written by the connection.
    std::string Write(KXBINRequest* request, uint32_t code, uint32_t target, uint32_t extra, bool reply) {
        // The buffer starts empty, so an empty result means that the code wrote no frame.
        Buffer out;
        request->WriteMessageFrames(code, target, extra, out, reply);
        return Bytes(out);
    }

    Game* game = nullptr;
    KXBINConnectionManager* kxbin = nullptr;
    KXBINRequest* main = nullptr;
    KXBINRequest* peer = nullptr;
    uint32_t local = 0;
    uint32_t gameID = 0;
};

TEST_F(KXBINFrames, ControlFramesAreLaidOutByCode) {
    // Both users join the same session, so the list below has one session with a user count of 2.
    // The refused "Other" must not appear in it.
    ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), 7));
    ASSERT_TRUE(kxbin->AddUserToSession(String("Default"), 8));
    EXPECT_FALSE(kxbin->AddUserToSession(String("Other"), 9));

    // Hello: the request carries the game id; a reply lists the sessions, and to a level-1 client ends with
    // 'U' and the id it assigns.
    EXPECT_EQ(Write(main, KXBINRequest::kCodeHello, local, 0, false),
              FileBytes().Raw("KMN3S").U32(4).U32(local).U32(4).U32(gameID).Get());
    // One session, a name length of 8 that includes the closing zero, the name and the user count:
    // 4 + 4 + 8 + 4 = 20 bytes.
    const std::string sessions = FileBytes().U32(1).U32(8).Raw(std::string("Default\0", 8)).U32(2).Get();
    // The second level is the client's. At 1 the reply keeps the letter S and grows by 'U' and a
    // 32-bit id, 20 + 5 = 25; at 2 it turns to the letter Y and ends after the list.
    peer->SetLevels(2, 1);
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeHello, 9, 0, true),
              FileBytes().Raw("KMN3S").U32(25).U32(9).U32(4).Raw(sessions).U8(0x55).U32(9).Get());
    peer->SetLevels(2, 2);
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeHello, 9, 0, true),
              FileBytes().Raw("KMN3Y").U32(20).U32(9).U32(4).Raw(sessions).Get());

    // A join without a current session writes nothing; nor does a refusal, which has no layout.
    EXPECT_EQ(Write(main, KXBINRequest::kCodeJoin, local, 0, false), "");
    EXPECT_EQ(Write(main, KXBINRequest::kCodeRefusal, local, 0, false), "");
    // An empty diffusion list: L = 8.
    EXPECT_EQ(Write(main, KXBINRequest::kCodeDiffusionList, local, 0, false),
              FileBytes().Raw("KMN3S").U32(8).U32(local).U32(64).U32(0).U32(0).Get());

    // User id requests are "T" with the level and the game id; replies "Y" with 'U', the old and the new id,
    // A being the old id for 4096 and the new one for 16384.
    EXPECT_EQ(Write(main, KXBINRequest::kCodeUserIDRequest, local, 0, false),
              FileBytes().Raw("KMN3T").U32(5).U32(local).U32(0x1000).U8(2).U32(gameID).Get());
    // The target 12 is the new id and the extra value 3 the old one. The payload is the level, 'U'
    // and two ids: 1 + 1 + 4 + 4 = 10 bytes.
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeUserIDRequest, 12, 3, true),
              FileBytes().Raw("KMN3Y").U32(10).U32(3).U32(0x1000).U8(2).U8(0x55).U32(3).U32(12).Get());
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeAdditionalUserIDRequest, 12, 3, true),
              FileBytes().Raw("KMN3Y").U32(10).U32(12).U32(0x4000).U8(2).U8(0x55).U32(3).U32(12).Get());
    // A level-1 client is given its id at the end of the hello reply, so this code has no reply
    // for it.
    peer->SetLevels(2, 1);
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeUserIDRequest, 12, 3, true), "");

    // Target -1 without a reply: one frame per local user.
    EXPECT_EQ(Write(main, KXBINRequest::kCodePing, KXBINRequest::kNoUser, 0, false),
              FileBytes().Raw("KMN3S").U32(0).U32(local).U32(256).Get());
}

TEST_F(KXBINFrames, JoinNamesTheCurrentSessionAndItsReplyCarriesAHello) {
    Kernel::NetworkState& state = *kernel->GetNetworkState();
    uint32_t at;
    // InsertEmpty adds an entry under the key 11 and hands back its position, which GetValueAt
    // needs; the key itself is no position.
    ASSERT_TRUE(state.servers.InsertEmpty(11, at));
    uint32_t sessionAt;
    ASSERT_TRUE(state.servers.GetValueAt(at).sessions.InsertEmpty(22, sessionAt));
    state.servers.GetValueAt(at).sessions.GetValueAt(sessionAt).name = "Default";
    // These two keys select the current session. Without them the join has no session to name and
    // writes nothing.
    state.serverId = 11;
    state.sessionId = 22;
    // Game id, name length, and the name with its closing zero: 4 + 4 + 8 = 16, the L of both join
    // frames.
    const std::string join = FileBytes().U32(gameID).U32(8).Raw(std::string("Default\0", 8)).Get();
    EXPECT_EQ(Write(main, KXBINRequest::kCodeJoin, local, 0, false),
              FileBytes().Raw("KMN3S").U32(16).U32(local).U32(1).Raw(join).Get());
    peer->SetLevels(2, 2);
    // The reply is two frames in one buffer, the join and then a hello with code 4. Its session
    // count is 0 because no user was added to a session here; the entry placed in the kernel's
    // server list does not count.
    EXPECT_EQ(Write(peer, KXBINRequest::kCodeJoin, 5, 0, true),
              FileBytes().Raw("KMN3Y").U32(16).U32(5).U32(1).Raw(join).Raw("KMN3Y").U32(4).U32(5).U32(4).U32(0).Get());
}

TEST(KXBINSplitter, FramesAreFoundWithinTheirBounds) {
    const std::string control = FileBytes().Raw("KMN3S").U32(4).U32(1).U32(4).U32(77).Get();
    const std::string other = FileBytes().Raw("KMS3Y").U32(0).U32(2).U32(512).Get();
    const std::string voice = FileBytes().Raw("KMS3N").U32(9).U32(3).U32(0).U32(1).U32(0x10000 | 8000).Raw("v").Get();
    // The first result and start belong to a single search from position 0; the letters come from
    // searching on until no further frame is found.
    struct Case {
        const char* name;
        std::string bytes;
        KXBINFrameScan first;
        uint32_t start;
        // Frames found from the start, in order: their letters.
        std::string letters;
    };
    // In the first case the control frame covers bytes 2 to 23 and the other one 23 to 40. L =
    // 0xFFFFFFF0 plus the 17-byte header would wrap to 1 in 32 bits and seem to fit, so L must be
    // checked before adding. An L above 1 << 20 is invalid, not incomplete, so nobody waits for
    // its bytes. Without a magic the start is the first byte to keep: 11 - 3 = 8, as "KMN" may be
    // the beginning of the next one.
    const Case cases[] = {
        {"both magics in order", "xx" + control + other, kKXBINFrameFound, 2, "SY"},
        {"the later magic first", other + control, kKXBINFrameFound, 0, "YS"},
        {"a header one byte short", "ab" + control.substr(0, 16), kKXBINFrameIncomplete, 2, ""},
        {"L beyond the buffered bytes", control.substr(0, 20), kKXBINFrameIncomplete, 0, ""},
        {"L = 0xFFFFFFF0", FileBytes().Raw("KMN3S").U32(0xFFFFFFF0u).U32(0).U32(0).Raw("x").Get(),
         kKXBINFrameInvalid, 0, ""},
        {"L one past the largest frame", FileBytes().Raw("KMN3M").U32((1u << 20) + 1).U32(0).U32(0).Get(),
         kKXBINFrameInvalid, 0, ""},
        {"a voice count beyond L", FileBytes().Raw("KMN3N").U32(9).U32(3).U32(0).U32(2).U32(8000).Raw("v").Get(),
         kKXBINFrameInvalid, 0, ""},
        {"a message record beyond L", FileBytes().Raw("KMN3M").U32(4).U32(3).U32(1).U8(9).U8(0).U8(17).U8(0).Get(),
         kKXBINFrameInvalid, 0, ""},
        {"a voice frame", voice + control, kKXBINFrameFound, 0, "NS"},
        {"no magic: all but the last three bytes go", "xKMxKMNxKMN", kKXBINFrameNone, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint32_t size = uint32_t(c.bytes.size());
        KXBINFrame frame;
        EXPECT_EQ(KXBINRequest::FindFrame(data, size, 0, frame), c.first);
        EXPECT_EQ(frame.start, c.start);
        std::string letters;
        uint32_t position = 0;
        // Each frame's end is the next search position. An incomplete or invalid frame ends the
        // loop, which leaves the letters empty in those cases.
        while (KXBINRequest::FindFrame(data, size, position, frame) == kKXBINFrameFound) {
            letters += char(frame.letter);
            // A found frame must lie wholly inside the buffer, since its reader relies on the end.
            EXPECT_LE(frame.end, size);
            position = frame.end;
        }
        EXPECT_EQ(letters, c.letters);
    }
}

TEST(KXBINSplitter, ReceivedBytesAreRoutedByKindAndABrokenFrameClosesTheConnection) {
    KXBINRequest connection(nullptr, false);
    const std::string control = FileBytes().Raw("KMN3T").U32(0).U32(1).U32(256).Get();
    // The length 5 covers the kind and the 32-bit number; with its own two bytes the record fills
    // L = 7 exactly.
    const std::string record = FileBytes().U8(5).U8(0).U8(17).U32(9).Get();
    const std::string message = FileBytes().Raw("KMS3M").U32(7).U32(1).U32(9).Raw(record).Get();
    const std::string voice = FileBytes().Raw("KMN3N").U32(9).U32(3).U32(0).U32(1).U32(0x10000 | 8000).Raw("v").Get();
    // The leading junk is skipped, one frame of each kind follows, and the last 10 bytes are too
    // few even for a 17-byte header.
    const std::string bytes = "junk" + control + message + voice + control.substr(0, 10);
    Buffer& received = connection.GetReceiveBuffer();
    received.AddData(uint32_t(bytes.size()), bytes.data());
    ASSERT_TRUE(connection.RouteReceivedBytes());
    // The cut frame stays for the next reception.
    EXPECT_EQ(Bytes(received), control.substr(0, 10));
    ASSERT_TRUE(connection.HasControlFrames());
    EXPECT_EQ(Bytes(connection.GetControlFrames()), control);
    ASSERT_TRUE(connection.HasMessageFrames());
    EXPECT_EQ(Bytes(connection.GetMessageFrames()), message);
    ASSERT_TRUE(connection.HasStreamFrames());
    EXPECT_EQ(Bytes(connection.GetStreamFrames()), voice);

    const std::string broken = FileBytes().Raw("KMN3S").U32(0xFFFFFFF0u).U32(0).U32(0).Get();
    // The 10 bytes kept above must go first. They already hold L = 0, so the next 7 bytes would
    // complete them to a valid frame and swallow the start of the broken one.
    received.Clear();
    received.AddData(uint32_t(broken.size()), broken.data());
    // A broken length leaves no way to tell where the next frame starts, so routing fails, the
    // connection is marked as closing and the buffered bytes are dropped.
    EXPECT_FALSE(connection.RouteReceivedBytes());
    EXPECT_TRUE(connection.IsClosing());
    EXPECT_TRUE(received.IsEmpty());
}

}  // namespace

}  // namespace KXBINFrameTestFile
