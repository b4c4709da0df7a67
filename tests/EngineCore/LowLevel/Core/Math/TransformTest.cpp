// Transform record, content bits, cache rebuild, hierarchy links and re-parenting.
#include "EngineCore/LowLevel/Core/Math/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using namespace MathTest;

namespace {

// Tests a transform that keeps local translation, rotation, scale and shear beside cached global
// values, and links to a parent, a first child and a next sibling. Tests write the local fields or
// call setters, link transforms with SetParent, run Update, and then compare the flags, global
// matrix, inverse and axes with hand-worked values or a second route to the same result. Writing
// fields directly does not mark a transform dirty, so a clean one needs Invalidate before the next
// Update. Several tests read before Update on purpose, to cover the paths that work from the
// fields of dirty transforms.
void SetOptions(Transform& t, uint32_t options) {
    t.flags = (t.flags & ~kTransformFlagAllOptions) | options;
    t.Invalidate();
}

// Walks the sibling links from firstChild, so the result has the list's own order and a broken or
// stale link shows up as a missing or extra entry.
std::vector<const Transform*> Children(const Transform& t) {
    std::vector<const Transform*> list;
    for (const Transform* c = t.firstChild; c != nullptr; c = c->nextSibling) list.push_back(c);
    return list;
}

}  // namespace

TEST(Transform, FreshTransformIsADirtyIdentityRoot) {
    Transform t;
    EXPECT_EQ(t.flags, kTransformFlagAllOptions | kTransformFlagDirty);
    t.Update();
    // The literal pins the numeric layout of the flags: after an update of identity values only
    // the option bits remain, with the dirty bit and every content bit clear.
    EXPECT_EQ(t.flags, 0x1F0000u);
    EXPECT_EQ(t.globalMatrix, Matrix44());
    EXPECT_EQ(t.GetInverseGlobalMatrix(), Matrix44());
    EXPECT_EQ(t.globalAxes[0], Vector3(1, 0, 0));
    EXPECT_EQ(t.globalAxes[1], Vector3(0, 1, 0));
    EXPECT_EQ(t.globalAxes[2], Vector3(0, 0, 1));
    EXPECT_EQ(TransformOptionFlag(kTransformOptionInheritsParentScale), kTransformFlagInheritsScale);
    EXPECT_EQ(TransformOptionFlag(kTransformOptionTranslationAffectedByParentScale),
              kTransformFlagTranslationFollowsParentScale);
}

TEST(Transform, UpdateRecomputesContentBitsFromTheValues) {
    Transform t;
    t.scale = Vector3(1.0005f, 1, 1);
    // Each value here is an identity in disguise: w = -1 turns nothing, and -0.0f compares equal
    // to zero. The bits set by hand below must therefore be cleared, not kept.
    t.rotation = Quaternion(0, 0, 0, -1);
    t.translation = Vector3(-0.0f, 0, 0);
    t.flags |= kTransformFlagScale | kTransformFlagRotation | kTransformFlagTranslation | kTransformFlagShear;
    t.Update();
    EXPECT_FALSE(t.HasFlag(kTransformFlagScale));  // within 0.001 of 1
    EXPECT_FALSE(t.HasFlag(kTransformFlagRotation));
    EXPECT_FALSE(t.HasFlag(kTransformFlagTranslation));
    EXPECT_FALSE(t.HasFlag(kTransformFlagShear));
    EXPECT_FLOAT_EQ(t.globalMatrix[0], 1.0005f);  // the matrix still carries the scale
    // Conversions that test the bit ignore it.
    Vector3 p(1, 0, 0);
    // With the scale bit clear the x of 1 comes back as exactly 1, although the matrix would give
    // 1.0005.
    t.LocalToParent(p, true, true, true, true);
    EXPECT_EQ(p, Vector3(1, 0, 0));

    // Normalising w = 2 gives the identity, yet the rotation bit is expected to stay set, so a set
    // bit does not prove that the stored rotation turns anything.
    t.rotation = Quaternion(0, 0, 0, 2);
    t.shear = Vector3(0, 0, 0.1f);
    t.Invalidate();
    t.Update();
    EXPECT_TRUE(t.HasFlag(kTransformFlagRotation));
    EXPECT_EQ(t.rotation, Quaternion(0, 0, 0, 1));
    EXPECT_TRUE(t.HasFlag(kTransformFlagShear));
    EXPECT_FALSE(t.IsDirty());
}

