// Tests of the object model: its paths and load folder, the file's header and versions, the resource list,
// saving, the integrity walk and the default object's links.
#include "ModelTestSupport.h"

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace ModelTestSupport;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

namespace {

// Checks a single model against exact bytes: files are laid by hand or written by Save, loaded,
// and compared through the stored word, the warnings and the file left on disk. Models come from
// the factory with one reference and are released at the end of each test or loop turn. Later
// tests build graphs of objects and models that lead back to themselves, to show that the
// integrity walk and the searches come to an end. For these, HoldingAttributes stands in for real
// attributes through the maker hook.
class ObjectModelTest : public ModelFixture {};

}  // namespace

// A name is loaded from the Models folder inside its own folder part, but saved by default below
// the one top Models folder. The two paths agree only where no split takes place, as for "Crate".
// "Ends/" has nothing after its slash, so it counts as having no folder part and stays whole.
TEST_F(ObjectModelTest, PathsSplitTheNameAtItsLastFolder) {
    const std::string root = folder.Root() + "/";
    struct Case {
        const char* name;
        const char* load;
        const char* save;
        // Relative as returned, while the two paths above come back with the root in front.
        const char* loadFolder;
    } cases[] = {
        {"A/B", "A/Models/B.mdo", "Models/A/B.mdo", "A/"},
        {"Vehicles/Big/Truck", "Vehicles/Big/Models/Truck.mdo", "Models/Vehicles/Big/Truck.mdo", "Vehicles/Big/"},
        {"Crate", "Models/Crate.mdo", "Models/Crate.mdo", ""},
        {"Ends/", "Models/Ends/.mdo", "Models/Ends/.mdo", ""},
    };
    for (const Case& c : cases) {
        ObjectModel* model = models->CreateModel(0);
        ASSERT_NE(model, nullptr);
        // Naming a model touches no file; the paths follow from the name alone, so none of these
        // files need exist.
        model->SetName(String(c.name));
        EXPECT_EQ(Text(model->GetLoadPath()), root + c.load) << c.name;
        EXPECT_EQ(Text(model->GetDefaultSavePath()), root + c.save) << c.name;
        EXPECT_EQ(Text(ObjectModel::GetLoadFolder(String(c.name))), c.loadFolder) << c.name;
        model->Release();
    }
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelTest, LoadReadsTheFolderPartsFileWithTheFolderPushed) {
    ASSERT_TRUE(folder.MakeFolder("A"));
    ASSERT_TRUE(folder.MakeFolder("A/Models"));
    // Lies in A/Models and not in Models/A, so only a load that splits the name finds it.
    ASSERT_TRUE(folder.Write("A/Models/B.mdo", ModelFile("NcI", 6, {}, 0xCAFE)));
    ObjectModel* model = models->CreateModel(0);
    model->SetName(String("A/B"));
    // The push is seen by whatever reads inside the file: here the folder stack is back to its default after.
    EXPECT_TRUE(model->Load());
    EXPECT_EQ(model->GetStoredWord(), 0xCAFEu);
    // The flavour comes from the magic: "NcI" gives 2.
    EXPECT_EQ(model->GetFileFlavour(), 2);
    EXPECT_TRUE(kernel->GetCurrentLoadFolder().IsEmpty());

    // Unsafe names never become paths; a missing file fails silently.
    for (const char* name : {"../A/B", "/etc/B", "Missing"}) {
        model->SetName(String(name));
        EXPECT_FALSE(model->Load()) << name;
    }
    model->Release();
}

