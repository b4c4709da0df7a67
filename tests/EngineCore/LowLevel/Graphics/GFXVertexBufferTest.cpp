// Vertex buffers beyond creation and locking: flushes that keep the lock, the processor copy dropped and made
// again, layout conversions, 16.16 fixed point, joint weight limits, the quantized record and the post-processing
// of loaded records (the engine's joint limit, the device's reversed layouts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "MeshFileFixtures.h"

namespace GFXVertexBufferTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLAt;
using GLTestSupport::GLCall;
using MeshFileFixtures::Bytes;
using MeshFileFixtures::RecordFile;
using ResourceTestSupport::LogRecorder;

// A processor-only buffer of the format holding the given bytes (vertex after vertex).
GFXVertexBuffer* NewBuffer(uint8_t format, uint32_t count, const std::string& bytes) {
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, count, &buffer));
    if (buffer != nullptr && count > 0 && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        std::memcpy(buffer->GetLockPointer(), bytes.data(), std::min<size_t>(bytes.size(), count * buffer->GetStride()));
        buffer->Unlock();
    }
    return buffer;
}

std::string Contents(const GFXVertexBuffer* buffer) {
    if (buffer->GetData() == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer->GetData()),
                       static_cast<size_t>(buffer->GetVertexCount()) * buffer->GetStride());
}

std::vector<float> FloatsAt(const GFXVertexBuffer* buffer, uint32_t vertex, uint8_t offset, uint32_t n) {
    std::vector<float> values(n);
    std::memcpy(values.data(), buffer->GetData() + vertex * buffer->GetStride() + offset, n * sizeof(float));
    return values;
}

// Saves the buffer into a record and loads that record into a new buffer; the saved bytes in *saved.
GFXVertexBuffer* SaveAndLoad(GFXVertexBuffer* buffer, std::string* saved) {
    RecordFile record;
    File out;
    EXPECT_TRUE(record.OpenForSave(out));
    EXPECT_TRUE(buffer->Save(out));
    EXPECT_TRUE(out.Close());
    *saved = record.Saved();
    File in;
    EXPECT_TRUE(record.Open(in, *saved));
    GFXVertexBuffer* loaded = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::CreateEmpty(&loaded));
    EXPECT_TRUE(loaded->Load(in));
    return loaded;
}

GFXVertexBuffer* LoadRecord(const std::string& bytes, bool expected = true) {
    RecordFile record;
    File in;
    EXPECT_TRUE(record.Open(in, bytes));
    GFXVertexBuffer* loaded = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::CreateEmpty(&loaded));
    EXPECT_EQ(loaded->Load(in), expected);
    return loaded;
}

TEST(GFXVertexBuffer, FlushKeepsTheLockAndDataComesBackZeroedWithoutUpload) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 10,
                                        &buffer));
    ASSERT_NE(buffer->GetGPUBuffer(), 0u);
    r.gl.WatchBlock(buffer->GetData(), 320);

    // A flush sends exactly the locked range and the lock stays for further writes; the unlock sends it again.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 1, 2, 0));
    std::memset(buffer->GetLockPointer(), 7, 64);
    EXPECT_TRUE(buffer->FlushLockedRange());
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              (std::vector<std::string>{GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 32, 64, GLAt{32})}));
    EXPECT_EQ(buffer->GetLockMode(), kLockModeWrite);
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData() + 32);
    EXPECT_TRUE(buffer->Unlock());
    EXPECT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 2u);
    // A read lock never uploads, flushed or unlocked.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
    EXPECT_FALSE(buffer->FlushLockedRange());
    EXPECT_FALSE(buffer->Unlock());
    EXPECT_FALSE(buffer->FlushLockedRange());
    EXPECT_TRUE(r.gl.Calls().empty());

    // Without data the buffer keeps its description; the copy comes back zeroed with a GPU buffer that nothing
    // was uploaded to.
    const uint32_t withData = Memory::GetAllocatedBytes();
    buffer->DestroyData();
    // The copy went back with the size it was allocated with, its size header included.
    EXPECT_EQ(withData - Memory::GetAllocatedBytes(), 320 + ImageUtils::kBlockHeaderSize);
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
    EXPECT_EQ(buffer->GetVertexCount(), 10u);
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    EXPECT_FALSE(buffer->Lock(kLockModeRead, 0, 0, 0));
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->AllocateData());
    EXPECT_EQ(Contents(buffer), std::string(320, '\0'));
    EXPECT_NE(buffer->GetGPUBuffer(), 0u);
    EXPECT_EQ(r.gl.CountCalls("glBufferDataARB"), 1u);
    EXPECT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 0u);
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 320);
    EXPECT_EQ(Memory::GetAllocatedBytes(), withData);
    const uint8_t* kept = buffer->GetData();
    EXPECT_TRUE(buffer->AllocateData());  // a buffer with a copy keeps it
    EXPECT_EQ(buffer->GetData(), kept);
    buffer->Release();
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
}

