// Occlusion culling with real hardware queries, under the test's own Xvfb with Mesa: whole renderer frames over a
// scene whose wall (a dynamic occluder filling the view) hides some boxes; the counts, the skipped objects and the
// queried ones as the frames leave them.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::StepRecorder;

class OcclusionXvfb : public GFXDeviceTestSupport::XvfbGLDeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        kernelDevice = Kernel::GetInstance()->GetGraphicDevice();
        XvfbGLDeviceTest::SetUp();
        ASSERT_TRUE(m_device->GetCaps().hasOcclusionQueries);
        scene = Memory::New<Scene>(kMemoryTagNone);
        scene->GetSettings().backgroundColor = 0x000000FFu;
        camera = scene->CreateObject(kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kGlobalSpace);
        camera->GetTransform().Update();
        camera->GetCameraAttributes()->SetDistances(0.1f, 100.0f);
        scene->SetActiveCamera(camera);
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        material = static_cast<GFXMaterial*>(resource);
        renderer = std::make_unique<Renderer>();
        manager = renderer->GetOcclusionQueryManager();
        attributes = camera->GetCameraAttributes();
        // A wall filling the view at z = 0, drawn before the queries.
        wall = Box(Vector3(40.0f, 40.0f, 0.5f), Vector3(0.0f, 0.0f, 0.0f));
        Instance(wall)->SetMeshOptions(GFXMeshInstance::kMeshOptionDynamicOccluder);
    }
    void TearDown() override {
        renderer.reset();
        if (scene != nullptr) scene->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
        if (material != nullptr) material->Release();
        XvfbGLDeviceTest::TearDown();
        Kernel::GetInstance()->SetGraphicDeviceForTests(kernelDevice);
        Kernel::GetInstance()->Shutdown();
    }

    static GFXMeshInstance* Instance(Object* shape) { return shape->GetShapeAttributes()->GetMeshInstance(); }
    // A visible box shape of the size at the position.
    Object* Box(const Vector3& size, const Vector3& position) {
        GFXMesh* mesh = GFXMesh::Create();
        meshes.push_back(mesh);
        EXPECT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(mesh->AddSubset(), size, Vector3(0.0f, 0.0f, 0.0f)));
        mesh->UpdateBoundingVolumes();
        Object* object = scene->CreateObject(kTypeShape);
        object->SetFlags(object->GetFlags() | kObjectVisible);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        Instance(object)->SetSubsetMaterial(0, material);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->GetTransform().Update();
        object->UpdateBoundingBox();
        return object;
    }
    static void Show(Object* object, bool shown) {
        object->SetFlags(shown ? object->GetFlags() | kObjectVisible : object->GetFlags() & ~kObjectVisible);
    }
    // One frame, finished on the server, so that the queries it issued have their results.
    void Frame() {
        ASSERT_TRUE(renderer->Render(scene, true));
        ASSERT_TRUE(m_device->Present());
        g_gl.glFinish();
    }
    bool Drawn(const Object* object) const {
        for (const Object* at : renderer->GetVisibleShapeObjects()) {
            if (at == object) return true;
        }
        return false;
    }
    // The object's consecutive occluded batches (0: not in the table).
    uint32_t Count(const Object* object) {
        uint32_t index = 0;
        PointerHashTable<uint32_t, kMemoryTagObjects>& table = attributes->GetOccludedObjects();
        return table.GetCount() != 0 && table.Find(object, index) ? table.GetValueAt(index) : 0;
    }
    bool Queried(const Object* object) {
        uint32_t index = 0;
        PointerHashTable<uint32_t, kMemoryTagObjects>& table = attributes->GetQueriedObjects();
        return table.GetCount() != 0 && table.Find(object, index);
    }
    // The samples the object's query of the last batch drew.
    uint32_t Samples(const Object* object) {
        uint32_t index = 0;
        PointerHashTable<uint32_t, kMemoryTagObjects>& table = attributes->GetQueriedObjects();
        EXPECT_TRUE(table.Find(object, index));
        uint32_t samples = 0xFFFFFFFFu;
        EXPECT_TRUE(m_device->GetOcclusionQueryResult(table.GetValueAt(index), &samples));
        return samples;
    }

    GFXDevice* kernelDevice = nullptr;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    Object* wall = nullptr;
    GFXMaterial* material = nullptr;
    std::vector<GFXMesh*> meshes;
    std::unique_ptr<Renderer> renderer;
    OcclusionQueryManager* manager = nullptr;
    ObjectCameraAttributes* attributes = nullptr;
};

