// An index buffer: 16- or 32-bit vertex indices kept in a processor copy and, unless the buffer is
// processor-only, in a GPU buffer that the graphic device made and that every write lock refreshes; with the
// smallest and largest index for ranged draws.
//
// Creation, locking with the upload (and the index range of a static buffer) at unlock, usage changes, resizing,
// the GPU buffer dropped and made again from the processor copy (a lost graphic context), the record inside mesh
// files, copies between buffers and the optimisation of triangle lists (narrowing and reordering).
//
// Memory contract: Create allocates the object and the processor copy (zero-filled, with a size header) under
// kMemoryTagMeshes; the copy is replaced by Resize and freed with the object, which the last Release destroys. The
// GPU buffer's bytes are counted as graphic memory (kMemoryTagMeshes) while it exists. Load and Optimize replace
// the copy; Optimize borrows scratch arrays (kMemoryTagMeshes) for the duration of the call. Every buffer
// registers with the Kernel for its whole life. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"

namespace Nalvora {
namespace EngineCore {

class File;

class GFXIndexBuffer : public RefCounter {
public:
    // --- Creation ---
    // A buffer of indexCount zeroed indices of indexSize bytes (2 or 4; the draw refuses any other size) and the
    // usage of GFXBufferUsage: static buffers recompute their index range at each write unlock, dynamic ones keep
    // 0..0xFFFFFFFF. Unless processor-only, the graphic device (the Kernel's) is asked for a GPU buffer, whose
    // refusal is no failure. False, *out null, when the object or its copy cannot be allocated ("Not enough memory
    // to allocate index buffer", "Not enough memory to allocate Index buffer data") or the byte size does not fit
    // 32 bits.
    static bool Create(uint8_t indexSize, uint8_t usage, uint32_t creationHint, uint32_t indexCount,
                       GFXIndexBuffer** out);
    // An empty static buffer of 32-bit indices for a following Load; false, *out null, with "Not enough memory to
    // allocate index buffer" when the object cannot be allocated.
    static bool CreateEmpty(GFXIndexBuffer** out);
    // An empty buffer of 32-bit indices, registered with the Kernel; Create is what callers use.
    GFXIndexBuffer();
    // Frees the processor copy, destroys the GPU buffer and unregisters from the Kernel.
    ~GFXIndexBuffer() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMeshes); }

    // --- Locking ---
    // Locks count indices from firstIndex (0: all of them); the caller reads or writes through GetLockPointer().
    // False, with a null lock pointer, when the range is empty or leaves the buffer, or when there is no processor
    // copy; a buffer of no indices logs "Locking an empty index buffer", a range past the index count (scripts
    // choose ranges) "Locking indices past the end of an index buffer". A second Lock replaces the first.
    bool Lock(uint8_t mode, uint32_t firstIndex, uint32_t count, uint8_t flags);
    // Ends the lock; unless it was a read lock, uploads the locked bytes to the GPU buffer and, for a static
    // buffer, recomputes the index range. The upload's result: false after a read lock or without a GPU buffer.
    bool Unlock() { return UnlockAndUpdateRange(m_usage == kGFXBufferUsageStatic); }
    // Unlock with the range recomputation chosen by the caller instead of the usage.
    bool UnlockAndUpdateRange(bool updateRange);
    // The upload of the locked range alone (the lock stays); false after a read lock or without a GPU buffer.
    bool UploadLockedRange();
    uint8_t* GetLockPointer() const { return m_store.lockPointer; }
    // Whether a lock is held whose bytes go to the GPU buffer at its end (any mode but a read lock).
    bool IsWriteLocked() const { return m_store.IsWriteLocked(); }
    // The bytes of an index counted from the first locked one (GetIndexSize of them) when they lie inside the
    // current lock; null without a lock or past the locked indices.
    uint8_t* GetLockedIndex(uint32_t index) const {
        const uint64_t at = static_cast<uint64_t>(index) * m_indexSize;
        return m_store.lockPointer != nullptr && at + m_indexSize <= m_store.lockSize ? m_store.lockPointer + at
                                                                                      : nullptr;
    }
    // The smallest and largest index of the processor copy: 0xFFFFFFFF and 0 for an empty buffer, 0 and
    // 0xFFFFFFFF for an index size other than 2 and 4.
    void UpdateIndexRange();

