// Tests of the AI message queue: the record bytes and refused messages; delivery to instances running in a
// game's Lua state (delays, the per-frame limit, prioritize, nested flushes, state changes, assignments,
// nil and object arguments); destroyed and inactive objects; the walks for paused scenes and changed user
// ids; and the records of other peers, checked before they join the queue.
#include "EngineCore/HighLevel/AI/AIMessageManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

std::string Bytes(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Little-endian bytes of a record built by hand.
struct RecordBytes {
    std::string bytes;
    RecordBytes& U8(uint32_t value) {
        bytes.push_back(static_cast<char>(value));
        return *this;
    }
    RecordBytes& U16(uint32_t value) { return U8(value & 0xFF).U8(value >> 8); }
    RecordBytes& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    // A u32 length with the zero, then the text and its zero.
    RecordBytes& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size() + 1));
        bytes += text;
        return U8(0);
    }
    RecordBytes& StringArgument(const std::string& text) { return U8(kAIMessageArgumentString).Text(text); }
    // The size field in front of the body.
    std::string Record() const {
        RecordBytes record;
        record.U16(static_cast<uint32_t>(bytes.size()));
        return record.bytes + bytes;
    }
};

// A handler call record to a user (kind 17 unless given), with its raw arguments after the handler name.
std::string UserHandlerRecord(uint32_t userID, const std::string& model, const std::string& handler,
                              uint8_t extraCount, const std::string& extra, uint8_t kind = 17) {
    RecordBytes body;
    body.U8(kind).U32(userID).Text(model).U8(1u + extraCount).StringArgument(handler);
    body.bytes += extra;
    return body.Record();
}

class AIMessages : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        manager = game->GetMessageManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        manager = nullptr;
        AIHostFixture::TearDown();
    }

    // The user of that id running the model.
    AIModelInstance* RunOnUser(AIModel* model, uint32_t userID = 1) {
        GamePlayer* user = game->CreatePlayer(userID, 0x80000000u, 0x80000000u);
        EXPECT_NE(user, nullptr);
        return user != nullptr ? user->GetAIController()->AddModel(model) : nullptr;
    }
    GamePlayer* User(uint32_t userID = 1) const { return game->GetPlayer(userID); }
    // A runtime object of the game (held by the game alone) running the model.
    Object* NewRuntimeObject(uint32_t id, AIModel* model) {
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, id);
        EXPECT_TRUE(game->RegisterRuntimeObject(id, object));
        object->Release();
        if (model != nullptr) {
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->GetAIController()->AddModel(model), nullptr);
        }
        return object;
    }
    // A handler of the model that traces its name and its first two arguments.
    void AddArgumentHandler(AIModel* model, const std::string& name, uint8_t flags = 0) {
        AddHandler(model, name,
                   "local a, b = ...\ntrace = ( trace or '' ) .. '" + name +
                       "(' .. tostring ( a ) .. ',' .. tostring ( b ) .. ');'",
                   flags);
    }
    // Queues a handler call with string arguments to user 1's model M.
    void SendToUser(const char* handler, std::vector<const char*> arguments = {}) {
        manager->PushStringArgument(handler);
        for (const char* argument : arguments) manager->PushStringArgument(argument);
        EXPECT_TRUE(manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserHandler));
    }
    // One frame of the queue: age the delayed messages, then dispatch.
    std::string Frame(float frameTime) {
        manager->UpdateDelayedMessages(frameTime);
        EXPECT_TRUE(manager->Flush());
        return TakeTrace();
    }

    AIMessageManager* manager = nullptr;
};

TEST_F(AIMessages, MessagesAreQueuedAsTheirRecords) {
    // The scene whose name's key is 2.
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->LoadScene(String("Scene\x80\xc0\xf2\x18"), String());
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetID(), 2u);
    Object object;
    object.SetID(5);
    object.SetScene(scene);
    ASSERT_TRUE(manager->PushStringArgument("onHit"));
    ASSERT_TRUE(manager->SendMessage(&object, String("M"), AIMessageManager::kMessageObjectHandler));
    const uint8_t expected[] = {0x1B, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                0x4D, 0x00, 0x01, 0x09, 0x06, 0x00, 0x00, 0x00, 0x6F, 0x6E, 0x48, 0x69, 0x74, 0x00};
    EXPECT_EQ(Bytes(manager->GetQueue()), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
    object.SetScene(nullptr);
    scene->Release();
    manager->Clear();

    // A user target; the model is named by the text after its name's last '/'; each argument type.
    GamePlayer user;
    user.SetUserID(5);
    Object argument;
    manager->PushStringArgument("onX");
    manager->PushNumberArgument(2.0f);
    manager->PushBooleanArgument(true);
    manager->PushNilArgument();
    manager->PushObjectArgument(&argument);
    manager->PushObjectArgument(nullptr);
    ASSERT_TRUE(manager->SendMessage(&user, String("Models/Brain"), AIMessageManager::kMessageUserHandler));
    RecordBytes body;
    body.U8(17).U32(5).Text("Brain").U8(6).StringArgument("onX").U8(8).U32(0x40000000).U8(1).U8(1).U8(0);
    body.U8(10).U32(argument.GetHandle()).U8(10).U32(0);
    EXPECT_EQ(Bytes(manager->GetQueue()), body.Record());
    EXPECT_NE(argument.GetHandle(), 0u);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
}

