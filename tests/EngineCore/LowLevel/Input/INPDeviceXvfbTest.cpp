// The input device's X11 poll under the test's own Xvfb: keys pressed and the pointer moved through XTest are
// read by Update, the window's state and its focus gate the poll (scripted joysticks included), a click shorter
// than a frame is seen and clicks within one frame are handed out one change per poll, the host's keys are kept
// from the snapshot (tapped between two polls too) and each of their taps counted once, a window replacing the
// polled one takes the keyboard focus, the pointer warp moves the real pointer, and a window destroyed under the
// poll ends nothing.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "ScriptedJoysticks.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

// One server for the suite; each test gets a fresh window at the root's top-left corner and a device polling
// it through the server's test connection.
class INPDeviceXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new GLTestSupport::XvfbDisplay();
        if (!s_server->Start()) {
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(s_server, nullptr) << "Xvfb could not start";
        m_x = s_server->GetConnection();
        m_window = s_server->CreateWindow(kWidth, kHeight);
        ASSERT_NE(m_window, 0u);
        m_input.reset(new INPDevice());
        m_input->SetDisplay(m_x);
        m_input->SetWindow(m_window);
        m_input->SetWindowRect(0, 0, kWidth, kHeight);
        m_input->EnableMouse();
        m_input->EnableKeyboard();
        // The keyboard goes to the window, as a window manager gives it to the window the user works in.
        XSetInputFocus(m_x, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_x, False);
    }
    void TearDown() override {
        if (m_x == nullptr) return;
        for (KeySym held : m_held) Key(held, false);
        XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
        XSync(m_x, False);
        if (m_window != 0) s_server->DestroyWindow(m_window);
    }

    void Key(KeySym keysym, bool down) {
        const KeyCode keycode = XKeysymToKeycode(m_x, keysym);
        ASSERT_NE(keycode, 0) << "no keycode for keysym " << keysym;
        XTestFakeKeyEvent(m_x, keycode, down ? True : False, CurrentTime);
        XSync(m_x, False);
        if (down) m_held.push_back(keysym);
    }
    void ReleaseAll() {
        for (KeySym held : m_held) Key(held, false);
        m_held.clear();
    }
    void MovePointer(int x, int y) {
        XTestFakeMotionEvent(m_x, DefaultScreen(m_x), x, y, CurrentTime);
        XSync(m_x, False);
    }
    std::vector<int> KeysDown() const {
        std::vector<int> keys;
        for (int k = 0; k < 256; ++k) {
            if (m_input->IsKeyDown(static_cast<uint8_t>(k))) keys.push_back(k);
        }
        return keys;
    }

    static GLTestSupport::XvfbDisplay* s_server;
    Display* m_x = nullptr;
    unsigned long m_window = 0;
    std::unique_ptr<INPDevice> m_input;
    std::vector<KeySym> m_held;
};

GLTestSupport::XvfbDisplay* INPDeviceXvfb::s_server = nullptr;

TEST_F(INPDeviceXvfb, KeysHeldSetTheCodesOfTheirKeysymsAndCharacters) {
    const struct {
        const char* what;
        std::vector<KeySym> keys;
        std::vector<int> codes;
    } cases[] = {
        {"Shift+1 types !", {XK_Shift_L, XK_1}, {28, 78}},
        {"Control+A types a control character", {XK_Control_L, XK_a}, {26}},
        {"a keypad digit", {XK_KP_5}, {71}},
        {"Home", {XK_Home}, {39}},
        {"Alt+F4", {XK_Alt_L, XK_F4}, {47, 112}},
        {"a letter and a digit", {XK_q, XK_7}, {16, 63}},
    };
    for (const auto& c : cases) {
        for (KeySym keysym : c.keys) Key(keysym, true);
        m_input->Update();
        EXPECT_EQ(KeysDown(), c.codes) << c.what;
        ReleaseAll();
        m_input->Update();
        EXPECT_TRUE(KeysDown().empty()) << c.what;
    }

    // A key pressed and released between two polls is not seen.
    Key(XK_Return, true);
    ReleaseAll();
    m_input->Update();
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyReturn));
}

