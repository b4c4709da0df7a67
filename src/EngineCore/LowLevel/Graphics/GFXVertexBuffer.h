// A vertex buffer: the vertices of one piece of geometry in one vertex format, kept in a processor copy and, unless
// the buffer is processor-only, in a GPU buffer that the graphic device made and that every write lock refreshes.
//
// The vertex format fixes the byte offset of each component and, at creation, the stride; the graphic device binds
// the components as vertex streams by those offsets. Besides creation, locking with the upload at unlock, resizing
// and the GPU buffer dropped and made again from the processor copy (a lost graphic context), a buffer converts
// between layouts, switches its floats to 16.16 fixed point, limits the joints that move a vertex, and reads and
// writes its record (raw, or quantized for the common mesh layouts).
//
// Memory contract: Create allocates the object and the processor copy (zero-filled, with a size header) under
// kMemoryTagMeshes; the copy is replaced by Resize and freed with the object, which the last Release destroys. The
// GPU buffer's bytes are counted as graphic memory (kMemoryTagMeshes) while it exists. Every buffer registers with
// the Kernel for its whole life. Main thread only; the default joint limit is a process-wide value that the game's
// options write and every Load reads.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"

namespace Nalvora {
namespace EngineCore {

class File;
struct Matrix44;
struct Vector3;

// Vertex layouts by code: the stride and the component offsets of each are in the format table
// (GFXVertexBuffer::GetFormatStride, GetFormatComponentOffset). Codes 16 to 19 and 21 put the texture coordinates
// and the colour before the position. A code above 21 has no components.
enum GFXVertexFormat : uint8_t {
    kGFXVertexFormatNone                          = 0,
    kGFXVertexFormatPositionNormalTexCoord        = 1,
    kGFXVertexFormatPositionNormalTexCoordSkin    = 2,
    kGFXVertexFormatColor                         = 3,
    kGFXVertexFormatTangent                       = 4,
    kGFXVertexFormatPositionColor                 = 5,
    kGFXVertexFormatPositionColorTexCoord         = 6,
    kGFXVertexFormatTexCoord                      = 7,
    kGFXVertexFormatPositionNormalColorTexCoord2  = 8,
    kGFXVertexFormatPositionNormalTexCoord2       = 9,
    kGFXVertexFormatPositionNormalTexCoord2Skin   = 10,
    kGFXVertexFormatPositionNormalColorTexCoord3  = 11,
    kGFXVertexFormatPositionNormalColorTexCoordSkin  = 12,
    kGFXVertexFormatPositionNormalColorTexCoord2Skin = 13,
    kGFXVertexFormatPositionNormalColorTexCoord3Skin = 14,
    kGFXVertexFormatPositionNormalColorTexCoord   = 15,
    kGFXVertexFormatTexCoordColorPosition         = 16,
    kGFXVertexFormatTexCoordNormalPosition        = 17,
    kGFXVertexFormatTexCoordColorNormalPosition   = 18,
    kGFXVertexFormatColorPosition                 = 19,
    kGFXVertexFormatPositionTexCoord              = 20,
    kGFXVertexFormatTexCoordPosition              = 21,
    kGFXVertexFormatCount                         = 22,
};

// The components of a vertex, in the order of the offset table. Position and normal are three floats, each
// texture coordinate set two floats, the colour four bytes R, G, B, A, joint weights and indices four bytes each,
// the tangent 16 bytes.
enum GFXVertexComponent : uint8_t {
    kGFXVertexPosition     = 0,
    kGFXVertexNormal       = 1,
    kGFXVertexTexCoord0    = 2,
    kGFXVertexTexCoord1    = 3,
    kGFXVertexTexCoord2    = 4,
    kGFXVertexColor        = 5,
    kGFXVertexJointWeights = 6,
    kGFXVertexJointIndices = 7,
    kGFXVertexTangent      = 8,
    kGFXVertexComponentCount = 9,
};

class GFXVertexBuffer : public RefCounter {
public:
    static constexpr uint8_t kAbsentComponent = 255;
    // State flag: the float components are held as 16.16 fixed-point integers.
    static constexpr uint8_t kStateFixedPoint = 0x2;

