// A fixture for the tests of sound banks, sound controllers and HUD sounds: the Kernel up, its data root in a
// temporary folder holding Resources/Sounds/ and Resources/SoundBanks/, and its sound device initialized over a
// recording audio backend (which takes every sample file and plays nothing).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/RecordingAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace SoundResourceTest {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

class SoundResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Sounds"));
        ASSERT_TRUE(folder.MakeFolder("Resources/SoundBanks"));
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        factory = kernel->GetResourceFactory();
        device = kernel->GetSoundDevice();
        ASSERT_NE(device, nullptr);
        device->SetBackendForTests(&backend);
        device->Initialize();
        ASSERT_TRUE(device->IsInitialized());
    }
    void TearDown() override {
        device->Shutdown();
        device->SelectBackend(kSNDBackendDefault);
        kernel->SetHomePath(String());
        kernel->Shutdown();
    }

    // A sound file of that name (any bytes: the recording backend takes them).
    void WriteSound(const std::string& name) { ASSERT_TRUE(folder.Write("Resources/Sounds/" + name + ".snd", "RIFF")); }
    // A bank file: the resource header, then the body.
    void WriteBank(const std::string& name, uint8_t version, const std::string& body) {
        ASSERT_TRUE(folder.Write("Resources/SoundBanks/" + name + ".snb", FileBytes().U32(3).Raw("NcX").U8(version).Get() + body));
    }
    // A new bank of that name loaded from its file (not kept by the factory); released by the caller.
    SoundBank* LoadBank(const char* name, bool* loaded = nullptr) {
        SoundBank* bank = static_cast<SoundBank*>(factory->NewResource(kResourceTypeSoundBank));
        EXPECT_NE(bank, nullptr);
        bank->SetName(String(name));
        const bool isLoaded = bank->Load();
        if (loaded != nullptr) *loaded = isLoaded;
        return bank;
    }
    // A bank of the sounds "S0", "S1", ... under the numbers 0 .. count - 1.
    SoundBank* MakeBank(const char* name, uint32_t count) {
        FileBytes body;
        body.U32(count);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string sound = "S" + std::to_string(i);
            WriteSound(sound);
            body.U32(i).Str(sound);
        }
        WriteBank(name, 2, body.Get());
        return static_cast<SoundBank*>(factory->GetResource(kResourceTypeSoundBank, String(name)));
    }
    const SoundTestSupport::RecordingAudioBackend::Channel& Channel(int32_t id) const {
        return backend.channels[id & 0xFF];
    }

    Kernel* kernel = nullptr;
    ResourceFactory* factory = nullptr;
    SNDDevice* device = nullptr;
    SoundTestSupport::RecordingAudioBackend backend;
    TestFixtures::TempFolder folder;
};

}  // namespace SoundResourceTest
