// The dynamics controller's life, settings, joints and physics frame.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Ties one scene object to one rigid body of the ODE library. Setters only store values and raise
// dirty bits; ApplyDirtySettings pushes them to the body and carries over an object moved from
// outside. Around each physics step, PreStep turns gathered forces and impulses into library
// forces, and PostStep reads the motion back, then damps, limits and confines it. InterpolatePose
// finally places the object between the last two stepped poses and clears the frame's forces and
// dirty bits. The physics world can go away before the controller does, so code reaches the body
// only after HasLiveBody has confirmed it.
constexpr float kChanged = 1e-6f;
// A linear speed limit at or above this one limits nothing.
constexpr float kNoSpeedLimit = 9999.0f;
const Quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Compares axis by axis with a small tolerance. A NaN component fails its comparison and so counts
// as unchanged.
bool Differs(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) >= kChanged || std::fabs(a.y - b.y) >= kChanged || std::fabs(a.z - b.z) >= kChanged;
}

bool Differs(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x - b.x) >= kChanged || std::fabs(a.y - b.y) >= kChanged || std::fabs(a.z - b.z) >= kChanged ||
           std::fabs(a.w - b.w) >= kChanged;
}

// The library stores w first, the engine last, and w changes sign because the two turn in opposite
// senses. The library's identity (1, 0, 0, 0) becomes (0, 0, 0, -1), which is the same rotation as
// the engine's identity.
Quaternion FromLibrary(const dReal* q) {
    return Quaternion(static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
                      static_cast<float>(-q[0]));
}

}  // namespace

DYNController* DYNController::s_firstLive = nullptr;

// Starts with no body and with the settings marked dirty, so that a body made later receives them.
// The new controller becomes the head of the list of live ones; m_nextLive has already taken the
// old head in the initialiser list.
DYNController::DYNController()
    : m_owner(nullptr),
      m_dirtyFlags(kAllSettingsDirty),
      m_options(kDYNOptionRotations | kDYNOptionGravity),
      m_shape(kShapeNone),
      m_framesWithoutStep(0),
      m_collisionCategoryBits(1),
      m_collisionMaskBits(1),
      m_autoIdleLinearThreshold(0.01f),
      m_autoIdleAngularThreshold(0.01f),
      m_autoIdleTime(0.1f),
      m_mass(75.0f),
      m_friction(1.0f),
      m_softness(0.00001f),
      m_bounce(0.0f),
      m_bounceThreshold(0.0f),
      m_linearDamping(0.01f, 0.01f, 0.01f),
      m_angularDamping(0.01f, 0.01f, 0.01f),
      m_shapeSize(1.0f, 1.0f, 1.0f),
      m_linearSpeedLimit(9999.0f),
      m_angularSpeedLimit(999.0f),
      m_previousRotation(kIdentity),
      m_currentRotation(kIdentity),
      m_displayRotation(kIdentity),
      m_guardBox(Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)),
      m_timeSinceLastCollision(0.0f),
      m_body(nullptr),
      m_bodyMass(static_cast<dMass*>(Q3V_ALLOC(sizeof(dMass), kMemoryTagDynamics))),
      m_bodyWorld(nullptr),
      m_bodyWorldSerial(0),
      m_previousLive(nullptr),
      m_nextLive(s_firstLive) {
    // The allocation may fail, which is why other uses of the mass record test it for null. A
    // zeroed record has a mass of 0, and ApplyDirtySettings does not push such a record.
    if (m_bodyMass != nullptr) dMassSetZero(m_bodyMass);
    if (s_firstLive != nullptr) s_firstLive->m_previousLive = this;
    s_firstLive = this;
}

