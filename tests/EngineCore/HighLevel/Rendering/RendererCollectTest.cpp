// The renderer's visible-object collection, subset render lists and per-draw set-up, run through real frames on
// the recorded OpenGL device: what a view keeps, the light records, occlusion candidates and shadow lists, which
// list a subset lands in and in what order, and which lights, projectors and joint matrices reach a draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;

// Builds small scenes of unit cubes, lights, reflectors and projectors, runs the renderer's
// collection on them and inspects the lists it leaves behind. A test creates and places its
// objects, adjusts flags, fades or the camera's table of occluded objects, and then calls Collect;
// the visible lists, render items, light records and shadow lists are read after that. Objects
// belong to the scene, while the fixture holds a reference to each mesh and material until
// TearDown. Some tests go on to call the per-draw functions directly, after emptying the device
// list those functions fill.
class RendererCollect : public RendererFixture {
protected:
    void TearDown() override {
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        RendererFixture::TearDown();
    }

    // A mesh of one subset per entry: a format-1 buffer of that many vertices spread over the unit cube.
    GFXMesh* NewMesh(std::vector<uint32_t> vertexCounts = {8}) {
        GFXMesh* mesh = GFXMesh::Create();
        meshes.push_back(mesh);
        for (uint32_t count : vertexCounts) {
            GFXMeshSubset* subset = mesh->AddSubset();
            GFXVertexBuffer* vertices = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0,
                                                count, &vertices));
            EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
            for (uint32_t i = 0; i < count; ++i) {
                // The low three bits of the index pick the corner: i = 5 is binary 101 and gives
                // (0.5, -0.5, 0.5). Eight vertices cover the cube and further ones repeat corners,
                // so the vertex count can change without changing the box.
                const Vector3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
                // Only the position is written, at the start of each vertex; collection is tested
                // here, so normals and texture coordinates are left alone.
                std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &p, sizeof(p));
            }
            vertices->Unlock();
            subset->SetVertexBuffer(vertices);
            // Drops the reference from Create; from here on the subset has to keep the buffer
            // alive.
            vertices->Release();
            subset->ComputeBoundingBox();
        }
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    GFXMaterial* NewMaterial() {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&resource));
        // Create hands back a Resource pointer, hence the cast. The vector keeps the reference, so
        // callers must not release the material.
        materials.push_back(static_cast<GFXMaterial*>(resource));
        return materials.back();
    }
    // A shape showing the mesh (a new unit cube by default) at the position, every subset in the material.
    Object* NewShape(const Vector3& position, GFXMesh* mesh = nullptr, GFXMaterial* material = nullptr) {
        Object* object = scene->CreateObject(kTypeShape);
        if (mesh == nullptr) mesh = NewMesh();
        // The mesh goes in before the instance is asked for and its materials are set, because the
        // materials are assigned per subset of that mesh.
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        GFXMeshInstance* instance = object->GetShapeAttributes()->GetMeshInstance();
        // Without a material argument each shape gets one of its own; tests that compare shapes
        // pass a shared one so that only the tested property differs.
        if (material == nullptr) material = NewMaterial();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) instance->SetSubsetMaterial(i, material);
        Place(object, position);
        return object;
    }
    static void Place(Object* object, const Vector3& position) {
        // Adds the visible flag and keeps the others, so flags set before placing survive.
        object->SetFlags(object->GetFlags() | kObjectVisible);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        // The transform is brought up to date before the bounding box, which has to reflect the
        // new position.
        object->GetTransform().Update();
        object->UpdateBoundingBox();
    }
    Object* NewLight(uint16_t kind, const Vector3& position, uint32_t color = 0xFFFFFFFFu, float range = 10.0f) {
        Object* object = scene->CreateObject(kTypeLight);
        ObjectLightAttributes* light = object->GetLightAttributes();
        light->SetKind(kind);
        // Replaces the whole flag word, so a test that sets light flags again must repeat the
        // dynamic and active bits or the light drops out.
        light->SetFlags(kLightDynamic | kLightActive);
        light->SetColor(color);
        light->SetRange(range);
        Place(object, position);
        return object;
    }
    static GFXMeshInstance* Instance(Object* shape) { return shape->GetShapeAttributes()->GetMeshInstance(); }
    // The distance fade of the object: 0 or 0.5.
    static void SetFade(Object* object, float fade) {
        object->SetFlags(object->GetFlags() | kObjectDistanceClipping);
        if (fade <= 0.0f) {
            // With no fade time the factor jumps straight to its end value, and distance 10 lies
            // well outside the range 0 to 1, so the object is fully faded out after one update.
            object->SetClippingFadeTime(0.0f);
            object->SetClippingDistances(0.0f, 1.0f);
            object->UpdateDistanceFactor(10.0f, 0.0f);
        } else {
            // The fade value is passed as the second argument against a fade time of 1, so 0.5
            // stops the fade halfway.
            object->SetClippingFadeTime(1.0f);
            object->SetClippingDistances(100.0f, 200.0f);
            object->UpdateDistanceFactor(0.0f, fade);
        }
    }
    bool Contains(const Array<Object*>& list, const Object* object) {
        for (const Object* at : list) {
            if (at == object) return true;
        }
        return false;
    }
    // Copies the candidates, so the result outlives a later RemoveAll on the camera's list and
    // works with std::count.
    std::vector<Object*> Candidates() {
        std::vector<Object*> out;
        for (Object* object : camera->GetCameraAttributes()->GetOcclusionCandidates()) out.push_back(object);
        return out;
    }
    // One frame; the candidates of the view stay on the camera (the queries are only issued by the opaque pass,
    // so they are read before it).
    void Collect(bool mainView = true) {
        // A failed ASSERT_ leaves only this helper; the calling test carries on.
        ASSERT_TRUE(renderer->Render(scene, true));
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
        // Emptied by hand so the list holds just what the calls below add. Tests expect an object
        // exactly once, and leftovers from the frame above would break that count.
        camera->GetCameraAttributes()->GetOcclusionCandidates().RemoveAll(false);
        if (mainView) renderer->CollectTerrainShadowObjects(camera);
        renderer->CollectVisibleObjects(camera, mainView);
    }

    std::vector<GFXMesh*> meshes;
    std::vector<GFXMaterial*> materials;
};

