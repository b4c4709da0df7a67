// Screenshots of a frame cleared to known colours under the test's own Xvfb with Mesa: the BMP against a header
// written by hand, the sizes that scaling and the viewport rotation give with the pixels where they land, the
// JPEG and the TGA decoded back, the texture path through the cache, names that are refused, the frame read
// back clipped, and the NULL driver that cannot read.
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "GameTestSupport.h"
#include "Support/GLTestSupport.h"

namespace {

using namespace GameTestSupport;
using GLTestSupport::XvfbDisplay;

constexpr int kFrameWidth = 800, kFrameHeight = 600;

struct RGB {
    uint8_t r, g, b;
    bool operator==(const RGB& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The frame's quarters (bottom-left origin): red, green below; blue, yellow above.
RGB FrameColour(int x, int y) {
    const bool right = x >= kFrameWidth / 2, top = y >= kFrameHeight / 2;
    if (!top) return right ? RGB{0, 255, 0} : RGB{255, 0, 0};
    return right ? RGB{255, 255, 0} : RGB{0, 0, 255};
}

// What the host and the cache received.
struct Received {
    std::vector<std::string> userFiles;  // names handed to the host
    std::string userFile;                // the last file's bytes
    std::vector<std::string> cacheNames;
    std::string root;  // the cache writes below it

    static bool OnWriteUserFile(GamePlayer* /*user*/, const String& name, Buffer* data, void* userData) {
        Received* received = static_cast<Received*>(userData);
        received->userFiles.push_back(name.GetBuffer());
        received->userFile.assign(reinterpret_cast<const char*>(data->GetData()), data->GetSize());
        return true;
    }
    static bool OnCacheWrite(const String& cacheName, const Buffer& content, void* userData) {
        Received* received = static_cast<Received*>(userData);
        received->cacheNames.push_back(cacheName.GetBuffer());
        return content.SaveToFile((received->root + "/" + cacheName.GetBuffer()).c_str());
    }
};

uint32_t LE32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

// Pixel (x, y) of a 24-bit BMP, bottom-left origin.
RGB BMPPixel(const std::string& bmp, uint32_t x, uint32_t y) {
    const uint32_t rowSize = (LE32(bmp, 18) * 3 + 3) & ~3u;
    const size_t at = 54 + size_t(y) * rowSize + size_t(x) * 3;
    return RGB{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}

// The Kernel on the OpenGL driver with an 800 x 600 window as the main render target, its data root in a
// temporary folder, and a started game whose host and cache callbacks record what they get.
class GameScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Start());
        ASSERT_TRUE(folder.IsValid());
        for (const char* name : {"Games", "Resources", "Resources/AIModels", "Resources/Textures"}) {
            ASSERT_TRUE(folder.MakeFolder(name));
        }
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        kernel->SetHomePath(String(folder.Root().c_str()));
        device = kernel->GetGraphicDevice();
        ASSERT_TRUE(device->Initialize(0, 0, kFrameWidth, kFrameHeight, 0, 1, 0, 0, 0, 0, 0, 0, 0));
        ASSERT_EQ(device->GetDriverKind(), kGFXDriverOpenGL);
        ASSERT_TRUE(display.MapWindow(device->GetWindowRenderTarget()->GetWindow()));
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        received.root = folder.Root();
        kernel->SetCacheWriteFileCallback(&Received::OnCacheWrite, &received);
        FakeClock::Install(0.02f);
        game = kernel->GetGameFactory()->CreateGame();
        game->SetName(String("Demo"));
        ASSERT_TRUE(game->Start());
        game->SetWriteUserFileCallback(&Received::OnWriteUserFile, &received);
        ClearFrame();
    }
    void TearDown() override {
        if (game != nullptr) game->Release();
        FakeClock::Remove();
        device->SetViewportRotation(0);
        kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        kernel->SetMainRenderTarget(nullptr);
        kernel->Shutdown();
    }

    // The frame in its four colours (or one colour everywhere), finished.
    void ClearFrame(const RGB* only = nullptr) {
        g_gl.glEnable(GL_SCISSOR_TEST);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int x = (quarter % 2) * kFrameWidth / 2, y = (quarter / 2) * kFrameHeight / 2;
            const RGB c = only != nullptr ? *only : FrameColour(x, y);
            g_gl.glScissor(x, y, kFrameWidth / 2, kFrameHeight / 2);
            g_gl.glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
            g_gl.glClear(GL_COLOR_BUFFER_BIT);
        }
        g_gl.glDisable(GL_SCISSOR_TEST);
        g_gl.glFinish();
    }

