// The OpenGL side of the generic programs over the recording GL library: what each driver answer to a compilation
// does (warnings, deletion, caching, retries), the creation lines with their counts, the frame statistics and
// graphic memory, texts that do not fit, deletion, the releases and the linked pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceProgramsGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::RecordedGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLInts;
using GLTestSupport::GLRecorder;
using ResourceTestSupport::LogRecorder;

// The fragment key of blend mode 1, the vertex colour and one directional light; vertex key 1 (one influence).
constexpr uint64_t kFragmentKey = 0x100000101ull;
constexpr uint64_t kVertexKey = 1;

bool Create(GFXDevice& device, bool fragment, uint64_t key) {
    const uint32_t low = static_cast<uint32_t>(key);
    const uint32_t high = static_cast<uint32_t>(key >> 32);
    return fragment ? device.CreateGenericFragmentProgram(low, high) : device.CreateGenericVertexProgram(low, high);
}

uint32_t CachedCount(GFXDevice& device, bool fragment) {
    return fragment ? device.GetFragmentPrograms(kGFXProgramsGeneric).GetCount()
                    : device.GetVertexPrograms(kGFXProgramsGeneric).GetCount();
}

TEST(GFXDeviceProgramsGL, WhatEachCompilationAnswerDoes) {
    struct Case {
        const char* name;
        bool fragment;
        GLint errorPosition;
        GLint underNativeLimits;
        int category;
        std::string warning;
        bool created;
    };
    const Case cases[] = {
        {"fragment error", true, 12, 1, kLogCategoryRendering,
         "Fragment Program Compilation error (0x00000031) : \"unexpected token\" (line 12)", false},
        {"vertex error", false, 3, 1, kLogCategoryDebug,
         "Vertex Program Compilation error (0x00000031) : \"unexpected token\" (line 3)", false},
        {"fragment outside the native limits", true, -1, 0, kLogCategoryRendering,
         "Fragment Program under native limits", false},
        {"vertex outside the native limits", false, -1, 0, kLogCategoryDebug, "Vertex Program under native limits ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedGLDevice r;
        ASSERT_TRUE(r.Open());
        const GLenum target = c.fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        r.gl.SetInteger(GL_PROGRAM_ERROR_POSITION_ARB, {c.errorPosition});
        r.gl.SetString(GL_PROGRAM_ERROR_STRING_ARB, "unexpected token");
        r.gl.SetProgramLimit(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, c.underNativeLimits);
        r.gl.HandOutNames({0x31});
        r.gl.ClearCalls();
        const uint32_t graphicBytes = Memory::GetGraphicBytes();
        LogRecorder log;
        const uint64_t key = c.fragment ? kFragmentKey : kVertexKey;

        EXPECT_EQ(Create(*r.device, c.fragment, key), c.created);
        std::vector<LogRecorder::Line> warnings;
        for (const auto& line : log.Get()) {
            if (line.level == 'W') warnings.push_back(line);
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text, c.warning);
        EXPECT_EQ(warnings[0].category, c.category);
        const std::string deleted = GLCall("glDeleteProgramsARB", 1, GLInts{{0x31}});
        EXPECT_EQ(r.gl.CountCalls("glDeleteProgramsARB"), c.created ? 0u : 1u);
        EXPECT_EQ(CachedCount(*r.device, c.fragment), c.created ? 1u : 0u);
        if (!c.created) {
            // Unbound, then deleted; nothing counted. The next request generates and compiles the text again.
            const std::vector<std::string>& calls = r.gl.Calls();
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[calls.size() - 2], GLCall("glBindProgramARB", target, 0));
            EXPECT_EQ(calls.back(), deleted);
            EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
            EXPECT_FALSE(Create(*r.device, c.fragment, key));
            EXPECT_EQ(r.gl.CountCalls("glProgramStringARB"), 2u);
            EXPECT_EQ(CachedCount(*r.device, c.fragment), 0u);
        }
        EXPECT_TRUE(r.device->Shutdown());
    }
}

