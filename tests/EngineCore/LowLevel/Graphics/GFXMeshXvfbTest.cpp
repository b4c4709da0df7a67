// A mesh, its material and the material's texture packed by the project's pack writer, mounted, loaded through
// the resource factory under the test's own Xvfb with Mesa, and the mesh's subset drawn by the light passes into a
// frame buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "MeshFileFixtures.h"
#include "TextureFileFixtures.h"

namespace GFXMeshXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GLTestSupport::XvfbDisplay;
using MeshFileFixtures::Bytes;
using ResourceTestSupport::Header;
using TestFixtures::TempFolder;

// Side of the square colour and depth targets in pixels. The sample positions in the test reach up
// to 56 and are picked for 64, so a change here means picking them again.
constexpr uint32_t kTarget = 64;
// Exact in the 16-bit texture the file's pixels load into (5, 6 and 5 bits, the high bits repeated).
constexpr uint8_t kTexel[3] = {99, 65, 66};
// Red is in the top byte: the test joins the bytes it reads back in the order red, green, blue,
// alpha before comparing them with this value.
constexpr uint32_t kClearColor = 0x204060FFu;
// Travels straight away from the viewer: N.L = 1 on the quad, which faces the viewer.
constexpr float kLightDirection[3] = {0.0f, 0.0f, -1.0f};

