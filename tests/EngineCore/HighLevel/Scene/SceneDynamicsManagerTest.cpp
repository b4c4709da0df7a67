// The scene's physics world: the library's configuration, fixed-step stepping and settings, contacts and their
// surface values, collider and terrain chunk collision meshes, ray casts, gravity across clears, memory (a world
// made before the library starts included), and particle-thread casts beside the main thread's work.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"
#include "SceneTestSupport.h"

namespace {

using namespace SceneTestSupport;
using GFXMeshTestSupport::AddMeshSubset;
using GFXMeshTestSupport::BoxCorners;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

class DynamicsTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        manager = scene->GetDynamicsManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->HasWorld());
    }
    void TearDown() override {
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        SceneFixture::TearDown();
    }

    // An object of the scene at the position (the scene holds it).
    Object* Place(Object* object, const Vector3& position) {
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->UpdateHierarchyTransforms(true);
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object;
    }
    // A sphere body in the scene, simulated and colliding, undamped (so that it falls freely).
    DYNController* Body(const Vector3& position, float radius = 0.5f) {
        Object* object = Make(0);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController* controller = object->GetDYNController();
        EXPECT_TRUE(controller->CreateSphereBody(radius));
        controller->SetLinearDamping(0, 0, 0);
        controller->SetAngularDamping(0, 0, 0);
        controller->EnableDynamics(true);
        controller->EnableCollisions(true);
        Place(object, position);
        return controller;
    }
    // Builds the bodies and pushes their settings without stepping.
    void Build(std::initializer_list<DYNController*> controllers) {
        for (DYNController* controller : controllers) {
            controller->BuildBody(manager->GetWorld(), manager->GetSpace());
            controller->ApplyDirtySettings(0.0f);
        }
    }
    GFXMesh* NewMesh(const char* name) {
        GFXMesh* mesh = GFXMesh::Create();
        mesh->SetName(String(name));
        meshes.push_back(mesh);
        return mesh;
    }
    // A box collider of the half sizes at the position, its subset's material carrying the surface ID.
    Object* Collider(const Vector3& position, const Vector3& half, uint8_t surfaceID = 0) {
        GFXMesh* mesh = NewMesh("box");
        AddMeshSubset(mesh, BoxCorners(half));
        Object* object = Make(kTypeShape | kTypeCollider);
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        EXPECT_TRUE(shape->SetMesh(mesh));
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXMaterial::Create(&resource));
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        material->SetSurfaceID(surfaceID);
        materials.push_back(material);
        EXPECT_TRUE(shape->GetMeshInstance()->SetSubsetMaterial(0, material));
        return Place(object, position);
    }
    // Runs the scene's frame (physics first).
    void Frame(float seconds) { scene->Update(seconds, -1); }
    static Ray Segment(const Vector3& start, const Vector3& end) { return Ray(start, end); }

    SceneDynamicsManager* manager = nullptr;
    std::vector<GFXMesh*> meshes;
    std::vector<GFXMaterial*> materials;
};

// --- Library ---

TEST_F(DynamicsTest, LibraryHasTheTriangleMeshColliderAndLogsItsConfiguration) {
    const std::string configuration = dGetConfiguration();
    EXPECT_NE((" " + configuration + " ").find(" ODE_EXT_trimesh "), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("ODE_double_precision"), std::string::npos);
    EXPECT_EQ(sizeof(dReal), sizeof(double));

    g_messages.clear();
    SceneDynamicsManager::LogLibraryConfiguration();
    ASSERT_GE(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "ODE Configuration :");
    std::string joined;
    for (size_t i = 1; i < g_messages.size(); ++i) joined += (i > 1 ? " " : "") + g_messages[i];
    EXPECT_EQ(joined, configuration);
}

// --- Stepping ---

TEST_F(DynamicsTest, FixedStepsWithAtMostOneSecondPerFrame) {
    DYNController* body = Body(Vector3(0, 100, 0));
    manager->SetTimeStep(0.25f);
    manager->Update(5.0f);
    // One second entered: four steps of free fall, nothing left to interpolate.
    EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.0f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -9.81f, 1e-3f);
    // Factor 0 shows the pose of the step before the last: after three steps of h = 0.25, y = 100 - g h^2 6;
    // the body itself is one step further (100 - g h^2 10).
    const Vector3 shown = body->GetOwner()->GetTransform().GetTranslation(kGlobalSpace);
    EXPECT_NEAR(shown.y, 100.0f - 9.81f * 0.0625f * 6.0f, 1e-3f);
    EXPECT_NEAR(static_cast<float>(dBodyGetPosition(body->GetBody())[1]), 100.0f - 9.81f * 0.0625f * 10.0f, 1e-3f);
    EXPECT_EQ(body->GetDirtyFlags(), 0u);
}

