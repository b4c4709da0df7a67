// A scene's physics world: the fixed-step rigid-body world of its dynamics controllers with their contacts, the
// static collision meshes of its colliders and terrain chunks, and the ray casts against them; with the
// process-wide start and stop of the physics library, which the Kernel runs among its global set-ups.
//
// The library is double precision: every value goes through dReal, and the engine's float vectors and
// quaternions are converted at the boundary. The library aborts on invalid input, so every value is checked
// before it is handed over: a gravity or step that is not finite is refused, a zero or non-finite rotation
// gives the identity, a cast with an end that is not finite hits nothing, a triangle with a non-finite corner
// is left out with the null-area ones, and a non-finite contact value counts as 0. The library's hash space
// also stops on coordinates too large for its integer cells, so positions, vertices and cast ends beyond
// kWorldBound are treated like values that are not finite.
//
// Memory contract: its scene allocates it under kMemoryTagDynamics, gives it the scene and destroys it. Every
// block of the library goes through the hooks that InitLibrary or the first manager installs, whichever comes
// first (kMemoryTagDynamics, a 16-byte header in front). Each static geometry entry is one Memory::Alloc under
// kMemoryTagDynamics with its vertex and index arrays (kMemoryTagDynamics), which the library reads in place
// for the entry's whole life. The controller arrays grow under kMemoryTagDynamics and keep their storage from
// frame to frame.
//
// Threads: everything runs on the main thread except RayCastStaticColliders, which the particle pass calls
// (possibly on the particle updater thread) with colliderGeomsMutex held, through a ray of its own kept out of
// the space. The library's triangle-mesh collider keeps process-wide caches in this build, so every collision
// that may touch a collider mesh takes colliderGeomsMutex: the collision pass of Update, the script casts, and
// the moves, enables, builds and removals of collider geometry. terrainGeomsMutex guards the terrain table;
// the two are never held together.
#pragma once

#include <ode/ode.h>

#include <cmath>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class DYNController;
class File;
class Object;
class Scene;
struct Quaternion;

class SceneDynamicsManager {
public:
    // --- World limits ---
    // The one set of checks that values from records, scripts and plug-ins pass before they reach the library
    // (here and in the dynamics controllers), which aborts on values it cannot take.
    // Largest coordinate handed to the library, and the largest body size.
    static constexpr float kWorldBound = 1e8f;
    static constexpr float kLargestBodySize = 1e6f;
    // Largest gravity or velocity component: larger ones would overflow inside a step, where nothing can
    // catch them.
    static constexpr float kLargestAcceleration = 1e4f;
    // Whether every component of a gravity or velocity is finite and within kLargestAcceleration.
    static bool IsUsableAcceleration(const Vector3& v) {
        return std::fabs(v.x) <= kLargestAcceleration && std::fabs(v.y) <= kLargestAcceleration &&
               std::fabs(v.z) <= kLargestAcceleration;
    }
    // Whether every component is finite (the least that a value from outside passes before it is stored).
    static bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    // Whether every component is finite and within kWorldBound.
    static bool IsWithinWorld(const Vector3& v) {
        return std::fabs(v.x) <= kWorldBound && std::fabs(v.y) <= kWorldBound && std::fabs(v.z) <= kWorldBound;
    }
    // A place the library can collide: each component held within kWorldBound, NaN at 0.
    static Vector3 HeldWithinWorld(const Vector3& v);
    // Whether a direction is one the library can normalise (it aborts on a zero one): finite, with a length
    // above 1e-5. The length is taken in double, where that of any finite float vector is finite too.
    static bool IsUsableAxis(const Vector3& axis);
    // The unit form of a usable axis.
    static Vector3 UnitAxis(const Vector3& axis);
    // The engine's (x, y, z, w) rotation in the library's order, (-w, x, y, z); a rotation that is zero or not
    // finite gives the identity.
    static void ToLibraryRotation(const Quaternion& rotation, dQuaternion out);

    // --- Library ---
    // Installs the memory hooks (once per process, before the library's first block), starts the library and
    // gives the calling thread its data. The library counts its own starts, so pairs nest. Main thread only.
    static void InitLibrary();
    static void CloseLibrary();
    // Logs "ODE Configuration :" and then each blank-separated token of the library's configuration text.
    static void LogLibraryConfiguration();
    // Gives the calling thread the library's per-thread data; every thread that collides calls it once
    // (RayCastStaticColliders does so by itself on a thread's first cast).
    static void InitThread();
    // Whether the world with that serial still exists (a controller's body dies with its world).
    static bool IsWorldAlive(dWorldID world, uint32_t serial);

