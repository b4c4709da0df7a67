// The real player on the demo pack under its own X server, one run shared by the suite PlayerDemo, its sound written
// by OpenAL's wave output into a WAV file: the green box falls and comes to rest, the game runs its frames and its AI
// models (what they log), the lit box shows over the scene's background between the title and the button, the
// button's text reads on its face, the terrain's hill shows lit and the floor grey, the magenta box slides, the sparks
// rise above the box, the HUD template's title label shows its background and text, the pointer over its button
// "Chime" turns the label orange and a click there reaches the demo's AI model (a press and release within one frame
// too, and Alt+Return after it clicks nothing; five clicks 20 ms apart make five), the HUD greets the user with its
// chime, heard at 440 Hz in the mix, and SIGINT stops the engine with status 0. Beside it, runs of their own: after a
// click, ten taps of Alt+Return each switch between the window and full screen once, click nothing and leave the
// keyboard with the window shown, two taps 50 ms apart switch there and back, and a full-screen window resized by
// another client is filled at its size and covers the screen again at the next switch; soft and low-resolution
// sparks show too, and a chime stored as a VAG sound is heard.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerDemoTestFile {

namespace {

using TestFixtures::NearColour;
using TestFixtures::PlayerProcess;
using TestFixtures::WindowPicture;

constexpr uint32_t kRate = PlayerProcess::kMixRate;
// The scene "Main" clears to (32, 48, 64) once the game runs its frames.
constexpr uint32_t kBackground = 0x203040u;

// The label "Title" of the template DemoHUD: centred at (0, 0.5) of the HUD frame (-1 .. 1, y up), size (1, 0.3) in
// half-frame units, so it spans x from a quarter to three quarters of the window and is centred a quarter of the
// window's height from its top.
// Its background shows 0x2050A0: the template stores the half-scale 0x102850FF, which the device's 2D draws
// double on the way to the screen.
constexpr uint32_t kLabelColour = 0x2050A0u;
// The label while the pointer is over the button "Chime" (stored at half scale too).
constexpr uint32_t kLabelChimeColour = 0xA05020u;

// Reads the window until samples of its upper quarter, between a sixteenth and a quarter of its width from the left
// (where the sparks rise above the box's upper left edge, and nothing else is drawn), show the sparks: at least 20
// differ from the background while the corners keep it.
void ExpectSparks(PlayerProcess& run, Window window) {
    WindowPicture picture;
    size_t sparks = 0;
    bool cornersClear = false;
    run.WaitForPicture(window, picture, [&](const WindowPicture& shown) {
        sparks = TestFixtures::CountSparks(shown, kBackground);
        const size_t w = static_cast<size_t>(shown.width);
        const size_t last = shown.pixels.size() - 1;
        cornersClear = shown.pixels[0] == kBackground && shown.pixels[w - 1] == kBackground &&
                       shown.pixels[last - (w - 1)] == kBackground && shown.pixels[last] == kBackground;
        return sparks >= 20 && cornersClear;
    });
    EXPECT_GE(sparks, 20u) << run.Log();
    EXPECT_TRUE(cornersClear) << run.Log();
}

// Waits until the mix holds its first sound louder than 1000 and a second after its start; that start (0 when none
// came), with the mix read last in `left`.
size_t WaitForChime(PlayerProcess& run, std::vector<int16_t>& left) {
    size_t loudAt = 0;
    run.WaitFor(
        [&] {
            left = run.ReadMix();
            for (size_t i = loudAt; i < left.size() && loudAt == 0; ++i) loudAt = std::abs(int(left[i])) > 1000 ? i : 0;
            return loudAt != 0 && left.size() > loudAt + kRate;
        },
        PlayerProcess::kStartLimit, std::chrono::milliseconds(200));
    return loudAt;
}

// The stretch of the mix from the first loud sample to the end of the chime's sound (the last sample above the floor
// within the next second) is the chime: longer than 0.2 s, at 440 Hz and well above the noise floor.
void ExpectChime(const std::vector<int16_t>& left, size_t loudAt) {
    const size_t stop = std::min(left.size(), loudAt + kRate);
    size_t last = loudAt;
    int peak = 0;
    for (size_t i = loudAt; i < stop; ++i) {
        if (std::abs(int(left[i])) > 200) last = i;
        peak = std::max(peak, std::abs(int(left[i])));
    }
    int crossings = 0;
    for (size_t i = loudAt + 1; i <= last; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
    const double seconds = double(last - loudAt) / kRate;
    ASSERT_GT(seconds, 0.2);
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 10.0);
    EXPECT_GT(20.0 * std::log10(peak / 32768.0), -30.0) << peak;
}

// The demo's green box.
bool IsBoxGreen(int r, int g, int b) { return g > 100 && g > r + 50 && g > b + 50; }
// The demo's magenta box.
bool IsBoxMagenta(int r, int g, int b) { return r > 90 && b > 90 && g * 2 < r && g * 2 < b && std::abs(r - b) < 60; }

// What a picture of the demo shows where its parts stand: the HUD's button, the terrain in the lower left, the floor
// under the falling box. Each is judged over the pixels of its part of the window.
struct DemoLook {
    double buttonContrast = 0.0;  // of the button's text (its most common colour apart from the face) to its face
    int terrainPixels = 0;
    double terrainDarkShade = 0.0;   // the luminance a tenth of the terrain's pixels are darker than
    double terrainLightShade = 0.0;  // and a tenth lighter than
    int terrainTop = 0;              // the highest row of the terrain
    int floorGreys = 0;              // grey pixels of the floor's lit faces, each channel within 100-180
    int floorTooLight = 0;           // grey pixels lighter than that