// Takes down joints and geometries first, then frees the mass record with the same size and tag it
// was allocated with, and unlinks itself. A controller without a predecessor is the list's head,
// so the head moves on to the next one.
DYNController::~DYNController() {
    DestroyJointsAndGeoms(true, true);
    if (m_bodyMass != nullptr) Memory::Free(m_bodyMass, sizeof(dMass), kMemoryTagDynamics);
    if (m_previousLive != nullptr) {
        m_previousLive->m_nextLive = m_nextLive;
    } else {
        s_firstLive = m_nextLive;
    }
    if (m_nextLive != nullptr) m_nextLive->m_previousLive = m_previousLive;
}

// --- Settings ---

void DYNController::SetOption(uint16_t option, bool on, uint32_t dirtyBit) {
    m_options = static_cast<uint16_t>(on ? (m_options | option) : (m_options & ~option));
    m_dirtyFlags |= dirtyBit;
}

// fmax gives the other value for a NaN: NaN stores 0, an infinity is kept (the places that read these values
// take a value that is not finite as none, or as no limit).
void DYNController::SetPositive(float& field, float value, uint32_t dirtyBit) {
    field = std::fmax(0.0f, value);
    m_dirtyFlags |= dirtyBit;
}

void DYNController::SetPositive(Vector3& field, float x, float y, float z, uint32_t dirtyBit) {
    field = Vector3(std::fmax(0.0f, x), std::fmax(0.0f, y), std::fmax(0.0f, z));
    m_dirtyFlags |= dirtyBit;
}

// A NaN or an infinity leaves the old value and the dirty bits as they were. Negative numbers
// pass: ApplyDirtySettings raises a negative idle time to 0 when pushing it.
void DYNController::SetFinite(float& field, float value, uint32_t dirtyBit) {
    if (!std::isfinite(value)) return;
    field = value;
    m_dirtyFlags |= dirtyBit;
}

// The infinite mass is a request to become kinematic and leaves m_mass alone, so
// SetKinematic(false) later brings the former mass back. Any other value is stored, at least 0,
// and ends the kinematic state. The kinematic dirty bit goes up only when that state really
// changes.
void DYNController::SetMass(float mass) {
    if (mass == kInfiniteMass) {
        if (!HasOption(kDYNOptionKinematic)) {
            m_options |= kDYNOptionKinematic;
            m_dirtyFlags |= kDYNDirtyKinematic;
        }
        return;
    }
    m_mass = std::fmax(0.0f, mass);
    m_dirtyFlags |= kDYNDirtyMass;
    if (HasOption(kDYNOptionKinematic)) {
        m_options &= static_cast<uint16_t>(~kDYNOptionKinematic);
        m_dirtyFlags |= kDYNDirtyKinematic;
    }
}

void DYNController::SetKinematic(bool kinematic) {
    if (kinematic == HasOption(kDYNOptionKinematic)) return;
    SetOption(kDYNOptionKinematic, kinematic, kDYNDirtyKinematic);
}

void DYNController::SetAutoIdleLinearThreshold(float value) {
    SetFinite(m_autoIdleLinearThreshold, value, kDYNDirtyAutoIdleLinearThreshold);
}

void DYNController::SetAutoIdleAngularThreshold(float value) {
    SetFinite(m_autoIdleAngularThreshold, value, kDYNDirtyAutoIdleAngularThreshold);
}

void DYNController::SetAutoIdleTime(float value) { SetFinite(m_autoIdleTime, value, kDYNDirtyAutoIdleTime); }

// A bit from 16 on lies outside the 16-bit word: the word stays, the dirty bit is raised all the same.
void DYNController::SetCollisionCategoryBit(uint32_t bit, bool on) {
    // Bit 3 gives the mask 8, so a word of 1 becomes 9 when it is switched on.
    const uint16_t mask = bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
    m_collisionCategoryBits = static_cast<uint16_t>(on ? (m_collisionCategoryBits | mask) : (m_collisionCategoryBits & ~mask));
    m_dirtyFlags |= kDYNDirtyCollisionBits;
}

