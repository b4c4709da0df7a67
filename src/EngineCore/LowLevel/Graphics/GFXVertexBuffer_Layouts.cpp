// The vertex buffer's layout changes: format conversion, 16.16 fixed point, texture coordinate flips, and the joint
// weights limited and renormalised to the engine's joints-per-vertex setting.
#include <atomic>
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Read by every Load, written by the game's options.
std::atomic<uint8_t> g_defaultMaxJointsPerVertex{4};

// The 32-bit words of a vertex that hold floats, bit n for word n, by format: position, normal and texture
// coordinates, never the colour word or the skinning bytes. The tangent format converts its first two words.
uint16_t FixedPointWords(uint8_t format) {
    switch (format) {
        case kGFXVertexFormatPositionNormalTexCoord:
        case kGFXVertexFormatPositionNormalTexCoordSkin:
        case kGFXVertexFormatTexCoordNormalPosition: return 0x00FF;       // words 0..7
        case kGFXVertexFormatPositionColor: return 0x0007;                // 0..2
        case kGFXVertexFormatPositionColorTexCoord: return 0x0037;        // 0..2, 4..5
        case kGFXVertexFormatTexCoord:
        case kGFXVertexFormatTangent: return 0x0003;                      // 0..1
        case kGFXVertexFormatPositionNormalTexCoord2:
        case kGFXVertexFormatPositionNormalTexCoord2Skin: return 0x03FF;  // 0..9
        case kGFXVertexFormatTexCoordColorPosition: return 0x003B;        // 0..1, 3..5
        default: return 0;
    }
}

// float x 65536 truncated; values outside the 16.16 range saturate and NaN gives 0, where a plain conversion
// would be undefined.
int32_t ToFixed(float value) {
    const double scaled = static_cast<double>(value) * 65536.0;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Brings the four weights to a sum of 255, one unit per step, visiting them in turn from the first: up only
// weights in 1..254, down only non-zero ones. Nothing when the sum is 0 or already 255.
void Renormalize(uint8_t w[4]) {
    int d = 255 - (w[0] + w[1] + w[2] + w[3]);
    if (d == 255 || d == 0) return;
    for (int k = 0; d != 0; k = (k + 1) & 3) {
        if (d > 0 && w[k] >= 1 && w[k] <= 254) {
            ++w[k];
            --d;
        } else if (d < 0 && w[k] != 0) {
            --w[k];
            ++d;
        }
    }
}

// The position of the last non-zero weight plus one.
uint8_t JointsInUse(const uint8_t w[4]) {
    for (uint8_t k = 4; k > 0; --k) {
        if (w[k - 1] != 0) return k;
    }
    return 0;
}

}  // namespace

void GFXVertexBuffer::SetDefaultMaxJointsPerVertex(uint8_t count) {
    g_defaultMaxJointsPerVertex.store(count, std::memory_order_relaxed);
}

uint8_t GFXVertexBuffer::GetDefaultMaxJointsPerVertex() {
    return g_defaultMaxJointsPerVertex.load(std::memory_order_relaxed);
}

bool GFXVertexBuffer::ConvertFormat(uint8_t targetFormat) {
    // Each move: bytes from the source offset to the target offset; the vertex is rebuilt in a scratch copy.
    struct Move {
        uint8_t from;
        uint8_t to;
        uint8_t size;
    };
    static const Move kToTexCoordColorPosition[] = {{16, 0, 8}, {12, 8, 4}, {0, 12, 12}};
    static const Move kToTexCoordNormalPosition[] = {{24, 0, 8}, {12, 8, 12}, {0, 20, 12}};
    const Move* moves = nullptr;
    uint32_t moveCount = 0;
    uint32_t span = 0;
    if (m_format == kGFXVertexFormatPositionColorTexCoord && targetFormat == kGFXVertexFormatTexCoordColorPosition) {
        moves = kToTexCoordColorPosition;
        moveCount = 3;
        span = 24;
    } else if (m_format == kGFXVertexFormatPositionNormalTexCoord &&
               targetFormat == kGFXVertexFormatTexCoordNormalPosition) {
        moves = kToTexCoordNormalPosition;
        moveCount = 3;
        span = 32;
    } else if (!(m_format == kGFXVertexFormatPositionNormalTexCoord2 &&
                 targetFormat == kGFXVertexFormatPositionNormalTexCoord)) {
        return false;
    }
    if (!Lock(kLockModeReadWrite, 0, 0, 0)) return false;
    uint8_t* vertex = GetLockPointer();
    for (uint32_t i = 0; i < m_vertexCount && moves != nullptr; ++i, vertex += m_stride) {
        uint8_t scratch[32];
        std::memcpy(scratch, vertex, span);
        for (uint32_t m = 0; m < moveCount; ++m) {
            std::memcpy(vertex + moves[m].to, scratch + moves[m].from, moves[m].size);
        }
    }
    // 9 to 1 moves nothing: the first 32 bytes are already format 1's, the second coordinates are left unused.
    m_format = targetFormat;
    ApplyFormat();
    Unlock();
    return true;
}

