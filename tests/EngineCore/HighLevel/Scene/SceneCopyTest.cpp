// Tests of a scene's copy: root objects under their identifiers with their children, tags and camera, the next
// identifier after runtime ones, the settings clamped and rounded, the colour grading refusal, the terrain, and
// every byte given back when both scenes go.
#include "SceneTestSupport.h"

#include <cmath>
#include <limits>
#include <new>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace SceneTestSupport;

namespace {

// Every test copies into target, a second scene made by the same scenes object; the source is the
// fixture's own scene, except in the last test, which makes its own pair.
class SceneCopyTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        target = scenes->CreateScene(String("Copy"), String());
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // target for null before releasing it.
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        // The copy goes first, while the base fixture that supplied scenes is still set up.
        if (target) target->Release();
        SceneFixture::TearDown();
    }
    Scene* target = nullptr;
};

}  // namespace

TEST_F(SceneCopyTest, RootObjectsComeWithTheirChildrenTagsAndIdentifiers) {
    Object* group = Make(kTypeGroup, 10);
    Object* camera = Make(kTypeCamera, 11);
    Object* leaf = Make(kTypeLight, 12);
    Adopt(group, camera);
    Adopt(group, leaf);
    Object* runtime = Make(kTypeShape, 0x80000005u);
    Object* three = Make(kTypeDummy, 3);
    // Only the three roots are added by hand. The camera and the leaf come in through the group,
    // so the copy must hold five objects: 10, 11, 12, 3 and 0x80000005.
    for (Object* object : {group, runtime, three}) ASSERT_TRUE(scene->AddObjectKeepID(object));
    // Identifier 11 belongs to a child, so this tag also shows that the copy resolves tags below
    // the roots, and to its own object rather than the source's.
    ASSERT_TRUE(scene->SetObjectTag(String("lens"), 11));
    ASSERT_TRUE(scene->SetObjectTag(String("three"), 3));
    scene->SetActiveCamera(camera);
    ASSERT_TRUE(scene->CreateTerrain());
    scene->GetTerrain()->SetFlags(Terrain::kFlagChunkCollision);
    // Gives the source a user, so that the count of zero in the copy shows that users stay behind.
    scene->AddUser(9);

    ASSERT_TRUE(target->CopyFrom(*scene));
    EXPECT_EQ(target->GetObjectCount(), 5u);
    Object* copiedGroup = target->FindObject(10);
    Object* copiedCamera = target->FindObject(11);
    ASSERT_NE(copiedGroup, nullptr);
    ASSERT_NE(copiedCamera, nullptr);
    EXPECT_NE(copiedGroup, group);
    EXPECT_EQ(copiedCamera->GetParent(), copiedGroup);
    EXPECT_TRUE(copiedCamera->HasType(kTypeCamera));
    EXPECT_TRUE(target->FindObject(12)->HasType(kTypeLight));
    EXPECT_TRUE(target->FindObject(0x80000005u)->HasType(kTypeShape));
    // Only root objects are compared with the source's camera: a group's child is not made active.
    EXPECT_EQ(target->GetActiveCamera(), nullptr);
    EXPECT_EQ(target->GetTaggedObject(String("lens")), copiedCamera);
    EXPECT_EQ(target->GetTaggedObject(String("three")), target->FindObject(3));
    // The runtime identifier does not count: the next one follows 12.
    EXPECT_EQ(target->GetNextObjectID(), 13u);
    ASSERT_NE(target->GetTerrain(), nullptr);
    EXPECT_EQ(target->GetTerrain()->GetFlags(), Terrain::kFlagChunkCollision);
    // The copied terrain must point at the scene that owns the copy; a pointer carried over would
    // still name the source.
    EXPECT_EQ(target->GetTerrain()->GetScene(), target);
    EXPECT_EQ(target->GetUserCount(), 0u);

    for (Object* object : {group, camera, leaf, runtime, three}) object->Release();
}

// The counterpart of the group case: here the camera is itself a root, so the copy finds its own
// object 3 and activates it. The highest ordinary identifier is 3, hence 4 comes next, and
// CreateObject then hands it out.
TEST_F(SceneCopyTest, ARootCameraBecomesActiveAndRuntimeIdentifiersLeaveTheNextOne) {
    Object* camera = Make(kTypeCamera, 3);
    Object* runtime = Make(kTypeDummy, 0x80000005u);
    ASSERT_TRUE(scene->AddObjectKeepID(camera));
    ASSERT_TRUE(scene->AddObjectKeepID(runtime));
    scene->SetActiveCamera(camera);

    ASSERT_TRUE(target->CopyFrom(*scene));
    EXPECT_EQ(target->GetNextObjectID(), 4u);
    ASSERT_NE(target->GetActiveCamera(), nullptr);
    EXPECT_EQ(target->GetActiveCamera(), target->FindObject(3));
    Object* fresh = target->CreateObject(kTypeDummy);
    EXPECT_EQ(fresh->GetID(), 4u);

    camera->Release();
    runtime->Release();
}

