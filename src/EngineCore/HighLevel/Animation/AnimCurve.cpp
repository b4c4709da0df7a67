// Anim curves: key storage, key access, sampling (linear, slerp, dense lookups) and value comparisons.
#include "EngineCore/HighLevel/Animation/AnimCurve.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Largest storage a block with its header can describe to Memory::Alloc.
constexpr uint32_t kMaxKeyStorage = 0xFFFFFFFFu - kContainerHeaderSize;
// Values of two keys are equal when every component differs by less than this.
constexpr float kKeyValueTolerance = 1e-6f;

inline uint32_t ReadFrame(const uint8_t* key) {
    uint32_t frame;
    std::memcpy(&frame, key, sizeof(frame));
    return frame;
}

// Key count of a byte size; the key sizes of the five kinds divide by constants (no division instruction
// on the sampling path).
inline uint32_t CountKeys(uint32_t byteSize, uint32_t keySize) {
    switch (keySize) {
        case 8: return byteSize / 8;
        case 12: return byteSize / 12;
        case 16: return byteSize / 16;
        case 20: return byteSize / 20;
        default: return keySize == 0 ? 0 : byteSize / keySize;
    }
}

// Shortest-arc spherical blend of q0 and q1 by u, not renormalised; nearly equal rotations blend linearly.
inline void Slerp(const float* q0, const float* q1, float u, float* out) {
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    float sign = 1.0f;
    if (d < 0.0f) {
        d = -d;
        sign = -1.0f;
    }
    float w0, w1;
    if (1.0f - d > 1e-6f) {
        const float angle = acosf(d);
        const float s = sinf(angle);
        w0 = sinf((1.0f - u) * angle) / s;
        w1 = sinf(u * angle) / s;
    } else {
        w0 = 1.0f - u;
        w1 = u;
    }
    w1 *= sign;
    for (int c = 0; c < 4; ++c) out[c] = w0 * q0[c] + w1 * q1[c];
}

}  // namespace

// --- Storage ---

AnimCurve::KeyDataBuffer::~KeyDataBuffer() { Clear(true); }

bool AnimCurve::KeyDataBuffer::AllocateStorage(uint8_t*& out, uint32_t n) {
    out = nullptr;
    if (n == 0) return true;
    if (n > kMaxKeyStorage) return false;
    uint8_t* block = static_cast<uint8_t*>(Memory::Alloc(n + kContainerHeaderSize, kMemoryTagAnimations,
                                                         "src/EngineCore/HighLevel/Animation/AnimCurve", __LINE__));
    if (block == nullptr) return false;
    // The capacity header Buffer reads back when it frees the block.
    std::memcpy(block, &n, sizeof(n));
    out = block + kContainerHeaderSize;
    return true;
}

// --- Kind and bookkeeping ---

uint32_t AnimCurve::GetKeySize(uint8_t kind) {
    switch (kind) {
        case kAnimCurveVector3: return 16;
        case kAnimCurveQuaternion: return 20;
        case kAnimCurveFloat: return 8;
        case kAnimCurveVector2: return 12;
        case kAnimCurveVector4: return 20;
        default: return 0;
    }
}

void AnimCurve::SetKind(uint8_t kind) {
    m_kind = kind;
    m_keySize = static_cast<uint8_t>(GetKeySize(kind));
}

uint32_t AnimCurve::GetKeyFrame(uint32_t index) const { return ReadFrame(GetKey(index)); }

void AnimCurve::GetKeyValue(uint32_t index, void* out) const {
    if (m_keySize > 4) std::memcpy(out, GetKey(index) + 4, m_keySize - 4u);
}

bool AnimCurve::ReserveKeys(uint32_t count) {
    const uint64_t bytes = uint64_t(count) * m_keySize;
    if (bytes > kMaxKeyStorage) return false;
    return m_keys.Reserve(static_cast<uint32_t>(bytes));
}

void AnimCurve::SetDense(uint32_t firstFrame, uint32_t lastFrame) {
    m_flags |= kAnimCurveFlagDense;
    m_firstFrame = firstFrame;
    m_lastFrame = lastFrame;
}

// --- Lookups ---

const uint8_t* AnimCurve::FindInnerKey(float frame, uint32_t count) const {
    // The keys [base, base + n) hold the answer; each step halves them without a branch, keeping byte
    // addresses so that a step is a load, a compare and a select. The last key is never taken, since the
    // frame lies below its frame.
    const uint8_t* base = m_keys.GetData();
    const size_t stride = m_keySize;
    uint32_t n = count;
    if (frame < 16777216.0f) {
        // Below 2^24 every frame converts to float exactly: comparing frames with the truncated time in
        // integers gives the same answer.
        const uint32_t whole = static_cast<uint32_t>(frame);
        while (n > 1) {
            const uint32_t half = n / 2;
            const uint8_t* probe = base + half * stride;
            base = ReadFrame(probe) <= whole ? probe : base;
            n -= half;
        }
        return base;
    }
    while (n > 1) {
        const uint32_t half = n / 2;
        const uint8_t* probe = base + half * stride;
        base = static_cast<float>(ReadFrame(probe)) <= frame ? probe : base;
        n -= half;
    }
    return base;
}

uint32_t AnimCurve::GetDenseKeyIndex(float frame, uint32_t count) const {
    // Truncation with saturation: NaN and negative times are before the first frame, times past 2^32 after
    // the last.
    uint32_t f;
    if (!(frame > 0.0f)) {
        f = 0;
    } else if (frame >= 4294967296.0f) {
        f = 0xFFFFFFFFu;
    } else {
        f = static_cast<uint32_t>(frame);
    }
    if (f <= m_firstFrame) return 0;
    const uint32_t index = (f < m_lastFrame ? f : m_lastFrame) - m_firstFrame;
    return index < count ? index : count - 1;
}