TEST(Transform, TranslatedRootCachesAreTheIdentityBesideItsTranslation) {
    // Exact identity rotations of both signs with unit scale and no shear: the content bits of earlier values
    // go, and an inverse read before a move follows the next update.
    for (float w : {1.0f, -1.0f}) {
        SCOPED_TRACE(w);
        Transform t;
        t.rotation = Quaternion(0, 0, 0, w);
        t.translation = Vector3(1, -2, 3);
        t.flags |= kTransformFlagScale | kTransformFlagRotation | kTransformFlagShear;
        t.Update();
        EXPECT_EQ(t.flags, kTransformFlagAllOptions | kTransformFlagTranslation);
        Matrix44 expected;
        // Elements 12, 13 and 14 hold the translation; everything else must equal the identity
        // exactly, so no tolerance is used.
        expected.m[12] = 1;
        expected.m[13] = -2;
        expected.m[14] = 3;
        EXPECT_EQ(t.globalMatrix, expected);
        EXPECT_EQ(t.globalRotation, t.rotation);
        EXPECT_EQ(t.globalAxes[0], Vector3(1, 0, 0));
        EXPECT_EQ(t.globalAxes[1], Vector3(0, 1, 0));
        EXPECT_EQ(t.globalAxes[2], Vector3(0, 0, 1));
        // This read also builds the inverse, which gives the move below a stale one to replace.
        // Without it the last check would only cover a first build.
        EXPECT_EQ(t.GetInverseGlobalMatrix().m[12], -1.0f);
        t.SetTranslation(Vector3(0, 0, 0), kParentSpace);
        t.Update();
        EXPECT_EQ(t.flags, kTransformFlagAllOptions);
        EXPECT_EQ(t.globalMatrix, Matrix44());
        EXPECT_EQ(t.GetInverseGlobalMatrix(), Matrix44());
    }
}

TEST(Transform, RootIgnoresItsOptions) {
    Transform a, b;
    Place(a, Vector3(1, 2, 3), QX(0.5f) * QY(-0.2f), Vector3(2, 1, 0.5f));
    Place(b, Vector3(1, 2, 3), QX(0.5f) * QY(-0.2f), Vector3(2, 1, 0.5f));
    // Only b loses its options; a keeps the full default set. Neither has a parent to inherit
    // from, so the results must match bit for bit.
    SetOptions(b, 0);
    a.Update();
    b.Update();
    EXPECT_EQ(a.globalMatrix, b.globalMatrix);
    EXPECT_EQ(a.GetInverseGlobalMatrix(), b.GetInverseGlobalMatrix());
    EXPECT_EQ(a.globalRotation, b.globalRotation);
}

TEST(Transform, GlobalTranslationThroughTheParent) {
    Transform parent, child;
    parent.SetTranslation(Vector3(10, 0, 0), kParentSpace);
    child.SetTranslation(Vector3(1, 0, 0), kParentSpace);
    ASSERT_TRUE(child.SetParent(&parent, false));
    // Both transforms are still dirty here, so the answer has to come through the parent's fields:
    // 10 + 1 = 11. The same read after the update must agree.
    EXPECT_EQ(child.GetTranslation(kGlobalSpace), Vector3(11, 0, 0));
    child.Update();
    EXPECT_FALSE(parent.IsDirty());  // updated first
    EXPECT_EQ(child.GetTranslation(kGlobalSpace), Vector3(11, 0, 0));
    EXPECT_EQ(child.GetTranslation(kParentSpace), Vector3(1, 0, 0));
    // A transform's own origin is the zero point of its local space, whatever its translation.
    EXPECT_EQ(child.GetTranslation(kLocalSpace), Vector3(0, 0, 0));
}

