// The hud natives seen from a plug-in: called by slot through the probe plug-in's table on the HUD of the game's
// local user and of a remote one, with their results read back as text ("nil", "true", numbers, 'strings', "h"
// for a handle).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HUDNativesFixture.h"

namespace HUDNativesTestFile {

namespace {

using namespace HUDNativeTestSupport;

// Slots of the hud natives.
enum Slot : uint32_t {
    // The values index the native table, so neither the order of the names nor the gaps between
    // them matter. A wrong number would call another native without any error at build time.
    kCheckValidity = 325, kDestroyComponent = 331, kDestroyAction = 332, kDestroyTimer = 333,
    kGetComponentCount = 334, kSetInitialAction = 340, kGetActionCount = 335, kGetComponentAt = 337, kGetTimerAt = 339,
    kGetDefaultFontName = 342, kGetDefaultTextShadowColor = 344, kSetFocus = 347, kPlaySound = 350,
    kStopSound = 353, kGetSoundPlaybackProgress = 356, kIsSoundPlaying = 357, kSetCursorVisible = 359,
    kGetCursorPosition = 361, kForceCursorShape = 362, kGetComponentType = 363, kGetComponentZOrder = 365,
    kSetComponentContainer = 366, kGetComponentContainer = 367, kSetComponentOrigin = 368,
    kGetComponentOrigin = 369, kSetComponentPosition = 371, kGetComponentPosition = 372, kSetComponentSize = 373,
    kSetComponentRotation = 375, kGetComponentRotation = 376, kSetComponentOpacity = 377,
    kSetComponentBackgroundColor = 383, kGetComponentBackgroundColor = 384, kSetComponentFillMode = 389,
    kGetComponentFillMode = 390, kSetComponentAspectInvariant = 398, kAddComponentEventHandler = 401,
    kGetComponentScreenSpaceCenter = 403, kGetComponentScreenSpaceBottomLeftCorner = 404,
    kGetComponentScreenSpaceTopRightCorner = 407, kMatchComponentScreenSpaceTopRightCorner = 412,
    kGetComponentBackgroundImageUVOffset = 414, kGetComponentTag = 421, kSetLabelTextHeight = 424,
    kGetLabelTextHeight = 425, kSetLabelTextAlignment = 430, kGetLabelTextAlignment = 431,
    kIsLabelTextAntialiasingEnabled = 441, kGetEditText = 444, kSetEditTextMaxLength = 459,
    kGetEditTextMaxLength = 460, kIsEditSecure = 465, kSetCheckOnCheckedAction = 488, kSetCheckState = 491,
    kGetButtonTextLineSpacing = 502, kSetButtonTextLineSpacing = 501, kSetButtonTextAlignment = 503,
    kGetButtonTextAlignment = 504, kGetButtonFontName = 512, kSetButtonOnClickAction = 513,
    kEnableButtonTextAntialiasing = 515, kEnableListTextAntialiasing = 578, kGetButtonOnClickAction = 651,
};

// Each value goes in through one native and comes back through another, which shows both the
// conversion to the stored form and the conversion back. Whole numbers wrap to the width of their
// field instead of clamping: 300 reads as 300 - 256 = 44, 70000 as 70000 - 65536 = 4464, and -1 as
// 255 or 65535. Fractions are dropped first, so 263.9 becomes 263 and then 7. Rotations wrap at
// 360 and keep their sign.
TEST_F(HUDNatives, UnitsAndColoursCrossAsTheScriptsSeeThem) {
    // One label serves every row, edit and button natives included, because they do not insist on
    // a component of their own kind.
    HUDElement* box = New(kComponentTypeLabel);
    const Q3VX::AIVariable hBox = C(box);
    // This number stands for a handle that resolves to no object.
    const Q3VX::AIVariable bad = HandleValue(999);
    // A row calls the setter, which must return nothing, and then the getter, whose text must
    // equal the expected one. The last two rows pair a setter with an unrelated getter; what those
    // setters did is checked after the loop.
    const struct {
        uint32_t setter;
        Arguments set;
        uint32_t getter;
        Arguments get;
        const char* expected;
    } cases[] = {
        {kSetComponentPosition, {hBox, N(50), N(50)}, kGetComponentPosition, {hBox}, "50, 50"},
        {kSetComponentPosition, {hBox, N(0), N(100)}, kGetComponentPosition, {hBox}, "0, 100"},
        {kSetComponentRotation, {hBox, N(400)}, kGetComponentRotation, {hBox}, "40"},
        {kSetComponentRotation, {hBox, N(-400)}, kGetComponentRotation, {hBox}, "-40"},
        {kSetLabelTextHeight, {hBox, N(50)}, kGetLabelTextHeight, {hBox}, "50"},
        {kSetComponentBackgroundColor, {hBox, N(255), N(128), N(0), N(300)}, kGetComponentBackgroundColor, {hBox},
         "255, 128, 0, 44"},
        {kSetComponentFillMode, {hBox, N(-1)}, kGetComponentFillMode, {hBox}, "255"},
        {kSetEditTextMaxLength, {hBox, N(70000)}, kGetEditTextMaxLength, {hBox}, "4464"},
        {kSetEditTextMaxLength, {hBox, N(-1)}, kGetEditTextMaxLength, {hBox}, "65535"},
        {kSetButtonTextAlignment, {hBox, N(257), N(4)}, kGetButtonTextAlignment, {hBox}, "1, 4"},
        {kSetComponentOrigin, {hBox, N(263.9f)}, kGetComponentOrigin, {hBox}, "7"},
        // A bad handle sets nothing and reads the defaults.
        {kSetComponentPosition, {bad, N(10), N(10)}, kGetComponentPosition, {bad}, "50, 50"},
        {kSetComponentBackgroundColor, {bad, N(1), N(2), N(3), N(4)}, kGetComponentBackgroundColor, {bad},
         "0, 0, 0, 0"},
        {kForceCursorShape, {U(remote), N(5)}, kGetCursorPosition, {bad}, "50, 50"},
        {kSetCursorVisible, {U(user), N(0)}, kGetComponentBackgroundImageUVOffset, {bad}, "1, 1"},
    };
    // Hidden up front, so that a visible cursor after the loop can only come from the row that
    // passes the number 0.
    tree->SetCursorVisible(false);
    // The rows share one box and run in order. The values they leave behind are what the field
    // checks and the settings table further down start from.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.setter, c.set), "") << c.setter;
        EXPECT_EQ(Call(c.getter, c.get), c.expected) << c.setter;
    }
    // What the engine keeps.
    EXPECT_EQ(box->textHeight, 0.5f);
    EXPECT_EQ(box->fillMode, 255);
    // The first argument lands in the top byte and the fourth in the lowest: 255, 128, 0 and the
    // wrapped 44 give FF, 80, 00 and 2C.
    EXPECT_EQ(box->backgroundColor, 0xFF80002Cu);
    EXPECT_TRUE(tree->IsCursorVisible()) << "the number 0 shows the cursor";
    // The row that forced shape 5 named the remote user, so that user's tree must still have no
    // forced shape.
    EXPECT_EQ(remote->GetHUDTree()->GetForcedCursorShape(), HUDTree::kCursorShapeNone);
    // Positions are percentages outside and offsets from the middle inside, so 50, 50 is stored as
    // 0, 0. This is also why a bad handle reads as 50, 50 above: it is the zero position
    // converted.
    Call(kSetComponentPosition, {hBox, N(50), N(50)});
    EXPECT_EQ(box->position.x, 0.0f);
    EXPECT_EQ(box->position.y, 0.0f);
    // The shape wraps like the other byte values, 258 - 256 = 2, and for the local user it does
    // take effect.
    Call(kForceCursorShape, {U(user), N(258)});
    EXPECT_EQ(tree->GetForcedCursorShape(), HUDTree::kCursorShapeHandPointing);

