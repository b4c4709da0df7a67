// The curve section of anim clip files: the writer's packed and raw forms against fixtures laid out by hand,
// the old and raw forms of earlier versions, and sections whose sizes and kinds do not hold.
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using AnimTest::KeyQuaternion;
using AnimTest::KeyVector3;

namespace {

// The expectations are not ASSERTs because those can only be used in functions that return void.
// lastFrame must not be 0: AddKey refuses a frame that already has a key.
AnimCurve TwoVector3Keys(uint32_t lastFrame) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveVector3);
    EXPECT_TRUE(curve.AddKey(0, Vector3(1, 2, 3)));
    EXPECT_TRUE(curve.AddKey(lastFrame, Vector3(4, 5, 6)));
    return curve;
}

std::string Written(const AnimCurve& curve, bool pack) {
    return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(curve.Write(file, pack)); });
}

// Reads one section and checks that the reader ends at the section's end.
AnimCurve ReadSection(const std::string& bytes, uint8_t version) {
    // The bytes must hold one section and nothing after it, as the reader has to stop exactly at
    // their end. That is required for damaged payloads too, so whatever follows a curve in a clip
    // stays readable.
    AnimCurve curve;
    uint32_t consumed = 0;
    AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(curve.Read(file, version)); }, &consumed);
    EXPECT_EQ(bytes.size(), consumed);
    return curve;
}

// The bytes come in by value and go back extended, so calls nest from the inside out: the inner
// call writes the first key's floats, the next frame is chained on, and the outer call writes the
// second key's floats.
Bytes Vector3Floats(Bytes bytes, float a, float b, float c) { return bytes.F32(a).F32(b).F32(c); }

}  // namespace

// A payload is the kind, a u32 size, a flags byte and the keys. The size counts the keys alone,
// not the flags byte: two keys of 12 value bytes take 2 * (1 + 12) = 26 with byte frames, 2 * (2 +
// 12) = 28 with short frames and 2 * (4 + 12) = 32 with full ones. Frame 200 fits a byte, 300
// needs a short, and 70000 fits neither, which leaves the flags at 0.
TEST(AnimCurveSection, WriterPacksFramesByTheLargestFrame) {
    struct Case {
        uint32_t lastFrame;
        Bytes payload;
    } cases[] = {
        {200, Vector3Floats(Vector3Floats(Bytes().U8(1).U32(26).U8(0x01).U8(0), 1, 2, 3).U8(200), 4, 5, 6)},
        {300, Vector3Floats(Vector3Floats(Bytes().U8(1).U32(28).U8(0x02).U16(0), 1, 2, 3).U16(300), 4, 5, 6)},
        {70000, Vector3Floats(Vector3Floats(Bytes().U8(1).U32(32).U8(0).U32(0), 1, 2, 3).U32(70000), 4, 5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastFrame);
        const AnimCurve curve = TwoVector3Keys(c.lastFrame);
        const std::string fixture = Bytes().Section(c.payload).data;
        EXPECT_EQ(fixture, Written(curve, true));
        const AnimCurve back = ReadSection(fixture, 6);
        EXPECT_EQ(kAnimCurveVector3, back.GetKind());
        // Packing is a matter of the file only: once read, the keys have the same bytes as those
        // AddKey built, whatever the width of their frames.
        EXPECT_EQ(AnimTest::KeyBytes(curve), AnimTest::KeyBytes(back));
    }
    // Unpacked, the same keys are raw whatever their frames.
    const std::string raw =
        Bytes().Section(Vector3Floats(Vector3Floats(Bytes().U8(1).U32(32).U8(0).U32(0), 1, 2, 3).U32(200), 4, 5, 6)).data;
    EXPECT_EQ(raw, Written(TwoVector3Keys(200), false));
}

// Frame 70000 keeps the frames at four bytes, so the flag 0x04 stands alone and each key takes 4 +
// 6 bytes, 20 for both. The fixture holds no w: the reader has to derive it from the other three,
// which only works if the writer negates a quaternion whose w is negative.
TEST(AnimCurveSection, RotationsArePackedIntoThreeShortsWithNonNegativeW) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveQuaternion);
    ASSERT_TRUE(curve.AddKey(0, Quaternion(0, 0, 0, 1)));
    ASSERT_TRUE(curve.AddKey(70000, Quaternion(0.6f, 0, 0, -0.8f)));
    // AddKey normalises, so the expected short comes from the stored key and not from the literal
    // 0.6. The product is about -19660.2 and the cast truncates it towards zero, to -19660.
    const Quaternion stored = KeyQuaternion(curve, 1);
    const int16_t x = static_cast<int16_t>(-stored.x * 32767.0f);
    ASSERT_EQ(-19660, x);
    const std::string fixture =
        Bytes().Section(Bytes().U8(2).U32(20).U8(0x04).U32(0).I16(0).I16(0).I16(0).U32(70000).I16(x).I16(0).I16(0)).data;
    EXPECT_EQ(fixture, Written(curve, true));

    const AnimCurve back = ReadSection(fixture, 6);
    ASSERT_EQ(2u, back.GetKeyCount());
    EXPECT_EQ(70000u, back.GetKeyFrame(1));
    const Quaternion q = KeyQuaternion(back, 1);
    // The key comes back as the negation of what was added, which is the same rotation. One step
    // of a short is about 3e-5, hence the tolerance of 1e-4; the identity key packs to zeros and
    // comes back exactly.
    EXPECT_NEAR(-0.6f, q.x, 1e-4f);
    EXPECT_NEAR(0.8f, q.w, 1e-4f);
    EXPECT_EQ(Quaternion(0, 0, 0, 1), KeyQuaternion(back, 0));
}