TEST_F(INPDeviceXvfb, AnUnmappedWindowFreezesTheKeysInWindowedModeOnly) {
    Key(XK_Return, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsInputActive());
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeyReturn));

    XUnmapWindow(m_x, m_window);
    XSync(m_x, False);
    ReleaseAll();
    MovePointer(kWidth / 2, kHeight / 2);
    m_input->Update();
    EXPECT_FALSE(m_input->IsInputActive());
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_FALSE(m_input->IsMouseInside());
    EXPECT_EQ(m_input->GetMousePosition().x, 0.0f);

    // Full screen (no window size) polls whatever the window's state.
    m_input->SetWindowRect(0, 0, 0, 0);
    m_input->Update();
    EXPECT_TRUE(m_input->IsInputActive());
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyReturn));
}

TEST_F(INPDeviceXvfb, PointerPositionInsideAndButtons) {
    const struct {
        int x;
        int y;
        float expectedX;
        float expectedY;
        bool inside;
    } cases[] = {
        {0, 0, -1.0f, 1.0f, true},
        {kWidth / 2, kHeight / 2, 0.0f, 0.0f, true},
        {kWidth, kHeight, 1.0f, -1.0f, true},
        {kWidth * 3 / 2, kHeight / 2, 2.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        MovePointer(c.x, c.y);
        m_input->Update();
        EXPECT_FLOAT_EQ(m_input->GetMousePosition().x, c.expectedX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(m_input->GetMousePosition().y, c.expectedY) << c.x << "," << c.y;
        EXPECT_EQ(m_input->IsMouseInside(), c.inside) << c.x << "," << c.y;
    }

    MovePointer(kWidth / 4, kHeight / 4);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XSync(m_x, False);
    m_input->Update();
    EXPECT_TRUE(m_input->IsMouseButtonDown(0));
    EXPECT_FALSE(m_input->IsMouseButtonDown(1));
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
    m_input->Update();
    EXPECT_FALSE(m_input->IsMouseButtonDown(0));

    // The virtual mouse answers instead, while the poll goes on reading the real pointer.
    MovePointer(kWidth * 2, kHeight * 2);
    m_input->EnableVirtualMouse();
    m_input->SetVirtualMousePosition(Vector2(0.5f, 0.5f));
    m_input->SetVirtualMouseButtonDown(2, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsMouseInside());
    EXPECT_EQ(m_input->GetMousePosition().x, 0.5f);
    EXPECT_TRUE(m_input->IsMouseButtonDown(2));
    m_input->DisableVirtualMouse();
    EXPECT_FALSE(m_input->IsMouseInside());
    EXPECT_EQ(m_input->GetMousePosition().x, 3.0f);
}

TEST_F(INPDeviceXvfb, APressAndReleaseBetweenTwoPollsReadAsOnePress) {
    MovePointer(kWidth / 2, kHeight / 2);
    m_input->Update();  // the window's button events are asked for from here on
    ASSERT_FALSE(m_input->IsMouseButtonDown(0));
    const struct {
        unsigned int button;
        bool (INPDevice::*isDown)(uint8_t) const;
        uint8_t index;
    } cases[] = {{1, &INPDevice::IsMouseButtonDown, 0}, {3, &INPDevice::IsMouseButtonDown, 1},
                 {2, &INPDevice::IsMouseButtonDown, 2}};
    for (const auto& c : cases) {
        XTestFakeButtonEvent(m_x, c.button, True, CurrentTime);
        XTestFakeButtonEvent(m_x, c.button, False, CurrentTime);
        XSync(m_x, False);
        m_input->Update();
        EXPECT_TRUE((m_input.get()->*c.isDown)(c.index)) << c.button;
        m_input->Update();
        EXPECT_FALSE((m_input.get()->*c.isDown)(c.index)) << c.button;
    }
    // A wheel step is a press and release of button 4 (up) or 5 (down): one frame of wheel.
    for (unsigned int button : {4u, 5u}) {
        XTestFakeButtonEvent(m_x, button, True, CurrentTime);
        XTestFakeButtonEvent(m_x, button, False, CurrentTime);
        XSync(m_x, False);
        m_input->Update();
        EXPECT_EQ(m_input->IsWheelUp(), button == 4u);
        EXPECT_EQ(m_input->IsWheelDown(), button == 5u);
        m_input->Update();
        EXPECT_FALSE(m_input->IsWheelUp() || m_input->IsWheelDown());
    }
}

// Clicks sent back to back between two polls, of the left, right and left button: each poll hands out one change,
// so that each press and each release gets a poll of its own; then the buttons read as held again.
TEST_F(INPDeviceXvfb, ClicksBetweenTwoPollsAreHandedOutOneChangePerPoll) {
    MovePointer(kWidth / 2, kHeight / 2);
    m_input->Update();  // the window's button events are asked for from here on
    for (unsigned int button : {1u, 3u, 1u}) {
        XTestFakeButtonEvent(m_x, button, True, CurrentTime);
        XTestFakeButtonEvent(m_x, button, False, CurrentTime);
    }
    XSync(m_x, False);
    const int expected[] = {0, -1, 1, -1, 0, -1, -1};  // the button down at each poll, -1 none
    for (int down : expected) {
        m_input->Update();
        for (uint8_t b = 0; b < 3; ++b) EXPECT_EQ(m_input->IsMouseButtonDown(b), b == down) << int(b);
    }
    // A press still held once the queue is empty reads as held.
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XSync(m_x, False);
    for (int poll = 0; poll < 2; ++poll) {
        m_input->Update();
        EXPECT_TRUE(m_input->IsMouseButtonDown(0)) << poll;
    }
}

// Key presses and releases sent back to back between two polls (or the poll between them, where it says so): a
// host key pressed with its modifier held is the host's at the next poll, whichever key goes up first, and at no
// poll the games'; the poll after its release forgets it.
TEST_F(INPDeviceXvfb, AHostKeyTappedBetweenTwoPollsIsTheHostsForOnePoll) {
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn));
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyF4));
    m_input->Update();  // the window's key events are asked for from here on
    struct Step {
        KeySym keysym;
        bool down;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        uint8_t key;
        bool isHosts;
        KeySym held;  // the key still down after the steps, 0 for none
    } cases[] = {
        {"Alt+Return, Return up first",
         {{XK_Alt_L, true}, {XK_Return, true}, {XK_Return, false}, {XK_Alt_L, false}},
         INPDevice::kKeyReturn,
         true,
         0},
        {"Alt+Return, Alt up first",
         {{XK_Alt_L, true}, {XK_Return, true}, {XK_Alt_L, false}, {XK_Return, false}},
         INPDevice::kKeyReturn,
         true,
         0},
        {"Alt+Return, Alt up first and Return still down at the poll",
         {{XK_Alt_L, true}, {XK_Return, true}, {XK_Alt_L, false}},
         INPDevice::kKeyReturn,
         true,
         XK_Return},
        {"Alt+F4", {{XK_Alt_L, true}, {XK_F4, true}, {XK_F4, false}, {XK_Alt_L, false}}, INPDevice::kKeyF4, true, 0},
        {"Return alone", {{XK_Return, true}, {XK_Return, false}}, INPDevice::kKeyReturn, false, 0},
        {"Return, then Alt",
         {{XK_Return, true}, {XK_Alt_L, true}, {XK_Return, false}, {XK_Alt_L, false}},
         INPDevice::kKeyReturn,
         false,
         0},
    };
    for (const auto& c : cases) {
        for (const Step& step : c.steps) {
            XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, step.keysym), step.down ? True : False, CurrentTime);
        }
        XSync(m_x, False);
        m_input->Update();
        EXPECT_EQ(m_input->IsHostKeyDown(c.key), c.isHosts) << c.what;
        EXPECT_FALSE(m_input->IsKeyDown(c.key)) << c.what;
        // A key left down stays the host's until it goes up.
        m_input->Update();
        EXPECT_EQ(m_input->IsHostKeyDown(c.key), c.held != 0) << c.what;
        EXPECT_FALSE(m_input->IsKeyDown(c.key)) << c.what;
        if (c.held != 0) {
            XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, c.held), False, CurrentTime);
            XSync(m_x, False);
            m_input->Update();
            EXPECT_FALSE(m_input->IsHostKeyDown(c.key)) << c.what;
            EXPECT_FALSE(m_input->IsKeyDown(c.key)) << c.what;
        }
    }
}

