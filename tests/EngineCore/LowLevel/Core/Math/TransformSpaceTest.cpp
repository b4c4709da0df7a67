// Transform conversions between spaces, global placement and the move/turn operations, with a property
// test over random hierarchies.
#include "EngineCore/LowLevel/Core/Math/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using namespace MathTest;

namespace {

// Within a tolerance relative to the expected magnitude.
::testing::AssertionResult Close(const Vector3& actual, const Vector3& expected) {
    // The 1 keeps a floor of 2e-4 when the expected vector is near zero; at a length of 9 the
    // tolerance grows to 2e-3.
    return Near(actual, expected, 2e-4f * (1.0f + expected.GetLength()));
}

// A tree of depth 4 (a root, two children each, fifteen transforms) with random placements and, for every
// transform, one of the option sets the object script API allows. Scales stay clear of 1 so that the
// scale bit is set whenever the matrix carries a scale.
class RandomHierarchy {
public:
    // The node count is fixed here because the transforms point at each other inside the vector.
    // Growing it later could move them and leave the parent pointers dangling.
    RandomHierarchy(uint32_t seed, bool withShear) : m_random(seed), m_nodes(15) {
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            Transform& t = m_nodes[i];
            // The order in which the three arguments are drawn is up to the compiler, so a seed
            // reported by a failure may build another tree on another toolchain.
            t.translation = Vector3(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5));
            t.rotation.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
            t.scale = Vector3(Scale(), Scale(), Scale());
            // The extra draws shift the random sequence, so the same seed gives a different tree
            // with shear than without.
            if (withShear) t.shear = Vector3(Uniform(-0.5f, 0.5f), Uniform(-0.5f, 0.5f), Uniform(-0.5f, 0.5f));
            // The flags are assigned, not added, so defaults are dropped. Four bases and four
            // extras give 16 combinations, and the dirty bit makes the first Update compute the
            // globals.
            t.flags = kTransformFlagDirty | kOptionBases[Index(4)] | kOptionExtras[Index(4)];
            // Parents sit at (i - 1) / 2, as in a binary heap: nodes 1 and 2 hang under 0, nodes
            // 13 and 14 under 6. A parent therefore has a lower index than its children.
            if (i > 0) t.SetParent(&m_nodes[(i - 1) / 2], false);
        }
    }

    std::vector<Transform>& Nodes() { return m_nodes; }
    void UpdateAll() {
        // Index order updates a parent before its children, so the children build on finished
        // globals.
        for (Transform& t : m_nodes) t.Update();
    }
    // Invalidating the root has to reach the whole tree; the first test asserts this for each
    // node.
    void InvalidateAll() { m_nodes[0].Invalidate(); }
    // Points and rotations come from the generator that built the tree, so adding or moving a call
    // changes what later calls return for the same seed.
    Vector3 Point() { return Vector3(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)); }
    Quaternion Rotation() {
        Quaternion q;
        return q.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
    }

private:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_random); }
    // Each axis is drawn separately, shrinking or growing with equal chance, so the scales are
    // generally non-uniform.
    float Scale() { return Index(2) ? Uniform(0.5f, 0.9f) : Uniform(1.1f, 2.0f); }
    // The distribution includes both bounds, hence n - 1: Index(4) yields 0 to 3, which fits the
    // option tables.
    int Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::mt19937 m_random;
    std::vector<Transform> m_nodes;
};

struct Conversions {
    Vector3 point, direction;
};

Conversions ToGlobal(const Transform& t, const Vector3& p) {
    // LocalToGlobal changes its argument in place, so both members start as copies of the same
    // input.
    Conversions c{p, p};
    t.LocalToGlobal(c.point, true, true, true, true);
    // The first flag is the translation: with false the vector is turned and scaled but not moved,
    // as a direction needs.
    t.LocalToGlobal(c.direction, false, true, true, true);
    return c;
}

}  // namespace

