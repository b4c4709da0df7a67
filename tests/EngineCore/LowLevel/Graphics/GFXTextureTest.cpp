// Texture resources over the recording GL library: the creators' size, usage and mip rules, conversion, DXT
// decoding and compression for the device, the memory figure and its count, the processor copy across a lost
// context, and pixel updates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TextureFileFixtures.h"

namespace GFXTextureTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GFXDeviceTestSupport::OpenNULLDevice;
using GLTestSupport::GLAt;
using GLTestSupport::GLCall;
using GLTestSupport::GLPtr;
using ResourceTestSupport::LogRecorder;
using TextureFileFixtures::HalvingChain;

// A texture made by the factory's creator, released at the end of the scope.
struct Texture {
    // Owned by this struct: the constructor takes the one reference and the destructor gives it
    // back. Pass a Texture by pointer or reference, since a copied one would release the same
    // resource a second time.
    GFXTexture* t = nullptr;
    Texture() {
        // The creator hands its result out as a Resource pointer. The downcast is valid because
        // GFXTexture's own creator was called.
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        t = static_cast<GFXTexture*>(resource);
    }
    ~Texture() { t->Release(); }
    GFXTexture* operator->() const { return t; }
};

// Repeatable test data: the same count and seed give the same bytes, so an expected value can be
// worked out apart from the texture. For seed 1, byte 1 is 131 + 17 + 0 = 148. The i >> 5 term
// matters because i * 131 alone repeats every 256 bytes in the low byte, which would let data read
// at a wrong offset still compare equal.
std::vector<uint8_t> Bytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 5)) & 0xFF);
    return bytes;
}

// Changes a copy of the current capabilities and writes the whole set back, so fields the callback
// leaves alone keep their values and several calls in one case add up. Call it before the creator
// whose decision depends on the change.
void ScriptCaps(KernelGLDevice& r, const std::function<void(GFXDeviceCaps&)>& change) {
    GFXDeviceCaps caps = r.device->GetCaps();
    change(caps);
    r.device->SetCapsForTests(caps);
}

// The caller must know how long the processor copy is, as its length is not checked here. With no
// copy the result is empty, so a comparison fails instead of reading through null.
std::vector<uint8_t> CopyOf(const GFXTexture* texture, size_t bytes) {
    const uint8_t* copy = texture->GetCPUCopy();
    return copy != nullptr ? std::vector<uint8_t>(copy, copy + bytes) : std::vector<uint8_t>();
}

// One named scenario. The body receives a device opened for it alone, so capability changes do not
// reach the next case.
struct TextureCase {
    const char* name;
    std::function<void(KernelGLDevice&)> run;
};

// Runs each case on its own device and then checks that the graphic memory count is back where it
// stood. A failed ASSERT inside a case leaves only that case's lambda, so the later ones still
// run, while a device that does not open ends the whole list.
void RunCases(const std::vector<TextureCase>& cases) {
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the device opens, so that storage made by the device's own start-up must be
        // given back too.
        const uint32_t graphicBytes = Memory::GetGraphicBytes();
        {
            // The inner block destroys the device before the count is compared. Textures local to
            // the case go earlier still, when run returns, so they are released while their device
            // exists.
            KernelGLDevice r;
            ASSERT_TRUE(r.opened);
            c.run(r);
        }
        EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    }
}

