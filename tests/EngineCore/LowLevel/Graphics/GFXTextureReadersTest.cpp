// The texture file readers over the recording GL library: the candidate paths and their order, refused names,
// DDS and DDZ kinds and levels, TGA sizing, origins and volume slices, JPEG decoding on its thread, the PVR, ETC
// and ATC containers, short files, and mutated files of every reader. The pixels a texture was created from are
// read from its processor copy (kept while the device says it can lose its context).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Support/EventWait.h"
#include "TextureFileFixtures.h"

namespace GFXTextureReadersTestFile {

namespace {

using namespace Nalvora::EngineCore;
using namespace TextureFileFixtures;
using GFXDeviceTestSupport::KernelGLDevice;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

const char kShortData[] = "The file \"%s\" does not hold the data its header announces !";

std::string Format(const char* format, const std::string& path) {
    std::string text = format;
    text.replace(text.find("%s"), 2, path);
    return text;
}

class TextureReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(r.opened);
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
        // Processor copies show the pixels handed to the driver; no driver compression unless a case asks.
        SetCaps([](GFXDeviceCaps& caps) {
            caps.canLoseContext = 1;
            caps.hasDXTCompression = 0;
        });
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXTexture::Create(&resource));
        texture = static_cast<GFXTexture*>(resource);
    }
    void TearDown() override {
        if (texture != nullptr) texture->Release();
        Kernel::GetInstance()->SetHomePath(String());
        Kernel::GetInstance()->SetAlternativeRoot(String());
    }

    void SetCaps(const std::function<void(GFXDeviceCaps&)>& change) {
        GFXDeviceCaps caps = r.device->GetCaps();
        change(caps);
        r.device->SetCapsForTests(caps);
    }
    // The OpenGL driver creates no PVRTC, ETC1 or ATC texture: the block-format readers are run on the NULL
    // driver, whose creations succeed (and keep the processor copy, which reads every byte handed over).
    void UseNULLDriver() {
        r.device->Shutdown();
        ASSERT_TRUE(GFXDeviceTestSupport::OpenNULLDevice(*r.device));
        SetCaps([](GFXDeviceCaps& caps) {
            caps.canLoseContext = 1;
            caps.hasMipmaps = 1;
        });
    }
    void ForceBlockFormats() {
        SetCaps([](GFXDeviceCaps& caps) {
            caps.hasPVRTCCompression = caps.hasETCCompression = caps.hasATCCompression = 1;
        });
    }
    // Writes a file under the data root's texture folder and answers its path.
    std::string Write(const std::string& fileName, const std::string& bytes) {
        EXPECT_TRUE(folder.Write("Resources/Textures/" + fileName, bytes));
        return folder.Path("Resources/Textures/" + fileName);
    }
    std::vector<uint8_t> Copy(size_t bytes) const {
        const uint8_t* copy = texture->GetCPUCopy();
        return copy != nullptr ? std::vector<uint8_t>(copy, copy + bytes) : std::vector<uint8_t>();
    }
    void ExpectShape(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mips) const {
        EXPECT_EQ(texture->GetFormat(), format);
        EXPECT_EQ(texture->GetWidth(), width);
        EXPECT_EQ(texture->GetHeight(), height);
        EXPECT_EQ(texture->GetDepth(), depth);
        EXPECT_EQ(texture->GetMipCount(), mips);
    }

    KernelGLDevice r;
    TempFolder folder;
    GFXTexture* texture = nullptr;
};

// --- Candidates ---

