// Tests of the hud package's list functions from Lua: items and their cells (texts, icons, child components),
// cell columns refused past their bound without any allocation, columns, the selection rules in one table of
// cases, the item under the cursor after an input pass, and the list's looks and scroll position in percent of
// the largest one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/HUDPackageFixture.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace HUDPackageListsTestFile {

namespace {

using namespace AIModelTestSupport;

// Gives each test a fresh list component of the local user, reachable as the Lua global "list" and
// as the C++ member of the same name. Tests change it through hud calls and read it back through
// the getters or straight from the element's fields. The member is set once, in SetUp: a test that
// destroys the list and makes a new one has to ask Global for it again, because the member still
// points at the old one. Textures made by name are held in a vector until TearDown, so that
// scripts can find them during the test.
class HUDPackageLists : public HUDPackageFixture {
protected:
    // The base set-up comes first because it makes the engine and the hLocal handle that the chunk
    // uses.
    void SetUp() override {
        HUDPackageFixture::SetUp();
        Run("list = hud.newComponent ( hLocal, hud.kComponentTypeList )");
        list = Global<HUDElement>("list");
        ASSERT_NE(list, nullptr);
    }
    // Releases the textures and removes the error callback while the game still stands, then lets
    // the base class take it down. Doing it here covers a test that an ASSERT has ended early.
    void TearDown() override {
        for (Resource* resource : made) resource->Release();
        made.clear();
        Log::SetErrorCallback(nullptr);
        HUDPackageFixture::TearDown();
    }
    // The returned pointer is borrowed: the reference belongs to the vector and is released in
    // TearDown, so a test must not release it itself. If the factory makes nothing the result is
    // null and nothing is recorded.
    GFXTexture* MakeTexture(const char* name) {
        Resource* texture = GetResourceFactory()->CreateResource(kResourceTypeTexture, String(name));
        if (texture != nullptr) made.push_back(texture);
        return static_cast<GFXTexture*>(texture);
    }
    // The results of a global function of the test's chunks.
    std::string CallGlobal(const std::string& function, const std::string& arguments) {
        // Lua keeps its globals in the table _G, so a function defined by a chunk can be called in
        // the same way as one of the hud package.
        return ScriptCaseTable::Call(Lua(), "_G", function, arguments);
    }
    // The log callback is a plain function without a fixture object, so the lines go to a static
    // vector. It outlives the test, which is why it is cleared before use.
    static std::vector<std::string>& Errors() {
        static std::vector<std::string> errors;
        return errors;
    }
    static void OnError(int, const char* text) { Errors().push_back(text); }

