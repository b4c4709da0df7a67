// The built-in programs on Mesa, under the test's own Xvfb: every vertex id and fragment key of the tables compiles
// or stays absent as its row says, failures are cached or repeated as they should be, UseSpecialPrograms binds
// what it finds, quads drawn with three geometry programs read back the colours of their rows, and the reload
// destroys and re-creates the programs within its budget.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceSpecialProgramsXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using FileTestSupport::ReadDiskFile;
using FileTestSupport::TemporaryFolder;
using GFXDeviceTestSupport::OpenGLDevice;
using GFXDeviceTestSupport::ResetQuadState_GL;
using GFXDeviceTestSupport::ScopedHomePath;
using GLTestSupport::XvfbDisplay;
using ResourceTestSupport::LogRecorder;

// The fragment keys that have a text, by variant: the plain keys, bit 16, bit 17 and both. The plain key of
// program 101 ("END") has a text too but does not compile (see the failure test).
const std::set<uint32_t> kPlainKeys = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 18, 21, 22,
                                       23, 24, 25, 26, 29, 32, 33, 34, 38, 39, 40, 41, 42, 43, 44, 45, 47, 48, 49,
                                       50, 55, 56, 57, 58, 59, 60, 61, 65, 66, 76, 77, 78, 80, 81, 82, 83, 84, 85,
                                       86, 93, 94, 95, 96, 97, 98, 99};
const std::set<uint32_t> kRectangleKeys = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 35, 37, 40, 45, 55, 57, 58,
                                           59, 60, 61, 62, 63, 64, 66, 73, 74, 75, 76, 77, 78, 80, 93, 94, 95, 96,
                                           97, 99, 101};
const std::set<uint32_t> kUnit1RectangleKeys = {8, 9};
const std::set<uint32_t> kBothRectangleKeys = {8, 9, 10};
// Vertex ids with a program.
const std::set<uint32_t> kVertexIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 53, 54, 55, 58, 59, 60, 61};

class GFXDeviceSpecialProgramsXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.Start());
        ASSERT_TRUE(OpenGLDevice(*m_device));
        const GFXDeviceCaps& caps = m_device->GetCaps();
        ASSERT_TRUE(caps.hasVertexPrograms && caps.hasFragmentPrograms && caps.hasRectangleTextures &&
                    caps.hasVolumeTextures);
    }
    void TearDown() override {
        m_device->Shutdown();
        m_device.reset();
    }

    uint32_t CacheCount(GFXProgramCache cache) const {
        return m_device->GetVertexPrograms(cache).GetCount() + m_device->GetFragmentPrograms(cache).GetCount() +
               m_device->GetLinkedPrograms(cache).GetCount();
    }
    // The id of a cached special fragment program (0 when absent).
    uint32_t FragmentId(uint32_t key) {
        uint32_t index;
        auto& cache = m_device->GetFragmentPrograms(kGFXProgramsSpecial);
        return cache.Find(key, index) ? cache.GetValueAt(index).id : 0;
    }
    uint32_t VertexId(uint32_t id) {
        uint32_t index;
        auto& cache = m_device->GetVertexPrograms(kGFXProgramsSpecial);
        return cache.Find(id, index) ? cache.GetValueAt(index).id : 0;
    }

    XvfbDisplay m_display;
    std::unique_ptr<GFXDevice> m_device = std::make_unique<GFXDevice>();
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(GFXDeviceSpecialProgramsXvfb, EveryIdAndKeyOfTheTablesCompilesOrStaysAbsent) {
    char prefix[128];
    for (uint32_t id = 0; id < GFXDevice::kSpecialVertexProgramCount + 2; ++id) {
        LogRecorder log;
        if (kVertexIds.count(id) == 0) {
            // The empty text: one compilation warning, nothing cached.
            EXPECT_FALSE(m_device->CreateSpecialVertexProgram(id, 0)) << "vertex id " << id;
            EXPECT_EQ(log.Warnings().size(), 1u) << "vertex id " << id;
            EXPECT_EQ(VertexId(id), 0u);
            continue;
        }
        EXPECT_TRUE(m_device->CreateSpecialVertexProgram(id, 0)) << "vertex id " << id;
        ASSERT_EQ(log.Get().size(), 1u) << "vertex id " << id << ": " << (log.Get().empty() ? "" : log.Get()[0].text);
        std::snprintf(prefix, sizeof(prefix), "Created special vertex program %u : 0x00000000%08x (Ins:", VertexId(id),
                      id);
        EXPECT_TRUE(StartsWith(log.Get()[0].text, prefix)) << log.Get()[0].text;
        EXPECT_EQ(log.Get()[0].category, kLogCategoryRendering);
    }
    // A failed load leaves GL_INVALID_OPERATION behind, as the program interface does.
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Ids 53 and 58 share their text.
    EXPECT_STREQ(m_device->GetSpecialVertexProgramText(53, 0), m_device->GetSpecialVertexProgramText(58, 0));

    const std::set<uint32_t>* variants[4] = {&kPlainKeys, &kRectangleKeys, &kUnit1RectangleKeys, &kBothRectangleKeys};
    uint32_t created = 0;
    for (uint32_t variant = 0; variant < 4; ++variant) {
        for (uint32_t program = 0; program <= 110; ++program) {
            const uint32_t key = variant << 16 | program;
            if (key == 101) continue;
            LogRecorder log;
            const bool hasText = variants[variant]->count(program) != 0;
            EXPECT_EQ(m_device->CreateSpecialFragmentProgram(key, 0), hasText) << std::hex << "key 0x" << key;
            if (!hasText) {
                EXPECT_EQ(FragmentId(key), 0u) << std::hex << "key 0x" << key;
                EXPECT_TRUE(log.Get().empty()) << std::hex << "key 0x" << key << ": " << log.Get()[0].text;
                continue;
            }
            ++created;
            ASSERT_EQ(log.Get().size(), 1u) << std::hex << "key 0x" << key << ": " << log.Get().back().text;
            std::snprintf(prefix, sizeof(prefix), "Created special fragment program : 0x00000000%08x (ALUIns:", key);
            EXPECT_TRUE(StartsWith(log.Get()[0].text, prefix)) << log.Get()[0].text;
            EXPECT_NE(log.Get()[0].text.find("TEXInd:"), std::string::npos);
        }
    }
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsSpecial).GetCount(), created);
    EXPECT_STREQ(m_device->GetFailedToCompileShaderList().GetBuffer(), "");
    // The sample count of the ambient occlusion programs shows in their texture instructions: 3 + samples.
    const uint32_t occlusionKeys[4] = {0x10023, 0x10049, 0x1004A, 0x1004B};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t index;
        ASSERT_TRUE(m_device->GetFragmentPrograms(kGFXProgramsSpecial).Find(occlusionKeys[i], index));
        EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsSpecial).GetValueAt(index).textureInstructions,
                  3 + 8 * (i + 1));
    }
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDeviceSpecialProgramsXvfb, FailuresAreCachedRepeatedOrRefusedAsTheirKindSays) {
    // Key 101's "END": one warning, cached as failed, silent afterwards.
    {
        LogRecorder log;
        EXPECT_FALSE(m_device->CreateSpecialFragmentProgram(101, 0));
        ASSERT_EQ(log.Warnings().size(), 1u);
        EXPECT_TRUE(StartsWith(log.Warnings()[0], "Fragment Program Compilation error")) << log.Warnings()[0];
        EXPECT_EQ(FragmentId(101), GFXDevice::kFailedProgram);
    }
    {
        LogRecorder log;
        EXPECT_FALSE(m_device->CreateSpecialFragmentProgram(101, 0));
        EXPECT_FALSE(m_device->UseSpecialPrograms(5, 0, 101, 0));
        EXPECT_TRUE(log.Warnings().empty());
    }
    EXPECT_STREQ(m_device->GetFailedToCompileShaderList().GetBuffer(), "S0000000000000065.fps");

    // Vertex id 10 (no text) and any id with a high word: a warning at every use, nothing cached.
    for (int use = 0; use < 2; ++use) {
        LogRecorder log;
        EXPECT_FALSE(m_device->UseSpecialPrograms(10, 0, 41, 0));
        EXPECT_FALSE(m_device->CreateSpecialVertexProgram(5, 1));
        ASSERT_EQ(log.Warnings().size(), 2u);
        EXPECT_TRUE(StartsWith(log.Warnings()[0], "Vertex Program Compilation error")) << log.Warnings()[0];
    }
    // Only id 5 of the binding above is cached.
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsSpecial).GetCount(), 1u);
    EXPECT_NE(VertexId(5), 0u);

    // Missing capabilities: a null text, false, no entry, no line.
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.hasRectangleTextures = 0;
    caps.maxFragmentProgramTexInstructions = 10;
    m_device->SetCapsForTests(caps);
    LogRecorder log;
    EXPECT_EQ(m_device->GetSpecialFragmentProgramText(0x10003, 0), nullptr);
    EXPECT_FALSE(m_device->CreateSpecialFragmentProgram(0x10003, 0));
    EXPECT_EQ(FragmentId(0x10003), 0u);
    caps.hasRectangleTextures = 1;
    m_device->SetCapsForTests(caps);
    // 8 samples need 11 texture instructions; 16 with 19.
    EXPECT_EQ(m_device->GetSpecialFragmentProgramText(0x10023, 0), nullptr);
    EXPECT_FALSE(m_device->CreateSpecialFragmentProgram(0x10023, 0));
    caps.maxFragmentProgramTexInstructions = 19;
    m_device->SetCapsForTests(caps);
    EXPECT_NE(m_device->GetSpecialFragmentProgramText(0x10049, 0), nullptr);
    EXPECT_EQ(FragmentId(0x10023), 0u);
    EXPECT_TRUE(log.Get().empty());
}

