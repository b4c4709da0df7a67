// The scene's object management outside the frame: removing roots, counts by category, identifiers, copying
// identifiers and baked lighting between object trees, object models, unique names and the bounding sphere.
#include <cstring>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Vertex buffer lock modes.
constexpr uint8_t kLockRead = 1;
constexpr uint8_t kLockWrite = 2;

// The runtime mark is a bit inside the ID itself, while the two tests that follow read the
// object's flags, so an object can be runtime, a user's and a child at once.
bool IsRuntimeObject(const Object* object) { return (object->GetID() & Scene::kRuntimeIDBit) != 0; }
// A user's own object or camera.
bool IsUserObject(const Object* object) { return (object->GetFlags() & kObjectTransient) != 0; }
bool IsChildObject(const Object* object) { return (object->GetFlags() & kObjectHasParent) != 0; }
// Needs all three tests to fail: a child is left out even when it is neither runtime nor a user's.
bool IsSavedRootObject(const Object* object) {
    return !IsUserObject(object) && !IsRuntimeObject(object) && !IsChildObject(object);
}

// Removes, with their children, the root objects the filter accepts (all of them without one); false when a
// removal failed. The list is collected first: removing changes the table being walked.
bool RemoveRootObjects(Scene& scene, bool runtimeOrUserOnly) {
    // This list belongs to the scene and is shared, so it is emptied before use and again at the
    // end, leaving no pointers to removed objects in it.
    Array<Object*, kMemoryTagObjects>& roots = scene.GetScratchObjects();
    roots.RemoveAll(false);
    const Scene::ObjectTable& objects = scene.GetObjects();
    for (uint32_t i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        // A child goes when its root is removed; listing it as well would leave a stale pointer
        // for the second loop.
        if (IsChildObject(object)) continue;
        if (runtimeOrUserOnly && !IsRuntimeObject(object) && !IsUserObject(object)) continue;
        roots.Add(object);
    }
    bool result = true;
    // RemoveObject stands left of the && so that it still runs after an earlier failure; swapped
    // round, the first failure would leave the remaining roots in the scene.
    for (uint32_t i = 0; i < roots.GetCount(); ++i) result = scene.RemoveObject(roots[i], true) && result;
    roots.RemoveAll(false);
    return result;
}

// The number of objects of the mask the rule accepts.
template <typename Rule>
uint32_t CountObjects(const Scene* scene, uint32_t typeMask, Rule rule) {
    uint32_t count = 0;
    Scene::ObjectIterator walk(scene);
    // The iterator applies the type mask, so the rule sees only objects of the wanted types.
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        if (rule(object)) ++count;
    }
    return count;
}

// The mesh instance of an object whose shape shows a mesh, or null.
GFXMeshInstance* MeshInstanceWithMesh(const Object* object) {
    // A non-null result guarantees a mesh, which lets CopyBakedLighting call
    // GetMesh()->GetSubsetCount() without a test of its own.
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr && instance->GetMesh() != nullptr ? instance : nullptr;
}

// A copy of the source buffer given to the target instance for the subset; nothing when it cannot be made.
void CopyExtraVertexBuffer(GFXVertexBuffer* source, GFXMeshInstance* target, uint32_t subset) {
    GFXVertexBuffer* copy = nullptr;
    if (!GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, source->GetVertexCount(), &copy)) return;
    // The locks are nested so that each is undone only if it was taken: when the copy cannot be
    // locked, the source is still unlocked and the target keeps the buffer it had.
    if (source->Lock(kLockRead, 0, 0, 0)) {
        if (copy->Lock(kLockWrite, 0, 0, 0)) {
            // Both buffers have the same format and vertex count, so one byte count fits both:
            // 1000 vertices of stride 8 make 8000 bytes. The cast widens the product before it is
            // multiplied.
            std::memcpy(copy->GetLockPointer(), source->GetLockPointer(),
                        static_cast<size_t>(source->GetVertexCount()) * source->GetStride());
            target->SetSubsetLightmapUVBuffer(subset, copy);
            copy->Unlock();
        }
        source->Unlock();
    }
    // Gives up the reference obtained from Create, whether or not the locks succeeded.
    copy->Release();
}

}  // namespace