TEST(GFXVertexBuffer, ConversionsReorderInPlaceAndKeepTheStride) {
    // Format 6 [P, C, T0] becomes 16 [T0, C, P].
    const std::string format6 = Bytes().Floats({1, 2, 3}).U8(10).U8(20).U8(30).U8(40).Floats({0.25f, 0.75f});
    GFXVertexBuffer* buffer = NewBuffer(kGFXVertexFormatPositionColorTexCoord, 1, format6);
    EXPECT_TRUE(buffer->ConvertFormat(kGFXVertexFormatTexCoordColorPosition));
    EXPECT_EQ(buffer->GetFormat(), kGFXVertexFormatTexCoordColorPosition);
    EXPECT_EQ(buffer->GetStride(), 24);
    EXPECT_EQ(Contents(buffer), Bytes().Floats({0.25f, 0.75f}).U8(10).U8(20).U8(30).U8(40).Floats({1, 2, 3}).s);
    EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexPosition), 12);
    buffer->Release();

    // Format 1 becomes 17 [T0, N, P]; no other pair converts.
    const std::string format1 = Bytes().Floats({1, 2, 3, 0, 1, 0, 0.5f, 0.25f});
    buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoord, 1, format1);
    EXPECT_FALSE(buffer->ConvertFormat(kGFXVertexFormatTexCoordColorPosition));
    EXPECT_FALSE(buffer->ConvertFormat(kGFXVertexFormatPositionNormalTexCoord2));
    EXPECT_EQ(Contents(buffer), format1);
    EXPECT_TRUE(buffer->ConvertFormat(kGFXVertexFormatTexCoordNormalPosition));
    EXPECT_EQ(Contents(buffer), Bytes().Floats({0.5f, 0.25f, 0, 1, 0, 1, 2, 3}).s);
    buffer->Release();

    // Format 9 to 1 keeps the 40-byte stride; its record saves and loads back as such.
    const std::string format9 =
        Bytes().Floats({1, 2, 3, 0, 0, 1, 0.5f, 0.25f, 0.125f, 1}).Floats({4, 5, 6, 1, 0, 0, 1, 0, 0, 0});
    buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, 2, format9);
    EXPECT_TRUE(buffer->ConvertFormat(kGFXVertexFormatPositionNormalTexCoord));
    EXPECT_EQ(buffer->GetFormat(), kGFXVertexFormatPositionNormalTexCoord);
    EXPECT_EQ(buffer->GetStride(), 40);
    EXPECT_FALSE(buffer->HasComponent(kGFXVertexTexCoord1));
    std::string saved;
    GFXVertexBuffer* loaded = SaveAndLoad(buffer, &saved);
    EXPECT_EQ(loaded->GetFormat(), kGFXVertexFormatPositionNormalTexCoord);
    EXPECT_EQ(loaded->GetStride(), 40);
    ASSERT_EQ(loaded->GetVertexCount(), 2u);
    for (uint32_t v = 0; v < 2; ++v) {
        const std::vector<float> expected = FloatsAt(buffer, v, 0, 8);
        const std::vector<float> actual = FloatsAt(loaded, v, 0, 8);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << v << " " << i;
    }
    loaded->Release();
    buffer->Release();

    // An empty buffer cannot be locked, so it does not convert.
    LogRecorder log;
    buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, 0, "");
    EXPECT_FALSE(buffer->ConvertFormat(kGFXVertexFormatPositionNormalTexCoord));
    EXPECT_EQ(buffer->GetFormat(), kGFXVertexFormatPositionNormalTexCoord2);
    buffer->Release();
}

