// The real player on the HUD native pack under its own X server, with lenient plug-in checks and its sound
// written by OpenAL's wave output into a WAV file: the pack's AI model colours, sizes and places a label of its
// user's HUD through the probe plug-in's engine function table, and plays the HUD's chime looped with a fade-in
// the same way. The window shows a red square of a fifth of its size centred at 85% of its width and 20% of its
// height from the bottom and a magenta progress bar set to 128 through the table, filled over its left half; the
// movie component playing a movie whose top half swaps between red and blue shows both at its top; a label made,
// given its plain red background image and its text through the table shows red within 2 per channel around the
// text and other pixels where the text is; the mix holds a steady 440 Hz tone after the fade, and the player still
// stops on SIGINT with status 0.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Player/Linux/PlayerProcess.h"

namespace PlayerHUDNativesTestFile {

namespace {

constexpr uint32_t kRate = 44100;

// The red run through a point of a picture: from the point, as far as the pixels stay red to the left, right,
// top and bottom (the square's dark border ends it even where the scene's red box comes near). Empty (right <
// left) when the point is not red.
struct RedRun {
    int left = 0;
    int right = -1;
    int top = 0;
    int bottom = -1;
};

RedRun FindRedRun(const TestFixtures::WindowPicture& picture, int x, int y) {
    RedRun run;
    const auto isRed = [&picture](int px, int py) {
        return px >= 0 && py >= 0 && px < picture.width && py < picture.height &&
               picture.IsRed(picture.pixels[static_cast<size_t>(py) * picture.width + px]);
    };
    if (!isRed(x, y)) return run;
    run.left = run.right = x;
    run.top = run.bottom = y;
    while (isRed(run.left - 1, y)) --run.left;
    while (isRed(run.right + 1, y)) ++run.right;
    while (isRed(x, run.top - 1)) --run.top;
    while (isRed(x, run.bottom + 1)) ++run.bottom;
    return run;
}

// Whether a stretch of `length` samples from `start` holds 440 Hz (by its zero crossings, within 5%) in each
// of its four quarters, each passing 1000 at its peak.
bool IsTone(const std::vector<int16_t>& left, size_t start, size_t length) {
    const size_t quarter = length / 4;
    for (size_t part = start; part < start + 4 * quarter; part += quarter) {
        int crossings = 0;
        int peak = 0;
        for (size_t i = part + 1; i < part + quarter; ++i) {
            crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
            peak = std::max(peak, std::abs(int(left[i])));
        }
        const double heard = crossings / 2.0 / (double(quarter) / kRate);
        if (peak <= 1000 || std::fabs(heard - 440.0) > 22.0) return false;
    }
    return true;
}

// The first sample of a second-long 440 Hz stretch in the mix; its size when there is none. The demo's own
// greeting lasts half a second, so only the looped chime can fill one.
size_t FindLongTone(const std::vector<int16_t>& left) {
    for (size_t start = 0; start + kRate <= left.size(); start += kRate / 8) {
        if (IsTone(left, start, kRate)) return start;
    }
    return left.size();
}

TEST(PlayerHUDNatives, APluginShowsARedSquareAndPlaysTheChimeThroughTheFunctionTable) {
    TestFixtures::PlayerProcess run;
    ASSERT_TRUE(run.UseWaveOutput());
    ASSERT_TRUE(run.AllowUnsignedPlugins());
    ASSERT_TRUE(run.Start(TestFixtures::TestPack("DemoHUDNative")));
    const Window window = run.WaitForWindow("DemoHUDNative");
    ASSERT_NE(window, 0u) << run.Output();

    // The natives read back what they set.
    const std::string line = "HUDNative: square at 85 20 size 20 20, sound playing true, bar at 128";
    ASSERT_TRUE(run.WaitForLog(line)) << run.Log();

    const std::string signLine = "HUDNative: sign image true NativeRed, font true, text Native, tag NativeSign";
    EXPECT_NE(run.Log().find(signLine), std::string::npos) << run.Log();

    // The square: read back until its centre shows red (the next frames draw it), then measure it through there.
    TestFixtures::WindowPicture picture;
    RedRun red;
    std::ostringstream trace;
    run.WaitForPicture(window, picture, [&](const TestFixtures::WindowPicture& shown) {
        red = FindRedRun(shown, shown.width * 85 / 100, shown.height * 80 / 100);
        trace << "red from " << red.left << " to " << red.right << ", " << red.top << " to " << red.bottom << "\n";
        return red.right >= red.left;
    });
    ASSERT_GT(picture.width, 0);
    const double width = picture.width;
    const double height = picture.height;
    EXPECT_NEAR((red.left + red.right) / 2.0, 0.85 * width, 0.03 * width) << trace.str();
    EXPECT_NEAR((red.top + red.bottom) / 2.0, 0.80 * height, 0.03 * height) << trace.str();
    EXPECT_NEAR(red.right - red.left + 1, 0.2 * width, 0.03 * width) << trace.str();
    EXPECT_NEAR(red.bottom - red.top + 1, 0.2 * height, 0.03 * height) << trace.str();

    // The bar spans 10% .. 50% of the width; 128 of 255 fills it from its left end to about 30%.
    const auto isMagenta = [&picture](int x, int y) {
        const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
        return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) < 60 && (rgb & 0xFF) > 200;
    };
    const int row = picture.height * 80 / 100;
    int barLeft = picture.width * 20 / 100;
    int barRight = barLeft;
    ASSERT_TRUE(isMagenta(barLeft, row)) << "no bar at 20% of the width";
    while (barLeft > 0 && isMagenta(barLeft - 1, row)) --barLeft;
    while (barRight + 1 < picture.width && isMagenta(barRight + 1, row)) ++barRight;
    EXPECT_NEAR(barLeft, 0.10 * width, 0.02 * width);
    EXPECT_NEAR(barRight + 1, (0.10 + 0.40 * 128 / 255) * width, 0.02 * width);

