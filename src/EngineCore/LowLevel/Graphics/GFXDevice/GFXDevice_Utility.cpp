// The device's utility geometry and textures: the seven streaming vertex buffers that grow on demand (some with
// pre-filled texture coordinates or colours), cached quads and ellipse fans of texture rectangles, cached index
// buffers that turn lists, fans and strips into triangle lists, the projector material and masks, and the texture of
// random rotations.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kRandomRotationSize = 16;
constexpr uint32_t kProjectorMaskSize = 32;

// What new vertices of a utility buffer are given.
enum class PreFill : uint8_t {
    kNone,       // nothing is locked
    kLockOnly,   // the range is locked and unlocked once
    kZero,       // position and texture coordinates zero
    kParticle,   // zero, colour opaque white
    kQuadCoords, // the quad texture coordinates of whole groups
};

void WriteTexCoord(uint8_t* vertex, uint8_t offset, float u, float v) {
    const float uv[2] = {u, v};
    std::memcpy(vertex + offset, uv, sizeof(uv));
}

// Locks vertices [first, first + count) for writing and fills them; false when the lock fails.
bool FillVertices(GFXVertexBuffer* buffer, uint32_t first, uint32_t count, PreFill fill, bool quadPrimitives) {
    if (fill == PreFill::kNone || count == 0) return true;
    if (!buffer->Lock(kLockModeWrite, first, count, 0)) return false;
    uint8_t* data = buffer->GetLockPointer();
    const uint32_t stride = buffer->GetStride();
    switch (fill) {
        case PreFill::kNone:
        case PreFill::kLockOnly:
            break;
        case PreFill::kZero:
            std::memset(data, 0, size_t(count) * stride);
            break;
        case PreFill::kParticle: {
            std::memset(data, 0, size_t(count) * stride);
            const uint8_t colorOffset = buffer->GetComponentOffset(kGFXVertexColor);
            if (colorOffset != GFXVertexBuffer::kAbsentComponent) {
                for (uint32_t i = 0; i < count; ++i) std::memset(data + i * stride + colorOffset, 0xFF, 4);
            }
            break;
        }
        case PreFill::kQuadCoords: {
            static const float kQuad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            static const float kTriangles[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
            const uint32_t group = quadPrimitives ? 4 : 6;
            const float(*coords)[2] = quadPrimitives ? kQuad : kTriangles;
            const uint8_t offset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
            if (offset == GFXVertexBuffer::kAbsentComponent) break;
            for (uint32_t i = 0; i + group <= count; i += group) {
                for (uint32_t k = 0; k < group; ++k) {
                    WriteTexCoord(data + (i + k) * stride, offset, coords[k][0], coords[k][1]);
                }
            }
            break;
        }
    }
    buffer->Unlock();  // the upload's answer: false without a GPU buffer, which is no failure here
    return true;
}

// A utility buffer made or grown to hold count vertices; growth 0 grows to exactly the count, else in steps of it
// from the current count.
bool ReserveVertices(GFXVertexBuffer*& buffer, uint8_t format, uint32_t dynamicHint, uint32_t growth, PreFill fill,
                     bool quadPrimitives, uint32_t count) {
    if (buffer == nullptr) {
        GFXVertexBuffer* created = nullptr;
        if (!GFXVertexBuffer::Create(format, kGFXBufferUsageDynamic, dynamicHint, count, &created)) return false;
        buffer = created;
        return FillVertices(buffer, 0, count, fill, quadPrimitives);
    }
    const uint32_t current = buffer->GetVertexCount();
    if (current >= count) return true;
    uint32_t size = count;
    if (growth != 0) {
        size = current;
        while (size < count) size += growth;
    }
    if (!buffer->Resize(size)) return false;
    return FillVertices(buffer, current, count - current, fill, quadPrimitives);
}

// Whether both ends of a texture rectangle lie in 0..1.
bool InUnitRange(float u, float v, float width, float height) {
    for (float value : {u, v, u + width, v + height}) {
        if (!(value >= 0.0f && value <= 1.0f)) return false;
    }
    return true;
}

// Vertex k of an ellipse fan: position (x, y) and texture coordinates (s, t).
struct FanVertex {
    float x, y, s, t;
};
FanVertex EllipseVertex(float u, float v, float width, float height, uint32_t segments, uint32_t k) {
    if (k == 0) return {0.5f, 0.5f, u + width * 0.5f, v + height * 0.5f};
    const float angle = float(k - 1) * 6.2831855f / float(segments);
    const float x = std::cos(angle) * 0.5f + 0.5f;
    const float y = std::sin(angle) * 0.5f + 0.5f;
    return {x, y, u + width * x, v + height * y};
}

// Whether a cached fan was made for exactly this rectangle and segment count.
bool IsEllipseOf(const GFXVertexBuffer* buffer, float u, float v, float width, float height, uint32_t segments) {
    if (buffer == nullptr || buffer->GetVertexCount() != segments + 2 || buffer->GetData() == nullptr) return false;
    const uint8_t offset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
    for (uint32_t k = 0; k < segments + 2; ++k) {
        const FanVertex expected = EllipseVertex(u, v, width, height, segments, k);
        float st[2];
        std::memcpy(st, buffer->GetData() + k * buffer->GetStride() + offset, sizeof(st));
        if (st[0] != expected.s || st[1] != expected.t) return false;
    }
    return true;
}

GFXTexture* NewTemporaryTexture() {
    ResourceFactory* factory = GetResourceFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture))
                              : nullptr;
}