TEST(GFXVertexBuffer, FixedPointConvertsTheFloatWordsOnly) {
    const std::string format6 = Bytes().Floats({1.5f, -2, 3}).U8(1).U8(2).U8(3).U8(4).Floats({0.25f, 0.75f});
    GFXVertexBuffer* buffer = NewBuffer(kGFXVertexFormatPositionColorTexCoord, 1, format6);
    buffer->SetFixedPoint(true);
    EXPECT_TRUE(buffer->IsFixedPoint());
    const std::string fixed = Bytes().U32(98304).U32(static_cast<uint32_t>(-131072)).U32(196608).U8(1).U8(2).U8(3)
                                  .U8(4).U32(16384).U32(49152);
    EXPECT_EQ(Contents(buffer), fixed);
    // What collision and picking read is still the position in floats.
    ASSERT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
    const Vector3 position = buffer->ReadVector3(buffer->GetLockPointer());
    buffer->Unlock();
    EXPECT_EQ(position.x, 1.5f);
    EXPECT_EQ(position.y, -2.0f);
    EXPECT_EQ(position.z, 3.0f);
    buffer->SetFixedPoint(true);  // already fixed: nothing changes
    EXPECT_EQ(Contents(buffer), fixed);
    buffer->SetFixedPoint(false);
    EXPECT_FALSE(buffer->IsFixedPoint());
    EXPECT_EQ(Contents(buffer), format6);
    buffer->Release();

    // Values past the 16.16 range saturate, NaN becomes 0; format 16 leaves its colour word (word 2) alone, and
    // formats without float words only change state.
    const float nan = std::nanf("");
    buffer = NewBuffer(kGFXVertexFormatTexCoordColorPosition, 1,
                       Bytes().Floats({1e6f, -1e6f}).U8(9).U8(8).U8(7).U8(6).Floats({nan, 0.5f, 2}));
    buffer->SetFixedPoint(true);
    EXPECT_EQ(Contents(buffer), Bytes().U32(0x7FFFFFFFu).U32(0x80000000u).U8(9).U8(8).U8(7).U8(6).U32(0).U32(32768)
                                    .U32(131072).s);
    buffer->Release();
    buffer = NewBuffer(kGFXVertexFormatColor, 1, Bytes().U8(1).U8(2).U8(3).U8(4));
    buffer->SetFixedPoint(true);
    EXPECT_TRUE(buffer->IsFixedPoint());
    EXPECT_EQ(Contents(buffer), Bytes().U8(1).U8(2).U8(3).U8(4).s);
    buffer->Release();

    // Texture coordinates flip as 1 - u and 1 - v, in floats or in 16.16.
    buffer = NewBuffer(kGFXVertexFormatTexCoord, 1, Bytes().Floats({0.25f, 0.125f}));
    buffer->FlipTexCoords(true, false);
    EXPECT_EQ(Contents(buffer), Bytes().Floats({0.75f, 0.125f}).s);
    buffer->SetFixedPoint(true);
    buffer->FlipTexCoords(false, true);
    buffer->SetFixedPoint(false);
    EXPECT_EQ(Contents(buffer), Bytes().Floats({0.75f, 0.875f}).s);
    buffer->Release();
}

