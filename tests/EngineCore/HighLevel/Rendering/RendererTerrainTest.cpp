// The terrain's chunks on the recorded OpenGL device: which listed chunks the sector rows and the frustum let
// through, the level of detail, textures and texture-coordinate set-up each is drawn with, the terrain material
// of each pass, and the terrain's placed objects in the shadow lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

// Nine sectors of the box [-100, 100]^3: the root splits x at 0 into 1 (x > 0) and 2 (x < 0, a leaf); 1 splits
// y at 50 into 3 and 4 (y < 50, a leaf), 3 splits y at 75 into 5 and 6, 5 splits y at 90 into 7 and 8. Sector 4
// carries the visibility row g_row (two bytes); the others have none.
uint16_t g_row = 0;
bool ServeSectors(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    std::string bytes;
    auto raw = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    auto u16 = [&](uint16_t v) { raw(&v, 2); };
    auto u32 = [&](uint32_t v) { raw(&v, 4); };
    auto f32 = [&](float v) { raw(&v, 4); };
    u16(10), u16(0), f32(16), f32(16), f32(16);
    u32(9);
    const struct {
        int32_t parent, high, low;
        uint8_t axis;
        float split, x0, x1, y0, y1;
    } sectors[] = {{-1, 1, 2, 1, 0, -100, 100, -100, 100}, {0, 3, 4, 2, 50, 0, 100, -100, 100},
                   {0, -1, -1, 0, 0, -100, 0, -100, 100},  {1, 5, 6, 2, 75, 0, 100, 50, 100},
                   {1, -1, -1, 0, 0, 0, 100, -100, 50},    {3, 7, 8, 2, 90, 0, 100, 75, 100},
                   {3, -1, -1, 0, 0, 0, 100, 50, 75},      {5, -1, -1, 0, 0, 0, 100, 90, 100},
                   {5, -1, -1, 0, 0, 0, 100, 75, 90}};
    for (uint32_t i = 0; i < 9; ++i) {
        const auto& s = sectors[i];
        raw(&s.parent, 4), raw(&s.high, 4), raw(&s.low, 4), raw(&s.axis, 1), f32(s.split);
        u32(i == 4 ? 2 : 0);
        if (i == 4) u16(g_row);
        f32(s.x0), f32(s.y0), f32(-100), f32(s.x1), f32(s.y1), f32(100);
    }
    file.GetBuffer().AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
    totalSize = static_cast<uint32_t>(bytes.size());
    return true;
}

class RendererTerrain : public RendererFixture {
protected:
    // What the device held at one chunk subset's draw.
    struct Draw {
        float x = 0.0f;  // the world matrix's translation x
        GFXIndexBuffer* indices = nullptr;
        GFXTexture* effect = nullptr;
        uint8_t waveFlags = 0;
        float waves[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // scale u, v, offset u, v
        uint8_t lightmapTransformFlags = 0;
        bool perPixel = false;
        uint32_t lights = 0;  // in the device's active lists
    };

