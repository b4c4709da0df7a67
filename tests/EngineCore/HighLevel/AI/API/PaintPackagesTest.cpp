// Tests of the pixelmap, microphone and video packages called from Lua: pixel maps of 64 x 64 (the background of
// the local user's scene) and 512 x 512 over a recorded OpenGL device, brushes cut from a map and read from a TGA
// texture, pictures saved to a cache that writes into the data root (decoded with libjpeg and the engine's TGA
// reader); the Kernel's sound device on OpenAL's null output with a capture source fed a sine that peaks at 16384;
// the Kernel's video capture device, which lists no camera on this player.
#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>
#include <lua.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/QueuedCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace PaintPackagesTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Width, height, components and the top and bottom rows of a JPEG image as libjpeg decodes it; width 0 when it
// does not.
struct JPEGPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    std::vector<uint8_t> topRow;
    std::vector<uint8_t> bottomRow;
};

// Reads a whole JPEG from memory and keeps its size and its outer two rows, which is enough to
// tell the file's row order. Rows are in the file's order, so topRow is the first one stored.
JPEGPicture DecodeJPEG(const std::string& bytes) {
    JPEGPicture picture;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the decompressor is created, because creating it
    // can already report an error through that manager.
    info.err = jpeg_std_error(&errors);
    // A broken image ends the test through libjpeg's exit: the picture must decode.
    jpeg_create_decompress(&info);
    // libjpeg reads straight out of the string's storage, so bytes must stay alive and unchanged
    // until the decompressor is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // The output size and component count used below are filled in by jpeg_start_decompress, so
    // they mean nothing before it has succeeded. If either call does not succeed, the picture goes
    // back with width 0.
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && jpeg_start_decompress(&info)) {
        picture.width = info.output_width;
        picture.height = info.output_height;
        picture.components = info.output_components;
        // One row buffer serves the whole image: for a 64 pixel wide colour picture it takes 64 *
        // 3 = 192 bytes.
        std::vector<uint8_t> row(size_t(info.output_width) * info.output_components);
        for (uint32_t y = 0; y < info.output_height; ++y) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
            // The next scanline overwrites the buffer, so the first row has to be copied out here.
            if (y == 0) picture.topRow = row;
        }
        // After the loop the buffer still holds the scanline read last, which is the bottom row.
        // The loop must read to the end in any case, since jpeg_finish_decompress treats unread
        // scanlines as an error.
        picture.bottomRow = row;
        jpeg_finish_decompress(&info);
    }
    // Frees the decompressor's memory on both paths, whether the header was accepted or not.
    jpeg_destroy_decompress(&info);
    return picture;
}

// Fixture for the three packages. It keeps one small and one large pixel map under the Lua globals
// hCanvas and hBoard and catches saved pictures in memory. The microphone and video fixtures below
// derive from it, so a change to its SetUp or TearDown order reaches them too.
class PaintPackages : public ObjectPackageFixture {
protected:
    // gtest calls this once for a test suite, ahead of its first SetUp, so the sound output is
    // chosen before a test touches the Kernel's sound device. The derived fixtures inherit it and
    // run it for their own suites.
    static void SetUpTestSuite() { SoundTestSupport::UseNullOutput(); }
    // The order matters: the packages are registered before a script runs, the recorded OpenGL
    // device exists before a map asks for its texture, and the maps exist before Lua looks them up
    // by name.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_PixelMap::GetInstance());
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Microphone::GetInstance()));
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Video::GetInstance()));
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Table::GetInstance()));
        SetUpScene();
        recorded = std::make_unique<GFXDeviceTestSupport::KernelGLDeviceStandIn>();
        ASSERT_TRUE(recorded->gl->opened);
        ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
        // The callback gets this fixture as its user pointer, so it must be taken back before the
        // fixture goes away; TearDown does that first.
        Kernel::GetInstance()->SetCacheWriteFileCallback(&RecordWrite, this);
        factory = Kernel::GetInstance()->GetResourceFactory();
        canvas = NewMap("Canvas", 64, 64);
        board = NewMap("Board", 512, 512);
        // The scene takes a reference of its own, so the canvas then has two: the one in maps and
        // the scene's.
        scene->SetBackgroundPixelMap(canvas);
        ASSERT_EQ(scene->GetBackgroundPixelMap(), canvas);
        // The handles are stored as Lua globals, which is how the later case tables and single
        // calls name the two maps.
        Run("hCanvas = pixelmap.getResourceHandle ( 'Canvas' ) hBoard = pixelmap.getResourceHandle ( 'Board' )");
    }
    // Undoes SetUp from the outside in. The scene's reference and the test's own are dropped while
    // the recorded device still exists, because the maps' textures were made on it; the scene and
    // engine of the base fixture go last.
    void TearDown() override {
        Kernel::GetInstance()->SetCacheWriteFileCallback(nullptr, nullptr);
        // The scene is null when SetUp stopped before it was made, and TearDown runs even then.
        if (scene != nullptr) scene->SetBackgroundPixelMap(nullptr);
        for (GFXPixelMap* map : maps) map->Release();
        recorded.reset();
        ObjectPackageFixture::TearDown();
    }

    // Stands in for the disk: the bytes are kept under their cache name and nothing is written. A
    // second save under the same name replaces the first, so the size of written counts distinct
    // names. Returning true reports the write as done, which lets saveToTexture answer true.
    static bool RecordWrite(const String& cacheName, const Buffer& content, void* self) {
        PaintPackages* test = static_cast<PaintPackages*>(self);
        // Built from pointer and length, since picture data holds zero bytes that would end a C
        // string early.
        const std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        test->written[cacheName.GetBuffer()] = bytes;
        return true;
    }

    // A loaded pixel map of that size, released after the test.
    GFXPixelMap* NewMap(const char* name, uint16_t width, uint16_t height) {
        auto* map = static_cast<GFXPixelMap*>(factory->CreateResource(kResourceTypePixelMap, String(name)));
        // EXPECT and an explicit return are used because gtest's ASSERT macros need a function
        // that returns void.
        EXPECT_NE(map, nullptr);
        if (map == nullptr) return nullptr;
        // The map is listed before it is sized, so TearDown releases it even when SetSize fails.
        maps.push_back(map);
        EXPECT_TRUE(map->SetSize(width, height));
        return map;
    }

    // The recorded OpenGL device stands in for the Kernel's during the test (textures need a driver that makes them).
    std::unique_ptr<GFXDeviceTestSupport::KernelGLDeviceStandIn> recorded;
    ResourceFactory* factory = nullptr;
    GFXPixelMap* canvas = nullptr;
    GFXPixelMap* board = nullptr;
    // Holds the one reference the test owns for each map made by NewMap. canvas and board point to
    // the same objects and are not released separately.
    std::vector<GFXPixelMap*> maps;
    // Cache file name to file content, filled by RecordWrite.
    std::map<std::string, std::string> written;
};