TEST_F(TextureReaders, CandidatesGoByRootThenExtensionAndRefusedNamesOpenNothing) {
    UseNULLDriver();
    ForceBlockFormats();
    const std::vector<uint8_t> pvrData(16 * 16 / 2 * 2, 0x5A);
    const std::string tga = TGAFile(8, 4, 3, Pattern(8 * 4 * 3, 1), false);
    Write("Sky.pvr", PVR3File(2, 16, 16, 1, "", pvrData));
    Write("Sky.tga", TGAFile(4, 2, 3, Pattern(4 * 2 * 3, 2), false));
    texture->SetName(String("Sky"));

    // Under one root the PVR file comes first on a device with PVRTC, the TGA file otherwise.
    ASSERT_TRUE(texture->Load());
    ExpectShape(kGFXTextureFormatPVRTC4RGB, 16, 16, 1, 1);
    SetCaps([](GFXDeviceCaps& caps) { caps.hasPVRTCCompression = 0; });
    ASSERT_TRUE(texture->Load());
    ExpectShape(kGFXTextureFormatRGB8, 4, 2, 1, 3);

    // A TGA under the alternative root beats the data root's PVR.
    ForceBlockFormats();
    TempFolder alternative;
    ASSERT_TRUE(alternative.MakeFolder("Resources") && alternative.MakeFolder("Resources/Textures"));
    ASSERT_TRUE(alternative.Write("Resources/Textures/Sky.tga", tga));
    Kernel::GetInstance()->SetAlternativeRoot(String((alternative.Root() + "/").c_str()));
    ASSERT_TRUE(texture->Load());
    ExpectShape(kGFXTextureFormatRGB8, 8, 4, 1, 4);

    // Level1/Cloud is looked for under Level1/, alternative root first, in the table's order ("gxt" and "tpl" have
    // no reader to open them). Without a file: success, an empty texture and, without an alternative root,
    // nothing logged.
    ServedFiles served;
    texture->SetName(String("Level1/Cloud"));
    std::vector<std::string> expected;
    for (const std::string& root : {alternative.Root() + "/", folder.Root() + "/"}) {
        for (const char* extension : {"pvr", "etc", "atc", "ddz", "dds", "jpg", "tga"}) {
            expected.push_back(root + "Level1/Resources/Textures/Cloud." + extension);
        }
    }
    ASSERT_TRUE(texture->Load());
    EXPECT_EQ(served.Asked(), expected);
    EXPECT_EQ(texture->GetFormat(), 0u);
    Kernel::GetInstance()->SetAlternativeRoot(String());
    served.ClearAsked();
    LogRecorder log;
    ASSERT_TRUE(texture->Load());
    EXPECT_EQ(served.Asked(), std::vector<std::string>(expected.begin() + 7, expected.end()));
    EXPECT_EQ(texture->GetFormat(), 0u);
    EXPECT_TRUE(log.Get().empty());

    for (const char* name : {"../x", "/etc/x", "a\\b"}) {
        SCOPED_TRACE(name);
        served.ClearAsked();
        texture->SetName(String(name));
        log.Clear();
        EXPECT_FALSE(texture->Load());
        EXPECT_TRUE(served.Asked().empty());
        EXPECT_EQ(log.Warnings().size(), 1u);
    }
}

// --- DDS and DDZ ---

