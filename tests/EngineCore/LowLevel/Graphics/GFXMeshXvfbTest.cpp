// A mesh, its material and the material's texture packed by the project's pack writer, mounted, and loaded through
// the resource factory under the test's own Xvfb with Mesa.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "MeshFileFixtures.h"
#include "TextureFileFixtures.h"

namespace {

using namespace Nalvora::EngineCore;
using GLTestSupport::XvfbDisplay;
using MeshFileFixtures::Bytes;
using ResourceTestSupport::Header;
using TestFixtures::TempFolder;

TEST(GFXMeshXvfb, APackedMeshMaterialAndTextureLoadThroughTheFactory) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    TempFolder folder;
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetHomePath(String(folder.Root().c_str()));

    // A quad of two triangles in the unit square, a material showing "Brick", and the texture.
    const std::string mesh = Bytes()
                                 .Raw(Header("NcX", 10))
                                 .U32(0)
                                 .Floats({0.5f, 0.5f, 0, 0.7071f, 0, 0, 0, 1, 1, 0})
                                 .U32(1)
                                 .U32(GFXMeshSubset::kFlagIndexed)
                                 .U32(kGFXPrimitiveTriangleList)
                                 .Raw(MeshFileFixtures::Format1Record({{0, 0, 0, 0, 0, 1, 0, 0},
                                                                       {1, 0, 0, 0, 0, 1, 1, 0},
                                                                       {1, 1, 0, 0, 0, 1, 1, 1},
                                                                       {0, 1, 0, 0, 0, 1, 0, 1}}))
                                 .Raw(MeshFileFixtures::Index16Record({0, 1, 2, 0, 2, 3}))
                                 .Floats({0, 0, 0, 1, 1, 0});
    const std::string material = Bytes()
                                     .Raw(Header("NcX", 22))
                                     .U8(1)
                                     .Floats({1, 1, 1, 1})
                                     .U32(kMaterialFlagEffectMap0Texture | kMaterialFlagDepthWrite)
                                     .U32(0x101)
                                     .U32(0xFF000000u).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFF000000u)
                                     .U8(0).U8(255).U8(127).U8(0).U8(0).U8(0)
                                     .F32(1)
                                     .U8(0).U8(1)
                                     .Str("Brick")
                                     .U32(0);
    const std::vector<uint8_t> pixels = TextureFileFixtures::Pattern(8 * 8 * 4, 7);
    const std::string tga = TextureFileFixtures::TGAFile(8, 8, 4, pixels, true);
    PakTestSupport::InstalledFileManager manager;
    const std::string packPath = folder.Path("Game.vxk");
    ASSERT_TRUE(PakTestSupport::WriteBytes(
        packPath, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB,
                                            {{"Resources/Meshes/Quad.msh", PakTestSupport::ToBytes(mesh)},
                                             {"Resources/Materials/Wall.mat", PakTestSupport::ToBytes(material)},
                                             {"Resources/Textures/Brick.tga", PakTestSupport::ToBytes(tga)}})));
    PakFile* pack = PakTestSupport::OpenPack(packPath);
    ASSERT_NE(pack, nullptr);
    manager->MountPack(pack);

    ResourceFactory factory;
    kernel->SetResourceFactoryForTests(&factory);
    auto device = std::make_unique<GFXDevice>();
    kernel->SetGraphicDeviceForTests(device.get());
    ASSERT_TRUE(GFXDeviceTestSupport::OpenGLDevice(*device));

    GFXMaterial* wall = static_cast<GFXMaterial*>(factory.GetResource(kResourceTypeMaterial, String("Wall")));
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetMapKind(GFXMaterial::kEffectMap0), kGFXMapTexture);
    const GFXTexture* brick = wall->GetEffectMap0Texture(0.0f);
    ASSERT_NE(brick, nullptr);
    EXPECT_STREQ(brick->GetName().GetBuffer(), "Brick");
    EXPECT_EQ(brick->GetWidth(), 8u);
    EXPECT_NE(brick->GetGPUName(), 0u);
    EXPECT_EQ(wall->GetDiffuseColor(), 0xFFFFFFFFu);

    GFXMesh* quad = static_cast<GFXMesh*>(factory.GetResource(kResourceTypeMesh, String("Quad")));
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->GetSubsetCount(), 1u);
    const GFXMeshSubset* subset = quad->GetSubset(0);
    ASSERT_NE(subset->GetVertexBuffer(), nullptr);
    EXPECT_EQ(subset->GetVertexBuffer()->GetVertexCount(), 4u);
    EXPECT_NE(subset->GetVertexBuffer()->GetGPUBuffer(), 0u);
    ASSERT_NE(subset->GetIndexBuffer(), nullptr);
    EXPECT_EQ(subset->GetIndexBuffer()->GetIndexCount(), 6u);
    EXPECT_NE(subset->GetIndexBuffer()->GetGPUBuffer(), 0u);
    EXPECT_EQ(subset->GetIndexBuffer()->GetMaxIndex(), 3u);
    EXPECT_FLOAT_EQ(quad->GetBoundingBox().max.x, 1.0f);

    quad->Release();
    wall->Release();
    device->Shutdown();
    kernel->SetGraphicDeviceForTests(nullptr);
    kernel->SetResourceFactoryForTests(nullptr);
    PakTestSupport::DeletePakFile(pack);
    kernel->SetHomePath(String());
}

}  // namespace
