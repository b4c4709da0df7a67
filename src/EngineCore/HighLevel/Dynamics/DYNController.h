// The dynamics controller of an object: its rigid body in the scene's physics world (a sphere, box, capsule or
// composite of those), the settings and surface values the world reads, the section it keeps in its object's
// record, the contacts of its steps and the pose it gives its object.
//
// Setters only write fields and raise dirty bits; the physics world pushes the changes at its next frame.
// Values are checked before the physics library sees them, since the library aborts on invalid input: a value
// that is not finite is refused (the field keeps its value) except by the setters that store max(0, value),
// where NaN stores 0 and an infinity is kept (their readers take it as none or as no limit), sizes of 0 or
// beyond kLargestBodySize and velocities beyond kLargestAcceleration are refused, and what a record brings
// (zero or negative sizes, masses, axes out of range) is made usable when the body is built: masses and sizes
// below kLeastMass reach the mass functions raised to it, a mass that is not finite leaves the body's own, and
// a composite without geometry builds no body.
// The body lives in its scene's world; when that world is destroyed (the scene cleared or gone) the controller
// forgets it and builds a new one at its next physics frame. Joints name their other object by pointer: an
// object's destruction drops every joint and contact naming it, and a body that goes (a reset, a new shape)
// takes the library joints on it along, to be made again with the next body. Memory contract: the owning object makes it under
// kMemoryTagDynamics (by sizeof) and destroys it; the constructor allocates the mass record under
// kMemoryTagDynamics; the geometry, contact and joint arrays grow under kMemoryTagDynamics and keep their
// storage between frames. Main thread only.
#pragma once

#include <ode/ode.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;

// Bits of the options word (bit 0x001 is not used).
enum DYNOption : uint16_t {
    kDYNOptionDynamics   = 0x002,  // the body is simulated; without it the body keeps still
    kDYNOptionCollisions = 0x004,  // the body's geometry takes part in collisions
    kDYNOptionRotations  = 0x008,  // the body may rotate, and its rotation drives the object's
    kDYNOptionGuardBox   = 0x010,  // the body stays inside the guard box
    kDYNOptionGravity    = 0x020,  // gravity acts on the body
    kDYNOptionAutoIdle   = 0x040,  // the body goes idle by itself when it stays slow
    kDYNOptionIdle       = 0x080,  // the body is idle (disabled in the world); refreshed after each step
    kDYNOptionKinematic  = 0x100,  // infinite mass, moved only by velocities
};

// Bits of the dirty-flag word: settings changed since the last physics frame.
enum DYNDirtyFlag : uint32_t {
    kDYNDirtyMass                     = 0x1,
    kDYNDirtyFriction                 = 0x2,
    kDYNDirtySoftness                 = 0x4,
    kDYNDirtyBounce                   = 0x8,
    kDYNDirtyBounceThreshold          = 0x10,
    kDYNDirtyLinearDamping            = 0x20,
    kDYNDirtyAngularDamping           = 0x40,
    kDYNDirtyLinearSpeedLimit         = 0x80,
    kDYNDirtyLinearVelocity           = 0x100,
    kDYNDirtyAngularSpeedLimit        = 0x200,
    kDYNDirtyAngularVelocity          = 0x400,
    kDYNDirtyGuardBox                 = 0x800,
    kDYNDirtyDynamicsEnabled          = 0x1000,
    kDYNDirtyCollisionsEnabled        = 0x2000,
    kDYNDirtyRotationsEnabled         = 0x4000,
    kDYNDirtyGuardBoxEnabled          = 0x8000,
    kDYNDirtyGravityEnabled           = 0x10000,
    kDYNDirtyAutoIdleEnabled          = 0x20000,
    kDYNDirtyAutoIdleLinearThreshold  = 0x40000,
    kDYNDirtyAutoIdleAngularThreshold = 0x80000,
    kDYNDirtyAutoIdleTime             = 0x100000,
    kDYNDirtyIdle                     = 0x200000,
    kDYNDirtyKinematic                = 0x400000,
    kDYNDirtyTransform                = 0x800000,
    kDYNDirtyCollisionBits            = 0x1000000,
    kDYNDirtyBody                     = 0x2000000,
    kDYNDirtyJoints                   = 0x4000000,
};