    // --- Life ---
    // Default settings, then CreateWorld.
    SceneDynamicsManager();
    // Removes the terrain geometry and destroys the world with everything in it.
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager&) = delete;
    SceneDynamicsManager& operator=(const SceneDynamicsManager&) = delete;

    // The scene the world belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Replaces the world, space, contact group and query ray by new ones with the gravity field; the terrain
    // geometry goes with the old world (collider geometry has left with its objects before). Without a world
    // (the library refused) the manager stays inert: no step, no hit.
    void CreateWorld();
    bool HasWorld() const { return m_world != nullptr; }
    // Settings back to their defaults (the world's gravity with them) and the terrain chunks' geometry rebuilt.
    void Reset();

    // --- Frame ---
    // Most steps one frame runs: with a step near the least one, a second of frame time would be 100,000 steps
    // (of up to 100 iterations each), a frame a script could make last for minutes. Time past it is dropped.
    static constexpr uint32_t kMostStepsPerFrame = 1000;
    // Steps the world by fixed steps for the frame time (at most one second of it, and time for at most
    // kMostStepsPerFrame steps, enters per call) and leaves each active controller's pose interpolated into the
    // time left over.
    void Update(float frameTime);

    // --- Settings ---
    // Stores the step; a value not above 0.00001 stops the stepping; a value that is not finite is refused.
    void SetTimeStep(float seconds);
    float GetTimeStep() const { return m_timeStep; }
    // 0 gives 1, above 100 gives 100.
    void SetIterationsPerStep(uint32_t count);
    uint32_t GetIterationsPerStep() const { return m_iterationsPerStep; }
    // Stores the gravity and gives it to the world; a vector with a component that is not finite or beyond
    // kLargestAcceleration is refused.
    void SetGravity(const Vector3& gravity);
    const Vector3& GetGravity() const { return m_gravity; }
    float GetTimeAccumulator() const { return m_timeAccumulator; }
    // One byte 1 written; one byte read and ignored. True.
    bool Save(File& file) const;
    bool Load(File& file);

    // --- Contacts ---
    // The surface two touching controllers give their contacts (a null controller is a static geometry):
    // the smaller friction and bounce threshold, the larger bounce and softness. False when no contact is
    // made (no controller, or every controller idle).
    struct Surface {
        dReal friction;
        dReal bounce;
        dReal bounceThreshold;
        dReal softness;
    };
    static bool CombineSurface(const DYNController* first, const DYNController* second, Surface& out);
    // The near callback of the collision pass: contacts of the two geometries in the world and group being
    // stepped. CreateContacts does the work with the world and group given.
    static void OnContact(void* data, dGeomID first, dGeomID second);
    static void CreateContacts(dWorldID world, dJointGroupID group, dGeomID first, dGeomID second);

    // --- Static geometry ---
    // A triangle mesh of a collider subset or a terrain chunk. The library reads vertices and indices in
    // place, so they live as long as the geometry.
    struct ODEStaticGeom {
        Object* owner;  // the collider object (one reference); null for a terrain chunk
        dGeomID geom;
        dTriMeshDataID triangleData;
        dHeightfieldDataID heightfieldData;  // never filled here; destroyed when present
        Array<Vector3, kMemoryTagDynamics> vertices;
        Array<uint32_t, kMemoryTagDynamics> indices;
        uint32_t index;  // the mesh subset of a collider, the chunk of a terrain
    };
    // For an object with the shape and collider attributes: one entry per triangle-list subset of its mesh,
    // listed with its collider ("Cannot build collision mesh from non triangle mesh primitives" for another
    // kind; "%d null area polygon(s) detected in collision mesh '%s' : ignored." for dropped triangles).
    void BuildStaticGeoms(Object* object);
    // Destroys every entry of the object's collider and takes it out of the collider.
    void RemoveColliderGeoms(Object* object);
    void RebuildColliderGeoms(Object* object);
    // Moves an entry of this manager to its owner's global translation and rotation.
    void UpdateStaticGeomTransform(ODEStaticGeom* entry);
    // Switches an entry of this manager in or out of collisions and casts.
    void SetStaticGeomEnabled(ODEStaticGeom* entry, bool enabled);
    bool IsStaticGeomEnabled(const ODEStaticGeom* entry);
    uint32_t GetStaticGeomCount() const { return m_colliderGeoms.GetCount(); }
    ODEStaticGeom* GetStaticGeomAt(uint32_t index) const { return m_colliderGeoms.GetValueAt(index); }

    // Builds the collision mesh of every chunk of the scene's terrain (when its flags ask for them).
    void BuildTerrainGeoms();
    // The mesh of one chunk: samples x samples vertices spread evenly over the chunk box's width, centred on
    // the chunk object's translation. A chunk of fewer than 2 samples gets none.
    void BuildTerrainChunkGeom(uint32_t chunk);
    void RemoveTerrainChunkGeom(uint32_t chunk);
    // Destroys every collider entry (its collider told) and every terrain chunk's mesh.
    void ClearStaticGeomTables();
    uint32_t GetTerrainGeomCount() const { return m_terrainGeoms.GetCount(); }
    const ODEStaticGeom* FindTerrainGeom(uint32_t chunk) const;

    // --- Casts ---
    // Whether the segment from start along the unit direction hits an enabled collider (the first in table
    // order, not the nearest), with the surface normal; false for a direction that is not IsUsableAxis. The
    // caller holds colliderGeomsMutex; any thread.
    bool RayCastStaticColliders(const Vector3& start, const Vector3& direction, float length, Vector3& normal);
    Mutex& GetColliderGeomsMutex() { return m_colliderGeomsMutex; }
    // The nearest hit of the segment among the enabled colliders: object, point, normal, distance from the
    // start and the surface ID of the hit subset's material; a contact at the segment's very end is one. Nothing
    // is written when the segment is not longer than 0.000001 or an end is not finite.
    bool GetFirstHitCollider(const Ray& segment, Object*& object, Vector3& point, Vector3& normal, float& distance,
                             uint8_t& surfaceID);
    // The same among the colliders whose hit subset's material has the surface ID.
    bool GetFirstHitColliderWithID(const Ray& segment, Object*& object, Vector3& point, Vector3& normal,
                                   float& distance, uint8_t surfaceID);
    // The same among the terrain chunks; the surface ID is 0.
    bool GetFirstHitTerrainChunk(const Ray& segment, uint32_t& chunk, Vector3& point, Vector3& normal,
                                 float& distance, uint8_t& surfaceID);
    // Where the query ray rests between casts (for checks): position, direction, length.
    void GetQueryRay(Vector3& start, Vector3& direction, float& length) const;

    // --- Access for tests and benchmarks ---
    dWorldID GetWorld() const { return m_world; }
    dSpaceID GetSpace() const { return m_space; }
    uint32_t GetWorldSerial() const { return m_worldSerial; }

