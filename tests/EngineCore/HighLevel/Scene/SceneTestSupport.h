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
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}  // namespace EngineCore
}  // namespace Nalvora

namespace SceneTestSupport {

using namespace Nalvora::EngineCore;

inline std::vector<std::string> g_messages;
inline std::vector<std::string> g_warnings;

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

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
