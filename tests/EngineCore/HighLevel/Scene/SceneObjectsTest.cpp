// Object management of a scene: removal of groups, tags, runtime and user roots; identifiers; identifiers and
// baked lighting copied between trees; object models; unique names; the bounding sphere.
#include <cmath>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneTestSupport.h"

namespace {

using namespace SceneTestSupport;

// Scene tests that build small object trees, hand them to the fixture's `scene` and check what it
// holds afterwards. Two ownership styles run through them: objects from `Make` carry a reference
// the test must release, while those from `Add` are borrowed pointers.
class SceneObjectsTest : public SceneFixture {
protected:
    // A scene object (the scene's reference only).
    Object* Add(uint32_t typeFlags, uint32_t id = 0) {
        // `Make` returns a reference owned by the caller, and it is dropped below once the scene
        // has the object. The returned pointer must therefore not be used after the scene lets the
        // object go.
        Object* object = Make(typeFlags, id);
        // Identifier 0 means none was asked for, so the scene takes the object through
        // `AddObject`. Any other value has to survive the insertion, which tests with fixed or
        // runtime identifiers depend on.
        EXPECT_TRUE(id != 0 ? scene->AddObjectKeepID(object) : scene->AddObject(object));
        object->Release();
        return object;
    }
    // Goes through each kind set by pointer, so an entry left behind in even one set after a
    // removal shows up. The found index is not needed.
    bool InAnyKindSet(const Object* object) const {
        for (uint32_t i = 0; i < Scene::kKindSetCount; ++i) {
            uint32_t index;
            if (scene->GetKindSet(i).Find(object, index)) return true;
        }
        return false;
    }
    // The hierarchy update must follow the translation, because the sphere test reads the objects'
    // bounds right after moving them.
    static void MoveTo(Object* object, const Vector3& at) {
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        object->UpdateHierarchyTransforms(true);
    }
};

// The same four-object tree is removed twice, first with its children and then without. The second
// half works only because the first leaves the parent links intact, so adding the group again
// brings the whole tree back.
TEST_F(SceneObjectsTest, AGroupLeavesWithItsChildrenOrLeavesThemDetached) {
    // group { child (shape, tagged), inner group { grandchild (light) } }
    Object* group = Make(kTypeGroup);
    Object* child = Make(kTypeShape);
    Object* inner = Make(kTypeGroup);
    Object* grandchild = Make(kTypeLight);
    Adopt(group, child);
    Adopt(group, inner);
    Adopt(inner, grandchild);
    ASSERT_TRUE(scene->AddObject(group));
    ASSERT_EQ(scene->GetObjectCount(), 4u);
    ASSERT_TRUE(scene->SetObjectTag(String("door"), child->GetID()));
    // Taken after both the add and the tagging, so the count already includes the scene's
    // reference and the tag's. Taken earlier, the later comparison with `childCount - 2` would not
    // hold.
    const int32_t childCount = child->GetReferenceCount();

    ASSERT_TRUE(scene->RemoveObject(group, true));
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    for (Object* object : {group, child, inner, grandchild}) {
        EXPECT_EQ(object->GetScene(), nullptr);
        EXPECT_FALSE(InAnyKindSet(object));
    }
    EXPECT_EQ(scene->GetTaggedObject(String("door")), nullptr);
    EXPECT_EQ(scene->GetTagCount(), 0u);
    EXPECT_EQ(child->GetReferenceCount(), childCount - 2);  // the tag's and the scene's
    EXPECT_EQ(grandchild->GetParent(), inner);              // the tree stays whole

    // Without the children: they stay in the scene, out of the group (the inner group keeps its own).
    ASSERT_TRUE(scene->AddObject(group));
    // Only the group itself leaves: 4 objects become 3. Detaching reaches direct children only, so
    // the grandchild is checked separately below and still has its parent.
    ASSERT_TRUE(scene->RemoveObject(group, false));
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    for (Object* object : {child, inner}) {
        EXPECT_EQ(object->GetScene(), scene);
        EXPECT_EQ(object->GetParent(), nullptr);
        EXPECT_EQ(object->GetFlags() & kObjectHasParent, 0u);
        EXPECT_TRUE(InAnyKindSet(object));
    }
    EXPECT_EQ(group->GetGroupAttributes()->GetChildCount(), 0u);
    EXPECT_EQ(scene->FindObject(grandchild->GetID()), grandchild);
    EXPECT_EQ(grandchild->GetParent(), inner);

    // An object the scene does not hold, or null.
    g_warnings.clear();
    // A fixed identifier makes the warning text predictable: 0x2A is printed in lower-case
    // hexadecimal as 2a.
    group->SetID(0x2A);
    EXPECT_FALSE(scene->RemoveObject(group, true));
    EXPECT_TRUE(Logged(g_warnings, "Trying to remove an object which is not in the scene (ID:2a)"));
    EXPECT_FALSE(scene->RemoveObject(nullptr, true));

    for (Object* object : {group, child, inner, grandchild}) object->Release();
}

// Identifiers with the top bit set (0x80000000 and up) mark runtime objects, and the transient
// flag marks user ones. Both kinds are removed together, while the saved dummy has neither mark
// and stays.
TEST_F(SceneObjectsTest, RuntimeRemovalTakesRuntimeAndUserRootsOnly) {
    Object* saved = Add(kTypeDummy);
    Object* runtime = Make(kTypeGroup, 0x80000001u);
    Object* runtimeChild = Make(kTypeDummy, 0x80000002u);
    // Adopting before the add lets one `AddObject` call on the root bring the child in as well.
    Adopt(runtime, runtimeChild);
    ASSERT_TRUE(scene->AddObject(runtime));
    runtime->Release();
    runtimeChild->Release();
    Object* user = Add(kTypeCamera);
    user->SetFlags(user->GetFlags() | kObjectTransient);
    // A saved child of the runtime root goes with it; counting sees each category.
    EXPECT_EQ(scene->CountObjectsOfType(Scene::kAllObjects), 4u);
    // Three of the four: the two with identifiers 0x80000001 and 0x80000002, and the camera
    // through its transient flag.
    EXPECT_EQ(scene->CountRuntimeObjects(Scene::kAllObjects), 3u);
    EXPECT_EQ(scene->CountChildObjects(Scene::kAllObjects), 1u);
    EXPECT_EQ(scene->CountSavedRootObjects(Scene::kAllObjects), 1u);
    EXPECT_TRUE(scene->HasObjectsOfType(kTypeCamera));
    EXPECT_FALSE(scene->HasObjectsOfType(kTypeLight));

    EXPECT_TRUE(scene->RemoveRuntimeObjects());
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(scene->FindObject(saved->GetID()), saved);
    EXPECT_EQ(scene->GetScratchObjects().GetCount(), 0u);
    EXPECT_TRUE(scene->RemoveRuntimeObjects());  // nothing left to take

    Add(kTypeGroup);
    EXPECT_TRUE(scene->RemoveEachObject());
    EXPECT_EQ(scene->GetObjectCount(), 0u);
}

// The next identifier is one above the highest that is not a runtime one: {3, 10} gives 11, and
// {3, 0x80000005} gives 4. With no such identifier it starts at 1.
TEST_F(SceneObjectsTest, IdentifiersAreRecomputedCheckedAndCopied) {
    const struct {
        std::vector<uint32_t> ids;
        uint32_t next;
    } cases[] = {{{3, 10}, 11}, {{3, 0x80000005u}, 4}, {{0x80000005u}, 1}, {{}, 1}};
    for (const auto& c : cases) {
        scene->RemoveAllObjects();
        for (uint32_t id : c.ids) Add(kTypeDummy, id);
        scene->RecomputeNextObjectID();
        EXPECT_EQ(scene->GetNextObjectID(), c.next) << c.ids.size();
    }
    // Relies on the last table row, the empty scene, having left the counter at 1. Taking returns
    // the present value and then advances it.
    EXPECT_EQ(scene->TakeNextObjectID(), 1u);
    EXPECT_EQ(scene->GetNextObjectID(), 2u);

    // An object whose identifier differs from its key.
    scene->RemoveAllObjects();
    Object* object = Add(kTypeDummy, 7);
    // `SetID` changes the object but not the key it is stored under, which stays 7. The check with
    // false only reports the mismatch; with true it restores the identifier from the key.
    object->SetID(8);
    g_warnings.clear();
    EXPECT_FALSE(scene->CheckObjectIDs(false));
    EXPECT_EQ(object->GetID(), 8u);
    EXPECT_TRUE(Logged(g_warnings, "Found bad object SceneID, problem not corrected"));
    EXPECT_TRUE(scene->CheckObjectIDs(true));
    EXPECT_EQ(object->GetID(), 7u);
    EXPECT_TRUE(Logged(g_warnings, "Found bad object SceneID, problem corrected"));
    EXPECT_TRUE(scene->CheckObjectIDs(false));

    // Pairwise through trees of different shapes: source {2 {3, 4}, 5}, target {x {x}, x, x}.
    Object* source = Make(kTypeGroup, 1);
    Object* s2 = Make(kTypeGroup, 2);
    Object* s3 = Make(kTypeDummy, 3);
    Object* s4 = Make(kTypeDummy, 4);
    Object* s5 = Make(kTypeDummy, 5);
    Adopt(source, s2);
    Adopt(source, s5);
    Adopt(s2, s3);
    Adopt(s2, s4);
    Object* target = Make(kTypeGroup, 90);
    Object* t2 = Make(kTypeGroup, 91);
    Object* t3 = Make(kTypeDummy, 92);
    Object* t5 = Make(kTypeDummy, 93);
    Object* t6 = Make(kTypeDummy, 94);
    Adopt(target, t2);
    Adopt(target, t5);
    Adopt(target, t6);
    Adopt(t2, t3);
    // Children are paired by position at each level, not by one running count over the tree. So
    // 93, the second child of the root, gets 5; a flat walk would have given it 4, which has no
    // partner here.
    Scene::CopyObjectIDs(source, target);
    EXPECT_EQ(target->GetID(), 1u);
    EXPECT_EQ(t2->GetID(), 2u);
    EXPECT_EQ(t3->GetID(), 3u);
    EXPECT_EQ(t5->GetID(), 5u);
    EXPECT_EQ(t6->GetID(), 94u);  // beyond the source's count
    for (Object* o : {source, s2, s3, s4, s5, target, t2, t3, t5, t6}) o->Release();
}

TEST_F(SceneObjectsTest, ObjectModelsNeedOneOrMoreSavedRootsWithoutAModel) {
    g_warnings.clear();
    EXPECT_EQ(scene->CreateObjectModel(), nullptr);
    EXPECT_TRUE(Logged(g_warnings, "Cannot create an empty object model"));

    Object* one = Add(kTypeShape);
    // The runtime object does not count as a second root, so the model's default object is the
    // shape itself and not a group.
    Object* runtime = Add(kTypeDummy, 0x80000003u);
    ObjectModel* model = scene->CreateObjectModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(one->GetModel(), model);
    EXPECT_TRUE(model->GetDefaultObject()->HasType(kTypeShape));
    EXPECT_EQ(model->GetRefCount(), 2);  // the object's link and the caller's
    g_warnings.clear();
    EXPECT_EQ(scene->CreateObjectModel(), nullptr);
    EXPECT_TRUE(Logged(g_warnings, "Cannot create an object model for an object that already have one"));
    // Drops the caller's reference only; the shape keeps its link to this model.
    model->Release();

    // Two saved roots become the children of a group model; the runtime object stays out.
    Object* two = Add(kTypeLight);
    // Succeeds although the shape is still linked to the first model, so the refusal above
    // concerns a lone root. The roots themselves move under the group, as the parent check on
    // `two` shows.
    ObjectModel* group = scene->CreateObjectModel();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->GetDefaultObject()->GetGroupAttributes(), nullptr);
    EXPECT_EQ(group->GetDefaultObject()->GetGroupAttributes()->GetChildCount(), 2u);
    EXPECT_EQ(two->GetParent(), group->GetDefaultObject());
    EXPECT_EQ(runtime->GetParent(), nullptr);
    group->Release();
}

