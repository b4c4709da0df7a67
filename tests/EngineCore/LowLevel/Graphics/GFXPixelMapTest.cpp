// Pixel maps over the recording GL library: the file and the size limit, uploads and the dirty rectangle, pixel
// access outside the picture, the export to the download cache, brushes from rectangles and texture files,
// drawing with its blend modes, and the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TextureFileFixtures.h"

namespace GFXPixelMapTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLPtr;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

// Exercises pixel maps from file to texture: a map is locked, drawn into or filtered, read back
// with GetPixel and then unlocked, which uploads what changed. The PixelMaps fixture provides the
// shared state: a temporary data root, a device that records its OpenGL calls, and a list of cache
// writes. The dirty rectangle is the tests' main probe for whether an operation touched the
// picture, so many of them call UpdateTexture first to empty it. The Kernel is a single shared
// object, so whatever the fixture sets on it is undone in TearDown.
typedef std::vector<uint8_t> Bytes;

// Picks the three-letter magic that matches the resource's file flavour, so that the files written
// by hand below carry the header its loader expects.
const char* MagicOf(const Resource* resource) {
    switch (resource->GetFileFlavour()) {
        case kResourceFileFlavourP: return "NcP";
        case kResourceFileFlavourI: return "NcI";
        default: return "NcX";
    }
}

// Low byte first: 5000 is 0x1388 and becomes the bytes 88 13.
std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Low half first, so 7 becomes 07 00 00 00.
std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16)); }

// Red sits in the top byte and alpha in the lowest: RGBA(255, 0, 0, 128) is 0xFF000080. The parts
// are not masked, so each must be 0..255 or it spills into its neighbour.
uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (r << 24) | (g << 16) | (b << 8) | a; }

// A data root with the resource folders, a recorded OpenGL device the Kernel hands out (with a factory of the
// engine's kinds) and the download cache's write callback writing into the data root.
class PixelMaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/PixelMaps"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
        r = std::make_unique<KernelGLDevice>();
        ASSERT_TRUE(r->opened);
        // The callback gets the fixture as its context pointer, which is why TearDown has to
        // remove it before the fixture is gone.
        Kernel::GetInstance()->SetCacheWriteFileCallback(&RecordWrite, this);
    }
    void TearDown() override {
        Kernel::GetInstance()->SetCacheWriteFileCallback(nullptr, nullptr);
        // The maps hold textures of the recorded device, so they are released while that device
        // still exists.
        for (GFXPixelMap* map : maps) map->Release();
        r.reset();
        Kernel::GetInstance()->SetHomePath(String());
    }

    // Static because it is a plain callback; self leads back to the fixture. It records the write
    // and also carries it out, so that a texture reloaded after SaveToTexture finds the new file.
    static bool RecordWrite(const String& cacheName, const Buffer& content, void* self) {
        PixelMaps* test = static_cast<PixelMaps*>(self);
        const std::string name = cacheName.GetBuffer();
        // Built from pointer and size, since image bytes contain zeros that would end a C string
        // early.
        const std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        test->written.push_back({name, bytes});
        return test->folder.Write(name, bytes);
    }

    ResourceFactory* Factory() const { return Kernel::GetInstance()->GetResourceFactory(); }
    // Works on a copy of the device's caps and then installs it, so limits the change does not
    // touch keep their values.
    void ScriptCaps(const std::function<void(GFXDeviceCaps&)>& change) {
        GFXDeviceCaps caps = r->device->GetCaps();
        change(caps);
        r->device->SetCapsForTests(caps);
    }
    // A pixel map of that size (released at the end of the test).
    GFXPixelMap* New(uint16_t width, uint16_t height) {
        GFXPixelMap* map = static_cast<GFXPixelMap*>(Factory()->NewResource(kResourceTypePixelMap));
        // Listed before the size is set, so the map is released even when SetSize fails.
        maps.push_back(map);
        EXPECT_TRUE(map->SetSize(width, height));
        return map;
    }
    // A locked map of that size with every pixel the colour, nothing dirty.
    GFXPixelMap* Filled(uint16_t width, uint16_t height, uint32_t rgba) {
        GFXPixelMap* map = New(width, height);
        EXPECT_TRUE(map->Lock());
        map->UpdateTexture();
        for (uint16_t y = 0; y < height; ++y) {
            for (uint16_t x = 0; x < width; ++x) map->SetPixel(x, y, rgba);
        }
        return map;
    }
    // Counts texture uploads since the recorder was last cleared.
    size_t Uploads() const { return r->gl.CountCalls("glTexSubImage2D"); }

    TempFolder folder;
    std::unique_ptr<KernelGLDevice> r;
    // Released in TearDown. Tests that obtain a map from the factory themselves add it here, once
    // they know it is not null.
    std::vector<GFXPixelMap*> maps;
    std::vector<std::pair<std::string, std::string>> written;
};