TEST_F(TextureReaders, DDSAndDDZKeepOrRegenerateTheirLevelsAndAgreeByteForByte) {
    const uint32_t side = 256;
    // A8R8G8B8: the stored levels below the first are zeros; the creation makes them again from level 0.
    std::vector<uint8_t> argb(GetTextureFormatChainBytes(kGFXTextureFormatRGBA8, side, side, 9), 0);
    const std::vector<uint8_t> level0 = Pattern(side * side * 4, 3);
    std::copy(level0.begin(), level0.end(), argb.begin());
    std::vector<uint8_t> rgbaLevel0 = level0;
    for (size_t i = 0; i < rgbaLevel0.size(); i += 4) std::swap(rgbaLevel0[i], rgbaLevel0[i + 2]);
    const std::vector<uint8_t> generated = HalvingChain(rgbaLevel0, side, side, 4);

    ASSERT_TRUE(texture->LoadDDS(String(Write("Argb.dds", DDSFile(ARGBHeader(side, 9), argb)).c_str())));
    ExpectShape(kGFXTextureFormatRGBA8, side, side, 1, 9);
    EXPECT_EQ(Copy(generated.size()), generated);
    ASSERT_TRUE(texture->LoadDDZ(String(Write("Argb.ddz", DDZFile(ARGBHeader(side, 9), argb)).c_str())));
    ExpectShape(kGFXTextureFormatRGBA8, side, side, 1, 9);
    EXPECT_EQ(Copy(generated.size()), generated);

    // DXT5 on a device that samples it: the stored chain goes to the driver as it is.
    SetCaps([](GFXDeviceCaps& caps) { caps.hasDXTCompression = 1; });
    const std::vector<uint8_t> dxt5 = Pattern(GetTextureFormatChainBytes(kGFXTextureFormatDXT5, side, side, 9), 4);
    ASSERT_TRUE(texture->LoadDDS(String(Write("Dxt.dds", DDSFile(DXT5Header(side, 9), dxt5)).c_str())));
    ExpectShape(kGFXTextureFormatDXT5, side, side, 1, 9);
    EXPECT_EQ(Copy(dxt5.size()), dxt5);
    ASSERT_TRUE(texture->LoadDDZ(String(Write("Dxt.ddz", DDZFile(DXT5Header(side, 9), dxt5)).c_str())));
    ExpectShape(kGFXTextureFormatDXT5, side, side, 1, 9);
    EXPECT_EQ(Copy(dxt5.size()), dxt5);
}

// A volume file (depth flag, volume caps, two or more slices) gives a volume texture of its slices and one level;
// the depth flag alone, or one slice, a flat texture; a body short of a slice nothing.
TEST_F(TextureReaders, DDSVolumesKeepTheirSlices) {
    const uint32_t side = 8;
    DDSHeader volume;
    volume.width = volume.height = side;
    volume.flags = 0x1007u | 0x8u | 0x800000u;
    volume.pitch = side * 3;
    volume.mipCount = 4;
    volume.pixelFlags = 0x40;
    volume.bitCount = 24;
    volume.depth = 2;
    volume.caps2 = 0x200000u;
    const std::vector<uint8_t> slices = Pattern(side * side * 3 * 2, 7);
    std::vector<uint8_t> rgb = slices;
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    ASSERT_TRUE(texture->LoadDDS(String(Write("Volume.dds", DDSFile(volume, slices)).c_str())));
    ExpectShape(kGFXTextureFormatRGB8, side, side, 2, 1);
    EXPECT_EQ(Copy(rgb.size()), rgb);

    DDSHeader flat = volume;
    flat.caps2 = 0;
    flat.mipCount = 1;
    ASSERT_TRUE(texture->LoadDDS(String(Write("Flat.dds", DDSFile(flat, slices)).c_str())));
    ExpectShape(kGFXTextureFormatRGB8, side, side, 1, 1);
    DDSHeader single = volume;
    single.depth = 1;
    single.mipCount = 1;
    ASSERT_TRUE(texture->LoadDDS(String(Write("Single.dds", DDSFile(single, slices)).c_str())));
    ExpectShape(kGFXTextureFormatRGB8, side, side, 1, 1);

    LogRecorder log;
    const std::vector<uint8_t> oneSlice(slices.begin(), slices.begin() + slices.size() / 2);
    const std::string path = Write("Short.dds", DDSFile(volume, oneSlice));
    EXPECT_FALSE(texture->LoadDDS(String(path.c_str())));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{Format(kShortData, path)});
}

