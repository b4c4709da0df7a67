// The HUD tree's tables and links: tags, template instances, the validity report, clearing, kinds and their flags,
// z-order among siblings, parent links that must stay a tree, the modal stack and timers.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Video/ScriptedFrameSource.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace {

using namespace Nalvora::EngineCore;

// The tests drive a HUD tree through its public calls and then check its counts, lookups and
// links. The fixture brings the Kernel up first and down last, and the tree lives between the two.
// Warnings the engine logs reach this vector through a free function, so a test can check the
// exact text of a refusal or of a validity report. The vector outlives each fixture, which is why
// set-up empties it. The last test needs neither Kernel nor tree, since a timer can be stepped
// alone.
std::vector<std::string> g_warnings;

// A free function has no fixture to write to, so the text goes to the file-level vector. Category
// and text are joined by a colon, so a warning of category 0 is matched as "0:Could not create
// ...".
void CaptureWarning(int category, const char* text) {
    g_warnings.push_back(std::to_string(category) + ":" + text);
}

class HUDTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        // Emptied before the callback is set, so a test starts with no lines from the one before
        // it or from the Kernel's start.
        g_warnings.clear();
        Log::SetWarningCallback(CaptureWarning);
    }
    void TearDown() override {
        // The callback goes first, so nothing logged while the tree and the Kernel come down is
        // collected. The tree is released while the Kernel it was made under is still up.
        Log::SetWarningCallback(nullptr);
        tree->Release();
        Kernel::GetInstance()->Shutdown();
    }
    // Compares the whole line, category included. It tells that the line came at least once, not
    // how often or in what order.
    bool Warned(const std::string& line) const {
        for (const std::string& warning : g_warnings) {
            if (warning == line) return true;
        }
        return false;
    }

    HUDTree* tree = nullptr;
};

TEST_F(HUDTreeTest, ATagInUseRefusesTheNewObjectAndLeavesTheTablesAlone) {
    ASSERT_NE(tree->NewComponent(kComponentTypeLabel, "title"), nullptr);
    ASSERT_NE(tree->NewAction("go"), nullptr);
    ASSERT_NE(tree->NewTimer("tick"), nullptr);
    // A null tag is no tag at all: the component is made, takes part in no tag clash and later
    // reads back as null.
    HUDElement* untagged = tree->NewComponent(kComponentTypeLabel, nullptr);
    HUDElement* empty = tree->NewComponent(kComponentTypeLabel, "");

    EXPECT_EQ(tree->NewComponent(kComponentTypeButton, "title"), nullptr);
    EXPECT_EQ(tree->NewAction("go"), nullptr);
    EXPECT_EQ(tree->NewTimer("tick"), nullptr);
    EXPECT_TRUE(Warned("0:Could not create component : tag 'title' already in use"));
    EXPECT_TRUE(Warned("0:Could not create action : tag 'go' already in use"));
    EXPECT_TRUE(Warned("0:Could not create timer : tag 'tick' already in use"));
    // Three components were made before the refusals. The refused button left nothing in the
    // component table or among the roots, and all three are roots because none was given a parent.
    EXPECT_EQ(tree->GetComponentCount(), 3u);
    EXPECT_EQ(tree->GetRootComponentCount(), 3u);
    EXPECT_EQ(tree->GetActionCount(), 1u);
    EXPECT_EQ(tree->GetTimerCount(), 1u);
    EXPECT_EQ(tree->GetComponentTag(untagged), nullptr);
    ASSERT_NE(tree->GetComponentTag(empty), nullptr);
    EXPECT_STREQ(tree->GetComponentTag(empty), "");
    EXPECT_STREQ(tree->GetActionTag(tree->GetAction("go")), "go");
    // Neighbours are compared from index 1. The strict less-than also rules out the same component
    // standing in the table twice. The table's order therefore says nothing about the order of
    // creation.
    for (uint32_t i = 1; i < tree->GetComponentCount(); ++i) {
        EXPECT_LT(tree->GetComponentAt(i - 1), tree->GetComponentAt(i)) << "address order";
    }
}