TEST(GFXVertexBuffer, JointWeightsAreLimitedAndRenormalised) {
    // Format 2: joint weights at 32, joint indices at 36.
    auto skinned = [](std::initializer_list<uint8_t> weights, std::initializer_list<uint8_t> joints) {
        Bytes b;
        b.Floats({0, 0, 0, 0, 0, 0, 0, 0});
        for (uint8_t w : weights) b.U8(w);
        for (uint8_t j : joints) b.U8(j);
        return b.s;
    };
    const struct {
        std::string vertex;
        uint8_t max;
        std::string expected;
        uint8_t influences;
    } cases[] = {
        // Sorted (100, 100, 55, 0) with (1, 3, 2, 4); two kept; 55 given back one unit at a time in turn.
        {skinned({100, 55, 100, 0}, {1, 2, 3, 4}), 2, skinned({128, 127, 0, 0}, {1, 3, 0, 0}), 2},
        {skinned({10, 20, 30, 195}, {1, 2, 3, 4}), 1, skinned({255, 0, 0, 0}, {4, 0, 0, 0}), 1},
        // Four kept: sorted only, the sum stays as it was; the index of a zero weight is cleared.
        {skinned({0, 50, 0, 5}, {7, 8, 9, 6}), 4, skinned({50, 5, 0, 0}, {8, 6, 0, 0}), 2},
        // A sum above 255 comes down from the non-zero weights.
        {skinned({200, 100, 90, 0}, {1, 2, 3, 0}), 2, skinned({177, 78, 0, 0}, {1, 2, 0, 0}), 2},
        {skinned({0, 0, 0, 0}, {1, 2, 3, 4}), 2, skinned({0, 0, 0, 0}, {0, 0, 0, 0}), 0},
    };
    for (const auto& c : cases) {
        GFXVertexBuffer* buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoordSkin, 1, c.vertex);
        buffer->LimitJointsPerVertex(c.max);
        EXPECT_EQ(Contents(buffer), c.expected) << int(c.max);
        EXPECT_EQ(buffer->GetSkinInfluences(), c.influences);
        buffer->Release();
    }

    // The joints in use: the last non-zero weight over every vertex.
    GFXVertexBuffer* buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoordSkin, 2,
                                        skinned({9, 0, 0, 0}, {1, 0, 0, 0}) + skinned({0, 0, 7, 0}, {0, 0, 1, 0}));
    buffer->ComputeMaxJointsPerVertex();
    EXPECT_EQ(buffer->GetSkinInfluences(), 3);
    buffer->SetMaxJointsPerVertex(9);
    EXPECT_EQ(buffer->GetSkinInfluences(), 4);
    buffer->Release();

    uint8_t w[4] = {0, 0, 0, 0};
    EXPECT_FALSE(GFXVertexBuffer::NormalizeJointWeights(w[0], w[1], w[2], w[3]));
    const uint8_t normalized[][2][4] = {
        {{100, 100, 0, 0}, {128, 127, 0, 0}},
        {{255, 0, 0, 0}, {255, 0, 0, 0}},
        {{250, 250, 250, 250}, {63, 64, 64, 64}},
        {{1, 1, 0, 1}, {85, 85, 0, 85}},
    };
    for (const auto& n : normalized) {
        std::memcpy(w, n[0], 4);
        EXPECT_TRUE(GFXVertexBuffer::NormalizeJointWeights(w[0], w[1], w[2], w[3]));
        EXPECT_EQ(std::vector<uint8_t>(w, w + 4), std::vector<uint8_t>(n[1], n[1] + 4));
    }
}

