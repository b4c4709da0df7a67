// The scene's physics world beside the bare library: a frame of 500 box bodies resting on a ground collider,
// damped, kept in a guard box and one of them pushed by a force each frame (SceneDynamicsManager::Update),
// beside a loop doing the same by hand around dSpaceCollide, dWorldQuickStep and dJointGroupEmpty over the same
// bodies; and nearest-hit casts among 200 box colliders (GetFirstHitCollider) beside dSpaceCollide2 of
// a ray against a space of the same meshes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "BenchColliders.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using BenchColliders::BareMesh;
using BenchColliders::BoxMesh;

namespace {

// Times two parts of the engine's scene physics against direct use of ODE. For the frame pair,
// BodyWorld holds an engine scene and a BareWorld with the same ground and boxes, and each side
// steps its own world. For the cast pair, CastWorld places the same box meshes in an engine scene
// and in a bare space, and both sides draw their rays from one Next(). Sizes, positions, damping
// and guard box come from shared constants and functions, so a change there reaches both sides
// together.
constexpr float kStep = 1.0f / 120.0f;

// Owns the running Kernel, one scene and the collider meshes. Logging is off for as long as it
// lives, and the destructor switches it on again whatever its state was before.
struct Kernel_ {
    Kernel_() : kernel(Kernel::GetInstance()) {
        Log::Enable(false);
        kernel->Init(1);
        scene = kernel->GetSceneFactory()->CreateScene(String("Bench"), String());
        if (scene == nullptr) std::abort();
        manager = scene->GetDynamicsManager();
    }
    ~Kernel_() {
        // The scene goes before the meshes its objects use, and both go before the Kernel shuts
        // down.
        scene->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
        kernel->Shutdown();
        Log::Enable(true);
    }
    Object* Collider(const Vector3& half, const Vector3& at) {
        GFXMesh* mesh = BoxMesh(half);
        meshes.push_back(mesh);
        Object* object = scene->CreateObject(kTypeShape | kTypeCollider);
        if (object == nullptr) std::abort();
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        // The new translation is carried through the hierarchy before the geoms are rebuilt, and
        // RebuildGeoms() comes last, when the object has both its place and its mesh.
        object->UpdateHierarchyTransforms(true);
        object->GetShapeAttributes()->SetMesh(mesh);
        object->GetColliderAttributes()->RebuildGeoms();
        return object;
    }
    Kernel* kernel;
    Scene* scene;
    SceneDynamicsManager* manager;
    std::vector<GFXMesh*> meshes;
};

// --- A frame of bodies ---

Vector3 BodyPosition(int i) { return Vector3(1.2f * static_cast<float>(i % 25), 0.4f, 1.2f * static_cast<float>(i / 25)); }

// Half of this is the 0.4 height in BodyPosition(), so the boxes start resting on the ground's top
// at y = 0. With centres 1.2 apart, neighbours start with a gap of 0.4.
constexpr float kSide = 0.8f;
constexpr float kDamping = 0.01f;
// The grid starts well inside: 500 bodies span x from 0 to 28.8 and z from 0 to 22.8.
const Vector3 kGuardMin(-10, -10, -10);
const Vector3 kGuardMax(40, 40, 40);
// The force the first body gets each frame, turning with the frame count.
Vector3 Push(int frame) { return Vector3(50.0f * std::sin(0.1f * frame), 0.0f, 50.0f * std::cos(0.1f * frame)); }

struct BareWorld {
    explicit BareWorld(int count) {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -9.81, 0);
        dWorldSetContactSurfaceLayer(world, 0.001);
        space = dHashSpaceCreate(nullptr);
        group = dJointGroupCreate(0);
        ground.reset(new BareMesh(space, Vector3(20, 1, 20), Vector3(15, -1, 12)));
        for (int i = 0; i < count; ++i) {
            dBodyID body = dBodyCreate(world);
            dMass mass;
            // 75 is the mass of the whole box, not a density.
            dMassSetBoxTotal(&mass, 75.0, kSide, kSide, kSide);
            dBodySetMass(body, &mass);
            const Vector3 p = BodyPosition(i);
            dBodySetPosition(body, p.x, p.y, p.z);
            dGeomID geom = dCreateBox(space, kSide, kSide, kSide);
            dGeomSetBody(geom, body);
            bodies.push_back(body);
        }
    }
    ~BareWorld() {
        // The ground mesh must go while the space still exists. The box geoms are left to
        // dSpaceDestroy, which destroys the geoms still in the space, and the bodies to
        // dWorldDestroy.
        ground.reset();
        dJointGroupDestroy(group);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    static void Near(void* data, dGeomID a, dGeomID b) {
        BareWorld* self = static_cast<BareWorld*>(data);
        dBodyID b1 = dGeomGetBody(a), b2 = dGeomGetBody(b);
        // Equal bodies mean two geoms of one body or, when both are null, two geoms without a
        // body; neither pair needs a contact. Past this line at most one side is null, which
        // dJointAttach takes as the static world.
        if (b1 == b2) return;
        dContact contacts[16];
        // The last argument is the stride from one dContactGeom to the next; they sit inside
        // dContact records, so it is the size of the whole record.
        const int n = dCollide(a, b, 16, &contacts[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            // The two Approx1 flags make mu a friction coefficient scaled by the normal force
            // instead of a fixed force limit. Without dContactMu2 in the mode, mu holds in both
            // directions and mu2 is not read.
            contacts[i].surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;
            contacts[i].surface.mu = 1.0;
            contacts[i].surface.mu2 = 0;
            contacts[i].surface.bounce = 0;
            contacts[i].surface.bounce_vel = 0;
            contacts[i].surface.soft_cfm = 0.00001;
            dJointAttach(dJointCreateContact(self->world, self->group, &contacts[i]), b1, b2);
        }
    }
    void Frame() {
        const Vector3 push = Push(frame++);
        // Set before the step, since stepping clears the accumulated force. Frame 0 pushes with
        // (0, 0, 50), and the direction comes round after about 63 frames.
        dBodySetForce(bodies[0], push.x, push.y, push.z);
        dSpaceCollide(space, this, &BareWorld::Near);
        dWorldSetQuickStepNumIterations(world, 10);
        dWorldQuickStep(world, kStep);
        // Contact joints hold for one step only; left in the group, they would pile up and
        // constrain later frames with old contacts.
        dJointGroupEmpty(group);
        // Damping of both velocities and the guard box, by hand.
        const dReal keep = 1.0 - kDamping * kStep;
        // The factor is 1 - 0.01 / 120, about 0.999917 per frame. The getters return pointers to
        // the body's own values, and the products are computed before the setter overwrites them.
        for (dBodyID body : bodies) {
            const dReal* v = dBodyGetLinearVel(body);
            dBodySetLinearVel(body, v[0] * keep, v[1] * keep, v[2] * keep);
            const dReal* w = dBodyGetAngularVel(body);
            dBodySetAngularVel(body, w[0] * keep, w[1] * keep, w[2] * keep);
            const dReal* p = dBodyGetPosition(body);
            if (p[0] < kGuardMin.x || p[1] < kGuardMin.y || p[2] < kGuardMin.z || p[0] > kGuardMax.x ||
                p[1] > kGuardMax.y || p[2] > kGuardMax.z) {
                // Each axis is clamped by itself: (41, 0.4, 5) becomes (40, 0.4, 5). Only the
                // position changes; the velocity stays.
                dBodySetPosition(body, std::fmax(kGuardMin.x, std::fmin(p[0], kGuardMax.x)),
                                 std::fmax(kGuardMin.y, std::fmin(p[1], kGuardMax.y)),
                                 std::fmax(kGuardMin.z, std::fmin(p[2], kGuardMax.z)));
            }
        }
    }
    dWorldID world;
    dSpaceID space;
    dJointGroupID group;
    std::unique_ptr<BareMesh> ground;
    std::vector<dBodyID> bodies;
    // Counted apart from BodyWorld::frame, so the nth frame of either side gets the same push
    // however the two are interleaved.
    int frame = 0;
};

struct BodyWorld {
    explicit BodyWorld(int count) : bare(count) {
        engine.Collider(Vector3(20, 1, 20), Vector3(15, -1, 12));
        for (int i = 0; i < count; ++i) {
            Object* object = engine.scene->CreateObject(kTypeDummy);
            if (object == nullptr || !object->CreateDYNController()) std::abort();
            object->GetTransform().SetTranslation(BodyPosition(i), kGlobalSpace);
            object->UpdateHierarchyTransforms(true);
            DYNController* controller = object->GetDYNController();
            controller->CreateBoxBody(Vector3(kSide, kSide, kSide));
            controller->SetLinearDamping(kDamping, kDamping, kDamping);
            controller->SetAngularDamping(kDamping, kDamping, kDamping);
            controller->SetGuardBox(kGuardMin, kGuardMax);
            controller->EnableGuardBox(true);
            controller->EnableDynamics(true);
            controller->EnableCollisions(true);
            controllers.push_back(controller);
        }
        // One update during setup keeps the cost of building the bodies out of the timed frames.
        engine.manager->Update(kStep);  // bodies built
    }
    void Frame() {
        controllers[0]->AddForce(Push(frame++));
        engine.manager->Update(kStep);
    }
    // Declared before bare, so the Kernel is up before the bare ODE world is made and goes down
    // only after that world is destroyed.
    Kernel_ engine;
    BareWorld bare;
    std::vector<DYNController*> controllers;
    int frame = 0;
};

// --- Casts among colliders ---

Vector3 ColliderPosition(int i) { return Vector3(3.0f * static_cast<float>(i % 20), 0.0f, 3.0f * static_cast<float>(i / 20)); }

struct CastWorld {
    explicit CastWorld(int count) {
        bareSpace = dHashSpaceCreate(nullptr);
        // The ray belongs to no space and is tested against bareSpace explicitly; its length of 0
        // is replaced before each cast.
        ray = dCreateRay(nullptr, 0);
        for (int i = 0; i < count; ++i) {
            engine.Collider(Vector3(1, 1, 1), ColliderPosition(i));
            bare.emplace_back(new BareMesh(bareSpace, Vector3(1, 1, 1), ColliderPosition(i)));
        }
    }
    ~CastWorld() {
        bare.clear();
        dGeomDestroy(ray);
        dSpaceDestroy(bareSpace);
    }
    // Rays across the rows of colliders, changing every call.
    Ray Next() {
        // Both sides advance this one counter, and any ten calls in a row cover all ten rows. Row
        // 1 gives a ray from (-5, 0.2, 3.1) to (70, -0.2, 2.9), which runs slightly askew along
        // the whole row.
        row = (row + 1) % 10;
        const float z = 3.0f * static_cast<float>(row);
        return Ray(Vector3(-5.0f, 0.2f, z + 0.1f), Vector3(70.0f, -0.2f, z - 0.1f));
    }
    Kernel_ engine;
    dSpaceID bareSpace;
    dGeomID ray;
    std::vector<std::unique_ptr<BareMesh>> bare;
    int row = 0;
};

void AddPairs() {
    PairedBench::Add(PairedBench::AtMost("physics frame", "500 damped boxes on a floor, guarded, one pushed",
                                         "dSpaceCollide + dWorldQuickStep loop", 1.15),
                     [] {
                         auto world = std::make_shared<BodyWorld>(500);
                         return PairedBench::MakeSides([world] { world->Frame(); }, [world] { world->bare.Frame(); });
                     });
    PairedBench::Add(PairedBench::Comparison("collider ray cast", "200 colliders", "dSpaceCollide2 of a ray"), [] {
        auto world = std::make_shared<CastWorld>(200);
        return PairedBench::MakeSides(
            [world] {
                Object* hit = nullptr;
                Vector3 point, normal;
                float distance = 0.0f;
                uint8_t surface = 0;
                world->engine.manager->GetFirstHitCollider(world->Next(), hit, point, normal, distance, surface);
                benchmark::DoNotOptimize(distance);
            },
            [world] {
                const Ray segment = world->Next();
                const Vector3 d = segment.end - segment.start;
                // ODE takes a ray as a direction and a separate length. The ends from Next() are
                // about 75 apart, so the divisions below never meet a zero.
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                dGeomRaySet(world->ray, segment.start.x, segment.start.y, segment.start.z, d.x / length,
                            d.y / length, d.z / length);
                dGeomRaySetLength(world->ray, length);
                // Asks a mesh for its closest hit along the ray, not just the first one found.
                dGeomRaySetClosestHit(world->ray, 1);
                BenchColliders::NearestContact nearest = {length};
                // A space can be passed wherever ODE takes a geom, but the public handle types are
                // unrelated, hence the cast.
                dSpaceCollide2(world->ray, reinterpret_cast<dGeomID>(world->bareSpace), &nearest,
                               &BenchColliders::NearestContact::Near);
                benchmark::DoNotOptimize(nearest.depth);
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPairs();
    return PairedBench::PairedMain(argc, argv);
}