// Draws a quad over the whole window with the bound GL programs: colour (0.5, 0.25, 0.75, 1) per vertex,
// coordinates 0..1; reads the centre pixel back.
void DrawQuadAndRead(GLubyte pixel[4]) {
    ResetQuadState_GL();
    const GLfloat corners[4][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    const GLfloat coordinates[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const GLubyte colors[4][4] = {{128, 64, 191, 255}, {128, 64, 191, 255}, {128, 64, 191, 255}, {128, 64, 191, 255}};
    g_gl.glEnableClientState(GL_VERTEX_ARRAY);
    g_gl.glEnableClientState(GL_COLOR_ARRAY);
    g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    g_gl.glVertexPointer(3, GL_FLOAT, 0, corners);
    g_gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    g_gl.glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
    g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
    g_gl.glDrawArrays(GL_QUADS, 0, 4);
    g_gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    g_gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    g_gl.glDisableClientState(GL_VERTEX_ARRAY);
    g_gl.glDisableClientState(GL_COLOR_ARRAY);
    g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    g_gl.glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

TEST_F(GFXDeviceSpecialProgramsXvfb, BoundProgramsDrawTheColoursOfTheirRows) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(m_device->UseSpecialPrograms(58, 0, 0x10006, 0));
    EXPECT_EQ(context->GetVertexProgram(), VertexId(58));
    EXPECT_EQ(context->GetFragmentProgram(), FragmentId(0x10006));
    EXPECT_NE(context->GetFragmentProgram(), 0u);
    // A fragment key without text: the vertex program stays, the fragment program goes.
    EXPECT_FALSE(m_device->UseSpecialPrograms(5, 0, 200, 0));
    EXPECT_EQ(context->GetVertexProgram(), VertexId(5));
    EXPECT_NE(context->GetVertexProgram(), 0u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);

    ASSERT_TRUE(m_display.MapWindow(m_device->GetWindowRenderTarget()->GetWindow()));
    // A 1 x 1 texture of (0.5, 1, 0.25, 1) on unit 0.
    GLuint texture = 0;
    const GLubyte texel[4] = {128, 255, 64, 255};
    g_gl.glGenTextures(1, &texture);
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);

    struct Case {
        uint32_t vertexId;
        uint32_t fragmentKey;
        float expected[4];
    };
    const Case cases[] = {
        {5, 41, {128 / 255.0f, 64 / 255.0f, 191 / 255.0f, 1.0f}},                                 // c
        {5, 44, {128 / 255.0f * 128 / 255.0f, 64 / 255.0f, 191 / 255.0f * 64 / 255.0f, 1.0f}},  // s0 x c
        {53, 60, {128 / 255.0f, 1.0f, 64 / 255.0f, 1.0f}},                                        // s0
        // 2 s0 x c, saturated, pulled towards white by 1 - alpha (none here)
        {5, 55, {2 * 128 / 255.0f * 128 / 255.0f, 2 * 64 / 255.0f, 2 * 191 / 255.0f * 64 / 255.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_device->UseSpecialPrograms(c.vertexId, 0, c.fragmentKey, 0)) << c.fragmentKey;
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, context->GetVertexProgram());
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, context->GetFragmentProgram());
        // The full-screen quad program: coordinates times local 1 plus local 0.
        g_gl.glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, std::array<GLfloat, 4>{0, 0, 0, 0}.data());
        g_gl.glProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, std::array<GLfloat, 4>{1, 1, 1, 1}.data());
        GLubyte pixel[4] = {};
        DrawQuadAndRead(pixel);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_LE(std::fabs(pixel[channel] / 255.0f - c.expected[channel]), 2.0f / 255.0f)
                << "program " << c.fragmentKey << " channel " << channel << ": " << static_cast<int>(pixel[channel]);
        }
    }
    g_gl.glDeleteTextures(1, &texture);
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GFXDeviceSpecialProgramsXvfb, CompilingAListCreatesWhatIsNotCachedYet) {
    ASSERT_TRUE(m_device->CreateSpecialFragmentProgram(41, 0));
    const uint32_t cachedId = FragmentId(41);
    LogRecorder log;
    // Special and generic, vertex and fragment; a key without text, a repeat, an unknown letter and ending.
    m_device->CompileShaderList(String("S0000000000000029.fps S0000000000000005.vps G0000000000000000.vps "
                                       "G0000000000000000.fps S00000000000000c8.fps S0000000000000005.vps "
                                       "X0000000000000001.vps S0000000000000006.abc"));
    EXPECT_EQ(FragmentId(41), cachedId);
    EXPECT_NE(VertexId(5), 0u);
    EXPECT_EQ(FragmentId(6), 0u);
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 1u);
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsGeneric).GetCount(), 1u);
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsSpecial).GetCount(), 1u);
    EXPECT_EQ(log.Get().size(), 3u);  // three creations, nothing else
    EXPECT_STREQ(m_device->GetCompiledShaderList(false).GetBuffer(),
                 "G0000000000000000.vps S0000000000000005.vps G0000000000000000.fps S0000000000000029.fps");

    // EnsureProgram refuses generic fragment keys the device cannot serve and finds cached ones.
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.hasRectangleTextures = 0;
    m_device->SetCapsForTests(caps);
    EXPECT_FALSE(m_device->EnsureProgram(0, true, 1u << 7, 0));
    EXPECT_TRUE(m_device->EnsureProgram(0, true, 0, 0));
    EXPECT_TRUE(m_device->EnsureProgram(1, true, 41, 0));
    EXPECT_FALSE(m_device->EnsureProgram(2, true, 41, 0));
}

