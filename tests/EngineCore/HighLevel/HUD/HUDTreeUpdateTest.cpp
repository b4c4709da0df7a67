// The HUD tree's frame: which actions and timers an update steps, when stopped and finished actions leave the
// running list, and the aspect factor the viewport gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDInterpolate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// The tests call actions, advance the tree by chosen frame times and check what ran in which
// frame. Actions leave their trace in the cursor's position, in its visibility or in a component's
// position and opacity, which the tests read back. Groups of small cases share one fixture: each
// case is a lambda, and the tree is cleared before it runs. A derived fixture adds actions that
// interpolate over time, and works out the expected values by stepping the same sums by hand. The
// last test checks the aspect factor against the render target's size.
class HUDTreeUpdateTest : public TreeFixture {
public:
    // Public for the cases of the scheduling table.
    using TreeFixture::tree;
    // An action that moves the cursor's x to the mark, then sleeps for the milliseconds (none for 0).
    HUDAction* Marker(float mark, int sleepMs = 0) {
        HUDAction* action = tree->NewAction(nullptr);
        // The cursor command takes no time, so the mark shows in the first frame that steps the
        // action. The sleep after it keeps the action running; without one it ends in that same
        // frame.
        Command(action, kCommandTypeSetCursorPosition, {mark, 0.0f});
        if (sleepMs > 0) Command(action, kCommandTypeSleep, {sleepMs});
        return action;
    }
    float Mark() const { return tree->GetCursorPosition().x; }
    // A case of a table: its name and what it runs on the fixture, the tree cleared, the cursor shown at 0.
    template <typename Fixture>
    struct Case {
        const char* name;
        std::function<void(Fixture&)> run;
    };
    // The array is taken by reference, so its length comes from its type and a table can grow
    // without a count to keep in step.
    template <typename Fixture, size_t N>
    static void RunCases(Fixture& fixture, const Case<Fixture> (&cases)[N]) {
        for (const Case<Fixture>& c : cases) {
            SCOPED_TRACE(c.name);
            // Actions left by the case before, many of them in a one-second sleep, would otherwise
            // run on into this one. The cursor is put back to 0 as well, so a mark can come only
            // from the case itself.
            fixture.tree->Clear();
            fixture.tree->SetCursorPosition(Vector2(0.0f, 0.0f));
            fixture.tree->SetCursorVisible(true);
            // A failed ASSERT inside the lambda returns from the lambda alone, so the remaining
            // cases of the table still run.
            c.run(fixture);
        }
    }
};

