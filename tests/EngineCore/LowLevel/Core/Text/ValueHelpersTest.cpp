// Tests of the shared value helpers and of the String and Array rules other subsystems rely on.
#include "EngineCore/LowLevel/Core/Text/ValueHelpers.h"

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::EngineCore;
using TestFixtures::Text;

TEST(ValueHelpers, JoinStringAndText) {
    EXPECT_EQ(Text(JoinStringAndText(String(), nullptr)), "");
    // Size counts the terminating zero, so 0 here means that nothing at all is stored; a length
    // check alone would not tell this from a size of 1.
    EXPECT_EQ(JoinStringAndText(String(), nullptr).GetSize(), 0u);
    EXPECT_EQ(Text(JoinStringAndText(String("abc"), "")), "abc");
    const String source("abc");
    EXPECT_EQ(Text(JoinStringAndText(source, "def")), "abcdef");
    EXPECT_EQ(Text(source), "abc");
}

TEST(ValueHelpers, EqualsTextTreatsSizeOneAsEmpty) {
    String erased("x");
    erased.Erase(0, 1);
    // Erasing the one character leaves its terminator, so size is 1 and length 0. Without this
    // check the comparisons below might run on the same state as String().
    ASSERT_EQ(erased.GetSize(), 1u);
    EXPECT_TRUE(String().EqualsText(nullptr));
    EXPECT_TRUE(String().EqualsText(""));
    EXPECT_TRUE(erased.EqualsText(""));
    EXPECT_TRUE(erased.EqualsText(nullptr));
    const String abc("abc");
    EXPECT_TRUE(abc.EqualsText("abc"));
    // Respectively a longer text, a prefix, another case and null. The first two fail a comparison
    // that stops at the shorter end; null equals empty Strings but not this one.
    const char* others[] = {"abcd", "ab", "ABC", nullptr};
    for (const char* other : others) EXPECT_FALSE(abc.EqualsText(other)) << (other ? other : "null");
}

TEST(ValueHelpers, ClearRecord12) {
    Record12 record = {{1, 2, 3}};
    EXPECT_EQ(ClearRecord12(&record), &record);
    EXPECT_EQ(record.words[0] | record.words[1] | record.words[2], 0u);
    EXPECT_EQ(ClearRecord12(nullptr), nullptr);
}

TEST(ValueHelpers, ArrayGrowthSteps) {
    Array<uint32_t> array;
    // Capacity before and after one Grow: it doubles as far as 1024 to 2048, then adds 1024 (2048
    // to 3072).
    const uint32_t steps[][2] = {{0, 4}, {4, 8}, {512, 1024}, {1024, 2048}, {2048, 3072}};
    for (const auto& step : steps) {
        while (array.GetCapacity() < step[0]) ASSERT_TRUE(array.Grow());
        ASSERT_EQ(array.GetCapacity(), step[0]);
        ASSERT_TRUE(array.Grow());
        EXPECT_EQ(array.GetCapacity(), step[1]);
    }
    Array<uint32_t> small;
    ASSERT_TRUE(small.Grow());
    ASSERT_TRUE(small.Grow(10));
    // A count given to Grow is added to the capacity: 4 + 10 = 14.
    EXPECT_EQ(small.GetCapacity(), 14u);
    EXPECT_EQ(small.AddEmpty(0), 0u);
    Array<uint32_t> three;
    EXPECT_EQ(three.AddEmpty(3), 0u);
    EXPECT_EQ(three.GetCount(), 3u);
    // Room for three takes the usual first step of 4, not exactly 3.
    EXPECT_EQ(three.GetCapacity(), 4u);
    EXPECT_FALSE(Array<uint32_t>().FreeStorage());
}

}  // namespace