TEST(Transform, GlobalAndInverseMatricesStayInverse) {
    // Every allowed option set, including inherited scale without inherited translation under rotation.
    Transform grand, parent, child;
    // Unequal scales under different rotations make the chain produce skewed global matrices,
    // which an inverse built from simple per-part reciprocals would get wrong.
    Place(grand, Vector3(-2, 1, 4), QZ(0.7f), Vector3(1.5f, 0.5f, 2));
    Place(parent, Vector3(3, 0, -1), QX(-0.4f) * QY(1.2f), Vector3(0.8f, 1.6f, 1.2f));
    parent.shear = Vector3(0.2f, -0.1f, 0.3f);
    Place(child, Vector3(0.5f, 2, 1), QY(0.9f), Vector3(1.3f, 0.7f, 2.2f));
    child.shear = Vector3(-0.3f, 0.2f, 0.1f);
    parent.SetParent(&grand, false);
    child.SetParent(&parent, false);
    for (uint32_t options : AllowedOptionSets()) {
        // Changing options has to dirty the child, since the previous pass left it clean with
        // caches built for other options.
        SetOptions(child, options);
        child.Update();
        EXPECT_TRUE(Near(Matrix44::Multiply(child.GetInverseGlobalMatrix(), child.globalMatrix), Matrix44(), 2e-5f))
            << std::hex << options;
        // The bottom row must be exactly 0 and 1 at these places for the matrix to stay affine, so
        // these two checks allow no rounding.
        EXPECT_EQ(child.globalMatrix[3], 0.0f);
        EXPECT_EQ(child.globalMatrix[15], 1.0f);
    }
}

TEST(Transform, InverseBuiltOnReadFollowsTheNextUpdate) {
    // The inverse is built when read, from the parents' inverses where the child inherits scale; an update
    // (of the child or, through it, of a moved ancestor) must drop the inverse built before.
    Transform grand, parent, child;
    Place(grand, Vector3(-2, 1, 4), QZ(0.7f), Vector3(1.5f, 0.5f, 2));
    Place(parent, Vector3(3, 0, -1), QX(-0.4f), Vector3(0.8f, 1.6f, 1.2f));
    Place(child, Vector3(0.5f, 2, 1), QY(0.9f), Vector3(1.3f, 0.7f, 2.2f));
    parent.SetParent(&grand, false);
    child.SetParent(&parent, false);
    const auto isInverse = [](const Transform& t) {
        return Near(Matrix44::Multiply(t.GetInverseGlobalMatrix(), t.globalMatrix), Matrix44(), 2e-5f);
    };
    child.Update();
    EXPECT_TRUE(isInverse(child));  // the parents' inverses were never read
    EXPECT_TRUE(isInverse(parent));
    // Taken by value, so that it still holds the old inverse after the cache is rebuilt.
    const Matrix44 before = child.GetInverseGlobalMatrix();
    // Only the top of the chain changes. The child's update must notice this through two links and
    // drop its own inverse.
    grand.SetRotation(QX(1.1f), kParentSpace);
    child.Update();
    EXPECT_FALSE(child.GetInverseGlobalMatrix() == before);
    EXPECT_TRUE(isInverse(child));
    EXPECT_TRUE(isInverse(grand));
    child.SetTranslation(Vector3(4, -1, 0), kLocalSpace);
    child.Update();
    EXPECT_TRUE(isInverse(child));
}

TEST(Transform, ShearedRootMatrixMatchesLocalToParent) {
    Transform t;
    Place(t, Vector3(1, -2, 3), QX(0.3f) * QZ(-1.1f), Vector3(2, 3, 4));
    t.shear = Vector3(0.2f, 0.3f, 0.5f);
    t.Update();
    // The three unit points test one matrix column each, plus the translation; the last mixes all
    // of them. For a root, parent space is global space, so both routes must agree.
    const Vector3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, -2, 3}};
    for (const Vector3& p : points) {
        Vector3 stepwise = p;
        t.LocalToParent(stepwise, true, true, true, true);
        EXPECT_TRUE(Near(t.globalMatrix.TransformPoint(p), stepwise, 1e-5f));
    }
    Vector3 translation, scale, shear;
    Quaternion rotation;
    ASSERT_TRUE(t.globalMatrix.Decompose(translation, rotation, scale, shear));
    EXPECT_TRUE(Near(shear, Vector3(0.2f, 0.3f, 0.5f), 1e-5f));
    EXPECT_TRUE(Near(scale, Vector3(2, 3, 4), 1e-5f));
    EXPECT_TRUE(SameRotation(rotation, t.rotation, 1e-5f));
    // The cached axes carry neither scale nor shear.
    EXPECT_TRUE(Near(t.globalAxes[1], MathTest::Turn(t.rotation, Vector3(0, 1, 0)), 1e-6f));
}