// Sends a series of the event onB ( "x" ) from the first message the dispatch meets.
struct SeriesHook {
    std::vector<const GamePlayer*> targets;
    bool isSent = false;
    static bool Call(AIMessageManager& manager, void* data) {
        SeriesHook* hook = static_cast<SeriesHook*>(data);
        if (hook->isSent) return false;
        hook->isSent = true;
        const String model("M");
        manager.PushStringArgument("onB");
        manager.PushStringArgument("x");
        for (const GamePlayer* target : hook->targets)
            EXPECT_TRUE(manager.SendMessageInSeries(target, model, AIMessageManager::kMessageUserHandler));
        manager.EndSeries();
        return false;
    }
};

TEST_F(AIMessages, ASeriesQueuesForEachTargetTheRecordOfASingleSend) {
    AIModel* model = NewModel("M");
    for (const char* name : {"onA", "onB", "onC"}) AddArgumentHandler(model, name);
    for (uint32_t id = 1; id <= 3; ++id) ASSERT_NE(RunOnUser(model, id), nullptr);
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String("S"), String());
    ASSERT_NE(scene, nullptr);
    Object object;
    object.SetID(5);
    object.SetScene(scene);
    // Runs of one kind reuse the record; a change of kind or target type builds it again.
    const String name("Models/M");
    const auto queue = [&](bool inSeries) {
        manager->Clear();
        const auto push = [&] {
            manager->PushStringArgument("onA");
            manager->PushNumberArgument(2.0f);
            manager->PushStringArgument("s");
        };
        if (inSeries) push();
        const auto send = [&](auto target, uint8_t kind) {
            if (!inSeries) push();
            EXPECT_TRUE(inSeries ? manager->SendMessageInSeries(target, name, kind)
                                 : manager->SendMessage(target, name, kind));
        };
        send(User(1), AIMessageManager::kMessageUserHandler);
        send(User(2), AIMessageManager::kMessageUserHandler);
        send(&object, AIMessageManager::kMessageObjectHandler);
        send(&object, AIMessageManager::kMessageObjectHandler);
        send(User(3), AIMessageManager::kMessageUserHandler);
        send(scene, AIMessageManager::kMessageSceneHandler);
        send(User(1), AIMessageManager::kMessageUserHandler);
        if (inSeries) manager->EndSeries();
        EXPECT_EQ(manager->GetQueuedMessageCount(), 7u);
        return Bytes(manager->GetQueue());
    };
    EXPECT_EQ(queue(true), queue(false));
    object.SetScene(nullptr);
    scene->Release();

    // A message past the ceiling is refused, and the series goes on with the next one that fits.
    manager->Clear();
    AIMessageManager::SetQueueLimits(2, 0);
    LogRecorder log;
    manager->PushStringArgument("onB");
    std::string sent;
    for (uint32_t id : {1u, 2u, 3u}) {
        sent += manager->SendMessageInSeries(User(id), name, AIMessageManager::kMessageUserHandler) ? '1' : '0';
    }
    manager->EndSeries();
    AIMessageManager::SetQueueLimits(AIMessageManager::kDefaultMaxQueuedMessages,
                                     AIMessageManager::kDefaultMaxQueuedBytes);
    EXPECT_EQ(sent, "110");
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"AI message refused: the queue holds its most messages (2)"});
    EXPECT_EQ(Frame(0.0f), "onB(nil,nil);onB(nil,nil);");

    // During a dispatch with prioritize the series goes in at the dispatch's place, in order; otherwise at
    // the end of the queue.
    for (const bool prioritize : {false, true}) {
        manager->SetPrioritizeEventBounces(prioritize);
        SeriesHook hook;
        hook.targets = {User(2), User(3)};
        manager->SetMessageHook(&SeriesHook::Call, &hook);
        SendToUser("onA");
        SendToUser("onC");
        EXPECT_EQ(Frame(0.0f), prioritize ? "onB(x,nil);onB(x,nil);onA(nil,nil);onC(nil,nil);"
                                          : "onA(nil,nil);onC(nil,nil);onB(x,nil);onB(x,nil);")
            << prioritize;
        manager->SetMessageHook(nullptr, nullptr);
    }
    manager->SetPrioritizeEventBounces(false);
}

