// A list's selection rules, removal of items with their cells, and scrolling.
#include <gtest/gtest.h>

#include <thread>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// Drives a list through its public calls and reads back the selection, the item and component
// counts and the scroll position. NewList fills a list with equal items and Selected copies the
// selected indices into a vector, so that whole selections can be compared at once. Each test
// carries one list through a run of steps, so a step depends on the state the earlier ones left
// behind. Scroll positions are fractions of the height of all items together, not of the visible
// window.
class HUDElementListTest : public TreeFixture {
protected:
    HUDElement* NewList(int items, float height) {
        HUDElement* list = tree->NewComponent(kComponentTypeList, nullptr);
        list->listItemsHeight = height;
        // Items are numbered from 0 in the order added. EXPECT is used because a fatal assertion
        // cannot stand in a function that returns a value.
        for (int i = 0; i < items; ++i) EXPECT_EQ(list->AddListItem(String("item"), nullptr), uint32_t(i));
        return list;
    }
    static std::vector<int32_t> Selected(const HUDElement* list) {
        std::vector<int32_t> out;
        for (uint32_t n = 0; n < list->GetListSelectedItemCount(); ++n) out.push_back(list->GetListSelectedItemAt(n));
        return out;
    }
};

TEST_F(HUDElementListTest, SingleAndMultipleSelectionWithToggling) {
    HUDElement* list = NewList(4, 0.125f);
    // Multiple selection.
    EXPECT_TRUE(list->SelectListItemAt(0, true));
    EXPECT_TRUE(list->SelectListItemAt(2, true));
    // Selecting an item that is already selected changes nothing and reports false, as does index
    // 4, one past the last item.
    EXPECT_FALSE(list->SelectListItemAt(2, true));
    EXPECT_FALSE(list->SelectListItemAt(4, true));
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0, 2}));
    // Disabling an item also takes it out of the selection; afterwards it cannot be selected
    // again.
    list->DisableListItemSelectionAt(2, true);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{0}));
    EXPECT_FALSE(list->SelectListItemAt(2, true));

    // Single selection keeps one item; toggling decides whether it can be deselected.
    list->EnableListSingleSelection(true);
    EXPECT_TRUE(list->SelectListItemAt(3, true));
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{3}));
    list->EnableListSingleSelectionToggling(false);
    EXPECT_FALSE(list->ClickListItemAt(3));
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{3}));
    list->EnableListSelection(false);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{3})) << "single selection without toggling keeps it";
    list->EnableListSingleSelectionToggling(true);
    EXPECT_TRUE(list->ClickListItemAt(3));
    EXPECT_TRUE(Selected(list).empty());
    // Selecting a disabled item deselects all and fails.
    list->SelectListItemAt(1, true);
    EXPECT_FALSE(list->SelectListItemAt(2, true));
    EXPECT_TRUE(Selected(list).empty());
    list->SelectListAllItems(true);
    // Single selection is still on, so selecting all leaves one item, the last.
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{3}));
    // One item is selected, so position 1 is past the end and gives -1.
    EXPECT_EQ(list->GetListSelectedItemAt(1), -1);
}

// The cell is a component of the tree as well as a child of the list, so both counts must drop: it
// is destroyed, not just detached.
TEST_F(HUDElementListTest, RemovingAnItemDestroysItsCellsAndKeepsTheScroll) {
    HUDElement* list = NewList(4, 0.5f);
    HUDElement* cell = tree->NewComponent(kComponentTypeLabel, nullptr);
    list->SetListItemChildAt(1, 0, cell);
    list->SetListVerticalScrollPos(0.5f);
    const uint32_t before = tree->GetComponentCount();
    list->RemoveListItemAt(1);
    EXPECT_EQ(list->GetListItemCount(), 3u);
    EXPECT_EQ(list->GetChildCount(), 0u);
    EXPECT_EQ(tree->GetComponentCount(), before - 1);
    // Three items of 0.5 make 1.5 windows, whose furthest scroll would be 0.5 / 1.5, about 0.33;
    // the position stays beyond that.
    EXPECT_EQ(list->listScrollPos, 0.5f) << "removing items does not re-clamp";
    list->RemoveListAllItems();
    EXPECT_EQ(list->GetListItemCount(), 0u);
    EXPECT_EQ(list->listScrollPos, 0.0f);
}

TEST_F(HUDElementListTest, ScrollPositionsAndVisibleItems) {
    HUDElement* list = NewList(4, 0.5f);
    list->SetListVerticalScrollPos(0.7f);
    // Four items of 0.5 fill two windows, so at most half of the content can lie above the visible
    // part and 0.7 is cut to 0.5.
    EXPECT_FLOAT_EQ(list->listScrollPos, 0.5f);
    float part = -1.0f;
    EXPECT_EQ(list->GetListFirstVisibleItem(part), 2);
    EXPECT_FLOAT_EQ(part, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(part), 3);
    EXPECT_FLOAT_EQ(part, 0.0f);
    list->SetListVerticalScrollPos(0.25f);
    EXPECT_EQ(list->GetListFirstVisibleItem(part), 1);
    EXPECT_FLOAT_EQ(part, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(part), 3);
    // The second value is the share of the item that is out of sight. At 0.25 the window ends
    // exactly where item 3 begins, so that item is reported as wholly hidden.
    EXPECT_FLOAT_EQ(part, 1.0f);
    list->ScrollListDownOneItem();
    EXPECT_FLOAT_EQ(list->listScrollPos, 0.5f);
    list->ScrollListUpOneItem();
    list->ScrollListUpOneItem();
    list->ScrollListUpOneItem();
    // One item is a quarter of the content: 0.5 goes to 0.25, then to 0, and the third step stays
    // there.
    EXPECT_FLOAT_EQ(list->listScrollPos, 0.0f);

    // Smooth scrolling moves the target; each step closes 5 x dt of the gap, dt at most 0.1 s.
    list->EnableListSmoothScrolling(true);
    list->SetListVerticalScrollPos(0.5f);
    EXPECT_EQ(list->listScrollPos, 0.0f);
    list->listScrollTimer.Reset();
    // Longer than the 0.1 s cap, so the next step has a fixed size however late the thread wakes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    list->UpdateListScrolling();
    EXPECT_FLOAT_EQ(list->listScrollPos, 0.25f) << "dt capped at 0.1 s closes half the gap";
    list->UpdateListScrolling();
    EXPECT_GE(list->listScrollPos, 0.25f);
    // The second step's time is not controlled. Between none and the full cap, it covers at most
    // half of the remaining 0.25.
    EXPECT_LE(list->listScrollPos, 0.375f);
}

}  // namespace