// Each accepted version has its own layout, and the stored word must be found in all of them. In
// version 6 it follows the resource section, at byte 15 + 4 + 4 = 23; in version 5 it follows a
// single word, at 15 + 4 = 19. Versions up to 4 carry more data after it, which has to be passed
// over to reach the object section.
TEST_F(ObjectModelTest, HeaderMagicsAndVersions) {
    struct Case {
        const char* magic;
        // Also picks the layout that ModelFile writes, so 9 gets the content of version 6 under a
        // higher number.
        uint8_t version;
        bool loads;
        const char* warning;  // null: none
    } cases[] = {
        {"NcX", 6, true, nullptr},
        {"NcP", 9, true, nullptr},  // higher versions read as 6
        {"NcI", 5, true, nullptr},
        {"NcX", 4, true, nullptr},
        {"NcX", 3, true, nullptr},
        {"NcX", 0, false, "Trying to load a model with an unknown file version number"},
        {"NcPX", 6, false, "Trying to load a model file with a bad magic number"},
        {"ncp", 6, false, "Trying to load a model file with a bad magic number"},
        {"", 6, false, "Trying to load a model file with a bad magic number"},
    };
    for (const Case& c : cases) {
        const std::string bytes = ModelFile(c.magic, c.version, {}, 0x55);
        ASSERT_TRUE(folder.Write("Models/M.mdo", bytes));
        ObjectModel* model = models->CreateModel(0);
        model->SetName(String("M"));
        // A new catcher for each case, so that a warning cannot count for the next one.
        WarningCatcher warnings;
        EXPECT_EQ(model->Load(), c.loads) << c.magic << " " << int(c.version);
        if (c.warning) {
            EXPECT_EQ(warnings.Get(), std::vector<std::string>{c.warning}) << c.magic;
        } else {
            EXPECT_TRUE(warnings.Get().empty()) << c.magic;
            EXPECT_EQ(model->GetStoredWord(), 0x55u);
        }
        // Only versions 1 and 2 are written back.
        EXPECT_EQ(folder.Read("Models/M.mdo"), bytes) << c.magic << " " << int(c.version);
        model->Release();
    }
}

// Tries each shorter length of a 37-byte file: 15 for the header, 14 for the section with one
// reference, 4 for the word and 4 for the empty object section. Even the longest cut, 36 bytes,
// must fail, as it ends inside the length of the object section.
TEST_F(ObjectModelTest, CutFilesFailCleanly) {
    const std::string whole = ModelFile("NcX", 6, {{1, "T"}}, 1);
    for (size_t size = 0; size < whole.size(); ++size) {
        ASSERT_TRUE(folder.Write("Models/M.mdo", whole.substr(0, size)));
        ObjectModel* model = models->CreateModel(0);
        model->SetName(String("M"));
        // The texts are not compared, since the cut decides how far the reading gets and so what
        // is reported.
        WarningCatcher warnings;
        EXPECT_FALSE(model->Load()) << size;
        model->Release();
    }
}

TEST_F(ObjectModelTest, ReadResourceReferencesListsEachOnceAndKeepsThePosition) {
    // Type and name together make an entry: the second {2, "Hero"} is dropped, while {1, "Hero"}
    // stays beside it.
    ASSERT_TRUE(folder.Write("Models/R.mdo", ModelFile("NcX", 6, {{2, "Hero"}, {1, "Stone"}, {2, "Hero"}, {1, "Hero"}})));
    ASSERT_TRUE(folder.Write("Models/Old.mdo", ModelFile("NcX", 5)));
    ASSERT_TRUE(folder.Write("Models/Empty.mdo", ModelFile("NcX", 6)));
    ASSERT_TRUE(folder.Write("Models/Bad.mdo", ModelFile("NcPX", 6, {{2, "Hero"}})));
    // A count far beyond the section's bytes reads what is there.
    std::string huge = ModelFile("NcX", 6, {{3, "Huge"}});
    // Byte 19 is the entry count: 4 for the magic's length, 3 for its letters, 8 for the rest of
    // the header and 4 for the section's length.
    huge.replace(4 + 3 + 8 + 4, 4, TestFixtures::U32(0xFFFFFFFFu));
    ASSERT_TRUE(folder.Write("Models/Huge.mdo", huge));

    File file;
    ASSERT_TRUE(file.OpenForLoad(folder.Path("Models/R.mdo").c_str(), true));
    uint32_t word = 0;
    // Moves the position to byte 8, in the middle of the header. The call must then find the start
    // of the file by itself and come back here, which a position of 0 would not show.
    file.ReadUInt32(word).ReadUInt32(word);
    const uint32_t position = file.GetPosition();
    ResourceRefArray list;
    ASSERT_TRUE(ObjectModel::ReadResourceReferences(file, list));
    EXPECT_EQ(file.GetPosition(), position);
    EXPECT_FALSE(file.HasReadFailed());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.GetCount(); ++i) names.push_back(std::to_string(list[i].type) + Text(list[i].name));
    EXPECT_EQ(names, (std::vector<std::string>{"2Hero", "1Stone", "1Hero"}));
    // A second read adds nothing new.
    EXPECT_FALSE(ObjectModel::ReadResourceReferences(file, list));
    EXPECT_EQ(list.GetCount(), 3u);
    file.Close();

    WarningCatcher warnings;
    for (const char* name : {"Old", "Empty", "Bad", "Huge"}) {
        ResourceRefArray other;
        ASSERT_TRUE(file.OpenForLoad(folder.Path(std::string("Models/") + name + ".mdo").c_str(), true));
        // False has four causes here: a version without the list, an empty list, a refused magic
        // and an impossible count. For the last, not even the one entry present is added.
        EXPECT_FALSE(ObjectModel::ReadResourceReferences(file, other)) << name;
        EXPECT_EQ(other.GetCount(), 0u) << name;
        EXPECT_EQ(file.GetPosition(), 0u) << name;
        file.Close();
    }
    // Only the bad magic is worth a warning; the other three files pass in silence.
    EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Trying to load a model file with a bad magic number"});
}

