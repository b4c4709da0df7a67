// Vertex and index buffers: the vertex format table, locks over the processor copy, the uploads that unlocks hand
// to the device's GPU buffers (over the recording GL library), resizing, the GPU buffer dropped and made again,
// the index range, usage changes, the rebuild after a lost context, the Kernel's registration lists, the buffer
// records in every form, index copies and the optimisation of triangle lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "MeshFileFixtures.h"

namespace GFXBufferTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLAt;
using GLTestSupport::GLCall;
using GLTestSupport::GLInts;
using GLTestSupport::GLOut;
using GLTestSupport::GLPtr;
using MeshFileFixtures::Bytes;
using MeshFileFixtures::RecordFile;
using ResourceTestSupport::LogRecorder;

// Marks a component that a format lacks. Zero could not serve, since it is the real offset of
// whatever component starts the vertex.
constexpr uint8_t kNo = GFXVertexBuffer::kAbsentComponent;

// Compares addresses and never reads through the pointer given, so it can also be asked about a
// buffer that has been released.
bool IsRegistered(const GFXVertexBuffer* buffer) {
    for (const GFXVertexBuffer* listed : Kernel::GetInstance()->GetVertexBuffers()) {
        if (listed == buffer) return true;
    }
    return false;
}

// Reads through a read lock, which uploads nothing and leaves the index range alone. The indices
// must be two bytes wide. An empty buffer is not locked, as that would log a warning, and a
// refused lock gives zeros.
std::vector<uint16_t> Indices16(GFXIndexBuffer& buffer) {
    std::vector<uint16_t> values(buffer.GetIndexCount());
    if (!values.empty() && buffer.Lock(kLockModeRead, 0, 0, 0)) {
        std::memcpy(values.data(), buffer.GetLockPointer(), values.size() * 2);
        buffer.Unlock();
    }
    return values;
}

// Overwrites the leading indices of a buffer of two-byte indices; the unlock is what triggers the
// range scan and the upload that callers check. Values must not be empty, because a lock count of
// 0 means the whole buffer. A failed assertion leaves this helper but not the test that called it.
void WriteIndices16(GFXIndexBuffer& buffer, const std::vector<uint16_t>& values) {
    ASSERT_TRUE(buffer.Lock(kLockModeWrite, 0, static_cast<uint32_t>(values.size()), 0));
    std::memcpy(buffer.GetLockPointer(), values.data(), values.size() * 2);
    buffer.Unlock();
}

