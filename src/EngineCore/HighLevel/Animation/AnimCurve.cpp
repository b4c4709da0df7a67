// Anim curves: key storage, key access, the interval look-up, the spherical blend of the rotation samples (the
// sampling itself is inline in the header) and value comparisons.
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

}  // namespace

void AnimCurve::Slerp(const float* q0, const float* q1, float u, float* out) {
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    float sign = 1.0f;
    if (d < 0.0f) {
        d = -d;
        sign = -1.0f;
    }
    float w0, w1;
    if (1.0f - d > 1e-6f) {
        // sin((1 - u) a) is sin(a) cos(u a) - cos(a) sin(u a): one sine and cosine pair besides the arc cosine, and
        // sin(a) from cos(a) = d (1 - d is exact for d in [0.5, 1]).
        const float angle = acosf(d);
        const float s = sqrtf((1.0f - d) * (1.0f + d));
        float su, cu;
        sincosf(u * angle, &su, &cu);
        w1 = su / s;
        w0 = cu - d * w1;
    } else {
        w0 = 1.0f - u;
        w1 = u;
    }
    w1 *= sign;
    for (int c = 0; c < 4; ++c) out[c] = w0 * q0[c] + w1 * q1[c];
}

// --- Storage ---

AnimCurve::KeyDataBuffer::~KeyDataBuffer() { Clear(true); }

bool AnimCurve::KeyDataBuffer::AllocateStorage(uint8_t*& out, uint32_t n) {
    if (n > kMaxKeyStorage) {
        out = nullptr;
        return false;
    }
    return AllocateTaggedStorage(out, n, kMemoryTagAnimations);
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
    UpdateDenseBounds();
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
    UpdateDenseBounds();
}

void AnimCurve::UpdateDenseBounds() {
    const uint32_t count = CountKeys(m_keys.GetSize(), m_keySize);
    const uint32_t frames = m_lastFrame >= m_firstFrame ? m_lastFrame - m_firstFrame : 0;
    m_denseFirst = m_firstFrame;
    m_denseLastIndex = count == 0 ? 0 : (frames < count - 1 ? frames : count - 1);
}

// --- Lookups ---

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
    const uint32_t lo = static_cast<uint32_t>((FindInnerKey<0>(frame, count) - m_keys.GetData()) / m_keySize);
    before = static_cast<int32_t>(lo);
    after = static_cast<int32_t>(lo + 1);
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
