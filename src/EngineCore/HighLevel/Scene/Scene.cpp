// The scene record: life, object tables, tags, users, zones, the active camera, the walk, clearing and copying.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include <new>

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The kinds whose objects get a distance factor when the active camera changes: group, light, sfx, shape,
// reflector, projector.
constexpr uint32_t kDistanceFactorKinds = 0x31E;
// UpdateDistanceFactorFromCamera passes this fixed value in place of a measured step, so a refresh
// caused by a camera change or by adding an object does not depend on the frame time.
constexpr float kDistanceFactorTimeStep = 1000.0f;
// The controller bits of kind sets 10 to 14.
constexpr uint32_t kKindSetControllerBits[5] = {kObjectHasAIController, kObjectHasAnimController,
                                                kObjectHasDYNController, kObjectHasNAVController,
                                                kObjectHasSoundController};

// The memory category each of the scene's managers and its terrain is counted under.
template <typename T>
constexpr MemoryTag kManagerTag = kMemoryTagNone;
// A type without its own specialisation falls back to kMemoryTagNone. MakeManager and
// DestroyManager read the same constant, so memory is given back under the category it was taken
// from.
template <>
constexpr MemoryTag kManagerTag<SceneSoundManager> = kMemoryTagSounds;
template <>
constexpr MemoryTag kManagerTag<SceneNavigationManager> = kMemoryTagNavigation;
template <>
constexpr MemoryTag kManagerTag<SceneDynamicsManager> = kMemoryTagDynamics;
template <>
constexpr MemoryTag kManagerTag<SceneLightmapManager> = kMemoryTagTextures;
template <>
constexpr MemoryTag kManagerTag<SceneSectorManager> = kMemoryTagSectoring;
template <>
constexpr MemoryTag kManagerTag<Terrain> = kMemoryTagTerrain;

// Gives null when the allocation fails, so a scene can exist without one or more of its managers.
// That is why the methods below test each manager pointer before using it.
template <typename T>
T* MakeManager(Scene* scene) {
    T* manager = Memory::New<T>(kManagerTag<T>);
    if (manager != nullptr) manager->SetScene(scene);
    return manager;
}

// Takes the pointer by reference so that the member itself becomes null, and later tests of it see
// that the manager is gone.
template <typename T>
void DestroyManager(T*& manager) {
    Memory::Delete(kManagerTag<T>, manager);
    manager = nullptr;
}

// Retains the new resource and releases the old one; nothing when unchanged.
template <typename T>
void Retain(T*& slot, T* value) {
    if (slot == value) return;
    // The new reference is taken before the old one is dropped, so a value that only the old
    // resource kept alive survives the exchange.
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

// Callers pass shifted pointers to give part of an array its own bounds: in SetAllSettingsFrom
// entry 0 of colorLevels is held to 0..1 and entries 1 to 3 to 0..2.
void ClampArray(float* target, const float* source, uint32_t count, float low, float high) {
    for (uint32_t i = 0; i < count; ++i) target[i] = Clamp(source[i], low, high);
}

// The kind set an object walk of the mask uses: exactly one of the ten type bits, else none.
int32_t KindSetOfMask(uint32_t mask) {
    // Mask 0x8 gives set 3 and 0x200 gives set 9. Mask 0x6 has two bits (0x6 & 0x5 is 0x4, not
    // zero) and gives -1, as does 0x400, which lies past the ten type bits.
    if (mask == 0 || mask > 0x200u || (mask & (mask - 1)) != 0) return -1;
    // The bit number is the index into m_objectsByType, which relies on UpdateObjectTypeLists
    // filling set i from type bit i. Zero was refused above because the builtin is undefined for
    // it.
    return __builtin_ctz(mask);
}

}  // namespace

// --- Life ---

namespace {

// What the particle simulation asks of a scene: its ambient colour, its terrain and its static colliders.
uint32_t ParticleAmbientColor(const Scene* scene) { return scene->GetSettings().ambientColor; }

bool ParticleHasTerrain(const Scene* scene) { return scene->GetTerrain() != nullptr; }

// Without a terrain the result is false and height and normal stay unwritten, so a caller may read
// them only after true.
bool ParticleTerrainHeight(const Scene* scene, float x, float z, float& height, Vector3& normal) {
    const Terrain* terrain = scene->GetTerrain();
    return terrain != nullptr && terrain->GetHeightAndNormal(x, z, height, normal);
}

// Null means there is nothing to lock: either the scene has no dynamics manager or it holds no
// collider object.
Mutex* ParticleColliderMutex(Scene* scene) {
    SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    if (dynamics == nullptr || !scene->HasObjectsOfType(kTypeCollider)) return nullptr;
    return &dynamics->GetColliderGeomsMutex();
}

// Answers false, with normal unwritten, when the scene has no dynamics manager.
bool ParticleRayCast(Scene* scene, const Vector3& start, const Vector3& direction, float length, Vector3& normal) {
    SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    return dynamics != nullptr && dynamics->RayCastStaticColliders(start, direction, length, normal);
}

// The entries are matched by position, so their order must follow the fields of
// GFXParticleSceneQueries. The table has static storage, so the pointer registered by the
// constructor outlives each scene.
const GFXParticleSceneQueries kParticleSceneQueries = {&ParticleAmbientColor, &ParticleHasTerrain,
                                                       &ParticleTerrainHeight, &ParticleColliderMutex,
                                                       &ParticleRayCast};

}  // namespace

