// The hud natives of lists, progress bars, sliders, movies, timers, focus, action commands, the modal stack and
// edit cursors, called by slot through the probe plug-in as a plug-in calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "HUDNativesFixture.h"
#include "Support/EventWait.h"

namespace HUDWidgetNativesTestFile {

namespace {

using namespace HUDNativeTestSupport;

// Numbers of the natives these tests call; a test hands one to Call, so a wrong number runs
// another function with the same arguments. The list climbs only roughly, with kGetSliderRange
// (606) ahead of kSetSliderRange (605), so go by the number and not by the place. A failing table
// row prints this number, which is the way back from the message to the native.
enum Slot : uint32_t {
    kDestroyAction = 332, kGetLabelTextTotalLineCount = 442, kGetButtonTextTotalLineCount = 517,
    kGetMoviePlaybackProgress = 521, kGetMoviePlaybackCursor = 522, kSetMovieTransparentColor = 523,
    kPlayMovie = 524, kPauseMovie = 525, kSetProgressValue = 532, kGetProgressValue = 533,
    kGetListItemCount = 536, kRemoveListItemAt = 538, kSelectListItemAt = 539, kGetListItemTextAt = 542,
    kSetListItemsBackgroundColor = 549, kGetListItemsBackgroundColorOdd = 551,
    kGetListItemsBackgroundColorEven = 553, kGetListColumnCount = 580, kAddListColumn = 581,
    kSetListColumnWidthAt = 583, kGetListSelectedItemCount = 590, kGetListSelectedItemAt = 591,
    kSetListVerticalScrollPos = 592, kGetListVerticalScrollPos = 593, kSetListOnSelectionChangedAction = 602,
    kGetSliderRange = 606, kSetSliderRange = 605, kSetSliderValue = 607, kGetSliderValue = 608,
    kSetSliderOnChangedAction = 610, kBeginActionCommand = 611, kPushActionCommandRuntimeArgument = 613,
    kEndActionCommand = 614, kStopAllActions = 621, kGetFocusedComponent = 628, kEnterModalMode = 629,
    kLeaveModalMode = 630, kGetComponentAtPoint = 631, kStartTimer = 634, kStopTimer = 635,
    kGetComponentShapeEllipseMaxAngle = 639, kSetEditTextDisplayRange = 640, kGetEditTextDisplayRange = 641,
    kGetEditCursorPosition = 643, kGetEditTextBeforeCursor = 644, kGetContainerChildAt = 648, kKillFocus = 649,
    kGetActionTag = 653, kSetListItemChildAt = 654, kSetListFingerScrollingInertia = 655,
    kGetListFingerScrollingInertia = 656, kEnableListItemSelectionAt = 663, kGetListColumnWidthAt = 664,
    kGetTimerTag = 669,
};

using HUDWidgetNatives = HUDNatives;

// Three components cover the different situations: a list with more rows than it shows, a list
// whose single row fits, and a label that has no columns at all. The table then runs from top to
// bottom on these same objects, so rows depend on the ones before them.
TEST_F(HUDWidgetNatives, ListsReadAndChangeWithinTheirItemsAndColumns) {
    HUDElement* list = New(kComponentTypeList);
    HUDElement* fits = New(kComponentTypeList);
    HUDElement* plain = New(kComponentTypeLabel);
    // A new list has one column; four more make five.
    for (int i = 1; i < 5; ++i) ASSERT_EQ(list->AddListColumn(), static_cast<uint32_t>(i));
    // 0xFFFFFFFF is the index that stands for failure. The same value comes back to a plug-in as a
    // number when a column is added through a bad handle, and prints there as 4.29497e+09 because
    // 4294967295 is shown with six digits.
    for (int i = 0; i < 20; ++i) ASSERT_NE(list->AddListItem(String("row"), nullptr), 0xFFFFFFFFu);
    // Item 0 now holds two texts while the list has five columns. Text 1 therefore reads 'second',
    // and text 2 reads empty although column 2 exists.
    list->SetListItemTextAt(0, 1, String("second"));
    ASSERT_NE(fits->AddListItem(String("only"), nullptr), 0xFFFFFFFFu);
    const Q3VX::AIVariable hList = C(list);
    const Q3VX::AIVariable hFits = C(fits);
    // A handle number that is expected to name no component, used to see what each getter answers
    // when it has nothing to read.
    const Q3VX::AIVariable bad = HandleValue(999);

    // Setters return nothing and expect "", and the getter after them reads what they left, so
    // moving a row can change later results. The selection rows show this: items 0 and 3 get
    // selected, so selected entry 1 is item 3; disabling selection of item 3 drops it and the
    // count goes back to 1. Removing item -1 leaves 20 items, and removing item 19, the last one,
    // leaves 19.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        // Texts past the item's own texts read "" whatever the column count.
        {kGetListItemTextAt, {hList, N(0), N(1)}, "'second'"},
        {kGetListItemTextAt, {hList, N(0), N(2)}, "''"},
        {kGetListItemTextAt, {hList, N(-1), N(0)}, "''"},
        {kGetListItemTextAt, {hList, N(0.7f), N(0)}, "'row'"},
        {kGetListItemTextAt, {hList, N(20), N(0)}, "''"},
        {kGetListItemTextAt, {bad, N(0), N(0)}, "''"},
        // Scrolling in percent of the largest position, clamped; a list whose items fit stays at the top.
        {kSetListVerticalScrollPos, {hList, N(100)}, ""},
        {kGetListVerticalScrollPos, {hList}, "100"},
        {kSetListVerticalScrollPos, {hList, N(150)}, ""},
        {kGetListVerticalScrollPos, {hList}, "100"},
        {kSetListVerticalScrollPos, {hList, N(-20)}, ""},
        {kGetListVerticalScrollPos, {hList}, "0"},
        {kSetListVerticalScrollPos, {hFits, N(100)}, ""},
        {kGetListVerticalScrollPos, {hFits}, "0"},
        // Columns: the index of the new one; a component without columns numbers them from 0.
        {kAddListColumn, {C(plain)}, "0"},
        {kAddListColumn, {C(plain)}, "1"},
        {kAddListColumn, {hFits}, "1"},
        {kAddListColumn, {bad}, "4.29497e+09"},
        {kSetListColumnWidthAt, {hFits, N(1), N(30)}, ""},
        {kGetListColumnWidthAt, {hFits, N(1)}, "30"},
        {kSetListColumnWidthAt, {hFits, N(2), N(40)}, ""},
        {kGetListColumnWidthAt, {hFits, N(2)}, "0"},
        {kGetListColumnCount, {hFits}, "2"},
        {kGetListColumnCount, {hList}, "5"},
        // The inertia is held within 0 .. 9999 and read as stored.
        {kSetListFingerScrollingInertia, {hList, N(20000)}, ""},
        {kGetListFingerScrollingInertia, {hList}, "9999"},
        {kSetListFingerScrollingInertia, {hList, N(-3)}, ""},
        {kGetListFingerScrollingInertia, {hList}, "0"},
        // One colour for the odd and the even items.
        {kSetListItemsBackgroundColor, {hList, N(255), N(0), N(0), N(255)}, ""},
        {kGetListItemsBackgroundColorOdd, {hList}, "255, 0, 0, 255"},
        {kGetListItemsBackgroundColorEven, {hList}, "255, 0, 0, 255"},
        {kGetListItemsBackgroundColorOdd, {bad}, "0, 0, 0, 0"},
        // Selection: a number down to -0.000001 is item 0, below it nothing.
        {kGetListSelectedItemAt, {hList, N(0)}, "-1"},
        {kGetListSelectedItemAt, {bad, N(0)}, "0"},
        {kSelectListItemAt, {hList, N(-0.5f), B(true)}, ""},
        {kGetListSelectedItemCount, {hList}, "0"},
        {kSelectListItemAt, {hList, N(20), B(true)}, ""},
        {kGetListSelectedItemCount, {hList}, "0"},
        {kSelectListItemAt, {hList, N(-0.0000005f), B(true)}, ""},
        {kGetListSelectedItemAt, {hList, N(0)}, "0"},
        {kSelectListItemAt, {hList, N(3), B(true)}, ""},
        {kGetListSelectedItemAt, {hList, N(1)}, "3"},
        {kEnableListItemSelectionAt, {hList, N(3), B(false)}, ""},
        {kGetListSelectedItemCount, {hList}, "1"},
        {kRemoveListItemAt, {hList, N(-1)}, ""},
        {kGetListItemCount, {hList}, "20"},
        {kRemoveListItemAt, {hList, N(19)}, ""},
        {kGetListItemCount, {hList}, "19"},
    };
    // Call turns the results into text, which lets one table hold numbers, strings, several
    // results and no result. Several rows share a slot, so the printed slot alone may not identify
    // the row; compare the expected text too.
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    // The last inertia written was -3. Reading the field shows that the limited value 0 is what is
    // stored, not merely what the getter reports.
    EXPECT_EQ(list->listFingerScrollingInertia, 0.0f);
}

// Refused calls come first and must leave the list and the child as they were; only then is the
// same child put into a real cell and taken out again.
TEST_F(HUDWidgetNatives, ListCellsTakeChildrenOnlyInExistingItemsAndColumns) {
    HUDElement* list = New(kComponentTypeList);
    HUDElement* child = New(kComponentTypeLabel);
    ASSERT_EQ(list->AddListColumn(), 1u);  // a new list has one column
    ASSERT_EQ(list->AddListItem(String("a"), nullptr), 0u);
    const Q3VX::AIVariable hList = C(list);
    const Q3VX::AIVariable hChild = C(child);
    // Taken before the refused calls, so the comparison after them shows whether a bad row or
    // column made the item's cell array grow.
    const uint32_t cells = list->GetListItemAt(0).cells.GetCount();

    // The list has one item and two columns, so the valid positions are item 0 with column 0 or 1.
    // The rows try the first index past each end, a negative column, a column far too large and a
    // list handle that names nothing.
    const struct {
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {{hList, N(1), N(0), hChild}, "false"},          // the item count
        {{hList, N(0), N(2), hChild}, "false"},          // the column count
        {{hList, N(0), N(-1), hChild}, "false"},         // a negative column
        {{hList, N(0), N(4000000000.0f), hChild}, "false"},
        {{HandleValue(999), N(0), N(0), hChild}, "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(kSetListItemChildAt, c.arguments), c.expected);
    EXPECT_EQ(list->GetListItemAt(0).cells.GetCount(), cells) << "a refused cell allocates nothing";
    // A refused call must not adopt the child either, or it would belong to a list that shows it
    // in no cell.
    EXPECT_EQ(child->GetParent(), nullptr);

    // Column 1 is the last valid one of the two. Success both fills the cell and makes the list
    // the child's parent.
    EXPECT_EQ(Call(kSetListItemChildAt, {hList, N(0), N(1), hChild}), "true");
    EXPECT_EQ(list->GetListItemAt(0).cells[1], child);
    EXPECT_EQ(child->GetParent(), list);
    // Nil in place of a child is a valid request: it empties the cell and still answers true,
    // unlike a bad position.
    EXPECT_EQ(Call(kSetListItemChildAt, {hList, N(0), N(1), kNil}), "true");
    EXPECT_EQ(list->GetListItemAt(0).cells[1], nullptr);

    // The selection-changed action: nil and a stale action clear it.
    HUDAction* action = tree->NewAction(nullptr);
    HUDAction* doomed = tree->NewAction(nullptr);
    // The handle is taken while the action is alive. Once the action is destroyed, this value is
    // the stale handle the test needs.
    const Q3VX::AIVariable hDoomed = A(doomed);
    Call(kSetListOnSelectionChangedAction, {hList, A(action)});
    EXPECT_EQ(list->primaryAction, action);
    Call(kSetListOnSelectionChangedAction, {hList, kNil});
    EXPECT_EQ(list->primaryAction, nullptr);
    // The slot is filled again first; otherwise it would already be null and the stale handle's
    // effect could not be seen.
    Call(kSetListOnSelectionChangedAction, {hList, A(action)});
    Call(kDestroyAction, {hDoomed});
    Call(kSetListOnSelectionChangedAction, {hList, hDoomed});
    EXPECT_EQ(list->primaryAction, nullptr);
}

// Values pass through the natives in table order, then the fields are read directly where a getter
// could not tell a refused write from an accepted one.
TEST_F(HUDWidgetNatives, SlidersAndProgressBarsHoldTheirValues) {
    HUDElement* slider = New(kComponentTypeSlider);
    HUDElement* bar = New(kComponentTypeProgress);
    const Q3VX::AIVariable hSlider = C(slider);
    const Q3VX::AIVariable hBar = C(bar);
    // One slider and one bar carry their state from row to row. With the range 0 to 100, 150 is
    // stored as 100, -5 as 0 and 50.9 as 50. That 50 then survives the change to the range 100 to
    // 0, and only setting 50 again turns it into 100. On the bar, 256 is 0x100 and keeps the low
    // byte 0, while 255.9 is cut to 255.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kSetSliderRange, {hSlider, N(0), N(100)}, ""},
        {kSetSliderValue, {hSlider, N(150)}, ""},
        {kGetSliderValue, {hSlider}, "100"},
        {kSetSliderValue, {hSlider, N(-5)}, ""},
        {kGetSliderValue, {hSlider}, "0"},
        {kSetSliderValue, {hSlider, N(50.9f)}, ""},
        {kGetSliderValue, {hSlider}, "50"},
        // A new range leaves the value; with the minimum above the maximum the minimum wins.
        {kSetSliderRange, {hSlider, N(100), N(0)}, ""},
        {kGetSliderValue, {hSlider}, "50"},
        {kGetSliderRange, {hSlider}, "100, 0"},
        {kSetSliderValue, {hSlider, N(50)}, ""},
        {kGetSliderValue, {hSlider}, "100"},
        // The progress value keeps the low byte.
        {kSetProgressValue, {hBar, N(256)}, ""},
        {kGetProgressValue, {hBar}, "0"},
        {kSetProgressValue, {hBar, N(255.9f)}, ""},
        {kGetProgressValue, {hBar}, "255"},
        // Slider natives and progress setters take their own kind only; the progress getter reads any.
        {kGetSliderRange, {hBar}, "nil, nil"},
        {kGetSliderValue, {hBar}, "0"},
        {kSetSliderValue, {hBar, N(7)}, ""},
        {kSetProgressValue, {hSlider, N(9)}, ""},
        {kGetProgressValue, {hSlider}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    // The slider getter answers 0 for a bar whatever the field holds, so only the field itself
    // shows that the value 7 was not written.
    EXPECT_EQ(bar->sliderValue, 0);

    // The on-changed action: nil keeps it, a stale handle clears it, any kind takes it.
    HUDAction* action = tree->NewAction(nullptr);
    HUDAction* doomed = tree->NewAction(nullptr);
    const Q3VX::AIVariable hDoomed = A(doomed);
    Call(kSetSliderOnChangedAction, {hSlider, A(action)});
    // Here nil leaves the action in place, whereas the list's selection-changed setter clears on
    // nil. Both clear on a stale handle, so the two setters cannot share one rule for a missing
    // action.
    Call(kSetSliderOnChangedAction, {hSlider, kNil});
    EXPECT_EQ(slider->secondaryAction, action);
    Call(kDestroyAction, {hDoomed});
    Call(kSetSliderOnChangedAction, {hSlider, hDoomed});
    EXPECT_EQ(slider->secondaryAction, nullptr);
    // The bar is not a slider, yet its slot is filled: this setter does not check the kind, unlike
    // the ones for range and value.
    Call(kSetSliderOnChangedAction, {hBar, A(action)});
    EXPECT_EQ(bar->secondaryAction, action);
}

// Timers are tested first through their fields, then a table covers getters and focus for the
// local and the remote user.
TEST_F(HUDWidgetNatives, TimersFocusContainersAndSettings) {
    HUDTimer* paused = tree->NewTimer("p");
    HUDTimer* stopped = tree->NewTimer(nullptr);
    paused->flags = HUDTimer::kRunning | HUDTimer::kPaused;  // as an action's pause leaves it
    // The two timers get different nonzero times, so a kept time and a reset time can be told
    // apart after both are started.
    paused->elapsed = 0.4f;
    stopped->elapsed = 0.7f;
    // Starting a paused timer resumes it: the pause bit goes and 0.4 stays. Starting a timer that
    // was not running begins again from 0, so its 0.7 is lost.
    Call(kStartTimer, {H(kAIHandleKindHUDTimer, paused)});
    Call(kStartTimer, {H(kAIHandleKindHUDTimer, stopped)});
    EXPECT_EQ(paused->elapsed, 0.4f);
    EXPECT_EQ(paused->flags, HUDTimer::kRunning);
    EXPECT_EQ(stopped->elapsed, 0.0f);
    EXPECT_EQ(stopped->flags, HUDTimer::kRunning);
    // A nonzero time is put in before stopping, because stopping clears the flags but must keep
    // the elapsed time.
    stopped->elapsed = 0.5f;
    Call(kStopTimer, {H(kAIHandleKindHUDTimer, stopped)});
    EXPECT_EQ(stopped->flags, 0u);
    EXPECT_EQ(stopped->elapsed, 0.5f);

    HUDElement* edit = New(kComponentTypeEdit);
    HUDElement* box = New(kComponentTypeContainer);
    HUDElement* inner = New(kComponentTypeLabel);
    ASSERT_TRUE(box->AddChild(inner));
    // The remote user's tree gets a focused edit of its own. The nil from kGetFocusedComponent and
    // the false from kKillFocus then come from the user being remote, not from a tree without
    // focus.
    HUDElement* remoteEdit = remote->GetHUDTree()->NewComponent(kComponentTypeEdit, nullptr);
    ASSERT_NE(remoteEdit, nullptr);
    remoteEdit->flags |= kHUDElementActive | kHUDElementFocusable;
    ASSERT_TRUE(remote->GetHUDTree()->SetFocus(remoteEdit));
    const Q3VX::AIVariable hEdit = C(edit);
    const Q3VX::AIVariable bad = HandleValue(999);
    // The display range set to 2 and -1 reads back as 2 and 65535, since -1 keeps its low 16 bits,
    // 0xFFFF; a bad handle reads the full range 0 to 65535. Killing the local user's focus answers
    // true even though the row before shows that nothing had it. The container has one child, so
    // index 1 is the first one past the end.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetEditTextDisplayRange, {bad}, "0, 65535"},
        {kSetEditTextDisplayRange, {hEdit, N(2), N(-1)}, ""},
        {kGetEditTextDisplayRange, {hEdit}, "2, 65535"},
        {kGetComponentShapeEllipseMaxAngle, {hEdit}, "360"},
        {kGetComponentShapeEllipseMaxAngle, {bad}, "360"},
        {kGetFocusedComponent, {U(remote)}, "nil"},
        {kGetFocusedComponent, {U(user)}, "nil"},
        {kKillFocus, {U(user)}, "true"},
        {kKillFocus, {U(remote)}, "false"},
        {kGetContainerChildAt, {C(box), N(0)}, "h"},
        {kGetContainerChildAt, {C(box), N(-1)}, "nil"},
        {kGetContainerChildAt, {C(box), N(1)}, "nil"},
        {kGetTimerTag, {H(kAIHandleKindHUDTimer, paused)}, "'p'"},
        {kGetTimerTag, {H(kAIHandleKindHUDTimer, stopped)}, "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    // The table's "h" only says that some handle came back; this checks that it is the right
    // child.
    EXPECT_EQ(ComponentOf(kGetContainerChildAt, {C(box), N(0)}), inner);
    EXPECT_EQ(remote->GetHUDTree()->GetFocusedComponent(), remoteEdit) << "a remote user's focus is left alone";
}

// Four subjects in turn: building a command, stopping running actions, modal mode with the edit
// cursor, and the default click actions. The action built first is used again later for its
// missing tag.
TEST_F(HUDWidgetNatives, ActionCommandsRunningActionsModalModeAndEditCursor) {
    // Begin, runtime argument, end: one command whose single argument is the runtime value.
    HUDAction* built = tree->NewAction(nullptr);
    // No command is ever begun on this action, so it stays locked and must refuse the argument
    // pushed below.
    HUDAction* locked = tree->NewAction(nullptr);
    const Q3VX::AIVariable hBuilt = A(built);
    Call(kBeginActionCommand, {hBuilt, N(kCommandTypeSleep)});
    Call(kPushActionCommandRuntimeArgument, {hBuilt, N(kRuntimeValueCurrentUser)});
    Call(kEndActionCommand, {hBuilt});
    const CommandBuffer& code = built->GetByteCode();
    // The four bytes are the command type, the marker of the argument's kind, the runtime value
    // itself and 0xFF last.
    ASSERT_EQ(code.GetSize(), 4u);
    EXPECT_EQ(code.GetData()[0], kCommandTypeSleep);
    EXPECT_EQ(code.GetData()[1], 11);  // a runtime argument
    EXPECT_EQ(code.GetData()[2], kRuntimeValueCurrentUser);
    EXPECT_EQ(code.GetData()[3], 0xFF);
    // Emptied here so that the message looked for below can only come from the push that follows.
    startLog->Clear();
    Call(kPushActionCommandRuntimeArgument, {A(locked), N(kRuntimeValueCurrentUser)});
    EXPECT_EQ(locked->GetByteCode().GetSize(), 0u);
    const auto& lines = startLog->Get();
    // The message is searched for among all recorded lines, so other log output does not break the
    // test; its wording must match exactly.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogRecorder::Line& line) {
        return line.text == "HUD : Trying to push an argument into a locked action...";
    }));

    // Stopped before the native returns.
    HUDAction* sleeping = tree->NewAction(nullptr);
    ASSERT_TRUE(sleeping->BeginCommand(kCommandTypeSleep));
    // The long sleep keeps the action running through the checks, so when it ends, that is the
    // work of the stop call and not of the sleep running out.
    ASSERT_TRUE(sleeping->PushNumberArgument(1000.0f));
    sleeping->EndCommand();
    ASSERT_TRUE(tree->CallAction(sleeping));
    ASSERT_TRUE(tree->IsActionRunning(sleeping));
    // The remote user's call must leave the local tree's action running; the same call for the
    // local user then ends it.
    Call(kStopAllActions, {U(remote)});
    EXPECT_TRUE(tree->IsActionRunning(sleeping));
    Call(kStopAllActions, {U(user)});
    EXPECT_FALSE(tree->IsActionRunning(sleeping));

    HUDElement* panel = New(kComponentTypeContainer);
    panel->size = Vector2(2.0f, 2.0f);
    HUDElement* edit = New(kComponentTypeEdit);
    HUDElement* label = New(kComponentTypeLabel);
    edit->flags |= kHUDElementIgnoredByMouse;  // the panel alone is under the point hit-tested below
    label->flags |= kHUDElementIgnoredByMouse;
    // With this encoding, positions count characters. The text is one character of two bytes and
    // setting it leaves the cursor at its end, so the position reads 1 and the text before the
    // cursor is both bytes.
    edit->SetTextEncoding(kEncodingUTF8);
    edit->SetEditText(String("\xC3\xA9"));
    // The same text on a label, where the cursor getter must answer 0 because the component is not
    // an edit.
    label->text = String("\xC3\xA9");
    // An empty tag is still a tag and reads as an empty string, while an action made with a null
    // tag reads nil.
    HUDAction* tagged = tree->NewAction("");
    // The modal rows work on one stack: the panel enters once, a second entry is refused, and
    // leaving with the label, which never entered, changes nothing. That is why the stack still
    // holds one component after the table.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kEnterModalMode, {C(panel)}, "true"},
        {kEnterModalMode, {C(panel)}, "false"},
        {kLeaveModalMode, {C(label)}, ""},
        {kEnterModalMode, {HandleValue(999)}, "false"},
        {kGetEditCursorPosition, {C(edit)}, "1"},
        {kGetEditTextBeforeCursor, {C(edit)}, "'\xC3\xA9'"},
        {kGetEditCursorPosition, {C(label)}, "0"},
        {kGetActionTag, {hBuilt}, "nil"},
        {kGetActionTag, {A(tagged)}, "''"},
        {kGetLabelTextTotalLineCount, {C(label)}, "0"},
        {kGetButtonTextTotalLineCount, {HandleValue(999)}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    EXPECT_EQ(tree->GetModalStackCount(), 1u);
    Call(kLeaveModalMode, {C(panel)});
    EXPECT_EQ(tree->GetModalStackCount(), 0u);
    // Both smaller components ignore the mouse, which leaves the panel as the only possible answer
    // at this point. The modal stack is empty again by now, so it plays no part in the result.
    EXPECT_EQ(ComponentOf(kGetComponentAtPoint, {U(user), N(50), N(50)}), panel);
    EXPECT_EQ(Call(kGetComponentAtPoint, {U(remote), N(50), N(50)}), "nil");

    // The default click actions take a live action only, for the local player when the user is bad.
    HUDAction* click = tree->NewAction(nullptr);
    Q3VX::AIVariable results[1];
    const Q3VX::AIVariable arguments[] = {HandleValue(999), A(click)};
    // These two natives are called directly with a hand-made call of two arguments, not by slot,
    // so Slot has no entries for them.
    HUDNative::Call call(2, arguments, results);
    EXPECT_EQ(HUDNative::SetDefaultOnClickAction(call), 0);
    EXPECT_EQ(tree->GetDefaultOnClickAction(), click);
    const Q3VX::AIVariable none[] = {U(user), kNil};
    HUDNative::Call keep(2, none, results);
    HUDNative::SetDefaultOnClickedAction(keep);
    EXPECT_EQ(tree->GetDefaultOnClickedAction(), nullptr);
}

// One movie is shared by a movie component and a label, so a call through the label that wrongly
// reached the movie would show in the movie's own state.
TEST_F(HUDWidgetNatives, MovieNativesActOnAMovieComponentsMovieOnly) {
    HUDElement* screen = New(kComponentTypeMovie);
    HUDElement* label = New(kComponentTypeLabel);
    MOVMovie* movie = static_cast<MOVMovie*>(GetResourceFactory()->CreateResource(kResourceTypeMovie, String("Clip")));
    ASSERT_NE(movie, nullptr);
    screen->SetMovie(movie);
    label->SetMovie(movie);
    // Gives up the reference from the creation. The components keep the movie alive, which is why
    // the pointer can still be used below.
    movie->Release();
    const Q3VX::AIVariable hScreen = C(screen);
    const Q3VX::AIVariable hLabel = C(label);

    // The four numbers become one byte each, in order: 1, 2, 3 and 0 give 0x01020300. A fourth
    // number of 0 still switches the colour key on.
    Call(kSetMovieTransparentColor, {hScreen, N(1), N(2), N(3), N(0)});
    EXPECT_EQ(movie->GetTransparentColor(), 0x01020300u);
    EXPECT_NE(movie->GetFlags() & MOVMovie::kColorKey, 0u);
    // A negative fourth number switches the colour key off instead of being stored as a byte.
    Call(kSetMovieTransparentColor, {hScreen, N(1), N(2), N(3), N(-1)});
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kColorKey, 0u);
    // 300 is 0x12C, of which the low byte 0x2C is kept. The key is on again after this call, which
    // the label check below relies on.
    Call(kSetMovieTransparentColor, {hScreen, N(9), N(9), N(9), N(300)});
    EXPECT_EQ(movie->GetTransparentColor(), 0x0909092Cu);

    // On a label the natives leave the movie alone and read 0.
    Call(kSetMovieTransparentColor, {hLabel, N(1), N(1), N(1), N(-1)});
    // Through the movie component, -1 would have removed the key, so the flag still being set
    // shows that the label's call did nothing.
    EXPECT_NE(movie->GetFlags() & MOVMovie::kColorKey, 0u);
    Call(kPauseMovie, {hScreen});
    EXPECT_NE(movie->GetFlags() & MOVMovie::kPaused, 0u);
    // The movie is paused at this point; playing it through the label must not resume it, and the
    // movie component's call then does.
    Call(kPlayMovie, {hLabel});
    EXPECT_NE(movie->GetFlags() & MOVMovie::kPaused, 0u);
    Call(kPlayMovie, {hScreen});
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kPaused, 0u);
    EXPECT_EQ(Call(kGetMoviePlaybackProgress, {hLabel}), "0");
    EXPECT_EQ(Call(kGetMoviePlaybackCursor, {hLabel}), "0");
    EXPECT_EQ(Call(kGetMoviePlaybackCursor, {HandleValue(999)}), "0");
}

// Plays a small generated movie to its end, where position and progress have exact values that do
// not depend on timing.
TEST_F(HUDWidgetNatives, MoviePlaybackCursorReadsMilliseconds) {
    // Ten frames at four a second: a movie nobody started plays to its end, 2.5 s in, and pauses there.
    MovieTestSupport::MovieRecipe recipe;
    // The recipe sets only the rate's numerator and the frame count; ten frames at four a second
    // last 10 / 4 = 2.5 seconds.
    recipe.fpsNumerator = 4;
    recipe.frames = 10;
    ASSERT_TRUE(folder.Write("clip.ogg", MovieTestSupport::GenerateMovie(recipe)));
    MOVMovie* movie = Kernel::GetInstance()->GetMoviePlayer()->CreateExternalMovie(String("clip.ogg"));
    ASSERT_NE(movie, nullptr);
    HUDElement* screen = New(kComponentTypeMovie);
    screen->SetMovie(movie);
    movie->Release();
    ASSERT_NE(movie->GetTexture(), nullptr);
    ASSERT_EQ(movie->GetFlags() & MOVMovie::kPaused, 0u);
    // The steady clock does not jump when the system time is changed, so the wait cannot be cut
    // short or stretched by that.
    const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    // Waits for the pause flag that marks the end, asking for the texture on each pass as drawing
    // would. The time limit makes a movie that never ends fail the check below instead of hanging
    // the run.
    while ((movie->GetFlags() & MOVMovie::kPaused) == 0 && std::chrono::steady_clock::now() < end) {
        movie->GetTexture();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(movie->GetFlags() & MOVMovie::kPaused, 0u) << "the movie did not reach its end";
    // 2.5 seconds read in milliseconds.
    EXPECT_EQ(Call(kGetMoviePlaybackCursor, {C(screen)}), "2500");
    // Progress is a byte scale and not a percentage, so a finished movie reads 255.
    EXPECT_EQ(Call(kGetMoviePlaybackProgress, {C(screen)}), "255");
}

}  // namespace

}  // namespace HUDWidgetNativesTestFile
