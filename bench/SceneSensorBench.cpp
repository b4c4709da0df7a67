// The scene's sensors beside the physics library: the per-frame sensor sweep over 1,000 moving sphere and box
// sensors (each frame moves every sensor, then finds the touching pairs) beside dSpaceCollide on a hash space
// of the same volumes with dCollide on each reported pair; and GetFirstHitSensor of 64 rays among the same
// sensors beside dSpaceCollide2 of a ray geometry against the space, keeping the nearest contact.
#include <ode/ode.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Times the engine's sensor sweep and its ray query against the physics library over volumes that
// match one for one. World's constructor draws sizes and positions once, gives them to both sides,
// and lays out a 16-frame path for each sensor. SenseFrame and CollideFrame step along that path
// with counters of their own, each moving its side before testing it. The ray comparison moves
// nothing and uses the positions of frame 0. Each comparison builds its own World.
constexpr int kSensorCount = 1000;
constexpr int kFrames = 16;
constexpr int kRays = 64;
constexpr float kWorld = 40.0f;  // sensors live in [-kWorld, kWorld] on each axis

// The same volumes as scene sensor objects (every third one a box) and as geometries of a hash space, with
// kFrames positions for each.
struct World {
    World() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        game = kernel->GetGameFactory()->CreateGame();
        if (game == nullptr) std::abort();
        kernel->SetCurrentGame(game);
        scene = kernel->GetSceneFactory()->CreateScene(String("Sensors"), String());
        Resource* resource = nullptr;
        if (scene == nullptr || !AIModel::Create(&resource)) std::abort();
        model = static_cast<AIModel*>(resource);
        model->SetName(String("Quiet"));
        space = dHashSpaceCreate(nullptr);
        // Cells run from 2^-1 = 0.5 to 2^3 = 8 across; the volumes are 1 to 4 across, so they fall
        // inside that range.
        dHashSpaceSetLevels(space, -1, 3);

