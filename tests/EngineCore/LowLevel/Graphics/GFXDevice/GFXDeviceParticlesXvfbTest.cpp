// Particles and a trail on Mesa under the test's own Xvfb: four additive particles and one alpha-blended trail
// drawn into a frame buffer read back their colours where the quads and the strip lie, and the clear colour
// elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceParticlesXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using Particle = GFXParticleSystemInstance::Particle;
using Point = GFXPolygonTrailInstance::Point;

// The test fills particles and trail points by hand, draws both into an off-screen 64 x 64 target
// and compares chosen pixels with colours worked out beforehand. With identity matrices and unit
// camera axes, each position can be turned into a pixel by simple arithmetic. The draws must lie
// between BeginScene and EndScene with the target bound, and the particle and trail calls each
// stand inside their own begin and end pair. Pixels are read once the scene has ended.
constexpr uint32_t kSize = 64;
constexpr uint32_t kClear = 0x102030FFu;

using GFXDeviceParticlesXvfb = GFXDeviceTestSupport::XvfbGLDeviceTest;

TEST_F(GFXDeviceParticlesXvfb, AdditiveParticlesAndATrailReadBackWhereTheyLie) {
    GFXDevice* device = m_device.get();
    GFXDeviceTestSupport::FrameTarget target(*device, kSize, kSize);
    ASSERT_TRUE(target.ok());

    // The identity everywhere: positions are clip coordinates; the camera's axes are the unit axes.
    auto& frame = device->GetFrameStateForTests();
    frame.projectionMatrix = Matrix44();
    device->SetViewMatrix(Matrix44(), nullptr);
    device->SetWorldMatrix(Matrix44(), nullptr);
    frame.cameraRight = Vector3(1.0f, 0.0f, 0.0f);
    frame.cameraUp = Vector3(0.0f, 1.0f, 0.0f);
    frame.cameraForward = Vector3(0.0f, 0.0f, 1.0f);

    // Quads of half size 0.2 centred at (+-0.5, +-0.5): red, green and blue at half alpha adds half of each.
    const struct {
        float x, y;
        uint32_t color;
        // Additive blending sums source and clear colour per channel and stops at 255. Red gives
        // 0x10 + 0xFF, so 255, and leaves 0x20 and 0x30 alone; grey gives 0x10 + 0x40 = 0x50. Blue
        // at alpha 0x80 adds 255 x 128 / 255 = 128 to 0x30.
        uint8_t expected[3];
    } quads[] = {{-0.5f, -0.5f, 0xFF0000FFu, {255, 0x20, 0x30}},
                 {0.5f, -0.5f, 0x00FF00FFu, {0x10, 255, 0x30}},
                 {-0.5f, 0.5f, 0x0000FF80u, {0x10, 0x20, 0x30 + 128}},
                 {0.5f, 0.5f, 0x404040FFu, {0x50, 0x60, 0x70}}};
    std::vector<Particle> particles;
    for (const auto& q : quads) {
        Particle p = {};
        p.position = Vector3(q.x, q.y, 0.0f);
        p.size = 0.2f;
        p.color = q.color;
        particles.push_back(p);
    }

    // A yellow ribbon from x = -0.8 to 0.8 between y = -0.1 and 0.1.
    GFXPolygonTrail* trail = Memory::New<GFXPolygonTrail>(kMemoryTagTrails);
    trail->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
    for (uint32_t k = 0; k < 3; ++k) trail->SetColor(k, 0xFFFF00FFu);
    trail->SetWidthFactor(1.0f);
    trail->SetMaxPoints(5);
    GFXPolygonTrailInstance* instance = Memory::New<GFXPolygonTrailInstance>(kMemoryTagTrails);
    instance->SetPolygonTrail(trail);
    ASSERT_TRUE(instance->AllocatePoints());
    // Five pairs of edge points, 0.4 apart, run from -0.8 to -0.8 + 0.4 x 4 = 0.8. The count must
    // match SetMaxPoints above and the live range set below.
    for (uint16_t i = 0; i < 5; ++i) {
        const float x = -0.8f + 0.4f * i;
        instance->GetPointsForTests()[i] = Point{0, 0.0f, Vector3(x, -0.1f, 0.0f), Vector3(x, 0.1f, 0.0f)};
    }
    instance->SetLiveRangeForTests(0, 5);

    ASSERT_TRUE(device->BeginScene(1, 1, 1));
    ASSERT_TRUE(device->BindFBO(target.fbo()));
    device->Clear(1, 1, 1, 0, kClear, 1, 1, 1, 1);
    ASSERT_TRUE(device->BeginParticles(nullptr, 1.0f, 100.0f, false));
    EXPECT_TRUE(device->DrawParticles(particles.data(), 4, nullptr, true, false, 1.0f, false, Vector3(), false, false,
                                      false, 8.0f, 0.5f, 1, 1, 1.0f, false, 1.0f));
    EXPECT_TRUE(device->EndParticles());
    ASSERT_TRUE(device->BeginTrails());
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    EXPECT_TRUE(device->EndTrails());
    ASSERT_TRUE(device->UnbindFBO());
    ASSERT_TRUE(device->EndScene());

    const std::vector<uint8_t> pixels = target.Read();
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Four bytes per pixel, bottom row first: pixel (48, 16) starts at byte (16 x 64 + 48) x 4 =
    // 4288. Alpha is not compared, and a difference of 2 is allowed for rounding in the blend.
    auto expectPixel = [&](uint32_t x, uint32_t y, const uint8_t rgb[3], const char* what) {
        const uint8_t* p = &pixels[(y * kSize + x) * 4];
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(int(p[c]) - int(rgb[c])), 2)
                << what << " at " << x << ", " << y << " channel " << c << ": " << int(p[c]);
        }
    };
    // Pixel (x, y) with y from the bottom: clip x = (2 x + 1) / 64 - 1.
    expectPixel(16, 16, quads[0].expected, "red quad");
    expectPixel(48, 16, quads[1].expected, "green quad");
    expectPixel(16, 48, quads[2].expected, "blue quad at half alpha");
    expectPixel(48, 48, quads[3].expected, "grey quad");
    const uint8_t yellow[3] = {255, 255, 0};
    expectPixel(32, 32, yellow, "trail");
    // Clip x is 17 / 64 - 1 = -0.73, just inside the ribbon's end at -0.8. Pixel 4 below lies at
    // -0.86, just outside it.
    expectPixel(8, 32, yellow, "trail near its end");
    const uint8_t clear[3] = {0x10, 0x20, 0x30};
    expectPixel(1, 1, clear, "corner");
    // Clip y is 113 / 64 - 1 = 0.77, far above the ribbon's edge at 0.1, and x = 0.02 falls in the
    // gap between the quads.
    expectPixel(32, 56, clear, "above the trail");
    expectPixel(32, 8, clear, "below the trail");
    expectPixel(4, 32, clear, "left of the trail");

    // The instance was given the trail, so it goes first, under the tag it was made with; then the
    // test drops its own reference to the trail.
    Memory::Delete(kMemoryTagTrails, instance);
    trail->Release();
}

}  // namespace

}  // namespace GFXDeviceParticlesXvfbTestFile