TEST_F(RendererCollect, OccludedObjectsAndLightsAreLeftOutUnlessTheyCannotBeOccluded) {
    Object* plain = NewShape(Vector3(0.0f, 0.0f, 0.0f));
    Object* kept = NewShape(Vector3(1.0f, 0.0f, 0.0f));
    kept->SetFlags(kept->GetFlags() | kObjectNotOccludable);
    kept->SetSector(0);  // a sector outside any visible set does not matter to it either
    Object* point = NewLight(kLightKindPoint, Vector3(0.0f, 0.0f, 2.0f));
    Object* directional = NewLight(kLightKindDirectional, Vector3(0.0f, 0.0f, 2.0f));
    PointerHashTable<uint32_t, kMemoryTagObjects>& occluded = camera->GetCameraAttributes()->GetOccludedObjects();
    // The table counts how often an object was found hidden, and more than 1 is needed to leave it
    // out, so 2 is the smallest value that hides.
    for (Object* object : {plain, kept, point, directional}) ASSERT_TRUE(occluded.Add(object, 2u));

    Collect();
    EXPECT_FALSE(Contains(renderer->GetVisibleShapeObjects(), plain));
    EXPECT_TRUE(Contains(renderer->GetVisibleShapeObjects(), kept));
    EXPECT_FALSE(Contains(renderer->GetVisibleLights(), point));
    // The directional light stays despite its entry in the table, while the point light at the
    // same position is dropped.
    EXPECT_TRUE(Contains(renderer->GetVisibleLights(), directional));
    const std::vector<Object*> candidates = Candidates();
    // An object that cannot be occluded needs no query, so it is not a candidate. The hidden one
    // remains a candidate although it is not drawn, which allows a later query to find it visible
    // again.
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), kept), 0);
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), plain), 1);

    // Found hidden once only (count 1, the threshold): still drawn.
    occluded.Clear();
    ASSERT_TRUE(occluded.Add(plain, 1u));
    Collect();
    EXPECT_TRUE(Contains(renderer->GetVisibleShapeObjects(), plain));
}