        std::mt19937 random(77);
        std::uniform_real_distribution<float> across(-kWorld, kWorld), size(0.5f, 2.0f), step(-0.4f, 0.4f);
        for (int i = 0; i < kSensorCount; ++i) {
            Object* object = scene->CreateObject(kTypeSensor);
            if (object == nullptr || !object->CreateAIController()) std::abort();
            object->GetAIController()->AddModel(model);
            ObjectSensorAttributes* sensors = object->GetSensorAttributes();
            uint32_t index = 0;
            sensors->AddSensor(index);
            dGeomID geom;
            if (i % 3 == 0) {
                const Vector3 half(size(random), size(random), size(random));
                sensors->SetShapeTypeAt(index, kShapeTypeBox);
                sensors->SetBoxAt(index, Box(-half, half));
                // The library takes full side lengths, so a half size of 1.5 becomes 3; the
                // engine's box is given by its corners.
                geom = dCreateBox(space, 2.0 * half.x, 2.0 * half.y, 2.0 * half.z);
            } else {
                const float radius = size(random);
                sensors->SetSphereAt(index, Sphere(Vector3(), radius));
                geom = dCreateSphere(space, radius);
            }
            objects.push_back(object);
            geoms.push_back(geom);
            Vector3 at(across(random), across(random), across(random));
            for (int frame = 0; frame < kFrames; ++frame) {
                // Stepped before it is stored, so frame 0 is already up to 0.4 off the starting
                // point on each axis. Over 16 frames the drift can reach 6.4, which takes a centre
                // as far out as 46.4.
                at += Vector3(step(random), step(random), step(random));
                path.push_back(at);
            }
        }
        for (int i = 0; i < kRays; ++i) {
            // Both ends lie outside the sensors: at frame 0 a centre is at most 40.4 out on z and
            // its volume reaches at most 2 further, short of 45.
            const Vector3 from(across(random), across(random), -kWorld - 5.0f);
            const Vector3 to(across(random), across(random), kWorld + 5.0f);
            rays.push_back(Ray(from, to));
        }
        // Puts both sides at the same positions; the ray comparison depends on this, as it never
        // moves them.
        Place(0);
    }
    ~World() {
        // dGeomDestroy takes a geometry out of its space, so the space is empty by the time it is
        // destroyed and does not free them a second time.
        for (dGeomID geom : geoms) dGeomDestroy(geom);
        dSpaceDestroy(space);
        kernel->SetCurrentGame(nullptr);
        scene->Release();
        model->Release();
        game->Release();
        kernel->Shutdown();
    }

    // Both sides at the positions of the frame.
    void PlaceObjects(int frame) {
        for (int i = 0; i < kSensorCount; ++i) {
            Object* object = objects[i];
            // Positions lie object by object, kFrames to each: object 2 at frame 5 is path[2 * 16
            // + 5] = path[37].
            object->GetTransform().SetTranslation(path[i * kFrames + frame], kGlobalSpace);
            object->UpdateHierarchyTransforms(false);
        }
    }
    void PlaceGeoms(int frame) {
        for (int i = 0; i < kSensorCount; ++i) {
            const Vector3& at = path[i * kFrames + frame];
            dGeomSetPosition(geoms[i], at.x, at.y, at.z);
        }
    }
    void Place(int frame) {
        PlaceObjects(frame);
        PlaceGeoms(frame);
    }

    // One engine frame: move, then the sensor pass over every sensor object.
    void SenseFrame() {
        // Advances first, so the first call shows frame 1. After frame 15 the path jumps back to
        // 0, a move of up to 15 * 0.4 = 6 on an axis instead of 0.4.
        frameOfEngine = (frameOfEngine + 1) % kFrames;
        PlaceObjects(frameOfEngine);
        Array<Object*, kMemoryTagObjects>& active = scene->GetActiveSensorObjects();
        // Emptied before the refill, or the list would grow by 1,000 entries a frame. The refill
        // is part of the engine's timed work.
        active.RemoveAll(false);
        for (Object* object : objects) active.Add(object);
        scene->UpdateSensors();
    }
    // Called by dSpaceCollide for pairs whose bounds may touch. One contact settles yes or no, so
    // dCollide is asked for just one; data points to the count in CollideFrame.
    static void NearPair(void* data, dGeomID a, dGeomID b) {
        dContactGeom contact;
        if (dCollide(a, b, 1, &contact, sizeof(contact)) > 0) ++*static_cast<int*>(data);
    }
    // One reference frame: move, then the space's pairs confirmed by the exact test.
    int CollideFrame() {
        frameOfReference = (frameOfReference + 1) % kFrames;
        PlaceGeoms(frameOfReference);
        int touching = 0;
        dSpaceCollide(space, &touching, NearPair);
        return touching;
    }

    // The nearest contact so far. The caller starts depth at dInfinity so that the first contact
    // replaces it; geom stays null when the ray meets nothing.
    struct RayHit {
        dReal depth;
        dGeomID geom;
    };
    static void NearRay(void* data, dGeomID a, dGeomID b) {
        dContactGeom contact;
        if (dCollide(a, b, 1, &contact, sizeof(contact)) > 0) {
            RayHit* hit = static_cast<RayHit*>(data);
            // For a ray, depth is the distance from its start to the contact. Pairs arrive in no
            // set order, so the smallest is kept: 12, 7, 9 leave 7.
            if (contact.depth < hit->depth) {
                hit->depth = contact.depth;
                hit->geom = contact.g1 == a ? b : a;
            }
        }
    }

    Kernel* kernel;
    Game* game = nullptr;
    Scene* scene = nullptr;
    AIModel* model = nullptr;
    dSpaceID space = nullptr;
    std::vector<Object*> objects;
    std::vector<dGeomID> geoms;
    std::vector<Vector3> path;
    std::vector<Ray> rays;
    int frameOfEngine = 0;
    int frameOfReference = 0;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("sensor sweep, moving", "1,000 sphere and box sensors",
                                             "ODE dSpaceCollide (hash space) + dCollide"),
                     [] {
                         auto world = std::make_shared<World>();
                         // One call of a side is one frame. The count goes to DoNotOptimize so
                         // that the compiler cannot drop the work behind it.
                         return PairedBench::MakeSides([world] { world->SenseFrame(); },
                                                       [world] { benchmark::DoNotOptimize(world->CollideFrame()); });
                     });
    PairedBench::Add(PairedBench::Comparison("GetFirstHitSensor", "64 rays, 1,000 sensors",
                                             "ODE dSpaceCollide2 of a ray geometry"),
                     [] {
                         auto world = std::make_shared<World>();
                         // Belongs to no space, so it takes part only where it is passed in. The
                         // length of 1.0 is replaced for each ray.
                         auto ray = std::shared_ptr<dxGeom>(dCreateRay(nullptr, 1.0), dGeomDestroy);
                         dGeomRaySetClosestHit(ray.get(), 1);
                         return PairedBench::MakeSides(
                             [world] {
                                 int hits = 0;
                                 for (const Ray& r : world->rays) {
                                     Object* object;
                                     float distance;
                                     uint8_t id;
                                     hits += world->scene->GetFirstHitSensor(r, object, distance, id);
                                 }
                                 benchmark::DoNotOptimize(hits);
                             },
                             [world, ray] {
                                 int hits = 0;
                                 for (const Ray& r : world->rays) {
                                     const Vector3 d = r.end - r.start;
                                     // The rays span 90 on z, so this is at least 90 and the
                                     // divisions below are never by zero.
                                     const float length = d.GetLength();
                                     dGeomRaySetLength(ray.get(), length);
                                     dGeomRaySet(ray.get(), r.start.x, r.start.y, r.start.z, d.x / length,
                                                 d.y / length, d.z / length);
                                     World::RayHit hit{dInfinity, nullptr};
                                     // A space is itself a geometry to the library, hence the
                                     // cast; the ray is tested against the geometries inside it.
                                     dSpaceCollide2(ray.get(), reinterpret_cast<dGeomID>(world->space), &hit,
                                                    World::NearRay);
                                     hits += hit.geom != nullptr;
                                 }
                                 benchmark::DoNotOptimize(hits);
                             });
                     });
    return PairedBench::PairedMain(argc, argv);
}
