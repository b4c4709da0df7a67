// Anim channels: the track tables with their masks and direct references, the bake into dense tracks,
// independent copies, and the channel section read from fixtures and written back.
#include <gtest/gtest.h>

#include <memory>

#include "AnimTestSupport.h"
#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

// Runs AnimChannel over sections built in memory and over channels filled key by key. The section
// helpers lay out raw keys, ReadChannel feeds them through Read, and MakeWalk builds a channel
// directly. The tests then compare the track mask, the direct track references and the curves,
// which have to agree after each change to the track table. Baked tracks live beside the sparse
// ones with a mask of their own: removing a sparse track drops its baked one, copying keeps both,
// and writing stores only the sparse ones.
Quaternion ZTurn(float angle) { return Quaternion(0.0f, 0.0f, sinf(angle / 2), cosf(angle / 2)); }

// A curve section of raw keys, as the fixtures lay it out.
Bytes Vector3Section(std::initializer_list<std::pair<uint32_t, float>> keys) {
    // A key takes 16 bytes: the frame and three floats, with the given value in x and zeros in y
    // and z. Three keys thus make the 48 bytes the memory check counts.
    Bytes block;
    for (const auto& key : keys) block.U32(key.first).F32(key.second).F32(0.0f).F32(0.0f);
    // The curve header is the kind byte, the byte size of the key block and a zero byte; the last
    // test expects an unpacked write to give the same layout.
    return Bytes().Section(Bytes().U8(kAnimCurveVector3).U32(static_cast<uint32_t>(block.data.size())).U8(0).Append(
        block.data));
}

Bytes RotationSection(std::initializer_list<std::pair<uint32_t, float>> keys) {
    // A rotation key takes 20 bytes, the frame and four floats, so two keys make a block of 40.
    Bytes block;
    for (const auto& key : keys) {
        const Quaternion q = ZTurn(key.second);
        block.U32(key.first).F32(q.x).F32(q.y).F32(q.z).F32(q.w);
    }
    return Bytes().Section(
        Bytes().U8(kAnimCurveQuaternion).U32(static_cast<uint32_t>(block.data.size())).U8(0).Append(block.data));
}

void ReadChannel(AnimChannel& channel, const Bytes& payload, uint8_t version = 6) {
    // The payload is wrapped in the channel's own section. Read has to succeed and consume that
    // section to its end even when the tracks inside are malformed, or whatever follows it in a
    // file would be read from the wrong place.
    const std::string bytes = Bytes().Section(payload).data;
    uint32_t consumed = 0;
    AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(channel.Read(file, version)); }, &consumed);
    EXPECT_EQ(bytes.size(), consumed);
}

AnimCurve& TrackCurve(AnimChannel& channel, uint32_t kind) {
    // The track has to exist already: the expectation records a null but does not stop the
    // dereference after it.
    AnimTrack* track = channel.FindTrack(kind);
    EXPECT_NE(nullptr, track);
    return track->GetCurve();
}

// A channel with a constant translation and a rotation of 40 keys over frames 0 to 39.
void MakeWalk(AnimChannel& channel) {
    // Both tracks are added before a curve reference is taken. Translation (kind 1) is inserted in
    // front of rotation (kind 2) and moves it, so a reference taken between the two calls would
    // dangle.
    ASSERT_TRUE(channel.AddTrack(kAnimTrackRotation));
    ASSERT_TRUE(channel.AddTrack(kAnimTrackTranslation));
    AnimCurve& rotation = TrackCurve(channel, kAnimTrackRotation);
    rotation.SetKind(kAnimCurveQuaternion);
    // The angle grows with the square of the frame, so the keys are unevenly spaced. From frame 8
    // on half the angle passes a quarter turn (0.025 * 64 = 1.6), and w starts to turn negative.
    for (uint32_t f = 0; f < 40; ++f) ASSERT_TRUE(rotation.AddKey(f, ZTurn(0.05f * f * f)));
    AnimCurve& translation = TrackCurve(channel, kAnimTrackTranslation);
    translation.SetKind(kAnimCurveVector3);
    ASSERT_TRUE(translation.AddKey(0, Vector3(1, 2, 3)));
}

}  // namespace