// Every buffer in this test is CPU only, so it runs without a GL device and can look at the
// processor copy alone.
TEST(GFXVertexBuffer, FormatTableLocksAndResizeOverTheProcessorCopy) {
    // Stride and offsets of position, normal, texcoord 0..2, colour, joint weights, joint indices, tangent.
    const struct {
        uint8_t format;
        uint8_t stride;
        // Offsets are listed by component, not by place in memory. In format 8 the colour lies at
        // 24, ahead of the texture coordinates at 28 and 36, and the last of these ends at 36 + 8
        // = 44, the stride.
        uint8_t offsets[kGFXVertexComponentCount];
    } formats[] = {
        {0, 0, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
        {1, 32, {0, 12, 24, kNo, kNo, kNo, kNo, kNo, kNo}},
        {2, 40, {0, 12, 24, kNo, kNo, kNo, 32, 36, kNo}},
        {3, 4, {kNo, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo}},
        {4, 16, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0}},
        {5, 16, {0, kNo, kNo, kNo, kNo, 12, kNo, kNo, kNo}},
        {6, 24, {0, kNo, 16, kNo, kNo, 12, kNo, kNo, kNo}},
        {7, 8, {kNo, kNo, 0, kNo, kNo, kNo, kNo, kNo, kNo}},
        {8, 44, {0, 12, 28, 36, kNo, 24, kNo, kNo, kNo}},
        {9, 40, {0, 12, 24, 32, kNo, kNo, kNo, kNo, kNo}},
        {10, 48, {0, 12, 24, 32, kNo, kNo, 40, 44, kNo}},
        {11, 52, {0, 12, 28, 36, 44, 24, kNo, kNo, kNo}},
        {12, 44, {0, 12, 28, kNo, kNo, 24, 36, 40, kNo}},
        {13, 52, {0, 12, 28, 36, kNo, 24, 44, 48, kNo}},
        {14, 60, {0, 12, 28, 36, 44, 24, 52, 56, kNo}},
        {15, 36, {0, 12, 28, kNo, kNo, 24, kNo, kNo, kNo}},
        {16, 24, {12, kNo, 0, kNo, kNo, 8, kNo, kNo, kNo}},
        {17, 32, {20, 8, 0, kNo, kNo, kNo, kNo, kNo, kNo}},
        {18, 36, {24, 12, 0, kNo, kNo, 8, kNo, kNo, kNo}},
        {19, 16, {4, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo}},
        {20, 20, {0, kNo, 12, kNo, kNo, kNo, kNo, kNo, kNo}},
        {21, 20, {8, kNo, 0, kNo, kNo, kNo, kNo, kNo, kNo}},
        {22, 0, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    };
    for (const auto& f : formats) {
        // The cast makes the trace show a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "format " << int(f.format));
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(f.format, kGFXBufferUsageCPUOnly, 0, 10, &buffer));
        EXPECT_EQ(buffer->GetStride(), f.stride);
        for (int c = 0; c < kGFXVertexComponentCount; ++c) {
            EXPECT_EQ(buffer->GetComponentOffset(static_cast<GFXVertexComponent>(c)), f.offsets[c]) << c;
        }
        EXPECT_TRUE(IsRegistered(buffer));
        // The address is kept for the search after Release, when the buffer itself may no longer
        // be read.
        const GFXVertexBuffer* gone = buffer;
        buffer->Release();
        EXPECT_FALSE(IsRegistered(gone));
    }

    LogRecorder log;
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 100,
                                        &buffer));
    // The whole buffer: bytes 0..3199 of the zeroed copy.
    ASSERT_TRUE(buffer->Lock(kLockModeReadWrite, 0, 0, 0));
    // The lock hands out the processor copy itself and not a staging block, so writes show up in
    // GetData at once.
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData());
    EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + 3200), std::vector<uint8_t>(3200, 0));
    // Marks the first byte of each 32-byte vertex with its number, so that the Resize checks below
    // can tell which vertices were kept.
    for (uint32_t i = 0; i < 100; ++i) buffer->GetLockPointer()[i * 32] = static_cast<uint8_t>(i);
    EXPECT_FALSE(buffer->Unlock());  // no GPU buffer to upload to
    EXPECT_EQ(buffer->GetLockMode(), kLockModeNone);
    // The last vertex alone: 99 * 32 = 3168, and 32 more bytes reach 3200, the exact end, so this
    // range still fits.
    ASSERT_TRUE(buffer->Lock(kLockModeRead, 99, 1, 0));
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData() + 99 * 32);
    // Ranges that leave the buffer are refused with a warning each (the sum is taken in 64 bits).
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 99, 2, 0));
    // The lock before this one succeeded, so null here shows that a refused lock also clears the
    // pointer and leaves no stale one to write through.
    EXPECT_EQ(buffer->GetLockPointer(), nullptr);
    // In 32 bits 0xFFFFFFFF + 1 is 0, which would pass for a range inside the buffer.
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 0xFFFFFFFFu, 1, 0));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>(2, "Locking vertices past the end of a vertex buffer"));
    // One warning in all is expected from here to the end of the test, although three calls still
    // fail: the lock of the freed copy, the Resize without memory and the lock of the empty
    // buffer.
    log.Clear();

    // Resize keeps the leading vertices and zeroes the new ones; the same count changes nothing.
    const uint8_t* before = buffer->GetData();
    EXPECT_TRUE(buffer->Resize(100));
    EXPECT_EQ(buffer->GetData(), before);
    ASSERT_TRUE(buffer->Resize(4));
    // Shrinking to 4 first is what loses the marks of vertices 4 to 9. Going from 100 straight to
    // 10 would keep them, and the zeroing of new vertices would go untested.
    ASSERT_TRUE(buffer->Resize(10));
    EXPECT_EQ(buffer->GetVertexCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(buffer->GetData()[i * 32], i < 4 ? i : 0u) << i;
    // Count 0 frees the copy and keeps the count: every lock fails.
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 10u);
    EXPECT_FALSE(buffer->Lock(kLockModeRead, 0, 0, 0));
    // The kept count itself brings the copy back.
    ASSERT_TRUE(buffer->Resize(10));
    EXPECT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
    // A copy that cannot be allocated leaves the buffer as it was.
    Memory::FailNextAllocations(1);
    // This call uses up the one failure asked for, so the Resize to 2 further down succeeds.
    EXPECT_FALSE(buffer->Resize(20));
    EXPECT_EQ(buffer->GetVertexCount(), 10u);
    EXPECT_NE(buffer->GetData(), nullptr);
    ASSERT_TRUE(buffer->Resize(2));
    // Two vertices of 32 bytes. The mark of vertex 1 is gone as well, because the copy brought
    // back after Resize(0) starts zeroed and does not regain its old bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + 64), std::vector<uint8_t>(64, 0));
    buffer->Release();

    GFXVertexBuffer* empty = nullptr;
    // A count of 0 is accepted at creation; it is the lock that refuses, even with a count of 0,
    // which elsewhere means the whole buffer.
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageCPUOnly, 0, 0, &empty));
    EXPECT_FALSE(empty->Lock(kLockModeWrite, 0, 0, 0));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Locking an empty vertex buffer"}));
    empty->Release();
}