// A step near the least one runs at most kMostStepsPerFrame steps a frame (a second was 50,000 steps of 2e-5 s),
// time left from a frame of a longer step included; the rest of the time is dropped.
TEST_F(DynamicsTest, AFrameRunsAtMostItsBoundOfSteps) {
    DYNController* body = Body(Vector3(0, 100, 0));
    const float step = 2e-5f;
    const float most = step * static_cast<float>(SceneDynamicsManager::kMostStepsPerFrame);
    // Within a step of the bound (the float sum of the steps may round either way).
    const float oneStep = 9.81f * step * 1.5f;
    manager->SetTimeStep(step);
    manager->Update(1.0f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -9.81f * most, oneStep);
    EXPECT_LT(manager->GetTimeAccumulator(), step);

    manager->SetTimeStep(1.0f);
    manager->Update(0.9f);
    EXPECT_NEAR(manager->GetTimeAccumulator(), 0.9f, step);
    manager->SetTimeStep(step);
    const float before = body->GetLinearVelocity().y;
    manager->Update(0.001f);
    EXPECT_NEAR(body->GetLinearVelocity().y - before, -9.81f * most, oneStep);
}

TEST_F(DynamicsTest, ShortFramesCountSkippedStepsAndTinyFramesChangeNothing) {
    DYNController* body = Body(Vector3(0, 100, 0));
    manager->SetTimeStep(0.5f);
    manager->Update(0.25f);
    EXPECT_EQ(body->GetFramesWithoutStep(), 1u);
    EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.25f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 0.0f);
    manager->Update(0.25f);
    EXPECT_EQ(body->GetFramesWithoutStep(), 0u);
    EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.0f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -9.81f * 0.5f, 1e-3f);
    manager->Update(0.25f);
    EXPECT_EQ(body->GetFramesWithoutStep(), 1u);

    // Frames of 0, of the least time and of NaN leave the accumulator and the controller alone.
    const Vector3 velocity = body->GetLinearVelocity();
    for (float frame : {0.0f, 0.00001f, -1.0f, kNaN}) {
        SCOPED_TRACE(frame);
        manager->Update(frame);
        EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.25f);
        EXPECT_EQ(body->GetFramesWithoutStep(), 1u);
        EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, velocity.y);
    }
}

TEST_F(DynamicsTest, SettingsAreClampedAndBadValuesRefused) {
    const struct {
        uint32_t asked;
        uint32_t stored;
    } iterations[] = {{0, 1}, {1, 1}, {50, 50}, {100, 100}, {250, 100}};
    for (const auto& row : iterations) {
        manager->SetIterationsPerStep(row.asked);
        EXPECT_EQ(manager->GetIterationsPerStep(), row.stored) << row.asked;
    }

    DYNController* body = Body(Vector3(0, 100, 0));
    manager->SetTimeStep(0.1f);
    manager->Update(0.05f);
    // A step of 0 stops stepping; the accumulator keeps its value.
    manager->SetTimeStep(0.0f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.05f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 0.0f);

    // Values that are not finite are refused: the old ones stay and the world keeps running.
    manager->SetTimeStep(0.1f);
    manager->SetTimeStep(kNaN);
    manager->SetTimeStep(kInfinity);
    EXPECT_FLOAT_EQ(manager->GetTimeStep(), 0.1f);
    manager->SetGravity(Vector3(0, -2, 0));
    manager->SetGravity(Vector3(kNaN, 0, 0));
    manager->SetGravity(Vector3(0, -kInfinity, 0));
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -2.0f);
    dVector3 gravity;
    dWorldGetGravity(manager->GetWorld(), gravity);
    EXPECT_DOUBLE_EQ(gravity[1], static_cast<double>(-2.0f));
    manager->Update(0.1f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -0.2f, 1e-4f);
    EXPECT_TRUE(std::isfinite(body->GetOwner()->GetTransform().GetTranslation(kGlobalSpace).y));

    // A gravity too large for a step is refused; the largest one takes bodies past the world's reach, which
    // leaves them where they were, at rest; a
    // collider, a body or a cast far beyond the world's reach is kept out of the library.
    Collider(Vector3(0, -1, 0), Vector3(10, 1, 10));
    Collider(Vector3(1e30f, 0, 0), Vector3(1e20f, 1, 1));
    Body(Vector3(0, -1e30f, 0));
    EXPECT_FALSE(body->CreateBoxBody(Vector3(1e30f, 1, 1)));
    Object* hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 0;
    EXPECT_FALSE(manager->GetFirstHitCollider(Segment(Vector3(0, 0, 0), Vector3(1e30f, 0, 0)), hit, point, normal,
                                              distance, surface));
    manager->SetGravity(Vector3(0, -std::numeric_limits<float>::max(), 0));
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -2.0f);
    manager->SetGravity(Vector3(0, -SceneDynamicsManager::kLargestAcceleration, 0));
    body->SetLinearVelocity(Vector3(0, 1e30f, 0));
    for (int frame = 0; frame < 200; ++frame) manager->Update(1.0f);
    const Vector3 at = body->GetOwner()->GetTransform().GetTranslation(kGlobalSpace);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    const dReal* inWorld = dBodyGetPosition(body->GetBody());
    EXPECT_TRUE(std::isfinite(inWorld[1]));
}

