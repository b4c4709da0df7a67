// The input device without a window system: the pointer and key queues a host feeds, the joypad and touch
// records with their bounds, the screen rotation, the virtual mouse, the character table and the colour fades.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Input/INPDevice.h"

using namespace Nalvora::EngineCore;

namespace {

KeyEvent Key(uint8_t key, bool pressed) { return KeyEvent{0, key, static_cast<uint8_t>(pressed ? 1 : 0)}; }

}  // namespace

TEST(INPDeviceQueues, PointerEventsApplyUpToTheFirstButtonEventPerUpdate) {
    INPDevice input;
    input.EnableMouse();
    input.PushMouseMoveEvent(Vector2(0.1f, 0.1f));
    input.PushMouseMoveEvent(Vector2(0.2f, 0.2f));
    input.PushMouseMoveEvent(Vector2(0.3f, -0.4f));
    input.PushMouseButtonEvent(0, true);
    input.PushMouseButtonEvent(0, false);
    input.Update();
    EXPECT_EQ(input.GetMousePosition().x, 0.3f);
    EXPECT_EQ(input.GetMousePosition().y, -0.4f);
    EXPECT_TRUE(input.IsMouseButtonDown(0));
    input.Update();
    EXPECT_FALSE(input.IsMouseButtonDown(0));

    // The wheel lasts one frame, and only with a mouse.
    input.PushMouseWheelEvent(0, 1.0f);
    input.Update();
    EXPECT_TRUE(input.IsWheelUp());
    EXPECT_FALSE(input.IsWheelDown());
    input.Update();
    EXPECT_FALSE(input.IsWheelUp());
    input.PushMouseWheelEvent(0, -2.0f);
    input.DisableMouse();
    input.Update();
    EXPECT_FALSE(input.IsWheelDown());

    // A position outside -1..1 is queued but leaves the pointer outside.
    input.PushMouseMoveEvent(Vector2(1.5f, 0.0f));
    EXPECT_FALSE(input.IsMouseInside());
    input.PushMouseMoveEvent(Vector2(1.0f, -1.0f));
    EXPECT_TRUE(input.IsMouseInside());
}

TEST(INPDeviceQueues, AFullQueueDropsTheEventAndChangesNothing) {
    INPDevice input;
    for (uint32_t i = 0; i < INPDevice::kQueueCapacity; ++i) input.PushMouseMoveEvent(Vector2(0.5f, 0.5f));
    input.PushMouseMoveEvent(Vector2(5.0f, 5.0f));  // would make the pointer outside
    EXPECT_TRUE(input.IsMouseInside());
    input.Update();
    EXPECT_EQ(input.GetMousePosition().x, 0.5f);

    const KeyEvent key = Key(INPDevice::kKeySpace, true);
    for (uint32_t i = 0; i < INPDevice::kQueueCapacity; ++i) EXPECT_TRUE(input.PushKeyEvent(&key));
    EXPECT_FALSE(input.PushKeyEvent(&key));
    EXPECT_FALSE(input.PushKeyEvent(nullptr));
}

TEST(INPDeviceQueues, AKeyChangesOncePerFrame) {
    INPDevice input;
    input.EnableKeyboard();
    const KeyEvent press = Key(INPDevice::kKeyReturn, true);
    const KeyEvent release = Key(INPDevice::kKeyReturn, false);
    const KeyEvent other = Key(INPDevice::kKeyTab, true);
    ASSERT_TRUE(input.PushKeyEvent(&press));
    ASSERT_TRUE(input.PushKeyEvent(&release));
    ASSERT_TRUE(input.PushKeyEvent(&other));

    // The queue is off until enabled (and enabling the keyboard turns it off).
    EXPECT_EQ(input.PopKeyEvent(), nullptr);
    input.EnableKeyEventQueue();
    const KeyEvent* popped = input.PopKeyEvent();
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(popped->key, INPDevice::kKeyReturn);
    EXPECT_TRUE(input.IsKeyDown(INPDevice::kKeyReturn));
    // The release waits for the next frame, and keeps the keys behind it waiting too.
    EXPECT_EQ(input.PopKeyEvent(), nullptr);
    input.Update();
    popped = input.PopKeyEvent();
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(popped->pressed, 0);
    EXPECT_FALSE(input.IsKeyDown(INPDevice::kKeyReturn));
    ASSERT_NE(input.PopKeyEvent(), nullptr);
    EXPECT_TRUE(input.IsKeyDown(INPDevice::kKeyTab));
    EXPECT_EQ(input.PopKeyEvent(), nullptr);

    // Without a keyboard no key reads down; the reset clears the map and the queue.
    input.DisableKeyboard();
    EXPECT_FALSE(input.IsKeyDown(INPDevice::kKeyTab));
    input.EnableKeyboard();
    input.EnableKeyEventQueue();
    ASSERT_TRUE(input.PushKeyEvent(&press));
    EXPECT_FALSE(input.ResetKeyboardState());
    EXPECT_FALSE(input.IsKeyDown(INPDevice::kKeyTab));
    EXPECT_EQ(input.PopKeyEvent(), nullptr);
}

