// Shared libraries: the module built for the test, the program itself and a missing file.
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::WarningCatcher;

TEST(SharedLibrary, OpensATestModuleAndCallsItsSymbol) {
    SharedLibrary library;
    EXPECT_FALSE(library.IsOpen());
    {
        WarningCatcher warnings;
        EXPECT_EQ(library.GetSymbol(String("Q3VTestModuleTwice")), nullptr);  // closed: null, no log
        EXPECT_TRUE(warnings.Get().empty());
    }
    const std::string modulePath = Q3V_TEST_MODULE_PATH;
    ASSERT_TRUE(library.Open(String(("file://" + modulePath).c_str())));
    EXPECT_TRUE(library.IsOpen());
    typedef int (*Twice)(int);
    Twice twice = reinterpret_cast<Twice>(library.GetSymbol(String("Q3VTestModuleTwice")));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    {
        WarningCatcher warnings;
        EXPECT_EQ(library.GetSymbol(String("Q3VTestModuleMissing")), nullptr);
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_NE(warnings.Get()[0].find("Q3VTestModuleMissing"), std::string::npos);
    }
    library.Close();
    EXPECT_FALSE(library.IsOpen());

    // The program itself, then a file that is not there (logged, closed).
    ASSERT_TRUE(library.Open(String()));
    EXPECT_NE(library.GetSymbol(String("strlen")), nullptr);
    {
        WarningCatcher warnings;
        EXPECT_FALSE(library.Open(String("/nonexistent/q3v-module.so")));
        EXPECT_FALSE(library.IsOpen());
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_NE(warnings.Get()[0].find("/nonexistent/q3v-module.so"), std::string::npos);
    }
}
