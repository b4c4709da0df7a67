// The index buffer: creation, locking with the upload and the index range at unlock, usage, resizing and the GPU
// buffer.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps indices in a processor copy, m_store, and mirrors them in an optional GPU buffer. Writes
// go through Lock and then Unlock, which uploads the locked bytes to the same offset of the GPU
// buffer and may rescan the copy for its smallest and largest index. Resizing and usage changes
// drop the GPU buffer and make it again from the copy, so the copy is the one that must be right.
// The graphic memory count is worked out from the current index count and size, so the GPU buffer
// has to be destroyed before either of them changes.
const char* const kSource = "src/EngineCore/LowLevel/Graphics/GFXIndexBuffer";
const char* const kNoDataMemory = "Not enough memory to allocate Index buffer data";
// Serves both as the starting minimum of a scan and as the open upper bound of a range that is not
// tracked.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Asked for at each use rather than kept; it may be null, which the callers test before using it.
GFXDevice* Device() { return Kernel::GetInstance()->GetGraphicDevice(); }

// Multiplies in 64 bits, because 0x40000000 indices of 4 bytes make 0x100000000, which would wrap
// to 0 in 32 bits and pass as a tiny buffer.
bool FitsByteSize(uint32_t count, uint8_t indexSize) {
    return GFXBufferData::FitsSize(static_cast<uint64_t>(count) * indexSize);
}

// Indices 5, 2, 9 give 2 and 9. With count 0 the data is not touched and the results stay crossed,
// lowest above highest, which marks an empty range.
template <typename Index>
void ScanRange(const uint8_t* data, uint32_t count, uint32_t& lowest, uint32_t& highest) {
    lowest = kNoIndex;
    highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Index index;
        std::memcpy(&index, data + i * sizeof(Index), sizeof(Index));
        if (index < lowest) lowest = index;
        if (index > highest) highest = index;
    }
}

}  // namespace

// --- Lifetime ---

GFXIndexBuffer::GFXIndexBuffer()
    : m_indexCount(0),
      m_usedIndexCount(0),
      m_secondIndexCount(0),
      m_minIndex(0),
      m_maxIndex(kNoIndex),
      m_indexSize(4),
      m_usage(kGFXBufferUsageStatic),
      m_creationHint(0),
      m_gpuBuffer(0) {
    Kernel::GetInstance()->RegisterIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer() {
    m_store.Free();
    DestroyGPUBuffer();
    Kernel::GetInstance()->UnregisterIndexBuffer(this);
}

bool GFXIndexBuffer::Create(uint8_t indexSize, uint8_t usage, uint32_t creationHint, uint32_t indexCount,
                            GFXIndexBuffer** out) {
    *out = nullptr;
    GFXIndexBuffer* buffer = Memory::New<GFXIndexBuffer>(kMemoryTagMeshes);
    if (buffer == nullptr) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate index buffer");
        return false;
    }
    // Size and usage go in before the counts and the allocation, since AllocateData takes its byte
    // size from m_indexCount and m_indexSize.
    buffer->m_indexSize = indexSize;
    buffer->m_usage = usage;
    buffer->m_creationHint = creationHint;
    if (!FitsByteSize(indexCount, indexSize)) {
        Log::Error(kLogCategoryNone, kNoDataMemory);
        buffer->Release();
        return false;
    }
    buffer->SetCounts(indexCount);
    if (!buffer->AllocateData()) {
        buffer->Release();
        return false;
    }
    // Nothing is uploaded here: the GPU buffer gets its first contents from the first write lock.
    if (usage != kGFXBufferUsageCPUOnly) buffer->CreateGPUBuffer(false);
    *out = buffer;
    return true;
}

bool GFXIndexBuffer::CreateEmpty(GFXIndexBuffer** out) {
    *out = nullptr;
    *out = Memory::New<GFXIndexBuffer>(kMemoryTagMeshes);
    if (*out == nullptr) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate index buffer");
        return false;
    }
    return true;
}

bool GFXIndexBuffer::AllocateData() {
    if (m_store.Allocate(GetByteSize(), kSource)) return true;
    Log::Error(kLogCategoryNone, kNoDataMemory);
    return false;
}

// --- Locking and the index range ---

bool GFXIndexBuffer::Lock(uint8_t mode, uint32_t firstIndex, uint32_t count, uint8_t flags) {
    // The sum is taken in 64 bits so a large firstIndex cannot wrap past the check. Count 0 stands
    // for the whole buffer, so it only passes with firstIndex 0: in a buffer of 10, firstIndex 4
    // with count 0 gives 14 and is refused.
    if (m_indexCount == 0) {
        Log::Warning(kLogCategoryDebug, "Locking an empty index buffer");
    } else if (static_cast<uint64_t>(firstIndex) + (count == 0 ? m_indexCount : count) > m_indexCount) {
        Log::Warning(kLogCategoryDebug, "Locking indices past the end of an index buffer");
        // Clears the pointer of an earlier lock, so a caller that ignores the result does not
        // write through it.
        m_store.lockPointer = nullptr;
        return false;
    }
    const uint32_t locked = count == 0 ? m_indexCount : count;
    // Turns indices into bytes: firstIndex 6 and count 3 at 2 bytes lock 6 bytes from offset 12.
    return m_store.Lock(mode, static_cast<uint64_t>(firstIndex) * m_indexSize,
                        static_cast<uint64_t>(locked) * m_indexSize, GetByteSize(), flags);
}

