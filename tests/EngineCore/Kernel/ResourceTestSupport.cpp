// The parts of the resource test helpers that reach the Kernel (ResourceTestSupport.h), compiled once.
#include "EngineCore/Kernel/ResourceTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace ResourceTestSupport {

// Supplies the load step of the test resource and hooks the fixture up to the Kernel. SetUp lends
// the fixture's factory and temporary folder to the Kernel and resets the static counters that
// Load then feeds. TearDown checks that no TestResource is left alive before it takes both back.
bool TestResource::Load() {
    ++LoadCount();
    LoadFolders().push_back(Kernel::GetInstance()->GetCurrentLoadFolder().GetBuffer());
    File file;
    if (!OpenForLoad(file, version, kVersion)) return false;
    file.ReadUInt32(value);
    // A version 1 payload ends after the value; asking it for a label would count as a failed read
    // and make Load return false.
    if (version >= 2) file.ReadString(label);
    const bool isComplete = !file.HasReadFailed();
    file.Close();
    return isComplete;
}

void ResourceFixture::SetUp() {
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.MakeFolder("Resources"));
    ASSERT_TRUE(folder.MakeFolder("Resources/Meshes"));
    ASSERT_TRUE(folder.MakeFolder("Resources/AIModels"));
    factory.SetResourceCreator(kResourceTypeTexture, &TestResource::Create<kResourceTypeTexture>);
    factory.SetResourceCreator(kResourceTypeMesh, &TestResource::Create<kResourceTypeMesh>);
    factory.SetResourceCreator(kResourceTypeAIModel, &TestResource::Create<kResourceTypeAIModel>);
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetResourceFactoryForTests(&factory);
    kernel->SetHomePath(String(folder.Root().c_str()));
    // These counters are static and outlive a fixture, so each test starts them afresh.
    TestResource::LiveCount() = 0;
    TestResource::LoadCount() = 0;
    TestResource::LoadFolders().clear();
}

void ResourceFixture::TearDown() {
    EXPECT_EQ(TestResource::LiveCount(), 0) << "a test left resources alive";
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetResourceFactoryForTests(nullptr);
    kernel->SetHomePath(String());
    kernel->SetAlternativeRoot(String());
}

}  // namespace ResourceTestSupport
