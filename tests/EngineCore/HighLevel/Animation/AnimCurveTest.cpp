// Anim curves: sampling of sparse and dense curves, slerp, value comparisons and the constant flag, key
// editing and clean-ups, and the key storage's accounting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AnimTestSupport.h"
#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;
using AnimTest::KeyQuaternion;
using AnimTest::KeyVector3;

namespace {

// Each pair is a frame and the key's x; y and z stay 0. The frames must differ, or AddKey refuses
// the second one and the expectation fails.
AnimCurve Vector3Curve(std::initializer_list<std::pair<uint32_t, float>> keys) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveVector3);
    for (const auto& key : keys) EXPECT_TRUE(curve.AddKey(key.first, Vector3(key.second, 0.0f, 0.0f)));
    return curve;
}

// Keys x = i at frames first..first + 4, marked dense over that range as the bake leaves them.
AnimCurve DenseCurve(uint32_t first = 5) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveVector3);
    for (uint32_t i = 0; i < 5; ++i) curve.AddKey(first + i, Vector3(static_cast<float>(i), 0.0f, 0.0f));
    // The mark comes after the keys it covers. With the default first frame, frames 5 to 9 hold x
    // = 0 to 4, so a dense look-up should give the truncated frame minus 5.
    curve.SetDense(first, first + 4);
    return curve;
}

// A quaternion holds the sine and cosine of half the angle, so adding a full turn to the angle
// negates it.
Quaternion ZRotation(float angle) { return Quaternion(0.0f, 0.0f, sinf(angle / 2), cosf(angle / 2)); }

// Compares component by component, so q and -q count as different although they are the same
// rotation. The tests on the sign of a blend or of an unwrapped key depend on this.
void ExpectQuaternionNear(const Quaternion& expected, const Quaternion& actual, float tolerance = 1e-6f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

}  // namespace