TEST_F(HUDTreeUpdateTest, SchedulingFollowsTheFrame) {
    const Case<HUDTreeUpdateTest> cases[] = {
        {"a running action is not called again nor rewound",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             ASSERT_TRUE(t.tree->CallAction(action));
             EXPECT_TRUE(t.tree->Update(0.3f));
             // The refused call must leave the run as it is: a rewind would put the elapsed time
             // and the read position back to 0.
             EXPECT_FALSE(t.tree->CallAction(action));
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.3f);
             EXPECT_NE(action->GetReadPosition(), 0u);
             EXPECT_FALSE(t.tree->CallAction(t.tree->NewAction(nullptr))) << "no commands";
         }},
        {"a deferred stop before the walk reaches it removes it unrun",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             ASSERT_TRUE(t.tree->CallAction(action));
             t.tree->StopAction(action, true);
             // Asking again adds no second entry to the stop list, hence the count of 1.
             t.tree->StopAction(action, true);
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 1u);
             // The walk finds the action on the stop list at its turn and takes it off both lists
             // without running it, so the mark stays at 0.
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_EQ(t.Mark(), 0.0f);
             EXPECT_FALSE(action->IsRunning());
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 0u);
         }},
        {"a deferred stop after it ran removes it at the end of the update",
         [](HUDTreeUpdateTest& t) {
             HUDAction* first = t.Marker(1.0f, 1000);
             HUDAction* stopper = t.tree->NewAction(nullptr);
             // The stopper was called second, so the other action has already had its turn when
             // this command asks for its stop. The walk does not come back to it, and the removal
             // falls to the end of the update.
             Command(stopper, kCommandTypeStopAction, {Arg::Handle(first->GetHandle())});
             Command(stopper, kCommandTypeSleep, {1000});
             ASSERT_TRUE(t.tree->CallAction(first));
             ASSERT_TRUE(t.tree->CallAction(stopper));
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_EQ(t.Mark(), 1.0f) << "it ran";
             EXPECT_FALSE(first->IsRunning());
             EXPECT_TRUE(stopper->IsRunning());
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 0u);
         }},
        {"an immediate stop takes it off both lists",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             ASSERT_TRUE(t.tree->CallAction(action));
             t.tree->StopAction(action, true);
             // The immediate stop also clears the deferred request. Left behind, that entry would
             // name an action that no longer runs.
             t.tree->StopAction(action, false);
             EXPECT_FALSE(action->IsRunning());
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 0u);
         }},
        {"finishing all, deferred, between updates runs them to the end; the next update removes them unrun",
         [](HUDTreeUpdateTest& t) {
             HUDAction* first = t.tree->NewAction(nullptr);
             Command(first, kCommandTypeSleep, {1000});
             Command(first, kCommandTypeSetCursorPosition, {3.0f, 0.0f});
             HUDAction* second = t.tree->NewAction(nullptr);
             Command(second, kCommandTypeSleep, {500});
             // The second action hides the cursor instead of moving it, so each of the two leaves
             // a trace of its own.
             Command(second, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
             ASSERT_TRUE(t.tree->CallAction(first));
             ASSERT_TRUE(t.tree->CallAction(second));
             EXPECT_TRUE(t.tree->Update(0.1f));
             // Only 0.1 seconds have passed, yet the rest of each sleep is skipped and the
             // commands after it run at once. Both actions remain on the running list until the
             // next update takes them off.
             t.tree->FinishAllActions(true);
             EXPECT_EQ(t.Mark(), 3.0f);
             EXPECT_FALSE(t.tree->IsCursorVisible());
             EXPECT_EQ(t.tree->GetRunningActionCount(), 2u);
             // Moved off 3, so that a second run of the first action would show.
             t.tree->SetCursorPosition(Vector2(0.0f, 0.0f));
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_EQ(t.Mark(), 0.0f) << "not run again";
             EXPECT_EQ(t.tree->GetRunningActionCount(), 0u);
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 0u);
         }},
        {"a one-second timer updated by 0.6 twice ticks once, restarts from 0 and runs its action at once",
         [](HUDTreeUpdateTest& t) {
             HUDTimer* timer = t.tree->NewTimer(nullptr);
             timer->flags = HUDTimer::kRunning;
             timer->onTickAction = t.Marker(5.0f);
             EXPECT_TRUE(t.tree->Update(0.6f));
             EXPECT_EQ(t.Mark(), 0.0f);
             // The elapsed time reaches 1.2 and the timer ticks. The mark already shows after this
             // update, so the timers are stepped before the actions are walked.
             EXPECT_TRUE(t.tree->Update(0.6f));
             EXPECT_EQ(timer->elapsed, 0.0f);
             EXPECT_EQ(t.Mark(), 5.0f);
             EXPECT_FALSE(timer->onTickAction->IsRunning()) << "it ended in the same update";
         }},
        {"a tick does not restart an action that runs",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             HUDTimer* timer = t.tree->NewTimer(nullptr);
             timer->flags = HUDTimer::kRunning;
             timer->tickTime = 0.1f;
             timer->onTickAction = action;
             ASSERT_TRUE(t.tree->CallAction(action));
             EXPECT_TRUE(t.tree->Update(0.3f));
             EXPECT_TRUE(t.tree->Update(0.2f));
             // The timer ticks in both updates, as 0.3 and 0.2 each exceed its 0.1. The sleep
             // still counts 0.3 + 0.2 = 0.5; a restart at the second tick would leave 0.2.
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.5f);
         }},
        {"an action started by another first runs in the next update",
         [](HUDTreeUpdateTest& t) {
             HUDAction* called = t.Marker(7.0f);
             HUDAction* caller = t.tree->NewAction(nullptr);
             Command(caller, kCommandTypeCallAction, {Arg::Handle(called->GetHandle()), Arg::Boolean(false)});
             // Only the caller is started here. It puts the other action on the running list
             // during the walk, and that walk does not go on to the newcomer.
             ASSERT_TRUE(t.tree->CallAction(caller));
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_TRUE(called->IsRunning());
             EXPECT_EQ(t.Mark(), 0.0f);
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_EQ(t.Mark(), 7.0f);
         }},
        {"nothing advances while the Kernel stops (last: the flag stays up)",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             HUDTimer* timer = t.tree->NewTimer(nullptr);
             timer->flags = HUDTimer::kRunning;
             ASSERT_TRUE(t.tree->CallAction(action));
             // Read before the request, to show that the refused update is not counted either.
             const uint32_t updates = t.tree->GetUpdateCount();
             // The tree cannot take this request back, so a case placed after this one would find
             // every update refused.
             Kernel::GetInstance()->RequestShutdown();
             EXPECT_FALSE(t.tree->Update(0.5f));
             EXPECT_EQ(t.Mark(), 0.0f);
             EXPECT_EQ(timer->elapsed, 0.0f);
             EXPECT_EQ(action->GetReadPosition(), 0u);
             EXPECT_EQ(t.tree->GetUpdateCount(), updates);
         }},
    };
    RunCases<HUDTreeUpdateTest>(*this, cases);
}

