// The renderer object (its defaults, lists and owned renderers, and a renderer whose allocations all failed),
// and its camera set-up and visibility tests: sectors, the bounding sphere's edge, boxes under a transform,
// the screen rotation of main views, render maps and reflections, and billboards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/ReflectorRenderer.h"
#include "EngineCore/HighLevel/Rendering/RendererScreenOverlay.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;

using RendererObject = RendererFixture;
using RendererVisibility = RendererFixture;

// Pointers that are read through right after their check use ASSERT_NE, which ends the test at
// once on null; EXPECT_NE would carry on and dereference the null pointer.
TEST_F(RendererObject, AFreshRendererHasItsDefaultsItsResourcesAndItsRenderers) {
    EXPECT_TRUE(renderer->GetUseAutomaticRuntimeBatching());
    EXPECT_FALSE(renderer->GetUseSoftParticles());
    EXPECT_FALSE(renderer->GetUseLowResolutionParticles());
    EXPECT_EQ(renderer->GetDefaultClearColor(), 255u);
    EXPECT_EQ(renderer->GetPassMode(), 0);
    EXPECT_EQ(renderer->GetGraphicDevice(), device);

    ASSERT_NE(renderer->GetMissingMaterial(), nullptr);
    // Colours are packed with alpha in the lowest byte, so 0xFF00FFFF is full red, no green and
    // full blue at full alpha: a magenta that stands out wherever a material is missing.
    EXPECT_EQ(renderer->GetMissingMaterial()->GetEmissiveColor(), 0xFF00FFFFu);
    GFXMaterial* sky = renderer->GetSkyBoxMaterial();
    ASSERT_NE(sky, nullptr);
    // The masked value is 0 only when both bits are off. A sky that wrote depth could hide
    // geometry drawn after it, and fog would tint it.
    EXPECT_EQ(sky->GetFlags() & (kMaterialFlagDepthWrite | kMaterialFlagFog), 0u);
    EXPECT_NE(sky->GetFlags() & kMaterialFlagTwoSided, 0u);
    for (GFXMaterial* material : {renderer->GetBlackMaterial(), renderer->GetOverrideMaterial(),
                                  renderer->GetTerrainMaterial(), renderer->GetOceanMaterial()}) {
        EXPECT_NE(material, nullptr);
    }
    ASSERT_NE(renderer->GetSkyBoxMesh(), nullptr);
    EXPECT_EQ(renderer->GetSkyBoxMesh()->GetSubsetCount(), 6u);

    ASSERT_NE(renderer->GetScreenOverlay(), nullptr);
    EXPECT_EQ(renderer->GetScreenOverlay()->GetMode(), 0u);
    EXPECT_EQ(renderer->GetScreenOverlay()->GetBarMode(), 0u);
    EXPECT_EQ(renderer->GetScreenOverlay()->GetOpacity(), 0.0f);
    EXPECT_EQ(renderer->GetScreenOverlay()->GetRenderer(), renderer.get());
    ASSERT_NE(renderer->GetShadowRenderer(), nullptr);
    EXPECT_EQ(renderer->GetShadowRenderer()->GetRenderer(), renderer.get());
    EXPECT_NE(renderer->GetShadowRenderer()->GetCasterMaterial(), nullptr);
    EXPECT_EQ(renderer->GetHUDRenderer()->GetRenderer(), renderer.get());
    EXPECT_EQ(renderer->GetReflectorRenderer()->GetRenderer(), renderer.get());
    OcclusionQueryManager* occlusion = renderer->GetOcclusionQueryManager();
    EXPECT_EQ(occlusion->GetRenderer(), renderer.get());
    EXPECT_TRUE(occlusion->IsEnabled());
    EXPECT_EQ(occlusion->GetOccludedBatchThreshold(), 1u);
    EXPECT_EQ(occlusion->GetPotentiallyOccludedObjectMaxSize(), 9999.0f);

    // Six lists take 128 items each without growing.
    Array<Renderer::RenderItem>* const lists[] = {
        &renderer->GetOpaqueList(),      &renderer->GetTransparentList(), &renderer->GetFarParticleList(),
        &renderer->GetNearParticleList(), &renderer->GetFarTrailList(),    &renderer->GetNearTrailList()};
    // Comparing the storage pointer before and after the fill shows that no Add reallocated:
    // growing would normally move the items to another block. The zeroed items hold no real
    // objects, and this test draws no frame that could use them.
    for (Array<Renderer::RenderItem>* list : lists) {
        const Renderer::RenderItem* storage = list->GetItems();
        ASSERT_NE(storage, nullptr);
        Renderer::RenderItem item;
        std::memset(&item, 0, sizeof(item));
        for (uint32_t i = 0; i < Renderer::kListReserve; ++i) ASSERT_NE(list->Add(item), Array<Renderer::RenderItem>::kInvalidIndex);
        EXPECT_EQ(list->GetItems(), storage);
    }
}

