// The OpenGL driver's GPU buffers, textures and render buffers over the recording GL library: what each creation,
// update and destroy sends, the byte sizes through mip chains, the targets, the pixel-unpack buffers, and the lists
// of live names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceGLResourcesTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::RecordedGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::GLAt;
using GLTestSupport::GLCall;
using GLTestSupport::GLFloats;
using GLTestSupport::GLInts;
using GLTestSupport::GLOut;
using GLTestSupport::GLPtr;
using GLTestSupport::GLRecorder;
using ResourceTestSupport::LogRecorder;

// The count a content dump line reports ("Active vertex buffers: %d" and the others), -1 when absent.
int DumpedCount(GFXDevice& device, const std::string& prefix) {
    // The recorder has to exist before the dump, because the count is read back from the lines it
    // gathers. As a local it starts empty for each call, so a count from an earlier dump cannot be
    // picked up.
    LogRecorder log;
    device.DumpContent();
    for (const std::string& line : Texts(log)) {
        // The prefix must match from the start of the line and include the colon, so that only the
        // number is left to parse. std::stoi skips the blank after the colon and would throw if no
        // number followed.
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stoi(line.substr(prefix.size()));
    }
    // A missing line gives -1 rather than 0, so a case that expects 0 also proves that the dump
    // printed the line.
    return -1;
}

// A 2D texture creation with the device's own defaults for what a case does not name.
struct TextureRequest {
    uint32_t format = kGFXTextureFormatRGBA8;
    // Handed to the device separately from format, since the pair of the two decides whether a
    // texture can be made. A case that changes one usually has to set the other as well.
    uint32_t source = kGFXTextureFormatRGBA8;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mips = 1;
    uint32_t usage = kGFXTextureUsageStatic;
    // With 0 the creation sends no border colour at all, as the complete call list of the 256 x 64
    // case shows.
    uint32_t border = 0;
};

// What one creation left behind: its return value and the two slots the device writes. A refused
// creation is expected to leave the texture name at 0.
struct Created {
    bool result;
    uint32_t name;
    uint32_t pixelUnpackBuffer;
};

// Makes one texture and leaves only that creation's calls in the recorder. Cases that create
// several textures rely on this when they compare a whole list or use index 0 after each creation.
Created CreateTexture(RecordedGLDevice& r, const TextureRequest& t, const std::vector<uint8_t>& pixels) {
    Created c{false, 0, 0};
    // Registers the pixel block so that an upload pointer is recorded as an offset into it.
    // GLAt{65536} then means the byte 65536 after pixels.data(). It must come before the creation,
    // which is when the pointers are recorded.
    r.gl.WatchBlock(pixels.data(), pixels.size());
    r.gl.ClearCalls();
    // An empty vector is passed as an explicit null, because data() of an empty vector may be null
    // or not.
    c.result = r.device->CreateTexture(&c.name, t.format, t.width, t.height, t.mips, t.usage, 0,
                                       pixels.empty() ? nullptr : pixels.data(), t.source, &c.pixelUnpackBuffer,
                                       nullptr, t.border);
    return c;
}

// One case: what it does on an opened recorded device, and what it checks.
struct ResourceCase {
    const char* name;
    // Runs as its own function, so a failing ASSERT inside it leaves only this case and the loop
    // goes on with the next one.
    std::function<void(RecordedGLDevice&)> run;
};