// A cached index buffer of count indices with index i = value(i); a buffer that cannot be filled is not returned.
template <typename IndexOf>
GFXIndexBuffer* GetIndexBuffer(IntegerHashTable<GFXIndexBuffer*>& table, uint32_t count, uint32_t wideFrom,
                               IndexOf indexOf) {
    uint32_t index;
    if (table.Find(count, index)) return table.GetValueAt(index);
    const uint8_t size = count < wideFrom ? 2 : 4;
    GFXIndexBuffer* buffer = nullptr;
    if (!GFXIndexBuffer::Create(size, kGFXBufferUsageStatic, 0, count, &buffer)) return nullptr;
    if (!buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        buffer->Release();
        return nullptr;
    }
    uint8_t* data = buffer->GetLockPointer();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = indexOf(i);
        if (size == 2) {
            const uint16_t narrow = static_cast<uint16_t>(value);
            std::memcpy(data + i * 2, &narrow, 2);
        } else {
            std::memcpy(data + i * 4, &value, 4);
        }
    }
    buffer->Unlock();
    if (!table.Add(count, buffer)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

}  // namespace

// --- Streaming vertex buffers ---

GFXVertexBuffer* GFXDevice::GetUtilityVertexBuffer(UtilityBuffer which) const {
    const SharedObjects& s = m_shared;
    const UtilityVertexBuffer* const buffers[] = {&s.streamVertexBuffer,       &s.particleVertexBuffer,
                                                  &s.particleQuadVertexBuffer, &s.particleStreamVertexBuffer,
                                                  &s.trailVertexBuffer,        &s.spriteQuadVertexBuffer,
                                                  &s.colorVertexBuffer};
    return which <= kColorBuffer ? buffers[which]->buffer : nullptr;
}

// Each utility vertex buffer made or grown to hold at least the count (stream: steps of 1024; colour: steps
// of 256; the others exactly), new vertices pre-filled; false when it cannot be made or locked.
bool GFXDevice::ReserveStreamVertices(uint32_t count) {
    const uint8_t format = m_caps.positionLastVertexLayouts ? kGFXVertexFormatTexCoordPosition
                                                            : kGFXVertexFormatPositionTexCoord;
    return ReserveVertices(m_shared.streamVertexBuffer.buffer, format, 1, 1024, PreFill::kZero, false, count);
}