    static double Channel(int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    static double Luminance(uint32_t rgb) {
        return 0.2126 * Channel(rgb >> 16 & 0xFF) + 0.7152 * Channel(rgb >> 8 & 0xFF) + 0.0722 * Channel(rgb & 0xFF);
    }
    static double Contrast(uint32_t a, uint32_t b) {
        const double la = Luminance(a);
        const double lb = Luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    explicit DemoLook(const WindowPicture& picture, uint32_t background) {
        const int w = picture.width;
        const int h = picture.height;
        auto at = [&picture, w](int x, int y) { return picture.pixels[static_cast<size_t>(y) * w + x]; };
        // The button "Chime": 0.6 x 0.3 half-frames centred at (0, -0.5), its inner part.
        std::map<uint32_t, int> colours;
        for (int y = h * 7 / 10; y < h * 8 / 10; ++y) {
            for (int x = w * 37 / 100; x < w * 63 / 100; ++x) ++colours[at(x, y)];
        }
        uint32_t face = 0;
        for (const auto& entry : colours) {
            if (face == 0 || entry.second > colours[face]) face = entry.first;
        }
        uint32_t text = face;
        for (const auto& entry : colours) {
            if (Contrast(entry.first, face) > 1.5 && (text == face || entry.second > colours[text])) text = entry.first;
        }
        buttonContrast = Contrast(text, face);
        // The terrain: its olive pixels in the lower half of the window's left third, where nothing else is drawn
        // in such colours.
        std::vector<double> shades;
        terrainTop = h;
        for (int y = h / 2; y < h; ++y) {
            for (int x = 0; x < w / 3; ++x) {
                const uint32_t rgb = at(x, y);
                const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
                if (rgb == background || !(2 * r > 3 * b && 5 * g > 6 * b && r >= g)) continue;
                shades.push_back(0.2126 * r + 0.7152 * g + 0.0722 * b);
                terrainTop = std::min(terrainTop, y);
            }
        }
        terrainPixels = static_cast<int>(shades.size());
        if (!shades.empty()) {
            std::sort(shades.begin(), shades.end());
            terrainDarkShade = shades[shades.size() / 10];
            terrainLightShade = shades[shades.size() * 9 / 10];
        }
        // The floor under the green box, in the lower right: its grey pixels (the box's shadow darker).
        for (int y = h * 8 / 10; y < h; ++y) {
            for (int x = w * 7 / 10; x < w * 95 / 100; ++x) {
                const uint32_t rgb = at(x, y);
                const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
                if (rgb == background || std::max({r, g, b}) - std::min({r, g, b}) > 10) continue;
                if (r >= 100 && r <= 180 && g >= 100 && g <= 180 && b >= 100 && b <= 180) ++floorGreys;
                if (std::max({r, g, b}) > 180) ++floorTooLight;
            }
        }
    }
};

// A suite whose tests share one run of a demo pack, with what they read and send: the window's rows and pixels,
// pointer moves and clicks on the button "Chime", the window shown and the keyboard's focus, and the log's lines.
// The suite's StartRun starts the run and sets s_window, the player's window.
template <typename Suite>
class DemoRun : public TestFixtures::SharedPlayerProcess<Suite> {
protected:
    using TestFixtures::SharedPlayerProcess<Suite>::run;

    // One row of the window (the player's or the screen's), 0xRRGGBB per pixel; empty when it cannot be read.
    std::vector<uint32_t> ReadRow(Window from, int width, int y) {
        std::vector<uint32_t> row;
        XImage* image = XGetImage(run.display, from, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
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

    // Reads the pixel (x, y) of the window until it is near the colour; its last value.
    uint32_t WaitForPixel(Window from, int width, int x, int y, uint32_t colour) {
        uint32_t pixel = 0;
        run.WaitFor([&] {
            const std::vector<uint32_t> row = ReadRow(from, width, y);
            if (!row.empty()) pixel = row[x];
            return !row.empty() && NearColour(pixel, colour, 8);
        });
        return pixel;
    }

    // Moves the pointer to (x, y) of the window through XTest.
    void MovePointer(Window over, int x, int y) {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(run.display, over, DefaultRootWindow(run.display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(run.display, -1, rootX, rootY, CurrentTime);
        XFlush(run.display);
    }

    // Moves the pointer over the button "Chime" of the HUD shown in `over` (the player's window, or the screen in full
    // screen) when `onChime`, else to the middle, and reads the title until it takes the colour that goes with that;
    // the title's last pixel, a tenth of its width inside its left edge.
    uint32_t PointAtChime(Window over, int width, int height, bool onChime) {
        // The button is centred at (0, -0.5): three quarters of the height down, in the middle.
        MovePointer(over, width / 2, onChime ? 3 * height / 4 : height / 2);
        return WaitForPixel(over, width, width / 4 + width / 20, height / 4, onChime ? kLabelChimeColour : kLabelColour);
    }

    // The window the player shows: its own while windowed, else its full-screen window (borderless, named after the
    // game as the window is); 0 while neither shows (in the middle of a switch).
    Window ShownWindow() {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(run.display, window, &attributes) && attributes.map_state == IsViewable) {
            return window;
        }
        char* title = nullptr;
        if (!XFetchName(run.display, window, &title) || title == nullptr) return 0;
        const std::string gameTitle = title;
        XFree(title);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window shown = 0;
        if (!XQueryTree(run.display, DefaultRootWindow(run.display), &root, &parent, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && shown == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(run.display, children[i], &name) && name != nullptr) {
                if (children[i] != window && std::string(name) == gameTitle &&
                    XGetWindowAttributes(run.display, children[i], &attributes) &&
                    attributes.override_redirect && attributes.map_state == IsViewable) {
                    shown = children[i];
                }
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
        return shown;
    }

    // Alt+Return tapped on the server's keyboard: its keys pressed and released back to back.
    void TapAltReturn() {
        const KeyCode alt = XKeysymToKeycode(run.display, XK_Alt_L);
        const KeyCode enter = XKeysymToKeycode(run.display, XK_Return);
        XTestFakeKeyEvent(run.display, alt, True, CurrentTime);
        XTestFakeKeyEvent(run.display, enter, True, CurrentTime);
        XTestFakeKeyEvent(run.display, enter, False, CurrentTime);
        XTestFakeKeyEvent(run.display, alt, False, CurrentTime);
        XFlush(run.display);
    }

    // The window that has the keyboard focus.
    Window FocusWindow() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(run.display, &focus, &revert);
        return focus;
    }

    // Moves the pointer over the button "Chime" of the window shown and clicks it once the title turns orange; the
    // count of clicks in the log before the click.
    size_t ClickChime(Window shown) {
        XWindowAttributes attributes;
        EXPECT_TRUE(XGetWindowAttributes(run.display, shown, &attributes));
        const uint32_t entered = PointAtChime(shown, attributes.width, attributes.height, true);
        EXPECT_TRUE(NearColour(entered, kLabelChimeColour, 8)) << std::hex << entered;
        const size_t before = CountInLog(run, kClicked);
        XTestFakeButtonEvent(run.display, 1, True, CurrentTime);
        XTestFakeButtonEvent(run.display, 1, False, CurrentTime);
        XFlush(run.display);
        return before;
    }

    void SetUp() override {
        TestFixtures::SharedPlayerProcess<Suite>::SetUp();
        window = s_window;
    }

    // The times the text stands in the log.
    static size_t CountInLog(const PlayerProcess& run, const std::string& text) {
        const std::string log = run.Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    static constexpr const char* kClicked = "Demo: the chime button was clicked";

    static inline Window s_window = 0;
    Window window = 0;
};

// The tests of the demo pack share one run of the player. The falling box comes first: it watches from the window's
// first picture; the interrupt comes last.
class PlayerDemo : public DemoRun<PlayerDemo> {
public:
    void StartRun() {
        ASSERT_TRUE(run.UseWaveOutput());
        ASSERT_TRUE(run.Start(Q3V_DEMO_PACK_PATH));
        s_window = run.WaitForWindow("Demo");
        ASSERT_NE(s_window, 0u) << run.Output();
    }
};

// The demo with the user AI model DemoClock, which logs each whole second of game time (the pack DemoClock).
class PlayerHostKeys : public DemoRun<PlayerHostKeys> {
public:
    void StartRun() {
        ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoClock")));
        s_window = run.WaitForWindow("DemoClock");
        ASSERT_NE(s_window, 0u) << run.Output();
    }

protected:
    // The last whole second of game time in the log; -1 before the first.
    int LoggedGameSecond() {
        const std::string text = "Demo: game time ";
        const std::string log = run.Log();
        const size_t at = log.rfind(text);
        return at != std::string::npos ? std::atoi(log.c_str() + at + text.size()) : -1;
    }
    // Waits until the log shows two whole seconds of game time after the last one it shows now (the first two at
    // least): more than a second of game time has then passed since anything that happened before the call.
    bool WaitPastASecondOfGameTime() {
        const int second = std::max(LoggedGameSecond(), 0) + 2;
        return run.WaitFor([&] { return LoggedGameSecond() >= second; });
    }
};

// The green box falls from above the view onto its floor and stays there: a read-back shows it higher than where it
// rests, and from 4 s after it first shows two read-backs half a second apart show it at its resting place. Read-backs
// every 0.1 s from the window's first picture until that shows.
TEST_F(PlayerDemo, TheDemoBoxFallsAndComesToRest) {
    WindowPicture picture;
    std::vector<TestFixtures::TimedSighting> sightings;
    const auto shown = std::chrono::steady_clock::now();
    double firstSeen = -1.0;
    int reads = 0;
    TestFixtures::Fall fall;
    run.WaitFor(
        [&] {
            std::this_thread::sleep_until(shown + std::chrono::milliseconds(100 * reads++));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
            TestFixtures::ColourSighting at;
            if (TestFixtures::ReadWindow(run.display, window, picture)) {
                at = TestFixtures::FindColour(picture, IsBoxGreen);
            }
            sightings.push_back({seconds, at});
            if (firstSeen < 0.0 && at.count > 0) firstSeen = seconds;
            fall = TestFixtures::FindFall(sightings, 0, 10.0, firstSeen + 4.0);
            return firstSeen >= 0.0 && sightings.back().at.count > 50 && fall.higher && fall.still;
        },
        PlayerProcess::kStartLimit, std::chrono::milliseconds(0));
    ASSERT_FALSE(sightings.empty());
    const std::string trace = TestFixtures::Trace(sightings);
    ASSERT_GT(sightings.back().at.count, 50) << "the box is not in view at the end\n" << trace;
    EXPECT_TRUE(fall.higher) << trace;
    EXPECT_TRUE(fall.still) << trace;
}

TEST_F(PlayerDemo, TheDemoGameRunsItsFramesUntilInterrupted) {
    // The client goes through its states to the running game: the pack loads, the game file loads, the game starts
    // with its local user.
    ASSERT_TRUE(run.WaitForLog(std::string("file://") + Q3V_DEMO_PACK_PATH + " loaded")) << run.Out() << run.Log();
    ASSERT_TRUE(run.WaitForLog("Loaded game 'Demo'"));
    ASSERT_TRUE(run.WaitForLog("Created player 0"));
    // Its user AI model runs in Lua.
    ASSERT_TRUE(run.WaitForLog("Demo: the DemoLog AI model runs")) << run.Log();
    // Its script reads the application's name and users.
    ASSERT_TRUE(run.WaitForLog("Demo: application Demo, 1 user")) << run.Log();
    ASSERT_TRUE(run.WaitForLog("Demo: running on Linux")) << run.Log();
    // Its script fills a hash table.
    ASSERT_TRUE(run.WaitForLog("Demo: hashtable holds 2 keys")) << run.Log();
    // It formats a text with the string package and joins it with a number and a boolean.
    ASSERT_TRUE(run.WaitForLog("Demo: 3.1|42|x|2.5|true")) << run.Log();
    // It puts its user in the pack's scene "Main": the camera and the tagged object.
    ASSERT_TRUE(run.WaitForLog("Scene 'Main' loaded in ")) << run.Log();
    // It reads back the field of view it gave the user's active camera.
    ASSERT_TRUE(run.WaitForLog("Demo: camera field of view 45")) << run.Log();
    // The camera, the tagged object, the lit box and its light, the floor, the falling box, the sliding box and the
    // sparks.
    EXPECT_NE(run.Log().find("s (8 objects, memory used: "), std::string::npos);
    // The box's own AI model turns it and says so.
    ASSERT_TRUE(run.WaitForLog("Demo: DemoSpin turns the box")) << run.Log();
    // Its script makes a HUD panel and reads back its tag and place, and the label and list it puts in the panel.
    ASSERT_TRUE(run.WaitForLog("Demo: HUD panel DemoPanel at 50 50")) << run.Log();
    ASSERT_TRUE(run.WaitForLog("Demo: HUD label says Hello, list holds 3 items, item 2 selected")) << run.Log();
    // Once the user is in its scene, it says hello to the user's DemoLog.
    ASSERT_TRUE(run.WaitForLog("Demo: onHello from DemoSpin")) << run.Log();
    // Its script gives the tagged object a sphere body; a second later the body falls.
    ASSERT_TRUE(run.WaitForLog("Demo: Hero has body 1 and falls")) << run.Log();
    ASSERT_TRUE(run.player.IsRunning());
    // What the game leaves in the log once interrupted: InterruptStopsTheEngine.
}

// The demo window shows its scene clear of the title and the button: the corners keep the background, the lit box
// covers the centre between them; the button's white text reads on its face, the terrain's hill stands above its base
// with lighter and darker slopes, and the floor under the green box is grey.
TEST_F(PlayerDemo, TheDemoWindowShowsItsSceneClearOfTheTitleAndTheButton) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(run.display, window, &attributes));
    const int width = attributes.width;
    const int height = attributes.height;
    // The terrain's far edge, 18 units ahead and 5 below the eye, seen through the 45-degree field of view.
    const int baseRow = int(height / 2.0 * (1.0 + (5.0 / 18.0) / std::tan(22.5 * 3.14159265358979 / 180.0)));
    const auto looksRight = [&](const DemoLook& look) {
        return look.buttonContrast >= 4.5 && look.terrainLightShade - look.terrainDarkShade >= 20.0 &&
               look.terrainTop < baseRow - height / 40 && look.floorGreys >= 100 && look.floorTooLight == 0;
    };
    WindowPicture picture;
    run.WaitForPicture(window, picture, [&](const WindowPicture& shown) {
        return shown.pixels[0] == kBackground && looksRight(DemoLook(shown, kBackground));
    });
    ASSERT_EQ(picture.width, width);
    const DemoLook look(picture, kBackground);
    // The button's white text reads on its face.
    EXPECT_GE(look.buttonContrast, 4.5);
    // The terrain's hill, lit by the scene's light: its slopes in lighter and darker shades, its top above the plane
    // it stands on.
    EXPECT_GT(look.terrainPixels, 500);
    EXPECT_GE(look.terrainLightShade - look.terrainDarkShade, 20.0) << look.terrainDarkShade;
    EXPECT_LT(look.terrainTop, baseRow - height / 40) << "base row " << baseRow;
    // The floor is grey, not white.
    EXPECT_GE(look.floorGreys, 100);
    EXPECT_EQ(look.floorTooLight, 0);

    const auto at = [&picture](int x, int y) { return picture.pixels[static_cast<size_t>(y) * picture.width + x]; };
    const int corners[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    for (const auto& corner : corners) {
        EXPECT_EQ(at(corner[0], corner[1]), kBackground) << corner[0] << ", " << corner[1];
    }
    // The lit box covers the centre, between the title and the button: its checker and its differently lit faces
    // give more than one colour there.
    std::set<uint32_t> centreColours;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = width / 2 + dx * width / 48;
            const int py = height / 2 + dy * height / 48;
            EXPECT_NE(at(px, py), kBackground) << px << ", " << py;
            centreColours.insert(at(px, py));
        }
    }
    EXPECT_GE(centreColours.size(), 2u);
    const std::string log = run.Log();
    EXPECT_NE(log.find("Terrain loaded (16 chunks, 21 nodes, 3 levels)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid material '"), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown mesh name"), std::string::npos) << log;
}

// The magenta box slides from side to side: read-backs every 0.1 s find it centred at columns spread over more than
// a fifth of the window's width (the box needs about two seconds for that, longer when a loaded machine slows the
// sanitized player's frames and with them the clip's time steps).
TEST_F(PlayerDemo, TheDemoAnimatedBoxMoves) {
    ASSERT_TRUE(run.WaitForLog("Scene 'Main' loaded in ")) << run.Log();
    WindowPicture picture;
    double left = 1e9;
    double right = -1e9;
    std::ostringstream trace;
    const auto start = std::chrono::steady_clock::now();
    int reads = 0;
    run.WaitFor(
        [&] {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * reads++));
            if (!TestFixtures::ReadWindow(run.display, window, picture)) return false;
            const TestFixtures::ColourSighting s = TestFixtures::FindColour(picture, IsBoxMagenta);
            trace << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << "s: " << s.count
                  << " at " << s.column << "\n";
            if (s.count < 50) return false;
            left = std::min(left, s.column);
            right = std::max(right, s.column);
            return right - left > picture.width / 5.0;
        },
        PlayerProcess::kStartLimit, std::chrono::milliseconds(0));
    ASSERT_GT(picture.width, 0);
    EXPECT_GT(right - left, picture.width / 5.0) << trace.str();
}

// The demo's sparks rise above its box: pixels of the window's upper quarter show them while the corners keep the
// scene's background.
TEST_F(PlayerDemo, TheDemoShowsItsSparksAboveTheBox) { ExpectSparks(run, window); }

// The HUD template's title label, read back from the window: its blue background a tenth of its width inside its left
// edge at its mid-height, and a pixel of its white text in the middle third of that row.
TEST_F(PlayerDemo, TheDemoShowsItsTitleLabelAndStillStopsOnInterrupt) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(run.display, window, &attributes));
    const int width = attributes.width;
    const int height = attributes.height;
    const int left = width / 4;
    const int labelWidth = width / 2;
    const int row = height / 4;

    // Once the game runs its frames, the label's background shows a tenth of its width inside its left edge.
    std::vector<uint32_t> pixels;
    run.WaitFor([&] {
        pixels = ReadRow(window, width, row);
        return !pixels.empty() && NearColour(pixels[left + labelWidth / 10], kLabelColour, 8);
    });
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width));
    EXPECT_TRUE(NearColour(pixels[left + labelWidth / 10], kLabelColour, 8))
        << std::hex << pixels[left + labelWidth / 10] << "\n" << run.Log();
    // The text "Demo", white, centred in the label: some pixel of the row's middle third is white.
    bool hasText = false;
    for (int x = width / 3; x < 2 * width / 3 && !hasText; ++x) hasText = NearColour(pixels[x], 0xFFFFFFu, 8);
    EXPECT_TRUE(hasText) << run.Log();
    const std::string log = run.Log();
    EXPECT_EQ(log.find("Could not load font"), std::string::npos) << log;
    // The player still stops on interrupt: InterruptStopsTheEngine.
}

