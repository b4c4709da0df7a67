// Lit draws on Mesa under the test's own Xvfb: a textured quad lit by one directional light, drawn by the light
// passes into a frame buffer, reads back twice texture x diffuse x N.L, through the generated programs and through
// the fixed-function combiners alike; four lights drawn in two additive passes read back what one pass of all four
// gives; a red projector adds red inside its frustum only; the projector masks and the rotation texture hold their
// texels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceLitDrawXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::FrameTarget;
using GFXDeviceTestSupport::ReadTexture;

// With this side the centre pixel has index 64 * 32 + 32 = 2080, and clip coordinate x lands at
// pixel (x + 1) * 32.
constexpr uint32_t kSize = 64;
// Three different channel values, so that a swapped channel order would miss the expected colour.
constexpr uint8_t kTexel[3] = {200, 100, 50};
// Packed as red, green, blue, alpha from the high byte down; 0x80 / 255 is about 0.502, which the
// doubling in the lighting formula brings back to about 1.
constexpr uint32_t kDiffuse = 0x808080FFu;
// The light travels down and away from the viewer: N.L = 0.6 on a quad facing the viewer.
constexpr float kLightDirection[3] = {0.0f, -0.8f, -0.6f};

// Adapts the factories that return their object through a Resource out pointer. The downcast is
// unchecked, so T must be the class whose Create is passed in. The caller owns the result and ends
// it with Release.
template <typename T>
T* NewResource(bool (*create)(Resource**)) {
    Resource* resource = nullptr;
    create(&resource);
    return static_cast<T*>(resource);
}

// The tests run the same scene with the generated programs and with the fixed-function combiners,
// so the fixture insists on the capabilities of both paths up front.
class GFXDeviceLitDrawXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        XvfbGLDeviceTest::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failed base SetUp
        // comes back here as if it had worked. Without this test the next line would use a device
        // that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_device->GetCaps().hasVertexPrograms && m_device->GetCaps().hasFragmentPrograms);
        ASSERT_TRUE(m_device->GetCaps().hasTextureEnvCombine);
    }
};

// A quad over the whole view as a strip facing the viewer: position, normal (0, 0, 1), texture coordinates.
GFXVertexBuffer* NewQuad() {
    // Stays null when creation fails, which the callers assert on. A quad that is returned belongs
    // to the caller.
    GFXVertexBuffer* quad = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 4, &quad)) {
        return nullptr;
    }
    // Strip order: bottom left, bottom right, top left, top right. Each row is 8 floats, so a
    // vertex takes 32 bytes and the whole array 128.
    const float vertices[4][8] = {{-1, -1, 0, 0, 0, 1, 0, 0},
                                  {1, -1, 0, 0, 0, 1, 1, 0},
                                  {-1, 1, 0, 0, 0, 1, 0, 1},
                                  {1, 1, 0, 0, 0, 1, 1, 1}};
    // The rows are copied as one block, which relies on the vertex format packing position, normal
    // and texture coordinates in this order without gaps.
    if (quad->Lock(kLockModeWrite, 0, 0, 0)) {
        std::memcpy(quad->GetLockPointer(), vertices, sizeof(vertices));
        quad->Unlock();
    }
    return quad;
}

