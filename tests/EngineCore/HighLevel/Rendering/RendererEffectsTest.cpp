// The particle and trail lists over the recording GL library: their order, the ocean split, what faded and empty
// instances list and stamp, the particle switch, and the low-resolution buffer with its composites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;

class RendererEffects : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        GFXRenderable::SetEngineTimeForTests(&now);
        ASSERT_TRUE(renderer->Render(scene, true));  // the current scene, the camera's matrices
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    }
    void TearDown() override {
        GFXParticleSystem::SetParticlesEnabled(true);
        GFXRenderable::SetEngineTimeForTests(nullptr);
        for (GFXParticleSystem* system : systems) system->Release();
        for (GFXPolygonTrail* trail : trails) trail->Release();
        RendererFixture::TearDown();
    }

    // A visible sfx object at the position with one emitter per entry of `emitters` (its place in the object,
    // its system's priority and flags), each with `live` particles.
    struct EmitterSetup {
        Vector3 place;
        uint8_t priority = 127;
        uint32_t flags = 0;
    };
    Object* NewEffect(const Vector3& position, std::vector<EmitterSetup> emitters, uint16_t live = 4) {
        Object* object = scene->CreateObject(kTypeSfx);
        ObjectSfxAttributes* sfx = object->GetSfxAttributes();
        for (const EmitterSetup& setup : emitters) {
            GFXParticleSystem* system = NewSystem(setup.priority, setup.flags);
            GFXParticleSystemInstance* emitter = sfx->AddParticleSystem(system);
            emitter->SetPosition(setup.place);
            EXPECT_TRUE(emitter->AllocateParticles(8));
        }
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->GetTransform().Update();
        object->UpdateBoundingBox();
        for (uint32_t i = 0; i < sfx->GetParticleSystemCount(); ++i) sfx->GetParticleSystemAt(i)->SetLiveCountForTests(live);
        renderer->GetVisibleSfxObjectsForTests().Add(object);
        return object;
    }
    Object* NewEmitter(const Vector3& position, uint8_t priority = 127, uint32_t flags = 0) {
        return NewEffect(position, {{Vector3(), priority, flags}});
    }
    GFXParticleSystem* NewSystem(uint8_t priority, uint32_t flags) {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXParticleSystem::Create(&resource));
        GFXParticleSystem* system = static_cast<GFXParticleSystem*>(resource);
        system->SetDrawPriority(priority);
        system->SetSystemFlag(flags, true);
        systems.push_back(system);
        return system;
    }
    // A trail instance with `points` live points on the object.
    GFXPolygonTrailInstance* AddTrail(Object* object, uint16_t points = 2) {
        GFXPolygonTrail* trail = Memory::New<GFXPolygonTrail>(kMemoryTagTrails);
        trail->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
        trails.push_back(trail);
        GFXPolygonTrailInstance* instance = object->GetSfxAttributes()->AddPolygonTrail(trail);
        EXPECT_TRUE(instance->AllocatePoints());
        instance->SetLiveRangeForTests(0, points);
        return instance;
    }
    static GFXParticleSystemInstance* Emitter(Object* object, uint32_t index = 0) {
        return object->GetSfxAttributes()->GetParticleSystemAt(index);
    }
    static std::vector<Object*> Objects(const Array<Renderer::RenderItem>& list) {
        std::vector<Object*> objects;
        for (const Renderer::RenderItem& item : list) objects.push_back(item.object);
        return objects;
    }
    void Build() { renderer->BuildSfxLists(camera); }
    // The low-resolution buffer made ahead, so that the calls recorded next are the draws' own.
    void EnableLowResolution(bool soft) {
        ASSERT_NE(device->GetRenderTarget()->GetLowResolutionFBO(), 0u);
        GFXDeviceCaps caps = device->GetCaps();
        caps.supportsLowResolutionParticles = 1;
        device->SetCapsForTests(caps);
        renderer->SetUseSoftParticles(soft);
        renderer->SetUseLowResolutionParticles(true);
    }
    // The frame buffer binds since the last clear, in order: the low-resolution buffer's, or 0 for any other.
    std::vector<uint32_t> Binds() const {
        const uint32_t low = device->GetRenderTarget()->GetLowResolutionFBO();
        std::vector<uint32_t> binds;
        for (const std::string& call : gl->gl.CallsNamed("glBindFramebufferEXT")) {
            const bool toLow = call.find(", " + std::to_string(low) + ")") != std::string::npos;
            binds.push_back(toLow ? low : 0u);
        }
        return binds;
    }

    float now = 1.0f;
    std::vector<GFXParticleSystem*> systems;
    std::vector<GFXPolygonTrail*> trails;
};

