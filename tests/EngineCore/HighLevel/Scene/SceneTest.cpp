// Tests of the scene record: identifiers handed out and kept, group children, tags and their references, the
// kind sets and walks, users, zones, the active camera, clearing back to the first memory figure, the frustum
// test and the model searches.
#include "SceneTestSupport.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace SceneTestSupport;

namespace {

// Drives one scene, made by the fixture for every test, through its public calls and checks the
// state it reports afterwards. Ownership runs through all of it: Make leaves one reference with
// the test, which the test must release itself, while an added object also stays alive through the
// scene. Several checks compare reference counts or allocated bytes before and after a step, so
// any extra reference taken between those two points changes the outcome. The log vectors fill up
// over a whole test, so comparing one with a complete list also proves that nothing else was
// logged earlier in that test.
class SceneTest : public SceneFixture {};

// Keeps the order in which First and Next return the objects, since callers compare whole vectors
// and the order is part of what they check. The pointers carry no reference of their own.
std::vector<Object*> Walk(Scene* scene, uint32_t mask) {
    std::vector<Object*> found;
    Scene::ObjectIterator walk(scene);
    for (Object* object = walk.First(mask); object != nullptr; object = walk.Next()) found.push_back(object);
    return found;
}

}  // namespace

TEST_F(SceneTest, AddingHandsOutIdentifiersParentFirstAndKeepsRuntimeOnes) {
    EXPECT_EQ(scene->GetNextObjectID(), 1u);
    EXPECT_TRUE(Walk(scene, Scene::kAllObjects).empty());

    // The identifiers set here, 40, 41 and 12, are below the runtime range, so AddObject replaces
    // them: the group gets 1, then its children get 2 and 3 in the order they were adopted.
    Object* group = Make(kTypeGroup, 40);
    Object* first = Make(kTypeLight, 41);
    Object* second = Make(kTypeDummy, 12);
    Adopt(group, first);
    Adopt(group, second);
    ASSERT_TRUE(scene->AddObject(group));
    EXPECT_EQ(group->GetID(), 1u);
    EXPECT_EQ(first->GetID(), 2u);
    EXPECT_EQ(second->GetID(), 3u);
    EXPECT_EQ(scene->FindObject(3), second);
    EXPECT_EQ(second->GetScene(), scene);

    // With the top bit set the identifier survives AddObject, and it takes nothing from the
    // counter: the next one to hand out is still 4.
    Object* runtime = Make(kTypeShape, 0x80000005u);
    ASSERT_TRUE(scene->AddObject(runtime));
    EXPECT_EQ(runtime->GetID(), 0x80000005u);
    EXPECT_EQ(scene->GetNextObjectID(), 4u);

    // Repeats and identifiers in use change nothing and log nothing.
    const int32_t references = runtime->GetReferenceCount();
    // Both ways of adding must refuse an object that is already in the scene, and the unchanged
    // count shows that a refused add takes no reference.
    EXPECT_FALSE(scene->AddObjectKeepID(runtime));
    EXPECT_FALSE(scene->AddObject(runtime));
    EXPECT_EQ(runtime->GetReferenceCount(), references);
    // Identifier 2 already belongs to the first child, so the twin stays without a scene and the
    // lookup still finds the earlier owner.
    Object* twin = Make(kTypeDummy, 2);
    EXPECT_FALSE(scene->AddObjectKeepID(twin));
    EXPECT_EQ(twin->GetScene(), nullptr);
    EXPECT_EQ(scene->FindObject(2), first);
    EXPECT_TRUE(g_warnings.empty());

    // Identifier 0 is refused with a warning, unlike the silent refusals above. It matters only
    // when the identifier is kept, as AddObject would replace it.
    Object* zero = Make(kTypeDummy, 0);
    EXPECT_FALSE(scene->AddObjectKeepID(zero));
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Skipping object with invalid ID"});
    // Four objects got in: the group, its two children and the runtime one. The twin and the zero
    // object do not count.
    EXPECT_EQ(scene->GetObjectCount(), 4u);

    // Gives back only the references from Make. The scene still holds the four it accepted, until
    // the fixture releases it.
    for (Object* object : {group, first, second, runtime, twin, zero}) object->Release();
}

