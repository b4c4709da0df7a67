// The dynamics controller's body shapes and their ODE body: shape records, the mass record and the geoms.
#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kLargestSize = SceneDynamicsManager::kLargestBodySize;
// A quarter turn, as the float the engine hands over.
constexpr dReal kQuarterTurn = static_cast<dReal>(1.5707964f);

bool IsBodySize(float size) { return std::fabs(size) > 0.0f && std::fabs(size) <= kLargestSize; }
bool IsBodyPosition(const Vector3& p) {
    return std::fabs(p.x) <= kLargestSize && std::fabs(p.y) <= kLargestSize && std::fabs(p.z) <= kLargestSize;
}

// A stored size as a geom takes it: its absolute value, at most the largest body size (records may bring
// anything finite).
dReal GeomSize(float size) { return static_cast<dReal>(std::fmin(std::fabs(size), kLargestSize)); }
// The same for the mass functions, which also need it above 0.
dReal MassSize(float size) {
    return static_cast<dReal>(std::fmax(std::fmin(std::fabs(size), kLargestSize), DYNController::kLeastMass));
}
dReal Clamped(float value) { return static_cast<dReal>(std::fmax(-kLargestSize, std::fmin(value, kLargestSize))); }

// The axis index held as a float: 0 x, 1 y, 2 z; anything else (from a record) counts as z, as the geom has it.
int AxisIndex(float stored) {
    if (!(stored >= 0.0f && stored < 3.0f)) return DYNController::kAxisZ;
    return static_cast<int>(stored);
}

// Turns a capsule geom, which lies along its own z axis, to the axis index.
void TurnCapsule(dGeomID geom, int axis) {
    dMatrix3 rotation;
    if (axis == DYNController::kAxisX) {
        dRFromAxisAndAngle(rotation, 0, 1, 0, kQuarterTurn);
    } else if (axis == DYNController::kAxisY) {
        dRFromAxisAndAngle(rotation, 1, 0, 0, kQuarterTurn);
    } else {
        return;
    }
    dGeomSetOffsetRotation(geom, rotation);
}

}  // namespace

bool DYNController::IsUsableMass(const dMass& mass) {
    if (!(mass.mass > 0) || !std::isfinite(mass.mass)) return false;
    for (int i = 0; i < 12; ++i) {
        if (!std::isfinite(mass.I[i])) return false;
    }
    // The library's own test of the inertia, which its mass check runs.
    return mass.c[0] == 0 && mass.c[1] == 0 && mass.c[2] == 0 && dIsPositiveDefinite(mass.I, 3) != 0;
}

// --- Shapes ---

void DYNController::DestroyJointsAndGeoms(bool destroyJoints, bool clearGeometries) {
    if (destroyJoints) DestroyAllJoints();
    const bool live = HasLiveBody();
    if (live) {
        // Joints kept (this controller's and those of others naming the owner) are made again with the next
        // body; left to the library they would hang on nothing.
        DetachJoints();
        for (dGeomID geom = dBodyGetFirstGeom(m_body); geom != nullptr; geom = dBodyGetFirstGeom(m_body)) {
            dGeomDestroy(geom);
        }
        dBodyDestroy(m_body);
    }
    m_body = nullptr;
    m_bodyWorld = nullptr;
    if (clearGeometries) {
        m_geometries.Clear();
        m_centerOfMass = Vector3();
    }
}

