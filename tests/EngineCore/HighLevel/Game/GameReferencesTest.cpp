// Tests of the game's referenced and pinned models and resources and of its resource search.
#include "GameTestSupport.h"

#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace GameTestSupport;
using ResourceTestSupport::TestResource;

namespace {

// A resource that loads without a file; as a material it uses the texture "Wood".
class FilelessResource : public TestResource {
public:
    explicit FilelessResource(uint32_t type) : TestResource(type) {}
    template <uint32_t Type>
    static bool Create(Resource** out) {
        // The subclass may add overrides but no data members: a member that changes its size would
        // break this check, and the block is given back as a TestResource.
        static_assert(sizeof(FilelessResource) == sizeof(TestResource), "released as a TestResource");
        *out = Memory::New<FilelessResource>(kMemoryTagResources, Type);
        return *out != nullptr;
    }
    // Counts the call and succeeds without touching a file, so the tests can read from LoadCount()
    // how many resources were really loaded.
    bool Load() override {
        ++LoadCount();
        return true;
    }
    // Answers false without touching the list unless the resource is a material and the filter is
    // either all types or textures. A texture therefore has no dependencies here, and a material
    // asked for meshes adds nothing.
    bool CollectDependencies(uint32_t type, ResourceRefArray& list, bool /*modifiedOnly*/, bool /*passOn*/) override {
        if (GetType() != kResourceTypeMaterial) return false;
        if (type != Game::kAllResourceTypes && type != kResourceTypeTexture) return false;
        return list.AddUnique(ResourceRef(kResourceTypeTexture, String("Wood")));
    }
};

// Puts its own resource factory in the kernel's place for the length of a test, with creators for
// textures and materials that need no files. Games and the resources they hold must be gone before
// the kernel's factory returns, which fixes the order in TearDown.
class GameReferences : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The renderer takes its materials and meshes from the engine's factory, before the fakes stand in.
        kernel->GetRenderer();
        factory.SetResourceCreator(kResourceTypeTexture, &FilelessResource::Create<kResourceTypeTexture>);
        factory.SetResourceCreator(kResourceTypeMaterial, &FilelessResource::Create<kResourceTypeMaterial>);
        // The pointer is needed again in TearDown, because the kernel must not keep the address of
        // a member that dies with the fixture.
        kept = kernel->GetResourceFactory();
        kernel->SetResourceFactoryForTests(&factory);
        // The counter is shared by all test resources, so a count left by an earlier test would
        // spoil the exact numbers expected below.
        TestResource::LoadCount() = 0;
    }
    void TearDown() override {
        // The games go while the test factory is still installed, since their pinned resources
        // were made by it. Clearing the list keeps the released pointers from being used a second
        // time in the base class.
        for (Game* game : games) game->Release();
        games.clear();
        kernel->SetResourceFactoryForTests(kept);
        GameFixture::TearDown();
    }
    ResourceFactory factory;
    ResourceFactory* kept = nullptr;
};

// Turns the references into plain pairs, so one comparison covers types, names, count and order,
// and a failure prints readable values.
std::vector<std::pair<int, std::string>> Listed(const ResourceRefArray& refs) {
    std::vector<std::pair<int, std::string>> listed;
    for (uint32_t i = 0; i < refs.GetCount(); ++i) listed.emplace_back(refs[i].type, refs[i].name.GetBuffer());
    return listed;
}

}  // namespace

TEST_F(GameReferences, ReferenceListsCompareTypeAndExactName) {
    Game* game = NewGame();
    EXPECT_TRUE(game->AddResourceReference(kResourceTypeTexture, String("Oak")));
    EXPECT_TRUE(game->AddResourceReference(kResourceTypeMaterial, String("Oak")));
    // The same type and name is a duplicate and is refused, while "Oak" as a material was accepted
    // above as an entry of its own.
    EXPECT_FALSE(game->AddResourceReference(kResourceTypeTexture, String("Oak")));
    EXPECT_TRUE(game->IsResourceReferenced(kResourceTypeMaterial, String("Oak")));
    EXPECT_FALSE(game->IsResourceReferenced(kResourceTypeMesh, String("Oak")));
    // Names differ by case: "oak" does not match the stored "Oak".
    EXPECT_FALSE(game->IsResourceReferenced(kResourceTypeTexture, String("oak")));
    game->RemoveResourceReference(kResourceTypeTexture, String("Oak"));
    EXPECT_FALSE(game->IsResourceReferenced(kResourceTypeTexture, String("Oak")));
    EXPECT_TRUE(game->IsResourceReferenced(kResourceTypeMaterial, String("Oak")));
    // One entry is left, the material at index 0. Index 5 lies past the end and must be tolerated;
    // index 0 then empties the list.
    game->RemoveResourceReferenceAt(5);
    game->RemoveResourceReferenceAt(0);
    EXPECT_EQ(game->GetReferencedResources().GetCount(), 0u);

    // The second "Crate" adds nothing, so three calls leave two names.
    for (const char* name : {"Crate", "Barrel", "Crate"}) game->AddModelReference(String(name));
    EXPECT_EQ(game->GetReferencedModels().GetCount(), 2u);
    EXPECT_TRUE(game->IsModelReferenced(String("Barrel")));
    // Index 7 is past the two entries and removes nothing; the removal by name then leaves
    // "Barrel" as the single entry at index 0.
    game->RemoveModelReferenceAt(7);
    game->RemoveModelReference(String("Crate"));
    ASSERT_EQ(game->GetReferencedModels().GetCount(), 1u);
    EXPECT_STREQ(game->GetReferencedModels()[0].GetBuffer(), "Barrel");

    game->AddAuxiliaryEntryA(1, 2, 3, 4);
    game->AddAuxiliaryEntryB(1, 2, 3, 4, 5);
    // One call empties both auxiliary lists, whose entries have four and five values.
    game->ClearAuxiliaryEntries();
    EXPECT_EQ(game->GetAuxiliaryEntriesA().GetCount(), 0u);
    EXPECT_EQ(game->GetAuxiliaryEntriesB().GetCount(), 0u);
}