TEST_F(AIMessages, MessagesTheRecordsCannotHoldAreRefused) {
    GamePlayer user;
    Object object;
    LogRecorder log;
    const std::string longName(AIMessageManager::kMaxNameLength + 1, 'n');
    const std::string longText(AIMessageManager::kMaxBodySize, 't');
    const struct {
        std::vector<std::string> arguments;
        bool toObject;
        uint8_t kind;
        const char* warning;
    } cases[] = {
        {{longName}, false, 17, "AI message to 'M' refused: its handler, state or variable name is missing or longer "
                                "than 254 characters"},
        {{}, false, 17, "AI message to 'M' refused: its handler, state or variable name is missing or longer than "
                        "254 characters"},
        {{"onX", longText}, false, 17, "AI message to 'M' refused: it passes 65535 bytes"},
        // A kind that does not fit the target: no warning.
        {{"onX"}, false, 1, nullptr},
        {{"onX"}, true, 17, nullptr},
    };
    for (const auto& test : cases) {
        log.Clear();
        for (const std::string& argument : test.arguments) manager->PushStringArgument(argument.c_str());
        const bool sent = test.toObject ? manager->SendMessage(&object, String("M"), test.kind)
                                        : manager->PostMessage(&user, String("M"), test.kind, 1.0f);
        EXPECT_FALSE(sent) << test.arguments.size();
        EXPECT_EQ(log.Warnings(), test.warning ? std::vector<std::string>{test.warning} : std::vector<std::string>{});
    }
    // The longest name passes; the arguments of refused messages went with them.
    manager->PushStringArgument(longName.substr(1).c_str());
    EXPECT_TRUE(manager->SendMessage(&user, String("M"), AIMessageManager::kMessageUserHandler));
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 0u);

    // At most 255 arguments: the extra ones are dropped with a warning.
    log.Clear();
    manager->Clear();
    for (uint32_t i = 0; i < AIMessageManager::kMaxPendingArguments; ++i) ASSERT_TRUE(manager->PushStringArgument("a"));
    EXPECT_FALSE(manager->PushNumberArgument(1.0f));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Too many message arguments (max 255)"});
    EXPECT_TRUE(manager->SendMessage(&user, String("M"), AIMessageManager::kMessageUserHandler));
    EXPECT_EQ(static_cast<uint8_t>(manager->GetQueue().GetData()[2 + 1 + 4 + 4 + 2]), 255u);
}

TEST_F(AIMessages, PostedMessagesArriveWhenTheirDelayHasRunOut) {
    AIModel* model = NewModel("M");
    AddArgumentHandler(model, "onTick");
    ASSERT_NE(RunOnUser(model), nullptr);
    const struct {
        const char* name;
        float delay;
    } posts[] = {{"a", 0.5f}, {"late", 0.25f}, {"b", 0.5f}, {"c", 0.375f}};
    for (const auto& post : posts) {
        manager->PushStringArgument("onTick");
        manager->PushStringArgument(post.name);
        ASSERT_TRUE(manager->PostMessage(User(), String("M"), AIMessageManager::kMessageUserHandler, post.delay));
    }
    // Due once the remaining delay falls below 0; equal delays in posting order.
    const char* frames[] = {"", "", "onTick(late,nil);", "onTick(c,nil);", "onTick(a,nil);onTick(b,nil);", ""};
    for (const char* expected : frames) EXPECT_EQ(Frame(0.125f), expected);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 0u);
}

TEST_F(AIMessages, ADispatchStopsAtTheLimitOfAppendedMessages) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onBounce", "bounces = ( bounces or 0 ) + 1\nif bounces < 600 then this.sendEvent ( 'onBounce' ) end");
    ASSERT_NE(RunOnUser(model), nullptr);
    SendToUser("onBounce");
    LogRecorder log;
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(Eval("bounces"), "512");
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"New messages limit per frame reached, delaying some messages to next frame"});
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    // The rest arrives in the next frame.
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(Eval("bounces"), "600");
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(manager->GetQueue().GetCursor(), 0u);
}