void DYNController::SetCollisionMaskBit(uint32_t bit, bool on) {
    const uint16_t mask = bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
    m_collisionMaskBits = static_cast<uint16_t>(on ? (m_collisionMaskBits | mask) : (m_collisionMaskBits & ~mask));
    m_dirtyFlags |= kDYNDirtyCollisionBits;
}

void DYNController::SetGuardBox(const Vector3& minimum, const Vector3& maximum) {
    if (!SceneDynamicsManager::IsFinite(minimum) || !SceneDynamicsManager::IsFinite(maximum)) return;
    m_guardBox = Box(minimum, maximum);
    m_dirtyFlags |= kDYNDirtyGuardBox;
}

void DYNController::SetOffset(const Vector3& offset) {
    // No dirty bit goes up: BodyOrigin reads the offset afresh whenever it is called.
    if (SceneDynamicsManager::IsFinite(offset)) m_offset = offset;
}

// Only stores the request; the body gets it in ApplyDirtySettings. PostStep later overwrites the
// field with the velocity the body really has, so it serves as both input and result.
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

// --- Lifecycle ---

bool DYNController::CopyFrom(const DYNController* other) {
    if (other == nullptr) return false;
    // The geometry list is emptied before the other's is read, so a copy from itself would lose it
    // without this return.
    if (other == this) return true;
    // The body of the old shape would otherwise stay: BuildBody keeps a body it finds.
    DestroyJointsAndGeoms(false, false);
    m_shape = other->m_shape;
    m_shapeSize = other->m_shapeSize;
    m_offset = other->m_offset;
    m_options = other->m_options;
    m_collisionCategoryBits = other->m_collisionCategoryBits;
    m_collisionMaskBits = other->m_collisionMaskBits;
    m_mass = other->m_mass;
    m_friction = other->m_friction;
    m_softness = other->m_softness;
    m_bounce = other->m_bounce;
    m_bounceThreshold = other->m_bounceThreshold;
    m_linearDamping = other->m_linearDamping;
    m_angularDamping = other->m_angularDamping;
    m_linearSpeedLimit = other->m_linearSpeedLimit;
    m_angularSpeedLimit = other->m_angularSpeedLimit;
    m_autoIdleLinearThreshold = other->m_autoIdleLinearThreshold;
    m_autoIdleAngularThreshold = other->m_autoIdleAngularThreshold;
    m_autoIdleTime = other->m_autoIdleTime;
    m_guardBox = other->m_guardBox;
    m_geometries.RemoveAll(false);
    const uint32_t wanted = other->m_geometries.GetCount();
    // Grow takes the number of places to add, not the wanted total: with room for 2 and 5 wanted,
    // it is asked for 3.
    if (m_geometries.GetCapacity() < wanted) m_geometries.Grow(wanted - m_geometries.GetCapacity());
    for (const Geometry& geometry : other->m_geometries) m_geometries.Add(geometry);
    m_centerOfMass = other->m_centerOfMass;
    m_dirtyFlags = 0xFFFFFFFFu;
    return true;
}

// Clears motion, gathered forces and the remembered poses, and takes down the body. Mass, shape
// and the other settings stay, with their dirty bits raised for the next body.
bool DYNController::Reset() {
    m_linearVelocity = m_angularVelocity = Vector3();
    m_linearImpulse = m_angularImpulse = Vector3();
    m_force = m_torque = Vector3();
    m_previousPosition = m_currentPosition = m_displayPosition = Vector3();
    m_previousRotation = m_currentRotation = m_displayRotation = kIdentity;
    m_dirtyFlags = 0xFFFFFFFFu;
    m_framesWithoutStep = 0;
    DestroyJointsAndGeoms(false, false);
    return true;
}

// --- Body ---

