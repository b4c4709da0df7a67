// The renderer's particle and trail lists over 10,000 visible emitters scattered around a camera (BuildSfxLists:
// the fade, distance and side of each object, one item per emitter with live particles, sorted by priority,
// then back to front, then object), beside the same items built in a std::vector and sorted with std::sort in
// the same order.
#include <algorithm>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "BenchScatter.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kEmitters = 10000;

// The Kernel up on the NULL driver with a scene of 10,000 sfx objects, each with one emitter of 4 live particles
// of one of eight systems (eight priorities), all visible.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        scene = Memory::New<Scene>(kMemoryTagNone);
        camera = scene->CreateObject(kTypeCamera);
        scene->SetActiveCamera(camera);
        for (int i = 0; i < 8; ++i) {
            Resource* resource = nullptr;
            GFXParticleSystem::Create(&resource);
            systems.push_back(static_cast<GFXParticleSystem*>(resource));
            systems.back()->SetDrawPriority(static_cast<uint8_t>(100 + 10 * i));
        }
        renderer = std::make_unique<Renderer>();
        renderer->Render(scene, true);  // makes the scene the renderer's current one
        uint32_t seed = 11;
        for (int i = 0; i < kEmitters; ++i) {
            Object* object = scene->CreateObject(kTypeSfx);
            object->SetFlags(object->GetFlags() | kObjectVisible);
            GFXParticleSystemInstance* emitter = object->GetSfxAttributes()->AddParticleSystem(systems[i % 8]);
            emitter->AllocateParticles(4);
            object->GetTransform().SetTranslation(Scatter(seed), kGlobalSpace);
            object->GetTransform().Update();
            object->UpdateBoundingBox();
            emitter->SetLiveCountForTests(4);
            renderer->GetVisibleSfxObjectsForTests().Add(object);
        }
    }
    ~Host() {
        renderer.reset();
        scene->Release();
        for (GFXParticleSystem* system : systems) system->Release();
        kernel->Shutdown();
    }
    void Pass() {
        renderer->BuildSfxLists(camera);
        benchmark::DoNotOptimize(renderer->GetNearParticleList().GetCount());
    }

    Kernel* kernel;
    Scene* scene;
    Object* camera;
    std::vector<GFXParticleSystem*> systems;
    std::unique_ptr<Renderer> renderer;
};

// The same items with std::vector and std::sort: per object its fade, distance and emitters, then the sort.
struct Reference {
    explicit Reference(const Host& host) : camera(host.camera) {
        for (Object* object : host.renderer->GetVisibleSfxObjects()) objects.push_back(object);
    }
    void Pass() {
        items.clear();
        const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
        for (Object* object : objects) {
            const ObjectSfxAttributes* sfx = object->GetSfxAttributes();
            const float fade = Renderer::GetFadeFactor(object);
            if (fade <= 1e-6f) continue;
            const float distance = (object->GetBoundingSphere().center - eye).GetSquaredLength();
            for (uint32_t i = 0; i < sfx->GetParticleSystemCount(); ++i) {
                GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(i);
                if (emitter->GetLiveCount() == 0 || !(emitter->GetOpacity() > 1e-6f)) continue;
                Renderer::RenderItem item{};
                item.key = emitter->GetParticleSystem()->GetDrawPriority();
                item.object = object;
                item.drawable = emitter;
                item.distance = distance;
                item.fade = fade;
                items.push_back(item);
            }
        }
        std::sort(items.begin(), items.end(), [](const Renderer::RenderItem& a, const Renderer::RenderItem& b) {
            if (a.key != b.key) return a.key > b.key;
            if (a.distance != b.distance) return a.distance > b.distance;
            return std::less<const Object*>()(a.object, b.object);
        });
        benchmark::DoNotOptimize(items.size());
    }

    Object* camera;
    std::vector<Object*> objects;
    std::vector<Renderer::RenderItem> items;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("renderer particle and trail lists", "10,000 emitters", "std::sort", 1.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         // Both sides list the same items in the same order.
                         host->Pass();
                         reference->Pass();
                         const Array<Renderer::RenderItem>& listed = host->renderer->GetNearParticleList();
                         bool same = listed.GetCount() == reference->items.size();
                         for (uint32_t i = 0; same && i < listed.GetCount(); ++i) {
                             same = listed[i].object == reference->items[i].object;
                         }
                         if (!same) std::fprintf(stderr, "SfxListBench: the two sides list different items\n");
                         return PairedBench::MakeSides([host] { host->Pass(); }, [reference] { reference->Pass(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