TEST_F(AIMessages, DueDelayedMessagesCountInTheFrameLimit) {
    AIModel* model = NewModel("M");
    AddArgumentHandler(model, "onTick");
    AddHandler(model, "onBounce", Trace("bounce") + "\nthis.sendEvent ( 'onBounce' )");
    ASSERT_NE(RunOnUser(model), nullptr);
    manager->SetMaxEventBouncesPerFrame(4);
    for (const char* name : {"1", "2", "3", "4", "5", "6"}) {
        manager->PushStringArgument("onTick");
        manager->PushStringArgument(name);
        ASSERT_TRUE(manager->PostMessage(User(), String("M"), AIMessageManager::kMessageUserHandler, 0.1f));
    }
    SendToUser("onBounce");
    LogRecorder log;
    // Four fall due this frame; the other two wait, first in line, and no bounce finds room behind them.
    EXPECT_EQ(Frame(0.5f), "bounce;onTick(1,nil);onTick(2,nil);onTick(3,nil);onTick(4,nil);");
    EXPECT_EQ(manager->GetDelayedMessageCount(), 2u);
    EXPECT_EQ(Frame(0.0f), "bounce;onTick(5,nil);onTick(6,nil);bounce;");
    EXPECT_EQ(manager->GetDelayedMessageCount(), 0u);
}

TEST_F(AIMessages, TheQueuesHoldAtMostTheirCeilings) {
    AIModel* model = NewModel("M");
    AddArgumentHandler(model, "onTick");
    ASSERT_NE(RunOnUser(model), nullptr);
    const struct {
        uint32_t maxMessages;
        uint32_t maxBytes;
        uint32_t admitted;
        const char* warning;
    } cases[] = {
        {5, 0, 5, "AI message refused: the queue holds its most messages (5)"},
        // Each record here takes well under 100 bytes and more than 10 (delayed ones 4 more).
        {0, 1024, 0, "AI message refused: the queue holds its most bytes (1 KB)"},
    };
    for (const auto& test : cases) {
        manager->Clear();
        AIMessageManager::SetQueueLimits(test.maxMessages, test.maxBytes);
        LogRecorder log;
        uint32_t admitted = 0;
        for (int i = 0; i < 200; ++i) {
            manager->PushStringArgument("onTick");
            manager->PushStringArgument("x");
            const bool queued =
                i % 2 == 0 ? manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserHandler)
                           : manager->PostMessage(User(), String("M"), AIMessageManager::kMessageUserHandler, 9.0f);
            if (queued) ++admitted;
        }
        if (test.admitted != 0) {
            EXPECT_EQ(admitted, test.admitted);
        } else {
            EXPECT_GT(admitted, 10u);
            EXPECT_LT(admitted, 200u);
        }
        EXPECT_EQ(manager->GetQueuedMessageCount() + manager->GetDelayedMessageCount(), admitted);
        if (test.maxBytes != 0) {
            EXPECT_LE(manager->GetQueue().GetSize() + manager->GetDelayedQueue().GetSize(), test.maxBytes);
        }
        // Logged once in the frame, however many are refused; once again in the next frame.
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{test.warning});
        Frame(0.0f);
        for (int i = 0; i < 200; ++i) {
            manager->PushStringArgument("onTick");
            manager->PostMessage(User(), String("M"), AIMessageManager::kMessageUserHandler, 9.0f);
        }
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{test.warning, test.warning}));
    }
    AIMessageManager::SetQueueLimits(AIMessageManager::kDefaultMaxQueuedMessages,
                                     AIMessageManager::kDefaultMaxQueuedBytes);
}

TEST_F(AIMessages, WithPrioritizeAHandlersMessagesComeFirst) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onA", Trace("A") + "\nthis.sendEvent ( 'onC' )\nthis.sendEvent ( 'onD' )");
    for (const char* name : {"B", "C", "D"}) AddHandler(model, std::string("on") + name, Trace(name));
    ASSERT_NE(RunOnUser(model), nullptr);
    for (const bool prioritize : {false, true}) {
        manager->SetPrioritizeEventBounces(prioritize);
        SendToUser("onA");
        SendToUser("onB");
        EXPECT_TRUE(manager->Flush());
        EXPECT_EQ(TakeTrace(), prioritize ? "A;C;D;B;" : "A;B;C;D;");
    }
}

// A hook that starts a nested flush before each message, up to a depth, and checks that paused scenes get
// nothing during a dispatch.
struct NestingHook {
    int calls = 0;
    bool extracted = true;
    static bool Call(AIMessageManager& manager, void* data) {
        NestingHook* hook = static_cast<NestingHook*>(data);
        Buffer buffer;
        hook->extracted = hook->extracted && manager.ExtractObjectMessages(0, buffer);
        if (++hook->calls < 40) manager.Flush();
        return false;
    }
};

