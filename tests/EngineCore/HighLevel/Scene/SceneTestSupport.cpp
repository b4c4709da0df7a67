// The scene tests' fixture (SceneTestSupport.h): its set-up and tear-down, which reach the Kernel, compiled once.
#include "EngineCore/HighLevel/Scene/SceneTestSupport.h"

#include "EngineCore/Kernel/Kernel.h"

namespace SceneTestSupport {

// Starts the kernel and makes the scene "World", whose one reference the fixture holds. The log
// callbacks come last, after the vectors are emptied, so start-up lines stay out of a test's log.
void SceneFixture::SetUp() {
    kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    objects = kernel->GetObjectFactory();
    scenes = kernel->GetSceneFactory();
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(scenes, nullptr);
    scene = scenes->CreateScene(String("World"), String());
    ASSERT_NE(scene, nullptr);
    g_messages.clear();
    g_warnings.clear();
    Log::SetMessageCallback([](int, const char* text) { g_messages.push_back(text); });
    Log::SetWarningCallback([](int, const char* text) { g_warnings.push_back(text); });
}

void SceneFixture::TearDown() {
    // A test that released the scene itself sets the pointer to null. The scene must go before the
    // kernel shuts down.
    if (scene) scene->Release();
    Log::SetMessageCallback(nullptr);
    Log::SetWarningCallback(nullptr);
    kernel->Shutdown();
}

}  // namespace SceneTestSupport
