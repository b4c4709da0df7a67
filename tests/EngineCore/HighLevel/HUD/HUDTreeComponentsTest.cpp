// The HUD tree's components and offscreen outputs: roots, children destroyed with their container, tags and focus,
// components moved into outputs and back; the tree's limit on components, and its sets kept whole while many
// components come and go in any order; and the rows a scrolled list shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace {

using namespace Nalvora::EngineCore;

// Each test drives a fresh tree without a user and compares its counts, lookups and parents with
// what it expects. Components and outputs are reached through the tree, which owns them, while the
// render maps that outputs draw into are made on demand and kept by the fixture. The Kernel must
// be up before the tree is made, and the tree must go before the maps and the Kernel. The
// component limit belongs to the class and not to one tree, so it outlives a test unless it is put
// back.
class HUDTreeComponents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
    }
    void TearDown() override {
        // The limit is static: a test that lowers it to 100 would otherwise pass that on to the
        // tests run after it in this process.
        HUDTree::SetComponentLimit(HUDTree::kDefaultComponentLimit);
        // An output holds a reference to its render map, so the tree goes first and the fixture's
        // reference to each map is given back afterwards.
        tree->Release();
        for (Resource* map : maps) map->Release();
        Kernel::GetInstance()->Shutdown();
    }
    void RegisterRenderMap(const char* name) {
        Kernel* kernel = Kernel::GetInstance();
        // The map is made under the current load folder, which lets the tests name it to an output
        // by its bare name.
        maps.push_back(kernel->GetResourceFactory()->CreateResource(kResourceTypeRenderMap,
                                                                    kernel->GetCurrentLoadFolder() + String(name)));
        ASSERT_NE(maps.back(), nullptr);
    }

    HUDTree* tree = nullptr;
    std::vector<Resource*> maps;
};

// Destroying the container has to undo all that the child left in the tree: its place in the set,
// its tag and its focus.
TEST_F(HUDTreeComponents, ContainersHoldTheirChildrenAndDestroyThem) {
    HUDElement* container = tree->NewComponent(kComponentTypeContainer, "box");
    HUDElement* child = tree->NewComponent(kComponentTypeLabel, "box.label");
    EXPECT_EQ(tree->NewComponent(kComponentTypeLabel, "box"), nullptr) << "tag in use";
    // New components start as roots, and the refused duplicate adds none, so the count is 2 until
    // AddChild takes the label out of the roots.
    EXPECT_EQ(tree->GetRootComponentCount(), 2u);
    ASSERT_TRUE(container->AddChild(child));
    EXPECT_FALSE(container->AddChild(child));
    EXPECT_EQ(tree->GetRootComponentCount(), 1u);
    EXPECT_EQ(child->GetParent(), container);
    // The child, not the container, gets the focus, so that clearing it depends on the destruction
    // reaching the children.
    child->flags |= kHUDElementActive | kHUDElementFocusable;
    ASSERT_TRUE(tree->SetFocus(child));

    tree->DestroyComponent(container);
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(tree->GetRootComponentCount(), 0u);
    EXPECT_EQ(tree->GetComponent("box.label"), nullptr);
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    tree->DestroyComponent(container);  // no longer live: ignored
}

// An output exists only while it holds a component: it appears with the first one and goes with
// the last. The test follows one component from the roots through two outputs and back.
TEST_F(HUDTreeComponents, OutputsTakeRootComponentsAndGiveThemBack) {
    RegisterRenderMap("screen");
    RegisterRenderMap("other");
    HUDElement* a = tree->NewComponent(kComponentTypePicture, nullptr);
    HUDElement* b = tree->NewComponent(kComponentTypePicture, nullptr);
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(a, String("missing"))) << "no render map of that name";
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, String("screen")));
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(a, String("screen")));
    ASSERT_EQ(tree->GetOffscreenOutputCount(), 1u);
    EXPECT_TRUE(tree->IsOffscreenOutputEnabled(String("screen")));
    EXPECT_EQ(tree->GetOffscreenOutputAt(0)->GetRenderMap(), maps[0]);
    // A component in an output is not counted among the roots, so only b is left there.
    EXPECT_EQ(tree->GetRootComponentCount(), 1u);

    // Into another output: the first, left empty, goes.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, String("other")));
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 1u);
    // Enabling works on existing outputs, not on maps: the map "screen" is still alive, but its
    // output is gone, so the call fails.
    EXPECT_FALSE(tree->EnableOffscreenOutput(String("screen"), false));
    EXPECT_TRUE(tree->EnableOffscreenOutput(String("other"), false));
    EXPECT_FALSE(tree->IsOffscreenOutputEnabled(String("other")));

    // Back to the end of the roots, the output removed.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(a, String()));
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    ASSERT_EQ(tree->GetRootComponentCount(), 2u);
    // The component that comes back is put behind b although it was made first; its old place is
    // not kept.
    EXPECT_EQ(tree->GetRootComponentAt(0), b);
    EXPECT_EQ(tree->GetRootComponentAt(1), a);

    // Clearing empties the outputs and destroys what they held.
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(b, String("screen")));
    tree->Clear();
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    // The one reference left is the fixture's own, held in maps.
    EXPECT_EQ(maps[0]->GetReferenceCount(), 1u) << "the output's reference to its map is gone";
}