TEST_F(AIMessages, AtMost32FlushesNest) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onA", Trace("A"));
    ASSERT_NE(RunOnUser(model), nullptr);
    SendToUser("onA");
    NestingHook hook;
    manager->SetMessageHook(&NestingHook::Call, &hook);
    LogRecorder log;
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Too many recursive events flushing calls (max 32), ignored."});
    EXPECT_EQ(hook.calls, 32);
    EXPECT_FALSE(hook.extracted);
    EXPECT_EQ(TakeTrace(), "A;");
    EXPECT_FALSE(manager->IsDispatching());
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    manager->SetMessageHook(nullptr, nullptr);

    // Without a current game nothing is delivered.
    SendToUser("onA");
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    EXPECT_FALSE(manager->Flush());
    Kernel::GetInstance()->SetCurrentGame(game);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
}

TEST_F(AIMessages, StateChangesApplyInTheDispatch) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onGo", Trace("onGo") + "\nthis.walk ( )");
    AddState(model, "walk", Trace("walk"), Trace("walk_loop") + "\nthis.idle ( )", "");
    AddState(model, "idle", Trace("idle"), "", "");
    AIModelInstance* instance = RunOnUser(model);
    ASSERT_NE(instance, nullptr);
    // Asked by a handler: applied in the same dispatch.
    SendToUser("onGo");
    EXPECT_EQ(Frame(0.125f), "onGo;walk;");
    // Asked by onLoop: applied by the next frame's dispatch.
    User()->GetAIController()->Update();
    EXPECT_EQ(TakeTrace(), "walk_loop;");
    EXPECT_EQ(Text(model->GetStates().GetKeyAt(static_cast<uint32_t>(instance->GetCurrentState()))), "walk");
    EXPECT_EQ(Frame(0.125f), "idle;");
    EXPECT_EQ(Text(model->GetStates().GetKeyAt(static_cast<uint32_t>(instance->GetCurrentState()))), "idle");
}

TEST_F(AIMessages, ArgumentsAndAssignmentsArriveAsSent) {
    AIModel* model = NewModel("M");
    AddArgumentHandler(model, "onArgs");
    AddVariable(model, "speed", 1.0f);
    AIModelInstance* instance = RunOnUser(model);
    ASSERT_NE(instance, nullptr);
    // A nil argument arrives as nil whatever the slot held before.
    SendToUser("onArgs", {"1", "x"});
    manager->PushStringArgument("onArgs");
    manager->PushNilArgument();
    manager->PushBooleanArgument(true);
    manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserHandler);
    // Assignments: a declared variable takes the value; an undeclared one and a nil value change nothing and
    // the next message is delivered.
    const struct {
        const char* variable;
        bool isNil;
    } assignments[] = {{"nope", false}, {"speed", true}, {"speed", false}};
    for (const auto& assignment : assignments) {
        manager->PushStringArgument(assignment.variable);
        assignment.isNil ? manager->PushNilArgument() : manager->PushNumberArgument(7.0f);
        manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserVariable);
    }
    SendToUser("onArgs", {"after"});
    EXPECT_EQ(Frame(0.125f), "onArgs(1,x);onArgs(nil,true);onArgs(after,nil);");
    EXPECT_EQ(instance->FindVariable(String("speed"))->GetNumberValue(), 7.0f);
}

TEST_F(AIMessages, MessagesAboutDestroyedOrInactiveObjects) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onHit", Trace("hit"));
    AddHandler(model, "onSee", "local o = ...\ntrace = ( trace or '' ) .. type ( o ) .. ';'");
    ASSERT_NE(RunOnUser(model), nullptr);
    const uint32_t id = Game::kFirstRuntimeObjectID;
    Object* target = NewRuntimeObject(id, model);
    const auto send = [&](bool posted) {
        manager->PushStringArgument("onHit");
        EXPECT_TRUE(manager->SendMessage(target, String("M"), AIMessageManager::kMessageObjectHandler));
        manager->PushStringArgument("onSee");
        manager->PushObjectArgument(target);
        EXPECT_TRUE(posted ? manager->PostMessage(User(), String("M"), AIMessageManager::kMessageUserHandler, 0.0f)
                           : manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserHandler));
    };
    send(false);
    EXPECT_EQ(Frame(0.125f), "hit;userdata;");

    // An inactive object gets messages only when it asks for them.
    target->SetState(target->GetState() & ~kObjectStateActive);
    manager->PushStringArgument("onHit");
    manager->SendMessage(target, String("M"), AIMessageManager::kMessageObjectHandler);
    EXPECT_EQ(Frame(0.125f), "");
    target->SetFlags(target->GetFlags() | kObjectReceivesEventsWhenInactive);
    manager->PushStringArgument("onHit");
    manager->SendMessage(target, String("M"), AIMessageManager::kMessageObjectHandler);
    EXPECT_EQ(Frame(0.125f), "hit;");

    // Destroyed: its messages are dropped and arguments naming it arrive as no object, queued or posted.
    send(false);
    send(true);
    ASSERT_TRUE(game->DestroyRuntimeObject(id, false, false));
    EXPECT_EQ(Frame(0.125f), "nil;nil;");

    // A handle kept past its object (no clean-up ran) names nothing, even once its slot is taken again.
    const auto stale = [&] {
        Object gone;
        manager->PushStringArgument("onSee");
        manager->PushObjectArgument(&gone);
        manager->SendMessage(User(), String("M"), AIMessageManager::kMessageUserHandler);
    };
    stale();
    Object successor;
    EXPECT_EQ(Frame(0.125f), "nil;");
}

