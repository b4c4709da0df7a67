// The dynamics controller's body, settings, joints and physics frame.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kAllSettingsDirty = 0xF9FFFFFFu;
constexpr float kChanged = 1e-6f;

bool IsBodySize(float size) {
    return std::fabs(size) > 0.0f && std::fabs(size) <= SceneDynamicsManager::kLargestBodySize;
}
bool Differs(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) >= kChanged || std::fabs(a.y - b.y) >= kChanged || std::fabs(a.z - b.z) >= kChanged;
}

bool Differs(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x - b.x) >= kChanged || std::fabs(a.y - b.y) >= kChanged || std::fabs(a.z - b.z) >= kChanged ||
           std::fabs(a.w - b.w) >= kChanged;
}

Quaternion FromLibrary(const dReal* q) {
    return Quaternion(static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
                      static_cast<float>(-q[0]));
}

}  // namespace

DYNController::DYNController()
    : m_owner(nullptr),
      m_dirtyFlags(kAllSettingsDirty),
      m_options(kDYNOptionRotations | kDYNOptionGravity),
      m_shape(kShapeNone),
      m_framesWithoutStep(0),
      m_mass(75.0f),
      m_friction(1.0f),
      m_softness(0.00001f),
      m_bounce(0.0f),
      m_bounceThreshold(0.0f),
      m_shapeSize(1.0f, 1.0f, 1.0f),
      m_timeSinceLastCollision(0.0f),
      m_body(nullptr),
      m_bodyWorld(nullptr),
      m_bodyWorldSerial(0) {}

DYNController::~DYNController() { DestroyJointsAndBody(); }

// --- Settings ---

void DYNController::SetOption(uint16_t option, bool on, uint32_t dirtyBit) {
    m_options = static_cast<uint16_t>(on ? (m_options | option) : (m_options & ~option));
    m_dirtyFlags |= dirtyBit;
}

void DYNController::SetValue(float& field, float value, uint32_t dirtyBit) {
    field = value;
    m_dirtyFlags |= dirtyBit;
}

void DYNController::SetLinearVelocity(const Vector3& velocity) {
    if (!SceneDynamicsManager::IsUsableAcceleration(velocity)) return;
    m_linearVelocity = velocity;
    m_dirtyFlags |= kDYNDirtyLinearVelocity;
}

void DYNController::SetAngularVelocity(const Vector3& velocity) {
    if (!SceneDynamicsManager::IsUsableAcceleration(velocity)) return;
    m_angularVelocity = velocity;
    m_dirtyFlags |= kDYNDirtyAngularVelocity;
}

bool DYNController::SetMass(float mass) {
    if (!std::isfinite(mass) || !(mass > 0.0f)) return false;
    m_mass = mass;
    // The body is rebuilt with the new mass.
    if (m_shape != kShapeNone) {
        DestroyJointsAndBody();
        m_dirtyFlags |= kDYNDirtyBody;
    }
    return true;
}

// --- Body ---

bool DYNController::HasLiveBody() {
    if (m_body != nullptr && !SceneDynamicsManager::IsWorldAlive(m_bodyWorld, m_bodyWorldSerial)) {
        // The world took the body and its joints with it; the geometries went with its space.
        m_body = nullptr;
        m_bodyWorld = nullptr;
        for (Joint& joint : m_joints) joint.joint = nullptr;
        if (m_shape != kShapeNone) m_dirtyFlags |= kDYNDirtyBody;
        if (!m_joints.IsEmpty()) m_dirtyFlags |= kDYNDirtyJoints;
    }
    return m_body != nullptr;
}

dBodyID DYNController::GetBody() { return HasLiveBody() ? m_body : nullptr; }

void DYNController::DestroyJointsAndBody() {
    const bool live = HasLiveBody();
    for (Joint& joint : m_joints) {
        if (live && joint.joint != nullptr) dJointDestroy(joint.joint);
        joint.joint = nullptr;
    }
    if (live) {
        for (dGeomID geom = dBodyGetFirstGeom(m_body); geom != nullptr; geom = dBodyGetFirstGeom(m_body)) {
            dGeomDestroy(geom);
        }
        dBodyDestroy(m_body);
    }
    m_body = nullptr;
    m_bodyWorld = nullptr;
}