// The taps of a host key a poll counts, for the host to act once per tap: two taps between two polls count two,
// also when the server stamps them all with one time (sent at once); a key held counts once, at the poll that reads
// its press, and the server's repeats of it (a release and a press of the same time, one right after the other)
// none; a tap that reached the window a switch replaced counts at the first poll of the window shown.
TEST_F(INPDeviceXvfb, EachTapOfAHostKeyCountsOnceAndAKeyHeldOnlyAtItsPress) {
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn));
    m_input->Update();  // the window's key events are asked for from here on
    const KeyCode alt = XKeysymToKeycode(m_x, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(m_x, XK_Return);
    // The server stamps the second tap a few milliseconds after the first, as a hand would.
    const auto tapAltReturnTwice = [&] {
        XTestFakeKeyEvent(m_x, alt, True, CurrentTime);
        XTestFakeKeyEvent(m_x, enter, True, CurrentTime);
        XTestFakeKeyEvent(m_x, enter, False, CurrentTime);
        XTestFakeKeyEvent(m_x, enter, True, 5);
        XTestFakeKeyEvent(m_x, enter, False, CurrentTime);
        XTestFakeKeyEvent(m_x, alt, False, CurrentTime);
        XSync(m_x, False);
    };
    tapAltReturnTwice();
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 2u);
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 0u);

    // A key event of the given time sent to the window, Alt held (as the server stamps the keys of one moment).
    const auto send = [&](KeyCode keycode, int type, Time time) {
        XEvent event = {};
        event.xkey.type = type;
        event.xkey.display = m_x;
        event.xkey.window = m_window;
        event.xkey.root = DefaultRootWindow(m_x);
        event.xkey.keycode = keycode;
        event.xkey.state = keycode == alt ? 0 : Mod1Mask;
        event.xkey.same_screen = True;
        event.xkey.time = time;
        XSendEvent(m_x, m_window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    };
    // Two taps of one time.
    for (int tap = 0; tap < 2; ++tap) {
        send(alt, KeyPress, 3000000);
        send(enter, KeyPress, 3000000);
        send(enter, KeyRelease, 3000000);
        send(alt, KeyRelease, 3000000);
    }
    XSync(m_x, False);
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 2u);

    // Held through three repeats, then released.
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 1u);
    for (Time time : {Time{4000000}, Time{4000040}, Time{4000080}}) {
        send(enter, KeyRelease, time);
        send(enter, KeyPress, time);
    }
    XSync(m_x, False);
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 0u);
    EXPECT_TRUE(m_input->IsHostKeyDown(INPDevice::kKeyReturn));
    ReleaseAll();
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 0u);

    // A tap before a switch, read at the first poll of the window shown.
    const unsigned long shown = s_server->CreateWindow(kWidth, kHeight);
    ASSERT_NE(shown, 0u);
    XTestFakeKeyEvent(m_x, alt, True, CurrentTime);
    XTestFakeKeyEvent(m_x, enter, True, CurrentTime);
    XTestFakeKeyEvent(m_x, enter, False, CurrentTime);
    XTestFakeKeyEvent(m_x, alt, False, CurrentTime);
    XSync(m_x, False);
    m_input->SetWindow(shown);
    m_input->Update();
    EXPECT_EQ(m_input->GetHostKeyTaps(INPDevice::kKeyReturn), 1u);
    s_server->DestroyWindow(shown);
}