bool DYNController::HasLiveBody() {
    if (m_body != nullptr && !SceneDynamicsManager::IsWorldAlive(m_bodyWorld, m_bodyWorldSerial)) {
        // The world took the body and its joints with it; the geometries went with its space.
        m_body = nullptr;
        m_bodyWorld = nullptr;
        for (uint32_t i = 0; i < m_joints.GetCount(); ++i) m_joints.GetValueAt(i).joint = nullptr;
        if (m_shape != kShapeNone) m_dirtyFlags |= kDYNDirtyBody;
        if (m_joints.GetCount() > 0) m_dirtyFlags |= kDYNDirtyJoints;
    }
    return m_body != nullptr;
}

dBodyID DYNController::GetBody() { return HasLiveBody() ? m_body : nullptr; }

// --- Physics frame ---

Vector3 DYNController::BodyOrigin(bool translation) const {
    Vector3 origin = m_offset;
    if (m_shape == kShapeComposite) origin += m_centerOfMass;
    if (m_owner != nullptr) m_owner->GetTransform().LocalToGlobal(origin, translation, true, false, true);
    return origin;
}

void DYNController::SyncToBody() {
    if (!HasLiveBody() || m_owner == nullptr) return;
    const Transform& transform = m_owner->GetTransform();
    const Vector3 p = transform.GetTranslation(kGlobalSpace);
    // The display pose is the one last given to the object by interpolation, so a difference means
    // that something else has moved it.
    if (Differs(p, m_displayPosition)) {
        const Vector3 at = BodyOrigin(true);
        // A place outside the world is not passed on, and the remembered poses stay, so the
        // difference is found again at the next call.
        if (SceneDynamicsManager::IsWithinWorld(at)) {
            dBodySetPosition(m_body, at.x, at.y, at.z);
            // Setting all three poses makes the object jump: otherwise interpolation would sweep
            // it from the old place to the new one.
            m_displayPosition = m_currentPosition = m_previousPosition = p;
        }
    }
    const Quaternion r = transform.GetRotation(kGlobalSpace);
    if (Differs(r, m_displayRotation)) {
        dQuaternion q;
        SceneDynamicsManager::ToLibraryRotation(r, q);
        dBodySetQuaternion(m_body, q);
        m_displayRotation = m_currentRotation = m_previousRotation = r;
    }
}