TEST(Transform, ZeroScaleFlattensTheInverse) {
    Transform t;
    // A y scale of 0 has no reciprocal. The inverse must stay finite and send every point to local
    // y = 0, as checked below with (5, 5, 5).
    Place(t, Vector3(1, 2, 3), QY(0.5f), Vector3(2, 0, 1));
    t.Update();
    for (float e : t.GetInverseGlobalMatrix().m) EXPECT_TRUE(std::isfinite(e));
    const Vector3 local = t.GetInverseGlobalMatrix().TransformPoint(Vector3(5, 5, 5));
    EXPECT_EQ(local.y, 0.0f);
}

TEST(Transform, UpdateBringsDirtyAncestorsUpToDateFirst) {
    std::vector<Transform> chain(6);
    for (size_t i = 1; i < chain.size(); ++i) {
        Place(chain[i], Vector3(1, 0, 0), QZ(0.3f), Vector3(1, 1, 1));
        // Links hold addresses of vector elements, so the vector gets its full size up front and
        // must not grow while they are in use.
        chain[i].SetParent(&chain[i - 1], false);
    }
    chain.back().Update();
    Matrix44 expected;
    for (const Transform& t : chain) {
        EXPECT_FALSE(t.IsDirty());
        Matrix44 local;
        local.SetTranslationRotation(t.translation, t.rotation);
        // The parent's matrix goes on the left, so the product grows from the root down. The five
        // turns of 0.3 add up to 1.5 radians about z.
        expected = Matrix44::Multiply(expected, local);
    }
    EXPECT_TRUE(Near(chain.back().globalMatrix, expected, 1e-5f));
}

TEST(Transform, InvalidateMarksTheWholeSubtreeOnly) {
    Transform root, a, b, a1, a2, a21, b1;
    a.SetParent(&root, false);
    b.SetParent(&root, false);
    a1.SetParent(&a, false);
    a2.SetParent(&a, false);
    a21.SetParent(&a2, false);
    b1.SetParent(&b, false);
    Transform* all[] = {&root, &a, &b, &a1, &a2, &a21, &b1};
    // Fresh transforms start dirty, so all must be cleaned first or the checks on the untouched
    // branch would mean nothing.
    for (Transform* t : all) t->Update();
    a.Invalidate();
    for (Transform* t : {&a, &a1, &a2, &a21}) EXPECT_TRUE(t->IsDirty());
    for (Transform* t : {&root, &b, &b1}) EXPECT_FALSE(t->IsDirty());
}

TEST(Transform, ChildrenListAndUnlinking) {
    Transform parent, a, b, c;
    a.SetParent(&parent, false);
    b.SetParent(&parent, false);
    c.SetParent(&parent, false);
    EXPECT_EQ(Children(parent), (std::vector<const Transform*>{&c, &b, &a}));  // new children at the head
    EXPECT_TRUE(b.HasFlag(kTransformFlagHasParent));

    // The list is c, b, a, so c must be relinked to a. The removed node must also drop its own
    // sibling link, or it would still lead into the old list.
    b.SetParent(nullptr, false);  // middle
    EXPECT_EQ(Children(parent), (std::vector<const Transform*>{&c, &a}));
    EXPECT_FALSE(b.HasFlag(kTransformFlagHasParent));
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(b.nextSibling, nullptr);
    // Removing the head has to move firstChild on to a, before or after c joins a's own list.
    c.SetParent(&a, false);  // head, moved under a sibling
    EXPECT_EQ(Children(parent), (std::vector<const Transform*>{&a}));
    EXPECT_EQ(Children(a), (std::vector<const Transform*>{&c}));
    // Leaving a parent takes the subtree along: a keeps c as its child.
    a.SetParent(nullptr, false);  // last
    EXPECT_EQ(parent.firstChild, nullptr);
    EXPECT_EQ(c.parent, &a);
}