TEST_F(TextureReaders, DDSRefusesOtherKindsAndFilesShorterThanTheirHeaderSays) {
    const char* const kKinds =
        "The file \"%s\" doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, or DXT5 !";
    DDSHeader dxt2 = DXT5Header(16, 1);
    dxt2.fourCC = "DXT2";
    DDSHeader oneBitAlpha = ARGBHeader(16, 1);
    oneBitAlpha.bitCount = 16;
    oneBitAlpha.alphaMask = 0x8000;
    DDSHeader fourBitAlpha = oneBitAlpha;
    fourBitAlpha.alphaMask = 0xF000;
    const std::vector<uint8_t> data = Pattern(16 * 16 * 4, 5);
    const std::vector<uint8_t> dxt5 = Pattern(GetTextureFormatChainBytes(kGFXTextureFormatDXT5, 256, 256, 9), 6);
    const std::vector<uint8_t> half(dxt5.begin(), dxt5.begin() + dxt5.size() / 2);
    const struct {
        const char* name;
        std::string bytes;
        bool compressed;
        bool loads;
        std::string warning;  // with the path for %s; empty: none
    } cases[] = {
        {"DXT2", DDSFile(dxt2, data), false, false, kKinds},
        {"16-bit alpha mask 0x8000", DDSFile(oneBitAlpha, data), false, false, kKinds},
        {"DDZ A4R4G4B4, not in its message", DDZFile(fourBitAlpha, data), true, true, ""},
        {"not DDS", "XXXX" + DDSFile(dxt2, data).substr(4), false, false,
         "The file \"%s\" doesn't appear to be a valid .dds file !"},
        {"not DDZ", DDSFile(dxt2, data), true, false, "The file \"%s\" doesn't appear to be a valid .ddz file !"},
        {"levels promised, half present", DDSFile(DXT5Header(256, 9), half), false, false, kShortData},
        {"DDZ levels promised, half present", DDZFile(DXT5Header(256, 9), half), true, false, kShortData},
        {"DDZ ending inside its header", DDZFile(DXT5Header(256, 9), dxt5).substr(0, 100), true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.compressed ? "Case.ddz" : "Case.dds", c.bytes);
        texture->Reset();
        LogRecorder log;
        const String file(path.c_str());
        const bool loaded = c.compressed ? texture->LoadDDZ(file) : texture->LoadDDS(file);
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(texture->GetFormat() != 0, c.loads);
        EXPECT_EQ(log.Warnings(), c.warning.empty() ? std::vector<std::string>()
                                                    : std::vector<std::string>{Format(c.warning.c_str(), path)});
    }
}

// --- TGA ---

TEST_F(TextureReaders, TGAIsSizedToPowersOfTwoWithinTheLimit) {
    std::string path = Write("Wide.tga", TGAFile(300, 200, 3, Pattern(300 * 200 * 3, 7), true));
    LogRecorder log;
    ASSERT_TRUE(texture->LoadTGA(String(path.c_str())));
    ExpectShape(kGFXTextureFormatRGB8, 512, 256, 1, 10);
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Resizing texture '" + path + "' from 300x200 to 512x256"});

    SetCaps([](GFXDeviceCaps& caps) { caps.maxTextureSize = 4096; });
    path = Write("Long.tga", TGAFile(5000, 100, 3, Pattern(5000 * 100 * 3, 8), true));
    ASSERT_TRUE(texture->LoadTGA(String(path.c_str())));
    ExpectShape(kGFXTextureFormatRGB8, 4096, 128, 1, 13);
}

TEST_F(TextureReaders, TGAOriginsAndEncodingsGiveThePicture) {
    const uint32_t width = 8;
    const uint32_t height = 4;
    const std::vector<uint8_t> picture = Pattern(width * height * 4, 9);  // bottom row first
    const std::string bottomFirst = TGAFile(width, height, 4, picture, false);
    // The same picture stored top row first, with bit 5 of the descriptor set.
    std::string topFirst = bottomFirst.substr(0, 18);
    topFirst[17] = static_cast<char>(topFirst[17] | 0x20);
    for (uint32_t row = height; row-- > 0;) topFirst += bottomFirst.substr(18 + row * width * 4, width * 4);
    for (const std::string& bytes : {bottomFirst, topFirst, TGAFile(width, height, 4, picture, true)}) {
        ASSERT_TRUE(texture->LoadTGA(String(Write("Origin.tga", bytes).c_str())));
        ExpectShape(kGFXTextureFormatRGBA8, width, height, 1, 4);
        EXPECT_EQ(Copy(picture.size()), picture);
    }

    // A file that ends before its pixels do is refused, raw or run-length.
    for (const std::string& bytes : {bottomFirst, TGAFile(width, height, 4, picture, true)}) {
        const std::string path = Write("Cut.tga", bytes.substr(0, bytes.size() - 5));
        LogRecorder log;
        EXPECT_FALSE(texture->LoadTGA(String(path.c_str())));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{Format(kShortData, path)});
    }
}