// Pushes raised settings to the live body in a fixed order: later blocks correct what earlier
// library calls disturb. Without a body the bits stay raised, while the contact timer and lists
// are handled all the same.
void DYNController::ApplyDirtySettings(float frameTime) {
    if (HasLiveBody()) {
        // A local copy, because the mass and kinematic blocks add a bit to it that makes the
        // dynamics block below run as well.
        uint32_t dirty = m_dirtyFlags;
        const bool dynamics = HasOption(kDYNOptionDynamics);
        if (dirty & kDYNDirtyAutoIdleEnabled) dBodySetAutoDisableFlag(m_body, HasOption(kDYNOptionAutoIdle) ? 1 : 0);
        if (dirty & kDYNDirtyAutoIdleLinearThreshold) {
            dBodySetAutoDisableLinearThreshold(m_body, m_autoIdleLinearThreshold);
        }
        if (dirty & kDYNDirtyAutoIdleAngularThreshold) {
            dBodySetAutoDisableAngularThreshold(m_body, m_autoIdleAngularThreshold);
        }
        if (dirty & kDYNDirtyAngularSpeedLimit) {
            // A limit of 0 is how rotations are held off: the library scales any spin down to
            // nothing.
            dBodySetMaxAngularSpeed(m_body, HasOption(kDYNOptionRotations) ? m_angularSpeedLimit : 0.0f);
        }
        if (dirty & kDYNDirtyAutoIdleTime) dBodySetAutoDisableTime(m_body, std::fmax(m_autoIdleTime, 0.0f));
        if (dirty & (kDYNDirtyCollisionsEnabled | kDYNDirtyCollisionBits)) {
            // A body can carry several geometries, so the walk covers its whole chain.
            for (dGeomID geom = dBodyGetFirstGeom(m_body); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
                if (dirty & kDYNDirtyCollisionsEnabled) {
                    if (HasOption(kDYNOptionCollisions)) {
                        dGeomEnable(geom);
                    } else {
                        dGeomDisable(geom);
                    }
                }
                if (dirty & kDYNDirtyCollisionBits) {
                    dGeomSetCategoryBits(geom, m_collisionCategoryBits);
                    dGeomSetCollideBits(geom, m_collisionMaskBits);
                }
            }
        }
        if (dirty & kDYNDirtyGravityEnabled) dBodySetGravityMode(m_body, HasOption(kDYNOptionGravity) ? 1 : 0);
        if (dirty & kDYNDirtyRotationsEnabled) {
            const bool rotations = HasOption(kDYNOptionRotations);
            dBodySetGyroscopicMode(m_body, rotations ? 1 : 0);
            // Pushed here too, since switching rotations raises only its own bit and the limit
            // changes between 0 and the stored value.
            dBodySetMaxAngularSpeed(m_body, rotations ? m_angularSpeedLimit : 0.0f);
        }
        if (dirty & kDYNDirtyLinearVelocity) {
            // The library does not move a disabled body, so a new velocity has to wake it. A zero
            // velocity lets a sleeping body sleep.
            if (dynamics && Differs(m_linearVelocity, Vector3())) dBodyEnable(m_body);
            dBodySetLinearVel(m_body, m_linearVelocity.x, m_linearVelocity.y, m_linearVelocity.z);
        }
        if (dirty & kDYNDirtyAngularVelocity) {
            if (dynamics && Differs(m_angularVelocity, Vector3())) dBodyEnable(m_body);
            dBodySetAngularVel(m_body, m_angularVelocity.x, m_angularVelocity.y, m_angularVelocity.z);
        }
        if (dirty & kDYNDirtyMass) {
            // The record keeps the shape's proportions; only its total changes, never below the least mass.
            if (m_bodyMass != nullptr && m_mass < kInfiniteMass && m_bodyMass->mass > 0) {
                // Adjusts a copy so that an unusable result leaves the record as it was. Going
                // from a total of 10 to 75 scales the inertia by 7.5 too.
                dMass adjusted = *m_bodyMass;
                dMassAdjust(&adjusted, static_cast<dReal>(std::fmax(m_mass, kLeastMass)));
                if (IsUsableMass(adjusted)) {
                    *m_bodyMass = adjusted;
                    dBodySetMass(m_body, m_bodyMass);
                }
            }
            // Setting a mass gives the library body a finite inverse mass again, even if it had
            // been made kinematic. The dynamics block must therefore run after it, or a body with
            // dynamics off would begin to react to forces.
            dirty |= kDYNDirtyDynamicsEnabled;
        }
        if (dirty & kDYNDirtyKinematic) {
            if (HasOption(kDYNOptionKinematic)) {
                dBodySetKinematic(m_body);
            } else {
                dBodySetDynamic(m_body);
            }
            dirty |= kDYNDirtyDynamicsEnabled;
        }
        // Disabling alone is not enough to hold a body with dynamics off, because the library
        // wakes disabled bodies linked to active ones. Making it kinematic keeps contacts and
        // joints from pushing it then.
        if (dirty & kDYNDirtyDynamicsEnabled) {
            if (dynamics) {
                dBodyEnable(m_body);
                if (!HasOption(kDYNOptionKinematic)) dBodySetDynamic(m_body);
            } else {
                dBodyDisable(m_body);
                dBodySetKinematic(m_body);
            }
        }
        // Runs after the dynamics block, which may just have enabled the body, so that an idle
        // request has the last word.
        if (dirty & kDYNDirtyIdle) {
            if (dynamics && !HasOption(kDYNOptionIdle)) {
                dBodyEnable(m_body);
            } else {
                dBodyDisable(m_body);
            }
        }
        // Friction, softness, bounce, damping and the guard box are read where they are used and stay raised.
        constexpr uint32_t kPushed =
            kDYNDirtyAutoIdleEnabled | kDYNDirtyAutoIdleLinearThreshold | kDYNDirtyAutoIdleAngularThreshold |
            kDYNDirtyLinearSpeedLimit | kDYNDirtyAngularSpeedLimit | kDYNDirtyAutoIdleTime |
            kDYNDirtyCollisionsEnabled | kDYNDirtyCollisionBits | kDYNDirtyGravityEnabled |
            kDYNDirtyRotationsEnabled | kDYNDirtyLinearVelocity | kDYNDirtyAngularVelocity | kDYNDirtyMass |
            kDYNDirtyKinematic | kDYNDirtyDynamicsEnabled | kDYNDirtyIdle;
        // The linear speed limit is cleared without a library call above; PostStep enforces it
        // from the field.
        m_dirtyFlags &= ~kPushed;
        SyncToBody();
        m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyTransform);
        PushJointParameters();
    }
    // Time goes on without a body too. Emptying both lists here means that m_lastContacts can only
    // hold contacts from steps after this call.
    m_timeSinceLastCollision += frameTime;
    m_lastContacts.RemoveAll(false);
    m_pendingContacts.RemoveAll(false);
}