TEST(GFXDeviceProgramsGL, CreatedProgramsAreLoggedCountedCachedAndReleased) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    const std::pair<GLenum, GLint> vertexCounts[] = {
        {GL_PROGRAM_INSTRUCTIONS_ARB, 12}, {GL_PROGRAM_PARAMETERS_ARB, 20}, {GL_PROGRAM_ATTRIBS_ARB, 3},
        {GL_PROGRAM_TEMPORARIES_ARB, 5},   {GL_PROGRAM_LENGTH_ARB, 300},
    };
    for (const auto& count : vertexCounts) r.gl.SetProgramLimit(GL_VERTEX_PROGRAM_ARB, count.first, count.second);
    const std::pair<GLenum, GLint> fragmentCounts[] = {
        {GL_PROGRAM_ALU_INSTRUCTIONS_ARB, 9}, {GL_PROGRAM_TEX_INSTRUCTIONS_ARB, 1},
        {GL_PROGRAM_TEX_INDIRECTIONS_ARB, 2}, {GL_PROGRAM_PARAMETERS_ARB, 6},
        {GL_PROGRAM_ATTRIBS_ARB, 4},          {GL_PROGRAM_TEMPORARIES_ARB, 7},
        {GL_PROGRAM_LENGTH_ARB, 200},
    };
    for (const auto& count : fragmentCounts) r.gl.SetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, count.first, count.second);
    r.gl.HandOutNames({0x41, 0x42});
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    LogRecorder log;

    // The vertex program: logged with its name and counts, unbound afterwards; four units and 256 parameters
    // give the one-influence key 64 matrices.
    r.gl.ClearCalls();
    ASSERT_TRUE(Create(*r.device, false, kVertexKey));
    EXPECT_EQ(r.gl.CallsNamed("glBindProgramARB").back(), GLCall("glBindProgramARB", GL_VERTEX_PROGRAM_ARB, 0));
    // The fragment program: logged with its key, high word first; it stays bound.
    r.gl.ClearCalls();
    ASSERT_TRUE(Create(*r.device, true, kFragmentKey));
    EXPECT_EQ(r.gl.CallsNamed("glBindProgramARB"),
              std::vector<std::string>{GLCall("glBindProgramARB", GL_FRAGMENT_PROGRAM_ARB, 0x42)});
    const std::vector<LogRecorder::Line> lines = log.Get();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Created generic vertex program 65 : 0x0000000000000001 (Ins:12, Par:20, Tmp:5, Mat:64)");
    EXPECT_EQ(lines[1].text,
              "Created generic fragment program : 0x0000000100000101 (ALUIns:9, TEXIns:1, TEXInd:2, Par:6, Att:4, Tmp:7)");
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 'M');
        EXPECT_EQ(line.category, kLogCategoryRendering);
    }

    const GFXDevice::VertexProgram& vertex = r.device->GetVertexPrograms(kGFXProgramsGeneric).GetValueAt(0);
    EXPECT_EQ(vertex.id, 0x41u);
    EXPECT_EQ(vertex.driverData, nullptr);
    EXPECT_EQ(vertex.instructions, 12u);
    EXPECT_EQ(vertex.parameters, 20u);
    EXPECT_EQ(vertex.attributes, 3u);
    EXPECT_EQ(vertex.temporaries, 5u);
    EXPECT_EQ(vertex.matrices, 64u);
    EXPECT_EQ(vertex.length, 300u);
    const GFXDevice::FragmentProgram& fragment = r.device->GetFragmentPrograms(kGFXProgramsGeneric).GetValueAt(0);
    EXPECT_EQ(r.device->GetFragmentPrograms(kGFXProgramsGeneric).GetKeyAt(0), kFragmentKey);
    EXPECT_EQ(fragment.id, 0x42u);
    EXPECT_EQ(fragment.textureInstructions, 1u);
    EXPECT_EQ(fragment.aluInstructions, 9u);
    EXPECT_EQ(fragment.textureIndirections, 2u);
    EXPECT_EQ(fragment.length, 200u);
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 500);

    // A cached key is not made again.
    r.gl.ClearCalls();
    EXPECT_FALSE(Create(*r.device, true, kFragmentKey));
    EXPECT_EQ(r.gl.CountCalls("glGenProgramsARB"), 0u);

    // The frame statistics move to the last frame at Present.
    ASSERT_TRUE(r.device->Present());
    EXPECT_EQ(r.device->GetLastFrameCompiledPrograms(), 2u);
    EXPECT_GT(r.device->GetLastFrameCompileTime(), 0.0f);
    ASSERT_TRUE(r.device->Present());
    EXPECT_EQ(r.device->GetLastFrameCompiledPrograms(), 0u);

    // Deletion by name.
    r.gl.ClearCalls();
    EXPECT_FALSE(r.device->DestroyVertexProgram(0));
    EXPECT_TRUE(r.device->DestroyFragmentProgram(9));
    EXPECT_EQ(r.gl.Calls(), std::vector<std::string>{GLCall("glDeleteProgramsARB", 1, GLInts{{9}})});

    // The releases: records named 0 or with the failed marker only leave their caches; the six caches end empty
    // and the graphic memory is back where it started.
    GFXDevice::VertexProgram failed{};
    failed.id = GFXDevice::kFailedProgram;
    failed.length = 77;
    r.device->GetVertexPrograms(kGFXProgramsSpecial).Add(3, failed);
    r.device->GetFragmentPrograms(kGFXProgramsSpecial).Add(4, GFXDevice::FragmentProgram{});
    GFXDevice::LinkedProgram pair{};
    pair.id = 8;
    r.device->GetLinkedPrograms(kGFXProgramsGeneric).Add(uint128{1, 0, 2, 0}, pair);
    r.gl.ClearCalls();
    r.device->ReleaseVertexPrograms();
    r.device->ReleaseFragmentPrograms();
    r.device->ReleaseLinkedPrograms();
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glDeleteProgramsARB", 1, GLInts{{0x41}}),
                                                      GLCall("glDeleteProgramsARB", 1, GLInts{{0x42}})}));
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        EXPECT_EQ(r.device->GetVertexPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(r.device->GetFragmentPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(r.device->GetLinkedPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
    }
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    EXPECT_TRUE(r.device->Shutdown());
}

// The text length each glProgramStringARB call gave (its third argument, written in hexadecimal).
std::vector<long> LoadedLengths(const GLRecorder& gl) {
    std::vector<long> lengths;
    for (const std::string& call : gl.CallsNamed("glProgramStringARB")) {
        const size_t first = call.find(", ");
        const size_t second = call.find(", ", first + 2);
        lengths.push_back(std::stol(call.substr(second + 2), nullptr, 0));
    }
    return lengths;
}

// A fragment program of fewer than 16 instructions is loaded a second time with a declaration and unused moves up
// to 16 before its END (a driver reads its instruction list past the end of a short one); longer ones, vertex
// programs and a driver that answers no count load once.
TEST(GFXDeviceProgramsGL, ShortFragmentProgramsAreLoadedAgainPadded) {
    const size_t declaration = std::strlen("TEMP rUnusedPadding;\n");
    const size_t move = std::strlen("MOV rUnusedPadding, fragment.color;\n");
    struct Case {
        bool fragment;
        GLint instructions;
        size_t moves;  // 0: loaded once
    };
    const Case cases[] = {{true, 6, 10}, {true, 15, 1}, {true, 16, 0}, {true, 0, 0}, {false, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.instructions) + (c.fragment ? " fragment" : " vertex"));
        RecordedGLDevice r;
        ASSERT_TRUE(r.Open());
        const GLenum target = c.fragment ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        r.gl.SetProgramLimit(target, GL_PROGRAM_INSTRUCTIONS_ARB, c.instructions);
        r.gl.ClearCalls();
        ASSERT_TRUE(Create(*r.device, c.fragment, c.fragment ? kFragmentKey : kVertexKey));
        const std::vector<long> lengths = LoadedLengths(r.gl);
        ASSERT_EQ(lengths.size(), c.moves == 0 ? 1u : 2u);
        if (c.moves != 0) {
            EXPECT_EQ(size_t(lengths[1] - lengths[0]), declaration + c.moves * move);
        }
        EXPECT_TRUE(r.device->Shutdown());
    }
}