// Only one number in brackets is dropped, and only at the very end: "A (1) (2)" keeps its "(1)",
// and "Box (2) x" is left whole. An empty name gets a default.
TEST_F(SceneObjectsTest, UniqueNamesDropTheTrailingNumber) {
    const struct {
        const char* name;
        const char* unique;
    } cases[] = {{"Box (2)", "Box"}, {"Box", "Box"}, {"", "New Object"}, {"A (1) (2)", "A (1)"}, {"Box (2) x", "Box"}};
    for (const auto& c : cases) EXPECT_STREQ(scene->MakeUniqueObjectName(String(c.name)).GetBuffer(), c.unique) << c.name;
    Array<Object*> list;
    Add(kTypeDummy);
    EXPECT_FALSE(scene->FindObjectsByName(Scene::kAllObjects, String("Box"), list, false));
}

TEST_F(SceneObjectsTest, TheBoundingSphereHoldsEveryObject) {
    EXPECT_EQ(scene->ComputeBoundingSphere(Scene::kAllObjects, false).radius, 0.0f);
    Object* origin = Add(kTypeDummy);
    Object* along = Add(kTypeDummy);
    MoveTo(origin, Vector3(0, 0, 0));
    MoveTo(along, Vector3(4, 0, 0));
    // Both objects are dummies with the same radius r. Centred at x = 0 and x = 4 they span -r to
    // 4 + r, which gives centre 2 and radius 2 + r.
    const float r = origin->GetBoundingSphere().radius;
    ASSERT_GT(r, 0.0f);
    Sphere sphere = scene->ComputeBoundingSphere(Scene::kAllObjects, false);
    EXPECT_NEAR(sphere.center.x, 2.0f, 1e-5f);
    EXPECT_NEAR(sphere.center.y, 0.0f, 1e-5f);
    EXPECT_NEAR(sphere.radius, 2.0f + r, 1e-5f);

    // A diagonal neighbour and a far camera left out.
    MoveTo(along, Vector3(4, 4, 0));
    Object* camera = Add(kTypeCamera);
    MoveTo(camera, Vector3(100, 0, 0));
    scene->SetActiveCamera(camera);
    // True leaves out the active camera, so its place at x = 100 must not stretch the sphere. The
    // call with false below includes it, and a span of 100 needs a radius above 50.
    sphere = scene->ComputeBoundingSphere(Scene::kAllObjects, true);
    for (const Object* object : {origin, along}) {
        const Sphere& s = object->GetBoundingSphere();
        // An object is inside when the distance between centres plus its own radius does not
        // exceed the large radius. The small margin absorbs float rounding.
        EXPECT_LE((s.center - sphere.center).GetLength() + s.radius, sphere.radius + 1e-4f);
    }
    EXPECT_LT(sphere.radius, 10.0f);
    EXPECT_GT(scene->ComputeBoundingSphere(Scene::kAllObjects, false).radius, 50.0f);
}