bool GFXDevice::ReserveParticleVertices(uint32_t count) {
    const uint8_t format = m_caps.positionLastVertexLayouts && !m_caps.hasMultitexture
                               ? kGFXVertexFormatTexCoordColorNormalPosition
                               : kGFXVertexFormatPositionNormalColorTexCoord2;
    return ReserveVertices(m_shared.particleVertexBuffer.buffer, format, 0, 0, PreFill::kParticle, false, count);
}

namespace {
uint8_t ColorTexCoordFormat(const GFXDeviceCaps& caps) {
    return caps.positionLastVertexLayouts ? kGFXVertexFormatTexCoordColorPosition
                                          : kGFXVertexFormatPositionColorTexCoord;
}
}  // namespace

bool GFXDevice::ReserveParticleQuadVertices(uint32_t count) {
    return ReserveVertices(m_shared.particleQuadVertexBuffer.buffer, ColorTexCoordFormat(m_caps), 1, 0,
                           PreFill::kQuadCoords, m_caps.hasQuadPrimitives != 0, count);
}

bool GFXDevice::ReserveParticleStreamVertices(uint32_t count) {
    return ReserveVertices(m_shared.particleStreamVertexBuffer.buffer, ColorTexCoordFormat(m_caps), 1, 0,
                           PreFill::kLockOnly, false, count);
}

bool GFXDevice::ReserveTrailVertices(uint32_t count) {
    return ReserveVertices(m_shared.trailVertexBuffer.buffer, ColorTexCoordFormat(m_caps), 1, 0, PreFill::kNone,
                           false, count);
}

bool GFXDevice::ReserveSpriteVertices(uint32_t count) {
    return ReserveVertices(m_shared.spriteQuadVertexBuffer.buffer, ColorTexCoordFormat(m_caps), 1, 0,
                           PreFill::kQuadCoords, m_caps.hasQuadPrimitives != 0, count);
}

bool GFXDevice::ReserveColorVertices(uint32_t count) {
    const uint8_t format = m_caps.positionLastVertexLayouts ? kGFXVertexFormatColorPosition
                                                            : kGFXVertexFormatPositionColor;
    return ReserveVertices(m_shared.colorVertexBuffer.buffer, format, 1, 256, PreFill::kNone, false, count);
}

// --- Cached quads and fans ---

