// Pixel map natives through the probe plug-in's table, beside their script twins, on maps over a recorded OpenGL
// device: the size, lock and single pixels with their coordinate and colour rules, the pen, the dirty rectangle's
// upload, whole pictures through plug-in memory, and the filters without a slot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "TwinNativesFixture.h"

namespace PixelMapNativesTestFile {

namespace {

using namespace NativeCallTestSupport;

// Slot numbers in the plug-in's native table. The same number picks the native for Call and the
// script name for FunctionOf, so a wrong value tests another function.
enum : uint32_t {
    kGetWidth = 929, kGetHeight = 930, kLock = 931, kUnlock = 932, kSetPixel = 933, kGetPixel = 934,
    kSetPixels = 935, kGetPixels = 936, kGetBrushCount = 940, kSetPenColor = 945, kSetPenMode = 947,
    kDrawPoint = 952, kDrawRectangle = 954, kSetFillColor = 948, kSetFillMode = 950, kSetBlendMode = 951,
};

// Fixture that adds the recorded OpenGL device and one small locked-on-demand canvas to the twin
// calls, so a test can compare a native's answer, the script's answer and the uploads made.
class PixelMapNatives : public TwinNativesFixture {
protected:
    void SetUp() override {
        TwinNativesFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be
        // checked here before the kernel is used.
        if (HasFatalFailure()) return;
        recorded = std::make_unique<GFXDeviceTestSupport::KernelGLDeviceStandIn>();
        ASSERT_TRUE(recorded->gl->opened);
        // Width and height differ, so a mix-up of the two shows in the sizes and at the edges.
        canvas = NewMap("Canvas", 8, 4);
        ASSERT_NE(canvas, nullptr);
        hCanvas = P(canvas);
    }
    void TearDown() override {
        // The maps are released while the recorded device that made their textures still exists.
        for (GFXPixelMap* map : maps) map->Release();
        recorded.reset();
        TwinNativesFixture::TearDown();
    }

    GFXPixelMap* NewMap(const char* name, uint16_t width, uint16_t height) {
        ResourceFactory* factory = kernel->GetResourceFactory();
        auto* map = static_cast<GFXPixelMap*>(factory->CreateResource(kResourceTypePixelMap, String(name)));
        if (map == nullptr) return nullptr;
        // From here TearDown owns the release, even if sizing the map fails.
        maps.push_back(map);
        EXPECT_TRUE(map->SetSize(width, height));
        return map;
    }
    Q3VX::AIVariable P(GFXPixelMap* map) { return HandleValue(Handle(kAIHandleKindPixelMap, map)); }
    // Uploads since the last ClearCalls, so tests clear the record before the step they measure.
    size_t Uploads() const { return recorded->gl->gl.CountCalls("glTexSubImage2D"); }
    // Reads through the native getPixel and gives the four components as text, or four nils
    // outside the map.
    std::string Pixel(float x, float y) { return Call(kGetPixel, {hCanvas, N(x), N(y)}); }

