// The renderer's opaque and transparent geometry passes on the recorded OpenGL device: the device state every
// subset draw is made with (depth writes, fog flags, normal-map fade, specular override), where the occlusion
// queries are issued, and what the device holds after a pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;
using RenderingTestSupport::StepRecorder;

// The device state at one subset draw.
struct DrawState {
    Renderer::Step step;
    uint32_t which;  // 0 depth only, 1 colour, 2 outline
    bool depthWrite;
    // One flag per index that GetDrawFogFlag is asked for, 0 to 3, copied out because the device's
    // values belong to the current draw.
    uint8_t fog[4];
    float normalMapFade;
    // The device's colour override in slot 3, as a packed value whose low byte holds the weight; 0
    // when no override is set.
    uint32_t specularOverride;
    // Both stream pointers are borrowed and serve for identity checks; a test may release the
    // buffers once it has compared them.
    GFXVertexBuffer* colors;
    GFXVertexBuffer* lightmapCoordinates;
};

// Renders small scenes while a step callback copies the device state at each subset draw. The
// copies gather in draws and worlds over successive renders, so a test that renders again clears
// what it wants to count afresh. The fixture also holds one reference to each mesh and material it
// creates until TearDown.
class RendererGeometryPass : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        // The callback is a static function, so it finds the fixture again through the user
        // pointer set beside it.
        steps.onStep = &RendererGeometryPass::OnStep;
        steps.onStepUser = this;
    }
    void TearDown() override {
        // Gives back the references taken when the meshes and materials were created, before the
        // base fixture is torn down.
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        RendererFixture::TearDown();
    }

    // Makes a unit cube around the origin as eight corner vertices without an index buffer. Only
    // the positions are written. The mesh stays in meshes for TearDown, so callers must not
    // release the returned pointer.
    GFXMesh* NewCubeMesh(bool tangents = false) {
        GFXMesh* mesh = GFXMesh::Create();
        meshes.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 8,
                                            &vertices));
        EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
        for (uint32_t i = 0; i < 8; ++i) {
            // The three low bits of i choose the sign on x, y and z: i = 5 (binary 101) gives
            // (0.5, -0.5, 0.5).
            const Vector3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            // The position sits at the start of a vertex, so stepping by the stride passes over
            // the normal and texture coordinate.
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &p, sizeof(p));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        // Drops the local reference after the hand-over; from here the buffer lives on through the
        // subset's use of it.
        vertices->Release();
        if (tangents) {
            GFXVertexBuffer* tangentBuffer = nullptr;
            // Eight tangents to match the eight vertices. The buffer and the flag below are set
            // together so that the subset is marked as having tangents.
            EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatTangent, kGFXBufferUsageCPUOnly, 0, 8, &tangentBuffer));
            subset->SetTangentBuffer(tangentBuffer);
            subset->SetFlags(subset->GetFlags() | GFXMeshSubset::kFlagTangents);
            tangentBuffer->Release();
        }
        // The subset's box comes from the positions, so it is computed after they are written, and
        // the mesh's volumes are updated after its subset's box.
        subset->ComputeBoundingBox();
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    // The reference from Create is kept in materials for TearDown; the pointer returned is
    // borrowed.
    GFXMaterial* NewMaterial() {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&resource));
        materials.push_back(static_cast<GFXMaterial*>(resource));
        return materials.back();
    }
    // Places a visible shape in the scene. Without a mesh argument it gets a cube of its own, so
    // two such shapes share a material but no vertex buffer.
    Object* NewShape(const Vector3& position, GFXMaterial* material, GFXMesh* mesh = nullptr) {
        Object* object = scene->CreateObject(kTypeShape);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh != nullptr ? mesh : NewCubeMesh()));
        // The mesh must be set first, since the material goes on the instance that belongs to it.
        object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->GetTransform().Update();
        // Comes after the transform's update, because the box has to reflect the new position.
        object->UpdateBoundingBox();
        return object;
    }
    static GFXMeshInstance* Instance(Object* shape) { return shape->GetShapeAttributes()->GetMeshInstance(); }

    // Called by the renderer during a pass. It keeps two kinds of step, query issues and subset
    // draws, and ignores the rest.
    static void OnStep(Renderer& renderer, Renderer::Step step, uint32_t detail, void* user) {
        RendererGeometryPass* self = static_cast<RendererGeometryPass*>(user);
        if (step == Renderer::kStepIssueOcclusionQueries) {
            // A marker that records just the place of the queries in the order; its state fields
            // are blank. It adds nothing to worlds, so an index into draws need not match the same
            // index in worlds.
            self->draws.push_back(DrawState{step, 0, false, {}, 0.0f, 0, nullptr, nullptr});
            return;
        }
        if (step != Renderer::kStepDrawSubset) return;
        GFXDevice* device = renderer.GetGraphicDevice();
        DrawState state{step,
                        detail,
                        device->IsDepthWriteEnabled(),
                        {},
                        device->GetNormalMapFade(),
                        device->GetColorOverride(3),
                        device->GetCurrentVertexColorBuffer(),
                        device->GetLightmapCoordinates()};
        // The state is read here, inside the callback, because the next subset draw may change it.
        for (uint32_t i = 0; i < 4; ++i) state.fog[i] = device->GetDrawFogFlag(i);
        self->draws.push_back(state);
        self->worlds.push_back(device->GetWorldMatrix());
    }
    // The colour draws of the opaque pass, redrawn with the items' size factors replaced.
    std::vector<DrawState> RedrawOpaque(const std::vector<float>& sizes) {
        // This is the list left by the last Render, so a test must render before calling this. The
        // sizes are overwritten in place and stay changed until the list is filled again.
        Array<Renderer::RenderItem>& list = renderer->GetOpaqueList();
        EXPECT_EQ(list.GetCount(), sizes.size());
        // Bounded by both counts, because the EXPECT above reports a mismatch without stopping the
        // function.
        for (uint32_t i = 0; i < list.GetCount() && i < sizes.size(); ++i) list[i].size = sizes[i];
        draws.clear();
        // The pass is called directly here, outside Render, so it needs its own scene bracket.
        EXPECT_TRUE(device->BeginScene(1, 1, 1));
        renderer->DrawOpaqueSubsets(camera, false);
        device->EndScene();
        // Returned as a copy, so results from one call survive the clear in the next.
        return draws;
    }

    StepRecorder steps;
    std::vector<DrawState> draws;
    std::vector<Matrix44> worlds;  // the world matrix at each subset draw
    std::vector<GFXMesh*> meshes;
    std::vector<GFXMaterial*> materials;
};

