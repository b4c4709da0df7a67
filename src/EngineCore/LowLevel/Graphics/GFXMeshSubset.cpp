// The mesh subset: its buffers and lists with their references, copies, levels of detail, joints and skeleton
// binding, the bounding box, sizes and the degenerate-triangle check.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Start value of an inverted box: min begins at plus this and max at minus this, so the first
// position of smaller magnitude replaces both corners.
constexpr float kBoxSentinel = 9999999.0f;
// A right triangle with two legs of 0.001 has area 0.0000005 and counts as degenerate; with legs
// of 0.002 it has 0.000002 and passes.
constexpr float kLeastTriangleArea = 1e-6f;

// Every slot owns one reference to its buffer, and the setters change slots only through here. A
// null buffer empties the slot.
template <typename Buffer>
void Assign(Buffer*& slot, Buffer* buffer) {
    if (buffer == slot) return;
    // The new buffer is retained before the old one is released, so a release that frees other
    // objects cannot take the new buffer with it.
    if (buffer != nullptr) buffer->AddRef();
    if (slot != nullptr) slot->Release();
    slot = buffer;
}

// A new buffer of the source's format, usage and count holding the same vertices; null when it cannot be made.
GFXVertexBuffer* CopyOf(GFXVertexBuffer* source) {
    GFXVertexBuffer* copy = nullptr;
    // The reference Create hands out passes to the caller, which has to release it once a setter
    // has taken its own.
    if (!GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, source->GetVertexCount(), &copy)) {
        return nullptr;
    }
    if (source->GetVertexCount() > 0 && source->Lock(kLockModeRead, 0, 0, 0)) {
        if (copy->Lock(kLockModeWrite, 0, 0, 0)) {
            // A converted source keeps its larger stride; the copy has its format's.
            const uint32_t from = source->GetStride();
            const uint32_t to = copy->GetStride();
            const uint32_t count = source->GetVertexCount();
            if (from == to) {
                std::memcpy(copy->GetLockPointer(), source->GetLockPointer(), static_cast<size_t>(count) * from);
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    // Copying the smaller stride neither reads past a source vertex nor spills
                    // into the next one of the copy. With strides 36 and 32, vertex 2 is read at
                    // byte 72 and written at byte 64, 32 bytes long.
                    std::memcpy(copy->GetLockPointer() + static_cast<size_t>(i) * to,
                                source->GetLockPointer() + static_cast<size_t>(i) * from, from < to ? from : to);
                }
            }
            copy->Unlock();
        }
        source->Unlock();
    }
    return copy;
}

uint64_t VertexBytes(const GFXVertexBuffer* buffer) {
    // Widened before multiplying: 134217728 vertices of 32 bytes make 4294967296, which would wrap
    // to 0 in 32 bits.
    return buffer != nullptr ? static_cast<uint64_t>(buffer->GetVertexCount()) * buffer->GetStride() : 0;
}

uint64_t IndexBytes(const GFXIndexBuffer* buffer) {
    return buffer != nullptr ? static_cast<uint64_t>(buffer->GetIndexCount()) * buffer->GetIndexSize() : 0;
}

GFXIndexBuffer* CopyOf(GFXIndexBuffer* source) {
    GFXIndexBuffer* copy = nullptr;
    if (!GFXIndexBuffer::Create(source->GetIndexSize(), source->GetUsage(), 0, source->GetIndexCount(), &copy)) {
        return nullptr;
    }
    if (source->GetIndexCount() > 0) GFXIndexBuffer::CopyIndices(copy, source, 0, 0, 0, nullptr);
    return copy;
}

}  // namespace

// The pointers have to be null before any setter runs, because Assign releases whatever non-null
// value it finds in the slot.
GFXMeshSubset::GFXMeshSubset()
    : m_flags(0),
      m_primitiveType(kGFXPrimitiveTriangleList),
      m_indexBuffer(nullptr),
      m_vertexBuffer(nullptr),
      m_tangentBuffer(nullptr) {}

// Works through the setters and destroy methods, so each reference and its flag bit go together;
// CopyFrom and the destructor rely on this.
void GFXMeshSubset::Clear() {
    SetVertexBuffer(nullptr);
    SetIndexBuffer(nullptr);
    SetTangentBuffer(nullptr);
    DestroyLODIndexBuffers();
    ClearJoints();
    DestroyCullingTree();
}

