// Tests of the tables that plug-ins linked into the program fill: both are process-wide and never emptied,
// so one test fills each to its end.
#include <gtest/gtest.h>

#include "EngineCore/Q3VX/StaticNativePlugins.h"

namespace {

using namespace Nalvora::EngineCore;

TEST(StaticNativePlugins, TheTableHoldsSixtyFourPluginsAndRefusesMore) {
    ASSERT_EQ(GetStaticNativePluginCount(), 0u);
    EXPECT_EQ(GetStaticNativePluginAt(0), nullptr);
    EXPECT_EQ(GetStaticNativePluginNameAt(0), nullptr);
    // Plug-in objects are only stored: any distinct addresses do.
    static char objects[kMaxStaticNativePlugins + 1];
    static const char* const kNames[] = {"first", "second"};
    for (uint32_t i = 0; i < kMaxStaticNativePlugins; ++i) {
        ASSERT_TRUE(RegisterStaticNativePlugin(reinterpret_cast<NativePlugin*>(&objects[i]), kNames[i % 2])) << i;
    }
    EXPECT_FALSE(RegisterStaticNativePlugin(reinterpret_cast<NativePlugin*>(&objects[64]), "extra"));
    EXPECT_EQ(GetStaticNativePluginCount(), kMaxStaticNativePlugins);
    EXPECT_EQ(GetStaticNativePluginAt(63), reinterpret_cast<NativePlugin*>(&objects[63]));
    EXPECT_STREQ(GetStaticNativePluginNameAt(63), "second");
    EXPECT_EQ(GetStaticNativePluginAt(64), nullptr);
    EXPECT_EQ(GetStaticNativePluginNameAt(64), nullptr);
}

TEST(StaticNativePlugins, TheRegistryHoldsPointersAndFourValuesPerEntry) {
    ASSERT_EQ(GetPluginEntryCount(), 0u);
    static char objects[kMaxPluginEntries + 1];
    for (uint32_t i = 0; i < kMaxPluginEntries; ++i) {
        ASSERT_TRUE(RegisterPluginEntry(&objects[i], i, i + 1, i + 2, 0xFFFFFFFFu)) << i;
    }
    EXPECT_FALSE(RegisterPluginEntry(&objects[kMaxPluginEntries], 1, 2, 3, 4));
    EXPECT_EQ(GetPluginEntryCount(), kMaxPluginEntries);
    // A full pointer comes back, and each column its own value.
    EXPECT_EQ(GetPluginEntryAt(1023), &objects[1023]);
    const uint32_t expected[] = {1023u, 1024u, 1025u, 0xFFFFFFFFu};
    for (uint32_t column = 1; column <= kPluginEntryValueCount; ++column) {
        EXPECT_EQ(GetPluginEntryValue(column, 1023), expected[column - 1]) << column;
    }
    // At or past the count, and outside the four columns: null and 0.
    EXPECT_EQ(GetPluginEntryAt(1024), nullptr);
    EXPECT_EQ(GetPluginEntryValue(1, 1024), 0u);
    EXPECT_EQ(GetPluginEntryValue(0, 5), 0u);
    EXPECT_EQ(GetPluginEntryValue(5, 5), 0u);
}

}  // namespace