// The pointer, moved by XTest over the template's button "Chime", turns the label orange, a click there reaches the
// demo's AI model, and moving away brings the blue back.
TEST_F(PlayerDemo, TheChimeButtonAnswersThePointer) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(run.display, window, &attributes));
    const int width = attributes.width;
    const int height = attributes.height;
    ASSERT_TRUE(NearColour(PointAtChime(window, width, height, false), kLabelColour, 8)) << run.Log();
    const uint32_t entered = PointAtChime(window, width, height, true);
    EXPECT_TRUE(NearColour(entered, kLabelChimeColour, 8)) << std::hex << entered;

    // A press held over a few frames (the turning box changes the picture each frame), then the release: the click
    // reaches DemoLog's handler.
    XTestFakeButtonEvent(run.display, 1, True, CurrentTime);
    XFlush(run.display);
    EXPECT_TRUE(run.WaitForNewFrames(window, 3));
    XTestFakeButtonEvent(run.display, 1, False, CurrentTime);
    XFlush(run.display);
    EXPECT_TRUE(run.WaitForLog("Demo: the chime button was clicked")) << run.Log();

    const uint32_t away = PointAtChime(window, width, height, false);
    EXPECT_TRUE(NearColour(away, kLabelColour, 8)) << std::hex << away;
}