TEST_F(HUDTreeUpdateTest, PausingHoldsTheRunningActionsOnly) {
    HUDAction* action = Marker(1.0f, 1000);
    ASSERT_TRUE(tree->CallAction(action));
    // The pause marks the actions running at this moment and is no state of the tree, so one
    // called later runs as usual.
    tree->PauseAllActions();
    HUDAction* later = Marker(2.0f);
    ASSERT_TRUE(tree->CallAction(later));
    EXPECT_TRUE(tree->Update(0.1f));
    EXPECT_EQ(Mark(), 2.0f) << "started after the pause";
    EXPECT_EQ(action->GetReadPosition(), 0u);
    tree->ResumeAllActions();
    EXPECT_TRUE(tree->Update(0.1f));
    // Only the frame after the resume counts: 0.1, not 0.2.
    EXPECT_FLOAT_EQ(action->elapsedTime, 0.1f);
}

// Actions waiting on a Sleep or an interpolation are stepped together in one loop; what happens to one between
// frames or during another's step must land exactly as it would when each runs its own code in start order.
class HUDTreeWaitingLoopTest : public HUDTreeUpdateTest {
public:
    // An action moving the component's position to (x, y) percent along the linear curve.
    HUDAction* Mover(HUDElement* component, float x, float y, int ms) {
        HUDAction* action = tree->NewAction(nullptr);
        // The percentages map onto positions from -1 to 1: 0 gives -1, 50 gives 0 and 100 gives 1.
        Command(action, kCommandTypeInterpolatePosition,
                {Arg::Handle(component->GetHandle()), x, y, kInterpolatorTypeLinear, ms});
        return action;
    }
    // A linear step as the interpolation takes it: the share of the time left that dt covers.
    static float LinearStep(float value, float target, float& elapsed, float dt, float duration) {
        // The end is capped at the duration, so a long frame lands on the target and not past it.
        // Some time must be left when this is called, since the next line divides by it.
        const float t1 = std::min(elapsed + dt, duration);
        // The share is of the way still to go, measured from the current value, so a change made
        // by another action is carried along. Over 2 seconds in steps of 0.25 the shares are 0.25
        // / 2, then 0.25 / 1.75.
        const float s = (t1 - elapsed) / (duration - elapsed);
        // Stored for the caller's next step, and only after the share has been worked out from the
        // old time.
        elapsed = t1;
        return value + (target - value) * s;
    }
    // A mover of the component to (100, 50) percent over a second, started.
    HUDAction* StartMover(HUDElement* component) {
        HUDAction* action = Mover(component, 100, 50, 1000);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(tree->CallAction(action));
        return action;
    }
    // The default of 0.25 is exact in binary, so sums of frames are exact too. Two frames take a
    // one-second mover half of its way.
    void Frames(int count, float dt = 0.25f) {
        for (int i = 0; i < count; ++i) EXPECT_TRUE(tree->Update(dt));
    }
    HUDElement* NewComponent() {
        HUDElement* component = tree->NewComponent(kComponentTypeLabel, nullptr);
        // From the origin, a mover to (100, 50) changes x alone, and x then equals the part of the
        // second that has passed: 0.75 after three default frames.
        component->position = Vector2(0.0f, 0.0f);
        return component;
    }
};

