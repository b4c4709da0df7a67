// The HUD tree's frame: which actions and timers an update steps, when stopped and finished actions leave the
// running list, and the aspect factor the viewport gives.
#include <gtest/gtest.h>

#include <functional>

#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

class HUDTreeUpdateTest : public TreeFixture {
public:
    // Public for the cases of the scheduling table.
    using TreeFixture::tree;
    // An action that moves the cursor's x to the mark, then sleeps for the milliseconds (none for 0).
    HUDAction* Marker(float mark, int sleepMs = 0) {
        HUDAction* action = tree->NewAction(nullptr);
        Command(action, kCommandTypeSetCursorPosition, {mark, 0.0f});
        if (sleepMs > 0) Command(action, kCommandTypeSleep, {sleepMs});
        return action;
    }
    float Mark() const { return tree->GetCursorPosition().x; }
};

TEST_F(HUDTreeUpdateTest, SchedulingFollowsTheFrame) {
    struct Case {
        const char* name;
        std::function<void(HUDTreeUpdateTest&)> run;
    };
    const Case cases[] = {
        {"a running action is not called again nor rewound",
         [](HUDTreeUpdateTest& t) {
             HUDAction* action = t.Marker(1.0f, 1000);
             ASSERT_TRUE(t.tree->CallAction(action));
             EXPECT_TRUE(t.tree->Update(0.3f));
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
             t.tree->StopAction(action, true);
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 1u);
             EXPECT_TRUE(t.tree->Update(0.1f));
             EXPECT_EQ(t.Mark(), 0.0f);
             EXPECT_FALSE(action->IsRunning());
             EXPECT_EQ(t.tree->GetActionsToStopCount(), 0u);
         }},
        {"a deferred stop after it ran removes it at the end of the update",
         [](HUDTreeUpdateTest& t) {
             HUDAction* first = t.Marker(1.0f, 1000);
             HUDAction* stopper = t.tree->NewAction(nullptr);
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
             Command(second, kCommandTypeSetCursorVisible, {Arg::Boolean(false)});
             ASSERT_TRUE(t.tree->CallAction(first));
             ASSERT_TRUE(t.tree->CallAction(second));
             EXPECT_TRUE(t.tree->Update(0.1f));
             t.tree->FinishAllActions(true);
             EXPECT_EQ(t.Mark(), 3.0f);
             EXPECT_FALSE(t.tree->IsCursorVisible());
             EXPECT_EQ(t.tree->GetRunningActionCount(), 2u);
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
             EXPECT_FLOAT_EQ(action->elapsedTime, 0.5f);
         }},
        {"an action started by another first runs in the next update",
         [](HUDTreeUpdateTest& t) {
             HUDAction* called = t.Marker(7.0f);
             HUDAction* caller = t.tree->NewAction(nullptr);
             Command(caller, kCommandTypeCallAction, {Arg::Handle(called->GetHandle()), Arg::Boolean(false)});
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
             const uint32_t updates = t.tree->GetUpdateCount();
             Kernel::GetInstance()->RequestShutdown();
             EXPECT_FALSE(t.tree->Update(0.5f));
             EXPECT_EQ(t.Mark(), 0.0f);
             EXPECT_EQ(timer->elapsed, 0.0f);
             EXPECT_EQ(action->GetReadPosition(), 0u);
             EXPECT_EQ(t.tree->GetUpdateCount(), updates);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->Clear();
        tree->SetCursorPosition(Vector2(0.0f, 0.0f));
        tree->SetCursorVisible(true);
        c.run(*this);
    }
}

TEST_F(HUDTreeUpdateTest, PausingHoldsTheRunningActionsOnly) {
    HUDAction* action = Marker(1.0f, 1000);
    ASSERT_TRUE(tree->CallAction(action));
    tree->PauseAllActions();
    HUDAction* later = Marker(2.0f);
    ASSERT_TRUE(tree->CallAction(later));
    EXPECT_TRUE(tree->Update(0.1f));
    EXPECT_EQ(Mark(), 2.0f) << "started after the pause";
    EXPECT_EQ(action->GetReadPosition(), 0u);
    tree->ResumeAllActions();
    EXPECT_TRUE(tree->Update(0.1f));
    EXPECT_FLOAT_EQ(action->elapsedTime, 0.1f);
}

TEST_F(HUDTreeUpdateTest, TheViewportGivesTheAspectFactor) {
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Initialize(0, 0, 1920, 1080, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    Kernel::GetInstance()->SetMainRenderTarget(device->GetWindowRenderTarget());
    struct Case {
        float rectangle[4];
        int16_t rotation;
        float aspect;
        float inverse;
    };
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
        device->SetViewportRotation(c.rotation);
        tree->SetViewport(c.rectangle);
        EXPECT_FLOAT_EQ(tree->GetAspectFactor(), c.aspect);
        EXPECT_FLOAT_EQ(tree->GetInverseAspectFactor(), c.inverse);
        EXPECT_EQ(tree->GetViewport()[2], c.rectangle[2]);
    }
    device->SetViewportRotation(0);
    tree->SetViewport(nullptr);
    EXPECT_EQ(tree->GetViewport()[2], 1.0f) << "null: the whole target";
    Kernel::GetInstance()->SetMainRenderTarget(nullptr);
}

}  // namespace