// Sparse curves blend: frame 7.5 between (5, 7) and (10, 1) gives 7 - 0.5 * 6 = 4. Dense curves
// truncate the frame and take that key unblended: 7.99 becomes frame 7, the third key, x = 2. Both
// hold the first key before their range and the last key after it, and NaN counts as before the
// first.
TEST(AnimCurveSampling, SparseAndDenseCurvesGiveTheKeysOrTheirBlend) {
    const AnimCurve linear = Vector3Curve({{0, 0.0f}, {10, 10.0f}});
    const AnimCurve inner = Vector3Curve({{0, 0.0f}, {5, 7.0f}, {10, 1.0f}});
    const AnimCurve single = Vector3Curve({{10, 4.0f}});
    const AnimCurve dense = DenseCurve();
    // Marked dense over more frames than it holds keys: the frames past its keys give its last key.
    AnimCurve overMarked = DenseCurve();
    overMarked.SetDense(5, 40);
    // From 2^24 on, a float no longer holds every integer, so the frames used here are ones it
    // does hold. 16777344 is 128 of the 256 frames between the last two keys and gives 15; 8388608
    // is half of 2^24 and gives 5.
    const AnimCurve large = Vector3Curve({{0, 0.0f}, {16777216, 10.0f}, {16777472, 20.0f}});
    const AnimCurve largeDense = DenseCurve(16777216);
    // The dense look-up keeps bounds of its own: every edit after the mark must move them with the keys, or a
    // look-up gives a stale key or reads past the keys held.
    AnimCurve grown = DenseCurve();
    // The mark reaches beyond the five keys, so the keys added at 10 and 11 fall inside it and
    // must become reachable: frame 11.5 gives the key at 11, and frame 30 stays on that same last
    // key.
    grown.SetDense(5, 40);
    ASSERT_TRUE(grown.AddKey(10, Vector3(5.0f, 0.0f, 0.0f)) && grown.AddKey(11, Vector3(6.0f, 0.0f, 0.0f)));
    AnimCurve shrunk = DenseCurve();
    // RemoveKey takes an index, not a frame. Removing from the back leaves frames 5, 6 and 7, so
    // frame 9, still within the original mark, has to give x = 2.
    shrunk.RemoveKey(4);
    shrunk.RemoveKey(3);
    AnimCurve refilled = DenseCurve();
    refilled.RemoveAllKeys();
    ASSERT_TRUE(refilled.AddKey(5, Vector3(7.0f, 0.0f, 0.0f)));
    AnimCurve inverted = DenseCurve();
    inverted.SetDense(9, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        const AnimCurve* curve;
        float frame;
        float x;
    } cases[] = {
        {"blend", &linear, 2.5f, 2.5f},
        {"before the first key", &linear, -3.0f, 0.0f},
        {"at the last key", &linear, 10.0f, 10.0f},
        {"after the last key", &linear, 12.0f, 10.0f},
        {"at an inner key", &inner, 5.0f, 7.0f},
        {"between inner keys", &inner, 7.5f, 4.0f},
        {"single key before", &single, 0.0f, 4.0f},
        {"single key at", &single, 10.0f, 4.0f},
        {"single key after", &single, 100.0f, 4.0f},
        {"single key NaN", &single, nan, 4.0f},
        {"NaN counts as before the first key", &linear, nan, 0.0f},
        {"frames past 2^24", &large, 16777344.0f, 15.0f},
        {"frames below 2^24 before large keys", &large, 8388608.0f, 5.0f},
        {"dense before the first frame", &dense, 4.9f, 0.0f},
        {"dense truncated to the first frame", &dense, 5.7f, 0.0f},
        {"dense negative", &dense, -2.0f, 0.0f},
        {"dense truncated, not blended", &dense, 7.99f, 2.0f},
        {"dense past the last frame", &dense, 30.0f, 4.0f},
        {"dense NaN", &dense, nan, 0.0f},
        {"dense past 2^32", &dense, 1e10f, 4.0f},
        {"dense minus infinity", &dense, -std::numeric_limits<float>::infinity(), 0.0f},
        {"dense range past its keys", &overMarked, 20.0f, 4.0f},
        {"dense range, frame within its keys", &overMarked, 8.5f, 3.0f},
        {"dense frames past 2^24", &largeDense, 16777218.0f, 2.0f},
        {"dense, past the last of frames past 2^24", &largeDense, 16777300.0f, 4.0f},
        {"dense, before the first of frames past 2^24", &largeDense, 16777214.0f, 0.0f},
        {"dense, keys added inside the marked frames", &grown, 11.5f, 6.0f},
        {"dense, frames past the added keys", &grown, 30.0f, 6.0f},
        {"dense, last keys removed", &shrunk, 9.0f, 2.0f},
        {"dense, all keys removed, one added", &refilled, 8.0f, 7.0f},
        {"dense, a last frame before the first marks the first alone", &inverted, 20.0f, 0.0f},
        {"dense, before an inverted mark", &inverted, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a sample that reports success without writing its output is
        // caught.
        Vector3 out(-1.0f, -1.0f, -1.0f);
        ASSERT_TRUE(c.curve->SampleVector3(c.frame, out));
        EXPECT_FLOAT_EQ(c.x, out.x);
        EXPECT_EQ(0.0f, out.y);
    }
    EXPECT_TRUE(single.IsConstant());
}

// A larger kind over the same bytes holds fewer keys: a dense look-up past them stays on the last one held.
TEST(AnimCurveSampling, DenseLookUpsFollowAKindChangedAfterTheMark) {
    // Changing the kind leaves the key bytes as they are: five Vector3 keys of 16 bytes are 80
    // bytes, which hold four Vector4 keys of 20. Look-up bounds left at five keys would read past
    // the block.
    AnimCurve rekinded = DenseCurve();
    rekinded.SetKind(kAnimCurveVector4);
    ASSERT_EQ(4u, rekinded.GetKeyCount());
    Vector4 last;
    rekinded.GetKeyValue(3, &last);
    Vector3 out;
    ASSERT_TRUE(rekinded.SampleVector3(30.0f, out));
    // The bytes were written as keys of another kind, so the floats read from them mean nothing in
    // particular. Comparing bits avoids judging them as numbers, and only the first three
    // components fit the Vector3.
    EXPECT_EQ(0, std::memcmp(&last, &out, sizeof(out)));
}

// Frame 1 of 4 is a blend of a quarter: 1 + 0.25 * 2 = 1.5 for the float, and 8 - 0.25 * 8 = 6 for
// the pair's y. Some components rise while others fall, so a component that is skipped or swapped
// shows.
TEST(AnimCurveSampling, EveryValueKindBlendsItsComponents) {
    AnimCurve scalar, pair, quad;
    scalar.SetKind(kAnimCurveFloat);
    pair.SetKind(kAnimCurveVector2);
    quad.SetKind(kAnimCurveVector4);
    ASSERT_TRUE(scalar.AddKey(0, 1.0f) && scalar.AddKey(4, 3.0f));
    ASSERT_TRUE(pair.AddKey(0, Vector2(0.0f, 8.0f)) && pair.AddKey(4, Vector2(4.0f, 0.0f)));
    ASSERT_TRUE(quad.AddKey(0, Vector4(0.0f, 0.0f, 0.0f, 4.0f)) && quad.AddKey(4, Vector4(4.0f, 8.0f, 12.0f, 0.0f)));
    float f = 0.0f;
    Vector2 v2;
    Vector4 v4;
    ASSERT_TRUE(scalar.SampleFloat(1.0f, f));
    ASSERT_TRUE(pair.SampleVector2(1.0f, v2));
    ASSERT_TRUE(quad.SampleVector4(1.0f, v4));
    EXPECT_FLOAT_EQ(1.5f, f);
    EXPECT_EQ(Vector2(1.0f, 6.0f), v2);
    EXPECT_EQ(Vector4(1.0f, 2.0f, 3.0f, 3.0f), v4);
}

TEST(AnimCurveSampling, CurvesWithoutUsableKeysFailAndLeaveTheOutput) {
    AnimCurve unknown;
    // Kind 7 has no key size, so such a curve can never take a key. It stands beside a curve of a
    // valid kind that merely has none.
    unknown.SetKind(7);
    EXPECT_EQ(0u, unknown.GetKeySize());
    EXPECT_FALSE(unknown.AddKey(0, Vector3(1.0f, 1.0f, 1.0f)));
    AnimCurve empty;
    empty.SetKind(kAnimCurveVector3);
    // Keys smaller than the value type would be read past their end: a Vector3 curve is no quaternion.
    const AnimCurve smaller = Vector3Curve({{0, 1.0f}, {4, 2.0f}});
    for (const AnimCurve* curve : {&unknown, &empty}) {
        // The 9s must survive: a caller may fill in a default before sampling and keep it when the
        // curve has nothing to give.
        Vector3 v(9.0f, 9.0f, 9.0f);
        EXPECT_FALSE(curve->SampleVector3(1.0f, v));
        EXPECT_EQ(Vector3(9.0f, 9.0f, 9.0f), v);
        float f = 9.0f;
        EXPECT_FALSE(curve->SampleFloat(1.0f, f));
        EXPECT_EQ(9.0f, f);
    }
    Quaternion q(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FALSE(unknown.SampleQuaternion(1.0f, q));
    EXPECT_FALSE(smaller.SampleQuaternion(1.0f, q));
    EXPECT_EQ(Quaternion(1.0f, 2.0f, 3.0f, 4.0f), q);
    // Unlike the sampling calls, FindKeyInterval writes its outputs even when it fails. Starting
    // from 5 shows that the -1s were put there by the call.
    int32_t before = 5, after = 5;
    EXPECT_FALSE(unknown.FindKeyInterval(1.0f, before, after));
    EXPECT_EQ(-1, before);
    EXPECT_EQ(-1, after);
    unknown.UpdateConstantFlag();
    EXPECT_FALSE(unknown.IsConstant());
}

// The results are key indices, with -1 where there is no key on that side. A frame exactly on a
// key counts that key as the one before, so frame 10 gives 1 and 2, and the last key's own frame
// gives -1 after it. A frame outside the keys still succeeds; only a curve without keys fails.
TEST(AnimCurveSampling, FindKeyIntervalBracketsTheFrame) {
    const AnimCurve single = Vector3Curve({{4, 1.0f}});
    const AnimCurve three = Vector3Curve({{0, 1.0f}, {10, 2.0f}, {20, 3.0f}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const AnimCurve* curve;
        float frame;
        int32_t before, after;
    } cases[] = {
        {&single, 4.0f, 0, -1}, {&single, 3.0f, -1, 0}, {&three, 10.0f, 1, 2},
        {&three, 9.9f, 0, 1},   {&three, 25.0f, 2, -1}, {&three, -1.0f, -1, 0}, {&single, nan, -1, 0},
    };
    for (const Case& c : cases) {
        int32_t before = 7, after = 7;
        ASSERT_TRUE(c.curve->FindKeyInterval(c.frame, before, after));
        EXPECT_EQ(c.before, before) << c.frame;
        EXPECT_EQ(c.after, after) << c.frame;
    }
}

// The keys are a quarter turn apart, so the middle must be an eighth of a turn at unit length. A
// plain linear blend of the two would only have the length cos(pi / 8), about 0.924, which the
// length check rules out.
TEST(AnimCurveSampling, RotationsBlendAlongTheShortestArc) {
    AnimCurve quarter;
    quarter.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(quarter.AddKey(0, Quaternion()) && quarter.AddKey(10, ZRotation(1.5707964f)));
    Quaternion half;
    ASSERT_TRUE(quarter.SampleQuaternion(5.0f, half));
    ExpectQuaternionNear(ZRotation(0.7853982f), half, 2e-6f);
    EXPECT_NEAR(1.0f, sqrtf(half.x * half.x + half.y * half.y + half.z * half.z + half.w * half.w), 1e-6f);

    // q and -q: the negative dot flips the second key, so every blend is q until the stored -q is reached.
    const Quaternion q = ZRotation(0.6f);
    // All four components are negated, so the dot product with q is -1 and the flip is needed.
    // Without it the blend would shrink through zero halfway between the keys.
    const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    AnimCurve opposite;
    opposite.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(opposite.AddKey(0, q) && opposite.AddKey(10, minusQ));
    for (float frame : {0.0f, 3.0f, 9.9f}) {
        Quaternion out;
        ASSERT_TRUE(opposite.SampleQuaternion(frame, out));
        ExpectQuaternionNear(q, out);
    }
    // From the last key's frame on there is nothing to blend, so the stored key comes back with
    // its own sign.
    for (float frame : {10.0f, 15.0f}) {
        Quaternion out;
        ASSERT_TRUE(opposite.SampleQuaternion(frame, out));
        EXPECT_EQ(minusQ, out);
    }
}

TEST(AnimCurveSampling, NearlyEqualRotationsBlendLinearlyWithoutRenormalising) {
    // Stored unnormalised through a dense-free raw block: keys (0, 0, 0, 1) and (0, 0, 0.001, 1).
    AnimTest::Bytes keys;
    // AddKey would normalise the second key, so the keys go in through Read, which takes raw
    // values as they are. Two keys of 4 + 16 bytes make the size of 40 below.
    keys.U32(0).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(10).F32(0.0f).F32(0.0f).F32(0.001f).F32(1.0f);
    AnimTest::Bytes section;
    section.U8(kAnimCurveQuaternion).U32(40).U8(0).Append(keys.data);
    AnimCurve curve;
    AnimTest::ReadBytes(AnimTest::Bytes().Section(section).data,
                        [&](File& file) { ASSERT_TRUE(curve.Read(file, 6)); });
    // A failed ASSERT in the lambda above leaves only the lambda, so the count is asserted here
    // before anything is sampled.
    ASSERT_EQ(2u, curve.GetKeyCount());
    Quaternion out;
    ASSERT_TRUE(curve.SampleQuaternion(5.0f, out));
    // The plain average of the two keys. Renormalising would divide by a length slightly above 1
    // and pull w down to about 0.99999988.
    EXPECT_EQ(Quaternion(0.0f, 0.0f, 0.0005f, 1.0f), out);
}

// The differences lie on either side of the limit: about 0.0000005 counts as equal and about
// 0.000002 does not. AreKeysEqual takes any two key indices, not just neighbours.
TEST(AnimCurveComparison, ValuesAreEqualWithinOneMillionth) {
    const AnimCurve close = Vector3Curve({{0, 1.0f}, {1, 1.0000005f}});
    const AnimCurve apart = Vector3Curve({{0, 1.0f}, {1, 1.000002f}});
    const AnimCurve three = Vector3Curve({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
    EXPECT_TRUE(close.AreKeysEqual(0, 1));
    EXPECT_TRUE(close.IsConstant());
    EXPECT_FALSE(apart.AreKeysEqual(0, 1));
    EXPECT_FALSE(apart.IsConstant());
    EXPECT_TRUE(three.AreKeysEqual(0, 2));
    // Equal values are not enough: with three keys the flag stays off although they all match,
    // while one key or two equal keys set it.
    EXPECT_FALSE(three.IsConstant());

    // q and -q are different values.
    AnimCurve signs;
    signs.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(signs.AddKey(0, Quaternion(0, 0, 0, 1)) && signs.AddKey(1, Quaternion(0, 0, 0, -1)));
    // Both keys are the same rotation, but w differs by 2, and the comparison looks at components.
    EXPECT_FALSE(signs.IsConstant());
}

TEST(AnimCurveEditing, KeysGoToTheirSortedPlaceAndAnExistingFrameIsRefusedOrOverwritten) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveVector3);
    // AddKey must refresh the constant flag by itself, so it is checked after each step: one key,
    // two equal keys, then three.
    ASSERT_TRUE(curve.AddKey(0, Vector3(1, 1, 1)));
    EXPECT_TRUE(curve.IsConstant());
    ASSERT_TRUE(curve.AddKey(1, Vector3(1, 1, 1)));
    EXPECT_TRUE(curve.IsConstant());
    ASSERT_TRUE(curve.AddKey(10, Vector3(1, 1, 1)));
    EXPECT_FALSE(curve.IsConstant());

    // Between the frames 1 and 10, which are not the key indices 1 and 10.
    ASSERT_TRUE(curve.AddKey(7, Vector3(7, 0, 0)));
    ASSERT_TRUE(curve.AddKey(2, Vector3(2, 0, 0)));
    // AddKey refuses a frame that is taken, whatever the value, while SetKey overwrites it. The
    // last key must therefore end as (3, 3, 3) and not (5, 5, 5).
    EXPECT_FALSE(curve.AddKey(10, Vector3(5, 5, 5)));
    EXPECT_FALSE(curve.AddKey(0, Vector3(5, 5, 5)));
    ASSERT_TRUE(curve.SetKey(10, Vector3(3, 3, 3)));
    ASSERT_EQ(5u, curve.GetKeyCount());
    const uint32_t frames[] = {0, 1, 2, 7, 10};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i], curve.GetKeyFrame(i));
    EXPECT_EQ(Vector3(3, 3, 3), KeyVector3(curve, 4));
    EXPECT_EQ(Vector3(2, 0, 0), KeyVector3(curve, 2));

    AnimCurve two = Vector3Curve({{0, 0.0f}, {10, 10.0f}});
    // Here 1 is also the index of the key at frame 10. Confusing the index with the frame would
    // refuse the key or put it in the wrong place.
    ASSERT_TRUE(two.AddKey(1, Vector3(4, 0, 0)));
    EXPECT_EQ(1u, two.GetKeyFrame(1));
    EXPECT_EQ(10u, two.GetKeyFrame(2));

    // With keys at 0 and 1, frame 2 is a new last key.
    AnimCurve adjacent = Vector3Curve({{0, 0.0f}, {1, 1.0f}});
    // SetKey on a frame without a key adds one; it does not need the frame to exist.
    ASSERT_TRUE(adjacent.SetKey(2, Vector3(2, 0, 0)));
    ASSERT_EQ(3u, adjacent.GetKeyCount());
    EXPECT_EQ(2u, adjacent.GetKeyFrame(2));
    EXPECT_EQ(Vector3(1, 0, 0), KeyVector3(adjacent, 1));

    // Another kind's value changes nothing.
    const std::string before = AnimTest::KeyBytes(curve);
    // The curve holds Vector3 keys, so one value is too large for them and the other too small.
    // Both are refused before any byte changes, on the adding path and on the overwriting one.
    EXPECT_FALSE(curve.AddKey(20, Quaternion()));
    EXPECT_FALSE(curve.SetKey(0, 1.0f));
    EXPECT_EQ(before, AnimTest::KeyBytes(curve));

    // Index 1 is the key at frame 1, so frame 2 moves down into its place. An index past the last
    // key is ignored.
    curve.RemoveKey(1);
    curve.RemoveKey(99);
    ASSERT_EQ(4u, curve.GetKeyCount());
    EXPECT_EQ(2u, curve.GetKeyFrame(1));
}

// A length of 2 is brought to 1, and (0, 3, 0, 4) is divided by its length of 5, through SetKey as
// well as AddKey. A length of 0.0005 is stored untouched, as dividing by a nearly zero length
// would blow up its error.
TEST(AnimCurveEditing, RotationKeysAreNormalisedUnlessNearlyZero) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(curve.AddKey(0, Quaternion(0, 0, 0, 2)));
    ASSERT_TRUE(curve.AddKey(1, Quaternion(0, 0, 0, 0.0005f)));
    ASSERT_TRUE(curve.SetKey(2, Quaternion(0, 3, 0, 4)));
    EXPECT_EQ(Quaternion(0, 0, 0, 1), KeyQuaternion(curve, 0));
    EXPECT_EQ(Quaternion(0, 0, 0, 0.0005f), KeyQuaternion(curve, 1));
    ExpectQuaternionNear(Quaternion(0, 0.6f, 0, 0.8f), KeyQuaternion(curve, 2));
    EXPECT_FALSE(curve.AddKey(3, Vector3(1, 0, 0)));
}

