// The index buffer: creation, locking with the upload and the index range at unlock, resizing and the GPU buffer.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kSource = "src/EngineCore/LowLevel/Graphics/GFXIndexBuffer";
const char* const kNoDataMemory = "Not enough memory to allocate Index buffer data";
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

GFXDevice* Device() { return Kernel::GetInstance()->GetGraphicDevice(); }

bool FitsByteSize(uint32_t count, uint8_t indexSize) {
    return static_cast<uint64_t>(count) * indexSize <= 0xFFFFFFFFu - ImageUtils::kBlockHeaderSize;
}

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
      m_lockMode(kLockModeNone),
      m_lockFlags(0),
      m_data(nullptr),
      m_lockPointer(nullptr),
      m_lockOffset(0),
      m_lockSize(0),
      m_creationHint(0),
      m_gpuBuffer(0) {
    Kernel::GetInstance()->RegisterIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer() {
    FreeData();
    DestroyGPUBuffer();
    Kernel::GetInstance()->UnregisterIndexBuffer(this);
}

bool GFXIndexBuffer::Create(uint8_t indexSize, uint8_t usage, uint32_t creationHint, uint32_t indexCount,
                            GFXIndexBuffer** out) {
    *out = nullptr;
    void* block = Memory::Alloc(sizeof(GFXIndexBuffer), kMemoryTagMeshes, kSource, __LINE__);
    if (block == nullptr) {
        Log::Error(kLogCategoryNone, "Not enough memory to allocate index buffer");
        return false;
    }
    GFXIndexBuffer* buffer = new (block) GFXIndexBuffer();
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
    if (usage != kGFXBufferUsageCPUOnly) buffer->CreateGPUBuffer(false);
    *out = buffer;
    return true;
}

bool GFXIndexBuffer::AllocateData() {
    const uint32_t size = GetByteSize();
    if (!AllocateSizedBlock(&m_data, size, false, kSource, __LINE__, kMemoryTagMeshes)) {
        Log::Error(kLogCategoryNone, kNoDataMemory);
        return false;
    }
    if (m_data) std::memset(m_data, 0, size);
    return true;
}

void GFXIndexBuffer::FreeData() {
    if (m_data) FreeSizedBlock(&m_data, false);
    m_lockPointer = nullptr;
}

// --- Locking and the index range ---

bool GFXIndexBuffer::Lock(uint8_t mode, uint32_t firstIndex, uint32_t count, uint8_t flags) {
    if (m_indexCount == 0) Log::Warning(kLogCategoryDebug, "Locking an empty index buffer");
    const uint32_t locked = count == 0 ? m_indexCount : count;
    const uint64_t offset = static_cast<uint64_t>(firstIndex) * m_indexSize;
    const uint64_t size = static_cast<uint64_t>(locked) * m_indexSize;
    // Scripts and plug-ins lock ranges of their choosing: a range outside the copy is refused, never handed out.
    if (size == 0 || m_data == nullptr || offset + size > GetByteSize()) {
        m_lockPointer = nullptr;
        return false;
    }
    m_lockOffset = static_cast<uint32_t>(offset);
    m_lockSize = static_cast<uint32_t>(size);
    m_lockPointer = m_data + m_lockOffset;
    m_lockMode = mode;
    m_lockFlags = flags;
    return true;
}

bool GFXIndexBuffer::Unlock() {
    bool uploaded = false;
    if (m_lockPointer != nullptr && m_lockMode != kLockModeRead) {
        if (m_gpuBuffer != 0) {
            GFXDevice* device = Device();
            uploaded = device != nullptr &&
                       device->UpdateIndexBuffer(m_gpuBuffer, m_lockOffset, m_lockSize, m_lockPointer, m_lockFlags);
        }
        if (m_usage == kGFXBufferUsageStatic) UpdateIndexRange();
    }
    m_lockMode = kLockModeNone;
    m_lockFlags = 0;
    m_lockPointer = nullptr;
    m_lockOffset = 0;
    m_lockSize = 0;
    return uploaded;
}

void GFXIndexBuffer::UpdateIndexRange() {
    if (m_indexSize == 2) {
        ScanRange<uint16_t>(m_data, m_data ? m_indexCount : 0, m_minIndex, m_maxIndex);
    } else if (m_indexSize == 4) {
        ScanRange<uint32_t>(m_data, m_data ? m_indexCount : 0, m_minIndex, m_maxIndex);
    } else {
        m_minIndex = 0;
        m_maxIndex = kNoIndex;
    }
}

// --- Size and GPU side ---

bool GFXIndexBuffer::Resize(uint32_t indexCount) {
    if (indexCount == m_indexCount) return true;
    if (indexCount == 0) {
        FreeData();
        DestroyGPUBuffer();
        SetCounts(0);
        return true;
    }
    if (!FitsByteSize(indexCount, m_indexSize)) return false;
    uint8_t* saved = nullptr;
    const uint32_t savedSize = m_data ? GetByteSize() : 0;
    if (!AllocateSizedBlock(&saved, savedSize, false, kSource, __LINE__, kMemoryTagMeshes)) return false;
    if (savedSize) std::memcpy(saved, m_data, savedSize);
    FreeData();
    DestroyGPUBuffer();
    SetCounts(indexCount);
    bool done = AllocateData();
    if (done) {
        const uint32_t kept = savedSize < GetByteSize() ? savedSize : GetByteSize();
        if (kept) std::memcpy(m_data, saved, kept);
        if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(false);
        // One whole write lock uploads the kept indices and, for a static buffer, their range.
        if (Lock(kLockModeWrite, 0, 0, 0)) Unlock();
    }
    if (saved) FreeSizedBlock(&saved, false);
    return done;
}

void GFXIndexBuffer::DestroyGPUBuffer() {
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
        m_gpuBuffer = 0;
        return false;
    }
    Memory::AddGraphicMemory(kMemoryTagMeshes, GetByteSize());
    if (upload && Lock(kLockModeWrite, 0, 0, 0)) Unlock();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