TEST_F(RendererCollect, LightRecordsCarryRangeKindFlagsAndFadedColour) {
    Object* parent = scene->CreateObject(kTypeDummy);
    Place(parent, Vector3(0.0f, 0.0f, 0.0f));
    // Only the parent fades; the light sets no fade of its own, so the darkened colour below shows
    // that fades carry down the hierarchy.
    SetFade(parent, 0.5f);
    Object* faded = NewLight(kLightKindPoint, Vector3(0.0f, 0.0f, 2.0f), 0xFFFFFFFFu, 0.0f);
    // Besides the two bits that are carried, 0x100 and 0x200, this sets scope, dynamic and active
    // bits that must not show up in the record.
    faded->GetLightAttributes()->SetFlags(kLightDynamic | kLightActive | 0x300 | kLightScopeParent);
    ASSERT_TRUE(faded->SetParent(parent, true));
    // Attaching to a parent changes what the global transform depends on, so the transform and
    // then the box are refreshed again.
    faded->GetTransform().Update();
    faded->UpdateBoundingBox();
    Object* sun = NewLight(kLightKindDirectional, Vector3(5.0f, 5.0f, 5.0f), 0x20406080u, 4.0f);
    Object* off = NewLight(kLightKindPoint, Vector3(0.0f, 0.0f, 0.0f));
    off->GetLightAttributes()->SetFlags(kLightDynamic);  // not active

    Collect();
    const Array<Object*>& lights = renderer->GetVisibleLights();
    const Array<Renderer::LightRecord>& records = renderer->GetLightRecords();
    // The two arrays run in parallel: record i describes light i. Their order is not assumed, so
    // the loop identifies each light by its pointer.
    ASSERT_EQ(lights.GetCount(), records.GetCount());
    EXPECT_FALSE(Contains(lights, off));
    for (uint32_t i = 0; i < lights.GetCount(); ++i) {
        const Renderer::LightRecord& record = records[i];
        if (lights[i] == faded) {
            EXPECT_EQ(record.kind, kLightKindPoint);
            EXPECT_EQ(record.flags, 0x300u);  // only 0x100, 0x200, 0x400 are carried
            // A range of 0 gives 0 instead of a division by zero; the other light's range of 4
            // gives 0.25.
            EXPECT_EQ(record.inverseRange, 0.0f);
            // Each byte is 255 * 0.5 = 127.5, cut to 127 or 0x7F, and the lowest byte is scaled
            // like the rest.
            EXPECT_EQ(record.color, 0x7F7F7F7Fu);
            EXPECT_FLOAT_EQ(record.position[2], 2.0f);
        } else {
            ASSERT_EQ(lights[i], sun);
            EXPECT_EQ(record.kind, kLightKindDirectional);
            EXPECT_FLOAT_EQ(record.inverseRange, 0.25f);
            EXPECT_EQ(record.color, 0x20406080u);
            // For a directional light the position fields hold a direction, so its place at (5, 5,
            // 5) does not appear.
            EXPECT_FLOAT_EQ(record.position[2], -1.0f);  // the negated Z axis
        }
    }
    EXPECT_EQ(lights.GetCount(), 2u);
}

TEST_F(RendererCollect, FadedOutAncestorsHideAndReflectorsAroundTheCameraAreNoCandidates) {
    Object* parent = scene->CreateObject(kTypeDummy);
    Place(parent, Vector3(0.0f, 0.0f, 0.0f));
    SetFade(parent, 0.0f);
    // The child has no fade of its own; it disappears only because its parent is faded to 0.
    Object* child = NewShape(Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(child->SetParent(parent, true));
    Object* around = scene->CreateObject(kTypeReflector);
    around->SetFlags(around->GetFlags() | kObjectVisible);
    Place(around, Vector3(0.0f, 0.0f, 10.0f));  // its unit box holds the camera
    Object* ahead = scene->CreateObject(kTypeReflector);
    ahead->SetFlags(ahead->GetFlags() | kObjectVisible);
    Place(ahead, Vector3(0.0f, 0.0f, 0.0f));

    Collect();
    EXPECT_FALSE(Contains(renderer->GetVisibleShapeObjects(), child));
    const std::vector<Object*> candidates = Candidates();
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), around), 0);
    // Same type and flags as the other reflector, so the difference comes down to whether the
    // camera is inside the box.
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), ahead), 1);
}