    // --- Creation ---
    // A buffer of vertexCount zeroed vertices of the format; unless the usage is processor-only, the graphic device
    // (the Kernel's) is asked for a GPU buffer, whose refusal is no failure: the buffer then works from its
    // processor copy. False, *out null, when the object or its copy cannot be allocated ("Not enough memory to
    // allocate vertex buffer", "... vertex buffer data") or the byte size does not fit 32 bits.
    static bool Create(uint8_t format, uint8_t usage, uint32_t dynamicHint, uint32_t vertexCount,
                       GFXVertexBuffer** out);
    // An empty buffer (no vertices, format 0), registered with the Kernel; Create is what callers use.
    GFXVertexBuffer();
    // Frees the processor copy, destroys the GPU buffer and unregisters from the Kernel.
    ~GFXVertexBuffer() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMeshes); }

    // --- Locking ---
    // Locks vertexCount vertices from firstVertex (0: all of them) and points the lock pointer at the first; the
    // caller writes component c of vertex i at GetLockPointer() + i * stride + GetComponentOffset(c). Flag
    // kLockFlagDiscard lets the upload drop the GPU copy first. False, with a null lock pointer, when the range is
    // empty or leaves the buffer, or when the buffer holds no processor copy; a buffer of no vertices logs
    // "Locking an empty vertex buffer", a range past the vertex count (scripts choose ranges) "Locking vertices
    // past the end of a vertex buffer". A second Lock replaces the first.
    bool Lock(uint8_t mode, uint32_t firstVertex, uint32_t vertexCount, uint8_t flags);
    // Ends the lock; unless it was a read lock, hands the locked bytes to the device's GPU buffer. The upload's
    // result: false after a read lock or without a GPU buffer.
    bool Unlock();
    uint8_t* GetLockPointer() const { return m_store.lockPointer; }
    // Whether a lock is held whose bytes go to the GPU buffer at its end (any mode but a read lock).
    bool IsWriteLocked() const { return m_store.IsWriteLocked(); }
    // The vertices the current lock holds, counted from its first; 0 without a lock.
    uint32_t GetLockedVertexCount() const {
        return m_store.lockPointer != nullptr && m_stride != 0 ? m_store.lockSize / m_stride : 0;
    }
    // The bytes of a component of a vertex counted from the first locked one, when all `size` of them lie inside
    // the current lock; null without a lock, for a component the format lacks, or past the locked vertices. Vertex
    // numbers that scripts give reach the locked data through it and nothing beyond.
    uint8_t* GetLockedComponent(uint32_t vertex, GFXVertexComponent component, uint32_t size) const {
        const uint8_t offset = m_componentOffsets[component];
        const uint64_t at = static_cast<uint64_t>(vertex) * m_stride + offset;
        return m_store.lockPointer != nullptr && offset != kAbsentComponent && at + size <= m_store.lockSize
                   ? m_store.lockPointer + at
                   : nullptr;
    }
    // For a copy of a run of vertices from `first` (counted from the first locked one): the bytes of the first one's
    // component, with `count` cut to the locked vertices from it; null, the count left alone, without a lock, for a
    // component the format lacks, or for a first vertex outside the lock. The run's component k then lies `k *
    // GetStride()` bytes further, inside the lock.
    uint8_t* GetLockedRun(uint32_t first, GFXVertexComponent component, uint32_t size, uint32_t& count) const {
        uint8_t* bytes = GetLockedComponent(first, component, size);
        if (bytes != nullptr && count > GetLockedVertexCount() - first) count = GetLockedVertexCount() - first;
        return bytes;
    }
    // Hands the locked bytes to the GPU buffer as Unlock does, keeping the lock. False after a read lock, without
    // a lock or without a GPU buffer.
    bool FlushLockedRange();

    // --- Size and GPU side ---
    // Changes the vertex count, keeping the leading vertices and zeroing added ones; the processor copy and the GPU
    // buffer are made again. Count 0 frees both and keeps the stored count (every lock then fails until a resize
    // to a count above 0, the stored one included). False, the buffer unchanged, when the new copy cannot be
    // allocated.
    bool Resize(uint32_t vertexCount);
    // Drops the GPU buffer (uncounting its bytes); the processor copy stays.
    void DestroyGPUBuffer();
    // Makes the GPU buffer again (an existing one is dropped first) and, with upload, fills it from the processor
    // copy. False for a processor-only buffer or when the device refuses.
    bool CreateGPUBuffer(bool upload);
    // Frees the processor copy and drops the GPU buffer; the description (count, format, stride) stays.
    void DestroyData();
    // On a buffer without processor copy: a zeroed copy of vertex count x stride bytes and, unless the usage is
    // processor-only, a GPU buffer without upload. True when the buffer already holds a copy; false, after the
    // error line, when it cannot be allocated.
    bool AllocateData();

