// How the controller reads a track at a cursor, shared by its playback and its pose evaluation: the value of
// key 0 for a constant curve, else the curve sampled at the frame. Internal to the controller's sources.
#pragma once

#include <cstring>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"

namespace Nalvora {
namespace EngineCore {
namespace AnimControllerSampling {

// The leading floats of key 0, through a buffer as wide as the widest key value (a track may hold keys of
// another kind than its own); false, out untouched, without keys or when they are too small for T.
template <typename T>
bool ReadKey0(const AnimCurve& curve, T& out) {
    if (curve.GetKeyCount() == 0 || curve.GetKeySize() < 4 + sizeof(T) || curve.GetKeySize() > 4 + 16) return false;
    float value[4];
    curve.GetKeyValue(0, value);
    std::memcpy(&out, value, sizeof(T));
    return true;
}

// False, out untouched, when the curve has no keys.
inline bool Read(const AnimCurve& curve, float frame, Vector3& out) {
    if (curve.IsConstant()) return ReadKey0(curve, out);
    return curve.SampleVector3(frame, out);
}

inline bool Read(const AnimCurve& curve, float frame, Quaternion& out) {
    if (curve.IsConstant()) return ReadKey0(curve, out);
    return curve.SampleQuaternion(frame, out);
}

}  // namespace AnimControllerSampling
}  // namespace EngineCore
}  // namespace Nalvora
