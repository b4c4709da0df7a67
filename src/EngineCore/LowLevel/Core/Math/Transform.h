// Placement of one scene object: translation, rotation, scale and shear relative to an optional parent, the
// options that choose what it inherits from the parent, and caches of the global placement.
//
// Conventions (see Quaternion.h): R(q) is the engine's rotation of q. The local-to-parent map is scale,
// then shear, then rotation, then translation: p_parent = T + R(r) K S p_local, with K the shear
// [[1, a, b], [0, 1, c], [0, 0, 1]] for shear (a, b, c) and S = diag(scale). Matrices apply to columns.
//
// Cache: globalRotation, globalMatrix, the inverse global matrix and globalAxes are valid only while the dirty
// bit is clear. Every operation that writes a field marks this transform and all its descendants dirty;
// Update rebuilds the caches (parents first), except the inverse matrix, which is built on its first read
// after the update (most placements that change are never converted back to local space). Readers that find
// the dirty bit set compute from the fields.
// A parent's shear reaches a child only together with the parent's scale (inherited scale), in the cached
// matrices and in the step-by-step LocalToGlobal alike, so that a clean and a dirty transform convert a
// point to the same place.
//
// Memory: owns nothing and allocates nothing. The links are plain pointers managed by SetParent; a
// transform must be unlinked (SetParent(nullptr, ...) on it and on its children) before it is destroyed.
// Threads: main thread only; no locks.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

namespace Nalvora {
namespace EngineCore {

// Frame of an argument or a result (values shared with the script constants).
enum TransformSpace : int {
    kGlobalSpace = 0,  // the world
    kParentSpace = 1,  // the parent's local frame (the world without a parent)
    kLocalSpace  = 2,  // the transform's own frame
};

// Options as the scripts number them; TransformOptionFlag gives their bit in the flag word.
enum TransformOption : int {
    kTransformOptionInheritsParentTranslation           = 0,
    kTransformOptionInheritsParentRotation              = 1,
    kTransformOptionInheritsParentScale                 = 2,
    kTransformOptionTranslationAffectedByParentRotation = 3,
    kTransformOptionTranslationAffectedByParentScale    = 4,
};

// Bits of Transform::flags.
enum : uint32_t {
    kTransformFlagHasParent   = 0x1,   // kept equal to (parent != null) by SetParent
    kTransformFlagDirty       = 0x2,   // caches out of date
    kTransformFlagTranslation = 0x4,   // content bits: a clear one makes its step an identity
    kTransformFlagRotation    = 0x8,
    kTransformFlagScale       = 0x10,
    kTransformFlagShear       = 0x20,
    // Options (effective only with a parent).
    kTransformFlagInheritsTranslation              = 0x10000,
    kTransformFlagInheritsRotation                 = 0x20000,
    kTransformFlagInheritsScale                    = 0x40000,
    kTransformFlagTranslationFollowsParentRotation = 0x80000,
    kTransformFlagTranslationFollowsParentScale    = 0x100000,
    kTransformFlagAllOptions                       = 0x1F0000,
};

constexpr uint32_t TransformOptionFlag(TransformOption option) { return 0x10000u << option; }

class Transform {
public:
    // --- Cache and hierarchy (Transform.cpp) ---
    // Sets the dirty bit on this transform and every descendant.
    void Invalidate();
    // Recomputes the content bits, normalises the rotation and rebuilds the caches (dirty ancestors first),
    // then clears the dirty bit. Recomputes even when clean.
    void Update();
    // Moves this transform to the head of newParent's children (null makes it a root). With keepGlobal
    // the local fields are rewritten so the global placement stays as far as the options allow. Refuses,
    // leaving everything unchanged and returning false, when newParent is this transform or one of its
    // descendants. Parenting under the current parent changes nothing.
    bool SetParent(Transform* newParent, bool keepGlobal);
    // The inverse of globalMatrix (global space to local space), built on the first read after Update and
    // kept until the next one. Read while dirty it is as stale as the other caches (and mixes in the fields
    // written since).
    const Matrix44& GetInverseGlobalMatrix() const {
        if (!isInverseBuilt) BuildInverseGlobalMatrix();
        return inverseCache;
    }

