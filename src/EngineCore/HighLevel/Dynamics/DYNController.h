// The dynamics controller of an object: its rigid body in the scene's physics world, with the contacts of its
// steps and the pose it gives its object.
//
// This version has a one-sphere or one-box body, the contact surface values, the switches the physics world
// reads (dynamics, collisions, rotations, gravity, idle), velocities, hinge joints to other objects' bodies and
// the physics frame (settings pushed, steps, pose interpolation). Values are checked before the physics
// library sees them: a size, mass or velocity that is not finite, or a size or mass not above 0, is refused.
// The body lives in its scene's world; when that world is destroyed (the scene cleared or gone) the controller
// forgets it and builds a new one at its next physics frame. Memory contract: the owning object makes it under
// kMemoryTagDynamics and destroys it; the contact and joint arrays grow under kMemoryTagDynamics and keep
// their storage between frames. Main thread only.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

namespace Nalvora {
namespace EngineCore {

class Object;

// Bits of the options word.
enum DYNOption : uint16_t {
    kDYNOptionDynamics   = 0x002,  // the body is simulated; without it the body keeps still
    kDYNOptionCollisions = 0x004,  // the body's geometry takes part in collisions
    kDYNOptionRotations  = 0x008,  // the body may rotate, and its rotation drives the object's
    kDYNOptionGravity    = 0x020,  // gravity acts on the body
    kDYNOptionIdle       = 0x080,  // the body is idle (disabled in the world); refreshed after each step
};

// Bits of the dirty-flag word: settings changed since the last physics frame.
enum DYNDirtyFlag : uint32_t {
    kDYNDirtyFriction           = 0x2,
    kDYNDirtySoftness           = 0x4,
    kDYNDirtyBounce             = 0x8,
    kDYNDirtyBounceThreshold    = 0x10,
    kDYNDirtyLinearVelocity     = 0x100,
    kDYNDirtyAngularVelocity    = 0x400,
    kDYNDirtyDynamicsEnabled    = 0x1000,
    kDYNDirtyCollisionsEnabled  = 0x2000,
    kDYNDirtyRotationsEnabled   = 0x4000,
    kDYNDirtyGravityEnabled     = 0x10000,
    kDYNDirtyIdle               = 0x200000,
    kDYNDirtyTransform          = 0x800000,
    kDYNDirtyBody               = 0x2000000,
    kDYNDirtyJoints             = 0x4000000,
};

class DYNController {
public:
    // Shapes of the body.
    enum Shape : uint8_t { kShapeNone = 0, kShapeSphere = 1, kShapeBox = 2 };
    // One contact of a step: the point, the normal towards this body, the object touched (null for terrain).
    struct Contact {
        Vector3 position;
        Vector3 normal;
        Object* other;
    };