// The cases run in order on the same two maps and lean on what earlier ones left behind: the lock,
// the pen colour and the modes. The point at x 65546, for example, comes out as 1, 2, 3, 255
// because the case before it set that pen. Moving or removing a case can change the answers after
// it.
TEST_F(PaintPackages, PensFillsAndBlendModesPaintInsideTheMapOnly) {
    // setPixel ignores a place outside the map, while drawing holds it at the edge: 70000 - 65536
    // = 4464 lands on row 63. A solid drawPoint writes the pen's alpha even in decal mode, so the
    // blending cases draw a line from a pixel to itself instead. The rectangles give their corners
    // in either order: 34, 34 to 30, 30 has its left edge at column 30, and 32, 32 lies inside it.
    RunCases(R"(
        local function Pixel ( x, y ) return pixelmap.getPixel ( hCanvas, x, y ) end
        return {
            { "sizes", function ( ) return pixelmap.getWidth ( hCanvas ), pixelmap.getHeight ( hBoard ),
                pixelmap.getWidth ( nil ), pixelmap.getBrushCount ( nil ) end, "64, 512, nil, 0" },
            { "unlocked: nothing", function ( ) pixelmap.setPixel ( hCanvas, 1, 1, 9, 9, 9, 9 )
                pixelmap.drawPoint ( hCanvas, 1, 1 ) return Pixel ( 1, 1 ) end, "0, 0, 0, 0" },
            { "lock", function ( ) return pixelmap.lock ( hCanvas ), pixelmap.lock ( hBoard ) end, "true, true" },
            { "a white point at first", function ( ) pixelmap.drawPoint ( hCanvas, 0, 1 ) return Pixel ( 0, 1 ) end,
                "255, 255, 255, 255" },
            { "a red point", function ( ) pixelmap.setPenColor ( hCanvas, 255, 0, 0, 255 )
                pixelmap.drawPoint ( hCanvas, 3, 4 ) return Pixel ( 3, 4 ) end, "255, 0, 0, 255" },
            { "low 8 bits of each component", function ( ) pixelmap.setPenColor ( hCanvas, 256, 300, -1, 255 )
                pixelmap.drawPoint ( hCanvas, 5, 5 ) return Pixel ( 5, 5 ) end, "0, 44, 255, 255" },
            { "-5 is 0, 70000 is 4464 held at the last row", function ( ) pixelmap.setPenColor ( hCanvas, 1, 2, 3, 255 )
                pixelmap.drawPoint ( hCanvas, -5, 70000 ) return Pixel ( 0, 63 ) end, "1, 2, 3, 255" },
            { "low 16 bits: 65546 is 10", function ( ) pixelmap.drawPoint ( hCanvas, 65546, 2 ) return Pixel ( 10, 2 ) end,
                "1, 2, 3, 255" },
            { "decal with alpha 0 leaves the pixel", function ( ) pixelmap.setPixel ( hCanvas, 20, 20, 10, 20, 30, 40 )
                pixelmap.setPenColor ( hCanvas, 200, 100, 50, 0 ) pixelmap.drawLine ( hCanvas, 20, 20, 20, 20 )
                return Pixel ( 20, 20 ) end, "10, 20, 30, 40" },
            { "decal with alpha 255 keeps the alpha", function ( ) pixelmap.setPenColor ( hCanvas, 200, 100, 50, 255 )
                pixelmap.drawLine ( hCanvas, 20, 20, 20, 20 ) return Pixel ( 20, 20 ) end, "200, 100, 50, 40" },
            { "replace writes the alpha too", function ( ) pixelmap.setBlendMode ( hCanvas, pixelmap.kBlendModeReplace )
                pixelmap.setPenColor ( hCanvas, 1, 2, 3, 4 ) pixelmap.drawLine ( hCanvas, 20, 20, 20, 20 )
                pixelmap.setBlendMode ( hCanvas, pixelmap.kBlendModeDecal ) return Pixel ( 20, 20 ) end, "1, 2, 3, 4" },
            { "an outline only", function ( ) pixelmap.setPenColor ( hCanvas, 0, 255, 0, 255 )
                pixelmap.setFillMode ( hCanvas, pixelmap.kFillModeNone ) pixelmap.drawRectangle ( hCanvas, 34, 34, 30, 30 )
                local r, g = Pixel ( 30, 32 ) local _, h = Pixel ( 34, 34 ) local _, i = Pixel ( 32, 32 )
                return g, h, i end, "255, 255, 0" },
            { "a filled rectangle", function ( ) pixelmap.setFillMode ( hBoard, pixelmap.kFillModeSolid )
                pixelmap.setFillColor ( hBoard, 255, 0, 0, 255 ) pixelmap.setPenMode ( hBoard, pixelmap.kPenModeNone )
                pixelmap.drawRectangle ( hBoard, 100, 100, 400, 400 )
                local a = { pixelmap.getPixel ( hBoard, 256, 256 ) } local b = { pixelmap.getPixel ( hBoard, 99, 256 ) }
                return a[ 1 ], a[ 2 ], b[ 1 ] end, "255, 0, 0" },
            { "outside the map: nothing", function ( ) pixelmap.setPixel ( hCanvas, 1000, 1000, 9, 9, 9, 9 )
                pixelmap.setPixel ( hCanvas, 64, 0, 9, 9, 9, 9 ) return Pixel ( 1000, 1000 ) end, "nil, nil, nil, nil" },
            { "just outside", function ( ) return Pixel ( 64, 0 ) end, "nil, nil, nil, nil" },
            { "no map of that name is loaded", function ( ) return pixelmap.getResourceHandle ( 'Missing' ),
                pixelmap.getResourceHandle ( '' ) end, "nil, nil" },
            { "modes", function ( ) return pixelmap.kPenModeNone, pixelmap.kPenModeSolid, pixelmap.kPenModeBrush,
                pixelmap.kFillModeNone, pixelmap.kFillModeSolid, pixelmap.kFillModeBrush, pixelmap.kBlendModeDecal,
                pixelmap.kBlendModeReplace end, "0, 1, 2, 0, 1, 2, 0, 1" },
        }
    )");
    // Every pixel written above lies inside the canvas and the whole picture is there to upload.
    EXPECT_EQ(canvas->GetPixelCount(), 64u * 64u);
    // Asking for the handle of a map that is not loaded must not create it, so the factory still
    // has no such map after the cases.
    EXPECT_FALSE(factory->IsResourceLoaded(kResourceTypePixelMap, String("Missing")));
    // Forgets the calls made so far, so that the count below covers the two unlocks alone.
    recorded->gl->gl.ClearCalls();
    Run("pixelmap.unlock ( hCanvas ) pixelmap.unlock ( hCanvas )");
    EXPECT_FALSE(canvas->IsWriteLocked());
    // The first unlock sends the painted pixels to the texture; the second finds the map unlocked
    // and uploads nothing.
    EXPECT_EQ(recorded->gl->gl.CountCalls("glTexSubImage2D"), 1u);

    // The plug-in constants of the package hold the same values.
    uint32_t count = 0;
    const Q3VX::AIConstant* constants = Q3VX::GetAIConstants(count);
    const ScriptAPIPackage& package = AIScriptAPI_PixelMap::GetInstance();
    uint32_t rows = 0;
    // The constants of this package are picked out of a table that holds other packages too. The
    // loop ends one short of count, so the last entry is not compared.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (std::string(constants[i].package) != "pixelmap") continue;
        // rows doubles as the index into the script package, so both sides must list the constants
        // in the same order. The check comes first because a surplus plug-in entry would otherwise
        // read past the package's last constant.
        ASSERT_LT(rows, package.GetConstantCount());
        EXPECT_STREQ(constants[i].name, package.GetConstantAt(rows)->name);
        EXPECT_EQ(constants[i].value.GetNumberValue(), package.GetConstantAt(rows)->value.GetNumberValue());
        ++rows;
    }
    // Three pen modes, three fill modes and two blend modes. Without this count a plug-in table
    // lacking some of them would pass unnoticed.
    EXPECT_EQ(rows, 8u);
}