TEST_F(TextureReaders, TGAVolumeBlockStacksSlicesOnlyWithTheFooter) {
    const std::string path = Write("Volume.tga", TGAFile(64, 256, 3, Pattern(64 * 256 * 3, 10), false));
    ASSERT_TRUE(ImageUtils::TagTGAFile(path.c_str(), 4));
    ASSERT_TRUE(texture->LoadTGA(String(path.c_str())));
    ExpectShape(kGFXTextureFormatRGB8, 64, 64, 4, 1);

    std::string unsigned_ = folder.Read("Resources/Textures/Volume.tga");
    unsigned_[unsigned_.size() - 18] = 'X';  // "TRUEVISION-XFILE." no more
    ASSERT_TRUE(texture->LoadTGA(String(Write("Volume.tga", unsigned_).c_str())));
    ExpectShape(kGFXTextureFormatRGB8, 64, 256, 1, 9);
}

// --- JPEG ---

// A grey-scale JPEG through the JPEG library itself (the image utilities write colour ones only).
std::string GreyJPGFile(uint32_t width, uint32_t height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(width, 0x80);
    while (info.next_scanline < height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

// Runs the factory's pending list until it empties.
bool DrainPending(ResourceFactory* factory) {
    return TestFixtures::WaitUntil([factory] { return factory->UpdatePendingResources() == 0; });
}

TEST_F(TextureReaders, JPGDecodesOnItsThreadAndIsCreatedFromThePendingList) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const std::string jpg = JPGFile(100, 60, Pattern(100 * 60 * 3, 11));
    std::vector<uint8_t> expected(128 * 64 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(reinterpret_cast<const uint8_t*>(jpg.data()), uint32_t(jpg.size()), 128, 64,
                                      expected.data()));
    const std::string path = Write("Photo.jpg", jpg);
    ASSERT_TRUE(texture->LoadJPG(String(path.c_str())));
    EXPECT_EQ(texture->GetFormat(), 0u);
    ASSERT_TRUE(DrainPending(factory));
    EXPECT_FALSE(texture->IsLoadingInBackground());
    ExpectShape(kGFXTextureFormatRGB8, 128, 64, 1, 8);
    EXPECT_EQ(Copy(expected.size()), expected);

    // A reset waits for the decode; the pending entry then completes with nothing left to do.
    const std::string big = Write("Big.jpg", JPGFile(512, 512, Pattern(512 * 512 * 3, 12)));
    ASSERT_TRUE(texture->LoadJPG(String(big.c_str())));
    texture->Reset();
    EXPECT_FALSE(texture->IsLoadingInBackground());
    EXPECT_EQ(texture->GetFormat(), 0u);
    ASSERT_TRUE(DrainPending(factory));
    EXPECT_EQ(texture->GetFormat(), 0u);

    // A creation during the decode waits for it too, and the decode never completes over it.
    ASSERT_TRUE(texture->LoadJPG(String(big.c_str())));
    ASSERT_TRUE(texture->Create(4, 4, 1, kGFXTextureUsageStatic, 0, 0, nullptr, 0, 1));
    ASSERT_TRUE(DrainPending(factory));
    ExpectShape(r.device->GetCaps().defaultRGBAFormat, 4, 4, 1, 1);

    // Grey-scale is refused without a message.
    LogRecorder log;
    EXPECT_FALSE(texture->LoadJPG(String(Write("Grey.jpg", GreyJPGFile(16, 16)).c_str())));
    EXPECT_FALSE(texture->IsLoadingInBackground());
    EXPECT_TRUE(log.Warnings().empty());

    // Above the device's limit the size is halved as a TGA's is, so the creation does not fail.
    SetCaps([](GFXDeviceCaps& caps) { caps.maxTextureSize = 64; });
    ASSERT_TRUE(texture->LoadJPG(String(path.c_str())));
    ASSERT_TRUE(DrainPending(factory));
    ExpectShape(kGFXTextureFormatRGB8, 64, 64, 1, 7);
}

// Many JPEG textures share the installed decoder pool (no thread of their own), and one pending-list update
// completes every decode that has ended.
TEST_F(TextureReaders, ManyJPGTexturesShareTheDecoderPoolAndCompleteInOneUpdate) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    ImageUtils::DecoderPool* pool = ImageUtils::DecoderPool::GetInstalled();
    ASSERT_NE(pool, nullptr);
    const std::string path = Write("Many.jpg", JPGFile(256, 256, Pattern(256 * 256 * 3, 21)));
    const int32_t before = Thread::GetRunningThreadCount() - static_cast<int32_t>(pool->GetStartedWorkerCount());
    std::vector<GFXTexture*> textures;
    for (int i = 0; i < 16; ++i) {
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXTexture::Create(&resource));
        textures.push_back(static_cast<GFXTexture*>(resource));
        ASSERT_TRUE(textures.back()->LoadJPG(String(path.c_str())));
        EXPECT_LE(Thread::GetRunningThreadCount() - before, static_cast<int32_t>(pool->GetWorkerCount()));
    }
    ASSERT_TRUE(pool->WaitUntilIdle(30000));
    EXPECT_EQ(factory->UpdatePendingResources(), 0u);
    for (GFXTexture* loaded : textures) {
        EXPECT_FALSE(loaded->IsLoadingInBackground());
        EXPECT_EQ(loaded->GetFormat(), kGFXTextureFormatRGB8);
        EXPECT_EQ(loaded->GetWidth(), 256u);
        loaded->Release();
    }
}