// The conversions must answer alike whether the cached globals are current or stale. The clean
// pass records inputs and results, the whole tree is invalidated, and the dirty pass repeats the
// same inputs against the record.
TEST(TransformSpace, LocalToGlobalAgreesOnCleanAndDirtyAndInverts) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        RandomHierarchy h(seed, false);
        // Needed before globalMatrix is read directly below, since reading the field does not
        // refresh it.
        h.UpdateAll();
        std::vector<Vector3> points;
        std::vector<Conversions> clean;
        for (const Transform& t : h.Nodes()) {
            const Vector3 p = h.Point();
            // The points are kept because drawing again in the dirty pass would give other values
            // and nothing to compare.
            points.push_back(p);
            clean.push_back(ToGlobal(t, p));
            // The matrix gives a second route to the same answer, so an error shared by the
            // conversion and its inverse cannot hide in the round trip.
            ASSERT_TRUE(Close(clean.back().point, t.globalMatrix.TransformPoint(p))) << "seed " << seed;
            ASSERT_TRUE(Close(clean.back().direction, t.globalMatrix.TransformVector(p))) << "seed " << seed;
            Vector3 back = clean.back().point;
            t.GlobalToLocal(back, true, true, true, true);
            ASSERT_TRUE(Close(back, p)) << "seed " << seed;
            back = clean.back().direction;
            t.GlobalToLocal(back, false, true, true, true);
            ASSERT_TRUE(Close(back, p)) << "seed " << seed;
        }

        h.InvalidateAll();
        for (size_t i = 0; i < h.Nodes().size(); ++i) {
            const Transform& t = h.Nodes()[i];
            // Without this check a node that stayed clean would answer from its cache, and the
            // comparison would prove nothing about the dirty path.
            ASSERT_TRUE(t.IsDirty());
            const Conversions dirty = ToGlobal(t, points[i]);
            ASSERT_TRUE(Close(dirty.point, clean[i].point)) << "seed " << seed << " node " << i << " options "
                                                            << std::hex << (t.flags & kTransformFlagAllOptions);
            ASSERT_TRUE(Close(dirty.direction, clean[i].direction)) << "seed " << seed << " node " << i;
            Vector3 back = dirty.point;
            // The way back is also taken while the node is dirty, starting from the dirty result
            // rather than the recorded one.
            t.GlobalToLocal(back, true, true, true, true);
            ASSERT_TRUE(Close(back, points[i])) << "seed " << seed << " node " << i;
        }
    }
}

// Only clean and dirty answers are compared here. The round trip is left out because conversions
// towards local space do not undo shear.
TEST(TransformSpace, ShearedHierarchiesConvertAlikeCleanAndDirty) {
    for (uint32_t seed = 100; seed < 160; ++seed) {
        RandomHierarchy h(seed, true);
        h.UpdateAll();
        std::vector<Vector3> points;
        std::vector<Conversions> clean;
        for (const Transform& t : h.Nodes()) {
            points.push_back(h.Point());
            clean.push_back(ToGlobal(t, points.back()));
        }
        h.InvalidateAll();
        for (size_t i = 0; i < h.Nodes().size(); ++i) {
            const Conversions dirty = ToGlobal(h.Nodes()[i], points[i]);
            ASSERT_TRUE(Close(dirty.point, clean[i].point)) << "seed " << seed << " node " << i;
            ASSERT_TRUE(Close(dirty.direction, clean[i].direction)) << "seed " << seed << " node " << i;
        }
    }
}