TEST_F(HUDTreeWaitingLoopTest, ChangesBetweenFramesTakeTheActionOutOfTheLoop) {
    const Case<HUDTreeWaitingLoopTest> cases[] = {
        {"paused, it holds its value and time; resumed, it goes on from them",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* c = t.NewComponent();
             HUDAction* action = t.StartMover(c);
             t.Frames(2);
             const float x = c->position.x;
             action->SetPaused(true);
             // Two frames that must not count. If they did, the mover would be at its end here and
             // the later checks could not tell a held action from a running one.
             t.Frames(2);
             EXPECT_EQ(c->position.x, x);
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.5f);
             action->SetPaused(false);
             t.Frames(2);
             EXPECT_FLOAT_EQ(c->position.x, 1.0f);
             EXPECT_TRUE(t.tree->Update(0.25f));
             EXPECT_FALSE(action->IsRunning());
         }},
        {"its code replaced, the new code runs from its start and the old command no more",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* c = t.NewComponent();
             HUDAction* action = t.StartMover(c);
             t.Frames(2);
             const float x = c->position.x;
             // This action is never called and only lends its code to the other one.
             HUDAction* marker = t.Marker(6.0f, 1000);
             const CommandBuffer& code = marker->GetByteCode();
             ASSERT_TRUE(action->SetByteCode(code.GetData(), code.GetSize()));
             // The running action reads the new code from its first command in this frame, and
             // nothing of the old interpolation is stepped: x stays and the mark appears.
             EXPECT_TRUE(t.tree->Update(0.25f));
             EXPECT_EQ(c->position.x, x);
             EXPECT_EQ(t.Mark(), 6.0f);
         }},
        {"a command appended, the waiting command goes on as before",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* c = t.NewComponent();
             HUDAction* action = t.StartMover(c);
             t.Frames(2);
             Command(action, kCommandTypeSetCursorPosition, {8.0f, 0.0f});
             EXPECT_TRUE(t.tree->Update(0.25f));
             // The third quarter of the same run. Had appending started the command over, the step
             // would cover a quarter of the remaining half and give 0.625.
             EXPECT_FLOAT_EQ(c->position.x, 0.75f);
             t.Frames(2);
             EXPECT_EQ(t.Mark(), 8.0f) << "the appended command ran";
         }},
        {"its component destroyed, it goes on past the command in the next frame; the others keep moving",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* gone = t.NewComponent();
             HUDElement* c = t.NewComponent();
             HUDAction* action = t.StartMover(gone);
             Command(action, kCommandTypeSetCursorPosition, {4.0f, 0.0f});
             Command(action, kCommandTypeSleep, {1000});
             t.StartMover(c);
             t.Frames(2);
             t.tree->DestroyComponent(gone);
             // Without its component the interpolation is given up, and the action goes through
             // the cursor command into its sleep within this one frame. The whole 0.25 counts for
             // the sleep.
             EXPECT_TRUE(t.tree->Update(0.25f));
             EXPECT_EQ(t.Mark(), 4.0f);
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.25f) << "into the sleep";
             EXPECT_FLOAT_EQ(c->position.x, 0.75f);
         }},
        {"destroyed, it is stepped no more; the others keep moving",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* c = t.NewComponent();
             HUDElement* d = t.NewComponent();
             HUDAction* action = t.StartMover(c);
             t.StartMover(d);
             t.Frames(2);
             // Destroyed while it waits between frames, the action must leave the running list and
             // the shared loop, or the next update would step freed memory. The pointer is not
             // used again below.
             t.tree->DestroyAction(action);
             EXPECT_TRUE(t.tree->Update(0.25f));
             EXPECT_FLOAT_EQ(c->position.x, 0.5f);
             EXPECT_FLOAT_EQ(d->position.x, 0.75f);
             EXPECT_EQ(t.tree->GetRunningActionCount(), 1u);
         }},
        {"stopped, it is stepped no more",
         [](HUDTreeWaitingLoopTest& t) {
             HUDElement* c = t.NewComponent();
             HUDAction* action = t.StartMover(c);
             t.Frames(2);
             t.tree->StopAction(action, false);
             EXPECT_TRUE(t.tree->Update(0.25f));
             EXPECT_FLOAT_EQ(c->position.x, 0.5f);
             // Stopping leaves the component at 0.5. The new run counts its time from 0 but moves
             // from where the component stands, so half of the second covers half of the remaining
             // 0.5 and gives 0.75.
             ASSERT_TRUE(t.tree->CallAction(action)) << "called again, it starts over";
             t.Frames(2);
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.5f);
             EXPECT_FLOAT_EQ(c->position.x, 0.75f);
         }},
    };
    RunCases<HUDTreeWaitingLoopTest>(*this, cases);
}