TEST_F(PixelMaps, FileSizeLimitAndUploads) {
    ScriptCaps([](GFXDeviceCaps& caps) { caps.maxTextureSize = 4096; });
    // Needed only for its file flavour, from which the header of both files is made.
    GFXPixelMap* probe = New(1, 1);
    const std::string header = ResourceTestSupport::Header(MagicOf(probe), 1);
    ASSERT_TRUE(folder.Write("Resources/PixelMaps/Big.pmp", header + U32(7) + U16(5000) + U16(4000)));
    // Stops after the width, so the loader runs out of bytes where the height should be.
    ASSERT_TRUE(folder.Write("Resources/PixelMaps/Short.pmp", header + U32(7) + U16(5000)));

    GFXPixelMap* big = static_cast<GFXPixelMap*>(Factory()->GetResource(kResourceTypePixelMap, String("Big")));
    ASSERT_NE(big, nullptr);
    maps.push_back(big);
    // Only the width exceeds the limit: 5000 is held at 4096, while 4000 stays.
    EXPECT_EQ(big->GetWidth(), 4096u);
    EXPECT_EQ(big->GetHeight(), 4000u);
    EXPECT_EQ(big->GetTexture()->GetWidth(), 4096u);
    EXPECT_EQ(big->GetPixelCount(), 4096u * 4000u);

    // The first lock and unlock send the whole picture, the second nothing.
    r->gl.ClearCalls();
    ASSERT_TRUE(big->Lock());
    big->Unlock(true);
    // At 4096 x 4000 the target is the rectangle one; the 256 x 256 map in the next test uploads
    // to GL_TEXTURE_2D.
    EXPECT_EQ(r->gl.CallsNamed("glTexSubImage2D"),
              (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 4096, 4000, GL_RGBA,
                                               GL_UNSIGNED_BYTE, GLPtr{false})}));
    ASSERT_TRUE(big->Lock());
    big->Unlock(true);
    EXPECT_EQ(Uploads(), 1u);
    big->Unlock(true);  // not locked: nothing
    EXPECT_EQ(Uploads(), 1u);

    // A saved file is the header and 8 bytes.
    ASSERT_TRUE(big->Save(String()));
    // The limited width is what gets saved, 4096 and not the 5000 read, while the value 7 passes
    // through unchanged.
    EXPECT_EQ(folder.Read("Resources/PixelMaps/Big.pmp"), header + U32(7) + U16(4096) + U16(4000));

    LogRecorder log;
    EXPECT_EQ(Factory()->GetResource(kResourceTypePixelMap, String("Short")), nullptr);
    EXPECT_TRUE(GFXDeviceTestSupport::HasLine(GFXDeviceTestSupport::Texts(log),
                                              "Pixel map 'Short' : the file ends before its size"));
}

