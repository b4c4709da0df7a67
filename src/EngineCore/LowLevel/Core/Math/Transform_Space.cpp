// Transform conversions between global, parent and local space, global placement through the inheriting
// parents, and the operations that move and turn a transform.
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Converts points, directions, spheres and rotations between a transform's own frame, its parent's
// and the world, and edits translation and rotation given in one of those frames. Conversions out
// of local space climb the parent chain and stop early at a clean transform when its cached matrix
// or rotation fits the request. Edits go the other way: a global argument is carried down through
// the parent, stored in a field, and MarkChanged then marks the caches stale without rebuilding
// them. Rotations compose as global = own * parent's global, and that fixes the order of the
// quaternion products here.
inline bool AgreeWithin(const Vector3& a, const Vector3& b, float tolerance) {
    return fabsf(a.x - b.x) < tolerance && fabsf(a.y - b.y) < tolerance && fabsf(a.z - b.z) < tolerance;
}

inline float Dot4(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline Quaternion Blend(const Quaternion& a, float ka, const Quaternion& b, float kb) {
    return Quaternion(a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb);
}

// The arc cosine of x in [0, 1] as sqrt(1 - x) times a degree-7 polynomial (within 4e-7 of acos there, a
// few units in the last place): a square root and a dozen products instead of a library call. The
// polynomial is summed in pairs, so that its products do not wait on each other in turn.
inline float ArcCosineOfUnit(float x) {
    const float x2 = x * x, x4 = x2 * x2;
    const float p01 = 1.5707963050f - 0.2145988016f * x, p23 = 0.0889789874f - 0.0501743046f * x;
    const float p45 = 0.0308918810f - 0.0170881256f * x, p67 = 0.0066700901f - 0.0012624911f * x;
    // At x = 1 the root makes the result exactly 0; at x = 0 only the first coefficient is left,
    // about pi / 2. Above 1 the root would be NaN, so the caller has to keep x in range.
    return sqrtf(1.0f - x) * ((p01 + x2 * p23) + x4 * (p45 + x2 * p67));
}

// The spherical blend of a towards b at t (not clamped here) along the shorter arc, without renormalising;
// the linear blend when the two are within 1e-6 of each other.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion target = b;
    float d = Dot4(a, target);
    // q and -q are the same rotation, so flipping the target when the dot product is negative
    // picks the shorter arc and leaves d non-negative.
    if (d < 0.0f) {
        target = Quaternion(-target.x, -target.y, -target.z, -target.w);
        d = -d;
    }
    // Also false when rounding puts d slightly above 1, so the square roots below never get a
    // negative argument and k never divides by zero.
    if (1.0f - d > 1e-6f) {
        // d lies in [0, 1) here. 1 / sin(acos(d)) without a sine: 1 - d is exact for d near 1, where it
        // matters most.
        const float theta = ArcCosineOfUnit(d);
        const float k = 1.0f / sqrtf((1.0f - d) * (1.0f + d));
        // For d = 0.5 and t = 0.5, theta is 1.0472, k is 1.1547 and both weights are 0.5 * 1.1547
        // = 0.577; unit inputs then give a unit result.
        return Blend(a, sinf((1.0f - t) * theta) * k, target, sinf(t * theta) * k);
    }
    return Blend(a, 1.0f - t, target, t);
}

}  // namespace

// --- Conversions ---