void GFXVertexBuffer::SetFixedPoint(bool fixed) {
    if (IsFixedPoint() == fixed) return;
    if (!Lock(kLockModeReadWrite, 0, 0, 0)) return;
    const uint16_t words = FixedPointWords(m_format);
    uint8_t* vertex = GetLockPointer();
    for (uint32_t i = 0; i < m_vertexCount && words != 0; ++i, vertex += m_stride) {
        for (uint32_t w = 0; w < 16; ++w) {
            if ((words & (1u << w)) == 0) continue;
            uint8_t* word = vertex + 4 * w;
            if (fixed) {
                float value;
                std::memcpy(&value, word, sizeof(value));
                const int32_t converted = ToFixed(value);
                std::memcpy(word, &converted, sizeof(converted));
            } else {
                int32_t value;
                std::memcpy(&value, word, sizeof(value));
                const float converted = static_cast<float>(value) * (1.0f / 65536.0f);
                std::memcpy(word, &converted, sizeof(converted));
            }
        }
    }
    Unlock();
    m_stateFlags = fixed ? (m_stateFlags | kStateFixedPoint) : (m_stateFlags & ~kStateFixedPoint);
}

void GFXVertexBuffer::FlipTexCoords(bool flipU, bool flipV) {
    if ((!flipU && !flipV) || !HasComponent(kGFXVertexTexCoord0)) return;
    if (!Lock(kLockModeReadWrite, 0, 0, 0)) return;
    uint8_t* uv = GetLockPointer() + GetComponentOffset(kGFXVertexTexCoord0);
    const bool isFixed = IsFixedPoint();
    for (uint32_t i = 0; i < m_vertexCount; ++i, uv += m_stride) {
        for (uint32_t axis = 0; axis < 2; ++axis) {
            if (!(axis == 0 ? flipU : flipV)) continue;
            uint8_t* word = uv + 4 * axis;
            if (isFixed) {
                // 1 - u in 16.16, wrapping as the integer sum does for coordinates past the range.
                uint32_t value;
                std::memcpy(&value, word, sizeof(value));
                value = 65536u - value;
                std::memcpy(word, &value, sizeof(value));
            } else {
                float value;
                std::memcpy(&value, word, sizeof(value));
                value = 1.0f - value;
                std::memcpy(word, &value, sizeof(value));
            }
        }
    }
    Unlock();
}

void GFXVertexBuffer::ComputeMaxJointsPerVertex() {
    if (!HasComponent(kGFXVertexJointWeights) || !Lock(kLockModeRead, 0, 0, 0)) return;
    m_maxJointsPerVertex = 0;
    const uint8_t* weights = GetLockPointer() + GetComponentOffset(kGFXVertexJointWeights);
    for (uint32_t i = 0; i < m_vertexCount && m_maxJointsPerVertex < 4; ++i, weights += m_stride) {
        const uint8_t used = JointsInUse(weights);
        if (used > m_maxJointsPerVertex) m_maxJointsPerVertex = used;
    }
    Unlock();
}

void GFXVertexBuffer::LimitJointsPerVertex(uint8_t max) {
    if (!HasComponent(kGFXVertexJointWeights) || !Lock(kLockModeReadWrite, 0, 0, 0)) return;
    m_maxJointsPerVertex = 0;
    uint8_t* vertex = GetLockPointer();
    const uint8_t weightOffset = GetComponentOffset(kGFXVertexJointWeights);
    const uint8_t indexOffset = GetComponentOffset(kGFXVertexJointIndices);
    const bool hasIndices = indexOffset != kAbsentComponent;
    for (uint32_t i = 0; i < m_vertexCount; ++i, vertex += m_stride) {
        uint8_t w[4];
        uint8_t j[4] = {0, 0, 0, 0};
        std::memcpy(w, vertex + weightOffset, 4);
        if (hasIndices) std::memcpy(j, vertex + indexOffset, 4);
        for (int a = 0; a < 3; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                if (w[a] < w[b]) {
                    const uint8_t tw = w[a];
                    w[a] = w[b];
                    w[b] = tw;
                    const uint8_t tj = j[a];
                    j[a] = j[b];
                    j[b] = tj;
                }
            }
        }
        if (max < 4) {
            for (uint8_t k = max; k < 4; ++k) w[k] = 0;
            Renormalize(w);
        }
        for (int k = 0; k < 4; ++k) {
            if (w[k] == 0) j[k] = 0;
        }
        std::memcpy(vertex + weightOffset, w, 4);
        if (hasIndices) std::memcpy(vertex + indexOffset, j, 4);
        const uint8_t used = JointsInUse(w);
        if (used > m_maxJointsPerVertex) m_maxJointsPerVertex = used;
    }
    Unlock();
}

bool GFXVertexBuffer::NormalizeJointWeights(uint8_t& w0, uint8_t& w1, uint8_t& w2, uint8_t& w3) {
    uint8_t w[4] = {w0, w1, w2, w3};
    if ((w[0] | w[1] | w[2] | w[3]) == 0) return false;
    Renormalize(w);
    w0 = w[0];
    w1 = w[1];
    w2 = w[2];
    w3 = w[3];
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