TEST_F(HUDTreeComponents, OnlyParentlessComponentsGoToOutputsAndAContainerTakesOneBack) {
    RegisterRenderMap("screen");
    HUDElement* box = tree->NewComponent(kComponentTypeContainer, nullptr);
    HUDElement* child = tree->NewComponent(kComponentTypePicture, nullptr);
    HUDElement* drawn = tree->NewComponent(kComponentTypePicture, nullptr);
    ASSERT_TRUE(box->AddChild(child));
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(child, String("screen"))) << "a child";
    // A refused request leaves no empty output behind, even though the render map it names exists.
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    EXPECT_FALSE(tree->SetComponentOffscreenOutput(drawn, String("../screen"))) << "a name that leaves the folder";

    ASSERT_TRUE(tree->SetComponentOffscreenOutput(drawn, String("screen")));
    ASSERT_TRUE(box->AddChild(drawn)) << "a root held by an output leaves it for its parent";
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u) << "the emptied output is removed";
    EXPECT_EQ(tree->GetRootComponentCount(), 1u);
    EXPECT_EQ(drawn->GetParent(), box);

    tree->BindEvent(3, 0x12345678u, 9, String("Menu"));
    ASSERT_EQ(tree->GetEventBindingCount(), 1u);
    // The first argument replaces the top byte of the code and the lower 24 bits stay: 3 and
    // 0x12345678 give 0x03345678, the 0x12 being lost.
    EXPECT_EQ(tree->GetEventBindingAt(0).code, 0x03345678u);
    EXPECT_EQ(tree->GetEventBindingAt(0).destination, 9u);
}

// Past its limit a tree refuses new components, with one warning per frame however many are asked for; the frames
// go on, and a component destroyed makes room again.
TEST_F(HUDTreeComponents, ATreeRefusesComponentsPastItsLimitWithOneWarningPerFrame) {
    HUDTree::SetComponentLimit(100);
    for (int i = 0; i < 100; ++i) ASSERT_NE(tree->NewComponent(kComponentTypeLabel, nullptr), nullptr) << i;
    ResourceTestSupport::LogRecorder log;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(tree->NewComponent(kComponentTypeLabel, "late"), nullptr);
        EXPECT_TRUE(tree->Update(0.02f));
    }
    // Three frames of 1000 refused requests each log 3 lines, not 3000; the Update that ends a
    // frame lets the next one warn again.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>(3, "Could not create component : the HUD holds its most components (100)"));
    EXPECT_EQ(tree->GetComponentCount(), 100u);
    // A refused request must not reserve its tag, or the last creation below would fail for a tag
    // in use.
    EXPECT_EQ(tree->GetComponent("late"), nullptr);
    tree->DestroyComponent(tree->GetComponentAt(50));
    EXPECT_NE(tree->NewComponent(kComponentTypeLabel, "late"), nullptr);
}

