// The video capture device: what this platform's capture answers, the settings and the game stop, the users of
// the capture, the capture texture and the pixel map fed through a scripted frame source, and the camera pixel
// format converters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "ScriptedFrameSource.h"

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLPtr;
using VideoTestSupport::ScriptedFrameSource;

namespace {

typedef std::vector<uint8_t> Bytes;

// A recorded OpenGL device for the textures and pixel maps, and a device whose camera is a scripted source
// (declared first, so that it outlives the device's closing).
class VideoCapture : public ::testing::Test {
protected:
    void SetUp() override {
        gl = std::make_unique<KernelGLDevice>();
        ASSERT_TRUE(gl->opened);
        video = std::make_unique<VIDDevice>();
        video->GetPlatformLayer().SetFrameSource(&source);
    }
    void TearDown() override {
        video.reset();
        for (GFXPixelMap* map : maps) map->Release();
        gl.reset();
    }
    GFXPixelMap* NewPixelMap(uint16_t width, uint16_t height) {
        GFXPixelMap* map = static_cast<GFXPixelMap*>(
            GetResourceFactory()->NewResource(kResourceTypePixelMap));
        maps.push_back(map);
        EXPECT_TRUE(map->SetSize(width, height));
        return map;
    }
    // Lets the frame timer run past the pacing interval.
    void PassTime(int seconds) { video->GetFrameTimer().startSeconds -= seconds; }

    ScriptedFrameSource source;
    std::unique_ptr<KernelGLDevice> gl;
    std::unique_ptr<VIDDevice> video;
    std::vector<GFXPixelMap*> maps;
};

}  // namespace