TEST(GFXTexture, CreatorsFollowTheDeviceSizeUsageAndMipRules) {
    RunCases({
        {"the start-up made the 8 x 8 white default texture and the default material",
         [](KernelGLDevice& r) {
             GFXTexture* white = nullptr;
             ASSERT_TRUE(r.device->GetDefaultTexture(white));
             EXPECT_EQ(white->GetFormat(), r.device->GetCaps().defaultRGBAFormat);
             // One product covers sides and levels: 8 * 8 * 1 = 64. A second level would double it
             // to 128.
             EXPECT_EQ(white->GetWidth() * white->GetHeight() * white->GetMipCount(), 64u);
             EXPECT_NE(white->GetGPUName(), 0u);
             ASSERT_NE(r.device->GetDefaultMaterial(), nullptr);
             EXPECT_EQ(r.device->GetDefaultMaterial()->GetDiffuseColor(), 0x7F7F7FFFu);
         }},
        {"300 x 200 on rectangle textures only: one level, bit 0; a side above their limit fails silently",
         [](KernelGLDevice& r) {
             // The limit equals the first texture's width, so 300 tests the last accepted side and
             // 302 goes past it.
             ScriptCaps(r, [](GFXDeviceCaps& caps) {
                 caps.hasNonPowerOfTwoTextures = 0;
                 caps.hasRectangleTextures = 1;
                 caps.maxRectangleTextureSize = 300;
             });
             LogRecorder log;
             const std::vector<uint8_t> pixels = Bytes(300 * 200 * 4, 1);
             Texture t;
             // The last argument asks for mip count 0, yet a rectangle texture ends with one
             // level.
             ASSERT_TRUE(t->Create(300, 200, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 3, 0));
             EXPECT_EQ(t->GetMipCount(), 1u);
             EXPECT_EQ(t->GetStateFlags(), kGFXTextureStateNonPowerOfTwo);
             EXPECT_EQ(r.gl.CallsNamed("glBindTexture")[0],
                       GLCall("glBindTexture", GL_TEXTURE_RECTANGLE_ARB, t->GetGPUName()));
             // This size would need 302 * 200 * 4 = 241,600 bytes and the buffer has 240,000, so
             // the refusal has to come before the pixels are read. It also wipes the earlier
             // texture's description, which the format of 0 shows.
             EXPECT_FALSE(t->Create(302, 200, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 3, 0));
             EXPECT_EQ(t->GetFormat(), 0u);
             EXPECT_TRUE(log.Warnings().empty());
         }},
        {"without either flag a side that is not a power of two is refused",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasNonPowerOfTwoTextures = caps.hasRectangleTextures = 0; });
             LogRecorder log;
             const std::vector<uint8_t> pixels = Bytes(300 * 200 * 4, 1);
             Texture t;
             // Same arguments as the accepted texture in the case before; only the capability
             // flags differ. This refusal does log a warning.
             EXPECT_FALSE(t->Create(300, 200, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 3, 0));
             EXPECT_EQ(log.Warnings(),
                       (std::vector<std::string>{"Graphic device does not support non power of two textures"}));
             EXPECT_EQ(t->GetFormat(), 0u);
         }},
        {"an uninitialized device leaves the texture as it was",
         [](KernelGLDevice& r) {
             Texture t;
             ASSERT_TRUE(t->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
             t->Reset();
             // The three widths 4, 8 and 16 all differ, so a width of 8 at the end can only come
             // from this last success. It also shows that a texture can be created again after
             // Reset.
             ASSERT_TRUE(t->Create(8, 4, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
             r.device->Shutdown();
             // Starts recording after the shutdown, so the one warning expected below belongs to
             // the refused creation.
             LogRecorder log;
             // Unlike a refused size, which clears the description, a missing device is noticed
             // before anything is changed.
             EXPECT_FALSE(t->Create(16, 16, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
             EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Graphic device not initialized"}));
             EXPECT_EQ(t->GetWidth(), 8u);
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatRGBA8));
         }},
        {"mip count 0 asks for the full chain when there are pixels and the sides are powers of two",
         [](KernelGLDevice& r) {
             // Sized for the largest row, 256 x 200 at 4 bytes per pixel; the other rows read only
             // the front of it.
             const std::vector<uint8_t> pixels = Bytes(256 * 200 * 4, 2);
             // The longer side sets the chain: 256 halves eight times to reach 1, which makes 9
             // levels, while a height of 64 reaches 1 earlier and stays there. A 1 x 1 texture is
             // already complete with one.
             const struct {
                 uint16_t width, height;
                 bool pixels;
                 uint32_t levels;
                 uint8_t format;
             } sizes[] = {{256, 64, true, 9, kGFXTextureFormatRGBA8},
                          {1, 1, true, 1, kGFXTextureFormatRGBA8},
                          {256, 200, true, 1, kGFXTextureFormatRGBA8},
                          {256, 64, false, 1, kGFXTextureFormatRGBA8},
                          // No chain is built for these: the pixels hold level 0 alone.
                          {4, 4, true, 1, kGFXTextureFormatL8A8},
                          {4, 4, true, 1, kGFXTextureFormatR5G6B5}};
             for (const auto& s : sizes) {
                 SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << (s.pixels ? "" : " blank")
                                                 << " format " << int(s.format));
                 Texture t;
                 // Cleared for each row, so the upload count below covers this texture alone.
                 r.gl.ClearCalls();
                 ASSERT_TRUE(t->CreateWithFormat(s.format, kGFXTextureUsageStatic, 0, s.width, s.height, 1,
                                                 s.pixels ? pixels.data() : nullptr, 0, 0));
                 EXPECT_EQ(t->GetMipCount(), s.levels);
                 // Each level takes one upload call, and a blank texture still gets one for its
                 // single level.
                 EXPECT_EQ(r.gl.CountCalls("glTexImage2D"), s.levels);
             }
         }},
        {"usage 3 is refused by Create; the depth creators make a render buffer for it and a white texture for 0",
         [](KernelGLDevice& r) {
             // A valid texture comes first, so the refusal can be shown to leave it untouched:
             // same GPU name, same width, no GL call.
             Texture t;
             ASSERT_TRUE(t->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
             const uint32_t name = t->GetGPUName();
             r.gl.ClearCalls();
             EXPECT_FALSE(t->Create(16, 16, 1, kGFXTextureUsageRenderBuffer, 0, 0, nullptr, 3, 1));
             EXPECT_TRUE(r.gl.Calls().empty());
             EXPECT_EQ(t->GetGPUName(), name);
             EXPECT_EQ(t->GetWidth(), 8u);

             // The refused Create recorded no calls, so the counts below belong to this creation
             // without clearing again. The old texture object is deleted, and the storage comes
             // from a render buffer instead of a new texture.
             ASSERT_TRUE(t->CreateDepth24(64, 32, 1, kGFXTextureUsageRenderBuffer, 0, 0));
             EXPECT_EQ(r.gl.CountCalls("glDeleteTextures"), 1u);
             EXPECT_EQ(r.gl.CountCalls("glGenTextures"), 0u);
             EXPECT_EQ(r.gl.CallsNamed("glRenderbufferStorageEXT"),
                       (std::vector<std::string>{
                           GLCall("glRenderbufferStorageEXT", GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 64, 32)}));
             EXPECT_EQ(t->GetUsage(), kGFXTextureUsageRenderBuffer);
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatDepth24));

             r.gl.ClearCalls();
             // Going back to a texture must free the earlier object with the render buffer call,
             // as it is no longer a texture name.
             ASSERT_TRUE(t->CreateDepth24(64, 32, 1, kGFXTextureUsageStatic, 0, 0));
             EXPECT_EQ(r.gl.CountCalls("glDeleteRenderbuffersEXT"), 1u);
             EXPECT_EQ(t->GetUsage(), kGFXTextureUsageStatic);
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatDepth24));
             EXPECT_EQ(r.gl.CallsNamed("glTexImage2D"),
                       (std::vector<std::string>{GLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 64, 32,
                                                        0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GLPtr{true})}));
         }},
        {"Create16 for a render target takes the device's 16-bit format: none under OpenGL, any under NULL",
         [](KernelGLDevice& r) {
             Texture t;
             EXPECT_FALSE(t->Create16(64, 64, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
             EXPECT_EQ(t->GetWidth(), 0u);
             // A second device local to the case. It has to be shut down and taken out of the
             // kernel before the case returns.
             GFXDevice nullDevice;
             ASSERT_TRUE(OpenNULLDevice(nullDevice));
             // Creators find their device through the kernel, so swapping it there redirects the
             // same texture object. From here to the restore only EXPECT is used: an ASSERT would
             // return early and leave the kernel pointing at a destroyed local.
             Kernel::GetInstance()->SetGraphicDeviceForTests(&nullDevice);
             EXPECT_TRUE(t->Create16(64, 64, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
             EXPECT_EQ(t->GetWidth(), 64u);
             // The order matters: the texture lets go of its storage while the NULL device is
             // still current, then that device shuts down, then the kernel gets the case's own
             // device back for the remaining teardown.
             t->Reset();  // the NULL driver's storage is uncounted on its own device
             nullDevice.Shutdown();
             Kernel::GetInstance()->SetGraphicDeviceForTests(r.device.get());
         }},
    });
}

TEST(GFXTexture, PixelsAreCompressedDecodedOrConvertedForTheDevice) {
    RunCases({
        {"with DXT and compression on upload, RGB8 with flag 1 becomes DXT1 that the driver compresses",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasDXTCompression = caps.compressTexturesOnUpload = 1; });
             const std::vector<uint8_t> pixels = Bytes(256 * 256 * 3, 3);
             Texture t;
             r.gl.ClearCalls();
             ASSERT_TRUE(t->Create(256, 256, 1, kGFXTextureUsageStatic, 1, 0, pixels.data(), 1, 0));
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatDXT1));
             EXPECT_EQ(t->GetMipCount(), 9u);
             const std::vector<std::string> levels = r.gl.CallsNamed("glTexImage2D");
             // An ASSERT, because the next line indexes the ninth entry.
             ASSERT_EQ(levels.size(), 9u);
             // The last level is 1 x 1. The internal format is DXT1 but the data is described as
             // plain RGB bytes, which leaves the compression to the driver.
             EXPECT_EQ(levels[8], GLCall("glTexImage2D", GL_TEXTURE_2D, 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, 1, 0,
                                         GL_RGB, GL_UNSIGNED_BYTE, GLPtr{false}));
             // Flag 0, or a side that is not a power of two, keeps RGB8.
             ASSERT_TRUE(t->Create(256, 256, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 1, 0));
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatRGB8));
             // Needs 256 * 200 * 3 = 153,600 bytes, so the 256 x 256 buffer is long enough.
             ASSERT_TRUE(t->Create(256, 200, 1, kGFXTextureUsageStatic, 1, 0, pixels.data(), 1, 0));
             EXPECT_EQ(t->GetFormat(), uint32_t(kGFXTextureFormatRGB8));
         }},
        {"without DXT, DXT5 blocks are decoded into the RGBA format with the halving chain",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) {
                 caps.hasDXTCompression = 0;
                 caps.canLoseContext = 1;  // the copy shows what the driver was given
             });
             // A 64 x 64 image has 16 x 16 blocks of 4 x 4 pixels, and a DXT5 block takes 16
             // bytes.
             const std::vector<uint8_t> blocks = Bytes(16 * 16 * 16, 4);
             std::vector<uint8_t> level0(64 * 64 * 4);
             ASSERT_TRUE(ImageUtils::DecodeDXT5(64, 64, blocks.data(), uint32_t(blocks.size()), level0.data(),
                                                kGFXTextureFormatRGBA8));
             // The expected data is level 0 followed by its halvings down to 1 x 1, seven levels
             // packed without gaps: 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 pixels, or 21,844
             // bytes.
             const std::vector<uint8_t> chain = HalvingChain(level0, 64, 64, 4);
             Texture t;
             ASSERT_TRUE(t->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, blocks.data(), kGFXTextureFormatDXT5, 0));
             EXPECT_EQ(t->GetFormat(), r.device->GetCaps().defaultRGBAFormat);
             EXPECT_EQ(t->GetMipCount(), 7u);
             EXPECT_EQ(CopyOf(t.t, chain.size()), chain);
         }},
        {"a scratch block that cannot be allocated fails the creation and clears the description",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasDXTCompression = 0; });
             const std::vector<uint8_t> blocks = Bytes(16 * 16 * 16, 5);
             Texture t;
             r.gl.ClearCalls();
             // Set directly before the creation, once the test's own buffers exist, so that the
             // failure hits an allocation made by Create.
             Memory::FailNextAllocations(1);
             EXPECT_FALSE(t->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, blocks.data(), kGFXTextureFormatDXT5, 0));
             EXPECT_EQ(t->GetFormat(), 0u);
             EXPECT_EQ(t->GetWidth(), 0u);
             // The failure comes before a GL texture is generated, so no GPU object is left to
             // clean up.
             EXPECT_EQ(r.gl.CountCalls("glGenTextures"), 0u);
         }},
    });
}

