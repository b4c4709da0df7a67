// Tests of the HUD's input: hit tests over shapes, z-order, visibility and list parts; the input step driven
// through the input device's injection calls (focus upkeep, scripted cursor moves, presses outside the window,
// the pick ray); and the components' reactions to the pointer and the keys.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace {

using namespace HUDTestSupport;

class HUDInput : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        input = Kernel::GetInstance()->GetInputDevice();
        ASSERT_NE(input, nullptr);
        input->EnableMouse();
        input->EnableKeyboard();
        input->SetInputActive(false);  // scripted cursor positions do not reach the device
    }

    // One frame of input: the device's step, then the tree's.
    void Frame(HUDTree* target = nullptr) {
        input->Update();
        (target != nullptr ? target : tree)->UpdateFromInput(false);
    }
    void MoveTo(float x, float y) { input->PushMouseMoveEvent(Vector2(x, y)); }
    void Button(bool down) { input->PushMouseButtonEvent(0, down); }
    // An action that can be called (it has a command); whether it was called shows in the running list.
    HUDAction* Marker() {
        HUDAction* action = tree->NewAction(nullptr);
        Command(action, kCommandTypeSleep, {1000});
        return action;
    }
    bool Ran(const HUDAction* action) const { return tree->IsActionRunning(action); }
    HUDElement* Component(uint8_t kind, const Vector2& position, const Vector2& size) {
        HUDElement* component = tree->NewComponent(kind, nullptr);
        component->position = position;
        component->SetSize(size);
        return component;
    }
    std::string EditText(const HUDElement* edit) const { return std::string(edit->text.GetBuffer()); }

    INPDevice* input = nullptr;
};

TEST_F(HUDInput, HitTestsFollowShapeOrderVisibilityAndListParts) {
    HUDElement* round = Component(kComponentTypeButton, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    round->shapeType = kShapeTypeEllipsoid;
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.45f, 0.45f)), nullptr);
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.3f, 0.3f)), round);
    tree->DestroyComponent(round);

    // Equal z-orders: the later root wins.
    HUDElement* first = Component(kComponentTypeLabel, Vector2(0.0f, 0.0f), Vector2(0.4f, 0.4f));
    HUDElement* second = Component(kComponentTypeLabel, Vector2(0.1f, 0.0f), Vector2(0.4f, 0.4f));
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.05f, 0.0f)), second);
    tree->DestroyComponent(first);
    tree->DestroyComponent(second);

    // Components that do not take the pointer let it through to the container under them.
    HUDElement* container = Component(kComponentTypeContainer, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    HUDElement* child = Component(kComponentTypeLabel, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    ASSERT_TRUE(container->AddChild(child));
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.1f, 0.1f)), child);
    child->flags &= ~kHUDElementVisible;
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.1f, 0.1f)), container);
    child->flags |= kHUDElementVisible | kHUDElementIgnoredByMouse;
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.1f, 0.1f)), container);
    child->flags &= ~kHUDElementIgnoredByMouse;
    child->opacity = 0;
    EXPECT_EQ(tree->GetComponentAtPoint(Vector2(0.1f, 0.1f)), container);
    tree->DestroyComponent(container);

    // A list of eight rows of a quarter each: the third row lies at v = 0.4.
    HUDElement* list = Component(kComponentTypeList, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    for (int i = 0; i < 8; ++i) list->AddListItem(String("row"), nullptr);
    list->listItemsHeight = 0.25f;
    list->EnableListSelection(false);
    uint32_t part = 99;
    int32_t item = 99;
    EXPECT_EQ(tree->GetComponentAtPointEx(Vector2(-0.2f, -0.1f), part, item), list);
    EXPECT_EQ(part, HUDTree::kPartNone);
    EXPECT_EQ(item, -1);
    list->EnableListFingerScrolling(true);
    EXPECT_EQ(tree->GetComponentAtPointEx(Vector2(-0.2f, -0.1f), part, item), list);
    EXPECT_EQ(part, HUDTree::kPartListItems);
    EXPECT_EQ(item, 2);
    // The scroll bar column: the arrows at its ends.
    EXPECT_EQ(tree->GetComponentAtPointEx(Vector2(0.49f, 0.49f), part, item), list);
    EXPECT_EQ(part, HUDTree::kPartListUpperArrow);
    EXPECT_EQ(tree->GetComponentAtPointEx(Vector2(0.49f, -0.49f), part, item), list);
    EXPECT_EQ(part, HUDTree::kPartListLowerArrow);
}