TEST_F(SceneObjectsTest, BakedLightingNeedsALightmapOfTheSource) {
    // Two shapes with a mesh each; the source holds a lightmap coordinate buffer but its scene no lightmap.
    GFXMesh* mesh = GFXMesh::Create();
    // Gives the shared mesh the subset 0 on which the lightmap coordinates are set later.
    ASSERT_NE(mesh->AddSubset(), nullptr);
    Object* source = Add(kTypeShape);
    Object* target = Add(kTypeShape);
    for (Object* object : {source, target}) ASSERT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
    GFXVertexBuffer* coordinates = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatTexCoord, kGFXBufferUsageCPUOnly, 0, 3, &coordinates));
    GFXMeshInstance* from = source->GetShapeAttributes()->GetMeshInstance();
    ASSERT_TRUE(from->SetSubsetLightmapUVBuffer(0, coordinates));
    EXPECT_NE(from->GetOptions() & GFXMeshInstance::kOptionLightmapUVs, 0u);
    // One reference from `Create` and one held by the mesh instance; the test releases only its
    // own at the end.
    EXPECT_EQ(coordinates->GetReferenceCount(), 2u);
    // The coordinates alone are not enough: without a lightmap in the source's scene nothing is
    // copied, and the target's buffer stays null.
    Scene::CopyBakedLighting(source, target);
    EXPECT_EQ(target->GetShapeAttributes()->GetMeshInstance()->GetSubsetLightmapUVBuffer(0), nullptr);
    // A null source has to be accepted quietly; no result is checked, only that the call returns.
    Scene::CopyBakedLighting(nullptr, target);
    coordinates->Release();
    mesh->Release();
}

}  // namespace