TEST(INPDeviceRecords, JoypadsAnswerTheirDefaultsOutsideTheirRecords) {
    INPDevice input;
    input.SetMaxJoypads(20);
    EXPECT_EQ(input.GetMaxJoypads(), 8);
    input.SetMaxJoypads(3);
    EXPECT_EQ(input.GetMaxJoypads(), 3);

    // Nothing reads without joypads (the Linux scan finds none yet).
    EXPECT_FALSE(input.ScanJoysticks());
    EXPECT_FALSE(input.AreJoypadsAvailable());
    input.SetJoypadType(0, INPDevice::kJoypadTypeStandard);
    input.SetJoypadButtonValue(0, 3, 0.5f);
    EXPECT_EQ(input.GetJoypadType(0), 0);
    EXPECT_EQ(input.GetJoypadButtonValue(0, 3), 0.0f);
    EXPECT_EQ(input.GetJoypadBatteryLevel(0), 0.0f);
    const Vector3 resting = input.GetJoypadMotionVector(0, 0);
    EXPECT_EQ(resting.z, 1.0f);
    EXPECT_EQ(input.GetJoypadIRPoint(0, 0, 0).size, -1.0f);

    // Setters past a record are ignored; vibration answers false past the eighth joypad.
    input.SetJoypadButtonValue(0, 32, 1.0f);
    input.SetJoypadButtonValue(8, 0, 1.0f);
    input.SetTouchPoint(8, 1, 1, nullptr);
    EXPECT_FALSE(input.SetJoypadVibrationsMagnitude(8, 1.0f));
    EXPECT_FALSE(input.SetJoypadVibrationsMagnitude(0, 1.0f));
    EXPECT_EQ(input.GetTouchPoint(8), nullptr);
    const Vector2 stick(0.25f, -0.5f);
    input.SetJoypadStickAxis(0, 4, &stick);
    input.SetJoypadStickAxis(0, 1, &stick);
    EXPECT_EQ(input.GetJoypadStickAxis(0, 1).x, 0.0f);  // joypads not available

    // Reset brings the battery back to 255 but a type-0 joypad still reads 0.
    input.ResetAllJoypads(true, true);
    EXPECT_EQ(input.GetJoypadBatteryLevel(0), 0.0f);
}

TEST(INPDeviceRecords, RotationTurnsPushedPositions) {
    struct Case {
        int16_t degrees;
        float x;
        float y;
    };
    const Case cases[] = {
        {0, 0.5f, 0.25f},    {45, 0.5f, 0.25f},   {90, -0.25f, 0.5f},   {450, -0.25f, 0.5f}, {-270, -0.25f, 0.5f},
        {270, 0.25f, -0.5f}, {-90, 0.25f, -0.5f}, {180, -0.5f, -0.25f}, {540, -0.5f, -0.25f},
    };
    for (const Case& c : cases) {
        INPDevice input;
        input.SetScreenRotation(c.degrees);
        input.PushMouseMoveEvent(Vector2(0.5f, 0.25f));
        input.Update();
        EXPECT_EQ(input.GetMousePosition().x, c.x) << c.degrees;
        EXPECT_EQ(input.GetMousePosition().y, c.y) << c.degrees;

        const Vector2 touch(0.5f, 0.25f);
        input.SetTouchPoint(2, 7, 1, &touch);
        EXPECT_EQ(input.GetTouchPoint(2)->x, c.x) << c.degrees;
        EXPECT_EQ(input.GetTouchPoint(0) + 2, input.GetTouchPoint(2));
    }
}

TEST(INPDeviceRecords, VirtualMouseAnswersInsteadOfTheRealOne) {
    INPDevice input;
    input.PushMouseMoveEvent(Vector2(5.0f, 5.0f));
    input.Update();
    EXPECT_FALSE(input.IsMouseInside());
    EXPECT_TRUE(input.EnableVirtualMouse());
    input.SetVirtualMousePosition(Vector2(3.0f, -0.5f));  // not clamped
    input.SetVirtualMouseButtonDown(1, true);
    input.SetVirtualMouseButtonDown(33, true);  // 33 mod 32: bit 1 again
    input.SetVirtualMouseButtonDown(10, true);  // bits 8..31 of a byte: nothing
    EXPECT_TRUE(input.IsMouseInside());
    EXPECT_EQ(input.GetMousePosition().x, 3.0f);
    EXPECT_TRUE(input.IsMouseButtonDown(1));
    EXPECT_FALSE(input.IsMouseButtonDown(0));
    EXPECT_FALSE(input.IsMouseButtonDown(10));
    input.SetVirtualMouseButtonDown(33, false);
    EXPECT_FALSE(input.IsMouseButtonDown(1));
    input.DisableVirtualMouse();
    EXPECT_EQ(input.GetMousePosition().x, 5.0f);
}

TEST(INPDeviceKeys, CharactersSetTheirCodes) {
    const struct {
        char character;
        uint8_t key;
    } cases[] = {
        {'a', 0}, {'Z', 25}, {'0', 56}, {'9', 65}, {',', 77}, {'!', 78}, {'@', 85}, {'$', 97},
        {'&', 99}, {'|', 106}, {'%', 114}, {'}', 89}, {'"', 105}, {'\\', 96}, {'`', 104},
    };
    for (const auto& c : cases) EXPECT_EQ(INPDevice::GetCharacterKey(c.character), c.key) << c.character;
    for (char none : {'^', ' ', '~', '\x01', '\x7F'}) {
        EXPECT_EQ(INPDevice::GetCharacterKey(static_cast<uint8_t>(none)), INPDevice::kNoKey) << int(none);
    }
}

TEST(INPDeviceColors, FadesTowardWhiteAndBlack) {
    EXPECT_EQ(FadeColorToWhite(0x12345678u, 0.0f), 0x12345678u);
    EXPECT_EQ(FadeColorToWhite(0x12345678u, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(FadeColorToBlack(0x12345678u, 1.0f), 0u);
    // Halfway, truncated: 0 -> 127 (127.5) toward white, 255 stays; 255 -> 127 and 1 -> 0 (0.5) toward black.
    EXPECT_EQ(FadeColorToWhite(0x00FF0000u, 0.5f), 0x7FFF7F7Fu);
    EXPECT_EQ(FadeColorToBlack(0xFF00FF01u, 0.5f), 0x7F007F00u);
}