// Prepares the body for one step, whose length must be above zero as it is divided by. With
// dynamics off, forces and velocities are zeroed so the step cannot carry the body along.
void DYNController::PreStep(float step) {
    if (HasLiveBody()) {
        RemakeJointsWithParallelAxes();
        if (!HasOption(kDYNOptionDynamics)) {
            dBodySetForce(m_body, 0, 0, 0);
            dBodySetTorque(m_body, 0, 0, 0);
            dBodySetLinearVel(m_body, 0, 0, 0);
            dBodySetAngularVel(m_body, 0, 0, 0);
        } else {
            // An impulse is spread over one step; the forces of the frames since the last step are averaged.
            const float g = 1.0f / (static_cast<float>(m_framesWithoutStep) + 1.0f);
            // An impulse of 5 with a step of 0.02 becomes a force of 250, which over that step
            // adds up to 5 again. A steady force after two frames without a step is multiplied by
            // 1/3.
            const float h = 1.0f / step;
            const Vector3 force = m_linearImpulse * h + m_force * g;
            const Vector3 torque = m_angularImpulse * h + m_torque * g;
            // Tiny forces are dropped so they do not keep waking a resting body. One that is not
            // finite drops force and torque together, before it can reach the library.
            if ((force.GetLength() >= kChanged || torque.GetLength() >= kChanged) &&
                SceneDynamicsManager::IsFinite(force) && SceneDynamicsManager::IsFinite(torque)) {
                if (!dBodyIsEnabled(m_body)) dBodyEnable(m_body);
                dBodySetForce(m_body, force.x, force.y, force.z);
                dBodySetTorque(m_body, torque.x, torque.y, torque.z);
            }
            SetHinge2RotationAxes();
        }
    }
    // Impulses are used up by one step, even when there was no body to take them. m_force and
    // m_torque stay until InterpolatePose, so several steps in one frame each apply them.
    m_linearImpulse = m_angularImpulse = Vector3();
    m_framesWithoutStep = 0;
    m_pendingContacts.RemoveAll(false);
}

// Moves the body's pose into the previous and current pair used for interpolation. When the body
// is missing, asleep or has dynamics off, the object leads instead and its own transform becomes
// the current pose.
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
    // With rotations off, the object's own rotation is kept and the body's is ignored.
    m_currentRotation =
        HasOption(kDYNOptionRotations) ? FromLibrary(dBodyGetQuaternion(m_body)) : transform.GetRotation(kGlobalSpace);
    const dReal* p = dBodyGetPosition(m_body);
    m_currentPosition =
        Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])) - BodyOrigin(false);
}