TEST(GFXTexture, MemoryFigureCountAndCopyAcrossALostContext) {
    RunCases({
        {"the memory figure: 21,844 for 64 x 64 RGBA with 7 levels, 6 for a 4 x 4 DXT1, 0 for format 27",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasDXTCompression = 1; });
             // Taken with the device already open, so anything counted at start-up drops out of
             // the comparisons.
             const uint32_t start = Memory::GetGraphicBytes();
             const std::vector<uint8_t> pixels = Bytes(64 * 64 * 4, 6);
             Texture t;
             ASSERT_TRUE(t->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 3, 7));
             // Seven levels hold 5461 pixels in total, at 4 bytes each.
             EXPECT_EQ(t->GetDataMemorySize(), 21844u);
             EXPECT_EQ(Memory::GetGraphicBytes(), start + 21844u);
             t->Reset();
             EXPECT_EQ(Memory::GetGraphicBytes(), start);
             ASSERT_TRUE(t->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatDXT1, 1));
             EXPECT_EQ(t->GetDataMemorySize(), 6u);
             // Created over the previous texture without a Reset between. With a figure of 0, this
             // format adds nothing to the count.
             ASSERT_TRUE(t->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatRGBA4444, 1));
             EXPECT_EQ(t->GetDataMemorySize(), 0u);
         }},
        {"with the flag forced, RGBA8 and DXT1 textures are made again from their copies",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasDXTCompression = caps.canLoseContext = 1; });
             const uint32_t start = Memory::GetGraphicBytes();
             // The 256 bytes fill the 8 x 8 RGBA texture exactly. The DXT1 texture reads only the
             // first 32, as 2 x 2 blocks of 8 bytes.
             const std::vector<uint8_t> pixels = Bytes(8 * 8 * 4, 7);
             Texture rgba;
             ASSERT_TRUE(rgba->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), 3, 1));
             Texture dxt1;
             ASSERT_TRUE(dxt1->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatDXT1, 1));
             EXPECT_EQ(CopyOf(rgba.t, 256), pixels);
             EXPECT_EQ(CopyOf(dxt1.t, 32), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 32));
             const uint32_t counted = Memory::GetGraphicBytes();
             // Drops the GPU objects and their share of the count but keeps the processor copies,
             // which the steps below rebuild from.
             rgba->DestroyGPUTexture();
             dxt1->DestroyGPUTexture();
             EXPECT_EQ(rgba->GetGPUName() + dxt1->GetGPUName(), 0u);
             EXPECT_EQ(Memory::GetGraphicBytes(), start);

             // Pointers into a watched block are recorded as offsets from its start, so GLAt{0} in
             // the expected call proves that the upload reads the copy itself. The block must be
             // registered before the call that uses it.
             r.gl.WatchBlock(rgba->GetCPUCopy(), 256);
             r.gl.ClearCalls();
             ASSERT_TRUE(rgba->CreateGPUTexture(0));
             EXPECT_EQ(r.gl.CallsNamed("glTexImage2D"),
                       (std::vector<std::string>{GLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA,
                                                        GL_UNSIGNED_BYTE, GLAt{0})}));
             r.gl.WatchBlock(dxt1->GetCPUCopy(), 32);
             r.gl.ClearCalls();
             // DXT1 data goes back through the compressed upload call with its byte size of 32,
             // not through the plain one.
             ASSERT_TRUE(dxt1->CreateGPUTexture(0));
             EXPECT_EQ(r.gl.CallsNamed("glCompressedTexImage2DARB"),
                       (std::vector<std::string>{GLCall("glCompressedTexImage2DARB", GL_TEXTURE_2D, 0,
                                                        GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 32, GLAt{0})}));
             EXPECT_EQ(Memory::GetGraphicBytes(), counted);
             // Objects that exist are not made twice.
             r.gl.ClearCalls();
             EXPECT_TRUE(rgba->CreateGPUTexture(0));
             EXPECT_TRUE(r.gl.Calls().empty());

             // A texture the driver compresses keeps its plain pixels and is made again from them.
             const std::vector<uint8_t> rgb = Bytes(8 * 8 * 3, 8);
             Texture compressed;
             // Adds to the two flags set at the start of the case, which stay on.
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.compressTexturesOnUpload = 1; });
             ASSERT_TRUE(compressed->Create(8, 8, 1, kGFXTextureUsageStatic, 1, 0, rgb.data(), 1, 1));
             ASSERT_EQ(compressed->GetFormat(), uint32_t(kGFXTextureFormatDXT1));
             compressed->DestroyGPUTexture();
             // The copy is 8 * 8 * 3 = 192 bytes of RGB although the texture reports DXT1, so its
             // length cannot be worked out from GetFormat here.
             r.gl.WatchBlock(compressed->GetCPUCopy(), rgb.size());
             r.gl.ClearCalls();
             ASSERT_TRUE(compressed->CreateGPUTexture(0));
             EXPECT_EQ(r.gl.CallsNamed("glTexImage2D"),
                       (std::vector<std::string>{GLCall("glTexImage2D", GL_TEXTURE_2D, 0,
                                                        GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, GL_RGB,
                                                        GL_UNSIGNED_BYTE, GLAt{0})}));
         }},
    });
}