TEST(Transform, SetParentToTheCurrentParentChangesNothing) {
    Transform parent, child;
    child.SetParent(&parent, false);
    child.Update();
    // Asking for the current parent counts as success, but must not dirty anything, even with the
    // global matrix to be kept.
    EXPECT_TRUE(child.SetParent(&parent, true));
    EXPECT_FALSE(child.IsDirty());
    Transform root;
    root.Update();
    EXPECT_TRUE(root.SetParent(nullptr, false));
    EXPECT_FALSE(root.IsDirty());
}

TEST(Transform, SetParentRefusesCycles) {
    Transform root, child, grandchild;
    child.SetParent(&root, false);
    grandchild.SetParent(&child, false);
    // Cleaned so that the final loop can show that a refused call dirties nothing.
    for (Transform* t : {&root, &child, &grandchild}) t->Update();

    FILE* sink = fopen("/dev/null", "w");
    Log::SetFile(sink);
    // A lambda without captures is needed to pass as a plain function pointer, and it can reach
    // only static storage. The reset matters when the test runs repeatedly in one process.
    static int warnings;
    warnings = 0;
    Log::SetWarningCallback([](int, const char*) { ++warnings; });
    for (Transform* target : {&root, &child, &grandchild}) {
        EXPECT_FALSE(root.SetParent(target, true));
        EXPECT_FALSE(root.SetParent(target, false));
    }
    EXPECT_FALSE(child.SetParent(&grandchild, false));
    // Log settings outlive the test, so the callback and file are taken out before the file is
    // closed.
    Log::SetWarningCallback(nullptr);
    Log::SetFile(nullptr);
    if (sink != nullptr) fclose(sink);
    // Three targets in two modes give 6 refusals, the root itself included, and the child under
    // its grandchild makes 7.
    EXPECT_EQ(warnings, 7);

    EXPECT_EQ(root.parent, nullptr);
    EXPECT_FALSE(root.HasFlag(kTransformFlagHasParent));
    EXPECT_EQ(child.parent, &root);
    EXPECT_EQ(grandchild.parent, &child);
    EXPECT_EQ(Children(root), (std::vector<const Transform*>{&child}));
    EXPECT_EQ(Children(child), (std::vector<const Transform*>{&grandchild}));
    for (Transform* t : {&root, &child, &grandchild}) EXPECT_FALSE(t->IsDirty());
}

TEST(Transform, KeepGlobalReparentingKeepsTheGlobalMatrix) {
    // Parents of uniform scale: root -> p1, p1 -> p2 (under a grandparent), p2 -> root, for every option set.
    Transform grand, p1, p2;
    Place(grand, Vector3(1, 1, -3), QZ(0.4f), Vector3(1.5f, 1.5f, 1.5f));
    Place(p1, Vector3(1, 2, 3), QX(0.6f) * QY(0.2f), Vector3(2, 2, 2));
    Place(p2, Vector3(-4, 0, 1), QY(-1.3f), Vector3(0.5f, 0.5f, 0.5f));
    p2.SetParent(&grand, false);
    for (uint32_t options : AllowedOptionSets()) {
        Transform child;
        Place(child, Vector3(0.5f, -1, 2), QZ(-0.8f) * QX(0.3f), Vector3(1.2f, 0.7f, 1.9f));
        SetOptions(child, options);
        // The cast gives the null entry the same type as the others; a bare nullptr would stop the
        // list's type from being deduced.
        for (Transform* target : {&p1, &p2, static_cast<Transform*>(nullptr)}) {
            child.Update();
            // Copied after an update, because globalMatrix is stale until then and is overwritten
            // by the next one.
            const Matrix44 before = child.globalMatrix;
            ASSERT_TRUE(child.SetParent(target, true));
            EXPECT_TRUE(child.IsDirty());
            child.Update();
            EXPECT_TRUE(Near(child.globalMatrix, before, 1e-4f)) << std::hex << options;
        }
    }
}

