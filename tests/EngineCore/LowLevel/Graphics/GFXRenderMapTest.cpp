// Render maps over the recording GL library: sizes from the desired size and the size given, the log line of a
// resize and its repeat, a zero size, the depth texture and frame buffer object and their failures, and the file
// (the default map's bytes, a short file, a load that changes no texture).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXRenderMapTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::KernelGLDevice;
using GFXDeviceTestSupport::Texts;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

// A data root with the render map folder and a recorded OpenGL device the Kernel hands out.
class RenderMaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        // A map named Default is saved as Default.rmp in this folder, and the tests write their
        // own files here for Load to find.
        ASSERT_TRUE(folder.MakeFolder("Resources/RenderMaps"));
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
        r = std::make_unique<KernelGLDevice>();
        ASSERT_TRUE(r->opened);
    }
    // The maps go first, while the device that made their textures and frame buffer objects still
    // exists. The home path is cleared last, because the Kernel outlives the fixture and would
    // otherwise keep pointing at this test's temporary folder.
    void TearDown() override {
        for (GFXRenderMap* map : maps) map->Release();
        r.reset();
        Kernel::GetInstance()->SetHomePath(String());
    }
    // The reference that Create hands out stays in maps and TearDown gives it back, so a test must
    // not release the map itself.
    GFXRenderMap* New(const char* name = "") {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXRenderMap::Create(&resource));
        GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
        map->SetName(String(name));
        maps.push_back(map);
        return map;
    }
    // The magic follows the flavour of the first map made, so a test that compares saved bytes
    // calls New before this. With no map yet it falls back to NcX.
    std::string Header() const {
        const char* magic = maps.empty() || maps[0]->GetFileFlavour() == kResourceFileFlavourX ? "NcX"
                            : maps[0]->GetFileFlavour() == kResourceFileFlavourI           ? "NcI"
                                                                                           : "NcP";
        return ResourceTestSupport::Header(magic, 1);
    }

    TempFolder folder;
    std::unique_ptr<KernelGLDevice> r;
    std::vector<GFXRenderMap*> maps;
};

// Zero gives 1 rather than 0, and 65535 gives 32768, the largest power of two that 16 bits hold.
TEST(RenderMapPowerOfTwo, FloorsToThePowerOfTwoAtOrBelow) {
    const struct {
        uint16_t in, out;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {256, 256}, {600, 512}, {1025, 1024}, {65535, 32768}};
    for (const auto& c : cases) EXPECT_EQ(GFXRenderMap::FloorPowerOfTwo(c.in), c.out) << c.in;
}

TEST_F(RenderMaps, ANewMapHasAColourTextureWithoutStorageAndIsSaveable) {
    GFXRenderMap* map = New();
    ASSERT_NE(map->GetColorTexture(), nullptr);
    EXPECT_EQ(map->GetColorTexture()->GetWidth(), 0u);
    EXPECT_EQ(map->GetDepthTexture(), nullptr);
    // Name 0 stands for no frame buffer object throughout these tests.
    EXPECT_EQ(map->GetFBO(), 0u);
    EXPECT_EQ(map->GetDesiredWidth(), 256u);
    EXPECT_EQ(map->GetDesiredHeight(), 256u);
    EXPECT_TRUE(map->HasFlag(kResourceFlagSaveable));
}