TEST_F(RendererGeometryPass, QueriesFollowTheDynamicOccludersOrTheLastItem) {
    renderer->SetUseAutomaticRuntimeBatching(false);  // every occluder draws on its own
    GFXMaterial* material = NewMaterial();
    Object* occluder = NewShape(Vector3(0.0f, 0.0f, 0.0f), material);
    Instance(occluder)->SetMeshOptions(GFXMeshInstance::kMeshOptionDynamicOccluder);
    Object* second = NewShape(Vector3(0.0f, 0.0f, -3.0f), material);
    Instance(second)->SetMeshOptions(GFXMeshInstance::kMeshOptionDynamicOccluder);
    ASSERT_TRUE(renderer->Render(scene, true));
    std::vector<Renderer::Step> order;
    for (const DrawState& draw : draws) order.push_back(draw.step);
    // Both shapes are occluders, so no other item follows them and the queries are issued after
    // the last draw.
    EXPECT_EQ(order, (std::vector<Renderer::Step>{Renderer::kStepDrawSubset, Renderer::kStepDrawSubset,
                                                  Renderer::kStepIssueOcclusionQueries}));

    // A plain shape behind them: the queries come between the occluders and it.
    NewShape(Vector3(0.0f, 0.0f, -6.0f), material);
    // Drops the three steps of the first frame, which would otherwise precede those of the second.
    draws.clear();
    ASSERT_TRUE(renderer->Render(scene, true));
    order.clear();
    for (const DrawState& draw : draws) order.push_back(draw.step);
    EXPECT_EQ(order, (std::vector<Renderer::Step>{Renderer::kStepDrawSubset, Renderer::kStepDrawSubset,
                                                  Renderer::kStepIssueOcclusionQueries, Renderer::kStepDrawSubset}));
}