// The switches to full screen and back: the window shown in place of the one polled takes the keyboard focus that
// went back to the pointer when the other was hidden, and its key events are read, also when two switches between
// polls bring the window polled last back; while the window polled stays, the focus given to another window stays
// there.
TEST_F(INPDeviceXvfb, AWindowReplacingThePolledOneTakesTheKeyboardFocus) {
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn));
    m_input->Update();
    const unsigned long fullscreen = s_server->CreateWindow(kWidth * 2, kHeight * 2);
    ASSERT_NE(fullscreen, 0u);
    XUnmapWindow(m_x, fullscreen);
    XSync(m_x, False);
    // Away from both windows, so that a focus following the pointer gives the keys to neither.
    MovePointer(kWidth * 3, kHeight * 3);
    const auto focus = [this] {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_x, &window, &revert);
        return window;
    };
    const auto tapAltReturn = [this] {
        for (KeySym keysym : {XK_Alt_L, XK_Return}) {
            XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, keysym), True, CurrentTime);
        }
        for (KeySym keysym : {XK_Return, XK_Alt_L}) {
            XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, keysym), False, CurrentTime);
        }
        XSync(m_x, False);
    };
    const struct {
        unsigned long hidden;
        unsigned long shown;
        uint16_t width;  // 0: full screen
    } switches[] = {{m_window, fullscreen, 0}, {fullscreen, m_window, kWidth}, {m_window, fullscreen, 0}};
    for (const auto& to : switches) {
        XUnmapWindow(m_x, to.hidden);
        ASSERT_TRUE(s_server->MapWindow(to.shown));
        m_input->SetWindow(to.shown);
        m_input->SetWindowRect(0, 0, to.width, to.width != 0 ? kHeight : 0);
        m_input->Update();
        EXPECT_EQ(focus(), to.shown) << to.shown;
        tapAltReturn();
        m_input->Update();
        EXPECT_TRUE(m_input->IsHostKeyDown(INPDevice::kKeyReturn)) << to.shown;
    }
    // Two switches between two polls, the second back to the window polled last: it takes the focus, which went
    // back to the pointer when it was hidden.
    XUnmapWindow(m_x, fullscreen);
    ASSERT_TRUE(s_server->MapWindow(m_window));
    m_input->SetWindow(m_window);
    XUnmapWindow(m_x, m_window);
    ASSERT_TRUE(s_server->MapWindow(fullscreen));
    m_input->SetWindow(fullscreen);
    m_input->Update();
    EXPECT_EQ(focus(), fullscreen);
    // No switch: the focus stays where it was given.
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    m_input->Update();
    EXPECT_EQ(focus(), static_cast<Window>(PointerRoot));
    s_server->DestroyWindow(fullscreen);
}