TEST_F(PaintPackages, BrushesComeFromTheMapOrATextureAndStampWhereTheyPoint) {
    // A 2 x 2 texture: red, green on the top row, blue, white below, all opaque. Decal blending keeps the canvas's
    // alpha (0) where the brush lands.
    const uint8_t stamp[] = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    // The array holds red, green, blue, alpha with the bottom row first: blue and white, then red
    // and green. That is why the first four bytes, 0, 0, 255, 255, turn up as blue at the brush's
    // lower left.
    ASSERT_TRUE(ImageUtils::SaveTGAFile(folder.Path("Resources/Textures/Stamp.tga").c_str(), 2, 2, 4, stamp, false,
                                        false));
    // With origin 1, 1 a point at 11, 11 puts the brush's top left pixel at 10, 10, so row 9 stays
    // empty. The cut from 13, 13 to 10, 10 counts both corners: 13 - 10 + 1 = 4 pixels a side. As
    // a fill it repeats after 4 columns, so 44, 40 shows brush column 0, the red from 10, 10, and
    // 45, 40 the green from 11, 10; replace mode carries over the red pixel's alpha of 0.
    RunCases(R"(
        return {
            { "a brush from a texture", function ( ) return pixelmap.createBrushFromTexture ( hCanvas, "Stamp", "Stamp" ),
                pixelmap.getBrushWidth ( hCanvas, "Stamp" ), pixelmap.getBrushHeight ( hCanvas, "Stamp" ) end,
                "true, 2, 2" },
            { "no texture name", function ( ) return pixelmap.createBrushFromTexture ( hCanvas, "None", "" ),
                pixelmap.createBrushFromTexture ( hCanvas, "None" ), pixelmap.createBrushFromTexture ( hCanvas, "None", "Gone" ),
                pixelmap.createBrushFromTexture ( nil, "None", "Stamp" ) end, "false, false, false, false" },
            { "stamped with its origin", function ( ) pixelmap.lock ( hCanvas )
                pixelmap.setPenMode ( hCanvas, pixelmap.kPenModeBrush ) pixelmap.setPenBrush ( hCanvas, "Stamp" )
                pixelmap.setBrushOrigin ( hCanvas, "Stamp", 1, 1 ) pixelmap.drawPoint ( hCanvas, 11, 11 )
                local r, g, b, a = pixelmap.getPixel ( hCanvas, 10, 10 ) local _, nGreen = pixelmap.getPixel ( hCanvas, 11, 10 )
                local _, _, nBlue = pixelmap.getPixel ( hCanvas, 10, 11 ) local _, nWhite = pixelmap.getPixel ( hCanvas, 11, 11 )
                local _, nAbove = pixelmap.getPixel ( hCanvas, 11, 9 )
                return r, g, b, a, nGreen, nBlue, nWhite, nAbove, pixelmap.getBrushOrigin ( hCanvas, "Stamp" ) end,
                "255, 0, 0, 0, 255, 255, 255, 0, 1, 1" },
            { "the origin held inside the brush", function ( ) pixelmap.setBrushOrigin ( hCanvas, "Stamp", 9, -4 )
                return pixelmap.getBrushOrigin ( hCanvas, "Stamp" ) end, "1, 0" },
            { "a brush cut from the map", function ( )
                return pixelmap.createBrushFromRectangle ( hCanvas, "Cut", 13, 13, 10, 10 ),
                pixelmap.getBrushWidth ( hCanvas, "Cut" ), pixelmap.getBrushHeight ( hCanvas, "Cut" ),
                pixelmap.getBrushCount ( hCanvas ) end, "true, 4, 4, 2" },
            { "an unnamed brush", function ( ) return pixelmap.createBrushFromRectangle ( hCanvas, "", 0, 0, 1, 1 ),
                pixelmap.createBrushFromRectangle ( nil, "Cut", 0, 0, 1, 1 ) end, "false, false" },
            { "names that name no brush", function ( ) pixelmap.setBrushOrigin ( hCanvas, "Nothing", 1, 1 )
                pixelmap.destroyBrush ( hCanvas, "Nothing" )
                local x, y = pixelmap.getBrushOrigin ( hCanvas, "Nothing" )
                return x, y, pixelmap.getBrushWidth ( hCanvas, "Nothing" ), pixelmap.getBrushHeight ( hCanvas ),
                pixelmap.getBrushCount ( hCanvas ) end, "nil, nil, nil, nil, 2" },
            { "a pen brush that names none draws nothing", function ( ) pixelmap.setPenBrush ( hCanvas, "Nothing" )
                pixelmap.drawPoint ( hCanvas, 40, 40 ) return pixelmap.getPixel ( hCanvas, 40, 40 ) end, "0, 0, 0, 0" },
            { "the cut brush tiles the fill", function ( ) pixelmap.setPenMode ( hCanvas, pixelmap.kPenModeNone )
                pixelmap.setFillMode ( hCanvas, pixelmap.kFillModeBrush ) pixelmap.setFillBrush ( hCanvas, "Cut" )
                pixelmap.setBlendMode ( hCanvas, pixelmap.kBlendModeReplace ) pixelmap.drawRectangle ( hCanvas, 40, 40, 47, 47 )
                local r, g, b, a = pixelmap.getPixel ( hCanvas, 44, 40 ) local _, nGreen = pixelmap.getPixel ( hCanvas, 45, 40 )
                return r, g, b, a, nGreen end, "255, 0, 0, 0, 255" },
            { "destroyed", function ( ) pixelmap.destroyBrush ( hCanvas, "Cut" ) pixelmap.destroyBrush ( hCanvas, "Stamp" )
                return pixelmap.getBrushCount ( hCanvas ), pixelmap.getBrushWidth ( hCanvas, "Cut" ) end, "0, nil" },
        }
    )");
}

