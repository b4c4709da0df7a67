// Transform hierarchy and cache: invalidation, the cache rebuild, re-parenting and the space getters.
#include "EngineCore/LowLevel/Core/Math/Transform.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Shear components this small count as 0 in the cached matrices.
inline float ShearTerm(float value) { return fabsf(value) < 1e-6f ? 0.0f : value; }

// [R(q) K S | t], with R(q) given (Matrix44::GetRotation). Inlined into the cache rebuild, which then writes
// the matrices once.
[[gnu::always_inline]] inline void BuildForward(Matrix44& out, const Vector3& t, const float rotation[9],
                                                const Vector3& scale, const Vector3& shear) {
    out.SetTranslationRotation(t, rotation);
    float* m = out.m;
    const float a = ShearTerm(shear.x), b = ShearTerm(shear.y), c = ShearTerm(shear.z);
    if (a != 0.0f || b != 0.0f || c != 0.0f) {
        const float c1[3] = {m[4], m[5], m[6]};
        for (int row = 0; row < 3; ++row) {
            m[4 + row] += a * m[row];
            m[8 + row] += b * m[row] + c * c1[row];
        }
    }
    // A product by exactly 1 changes no bit: the usual unscaled transform skips it.
    if (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f) {
        for (int row = 0; row < 3; ++row) {
            m[row] *= scale.x;
            m[4 + row] *= scale.y;
            m[8 + row] *= scale.z;
        }
    }
}

// [S^-1 K^-1 R(conj q) | -(S^-1 K^-1 R(conj q)) t], with R(q) given: R(conj q) is its transpose, bit for
// bit. A scale component below 1e-6 gives 0 for its reciprocal, flattening that axis instead of
// overflowing. The product is Matrix44::Rotate's, and an exact identity q leaves the 3x3 part alone as
// Rotate does.
[[gnu::always_inline]] inline void BuildInverse(Matrix44& out, const Vector3& t, const Quaternion& q,
                                                const float rotation[9], const Vector3& scale, const Vector3& shear) {
    const float a = ShearTerm(shear.x), b = ShearTerm(shear.y), c = ShearTerm(shear.z);
    const float ix = SafeReciprocal(scale.x), iy = SafeReciprocal(scale.y), iz = SafeReciprocal(scale.z);
    float* m = out.m;
    const bool isIdentity = q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && fabsf(q.w) == 1.0f;
    if (!isIdentity && a == 0.0f && b == 0.0f && c == 0.0f) {
        // Without shear K^-1 S^-1 is diagonal: row `row` of R(q) transposed, times its reciprocal.
        const float reciprocal[3] = {ix, iy, iz};
        for (int col = 0; col < 3; ++col) {
            for (int row = 0; row < 3; ++row) m[row + 4 * col] = reciprocal[row] * rotation[col + 3 * row];
            m[3 + 4 * col] = 0.0f;
        }
        m[15] = 1.0f;
        const Vector3 back = out.TransformVector(-t);
        m[12] = back.x;
        m[13] = back.y;
        m[14] = back.z;
        return;
    }
    // Rows of K^-1 = [[1, -a, a c - b], [0, 1, -c], [0, 0, 1]], scaled by the reciprocals.
    m[0] = ix;          m[4] = -a * ix;  m[8] = (a * c - b) * ix;  m[12] = 0.0f;
    m[1] = 0.0f;        m[5] = iy;       m[9] = -c * iy;           m[13] = 0.0f;
    m[2] = 0.0f;        m[6] = 0.0f;     m[10] = iz;               m[14] = 0.0f;
    m[3] = 0.0f;        m[7] = 0.0f;     m[11] = 0.0f;             m[15] = 1.0f;
    if (isIdentity) {
        // An exact identity leaves K^-1 S^-1 as it is.
    } else {
        float k[9];
        for (int col = 0; col < 3; ++col) {
            for (int row = 0; row < 3; ++row) k[row + 3 * col] = m[row + 4 * col];
        }
        // Column col of R(conj q) is row col of R(q).
        for (int col = 0; col < 3; ++col) {
            const float r0 = rotation[col], r1 = rotation[col + 3], r2 = rotation[col + 6];
            for (int row = 0; row < 3; ++row) m[row + 4 * col] = k[row] * r0 + k[row + 3] * r1 + k[row + 6] * r2;
        }
    }
    const Vector3 back = out.TransformVector(-t);
    m[12] = back.x;
    m[13] = back.y;
    m[14] = back.z;
}

