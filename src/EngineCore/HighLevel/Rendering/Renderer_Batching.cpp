// Runtime batching: the shared batch buffers and the append that copies a small subset's vertices, already in
// world space, and its re-based indices into them.
#include <cmath>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Slots of the batch vertex buffers, by the vertex format they hold.
enum BatchSlot : uint32_t { kSlotPlain = 0, kSlotColored = 1, kSlotTexCoordFirst = 2, kSlotTexCoordFirstColored = 3,
                            // AppendToBatch creates buffers on demand just for the slots below
                            // this one.
                            kSlotUnbatched = 4 };

// Both starting capacities are small. The first growth of either buffer jumps straight to
// kBatchGrowthFloor, because twice 512 or twice 1024 is still far below 32,768.
constexpr uint32_t kBatchIndicesAtCreation = 1024;
constexpr uint32_t kBatchVerticesAtCreation = 512;
constexpr uint32_t kBatchGrowthFloor = 32768;
// The batch stays below 32,768 vertices so that 16-bit indices always reach every vertex.
constexpr uint32_t kBatchVertexLimit = 32767;
// Unlike the vertex limit, this one refuses no source: it only makes AppendToBatch report that the
// batch has no room for another item.
constexpr uint32_t kBatchIndexLimit = 32768;
// Tolerance for taking a texture scale and offset as identity, a determinant as 1 and m[15] as 0.
constexpr float kEpsilon = 1e-6f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Components sit at arbitrary byte offsets in a vertex, so they are copied out rather than read
// through a cast pointer, which would need alignment.
inline Vector3 ReadVector3(const uint8_t* p) {
    Vector3 v;
    std::memcpy(&v, p, 12);
    return v;
}

inline void WriteVector3(uint8_t* p, const Vector3& v) { std::memcpy(p, &v, 12); }

// Any size other than 4 is read as 16-bit. The result is widened to 32 bits, so adding the batch's
// vertex count to it cannot wrap at 65,536.
inline uint32_t ReadIndex(const uint8_t* indices, uint8_t size, uint32_t i) {
    if (size == 4) {
        uint32_t value;
        std::memcpy(&value, indices + 4u * i, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, indices + 2u * i, 2);
    return value;
}

inline void WriteIndex(uint8_t* indices, uint8_t size, uint32_t i, uint32_t value) {
    if (size == 4) {
        std::memcpy(indices + 4u * i, &value, 4);
    } else {
        // Narrowing loses nothing for a batch: AppendToBatch keeps it at 32,767 vertices or fewer,
        // so the largest index written is 32,766.
        const uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(indices + 2u * i, &narrow, 2);
    }
}

// The capacity a buffer grows to when count more are needed: twice its own, at least kBatchGrowthFloor; 0 when even
// that is too small (the source is refused).
inline uint32_t GrownCapacity(uint32_t capacity, uint64_t needed) {
    // Doubled in 64 bits, because a capacity of 2^31 or more would wrap in 32.
    const uint64_t doubled = 2ull * capacity;
    const uint64_t grown = doubled > kBatchGrowthFloor ? doubled : kBatchGrowthFloor;
    // A capacity of 512 with 600 needed grows to 32,768, and 32,768 with 40,000 needed grows to
    // 65,536. With 70,000 needed, 32,768 gives 0, since the doubling is done once and not
    // repeated.
    return grown >= needed && grown <= 0xFFFFFFFFull ? static_cast<uint32_t>(grown) : 0;
}

// Where an append reads and writes each component of a vertex.
struct BatchLayout {
    // Strides and offsets are in bytes. AppendToBatch fills this in after checking that source and
    // batch both have a normal and a texture coordinate, so TransformBatchVertices does not test
    // for absent components.
    uint32_t inStride;
    uint32_t outStride;
    uint8_t inPosition, inNormal, inUV;
    uint8_t outPosition, outNormal, outUV;
};

#if defined(__SSE2__)
// Two floats at any address, in the low half.
inline __m128 LoadVector2(const uint8_t* p) {
    // Reads 8 bytes with no alignment requirement; a full 16-byte load could run past the end of
    // the last vertex.
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
}

inline void StoreVector2(uint8_t* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(v));
}

