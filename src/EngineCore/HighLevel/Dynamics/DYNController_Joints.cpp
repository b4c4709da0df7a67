// The dynamics controller's joints: the table of named joints with their kinds' defaults and setters, the
// library joints made from them once both bodies exist, and the limits pushed in each physics frame.
//
// The library aborts on a zero axis and on two bodies that are one, so every anchor and axis is checked on its
// way in: an axis whose squared length is not above 1e-10, or any value that is not finite, gives way to its
// slot's default; an anchor past the world's reach gives way to the owner's place, or to the body's when the
// owner lies past it too; hinge-2 and universal joints never get two parallel axes; a joint to the owner
// itself, or to a body of another world, is never made.
#include <cmath>
#include <initializer_list>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The ends the angle setters clamp to: a limit of 4.0 is stored as 3.1415927.
constexpr float kPi = 3.1415927f;
// An infinite stop is how ODE marks a side without a stop. As a clamp bound, it lets every finite
// value through unchanged.
constexpr float kLimitless = HUGE_VALF;
// ERP is the share of an overshoot that the library takes back in one step, so 0.5 aims at about
// half of it. CFM softens the stop: the larger it is, the more the stop yields.
constexpr float kDefaultStopERP = 0.5f;
constexpr float kDefaultStopCFM = 0.01f;
// These two stand at a right angle, so the default axes of a hinge-2 or universal joint cross from
// the start.
const Vector3 kAxisUp(0.0f, 1.0f, 0.0f);
const Vector3 kAxisSide(1.0f, 0.0f, 0.0f);

// One axis's stops from four slots in a row (low, high, ERP, CFM) through the joint kind's parameter setter;
// `group` is the axis's parameter group. The low stop goes in again after the high one, so that a low stop
// above the high one holds.
void SetStops(void (*set)(dJointID, int, dReal), dJointID joint, int group, const float* stops) {
    set(joint, group + dParamLoStop, stops[0]);
    set(joint, group + dParamHiStop, stops[1]);
    set(joint, group + dParamLoStop, stops[0]);
    set(joint, group + dParamStopERP, stops[2]);
    set(joint, group + dParamStopCFM, stops[3]);
}

// Reads three floats in a row, x first, without a range check: `slot` must be the first of a
// vector's three slots.
Vector3 GetSlot(const float* values, uint32_t slot) { return Vector3(values[slot], values[slot + 1], values[slot + 2]); }

// The counterpart of GetSlot, in the same x, y, z order. The caller marks the joint dirty.
void PutSlot(float* values, uint32_t slot, const Vector3& v) {
    values[slot] = v.x;
    values[slot + 1] = v.y;
    values[slot + 2] = v.z;
}

// Writes an axis without stops. The four indices come one by one, but SetStops later reads them as
// one row from the low slot, so the slot numbers of each axis must follow each other as low, high,
// ERP, CFM.
void PutLimits(float* values, uint32_t low, uint32_t high, uint32_t erp, uint32_t cfm) {
    values[low] = -kLimitless;
    values[high] = kLimitless;
    values[erp] = kDefaultStopERP;
    values[cfm] = kDefaultStopCFM;
}

// A second axis that is not parallel to the first (both unit): the given one, or the nearest world axis that is
// not.
Vector3 CrossingAxis(const Vector3& first, const Vector3& second) {
    // The dot product of two unit vectors is the cosine of their angle. Above 0.9999 means less
    // than about 0.8 degrees apart, and the absolute value makes opposite directions count as
    // parallel too.
    const auto parallel = [&first](const Vector3& v) {
        return std::fabs(first.x * v.x + first.y * v.y + first.z * v.z) > 0.9999f;
    };
    // With first (0, 1, 0) and second (0, -1, 0) the product is -1, so the x axis is returned. If
    // the first axis itself lies along x, the choice falls to z, which is at a right angle to it.
    if (!parallel(second)) return second;
    if (!parallel(kAxisSide)) return kAxisSide;
    return Vector3(0.0f, 0.0f, 1.0f);
}

// The library's vectors have four elements; the fourth is padding and is set so that no
// uninitialised value is handed over.
void ToLibrary(const Vector3& v, dVector3 out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0;
}

}  // namespace

// --- Table ---

