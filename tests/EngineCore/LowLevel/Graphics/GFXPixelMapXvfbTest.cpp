// A pixel map for real, under the test's own Xvfb with Mesa: painted on the processor, uploaded by one unlock and
// read back from its texture, on an RGBA8 and on a BGRA8 texture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>

namespace GFXPixelMapXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GLTestSupport::XvfbDisplay;

TEST(GFXPixelMapXvfb, APaintedHalfReadsBackFromTheTextureAfterOneUnlock) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory factory;
    kernel->SetResourceFactoryForTests(&factory);
    auto device = std::make_unique<GFXDevice>();
    kernel->SetGraphicDeviceForTests(device.get());
    ASSERT_TRUE(GFXDeviceTestSupport::OpenGLDevice(*device));

    for (const uint32_t format : {uint32_t(kGFXTextureFormatRGBA8), uint32_t(kGFXTextureFormatBGRA8)}) {
        SCOPED_TRACE(format);
        GFXDeviceCaps caps = device->GetCaps();
        caps.defaultRGBAFormat = format;
        device->SetCapsForTests(caps);
        GFXPixelMap* map = static_cast<GFXPixelMap*>(factory.NewResource(kResourceTypePixelMap));
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->SetSize(64, 64));
        ASSERT_EQ(map->GetTexture()->GetFormat(), format);

        // The whole picture green and uploaded, then the left half painted red with one more unlock.
        ASSERT_TRUE(map->Lock());
        map->SetPenMode(GFXPixelMap::kPenModeNone);
        map->SetFillMode(GFXPixelMap::kFillModeSolid);
        map->SetBlendMode(GFXPixelMap::kBlendModeReplace);
        map->SetFillColor(0x00FF00FFu);
        map->DrawRectangle(0, 0, 63, 63);
        map->Unlock(true);
        ASSERT_TRUE(map->Lock());
        map->SetFillColor(0xFF000080u);
        map->DrawRectangle(0, 0, 31, 63);
        map->Unlock(true);

        std::vector<uint8_t> read(64 * 64 * 4, 0xEE);
        glBindTexture(GL_TEXTURE_2D, map->GetTexture()->GetGPUName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (uint32_t y = 0; y < 64; y += 9) {
            for (uint32_t x = 0; x < 64; x += 7) {
                const uint8_t* p = &read[(y * 64 + x) * 4];
                const std::vector<uint8_t> expected = x < 32 ? std::vector<uint8_t>{255, 0, 0, 128}
                                                             : std::vector<uint8_t>{0, 255, 0, 255};
                ASSERT_EQ(std::vector<uint8_t>(p, p + 4), expected) << x << "," << y;
            }
        }
        // In the texture's own order the red pixel is 0, 0, 255, 128 on a BGRA8 texture.
        if (format == kGFXTextureFormatBGRA8) {
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, read.data());
            EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 128}));
        }
        map->Release();
    }

    device->Shutdown();
    kernel->SetGraphicDeviceForTests(nullptr);
    kernel->SetResourceFactoryForTests(nullptr);
}

}  // namespace

}  // namespace GFXPixelMapXvfbTestFile