TEST_F(DynamicsTest, ControllersWithNothingToDoStepNothing) {
    DYNController* body = Body(Vector3(0, 100, 0));
    body->EnableDynamics(false);
    body->EnableCollisions(false);
    manager->SetTimeStep(0.1f);
    manager->Update(0.05f);  // the pending settings make it active once; the frame then ends
    manager->Update(0.05f);
    EXPECT_EQ(body->GetDirtyFlags(), 0u);
    manager->Update(0.05f);
    EXPECT_FLOAT_EQ(manager->GetTimeAccumulator(), 0.0f);
    EXPECT_EQ(body->GetFramesWithoutStep(), 0u);
}

TEST_F(DynamicsTest, SceneFrameStepsWithItsFactorUnlessPaused) {
    DYNController* body = Body(Vector3(0, 100, 0));
    manager->SetTimeStep(0.25f);
    scene->GetSettings().dynamicsFrameTimeFactor = 0.5f;
    Frame(0.5f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -9.81f * 0.25f, 1e-3f);
    scene->SetPaused(true);
    Frame(0.5f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -9.81f * 0.25f, 1e-3f);
    scene->SetPaused(false);

    // Reinitializing puts the settings back, the world's gravity with them.
    manager->SetGravity(Vector3(0, -1, 0));
    manager->SetIterationsPerStep(40);
    scene->Reinitialize();
    EXPECT_FLOAT_EQ(manager->GetTimeStep(), 1.0f / 120.0f);
    EXPECT_EQ(manager->GetIterationsPerStep(), 10u);
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -9.81f);
    dVector3 gravity;
    dWorldGetGravity(manager->GetWorld(), gravity);
    EXPECT_NEAR(gravity[1], -9.81, 1e-6);
}

// --- Contacts ---

TEST_F(DynamicsTest, SurfaceValuesCombine) {
    Object* a = Make(0);
    Object* b = Make(0);
    ASSERT_TRUE(a->CreateDYNController() && b->CreateDYNController());
    DYNController* first = a->GetDYNController();
    DYNController* second = b->GetDYNController();
    first->SetFriction(0.2f);
    second->SetFriction(0.8f);
    first->SetBounce(0.1f);
    second->SetBounce(0.6f);
    first->SetBounceThreshold(1.0f);
    second->SetBounceThreshold(3.0f);
    first->SetSoftness(0.001f);
    second->SetSoftness(0.01f);
    SceneDynamicsManager::Surface surface;
    for (bool swapped : {false, true}) {
        ASSERT_TRUE(swapped ? SceneDynamicsManager::CombineSurface(second, first, surface)
                            : SceneDynamicsManager::CombineSurface(first, second, surface));
        EXPECT_DOUBLE_EQ(surface.friction, 0.2f);
        EXPECT_DOUBLE_EQ(surface.bounce, 0.6f);
        EXPECT_DOUBLE_EQ(surface.bounceThreshold, 1.0f);
        EXPECT_DOUBLE_EQ(surface.softness, 0.01f);
    }
    // Against static geometry a controller gives its own values. NaN is stored as 0; an infinity is stored but
    // never reaches a surface, where it counts as 0.
    first->SetFriction(kNaN);
    ASSERT_TRUE(SceneDynamicsManager::CombineSurface(nullptr, first, surface));
    EXPECT_DOUBLE_EQ(surface.friction, 0.0f);
    EXPECT_DOUBLE_EQ(surface.bounce, 0.1f);
    second->SetBounce(kInfinity);
    ASSERT_TRUE(SceneDynamicsManager::CombineSurface(first, second, surface));
    EXPECT_DOUBLE_EQ(surface.bounce, 0.1f);

    // Idle: both idle, or the only one idle, make no contact; one of two idle still does.
    EXPECT_FALSE(SceneDynamicsManager::CombineSurface(nullptr, nullptr, surface));
    first->SetIdle(true);
    EXPECT_FALSE(SceneDynamicsManager::CombineSurface(first, nullptr, surface));
    EXPECT_TRUE(SceneDynamicsManager::CombineSurface(first, second, surface));
    second->SetIdle(true);
    EXPECT_FALSE(SceneDynamicsManager::CombineSurface(first, second, surface));
    a->Release();
    b->Release();
}

TEST_F(DynamicsTest, TouchingBodiesRecordContactsUnlessIdleOrJoined) {
    // Three overlapping pairs, far apart: free, idle, and joined by a hinge.
    DYNController* free1 = Body(Vector3(0, 0, 0));
    DYNController* free2 = Body(Vector3(0.5f, 0, 0));
    DYNController* idle1 = Body(Vector3(100, 0, 0));
    DYNController* idle2 = Body(Vector3(100.5f, 0, 0));
    DYNController* joined1 = Body(Vector3(200, 0, 0));
    DYNController* joined2 = Body(Vector3(200.5f, 0, 0));
    for (DYNController* body : {free1, free2, idle1, idle2, joined1, joined2}) body->EnableGravity(false);
    idle1->SetIdle(true);
    idle2->SetIdle(true);
    ASSERT_TRUE(joined1->CreateHingeJoint(CRC32::ComputeText("Hinge"), joined2->GetOwner()));
    manager->SetTimeStep(0.1f);
    manager->Update(0.1f);

    ASSERT_FALSE(free1->GetLastContacts().IsEmpty());
    ASSERT_FALSE(free2->GetLastContacts().IsEmpty());
    const DYNController::Contact& contact = free1->GetLastContacts()[0];
    EXPECT_EQ(contact.other, free2->GetOwner());
    EXPECT_EQ(free2->GetLastContacts()[0].other, free1->GetOwner());
    EXPECT_FLOAT_EQ(free2->GetLastContacts()[0].normal.x, -contact.normal.x);
    EXPECT_FLOAT_EQ(free1->GetTimeSinceLastCollision(), 0.0f);
    EXPECT_TRUE(idle1->GetLastContacts().IsEmpty());
    EXPECT_TRUE(idle2->GetLastContacts().IsEmpty());
    EXPECT_TRUE(joined1->GetLastContacts().IsEmpty());
    EXPECT_TRUE(joined2->GetLastContacts().IsEmpty());
}