// The demo's HUD greets the user with its chime (the bank DemoSounds that DemoLog's onInit gives the HUD, played by
// the template's initial action), heard at 440 Hz and well above the noise floor.
TEST_F(PlayerDemo, TheDemoGreetsTheUserWithItsChimeInTheMix) {
    std::vector<int16_t> left;
    const size_t loudAt = WaitForChime(run, left);
    ASSERT_NE(loudAt, 0u) << "no sound in the mix\n" << run.Log();
    ExpectChime(left, loudAt);
}

// A press and a release of the pointer's button sent back to back over the button "Chime" (within one frame of the
// player) make one click; Alt+Return, the player's own switch to full screen, then presses nothing, although the
// click left the button with the keyboard's focus. The player goes on in full screen.
TEST_F(PlayerDemo, AClickShorterThanAFrameChimesOnceAndAltReturnClicksNothing) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(run.display, window, &attributes));
    const uint32_t entered = PointAtChime(window, attributes.width, attributes.height, true);
    ASSERT_TRUE(NearColour(entered, kLabelChimeColour, 8)) << std::hex << entered;

    const std::string clicked = kClicked;
    const size_t before = CountInLog(run, clicked);
    XTestFakeButtonEvent(run.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(run.display, 1, False, CurrentTime);
    XFlush(run.display);
    EXPECT_TRUE(run.WaitFor([&] { return CountInLog(run, clicked) > before; })) << run.Log();

    // Alt+Return, held until the player has switched to full screen.
    const KeyCode alt = XKeysymToKeycode(run.display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(run.display, XK_Return);
    XTestFakeKeyEvent(run.display, alt, True, CurrentTime);
    XTestFakeKeyEvent(run.display, enter, True, CurrentTime);
    XFlush(run.display);
    EXPECT_TRUE(run.WaitForLog("Switching from windowed to fullscreen")) << run.Log();
    XTestFakeKeyEvent(run.display, enter, False, CurrentTime);
    XTestFakeKeyEvent(run.display, alt, False, CurrentTime);
    XFlush(run.display);
    // Frames go on in full screen: the pointer off the button there brings the title's blue back on the screen, and
    // on it (three quarters down the screen) the orange. A click the keys made would be in the log by then.
    const Window screen = DefaultRootWindow(run.display);
    const int screenWidth = TestFixtures::XvfbServer::kScreenWidth;
    const int screenHeight = TestFixtures::XvfbServer::kScreenHeight;
    uint32_t shown = PointAtChime(screen, screenWidth, screenHeight, false);
    EXPECT_TRUE(NearColour(shown, kLabelColour, 8)) << std::hex << shown;
    shown = PointAtChime(screen, screenWidth, screenHeight, true);
    EXPECT_TRUE(NearColour(shown, kLabelChimeColour, 8)) << std::hex << shown;
    EXPECT_EQ(CountInLog(run, clicked), before + 1) << run.Log();
}

// Five clicks on the button "Chime" sent 20 ms apart, several within one frame of the player: each reaches the demo's
// AI model, and no more than five.
TEST_F(PlayerDemo, FiveClicksTwentyMillisecondsApartMakeFiveClicks) {
    const Window shown = ShownWindow();
    ASSERT_NE(shown, 0u);
    const size_t before = ClickChime(shown);
    for (int click = 1; click < 5; ++click) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XTestFakeButtonEvent(run.display, 1, True, CurrentTime);
        XTestFakeButtonEvent(run.display, 1, False, CurrentTime);
        XFlush(run.display);
    }
    EXPECT_TRUE(run.WaitFor([&] { return CountInLog(run, kClicked) >= before + 5; })) << run.Log();
    // The frames after them bring no sixth.
    EXPECT_TRUE(run.WaitForNewFrames(shown, 4));
    EXPECT_EQ(CountInLog(run, kClicked), before + 5) << run.Log();
}