// Components made tagged and untagged, some as children, then destroyed in an order unlike their making's: after
// every step the set (in address order), the tags and the roots' drawing order hold exactly the live components.
TEST_F(HUDTreeComponents, TheSetsHoldExactlyTheLiveComponentsWhateverTheOrderOfDestruction) {
    // The vectors run in parallel: tags[i] is the tag of made[i], empty for an untagged one. The
    // box is kept out of both.
    std::vector<HUDElement*> made;
    std::vector<std::string> tags;
    HUDElement* box = tree->NewComponent(kComponentTypeContainer, "box");
    for (int i = 0; i < 3000; ++i) {
        // Components 0, 3, 6 and so on have no tag; the others are c1, c2, c4 and so on.
        tags.push_back(i % 3 == 0 ? std::string() : "c" + std::to_string(i));
        HUDElement* component = tree->NewComponent(kComponentTypeLabel, tags.back().empty() ? nullptr : tags.back().c_str());
        ASSERT_NE(component, nullptr);
        // Components 0, 7, 14 up to 2996 go into the box, 429 in all, and the rest stay roots.
        if (i % 7 == 0) {
            ASSERT_TRUE(box->AddChild(component));
        }
        made.push_back(component);
    }
    // The test's own model of the tree. A std::set of pointers iterates by ascending address, so
    // it can be compared with the tree's listing element by element.
    std::set<const HUDElement*> live(made.begin(), made.end());
    live.insert(box);
    const auto expectExactly = [&] {
        ASSERT_EQ(tree->GetComponentCount(), live.size());
        // Listed by ascending address (what scripts walk with getComponentAt).
        std::vector<const HUDElement*> listed;
        for (uint32_t i = 0; i < tree->GetComponentCount(); ++i) listed.push_back(tree->GetComponentAt(i));
        EXPECT_EQ(listed, std::vector<const HUDElement*>(live.begin(), live.end()));
        // The roots are the live parentless components, in the order of their making.
        size_t roots = 0;
        for (const HUDElement* component : live) roots += component->GetParent() == nullptr ? 1 : 0;
        ASSERT_EQ(tree->GetRootComponentCount(), roots);
        // The box was made before all the others and ranks as -1, so the start value must be lower
        // still. Requiring a strict rise also rules out a root listed twice.
        int previous = -2;
        for (uint32_t i = 0; i < tree->GetRootComponentCount(); ++i) {
            const HUDElement* root = tree->GetRootComponentAt(i);
            EXPECT_EQ(live.count(root), 1u);
            const int order = root == box ? -1 : int(std::find(made.begin(), made.end(), root) - made.begin());
            EXPECT_GT(order, previous);
            previous = order;
        }
    };
    // Every fifth, from the middle outwards, then the box with its children.
    for (size_t step = 0; step < made.size(); step += 5) {
        // With 3000 components the index runs 1500, 1505 up to 2995, then wraps to 0, 5 up to
        // 1495: 600 go. Some, such as 1505, are children, so they must also leave the box, which
        // stays alive.
        const size_t index = (made.size() / 2 + step) % made.size();
        if (live.count(made[index]) == 0) continue;
        tree->DestroyComponent(made[index]);
        live.erase(made[index]);
        // No component is made after the first destruction, so an old address cannot have become
        // that of a new live one.
        EXPECT_FALSE(tree->HasComponent(made[index]));
        if (!tags[index].empty()) {
            EXPECT_EQ(tree->GetComponent(tags[index].c_str()), nullptr);
        }
    }
    expectExactly();
    for (size_t i = 0; i < made.size(); ++i) {
        if (live.count(made[i]) == 0) continue;
        EXPECT_EQ(tree->GetComponent(tags[i].c_str()), tags[i].empty() ? nullptr : made[i]) << tags[i];
        // A null tag and an empty one both count as untagged.
        const char* tag = tree->GetComponentTag(made[i]);
        EXPECT_EQ(tag != nullptr ? std::string(tag) : std::string(), tags[i]);
    }
    tree->DestroyComponent(box);
    // Some of these children, such as 0 and 35, were destroyed in the loop above; erasing a
    // missing key does nothing.
    for (size_t i = 0; i < made.size(); i += 7) live.erase(made[i]);
    live.erase(box);
    // 2057 components remain, all roots: 3000 less the 600 destroyed singly and the 343 children
    // that went with the box.
    expectExactly();
    EXPECT_EQ(tree->GetComponent("box"), nullptr);
    EXPECT_TRUE(tree->CheckValidity());
    tree->Clear();
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(tree->GetRootComponentCount(), 0u);
}

TEST_F(HUDTreeComponents, AScrolledListShowsItsRowsBetweenItsEdges) {
    HUDElement* list = tree->NewComponent(kComponentTypeList, nullptr);
    EXPECT_EQ(list->GetListColumnCount(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->AddListItem(String("row"), nullptr), uint32_t(i));
    list->listItemsHeight = 0.5f;  // the content is two lists tall
    // Positions are fractions of the content's height. Four rows of 0.5 make 2 list heights, of
    // which 1 is in view, so the top can move at most (2 - 1) / 2 = 0.5; the 0.7 set next is cut
    // to that.
    EXPECT_FLOAT_EQ(list->GetListMaxVerticalScrollPos(), 0.5f);
    list->SetListVerticalScrollPos(0.7f);
    EXPECT_FLOAT_EQ(list->listScrollPos, 0.5f);
    // Neither start value is a possible share of a row, so an output argument left unwritten would
    // show.
    float hidden = -1.0f, shown = -1.0f;
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 2);
    EXPECT_FLOAT_EQ(hidden, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(shown), 3);
    EXPECT_FLOAT_EQ(shown, 0.0f);
    list->SetListVerticalScrollPos(0.25f);
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 1);
    EXPECT_FLOAT_EQ(hidden, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(shown), 3);
    // At 0.25 the view covers 0.5 to 1.5 list heights, and row 3 starts exactly at its lower edge:
    // it still counts as the last, with 1.0 as the share lying below the edge. At 0.5 the same row
    // lay wholly inside, which gave 0.0.
    EXPECT_FLOAT_EQ(shown, 1.0f);

    // A cell component is a child of the list and goes with its item.
    HUDElement* cell = tree->NewComponent(kComponentTypeButton, nullptr);
    list->SetListItemChildAt(1, 0, cell);
    EXPECT_EQ(cell->GetParent(), list);
    // Changing the type drops the items, and the cell is destroyed with its item, which leaves the
    // former list as the only component.
    list->SetType(kComponentTypeLabel);
    EXPECT_EQ(list->GetListItemCount(), 0u);
    EXPECT_EQ(tree->GetComponentCount(), 1u);
}

}  // namespace