// The rectangle a component takes the pointer in, by origin, aspect invariance and the frame scale of its
// container, under an inverse aspect factor of 0.5: its four corners hit it (edges included) and a point just
// beyond each edge does not.
TEST_F(HUDInput, HitRectanglesFollowOriginAspectAndFrameScale) {
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Initialize(0, 0, 1600, 800, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    Kernel::GetInstance()->SetMainRenderTarget(device->GetWindowRenderTarget());
    tree->SetViewport(nullptr);
    ASSERT_EQ(tree->GetInverseAspectFactor(), 0.5f);

    struct Case {
        uint8_t origin;
        bool invariant;
        bool contained;  // a child of a container at (0, 0) of size (1, 0.5): frame scale 0.5, HUD point = q / (2, 4)
        float minX, minY, maxX, maxY;  // in the HUD frame
    };
    // Each component lies at (0.25, 0.25) with size (0.5, 0.25).
    const Case cases[] = {
        {kOriginCenter, false, false, 0.0f, 0.125f, 0.5f, 0.375f},
        {kOriginLeft, false, false, 0.25f, 0.125f, 0.75f, 0.375f},
        {kOriginRight, false, false, -0.25f, 0.125f, 0.25f, 0.375f},
        {kOriginTop, false, false, 0.0f, 0.0f, 0.5f, 0.25f},
        {kOriginBottom, false, false, 0.0f, 0.25f, 0.5f, 0.5f},
        {kOriginTopLeft, false, false, 0.25f, 0.0f, 0.75f, 0.25f},
        {kOriginTopRight, false, false, -0.25f, 0.0f, 0.25f, 0.25f},
        {kOriginBottomLeft, false, false, 0.25f, 0.25f, 0.75f, 0.5f},
        {kOriginBottomRight, false, false, -0.25f, 0.25f, 0.25f, 0.5f},
        {12, false, false, 0.0f, 0.125f, 0.5f, 0.375f},  // an unknown origin counts as the centre
        // Width 0.5 x 0.5 (the inverse aspect factor).
        {kOriginLeft, true, false, 0.25f, 0.125f, 0.5f, 0.375f},
        {kOriginBottomRight, true, false, 0.0f, 0.25f, 0.25f, 0.5f},
        // In the container's frame: x 0.25 .. 0.75, y 0.125 .. 0.375.
        {kOriginCenter, false, true, 0.0f, 0.03125f, 0.25f, 0.09375f},
        {kOriginLeft, false, true, 0.125f, 0.03125f, 0.375f, 0.09375f},
        // Width 0.5 x 0.5 (scale) x 0.5 (inverse aspect factor): x 0.25 .. 0.375 in the container's frame.
        {kOriginLeft, true, true, 0.125f, 0.03125f, 0.1875f, 0.09375f},
        {kOriginTopRight, true, true, 0.0625f, 0.0f, 0.125f, 0.0625f},
    };
    const float step = 1.0f / 1024.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << int(c.origin) << (c.invariant ? " invariant" : "")
                                        << (c.contained ? " contained" : ""));
        HUDElement* container = nullptr;
        if (c.contained) container = Component(kComponentTypeContainer, Vector2(0.0f, 0.0f), Vector2(1.0f, 0.5f));
        HUDElement* component = Component(kComponentTypeLabel, Vector2(0.25f, 0.25f), Vector2(0.5f, 0.25f));
        component->origin = c.origin;
        if (c.invariant) component->flags |= kHUDElementAspectInvariant;
        if (container != nullptr) {
            ASSERT_TRUE(container->AddChild(component));
        }
        const Vector2 corners[] = {Vector2(c.minX, c.minY), Vector2(c.maxX, c.minY), Vector2(c.minX, c.maxY),
                                   Vector2(c.maxX, c.maxY)};
        for (const Vector2& corner : corners) {
            EXPECT_EQ(tree->GetComponentAtPoint(corner), component);
        }
        const float midX = (c.minX + c.maxX) * 0.5f;
        const float midY = (c.minY + c.maxY) * 0.5f;
        const Vector2 beyond[] = {Vector2(c.minX - step, midY), Vector2(c.maxX + step, midY),
                                  Vector2(midX, c.minY - step), Vector2(midX, c.maxY + step)};
        for (const Vector2& point : beyond) {
            EXPECT_NE(tree->GetComponentAtPoint(point), component);
        }
        tree->DestroyComponent(container != nullptr ? container : component);
    }
    Kernel::GetInstance()->SetMainRenderTarget(nullptr);
}