TEST(GFXTexture, UploadsUpdateLevelsAndTheCopyTheySend) {
    RunCases({
        {"level count 1, a rectangle, a refused offset and every level",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.canLoseContext = 1; });
             const std::vector<uint8_t> original = Bytes(4 * 4 * 4, 9);
             Texture t;
             // Mip count 0 gives 4 x 4, 2 x 2 and 1 x 1, which is 21 pixels or 84 bytes. The
             // levels start at bytes 0, 64 and 80 of the copy.
             ASSERT_TRUE(t->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, original.data(), 3, 0));
             ASSERT_EQ(t->GetMipCount(), 3u);
             // A snapshot of the copy before any update, needed to show which levels an upload
             // leaves alone.
             const std::vector<uint8_t> chain = CopyOf(t.t, 84);
             const std::vector<uint8_t> update = Bytes(84, 10);
             r.gl.WatchBlock(update.data(), update.size());

             r.gl.ClearCalls();
             // The arguments after the data are the offset, the size and the level count. A width
             // and height of 0 stand for the whole level, hence the 4 x 4 in the expected call.
             ASSERT_TRUE(t->Upload(update.data(), 0, 0, 0, 0, 0, 1, 1));
             EXPECT_EQ(r.gl.CallsNamed("glTexSubImage2D"),
                       (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA,
                                                        GL_UNSIGNED_BYTE, GLAt{0})}));
             // Only the 64 bytes of level 0 are replaced. The smaller levels keep their old
             // pixels, as an upload does not rebuild the chain.
             std::vector<uint8_t> expected(update.begin(), update.begin() + 64);
             expected.insert(expected.end(), chain.begin() + 64, chain.end());
             EXPECT_EQ(CopyOf(t.t, 84), expected);

             r.gl.ClearCalls();
             // A 2 x 2 rectangle at (1, 1), read from 4 bytes into the watched block. The driver
             // gets it but the processor copy stays as it was, so the same expected bytes are
             // compared again.
             ASSERT_TRUE(t->Upload(update.data() + 4, 1, 1, 0, 2, 2, 1, 1));
             EXPECT_EQ(r.gl.CallsNamed("glTexSubImage2D"),
                       (std::vector<std::string>{GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_RGBA,
                                                        GL_UNSIGNED_BYTE, GLAt{4})}));
             EXPECT_EQ(CopyOf(t.t, 84), expected);

             r.gl.ClearCalls();
             // An offset together with a level count of 2 is refused before any GL call.
             EXPECT_FALSE(t->Upload(update.data(), 1, 0, 0, 0, 0, 1, 2));
             EXPECT_TRUE(r.gl.Calls().empty());

             // Level count 0 means every level. The source must be packed like the copy, and the
             // whole copy is replaced in turn.
             ASSERT_TRUE(t->Upload(update.data(), 0, 0, 0, 0, 0, 1, 0));
             EXPECT_EQ(r.gl.CallsNamed("glTexSubImage2D"),
                       (std::vector<std::string>{
                           GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, GLAt{0}),
                           GLCall("glTexSubImage2D", GL_TEXTURE_2D, 1, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, GLAt{64}),
                           GLCall("glTexSubImage2D", GL_TEXTURE_2D, 2, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                  GLAt{80})}));
             EXPECT_EQ(CopyOf(t.t, 84), update);
         }},
        {"DXT, depth, R5G6B5 and volume textures refuse updates",
         [](KernelGLDevice& r) {
             ScriptCaps(r, [](GFXDeviceCaps& caps) { caps.hasDXTCompression = 1; });
             // Large enough for the volume texture, which needs 4 * 4 * 4 * 3 = 192 of these 256
             // bytes.
             const std::vector<uint8_t> pixels = Bytes(4 * 4 * 4 * 4, 11);
             Texture dxt, depth, r5g6b5, volume;
             ASSERT_TRUE(dxt->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, pixels.data(), kGFXTextureFormatDXT1, 1));
             ASSERT_TRUE(depth->CreateDepth24(4, 4, 1, kGFXTextureUsageStatic, 0, 0));
             ASSERT_TRUE(r5g6b5->Create16(4, 4, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
             // The third argument is the depth; with 4 slices the texture carries the volume flag.
             ASSERT_TRUE(volume->Create24(4, 4, 4, kGFXTextureUsageStatic, 0, 0, pixels.data(), 1, 1));
             EXPECT_EQ(volume->GetStateFlags(), kGFXTextureStateVolume);
             // Creation made calls of its own, so the record is emptied to leave only what the
             // uploads might add.
             r.gl.ClearCalls();
             for (const Texture* t : {&dxt, &depth, &r5g6b5, &volume}) {
                 // Shows that the GPU object exists, so the refusal cannot be put down to a
                 // missing one.
                 EXPECT_NE((*t)->GetGPUName(), 0u);
                 EXPECT_FALSE((*t)->Upload(pixels.data(), 0, 0, 0, 0, 0, 1, 1));
             }
             EXPECT_TRUE(r.gl.Calls().empty());
         }},
    });

    // Bytes per pixel: 0 for no format, the compressed ones and codes past the table's uploadable rows.
    Texture t;
    for (uint32_t format : {0u, 11u, 12u, 13u, 18u, 21u, 23u, 29u, 30u, 34u, 37u, 38u, 41u, 42u, 255u}) {
        // Sets only the format, usage and size. No creator runs, so the lookup is tested without
        // pixels or GPU storage.
        t->SetDescription(format, kGFXTextureUsageStatic, 4, 4);
        EXPECT_EQ(t->GetBytesPerPixel(), 0u) << format;
    }
    // A code with an uploadable row, so a lookup that returned 0 for everything would fail here.
    t->SetDescription(kGFXTextureFormatL8A8, kGFXTextureUsageStatic, 4, 4);
    EXPECT_EQ(t->GetBytesPerPixel(), 2u);
    // Puts the description back to empty before the scope releases the texture, as no storage
    // stands behind the one set above.
    t->SetDescription(0, kGFXTextureUsageStatic, 0, 0);
}

}  // namespace

}  // namespace GFXTextureTestFile