TEST_F(PixelMaps, DirtyRectangleByteOrderAndBoundedAccess) {
    GFXPixelMap* map = New(256, 256);
    ASSERT_TRUE(map->Lock());
    map->UpdateTexture();
    uint16_t box[4];
    map->GetDirtyRect(box[0], box[1], box[2], box[3]);
    // An empty rectangle is kept inside out, as left = width, top = height, right = bottom = 0.
    // The first pixel written then sets all four sides by plain minimum and maximum.
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{256, 256, 0, 0}));

    map->SetPixel(3, 4, RGBA(255, 0, 0, 128));
    map->GetDirtyRect(box[0], box[1], box[2], box[3]);
    // Right and bottom are exclusive: the single pixel (3, 4) gives 3, 4, 4, 5.
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{3, 4, 4, 5}));
    EXPECT_EQ(map->GetPixel(3, 4), RGBA(255, 0, 0, 128));
    // Rows are 256 pixels of 4 bytes, so pixel (3, 4) starts at byte (4 * 256 + 3) * 4 = 4108. Its
    // bytes lie in memory as red, green, blue, alpha.
    const uint8_t* stored = map->GetPixels() + (4 * 256 + 3) * 4;
    EXPECT_EQ(Bytes(stored, stored + 4), (Bytes{255, 0, 0, 128}));
    r->gl.ClearCalls();
    map->Unlock(true);
    // One dirty pixel is enough to send the whole picture: the rectangle decides whether to
    // upload, not how much.
    EXPECT_EQ(r->gl.CallsNamed("glTexSubImage2D"),
              (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA,
                                               GL_UNSIGNED_BYTE, GLPtr{false})}));

    // Outside the picture nothing is touched and reads give 0.
    ASSERT_TRUE(map->Lock());
    // Column 256 is the first one outside. Without a check, its index 0 * 256 + 256 would hit the
    // first pixel of row 1.
    map->SetPixel(256, 0, RGBA(1, 2, 3, 4));
    map->SetPixel(0, 256, RGBA(1, 2, 3, 4));
    map->SetPixel(65535, 65535, RGBA(1, 2, 3, 4));
    EXPECT_EQ(map->GetPixel(256, 0), 0u);
    EXPECT_EQ(map->GetPixel(65535, 65535), 0u);
    map->SetPixels(nullptr);
    map->CopyPixels(nullptr, 4, 4);
    // Still inside out, so neither the writes outside nor the null sources marked anything dirty.
    map->GetDirtyRect(box[0], box[1], box[2], box[3]);
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{256, 256, 0, 0}));
    // A source narrower than the map fills the top-left corner, rows packed at its width.
    const std::vector<uint32_t> source = {RGBA(1, 1, 1, 1), RGBA(2, 2, 2, 2), RGBA(3, 3, 3, 3), RGBA(4, 4, 4, 4)};
    std::vector<uint8_t> sourceBytes;
    for (uint32_t c : source) sourceBytes.insert(sourceBytes.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    map->CopyPixels(sourceBytes.data(), 2, 2);
    // With rows of 2, source[1] ends the first row and source[2] starts the second, at (0, 1).
    EXPECT_EQ(map->GetPixel(1, 0), source[1]);
    EXPECT_EQ(map->GetPixel(0, 1), source[2]);
    map->Unlock(false);

    // A texture of another size cannot be locked.
    GFXPixelMap* other = New(8, 8);
    // The shared texture is 256 x 256 while this map is 8 x 8, so the pixels would not fit it.
    other->SetTexture(map->GetTexture());
    EXPECT_FALSE(other->Lock());

    // A pixel map whose texture could not be made has no storage: nothing can be written, reads give 0.
    GFXPixelMap* empty = static_cast<GFXPixelMap*>(Factory()->NewResource(kResourceTypePixelMap));
    maps.push_back(empty);
    // Taking the device away makes the texture creation fail. It is put back right after SetSize,
    // so that the rest of the test and the teardown have it again.
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    EXPECT_FALSE(empty->SetSize(64, 64));
    Kernel::GetInstance()->SetGraphicDeviceForTests(r->device.get());
    EXPECT_FALSE(empty->Lock());
    empty->SetPixel(0, 0, RGBA(9, 9, 9, 9));
    empty->DrawRectangle(0, 0, 10, 10);
    empty->ApplyBlurFilter(1);
    EXPECT_EQ(empty->GetPixel(0, 0), 0u);
    EXPECT_FALSE(empty->CreateBrushFromRectangle(String("b"), 0, 0, 1, 1));
}

TEST_F(PixelMaps, SaveToTextureWritesTheCacheAndReloadsTheTexture) {
    GFXPixelMap* map = New(8, 4);
    ASSERT_TRUE(map->Lock());
    map->SetPixel(0, 0, RGBA(10, 20, 30, 255));
    map->Unlock(true);
    // Keeps the picture as 3-byte pixels, to build the JPEG expected further down.
    Bytes rgb(8 * 4 * 3);
    ASSERT_TRUE(ImageUtils::ConvertPixels(8, 4, map->GetPixels(), 3, rgb.data(), 1));

    // A loaded texture "shot" of another size.
    ASSERT_TRUE(folder.Write("Resources/Textures/shot.tga", TextureFileFixtures::TGAFile(2, 2, 4, Bytes(16, 200), false)));
    GFXTexture* shot = static_cast<GFXTexture*>(Factory()->GetResource(kResourceTypeTexture, String("shot")));
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), 2u);

    ASSERT_TRUE(map->Lock());
    // The name has no extension, so the file is written as .tga. The map goes in locked, which the
    // next check relies on.
    EXPECT_TRUE(map->SaveToTexture(String("shot")));
    EXPECT_FALSE(map->IsWriteLocked()) << "a locked map ends unlocked";
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, "Resources/Textures/shot.tga");
    // Byte 2 of a TGA header is the image type, and 10 stands for run-length true colour.
    EXPECT_EQ(written[0].second[2], 10) << "run-length TGA";
    EXPECT_EQ(shot->GetWidth(), 8u) << "the loaded texture was reloaded from the written file";
    EXPECT_EQ(shot->GetHeight(), 4u);

    // The extension is recognised whatever its case, and the name is written as given. The map is
    // unlocked by now, so saving does not need a lock.
    EXPECT_TRUE(map->SaveToTexture(String("shot.JPG")));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].first, "Resources/Textures/shot.JPG");
    EXPECT_EQ(written[1].second, TextureFileFixtures::JPGFile(8, 4, rgb)) << "quality 90";

    // One unsupported extension, two names that step to a parent folder and one absolute path.
    // None may reach the write callback, so the count stays at 2.
    for (const char* refused : {"shot.png", "a/../b.tga", "../x", "/abs.tga"}) {
        EXPECT_FALSE(map->SaveToTexture(String(refused))) << refused;
    }
    EXPECT_EQ(written.size(), 2u);
    shot->Release();
}

