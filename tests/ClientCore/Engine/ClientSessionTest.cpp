// Tests of the client session with a game of the Kernel's factory: attach and detach, the host's events
// (their bytes, the two queues, the hooks and their decoding of messages cut short or damaged), forwarding
// to other machines over KXBIN connections, the HUD action calls, and received environments.
#include "ClientCore/Engine/ClientSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace {

using namespace GameTestSupport;
using Nalvora::ClientCore::ClientSession;
using Nalvora::ClientCore::KXBINConnectionManager;
using Nalvora::ClientCore::KXBINRequest;
using Nalvora::ClientCore::NetworkManager;
using TestFixtures::FileBytes;

// The copy goes by size and not up to a zero byte, so records with embedded zeros compare byte for
// byte.
std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The buffer holds exactly the given bytes. The size field inside them is not checked or corrected
// here, so a test can pass a message whose size field is wrong.
CommandBuffer MakeMessage(const std::string& bytes) {
    CommandBuffer message;
    message.AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
    return message;
}

// A kind-17 record for user 1 of model M: its size field patched over the body.
std::string UserRecord(const std::string& model, uint8_t count, const std::string& arguments, uint32_t user = 1,
                       uint8_t kind = 17) {
    // The model's size counts its terminator, and `count` must include the handler name, which
    // travels as the first argument. For model "M" the body before the arguments is 1 + 4 + 4 + 2
    // + 1 = 12 bytes.
    std::string body = FileBytes().U8(kind).U32(user).U32(uint32_t(model.size() + 1)).Raw(model).U8(0).U8(count).Get();
    body += arguments;
    // The size covers the body without its own two bytes. With "M" and the single argument
    // "onPing" the body is 12 + 12 = 24, so the whole record takes 26 bytes. A body above 65535
    // bytes would wrap here.
    const uint16_t size = static_cast<uint16_t>(body.size());
    // The two size bytes are copied in the byte order of the machine running the test.
    return std::string(reinterpret_cast<const char*>(&size), 2) + body;
}

// The layout is type byte 9, a 32-bit size that counts the terminator, the text and a zero. "ab"
// gives 1 + 4 + 3 = 8 bytes.
std::string StringArgument(const std::string& text) {
    return FileBytes().U8(9).U32(uint32_t(text.size() + 1)).Raw(text).U8(0).Get();
}

// What a hook received.
struct HookCall {
    // Counts up over a whole test unless the test sets it back, while the two fields below
    // describe the latest call alone.
    int calls = 0;
    // The pointer given when the hook was installed. Tests compare it to tell which of several
    // installations was called.
    void* data = nullptr;
    // The values after the handler name, which is not passed to the hook as an argument.
    std::vector<std::string> arguments;
};

// Turns a value into a short text, so that type and value are compared in one step. Numbers get
// the six decimals of std::to_string, so 2.5 becomes "n:2.500000". A type without a case of its
// own, such as a handle, reads as "nil".
std::string Describe(const Q3VX::AIVariable& value) {
    switch (value.GetType()) {
        case Q3VX::AIVariable::kTypeNumber: return "n:" + std::to_string(value.GetNumberValue());
        case Q3VX::AIVariable::kTypeString: return std::string("s:") + value.GetStringValue();
        case Q3VX::AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "b:1" : "b:0";
        default: return "nil";
    }
}

// Hooks are plain function pointers and cannot capture the fixture, so they reach its record
// through this pointer. SetUp points it at the current test's record and TearDown clears it.
HookCall* g_hook = nullptr;
// The arguments come as an untyped array of AIVariable. Their texts are copied during the call, so
// the record does not depend on the array afterwards.
void RecordHook(uint8_t count, const void* values, void* data) {
    const Q3VX::AIVariable* arguments = static_cast<const Q3VX::AIVariable*>(values);
    ++g_hook->calls;
    g_hook->data = data;
    g_hook->arguments.clear();
    for (uint8_t i = 0; i < count; ++i) g_hook->arguments.push_back(Describe(arguments[i]));
}
// Static, so the count would carry over from one test to the next if SetUp did not reset it.
int g_otherCalls = 0;
// A second hook that merely counts, which lets a test see which of two keys was matched.
void OtherHook(uint8_t, const void*, void*) { ++g_otherCalls; }

class Session : public GameFixture {
protected:
    // The base runs first because the network manager needs its kernel. The session must exist
    // before Initialize, which takes its address, and then gets the network manager in return, so
    // each knows the other.
    void SetUp() override {
        GameFixture::SetUp();
        network.reset(new NetworkManager());
        session.reset(new ClientSession());
        ASSERT_TRUE(network->Initialize(kernel, session.get()));
        session->SetNetworkManager(network.get());
        g_hook = &hook;
        g_otherCalls = 0;
    }
    // The session goes first: its destruction also clears the pointer that the network manager
    // holds to it, so the manager must still be alive. The base comes last because the network was
    // initialized with its kernel. Resetting a session that a test has already destroyed does
    // nothing.
    void TearDown() override {
        session.reset();
        network.reset();
        g_hook = nullptr;
        GameFixture::TearDown();
    }
    Game* Attach(const char* name = "Demo") {
        Game* game = NewGame(name);
        session->AttachGame(game, String("pack"));
        return game;
    }
    KXBINConnectionManager* KXBIN() { return network->GetKXBINConnectionManager(); }
    // Sets the status directly, without any real login. Scene changes are sent only in this state.
    void Connect() { kernel->GetNetworkState()->status = Kernel::kNetworkStatusAuthenticated; }

    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<ClientSession> session;
    HookCall hook;
};