TEST_F(RenderMaps, ResizeTakesTheDesiredSizeLimitedByThePowerOfTwoOfTheSizeGiven) {
    // Each side is floored on its own and then capped by the desired 256: 200 x 150 gives 128 x
    // 128, while 300 x 1000 floors to 256 x 512 and the cap makes it 256 x 256. The one map goes
    // through all the cases, so it also has to grow back from 128 to 256.
    GFXRenderMap* map = New();
    const struct {
        uint16_t width, height, expectedWidth, expectedHeight;
    } cases[] = {{800, 600, 256, 256}, {200, 150, 128, 128}, {300, 1000, 256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(map->Resize(c.width, c.height));
        EXPECT_EQ(map->GetColorTexture()->GetWidth(), c.expectedWidth);
        EXPECT_EQ(map->GetColorTexture()->GetHeight(), c.expectedHeight);
        ASSERT_NE(map->GetDepthTexture(), nullptr);
        EXPECT_EQ(map->GetDepthTexture()->GetWidth(), c.expectedWidth);
        EXPECT_NE(map->GetFBO(), 0u);
    }
}

TEST_F(RenderMaps, ResizeToDesiredLogsOnceAndAZeroSizeCreatesNothing) {
    GFXRenderMap* map = New("Mirror");
    map->SetDesiredWidth(300);
    map->SetDesiredHeight(200);
    {
        LogRecorder log;
        ASSERT_TRUE(map->ResizeToDesired());
        // The desired size is floored too: 300 becomes 256 and 200 becomes 128. Comparing the
        // whole list proves that this is the only line logged.
        EXPECT_EQ(Texts(log), std::vector<std::string>{"Resized RenderMap 'Mirror' : 256x128 (desired : 300x200)"});
    }
    EXPECT_EQ(map->GetColorTexture()->GetWidth(), 256u);
    EXPECT_EQ(map->GetColorTexture()->GetHeight(), 128u);
    const GFXTexture* texture = map->GetColorTexture();
    const uint32_t fbo = map->GetFBO();
    {
        LogRecorder log;
        // The size is unchanged, so the call succeeds without logging and keeps the same texture
        // object and frame buffer object.
        ASSERT_TRUE(map->ResizeToDesired());
        EXPECT_TRUE(Texts(log).empty());
    }
    EXPECT_EQ(map->GetColorTexture(), texture);
    EXPECT_EQ(map->GetFBO(), fbo);

    GFXRenderMap* empty = New();
    empty->SetDesiredWidth(0);
    empty->SetDesiredHeight(0);
    // Drops the calls recorded while Mirror was resized, so that the count below covers the empty
    // map alone. FloorPowerOfTwo turns 0 into 1, so a zero size has to be caught separately or a 1
    // x 1 texture would appear.
    r->gl.ClearCalls();
    LogRecorder log;
    EXPECT_TRUE(empty->ResizeToDesired());
    EXPECT_TRUE(Texts(log).empty());
    EXPECT_EQ(empty->GetFBO(), 0u);
    EXPECT_EQ(r->gl.CountCalls("glGenTextures"), 0u);
}

TEST_F(RenderMaps, WithoutFrameBufferObjectsOrADepthTextureTheMapIsCopiedInto) {
    GFXDeviceCaps caps = r->device->GetCaps();
    // Resize still succeeds without the capability: it sizes the colour texture and leaves out the
    // depth texture and the frame buffer object.
    caps.hasFramebufferObjects = 0;
    r->device->SetCapsForTests(caps);
    GFXRenderMap* copied = New();
    ASSERT_TRUE(copied->Resize(800, 600));
    EXPECT_EQ(copied->GetColorTexture()->GetWidth(), 256u);
    EXPECT_EQ(copied->GetDepthTexture(), nullptr);
    EXPECT_EQ(copied->GetFBO(), 0u);

    // A frame buffer the driver calls incomplete: a warning, and the map is still usable.
    caps.hasFramebufferObjects = 1;
    r->device->SetCapsForTests(caps);
    r->gl.SetFramebufferStatus(GL_FRAMEBUFFER_UNSUPPORTED_EXT);
    GFXRenderMap* incomplete = New();
    LogRecorder log;
    EXPECT_TRUE(incomplete->Resize(64, 64));
    EXPECT_TRUE(HasLine(Texts(log), "Could not create RenderMap RTT object"));
    EXPECT_EQ(incomplete->GetFBO(), 0u);
    // The depth texture is given up together with the frame buffer object, while the colour
    // texture keeps its 64 x 64 storage.
    EXPECT_EQ(incomplete->GetDepthTexture(), nullptr);
    EXPECT_EQ(incomplete->GetColorTexture()->GetWidth(), 64u);
}

TEST_F(RenderMaps, TheFileKeepsTheFlagsAndTheDesiredSize) {
    GFXRenderMap* map = New("Default");
    ASSERT_TRUE(map->Save(String()));
    // The default map's body, written out by hand: flags 0, desired 256 x 256.
    const std::string body("\x00\x00\x00\x00\x00\x01\x00\x01", 8);
    // The body is four bytes of flags, then width and height as 16-bit values, low byte first: 00
    // 01 is 256. The explicit length of 8 is needed because the text holds zero bytes.
    EXPECT_EQ(folder.Read("Resources/RenderMaps/Default.rmp"), Header() + body);

    // Flags 7, then 00 02 twice, which is 512 x 512.
    ASSERT_TRUE(folder.Write("Resources/RenderMaps/Big.rmp", Header() + std::string("\x07\x00\x00\x00\x00\x02\x00\x02", 8)));
    GFXRenderMap* big = New("Big");
    // Gives the map a 64 x 64 texture before the load, so that the checks below can tell a kept
    // texture from a new one.
    ASSERT_TRUE(big->Resize(64, 64));
    const GFXTexture* texture = big->GetColorTexture();
    ASSERT_TRUE(big->LoadAndNotify());
    EXPECT_EQ(big->GetFlags(), 7u);
    EXPECT_EQ(big->GetDesiredWidth(), 512u);
    EXPECT_EQ(big->GetDesiredHeight(), 512u);
    EXPECT_EQ(big->GetColorTexture(), texture);  // nothing changes before the next resize
    EXPECT_EQ(big->GetColorTexture()->GetWidth(), 64u);

    // A body shorter than 8 bytes fails and keeps the desired size.
    ASSERT_TRUE(folder.Write("Resources/RenderMaps/Big.rmp", Header() + std::string("\x07\x00\x00\x00\x00\x01", 6)));
    LogRecorder log;
    // The six bytes hold the flags and a width of 256 but no height. The width must still be 512
    // afterwards, so a width that was read alone is not applied.
    EXPECT_FALSE(big->Load());
    EXPECT_EQ(big->GetDesiredWidth(), 512u);
    EXPECT_EQ(big->GetDesiredHeight(), 512u);
    EXPECT_TRUE(HasLine(Texts(log), "Render map 'Big' : the file ends before its size"));

    // A name that would leave the data folders reaches no file.
    GFXRenderMap* outside = New("../Big");
    // From the render map folder this name would lead up to Resources/Big.rmp. Loading and saving
    // must each refuse it.
    EXPECT_FALSE(outside->Load());
    EXPECT_FALSE(outside->Save(String()));
}

}  // namespace

}  // namespace GFXRenderMapTestFile