    // A text setting given its stored value again leaves the layout; a new one moves it on.
    const struct {
        // The order of these rows matters, since each compares with what is stored by then. Height
        // 50, alignment 1, 4 and length 65535 were left by the table above; the alignment was set
        // through the button native and is seen by the label one, so both share a field. Spacing 7
        // is new the first time and known the second.
        uint32_t slot;
        Arguments arguments;
        bool changes;
    } settings[] = {
        {kSetLabelTextHeight, {hBox, N(50)}, false},
        {kSetButtonTextLineSpacing, {hBox, N(7)}, true},
        {kSetButtonTextLineSpacing, {hBox, N(7)}, false},
        {kSetLabelTextAlignment, {hBox, N(1), N(4)}, false},
        {kSetEditTextMaxLength, {hBox, N(65535)}, false},
        {kSetComponentAspectInvariant, {hBox, B(false)}, false},
        {kSetLabelTextHeight, {hBox, N(40)}, true},
        {kSetLabelTextAlignment, {hBox, N(1), N(3)}, true},
        {kSetComponentAspectInvariant, {hBox, B(true)}, true},
        {kSetComponentSize, {hBox, N(10), N(10)}, true},
    };
    for (const auto& setting : settings) {
        // Taken anew for each row, so that an earlier change does not count for a later call.
        const uint32_t revision = box->textLayoutRevision;
        Call(setting.slot, setting.arguments);
        // Only whether the revision moved is compared, not by how much.
        EXPECT_EQ(box->textLayoutRevision != revision, setting.changes) << setting.slot;
    }
    EXPECT_EQ(Call(kGetButtonTextLineSpacing, {hBox}), "7");
}

// A remote user is a valid handle, yet its HUD reads as empty. Nil and bad user handles fall back
// to the local user for the default font, and nil does so for the shadow colour too, but a bad
// handle gives a component count of 0. Bad component handles give nil, zeros or an empty string,
// depending on the native.
TEST_F(HUDNatives, RemoteUsersBadHandlesAndSharedFields) {
    // These two are the whole local HUD, which the expected count of 2 and the out of range index
    // 2 below rely on.
    HUDElement* label = New(kComponentTypeLabel);
    HUDElement* check = New(kComponentTypeCheck);
    const Q3VX::AIVariable bad = HandleValue(999);
    // The remote user's HUD has a component of its own, which the natives never show.
    ASSERT_NE(remote->GetHUDTree()->NewComponent(kComponentTypeLabel, nullptr), nullptr);
    const Q3VX::AIVariable hUser = U(user);
    const Q3VX::AIVariable hRemote = U(remote);
    // A user handle given where a component is expected is of another kind: a bad handle.
    const Q3VX::AIVariable hWrongKind = H(kAIHandleKindHUDComponent, user);
    // This handle has the user's own kind, whereas the one above names the user object under the
    // component kind. Both must read as nil.
    const Q3VX::AIVariable hUserAsComponent = hUser;

    GFXFont* font = static_cast<GFXFont*>(GetResourceFactory()->NewResource(kResourceTypeFont));
    ASSERT_NE(font, nullptr);
    font->SetName(String("Menu"));
    tree->SetDefaultFont(font);
    // The remote tree gets the font as well, so its empty name below comes from the user being
    // remote and not from a font that was never set.
    remote->GetHUDTree()->SetDefaultFont(font);
    // Gives up the test's own reference. The name is still read afterwards, so the trees must keep
    // the font alive themselves.
    font->Release();
    // Reads back from the top byte down, as 1, 2, 3, 4.
    tree->SetDefaultTextShadowColor(0x01020304u);

    // Indices are cut to whole numbers, so 0.9 finds component 0, while -1 and 2 lie outside the
    // two components and give nil.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetComponentCount, {hUser}, "2"},
        {kGetComponentCount, {hRemote}, "0"},
        {kGetComponentAt, {hRemote, N(0)}, "nil"},
        {kGetComponentAt, {hUser, N(0.9f)}, "h"},
        {kGetComponentAt, {hUser, N(-1)}, "nil"},
        {kGetComponentAt, {hUser, N(2)}, "nil"},
        {kGetTimerAt, {hUser, N(0)}, "nil"},
        {kGetDefaultFontName, {kNil}, "'Menu'"},
        {kGetDefaultFontName, {bad}, "'Menu'"},
        {kGetDefaultFontName, {hRemote}, "''"},
        {kGetDefaultTextShadowColor, {kNil}, "1, 2, 3, 4"},
        {kGetDefaultTextShadowColor, {hRemote}, "0, 0, 0, 0"},
        {kGetComponentType, {bad}, "nil"},
        {kGetComponentType, {C(check)}, "15"},
        {kGetComponentType, {hWrongKind}, "nil"},
        {kGetComponentType, {hUserAsComponent}, "nil"},
        {kGetComponentZOrder, {bad}, "nil"},
        {kGetComponentZOrder, {C(label)}, "127"},
        {kGetComponentOrigin, {bad}, "0"},
        {kGetButtonTextAlignment, {bad}, "0, 0"},
        {kGetEditText, {bad}, "''"},
        {kGetEditText, {C(label)}, "''"},
        {kGetButtonFontName, {C(label)}, "''"},
        {kGetComponentContainer, {C(label)}, "nil"},
        {kGetComponentTag, {C(label)}, "nil"},
        {kGetComponentScreenSpaceTopRightCorner, {bad}, "nil, nil"},
        {kGetComponentCount, {bad}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << c.slot;
    // The text "h" only says that some handle came back; this checks that it leads to the first
    // component.
    EXPECT_EQ(ComponentOf(kGetComponentAt, {hUser, N(0.9f)}), tree->GetComponentAt(0));

    // The five antialiasing forms are one native; the edit's secure mark is the check's state.
    Call(kEnableButtonTextAntialiasing, {C(label), B(true)});
    EXPECT_EQ(Call(kIsLabelTextAntialiasingEnabled, {C(label)}), "true");
    // Nil switches the setting off, unlike the number 0, which counted as true for the cursor.
    Call(kEnableListTextAntialiasing, {C(label), kNil});
    EXPECT_EQ(Call(kIsLabelTextAntialiasingEnabled, {C(label)}), "false");
    // Equal table entries prove that the forms are the same function, which matching results alone
    // would not. Slots 440 and 579 are the label setter and the list getter, next to the named 441
    // and 578.
    EXPECT_EQ(GetSlot(440), GetSlot(515));
    EXPECT_EQ(GetSlot(441), GetSlot(579));
    Call(kSetCheckState, {C(check), B(true)});
    EXPECT_EQ(Call(kIsEditSecure, {C(check)}), "true");
    // Cleared again to show that the edit's answer follows the check's state both ways.
    Call(kSetCheckState, {C(check), B(false)});
    EXPECT_EQ(Call(kIsEditSecure, {C(check)}), "false");
}

// The button and check setters ignore anything that is not a live action, whereas an event handler
// slot is emptied by it. Code that wants to clear an action must know which of the two it is
// calling.
TEST_F(HUDNatives, ActionSlotsAndHandlersTakeOnlyLiveActions) {
    HUDElement* button = New(kComponentTypeButton);
    HUDAction* click = tree->NewAction(nullptr);
    HUDAction* other = tree->NewAction(nullptr);
    ASSERT_TRUE(click != nullptr && other != nullptr);
    const Q3VX::AIVariable hButton = C(button);
    Call(kSetButtonOnClickAction, {hButton, A(click)});
    // Nil, a number, a handle of another kind or a stale handle keep the action.
    const Q3VX::AIVariable stale = A(other);
    // The handle was taken before the action is destroyed, so from here on it is a number that
    // once named an action and no longer does.
    Call(kDestroyAction, {stale});
    for (const Q3VX::AIVariable& keeps : {kNil, N(3), hButton, stale, HandleValue(999)}) {
        Call(kSetButtonOnClickAction, {hButton, keeps});
        Call(kSetCheckOnCheckedAction, {hButton, keeps});
    }
    EXPECT_EQ(button->primaryAction, click);
    EXPECT_EQ(Call(kGetButtonOnClickAction, {hButton}), "h");
    // A live action of another user's HUD is held and given back like any other.
    HUDAction* foreign = remote->GetHUDTree()->NewAction(nullptr);
    ASSERT_NE(foreign, nullptr);
    Call(kSetButtonOnClickAction, {hButton, A(foreign)});
    EXPECT_EQ(button->primaryAction, foreign);
    EXPECT_EQ(Call(kGetButtonOnClickAction, {hButton}), "h");

    // Event types 1 to 8 take the action, a bad one empties the slot, others change nothing.
    Call(kAddComponentEventHandler, {hButton, N(5), A(click)});
    EXPECT_EQ(button->eventActions[kEventActionMouseEnter], click);
    // 9 is just past the last event type. 261 would become 5 if it were cut to a byte, and would
    // then empty the mouse enter slot; the check after both calls shows that event types are not
    // wrapped as colours and alignments are.
    Call(kAddComponentEventHandler, {hButton, N(9), kNil});
    Call(kAddComponentEventHandler, {hButton, N(261), kNil});
    EXPECT_EQ(button->eventActions[kEventActionMouseEnter], click);
    Call(kAddComponentEventHandler, {hButton, N(5), kNil});
    EXPECT_EQ(button->eventActions[kEventActionMouseEnter], nullptr);

    // The initial action: a remote user's starts nothing; a bad user handle stands for the local player.
    ASSERT_TRUE(click->BeginCommand(kCommandTypeSleep));
    // The sleep keeps the action busy once started, so that it can still be seen running when the
    // test asks. The argument has to be pushed between the begin and the end of the command.
    ASSERT_TRUE(click->PushNumberArgument(10000.0f));
    click->EndCommand();
    Call(kSetInitialAction, {U(remote), A(click)});
    // Nil as the user means the local player, but there is no action to start. The check below
    // therefore covers both this call and the remote one.
    Call(kSetInitialAction, {kNil, kNil});
    EXPECT_FALSE(tree->IsActionRunning(click));
    Call(kSetInitialAction, {HandleValue(999), A(click)});
    EXPECT_TRUE(tree->IsActionRunning(click));
}

// A refused move must return false and leave the existing links as they were; an accepted one
// returns true. Putting a container under itself or under one of its descendants would close a
// loop in the tree.
TEST_F(HUDNatives, ContainersRefuseWhatWouldBreakTheTree) {
    HUDElement* outer = New(kComponentTypeContainer);
    HUDElement* inner = New(kComponentTypeContainer);
    HUDElement* label = New(kComponentTypeLabel);
    HUDElement* foreign = remote->GetHUDTree()->NewComponent(kComponentTypeContainer, nullptr);
    ASSERT_NE(foreign, nullptr);
    // Links the two directly, so that the row moving the outer container into its child has a real
    // loop to refuse.
    ASSERT_TRUE(outer->AddChild(inner));
    const Q3VX::AIVariable hOuter = C(outer);
    const Q3VX::AIVariable hInner = C(inner);
    const Q3VX::AIVariable hLabel = C(label);

    // The first argument is the component to move and the second its new container, where nil
    // means to leave the present one. Leaving fails when there is no parent.
    const struct {
        const char* what;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {"a label container", {hOuter, hLabel}, "false"},
        {"itself", {hOuter, hOuter}, "false"},
        {"its own child", {hOuter, hInner}, "false"},
        {"another user's container", {hOuter, C(foreign)}, "false"},
        {"a bad component", {HandleValue(999), hOuter}, "false"},
        {"no parent to leave", {hOuter, kNil}, "false"},
    };
    // The links are checked after every row, so a refusal that had already detached something is
    // reported under the row that caused it.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(kSetComponentContainer, c.arguments), c.expected) << c.what;
        EXPECT_EQ(outer->GetParent(), nullptr) << c.what;
        EXPECT_EQ(inner->GetParent(), outer) << c.what;
    }
    // A grandchild is a descendant too.
    ASSERT_TRUE(inner->AddChild(label));
    // Two levels below the outer container, so a check of direct children alone would let this
    // move through.
    HUDElement* deeper = New(kComponentTypeContainer);
    ASSERT_TRUE(inner->AddChild(deeper));
    EXPECT_EQ(Call(kSetComponentContainer, {hOuter, C(deeper)}), "false");
    EXPECT_EQ(outer->GetParent(), nullptr);

    // The label still belongs to the inner container here: a move to another parent needs no
    // detaching first.
    EXPECT_EQ(Call(kSetComponentContainer, {hLabel, hOuter}), "true");
    EXPECT_EQ(label->GetParent(), outer);
    EXPECT_EQ(ComponentOf(kGetComponentContainer, {hLabel}), outer);
    EXPECT_EQ(Call(kSetComponentContainer, {hLabel, kNil}), "true");
    EXPECT_EQ(label->GetParent(), nullptr);
    EXPECT_TRUE(tree->CheckValidity());
}

TEST_F(HUDNatives, ScreenSpaceTagsAndFocus) {
    // The corners expected below are for a tree without a viewport.
    tree->SetViewport(nullptr);
    HUDElement* box = New(kComponentTypeContainer);
    const Q3VX::AIVariable hBox = C(box);
    // With its origin in the centre, at 50, 50 and 100 wide and high, the box spans 50 - 50 = 0 to
    // 50 + 50 = 100 on both axes. The numbers grow towards the top right corner.
    Call(kSetComponentOrigin, {hBox, N(kOriginCenter)});
    Call(kSetComponentPosition, {hBox, N(50), N(50)});
    Call(kSetComponentSize, {hBox, N(100), N(100)});
    EXPECT_EQ(Call(kGetComponentScreenSpaceBottomLeftCorner, {hBox}), "0, 0");
    EXPECT_EQ(Call(kGetComponentScreenSpaceTopRightCorner, {hBox}), "100, 100");
    // A component placed on another's top right corner has its centre there.
    HUDElement* marker = New(kComponentTypeLabel);
    Call(kSetComponentSize, {C(marker), N(10), N(10)});
    Call(kMatchComponentScreenSpaceTopRightCorner, {C(marker), hBox});
    EXPECT_EQ(Call(kGetComponentScreenSpaceCenter, {C(marker)}), "100, 100");
    // With a bad handle as the target the marker stays where the previous call put it.
    Call(kMatchComponentScreenSpaceTopRightCorner, {C(marker), HandleValue(999)});
    EXPECT_EQ(Call(kGetComponentScreenSpaceCenter, {C(marker)}), "100, 100");

    // An empty tag is still a tag and reads as an empty string; a component made without one reads
    // as nil.
    EXPECT_EQ(Call(kGetComponentTag, {C(New(kComponentTypeLabel, ""))}), "''");
    EXPECT_EQ(Call(kGetComponentTag, {C(New(kComponentTypeLabel, "Title"))}), "'Title'");

    HUDElement* edit = New(kComponentTypeEdit);
    // Set directly on the element, so that the edit qualifies for the focus.
    edit->flags |= kHUDElementVisible | kHUDElementActive | kHUDElementFocusable;
    EXPECT_EQ(Call(kSetFocus, {C(edit)}), "true");
    EXPECT_EQ(tree->GetFocusedComponent(), edit);
    // Opacity wraps as well, so 256 is stored as 0. The edit becomes fully transparent and loses
    // the focus with it.
    Call(kSetComponentOpacity, {C(edit), N(256)});
    EXPECT_EQ(edit->opacity, 0);
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_EQ(Call(kSetFocus, {HandleValue(999)}), "false");
}

// Once an object is destroyed its handle must stop resolving at once, not only when the native
// call ends. Natives given such a handle then act as they do for any bad one.
TEST_F(HUDNatives, DestroyedObjectsReadAsBadHandlesInTheSameCall) {
    HUDElement* outer = New(kComponentTypeContainer, "outer");
    HUDElement* child = New(kComponentTypeLabel, "child");
    HUDElement* kept = New(kComponentTypeLabel);
    ASSERT_TRUE(outer->AddChild(child));
    HUDAction* action = tree->NewAction("a");
    HUDTimer* timer = tree->NewTimer("t");
    // The handles are kept as plain numbers taken before anything is destroyed, because the
    // pointers must not be used afterwards.
    const uint32_t hOuter = Handle(kAIHandleKindHUDComponent, outer);
    const uint32_t hChild = Handle(kAIHandleKindHUDComponent, child);
    const uint32_t hKept = Handle(kAIHandleKindHUDComponent, kept);
    const uint32_t hAction = Handle(kAIHandleKindHUDAction, action);
    const uint32_t hTimer = Handle(kAIHandleKindHUDTimer, timer);

    // Only the outer container is named, but its child goes with it, so both handles must come up
    // empty while the unrelated label stays.
    Call(kDestroyComponent, {HandleValue(hOuter)});
    EXPECT_EQ(engine->GetHandleObject(hOuter), nullptr);
    EXPECT_EQ(engine->GetHandleObject(hChild), nullptr);
    EXPECT_EQ(engine->GetHandleObject(hKept), kept);
    for (uint32_t gone : {hOuter, hChild}) {
        EXPECT_EQ(Call(kGetComponentType, {HandleValue(gone)}), "nil");
        EXPECT_EQ(Call(kSetComponentPosition, {HandleValue(gone), N(1), N(1)}), "");
        // Destroying a second time must do nothing. The count of 1 further down shows that the
        // remaining label was not affected.
        Call(kDestroyComponent, {HandleValue(gone)});
    }
    Call(kDestroyAction, {HandleValue(hAction)});
    Call(kDestroyTimer, {HandleValue(hTimer)});
    EXPECT_EQ(engine->GetHandleObject(hAction), nullptr);
    EXPECT_EQ(engine->GetHandleObject(hTimer), nullptr);
    EXPECT_EQ(Call(kGetComponentCount, {U(user)}), "1");
    // Valid before the stray tag is added, so the later failure can only come from that tag.
    EXPECT_EQ(Call(kCheckValidity, {U(user)}), "true");

    // A tag left for a component the tree no longer holds.
    HUDElement stray;
    // The stray element was never part of the tree; only its tag is registered.
    ASSERT_TRUE(tree->TagComponentForTests("Lost", &stray));
    // Earlier messages are dropped, so that the warning counted below comes from this one check.
    startLog->Clear();
    EXPECT_EQ(Call(kCheckValidity, {U(user)}), "false");
    const std::vector<std::string> warnings = startLog->Warnings();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "Component with tagged as 'Lost' has been destroyed but is already referenced"),
              1);
    // False here does not mean a damaged tree: a remote user's HUD gives this answer without the
    // local one's stray tag being involved.
    EXPECT_EQ(Call(kCheckValidity, {U(remote)}), "false");
}

