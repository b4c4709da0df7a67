// The physics library's start, memory hooks and configuration; the scene's world, its fixed-step frame, the
// contacts between touching geometries and the settings.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// At this default a frame of 1/60 s is worth two steps. CreateWorld leaves the step length and the
// iteration count as they are, while Reset puts both defaults back.
constexpr float kDefaultTimeStep = 1.0f / 120.0f;
constexpr uint32_t kDefaultIterations = 10;
// Frame times and step lengths at or below this make Update return without doing anything.
constexpr float kLeastTime = 0.00001f;
// The most one frame may add to the time accumulator, in seconds: after a stall of 3 s only 1 s is
// added.
constexpr float kMostFrameTime = 1.0f;
const Vector3 kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr uint32_t kMaxContactsPerPair = 16;
// The two Approx1 flags make ODE read the friction value as a coefficient scaled by the normal
// force in both tangent directions, not as a fixed force limit. The assertion stops the build if
// the library's headers give these flags other values.
constexpr int kContactMode = dContactBounce | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;
static_assert(kContactMode == 0x3014, "contact surface mode");

// --- Memory hooks: every block carries its size in a 16-byte header, so payloads stay 16-aligned ---

constexpr size_t kHookHeader = 16;

// Asks for 16 bytes more than wanted and returns the address just past the header: a request for
// 100 bytes takes 116 and yields block + 16. The upper bound keeps the sum within 32 bits, since
// the cast below would otherwise wrap to a small size. A zero size gives null, which
// HookReallocate has to tell apart from a failure.
void* HookAllocate(dsizeint size) {
    if (size == 0 || size > 0xFFFFFFFFu - kHookHeader) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(Q3V_ALLOC(static_cast<uint32_t>(size + kHookHeader), kMemoryTagDynamics));
    if (block == nullptr) return nullptr;
    const uint64_t stored = size;
    std::memcpy(block, &stored, sizeof(stored));
    return block + kHookHeader;
}

// The size to give back is read from the header, not taken from the library's argument, so the
// pointer must have come from HookAllocate; any other would have unrelated bytes read as its size.
void HookFree(void* pointer, dsizeint /*size*/) {
    if (pointer == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kHookHeader;
    uint64_t stored;
    std::memcpy(&stored, block, sizeof(stored));
    Memory::Free(block, static_cast<uint32_t>(stored + kHookHeader), kMemoryTagDynamics);
}

// A null pointer makes this a plain allocation, and a new size of 0 makes it a free that returns
// null. Otherwise the smaller of the two sizes is copied: going from 64 to 32 bytes copies 32,
// from 32 to 64 also 32.
void* HookReallocate(void* pointer, dsizeint oldSize, dsizeint newSize) {
    void* fresh = HookAllocate(newSize);
    if (pointer != nullptr) {
        // A failed growth keeps the old block: the library reports the failure, nothing is lost.
        if (fresh == nullptr && newSize != 0) return nullptr;
        if (fresh != nullptr) std::memcpy(fresh, pointer, oldSize < newSize ? oldSize : newSize);
        HookFree(pointer, oldSize);
    }
    return fresh;
}

// Installed before the library's first block, wherever that is made (a scene made before the library's start
// makes its world): a block from the library's own allocator has no header, and freeing it through the hooks
// would read before its start.
void InstallMemoryHooks() {
    // InitLibrary and each manager's constructor both come through here; the flag leaves the
    // handlers alone after the first call.
    static bool hooksInstalled = false;
    if (hooksInstalled) return;
    dSetAllocHandler(HookAllocate);
    dSetReallocHandler(HookReallocate);
    dSetFreeHandler(HookFree);
    hooksInstalled = true;
}

// --- Managers alive, linked through their own field (no storage), so that a controller can tell whether its
// body's world still exists ---

SceneDynamicsManager* g_firstManager = nullptr;
// Starts at 1 because a serial of 0 stands for no world: DestroyWorld sets it, and CreateWorld
// steps over it.
uint32_t g_nextWorldSerial = 1;

// --- The world being stepped: the near callback is called without the manager ---

dWorldID g_currentWorld = nullptr;
// PrepareControllers builds bodies into this space. Update sets all three globals once its checks
// have passed and nulls them at its end, so the callback and the preparation depend on running
// inside Update.
dSpaceID g_currentSpace = nullptr;
dJointGroupID g_currentGroup = nullptr;


// Infinity is replaced as well as NaN, so an infinite friction reaches the contact as 0, not as
// unlimited grip.
dReal FiniteOrZero(float value) { return std::isfinite(value) ? static_cast<dReal>(value) : dReal(0); }

}  // namespace