// The expected colour is computed here from the formula rather than taken from a stored picture,
// so both drawing paths are held to the same numbers.
TEST_F(GFXDeviceLitDrawXvfb, ATexturedQuadLitByOneDirectionalLightReadsBackTheLightingFormula) {
    GFXDevice& device = *m_device;
    FrameTarget target(device, kSize, kSize);
    ASSERT_TRUE(target.ok());

    GFXTexture* texture = NewResource<GFXTexture>(&GFXTexture::Create);
    std::vector<uint8_t> texels;
    // All 64 texels are equal, so the sampled colour does not depend on the filter or on where in
    // the texture a pixel falls.
    for (int i = 0; i < 8 * 8; ++i) texels.insert(texels.end(), kTexel, kTexel + 3);
    ASSERT_TRUE(texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGB8, 1));
    GFXMaterial* material = NewResource<GFXMaterial>(&GFXMaterial::Create);
    material->SetEffectMap0Texture(texture);
    material->SetEffectMapBlendMode(1);
    material->SetDiffuseColor(kDiffuse);
    // Black ambient light adds nothing, which leaves the diffuse term as the whole result.
    material->SetAmbientColor(0x000000FFu);
    GFXVertexBuffer* quad = NewQuad();
    ASSERT_NE(quad, nullptr);
    // A white light drops out of the product, so only the angle of its direction counts.
    GFXDevice::LightRecord light = {2, 0, {kLightDirection[0], kLightDirection[1], kLightDirection[2]}, 0,
                                    0xFFFFFFFFu};

    // 2 x texture x diffuse x N.L, per channel in bytes.
    const float lighting = 2.0f * (0x80 / 255.0f) * 0.6f;
    // The resources are shared by both rounds; the choice of path, the scene and the light are set
    // up anew in each.
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "generated programs" : "fixed function");
        device.SetUseVertexPrograms(programs);
        device.SetUseFragmentPrograms(programs);
        ASSERT_TRUE(device.BeginScene(1, 1, 1));
        ASSERT_TRUE(device.BindFBO(target.fbo()));
        device.Clear(1, 1, 1, 0, 0x204060FFu, 1, 1, 1, 1);  // a colour the quad must cover
        device.AddLight(&light);
        device.SetWorldMatrix(Matrix44(), nullptr);
        device.SetCurrentMaterial(material);
        device.SetCurrentVertexBuffer(quad);
        device.SetPrimitiveType(1);
        EXPECT_TRUE(device.DrawLightPasses(GFXDeviceContext::GetCurrent(), 0.0f, 0, false));
        // Takes the material and the quad off the device before the scene closes; both are
        // released after the loop.
        device.SetCurrentMaterial(nullptr);
        device.SetCurrentVertexBuffer(nullptr);
        // Empties the lists so that the second round starts with its one light again instead of
        // adding a second.
        device.ClearLightLists();
        ASSERT_TRUE(device.UnbindFBO());
        ASSERT_TRUE(device.EndScene());

        const std::vector<uint8_t> pixels = target.Read();
        // The centre, 32 * 64 + 32 = 2080, and a pixel near a corner, 5 * 64 + 5 = 325. A
        // directional light gives both the same colour, so a quad that covers just part of the
        // view fails at the corner.
        for (size_t pixel : {size_t(kSize * kSize / 2 + kSize / 2), size_t(5 * kSize + 5)}) {
            for (int c = 0; c < 3; ++c) {
                const float expected = kTexel[c] * lighting;
                // The tolerance of 2 allows for rounding in the 8-bit texture, colour and frame
                // buffer values.
                EXPECT_LE(std::abs(pixels[pixel * 4 + c] - expected), 2.0f)
                    << "pixel " << pixel << " channel " << c << ": " << int(pixels[pixel * 4 + c]) << " for "
                    << expected;
            }
        }
        // Reading the error also clears it, so an error is reported under the path that raised it.
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    quad->Release();
    material->Release();
    texture->Release();
}

// Clears the target to the colour, runs the draw inside a scene and returns the frame.
template <typename Draw>
std::vector<uint8_t> Render(GFXDevice& device, const FrameTarget& target, uint32_t clearColor, Draw draw) {
    // An empty vector tells the caller that the scene or the target could not be opened; a real
    // frame holds four bytes for each pixel.
    std::vector<uint8_t> none;
    if (!device.BeginScene(1, 1, 1) || !device.BindFBO(target.fbo())) return none;
    device.Clear(1, 1, 1, 0, clearColor, 1, 1, 1, 1);
    // The callable adds its lights or projectors itself, since it runs after the scene has begun
    // and the target has been cleared.
    draw();
    device.UnbindFBO();
    device.EndScene();
    return target.Read();
}

