// The real player on the plane and hinge native pack under its own X server, with lenient plug-in checks: the pack's
// AI model builds a square plane in a vertex-lit material in front of the camera, with a colour buffer of zeros,
// and a second later has the probe plug-in copy red into the buffer from a block of the plug-in's own memory
// (setMeshSubsetVertexColors through the engine function table) and unlock it: the window's middle, not red
// before, is red after. Beside it the model hinges a falling box to the world above it and logs, for 120 frames,
// its distance and a free box's to the point above each: the hinged one's stays put, the free one's grows.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerPlaneHingeNativesTestFile {

namespace {

using TestFixtures::NumberAfter;

// The 5 x 5 pixels around the picture's middle, each as "r,g,b"; whether every one is within 2 of (r, g, b).
bool IsMiddleOf(const TestFixtures::WindowPicture& picture, int r, int g, int b, std::string& trace) {
    bool isColour = picture.width > 0 && picture.height > 0;
    std::ostringstream out;
    for (int y = picture.height / 2 - 2; y <= picture.height / 2 + 2 && isColour; ++y) {
        for (int x = picture.width / 2 - 2; x <= picture.width / 2 + 2; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const int pr = int(rgb >> 16 & 0xFF), pg = int(rgb >> 8 & 0xFF), pb = int(rgb & 0xFF);
            out << pr << "," << pg << "," << pb << " ";
            isColour = isColour && std::abs(pr - r) <= 2 && std::abs(pg - g) <= 2 && std::abs(pb - b) <= 2;
        }
    }
    trace = out.str();
    return isColour;
}

// Both tests watch one run of the pack; the second one ends it.
class PlayerPlaneHingeNatives : public TestFixtures::SharedPlayerProcess<PlayerPlaneHingeNatives> {
public:
    void StartRun() {
        ASSERT_TRUE(run.AllowUnsignedPlugins());
        ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoPlaneHingeNative")));
    }
};

TEST_F(PlayerPlaneHingeNatives, APluginPaintsAVertexLitPlaneRedFromItsOwnMemory) {
    const Window window = run.WaitForWindow("DemoPlaneHingeNative");
    ASSERT_NE(window, 0u) << run.Output();

    // The first picture after the log shows the plane made (before it shows it painted), and the first after it
    // shows it painted with the middle red.
    TestFixtures::WindowPicture before, after;
    std::string trace;
    ASSERT_TRUE(run.WaitForPictureAfter("PlaneHinge: plane ready", window, before,
                                        TestFixtures::PlayerProcess::AnyPicture, "PlaneHinge: plane painted"))
        << run.Log();
    EXPECT_TRUE(run.WaitForPictureAfter("PlaneHinge: plane painted", window, after,
                                        [&trace](const TestFixtures::WindowPicture& shown) {
                                            return IsMiddleOf(shown, 255, 0, 0, trace);
                                        }))
        << run.Log();
    EXPECT_FALSE(IsMiddleOf(before, 255, 0, 0, trace)) << trace;
    EXPECT_TRUE(IsMiddleOf(after, 255, 0, 0, trace)) << trace;

    // A buffer of the subset's six vertices made, then the last vertex read back red.
    const std::string log = run.Log();
    EXPECT_NE(log.find("PlaneHinge: plane ready true 6"), std::string::npos) << log;
    EXPECT_NE(log.find("PlaneHinge: plane painted 255 0 0 255"), std::string::npos) << log;
}

TEST_F(PlayerPlaneHingeNatives, APluginHingesABoxToTheWorldAboveItSoItSwingsWithoutFalling) {
    ASSERT_TRUE(run.WaitForLog("PlaneHinge: frame 120 ")) << run.Log() << run.Output();
    const std::string log = run.Log();
    EXPECT_NE(log.find("PlaneHinge: hinged true"), std::string::npos) << log;

    double firstHinged = -1.0, firstFree = -1.0, lastFree = -1.0, farthest = 0.0, swung = 0.0;
    for (int frame = 1; frame <= 120; ++frame) {
        const std::string line = "PlaneHinge: frame " + std::to_string(frame) + " hinged ";
        const double hinged = NumberAfter(log, line);
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string rest = log.substr(at, log.find('\n', at) - at);
        const double free = NumberAfter(rest, " free ");
        swung = std::max(swung, NumberAfter(rest, " swung "));
        if (frame == 1) {
            firstHinged = hinged;
            firstFree = free;
        }
        farthest = std::max(farthest, std::abs(hinged - firstHinged));
        lastFree = free;
    }
    // The hinge holds the box at its distance from the anchor (about 1.17) while it swings; without one it falls.
    EXPECT_NEAR(firstHinged, 1.166, 0.01) << log;
    EXPECT_LT(farthest, 1e-3) << log;
    EXPECT_GT(swung, 0.1) << log;
    EXPECT_GT(lastFree, firstFree + 0.5) << log;
    run.Stop();
}

}  // namespace

}  // namespace PlayerPlaneHingeNativesTestFile