// Each message's handler is looked up when it is delivered, whatever the handlers before it did, and a
// failing one leaves the rest of the queue to run; string arguments arrive as sent whether they are met the
// first time, again, or are too long to be kept interned.
TEST_F(AIMessages, EachMessageFindsWhatTheHandlersBeforeItLeft) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onA",
               "local s = ...\n"
               "if s == 'bad' then error ( 'refused' ) end\n"
               "trace = ( trace or '' ) .. 'a' .. s .. tostring ( this == M ) .. ';'\n"
               "if s == 'swap' then\n"
               "  M.onA = function ( t ) trace = trace .. 'b' .. t .. tostring ( this == M ) .. ';' end\n"
               "  this = nil\n"
               "end");
    ASSERT_NE(RunOnUser(model), nullptr);
    const std::string longText(40, 'z');
    LogRecorder log;
    // Twice each: the second time a short string goes from its interned copy.
    for (const char* text : {"x", "bad", "y", "bad", longText.c_str(), "bad", "x"}) SendToUser("onA", {text});
    EXPECT_EQ(Frame(0.125f), "axtrue;aytrue;a" + longText + "true;axtrue;");
    EXPECT_EQ(lua_gettop(Lua()), 0);
    EXPECT_EQ(AIModelInstance::GetRunningCount(), 0u);

    // The handler that replaces itself and clears `this`: the next message runs the new one with `this` back.
    for (const char* text : {"swap", "x", "swap", longText.c_str()}) SendToUser("onA", {text});
    EXPECT_EQ(Frame(0.125f), "aswaptrue;bxtrue;bswaptrue;b" + longText + "true;");
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(lua_gettop(Lua()), 0);
}

// Messages a handler sends while the queue is delivered arrive in the same flush with their arguments,
// though the queue grows under the dispatch.
TEST_F(AIMessages, MessagesSentDuringTheFlushArriveWithTheirArguments) {
    AIModel* model = NewModel("M");
    AddHandler(model, "onFan",
               "for i = 1, 200 do this.sendEvent ( 'onLeaf', 'leaf' .. ( i % 3 ), i ) end\n" + Trace("fan"));
    AddHandler(model, "onLeaf", "local s, i = ...\nleaves = ( leaves or '' ) .. s .. ':' .. i .. ';'");
    ASSERT_NE(RunOnUser(model), nullptr);
    SendToUser("onFan");
    SendToUser("onFan");
    EXPECT_EQ(Frame(0.125f), "fan;fan;");
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 200; ++i) expected += "leaf" + std::to_string(i % 3) + ":" + std::to_string(i) + ";";
    }
    EXPECT_EQ(Eval("leaves"), expected);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
}

TEST(ObjectHandleTable, AHandleNamesItsObjectOnlyWhileItLives) {
    uint32_t handle = 0;
    {
        Object first;
        handle = first.GetHandle();
        EXPECT_EQ(ObjectHandleTable::Resolve(handle), &first);
    }
    EXPECT_EQ(ObjectHandleTable::Resolve(handle), nullptr);
    Object second;
    // The slot is reused under a new generation.
    EXPECT_EQ(second.GetHandle() & ObjectHandleTable::kMaxSlots, handle & ObjectHandleTable::kMaxSlots);
    EXPECT_NE(second.GetHandle(), handle);
    EXPECT_EQ(ObjectHandleTable::Resolve(handle), nullptr);
    EXPECT_EQ(ObjectHandleTable::Resolve(0), nullptr);
    EXPECT_EQ(ObjectHandleTable::Resolve(0xFFFFFFFFu), nullptr);
    EXPECT_FALSE(ObjectHandleTable::FreeStorage());
}