bool DYNController::CreateJoint(uint32_t key, Object* other, uint8_t kind) {
    // A null `other` is allowed and means a joint to the world. The owner itself is refused, as is
    // a controller that has no shape yet.
    if (m_shape == kShapeNone || (other != nullptr && other == m_owner)) return false;
    uint32_t index;
    // A key already in the table is refused, and the joint it names keeps its values.
    if (m_joints.Find(key, index)) return false;
    Joint entry;
    entry.kind = kind;
    // Dirty means that the stops, suspension and motor values have not reached a library joint
    // yet. It stays set until PushJointParameters has pushed them.
    entry.dirty = 1;
    entry.other = other;
    entry.joint = nullptr;
    float* v = entry.values;
    // Slots that the kind's case below leaves out stay 0. For a hinge-2 these include the motor's
    // speed and its FMax, so the motor is off until it is set.
    for (float& value : entry.values) value = 0.0f;
    // Without another object `otherAt` equals `ownerAt`, so the middle is the owner's own place.
    // With the owner at (0, 0, 0) and the other at (4, 2, 0) the middle is (2, 1, 0).
    const Vector3 ownerAt = m_owner != nullptr ? m_owner->GetTransform().GetTranslation(kGlobalSpace) : Vector3();
    const Vector3 otherAt = other != nullptr ? other->GetTransform().GetTranslation(kGlobalSpace) : ownerAt;
    const Vector3 middle = (ownerAt + otherAt) * 0.5f;
    // Global defaults are kept in the owner's space: points with its translation, directions without.
    const auto localPoint = [this](Vector3 p) {
        // The conversion uses the owner's transform as it is now, so the stored point moves and
        // turns with the owner until the library joint is made.
        if (m_owner != nullptr) m_owner->GetTransform().GlobalToLocal(p, true, true, false, true);
        return p;
    };
    // Differs from localPoint in the first flag, the translation: a direction must not shift with
    // the owner's place.
    const auto localAxis = [this](Vector3 d) {
        if (m_owner != nullptr) m_owner->GetTransform().GlobalToLocal(d, false, true, false, true);
        return d;
    };
    switch (kind) {
        case kDYNJointBall:
            PutSlot(v, kSlotAnchor, localPoint(ownerAt));
            break;
        case kDYNJointHinge:
            PutSlot(v, kSlotAnchor, localPoint(ownerAt));
            PutSlot(v, kSlotAxis1, localAxis(kAxisUp));
            PutLimits(v, kSlotHingeLow, kSlotHingeHigh, kSlotHingeERP, kSlotHingeCFM);
            break;
        case kDYNJointHinge2:
            PutSlot(v, kSlotAnchor, localPoint(middle));
            PutSlot(v, kSlotAxis1, localAxis(kAxisUp));
            PutSlot(v, kSlotAxis2, localAxis(kAxisSide));
            v[kSlotHinge2SuspensionERP] = 0.5f;
            v[kSlotHinge2SuspensionCFM] = 0.0f;
            PutLimits(v, kSlotHinge2Low, kSlotHinge2High, kSlotHinge2ERP, kSlotHinge2CFM);
            break;
        case kDYNJointSlider: {
            // Towards the other object; objects at one place (and no other object) slide along the owner's y.
            const Vector3 towards = otherAt - ownerAt;
            // Both tests are needed: without another object the difference is zero, and two
            // objects at one place give no direction to normalise.
            const bool apart = other != nullptr && SceneDynamicsManager::IsUsableAxis(towards);
            // The fallback is stored as it stands, since it is already meant in the owner's space;
            // localAxis would turn it into the world's y instead.
            PutSlot(v, kSlotSliderAxis, apart ? localAxis(SceneDynamicsManager::UnitAxis(towards)) : kAxisUp);
            PutLimits(v, kSlotSliderLow, kSlotSliderHigh, kSlotSliderERP, kSlotSliderCFM);
            break;
        }
        case kDYNJointUniversal:
            PutSlot(v, kSlotAnchor, localPoint(middle));
            PutSlot(v, kSlotAxis1, localAxis(kAxisUp));
            PutSlot(v, kSlotAxis2, localAxis(kAxisSide));
            PutLimits(v, kSlotUniversalLow1, kSlotUniversalHigh1, kSlotUniversalERP1, kSlotUniversalCFM1);
            PutLimits(v, kSlotUniversalLow2, kSlotUniversalHigh2, kSlotUniversalERP2, kSlotUniversalCFM2);
            break;
        default:
            // An unknown kind leaves before the entry is added, so the table and the dirty flags
            // are unchanged.
            return false;
    }
    // The entry goes in without a library joint. The flag makes the next BuildJoints walk the
    // table and create it, provided the bodies exist by then.
    if (!m_joints.Add(key, entry)) return false;
    m_dirtyFlags |= kDYNDirtyJoints;
    return true;
}