// The game has an empty name, for which the expected id is 0x203C. Its text form is eight
// lower-case hex digits, padded with zeros.
TEST_F(Session, AttachInstallsTheCallbackAndHookAndDetachEmptiesTheActionQueues) {
    Game* game = NewGame("");
    session->AttachGame(game, String());
    EXPECT_EQ(session->GetGameID(), 0x203Cu);
    EXPECT_EQ(std::string(session->GetGameIDText().GetBuffer()), "0000203c");
    EXPECT_TRUE(game->IsStarted());
    EXPECT_EQ(game->GetUserSceneChangedCallbackData(), session.get());
    // The message hook: an event flushed into the game reaches the host hook.
    ASSERT_TRUE(session->InstallEventHook("M", "onPing", &RecordHook, nullptr));
    ASSERT_TRUE(session->SendEventToUser(game->GetLocalUserID(), "M", "onPing", 0, nullptr));
    // Two flushes are needed. The event lies in the first queue, and the first flush after it
    // hands over the second queue, which is empty here.
    session->FlushEvents();
    session->FlushEvents();
    // The kernel's current game is set just around the flush of the game's own message queue,
    // where the hook is reached, and is cleared again at once.
    kernel->SetCurrentGame(game);
    game->GetMessageManager()->Flush();
    kernel->SetCurrentGame(nullptr);
    EXPECT_EQ(hook.calls, 1);

    const char* texts[4] = {"1", "2", nullptr, nullptr};
    EXPECT_TRUE(session->QueueActionCall("act", 2, texts));
    EXPECT_TRUE(session->QueueActionCallWithText(String("act"), 1, String("1")));
    // A call without an action name is refused in both forms, so each queue holds one call when
    // the game is detached.
    EXPECT_FALSE(session->QueueActionCall("", 0, texts));
    EXPECT_FALSE(session->QueueActionCallWithText(String(), 0, String()));
    // Attaching null is how a game is detached. The id returns to 0 and calls still waiting are
    // dropped, not kept for the next game.
    session->AttachGame(nullptr, String());
    EXPECT_EQ(session->GetGameID(), 0u);
    EXPECT_EQ(session->GetQueuedActionCallCount(), 0u);
    EXPECT_EQ(session->GetQueuedActionCallWithTextCount(), 0u);
}

TEST_F(Session, DestroyingTheSessionRemovesWhatAttachInstalled) {
    Game* game = Attach();
    ASSERT_EQ(game->GetUserSceneChangedCallbackData(), session.get());
    // The game and the network manager outlive the session here. A pointer left in either of them
    // would lead to a destroyed object.
    session.reset();
    EXPECT_EQ(game->GetUserSceneChangedCallback(), nullptr);
    EXPECT_EQ(game->GetUserSceneChangedCallbackData(), nullptr);
    EXPECT_EQ(network->GetClientSession(), nullptr);
}