// A joint asked for an object that is destroyed before the joint is built is forgotten: it never joins the
// object made next in the destroyed one's place (the factory's pool reuses its node).
TEST_F(DynamicsTest, AJointToADestroyedObjectJoinsNothing) {
    DYNController* keeper = Body(Vector3(0, 0, 0));
    DYNController* gone = Body(Vector3(2, 0, 0));
    Object* goneObject = gone->GetOwner();
    ASSERT_TRUE(keeper->CreateHingeJoint(CRC32::ComputeText("ToGone"), goneObject));
    // The scene held the only reference.
    ASSERT_TRUE(scene->RemoveObject(goneObject, true));
    EXPECT_EQ(keeper->FindJoint(CRC32::ComputeText("ToGone")), nullptr);
    DYNController* next = Body(Vector3(4, 0, 0));
    EXPECT_EQ(next->GetOwner(), goneObject) << "the pool no longer hands the freed node out first";
    for (DYNController* body : {keeper, next}) body->EnableGravity(false);
    manager->Update(0.1f);
    ASSERT_NE(keeper->GetBody(), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(keeper->GetBody()), 0);
    EXPECT_EQ(dBodyGetNumJoints(next->GetBody()), 0);

    // A joint built before its other object goes is given up with it; a new one joins as asked.
    DYNController* other = Body(Vector3(6, 0, 0));
    ASSERT_TRUE(keeper->CreateHingeJoint(CRC32::ComputeText("ToOther"), other->GetOwner()));
    manager->Update(0.1f);
    EXPECT_EQ(dBodyGetNumJoints(keeper->GetBody()), 1);
    ASSERT_TRUE(scene->RemoveObject(other->GetOwner(), true));
    EXPECT_EQ(dBodyGetNumJoints(keeper->GetBody()), 0);
    EXPECT_EQ(keeper->GetJointCount(), 0u);
    ASSERT_TRUE(keeper->CreateHingeJoint(CRC32::ComputeText("ToNext"), next->GetOwner()));
    manager->Update(0.1f);
    EXPECT_EQ(dBodyGetNumJoints(keeper->GetBody()), 1);
    EXPECT_EQ(dBodyGetNumJoints(next->GetBody()), 1);
}

TEST_F(DynamicsTest, ABodyWithoutDynamicsGetsRecordsButNoJoint) {
    DYNController* still = Body(Vector3(0, 0, 0));
    DYNController* moving = Body(Vector3(0.5f, 0, 0));
    still->EnableDynamics(false);
    still->SetTimeSinceLastCollision(5.0f);
    Build({still, moving});
    dJointGroupID group = dJointGroupCreate(0);
    SceneDynamicsManager::CreateContacts(manager->GetWorld(), group, dBodyGetFirstGeom(still->GetBody()),
                                         dBodyGetFirstGeom(moving->GetBody()));
    EXPECT_FALSE(still->GetPendingContacts().IsEmpty());
    EXPECT_FLOAT_EQ(still->GetTimeSinceLastCollision(), 0.0f);
    EXPECT_EQ(dBodyGetNumJoints(still->GetBody()), 0);
    EXPECT_GT(dBodyGetNumJoints(moving->GetBody()), 0);
    EXPECT_EQ(static_cast<size_t>(dBodyGetNumJoints(moving->GetBody())), still->GetPendingContacts().GetCount());
    dJointGroupDestroy(group);
}

// --- Collider geometry ---