TEST_F(PixelMaps, BrushesFromRectanglesAndFiles) {
    GFXPixelMap* map = New(64, 64);
    ASSERT_TRUE(map->Lock());
    for (uint16_t y = 0; y < 64; ++y) {
        // Red and green hold the pixel's own coordinates, so a brush's first pixel tells where it
        // was cut out.
        for (uint16_t x = 0; x < 64; ++x) map->SetPixel(x, y, RGBA(x, y, 7, 255));
    }
    // Corners may come in either order and both belong to the rectangle: 10 to 5 is 10 - 5 + 1 = 6
    // pixels, starting at (5, 5).
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("r"), 10, 10, 5, 5));
    const GFXPixelMap::Brush* brush = map->FindBrush(String("r"));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->width, 6u);
    EXPECT_EQ(brush->height, 6u);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(brush->pixels.GetItems());
    EXPECT_EQ(Bytes(first, first + 4), (Bytes{5, 5, 7, 255}));
    // Both 1000 and 2000 are held at column 63, which leaves a single column.
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("edge"), 1000, 0, 2000, 0));
    EXPECT_EQ(map->FindBrush(String("edge"))->width, 1u) << "held at the last column";

    ASSERT_TRUE(map->CreateBrushFromRectangle(String("small"), 0, 0, 7, 3));
    // The origin has to stay on the brush: for 8 x 4 pixels, (100, 100) is held at (7, 3).
    map->SetBrushOrigin(String("small"), 100, 100);
    EXPECT_EQ(map->FindBrush(String("small"))->originX, 7u);
    EXPECT_EQ(map->FindBrush(String("small"))->originY, 3u);
    EXPECT_EQ(map->GetBrushCount(), 3u);
    // An unknown name is ignored, so of the three brushes only the edge one goes.
    map->DestroyBrush(String("missing"));
    map->DestroyBrush(String("edge"));
    EXPECT_EQ(map->GetBrushCount(), 2u);

    // A TGA (bottom row first in the file) gives an upright brush; a JPEG an opaque one.
    Bytes tga(4 * 2 * 4, 0);
    // The 32 bytes are two rows of 16. The second is the top one in a bottom-first file, and the
    // first stays 0, so a brush left upside down would begin with 0 instead of 255.
    for (int i = 0; i < 4; ++i) tga[16 + 4 * i] = 255, tga[16 + 4 * i + 3] = 200;  // the top row: red
    ASSERT_TRUE(folder.Write("Resources/Textures/pen.tga", TextureFileFixtures::TGAFile(4, 2, 4, tga, true)));
    ASSERT_TRUE(map->CreateBrushFromTexture(String("pen"), String("pen")));
    brush = map->FindBrush(String("pen"));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->width, 4u);
    EXPECT_EQ(brush->originX, 0u);
    const uint8_t* top = reinterpret_cast<const uint8_t*>(brush->pixels.GetItems());
    EXPECT_EQ(Bytes(top, top + 4), (Bytes{255, 0, 0, 200}));

    ASSERT_TRUE(folder.Write("Resources/Textures/photo.jpg", TextureFileFixtures::JPGFile(8, 8, Bytes(8 * 8 * 3, 90))));
    ASSERT_TRUE(map->CreateBrushFromTexture(String("photo"), String("photo")));
    brush = map->FindBrush(String("photo"));
    ASSERT_NE(brush, nullptr);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(brush->pixels.GetItems());
    // JPEG stores no alpha, so every pixel of the brush has to be given 255.
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(p[4 * i + 3], 255u) << i;

    // A name with a .ddz file is refused, and so are files that do not decode or have 1 byte per pixel.
    ASSERT_TRUE(folder.Write("Resources/Textures/both.ddz", "DDZ "));
    ASSERT_TRUE(folder.Write("Resources/Textures/both.tga", TextureFileFixtures::TGAFile(4, 2, 4, tga, true)));
    LogRecorder log;
    EXPECT_FALSE(map->CreateBrushFromTexture(String("both"), String("both")));
    const std::string ddz = folder.Root() + "/Resources/Textures/both.ddz";
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Could not open file '" + ddz + "' : unhandled compression type"}));
    std::string cut = TextureFileFixtures::TGAFile(4, 2, 4, tga, false);
    // Five bytes short, so the file ends before its data is complete.
    ASSERT_TRUE(folder.Write("Resources/Textures/cut.tga", cut.substr(0, cut.size() - 5)));
    std::string grey = TextureFileFixtures::TGAFile(4, 2, 4, tga, false);
    // Byte 16 of a TGA header is the bits per pixel; 8 makes it a file of 1 byte per pixel.
    grey[16] = 8;
    ASSERT_TRUE(folder.Write("Resources/Textures/grey.tga", grey));
    // No file is named none. The last name would lead back to the valid pen.tga, but is refused
    // because it steps to the parent folder.
    for (const char* refused : {"cut", "grey", "none", "../Textures/pen"}) {
        EXPECT_FALSE(map->CreateBrushFromTexture(String(refused), String(refused))) << refused;
        EXPECT_EQ(map->FindBrush(String(refused)), nullptr) << refused;
    }
}