TEST_F(RendererCollect, ShadowCastersFollowTheFrustumAndOcclusionOptions) {
    GFXMaterial* casting = NewMaterial();
    // All five shapes share this material, so differences in the shadow lists come from position,
    // occlusion and mesh options alone.
    casting->SetCastsShadows(true);
    casting->SetReceivesShadows(true);
    Object* behind = NewShape(Vector3(0.0f, 0.0f, 50.0f), nullptr, casting);  // behind the camera
    Object* ignoredBehind = NewShape(Vector3(0.0f, 0.0f, 50.0f), nullptr, casting);
    Instance(ignoredBehind)->SetMeshOptions(GFXMeshInstance::kMeshOptionIgnoreShadowsWhenOutOfFrustum);
    Object* occluded = NewShape(Vector3(0.0f, 0.0f, 0.0f), nullptr, casting);
    // Carries the option for the other situation: it is occluded but inside the frustum, so the
    // out-of-frustum option must not stop it from casting.
    Instance(occluded)->SetMeshOptions(GFXMeshInstance::kMeshOptionIgnoreShadowsWhenOutOfFrustum);
    Object* ignoredOccluded = NewShape(Vector3(1.0f, 0.0f, 0.0f), nullptr, casting);
    Instance(ignoredOccluded)->SetMeshOptions(GFXMeshInstance::kMeshOptionIgnoreShadowsWhenOccluded);
    camera->GetCameraAttributes()->GetOccludedObjects().Add(occluded, 2u);
    camera->GetCameraAttributes()->GetOccludedObjects().Add(ignoredOccluded, 2u);
    Object* seen = NewShape(Vector3(-1.0f, 0.0f, 0.0f), nullptr, casting);

    Collect();
    ShadowRenderer* shadows = renderer->GetShadowRenderer();
    std::vector<Object*> casters;
    for (const ShadowRenderer::CasterEntry& entry : shadows->GetCasterEntries()) {
        casters.push_back(entry.object);
        EXPECT_EQ(entry.lightFlagSelect, 0u);
        EXPECT_EQ(entry.clipMask, 1u);
    }
    // Asks for exactly one entry, so a caster registered twice fails as well.
    auto casts = [&](Object* object) { return std::count(casters.begin(), casters.end(), object) == 1; };
    // A shape outside the view still casts by default, since its shadow can fall into the visible
    // area.
    EXPECT_TRUE(casts(behind));
    EXPECT_FALSE(casts(ignoredBehind));
    EXPECT_TRUE(casts(occluded));
    EXPECT_FALSE(casts(ignoredOccluded));
    EXPECT_TRUE(casts(seen));
    // Receiving is stricter than casting: three shapes cast, but two of those are out of view or
    // occluded and have no visible surface to receive on.
    ASSERT_EQ(shadows->GetReceivers().GetCount(), 1u);  // in view and not occluded
    EXPECT_EQ(shadows->GetReceivers()[0], seen);

    // A render-map view registers neither shadows nor candidates, and still leaves occluded objects out.
    shadows->ClearFrameLists();
    camera->GetCameraAttributes()->GetOcclusionCandidates().RemoveAll(false);
    // Called directly rather than through Collect, with both lists emptied just before, so
    // whatever they hold afterwards was added by this call.
    renderer->CollectVisibleObjects(camera, false);
    EXPECT_TRUE(shadows->GetCasterEntries().IsEmpty());
    EXPECT_TRUE(shadows->GetReceivers().IsEmpty());
    EXPECT_TRUE(Candidates().empty());
    EXPECT_FALSE(Contains(renderer->GetVisibleShapeObjects(), occluded));
    EXPECT_TRUE(Contains(renderer->GetVisibleShapeObjects(), seen));
}