// The unit quad (5 vertices, the fifth closing the outline) or unit ellipse fan (segments + 2 vertices) showing
// a texture rectangle, cached (the table keeps the reference); null outside 0..1 or when it cannot be made.
GFXVertexBuffer* GFXDevice::GetQuadVertexBuffer(float u, float v, float width, float height) {
    if (!InUnitRange(u, v, width, height)) return nullptr;
    const uint64_t qu = uint64_t(u * 65535.0f);
    const uint64_t qv = uint64_t(v * 65535.0f);
    const uint64_t qu2 = uint64_t((u + width) * 65535.0f);
    const uint64_t qv2 = uint64_t((v + height) * 65535.0f);
    const uint64_t key = qu + (qv << 16) + (qu2 << 32) + (qv2 << 48);
    uint32_t index;
    if (m_shared.quadVertexBuffers.Find(key, index)) return m_shared.quadVertexBuffers.GetValueAt(index);

    const uint8_t format = m_caps.positionLastVertexLayouts ? kGFXVertexFormatTexCoordPosition
                                                            : kGFXVertexFormatPositionTexCoord;
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, kGFXBufferUsageStatic, 0, 5, &buffer)) return nullptr;
    if (!buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        buffer->Release();
        return nullptr;
    }
    const float corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    uint8_t* data = buffer->GetLockPointer();
    const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
    const uint8_t texCoordOffset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
    for (uint32_t k = 0; k < 5; ++k) {
        uint8_t* vertex = data + k * buffer->GetStride();
        const float position[3] = {corners[k][0], corners[k][1], 0.0f};
        std::memcpy(vertex + positionOffset, position, sizeof(position));
        WriteTexCoord(vertex, texCoordOffset, u + width * corners[k][0], v + height * corners[k][1]);
    }
    buffer->Unlock();
    if (!m_shared.quadVertexBuffers.Add(key, buffer)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

GFXVertexBuffer* GFXDevice::GetEllipseVertexBuffer(float u, float v, float width, float height, uint32_t segments) {
    if (!InUnitRange(u, v, width, height) || segments == 0) return nullptr;
    const uint32_t qv = uint32_t(v * 8192.0f);
    const uint32_t qu = uint32_t(u * 8192.0f);
    const uint32_t qu2 = uint32_t((u + width) * 8192.0f);
    const uint32_t qv2 = uint32_t((v + height) * 8192.0f);
    const uint32_t low = (qv << 4) ^ qu ^ (qu2 << 8) ^ (segments + (qv2 << 16));
    // Different rectangles can share the low word: each fan is checked against the rectangle and segment count,
    // and a fan of another rectangle moves the search on to the next high word.
    uint64_t key = low;
    for (;;) {
        uint32_t index;
        if (!m_shared.ellipseVertexBuffers.Find(key, index)) break;
        GFXVertexBuffer* cached = m_shared.ellipseVertexBuffers.GetValueAt(index);
        if (IsEllipseOf(cached, u, v, width, height, segments)) return cached;
        key += uint64_t(1) << 32;
    }

    const uint8_t format = m_caps.positionLastVertexLayouts ? kGFXVertexFormatTexCoordPosition
                                                            : kGFXVertexFormatPositionTexCoord;
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, kGFXBufferUsageStatic, 0, segments + 2, &buffer)) return nullptr;
    if (!buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        buffer->Release();
        return nullptr;
    }
    uint8_t* data = buffer->GetLockPointer();
    const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
    const uint8_t texCoordOffset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
    for (uint32_t k = 0; k < segments + 2; ++k) {
        const FanVertex fan = EllipseVertex(u, v, width, height, segments, k);
        uint8_t* vertex = data + k * buffer->GetStride();
        const float position[3] = {fan.x, fan.y, 0.0f};
        std::memcpy(vertex + positionOffset, position, sizeof(position));
        WriteTexCoord(vertex, texCoordOffset, fan.s, fan.t);
    }
    buffer->Unlock();
    if (!m_shared.ellipseVertexBuffers.Add(key, buffer)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// --- Cached index buffers ---

// Cached index buffers that draw a list, a fan or a strip of that many indices as a triangle list.
GFXIndexBuffer* GFXDevice::GetListIndexBuffer(uint32_t count) {
    return GetIndexBuffer(m_shared.listIndexBuffers, count, 65535, [](uint32_t i) { return i; });
}

GFXIndexBuffer* GFXDevice::GetFanIndexBuffer(uint32_t count) {
    return GetIndexBuffer(m_shared.fanIndexBuffers, count, 65536, [](uint32_t i) {
        const uint32_t t = i / 3, r = i % 3;
        return r == 0 ? 0 : t + r;
    });
}

GFXIndexBuffer* GFXDevice::GetStripIndexBuffer(uint32_t count) {
    return GetIndexBuffer(m_shared.stripIndexBuffers, count, 65535, [](uint32_t i) {
        const uint32_t t = i / 3, r = i % 3;
        if (t % 2 == 0) return t + r;
        const uint32_t odd[3] = {t + 1, t, t + 2};
        return odd[r];
    });
}

// --- Textures and materials ---

// The projector material and masks, made when missing; true.
bool GFXDevice::EnsureProjectorResources() {
    if (m_shared.projectorMaterial != nullptr) return true;
    // Rows 0 and 31 transparent black, the others the given colour.
    static uint8_t sPixels[kProjectorMaskSize * kProjectorMaskSize * 4];
    auto makeMask = [](GFXTexture*& slot, uint8_t grey) {
        if (slot != nullptr) return;
        slot = NewTemporaryTexture();
        if (slot == nullptr) return;
        std::memset(sPixels, 0, sizeof(sPixels));
        for (uint32_t row = 1; row + 1 < kProjectorMaskSize; ++row) {
            for (uint32_t x = 0; x < kProjectorMaskSize; ++x) {
                uint8_t* texel = sPixels + (row * kProjectorMaskSize + x) * 4;
                texel[0] = texel[1] = texel[2] = grey;
                texel[3] = 0xFF;
            }
        }
        slot->Create(kProjectorMaskSize, kProjectorMaskSize, 1, kGFXTextureUsageStatic, 0, 0, sPixels,
                     kGFXTextureFormatRGBA8, 1);
    };
    makeMask(m_shared.projectorMaskTexture, 0xFF);
    makeMask(m_shared.projectorMaskTextureGrey, 127);

    ResourceFactory* factory = GetResourceFactory();
    GFXMaterial* material =
        factory != nullptr ? static_cast<GFXMaterial*>(factory->CreateTemporaryResource(kResourceTypeMaterial))
                           : nullptr;
    if (material == nullptr) return true;
    material->SetEmissiveColor(0x7F7F7FFFu);
    material->SetAmbientColor(0);
    material->SetDiffuseColor(0);
    material->SetSpecularColor(0);
    material->SetDepthWrite(false);
    material->SetMapAddressing(1);
    material->SetMapFiltering(4);
    material->SetEffectMapBlendMode(2);
    if (material->CreateEffectMap0TexCoordModifier()) material->GetEffectMap0TexCoordModifier()->mode = 5;
    if (material->CreateEffectMap1TexCoordModifier()) material->GetEffectMap1TexCoordModifier()->mode = 4;
    m_shared.projectorMaterial = material;
    return true;
}

// Makes the 16 x 16 texture of random rotations when missing (the random generator's state is kept); whether it
// exists afterwards.
bool GFXDevice::EnsureRandomRotationTexture() {
    if (m_shared.randomRotationTexture != nullptr) return true;
    GFXTexture* texture = NewTemporaryTexture();
    if (texture == nullptr) return false;
    // Unit directions in the plane from a fixed sequence, whatever the caller's generator state is: red and green
    // 127 + 127 x the direction, blue 127, alpha 0.
    uint8_t pixels[kRandomRotationSize * kRandomRotationSize * 4];
    const int32_t savedSeed = GetRandomSeed();
    SetRandomSeed(1);
    for (uint32_t i = 0; i < kRandomRotationSize * kRandomRotationSize; ++i) {
        float a = 2.0f * RandomFloat() - 1.0f;
        float b = 2.0f * RandomFloat() - 1.0f;
        const float s = a * a + b * b + 1e-10f;
        if (s > 1e-10f) {
            const float scale = 1.0f / std::sqrt(s);
            a *= scale;
            b *= scale;
        } else {
            a = b = 0.0f;
        }
        pixels[i * 4 + 0] = static_cast<uint8_t>(static_cast<int32_t>(b * 127.0f + 127.0f));
        pixels[i * 4 + 1] = static_cast<uint8_t>(static_cast<int32_t>(a * 127.0f + 127.0f));
        pixels[i * 4 + 2] = 127;
        pixels[i * 4 + 3] = 0;
    }
    SetRandomSeed(savedSeed);
    if (!texture->Create(kRandomRotationSize, kRandomRotationSize, 1, kGFXTextureUsageStatic, 0, 0, pixels,
                         kGFXTextureFormatRGBA8, 1)) {
        texture->Release();
        return false;
    }
    m_shared.randomRotationTexture = texture;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