TEST(TransformSpace, GlobalPlacementRoundTripsOnRandomHierarchies) {
    for (uint32_t seed = 200; seed < 260; ++seed) {
        RandomHierarchy h(seed, false);
        h.UpdateAll();
        // The root is skipped, as it has no parent whose placement must be undone. From node 3 on,
        // the parent has itself been moved and turned earlier in this loop, so children are placed
        // under changed parents.
        for (size_t i = 1; i < h.Nodes().size(); ++i) {
            Transform& t = h.Nodes()[i];
            const Vector3 v = h.Point();
            t.SetTranslation(v, kGlobalSpace);
            // Read once before Update and once after, so that both the stale and the refreshed
            // state must return the position just set.
            ASSERT_TRUE(Close(t.GetTranslation(kGlobalSpace), v)) << "seed " << seed << " node " << i;
            t.Update();
            ASSERT_TRUE(Close(t.GetTranslation(kGlobalSpace), v)) << "seed " << seed << " node " << i;

            // Translating in global space moves the global origin by v.
            t.Translate(v, kGlobalSpace);
            // The origin already stood at v, so moving it by v again gives 2v.
            ASSERT_TRUE(Close(t.GetTranslation(kGlobalSpace), v * 2)) << "seed " << seed << " node " << i;

            const Quaternion q = h.Rotation();
            t.SetRotation(q, kGlobalSpace);
            // A quaternion and its negative turn alike, so the rotations are compared and not the
            // four components.
            ASSERT_TRUE(SameRotation(t.GetRotation(kGlobalSpace), q, 1e-4f)) << "seed " << seed << " node " << i;
            t.Update();
            ASSERT_TRUE(SameRotation(t.globalRotation, q, 1e-4f)) << "seed " << seed << " node " << i;

            // Turning in global space makes the global rotation G * q.
            const Quaternion turn = h.Rotation();
            // Taken before Rotate, while globalRotation is still current from the Update above.
            const Quaternion expected = t.globalRotation * turn;
            t.Rotate(turn, kGlobalSpace);
            t.Update();
            ASSERT_TRUE(SameRotation(t.globalRotation, expected, 2e-4f)) << "seed " << seed << " node " << i;
        }
    }
}

TEST(TransformSpace, InheritanceOptionsPlaceTheOrigin) {
    Transform parent, child;
    // The strong rotation and the scale of 2 would show at once if they leaked into the child's
    // origin: 10 + 1 must give 11, where the scale alone would make it 12.
    Place(parent, Vector3(10, 0, 0), QY(1.0f), Vector3(2, 2, 2));
    child.translation = Vector3(1, 0, 0);
    child.flags = kTransformFlagDirty | kTransformFlagTranslation | kTransformFlagInheritsTranslation;
    child.SetParent(&parent, false);
    // Translation inherited, unaffected by the parent's rotation and scale.
    Vector3 p;
    child.LocalToGlobal(p, true, true, true, true);
    EXPECT_TRUE(Close(p, Vector3(11, 0, 0)));
    child.GlobalToLocal(p, true, true, true, true);
    EXPECT_TRUE(Close(p, Vector3(0, 0, 0)));

    // Rotation inherited but not the translation: the origin is the child's own translation.
    child.flags = (child.flags & ~kTransformFlagAllOptions) | kTransformFlagInheritsRotation;
    child.Invalidate();
    p = Vector3();
    child.LocalToGlobal(p, true, true, true, true);
    EXPECT_TRUE(Close(p, Vector3(1, 0, 0)));
    EXPECT_TRUE(Close(child.GetTranslation(kGlobalSpace), Vector3(1, 0, 0)));
    // A direction turns with the parent.
    Vector3 d(0, 0, 1);
    child.LocalToGlobal(d, false, true, true, true);
    EXPECT_TRUE(Close(d, Turn(QY(1.0f), Vector3(0, 0, 1))));

    // Translation affected by the parent's rotation and scale: the parent's matrix places it.
    child.flags |= kTransformFlagInheritsTranslation | kTransformFlagTranslationFollowsParentRotation |
                   kTransformFlagTranslationFollowsParentScale;
    child.Invalidate();
    // The matrix is read as a plain field on the next line, so the parent has to be brought up to
    // date first.
    parent.Update();
    EXPECT_TRUE(Close(child.GetTranslation(kGlobalSpace), parent.globalMatrix.TransformPoint(Vector3(1, 0, 0))));

    Vector3 up(0, 1, 0);
    // The parent's local space is the child's parent space, so both calls must agree exactly, not
    // just within a tolerance.
    child.GlobalToParent(up, true, true, true, false);
    Vector3 expected(0, 1, 0);
    parent.GlobalToLocal(expected, true, true, true, false);
    EXPECT_EQ(up, expected);
}

