// Component frames: mapping to and from the screen through parents and list cells, zero sizes, and matching
// another component's screen rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// Checks the arithmetic between a component's local square, whose corners lie at -1 and 1, and the
// screen, whose y axis points up. Components are made in the fixture's tree and their fields set
// directly; LocalToScreenSpace is then compared with points worked out by hand, or its result is
// fed back through ScreenToLocalSpace. The Match methods are judged through the same mapping, so
// their test relies on the first one holding. The last test needs no mapping: it covers a label
// that has text but no font.
class HUDElementGeometryTest : public TreeFixture {};

// For a centred component a local coordinate lands at position + local * size / 2, so size 1 puts
// local 1 at 0.5. With a top-left origin the position is that corner itself: local (-1, 1) lands
// on (0, 0) and local (1, 1) on (1, 0).
TEST_F(HUDElementGeometryTest, LocalPointsMapToTheScreen) {
    HUDElement* list = tree->NewComponent(kComponentTypeList, nullptr);
    list->size = Vector2(2.0f, 2.0f);
    list->listItemsHeight = 0.25f;
    for (int i = 0; i < 3; ++i) list->AddListItem(String("item"), nullptr);
    HUDElement* cell = tree->NewComponent(kComponentTypeLabel, nullptr);
    cell->size = Vector2(2.0f, 2.0f);
    list->SetListItemChildAt(2, 0, cell);

    struct Case {
        const char* name;
        Vector2 position, size;
        uint8_t origin;
        bool invariant;
        float a;
        Vector2 local, screen;
    } cases[] = {
        {"centred top-right", {0, 0}, {1, 1}, kOriginCenter, false, 1.0f, {1, 1}, {0.5f, 0.5f}},
        {"top-left origin, top-left", {0, 0}, {1, 1}, kOriginTopLeft, false, 1.0f, {-1, 1}, {0, 0}},
        {"top-left origin, top-right", {0, 0}, {1, 1}, kOriginTopLeft, false, 1.0f, {1, 1}, {1, 0}},
        {"aspect invariant, wide viewport", {0, 0}, {0.5f, 0.5f}, kOriginCenter, true, 0.5f, {1, 1}, {0.125f, 0.25f}},
        {"zero width stays finite", {0.3f, 0}, {0, 1}, kOriginCenter, false, 1.0f, {1, 1}, {0.3f, 0.5f}},
    };
    HUDElement* c = tree->NewComponent(kComponentTypeLabel, nullptr);
    for (const Case& k : cases) {
        c->position = k.position;
        c->size = k.size;
        c->origin = k.origin;
        // One component serves all the cases, so the flag must be cleared as well as set;
        // otherwise the fourth case would leave it on for the fifth.
        c->flags = k.invariant ? (c->flags | kHUDElementAspectInvariant) : (c->flags & ~kHUDElementAspectInvariant);
        // The factor narrows the width of an aspect invariant component and leaves its height:
        // size 0.5 with factor 0.5 is 0.25 wide, so local (1, 1) lands on (0.125, 0.25).
        const Vector2 p = c->LocalToScreenSpace(k.local, k.a);
        EXPECT_NEAR(p.x, k.screen.x, 1e-6) << k.name;
        EXPECT_NEAR(p.y, k.screen.y, 1e-6) << k.name;
        // Starts at 1, so the 0 expected for a zero width must have been written by the call.
        float scale = 1.0f;
        const Vector2 back = c->ScreenToLocalSpace(p, k.a, scale);
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(scale)) << k.name;
        // A zero width sends every local x to the same screen x, 0.3 here, so the original cannot
        // be recovered; the way back must still give finite numbers.
        if (k.size.x != 0.0f) {
            EXPECT_NEAR(back.x, k.local.x, 1e-6) << k.name;
            EXPECT_NEAR(back.y, k.local.y, 1e-6) << k.name;
        } else {
            EXPECT_EQ(scale, 0.0f) << k.name;
        }
    }
    // The aspect-invariant root spans 0.25 by 0.5.
    c->position = Vector2(0, 0);
    c->size = Vector2(0.5f, 0.5f);
    c->flags |= kHUDElementAspectInvariant;
    const Vector2 low = c->LocalToScreenSpace(Vector2(-1, -1), 0.5f);
    const Vector2 high = c->LocalToScreenSpace(Vector2(1, 1), 0.5f);
    EXPECT_NEAR(high.x - low.x, 0.25f, 1e-6);
    EXPECT_NEAR(high.y - low.y, 0.5f, 1e-6);

    // The centre of the cell of row 2, column 0 (the list covers the screen).
    const Vector2 centre = cell->LocalToScreenSpace(Vector2(0, 0), 1.0f);
    // A column from the list's left edge at -1 to 0.9 has its centre at -0.05.
    EXPECT_NEAR(centre.x, -0.05f, 1e-6);
    // Item heights are fractions of the list's height: 0.25 of 2 is 0.5 per row, so row 2 runs
    // from 0 down to -0.5.
    EXPECT_NEAR(centre.y, -0.25f, 1e-6);

    // A child of a container, aspect invariant inside a scaled parent, maps back.
    HUDElement* box = tree->NewComponent(kComponentTypeContainer, nullptr);
    box->position = Vector2(0.2f, -0.3f);
    box->size = Vector2(0.8f, 0.4f);
    HUDElement* child = tree->NewComponent(kComponentTypeLabel, nullptr);
    ASSERT_TRUE(box->AddChild(child));
    child->position = Vector2(0.5f, 0.25f);
    child->size = Vector2(0.6f, 1.2f);
    child->origin = kOriginBottomRight;
    child->flags |= kHUDElementAspectInvariant;
    const Vector2 point(0.3f, -0.7f);
    // The same factor has to be used both ways. An origin off the centre and unequal sizes keep a
    // swapped axis or a missed offset from cancelling out.
    const Vector2 back = child->ScreenToLocalSpace(child->LocalToScreenSpace(point, 0.75f), 0.75f);
    EXPECT_NEAR(back.x, point.x, 1e-6);
    EXPECT_NEAR(back.y, point.y, 1e-6);
}