TEST(GFXVertexBuffer, QuantizedRecordsSaveSmallAndLoadBackWithinTheirRanges) {
    // Hand-written: two format-1 vertices, texcoord0 u over [0, 1] and v over [0.5, 1].
    GFXVertexBuffer* buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoord, 2,
                                        Bytes().Floats({1, 2, 3, 0, 0, 1, 0, 0.5f}).Floats({4, 5, 6, 1, 0, 0, 1, 1}));
    std::string saved;
    GFXVertexBuffer* loaded = SaveAndLoad(buffer, &saved);
    EXPECT_EQ(saved, Bytes().U32(0xFFFFFFFFu).U8(3).U32(2).U8(32).U8(1).U8(1).Floats({0, 0.5f, 1, 0.5f})
                         .Floats({1, 2, 3}).U16(0).U16(0).U16(32767).U16(0).U16(0)
                         .Floats({4, 5, 6}).U16(32767).U16(0).U16(0).U16(65535).U16(65535).s);
    for (uint32_t v = 0; v < 2; ++v) {
        const std::vector<float> expected = FloatsAt(buffer, v, 0, 8);
        const std::vector<float> actual = FloatsAt(loaded, v, 0, 8);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << v << " " << i;
    }
    loaded->Release();
    buffer->Release();

    // Format 9 on a 1/64 grid: flag 1, 32 bytes of minima and ranges, 26 bytes per vertex; every coordinate
    // back within 1e-5 of its range.
    const uint32_t count = 300;
    Bytes grid;
    for (uint32_t i = 0; i < count; ++i) {
        const float n[3] = {std::cos(i * 0.1f), std::sin(i * 0.1f), 0};
        grid.Floats({i * 0.5f, -1.0f * i, 3, n[0], n[1], n[2]});
        grid.Floats({(i % 65) / 64.0f, ((i * 7) % 65) / 64.0f, 0.5f + (i % 33) / 64.0f, ((i * 3) % 17) / 64.0f});
    }
    buffer = NewBuffer(kGFXVertexFormatPositionNormalTexCoord2, count, grid);
    loaded = SaveAndLoad(buffer, &saved);
    EXPECT_EQ(saved.size(), 11u + 1 + 32 + 26 * count);
    EXPECT_EQ(saved[11], 1);
    ASSERT_EQ(loaded->GetVertexCount(), count);
    const float ranges[4] = {1.0f, 1.0f, 0.5f, 16.0f / 64};
    for (uint32_t v = 0; v < count; ++v) {
        const std::vector<float> expected = FloatsAt(buffer, v, 0, 10);
        const std::vector<float> actual = FloatsAt(loaded, v, 0, 10);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(actual[i], expected[i]) << v;
        for (int i = 3; i < 6; ++i) ASSERT_NEAR(actual[i], expected[i], 1e-4f) << v;
        for (int i = 6; i < 10; ++i) ASSERT_NEAR(actual[i], expected[i], 1e-5f * ranges[i - 6]) << v << " " << i;
    }
    loaded->Release();
    buffer->Release();

    // Raw: format 8 always, and a format-1 coordinate that cannot be quantized (not a number).
    Bytes format8;
    for (uint32_t i = 0; i < 3 * 11; ++i) format8.F32(i * 0.37f);
    const std::string nanVertex = Bytes().Floats({1, 2, 3, 0, 0, 1, std::nanf(""), 0.5f});
    const struct {
        uint8_t format;
        uint32_t count;
        std::string bytes;
    } raw[] = {{kGFXVertexFormatPositionNormalColorTexCoord2, 3, format8},
               {kGFXVertexFormatPositionNormalTexCoord, 1, nanVertex}};
    for (const auto& r : raw) {
        buffer = NewBuffer(r.format, r.count, r.bytes);
        loaded = SaveAndLoad(buffer, &saved);
        EXPECT_EQ(saved, Bytes().U32(0xFFFFFFFFu).U8(3).U32(r.count).U8(buffer->GetStride()).U8(r.format).U8(0)
                             .Raw(r.bytes).s);
        EXPECT_EQ(Contents(loaded), r.bytes);
        loaded->Release();
        buffer->Release();
    }
}

// A buffer of no vertices saves its header alone, the record the reader stops after a count of 0: a mesh subset
// holding such a buffer (or none, which saves an empty one in its place) is written whole.
TEST(GFXVertexBuffer, ABufferOfNoVerticesSavesItsHeader) {
    GFXVertexBuffer* empty = NewBuffer(kGFXVertexFormatColor, 0, std::string());
    std::string saved;
    GFXVertexBuffer* loaded = SaveAndLoad(empty, &saved);
    EXPECT_EQ(saved, Bytes().U32(0xFFFFFFFFu).U8(3).U32(0).U8(4).U8(kGFXVertexFormatColor).s);
    EXPECT_EQ(loaded->GetVertexCount(), 0u);
    EXPECT_EQ(loaded->GetFormat(), kGFXVertexFormatColor);
    loaded->Release();
    empty->Release();
}