// Every pointer is null before the first manager is made, so a manager that looks at the scene
// from SetScene finds no stale values. Identifiers start at 1 because AddObjectWithID rejects 0.
Scene::Scene()
    : m_nameHash(0),
      m_nextObjectID(1),
      m_activeCamera(nullptr),
      m_navigationManager(nullptr),
      m_sectorManager(nullptr),
      m_soundManager(nullptr),
      m_dynamicsManager(nullptr),
      m_lightmapManager(nullptr),
      m_terrain(nullptr),
      m_oceanMesh(nullptr),
      m_oceanReflector(nullptr),
      m_oceanFoamMap(nullptr),
      m_oceanUpdatePending(0),
      m_oceanGrids(nullptr),
      m_colorGradingTexture(nullptr),
      m_previousColorGradingTexture(nullptr),
      m_skyBoxMaps(),
      m_auxiliaryTexture(nullptr),
      m_backgroundPixelMap(nullptr),
      m_backgroundTexture(nullptr),
      m_lastUpdateFrame(-1),
      m_stateFlags(0),
      m_fileFlavour(static_cast<uint8_t>(Kernel::GetInstance()->GetDefaultResourceFileFlavour())),
      m_preloadSorted(0),
      m_fileVersion(0),
      m_preloadBudget(1),
      m_updateCount(0) {
    m_soundManager = MakeManager<SceneSoundManager>(this);
    m_navigationManager = MakeManager<SceneNavigationManager>(this);
    m_dynamicsManager = MakeManager<SceneDynamicsManager>(this);
    m_lightmapManager = MakeManager<SceneLightmapManager>(this);
    m_sectorManager = MakeManager<SceneSectorManager>(this);
    // Each scene registers the same table, so creating a further scene changes nothing here. The
    // scene to ask is an argument of each query, not part of the table.
    GFXParticleSystemInstance::SetSceneQueries(&kParticleSceneQueries);
}

Scene::~Scene() {
    ReleasePreloadedResources(true);
    // Must run while the managers still exist: it empties them through their pointers and takes
    // the objects out of the scene before the managers are destroyed.
    Clear();
    DestroyManager(m_navigationManager);
    DestroyManager(m_dynamicsManager);
    DestroyManager(m_lightmapManager);
    DestroyManager(m_sectorManager);
    DestroyManager(m_soundManager);
    Retain<GFXTexture>(m_oceanFoamMap, nullptr);
    if (!m_name.IsEmpty()) Log::MessageF(kLogCategoryNone, "Closed Scene '%s'", PrintableText(m_name).GetBuffer());
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    if (factory) factory->RemoveScene(this);
}

// Name and hash have to change together, so a new name should go through here rather than be
// written to m_name directly.
void Scene::SetName(const String& name) {
    m_name = name;
    m_nameHash = CRC32::Compute(m_name.GetLength(), m_name.GetBuffer(), 0);
}

String Scene::GetSourcePath() const { return Kernel::GetInstance()->GetGameSourcePath(); }

// --- Clearing ---

void Scene::Clear() {
    // The managers themselves survive a clear and are only emptied, so the scene can be filled
    // again straight away, as CopyFrom does.
    m_activationZones.Clear();
    m_usersPresent.Clear();
    // The camera is held by a reference of its own, apart from the object table. Passing null
    // gives it up without refreshing any distance factors.
    SetActiveCamera(nullptr);
    Retain<GFXTexture>(m_backgroundTexture, nullptr);
    Retain<GFXPixelMap>(m_backgroundPixelMap, nullptr);
    for (GFXTexture*& map : m_skyBoxMaps) Retain<GFXTexture>(map, nullptr);
    m_settings.skyBoxColor = 0x7F7F7FFFu;
    Retain<GFXTexture>(m_auxiliaryTexture, nullptr);
    DestroyOcean();
    Kernel* kernel = Kernel::GetInstance();
    // The Kernel must not go on using an emptied scene as its default; another scene in that role
    // is left alone.
    if (kernel->GetDefaultScene() == this) kernel->SetDefaultScene(nullptr);
    if (m_lightmapManager) m_lightmapManager->Clear();
    if (m_sectorManager) m_sectorManager->ClearSectors();
    if (m_soundManager) m_soundManager->Clear();
    RemoveAllObjects();
    DestroyTerrain();
    for (KindSet& set : m_objectsByType) set.Clear();
    // Comes after the objects and the terrain have gone, so the new dynamics world starts with
    // nothing from the old contents.
    if (m_dynamicsManager) m_dynamicsManager->CreateWorld();
    if (m_navigationManager) m_navigationManager->Clear();

    // The settings start again, with the cleared colours; the background texture's placement stays.
    const Settings kept = m_settings;
    // The kept copy was taken by value just above, so the reset cannot touch it. A field that
    // should survive a clear has to be copied back by hand below; all others fall back to their
    // defaults.
    m_settings = Settings();
    m_settings.fogColor = 0x808080FFu;
    m_settings.shadowAmbientColor = 0x808080FFu;
    m_settings.backgroundColor = 0x8C808CFFu;
    m_settings.backgroundTextureUVOffset = kept.backgroundTextureUVOffset;
    m_settings.backgroundTextureUVScale = kept.backgroundTextureUVScale;
    m_settings.backgroundTextureAddressingModeU = kept.backgroundTextureAddressingModeU;
    m_settings.backgroundTextureAddressingModeV = kept.backgroundTextureAddressingModeV;
    m_settings.backgroundTextureFilteringMode = kept.backgroundTextureFilteringMode;
    Retain<GFXTexture>(m_colorGradingTexture, nullptr);
    Retain<GFXTexture>(m_previousColorGradingTexture, nullptr);

    m_objectsByID.Clear();
    m_objectsByTag.Clear();
    m_tagsByObject.Clear();
    m_sensorContacts.Clear();
    m_sensorSweepKeys.Clear();
    m_scratchObjects.Clear();
    // This list holds bare pointers to objects that RemoveAllObjects has just let go, so an entry
    // left here could point to a destroyed object.
    m_activeSensorObjects.Clear();
    m_terrainViewers.Clear();

    // The flag has to be read before the state is zeroed below. Since a clear resets it, a second
    // clear, such as the one in the destructor, does not report the unloading again.
    if (m_stateFlags & kStateLoaded) {
        SceneFactory* factory = kernel->GetSceneFactory();
        if (factory) factory->OnSceneUnloaded(this);
    }
    m_stateFlags = 0;
}