    void SetUp() override {
        RendererFixture::SetUp();
        steps.onStep = &RendererTerrain::OnStep;
        steps.onStepUser = this;
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        ASSERT_TRUE(GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(1.0f, 1.0f, 1.0f), Vector3()));
        // A coarser level below size factor 0.5.
        GFXIndexBuffer* coarse = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::CreateEmpty(&coarse));
        subset->AddLODIndexBuffer(coarse, 0.5f);
        coarse->Release();
        mesh->UpdateBoundingVolumes();
    }
    void TearDown() override {
        scene->DestroyTerrain();
        mesh->Release();
        RendererFixture::TearDown();
    }
    Terrain* NewTerrain() {
        listed.clear();
        EXPECT_TRUE(scene->CreateTerrain());
        return scene->GetTerrain();
    }
    // A chunk showing the box at the place, listed for drawing with the record's textures and coordinates.
    Object* AddChunk(const Vector3& place, Terrain::ChunkDrawRecord record = Terrain::ChunkDrawRecord()) {
        Terrain* terrain = scene->GetTerrain();
        TerrainChunk* chunk = TerrainTestChunks::AddChunk(*terrain, Box(place - Vector3(0.5f, 0.5f, 0.5f), place + Vector3(0.5f, 0.5f, 0.5f)), 2);
        EXPECT_NE(chunk, nullptr);
        chunk->SetMesh(mesh);
        Object* object = chunk->GetObject();
        object->GetTransform().SetTranslation(place, kGlobalSpace);
        object->GetTransform().Update();
        object->UpdateBoundingBox();
        record.ChunkIndex = terrain->GetChunkCount() - 1;
        EXPECT_TRUE(terrain->AddChunkDrawRecord(record));
        listed.push_back(record);
        return object;
    }
    // The frame's terrain update lists the chunk tree's nodes (none here): the test's records are listed again.
    void ListChunks() {
        Terrain* terrain = scene->GetTerrain();
        if (terrain == nullptr) return;
        terrain->ClearChunkDrawRecords();
        for (const Terrain::ChunkDrawRecord& record : listed) EXPECT_TRUE(terrain->AddChunkDrawRecord(record));
    }
    static void OnStep(Renderer& renderer, Renderer::Step step, uint32_t, void* user) {
        if (step != Renderer::kStepDrawSubset) return;
        GFXDevice* device = renderer.GetGraphicDevice();
        Draw draw;
        draw.x = device->GetWorldMatrix().m[12];
        draw.indices = device->GetCurrentIndexBuffer();
        const GFXMaterial* material = device->GetCurrentMaterial();
        if (material != nullptr) {
            draw.effect = material->GetEffectMap0Texture(0.0f);
            draw.perPixel = (material->GetFlags() & kMaterialFlagPerPixelLighting) != 0;
            if (const GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap0TexCoordModifier()) {
                draw.waveFlags = modifier->waveFlags;
                for (int i = 0; i < 4; ++i) draw.waves[i] = modifier->waves[i].Evaluate(0.0f);
            }
        }
        draw.lightmapTransformFlags = device->GetTextureTransformFlags();
        for (uint32_t list = 0; list < 6; ++list) draw.lights += device->GetActiveLights(list).GetCount();
        static_cast<RendererTerrain*>(user)->draws.push_back(draw);
    }
    // One scene pass sets the scene, frustum and sector marks; then the terrain alone is drawn.
    std::vector<Draw> DrawChunks(bool fullPass = true) {
        EXPECT_TRUE(renderer->Render(scene, true));
        ListChunks();
        draws.clear();
        EXPECT_TRUE(device->BeginScene(1, 1, 1));
        EXPECT_TRUE(renderer->DrawTerrain(camera, fullPass));
        renderer->EndTerrain();
        device->EndScene();
        return draws;
    }
    std::vector<float> DrawnAt(bool fullPass = true) {
        std::vector<float> xs;
        for (const Draw& draw : DrawChunks(fullPass)) xs.push_back(draw.x);
        return xs;
    }
    void MoveCamera(const Vector3& position) {
        camera->GetTransform().SetTranslation(position, kGlobalSpace);
        camera->GetTransform().Update();
    }

    StepRecorder steps;
    GFXMesh* mesh = nullptr;
    std::vector<Draw> draws;
    std::vector<Terrain::ChunkDrawRecord> listed;
};