bool GFXMeshSubset::CopyFrom(const GFXMeshSubset* source) {
    if (source == nullptr) return false;
    // Must come before Clear, which would release the very buffers that are to be copied.
    if (source == this) return true;
    Clear();
    // These two bits are dropped because neither the tree nor the levels are copied; left set,
    // they would announce content the copy lacks.
    m_flags = source->m_flags & ~static_cast<uint32_t>(kFlagCullingTree | kFlagLevelsOfDetail);
    m_primitiveType = source->m_primitiveType;
    m_boundingBox = source->m_boundingBox;
    for (const JointEntry& joint : source->m_joints) {
        // Entries are added directly, since AddJoint would reset each jointIndex to kUnboundJoint.
        // The copy thus keeps the source's skeleton binding, and kFlagSkinned has already come
        // with the flags. A list that cannot grow ends up shorter.
        if (m_joints.Add(joint) == m_joints.kInvalidIndex) break;
    }
    if (source->m_indexBuffer != nullptr) {
        GFXIndexBuffer* copy = CopyOf(source->m_indexBuffer);
        // A copy that could not be made arrives as null, and the setter then clears the
        // kFlagIndexed taken from the source, so flag and pointer agree.
        SetIndexBuffer(copy);
        // The setter holds its own reference by now; keeping the one from Create as well would
        // leak the buffer.
        if (copy != nullptr) copy->Release();
    }
    if (source->m_vertexBuffer != nullptr) {
        GFXVertexBuffer* copy = CopyOf(source->m_vertexBuffer);
        SetVertexBuffer(copy);
        if (copy != nullptr) copy->Release();
    }
    if (source->m_tangentBuffer != nullptr) {
        GFXVertexBuffer* copy = CopyOf(source->m_tangentBuffer);
        SetTangentBuffer(copy);
        if (copy != nullptr) copy->Release();
    }
    return true;
}

// --- Buffers and lists ---

void GFXMeshSubset::SetVertexBuffer(GFXVertexBuffer* buffer) { Assign(m_vertexBuffer, buffer); }

void GFXMeshSubset::SetIndexBuffer(GFXIndexBuffer* buffer) {
    Assign(m_indexBuffer, buffer);
    // Rewritten even when the pointer did not change, which brings the bit back in line after
    // SetFlags has replaced the whole word.
    m_flags = buffer != nullptr ? (m_flags | kFlagIndexed) : (m_flags & ~static_cast<uint32_t>(kFlagIndexed));
}

void GFXMeshSubset::SetTangentBuffer(GFXVertexBuffer* buffer) {
    Assign(m_tangentBuffer, buffer);
    m_flags = buffer != nullptr ? (m_flags | kFlagTangents) : (m_flags & ~static_cast<uint32_t>(kFlagTangents));
}

uint32_t GFXMeshSubset::AddLODIndexBuffer(GFXIndexBuffer* buffer, float threshold) {
    // The entry is added before the buffer is retained, so a failed add leaves the reference count
    // untouched. Success returns at least 1, and the new entry's index is the result minus 1.
    if (buffer == nullptr || m_levels.Add(LODEntry{buffer, threshold}) == m_levels.kInvalidIndex) return 0;
    buffer->AddRef();
    m_flags |= kFlagLevelsOfDetail;
    return m_levels.GetCount();
}

void GFXMeshSubset::SetLODIndexBuffer(uint32_t entry, GFXIndexBuffer* buffer, float threshold) {
    if (entry >= m_levels.GetCount()) return;
    LODEntry& level = m_levels[entry];
    // Stored ahead of the same-buffer return, so that a call can change the threshold alone.
    level.threshold = threshold;
    if (buffer == level.indexBuffer) return;
    if (buffer != nullptr) buffer->AddRef();
    if (level.indexBuffer != nullptr) level.indexBuffer->Release();
    level.indexBuffer = buffer;
    // A null buffer leaves the bit as it is, since the entry stays in the list and other levels
    // may still have buffers.
    if (buffer != nullptr) m_flags |= kFlagLevelsOfDetail;
}

void GFXMeshSubset::RemoveLODIndexBuffer(uint32_t entry) {
    if (entry < m_levels.GetCount()) {
        // Released before RemoveAt, which drops the entry and with it the pointer.
        if (m_levels[entry].indexBuffer != nullptr) m_levels[entry].indexBuffer->Release();
        m_levels.RemoveAt(entry);
    }
    if (m_levels.IsEmpty()) DestroyLODIndexBuffers();
}

void GFXMeshSubset::DestroyLODIndexBuffers() {
    for (LODEntry& level : m_levels) {
        if (level.indexBuffer != nullptr) level.indexBuffer->Release();
    }
    m_levels.Clear();
    m_flags &= ~static_cast<uint32_t>(kFlagLevelsOfDetail);
}

