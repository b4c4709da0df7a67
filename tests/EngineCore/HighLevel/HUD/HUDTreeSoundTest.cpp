// The HUD's sounds over a recording audio backend, stepped by the tree's update with chosen frame times: one
// channel per number, fades in and out, a pause fade cancelled by a resume, and a change of bank.
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundResourceFixture.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace SoundResourceTest;

class HUDTreeSoundTest : public SoundResourceFixture {
protected:
    void SetUp() override {
        SoundResourceFixture::SetUp();
        bank = MakeBank("Interface", 2);
        ASSERT_NE(bank, nullptr);
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        tree->SetSoundBank(bank);
    }
    void TearDown() override {
        Memory::Delete(kMemoryTagHUD, tree);
        bank->Release();
        SoundResourceFixture::TearDown();
    }
    int32_t Id(int32_t n) const { return tree->GetSoundChannel(static_cast<uint32_t>(n)).channel; }
    float Gain(int32_t n) const { return Channel(Id(n)).gain; }
    // Steps the tree `count` times by `seconds`.
    void Run(int count, float seconds) {
        for (int i = 0; i < count; ++i) tree->Update(seconds);
    }

    SoundBank* bank = nullptr;
    HUDTree* tree = nullptr;
};

TEST_F(HUDTreeSoundTest, PlayingANumberTwiceStartsOneSound) {
    tree->PlaySound(1, 0.8f, false, 0.0f);
    tree->PlaySound(1, 0.2f, true, 0.0f);
    EXPECT_EQ(backend.PlayingCount(), 1u);
    EXPECT_TRUE(tree->IsSoundPlaying(1));
    EXPECT_FLOAT_EQ(Gain(1), 0.8f);
    // Numbers the bank does not hold do nothing.
    tree->PlaySound(2, 1.0f, false, 0.0f);
    tree->PlaySound(-1, 1.0f, false, 0.0f);
    EXPECT_EQ(backend.PlayingCount(), 1u);
    EXPECT_FALSE(tree->IsSoundPlaying(2));
    // A sound that ended is forgotten by the next update.
    backend.channels[Id(1) & 0xFF].isPlaying = false;
    tree->Update(0.01f);
    EXPECT_FALSE(tree->IsSoundPlaying(1));
}

// Sound numbers in byte code that are no 32-bit number (NaN, or past either end) name no sound, and the action
// goes on with its next command.
TEST_F(HUDTreeSoundTest, ByteCodeSoundNumbersPastThirtyTwoBitsNameNoSound) {
    HUDAction* action = tree->NewAction(nullptr);
    const float numbers[] = {3e9f, -2.6e38f, std::numeric_limits<float>::quiet_NaN(), 4294967296.0f, 1.0f};
    for (float number : numbers) {
        action->BeginCommand(kCommandTypePlaySound);
        action->PushNumberArgument(number);
        action->PushNumberArgument(255.0f);
        action->EndCommand();
    }
    for (float number : numbers) {
        if (number == 1.0f) continue;
        action->BeginCommand(kCommandTypeStopSound);
        action->PushNumberArgument(number);
        action->EndCommand();
    }
    ASSERT_TRUE(tree->CallAction(action));
    tree->Update(0.01f);
    EXPECT_EQ(backend.PlayingCount(), 1u);
    EXPECT_TRUE(tree->IsSoundPlaying(1));
    EXPECT_FLOAT_EQ(Gain(1), 1.0f);
}

TEST_F(HUDTreeSoundTest, FadeInReachesTheVolumeAndFadeOutStops) {
    tree->PlaySound(0, 1.0f, false, 2.0f);
    EXPECT_FLOAT_EQ(Gain(0), 0.0f);
    for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
        Run(1, 0.5f);
        EXPECT_NEAR(Gain(0), expected, 1e-5f);
    }
    tree->StopSound(0, 1.0f);
    Run(1, 0.5f);
    EXPECT_NEAR(Gain(0), 0.5f, 1e-5f);
    EXPECT_TRUE(tree->IsSoundPlaying(0));
    Run(1, 0.5f);
    EXPECT_FALSE(tree->IsSoundPlaying(0));
    EXPECT_EQ(backend.PlayingCount(), 0u);
}

TEST_F(HUDTreeSoundTest, ResumingBeforeAPauseFadeEndsNeverPauses) {
    tree->PlaySound(0, 1.0f, true, 0.0f);
    const int32_t id = Id(0);
    tree->PauseSound(0, 1.0f);
    Run(1, 0.5f);
    EXPECT_NEAR(Gain(0), 0.5f, 1e-5f);
    tree->ResumeSound(0, 0.5f);
    for (int i = 0; i < 4; ++i) {
        Run(1, 0.25f);
        EXPECT_FALSE(Channel(id).isPaused);
    }
    EXPECT_NEAR(Gain(0), 1.0f, 1e-5f);
    EXPECT_EQ(Id(0), id);
    // A pause without fade pauses at once; a resume with fade starts from silence.
    tree->PauseSound(0, 0.0f);
    EXPECT_TRUE(tree->IsSoundPaused(0));
    tree->ResumeSound(0, 1.0f);
    EXPECT_FALSE(tree->IsSoundPaused(0));
    EXPECT_FLOAT_EQ(Gain(0), 0.0f);
    // The volume is set at once, whatever the fade time.
    tree->SetSoundVolume(0, 0.4f, 3.0f);
    EXPECT_FLOAT_EQ(Gain(0), 0.4f);
}

TEST_F(HUDTreeSoundTest, ChangingTheBankOrStoppingAllStopsEverySound) {
    tree->PlaySound(0, 1.0f, true, 0.0f);
    tree->PlaySound(1, 1.0f, true, 0.0f);
    tree->StopAllSounds(1.0f);
    Run(1, 0.5f);
    EXPECT_EQ(backend.PlayingCount(), 2u);
    Run(1, 0.5f);
    EXPECT_EQ(backend.PlayingCount(), 0u);

    tree->PlaySound(0, 1.0f, true, 0.0f);
    tree->PlaySound(1, 1.0f, true, 0.0f);
    SoundBank* other = MakeBank("Other", 1);
    tree->SetSoundBank(other);
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_EQ(tree->GetSoundChannelCount(), 0u);
    EXPECT_FALSE(tree->IsSoundPlaying(0));
    EXPECT_EQ(tree->GetSoundBank(), other);
    other->Release();
}

}  // namespace