// Saves one half-painted picture under several names, then decodes the two file kinds to check
// colours, alpha and row order. The picture differs from top to bottom so that a flipped file
// shows.
TEST_F(PaintPackages, PicturesAreSavedByTheKindTheirNameEndsWith) {
    // The top half opaque blue, the bottom half left transparent black.
    Run("pixelmap.lock ( hCanvas ) pixelmap.setFillMode ( hCanvas, pixelmap.kFillModeSolid )"
        " pixelmap.setBlendMode ( hCanvas, pixelmap.kBlendModeReplace ) pixelmap.setFillColor ( hCanvas, 0, 0, 255, 255 )"
        " pixelmap.setPenMode ( hCanvas, pixelmap.kPenModeNone ) pixelmap.drawRectangle ( hCanvas, 0, 0, 63, 31 )"
        " pixelmap.unlock ( hCanvas )");
    EXPECT_EQ(Call("saveToTexture", "hCanvas, 'shot.jpg'"), "true");
    // A name without an ending is saved as TGA and gets .tga added. The upper case ending in the
    // next call is recognised as well, and that name is kept in its own case.
    EXPECT_EQ(Call("saveToTexture", "hCanvas, 'shot'"), "true");
    EXPECT_EQ(Call("saveToTexture", "hCanvas, 'SHOT.TGA'"), "true");
    // An ending of another kind, a path that climbs out of the folder, an absolute path, an empty
    // name, and values that are no name are each turned down.
    for (const char* refused : {"'shot.png'", "'../shot.jpg'", "'/tmp/shot.jpg'", "''", "nil", "hCanvas"}) {
        EXPECT_EQ(Call("saveToTexture", std::string("hCanvas, ") + refused), "false") << refused;
    }
    EXPECT_EQ(Call("saveToTexture", "nil, 'shot.jpg'"), "false");
    // Three accepted names give three files, so none of the refused calls wrote one.
    EXPECT_EQ(written.size(), 3u);
    // The cache file names lie in the textures' folder.
    const std::string folder = "Resources/Textures/";
    ASSERT_EQ(written.count(folder + "shot.jpg"), 1u);
    // Both files keep the rows in the order of the engine's textures, the map's top row last in the file: the
    // bottom row of the JPEG as libjpeg reads it, the first row of what the engine's TGA reader gives back.
    const JPEGPicture jpeg = DecodeJPEG(written[folder + "shot.jpg"]);
    EXPECT_EQ(jpeg.width, 64u);
    EXPECT_EQ(jpeg.height, 64u);
    EXPECT_EQ(jpeg.components, 3);
    ASSERT_EQ(jpeg.bottomRow.size(), 64u * 3u);
    // JPEG is lossy, so the colours are compared with limits and not exactly. Index 2 is the blue
    // of the row's first pixel and index 0 its red.
    EXPECT_GT(jpeg.bottomRow[2], 200);
    EXPECT_LT(jpeg.bottomRow[0], 50);
    // The map's lower half is transparent black; with three components there is no alpha to keep,
    // and it decodes as black.
    EXPECT_LT(jpeg.topRow[2], 50);
    ASSERT_EQ(written.count(folder + "shot.tga"), 1u);
    EXPECT_EQ(written.count(folder + "SHOT.TGA"), 1u);
    const std::string& tga = written[folder + "shot.tga"];
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(reinterpret_cast<const uint8_t*>(tga.data()), uint32_t(tga.size()), 64, 64,
                                      pixels.data()));
    // Row 63 starts at byte 63 * 64 * 4 = 16128 of the 16384 in the picture.
    const uint8_t* lastRow = &pixels[size_t(63) * 64 * 4];
    // TGA keeps the pixels exactly, alpha included: opaque blue comes first and the untouched half
    // ends as four zeros.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(lastRow, lastRow + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(PaintPackages, AMapWhoseTextureHasAnotherSizeNeitherLocksNorDraws) {
    GFXPixelMap* odd = NewMap("Odd", 8, 8);
    // Recreates the texture at 16 x 16 behind the map's back while the map stays 8 x 8, so the two
    // sizes no longer agree.
    ASSERT_TRUE(odd->GetTexture()->Create(16, 16, 1, kGFXTextureUsageDynamic, 0, 0, nullptr, 0, 1));
    Run("hOdd = pixelmap.getResourceHandle ( 'Odd' )");
    // The lock is refused, so the writes after it change nothing. Reading still works inside the
    // map, and the eight zeros are the four components of two pixels.
    RunCases(R"(
        return {
            { "no lock", function ( ) return pixelmap.lock ( hOdd ) end, "false" },
            { "nothing drawn", function ( ) pixelmap.setPixel ( hOdd, 1, 1, 9, 9, 9, 9 ) pixelmap.drawPoint ( hOdd, 2, 2 )
                pixelmap.setFillMode ( hOdd, pixelmap.kFillModeSolid ) pixelmap.drawRectangle ( hOdd, 0, 0, 7, 7 )
                local r, g, b, a = pixelmap.getPixel ( hOdd, 1, 1 )
                return r, g, b, a, pixelmap.getPixel ( hOdd, 2, 2 ) end, "0, 0, 0, 0, 0, 0, 0, 0" },
            { "no picture", function ( ) return pixelmap.saveToTexture ( hOdd, "odd" ) end, "false" },
        }
    )");
    EXPECT_TRUE(written.empty());
}