void Scene::RemoveAllObjects() {
    // The particle simulation asks the scene for colliders through kParticleSceneQueries, so it
    // has to be idle before the objects behind those answers are taken away.
    if (GFXParticleSystemUpdater* particles = Kernel::GetInstance()->GetParticleUpdater()) particles->WaitUntilIdle();
    // Objects leave in identifier order. A leaving object is out of the scene before it can be destroyed, so
    // nothing it reaches changes the table during the walk; the kind sets hold no reference and go first.
    for (KindSet& set : m_objectsByType) set.Clear();
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) m_objectsByID.GetValueAt(i)->SetScene(nullptr);
    m_objectsByID.Clear();
    // Each tag holds its own reference, so a tagged object can still be alive after leaving the
    // table above; that reference is given up here.
    RemoveAllTags();
    SetActiveCamera(nullptr);
    // Numbering may restart only because the table is empty now. With objects left in it, a fresh
    // identifier could meet one in use and AddObjectWithID would refuse the new object.
    m_nextObjectID = 1;
}

// Takes the first entry until none is left. Both table entries are gone before the release, which
// may destroy the object, so neither table is left naming a dead one.
void Scene::RemoveAllTags() {
    while (m_objectsByTag.GetCount() > 0) {
        Object* object = m_objectsByTag.GetValueAt(0);
        m_objectsByTag.RemoveAt(0);
        m_tagsByObject.Remove(object);
        object->Release();
    }
    m_objectsByTag.Clear();
    m_tagsByObject.Clear();
}

// --- Adding and removing objects ---

bool Scene::AddObject(Object* object) {
    // An object whose identifier carries kRuntimeIDBit keeps it; any other object gets the next
    // scene identifier, whatever number it had before.
    return object != nullptr && AddObjectWithID(object, (object->GetID() & kRuntimeIDBit) == 0);
}

// Enters the object, and for a group its whole tree, into the table and the kind sets. It is
// refused if it already belongs to a scene, if its identifier is 0 or if that identifier is taken.
bool Scene::AddObjectWithID(Object* object, bool takeNewID) {
    // An object already in a scene would be held twice.
    if (object == nullptr || object->GetScene() != nullptr) return false;
    // The counter moves on even when a later step refuses the object, so gaps can appear. With
    // m_nextObjectID at 5 the object gets 5 and the counter becomes 6.
    const uint32_t id = takeNewID ? m_nextObjectID++ : object->GetID();
    if (id == 0) {
        Log::Warning(kLogCategoryNone, "Skipping object with invalid ID");
        return false;
    }
    uint32_t index;
    if (m_objectsByID.Find(id, index)) return false;
    // The table entry comes first: up to here the object is unchanged, so a refusal leaves it with
    // its old identifier and without a scene.
    if (!m_objectsByID.Add(id, object)) return false;
    object->SetID(id);
    object->SetScene(this);
    // The object has just entered a scene, so cached transform results are dropped here and worked
    // out again by UpdateHierarchyTransforms below.
    object->GetTransform().Invalidate();
    UpdateObjectTypeLists(object);
    if (object->HasType(kTypeGroup) && !AddGroupChildren(object, takeNewID)) {
        Log::Warning(kLogCategoryNone, "Could not add group object sub objects");
        return false;
    }
    // A zero-length animation update comes before the hierarchy update below, so the transforms
    // computed there already take the animation state into account.
    if ((id & kRuntimeIDBit) != 0 && object->GetAnimController() != nullptr) {
        object->GetAnimController()->Update(0.0f, nullptr, true);
    }
    object->UpdateHierarchyTransforms(true);
    UpdateDistanceFactorFromCamera(object);
    return true;
}