// Compares the queued bytes with a record written out by hand. No game is attached, so queueing an
// event does not depend on one.
TEST_F(Session, AnEventIsWrittenAsTheMessageManagerQueuesIt) {
    Q3VX::AIVariable arguments[5];
    arguments[0].SetNumberValue(1.5f);
    arguments[1].SetStringValue("ab");
    arguments[2].SetBooleanValue(true);
    arguments[3].SetNil();
    arguments[4].SetHandleValue(7);
    // Just the part of the model name after the slash is written, here "M". The count byte becomes
    // 6: the handler name and the five arguments.
    ASSERT_TRUE(session->SendEventToUser(7, "Folder/M", "onPing", 5, arguments));
    // size = name length + 11 + arguments (handler 12, number 5, string 8, boolean 2, nil 1, handle as nil 1).
    const std::string expected = FileBytes()
                                     .Raw(std::string("\x29\x00", 2))
                                     .U8(17).U32(7).U32(2).Raw("M").U8(0).U8(6)
                                     .U8(9).U32(7).Raw("onPing").U8(0)
                                     .U8(8).F32(1.5f)
                                     .U8(9).U32(3).Raw("ab").U8(0)
                                     .U8(1).U8(1)
                                     .U8(0)
                                     .U8(0)
                                     .Get();
    EXPECT_EQ(Bytes(session->GetEventQueue(0)), expected);
    EXPECT_TRUE(session->GetEventQueue(1).IsEmpty());

    // Refused, nothing queued: no model name, a count the count byte cannot hold with the handler, a message
    // past the 16-bit size.
    const std::string big(70000, 'x');
    Q3VX::AIVariable large;
    large.SetStringValue(big.c_str());
    std::vector<Q3VX::AIVariable> many(255);
    EXPECT_FALSE(session->SendEventToUser(7, nullptr, "onPing", 0, nullptr));
    EXPECT_FALSE(session->SendEventToUser(7, "Folder/", "onPing", 0, nullptr));
    // 255 arguments and the handler name would make 256, one more than the count byte can hold.
    EXPECT_FALSE(session->SendEventToUser(7, "M", "onPing", 255, many.data()));
    EXPECT_FALSE(session->SendEventToUser(7, "M", "onPing", 1, &large));
    // A refused event must leave the queue exactly as it was. A half-written record would make the
    // reader take the following ones at the wrong place.
    EXPECT_EQ(Bytes(session->GetEventQueue(0)), expected);

    // A null handler name is a text of size 0 without bytes; a null string argument goes as the empty text.
    Q3VX::AIVariable nothing;
    nothing.SetStringValue(nullptr);
    // The two nulls differ on the wire: the handler name has size 0 and no bytes, the argument has
    // size 1 and its terminator. The record size is 12 + 5 + 6 = 23, or 0x17. It joins the same
    // queue because no flush has changed the turn.
    ASSERT_TRUE(session->SendEventToUser(7, "M", nullptr, 1, &nothing));
    const std::string unnamed = FileBytes()
                                    .Raw(std::string("\x17\x00", 2))
                                    .U8(17).U32(7).U32(2).Raw("M").U8(0).U8(2)
                                    .U8(9).U32(0)
                                    .U8(9).U32(1).U8(0)
                                    .Get();
    EXPECT_EQ(Bytes(session->GetEventQueue(0)), expected + unnamed);
}

TEST_F(Session, TheTwoEventQueuesReachTheGameInTurn) {
    Game* game = Attach();
    // A reference to the live queue and not a copy, so each check below sees what the latest flush
    // added.
    const CommandBuffer& queue = game->GetMessageManager()->GetQueue();
    ASSERT_TRUE(session->SendEventToUser(1, "M", "first", 0, nullptr));  // turn 0: first queue
    // The result tells whether a game is attached, not whether anything was moved: an empty queue
    // still gives true, and the flush without a game at the end gives false. The turn also changes
    // on an empty flush, which is why the next event goes to the second queue.
    EXPECT_TRUE(session->FlushEvents());                                  // second queue empty: nothing
    EXPECT_TRUE(queue.IsEmpty());
    ASSERT_TRUE(session->SendEventToUser(1, "M", "second", 0, nullptr));  // turn 1: second queue
    EXPECT_TRUE(session->FlushEvents());                                   // first queue goes
    EXPECT_NE(Bytes(queue).find("first"), std::string::npos);
    EXPECT_EQ(Bytes(queue).find("second"), std::string::npos);
    EXPECT_TRUE(session->FlushEvents());  // then the second
    EXPECT_NE(Bytes(queue).find("second"), std::string::npos);
    EXPECT_TRUE(session->GetEventQueue(0).IsEmpty());
    EXPECT_TRUE(session->GetEventQueue(1).IsEmpty());
    session->AttachGame(nullptr, String());
    EXPECT_FALSE(session->FlushEvents());
}

TEST_F(Session, HooksAreKeyedByModelAndHandlerApart) {
    int first = 1;
    int second = 2;
    EXPECT_TRUE(session->InstallEventHook("Folder/M", "onPing", &RecordHook, &first));
    // The folder is cut off before the key is formed, so this is the same key as above. A
    // duplicate is refused and the first hook stays in place.
    EXPECT_FALSE(session->InstallEventHook("M", "onPing", &OtherHook, nullptr));
    EXPECT_TRUE(session->InstallEventHook("ab", "c", &RecordHook, &first));
    // "ab" with "c" and "a" with "bc" both join to "abc". Keys made by plain joining would take
    // this one for a duplicate.
    EXPECT_TRUE(session->InstallEventHook("a", "bc", &OtherHook, nullptr));
    EXPECT_EQ(session->GetEventHookCount(), 3u);

    CommandBuffer abc = MakeMessage(UserRecord("ab", 1, StringArgument("c")));
    // False means that the message is still to be dispatched here. Running a hook does not use the
    // message up.
    EXPECT_FALSE(session->OnAIMessage(abc));
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(g_otherCalls, 0);
    CommandBuffer a_bc = MakeMessage(UserRecord("a", 1, StringArgument("bc")));
    session->OnAIMessage(a_bc);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(g_otherCalls, 1);

    // The key is free again after this, so the next installation succeeds and the call must bring
    // the new data pointer.
    session->UninstallEventHook("M", "onPing");
    EXPECT_TRUE(session->InstallEventHook("M", "onPing", &RecordHook, &second));
    CommandBuffer ping = MakeMessage(UserRecord("M", 1, StringArgument("onPing")));
    session->OnAIMessage(ping);
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(hook.data, &second);
    // The hook's arguments were read from this message, yet the cursor is back at the start, so
    // the next reader begins at the size field.
    EXPECT_EQ(ping.GetCursor(), 0u);

    // A null handler name, installed or sent (a text of size 0), keys as the empty one.
    EXPECT_TRUE(session->InstallEventHook("N", nullptr, &RecordHook, &first));
    CommandBuffer unnamed = MakeMessage(UserRecord("N", 1, FileBytes().U8(9).U32(0).Get()));
    session->OnAIMessage(unnamed);
    EXPECT_EQ(hook.calls, 3);
    EXPECT_EQ(hook.data, &first);
}

