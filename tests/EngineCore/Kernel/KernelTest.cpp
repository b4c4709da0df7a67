// The Kernel instance and its home path.
#include "EngineCore/Kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nalvora::EngineCore;

// Checks that repeated look-ups give one shared Kernel, whose home path must still be unset here,
// then sets paths on it and reads each back.
TEST(Kernel, OneInstanceWithAHomePathEndingInASeparator) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(Kernel::GetInstance(), kernel);
    EXPECT_TRUE(kernel->GetHomePath().IsEmpty());

    // A non-empty path gains a slash only when it ends in neither separator: "data" becomes
    // "data/", while a trailing backslash stays.
    const std::pair<const char*, const char*> cases[] = {
        {"data", "data/"},
        {"data/", "data/"},
        {"C:\\data\\", "C:\\data\\"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        kernel->SetHomePath(String(c.first));
        EXPECT_EQ(std::string(kernel->GetHomePath().GetBuffer()), c.second) << c.first;
    }
}