TEST_F(DynamicsTest, ColliderMeshesKeepTriangleListsAndDropNullAreas) {
    // Subset 0 is a line list: warned and skipped; subset 1 is built.
    GFXMesh* mixed = NewMesh("mixed");
    AddMeshSubset(mixed, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, kGFXPrimitiveLineList);
    AddMeshSubset(mixed, BoxCorners(Vector3(1, 1, 1)));
    Object* object = Make(kTypeShape | kTypeCollider);
    ASSERT_TRUE(object->GetShapeAttributes()->SetMesh(mixed));
    g_warnings.clear();
    Place(object, Vector3());
    EXPECT_TRUE(Logged(g_warnings, "Cannot build collision mesh from non triangle mesh primitives"));
    ASSERT_EQ(object->GetColliderAttributes()->GetGeomCount(), 1u);
    const SceneDynamicsManager::ODEStaticGeom* entry = object->GetColliderAttributes()->GetGeomAt(0);
    EXPECT_EQ(entry->index, 1u);
    EXPECT_EQ(entry->owner, object);
    EXPECT_EQ(dGeomGetData(entry->geom), object);

    // Twelve indexed triangles of which two are degenerate (one of them with a corner that is not finite,
    // one with a corner past the vertex list is dropped the same way).
    std::vector<Vector3> corners = BoxCorners(Vector3(1, 1, 1));
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < corners.size(); ++i) indices.push_back(i);
    indices[3 * 4 + 1] = indices[3 * 4];  // a repeated corner: null area
    corners[3 * 7 + 2] = Vector3(kNaN, 0, 0);
    GFXMesh* degenerate = NewMesh("crate");
    AddMeshSubset(degenerate, corners, kGFXPrimitiveTriangleList, indices);
    Object* crate = Make(kTypeShape | kTypeCollider);
    ASSERT_TRUE(crate->GetShapeAttributes()->SetMesh(degenerate));
    g_warnings.clear();
    Place(crate, Vector3(10, 0, 0));
    EXPECT_TRUE(Logged(g_warnings, "2 null area polygon(s) detected in collision mesh 'crate' : ignored."));
    ASSERT_EQ(crate->GetColliderAttributes()->GetGeomCount(), 1u);
    EXPECT_EQ(crate->GetColliderAttributes()->GetGeomAt(0)->indices.GetCount(), 30u);
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(crate->GetColliderAttributes()->GetGeomAt(0)->geom), 10);

    // A subset known to be free of null areas skips the area test (a non-finite corner is still dropped).
    degenerate->GetSubset(0)->SetFlags(degenerate->GetSubset(0)->GetFlags() |
                                       GFXMeshSubset::kFlagNoDegenerateTriangles);
    g_warnings.clear();
    crate->GetColliderAttributes()->RebuildGeoms();
    EXPECT_EQ(crate->GetColliderAttributes()->GetGeomAt(0)->indices.GetCount(), 33u);
    EXPECT_TRUE(Logged(g_warnings, "1 null area polygon(s) detected in collision mesh 'crate' : ignored."));
    EXPECT_EQ(manager->GetStaticGeomCount(), 2u);
}

TEST_F(DynamicsTest, ColliderFollowsItsObjectAndADisabledOneNeitherHitsNorCollides) {
    Object* wall = Collider(Vector3(0, 0, 5), Vector3(1, 1, 1));
    Object* hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 9;
    const Ray ray = Segment(Vector3(0, 0, 0), Vector3(0, 0, 20));
    ASSERT_TRUE(manager->GetFirstHitCollider(ray, hit, point, normal, distance, surface));
    EXPECT_EQ(hit, wall);
    EXPECT_NEAR(distance, 4.0f, 1e-4f);

    // Moving the object moves its geometry.
    wall->GetTransform().SetTranslation(Vector3(0, 0, 8), kGlobalSpace);
    wall->UpdateHierarchyTransforms(true);
    ASSERT_TRUE(manager->GetFirstHitCollider(ray, hit, point, normal, distance, surface));
    EXPECT_NEAR(distance, 7.0f, 1e-4f);
    EXPECT_NEAR(point.z, 7.0f, 1e-4f);
    EXPECT_NEAR(normal.z, -1.0f, 1e-4f);

    // Disabled: no cast hits it, and a body resting in it makes no contact.
    wall->GetColliderAttributes()->SetAlwaysDisabled(true);
    EXPECT_FALSE(manager->GetFirstHitCollider(ray, hit, point, normal, distance, surface));
    Vector3 particleNormal;
    manager->GetColliderGeomsMutex().Lock();
    EXPECT_FALSE(manager->RayCastStaticColliders(Vector3(), Vector3(0, 0, 1), 20.0f, particleNormal));
    manager->GetColliderGeomsMutex().Unlock();
    DYNController* body = Body(Vector3(0, 0, 9.3f));  // overlapping the face at z = 9
    body->EnableGravity(false);
    manager->SetTimeStep(0.1f);
    manager->Update(0.1f);
    EXPECT_TRUE(body->GetLastContacts().IsEmpty());
    wall->GetColliderAttributes()->SetAlwaysDisabled(false);
    manager->Update(0.1f);
    ASSERT_FALSE(body->GetLastContacts().IsEmpty());
    EXPECT_EQ(body->GetLastContacts()[0].other, wall);
}

TEST_F(DynamicsTest, BodiesFallOntoColliders) {
    Collider(Vector3(0, -1, 0), Vector3(10, 1, 10));
    DYNController* ball = Body(Vector3(0, 3, 0));
    for (int frame = 0; frame < 240; ++frame) manager->Update(1.0f / 60.0f);
    const float y = ball->GetOwner()->GetTransform().GetTranslation(kGlobalSpace).y;
    // Resting on the top face (y = 0) with its radius of 0.5.
    EXPECT_NEAR(y, 0.5f, 0.05f);
}

// --- Terrain chunks ---

