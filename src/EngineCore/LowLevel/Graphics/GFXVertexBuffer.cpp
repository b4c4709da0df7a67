// The vertex buffer: the format table, creation, locking with the upload at unlock, resizing, the processor copy and
// the GPU buffer, and the comparison of two vertices by the format.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps vertices in a processor copy (m_store) and, unless the usage is CPU-only, in a GPU buffer
// of the same byte size. The format picks a row of the table, which sets the stride and the
// component offsets that the other methods rely on. Writers lock a range, change the processor
// copy and unlock, and the unlock uploads that range. Resizing or changing the usage rebuilds the
// GPU buffer from the processor copy. Graphics memory is accounted by the current byte size, so
// the GPU buffer has to be destroyed before the vertex count changes.
const char* const kSource = "src/EngineCore/LowLevel/Graphics/GFXVertexBuffer";
// Marks a component the format lacks. It is not an offset, so test for it before adding it to a
// vertex address.
constexpr uint8_t kNo = GFXVertexBuffer::kAbsentComponent;

// Stride, then the offsets of position, normal, texcoord0, texcoord1, texcoord2, colour, joint weights, joint
// indices and tangent.
struct FormatRow {
    uint8_t stride;
    uint8_t offsets[kGFXVertexComponentCount];
};
// Indexed by the format number, so the order of the rows must not change. Format 2 has position at
// 0, normal at 12, texcoord0 at 24, weights at 32 and indices at 36, which makes 40 bytes. Formats
// 16 to 18 and 21 put the texcoord first and the position last.
const FormatRow kFormats[kGFXVertexFormatCount] = {
    {0, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},   // 0
    {32, {0, 12, 24, kNo, kNo, kNo, kNo, kNo, kNo}},      // 1
    {40, {0, 12, 24, kNo, kNo, kNo, 32, 36, kNo}},        // 2
    {4, {kNo, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo}},     // 3
    {16, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 0}},    // 4
    {16, {0, kNo, kNo, kNo, kNo, 12, kNo, kNo, kNo}},     // 5
    {24, {0, kNo, 16, kNo, kNo, 12, kNo, kNo, kNo}},      // 6
    {8, {kNo, kNo, 0, kNo, kNo, kNo, kNo, kNo, kNo}},     // 7
    {44, {0, 12, 28, 36, kNo, 24, kNo, kNo, kNo}},        // 8
    {40, {0, 12, 24, 32, kNo, kNo, kNo, kNo, kNo}},       // 9
    {48, {0, 12, 24, 32, kNo, kNo, 40, 44, kNo}},         // 10
    {52, {0, 12, 28, 36, 44, 24, kNo, kNo, kNo}},         // 11
    {44, {0, 12, 28, kNo, kNo, 24, 36, 40, kNo}},         // 12
    {52, {0, 12, 28, 36, kNo, 24, 44, 48, kNo}},          // 13
    {60, {0, 12, 28, 36, 44, 24, 52, 56, kNo}},           // 14
    {36, {0, 12, 28, kNo, kNo, 24, kNo, kNo, kNo}},       // 15
    {24, {12, kNo, 0, kNo, kNo, 8, kNo, kNo, kNo}},       // 16
    {32, {20, 8, 0, kNo, kNo, kNo, kNo, kNo, kNo}},       // 17
    {36, {24, 12, 0, kNo, kNo, 8, kNo, kNo, kNo}},        // 18
    {16, {4, kNo, kNo, kNo, kNo, 0, kNo, kNo, kNo}},      // 19
    {20, {0, kNo, 12, kNo, kNo, kNo, kNo, kNo, kNo}},     // 20
    {20, {8, kNo, 0, kNo, kNo, kNo, kNo, kNo, kNo}},      // 21
};

// An unknown format falls back to row 0, with stride 0 and no components, instead of reading past
// the table.
const FormatRow& FormatOf(uint8_t format) { return kFormats[format < kGFXVertexFormatCount ? format : 0]; }

// Asked for at each use and not stored. The result can be null, which the callers test.
GFXDevice* Device() { return Kernel::GetInstance()->GetGraphicDevice(); }

}  // namespace

uint8_t GFXVertexBuffer::GetFormatStride(uint8_t format) { return FormatOf(format).stride; }

uint8_t GFXVertexBuffer::GetFormatComponentOffset(uint8_t format, GFXVertexComponent component) {
    return component < kGFXVertexComponentCount ? FormatOf(format).offsets[component] : kAbsentComponent;
}