TEST_F(INPDeviceXvfb, TheHostsKeysAreKeptFromTheSnapshotUntilReleased) {
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn));
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyReturn));  // kept once
    ASSERT_TRUE(m_input->AddHostKey(INPDevice::kKeyLAlt, INPDevice::kKeyF4));
    // Return alone is the games'.
    Key(XK_Return, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_FALSE(m_input->IsHostKeyDown(INPDevice::kKeyReturn));
    ReleaseAll();
    // Alt+Return is the host's: the games see Alt only, also once Alt goes first, until Return is released.
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeyLAlt));
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_TRUE(m_input->IsHostKeyDown(INPDevice::kKeyReturn));
    Key(XK_Alt_L, false);
    m_input->Update();
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_TRUE(m_input->IsHostKeyDown(INPDevice::kKeyReturn));
    Key(XK_Return, false);
    m_held.clear();
    m_input->Update();
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyReturn));
    EXPECT_FALSE(m_input->IsHostKeyDown(INPDevice::kKeyReturn));
    // Alt+F4 likewise; Alt+A is the games'.
    Key(XK_Alt_L, true);
    Key(XK_F4, true);
    Key(XK_a, true);
    m_input->Update();
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeyF4));
    EXPECT_TRUE(m_input->IsHostKeyDown(INPDevice::kKeyF4));
    EXPECT_TRUE(m_input->IsKeyDown(0));
}