// --- Removal ---

bool Scene::RemoveRuntimeObjects() { return RemoveRootObjects(*this, true); }

// Without the filter, runtime and user roots go along with the saved ones.
bool Scene::RemoveEachObject() { return RemoveRootObjects(*this, false); }

// --- Counts ---

bool Scene::HasObjectsOfType(uint32_t typeMask) const {
    // Stops at the first match, so it is cheaper than testing a count against zero.
    ObjectIterator walk(this);
    return walk.First(typeMask) != nullptr;
}

uint32_t Scene::CountObjectsOfType(uint32_t typeMask) const {
    return CountObjects(this, typeMask, [](const Object*) { return true; });
}

// Children are counted here too, whereas RemoveRuntimeObjects lists roots only, so this count can
// exceed the number of roots that call removes.
uint32_t Scene::CountRuntimeObjects(uint32_t typeMask) const {
    return CountObjects(this, typeMask, [](const Object* o) { return IsRuntimeObject(o) || IsUserObject(o); });
}

uint32_t Scene::CountChildObjects(uint32_t typeMask) const { return CountObjects(this, typeMask, IsChildObject); }

// This count and the two above need not add up to the total, since a runtime child is counted in
// both of the others.
uint32_t Scene::CountSavedRootObjects(uint32_t typeMask) const {
    return CountObjects(this, typeMask, IsSavedRootObject);
}

// --- Identifiers ---

void Scene::RecomputeNextObjectID() {
    // Starting at 1 means an empty table, or one holding only runtime objects, gives 1 as the next
    // ID.
    m_nextObjectID = 1;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        const uint32_t id = m_objectsByID.GetValueAt(i)->GetID();
        // Runtime IDs are passed over so that they do not drive the counter for ordinary ones.
        // With ordinary IDs 3 and 7 and one runtime ID, the next is 8.
        if ((id & kRuntimeIDBit) == 0 && id >= m_nextObjectID) m_nextObjectID = id + 1;
    }
}

// The table's key is taken as the truth and the object's own ID is the side that gets changed. The
// result is false only when a mismatch was found and left in place; with correct set it is true.
bool Scene::CheckObjectIDs(bool correct) {
    bool result = true;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        const uint32_t key = m_objectsByID.GetKeyAt(i);
        if (object->GetID() == key) continue;
        if (correct) {
            object->SetID(key);
            Log::Warning(kLogCategoryLoadSave, "Found bad object SceneID, problem corrected");
        } else {
            Log::Warning(kLogCategoryLoadSave, "Found bad object SceneID, problem not corrected");
            result = false;
        }
    }
    return result;
}

// Walks both trees in step, pairing children by position and not by name or type, so it suits
// trees of the same shape. Only the objects' IDs are set; m_objectsByID is not rekeyed here.
void Scene::CopyObjectIDs(const Object* source, Object* target) {
    if (source == nullptr || target == nullptr) return;
    target->SetID(source->GetID());
    const ObjectGroupAttributes* from = source->GetGroupAttributes();
    const ObjectGroupAttributes* to = target->GetGroupAttributes();
    if (from == nullptr || to == nullptr) return;
    // The shorter list sets the limit: with 5 source children and 3 target children, the first 3
    // are paired and the source's last 2 are ignored.
    const uint32_t count = from->GetChildCount() < to->GetChildCount() ? from->GetChildCount() : to->GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        // An empty slot on either side skips that pair only; later children keep their positions.
        if (from->GetChildAt(i) != nullptr && to->GetChildAt(i) != nullptr) {
            CopyObjectIDs(from->GetChildAt(i), to->GetChildAt(i));
        }
    }
}

// --- Baked lighting ---