TEST_F(RendererEffects, PriorityComesFirstThenDistanceBackToFront) {
    Object* nearHigh = NewEmitter(Vector3(0.0f, 0.0f, 8.0f), 200);
    Object* middle = NewEmitter(Vector3(0.0f, 0.0f, 0.0f));
    Object* farthest = NewEmitter(Vector3(0.0f, 0.0f, -20.0f));
    Object* nearest = NewEmitter(Vector3(0.0f, 0.0f, 5.0f));
    Object* low = NewEmitter(Vector3(0.0f, 0.0f, -50.0f), 10);
    Build();
    EXPECT_EQ(Objects(renderer->GetNearParticleList()),
              (std::vector<Object*>{nearHigh, farthest, middle, nearest, low}));
    EXPECT_TRUE(renderer->GetFarParticleList().IsEmpty());

    // Equal items compare equal; the address decides between objects at the same distance.
    const Renderer::RenderItem& a = renderer->GetNearParticleList()[1];
    EXPECT_EQ(Renderer::CompareParticleItems(a, a), 0);
    Renderer::RenderItem b = a;
    b.object = a.object + 1;
    EXPECT_LT(Renderer::CompareParticleItems(a, b), 0);
    EXPECT_GT(Renderer::CompareTrailItems(b, a), 0);

    // The lists keep their storage from one build to the next.
    const Renderer::RenderItem* storage = renderer->GetNearParticleList().GetItems();
    Build();
    EXPECT_EQ(renderer->GetNearParticleList().GetItems(), storage);
    EXPECT_EQ(renderer->GetNearParticleList().GetCount(), 5u);
}

// Many emitters of three priorities in pairs on either side of the eye (whole-number offsets, so the two of a
// pair lie at exactly the same distance): the list follows CompareParticleItems from each item to the next.
TEST_F(RendererEffects, ManyItemsFollowTheComparisonWithTiesOnTheAddress) {
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    uint32_t seed = 7;
    auto whole = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed >> 27) - 16);
    };
    const uint8_t priorities[3] = {10, 127, 200};
    for (int i = 0; i < 24; ++i) {
        const Vector3 offset(whole(), whole(), whole());
        NewEmitter(eye + offset, priorities[i % 3]);
        NewEmitter(eye - offset, priorities[i % 3]);
    }
    Build();
    const Array<Renderer::RenderItem>& list = renderer->GetNearParticleList();
    ASSERT_EQ(list.GetCount(), 48u);
    for (uint32_t i = 1; i < list.GetCount(); ++i) {
        EXPECT_LT(Renderer::CompareParticleItems(list[i - 1], list[i]), 0) << "item " << i;
    }
}

TEST_F(RendererEffects, TheOceanSplitsTheListsOnlyWhenItRefractsTheFrameBuffer) {
    Object* below = NewEmitter(Vector3(0.0f, -5.0f, 0.0f));
    Object* above = NewEmitter(Vector3(0.0f, 3.0f, 0.0f));
    AddTrail(below);
    AddTrail(above);
    auto near = [&] { return Objects(renderer->GetNearParticleList()).size() + Objects(renderer->GetNearTrailList()).size(); };

    Build();  // no ocean
    EXPECT_EQ(near(), 4u);
    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    scene->GetOceanSettings().position = Vector3(0.0f, -1.0f, 0.0f);
    Build();  // an ocean refracting its own map
    EXPECT_EQ(near(), 4u);

    // Refracting the frame buffer, the camera above the mean height: what lies below goes to the far lists.
    scene->GetOceanSettings().flags |= 0x2;
    Build();
    EXPECT_EQ(Objects(renderer->GetFarParticleList()), std::vector<Object*>{below});
    EXPECT_EQ(Objects(renderer->GetFarTrailList()), std::vector<Object*>{below});
    EXPECT_EQ(Objects(renderer->GetNearParticleList()), std::vector<Object*>{above});
    EXPECT_EQ(renderer->GetFarTrailList()[0].key, 127);

    // The camera below it: what lies above is far.
    camera->GetTransform().SetTranslation(Vector3(0.0f, -10.0f, 10.0f), kGlobalSpace);
    camera->GetTransform().Update();
    Build();
    EXPECT_EQ(Objects(renderer->GetFarParticleList()), std::vector<Object*>{above});
    EXPECT_EQ(Objects(renderer->GetNearParticleList()), std::vector<Object*>{below});
}

TEST_F(RendererEffects, FadedObjectsListNothingAndEmptyInstancesAreStampedButNotListed) {
    Object* faded = NewEmitter(Vector3(0.0f, 0.0f, 0.0f));
    GFXPolygonTrailInstance* fadedTrail = AddTrail(faded);
    faded->SetFlags(faded->GetFlags() | kObjectDistanceClipping);
    faded->SetClippingFadeTime(0.0f);
    faded->SetClippingDistances(0.0f, 1.0f);
    faded->UpdateDistanceFactor(10.0f, 0.0f);
    ASSERT_EQ(Renderer::GetFadeFactor(faded), 0.0f);
    Object* empty = NewEffect(Vector3(1.0f, 0.0f, 0.0f), {{Vector3()}}, 0);
    GFXPolygonTrailInstance* emptyTrail = AddTrail(empty, 0);
    Object* transparent = NewEmitter(Vector3(2.0f, 0.0f, 0.0f));
    Emitter(transparent)->SetOpacity(0.0f);

    now = 7.0f;
    Build();
    EXPECT_TRUE(renderer->GetNearParticleList().IsEmpty());
    EXPECT_TRUE(renderer->GetNearTrailList().IsEmpty());
    EXPECT_EQ(Emitter(faded)->GetTimeStamp(), 1.0f);
    EXPECT_EQ(fadedTrail->GetTimeStamp(), 1.0f);
    EXPECT_EQ(Emitter(empty)->GetTimeStamp(), 7.0f);
    EXPECT_EQ(emptyTrail->GetTimeStamp(), 7.0f);
    EXPECT_EQ(Emitter(transparent)->GetTimeStamp(), 7.0f);
}

