// Tests of the scene factory: finding scenes by name and source, temporary scenes by name alone, naming
// refusals, the dump, the callback slots, and scenes leaving the lists as they go.
#include "SceneTestSupport.h"

#include "EngineCore/LowLevel/Core/Base/CRC32.h"

using namespace SceneTestSupport;

namespace {

class SceneFactoryTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The fixture's own scene would only add a line to every dump.
        scene->Release();
        scene = nullptr;
    }
};

void Noted(Scene* /*scene*/, void* /*userData*/) {}

}  // namespace

TEST_F(SceneFactoryTest, LoadingFindsTheSceneOfTheNameAndSource) {
    Scene* first = scenes->LoadScene(String("Levels/Harbour"), String());
    Scene* again = scenes->LoadScene(String("Levels/Harbour"), String());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    EXPECT_EQ(scenes->GetSceneCount(), 1u);
    EXPECT_STREQ(first->GetName().GetBuffer(), "Levels/Harbour");
    EXPECT_EQ(first->GetID(), CRC32::ComputeText("Levels/Harbour", 0));
    EXPECT_EQ(first->GetStateFlags(), static_cast<uint32_t>(Scene::kStateNamed));
    EXPECT_FALSE(first->IsLoaded());

    // Another source is another scene of the same name; an equal name and source cannot be made again.
    Scene* elsewhere = scenes->LoadScene(String("Levels/Harbour"), String("Other"));
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(elsewhere, first);
    EXPECT_EQ(scenes->CreateScene(String("Levels/Harbour"), String()), nullptr);
    Scene* unnamed = scenes->CreateTemporaryScene(nullptr);
    EXPECT_FALSE(scenes->NameScene(unnamed, String("Levels/Harbour"), String()));
    EXPECT_EQ(unnamed->GetStateFlags(), 0u);
    EXPECT_TRUE(scenes->NameScene(unnamed, String("Levels/Dock"), String()));
    EXPECT_EQ(unnamed->GetStateFlags(), static_cast<uint32_t>(Scene::kStateNamed));

    first->Release();
    first->Release();
    elsewhere->Release();
    unnamed->Release();
    EXPECT_EQ(scenes->GetSceneCount(), 0u);
    EXPECT_EQ(scenes->GetTemporarySceneCount(), 0u);
}

TEST_F(SceneFactoryTest, TemporaryScenesAreCountedFoundByNameAndDumped) {
    Scene* temporary[3];
    for (Scene*& made : temporary) made = scenes->CreateTemporaryScene(nullptr);
    const String given("Preview");
    Scene* named = scenes->CreateTemporaryScene(&given);
    EXPECT_STREQ(temporary[0]->GetName().GetBuffer(), "Temporary scene 0");
    EXPECT_STREQ(temporary[2]->GetName().GetBuffer(), "Temporary scene 2");
    EXPECT_STREQ(named->GetName().GetBuffer(), "Preview");
    EXPECT_EQ(temporary[1]->GetID(), 0u);
    EXPECT_EQ(temporary[1]->GetStateFlags(), 0u);

    // Found whatever the source; no named scene is made.
    EXPECT_EQ(scenes->LoadScene(String("Temporary scene 1"), String("Anywhere")), temporary[1]);
    EXPECT_EQ(temporary[1]->GetReferenceCount(), 2u);
    EXPECT_EQ(scenes->GetSceneCount(), 0u);

    g_messages.clear();
    scenes->Dump();
    const std::vector<std::string> expected = {
        "========================",
        "Dumping Scene Factory :",
        "========================",
        "Scenes (0) :",
        "Temporary Scenes (4) :",
        "    -> 'Temporary scene 0' (1)",
        "    -> 'Temporary scene 1' (2)",
        "    -> 'Temporary scene 2' (1)",
        "    -> 'Preview' (1)",
        "========================",
    };
    EXPECT_EQ(g_messages, expected);

    temporary[1]->Release();
    for (Scene* made : temporary) made->Release();
    named->Release();
    EXPECT_EQ(scenes->GetTemporarySceneCount(), 0u);
}

TEST_F(SceneFactoryTest, CallbackSlotsAreStoredInOrder) {
    int data = 0;
    scenes->SetCallback1(&Noted, nullptr);
    scenes->SetCallback6(&Noted, &data);
    EXPECT_EQ(scenes->GetCallback(0), &Noted);
    EXPECT_EQ(scenes->GetCallback(1), nullptr);
    EXPECT_EQ(scenes->GetCallback(5), &Noted);
    EXPECT_EQ(scenes->GetCallbackUserData(5), &data);
    EXPECT_EQ(scenes->GetCallback(6), nullptr);
}