// --- Library ---

void SceneDynamicsManager::InitLibrary() {
    InstallMemoryHooks();
    dInitODE2(0);
    // ODE keeps collision data per thread, which can be allocated once the library is initialised;
    // this covers the calling thread.
    InitThread();
}

void SceneDynamicsManager::CloseLibrary() { dCloseODE(); }

// Any other thread that runs ODE collision needs its own call, after InitLibrary.
void SceneDynamicsManager::InitThread() { dAllocateODEDataForThread(dAllocateMaskAll); }

void SceneDynamicsManager::LogLibraryConfiguration() {
    Log::Message(kLogCategoryDebug, "ODE Configuration :");
    const char* text = dGetConfiguration();
    if (text == nullptr) return;
    // Every blank ends a token: two blanks in a row give an empty line.
    const char* start = text;
    for (const char* p = text;; ++p) {
        // The terminator counts as a token's end too, so the last word is logged before the loop
        // stops.
        if (*p == ' ' || *p == '\0') {
            char token[128];
            size_t length = static_cast<size_t>(p - start);
            // A token of 128 characters or more is cut to 127, leaving room for the terminator;
            // the scan still goes on from the token's real end.
            if (length >= sizeof(token)) length = sizeof(token) - 1;
            std::memcpy(token, start, length);
            token[length] = '\0';
            Log::Message(kLogCategoryDebug, token);
            if (*p == '\0') break;
            start = p + 1;
        }
    }
}

// NaN is tested first and becomes 0, and the rest is clamped. Each component is held on its own,
// so a vector that exceeds the bound on one axis changes direction as well as length.
Vector3 SceneDynamicsManager::HeldWithinWorld(const Vector3& v) {
    const auto hold = [](float c) { return std::isnan(c) ? 0.0f : Clamp(c, -kWorldBound, kWorldBound); };
    return Vector3(hold(v.x), hold(v.y), hold(v.z));
}

namespace {

// Least squared length of an axis.
constexpr double kLeastAxis = 1e-10;

// Worked out in double because the square of a large finite float, such as 1e20, overflows a
// float, and the square of a tiny one vanishes.
double SquaredLength(const Vector3& v) {
    return double(v.x) * double(v.x) + double(v.y) * double(v.y) + double(v.z) * double(v.z);
}

}  // namespace

// The limit applies to the square, so the length must exceed about 1e-5: (0.001, 0, 0) squares to
// 1e-6 and passes, (0.000001, 0, 0) squares to 1e-12 and fails.
bool SceneDynamicsManager::IsUsableAxis(const Vector3& axis) {
    return std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z) && SquaredLength(axis) > kLeastAxis;
}

// The axis must have passed IsUsableAxis, since a zero one would divide by zero here. For (0, 3,
// 4) the squared length is 25, the inverse 0.2 and the result (0, 0.6, 0.8).
Vector3 SceneDynamicsManager::UnitAxis(const Vector3& axis) {
    const double inverse = 1.0 / std::sqrt(SquaredLength(axis));
    return Vector3(float(axis.x * inverse), float(axis.y * inverse), float(axis.z * inverse));
}