TEST_F(DynamicsTest, TerrainChunkMeshesSpanTheWholeChunk) {
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    const Box box(Vector3(-5, 0, -5), Vector3(5, 1, 5));
    TerrainChunk* three = TerrainTestChunks::AddChunk(*terrain, box, 3);
    TerrainChunk* four = TerrainTestChunks::AddChunk(*terrain, box, 4);
    TerrainChunk* one = TerrainTestChunks::AddChunk(*terrain, box, 1);
    ASSERT_TRUE(three && four && one);
    three->GetObject()->GetTransform().SetTranslation(Vector3(100, 0, 0), kGlobalSpace);
    four->GetGeometry().SetSampleHeight(2, 1, 2.5f);  // z index 2, x index 1

    // Without the collision flag, no chunk gets a mesh.
    manager->BuildTerrainGeoms();
    EXPECT_EQ(manager->GetTerrainGeomCount(), 0u);
    terrain->SetFlags(Terrain::kFlagChunkCollision);
    scene->Reinitialize();
    ASSERT_EQ(manager->GetTerrainGeomCount(), 2u);
    EXPECT_EQ(manager->FindTerrainGeom(2), nullptr);

    const SceneDynamicsManager::ODEStaticGeom* mesh3 = manager->FindTerrainGeom(0);
    ASSERT_NE(mesh3, nullptr);
    EXPECT_EQ(mesh3->owner, nullptr);
    EXPECT_EQ(mesh3->indices.GetCount(), 24u);
    const float expected3[] = {-5, 0, 5};
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(mesh3->vertices[j].x, expected3[j]);
        EXPECT_FLOAT_EQ(mesh3->vertices[j * 3].z, expected3[j]);
    }
    EXPECT_DOUBLE_EQ(dGeomGetPosition(mesh3->geom)[0], 100.0);

    const SceneDynamicsManager::ODEStaticGeom* mesh4 = manager->FindTerrainGeom(1);
    ASSERT_NE(mesh4, nullptr);
    EXPECT_EQ(mesh4->indices.GetCount(), 54u);
    const float expected4[] = {-5, -5.0f / 3.0f, 5.0f / 3.0f, 5};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(mesh4->vertices[j].x, expected4[j], 1e-5f);
        EXPECT_NEAR(mesh4->vertices[j * 4].z, expected4[j], 1e-5f);
    }
    // Vertex (row i = 2, column j = 1) takes sample j x 4 + i.
    EXPECT_FLOAT_EQ(mesh4->vertices[2 * 4 + 1].y, 2.5f);

    // The chunk cast finds the nearer chunk (the 4-sample one at the origin, its ground at y = 0).
    uint32_t chunk = 99;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 7;
    ASSERT_TRUE(manager->GetFirstHitTerrainChunk(Segment(Vector3(4, 10, 4), Vector3(4, -10, 4)), chunk, point,
                                                 normal, distance, surface));
    EXPECT_EQ(chunk, 1u);
    EXPECT_NEAR(distance, 10.0f, 1e-4f);
    EXPECT_EQ(surface, 0u);

    // Clearing the scene takes the chunk meshes with the world.
    scene->Clear();
    EXPECT_EQ(manager->GetTerrainGeomCount(), 0u);
}

// --- Casts ---

TEST_F(DynamicsTest, CollidersCastsReportTheNearestWithItsSurface) {
    // The farther collider is made first so that table order and distance order may differ.
    Object* far = Collider(Vector3(0, 0, 8), Vector3(1, 1, 1), 3);
    Object* near = Collider(Vector3(0, 0, 5), Vector3(1, 1, 1), 0);
    const Ray ray = Segment(Vector3(0, 0, 0), Vector3(0, 0, 20));
    Object* hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 9;
    ASSERT_TRUE(manager->GetFirstHitCollider(ray, hit, point, normal, distance, surface));
    EXPECT_EQ(hit, near);
    EXPECT_NEAR(distance, 4.0f, 1e-4f);
    EXPECT_EQ(surface, 0u);

    // Surface ID 3 skips the nearer collider of surface 0.
    ASSERT_TRUE(manager->GetFirstHitColliderWithID(ray, hit, point, normal, distance, 3));
    EXPECT_EQ(hit, far);
    EXPECT_NEAR(distance, 7.0f, 1e-4f);
    EXPECT_FALSE(manager->GetFirstHitColliderWithID(ray, hit, point, normal, distance, 5));
    EXPECT_NEAR(distance, 20.0f, 1e-4f);  // a cast that ran and missed gives the segment's length

    // The particle cast reports whether anything is hit, with a normal facing the ray.
    Vector3 particleNormal;
    manager->GetColliderGeomsMutex().Lock();
    EXPECT_TRUE(manager->RayCastStaticColliders(Vector3(), Vector3(0, 0, 1), 20.0f, particleNormal));
    EXPECT_FALSE(manager->RayCastStaticColliders(Vector3(), Vector3(0, 0, 1), 3.0f, particleNormal));
    EXPECT_FALSE(manager->RayCastStaticColliders(Vector3(kNaN, 0, 0), Vector3(0, 0, 1), 20.0f, particleNormal));
    manager->GetColliderGeomsMutex().Unlock();
    EXPECT_NEAR(particleNormal.z, -1.0f, 1e-4f);

    // After every cast the query ray rests at the origin, along +Z, with length 0.
    Vector3 start, direction;
    float length = -1.0f;
    manager->GetQueryRay(start, direction, length);
    EXPECT_FLOAT_EQ(start.x, 0.0f);
    EXPECT_FLOAT_EQ(start.y, 0.0f);
    EXPECT_FLOAT_EQ(start.z, 0.0f);
    EXPECT_FLOAT_EQ(direction.z, 1.0f);
    EXPECT_FLOAT_EQ(length, 0.0f);

    // Segments too short or with an end that is not finite hit nothing and write nothing.
    const Ray refused[] = {
        Segment(Vector3(0, 0, 0), Vector3(0, 0, 5e-7f)),
        Segment(Vector3(0, 0, 0), Vector3(0, 0, kInfinity)),
        Segment(Vector3(0, kNaN, 0), Vector3(0, 0, 20)),
        Segment(Vector3(0, 0, -std::numeric_limits<float>::max()), Vector3(0, 0, std::numeric_limits<float>::max())),
    };
    for (const Ray& segment : refused) {
        SCOPED_TRACE(&segment - refused);
        Object* untouched = reinterpret_cast<Object*>(0x1);
        Vector3 p(7, 7, 7), n(7, 7, 7);
        float d = 77.0f;
        uint8_t s = 77;
        EXPECT_FALSE(manager->GetFirstHitCollider(segment, untouched, p, n, d, s));
        EXPECT_EQ(untouched, reinterpret_cast<Object*>(0x1));
        EXPECT_FLOAT_EQ(d, 77.0f);
        EXPECT_FLOAT_EQ(p.x, 7.0f);
        EXPECT_EQ(s, 77u);
    }
}