// A tag belongs to the instance when it starts with the prefix and a dot. For "P" that takes
// "P.a", "P.a.b", "P.title", "P.act" and "P.t", but neither "P" itself nor "Ps.x", whose third
// character is the dot.
TEST_F(HUDTreeTest, DestroyingATemplateInstanceTakesOnlyTheTagsBelowItsPrefix) {
    HUDElement* p = tree->NewComponent(kComponentTypeContainer, "P");
    HUDElement* a = tree->NewComponent(kComponentTypeContainer, "P.a");
    HUDElement* b = tree->NewComponent(kComponentTypeLabel, "P.a.b");
    tree->NewComponent(kComponentTypeLabel, "P.title");
    tree->NewComponent(kComponentTypeLabel, "Ps.x");
    tree->NewAction("P.act");
    tree->NewAction("Ps.act");
    tree->NewTimer("P.t");
    ASSERT_TRUE(p->AddChild(a));
    ASSERT_TRUE(a->AddChild(b));  // destroyed with its parent before its own turn

    tree->DestroyTemplateInstance("P");
    EXPECT_EQ(tree->GetComponent("P.title"), nullptr);
    EXPECT_EQ(tree->GetComponent("P.a"), nullptr);
    EXPECT_EQ(tree->GetComponent("P.a.b"), nullptr);
    EXPECT_EQ(tree->GetComponent("P"), p);
    EXPECT_NE(tree->GetComponent("Ps.x"), nullptr);
    EXPECT_EQ(tree->GetAction("P.act"), nullptr);
    EXPECT_NE(tree->GetAction("Ps.act"), nullptr);
    EXPECT_EQ(tree->GetTimer("P.t"), nullptr);
    // Of five components, "P" and "Ps.x" are left.
    EXPECT_EQ(tree->GetComponentCount(), 2u);
    // "P" outlives its child "P.a", so the destruction must also unlink the child, or "P" would
    // keep a pointer to freed memory.
    EXPECT_EQ(p->GetChildCount(), 0u);
    EXPECT_TRUE(tree->CheckValidity());

    // No prefix is the empty one.
    tree->NewAction(".act");
    // With an empty prefix the dot must be the first character: ".act" goes, while "Ps.act" has
    // text before its dot and stays.
    tree->DestroyTemplateInstance(nullptr);
    EXPECT_EQ(tree->GetAction(".act"), nullptr);
    EXPECT_NE(tree->GetAction("Ps.act"), nullptr);
}

TEST_F(HUDTreeTest, TheValidityReportNamesATimerWhoseActionWasDestroyed) {
    HUDTimer* timer = tree->NewTimer("t");
    HUDAction* action = tree->NewAction("a");
    HUDElement* button = tree->NewComponent(kComponentTypeButton, "b");
    timer->onTickAction = action;
    button->primaryAction = action;
    EXPECT_TRUE(tree->CheckValidity());
    EXPECT_TRUE(g_warnings.empty());

    // Destroying the action does not clear the pointers that the timer and the button hold to it.
    // They stay until someone resets them, and the check is what finds them.
    tree->DestroyAction(action);
    EXPECT_FALSE(tree->CheckValidity());
    // These lines come under category 1, where refused creations come under 0. One call reports
    // both holders, so the check does not end at its first finding.
    EXPECT_TRUE(Warned("1:Timer 0 is referencing an action that has been destroyed"));
    EXPECT_TRUE(Warned("1:Component 0 is referencing an action that has been destroyed"));
}

