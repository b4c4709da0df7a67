// The terrain's vegetation layers on the recorded OpenGL device: which instances of a model layer are drawn and
// in which order, which sprite records a sprite layer hands the device, and the layers a pass skips.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

class RendererVegetation : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        ASSERT_TRUE(scene->CreateTerrain());
        terrain = scene->GetTerrain();
        steps.onStep = &RendererVegetation::OnStep;
        steps.onStepUser = this;
    }
    void TearDown() override {
        if (model != nullptr) model->Release();
        if (mesh != nullptr) mesh->Release();
        RendererFixture::TearDown();
    }
    // A layer of the kind with ten instances placed at x = 0, 10, ..., 90 (z = -20), at most four drawn.
    TerrainVegetationLayer* NewLayer(uint8_t kind, uint8_t flags = 0) {
        uint32_t index = 0;
        EXPECT_TRUE(terrain->AddVegetationLayer(index));
        TerrainVegetationLayer* layer = terrain->GetVegetationLayer(index);
        layer->Kind = kind;
        layer->Flags = flags;
        layer->MaxVisibleInstances = 4;
        ListInstances(*layer);
        return layer;
    }
    // The ten instances, farthest first, as the terrain's update would list them.
    static void ListInstances(TerrainVegetationLayer& layer) {
        layer.VisibleInstances.RemoveAll(false);
        for (uint32_t i = 0; i < 10; ++i) {
            TerrainVegetationLayer::VisibleInstance instance;
            instance.Transform.m[12] = 10.0f * static_cast<float>(i);
            instance.Transform.m[14] = -20.0f;
            instance.Color = 0xFFFFFFFFu;
            layer.VisibleInstances.Add(instance);
        }
    }
    // A model whose default object shows a one-subset box.
    ObjectModel* BoxModel() {
        if (model != nullptr) return model;
        model = KernelServices::GetObjectModelFactory()->CreateModel(kTypeShape);
        EXPECT_NE(model, nullptr);
        EXPECT_TRUE(model->CreateDefaultObject(kTypeShape));
        mesh = GFXMesh::Create();
        EXPECT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(mesh->AddSubset(), Vector3(1.0f, 1.0f, 1.0f),
                                                              Vector3(0.0f, 0.0f, 0.0f)));
        mesh->UpdateBoundingVolumes();
        EXPECT_TRUE(model->GetDefaultObject()->GetShapeAttributes()->SetMesh(mesh));
        return model;
    }
    static void OnStep(Renderer& renderer, Renderer::Step step, uint32_t, void* user) {
        if (step != Renderer::kStepDrawSubset) return;
        static_cast<RendererVegetation*>(user)->drawnAt.push_back(renderer.GetGraphicDevice()->GetWorldMatrix().m[12]);
    }
    std::vector<float> Draw(bool reflection = false) {
        drawnAt.clear();
        EXPECT_TRUE(renderer->Render(scene, true));  // sets the scene the pass draws
        // The frame's terrain update selected the instances of the chunks (none here): the test's are listed again.
        for (uint32_t l = 0; l < terrain->GetVegetationLayerCount(); ++l) ListInstances(*terrain->GetVegetationLayer(l));
        drawnAt.clear();
        renderer->SetReflectionPass(reflection);
        EXPECT_TRUE(device->BeginScene(1, 1, 1));
        EXPECT_TRUE(renderer->DrawVegetation(camera));
        device->EndScene();
        renderer->SetReflectionPass(false);
        return drawnAt;
    }

    StepRecorder steps;
    Terrain* terrain = nullptr;
    ObjectModel* model = nullptr;
    GFXMesh* mesh = nullptr;
    std::vector<float> drawnAt;  // the world x of each subset draw
};

TEST_F(RendererVegetation, ModelLayersDrawTheirLastInstancesLastFirst) {
    NewLayer(TerrainVegetationLayer::kKindModels)->SetModel(BoxModel());
    EXPECT_EQ(Draw(), (std::vector<float>{90.0f, 80.0f, 70.0f, 60.0f}));
}

TEST_F(RendererVegetation, HiddenLayersAndLayersLeftOutOfReflectionsDrawNothing) {
    NewLayer(TerrainVegetationLayer::kKindModels, TerrainVegetationLayer::kFlagHidden | TerrainVegetationLayer::kFlagInReflection)
        ->SetModel(BoxModel());
    EXPECT_TRUE(Draw().empty());
    EXPECT_TRUE(Draw(true).empty());
    NewLayer(TerrainVegetationLayer::kKindModels)->SetModel(BoxModel());
    EXPECT_EQ(Draw().size(), 4u);
    EXPECT_TRUE(Draw(true).empty());
}

TEST_F(RendererVegetation, SpriteLayersHandTheLastRecordsToTheSpriteDraw) {
    NewLayer(TerrainVegetationLayer::kKindSprites);
    Draw();
    GFXVertexBuffer* ring = device->GetUtilityVertexBuffer(GFXDevice::kSpriteQuadBuffer);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(ring->GetData(), nullptr);
    // Each sprite's corners lie half a unit either side of its instance's x, at the instances' z.
    std::set<int> placed;
    for (uint32_t v = 0; v < ring->GetVertexCount(); ++v) {
        Vector3 p;
        std::memcpy(&p, ring->GetData() + size_t(v) * ring->GetStride() + ring->GetComponentOffset(kGFXVertexPosition), 12);
        if (p.z == -20.0f) placed.insert(static_cast<int>((p.x + 5.0f) / 10.0f));
    }
    EXPECT_EQ(placed, (std::set<int>{6, 7, 8, 9}));
}

}  // namespace
