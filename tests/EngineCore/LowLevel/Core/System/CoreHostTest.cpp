// The core's host: the stand-alone answers without one, and registration in nested scopes.
#include "EngineCore/LowLevel/Core/System/CoreHost.h"

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/System/TestCoreHost.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::TestCoreHost;
using TestFixtures::Text;

TEST(CoreHost, StandsAloneWithoutAHostAndNestedHostsComeBackInOrder) {
    // Nothing links the Kernel here: no roots, the player's client kind.
    EXPECT_TRUE(CoreHost::Get().GetHomePath().IsEmpty());
    EXPECT_TRUE(CoreHost::Get().GetAlternativeRoot().IsEmpty());
    EXPECT_EQ(CoreHost::Get().GetClientKind(), 1);
    {
        TestCoreHost outer;
        outer.SetHomePath("/data/root");
        outer.SetClientKind(0);
        EXPECT_EQ(&CoreHost::Get(), &outer);
        EXPECT_EQ(Text(CoreHost::Get().GetHomePath()), "/data/root/");
        EXPECT_EQ(CoreHost::Get().GetClientKind(), 0);
        {
            TestCoreHost inner;
            EXPECT_EQ(&CoreHost::Get(), &inner);
            // Withdrawing a host that is not the registered one changes nothing.
            CoreHost::Unregister(&outer);
            EXPECT_EQ(&CoreHost::Get(), &inner);
        }
        EXPECT_EQ(&CoreHost::Get(), &outer);
        CoreHost::Unregister(&outer);
        EXPECT_TRUE(CoreHost::Get().GetHomePath().IsEmpty());
        CoreHost::Register(&outer);
    }
    EXPECT_TRUE(CoreHost::Get().GetHomePath().IsEmpty());
    EXPECT_EQ(CoreHost::Get().GetClientKind(), 1);
}