bool DYNController::CreateSphereBody(float radius) {
    if (!IsBodySize(radius)) return false;
    if (m_shape == kShapeSphere && m_shapeSize.x == std::fabs(radius)) return true;
    DestroyJointsAndBody();
    m_joints.Clear();
    m_shape = kShapeSphere;
    m_shapeSize.x = std::fabs(radius);
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

bool DYNController::CreateBoxBody(const Vector3& size) {
    if (!IsBodySize(size.x) || !IsBodySize(size.y) || !IsBodySize(size.z)) return false;
    const Vector3 sides(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    if (m_shape == kShapeBox && !Differs(sides, m_shapeSize)) return true;
    DestroyJointsAndBody();
    m_joints.Clear();
    m_shape = kShapeBox;
    m_shapeSize = sides;
    m_dirtyFlags |= kDYNDirtyBody;
    return true;
}

bool DYNController::BuildBody(dWorldID world, dSpaceID space) {
    if ((m_dirtyFlags & kDYNDirtyBody) == 0) return false;
    m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyBody);
    if (HasLiveBody() || m_shape == kShapeNone || world == nullptr || space == nullptr) return false;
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
    dMass mass;
    dMassSetZero(&mass);
    dGeomID geom;
    if (m_shape == kShapeSphere) {
        dMassSetSphereTotal(&mass, m_mass, m_shapeSize.x);
        geom = dCreateSphere(space, m_shapeSize.x);
    } else {
        dMassSetBoxTotal(&mass, m_mass, m_shapeSize.x, m_shapeSize.y, m_shapeSize.z);
        geom = dCreateBox(space, m_shapeSize.x, m_shapeSize.y, m_shapeSize.z);
    }
    dBodySetMass(m_body, &mass);
    if (geom != nullptr) {
        dGeomSetBody(geom, m_body);
        dGeomSetData(geom, m_owner);
    }
    // Every setting is pushed into the new body at this frame.
    m_dirtyFlags |= kAllSettingsDirty;
    m_displayPosition = Vector3(1e30f, 1e30f, 1e30f);
    m_displayRotation = Quaternion(0, 0, 0, 0);
    SyncToBody();
    return true;
}

bool DYNController::CreateHingeJoint(Object* other) {
    if (other == nullptr || other == m_owner || other->GetDYNController() == nullptr) return false;
    if (other->GetHandle() == 0) return false;
    const Joint joint = {other->GetHandle(), nullptr};
    if (m_joints.Add(joint) == decltype(m_joints)::kInvalidIndex) return false;
    m_dirtyFlags |= kDYNDirtyJoints;
    return true;
}

void DYNController::BuildJoints(dWorldID world) {
    if (world == nullptr || !HasLiveBody()) return;
    uint32_t i = 0;
    while (i < m_joints.GetCount()) {
        Joint& joint = m_joints[i];
        const Object* otherObject = ObjectHandleTable::Resolve(joint.otherHandle);
        if (otherObject == nullptr) {
            // The other object is gone; its body's destruction left the joint attached to nothing.
            if (joint.joint != nullptr) dJointDestroy(joint.joint);
            m_joints.RemoveAt(i);
            continue;
        }
        ++i;
        DYNController* other = otherObject->GetDYNController();
        dBodyID otherBody = other != nullptr ? other->GetBody() : nullptr;
        if (joint.joint != nullptr || otherBody == nullptr) continue;
        joint.joint = dJointCreateHinge(world, nullptr);
        if (joint.joint == nullptr) continue;
        dJointAttach(joint.joint, m_body, otherBody);
        const dReal* at = dBodyGetPosition(m_body);
        dJointSetHingeAnchor(joint.joint, at[0], at[1], at[2]);
        dJointSetHingeAxis(joint.joint, 0, 1, 0);
    }
    m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyJoints);
}

// --- Physics frame ---