inline void SetTranslationColumn(Matrix44& out, const Vector3& t) {
    out.m[12] = t.x;
    out.m[13] = t.y;
    out.m[14] = t.z;
}

// A root placed by its translation alone (an exact identity rotation, unit scale, no shear), the most common
// kind: its caches are the identity beside the translation, as the full rebuild writes them. False, writing
// nothing, for any other transform. Apart from the rebuild, so that this one keeps a small frame.
bool UpdateTranslatedRoot(Transform& t) {
    if ((t.flags & kTransformFlagHasParent) != 0 && t.parent != nullptr) return false;
    const Quaternion& r = t.rotation;
    if (!(r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && (r.w == 1.0f || r.w == -1.0f))) return false;
    if (!(t.scale.x == 1.0f && t.scale.y == 1.0f && t.scale.z == 1.0f)) return false;
    if (!(t.shear.x == 0.0f && t.shear.y == 0.0f && t.shear.z == 0.0f)) return false;
    static constexpr float kIdentity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const Vector3& p = t.translation;
    const bool moved = p.x != 0.0f || p.y != 0.0f || p.z != 0.0f;
    const uint32_t cleared = kTransformFlagTranslation | kTransformFlagRotation | kTransformFlagScale |
                             kTransformFlagShear | kTransformFlagDirty;
    t.flags = (t.flags & ~cleared) | (moved ? kTransformFlagTranslation : 0u);
    t.isInverseBuilt = false;
    t.globalRotation = r;
    t.globalMatrix.SetTranslationRotation(p, kIdentity);
    for (int i = 0; i < 3; ++i) t.globalAxes[i] = Vector3(kIdentity[3 * i], kIdentity[3 * i + 1], kIdentity[3 * i + 2]);
    return true;
}

}  // namespace

// --- Cache and hierarchy ---

void Transform::Invalidate() {
    // Pre-order walk of the subtree through the links: no recursion, so depth costs no stack.
    Transform* node = this;
    for (;;) {
        node->flags |= kTransformFlagDirty;
        if (node->firstChild != nullptr) {
            node = node->firstChild;
            continue;
        }
        while (node != this && node->nextSibling == nullptr) node = node->parent;
        if (node == this) return;
        node = node->nextSibling;
    }
}

void Transform::Update() {
    if (UpdateTranslatedRoot(*this)) return;
    // Dirty ancestors first, topmost first; iterative so that deep chains need no stack.
    while (HasParentLink() && parent->IsDirty()) {
        Transform* top = parent;
        while (top->HasParentLink() && top->parent->IsDirty()) top = top->parent;
        top->UpdateSelf();
    }
    UpdateSelf();
}

