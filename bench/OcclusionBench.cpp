// The occlusion query manager's bookkeeping for 1,000 objects, one batch issued and its results read per call, on
// the NULL driver with the device's answers prepared (a third of the boxes drew no sample), beside the same work
// on std::unordered_map<Object*, uint32_t> and std::vector.
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjects = 1000;

// The device's prepared answer: every query's result is there; every third box drew no sample.
bool Answer(uint32_t query, uint32_t* samples) {
    *samples = query % 3 == 0 ? 0 : 16;
    return true;
}

// The Kernel up on the NULL driver with occlusion queries reported, a scene of 1,000 objects with distinct boxes
// and a camera whose query pool already holds a query per object.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        Log::Enable(false);
        GFXDevice* device = kernel->GetGraphicDevice();
        device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        GFXDeviceCaps caps = device->GetCaps();
        caps.hasOcclusionQueries = 1;
        caps.shufflesOcclusionCandidates = 0;  // both sides take the candidates in the same order
        device->SetCapsForTests(caps);
        GFXDevice::SetOcclusionQueryAnswerForTests(&Answer);
        scene = Memory::New<Scene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        scene->SetActiveCamera(camera);
        for (uint32_t i = 0; i < kObjects; ++i) {
            Object* object = scene->CreateObject(kTypeShape);
            object->GetTransform().SetTranslation(Vector3(float(i % 10), float(i / 10 % 10), -float(i / 100)),
                                                  kGlobalSpace);
            object->GetTransform().Update();
            object->UpdateBoundingBox();
            objects.push_back(object);
        }
        renderer = std::make_unique<Renderer>();
        renderer->Render(scene, true);  // makes the scene the renderer's current one
        attributes = camera->GetCameraAttributes();
        for (uint32_t i = 0; i < kObjects; ++i) attributes->GetOcclusionQueryPool().Add(i + 1);
    }
    ~Host() {
        GFXDevice::SetOcclusionQueryAnswerForTests(nullptr);
        renderer.reset();
        scene->Release();
        Log::Enable(true);
        kernel->Shutdown();
    }
    void Pass() {
        OcclusionQueryManager* manager = renderer->GetOcclusionQueryManager();
        Array<Object*, kMemoryTagObjects>& candidates = attributes->GetOcclusionCandidates();
        for (Object* object : objects) candidates.Add(object);
        attributes->SetOcclusionBatchRequested(true);
        manager->IssueQueries(attributes);
        manager->ReadResults(attributes);
        benchmark::DoNotOptimize(attributes->GetOccludedObjects().GetCount());
    }

    Kernel* kernel;
    Scene* scene;
    Object* camera;
    ObjectCameraAttributes* attributes;
    std::vector<Object*> objects;
    std::unique_ptr<Renderer> renderer;
};

// The same bookkeeping with standard containers: candidates skipped by size and when already queried, a pooled
// query and a box matrix per queried object, the occluded counts of objects left out dropped, then each result
// read into the counts.
struct Reference {
    explicit Reference(const Host& host) : objects(host.objects) {
        for (uint32_t i = 0; i < kObjects; ++i) pool.push_back(i + 1);
    }
    void Pass() {
        candidates.assign(objects.begin(), objects.end());
        ids.clear();
        matrices.clear();
        const float maxRadius = 9999.0f * 0.5f;
        for (Object* object : candidates) {
            if (object->GetBoundingSphere().radius > maxRadius || queried.count(object) != 0) continue;
            const uint32_t id = pool[queried.size()];
            queried.emplace(object, id);
            ids.push_back(id);
            const Box& box = object->GetBoundingBox();
            Matrix44 matrix;
            matrix.m[0] = box.max.x - box.min.x;
            matrix.m[5] = box.max.y - box.min.y;
            matrix.m[10] = box.max.z - box.min.z;
            matrix.m[12] = (box.min.x + box.max.x) * 0.5f;
            matrix.m[13] = (box.min.y + box.max.y) * 0.5f;
            matrix.m[14] = (box.min.z + box.max.z) * 0.5f;
            matrix.m[15] = 1.0f;
            matrices.push_back(matrix);
        }
        for (auto at = occluded.begin(); at != occluded.end();) {
            at = queried.count(at->first) == 0 ? occluded.erase(at) : std::next(at);
        }
        candidates.clear();
        for (const auto& entry : queried) {
            uint32_t samples = 0;
            if (!Answer(entry.second, &samples)) break;
            if (samples > 0) {
                occluded.erase(entry.first);
            } else {
                ++occluded[entry.first];
            }
        }
        queried.clear();
        benchmark::DoNotOptimize(occluded.size());
    }

    std::vector<Object*> objects;
    std::vector<Object*> candidates;
    std::vector<uint32_t> pool;
    std::vector<uint32_t> ids;
    std::vector<Matrix44> matrices;
    std::unordered_map<Object*, uint32_t> queried;
    std::unordered_map<Object*, uint32_t> occluded;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("occlusion batch issue and read", "1,000 objects",
                                         "std::unordered_map<Object*, uint32_t>", 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         // Both sides keep the same occluded objects.
                         host->Pass();
                         reference->Pass();
                         if (host->attributes->GetOccludedObjects().GetCount() != reference->occluded.size()) {
                             std::fprintf(stderr, "OcclusionBench: %u occluded against %zu\n",
                                          host->attributes->GetOccludedObjects().GetCount(),
                                          reference->occluded.size());
                         }
                         return PairedBench::MakeSides([host] { host->Pass(); }, [reference] { reference->Pass(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
