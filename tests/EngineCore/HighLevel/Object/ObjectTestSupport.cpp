// The object tests' fixture (ObjectTestSupport.h): its set-up and tear-down, which reach the Kernel, compiled once.
#include "EngineCore/HighLevel/Object/ObjectTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace ObjectTestSupport {

void ObjectFixture::SetUp() {
    kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    factory = kernel->GetObjectFactory();
    ASSERT_NE(factory, nullptr);
}

void ObjectFixture::TearDown() { kernel->Shutdown(); }

}  // namespace ObjectTestSupport