TEST_F(RendererCollect, SubsetsGoTransparentForOpacityAlphaOverridesAndFade) {
    GFXMaterial* opaque = NewMaterial();
    Object* solid = NewShape(Vector3(0.0f, 0.0f, 0.0f), nullptr, opaque);
    Object* see = NewShape(Vector3(1.0f, 0.0f, 0.0f), nullptr, opaque);
    // One step below the full 255 is already enough to make the subset transparent.
    Instance(see)->SetOpacity(254);
    Object* alphaOverride = NewShape(Vector3(-1.0f, 0.0f, 0.0f), nullptr, opaque);
    GFXTexture* alpha = GFXDeviceTestSupport::NewTexture();
    textures.push_back(alpha);
    // Two bytes for each of the 4 x 4 texels, 32 in all.
    std::vector<uint8_t> pixels(16 * 2, 0x80);
    ASSERT_TRUE(alpha->Create(4, 4, 1, 0, 0, 0, pixels.data(), 3, 1));
    ASSERT_EQ(alpha->GetFormat(), 3u);
    // The override sits on the instance, so the shared material stays opaque and the plain shape
    // using it is unaffected.
    Instance(alphaOverride)->OverrideSubsetEffectMap0Texture(0, alpha);
    Object* faded = NewShape(Vector3(0.0f, 1.0f, 0.0f), nullptr, opaque);
    SetFade(faded, 0.5f);

    Collect();
    // Looks in the opaque list first, then the transparent one. The pointer leads into the
    // renderer's list and holds only until the next collection; null means the object is in
    // neither list, so the tests check it before use.
    auto listOf = [&](Object* object) -> const Renderer::RenderItem* {
        for (const Renderer::RenderItem& item : renderer->GetOpaqueList()) {
            if (item.object == object) return &item;
        }
        for (const Renderer::RenderItem& item : renderer->GetTransparentList()) {
            if (item.object == object) return &item;
        }
        return nullptr;
    };
    auto isTransparent = [&](Object* object) {
        for (const Renderer::RenderItem& item : renderer->GetTransparentList()) {
            if (item.object == object) return true;
        }
        return false;
    };
    EXPECT_FALSE(isTransparent(solid));
    EXPECT_TRUE(isTransparent(see));
    EXPECT_TRUE(isTransparent(alphaOverride));
    EXPECT_TRUE(isTransparent(faded));
    ASSERT_NE(listOf(faded), nullptr);
    EXPECT_EQ(listOf(faded)->flags & 0x2, 0);  // a faded object is never batched
    EXPECT_FLOAT_EQ(listOf(faded)->fade, 0.5f);
    ASSERT_NE(listOf(solid), nullptr);
    // Bit 0x2 marks an item that may be batched; the solid cube has 8 vertices and no fade, so it
    // qualifies.
    EXPECT_EQ(listOf(solid)->flags & 0x2, 0x2);
    // The plain key, without the 0x100 that dynamic occluders get on top.
    EXPECT_EQ(listOf(solid)->key, 127);
}