    // SaveScreenshot, checking that the engine's memory comes back whatever the answer.
    bool Save(const char* name, bool toTexture, uint16_t width = 0, uint16_t height = 0) {
        const uint32_t blocks = Memory::GetAllocationCount(), bytes = Memory::GetAllocatedBytes();
        const bool saved = game->SaveScreenshot(String(name), toTexture, width, height);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks) << name;
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes) << name;
        return saved;
    }

    XvfbDisplay display;
    TestFixtures::TempFolder folder;
    Kernel* kernel = nullptr;
    GFXDevice* device = nullptr;
    Game* game = nullptr;
    Received received;
};

TEST_F(GameScreenshot, AFiveWideBMPHasPaddedBlueGreenRedRowsUnderAHandWrittenHeader) {
    const RGB colour{10, 20, 30};
    ClearFrame(&colour);
    ASSERT_TRUE(Save("Shot.BMP", false, 5, 3));
    ASSERT_EQ(received.userFiles, std::vector<std::string>{"Shot.BMP"});

    // 54 header bytes and three rows of 16 bytes.
    std::string expected("BM", 2);
    for (uint32_t field : {102u, 0u, 54u, 40u, 5u, 3u, 1u | (24u << 16), 0u, 48u, 0u, 0u, 0u, 0u}) {
        for (int b = 0; b < 4; ++b) expected += char((field >> (8 * b)) & 0xFF);
    }
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 5; ++x) expected += std::string{char(30), char(20), char(10)};
        expected += char(0);
    }
    EXPECT_EQ(received.userFile, expected);
}

TEST_F(GameScreenshot, ScalingAndTheViewportRotationGiveTheSizeAndMoveThePixels) {
    struct Case {
        uint16_t width, height;
        int16_t rotation;
        uint32_t expectedWidth, expectedHeight;
    };
    // A request that matches the frame in one dimension keeps the frame.
    const Case cases[] = {{0, 0, 0, 800, 600},   {640, 480, 0, 640, 480}, {800, 300, 0, 800, 600},
                          {0, 0, 90, 600, 800},  {0, 0, -90, 600, 800},   {0, 0, 180, 800, 600},
                          {640, 480, 90, 480, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " turned " << c.rotation);
        device->SetViewportRotation(c.rotation);
        ASSERT_TRUE(Save("Shot.bmp", false, c.width, c.height));
        const std::string& bmp = received.userFile;
        ASSERT_EQ(LE32(bmp, 18), c.expectedWidth);
        ASSERT_EQ(LE32(bmp, 22), c.expectedHeight);
        EXPECT_EQ(LE32(bmp, 2), bmp.size());
        // The middle of each quarter of the image, traced back to the frame before the turn and the scaling.
        const uint32_t w = c.expectedWidth, h = c.expectedHeight;
        const bool quarterTurn = c.rotation == 90 || c.rotation == -90;
        const uint32_t unturnedWidth = quarterTurn ? h : w, unturnedHeight = quarterTurn ? w : h;
        for (uint32_t col : {w / 4, 3 * w / 4}) {
            for (uint32_t row : {h / 4, 3 * h / 4}) {
                uint32_t x = col, y = row;
                if (c.rotation == 90) x = row, y = unturnedHeight - 1 - col;
                if (c.rotation == -90) x = unturnedWidth - 1 - row, y = col;
                if (c.rotation == 180) x = w - 1 - col, y = h - 1 - row;
                const RGB frame = FrameColour(int(x * kFrameWidth / unturnedWidth), int(y * kFrameHeight / unturnedHeight));
                EXPECT_TRUE(BMPPixel(bmp, col, row) == frame) << col << ", " << row;
            }
        }
    }
}

