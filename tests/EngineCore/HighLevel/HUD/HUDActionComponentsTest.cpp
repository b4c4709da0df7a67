// The action commands on components: units and byte conversions, kinds, interpolation over time, rotation and
// the copies into registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDInterpolate.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// Writes HUD commands into an action, executes it and checks the fields that change on a
// component. SetUp gives each test a fresh `action` and a label `c`; Run executes the shared
// `action` for one time step, so successive Runs go on where the last one stopped. Tests that need
// another program make further actions on the same tree, and many of these work on the same label,
// so the values left by an earlier part are the starting values of a later one. Copies are checked
// through the action's value slots instead of the component.
class HUDActionComponentsTest : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        action = tree->NewAction(nullptr);
        c = tree->NewComponent(kComponentTypeLabel, nullptr);
    }
    // Execute must return true even while a command waits; only `done` tells whether the code has
    // ended.
    bool Run(float dt = 0.0f) {
        bool done = false;
        EXPECT_TRUE(action->Execute(dt, done));
        return done;
    }
    // Takes a slot, not a register index: call arguments fill slots 0 to 3, so register 0 is slot
    // 4. The value is raw bytes, and a slot shorter than a float gives 0 instead of a read past
    // its end.
    float RegisterNumber(uint32_t slot) const {
        float value = 0.0f;
        EXPECT_EQ(action->GetSlotKind(slot), kValueKindNumber);
        if (action->GetSlotValue(slot).GetSize() >= sizeof(float)) {
            std::memcpy(&value, action->GetSlotValue(slot).GetData(), sizeof(float));
        }
        return value;
    }
    Arg Self() const { return Arg::Handle(c->GetHandle()); }

    HUDAction* action = nullptr;
    HUDElement* c = nullptr;
};

TEST_F(HUDActionComponentsTest, ImmediateCommandsConvertTheirUnits) {
    // Positions are percentages of a range from -1 to 1, p / 50 - 1, so 50 gives 0. Sizes are p /
    // 50, so 100 gives 2 and 50 gives 1.
    Command(action, kCommandTypeSetPosition, {Self(), 50, 50});
    Command(action, kCommandTypeSetSize, {Self(), 100, 50});
    Command(action, kCommandTypeSetBackgroundColor, {Self(), 255, 128, 0, 255});
    // Channels are cut to whole numbers and keep their low byte, red highest: 256 gives 00, 300
    // gives 2C, -1.5 becomes -1 and gives FF, NaN gives 00.
    Command(action, kCommandTypeSetBorderColor, {Self(), 256, 300, -1.5f, NAN});
    Command(action, kCommandTypeSetOpacity, {Self(), -1});
    EXPECT_TRUE(Run());
    EXPECT_EQ(c->position.x, 0.0f);
    EXPECT_EQ(c->position.y, 0.0f);
    EXPECT_EQ(c->size.x, 2.0f);
    EXPECT_EQ(c->size.y, 1.0f);
    EXPECT_EQ(c->backgroundColor, 0xFF8000FFu);
    EXPECT_EQ(c->borderColor, 0x002CFF00u) << "low bytes, NaN as 0";
    EXPECT_EQ(c->opacity, 255);

    HUDAction* more = tree->NewAction(nullptr);
    Command(more, kCommandTypeSetPosition, {Self(), 0, 100});
    Command(more, kCommandTypeSetOpacity, {Self(), 127.9f});
    Command(more, kCommandTypeSetOpacity, {Self(), 1e30f});
    Command(more, kCommandTypeSetLabelText, {Self(), "label"});
    Command(more, kCommandTypeSetButtonText, {Self(), "button"});
    // Two full turns would add up to 4 pi; the check below wants the stored angle kept within one
    // turn.
    Command(more, kCommandTypeRotate, {Self(), 360});
    Command(more, kCommandTypeRotate, {Self(), 360});
    // With the last argument true the offset is added to the present one, so two commands of 0.1
    // make 0.2.
    Command(more, kCommandTypeSetBackgroundImageUVOffset, {Self(), 0.1f, 0, Arg::Boolean(true)});
    Command(more, kCommandTypeSetBackgroundImageUVOffset, {Self(), 0.1f, 0, Arg::Boolean(true)});
    Command(more, kCommandTypeSetVisible, {Arg::Handle(0), Arg::Boolean(false)});
    more->RunToEnd();
    EXPECT_EQ(c->position.x, -1.0f);
    EXPECT_EQ(c->position.y, 1.0f);
    EXPECT_EQ(c->opacity, 255) << "a huge value saturates, its low byte is 255";
    EXPECT_STREQ(c->text.GetBuffer(), "label") << "the button text skips a label";
    EXPECT_LT(std::fabs(c->rotation), 6.2831855f);
    EXPECT_NEAR(c->backgroundImageUVOffset.x, 0.2f, 1e-6);
}