// Volumes run from 0 to 255 outside and from 0 to 1 inside. They are clamped and not wrapped: 510
// is stored as 1 and -10 as 0.
TEST_F(HUDNatives, SoundsFadeAndClampTheirVolumes) {
    SNDDevice* device = Kernel::GetInstance()->GetSoundDevice();
    if (!device->IsInitialized()) device->Initialize();
    ASSERT_TRUE(device->IsInitialized());
    ResourceFactory* factory = GetResourceFactory();
    SoundBank* bank = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("Sounds")));
    ASSERT_NE(bank, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        Resource* sound = factory->CreateResource(kResourceTypeSound, String(("S" + std::to_string(i)).c_str()));
        ASSERT_NE(sound, nullptr);
        bank->SetSound(i, static_cast<SNDSound*>(sound));
        // The bank holds the sound from here on, so the test drops its own reference.
        sound->Release();
    }
    tree->SetSoundBank(bank);
    const Q3VX::AIVariable hUser = U(user);

    Call(kPlaySound, {hUser, N(0), N(510), B(false)});
    Call(kPlaySound, {hUser, N(1), N(-10), B(false)});
    // The last argument is the fade time in milliseconds, 500 being half a second.
    Call(kPlaySound, {hUser, N(2), N(255), B(true), N(500)});
    Call(kPlaySound, {U(remote), N(0), N(255), B(false)});
    // Three sounds were started for the local user. The one for the remote user must not add a
    // channel here.
    ASSERT_EQ(tree->GetSoundChannelCount(), 3u);
    EXPECT_EQ(tree->GetSoundChannel(0).volume, 1.0f);
    EXPECT_EQ(tree->GetSoundChannel(0).currentVolume, 1.0f);
    EXPECT_EQ(tree->GetSoundChannel(1).volume, 0.0f);
    // Half a second of fade: silent at first, half way after a quarter of a second, full after half a second.
    EXPECT_EQ(tree->GetSoundChannel(2).currentVolume, 0.0f);
    // A quarter of a second out of half a second is 0.25 / 0.5 = 0.5 of the full volume.
    tree->Update(0.25f);
    EXPECT_NEAR(tree->GetSoundChannel(2).currentVolume, 0.5f, 1e-5f);
    tree->Update(0.25f);
    EXPECT_NEAR(tree->GetSoundChannel(2).currentVolume, 1.0f, 1e-5f);

    // The low byte of the channel number picks the backend's entry. Progress is scaled like a
    // volume, so 0.5 reads as 0.5 * 255 = 127.5.
    soundBackend.channels[tree->GetSoundChannel(0).channel & 0xFF].progress = 0.5f;
    EXPECT_EQ(Call(kGetSoundPlaybackProgress, {hUser, N(0)}), "127.5");
    EXPECT_EQ(Call(kGetSoundPlaybackProgress, {hUser, N(-1)}), "0");
    EXPECT_EQ(Call(kIsSoundPlaying, {U(remote), N(0)}), "false");
    // An index of -1 names no channel and does not mean all of them, so the three sounds must go
    // on playing.
    Call(kStopSound, {hUser, N(-1)});
    for (float index : {0.0f, 1.0f, 2.0f}) EXPECT_EQ(Call(kIsSoundPlaying, {hUser, N(index)}), "true") << index;
    Call(kStopSound, {hUser, N(0)});
    EXPECT_EQ(Call(kIsSoundPlaying, {hUser, N(0)}), "false");
    // The tree lets go of the bank before the test releases its own reference.
    tree->SetSoundBank(nullptr);
    bank->Release();
}

}  // namespace

}  // namespace HUDNativesTestFile
