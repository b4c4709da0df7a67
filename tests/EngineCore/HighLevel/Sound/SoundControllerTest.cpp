// The sound controller of an object over a recording audio backend: playing, pausing and taking sounds up
// again, suspension, spatial arguments, distance settings, the Doppler velocity, and its section of the
// object record (laid by hand, and through a whole object saved and loaded).
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "SoundResourceFixture.h"

namespace {

using namespace SoundResourceTest;

// Puts a controller with a bank of three sounds, numbered 0 to 2, on an object and drives it
// through its public calls. The results are read on two sides: what the controller reports, and
// what the recording backend was last told or holds in its channels. The two differ on purpose
// while sounds are suspended, when the controller still counts a sound as playing and the backend
// plays nothing. The record tests write to the fixture's folder and load into fresh controllers or
// objects.
class SoundControllerTest : public SoundResourceFixture {
protected:
    // The base set-up runs first because the bank and the object need its kernel. The controller
    // is reached through the object and is not released separately.
    void SetUp() override {
        SoundResourceFixture::SetUp();
        bank = MakeBank("Bank", 3);
        ASSERT_NE(bank, nullptr);
        object = kernel->GetObjectFactory()->CreateObject(0, 0);
        ASSERT_TRUE(object->CreateSoundController());
        controller = object->GetSoundController();
        controller->SetSoundBank(bank);
    }
    void TearDown() override {
        object->Release();
        bank->Release();
        SoundResourceFixture::TearDown();
    }
    // Gives the backend channel of a sound number, or -1 while the sound has none.
    int32_t Id(uint32_t n) const { return controller->GetChannel(n).channelId; }