TEST_F(GameReferences, PinnedModelsAndResourcesHoldOneReference) {
    ASSERT_TRUE(folder.MakeFolder("Models"));
    ObjectModel* source = Memory::New<ObjectModel>(kMemoryTagObjects);
    ASSERT_TRUE(source->CreateDefaultObject(kTypeDummy));
    // The model is saved under the name the game will ask for and the source is released, so the
    // pin below has to get "Crate" from the folder.
    ASSERT_TRUE(source->Save(String(folder.Path("Models/Crate.mdo").c_str())));
    source->Release();

    Game* game = NewGame();
    ObjectModelFactory* models = kernel->GetObjectModelFactory();
    // Taken after the source is released, as the level the factory must return to once the pin is
    // gone.
    const uint32_t before = models->GetModelCount();
    // Unpinning what is not pinned loads nothing.
    game->ForceModelToStayLoaded(String("Crate"), false);
    EXPECT_EQ(models->GetModelCount(), before);

    // Pinning twice keeps one entry and one reference, so a single unpin is enough to let the
    // model go.
    game->ForceModelToStayLoaded(String("Crate"), true);
    game->ForceModelToStayLoaded(String("Crate"), true);
    ASSERT_EQ(game->GetModelsKeptLoadedCount(), 1u);
    ObjectModel* pinned = models->FindModel(String("Crate"), String());
    ASSERT_NE(pinned, nullptr);
    // The one reference is the pin's; the look-up above adds none.
    EXPECT_EQ(pinned->GetRefCount(), 1);
    game->ForceModelToStayLoaded(String("Crate"), false);
    EXPECT_EQ(game->GetModelsKeptLoadedCount(), 0u);
    // Unpinning dropped the last reference, and the factory no longer counts the model.
    EXPECT_EQ(models->GetModelCount(), before);

    game->ForceResourceToStayLoaded(kResourceTypeTexture, String("Oak"), true);
    game->ForceResourceToStayLoaded(kResourceTypeTexture, String("Oak"), true);
    // The material shares the name but was never pinned: the call leaves the texture's pin alone
    // and loads nothing, so the load count stays at 1.
    game->ForceResourceToStayLoaded(kResourceTypeMaterial, String("Oak"), false);
    EXPECT_EQ(game->GetResourcesKeptLoadedCount(), 1u);
    EXPECT_EQ(TestResource::LoadCount(), 1);
    game->ForceResourceToStayLoaded(kResourceTypeTexture, String("Oak"), false);
    EXPECT_EQ(game->GetResourcesKeptLoadedCount(), 0u);
    // The pin held the sole reference, so the texture is destroyed as soon as it is unpinned.
    EXPECT_EQ(TestResource::LiveCount(), 0);
}

TEST_F(GameReferences, ResourceSearchLoadsOnlyTypesWithDependencies) {
    Game* game = NewGame();
    game->AddResourceReference(kResourceTypeTexture, String("Oak"));
    game->AddResourceReference(kResourceTypeMaterial, String("Oak"));
    const std::vector<std::pair<int, std::string>> textureOnly = {{kResourceTypeTexture, "Oak"}};
    // The referenced resources come first, in the order they were added, followed by "Wood", which
    // is found through the material.
    const std::vector<std::pair<int, std::string>> all = {
        {kResourceTypeTexture, "Oak"}, {kResourceTypeMaterial, "Oak"}, {kResourceTypeTexture, "Wood"}};
    struct Case {
        uint32_t type;
        const std::vector<std::pair<int, std::string>>* expected;
        // For textures the answer comes from the reference list with no load. For all types the
        // material is loaded once to ask for its dependencies, while the textures "Oak" and "Wood"
        // are listed without being loaded.
        int loads;
    } const cases[] = {{kResourceTypeTexture, &textureOnly, 0}, {Game::kAllResourceTypes, &all, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Both cases share the counter, so it starts again from zero for each.
        TestResource::LoadCount() = 0;
        ResourceRefArray refs;
        EXPECT_TRUE(game->SearchReferencedResources(c.type, refs, false, true));
        EXPECT_EQ(Listed(refs), *c.expected);
        EXPECT_EQ(TestResource::LoadCount(), c.loads);
        // The search keeps nothing alive: the material loaded for its dependencies is released
        // before the call returns.
        EXPECT_EQ(TestResource::LiveCount(), 0);
    }
}