// SIGINT ends the player with status 0 after its shutdown, and the game leaves its last lines in the log.
TEST_F(PlayerDemo, InterruptStopsTheEngine) {
    ASSERT_TRUE(run.player.IsRunning());
    ASSERT_TRUE(run.Interrupt());
    run.ExpectCleanExit("Stopping Engine...\n");
    const std::string log = run.Log();
    EXPECT_NE(log.find("Sent application message: onApplicationWillQuit to user: 0"), std::string::npos) << log;
    // A game that ran frames has moved its average away from the initial 1 / 0.03.
    const size_t fps = log.find("Average FPS : ");
    ASSERT_NE(fps, std::string::npos) << log;
    EXPECT_EQ(log.find("Average FPS : 33.333334"), std::string::npos) << log;
    // The game goes with its local user.
    EXPECT_NE(log.find("Destroyed player 0", fps), std::string::npos) << log;
    // The sound device opened OpenAL's output (the wave one here) when the pack loaded, and closed it at exit.
    const size_t vendor = log.find("SND Driver Vendor : ");
    EXPECT_NE(vendor, std::string::npos) << log;
    EXPECT_LT(vendor, log.find("Loaded game 'Demo'")) << log;
    EXPECT_NE(log.find("OpenAL did successfully shut down.", vendor), std::string::npos) << log;
}