TEST(GFXBuffers, LockedAccessorsReachOnlyTheLockedRange) {
    // Vertices 4 to 6 of 10 locked: numbers count from the first locked vertex, and a component must lie whole
    // inside the lock and in the format.
    GFXVertexBuffer* vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 10,
                                        &vertices));
    EXPECT_EQ(vertices->GetLockedComponent(0, kGFXVertexPosition, 12), nullptr);
    ASSERT_TRUE(vertices->Lock(kLockModeWrite, 4, 3, 0));
    EXPECT_EQ(vertices->GetLockedComponent(0, kGFXVertexPosition, 12), vertices->GetData() + 4 * 32);
    // Locked vertex 2 is vertex 4 + 2 = 6 of the buffer. Its coordinate starts at 6 * 32 + 24 =
    // 216 and its 8 bytes end at 224, exactly where the lock ends; the 9 bytes asked for next
    // would cross that end.
    EXPECT_EQ(vertices->GetLockedComponent(2, kGFXVertexTexCoord0, 8), vertices->GetData() + 6 * 32 + 24);
    EXPECT_EQ(vertices->GetLockedComponent(2, kGFXVertexTexCoord0, 9), nullptr);
    EXPECT_EQ(vertices->GetLockedComponent(3, kGFXVertexPosition, 12), nullptr);
    // Added to the first locked vertex in 32 bits, this number wraps to 4 - 1 = 3, a vertex inside
    // the buffer but outside the lock, so it has to be refused before such a sum is used.
    EXPECT_EQ(vertices->GetLockedComponent(0xFFFFFFFFu, kGFXVertexPosition, 12), nullptr);
    // The format has a single texture coordinate, so there is no offset to add, although the
    // vertex itself is locked.
    EXPECT_EQ(vertices->GetLockedComponent(0, kGFXVertexTexCoord1, 8), nullptr);
    vertices->Unlock();
    EXPECT_EQ(vertices->GetLockedComponent(0, kGFXVertexPosition, 12), nullptr);
    vertices->Release();

    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, 6, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeRead, 2, 2, 0));
    // Numbers count from the first locked index here too: 2 + 1 = 3, and 3 * 4 bytes gives 12.
    EXPECT_EQ(indices->GetLockedIndex(1), indices->GetData() + 12);
    EXPECT_EQ(indices->GetLockedIndex(2), nullptr);
    // Times four bytes this number is 0 in 32 bits, which would pass for the first locked index.
    EXPECT_EQ(indices->GetLockedIndex(0x80000000u), nullptr);
    indices->Unlock();
    EXPECT_EQ(indices->GetLockedIndex(0), nullptr);
    indices->Release();
}

TEST(GFXVertexBuffer, UnlocksUploadTheLockedRangeToTheGPUBuffer) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    // Taken before the buffer exists, so the checks below measure what this buffer adds, whatever
    // the device already counts.
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 100,
                                        &buffer));
    const uint32_t name = buffer->GetGPUBuffer();
    ASSERT_NE(name, 0u);
    // The whole recorded list is compared, so an extra or reordered GL call fails the test. The
    // store is sized 100 * 32 = 3200 bytes, and the last call leaves no array buffer bound.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glGenBuffersARB", 1, GLOut{}),
                                GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, name),
                                GLCall("glBufferDataARB", GL_ARRAY_BUFFER_ARB, 3200, GLPtr{true}, GL_STATIC_DRAW_ARB),
                                GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, 0),
                            }));
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 3200);
    // Uploads from this block can then be matched by their offset in it (GLAt) instead of by an
    // address. The upload after Resize further down comes from a new block, so it is matched
    // without an offset.
    r.gl.WatchBlock(buffer->GetData(), 3200);

    // A write lock of vertices 2 and 3 that may discard: the store is made anew, then exactly that range is sent.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 2, 2, kLockFlagDiscard));
    EXPECT_TRUE(buffer->Unlock());
    // Asserted, not just expected, because the next check indexes the list of these calls.
    // Vertices 2 and 3 start at byte 2 * 32 = 64 and take 64 bytes, and the source pointer moves
    // along by the same 64.
    ASSERT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 1u);
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB")[0],
              GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 64, 64, GLAt{64}));
    EXPECT_EQ(r.gl.CountCalls("glBufferDataARB"), 1u);
    EXPECT_EQ(r.gl.Calls().back(), GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, 0));
    // Without the discard flag the store is kept; a read lock sends nothing.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeReadWrite, 0, 1, 0));
    EXPECT_TRUE(buffer->Unlock());
    EXPECT_EQ(r.gl.CountCalls("glBufferDataARB"), 0u);
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB")[0],
              GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 32, GLAt{0}));
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeRead, 0, 0, 0));
    // False means that nothing was uploaded; the empty call list shows that the buffer was not
    // even bound.
    EXPECT_FALSE(buffer->Unlock());
    EXPECT_TRUE(r.gl.Calls().empty());

    // A lost context: the GPU buffer goes (uncounted) and comes back filled from the processor copy.
    buffer->DestroyGPUBuffer();
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glDeleteBuffersARB", 1, GLInts{{name}})}));
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->CreateGPUBuffer(true));
    EXPECT_NE(buffer->GetGPUBuffer(), 0u);
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              (std::vector<std::string>{GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 3200, GLAt{0})}));
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 3200);

    // Resize makes both copies again and uploads what it kept.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Resize(10));
    // The old GPU buffer is deleted once and not leaked, and the graphic memory count falls from
    // 3200 to 10 * 32 = 320 bytes.
    EXPECT_EQ(r.gl.CountCalls("glDeleteBuffersARB"), 1u);
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              (std::vector<std::string>{GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 320, GLPtr{false})}));
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 320);
    buffer->Release();
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);

    // Without the device's static buffer objects the buffer works from its processor copy.
    GFXDeviceCaps caps = r.device->GetCaps();
    caps.staticVertexBufferObjects = 0;
    r.device->SetCapsForTests(caps);
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 3, &buffer));
    // Creation succeeds without a GPU buffer; name 0 tells callers to draw from the processor
    // copy.
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
    EXPECT_FALSE(buffer->CreateGPUBuffer(true));
    buffer->Release();
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 3, &buffer));
    EXPECT_FALSE(buffer->CreateGPUBuffer(true));
    buffer->Release();
}