// AddObjectWithID calls this again for a child that is a group, so the tree is entered depth
// first. With 7 as the next identifier, the root gets 7, its first child 8, that child's own child
// 9 and the second child 10. Null children are skipped, and the first refused child ends the walk.
bool Scene::AddGroupChildren(Object* group, bool takeNewID) {
    const ObjectGroupAttributes* attributes = group != nullptr ? group->GetGroupAttributes() : nullptr;
    if (attributes == nullptr) return true;
    for (uint32_t i = 0; i < attributes->GetChildCount(); ++i) {
        Object* child = attributes->GetChildAt(i);
        if (child != nullptr && !AddObjectWithID(child, takeNewID)) return false;
    }
    return true;
}

// Once the scene has accepted the object, the creation reference is released and the caller gets a
// borrowed pointer. If the scene refuses it, the object is still returned and the creation
// reference passes to the caller. Null means no factory or a failed creation.
Object* Scene::CreateObject(uint32_t typeFlags) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory != nullptr ? factory->CreateObject(typeFlags, 0) : nullptr;
    if (object != nullptr && AddObject(object)) object->Release();
    return object;
}

// Ownership of the result is as for CreateObject; GetScene on the result tells whether the scene
// took it.
Object* Scene::CreateObjectFromModel(ObjectModel* model) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory != nullptr ? factory->CreateObjectFromModel(model, 0) : nullptr;
    if (object != nullptr && AddObject(object)) object->Release();
    return object;
}

// Ownership is as for CreateObject. This method does not carry tags over; CopyObjectTags does that
// as a separate step.
Object* Scene::CreateObjectCopy(Object* source) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory != nullptr ? factory->CreateObjectCopy(source, 0) : nullptr;
    if (object != nullptr && AddObject(object)) object->Release();
    return object;
}

bool Scene::RemoveObject(Object* object, bool withChildren) {
    if (object == nullptr) return false;
    uint32_t index;
    // Finding the identifier is not enough: a foreign object may carry the same number as one held
    // here, so the entry must also be this very object.
    if (!m_objectsByID.Find(object->GetID(), index) || m_objectsByID.GetValueAt(index) != object) {
        Log::WarningF(kLogCategoryNone, "Trying to remove an object which is not in the scene (ID:%x)", object->GetID());
        return false;
    }
    // The tag goes while the scene still holds the object, so dropping the tag's reference cannot
    // destroy it in the middle of the removal.
    uint32_t objectIndex;
    if (m_tagsByObject.Find(object, objectIndex)) {
        uint32_t tagIndex;
        if (m_objectsByTag.Find(m_tagsByObject.GetValueAt(objectIndex), tagIndex)) {
            RemoveTagEntries(tagIndex, objectIndex);
        } else {
            m_tagsByObject.RemoveAt(objectIndex);
        }
    }
    // Must come before the children are removed: each of them takes its own entry out of this
    // table, after which the index found above could point to another object.
    m_objectsByID.RemoveAt(index);
    if (ObjectGroupAttributes* group = object->HasType(kTypeGroup) ? object->GetGroupAttributes() : nullptr) {
        if (withChildren) {
            // The children stay in the group (its link keeps them alive); the count is read again each step.
            for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
                if (Object* child = group->GetChildAt(i)) RemoveObject(child, true);
            }
        } else {
            // Here the children are only parted from the group; nothing in this branch takes them
            // out of the scene, so they live on as objects of their own.
            group->RemoveAllChildren(true);
        }
    }
    // Every set is tried rather than those the present flags suggest, so an entry goes even if the
    // object's type or controllers changed since the sets were last updated.
    for (KindSet& set : m_objectsByType) set.Remove(object);
    // The sensor list of the frame holds no reference: a removed object must not be tested any more.
    const uint32_t sensorIndex = m_activeSensorObjects.Find(object);
    // Find gives an index outside the list when the object is not in it, hence the range test.
    if (sensorIndex < m_activeSensorObjects.GetCount()) m_activeSensorObjects.RemoveAt(sensorIndex);
    // Comes last because leaving the scene may give up the final reference; the object must not be
    // used after this.
    object->SetScene(nullptr);
    return true;
}

// The pointer is borrowed, with no reference added for the caller. An unknown identifier gives
// null.
Object* Scene::FindObject(uint32_t id) const {
    uint32_t index;
    return m_objectsByID.Find(id, index) ? m_objectsByID.GetValueAt(index) : nullptr;
}

// Compares what the flags say with the present membership and changes only what differs, so it can
// be called again after an object gains or loses a type or controller. One object can be in
// several sets at once.
void Scene::UpdateObjectTypeLists(Object* object) {
    if (object == nullptr) return;
    for (uint32_t i = 0; i < kKindSetCount; ++i) {
        // Sets 0 to 9 follow the type bits and the rest follow the controller flags: set 12 reads
        // entry 2 of kKindSetControllerBits, the DYN controller. kKindSetCount may grow only
        // together with that array.
        const bool member = i < 10 ? (object->GetTypeFlags() & (1u << i)) != 0
                                   : (object->GetFlags() & kKindSetControllerBits[i - 10]) != 0;
        uint32_t index;
        const bool present = m_objectsByType[i].Find(object, index);
        if (member && !present) {
            m_objectsByType[i].Add(object, object);
        } else if (!member && present) {
            m_objectsByType[i].RemoveAt(index);
        }
    }
}

