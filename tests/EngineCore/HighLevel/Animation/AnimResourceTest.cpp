// Anim clips and banks as resources: the clip file (written, hand-laid in its older layouts, duplicated keys,
// old-file clean-up, bake switch), the key range, memory sizes and renames; the bank file and its clips; the
// controller that plays a bank: layer settings, clip changes and its object-record section.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AnimTestSupport.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;

// Lays clip and bank files byte by byte into a temporary data root, loads them as resources and
// checks what the loaders, savers and the controller make of them. The byte builders nest: a curve
// section sits inside a channel section, which follows its key and name in a clip body. The
// fixture turns a resource name into a path under that root, so clip files have to be written
// before a bank naming them is loaded. Tests own the clips and banks they load and release them,
// and several then ask the factory whether a clip has gone with its last reference.
uint32_t Crc(const char* name) { return CRC32::Compute(static_cast<uint32_t>(strlen(name)), name, 0); }

// A translation curve section of raw keys (x varies, y and z 0), laid out for the file version.
Bytes TranslationCurve(std::initializer_list<std::pair<uint32_t, float>> keys, uint8_t version) {
    // One key takes 16 bytes, a u32 frame and three floats, so three keys make a block of 48.
    Bytes block;
    for (const auto& key : keys) block.U32(key.first).F32(key.second).F32(0.0f).F32(0.0f);
    Bytes payload;
    // The size field counts the bytes of the key block, not the keys.
    payload.U8(kAnimCurveVector3).U32(static_cast<uint32_t>(block.data.size()));
    // From version 6 a further byte stands between the block size and the keys. Leaving it out for
    // older versions matters, since one byte too many would shift every key that follows.
    if (version >= 6) payload.U8(0);
    return Bytes().Section(payload.Append(block.data));
}

// A channel section with one translation track.
Bytes TranslationChannel(std::initializer_list<std::pair<uint32_t, float>> keys, uint8_t version = 6) {
    // The payload is a track count of 1, the track type and then the curve section. The version
    // only shapes the curve and must match the one given to WriteClipFile, or header and layout
    // disagree.
    return Bytes().Section(Bytes().U32(1).U32(kAnimTrackTranslation).Append(TranslationCurve(keys, version).data));
}

// The length comes first and no terminator is written, so an empty name is just four zero bytes.
Bytes Name(const char* name) { return Bytes().U32(static_cast<uint32_t>(strlen(name))).Append(name); }