TEST_F(INPDeviceXvfb, KeysTypedIntoAnotherWindowAreNotThisOnes) {
    const unsigned long other = s_server->CreateWindow(kWidth, kHeight);
    ASSERT_NE(other, 0u);
    XSetInputFocus(m_x, other, RevertToPointerRoot, CurrentTime);
    Key(XK_space, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsInputActive());
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeySpace));
    // Full screen reads the keyboard whatever the focus.
    m_input->SetWindowRect(0, 0, 0, 0);
    m_input->Update();
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeySpace));
    m_input->SetWindowRect(0, 0, kWidth, kHeight);
    s_server->DestroyWindow(other);
    // The focus back on the window.
    XSetInputFocus(m_x, m_window, RevertToPointerRoot, CurrentTime);
    m_input->Update();
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeySpace));
    // Focus following the pointer (no window manager): the window has the keyboard while the pointer is in it.
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    MovePointer(kWidth * 2, kHeight * 2);
    m_input->Update();
    EXPECT_FALSE(m_input->IsKeyDown(INPDevice::kKeySpace));
    MovePointer(kWidth / 2, kHeight / 2);
    m_input->Update();
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeySpace));
}

TEST_F(INPDeviceXvfb, SetMousePositionWarpsTheRealPointer) {
    m_input->Update();
    m_input->SetMousePosition(Vector2(0.5f, -0.5f));
    EXPECT_EQ(m_input->GetMousePosition().x, 0.5f);
    Window root;
    Window child;
    int rootX;
    int rootY;
    int x;
    int y;
    unsigned int mask;
    ASSERT_TRUE(XQueryPointer(m_x, m_window, &root, &child, &rootX, &rootY, &x, &y, &mask));
    EXPECT_EQ(x, kWidth * 3 / 4);
    EXPECT_EQ(y, kHeight * 3 / 4);
    m_input->Update();
    EXPECT_FLOAT_EQ(m_input->GetMousePosition().x, 0.5f);
    EXPECT_FLOAT_EQ(m_input->GetMousePosition().y, -0.5f);
}

TEST_F(INPDeviceXvfb, AWindowDestroyedUnderThePollEndsNothing) {
    MovePointer(kWidth / 2, kHeight / 2);
    Key(XK_space, true);
    m_input->Update();
    EXPECT_TRUE(m_input->IsMouseInside());
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeySpace));

    s_server->DestroyWindow(m_window);
    const unsigned long gone = m_window;
    m_window = 0;
    m_input->Update();
    EXPECT_FALSE(m_input->IsMouseInside());
    m_input->SetMousePosition(Vector2(0.0f, 0.0f));
    m_input->Update();

    // The connection still serves: a new window is polled again.
    m_window = s_server->CreateWindow(kWidth, kHeight);
    ASSERT_NE(m_window, 0u);
    ASSERT_NE(m_window, gone);
    m_input->SetWindow(m_window);
    m_input->Update();
    EXPECT_TRUE(m_input->IsMouseInside());
    EXPECT_TRUE(m_input->IsKeyDown(INPDevice::kKeySpace));
}

}  // namespace

TEST_F(INPDeviceXvfb, TheJoysticksAreReadByThePollOfAViewableWindow) {
    JoystickTestSupport::ScriptedJoystickIO io;
    JoystickTestSupport::ScriptedJoystick& pad = io.Add("/dev/input/js0");
    pad.axes = 2;
    pad.axisMap = {0, 1};
    pad.buttons = 1;
    pad.buttonMap = {0x130};
    m_input->SetJoystickIO(&io);
    ASSERT_TRUE(m_input->ScanJoysticks());

    pad.events.push_back(JoystickTestSupport::Event(JoystickEvent::kTypeButton, 0, 1));
    m_input->Update();
    EXPECT_TRUE(m_input->IsJoypadButtonDown(0, 0));

    // An unmapped window stops the poll before the joysticks; they are read again once it shows.
    XUnmapWindow(m_x, m_window);
    XSync(m_x, False);
    pad.events.push_back(JoystickTestSupport::Event(JoystickEvent::kTypeButton, 0, 0));
    m_input->Update();
    EXPECT_TRUE(m_input->IsJoypadButtonDown(0, 0));
    XMapWindow(m_x, m_window);
    XSync(m_x, False);
    m_input->Update();
    EXPECT_FALSE(m_input->IsJoypadButtonDown(0, 0));

    m_input->CloseJoysticks();
    m_input->SetJoystickIO(nullptr);
}