TEST(AnimChannelTracks, TracksReadInAnyOrderAreKeptByKindWithTheirReferences) {
    AnimChannel channel;
    ReadChannel(channel, Bytes()
                             .U32(2)
                             .U32(kAnimTrackRotation)
                             .Append(RotationSection({{0, 0.0f}, {4, 1.0f}}).data)
                             .U32(kAnimTrackTranslation)
                             .Append(Vector3Section({{0, 1.0f}, {2, 3.0f}, {4, 5.0f}}).data));
    ASSERT_EQ(2u, channel.GetTracks().GetCount());
    EXPECT_EQ(1u, channel.GetTracks().GetKeyAt(0));
    EXPECT_EQ(2u, channel.GetTracks().GetKeyAt(1));
    // Bit n stands for a track of kind n: translation sets 0x0002 and rotation 0x0004.
    EXPECT_EQ(0x0006, channel.GetTrackMask());
    ASSERT_NE(nullptr, channel.GetTranslationTrack());
    ASSERT_NE(nullptr, channel.GetRotationTrack());
    EXPECT_EQ(nullptr, channel.GetScaleTrack());
    EXPECT_EQ(kAnimCurveVector3, channel.GetTranslationTrack()->GetCurve().GetKind());
    EXPECT_EQ(3u, channel.GetTranslationTrack()->GetCurve().GetKeyCount());
    EXPECT_EQ(kAnimCurveQuaternion, channel.GetRotationTrack()->GetCurve().GetKind());

    // Insertion in front of the other tracks moves them; the references follow.
    ASSERT_TRUE(channel.AddTrack(0));
    ASSERT_TRUE(channel.AddTrack(kAnimTrackScale));
    // A kind is held once, so the second scale track is refused. Kind 16 is refused too, as the
    // 16-bit mask ends at bit 15.
    EXPECT_FALSE(channel.AddTrack(kAnimTrackScale));
    EXPECT_FALSE(channel.AddTrack(16));
    EXPECT_EQ(0x000F, channel.GetTrackMask());
    EXPECT_EQ(channel.FindTrack(kAnimTrackTranslation), channel.GetTranslationTrack());
    EXPECT_EQ(3u, channel.GetTranslationTrack()->GetCurve().GetKeyCount());
    EXPECT_EQ(channel.FindTrack(kAnimTrackScale), channel.GetScaleTrack());

    // 48 bytes of translation keys and 40 of rotation keys.
    EXPECT_EQ(48u + 40u, channel.GetMemorySize());
    ASSERT_TRUE(channel.ScaleTranslation(2.0f));
    Vector3 v;
    ASSERT_TRUE(channel.GetTranslationTrack()->GetCurve().SampleVector3(4.0f, v));
    EXPECT_EQ(10.0f, v.x);

    // The argument is a position in the table, not a kind. Sorted by kind, position 0 holds kind
    // 0, so 0x000F becomes 0x000E.
    channel.RemoveTrackAt(0);
    EXPECT_EQ(0x000E, channel.GetTrackMask());
    channel.RemoveAllTracks();
    EXPECT_EQ(0, channel.GetTrackMask());
    EXPECT_EQ(nullptr, channel.GetRotationTrack());
}

TEST(AnimChannelTracks, SectionsThatDoNotHoldAreBoundedAndSkipped) {
    AnimChannel channel;
    // A track count far past the section, a kind no mask bit can name, a track of kind 15.
    ReadChannel(channel, Bytes()
                             .U32(0xFFFFFFF0u)
                             .U32(40)
                             .Append(Vector3Section({{0, 1.0f}}).data)
                             .U32(15)
                             .Append(Vector3Section({{0, 1.0f}, {3, 2.0f}}).data)
                             .U32(kAnimTrackTranslation)
                             .Append(Vector3Section({{1, 1.0f}}).data));
    // Reading ends with the section, not with the claimed count. The track of kind 40 is dropped
    // but its curve section is stepped over, so kinds 15 and 1 after it are still found: 0x8000 +
    // 0x0002.
    ASSERT_EQ(2u, channel.GetTracks().GetCount());
    EXPECT_EQ(0x8002, channel.GetTrackMask());
    EXPECT_EQ(2u, TrackCurve(channel, 15).GetKeyCount());
    EXPECT_EQ(1u, channel.GetTranslationTrack()->GetCurve().GetKeyFrame(0));
}