TEST_F(Session, AHookGetsEachArgumentTypeAndAtMost64) {
    ASSERT_TRUE(session->InstallEventHook("M", "onPing", &RecordHook, nullptr));
    // A boolean byte of 2 counts as true. The same two bytes FE FF give -2 as a signed and 65534
    // as an unsigned 16-bit number, which shows that the sign follows the type byte. The unknown
    // type stands last because its length cannot be known.
    const std::string typed = FileBytes()
                                  .U8(1).U8(2)           // boolean
                                  .U8(2).U8(0xFF)        // signed 8-bit -1
                                  .U8(3).U8(200)         // unsigned 8-bit
                                  .U8(4).Raw("\xFE\xFF")  // signed 16-bit -2
                                  .U8(5).Raw("\xFE\xFF")  // unsigned 16-bit
                                  .U8(6).U32(0xFFFFFFFDu)  // signed 32-bit -3
                                  .U8(7).U32(7)
                                  .U8(8).F32(2.5f)
                                  .Raw(StringArgument("hi"))
                                  .U8(10).U32(99)  // object: nil
                                  .U8(0)           // nil
                                  .U8(42)          // unknown: nil
                                  .Get();
    // The count of 13 is the handler name and the twelve values, while the hook receives the
    // twelve alone.
    CommandBuffer message = MakeMessage(UserRecord("M", 13, StringArgument("onPing") + typed));
    EXPECT_FALSE(session->OnAIMessage(message));
    const std::vector<std::string> expected = {"b:1", "n:-1.000000", "n:200.000000", "n:-2.000000", "n:65534.000000",
                                               "n:-3.000000", "n:7.000000", "n:2.500000", "s:hi", "nil", "nil", "nil"};
    EXPECT_EQ(hook.arguments, expected);

    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += FileBytes().U8(8).F32(float(i)).Get();
    // The count is 71: the handler name and 70 numbers from 0 to 69. The limit of 64 does not
    // include the handler name, so the last number passed is 63. The rest are dropped and the call
    // still happens.
    CommandBuffer many = MakeMessage(UserRecord("M", 71, StringArgument("onPing") + seventy));
    session->OnAIMessage(many);
    ASSERT_EQ(hook.arguments.size(), 64u);
    EXPECT_EQ(hook.arguments[63], "n:63.000000");

    // An argument reaching past the message: no call.
    hook.calls = 0;
    // The record's own size field is right, but the text claims 50 bytes where one is left. The
    // whole call is dropped, without passing on the arguments read so far.
    CommandBuffer cut = MakeMessage(UserRecord("M", 2, StringArgument("onPing") + FileBytes().U8(9).U32(50).Raw("x").Get()));
    session->OnAIMessage(cut);
    EXPECT_EQ(hook.calls, 0);
}