    // The sign spans 30% .. 70% of the width and 37% .. 53% of the height from the bottom, its text centred in it:
    // its image shows plain red left and right of the text and above and below it, the text's pixels do not.
    const auto isPlainRed = [&picture](double x, double yFromBottom) {
        const int px = static_cast<int>(x * picture.width);
        const int py = static_cast<int>((1.0 - yFromBottom) * picture.height);
        const uint32_t rgb = picture.pixels[static_cast<size_t>(py) * picture.width + px];
        return (rgb >> 16 & 0xFF) >= 253 && (rgb >> 8 & 0xFF) <= 2 && (rgb & 0xFF) <= 2;
    };
    const double around[][2] = {{0.33, 0.45}, {0.67, 0.45}, {0.5, 0.39}, {0.5, 0.51}, {0.32, 0.385}, {0.68, 0.515}};
    for (const auto& point : around) EXPECT_TRUE(isPlainRed(point[0], point[1])) << point[0] << ", " << point[1];
    int textPixels = 0;
    for (double x = 0.40; x <= 0.60; x += 0.5 / picture.width) textPixels += isPlainRed(x, 0.45) ? 0 : 1;
    EXPECT_GT(textPixels, 0) << "no text across the sign's middle";

    // The movie's top half, at 15% of the width and 15% of the height from the top, changes between read-backs.
    bool sawRed = false;
    bool sawBlue = false;
    TestFixtures::WindowPicture moment;
    run.WaitForPicture(window, moment, [&](const TestFixtures::WindowPicture& shown) {
        if (shown.width != picture.width) return false;
        const uint32_t rgb =
            shown.pixels[static_cast<size_t>(shown.height * 15 / 100) * shown.width + shown.width * 15 / 100];
        sawRed = sawRed || shown.IsRed(rgb);
        sawBlue = sawBlue || ((rgb & 0xFF) > 200 && (rgb >> 16 & 0xFF) < 60 && (rgb >> 8 & 0xFF) < 60);
        return sawRed && sawBlue;
    });
    EXPECT_TRUE(sawRed && sawBlue) << "red " << sawRed << ", blue " << sawBlue;

    // The looped chime: wait until the mix holds a second of it.
    std::vector<int16_t> left;
    const size_t toneAt = run.WaitForMix(FindLongTone, left);
    run.Stop();
    EXPECT_LT(toneAt, left.size()) << "no second of the looped chime in " << left.size() << " samples\n"
                                   << run.Log();
}

}  // namespace

}  // namespace PlayerHUDNativesTestFile