// Two taps of Alt+Return 50 ms apart, the second while the first one's switch is under way, and two sent back to back,
// which the server may stamp with the same time (as it stamps the release and the press of a key it repeats) and the
// player may read in one poll: each time the player switches to full screen and back, once each, and stays in its
// window, which has the keyboard focus.
TEST_F(PlayerHostKeys, TwoAltReturnTapsAtAnySpeedEachSwitchOnceAndLeaveTheFocusOnTheWindow) {
    // The game runs its frames: the player reads the keys from there on.
    ASSERT_TRUE(WaitPastASecondOfGameTime());
    const std::string entered = "Switching from windowed to fullscreen";
    // The keyboard goes to the window under the pointer (no window manager).
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(run.display, window, &attributes));
    MovePointer(window, attributes.width / 2, attributes.height / 2);
    for (const int gap : {50, 0}) {
        SCOPED_TRACE("taps " + std::to_string(gap) + " ms apart");
        ASSERT_EQ(ShownWindow(), window);
        const size_t entries = CountInLog(run, entered);
        TapAltReturn();
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        TapAltReturn();
        ASSERT_TRUE(run.WaitFor([&] { return CountInLog(run, entered) > entries; })) << run.Log();
        // Once the game has run on, the window shows, after one switch to full screen.
        EXPECT_TRUE(WaitPastASecondOfGameTime());
        EXPECT_EQ(ShownWindow(), window);
        EXPECT_EQ(CountInLog(run, entered), entries + 1) << run.Log();
        EXPECT_TRUE(run.WaitFor([&] { return FocusWindow() == window; })) << FocusWindow();
    }
}