TEST_F(SceneTest, AGroupChildThatCannotJoinLeavesWhatWasAdded) {
    Object* taken = Make(kTypeDummy, 7);
    ASSERT_TRUE(scene->AddObjectKeepID(taken));
    Object* group = Make(kTypeGroup, 5);
    Object* fine = Make(kTypeDummy, 6);
    Object* clash = Make(kTypeDummy, 7);
    Object* after = Make(kTypeDummy, 8);
    Adopt(group, fine);
    Adopt(group, clash);
    Adopt(group, after);

    // The group goes in first, then its children in order: 5 and 6 are added, 7 clashes with the
    // object already there, and 8 is not added. Nothing is rolled back, so a caller that gets
    // false here has to expect a partly added group in the scene.
    EXPECT_FALSE(scene->AddObjectKeepID(group));
    EXPECT_TRUE(Logged(g_warnings, "Could not add group object sub objects"));
    EXPECT_EQ(scene->FindObject(5), group);
    EXPECT_EQ(scene->FindObject(6), fine);
    EXPECT_EQ(scene->FindObject(7), taken);
    EXPECT_EQ(scene->FindObject(8), nullptr);
    EXPECT_EQ(clash->GetScene(), nullptr);

    for (Object* object : {taken, group, fine, clash, after}) object->Release();
}

TEST_F(SceneTest, ATagBelongsToOneObjectAndHoldsOneReference) {
    Object* five = Make(kTypeDummy, 5);
    Object* six = Make(kTypeDummy, 6);
    ASSERT_TRUE(scene->AddObjectKeepID(five));
    ASSERT_TRUE(scene->AddObjectKeepID(six));
    // Taken after the add, so the baseline already includes the test's reference and the scene's.
    // Whatever comes on top is the tag's.
    const int32_t untagged = five->GetReferenceCount();

    ASSERT_TRUE(scene->SetObjectTag(String("door"), 5));
    EXPECT_EQ(five->GetReferenceCount(), untagged + 1);
    // Setting the same tag on the same object again succeeds quietly. The count checked after the
    // retagging below would show a second reference if this call had taken one.
    EXPECT_TRUE(scene->SetObjectTag(String("door"), 5));
    EXPECT_TRUE(g_warnings.empty());

    // A tag in use is not taken over: the call fails, the first owner keeps the tag and the other
    // object stays untagged. An identifier that no object has, such as 99, fails as well.
    EXPECT_FALSE(scene->SetObjectTag(String("door"), 6));
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Tag 'door' already in use"});
    EXPECT_EQ(scene->GetTaggedObject(String("door")), five);
    EXPECT_EQ(scene->GetObjectTag(six), nullptr);
    EXPECT_FALSE(scene->SetObjectTag(String("ghost"), 99));

    // Retagging moves the tag: one entry in each table, still one reference.
    ASSERT_TRUE(scene->SetObjectTag(String("gate"), 5));
    EXPECT_EQ(scene->GetTagCount(), 1u);
    EXPECT_EQ(scene->GetTaggedObject(String("door")), nullptr);
    EXPECT_EQ(scene->GetTaggedObject(String("gate")), five);
    ASSERT_NE(scene->GetObjectTag(five), nullptr);
    EXPECT_STREQ(scene->GetObjectTag(five)->GetBuffer(), "gate");
    EXPECT_EQ(five->GetReferenceCount(), untagged + 1);

    // The freed tag is free for another object; removing a tag gives its reference back.
    EXPECT_TRUE(scene->SetObjectTag(String("door"), 6));
    EXPECT_TRUE(scene->RemoveObjectTag(String("gate")));
    EXPECT_FALSE(scene->RemoveObjectTag(String("gate")));
    EXPECT_EQ(five->GetReferenceCount(), untagged);

    // Removing a tagged object drops its tag and every reference the scene held.
    const int32_t held = six->GetReferenceCount();
    ASSERT_TRUE(scene->RemoveObject(six, false));
    EXPECT_EQ(scene->GetTaggedObject(String("door")), nullptr);
    EXPECT_EQ(six->GetReferenceCount(), held - 2);

    five->Release();
    six->Release();
}

