// Anim curves: adding, overwriting and removing keys, scaling, and the clean-ups of imported keys.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

float UnwrapEulerAngle(float previous, float angle) {
    if (angle - previous > kPi) return angle - kTwoPi;
    if (previous - angle > kPi) return angle + kTwoPi;
    return angle;
}

// --- Keys ---

uint32_t AnimCurve::FindInsertPlace(uint32_t frame) const {
    const uint32_t count = GetKeyCount();
    if (count == 0) return 0;
    // Keys arriving in increasing order (the bake, the readers) go behind the last without a search.
    if (frame >= GetKeyFrame(count - 1)) return count;
    if (frame < GetKeyFrame(0)) return 0;
    uint32_t base = 0;
    uint32_t n = count;
    while (n > 1) {
        const uint32_t half = n / 2;
        base = GetKeyFrame(base + half) <= frame ? base + half : base;
        n -= half;
    }
    return GetKeyFrame(base) <= frame ? base + 1 : base;
}

// A key is present at the frame when the key before the insertion place has that frame: the frames are
// compared, never the key indices.
bool AnimCurve::InsertKey(uint8_t kind, uint32_t frame, const float* values, bool overwrite) {
    if (m_kind != kind || m_keySize == 0) return false;
    uint8_t key[20];
    std::memcpy(key, &frame, sizeof(frame));
    if (kind == kAnimCurveQuaternion) {
        Quaternion q(values[0], values[1], values[2], values[3]);
        q.Normalize();
        const float normalised[4] = {q.x, q.y, q.z, q.w};
        std::memcpy(key + 4, normalised, sizeof(normalised));
    } else {
        std::memcpy(key + 4, values, m_keySize - 4u);
    }
    const uint32_t place = FindInsertPlace(frame);
    if (place > 0 && GetKeyFrame(place - 1) == frame) {
        if (!overwrite) return false;
        std::memcpy(m_keys.GetData() + size_t(place - 1) * m_keySize, key, m_keySize);
    } else if (!m_keys.InsertData(m_keySize, key, place * m_keySize)) {
        return false;
    }
    UpdateConstantFlag();
    UpdateDenseBounds();
    return true;
}

bool AnimCurve::AddKey(uint32_t frame, const Vector3& value) {
    const float v[3] = {value.x, value.y, value.z};
    return InsertKey(kAnimCurveVector3, frame, v, false);
}

bool AnimCurve::AddKey(uint32_t frame, const Quaternion& value) {
    const float v[4] = {value.x, value.y, value.z, value.w};
    return InsertKey(kAnimCurveQuaternion, frame, v, false);
}

bool AnimCurve::AddKey(uint32_t frame, float value) { return InsertKey(kAnimCurveFloat, frame, &value, false); }

bool AnimCurve::AddKey(uint32_t frame, const Vector2& value) {
    const float v[2] = {value.x, value.y};
    return InsertKey(kAnimCurveVector2, frame, v, false);
}

bool AnimCurve::AddKey(uint32_t frame, const Vector4& value) {
    const float v[4] = {value.x, value.y, value.z, value.w};
    return InsertKey(kAnimCurveVector4, frame, v, false);
}

bool AnimCurve::SetKey(uint32_t frame, const Vector3& value) {
    const float v[3] = {value.x, value.y, value.z};
    return InsertKey(kAnimCurveVector3, frame, v, true);
}

bool AnimCurve::SetKey(uint32_t frame, const Quaternion& value) {
    const float v[4] = {value.x, value.y, value.z, value.w};
    return InsertKey(kAnimCurveQuaternion, frame, v, true);
}

bool AnimCurve::SetKey(uint32_t frame, float value) { return InsertKey(kAnimCurveFloat, frame, &value, true); }

bool AnimCurve::SetKey(uint32_t frame, const Vector2& value) {
    const float v[2] = {value.x, value.y};
    return InsertKey(kAnimCurveVector2, frame, v, true);
}

bool AnimCurve::SetKey(uint32_t frame, const Vector4& value) {
    const float v[4] = {value.x, value.y, value.z, value.w};
    return InsertKey(kAnimCurveVector4, frame, v, true);
}

void AnimCurve::RemoveKey(uint32_t index) {
    if (index >= GetKeyCount()) return;
    m_keys.MoveData(index * m_keySize, (index + 1) * m_keySize);
    UpdateConstantFlag();
    UpdateDenseBounds();
}

// --- Clean-ups ---

bool AnimCurve::RemoveRedundantKeys() {
    if (m_keySize == 0) {
        m_flags &= static_cast<uint16_t>(~kAnimCurveFlagConstant);
        return true;
    }
    // A run of equal values keeps its first and last keys; the key that moves into place i is examined next.
    uint32_t i = 1;
    while (i + 1 < GetKeyCount()) {
        if (AreKeysEqual(i, i - 1) && AreKeysEqual(i, i + 1)) {
            RemoveKey(i);
        } else {
            ++i;
        }
    }
    UpdateConstantFlag();
    return true;
}

bool AnimCurve::Scale(float factor) {
    if (m_kind != kAnimCurveVector3 && m_kind != kAnimCurveFloat && m_kind != kAnimCurveVector2 &&
        m_kind != kAnimCurveVector4) {
        return false;
    }
    const uint32_t count = GetKeyCount();
    const uint32_t components = GetValueCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* value = m_keys.GetData() + size_t(i) * m_keySize + 4;
        float v[4];
        std::memcpy(v, value, 4 * components);
        for (uint32_t c = 0; c < components; ++c) v[c] *= factor;
        std::memcpy(value, v, 4 * components);
    }
    return true;
}

bool AnimCurve::UnwrapEulerAngles() {
    const uint32_t count = GetKeyCount();
    if (m_kind != kAnimCurveQuaternion || count < 3) return true;
    for (uint32_t i = 1; i < count; ++i) {
        // The previous key as this pass left it, so both sides come from the conversion's own range.
        Quaternion previous, current;
        GetKeyValue(i - 1, &previous);
        GetKeyValue(i, &current);
        Vector3 a, b;
        previous.GetEulerAngles(a);
        current.GetEulerAngles(b);
        const Vector3 unwrapped(UnwrapEulerAngle(a.x, b.x), UnwrapEulerAngle(a.y, b.y), UnwrapEulerAngle(a.z, b.z));
        // A moved angle moved by a full turn (a NaN angle never moves).
        if (!(fabsf(unwrapped.x - b.x) > 1.0f || fabsf(unwrapped.y - b.y) > 1.0f || fabsf(unwrapped.z - b.z) > 1.0f)) {
            continue;
        }
        current.SetEulerAngles(unwrapped.x, unwrapped.y, unwrapped.z);
        std::memcpy(m_keys.GetData() + size_t(i) * m_keySize + 4, &current, sizeof(current));
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