// Exactly the 12 bytes of a vector: x and y in the low half, z in the third lane.
inline __m128 LoadVector3(const uint8_t* p) {
    // z is fetched on its own so that nothing beyond byte 11 is touched; the fourth lane ends up
    // as 0.
    float z;
    std::memcpy(&z, p + 8, sizeof(z));
    return _mm_movelh_ps(LoadVector2(p), _mm_set_ss(z));
}

// Writes 12 bytes and no more: a 16-byte store would overwrite the component that follows, or
// memory past the last vertex.
inline void StoreVector3(uint8_t* p, __m128 v) {
    StoreVector2(p, v);
    // movehl brings the third lane, z, down to the lowest one, where it can be extracted.
    const float z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
    std::memcpy(p + 8, &z, sizeof(z));
}

// The common append: every vertex in order, position and normal under a general matrix, texture coordinates
// copied or moved, no colour. The products and sums are the per-component ones, in the same order, so the floats
// are those of the general loop; a normal is scaled by 1 / sqrt of its squared length, or zeroed at or below
// kNormalizeEpsilon.
template <bool kNormalize, bool kUVTransform>
void TransformBatchVertices(const uint8_t* in, uint8_t* out, uint32_t count, const BatchLayout& l, const float* m,
                            const Vector2& uvScale, const Vector2& uvOffset) {
    // The matrix is stored by columns: m[0..2], m[4..6] and m[8..10] are where the x, y and z axes
    // go, and m[12..14] is the translation. The fourth lane is zero and is not stored.
    const __m128 c0 = _mm_setr_ps(m[0], m[1], m[2], 0.0f);
    const __m128 c1 = _mm_setr_ps(m[4], m[5], m[6], 0.0f);
    const __m128 c2 = _mm_setr_ps(m[8], m[9], m[10], 0.0f);
    const __m128 c3 = _mm_setr_ps(m[12], m[13], m[14], 0.0f);
    const __m128 epsilon = _mm_set_ss(kNormalizeEpsilon);
    const __m128 one = _mm_set_ss(1.0f);
    const __m128 scale = _mm_setr_ps(uvScale.x, uvScale.y, 0.0f, 0.0f);
    const __m128 offset = _mm_setr_ps(uvOffset.x, uvOffset.y, 0.0f, 0.0f);
    for (uint32_t i = 0; i < count; ++i, in += l.inStride, out += l.outStride) {
        const __m128 p = LoadVector3(in + l.inPosition);
        // Each shuffle spreads one coordinate over all lanes, so the sum is x * c0 + y * c1 + z *
        // c2 + c3. With a uniform scale of 2 and a translation of (10, 0, 0), the point (1, 2, 3)
        // becomes (12, 4, 6).
        const __m128 wp = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0))),
                                  _mm_mul_ps(c1, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)))),
                       _mm_mul_ps(c2, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)))),
            c3);
        const __m128 q = LoadVector3(in + l.inNormal);
        // The same product without c3, since a translation must not change a direction.
        __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0))),
                                         _mm_mul_ps(c1, _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)))),
                              _mm_mul_ps(c2, _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 2, 2))));
        if (kNormalize) {
            // The squared length is gathered in the lowest lane: the shuffle brings down y squared
            // and movehl brings down z squared.
            const __m128 squares = _mm_mul_ps(n, n);
            const __m128 squared = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 1)),
                                              _mm_movehl_ps(squares, squares));
            // For a zero normal this is infinity and the product below is NaN; the mask then
            // clears it to zero, so no branch is needed.
            const __m128 k = _mm_div_ss(one, _mm_sqrt_ss(squared));
            // The comparison gives all one bits or all zero bits. Spread over the lanes and ANDed
            // with the scaled normal, it either keeps the normal or zeroes it.
            const __m128 keep = _mm_cmpgt_ss(squared, epsilon);
            n = _mm_and_ps(_mm_mul_ps(n, _mm_shuffle_ps(k, k, 0)), _mm_shuffle_ps(keep, keep, 0));
        }
        StoreVector3(out + l.outPosition, wp);
        StoreVector3(out + l.outNormal, n);
        // Both flags are template constants, so each instantiation settles this choice at compile
        // time and not per vertex.
        if (kUVTransform) {
            // A u of 0.5 with scale 2 and offset 0.25 gives 1.25. The upper lanes are not stored.
            StoreVector2(out + l.outUV, _mm_add_ps(_mm_mul_ps(LoadVector2(in + l.inUV), scale), offset));
        } else {
            std::memcpy(out + l.outUV, in + l.inUV, 8);
        }
    }
}
#endif

}  // namespace