// --- PVR, ETC and ATC ---

TEST_F(TextureReaders, BlockFormatsAreRefusedAtOnceWithoutTheirCapsAndReadWithThem) {
    UseNULLDriver();
    const std::vector<uint8_t> pvrtc4 = Pattern(16 * 16 / 2 + 32, 13);  // 16 x 16 and 8 x 8 levels
    const std::vector<uint8_t> pvrtc2 = Pattern(16 * 8 / 4, 14);        // 16 x 8
    const std::vector<uint8_t> etc1 = Pattern(4 * 8, 15);               // 8 x 8
    const std::vector<uint8_t> atcRGB = Pattern(32 + 8, 16);            // 8 x 8 and 4 x 4
    const std::vector<uint8_t> atcRGBA = Pattern(64 + 16, 17);
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
        uint32_t format, width, height, mips;
        const std::vector<uint8_t>* data;
    } cases[] = {
        {"PVR 3, PVRTC 4 bpp RGBA, 2 levels", "pvr", PVR3File(3, 16, 16, 2, "meta", pvrtc4), 21, 16, 16, 2, &pvrtc4},
        {"PVR 3, PVRTC 2 bpp RGB", "pvr", PVR3File(0, 16, 8, 1, "", pvrtc2), 18, 16, 8, 1, &pvrtc2},
        {"legacy PVR, type 25 with alpha, 1 level below", "pvr", PVRLegacyFile(25, 16, 16, 1, 0xFF, pvrtc4), 21, 16,
         16, 2, &pvrtc4},
        {"legacy PVR, type 12, no level below", "pvr", PVRLegacyFile(12, 16, 8, 0, 0, pvrtc2), 18, 16, 8, 1, &pvrtc2},
        {"PVR 3, ETC1", "etc", PVR3File(6, 8, 8, 1, "", etc1), 23, 8, 8, 1, &etc1},
        {"legacy PVR, ETC1", "etc", PVRLegacyFile(0x36, 8, 8, 0, 0, etc1), 23, 8, 8, 1, &etc1},
        {"ATC RGB, 2 levels", "atc",
         ATCFile(0x8C92, 8, 8, {{atcRGB.begin(), atcRGB.begin() + 32}, {atcRGB.begin() + 32, atcRGB.end()}}), 29, 8,
         8, 2, &atcRGB},
        {"ATC RGBA, 2 levels", "atc",
         ATCFile(0x8C93, 8, 8, {{atcRGBA.begin(), atcRGBA.begin() + 64}, {atcRGBA.begin() + 64, atcRGBA.end()}}),
         30, 8, 8, 2, &atcRGBA},
    };
    ServedFiles served;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("Served/Case.") + c.extension;
        served.Serve(path, c.bytes);
        // As under the OpenGL driver's caps, without the block formats the file is not even opened.
        SetCaps([](GFXDeviceCaps& caps) {
            caps.hasPVRTCCompression = caps.hasETCCompression = caps.hasATCCompression = 0;
        });
        served.ClearAsked();
        EXPECT_FALSE(texture->LoadFromFile(String(path.c_str())));
        EXPECT_TRUE(served.Asked().empty());

        ForceBlockFormats();
        LogRecorder log;
        ASSERT_TRUE(texture->LoadFromFile(String(path.c_str())));
        ExpectShape(c.format, c.width, c.height, 1, c.mips);
        EXPECT_EQ(Copy(c.data->size()), *c.data);
        EXPECT_TRUE(log.Warnings().empty());
    }
}