TEST_F(GameScreenshot, TheJPEGDecodesCloseToTheFrameAndTheTGAIsRunLengthAndExact) {
    ASSERT_TRUE(Save("Shot.JPG", false));
    std::vector<uint8_t> decoded(kFrameWidth * kFrameHeight * 3);
    const std::string jpg = received.userFile;
    ASSERT_TRUE(ImageUtils::DecodeJPG(reinterpret_cast<const uint8_t*>(jpg.data()), uint32_t(jpg.size()), kFrameWidth,
                                      kFrameHeight, decoded.data()));
    for (int y = 10; y < kFrameHeight; y += 97) {
        for (int x = 10; x < kFrameWidth; x += 131) {
            if (std::abs(x - kFrameWidth / 2) < 16 || std::abs(y - kFrameHeight / 2) < 16) continue;
            const uint8_t* p = &decoded[(size_t(y) * kFrameWidth + x) * 3];
            const RGB frame = FrameColour(x, y);
            EXPECT_LE(std::abs(p[0] - frame.r) + std::abs(p[1] - frame.g) + std::abs(p[2] - frame.b), 24)
                << x << ", " << y;
        }
    }

    ASSERT_TRUE(Save("Shot.tga", false));
    EXPECT_EQ(received.userFiles, (std::vector<std::string>{"Shot.JPG", "Shot.tga"}));
    const std::string tga = received.userFile;
    ASSERT_GT(tga.size(), 18u);
    EXPECT_EQ(tga[2], 10);
    std::vector<uint8_t> direct(decoded.size());
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGB, GL_UNSIGNED_BYTE, direct.data());
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(reinterpret_cast<const uint8_t*>(tga.data()), uint32_t(tga.size()), kFrameWidth,
                                      kFrameHeight, decoded.data()));
    EXPECT_TRUE(decoded == direct);
}

TEST_F(GameScreenshot, TheTexturePathWritesTheCacheAndReloadsTheLoadedTexture) {
    const std::vector<uint8_t> small(2 * 2 * 3, 0x40);
    ASSERT_TRUE(ImageUtils::SaveTGAFile(folder.Path("Resources/Textures/Shot.tga").c_str(), 2, 2, 3, small.data(),
                                        false, false));
    ResourceFactory* factory = kernel->GetResourceFactory();
    GFXTexture* texture = static_cast<GFXTexture*>(factory->GetResource(kResourceTypeTexture, String("Shot")));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetWidth(), 2u);

    // A name without a type: nothing for the host, "name.tga" in the cache, the texture of the name reloaded.
    EXPECT_FALSE(Save("Shot", false));
    EXPECT_TRUE(received.userFiles.empty());
    ASSERT_TRUE(Save("Shot", true));
    EXPECT_EQ(received.cacheNames, std::vector<std::string>{"Resources/Textures/Shot.tga"});
    const std::string cached = folder.Read("Resources/Textures/Shot.tga");
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    ASSERT_TRUE(ImageUtils::GetTGAInfo(reinterpret_cast<const uint8_t*>(cached.data()), uint32_t(cached.size()), width,
                                       height, bytesPerPixel));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    // The texture takes the frame at the next power of two.
    EXPECT_EQ(texture->GetWidth(), 1024u);
    EXPECT_EQ(texture->GetHeight(), 1024u);
    // A typed name on the texture path: the texture of the name without its extension, at the requested size.
    ASSERT_TRUE(Save("Shot.tga", true, 64, 32));
    EXPECT_EQ(texture->GetWidth(), 64u);
    EXPECT_EQ(texture->GetHeight(), 32u);
    texture->Release();
    EXPECT_TRUE(received.userFiles.empty());
}