// A factory of the engine's kinds over a temporary data root with the clip and bank folders.
class AnimResources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/AnimClips"));
        ASSERT_TRUE(folder.MakeFolder("Resources/AnimBanks"));
        // The fixture's factory becomes the kernel's, so engine code that asks the kernel for
        // resources works on the same factory the tests inspect.
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    void TearDown() override {
        // The bake switch is static and outlives a test. Restoring it here, and not in the test
        // that turns it off, also covers a test that stops early at a failed assertion.
        AnimClip::SetBakeAnimations(true);
        // The kernel has to let go of the factory here, because the factory is a member of the
        // fixture and is destroyed soon after TearDown.
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }

    void WriteClipFile(const char* name, uint8_t version, const Bytes& body) {
        ASSERT_TRUE(folder.Write(std::string("Resources/AnimClips/") + name + ".ani", Header("NcX", version) + body.data));
    }
    std::string ReadClipFile(const char* name) { return folder.Read(std::string("Resources/AnimClips/") + name + ".ani"); }
    // A clip of that name loaded from its file (an empty clip when it fails).
    AnimClip* LoadClip(const char* name, bool* loaded = nullptr) {
        // The name is set before Load because Load finds the file through it. The clip is returned
        // even when Load fails, which lets a test look at what was read up to the failure. The
        // caller holds the reference and releases it.
        AnimClip* clip = static_cast<AnimClip*>(factory.NewResource(kResourceTypeAnimClip));
        EXPECT_NE(nullptr, clip);
        clip->SetName(String(name));
        const bool ok = clip->Load();
        if (loaded != nullptr) *loaded = ok;
        return clip;
    }

    // A clip file of one channel "A" keyed from first to last.
    void WriteSimpleClip(const char* name, uint32_t first, uint32_t last) {
        // The channel key is a plain 1, not the CRC of "A": in this version the key is stored in
        // the file beside the name.
        WriteClipFile(name, 6, Bytes().U32(1).U32(1).Append(Name("A").data).Append(TranslationChannel({{first, 1}, {last, 2}}).data));
    }
    void WriteBankFile(const char* name, uint8_t version, const Bytes& body) {
        ASSERT_TRUE(folder.Write(std::string("Resources/AnimBanks/") + name + ".anb", Header("NcX", version) + body.data));
    }
    std::string ReadBankFile(const char* name) { return folder.Read(std::string("Resources/AnimBanks/") + name + ".anb"); }
    // Works like LoadClip: the bank comes back whether or not the load succeeded, and the caller
    // releases it.
    AnimBank* LoadBank(const char* name, bool* loaded = nullptr) {
        AnimBank* bank = static_cast<AnimBank*>(factory.NewResource(kResourceTypeAnimBank));
        EXPECT_NE(nullptr, bank);
        bank->SetName(String(name));
        const bool ok = bank->Load();
        if (loaded != nullptr) *loaded = ok;
        return bank;
    }
    // Looks the clip up among those the factory holds instead of loading it. A null result is how
    // the tests see that nothing refers to the clip any more.
    AnimClip* Loaded(const char* name) {
        return static_cast<AnimClip*>(factory.FindResource(kResourceTypeAnimClip, String(name)));
    }

    // Members are destroyed in reverse order, so the factory goes while the folder still exists.
    TestFixtures::TempFolder folder;
    ResourceFactory factory;
};