TEST(GFXIndexBuffer, StaticBuffersKeepTheirIndexRangeAndResizeKeepsTheLeadingIndices) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXIndexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 3, &buffer));
    ASSERT_NE(buffer->GetGPUBuffer(), 0u);
    // Nothing has been written yet, so the range is the widest possible one, which holds for
    // whatever indices may come.
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    r.gl.WatchBlock(buffer->GetData(), 6);
    r.gl.ClearCalls();
    // The unlock inside this helper scans the indices and narrows the range to 2..9. The values
    // are out of order, so taking the first and last as the bounds would fail.
    WriteIndices16(*buffer, {5, 2, 9});
    EXPECT_EQ(buffer->GetMinIndex(), 2u);
    EXPECT_EQ(buffer->GetMaxIndex(), 9u);
    EXPECT_EQ(r.gl.CallsNamed("glBufferSubDataARB"),
              (std::vector<std::string>{GLCall("glBufferSubDataARB", GL_ELEMENT_ARRAY_BUFFER_ARB, 0, 6, GLAt{0})}));
    // A read lock sends nothing and keeps the range.
    r.gl.ClearCalls();
    EXPECT_EQ(Indices16(*buffer), (std::vector<uint16_t>{5, 2, 9}));
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(buffer->GetMaxIndex(), 9u);

    // Resize: 3 to 6 appends zeros, 6 to 2 keeps the first two, 0 empties; the counts in use follow.
    ASSERT_TRUE(buffer->Resize(6));
    EXPECT_EQ(Indices16(*buffer), (std::vector<uint16_t>{5, 2, 9, 0, 0, 0}));
    // The appended zeros count as indices, so the minimum drops from 2 to 0 without a further
    // lock.
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    ASSERT_TRUE(buffer->Resize(2));
    EXPECT_EQ(Indices16(*buffer), (std::vector<uint16_t>{5, 2}));
    EXPECT_EQ(buffer->GetUsedIndexCount(), 2u);
    // A used count above the index count does not take effect: 7 against 2 indices leaves 2, so a
    // draw cannot be told to read past the end.
    buffer->SetUsedIndexCount(7);
    EXPECT_EQ(buffer->GetUsedIndexCount(), 2u);
    // Unlike a vertex buffer, which keeps its count at Resize(0), an index buffer takes the count
    // 0, and its GPU buffer goes too.
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetIndexCount(), 0u);
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
    // With no index to look at, the scan leaves its starting values: a minimum above the maximum,
    // which marks an empty range.
    buffer->UpdateIndexRange();
    EXPECT_EQ(buffer->GetMinIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer->GetMaxIndex(), 0u);
    {
        LogRecorder log;
        EXPECT_FALSE(buffer->Lock(kLockModeRead, 0, 0, 0));
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Locking an empty index buffer"}));
    }
    buffer->Release();

    // Dynamic buffers keep the whole range; other index sizes have no range.
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageDynamic, 0, 3, &buffer));
    WriteIndices16(*buffer, {5, 2, 9});
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    buffer->Release();
    ASSERT_TRUE(GFXIndexBuffer::Create(1, kGFXBufferUsageCPUOnly, 0, 3, &buffer));
    // Even an explicit update leaves the widest range in place for one-byte indices.
    buffer->UpdateIndexRange();
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    // 2 + 2 = 4 goes past the 3 indices; the limit is counted in indices, whatever their size.
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 2, 2, 0));
    buffer->Release();

    // 32-bit indices.
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageStatic, 0, 2, &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    // The larger value comes first and does not fit 16 bits: read at that width, 70000 would
    // become 4464 and the maximum would be wrong.
    const uint32_t wide[2] = {70000, 3};
    std::memcpy(buffer->GetLockPointer(), wide, sizeof(wide));
    buffer->Unlock();
    EXPECT_EQ(buffer->GetMinIndex(), 3u);
    EXPECT_EQ(buffer->GetMaxIndex(), 70000u);
    buffer->Release();
}

// Widens indices of either size to 32 bits, so lists can be compared whether or not a buffer was
// narrowed. It takes no lock and gives an empty list for an empty buffer.
std::vector<uint32_t> AllIndices(GFXIndexBuffer& buffer) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < buffer.GetIndexCount(); ++i) values.push_back(buffer.ReadIndex(i));
    return values;
}

// Makes a filled buffer that the caller must release. Size must be 2 or 4, since anything but 2 is
// written as four bytes, and values above 65535 lose their high bits at size 2. Creation is
// checked with EXPECT because a function that returns a value cannot use ASSERT, so null can come
// back after a failure.
GFXIndexBuffer* NewIndices(uint8_t size, const std::vector<uint32_t>& values, uint8_t usage = kGFXBufferUsageCPUOnly) {
    GFXIndexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(size, usage, 0, static_cast<uint32_t>(values.size()), &buffer));
    if (buffer != nullptr && !values.empty() && buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (size == 2) {
                const uint16_t narrow = static_cast<uint16_t>(values[i]);
                std::memcpy(buffer->GetLockPointer() + i * 2, &narrow, 2);
            } else {
                std::memcpy(buffer->GetLockPointer() + i * 4, &values[i], 4);
            }
        }
        buffer->Unlock();
    }
    return buffer;
}