TEST_F(HUDTreeTest, ClearEmptiesEveryTableAndGivesBackEveryBlock) {
    // Taken after the fixture made the tree and compared while the tree still lives, so the tree's
    // own block cancels out and only what this test adds is measured.
    const uint32_t blocksBefore = Memory::GetAllocationCount();
    HUDElement* box = tree->NewComponent(kComponentTypeContainer, "box");
    HUDElement* button = tree->NewComponent(kComponentTypeButton, "button");
    ASSERT_TRUE(box->AddChild(button));
    ASSERT_TRUE(tree->SetFocus(button));
    ASSERT_TRUE(tree->EnterModalMode(box));
    HUDAction* running = tree->NewAction("run");
    // An action needs at least one command before it can be called, so one is written to get it
    // onto the running list.
    running->BeginCommand(13);
    running->EndCommand();
    ASSERT_TRUE(tree->CallAction(running));
    HUDAction* stopping = tree->NewAction(nullptr);
    tree->StopActionAtEndOfFrame(stopping);
    tree->NewTimer("t")->onTickAction = running;
    tree->BindEvent(1, 2, 3, String("Model"));
    // Read now because the button is gone after the clear. The old handle must then find nothing
    // instead of leading to freed memory.
    const uint32_t handle = button->GetHandle();

    tree->Clear();
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(tree->GetRootComponentCount(), 0u);
    EXPECT_EQ(tree->GetModalStackCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetRunningActionCount(), 0u);
    EXPECT_EQ(tree->GetActionsToStopCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    EXPECT_EQ(tree->GetEventBindingCount(), 0u);
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_EQ(tree->GetComponent("box"), nullptr);
    EXPECT_EQ(tree->GetWaveTime(), 0.0f);
    EXPECT_EQ(tree->GetComponentByHandle(handle), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
}

TEST_F(HUDTreeTest, EachKindGetsItsFlagsAndAListItsDefaultColumn) {
    // Three flag values occur: 7 contains the bits of 3, and 3 contains the bit of 1.
    const struct {
        uint8_t kind;
        uint32_t flags;
    } cases[] = {{kComponentTypeButton, 7},  {kComponentTypeContainer, 3}, {kComponentTypeLabel, 1},
                 {kComponentTypeEdit, 7},    {kComponentTypeSlider, 7},    {kComponentTypeCheck, 7},
                 {kComponentTypePicture, 1}, {kComponentTypeProgress, 1},  {kComponentTypeList, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(tree->NewComponent(c.kind, nullptr)->flags, c.flags) << int(c.kind);
    }
    HUDElement* list = tree->NewComponent(kComponentTypeList, nullptr);
    ASSERT_EQ(list->GetListColumnCount(), 1u);
    EXPECT_EQ(list->GetListColumnAt(0).width, 1.0f);
    list->AddListItem(String("row"), nullptr);
    // Setting the kind it already has is not a no-op: the row goes, and the default column is made
    // anew, not added as a second one.
    list->SetType(kComponentTypeList);
    EXPECT_EQ(list->GetListItemCount(), 0u) << "the list kind set again empties the list";
    EXPECT_EQ(list->GetListColumnCount(), 1u);
    // Leaving the list kind drops the column too. A label's own flag is 1, but 7 with 1 added is
    // still 7.
    list->SetType(kComponentTypeLabel);
    EXPECT_EQ(list->GetListColumnCount(), 0u);
    EXPECT_EQ(list->flags, 7u) << "flags are only ever added";
}

TEST_F(HUDTreeTest, AVideoCaptureComponentHoldsOneUseOfTheCapture) {
    VIDDevice* device = Kernel::GetInstance()->GetVideoDevice();
    ASSERT_NE(device, nullptr);
    // A camera that opens stands in for this platform's, which never does (no use is then counted).
    VideoTestSupport::ScriptedFrameSource camera;
    device->GetPlatformLayer().SetFrameSource(&camera);
    // Counted as a base, so the checks below hold whatever number of uses there was already.
    const uint32_t before = device->GetCaptureUserCount();
    HUDElement* first = tree->NewComponent(kComponentTypeVideoCapture, nullptr);
    HUDElement* second = tree->NewComponent(kComponentTypeVideoCapture, nullptr);
    EXPECT_EQ(device->GetCaptureUserCount(), before + 2);
    tree->DestroyComponent(first);
    EXPECT_EQ(device->GetCaptureUserCount(), before + 1);
    // A change of kind gives the use back just as destruction does. Destroying the same component
    // afterwards must not give it back a second time, or the count would fall below the base.
    second->SetType(kComponentTypePicture);
    EXPECT_EQ(device->GetCaptureUserCount(), before);
    tree->DestroyComponent(second);
    EXPECT_EQ(device->GetCaptureUserCount(), before);
    // The camera is a local of this test, so the device must let go of it before it goes out of
    // scope.
    device->GetPlatformLayer().SetFrameSource(nullptr);
}

TEST_F(HUDTreeTest, EqualZOrdersKeepTheirCreationOrder) {
    HUDElement* first = tree->NewComponent(kComponentTypePicture, nullptr);
    HUDElement* second = tree->NewComponent(kComponentTypePicture, nullptr);
    HUDElement* low = tree->NewComponent(kComponentTypePicture, nullptr);
    low->SetZOrder(10);
    ASSERT_EQ(tree->GetRootComponentAt(0), low);
    EXPECT_EQ(tree->GetRootComponentAt(1), first);
    EXPECT_EQ(tree->GetRootComponentAt(2), second);

    // The roots stand as low, first, second. At 128 first passes second, giving low, second,
    // first. Back at 127 it ties with second and stays behind it, so a round trip does not restore
    // the old order.
    first->SetZOrder(128);
    EXPECT_EQ(tree->GetRootComponentAt(2), first) << "raised past the second";
    first->SetZOrder(127);
    EXPECT_EQ(tree->GetRootComponentAt(1), second);
    EXPECT_EQ(tree->GetRootComponentAt(2), first) << "equal z-order stops the walk";

    HUDElement* high = tree->NewComponent(kComponentTypePicture, nullptr);
    high->SetZOrder(200);
    HUDElement* late = tree->NewComponent(kComponentTypePicture, nullptr);
    // The roots are now low, second, first, late, high: late lands at index 3, ahead of the root
    // at 200.
    EXPECT_EQ(tree->GetRootComponentAt(3), late) << "a new root goes after its equals, before higher ones";
    EXPECT_EQ(tree->GetRootComponentAt(4), high);
}

TEST_F(HUDTreeTest, ParentLinksStayATreeOfOneHUD) {
    HUDTree* otherTree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
    HUDElement* outer = tree->NewComponent(kComponentTypeContainer, nullptr);
    HUDElement* inner = tree->NewComponent(kComponentTypeContainer, nullptr);
    HUDElement* label = tree->NewComponent(kComponentTypeLabel, nullptr);
    HUDElement* foreign = otherTree->NewComponent(kComponentTypeLabel, nullptr);
    ASSERT_TRUE(outer->AddChild(inner));

    // Accepting this would close a ring, outer to inner to outer, and a walk up the parents would
    // never reach a root.
    EXPECT_FALSE(inner->AddChild(outer)) << "an ancestor";
    EXPECT_FALSE(inner->AddChild(inner)) << "itself";
    EXPECT_FALSE(inner->AddChild(foreign)) << "another tree's";
    EXPECT_FALSE(label->AddChild(outer)) << "not a container";
    EXPECT_TRUE(Warned("0:Trying to add a child to an element that is not a container"));
    EXPECT_EQ(outer->GetParent(), nullptr);
    EXPECT_EQ(inner->GetParent(), outer);
    EXPECT_EQ(foreign->GetParent(), nullptr);
    EXPECT_EQ(inner->GetChildCount(), 0u);
    // Outer and label are the roots, since inner hangs below outer. The refused calls moved
    // nothing in either tree.
    EXPECT_EQ(tree->GetRootComponentCount(), 2u);
    EXPECT_EQ(otherTree->GetRootComponentCount(), 1u);
    // A handle finds a component only in its own tree.
    EXPECT_EQ(tree->GetComponentByHandle(foreign->GetHandle()), nullptr);
    EXPECT_EQ(otherTree->GetComponentByHandle(foreign->GetHandle()), foreign);

    ASSERT_TRUE(inner->AddChild(label));
    // No removal is needed first: adding takes the label out of its old parent, so it never has
    // two.
    ASSERT_TRUE(outer->AddChild(label)) << "moves between parents";
    EXPECT_EQ(inner->GetChildCount(), 0u);
    EXPECT_EQ(label->GetParent(), outer);
    // A removed child is not destroyed but becomes a root again, placed after outer.
    ASSERT_TRUE(outer->RemoveChild(label));
    EXPECT_EQ(tree->GetRootComponentAt(tree->GetRootComponentCount() - 1), label);
    // The fixture releases only its own tree, so this one is released here, while the Kernel is
    // still up.
    otherTree->Release();
}

TEST_F(HUDTreeTest, ModalStackAndFocusIgnoreWhatIsNotLive) {
    HUDElement* button = tree->NewComponent(kComponentTypeButton, nullptr);
    HUDElement* label = tree->NewComponent(kComponentTypeLabel, nullptr);
    EXPECT_TRUE(tree->EnterModalMode(button));
    EXPECT_FALSE(tree->EnterModalMode(button));
    EXPECT_FALSE(tree->EnterModalMode(nullptr));
    // Leaving succeeds even for a component that never entered, while entering twice is refused.
    EXPECT_TRUE(tree->LeaveModalMode(label));
    EXPECT_FALSE(tree->SetFocus(label)) << "not focusable";
    ASSERT_TRUE(tree->SetFocus(button));
    // A width of 0 does not cost the button its focus, but an opacity of 0 does.
    button->SetSize(Vector2(0.0f, 0.5f));
    EXPECT_EQ(tree->GetFocusedComponent(), button);
    button->SetOpacity(0);
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    // The button is still on the modal stack here. Destroying it must take it off, or the stack
    // would keep a dangling pointer.
    tree->DestroyComponent(button);
    EXPECT_EQ(tree->GetModalStackCount(), 0u);
    EXPECT_EQ(tree->GetPressedItem(), -1);
}

// Three things must hold together: an edit has the focus, a game exists and its option is on. Each
// step changes one of them.
TEST_F(HUDTreeTest, TheVirtualKeyboardFollowsAnEditFocusAndTheFirstGamesOption) {
    HUDElement* edit = tree->NewComponent(kComponentTypeEdit, nullptr);
    HUDElement* button = tree->NewComponent(kComponentTypeButton, nullptr);
    ASSERT_TRUE(tree->SetFocus(edit));
    EXPECT_FALSE(tree->IsVirtualKeyboardNeeded()) << "no game";

    Game* game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(tree->IsVirtualKeyboardNeeded()) << "option off";
    game->SetOption(kOptionAutomaticVirtualKeyboard, 1, false);
    EXPECT_TRUE(tree->IsVirtualKeyboardNeeded());
    ASSERT_TRUE(tree->SetFocus(button));
    EXPECT_FALSE(tree->IsVirtualKeyboardNeeded()) << "a button has the focus";
    ASSERT_TRUE(tree->SetFocus(nullptr));
    EXPECT_FALSE(tree->IsVirtualKeyboardNeeded()) << "no focus";
    // The test releases the game it had made before the fixture shuts the Kernel down.
    game->Release();
}

TEST_F(HUDTreeTest, SettingTheCursorMovesThePointerAndIsNoMove) {
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    ASSERT_NE(input, nullptr);
    input->EnableMouse();
    // The position goes to both the tree and the input device. The tree also raises a flag, so
    // that this jump is not taken for a move of the pointer.
    tree->SetCursorPosition(Vector2(0.5f, -0.25f));
    EXPECT_TRUE(tree->IsCursorMoveSuppressed());
    EXPECT_EQ(tree->GetCursorPosition().x, 0.5f);
    EXPECT_EQ(input->GetMousePosition().x, 0.5f);
    EXPECT_EQ(input->GetMousePosition().y, -0.25f);
}

TEST_F(HUDTreeTest, TheOpacityWaveIsMadeOnceAndTakesItsFiveValues) {
    HUDElement* label = tree->NewComponent(kComponentTypeLabel, nullptr);
    EXPECT_EQ(label->GetOpacityWave(), nullptr);
    EXPECT_EQ(label->editMaxLength, 1024u);
    EXPECT_EQ(label->listIconsHeight, 1.0f);
    EXPECT_EQ(label->fillMode, 0u);
    label->SetOpacityWaveModifier(Waveform::kTypeSine, 0.5f, 0.25f, 0.0f, 2.0f);
    const Waveform* wave = label->GetOpacityWave();
    ASSERT_NE(wave, nullptr);
    // The second call rewrites the record made by the first, so the pointer taken above stays
    // valid and shows the new values. Of the four numbers, the first is the base and the third the
    // phase.
    label->SetOpacityWaveModifier(Waveform::kTypeSquare, 1.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(label->GetOpacityWave(), wave) << "one record";
    EXPECT_EQ(wave->type, Waveform::kTypeSquare);
    EXPECT_EQ(wave->base, 1.0f);
    EXPECT_EQ(wave->phase, 0.5f);
    EXPECT_EQ(tree->GetWaveTime(), 0.0f);
}

TEST(HUDTimer, ATickDropsTheRemainder) {
    HUDTimer timer;
    // Time given to a stopped timer is not stored. Otherwise the first 0.6 below would already
    // tick.
    EXPECT_FALSE(timer.Update(5.0f)) << "not running";
    timer.flags = HUDTimer::kRunning;
    EXPECT_FALSE(timer.Update(0.6f));
    // The two steps add up to 1.2, past the one-second tick. The elapsed time goes back to 0, not
    // to the 0.2 left over.
    EXPECT_TRUE(timer.Update(0.6f));
    EXPECT_EQ(timer.elapsed, 0.0f);
}

}  // namespace