void Transform::UpdateSelf() {
    const uint32_t contentMask =
        kTransformFlagTranslation | kTransformFlagRotation | kTransformFlagScale | kTransformFlagShear;
    // Content bits, from the values (exact comparisons; -0 counts as 0).
    uint32_t content = 0;
    if (translation.x != 0.0f || translation.y != 0.0f || translation.z != 0.0f) content |= kTransformFlagTranslation;
    if (rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f || fabsf(rotation.w) != 1.0f) {
        content |= kTransformFlagRotation;
    }
    if (!(fabsf(scale.x - 1.0f) < 0.001f && fabsf(scale.y - 1.0f) < 0.001f && fabsf(scale.z - 1.0f) < 0.001f)) {
        content |= kTransformFlagScale;
    }
    if (shear.x != 0.0f || shear.y != 0.0f || shear.z != 0.0f) content |= kTransformFlagShear;
    flags = (flags & ~contentMask) | content;

    if (content & kTransformFlagRotation) {
        const float n = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                        rotation.w * rotation.w;
        if (n > 1e-6f) {
            const float k = 1.0f / sqrtf(n);
            rotation = Quaternion(rotation.x * k, rotation.y * k, rotation.z * k, rotation.w * k);
        }
    }

    const bool linked = HasParentLink();
    // The global rotation; a clean parent (the usual case: parents are updated first) gives it in one product,
    // the one GetGlobalRotation would take.
    Quaternion g = rotation;
    if (linked && HasFlag(kTransformFlagInheritsRotation)) {
        g = parent->IsDirty() ? GetGlobalRotation() : rotation * parent->globalRotation;
    }
    // The global origin (only computed where the matrices use it).
    auto globalTranslation = [this, linked]() {
        return linked && HasFlag(kTransformFlagInheritsTranslation) ? GetGlobalTranslation() : translation;
    };

    isInverseBuilt = false;
    if (HasInheritedScale()) {
        float turn[9];
        Matrix44::GetRotation(rotation, turn);
        Matrix44 local;
        BuildForward(local, translation, turn, scale, shear);
        globalMatrix.SetProduct(parent->globalMatrix, local);
        // The origin is placed as GetGlobalTranslation places it (the inverse follows it).
        if (!HasBothTranslationOptions()) SetTranslationColumn(globalMatrix, globalTranslation());
    } else {
        // R(g) serves the matrix and the axes.
        float turn[9];
        Matrix44::GetRotation(g, turn);
        BuildForward(globalMatrix, globalTranslation(), turn, scale, shear);
        globalRotation = g;
        for (int i = 0; i < 3; ++i) globalAxes[i] = Vector3(turn[3 * i], turn[3 * i + 1], turn[3 * i + 2]);
        flags &= ~kTransformFlagDirty;
        return;
    }

    // The axes are the columns of R(g) (the unit axes for an exact identity).
    globalRotation = g;
    float turn[9];
    Matrix44::GetRotation(g, turn);
    for (int i = 0; i < 3; ++i) globalAxes[i] = Vector3(turn[3 * i], turn[3 * i + 1], turn[3 * i + 2]);
    flags &= ~kTransformFlagDirty;
}

void Transform::BuildInverseGlobalMatrix() const {
    // The parents' inverses that this one is made from first, topmost first; iterative so that deep chains
    // need no stack.
    while (HasInheritedScale() && !parent->isInverseBuilt) {
        const Transform* top = parent;
        while (top->HasInheritedScale() && !top->parent->isInverseBuilt) top = top->parent;
        top->BuildInverseSelf();
    }
    BuildInverseSelf();
}

void Transform::BuildInverseSelf() const {
    // The inputs the update had: the origin it wrote into globalMatrix (bit for bit), globalRotation, and the
    // fields, which no write has changed while the transform is clean.
    const Vector3 tg(globalMatrix.m[12], globalMatrix.m[13], globalMatrix.m[14]);
    if (HasInheritedScale()) {
        float turn[9];
        Matrix44::GetRotation(rotation, turn);
        Matrix44 localInverse;
        BuildInverse(localInverse, translation, rotation, turn, scale, shear);
        inverseCache.SetProduct(localInverse, parent->inverseCache);
        if (!HasBothTranslationOptions()) {
            SetTranslationColumn(inverseCache, inverseCache.TransformVector(-tg));
        }
    } else {
        float turn[9];
        Matrix44::GetRotation(globalRotation, turn);
        BuildInverse(inverseCache, tg, globalRotation, turn, scale, shear);
    }
    isInverseBuilt = true;
}