TEST_F(AIMessages, PausedScenesTakeTheirMessagesAndUsersTheirNewIDs) {
    SceneFactory* scenes = Kernel::GetInstance()->GetSceneFactory();
    Scene* paused = scenes->LoadScene(String("Scene\x80\xc0\xf2\x18"), String());
    Scene* other = scenes->LoadScene(String("Other"), String());
    Object inPaused;
    inPaused.SetID(5);
    inPaused.SetScene(paused);
    Object inOther;
    inOther.SetID(5);
    inOther.SetScene(other);
    GamePlayer user;
    user.SetUserID(1);
    const auto send = [&](const Object* object, uint8_t kind, float delay) {
        manager->PushStringArgument("onX");
        if (delay < 0.0f) return manager->SendMessage(object, String("M"), kind);
        return manager->PostMessage(object, String("M"), kind, delay);
    };
    ASSERT_TRUE(send(&inPaused, AIMessageManager::kMessageObjectHandler, -1.0f));
    ASSERT_TRUE(send(&inOther, AIMessageManager::kMessageObjectHandler, -1.0f));
    ASSERT_TRUE(send(&inPaused, AIMessageManager::kMessageObjectStateChange, 0.5f));
    manager->PushStringArgument("onX");
    ASSERT_TRUE(manager->SendMessage(&user, String("M"), AIMessageManager::kMessageUserHandler));
    manager->PushStringArgument("onX");
    ASSERT_TRUE(manager->PostMessage(&user, String("M"), AIMessageManager::kMessageUserHandler, 1.0f));
    // Each record here is 27 bytes long.
    const uint32_t recordSize = 27;
    const std::string pausedRecord = Bytes(manager->GetQueue()).substr(0, recordSize);

    Buffer buffer;
    ASSERT_TRUE(manager->ExtractObjectMessages(paused->GetID(), buffer));
    EXPECT_EQ(manager->GetQueuedMessageCount(), 2u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 1u);
    // A delay of 0 in front of the record taken from this frame's queue, then the delayed one.
    ASSERT_EQ(buffer.GetSize(), 2 * (4 + recordSize));
    EXPECT_EQ(Bytes(buffer).substr(0, 4 + recordSize), std::string(4, '\0') + pausedRecord);
    float delay = 0.0f;
    std::memcpy(&delay, buffer.GetData() + 4 + recordSize, 4);
    EXPECT_EQ(delay, 0.5f);

    // Resumed: the messages rejoin the delayed queue in delay order.
    manager->Clear();
    ASSERT_TRUE(manager->MergeDelayedMessages(buffer));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(manager->GetDelayedMessageCount(), 2u);
    manager->UpdateDelayedMessages(0.125f);
    EXPECT_EQ(Bytes(manager->GetQueue()), pausedRecord);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 1u);

    // New user ids, in both queues; other targets keep theirs.
    manager->Clear();
    manager->PushStringArgument("onX");
    manager->SendMessage(&user, String("M"), AIMessageManager::kMessageUserHandler);
    manager->PushStringArgument("onX");
    manager->PostMessage(&user, String("M"), AIMessageManager::kMessageUserHandler, 1.0f);
    send(&inOther, AIMessageManager::kMessageObjectHandler, -1.0f);
    manager->RemapUserID(1, 9);
    uint32_t target = 0;
    std::memcpy(&target, manager->GetQueue().GetData() + 3, 4);
    EXPECT_EQ(target, 9u);
    std::memcpy(&target, manager->GetDelayedQueue().GetData() + 4 + 3, 4);
    EXPECT_EQ(target, 9u);
    uint32_t sceneID = 0;
    std::memcpy(&sceneID, manager->GetQueue().GetData() + manager->GetQueue().GetSize() - recordSize + 3, 4);
    EXPECT_EQ(sceneID, other->GetID());

    inPaused.SetScene(nullptr);
    inOther.SetScene(nullptr);
    paused->Release();
    other->Release();
}