// The reorder as a pass comparing every later triangle: the reference the indexed reorder must equal.
std::vector<uint32_t> QuadraticReorder(std::vector<uint32_t> indices) {
    // The division drops a partial triangle at the end; its indices are never compared or moved.
    const size_t count = indices.size() / 3;
    // Written as t + 1 < count because count - 1 would wrap to a huge number when there are no
    // triangles.
    for (size_t t = 0; t + 1 < count; ++t) {
        size_t best = 0;
        uint32_t bestShared = 0;
        for (size_t u = t + 1; u < count; ++u) {
            uint32_t shared = 0;
            for (int i = 0; i < 3; ++i) {
                // All nine corner pairs are compared, so repeated corners count more than once:
                // (1, 1, 2) and (1, 1, 3) share 4, not 1. The random meshes contain such
                // triangles, so the tested reorder has to count the same way.
                for (int j = 0; j < 3; ++j) shared += indices[t * 3 + i] == indices[u * 3 + j] ? 1u : 0u;
            }
            // Strictly greater, so the earliest of equally good triangles wins. Accepting equal
            // ones would give another order and break the comparison with Optimize.
            if (shared > bestShared) {
                bestShared = shared;
                best = u;
            }
        }
        // With nothing shared, best is still 0 and names no candidate, so swapping would disturb
        // triangles already placed. When the best one already comes next there is nothing to move.
        if (bestShared > 0 && best != t + 1) {
            // A swap, not an insertion: the displaced triangle lands where the best one was, which
            // affects how later ties are settled.
            for (int k = 0; k < 3; ++k) std::swap(indices[(t + 1) * 3 + k], indices[best * 3 + k]);
        }
    }
    return indices;
}

TEST(GFXIndexBuffer, UsageChangesRangesPastTheEndAndTheRebuildAfterALostContext) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXIndexBuffer* buffer = NewIndices(2, {5, 2, 9}, kGFXBufferUsageStatic);
    EXPECT_EQ(buffer->GetMinIndex(), 2u);
    EXPECT_EQ(buffer->GetMaxIndex(), 9u);

    // Dynamic: the whole range, across unlocks; the GPU buffer is made again and filled.
    r.gl.ClearCalls();
    // A change of usage replaces the GPU buffer: one delete, then one upload that fills the new
    // buffer from the processor copy.
    EXPECT_TRUE(buffer->SetUsage(kGFXBufferUsageDynamic));
    EXPECT_EQ(r.gl.CountCalls("glDeleteBuffersARB"), 1u);
    EXPECT_EQ(r.gl.CountCalls("glBufferSubDataARB"), 1u);
    WriteIndices16(*buffer, {4, 6, 8});
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    // Going back to static scans the indices as they are now, giving 4..8 from the write made
    // while dynamic, and not the earlier 2..9.
    EXPECT_TRUE(buffer->SetUsage(kGFXBufferUsageStatic));
    EXPECT_EQ(buffer->GetMinIndex(), 4u);
    EXPECT_EQ(buffer->GetMaxIndex(), 8u);
    EXPECT_TRUE(buffer->SetUsage(kGFXBufferUsageCPUOnly));
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
    // Back to static so that there is a GPU buffer for the context loss below to rebuild.
    EXPECT_TRUE(buffer->SetUsage(kGFXBufferUsageStatic));
    ASSERT_NE(buffer->GetGPUBuffer(), 0u);

    // Ranges past the count are refused with one warning each, whatever the sum's width.
    {
        LogRecorder log;
        EXPECT_FALSE(buffer->Lock(kLockModeRead, 2, 2, 0));
        EXPECT_EQ(buffer->GetLockPointer(), nullptr);
        // 0xFFFFFFFF + 2 is 1 in 32 bits, which would look well inside the three indices.
        EXPECT_FALSE(buffer->Lock(kLockModeWrite, 0xFFFFFFFFu, 2, 0));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>(2, "Locking indices past the end of an index buffer"));
        // 2 + 1 = 3 reaches the end exactly and is allowed, so the limit itself is not refused.
        EXPECT_TRUE(buffer->Lock(kLockModeRead, 2, 1, 0));
        buffer->Unlock();
    }

    // A lost context: every registered buffer's GPU copy is made again and refilled with the same bytes.
    GFXVertexBuffer* vertices = nullptr;
    // A second kind of buffer, so that the rebuild has to go through both of the Kernel's lists.
    // Two vertices of 16 bytes make the 32-byte upload looked for below.
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 2, &vertices));
    GFXDeviceCaps caps = r.device->GetCaps();
    caps.canLoseContext = 1;
    r.device->SetCapsForTests(caps);
    // The watch is set on the block as it is now, after the usage changes, so the refill can be
    // matched by its offset.
    r.gl.WatchBlock(buffer->GetData(), 6);
    r.gl.ClearCalls();
    EXPECT_TRUE(Kernel::GetInstance()->HandleGraphicContextLoss());
    const std::vector<std::string> uploads = r.gl.CallsNamed("glBufferSubDataARB");
    // The upload is searched for and not expected at a fixed place, since the order in which the
    // buffers are rebuilt is not part of what is tested.
    EXPECT_NE(std::find(uploads.begin(), uploads.end(),
                        GLCall("glBufferSubDataARB", GL_ELEMENT_ARRAY_BUFFER_ARB, 0, 6, GLAt{0})),
              uploads.end());
    EXPECT_NE(std::find(uploads.begin(), uploads.end(),
                        GLCall("glBufferSubDataARB", GL_ARRAY_BUFFER_ARB, 0, 32, GLPtr{false})),
              uploads.end());
    EXPECT_NE(buffer->GetGPUBuffer(), 0u);
    EXPECT_EQ(Indices16(*buffer), (std::vector<uint16_t>{4, 6, 8}));
    vertices->Release();
    buffer->Release();
}