TEST_F(SceneTest, WalksFollowTheKindSetsOrTheIdentifiers) {
    Object* groupA = Make(kTypeGroup);
    Object* groupB = Make(kTypeGroup);
    // The group at the higher address takes the lower identifier, so that the two orders differ.
    if (groupA < groupB) std::swap(groupA, groupB);
    Object* light = Make(kTypeLight);
    Object* plain = Make(kTypeDummy);
    Object* shape = Make(kTypeShape | kTypeCollider);
    // Identifiers follow this order: groupA 1, light 2, plain 3, groupB 4, shape 5.
    for (Object* object : {groupA, light, plain, groupB, shape}) ASSERT_TRUE(scene->AddObject(object));

    // A walk over a single kind goes through that kind's set, which is ordered by address, so
    // groupB comes first in spite of its identifier 4. A mask of two kinds goes by identifier
    // instead: 1, 2, 4. Code that relies on identifier order cannot use the single-kind walk.
    EXPECT_EQ(Walk(scene, kTypeGroup), (std::vector<Object*>{groupB, groupA}));
    EXPECT_EQ(Walk(scene, kTypeGroup | kTypeLight), (std::vector<Object*>{groupA, light, groupB}));
    // Mask 0 does not mean everything: it finds just the object that belongs to none of the kinds.
    // Walking the whole scene takes kAllObjects.
    EXPECT_EQ(Walk(scene, 0), (std::vector<Object*>{plain}));
    EXPECT_EQ(Walk(scene, kTypeCollider), (std::vector<Object*>{shape}));
    EXPECT_EQ(Walk(scene, Scene::kAllObjects).size(), 5u);

    // The sets follow type and controller changes.
    ASSERT_TRUE(plain->CreateAIController());
    EXPECT_EQ(scene->GetKindSet(Scene::kKindSetAIController).GetCount(), 1u);
    shape->RemoveTypeFlags(kTypeCollider, false);
    EXPECT_TRUE(Walk(scene, kTypeCollider).empty());
    EXPECT_EQ(Walk(scene, kTypeShape), (std::vector<Object*>{shape}));
    ASSERT_TRUE(scene->RemoveObject(light, false));
    EXPECT_EQ(scene->GetKindSet(2).GetCount(), 0u);

    for (Object* object : {groupA, groupB, light, plain, shape}) object->Release();
}

TEST_F(SceneTest, UsersAndZonesAreSortedSetsByKey) {
    // The second 7 is dropped, leaving three users. Keys compare as unsigned numbers, so
    // 0x80000001 sorts last, where a signed comparison would put it first.
    for (uint32_t user : {7u, 3u, 7u, 0x80000001u}) scene->AddUser(user);
    ASSERT_EQ(scene->GetUserCount(), 3u);
    EXPECT_EQ(scene->GetUserAt(0), 3u);
    EXPECT_EQ(scene->GetUserAt(1), 7u);
    EXPECT_EQ(scene->GetUserAt(2), 0x80000001u);
    scene->RemoveUser(7);
    // User 8 was never added; removing an absent key is allowed and leaves the others alone.
    scene->RemoveUser(8);
    EXPECT_FALSE(scene->HasUser(7));
    EXPECT_TRUE(scene->HasUser(3));
    scene->RemoveAllUsers();
    EXPECT_EQ(scene->GetUserCount(), 0u);

    ASSERT_TRUE(scene->CreateActivationZone(String("yard"), Vector3(0, 0, 0), Vector3(1, 1, 1)));
    // A second zone of the same name is refused and does not overwrite the first: the maximum read
    // below is still 1, not 9.
    EXPECT_FALSE(scene->CreateActivationZone(String("yard"), Vector3(5, 5, 5), Vector3(9, 9, 9)));
    const Scene::ActivationZone* zone = scene->FindActivationZone(String("yard"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->flags, Scene::ActivationZone::kEnabled);
    EXPECT_EQ(zone->max.x, 1.0f);
    scene->DestroyActivationZone(String("nowhere"));
    scene->DestroyActivationZone(String("yard"));
    EXPECT_EQ(scene->GetActivationZoneCount(), 0u);
}

TEST_F(SceneTest, TheActiveCameraHoldsOneReference) {
    Object* camera = Make(kTypeCamera);
    // The camera is never added to the scene, so the only reference the scene can hold on it is
    // the one for being active.
    const int32_t free = camera->GetReferenceCount();
    scene->SetActiveCamera(camera);
    // Setting the same camera again must not add a second reference, or the single one returned by
    // the null call would leave the count too high.
    scene->SetActiveCamera(camera);
    EXPECT_EQ(camera->GetReferenceCount(), free + 1);
    scene->SetActiveCamera(nullptr);
    EXPECT_EQ(camera->GetReferenceCount(), free);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    camera->Release();
}

TEST_F(SceneTest, TheCameraSetsTheDistanceFadeOfTheFadingKindsNearIt) {
    // Clipping distances are 100 (near) and 125 (far) by default; every fade starts at 0.
    const auto place = [this](uint32_t type, float z) {
        Object* object = Make(type);
        object->SetFlags(object->GetFlags() | kObjectDistanceClipping);
        object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, z), kGlobalSpace);
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object;
    };
    Object* nearShape = place(kTypeShape, 50.0f);
    Object* farShape = place(kTypeShape, 500.0f);
    Object* nearSensor = place(kTypeSensor, 50.0f);
    EXPECT_EQ(nearShape->GetClippingFadeFactor(), 0.0f);
    // The camera is given no translation, so the z values serve as distances: 50 is within the
    // near distance of 100 and gives 1, 500 is past the far distance of 125 and gives 0. The
    // sensor at 50 stays at 0, since setting the camera updates the fading kinds only.
    scene->SetActiveCamera(scene->CreateObject(kTypeCamera));
    EXPECT_EQ(nearShape->GetClippingFadeFactor(), 1.0f);
    EXPECT_EQ(farShape->GetClippingFadeFactor(), 0.0f);
    EXPECT_EQ(nearSensor->GetClippingFadeFactor(), 0.0f);
    // With a camera, an added object gets its fade at once, whatever its kind.
    EXPECT_EQ(place(kTypeSensor, 20.0f)->GetClippingFadeFactor(), 1.0f);
}

