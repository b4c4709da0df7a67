// The generic programs on Mesa, under the test's own Xvfb: keys sampled within the device limits compile within
// the native limits and their releases give back what they counted, a quad drawn with the programs of two small
// keys reads back as twice the material emission, and program files are written only while dumping is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceProgramsXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using FileTestSupport::ReadDiskFile;
using FileTestSupport::TemporaryFolder;
using GFXDeviceTestSupport::OpenGLDevice;
using GFXDeviceTestSupport::ResetQuadState_GL;
using GFXDeviceTestSupport::ScopedHomePath;
using GLTestSupport::XvfbDisplay;
using ResourceTestSupport::LogRecorder;

// Gives each test its own X server and its own opened OpenGL device, so caches, bindings and
// counters start afresh. The order matters: the display starts before the device opens and
// outlives it.
class GFXDeviceProgramsXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, possibly with a
        // device that never opened. That is why the result of Shutdown is not checked there.
        ASSERT_TRUE(m_display.Start());
        ASSERT_TRUE(OpenGLDevice(*m_device));
        ASSERT_TRUE(m_device->GetCaps().hasVertexPrograms);
        ASSERT_TRUE(m_device->GetCaps().hasFragmentPrograms);
    }
    void TearDown() override {
        m_device->Shutdown();
        // Destroys the device now, while the display member is still alive.
        m_device.reset();
    }

    // Splits a key into the low and high words the device takes, low first: 0x100000101 becomes
    // 0x101 and 1.
    bool CreateVertex(uint64_t key) {
        return m_device->CreateGenericVertexProgram(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
    }
    bool CreateFragment(uint64_t key) {
        return m_device->CreateGenericFragmentProgram(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
    }

    // Declared before the device, because members are destroyed in reverse order and the device
    // needs its display to the end.
    XvfbDisplay m_display;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
};

// Descriptions as the draw set-up can fill them: at most 3 lights of a kind and 6 in all lit per vertex, none
// with per-pixel lighting; 6 directional, 12 point, 12 range and 12 in all lit per pixel; 4 skin influences.
GFXDevice::VertexProgramDesc SampleVertexDesc(std::mt19937& random) {
    // Returns 0 to count - 1, so count must be at least 1. The raw generator output is fixed by
    // the standard, unlike that of the library's distributions, so a seed gives the same samples
    // with every library.
    auto pick = [&](uint32_t count) { return static_cast<uint8_t>(random() % count); };
    GFXDevice::VertexProgramDesc desc{};
    desc.skinInfluences = pick(5);
    desc.perPixelLighting = pick(2);
    if (!desc.perPixelLighting) {
        desc.directionalLightCount = pick(4);
        desc.pointLightCount = pick(4);
        // Keeps the sum at 6 or less: after 3 and 3 the bound is 7 - 6 = 1 and the pick is 0,
        // after 3 and 2 it is 2 and the pick is 0 or 1.
        desc.rangeLightCount = pick(std::min(4, 7 - desc.directionalLightCount - desc.pointLightCount));
        // The front lights are part of the count above, so they cannot exceed it. The + 1 also
        // keeps the divisor from being 0 when there are no lights.
        desc.pointLightsFrontCount = pick(desc.pointLightCount + 1);
        desc.rangeLightsFrontCount = pick(desc.rangeLightCount + 1);
    }
    uint8_t* flags[] = {&desc.vertexColorEmissive, &desc.vertexColorAlpha, &desc.tangentSpace,
                        &desc.lightmap,            &desc.distanceFog,      &desc.heightFog,
                        &desc.fogCombineMin,       &desc.secondTexCoords,  &desc.eyePositionOutput,
                        &desc.normalOutput,        &desc.vertexSpecular,   &desc.clipPositionOutput};
    for (uint8_t* flag : flags) *flag = pick(2);
    // Only stages 0 to 3 enter the key; filling the others would add no new programs.
    for (int stage = 0; stage < 4; ++stage) {
        desc.texGen[stage] = pick(4);
        desc.texMatrix[stage] = pick(2);
    }
    return desc;
}

GFXDevice::FragmentProgramDesc SampleFragmentDesc(std::mt19937& random) {
    auto pick = [&](uint32_t count) { return static_cast<uint8_t>(random() % count); };
    GFXDevice::FragmentProgramDesc desc{};
    desc.directionalLightCount = pick(7);
    // The bounds shrink with what is already taken, so the total stays at 12: with 6 directional
    // and 6 point lights the next bound is 1 and the range count is 0.
    desc.pointLightCount = pick(13 - desc.directionalLightCount);
    desc.rangeLightCount = pick(13 - desc.directionalLightCount - desc.pointLightCount);
    desc.pointLightsFrontCount = pick(desc.pointLightCount + 1);
    desc.rangeLightsFrontCount = pick(desc.rangeLightCount + 1);
    desc.blendMode = pick(11);
    // The 26 one-bit fields after the blend mode, in record order.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&desc);
    // Bytes 0 to 5 are the five light counts and the blend mode set above. The loop must stop at
    // 32, where the one-byte fields end; the two floats stay 0.
    for (size_t i = 6; i < 32; ++i) bytes[i] = pick(2);
    return desc;
}

TEST_F(GFXDeviceProgramsXvfb, SampledKeysCompileWithinTheNativeLimitsAndTheReleasesGiveAllBack) {
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    LogRecorder log;
    // The fixed seed makes a failing key come up again on the next run.
    std::mt19937 random(500);
    std::set<uint64_t> vertexKeys;
    std::set<uint64_t> fragmentKeys;
    // 500 vertex and 500 fragment descriptions.
    for (int i = 0; i < 500; ++i) {
        const uint64_t vertexKey = m_device->MakeVertexProgramKey(SampleVertexDesc(random));
        const uint64_t fragmentKey = m_device->MakeFragmentProgramKey(SampleFragmentDesc(random));
        // Two descriptions can give the same key. Creating only new ones keeps the set sizes equal
        // to the table counts compared below.
        if (vertexKeys.insert(vertexKey).second) {
            EXPECT_TRUE(CreateVertex(vertexKey)) << std::hex << vertexKey;
        }
        if (fragmentKeys.insert(fragmentKey).second) {
            EXPECT_TRUE(CreateFragment(fragmentKey)) << std::hex << fragmentKey;
        }
        // The expectations do not stop the test by themselves; this ends the loop after the first
        // bad key, which is already in the message.
        if (HasFailure()) break;
    }
    EXPECT_EQ(log.Warnings(), std::vector<std::string>());
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), vertexKeys.size());
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsGeneric).GetCount(), fragmentKeys.size());
    // The counter must have risen, or its return to the starting value below would prove nothing.
    EXPECT_GT(Memory::GetGraphicBytes(), graphicBytes);

    // The special caches and the pairs empty too.
    m_device->GetVertexPrograms(kGFXProgramsSpecial).Add(1, GFXDevice::VertexProgram{});
    m_device->GetFragmentPrograms(kGFXProgramsSpecial).Add(1, GFXDevice::FragmentProgram{});
    m_device->GetLinkedPrograms(kGFXProgramsGeneric).AddEmpty(uint128{1, 0, 0, 0});
    m_device->GetLinkedPrograms(kGFXProgramsSpecial).AddEmpty(uint128{1, 0, 0, 0});
    m_device->ReleaseVertexPrograms();
    m_device->ReleaseFragmentPrograms();
    m_device->ReleaseLinkedPrograms();
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        EXPECT_EQ(m_device->GetVertexPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(m_device->GetFragmentPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(m_device->GetLinkedPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
    }
    // An OpenGL error flag stays set until it is read, so this also catches errors from earlier
    // calls that nobody asked about.
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDeviceProgramsXvfb, AQuadDrawnWithTheProgramsShowsTwiceTheEmission) {
    // Vertex key 0 passes the material emission as the colour; the fragment program of the vertex colour alone
    // doubles it.
    ASSERT_TRUE(CreateVertex(0));
    GFXDevice::FragmentProgramDesc desc{};
    desc.vertexColor = 1;
    const uint64_t fragmentKey = m_device->MakeFragmentProgramKey(desc);
    ASSERT_TRUE(CreateFragment(fragmentKey));
    // Index 0 is the right record because the device is new and each cache holds just the one
    // program created above.
    const uint32_t vertexProgram = m_device->GetVertexPrograms(kGFXProgramsGeneric).GetValueAt(0).id;
    const uint32_t fragmentProgram = m_device->GetFragmentPrograms(kGFXProgramsGeneric).GetValueAt(0).id;
    // The contents of an unmapped window are undefined in OpenGL, so the window has to be on
    // screen before the pixels are read back.
    ASSERT_TRUE(m_display.MapWindow(m_device->GetWindowRenderTarget()->GetWindow()));

    ResetQuadState_GL();
    // Doubled, these give 0.5, 0.25 and 0.125. None reaches 1, so clamping cannot hide a wrong
    // factor, and the three differ, so swapped channels show.
    const GLfloat emission[4] = {0.25f, 0.125f, 0.0625f, 1.0f};
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
    g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
    g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
    g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
    const GLfloat corners[4][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    g_gl.glEnableClientState(GL_VERTEX_ARRAY);
    // The array is read from client memory when the quad is drawn, so it must stay alive until
    // glDrawArrays.
    g_gl.glVertexPointer(3, GL_FLOAT, 0, corners);
    g_gl.glDrawArrays(GL_QUADS, 0, 4);
    g_gl.glDisableClientState(GL_VERTEX_ARRAY);
    // Zeroed, so a read that writes nothing fails the comparison, as no expected channel is near
    // 0.
    GLubyte pixels[2][4] = {};
    g_gl.glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[0]);
    g_gl.glReadPixels(2, 45, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[1]);
    g_gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    g_gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const float expected[3] = {0.5f, 0.25f, 0.125f};
    for (const GLubyte* pixel : pixels) {
        for (int channel = 0; channel < 3; ++channel) {
            // Allows two steps of an 8-bit channel for rounding: for 0.125, which is 31.875 of
            // 255, the values 30 to 33 pass.
            EXPECT_LE(std::fabs(pixel[channel] / 255.0f - expected[channel]), 2.0f / 255.0f)
                << "channel " << channel << ": " << static_cast<int>(pixel[channel]);
        }
    }
}

TEST_F(GFXDeviceProgramsXvfb, ProgramFilesHoldTheCompiledTextOnlyWhileDumpingIsOn) {
    TemporaryFolder home;
    ASSERT_FALSE(home.Get().empty());
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    const ScopedHomePath homePath(home.Get());

    // Off: nothing is written, not even the folder.
    ASSERT_FALSE(m_device->GetSaveProgramFiles());
    ASSERT_TRUE(CreateFragment(0));
    EXPECT_EQ(home.List(), std::vector<std::string>());

    m_device->SetSaveProgramFiles(1);
    // The switch affects creation, so it is set before these two calls. The file names below are G
    // and the sixteen digits of the key, high word first, with .fps for fragment and .vps for
    // vertex programs.
    ASSERT_TRUE(CreateFragment(0x100000101ull));
    ASSERT_TRUE(CreateVertex(0x100000000ull));
    // Generating the text again from the same key words must give exactly what was written. Both
    // results are copied into strings, so the second call cannot alter the first.
    const std::string fragmentText = m_device->GenerateFragmentProgramText(0x101, 1);
    // The matrix count is optional; null leaves it out.
    const std::string vertexText = m_device->GenerateVertexProgramText(0, 1, nullptr);
    EXPECT_EQ(ReadDiskFile(home.Path("Shaders/G0000000100000101.fps")), fragmentText);
    EXPECT_EQ(ReadDiskFile(home.Path("Shaders/G0000000100000000.vps")), vertexText);
    EXPECT_EQ(fragmentText.back(), 'D');  // "END", without a line feed or a terminating zero
    EXPECT_EQ(home.List(), std::vector<std::string>{"Shaders"});
}

}  // namespace

}  // namespace GFXDeviceProgramsXvfbTestFile
