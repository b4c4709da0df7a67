// Tests of the scene package's ray and hit queries called from Lua on one scene: two box colliders on a line
// (the nearer of surface ID 2, the farther of surface ID 1), a row of box sensors of IDs 3 to 5 behind an
// inactive object and an inactive sensor, and a terrain chunk with collision meshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"

namespace SceneRaysTestFile {

namespace {

using namespace AIModelTestSupport;
using GFXMeshTestSupport::AddMeshSubset;
using GFXMeshTestSupport::BoxCorners;

// Builds the scene anew for each test and hands its objects to Lua as global handles, so the query
// tests can be written as Lua tables of calls with expected results. SetUp prepares the terrain
// first and then calls Collider and SensorObject, which both go through Place for creation and
// position and through Add for the scene and the handle. Colliders stand at x = 0 and sensors at x
// = 20, all at y = 10 above the chunk, so a ray along one row does not meet the other.
class SceneRays : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpHost("scene");
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Scene::GetInstance()));
        // The object package is needed beside the scene package because the Lua helpers compare
        // handles with object.isEqualTo.
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Object::GetInstance()));
        SetUpScene();
        ASSERT_NE(scene->GetDynamicsManager(), nullptr);
        SetHandle("hScene", kAIHandleKindScene, scene);
        ASSERT_TRUE(scene->CreateTerrain());
        ASSERT_NE(TerrainTestChunks::AddChunk(*scene->GetTerrain(), Box(Vector3(-5, 0, -5), Vector3(5, 1, 5)), 3),
                  nullptr);
        // The chunk and the collision flag are both in place before Reinitialize, and the geom
        // count after it must be 1. Without that check a terrain with no collision geometry would
        // show up later as plain misses in the terrain cases.
        scene->GetTerrain()->SetFlags(Terrain::kFlagChunkCollision);
        scene->Reinitialize();
        ASSERT_EQ(scene->GetDynamicsManager()->GetTerrainGeomCount(), 1u);
        // The farther collider first, so that table order and distance order differ.
        Collider("hFar", Vector3(0, 10, 8), 1);
        Collider("hNear", Vector3(0, 10, 5), 2);
        // Rays start at z = 0 and the boxes have half size 0.5, so the near faces lie at 1.5, 2.5,
        // 3.5, 5.5 and 7.5. The first two must be passed over for different reasons: here the
        // object is inactive and its sensor active, on the next line the reverse. This one shares
        // ID 3 with hSensor3, so a wrong hit shows in the handle and the distance, not in the ID.
        SensorObject("hHidden", Vector3(20, 10, 2), 3, false, true);
        SensorObject("hOff", Vector3(20, 10, 3), 9, true, false);
        SensorObject("hSensor3", Vector3(20, 10, 4), 3, true, true);
        SensorObject("hSensor4", Vector3(20, 10, 6), 4, true, true);
        SensorObject("hSensor5", Vector3(20, 10, 8), 5, true, true);
    }
    void TearDown() override {
        // Gives back the references the test holds on what it created. The base TearDown comes
        // last, so the objects, meshes and materials are released while the fixture's host is
        // still up.
        for (Object* object : placed) object->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        ObjectPackageFixture::TearDown();
    }

    // An object of the types at the position, released after the test.
    Object* Place(uint32_t type, const Vector3& position) {
        Object* object = KernelServices::GetObjectFactory()->CreateObject(type, 0);
        EXPECT_NE(object, nullptr);
        placed.push_back(object);
        // The position is global and the transforms are updated at once, so the object is already
        // in its place when Add puts it into the scene.
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->UpdateHierarchyTransforms(true);
        return object;
    }
    // Adds the object to the scene with a global handle.
    void Add(const char* name, Object* object) {
        EXPECT_TRUE(scene->AddObject(object));
        SetHandle(name, kAIHandleKindObject, object);
    }
    // A collider box of half size 1 whose subset's material has the surface ID.
    void Collider(const char* name, const Vector3& position, uint8_t surfaceID) {
        Object* object = Place(kTypeShape | kTypeCollider, position);
        GFXMesh* mesh = GFXMesh::Create();
        // Recorded right after creation, because a failing ASSERT below returns from this helper
        // early and TearDown must still release the mesh. The material is recorded before its next
        // ASSERT for the same reason.
        meshes.push_back(mesh);
        AddMeshSubset(mesh, BoxCorners(Vector3(1, 1, 1)));
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        ASSERT_TRUE(shape->SetMesh(mesh));
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&resource));
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        materials.push_back(material);
        material->SetSurfaceID(surfaceID);
        // The material is set on this object's mesh instance and not on the shared mesh, so
        // SetMesh has to come first. Subset 0 is the one AddMeshSubset put into the new mesh.
        ASSERT_TRUE(shape->GetMeshInstance()->SetSubsetMaterial(0, material));
        Add(name, object);
    }
    // A sensor object with one box sensor of half size 0.5 and the ID.
    void SensorObject(const char* name, const Vector3& position, uint8_t id, bool objectActive, bool sensorActive) {
        Object* object = Place(kTypeSensor, position);
        ObjectSensorAttributes* sensors = object->GetSensorAttributes();
        uint32_t index = 0;
        ASSERT_TRUE(sensors->AddSensor(index));
        sensors->SetShapeTypeAt(index, kShapeTypeBox);
        sensors->SetBoxAt(index, Box(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
        sensors->SetIDAt(index, id);
        sensors->SetSensorActive(index, sensorActive);
        Add(name, object);
        // Changes the active bit alone and keeps the other state bits as they are after the object
        // joined the scene. The bounding box is updated last, once the sensor's box and the state
        // have their final values.
        const uint32_t state = object->GetState();
        object->SetState(objectActive ? state | kObjectStateActive : state & ~kObjectStateActive);
        object->UpdateBoundingBox();
    }

    // What the test must release, filled by Place and Collider and emptied of its references in
    // TearDown.
    std::vector<Object*> placed;
    std::vector<GFXMesh*> meshes;
    std::vector<GFXMaterial*> materials;
};

// The near faces are at z = 5 - 1 = 4 and 8 - 1 = 7, which gives the distances 4 and 7 from z = 0.
// A direction of length 10 still gives 4, so distance and length are in world units, not multiples
// of the direction. A length of -20 from z = 12 runs backwards and meets the far face of hFar at z
// = 9, distance 3. Surface 257 selects 1 because its low 8 bits are 1.
TEST_F(SceneRays, CollidersGiveTheNearestHitOfTheirSurface) {
    // Hit turns the handle into true or false and passes the other results on. R expands to all
    // eight arguments because it stands last in the call; with an ID after it Lua would cut it to
    // its first value, so those calls spell their arguments out. Cases with points and normals
    // drop the handle with select, and launchRay's boolean becomes 1 or 0, so that the whole row
    // is numbers compared within the tolerance.
    RunCases(R"(
        local function Is ( h, hExpected ) return h ~= nil and object.isEqualTo ( h, hExpected ) end
        local function Hit ( hExpected, h, ... ) return Is ( h, hExpected ), ... end
        local R = function ( nDirZ, nLength ) return hScene, 0, 10, 0, 0, 0, nDirZ, nLength end
        return {
            { "nearer box", function ( ) return Hit ( hNear, scene.getFirstHitCollider ( R ( 1, 20 ) ) ) end, "true, 4, 2" },
            { "long direction", function ( ) return Hit ( hNear, scene.getFirstHitCollider ( R ( 10, 20 ) ) ) end, "true, 4, 2" },
            { "shorter ray", function ( ) return scene.getFirstHitCollider ( R ( 1, 3.9 ) ) end, "nil, 0, 0" },
            { "point and normal", function ( ) return select ( 2, scene.getFirstHitColliderEx ( R ( 1, 20 ) ) ) end, { 4, 2, 0, 10, 4, 0, 0, -1, tolerance = 1e-4 } },
            { "surface 1 skips the nearer box", function ( ) return Hit ( hFar, scene.getFirstHitColliderWithID ( hScene, 0, 10, 0, 0, 0, 1, 20, 1 ) ) end, "true, 7" },
            { "257 acts as 1", function ( ) return Hit ( hFar, scene.getFirstHitColliderWithID ( hScene, 0, 10, 0, 0, 0, 1, 20, 257 ) ) end, "true, 7" },
            { "surface 3", function ( ) return scene.getFirstHitColliderWithID ( hScene, 0, 10, 0, 0, 0, 1, 20, 3 ) end, "nil, 0" },
            { "with ID, point", function ( ) return select ( 2, scene.getFirstHitColliderWithIDEx ( hScene, 0, 10, 0, 0, 0, 1, 20, 1 ) ) end, { 7, 0, 10, 7, 0, 0, -1, tolerance = 1e-4 } },
            { "with ID misses", function ( ) return scene.getFirstHitColliderWithIDEx ( hScene, 0, 10, 0, 0, 0, 1, 20, 3 ) end, "nil, 0, 0, 0, 0, 0, 0, 0" },
            { "negative length casts back", function ( ) return Hit ( hFar, scene.getFirstHitCollider ( hScene, 0, 10, 12, 0, 0, 1, -20 ) ) end, "true, 3, 1" },
            { "zero direction", function ( ) return scene.getFirstHitColliderEx ( R ( 0, 20 ) ) end, "nil, 0, 0, 0, 0, 0, 0, 0, 0" },
            { "NaN direction", function ( ) return scene.getFirstHitCollider ( R ( 0 / 0, 20 ) ) end, "nil, 0, 0" },
            { "infinite length", function ( ) return scene.getFirstHitCollider ( R ( 1, 1 / 0 ) ) end, "nil, 0, 0" },
            { "bad scene", function ( ) return scene.getFirstHitCollider ( hNear, 0, 10, 0, 0, 0, 1, 20 ) end, "nil, 0, 0" },
            { "launchRay", function ( ) local b, x, y, z, i, j, k, d = scene.launchRay ( R ( 1, 20 ) ) return b and 1 or 0, x, y, z, i, j, k, d end, { 1, 0, 10, 4, 0, 0, -1, 4, tolerance = 1e-4 } },
            { "launchRay misses", function ( ) return scene.launchRay ( hScene, 0, 10, 0, -1, 0, 0, 20 ) end, "false, 0, 0, 0, 0, 0, 0, 0" },
        }
    )");
}

// A ray of length 3 passes through hHidden and hOff but ends before 3.5, so its miss also proves
// that both are skipped. Starting at z = 5 or z = 7 puts the origin between two boxes, and the
// next face is 0.5 away. ID 260 selects 4 by its low 8 bits, a range with its ends swapped matches
// nothing, and the zero direction misses even though it starts inside hSensor3.
TEST_F(SceneRays, SensorsGiveTheNearestActiveOneWithinTheLength) {
    RunCases(R"(
        local function Is ( h, hExpected ) return h ~= nil and object.isEqualTo ( h, hExpected ) end
        local function Hit ( hExpected, h, ... ) return Is ( h, hExpected ), ... end
        local function R ( nLength ) return hScene, 20, 10, 0, 0, 0, 1, nLength end
        return {
            { "inactive ones skipped", function ( ) return Hit ( hSensor3, scene.getFirstHitSensor ( R ( 20 ) ) ) end, "true, 3.5, 3" },
            { "shorter ray", function ( ) return scene.getFirstHitSensor ( R ( 3 ) ) end, "nil, 0, 0" },
            { "zero length", function ( ) return scene.getFirstHitSensor ( R ( 0 ) ) end, "nil, 0, 0" },
            { "ID 4", function ( ) return Hit ( hSensor4, scene.getFirstHitSensorWithID ( hScene, 20, 10, 0, 0, 0, 1, 20, 4 ) ) end, "true, 5.5" },
            { "ID 260 acts as 4", function ( ) return Hit ( hSensor4, scene.getFirstHitSensorWithID ( hScene, 20, 10, 0, 0, 0, 1, 20, 260 ) ) end, "true, 5.5" },
            { "ID 9 is inactive", function ( ) return scene.getFirstHitSensorWithID ( hScene, 20, 10, 0, 0, 0, 1, 20, 9 ) end, "nil, 0" },
            { "range 3 to 5", function ( ) return Hit ( hSensor3, scene.getFirstHitSensorWithIDInRange ( hScene, 20, 10, 0, 0, 0, 1, 20, 3, 5 ) ) end, "true, 3.5, 3" },
            { "range 3 to 5 past 3", function ( ) return Hit ( hSensor4, scene.getFirstHitSensorWithIDInRange ( hScene, 20, 10, 5, 0, 0, 1, 20, 3, 5 ) ) end, "true, 0.5, 4" },
            { "range 3 to 5 past 4", function ( ) return Hit ( hSensor5, scene.getFirstHitSensorWithIDInRange ( hScene, 20, 10, 7, 0, 0, 1, 20, 3, 5 ) ) end, "true, 0.5, 5" },
            { "range 4 to 5", function ( ) return Hit ( hSensor4, scene.getFirstHitSensorWithIDInRange ( hScene, 20, 10, 0, 0, 0, 1, 20, 4, 5 ) ) end, "true, 5.5, 4" },
            { "range 5 to 3", function ( ) return scene.getFirstHitSensorWithIDInRange ( hScene, 20, 10, 0, 0, 0, 1, 20, 5, 3 ) end, "nil, 0, 0" },
            { "zero direction", function ( ) return scene.getFirstHitSensor ( hScene, 20, 10, 4, 0, 0, 0, 20 ) end, "nil, 0, 0" },
            { "bad scene", function ( ) return scene.getFirstHitSensor ( nil, 20, 10, 0, 0, 0, 1, 20 ) end, "nil, 0, 0" },
        }
    )");
}

// The results are chunk index, distance and surface ID. The ray falls from y = 10 and reports 10,
// so it meets the collision mesh at y = 0, not the top of the chunk's box at y = 1. A length of 5
// ends above it, and x = 40 lies outside the chunk's -5 to 5.
TEST_F(SceneRays, TerrainChunksGiveTheirIndexAndNoSurface) {
    RunCases(R"(
        return {
            { "down onto the chunk", function ( ) return scene.getFirstHitTerrainChunk ( hScene, 4, 10, 4, 0, -1, 0, 20 ) end, "0, 10, 0" },
            { "shorter ray", function ( ) return scene.getFirstHitTerrainChunk ( hScene, 4, 10, 4, 0, -1, 0, 5 ) end, "nil, 0, 0" },
            { "beside the chunk", function ( ) return scene.getFirstHitTerrainChunk ( hScene, 40, 10, 4, 0, -1, 0, 20 ) end, "nil, 0, 0" },
            { "zero direction", function ( ) return scene.getFirstHitTerrainChunk ( hScene, 4, 10, 4, 0, 0, 0, 20 ) end, "nil, 0, 0" },
        }
    )");
}

// Checks the order of the package's table instead of calling it: the eight queries must be
// adjacent and directly follow getObjectAt. A function inserted among them fails here.
TEST_F(SceneRays, EntriesFollowTheObjectListAndLaunchRayIsLast) {
    const ScriptAPIPackage& package = AIScriptAPI_Scene::GetInstance();
    uint32_t first = 0;
    while (first < package.GetFunctionCount() &&
           std::string(package.GetFunctionAt(first)->name) != "getFirstHitCollider") {
        ++first;
    }
    // Covers both a missing name and a table that ends too soon. If the search finds nothing,
    // first equals the count, so with 185 functions the test is 192 < 185 and stops before the
    // reads below.
    ASSERT_LT(first + 7, package.GetFunctionCount());
    const char* names[] = {"getFirstHitCollider",     "getFirstHitColliderEx",          "getFirstHitColliderWithID",
                           "getFirstHitColliderWithIDEx", "getFirstHitSensor",          "getFirstHitSensorWithID",
                           "getFirstHitSensorWithIDInRange", "getFirstHitTerrainChunk"};
    EXPECT_STREQ(package.GetFunctionAt(first - 1)->name, "getObjectAt");
    for (uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(package.GetFunctionAt(first + i)->name, names[i]);
    // The last counted entry is at count - 1; the index equal to the count holds the table's end
    // entry, which has no name.
    const ScriptAPIFunction* last = package.GetFunctionAt(package.GetFunctionCount() - 1);
    EXPECT_STREQ(last->name, "launchRay");
    EXPECT_EQ(last->flag, 1u);
}

}  // namespace

}  // namespace SceneRaysTestFile