bool DYNController::CreateSphereBody(float radius) {
    if (!IsBodySize(radius)) return false;
    if (m_shape == kShapeSphere && m_shapeSize.x == radius) return true;
    DestroyJointsAndGeoms(true, true);
    m_shape = kShapeSphere;
    m_shapeSize.x = std::fabs(radius);
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

bool DYNController::CreateBoxBody(const Vector3& size) {
    if (!IsBodySize(size.x) || !IsBodySize(size.y) || !IsBodySize(size.z)) return false;
    if (m_shape == kShapeBox && size.x == m_shapeSize.x && size.y == m_shapeSize.y && size.z == m_shapeSize.z) {
        return true;
    }
    const Vector3 sides(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    DestroyJointsAndGeoms(true, true);
    m_shape = kShapeBox;
    m_shapeSize = sides;
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

bool DYNController::CreateCapsuleBody(float radius, float length, uint8_t axis) {
    if (!IsBodySize(radius) || !IsBodySize(length)) return false;
    const Vector3 sizes(std::fabs(radius), std::fabs(length), static_cast<float>(axis));
    // The stored axis compares by its low byte once truncated, as the record keeps it.
    const bool sameAxis = m_shapeSize.z >= 0.0f && m_shapeSize.z < 256.0f &&
                          static_cast<uint8_t>(static_cast<int>(m_shapeSize.z)) == axis;
    if (m_shape == kShapeCapsule && radius == m_shapeSize.x && length == m_shapeSize.y && sameAxis) {
        return true;
    }
    DestroyJointsAndGeoms(true, true);
    m_shape = kShapeCapsule;
    m_shapeSize = sizes;
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

void DYNController::CreateCompositeBody() {
    if (m_shape == kShapeComposite) return;
    DestroyJointsAndGeoms(true, true);
    m_shape = kShapeComposite;
}

bool DYNController::AddCompositeBodySphereGeometry(const Vector3& position, float radius) {
    if (m_shape != kShapeComposite || !IsBodySize(radius) || !IsBodyPosition(position)) return false;
    const Geometry geometry = {0, kGeometrySphere, Vector3(std::fabs(radius), 0.0f, 0.0f), position};
    return m_geometries.Add(geometry) != decltype(m_geometries)::kInvalidIndex;
}

bool DYNController::AddCompositeBodyBoxGeometry(const Vector3& position, const Vector3& size) {
    if (m_shape != kShapeComposite || !IsBodySize(size.x) || !IsBodySize(size.y) || !IsBodySize(size.z) ||
        !IsBodyPosition(position)) {
        return false;
    }
    const Geometry geometry = {0, kGeometryBox, Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)),
                               position};
    return m_geometries.Add(geometry) != decltype(m_geometries)::kInvalidIndex;
}

bool DYNController::AddCompositeBodyCapsuleGeometry(const Vector3& position, float radius, float length,
                                                    uint8_t axis) {
    if (m_shape != kShapeComposite || !IsBodySize(radius) || !IsBodySize(length) || !IsBodyPosition(position)) {
        return false;
    }
    const Geometry geometry = {0, kGeometryCapsule,
                               Vector3(std::fabs(radius), std::fabs(length), static_cast<float>(axis)), position};
    return m_geometries.Add(geometry) != decltype(m_geometries)::kInvalidIndex;
}

bool DYNController::FinalizeCompositeBody() {
    if (m_shape != kShapeComposite || m_geometries.IsEmpty()) return false;
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

bool DYNController::HasBuildableGeometry() const {
    for (const Geometry& geometry : m_geometries) {
        if (geometry.kind >= kGeometrySphere && geometry.kind <= kGeometryCapsule) return true;
    }
    return false;
}

// --- ODE body ---

bool DYNController::ComputeBodyMass(float total) {
    // An infinite total would give the library an infinite inertia.
    if (!std::isfinite(total)) return false;
    dMass& record = *m_bodyMass;
    const dReal mass = static_cast<dReal>(total);
    switch (m_shape) {
        case kShapeSphere:
            dMassSetSphereTotal(&record, mass, MassSize(m_shapeSize.x));
            break;
        case kShapeBox:
            dMassSetBoxTotal(&record, mass, MassSize(m_shapeSize.x), MassSize(m_shapeSize.y),
                             MassSize(m_shapeSize.z));
            break;
        case kShapeCapsule:
            dMassSetCapsuleTotal(&record, mass, AxisIndex(m_shapeSize.z) + 1, MassSize(m_shapeSize.x),
                                 MassSize(m_shapeSize.y));
            break;
        default: {
            // Each geometry weighs by its volume (density 1); the whole keeps their proportions.
            dMassSetZero(&record);
            for (const Geometry& geometry : m_geometries) {
                dMass part;
                dMassSetZero(&part);
                if (geometry.kind == kGeometryBox) {
                    dMassSetBox(&part, 1, MassSize(geometry.size.x), MassSize(geometry.size.y),
                                MassSize(geometry.size.z));
                } else if (geometry.kind == kGeometryCapsule) {
                    dMassSetCapsule(&part, 1, AxisIndex(geometry.size.z) + 1, MassSize(geometry.size.x),
                                    MassSize(geometry.size.y));
                } else if (geometry.kind == kGeometrySphere) {
                    dMassSetSphere(&part, 1, MassSize(geometry.size.x));
                } else {
                    continue;
                }
                dMassTranslate(&part, Clamped(geometry.position.x), Clamped(geometry.position.y),
                               Clamped(geometry.position.z));
                dMassAdd(&record, &part);
            }
            m_centerOfMass = Vector3(static_cast<float>(record.c[0]), static_cast<float>(record.c[1]),
                                     static_cast<float>(record.c[2]));
            dMassTranslate(&record, -record.c[0], -record.c[1], -record.c[2]);
            // Subtracting a centre from itself gives exact zeros; the library insists on them.
            record.c[0] = record.c[1] = record.c[2] = 0;
            if (record.mass > 0) dMassAdjust(&record, mass);
            break;
        }
    }
    if (IsUsableMass(record)) return true;
    // Sizes far apart in scale can round the inertia away: a sphere of the total mass stands in.
    dMassSetSphereTotal(&record, mass, 1);
    return IsUsableMass(record);
}

void DYNController::CreateGeoms(dSpaceID space) {
    const auto attach = [this](dGeomID geom) {
        if (geom == nullptr) return false;
        dGeomSetBody(geom, m_body);
        dGeomSetData(geom, m_owner);
        return true;
    };
    switch (m_shape) {
        case kShapeSphere:
            attach(dCreateSphere(space, GeomSize(m_shapeSize.x)));
            break;
        case kShapeBox:
            attach(dCreateBox(space, GeomSize(m_shapeSize.x), GeomSize(m_shapeSize.y), GeomSize(m_shapeSize.z)));
            break;
        case kShapeCapsule: {
            dGeomID geom = dCreateCapsule(space, GeomSize(m_shapeSize.x), GeomSize(m_shapeSize.y));
            if (attach(geom)) TurnCapsule(geom, AxisIndex(m_shapeSize.z));
            break;
        }
        default:
            for (const Geometry& geometry : m_geometries) {
                dGeomID geom = nullptr;
                if (geometry.kind == kGeometryBox) {
                    geom = dCreateBox(space, GeomSize(geometry.size.x), GeomSize(geometry.size.y),
                                      GeomSize(geometry.size.z));
                } else if (geometry.kind == kGeometryCapsule) {
                    geom = dCreateCapsule(space, GeomSize(geometry.size.x), GeomSize(geometry.size.y));
                } else if (geometry.kind == kGeometrySphere) {
                    geom = dCreateSphere(space, GeomSize(geometry.size.x));
                }
                if (!attach(geom)) continue;
                if (geometry.kind == kGeometryCapsule) TurnCapsule(geom, AxisIndex(geometry.size.z));
                dGeomSetOffsetPosition(geom, Clamped(geometry.position.x) - m_centerOfMass.x,
                                       Clamped(geometry.position.y) - m_centerOfMass.y,
                                       Clamped(geometry.position.z) - m_centerOfMass.z);
            }
            break;
    }
    for (dGeomID geom = dBodyGetFirstGeom(m_body); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        dGeomSetCategoryBits(geom, m_collisionCategoryBits);
        dGeomSetCollideBits(geom, m_collisionMaskBits);
    }
}

bool DYNController::BuildBody(dWorldID world, dSpaceID space) {
    if ((m_dirtyFlags & kDYNDirtyBody) == 0) return false;
    m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyBody);
    if (HasLiveBody() || m_shape == kShapeNone || m_shape > kShapeComposite || world == nullptr ||
        space == nullptr) {
        return false;
    }
    if (m_shape == kShapeComposite && !HasBuildableGeometry()) {
        // Nothing to weigh or to collide: the library would be handed a zero mass.
        Log::WarningF(kLogCategoryNone, "DYNController: composite body of object %u has no geometry: no body built",
                      m_owner != nullptr ? m_owner->GetID() : 0u);
        return false;
    }
    m_body = dBodyCreate(world);
    if (m_body == nullptr) return false;
    m_bodyWorld = world;
    m_bodyWorldSerial = 0;
    // The world that owns the body, known by its manager's serial.
    if (void* data = dWorldGetData(world)) m_bodyWorldSerial = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    dBodySetPosition(m_body, 0, 0, 0);
    dBodySetForce(m_body, 0, 0, 0);
    dBodySetTorque(m_body, 0, 0, 0);
    dBodySetLinearVel(m_body, 0, 0, 0);
    dBodySetAngularVel(m_body, 0, 0, 0);
    dBodySetMaxAngularSpeed(m_body, 999.0);
    dBodySetData(m_body, this);
    if (m_bodyMass != nullptr) {
        const bool infinite = m_mass == kInfiniteMass;
        const float total = infinite ? 1.0f : std::fmax(m_mass, kLeastMass);
        if (ComputeBodyMass(total)) dBodySetMass(m_body, m_bodyMass);
        if (infinite || HasOption(kDYNOptionKinematic)) dBodySetKinematic(m_body);
    }
    CreateGeoms(space);
    // Every setting is pushed into the new body at this frame.
    m_dirtyFlags |= kAllSettingsDirty;
    m_displayPosition = Vector3(1e30f, 1e30f, 1e30f);
    m_displayRotation = Quaternion(0, 0, 0, 0);
    SyncToBody();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
