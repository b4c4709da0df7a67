// The members of the script packages' test bed (ObjectPackageFixture.h) that reach the Kernel, compiled once.
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/KernelServices.h"

namespace AIModelTestSupport {

// Needs the user that SetUpHost creates, so it runs after it; objects made earlier stay outside
// the scene.
void ObjectPackageFixture::SetUpScene() {
    scene = KernelServices::GetSceneFactory()->CreateScene(String("Cases"), String());
    ASSERT_NE(scene, nullptr);
    user->SetScene(scene);
    ASSERT_EQ(user->GetScene(), scene);
}

Object* ObjectPackageFixture::NewObject(const char* name, uint32_t type) {
    Object* object = KernelServices::GetObjectFactory()->CreateObject(type, 0);
    // Not an ASSERT, which can't be used in a function that returns a value.
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return nullptr;
    // Recorded before joining the scene, so TearDown releases it even if AddObject fails.
    m_objects.push_back(object);
    if (scene != nullptr) {
        EXPECT_TRUE(scene->AddObject(object));
    }
    SetHandle(name, kAIHandleKindObject, object);
    return object;
}

}  // namespace AIModelTestSupport