// Each case gets a newly opened device with an empty call list, so names, list counts and
// capability changes do not carry over from one case to the next.
TEST(GFXDeviceGLResources, CreationsAndDestroysSendTheirCallsAndKeepTheNameLists) {
    const ResourceCase cases[] = {
        {"a DXT1 level of 2 x 2 takes 8 bytes, a DXT5 level of 6 x 6 takes 64",
         [](RecordedGLDevice& r) {
             // 64 bytes cover the larger of the two images; the DXT1 one reads only the first 8.
             const std::vector<uint8_t> blocks(64, 0x5A);
             TextureRequest dxt1;
             dxt1.format = dxt1.source = kGFXTextureFormatDXT1;
             // S3TC stores whole 4 x 4 blocks, so 2 x 2 texels still fill one block. At 8 bytes a
             // block for DXT1 that gives 8, where counting texels alone would give 2.
             dxt1.width = dxt1.height = 2;
             ASSERT_TRUE(CreateTexture(r, dxt1, blocks).result);
             EXPECT_EQ(r.gl.CallsNamed("glCompressedTexImage2DARB"),
                       (std::vector<std::string>{GLCall("glCompressedTexImage2DARB", GL_TEXTURE_2D, 0,
                                                        GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 2, 2, 0, 8, GLAt{0})}));
             TextureRequest dxt5;
             dxt5.format = dxt5.source = kGFXTextureFormatDXT5;
             // 6 texels round up to 2 blocks in each direction, so 2 * 2 blocks of 16 bytes make
             // 64. As 6 is not a power of two, this image also goes to the rectangle target,
             // unlike the 2 x 2 one.
             dxt5.width = dxt5.height = 6;
             ASSERT_TRUE(CreateTexture(r, dxt5, blocks).result);
             EXPECT_EQ(r.gl.CallsNamed("glCompressedTexImage2DARB"),
                       (std::vector<std::string>{GLCall("glCompressedTexImage2DARB", GL_TEXTURE_RECTANGLE_ARB, 0,
                                                        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 6, 6, 0, 64, GLAt{0})}));
         }},
        {"nine levels of a 256 x 64 RGBA8 image consume the whole chain",
         [](RecordedGLDevice& r) {
             // The sum is 87388 bytes. The height reaches 1 at the 4 x 1 level and stays there
             // while the width goes on halving, so the last three levels take 16, 8 and 4 bytes.
             const uint32_t chain = 256 * 64 * 4 + 128 * 32 * 4 + 64 * 16 * 4 + 32 * 8 * 4 + 16 * 4 * 4 + 8 * 2 * 4 +
                                    4 * 1 * 4 + 2 * 1 * 4 + 1 * 1 * 4;
             const std::vector<uint8_t> pixels(chain, 1);
             TextureRequest t;
             t.width = 256;
             t.height = 64;
             // Halving 256 down to 1 takes eight steps, which with the base level makes nine
             // levels.
             t.mips = 9;
             const Created c = CreateTexture(r, t, pixels);
             ASSERT_TRUE(c.result);
             // Each offset is the previous one plus the bytes of the previous level: 65536 + 128 *
             // 32 * 4 = 81920, and 81920 + 64 * 16 * 4 = 86016. The levels therefore lie in the
             // block without gaps.
             const struct {
                 int w, h;
                 size_t offset;
             } levels[] = {{256, 64, 0},     {128, 32, 65536}, {64, 16, 81920}, {32, 8, 86016}, {16, 4, 87040},
                           {8, 2, 87296},    {4, 1, 87360},    {2, 1, 87376},   {1, 1, 87384}};
             std::vector<std::string> expected;
             for (int level = 0; level < 9; ++level) {
                 const auto& l = levels[level];
                 expected.push_back(GLCall("glTexImage2D", GL_TEXTURE_2D, level, GL_RGBA, l.w, l.h, 0, GL_RGBA,
                                           GL_UNSIGNED_BYTE, GLAt{l.offset}));
             }
             EXPECT_EQ(r.gl.CallsNamed("glTexImage2D"), expected);
             // The last level starts at 87384 and takes 4 bytes, ending exactly at 87388. This
             // ties the offset table to the block size, so a slip in either one shows up here.
             EXPECT_EQ(levels[8].offset + 4, pixels.size());
             // The order matters as much as the calls: the texture is bound before anything is
             // uploaded, and the unpack alignment is 1 before the first level, because the chain
             // is tightly packed. The filters and wrap modes follow the uploads.
             EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                         GLCall("glGenTextures", 1, GLOut{}),
                                         GLCall("glActiveTextureARB", GL_TEXTURE0),
                                         GLCall("glBindTexture", GL_TEXTURE_2D, c.name),
                                         GLCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
                                         expected[0], expected[1], expected[2], expected[3], expected[4],
                                         expected[5], expected[6], expected[7], expected[8],
                                         GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                                GL_NEAREST_MIPMAP_NEAREST),
                                         GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
                                         GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
                                         GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
                                     }));
             EXPECT_EQ(DumpedCount(*r.device, "Active textures:"), 1);
         }},
        {"the pairs 11/3 and 12/1 fail, their names deleted again",
         [](RecordedGLDevice& r) {
             const std::vector<uint8_t> pixels(64, 0);
             // The first number of each pair is the requested format, the second the format of the
             // source pixels.
             for (auto pair : {std::make_pair(11u, 3u), std::make_pair(12u, 1u)}) {
                 TextureRequest t;
                 t.format = pair.first;
                 t.source = pair.second;
                 const Created c = CreateTexture(r, t, pixels);
                 EXPECT_FALSE(c.result);
                 // The slot must be 0 again, or the caller would keep a name that the driver has
                 // already deleted.
                 EXPECT_EQ(c.name, 0u);
                 // The one deletion shows that a name had been generated before the pair was
                 // refused. The count is per pair, because CreateTexture clears the calls each
                 // time.
                 EXPECT_EQ(r.gl.CountCalls("glDeleteTextures"), 1u);
                 // Both upload functions are summed, so neither the plain nor the compressed path
                 // may have sent anything.
                 EXPECT_EQ(r.gl.CountCalls("glTexImage2D") + r.gl.CountCalls("glCompressedTexImage2DARB"), 0u);
             }
             EXPECT_EQ(DumpedCount(*r.device, "Active textures:"), 0);
         }},
        {"300 x 200 lives on the rectangle target, 256 x 1 on the 2D one; no rectangles, no texture",
         [](RecordedGLDevice& r) {
             // Sized for the 300 x 200 image; the 256 x 1 one reads just its first 1024 bytes.
             const std::vector<uint8_t> pixels(300 * 200 * 4, 0);
             TextureRequest t;
             t.width = 300;
             t.height = 200;
             ASSERT_TRUE(CreateTexture(r, t, pixels).result);
             EXPECT_EQ(r.gl.CallsNamed("glTexImage2D")[0],
                       GLCall("glTexImage2D", GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 300, 200, 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, GLAt{0}));
             EXPECT_EQ(r.gl.CountCalls("glTexParameteri"), 2u);  // no wrap modes on rectangles
             // 256 and 1 are both powers of two, 1 being the zeroth, so even a texture of a single
             // row belongs on the 2D target.
             t.width = 256;
             t.height = 1;
             ASSERT_TRUE(CreateTexture(r, t, pixels).result);
             // This is the second texture made on the device, hence the name 2.
             EXPECT_EQ(r.gl.CallsNamed("glBindTexture")[0], GLCall("glBindTexture", GL_TEXTURE_2D, 2u));
             // A copy is changed and handed back as a whole, so the other capabilities keep the
             // values found when the device was opened.
             GFXDeviceCaps caps = r.device->GetCaps();
             caps.hasRectangleTextures = 0;
             r.device->SetCapsForTests(caps);
             t.width = 300;
             t.height = 200;
             EXPECT_FALSE(CreateTexture(r, t, pixels).result);
             // Here the refusal comes before a name is generated, so there is nothing to delete.
             // The unsupported format pairs above differ: they cost one generated and one deleted
             // name.
             EXPECT_TRUE(r.gl.Calls().empty());
         }},
        {"dynamic 128 x 128 textures get pixel-unpack buffers by their source format",
         [](RecordedGLDevice& r) {
             const std::vector<uint8_t> pixels(128 * 128 * 4, 0);
             // The size is width * height * bytes per source texel: 128 * 128 * 4 = 65536 for
             // RGBA8 and 128 * 128 * 3 = 49152 for RGB8. For L8 the buffer object is still made,
             // with a size of 0.
             const struct {
                 uint32_t format;
                 int bytes;
             } sizes[] = {{kGFXTextureFormatRGBA8, 65536}, {kGFXTextureFormatRGB8, 49152}, {kGFXTextureFormatL8, 0}};
             for (const auto& size : sizes) {
                 TextureRequest t;
                 t.format = t.source = size.format;
                 t.width = t.height = 128;
                 t.usage = kGFXTextureUsageDynamic;
                 const Created c = CreateTexture(r, t, pixels);
                 ASSERT_TRUE(c.result);
                 ASSERT_NE(c.pixelUnpackBuffer, 0u);
                 // The data pointer is null, so this call only sets the buffer's size; the
                 // texture's pixels do not pass through it at creation.
                 EXPECT_EQ(r.gl.CallsNamed("glBufferDataARB"),
                           (std::vector<std::string>{GLCall("glBufferDataARB", GL_PIXEL_UNPACK_BUFFER_ARB, size.bytes,
                                                            GLPtr{true}, GL_STREAM_DRAW_ARB)}));
                 // The unpack binding has to be released at the end. While a buffer is bound
                 // there, OpenGL takes the pixel pointer of later uploads as an offset into that
                 // buffer.
                 EXPECT_EQ(r.gl.Calls().back(), GLCall("glBindBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, 0));
             }
             // The pixel-unpack buffer goes with its texture.
             TextureRequest t;
             t.usage = kGFXTextureUsageDynamic;
             Created c = CreateTexture(r, t, pixels);
             // Both names are copied first, because DestroyTexture zeroes the slots it is given
             // and the expected calls still need the old values.
             const long long pbo = c.pixelUnpackBuffer;
             const long long name = c.name;
             r.gl.ClearCalls();
             r.device->DestroyTexture(&c.name, &c.pixelUnpackBuffer);
             // The list is compared whole: the buffer is deleted first, then the texture, and
             // nothing else is sent.
             EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glDeleteBuffersARB", 1, GLInts{{pbo}}),
                                                               GLCall("glDeleteTextures", 1, GLInts{{name}})}));
             EXPECT_EQ(c.name, 0u);
             EXPECT_EQ(c.pixelUnpackBuffer, 0u);
         }},
        {"a border colour of 0xFF000080 sets (1, 0, 0, 0.502)",
         [](RecordedGLDevice& r) {
             TextureRequest t;
             // Red sits in the highest byte and alpha in the lowest. 0xFF gives 1, the two zero
             // bytes give green and blue 0, and 0x80 is 128, so alpha is 128 / 255 = 0.502.
             t.border = 0xFF000080u;
             ASSERT_TRUE(CreateTexture(r, t, std::vector<uint8_t>(64, 0)).result);
             EXPECT_EQ(r.gl.CallsNamed("glTexParameterfv"),
                       (std::vector<std::string>{GLCall("glTexParameterfv", GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR,
                                                        GLFloats{{1, 0, 0, 128 / 255.0f}})}));
             EXPECT_NEAR(128 / 255.0f, 0.502f, 0.0005f);
         }},
        {"destroying an unlisted name still deletes it and zeroes the slot",
         [](RecordedGLDevice& r) {
             // None of these three names came from the device, so its lists do not hold them.
             uint32_t texture = 42;
             uint32_t buffer = 43;
             uint32_t renderBuffer = 44;
             r.device->DestroyTexture(&texture, nullptr);
             r.device->DestroyVertexBuffer(&buffer);
             r.device->DestroyRenderBuffer(&renderBuffer);
             EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glDeleteTextures", 1, GLInts{{42}}),
                                                               GLCall("glDeleteBuffersARB", 1, GLInts{{43}}),
                                                               GLCall("glDeleteRenderbuffersEXT", 1, GLInts{{44}})}));
             // The slots began as 42, 43 and 44, so the sum of 0 shows that they were cleared.
             EXPECT_EQ(texture + buffer + renderBuffer, 0u);
         }},
        {"a name handed back twice keeps one list entry",
         [](RecordedGLDevice& r) {
             // Scripts the next two generated names to be the same, as if the driver had handed
             // out 5 again.
             r.gl.HandOutNames({5, 5});
             uint32_t first = 0;
             uint32_t second = 0;
             ASSERT_TRUE(r.device->CreateVertexBuffer(&first, 32, 320, 0));
             ASSERT_TRUE(r.device->CreateVertexBuffer(&second, 32, 320, 1));
             EXPECT_EQ(first, 5u);
             EXPECT_EQ(second, 5u);
             // The calls are not cleared between the two creations, so index 1 is the second one.
             // Its usage of 1 asks for GL_STREAM_DRAW_ARB, and the 320 passed in arrives as the
             // byte size.
             EXPECT_EQ(r.gl.CallsNamed("glBufferDataARB")[1],
                       GLCall("glBufferDataARB", GL_ARRAY_BUFFER_ARB, 320, GLPtr{true}, GL_STREAM_DRAW_ARB));
             EXPECT_EQ(DumpedCount(*r.device, "Active vertex buffers:"), 1);
             // A second entry for name 5 would survive this single destroy and leave the count at
             // 1.
             r.device->DestroyVertexBuffer(&first);
             EXPECT_EQ(DumpedCount(*r.device, "Active vertex buffers:"), 0);
         }},
        {"buffers of usage 0 without the static capability are refused with slot 0",
         [](RecordedGLDevice& r) {
             GFXDeviceCaps caps = r.device->GetCaps();
             caps.staticVertexBufferObjects = 0;
             caps.staticIndexBufferObjects = 0;
             r.device->SetCapsForTests(caps);
             // The slots start at 7 rather than 0, so the later sum of 0 proves that a refusal
             // writes to them.
             uint32_t vertices = 7;
             uint32_t indices = 7;
             EXPECT_FALSE(r.device->CreateVertexBuffer(&vertices, 32, 320, 0));
             EXPECT_FALSE(r.device->CreateIndexBuffer(&indices, 2, 60, 0));
             EXPECT_EQ(vertices + indices, 0u);
             // The capability is checked before a buffer name is generated, so a refusal reaches
             // the driver with no call at all.
             EXPECT_TRUE(r.gl.Calls().empty());
             // Dynamic buffers still come.
             EXPECT_TRUE(r.device->CreateIndexBuffer(&indices, 2, 60, 1));
             // The label has two blanks between "index" and "buffers". The prefix is compared
             // character by character, so with a single blank the helper would return -1.
             EXPECT_EQ(DumpedCount(*r.device, "Active index  buffers:"), 1);
         }},
        {"volume, cube and depth render buffers",
         [](RecordedGLDevice& r) {
             // 4 * 4 * 4 texels of 3 bytes are 192 bytes, exactly the volume uploaded below as
             // GL_RGB.
             const std::vector<uint8_t> pixels(4 * 4 * 4 * 3, 9);
             // These creations do not go through the CreateTexture helper, so the block has to be
             // registered here for the GLAt offsets to work.
             r.gl.WatchBlock(pixels.data(), pixels.size());
             uint32_t volume = 0;
             uint32_t unpack = 0;
             ASSERT_TRUE(r.device->CreateVolumeTexture(&volume, 1, 4, 4, 4, 1, 0, 0, pixels.data(), 1, &unpack,
                                                       nullptr));
             EXPECT_EQ(r.gl.CallsNamed("glTexImage3DEXT"),
                       (std::vector<std::string>{GLCall("glTexImage3DEXT", GL_TEXTURE_3D, 0, GL_RGB, 4, 4, 4, 0,
                                                        GL_RGB, GL_UNSIGNED_BYTE, GLAt{0})}));
             uint32_t refused = 0;
             // Format 3 is refused for a volume, although the cube texture below takes the same
             // pair and uploads it as GL_RGBA.
             EXPECT_FALSE(r.device->CreateVolumeTexture(&refused, 3, 4, 4, 4, 1, 0, 0, pixels.data(), 3, &unpack,
                                                        nullptr));
             EXPECT_EQ(refused, 0u);
             // Here the pair is the accepted one, but the third dimension is 1, and a volume one
             // texel deep is refused.
             EXPECT_FALSE(r.device->CreateVolumeTexture(&refused, 1, 4, 4, 1, 1, 0, 0, pixels.data(), 1, &unpack,
                                                        nullptr));

             r.gl.ClearCalls();
             uint32_t cube = 0;
             // One face needs 4 * 4 * 4 = 64 bytes. The first and the last face are both expected
             // at offset 0, so they take the same pixels instead of moving on through the block.
             ASSERT_TRUE(r.device->CreateCubeTexture(&cube, 3, 4, 1, pixels.data(), 3));
             const std::vector<std::string> faces = r.gl.CallsNamed("glTexImage2D");
             // An ASSERT, because the checks after it index faces 0 and 5.
             ASSERT_EQ(faces.size(), 6u);
             EXPECT_EQ(faces[0], GLCall("glTexImage2D", GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, 4, 4, 0,
                                        GL_RGBA, GL_UNSIGNED_BYTE, GLAt{0}));
             EXPECT_EQ(faces[5], GLCall("glTexImage2D", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, 4, 4, 0,
                                        GL_RGBA, GL_UNSIGNED_BYTE, GLAt{0}));
             EXPECT_EQ(r.gl.Calls().back(), GLCall("glDisable", GL_TEXTURE_CUBE_MAP));
             // BGRA is not a cube pair.
             uint32_t bgraCube = 0;
             EXPECT_FALSE(r.device->CreateCubeTexture(&bgraCube, 5, 4, 1, pixels.data(), 5));
             EXPECT_EQ(bgraCube, 0u);
             r.gl.ClearCalls();
             // One update call reaches the six faces, each with the same 2 x 2 region. Format 1 is
             // accepted here for a cube that was created with format 3.
             EXPECT_TRUE(r.device->UpdateCubeTexture(cube, 0, 0, 0, 2, 2, pixels.data(), 1));
             EXPECT_EQ(r.gl.CountCalls("glTexSubImage2D"), 6u);
             EXPECT_FALSE(r.device->UpdateCubeTexture(cube, 0, 0, 0, 2, 2, pixels.data(), 5));

             uint32_t depth = 0;
             r.gl.ClearCalls();
             ASSERT_TRUE(r.device->CreateRenderBuffer(&depth, kGFXTextureFormatDepth16, 64, 48));
             // Storage is given to the render buffer while it is bound, and the binding goes back
             // to 0 afterwards, so the new buffer does not stay the target of later storage calls.
             EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                         GLCall("glGenRenderbuffersEXT", 1, GLOut{}),
                                         GLCall("glBindRenderbufferEXT", GL_RENDERBUFFER_EXT, depth),
                                         GLCall("glRenderbufferStorageEXT", GL_RENDERBUFFER_EXT,
                                                GL_DEPTH_COMPONENT16, 64, 48),
                                         GLCall("glBindRenderbufferEXT", GL_RENDERBUFFER_EXT, 0),
                                     }));
             EXPECT_EQ(DumpedCount(*r.device, "Active render buffers:"), 1);
             uint32_t colour = 0;
             // A colour format is refused. The count of 0 after the depth buffer is destroyed
             // shows that this attempt left no entry in the list.
             EXPECT_FALSE(r.device->CreateRenderBuffer(&colour, kGFXTextureFormatRGBA8, 64, 48));
             r.device->DestroyRenderBuffer(&depth);
             EXPECT_EQ(DumpedCount(*r.device, "Active render buffers:"), 0);
             r.device->DestroyCubeTexture(&cube);
             r.device->DestroyVolumeTexture(&volume, &unpack);
             EXPECT_EQ(cube + volume, 0u);
         }},
    };
    for (const ResourceCase& c : cases) {
        // Adds the case's name to any failure message, since the cases share one test.
        SCOPED_TRACE(c.name);
        RecordedGLDevice r;
        ASSERT_TRUE(r.Open());
        // Opening the device sends many calls of its own. They are dropped here because several
        // cases compare the complete list or expect it to be empty.
        r.gl.ClearCalls();
        c.run(r);
    }
}