// Kinds of joint.
enum DYNJointType : uint8_t {
    kDYNJointBall      = 1,
    kDYNJointHinge     = 2,
    kDYNJointHinge2    = 3,
    kDYNJointSlider    = 4,
    kDYNJointUniversal = 5,
};

class DYNController {
public:
    // Shapes of the body; a shape above kShapeComposite (from a record) is kept but builds nothing.
    enum Shape : uint8_t { kShapeNone = 0, kShapeSphere = 1, kShapeBox = 2, kShapeCapsule = 3, kShapeComposite = 4 };
    // Kinds of a composite body's geometry; another kind (from a record) is kept but builds nothing.
    enum GeometryKind : uint8_t { kGeometrySphere = 1, kGeometryBox = 2, kGeometryCapsule = 3 };
    // Capsule axes.
    enum Axis : uint8_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };
    // Dirty flags of a new controller: every bit but the body and joint ones.
    static constexpr uint32_t kAllSettingsDirty = 0xF9FFFFFFu;
    // The mass that stands for an infinite one: it makes the body kinematic.
    static constexpr float kInfiniteMass = FLT_MAX;
    // Least mass, and least size, the mass functions of the library are given.
    static constexpr float kLeastMass = 0.001f;
    // Bytes of the record section's body for a shape that is not composite, and of one composite geometry's
    // section (its 32-bit size included).
    static constexpr uint32_t kRecordBodySize = 127;
    static constexpr uint32_t kRecordGeometrySize = 31;
    // One geometry of a composite body, in body space (before the centre of mass is taken off). size: sphere
    // x = radius; box x, y, z = sides; capsule x = radius, y = length, z = axis index as a float.
    struct Geometry {
        uint16_t reserved;  // 0 when added; kept through save and load
        uint8_t kind;
        Vector3 size;
        Vector3 position;
    };
    // One contact of a step: the point, the normal towards this body, the object touched (null for terrain).
    struct Contact {
        Vector3 position;
        Vector3 normal;
        Object* other;
    };

    // Defaults, and the mass record allocated (null when that fails: bodies then get the library's own mass).
    DYNController();
    // Destroys the joints and the body (when its world still exists) and frees the mass record.
    virtual ~DYNController();
    DYNController(const DYNController&) = delete;
    DYNController& operator=(const DYNController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // Records that the body must follow the object.
    virtual void OnTransformChanged() { m_dirtyFlags |= kDYNDirtyTransform; }

    // --- Record and lifecycle ---
    // The controller's section of the object record, newest layout. False when the section cannot be opened.
    bool Save(File& file) const;
    // Empties joints, body and geometries, then reads the section of the record version (a version up to 30,
    // or an empty section, leaves the defaults). Non-finite values keep the field's value; a composite
    // geometry with a non-finite size or position is dropped. Every dirty bit raised. False when the section
    // cannot be opened.
    bool Load(File& file, uint8_t version);
    // Copies the shape, geometries and settings (not joints, body, velocities, forces, poses or contacts); the
    // body, when there is one, is destroyed to be built again with the copied shape. False for null.
    bool CopyFrom(const DYNController* other);
    // Velocities, impulses, forces and poses back to zero, the body destroyed with the library joints on it
    // (joint entries, geometries and settings stay, and the joints are made again with the new body), every
    // dirty bit raised. True.
    bool Reset();

    // --- Body shape ---
    // Records the shape (the old body, its joints and a composite's geometries go) and asks for the body at the
    // next physics frame; the same shape asked with the sizes it stores changes nothing. Sizes are stored as
    // absolute values, so a negative size asked again rebuilds the body. False, and nothing changed, for a size
    // that is not finite, 0 or beyond kLargestBodySize.
    bool CreateSphereBody(float radius);
    bool CreateBoxBody(const Vector3& size);
    bool CreateCapsuleBody(float radius, float length, uint8_t axis);
    // Makes the body composite (destroying as above) unless it already is, which keeps its geometries.
    void CreateCompositeBody();
    // Appends a geometry to a composite body; false unless composite, for a size refused as above, a position
    // not finite or beyond kLargestBodySize, or when the array cannot grow.
    bool AddCompositeBodySphereGeometry(const Vector3& position, float radius);
    bool AddCompositeBodyBoxGeometry(const Vector3& position, const Vector3& size);
    bool AddCompositeBodyCapsuleGeometry(const Vector3& position, float radius, float length, uint8_t axis);
    // Asks for the composite body at the next physics frame; false unless composite with a geometry.
    bool FinalizeCompositeBody();
    dBodyID GetBody();
    uint8_t GetShape() const { return m_shape; }
    const Vector3& GetShapeSize() const { return m_shapeSize; }
    const Array<Geometry, kMemoryTagDynamics>& GetGeometries() const { return m_geometries; }
    const Vector3& GetCenterOfMass() const { return m_centerOfMass; }
    // The mass record handed to the body (null when its allocation failed).
    const dMass* GetBodyMass() const { return m_bodyMass; }

    // --- Settings (global space) ---
    // The largest float makes the body kinematic and keeps the mass; another value stores max(0, mass) (NaN
    // stores 0) and ends a kinematic state.
    void SetMass(float mass);
    float GetMass() const { return m_mass; }
    void SetKinematic(bool kinematic);
    void EnableDynamics(bool enable) { SetOption(kDYNOptionDynamics, enable, kDYNDirtyDynamicsEnabled); }
    void EnableCollisions(bool enable) { SetOption(kDYNOptionCollisions, enable, kDYNDirtyCollisionsEnabled); }
    void EnableRotations(bool enable) { SetOption(kDYNOptionRotations, enable, kDYNDirtyRotationsEnabled); }
    void EnableGuardBox(bool enable) { SetOption(kDYNOptionGuardBox, enable, kDYNDirtyGuardBoxEnabled); }
    void EnableGravity(bool enable) { SetOption(kDYNOptionGravity, enable, kDYNDirtyGravityEnabled); }
    void EnableAutoIdle(bool enable) { SetOption(kDYNOptionAutoIdle, enable, kDYNDirtyAutoIdleEnabled); }
    void SetIdle(bool idle) { SetOption(kDYNOptionIdle, idle, kDYNDirtyIdle); }
    // Surface, damping and speed limits: max(0, value); NaN stores 0, an infinity is kept.
    void SetFriction(float value) { SetPositive(m_friction, value, kDYNDirtyFriction); }
    void SetSoftness(float value) { SetPositive(m_softness, value, kDYNDirtySoftness); }
    void SetBounce(float value) { SetPositive(m_bounce, value, kDYNDirtyBounce); }
    void SetBounceThreshold(float value) { SetPositive(m_bounceThreshold, value, kDYNDirtyBounceThreshold); }
    void SetLinearDamping(float x, float y, float z) { SetPositive(m_linearDamping, x, y, z, kDYNDirtyLinearDamping); }
    void SetAngularDamping(float x, float y, float z) {
        SetPositive(m_angularDamping, x, y, z, kDYNDirtyAngularDamping);
    }
    void SetLinearSpeedLimit(float value) { SetPositive(m_linearSpeedLimit, value, kDYNDirtyLinearSpeedLimit); }
    void SetAngularSpeedLimit(float value) { SetPositive(m_angularSpeedLimit, value, kDYNDirtyAngularSpeedLimit); }
    // Auto-idle values as given; a value that is not finite is refused.
    void SetAutoIdleLinearThreshold(float value);
    void SetAutoIdleAngularThreshold(float value);
    void SetAutoIdleTime(float value);
    // Bit 0 to 15 of the collision words; another index changes no bit. Either raises the dirty bit.
    void SetCollisionCategoryBit(uint32_t bit, bool on);
    void SetCollisionMaskBit(uint32_t bit, bool on);
    uint16_t GetCollisionCategoryBits() const { return m_collisionCategoryBits; }
    uint16_t GetCollisionMaskBits() const { return m_collisionMaskBits; }
    // The corners as given (not sorted); a corner with a component that is not finite is refused.
    void SetGuardBox(const Vector3& minimum, const Vector3& maximum);
    const Box& GetGuardBox() const { return m_guardBox; }
    // The body's origin in the object's local space; refused when not finite.
    void SetOffset(const Vector3& offset);
    const Vector3& GetOffset() const { return m_offset; }
    // Velocities asked for (global space); a vector with a component that is not finite or beyond the world's
    // largest acceleration is refused.
    void SetLinearVelocity(const Vector3& velocity);
    void SetAngularVelocity(const Vector3& velocity);
    // Sums asked for until the next step; a value, or a sum, that is not finite is refused.
    void AddForce(const Vector3& force) { AddFinite(m_force, force); }
    void AddTorque(const Vector3& torque) { AddFinite(m_torque, torque); }
    void AddLinearImpulse(const Vector3& impulse) { AddFinite(m_linearImpulse, impulse); }
    void AddAngularImpulse(const Vector3& impulse) { AddFinite(m_angularImpulse, impulse); }
    // --- Joints ---
    // Joints tie this body to another object's body (null: the world). Each is keyed by the CRC-32 of its name;
    // anchors and axes are held in the owner's local space, angles in radians. A new joint is a record; the
    // physics world makes its library joint at its next frame, once both bodies exist, and pushes changed
    // limits in every frame. Anchors and axes reach the library only when its joint is made.
    // Slots of a joint's value block by kind (the same slot means different things for different kinds).
    enum JointSlot : uint8_t {
        kSlotAnchor = 0,  // 0..2: anchor (ball, hinge, hinge-2, universal); slider: its axis
        kSlotSliderAxis = 0,
        kSlotAxis1 = 3,  // 3..5: hinge axis, hinge-2 and universal axis 1
        kSlotSliderLow = 3,
        kSlotSliderHigh = 4,
        kSlotSliderERP = 5,
        kSlotSliderCFM = 6,
        kSlotSliderBounce = 7,
        kSlotHingeLow = 6,
        kSlotHingeHigh = 7,
        kSlotHingeERP = 8,
        kSlotHingeCFM = 9,
        kSlotAxis2 = 6,  // 6..8: hinge-2 and universal axis 2
        kSlotHinge2SuspensionERP = 9,
        kSlotHinge2SuspensionCFM = 10,
        kSlotHinge2Low = 11,
        kSlotHinge2High = 12,
        kSlotHinge2ERP = 13,
        kSlotHinge2CFM = 14,
        kSlotHinge2MotorSpeed = 15,
        kSlotHinge2MotorAcceleration = 16,
        kSlotUniversalLow1 = 9,
        kSlotUniversalHigh1 = 10,
        kSlotUniversalERP1 = 11,
        kSlotUniversalCFM1 = 12,
        kSlotUniversalLow2 = 13,
        kSlotUniversalHigh2 = 14,
        kSlotUniversalERP2 = 15,
        kSlotUniversalCFM2 = 16,
        kJointSlotCount = 17,
    };
    struct Joint {
        uint8_t kind;            // DYNJointType
        uint8_t dirty;           // 1 when a value changed since the last push
        Object* other;           // the second body's object; null = the world. Dropped when it is destroyed.
        dJointID joint;          // the library joint, null until built
        float values[kJointSlotCount];
    };
    // A joint of the kind under the key, with its kind's defaults (anchors at the owner, or between the owner
    // and the other object; axes y and x), built at the next physics frame. False, nothing changed, without a
    // body shape, for a key already used, for the owner itself as other, or when the table cannot grow.
    bool CreateBallJoint(uint32_t key, Object* other);
    bool CreateHingeJoint(uint32_t key, Object* other);
    bool CreateHinge2Joint(uint32_t key, Object* other);
    bool CreateSliderJoint(uint32_t key, Object* other);
    bool CreateUniversalJoint(uint32_t key, Object* other);
    // Setters of a joint's values (owner-local vectors). A key that is not there, a joint of another kind or a
    // value that is not finite changes nothing; angles are clamped to [-pi, pi], ERP, CFM and bounce to
    // [0, 1], the motor acceleration to at least 0.
    void SetBallJointAnchor(uint32_t key, const Vector3& anchor);
    void SetHingeJointAnchor(uint32_t key, const Vector3& anchor);
    void SetHingeJointAxis(uint32_t key, const Vector3& axis);
    void SetHingeJointAxisAngleLimitMin(uint32_t key, float angle);
    void SetHingeJointAxisAngleLimitMax(uint32_t key, float angle);
    void SetHingeJointAxisAngleLimitERP(uint32_t key, float value);
    void SetHingeJointAxisAngleLimitCFM(uint32_t key, float value);
    void SetHinge2JointAnchor(uint32_t key, const Vector3& anchor);
    void SetHinge2JointAxis1(uint32_t key, const Vector3& axis);
    void SetHinge2JointAxis2(uint32_t key, const Vector3& axis);
    void SetHinge2JointAxis1AngleLimitMin(uint32_t key, float angle);
    void SetHinge2JointAxis1AngleLimitMax(uint32_t key, float angle);
    void SetHinge2JointAxis1AngleLimitERP(uint32_t key, float value);
    void SetHinge2JointAxis1AngleLimitCFM(uint32_t key, float value);
    void SetHinge2JointAxis1SuspensionERP(uint32_t key, float value);
    void SetHinge2JointAxis1SuspensionCFM(uint32_t key, float value);
    void SetHinge2JointAxis2MotorSpeedLimit(uint32_t key, float value);
    void SetHinge2JointAxis2MotorAcceleration(uint32_t key, float value);
    void SetSliderJointAxis(uint32_t key, const Vector3& axis);
    void SetSliderJointAxisExtensionLimitMin(uint32_t key, float value);
    void SetSliderJointAxisExtensionLimitMax(uint32_t key, float value);
    void SetSliderJointAxisExtensionLimitERP(uint32_t key, float value);
    void SetSliderJointAxisExtensionLimitCFM(uint32_t key, float value);
    void SetSliderJointAxisExtensionLimitBounce(uint32_t key, float value);
    void SetUniversalJointAnchor(uint32_t key, const Vector3& anchor);
    void SetUniversalJointAxis1(uint32_t key, const Vector3& axis);
    void SetUniversalJointAxis2(uint32_t key, const Vector3& axis);
    void SetUniversalJointAxis1AngleLimitMin(uint32_t key, float angle);
    void SetUniversalJointAxis1AngleLimitMax(uint32_t key, float angle);
    void SetUniversalJointAxis1AngleLimitERP(uint32_t key, float value);
    void SetUniversalJointAxis1AngleLimitCFM(uint32_t key, float value);
    void SetUniversalJointAxis2AngleLimitMin(uint32_t key, float angle);
    void SetUniversalJointAxis2AngleLimitMax(uint32_t key, float angle);
    void SetUniversalJointAxis2AngleLimitERP(uint32_t key, float value);
    void SetUniversalJointAxis2AngleLimitCFM(uint32_t key, float value);
    // Destroys the joint (its library joint with it); an unknown key does nothing.
    void DestroyJoint(uint32_t key);
    void DestroyAllJoints();
    // The joint under the key, or null.
    const Joint* FindJoint(uint32_t key) const;
    uint32_t GetJointCount() const { return m_joints.GetCount(); }
    // Called before an object is destroyed: every controller drops its joints to the object (their library
    // joints destroyed) and the contacts that name it.
    static void ForgetObject(const Object* object);

    // --- What the physics world reads and writes ---
    uint32_t GetDirtyFlags() const { return m_dirtyFlags; }
    uint16_t GetOptions() const { return m_options; }
    bool HasOption(uint16_t option) const { return (m_options & option) != 0; }
    uint8_t GetFramesWithoutStep() const { return m_framesWithoutStep; }
    void AddFrameWithoutStep() {
        if (m_framesWithoutStep < 0xFF) ++m_framesWithoutStep;
    }
    float GetFriction() const { return m_friction; }
    float GetSoftness() const { return m_softness; }
    float GetBounce() const { return m_bounce; }
    float GetBounceThreshold() const { return m_bounceThreshold; }
    const Vector3& GetLinearDamping() const { return m_linearDamping; }
    const Vector3& GetAngularDamping() const { return m_angularDamping; }
    float GetLinearSpeedLimit() const { return m_linearSpeedLimit; }
    float GetAngularSpeedLimit() const { return m_angularSpeedLimit; }
    float GetAutoIdleLinearThreshold() const { return m_autoIdleLinearThreshold; }
    float GetAutoIdleAngularThreshold() const { return m_autoIdleAngularThreshold; }
    float GetAutoIdleTime() const { return m_autoIdleTime; }
    const Vector3& GetLinearVelocity() const { return m_linearVelocity; }
    const Vector3& GetAngularVelocity() const { return m_angularVelocity; }
    const Vector3& GetForce() const { return m_force; }
    const Vector3& GetTorque() const { return m_torque; }
    const Vector3& GetLinearImpulse() const { return m_linearImpulse; }
    const Vector3& GetAngularImpulse() const { return m_angularImpulse; }
    // The step's contacts, and those of the last step that had any.
    const Array<Contact, kMemoryTagDynamics>& GetPendingContacts() const { return m_pendingContacts; }
    const Array<Contact, kMemoryTagDynamics>& GetLastContacts() const { return m_lastContacts; }
    void AddContact(const Contact& contact) { m_pendingContacts.Add(contact); }
    float GetTimeSinceLastCollision() const { return m_timeSinceLastCollision; }
    void SetTimeSinceLastCollision(float seconds) { m_timeSinceLastCollision = seconds; }

    // --- Physics frame ---
    // Makes the body of the shape when it is to be (re)built, with its mass record, geoms and collision words;
    // true when one was made. A controller that has a body, or no shape, only has its bit cleared.
    bool BuildBody(dWorldID world, dSpaceID space);
    // Makes the library joints of the entries that have none, in key order, once both bodies exist (an entry
    // whose other body is missing waits for the bit to rise again). True when one was made.
    bool BuildJoints(dWorldID world);
    // Pushes the changed settings into the body, puts the body at the object's pose when something else moved
    // the object, pushes changed joint limits; counts the frame time since the last collision and empties both
    // contact lists.
    void ApplyDirtySettings(float frameTime);
    // Turns the impulses (spread over the step) and the frame's forces (averaged over the frames since the last
    // step) into the body's force and torque for the step; a body without dynamics is held still.
    void PreStep(float step);
    // Reads the body back: idle state, velocities with damping, speed limit and guard box, pose; keeps the
    // step's contacts when it had any.
    void PostStep(float step);
    // Gives the object the pose between the last two steps' and ends the physics frame (forces and dirty flags
    // cleared).
    void InterpolatePose(float factor);
    // The three poses of the object the body gives (global space).
    const Vector3& GetPreviousPosition() const { return m_previousPosition; }
    const Vector3& GetCurrentPosition() const { return m_currentPosition; }
    const Vector3& GetDisplayPosition() const { return m_displayPosition; }
    const Quaternion& GetPreviousRotation() const { return m_previousRotation; }
    const Quaternion& GetCurrentRotation() const { return m_currentRotation; }
    const Quaternion& GetDisplayRotation() const { return m_displayRotation; }

private:
    void SetOption(uint16_t option, bool on, uint32_t dirtyBit);
    void SetPositive(float& field, float value, uint32_t dirtyBit);
    void SetPositive(Vector3& field, float x, float y, float z, uint32_t dirtyBit);
    void SetFinite(float& field, float value, uint32_t dirtyBit);
    // Adds the value unless it or the sum is not finite. The sums only ever hold finite values (zero, or a
    // total checked here), so a finite total tells that the value was finite too. Inline: plug-ins add forces to
    // many bodies each frame.
    static void AddFinite(Vector3& sum, const Vector3& value) {
        const Vector3 total = sum + value;
        if (std::isfinite(total.x) && std::isfinite(total.y) && std::isfinite(total.z)) sum = total;
    }
    // Destroys the ODE joints and drops the entries (destroyJoints), destroys the geoms and the body, and empties
    // the composite geometries with the centre of mass (clearGeometries).
    void DestroyJointsAndGeoms(bool destroyJoints, bool clearGeometries);
    // Fills the mass record for the shape and the total; false when it could not be made valid.
    bool ComputeBodyMass(float total);
    void CreateGeoms(dSpaceID space);
    // Whether the composite has a geometry of a kind that builds.
    bool HasBuildableGeometry() const;
    // What the library checks before it takes a mass record (it aborts otherwise): a positive finite mass,
    // an inertia that is positive definite, and the centre of mass at the body's origin.
    static bool IsUsableMass(const dMass& mass);
    // Forgets a body whose world was destroyed.
    bool HasLiveBody();
    void SyncToBody();
    void SyncFromBody();
    void ApplyInterpolatedPose(float t);
    // The body's origin relative to the object (offset, plus the centre of mass of a composite), turned into
    // global space by the object's transform (with its translation when asked).
    Vector3 BodyOrigin(bool translation) const;
    bool CreateJoint(uint32_t key, Object* other, uint8_t kind);
    // The entry of the key when it is of the kind, else null.
    Joint* FindJoint(uint32_t key, uint8_t kind);
    void SetJointVector(uint32_t key, uint8_t kind, uint32_t slot, const Vector3& value);
    void SetJointValue(uint32_t key, uint8_t kind, uint32_t slot, float value, float low, float high);
    // Destroys the library joint of the entry at the index (when built) and removes the entry.
    void RemoveJointAt(uint32_t index);
    // Destroys the library joints (the entries stay, to be built again) of this controller and of every
    // joint of another controller naming the owner: done before this body goes, which would leave them
    // attached to nothing.
    void DetachJoints();
    void PushJointParameters();
    // Turns hinge-2 partners' wheels about their joint's second axis.
    void SetHinge2RotationAxes();
    // Makes again the hinge-2 and universal library joints on the body (this controller's and others') whose two
    // axes, each fixed to its own body, a move laid along each other: the library solves such a joint through
    // their normalised cross product and aborts on it. Made again at the bodies' poses, the axes cross. Every
    // library joint's data is the controller that owns it.
    void RemakeJointsWithParallelAxes();
    // Destroys the library joint of this controller's entry and makes it again at once.
    void RemakeLibraryJoint(dJointID joint);
    // The other object's body when it has a controller with a live body, else null.
    static dBodyID OtherBody(const Joint& joint);

    Object* m_owner;
    uint32_t m_dirtyFlags;
    uint16_t m_options;
    uint8_t m_shape;
    uint8_t m_framesWithoutStep;
    uint16_t m_collisionCategoryBits;
    uint16_t m_collisionMaskBits;
    float m_autoIdleLinearThreshold;
    float m_autoIdleAngularThreshold;
    float m_autoIdleTime;
    float m_mass;
    float m_friction;
    float m_softness;
    float m_bounce;
    float m_bounceThreshold;
    Vector3 m_linearDamping;
    Vector3 m_angularDamping;
    Vector3 m_shapeSize;
    Vector3 m_linearImpulse;
    Vector3 m_angularImpulse;
    Vector3 m_force;
    Vector3 m_torque;
    Vector3 m_linearVelocity;
    Vector3 m_angularVelocity;
    float m_linearSpeedLimit;
    float m_angularSpeedLimit;
    Vector3 m_previousPosition;
    Quaternion m_previousRotation;
    Vector3 m_currentPosition;
    Quaternion m_currentRotation;
    Vector3 m_displayPosition;
    Quaternion m_displayRotation;
    Box m_guardBox;
    Vector3 m_offset;
    IntegerHashTable<Joint, kMemoryTagDynamics> m_joints;
    Array<Geometry, kMemoryTagDynamics> m_geometries;
    Vector3 m_centerOfMass;
    Array<Contact, kMemoryTagDynamics> m_pendingContacts;
    Array<Contact, kMemoryTagDynamics> m_lastContacts;
    float m_timeSinceLastCollision;
    dBodyID m_body;
    dMass* m_bodyMass;
    dWorldID m_bodyWorld;
    uint32_t m_bodyWorldSerial;
    // Every controller alive (main thread only), linked through these fields, for ForgetObject.
    DYNController* m_previousLive;
    DYNController* m_nextLive;
    static DYNController* s_firstLive;
};

}  // namespace EngineCore
}  // namespace Nalvora
