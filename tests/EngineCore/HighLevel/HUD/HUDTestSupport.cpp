// The HUD tests' fixture (HUDTestSupport.h): its set-up and tear-down, which reach the Kernel, compiled once.
#include "EngineCore/HighLevel/HUD/HUDTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace HUDTestSupport {

void TreeFixture::SetUp() {
    ASSERT_TRUE(Kernel::GetInstance()->Init(1));
    tree = NewTree();
    Warnings().clear();
    Log::SetWarningCallback(CaptureWarning);
}

void TreeFixture::TearDown() {
    Log::SetWarningCallback(nullptr);
    tree->Release();
    Kernel::GetInstance()->Shutdown();
}

}  // namespace HUDTestSupport