TEST(AnimChannelBake, TracksOfMoreThanTwoKeysBakeToOneKeyPerFrame) {
    AnimChannel channel;
    MakeWalk(channel);
    channel.Bake();
    // Only rotation has more than two keys; the single translation key stays sparse.
    EXPECT_EQ(0x0004, channel.GetBakedTrackMask());
    ASSERT_NE(nullptr, channel.GetBakedRotationTrack());
    EXPECT_EQ(nullptr, channel.GetBakedTranslationTrack());
    const AnimCurve& baked = channel.GetBakedRotationTrack()->GetCurve();
    EXPECT_TRUE(baked.IsDense());
    EXPECT_EQ(40u, baked.GetKeyCount());
    // The dense key of the truncated frame, equal to the sparse sample there.
    Quaternion fromBaked, fromSparse;
    ASSERT_TRUE(baked.SampleQuaternion(12.7f, fromBaked));
    ASSERT_TRUE(channel.GetRotationTrack()->GetCurve().SampleQuaternion(12.0f, fromSparse));
    EXPECT_NEAR(fromSparse.z, fromBaked.z, 1e-6f);
    EXPECT_NEAR(fromSparse.w, fromBaked.w, 1e-6f);

    // Baking again rebuilds the same tracks.
    const std::string once = AnimTest::KeyBytes(baked);
    channel.Bake();
    EXPECT_EQ(0x0004, channel.GetBakedTrackMask());
    EXPECT_EQ(once, AnimTest::KeyBytes(channel.GetBakedRotationTrack()->GetCurve()));
    EXPECT_EQ(1u, channel.GetBakedTracks().GetCount());

    // The sparse tracks stay as they were, and only they count.
    EXPECT_EQ(40u * 20u + 16u, channel.GetMemorySize());
    channel.RemoveTrack(kAnimTrackRotation);
    EXPECT_EQ(0x0002, channel.GetTrackMask());
    EXPECT_EQ(0, channel.GetBakedTrackMask());
    EXPECT_EQ(nullptr, channel.GetRotationTrack());
    EXPECT_EQ(nullptr, channel.GetBakedRotationTrack());
}

TEST(AnimChannelBake, TheFrameRangeDecidesTheKeysAndLongRangesStaySparse) {
    AnimChannel channel;
    ReadChannel(channel, Bytes()
                             .U32(3)
                             .U32(kAnimTrackTranslation)
                             .Append(Vector3Section({{5, 0.0f}, {6, 1.0f}, {50, 45.0f}}).data)
                             .U32(kAnimTrackScale)
                             .Append(Vector3Section({{0, 1.0f}, {9, 2.0f}}).data)
                             .U32(kAnimTrackRotation)
                             .Append(RotationSection({{0, 0.0f}, {5, 1.0f}, {0xFFFFFFFFu, 2.0f}}).data));
    // The time limit catches a bake that walks the rotation track's 2^32 frames one by one.
    const double start = TestFixtures::ThreadProcessorSeconds();
    channel.Bake();
    EXPECT_LT(TestFixtures::ThreadProcessorSeconds() - start, 5.0);
    EXPECT_EQ(0x0002, channel.GetBakedTrackMask());
    const AnimCurve& baked = channel.GetBakedTranslationTrack()->GetCurve();
    // Both ends count: 50 - 5 + 1 = 46 keys, starting at frame 5 and not at 0.
    EXPECT_EQ(46u, baked.GetKeyCount());
    EXPECT_EQ(5u, baked.GetFirstFrame());
    EXPECT_EQ(50u, baked.GetLastFrame());
    EXPECT_EQ(46u * 16u, baked.GetKeyDataSize());
    Vector3 v;
    ASSERT_TRUE(baked.SampleVector3(28.5f, v));
    // Frame 28.5 is truncated to 28, and the keys rise by 1 per frame from 0 at frame 5, so the
    // value is 23. Interpolation would give 23.5.
    EXPECT_FLOAT_EQ(23.0f, v.x);

    // The track over 2^32 frames is sampled sparse.
    Quaternion q;
    // Frame 4e9 lies about 93% of the way from frame 5 to the last key, which gives a turn near
    // 1.93 radians and a positive z.
    ASSERT_TRUE(channel.GetRotationTrack()->GetCurve().SampleQuaternion(4e9f, q));
    EXPECT_GT(q.z, 0.0f);

    channel.RemoveBakedTracks();
    EXPECT_EQ(0, channel.GetBakedTrackMask());
    EXPECT_EQ(0x000E, channel.GetTrackMask());
    EXPECT_EQ(nullptr, channel.GetBakedTranslationTrack());
}