TEST_F(RendererCollect, BatchingStopsPastTheVertexMarginAndOrdersAreTotal) {
    GFXMaterial* material = NewMaterial();
    // The two subsets sit on either side of the limit of 32 vertices. Both cover the same cube, so
    // only the count differs.
    Object* shape = NewShape(Vector3(0.0f, 0.0f, 0.0f), NewMesh({32, 33}), material);
    Object* occluder = NewShape(Vector3(0.0f, 0.0f, -20.0f), nullptr, material);
    Instance(occluder)->SetMeshOptions(GFXMeshInstance::kMeshOptionDynamicOccluder);
    Collect();
    const Array<Renderer::RenderItem>& opaque = renderer->GetOpaqueList();
    ASSERT_EQ(opaque.GetCount(), 3u);
    EXPECT_EQ(opaque[0].object, occluder);  // dynamic occluders first, however far
    // 0x100 + 127 is 383 against 127 for the shape, and larger keys sort first, so distance is
    // never consulted.
    EXPECT_EQ(opaque[0].key, 0x100 + 127);
    EXPECT_EQ(opaque[1].object, shape);
    // Both items of the shape agree in key and object, so the subset index settles their order.
    EXPECT_EQ(opaque[1].subset, 0u);
    EXPECT_EQ(opaque[1].flags & 0x2, 0x2);  // 32 vertices
    EXPECT_EQ(opaque[2].flags & 0x2, 0);    // 33 vertices

    // The comparators: key, then distance (opaque nearer first, transparent farther first), object, subset.
    Object* objects[2] = {shape, occluder};
    // Addresses differ from run to run while the comparators break ties by object pointer, so the
    // pair is sorted to make the expected results fixed.
    if (objects[1] < objects[0]) std::swap(objects[0], objects[1]);
    auto make = [&](uint16_t key, float distance, Object* object, uint32_t subset, GFXMaterial* m) {
        Renderer::RenderItem item{};
        item.key = key;
        item.distance = distance;
        item.object = object;
        item.subset = subset;
        item.material = m;
        return item;
    };
    GFXMaterial* other = NewMaterial();
    // The same for the materials, which the by-material order compares by address.
    GFXMaterial* low = material < other ? material : other;
    GFXMaterial* high = material < other ? other : material;
    struct Case {
        Renderer::RenderItem a, b;
        int opaque, transparent, byMaterial;
    };
    // The larger key wins in row one although that item is farther and has the higher pointers. In
    // row two the nearer item is first when opaque and last when transparent, while the
    // by-material order puts the lower material first before looking at distance. Rows three and
    // four fall through to object and then subset, and identical items give 0.
    const Case cases[] = {
        {make(200, 9, objects[1], 1, high), make(100, 1, objects[0], 0, low), -1, -1, -1},
        {make(100, 1, objects[1], 1, high), make(100, 2, objects[0], 0, low), -1, 1, 1},
        {make(100, 1, objects[0], 1, low), make(100, 1, objects[1], 0, low), -1, -1, -1},
        {make(100, 1, objects[0], 0, low), make(100, 1, objects[0], 1, low), -1, -1, -1},
        {make(100, 1, objects[0], 0, low), make(100, 1, objects[0], 0, low), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::CompareOpaqueItems(c.a, c.b), c.opaque);
        EXPECT_EQ(Renderer::CompareTransparentItems(c.a, c.b), c.transparent);
        EXPECT_EQ(Renderer::CompareOpaqueItemsByMaterial(c.a, c.b), c.byMaterial);
        // Swapping the arguments must flip the sign; a sort relies on this to give one consistent
        // order.
        EXPECT_EQ(Renderer::CompareOpaqueItems(c.b, c.a), -c.opaque);
    }
}

TEST_F(RendererCollect, SizeFactorsOfZeroSizeAndCentredBoxes) {
    const Box unit(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Renderer::ComputeSizeFactor(Box(), Vector3(0.0f, 0.0f, 0.0f), 1.0f), 0.0f);
    EXPECT_EQ(Renderer::ComputeSizeFactor(Box(Vector3(0, 0, 5), Vector3(0, 0, 5)), Vector3(), 1.0f), 0.0f);
    // The viewpoint is at the centre, so the distance is 0 and the factor is 1 instead of a
    // division by zero. The empty and point-sized boxes above give 0 even at distance 0 or with no
    // size to divide.
    EXPECT_EQ(Renderer::ComputeSizeFactor(unit, Vector3(0.0f, 0.0f, 0.0f), 1.0f), 1.0f);
    // The diagonal of a box with sides of 2 is sqrt(12), about 3.4641; over a distance of 100 and
    // times 0.5 that is about 0.0173.
    EXPECT_NEAR(Renderer::ComputeSizeFactor(unit, Vector3(0.0f, 0.0f, 100.0f), 0.5f), 3.4641f / 100.0f * 0.5f, 1e-5f);
}