// The five creators differ in the kind alone and return false in the cases CreateJoint refuses.
bool DYNController::CreateBallJoint(uint32_t key, Object* other) { return CreateJoint(key, other, kDYNJointBall); }
bool DYNController::CreateHingeJoint(uint32_t key, Object* other) { return CreateJoint(key, other, kDYNJointHinge); }
bool DYNController::CreateHinge2Joint(uint32_t key, Object* other) {
    return CreateJoint(key, other, kDYNJointHinge2);
}
bool DYNController::CreateSliderJoint(uint32_t key, Object* other) {
    return CreateJoint(key, other, kDYNJointSlider);
}
bool DYNController::CreateUniversalJoint(uint32_t key, Object* other) {
    return CreateJoint(key, other, kDYNJointUniversal);
}

// Finds a joint of whatever kind. The pointer leads into the table, so use it before the table is
// changed.
const DYNController::Joint* DYNController::FindJoint(uint32_t key) const {
    uint32_t index;
    return m_joints.Find(key, index) ? &m_joints.GetValueAt(index) : nullptr;
}

// A key whose joint has another kind gives null, like an unknown key. The slot setters rely on
// this: a slider setter called with a hinge's key changes nothing.
DYNController::Joint* DYNController::FindJoint(uint32_t key, uint8_t kind) {
    uint32_t index;
    if (!m_joints.Find(key, index)) return nullptr;
    Joint& entry = m_joints.GetValueAt(index);
    return entry.kind == kind ? &entry : nullptr;
}

// The vector is kept as given, in the owner's space; a value with a NaN or an infinity is dropped
// and the old one stays. A zero axis is accepted here and replaced by its default in BuildJoints.
// Anchors and axes are read there, while a library joint is being made; PushJointParameters pushes
// none of them.
void DYNController::SetJointVector(uint32_t key, uint8_t kind, uint32_t slot, const Vector3& value) {
    if (!SceneDynamicsManager::IsFinite(value)) return;
    Joint* entry = FindJoint(key, kind);
    if (entry == nullptr) return;
    PutSlot(entry->values, slot, value);
    entry->dirty = 1;
}

// Clamps instead of refusing: an ERP of 1.5 is stored as 1. The finite test must come first,
// because fmax would turn a NaN into `low`. It also refuses infinity, so a stop that has been set
// cannot be made infinite again through this setter.
void DYNController::SetJointValue(uint32_t key, uint8_t kind, uint32_t slot, float value, float low, float high) {
    if (!std::isfinite(value)) return;
    Joint* entry = FindJoint(key, kind);
    if (entry == nullptr) return;
    entry->values[slot] = std::fmin(std::fmax(value, low), high);
    entry->dirty = 1;
}

// The setters by kind: vectors, angles in [-pi, pi], ERP, CFM and bounce in [0, 1], free values.
#define Q3V_JOINT_VECTOR(Name, kind, slot) \
    void DYNController::Name(uint32_t key, const Vector3& value) { SetJointVector(key, kind, slot, value); }
// Each use defines one public setter. The kind and the slot must belong together, since
// SetJointValue checks the joint's kind but not whether the slot is one of that kind's.
#define Q3V_JOINT_VALUE(Name, kind, slot, low, high) \
    void DYNController::Name(uint32_t key, float value) { SetJointValue(key, kind, slot, value, low, high); }
#define Q3V_JOINT_ANGLE(Name, kind, slot) Q3V_JOINT_VALUE(Name, kind, slot, -kPi, kPi)
#define Q3V_JOINT_UNIT(Name, kind, slot) Q3V_JOINT_VALUE(Name, kind, slot, 0.0f, 1.0f)
// The bounds are infinite, so the clamp changes nothing and the finite test is the one check left.
#define Q3V_JOINT_FREE(Name, kind, slot) Q3V_JOINT_VALUE(Name, kind, slot, -kLimitless, kLimitless)