bool GFXIndexBuffer::UploadLockedRange() {
    if (!m_store.IsWriteLocked() || m_gpuBuffer == 0) return false;
    GFXDevice* device = Device();
    return device != nullptr && device->UpdateIndexBuffer(m_gpuBuffer, m_store.lockOffset, m_store.lockSize,
                                                          m_store.lockPointer, m_store.lockFlags);
}

bool GFXIndexBuffer::UnlockAndUpdateRange(bool updateRange) {
    bool uploaded = false;
    if (m_store.IsWriteLocked()) {
        // The upload reads the lock's offset, size and pointer, so it has to come before EndLock.
        // The range is then scanned over the whole copy, not just the locked part, because the
        // write may have replaced the old smallest or largest index.
        uploaded = UploadLockedRange();
        if (updateRange) UpdateIndexRange();
    }
    m_store.EndLock();
    return uploaded;
}

uint32_t GFXIndexBuffer::ReadIndex(uint32_t i) const {
    if (m_store.data == nullptr || i >= m_indexCount) return 0;
    if (m_indexSize == 2) {
        uint16_t value;
        std::memcpy(&value, m_store.data + i * 2u, 2);
        return value;
    }
    if (m_indexSize != 4) return 0;
    uint32_t value;
    std::memcpy(&value, m_store.data + i * 4u, 4);
    return value;
}

void GFXIndexBuffer::UpdateIndexRange() {
    if (m_indexSize == 2) {
        // A missing copy is scanned as zero indices, so the null pointer is never read.
        ScanRange<uint16_t>(m_store.data, m_store.data ? m_indexCount : 0, m_minIndex, m_maxIndex);
    } else if (m_indexSize == 4) {
        ScanRange<uint32_t>(m_store.data, m_store.data ? m_indexCount : 0, m_minIndex, m_maxIndex);
    } else {
        m_minIndex = 0;
        m_maxIndex = kNoIndex;
    }
}

// --- Size and GPU side ---

bool GFXIndexBuffer::Resize(uint32_t indexCount) {
    if (indexCount == m_indexCount) return true;
    if (indexCount == 0) {
        m_store.Free();
        DestroyGPUBuffer();
        SetCounts(0);
        return true;
    }
    // The size check comes first because the product passed to Reallocate is 32-bit. The GPU
    // buffer and counts are still untouched here, which is what lets a failure leave the buffer as
    // it was.
    if (!FitsByteSize(indexCount, m_indexSize) ||
        !m_store.Reallocate(m_store.data ? GetByteSize() : 0, indexCount * m_indexSize, kSource)) {
        return false;
    }
    // Must precede SetCounts: going from 100 to 300 indices of 2 bytes takes 200 bytes off the
    // graphic memory count here, and CreateGPUBuffer adds 600.
    DestroyGPUBuffer();
    SetCounts(indexCount);
    if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(false);
    // One whole write lock uploads the kept indices and, for a static buffer, their range.
    if (Lock(kLockModeWrite, 0, 0, 0)) Unlock();
    return true;
}

bool GFXIndexBuffer::SetUsage(uint8_t usage) {
    if (usage == m_usage) return true;
    if (usage == kGFXBufferUsageDynamic) {
        m_minIndex = 0;
        m_maxIndex = kNoIndex;
    } else {
        UpdateIndexRange();
    }
    // Dropped here explicitly, because CreateGPUBuffer returns before its own drop when the new
    // usage is processor-only.
    DestroyGPUBuffer();
    // Stored before CreateGPUBuffer, which reads m_usage to choose the device buffer and, through
    // Unlock, whether to rescan the range.
    m_usage = usage;
    if (usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(true);
    return true;
}

void GFXIndexBuffer::DestroyData() {
    m_store.Free();
    DestroyGPUBuffer();
}

void GFXIndexBuffer::DestroyGPUBuffer() {
    // A zero handle means no bytes were counted, so repeated calls do not subtract them twice.
    if (m_gpuBuffer == 0) return;
    if (GFXDevice* device = Device()) device->DestroyIndexBuffer(&m_gpuBuffer);
    m_gpuBuffer = 0;
    Memory::RemoveGraphicMemory(kMemoryTagMeshes, GetByteSize());
}

bool GFXIndexBuffer::CreateGPUBuffer(bool upload) {
    if (m_usage == kGFXBufferUsageCPUOnly) return false;
    DestroyGPUBuffer();
    GFXDevice* device = Device();
    if (device == nullptr || !device->CreateIndexBuffer(&m_gpuBuffer, m_indexSize, GetByteSize(), m_usage)) {
        // Back to 0 after a refusal, the value UploadLockedRange and DestroyGPUBuffer take to mean
        // that there is no GPU buffer.
        m_gpuBuffer = 0;
        return false;
    }
    Memory::AddGraphicMemory(kMemoryTagMeshes, GetByteSize());
    if (upload && Lock(kLockModeWrite, 0, 0, 0)) Unlock();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
