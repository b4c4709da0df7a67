// The renderer's object visibility test (sector, bounding sphere against the six planes, then the box) over 10,000
// objects scattered around a camera, beside the same sphere-then-box frustum test written with glm.
#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "BenchScatter.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;

namespace {

// Both sides walk the same list of objects and count the visible ones. Host builds the scene and
// sets the renderer up for the camera; Reference then copies the object pointers and the frustum
// planes, so it has to be constructed afterwards. The objects belong to the scene, so neither list
// may be used once Host has released it.
constexpr int kObjects = 10000;

// A position in [-100, 100]^3 from a fixed sequence.
// The Kernel up on the NULL driver with a scene of 10,000 objects and a camera, and a renderer set up for it.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        scene = Memory::New<Scene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        camera->GetCameraAttributes()->SetDistances(0.1f, 150.0f);
        uint32_t seed = 7;
        for (int i = 0; i < kObjects; ++i) {
            Object* object = scene->CreateObject(kTypeDummy);
            object->GetTransform().SetTranslation(Scatter(seed), kGlobalSpace);
            object->GetTransform().Update();
            // The box is updated after the transform, so that the bounds follow the position just
            // set.
            object->UpdateBoundingBox();
            objects.push_back(object);
        }
        renderer = std::make_unique<Renderer>();
        // This gives the renderer its view frustum, which IsObjectVisible tests against and
        // Reference copies.
        renderer->SetupCamera(camera, nullptr, nullptr);
    }
    ~Host() {
        // The renderer is destroyed before the scene and the kernel it works with.
        renderer.reset();
        scene->Release();
        kernel->Shutdown();
    }
    void Pass() {
        int visible = 0;
        for (const Object* object : objects) visible += renderer->IsObjectVisible(object) ? 1 : 0;
        // The count is handed to the benchmark library so that the compiler cannot drop the loop
        // as unused work.
        benchmark::DoNotOptimize(visible);
    }

    Kernel* kernel;
    Scene* scene;
    Object* camera;
    std::vector<Object*> objects;
    std::unique_ptr<Renderer> renderer;
};

// The same test in glm over the same frustum, reading the same objects' spheres and boxes.
struct Reference {
    explicit Reference(const Host& host) : objects(host.objects) {
        for (const Plane& plane : host.renderer->GetViewFrustum().planes) {
            planes.push_back(glm::vec4(plane.normal.x, plane.normal.y, plane.normal.z, plane.d));
        }
    }
    // The sphere test settles distant objects cheaply, and the box test catches those whose sphere
    // still reaches in. Take a plane that keeps x > 0 and a unit cube of radius about 0.87.
    // Centred at x = -2 it fails the sphere test. At x = -0.5 it passes that, but its corners lie
    // at -1 and 0, on or behind the plane, and the box test rejects it.
    bool Visible(const Object* object) const {
        const Sphere& s = object->GetBoundingSphere();
        const glm::vec3 centre(s.center.x, s.center.y, s.center.z);
        for (const glm::vec4& plane : planes) {
            if (glm::dot(glm::vec3(plane), centre) + plane.w <= -s.radius) return false;
        }
        const Box& box = object->GetBoundingBox();
        const glm::vec3 low(box.min.x, box.min.y, box.min.z);
        const glm::vec3 high(box.max.x, box.max.y, box.max.z);
        for (const glm::vec4& plane : planes) {
            int behind = 0;
            for (int corner = 0; corner < 8; ++corner) {
                const glm::vec3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                  (corner & 4) ? high.z : low.z);
                if (glm::dot(glm::vec3(plane), p) + plane.w <= 0.0f) ++behind;
            }
            // The eight corners must be behind the same plane; corners behind different planes do
            // not reject the box, so some boxes just out of view still count as visible.
            if (behind == 8) return false;
        }
        return true;
    }
    void Pass() {
        int visible = 0;
        for (const Object* object : objects) visible += Visible(object) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }

    std::vector<Object*> objects;
    std::vector<glm::vec4> planes;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("renderer object visibility test", "10,000 objects",
                                         "glm sphere-then-box frustum test", 1.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         // The engine's closure keeps the Host alive, while Reference holds plain
                         // pointers to its objects.
                         return PairedBench::MakeSides([host] { host->Pass(); }, [reference] { reference->Pass(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