    // --- Description ---
    uint32_t GetVertexCount() const { return m_vertexCount; }
    // The vertices a draw without indices takes from the first: all of them until a count is set (the runtime
    // batch sets the vertices it holds); never more than the vertex count.
    uint32_t GetUsedVertexCount() const { return m_usedVertexCount < m_vertexCount ? m_usedVertexCount : m_vertexCount; }
    void SetUsedVertexCount(uint32_t count) { m_usedVertexCount = count; }
    uint8_t GetStride() const { return m_stride; }
    uint8_t GetFormat() const { return m_format; }
    uint8_t GetUsage() const { return m_usage; }
    uint8_t GetLockMode() const { return m_store.lockMode; }
    // kAbsentComponent when the format has no such component.
    uint8_t GetComponentOffset(GFXVertexComponent component) const { return m_componentOffsets[component]; }
    bool HasComponent(GFXVertexComponent component) const {
        return m_componentOffsets[component] != kAbsentComponent;
    }
    // Joints per vertex in use (0 to 4, default 4): the leading bytes of the joint weights and indices that hold
    // a non-zero weight in some vertex. The device's skinning reads it.
    uint8_t GetSkinInfluences() const { return m_maxJointsPerVertex; }
    void SetMaxJointsPerVertex(uint8_t count) { m_maxJointsPerVertex = count > 4 ? 4 : count; }
    // Which texture coordinate set (0, 1 or 2) serves as lightmap coordinates.
    uint8_t GetLightmapTexCoordSet() const { return m_lightmapTexCoordSet; }
    void SetLightmapTexCoordSet(uint8_t set) { m_lightmapTexCoordSet = set; }
    bool IsFixedPoint() const { return (m_stateFlags & kStateFixedPoint) != 0; }
    // The GPU buffer's name, 0 when there is none.
    uint32_t GetGPUBuffer() const { return m_gpuBuffer; }
    // The processor copy (null when there is none), for the device's client-memory streams.
    const uint8_t* GetData() const { return m_store.data; }
    // Three floats at bytes inside the locked copy (a position or a normal), converted back from 16.16 fixed
    // point when the buffer holds its floats so: what collision and picking read.
    Vector3 ReadVector3(const uint8_t* bytes) const;

    // --- Layouts (GFXVertexBuffer_Layouts.cpp) ---
    // Reorders every vertex in place for the three conversions that exist: 6 to 16 and 1 to 17 (texture
    // coordinates first) and 9 to 1 (the second texture coordinates dropped). The stride stays. False, nothing
    // changed, for any other pair or when the buffer cannot be locked.
    bool ConvertFormat(uint8_t targetFormat);
    // Switches the float components between 32-bit floats and 16.16 fixed-point integers (truncated); colours
    // and skinning bytes stay. A request equal to the current state does nothing.
    void SetFixedPoint(bool fixed);
    // Replaces u by 1 - u and/or v by 1 - v of the first texture coordinates of every vertex (with upload).
    void FlipTexCoords(bool flipU, bool flipV);

    // --- Joint weights (GFXVertexBuffer_Layouts.cpp) ---
    // Sets the joints per vertex to the position of the last non-zero weight plus one, over all vertices. Only
    // for formats with joint weights.
    void ComputeMaxJointsPerVertex();
    // Sorts each vertex's weights largest first (indices follow), keeps the first max, brings their sum back to
    // 255 and clears the index of every zero weight; then recomputes the joints per vertex. Only for formats with
    // joint weights.
    void LimitJointsPerVertex(uint8_t max);
    // Brings four weights to a sum of 255 one unit at a time, in turn from the first; false when all are 0.
    static bool NormalizeJointWeights(uint8_t& w0, uint8_t& w1, uint8_t& w2, uint8_t& w3);
    // The engine-wide joint limit that Load applies (the game's option, clamped by the game to 1..4; initially 4).
    static void SetDefaultMaxJointsPerVertex(uint8_t count);
    static uint8_t GetDefaultMaxJointsPerVertex();