TEST(VideoCapturePlatform, NothingIsCapturedAndTheSettingsAreKept) {
    VIDDevice video;
    EXPECT_EQ(VIDDevice::kDeviceListSize, 2049u);
    EXPECT_EQ(video.GetDeviceCount(), 0);
    for (uint32_t index : {0u, 7u, 255u, 256u, 100000u}) EXPECT_STREQ(video.GetDeviceName(index), "") << index;
    uint16_t width = 7;
    uint16_t height = 7;
    EXPECT_FALSE(video.GetCaptureSize(width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(video.OpenCapture());
    EXPECT_EQ(video.GetCaptureUserCount(), 0u);
    EXPECT_FALSE(video.IsCapturing());
    EXPECT_EQ(video.GetCaptureTexture(), nullptr);
    EXPECT_FALSE(video.StartCaptureToPixelMap(nullptr));
    EXPECT_TRUE(video.Update());

    // Defaults, the rate's floor, and the game stop that keeps only the flip.
    EXPECT_EQ(video.GetCaptureRate(), 15);
    EXPECT_EQ(video.GetCaptureWidth(), 320);
    EXPECT_EQ(video.GetCaptureHeight(), 240);
    EXPECT_TRUE(video.GetCaptureHorizontalFlip());
    EXPECT_TRUE(video.GetPlatformLayer().GetFlip());
    video.SetCaptureRate(0);
    EXPECT_EQ(video.GetCaptureRate(), 1);
    video.SetCaptureRate(60);
    video.SetCaptureWidth(640);
    video.SetCaptureHeight(480);
    video.SetActiveCaptureDevice(3);
    video.SetCaptureHorizontalFlip(false);
    EXPECT_FALSE(video.GetPlatformLayer().GetFlip());
    EXPECT_EQ(video.GetActiveCaptureDevice(), 3);
    video.ReleasePixelMapTarget();
    EXPECT_EQ(video.GetCaptureRate(), 15);
    EXPECT_EQ(video.GetCaptureWidth(), 320);
    EXPECT_EQ(video.GetCaptureHeight(), 240);
    EXPECT_EQ(video.GetActiveCaptureDevice(), 0);
    EXPECT_FALSE(video.GetCaptureHorizontalFlip());

    // A platform that lists cameras: names cut to 7 characters, indices wrapping at 256.
    video.SetDeviceCount(2);
    video.SetDeviceName(1, "LongCameraName");
    EXPECT_EQ(video.GetDeviceCount(), 2);
    EXPECT_STREQ(video.GetDeviceName(1), "LongCam");
    EXPECT_STREQ(video.GetDeviceName(257), "LongCam");
    video.EnumerateDevices();
    EXPECT_EQ(video.GetDeviceCount(), 0);
    EXPECT_STREQ(video.GetDeviceName(1), "");
}

TEST_F(VideoCapture, TheCaptureStaysOpenUntilItsLastUserGoes) {
    video->SetCaptureRate(30);
    video->SetActiveCaptureDevice(2);
    ASSERT_TRUE(video->OpenCapture());
    ASSERT_TRUE(video->OpenCapture());
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(source.openedWith.device, 2);
    EXPECT_EQ(source.openedWith.width, 320);
    EXPECT_EQ(source.openedWith.height, 240);
    EXPECT_EQ(source.openedWith.rate, 30);
    EXPECT_EQ(video->GetCaptureUserCount(), 2u);
    video->SetActiveCaptureDevice(5);
    EXPECT_EQ(video->GetActiveCaptureDevice(), 2) << "ignored while open";

    video->ReleaseCapture();
    EXPECT_TRUE(video->IsCapturing());
    EXPECT_EQ(source.closes, 0);
    video->ReleaseCapture();
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(source.closes, 1);
    video->ReleaseCapture();
    EXPECT_EQ(video->GetCaptureUserCount(), 0u);
    EXPECT_EQ(source.closes, 1);

    // A pixel map being fed keeps the capture open past its last user; stopping it then closes.
    ASSERT_TRUE(video->OpenCapture());
    ASSERT_TRUE(video->StartCaptureToPixelMap(NewPixelMap(4, 4)));
    video->ReleaseCapture();
    EXPECT_TRUE(video->IsCapturing());
    video->StopCapture();
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(video->GetPixelMapTarget(), nullptr);

    // A camera that cannot be opened counts no user.
    source.opensSucceed = false;
    EXPECT_FALSE(video->OpenCapture());
    EXPECT_EQ(video->GetCaptureUserCount(), 0u);
}

TEST_F(VideoCapture, TheCaptureTextureIsAPowerOfTwoAboveTheFrameAndBlackUntilTheFirstOne) {
    const struct {
        uint16_t frameWidth;
        uint16_t frameHeight;
        uint16_t textureWidth;
        uint16_t textureHeight;
    } sizes[] = {{320, 240, 512, 256}, {256, 256, 512, 512}, {1, 0, 2, 2}};
    for (const auto& s : sizes) {
        ASSERT_TRUE(video->OpenCapture());
        source.width = source.height = 0;
        EXPECT_EQ(video->GetCaptureTexture(), nullptr) << "no frame size yet";
        source.width = s.frameWidth;
        source.height = s.frameHeight;
        source.frameWaiting = false;
        GFXTexture* texture = video->GetCaptureTexture();
        ASSERT_NE(texture, nullptr) << s.frameWidth << " x " << s.frameHeight;
        EXPECT_EQ(texture->GetWidth(), s.textureWidth);
        EXPECT_EQ(texture->GetHeight(), s.textureHeight);
        const uint32_t size = video->GetCaptureTextureFrameSize();
        ASSERT_EQ(size, s.textureWidth * s.textureHeight * 4u);
        const uint8_t* frame = video->GetCaptureTextureFrame();
        Bytes expected;
        for (uint32_t i = 0; i < s.textureWidth * s.textureHeight; ++i) expected.insert(expected.end(), {0, 0, 0, 255});
        EXPECT_EQ(Bytes(frame, frame + size), expected);
        // Without users the texture goes.
        video->ReleaseCapture();
        EXPECT_EQ(video->GetCaptureTexture(), nullptr);
        EXPECT_EQ(video->GetCaptureTextureFrame(), nullptr);
    }

    // A frame uploads a rectangle of its size; a smaller frame keeps the texture, a taller one makes another.
    ASSERT_TRUE(video->OpenCapture());
    source.Deliver(320, 240, 1);
    GFXTexture* texture = video->GetCaptureTexture();
    ASSERT_NE(texture, nullptr);
    source.Deliver(2, 1, 9);
    gl->gl.ClearCalls();
    EXPECT_EQ(video->GetCaptureTexture(), texture);
    EXPECT_EQ(gl->gl.CallsNamed("glTexSubImage2D"),
              (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA,
                                               GL_UNSIGNED_BYTE, GLPtr{false})}));
    const uint8_t* frame = video->GetCaptureTextureFrame();
    EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0, 0, 9, 255, 1, 0, 9, 255}));
    source.Deliver(2, 300, 3);
    texture = video->GetCaptureTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetHeight(), 512);
    EXPECT_EQ(texture->GetWidth(), 4);
}