TEST_F(AnimResources, ClipSavedWithTwoChannelsLoadsUnderTheirKeysAndSavesTheSameBytes) {
    WriteClipFile("Walk", 6,
                  Bytes().U32(2).U32(Crc("Hips")).Append(Name("Hips").data).Append(TranslationChannel({{0, 1}, {9, 2}, {20, 5}}).data)
                      .U32(Crc("Spine")).Append(Name("Spine").data).Append(TranslationChannel({{2, 1}}).data));
    AnimClip* clip = LoadClip("Walk");
    // This save replaces the hand-laid file with the writer's own output. The later comparison is
    // between two outputs of the writer, so it shows that loading loses nothing the writer stores.
    ASSERT_TRUE(clip->Save(String()));
    const std::string saved = ReadClipFile("Walk");
    clip->Release();

    bool loaded = false;
    clip = LoadClip("Walk", &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(2u, clip->GetChannelCount());
    ASSERT_NE(nullptr, clip->FindChannel(Crc("Hips")));
    ASSERT_NE(nullptr, clip->FindChannel(Crc("Spine")));
    EXPECT_STREQ("Spine", clip->FindChannel(Crc("Spine"))->GetName().GetBuffer());
    EXPECT_EQ(3u, clip->FindChannel(Crc("Hips"))->GetTranslationTrack()->GetCurve().GetKeyCount());
    // Hips runs from 0 to 20 and Spine has its one key at 2, so the clip's range is 0 to 20.
    EXPECT_EQ(0u, clip->GetFirstKeyFrame());
    EXPECT_EQ(20u, clip->GetLastKeyFrame());
    ASSERT_TRUE(clip->Save(String()));
    EXPECT_EQ(saved, ReadClipFile("Walk"));
    clip->Release();
}

TEST_F(AnimResources, OlderClipLayoutsLoad) {
    // Version 1: names only, keys computed from them; old keys are a u16 frame and the value.
    Bytes oldKeys;
    oldKeys.U16(4).F32(1).F32(0).F32(0);
    // The block size 14 is the one key: 2 bytes of frame and 12 of vector. No extra byte follows
    // it, as that arrives only with version 6.
    const Bytes oldCurve = Bytes().Section(Bytes().U8(kAnimCurveVector3).U32(14).Append(oldKeys.data));
    const Bytes oldChannel = Bytes().Section(Bytes().U32(1).U32(kAnimTrackTranslation).Append(oldCurve.data));
    WriteClipFile("V1", 1, Bytes().U32(1).Append(Name("Hips").data).Append(oldChannel.data));
    bool loaded = false;
    AnimClip* clip = LoadClip("V1", &loaded);
    EXPECT_TRUE(loaded);
    // The file holds no key for this channel, so finding it under the CRC of its name shows that
    // the loader computed the key.
    ASSERT_NE(nullptr, clip->FindChannel(Crc("Hips")));
    EXPECT_STREQ("Hips", clip->FindChannel(Crc("Hips"))->GetName().GetBuffer());
    EXPECT_EQ(4u, clip->GetFirstKeyFrame());
    clip->Release();

    // Version 2: keys only, channels unnamed.
    WriteClipFile("V2", 2, Bytes().U32(2).U32(7).Append(oldChannel.data).U32(3).Append(oldChannel.data));
    clip = LoadClip("V2", &loaded);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(2u, clip->GetChannelCount());
    // The file lists key 7 before key 3, but channels are kept sorted by key, so 3 takes position
    // 0.
    EXPECT_EQ(3u, clip->GetChannels().GetKeyAt(0));
    EXPECT_EQ(7u, clip->GetChannels().GetKeyAt(1));
    EXPECT_TRUE(clip->FindChannel(7)->GetName().IsEmpty());
    clip->Release();
}

TEST_F(AnimResources, TwoEntriesOfOneKeyFailWithTheFirstChannelLoaded) {
    WriteClipFile("Twice", 6,
                  Bytes().U32(2).U32(5).Append(Name("A").data).Append(TranslationChannel({{1, 1}}).data)
                      .U32(5).Append(Name("B").data).Append(TranslationChannel({{2, 1}}).data));
    // Starts as true so that the false expected below can only come from Load.
    bool loaded = true;
    AnimClip* clip = LoadClip("Twice", &loaded);
    EXPECT_FALSE(loaded);
    // The second entry neither replaces the first nor adds a channel: "A" stays under key 5
    // although the load as a whole reports failure.
    ASSERT_EQ(1u, clip->GetChannelCount());
    EXPECT_STREQ("A", clip->FindChannel(5)->GetName().GetBuffer());
    clip->Release();
}

TEST_F(AnimResources, CountsPastTheBytesLeftAndNewerVersionsAreHandled) {
    // The recorder has to exist before the load, or the warning would pass unrecorded.
    LogRecorder log;
    // The count promises about four billion channels where the bytes hold one. The loader has to
    // stop at the end of the data, keep that channel and still succeed. The header's version 7 is
    // newer than the layout used, which is that of version 6, and should bring only a warning.
    WriteClipFile("Huge", 7, Bytes().U32(0xFFFFFFFFu).U32(1).Append(Name("A").data).Append(TranslationChannel({{1, 1}}).data));
    bool loaded = false;
    AnimClip* clip = LoadClip("Huge", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(1u, clip->GetChannelCount());
    bool warned = false;
    for (const std::string& line : log.Warnings()) {
        if (line.find("which has been saved in a more recent format") != std::string::npos) warned = true;
    }
    EXPECT_TRUE(warned);
    clip->Release();
}

TEST_F(AnimResources, KeyRangeSpansEveryTrack) {
    // The two ends come from different channels: the first key, 0, belongs to B and the last, 40,
    // to A. Reading the range from a single channel would give 3 to 40 or 0 to 25.
    WriteClipFile("Range", 6,
                  Bytes().U32(2).U32(1).Append(Name("A").data).Append(TranslationChannel({{3, 1}, {40, 2}}).data)
                      .U32(2).Append(Name("B").data).Append(TranslationChannel({{0, 1}, {25, 2}}).data));
    AnimClip* clip = LoadClip("Range");
    EXPECT_EQ(0u, clip->GetFirstKeyFrame());
    EXPECT_EQ(40u, clip->GetLastKeyFrame());
    clip->RemoveAllChannels();
    // The range is a stored value, so it is recomputed once the channels are gone. With no key
    // left both ends fall to 0 instead of keeping the old 40.
    clip->UpdateKeyFrameRange();
    EXPECT_EQ(0u, clip->GetFirstKeyFrame());
    EXPECT_EQ(0u, clip->GetLastKeyFrame());
    clip->Release();
}

TEST_F(AnimResources, FilesBeforeVersionFiveLoseRedundantKeys) {
    // Both versions lie below 6, so the two files have the same curve layout and differ only in
    // the header's version. A difference in key count therefore comes from the clean-up alone.
    for (uint8_t version : {4, 5}) {
        WriteClipFile("Old", version,
                      Bytes().U32(1).U32(1).Append(Name("A").data)
                          .Append(TranslationChannel({{0, 1}, {1, 1}, {2, 1}, {3, 2}}, version).data));
        AnimClip* clip = LoadClip("Old");
        const AnimCurve& curve = clip->FindChannel(1)->GetTranslationTrack()->GetCurve();
        if (version == 4) {
            // The values are 1, 1, 1, 2 at frames 0 to 3. Frame 1 lies between equal neighbours
            // and goes. Frame 2 has to stay, as it ends the flat stretch: without it the curve
            // would begin to rise at frame 0.
            ASSERT_EQ(3u, curve.GetKeyCount());
            EXPECT_EQ(0u, curve.GetKeyFrame(0));
            EXPECT_EQ(2u, curve.GetKeyFrame(1));
            EXPECT_EQ(3u, curve.GetKeyFrame(2));
        } else {
            EXPECT_EQ(4u, curve.GetKeyCount());
        }
        clip->Release();
    }
}

TEST_F(AnimResources, BakeSwitchAndMemorySize) {
    // 20 keys of 16 bytes (320) and 25 keys (400).
    Bytes body;
    body.U32(1).U32(1).Append(Name("A").data);
    Bytes first, second;
    // Squares grow by unequal steps, so no key lies on the line between its neighbours.
    for (uint32_t f = 0; f < 20; ++f) first.U32(f).F32(float(f * f)).F32(0).F32(0);
    for (uint32_t f = 0; f < 25; ++f) second.U32(2 * f).F32(float(f * f)).F32(1).F32(0);
    // Tracks follow one another without a size of their own: a type, then the curve section. The
    // count of 2 tells the reader where to stop.
    const Bytes tracks = Bytes().U32(2)
                             .U32(kAnimTrackTranslation).Append(Bytes().Section(Bytes().U8(kAnimCurveVector3).U32(320).U8(0).Append(first.data)).data)
                             .U32(kAnimTrackScale).Append(Bytes().Section(Bytes().U8(kAnimCurveVector3).U32(400).U8(0).Append(second.data)).data);
    body.Append(Bytes().Section(tracks).data);
    WriteClipFile("Sized", 6, body);

    AnimClip* baked = LoadClip("Sized");
    EXPECT_NE(0, baked->FindChannel(1)->GetBakedTrackMask());
    // The qualified call bypasses the clip's override and gives the plain resource's share, so the
    // 720 bytes of key data, 320 and 400, can be checked on their own.
    const uint32_t base = static_cast<const Resource*>(baked)->Resource::GetMemorySize();
    EXPECT_EQ(base + 720u, baked->GetMemorySize());
    baked->Release();

    // The switch has to be off before the load, since baking takes place while the clip loads. The
    // first clip was baked under the default setting.
    AnimClip::SetBakeAnimations(false);
    AnimClip* plain = LoadClip("Sized");
    EXPECT_EQ(0, plain->FindChannel(1)->GetBakedTrackMask());
    EXPECT_EQ(0u, plain->FindChannel(1)->GetBakedTracks().GetCount());
    // The total equals that of the baked clip, so the reported size does not change with baking.
    EXPECT_EQ(base + 720u, plain->GetMemorySize());
    plain->Release();
}

TEST_F(AnimResources, RenameKeepsTheTracksUnderTheNewKey) {
    WriteClipFile("Rename", 6,
                  Bytes().U32(1).U32(Crc("Hips")).Append(Name("Hips").data).Append(TranslationChannel({{1, 1}, {5, 3}}).data));
    AnimClip* clip = LoadClip("Rename");
    // Root files before Hips, so the insertion moves the old channel.
    ASSERT_LT(Crc("Root"), Crc("Hips"));
    // The 0 is a position in the sorted channels, not a key. The new key is the CRC of the new
    // name, and the tracks have to follow the channel to it.
    ASSERT_TRUE(clip->RenameChannel(0, String("Root")));
    ASSERT_EQ(1u, clip->GetChannelCount());
    AnimChannel* root = clip->FindChannel(Crc("Root"));
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("Root", root->GetName().GetBuffer());
    ASSERT_NE(nullptr, root->GetTranslationTrack());
    EXPECT_EQ(2u, root->GetTranslationTrack()->GetCurve().GetKeyCount());
    // Only position 0 exists at this point, so position 1 is refused.
    EXPECT_FALSE(clip->RenameChannel(1, String("X")));
    // Hips sorts behind Root, which leaves Root at position 0. Renaming that one to Hips is then
    // refused because the key is taken.
    ASSERT_TRUE(clip->AddChannel(String("Hips")));
    EXPECT_FALSE(clip->RenameChannel(0, String("Hips")));
    clip->Release();
}

TEST_F(AnimResources, ClipAllocationFailureIsLogged) {
    LogRecorder log;
    // Makes just the next allocation fail, so nothing that allocates may be put between this line
    // and the NewResource call.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(nullptr, factory.NewResource(kResourceTypeAnimClip));
    // Clears the setting so that the checks below can allocate again.
    Memory::FailNextAllocations(0);
    bool logged = false;
    for (const LogRecorder::Line& line : log.Get()) logged |= line.level == 'E' && line.text == "Not enough memory to allocate anim clip";
    EXPECT_TRUE(logged);
}

TEST_F(AnimResources, VersionOneBankLoadsByPositionAndSavesAsVersionTwo) {
    WriteSimpleClip("Idle", 0, 10);
    WriteSimpleClip("Walk", 0, 20);
    WriteSimpleClip("Run", 0, 30);
    // Version 1 stores names without keys, so the positions 0, 1 and 2 become the keys.
    WriteBankFile("Hero", 1, Bytes().U32(3).Append(Name("Idle").data).Append(Name("Walk").data).Append(Name("Run").data));
    bool loaded = false;
    AnimBank* bank = LoadBank("Hero", &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(3u, bank->GetClipCount());
    EXPECT_STREQ("Idle", bank->FindClip(0)->GetName().GetBuffer());
    EXPECT_STREQ("Walk", bank->FindClip(1)->GetName().GetBuffer());
    EXPECT_STREQ("Run", bank->FindClip(2)->GetName().GetBuffer());
    ASSERT_TRUE(bank->Save(String()));
    // The saved form is version 2, where the key derived from the position is written out before
    // each name.
    EXPECT_EQ(Header("NcX", 2) + Bytes().U32(3).U32(0).Append(Name("Idle").data).U32(1).Append(Name("Walk").data)
                                     .U32(2).Append(Name("Run").data).data,
              ReadBankFile("Hero"));
    bank->Release();
    // The bank held the only reference to its clips, so releasing it removes them too.
    EXPECT_EQ(nullptr, Loaded("Idle"));
}

TEST_F(AnimResources, BankEntriesThatCannotGiveAClipAreSkippedWithoutMovingLaterKeys) {
    WriteSimpleClip("Idle", 0, 10);
    WriteSimpleClip("Run", 0, 30);
    LogRecorder log;
    // The first three entries give no clip: an empty name, a file that does not exist and a path
    // that leaves the folder. Idle and Run still get keys 3 and 4, their positions in the file.
    // Closing the gaps would make them 0 and 1, and a stored clip index would then point at
    // another clip.
    WriteBankFile("Hero", 1, Bytes().U32(5).Append(Name("").data).Append(Name("Missing").data).Append(Name("../x").data)
                                 .Append(Name("Idle").data).Append(Name("Run").data));
    bool loaded = false;
    AnimBank* bank = LoadBank("Hero", &loaded);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(2u, bank->GetClipCount());
    EXPECT_STREQ("Idle", bank->FindClip(3)->GetName().GetBuffer());
    EXPECT_STREQ("Run", bank->FindClip(4)->GetName().GetBuffer());
    bool refused = false;
    for (const std::string& line : log.Warnings()) refused |= line.find("../x") != std::string::npos;
    EXPECT_TRUE(refused);
    bank->Release();
}

TEST_F(AnimResources, BankKeyGivenTwiceKeepsTheLastClipAndReloadsReleaseEveryClip) {
    WriteSimpleClip("Idle", 0, 10);
    WriteSimpleClip("Run", 0, 30);
    // Both entries use key 7. The later one, Run, replaces Idle, and the bank must give up its
    // reference to Idle at that moment.
    WriteBankFile("Hero", 2, Bytes().U32(2).U32(7).Append(Name("Idle").data).U32(7).Append(Name("Run").data));
    AnimBank* bank = LoadBank("Hero");
    ASSERT_EQ(1u, bank->GetClipCount());
    EXPECT_STREQ("Run", bank->FindClip(7)->GetName().GetBuffer());
    EXPECT_EQ(nullptr, Loaded("Idle"));  // its only reference was the bank's
    EXPECT_EQ(1u, bank->FindClip(7)->GetReferenceCount());

    WriteBankFile("Hero", 2, Bytes().U32(0));
    // Loading again into the same bank first has to drop what it held. The new file lists no
    // clips, so any clip left over would come from the earlier load.
    EXPECT_TRUE(bank->Load());
    EXPECT_EQ(0u, bank->GetClipCount());
    EXPECT_EQ(nullptr, Loaded("Run"));
    EXPECT_EQ(nullptr, bank->GetFirstClip());
    bank->Release();
}

TEST_F(AnimResources, BankDependenciesAreItsClipsOnly) {
    WriteSimpleClip("Idle", 0, 10);
    // The two keys name the same clip, so the list below should receive it once, not twice.
    WriteBankFile("Hero", 2, Bytes().U32(2).U32(0).Append(Name("Idle").data).U32(1).Append(Name("Idle").data));
    AnimBank* bank = LoadBank("Hero");
    ResourceRefArray list;
    // Asked for its own type, the bank does not report itself: the result is false and the list
    // stays empty.
    EXPECT_FALSE(bank->CollectDependencies(kResourceTypeAnimBank, list, false, false));
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_TRUE(bank->CollectDependencies(kResourceTypeAnimClip, list, false, false));
    EXPECT_EQ(1u, list.GetCount());
    // Idle is already in the list here, yet the call returns false. The result therefore does not
    // tell whether the bank has clips.
    EXPECT_FALSE(bank->CollectDependencies(kResourceTypeAll, list, false, false));
    bank->Release();
}

TEST_F(AnimResources, BankAllocationFailureIsLogged) {
    LogRecorder log;
    Memory::FailNextAllocations(1);
    EXPECT_EQ(nullptr, factory.NewResource(kResourceTypeAnimBank));
    Memory::FailNextAllocations(0);
    bool logged = false;
    // The text is compared whole, including the capital B, so a change of the message's wording
    // has to be made here as well.
    for (const LogRecorder::Line& line : log.Get()) logged |= line.level == 'E' && line.text == "Not enough memory to allocate anim Bank";
    EXPECT_TRUE(logged);
}

TEST(AnimControllerLayers, LevelsFadesAndKeyFrameRanges) {
    AnimController controller;
    // A level above 1 is clamped to 1, and a fade time of 0 applies it at once and leaves no rate.
    controller.SetPlaybackLevel(1, 1.5f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, controller.GetLayer(1)->level);
    EXPECT_FLOAT_EQ(1.0f, controller.GetLayer(1)->targetLevel);
    EXPECT_FLOAT_EQ(0.0f, controller.GetLayer(1)->levelRate);
    // With a fade time the level stays where it is, at 0, and only target and rate are set: 0.5
    // over 2 gives a rate of 0.25.
    controller.SetPlaybackLevel(2, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(0.0f, controller.GetLayer(2)->level);
    EXPECT_FLOAT_EQ(0.5f, controller.GetLayer(2)->targetLevel);
    EXPECT_FLOAT_EQ(0.25f, controller.GetLayer(2)->levelRate);
    // A NaN slips through an ordinary pair of range comparisons, so it needs its own case. The
    // level has to come out as 0.
    controller.SetPlaybackLevel(3, std::nanf(""), 0.0f);
    EXPECT_FLOAT_EQ(0.0f, controller.GetLayer(3)->level);

    controller.SetPlaybackCursor(4, 4.0f);
    // A beginning past the cursor pulls it forward from 4 to 10. The end stays at 1, so the setter
    // alone can leave the beginning above the end.
    controller.SetPlaybackKeyFrameBegin(4, 10);
    EXPECT_FLOAT_EQ(10.0f, controller.GetLayer(4)->cursor);
    EXPECT_EQ(1u, controller.GetLayer(4)->keyFrameEnd);
    controller.SetPlaybackCursor(5, 4.0f);
    // The same from the other side: an end before the cursor pulls it back from 4 to 3.
    controller.SetPlaybackKeyFrameEnd(5, 3);
    EXPECT_FLOAT_EQ(3.0f, controller.GetLayer(5)->cursor);
    EXPECT_EQ(0u, controller.GetLayer(5)->keyFrameBegin);

    // An index above 7 changes nothing.
    controller.SetPlaybackSpeed(8, 5.0f);
    controller.ChangeClip(8, 3);
    // GetLayer answers null for an index that is out of range, so callers with a computed index
    // have to check it.
    EXPECT_EQ(nullptr, controller.GetLayer(8));
    // The state is 0 after the whole test, so setting levels, cursors and key ranges does not
    // raise the dirty bit either.
    EXPECT_EQ(0u, controller.GetState());
}

TEST_F(AnimResources, ControllerTakesTheRangeOfTheBanksClips) {
    WriteSimpleClip("Walk", 5, 40);
    WriteSimpleClip("Run", 2, 30);
    WriteBankFile("Hero", 2, Bytes().U32(2).U32(3).Append(Name("Walk").data).U32(9).Append(Name("Run").data));
    AnimBank* bank = LoadBank("Hero");
    AnimController controller;
    // Set before the bank arrives, to show that taking a bank resets layer 0 and leaves this
    // layer's cursor alone.
    controller.SetPlaybackCursor(1, 7.0f);
    controller.SetAnimBank(bank);
    // The test gives up its reference while the controller goes on using the bank, so the
    // controller must hold one of its own.
    bank->Release();
    // Layer 0 takes the range of the bank's first clip, Walk under key 3, and its cursor moves to
    // the start of that range.
    EXPECT_EQ(5u, controller.GetLayer(0)->keyFrameBegin);
    EXPECT_EQ(40u, controller.GetLayer(0)->keyFrameEnd);
    EXPECT_FLOAT_EQ(5.0f, controller.GetLayer(0)->cursor);
    EXPECT_FLOAT_EQ(7.0f, controller.GetLayer(1)->cursor);

    // The current index changes nothing, not even the dirty bit.
    controller.ChangeClip(2, 0);
    EXPECT_EQ(0u, controller.GetState());
    // An index the bank lacks is stored with the dirty bit; range and cursor stay.
    controller.ChangeClip(1, 4);
    EXPECT_EQ(4u, controller.GetLayer(1)->clipIndex);
    EXPECT_EQ(AnimController::kStatePoseDirty, controller.GetState());
    EXPECT_EQ(1u, controller.GetLayer(1)->keyFrameEnd);
    EXPECT_FLOAT_EQ(7.0f, controller.GetLayer(1)->cursor);
    // Key 9 exists, so range and cursor now follow Run: 2 to 30, with the cursor at 2.
    controller.ChangeClip(1, 9);
    EXPECT_EQ(2u, controller.GetLayer(1)->keyFrameBegin);
    EXPECT_EQ(30u, controller.GetLayer(1)->keyFrameEnd);
    EXPECT_FLOAT_EQ(2.0f, controller.GetLayer(1)->cursor);

    ResourceRefArray list;
    // The controller refers to the bank only. Both clips are reached through it.
    EXPECT_TRUE(controller.SearchReferencedResources(kResourceTypeAnimClip, list, false));
    EXPECT_EQ(2u, list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(kResourceTypeAnimClip, list[i].type);

    // A copy takes bank and settings, not the layers.
    AnimController copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    // The name is also kept as a CRC, and the copy has to carry that over together with the name.
    controller.SetObjectChannel(String("Hips"));
    EXPECT_TRUE(copy.CopyFrom(&controller));
    EXPECT_EQ(controller.GetAnimBank(), copy.GetAnimBank());
    EXPECT_EQ(Crc("Hips"), copy.GetObjectChannelHash());
    EXPECT_EQ(0u, copy.GetLayer(1)->clipIndex);
}

TEST_F(AnimResources, ControllerSectionsOfEveryVersion) {
    WriteSimpleClip("Walk", 5, 40);
    WriteBankFile("Hero", 2, Bytes().U32(1).U32(0).Append(Name("Walk").data));
    // Loaded ahead: the sections are served from memory, which would serve the bank's file too.
    Resource* hero = factory.GetResource(kResourceTypeAnimBank, String("Hero"));
    ASSERT_NE(nullptr, hero);
    struct Case {
        uint8_t version;
        Bytes payload;
        // What GetFlags should return after loading, which is not always the value stored in the
        // payload.
        uint32_t flags;
        const char* channel;
    };
    const Bytes settings = Bytes().U32(0xFC).F32(0.5f).F32(0.25f).F32(2.0f).F32(1.0f);
    // Version 29 stores only the bank name, so its flags of 0x06 come from the loader. Version 45
    // stores 0xFC but yields 0x04, so its flags are not taken over whole, while version 52 keeps
    // all of 0xFC.
    const Case cases[] = {
        {29, Bytes().Append(Name("Hero").data), 0x06, ""},
        {45, Bytes().Append(Name("Hero").data).Append(Name("Hips").data).Append(settings.data), 0x04, "Hips"},
        {52, Bytes().Append(Name("Hero").data).Append(Name("Hips").data).Append(settings.data), 0xFC, "Hips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        AnimController controller;
        // The trailing u32 lies outside the section and shows whether the reader stops at its end.
        // For version 29 the name takes 8 bytes and the section size 4, so 12 of the 16 bytes may
        // be consumed.
        const std::string bytes = Bytes().Section(c.payload).U32(0xABCD).data;
        uint32_t consumed = 0;
        AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(controller.Load(file, c.version)); }, &consumed);
        EXPECT_EQ(bytes.size() - 4, consumed);
        ASSERT_NE(nullptr, controller.GetAnimBank());
        EXPECT_STREQ("Hero", controller.GetAnimBank()->GetName().GetBuffer());
        EXPECT_EQ(c.flags, controller.GetFlags());
        EXPECT_STREQ(c.channel, controller.GetObjectChannel().GetBuffer());
        if (c.version == 52) {
            EXPECT_FLOAT_EQ(0.25f, controller.GetFarInterval());
            // The controller always writes the newest layout, so only the version 52 bytes can be
            // expected back unchanged. The four bytes behind the section are cut off before
            // comparing.
            EXPECT_EQ(bytes.substr(0, bytes.size() - 4),
                      AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(controller.Save(file)); }));
        }
    }
    // A refused bank name leaves the controller without a bank.
    AnimController refused;
    AnimTest::ReadBytes(Bytes().Section(Bytes().Append(Name("../Hero").data)).data,
                        [&](File& file) { EXPECT_TRUE(refused.Load(file, 52)); });
    // Load still returns true for the refused name, so success alone does not mean that there is a
    // bank. The payload also ends right after the name, without channel or settings.
    EXPECT_EQ(nullptr, refused.GetAnimBank());
    // Held until the end because the controllers of the loop die with each pass. Without this
    // reference Hero could vanish between cases and be read again from the served section bytes.
    hero->Release();
}

}  // namespace