// Covers construction under memory failure, the null getters that result, a frame drawn in that
// state, and destruction. Code that uses the renderer's parts therefore has to cope with each of
// the ones checked here being null.
TEST_F(RendererObject, ARendererWhoseAllocationsFailedHasNoRenderersAndIsDestroyedCleanly) {
    renderer.reset();
    // The count only has to outlast the constructor's allocations. Setting it back to 0 straight
    // after construction matters, because the texture and the frame below need working
    // allocations.
    Memory::FailNextAllocations(100000);
    std::unique_ptr<Renderer> bare = std::make_unique<Renderer>();
    Memory::FailNextAllocations(0);
    EXPECT_EQ(bare->GetScreenOverlay(), nullptr);
    EXPECT_EQ(bare->GetShadowRenderer(), nullptr);
    EXPECT_EQ(bare->GetHUDRenderer(), nullptr);
    EXPECT_EQ(bare->GetOcclusionQueryManager(), nullptr);
    EXPECT_EQ(bare->GetReflectorRenderer(), nullptr);
    EXPECT_EQ(bare->GetMissingMaterial(), nullptr);
    EXPECT_EQ(bare->GetSkyBoxMesh(), nullptr);
    // Called with no shadow renderer present, so it has to accept that there is nothing to
    // release.
    bare->ReleaseShadowBuffers();
    // A frame still runs: the passes skip what is missing.
    scene->SetSkyBoxTopMap(NewTexture());
    EXPECT_TRUE(bare->Render(scene, true));
    // The frame has to close the device scene it opened even when its passes had nothing to draw
    // with; otherwise the next BeginScene would find one still open.
    EXPECT_FALSE(device->IsInScene());
    // Destroying the renderer here makes the teardown of a partly built object a visible step of
    // the test, while the fixture's scene and device still exist.
    bare.reset();
}

// The first two calls run before any frame, so they meet a renderer with no batch in progress. The
// values set afterwards are the opposite of the defaults, or differ from them, so a setter that
// did nothing would fail its check.
TEST_F(RendererObject, FlushBatchForgetsTheCurrentBatchAndPassModeIsStored) {
    renderer->FlushBatch();
    renderer->ReleaseBatchBuffers();
    renderer->SetPassMode(3);
    EXPECT_EQ(renderer->GetPassMode(), 3);
    renderer->SetUseSoftParticles(true);
    renderer->SetUseLowResolutionParticles(true);
    renderer->SetUseAutomaticRuntimeBatching(false);
    EXPECT_TRUE(renderer->GetUseSoftParticles());
    EXPECT_TRUE(renderer->GetUseLowResolutionParticles());
    EXPECT_FALSE(renderer->GetUseAutomaticRuntimeBatching());
}