    // --- Records (GFXVertexBuffer_Records.cpp) ---
    // An empty static buffer (no vertices, format 0) for a following Load; false, *out null, when it cannot be
    // allocated ("Not enough memory to allocate vertex buffer").
    static bool CreateEmpty(GFXVertexBuffer** out);
    // Writes the record of the whole buffer: marker 0xFFFFFFFF, version 3, vertex count, stride, format, then
    // formats 1 and 9 quantized when that keeps every texture coordinate within 1e-5 of its range (storage flag
    // 1), anything else raw (flag 0 and the copy's bytes); a buffer of no vertices writes the header up to the
    // format. False, nothing written, when the copy cannot be read ("Could not lock vertex buffer data while
    // attempting to save it").
    bool Save(File& file);
    // Replaces the content by the record at the file's position: without marker (version 0; stride 4 means
    // format 3), versions 0 and 1 raw, 2 and 3 raw or quantized. A stride above the format's is kept as stored.
    // The usage stays. Then the joints per vertex are limited to the engine-wide default and, on a device that
    // wants texture coordinates first, formats 1 and 6 are converted (others log "Could not find suitable
    // reversed vertex format" and stay). False, the buffer left without data, for a stride below its format's
    // (warned), for vertex data running past the end of the file (raw or quantized, checked before anything is
    // allocated; the caller reports it), for a quantized record of vertices whose format stores nothing
    // quantized, and when the copy cannot be allocated.
    bool Load(File& file);

    // --- Comparison ---
    // Whether vertices a and b are equal by the format: positions within 0.0001, normals and texture coordinates
    // within 0.001 per component, colours and skinning bytes exactly; formats 0, 4, 8, 11 to 15, 18, 20 and 21
    // are never equal. Reads through the current lock, which must start at vertex 0; false without one or for a
    // vertex past the count.
    bool CompareVertices(uint32_t a, uint32_t b) const;

    // --- Colour analysis ---
    // Scans the colour component of every vertex: hasColor becomes true at the first vertex whose red, green or
    // blue byte is not 0, hasTranslucency at the first whose alpha byte is not 255; the scan stops once both are.
    // Both false without a colour component, without vertices or when the buffer cannot be read.
    void AnalyzeColors(bool& hasColor, bool& hasTranslucency);

    // --- Copies between buffers (processor copies) ---
    // Copies count vertices from sourceFirst of the source to destinationFirst of this buffer, component by
    // component for the components both formats have; with a matrix, positions are transformed as points and
    // normals as directions. False, nothing copied, when a range leaves its buffer, a buffer has no processor
    // copy or holds fixed-point values.
    bool CopyVertices(const GFXVertexBuffer* source, uint32_t sourceFirst, uint32_t destinationFirst, uint32_t count,
                      const Matrix44* matrix);
    // Exchanges vertices i and j of the processor copy; false for an index past the count or without a copy.
    bool SwapVertices(uint32_t i, uint32_t j);
    // A new usage: the GPU buffer is dropped and, unless the usage is processor-only, made again from the
    // processor copy. True.
    bool SetUsage(uint8_t usage);

    // --- The format table ---
    static uint8_t GetFormatStride(uint8_t format);
    static uint8_t GetFormatComponentOffset(uint8_t format, GFXVertexComponent component);

private:
    // The component offsets from the format code; the stride is left as it is.
    void ApplyFormat();
    // AllocateData, leaving the copy's bytes as the allocator gave them unless zeroFill: for a load that writes
    // every byte.
    bool AllocateCopy(bool zeroFill);
    // The quantized form of formats 1 and 9 (storage flag, ranges, vertices) from the locked copy; false,
    // nothing written, for another format or when a texture coordinate would move by more than 1e-5 of its range.
    bool SaveQuantized(File& file);
    // The joint limit and the reversed layouts applied to freshly loaded vertices.
    void PostProcessLoad();
    // Bytes of a quantized record of that version for this format: the ranges before the vertices, and each
    // vertex (0 when the format has no quantized component).
    void GetQuantizedSizes(uint8_t version, uint64_t& header, uint64_t& perVertex) const;
    // The quantized vertices of a record of that version; false, nothing read, when the record's bytes are not
    // in the file or nothing is stored per vertex.
    bool LoadQuantized(File& file, uint8_t version);
    uint32_t GetByteSize() const { return m_vertexCount * m_stride; }

    uint32_t m_vertexCount;
    uint8_t m_stride;
    uint8_t m_format;
    uint8_t m_usage;
    uint32_t m_dynamicHint;
    uint32_t m_vertexCapacity;
    uint8_t m_stateFlags;
    uint8_t m_maxJointsPerVertex;
    uint8_t m_componentOffsets[kGFXVertexComponentCount];
    uint8_t m_lightmapTexCoordSet;
    uint32_t m_gpuBuffer;
    GFXBufferData m_store;
    uint32_t m_usedVertexCount = 0xFFFFFFFFu;
};

}  // namespace EngineCore
}  // namespace Nalvora