TEST_F(RendererTerrain, SectorRowsAndTheFrustumChooseTheChunksDrawn) {
    EXPECT_TRUE(DrawnAt().empty());  // no terrain: nothing
    NewTerrain();
    g_row = 1u << 4;  // sector 4 sees itself only
    File::SetOpenFileCallback(ServeSectors, nullptr);
    File file;
    ASSERT_TRUE(file.OpenForLoad("sectors.bin", true));
    ASSERT_TRUE(scene->GetSectorManager()->Load(file, 29));
    file.Close();
    File::SetOpenFileCallback(nullptr, nullptr);

    Object* own = AddChunk(Vector3(3.0f, 0.0f, -20.0f));
    Object* hidden = AddChunk(Vector3(-3.0f, 0.0f, -20.0f));
    Object* behind = AddChunk(Vector3(3.0f, 0.0f, 40.0f));
    own->SetSector(4);
    hidden->SetSector(2);
    behind->SetSector(4);

    const struct {
        Vector3 eye;
        std::vector<float> drawn;
    } cases[] = {
        {Vector3(1.0f, 0.0f, 10.0f), {3.0f}},               // in sector 4: its row hides sector 2
        {Vector3(-1.0f, 0.0f, 10.0f), {3.0f, -3.0f}},       // in sector 2, which has no row
        {Vector3(1.0f, 0.0f, 150.0f), {3.0f, -3.0f, 3.0f}},  // outside every sector: the frustum alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eye.x + c.eye.z);
        MoveCamera(c.eye);
        EXPECT_EQ(DrawnAt(), c.drawn);
    }
}

TEST_F(RendererTerrain, AChunkSeenFromItsCentreDrawsItsFinestLevelAndAFarOneItsCoarsest) {
    NewTerrain();
    AddChunk(Vector3(0.0f, 0.0f, 10.0f));  // around the camera
    AddChunk(Vector3(0.0f, 0.0f, -200.0f));
    const std::vector<Draw> drawn = DrawChunks();
    ASSERT_EQ(drawn.size(), 2u);
    const GFXMeshSubset* subset = mesh->GetSubset(0);
    EXPECT_EQ(drawn[0].indices, subset->GetIndexBuffer());
    EXPECT_EQ(drawn[1].indices, subset->GetLOD(0).indexBuffer);
}

TEST_F(RendererTerrain, EachChunkTakesItsTexturesAndCoordinateTransform) {
    Terrain* terrain = NewTerrain();
    terrain->SetFlags(Terrain::kFlagChunkLightmapTransform);
    Terrain::ChunkDrawRecord plain;
    plain.EffectTexture = NewTexture(0xFF0000FFu);
    plain.LightmapTexture = NewTexture();
    plain.UVOffset = Vector2(0.25f, 0.5f);  // a scale u of 1 turns the coordinate transform off whatever the offsets
    Terrain::ChunkDrawRecord scaled;
    scaled.EffectTexture = NewTexture(0x00FF00FFu);
    scaled.UVOffset = Vector2(0.5f, 0.75f);
    scaled.UVScale = Vector2(4.0f, 2.0f);
    AddChunk(Vector3(-2.0f, 0.0f, -10.0f), scaled);
    AddChunk(Vector3(2.0f, 0.0f, -10.0f), plain);
    AddChunk(Vector3(0.0f, 0.0f, -10.0f), scaled);

    const std::vector<Draw> drawn = DrawChunks();
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].effect, scaled.EffectTexture);
        EXPECT_EQ(drawn[i].waveFlags, 0x0F);
        const float expected[4] = {4.0f, 2.0f, 0.5f, 0.75f};
        for (int w = 0; w < 4; ++w) EXPECT_EQ(drawn[i].waves[w], expected[w]);
        EXPECT_EQ(drawn[i].lightmapTransformFlags, 0u);  // no lightmap: the lightmap keeps its coordinates
    }
    EXPECT_EQ(drawn[1].effect, plain.EffectTexture);
    EXPECT_EQ(drawn[1].waveFlags, 0u);
    EXPECT_EQ(drawn[1].lightmapTransformFlags, 0x3u);  // offsets u and v; the scale is 1
    // The material keeps no chunk's textures, and the device no lightmap transform, after the pass.
    EXPECT_EQ(renderer->GetTerrainMaterial()->GetEffectMap0Texture(0.0f), nullptr);
    EXPECT_EQ(device->GetTextureTransformFlags(), 0u);
}