GFXIndexBuffer* GFXMeshSubset::SelectLODIndexBuffer(float factor) const {
    // The negated comparison also sends a factor or first threshold that is not a number to the
    // full-detail buffer.
    if ((m_flags & kFlagLevelsOfDetail) == 0 || m_levels.IsEmpty() || !(m_levels[0].threshold > factor)) {
        return m_indexBuffer;
    }
    // With thresholds 0.5, 0.25 and 0.1 and a factor of 0.2, entries 0 and 1 exceed the factor and
    // entry 2 does not, so entry 1 is drawn. The walk stops at the first threshold that fails,
    // whatever follows it.
    uint32_t level = 0;
    while (level + 1 < m_levels.GetCount() && m_levels[level + 1].threshold > factor) ++level;
    return m_levels[level].indexBuffer;
}

uint32_t GFXMeshSubset::AddJoint(uint32_t nameKey) {
    // A refused joint returns the unchanged count, so a caller notices it only by comparing with
    // the count before the call.
    if (m_joints.GetCount() >= kMaxJointCount ||
        m_joints.Add(JointEntry{nameKey, kUnboundJoint}) == m_joints.kInvalidIndex) {
        return m_joints.GetCount();
    }
    m_flags |= kFlagSkinned;
    return m_joints.GetCount();
}

uint32_t GFXMeshSubset::AddJoint(const String& name) {
    // Only the key is kept, not the name; BindSkeleton later looks the joint up by this key.
    return AddJoint(CRC32::Compute(name.GetLength(), name.GetBuffer()));
}

void GFXMeshSubset::ClearJoints() {
    m_joints.Clear();
    m_flags &= ~static_cast<uint32_t>(kFlagSkinned);
}

// Works in three passes: mark the joints that carry weight, remove the others while building a
// renumbering table, then rewrite the vertices' joint bytes through it. Removal moves whole
// entries, so the remaining joints keep their skeleton binding.
void GFXMeshSubset::RemoveUnusedJoints() {
    GFXVertexBuffer* buffer = m_vertexBuffer;
    // The lock is tried last, so an earlier refusal leaves nothing to unlock.
    if (!IsSkinned() || buffer == nullptr || !buffer->HasComponent(kGFXVertexJointWeights) ||
        !buffer->HasComponent(kGFXVertexJointIndices) || buffer->GetVertexCount() == 0 ||
        !buffer->Lock(kLockModeReadWrite, 0, 0, 0)) {
        return;
    }
    uint8_t* data = buffer->GetLockPointer();
    const uint32_t stride = buffer->GetStride();
    const uint8_t weightOffset = buffer->GetComponentOffset(kGFXVertexJointWeights);
    const uint8_t jointOffset = buffer->GetComponentOffset(kGFXVertexJointIndices);
    // One entry for every possible byte value, so a joint byte beyond the list still indexes
    // inside the array.
    bool isUsed[256] = {};
    for (uint32_t i = 0; i < buffer->GetVertexCount(); ++i) {
        const uint8_t* vertex = data + static_cast<size_t>(i) * stride;
        for (uint32_t k = 0; k < 4; ++k) {
            if (vertex[weightOffset + k] != 0) isUsed[vertex[jointOffset + k]] = true;
        }
    }
    // Removing joint r moves every byte at or above r one down (0 stays 0); taking the unused joints from the
    // highest keeps the lower ones' numbers valid. The whole sequence becomes one table applied once per byte.
    uint8_t renumbered[256];
    for (uint32_t b = 0; b < 256; ++b) renumbered[b] = static_cast<uint8_t>(b);
    bool isRemoved = false;
    // The decrement inside the test visits count - 1 down to 0 and does nothing for an empty list,
    // without the unsigned counter wrapping inside the loop.
    for (uint32_t r = m_joints.GetCount(); r-- > 0;) {
        if (isUsed[r]) continue;
        // Example with joints 0 to 3 where 1 and 3 are unused: removing 3 turns byte 3 into 2,
        // then removing 1 turns 2 into 1 and 1 into 0. Vertices weighing joint 2 end up naming
        // entry 1, where that joint now lies.
        for (uint8_t& value : renumbered) {
            if (value >= r && value > 0) --value;
        }
        m_joints.RemoveAt(r);
        isRemoved = true;
    }
    // With nothing removed the table still maps each byte to itself, so the second pass over the
    // vertices is skipped.
    if (isRemoved) {
        for (uint32_t i = 0; i < buffer->GetVertexCount(); ++i) {
            uint8_t* joints = data + static_cast<size_t>(i) * stride + jointOffset;
            for (uint32_t k = 0; k < 4; ++k) joints[k] = renumbered[joints[k]];
        }
    }
    buffer->Unlock();
}