TEST_F(TextureReaders, BlockFormatContainersRefuseWhatTheyCannotRead) {
    UseNULLDriver();
    ForceBlockFormats();
    const std::vector<uint8_t> pvrtc4 = Pattern(16 * 16 / 2, 18);
    std::string noTag = PVRLegacyFile(13, 16, 16, 0, 0, pvrtc4);
    noTag[44] = 'X';
    std::string noIdentifier = ATCFile(0x8C92, 8, 8, {Pattern(32, 19)});
    noIdentifier[1] = 'X';
    // 16 x 16 ATC RGBA (256 block bytes) whose first level counts more bytes than the buffer holds.
    std::string overLong = ATCFile(0x8C93, 16, 16, {Pattern(256, 20)});
    Put32(overLong, 64, 16 * 16 * 4 * 2 + 4);
    overLong += std::string(16 * 16 * 8, '\0');
    // Metadata of 65535 bytes, then only the level's 128 bytes.
    std::string metadataPastTheEnd = PVR3File(3, 16, 16, 1, "", pvrtc4);
    Put32(metadataPastTheEnd, 48, 0xFFFF);
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
        const char* warning;  // null: none
    } cases[] = {
        {"PVR with ETC1", "pvr", PVR3File(6, 8, 8, 1, "", Pattern(32, 1)),
         "The file \"%s\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !"},
        {"ETC with PVRTC", "etc", PVR3File(3, 16, 16, 1, "", pvrtc4),
         "The file \"%s\" doesn't appear to be compressed using ETC1 !"},
        {"legacy PVR without its tag", "pvr", noTag, "The file \"%s\" doesn't appear to be a valid .pvr file !"},
        {"legacy ETC without its tag", "etc", noTag, "The file \"%s\" doesn't appear to be a valid .etc file !"},
        {"ATC without the KTX identifier", "atc", noIdentifier,
         "The file \"%s\" doesn't appear to be a valid .atc file !"},
        {"ATC of another internal format", "atc", ATCFile(0x83F1, 8, 8, {Pattern(32, 2)}),
         "The file \"%s\" doesn't appear to be compressed using ATC !"},
        {"PVR 3 metadata past the end", "pvr", metadataPastTheEnd, kShortData},
        {"legacy PVR data size past the end", "pvr", PVRLegacyFile(13, 16, 16, 0, 0, pvrtc4).substr(0, 52 + 64),
         kShortData},
        {"ATC level past its buffer", "atc", overLong, kShortData},
        {"PVR of 52 bytes", "pvr", PVR3File(3, 16, 16, 1, "", {}), nullptr},
        {"ATC of 64 bytes", "atc", ATCFile(0x8C92, 8, 8, {}), nullptr},
    };
    ServedFiles served;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("Served/Refused.") + c.extension;
        served.Serve(path, c.bytes);
        LogRecorder log;
        EXPECT_FALSE(texture->LoadFromFile(String(path.c_str())));
        EXPECT_EQ(texture->GetFormat(), 0u);
        EXPECT_EQ(log.Warnings(),
                  c.warning == nullptr ? std::vector<std::string>()
                                       : std::vector<std::string>{Format(c.warning, path)});
    }
}