TEST_F(RendererEffects, WithParticlesOffTrailsStillDraw) {
    Object* object = NewEmitter(Vector3(0.0f, 0.0f, 0.0f));
    AddTrail(object);
    Build();
    GFXParticleSystem::SetParticlesEnabled(false);
    gl->gl.ClearCalls();
    now = 3.0f;
    EXPECT_TRUE(renderer->DrawNearEffects(camera, true));
    EXPECT_EQ(Emitter(object)->GetTimeStamp(), 1.0f);  // not drawn
    EXPECT_EQ(object->GetSfxAttributes()->GetPolygonTrailAt(0)->GetTimeStamp(), 3.0f);
    EXPECT_EQ(device->GetUtilityNextVertex(GFXDevice::kTrailBuffer), 4u);  // two points, two vertices each

    GFXParticleSystem::SetParticlesEnabled(true);
    EXPECT_TRUE(renderer->DrawNearEffects(camera, true));
    EXPECT_EQ(Emitter(object)->GetTimeStamp(), 3.0f);
}

TEST_F(RendererEffects, LowResolutionRunsReopenTheBufferAtEachChangeAndCompositeWhatTheyCover) {
    EnableLowResolution(true);
    // Two low-resolution emitters first (the object's box spans both), then one at full resolution, then one
    // low-resolution emitter whose box reaches behind the camera.
    NewEffect(Vector3(0.0f, 0.0f, 0.0f), {{Vector3(-2.0f, -1.0f, 0.0f), 200}, {Vector3(2.0f, 1.0f, 0.0f), 190}});
    NewEmitter(Vector3(0.0f, 0.0f, 0.0f), 150, GFXParticleSystem::kFlagFullResolution);
    NewEffect(Vector3(0.0f, 0.0f, 5.0f), {{Vector3(0.0f, 0.0f, -5.0f), 100}, {Vector3(0.0f, 0.0f, 10.0f), 100,
                                                                                GFXParticleSystem::kFlagFullResolution}});
    Build();
    ASSERT_EQ(renderer->GetNearParticleList().GetCount(), 5u);
    gl->gl.ClearCalls();
    EXPECT_TRUE(renderer->DrawParticleList(renderer->GetNearParticleList(), camera, true));
    const uint32_t low = device->GetRenderTarget()->GetLowResolutionFBO();
    ASSERT_NE(low, 0u);
    // Low, back to the window, full, low again, back, full (the last emitter).
    EXPECT_EQ(Binds(), (std::vector<uint32_t>{low, 0u, low, 0u}));

    // Each composite (a quad of four vertices drawn from the buffer's texture) is scissored to the rectangle of
    // its run: the first covers a middle part of the 64 x 48 window, the second, reaching behind the camera, all
    // of it.
    std::vector<std::string> composites;
    std::string scissor;
    for (const std::string& call : gl->gl.Calls()) {
        if (call.rfind("glScissor(", 0) == 0) scissor = call;
        if (call == GLTestSupport::GLCall("glDrawArrays", 6, 0, 4)) composites.push_back(scissor);
    }
    ASSERT_EQ(composites.size(), 2u);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(composites[0].c_str(), "glScissor(%d, %d, %d, %d)", &x, &y, &w, &h), 4) << composites[0];
    EXPECT_TRUE(x > 0 && y > 0 && w > 0 && h > 0 && x + w < 64 && y + h < 48) << composites[0];
    EXPECT_EQ(composites[1], GLTestSupport::GLCall("glScissor", 0, 0, 64, 48));
}

TEST_F(RendererEffects, LowResolutionWithoutSoftParticlesDrawsAtFullResolution) {
    EnableLowResolution(false);
    NewEmitter(Vector3(0.0f, 0.0f, 0.0f));
    Build();
    gl->gl.ClearCalls();
    now = 2.0f;
    EXPECT_TRUE(renderer->DrawFarEffects(camera, true));  // nothing far
    EXPECT_TRUE(renderer->DrawNearEffects(camera, true));
    EXPECT_TRUE(Binds().empty());
    EXPECT_EQ(Emitter(renderer->GetNearParticleList()[0].object)->GetTimeStamp(), now);  // drawn
}

}  // namespace
