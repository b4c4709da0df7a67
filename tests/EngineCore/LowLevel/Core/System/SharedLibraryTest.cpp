// Shared libraries: the module built for the test, the program itself and a missing file.
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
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

TEST(SharedLibrary, OpensAnImageFromMemoryAsACopyOfItsOwn) {
    Buffer image;
    ASSERT_TRUE(image.LoadFromFile(Q3V_TEST_MODULE_PATH));
    typedef int (*Twice)(int);
    SharedLibrary first;
    SharedLibrary second;
    ASSERT_TRUE(first.OpenFromMemory(image, "first"));
    // The second memory file gets the descriptor number the first one freed, under which the loader knows
    // the first library: it is still loaded as a library of its own.
    ASSERT_TRUE(second.OpenFromMemory(image, "second"));
    Twice firstTwice = reinterpret_cast<Twice>(first.GetSymbol(String("Q3VTestModuleTwice")));
    Twice secondTwice = reinterpret_cast<Twice>(second.GetSymbol(String("Q3VTestModuleTwice")));
    ASSERT_NE(firstTwice, nullptr);
    ASSERT_NE(secondTwice, nullptr);
    EXPECT_NE(firstTwice, secondTwice);
    EXPECT_EQ(secondTwice(4), 8);
    second.Close();
    EXPECT_EQ(firstTwice(5), 10);

    // Bytes that are no library: refused with the loader's text, nothing open.
    Buffer junk;
    junk.AddData(5, "hello");
    WarningCatcher warnings;
    EXPECT_FALSE(first.OpenFromMemory(junk, "junk"));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(warnings.Get().size(), 1u);
}