TEST(AnimCurveEditing, RedundantKeysShrinkToTheEndsOfEachRun) {
    AnimCurve curve = Vector3Curve({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 2.0f}});
    // Frames 0 to 3 share a value, so only 1 and 2 go. The run's end at 3 has to stay: frame 3.5
    // then still gives 1.5, whereas a blend straight from frame 0 to frame 4 would give 1 + 3.5 /
    // 4 = 1.875.
    ASSERT_TRUE(curve.RemoveRedundantKeys());
    ASSERT_EQ(3u, curve.GetKeyCount());
    EXPECT_EQ(0u, curve.GetKeyFrame(0));
    EXPECT_EQ(3u, curve.GetKeyFrame(1));
    EXPECT_EQ(4u, curve.GetKeyFrame(2));
    Vector3 v;
    ASSERT_TRUE(curve.SampleVector3(3.5f, v));
    EXPECT_FLOAT_EQ(1.5f, v.x);

    // Both keys are ends of the same run, so equal values alone do not remove either of them.
    AnimCurve two = Vector3Curve({{0, 1.0f}, {8, 1.0f}});
    const std::string before = AnimTest::KeyBytes(two);
    ASSERT_TRUE(two.RemoveRedundantKeys());
    EXPECT_EQ(before, AnimTest::KeyBytes(two));
    EXPECT_TRUE(two.IsConstant());
}