// A clock that advances one second at every reading.
double g_clockSeconds = 0.0;
double TickingClock() { return g_clockSeconds += 1.0; }

TEST_F(GFXDeviceSpecialProgramsXvfb, ReloadDestroysAllAndRecreatesWithinItsBudget) {
    const uint32_t fragmentKeys[4] = {41, 43, 0x10006, 101};
    auto createAll = [&] {
        ASSERT_TRUE(m_device->EnsureProgram(1, false, 5, 0));
        ASSERT_TRUE(m_device->EnsureProgram(0, false, 0, 0));
        ASSERT_TRUE(m_device->EnsureProgram(0, true, 0, 0));
        for (uint32_t key : fragmentKeys) m_device->EnsureProgram(1, true, key, 0);
    };
    createAll();
    ASSERT_EQ(CacheCount(kGFXProgramsSpecial), 5u);
    ASSERT_EQ(FragmentId(101), GFXDevice::kFailedProgram);

    // A zero budget destroys everything and makes nothing again.
    {
        LogRecorder log;
        EXPECT_FALSE(m_device->ReloadShaders(0.0f));
        ASSERT_FALSE(log.Get().empty());
        EXPECT_EQ(log.Get()[0].text, "Reloading shaders...");
        EXPECT_EQ(log.Get()[0].category, kLogCategoryDebug);
        EXPECT_EQ(log.Get().size(), 1u);
    }
    EXPECT_EQ(CacheCount(kGFXProgramsGeneric) + CacheCount(kGFXProgramsSpecial), 0u);
    // The next use creates the programs again.
    EXPECT_TRUE(m_device->UseSpecialPrograms(5, 0, 41, 0));
    EXPECT_NE(VertexId(5), 0u);
    EXPECT_NE(FragmentId(41), 0u);

    // The clock runs out after two creations: generic vertex 0, then special vertex 5; the rest waits.
    createAll();
    m_device->SetProgramClockForTests(&TickingClock);
    g_clockSeconds = 0.0;
    {
        LogRecorder log;
        EXPECT_FALSE(m_device->ReloadShaders(2.5f));
        EXPECT_EQ(log.Get().size(), 3u);  // the reload line and two creations
    }
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 1u);
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsSpecial).GetCount(), 1u);
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsGeneric).GetCount(), 0u);
    EXPECT_EQ(m_device->GetFragmentPrograms(kGFXProgramsSpecial).GetCount(), 0u);

    // A budget that suffices makes every key again, the failed one included (and failing again).
    createAll();
    g_clockSeconds = 0.0;
    EXPECT_TRUE(m_device->ReloadShaders(100.0f));
    EXPECT_EQ(CacheCount(kGFXProgramsGeneric), 2u);
    EXPECT_EQ(CacheCount(kGFXProgramsSpecial), 5u);
    EXPECT_EQ(FragmentId(101), GFXDevice::kFailedProgram);
    EXPECT_NE(FragmentId(0x10006), 0u);
    m_device->SetProgramClockForTests(nullptr);
}