TEST_F(HUDInput, FocusUnderAHiddenAncestorIsDroppedWithItsLeaveAction) {
    HUDElement* panel = Component(kComponentTypeContainer, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    HUDElement* edit = Component(kComponentTypeEdit, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f));
    ASSERT_TRUE(panel->AddChild(edit));
    HUDAction* gain = Marker();
    HUDAction* lose = Marker();
    edit->SetEventAction(kEventTypeGainFocus, gain);
    edit->SetEventAction(kEventTypeLooseFocus, lose);
    ASSERT_TRUE(tree->SetFocus(edit));
    Frame();
    EXPECT_TRUE(Ran(gain));
    EXPECT_FALSE(Ran(lose));
    EXPECT_EQ(tree->GetFocusedComponent(), edit);

    panel->flags &= ~kHUDElementVisible;
    Frame();
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_TRUE(Ran(lose));
}

TEST_F(HUDInput, ScriptedCursorMovesAreNoMoves) {
    MoveTo(0.5f, 0.5f);
    Frame();
    EXPECT_FALSE(tree->HasCursorMoved()) << "the first reading is no move";
    MoveTo(0.25f, 0.5f);
    Frame();
    EXPECT_TRUE(tree->HasCursorMoved());
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, 0.25f);

    // The pointer stays where it is: the next reading changes the cursor, which is still no move.
    tree->SetCursorPosition(Vector2(-0.5f, -0.5f));
    Frame();
    EXPECT_FALSE(tree->HasCursorMoved());
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, 0.25f);
    MoveTo(0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(tree->HasCursorMoved());

    // A viewport of no width puts the cursor at -1 on that axis.
    const float narrow[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    tree->SetViewport(narrow);
    Frame();
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, -1.0f);
}

TEST_F(HUDInput, PressesBeginOnlyInsideTheWindow) {
    MoveTo(1.5f, 0.0f);
    Frame();
    Button(true);
    Frame();
    EXPECT_FALSE(tree->IsMouseButtonDown(0));
    EXPECT_FALSE(tree->IsMouseInside());
    Button(false);
    Frame();

    // Pressed inside and held outside: still down, then released normally.
    MoveTo(0.0f, 0.0f);
    Frame();
    Button(true);
    Frame();
    EXPECT_TRUE(tree->IsMouseButtonDown(0));
    MoveTo(1.5f, 0.0f);
    Frame();
    EXPECT_TRUE(tree->IsMouseButtonDown(0));
    Button(false);
    Frame();
    EXPECT_FALSE(tree->IsMouseButtonDown(0));
}