bool AnimCurve::FindKeyInterval(float frame, int32_t& before, int32_t& after) const {
    before = -1;
    after = -1;
    const uint32_t count = CountKeys(m_keys.GetSize(), m_keySize);
    if (count == 0) return false;
    if (frame >= static_cast<float>(GetKeyFrame(count - 1))) {
        before = static_cast<int32_t>(count - 1);
        return true;
    }
    // A NaN frame counts as before the first key (it brackets nothing).
    if (!(frame > static_cast<float>(GetKeyFrame(0)))) {
        after = 0;
        return true;
    }
    const uint32_t lo = static_cast<uint32_t>((FindInnerKey(frame, count) - m_keys.GetData()) / m_keySize);
    before = static_cast<int32_t>(lo);
    after = static_cast<int32_t>(lo + 1);
    return true;
}

// --- Sampling ---

template <uint32_t N>
bool AnimCurve::SampleLinear(float frame, float* out) const {
    // Keys too small for the type (another kind, or none) would be read past their end.
    if (m_keySize < 4 + 4 * N) return false;
    const uint32_t count = CountKeys(m_keys.GetSize(), m_keySize);
    if (count == 0) return false;
    const uint8_t* keys = m_keys.GetData();
    if (m_flags & kAnimCurveFlagDense) {
        std::memcpy(out, keys + size_t(GetDenseKeyIndex(frame, count)) * m_keySize + 4, 4 * N);
        return true;
    }
    const uint8_t* last = keys + size_t(count - 1) * m_keySize;
    if (frame >= static_cast<float>(ReadFrame(last))) {
        std::memcpy(out, last + 4, 4 * N);
        return true;
    }
    // A NaN frame counts as before the first key (it brackets nothing).
    if (!(frame > static_cast<float>(ReadFrame(keys)))) {
        std::memcpy(out, keys + 4, 4 * N);
        return true;
    }
    const uint8_t* a = FindInnerKey(frame, count);
    const uint8_t* b = a + m_keySize;
    const float f0 = static_cast<float>(ReadFrame(a));
    const float r = SafeReciprocal(static_cast<float>(ReadFrame(b)) - f0);
    const float d = frame - f0;
    float va[N], vb[N];
    std::memcpy(va, a + 4, 4 * N);
    std::memcpy(vb, b + 4, 4 * N);
    for (uint32_t c = 0; c < N; ++c) out[c] = va[c] + r * ((vb[c] - va[c]) * d);
    return true;
}

bool AnimCurve::SampleVector3(float frame, Vector3& out) const {
    float v[3];
    if (!SampleLinear<3>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    return true;
}

bool AnimCurve::SampleFloat(float frame, float& out) const { return SampleLinear<1>(frame, &out); }

bool AnimCurve::SampleVector2(float frame, Vector2& out) const {
    float v[2];
    if (!SampleLinear<2>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    return true;
}

bool AnimCurve::SampleVector4(float frame, Vector4& out) const {
    float v[4];
    if (!SampleLinear<4>(frame, v)) return false;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    out.w = v[3];
    return true;
}

bool AnimCurve::SampleQuaternion(float frame, Quaternion& out) const {
    if (m_keySize < 20) return false;
    const uint32_t count = CountKeys(m_keys.GetSize(), m_keySize);
    if (count == 0) return false;
    const uint8_t* keys = m_keys.GetData();
    float v[4];
    if (m_flags & kAnimCurveFlagDense) {
        std::memcpy(v, keys + size_t(GetDenseKeyIndex(frame, count)) * m_keySize + 4, sizeof(v));
    } else {
        const uint8_t* last = keys + size_t(count - 1) * m_keySize;
        if (frame >= static_cast<float>(ReadFrame(last))) {
            std::memcpy(v, last + 4, sizeof(v));
        } else if (!(frame > static_cast<float>(ReadFrame(keys)))) {
            std::memcpy(v, keys + 4, sizeof(v));
        } else {
            const uint8_t* a = FindInnerKey(frame, count);
            const uint8_t* b = a + m_keySize;
            const float f0 = static_cast<float>(ReadFrame(a));
            const float u = (frame - f0) * SafeReciprocal(static_cast<float>(ReadFrame(b)) - f0);
            float q0[4], q1[4];
            std::memcpy(q0, a + 4, sizeof(q0));
            std::memcpy(q1, b + 4, sizeof(q1));
            Slerp(q0, q1, u, v);
        }
    }
    out = Quaternion(v[0], v[1], v[2], v[3]);
    return true;
}

// --- Comparisons ---

bool AnimCurve::AreKeysEqual(uint32_t i, uint32_t j) const {
    const uint32_t components = GetValueCount();
    if (components == 0) return false;
    float a[4], b[4];
    std::memcpy(a, GetKey(i) + 4, 4 * components);
    std::memcpy(b, GetKey(j) + 4, 4 * components);
    for (uint32_t c = 0; c < components; ++c) {
        if (!(fabsf(a[c] - b[c]) < kKeyValueTolerance)) return false;
    }
    return true;
}

void AnimCurve::UpdateConstantFlag() {
    const uint32_t count = CountKeys(m_keys.GetSize(), m_keySize);
    const bool isConstant = count == 1 || (count == 2 && AreKeysEqual(0, 1));
    if (isConstant) {
        m_flags |= kAnimCurveFlagConstant;
    } else {
        m_flags &= static_cast<uint16_t>(~kAnimCurveFlagConstant);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