TEST_F(ObjectModelTest, SaveWithoutDefaultObjectLeavesTheFileAsItWas) {
    ASSERT_TRUE(folder.Write("Models/Kept.mdo", "old bytes"));
    ObjectModel* model = models->CreateModel(0);
    model->SetName(String("Kept"));
    // Models are created with a default object, so it has to be taken away to reach this case.
    model->ReleaseDefaultObject();
    WarningCatcher warnings;
    // An empty path means the default save path, here Models/Kept.mdo. The missing object must be
    // noticed before that file is opened for writing, or its old content would be lost.
    EXPECT_FALSE(model->Save(String()));
    EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Trying to save model 'Kept' without default object"});
    EXPECT_EQ(folder.Read("Models/Kept.mdo"), "old bytes");
    // Shows what Read gives for an absent file, so the line above proves that Kept.mdo still
    // exists.
    EXPECT_EQ(folder.Read("Models/Missing.mdo"), "<missing>");
    model->Release();
}

// The model's default object holds a child, which holds a grandchild made from the same model.
// Such a link is a loop: building the model would need the model again. The walk has to find it at
// the second level as well as on the direct child.
TEST_F(ObjectModelTest, LoopingChildrenAreUnlinkedAtAnyDepth) {
    ObjectModel* model = models->CreateModel(kTypeGroup);
    ASSERT_NE(model, nullptr);
    model->SetName(String("Loop"));
    Object* root = model->GetDefaultObject();
    ASSERT_NE(root->GetGroupAttributes(), nullptr);
    ObjectFactory* objects = kernel->GetObjectFactory();
    Object* child = objects->CreateObject(kTypeGroup, 0);
    Object* grandchild = objects->CreateObject(0, 0);
    Object* plain = objects->CreateObject(0, 0);
    child->GetGroupAttributes()->AddChild(grandchild);
    // An empty child slot, which the walk has to step over.
    child->GetGroupAttributes()->AddChild(nullptr);
    root->GetGroupAttributes()->AddChild(child);
    root->GetGroupAttributes()->AddChild(plain);
    grandchild->SetModel(model);
    plain->SetModel(model);
    // One reference from creation and one for each of the two links; child has no model.
    EXPECT_EQ(model->GetRefCount(), 3);

    // With false the walk only reports: the result is false for a model with loops, and the links
    // stay.
    EXPECT_FALSE(model->CheckIntegrity(false));
    EXPECT_EQ(grandchild->GetModel(), model);
    WarningCatcher warnings;
    // With true the links are cut and the result says that the model is now in order.
    EXPECT_TRUE(model->CheckIntegrity(true));
    const std::string fixed = "Model 'Loop' had an integrity problem (looping references): fixed.";
    // One warning for each link cut.
    EXPECT_EQ(warnings.Get(), (std::vector<std::string>{fixed, fixed}));
    EXPECT_EQ(grandchild->GetModel(), nullptr);
    EXPECT_EQ(plain->GetModel(), nullptr);
    // Cutting a link also gives back its reference: 3 - 2 = 1.
    EXPECT_EQ(model->GetRefCount(), 1);
    EXPECT_TRUE(model->CheckIntegrity(false));

    // Adding an object as a child did not use up the reference from its creation, so the test
    // still has to release it.
    for (Object* object : {child, grandchild, plain}) object->Release();
    model->Release();
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelTest, DefaultObjectLinkHoldsNoReference) {
    ObjectModel* model = models->CreateModel(0);
    Object* object = model->GetDefaultObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetModel(), model);
    EXPECT_EQ(object->GetID(), 0u);
    // The model owns its default object. If the link back were counted, the two would keep each
    // other alive and the count could never reach zero.
    EXPECT_EQ(model->GetRefCount(), 1);
    EXPECT_EQ(model->IsRegistered(), 1);

    Object* source = kernel->GetObjectFactory()->CreateObject(0, 0);
    source->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    source->SetFlags(source->GetFlags() | kObjectTransient | kObjectNotReflected);
    source->SetID(9);
    // Copies the source into the default object that is already there; the checks below still use
    // the old pointer. What ties that object to the model is kept: ID 0 instead of 9, and the
    // model link. The transient flag is dropped, while kObjectNotReflected comes along.
    EXPECT_TRUE(model->SetDefaultObjectFrom(*source));
    EXPECT_EQ(object->GetFlags() & kObjectTransient, 0u);
    EXPECT_NE(object->GetFlags() & kObjectNotReflected, 0u);
    EXPECT_EQ(object->GetID(), 0u);
    EXPECT_EQ(object->GetModel(), model);

    model->SetName(String("Original"));
    model->SetStoredWord(42);
    ObjectModel* copy = models->CreateModelCopy(*model);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Text(copy->GetName()), "Original");
    EXPECT_EQ(copy->GetStoredWord(), 42u);
    // The copy has a default object of its own, linked to the copy and not to the original.
    EXPECT_EQ(copy->GetDefaultObject()->GetModel(), copy);
    // Both are registered although they share a name, so names need not be unique in the factory.
    EXPECT_EQ(models->GetModelCount(), 2u);
    source->Release();
    copy->Release();
    model->Release();
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelTest, SavedModelsRoundTripAndOldFilesAreRewritten) {
    ObjectModel* model = models->CreateModel(0);
    model->SetName(String("A/B"));
    model->SetStoredWord(0xBEEF);
    model->GetDefaultObject()->SetActivationDistances(33.0f, 33.0f);
    // Save is not asked to create the folder, so it is made first.
    ASSERT_TRUE(folder.MakeFolder("Models/A"));
    ASSERT_TRUE(model->Save(String()));
    const std::string saved = folder.Read("Models/A/B.mdo");
    // Header, an empty resource list, the stored word, then the default object's record of its own length.
    const std::string head = FileBytes().Str("NcX").U32(0).U8(6).U8(0).Raw(std::string(2, '\0')).Get();
    ASSERT_GT(saved.size(), head.size() + 12);
    EXPECT_EQ(saved.substr(0, head.size()), head);
    EXPECT_EQ(saved.substr(head.size(), 12), FileBytes().Begin().U32(0).End().U32(0xBEEF).Get());
    // The record's length leaves out the 15 bytes of header, the 12 of list and word, and its own
    // 4. A file of 100 bytes would hold 69 here.
    EXPECT_EQ(saved.substr(head.size() + 12, 4),
              TestFixtures::U32(static_cast<uint32_t>(saved.size() - head.size() - 16)));
    // This was the last reference, so the name is forgotten and the load below has to read the
    // file.
    model->Release();

    // Read back through the folder part of the name.
    ASSERT_TRUE(folder.MakeFolder("A"));
    ASSERT_TRUE(folder.MakeFolder("A/Models"));
    // Saving went to Models/A while loading looks in A/Models, so the bytes are carried over by
    // hand.
    ASSERT_TRUE(folder.Write("A/Models/B.mdo", saved));
    ObjectModel* loaded = models->LoadModel(String("A/B"), String());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStoredWord(), 0xBEEFu);
    EXPECT_EQ(loaded->GetDefaultObject()->GetActivationDistanceIn(), 33.0f);
    EXPECT_EQ(loaded->GetDefaultObject()->GetModel(), loaded);
    EXPECT_EQ(loaded->GetRefCount(), 1);
    loaded->Release();

    // A version 2 file is written back as version 6 at once.
    ASSERT_TRUE(folder.Write("Models/Two.mdo", ModelFile("NcP", 2, {}, 0x22)));
    ObjectModel* two = models->LoadModel(String("Two"), String());
    ASSERT_NE(two, nullptr);
    const std::string rewritten = folder.Read("Models/Two.mdo");
    // The magic survives the rewrite, while the version becomes 6 and the word after the magic,
    // 0x12345678 in the laid file, becomes zero.
    EXPECT_EQ(rewritten.substr(0, 15), FileBytes().Str("NcP").U32(0).U8(6).U8(0).Raw(std::string(2, '\0')).Get());
    // The stored word moved from byte 19 to byte 23, as version 6 puts the section's length and
    // the count before it.
    EXPECT_EQ(rewritten.substr(23, 4), TestFixtures::U32(0x22));
    two->Release();
}