TEST_F(HUDActionComponentsTest, InterpolationFollowsTheCurveStepByStep) {
    c->opacity = 0;
    Command(action, kCommandTypeInterpolateOpacity, {Self(), 255, kInterpolatorTypeLinear, 1000});
    const int expected[] = {63, 127, 191, 255};
    // A step covers a share of the way still left. From 63, the step from 0.25 s to 0.5 s covers
    // 0.25 / 0.75, a third of the remaining 192, and gives 127. Fractions are cut off: the first
    // step's 63.75 is stored as 63.
    for (int value : expected) {
        EXPECT_FALSE(Run(0.25f));
        EXPECT_EQ(c->opacity, value);
    }
    EXPECT_TRUE(Run(0.25f)) << "ends in the following call";

    HUDAction* other = tree->NewAction(nullptr);
    Command(other, kCommandTypeInterpolatePosition, {Self(), 100, 0, kInterpolatorTypeLinear, 1000});
    Command(other, kCommandTypeInterpolateBackgroundColor, {Self(), 0, 0, 0, 0, kInterpolatorTypeLinear, 500});
    bool done = false;
    other->Execute(0.5f, done);
    EXPECT_FALSE(done);
    EXPECT_NEAR(c->position.x, 0.5f, 1e-6);
    EXPECT_NEAR(c->position.y, -0.5f, 1e-6);
    other->Execute(0.5f, done);
    EXPECT_EQ(c->position.x, 1.0f);
    // The position reached its target in the call before, so this call ends that command and
    // starts the colour fade with the same 0.25 s. That is half of 500 ms, and towards 0 it leaves
    // each channel at half its starting value.
    other->Execute(0.25f, done);
    EXPECT_EQ(c->backgroundColor, 0x22222266u);
    other->Execute(1.0f, done);
    other->Execute(1.0f, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(c->backgroundColor, 0u);

    HUDAction* none = tree->NewAction(nullptr);
    Command(none, kCommandTypeInterpolateOpacity, {Arg::Handle(0), 10, kInterpolatorTypeLinear, 1000});
    none->Execute(0.1f, done);
    EXPECT_TRUE(done) << "no component: the command ends at once";
}

// A command that waits over frames is read once, and read again when what it depends on changes: a runtime
// value in every frame, the code when it is replaced, its component when that goes.
TEST_F(HUDActionComponentsTest, AWaitingCommandHearsNewValuesNewCodeAndItsComponentGoing) {
    c->opacity = 0;
    action->SetRegisterNumber(0, 200);
    Command(action, kCommandTypeInterpolateOpacity,
            {Self(), Arg::Runtime(kRuntimeValueRegister0), kInterpolatorTypeLinear, 1000});
    EXPECT_FALSE(Run(0.5f));
    EXPECT_EQ(c->opacity, 100);
    // The step from 0.5 s to 0.75 s covers half of the time left, so opacity goes from 100 half
    // way to the new target 0.
    action->SetRegisterNumber(0, 0);
    EXPECT_FALSE(Run(0.25f));
    EXPECT_EQ(c->opacity, 50) << "half of the way left towards the register's new value";

    bool done = false;
    c->position = Vector2(0.0f, 0.0f);
    HUDAction* moving = tree->NewAction(nullptr);
    Command(moving, kCommandTypeInterpolatePosition, {Self(), 100, 100, kInterpolatorTypeLinear, 1000});
    moving->Execute(0.5f, done);
    EXPECT_EQ(c->position.x, 0.5f);
    HUDAction* fading = tree->NewAction(nullptr);
    Command(fading, kCommandTypeInterpolateOpacity, {Self(), 250, kInterpolatorTypeLinear, 1000});
    const CommandBuffer& fade = fading->GetByteCode();
    // `fading` only lends its bytes and is never executed. `moving` is replaced in the middle of
    // its wait, and the fade then starts from opacity 50: half of the way to 250 is 150.
    ASSERT_TRUE(moving->SetByteCode(fade.GetData(), fade.GetSize()));
    ASSERT_TRUE(moving->Reset());
    moving->Execute(0.5f, done);
    EXPECT_EQ(c->position.x, 0.5f) << "the replaced command no longer runs";
    EXPECT_EQ(c->opacity, 150);

    HUDElement* gone = tree->NewComponent(kComponentTypeLabel, nullptr);
    HUDAction* ending = tree->NewAction(nullptr);
    Command(ending, kCommandTypeInterpolateOpacity, {Arg::Handle(gone->GetHandle()), 0, kInterpolatorTypeLinear, 1000});
    Command(ending, kCommandTypeSetOpacity, {Self(), 7});
    ending->Execute(0.25f, done);
    EXPECT_FALSE(done);
    // The component goes while `ending` is waiting on it, so the handle read earlier must not be
    // used again as if it were live.
    tree->DestroyComponent(gone);
    ending->Execute(0.25f, done);
    EXPECT_TRUE(done) << "the component has gone: the command ends at once and the next runs";
    EXPECT_EQ(c->opacity, 7);
}

TEST_F(HUDActionComponentsTest, CopiesWriteTheirFallbackOnOtherKinds) {
    HUDElement* list = tree->NewComponent(kComponentTypeList, "list");
    list->AddListItem(String("zero"), nullptr);
    list->AddListItem(String("one"), nullptr);
    list->SelectListItemAt(1, true);
    // The last argument of these copies is the register, and the results are read from slot
    // register + 4.
    Command(action, kCommandTypeCopyListLastSelectedItemToRegister, {Self(), 0});
    Command(action, kCommandTypeCopyListLastSelectedItemToRegister, {Arg::Handle(list->GetHandle()), 1});
    Command(action, kCommandTypeCopyListItemTextToRegister, {Arg::Handle(list->GetHandle()), 1, 0, 2});
    Command(action, kCommandTypeCopyTagToRegister, {Arg::Handle(list->GetHandle()), 3});
    // There are only registers 0 to 3, so 9 names none; the action must still run to its end.
    Command(action, kCommandTypeCopySliderValueToRegister, {Self(), 9});
    EXPECT_TRUE(Run());
    EXPECT_EQ(RegisterNumber(4), -1.0f) << "a label has no selection";
    EXPECT_EQ(RegisterNumber(5), 1.0f);
    EXPECT_EQ(action->GetSlotKind(6), kValueKindString);
    EXPECT_STREQ(reinterpret_cast<const char*>(action->GetSlotValue(6).GetData()), "one");
    EXPECT_STREQ(reinterpret_cast<const char*>(action->GetSlotValue(7).GetData()), "list");

    HUDElement* check = tree->NewComponent(kComponentTypeCheck, nullptr);
    HUDAction* more = tree->NewAction(nullptr);
    Command(more, kCommandTypeSetCheckState, {Arg::Handle(check->GetHandle()), Arg::Boolean(true)});
    Command(more, kCommandTypeCopyCheckStateToRegister, {Arg::Handle(check->GetHandle()), 0});
    more->RunToEnd();
    EXPECT_TRUE(check->GetCheckState());
    EXPECT_EQ(more->GetSlotKind(4), kValueKindBoolean);
}

}  // namespace