// Makes whatever is still missing and leaves existing buffers alone, so it can be called again
// after a partial failure. The result is true even when a creation fails; AppendToBatch finds out
// by testing the slot for null.
bool Renderer::CreateBatchBuffers() {
    if (m_batchIndexBuffer == nullptr &&
        GFXIndexBuffer::Create(2, kGFXBufferUsageDynamic, 0, kBatchIndicesAtCreation, &m_batchIndexBuffer)) {
        // The buffer has capacity for 1024 indices but holds none yet; appends start at the used
        // count.
        m_batchIndexBuffer->SetUsedIndexCount(0);
    }
    // Picks one pair of layouts for the device, plain and coloured, so two of the four slots are
    // filled here. Without a device the position-first pair is made.
    const bool texCoordFirst = m_device != nullptr && m_device->GetCaps().positionLastVertexLayouts != 0;
    const uint32_t plain = texCoordFirst ? kSlotTexCoordFirst : kSlotPlain;
    const uint32_t colored = texCoordFirst ? kSlotTexCoordFirstColored : kSlotColored;
    // Indexed by slot, so the order must match the BatchSlot values 0 to 3.
    const uint8_t formats[] = {kGFXVertexFormatPositionNormalTexCoord, kGFXVertexFormatPositionNormalColorTexCoord,
                               kGFXVertexFormatTexCoordNormalPosition, kGFXVertexFormatTexCoordColorNormalPosition};
    for (uint32_t slot : {plain, colored}) {
        // A reference to the member itself, so that Create stores the new buffer straight into the
        // slot.
        GFXVertexBuffer*& buffer = m_batchVertexBuffers[slot];
        if (buffer == nullptr &&
            GFXVertexBuffer::Create(formats[slot], kGFXBufferUsageDynamic, 0, kBatchVerticesAtCreation, &buffer)) {
            buffer->SetUsedVertexCount(0);
        }
    }
    return true;
}