TEST(Transform, KeepGlobalLeavesTheOldHierarchyDirtyWhenItWas) {
    Transform oldRoot, oldParent, child, target;
    oldParent.SetParent(&oldRoot, false);
    child.SetParent(&oldParent, false);
    // Moved after linking, so the old chain has a pending change that the kept global placement
    // depends on. Re-parenting may read through it but must leave its dirty bits set.
    Place(oldRoot, Vector3(1, 0, 0), QY(0.2f), Vector3(1, 1, 1));
    target.Update();
    ASSERT_TRUE(oldRoot.IsDirty() && oldParent.IsDirty());
    child.SetParent(&target, true);
    EXPECT_TRUE(oldRoot.IsDirty());
    EXPECT_TRUE(oldParent.IsDirty());
    EXPECT_FALSE(target.IsDirty());
    EXPECT_TRUE(child.IsDirty());
}

TEST(Transform, HasTranslation) {
    Transform grand, parent, child;
    parent.SetParent(&grand, false);
    child.SetParent(&parent, false);
    for (Transform* t : {&grand, &parent, &child}) t->Update();
    EXPECT_FALSE(grand.HasTranslation(kGlobalSpace));
    // Only the grandparent moves and no update follows, so the child's global answer must look up
    // the chain while its own translation stays zero.
    grand.Translate(Vector3(0, 1, 0), kParentSpace);
    EXPECT_TRUE(child.HasTranslation(kGlobalSpace));
    EXPECT_FALSE(child.HasTranslation(kParentSpace));
    EXPECT_FALSE(child.HasTranslation(kLocalSpace));
    EXPECT_TRUE(grand.HasTranslation(kParentSpace));
}

TEST(Transform, AxisGettersByState) {
    Transform parent, child;
    Place(parent, Vector3(), QZ(0.5f), Vector3(1, 1, 1));
    Place(child, Vector3(), QX(0.3f), Vector3(1, 1, 1));
    child.shear = Vector3(0.5f, 0, 0);
    // Set by hand because no update has yet derived the bit from the shear value, and the child is
    // read while dirty.
    child.flags |= kTransformFlagShear;
    // Dirty root: R(r) of the unit axis.
    EXPECT_TRUE(Near(parent.GetXAxis(kGlobalSpace), MathTest::Turn(QZ(0.5f), Vector3(1, 0, 0)), 1e-6f));
    child.SetParent(&parent, false);
    // Dirty child: from the fields, with its shear and not normalised.
    const Vector3 sheared = child.GetYAxis(kGlobalSpace);
    // Shear x = 0.5 turns the y axis into (0.5, 1, 0), of length sqrt(1.25), about 1.118. In the
    // quaternion product the child's rotation stands before the parent's, the reverse of the
    // matrix order.
    EXPECT_TRUE(Near(sheared, MathTest::Turn(QX(0.3f) * QZ(0.5f), Vector3(0.5f, 1, 0)), 1e-5f));
    EXPECT_GT(sheared.GetLength(), 1.1f);
    EXPECT_TRUE(Near(child.GetYAxis(kParentSpace), MathTest::Turn(QX(0.3f), Vector3(0, 1, 0)), 1e-6f));
    EXPECT_EQ(child.GetZAxis(kLocalSpace), Vector3(0, 0, 1));
    // Clean: the cached unit axes.
    child.Update();
    // After the update the same getter drops the shear and returns a unit axis, so its result
    // depends on whether the transform is dirty.
    EXPECT_TRUE(Near(child.GetYAxis(kGlobalSpace), MathTest::Turn(QX(0.3f) * QZ(0.5f), Vector3(0, 1, 0)), 1e-5f));
    EXPECT_TRUE(SameRotation(child.GetRotation(kGlobalSpace), QX(0.3f) * QZ(0.5f), 1e-6f));
    EXPECT_EQ(child.GetRotation(kLocalSpace), Quaternion());
}