// Each name is tied here to the kind it accepts and the slot it writes; a wrong pair would compile
// and write into another value.
Q3V_JOINT_VECTOR(SetBallJointAnchor, kDYNJointBall, kSlotAnchor)
Q3V_JOINT_VECTOR(SetHingeJointAnchor, kDYNJointHinge, kSlotAnchor)
Q3V_JOINT_VECTOR(SetHingeJointAxis, kDYNJointHinge, kSlotAxis1)
Q3V_JOINT_ANGLE(SetHingeJointAxisAngleLimitMin, kDYNJointHinge, kSlotHingeLow)
Q3V_JOINT_ANGLE(SetHingeJointAxisAngleLimitMax, kDYNJointHinge, kSlotHingeHigh)
Q3V_JOINT_UNIT(SetHingeJointAxisAngleLimitERP, kDYNJointHinge, kSlotHingeERP)
Q3V_JOINT_UNIT(SetHingeJointAxisAngleLimitCFM, kDYNJointHinge, kSlotHingeCFM)
Q3V_JOINT_VECTOR(SetHinge2JointAnchor, kDYNJointHinge2, kSlotAnchor)
Q3V_JOINT_VECTOR(SetHinge2JointAxis1, kDYNJointHinge2, kSlotAxis1)
Q3V_JOINT_VECTOR(SetHinge2JointAxis2, kDYNJointHinge2, kSlotAxis2)
Q3V_JOINT_ANGLE(SetHinge2JointAxis1AngleLimitMin, kDYNJointHinge2, kSlotHinge2Low)
Q3V_JOINT_ANGLE(SetHinge2JointAxis1AngleLimitMax, kDYNJointHinge2, kSlotHinge2High)
Q3V_JOINT_UNIT(SetHinge2JointAxis1AngleLimitERP, kDYNJointHinge2, kSlotHinge2ERP)
Q3V_JOINT_UNIT(SetHinge2JointAxis1AngleLimitCFM, kDYNJointHinge2, kSlotHinge2CFM)
Q3V_JOINT_UNIT(SetHinge2JointAxis1SuspensionERP, kDYNJointHinge2, kSlotHinge2SuspensionERP)
Q3V_JOINT_UNIT(SetHinge2JointAxis1SuspensionCFM, kDYNJointHinge2, kSlotHinge2SuspensionCFM)
Q3V_JOINT_FREE(SetHinge2JointAxis2MotorSpeedLimit, kDYNJointHinge2, kSlotHinge2MotorSpeed)
Q3V_JOINT_VALUE(SetHinge2JointAxis2MotorAcceleration, kDYNJointHinge2, kSlotHinge2MotorAcceleration, 0.0f,
                kLimitless)
Q3V_JOINT_VECTOR(SetSliderJointAxis, kDYNJointSlider, kSlotSliderAxis)
Q3V_JOINT_FREE(SetSliderJointAxisExtensionLimitMin, kDYNJointSlider, kSlotSliderLow)
Q3V_JOINT_FREE(SetSliderJointAxisExtensionLimitMax, kDYNJointSlider, kSlotSliderHigh)
Q3V_JOINT_UNIT(SetSliderJointAxisExtensionLimitERP, kDYNJointSlider, kSlotSliderERP)
Q3V_JOINT_UNIT(SetSliderJointAxisExtensionLimitCFM, kDYNJointSlider, kSlotSliderCFM)
Q3V_JOINT_UNIT(SetSliderJointAxisExtensionLimitBounce, kDYNJointSlider, kSlotSliderBounce)
Q3V_JOINT_VECTOR(SetUniversalJointAnchor, kDYNJointUniversal, kSlotAnchor)
Q3V_JOINT_VECTOR(SetUniversalJointAxis1, kDYNJointUniversal, kSlotAxis1)
Q3V_JOINT_VECTOR(SetUniversalJointAxis2, kDYNJointUniversal, kSlotAxis2)
Q3V_JOINT_ANGLE(SetUniversalJointAxis1AngleLimitMin, kDYNJointUniversal, kSlotUniversalLow1)
Q3V_JOINT_ANGLE(SetUniversalJointAxis1AngleLimitMax, kDYNJointUniversal, kSlotUniversalHigh1)
Q3V_JOINT_UNIT(SetUniversalJointAxis1AngleLimitERP, kDYNJointUniversal, kSlotUniversalERP1)
Q3V_JOINT_UNIT(SetUniversalJointAxis1AngleLimitCFM, kDYNJointUniversal, kSlotUniversalCFM1)
Q3V_JOINT_ANGLE(SetUniversalJointAxis2AngleLimitMin, kDYNJointUniversal, kSlotUniversalLow2)
Q3V_JOINT_ANGLE(SetUniversalJointAxis2AngleLimitMax, kDYNJointUniversal, kSlotUniversalHigh2)
Q3V_JOINT_UNIT(SetUniversalJointAxis2AngleLimitERP, kDYNJointUniversal, kSlotUniversalERP2)
Q3V_JOINT_UNIT(SetUniversalJointAxis2AngleLimitCFM, kDYNJointUniversal, kSlotUniversalCFM2)