TEST_F(GFXDeviceSpecialProgramsXvfb, WithDumpingOnAReloadRewritesTheSameProgramFile) {
    TemporaryFolder home;
    ASSERT_FALSE(home.Get().empty());
    const ScopedHomePath homePath(home.Get());
    m_device->SetSaveProgramFiles(1);
    ASSERT_TRUE(m_device->CreateSpecialFragmentProgram(0x10006, 0));
    ASSERT_TRUE(m_device->CreateSpecialVertexProgram(53, 0));
    const std::string fragmentPath = home.Path("Shaders/S0000000000010006.fps");
    const std::string fragmentText = ReadDiskFile(fragmentPath);
    EXPECT_EQ(fragmentText, m_device->GetSpecialFragmentProgramText(0x10006, 0));
    EXPECT_EQ(ReadDiskFile(home.Path("Shaders/S0000000000000035.vps")), m_device->GetSpecialVertexProgramText(53, 0));

    // Spoil the file: the reload compiles the key again and writes it whole.
    FILE* file = std::fopen(fragmentPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(m_device->ReloadShaders(100.0f));
    EXPECT_EQ(ReadDiskFile(fragmentPath), fragmentText);
    EXPECT_EQ(home.List(), std::vector<std::string>{"Shaders"});
}

}  // namespace

}  // namespace GFXDeviceSpecialProgramsXvfbTestFile