// ODE stores w first. Negating w alone gives the conjugate up to an overall sign, so the library
// receives the inverse rotation, and code that reads a pose back has to undo the same flip. The
// identity (0, 0, 0, 1) becomes (-1, 0, 0, 0), which is still the identity. A quaternion that is
// not finite or is close to zero length is replaced by the identity.
void SceneDynamicsManager::ToLibraryRotation(const Quaternion& r, dQuaternion out) {
    const float norm = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (!std::isfinite(norm) || norm <= 1e-12f) {
        out[0] = 1;
        out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = -r.w;
    out[1] = r.x;
    out[2] = r.y;
    out[3] = r.z;
}

// The handle is compared, not followed, so a pointer to a destroyed world may be passed. The
// serial is needed because a new world can be allocated at the old one's address: the pointers
// then match but the serials differ.
bool SceneDynamicsManager::IsWorldAlive(dWorldID world, uint32_t serial) {
    if (world == nullptr) return false;
    for (const SceneDynamicsManager* manager = g_firstManager; manager != nullptr; manager = manager->m_nextManager) {
        if (manager->m_world == world) return manager->m_worldSerial == serial;
    }
    return false;
}

// --- Life ---

SceneDynamicsManager::SceneDynamicsManager()
    : m_scene(nullptr),
      m_timeAccumulator(0.0f),
      m_timeStep(kDefaultTimeStep),
      m_iterationsPerStep(kDefaultIterations),
      m_gravity(kDefaultGravity),
      m_world(nullptr),
      m_space(nullptr),
      m_contactGroup(nullptr),
      m_queryRay(nullptr),
      m_particleRay(nullptr),
      m_worldSerial(0),
      m_nextManager(g_firstManager) {
    // The field already holds the previous head, so this puts the manager at the front of the
    // list.
    g_firstManager = this;
    InstallMemoryHooks();
    CreateWorld();
}

SceneDynamicsManager::~SceneDynamicsManager() {
    // The static geometries go before the space and world they were made for.
    ClearStaticGeomTables();
    DestroyWorld();
    m_activeControllers.Clear();
    m_bodiesToBuild.Clear();
    m_jointsToBuild.Clear();
    m_workVertices.Clear();
    m_workIndices.Clear();
    // The link points at the head or at the previous manager's own field, so taking out the first
    // manager needs no special case.
    for (SceneDynamicsManager** link = &g_firstManager; *link != nullptr; link = &(*link)->m_nextManager) {
        if (*link == this) {
            *link = m_nextManager;
            break;
        }
    }
}

void SceneDynamicsManager::DestroyColliderEntries() {
    // Entries left here belong to colliders still alive outside the scene: they are told first. Owners are
    // released with the lock free, since a last release runs the collider's own removal.
    for (;;) {
        // The lock is taken anew for each entry and the count read again, because the release at
        // the end of a round may change the table.
        m_colliderGeomsMutex.Lock();
        if (m_colliderGeoms.GetCount() == 0) {
            m_colliderGeoms.Clear(true);
            m_colliderGeomsMutex.Unlock();
            return;
        }
        ODEStaticGeom* entry = m_colliderGeoms.GetValueAt(m_colliderGeoms.GetCount() - 1);
        m_colliderGeoms.RemoveAt(m_colliderGeoms.GetCount() - 1);
        // Copied out now, as the entry is gone by the time the owner is released.
        Object* owner = entry->owner;
        if (owner != nullptr) {
            if (ObjectColliderAttributes* collider = owner->GetColliderAttributes()) collider->RemoveGeom(entry);
        }
        DestroyEntry(entry);
        m_colliderGeomsMutex.Unlock();
        if (owner != nullptr) owner->Release();
    }
}

// The query ray goes before its space, because destroying an ODE space destroys the geometries
// still in it and the ray would be freed twice. The particle ray is in no space and needs its own
// call. The contact joints go while the world and its bodies still exist. The handles are nulled
// at the end, so a repeated call does nothing.
void SceneDynamicsManager::DestroyWorld() {
    if (m_particleRay) dGeomDestroy(m_particleRay);
    if (m_queryRay) dGeomDestroy(m_queryRay);
    if (m_contactGroup) dJointGroupDestroy(m_contactGroup);
    if (m_space) dSpaceDestroy(m_space);
    if (m_world) dWorldDestroy(m_world);
    m_worldSerial = 0;
    m_particleRay = nullptr;
    m_queryRay = nullptr;
    m_contactGroup = nullptr;
    m_space = nullptr;
    m_world = nullptr;
}

void SceneDynamicsManager::CreateWorld() {
    m_activeControllers.Clear();
    m_bodiesToBuild.Clear();
    m_jointsToBuild.Clear();
    // Collider entries have left with their objects (any left over are destroyed, not left to dangle); the
    // terrain's go with the world.
    ClearStaticGeomTables();
    DestroyWorld();

    // A new world and the field agree on the default gravity, so that a later SetGravity always reaches it.
    m_gravity = kDefaultGravity;
    m_world = dWorldCreate();
    if (m_world == nullptr) return;
    m_worldSerial = g_nextWorldSerial++;
    // When the counter wraps, 0 is drawn and thrown away, and the world gets 1.
    if (m_worldSerial == 0) m_worldSerial = g_nextWorldSerial++;
    // Bodies learn their world's serial from it.
    dWorldSetData(m_world, reinterpret_cast<void*>(static_cast<uintptr_t>(m_worldSerial)));
    dWorldSetContactSurfaceLayer(m_world, dReal(0.001));
    dWorldSetGravity(m_world, m_gravity.x, m_gravity.y, m_gravity.z);
    // These are defaults that bodies made later in this world start with. A body counts as at rest
    // when both speeds stay under 0.01 for 0.1 s, which is 12 steps at the default step; the step
    // count of 0 leaves time as the sole measure.
    dWorldSetAutoDisableLinearThreshold(m_world, dReal(0.01));
    dWorldSetAutoDisableAngularThreshold(m_world, dReal(0.01));
    dWorldSetAutoDisableTime(m_world, dReal(0.1));
    dWorldSetAutoDisableSteps(m_world, 0);
    m_space = dHashSpaceCreate(nullptr);
    m_contactGroup = dJointGroupCreate(0);
    m_queryRay = m_space != nullptr ? dCreateRay(m_space, 0) : nullptr;
    // The query ray lives in the space but only casts use it: the collision pass leaves it out.
    if (m_queryRay != nullptr) dGeomDisable(m_queryRay);
    // Made outside any space, so the collision pass does not meet it and it needs no disabling.
    m_particleRay = dCreateRay(nullptr, 0);
    // All or nothing: if one piece is missing the rest is destroyed too, so a non-null world after
    // this call means that the space, the group and both rays exist.
    if (m_space == nullptr || m_contactGroup == nullptr || m_queryRay == nullptr || m_particleRay == nullptr) {
        DestroyWorld();
    }
}

// Keeps the world and its serial, unlike CreateWorld, and restores the terrain geometries and the
// default settings. Gravity goes to the world directly, since SetGravity would return early once
// the field already holds the same value.
void SceneDynamicsManager::Reset() {
    m_activeControllers.Clear();
    m_bodiesToBuild.Clear();
    m_jointsToBuild.Clear();
    if (m_world != nullptr && m_space != nullptr) BuildTerrainGeoms();
    m_timeAccumulator = 0.0f;
    m_timeStep = kDefaultTimeStep;
    m_iterationsPerStep = kDefaultIterations;
    m_gravity = kDefaultGravity;
    if (m_world != nullptr) dWorldSetGravity(m_world, m_gravity.x, m_gravity.y, m_gravity.z);
}

// --- Frame ---

bool SceneDynamicsManager::CollectControllers() {
    m_activeControllers.RemoveAll(false);
    m_bodiesToBuild.RemoveAll(false);
    m_jointsToBuild.RemoveAll(false);
    if (m_scene == nullptr) return false;
    const Scene::KindSet& set = m_scene->GetKindSet(Scene::kKindSetDYNController);
    const uint32_t count = set.GetCount();
    if (count == 0) return false;
    // Room for the whole set and then some, so that the walk does not grow the arrays frame after frame.
    const auto reserve = [count](auto& array) {
        // With 100 controllers the wanted capacity is 612; an array with room for 600 grows by 12.
        const uint32_t wanted = array.GetCount() + count + 512;
        if (array.GetCapacity() < wanted) array.Grow(wanted - array.GetCapacity());
    };
    reserve(m_activeControllers);
    reserve(m_bodiesToBuild);
    reserve(m_jointsToBuild);
    for (uint32_t i = 0; i < count; ++i) {
        Object* object = set.GetValueAt(i);
        // A null slot ends the walk, whereas an object without a controller is merely passed over.
        if (object == nullptr) break;
        DYNController* controller = object->GetDYNController();
        if (controller == nullptr) continue;
        const uint32_t dirty = controller->GetDirtyFlags();
        if (dirty & kDYNDirtyBody) m_bodiesToBuild.Add(controller);
        if (dirty & kDYNDirtyJoints) m_jointsToBuild.Add(controller);
        // A controller with pending changes is taken even if its options would leave it out, so
        // that its settings still get applied. Whatever is in either build list is therefore also
        // in this one, and an empty active list means there is nothing to build.
        if (controller->HasOption(kDYNOptionDynamics | kDYNOptionCollisions) || dirty != 0) {
            m_activeControllers.Add(controller);
        }
    }
    return !m_activeControllers.IsEmpty();
}

// All bodies are built before the first joint, because a joint attaches to bodies that must
// already exist, and settings are applied last, once both are in place. Relies on the globals that
// Update sets.
void SceneDynamicsManager::PrepareControllers(float frameTime) {
    for (DYNController* controller : m_bodiesToBuild) controller->BuildBody(g_currentWorld, g_currentSpace);
    for (DYNController* controller : m_jointsToBuild) controller->BuildJoints(g_currentWorld);
    for (DYNController* controller : m_activeControllers) controller->ApplyDirtySettings(frameTime);
}

void SceneDynamicsManager::Update(float frameTime) {
    // Written so that a NaN frame time or step is refused with the small ones.
    if (m_world == nullptr || m_space == nullptr || m_contactGroup == nullptr) return;
    // This return comes before the globals are set, so there is nothing to undo.
    if (!(frameTime > kLeastTime) || !(m_timeStep > kLeastTime)) return;
    g_currentWorld = m_world;
    g_currentSpace = m_space;
    g_currentGroup = m_contactGroup;
    m_timeAccumulator += frameTime < kMostFrameTime ? frameTime : kMostFrameTime;
    // Time left from frames of a longer step counts towards the steps' bound too.
    const float mostSteps = m_timeStep * static_cast<float>(kMostStepsPerFrame);
    if (m_timeAccumulator > mostSteps) m_timeAccumulator = mostSteps;

    if (!CollectControllers()) {
        // Without controllers no time is saved up, so the first one to appear does not start with
        // a burst of steps.
        m_timeAccumulator = 0.0f;
    } else if (m_timeAccumulator < m_timeStep) {
        // The build lists are left unused here; they are collected afresh each frame, and building
        // waits for a frame that has a step to run.
        for (DYNController* controller : m_activeControllers) controller->AddFrameWithoutStep();
    } else {
        PrepareControllers(frameTime);
        // With a step of 1/120 s and 0.02 s gathered, two steps run and about 0.0033 s stays for
        // the next frame.
        while (m_timeAccumulator >= m_timeStep) {
            // One copy serves the hooks, the world step and the subtraction, so they agree within
            // a step even if the setting changes during it.
            const float step = m_timeStep;
            for (DYNController* controller : m_activeControllers) controller->PreStep(step);
            // DestroyColliderEntries destroys entries under this same lock, so none of them can go
            // that way while the space is being walked.
            m_colliderGeomsMutex.Lock();
            dSpaceCollide(m_space, nullptr, &SceneDynamicsManager::OnContact);
            m_colliderGeomsMutex.Unlock();
            dWorldSetQuickStepNumIterations(m_world, static_cast<int>(m_iterationsPerStep));
            dWorldQuickStep(m_world, step);
            // Contact joints hold for a single step. Left in place, they would pile up and go on
            // acting after the geometries had parted.
            dJointGroupEmpty(m_contactGroup);
            for (DYNController* controller : m_activeControllers) controller->PostStep(step);
            m_timeAccumulator -= step;
        }
        // The share of a step still waiting, for drawing between poses: 0.0033 s left of 0.0083 s
        // gives about 0.4.
        const float factor = m_timeAccumulator / m_timeStep;
        for (DYNController* controller : m_activeControllers) controller->InterpolatePose(factor);
    }
    g_currentWorld = nullptr;
    g_currentSpace = nullptr;
    g_currentGroup = nullptr;
}

// --- Contacts ---

bool SceneDynamicsManager::CombineSurface(const DYNController* first, const DYNController* second, Surface& out) {
    if (first == nullptr && second == nullptr) return false;
    if (first == nullptr || second == nullptr) {
        const DYNController* only = first != nullptr ? first : second;
        if (only->HasOption(kDYNOptionIdle)) return false;
        out.friction = FiniteOrZero(only->GetFriction());
        out.bounce = FiniteOrZero(only->GetBounce());
        out.bounceThreshold = FiniteOrZero(only->GetBounceThreshold());
        out.softness = FiniteOrZero(only->GetSoftness());
        return true;
    }
    // One idle controller is not enough to drop the pair: the other may still run into it.
    if (first->HasOption(kDYNOptionIdle) && second->HasOption(kDYNOptionIdle)) return false;
    out.friction = std::fmin(FiniteOrZero(first->GetFriction()), FiniteOrZero(second->GetFriction()));
    out.bounce = std::fmax(FiniteOrZero(first->GetBounce()), FiniteOrZero(second->GetBounce()));
    out.bounceThreshold =
        std::fmin(FiniteOrZero(first->GetBounceThreshold()), FiniteOrZero(second->GetBounceThreshold()));
    out.softness = std::fmax(FiniteOrZero(first->GetSoftness()), FiniteOrZero(second->GetSoftness()));
    return true;
}

void SceneDynamicsManager::OnContact(void* /*data*/, dGeomID first, dGeomID second) {
    if (g_currentWorld == nullptr || g_currentGroup == nullptr) return;
    CreateContacts(g_currentWorld, g_currentGroup, first, second);
}

void SceneDynamicsManager::CreateContacts(dWorldID world, dJointGroupID group, dGeomID first, dGeomID second) {
    dBodyID body1 = dGeomGetBody(first);
    dBodyID body2 = dGeomGetBody(second);
    // The same body, or two static geometries.
    if (body1 == body2) return;
    // Bodies held together by a joint do not collide. Contact joints are left out of the test, or
    // the first contact between two bodies would block their other geometry pairs in the same
    // step.
    if (body1 != nullptr && body2 != nullptr && dAreConnectedExcluding(body1, body2, dJointTypeContact)) return;
    // The two kinds of user data differ: a geometry carries its Object, a body its DYNController.
    Object* object1 = static_cast<Object*>(dGeomGetData(first));
    Object* object2 = static_cast<Object*>(dGeomGetData(second));
    DYNController* controller1 = body1 != nullptr ? static_cast<DYNController*>(dBodyGetData(body1)) : nullptr;
    DYNController* controller2 = body2 != nullptr ? static_cast<DYNController*>(dBodyGetData(body2)) : nullptr;
    Surface surface;
    if (!CombineSurface(controller1, controller2, surface)) return;

    dContact contacts[kMaxContactsPerPair];
    // The library fills just the geom part of each element, so it is given the size of a whole
    // dContact as the stride.
    const int found = dCollide(first, second, kMaxContactsPerPair, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < found; ++i) {
        dContact& contact = contacts[i];
        // A contact without a usable normal (a centre exactly on a mesh edge can give a zero one) would put
        // values into the step that the library stops on.
        const dContactGeom& g = contact.geom;
        const dReal lengthSquared = g.normal[0] * g.normal[0] + g.normal[1] * g.normal[1] + g.normal[2] * g.normal[2];
        // A proper normal has a squared length of 1; anything up to 0.25, half the length, is
        // dropped. The comparison is negated so that NaN is dropped as well.
        if (!(lengthSquared > 0.25) || !std::isfinite(lengthSquared) || !std::isfinite(g.depth) ||
            !std::isfinite(g.pos[0]) || !std::isfinite(g.pos[1]) || !std::isfinite(g.pos[2])) {
            continue;
        }
        contact.surface.mode = kContactMode;
        contact.surface.mu = surface.friction;
        // Has no effect, as the mode lacks the flag that gives the second direction its own
        // friction.
        contact.surface.mu2 = 0;
        contact.surface.bounce = surface.bounce;
        contact.surface.bounce_vel = surface.bounceThreshold;
        contact.surface.soft_cfm = surface.softness;
        dJointID joint = dJointCreateContact(world, group, &contact);
        if (joint != nullptr) {
            // A body without dynamics is passed as null, which ODE treats as the fixed world: the
            // other body is pushed and this one is not. With both null the joint stays unattached
            // and exerts nothing until the group is emptied.
            dBodyID attach1 = controller1 != nullptr && controller1->HasOption(kDYNOptionDynamics) ? body1 : nullptr;
            dBodyID attach2 = controller2 != nullptr && controller2->HasOption(kDYNOptionDynamics) ? body2 : nullptr;
            if (attach1 != nullptr || attach2 != nullptr) {
                dJointAttach(joint, attach1, attach2);
            }
        }
        const dContactGeom& geom = contact.geom;
        const Vector3 position(static_cast<float>(geom.pos[0]), static_cast<float>(geom.pos[1]),
                               static_cast<float>(geom.pos[2]));
        const Vector3 normal(static_cast<float>(geom.normal[0]), static_cast<float>(geom.normal[1]),
                             static_cast<float>(geom.normal[2]));
        // Both sides are told even when no joint was attached, so a controller without dynamics
        // still learns of its collisions.
        if (controller1 != nullptr) {
            controller1->AddContact({position, normal, object2});
            controller1->SetTimeSinceLastCollision(0.0f);
        }
        if (controller2 != nullptr) {
            // ODE's contact normal points into the first geometry's body; it is reversed here so
            // that each controller gets one pointing towards itself.
            controller2->AddContact({position, Vector3(-normal.x, -normal.y, -normal.z), object1});
            controller2->SetTimeSinceLastCollision(0.0f);
        }
    }
}

// --- Settings ---

void SceneDynamicsManager::SetTimeStep(float seconds) {
    if (!std::isfinite(seconds)) {
        Log::Warning(kLogCategoryNone, "Dynamics time step refused: not a finite number");
        return;
    }
    m_timeStep = seconds;
}

void SceneDynamicsManager::SetIterationsPerStep(uint32_t count) {
    // Held between 1 and 100: 0 becomes 1 and 250 becomes 100.
    m_iterationsPerStep = count == 0 ? 1 : (count > 100 ? 100 : count);
}

void SceneDynamicsManager::SetGravity(const Vector3& gravity) {
    if (!IsUsableAcceleration(gravity)) {
        Log::Warning(kLogCategoryNone, "Dynamics gravity refused: not a finite vector of a usable size");
        return;
    }
    // Skipping an equal value relies on the field and the world agreeing, which CreateWorld and
    // Reset see to.
    if (gravity.x == m_gravity.x && gravity.y == m_gravity.y && gravity.z == m_gravity.z) return;
    m_gravity = gravity;
    // Without a world just the field changes, and CreateWorld later overwrites it with the
    // default.
    if (m_world != nullptr) dWorldSetGravity(m_world, gravity.x, gravity.y, gravity.z);
}

bool SceneDynamicsManager::Save(File& file) const {
    // This single byte is the whole record: step, iterations and gravity are not saved.
    file.WriteUInt8(1);
    return true;
}

bool SceneDynamicsManager::Load(File& file) {
    uint8_t ignored = 0;
    // The byte is read to move the file past what Save wrote; its value changes nothing. The two
    // must stay matched, or whatever is read next starts at the wrong place.
    file.ReadUInt8(ignored);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