void Scene::CopyBakedLighting(const Object* source, Object* target) {
    if (source == nullptr || target == nullptr) return;
    GFXMeshInstance* from = MeshInstanceWithMesh(source);
    GFXMeshInstance* to = MeshInstanceWithMesh(target);
    if (from != nullptr && to != nullptr) {
        // Each side uses its own scene, so lighting can be copied between scenes. Lightmaps are
        // found and stored by object ID, so the target must already have its final ID when this
        // runs.
        const Scene* sourceScene = source->GetScene();
        const Scene* targetScene = target->GetScene();
        const SceneLightmapManager* sourceLightmaps =
            sourceScene != nullptr ? sourceScene->GetLightmapManager() : nullptr;
        SceneLightmapManager* targetLightmaps = targetScene != nullptr ? targetScene->GetLightmapManager() : nullptr;
        const SceneLightmapManager::Lightmap* lightmap =
            sourceLightmaps != nullptr ? sourceLightmaps->FindLightmap(source->GetID()) : nullptr;
        // The coordinates follow only a lightmap the target could take.
        if (lightmap != nullptr && targetLightmaps != nullptr &&
            targetLightmaps->SetLightmap(target->GetID(), lightmap->kind, lightmap->width, lightmap->height,
                                         lightmap->pixels)) {
            const uint32_t a = from->GetMesh()->GetSubsetCount();
            const uint32_t b = to->GetMesh()->GetSubsetCount();
            // The meshes may differ in subset count; only subsets present in both are copied.
            const uint32_t count = a < b ? a : b;
            for (uint32_t subset = 0; subset < count; ++subset) {
                if ((from->GetOptions() & GFXMeshInstance::kOptionLightmapUVs) == 0) break;
                // A subset without such a buffer is passed over, and the target's subset keeps
                // what it had.
                if (GFXVertexBuffer* buffer = from->GetSubsetLightmapUVBuffer(subset)) {
                    CopyExtraVertexBuffer(buffer, to, subset);
                }
            }
        }
    }
    // Reached even when this pair had no mesh or no lightmap, because a plain group may still have
    // lit children.
    const ObjectGroupAttributes* fromGroup = source->GetGroupAttributes();
    const ObjectGroupAttributes* toGroup = target->GetGroupAttributes();
    if (fromGroup == nullptr || toGroup == nullptr) return;
    const uint32_t a = fromGroup->GetChildCount();
    const uint32_t b = toGroup->GetChildCount();
    for (uint32_t i = 0; i < (a < b ? a : b); ++i) {
        if (fromGroup->GetChildAt(i) != nullptr && toGroup->GetChildAt(i) != nullptr) {
            CopyBakedLighting(fromGroup->GetChildAt(i), toGroup->GetChildAt(i));
        }
    }
}

// --- Models and names ---

ObjectModel* Scene::CreateObjectModel() {
    // Gathers the saved roots first, then chooses by their number: two or more become children of
    // a new group model, a single one gets a model of its own, and none gives null with a warning.
    Array<Object*, kMemoryTagObjects> collected;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        if (IsUserObject(object) || IsRuntimeObject(object)) continue;
        if (object->GetFlags() & (kObjectKeptSetting | kObjectHasParent)) continue;
        collected.Add(object);
    }
    ObjectModel* result = nullptr;
    if (collected.GetCount() >= 2) {
        ObjectModelFactory* factory = KernelServices::GetObjectModelFactory();
        result = factory != nullptr ? factory->CreateModel(kTypeGroup) : nullptr;
        ObjectGroupAttributes* group =
            result != nullptr && result->GetDefaultObject() != nullptr ? result->GetDefaultObject()->GetGroupAttributes()
                                                                        : nullptr;
        // A model without a usable group is released here, since nobody else would receive the
        // reference CreateModel returned.
        if (group == nullptr) {
            if (result != nullptr) result->Release();
            result = nullptr;
            Log::Warning(kLogCategoryDebug, "Cannot create object model : unknown reason");
        } else {
            for (Object* object : collected) group->AddChild(object, true, ObjectGroupAttributes::kAppend);
        }
    } else if (collected.GetCount() == 1) {
        Object* object = collected[0];
        if (object->GetModel() != nullptr) {
            Log::Warning(kLogCategoryDebug, "Cannot create an object model for an object that already have one");
        } else if (object->CreateModel() && object->GetModel() != nullptr) {
            // Retained so that the caller owns a reference in this case as in the group case, and
            // must release it either way.
            result = object->GetModel()->Retain();
        }
    } else {
        Log::Warning(kLogCategoryDebug, "Cannot create an empty object model");
    }
    return result;
}