TEST_F(ObjectModelTest, ImportedResourceNamesAreWrittenWithoutTheMarker) {
    Resource* texture =
        kernel->GetResourceFactory()->CreateResource(kResourceTypeTexture, String("@@ImPOrT@@Tex"), true);
    ASSERT_NE(texture, nullptr);
    ObjectModel* model = models->CreateModel(0);
    model->SetName(String("Imported"));
    // The bytes of an object's reference section: its length, the count, then type and name.
    // Loading them is how the test gives the default object a reference.
    const std::string refs = FileBytes().Begin().U32(1).U8(kResourceTypeTexture).Str("@@ImPOrT@@Tex").End().Get();
    ASSERT_TRUE(folder.Write("refs", refs));
    {
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("refs").c_str(), true));
        model->GetDefaultObject()->LoadResourceReferences(file, Object::kRecordVersion);
    }
    ASSERT_EQ(model->GetDefaultObject()->GetResourceReferenceCount(), 1u);
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    texture->Release();

    // Both the model's resource list and the default object's record name the resource without the marker.
    const std::string saved = folder.Read("Models/Imported.mdo");
    // Searches the whole file, so the marker may not remain in any part of it.
    EXPECT_EQ(saved.find("@@ImPOrT@@"), std::string::npos);
    const std::string listed = FileBytes().U8(kResourceTypeTexture).Str("Tex").Get();
    const size_t first = saved.find(listed);
    ASSERT_NE(first, std::string::npos);
    // A second match after the first shows that both places hold the shortened name.
    EXPECT_NE(saved.find(listed, first + 1), std::string::npos);
    File file;
    ASSERT_TRUE(file.OpenForLoad(folder.Path("Models/Imported.mdo").c_str(), true));
    ResourceRefArray list;
    ASSERT_TRUE(ObjectModel::ReadResourceReferences(file, list));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Text(list[0].name), "Tex");
    // The marker alone leaves an empty name, and a marker that is not at the start is kept.
    EXPECT_EQ(Text(ObjectModel::WithoutImportMarker(String("@@ImPOrT@@"))), "");
    EXPECT_EQ(Text(ObjectModel::WithoutImportMarker(String("x@@ImPOrT@@"))), "x@@ImPOrT@@");
}