// --- Mutated files ---

TEST_F(TextureReaders, MutatedFilesOfEveryReaderAreReadSafely) {
    UseNULLDriver();
    ForceBlockFormats();
    SetCaps([](GFXDeviceCaps& caps) { caps.hasDXTCompression = 1; });
    const std::vector<uint8_t> dxt1 = Pattern(GetTextureFormatChainBytes(kGFXTextureFormatDXT1, 16, 16, 5), 21);
    DDSHeader dxt1Header = DXT5Header(16, 5);
    dxt1Header.fourCC = "DXT1";
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"tga", TGAFile(16, 8, 4, Pattern(16 * 8 * 4, 22), true)},
        {"tga", TGAFile(12, 8, 3, Pattern(12 * 8 * 3, 23), false)},
        {"dds", DDSFile(dxt1Header, dxt1)},
        {"dds", DDSFile(ARGBHeader(8, 4), Pattern(GetTextureFormatChainBytes(3, 8, 8, 4), 24))},
        {"ddz", DDZFile(DXT5Header(16, 5), Pattern(GetTextureFormatChainBytes(13, 16, 16, 5), 25))},
        {"pvr", PVR3File(3, 16, 16, 2, "meta", Pattern(160, 26))},
        {"pvr", PVRLegacyFile(24, 16, 16, 1, 1, Pattern(96, 27))},
        {"etc", PVR3File(6, 8, 8, 2, "", Pattern(40, 28))},
        {"atc", ATCFile(0x8C93, 8, 8, {Pattern(64, 29), Pattern(16, 30)})},
    };
    std::mt19937 random(44);
    ServedFiles served;
    const uint32_t kMutationsPerSeed = 1000;
    for (const auto& seed : seeds) {
        const std::string path = std::string("Served/Mutated.") + seed.first;
        for (uint32_t i = 0; i < kMutationsPerSeed; ++i) {
            std::string bytes = seed.second;
            const uint32_t header = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 132));
            switch (random() % 4) {
                case 0:  // a few bytes of the header changed
                    for (uint32_t n = 1 + random() % 4; n-- > 0;) bytes[random() % header] = char(random());
                    break;
                case 1: {  // a header word set to an edge value
                    static const uint32_t kEdges[] = {0, 1, 3, 0x7FFF, 0x10000, 0x80000000u, 0xFFFFFFFFu};
                    Put32(bytes, (random() % (header / 4)) * 4, random() % 2 ? kEdges[random() % 7] : random());
                    break;
                }
                case 2:  // cut short
                    bytes.resize(random() % bytes.size());
                    break;
                default:  // a byte anywhere, and junk after the end
                    bytes[random() % bytes.size()] = char(random());
                    bytes += std::string(random() % 64, char(random()));
                    break;
            }
            served.Serve(path, bytes);
            texture->LoadFromFile(String(path.c_str()));
        }
    }
}

}  // namespace

}  // namespace GFXTextureReadersTestFile