TEST(AnimCurveSection, ACurveWithoutKeysIsItsKindAndAZeroSize) {
    AnimCurve curve;
    curve.SetKind(kAnimCurveFloat);
    // After a size of 0 there is no flags byte, so the packed and the raw form are the same five
    // bytes of payload.
    const std::string fixture = Bytes().Section(Bytes().U8(3).U32(0)).data;
    EXPECT_EQ(fixture, Written(curve, true));
    EXPECT_EQ(fixture, Written(curve, false));
    const AnimCurve back = ReadSection(fixture, 6);
    EXPECT_EQ(kAnimCurveFloat, back.GetKind());
    EXPECT_EQ(0u, back.GetKeyCount());
}

// Neither form has a flags byte after the size, so the reader must go by the version alone. The
// sizes follow from the frames: 2 * (2 + 12) = 28 in version 3 and 2 * (4 + 12) = 32 in version 5.
TEST(AnimCurveSection, EarlierVersionsReadTheirOwnKeyForms) {
    // Version 3: u16 frames, 14-byte keys.
    const std::string old =
        Bytes().Section(Vector3Floats(Vector3Floats(Bytes().U8(1).U32(28).U16(2), 1, 2, 3).U16(9), 4, 5, 6)).data;
    const AnimCurve fromOld = ReadSection(old, 3);
    ASSERT_EQ(2u, fromOld.GetKeyCount());
    EXPECT_EQ(2u, fromOld.GetKeyFrame(0));
    EXPECT_EQ(9u, fromOld.GetKeyFrame(1));
    EXPECT_EQ(Vector3(4, 5, 6), KeyVector3(fromOld, 1));

    // Version 5: the key block starts with the frame 1, a plausible pack flags byte, and is still raw.
    const std::string raw =
        Bytes().Section(Vector3Floats(Vector3Floats(Bytes().U8(1).U32(32).U32(1), 1, 2, 3).U32(9), 4, 5, 6)).data;
    const AnimCurve fromRaw = ReadSection(raw, 5);
    ASSERT_EQ(2u, fromRaw.GetKeyCount());
    EXPECT_EQ(1u, fromRaw.GetKeyFrame(0));
    EXPECT_EQ(Vector3(1, 2, 3), KeyVector3(fromRaw, 0));
    EXPECT_EQ(9u, fromRaw.GetKeyFrame(1));
}