TEST_F(PaintPackages, EveryPixelMapFunctionAnswersItsDefaultForABadHandle) {
    // Expected answers as text, by function name. An empty string stands for a function that
    // returns no value.
    const std::map<std::string, std::string> defaults = {
        {"getWidth", "nil"},        {"getHeight", "nil"},        {"lock", "false"},           {"unlock", ""},
        {"setPixel", ""},           {"getPixel", "nil, nil, nil, nil"},                       {"createBrushFromTexture", "false"},
        {"createBrushFromRectangle", "false"},                   {"destroyBrush", ""},        {"getBrushCount", "0"},
        {"getBrushOrigin", "nil, nil"},                          {"setBrushOrigin", ""},      {"getBrushWidth", "nil"},
        {"getBrushHeight", "nil"},  {"setPenColor", ""},         {"setPenBrush", ""},         {"setPenMode", ""},
        {"setFillColor", ""},       {"setFillBrush", ""},        {"setFillMode", ""},         {"setBlendMode", ""},
        {"drawPoint", ""},          {"drawLine", ""},            {"drawRectangle", ""},       {"saveToTexture", "false"},
        // The name is its first argument: a handle or a number names no loaded map.
        {"getResourceHandle", "nil"},
    };
    // Puts the canvas in the state where drawing does the most work: locked, with pen and fill
    // both in brush mode (2) and a brush cut from the whole 64 x 64 map.
    Run("pixelmap.lock ( hCanvas ) pixelmap.setPenMode ( hCanvas, 2 ) pixelmap.setFillMode ( hCanvas, 2 )"
        " pixelmap.createBrushFromRectangle ( hCanvas, 'B', 0, 0, 63, 63 ) pixelmap.setPenBrush ( hCanvas, 'B' )"
        " pixelmap.setFillBrush ( hCanvas, 'B' )");
    // The bad handles are of three sorts: no value, a handle to an object that is not a pixel map,
    // and a plain number.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_PixelMap::GetInstance(), "hCanvas", {"nil", "hUser", "1"},
                                        defaults);
}