TEST(PlaneFromNormalAndPoint, TheNormalIsMadeUnitAndAZeroNormalGivesAZeroPlane) {
    Plane plane;
    // The normal (0, 3, 0) becomes (0, 1, 0), and d is minus its dot product with the point: -(1 *
    // 2) = -2. Taking d from the normal before scaling would give -6.
    plane.SetFromNormalAndPoint(Vector3(0.0f, 3.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(plane.normal.y, 1.0f);
    EXPECT_FLOAT_EQ(plane.d, -2.0f);
    // A length of 1e-6 counts as zero. Without that cut-off the normal would be scaled up to (1,
    // 0, 0) with d = -1, a plausible plane made out of rounding noise.
    plane.SetFromNormalAndPoint(Vector3(1e-6f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(plane.normal.x, 0.0f);
    EXPECT_EQ(plane.d, 0.0f);
}

TEST(ClipPlaneMatrix, WhatLiesBehindThePlaneLeavesTheClipVolume) {
    Matrix44 projection;
    projection.SetPerspective(1.0f, 0.5f, 1.0f, 100.0f, false);
    // Seen from the origin down -z: the plane y >= 0 keeps the upper half of the view.
    Plane plane;
    plane.SetFromNormalAndPoint(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    Matrix44 clip;
    clip.BuildClipPlaneMatrix(projection, plane, false);
    const Matrix44 clipped = Matrix44::Multiply(clip, projection);
    // Only depth is tested, against OpenGL's clip range -w <= z <= w, because the clip matrix
    // works by changing the depth bounds. The two points below differ only in the sign of y, so
    // the projection alone gives them the same z and w; any difference in the result comes from
    // the clip plane.
    auto inside = [&](const Vector3& p) {
        const Vector4 c = clipped.TransformVector4(Vector4{p.x, p.y, p.z, 1.0f});
        return c.z >= -c.w && c.z <= c.w;
    };
    EXPECT_TRUE(inside(Vector3(0.0f, 1.0f, -10.0f)));
    EXPECT_FALSE(inside(Vector3(0.0f, -1.0f, -10.0f)));
}

// --- Visibility ---

TEST_F(RendererVisibility, ASphereExactlyItsRadiusBehindAPlaneIsInvisible) {
    Object* object = scene->CreateObject(kTypeDummy);
    object->UpdateBoundingBox();  // a unit box at the origin
    // The sphere's centre is at the origin, so its signed distance to the plane is just d. With d
    // = -r it touches the plane from behind and counts as outside; with d = -r + 0.5 it reaches
    // 0.5 across and counts as visible. A change of the comparison from "at or below -r" to "below
    // -r" would break the first check.
    const float r = object->GetBoundingSphere().radius;
    ASSERT_GT(r, 0.0f);
    Plane edge;
    edge.normal = Vector3(1.0f, 0.0f, 0.0f);
    edge.d = -r;
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, &edge));
    EXPECT_FALSE(renderer->IsObjectVisible(object));
    edge.d = -r + 0.5f;
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, &edge));
    EXPECT_TRUE(renderer->IsObjectVisible(object));
    // The extra plane given to SetupCamera ends up as plane 4 of the view frustum, which is how it
    // takes part in the visibility test.
    EXPECT_EQ(renderer->GetViewFrustum().planes[4].d, edge.d);
}

// Three sectors of the box [-10, 10]^3: the root split at x = 0.
bool ServeThreeSectors(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    // The whole file is built in memory and handed over through the File's buffer, so the test
    // needs nothing on disk. The field order and widths have to match what
    // SceneSectorManager::Load reads, since nothing in the stream names the fields.
    std::string bytes;
    auto raw = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    auto u16 = [&](uint16_t v) { raw(&v, 2); };
    auto u32 = [&](uint32_t v) { raw(&v, 4); };
    auto f32 = [&](float v) { raw(&v, 4); };
    u16(10), u16(0), f32(16), f32(16), f32(16);
    u32(3);
    // A child index of -1 marks a leaf and a parent of -1 the root. The high child (1) takes x
    // from 0 to 10, the low child (2) x from -10 to 0.
    const struct {
        int32_t parent, high, low;
        uint8_t axis;
        float x0, x1;
    } sectors[] = {{-1, 1, 2, 1, -10, 10}, {0, -1, -1, 0, 0, 10}, {0, -1, -1, 0, -10, 0}};
    for (const auto& s : sectors) {
        // Fields are appended one at a time because the struct has padding after the one-byte
        // axis, which would shift everything behind it. The closing u32(0) is the byte length of
        // the visibility row, so no row bytes follow.
        raw(&s.parent, 4), raw(&s.high, 4), raw(&s.low, 4), raw(&s.axis, 1), f32(0.0f), u32(0);
        f32(s.x0), f32(-10), f32(-10), f32(s.x1), f32(10), f32(10);
    }
    file.GetBuffer().AddData(static_cast<uint32_t>(bytes.size()), bytes.data());
    totalSize = static_cast<uint32_t>(bytes.size());
    return true;
}

TEST_F(RendererVisibility, AnObjectInASectorThePassDidNotReachIsInvisibleInsideTheFrustum) {
    File::SetOpenFileCallback(ServeThreeSectors, nullptr);
    File file;
    ASSERT_TRUE(file.OpenForLoad("sectors.bin", true));
    ASSERT_TRUE(scene->GetSectorManager()->Load(file, 29));
    file.Close();
    // The callback is shared by every File, so it is removed once the sectors are loaded.
    File::SetOpenFileCallback(nullptr, nullptr);

    // The camera stands away from the sectors and looks away from them; the objects stand in front of it.
    camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -50.0f), kGlobalSpace);
    camera->GetTransform().Update();
    Object* marked = scene->CreateObject(kTypeDummy);
    Object* unmarked = scene->CreateObject(kTypeDummy);
    for (Object* object : {marked, unmarked}) {
        object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, -60.0f), kGlobalSpace);
        object->GetTransform().Update();
        object->UpdateBoundingBox();
    }
    // IsObjectVisible reads the sector marks left by the last scene pass, so a frame has to run
    // before the checks. The sectors are assigned after it, so nothing in the frame can change
    // them first.
    ASSERT_TRUE(renderer->Render(scene, true));  // the scene pass marks the sectors the camera sees: none
    // Sector -1 means no sector, which leaves the decision to the frustum. Both objects stand at
    // the same place, 10 units ahead of the camera, so the sector index alone makes the results
    // differ.
    marked->SetSector(-1);
    unmarked->SetSector(1);
    EXPECT_TRUE(renderer->IsObjectVisible(marked));
    EXPECT_FALSE(renderer->IsObjectVisible(unmarked));
}