    SoundBank* bank = nullptr;
    Object* object = nullptr;
    SoundController* controller = nullptr;
};

TEST_F(SoundControllerTest, PlayingAgainLeavesAPlayingSoundAndTakesAPausedOneUp) {
    controller->PlaySound(1, 0.5f, false, 1.0f);
    const int32_t id = Id(1);
    ASSERT_GE(id, 0);
    controller->PlaySound(1, 0.9f, true, 1.0f);  // still audible: nothing changes
    EXPECT_EQ(Id(1), id);
    EXPECT_FLOAT_EQ(Channel(id).gain, 0.5f);

    controller->Pause(1);
    EXPECT_TRUE(controller->IsPaused(1));
    // A paused sound continues on the same channel, and unlike the call on an audible sound this
    // one applies its gain and looping: 0.3 and true replace 0.5 and false.
    controller->PlaySound(1, 0.3f, true, 1.0f);
    EXPECT_EQ(Id(1), id);
    EXPECT_FALSE(Channel(id).isPaused);
    EXPECT_FLOAT_EQ(Channel(id).gain, 0.3f);
    EXPECT_TRUE(Channel(id).isLooping);
    controller->Pause(1);
    EXPECT_TRUE(Channel(id).isPaused);

    // Numbers outside the bank do nothing and grow nothing.
    controller->PlaySound(3, 1.0f, false, 1.0f);
    controller->Stop(70000);
    EXPECT_EQ(controller->GetChannelCount(), 2u);
    EXPECT_FALSE(controller->IsPlaying(3));
}

TEST_F(SoundControllerTest, SuspendedSoundsRestartFromTheirProgressUnlessStopped) {
    controller->PlaySound(0, 1.0f, true, 1.0f);
    controller->PlaySound(2, 1.0f, true, 1.0f);
    // The low byte of the channel identifier is the index into the backend's channels. The
    // progress is set by hand so that the suspension has a known value to keep.
    backend.channels[Id(0) & 0xFF].progress = 0.25f;
    controller->Suspend();
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_TRUE(controller->IsPlaying(0));
    EXPECT_FALSE(controller->IsPaused(0));
    EXPECT_FLOAT_EQ(controller->GetPlaybackProgress(0), 0.25f);
    // Stopping a suspended sound cancels its restart, so the resume below brings back sound 0
    // alone, starting at 0.25, and sound 2 stays at -1.
    controller->Stop(2);
    EXPECT_FALSE(controller->IsPlaying(2));

    controller->ResumeSuspended();
    EXPECT_EQ(backend.PlayingCount(), 1u);
    EXPECT_GE(Id(0), 0);
    EXPECT_FLOAT_EQ(backend.lastPlayStartProgress, 0.25f);
    EXPECT_EQ(Id(2), -1);

    // StopAll frees the channels; a sound that ended is forgotten by the next update.
    controller->StopAll();
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_EQ(Id(0), -1);
    controller->PlaySound(1, 1.0f, false, 1.0f);
    // Imitates a sound that ran to its end: the controller learns of it only when Update looks at
    // the channel.
    backend.channels[Id(1) & 0xFF].isPlaying = false;
    controller->Update(0.01f);
    EXPECT_EQ(Id(1), -1);
}

TEST_F(SoundControllerTest, SpatialArgumentsFollowTheSpatializationBitAcrossASuspend) {
    object->GetTransform().SetTranslation(Vector3(4.0f, 0.0f, 0.0f), kGlobalSpace);
    struct Case {
        bool spatialized;
        bool hasPosition;
        float rolloff;
    };
    for (const Case& c : {Case{false, false, 0.0f}, Case{true, true, 2.0f}}) {
        // A sound that is still playing ignores another PlaySound, so without this stop the second
        // case would read the backend values left by the first.
        controller->StopAll();
        controller->EnableSpatialization(c.spatialized);
        controller->SetSpatializationRolloffFactor(2.0f);
        // The first pass plays directly, the second goes through suspend and resume; both must
        // hand the backend the same arguments. Without spatialization that means no position and a
        // rolloff of 0, even though the factor is set to 2.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) {
                controller->PlaySound(0, 1.0f, true, 1.0f);
            } else {
                controller->Suspend();
                controller->ResumeSuspended();
            }
            EXPECT_EQ(backend.lastPlayHadPosition, c.hasPosition) << pass;
            EXPECT_FLOAT_EQ(backend.lastPlayRolloff, c.rolloff) << pass;
        }
    }
    controller->SetSpatializationRolloffFactor(0.0f);
    EXPECT_FLOAT_EQ(controller->GetSpatializationRolloffFactor(), 1e-6f);
    controller->SetSpatializationReferenceDistance(3.0f);
    controller->SetSpatializationReferenceDistance(3.0f + 5e-7f);
    EXPECT_FLOAT_EQ(controller->GetSpatializationReferenceDistance(), 3.0f);
    // The reference distance has the factor's bounds: 0 and below store 1e-6.
    for (float distance : {0.0f, -4.0f}) {
        // Starts each case from 3, so that the second one cannot pass on the 1e-6 left by the
        // first.
        controller->SetSpatializationReferenceDistance(3.0f);
        controller->SetSpatializationReferenceDistance(distance);
        EXPECT_FLOAT_EQ(controller->GetSpatializationReferenceDistance(), 1e-6f) << distance;
    }
}

TEST_F(SoundControllerTest, DopplerVelocityIsTheDisplacementOverTheTimeItTook) {
    controller->EnableSpatialization(true);
    controller->EnableDopplerEffect(true);
    controller->PlaySound(0, 1.0f, true, 1.0f);
    float x = 0.0f;
    for (int frame = 0; frame < 5; ++frame) {
        // 0.02 per frame of 0.01 s is a velocity of 2, expected from the very first frame on.
        x += 0.02f;
        object->GetTransform().SetTranslation(Vector3(x, 0.0f, 0.0f), kGlobalSpace);
        controller->Update(0.01f);
        EXPECT_NEAR(controller->GetVelocity().x, 2.0f, 1e-3f) << frame;
    }
    EXPECT_NEAR(backend.lastVelocity.x, 2.0f, 1e-3f);
    // Moves below a millimetre are summed until they count, over the frames they took.
    for (int frame = 0; frame < 4; ++frame) {
        // Half a millimetre per frame is below the limit, so displacement and time add up
        // together: 0.001 over 0.02 s is 0.05. Dividing the summed move by one frame's time would
        // give 0.1.
        x += 0.0005f;
        object->GetTransform().SetTranslation(Vector3(x, 0.0f, 0.0f), kGlobalSpace);
        controller->Update(0.01f);
    }
    EXPECT_NEAR(controller->GetVelocity().x, 0.05f, 1e-3f);
    // Switching the effect off stills the playing channels.
    controller->EnableDopplerEffect(false);
    EXPECT_FLOAT_EQ(backend.lastVelocity.x, 0.0f);
}

