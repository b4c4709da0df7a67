// Vertex and index buffers: the vertex format table, locks over the processor copy, the uploads that unlocks hand
// to the device's GPU buffers (over the recording GL library), resizing, the GPU buffer dropped and made again,
// the index range, and the Kernel's registration lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;
using GLTestSupport::GLAt;
using GLTestSupport::GLCall;
using GLTestSupport::GLInts;
using GLTestSupport::GLOut;
using GLTestSupport::GLPtr;
using ResourceTestSupport::LogRecorder;

constexpr uint8_t kNo = GFXVertexBuffer::kAbsentComponent;

bool IsRegistered(const GFXVertexBuffer* buffer) {
    for (const GFXVertexBuffer* listed : Kernel::GetInstance()->GetVertexBuffers()) {
        if (listed == buffer) return true;
    }
    return false;
}

std::vector<uint16_t> Indices16(GFXIndexBuffer& buffer) {
    std::vector<uint16_t> values(buffer.GetIndexCount());
    if (!values.empty() && buffer.Lock(kLockModeRead, 0, 0, 0)) {
        std::memcpy(values.data(), buffer.GetLockPointer(), values.size() * 2);
        buffer.Unlock();
    }
    return values;
}

void WriteIndices16(GFXIndexBuffer& buffer, const std::vector<uint16_t>& values) {
    ASSERT_TRUE(buffer.Lock(kLockModeWrite, 0, static_cast<uint32_t>(values.size()), 0));
    std::memcpy(buffer.GetLockPointer(), values.data(), values.size() * 2);
    buffer.Unlock();
}

TEST(GFXVertexBuffer, FormatTableLocksAndResizeOverTheProcessorCopy) {
    // Stride and offsets of position, normal, texcoord 0..2, colour, joint weights, joint indices, tangent.
    const struct {
        uint8_t format;
        uint8_t stride;
        uint8_t offsets[kGFXVertexComponentCount];
    } formats[] = {
        {3, 4, {kNo, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo}},
        {6, 24, {0, kNo, 16, kNo, kNo, 12, kNo, kNo, kNo}},
        {14, 60, {0, 12, 28, 36, 44, 24, 52, 56, kNo}},
        {16, 24, {12, kNo, 0, kNo, kNo, 8, kNo, kNo, kNo}},
        {4, 16, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0}},
        {22, 0, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << "format " << int(f.format));
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(f.format, kGFXBufferUsageCPUOnly, 0, 10, &buffer));
        EXPECT_EQ(buffer->GetStride(), f.stride);
        for (int c = 0; c < kGFXVertexComponentCount; ++c) {
            EXPECT_EQ(buffer->GetComponentOffset(static_cast<GFXVertexComponent>(c)), f.offsets[c]) << c;
        }
        EXPECT_TRUE(IsRegistered(buffer));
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
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData());
    EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + 3200), std::vector<uint8_t>(3200, 0));
    for (uint32_t i = 0; i < 100; ++i) buffer->GetLockPointer()[i * 32] = static_cast<uint8_t>(i);
    EXPECT_FALSE(buffer->Unlock());  // no GPU buffer to upload to
    EXPECT_EQ(buffer->GetLockMode(), kLockModeNone);
    ASSERT_TRUE(buffer->Lock(kLockModeRead, 99, 1, 0));
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData() + 99 * 32);
    // Ranges that leave the buffer are refused.
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 99, 2, 0));
    EXPECT_EQ(buffer->GetLockPointer(), nullptr);
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 0xFFFFFFFFu, 1, 0));
    EXPECT_TRUE(log.Warnings().empty());

    // Resize keeps the leading vertices and zeroes the new ones; the same count changes nothing.
    const uint8_t* before = buffer->GetData();
    EXPECT_TRUE(buffer->Resize(100));
    EXPECT_EQ(buffer->GetData(), before);
    ASSERT_TRUE(buffer->Resize(4));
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
    EXPECT_FALSE(buffer->Resize(20));
    EXPECT_EQ(buffer->GetVertexCount(), 10u);
    EXPECT_NE(buffer->GetData(), nullptr);
    ASSERT_TRUE(buffer->Resize(2));
    EXPECT_EQ(std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + 64), std::vector<uint8_t>(64, 0));
    buffer->Release();

    GFXVertexBuffer* empty = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageCPUOnly, 0, 0, &empty));
    EXPECT_FALSE(empty->Lock(kLockModeWrite, 0, 0, 0));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Locking an empty vertex buffer"}));
    empty->Release();
}

TEST(GFXVertexBuffer, UnlocksUploadTheLockedRangeToTheGPUBuffer) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    GFXVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, 100,
                                        &buffer));
    const uint32_t name = buffer->GetGPUBuffer();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glGenBuffersARB", 1, GLOut{}),
                                GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, name),
                                GLCall("glBufferDataARB", GL_ARRAY_BUFFER_ARB, 3200, GLPtr{true}, GL_STATIC_DRAW_ARB),
                                GLCall("glBindBufferARB", GL_ARRAY_BUFFER_ARB, 0),
                            }));
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes + 3200);
    r.gl.WatchBlock(buffer->GetData(), 3200);

    // A write lock of vertices 2 and 3 that may discard: the store is made anew, then exactly that range is sent.
    r.gl.ClearCalls();
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 2, 2, kLockFlagDiscard));
    EXPECT_TRUE(buffer->Unlock());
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
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    r.gl.WatchBlock(buffer->GetData(), 6);
    r.gl.ClearCalls();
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
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    ASSERT_TRUE(buffer->Resize(2));
    EXPECT_EQ(Indices16(*buffer), (std::vector<uint16_t>{5, 2}));
    EXPECT_EQ(buffer->GetUsedIndexCount(), 2u);
    buffer->SetUsedIndexCount(7);
    EXPECT_EQ(buffer->GetUsedIndexCount(), 2u);
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetIndexCount(), 0u);
    EXPECT_EQ(buffer->GetGPUBuffer(), 0u);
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
    buffer->UpdateIndexRange();
    EXPECT_EQ(buffer->GetMinIndex(), 0u);
    EXPECT_EQ(buffer->GetMaxIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(buffer->Lock(kLockModeWrite, 2, 2, 0));
    buffer->Release();

    // 32-bit indices.
    ASSERT_TRUE(GFXIndexBuffer::Create(4, kGFXBufferUsageStatic, 0, 2, &buffer));
    ASSERT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
    const uint32_t wide[2] = {70000, 3};
    std::memcpy(buffer->GetLockPointer(), wide, sizeof(wide));
    buffer->Unlock();
    EXPECT_EQ(buffer->GetMinIndex(), 3u);
    EXPECT_EQ(buffer->GetMaxIndex(), 70000u);
    buffer->Release();
}

}  // namespace
