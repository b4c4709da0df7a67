// Tests of the script package records and the package list: a package answers its tables, the list keeps
// each package once and says when it cannot grow.
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace Nalvora::EngineCore;

int ReturnNothing(lua_State*) { return 0; }

const ScriptAPIFunction kFunctions[] = {
    {"setget", &ReturnNothing, "vValue", "sName, vValue", "", 1},
    {"setBaseVariable", &ReturnNothing, "vValue", "sName, vValue", "", 1},
};

// A package with two functions and no constants.
class FunctionsOnly : public ScriptAPIPackage {
public:
    const char* GetName() const override { return "probe"; }
    uint32_t GetFunctionCount() const override { return 2; }
    uint32_t GetConstantCount() const override { return 0; }
    const ScriptAPIFunction* GetFunctionAt(uint32_t index) const override { return &kFunctions[index]; }
    const ScriptAPIConstant* GetConstantAt(uint32_t) const override { return nullptr; }
};

TEST(ScriptAPI, PackagesAnswerTheirTables) {
    FunctionsOnly package;
    const ScriptAPIPackage& base = package;
    EXPECT_STREQ(base.GetName(), "probe");
    EXPECT_STREQ(base.GetDescription(), "");
    EXPECT_EQ(base.GetConstantCount(), 0u);
    ASSERT_EQ(base.GetFunctionCount(), 2u);
    // Two names may share one function.
    EXPECT_EQ(base.GetFunctionAt(0)->function, base.GetFunctionAt(1)->function);
    EXPECT_STREQ(base.GetFunctionAt(1)->name, "setBaseVariable");
}

TEST(ScriptAPI, EachPackageIsListedOnce) {
    FunctionsOnly first;
    FunctionsOnly second;
    ScriptAPI api;
    EXPECT_TRUE(api.AddPackage(&first));
    EXPECT_FALSE(api.AddPackage(&first));
    EXPECT_FALSE(api.AddPackage(nullptr));
    EXPECT_TRUE(api.AddPackage(&second));
    ASSERT_EQ(api.GetPackageCount(), 2u);
    EXPECT_EQ(api.GetPackageAt(0), &first);
    EXPECT_EQ(api.GetPackageAt(1), &second);

    // A list that cannot grow says so and stays as it was.
    FunctionsOnly more[3];
    ScriptAPI full;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(full.AddPackage(&more[0]));
    EXPECT_EQ(full.GetPackageCount(), 0u);
    EXPECT_TRUE(full.AddPackage(&more[0]));

    // The engine's API lists the packages built so far, in the packages' fixed order, ai first.
    AIScriptAPI engineAPI;
    ASSERT_EQ(engineAPI.GetPackageCount(), 3u);
    EXPECT_STREQ(engineAPI.GetPackageAt(0)->GetName(), "ai");
    EXPECT_STREQ(engineAPI.GetPackageAt(1)->GetName(), "application");
    EXPECT_STREQ(engineAPI.GetPackageAt(2)->GetName(), "log");
}

}  // namespace