// One opaque colour over 8 x 8 texels, so that sampling gives the same value everywhere. A failed
// creation releases the object and returns null; otherwise the caller owns it.
GFXTexture* NewFilledTexture(uint8_t r, uint8_t g, uint8_t b) {
    GFXTexture* texture = NewResource<GFXTexture>(&GFXTexture::Create);
    std::vector<uint8_t> texels;
    for (int i = 0; i < 8 * 8; ++i) texels.insert(texels.end(), {r, g, b, 255});
    if (!texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Light adds up linearly, so the frame of four lights can be predicted from frames with fewer
// lights. No lighting formula is needed, just channels that stay clear of saturation.
TEST_F(GFXDeviceLitDrawXvfb, FourDimLightsInTwoAdditivePassesReadBackTheirSum) {
    GFXDevice& device = *m_device;
    FrameTarget target(device, kSize, kSize);
    ASSERT_TRUE(target.ok());
    GFXTexture* texture = NewFilledTexture(100, 100, 100);
    ASSERT_NE(texture, nullptr);
    GFXMaterial* material = NewResource<GFXMaterial>(&GFXMaterial::Create);
    material->SetEffectMap0Texture(texture);
    material->SetEffectMapBlendMode(1);
    material->SetDiffuseColor(0x808080FFu);
    // Emissive and ambient light are both non-zero on purpose: if the additive pass added them a
    // second time, the result would exceed the expected sum by the whole base.
    material->SetEmissiveColor(0x101820FFu);
    material->SetAmbientColor(0x080808FFu);
    GFXVertexBuffer* quad = NewQuad();
    ASSERT_NE(quad, nullptr);
    // Four dim lights, and one that shines on the back of the quad: a lit pass of emissive and ambient alone.
    GFXDevice::LightRecord lights[5] = {{2, 0, {0.0f, 0.0f, -1.0f}, 0, 0x302010FFu},
                                        {2, 0, {0.0f, -0.6f, -0.8f}, 0, 0x203040FFu},
                                        {2, 0, {0.6f, 0.0f, -0.8f}, 0, 0x283018FFu},
                                        {2, 0, {0.0f, 0.0f, -1.0f}, 0, 0x182830FFu},
                                        {2, 0, {0.0f, 0.0f, 1.0f}, 0, 0xFFFFFFFFu}};
    // Builds the callable for Render. The list is captured by value because the parameter is gone
    // by the time Render calls the inner lambda; the device, lights and quad outlive it and are
    // captured by reference.
    auto draw = [&](std::vector<int> which) {
        return [&, which] {
            for (int i : which) device.AddLight(&lights[i]);
            device.SetWorldMatrix(Matrix44(), nullptr);
            device.SetCurrentMaterial(material);
            device.SetCurrentVertexBuffer(quad);
            device.SetPrimitiveType(1);
            EXPECT_TRUE(device.DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f));
            EXPECT_TRUE(device.EndDraw());
            // Part of the draw itself, so that the next frame holds just the lights its own list
            // names.
            device.ClearLightLists();
        };
    };
    // Byte offset of the centre pixel, 2080 * 4 = 8320; the channel number is added to it.
    const size_t centre = (kSize * kSize / 2 + kSize / 2) * 4;
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "generated programs" : "fixed function");
        device.SetUseVertexPrograms(programs);
        device.SetUseFragmentPrograms(programs);
        // Single passes: three lights, the fourth alone, none; then all four in a pass of 3 and an additive 1.
        const std::vector<uint8_t> three = Render(device, target, 0x000000FFu, draw({0, 1, 2}));
        const std::vector<uint8_t> fourth = Render(device, target, 0x000000FFu, draw({3}));
        const std::vector<uint8_t> base = Render(device, target, 0x000000FFu, draw({4}));
        const std::vector<uint8_t> twoPasses = Render(device, target, 0x000000FFu, draw({0, 1, 2, 3}));
        ASSERT_EQ(twoPasses.size(), size_t(kSize * kSize * 4));
        for (int c = 0; c < 3; ++c) {
            // The base light is in both single-pass frames and must count once. With 60 for the
            // three lights, 25 for the fourth and 10 for the base, the two passes should give 60 +
            // 25 - 10 = 75.
            const int expected = int(three[centre + c]) + int(fourth[centre + c]) - int(base[centre + c]);
            EXPECT_LE(std::abs(int(twoPasses[centre + c]) - expected), 2)
                << "channel " << c << ": " << int(twoPasses[centre + c]) << " for " << expected;
            // If the fourth light had no effect, the expected sum would equal the three-light
            // frame and a lost second pass would go unnoticed. The margin of 3 lies above the
            // tolerance of 2.
            EXPECT_GT(int(fourth[centre + c]), int(base[centre + c]) + 3) << "the fourth light counts";
            // For the same reason the base must exceed the tolerance; otherwise adding it twice
            // would still pass.
            EXPECT_GT(int(base[centre + c]), 3) << "emissive and ambient light";
            // A channel clamped at 255 would no longer be the sum of its parts.
            EXPECT_LT(expected, 250) << "no channel saturates";
        }
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    quad->Release();
    material->Release();
    texture->Release();
}