TEST(GFXDeviceProgramsGL, ATextThatDoesNotFitFailsItsCreationWithOneLine) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    r.device->SetProgramTextCapacityForTests(100);
    r.gl.ClearCalls();
    LogRecorder log;
    EXPECT_FALSE(Create(*r.device, true, 0));
    EXPECT_FALSE(Create(*r.device, false, kVertexKey));
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].text, "Generic fragment program 0x0000000000000000 does not fit in 100 bytes");
    EXPECT_EQ(log.Get()[1].text, "Generic vertex program 0x0000000000000001 does not fit in 100 bytes");
    EXPECT_EQ(log.Get()[0].category, kLogCategoryRendering);
    EXPECT_EQ(log.Get()[0].level, 'W');
    EXPECT_EQ(r.gl.CountCalls("glGenProgramsARB"), 0u);
    EXPECT_EQ(CachedCount(*r.device, true), 0u);

    // The whole buffer again.
    r.device->SetProgramTextCapacityForTests(0);
    EXPECT_TRUE(Create(*r.device, true, 0));
    EXPECT_TRUE(r.device->Shutdown());
}

TEST(GFXDeviceProgramsGL, LinkedPairsAreOnlyFoundInTheirCaches) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    const uint128 key = GFXDevice::MakeLinkedProgramKey(kVertexKey, kFragmentKey);
    r.device->GetLinkedPrograms(kGFXProgramsSpecial).Add(key, GFXDevice::LinkedProgram{});
    // The OpenGL driver links no pairs.
    EXPECT_FALSE(r.device->GetLinkedProgram(kGFXProgramsSpecial, key));

    GFXDeviceCaps caps = r.device->GetCaps();
    caps.useLinkedPrograms = 1;
    r.device->SetCapsForTests(caps);
    EXPECT_TRUE(r.device->GetLinkedProgram(kGFXProgramsSpecial, key));
    EXPECT_FALSE(r.device->GetLinkedProgram(kGFXProgramsGeneric, key));  // not cached, and nothing links it
    EXPECT_FALSE(r.device->GetLinkedProgram(2, key));
    EXPECT_EQ(r.device->GetLinkedPrograms(kGFXProgramsGeneric).GetCount(), 0u);
    EXPECT_TRUE(r.device->Shutdown());
}

}  // namespace

}  // namespace GFXDeviceProgramsGLTestFile
