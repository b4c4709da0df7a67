// The real player on the demo pack under its own X server: the demo's HUD template shows its title label, read
// back from the window (XGetImage): its blue background a tenth of its width inside its left edge at its
// mid-height, and a pixel of its white text in the middle third of that row; the player still stops on SIGINT
// with status 0. The pointer, moved by XTest over the template's button "Chime", turns the label orange, a click
// there reaches the demo's AI model, and moving away brings the blue back. A click whose press and release come
// back to back is one click, and the player's own Alt+Return clicks nothing.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "Player/Linux/WindowReadback.h"
#include "Player/Linux/XvfbServer.h"

namespace {

using TestFixtures::ChildProcess;
using TestFixtures::TempFolder;
using TestFixtures::XvfbServer;

constexpr std::chrono::seconds kStartLimit(120);
constexpr std::chrono::seconds kExitLimit(60);

// The label "Title" of the template DemoHUD: centred at (0, 0.5) of the HUD frame (-1 .. 1, y up), size (1, 0.3) in
// half-frame units, so it spans x from a quarter to three quarters of the window and is centred a quarter of the
// window's height from its top.
// Its background shows 0x2050A0: the template stores the half-scale 0x102850FF, which the device's 2D draws
// double on the way to the screen.
constexpr uint32_t kLabelColour = 0x2050A0u;
// The label while the pointer is over the button "Chime" (stored at half scale too).
constexpr uint32_t kLabelChimeColour = 0xA05020u;

bool Near(uint32_t rgb, uint32_t expected, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(rgb >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

class PlayerHUD : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // One row of the window, 0xRRGGBB per pixel; empty when it cannot be read.
    std::vector<uint32_t> ReadRow(Window window, int width, int y) {
        std::vector<uint32_t> row;
        XImage* image = XGetImage(m_display, window, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (image == nullptr) return row;
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, 0);
            row.push_back(static_cast<uint32_t>(((pixel & image->red_mask) >> 16 & 0xFF) << 16 |
                                                ((pixel & image->green_mask) >> 8 & 0xFF) << 8 |
                                                (pixel & image->blue_mask & 0xFF)));
        }
        XDestroyImage(image);
        return row;
    }

    // The player's top-level window titled "Demo" (its pack's name) once it is mapped; 0 when it does not come.
    Window WaitForWindow() {
        return TestFixtures::WaitForWindow(m_display, "Demo", kStartLimit, [this] { return m_player.IsRunning(); });
    }

    // Reads the pixel (x, y) of the window until it is near the colour or the time is up; its last value.
    uint32_t WaitForPixel(Window window, int width, int x, int y, uint32_t colour, std::chrono::milliseconds limit) {
        uint32_t pixel = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
            const std::vector<uint32_t> row = ReadRow(window, width, y);
            if (!row.empty()) pixel = row[x];
            if (!row.empty() && Near(pixel, colour, 8)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pixel;
    }

    // Moves the pointer to (x, y) of the window through XTest.
    void MovePointer(Window window, int x, int y) {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XFlush(m_display);
    }

    // The times the log holds the line.
    size_t CountInLog(const std::string& line) {
        const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }

    // Whether the player's log holds the line `count` times within the time.
    bool WaitForLogCount(const std::string& line, size_t count, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (CountInLog(line) < count && std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return CountInLog(line) >= count;
    }

    // Whether the player's log holds the line within the time.
    bool WaitForLog(const std::string& line, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt").find(line) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Starts the player on the demo pack under a new X server; its window, or 0.
    Window StartDemo() {
        if (!m_folder.MakeFolder("home") || !m_folder.MakeFolder("cwd") || !m_server.Start()) return 0;
        m_display = XOpenDisplay(m_server.GetDisplay().c_str());
        if (m_display == nullptr) return 0;
        const std::vector<std::string> environment =
            TestFixtures::PlayerEnvironment(m_server.GetDisplay(), m_folder.Path("home"));
        if (!m_player.Start({Q3V_PLAYER_PATH, Q3V_DEMO_PACK_PATH}, environment, m_folder.Path("cwd"),
                            m_folder.Path("out.txt"), m_folder.Path("err.txt"))) {
            return 0;
        }
        return WaitForWindow();
    }

    // The demo started, its title shown, and the pointer moved over the button "Chime" (centred at (0, -0.5): three
    // quarters of the window's height down, in the middle) until the title has turned orange; the window, or 0.
    // m_width and m_height hold the window's size, m_titleX and m_titleY a point of the title's background.
    Window StartDemoOverChime() {
        const Window window = StartDemo();
        XWindowAttributes attributes;
        if (window == 0 || !XGetWindowAttributes(m_display, window, &attributes)) return 0;
        m_width = attributes.width;
        m_height = attributes.height;
        m_titleX = m_width / 4 + m_width / 20;
        m_titleY = m_height / 4;
        const uint32_t title = WaitForPixel(window, m_width, m_titleX, m_titleY, kLabelColour, kStartLimit);
        EXPECT_TRUE(Near(title, kLabelColour, 8)) << std::hex << title << std::dec
                                                  << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
        MovePointer(window, m_width / 2, 3 * m_height / 4);
        const uint32_t entered = WaitForPixel(window, m_width, m_titleX, m_titleY, kLabelChimeColour, kStartLimit);
        EXPECT_TRUE(Near(entered, kLabelChimeColour, 8)) << std::hex << entered;
        return Near(title, kLabelColour, 8) && Near(entered, kLabelChimeColour, 8) ? window : 0;
    }

    TempFolder m_folder;
    XvfbServer m_server;
    ChildProcess m_player;
    Display* m_display = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_titleX = 0;
    int m_titleY = 0;
};

TEST_F(PlayerHUD, TheDemoShowsItsTitleLabelAndStillStopsOnInterrupt) {
    ASSERT_TRUE(m_folder.MakeFolder("home"));
    ASSERT_TRUE(m_folder.MakeFolder("cwd"));
    ASSERT_TRUE(m_server.Start());
    m_display = XOpenDisplay(m_server.GetDisplay().c_str());
    ASSERT_NE(m_display, nullptr);
    const std::vector<std::string> environment =
        TestFixtures::PlayerEnvironment(m_server.GetDisplay(), m_folder.Path("home"));
    ASSERT_TRUE(m_player.Start({Q3V_PLAYER_PATH, Q3V_DEMO_PACK_PATH}, environment, m_folder.Path("cwd"),
                               m_folder.Path("out.txt"), m_folder.Path("err.txt")));
    const Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_display, window, &attributes));
    const int width = attributes.width;
    const int height = attributes.height;
    const int left = width / 4;
    const int labelWidth = width / 2;
    const int row = height / 4;

    // Once the game runs its frames, the label's background shows a tenth of its width inside its left edge.
    std::vector<uint32_t> pixels;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && m_player.IsRunning()) {
        pixels = ReadRow(window, width, row);
        if (!pixels.empty() && Near(pixels[left + labelWidth / 10], kLabelColour, 8)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width));
    EXPECT_TRUE(Near(pixels[left + labelWidth / 10], kLabelColour, 8))
        << std::hex << pixels[left + labelWidth / 10] << "\n" << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    // The text "Demo", white, centred in the label: some pixel of the row's middle third is white.
    bool hasText = false;
    for (int x = width / 3; x < 2 * width / 3 && !hasText; ++x) hasText = Near(pixels[x], 0xFFFFFFu, 8);
    EXPECT_TRUE(hasText) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    const std::string log = m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_EQ(log.find("Could not load font"), std::string::npos) << log;

    ASSERT_TRUE(m_player.Signal(SIGINT));
    EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
    const std::string out = m_folder.Read("out.txt");
    EXPECT_NE(out.find("Stopping Engine...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Q3VClient_Shutdown\n"), std::string::npos) << out;
    EXPECT_EQ(m_folder.Read("err.txt").find("Sanitizer"), std::string::npos) << m_folder.Read("err.txt");
}

TEST_F(PlayerHUD, TheChimeButtonAnswersThePointer) {
    const Window window = StartDemoOverChime();
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");

    // A press held over a few frames, then the release: the click reaches DemoLog's handler.
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XFlush(m_display);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
    EXPECT_TRUE(WaitForLog("Demo: the chime button was clicked", std::chrono::seconds(2)))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");

    MovePointer(window, m_width / 2, m_height / 2);
    const uint32_t left = WaitForPixel(window, m_width, m_titleX, m_titleY, kLabelColour, std::chrono::seconds(20));
    EXPECT_TRUE(Near(left, kLabelColour, 8)) << std::hex << left;

    ASSERT_TRUE(m_player.Signal(SIGINT));
    EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
    EXPECT_EQ(m_folder.Read("err.txt").find("Sanitizer"), std::string::npos) << m_folder.Read("err.txt");
}

TEST_F(PlayerHUD, AClickShorterThanAFrameChimesOnceAndAltReturnClicksNothing) {
    const Window window = StartDemoOverChime();
    ASSERT_NE(window, 0u) << m_folder.Read("out.txt") << m_folder.Read("err.txt");

    // The press and the release reach the server back to back, within one frame of the player.
    const std::string clicked = "Demo: the chime button was clicked";
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
    EXPECT_TRUE(WaitForLogCount(clicked, 1, kStartLimit)) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");

    // Alt+Return, held until the player has switched to full screen, is the player's: the button the click left
    // with the keyboard's focus is not pressed by its Return.
    const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(m_display, XK_Return);
    XTestFakeKeyEvent(m_display, alt, True, CurrentTime);
    XTestFakeKeyEvent(m_display, enter, True, CurrentTime);
    XFlush(m_display);
    EXPECT_TRUE(WaitForLog("Switching from windowed to fullscreen", kStartLimit))
        << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    XTestFakeKeyEvent(m_display, enter, False, CurrentTime);
    XTestFakeKeyEvent(m_display, alt, False, CurrentTime);
    XFlush(m_display);
    // Frames go on in full screen: the pointer off the button there brings the title's blue back on the screen,
    // and on it (three quarters down the screen) the orange. A click the keys made would be in the log by then.
    const Window screen = DefaultRootWindow(m_display);
    const int screenWidth = XvfbServer::kScreenWidth;
    const int screenHeight = XvfbServer::kScreenHeight;
    const int titleX = screenWidth / 4 + screenWidth / 20;
    MovePointer(screen, screenWidth / 2, screenHeight / 2);
    uint32_t shown = WaitForPixel(screen, screenWidth, titleX, screenHeight / 4, kLabelColour, kStartLimit);
    EXPECT_TRUE(Near(shown, kLabelColour, 8)) << std::hex << shown;
    MovePointer(screen, screenWidth / 2, 3 * screenHeight / 4);
    shown = WaitForPixel(screen, screenWidth, titleX, screenHeight / 4, kLabelChimeColour, kStartLimit);
    EXPECT_TRUE(Near(shown, kLabelChimeColour, 8)) << std::hex << shown;
    ASSERT_TRUE(m_player.Signal(SIGINT));
    EXPECT_EQ(m_player.Wait(kExitLimit), 0) << m_folder.Read("err.txt");
    EXPECT_EQ(CountInLog(clicked), 1u) << m_folder.Read("home/.Quelbrook/Player/Q3VLog.txt");
    EXPECT_EQ(m_folder.Read("err.txt").find("Sanitizer"), std::string::npos) << m_folder.Read("err.txt");
}

}  // namespace