TEST_F(AIMessages, PeerRecordsAreCheckedAndReachUserHandlersOnly) {
    AIModel* model = NewModel("Folder/M");
    AddArgumentHandler(model, "onInit");
    AddArgumentHandler(model, "onPeer", kAIHandlerFlagUser);
    AIModelInstance* instance = RunOnUser(model);
    ASSERT_NE(instance, nullptr);
    instance->Initialize();
    EXPECT_EQ(TakeTrace(), "onInit(nil,nil);");
    Object live;

    RecordBytes numbers;
    numbers.U8(2).U8(0xFB).U8(3).U8(200);
    RecordBytes more;
    more.U8(4).U16(0xFED4).U8(5).U16(60000).U8(6).U32(static_cast<uint32_t>(-70000)).U8(7).U32(3000000);
    RecordBytes object;
    object.U8(10).U32(live.GetHandle()).U8(1).U8(1);
    const std::string accepted[] = {
        // A built-in event is not a peer's to call; the model may be named with its folder.
        UserHandlerRecord(1, "M", "onInit", 0, ""),
        UserHandlerRecord(1, "Folder/M", "onPeer", 2, numbers.bytes),
        UserHandlerRecord(1, "M", "onPeer", 4, more.bytes),
        // Object references from a peer name nothing here.
        UserHandlerRecord(1, "M", "onPeer", 2, object.bytes),
        // The name ends at its first zero: what follows it, a '/' included, is not read.
        UserHandlerRecord(1, std::string("Folder/M\0/X", 11), "onPeer", 0, ""),
    };
    std::string all;
    for (const std::string& record : accepted) all += record;
    LogRecorder log;
    EXPECT_EQ(manager->AppendPeerMessages(reinterpret_cast<const uint8_t*>(all.data()), static_cast<uint32_t>(all.size())),
              5u);
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(Frame(0.125f), "onPeer(-5,200);onPeer(-300,60000);onPeer(nil,true);onPeer(nil,nil);");

    const std::string valid = UserHandlerRecord(1, "M", "onPeer", 0, "");
    RecordBytes noArguments;
    noArguments.U8(17).U32(1).Text("M").U8(0);
    RecordBytes unterminated;
    unterminated.U8(17).U32(1).U32(2).U8('M').U8('M').U8(1).StringArgument("onPeer");
    const std::string refused[] = {
        UserHandlerRecord(1, "M", "idle", 0, "", AIMessageManager::kMessageUserStateChange),
        UserHandlerRecord(1, "M", "onPeer", 0, "", AIMessageManager::kMessageSceneHandler),
        UserHandlerRecord(1, "M", "onPeer", 0, "", 17 | AIMessageManager::kMessageFromPeer),
        UserHandlerRecord(1, "M", "onPeer", 1, std::string(1, '\x0B')),
        UserHandlerRecord(1, "M", "onPeer", 1, std::string("\x09\x05\x00\x00\x00", 5)),
        UserHandlerRecord(1, "M", std::string(AIMessageManager::kMaxNameLength + 1, 'n'), 0, ""),
        UserHandlerRecord(1, "M", "", 0, ""),
        // Bytes behind the arguments the count announces.
        UserHandlerRecord(1, "M", "onPeer", 0, std::string(1, '\0')),
        noArguments.Record(),
        unterminated.Record(),
    };
    for (const std::string& record : refused) {
        log.Clear();
        EXPECT_EQ(manager->AppendPeerMessages(reinterpret_cast<const uint8_t*>(record.data()),
                                              static_cast<uint32_t>(record.size())),
                  0u);
        EXPECT_EQ(log.Warnings(),
                  std::vector<std::string>{"AI message from a peer refused: not a well-formed handler call"});
    }
    // A size passing the bytes stops the walk; what came before stays.
    log.Clear();
    const std::string cut = valid + valid.substr(0, valid.size() - 1);
    EXPECT_EQ(manager->AppendPeerMessages(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<uint32_t>(cut.size())),
              1u);
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"AI messages from a peer refused: a record passes the bytes received"});
    EXPECT_EQ(Frame(0.125f), "onPeer(nil,nil);");
}

TEST_F(AIMessages, MutatedPeerRecordsRunClean) {
    AIModel* model = NewModel("M");
    AddArgumentHandler(model, "onPeer", kAIHandlerFlagUser);
    AddArgumentHandler(model, "onInit");
    ASSERT_NE(RunOnUser(model), nullptr);
    RecordBytes arguments;
    arguments.U8(8).U32(0x3F800000).StringArgument("text").U8(10).U32(1).U8(2).U8(7).U8(0);
    const std::string seed = UserHandlerRecord(1, "M", "onPeer", 5, arguments.bytes) +
                             UserHandlerRecord(1, "M", "onInit", 0, "");
    std::mt19937 random(25);
    LogRecorder log;
    for (int i = 0; i < 1000; ++i) {
        std::string bytes = seed;
        const int mutations = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < mutations; ++m) bytes[random() % bytes.size()] = static_cast<char>(random());
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        manager->AppendPeerMessages(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        if (i % 10 == 0) manager->Flush();
    }
    manager->Flush();
    TakeTrace();
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
}

}  // namespace