TEST(GFXIndexBuffer, RecordsInEveryFormAndCopiesBetweenIndexSizes) {
    const struct {
        const char* what;
        // A current record holds the marker 0xFFFFFFFF, a byte 1, the count in 32 bits, the index
        // size in one byte and then the indices. Without the marker the first word is itself the
        // count.
        std::string bytes;
        bool loads;
        uint8_t size;
        std::vector<uint32_t> indices;
    } cases[] = {
        {"current form", Bytes().U32(0xFFFFFFFFu).U8(1).U32(3).U8(2).U16(5).U16(2).U16(9), true, 2, {5, 2, 9}},
        {"oldest form: the count first", Bytes().U32(2).U8(4).U32(70000).U32(1), true, 4, {70000, 1}},
        {"no indices", Bytes().U32(0xFFFFFFFFu).U8(1).U32(0).U8(2), true, 2, {}},
        {"indices past the end", Bytes().U32(0xFFFFFFFFu).U8(1).U32(0x40000000u).U8(4).U32(1), false, 4, {}},
        {"index size 3", Bytes().U32(0xFFFFFFFFu).U8(1).U32(1).U8(3).U8(1).U8(2).U8(3), false, 4, {}},
        {"header cut short", Bytes().U32(0xFFFFFFFFu).U8(1), false, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFile record;
        File file;
        ASSERT_TRUE(record.Open(file, c.bytes));
        GFXIndexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::CreateEmpty(&buffer));
        // In the case of indices past the end, 0x40000000 indices of 4 bytes make 2^32 bytes,
        // which is 0 in 32 bits, so a size check at that width would let the record pass.
        EXPECT_EQ(buffer->Load(file), c.loads);
        EXPECT_EQ(AllIndices(*buffer), c.indices);
        EXPECT_EQ(buffer->GetUsedIndexCount(), c.indices.size());
        // The size is compared for loaded records alone. A refused one must still leave no indices
        // and a used count of 0, as checked above.
        if (c.loads) {
            EXPECT_EQ(buffer->GetIndexSize(), c.size);
        }
        buffer->Release();
    }

    // Saving writes the current form; an empty buffer writes its header and answers true.
    for (const std::vector<uint32_t>& values : {std::vector<uint32_t>{7, 0, 65535}, std::vector<uint32_t>{}}) {
        RecordFile record;
        File file;
        ASSERT_TRUE(record.OpenForSave(file));
        GFXIndexBuffer* buffer = NewIndices(2, values);
        EXPECT_TRUE(buffer->Save(file));
        ASSERT_TRUE(file.Close());
        Bytes expected;
        expected.U32(0xFFFFFFFFu).U8(1).U32(static_cast<uint32_t>(values.size())).U8(2);
        for (uint32_t value : values) expected.U16(static_cast<uint16_t>(value));
        EXPECT_EQ(record.Saved(), expected.s);
        buffer->Release();
    }

    // Resize 6 to 3 keeps the first three, 3 to 6 appends zeros.
    GFXIndexBuffer* sized = NewIndices(2, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(sized->Resize(3));
    EXPECT_EQ(AllIndices(*sized), (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_TRUE(sized->Resize(6));
    EXPECT_EQ(AllIndices(*sized), (std::vector<uint32_t>{1, 2, 3, 0, 0, 0}));
    sized->Release();

    // 16-bit into 32-bit with an offset adds it; equal sizes copy the bytes; the ranges must fit.
    GFXIndexBuffer* narrow = NewIndices(2, {0, 1, 65535});
    GFXIndexBuffer* wide = NewIndices(4, {9, 9, 9, 9});
    const uint32_t offset = 100;
    // The source start comes before the destination start: three indices from 0 go to places 1 to
    // 3, and place 0 keeps its 9. The sum 65535 + 100 = 65635 is kept whole because the
    // destination is 32 bits wide.
    EXPECT_TRUE(GFXIndexBuffer::CopyIndices(wide, narrow, 0, 1, 3, &offset));
    EXPECT_EQ(AllIndices(*wide), (std::vector<uint32_t>{9, 100, 101, 65635}));
    GFXIndexBuffer* back = NewIndices(2, {0, 0, 0});
    // From 32 to 16 bits the low half is kept: 65635 becomes 99, and the call still answers true,
    // so callers must know that their values fit.
    EXPECT_TRUE(GFXIndexBuffer::CopyIndices(back, wide, 1, 0, 3, nullptr));
    EXPECT_EQ(AllIndices(*back), (std::vector<uint32_t>{100, 101, 65635 & 0xFFFF}));
    // A count of 0 copies the whole source, as it locks the whole buffer in Lock.
    EXPECT_TRUE(GFXIndexBuffer::CopyIndices(back, narrow, 0, 0, 0, nullptr));
    EXPECT_EQ(AllIndices(*back), (std::vector<uint32_t>{0, 1, 65535}));
    {
        LogRecorder log;
        // 2 + 3 = 5 goes past the four source indices, although the destination has room for
        // three.
        EXPECT_FALSE(GFXIndexBuffer::CopyIndices(back, wide, 2, 0, 3, nullptr));
    }
    for (GFXIndexBuffer* buffer : {narrow, wide, back}) buffer->Release();
}

TEST(GFXIndexBuffer, OptimizeNarrowsAndReordersAsTheQuadraticPassDoes) {
    // 32-bit indices that fit 16 bits become 16-bit ones with the same values; a larger one keeps 32 bits.
    GFXIndexBuffer* buffer = NewIndices(4, {0, 1, 2, 7, 8, 9, 2, 1, 3});
    // The answer tells whether anything changed. With false the indices are only narrowed, and
    // their order stays.
    EXPECT_TRUE(buffer->Optimize(false));
    EXPECT_EQ(buffer->GetIndexSize(), 2);
    EXPECT_EQ(AllIndices(*buffer), (std::vector<uint32_t>{0, 1, 2, 7, 8, 9, 2, 1, 3}));
    // (2, 1, 3) shares two corners with (0, 1, 2): it moves to the second place.
    EXPECT_TRUE(buffer->Optimize(true));
    EXPECT_EQ(AllIndices(*buffer), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 7, 8, 9}));
    // The list is already narrow and in order, so a second run finds nothing to do.
    EXPECT_FALSE(buffer->Optimize(true));
    buffer->Release();
    buffer = NewIndices(4, {0, 1, 70000});
    // One triangle has no other to be ordered against, and 70000 does not fit 16 bits, so neither
    // step applies.
    EXPECT_FALSE(buffer->Optimize(true));
    EXPECT_EQ(buffer->GetIndexSize(), 4);
    buffer->Release();

    // A fixed seed gives the same meshes in every run, so the mesh number in a failure message is
    // enough to find it again.
    std::mt19937 random(34);
    for (int mesh = 0; mesh < 1000; ++mesh) {
        const uint32_t triangles = 1 + random() % 40;
        // At most 22 vertices for up to 40 triangles, so shared corners, ties and repeated corners
        // come up often; these are where two reorders would most easily differ.
        const uint32_t vertices = 3 + random() % 20;
        std::vector<uint32_t> indices(triangles * 3 + random() % 3);  // a few meshes end with a partial triangle
        for (uint32_t& index : indices) index = random() % vertices;
        buffer = NewIndices(random() % 2 ? 2 : 4, indices);
        // The answer is ignored because some meshes have nothing to narrow or move; the resulting
        // order is what counts.
        buffer->Optimize(true);
        ASSERT_EQ(AllIndices(*buffer), QuadraticReorder(indices)) << "mesh " << mesh;
        buffer->Release();
    }
    // Values far above the number of corners, up to the largest 32-bit ones, reorder the same way.
    for (int mesh = 0; mesh < 200; ++mesh) {
        // Both bases lie above 65535, so these meshes are never narrowed. The largest offset is 11
        // * 20 = 220, which from 0xFFFFFF00 reaches 0xFFFFFFDC without wrapping.
        const uint32_t base = mesh % 2 ? 0xFFFFFF00u : 100000u + random() % 1000000u;
        std::vector<uint32_t> indices(3 * (1 + random() % 30));
        // A third of the meshes use neighbouring values and the others values 20 apart, so the
        // reorder cannot rely on indices being dense.
        for (uint32_t& index : indices) index = base + random() % 12 * (mesh % 3 == 0 ? 1u : 20u);
        buffer = NewIndices(4, indices);
        buffer->Optimize(true);
        ASSERT_EQ(AllIndices(*buffer), QuadraticReorder(indices)) << "mesh " << mesh;
        buffer->Release();
    }
}

TEST(GFXVertexBuffer, RecordsInEveryForm) {
    // Saved raw as version 3 (a texture coordinate that is not a number cannot be quantized), read back whole.
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 2, &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    // The largest value is 63 * 3 = 189, so the 64 bytes all differ and a shifted or swapped byte
    // would show.
    for (uint32_t i = 0; i < 64; ++i) buffer->GetLockPointer()[i] = static_cast<uint8_t>(i * 3);
    const uint32_t notANumber = 0x7FC00000u;
    // Byte 24 is the texture coordinate of vertex 0. The bits are copied as they are, so the saved
    // record can be compared byte for byte.
    std::memcpy(buffer->GetLockPointer() + 24, &notANumber, 4);
    buffer->Unlock();
    RecordFile saved;
    File out;
    ASSERT_TRUE(saved.OpenForSave(out));
    ASSERT_TRUE(buffer->Save(out));
    ASSERT_TRUE(out.Close());
    // Taken before Release frees the copy; the raw records below reuse these 64 bytes as their
    // vertex data.
    const std::string bytes(reinterpret_cast<const char*>(buffer->GetData()), 64);
    // The header is the marker, version 3, the count 2, the stride 32, the format 1 and a storage
    // flag, where 0 means raw. The vertex bytes follow unchanged.
    EXPECT_EQ(saved.Saved(), Bytes().U32(0xFFFFFFFFu).U8(3).U32(2).U8(32).U8(1).U8(0).Raw(bytes).s);
    buffer->Release();

    const std::string colours("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const struct {
        const char* what;
        // Without the marker the stride decides the format: 4 gives format 3, and the byte 9 after
        // it is not taken as one, although a format 9 exists.
        std::string bytes;
        bool loads;
        uint8_t format;
        uint32_t count;
        std::string data;  // empty: not compared
    } cases[] = {
        {"current form, raw", Bytes().U32(0xFFFFFFFFu).U8(3).U32(2).U8(32).U8(1).U8(0).Raw(bytes), true, 1, 2, bytes},
        {"no marker: stride 4 is colour only", Bytes().U32(2).U8(4).U8(9).Raw(colours), true, 3, 2, colours},
        {"version 1: no storage flag", Bytes().U32(0xFFFFFFFFu).U8(1).U32(2).U8(4).U8(3).Raw(colours), true, 3, 2,
         colours},
        {"no vertices: nothing after the format", Bytes().U32(0xFFFFFFFFu).U8(3).U32(0).U8(0).U8(0), true, 0, 0, ""},
        {"stride other than the format's", Bytes().U32(0xFFFFFFFFu).U8(3).U32(1).U8(16).U8(1).U8(0).Raw(bytes), false,
         1, 0, ""},
        {"vertices past the end", Bytes().U32(0xFFFFFFFFu).U8(3).U32(1000000).U8(32).U8(1).U8(0).Raw(bytes), false, 1,
         0, ""},
        {"quantized past the end", Bytes().U32(0xFFFFFFFFu).U8(3).U32(1000000).U8(32).U8(1).U8(1), false, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFile record;
        File file;
        ASSERT_TRUE(record.Open(file, c.bytes));
        ASSERT_TRUE(GFXVertexBuffer::CreateEmpty(&buffer));
        EXPECT_EQ(buffer->Load(file), c.loads);
        EXPECT_EQ(buffer->GetFormat(), c.format);
        // Refused records expect 0 here, so a count read from a bad header must not stay in the
        // buffer, where later locks would trust it.
        EXPECT_EQ(buffer->GetVertexCount(), c.count);
        if (!c.data.empty()) {
            ASSERT_NE(buffer->GetData(), nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), c.data.size()), c.data);
        }
        buffer->Release();
    }

    // Quantized: version 2 stores positions as steps of a box, version 3 as floats; normals are unit length or
    // zero; texture coordinates are steps of their range.
    const struct {
        uint8_t version;
        // A range is stored as start and extent, not as two ends. In version 2 the first texture
        // coordinate has start -1 and extent 2, so step 0 gives -1 and step 65535 gives -1 + 2 =
        // 1.
        std::string bytes;
        // Normals are read as signed steps and scaled to unit length: 32767, 32767, 0 becomes
        // 0.7071, 0.7071, 0, and 65535, which is -1 when signed, becomes a full -1. A zero normal
        // stays zero, as it has no length to divide by.
        float expected[2][8];
    } quantized[] = {
        {2,
         Bytes().U32(0xFFFFFFFFu).U8(2).U32(2).U8(32).U8(1).U8(1)
             .Floats({0, 0, 0, 10, 10, 10}).Floats({-1, 0, 2, 4})
             .U16(65535).U16(0).U16(32767).U16(32767).U16(32767).U16(0).U16(0).U16(65535)
             .U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(65535).U16(0),
         {{10, 0, 5.0f, 0.70710678f, 0.70710678f, 0, -1, 4}, {0, 0, 0, 0, 0, 0, 1, 0}}},
        {3,
         Bytes().U32(0xFFFFFFFFu).U8(3).U32(2).U8(32).U8(1).U8(1)
             .Floats({0, 0, 1, 1})
             .Floats({1.5f, -2, 3}).U16(0).U16(0).U16(32767).U16(32768).U16(0)
             .Floats({4, 5, 6}).U16(65535).U16(0).U16(0).U16(0).U16(65535),
         {{1.5f, -2, 3, 0, 0, 1, 0.5f, 0}, {4, 5, 6, -1, 0, 0, 0, 1}}},
    };
    for (const auto& q : quantized) {
        SCOPED_TRACE(testing::Message() << "quantized version " << int(q.version));
        RecordFile record;
        File file;
        ASSERT_TRUE(record.Open(file, q.bytes));
        ASSERT_TRUE(GFXVertexBuffer::CreateEmpty(&buffer));
        ASSERT_TRUE(buffer->Load(file));
        ASSERT_EQ(buffer->GetVertexCount(), 2u);
        for (uint32_t v = 0; v < 2; ++v) {
            float values[8];
            std::memcpy(values, buffer->GetData() + v * 32, sizeof(values));
            // The tolerance covers the step size: 32767 / 65535 * 10 is about 4.99992, not 5.
            for (int i = 0; i < 8; ++i) EXPECT_NEAR(values[i], q.expected[v][i], 1e-3f) << v << " " << i;
        }
        buffer->Release();
    }
}