// An action whose waiting command ends in a frame runs on in that frame: what it does to the actions after it
// (stopping, finishing) holds for them in the same frame.
TEST_F(HUDTreeWaitingLoopTest, AnActionRunningOnStopsAndFinishesTheLaterOnesInTheSameFrame) {
    HUDElement* c = NewComponent();
    HUDElement* faded = NewComponent();
    HUDAction* moved = Mover(c, 100, 50, 1000);
    HUDAction* fading = tree->NewAction(nullptr);
    Command(fading, kCommandTypeInterpolateOpacity, {Arg::Handle(faded->GetHandle()), 0, kInterpolatorTypeLinear, 1000});
    Command(fading, kCommandTypeSetCursorPosition, {9.0f, 0.0f});
    HUDAction* stopper = tree->NewAction(nullptr);
    Command(stopper, kCommandTypeSleep, {100});
    Command(stopper, kCommandTypeStopAction, {Arg::Handle(moved->GetHandle())});
    Command(stopper, kCommandTypeFinishAction, {Arg::Handle(fading->GetHandle())});
    // A long sleep keeps the stopper running, so its time can be checked after it has done its
    // work.
    Command(stopper, kCommandTypeSleep, {10000});
    // Stopper first: the others come after it in the frame.
    ASSERT_TRUE(tree->CallAction(stopper));
    ASSERT_TRUE(tree->CallAction(moved));
    ASSERT_TRUE(tree->CallAction(fading));
    // Two frames of 0.05 use up the stopper's 100 milliseconds while the other two are under way.
    // The 0.25 frame that follows then carries it on to its stop and finish commands.
    EXPECT_TRUE(tree->Update(0.05f));
    EXPECT_TRUE(tree->Update(0.05f));
    const float x = c->position.x;
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(faded->opacity, 255);
    EXPECT_TRUE(tree->Update(0.25f));
    EXPECT_EQ(c->position.x, x) << "stopped before its turn";
    EXPECT_FALSE(moved->IsRunning());
    // Finishing takes the fade to its target and also runs the cursor command behind it, which
    // gives the mark of 9.
    EXPECT_EQ(faded->opacity, 0) << "finished";
    EXPECT_EQ(Mark(), 9.0f);
    EXPECT_FALSE(fading->IsRunning());
    EXPECT_FLOAT_EQ(stopper->elapsedTime, 0.25f) << "into its second sleep in the same frame";
    EXPECT_TRUE(tree->Update(0.25f));
    EXPECT_FLOAT_EQ(stopper->elapsedTime, 0.5f);
    EXPECT_EQ(c->position.x, x);
    // Only the stopper is left, in its long sleep.
    EXPECT_EQ(tree->GetRunningActionCount(), 1u);
}

