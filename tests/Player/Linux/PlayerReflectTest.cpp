// The real player on the reflection packs under its own X server: a scene whose ocean's reflector gets its maps
// every frame, a red box over the water and a wall hiding ten small boxes. The water shows the box's reflection
// below it, and no red without the box. The window read back (XGetImage) with hardware occlusion culling on and
// off must be the same picture: culling never hides what can be seen. The same holds for 200 small boxes of one
// material with runtime batching on and off.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>


#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Player/Linux/PlayerProcess.h"

namespace PlayerReflectTestFile {

namespace {

using TestFixtures::PlayerProcess;

using Picture = TestFixtures::WindowPicture;

// Some pixel of a neutral grey or brighter: the wall (the device doubles unlit colours).
bool ShowsGrey(const Picture& picture) {
    for (uint32_t rgb : picture.pixels) {
        const uint32_t r = rgb >> 16 & 0xFF;
        if (r == (rgb >> 8 & 0xFF) && r == (rgb & 0xFF) && r >= 0x70) return true;
    }
    return false;
}

// The red pixels of some rows: how many, and the columns they span.
struct RedArea {
    size_t count = 0;
    int left = 0;
    int right = -1;
};

// The first run of rows holding red, top first, and all red below that run.
void SplitRedAtFirstGap(const Picture& picture, RedArea& upper, RedArea& lower) {
    RedArea* area = nullptr;
    for (int y = 0; y < picture.height; ++y) {
        RedArea row;
        row.left = picture.width;
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.IsRed(picture.pixels[size_t(y) * picture.width + x])) continue;
            ++row.count;
            row.left = std::min(row.left, x);
            row.right = std::max(row.right, x);
        }
        if (row.count == 0) {
            if (area == &upper) area = &lower;
            continue;
        }
        if (area == nullptr) area = &upper;
        if (area->count == 0) area->left = row.left;
        area->count += row.count;
        area->left = std::min(area->left, row.left);
        area->right = std::max(area->right, row.right);
    }
}

class PlayerReflect : public ::testing::Test {
protected:
    // Runs the pack Demo<name> until its model's line is logged and its scene shows the red box (or the wall, without
    // the box), lets the occlusion batches settle, reads the window back and stops the player. A pack that an earlier
    // test of the suite ran gives the picture it showed then.
    static void Play(const std::string& name, const std::string& line, Picture& picture, bool hasRedBox = true) {
        const auto played = s_pictures.find(name);
        if (played != s_pictures.end()) {
            picture = played->second;
            return;
        }
        PlayerProcess run;
        ASSERT_TRUE(run.Start(TestFixtures::TestPack("Demo" + name)));
        const Window window = run.WaitForWindow("Demo" + name);
        ASSERT_NE(window, 0u) << run.Output();
        ASSERT_TRUE(run.WaitForLog(line)) << run.Log();
        ASSERT_TRUE(run.WaitForPicture(window, picture, [hasRedBox](const Picture& shown) {
            return hasRedBox ? shown.CountRed() > 0 : ShowsGrey(shown);
        })) << run.Log();
        // Two batches in a row must find an object hidden before it is skipped: give them many frames.
        ASSERT_TRUE(run.WaitForFrames(10)) << run.Log();
        ASSERT_TRUE(TestFixtures::ReadWindow(run.display, window, picture));
        run.Stop();
        EXPECT_EQ(run.Log().find("unknown mesh name"), std::string::npos);
        s_pictures[name] = picture;
    }

    static inline std::map<std::string, Picture> s_pictures;
};

// The batching packs and the green water pack, suites of their own so that they run beside the reflection's.
class PlayerBatching : public PlayerReflect {};
class PlayerWater : public PlayerReflect {};

TEST_F(PlayerReflect, TheFrameIsTheSameWithOcclusionCullingOnAndOff) {
    Picture culled;
    Play("Reflect", "Demo: DemoOcclusion culls by occlusion", culled);
    Picture plain;
    Play("ReflectOff", "Demo: DemoNoOcclusion culls nothing by occlusion", plain);
    ASSERT_EQ(culled.width, plain.width);
    ASSERT_EQ(culled.height, plain.height);
    size_t differing = 0;
    for (size_t i = 0; i < culled.pixels.size(); ++i) differing += culled.pixels[i] != plain.pixels[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // The wall shows.
    std::set<uint32_t> colours(culled.pixels.begin(), culled.pixels.end());
    std::string seen;
    for (uint32_t rgb : colours) seen += std::to_string(rgb) + " ";
    EXPECT_TRUE(ShowsGrey(culled)) << seen;
}

TEST_F(PlayerReflect, TheWaterShowsTheRedBoxReflectedBelowItAndNoRedWithoutTheBox) {
    Picture boxed;
    Play("Reflect", "Demo: DemoOcclusion culls by occlusion", boxed);
    Picture plain;
    Play("ReflectNoBox", "Demo: DemoOcclusion culls by occlusion", plain, false);
    // The box, a band of water, then its reflection under it: about as large, in the same columns.
    RedArea box;
    RedArea reflection;
    SplitRedAtFirstGap(boxed, box, reflection);
    EXPECT_GT(box.count, 400u);
    EXPECT_GT(reflection.count, box.count / 2);
    EXPECT_LT(reflection.left, box.right);
    EXPECT_GT(reflection.right, box.left);
    EXPECT_EQ(plain.CountRed(), 0u);
}

TEST_F(PlayerBatching, TwoHundredSmallBoxesOfOneMaterialLookTheSameWithRuntimeBatchingOnAndOff) {
    Picture batched;
    Play("Batch", "Demo: DemoBatching batches small objects", batched);
    Picture alone;
    Play("BatchOff", "Demo: DemoNoBatching draws every object alone", alone);
    ASSERT_EQ(batched.width, alone.width);
    ASSERT_EQ(batched.height, alone.height);
    size_t differing = 0;
    size_t red = 0;
    for (size_t i = 0; i < batched.pixels.size(); ++i) {
        differing += batched.pixels[i] != alone.pixels[i] ? 1 : 0;
        red += batched.pixels[i] == 0xFF0000u ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    // The boxes all show: each covers a few pixels of the window.
    EXPECT_GT(red, 200u * 4u);
}

TEST_F(PlayerWater, WaterBelowTheEyeShowsItsSurfaceColourInTheLowerHalf) {
    Picture picture;
    Play("GreenWater", "Demo: DemoOcclusion culls by occlusion", picture);
    // The bottom quarter is water only (the box and the wall stand higher): green, as the surface is.
    size_t green = 0;
    size_t total = 0;
    std::set<uint32_t> seen;
    for (int y = picture.height * 3 / 4; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[size_t(y) * picture.width + x];
            const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            green += g >= 0x80 && r < g / 2 && b < g / 2 ? 1 : 0;
            ++total;
            if (seen.size() < 16) seen.insert(rgb);
        }
    }
    std::string colours;
    for (uint32_t rgb : seen) colours += std::to_string(rgb) + " ";
    EXPECT_GT(green, total * 9 / 10) << colours;
}

}  // namespace

}  // namespace PlayerReflectTestFile