TEST_F(VideoCapture, APixelMapReceivesAFrameOncePerIntervalAndCropsWiderOnes) {
    GFXPixelMap* map = NewPixelMap(64, 64);
    video->SetCaptureRate(1);
    ASSERT_TRUE(video->StartCaptureToPixelMap(map));
    EXPECT_EQ(video->GetCaptureUserCount(), 0u) << "the pixel map is no user";
    source.Deliver(64, 64, 7);

    video->GetFrameTimer().Reset();
    EXPECT_TRUE(video->Update());
    EXPECT_EQ(source.reads, 0) << "within the second";
    PassTime(2);
    EXPECT_TRUE(video->Update());
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(map->GetPixel(0, 0), 0x000007FFu);
    EXPECT_EQ(map->GetPixel(63, 10), 0x3F0A07FFu);
    source.Deliver(64, 64, 8);
    EXPECT_TRUE(video->Update());
    EXPECT_EQ(source.reads, 1) << "the timer started again";

    // A frame wider and taller than the map: its top-left corner.
    source.Deliver(100, 70, 5);
    PassTime(2);
    EXPECT_TRUE(video->Update());
    for (uint16_t y : {0, 1, 33, 63}) {
        for (uint16_t x : {0, 1, 62, 63}) {
            EXPECT_EQ(map->GetPixel(x, y), static_cast<uint32_t>(x << 24 | y << 16 | 5 << 8 | 255)) << x << ", " << y;
        }
    }
    // And a narrower one lands at the origin.
    source.Deliver(3, 2, 6);
    PassTime(2);
    EXPECT_TRUE(video->Update());
    EXPECT_EQ(map->GetPixel(2, 1), 0x020106FFu);
    EXPECT_EQ(map->GetPixel(3, 1), static_cast<uint32_t>(3 << 24 | 1 << 16 | 5 << 8 | 255));

    // The game stop ends the feeding and closes the capture.
    video->ReleasePixelMapTarget();
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(source.closes, 1);
}

TEST(VideoCaptureConverters, ColoursOfEachFormat) {
    uint8_t out[8];
    // YUY2 studio black and white, both pixels of the pair; with the flip flag only.
    const uint8_t black[4] = {16, 128, 16, 128};
    const uint8_t white[4] = {235, 128, 235, 128};
    VIDDeviceThread::ConvertYUY2ToRGBX(black, 4, out, false, true, 2);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 0, 0, out[3], 0, 0, 0, out[7]}));
    memset(out, 0xAA, sizeof(out));
    VIDDeviceThread::ConvertYUY2ToRGBX(white, 4, out, true, true, 2);
    for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_NEAR(out[i], 255, 1) << i;
    EXPECT_EQ(out[3], 0xAA) << "the fourth byte is left";
    for (bool mirror : {false, true}) {
        memset(out, 0xAA, sizeof(out));
        VIDDeviceThread::ConvertYUY2ToRGBX(white, 4, out, mirror, false, 2);
        EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 0xAA)) << "nothing without the flip flag";
    }
    // Saturated colours clamp.
    const uint8_t red[4] = {82, 90, 82, 240};
    VIDDeviceThread::ConvertYUY2ToRGBX(red, 4, out, false, true, 2);
    EXPECT_NEAR(out[0], 255, 1);
    EXPECT_NEAR(out[1], 0, 1);
    EXPECT_NEAR(out[2], 0, 2);

    const struct {
        uint16_t word;
        Bytes rgb;
    } words[] = {{0xF800, {248, 0, 0}}, {0x07E0, {0, 252, 0}}, {0x001F, {0, 0, 248}}, {0xFFFF, {248, 252, 248}}};
    for (const auto& w : words) {
        const uint8_t source[2] = {static_cast<uint8_t>(w.word & 0xFF), static_cast<uint8_t>(w.word >> 8)};
        VIDDeviceThread::ConvertRGB565ToRGB(source, 2, out, false, false, 1);
        EXPECT_EQ(Bytes(out, out + 3), w.rgb) << w.word;
        out[3] = 0x55;
        VIDDeviceThread::ConvertRGB565ToRGBX(source, 2, out, false, false, 1);
        EXPECT_EQ(Bytes(out, out + 4), (Bytes{w.rgb[0], w.rgb[1], w.rgb[2], 0x55})) << w.word;
    }
    const uint8_t bgr[3] = {1, 2, 3};
    VIDDeviceThread::ConvertBGRToRGB(bgr, 3, out, false, false, 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{3, 2, 1}));
}