void DYNController::SyncToBody() {
    if (!HasLiveBody() || m_owner == nullptr) return;
    const Transform& transform = m_owner->GetTransform();
    const Vector3 p = transform.GetTranslation(kGlobalSpace);
    if (SceneDynamicsManager::IsWithinWorld(p) && Differs(p, m_displayPosition)) {
        dBodySetPosition(m_body, p.x, p.y, p.z);
        m_displayPosition = m_currentPosition = m_previousPosition = p;
    }
    const Quaternion r = transform.GetRotation(kGlobalSpace);
    if (Differs(r, m_displayRotation)) {
        dQuaternion q;
        SceneDynamicsManager::ToLibraryRotation(r, q);
        dBodySetQuaternion(m_body, q);
        m_displayRotation = m_currentRotation = m_previousRotation = r;
    }
}

void DYNController::ApplyDirtySettings(float frameTime) {
    if (HasLiveBody() && m_dirtyFlags != 0) {
        const uint32_t dirty = m_dirtyFlags;
        if (dirty & kDYNDirtyCollisionsEnabled) {
            for (dGeomID geom = dBodyGetFirstGeom(m_body); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
                if (HasOption(kDYNOptionCollisions)) {
                    dGeomEnable(geom);
                } else {
                    dGeomDisable(geom);
                }
            }
        }
        if (dirty & kDYNDirtyGravityEnabled) dBodySetGravityMode(m_body, HasOption(kDYNOptionGravity) ? 1 : 0);
        if (dirty & kDYNDirtyRotationsEnabled) {
            const bool rotations = HasOption(kDYNOptionRotations);
            dBodySetGyroscopicMode(m_body, rotations ? 1 : 0);
            dBodySetMaxAngularSpeed(m_body, rotations ? 999.0 : 0.0);
        }
        if (dirty & kDYNDirtyLinearVelocity) {
            if (HasOption(kDYNOptionDynamics) && Differs(m_linearVelocity, Vector3())) dBodyEnable(m_body);
            dBodySetLinearVel(m_body, m_linearVelocity.x, m_linearVelocity.y, m_linearVelocity.z);
        }
        if (dirty & kDYNDirtyAngularVelocity) {
            if (HasOption(kDYNOptionDynamics) && Differs(m_angularVelocity, Vector3())) dBodyEnable(m_body);
            dBodySetAngularVel(m_body, m_angularVelocity.x, m_angularVelocity.y, m_angularVelocity.z);
        }
        if (dirty & kDYNDirtyDynamicsEnabled) {
            if (HasOption(kDYNOptionDynamics)) {
                dBodyEnable(m_body);
                dBodySetDynamic(m_body);
            } else {
                dBodyDisable(m_body);
                dBodySetKinematic(m_body);
            }
        }
        if (dirty & kDYNDirtyIdle) {
            if (HasOption(kDYNOptionDynamics) && !HasOption(kDYNOptionIdle)) {
                dBodyEnable(m_body);
            } else {
                dBodyDisable(m_body);
            }
        }
        SyncToBody();
        m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyTransform);
    }
    m_timeSinceLastCollision += frameTime;
    m_lastContacts.RemoveAll(false);
    m_pendingContacts.RemoveAll(false);
}

void DYNController::PreStep(float /*step*/) {
    if (HasLiveBody() && !HasOption(kDYNOptionDynamics)) {
        dBodySetForce(m_body, 0, 0, 0);
        dBodySetTorque(m_body, 0, 0, 0);
        dBodySetLinearVel(m_body, 0, 0, 0);
        dBodySetAngularVel(m_body, 0, 0, 0);
    }
    m_framesWithoutStep = 0;
    m_pendingContacts.RemoveAll(false);
}