TEST_F(SceneTest, ClearingResetsTheSettingsAndGivesEveryByteBack) {
    scene->SetStateFlags(scene->GetStateFlags() | Scene::kStateLoaded);  // a loaded scene
    scene->GetSettings().backgroundTextureUVScale = Vector2(2.0f, 3.0f);
    scene->GetSettings().bloomIntensity = 2.0f;
    GFXTexture* sky = Memory::New<GFXTexture>(kMemoryTagTextures);
    // Measured once the texture exists and before anything is put in the scene. The texture is
    // therefore part of the baseline and must still be alive when the bytes are compared.
    const uint32_t before = Memory::GetAllocatedBytes();

    Object* group = Make(kTypeGroup);
    Object* child = Make(kTypeCamera);
    Adopt(group, child);
    ASSERT_TRUE(scene->AddObject(group));
    Object* lamp = scene->CreateObject(kTypeLight);
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(scene->SetObjectTag(String("lamp"), lamp->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("child"), child->GetID()));
    // From here the child is held in several roles at once: group member, tagged object, active
    // camera and, further down, terrain viewer. Clear has to let go of every one, or the byte
    // count will not return to the baseline.
    scene->SetActiveCamera(child);
    scene->AddUser(4);
    ASSERT_TRUE(scene->CreateActivationZone(String("yard"), Vector3(), Vector3(1, 1, 1)));
    ASSERT_TRUE(scene->CreateTerrain());
    // The scene uses the same texture in two places, so Clear has two references to return before
    // the count is back to the test's single one.
    scene->SetSkyBoxMap(2, sky);
    scene->SetBackgroundTexture(sky);
    scene->GetTerrainViewers().Add(child);
    kernel->SetDefaultScene(scene);

    scene->Clear();
    EXPECT_EQ(scene->GetStateFlags(), 0u);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetTagCount(), 0u);
    EXPECT_EQ(scene->GetNextObjectID(), 1u);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->GetTerrain(), nullptr);
    EXPECT_EQ(scene->GetSkyBoxMap(2), nullptr);
    EXPECT_EQ(kernel->GetDefaultScene(), nullptr);
    const Scene::Settings& settings = scene->GetSettings();
    EXPECT_EQ(settings.fogColor, 0x808080FFu);
    EXPECT_EQ(settings.shadowAmbientColor, 0x808080FFu);
    EXPECT_EQ(settings.backgroundColor, 0x8C808CFFu);
    EXPECT_EQ(settings.bloomIntensity, 0.0f);
    // The scale of the background texture is an exception among the settings checked here: it
    // keeps the 3 set above, while the bloom intensity goes from 2 back to 0.
    EXPECT_EQ(settings.backgroundTextureUVScale.y, 3.0f);
    EXPECT_NE(scene->GetDynamicsManager(), nullptr);

    // The test's own references to the group and the child go first, as their memory would
    // otherwise still count against the baseline. The texture is released only after the
    // comparison, for the opposite reason.
    group->Release();
    child->Release();
    EXPECT_EQ(sky->GetReferenceCount(), 1u);
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
    sky->Release();
}

