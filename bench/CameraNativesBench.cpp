// A plug-in's marker placement through the engine function table: camera projectPoint of a world point, then
// unprojectPoint of the screen point it gives, over 1,024 points, beside glm::project and glm::unProject of the
// same points with the camera's own view and projection matrices. The figure is native time over glm time, per
// point.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kPointCount = 1024;
constexpr uint32_t kProjectPointSlot = 142;
constexpr uint32_t kUnprojectPointSlot = 143;

// The i-th point, in view of a camera at (1, 2, 3) looking down -Z.
glm::vec3 PointOf(uint32_t i) {
    return glm::vec3(static_cast<float>(i % 13) * 0.4f - 2.0f, static_cast<float>(i % 7) * 0.3f, -4.0f - float(i % 31));
}

// Whether the points came back: the sum of the distances between each point and its round trip, over the count.
bool IsRoundTrip(double distances, uint64_t calls) { return distances / static_cast<double>(calls) < 1e-3; }

// The engine's side: a camera of a scene that renders into a render map (aspect 1, as a marker camera does), at
// (1, 2, 3), behind a handle; the arguments of both natives for each point made once.
struct EngineSide : AIBenchGame {
    EngineSide() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        const AINativeAPI* table = GetNativeAPI();
        project = table->GetFunctionAt(kProjectPointSlot - 1);
        unproject = table->GetFunctionAt(kUnprojectPointSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        camera = scene != nullptr ? scene->CreateObject(kTypeCamera) : nullptr;
        map = GetResourceFactory()->CreateResource(kResourceTypeRenderMap, String("BenchMarkers"));
        if (camera != nullptr) {
            camera->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kGlobalSpace);
            camera->UpdateHierarchyTransforms(true);
            camera->GetCameraAttributes()->SetRenderMap(static_cast<GFXRenderMap*>(map));
        }
        const uint32_t handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, camera, false));
        arguments.resize(4 * kPointCount);
        for (uint32_t i = 0; i < kPointCount; ++i) {
            const glm::vec3 p = PointOf(i);
            Q3VX::AIVariable* point = &arguments[4 * i];
            point[0].SetHandleValue(handle);
            point[1].SetNumberValue(p.x);
            point[2].SetNumberValue(p.y);
            point[3].SetNumberValue(p.z);
        }
        // One call builds the projection the others use.
        Q3VX::AIVariable results[3];
        project(4, arguments.data(), results);
    }
    ~EngineSide() {
        engine->EndCall();
        if (map != nullptr) map->Release();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` round trips, the points in turn; negative when a point does not come back.
    double Run(uint64_t calls) {
        Q3VX::AIVariable screen[4], results[3];
        screen[0] = arguments[0];
        double distances = 0.0;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0, i = 0; n < calls; ++n, i = i + 1 < kPointCount ? i + 1 : 0) {
            const Q3VX::AIVariable* point = &arguments[4 * i];
            project(4, point, screen + 1);
            unproject(4, screen, results);
            distances += std::fabs(results[0].GetNumberValue() - point[1].GetNumberValue()) +
                         std::fabs(results[1].GetNumberValue() - point[2].GetNumberValue()) +
                         std::fabs(results[2].GetNumberValue() - point[3].GetNumberValue());
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return IsRoundTrip(distances, calls) ? seconds : -1.0;
    }

    AIEngine* engine;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    Resource* map = nullptr;
    Q3VX::AINativeFunction project = nullptr;
    Q3VX::AINativeFunction unproject = nullptr;
    std::vector<Q3VX::AIVariable> arguments;
};

// The reference: glm::project and glm::unProject of the same points with the camera's view and projection, the
// viewport taking normalized coordinates to themselves.
struct GLMSide {
    explicit GLMSide(const ObjectCameraAttributes& camera)
        : view(glm::make_mat4(camera.GetView().m)), projection(glm::make_mat4(camera.GetProjection().m)) {
        for (uint32_t i = 0; i < kPointCount; ++i) points.push_back(PointOf(i));
    }

    double Run(uint64_t calls) {
        const glm::vec4 viewport(-1.0f, -1.0f, 2.0f, 2.0f);
        double distances = 0.0;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0, i = 0; n < calls; ++n, i = i + 1 < kPointCount ? i + 1 : 0) {
            const glm::vec3 screen = glm::project(points[i], view, projection, viewport);
            const glm::vec3 back = glm::unProject(screen, view, projection, viewport);
            distances += std::fabs(back.x - points[i].x) + std::fabs(back.y - points[i].y) +
                         std::fabs(back.z - points[i].z);
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return IsRoundTrip(distances, calls) ? seconds : -1.0;
    }

    glm::mat4 view;
    glm::mat4 projection;
    std::vector<glm::vec3> points;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("camera projectPoint then unprojectPoint natives", "1,024 points",
                                         "glm::project then glm::unProject", 2.0),
                     [] {
                         auto engine = std::make_shared<EngineSide>();
                         auto glmSide = std::make_shared<GLMSide>(*engine->camera->GetCameraAttributes());
                         PairedBench::Sides sides;
                         sides.engine = [engine](uint64_t calls) { return engine->Run(calls); };
                         sides.reference = [glmSide](uint64_t calls) { return glmSide->Run(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