TEST_F(RendererGeometryPass, ScreenSizeFadesNormalMapsAndSpecularLight) {
    GFXMaterial* material = NewMaterial();
    material->SetNormalMapTexture(NewTexture());
    // The cube is built with tangents to go with the normal map, so that the item has a normal-map
    // fade to measure.
    NewShape(Vector3(0.0f, 0.0f, 0.0f), material, NewCubeMesh(true));
    ASSERT_TRUE(renderer->Render(scene, true));

    const std::vector<DrawState> fades = RedrawOpaque({0.04f});
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_NEAR(fades[0].normalMapFade, 0.5f, 1e-5f);
    // Between the specular sizes 0.02 and 0.05 the black override weighs (1 - 2/3) x 255.
    EXPECT_EQ(fades[0].specularOverride & ~0xFFu, 0u);
    // At size 0.04 the fraction is (0.04 - 0.02) / (0.05 - 0.02) = 2/3, so the weight is 255 / 3 =
    // 85; a difference of one allows for rounding.
    EXPECT_NEAR(static_cast<int>(fades[0].specularOverride & 0xFF), 85, 1);

    // Below the smaller specular size, 0.02, both fades are complete.
    const std::vector<DrawState> small = RedrawOpaque({0.01f});
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].normalMapFade, 1.0f);
    EXPECT_EQ(small[0].specularOverride, 0x000000FFu);  // black at factor 255

    // Above the larger specular size, 0.05, no override is set at all, which differs from a black
    // one with weight 0 only in meaning, as both read 0.
    const std::vector<DrawState> large = RedrawOpaque({0.06f});
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large[0].normalMapFade, 0.0f);
    EXPECT_EQ(large[0].specularOverride, 0u);  // neither fade
}

TEST_F(RendererGeometryPass, HeightFogAloneReachesOnlySubsetsBelowItsLevel) {
    scene->GetSettings().fogFlags = 0x2;  // height fog without distance fog
    scene->GetSettings().heightFogLevel = 0.0f;
    GFXMaterial* foggy = NewMaterial();
    foggy->SetFog(true);
    NewShape(Vector3(0.0f, 0.0f, 0.0f), foggy);  // its subset's box reaches y -0.5
    // The fog flags of the frame's one subset draw.
    auto fogOfTheDraw = [&]() {
        draws.clear();
        EXPECT_TRUE(renderer->Render(scene, true));
        for (const DrawState& draw : draws) {
            if (draw.step == Renderer::kStepDrawSubset) return std::vector<uint8_t>(draw.fog, draw.fog + 4);
        }
        ADD_FAILURE() << "nothing drawn";
        // An empty vector matches none of the expected four flags, so the comparison in the caller
        // fails as well.
        return std::vector<uint8_t>();
    };
    // The box's lowest point, y -0.5, lies below the level 0, so the height fog reaches the
    // subset.
    EXPECT_EQ(fogOfTheDraw(), (std::vector<uint8_t>{1, 1, 0, 0}));
    scene->GetSettings().heightFogLevel = -1.0f;
    // With the level at -1 the whole box, from -0.5 up, lies above it and all the flags go out.
    EXPECT_EQ(fogOfTheDraw(), (std::vector<uint8_t>{0, 0, 0, 0}));
    scene->GetSettings().fogFlags = 0x7;
    // The level is still -1, yet the flags are on: the height test rules fog out only when height
    // fog is used alone.
    EXPECT_EQ(fogOfTheDraw(), (std::vector<uint8_t>{1, 1, 1, 1}));
}

