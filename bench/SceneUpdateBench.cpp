// The scene's frame beside a plain loop: 1,000 and 10,000 distance-activated objects moved every frame, then
// Scene::Update (activation by distance to the camera) and Scene::UpdateTransforms, beside a std::vector of
// positions whose glm matrices are rebuilt, whose world bounds follow, and whose distances to the camera are
// tested. The bounds are the scene's own per-object results that its activation reads: the world box (for an
// object without shapes, the side-1 cube around its origin), the sphere around it and the sphere centre's
// distance to the world origin; the camera distance is taken from the sphere centre, as the scene takes it.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Objects on a line away from the camera: about half within the activation distance.
struct World {
    explicit World(int count) : kernel(Kernel::GetInstance()) {
        Log::Enable(false);
        kernel->Init(1);
        scene = kernel->GetSceneFactory()->CreateScene(String("Bench"), String());
        if (scene == nullptr) std::abort();
        scene->SetActiveCamera(scene->CreateObject(kTypeCamera));
        for (int i = 0; i < count; ++i) {
            Object* object = scene->CreateObject(kTypeDummy);
            if (object == nullptr) std::abort();
            object->SetFlags(object->GetFlags() | kObjectDistanceActivation);
            object->SetActivationDistances(100.0f, 120.0f);
            objects.push_back(object);
            positions.push_back(glm::vec3(0.0f, 0.0f, 200.0f * static_cast<float>(i) / static_cast<float>(count)));
        }
        matrices.resize(positions.size());
        bounds.resize(positions.size());
        active.resize(positions.size());
    }
    ~World() {
        scene->Release();
        kernel->Shutdown();
        Log::Enable(true);
    }

    float Step() {
        offset = offset > 10.0f ? 0.0f : offset + 0.5f;
        return offset;
    }

    // What the reference keeps per object beside its matrix.
    struct Bounds {
        glm::vec3 min, max, center;
        float radius, centerDistance;
    };

    Kernel* kernel;
    Scene* scene;
    std::vector<Object*> objects;
    std::vector<glm::vec3> positions;
    std::vector<glm::mat4> matrices;
    std::vector<Bounds> bounds;
    std::vector<char> active;
    // The camera's place, read at run time like the scene's.
    glm::vec3 eye = glm::vec3(0.0f);
    float offset = 0.0f;
};

void AddPair(int count, const std::string& size, double limit) {
    PairedBench::Add(PairedBench::AtMost("scene update", size, "std::vector loop with glm", limit), [count] {
        auto world = std::make_shared<World>(count);
        return PairedBench::MakeSides(
            [world] {
                const float offset = world->Step();
                for (size_t i = 0; i < world->objects.size(); ++i) {
                    const glm::vec3& p = world->positions[i];
                    world->objects[i]->GetTransform().SetTranslation(Vector3(p.x, p.y, p.z + offset), kGlobalSpace);
                }
                world->scene->UpdateTransforms();
                world->scene->Update(0.016f, -1);
                benchmark::DoNotOptimize(world->objects.data());
            },
            [world] {
                const float offset = world->Step();
                const glm::vec3 eye = world->eye;
                const glm::vec3 half(0.5f);
                for (size_t i = 0; i < world->positions.size(); ++i) {
                    const glm::vec3 p = world->positions[i] + glm::vec3(0.0f, 0.0f, offset);
                    world->matrices[i] = glm::translate(glm::mat4(1.0f), p);
                    World::Bounds& b = world->bounds[i];
                    const glm::vec3 origin(world->matrices[i][3]);
                    b.min = origin - half;
                    b.max = origin + half;
                    b.center = (b.min + b.max) * 0.5f;
                    b.radius = glm::length(b.max - b.min) * 0.5f;
                    b.centerDistance = glm::length(b.center);
                    const float d = glm::length(eye - b.center);
                    world->active[i] = world->active[i] ? d < 120.0f : d < 100.0f;
                }
                benchmark::DoNotOptimize(world->bounds.data());
                benchmark::DoNotOptimize(world->active.data());
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair(1000, "1,000 objects", 3.0);
    AddPair(10000, "10,000 objects", 0.0);
    return PairedBench::PairedMain(argc, argv);
}