// The other label is centred on (0.5, 0.5) and measures 0.4 by 0.2, so its top-left corner, the
// target, is (0.3, 0.6).
TEST_F(HUDElementGeometryTest, MatchingPlacesAndSizesOverAnotherComponentOfTheTree) {
    HUDElement* other = tree->NewComponent(kComponentTypeLabel, nullptr);
    other->position = Vector2(0.5f, 0.5f);
    other->size = Vector2(0.4f, 0.2f);
    HUDElement* c = tree->NewComponent(kComponentTypeLabel, nullptr);
    c->origin = kOriginTopLeft;
    c->size = Vector2(0.1f, 0.1f);
    c->MatchScreenSpaceTopLeftCorner(other);
    const float a = tree->GetInverseAspectFactor();
    const Vector2 mine = c->LocalToScreenSpace(Vector2(-1, 1), a);
    const Vector2 theirs = other->LocalToScreenSpace(Vector2(-1, 1), a);
    EXPECT_NEAR(mine.x, theirs.x, 1e-6);
    EXPECT_NEAR(mine.y, theirs.y, 1e-6);
    // Takes over the width alone. With the top-left origin the matched corner stays put while the
    // component grows to the right.
    c->MatchScreenSpaceWidth(other);
    EXPECT_NEAR(c->size.x, 0.4f, 1e-6);
    EXPECT_NEAR(c->size.y, 0.1f, 1e-6);

    HUDTree* foreign = NewTree();
    HUDElement* stranger = foreign->NewComponent(kComponentTypeLabel, nullptr);
    stranger->size = Vector2(1.5f, 1.5f);
    // A component of another tree is ignored, as is null below: size 1.5 would show up in the
    // height if it were accepted.
    c->MatchScreenSpaceHeight(stranger);
    c->MatchScreenSpaceCenter(nullptr);
    EXPECT_NEAR(c->size.y, 0.1f, 1e-6);
    EXPECT_NEAR(c->position.x, theirs.x, 1e-6);
    foreign->Release();
}

TEST_F(HUDElementGeometryTest, TextIsLaidOutOnlyWithTheComponentsOwnFont) {
    HUDElement* c = tree->NewComponent(kComponentTypeLabel, nullptr);
    c->text = "some text";
    // The label was given no font, so there is nothing to lay its nine characters out with and the
    // count is zero lines.
    EXPECT_EQ(c->GetTextTotalLineCount(), 0u);
    c->editCursor = 4;
    // Without a layout no character can be found under the point, so the cursor's present index
    // comes back.
    EXPECT_EQ(c->GetEditCursorPositionAtPoint(Vector2(0, 0)), 4);
}

}  // namespace