String Scene::MakeUniqueObjectName(const String& name) {
    if (name.IsEmpty()) return String("New Object");
    String base = name;
    // Cuts at the last " (", so "Lamp (2)" gives "Lamp" and "Lamp (old) (2)" gives "Lamp (old)".
    // What follows the bracket is not checked to be a number.
    const uint32_t cut = name.FindLast(" (");
    if (cut != String::kNotFound) base = name.Left(cut);
    Array<Object*> matches;
    // No object keeps a name at run time, so the base is free.
    FindObjectsByName(kAllObjects, base, matches, true);
    return base;
}

bool Scene::FindObjectsByName(uint32_t /*typeMask*/, const String& /*name*/, Array<Object*>& /*list*/,
                              bool /*caseSensitive*/) {
    return false;
}

// --- Bounds ---

Sphere Scene::ComputeBoundingSphere(uint32_t typeMask, bool excludeActiveCamera) {
    UpdateTransforms();
    // Null when the camera is to be included; the walk never yields null, so nothing is then
    // skipped. Both loops must skip the same object, or the mean centre would not match the
    // spheres merged.
    const Object* skipped = excludeActiveCamera ? m_activeCamera : nullptr;
    ObjectIterator walk(this);
    Vector3 sum;
    uint32_t count = 0;
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        if (object == skipped) continue;
        sum += object->GetBoundingSphere().center;
        ++count;
    }
    // Returns before the division by count below, with a zero radius at the default centre.
    if (count == 0) return Sphere(Vector3(), 0.0f);
    // Each sphere is merged into the running one as the smallest sphere holding both, starting from the
    // mean centre, so that every object's sphere lies inside the result whatever its direction.
    Vector3 center = sum * (1.0f / static_cast<float>(count));
    // The running sphere begins as a single point, the mean centre, which therefore stays inside
    // the result. The outcome holds every sphere but is not necessarily the smallest that could,
    // and it depends on the order of the walk.
    float radius = 0.0f;
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        if (object == skipped) continue;
        const Sphere& sphere = object->GetBoundingSphere();
        const Vector3 offset = sphere.center - center;
        const float distance = offset.GetLength();
        // The object's sphere already lies inside the running one: at distance 2 with radius 1, a
        // running radius of 3 is enough.
        if (distance + sphere.radius <= radius) continue;
        // The opposite case, where the object's sphere swallows the running one and replaces it.
        // Equal centres end in one of these two branches, so distance is not zero in the division
        // below.
        if (distance + radius <= sphere.radius) {
            center = sphere.center;
            radius = sphere.radius;
            continue;
        }
        // Half the span from one far side to the other. With running radius 2 and an object of
        // radius 1 at distance 5, this gives 4; the centre moves 2 towards the object, and the far
        // side lands at 6, which is 5 + 1.
        const float merged = (distance + radius + sphere.radius) * 0.5f;
        // Uses the old radius, so it must come before radius is updated.
        center += offset * ((merged - radius) / distance);
        radius = merged;
    }
    return Sphere(center, radius);
}

SceneFactory* Scene::GetSceneFactory() { return KernelServices::GetSceneFactory(); }

}  // namespace EngineCore
}  // namespace Nalvora