// Takes the result of a step, in an order that matters: repair an unusable state, read velocities,
// damp, limit speed, apply the guard box, and only then take over the pose.
void DYNController::PostStep(float step) {
    const bool live = HasLiveBody();
    if (live) {
        // The library may put a body to sleep or wake it during the step; the idle option is made
        // to follow.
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
            // Written as "within the bound" so that a NaN position, which fails any comparison,
            // counts as bad along with an infinite one.
            finite = finite && std::fabs(at[i]) <= bound && std::isfinite(speed[i]) && std::isfinite(spin[i]);
        }
        if (!finite) {
            // That pose is held within the world too: with an offset near the largest float, a turn of the object
            // between two steps took it past the world, or to infinity and NaN.
            const Vector3 origin = SceneDynamicsManager::HeldWithinWorld(m_currentPosition + BodyOrigin(false));
            dBodySetPosition(m_body, origin.x, origin.y, origin.z);
            dQuaternion q;
            SceneDynamicsManager::ToLibraryRotation(m_currentRotation, q);
            dBodySetQuaternion(m_body, q);
            dBodySetLinearVel(m_body, 0, 0, 0);
            dBodySetAngularVel(m_body, 0, 0, 0);
            dBodySetForce(m_body, 0, 0, 0);
            dBodySetTorque(m_body, 0, 0, 0);
        }
        // Read after the repair above, so a body that was put back reports zero speed.
        const dReal* v = dBodyGetLinearVel(m_body);
        m_linearVelocity = Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        if (HasOption(kDYNOptionRotations)) {
            const dReal* w = dBodyGetAngularVel(m_body);
            m_angularVelocity = Vector3(static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]));
        }
        // Damping: each axis loses its share per second, at most all of it in a step.
        const auto damp = [step](Vector3& velocity, const Vector3& damping) {
            if (damping.x <= kChanged && damping.y <= kChanged && damping.z <= kChanged) return false;
            // With a damping of 0.5 and a step of 0.02 the speed is multiplied by 0.99. A damping
            // of 60 would give -0.2; the clamp makes that 0, so the axis stops instead of
            // reversing.
            velocity.x *= Clamp(1.0f - damping.x * step, 0.0f, 1.0f);
            velocity.y *= Clamp(1.0f - damping.y * step, 0.0f, 1.0f);
            velocity.z *= Clamp(1.0f - damping.z * step, 0.0f, 1.0f);
            return true;
        };
        if (damp(m_linearVelocity, m_linearDamping)) {
            dBodySetLinearVel(m_body, m_linearVelocity.x, m_linearVelocity.y, m_linearVelocity.z);
        }
        if (damp(m_angularVelocity, m_angularDamping)) {
            dBodySetAngularVel(m_body, m_angularVelocity.x, m_angularVelocity.y, m_angularVelocity.z);
        }
        // A record may hold a negative limit, which the setter would have stored as 0: it acts as 0 (scaling by
        // it flipped the velocity and could overflow it into values the library aborts on).
        const float speedLimit = std::fmax(m_linearSpeedLimit, 0.0f);
        if (speedLimit < kNoSpeedLimit) {
            const float speedNow = m_linearVelocity.GetLength();
            if (speedNow > speedLimit) {
                // Scales the whole vector, so the direction stays: a speed of 20 under a limit of
                // 5 is multiplied by 0.25.
                m_linearVelocity *= speedLimit * SafeReciprocal(speedNow);
                dBodySetLinearVel(m_body, m_linearVelocity.x, m_linearVelocity.y, m_linearVelocity.z);
            }
        }
        if (HasOption(kDYNOptionGuardBox)) {
            const dReal* p = dBodyGetPosition(m_body);
            // A copy, because the library returns a pointer into the body's own state.
            dReal corrected[3] = {p[0], p[1], p[2]};
            // Records and scripts may bring any finite corner: one past the world's reach holds the body at
            // the world's edge, where the library can still collide it.
            const Vector3 lowCorner = SceneDynamicsManager::HeldWithinWorld(m_guardBox.min);
            const Vector3 highCorner = SceneDynamicsManager::HeldWithinWorld(m_guardBox.max);
            const float low[3] = {lowCorner.x, lowCorner.y, lowCorner.z};
            const float high[3] = {highCorner.x, highCorner.y, highCorner.z};
            float velocity[3] = {m_linearVelocity.x, m_linearVelocity.y, m_linearVelocity.z};
            bool out = false;
            for (int i = 0; i < 3; ++i) {
                if (corrected[i] < low[i]) {
                    corrected[i] = low[i];
                } else if (corrected[i] > high[i]) {
                    corrected[i] = high[i];
                } else {
                    continue;
                }
                // Only the axis that left the box is stopped; the others keep their speed, so the
                // body slides along the wall.
                velocity[i] = 0.0f;
                out = true;
            }
            if (out) {
                dBodySetPosition(m_body, corrected[0], corrected[1], corrected[2]);
                dBodySetLinearVel(m_body, velocity[0], velocity[1], velocity[2]);
            }
        }
        // Last of the body work, so that interpolation starts from the corrected position and not
        // from one outside the guard box.
        SyncFromBody();
    }
    // Replaces the list only when this step brought contacts: with several steps in a frame, a
    // quiet later step does not erase what an earlier one reported.
    if (!m_pendingContacts.IsEmpty()) {
        m_lastContacts.RemoveAll(false);
        for (const Contact& contact : m_pendingContacts) m_lastContacts.Add(contact);
        m_pendingContacts.RemoveAll(false);
    }
}