TEST(TransformSpace, GlobalRotationAndScaleThroughTheChain) {
    Transform grand, parent, child;
    Place(grand, Vector3(), QZ(0.4f), Vector3(1, 2, 3));
    Place(parent, Vector3(), QX(-0.7f), Vector3(3, 3, 3));
    Place(child, Vector3(), QY(0.2f), Vector3(1, 2, 3));
    parent.SetParent(&grand, false);
    child.SetParent(&parent, false);
    // The left factor acts first, so the child's own rotation comes first and the outermost
    // parent's last.
    const Quaternion expected = QY(0.2f) * QX(-0.7f) * QZ(0.4f);
    EXPECT_TRUE(Near(child.GetGlobalRotation(), expected, 1e-6f));
    Quaternion q;
    // Applied to the identity, the call yields the global rotation itself. q is changed in place,
    // which is why it is reset before each further use.
    EXPECT_TRUE(Near(child.ApplyGlobalRotation(q), expected, 1e-6f));
    q = Quaternion();
    EXPECT_TRUE(Near(child.ApplyInverseGlobalRotation(q), expected.GetConjugate(), 1e-6f));
    parent.Update();  // a clean parent answers with its cache
    EXPECT_TRUE(Near(child.GetGlobalRotation(), expected, 1e-6f));
    q = Quaternion();
    EXPECT_TRUE(Near(child.ApplyGlobalRotation(q), expected, 1e-6f));
    q = QX(0.1f);
    EXPECT_TRUE(Near(child.ApplyRotation(q), QX(0.1f) * QY(0.2f), 1e-6f));
    // This builds on the q left by the line above: QX(0.1) * QY(0.2) times the inverse of QY(0.2)
    // is QX(0.1) again.
    EXPECT_TRUE(Near(child.ApplyInverseRotation(q), QX(0.1f), 1e-6f));

    // The scale (1, 2, 3) counts as 2, so the chain gives 2 * 3 * 2 = 12. Once the parent stops
    // inheriting, the grandparent's 2 drops out and leaves 6; once the child does, its own 2
    // remains.
    EXPECT_FLOAT_EQ(child.GetGlobalUniformScale(), 2 * 3 * 2);
    parent.flags &= ~kTransformFlagInheritsScale;
    EXPECT_FLOAT_EQ(child.GetGlobalUniformScale(), 2 * 3);
    child.flags &= ~kTransformFlagInheritsScale;
    EXPECT_FLOAT_EQ(child.GetGlobalUniformScale(), 2);
}

TEST(TransformSpace, RotateInEachSpace) {
    Transform parent, child;
    Place(parent, Vector3(), QX(0.8f), Vector3(1, 1, 1));
    Place(child, Vector3(), QZ(0.3f), Vector3(1, 1, 1));
    child.SetParent(&parent, false);
    const Quaternion q = QY(0.5f);
    const Quaternion r = child.rotation;

    child.Rotate(q, kLocalSpace);
    EXPECT_TRUE(Near(child.rotation, q * r, 1e-6f));
    child.rotation = r;
    // In local space SetRotation turns relative to the current rotation, just as Rotate does; in
    // parent space, below, it replaces it. That is why r is restored before each call.
    child.SetRotation(q, kLocalSpace);
    EXPECT_TRUE(Near(child.rotation, q * r, 1e-6f));
    child.rotation = r;
    child.Rotate(q, kParentSpace);
    EXPECT_TRUE(Near(child.rotation, r * q, 1e-6f));
    child.SetRotation(q, kParentSpace);
    EXPECT_EQ(child.rotation, q);
    EXPECT_TRUE(child.IsDirty());
    EXPECT_TRUE(child.HasFlag(kTransformFlagRotation));

    // The identity turn changes no global rotation, in any space.
    child.rotation = r;
    child.Update();
    const Quaternion global = child.globalRotation;
    for (TransformSpace space : {kGlobalSpace, kParentSpace, kLocalSpace}) {
        child.Rotate(Quaternion(), space);
        child.Update();
        EXPECT_TRUE(SameRotation(child.globalRotation, global, 1e-6f)) << space;
    }
}