TEST(VideoCaptureConverters, FlipMirrorAndBothReverseRowsColumnsAndBoth) {
    // A 2 x 2 frame of pixels a (top left), b, c, d; each pixel's value marks it in every format.
    const uint8_t bgr[12] = {0, 0, 'a', 0, 0, 'b', 0, 0, 'c', 0, 0, 'd'};
    // Red-only 5-bit values 1..4 (a..d), which come out as 8, 16, 24, 32.
    uint8_t rgb565[8];
    for (int i = 0; i < 4; ++i) {
        const uint16_t word = static_cast<uint16_t>((i + 1) << 11);
        rgb565[i * 2] = static_cast<uint8_t>(word & 0xFF);
        rgb565[i * 2 + 1] = static_cast<uint8_t>(word >> 8);
    }
    const struct {
        bool mirror;
        bool flip;
        const char* order;
    } cases[] = {{false, false, "abcd"}, {false, true, "cdab"}, {true, false, "badc"}, {true, true, "dcba"}};
    for (const auto& c : cases) {
        uint8_t out[16];
        std::string seen;
        VIDDeviceThread::ConvertBGRToRGB(bgr, 12, out, c.mirror, c.flip, 2);
        for (int i = 0; i < 4; ++i) seen += static_cast<char>(out[i * 3]);
        VIDDeviceThread::ConvertBGRToRGBX(bgr, 12, out, c.mirror, c.flip, 2);
        for (int i = 0; i < 4; ++i) seen += static_cast<char>(out[i * 4]);
        VIDDeviceThread::ConvertRGB565ToRGB(rgb565, 8, out, c.mirror, c.flip, 2);
        for (int i = 0; i < 4; ++i) seen += static_cast<char>('a' - 1 + out[i * 3] / 8);
        VIDDeviceThread::ConvertRGB565ToRGBX(rgb565, 8, out, c.mirror, c.flip, 2);
        for (int i = 0; i < 4; ++i) seen += static_cast<char>('a' - 1 + out[i * 4] / 8);
        EXPECT_EQ(seen, std::string(c.order) + c.order + c.order + c.order) << c.mirror << c.flip;
    }
    // YUY2 with both flags turns the frame too: pixel luma 16 + 20 * n marks pixel n.
    const uint8_t yuy2[8] = {36, 128, 56, 128, 76, 128, 96, 128};
    uint8_t out[16];
    VIDDeviceThread::ConvertYUY2ToRGBX(yuy2, 8, out, true, true, 2);
    std::string seen;
    for (int i = 0; i < 4; ++i) seen += static_cast<char>('a' + (out[i * 4] * 219 / 255 + 2) / 20 - 1);
    EXPECT_EQ(seen, "dcba");
    // A length that ends inside a row converts the whole rows only.
    uint8_t partial[12];
    memset(partial, 0xEE, sizeof(partial));
    VIDDeviceThread::ConvertBGRToRGB(bgr, 9, partial, false, false, 2);
    EXPECT_EQ(partial[6], 0xEE);
    EXPECT_EQ(partial[0], 'a');
}