// The viewport capture native of the engine function table takes the size as seen on the turned screen: on a
// quarter turn the game saves the frame at the swapped size (256 x 128 asked gives what 128 x 256 gives the game);
// half a turn keeps it.
TEST_F(GameScreenshot, TheViewportCaptureNativeSwapsTheSizeOnAQuarterTurn) {
    kernel->SetCurrentGame(game);
    ASSERT_TRUE(AINativeAPI::RegisterFunctions(kernel->GetNativeAPI()));
    const Q3VX::AINativeFunction capture = kernel->GetNativeAPI()->GetFunctionAt(70 - 1);
    struct Case {
        int16_t rotation;
        uint16_t gameWidth, gameHeight;
        uint32_t savedWidth, savedHeight;
    };
    for (const Case& c : {Case{90, 128, 256, 256, 128}, Case{-90, 128, 256, 256, 128}, Case{180, 256, 128, 256, 128}}) {
        SCOPED_TRACE(c.rotation);
        device->SetViewportRotation(c.rotation);
        Q3VX::AIVariable arguments[3];
        arguments[0].SetStringValue("Shot.tga");
        arguments[1].SetNumberValue(256);
        arguments[2].SetNumberValue(128);
        Q3VX::AIVariable result;
        ASSERT_EQ(capture(3, arguments, &result), 1);
        EXPECT_TRUE(result.GetBooleanValue());
        const std::string fromNative = folder.Read("Resources/Textures/Shot.tga");
        ASSERT_TRUE(Save("Shot.tga", true, c.gameWidth, c.gameHeight));
        EXPECT_EQ(folder.Read("Resources/Textures/Shot.tga"), fromNative);
        uint32_t width = 0, height = 0, bytesPerPixel = 0;
        ASSERT_TRUE(ImageUtils::GetTGAInfo(reinterpret_cast<const uint8_t*>(fromNative.data()),
                                           uint32_t(fromNative.size()), width, height, bytesPerPixel));
        EXPECT_EQ(width, c.savedWidth);
        EXPECT_EQ(height, c.savedHeight);
    }
    kernel->SetCurrentGame(nullptr);
}

TEST_F(GameScreenshot, NamesThatLeaveTheFolderOrHaveNoKnownTypeWriteNothing) {
    for (const char* name : {"../x.tga", "/tmp/x.tga", "Shots/../../x.bmp", "", "Shot.png"}) {
        EXPECT_FALSE(Save(name, false)) << name;
        EXPECT_FALSE(Save(name, true)) << name;
    }
    EXPECT_TRUE(received.userFiles.empty());
    EXPECT_TRUE(received.cacheNames.empty());

    // Without the host's callback neither path writes.
    game->SetWriteUserFileCallback(nullptr, nullptr);
    EXPECT_FALSE(Save("Shot.tga", false));
    EXPECT_FALSE(Save("Shot.tga", true));
    EXPECT_TRUE(received.cacheNames.empty());
}

TEST_F(GameScreenshot, TheFrameReadsBackClippedToTheTargetIntoTightRows) {
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    GFXPixelBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(100 * 100, kGFXPixelBufferFormatBGR, &buffer));
    // 100 x 100 from (750, 580): 50 x 20 pixels, rows 150 bytes apart, the rest of the buffer untouched.
    ASSERT_TRUE(target->CopyToPixelBuffer(buffer, 750, 580, 100, 100));
    const uint8_t* pixels = buffer->Lock(1, 0, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0);  // yellow, blue first
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[(19 * 50 + 49) * 3 + 2], 255);
    EXPECT_EQ(std::vector<uint8_t>(pixels + 50 * 20 * 3, pixels + 100 * 100 * 3),
              std::vector<uint8_t>(100 * 100 * 3 - 50 * 20 * 3, 0));
    buffer->Unlock();
    // Outside the target, or a buffer too small for the clipped rectangle: nothing read.
    EXPECT_FALSE(target->CopyToPixelBuffer(buffer, 800, 0, 10, 10));
    buffer->Release();
    ASSERT_TRUE(GFXPixelBuffer::Create(50 * 20 - 1, kGFXPixelBufferFormatRGB, &buffer));
    EXPECT_FALSE(target->CopyToPixelBuffer(buffer, 750, 580, 100, 100));
    buffer->Release();
}

// The NULL driver draws nothing and cannot read the frame.
using GameScreenshotNULL = GameFixture;

TEST_F(GameScreenshotNULL, TheNULLDriverCannotReadTheFrame) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    Received received;
    game->SetWriteUserFileCallback(&Received::OnWriteUserFile, &received);
    const uint32_t blocks = Memory::GetAllocationCount(), bytes = Memory::GetAllocatedBytes();
    EXPECT_FALSE(game->SaveScreenshot(String("Shot.tga"), false, 0, 0));
    EXPECT_FALSE(game->SaveScreenshot(String("Shot"), true, 0, 0));
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_TRUE(received.userFiles.empty());

    GFXPixelBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(4, kGFXPixelBufferFormatRGB, &buffer));
    EXPECT_FALSE(kernel->GetMainRenderTarget()->CopyToPixelBuffer(buffer, 0, 0, 2, 2));
    buffer->Release();
}

}  // namespace