TEST(TransformSpace, TranslateAndRotateAround) {
    Transform t;
    Place(t, Vector3(1, 0, 0), Quaternion(), Vector3(2, 2, 2));
    // The rotation is still the identity, so (1, 0, 0) plus (0, 1, 0) gives (1, 1, 0) exactly.
    t.Translate(Vector3(0, 1, 0), kLocalSpace);  // the own scale does not apply
    EXPECT_EQ(t.translation, Vector3(1, 1, 0));
    t.rotation = QZ(kPi / 2);
    t.Translate(Vector3(1, 0, 0), kLocalSpace);
    EXPECT_TRUE(Close(t.translation, Vector3(1, 0, 0)));  // R(qZ(pi/2)) turns X to -Y
    // Local SetTranslation also adds to the current position: (1, 0, 0) moves by (0, 0, 1), which
    // the turn about Z leaves as it is.
    t.SetTranslation(Vector3(0, 0, 1), kLocalSpace);
    EXPECT_TRUE(Close(t.translation, Vector3(1, 0, 1)));

    Transform turner;
    Place(turner, Vector3(1, 0, 0), QX(0.4f), Vector3(1, 1, 1));
    // Cleans the transform, so that the dirty check below can only be met by RotateAround.
    turner.Update();
    const float h = 0.70711f;
    // The quaternion is a quarter turn about Y, which carries (1, 0, 0) to (0, 0, -1). Only the
    // position orbits the pivot; the transform's own rotation stays as it was.
    turner.RotateAround(Vector3(), Quaternion(0, h, 0, h), kParentSpace);
    EXPECT_TRUE(Close(turner.translation, Vector3(0, 0, -1)));
    EXPECT_EQ(turner.rotation, QX(0.4f));
    EXPECT_TRUE(turner.IsDirty());

    // In local space the axis is taken in the transform's own frame: the turn is conj(r) * q * r.
    turner.translation = Vector3(2, 1, 0);
    const Quaternion q = QZ(0.6f);
    const Quaternion conjugated = turner.rotation.GetConjugate() * q * turner.rotation;
    const Vector3 expected = Vector3(1, 1, 1) + conjugated.RotateVector(Vector3(2, 1, 0) - Vector3(1, 1, 1));
    turner.RotateAround(Vector3(1, 1, 1), q, kLocalSpace);
    EXPECT_TRUE(Close(turner.translation, expected));
}