TEST_F(HUDInput, ThePickRayRunsFromTheUsersCameraThroughTheCursor) {
    Game* game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    GamePlayer* user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    ASSERT_NE(user, nullptr);
    HUDTree* userTree = user->GetHUDTree();
    MoveTo(0.0f, 0.0f);
    Frame(userTree);
    EXPECT_EQ(userTree->GetPickRay().start, Vector3(0.0f, 0.0f, 0.0f)) << "no camera: the ray stays";

    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeCamera, 7);
    ASSERT_NE(camera, nullptr);
    camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kGlobalSpace);
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    attributes->SetDistances(1.0f, 100.0f);
    attributes->UpdateProjection(1.0f, 0);
    attributes->OnTransformChanged();
    user->SetMainCamera(camera);
    Frame(userTree);
    const Ray& ray = userTree->GetPickRay();
    EXPECT_NEAR(ray.start.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.start.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.start.z, 9.0f, 1e-4f);
    const Vector3 direction = Normalized(ray.end - ray.start);
    EXPECT_NEAR(direction.z, -1.0f, 1e-5f);
    EXPECT_NEAR((ray.end - ray.start).GetLength(), 100.0f, 1e-3f);
    user->SetMainCamera(nullptr);
    camera->Release();
    game->Release();
}

TEST_F(HUDInput, AButtonIsClickedOnlyWhenReleasedOverItself) {
    HUDElement* button = Component(kComponentTypeButton, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f));
    HUDAction* onClick = Marker();
    HUDAction* onClicked = Marker();
    HUDAction* enter = Marker();
    button->primaryAction = onClick;
    button->secondaryAction = onClicked;
    button->SetEventAction(kEventTypeMouseEnter, enter);
    MoveTo(0.1f, 0.1f);
    Frame();
    EXPECT_TRUE(Ran(enter));
    EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeHandPointing);
    Button(true);
    Frame();
    EXPECT_TRUE(Ran(onClick));
    EXPECT_FALSE(Ran(onClicked));
    EXPECT_EQ(tree->GetFocusedComponent(), button);
    Button(false);
    Frame();
    EXPECT_TRUE(Ran(onClicked));

    tree->StopAllActions(false);
    Button(true);
    Frame();
    MoveTo(0.9f, 0.9f);
    Frame();
    Button(false);
    Frame();
    EXPECT_TRUE(Ran(onClick));
    EXPECT_FALSE(Ran(onClicked)) << "released elsewhere";

    // A forced shape holds over every component.
    MoveTo(0.1f, 0.1f);
    tree->SetForcedCursorShape(HUDTree::kCursorShapeWaiting);
    Frame();
    EXPECT_EQ(tree->GetCursorShape(), HUDTree::kCursorShapeWaiting);
}

TEST_F(HUDInput, APressOnALabelDropsTheFocusAndRunsTheDefaultClick) {
    Component(kComponentTypeLabel, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f));
    HUDElement* edit = Component(kComponentTypeEdit, Vector2(0.6f, 0.6f), Vector2(0.2f, 0.2f));
    HUDAction* fallback = Marker();
    HUDAction* fallbackReleased = Marker();
    tree->SetDefaultOnClickAction(fallback);
    tree->SetDefaultOnClickedAction(fallbackReleased);
    ASSERT_TRUE(tree->SetFocus(edit));
    MoveTo(0.0f, 0.0f);
    Frame();
    Button(true);
    Frame();
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_TRUE(Ran(fallback));
    EXPECT_FALSE(Ran(fallbackReleased));
    Button(false);
    Frame();
    EXPECT_TRUE(Ran(fallbackReleased));
}