private:
    void DestroyWorld();
    void DestroyColliderEntries();
    bool CollectControllers();
    void PrepareControllers(float frameTime);
    void DestroyEntry(ODEStaticGeom* entry);
    // A new entry with its triangle mesh in the space; null (nothing kept) when the library refuses.
    ODEStaticGeom* CreateEntry(Object* owner, uint32_t index, const Array<Vector3, kMemoryTagDynamics>& vertices,
                               const Array<uint32_t, kMemoryTagDynamics>& indices);
    // The shared walk of the nearest-hit casts; filter says which entries take part. The distance (the hit's, or
    // the segment's length without one) is written only when the cast runs: nothing to hit, a segment too short
    // or an end not finite leave it as it was.
    enum CastFilter { kCastColliders, kCastCollidersWithID, kCastTerrain };
    bool CastNearest(const Ray& segment, CastFilter filter, uint8_t surfaceID, ODEStaticGeom*& hit, Vector3& point,
                     Vector3& normal, float& distance);
    void RestRay(dGeomID ray);

    Scene* m_scene;
    float m_timeAccumulator;
    float m_timeStep;
    uint32_t m_iterationsPerStep;
    Vector3 m_gravity;
    Array<DYNController*, kMemoryTagDynamics> m_activeControllers;
    Array<DYNController*, kMemoryTagDynamics> m_bodiesToBuild;
    Array<DYNController*, kMemoryTagDynamics> m_jointsToBuild;
    dWorldID m_world;
    dSpaceID m_space;
    dJointGroupID m_contactGroup;
    dGeomID m_queryRay;
    // The particle pass's own ray, in no space, used under colliderGeomsMutex.
    dGeomID m_particleRay;
    uint32_t m_worldSerial;
    // The next manager alive (main thread only), for IsWorldAlive.
    SceneDynamicsManager* m_nextManager;
    PointerHashTable<ODEStaticGeom*, kMemoryTagDynamics> m_colliderGeoms;
    IntegerHashTable<ODEStaticGeom*, kMemoryTagDynamics> m_terrainGeoms;
    Mutex m_colliderGeomsMutex;
    Mutex m_terrainGeomsMutex;
    // Scratch arrays of the builds, kept between subsets.
    Array<Vector3, kMemoryTagDynamics> m_workVertices;
    Array<uint32_t, kMemoryTagDynamics> m_workIndices;
};

}  // namespace EngineCore
}  // namespace Nalvora
