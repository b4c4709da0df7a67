// The scene native getFirstHitCollider called through the engine function table (the table a plug-in receives)
// on a scene of 1,000 box colliders in a 10 x 10 x 10 grid, each ray along one row of ten boxes, beside the
// library's own cast: a ray geometry collided (dSpaceCollide2, dCollide for each box its bounds meet) with the
// same boxes in a hash space, keeping the nearest contact. The figure is native time over library time.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "BenchColliders.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using BenchColliders::BareMesh;
using BenchColliders::BoxMesh;

namespace {

constexpr int kSide = 10;
constexpr uint32_t kGetFirstHitColliderSlot = 1059;
constexpr float kSpacing = 3.0f;
constexpr float kRayLength = 40.0f;
// Every ray meets the first box of its row here.
constexpr float kFirstHit = 4.0f;

Vector3 BoxPosition(int i) {
    return Vector3(kSpacing * static_cast<float>(i % kSide), kSpacing * static_cast<float>((i / kSide) % kSide),
                   kSpacing * static_cast<float>(i / (kSide * kSide)));
}

// A game with the scene of the boxes behind a handle, the same boxes in a hash space of the library, and the
// rays: along +x through the rows in turn, a little off their axis.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        native = GetNativeAPI()->GetFunctionAt(kGetFirstHitColliderSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        if (scene == nullptr || native == nullptr) std::abort();
        space = dHashSpaceCreate(nullptr);
        ray = dCreateRay(nullptr, kRayLength);
        for (int i = 0; i < kSide * kSide * kSide; ++i) {
            GFXMesh* mesh = BoxMesh(Vector3(1, 1, 1));
            meshes.push_back(mesh);
            Object* object = scene->CreateObject(kTypeShape | kTypeCollider);
            if (object == nullptr) std::abort();
            object->GetTransform().SetTranslation(BoxPosition(i), kGlobalSpace);
            object->UpdateHierarchyTransforms(true);
            object->GetShapeAttributes()->SetMesh(mesh);
            object->GetColliderAttributes()->RebuildGeoms();
            bare.emplace_back(new BareMesh(space, Vector3(1, 1, 1), BoxPosition(i)));
        }
        arguments[0].SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindScene, scene, false)));
    }
    ~Host() {
        engine->EndCall();
        bare.clear();
        dGeomDestroy(ray);
        dSpaceDestroy(space);
        scene->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
    }

    // The start of the ray of a call: before the row, 0.3 off its axis.
    static Vector3 Start(uint64_t n) {
        const int row = static_cast<int>(n % (kSide * kSide));
        return Vector3(-5.0f, kSpacing * static_cast<float>(row % kSide) + 0.3f,
                       kSpacing * static_cast<float>(row / kSide) - 0.3f);
    }

    // The seconds of `calls` native casts; negative when a cast misses the row's first box.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable results[3];
        bool isRight = true;
        arguments[4].SetNumberValue(1);
        arguments[5].SetNumberValue(0);
        arguments[6].SetNumberValue(0);
        arguments[7].SetNumberValue(kRayLength);
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const Vector3 from = Start(n);
            arguments[1].SetNumberValue(from.x);
            arguments[2].SetNumberValue(from.y);
            arguments[3].SetNumberValue(from.z);
            isRight = native(8, arguments, results) == 3 && std::fabs(results[1].GetNumberValue() - kFirstHit) < 1e-3f &&
                      isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    // The same casts by the library.
    double RunLibrary(uint64_t calls) {
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            const Vector3 from = Start(n);
            dGeomRaySet(ray, from.x, from.y, from.z, 1, 0, 0);
            dGeomRaySetLength(ray, kRayLength);
            dGeomRaySetClosestHit(ray, 1);
            BenchColliders::NearestContact nearest = {kRayLength};
            dSpaceCollide2(ray, reinterpret_cast<dGeomID>(space), &nearest, &BenchColliders::NearestContact::Near);
            isRight = std::fabs(nearest.depth - kFirstHit) < 1e-3 && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    Scene* scene = nullptr;
    Q3VX::AINativeFunction native = nullptr;
    Q3VX::AIVariable arguments[8];
    dSpaceID space;
    dGeomID ray;
    std::vector<GFXMesh*> meshes;
    std::vector<std::unique_ptr<BareMesh>> bare;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("scene getFirstHitCollider native", "1,000 box colliders, rays along rows",
                                         "dCollide of a ray against the boxes in a hash space", 1.3),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunLibrary(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