TEST_F(RendererGeometryPass, TransparentDrawsWriteDepthOnlyForMaterialsAskingForIt) {
    GFXMaterial* noDepth = NewMaterial();
    noDepth->SetDepthWrite(false);
    // Partial opacity is what puts both shapes in the transparent list, as the count below
    // confirms.
    noDepth->SetOpacity(128);
    GFXMaterial* depth = NewMaterial();
    depth->SetDepthWrite(true);
    depth->SetOpacity(128);
    NewShape(Vector3(0.0f, 0.0f, 0.0f), noDepth);
    NewShape(Vector3(0.0f, 0.0f, -4.0f), depth);
    // Counted after the shapes are made, so their references are included and any surplus after
    // the frame comes from rendering.
    const uint32_t references = noDepth->GetReferenceCount();
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_EQ(renderer->GetTransparentList().GetCount(), 2u);
    std::vector<DrawState> subsetDraws;
    for (const DrawState& draw : draws) {
        // Query markers are left out, so that back() is really the last subset draw.
        if (draw.step == Renderer::kStepDrawSubset) subsetDraws.push_back(draw);
    }
    // Back to front: the far item asks for depth writes (drawn depth first where the device can), the near one
    // is drawn last and never writes depth.
    ASSERT_GE(subsetDraws.size(), 2u);
    EXPECT_EQ(subsetDraws.back().which, 1u);
    EXPECT_FALSE(subsetDraws.back().depthWrite);
    bool farWrites = false;
    // Looks at all draws but the last, which is the near item's; the far item may take more than
    // one.
    for (size_t i = 0; i + 1 < subsetDraws.size(); ++i) farWrites = farWrites || subsetDraws[i].depthWrite;
    EXPECT_TRUE(farWrites);

    // The final reset leaves the device holding no stream and no material.
    EXPECT_EQ(device->GetCurrentVertexBuffer(), nullptr);
    EXPECT_EQ(device->GetCurrentIndexBuffer(), nullptr);
    EXPECT_EQ(device->GetCurrentMaterial(), nullptr);
    EXPECT_EQ(noDepth->GetReferenceCount(), references);
}

TEST_F(RendererGeometryPass, ColourAndLightmapStreamsShorterThanTheSubsetAreLeftOutOfTheDraw) {
    GFXMaterial* material = NewMaterial();
    Object* shape = NewShape(Vector3(0.0f, 0.0f, 0.0f), material);
    GFXMeshInstance* instance = Instance(shape);
    // The lightmap texture goes with the coordinate stream tested below.
    instance->SetLightmap(NewTexture());
    // The cube has 8 vertices: streams of 8 are drawn, streams of 4 (as a record may hold) would be read past.
    for (const uint32_t count : {8u, 4u}) {
        SCOPED_TRACE(count);
        GFXVertexBuffer* colors = nullptr;
        GFXVertexBuffer* coordinates = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageCPUOnly, 0, count, &colors));
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatTexCoord, kGFXBufferUsageCPUOnly, 0, count, &coordinates));
        ASSERT_TRUE(instance->SetSubsetVertexColorBuffer(0, colors));
        ASSERT_TRUE(instance->SetSubsetLightmapUVBuffer(0, coordinates));
        draws.clear();
        ASSERT_TRUE(renderer->Render(scene, true));
        bool drawn = false;
        for (const DrawState& draw : draws) {
            // Streams are checked on colour draws; depth-only and outline draws are skipped.
            if (draw.step != Renderer::kStepDrawSubset || draw.which != 1) continue;
            drawn = true;
            EXPECT_EQ(draw.colors, count == 8 ? colors : nullptr);
            EXPECT_EQ(draw.lightmapCoordinates, count == 8 ? coordinates : nullptr);
        }
        // Without this the test would pass when the loop above met no colour draw.
        EXPECT_TRUE(drawn);
        colors->Release();
        coordinates->Release();
    }
}