TEST(AnimCurveEditing, ScaleMultipliesVectorsAndRefusesRotations) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveVector3);
    ASSERT_TRUE(curve.AddKey(0, Vector3(1, -2, 3)) && curve.AddKey(5, Vector3(0.5f, 0, 4)));
    ASSERT_TRUE(curve.Scale(2.0f));
    EXPECT_EQ(Vector3(2, -4, 6), KeyVector3(curve, 0));
    EXPECT_EQ(Vector3(1, 0, 8), KeyVector3(curve, 1));
    AnimCurve rotation;
    rotation.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(rotation.AddKey(0, ZRotation(1.0f)));
    // Multiplying a quaternion's components does not scale its angle, so the call fails and the
    // key has to stay as it was.
    EXPECT_FALSE(rotation.Scale(2.0f));
    ExpectQuaternionNear(ZRotation(1.0f), KeyQuaternion(rotation, 0));
}

TEST(AnimCurveEditing, EulerUnwrappingMovesAnglesByAFullTurn) {
    // z angles 3.0 then -3.0: the second is moved up a turn.
    EXPECT_FLOAT_EQ(3.2831855f, UnwrapEulerAngle(3.0f, -3.0f));
    // The first argument is the reference and the second the angle that moves. 3 is more than half
    // a turn above -3, so it becomes 3 - 2 * pi; an angle within half a turn comes back unchanged.
    EXPECT_FLOAT_EQ(-3.2831855f, UnwrapEulerAngle(-3.0f, 3.0f));
    EXPECT_EQ(1.0f, UnwrapEulerAngle(0.0f, 1.0f));

    // Keys turning about X by 3.0 and then -3.0 radians: the second key becomes the rotation of the shifted
    // angle, the negation of what was stored.
    Quaternion first, second, third;
    first.SetEulerAngles(3.0f, 0.0f, 0.0f);
    second.SetEulerAngles(-3.0f, 0.0f, 0.0f);
    third.SetEulerAngles(-2.5f, 0.0f, 0.0f);
    AnimCurve curve;
    curve.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(curve.AddKey(0, first) && curve.AddKey(1, second) && curve.AddKey(2, third));
    ASSERT_TRUE(curve.UnwrapEulerAngles());
    ExpectQuaternionNear(first, KeyQuaternion(curve, 0));
    // The shifted angle is -3 + 2 * pi, about 3.283. A full turn adds pi to the half angle, which
    // flips the sign of both its sine and its cosine, and so of the whole quaternion.
    ExpectQuaternionNear(Quaternion(-second.x, -second.y, -second.z, -second.w), KeyQuaternion(curve, 1), 1e-5f);
    // The third key's angle is compared with the second key's stored rotation, whose angle reads back as
    // -3.0 again: -2.5 is within half a turn and stays.
    ExpectQuaternionNear(third, KeyQuaternion(curve, 2));
}