TEST_F(Session, TruncatedOrDamagedMessagesStayInsideThemselves) {
    ASSERT_TRUE(session->InstallEventHook("M", "onPing", &RecordHook, nullptr));
    // An intact record with five arguments: the handler name, a number, a text, a boolean and a
    // signed 8-bit value. Damage can thus hit fields of different widths.
    const std::string whole = UserRecord(
        "M", 5, StringArgument("onPing") + FileBytes().U8(8).F32(1.0f).Raw(StringArgument("abc")).U8(1).U8(1).U8(2).U8(3).Get());
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(41);
    for (int i = 0; i < 1000; ++i) {
        std::string bytes = whole;
        if (i % 2 == 0) {
            // The new length lies between 0 and one less than the full size, so at least one byte
            // is lost and the empty message can occur too. The size field, where it survives,
            // still states the old size.
            bytes.resize(random() % bytes.size());
        } else {
            for (int flips = 0; flips < 3; ++flips) bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        // Exactly sized, so that the sanitizers see any read past the end.
        CommandBuffer message = MakeMessage(bytes);
        session->OnAIMessage(message);
        // The cursor must be back at the start even when decoding stops early. Hook calls are not
        // checked, since a damaged record can still be a valid one.
        EXPECT_EQ(message.GetCursor(), 0u);
    }
}

TEST_F(Session, EventsForUsersOfOtherMachinesAreForwarded) {
    Game* game = Attach();
    ASSERT_TRUE(session->InstallEventHook("M", "onPing", &RecordHook, nullptr));
    Connect();
    KXBINConnectionManager* kxbin = KXBIN();
    ASSERT_TRUE(kxbin->CreateLocalConnections());
    KXBINRequest* main = kxbin->GetClientConnection();
    // User 9 is no player of the game, so this entry is the one way the session can find a
    // connection for it.
    kxbin->SetUserRequest(main, 9);
    const uint32_t local = game->GetLocalUserID();

    // A user known only through a connection: one 'M' frame, not dispatched, no hook.
    const std::string record = UserRecord("M", 1, StringArgument("onPing"), 9);
    CommandBuffer remote = MakeMessage(record);
    // True means that the message was forwarded and must not be dispatched here as well.
    EXPECT_TRUE(session->OnAIMessage(remote));
    EXPECT_EQ(hook.calls, 0);
    Buffer frames;
    main->CopySendBuffer(frames);
    // The frame has 17 bytes before the record: five letters, the record's size, the sending user
    // and the target user. The record follows unchanged, including its own size field.
    EXPECT_EQ(Bytes(frames), FileBytes().Raw("KMN3M").U32(uint32_t(record.size())).U32(local).U32(9).Raw(record).Get());

    // A local user: never forwarded; its hook runs.
    kxbin->SetUserRequest(main, local);
    CommandBuffer mine = MakeMessage(UserRecord("M", 1, StringArgument("onPing"), local));
    EXPECT_FALSE(session->OnAIMessage(mine));
    EXPECT_EQ(hook.calls, 1);
    main->CopySendBuffer(frames);
    // Copying does not empty the send buffer, so the first frame is still there. An unchanged size
    // proves that nothing was added.
    EXPECT_EQ(frames.GetSize(), record.size() + 17);

    // Kind 34 with a target: forwarded as a 'B' frame and dispatched here.
    const std::string scene = UserRecord("M", 1, StringArgument("onScene"), 5, 34);
    CommandBuffer toScene = MakeMessage(scene);
    // Unlike the event for user 9, this one gives false although a frame was sent, because the
    // message has to run here as well.
    EXPECT_FALSE(session->OnAIMessage(toScene));
    EXPECT_EQ(toScene.GetCursor(), 0u);
    main->CopySendBuffer(frames);
    // Skips the first frame, which is still in the buffer, to compare the new one alone.
    EXPECT_EQ(Bytes(frames).substr(record.size() + 17),
              FileBytes().Raw("KMN3B").U32(uint32_t(scene.size())).U32(local).U32(5).Raw(scene).Get());

    // A local server relays the frame to every open peer that takes AI messages and is not flagged.
    kxbin->SetServerRunning(true);
    KXBINRequest* peer = kxbin->AddAcceptedConnection(-1);
    KXBINRequest* flagged = kxbin->AddAcceptedConnection(-1);
    KXBINRequest* voiceOnly = kxbin->AddAcceptedConnection(-1);
    // The three connections differ in one condition each: this one takes messages, the next takes
    // them but is flagged, and the last has just the stream channel. So each exclusion is tested
    // on its own.
    peer->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages);
    flagged->SetState(KXBINRequest::kChannelMessages);
    flagged->SetFlag(1);
    voiceOnly->SetState(KXBINRequest::kChannelStream);
    CommandBuffer again = MakeMessage(scene);
    EXPECT_FALSE(session->OnAIMessage(again));
    Buffer relayed;
    peer->CopySendBuffer(relayed);
    EXPECT_EQ(Bytes(relayed), FileBytes().Raw("KMN3B").U32(uint32_t(scene.size())).U32(local).U32(5).Raw(scene).Get());
    flagged->CopySendBuffer(relayed);
    EXPECT_TRUE(relayed.IsEmpty());
    voiceOnly->CopySendBuffer(relayed);
    EXPECT_TRUE(relayed.IsEmpty());
    // This host's own connection is no peer: the message is dispatched here once.
    EXPECT_TRUE(main->GetMessageFrames().IsEmpty());
}

// Adds an attached game whose local player has two runnable actions, so that queued calls can be
// followed to the action and its arguments.
class SessionActions : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        game = Attach();
        GamePlayer* user = game->GetLocalPlayer();
        ASSERT_NE(user, nullptr);
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        action = tree->NewAction("act");
        other = tree->NewAction("other");
        ASSERT_NE(action, nullptr);
        ASSERT_NE(other, nullptr);
        // An action runs only with commands.
        for (HUDAction* each : {action, other}) {
            each->BeginCommand(13);
            each->EndCommand();
        }
    }
    // Reads back the arguments an action was last called with, in the notation of Describe. Here
    // the values are raw bytes with a separate kind.
    static std::vector<std::string> Arguments(const HUDAction* action) {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < action->GetCallArgumentCount(); ++i) {
            const Buffer& value = action->GetCallArgumentValue(i);
            switch (action->GetCallArgumentType(i)) {
                case kValueKindBoolean: texts.push_back(value.GetData()[0] ? "b:1" : "b:0"); break;
                case kValueKindNumber: {
                    float number;
                    // The number lies in a byte buffer, so it is copied out and not read through a
                    // float pointer, which could break alignment and aliasing rules.
                    std::memcpy(&number, value.GetData(), 4);
                    texts.push_back("n:" + std::to_string(number));
                    break;
                }
                case kValueKindString:
                    texts.push_back("s:" + std::string(reinterpret_cast<const char*>(value.GetData())));
                    // The stored size includes the terminator, on which the reading of the text
                    // above relies.
                    EXPECT_EQ(value.GetData()[value.GetSize() - 1], 0);
                    break;
                default: texts.push_back("none");
            }
        }
        return texts;
    }

    Game* game = nullptr;
    HUDTree* tree = nullptr;
    HUDAction* action = nullptr;
    HUDAction* other = nullptr;
};