// --- Lifetime ---

GFXVertexBuffer::GFXVertexBuffer()
    : m_vertexCount(0),
      m_stride(0),
      m_format(0),
      m_usage(kGFXBufferUsageStatic),
      m_dynamicHint(0),
      m_vertexCapacity(0),
      m_stateFlags(0),
      m_maxJointsPerVertex(4),
      m_lightmapTexCoordSet(0),
      m_gpuBuffer(0) {
    // No component is present until ApplyFormat copies a table row.
    std::memset(m_componentOffsets, kAbsentComponent, sizeof(m_componentOffsets));
    // Registration needs a live Kernel instance, here and again in the destructor, which removes
    // the entry.
    Kernel::GetInstance()->RegisterVertexBuffer(this);
}

// The vertex count is still intact here, so DestroyGPUBuffer takes the right size off the graphics
// memory total.
GFXVertexBuffer::~GFXVertexBuffer() {
    m_store.Free();
    DestroyGPUBuffer();
    Kernel::GetInstance()->UnregisterVertexBuffer(this);
}

// Builds the buffer in steps: format and stride, then offsets, then the size check, then the
// counts and the memory. On failure the buffer is released and out stays null; on success the
// caller receives it through out.
bool GFXVertexBuffer::Create(uint8_t format, uint8_t usage, uint32_t dynamicHint, uint32_t vertexCount,
                             GFXVertexBuffer** out) {
    *out = nullptr;
    GFXVertexBuffer* buffer = Memory::New<GFXVertexBuffer>(kMemoryTagMeshes);
    if (buffer == nullptr) {
        Log::Error(kLogCategoryRendering, "Not enough memory to allocate vertex buffer");
        return false;
    }
    buffer->m_format = format;
    buffer->m_usage = usage;
    buffer->m_dynamicHint = dynamicHint;
    // The stride must be known before the size check below, which multiplies by it.
    buffer->m_stride = GetFormatStride(format);
    buffer->ApplyFormat();
    // The byte size is a 32-bit figure everywhere (locks, uploads, the device).
    if (!GFXBufferData::FitsSize(static_cast<uint64_t>(vertexCount) * buffer->m_stride)) {
        Log::Error(kLogCategoryRendering, "Not enough memory to allocate vertex buffer data");
        buffer->Release();
        return false;
    }
    buffer->m_vertexCount = vertexCount;
    buffer->m_vertexCapacity = vertexCount;
    if (!buffer->AllocateData()) {
        buffer->Release();
        return false;
    }
    *out = buffer;
    return true;
}

// Reads m_format, so that has to be set first. It does not touch the stride, which Create sets
// itself.
void GFXVertexBuffer::ApplyFormat() {
    std::memcpy(m_componentOffsets, FormatOf(m_format).offsets, sizeof(m_componentOffsets));
}

bool GFXVertexBuffer::AllocateData() { return AllocateCopy(true); }

// An existing copy is kept as it is, and then no GPU buffer is made either. Success depends on the
// processor copy alone: a failed GPU creation is not reported.
bool GFXVertexBuffer::AllocateCopy(bool zeroFill) {
    if (m_store.data != nullptr) return true;
    if (!m_store.Allocate(GetByteSize(), kSource, zeroFill)) {
        Log::Error(kLogCategoryRendering, "Not enough memory to allocate vertex buffer data");
        return false;
    }
    // Created without an upload, so the GPU buffer receives its vertices only when a write lock is
    // ended.
    if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(false);
    return true;
}

// Count, stride and format stay, so AllocateData can bring the buffer back at the same size,
// zero-filled.
void GFXVertexBuffer::DestroyData() {
    m_store.Free();
    DestroyGPUBuffer();
}

Vector3 GFXVertexBuffer::ReadVector3(const uint8_t* bytes) const {
    Vector3 v;
    if (IsFixedPoint()) {
        // Fixed-point components are 16.16 integers: 98304 / 65536 gives 1.5. The bytes are copied
        // out first because a vertex address need not be aligned for the type.
        int32_t fixed[3];
        std::memcpy(fixed, bytes, sizeof(fixed));
        constexpr float kUnit = 1.0f / 65536.0f;
        v.x = static_cast<float>(fixed[0]) * kUnit;
        v.y = static_cast<float>(fixed[1]) * kUnit;
        v.z = static_cast<float>(fixed[2]) * kUnit;
    } else {
        std::memcpy(&v, bytes, sizeof(v));
    }
    return v;
}