TEST_F(RendererGeometryPass, SmallNeighboursOfOneMaterialDrawOnceInWorldSpace) {
    GFXMaterial* material = NewMaterial();
    NewShape(Vector3(0.0f, 0.0f, 0.0f), material);
    NewShape(Vector3(2.0f, 0.0f, -3.0f), material);
    ASSERT_TRUE(renderer->Render(scene, true));
    // Two shapes but one recorded matrix, so a single subset draw covered both.
    ASSERT_EQ(worlds.size(), 1u);
    // The batched vertices are already in world space, so the draw must use the default matrix,
    // compared here byte for byte.
    EXPECT_EQ(std::memcmp(worlds[0].m, Matrix44().m, sizeof(worlds[0].m)), 0);
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr);  // the batch is emptied after its draw

    // Without runtime batching every item draws alone, placed by its own world matrix.
    renderer->SetUseAutomaticRuntimeBatching(false);
    draws.clear();
    worlds.clear();
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_EQ(worlds.size(), 2u);
    // Element 12 is the x translation. The farther shape, at x 2, is drawn second.
    EXPECT_EQ(worlds[1].m[12], 2.0f);
}

TEST_F(RendererGeometryPass, AProjectorLitItemEndsTheBatchRun) {
    GFXMaterial* material = NewMaterial();
    NewShape(Vector3(0.0f, 0.0f, 2.0f), material);
    NewShape(Vector3(0.0f, 0.0f, 0.0f), material);
    NewShape(Vector3(0.0f, 0.0f, -2.0f), material);
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_EQ(worlds.size(), 1u);  // the three in one batch

    // A projector reaching the middle item only: the batch takes it as its last member and the run ends there.
    Object* projector = scene->CreateObject(kTypeProjector);
    projector->SetFlags(projector->GetFlags() | kObjectVisible);
    ObjectProjectorAttributes* attributes = projector->GetProjectorAttributes();
    attributes->SetMapTexture(NewTexture());
    attributes->SetColor(0xFFFFFFC8u);
    attributes->SetMaxClipDistance(1.5f);
    // From z 0.8 a reach of 1.5 ends at z -0.7: past the middle cube, which spans 0.5 to -0.5, but
    // short of the far one, which begins at -1.5.
    projector->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.8f), kGlobalSpace);
    projector->GetTransform().Update();
    // The projection and then the box are brought up to date after the move, since both depend on
    // the projector's transform.
    attributes->UpdateProjection();
    projector->UpdateBoundingBox();
    worlds.clear();
    ASSERT_TRUE(renderer->Render(scene, true));
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_EQ(std::memcmp(worlds[0].m, Matrix44().m, sizeof(worlds[0].m)), 0);
    // Element 14 is the z translation: the far cube, left out of the ended run, is drawn with its
    // own matrix.
    EXPECT_EQ(worlds[1].m[14], -2.0f);
}

TEST_F(RendererGeometryPass, AnItemTheBatchRefusesIsDrawnAloneAfterTheBatch) {
    GFXMaterial* material = NewMaterial();
    // The middle cube's 33,000 indices would expand to more vertices than a batch holds.
    GFXMesh* expanding = NewCubeMesh();
    GFXIndexBuffer* indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, 33000, &indices));
    ASSERT_TRUE(indices->Lock(kLockModeWrite, 0, 0, 0));
    for (uint32_t i = 0; i < 33000; ++i) {
        // Indices cycle through 0 to 7, so however many there are, each names one of the cube's
        // eight vertices.
        const uint16_t index = static_cast<uint16_t>(i % 8);
        // Indices are two bytes wide, so index i starts at byte 2 * i.
        std::memcpy(indices->GetLockPointer() + 2 * i, &index, 2);
    }
    indices->Unlock();
    expanding->GetSubset(0)->SetIndexBuffer(indices);
    indices->Release();
    // The shapes differ in x so that the matrices recorded below tell which one was drawn, while z
    // sets their order.
    NewShape(Vector3(1.0f, 0.0f, 2.0f), material);
    NewShape(Vector3(2.0f, 0.0f, 0.0f), material, expanding);
    NewShape(Vector3(3.0f, 0.0f, -2.0f), material);

    ASSERT_TRUE(renderer->Render(scene, true));
    std::vector<float> xs;
    for (const Matrix44& world : worlds) xs.push_back(world.m[12]);
    // The first value is 0 and not 1 because the batch is drawn in world space, without the first
    // shape's translation.
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 2.0f, 3.0f}));  // the batch of the first, then the other two alone
}

}  // namespace