// The saved layouts decode a whole vertex at a time; a record of the same values with a larger stored stride
// takes the component passes. Both must give the same bytes, for every count's head and tail, with zero, tiny and
// unusual normals and any position bits.
TEST(GFXVertexBuffer, QuantizedLayoutsDecodeAlikeInBothPaths) {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const uint8_t format : {kGFXVertexFormatPositionNormalTexCoord, kGFXVertexFormatPositionNormalTexCoord2}) {
        const uint8_t stride = format == kGFXVertexFormatPositionNormalTexCoord ? 32 : 40;
        const uint32_t sets = format == kGFXVertexFormatPositionNormalTexCoord ? 1 : 2;
        for (const uint32_t count : {9u, 10u, 13u, 14u, 23u, 200u}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << count << " vertices");
            Bytes values;
            for (uint32_t set = 0; set < sets; ++set) values.Floats({-0.5f * set, 0.25f, 3.0f + set, 0.75f});
            for (uint32_t v = 0; v < count; ++v) {
                values.U32(next()).U32(next() ^ (v == 3 ? 0x7FC00000u : 0u)).F32(v * 0.5f);
                const uint16_t normals[][3] = {{0, 0, 0}, {1, 0, 0}, {0x8001, 0x7FFF, 0}, {0x8000, 0x8000, 0x8000}};
                for (const uint16_t word : normals[v % 4]) values.U16(v < 4 ? word : static_cast<uint16_t>(next()));
                for (uint32_t word = 0; word < 2 * sets; ++word) values.U16(static_cast<uint16_t>(next()));
            }
            GFXVertexBuffer* whole = LoadRecord(Bytes().U32(0xFFFFFFFFu).U8(3).U32(count).U8(stride).U8(format)
                                                    .U8(1).Raw(values.s).s);
            GFXVertexBuffer* passes = LoadRecord(Bytes().U32(0xFFFFFFFFu).U8(3).U32(count).U8(stride + 4).U8(format)
                                                     .U8(1).Raw(values.s).s);
            ASSERT_EQ(whole->GetVertexCount(), count);
            ASSERT_EQ(passes->GetVertexCount(), count);
            for (uint32_t v = 0; v < count; ++v) {
                ASSERT_EQ(std::memcmp(whole->GetData() + v * stride, passes->GetData() + v * (stride + 4), stride), 0)
                    << "vertex " << v << " " << testing::PrintToString(FloatsAt(whole, v, 0, stride / 4)) << " "
                    << testing::PrintToString(FloatsAt(passes, v, 0, stride / 4));
            }
            whole->Release();
            passes->Release();
        }
    }
}

TEST(GFXVertexBuffer, RecordStridesBelowTheFormatAreRefusedAndLargerOnesKept) {
    const std::string vertex = Bytes().Floats({1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 9, 9});
    {
        LogRecorder log;
        GFXVertexBuffer* loaded =
            LoadRecord(Bytes().U32(0xFFFFFFFFu).U8(3).U32(1).U8(32).U8(9).U8(0).Raw(vertex).s, false);
        EXPECT_EQ(loaded->GetVertexCount(), 0u);
        EXPECT_EQ(loaded->GetData(), nullptr);
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Vertex buffer stride 32 is too small for vertex format 9"}));
        loaded->Release();
    }
    GFXVertexBuffer* loaded = LoadRecord(Bytes().U32(0xFFFFFFFFu).U8(3).U32(1).U8(40).U8(1).U8(0).Raw(vertex).s);
    EXPECT_EQ(loaded->GetFormat(), kGFXVertexFormatPositionNormalTexCoord);
    EXPECT_EQ(loaded->GetStride(), 40);
    EXPECT_EQ(Contents(loaded), vertex);
    loaded->Release();
}