struct Pixel {
    uint16_t x, y;
};

// Lists the non-zero pixels row by row, so expected lists must be in that order whichever way a
// line was drawn. Any channel counts: white with alpha 0 is painted, while a pixel drawn as 0 goes
// unnoticed.
std::vector<std::pair<int, int>> Painted(const GFXPixelMap* map) {
    std::vector<std::pair<int, int>> painted;
    for (uint16_t y = 0; y < map->GetHeight(); ++y) {
        for (uint16_t x = 0; x < map->GetWidth(); ++x) {
            if (map->GetPixel(x, y) != 0) painted.push_back({x, y});
        }
    }
    return painted;
}

TEST_F(PixelMaps, LinesPointsAndRectangles) {
    // A line steps along its longer axis and rounds the other. From (0, 0) to (3, 1) y runs 0,
    // 0.33, 0.67, 1 and gives rows 0, 0, 1, 1; the reversed line has to cover the same pixels.
    const struct {
        uint16_t x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    } lines[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {500, 2, 6, 2, {{6, 2}, {7, 2}}},  // held at the last column
    };
    for (const auto& line : lines) {
        GFXPixelMap* map = Filled(8, 8, 0);
        map->DrawLine(line.x1, line.y1, line.x2, line.y2);
        EXPECT_EQ(Painted(map), line.pixels) << line.x1 << "," << line.y1 << " " << line.x2 << "," << line.y2;
    }

    // The default pen outlines a rectangle and leaves its inside; decal keeps the pixels' alpha.
    GFXPixelMap* map = Filled(8, 8, 0);
    // The corners are given in reverse. The box is 4 x 3 pixels, of which the 2 inside stay empty,
    // so the outline has 12 - 2 = 10.
    map->DrawRectangle(5, 4, 2, 2);
    EXPECT_EQ(map->GetPixel(2, 2), RGBA(255, 255, 255, 0));
    EXPECT_EQ(map->GetPixel(5, 4), RGBA(255, 255, 255, 0));
    EXPECT_EQ(map->GetPixel(3, 3), 0u);
    EXPECT_EQ(map->GetPixel(4, 3), 0u);
    EXPECT_EQ(Painted(map).size(), 10u);

    // Mode 6: lines, rectangles and stamps draw nothing; a solid point still writes.
    map = Filled(8, 8, 0);
    map->SetBlendMode(6);
    map->DrawLine(0, 0, 7, 7);
    map->SetFillMode(GFXPixelMap::kFillModeSolid);
    map->DrawRectangle(0, 0, 7, 7);
    EXPECT_TRUE(Painted(map).empty());
    // The point (9, 9) is held at the last column and row, which is why (7, 7) is painted.
    map->DrawPoint(9, 9);
    EXPECT_EQ(Painted(map), (std::vector<std::pair<int, int>>{{7, 7}}));
}