// Every function of a package without handles called with bad numbers: none raises an error.
void DriveWithoutHandles(lua_State* state, const ScriptAPIPackage& package) {
    std::map<std::string, std::string> anything;
    // The table is built from the package's own function list, so a function added to the package
    // later is driven as well.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) anything[package.GetFunctionAt(i)->name] = "";
    ScriptCaseTable::DriveEveryFunction(state, package, "", {}, anything);
}

class MicrophonePackage : public PaintPackages {
protected:
    // The capture source is handed to the backend before the device initialises, and the device
    // must then report that it can capture; the tests below depend on that.
    void SetUp() override {
        PaintPackages::SetUp();
        AudioBackend_OpenAL::GetInstance().SetCaptureSource(&source);
        device = Kernel::GetInstance()->GetSoundDevice();
        device->Initialize();
        ASSERT_TRUE(device->IsInitialized());
        ASSERT_TRUE(device->GetCapabilities()->isCaptureSupported);
    }
    // The sound device belongs to the Kernel and outlives the test, so recording, analyser and
    // microphone are switched off here. The source is a member of this fixture and is withdrawn
    // after that, before it is destroyed.
    void TearDown() override {
        if (device != nullptr) {
            device->StopRecording();
            device->EnableSpectrumAnalyzer(false);
            device->EnableMicrophone(false);
        }
        AudioBackend_OpenAL::GetInstance().SetCaptureSource(nullptr);
        PaintPackages::TearDown();
    }
    // Calls one function of the microphone table and gives its results as text. The arguments are
    // Lua source, so they can name a global such as hSpectrum.
    std::string Microphone(const std::string& function, const std::string& arguments = "") {
        return ScriptCaseTable::Call(Lua(), "microphone", function, arguments);
    }

    SoundTestSupport::QueuedCaptureSource source;
    // Borrowed from the Kernel. It stays null when the base SetUp throws or the lookup is not
    // reached, which TearDown checks.
    SNDDevice* device = nullptr;
};

TEST_F(MicrophonePackage, RatesSnapToTheDevicesTableAndWidthsToPowersOfTwo) {
    // A rate between two entries moves to one of them, as 16000 does to 11025, and 100 is raised
    // to 5000. The rate -1 ends at 44100 like a very large number, not at the low end.
    const struct {
        const char* rate;
        uint32_t stored;
    } rates[] = {{"48000", 44100}, {"16000", 11025}, {"9000", 8000}, {"100", 5000}, {"-1", 44100}, {"22050", 22050}};
    for (const auto& rate : rates) {
        Microphone("setRate", rate.rate);
        EXPECT_EQ(device->GetMicrophoneRate(), rate.stored) << rate.rate;
    }
    // A width goes to the nearest power of two, and a tie goes to the lower one: 7 becomes 8, but
    // 12, which is 4 away from both 8 and 16, becomes 8. Large values stop at 256, and -1 counts
    // as large. Both 0 and a value that is not a number give 2.
    RunCases(R"(
        local function Width ( n ) microphone.setSpectrumWidth ( n ) return microphone.getSpectrumWidth ( ) end
        return {
            { "widths", function ( ) return Width ( 0 ), Width ( 3 ), Width ( 12 ), Width ( 1000 ), Width ( -1 ) end,
                "2, 2, 8, 256, 256" },
            { "more widths", function ( ) return Width ( 1 ), Width ( 7 ), Width ( 24 ), Width ( 2 ^ 31 + 1 ),
                Width ( 0 / 0 ) end, "1, 8, 16, 256, 2" },
        }
    )");
}