// --- Tags ---

bool Scene::SetObjectTag(const String& tag, uint32_t objectID) {
    uint32_t tagIndex;
    if (m_objectsByTag.Find(tag, tagIndex)) {
        // Giving an object the tag it already has succeeds without a change. A tag held by another
        // object is not taken over; it must be removed there first.
        if (m_objectsByTag.GetValueAt(tagIndex)->GetID() == objectID) return true;
        Log::WarningF(kLogCategoryDebug, "Tag '%s' already in use", PrintableText(tag).GetBuffer());
        return false;
    }
    Object* object = FindObject(objectID);
    if (object == nullptr) return false;
    uint32_t objectIndex;
    const bool hadTag = m_tagsByObject.Find(object, objectIndex);
    if (hadTag) {
        // The object moves to the new tag: its old entries go, the tag's reference stays with it.
        m_objectsByTag.Remove(m_tagsByObject.GetValueAt(objectIndex));
        // Goes second because the old tag text, needed as the key for the other table, is read
        // from this entry.
        m_tagsByObject.RemoveAt(objectIndex);
    }
    // If the new entry cannot be made, a retagged object has no tag left, so the reference carried
    // over from the old tag is released.
    if (!m_objectsByTag.Add(tag, object)) {
        if (hadTag) object->Release();
        return false;
    }
    if (!m_tagsByObject.Add(object, tag)) {
        // Undoes the first half, so the two tables keep mirroring each other after a failure.
        m_objectsByTag.Remove(tag);
        if (hadTag) object->Release();
        return false;
    }
    // A tagged object holds exactly one reference for its tag: a first tag adds it, while a change
    // of tag reuses the one already there.
    if (!hadTag) object->AddRef();
    return true;
}

// Both indices must belong to the same pair. The object is fetched before its entries go, and
// released last because that may destroy it.
void Scene::RemoveTagEntries(uint32_t tagIndex, uint32_t objectIndex) {
    Object* object = m_objectsByTag.GetValueAt(tagIndex);
    m_objectsByTag.RemoveAt(tagIndex);
    m_tagsByObject.RemoveAt(objectIndex);
    object->Release();
}

bool Scene::RemoveObjectTag(const String& tag) {
    uint32_t tagIndex;
    if (!m_objectsByTag.Find(tag, tagIndex)) return false;
    uint32_t objectIndex;
    if (!m_tagsByObject.Find(m_objectsByTag.GetValueAt(tagIndex), objectIndex)) {
        Object* object = m_objectsByTag.GetValueAt(tagIndex);
        m_objectsByTag.RemoveAt(tagIndex);
        object->Release();
        return true;
    }
    RemoveTagEntries(tagIndex, objectIndex);
    return true;
}

// The copy must already be in this scene, since SetObjectTag looks it up by identifier, and the
// source in another one, where its tag does not clash. Children are paired by position up to the
// smaller count: with 3 and 2 children the first two pairs are visited.
void Scene::CopyObjectTags(const Object* source, Object* copy) {
    if (source == nullptr || copy == nullptr) return;
    const Scene* sourceScene = source->GetScene();
    if (sourceScene != nullptr) {
        if (const String* tag = sourceScene->GetObjectTag(source)) SetObjectTag(*tag, copy->GetID());
    }
    const ObjectGroupAttributes* from = source->GetGroupAttributes();
    const ObjectGroupAttributes* to = copy->GetGroupAttributes();
    if (from == nullptr || to == nullptr) return;
    const uint32_t count = from->GetChildCount() < to->GetChildCount() ? from->GetChildCount() : to->GetChildCount();
    for (uint32_t i = 0; i < count; ++i) CopyObjectTags(from->GetChildAt(i), to->GetChildAt(i));
}

Object* Scene::GetTaggedObject(const String& tag) const {
    uint32_t index;
    return m_objectsByTag.Find(tag, index) ? m_objectsByTag.GetValueAt(index) : nullptr;
}

// Points into the tag table, so it holds only until tags are next changed. Null means the object
// has no tag.
const String* Scene::GetObjectTag(const Object* object) const {
    uint32_t index;
    return m_tagsByObject.Find(object, index) ? &m_tagsByObject.GetValueAt(index) : nullptr;
}

// --- Users ---

void Scene::AddUser(uint32_t userID) { m_usersPresent.Add(userID, userID); }

void Scene::RemoveUser(uint32_t userID) { m_usersPresent.Remove(userID); }

void Scene::RemoveAllUsers() { m_usersPresent.Clear(); }

bool Scene::HasUser(uint32_t userID) const {
    uint32_t index;
    return m_usersPresent.Find(userID, index);
}

// --- Activation zones ---

bool Scene::CreateActivationZone(const String& name, const Vector3& min, const Vector3& max) {
    uint32_t index;
    // Names are unique: an existing zone keeps its box and flags, and the call reports false.
    if (m_activationZones.Find(name, index)) return false;
    ActivationZone zone;
    zone.flags = ActivationZone::kEnabled;
    zone.min = min;
    zone.max = max;
    return m_activationZones.Add(name, zone);
}