bool Transform::SetParent(Transform* newParent, bool keepGlobal) {
    if (newParent == parent) return true;
    for (const Transform* t = newParent; t != nullptr; t = t->parent) {
        if (t == this) {
            // A cycle would make every walk up or down the hierarchy endless.
            Log::Warning(kLogCategoryNone,
                         "Transform: refused to parent a transform under itself or one of its descendants");
            return false;
        }
    }

    if (keepGlobal) {
        const uint32_t before = flags;
        if (IsDirty()) Update();
        if (HasFlag(kTransformFlagHasParent)) globalMatrix.Decompose(translation, rotation, scale, shear);
        if (newParent != nullptr && HasFlag(kTransformFlagInheritsTranslation)) {
            newParent->GlobalToLocal(translation, true, HasFlag(kTransformFlagTranslationFollowsParentRotation),
                                     HasFlag(kTransformFlagTranslationFollowsParentScale), false);
            if (HasFlag(kTransformFlagInheritsRotation)) {
                newParent->ApplyInverseGlobalRotation(rotation);
                if (HasFlag(kTransformFlagInheritsScale)) {
                    newParent->GlobalToLocal(scale, false, false, true, false);
                    newParent->GlobalToLocal(shear, false, false, true, false);
                }
            }
        }
        // The update above cleaned the old hierarchy's ancestors that were dirty; mark it all dirty again.
        if ((before & kTransformFlagHasParent) && (before & kTransformFlagDirty) && parent != nullptr) {
            Transform* top = parent;
            while (top->HasParentLink()) top = top->parent;
            top->Invalidate();
        }
    }

    if (parent != nullptr) {
        if (parent->firstChild == this) {
            parent->firstChild = nextSibling;
        } else {
            for (Transform* child = parent->firstChild; child != nullptr; child = child->nextSibling) {
                if (child->nextSibling == this) {
                    child->nextSibling = nextSibling;
                    break;
                }
            }
        }
    }

    parent = newParent;
    if (newParent != nullptr) {
        nextSibling = newParent->firstChild;
        newParent->firstChild = this;
        flags |= kTransformFlagHasParent;
    } else {
        nextSibling = nullptr;
        flags &= ~kTransformFlagHasParent;
    }
    Invalidate();
    return true;
}

// --- Space-dependent getters ---

Vector3 Transform::GetLinkedTranslation(TransformSpace space) const {
    switch (space) {
        case kGlobalSpace:
            if (!HasParentLink()) return translation;
            if (IsDirty()) return GetGlobalTranslation();
            return Vector3(globalMatrix.m[12], globalMatrix.m[13], globalMatrix.m[14]) *
                   SafeReciprocal(globalMatrix.m[15]);
        case kParentSpace:
            return translation;
        default:
            return Vector3();
    }
}

Quaternion Transform::GetRotation(TransformSpace space) const {
    switch (space) {
        case kGlobalSpace:
            if (!HasParentLink()) return rotation;
            return IsDirty() ? GetGlobalRotation() : globalRotation;
        case kParentSpace:
            return rotation;
        default:
            return Quaternion();
    }
}

Vector3 Transform::GetXAxis(TransformSpace space) const { return GetAxis(Vector3(1.0f, 0.0f, 0.0f), 0, space); }
Vector3 Transform::GetYAxis(TransformSpace space) const { return GetAxis(Vector3(0.0f, 1.0f, 0.0f), 1, space); }
Vector3 Transform::GetZAxis(TransformSpace space) const { return GetAxis(Vector3(0.0f, 0.0f, 1.0f), 2, space); }

Vector3 Transform::GetAxis(const Vector3& unit, int index, TransformSpace space) const {
    if (space == kGlobalSpace) {
        if (!IsDirty()) return globalAxes[index];
        if (HasParentLink()) return GetGlobalAxis(unit);
    } else if (space != kParentSpace) {
        return unit;
    }
    return HasFlag(kTransformFlagRotation) ? Turn(rotation, unit) : unit;
}

bool Transform::HasTranslation(TransformSpace space) const {
    if (space == kParentSpace) return HasFlag(kTransformFlagTranslation);
    if (space != kGlobalSpace) return false;
    for (const Transform* t = this;; t = t->parent) {
        if (t->HasFlag(kTransformFlagTranslation)) return true;
        if (!t->HasParentLink()) return false;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