TEST_F(SoundControllerTest, RecordSectionReadsSettingsOnlyAfterVersion41) {
    FileBytes section;
    section.Begin().Str("Bank").U32(0x06).F32(5.0f).F32(3.0f).Raw("tail").End();
    // Bytes follow the section so that a load that reads too far, or stops early, ends at a
    // visibly wrong position.
    ASSERT_TRUE(folder.Write("section", section.Get() + "next"));
    for (uint8_t version : {41, 42}) {
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("section").c_str(), true));
        SoundController loaded;
        ASSERT_TRUE(loaded.Load(file, version));
        EXPECT_EQ(loaded.GetSoundBank(), bank);
        // Version 41 takes just the bank name from the same bytes and keeps the defaults, 1.0 for
        // both distance and factor; version 42 reads 5 and 3.
        const bool hasSettings = version > 41;
        EXPECT_EQ(loaded.IsSpatialized(), hasSettings);
        EXPECT_EQ(loaded.IsDopplerEffectEnabled(), hasSettings);
        EXPECT_FLOAT_EQ(loaded.GetSpatializationReferenceDistance(), hasSettings ? 5.0f : 1.0f);
        EXPECT_FLOAT_EQ(loaded.GetSpatializationRolloffFactor(), hasSettings ? 3.0f : 1.0f);
        // Both versions must end right behind the section, past "tail" and, for 41, past the
        // settings it did not read. Whatever follows in the record depends on that.
        EXPECT_EQ(file.GetPosition(), section.Get().size());
        file.Close();
    }
}

TEST_F(SoundControllerTest, ObjectRecordKeepsTheBankAndSettingsAndDropsABanklessController) {
    controller->EnableSpatialization(true);
    controller->EnableDopplerEffect(true);
    controller->SetSpatializationReferenceDistance(2.5f);
    controller->SetSpatializationRolloffFactor(0.5f);
    // Saves the object and reads it into a new one, which the caller must release. The checks
    // inside are EXPECT because ASSERT cannot be used in a function that returns a value.
    auto roundTrip = [this](Object* source) {
        File out;
        EXPECT_TRUE(out.OpenForSave(folder.Path("object").c_str(), true, 256));
        EXPECT_TRUE(source->Save(out));
        out.Close();
        File in;
        EXPECT_TRUE(in.OpenForLoad(folder.Path("object").c_str(), true));
        Object* loaded = kernel->GetObjectFactory()->CreateObject(0, 0);
        EXPECT_TRUE(loaded->ReadHeader(in));
        in.Close();
        return loaded;
    };
    Object* loaded = roundTrip(object);
    const SoundController* copy = loaded->GetSoundController();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSoundBank(), bank);
    EXPECT_TRUE(copy->IsSpatialized());
    EXPECT_TRUE(copy->IsDopplerEffectEnabled());
    EXPECT_FLOAT_EQ(copy->GetSpatializationReferenceDistance(), 2.5f);
    EXPECT_FLOAT_EQ(copy->GetSpatializationRolloffFactor(), 0.5f);
    loaded->Release();
    // A distance held at its least value is saved and read back as that value.
    controller->SetSpatializationReferenceDistance(-2.0f);
    loaded = roundTrip(object);
    copy = loaded->GetSoundController();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSpatializationReferenceDistance(), controller->GetSpatializationReferenceDistance());
    EXPECT_FLOAT_EQ(copy->GetSpatializationReferenceDistance(), 1e-6f);
    ResourceRefArray refs;
    EXPECT_TRUE(loaded->SearchReferencedResources(kResourceTypeAll, refs, false, true));
    // AddUnique returns false when the entry is already in the list, so this shows that S0 was
    // collected through the controller's bank.
    EXPECT_FALSE(refs.AddUnique(ResourceRef(kResourceTypeSound, String("S0"))));  // the bank's sounds came along
    loaded->Release();

    // Without a bank the controller does not survive the round trip, and the flag announcing it
    // must be clear as well, so that flag and controller agree in the loaded object.
    controller->SetSoundBank(nullptr);
    loaded = roundTrip(object);
    EXPECT_EQ(loaded->GetSoundController(), nullptr);
    EXPECT_EQ(loaded->GetFlags() & kObjectHasSoundController, 0u);
    loaded->Release();
}

}  // namespace