TEST_F(OcclusionXvfb, ABoxBehindTheFullScreenWallDrawsNoSampleAndOneInFrontDraws) {
    Object* behind = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, -5.0f));
    Object* front = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 5.0f));
    Frame();
    EXPECT_FALSE(Queried(wall));  // occluders are drawn, not queried
    EXPECT_EQ(Samples(behind), 0u);
    EXPECT_GT(Samples(front), 0u);
}

TEST_F(OcclusionXvfb, AnObjectIsSkippedAfterTwoOccludedBatchesUntilABatchSeesItsBox) {
    Object* behind = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, -5.0f));
    Frame();  // first batch issued
    EXPECT_TRUE(Drawn(behind));
    Frame();  // found occluded once: still drawn
    EXPECT_EQ(Count(behind), 1u);
    EXPECT_TRUE(Drawn(behind));
    Frame();  // twice: skipped
    EXPECT_EQ(Count(behind), 2u);
    EXPECT_FALSE(Drawn(behind));
    Frame();
    EXPECT_FALSE(Drawn(behind));

    Show(wall, false);
    Frame();  // the batch read was issued behind the wall; this frame's batch sees the box
    EXPECT_FALSE(Drawn(behind));
    Frame();
    EXPECT_EQ(Count(behind), 0u);
    EXPECT_TRUE(Drawn(behind));
}

TEST_F(OcclusionXvfb, AnObjectNotOfferedLosesItsCountAndTurningCullingOffEmptiesTheTable) {
    Object* first = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, 0.0f, -5.0f));
    Object* second = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 0.0f, -5.0f));
    Frame();
    Frame();
    ASSERT_EQ(Count(first), 1u);
    ASSERT_EQ(Count(second), 1u);
    Show(first, false);
    Frame();  // first is not offered: the batch drops its count
    EXPECT_EQ(Count(first), 0u);
    EXPECT_EQ(Count(second), 2u);
    EXPECT_FALSE(Drawn(second));

    manager->SetEnabled(false);
    Frame();
    EXPECT_EQ(attributes->GetOccludedObjects().GetCount(), 0u);
    EXPECT_TRUE(Drawn(second));
}

TEST_F(OcclusionXvfb, OnlyObjectsWithinHalfTheMaximumSizeAreQueriedAndEachOnlyOnce) {
    GFXDeviceCaps caps = m_device->GetCaps();
    caps.shufflesOcclusionCandidates = 0;  // the candidates' order is the test's
    m_device->SetCapsForTests(caps);
    Show(wall, false);
    scene->GetSettings().potentiallyOccludedObjectMaxSize = 10.0f;
    Object* five = Box(Vector3(6.0f, 8.0f, 0.0f), Vector3(0.0f, 0.0f, -5.0f));      // radius 5
    Object* larger = Box(Vector3(10.02f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, -5.0f));  // radius 5.01
    Object* small = Box(Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, -1.0f, -5.0f));
    ASSERT_EQ(five->GetBoundingSphere().radius, 5.0f);
    ASSERT_GT(larger->GetBoundingSphere().radius, 5.0f);
    // The radius-5 box is offered a second time just before the batch is issued, ahead of the others.
    StepRecorder steps;
    struct Twice {
        ObjectCameraAttributes* attributes;
        Object* object;
    } twice{attributes, five};
    steps.onStep = [](Renderer&, Renderer::Step step, uint32_t, void* user) {
        if (step != Renderer::kStepIssueOcclusionQueries) return;
        Twice* t = static_cast<Twice*>(user);
        Array<Object*, kMemoryTagObjects>& candidates = t->attributes->GetOcclusionCandidates();
        candidates.InsertAt(0, t->object);
        candidates.InsertAt(0, t->object);
    };
    steps.onStepUser = &twice;
    Frame();
    EXPECT_TRUE(Queried(five));
    EXPECT_FALSE(Queried(larger));
    EXPECT_TRUE(Queried(small));
    EXPECT_EQ(attributes->GetQueriedObjects().GetCount(), 2u);
    EXPECT_EQ(attributes->GetOcclusionQueryPool().GetCount(), 2u);
}

}  // namespace