// Segments just above the least length reach the library with a direction it can normalise wherever they lie
// (a direction taken as zero there aborted the process), and a contact at a segment's very end is a hit.
TEST_F(DynamicsTest, ShortSegmentsCastAndAContactAtTheEndIsAHit) {
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(-5, 0, -5), Vector3(5, 1, 5)), 3), nullptr);
    terrain->SetFlags(Terrain::kFlagChunkCollision);
    Object* box = Collider(Vector3(0, 0, 1), Vector3(1, 1, 1));  // its near face at z = 0
    scene->Reinitialize();
    ASSERT_EQ(manager->GetTerrainGeomCount(), 1u);
    Object* hit = nullptr;
    uint32_t chunk = 0;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 0;
    for (float length : {0.0000011f, 0.000002f, 0.000005f, 0.00001f, 0.000011f}) {
        SCOPED_TRACE(length);
        // In open space, near the origin and far from it, along an axis and askew.
        for (const Vector3& start : {Vector3(0, 0, -3), Vector3(100, 50, -300), Vector3(-2000, 3, -7)}) {
            for (const Vector3& along : {Vector3(0, 0, 1), Vector3(0.6f, 0, 0.8f)}) {
                EXPECT_FALSE(manager->GetFirstHitCollider(Segment(start, start + along * length), hit, point, normal,
                                                          distance, surface));
                EXPECT_FALSE(manager->GetFirstHitTerrainChunk(Segment(start, start + along * length), chunk, point,
                                                              normal, distance, surface));
            }
        }
        // Across the box's face and the terrain's ground.
        const Vector3 face(0, 0, -length * 0.5f);
        EXPECT_TRUE(manager->GetFirstHitCollider(Segment(face, face + Vector3(0, 0, length)), hit, point, normal,
                                                 distance, surface));
        EXPECT_EQ(hit, box);
        const Vector3 ground(1, length * 0.5f, 1);
        EXPECT_TRUE(manager->GetFirstHitTerrainChunk(Segment(ground, ground - Vector3(0, length, 0)), chunk, point,
                                                     normal, distance, surface));
    }
    // Contacts at the very end of the segment, and just past it.
    ASSERT_TRUE(manager->GetFirstHitCollider(Segment(Vector3(0, 0, -4), Vector3(0, 0, 0)), hit, point, normal,
                                             distance, surface));
    EXPECT_EQ(distance, 4.0f);
    EXPECT_FALSE(manager->GetFirstHitCollider(Segment(Vector3(0, 0, -4), Vector3(0, 0, -0.0001f)), hit, point,
                                              normal, distance, surface));
    ASSERT_TRUE(manager->GetFirstHitTerrainChunk(Segment(Vector3(2, 10, 2), Vector3(2, 0, 2)), chunk, point, normal,
                                                 distance, surface));
    EXPECT_EQ(distance, 10.0f);
    EXPECT_FALSE(manager->GetFirstHitTerrainChunk(Segment(Vector3(2, 10, 2), Vector3(2, 0.001f, 2)), chunk, point,
                                                  normal, distance, surface));
    // The particle cast takes no direction the library cannot normalise.
    manager->GetColliderGeomsMutex().Lock();
    EXPECT_FALSE(manager->RayCastStaticColliders(Vector3(0, 0, -1), Vector3(), 2.0f, normal));
    EXPECT_FALSE(manager->RayCastStaticColliders(Vector3(0, 0, -1), Vector3(0, 0, 1e-7f), 2.0f, normal));
    EXPECT_TRUE(manager->RayCastStaticColliders(Vector3(0, 0, -1), Vector3(0, 0, 1), 2.0f, normal));
    manager->GetColliderGeomsMutex().Unlock();
}