// An action finished by an earlier one leaves the running list at its turn, so a later one can call it again in
// the same frame.
TEST_F(HUDTreeWaitingLoopTest, AnActionFinishedEarlierInAFrameCanBeCalledAgainLaterInIt) {
    HUDElement* c = NewComponent();
    HUDAction* finisher = tree->NewAction(nullptr);
    HUDAction* finished = Mover(c, 100, 50, 1000);
    HUDAction* caller = tree->NewAction(nullptr);
    Command(finisher, kCommandTypeSleep, {100});
    Command(finisher, kCommandTypeFinishAction, {Arg::Handle(finished->GetHandle())});
    Command(finisher, kCommandTypeSleep, {10000});
    Command(caller, kCommandTypeSleep, {100});
    Command(caller, kCommandTypeCallAction, {Arg::Handle(finished->GetHandle()), Arg::Boolean(false)});
    Command(caller, kCommandTypeSleep, {10000});
    // The start order is what is tested: the finished action has its turn between the one that
    // finishes it and the one that calls it again.
    ASSERT_TRUE(tree->CallAction(finisher));
    ASSERT_TRUE(tree->CallAction(finished));
    ASSERT_TRUE(tree->CallAction(caller));
    Frames(3, 0.05f);
    EXPECT_FLOAT_EQ(c->position.x, 1.0f) << "run to its end";
    // A call on an action still on the running list is refused, so this holds only if the action
    // left the list at its own turn, before the caller's.
    EXPECT_TRUE(finished->IsRunning()) << "called again after its turn";
    // The new run has not passed its first command yet, as an action called by another waits for
    // the next update.
    EXPECT_EQ(finished->GetReadPosition(), 0u);
    EXPECT_EQ(tree->GetActionsToStopCount(), 0u);
}