TEST_F(SceneCopyTest, SettingsAreClampedAndTheSampleCountRounded) {
    // The count goes to the nearest multiple of 8, halves upwards, within 8 to 32: 11.9 / 8 is
    // 1.49 and gives 8, 12 / 8 is 1.5 and gives 16, while 40 and -3 stop at the limits.
    const struct {
        float samples;
        float expected;
    } rounding[] = {{11.9f, 8.0f}, {12.0f, 16.0f}, {27.9f, 24.0f}, {40.0f, 32.0f}, {-3.0f, 8.0f}};
    // The same target is copied into on each pass, and neighbouring rows expect different results,
    // so a value left from the previous copy would fail.
    for (const auto& test : rounding) {
        scene->GetSettings().ambientOcclusionSampleCount = test.samples;
        ASSERT_TRUE(target->CopyFrom(*scene));
        EXPECT_EQ(target->GetSettings().ambientOcclusionSampleCount, test.expected) << test.samples;
    }

    Scene::Settings& from = scene->GetSettings();
    from.bloomIntensity = 5.0f;
    // NaN compares false with everything, so a clamp made of plain comparisons could let it
    // through; the copy must end up with 0.
    from.gammaCorrection = std::numeric_limits<float>::quiet_NaN();
    from.colorLevels[2] = 7.0f;
    from.colorContrast = -4.0f;
    from.auxEffectParameters[4] = 6.0f;
    // The colour and the UV scale are expected to arrive unchanged, unlike the out-of-range values
    // above.
    from.fogColor = 0x11223344u;
    from.backgroundTextureUVScale = Vector2(2.0f, 4.0f);
    from.potentiallyOccludedObjectMaxSize = 5.0f;
    from.dynamicsFrameTimeFactor = 0.5f;
    ASSERT_TRUE(target->CopyFrom(*scene));
    const Scene::Settings& to = target->GetSettings();
    EXPECT_EQ(to.bloomIntensity, 3.0f);
    EXPECT_EQ(to.gammaCorrection, 0.0f);
    EXPECT_EQ(to.colorLevels[2], 2.0f);
    EXPECT_EQ(to.colorContrast, -1.0f);
    EXPECT_EQ(to.auxEffectParameters[4], 4.0f);
    EXPECT_EQ(to.fogColor, 0x11223344u);
    EXPECT_EQ(to.backgroundTextureUVScale.y, 4.0f);
    // Not copied: the occluded size and the time factors keep their first values.
    EXPECT_EQ(to.potentiallyOccludedObjectMaxSize, 9999.0f);
    EXPECT_EQ(to.dynamicsFrameTimeFactor, 1.0f);
}

TEST_F(SceneCopyTest, AColourGradingTextureMustBeAVolume) {
    GFXTexture* flat = Memory::New<GFXTexture>(kMemoryTagTextures);
    ASSERT_EQ(flat->GetDepth(), 1u);
    target->SetColorGradingTexture(flat);
    EXPECT_EQ(target->GetColorGradingTexture(), nullptr);
    // A count still at 1 shows that the refused texture was not retained, so the Release below
    // drops the last reference.
    EXPECT_EQ(flat->GetReferenceCount(), 1u);
    EXPECT_TRUE(Logged(g_warnings, "Volume texture required for color grading LUT, ignoring this one: "));
    flat->Release();
}

TEST_F(SceneCopyTest, BothScenesGoneEveryByteIsBack) {
    // The physics library keeps one freed geometry block for its next geometry: a scene made and released
    // first leaves that block held, as it is at the end.
    scenes->CreateScene(String("Warm-up"), String())->Release();
    // The fixture's scene and target are alive at both readings and cancel out; only what the
    // source and its copy allocate can make a difference.
    const uint32_t before = Memory::GetAllocatedBytes();
    Scene* source = scenes->CreateScene(String("Source"), String());
    Object* group = Make(kTypeGroup, 1);
    Object* child = Make(kTypeShape, 2);
    Adopt(group, child);
    ASSERT_TRUE(source->AddObjectKeepID(group));
    ASSERT_TRUE(source->SetObjectTag(String("child"), 2));
    ASSERT_TRUE(source->CreateTerrain());
    // From here the source keeps the group alive and the group keeps the child, so the copy below
    // still finds both.
    group->Release();
    child->Release();
    Scene* copy = scenes->CreateScene(String("Copy of source"), String());
    ASSERT_TRUE(copy->CopyFrom(*source));
    EXPECT_EQ(copy->GetObjectCount(), 2u);
    // The source goes before its copy, so the copy must be able to release its objects and terrain
    // without it.
    source->Release();
    copy->Release();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
}