TEST_F(SessionActions, TextArgumentsAreSplitAndConverted) {
    // The count is the number of arguments asked for, which may differ from the pieces in the
    // text. The expected log line ends with a space.
    struct Case {
        uint32_t count;
        const char* text;
        std::vector<std::string> arguments;
        const char* log;
    };
    // The smaller of count and pieces decides. Count 1 with "1,2" passes just 1, though the log
    // still shows the separator, and count 3 with "true" passes one boolean. The comma at the end
    // of "w," makes a second, empty text.
    const Case cases[] = {
        {2, "1.5,abc", {"n:1.500000", "s:abc"}, "Lua call : act(1.5, abc) "},
        {1, "1,2", {"n:1.000000"}, "Lua call : act(1, ) "},
        {3, "true", {"b:1"}, "Lua call : act(true) "},
        {2, "w,", {"s:w", "s:"}, "Lua call : act(w, ) "},
        {0, "1,2", {}, "Lua call : act "},
        {0xFFFF, "1", {}, "Lua call : act "},  // -1 as a signed 16-bit count: no argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogRecorder log;
        ASSERT_TRUE(session->QueueActionCallWithText(String("act"), c.count, String(c.text)));
        EXPECT_TRUE(session->RunQueuedActionCallsWithText());
        EXPECT_TRUE(action->IsRunning());
        EXPECT_EQ(Arguments(action), c.arguments);
        EXPECT_EQ(CountLines(log, c.log), 1u) << testing::PrintToString(Texts(log));
        // Without this the action would still be running in the next case, and its call would wait
        // in the queue.
        tree->StopAction(action);
    }

    LogRecorder log;
    // One argument above the limit of four drops the whole call; it is not cut down to four.
    // Neither this nor the unknown action below holds up the queue: both calls are removed, and
    // the warnings come in queue order.
    ASSERT_TRUE(session->QueueActionCallWithText(String("act"), 5, String("1,2,3,4,5")));
    ASSERT_TRUE(session->QueueActionCallWithText(String("nothing"), 0, String()));
    session->RunQueuedActionCallsWithText();
    EXPECT_FALSE(action->IsRunning());
    EXPECT_EQ(session->GetQueuedActionCallWithTextCount(), 0u);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"too much LUA arguments (max = 4)", "No Action found named nothing"}));
}

TEST_F(SessionActions, SeparateArgumentsKeepQuotedTextsAsStrings) {
    // Quotes make a text of what would otherwise be a number: "12" in quotes stays a string, while
    // bare 12 becomes a number. A single quote mark gives the empty text. The log shows the texts
    // as they were passed, with quotes.
    const char* texts[4] = {"\"12\"", "12", "\"", "false"};
    LogRecorder log;
    ASSERT_TRUE(session->QueueActionCall("act", 4, texts));
    session->RunQueuedActionCalls();
    EXPECT_EQ(Arguments(action), (std::vector<std::string>{"s:12", "n:12.000000", "s:", "b:0"}));
    EXPECT_EQ(CountLines(log, "Lua call : act : \"12\", 12, \", false "), 1u) << testing::PrintToString(Texts(log));
}

TEST_F(SessionActions, ARunningActionHoldsItsQueueWhileTheOtherRuns) {
    // Started directly and not through a queue, so that the first queued call finds its action
    // running.
    ASSERT_TRUE(tree->CallAction(action));
    const char* none[4] = {};
    ASSERT_TRUE(session->QueueActionCallWithText(String("act"), 1, String("1")));
    ASSERT_TRUE(session->QueueActionCallWithText(String("other"), 0, String()));
    ASSERT_TRUE(session->QueueActionCall("other", 0, none));
    LogRecorder log;
    // The call at the head of the text queue cannot start, so the one for the free action behind
    // it waits too and both remain. The other queue is separate and runs its call in the same
    // update.
    session->Update();
    EXPECT_EQ(CountLines(log, "Action act already running"), 1u);
    EXPECT_EQ(session->GetQueuedActionCallWithTextCount(), 2u);
    EXPECT_EQ(session->GetQueuedActionCallCount(), 0u);
    EXPECT_TRUE(other->IsRunning());

    tree->StopAction(action);
    // This action was started by the other queue. If it kept running, the second call in the text
    // queue would be held in its turn.
    tree->StopAction(other);
    session->Update();
    EXPECT_EQ(session->GetQueuedActionCallWithTextCount(), 0u);
    EXPECT_TRUE(action->IsRunning());
    EXPECT_TRUE(other->IsRunning());
}