#undef Q3V_JOINT_FREE
#undef Q3V_JOINT_UNIT
#undef Q3V_JOINT_ANGLE
#undef Q3V_JOINT_VALUE
#undef Q3V_JOINT_VECTOR

void DYNController::RemoveJointAt(uint32_t index) {
    // A library joint is only held while this body's world lives; HasLiveBody forgets it otherwise.
    HasLiveBody();
    // Fetched after HasLiveBody, so that a handle it has cleared is seen as null here and not
    // destroyed a second time.
    Joint& entry = m_joints.GetValueAt(index);
    // The library joint goes first: the entry holds the handle, which would be lost with it.
    if (entry.joint != nullptr) dJointDestroy(entry.joint);
    m_joints.RemoveAt(index);
}

// An unknown key does nothing. An entry of kind 0 stays in the table, whereas DestroyAllJoints
// removes it like the others.
void DYNController::DestroyJoint(uint32_t key) {
    uint32_t index;
    if (!m_joints.Find(key, index) || m_joints.GetValueAt(index).kind == 0) return;
    RemoveJointAt(index);
}

void DYNController::DestroyAllJoints() {
    while (m_joints.GetCount() > 0) RemoveJointAt(0);
}

// --- Library joints ---

dBodyID DYNController::OtherBody(const Joint& entry) {
    // Null has two meanings here: a joint to the world, or a named object that has no body at
    // present. A caller that must tell them apart looks at `entry.other`, as PushJointParameters
    // does.
    if (entry.other == nullptr) return nullptr;
    DYNController* other = entry.other->GetDYNController();
    return other != nullptr ? other->GetBody() : nullptr;
}