// A quantized record is sized before the copy is made: vertices whose bytes are not in the file, or a format
// that stores nothing quantized (so that any count would pass), are refused without allocating the copy.
TEST(GFXVertexBuffer, QuantizedRecordsAreSizedBeforeTheCopyIsMade) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"positions, normals and coordinates past the end",
         Bytes().U32(0xFFFFFFFFu).U8(3).U32(1000000).U8(32).U8(1).U8(1).Floats({0, 0, 1, 1}).U16(0).s},
        {"version 2 header cut", Bytes().U32(0xFFFFFFFFu).U8(2).U32(1000000).U8(32).U8(1).U8(1).Floats({0, 0}).s},
        {"colour only: nothing stored per vertex", Bytes().U32(0xFFFFFFFFu).U8(3).U32(1000000).U8(4).U8(3).U8(1).s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFile record;
        File file;
        ASSERT_TRUE(record.Open(file, c.bytes));
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::CreateEmpty(&buffer));
        // Reset after the record file is open and the buffer made, so the peak measures what Load
        // itself takes.
        Memory::ResetPeakAllocatedBytes();
        const uint32_t before = Memory::GetAllocatedBytes();
        EXPECT_FALSE(buffer->Load(file));
        // The smallest copy these headers ask for is 1000000 * 4 bytes, for colour only; the
        // others would take 32000000. Staying below 4000000 therefore shows that no copy was made,
        // even for a moment.
        EXPECT_LT(Memory::GetPeakAllocatedBytes() - before, 4000000u);
        EXPECT_EQ(buffer->GetVertexCount(), 0u);
        EXPECT_EQ(buffer->GetData(), nullptr);
        buffer->Release();
    }
}

}  // namespace

}  // namespace GFXBufferTestFile