    DYNController();
    // Destroys the joints and the body (when its world still exists).
    virtual ~DYNController();
    DYNController(const DYNController&) = delete;
    DYNController& operator=(const DYNController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // Records that the body must follow the object.
    virtual void OnTransformChanged() { m_dirtyFlags |= kDYNDirtyTransform; }
    void Reset() {}
    void CopyFrom(const DYNController& /*other*/) {}

    // --- Body ---
    // Records the shape (the old body and joints go) and asks for the body at the next physics frame; the
    // same shape and size again change nothing. False for a size that is not finite or not above 0.
    bool CreateSphereBody(float radius);
    bool CreateBoxBody(const Vector3& size);
    // False for a mass that is not finite or not above 0.
    bool SetMass(float mass);
    dBodyID GetBody();

    // --- Switches and surface ---
    void EnableDynamics(bool enable) { SetOption(kDYNOptionDynamics, enable, kDYNDirtyDynamicsEnabled); }
    void EnableCollisions(bool enable) { SetOption(kDYNOptionCollisions, enable, kDYNDirtyCollisionsEnabled); }
    void EnableRotations(bool enable) { SetOption(kDYNOptionRotations, enable, kDYNDirtyRotationsEnabled); }
    void EnableGravity(bool enable) { SetOption(kDYNOptionGravity, enable, kDYNDirtyGravityEnabled); }
    void SetIdle(bool idle) { SetOption(kDYNOptionIdle, idle, kDYNDirtyIdle); }
    void SetFriction(float value) { SetValue(m_friction, value, kDYNDirtyFriction); }
    void SetSoftness(float value) { SetValue(m_softness, value, kDYNDirtySoftness); }
    void SetBounce(float value) { SetValue(m_bounce, value, kDYNDirtyBounce); }
    void SetBounceThreshold(float value) { SetValue(m_bounceThreshold, value, kDYNDirtyBounceThreshold); }
    // Velocities asked for (global space); a vector with a component that is not finite or beyond the world's
    // largest acceleration is refused.
    void SetLinearVelocity(const Vector3& velocity);
    void SetAngularVelocity(const Vector3& velocity);
    // A hinge between this body and the other object's (its anchor at this body, about the world y axis),
    // made at the next physics frame; false without a controller on the other object. The joint goes when
    // the other object is destroyed.
    bool CreateHingeJoint(Object* other);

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
    const Vector3& GetLinearVelocity() const { return m_linearVelocity; }
    // The step's contacts, and those of the last step that had any.
    const Array<Contact, kMemoryTagDynamics>& GetPendingContacts() const { return m_pendingContacts; }
    const Array<Contact, kMemoryTagDynamics>& GetLastContacts() const { return m_lastContacts; }
    void AddContact(const Contact& contact) { m_pendingContacts.Add(contact); }
    float GetTimeSinceLastCollision() const { return m_timeSinceLastCollision; }
    void SetTimeSinceLastCollision(float seconds) { m_timeSinceLastCollision = seconds; }

    // --- Physics frame ---
    // Makes the body when it is to be (re)built; true when one was made.
    bool BuildBody(dWorldID world, dSpaceID space);
    // Makes the joints asked for, once both bodies exist; forgets those whose other object is gone.
    void BuildJoints(dWorldID world);
    // Pushes the changed switches and velocities into the body and puts it at the object's pose; counts the
    // frame time since the last collision and empties both contact lists.
    void ApplyDirtySettings(float frameTime);
    void PreStep(float step);
    // Reads the body back: idle state, velocity, pose; keeps the step's contacts when it had any.
    void PostStep(float step);
    // Gives the object the pose between the last two steps' and ends the physics frame (dirty flags cleared).
    void InterpolatePose(float factor);

private:
    struct Joint {
        // The other object's registry handle (ObjectHandleTable), resolved at each use: the object may be
        // destroyed while the joint is kept, and its memory reused by another object.
        uint32_t otherHandle;
        dJointID joint;
    };
    void SetOption(uint16_t option, bool on, uint32_t dirtyBit);
    void SetValue(float& field, float value, uint32_t dirtyBit);
    void DestroyJointsAndBody();
    // Forgets a body whose world was destroyed.
    bool HasLiveBody();
    void SyncToBody();
    void SyncFromBody();

    Object* m_owner;
    uint32_t m_dirtyFlags;
    uint16_t m_options;
    uint8_t m_shape;
    uint8_t m_framesWithoutStep;
    float m_mass;
    float m_friction;
    float m_softness;
    float m_bounce;
    float m_bounceThreshold;
    Vector3 m_shapeSize;
    Vector3 m_linearVelocity;
    Vector3 m_angularVelocity;
    Vector3 m_previousPosition;
    Quaternion m_previousRotation;
    Vector3 m_currentPosition;
    Quaternion m_currentRotation;
    Vector3 m_displayPosition;
    Quaternion m_displayRotation;
    Array<Joint, kMemoryTagDynamics> m_joints;
    Array<Contact, kMemoryTagDynamics> m_pendingContacts;
    Array<Contact, kMemoryTagDynamics> m_lastContacts;
    float m_timeSinceLastCollision;
    dBodyID m_body;
    dWorldID m_bodyWorld;
    uint32_t m_bodyWorldSerial;
};

}  // namespace EngineCore
}  // namespace Nalvora