bool GFXMeshSubset::BindSkeleton(const GFXSkeleton* skeleton) {
    if (!IsSkinned() || skeleton == nullptr) return false;
    for (JointEntry& joint : m_joints) {
        uint32_t index = 0;
        // Index 255 would read as unbound, so 254 is the last place that can be stored. Every
        // joint is written, found or not, so nothing remains of an earlier binding.
        const bool isFound = skeleton->FindJoint(joint.nameKey, index) && index < kUnboundJoint;
        joint.jointIndex = isFound ? static_cast<uint8_t>(index) : kUnboundJoint;
    }
    return true;
}

// --- Description ---

bool GFXMeshSubset::ComputeBoundingBox() {
    Box box(Vector3(kBoxSentinel, kBoxSentinel, kBoxSentinel), Vector3(-kBoxSentinel, -kBoxSentinel, -kBoxSentinel));
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (buffer != nullptr && buffer->HasComponent(kGFXVertexPosition) && buffer->GetVertexCount() > 0 &&
        buffer->Lock(kLockModeRead, 0, 0, 0)) {
        const uint8_t* data = buffer->GetLockPointer() + buffer->GetComponentOffset(kGFXVertexPosition);
        for (uint32_t i = 0; i < buffer->GetVertexCount(); ++i) {
            Vector3 p;
            // Copied bytewise because a position inside the vertex data need not be aligned for a
            // Vector3.
            std::memcpy(&p, data + static_cast<size_t>(i) * buffer->GetStride(), sizeof(p));
            // Six separate tests, not else branches, since one vertex may set both ends: a first x
            // of 3 makes the range 3 to 3. A coordinate that is not a number fails both tests and
            // leaves the box alone.
            if (p.x < box.min.x) box.min.x = p.x;
            if (p.y < box.min.y) box.min.y = p.y;
            if (p.z < box.min.z) box.min.z = p.z;
            if (p.x > box.max.x) box.max.x = p.x;
            if (p.y > box.max.y) box.max.y = p.y;
            if (p.z > box.max.z) box.max.z = p.z;
        }
        buffer->Unlock();
    }
    m_boundingBox = box;
    return true;
}

uint32_t GFXMeshSubset::GetDataMemorySize() const {
    uint64_t size = VertexBytes(m_vertexBuffer) + VertexBytes(m_tangentBuffer) + IndexBytes(m_indexBuffer);
    if ((m_flags & kFlagLevelsOfDetail) != 0) {
        for (const LODEntry& level : m_levels) size += IndexBytes(level.indexBuffer);
    }
    // Summed in 64 bits and capped at 4294967295, so a huge subset reports the largest value
    // instead of a wrapped small one.
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

bool GFXMeshSubset::CheckDegenerateTriangles() {
    m_flags |= kFlagNoDegenerateTriangles;
    GFXVertexBuffer* vertices = m_vertexBuffer;
    if (vertices == nullptr || !vertices->HasComponent(kGFXVertexPosition) || vertices->GetVertexCount() == 0 ||
        !vertices->Lock(kLockModeRead, 0, 0, 0)) {
        return false;
    }
    const uint32_t vertexCount = vertices->GetVertexCount();
    const uint8_t* positions = vertices->GetLockPointer() + vertices->GetComponentOffset(kGFXVertexPosition);
    // Without readable index data the vertices are taken in order, three per triangle.
    const bool isIndexed = m_indexBuffer != nullptr && m_indexBuffer->GetData() != nullptr;
    const uint32_t cornerCount = isIndexed ? m_indexBuffer->GetIndexCount() : vertexCount;
    bool isDegenerate = false;
    // An incomplete last triangle is ignored: 7 corners give triangles at 0 and 3, and corner 6 is
    // not read. The search ends at the first degenerate triangle.
    for (uint32_t first = 0; first + 3 <= cornerCount && !isDegenerate; first += 3) {
        Vector3 corners[3];
        for (uint32_t k = 0; k < 3 && !isDegenerate; ++k) {
            const uint32_t index = isIndexed ? m_indexBuffer->ReadIndex(first + k) : first + k;
            // An index that names no vertex makes the triangle unusable, like a degenerate one.
            if (index >= vertexCount) {
                isDegenerate = true;
                break;
            }
            std::memcpy(&corners[k], positions + static_cast<size_t>(index) * vertices->GetStride(), sizeof(Vector3));
        }
        // The flag is tested first because a bad index leaves some corners unread, and their area
        // would mean nothing.
        if (!isDegenerate && PolygonArea(corners, 3) < kLeastTriangleArea) isDegenerate = true;
    }
    vertices->Unlock();
    if (isDegenerate) m_flags &= ~static_cast<uint32_t>(kFlagNoDegenerateTriangles);
    return isDegenerate;
}

}  // namespace EngineCore
}  // namespace Nalvora