// An attribute that holds one object and searches it, as a group searches its children.
class HoldingAttributes : public ObjectAttributes {
public:
    ~HoldingAttributes() override {
        // Owns one reference to the held object, normally the one from its creation.
        if (held) held->Release();
    }
    bool Load(File& /*file*/, uint8_t /*version*/) override { return true; }
    bool Save(File& /*file*/) const override { return true; }
    bool GetBoundingBox(Box& /*box*/) override { return false; }
    // Passes the search on, so a model can be reached through the attributes of another model's
    // object. With nothing held, nothing is found.
    bool SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list) override {
        return held != nullptr && held->SearchReferencedModels(flag, list);
    }
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel) override {
        return held != nullptr && held->SearchReferencedResources(kind, list, onlyModified, skipModel);
    }
    Object* held = nullptr;
};
// Ignores the kind: while this maker is set, whatever attributes are asked for become
// HoldingAttributes.
ObjectAttributes* CreateHolding(uint32_t /*kind*/) { return new HoldingAttributes(); }
void DestroyHolding(ObjectAttributes* attributes, uint32_t /*kind*/) { delete attributes; }
const ObjectAttributes::Maker kHoldingMaker = {CreateHolding, DestroyHolding};

// Models a and b whose default objects each hold an object made from the other model.
class ModelsHoldingEachOther : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        // Must come before the models are created, since their attributes are made along with the
        // default objects.
        ObjectAttributes::SetMaker(&kHoldingMaker);
        a = models->CreateModel(kTypeSensor);
        b = models->CreateModel(kTypeSensor);
        ObjectFactory* objects = kernel->GetObjectFactory();
        Held(a) = objects->CreateObject(0, 0);
        Held(b) = objects->CreateObject(0, 0);
        // Closes the ring: a leads to b through its held object, and b back to a. Each model now
        // has two references.
        Held(a)->SetModel(b);
        Held(b)->SetModel(a);
    }
    void TearDown() override {
        // The objects hold references to the models: unlink them first. The holders are destroyed by the maker.
        Held(a)->SetModel(nullptr);
        Held(b)->SetModel(nullptr);
        a->Release();
        b->Release();
        // Only after both models are gone, because DestroyHolding has to delete what CreateHolding
        // made.
        ObjectAttributes::SetMaker(nullptr);
        ObjectModelTest::TearDown();
    }
    // Returns the pointer itself by reference, so SetUp can assign through it. The cast holds only
    // for models created while kHoldingMaker is set.
    static Object*& Held(ObjectModel* model) {
        return static_cast<HoldingAttributes*>(model->GetDefaultObject()->GetAttributes(kObjectAttributesSensor))->held;
    }

    ObjectModel* a = nullptr;
    ObjectModel* b = nullptr;
};