TEST_F(SceneTest, TheLastReleaseClosesTheSceneAndLeavesTheFactory) {
    Object* object = scene->CreateObject(kTypeShape);
    ASSERT_NE(object, nullptr);
    // Raises the count to 2, so that the first Release returns 1 and must close nothing, and only
    // the second one closes the scene.
    scene->AddRef();
    EXPECT_EQ(scene->Release(), 1u);
    EXPECT_FALSE(Logged(g_messages, "Closed Scene"));
    EXPECT_EQ(scene->Release(), 0u);
    // The scene is gone, and the fixture's tear-down releases whatever this pointer still names,
    // so it has to be null.
    scene = nullptr;
    EXPECT_EQ(g_messages, std::vector<std::string>{"Closed Scene 'World'"});
    EXPECT_EQ(scenes->GetSceneCount(), 0u);
}

TEST_F(SceneTest, AnObjectIsOutsideTheFrustumOnlyWhenItsSphereOrBoxIs) {
    // The box |x|, |y|, |z| <= 1, normals inside.
    Frustum frustum;
    // A point is inside a plane when normal · point + d is at least 0. For the first normal that
    // is -x + 1 >= 0, so x <= 1.
    const Vector3 normals[6] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(0, 0, 1)};
    for (int i = 0; i < 6; ++i) {
        frustum.planes[i].normal = normals[i];
        frustum.planes[i].d = 1.0f;
    }
    // Objects without attributes have a side-1 cube around their position (sphere radius ~0.866): at 1.6 the
    // sphere still reaches in, the box does not.
    const struct {
        float x;
        bool inside;
    } cases[] = {{0.0f, true}, {1.2f, true}, {1.45f, true}, {1.6f, false}, {1.9f, false}, {-5.0f, false}};
    // The cube reaches 0.5 each way. At 1.45 it starts at 0.95 and still touches the frustum; at
    // 1.6 it starts at 1.1, although the sphere starts near 0.73; at 1.9 the sphere starts near
    // 1.03 and is outside too.
    for (const auto& test : cases) {
        Object* object = Make(kTypeDummy);
        object->GetTransform().SetTranslation(Vector3(test.x, 0.0f, 0.0f), kGlobalSpace);
        // The object is in no scene, so the test itself refreshes its transforms and then its box
        // before asking.
        object->UpdateHierarchyTransforms(true);
        object->UpdateBoundingBox();
        EXPECT_EQ(Scene::IsObjectInFrustum(object, frustum), test.inside) << test.x;
        object->Release();
    }
}

TEST_F(SceneTest, ModelSearchesKeepNamesContainingOrBeginningWithTheFilter) {
    const char* const names[] = {"Props/BarrelRed", "Props/barrelBlue", "Trees/Oak"};
    std::vector<ObjectModel*> models;
    for (const char* name : names) {
        ObjectModel* model = Memory::New<ObjectModel>(kMemoryTagObjects);
        model->SetName(String(name));
        Object* object = scene->CreateObject(kTypeShape);
        object->SetModel(model);
        models.push_back(model);
    }
    // Runs one of the two searches and turns its list into names, replacing what the caller's
    // vector held. The result is passed on separately because it does not tell whether a name
    // matched.
    const auto search = [&](bool prefix, const char* filter, bool caseSensitive, std::vector<std::string>* found) {
        Array<ObjectModel*> list;
        const bool result = prefix ? scene->SearchReferencedModelsStartingWith(Scene::kAllObjects, String(filter),
                                                                               list, caseSensitive)
                                   : scene->SearchReferencedModelsContaining(Scene::kAllObjects, String(filter),
                                                                             list, caseSensitive);
        found->clear();
        for (ObjectModel* model : list) found->push_back(model->GetName().GetBuffer());
        return result;
    };
    std::vector<std::string> found;
    EXPECT_TRUE(search(false, "barrel", false, &found));
    EXPECT_EQ(found, (std::vector<std::string>{"Props/BarrelRed", "Props/barrelBlue"}));
    EXPECT_TRUE(search(false, "Barrel", true, &found));
    EXPECT_EQ(found, (std::vector<std::string>{"Props/BarrelRed"}));
    EXPECT_TRUE(search(true, "props/", false, &found));
    EXPECT_EQ(found.size(), 2u);
    // The prefix is compared with the whole name, folder included, so "Oak" does not match
    // "Trees/Oak". The search still returns true, with an empty list.
    EXPECT_TRUE(search(true, "Oak", true, &found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(search(false, "", true, &found));
    Array<ObjectModel*> none;
    // Only shapes were created, so a mask of lights leaves no object to look at, and this time the
    // result is false.
    EXPECT_FALSE(scene->SearchReferencedModelsContaining(kTypeLight, String("Oak"), none, true));

    // Clears out the objects that use the models before the test gives up its own reference to
    // each model.
    scene->Clear();
    for (ObjectModel* model : models) model->Release();
}