// --- Locking ---

bool GFXVertexBuffer::Lock(uint8_t mode, uint32_t firstVertex, uint32_t vertexCount, uint8_t flags) {
    // A count of 0 means the whole buffer, and therefore works only with firstVertex 0: on 100
    // vertices, first 10 with count 0 adds up to 110 and is refused. The sum is 64-bit so that
    // large arguments cannot wrap into range.
    if (m_vertexCount == 0) {
        Log::Warning(kLogCategoryDebug, "Locking an empty vertex buffer");
    } else if (static_cast<uint64_t>(firstVertex) + (vertexCount == 0 ? m_vertexCount : vertexCount) > m_vertexCount) {
        Log::Warning(kLogCategoryDebug, "Locking vertices past the end of a vertex buffer");
        // Cleared so that a caller who ignores the result does not write through the pointer of an
        // earlier lock.
        m_store.lockPointer = nullptr;
        return false;
    }
    const uint32_t count = vertexCount == 0 ? m_vertexCount : vertexCount;
    // The store works in bytes: vertex 10 at a stride of 32 starts at offset 320.
    return m_store.Lock(mode, static_cast<uint64_t>(firstVertex) * m_stride, static_cast<uint64_t>(count) * m_stride,
                        GetByteSize(), flags);
}

// Sends the locked range to the device and leaves the lock open. It answers false without a write
// lock, a GPU buffer or a device.
bool GFXVertexBuffer::FlushLockedRange() {
    if (!m_store.IsWriteLocked() || m_gpuBuffer == 0) return false;
    GFXDevice* device = Device();
    return device != nullptr && device->UpdateVertexBuffer(m_gpuBuffer, m_store.lockOffset, m_store.lockSize,
                                                           m_store.lockPointer, m_store.lockFlags);
}

// The result tells whether an upload took place, not whether the lock ended: a read lock or a
// CPU-only buffer gives false. The upload comes first because it uses the offset, size and pointer
// of the lock.
bool GFXVertexBuffer::Unlock() {
    const bool uploaded = FlushLockedRange();
    m_store.EndLock();
    return uploaded;
}

// --- Size and GPU side ---

bool GFXVertexBuffer::Resize(uint32_t vertexCount) {
    // The same count changes nothing, unless a resize to 0 left the count without its copy.
    if (vertexCount == m_vertexCount && (m_store.data != nullptr || GetByteSize() == 0)) return true;
    // Frees both sides but leaves m_vertexCount at its old value, so the count alone does not
    // prove that there are vertices to read.
    if (vertexCount == 0) {
        m_store.Free();
        DestroyGPUBuffer();
        return true;
    }
    const uint64_t size = static_cast<uint64_t>(vertexCount) * m_stride;
    // Without a processor copy the old size is passed as 0, so nothing is carried over. On failure
    // the GPU buffer and the count have not been touched.
    if (!GFXBufferData::FitsSize(size) ||
        !m_store.Reallocate(m_store.data ? GetByteSize() : 0, static_cast<uint32_t>(size), kSource)) {
        return false;
    }
    // Must come before the new count is stored: the old byte size is what has to leave the
    // graphics memory total.
    DestroyGPUBuffer();
    m_vertexCount = vertexCount;
    m_vertexCapacity = vertexCount;
    // The new GPU buffer is filled from the resized processor copy. Its failure does not fail the
    // resize.
    if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(true);
    return true;
}

// Does nothing without a GPU buffer, so repeated calls do not subtract the memory twice. If the
// device is gone, the handle is still cleared and the memory still taken off the total.
void GFXVertexBuffer::DestroyGPUBuffer() {
    if (m_gpuBuffer == 0) return;
    if (GFXDevice* device = Device()) device->DestroyVertexBuffer(&m_gpuBuffer);
    m_gpuBuffer = 0;
    Memory::RemoveGraphicMemory(kMemoryTagMeshes, GetByteSize());
}