TEST_F(RendererVisibility, ABoxIsVisibleByItsCentreOrByItsCorners) {
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    Transform moved;
    // The boxes are local and move by -5 in z. The second one's centre goes from z = 14.5 to 9.5,
    // outside the view, while its near corners go from -1 to -6 and reach in. The third spans 15
    // to 25 after the move, so neither its centre nor a corner is in view.
    moved.SetTranslation(Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
    moved.Update();
    // Centre inside, most of the box far outside every side.
    EXPECT_TRUE(renderer->IsSubsetInFrustum(Box(Vector3(-500, -500, -500), Vector3(500, 500, 500)), moved));
    // Centre outside, a corner reaching in.
    EXPECT_TRUE(renderer->IsSubsetInFrustum(Box(Vector3(-1, -1, -1), Vector3(1, 1, 30)), moved));
    // Wholly behind the camera.
    EXPECT_FALSE(renderer->IsSubsetInFrustum(Box(Vector3(-1, -1, 20), Vector3(1, 1, 30)), moved));
}

TEST_F(RendererVisibility, TheScreenRotationTurnsTheMainViewAndReflectionsButNotMapsDrawnThroughTheirFBO) {
    ObjectCameraAttributes* main = camera->GetCameraAttributes();
    Object* mapCamera = NewCamera(Vector3(0.0f, 0.0f, 0.0f));
    GFXRenderMap* map = NewRenderMap(64, 64);
    mapCamera->GetCameraAttributes()->SetRenderMap(map);
    // The map has no frame buffer to draw into until it is sized. In OpenGL, 0 names the default
    // frame buffer, so the next check requires a real one.
    ASSERT_TRUE(map->ResizeToDesired());
    ASSERT_NE(map->GetFBO(), 0u);

    device->SetViewportRotation(90);
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    EXPECT_EQ(main->GetScreenRotation(), 90);
    ASSERT_TRUE(device->BindFBO(map->GetFBO()));
    ASSERT_TRUE(renderer->SetupCamera(mapCamera, nullptr, nullptr));
    EXPECT_EQ(mapCamera->GetCameraAttributes()->GetScreenRotation(), 0);
    // The map's frame buffer is still bound here. The same camera that got 90 on the screen now
    // gets 0, so the bound target decides, and each set-up overwrites the rotation stored in the
    // camera.
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    EXPECT_EQ(main->GetScreenRotation(), 0);  // the main camera drawn into a frame buffer

    // A reflection drawn into a frame buffer is turned the other way.
    device->SetViewportRotation(-90);
    // With the frame buffer still bound, the reflection gets the negated angle, -(-90) = 90. After
    // UnbindFBO the same pass gets the device's own -90.
    renderer->SetReflectionPass(true);
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    EXPECT_EQ(main->GetScreenRotation(), 90);
    device->UnbindFBO();
    ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    EXPECT_EQ(main->GetScreenRotation(), -90);
    renderer->SetReflectionPass(false);
}

TEST_F(RendererVisibility, ACameraWithoutAttributesOrATargetWithoutAViewportIsNotSetUp) {
    Object* dummy = scene->CreateObject(kTypeDummy);
    EXPECT_FALSE(renderer->SetupCamera(dummy, nullptr, nullptr));
    EXPECT_FALSE(renderer->SetupCamera(nullptr, nullptr, nullptr));
    GFXRenderTarget* target = device->GetRenderTarget();
    // The width is tiny but not zero, so the refusal is a threshold and not a test for exactly 0.
    // Restoring the full viewport then shows that the size alone caused the failure.
    target->SetViewport(0.0f, 0.0f, 0.0005f, 1.0f);
    EXPECT_FALSE(renderer->SetupCamera(camera, nullptr, nullptr));
    target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
}

// The object stands where the camera is, so the direction between them has no length and cannot be
// normalised. The axes have to come out as exact zeros; a NaN from a division by zero would fail
// every comparison.
TEST_F(RendererVisibility, ABillboardAtTheCameraGetsZeroAxesAndAPlainObjectItsOwnMatrix) {
    Object* object = scene->CreateObject(kTypeDummy);
    object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kGlobalSpace);
    object->GetTransform().Update();
    GFXMeshInstance instance;
    instance.SetMeshOptions(0x2);
    renderer->SetupObjectTransform(camera, object, &instance);
    const Matrix44& world = device->GetWorldMatrix();
    // These nine elements are the three axes of the matrix; 12 to 14 hold the translation.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(world.m[i], 0.0f) << i;

    // Without the billboard bit the object's own transform is used: z = 10 in element 14 and an
    // unrotated, unscaled x axis in element 0.
    instance.SetMeshOptions(0);
    renderer->SetupObjectTransform(camera, object, &instance);
    EXPECT_EQ(device->GetWorldMatrix().m[14], 10.0f);
    EXPECT_EQ(device->GetWorldMatrix().m[0], 1.0f);
}

}  // namespace