// A texture of the size on a recorded device, and pixels to update it with.
struct UpdateFixture {
    RecordedGLDevice r;
    uint32_t name = 0;
    uint32_t pixelUnpackBuffer = 0;
    std::vector<uint8_t> pixels;

    bool Make(uint32_t width, uint32_t height, uint32_t usage) {
        // Four bytes for each RGBA8 texel, so 8 x 8 gives 256 bytes, the buffer size expected in
        // the last block of the test below.
        pixels.assign(width * height * 4, 0);
        // Neighbouring bytes differ by 7 modulo 256, for example 252 at index 36 and 3 at index
        // 37. A copy that is shifted or left unfinished therefore does not compare equal.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        if (!r.Open()) return false;
        const bool made = r.device->CreateTexture(&name, kGFXTextureFormatRGBA8, width, height, 1, usage, 0,
                                                  pixels.data(), kGFXTextureFormatRGBA8, &pixelUnpackBuffer, nullptr,
                                                  0);
        // Watching and clearing come after the creation, so that the recorded calls begin with the
        // update under test.
        r.gl.WatchBlock(pixels.data(), pixels.size());
        r.gl.ClearCalls();
        return made;
    }
};

TEST(GFXDeviceGLResources, UpdatesBindTheCreationTargetAndNeverUploadStaleBytes) {
    {
        SCOPED_TRACE("level -1 turns mipmap generation on around the upload, only with the capability");
        UpdateFixture f;
        ASSERT_TRUE(f.Make(16, 16, kGFXTextureUsageStatic));
        // Offset 2, 3 and size 4, 5 are four different numbers, so exchanged arguments would show
        // in the recorded call.
        ASSERT_TRUE(f.r.device->UpdateTexture(f.name, -1, 2, 3, 4, 5, 0, f.pixels.data(), kGFXTextureFormatRGBA8, 0));
        // Level -1 is uploaded as level 0. OpenGL rebuilds the smaller levels when the base level
        // changes while GL_GENERATE_MIPMAP is set, so the switch must come before the upload. It
        // is turned off again so that later uploads do not trigger it.
        EXPECT_EQ(f.r.gl.Calls(), (std::vector<std::string>{
                                      GLCall("glActiveTextureARB", GL_TEXTURE0),
                                      GLCall("glBindTexture", GL_TEXTURE_2D, f.name),
                                      GLCall("glEnable", GL_TEXTURE_2D),
                                      GLCall("glTexParameteri", GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1),
                                      GLCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
                                      GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 2, 3, 4, 5, GL_RGBA,
                                             GL_UNSIGNED_BYTE, GLAt{0}),
                                      GLCall("glTexParameteri", GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0),
                                      GLCall("glDisable", GL_TEXTURE_2D),
                                  }));
        GFXDeviceCaps caps = f.r.device->GetCaps();
        caps.hasAutoMipmapGeneration = 0;
        f.r.device->SetCapsForTests(caps);
        f.r.gl.ClearCalls();
        ASSERT_TRUE(f.r.device->UpdateTexture(f.name, -1, 0, 0, 4, 4, 0, f.pixels.data(), kGFXTextureFormatRGBA8, 0));
        // Without the capability the upload still takes place, but the switch is never touched.
        EXPECT_EQ(f.r.gl.CountCalls("glTexParameteri"), 0u);
        EXPECT_EQ(f.r.gl.CountCalls("glTexSubImage2D"), 1u);

        // Formats without an update form, a level below -1 and missing pixels fail without an upload; name 0
        // succeeds without a call.
        f.r.gl.ClearCalls();
        EXPECT_FALSE(f.r.device->UpdateTexture(f.name, 0, 0, 0, 4, 4, 0, f.pixels.data(), kGFXTextureFormatDXT5, 0));
        EXPECT_FALSE(f.r.device->UpdateTexture(f.name, -2, 0, 0, 4, 4, 0, f.pixels.data(), kGFXTextureFormatRGBA8, 0));
        EXPECT_FALSE(f.r.device->UpdateTexture(f.name, 0, 0, 0, 4, 4, 0, nullptr, kGFXTextureFormatRGBA8, 0));
        EXPECT_TRUE(f.r.device->UpdateTexture(0, 0, 0, 0, 4, 4, 0, f.pixels.data(), kGFXTextureFormatRGBA8, 0));
        // Covers the four calls above together, since nothing is cleared between them.
        EXPECT_TRUE(f.r.gl.Calls().empty());
    }
    {
        SCOPED_TRACE("a 300 x 200 texture is updated on the rectangle target");
        UpdateFixture f;
        ASSERT_TRUE(f.Make(300, 200, kGFXTextureUsageStatic));
        // An update gets only the name, so it must arrive at the target the texture was created
        // on. OpenGL rejects binding a name to a different target from its first one.
        ASSERT_TRUE(f.r.device->UpdateTexture(f.name, 0, 0, 0, 300, 200, kGFXTextureStateNonPowerOfTwo,
                                              f.pixels.data(), kGFXTextureFormatRGBA8, 0));
        EXPECT_EQ(f.r.gl.CallsNamed("glBindTexture"),
                  (std::vector<std::string>{GLCall("glBindTexture", GL_TEXTURE_RECTANGLE_ARB, f.name)}));
        EXPECT_EQ(f.r.gl.CallsNamed("glTexSubImage2D"),
                  (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 300, 200,
                                                   GL_RGBA, GL_UNSIGNED_BYTE, GLAt{0})}));
        EXPECT_EQ(f.r.gl.Calls().back(), GLCall("glDisable", GL_TEXTURE_RECTANGLE_ARB));
    }
    {
        SCOPED_TRACE("through the pixel-unpack buffer, and from the caller's pixels when it cannot be mapped");
        UpdateFixture f;
        ASSERT_TRUE(f.Make(8, 8, kGFXTextureUsageDynamic));
        ASSERT_NE(f.pixelUnpackBuffer, 0u);
        const uint32_t pbo = f.pixelUnpackBuffer;
        f.r.gl.AnswerMappings(true);
        ASSERT_TRUE(f.r.device->UpdateTexture(f.name, 0, 0, 0, 8, 8, 0, f.pixels.data(), kGFXTextureFormatRGBA8, pbo));
        // The bytes written into the mapped buffer are the caller's pixels, complete and in order,
        // rather than whatever the buffer held before.
        EXPECT_EQ(f.r.gl.MappedBytes(), f.pixels);
        // While the unpack buffer is bound, the last argument is an offset into it. The null
        // pointer therefore means the buffer's first byte, not missing pixels.
        EXPECT_EQ(f.r.gl.CallsNamed("glTexSubImage2D"),
                  (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA,
                                                   GL_UNSIGNED_BYTE, GLPtr{true})}));
        EXPECT_EQ(f.r.gl.CallsNamed("glBindBufferARB"),
                  (std::vector<std::string>{GLCall("glBindBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, pbo),
                                            GLCall("glBindBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, 0)}));

        // From here on glMapBufferARB fails, which drives the same update down its fallback path.
        f.r.gl.AnswerMappings(false);
        f.r.gl.ClearCalls();
        ASSERT_TRUE(f.r.device->UpdateTexture(f.name, 0, 0, 0, 8, 8, 0, f.pixels.data(), kGFXTextureFormatRGBA8, pbo));
        // The buffer is sized to 8 * 8 * 4 = 256 bytes, the mapping fails, and the buffer is
        // unbound before the upload. That order is essential: with the buffer still bound, the
        // caller's address would be read as an offset. GLAt{0} confirms that the upload starts at
        // the caller's own pixels.
        EXPECT_EQ(f.r.gl.Calls(), (std::vector<std::string>{
                                      GLCall("glActiveTextureARB", GL_TEXTURE0),
                                      GLCall("glBindTexture", GL_TEXTURE_2D, f.name),
                                      GLCall("glEnable", GL_TEXTURE_2D),
                                      GLCall("glBindBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, pbo),
                                      GLCall("glBufferDataARB", GL_PIXEL_UNPACK_BUFFER_ARB, 256, GLPtr{true},
                                             GL_STREAM_DRAW_ARB),
                                      GLCall("glMapBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB),
                                      GLCall("glBindBufferARB", GL_PIXEL_UNPACK_BUFFER_ARB, 0),
                                      GLCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
                                      GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA,
                                             GL_UNSIGNED_BYTE, GLAt{0}),
                                      GLCall("glDisable", GL_TEXTURE_2D),
                                  }));
    }
}

}  // namespace

}  // namespace GFXDeviceGLResourcesTestFile
