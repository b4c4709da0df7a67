// The resources a scene refers to: the search over its own fields, the name filters, and the list at the head
// of its file read back without moving the file.
#include "EngineCore/Kernel/ResourceType.h"
#include "SceneFileTestSupport.h"

namespace {

using namespace SceneFileTestSupport;

// Checks which resources a scene reports, first by searching its fields and then by reading the
// list stored in its saved file. The helpers give the scene named textures from the fixture and
// turn a result list into names in list order, so comparisons cover order as well as content.
// Filters work on the list a search has gathered, and their return value is checked apart from
// what they keep. For the stored list, ReadFile has to come first, since it supplies the open file
// and the version that ReadResourceReferences needs.
class SceneResourcesTest : public SceneFileFixture {
protected:
    // An unknown name gives null, which the callers here pass on unchecked, so a misspelt name
    // would show up as a missing list entry.
    GFXTexture* Texture(const char* name) {
        for (Resource* texture : textures) {
            if (TestFixtures::Text(texture->GetName()) == name) return static_cast<GFXTexture*>(texture);
        }
        return nullptr;
    }
    // The front map is set before left and top, yet the lists below expect it last: the order
    // follows the scene's fields, not the order of these calls.
    void HoldBackgroundAndSky() {
        scene->SetBackgroundTexture(Texture("Back"));
        scene->SetSkyBoxMap(Scene::kSkyBoxFront, Texture("Sky/Front"));
        scene->SetSkyBoxMap(Scene::kSkyBoxLeft, Texture("Sky/Left"));
        scene->SetSkyBoxMap(Scene::kSkyBoxTop, Texture("Sky/Top"));
    }
    static std::vector<std::string> Names(const ResourceRefArray& list) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.GetCount(); ++i) names.push_back(TestFixtures::Text(list[i].name));
        return names;
    }
};

TEST_F(SceneResourcesTest, ATextureHeldTwiceIsListedOnceAndOnlyForItsKind) {
    scene->SetBackgroundTexture(Texture("Back"));
    scene->SetSkyBoxMap(Scene::kSkyBoxFront, Texture("Back"));
    ResourceRefArray list;
    EXPECT_TRUE(scene->SearchReferencedResources(Scene::kAllObjects, kResourceTypeTexture, list, false, true, true));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0].type, kResourceTypeTexture);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Back"});

    ResourceRefArray pixelMaps;
    // A search that finds nothing of the asked kind answers false and not just an empty list.
    EXPECT_FALSE(scene->SearchReferencedResources(Scene::kAllObjects, kResourceTypePixelMap, pixelMaps, false, true,
                                                  true));
    // Nothing here reports itself modified.
    ResourceRefArray modified;
    EXPECT_FALSE(scene->SearchReferencedResources(Scene::kAllObjects, kResourceTypeAll, modified, true, true, true));
    EXPECT_EQ(modified.GetCount(), 0u);
}

TEST_F(SceneResourcesTest, FiltersExamineEveryEntryAndAnEmptyFilterAnswersFalse) {
    HoldBackgroundAndSky();
    const struct {
        const char* filter;
        bool prefixOnly;
        bool caseSensitive;
        bool result;
        std::vector<std::string> kept;
    } cases[] = {
        // "Back" is first: the entry moving into its place is examined too.
        {"Sky", false, true, true, {"Sky/Left", "Sky/Top", "Sky/Front"}},
        {"sky", false, true, true, {}},
        {"sky", false, false, true, {"Sky/Left", "Sky/Top", "Sky/Front"}},
        {"Sky/T", true, true, true, {"Sky/Top"}},
        {"Top", true, true, true, {}},
        {"Sky/Front/Longer", false, true, true, {}},  // a name shorter than the filter never matches
        {"", false, true, false, {"Back", "Sky/Left", "Sky/Top", "Sky/Front"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ResourceRefArray list;
        const String filter(c.filter);
        const bool result =
            c.prefixOnly
                ? scene->SearchReferencedResourcesStartingWith(Scene::kAllObjects, kResourceTypeAll, filter, list,
                                                               c.caseSensitive)
                : scene->SearchReferencedResourcesContaining(Scene::kAllObjects, kResourceTypeAll, filter, list,
                                                             c.caseSensitive);
        // True means that the scene had resources to filter, not that some passed: "sky" with case
        // respected keeps nothing and still gives true. The empty filter gives false and leaves
        // the gathered list whole.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Names(list), c.kept);
    }
    ResourceRefArray none;
    Scene* empty = NewScene("Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->SearchReferencedResourcesContaining(Scene::kAllObjects, kResourceTypeAll, String("Sky"), none,
                                                            true));
}

TEST_F(SceneResourcesTest, TheSavedListIsReadBackWithoutMovingTheFileAndALyingCountIsRefused) {
    HoldBackgroundAndSky();
    // SavedBytes leaves its output in Saved.scn, which is copied to the path that ReadFile opens
    // for this scene.
    ASSERT_NE(SavedBytes(scene), "<not saved>");
    ASSERT_TRUE(folder.Write("Scenes/World.scn", folder.Read("Saved.scn")));
    File file;
    uint8_t version = 0;
    ASSERT_TRUE(scene->ReadFile(file, version));
    // Taken after ReadFile, so the check below shows that reading the list puts the file back
    // where loading goes on.
    const uint32_t position = file.GetPosition();
    ResourceRefArray list;
    EXPECT_TRUE(scene->ReadResourceReferences(file, version, list));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Back", "Sky/Left", "Sky/Top", "Sky/Front"}));
    EXPECT_EQ(file.GetPosition(), position);
    file.Close();

    // Files older than the list have none; a count the section cannot hold appends nothing.
    for (const uint8_t v : {uint8_t(23), uint8_t(42)}) {
        std::string bytes = Lay(v);
        if (v == 42) {
            FileBytes lying;
            // The section claims 1000 entries but holds one, of type 1 and named "A". Even that
            // readable entry must not reach the list.
            lying.Str("NcX").U8(42).Begin().U32(1000).U8(1).Str("A").End();
            bytes = lying.Get();
        }
        ASSERT_TRUE(folder.Write("Scenes/World.scn", bytes));
        ASSERT_TRUE(scene->ReadFile(file, version));
        ResourceRefArray read;
        // Version 23 succeeds with an empty list, while the false count in version 42 is reported
        // as a failure.
        EXPECT_EQ(scene->ReadResourceReferences(file, version, read), v == 23);
        EXPECT_EQ(read.GetCount(), 0u);
        file.Close();
    }
}

}  // namespace