TEST(GFXVertexBuffer, LoadsLimitJointsToTheEngineSetting) {
    Bytes record;
    record.U32(0xFFFFFFFFu).U8(3).U32(2).U8(40).U8(kGFXVertexFormatPositionNormalTexCoordSkin).U8(0);
    record.Floats({0, 0, 0, 0, 0, 0, 0, 0}).U8(10).U8(20).U8(30).U8(195).U8(1).U8(2).U8(3).U8(4);
    record.Floats({0, 0, 0, 0, 0, 0, 0, 0}).U8(255).U8(0).U8(0).U8(0).U8(5).U8(0).U8(0).U8(0);
    GFXVertexBuffer* loaded = LoadRecord(record.s);
    EXPECT_EQ(loaded->GetSkinInfluences(), 4);
    EXPECT_EQ(Contents(loaded).substr(32, 8), Bytes().U8(10).U8(20).U8(30).U8(195).U8(1).U8(2).U8(3).U8(4).s);
    loaded->Release();

    GFXVertexBuffer::SetDefaultMaxJointsPerVertex(2);
    loaded = LoadRecord(record.s);
    GFXVertexBuffer::SetDefaultMaxJointsPerVertex(4);
    EXPECT_EQ(loaded->GetSkinInfluences(), 2);
    EXPECT_EQ(Contents(loaded).substr(32, 8), Bytes().U8(210).U8(45).U8(0).U8(0).U8(4).U8(3).U8(0).U8(0).s);
    EXPECT_EQ(Contents(loaded).substr(72, 8), Bytes().U8(255).U8(0).U8(0).U8(0).U8(5).U8(0).U8(0).U8(0).s);
    loaded->Release();
}

TEST(GFXVertexBuffer, LoadsTakeTheReversedLayoutsTheDeviceAsksFor) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXDeviceCaps caps = r.device->GetCaps();
    caps.positionLastVertexLayouts = 1;
    r.device->SetCapsForTests(caps);

    const struct {
        uint8_t format;
        std::string vertex;
        uint8_t loadedFormat;
        std::string loaded;
        bool warns;
    } cases[] = {
        {kGFXVertexFormatPositionNormalTexCoord, Bytes().Floats({1, 2, 3, 0, 1, 0, 0.5f, 0.25f}),
         kGFXVertexFormatTexCoordNormalPosition, Bytes().Floats({0.5f, 0.25f, 0, 1, 0, 1, 2, 3}), false},
        {kGFXVertexFormatPositionColorTexCoord, Bytes().Floats({1, 2, 3}).U32(0x04030201u).Floats({0.5f, 0.25f}),
         kGFXVertexFormatTexCoordColorPosition, Bytes().Floats({0.5f, 0.25f}).U32(0x04030201u).Floats({1, 2, 3}),
         false},
        {kGFXVertexFormatColor, Bytes().U32(0x04030201u), kGFXVertexFormatColor, Bytes().U32(0x04030201u), false},
        {kGFXVertexFormatPositionNormalTexCoord2, Bytes().Floats({1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 0, 0}),
         kGFXVertexFormatPositionNormalTexCoord2, Bytes().Floats({1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 0, 0}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        LogRecorder log;
        // Raw records: the storage flag 0 keeps the bytes exact.
        GFXVertexBuffer* loaded = LoadRecord(Bytes().U32(0xFFFFFFFFu).U8(3).U32(1)
                                                 .U8(GFXVertexBuffer::GetFormatStride(c.format)).U8(c.format).U8(0)
                                                 .Raw(c.vertex).s);
        EXPECT_EQ(loaded->GetFormat(), c.loadedFormat);
        EXPECT_EQ(Contents(loaded), c.loaded);
        EXPECT_EQ(log.Warnings(), c.warns ? std::vector<std::string>{"Could not find suitable reversed vertex format"}
                                          : std::vector<std::string>{});
        loaded->Release();
    }
}

}  // namespace

}  // namespace GFXVertexBufferTestFile