    std::unique_ptr<GFXDeviceTestSupport::KernelGLDeviceStandIn> recorded;
    std::vector<GFXPixelMap*> maps;
    GFXPixelMap* canvas = nullptr;
    Q3VX::AIVariable hCanvas;
};

TEST_F(PixelMapNatives, PixelsAreWrittenOnlyWhileLockedAndInsideTheMap) {
    Call(kSetPixel, {hCanvas, N(1), N(1), N(9), N(9), N(9), N(9)});
    EXPECT_EQ(Pixel(1, 1), "0, 0, 0, 0");
    ASSERT_EQ(Call(kLock, {hCanvas}), "true");
    // A negative x is held at column 0, but x 8 on a map 8 wide is ignored. The last row reads
    // column 7 to show that the write was not moved there. The value 300 keeps its low 8 bits: 300
    // - 256 = 44.
    const struct {
        const char* what;
        Arguments set;
        float x, y;
        const char* read;
    } cases[] = {
        {"read back", {N(1), N(1), N(10), N(20), N(30), N(40)}, 1, 1, "10, 20, 30, 40"},
        {"low 8 bits of each component", {N(2), N(1), N(300), N(256), N(-1), N(255)}, 2, 1, "44, 0, 255, 255"},
        {"x -5 is column 0", {N(-5), N(2), N(1), N(2), N(3), N(4)}, 0, 2, "1, 2, 3, 4"},
        {"x at the width changes nothing", {N(8), N(3), N(5), N(5), N(5), N(5)}, 7, 3, "0, 0, 0, 0"},
    };
    for (const auto& c : cases) {
        Arguments arguments = {hCanvas};
        arguments.insert(arguments.end(), c.set.begin(), c.set.end());
        Call(kSetPixel, arguments);
        EXPECT_EQ(Pixel(c.x, c.y), c.read) << c.what;
        EXPECT_EQ(Script(AIScriptAPI_PixelMap::GetInstance(), "getPixel", {hCanvas, N(c.x), N(c.y)}), c.read) << c.what;
    }
    // Past the picture and on bad handles, each answers as its script function.
    const Q3VX::AIVariable stale = HandleValue(engine->GetHandleCount() + 3);
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } answers[] = {
        {kGetPixel, {hCanvas, N(8), N(0)}, "nil, nil, nil, nil"},
        {kGetPixel, {stale, N(0), N(0)}, "nil, nil, nil, nil"},
        {kGetWidth, {hCanvas}, "8"},
        {kGetHeight, {hCanvas}, "4"},
        {kGetWidth, {stale}, "nil"},
        {kGetHeight, {O(Make())}, "nil"},
        {kGetBrushCount, {stale}, "0"},
        {kLock, {stale}, "false"},
    };
    // Native and script are held to the same expected text, so a difference between the twins
    // fails even where both answers look sensible.
    for (const auto& a : answers) {
        EXPECT_EQ(Call(a.slot, a.arguments), a.expected) << FunctionOf(a.slot);
        EXPECT_EQ(Script(AIScriptAPI_PixelMap::GetInstance(), FunctionOf(a.slot), a.arguments), a.expected)
            << FunctionOf(a.slot);
    }
}

TEST_F(PixelMapNatives, ThePenDrawsAndUnlockUploadsOnce) {
    ASSERT_EQ(Call(kLock, {hCanvas}), "true");
    // Sends off what is already marked as changed, so the dirty rectangle and the upload count
    // below come from the one point alone.
    canvas->UpdateTexture();
    recorded->gl->gl.ClearCalls();
    Call(kSetPenColor, {hCanvas, N(255), N(128), N(0), N(255)});
    Call(kSetPenMode, {hCanvas, N(GFXPixelMap::kPenModeSolid)});
    Call(kDrawPoint, {hCanvas, N(3), N(2)});
    EXPECT_EQ(Pixel(3, 2), "255, 128, 0, 255");
    uint16_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    canvas->GetDirtyRect(minX, minY, maxX, maxY);
    // The rectangle's upper bounds lie one past the last changed pixel: the point at 3, 2 gives
    // minX 3 and maxY 2 + 1 = 3.
    EXPECT_EQ(minX, 3u);
    EXPECT_EQ(maxY, 3u);
    EXPECT_EQ(Uploads(), 0u);
    Call(kUnlock, {hCanvas});
    EXPECT_EQ(Uploads(), 1u);
    EXPECT_FALSE(canvas->IsWriteLocked());
    Call(kUnlock, {hCanvas});
    EXPECT_EQ(Uploads(), 1u);
    // Unlocked, drawing changes nothing.
    Call(kDrawPoint, {hCanvas, N(4), N(2)});
    EXPECT_EQ(Pixel(4, 2), "0, 0, 0, 0");
}

TEST_F(PixelMapNatives, WholePicturesCrossThroughPluginMemory) {
    // 8 x 4 pixels of 4 bytes, 128 in all, in opaque dark red.
    std::vector<uint8_t> picture(8 * 4 * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = 200;
        picture[i + 3] = 255;
    }
    Q3VX::AIVariable address;
    address.SetAddressValue(picture.data());
    Q3VX::AIVariable null;
    null.SetAddressValue(nullptr);

    // Unlocked, or with no memory handed over (a null address, a handle number, a number): nothing.
    Call(kSetPixels, {hCanvas, address});
    EXPECT_EQ(Pixel(0, 0), "0, 0, 0, 0");
    ASSERT_EQ(Call(kLock, {hCanvas}), "true");
    canvas->UpdateTexture();
    recorded->gl->gl.ClearCalls();
    // None of these is a usable address, and the large number must not be taken for one.
    for (const Q3VX::AIVariable& none : {null, HandleValue(3), N(1e9f)}) Call(kSetPixels, {hCanvas, none});
    EXPECT_EQ(Pixel(5, 3), "0, 0, 0, 0");

    Call(kSetPixels, {hCanvas, address});
    // The last pixel of the picture, so the copy reached its end.
    EXPECT_EQ(Pixel(7, 3), "200, 0, 0, 255");
    Call(kUnlock, {hCanvas});
    ASSERT_EQ(Uploads(), 1u);

    // getPixels hands out the map's own pixels, locked or not; nothing for a bad handle.
    Q3VX::AIVariable results[2];
    // Calls the slot directly because the test needs the raw result and not its text. The return
    // value is the number of results written.
    ASSERT_EQ(GetSlot(kGetPixels)(1, &hCanvas, results), 1);
    EXPECT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    // The address is the map's own storage and not a copy, so a plug-in may use it only while the
    // map lives and keeps its size.
    ASSERT_EQ(results[0].GetAddressValue(), canvas->GetPixels());
    EXPECT_EQ(std::memcmp(results[0].GetAddressValue(), picture.data(), picture.size()), 0);
    const Q3VX::AIVariable stale = HandleValue(engine->GetHandleCount() + 3);
    EXPECT_EQ(GetSlot(kGetPixels)(1, &stale, results), 0);
}

TEST_F(PixelMapNatives, EdgesOfAUniformLockedMapAreZeroAndAnUnlockedMapIsLeftAlone) {
    Call(kLock, {hCanvas});
    // Paints one colour everywhere, so that no pixel differs from its neighbours.
    for (float y = 0; y < 4; ++y) {
        for (float x = 0; x < 8; ++x) Call(kSetPixel, {hCanvas, N(x), N(y), N(90), N(120), N(30), N(255)});
    }
    Call(kUnlock, {hCanvas});
    // The map is unlocked at this point, so the filters must leave the colour as it was.
    for (auto filter : {Native_pixelmap_detectEdges, Native_pixelmap_sharpen}) {
        EXPECT_EQ(CallNative(filter, {hCanvas}), "");
        EXPECT_EQ(Pixel(2, 2), "90, 120, 30, 255");
    }
    EXPECT_EQ(CallNative(Native_pixelmap_blur, {hCanvas, N(1)}), "");
    EXPECT_EQ(Pixel(2, 2), "90, 120, 30, 255");

    Call(kLock, {hCanvas});
    EXPECT_EQ(CallNative(Native_pixelmap_detectEdges, {hCanvas}), "");
    // Two opposite corners and an inner pixel, so the border is covered too. Equal neighbours give
    // no edge, and the alpha becomes 0 as well.
    for (const auto& place : {std::make_pair(0.0f, 0.0f), std::make_pair(7.0f, 3.0f), std::make_pair(4.0f, 1.0f)})
        EXPECT_EQ(Pixel(place.first, place.second), "0, 0, 0, 0");
    // Bad handles do nothing.
    const Q3VX::AIVariable stale = HandleValue(engine->GetHandleCount() + 3);
    EXPECT_EQ(CallNative(Native_pixelmap_sharpen, {stale}), "");
    EXPECT_EQ(CallNative(Native_pixelmap_blur, {stale, N(2)}), "");
}

TEST_F(PixelMapNatives, ARectangleIsFilledBetweenItsCorners) {
    Call(kLock, {hCanvas});
    Call(kSetFillColor, {hCanvas, N(255), N(0), N(0), N(255)});
    Call(kSetFillMode, {hCanvas, N(GFXPixelMap::kFillModeSolid)});
    // Without an outline the red can come from the fill alone.
    Call(kSetPenMode, {hCanvas, N(GFXPixelMap::kPenModeNone)});
    Call(kSetBlendMode, {hCanvas, N(GFXPixelMap::kBlendModeReplace)});
    Call(kDrawRectangle, {hCanvas, N(1), N(1), N(5), N(3)});
    EXPECT_EQ(Pixel(3, 2), "255, 0, 0, 255");
    EXPECT_EQ(Pixel(0, 0), "0, 0, 0, 0");
    // Column 6 is the first one to the right of the corner at 5.
    EXPECT_EQ(Pixel(6, 2), "0, 0, 0, 0");
}

}  // namespace

}  // namespace PixelMapNativesTestFile