// From a the search meets b, goes on into it and meets a again, where it must stop. The start
// model is therefore listed too, but last, because b's held object refers to it.
TEST_F(ModelsHoldingEachOther, ModelSearchesReachAnEnd) {
    Array<ObjectModel*> list;
    EXPECT_TRUE(a->SearchReferencedModels(0, list));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a);
    // A second search adds nothing; a default object never lists its own model.
    EXPECT_FALSE(b->SearchReferencedModels(0, list));
    ObjectModel* alone = models->CreateModel(0);
    Array<ObjectModel*> own;
    // The object does have a model link, but only links of other objects count as references.
    EXPECT_FALSE(alone->GetDefaultObject()->SearchReferencedModels(0, own));
    EXPECT_EQ(own.GetCount(), 0u);
    alone->Release();
}

TEST_F(ModelsHoldingEachOther, AnObjectsResourceSearchTakesInItsModelUnlessToldToSkipIt) {
    // Each default object references one texture.
    ResourceFactory* resources = kernel->GetResourceFactory();
    Resource* textures[2] = {resources->CreateResource(kResourceTypeTexture, String("TexA"), true),
                             resources->CreateResource(kResourceTypeTexture, String("TexB"), true)};
    const std::pair<ObjectModel*, const char*> holders[2] = {{a, "TexA"}, {b, "TexB"}};
    // The same scratch file is written anew for each model, with the name of its own texture.
    for (const auto& holder : holders) {
        ASSERT_TRUE(folder.Write("refs", FileBytes().Begin().U32(1).U8(kResourceTypeTexture).Str(holder.second)
                                             .End().Get()));
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("refs").c_str(), true));
        holder.first->GetDefaultObject()->LoadResourceReferences(file, Object::kRecordVersion);
        ASSERT_EQ(holder.first->GetDefaultObject()->GetResourceReferenceCount(), 1u);
    }
    // An ordinary object of a, not its default object, so its model link is one that the search
    // follows.
    Object* user = kernel->GetObjectFactory()->CreateObject(0, 0);
    user->SetModel(a);

    const struct {
        const char* what;
        Object* object;
        // Handed on through the attributes as well: with it a's held object does not lead to b,
        // and TexB is missing from the last row.
        bool skipModel;
        std::vector<std::string> names;
    } rows[] = {
        // The model's search runs first, through b and back to a, which its search under way already covers.
        {"object of a", user, false, {"TexB", "TexA"}},
        {"object of a, model skipped", user, true, {}},
        {"a's default object", a->GetDefaultObject(), false, {"TexA", "TexB"}},
        {"a's default object, model skipped", a->GetDefaultObject(), true, {"TexA"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ResourceRefArray list;
        // The result must agree with the list: true exactly when something was added.
        EXPECT_EQ(row.object->SearchReferencedResources(kResourceTypeAll, list, false, row.skipModel),
                  !row.names.empty());
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.GetCount(); ++i) names.push_back(Text(list[i].name));
        // The order is compared too. The same two textures come out in opposite order, depending
        // on whether the search starts at an object of a or at a's default object.
        EXPECT_EQ(names, row.names);
    }

    // Drops its reference to a, which TearDown expects to free with a single release.
    user->Release();
    for (Resource* texture : textures) texture->Release();
}