TEST(AnimCurveStorage, KeysAreCountedAndFreedWithTheirHeader) {
    const uint32_t bytesBefore = Memory::GetAllocatedBytes();
    {
        // The inner scope destroys both curves before the last check, which then finds any block
        // that was not given back.
        AnimCurve curve;
        curve.SetKind(kAnimCurveQuaternion);
        ASSERT_TRUE(curve.ReserveKeys(3));
        // A rotation key is a four-byte frame and 16 bytes of value, so three take 60 bytes, and
        // the container's header counts as well.
        EXPECT_EQ(bytesBefore + 60 + kContainerHeaderSize, Memory::GetAllocatedBytes());
        ASSERT_TRUE(curve.AddKey(0, Quaternion()) && curve.AddKey(1, ZRotation(1.0f)));
        AnimCurve copy(curve);
        EXPECT_EQ(AnimTest::KeyBytes(curve), AnimTest::KeyBytes(copy));
        // The copy has a block of its own. Sharing one would let RemoveAllKeys on the original
        // empty the copy, or free the same block twice at the end of the scope.
        EXPECT_NE(curve.GetKeyData(), copy.GetKeyData());
        curve.RemoveAllKeys();
        EXPECT_EQ(0u, curve.GetKeyCount());
        EXPECT_EQ(2u, copy.GetKeyCount());
    }
    EXPECT_EQ(bytesBefore, Memory::GetAllocatedBytes());
}