// The subset drawn alone by the light passes, lit by the light, into the frame buffer, read back.
std::vector<uint8_t> DrawSubset(GFXDevice& device, uint32_t fbo, const GFXTexture* target, GFXMaterial* material,
                                const GFXMeshSubset* subset, const GFXDevice::LightRecord* light) {
    // The 0xEE fill matches neither the clear colour nor the lit texture, so an image returned
    // without any drawing fails the caller's pixel checks instead of passing by chance.
    std::vector<uint8_t> pixels(kTarget * kTarget * 4, 0xEE);
    if (!device.BeginScene(1, 1, 1)) return pixels;
    // When binding fails only the drawing is skipped; the scene that was begun is still ended
    // below.
    if (device.BindFBO(fbo)) {
        device.Clear(1, 1, 1, 0, kClearColor, 1, 1, 1, 1);
        // The light is added on each call and dropped again by ClearLightLists below, so the
        // second call draws with its own light and not with two.
        device.AddLight(light);
        device.SetWorldMatrix(Matrix44(), nullptr);
        device.SetCurrentMaterial(material);
        device.SetCurrentVertexBuffer(subset->GetVertexBuffer());
        device.SetCurrentIndexBuffer(subset->GetIndexBuffer());
        device.SetPrimitiveType(subset->GetPrimitiveType());
        EXPECT_TRUE(device.DrawLightPasses(GFXDeviceContext::GetCurrent(), 0.0f, 0, false));
        // The device is left with no material or buffers set, so nothing drawn later can use the
        // ones of this call, which the caller releases.
        device.SetCurrentMaterial(nullptr);
        device.SetCurrentVertexBuffer(nullptr);
        device.SetCurrentIndexBuffer(nullptr);
        device.ClearLightLists();
        EXPECT_TRUE(device.UnbindFBO());
    }
    EXPECT_TRUE(device.EndScene());
    // Waits until the drawing is done before the texture is read.
    g_gl.glFinish();
    g_gl.glBindTexture(GL_TEXTURE_2D, target->GetGPUName());
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // This call takes no buffer size: it writes the whole of level 0, so the target must be
    // kTarget pixels square to fit the 64 x 64 x 4 = 16384 bytes of pixels. Row 0 is the bottom
    // row, which is why larger rows in the test lie higher in the view.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Runs the whole path from packed bytes to pixels. The files are written into a pack and mounted,
// the material and the mesh are asked for by bare name, and the material brings in its texture
// itself. Only then is the subset drawn, once with generated programs and once with fixed
// function, against the same expected pixels.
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
    // The record refers to its texture just as "Brick", without folder or extension; the load has
    // to find Resources/Textures/Brick.tga from that. The texture flag goes with the map kind
    // checked after loading.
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
    std::vector<uint8_t> pixels;
    // All 64 pixels are equal, so the expected colour does not depend on where or with which
    // filter the texture is sampled.
    for (int i = 0; i < 8 * 8; ++i) pixels.insert(pixels.end(), {kTexel[0], kTexel[1], kTexel[2], 255});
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
    // The pack has to be mounted before the first GetResource, since the three resources exist
    // nowhere else.
    manager->MountPack(pack);

    ResourceFactory factory;
    // The kernel gets the factory and an open device before anything is loaded, because the checks
    // below expect the loaded texture and buffers to have their GPU objects already.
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
    // OpenGL never generates the name 0, so a name other than 0 shows that a texture object was
    // made.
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
    // The largest of the indices 0, 1, 2, 0, 2, 3, which is the last of the four vertices.
    EXPECT_EQ(subset->GetIndexBuffer()->GetMaxIndex(), 3u);
    EXPECT_FLOAT_EQ(quad->GetBoundingBox().max.x, 1.0f);

    // The quad covers the upper right quarter of the view: both of its triangles show the texture there, lit by one
    // white light head-on (2 x texture x the white diffuse x N.L of 1), and the rest keeps the clear colour.
    GFXTexture* color = nullptr;
    GFXTexture* depth = nullptr;
    {
        // Create hands its result out as a Resource pointer, so one local of that type takes both
        // textures in turn before they are cast.
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXTexture::Create(&resource));
        color = static_cast<GFXTexture*>(resource);
        ASSERT_TRUE(GFXTexture::Create(&resource));
        depth = static_cast<GFXTexture*>(resource);
    }
    // The colour target is a texture because DrawSubset reads it back with glGetTexImage; the
    // depth is never read and can be a render buffer.
    ASSERT_TRUE(color->Create(kTarget, kTarget, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1));
    ASSERT_TRUE(depth->CreateDepth24(kTarget, kTarget, 1, kGFXTextureUsageRenderBuffer, 0, 0));
    uint32_t fbo = 0;
    ASSERT_TRUE(device->CreateFBO(color, depth, nullptr, &fbo));
    const GFXDevice::LightRecord light = {2, 0, {kLightDirection[0], kLightDirection[1], kLightDirection[2]}, 0,
                                          0xFFFFFFFFu};
    // A byte offset is (y * 64 + x) * 4, here (40 * 64 + 56) * 4 = 10464. The quad fills pixels 32
    // to 63 both ways and its diagonal runs along x = y, so one sample falls in each triangle and
    // a lost triangle shows up.
    const size_t lowerTriangle = (40 * kTarget + 56) * 4;  // (56, 40): below the quad's diagonal
    const size_t upperTriangle = (56 * kTarget + 40) * 4;  // (40, 56): above it
    // One pixel in each quarter the quad leaves free: lower left, lower right and upper left.
    const size_t outside[] = {(10 * kTarget + 10) * 4, (10 * kTarget + 50) * 4, (50 * kTarget + 10) * 4};
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "generated programs" : "fixed function");
        device->SetUseVertexPrograms(programs);
        device->SetUseFragmentPrograms(programs);
        const std::vector<uint8_t> image = DrawSubset(*device, fbo, color, wall, subset, &light);
        for (size_t pixel : {lowerTriangle, upperTriangle}) {
            for (int c = 0; c < 3; ++c) {
                // Expected are 198, 130 and 132, twice the texel; the margin of 2 leaves room for
                // rounding in either path. Alpha is not compared.
                EXPECT_LE(std::abs(image[pixel + c] - kTexel[c] * 2.0f), 2.0f)
                    << "pixel " << pixel / 4 << " channel " << c << ": " << int(image[pixel + c]);
            }
        }
        for (size_t pixel : outside) {
            // Joined by shifts rather than copied as a word, so the result does not depend on the
            // byte order of the machine.
            const uint32_t read = uint32_t(image[pixel]) << 24 | uint32_t(image[pixel + 1]) << 16 |
                                  uint32_t(image[pixel + 2]) << 8 | image[pixel + 3];
            EXPECT_EQ(read, kClearColor) << "pixel " << pixel / 4;
        }
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The frame buffer goes before the two textures attached to it.
    device->DestroyFBO(&fbo);
    color->Release();
    depth->Release();

    // These give back the references from GetResource while the device still exists, since the
    // resources own GPU objects. The kernel's pointers are cleared next, because the device and
    // the factory are locals that end with the test.
    quad->Release();
    wall->Release();
    device->Shutdown();
    kernel->SetGraphicDeviceForTests(nullptr);
    kernel->SetResourceFactoryForTests(nullptr);
    PakTestSupport::DeletePakFile(pack);
    kernel->SetHomePath(String());
}

}  // namespace

}  // namespace GFXMeshXvfbTestFile
