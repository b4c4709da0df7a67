// Helpers of the scene tests: the Kernel up (its ObjectFactory and SceneFactory with it), a scene of the
// factory's, objects made and grouped, and the log lines a test produced.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace SceneTestSupport {

using namespace Nalvora::EngineCore;

inline std::vector<std::string> g_messages;
inline std::vector<std::string> g_warnings;

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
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
    void TearDown() override {
        if (scene) scene->Release();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        kernel->Shutdown();
    }

    // A new object of the type flags with the identifier, held by the test (one reference).
    Object* Make(uint32_t typeFlags, uint32_t id = 0) {
        Object* object = objects->CreateObject(typeFlags, 0);
        object->SetID(id);
        return object;
    }
    // Puts the child in the group: the group's entry and the parent link.
    static void Adopt(Object* group, Object* child) {
        group->GetGroupAttributes()->AddChild(child, true);
    }
    static bool Logged(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    Kernel* kernel = nullptr;
    ObjectFactory* objects = nullptr;
    SceneFactory* scenes = nullptr;
    Scene* scene = nullptr;
};

}  // namespace SceneTestSupport