void Scene::DestroyActivationZone(const String& name) { m_activationZones.Remove(name); }

// Points into the zone table and must not be kept across the creation or removal of a zone.
const Scene::ActivationZone* Scene::FindActivationZone(const String& name) const {
    uint32_t index;
    return m_activationZones.Find(name, index) ? &m_activationZones.GetValueAt(index) : nullptr;
}

// The index is not checked here, so the caller must keep it below the number of zones.
const String& Scene::GetActivationZoneNameAt(uint32_t index) const {
    return m_activationZones.GetKeyAt(index);
}

// --- Camera ---

void Scene::SetActiveCamera(Object* camera) {
    if (camera == m_activeCamera) return;
    Object* old = m_activeCamera;
    // The member is switched before the old camera is released, so nothing that its destruction
    // reaches can find it as the active camera.
    m_activeCamera = camera;
    if (camera != nullptr) camera->AddRef();
    if (old != nullptr) old->Release();
    // Without a camera there is no point to measure from, so the objects keep the distance factors
    // they had.
    if (camera == nullptr) return;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        if (object->HasType(kDistanceFactorKinds)) UpdateDistanceFactorFromCamera(object);
    }
}

// Does nothing without an active camera or for objects without distance clipping, so callers need
// not check. The distance runs from the camera to the centre of the bounding sphere: with the
// camera at the origin and a centre at (3, 0, 4) it is 5.
void Scene::UpdateDistanceFactorFromCamera(Object* object) const {
    if (m_activeCamera == nullptr || (object->GetFlags() & kObjectDistanceClipping) == 0) return;
    const Vector3 eye = m_activeCamera->GetTransform().GetTranslation(kGlobalSpace);
    object->UpdateDistanceFactor((object->GetBoundingSphere().center - eye).GetLength(), kDistanceFactorTimeStep);
}

// --- Walk ---

Object* Scene::ObjectIterator::First(uint32_t typeMask) {
    m_next = 0;
    m_mask = typeMask;
    // A mask with a single type bit walks the matching kind set and needs no filter: 0x4 uses set
    // 2. Other masks, such as 0x6, 0 or kAllObjects, go through the whole object table.
    const int32_t set = KindSetOfMask(typeMask);
    m_set = set >= 0 ? &m_scene->m_objectsByType[set] : nullptr;
    return Next();
}

// The place in the walk is an index, so adding or removing objects between two calls can make it
// skip one or return one twice. The count is read afresh at each call, so a shrinking table does
// not lead past its end.
Object* Scene::ObjectIterator::Next() {
    if (m_set != nullptr) {
        return m_next < m_set->GetCount() ? m_set->GetValueAt(m_next++) : nullptr;
    }
    const ObjectTable& objects = m_scene->m_objectsByID;
    while (m_next < objects.GetCount()) {
        Object* object = objects.GetValueAt(m_next++);
        const uint32_t types = object->GetTypeFlags();
        // kAllObjects accepts everything, and 0 accepts just the objects without a type. Otherwise
        // one shared bit is enough: mask 0x6 takes an object of type 0x4 but not one of type 0x8.
        if (m_mask == kAllObjects || (m_mask == 0 ? types == 0 : (types & m_mask) != 0)) return object;
    }
    return nullptr;
}

// --- Queries ---

bool Scene::IsObjectInFrustum(const Object* object, const Frustum& frustum) {
    // The sphere is tried first as a cheap rejection; the box test then decides for objects that
    // pass it.
    const Sphere& sphere = object->GetBoundingSphere();
    for (const Plane& plane : frustum.planes) {
        // Distances count as positive towards the inside. With a radius of 2, a centre at -2 is
        // rejected as fully outside, while one at -1.5 still reaches in and goes on to the next
        // plane.
        if (-sphere.radius >= plane.GetDistance(sphere.center)) return false;
    }
    return frustum.IntersectsBox(object->GetBoundingBox()) != kFrustumOutside;
}

bool Scene::SearchReferencedModelsContaining(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                             bool caseSensitive) {
    return SearchReferencedModelsFiltered(typeMask, filter, list, caseSensitive, false);
}

bool Scene::SearchReferencedModelsStartingWith(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                               bool caseSensitive) {
    return SearchReferencedModelsFiltered(typeMask, filter, list, caseSensitive, true);
}

bool Scene::SearchReferencedModelsFiltered(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                           bool caseSensitive, bool prefixOnly) {
    // The search fills the list first; the names are filtered afterwards, in place.
    if (!SearchReferencedModels(typeMask, list, false) || filter.IsEmpty()) return false;
    const uint32_t filterLength = filter.GetLength();
    uint32_t i = 0;
    while (i < list.GetCount()) {
        const String& name = list[i]->GetName();
        bool keep;
        if (prefixOnly) {
            // The length test skips names too short to match, and a hit counts only at position 0:
            // filter "Tre" keeps "Tree" but not "BigTree".
            keep = name.GetLength() >= filterLength && name.Find(filter.GetBuffer(), 0, filterLength, caseSensitive) == 0;
        } else {
            keep = name.Find(filter.GetBuffer(), 0, String::kEnd, caseSensitive) != String::kNotFound;
        }
        if (keep) {
            ++i;
        } else {
            // The index stays where it is, because the following entry moves into the freed place
            // and still has to be tested.
            list.RemoveAt(i);
        }
    }
    return true;
}