// The full-screen window resized by another client to 640 x 512: the picture fills that size (the title across the
// middle half of its upper quarter). Back in the window and in full screen again, the full-screen window covers the
// screen from its corner and the picture fills it.
TEST_F(PlayerHostKeys, AResizedFullScreenWindowIsFilledAndTheNextSwitchCoversTheScreenAgain) {
    ASSERT_TRUE(WaitPastASecondOfGameTime());
    ASSERT_EQ(ShownWindow(), window);
    const auto switchTo = [&](bool fullscreen) {
        Window shown = 0;
        TapAltReturn();
        EXPECT_TRUE(run.WaitFor([&] {
            shown = ShownWindow();
            return shown != 0 && (shown != window) == fullscreen;
        })) << run.Log();
        return shown;
    };
    Window fullscreen = switchTo(true);
    ASSERT_NE(fullscreen, window);
    XResizeWindow(run.display, fullscreen, 640, 512);
    XSync(run.display, False);
    uint32_t title = PointAtChime(fullscreen, 640, 512, false);
    EXPECT_TRUE(NearColour(title, kLabelColour, 8)) << std::hex << title;

    switchTo(false);
    fullscreen = switchTo(true);
    Window root = 0;
    int x = -1;
    int y = -1;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    ASSERT_TRUE(XGetGeometry(run.display, fullscreen, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, unsigned(TestFixtures::XvfbServer::kScreenWidth));
    EXPECT_EQ(height, unsigned(TestFixtures::XvfbServer::kScreenHeight));
    title = PointAtChime(fullscreen, int(width), int(height), false);
    EXPECT_TRUE(NearColour(title, kLabelColour, 8)) << std::hex << title;
    switchTo(false);
}

// After a click on "Chime", which leaves the button with the HUD's keyboard focus, ten taps of Alt+Return (each sent
// back to back, the keys released in either order) switch ten times between the window and full screen, each time
// once, and click nothing; after each switch the window shown has the keyboard focus.
TEST_F(PlayerHostKeys, TenAltReturnTapsAfterAClickSwitchTenTimesAndClickNothing) {
    Window shown = ShownWindow();
    ASSERT_NE(shown, 0u);
    bool fullscreen = shown != window;
    const size_t before = ClickChime(shown);
    ASSERT_TRUE(run.WaitFor([&] { return CountInLog(run, kClicked) > before; })) << run.Log();
    const size_t clicks = CountInLog(run, kClicked);
    const std::string entered = "Switching from windowed to fullscreen";
    const size_t entries = CountInLog(run, entered);
    const KeyCode alt = XKeysymToKeycode(run.display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(run.display, XK_Return);
    for (int tap = 0; tap < 10; ++tap) {
        // Each tap comes a second of game time after the last switch: taps in quick succession are the test
        // before this one's.
        ASSERT_TRUE(WaitPastASecondOfGameTime()) << "tap " << tap;

        XTestFakeKeyEvent(run.display, alt, True, CurrentTime);
        XTestFakeKeyEvent(run.display, enter, True, CurrentTime);
        XTestFakeKeyEvent(run.display, tap % 2 == 0 ? enter : alt, False, CurrentTime);
        XTestFakeKeyEvent(run.display, tap % 2 == 0 ? alt : enter, False, CurrentTime);
        XFlush(run.display);
        fullscreen = !fullscreen;
        ASSERT_TRUE(run.WaitFor([&] {
            shown = ShownWindow();
            return shown != 0 && (shown != window) == fullscreen;
        })) << "tap " << tap << "\n" << run.Log();
        EXPECT_TRUE(run.WaitFor([&] { return FocusWindow() == shown; })) << "tap " << tap;
    }
    EXPECT_EQ(CountInLog(run, entered), entries + 5) << run.Log();
    // The game goes on; a click the keys made would be in the log by then.
    EXPECT_TRUE(WaitPastASecondOfGameTime());
    EXPECT_EQ(CountInLog(run, kClicked), clicks) << run.Log();
    run.Stop();
}

// Soft and low-resolution particles (the soft particles pack, whose model turns them on) show the sparks too.
TEST(PlayerSparks, SoftLowResolutionSparksShowToo) {
    PlayerProcess run;
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoSoft")));
    const Window window = run.WaitForWindow("DemoSoft");
    ASSERT_NE(window, 0u) << run.Output();
    ExpectSparks(run, window);
    ASSERT_TRUE(run.Interrupt());
    EXPECT_EQ(run.Wait(), 0) << run.Errors();
    EXPECT_NE(run.Out().find("Stopping Engine...\n"), std::string::npos);
    run.ExpectNoSanitizerReport();
}

// The demo with its chime stored as a VAG sound (the VAG pack) greets the user with it just the same.
TEST(PlayerSound, AChimeStoredAsAVAGSoundIsHeardInTheMix) {
    PlayerProcess run;
    ASSERT_TRUE(run.UseWaveOutput());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoVAG")));
    ASSERT_NE(run.WaitForWindow("DemoVAG"), 0u) << run.Output();
    std::vector<int16_t> left;
    const size_t loudAt = WaitForChime(run, left);
    run.Stop();
    left = run.ReadMix();
    ASSERT_NE(loudAt, 0u) << "no sound in the mix\n" << run.Log();
    ExpectChime(left, loudAt);
}

}  // namespace

}  // namespace PlayerDemoTestFile