TEST_F(RendererCollect, PointLightsStopAtTheOrientedBoxAndScopeNeedsAParent) {
    Object* shape = NewShape(Vector3(0.0f, 0.0f, 0.0f));
    Transform& transform = shape->GetTransform();
    // Stretches the unit cube to 4 x 0.5 x 0.5. The field is written directly, so the scale flag
    // and the invalidation must follow before Place updates the transform and box.
    transform.scale = Vector3(4.0f, 0.5f, 0.5f);
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    Place(shape, Vector3(0.0f, 0.0f, 0.0f));
    // The sphere of radius ~2.06 around the long thin box reaches the light's range sphere, the box does not.
    Object* beside = NewLight(kLightKindPoint, Vector3(0.0f, 2.5f, 0.0f), 0xFFFFFFFFu, 1.0f);
    // The top of the box is at y = 0.25. This light is 0.65 above it, inside its range of 1; the
    // one at 2.5 is 2.25 above it and out of reach.
    Object* near = NewLight(kLightKindPoint, Vector3(0.0f, 0.9f, 0.0f), 0xFFFFFFFFu, 1.0f);
    Object* scoped = NewLight(kLightKindDirectional, Vector3(0.0f, 0.0f, 5.0f));
    // The scope is limited to the parent, and this light has none, so it lights no object.
    scoped->GetLightAttributes()->SetFlags(kLightDynamic | kLightActive | kLightScopeParent);
    // Only the lowest byte, the alpha, is set; red, green and blue are 0, so the light would add
    // nothing.
    Object* black = NewLight(kLightKindDirectional, Vector3(0.0f, 0.0f, 5.0f), 0x000000FFu);
    Collect();
    // All four lights pass the view's collection; the filtering tested below happens later, for
    // each object.
    ASSERT_EQ(renderer->GetVisibleLights().GetCount(), 4u);

    // Cleared so the lists hold only what the next call adds and nothing from the frame drawn
    // before.
    device->ClearLightLists();
    renderer->SelectObjectLights(shape, Instance(shape)->GetMesh()->GetSubset(0)->GetBoundingBox(), 1);
    std::vector<const Renderer::LightRecord*> added;
    for (uint32_t list = 0; list < 6; ++list) {
        for (const Renderer::LightRecord* record : device->GetActiveLights(list)) added.push_back(record);
    }
    const Array<Object*>& lights = renderer->GetVisibleLights();
    // Finds a light's record through the shared index of the two arrays. The device lists hold
    // pointers to these same records, so comparing addresses is enough.
    auto recordOf = [&](Object* light) {
        for (uint32_t i = 0; i < lights.GetCount(); ++i) {
            if (lights[i] == light) return &renderer->GetLightRecords()[i];
        }
        // The cast gives both return statements the same pointer type, which the lambda's deduced
        // return type requires.
        return static_cast<const Renderer::LightRecord*>(nullptr);
    };
    auto isAdded = [&](Object* light) { return std::count(added.begin(), added.end(), recordOf(light)) == 1; };
    EXPECT_FALSE(isAdded(beside));
    EXPECT_TRUE(isAdded(near));
    EXPECT_FALSE(isAdded(scoped));
    EXPECT_FALSE(isAdded(black));
    (void)beside;
}