    // --- Space-dependent getters ---
    // The field itself (parent space, or global space without a parent) inline; the rest out of line.
    Vector3 GetTranslation(TransformSpace space) const {
        return IsOwnTranslation(space) ? translation : GetLinkedTranslation(space);
    }
    // Whether the translation in the space is the field itself: parent space, or global space without a parent.
    bool IsOwnTranslation(TransformSpace space) const {
        return space == kParentSpace || (space == kGlobalSpace && !HasParentLink());
    }
    Quaternion GetRotation(TransformSpace space) const;
    Vector3 GetXAxis(TransformSpace space) const;
    Vector3 GetYAxis(TransformSpace space) const;
    Vector3 GetZAxis(TransformSpace space) const;
    bool HasTranslation(TransformSpace space) const;

    // --- Conversions, in place (Transform_Space.cpp) ---
    // The part flags choose the steps (each also needs its content bit); with `translation` the vector is
    // a point, without it a direction. Conversions towards local space never undo shear.
    void LocalToParent(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const;
    void ParentToLocal(Vector3& p, bool translation, bool rotation, bool scale) const;
    void LocalToGlobal(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const;
    // `shear` has no effect of its own; it is passed on to the parents. Both inline (below the class): plug-ins
    // read body velocities in local space on many objects each frame.
    void GlobalToLocal(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const;
    void GlobalToParent(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const;
    void LocalToParentSphere(Sphere& s) const;
    // Radius times the largest of this transform's own scale factors.
    void LocalToGlobalSphere(Sphere& s) const;
    void GlobalToLocalSphere(Sphere& s) const;

    // --- Global placement through the inheriting parents ---
    // Meant for transforms with a parent (GetTranslation / GetRotation check the link first); without one
    // they answer the own translation and rotation.
    Vector3 GetGlobalTranslation() const;
    Quaternion GetGlobalRotation() const;
    float GetGlobalUniformScale() const;
    // Global directions of the local axes computed from the fields: they carry this transform's shear and
    // the parents' rotation (and the sheared parents' shear), and are not normalised.
    Vector3 GetGlobalXAxis() const;
    Vector3 GetGlobalYAxis() const;
    Vector3 GetGlobalZAxis() const;
    // q = q * r, q * conj(r), q * G, q * conj(G), in place; each returns q.
    Quaternion& ApplyRotation(Quaternion& q) const;
    Quaternion& ApplyInverseRotation(Quaternion& q) const;
    Quaternion& ApplyGlobalRotation(Quaternion& q) const;
    Quaternion& ApplyInverseGlobalRotation(Quaternion& q) const;

    // --- Moving and turning (mark this and the descendants dirty; never normalise) ---
    void Translate(const Vector3& v, TransformSpace space);
    void SetTranslation(const Vector3& v, TransformSpace space);
    void Rotate(const Quaternion& q, TransformSpace space);
    void SetRotation(const Quaternion& q, TransformSpace space);
    // Turns the translation about a pivot of the parent frame (in the sense of Quaternion::RotateVector).
    void RotateAround(const Vector3& pivot, const Quaternion& q, TransformSpace space);
    // Turns so the -Z axis points at the target; factor < 1 interpolates from the current rotation.
    void LookAt(const Vector3& target, const Vector3& up, float factor, TransformSpace space);
    // Sets the rotation in the space to the spherical blend of start and target at the factor (held inside
    // [0, 1]) along the shorter arc, not renormalised: factor 0 sets start itself, 1 the target (negated when
    // the two lie on opposite hemispheres).
    void SlerpRotation(const Quaternion& start, const Quaternion& target, TransformSpace space, float factor);

    // --- Fields. A freshly made transform is a dirty root with all five options and identity placement.
    // Writers of scale or shear store the field, set its content bit and call Invalidate. The links change
    // only through SetParent. ---
    // `translation` sits beside `flags`: a global translation read of a root (GetTranslation) then touches
    // one cache line. Nothing relies on the order of the fields.
    uint32_t flags = kTransformFlagAllOptions | kTransformFlagDirty;
    Vector3 translation;
    Transform* parent = nullptr;
    Transform* firstChild = nullptr;
    Transform* nextSibling = nullptr;
    Quaternion rotation;
    Vector3 scale = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 shear;
    Quaternion globalRotation;
    Matrix44 globalMatrix;  // local space to global space
    Vector3 globalAxes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    bool IsDirty() const { return (flags & kTransformFlagDirty) != 0; }

private:
    // R(q) v, the engine's rotation (Quaternion::RotateVector turns the other way).
    static Vector3 Turn(const Quaternion& q, const Vector3& v) {
        return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v);
    }
    // (x + a y + b z, y + c z, z) for shear (a, b, c).
    static Vector3 Shear(const Vector3& v, const Vector3& k) {
        return Vector3(v.x + k.x * v.y + k.y * v.z, v.y + k.z * v.z, v.z);
    }
    bool HasParentLink() const { return (flags & kTransformFlagHasParent) != 0 && parent != nullptr; }
    // Whether the global matrices are the parent's times the local ones.
    bool HasInheritedScale() const { return HasParentLink() && HasFlag(kTransformFlagInheritsScale); }
    // Whether the translation follows both the parent's rotation and its scale (then the global origin is
    // the product's).
    bool HasBothTranslationOptions() const {
        const uint32_t both = kTransformFlagTranslationFollowsParentRotation | kTransformFlagTranslationFollowsParentScale;
        return (flags & both) == both;
    }
    // Rebuilds the caches of this transform alone; its parent, if any, is clean.
    void UpdateSelf();
    // Builds inverseCache, and first those of the parents it is made from.
    void BuildInverseGlobalMatrix() const;
    // Builds inverseCache from globalMatrix's origin, globalRotation and the fields, or under
    // inherited scale from the fields and the parent's inverse (built).
    void BuildInverseSelf() const;
    Vector3 GetGlobalAxis(const Vector3& unit) const;
    // GetTranslation in global space under a parent, and in any other space.
    Vector3 GetLinkedTranslation(TransformSpace space) const;
    // GetXAxis, GetYAxis and GetZAxis: `unit` is the local axis and `index` its entry in globalAxes.
    Vector3 GetAxis(const Vector3& unit, int index, TransformSpace space) const;
    // Marks this transform and its descendants dirty and sets the content bit of the field written.
    void MarkChanged(uint32_t contentFlag);

public:
    // The inverse's storage, public only so that the record keeps one access level (objects are pooled by
    // the address of their first field): read it through GetInverseGlobalMatrix.
    mutable Matrix44 inverseCache;        // global space to local space, once built
    mutable bool isInverseBuilt = false;  // cleared by every update
};

inline void Transform::GlobalToLocal(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const {
    if (HasParentLink()) {
        if (translation) p -= GetTranslation(kGlobalSpace);
        if (HasFlag(kTransformFlagInheritsRotation)) {
            const bool parentScale = scale && HasFlag(kTransformFlagInheritsScale);
            parent->GlobalToLocal(p, false, rotation, parentScale, shear && parentScale);
        }
    } else if (translation && HasFlag(kTransformFlagTranslation)) {
        p -= this->translation;
    }
    if (p.IsZero()) return;
    if (rotation && HasFlag(kTransformFlagRotation)) p = this->rotation.RotateVector(p);
    if (scale && HasFlag(kTransformFlagScale)) p = p / this->scale;
}

inline void Transform::GlobalToParent(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const {
    if (HasParentLink()) parent->GlobalToLocal(p, translation, rotation, scale, shear);
}

}  // namespace EngineCore
}  // namespace Nalvora