// The key count has to come from the smaller of the claimed size and the bytes left in the
// section, rounded down to whole keys: a size of 30 gives 30 / 16 = 1 key, and a size of
// 0xFFFFFFFF over 32 bytes gives 2. A kind without a key size gives no keys, yet Read still
// succeeds and skips the section.
TEST(AnimCurveSection, SizesAndKindsThatDoNotHoldReadOnlyWholeKeysInsideTheSection) {
    const Bytes key0 = Vector3Floats(Bytes().U32(0), 1, 2, 3);
    const Bytes key8 = Vector3Floats(Bytes().U32(8), 4, 5, 6);
    struct Case {
        const char* name;
        uint8_t version;
        Bytes payload;
        uint32_t keys;
    } cases[] = {
        {"raw size not a whole number of keys", 6, Bytes().U8(1).U32(30).U8(0).Append(key0.data).Append(key8.data), 1},
        {"raw size past the section", 6, Bytes().U8(1).U32(0xFFFFFFFFu).U8(0).Append(key0.data).Append(key8.data), 2},
        {"version-4 size past the section", 4, Bytes().U8(1).U32(0x7FFFFFF0u).Append(key0.data), 1},
        {"packed count past the section", 6, Vector3Floats(Bytes().U8(1).U32(0xFFFFFFFFu).U8(1).U8(3), 1, 2, 3), 1},
        {"old count past the section", 2, Vector3Floats(Bytes().U8(1).U32(0xFFFFFFF0u).U16(3), 1, 2, 3), 1},
        {"unknown kind", 6, Bytes().U8(9).U32(16).U8(0).Append(key0.data), 0},
        {"kind 0", 6, Bytes().U8(0).U32(16).U8(0).Append(key0.data), 0},
        {"packed frames repeated", 6,
         Vector3Floats(Vector3Floats(Bytes().U8(1).U32(26).U8(1).U8(5), 1, 2, 3).U8(5), 7, 8, 9), 1},
        {"packed frames out of order", 6,
         Vector3Floats(Vector3Floats(Bytes().U8(1).U32(26).U8(1).U8(9), 1, 2, 3).U8(5), 7, 8, 9), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the read, so that storage reserved from a claimed size instead of the real
        // one shows up in the difference.
        const uint32_t bytesBefore = Memory::GetAllocatedBytes();
        const AnimCurve curve = ReadSection(Bytes().Section(c.payload).data, c.version);
        ASSERT_EQ(c.keys, curve.GetKeyCount());
        // Never more storage than the keys that were there.
        EXPECT_LE(Memory::GetAllocatedBytes() - bytesBefore, 64u + kContainerHeaderSize);
        if (c.keys > 0) {
            // In the out-of-order case the file has frame 9 ahead of 5, so this fails if the keys
            // are kept in file order. The other cases start at frame 0, 3 or 5.
            EXPECT_LE(curve.GetKeyFrame(0), 5u);
        }
        // Sampling relies on ascending frames without duplicates, so the order is strict.
        if (c.keys == 2) {
            EXPECT_LT(curve.GetKeyFrame(0), curve.GetKeyFrame(1));
        }
    }
}

TEST(AnimCurveSection, ASectionLongerThanTheFileReadsWhatExists) {
    // The section claims 1000 bytes; the raw block claims 32 and holds 16.
    const std::string truncated =
        Bytes().U32(1000).U8(1).U32(32).U8(0).Append(Vector3Floats(Bytes().U32(4), 1, 2, 3).data).data;
    // Read is called directly because ReadSection would also check where the reader ends, and this
    // section's end lies beyond the file.
    AnimCurve curve;
    AnimTest::ReadBytes(truncated, [&](File& file) { EXPECT_TRUE(curve.Read(file, 6)); });
    ASSERT_EQ(1u, curve.GetKeyCount());
    EXPECT_EQ(4u, curve.GetKeyFrame(0));
    // Nothing here calls UpdateConstantFlag, so Read itself must set the flag from the one key it
    // kept.
    EXPECT_TRUE(curve.IsConstant());
}