TEST(AnimChannelCopy, ACopyOwnsItsTracksAndOutlivesItsSource) {
    AnimChannel copy;
    {
        auto source = std::make_unique<AnimChannel>();
        source->SetName(String("Bip01 Spine"));
        MakeWalk(*source);
        source->Bake();
        copy.CopyFrom(*source);
    }
    EXPECT_EQ(0x0006, copy.GetTrackMask());
    EXPECT_EQ(0x0004, copy.GetBakedTrackMask());
    EXPECT_STREQ("Bip01 Spine", copy.GetName().GetBuffer());
    // The direct reference has to point into the copy's own table; one taken over from the source
    // would dangle here, as the source is already destroyed.
    EXPECT_EQ(copy.FindTrack(kAnimTrackRotation), copy.GetRotationTrack());
    Quaternion q;
    ASSERT_TRUE(copy.GetBakedRotationTrack()->GetCurve().SampleQuaternion(39.0f, q));
    ASSERT_TRUE(copy.GetRotationTrack()->GetCurve().SampleQuaternion(20.5f, q));
    EXPECT_TRUE(copy.GetTranslationTrack()->GetCurve().IsConstant());
}

TEST(AnimChannelSection, WrittenTracksReadBackAndBakedTracksAreNotStored) {
    AnimChannel channel;
    MakeWalk(channel);
    channel.Bake();
    const std::string written = AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(channel.Write(file, true)); });
    AnimChannel back;
    uint32_t consumed = 0;
    AnimTest::ReadBytes(written, [&](File& file) { EXPECT_TRUE(back.Read(file, 6)); }, &consumed);
    EXPECT_EQ(written.size(), consumed);
    EXPECT_EQ(0x0006, back.GetTrackMask());
    // A channel read from a file has no dense tracks until Bake is called on it.
    EXPECT_EQ(0, back.GetBakedTrackMask());
    EXPECT_EQ(AnimTest::KeyBytes(channel.GetTranslationTrack()->GetCurve()),
              AnimTest::KeyBytes(back.GetTranslationTrack()->GetCurve()));
    const AnimCurve& rotation = back.GetRotationTrack()->GetCurve();
    ASSERT_EQ(40u, rotation.GetKeyCount());
    for (uint32_t i = 0; i < 40; ++i) {
        const Quaternion expected = AnimTest::KeyQuaternion(channel.GetRotationTrack()->GetCurve(), i);
        const Quaternion actual = AnimTest::KeyQuaternion(rotation, i);
        // q and -q are the same rotation. The keys read back have w not negative, so the expected
        // z changes sign where the original w is below zero. The tolerance allows for the packed
        // form.
        EXPECT_NEAR(expected.z * (expected.w < 0 ? -1.0f : 1.0f), actual.z, 1e-4f) << i;
    }

    // The fixture of a one-track channel, written unpacked.
    AnimChannel single;
    ASSERT_TRUE(single.AddTrack(kAnimTrackScale));
    AnimCurve& scale = TrackCurve(single, kAnimTrackScale);
    scale.SetKind(kAnimCurveVector3);
    ASSERT_TRUE(scale.AddKey(3, Vector3(1, 0, 0)));
    const std::string fixture = Bytes().Section(Bytes().U32(1).U32(3).Append(Vector3Section({{3, 1.0f}}).data)).data;
    EXPECT_EQ(fixture, AnimTest::SavedBytes([&](File& file) { single.Write(file, false); }));
}
