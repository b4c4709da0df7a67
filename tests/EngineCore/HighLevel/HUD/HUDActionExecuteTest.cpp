// The HUD action interpreter: the timing of waiting commands, restarts, calls with and without waiting, timers,
// AI events sent only to a scene object or a user, finishing that always ends, and the easing curves.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDInterpolate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// Drives HUD actions through time and checks when they wait, go on and end. Some tests call
// Execute directly through Step, which isolates one action; others start actions with CallAction
// and advance them with the tree's Update, which is needed where actions wait for or finish one
// another. Cursor visibility serves as the marker in many tests: a command that changes it is
// placed after the command under test, so the cursor shows whether execution got that far. The
// event test works on the tree of a real game user, and the curve test calls HUDInterpolate alone,
// without a tree.
class HUDActionExecuteTest : public TreeFixture {
protected:
    // Steps the action once; done as Execute reports it.
    static bool Step(HUDAction* action, float dt) {
        // Starts as true, so that a waiting command passes the EXPECT_FALSE checks only if Execute
        // really writes false.
        bool done = true;
        EXPECT_TRUE(action->Execute(dt, done));
        return done;
    }
};

TEST_F(HUDActionExecuteTest, ASleepEndsOneCallAfterItsTimeIsReached) {
    HUDAction* action = tree->NewAction(nullptr);
    // The time is in milliseconds while Execute takes seconds: two steps of 0.05 reach the 100,
    // but that second call still counts as waiting.
    Command(action, kCommandTypeSleep, {100});
    Command(action, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
    ASSERT_TRUE(action->Reset());
    EXPECT_FALSE(Step(action, 0.05f));
    EXPECT_FLOAT_EQ(action->elapsedTime, 0.05f);
    EXPECT_FALSE(Step(action, 0.05f));
    EXPECT_TRUE(tree->IsCursorVisible());
    EXPECT_TRUE(Step(action, 0.05f)) << "the next command runs in the third call and the code ends";
    EXPECT_FALSE(tree->IsCursorVisible());
    // Reaching the end rewinds the action and clears its time, so it can run again from its first
    // command.
    EXPECT_EQ(action->GetReadPosition(), 0u);
    EXPECT_EQ(action->elapsedTime, 0.0f);

    HUDAction* instant = tree->NewAction(nullptr);
    Command(instant, kCommandTypeSleep, {0});
    Command(instant, kCommandTypeSetCursorVisible, {Arg::Boolean(true)});
    EXPECT_TRUE(Step(instant, 0.05f)) << "a sleep of 0 does not wait";
    EXPECT_TRUE(tree->IsCursorVisible());
}

TEST_F(HUDActionExecuteTest, StrayBytesArePassedAndRestartStartsOver) {
    HUDAction* action = tree->NewAction(nullptr);
    // These bytes stand in front of the commands added below, so the interpreter has to get past
    // them before it finds the first real command.
    const uint8_t stray[] = {1, 0xFF, 0xFF, 0, 200};
    ASSERT_TRUE(action->SetByteCode(stray, sizeof(stray)));
    Command(action, kCommandTypeSetCursorPosition, {0.5f, 0.25f});
    // A restart rewinds to position 0 and hands the frame back with `done` false. If it looped on
    // inside the same call, this code would never return from Execute.
    Command(action, kCommandTypeRestart);
    Command(action, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
    EXPECT_FALSE(Step(action, 0.1f));
    EXPECT_EQ(action->GetReadPosition(), 0u);
    EXPECT_EQ(tree->GetCursorPosition().x, 0.5f);
    EXPECT_EQ(tree->GetCursorPosition().y, 0.25f);
    EXPECT_TRUE(tree->IsCursorVisible()) << "nothing after the restart ran";
    action->SetPaused(true);
    // The cursor is moved by hand, so a paused action that ran anyway would show itself by putting
    // it back to 0.5.
    tree->SetCursorPosition(Vector2(0.0f, 0.0f));
    EXPECT_FALSE(Step(action, 0.1f));
    EXPECT_EQ(tree->GetCursorPosition().x, 0.0f) << "paused";
}

TEST_F(HUDActionExecuteTest, ACallWaitsOnlyForATargetThatRuns) {
    HUDAction* target = tree->NewAction("target");
    Command(target, kCommandTypeSleep, {100});
    HUDAction* caller = tree->NewAction(nullptr);
    // After the handle and the wait flag, the remaining arguments become the target's call
    // arguments, here the number 5 and the text "five".
    Command(caller, kCommandTypeCallAction, {Arg::Handle(target->GetHandle()), Arg::Boolean(true), 5.0f, "five"});
    Command(caller, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
    ASSERT_TRUE(tree->CallAction(caller));
    int updates = 0;
    // The limit of 10 updates lets the test fail instead of hanging if the caller never goes on.
    while (tree->IsCursorVisible() && updates < 10) {
        // Taken before the update, because the target may end during it. The caller may go on only
        // in an update that the target did not enter running.
        const bool targetRan = target->IsRunning();
        EXPECT_TRUE(tree->Update(0.05f));
        ++updates;
        if (updates == 1) {
            EXPECT_TRUE(target->IsRunning()) << "called";
        }
        EXPECT_FALSE(!tree->IsCursorVisible() && targetRan) << "went on while the target ran";
    }
    EXPECT_FALSE(tree->IsCursorVisible());
    EXPECT_FALSE(target->IsRunning());
    // The target's 100 ms need two updates of 0.05 s and its sleep ends one call later, so fewer
    // than three would mean that the caller did not wait.
    EXPECT_GE(updates, 3);
    ASSERT_EQ(target->GetCallArgumentCount(), 2u);
    EXPECT_EQ(target->GetCallArgumentType(0), kValueKindNumber);
    EXPECT_EQ(target->GetCallArgumentType(1), kValueKindString);
    EXPECT_STREQ(reinterpret_cast<const char*>(target->GetCallArgumentValue(1).GetData()), "five");

    // No wait for an action without code, nor for one of another tree.
    HUDTree* other = NewTree();
    HUDAction* foreign = other->NewAction(nullptr);
    Command(foreign, kCommandTypeSleep, {100});
    // The foreign action must really be running; otherwise the lack of a wait would only show that
    // it was idle, not that its tree matters.
    ASSERT_TRUE(other->CallAction(foreign));
    for (HUDAction* absent : {tree->NewAction(nullptr), foreign}) {
        HUDAction* quick = tree->NewAction(nullptr);
        Command(quick, kCommandTypeCallAction, {Arg::Handle(absent->GetHandle()), Arg::Boolean(true)});
        Command(quick, kCommandTypeSetCursorVisible, {Arg::Boolean(true)});
        // Hidden again for each target, so that the visible cursor proves that the command after
        // the call ran.
        tree->SetCursorVisible(false);
        ASSERT_TRUE(quick->Reset());
        EXPECT_TRUE(Step(quick, 0.05f));
        EXPECT_TRUE(tree->IsCursorVisible());
    }
    other->Release();
}

TEST_F(HUDActionExecuteTest, ACallReplacesTheTargetsArgumentsEvenWhenRefused) {
    HUDAction* target = tree->NewAction(nullptr);
    Command(target, kCommandTypeSleep, {1000});
    target->AddNumberCallArgument(1.0f);
    target->AddNumberCallArgument(2.0f);
    ASSERT_TRUE(tree->CallAction(target));
    // Brings the running target to 0.2 s, well inside its sleep of 1000 ms, so a rewind by the
    // second call would show in elapsedTime.
    EXPECT_TRUE(tree->Update(0.2f));
    HUDAction* caller = tree->NewAction(nullptr);
    // The target is already running, so it is not started again, yet its two arguments 1 and 2
    // give way to the single 9.
    Command(caller, kCommandTypeCallAction, {Arg::Handle(target->GetHandle()), Arg::Boolean(false), 9.0f});
    ASSERT_TRUE(caller->Reset());
    EXPECT_TRUE(Step(caller, 0.05f));
    ASSERT_EQ(target->GetCallArgumentCount(), 1u);
    float value = 0.0f;
    std::memcpy(&value, target->GetCallArgumentValue(0).GetData(), 4);
    EXPECT_EQ(value, 9.0f);
    EXPECT_FLOAT_EQ(target->elapsedTime, 0.2f) << "not rewound";
}

TEST_F(HUDActionExecuteTest, StartTimerResumesAPausedTimerAndRestartsOthers) {
    HUDTimer* paused = tree->NewTimer(nullptr);
    HUDTimer* running = tree->NewTimer(nullptr);
    // The timer states are set by hand and the tree is never updated here, so `elapsed` changes
    // only through the commands and can be compared exactly.
    paused->flags = HUDTimer::kPaused;
    paused->elapsed = 0.4f;
    running->flags = HUDTimer::kRunning;
    running->elapsed = 0.4f;
    HUDAction* action = tree->NewAction(nullptr);
    Command(action, kCommandTypeStartTimer, {Arg::Handle(paused->GetHandle())});
    Command(action, kCommandTypeStartTimer, {Arg::Handle(running->GetHandle())});
    ASSERT_TRUE(action->Reset());
    EXPECT_TRUE(Step(action, 0.0f));
    EXPECT_EQ(paused->flags, HUDTimer::kRunning);
    EXPECT_EQ(paused->elapsed, 0.4f);
    EXPECT_EQ(running->flags, HUDTimer::kRunning);
    EXPECT_EQ(running->elapsed, 0.0f);

    // Pausing replaces the running flag instead of adding to it, and stopping leaves no flag at
    // all.
    HUDAction* pause = tree->NewAction(nullptr);
    Command(pause, kCommandTypePauseTimer, {Arg::Handle(running->GetHandle())});
    Command(pause, kCommandTypeStopTimer, {Arg::Handle(paused->GetHandle())});
    EXPECT_TRUE(Step(pause, 0.0f));
    EXPECT_EQ(running->flags, HUDTimer::kPaused);
    EXPECT_EQ(paused->flags, 0u);
}

TEST_F(HUDActionExecuteTest, EventsGoOnlyToASceneObjectOrAUser) {
    Game* game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    game->Start();
    // The current game has to be set before the actions run, since the second one finds its user
    // through kRuntimeValueCurrentUser.
    Kernel::GetInstance()->SetCurrentGame(game);
    GamePlayer* user = game->GetPlayer(game->GetLocalUserID());
    ASSERT_NE(user, nullptr);
    HUDTree* userTree = user->GetHUDTree();
    AIMessageManager* messages = game->GetMessageManager();
    // Counted beforehand because the started game may already have messages waiting; the checks
    // compare only the difference.
    const uint32_t queued = messages->GetQueuedMessageCount();
    HUDElement* component = userTree->NewComponent(kComponentTypeLabel, nullptr);

    HUDAction* action = userTree->NewAction(nullptr);
    // Three targets of the wrong kind: no object at all, a component where a user is wanted, and a
    // user where a scene object is wanted. Each is refused with a warning that names the AI, and
    // nothing is queued.
    Command(action, kCommandTypeSendEventToObject, {Arg::Handle(0), "Model", "onThing", 1.0f});
    Command(action, kCommandTypeSendEventToUser, {Arg::Handle(component->GetHandle()), "Other", "onThing"});
    Command(action, kCommandTypeSendEventToObject, {Arg::Handle(user->GetHandle()), "Third", "onThing"});
    Command(action, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
    ASSERT_TRUE(action->Reset());
    EXPECT_TRUE(Step(action, 0.0f));
    EXPECT_TRUE(Warned("5:Could not send message to ai : \"Model\""));
    EXPECT_TRUE(Warned("5:Could not send message to ai : \"Other\""));
    EXPECT_TRUE(Warned("5:Could not send message to ai : \"Third\"")) << "a user is no scene object";
    EXPECT_FALSE(userTree->IsCursorVisible()) << "goes on after a refused event";
    EXPECT_EQ(messages->GetQueuedMessageCount(), queued);

    // Drops the three expected warnings, so that the check for an empty list speaks for this event
    // alone.
    Warnings().clear();
    HUDAction* ping = userTree->NewAction(nullptr);
    Command(ping, kCommandTypeSendEventToUser,
            {Arg::Runtime(kRuntimeValueCurrentUser), "Folder/Model", "onPing", 7, "seven", Arg::Boolean(true)});
    ASSERT_TRUE(ping->Reset());
    EXPECT_TRUE(Step(ping, 0.0f));
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(messages->GetQueuedMessageCount(), queued + 1);
    // Cleared before the release, so that the kernel no longer names a game this test has given
    // up.
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
}

TEST_F(HUDActionExecuteTest, FinishingAlwaysEnds) {
    // An action finishing itself runs the rest of its code at once and leaves the running list.
    HUDAction* self = tree->NewAction(nullptr);
    // Finishing may neither wait for the sleep nor obey the restart at the end of the code; either
    // would keep this action alive after the one update.
    Command(self, kCommandTypeFinishAction, {Arg::Handle(self->GetHandle())});
    Command(self, kCommandTypeSleep, {1000});
    Command(self, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
    Command(self, kCommandTypeRestart);
    ASSERT_TRUE(tree->CallAction(self));
    EXPECT_TRUE(tree->Update(0.01f));
    EXPECT_FALSE(tree->IsCursorVisible());
    EXPECT_FALSE(self->IsRunning());

    // Two actions that finish each other and start over, and one waiting for itself.
    HUDAction* first = tree->NewAction(nullptr);
    HUDAction* second = tree->NewAction(nullptr);
    Command(first, kCommandTypeFinishAction, {Arg::Handle(second->GetHandle())});
    Command(first, kCommandTypeRestart);
    Command(second, kCommandTypeFinishAction, {Arg::Handle(first->GetHandle())});
    Command(second, kCommandTypeRestart);
    HUDAction* waiter = tree->NewAction(nullptr);
    // Handle 0 names no action, so there is nothing to start and the waiter goes on to the call on
    // itself.
    Command(waiter, kCommandTypeCallAction, {Arg::Handle(0), Arg::Boolean(false)});
    Command(waiter, kCommandTypeCallAction, {Arg::Handle(waiter->GetHandle()), Arg::Boolean(true)});
    for (HUDAction* action : {first, second, waiter}) ASSERT_TRUE(tree->CallAction(action));
    // That each update returns is the point here: `first` and `second` must not finish each other
    // without end.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tree->Update(0.01f));
    // Has to empty the running list although two actions restart and the third waits for itself.
    tree->FinishAllActions(false);
    EXPECT_EQ(tree->GetRunningActionCount(), 0u);
}

// HUDInterpolate gives the share of the remaining way that a step covers. For the power and root
// curves this is (f(t1) - f(t0)) / (1 - f(t0)), with the times divided by the duration. Power2
// from 0.5 to 0.75 gives (0.5625 - 0.25) / 0.75 = 0.416667. A caller can therefore apply it to the
// current value without keeping the starting one.
TEST(HUDInterpolate, CurvesMatchTheirValues) {
    struct Case {
        uint8_t type;
        float t0;
        float t1;
        float duration;
        float expected;
    };
    // The springs end close to 1 but not exactly on it. A duration of 0 and the types 0 and 14
    // give 0, so no movement.
    const Case cases[] = {
        {kInterpolatorTypeLinear, 0.5f, 0.75f, 1.0f, 0.5f},
        {kInterpolatorTypePower2, 0.5f, 0.75f, 1.0f, 0.416667f},
        {kInterpolatorTypePower3, 0.5f, 0.75f, 1.0f, 0.339286f},
        {kInterpolatorTypePower4, 0.5f, 0.75f, 1.0f, 0.270833f},
        {kInterpolatorTypeRoot2, 0.5f, 0.75f, 1.0f, 0.542582f},
        {kInterpolatorTypeRoot3, 0.5f, 0.75f, 1.0f, 0.556762f},
        {kInterpolatorTypeRoot4, 0.5f, 0.75f, 1.0f, 0.563837f},
        {kInterpolatorTypePower2, 0.0f, 0.5f, 1.0f, 0.25f},
        {kInterpolatorTypeRoot3, 0.0f, 2.0f, 2.0f, 1.0f},
        {kInterpolatorTypeSpring1, 0.0f, 1.0f, 1.0f, 1.0000138f},
        {kInterpolatorTypeSpring2, 0.0f, 1.0f, 1.0f, 0.9999868f},
        {kInterpolatorTypeSpring1, 0.5f, 0.75f, 1.0f, 1.11f},
        {kInterpolatorTypeLinear, 0.5f, 0.75f, 0.0f, 0.0f},
        {0, 0.5f, 0.75f, 1.0f, 0.0f},
        {14, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " from " << c.t0 << " to " << c.t1);
        // The value 1.11 is given to two decimals only, so that case gets a wider tolerance; the
        // others must match to 1e-5.
        EXPECT_NEAR(HUDInterpolate(c.type, c.t0, c.t1, c.duration), c.expected, c.expected == 1.11f ? 0.01f : 1e-5f);
    }
}

}  // namespace