// --- Retained maps ---

void Scene::SetBackgroundTexture(GFXTexture* texture) { Retain(m_backgroundTexture, texture); }

void Scene::SetBackgroundPixelMap(GFXPixelMap* pixelMap) { Retain(m_backgroundPixelMap, pixelMap); }

// A face number outside the range is ignored.
void Scene::SetSkyBoxMap(uint32_t face, GFXTexture* texture) {
    if (face < kSkyBoxFaceCount) Retain(m_skyBoxMaps[face], texture);
}

void Scene::SetAuxiliaryTexture(GFXTexture* texture) { Retain(m_auxiliaryTexture, texture); }

void Scene::SetOceanFoamMap(GFXTexture* texture) { Retain(m_oceanFoamMap, texture); }

void Scene::SetColorGradingTexture(GFXTexture* texture) {
    if (texture == m_colorGradingTexture) return;
    // A flat texture is refused and the current one stays in use. Null passes the test, so color
    // grading can be taken away through the same fade.
    if (texture != nullptr && texture->GetDepth() < 2) {
        Log::WarningF(kLogCategoryRendering, "Volume texture required for color grading LUT, ignoring this one: %s",
                      PrintableText(texture->GetName()).GetBuffer());
        return;
    }
    // The current one becomes the one faded out; the new one is faded in from the start.
    Retain(m_previousColorGradingTexture, m_colorGradingTexture);
    // The previous slot has already taken its own reference to the old texture, so replacing it
    // here cannot destroy the one being faded out.
    Retain(m_colorGradingTexture, texture);
    m_settings.colorGradingFadeProgress = 0.0f;
}

// --- Terrain ---

bool Scene::CreateTerrain() {
    // The old terrain goes first, so a repeated call starts from an empty one; if the allocation
    // fails, the scene is left without a terrain.
    DestroyTerrain();
    m_terrain = MakeManager<Terrain>(this);
    return m_terrain != nullptr;
}

void Scene::DestroyTerrain() { DestroyManager(m_terrain); }

// --- Copying ---

bool Scene::CopyFrom(const Scene& source) {
    // Without this test, the clear below would empty the source before anything was read from it.
    if (&source == this) return true;
    ReleasePreloadedResources(true);
    Clear();
    // Terrain and managers are copied only where both sides exist; a part that could not be made
    // here is left out and does not stop the copy.
    if (source.m_terrain != nullptr && CreateTerrain()) m_terrain->CopyFrom(*source.m_terrain);
    if (m_navigationManager && source.m_navigationManager) {
        m_navigationManager->CopyFrom(*source.m_navigationManager);
    }
    if (m_soundManager && source.m_soundManager) m_soundManager->CopyFrom(*source.m_soundManager);
    if (m_sectorManager && source.m_sectorManager) m_sectorManager->CopyFrom(*source.m_sectorManager);
    CopyObjectsFrom(source);

    // The next identifier follows the largest scene identifier: runtime identifiers belong to the Game.
    RecomputeNextObjectID();

    SetAllSettingsFrom(source);

    // The ocean's parameters are taken over even if the source has no ocean at the moment; the
    // grid is built below only when it has one.
    m_ocean = source.m_ocean;
    SetOceanFoamMap(source.m_oceanFoamMap);
    // A failed ocean does not fail the copy: what was begun is taken down again and the result is
    // still true.
    if (source.HasOcean() &&
        !CreateOcean(source.m_ocean.gridSize, source.m_ocean.unitSize, source.m_ocean.wavesTiling)) {
        DestroyOcean(true);
    }
    return true;
}

void Scene::CopyObjectsFrom(const Scene& source) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    if (factory == nullptr) return;
    for (uint32_t i = 0; i < source.m_objectsByID.GetCount(); ++i) {
        const Object* original = source.m_objectsByID.GetValueAt(i);
        // Children are not copied on their own: they come with their group through CopyFrom, and
        // AddObjectWithID then enters them through AddGroupChildren. Copying them here too would
        // create them twice.
        if (original->GetFlags() & kObjectHasParent) continue;
        const uint32_t id = source.m_objectsByID.GetKeyAt(i);
        Object* copy = factory->CreateObject(original->GetTypeFlags(), id);
        if (copy == nullptr) continue;
        copy->CopyFrom(*original, true);
        // Identifiers are settled before the copy is added, since the object table is keyed by
        // them and the call below keeps them instead of drawing new ones.
        CopyObjectIDs(original, copy);
        copy->SetID(id);
        if (AddObjectWithID(copy, false)) {
            if (original == source.m_activeCamera) SetActiveCamera(copy);
            // Has to follow the adding, because tags are given by looking up the identifier in
            // this scene.
            CopyObjectTags(original, copy);
            CopyBakedLighting(original, copy);
        }
        copy->UpdateHierarchyTransforms(true);
        // Drops the creation reference. An accepted copy stays with the scene, while a refused one
        // goes away here.
        copy->Release();
    }
}