void DYNController::SyncFromBody() {
    if (m_owner == nullptr) return;
    const Transform& transform = m_owner->GetTransform();
    if (!HasLiveBody() || !HasOption(kDYNOptionDynamics) || !dBodyIsEnabled(m_body)) {
        m_currentPosition = transform.GetTranslation(kGlobalSpace);
        m_currentRotation = transform.GetRotation(kGlobalSpace);
        return;
    }
    m_previousPosition = m_currentPosition;
    m_previousRotation = m_currentRotation;
    m_currentRotation =
        HasOption(kDYNOptionRotations) ? FromLibrary(dBodyGetQuaternion(m_body)) : transform.GetRotation(kGlobalSpace);
    const dReal* p = dBodyGetPosition(m_body);
    m_currentPosition = Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

void DYNController::PostStep(float /*step*/) {
    const bool live = HasLiveBody();
    if (live) {
        m_options = static_cast<uint16_t>(dBodyIsEnabled(m_body) ? (m_options & ~kDYNOptionIdle)
                                                                  : (m_options | kDYNOptionIdle));
    }
    if (!live || !HasOption(kDYNOptionDynamics) || !dBodyIsEnabled(m_body)) {
        m_linearVelocity = m_angularVelocity = Vector3();
    } else {
        // A step that overflowed or left the world's reach (a huge gravity or force) would leave the library
        // values it cannot collide: the body goes back to its last pose, at rest.
        const dReal* at = dBodyGetPosition(m_body);
        const dReal* speed = dBodyGetLinearVel(m_body);
        const dReal* spin = dBodyGetAngularVel(m_body);
        const dReal bound = SceneDynamicsManager::kWorldBound;
        bool finite = true;
        for (int i = 0; i < 3; ++i) {
            finite = finite && std::fabs(at[i]) <= bound && std::isfinite(speed[i]) && std::isfinite(spin[i]);
        }
        if (!finite) {
            dBodySetPosition(m_body, m_currentPosition.x, m_currentPosition.y, m_currentPosition.z);
            dQuaternion q;
            SceneDynamicsManager::ToLibraryRotation(m_currentRotation, q);
            dBodySetQuaternion(m_body, q);
            dBodySetLinearVel(m_body, 0, 0, 0);
            dBodySetAngularVel(m_body, 0, 0, 0);
            dBodySetForce(m_body, 0, 0, 0);
            dBodySetTorque(m_body, 0, 0, 0);
        }
        const dReal* v = dBodyGetLinearVel(m_body);
        m_linearVelocity = Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        if (HasOption(kDYNOptionRotations)) {
            const dReal* w = dBodyGetAngularVel(m_body);
            m_angularVelocity = Vector3(static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]));
        }
        SyncFromBody();
    }
    if (!m_pendingContacts.IsEmpty()) {
        m_lastContacts.RemoveAll(false);
        for (const Contact& contact : m_pendingContacts) m_lastContacts.Add(contact);
        m_pendingContacts.RemoveAll(false);
    }
}

void DYNController::InterpolatePose(float factor) {
    const bool moving = HasLiveBody() && HasOption(kDYNOptionDynamics) && dBodyIsEnabled(m_body) && m_owner != nullptr;
    if (!moving) {
        m_displayPosition = m_currentPosition;
        m_displayRotation = m_currentRotation;
    } else {
        const float t = std::isfinite(factor) ? std::fmin(std::fmax(factor, 0.0f), 1.0f) : 0.0f;
        Transform& transform = m_owner->GetTransform();
        if (HasOption(kDYNOptionRotations)) {
            const Quaternion& a = m_previousRotation;
            Quaternion b = m_currentRotation;
            float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            if (d < 0.0f) {
                b = Quaternion(-b.x, -b.y, -b.z, -b.w);
                d = -d;
            }
            float wa = 1.0f - t;
            float wb = t;
            if (1.0f - d > 1e-6f) {
                const float theta = std::acos(std::fmin(d, 1.0f));
                const float s = std::sin(theta);
                wa = std::sin((1.0f - t) * theta) / s;
                wb = std::sin(t * theta) / s;
            }
            m_displayRotation =
                Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
            transform.SetRotation(m_displayRotation, kGlobalSpace);
        } else {
            m_displayRotation = m_currentRotation;
        }
        m_displayPosition = m_previousPosition + (m_currentPosition - m_previousPosition) * t;
        transform.SetTranslation(m_displayPosition, kGlobalSpace);
    }
    m_dirtyFlags = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