TEST_F(HUDInput, APressOnASliderTrackJumpsTheValueOnce) {
    HUDElement* slider = Component(kComponentTypeSlider, Vector2(0.0f, 0.0f), Vector2(1.0f, 0.2f));
    slider->sliderRangeMin = 0;
    slider->sliderRangeMax = 100;
    slider->sliderValue = 0;
    HUDAction* changed = Marker();
    slider->secondaryAction = changed;
    // u = 0.8 with a thumb a fifth wide: (0.8 - 0.1) / 0.8 of the range is 87.5, and halves round down.
    MoveTo(0.3f, 0.0f);
    Frame();
    Button(true);
    Frame();
    EXPECT_EQ(slider->sliderValue, 87);
    EXPECT_TRUE(Ran(changed));
    tree->StopAllActions(false);
    Frame();
    EXPECT_FALSE(Ran(changed)) << "a drag that does not change the value";
    MoveTo(-0.1f, 0.0f);
    Frame();
    EXPECT_EQ(slider->sliderValue, 37);
    EXPECT_TRUE(Ran(changed));
    Button(false);
    Frame();
}

TEST_F(HUDInput, ATapOnAFingerScrollingListSelectsAndAPlainListSelectsAtThePress) {
    HUDElement* list = Component(kComponentTypeList, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    for (int i = 0; i < 8; ++i) list->AddListItem(String("row"), nullptr);
    list->listItemsHeight = 0.25f;
    list->EnableListFingerScrolling(true);
    HUDAction* selection = Marker();
    list->primaryAction = selection;
    MoveTo(-0.2f, 0.4f);  // the first row
    Frame();
    Button(true);
    Frame();
    Frame();
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u) << "a finger-scrolling list selects at the release";
    Button(false);
    Frame();
    EXPECT_EQ(list->GetListSelectedItemAt(0), 0);
    EXPECT_TRUE(Ran(selection));

    tree->StopAllActions(false);
    list->EnableListFingerScrolling(false);
    MoveTo(-0.2f, -0.1f);  // the third row
    Frame();
    Button(true);
    Frame();
    EXPECT_NE(list->GetListItemAt(2).flags & HUDListItem::kSelected, 0u);
    EXPECT_TRUE(Ran(selection));
    Button(false);
    Frame();
}

TEST_F(HUDInput, TheFocusedEditTypesTheKeysOfTheUpdate) {
    HUDElement* edit = Component(kComponentTypeEdit, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.2f));
    HUDAction* changed = Marker();
    edit->secondaryAction = changed;
    ASSERT_TRUE(tree->SetFocus(edit));
    input->SetKeyDown(INPDevice::kKeyLShift, true);
    input->SetKeyDown(INPDevice::kKeyA, true);
    Frame();
    Frame();
    EXPECT_EQ(EditText(edit), "A") << "a held key types once";
    input->ResetKeyboardState();
    Frame();

    // Keys of one update type in a fixed order: letters, then digits (main and keypad 5 type one 5), then
    // punctuation.
    for (uint8_t key : {uint8_t(84), uint8_t(INPDevice::kKey0 + 5), uint8_t(66 + 5), uint8_t(1)}) {
        input->SetKeyDown(key, true);
    }
    Frame();
    EXPECT_EQ(EditText(edit), "Ab5?");
    input->ResetKeyboardState();
    input->SetKeyDown(INPDevice::kKeyBackspace, true);
    input->SetKeyDown(INPDevice::kKeyReturn, true);
    Frame();
    EXPECT_EQ(EditText(edit), "Ab5");
    EXPECT_TRUE(Ran(changed));
    input->ResetKeyboardState();
    Frame();

    // An edit that holds UTF-8 takes the accented keys as UTF-8.
    edit->SetEditTextEncoding(kEncodingUTF8);
    input->SetKeyDown(108, true);
    Frame();
    EXPECT_EQ(EditText(edit), "Ab5\xC3\xA9");
}

TEST(HUDMath, RoundToNearestRoundsHalvesDown) {
    EXPECT_EQ(RoundToNearest(2.5f), 2.0f);
    EXPECT_EQ(RoundToNearest(2.51f), 3.0f);
    EXPECT_EQ(RoundToNearest(-2.5f), -3.0f);
    EXPECT_EQ(RoundToNearest(-2.4f), -2.0f);
}

}  // namespace