    HUDElement* list = nullptr;
    std::vector<Resource*> made;
};

TEST_F(HUDPackageLists, ItemsHoldTextsIconsAndChildrenPerColumn) {
    ASSERT_NE(MakeTexture("Star"), nullptr);
    EXPECT_EQ(Call("getListColumnCount", "list"), "1");
    EXPECT_EQ(Call("getListItemCount", "list"), "0");
    // The result is the index of the new item; without a text the item is added all the same, with
    // an empty one.
    EXPECT_EQ(Call("addListItem", "list, 'first'"), "0");
    EXPECT_EQ(Call("addListItem", "list"), "1");
    EXPECT_EQ(Call("getListItemTextAt", "list, 0, 0"), "first");

    // Writing column 2 makes the item's texts grow to reach it, and the skipped column 1 reads as
    // empty. The list itself has one column, which does not limit texts. Items 2 and -1 do not
    // exist, and those writes are dropped.
    Run("hud.setListItemTextAt ( list, 0, 2, 'third' ) hud.setListItemTextAt ( list, 2, 0, 'none' ) "
        "hud.setListItemTextAt ( list, -1, 0, 'none' )");
    EXPECT_EQ(Call("getListItemTextAt", "list, 0, 1"), "");
    EXPECT_EQ(Call("getListItemTextAt", "list, 0, 2"), "third");
    EXPECT_EQ(Call("getListItemTextAt", "list, 0, 3"), "");
    EXPECT_EQ(Call("getListItemTextAt", "list, 2, 0"), "");
    EXPECT_EQ(Call("getListItemCount", "list"), "2") << "an item index equal to the count adds nothing";

    EXPECT_EQ(Call("setListItemIconAt", "list, 1, 1, 'Star'"), "true");
    EXPECT_EQ(Call("getListItemIconAt", "list, 1, 1"), "Star");
    // A name that is refused leaves the icon in place. The empty name removes it, although the
    // result is false as well.
    EXPECT_EQ(Call("setListItemIconAt", "list, 1, 1, '../Star'"), "false");
    EXPECT_EQ(Call("getListItemIconAt", "list, 1, 1"), "Star");
    EXPECT_EQ(Call("setListItemIconAt", "list, 1, 1, ''"), "false");
    EXPECT_EQ(Call("getListItemIconAt", "list, 1, 1"), "");
    EXPECT_EQ(Call("setListItemIconAt", "list, 2, 0, 'Star'"), "false");

    // Children: a cell's component is a child of the list; removing the item destroys it.
    Run("a = hud.newComponent ( hLocal, hud.kComponentTypeButton ) b = hud.newComponent ( hLocal, 4 )");
    EXPECT_EQ(Call("setListItemChildAt", "list, 1, 0, a"), "true");
    EXPECT_EQ(Call("setListItemChildAt", "list, 0, 3, b"), "false") << "a child only in one of the list's columns";
    EXPECT_EQ(list->GetListItemAt(0).cells.GetCount(), 1u) << "the item's cells did not grow";
    // Goes from one column to four, which makes column 3, refused a moment ago, the last one that
    // can hold a child.
    Run("hud.addListColumn ( list ) hud.addListColumn ( list ) hud.addListColumn ( list )");
    EXPECT_EQ(Call("setListItemChildAt", "list, 0, 3, b"), "true");
    EXPECT_EQ(Global<HUDElement>("a")->GetParent(), list);
    EXPECT_EQ(Call("getListItemChildAt", "list, 1, 0"), "") << "answers nothing";
    // Passing nil takes the component out of its cell without destroying it, so b has no parent
    // afterwards but still exists.
    EXPECT_EQ(Call("setListItemChildAt", "list, 0, 3, nil"), "true");
    EXPECT_EQ(Global<HUDElement>("b")->GetParent(), nullptr);
    EXPECT_EQ(Call("setListItemChildAt", "list, 5, 0, b"), "false");
    // Component a sits in item 1 and is destroyed with it; b was taken out before and survives.
    Run("hud.removeListItemAt ( list, 1 )");
    EXPECT_EQ(Call("getComponentType", "a"), "nil");
    EXPECT_EQ(Call("getComponentType", "b"), "4");
    EXPECT_EQ(Call("getListItemCount", "list"), "1");
    // One item is left, so index 1 equals the count and is ignored, as is -1.
    Run("hud.removeListItemAt ( list, 1 ) hud.removeListItemAt ( list, -1 )");
    EXPECT_EQ(Call("getListItemCount", "list"), "1");
    Run("hud.removeListAllItems ( list )");
    EXPECT_EQ(Call("getListItemCount", "list"), "0");
}

// A cell column past the bound (a large or negative index) is refused before anything grows: no byte is
// allocated, at the peak either.
TEST_F(HUDPackageLists, CellColumnsPastTheBoundAreRefusedWithoutAllocating) {
    // The texture has to exist, so that the icon call can fail because of its column and not
    // because of its name.
    ASSERT_NE(MakeTexture("Star"), nullptr);
    // The text setter returns nothing, but in the middle of a return list Lua turns that into one
    // nil, so FarCells gives three values: text, icon, child.
    Run("hud.addListItem ( list, 'x' ) child = hud.newComponent ( hLocal, 4 ) "
        "function FarCells ( nColumn ) "
        "  return hud.setListItemTextAt ( list, 0, nColumn, 'x' ), hud.setListItemIconAt ( list, 0, nColumn, 'Star' ), "
        "         hud.setListItemChildAt ( list, 0, nColumn, child ) "
        "end");
    // 256 is the first column past the bound. 4294967040 is 2 to the power 32 minus 256, which has
    // the same 32 bits as -256. The values are text so that a failure prints them as written.
    for (const char* column : {"256", "100000", "-1", "4294967040", "-1e9"}) {
        // The function is called by hand and not through Run or CallGlobal, so that no chunk has
        // to be compiled between the two readings of the memory counters. Function and argument
        // are pushed before the first reading.
        lua_getglobal(Lua(), "FarCells");
        lua_pushnumber(Lua(), std::stod(column));
        // After the reset the peak starts from the current amount. If it still equals that amount
        // after the call, nothing was allocated even for a moment, which the plain count alone
        // would miss.
        Memory::ResetPeakAllocatedBytes();
        const uint32_t before = Memory::GetAllocatedBytes();
        ASSERT_EQ(lua_pcall(Lua(), 1, 3, 0), 0) << column;
        EXPECT_EQ(Memory::GetAllocatedBytes(), before) << column;
        EXPECT_EQ(Memory::GetPeakAllocatedBytes(), before) << column;
        // Index -1 is the child's result and -2 the icon's; the text setter has none to check.
        EXPECT_FALSE(lua_toboolean(Lua(), -1)) << column;
        EXPECT_FALSE(lua_toboolean(Lua(), -2)) << column;
        lua_settop(Lua(), 0);
        const HUDListItem& item = list->GetListItemAt(0);
        // One text, one icon and one cell, as before the calls: a refused column must not make any
        // of the three arrays grow.
        EXPECT_EQ(item.texts.GetCount() + item.icons.GetCount() + item.cells.GetCount(), 3u) << column;
    }
    // The last column below the bound is a cell like any other for texts and icons; a child needs one of the
    // list's columns.
    EXPECT_EQ(CallGlobal("FarCells", "255"), "nil, true, false");
    EXPECT_EQ(list->GetListItemAt(0).texts.GetCount(), 256u);
    EXPECT_EQ(Call("getListItemTextAt", "list, 0, 255"), "x");
}

TEST_F(HUDPackageLists, ColumnsAreAddedSizedAndNeverRemoved) {
    // A new list already has one column, so the one added has index 1, which is also the result.
    EXPECT_EQ(Call("addListColumn", "list"), "1");
    // Widths are given in percent and stored as a fraction, 40 as 0.4. The alignment is cut to a
    // byte, 260 - 256 = 4. Columns 2 and -1 do not exist and are ignored.
    Run("hud.setListColumnWidthAt ( list, 1, 40 ) hud.setListColumnWidthAt ( list, 2, 10 ) "
        "hud.setListColumnTextAlignmentAt ( list, 1, hud.kAlignRight, 260 ) "
        "hud.setListColumnTextAlignmentAt ( list, -1, 1, 1 )");
    EXPECT_NEAR(list->GetListColumnAt(1).width, 0.4f, 1e-7f);
    EXPECT_EQ(list->GetListColumnAt(1).alignmentH, 2);
    EXPECT_EQ(list->GetListColumnAt(1).alignmentV, 4);
    EXPECT_EQ(Call("getListColumnWidthAt", "list, 0"), "100");
    EXPECT_EQ(Call("getListColumnWidthAt", "list, 2"), "0") << "past the columns";
    EXPECT_EQ(Call("getListColumnWidthAt", "list, -1"), "0");

    // The fixture collects warnings and messages; errors have a callback of their own, which is
    // set just for this test.
    Log::SetErrorCallback(&OnError);
    Errors().clear();
    Run("hud.removeListColumnAt ( list, 1 ) hud.removeListColumnAt ( nil, 1 )");
    EXPECT_EQ(Errors(), std::vector<std::string>{"TODO"});
    EXPECT_EQ(Call("getListColumnCount", "list"), "2");
    EXPECT_EQ(Call("addListColumn", "nil"), "4294967296");
}

// Each case: the switches and calls after three fresh items, and the selected items read back in row order.
TEST_F(HUDPackageLists, SelectionFollowsTheListsRules) {
    // In single mode a new choice replaces the old one: 0, then 2, leaves "2". Choosing an item
    // that cannot be selected still clears the old choice. Selecting everything in single mode
    // ends on the last row, and gives nothing if that row cannot be selected. With toggling off, a
    // single choice survives being deselected, its item being disabled and list selection being
    // switched off. Turning single mode on leaves an existing selection of three alone. The index
    // -0.5 does not select row 0, as cutting off its fraction would.
    const struct {
        const char* calls;
        const char* selected;
    } cases[] = {
        {"S ( 0, true ) S ( 2, true )", "0 2"},
        {"S ( 0, true ) S ( 0, false )", ""},
        {"S ( 3, true ) S ( -1, true ) S ( -0.5, true )", ""},
        {"single ( true ) S ( 0, true ) S ( 2, true )", "2"},
        {"single ( true ) S ( 2, true ) S ( 2, false )", ""},
        {"single ( true ) toggling ( false ) S ( 2, true ) S ( 2, false )", "2"},
        {"single ( true ) toggling ( false ) S ( 2, true ) hud.enableListSelection ( list, false )", "2"},
        {"single ( true ) toggling ( false ) S ( 2, true ) item ( 2, false )", "2"},
        {"single ( true ) S ( 0, true ) item ( 1, false ) S ( 1, true )", ""},
        {"item ( 1, false ) all ( true )", "0 2"},
        {"item ( 1, false ) item ( 1, true ) all ( true )", "0 1 2"},
        {"single ( true ) all ( true )", "2"},
        {"single ( true ) item ( 2, false ) all ( true )", ""},
        {"single ( true ) toggling ( false ) S ( 1, true ) all ( false )", "1"},
        {"all ( true ) hud.enableListSelection ( list, false )", ""},
        {"all ( true ) single ( true )", "0 1 2"},
        {"S ( 1, true ) item ( 1, false )", ""},
    };
    // The helpers look up the global list when they run, so they work on whichever list the
    // current case has made. Selected joins the rows with spaces, in the order in which the getter
    // counts them.
    Run("function S ( n, b ) hud.selectListItemAt ( list, n, b ) end "
        "function single ( b ) hud.enableListSingleSelection ( list, b ) end "
        "function toggling ( b ) hud.enableListSingleSelectionToggling ( list, b ) end "
        "function item ( n, b ) hud.enableListItemSelectionAt ( list, n, b ) end "
        "function all ( b ) hud.selectListAllItems ( list, b ) end "
        "function Selected ( ) local s = '' for i = 0, hud.getListSelectedItemCount ( list ) - 1 do "
        "s = s .. ( i > 0 and ' ' or '' ) .. hud.getListSelectedItemAt ( list, i ) end return s end");
    for (const auto& c : cases) {
        // A new list per case, because the switches and the selection would otherwise carry over.
        // From here on the fixture's member no longer points at a live component, so the checks
        // below use Global.
        Run("hud.destroyComponent ( list ) list = hud.newComponent ( hLocal, hud.kComponentTypeList ) "
            "for i = 1, 3 do hud.addListItem ( list, 'item' ) end " + std::string(c.calls));
        EXPECT_EQ(CallGlobal("Selected", ""), c.selected) << c.calls;
    }
    // The list of the last case has nothing selected; a position outside the selection gives -1.
    EXPECT_EQ(Call("getListSelectedItemAt", "list, 3"), "-1");
    EXPECT_EQ(Call("getListSelectedItemAt", "list, -1"), "-1");

    Run("a = hud.newAction ( hLocal ) hud.setListOnSelectionChangedAction ( list, a )");
    EXPECT_EQ(Global<HUDElement>("list")->primaryAction, Global<HUDAction>("a"));
    Run("hud.setListOnSelectionChangedAction ( list, nil )");
    // Here nil does remove the action, so a script can take the handler off again.
    EXPECT_EQ(Global<HUDElement>("list")->primaryAction, nullptr);
}

// A list of eight rows of a quarter of its height over the middle of the viewport: the row under the cursor after
// the HUD's input pass, only over the items and only while the list can select or scroll with a finger.
TEST_F(HUDPackageLists, TheItemUnderTheCursorIsReadOverTheItemsOfASelectableList) {
    INPDevice* input = KernelServices::GetInputDevice();
    ASSERT_NE(input, nullptr);
    input->EnableMouse();
    input->SetInputActive(false);
    // The list covers 25 to 75 percent of the viewport, which is -0.5 to 0.5 in cursor
    // coordinates. A row is a quarter of that height, 0.25, so four of the eight rows fit.
    Run("hud.setComponentSize ( list, 50, 50 ) hud.setComponentPosition ( list, 50, 50 ) "
        "hud.setListItemsHeight ( list, 25 ) for i = 1, 8 do hud.addListItem ( list, 'row' ) end");
    // Rows count down from the top edge at 0.5: y = -0.1 gives (0.5 + 0.1) / 0.25 = 2.4, row 2,
    // and y = 0.4 gives 0.4, row 0. At x = 0.49 the point is inside the list but at its right
    // edge, beside the items. The switches add up: in the last case selection is still off, and
    // finger scrolling alone brings the row back.
    const struct {
        const char* calls;
        float x;
        float y;
        const char* read;
    } cases[] = {
        {"", -0.2f, -0.1f, "2"},
        {"", -0.2f, 0.4f, "0"},
        {"", 0.49f, 0.49f, "nil"},
        {"", 0.49f, 0.2f, "nil"},
        {"hud.enableListSelection ( list, false )", -0.2f, -0.1f, "nil"},
        {"hud.enableListFingerScrolling ( list, true )", -0.2f, -0.1f, "2"},
    };
    for (const auto& c : cases) {
        Run(c.calls);
        // The order matters: the move is queued, the device's update takes it in, and only then
        // can the tree's input pass see the new position.
        input->PushMouseMoveEvent(Vector2(c.x, c.y));
        input->Update();
        Tree()->UpdateFromInput(false);
        EXPECT_EQ(Call("getUnderCursorListItem", "hLocal"), c.read) << c.calls << " at " << c.x << ", " << c.y;
    }
    // The last case left row 2 under the local cursor, so this nil shows that a missing user does
    // not stand for the local one here.
    EXPECT_EQ(Call("getUnderCursorListItem", "nil"), "nil");
}

TEST_F(HUDPackageLists, LooksHaveTheirDefaultsAndColoursAreBytes) {
    const struct {
        const char* getter;
        const char* read;
    } defaults[] = {
        {"getListItemsHeight", "12.5"},
        {"getListTextLeftMargin", "0"},
        {"getListTextRightMargin", "0"},
        {"getListFingerScrollingInertia", "0"},
        {"getListItemsBackgroundColorOdd", "68, 68, 68, 204"},
        {"getListItemsBackgroundColorEven", "68, 68, 68, 204"},
        {"getListItemsBackgroundColorSelected", "68, 68, 68, 255"},
        {"getListItemsForegroundColorSelected", "255, 255, 0, 255"},
        {"getListVerticalScrollPos", "0"},
    };
    for (const auto& value : defaults) EXPECT_EQ(Call(value.getter, "list"), value.read) << value.getter;

    // The call without Odd or Even in its name sets both colours, and the alpha keeps its low
    // byte: 300 - 256 = 44.
    Run("hud.setListItemsBackgroundColor ( list, 10, 20, 30, 300 ) hud.setListTextRightMargin ( list, 5 ) "
        "hud.setListIconsHeight ( list, 50 ) hud.setListVerticalScrollBarWidth ( list, 10 ) "
        "hud.setListScrollBarArrowColor ( list, 1, 2, 3, 4 )");
    EXPECT_EQ(Call("getListItemsBackgroundColorOdd", "list"), "10, 20, 30, 44");
    EXPECT_EQ(Call("getListItemsBackgroundColorEven", "list"), "10, 20, 30, 44");
    // The margin is in percent and may come back slightly off after its conversions in floating
    // point, so it is compared as a number with a tolerance and not as text.
    EXPECT_NEAR(std::stod(Call("getListTextRightMargin", "list")), 5.0, 1e-5);
    EXPECT_EQ(list->listIconsHeight, 0.5f);
    EXPECT_NEAR(list->listScrollBarWidth, 0.1f, 1e-7f);
    EXPECT_EQ(list->listScrollBarArrowColor, 0x01020304u);

    // The inertia is held between 0 and 9999: -3 becomes 0, 20000 becomes 9999 and 2.5 passes
    // unchanged. The text goes into the chunk as it is, so Lua itself works out 0 / 0, which is
    // not a number and is stored as 0.
    for (const char* inertia : {"-3", "20000", "0 / 0", "2.5"}) {
        Run(std::string("hud.setListFingerScrollingInertia ( list, ") + inertia + " )");
        EXPECT_EQ(Call("getListFingerScrollingInertia", "list"),
                  std::string(inertia) == "20000" ? "9999" : (std::string(inertia) == "2.5" ? "2.5" : "0"))
            << inertia;
    }
}

TEST_F(HUDPackageLists, ImagesAreInstalledByNameAndScrollBarsAnswerForAllTheirNames) {
    GFXTexture* star = MakeTexture("Star");
    ASSERT_NE(star, nullptr);
    // The setter gives the script no result, so success or failure can be seen only through the
    // name getter.
    EXPECT_EQ(Call("setListItemsBackgroundImage", "list, 'Star'"), "") << "bOK is not pushed";
    EXPECT_EQ(Call("getListItemsBackgroundImageName", "list"), "Star");
    EXPECT_EQ(Call("setListItemsBackgroundImage", "list, '../Star'"), "");
    EXPECT_EQ(Call("getListItemsBackgroundImageName", "list"), "Star");
    EXPECT_EQ(Call("setListItemsBackgroundImageSelected", "list, 'Star'"), "");
    EXPECT_EQ(Call("getListItemsBackgroundImageSelectedName", "list"), "Star");

    EXPECT_EQ(Call("setListScrollBarArrowImages", "list, 'Star', 'Star'"), "true");
    // The result is true as soon as one of the names works, and an empty name counts as working.
    // With no usable name among them, as in the next call, it is false and both images stay as
    // they are.
    EXPECT_EQ(Call("setListScrollBarArrowImages", "list, '../Star', ''"), "true");
    EXPECT_EQ(list->GetListImage(HUDElement::kListArrow1), star) << "a missing name keeps its image";
    EXPECT_EQ(list->GetListImage(HUDElement::kListArrow2), nullptr) << "an empty name removes its image";
    EXPECT_EQ(Call("setListScrollBarArrowImages", "list, '../Star', '../Star'"), "false");
    EXPECT_EQ(list->GetListImage(HUDElement::kListArrow1), star);
    EXPECT_EQ(Call("setListScrollBarForegroundImages", "list, '../Star', '../Star', 'Star'"), "true");
    EXPECT_EQ(list->GetListImage(HUDElement::kListForeground3), star);
    EXPECT_EQ(Call("setListScrollBarBackgroundImages", "list, 'Star'"), "true") << "missing names are empty";
    EXPECT_EQ(list->GetListImage(HUDElement::kListBackground1), star);
    Run("hud.destroyComponent ( list )");
    // The list held this texture in several image slots. One remaining reference, the test's own,
    // shows that destroying the list gave all of those back.
    EXPECT_EQ(star->GetReferenceCount(), 1u);
}

TEST_F(HUDPackageLists, ScrollPositionsArePercentsOfTheLargest) {
    // Rows are 12.5 percent of the list's height by default, so eight fit. The position is a
    // fraction of the whole content: with 16 rows the largest is (16 - 8) / 16 = 0.5, and 50
    // percent of it is 0.25. Values outside 0 to 100 are clamped, a value that is not a number
    // gives 0, and with eight rows or fewer there is nothing to scroll.
    const struct {
        int items;
        const char* value;
        float position;
        const char* read;
    } scrolls[] = {
        {16, "50", 0.25f, "50"}, {16, "150", 0.5f, "100"}, {16, "-20", 0.0f, "0"}, {4, "50", 0.0f, "0"},
        {8, "50", 0.0f, "0"},     {16, "0 / 0", 0.0f, "0"},
    };
    for (const auto& scroll : scrolls) {
        Run("hud.removeListAllItems ( list ) for i = 1, " + std::to_string(scroll.items) +
            " do hud.addListItem ( list, 'x' ) end hud.setListVerticalScrollPos ( list, " + scroll.value + " )");
        EXPECT_FLOAT_EQ(list->listScrollPos, scroll.position) << scroll.items << " " << scroll.value;
        EXPECT_EQ(Call("getListVerticalScrollPos", "list"), scroll.read) << scroll.items << " " << scroll.value;
    }
    // Smooth scrolling: the target moves at once, the shown position over the next frames.
    Run("hud.removeListAllItems ( list ) for i = 1, 16 do hud.addListItem ( list, 'x' ) end "
        "hud.enableListSmoothScrolling ( list, true ) hud.setListVerticalScrollPos ( list, 50 )");
    // No frame runs in this test, so the target is already at 0.25 while the shown position is
    // still 0; the getter reports the shown one.
    EXPECT_FLOAT_EQ(list->listScrollTarget, 0.25f);
    EXPECT_EQ(list->listScrollPos, 0.0f);
    EXPECT_EQ(Call("getListVerticalScrollPos", "list"), "0");
    Run("hud.enableListFingerScrolling ( list, true ) hud.enableListMouseWheelHandling ( list, true ) "
        "hud.enableListSmoothScrolling ( list, false )");
    // An exact comparison, so it also fails if switching smooth scrolling off leaves its flag
    // behind or clears one of the other two.
    EXPECT_EQ(list->kindFlags, kHUDListFingerScrolling | kHUDListMouseWheel);
}

}  // namespace

}  // namespace HUDPackageListsTestFile