TEST_F(PixelMaps, BlendModes) {
    // Decal weighs by the source alpha: red is 255 * 128 / 255 = 128, blue 255 * 127 / 255 = 127,
    // and the alpha 200 is kept. The other two decal modes change that alpha to 200 + 128, held at
    // 255, or to 200 - 128 = 72. Multiply gives 100 * 128 / 255 = 50, rounded down. Mode 7 leaves
    // the destination as it was.
    const struct {
        uint8_t mode;
        uint32_t source, destination, expected;
    } cases[] = {
        {GFXPixelMap::kBlendModeDecal, RGBA(255, 0, 0, 128), RGBA(0, 0, 255, 200), RGBA(128, 0, 127, 200)},
        {GFXPixelMap::kBlendModeDecalAddAlpha, RGBA(255, 0, 0, 128), RGBA(0, 0, 255, 200), RGBA(128, 0, 127, 255)},
        {GFXPixelMap::kBlendModeDecalSubAlpha, RGBA(255, 0, 0, 128), RGBA(0, 0, 255, 200), RGBA(128, 0, 127, 72)},
        {GFXPixelMap::kBlendModeDecal, RGBA(9, 9, 9, 0), RGBA(1, 2, 3, 4), RGBA(1, 2, 3, 4)},
        {GFXPixelMap::kBlendModeDecalSubAlpha, RGBA(9, 9, 9, 0), RGBA(1, 2, 3, 4), RGBA(1, 2, 3, 4)},
        {GFXPixelMap::kBlendModeDecal, RGBA(9, 8, 7, 255), RGBA(1, 2, 3, 4), RGBA(9, 8, 7, 4)},
        {GFXPixelMap::kBlendModeReplace, RGBA(9, 8, 7, 0), RGBA(1, 2, 3, 4), RGBA(9, 8, 7, 0)},
        {GFXPixelMap::kBlendModeAdd, RGBA(200, 100, 0, 255), RGBA(100, 100, 100, 100), RGBA(255, 200, 100, 255)},
        {GFXPixelMap::kBlendModeMultiply, RGBA(255, 128, 0, 255), RGBA(100, 100, 100, 255), RGBA(100, 50, 0, 255)},
        {7, RGBA(255, 255, 255, 255), RGBA(1, 2, 3, 4), RGBA(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " source " << std::hex << c.source);
        // Through a line (one pixel at a time) and through a solid fill (whole rows).
        GFXPixelMap* map = Filled(3, 2, c.destination);
        map->SetBlendMode(c.mode);
        map->SetPenColor(c.source);
        // A line from a point to itself paints exactly one pixel, so the colour is blended once.
        map->DrawLine(0, 0, 0, 0);
        EXPECT_EQ(map->GetPixel(0, 0), c.expected);
        // Without a pen the rectangle has no outline, which would otherwise blend a second time
        // over the filled row.
        map->SetPenMode(GFXPixelMap::kPenModeNone);
        map->SetFillMode(GFXPixelMap::kFillModeSolid);
        map->SetFillColor(c.source);
        // Fills row 1 only, away from the line's pixel in row 0; the last pixel of the row is the
        // one checked.
        map->DrawRectangle(0, 1, 2, 1);
        EXPECT_EQ(map->GetPixel(2, 1), c.expected);
    }

    // A translucent outline blends its corners twice.
    GFXPixelMap* map = Filled(4, 4, RGBA(0, 0, 0, 255));
    map->SetPenColor(RGBA(255, 255, 255, 128));
    map->DrawRectangle(0, 0, 3, 3);
    // A side is blended once: 255 * 128 / 255 = 128. A corner belongs to two sides, and the second
    // pass adds (255 - 128) * 128 / 255 = 63.75, which gives 191 after rounding down.
    EXPECT_EQ(map->GetPixel(1, 0) >> 24, 128u);
    EXPECT_EQ(map->GetPixel(0, 0) >> 24, 191u);
}

TEST_F(PixelMaps, BrushStampsAndTiledFills) {
    // A 4 × 4 brush whose pixel (i, j) has red 10 + i and green 10 + j, origin (1, 1), on a cleared map.
    GFXPixelMap* source = Filled(8, 8, 0);
    for (uint16_t j = 0; j < 4; ++j) {
        for (uint16_t i = 0; i < 4; ++i) source->SetPixel(i, j, RGBA(10 + i, 10 + j, 0, 255));
    }
    ASSERT_TRUE(source->CreateBrushFromRectangle(String("b"), 0, 0, 3, 3));
    source->SetBrushOrigin(String("b"), 1, 1);
    // Clears the pixels the brush was cut from, so that only the stamp shows up in Painted.
    for (uint16_t y = 0; y < 8; ++y) {
        for (uint16_t x = 0; x < 8; ++x) source->SetPixel(x, y, 0);
    }
    // The pixels written so far are dirty. Emptying the rectangle here makes the box read below
    // the stamp's alone.
    source->UpdateTexture();
    source->SetPenMode(GFXPixelMap::kPenModeBrush);
    source->SetPenBrush(String("b"));
    // The origin (1, 1) lands on (0, 0), so the brush's column 0 and row 0 fall off the map and 3
    // x 3 pixels remain.
    source->DrawPoint(0, 0);
    std::vector<std::pair<int, int>> covered;
    for (int y = 0; y <= 2; ++y) {
        for (int x = 0; x <= 2; ++x) covered.push_back({x, y});
    }
    EXPECT_EQ(Painted(source), covered);
    EXPECT_EQ(source->GetPixel(0, 0), RGBA(11, 11, 0, 0)) << "decal keeps the pixel's alpha";
    // Brush pixel (3, 3) lands here, hence 10 + 3 in red and green.
    EXPECT_EQ(source->GetPixel(2, 2), RGBA(13, 13, 0, 0));
    uint16_t box[4];
    source->GetDirtyRect(box[0], box[1], box[2], box[3]);
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{0, 0, 3, 3}));

    // A stamp wholly beyond the right or bottom edge draws nothing; a missing brush neither.
    for (const Pixel at : {Pixel{20, 0}, Pixel{0, 20}, Pixel{65535, 65535}}) {
        // Emptied before each stamp, so a single drawn pixel would show. Unlike a solid point, a
        // stamp is not pulled back to the edge. At 65535, adding the brush's width in 16 bits
        // would wrap round to the left side.
        source->UpdateTexture();
        source->DrawPoint(at.x, at.y);
        source->GetDirtyRect(box[0], box[1], box[2], box[3]);
        EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{8, 8, 0, 0})) << at.x << "," << at.y;
    }
    // Setting an unknown brush name is allowed; it is the drawing that then does nothing.
    source->SetPenBrush(String("gone"));
    source->DrawLine(0, 7, 7, 7);
    EXPECT_EQ(source->GetPixel(4, 7), 0u);

    // A 2 × 2 brush tiles a filled rectangle from the map's (0, 0), wherever the rectangle starts; a fill
    // colour modulates it.
    GFXPixelMap* map = Filled(8, 8, 0);
    map->SetPixel(0, 0, RGBA(1, 0, 0, 255));
    map->SetPixel(1, 0, RGBA(2, 0, 0, 255));
    map->SetPixel(0, 1, RGBA(3, 0, 0, 255));
    map->SetPixel(1, 1, RGBA(4, 0, 0, 255));
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("tile"), 0, 0, 1, 1));
    // No outline, so every pixel of the rectangle comes from the tiled fill.
    map->SetPenMode(GFXPixelMap::kPenModeNone);
    map->SetFillMode(GFXPixelMap::kFillModeBrush);
    map->SetFillBrush(String("tile"));
    map->DrawRectangle(3, 3, 6, 5);
    for (uint16_t y = 3; y <= 5; ++y) {
        // The tile's reds 1 to 4 follow 1 + x % 2 + 2 * (y % 2) in map coordinates. At (3, 3) that
        // is 4; tiling from the rectangle's corner would give 1.
        for (uint16_t x = 3; x <= 6; ++x) EXPECT_EQ(map->GetPixel(x, y) >> 24, 1u + x % 2 + 2 * (y % 2)) << x << "," << y;
    }
    // Brush red 4 times 128 / 255 is 2. The alpha 255 leaves the brush opaque, so the 2 replaces
    // the 4 from the fill before.
    map->SetFillColor(RGBA(128, 0, 0, 255));
    map->DrawRectangle(3, 3, 3, 3);
    EXPECT_EQ(map->GetPixel(3, 3), RGBA(2, 0, 0, 0)) << "brush red 4 modulated by 128";
}

