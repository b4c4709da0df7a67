// Tests of the input events the HUD posts to a user's AI models, delivered by the game's message queue to
// handlers that trace their name and how many numbers they received.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace {

using namespace AIModelTestSupport;

// Each test gives a player some AI models, injects raw mouse or key events into the input device
// and compares the resulting trace text. An event passes from the device to the player's HUD tree,
// which posts messages, and from the game's queue to the models' handlers. The trace shows which
// models heard it, in what order and with how many arguments.
class HUDInputEvents : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        // The tree comes from the player, so this fixture does not release it.
        tree = user->GetHUDTree();
        input = KernelServices::GetInputDevice();
        input->EnableMouse();
        input->EnableKeyboard();
    }

    // A model whose handlers trace "Model.handler:count;".
    AIModel* Model(const std::string& name, std::initializer_list<const char*> handlers) {
        AIModel* model = NewModel(name);
        for (const char* handler : handlers) {
            // The text closes the Lua string it is placed in, joins the argument count and opens a
            // string again. A call with ten arguments to A's onMouseMove leaves
            // "A.onMouseMove:10;".
            AddHandler(model, handler, Trace(name + "." + handler + ":' .. select ( '#', ... ) .. '"));
        }
        EXPECT_NE(user->GetAIController()->AddModel(model), nullptr);
        return model;
    }
    // One frame of input, then the messages it posted.
    std::string Frame() {
        // The order matters: the tree reads what the device took in, and the handlers run only
        // when the queue is flushed, so the trace is taken last.
        input->Update();
        tree->UpdateFromInput(false);
        EXPECT_TRUE(game->GetMessageManager()->Flush());
        return TakeTrace();
    }

    GamePlayer* user = nullptr;
    HUDTree* tree = nullptr;
    INPDevice* input = nullptr;
};

TEST_F(HUDInputEvents, EveryModelWithTheHandlerHearsTheDefaultEvents) {
    Model("A", {"onMouseMove", "onMouseButtonDown"});
    // This model stands between the two listeners and has no mouse handler, so it must be passed
    // over without stopping the event from reaching B.
    Model("NoInput", {"onKeyboardKeyDown"});
    Model("B", {"onMouseMove"});
    // The first position only sets the starting point and counts as no move, hence the empty
    // trace.
    input->PushMouseMoveEvent(Vector2(0.0f, 0.0f));
    EXPECT_EQ(Frame(), "");
    input->PushMouseMoveEvent(Vector2(0.5f, 0.0f));
    EXPECT_EQ(Frame(), "A.onMouseMove:10;B.onMouseMove:10;");
    input->PushMouseButtonEvent(1, true);
    EXPECT_EQ(Frame(), "A.onMouseButtonDown:9;") << "the button number first";

    // A handler flagged as the application's own takes no input event.
    AIModel* own = Model("Own", {});
    AddHandler(own, "onMouseMove", Trace("Own.onMouseMove"), kAIHandlerFlagUser);
    input->PushMouseMoveEvent(Vector2(0.25f, 0.0f));
    EXPECT_EQ(Frame(), "A.onMouseMove:10;B.onMouseMove:10;");
}

TEST_F(HUDInputEvents, ABindingSendsOnlyTheBoundEvent) {
    Model("A", {"onMouseMove", "onMouseButtonDown"});
    Model("B", {"onMouseMove", "onMouseButtonDown"});
    input->PushMouseMoveEvent(Vector2(0.0f, 0.0f));
    Frame();
    // Of three bindings to the same press only this one is heard: "Missing" names no model, and
    // the one for A has destination 7 instead of 255, though A has the handler.
    tree->BindEvent(1, 0, 255, String("B"));
    tree->BindEvent(1, 0, 255, String("Missing"));
    tree->BindEvent(1, 0, 7, String("A"));
    input->PushMouseMoveEvent(Vector2(0.5f, 0.0f));
    input->PushMouseButtonEvent(0, true);
    // A bound event arrives with 8 arguments where the default one has 9, and the move made in the
    // same frame reaches neither model.
    EXPECT_EQ(Frame(), "B.onMouseButtonDown:8;") << "no button number, no default move";
    input->PushMouseButtonEvent(0, false);
    input->PushMouseButtonEvent(1, true);
    Frame();
    EXPECT_EQ(Frame(), "") << "the bound event fires for the left button only";
}

TEST_F(HUDInputEvents, WithTheKeyEventQueueAKeyGoesUpInALaterUpdate) {
    Model("A", {"onKeyboardKeyDown", "onKeyboardKeyUp"});
    input->EnableKeyEventQueue();
    const KeyEvent down{'a', INPDevice::kKeyA, 1};
    const KeyEvent up{'a', INPDevice::kKeyA, 0};
    ASSERT_TRUE(input->PushKeyEvent(&down));
    // Press and release are both waiting before the first frame, so a tap shorter than a frame
    // must still be heard as two events, one per frame.
    ASSERT_TRUE(input->PushKeyEvent(&up));
    EXPECT_EQ(Frame(), "A.onKeyboardKeyDown:1;");
    EXPECT_EQ(Frame(), "A.onKeyboardKeyUp:1;");
}

}  // namespace