TEST_F(RendererTerrain, TheMaterialFollowsThePassAndTheTerrain) {
    Terrain* terrain = NewTerrain();
    terrain->GetStoredSettings().colors[2] = 0x123456FFu;
    terrain->SetTextureFilteringMode(3);
    AddChunk(Vector3(0.0f, 0.0f, -10.0f));
    GFXMaterial* material = renderer->GetTerrainMaterial();

    // Per-pixel lighting only in a full pass of a terrain that asks for it.
    const struct {
        bool fullPass;
        uint32_t flags;
        bool perPixel;
    } cases[] = {{true, Terrain::kFlagChunksPerPixelLit, true},
                 {false, Terrain::kFlagChunksPerPixelLit, false},
                 {true, 0, false}};
    for (const auto& c : cases) {
        terrain->SetFlags(c.flags);
        const std::vector<Draw> drawn = DrawChunks(c.fullPass);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].perPixel, c.perPixel);
    }
    EXPECT_EQ(material->GetDiffuseColor(), 0x123456FFu);
    EXPECT_EQ(material->GetMapFiltering(), 3u);
    EXPECT_EQ(material->GetShininess(), 127u);

    // A special pass lights the chunks with one grey directional light.
    renderer->SetPassMode(2);
    const std::vector<Draw> special = DrawChunks();
    ASSERT_EQ(special.size(), 1u);
    EXPECT_EQ(special[0].lights, 1u);
    EXPECT_EQ(material->GetDiffuseColor(), 0x444444FFu);
    EXPECT_EQ(device->GetAmbientColor(), 0x404044FFu);
    renderer->SetPassMode(0);
}

TEST_F(RendererTerrain, PlacedObjectsCastAlwaysAndReceiveWhenSeen) {
    Terrain* terrain = NewTerrain();
    Object* seen = scene->CreateObject(kTypeShape);
    Object* behind = scene->CreateObject(kTypeShape);
    Object* bare = scene->CreateObject(kTypeShape);  // no mesh: neither
    const Vector3 places[] = {Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 0.0f, 50.0f), Vector3(1.0f, 0.0f, -10.0f)};
    Object* objects[] = {seen, behind, bare};
    for (int i = 0; i < 3; ++i) {
        if (objects[i] != bare) {
            ASSERT_TRUE(objects[i]->GetShapeAttributes()->SetMesh(mesh));
        }
        objects[i]->GetTransform().SetTranslation(places[i], kGlobalSpace);
        objects[i]->GetTransform().Update();
        objects[i]->UpdateBoundingBox();
        ASSERT_TRUE(terrain->AddPlacedObject(objects[i]));
    }
    ShadowRenderer* shadows = renderer->GetShadowRenderer();
    ASSERT_NE(shadows, nullptr);
    ASSERT_TRUE(shadows->IsEnabled());

    const struct {
        uint32_t flags;
        std::vector<Object*> casters;
        std::vector<Object*> receivers;
    } cases[] = {
        {0, {}, {}},
        {Terrain::kFlagPlacedObjectsCastShadows, {seen, behind}, {}},
        {Terrain::kFlagPlacedObjectsReceiveShadows, {}, {seen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        terrain->SetFlags(c.flags);
        ASSERT_TRUE(renderer->Render(scene, true));
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
        renderer->CollectTerrainShadowObjects(camera);
        std::vector<Object*> casters;
        for (const ShadowRenderer::CasterEntry& entry : shadows->GetCasterEntries()) {
            casters.push_back(entry.object);
            EXPECT_EQ(entry.lightFlagSelect, 1u);
        }
        EXPECT_EQ(casters, c.casters);
        EXPECT_EQ(std::vector<Object*>(shadows->GetReceivers().begin(), shadows->GetReceivers().end()), c.receivers);
    }
}

}  // namespace