// --- Gravity, clearing and memory ---

TEST_F(DynamicsTest, GravitySetAgainAfterAClearReachesTheWorld) {
    manager->SetGravity(Vector3(0, -2, 0));
    scene->Clear();
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -9.81f);
    manager->SetGravity(Vector3(0, -2, 0));
    dVector3 gravity;
    dWorldGetGravity(manager->GetWorld(), gravity);
    EXPECT_DOUBLE_EQ(gravity[1], static_cast<double>(-2.0f));
}

TEST_F(DynamicsTest, MemoryComesBackAfterWorldsComeAndGo) {
    // The first round warms what the library and the factories keep once made.
    uint32_t count = 0;
    uint32_t bytes = 0;
    for (int round = 0; round < 4; ++round) {
        if (round == 1) {
            count = Memory::GetAllocationCount();
            bytes = Memory::GetAllocatedBytes();
        }
        Scene* other = scenes->CreateScene(String("Other"), String());
        ASSERT_NE(other, nullptr);
        std::swap(scene, other);
        manager = scene->GetDynamicsManager();
        Collider(Vector3(0, -1, 0), Vector3(10, 1, 10));
        DYNController* ball = Body(Vector3(0, 1, 0));
        ASSERT_TRUE(ball->CreateHingeJoint(CRC32::ComputeText("Hinge"), Body(Vector3(2, 1, 0))->GetOwner()));
        for (int frame = 0; frame < 10; ++frame) manager->Update(1.0f / 30.0f);
        scene->Clear();
        Body(Vector3(0, 1, 0));
        manager->Update(0.1f);
        std::swap(scene, other);
        manager = scene->GetDynamicsManager();
        other->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        meshes.clear();
        materials.clear();
    }
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST_F(DynamicsTest, ABodyOutlivingItsWorldIsForgottenNotTouched) {
    Object* object = Make(0);
    ASSERT_TRUE(object->CreateDYNController());
    DYNController* controller = object->GetDYNController();
    ASSERT_TRUE(controller->CreateSphereBody(1.0f));
    controller->EnableDynamics(true);
    ASSERT_TRUE(scene->AddObject(object));
    manager->Update(0.1f);
    ASSERT_NE(controller->GetBody(), nullptr);
    // The object stays alive (the test's reference) while the world goes.
    scene->Clear();
    EXPECT_EQ(controller->GetBody(), nullptr);
    EXPECT_NE(controller->GetDirtyFlags() & kDYNDirtyBody, 0u);
    // Back in a scene, it gets a new body.
    ASSERT_TRUE(scene->AddObject(object));
    manager->Update(0.1f);
    EXPECT_NE(controller->GetBody(), nullptr);
    object->Release();
}

// --- Threads ---

TEST_F(DynamicsTest, ParticleCastsRunBesideStepsMovesAndScriptCasts) {
    Object* wall = Collider(Vector3(0, 0, 5), Vector3(1, 1, 1));
    Collider(Vector3(0, -1, 0), Vector3(10, 1, 10));
    for (int i = 0; i < 4; ++i) Body(Vector3(static_cast<float>(i) * 2.0f - 3.0f, 2.0f, 0));
    std::atomic<bool> stop(false);
    std::atomic<int> hits(0);
    std::thread particles([&] {
        // Until the frames are done, so that the casts overlap them however the threads are scheduled; at least
        // once, for a thread that only starts after the last frame on a loaded machine.
        do {
            Vector3 normal;
            manager->GetColliderGeomsMutex().Lock();
            if (manager->RayCastStaticColliders(Vector3(0, 0, 0), Vector3(0, 0, 1), 20.0f, normal)) ++hits;
            manager->GetColliderGeomsMutex().Unlock();
        } while (!stop.load());
    });
    Object* hit = nullptr;
    Vector3 point, normal;
    float distance;
    uint8_t surface;
    for (int frame = 0; frame < 100; ++frame) {
        manager->Update(1.0f / 60.0f);
        wall->GetTransform().SetTranslation(Vector3(0, 0, 5.0f + static_cast<float>(frame % 3)), kGlobalSpace);
        wall->UpdateHierarchyTransforms(true);
        wall->GetColliderAttributes()->SetAlwaysDisabled(frame % 7 == 0);
        manager->GetFirstHitCollider(Segment(Vector3(0, 0, 0), Vector3(0, 0, 20)), hit, point, normal, distance,
                                     surface);
    }
    stop = true;
    particles.join();
    EXPECT_GT(hits.load(), 0);
}

// In a process of its own, where the library has not started: a world made before the start takes its blocks
// through the hooks as well, so the library's clean-up at its close frees none of them through the wrong allocator.
TEST(DynamicsDeathTest, AWorldMadeBeforeTheLibrarysStartIsFreedThroughTheSameHooks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { SceneDynamicsManager early; }
            SceneDynamicsManager::InitLibrary();
            SceneDynamicsManager::CloseLibrary();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