TEST_F(Session, AReceivedEnvironmentSetsTheUsersVariablesReady) {
    Game* game = Attach();
    const uint32_t local = game->GetLocalUserID();
    // The type is given once as a word and otherwise as a number. Type 4 must create no variable
    // at all, and the text with an entity shows that escaped characters do not stop the reading.
    const std::string document = "<Env><VE i=\"" + std::to_string(local) +
                                 "\" n=\"save\"><V t=\"1\" n=\"score\">2.5</V><V t=\"4\" n=\"table\"></V>"
                                 "<V t=\"STRING\" n=\"who\">a&amp;b</V></VE></Env>";
    ASSERT_TRUE(session->CreateFromString(document.c_str()));
    // Update applies the received document and then empties it, so it is not applied again on the
    // next update.
    session->Update();
    EXPECT_TRUE(session->IsEmpty());
    GamePlayer* user = game->GetLocalPlayer();
    AIVariable* score = user->FindEnvironmentVariable(String("score"));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetType(), kAIVariableTypeNumber);
    EXPECT_EQ(score->GetStatus(), kAIVariableStatusReady);
    EXPECT_EQ(user->FindEnvironmentVariable(String("table")), nullptr);
    ASSERT_NE(user->FindEnvironmentVariable(String("who")), nullptr);
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "save");

    // An entry without a name or variables still leaves a trace: a nil variable called __Dummy__
    // in the user's environment.
    ASSERT_TRUE(session->CreateFromString(("<Env><VE i=\"" + std::to_string(local) + "\"/></Env>").c_str()));
    session->Update();
    AIVariable* dummy = user->FindEnvironmentVariable(String("__Dummy__"));
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetType(), kAIVariableTypeNil);
}

TEST_F(Session, RemoteUsersComeAndGoWhileLocalOnesStay) {
    Game* game = Attach();
    const uint32_t local = game->GetLocalUserID();
    session->AddRemoteUser(5, 77);
    GamePlayer* remote = game->GetPlayer(5);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->IsLocal());
    EXPECT_EQ(remote->GetSceneID(), 77u);
    // Adding a known user again changes the scene of the existing player. The pointer taken before
    // stays valid and shows 78.
    session->AddRemoteUser(5, 78);
    EXPECT_EQ(remote->GetSceneID(), 78u);
    // The id of a local player is left alone: it neither becomes remote nor takes the scene given
    // here.
    session->AddRemoteUser(local, 99);
    EXPECT_TRUE(game->GetLocalPlayer()->IsLocal());
    EXPECT_NE(game->GetLocalPlayer()->GetSceneID(), 99u);

    // A local user leaving tells the server through its connection and stays; a remote one goes.
    KXBINConnectionManager* kxbin = KXBIN();
    ASSERT_TRUE(kxbin->CreateLocalConnections());
    KXBINRequest* main = kxbin->GetClientConnection();
    kxbin->SetUserRequest(main, local);
    session->RemoveUser(local);
    EXPECT_NE(game->GetPlayer(local), nullptr);
    Buffer sent;
    main->CopySendBuffer(sent);
    // A frame with payload size 0: the size does not count the 17 bytes of the header. The code 2
    // takes the place of the target user.
    EXPECT_EQ(Bytes(sent), FileBytes().Raw("KMN3S").U32(0).U32(local).U32(2).Get());
    session->RemoveUser(5);
    EXPECT_EQ(game->GetPlayer(5), nullptr);

    // Reset destroys every remote user, none skipped.
    for (uint32_t id = 10; id < 14; ++id) session->AddRemoteUser(id, 0);
    session->Reset(false);
    for (uint32_t id = 10; id < 14; ++id) EXPECT_EQ(game->GetPlayer(id), nullptr) << id;
    EXPECT_NE(game->GetPlayer(local), nullptr);

    // A user's id changes in the game and leaves the connection tables.
    kxbin->SetUserRequest(nullptr, local);
    session->ChangeUserID(local, 42);
    EXPECT_FALSE(kxbin->HasUser(local));
    EXPECT_EQ(game->GetLocalUserID(), 42u);
    EXPECT_NE(game->GetPlayer(42), nullptr);

    // The session destroyed with the game attached takes its remote users along.
    session->AddRemoteUser(20, 0);
    // The game stays alive, so its players can still be looked up. The remote user goes, while the
    // local one, now with id 42, remains.
    session.reset();
    EXPECT_EQ(game->GetPlayer(20), nullptr);
    EXPECT_NE(game->GetPlayer(42), nullptr);
}