// Makes the library joints that are still missing and returns whether there was at least one. It
// needs this controller's live body in `world`; entries whose other body is absent are passed over
// without an error.
bool DYNController::BuildJoints(dWorldID world) {
    if ((m_dirtyFlags & kDYNDirtyJoints) == 0) return false;
    // The flag falls before the checks, on the paths that return false as well. An entry passed
    // over in this call is therefore tried again once something raises the flag anew.
    m_dirtyFlags &= ~static_cast<uint32_t>(kDYNDirtyJoints);
    if (world == nullptr || !HasLiveBody() || dBodyGetWorld(m_body) != world) return false;
    // ODE converts anchors and axes to body-relative values at the moment they are set, so the
    // body is synchronised before the first joint is attached.
    SyncToBody();
    const Vector3 ownerAt = m_owner != nullptr ? m_owner->GetTransform().GetTranslation(kGlobalSpace) : Vector3();
    bool made = false;
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        Joint& entry = m_joints.GetValueAt(i);
        // Joints already made are left alone, so a call after adding one joint to three existing
        // ones creates just the fourth.
        if (entry.joint != nullptr) continue;
        dBodyID second = nullptr;
        Vector3 otherAt = ownerAt;
        if (entry.other != nullptr) {
            DYNController* other = entry.other->GetDYNController();
            // For a named object a null body means waiting, not a joint to the world: attaching
            // with null would pin this body to the world instead. The comparison with `this` keeps
            // a body from being joined to itself.
            second = other != nullptr && other != this ? other->GetBody() : nullptr;
            // Bodies of two worlds cannot be joined.
            if (second == nullptr || dBodyGetWorld(second) != world) continue;
            // The other body is synchronised for the same reason as this one, and before its
            // object's place is read.
            other->SyncToBody();
            otherAt = entry.other->GetTransform().GetTranslation(kGlobalSpace);
        }
        // The joints are created outside any joint group, so each must be given back with its own
        // dJointDestroy.
        dJointID joint = nullptr;
        switch (entry.kind) {
            case kDYNJointBall: joint = dJointCreateBall(world, nullptr); break;
            case kDYNJointHinge: joint = dJointCreateHinge(world, nullptr); break;
            case kDYNJointHinge2: joint = dJointCreateHinge2(world, nullptr); break;
            case kDYNJointSlider: joint = dJointCreateSlider(world, nullptr); break;
            case kDYNJointUniversal: joint = dJointCreateUniversal(world, nullptr); break;
            default: break;
        }
        // An unknown kind ends here with no joint, which is why the default case of the second
        // switch can stand for the universal joint alone.
        if (joint == nullptr) continue;
        // A body's joint list also holds joints made by other controllers. This pointer leads
        // RemakeJointsWithParallelAxes back to the controller whose table has the entry.
        dJointSetData(joint, this);
        // Stored values in global space, each checked against what the library takes.
        const float* v = entry.values;
        // The fallback is tested like the stored point, because the owner's place or the middle
        // can itself lie out of reach.
        const auto point = [this](const Vector3& local, const Vector3& fallback) {
            Vector3 p = local;
            if (m_owner != nullptr) m_owner->GetTransform().LocalToGlobal(p, true, true, false, true);
            if (SceneDynamicsManager::IsWithinWorld(p)) return p;
            if (SceneDynamicsManager::IsWithinWorld(fallback)) return fallback;
            // An object past the world's reach (its body stayed behind, within it) would give the library lever
            // arms it solves into NaN and aborts on: the anchor is the body's own place.
            const dReal* at = dBodyGetPosition(m_body);
            Log::WarningF(kLogCategoryNone,
                          "DYNController: joint of object %u anchored at its body: the object lies past the world",
                          m_owner != nullptr ? m_owner->GetID() : 0u);
            return Vector3(static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2]));
        };
        // The direction is tested after the conversion, as the library will get it. A stored (0,
        // 0, 0) yields the fallback; a stored (0, 2, 0) on an unrotated owner yields (0, 1, 0).
        const auto axis = [this](const Vector3& local, const Vector3& fallback) {
            Vector3 d = local;
            if (m_owner != nullptr) m_owner->GetTransform().LocalToGlobal(d, false, true, false, true);
            return SceneDynamicsManager::IsUsableAxis(d) ? SceneDynamicsManager::UnitAxis(d) : fallback;
        };
        const Vector3 middle = (ownerAt + otherAt) * 0.5f;
        dVector3 first;
        dVector3 next;
        // Attaching comes before every anchor and axis call, since those are stored relative to
        // the attached bodies. This body goes in first, so the other one has index 1, as
        // HasParallelAxes expects.
        dJointAttach(joint, m_body, second);
        switch (entry.kind) {
            case kDYNJointBall: {
                const Vector3 anchor = point(GetSlot(v, kSlotAnchor), ownerAt);
                dJointSetBallAnchor(joint, anchor.x, anchor.y, anchor.z);
                break;
            }
            case kDYNJointHinge: {
                const Vector3 anchor = point(GetSlot(v, kSlotAnchor), ownerAt);
                const Vector3 a = axis(GetSlot(v, kSlotAxis1), kAxisUp);
                dJointSetHingeAnchor(joint, anchor.x, anchor.y, anchor.z);
                dJointSetHingeAxis(joint, a.x, a.y, a.z);
                break;
            }
            case kDYNJointHinge2: {
                const Vector3 anchor = point(GetSlot(v, kSlotAnchor), middle);
                const Vector3 a1 = axis(GetSlot(v, kSlotAxis1), kAxisUp);
                // The first axis is kept and the second gives way. If both come out as (0, 1, 0),
                // the second becomes (1, 0, 0).
                const Vector3 a2 = CrossingAxis(a1, axis(GetSlot(v, kSlotAxis2), kAxisSide));
                dJointSetHinge2Anchor(joint, anchor.x, anchor.y, anchor.z);
                ToLibrary(a1, first);
                ToLibrary(a2, next);
                dJointSetHinge2Axes(joint, first, next);
                // Finite rotation mode integrates a fast spin more accurately than the default
                // mode. The axis it works along is supplied by SetHinge2RotationAxes.
                if (second != nullptr) dBodySetFiniteRotationMode(second, 1);
                break;
            }
            case kDYNJointSlider: {
                // The fallback direction is taken from where the two objects are now, not from
                // where they were when the entry was created.
                const Vector3 towards = otherAt - ownerAt;
                const Vector3 fallback = entry.other != nullptr && SceneDynamicsManager::IsUsableAxis(towards)
                                             ? SceneDynamicsManager::UnitAxis(towards)
                                             : kAxisUp;
                const Vector3 a = axis(GetSlot(v, kSlotSliderAxis), fallback);
                dJointSetSliderAxis(joint, a.x, a.y, a.z);
                break;
            }
            default: {
                const Vector3 anchor = point(GetSlot(v, kSlotAnchor), middle);
                const Vector3 a1 = axis(GetSlot(v, kSlotAxis1), kAxisUp);
                const Vector3 a2 = CrossingAxis(a1, axis(GetSlot(v, kSlotAxis2), kAxisSide));
                dJointSetUniversalAnchor(joint, anchor.x, anchor.y, anchor.z);
                dJointSetUniversalAxis1(joint, a1.x, a1.y, a1.z);
                dJointSetUniversalAxis2(joint, a2.x, a2.y, a2.z);
                break;
            }
        }
        // The dirty mark is left as it is: a joint just made has the library's own stops until
        // PushJointParameters runs.
        entry.joint = joint;
        made = true;
    }
    return made;
}