TEST_F(MicrophonePackage, AFedSineShowsItsLevelAndFillsTheSpectrumTable) {
    Microphone("setRate", "22050");
    ASSERT_EQ(Microphone("enable", "true"), "true");
    // The table starts with -1, -2 and -3 so that it shows whether the levels are appended or
    // overwrite what is there.
    Run("hSpectrum = table.newInstance ( ) for i = 1, 3 do table.add ( hSpectrum, -i ) end");
    // The analyser is still off, so the call answers false and adds nothing; the size of 35
    // further down (3 + 32) depends on that.
    EXPECT_EQ(Microphone("getSpectrumLevels", "hSpectrum"), "false");
    EXPECT_EQ(Microphone("enableSpectrumAnalyzer", "true"), "true");
    Microphone("setSpectrumWidth", "32");
    // A quarter of the rate: the sine's peaks are +-16384.
    source.queued = SoundTestSupport::Sine(22050 / 4.0, 22050, 2048, 16384.0 / 32767.0);
    // The queued samples are taken in during this update; the level and the bands read afterwards
    // come from it.
    device->Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    RunCases(R"(
        return {
            { "activity", function ( ) return microphone.getActivityLevel ( ) end, "0.5" },
            { "32 bands after 3 values", function ( ) return microphone.getSpectrumLevels ( hSpectrum ),
                table.getSize ( hSpectrum ), table.getAt ( hSpectrum, 2 ), type ( table.getAt ( hSpectrum, 34 ) ) end,
                "true, 35, -3, number" },
            { "a table handle that does not resolve", function ( ) return microphone.getSpectrumLevels ( hUser ),
                microphone.getSpectrumLevels ( nil ), table.getSize ( hSpectrum ) end, "false, false, 35" },
            { "the analyser off", function ( ) microphone.enableSpectrumAnalyzer ( false )
                return microphone.getSpectrumLevels ( hSpectrum ), table.getSize ( hSpectrum ) end, "false, 35" },
        }
    )");
    // The appended numbers are the device's band levels, in band order.
    for (uint32_t band = 0; band < 32; ++band) {
        // Index 3 is the first place after the three starting values. The number comes back as
        // text, so it is parsed and compared with float tolerance.
        EXPECT_FLOAT_EQ(std::stof(Eval("table.getAt ( hSpectrum, " + std::to_string(3 + band) + " )")),
                        device->GetSpectrumLevel(band))
            << band;
    }
}

TEST_F(MicrophonePackage, RecordingsAndDiffusionsExcludeEachOther) {
    ASSERT_EQ(Microphone("enable", "true"), "true");
    // Recording and diffusion share one state in the device: while one runs the other cannot
    // start, and either stop function ends whichever is running. In the last case stopDiffusion
    // ends the recording, which is why the new diffusion can start.
    RunCases(R"(
        return {
            { "a diffusion", function ( ) return microphone.startDiffusion ( ), microphone.startDiffusion ( ) end,
                "true, false" },
            { "no recording during it", function ( ) return microphone.startRecordingAsMusic ( "Take" ) end, "false" },
            { "stopRecording ends it", function ( ) microphone.stopRecording ( )
                local b = microphone.startRecordingAsMusic ( "Take" ) microphone.stopDiffusion ( )
                return b, microphone.startDiffusion ( ) end, "true, true" },
        }
    )");
    // The diffusion started by the last case is still running here.
    EXPECT_TRUE(device->IsDiffusing());
    Microphone("stopDiffusion");
    EXPECT_FALSE(device->IsRecording());
    // Switching the microphone off ends a diffusion first.
    EXPECT_EQ(Microphone("startDiffusion"), "true");
    EXPECT_EQ(Microphone("enable", "false"), "true");
    EXPECT_FALSE(device->IsRecording());
}

TEST_F(MicrophonePackage, TheLocalUsersDiffusionListHoldsEachIdOnce) {
    // The list belongs to the current game's local player, so that player has to be the user whose
    // list is checked at the end.
    ASSERT_EQ(game->GetLocalPlayer(), user);
    // The fraction is dropped, so 7.9 is the same id as 7 and the count stays 1. The id 2147483650
    // is 2^31 + 2, above the signed 32 bit range; asking for 2147483647 shows that it was not held
    // at that range's limit. Indexes start at 0, and removing the absent id 8 changes nothing.
    RunCases(R"(
        return {
            { "added twice", function ( ) return microphone.addUserToDiffusionList ( 7 ),
                microphone.addUserToDiffusionList ( 7.9 ), microphone.getDiffusionListUserCount ( ) end, "true, true, 1" },
            { "a local user's id", function ( ) microphone.addUserToDiffusionList ( 2147483650 )
                return microphone.getDiffusionListUserIDAt ( 1 ), microphone.isUserInDiffusionList ( 2147483650 ),
                microphone.isUserInDiffusionList ( 2147483647 ) end, "2147483650, true, false" },
            { "indexes", function ( ) return microphone.getDiffusionListUserIDAt ( 0 ),
                microphone.getDiffusionListUserIDAt ( -1 ), microphone.getDiffusionListUserIDAt ( 2 ) end, "7, nil, nil" },
            { "removed", function ( ) microphone.removeUserFromDiffusionList ( 7 ) microphone.removeUserFromDiffusionList ( 8 )
                return microphone.getDiffusionListUserCount ( ), microphone.isUserInDiffusionList ( 7 ) end, "1, false" },
            { "emptied", function ( ) microphone.emptyDiffusionList ( ) return microphone.getDiffusionListUserCount ( ),
                microphone.getDiffusionListUserIDAt ( 0 ) end, "0, nil" },
        }
    )");
    // Without a current game there is no local user and no list.
    Run("microphone.addUserToDiffusionList ( 5 )");
    // The user keeps a list holding id 5 while the game is away. The calls that follow must answer
    // their defaults and leave that list alone.
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    EXPECT_EQ(Microphone("addUserToDiffusionList", "6"), "false");
    EXPECT_EQ(Microphone("isUserInDiffusionList", "5"), "false");
    EXPECT_EQ(Microphone("getDiffusionListUserCount"), "0");
    EXPECT_EQ(Microphone("getDiffusionListUserIDAt", "0"), "nil");
    Microphone("emptyDiffusionList");
    Kernel::GetInstance()->SetCurrentGame(game);
    // Still one entry: id 6 was not added, and emptying without a game did not remove id 5.
    EXPECT_EQ(user->GetDiffusionListCount(), 1u);
    // Comes last because the bad numbers also reach the functions that change the list and the
    // device.
    DriveWithoutHandles(Lua(), AIScriptAPI_Microphone::GetInstance());
}