// Fields with a range are clamped on the way, so a bloomIntensity of 5 arrives as 3; the others
// are taken as they are. Settings that need more than an assignment go through their setters.
void Scene::SetAllSettingsFrom(const Scene& source) {
    const Settings& from = source.m_settings;
    Settings& to = m_settings;
    to.fogDensity = from.fogDensity;
    to.fogColor = from.fogColor;
    to.fogFlags = from.fogFlags;
    to.heightFogLevel = from.heightFogLevel;
    to.heightFogDensityFactor = from.heightFogDensityFactor;
    to.distanceFogStart = from.distanceFogStart;
    to.bloomIntensity = Clamp(from.bloomIntensity, 0.0f, 3.0f);
    to.bloomThreshold = Clamp(from.bloomThreshold, 0.0f, 1.0f);
    to.bloomScale = Clamp(from.bloomScale, 0.0f, 3.0f);
    to.bloomColoring = Clamp(from.bloomColoring, 0.0f, 1.0f);
    to.bloomMotionBlurFactor = Clamp(from.bloomMotionBlurFactor, 0.0f, 1.0f);
    to.colorLevels[0] = Clamp(from.colorLevels[0], 0.0f, 1.0f);
    ClampArray(to.colorLevels + 1, from.colorLevels + 1, 3, 0.0f, 2.0f);
    ClampArray(to.colorSaturation, from.colorSaturation, 4, 0.0f, 1.0f);
    to.colorGradingIntensity = Clamp(from.colorGradingIntensity, 0.0f, 1.0f);
    to.colorGradingFadeTime = Clamp(from.colorGradingFadeTime, 0.0f, 8.0f);
    ClampArray(to.monochromeFilter, from.monochromeFilter, 4, 0.0f, 1.0f);
    to.colorContrast = Clamp(from.colorContrast, -1.0f, 100.0f);
    to.gammaCorrection = Clamp(from.gammaCorrection, 0.0f, 100.0f);
    to.ambientOcclusionIntensity = Clamp(from.ambientOcclusionIntensity, 0.0f, 8.0f);
    to.ambientOcclusionDistance = Clamp(from.ambientOcclusionDistance, 0.0f, 100.0f);
    SetAmbientOcclusionSampleCount(from.ambientOcclusionSampleCount);
    to.ambientOcclusionDepthBias = Clamp(from.ambientOcclusionDepthBias, 0.0f, 1.0f);
    ClampArray(to.ambientOcclusionColor, from.ambientOcclusionColor, 3, 0.0f, 1.0f);
    to.ambientOcclusionRangeStart = Clamp(from.ambientOcclusionRangeStart, 0.0f, 9999.0f);
    to.ambientOcclusionRangeEnd = Clamp(from.ambientOcclusionRangeEnd, 0.0f, 9999.0f);
    to.auxEffectIntensity = Clamp(from.auxEffectIntensity, 0.0f, 1.0f);
    for (uint32_t i = 0; i < 7; ++i) SetAuxEffectParameter(i, from.auxEffectParameters[i]);
    // The texture is shared, not duplicated, and a change restarts the fade at 0, as the source's
    // fade progress is not copied. After the clear in CopyFrom there is no earlier texture to fade
    // out.
    SetColorGradingTexture(source.m_colorGradingTexture);
    to.colorGradingFilteringMode = from.colorGradingFilteringMode;
    to.ambientColor = from.ambientColor;
    to.shadowAmbientColor = from.shadowAmbientColor;
    to.shadowOption = from.shadowOption;
    to.backgroundColor = from.backgroundColor;
    to.dynamicShadowsFadeDistance = from.dynamicShadowsFadeDistance;
    to.dynamicShadowsMaxDistance = from.dynamicShadowsMaxDistance;
    // The setters retain the source's resources, so both scenes can use them and either may be
    // cleared first.
    SetBackgroundTexture(source.m_backgroundTexture);
    SetBackgroundPixelMap(source.m_backgroundPixelMap);
    to.backgroundTextureUVOffset = from.backgroundTextureUVOffset;
    to.backgroundTextureUVScale = from.backgroundTextureUVScale;
    to.backgroundTextureAddressingModeU = from.backgroundTextureAddressingModeU;
    to.backgroundTextureAddressingModeV = from.backgroundTextureAddressingModeV;
    to.backgroundTextureFilteringMode = from.backgroundTextureFilteringMode;
    to.skyBoxColor = from.skyBoxColor;
    for (uint32_t face = 0; face < kSkyBoxFaceCount; ++face) SetSkyBoxMap(face, source.m_skyBoxMaps[face]);
    SetAuxiliaryTexture(source.m_auxiliaryTexture);
    for (uint32_t i = 0; i < 4; ++i) to.renderingThresholds[i] = from.renderingThresholds[i];
    to.perPixelLightingMinScreenSize = from.perPixelLightingMinScreenSize;
    to.specularLightingFadeScreenSize = from.specularLightingFadeScreenSize;
    to.specularLightingMinScreenSize = from.specularLightingMinScreenSize;
    to.normalMappingFadeScreenSize = from.normalMappingFadeScreenSize;
    to.normalMappingMinScreenSize = from.normalMappingMinScreenSize;
}

}  // namespace EngineCore
}  // namespace Nalvora