TEST_F(PixelMaps, Filters) {
    const uint32_t uniform = RGBA(90, 160, 30, 255);
    GFXPixelMap* map = Filled(16, 4, uniform);
    map->ApplyBlurFilter(2);
    // At the corner the kernel reaches outside the map. The colour stays the same only if the
    // weights still sum to one there.
    EXPECT_EQ(map->GetPixel(15, 3), uniform);
    map->ApplySharpenFilter();
    EXPECT_EQ(map->GetPixel(7, 2), uniform);
    uint16_t box[4];
    // Empties the rectangle that the two earlier filters marked, so the full box can only come
    // from the edge filter.
    map->UpdateTexture();
    map->ApplyEdgeFilter();
    map->GetDirtyRect(box[0], box[1], box[2], box[3]);
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{0, 0, 16, 4})) << "a filter marks all dirty";
    // On a flat picture the centre times 8 less its 8 neighbours is 0, in alpha as well as in the
    // colours.
    for (uint16_t x = 0; x < 16; ++x) EXPECT_EQ(map->GetPixel(x, 1), 0u) << x;

    // The corner of a radius-1 blur weighs (0, 0), (1, 0), (0, 1), (1, 1) by 4, 2, 2 and 1 ninths.
    map = Filled(4, 4, 0);
    // Positions outside are taken from the nearest edge pixel, so per axis two of three samples
    // fall on index 0 and one on index 1: 2 * 2 = 4 ninths for the corner itself. The value 180
    // divides by 9, giving 4 * 20 = 80 and 2 * 20 = 40.
    map->SetPixel(0, 0, RGBA(9 * 20, 0, 0, 255));
    map->SetPixel(1, 0, RGBA(0, 9 * 20, 0, 255));
    map->SetPixel(0, 1, RGBA(0, 0, 9 * 20, 255));
    map->SetPixel(1, 1, RGBA(0, 0, 0, 9 * 20));
    map->ApplyBlurFilter(1);
    const uint32_t corner = map->GetPixel(0, 0);
    EXPECT_NEAR(int(corner >> 24), 80, 1);
    EXPECT_NEAR(int((corner >> 16) & 0xFF), 40, 1);
    EXPECT_NEAR(int((corner >> 8) & 0xFF), 40, 1);
    // Three of the pixels have alpha 255 with 4 + 2 + 2 = 8 ninths, and the fourth has 180 with
    // one ninth, about 246.7.
    EXPECT_NEAR(int(corner & 0xFF), (8 * 255 + 180) / 9, 1);

    // A sharpened bright centre clamps at 255.
    map = Filled(3, 3, RGBA(200, 200, 200, 200));
    // Twice the centre less an eighth of each neighbour is 500 - 200 = 300, which without clamping
    // would wrap to 44 in a byte.
    map->SetPixel(1, 1, RGBA(250, 250, 250, 250));
    map->ApplySharpenFilter();
    EXPECT_EQ(map->GetPixel(1, 1), RGBA(255, 255, 255, 255));

    // Radius 0, a kernel too large or one that cannot be allocated change nothing; so does an unlocked map.
    map = Filled(4, 4, uniform);
    // One differing pixel, because a blur of a uniform picture would change nothing even if it
    // ran.
    map->SetPixel(1, 1, RGBA(0, 0, 0, 0));
    const auto before = Painted(map);
    map->UpdateTexture();
    map->ApplyBlurFilter(0);
    // The kernel's side would be 2 * 40000 + 1 = 80001, and the square of that no longer fits in
    // 32 bits.
    map->ApplyBlurFilter(40000);
    Memory::FailNextAllocations(1);
    map->ApplyBlurFilter(1);
    // Cancels the forced failure in case the blur did not use it up, so later allocations are not
    // hit.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(map->GetPixel(1, 1), 0u);
    EXPECT_EQ(Painted(map), before);
    // A filter that gives up must not mark the picture dirty either, so the rectangle is still
    // empty.
    map->GetDirtyRect(box[0], box[1], box[2], box[3]);
    EXPECT_EQ(std::vector<uint16_t>(box, box + 4), (std::vector<uint16_t>{4, 4, 0, 0}));
    map->Unlock(false);
    map->ApplyEdgeFilter();
    EXPECT_EQ(map->GetPixel(0, 0), uniform);
}