class VideoPackage : public PaintPackages {
protected:
    // The video device is the Kernel's and outlives the test, so its settings are put back. The
    // pixel map target is let go before the base fixture releases the maps.
    void TearDown() override {
        VIDDevice* device = Kernel::GetInstance()->GetVideoDevice();
        device->EnumerateDevices();
        device->ReleasePixelMapTarget();
        device->SetCaptureHorizontalFlip(true);
        device->SetActiveCaptureDevice(0);
        PaintPackages::TearDown();
    }
};

TEST_F(VideoPackage, SettingsAreHeldInTheirRangesAndNoCaptureOpensOnThisPlayer) {
    VIDDevice* device = Kernel::GetInstance()->GetVideoDevice();
    ASSERT_NE(device, nullptr);
    // Sizes are held between 0 and 1024 and rates between 1 and 60, with fractions dropped. The
    // device index is not held but cut to its low 8 bits: 257 becomes 1 and -1 becomes 255.
    const struct {
        const char* function;
        const char* argument;
        uint32_t stored;
    } settings[] = {
        {"setCaptureWidth", "2000", 1024}, {"setCaptureWidth", "-5", 0},    {"setCaptureWidth", "640.7", 640},
        {"setCaptureWidth", "0 / 0", 0},   {"setCaptureHeight", "480.5", 480}, {"setCaptureHeight", "1e9", 1024},
        {"setCaptureRate", "0", 1},        {"setCaptureRate", "100", 60},   {"setCaptureRate", "24.9", 24},
        {"setActiveCaptureDevice", "257", 1}, {"setActiveCaptureDevice", "-1", 255},
    };
    for (const auto& setting : settings) {
        Run(std::string("video.") + setting.function + " ( " + setting.argument + " )");
        const std::string name = setting.function;
        // Read from the device and not through the script getters, which answer 0 here: the last
        // height row leaves 1024 stored, yet getCaptureHeight gives 0 in the cases below.
        const uint32_t stored = name == "setCaptureWidth"    ? device->GetCaptureWidth()
                                : name == "setCaptureHeight" ? device->GetCaptureHeight()
                                : name == "setCaptureRate"   ? device->GetCaptureRate()
                                                             : device->GetActiveCaptureDevice();
        EXPECT_EQ(stored, setting.stored) << setting.function << " " << setting.argument;
    }
    // Gives slot 0 a name although the device count is 0, so the empty answer below comes from the
    // count and not from an unnamed slot.
    device->SetDeviceName(0, "Cam");
    // Listens from here on, so the check after the cases shows that the refused capture logged
    // nothing.
    LogRecorder log;
    RunCases(R"(
        return {
            { "no camera", function ( ) return video.getCaptureDeviceCount ( ), video.getCaptureWidth ( ),
                video.getCaptureHeight ( ) end, "0, 0, 0" },
            { "a slot past the device count reads empty", function ( ) return video.getCaptureDeviceNameAt ( 256 ),
                video.getCaptureDeviceNameAt ( 0 ) end, ", " },
            { "flip", function ( ) video.setCaptureHorizontalFlip ( false ) local b = video.getCaptureHorizontalFlip ( )
                video.setCaptureHorizontalFlip ( 1 ) return b, video.getCaptureHorizontalFlip ( ) end, "false, true" },
            { "no capture into a loaded map", function ( ) local b = video.startCaptureToPixelMap ( "Canvas" )
                video.stopCapture ( ) return b, video.getCaptureWidth ( ) end, "false, 0" },
        }
    )");
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(device->GetPixelMapTarget(), nullptr);
    // The refused capture must not leave an extra reference on the map.
    EXPECT_EQ(canvas->GetReferenceCount(), 2u);  // the test's and the scene's
    // A name no resource answers to: the factory logs its own line.
    EXPECT_EQ(ScriptCaseTable::Call(Lua(), "video", "startCaptureToPixelMap", "'Gone'"), "false");
    // Runs after the checks above, since these calls change the device's settings.
    DriveWithoutHandles(Lua(), AIScriptAPI_Video::GetInstance());
}

}  // namespace

}  // namespace PaintPackagesTestFile