bool GFXVertexBuffer::CreateGPUBuffer(bool upload) {
    if (m_usage == kGFXBufferUsageCPUOnly) return false;
    // Releases an earlier buffer first; otherwise its handle would be overwritten and its size
    // counted twice.
    DestroyGPUBuffer();
    GFXDevice* device = Device();
    if (device == nullptr || !device->CreateVertexBuffer(&m_gpuBuffer, m_stride, GetByteSize(), m_usage)) {
        m_gpuBuffer = 0;
        return false;
    }
    Memory::AddGraphicMemory(kMemoryTagMeshes, GetByteSize());
    // The upload is an ordinary write lock of the whole buffer followed by Unlock. It uses the
    // buffer's single lock state, so a caller's own lock must not be open at this point.
    if (upload && Lock(kLockModeWrite, 0, 0, 0)) Unlock();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora

namespace Nalvora {
namespace EngineCore {

namespace {

// Every component of n floats at the offset differs by less than the tolerance.
bool FloatsWithin(const uint8_t* a, const uint8_t* b, uint8_t offset, uint32_t n, float tolerance) {
    for (uint32_t i = 0; i < n; ++i) {
        float x;
        float y;
        std::memcpy(&x, a + offset + 4 * i, sizeof(x));
        std::memcpy(&y, b + offset + 4 * i, sizeof(y));
        // Written as a negated less-than so that a NaN on either side counts as different. A
        // difference equal to the tolerance also fails.
        if (!(std::fabs(x - y) < tolerance)) return false;
    }
    return true;
}

// Packed bytes, such as colours and skin data, must match exactly; no tolerance applies.
bool BytesEqual(const uint8_t* a, const uint8_t* b, uint8_t offset, uint32_t n) {
    return std::memcmp(a + offset, b + offset, n) == 0;
}

}  // namespace

// Needs an open lock that starts at vertex 0, because both indices count from the start of the
// buffer. Without one, or with an index out of range, it answers false, which a caller cannot tell
// from vertices that differ.
bool GFXVertexBuffer::CompareVertices(uint32_t a, uint32_t b) const {
    const uint8_t* base = m_store.lockPointer;
    if (base == nullptr || base != m_store.data || a >= m_vertexCount || b >= m_vertexCount) return false;
    const uint8_t* va = base + static_cast<size_t>(a) * m_stride;
    const uint8_t* vb = base + static_cast<size_t>(b) * m_stride;
    const uint8_t* offsets = m_componentOffsets;
    // Positions are held to a tighter limit than normals and texcoords: x values 1.0 and 1.0005
    // differ, while the same two values as a texcoord match.
    constexpr float kPosition = 0.0001f;
    constexpr float kAttribute = 0.001f;
    // These lambdas run only when a case below calls them, so an absent component's marker is not
    // used as an offset.
    auto position = [&] { return FloatsWithin(va, vb, offsets[kGFXVertexPosition], 3, kPosition); };
    auto normal = [&] { return FloatsWithin(va, vb, offsets[kGFXVertexNormal], 3, kAttribute); };
    auto texCoord0 = [&] { return FloatsWithin(va, vb, offsets[kGFXVertexTexCoord0], 2, kAttribute); };
    auto texCoord1 = [&] { return FloatsWithin(va, vb, offsets[kGFXVertexTexCoord1], 2, kAttribute); };
    auto color = [&] { return BytesEqual(va, vb, offsets[kGFXVertexColor], 4); };
    auto skin = [&] {
        return BytesEqual(va, vb, offsets[kGFXVertexJointWeights], 4) &&
               BytesEqual(va, vb, offsets[kGFXVertexJointIndices], 4);
    };
    // Each case names the components its format has, whatever their order in memory. A format
    // without a case falls to the default, where even a vertex compared with itself is unequal; a
    // new format needs its own case.
    switch (m_format) {
        case kGFXVertexFormatPositionNormalTexCoord:
        case kGFXVertexFormatTexCoordNormalPosition:
            return position() && normal() && texCoord0();
        case kGFXVertexFormatPositionNormalTexCoordSkin:
            return position() && normal() && texCoord0() && skin();
        case kGFXVertexFormatColor:
            return color();
        case kGFXVertexFormatPositionColor:
        case kGFXVertexFormatColorPosition:
            return position() && color();
        case kGFXVertexFormatPositionColorTexCoord:
        case kGFXVertexFormatTexCoordColorPosition:
            return position() && color() && texCoord0();
        case kGFXVertexFormatTexCoord:
            return texCoord0();
        case kGFXVertexFormatPositionNormalTexCoord2:
            return position() && normal() && texCoord0() && texCoord1();
        case kGFXVertexFormatPositionNormalTexCoord2Skin:
            return position() && normal() && texCoord0() && texCoord1() && skin();
        default:
            return false;
    }
}

namespace {

// Bytes of each component, in the order of GFXVertexComponent.
constexpr uint8_t kComponentSizes[kGFXVertexComponentCount] = {12, 12, 8, 8, 8, 4, 4, 4, 16};

}  // namespace

// Copies component by component, so the two formats may differ. It writes the processor copy only;
// the GPU buffer keeps its old vertices until a write lock covering them is ended.
bool GFXVertexBuffer::CopyVertices(const GFXVertexBuffer* source, uint32_t sourceFirst, uint32_t destinationFirst,
                                   uint32_t count, const Matrix44* matrix) {
    if (source == nullptr || source->m_store.data == nullptr || m_store.data == nullptr) return false;
    // Positions and normals are handled as floats below, and no conversion from or to fixed point
    // is made.
    if (source->IsFixedPoint() || IsFixedPoint()) return false;
    // Each first index is tested before it is subtracted, so the unsigned difference cannot wrap.
    // Of 12 vertices starting at 10, a count of 3 exceeds the 2 left and is refused.
    if (sourceFirst > source->m_vertexCount || count > source->m_vertexCount - sourceFirst ||
        destinationFirst > m_vertexCount || count > m_vertexCount - destinationFirst) {
        return false;
    }
    for (uint32_t c = 0; c < kGFXVertexComponentCount; ++c) {
        const GFXVertexComponent component = static_cast<GFXVertexComponent>(c);
        // A component missing on either side is skipped: copying format 1 into format 9 leaves the
        // destination's texcoord1 as it was.
        if (!HasComponent(component) || !source->HasComponent(component)) continue;
        const uint8_t* from = source->m_store.data + static_cast<size_t>(sourceFirst) * source->m_stride +
                              source->m_componentOffsets[c];
        uint8_t* to = m_store.data + static_cast<size_t>(destinationFirst) * m_stride + m_componentOffsets[c];
        const bool point = component == kGFXVertexPosition;
        const bool direction = component == kGFXVertexNormal;
        // Each pointer advances by its own buffer's stride, which keeps both on the same component
        // when the vertex sizes differ.
        for (uint32_t i = 0; i < count; ++i, from += source->m_stride, to += m_stride) {
            if (matrix != nullptr && (point || direction)) {
                Vector3 v;
                memcpy(&v, from, sizeof(v));
                // Positions are transformed as points and normals as vectors; the result is not
                // normalized again here.
                v = point ? matrix->TransformPoint(v) : matrix->TransformVector(v);
                memcpy(to, &v, sizeof(v));
            } else {
                memcpy(to, from, kComponentSizes[c]);
            }
        }
    }
    return true;
}

// Exchanges the whole stride byte by byte, so it works for any format. Only the processor copy
// changes, with no upload.
bool GFXVertexBuffer::SwapVertices(uint32_t i, uint32_t j) {
    if (m_store.data == nullptr || i >= m_vertexCount || j >= m_vertexCount) return false;
    if (i == j) return true;
    uint8_t* a = m_store.data + static_cast<size_t>(i) * m_stride;
    uint8_t* b = m_store.data + static_cast<size_t>(j) * m_stride;
    for (uint32_t k = 0; k < m_stride; ++k) {
        const uint8_t t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
    return true;
}

// Both answers are false when there is no colour component, no vertex or no lock. The scan stops
// once both are true.
void GFXVertexBuffer::AnalyzeColors(bool& hasColor, bool& hasTranslucency) {
    hasColor = false;
    hasTranslucency = false;
    if (!HasComponent(kGFXVertexColor) || m_vertexCount == 0 || !Lock(kLockModeRead, 0, 0, 0)) return;
    const uint8_t* color = GetLockPointer() + GetComponentOffset(kGFXVertexColor);
    for (uint32_t i = 0; i < m_vertexCount && !(hasColor && hasTranslucency); ++i, color += m_stride) {
        // A single non-zero byte among the first three is enough, so only an all-black buffer has
        // no colour. The fourth byte is alpha, and any value below 255 counts as translucent.
        hasColor = hasColor || color[0] != 0 || color[1] != 0 || color[2] != 0;
        hasTranslucency = hasTranslucency || color[3] != 255;
    }
    Unlock();
}

// The result is true even when the new GPU buffer could not be created.
bool GFXVertexBuffer::SetUsage(uint8_t usage) {
    if (usage == m_usage) return true;
    DestroyGPUBuffer();
    m_usage = usage;
    // The old GPU buffer is gone by now, so the new one is filled from the processor copy under
    // the new usage.
    if (usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(true);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