// Each path draws the same quad without and with the projector, and single pixels of the two
// frames are compared, so the lighting of the quad itself cancels out.
TEST_F(GFXDeviceLitDrawXvfb, AnAdditiveRedProjectorAddsRedInsideItsFrustumOnly) {
    GFXDevice& device = *m_device;
    FrameTarget target(device, kSize, kSize);
    ASSERT_TRUE(target.ok());
    // Works on a copy of the capabilities with projector support switched on, so that the
    // projector path runs whatever the driver's own setting was.
    GFXDeviceCaps caps = device.GetCaps();
    caps.supportsProjectors = 1;
    device.SetCapsForTests(caps);
    GFXTexture* grey = NewFilledTexture(128, 128, 128);
    GFXTexture* red = NewFilledTexture(255, 0, 0);
    ASSERT_TRUE(grey != nullptr && red != nullptr);
    GFXMaterial* material = NewResource<GFXMaterial>(&GFXMaterial::Create);
    material->SetEffectMap0Texture(grey);
    material->SetEffectMapBlendMode(1);
    GFXVertexBuffer* quad = NewQuad();
    ASSERT_NE(quad, nullptr);
    // The projector looks down -z from 17 units in front of the quad and covers x, y in -0.5 .. 0.5 of it; its
    // depth range 1 .. 33 puts the quad in the mask's middle rows.
    Matrix44 view;
    // Moves the quad at z = 0 to 17 units before the projector, halfway between the depths 1 and
    // 33.
    view[14] = -17.0f;
    Matrix44 projection;
    // A scale of 2 takes x and y of -0.5 and 0.5 to the frustum's edges at -1 and 1. On the
    // 64-pixel frame that is pixel 16 to pixel 48 in both directions.
    projection[0] = 2.0f;
    projection[5] = 2.0f;
    // Lower corner first, then the upper one; it encloses the part of the quad that the projector
    // covers.
    const float box[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    for (bool programs : {true, false}) {
        SCOPED_TRACE(programs ? "generated programs" : "fixed function");
        device.SetUseVertexPrograms(programs);
        device.SetUseFragmentPrograms(programs);
        // As in the lights test, this returns a callable for Render; the flag is captured by value
        // because it is a parameter of the outer lambda.
        auto draw = [&](bool projector) {
            return [&, projector] {
                // Set in both cases, because the state stays on the device and the base frame of
                // the second round follows a projector frame.
                device.GetFrameStateForTests().projectorsEnabled = projector ? 1 : 0;
                if (projector) {
                    device.AddProjector(box, view, projection, 1.0f, 33.0f, kGFXMapTexture, red, 0xFF0000FFu, 2);
                }
                device.SetWorldMatrix(Matrix44(), nullptr);
                device.SetCurrentMaterial(material);
                device.SetCurrentVertexBuffer(quad);
                device.SetPrimitiveType(1);
                EXPECT_TRUE(device.DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f));
                EXPECT_TRUE(device.EndDraw());
                // Takes the projector off the list again, so that the next frame does not inherit
                // it.
                device.GetActiveProjectors().RemoveAll(false);
            };
        };
        const std::vector<uint8_t> base = Render(device, target, 0x000000FFu, draw(false));
        const std::vector<uint8_t> projected = Render(device, target, 0x000000FFu, draw(true));
        ASSERT_EQ(base.size(), projected.size());
        // Inside the frustum red must rise by more than 40, so the base has to leave that much
        // room below 255.
        ASSERT_LT(base[(kSize * kSize / 2 + kSize / 2) * 4], 200) << "room for red";
        struct Probe {
            uint32_t x, y;
            bool inside;
        };
        // The covered square runs from 16 to 48. The first two probes lie inside it, the third
        // outside in both directions, the fourth outside in x alone and the last outside in y
        // alone, so a frustum that is cut in one direction only is noticed.
        for (const Probe& p : {Probe{32, 32, true}, Probe{22, 40, true}, Probe{5, 5, false}, Probe{58, 32, false},
                               Probe{32, 60, false}}) {
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
            const size_t at = (p.y * kSize + p.x) * 4;
            if (p.inside) {
                EXPECT_GT(int(projected[at]), int(base[at]) + 40) << "red added";
            } else {
                EXPECT_LE(std::abs(int(projected[at]) - int(base[at])), 1) << "nothing added";
            }
            // The projector is pure red, so green and blue must agree inside and outside the
            // frustum alike.
            for (int c = 1; c < 3; ++c) EXPECT_LE(std::abs(int(projected[at + c]) - int(base[at + c])), 1);
        }
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    quad->Release();
    material->Release();
    grey->Release();
    red->Release();
}

// Reads back the textures the device generates for itself and compares them with values worked out
// here.
TEST_F(GFXDeviceLitDrawXvfb, ProjectorMasksAndTheRotationTextureHoldTheirTexels) {
    GFXDevice& device = *m_device;
    // Must come before the getters below, which return what this call creates.
    ASSERT_TRUE(device.EnsureProjectorResources());
    ASSERT_NE(device.GetProjectorMaterial(), nullptr);
    EXPECT_EQ(device.GetProjectorMaterial()->GetEmissiveColor(), 0x7F7F7FFFu);
    EXPECT_FALSE(device.GetProjectorMaterial()->HasFlag1(kMaterialFlagDepthWrite));
    struct Mask {
        bool grey;
        uint8_t value;
    };
    for (const Mask& mask : {Mask{false, 255}, Mask{true, 127}}) {
        SCOPED_TRACE(mask.grey ? "grey" : "white");
        GFXTexture* texture = device.GetProjectorMaskTexture(mask.grey);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> texels = ReadTexture(texture, 32, 32);
        // Both edge rows, their neighbours and one in the middle: this catches a border that is
        // missing or wider than one row.
        for (uint32_t row : {0u, 1u, 16u, 30u, 31u}) {
            const bool edge = row == 0 || row == 31;
            // Column 7 stands for the whole row; row 16 starts reading at byte (16 * 32 + 7) * 4 =
            // 2076. The edge rows are zero in alpha too, while the inner ones are opaque.
            const uint8_t* texel = &texels[(row * 32 + 7) * 4];
            const std::vector<int> expected =
                edge ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{mask.value, mask.value, mask.value, 255};
            EXPECT_EQ(std::vector<int>(texel, texel + 4), expected) << "row " << row;
        }
    }

    SetRandomSeed(4242);
    // One draw moves the generator on from the fresh seed, so the check below needs the exact
    // running state restored and not merely some fixed seed.
    RandomFloat();
    const int32_t state = GetRandomSeed();
    ASSERT_TRUE(device.EnsureRandomRotationTexture());
    EXPECT_EQ(GetRandomSeed(), state) << "the caller's sequence goes on undisturbed";
    const std::vector<uint8_t> texels = ReadTexture(device.GetRandomRotationTexture(), 16, 16);
    // The texture is expected to come from seed 1, so the same sequence is replayed here: two
    // numbers for each texel, in texel order. Another draw in between would shift all later
    // texels.
    SetRandomSeed(1);
    for (uint32_t i = 0; i < 256; ++i) {
        const float a = 2.0f * RandomFloat() - 1.0f;
        const float b = 2.0f * RandomFloat() - 1.0f;
        // The small term keeps the length above zero when both numbers are 0, which would
        // otherwise divide by zero.
        const float length = std::sqrt(a * a + b * b + 1e-10f);
        const uint8_t* texel = &texels[i * 4];
        // The pair is normalised and -1 .. 1 is mapped to 0 .. 254, with the second number in red.
        // For a = 0.3 and b = 0.4 the length is 0.5, so red is 0.8 * 127 + 127 = 228.6 and green
        // 0.6 * 127 + 127 = 203.2. The tolerance of 1 covers truncation as well as rounding.
        EXPECT_NEAR(texel[0], b / length * 127.0f + 127.0f, 1.0) << "texel " << i;
        EXPECT_NEAR(texel[1], a / length * 127.0f + 127.0f, 1.0) << "texel " << i;
        EXPECT_EQ(texel[2], 127);
        EXPECT_EQ(texel[3], 0);
        // One wrong number puts the rest of the sequence out of step, so the loop ends at the
        // first bad texel instead of reporting up to 256.
        if (HasFailure()) break;
    }
}

}  // namespace

}  // namespace GFXDeviceLitDrawXvfbTestFile