// Actions touching the same component take their turns in start order, whichever of them wait in the loop.
TEST_F(HUDTreeWaitingLoopTest, ActionsOnOneComponentKeepTheirStartOrder) {
    // With the setter first, each frame starts from 0: the second frame covers 0.25 of the 0.75
    // seconds left, which gives 1/3. With the mover first, the setter has the last word and x is
    // 0.
    struct Order {
        bool setterFirst;
        float expected;
    };
    // The setter puts the component back at the origin every frame; the mover goes from wherever it is.
    for (const Order& order : {Order{true, 1.0f / 3.0f}, Order{false, 0.0f}}) {
        SCOPED_TRACE(order.setterFirst ? "setter first" : "mover first");
        tree->Clear();
        HUDElement* c = NewComponent();
        HUDAction* setter = tree->NewAction(nullptr);
        Command(setter, kCommandTypeSetPosition, {Arg::Handle(c->GetHandle()), 50, 50});
        // Sends the setter back to its first command, so that it acts again in the next frame and
        // does not end.
        Command(setter, kCommandTypeRestart);
        HUDAction* mover = Mover(c, 100, 100, 1000);
        ASSERT_TRUE(tree->CallAction(order.setterFirst ? setter : mover));
        ASSERT_TRUE(tree->CallAction(order.setterFirst ? mover : setter));
        EXPECT_TRUE(tree->Update(0.25f));
        EXPECT_TRUE(tree->Update(0.25f));
        EXPECT_NEAR(c->position.x, order.expected, 1e-6);
    }

    // Two movers; the first leaves the loop (paused) and comes back while the second stays in it.
    tree->Clear();
    HUDElement* c = NewComponent();
    HUDAction* first = Mover(c, 100, 50, 2000);
    // The targets lie at 1 and -1, so the order shows in the result. After one frame, first then
    // second gives 0.125 - 1.125 * 0.125 = -0.015625, while the other order gives the same number
    // with a plus sign.
    HUDAction* second = Mover(c, 0, 50, 2000);
    ASSERT_TRUE(tree->CallAction(first));
    ASSERT_TRUE(tree->CallAction(second));
    float x = 0.0f;
    float firstElapsed = 0.0f;
    float secondElapsed = 0.0f;
    // Repeats a frame by hand in start order. The second step begins from the result of the first,
    // and a paused action moves neither the value nor its own elapsed time.
    const auto frame = [&](bool firstRuns) {
        EXPECT_TRUE(tree->Update(0.25f));
        if (firstRuns) x = LinearStep(x, 1.0f, firstElapsed, 0.25f, 2.0f);
        x = LinearStep(x, -1.0f, secondElapsed, 0.25f, 2.0f);
    };
    frame(true);
    first->SetPaused(true);
    frame(false);
    first->SetPaused(false);
    // Back from its pause, the first mover must take its old place ahead of the second. Put behind
    // it, x would drift from the value worked out here.
    frame(true);
    frame(true);
    frame(true);
    EXPECT_NEAR(c->position.x, x, 1e-5);
    // The first mover ran four of the five frames, the second all five: 4 * 0.25 = 1 and 5 * 0.25
    // = 1.25.
    EXPECT_FLOAT_EQ(first->elapsedTime, 1.0f);
    EXPECT_FLOAT_EQ(second->elapsedTime, 1.25f);
}

TEST_F(HUDTreeUpdateTest, TheViewportGivesTheAspectFactor) {
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Initialize(0, 0, 1920, 1080, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    // The aspect factor is measured on the main render target, so that must be set before a
    // viewport is.
    Kernel::GetInstance()->SetMainRenderTarget(device->GetWindowRenderTarget());
    struct Case {
        float rectangle[4];
        int16_t rotation;
        float aspect;
        float inverse;
    };
    // The third number of a rectangle is its width as a share of the target: 0.5 of 1920 is 960,
    // and 960 / 1080 is the factor. A quarter turn either way swaps width and height. A width of 0
    // gives 0 for both the factor and its inverse, so nothing is divided by zero, turned or not.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1920.0f / 1080.0f, 0.5625f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 90, 1080.0f / 1920.0f, 1920.0f / 1080.0f},
        {{0.0f, 0.0f, 1.0f, 1.0f}, -90, 1080.0f / 1920.0f, 1920.0f / 1080.0f},
        {{0.0f, 0.0f, 0.5f, 1.0f}, 0, 960.0f / 1080.0f, 1080.0f / 960.0f},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 0, 0.0f, 0.0f},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 90, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.rectangle[2] << " rotation " << c.rotation);
        // Set before the viewport, so that the factor worked out for it takes the rotation into
        // account.
        device->SetViewportRotation(c.rotation);
        tree->SetViewport(c.rectangle);
        EXPECT_FLOAT_EQ(tree->GetAspectFactor(), c.aspect);
        EXPECT_FLOAT_EQ(tree->GetInverseAspectFactor(), c.inverse);
        EXPECT_EQ(tree->GetViewport()[2], c.rectangle[2]);
    }
    device->SetViewportRotation(0);
    tree->SetViewport(nullptr);
    EXPECT_EQ(tree->GetViewport()[2], 1.0f) << "null: the whole target";
    // The window's target belongs to the device, so the Kernel is not left pointing at it when the
    // test is over.
    Kernel::GetInstance()->SetMainRenderTarget(nullptr);
}

}  // namespace
