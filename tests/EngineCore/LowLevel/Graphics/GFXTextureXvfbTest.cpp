// A texture file for real, under the test's own Xvfb with Mesa: a TGA packed by the project's pack writer, mounted,
// loaded through the resource factory and read back from the GPU with its pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TextureFileFixtures.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>

namespace GFXTextureXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GLTestSupport::XvfbDisplay;
using TestFixtures::TempFolder;

TEST(GFXTextureXvfb, APackedTGALoadsThroughTheFactoryAndReadsBackFromTheGPU) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    TempFolder folder;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetHomePath(String(folder.Root().c_str()));

    const std::vector<uint8_t> pixels = TextureFileFixtures::Pattern(16 * 8 * 4, 31);  // R, G, B, A, bottom row first
    const std::string tga = TextureFileFixtures::TGAFile(16, 8, 4, pixels, true);
    PakTestSupport::InstalledFileManager manager;
    const std::string packPath = folder.Path("Game.vxk");
    ASSERT_TRUE(PakTestSupport::WriteBytes(
        packPath, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB,
                                            {{"Resources/Textures/Brick.tga", PakTestSupport::ToBytes(tga)}})));
    PakFile* pack = PakTestSupport::OpenPack(packPath);
    ASSERT_NE(pack, nullptr);
    manager->MountPack(pack);

    ResourceFactory factory;
    kernel->SetResourceFactoryForTests(&factory);
    auto device = std::make_unique<GFXDevice>();
    kernel->SetGraphicDeviceForTests(device.get());
    ASSERT_TRUE(GFXDeviceTestSupport::OpenGLDevice(*device));
    // The driver would compress the pixels (lossily) where it can: this load keeps them as they are.
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasDXTCompression = 0;
    device->SetCapsForTests(caps);

    GFXTexture* texture = static_cast<GFXTexture*>(factory.GetResource(kResourceTypeTexture, String("Brick")));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), uint32_t(kGFXTextureFormatRGBA8));
    EXPECT_EQ(texture->GetWidth(), 16u);
    EXPECT_EQ(texture->GetHeight(), 8u);
    std::vector<uint8_t> read(pixels.size(), 0xEE);
    glBindTexture(GL_TEXTURE_2D, texture->GetGPUName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, pixels);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    texture->Release();
    device->Shutdown();
    kernel->SetGraphicDeviceForTests(nullptr);
    kernel->SetResourceFactoryForTests(nullptr);
    PakTestSupport::DeletePakFile(pack);
    kernel->SetHomePath(String());
}

}  // namespace

}  // namespace GFXTextureXvfbTestFile