// Appends one source to the open batch, opening one first if needed. Room is checked and made
// before anything is written, then the sources are locked, the indices written, and the vertices
// last. The vertices are transformed by the device's current world matrix, so that must already be
// the source's own when this is called.
bool Renderer::AppendToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors,
                             const Vector2& uvOffset, const Vector2& uvScale) {
    if (vertices == nullptr) return false;

    // 1. Open a batch of the source's layout when none is open.
    if (m_currentBatchVertexBuffer == nullptr) {
        // The slot follows the source's component order, and a separate colour stream moves a
        // plain source to the coloured slot. Later sources join the open batch without passing
        // through this choice.
        uint32_t slot;
        switch (vertices->GetFormat()) {
            case kGFXVertexFormatPositionNormalTexCoord: slot = colors == nullptr ? kSlotPlain : kSlotColored; break;
            case kGFXVertexFormatPositionNormalColorTexCoord: slot = kSlotColored; break;
            case kGFXVertexFormatTexCoordNormalPosition:
                slot = colors == nullptr ? kSlotTexCoordFirst : kSlotTexCoordFirstColored;
                break;
            case kGFXVertexFormatTexCoordColorNormalPosition: slot = kSlotTexCoordFirstColored; break;
            case kGFXVertexFormatPositionNormalColorTexCoord2: slot = kSlotUnbatched; break;
            default: return false;
        }
        // CreateBatchBuffers makes just the pair for the device's layout, so a source in the other
        // component order can still find its slot null and be refused below.
        if (slot < kSlotUnbatched && m_batchVertexBuffers[slot] == nullptr) CreateBatchBuffers();
        m_currentBatchVertexBuffer = m_batchVertexBuffers[slot];
        if (m_currentBatchVertexBuffer == nullptr) return false;
        // The first source decides for the whole batch whether it is indexed. If it has no
        // indices, or the index buffer could not be created, later indexed sources are expanded to
        // one vertex per index.
        m_currentBatchIndexBuffer = indices != nullptr ? m_batchIndexBuffer : nullptr;
    }
    GFXVertexBuffer* batch = m_currentBatchVertexBuffer;
    GFXIndexBuffer* batchIndices = m_currentBatchIndexBuffer;
    const uint8_t batchFormat = batch->GetFormat();
    const bool writable = batchFormat == kGFXVertexFormatPositionNormalTexCoord ||
                          batchFormat == kGFXVertexFormatPositionNormalColorTexCoord ||
                          batchFormat == kGFXVertexFormatTexCoordNormalPosition ||
                          batchFormat == kGFXVertexFormatTexCoordColorNormalPosition;

    // 2. What the source adds.
    const bool deIndex = indices != nullptr && batchIndices == nullptr;
    const uint32_t sourceVertexCount = vertices->GetVertexCount();
    const uint32_t sourceIndexCount = indices != nullptr ? indices->GetUsedIndexCount() : 0;
    // An expanded quad with 4 vertices and 6 indices adds 6 vertices; in an indexed batch it adds
    // 4 vertices and 6 indices.
    const uint32_t vertexAppend = deIndex ? sourceIndexCount : sourceVertexCount;
    // A source without indices that joins an indexed batch gets one index per vertex: three
    // vertices appended at V = 10 add the indices 10, 11 and 12.
    const uint32_t indexAppend = (deIndex || indices == nullptr) ? sourceVertexCount : sourceIndexCount;
    // Written as a negated "all close to identity", so a NaN in the scale or offset counts as a
    // transform.
    const bool uvTransform = !(std::fabs(uvOffset.x) < kEpsilon && std::fabs(uvOffset.y) < kEpsilon &&
                               std::fabs(uvScale.x - 1.0f) < kEpsilon && std::fabs(uvScale.y - 1.0f) < kEpsilon);

    // 3. The counts so far.
    uint32_t V = batch->GetUsedVertexCount();
    // Kept unchanged beside I, so that a failed append can restore the index count it started
    // from.
    const uint32_t I0 = batchIndices != nullptr ? batchIndices->GetUsedIndexCount() : 0;
    uint32_t I = I0;

    // 4, 5. Room: a source that would take the batch to 32,768 vertices or more is refused before anything is
    // written; a buffer too small grows to twice its capacity (at least 32,768).
    if (uint64_t(V) + vertexAppend > kBatchVertexLimit) return false;
    const bool appendIndices = batchIndices != nullptr && indexAppend > 0;
    // The sum is taken in 64 bits so that a huge index count cannot wrap and seem to fit.
    if (appendIndices && batchIndices->GetIndexCount() < uint64_t(I) + indexAppend) {
        const uint32_t grown = GrownCapacity(batchIndices->GetIndexCount(), uint64_t(I) + indexAppend);
        if (grown == 0 || !batchIndices->Resize(grown)) return false;
        // States the count in use again after the resize, so that the append goes on from I.
        batchIndices->SetUsedIndexCount(I);
    }
    bool appendVertices = writable && vertexAppend > 0;
    if (appendVertices && batch->GetVertexCount() < uint64_t(V) + vertexAppend) {
        const uint32_t grown = GrownCapacity(batch->GetVertexCount(), uint64_t(V) + vertexAppend);
        if (grown == 0) return false;
        appendVertices = batch->Resize(grown);
    }

    if (appendVertices) {
        // The source's locks come first so that a failing one leaves the batch as it was.
        const bool ownColors = colors != nullptr && colors != vertices;
        // Each flag records whether its own lock was taken, and the && chain skips the other locks
        // once the vertex lock fails. The unlocks at the end follow these flags, so a partial
        // failure releases exactly what was locked.
        const bool sourceLocked = vertices->Lock(kLockModeRead, 0, 0, 0);
        const bool indicesLocked = sourceLocked && indices != nullptr && indices->Lock(kLockModeRead, 0, 0, 0);
        const bool colorsLocked = sourceLocked && ownColors && colors->Lock(kLockModeRead, 0, 0, 0);
        const bool ready = sourceLocked && (indices == nullptr || indicesLocked) && (!ownColors || colorsLocked);
        bool written = false;
        if (ready) {
            const uint8_t* source = vertices->GetLockPointer();
            const uint8_t* sourceIndices = indices != nullptr ? indices->GetLockPointer() : nullptr;
            const uint8_t sourceIndexSize = indices != nullptr ? indices->GetIndexSize() : 2;

            // 6. Indices, re-based onto the appended vertices.
            bool indicesDone = !appendIndices;
            if (appendIndices && batchIndices->Lock(kLockModeWrite, I, indexAppend, 0)) {
                uint8_t* out = batchIndices->GetLockPointer();
                const uint8_t outSize = batchIndices->GetIndexSize();
                if (deIndex || indices == nullptr) {
                    for (uint32_t i = 0; i < indexAppend; ++i) WriteIndex(out, outSize, i, V + i);
                } else {
                    for (uint32_t i = 0; i < indexAppend; ++i) {
                        uint32_t index = ReadIndex(sourceIndices, sourceIndexSize, i);
                        if (index >= sourceVertexCount) index = 0;  // never past the appended vertices
                        // With 100 vertices already in the batch, source index 3 becomes 103. This
                        // uses V before the append, which is why V is raised only after the
                        // vertices are written.
                        WriteIndex(out, outSize, i, index + V);
                    }
                }
                I += indexAppend;
                // The count is raised before the vertices exist; if their lock fails, the failure
                // path below puts it back to I0.
                batchIndices->SetUsedIndexCount(I);
                batchIndices->Unlock();
                indicesDone = true;
            }

            // 7. Vertices, in world space.
            if (indicesDone && batch->Lock(kLockModeWrite, V, vertexAppend, 0)) {
                uint8_t* out = batch->GetLockPointer();
                const uint32_t outStride = batch->GetStride();
                const uint32_t inStride = vertices->GetStride();
                // Offsets are asked of source and batch separately, so the two may order their
                // components differently.
                const uint8_t inPosition = vertices->GetComponentOffset(kGFXVertexPosition);
                const uint8_t inNormal = vertices->GetComponentOffset(kGFXVertexNormal);
                const uint8_t inUV = vertices->GetComponentOffset(kGFXVertexTexCoord0);
                const uint8_t outPosition = batch->GetComponentOffset(kGFXVertexPosition);
                const uint8_t outNormal = batch->GetComponentOffset(kGFXVertexNormal);
                const uint8_t outUV = batch->GetComponentOffset(kGFXVertexTexCoord0);
                const uint8_t outColor = batch->GetComponentOffset(kGFXVertexColor);
                // A coloured batch takes the colour stream's colours, else the source's own; white without either.
                const GFXVertexBuffer* colorSource = colors != nullptr ? colors : vertices;
                const uint8_t* colorBase = nullptr;
                uint32_t colorStride = 0;
                uint32_t colorCount = 0;
                if (outColor != GFXVertexBuffer::kAbsentComponent && colorSource->HasComponent(kGFXVertexColor)) {
                    // When the colours come from the vertex buffer itself, its existing lock is
                    // used; it was deliberately not locked a second time.
                    colorBase = (colorSource == vertices ? source : colors->GetLockPointer()) +
                                colorSource->GetComponentOffset(kGFXVertexColor);
                    colorStride = colorSource->GetStride();
                    colorCount = colorSource->GetVertexCount();
                }
                const bool hasNormal = inNormal != GFXVertexBuffer::kAbsentComponent &&
                                       outNormal != GFXVertexBuffer::kAbsentComponent;
                const bool hasUV = inUV != GFXVertexBuffer::kAbsentComponent && outUV != GFXVertexBuffer::kAbsentComponent;

                const Matrix44& M = m_device->GetWorldMatrix();
                const float* m = M.m;
                // Compared exactly, with no tolerance: a matrix that is off by a rounding error
                // takes the general path, which handles it as well.
                const bool translationOnly = m[0] == 1.0f && m[5] == 1.0f && m[10] == 1.0f && m[1] == 0.0f &&
                                             m[2] == 0.0f && m[4] == 0.0f && m[6] == 0.0f && m[8] == 0.0f &&
                                             m[9] == 0.0f;
                // Used by the translation-only path alone. An m[15] near zero gives 0 here instead
                // of a division that blows up.
                const float w = std::fabs(m[15]) < kEpsilon ? 0.0f : 1.0f / m[15];
                const Vector3 translation(m[12] * w, m[13] * w, m[14] * w);
                // Determinant of the upper 3x3 part. A pure rotation gives 1 and keeps normals at
                // their length, so the square root is saved; a uniform scale of 2 gives 8 and a
                // mirroring gives -1, and both normalize.
                const float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                                  m[8] * (m[1] * m[6] - m[5] * m[2]);
                const bool normalize = std::fabs(det - 1.0f) >= kEpsilon;

                uint32_t i = 0;
#if defined(__SSE2__)
                // The vector path reads vertices strictly in order and writes no colour, so
                // expanded sources and coloured batches stay with the loop below. Its vertex count
                // equals the source's, so it needs no range check.
                if (!translationOnly && !deIndex && hasNormal && hasUV &&
                    outColor == GFXVertexBuffer::kAbsentComponent) {
                    const BatchLayout layout = {inStride, outStride, inPosition, inNormal, inUV,
                                                outPosition, outNormal, outUV};
                    const auto run = normalize ? (uvTransform ? TransformBatchVertices<true, true>
                                                              : TransformBatchVertices<true, false>)
                                               : (uvTransform ? TransformBatchVertices<false, true>
                                                              : TransformBatchVertices<false, false>);
                    run(source, out, vertexAppend, layout, m, uvScale, uvOffset);
                    // Leaves the general loop nothing to do.
                    i = vertexAppend;
                }
#endif
                for (; i < vertexAppend; ++i) {
                    // v is the vertex read and i the vertex written; they differ only when indices
                    // are being expanded.
                    uint32_t v = deIndex ? ReadIndex(sourceIndices, sourceIndexSize, i) : i;
                    if (v >= sourceVertexCount) v = 0;  // an index past the source's vertices reads its first
                    const uint8_t* in = source + size_t(v) * inStride;
                    uint8_t* o = out + size_t(i) * outStride;
                    const Vector3 p = ReadVector3(in + inPosition);
                    if (translationOnly) {
                        WriteVector3(o + outPosition, Vector3(p.x + translation.x, p.y + translation.y,
                                                              p.z + translation.z));
                        // A translation leaves directions alone, so the normal's bytes are copied
                        // as they are.
                        if (hasNormal) std::memcpy(o + outNormal, in + inNormal, 12);
                    } else {
                        // The matrix products written out (the same sums as Matrix44's), so that they inline.
                        WriteVector3(o + outPosition, Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                                              m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                                              m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]));
                        if (hasNormal) {
                            const Vector3 q = ReadVector3(in + inNormal);
                            Vector3 n(m[0] * q.x + m[4] * q.y + m[8] * q.z, m[1] * q.x + m[5] * q.y + m[9] * q.z,
                                      m[2] * q.x + m[6] * q.y + m[10] * q.z);
                            if (normalize) n.Normalize();
                            WriteVector3(o + outNormal, n);
                        }
                    }
                    if (outColor != GFXVertexBuffer::kAbsentComponent) {
                        uint32_t color = kWhite;
                        // Colours are looked up by source vertex, not by output position. A colour
                        // stream shorter than the vertices leaves the rest white.
                        if (colorBase != nullptr && v < colorCount) std::memcpy(&color, colorBase + size_t(v) * colorStride, 4);
                        std::memcpy(o + outColor, &color, 4);
                    }
                    if (hasUV) {
                        if (uvTransform) {
                            float uv[2];
                            std::memcpy(uv, in + inUV, 8);
                            uv[0] = uv[0] * uvScale.x + uvOffset.x;
                            uv[1] = uv[1] * uvScale.y + uvOffset.y;
                            std::memcpy(o + outUV, uv, 8);
                        } else {
                            std::memcpy(o + outUV, in + inUV, 8);
                        }
                    }
                }
                V += vertexAppend;
                batch->Unlock();
                written = true;
            }
        }
        if (colorsLocked) colors->Unlock();
        if (indicesLocked) indices->Unlock();
        if (sourceLocked) vertices->Unlock();
        if (!written) {
            // A lock that failed part-way abandons the whole append: the indices already written are dropped.
            if (batchIndices != nullptr) batchIndices->SetUsedIndexCount(I0);
            return false;
        }
    }

    // 8, 9. The counts in use, and whether another item still fits.
    batch->SetUsedVertexCount(V < batch->GetVertexCount() ? V : batch->GetVertexCount());
    // The margins keep room for eight times their value. With a vertex margin of 100, V = 31,967
    // still passes and 31,968 does not. A false here can follow a successful append, whereas the
    // earlier ones refuse the source.
    return uint64_t(V) + 8ull * m_batchVertexMargin <= kBatchVertexLimit &&
           uint64_t(I) + 8ull * m_batchIndexMargin < kBatchIndexLimit;
}

}  // namespace EngineCore
}  // namespace Nalvora
