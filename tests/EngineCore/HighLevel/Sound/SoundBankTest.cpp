// Sound banks: numbered entries laid by hand in both file versions, the save that writes them back byte for
// byte, skipped entries, and files that claim more than they hold.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "SoundResourceFixture.h"

namespace {

using namespace SoundResourceTest;
using ResourceTestSupport::LogRecorder;

class SoundBankTest : public SoundResourceFixture {};

std::string SparseBody() { return FileBytes().U32(3).U32(0).Str("A").U32(5).Str("B").U32(7).Str("C").Get(); }

TEST_F(SoundBankTest, NumberedEntriesLeaveGapsAndSaveBackByteForByte) {
    for (const char* name : {"A", "B", "C"}) WriteSound(name);
    WriteBank("Sparse", 2, SparseBody());
    bool loaded = false;
    SoundBank* bank = LoadBank("Sparse", &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(bank->GetSoundCount(), 8u);
    for (uint32_t n : {1u, 2u, 3u, 4u, 6u, 8u, 100u}) EXPECT_EQ(bank->GetSound(n), nullptr) << n;
    ASSERT_NE(bank->GetSound(5), nullptr);
    EXPECT_EQ(std::string(bank->GetSound(5)->GetName().GetBuffer()), "B");
    EXPECT_EQ(std::string(bank->GetSound(7)->GetName().GetBuffer()), "C");

    const std::string original = folder.Read("Resources/SoundBanks/Sparse.snb");
    bank->SetName(String("Copy"));
    ASSERT_TRUE(bank->Save(String()));
    EXPECT_EQ(folder.Read("Resources/SoundBanks/Copy.snb"), original);
    SoundBank* copy = LoadBank("Copy");
    EXPECT_EQ(copy->GetSoundCount(), 8u);
    EXPECT_EQ(copy->GetSound(7), bank->GetSound(7));  // the factory's one sound, shared

    // Dependencies name each sound once; the bank's own kind adds nothing.
    ResourceRefArray refs;
    EXPECT_FALSE(copy->CollectDependencies(kResourceTypeSoundBank, refs, false, false));
    EXPECT_TRUE(copy->CollectDependencies(kResourceTypeAll, refs, false, false));
    EXPECT_EQ(refs.GetCount(), 3u);
    copy->Release();
    bank->Release();
}

TEST_F(SoundBankTest, OldVersionsNumberInOrderAndBadEntriesAreSkipped) {
    for (const char* name : {"A", "B", "C"}) WriteSound(name);
    WriteBank("Old", 1, FileBytes().U32(3).Str("A").Str("B").Str("C").Get());
    SoundBank* old = LoadBank("Old");
    EXPECT_EQ(old->GetSoundCount(), 3u);
    EXPECT_EQ(std::string(old->GetSound(2)->GetName().GetBuffer()), "C");
    old->Release();

    // An empty name, a missing sound, an unsafe name and a number past the limit leave their numbers empty; a
    // later entry of a number replaces the earlier one.
    WriteBank("Odd", 2, FileBytes().U32(6).U32(9).Str("").U32(4).Str("Missing").U32(3).Str("../A").U32(0xFFFFFFFFu)
                              .Str("A").U32(1).Str("A").U32(1).Str("B").Get());
    LogRecorder log;
    bool loaded = false;
    SoundBank* odd = LoadBank("Odd", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(odd->GetSoundCount(), 2u);
    EXPECT_EQ(std::string(odd->GetSound(1)->GetName().GetBuffer()), "B");
    bool warned = false;
    for (const auto& line : log.Get()) {
        warned |= line.category == kLogCategoryLoadSave && line.text.find("4294967295") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    // Callers cannot make a table that large either.
    EXPECT_FALSE(odd->SetSound(SoundBank::kSoundNumberLimit, odd->GetSound(1)));
    EXPECT_EQ(odd->GetSoundCount(), 2u);
    odd->Release();
}

TEST_F(SoundBankTest, CountsBeyondTheBytesFailWithoutReserving) {
    WriteSound("A");
    // 40 bytes in all: the header, a count of 0xFFFFFFFF and one entry.
    const std::string body = FileBytes().U32(0xFFFFFFFFu).U32(0).Str("A").Raw(std::string(19, 'x')).Get();
    WriteBank("Huge", 2, body);
    ASSERT_EQ(folder.Read("Resources/SoundBanks/Huge.snb").size(), 40u);
    Memory::ResetPeakAllocatedBytes();
    const uint32_t before = Memory::GetAllocatedBytes();
    bool loaded = true;
    SoundBank* bank = LoadBank("Huge", &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(bank->GetSoundCount(), 0u);
    EXPECT_LT(Memory::GetPeakAllocatedBytes() - before, 1u << 20);
    bank->Release();

    WriteBank("Cut", 2, FileBytes().U32(2).U32(0).Str("A").Get());
    bank = LoadBank("Cut", &loaded);
    EXPECT_FALSE(loaded);
    bank->Release();
}

}  // namespace