TEST_F(Session, SceneChangesAreToldWhileConnected) {
    Game* game = Attach();
    GamePlayer* user = game->GetLocalPlayer();
    const uint32_t local = user->GetUserID();
    KXBINConnectionManager* kxbin = KXBIN();
    ASSERT_TRUE(kxbin->CreateLocalConnections());
    KXBINRequest* main = kxbin->GetClientConnection();
    kxbin->SetUserRequest(main, local);
    user->SetSceneID(5);
    // Called by hand, since setting the scene id alone sends nothing. An extra frame from it would
    // break the exact comparison below.
    session->OnUserSceneChanged(user);  // not connected: nothing
    Connect();
    session->OnUserSceneChanged(user);
    user->SetSceneID(0);
    session->OnUserSceneChanged(user);
    Buffer sent;
    main->CopySendBuffer(sent);
    // Entering a scene has code 16 with the scene id as a payload of four bytes. Scene 0 means no
    // scene and has code 32 without payload. The call before the connection must leave no frame in
    // front of these.
    EXPECT_EQ(Bytes(sent), FileBytes().Raw("KMN3S").U32(4).U32(local).U32(16).U32(5)
                               .Raw("KMN3S").U32(0).U32(local).U32(32).Get());
}

TEST_F(Session, VoiceGoesToTheConnectionsOfTheDiffusionList) {
    Game* game = Attach();
    SNDDevice* sound = kernel->GetSoundDevice();
    sound->Initialize();
    sound->SetMicrophoneRate(22050);
    ASSERT_TRUE(sound->StartDiffusion());
    // Takes the place of the microphone: it adds bytes to the capture buffer under the same lock
    // that the readers use.
    auto feed = [sound](const std::string& bytes) {
        sound->LockCaptureBuffer();
        sound->GetCaptureBuffer()->AddData(uint32_t(bytes.size()), bytes.data());
        sound->UnlockCaptureBuffer();
    };
    GamePlayer* user = game->GetLocalPlayer();
    const uint32_t local = user->GetUserID();
    KXBINConnectionManager* kxbin = KXBIN();
    kxbin->SetServerRunning(true);
    KXBINRequest* own = kxbin->AddAcceptedConnection(-1);
    KXBINRequest* seven = kxbin->AddAcceptedConnection(-1);
    KXBINRequest* eight = kxbin->AddAcceptedConnection(-1);
    kxbin->SetUserRequest(own, local);
    kxbin->SetUserRequest(seven, 7);
    // User 8 is known through the stream table and user 7 through the ordinary one. Both must
    // receive voice.
    kxbin->SetUserStreamRequest(eight, 8);
    Buffer sent;

    // An empty diffusion list drops what was captured.
    feed("abcd");
    session->SendUserStreams();
    for (KXBINRequest* request : {own, seven, eight}) {
        request->CopyStreamQueue(sent);
        EXPECT_TRUE(sent.IsEmpty());
    }
    sound->LockCaptureBuffer();
    // The captured bytes are gone although nobody received them. Otherwise old sound would be sent
    // as soon as a user was added.
    EXPECT_TRUE(sound->GetCaptureBuffer()->IsEmpty());
    sound->UnlockCaptureBuffer();

    // A changed list is sent once (code 64) on the user's own connection; each listed user's connection
    // gets one 'N' frame of 25 + R bytes.
    ASSERT_TRUE(user->AddUserToDiffusionList(7));
    ASSERT_TRUE(user->AddUserToDiffusionList(8));
    ASSERT_TRUE(user->AddUserToDiffusionList(9));  // no connection: skipped
    // Two rounds tell the two kinds of frame apart: the voice goes out each time, the changed list
    // just the first time.
    for (int frame = 0; frame < 2; ++frame) {
        feed("xyz");
        session->SendUserStreams();
    }
    // The payload size 11 is two 32-bit words and the three captured bytes. The first word is the
    // number of captured bytes, and the second holds the microphone rate in its low 16 bits: 65536
    // + 22050 = 87586.
    const std::string voice = FileBytes().Raw("KMN3N").U32(11).U32(local).U32(0).U32(3).U32((1u << 16) | 22050).Raw("xyz").Get();
    ASSERT_EQ(voice.size(), 25u + 3u);
    seven->CopyStreamQueue(sent);
    EXPECT_EQ(Bytes(sent), voice + voice);
    eight->CopyStreamQueue(sent);
    EXPECT_EQ(Bytes(sent), voice + voice);
    own->CopySendBuffer(sent);
    // The payload is five words, 20 bytes: a zero, the count 3 and the three ids. User 9 is listed
    // although it has no connection and gets no voice.
    EXPECT_EQ(Bytes(sent), FileBytes().Raw("KMN3S").U32(20).U32(local).U32(64).U32(0).U32(3).U32(7).U32(8).U32(9).Get());
    // Sending the list clears the flag, which is why the second round did not send it again.
    EXPECT_EQ(user->GetFlags() & GamePlayer::kFlagDiffusionListChanged, 0u);
    sound->StopRecording();
}

}  // namespace