TEST_F(ObjectModelTest, ObjectsMadeFromAModelCopyItsDefaultObject) {
    ObjectModel* model = models->CreateModel(kTypeGroup);
    Object* source = model->GetDefaultObject();
    // Adds a second type after creation, so the new object must follow the present state of the
    // default object and not the flags the model was created with.
    source->AddTypeFlags(kTypeLight, true);
    source->SetActivationDistances(12.0f, 14.0f);
    source->SetFlags(source->GetFlags() | kObjectNotReflected);
    source->GetTransform().scale = Vector3(2.0f, 3.0f, 4.0f);
    source->CreateNAVController();

    Object* made = kernel->GetObjectFactory()->CreateObjectFromModel(model, 7);
    ASSERT_NE(made, nullptr);
    // The ID comes from the call, not from the default object, whose own ID is 0.
    EXPECT_EQ(made->GetID(), 7u);
    EXPECT_EQ(made->GetReferenceCount(), 1);
    EXPECT_EQ(made->GetTypeFlags(), static_cast<uint32_t>(kTypeGroup | kTypeLight));
    EXPECT_NE(made->GetGroupAttributes(), nullptr);
    EXPECT_NE(made->GetLightAttributes(), nullptr);
    EXPECT_EQ(made->GetActivationDistanceIn(), 12.0f);
    EXPECT_NE(made->GetFlags() & kObjectNotReflected, 0u);
    EXPECT_EQ(made->GetTransform().scale.y, 3.0f);
    // Parts attached to the default object, like this controller, are present on the new object as
    // well.
    EXPECT_NE(made->GetNAVController(), nullptr);
    // The link holds a reference; the default object stays the model's.
    EXPECT_EQ(made->GetModel(), model);
    EXPECT_EQ(model->GetRefCount(), 2);
    EXPECT_EQ(source->GetModel(), model);
    made->Release();
    // Releasing the object also gives back the reference that its model link held.
    EXPECT_EQ(model->GetRefCount(), 1);
    model->Release();
}