// Blends from the previous stepped pose at factor 0 to the current one at 1, and writes the result
// to the object. For a body that is missing, asleep or has dynamics off, only the display pose is
// updated and the object's transform is left alone.
void DYNController::ApplyInterpolatedPose(float factor) {
    if (!HasLiveBody() || !HasOption(kDYNOptionDynamics) || !dBodyIsEnabled(m_body) || m_owner == nullptr) {
        m_displayPosition = m_currentPosition;
        m_displayRotation = m_currentRotation;
        return;
    }
    // Factors outside 0 to 1 are clamped, so the pose is never extrapolated; NaN and infinities
    // count as 0.
    const float t = std::isfinite(factor) ? std::fmin(std::fmax(factor, 0.0f), 1.0f) : 0.0f;
    Transform& transform = m_owner->GetTransform();
    if (HasOption(kDYNOptionRotations)) {
        const Quaternion& a = m_previousRotation;
        Quaternion b = m_currentRotation;
        float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // A quaternion and its negative are the same rotation. Flipping one when the dot product
        // is negative makes the blend take the shorter way round.
        if (d < 0.0f) {
            b = Quaternion(-b.x, -b.y, -b.z, -b.w);
            d = -d;
        }
        float wa = 1.0f - t;
        float wb = t;
        // Nearly equal rotations keep the plain linear weights, as the sine below would be close
        // to zero and is divided by. For rotations 90 degrees apart, theta is 45 degrees, and
        // halfway both weights are about 0.541.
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
    // From 2 to 4 at a factor of 0.25 this gives 2.5. The value is remembered so that SyncToBody
    // can tell the object's interpolated place from a move made elsewhere.
    m_displayPosition = m_previousPosition + (m_currentPosition - m_previousPosition) * t;
    transform.SetTranslation(m_displayPosition, kGlobalSpace);
}

void DYNController::InterpolatePose(float factor) {
    ApplyInterpolatedPose(factor);
    m_force = m_torque = Vector3();
    // Clears every bit, including those ApplyDirtySettings leaves raised, so code that looks at
    // such bits has to run before this call.
    m_dirtyFlags = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