TEST_F(RendererCollect, ProjectorsAreAddedWithFadedOpacityAndJointsSkipUnboundEntries) {
    GFXDeviceCaps caps = device->GetCaps();
    // Turned on in a copy of the caps that is handed back to the device, so the test does not
    // depend on what the device reports by itself.
    caps.supportsProjectors = 1;
    device->SetCapsForTests(caps);
    Object* shape = NewShape(Vector3(0.0f, 0.0f, 0.0f));
    Object* projector = scene->CreateObject(kTypeProjector);
    projector->SetFlags(projector->GetFlags() | kObjectVisible);
    ObjectProjectorAttributes* attributes = projector->GetProjectorAttributes();
    attributes->SetMapTexture(NewTexture());
    attributes->SetColor(0xFFFFFFC8u);  // opacity 200
    attributes->SetMaxClipDistance(20.0f);
    Place(projector, Vector3(0.0f, 0.0f, 5.0f));
    // The projection needs the placed transform, and the bounding box is computed again afterwards
    // because it depends on the projection.
    attributes->UpdateProjection();
    projector->UpdateBoundingBox();
    SetFade(projector, 0.5f);
    Collect();
    ASSERT_EQ(renderer->GetVisibleProjectors().GetCount(), 1u);
    EXPECT_FLOAT_EQ(renderer->GetProjectorFades()[0], 0.5f);
    // Emptied first, so the count of 1 below comes from this call and not from the frame's own
    // draws.
    device->GetActiveProjectors().RemoveAll(false);
    ASSERT_TRUE(renderer->ApplyProjectorsToObject(shape, 1));
    ASSERT_EQ(device->GetActiveProjectors().GetCount(), 1u);
    // The opacity of 200 times the fade of 0.5.
    EXPECT_EQ(device->GetActiveProjectors()[0].color & 0xFF, 100u);
    EXPECT_FALSE(renderer->ApplyProjectorsToObject(shape, 2));  // no layer in common

    // Each byte is blended by itself: 0 towards 255 at one half is 127.5, cut to 0x7F, and the
    // lowest byte is 255 at both ends and stays 0xFF.
    EXPECT_EQ(Renderer::LerpColor(0x000000FFu, 0xFFFFFFFFu, 0.5f), 0x7F7F7FFFu);
    EXPECT_EQ(Renderer::LerpColor(0x10203040u, 0xFFFFFFFFu, 0.0f), 0x10203040u);
    EXPECT_EQ(Renderer::LerpColor(0x10203040u, 0x00000000u, 1.0f), 0u);
    // The difference is what gets truncated: -255 * 0.5 is -127.5, cut to -127, and 255 - 127 =
    // 128 or 0x80. Truncating the final value of 127.5 would give 0x7F.
    EXPECT_EQ(Renderer::LerpColor(0xFF000000u, 0x00000000u, 0.5f), 0x80000000u);  // truncation towards zero

    // Joint entries bound to no joint of the skeleton (255) add no matrix; the later ones move up.
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    // The order of adding sets the index: 11 becomes joint 0 and 22 joint 1.
    skeleton->AddJoint(11);
    skeleton->AddJoint(22);
    GFXMesh* mesh = NewMesh();
    GFXMeshSubset* subset = mesh->GetSubset(0);
    // Listed in another order than in the skeleton and with 99, which it lacks, so the entries
    // resolve to 1, unbound and 0.
    subset->AddJoint(22);
    subset->AddJoint(99);
    subset->AddJoint(11);
    mesh->SetSkeleton(skeleton);
    ASSERT_EQ(subset->GetJoint(1).jointIndex, GFXMeshSubset::kUnboundJoint);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);  // a skinned mesh: the instance makes its skinning data over the skeleton
    ASSERT_NE(instance.GetSkinningData(), nullptr);
    const GFXSkinningData& skinning = *instance.GetSkinningData();
    renderer->BindSkinningMatrices(mesh, &instance, subset);
    ASSERT_EQ(device->GetSkinningMatrices().GetCount(), 2u);
    // Compares addresses, not values: the device list points straight at the instance's matrices.
    // Subset entry 2 ends up in slot 1 because the unbound entry takes no slot.
    EXPECT_EQ(device->GetSkinningMatrices()[0], &skinning.GetSkinningMatrix(1));
    EXPECT_EQ(device->GetSkinningMatrices()[1], &skinning.GetSkinningMatrix(0));
    // Emptying the list keeps one mesh's matrices from reaching the next draw, and here it also
    // drops the pointers before the instance discards its skinning data.
    renderer->BindSkinningMatrices(mesh, &instance, NewMesh()->GetSubset(0));  // no joints: emptied
    EXPECT_EQ(device->GetSkinningMatrices().GetCount(), 0u);
    // Ends the life of the skinning data, so the reference taken above must not be used from here
    // on.
    instance.SetMesh(nullptr);
    EXPECT_EQ(instance.GetSkinningData(), nullptr);
    skeleton->Release();
}

}  // namespace