// Hands the stored stops, suspension, motor and bounce values to the library joints. It follows
// BuildJoints, since an entry without a library joint is skipped and keeps its dirty mark.
void DYNController::PushJointParameters() {
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        Joint& entry = m_joints.GetValueAt(i);
        if (entry.joint == nullptr) continue;
        dBodyID second = OtherBody(entry);
        // An entry whose named object has no body keeps its mark too, so its values are pushed in
        // a later call.
        if (entry.dirty != 0 && (entry.other == nullptr || second != nullptr)) {
            const float* v = entry.values;
            dJointID j = entry.joint;
            switch (entry.kind) {
                case kDYNJointHinge:
                    // The pointer to the low slot passes the whole row of four; SetStops reads up
                    // to index 3 from there.
                    SetStops(dJointSetHingeParam, j, dParamGroup1, v + kSlotHingeLow);
                    break;
                case kDYNJointHinge2:
                    SetStops(dJointSetHinge2Param, j, dParamGroup1, v + kSlotHinge2Low);
                    dJointSetHinge2Param(j, dParamSuspensionERP, v[kSlotHinge2SuspensionERP]);
                    dJointSetHinge2Param(j, dParamSuspensionCFM, v[kSlotHinge2SuspensionCFM]);
                    dJointSetHinge2Param(j, dParamVel2, v[kSlotHinge2MotorSpeed]);
                    // The acceleration slot is handed over as FMax2, the largest torque the motor
                    // may use to reach the speed in Vel2. At 0 the motor does nothing, whatever
                    // the speed.
                    dJointSetHinge2Param(j, dParamFMax2, v[kSlotHinge2MotorAcceleration]);
                    break;
                case kDYNJointSlider:
                    SetStops(dJointSetSliderParam, j, dParamGroup1, v + kSlotSliderLow);
                    // 0 stops the slide dead at its end, 1 throws it back at full speed.
                    dJointSetSliderParam(j, dParamBounce, v[kSlotSliderBounce]);
                    break;
                case kDYNJointUniversal:
                    SetStops(dJointSetUniversalParam, j, dParamGroup1, v + kSlotUniversalLow1);
                    // dParamGroup2 shifts the same parameter names to the second axis, so
                    // dParamLoStop becomes dParamLoStop2.
                    SetStops(dJointSetUniversalParam, j, dParamGroup2, v + kSlotUniversalLow2);
                    break;
                default:
                    break;
            }
            entry.dirty = 0;
        }
    }
    // Runs on each call and not just for dirty joints, because the axes turn with the bodies.
    SetHinge2RotationAxes();
}

// Gives each hinge-2's second body the joint's current second axis, in world space, as its finite
// rotation axis. An axis kept from an earlier frame would no longer match once the bodies have
// turned.
void DYNController::SetHinge2RotationAxes() {
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        const Joint& entry = m_joints.GetValueAt(i);
        if (entry.kind != kDYNJointHinge2 || entry.joint == nullptr) continue;
        dBodyID wheel = OtherBody(entry);
        if (wheel == nullptr) continue;
        dVector3 axis;
        dJointGetHinge2Axis2(entry.joint, axis);
        // An axis with a NaN or an infinity is not passed on; the body keeps the one it had.
        if (std::isfinite(axis[0]) && std::isfinite(axis[1]) && std::isfinite(axis[2])) {
            dBodySetFiniteRotationAxis(wheel, axis[0], axis[1], axis[2]);
        }
    }
}

namespace {

// Whether a hinge-2 or universal library joint's two axes (each fixed to its own body) lie along each other. A
// hinge-2 always joins two bodies; a universal joint to the world holds its second axis in world space.
bool HasParallelAxes(dJointID joint) {
    // The final comparison is written as "not at most" so that a NaN in either axis counts as
    // parallel and the joint is made again. Its bound of 0.99999 is an angle of about 0.26
    // degrees, against 0.8 in CrossingAxis.
    const dJointType type = dJointGetType(joint);
    if (type != dJointTypeHinge2 && type != dJointTypeUniversal) return false;
    // The starting values cross, so a getter that left them untouched would give a product of 0,
    // which is not parallel.
    dVector3 first = {0, 1, 0, 0};
    dVector3 second = {1, 0, 0, 0};
    if (type == dJointTypeHinge2) {
        if (dJointGetBody(joint, 1) == nullptr) return false;
        dJointGetHinge2Axis1(joint, first);
        dJointGetHinge2Axis2(joint, second);
    } else {
        dJointGetUniversalAxis1(joint, first);
        dJointGetUniversalAxis2(joint, second);
    }
    // Nearer parallel than CrossingAxis lets a joint be built (0.9999), so that one made again is never taken again.
    return !(std::fabs(first[0] * second[0] + first[1] * second[1] + first[2] * second[2]) <= 0.99999);
}

}  // namespace

