// The object native rotateToQuaternion in parent space called through the engine function table (the table a
// plug-in receives) on 1,000 objects of a scene, each call followed by the rebuild of the object's matrix,
// beside glm doing the same work on 1,000 nodes: the target normalised, glm::slerp from the node's rotation,
// and its matrix made from the rotation and the translation. Targets alternate between two turns so that each
// call moves the rotation. The figure is engine time over glm time.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjectCount = 1000;
constexpr uint32_t kRotateToQuaternionSlot = 923;
constexpr uint32_t kArgumentCount = 7;
constexpr float kFactor = 0.25f;
// The two targets (x, y, z, w): half turns about Y and about X, not of unit length.
constexpr float kTargets[2][4] = {{0.0f, 2.0f, 0.0f, 2.0f}, {1.5f, 0.0f, 0.0f, 1.5f}};

struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        native = GetNativeAPI()->GetFunctionAt(kRotateToQuaternionSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        for (uint32_t t = 0; t < 2; ++t) arguments[t].resize(kArgumentCount * kObjectCount);
        for (uint32_t i = 0; i < kObjectCount; ++i) {
            Object* object = scene != nullptr ? scene->CreateObject(kTypeDummy) : nullptr;
            const Vector3 place(float(i), 2, 3);
            if (object != nullptr) object->GetTransform().SetTranslation(place, kParentSpace);
            objects.push_back(object);
            const uint32_t handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, object, false));
            for (uint32_t t = 0; t < 2; ++t) {
                Q3VX::AIVariable* call = &arguments[t][kArgumentCount * i];
                call[0].SetHandleValue(handle);
                for (uint32_t c = 0; c < 4; ++c) call[1 + c].SetNumberValue(kTargets[t][c]);
                call[5].SetNumberValue(1);
                call[6].SetNumberValue(kFactor);
            }
            Node node;
            node.translation = glm::vec3(place.x, place.y, place.z);
            nodes.push_back(node);
        }
    }
    ~Host() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` native calls over the objects in turn, each with the matrix rebuilt; negative
    // when a call writes a result or an object is missing.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable results[1];
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const uint32_t i = static_cast<uint32_t>(n % kObjectCount);
            const uint32_t t = static_cast<uint32_t>((n / kObjectCount) & 1u);
            isRight = native(kArgumentCount, &arguments[t][kArgumentCount * i], results) == 0 && isRight;
            objects[i]->GetTransform().Update();
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight && objects[0] != nullptr ? seconds : -1.0;
    }

    // The same turns of glm nodes.
    double RunGLM(uint64_t calls) {
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const uint32_t i = static_cast<uint32_t>(n % kObjectCount);
            const float* target = kTargets[(n / kObjectCount) & 1u];
            Node& node = nodes[i];
            const glm::quat goal = glm::normalize(glm::quat(target[3], target[0], target[1], target[2]));
            node.rotation = glm::slerp(node.rotation, goal, kFactor);
            node.world = glm::mat4_cast(node.rotation);
            node.world[3] = glm::vec4(node.translation, 1.0f);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return nodes[0].world[3][3] == 1.0f ? seconds : -1.0;
    }

    struct Node {
        glm::vec3 translation{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::mat4 world{1.0f};
    };

    AIEngine* engine;
    Scene* scene = nullptr;
    Q3VX::AINativeFunction native = nullptr;
    std::vector<Object*> objects;
    std::vector<Q3VX::AIVariable> arguments[2];
    std::vector<Node> nodes;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("object rotateToQuaternion native, parent space, with the matrix update",
                                         "1,000 objects", "glm::slerp and glm::mat4_cast", 2.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunGLM(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
