// One animated property of a node (translation, rotation, scale or another kind): a single key curve.
//
// Memory contract: the track is its curve (see AnimCurve.h); tracks live by value in a channel's tables.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Animation/AnimCurve.h"

namespace Nalvora {
namespace EngineCore {

// The key of a channel's track tables; kinds up to 15 can be stored, only these three are used.
enum AnimTrackKind : uint32_t {
    kAnimTrackTranslation = 1,  // kAnimCurveVector3 keys
    kAnimTrackRotation    = 2,  // kAnimCurveQuaternion keys
    kAnimTrackScale       = 3,  // kAnimCurveVector3 keys
};

class AnimTrack {
public:
    AnimCurve& GetCurve() { return m_curve; }
    const AnimCurve& GetCurve() const { return m_curve; }

    // The curve section of the anim clip file.
    bool Read(File& file, uint8_t version) { return m_curve.Read(file, version); }
    bool Write(File& file, bool pack) const { return m_curve.Write(file, pack); }

private:
    AnimCurve m_curve;
};

}  // namespace EngineCore
}  // namespace Nalvora