// Goes through the library's list for this body, which includes joints where it is the second body
// and another controller holds the entry. Each is handed to its own controller to be made again.
void DYNController::RemakeJointsWithParallelAxes() {
    if (!HasLiveBody()) return;
    // A joint made again joins the body's list: the walk starts over after each (made again, its axes cross).
    for (int i = 0; i < dBodyGetNumJoints(m_body);) {
        dJointID joint = dBodyGetJoint(m_body, i);
        DYNController* owner = static_cast<DYNController*>(dJointGetData(joint));
        // A joint without a controller pointer has no table entry to be made from, so it is passed
        // over.
        if (owner == nullptr || !HasParallelAxes(joint)) {
            ++i;
            continue;
        }
        owner->RemakeLibraryJoint(joint);
        // Destroying and creating joints reorders the list, so the index no longer tells which
        // joints have been looked at.
        i = 0;
    }
}

// Making the joint again restores the crossing because both stored axes are in the owner's space:
// the angle between them does not depend on how far the other body has turned since.
void DYNController::RemakeLibraryJoint(dJointID joint) {
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        Joint& entry = m_joints.GetValueAt(i);
        if (entry.joint != joint) continue;
        dJointDestroy(joint);
        entry.joint = nullptr;
        // The new library joint starts with default parameters, so the stored ones must be pushed
        // again.
        entry.dirty = 1;
        m_dirtyFlags |= kDYNDirtyJoints;
        // Built at once, not at the next frame. BuildJoints needs the flag raised above, and it
        // also makes any other missing joint of this table whose bodies are ready.
        BuildJoints(m_bodyWorld);
        return;
    }
}

// Takes the library joints off this body but keeps the table entries, so that BuildJoints can make
// them again. It must run before the body is destroyed, while the handles are still valid.
void DYNController::DetachJoints() {
    if (!HasLiveBody()) return;
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        Joint& entry = m_joints.GetValueAt(i);
        if (entry.joint == nullptr) continue;
        dJointDestroy(entry.joint);
        entry.joint = nullptr;
        entry.dirty = 1;
    }
    if (m_joints.GetCount() > 0) m_dirtyFlags |= kDYNDirtyJoints;
    // Other controllers name this one through its owner object, so without an owner there are no
    // entries to look for.
    if (m_owner == nullptr) return;
    for (DYNController* other = s_firstLive; other != nullptr; other = other->m_nextLive) {
        // HasLiveBody also makes the other controller forget handles from a world that is gone,
        // before any of them is destroyed below.
        if (other == this || other->m_joints.GetCount() == 0 || !other->HasLiveBody()) continue;
        for (uint32_t i = 0; i < other->m_joints.GetCount(); ++i) {
            Joint& entry = other->m_joints.GetValueAt(i);
            if (entry.other != m_owner || entry.joint == nullptr) continue;
            dJointDestroy(entry.joint);
            entry.joint = nullptr;
            entry.dirty = 1;
            // The flag is raised on the controller that holds the entry, since its own BuildJoints
            // has to make the joint again.
            other->m_dirtyFlags |= kDYNDirtyJoints;
        }
    }
}

// Unlike DetachJoints this removes the entries themselves, in every live controller, because their
// pointer to the object must not be used any more. The object is compared by address and not read.
void DYNController::ForgetObject(const Object* object) {
    if (object == nullptr) return;
    for (DYNController* controller = s_firstLive; controller != nullptr; controller = controller->m_nextLive) {
        // Walks from the back so that a removal does not disturb the indices still to come: a
        // count of 3 visits 2, 1, 0. With a count of 0 the test fails at once, before the unsigned
        // index could be used.
        for (uint32_t i = controller->m_joints.GetCount(); i-- > 0;) {
            if (controller->m_joints.GetValueAt(i).other == object) controller->RemoveJointAt(i);
        }
        // Contacts name objects as well, so both lists are cleared of the object in the same way.
        for (auto* contacts : {&controller->m_pendingContacts, &controller->m_lastContacts}) {
            for (uint32_t i = contacts->GetCount(); i-- > 0;) {
                if ((*contacts)[i].other == object) contacts->RemoveAt(i);
            }
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