void Transform::LocalToParent(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const {
    // Scale, shear and rotation all leave the zero vector at zero, so only the translation matters
    // for it.
    if (!p.IsZero()) {
        // The order is part of the result: with scale (2, 1, 1) and shear a = 1, (1, 1, 0) becomes
        // (2, 1, 0) and then (3, 1, 0), while shearing first would give (4, 1, 0).
        if (scale && HasFlag(kTransformFlagScale)) p = p * this->scale;
        if (shear && HasFlag(kTransformFlagShear)) p = Shear(p, this->shear);
        if (rotation && HasFlag(kTransformFlagRotation)) p = Turn(this->rotation, p);
    }
    if (translation && HasFlag(kTransformFlagTranslation)) p += this->translation;
}

void Transform::ParentToLocal(Vector3& p, bool translation, bool rotation, bool scale) const {
    // Undoes LocalToParent's steps in reverse, so the translation goes first. With translation
    // (10, 0, 0), scale (2, 2, 2) and no rotation, (14, 0, 0) becomes (4, 0, 0) and then (2, 0,
    // 0). Scale components must be nonzero.
    if (translation && HasFlag(kTransformFlagTranslation)) p -= this->translation;
    if (p.IsZero()) return;
    if (rotation && HasFlag(kTransformFlagRotation)) p = this->rotation.RotateVector(p);
    if (scale && HasFlag(kTransformFlagScale)) p = p / this->scale;
}

void Transform::LocalToGlobal(Vector3& p, bool translation, bool rotation, bool scale, bool shear) const {
    // The cached matrix has rotation, scale and shear baked in, so it can serve only a request for
    // all three. Translation may still be left out, by transforming p as a direction.
    if (rotation && scale && shear && !IsDirty()) {
        p = translation ? globalMatrix.TransformPoint(p) : globalMatrix.TransformVector(p);
        return;
    }
    if (!HasParentLink()) {
        LocalToParent(p, translation, rotation, scale, shear);
        return;
    }
    // The own translation is held back here, because the inheritance options may treat it
    // differently from the vector; line by line the parents then see p as a direction, and the
    // finished global origin is added last.
    LocalToParent(p, false, rotation, scale, shear);
    if (HasFlag(kTransformFlagInheritsRotation)) {
        // The parents' scale and shear apply only through inherited scale, as in the cached matrix.
        const bool parentScale = scale && HasFlag(kTransformFlagInheritsScale);
        parent->LocalToGlobal(p, false, rotation, parentScale, shear && parentScale);
    }
    if (translation) p += GetTranslation(kGlobalSpace);
}

void Transform::LocalToParentSphere(Sphere& s) const {
    LocalToParent(s.center, true, true, true, true);
    // (k, k, k) has length equal to the radius, so its length after the steps is the new radius.
    // Without shear the radius grows by the root mean square of the scale factors: (3, 1, 1) gives
    // sqrt(11 / 3), about 1.91.
    const float k = s.radius / sqrtf(3.0f);
    Vector3 w(k, k, k);
    if (!w.IsZero()) {
        if (HasFlag(kTransformFlagScale)) w = w * scale;
        if (HasFlag(kTransformFlagShear)) w = Shear(w, shear);
        if (HasFlag(kTransformFlagRotation)) w = Turn(rotation, w);
    }
    s.radius = w.GetLength();
}

void Transform::LocalToGlobalSphere(Sphere& s) const {
    LocalToGlobal(s.center, true, true, true, true);
    s.radius *= fmaxf(scale.x, fmaxf(scale.y, scale.z));
}

void Transform::GlobalToLocalSphere(Sphere& s) const {
    GlobalToLocal(s.center, true, true, true, false);
    const float k = s.radius / sqrtf(3.0f);
    Vector3 w(k, k, k);
    // With rotation off this only divides by the scales up the chain. Radius 6 under a parent
    // scaled by 2, with an own scale of 3, becomes 3 and then 1.
    if (HasParentLink() && HasFlag(kTransformFlagInheritsScale)) parent->GlobalToLocal(w, false, false, true, false);
    if (!w.IsZero() && HasFlag(kTransformFlagScale)) w = w / scale;
    s.radius = w.GetLength();
}

// --- Global placement ---

Vector3 Transform::GetGlobalTranslation() const {
    Vector3 t = translation;
    if (!HasParentLink() || !HasFlag(kTransformFlagInheritsTranslation)) return t;
    // The own translation is a point in the parent's frame, and the two follow options decide
    // which parent steps act on it. For a root parent at (10, 0, 0) with scale 2, a translation of
    // (1, 0, 0) gives (12, 0, 0) when it follows the scale and (11, 0, 0) when it does not.
    parent->LocalToGlobal(t, true, HasFlag(kTransformFlagTranslationFollowsParentRotation),
                          HasFlag(kTransformFlagTranslationFollowsParentScale), true);
    return t;
}

Quaternion Transform::GetGlobalRotation() const {
    Quaternion g = rotation;
    if (!HasParentLink() || !HasFlag(kTransformFlagInheritsRotation)) return g;
    for (const Transform* t = parent;;) {
        // A clean ancestor's cached rotation already includes everything above it, so the walk can
        // end here. This transform's own dirty bit is not consulted, as its rotation comes from
        // the field.
        if (!t->IsDirty()) return g * t->globalRotation;
        if (t->HasFlag(kTransformFlagRotation)) g = g * t->rotation;
        if (!t->HasParentLink() || !t->HasFlag(kTransformFlagInheritsRotation)) return g;
        t = t->parent;
    }
}

float Transform::GetGlobalUniformScale() const {
    // Each level contributes the mean of its three factors: (1, 2, 3) under an inherited (4, 4, 4)
    // gives 2 * 4 = 8.
    float m = (scale.x + scale.y + scale.z) / 3.0f;
    for (const Transform* t = this; t->HasParentLink() && t->HasFlag(kTransformFlagInheritsScale);) {
        t = t->parent;
        m *= (t->scale.x + t->scale.y + t->scale.z) / 3.0f;
    }
    return m;
}

Vector3 Transform::GetGlobalAxis(const Vector3& unit) const {
    Vector3 v = unit;
    // Scale is left out, but shear still changes the length: the unit Y axis becomes (a, 1, 0) and
    // the unit Z axis (b, c, 1).
    if (HasFlag(kTransformFlagShear)) v = Shear(v, shear);
    if (HasFlag(kTransformFlagRotation)) v = Turn(rotation, v);
    if (HasParentLink() && HasFlag(kTransformFlagInheritsRotation)) parent->LocalToGlobal(v, false, true, false, true);
    return v;
}

Vector3 Transform::GetGlobalXAxis() const { return GetGlobalAxis(Vector3(1.0f, 0.0f, 0.0f)); }
Vector3 Transform::GetGlobalYAxis() const { return GetGlobalAxis(Vector3(0.0f, 1.0f, 0.0f)); }
Vector3 Transform::GetGlobalZAxis() const { return GetGlobalAxis(Vector3(0.0f, 0.0f, 1.0f)); }

Quaternion& Transform::ApplyRotation(Quaternion& q) const {
    if (HasFlag(kTransformFlagRotation)) q = q * rotation;
    return q;
}

Quaternion& Transform::ApplyInverseRotation(Quaternion& q) const {
    if (HasFlag(kTransformFlagRotation)) q = q * rotation.GetConjugate();
    return q;
}

Quaternion& Transform::ApplyGlobalRotation(Quaternion& q) const {
    const Transform* t = this;
    // Unlike GetGlobalRotation, the walk starts at this transform, so a clean one costs a single
    // product.
    while (t->IsDirty()) {
        if (t->HasFlag(kTransformFlagRotation)) q = q * t->rotation;
        if (!t->HasParentLink() || !t->HasFlag(kTransformFlagInheritsRotation)) return q;
        t = t->parent;
    }
    q = q * t->globalRotation;
    return q;
}

Quaternion& Transform::ApplyInverseGlobalRotation(Quaternion& q) const {
    // conj(r * G_P) is conj(G_P) * conj(r), so the parents' conjugates must be multiplied in
    // before the own one. The recursion reads the rotation fields, not the caches.
    if (HasParentLink() && HasFlag(kTransformFlagInheritsRotation)) parent->ApplyInverseGlobalRotation(q);
    if (HasFlag(kTransformFlagRotation)) q = q * rotation.GetConjugate();
    return q;
}

// --- Moving and turning ---

void Transform::MarkChanged(uint32_t contentFlag) {
    // The content bit has to be set at once, not at the next Update: conversions on a dirty
    // transform test it and would skip the newly written field.
    flags |= contentFlag | kTransformFlagDirty;
    // Without children there is nothing more to mark.
    if (firstChild != nullptr) Invalidate();
}

void Transform::Translate(const Vector3& v, TransformSpace space) {
    if (space == kGlobalSpace) {
        // Without inherited translation the global origin is the own translation: v is added as it is.
        if (HasParentLink() && HasFlag(kTransformFlagInheritsTranslation)) {
            Vector3 w = v;
            // v is a displacement, so the parent's origin is not subtracted. The follow options
            // match those in GetGlobalTranslation: under a root parent of scale 2 whose scale is
            // followed, a global step of (4, 0, 0) is stored as (2, 0, 0).
            parent->GlobalToLocal(w, false, HasFlag(kTransformFlagTranslationFollowsParentRotation),
                                  HasFlag(kTransformFlagTranslationFollowsParentScale), false);
            translation += w;
        } else {
            translation += v;
        }
    } else if (space == kParentSpace) {
        translation += v;
    } else {
        // Only the own rotation is applied, not the own scale, so the step keeps its length in the
        // parent's frame.
        translation += HasFlag(kTransformFlagRotation) ? Turn(rotation, v) : v;
    }
    MarkChanged(kTransformFlagTranslation);
}

void Transform::SetTranslation(const Vector3& v, TransformSpace space) {
    if (space == kGlobalSpace) {
        Vector3 t = v;
        if (HasParentLink() && HasFlag(kTransformFlagInheritsTranslation)) {
            // Here v is a position, so the parent's global origin is subtracted before its
            // rotation and scale are undone.
            parent->GlobalToLocal(t, true, HasFlag(kTransformFlagTranslationFollowsParentRotation),
                                  HasFlag(kTransformFlagTranslationFollowsParentScale), false);
        }
        translation = t;
    } else if (space == kParentSpace) {
        translation = v;
    } else {
        // The transform's own origin is zero in its local frame, so a local position is an offset
        // from the present translation; repeated calls therefore accumulate.
        translation += HasFlag(kTransformFlagRotation) ? Turn(rotation, v) : v;
    }
    MarkChanged(kTransformFlagTranslation);
}

void Transform::Rotate(const Quaternion& q, TransformSpace space) {
    if (space == kLocalSpace) {
        // The left factor of a product acts first, so q turns about the transform's own axes; on
        // the right, as in the next branch, it turns about the parent's.
        rotation = q * rotation;
    } else if (space == kParentSpace || !HasParentLink() || !HasFlag(kTransformFlagInheritsRotation)) {
        rotation = rotation * q;
    } else {
        // r * (G_P * q * conj(G_P)), G_P from the rotations up the parent's inheriting chain: the new
        // global rotation is G * q.
        Quaternion inverseParent;
        parent->ApplyInverseGlobalRotation(inverseParent);
        rotation = rotation * (inverseParent.GetConjugate() * q * inverseParent);
    }
    MarkChanged(kTransformFlagRotation);
}

void Transform::SetRotation(const Quaternion& q, TransformSpace space) {
    if (space == kGlobalSpace) {
        rotation = q;
        // Stores q * conj(G_P), so that multiplying by the parent's global rotation G_P gives q
        // back.
        if (HasParentLink() && HasFlag(kTransformFlagInheritsRotation)) parent->ApplyInverseGlobalRotation(rotation);
    } else if (space == kParentSpace) {
        rotation = q;
    } else {
        // As in Rotate, a local rotation is composed with the current one instead of replacing it.
        rotation = q * rotation;
    }
    MarkChanged(kTransformFlagRotation);
}

void Transform::RotateAround(const Vector3& pivot, const Quaternion& q, TransformSpace space) {
    Quaternion turn = q;
    if (space == kLocalSpace) {
        // Rewrites q for the parent frame: rotation * turn equals q * rotation, the same turn that
        // Rotate makes in local space.
        turn = rotation.GetConjugate() * q * rotation;
    } else if (space == kGlobalSpace && HasParentLink()) {
        const Quaternion parentGlobal = parent->GetRotation(kGlobalSpace);
        turn = parentGlobal * q * parentGlobal.GetConjugate();
    }
    // The pivot is read in the parent frame whatever the space, which selects only the axes of q.
    // The rotation field stays as it is, so the object moves along the arc without turning.
    translation = pivot + turn.RotateVector(translation - pivot);
    MarkChanged(kTransformFlagTranslation);
}

void Transform::LookAt(const Vector3& target, const Vector3& up, float factor, TransformSpace space) {
    const Vector3 eye = GetTranslation(kGlobalSpace);
    Vector3 aim = target;
    Vector3 upward = up;
    if (space == kParentSpace) {
        if (HasParentLink()) {
            parent->LocalToGlobal(aim, true, true, true, true);
            parent->LocalToGlobal(upward, false, true, false, true);
        }
    } else if (space == kLocalSpace) {
        LocalToGlobal(aim, true, true, true, true);
        if (HasFlag(kTransformFlagShear)) upward = Shear(upward, shear);
        if (HasFlag(kTransformFlagRotation)) upward = Turn(rotation, upward);
        if (HasParentLink() && HasFlag(kTransformFlagInheritsRotation)) {
            parent->LocalToGlobal(upward, false, true, false, true);
        }
    }
    // These cases leave the transform untouched and do not mark it dirty. Both points are global
    // by now, so they can be compared directly.
    if (aim == eye || upward.IsZero() || factor < 0.0f) return;

    upward.Normalize();
    const Vector3 dir = Normalized(aim - eye);
    // An up vector parallel to the view direction would give a zero cross product, so the own X
    // axis supplies a new one. With dir and up both (0, 1, 0) and X at (1, 0, 0), up becomes (0,
    // 0, 1) and side stays (1, 0, 0).
    if (AgreeWithin(dir, upward, 1e-6f) || AgreeWithin(dir, -upward, 1e-6f)) {
        Vector3 xAxis;
        if (!IsDirty()) {
            xAxis = globalAxes[0];
        } else if (HasParentLink()) {
            xAxis = Vector3(1.0f, 0.0f, 0.0f);
            LocalToGlobal(xAxis, false, true, false, true);
        } else {
            xAxis = GetXAxis(kParentSpace);
        }
        upward = Normalized(Cross(xAxis, dir));
    }
    const Vector3 side = Normalized(Cross(dir, upward));
    const Vector3 up2 = Normalized(Cross(side, dir));
    Quaternion aimRotation;
    // The third axis is -dir, which is what makes the local -Z axis point at the target.
    aimRotation.SetFromAxes(side, up2, -dir);

    Quaternion result = aimRotation;
    if (factor < 1.0f) {
        // Both ends of the blend are global rotations; the parent's part is taken out only
        // afterwards, so the interpolation follows the arc in world space. A factor of 1 or more
        // uses the full aim.
        result = Slerp(GetRotation(kGlobalSpace), aimRotation, factor);
    }
    rotation = result;
    if (HasParentLink() && HasFlag(kTransformFlagInheritsRotation)) parent->ApplyInverseGlobalRotation(rotation);
    MarkChanged(kTransformFlagRotation);
}

void Transform::SlerpRotation(const Quaternion& start, const Quaternion& target, TransformSpace space, float factor) {
    // Written so that NaN holds at 0, like any factor below the range.
    const float t = factor >= 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f;
    // The blend is finished before any change of frame. In local space SetRotation composes it
    // with the current rotation, so calling this each frame with a growing factor adds the turns
    // up.
    SetRotation(Slerp(start, target, t), space);
}

}  // namespace EngineCore
}  // namespace Nalvora