// The sharpen and edge filters, worked in whole numbers, give what the convolution of their weights gives on a
// patterned picture, within the float sum's rounding; the edge filter is exact against the whole-number formula.
TEST_F(PixelMaps, RingFiltersMatchTheConvolutionOfTheirWeights) {
    // Sharpening weights sum to 2 - 8 * 0.125 = 1 and keep flat areas as they are; the edge
    // weights sum to 8 - 8 = 0 and turn them to 0.
    const struct {
        const char* name;
        void (GFXPixelMap::*filter)();
        float centre;
        float ring;
    } filters[] = {{"sharpen", &GFXPixelMap::ApplySharpenFilter, 2.0f, -0.125f},
                   {"edges", &GFXPixelMap::ApplyEdgeFilter, 8.0f, -1.0f}};
    const uint16_t width = 7;
    const uint16_t height = 5;
    const auto pattern = [](uint32_t x, uint32_t y) {
        // The masks keep red, green and blue in a byte. Alpha needs none: over 7 columns it falls
        // from 255 to 201, which gives the filters something to work on there too.
        return RGBA((x * 53 + y * 97) & 0xFF, (x * x * 31 + y * 7) & 0xFF, (y * 151) & 0xFF, 255 - x * 9);
    };
    for (const auto& f : filters) {
        GFXPixelMap* fast = Filled(width, height, 0);
        GFXPixelMap* slow = Filled(width, height, 0);
        for (uint16_t y = 0; y < height; ++y) {
            for (uint16_t x = 0; x < width; ++x) {
                fast->SetPixel(x, y, pattern(x, y));
                slow->SetPixel(x, y, pattern(x, y));
            }
        }
        (fast->*f.filter)();
        Array<float> weights;
        // The nine weights go row by row, so index 4 is the centre of the 3 x 3 kernel.
        for (int i = 0; i < 9; ++i) weights.Add(i == 4 ? f.centre : f.ring);
        slow->ApplyConvolution(1, weights);
        for (uint16_t y = 0; y < height; ++y) {
            for (uint16_t x = 0; x < width; ++x) {
                // The channels are compared one by one, since a difference of 1 in red would be
                // 2^24 in the packed value.
                for (uint32_t shift : {24u, 16u, 8u, 0u}) {
                    const int a = int(fast->GetPixel(x, y) >> shift & 0xFF);
                    const int b = int(slow->GetPixel(x, y) >> shift & 0xFF);
                    EXPECT_NEAR(a, b, 1) << f.name << " at " << x << "," << y << " shift " << shift;
                }
            }
        }
    }
    // Edges at (3, 2), red: nine times the pixel less the nine around it, held at 0..255.
    GFXPixelMap* map = Filled(width, height, 0);
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t x = 0; x < width; ++x) map->SetPixel(x, y, pattern(x, y));
    }
    int sum = 0;
    for (uint32_t y = 1; y <= 3; ++y) {
        // The sum includes the centre itself, which is why the pixel is multiplied by 9 below and
        // not by 8.
        for (uint32_t x = 2; x <= 4; ++x) sum += int(pattern(x, y) >> 24);
    }
    // The pixel's red is (3 * 53 + 2 * 97) & 0xFF = 97 and the nine sum to 1129, so 873 - 1129 is
    // negative and is held at 0.
    const int expected = std::min(255, std::max(0, 9 * int(pattern(3, 2) >> 24) - sum));
    map->ApplyEdgeFilter();
    EXPECT_EQ(int(map->GetPixel(3, 2) >> 24), expected);
}

}  // namespace

}  // namespace GFXPixelMapTestFile
