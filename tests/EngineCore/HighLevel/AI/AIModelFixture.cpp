// The AI model tests' fixture (AIModelFixture.h): its set-up and tear-down, which reach the Kernel, compiled once.
#include "EngineCore/HighLevel/AI/AIModelFixture.h"

#include "EngineCore/Kernel/Kernel.h"

namespace AIModelTestSupport {

void AIModelFixture::SetUp() {
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(Kernel::GetInstance()->Init(1));
    Kernel::GetInstance()->SetHomePath(String((folder.Root() + "/").c_str()));
    for (const char* name : {"Resources", "Resources/AIModels", "Resources/Scripts", "Resources/XML"}) {
        ASSERT_TRUE(folder.MakeFolder(name));
    }
}

void AIModelFixture::TearDown() {
    for (Resource* resource : held) resource->Release();
    held.clear();
    Kernel::GetInstance()->Shutdown();
}

}  // namespace AIModelTestSupport