TEST(TransformSpace, LookAt) {
    Transform t;
    Place(t, Vector3(1, 2, 3), QX(0.3f), Vector3(1, 1, 1));
    t.Update();
    const Vector3 target(4, -1, 5), up(0.1f, 1, 0.2f);
    const Vector3 dir = Normalized(target - Vector3(1, 2, 3));
    t.LookAt(target, up, 1.0f, kGlobalSpace);
    t.Update();
    // X is dir x up and Y is X x dir, so Z = -dir completes a right-handed frame and the transform
    // looks along its -Z axis.
    const Vector3 x = Normalized(Cross(dir, up));
    EXPECT_TRUE(Near(t.globalAxes[0], x, 1e-5f));
    EXPECT_TRUE(Near(t.globalAxes[1], Normalized(Cross(x, dir)), 1e-5f));
    EXPECT_TRUE(Near(t.globalAxes[2], -dir, 1e-5f));

    // Factor 0 leaves the rotation; half way turns half the angle.
    const Quaternion start = t.rotation;
    t.LookAt(Vector3(-3, 0, 0), up, 0.0f, kGlobalSpace);
    EXPECT_TRUE(SameRotation(t.rotation, start, 1e-6f));
    t.Update();
    // The copy is taken after Update, so the full and the half turn start from the same state.
    Transform full = t;
    full.LookAt(Vector3(-3, 0, 0), up, 1.0f, kGlobalSpace);
    t.LookAt(Vector3(-3, 0, 0), up, 0.5f, kGlobalSpace);
    // For unit quaternions the dot product is the cosine of half the angle between them, up to
    // sign. Equal absolute values towards start and full therefore place t midway.
    auto dot = [](const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    const float d1 = std::fabs(dot(start, t.rotation));
    const float d2 = std::fabs(dot(full.rotation, t.rotation));
    EXPECT_NEAR(d1, d2, 1e-5f);

    // Straight up along the up vector: up comes from the global X axis instead.
    t.Update();
    // Saved before the turn, because the replacement up vector is built from the X axis as it was
    // then.
    const Vector3 xBefore = t.globalAxes[0];
    t.LookAt(Vector3(1, 10, 3), Vector3(0, 1, 0), 1.0f, kGlobalSpace);
    t.Update();
    EXPECT_TRUE(Near(t.globalAxes[2], Vector3(0, -1, 0), 1e-5f));
    EXPECT_TRUE(Near(t.globalAxes[1], Normalized(Cross(xBefore, Vector3(0, 1, 0))), 1e-5f));

    // No change: target at the eye, zero up, negative factor.
    const Quaternion kept = t.rotation;
    t.LookAt(Vector3(1, 2, 3), up, 1.0f, kGlobalSpace);
    t.LookAt(target, Vector3(), 1.0f, kGlobalSpace);
    t.LookAt(target, up, -0.5f, kGlobalSpace);
    EXPECT_EQ(t.rotation, kept);
    // Nothing was written since the last Update, so refused calls must not mark the transform
    // dirty either.
    EXPECT_FALSE(t.IsDirty());

    // A child of a turned parent ends with its global -Z on the target.
    Transform parent, child;
    Place(parent, Vector3(5, 0, 0), QY(0.9f) * QX(0.2f), Vector3(2, 2, 2));
    Place(child, Vector3(0, 1, 0), QZ(0.4f), Vector3(1, 1, 1));
    child.SetParent(&parent, false);
    const Vector3 aim(-2, 3, 7);
    // Turning about its own origin does not move the child, so this eye position stays valid for
    // both LookAt calls.
    const Vector3 eye = child.GetTranslation(kGlobalSpace);
    child.LookAt(aim, Vector3(0, 1, 0), 1.0f, kGlobalSpace);
    child.Update();
    EXPECT_TRUE(Near(child.globalAxes[2], -Normalized(aim - eye), 1e-5f));
    // The same target given in the parent's frame.
    Vector3 aimInParent = aim;
    parent.GlobalToLocal(aimInParent, true, true, true, false);
    Vector3 upInParent(0, 1, 0);
    // The up vector is a direction and goes without the translation that the aim point needs.
    parent.GlobalToLocal(upInParent, false, true, false, false);
    // Puts the starting rotation back, so the parent-space call has the whole turn to make again
    // and cannot pass on the earlier result.
    child.rotation = QZ(0.4f);
    child.LookAt(aimInParent, upInParent, 1.0f, kParentSpace);
    child.Update();
    EXPECT_TRUE(Near(child.globalAxes[2], -Normalized(aim - eye), 1e-4f));
}

TEST(TransformSpace, SlerpRotationHoldsTheFactorAndTakesTheShorterArc) {
    const Quaternion a = QY(0.4f), b = QY(1.6f);
    Transform t;
    // Factors held inside [0, 1]; NaN acts as 0.
    const struct {
        float factor;
        Quaternion expected;
    } cases[] = {
        {0.0f, a}, {-1.0f, a}, {std::nanf(""), a}, {1.0f, b}, {2.0f, b}, {0.5f, QY(1.0f)}, {0.25f, QY(0.7f)},
    };
    // The blend is linear in the angle: a quarter of the way from 0.4 to 1.6 is 0.4 + 0.3 = 0.7,
    // half way is 1.0.
    for (const auto& c : cases) {
        t.SlerpRotation(a, b, kParentSpace, c.factor);
        EXPECT_TRUE(Near(t.rotation, c.expected, 1e-6f)) << c.factor;
    }
    // A target on the other hemisphere is negated: the turn goes the short way.
    const Quaternion far(-b.x, -b.y, -b.z, -b.w);
    t.SlerpRotation(a, far, kParentSpace, 0.5f);
    EXPECT_TRUE(Near(t.rotation, QY(1.0f), 1e-6f));
    // Nearly equal ends blend linearly, unnormalised; the zero quaternion stays zero.
    t.SlerpRotation(Quaternion(0, 0, 0, 0), Quaternion(0, 0, 0, 0), kParentSpace, 0.5f);
    EXPECT_EQ(t.rotation, Quaternion(0, 0, 0, 0));
    // The space is SetRotation's: in global space under a turned parent the global rotation is the blend.
    Transform parent, child;
    parent.rotation = QX(0.9f);
    child.SetParent(&parent, false);
    child.SlerpRotation(a, b, kGlobalSpace, 0.5f);
    // Under the turned parent the local rotation is not the blend itself, so the check reads the
    // global one.
    EXPECT_TRUE(SameRotation(child.GetRotation(kGlobalSpace), QY(1.0f), 1e-5f));
    child.SetParent(nullptr, false);
}

TEST(TransformSpace, SpheresAndShear) {
    Transform t;
    Place(t, Vector3(1, 2, 3), Quaternion(), Vector3(2, 3, 4));
    Sphere s(Vector3(), 2);
    t.LocalToGlobalSphere(s);
    EXPECT_EQ(s.center, Vector3(1, 2, 3));
    // The radius follows the largest scale: 2 * 4 = 8.
    EXPECT_FLOAT_EQ(s.radius, 8);
    s = Sphere(Vector3(1, 1, 1), 2);
    t.LocalToParentSphere(s);
    EXPECT_TRUE(Close(s.center, Vector3(3, 5, 7)));
    // Here the radius grows by the length of the scaled (1, 1, 1) over its own: 2 * (2, 3, 4) has
    // squares 16, 36 and 64, so the result is about 6.22, not 8.
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(16.0f + 36 + 64) / std::sqrt(3.0f));

    Transform uniform;
    Place(uniform, Vector3(1, 2, 3), QY(0.7f), Vector3(2, 2, 2));
    s = Sphere(Vector3(0.5f, -1, 2), 1.5f);
    uniform.LocalToGlobalSphere(s);
    // With a uniform scale the way back is exact apart from rounding: the radius goes from 1.5 to
    // 3 and back to 1.5.
    uniform.GlobalToLocalSphere(s);
    EXPECT_TRUE(Close(s.center, Vector3(0.5f, -1, 2)));
    EXPECT_NEAR(s.radius, 1.5f, 1e-5f);

    // Conversions towards local space do not undo shear.
    Transform sheared;
    sheared.shear = Vector3(0.5f, 0, 0);
    // The field is written directly, so its flag is set by hand. The first component shifts x by
    // half of y, which takes (0, 1, 0) to (0.5, 1, 0).
    sheared.flags |= kTransformFlagShear;
    Vector3 p(0, 1, 0);
    sheared.LocalToParent(p, true, true, true, true);
    EXPECT_EQ(p, Vector3(0.5f, 1, 0));
    sheared.ParentToLocal(p, true, true, true);
    EXPECT_EQ(p, Vector3(0.5f, 1, 0));
}