    // --- Size and GPU side ---
    // Changes the index count, keeping the leading indices and zeroing added ones; the copies are made again and
    // the counts in use follow. Count 0 leaves an empty buffer. False, the buffer unchanged, when the new copy
    // cannot be allocated.
    bool Resize(uint32_t indexCount);
    // A new usage: dynamic buffers take the range 0..0xFFFFFFFF, the others recompute it; the GPU buffer is made
    // again (none for processor-only) and filled from the processor copy. True.
    bool SetUsage(uint8_t usage);
    void DestroyGPUBuffer();
    // Makes the GPU buffer again (an existing one is dropped first) and, with upload, fills it from the processor
    // copy. False for a processor-only buffer or when the device refuses.
    bool CreateGPUBuffer(bool upload);

    // --- Description ---
    uint32_t GetIndexCount() const { return m_indexCount; }
    // The indices drawn: the count in use (a culling query lowers it) and the second count, which the draw takes
    // instead when it asks for the limit and it is smaller. Both are kept at most the index count.
    uint32_t GetUsedIndexCount() const { return m_usedIndexCount; }
    void SetUsedIndexCount(uint32_t count) { m_usedIndexCount = count < m_indexCount ? count : m_indexCount; }
    uint32_t GetSecondIndexCount() const { return m_secondIndexCount; }
    void SetSecondIndexCount(uint32_t count) { m_secondIndexCount = count < m_indexCount ? count : m_indexCount; }
    uint32_t GetMinIndex() const { return m_minIndex; }
    uint32_t GetMaxIndex() const { return m_maxIndex; }
    uint8_t GetIndexSize() const { return m_indexSize; }
    uint8_t GetUsage() const { return m_usage; }
    uint8_t GetLockMode() const { return m_store.lockMode; }
    uint32_t GetGPUBuffer() const { return m_gpuBuffer; }
    // The processor copy (null when there is none), for draws from client memory.
    const uint8_t* GetData() const { return m_store.data; }
    // Index i of the processor copy in either size; 0 past the end or without a copy.
    uint32_t ReadIndex(uint32_t i) const;

    // --- Records, copies and optimisation ---
    // The record inside mesh files: marker 0xFFFFFFFF, form version 1, count, index size, the indices. An empty
    // buffer writes its header alone and answers true; false ("Could not lock index buffer data while
    // attempting to save it") when the copy cannot be read.
    bool Save(File& file);
    // Replaces the content by the record at the file's position; the oldest form has no marker and starts with
    // the count. False, the buffer left empty, for an index size other than 2 and 4, for indices running past
    // the end of the file (checked before anything is allocated; the caller reports it) and when the copy
    // cannot be allocated.
    bool Load(File& file);
    // Copies count indices (0: whole buffers) from sourceFirst of the source to destinationFirst of the
    // destination. With an offset, or between index sizes, each index is converted (plus the offset; 16-bit
    // destinations keep the low 16 bits). True when both ranges could be locked.
    static bool CopyIndices(GFXIndexBuffer* destination, GFXIndexBuffer* source, uint32_t sourceFirst,
                            uint32_t destinationFirst, uint32_t count, const uint32_t* offset);
    // Narrows 32-bit indices that all fit 16 bits; with reorder, moves after each triangle the later triangle
    // sharing most indices with it (the earliest on ties). True when the buffer changed.
    bool Optimize(bool reorder);

private:
    // The processor copy of the current size; false, after the error line, when it cannot be allocated.
    bool AllocateData();
    // Frees the processor copy and the GPU buffer; the counts stay.
    void DestroyData();
    // Reorders the triangles as Optimize describes; true when a triangle moved.
    bool ReorderTriangles();
    uint32_t GetByteSize() const { return m_indexCount * m_indexSize; }
    void SetCounts(uint32_t count) {
        m_indexCount = count;
        m_usedIndexCount = count;
        m_secondIndexCount = count;
    }

    uint32_t m_indexCount;
    uint32_t m_usedIndexCount;
    uint32_t m_secondIndexCount;
    uint32_t m_minIndex;
    uint32_t m_maxIndex;
    uint8_t m_indexSize;
    uint8_t m_usage;
    uint32_t m_creationHint;
    uint32_t m_gpuBuffer;
    GFXBufferData m_store;
};

}  // namespace EngineCore
}  // namespace Nalvora
