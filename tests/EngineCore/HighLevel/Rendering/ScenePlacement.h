// Placing objects of a hand-made scene, for the renderer tests and the rendering benchmarks: a rotation that looks
// along a direction, and an object made visible at a position and rotation with its transform and bounds brought
// up to date.
#pragma once

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace ScenePlacement {

// The rotation whose negated Z axis is the unit direction (its Y axis chosen off that direction).
inline Nalvora::EngineCore::Quaternion LookingAlong(const Nalvora::EngineCore::Vector3& direction) {
    using namespace Nalvora::EngineCore;
    const Vector3 z = Normalized(-direction);
    const Vector3 up = std::fabs(z.y) > 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 x = Normalized(Cross(up, z));
    Quaternion q;
    q.SetFromAxes(x, Cross(z, x), z);
    return q;
}

// The object made visible at the global position and rotation, its transform and bounding box updated.
inline void Place(Nalvora::EngineCore::Object* object, const Nalvora::EngineCore::Vector3& position,
                  const Nalvora::EngineCore::Quaternion& rotation) {
    using namespace Nalvora::EngineCore;
    object->SetFlags(object->GetFlags() | kObjectVisible);
    object->GetTransform().SetTranslation(position, kGlobalSpace);
    object->GetTransform().SetRotation(rotation, kGlobalSpace);
    object->GetTransform().Update();
    object->UpdateBoundingBox();
}

}  // namespace ScenePlacement
