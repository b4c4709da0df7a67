// The resource factory: shared loads and reloads, temporaries, refusals, load folders, the registry's
// pointer checks, background lists, the dump's exact lines and the kind table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "ResourceTestSupport.h"

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;
using ResourceTestSupport::ResourceFixture;
using ResourceTestSupport::TestResource;

namespace {

// Adds a mesh file writer to the shared fixture. The tests put files in the fixture's folder, ask
// `factory` for them by kind and name, and read the reference counts, the counters of TestResource
// and the recorded log to see what was loaded, shared or destroyed. A test that gets a resource
// holds a reference and has to release it before it ends.
class ResourceFactoryTest : public ResourceFixture {
protected:
    // A mesh file with value and label in the current format.
    void WriteMeshFile(const std::string& name, uint32_t value) {
        // The payload is a 4-byte value followed by a 4-byte label length. With value 5 the bytes
        // after the header are 05 00 00 00 00 00 00 00 on a little-endian host, the order in which
        // the loader reads them.
        std::string bytes = Header("NcX", TestResource::kVersion);
        bytes.append(reinterpret_cast<const char*>(&value), 4);
        // The explicit length of 4 is needed: built from the literal alone, the string would stop
        // at the first zero byte and append nothing. Four zero bytes mean a label of length 0.
        bytes.append(std::string("\x00\x00\x00\x00", 4));
        WriteMesh(name, bytes);
    }
};

// Lets expected log texts be written as a braced list. Inside EXPECT_EQ such a list needs
// parentheses around it when it has several entries, or the macro would split it at the commas.
typedef std::vector<std::string> Lines;

}  // namespace

TEST_F(ResourceFactoryTest, TwoGetsLoadOnceAndTheLastReleaseUnloads) {
    WriteMeshFile("Hero", 5);
    TestResource* first = GetMesh("Hero");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->HasFlag(kResourceFlagLoaded));
    EXPECT_TRUE(first->HasFlag(kResourceFlagNamed));
    // The second get finds the registered object, so it returns the same pointer, raises the count
    // from 1 to 2 and leaves the load counter at 1.
    TestResource* second = GetMesh("Hero");
    EXPECT_EQ(second, first);
    EXPECT_EQ(TestResource::LoadCount(), 1);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    // FindResource takes no reference: the count is 2 before this call, and the first Release
    // below still returns 1.
    EXPECT_EQ(factory.FindResource(kResourceTypeMesh, String("Hero")), first);
    EXPECT_EQ(factory.GetPersistentResourceCount(), 1u);
    // Names are compared byte for byte.
    EXPECT_FALSE(factory.IsResourceLoaded(kResourceTypeMesh, String("hero")));
    // The kind is part of the key, so a mesh does not answer for a texture of the same name.
    EXPECT_FALSE(factory.IsResourceLoaded(kResourceTypeTexture, String("Hero")));

    // Release returns the references that remain. Going from 2 to 1 keeps the entry; going from 1
    // to 0 destroys the object and takes its name out of the table, after which neither pointer
    // may be used.
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_TRUE(factory.IsResourceLoaded(kResourceTypeMesh, String("Hero")));
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(TestResource::LiveCount(), 0);
    EXPECT_FALSE(factory.IsResourceLoaded(kResourceTypeMesh, String("Hero")));
    EXPECT_EQ(factory.GetPersistentResourceCount(), 0u);

    // With the entry gone the name is read from the file again, hence a load count of 2 and the
    // value 5 from the file.
    TestResource* again = GetMesh("Hero");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TestResource::LoadCount(), 2);
    EXPECT_EQ(again->value, 5u);
    again->Release();
}

TEST_F(ResourceFactoryTest, TemporariesAreNumberedAcrossKindsAndFoundOnlyAsTheirOwnKind) {
    // One counter numbers the temporaries of all three kinds, so the names run 0, 1, 2 instead of
    // starting at 0 for each kind.
    Resource* texture = factory.CreateTemporaryResource(kResourceTypeTexture);
    Resource* mesh = factory.CreateTemporaryResource(kResourceTypeMesh);
    Resource* model = factory.CreateTemporaryResource(kResourceTypeAIModel);
    ASSERT_TRUE(texture != nullptr && mesh != nullptr && model != nullptr);
    EXPECT_EQ(std::string(texture->GetName().GetBuffer()), "Temporary resource 0");
    EXPECT_EQ(std::string(mesh->GetName().GetBuffer()), "Temporary resource 1");
    EXPECT_EQ(std::string(model->GetName().GetBuffer()), "Temporary resource 2");
    // A temporary has a name to look it up by, but it does not carry the named flag and is counted
    // apart from the persistent resources.
    EXPECT_FALSE(texture->HasFlag(kResourceFlagNamed));
    EXPECT_EQ(factory.GetTemporaryResourceCount(), 3u);
    EXPECT_EQ(factory.GetPersistentResourceCount(), 0u);

    // The texture's own kind finds it and adds a reference.
    Resource* found = factory.GetResource(kResourceTypeTexture, String("Temporary resource 0"));
    EXPECT_EQ(found, texture);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    // Gives back the reference that the get added; the one from the creation is held until the end
    // of the test.
    found->Release();

    // As a mesh it is not found: the factory tries the file and fails.
    {
        LogRecorder log;
        EXPECT_FALSE(factory.IsResourceLoaded(kResourceTypeMesh, String("Temporary resource 0")));
        EXPECT_EQ(factory.GetResource(kResourceTypeMesh, String("Temporary resource 0")), nullptr);
        // The counter counts attempts, not successes: this load failed and still raised it to 1,
        // while creating the three temporaries did not touch it.
        EXPECT_EQ(TestResource::LoadCount(), 1);
        // Looks at the last warning because the failed open has already logged its own before it.
        EXPECT_EQ(log.Warnings().back(), "Could not load resource 'Temporary resource 0'");
    }

    // A destroyed temporary leaves its array; the others keep their order and the counter goes on.
    mesh->Release();
    // Number 1 is gone and two temporaries remain, yet the next one is called 3: the number comes
    // from the running counter and not from the array size, which would have given a name already
    // in use.
    EXPECT_EQ(factory.GetTemporaryResourceCount(), 2u);
    Resource* next = factory.CreateTemporaryResource(kResourceTypeMesh);
    EXPECT_EQ(std::string(next->GetName().GetBuffer()), "Temporary resource 3");
    next->Release();
    texture->Release();
    model->Release();
    EXPECT_EQ(factory.GetTemporaryResourceCount(), 0u);
}

// A stop request blocks new loads, not the sharing of what is already registered: 'Hero' is handed
// out with one more reference, while 'Other' is refused although its file exists.
TEST_F(ResourceFactoryTest, LoadsAreRefusedAfterShutdownIsRequestedButRegisteredResourcesAreStillShared) {
    WriteMeshFile("Hero", 1);
    WriteMeshFile("Other", 2);
    TestResource* hero = GetMesh("Hero");
    ASSERT_NE(hero, nullptr);
    Kernel::GetInstance()->RequestShutdown();
    LogRecorder log;
    EXPECT_EQ(GetMesh("Hero"), hero);
    EXPECT_EQ(hero->GetReferenceCount(), 2u);
    EXPECT_EQ(GetMesh("Other"), nullptr);
    EXPECT_EQ(factory.LoadResource(kResourceTypeMesh, String("Other")), nullptr);
    // The kernel is a shared instance that the test does not own, so the request is taken back
    // here. The checks since RequestShutdown are EXPECTs, which go on after a failure, so this
    // line is still reached when one of them fails.
    Kernel::GetInstance()->ResetStoppingForTests();
    // The get of 'Other' logs two lines, the cancelled load and then its own failure. The direct
    // LoadResource logs just the cancellation, so the "Could not load" line comes from the get.
    EXPECT_EQ(log.Warnings(), (Lines{"Cancelled resource loading because engine will shutdown",
                                     "Could not load resource 'Other'",
                                     "Cancelled resource loading because engine will shutdown"}));
    // The refusal comes before a resource starts to load, so 'Hero' is the one load counted.
    EXPECT_EQ(TestResource::LoadCount(), 1);
    // Two releases, one for each successful get of 'Hero'.
    hero->Release();
    hero->Release();
}

TEST_F(ResourceFactoryTest, RefusedLoadsLeaveNoTraceAndQuietGetsLogOnlyTheEmptyName) {
    // The warning quotes the full path that was tried: the root, then Resources/, the folder of
    // the kind, the name and the default extension.
    const std::string missingPath = folder.Root() + "/Resources/Meshes/Missing.msh";
    {
        LogRecorder log;
        EXPECT_EQ(GetMesh("Missing"), nullptr);
        EXPECT_EQ(log.Warnings(), (Lines{"Cannot open resource file '" + missingPath + "' for load",
                                         "Could not load resource 'Missing'"}));
        for (const LogRecorder::Line& line : log.Get()) EXPECT_EQ(line.category, kLogCategoryLoadSave);
    }
    // The object made for the failed load is destroyed and was not left in the name table, so a
    // later get tries the file again.
    EXPECT_EQ(factory.GetPersistentResourceCount(), 0u);
    EXPECT_EQ(TestResource::LiveCount(), 0);
    {
        LogRecorder log;
        // The second argument asks for a quiet get. The missing file and the unsafe name then give
        // null without a word, and the empty name still logs one line, worded differently from
        // that of LoadResource below.
        EXPECT_EQ(GetMesh("Missing", true), nullptr);
        EXPECT_EQ(GetMesh("../Escape", true), nullptr);
        EXPECT_EQ(GetMesh("", true), nullptr);
        EXPECT_EQ(log.Warnings(), Lines{"Bad resource file name"});
    }
    {
        LogRecorder log;
        // Each of the six calls that follow logs one warning, so the expected list reads in call
        // order: empty name, kind none, empty name, then three failures to make an object.
        EXPECT_EQ(factory.LoadResource(kResourceTypeMesh, String()), nullptr);
        EXPECT_EQ(factory.LoadResource(kResourceTypeNone, String("Hero")), nullptr);
        EXPECT_EQ(factory.CreateResource(kResourceTypeMesh, String()), nullptr);
        // Code 7 lies within the range of kinds but has no creator, so it ends with the same
        // warning as a code past the end and as an allocation that fails.
        EXPECT_EQ(factory.NewResource(7), nullptr);
        EXPECT_EQ(factory.NewResource(kResourceTypeCount), nullptr);  // past the last kind: no creator
        // Kept directly in front of the call it is meant for, because the failure falls on
        // whichever allocation comes next.
        Memory::FailNextAllocations(1);
        EXPECT_EQ(factory.CreateTemporaryResource(kResourceTypeMesh), nullptr);
        EXPECT_EQ(log.Warnings(), (Lines{"Bad resource file name: ''",
                                         "Could not load resource : unknown file extension",
                                         "Bad resource file name: ''", "Cannot allocate memory for a resource",
                                         "Cannot allocate memory for a resource",
                                         "Cannot allocate memory for a resource"}));
    }
    // A name that would leave the data folder is refused before any resource is made.
    LogRecorder log;
    EXPECT_EQ(GetMesh("../../etc/Hero"), nullptr);
    ASSERT_EQ(log.Warnings().size(), 2u);
    EXPECT_NE(log.Warnings()[0].find("'../../etc/Hero'"), std::string::npos);
    // The two attempts are the loud and the quiet get of 'Missing'. The empty names, the unsafe
    // names and the kind none did not get as far as a load.
    EXPECT_EQ(TestResource::LoadCount(), 2);
}

// The folder part of a name becomes the kernel's current load folder while that resource loads,
// and the previous one comes back afterwards. TestResource notes the folder it sees at each load,
// which is how the test can look inside.
TEST_F(ResourceFactoryTest, TheNameFolderIsTheLoadFolderDuringTheLoadOnly) {
    Kernel* kernel = Kernel::GetInstance();
    ASSERT_TRUE(folder.MakeFolder("Sub"));
    ASSERT_TRUE(folder.MakeFolder("Sub/Resources"));
    ASSERT_TRUE(folder.MakeFolder("Sub/Resources/Meshes"));
    // Eight zero bytes after the header make the smallest complete payload: value 0 and a label of
    // length 0.
    ASSERT_TRUE(folder.Write("Sub/Resources/Meshes/Hero.msh", Header("NcX", 2) + std::string(8, '\0')));
    // A folder is already current before the loads, so the test can tell a folder that was
    // replaced and restored from one that was simply cleared.
    ASSERT_TRUE(kernel->PushLoadFolder(String("Outer/")));

    TestResource* hero = GetMesh("Sub/Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(GetMesh("Sub/Missing", true), nullptr);
    EXPECT_EQ(GetMesh("Plain", true), nullptr);
    // One entry for each attempt, failed ones included. 'Plain' has no folder part and sees an
    // empty folder, not the outer one, so a name means the same file whatever load is under way.
    EXPECT_EQ(TestResource::LoadFolders(), (Lines{"Sub/", "Sub/", ""}));
    // The outer folder is back after one successful load and two failed ones, so the failure path
    // has to undo its push too.
    EXPECT_EQ(std::string(kernel->GetCurrentLoadFolder().GetBuffer()), "Outer/");
    kernel->PopLoadFolder();
    EXPECT_TRUE(kernel->GetCurrentLoadFolder().IsEmpty());
    hero->Release();
}

TEST_F(ResourceFactoryTest, AnEntryLeavesTheNameTableOnlyWithTheResourceItHolds) {
    Resource* registered = factory.CreateResource(kResourceTypeMesh, String("Hero"));
    // Same name, not registered: its death must not remove the first one's entry.
    Resource* unregistered = factory.CreateResource(kResourceTypeMesh, String("Hero"), false);
    // Same name through the registering form: the table keeps the first.
    Resource* duplicate = factory.CreateResource(kResourceTypeMesh, String("Hero"));
    ASSERT_TRUE(registered != nullptr && unregistered != nullptr && duplicate != nullptr);
    // The named flag is set even when registration is declined, so the flag does not prove that
    // the object holds the table entry.
    EXPECT_TRUE(unregistered->HasFlag(kResourceFlagNamed));
    unregistered->Release();
    duplicate->Release();
    // Two objects called 'Hero' have died by now. Removal therefore has to compare the pointer in
    // the entry with the dying object; by name alone the first release would have dropped the
    // entry of `registered`.
    EXPECT_EQ(factory.FindResource(kResourceTypeMesh, String("Hero")), registered);

    // A direct load of a registered name loads a second object that cannot take the entry.
    WriteMeshFile("Hero", 3);
    // LoadResource does not look for a registered object first, unlike a get, so this reference
    // belongs to a separate object with its own lifetime.
    Resource* loaded = factory.LoadResource(kResourceTypeMesh, String("Hero"));
    ASSERT_NE(loaded, nullptr);
    loaded->Release();
    EXPECT_EQ(factory.FindResource(kResourceTypeMesh, String("Hero")), registered);
    EXPECT_EQ(factory.GetPersistentResourceCount(), 1u);
    registered->Release();
    EXPECT_EQ(factory.GetPersistentResourceCount(), 0u);
}

TEST_F(ResourceFactoryTest, PendingLoadsAndDeferredUpdatesCompleteAllThatEndedAtOnce) {
    TestResource* a = static_cast<TestResource*>(factory.CreateTemporaryResource(kResourceTypeMesh));
    TestResource* b = static_cast<TestResource*>(factory.CreateTemporaryResource(kResourceTypeMesh));
    TestResource* c = static_cast<TestResource*>(factory.CreateTemporaryResource(kResourceTypeMesh));
    // The return value is the number of resources still pending, 0 for an empty list.
    EXPECT_EQ(factory.UpdatePendingResources(), 0u);
    factory.AddPendingResource(a);
    factory.AddPendingResource(b);
    factory.AddPendingResource(c);
    // The list holds a reference to what it lists. Adding `a` twice makes one entry and one
    // reference, so its count is 2 and not 3.
    factory.AddPendingResource(a);  // already listed
    EXPECT_EQ(a->GetReferenceCount(), 2u);
    EXPECT_TRUE(a->HasFlag(kResourceFlagPending));

    // Every load that has ended completes in one call; the others are each asked once.
    b->isBackgroundDone = true;
    // `b` and `c` are neighbours in the list. A loop that removed `b` and stepped on by index
    // would pass over `c`, which the single poll expected of `c` would show.
    c->isBackgroundDone = true;
    // Three were listed and two complete, so 1 remains. Completion gives back the list's reference
    // and clears the pending flag.
    EXPECT_EQ(factory.UpdatePendingResources(), 1u);
    EXPECT_EQ(b->GetReferenceCount(), 1u);
    EXPECT_EQ(c->GetReferenceCount(), 1u);
    EXPECT_EQ(c->finishPolls, 1);
    EXPECT_FALSE(c->HasFlag(kResourceFlagPending));
    EXPECT_EQ(factory.UpdatePendingResources(), 1u);
    // `a` was asked in both updates. `c` stays at one poll because it left the list in the first.
    EXPECT_EQ(a->finishPolls, 2);
    EXPECT_EQ(c->finishPolls, 1);
    factory.RemovePendingResource(a);
    // Removing a resource that is no longer listed does nothing. A second release here would take
    // the count from 1 to 0 and destroy an object the test still uses.
    factory.RemovePendingResource(a);
    EXPECT_EQ(a->GetReferenceCount(), 1u);
    EXPECT_FALSE(a->HasFlag(kResourceFlagPending));
    EXPECT_EQ(factory.UpdatePendingResources(), 0u);
    // Listed again once it has left.
    factory.AddPendingResource(a);
    EXPECT_EQ(a->GetReferenceCount(), 2u);
    factory.RemovePendingResource(a);

    // The deferred list follows the same reference rule with its own done flag and poll counter.
    // This time the two finished entries stand at the front and the unfinished one behind them.
    factory.AddDeferredResource(a);
    factory.AddDeferredResource(b);
    factory.AddDeferredResource(c);
    a->isDeferredDone = true;
    b->isDeferredDone = true;
    factory.UpdateDeferredResources();
    EXPECT_EQ(a->GetReferenceCount(), 1u);
    EXPECT_EQ(b->GetReferenceCount(), 1u);
    EXPECT_EQ(c->GetReferenceCount(), 2u);
    factory.UpdateDeferredResources();
    // `c` is asked once in each update until it is removed, while `a` is not asked again after it
    // has finished.
    EXPECT_EQ(c->deferredPolls, 2);
    EXPECT_EQ(a->deferredPolls, 1);
    factory.RemoveDeferredResource(c);
    EXPECT_EQ(c->GetReferenceCount(), 1u);

    // The list's reference keeps a resource alive after its holder lets go.
    factory.AddPendingResource(c);
    // Leaves the list as the sole holder of `c`. Its background flag is still true from above, so
    // the next update completes it, drops the last reference and takes the live count from 3 to 2.
    c->Release();
    EXPECT_EQ(TestResource::LiveCount(), 3);
    EXPECT_EQ(factory.UpdatePendingResources(), 0u);
    EXPECT_EQ(TestResource::LiveCount(), 2);
    a->Release();
    b->Release();
}

TEST_F(ResourceFactoryTest, DumpLinesAreExact) {
    const std::string rule(56, '=');
    {
        LogRecorder log;
        factory.Dump();
        // With nothing registered the frame remains: rule, title, rule, then the rule that ends
        // the list and the one that ends the totals.
        ASSERT_EQ(log.Get().size(), 5u);
        EXPECT_EQ(log.Get()[1].text, "Dumping Resource Factory :");
        for (size_t i : {0, 2, 3, 4}) EXPECT_EQ(log.Get()[i].text, rule);
    }
    WriteMeshFile("Hero", 1);
    TestResource* hero = GetMesh("Hero");
    // A second reference to the same object, which the dump shows as ref:2 on one line and counts
    // once in the total.
    Resource* held = GetMesh("Hero");
    Resource* arm = factory.CreateResource(kResourceTypeMesh, String("Sub/Arm"));
    Resource* texture = factory.CreateTemporaryResource(kResourceTypeTexture);
    Resource* tempMesh = factory.CreateTemporaryResource(kResourceTypeMesh);
    // The folder column is 16 characters wide and slashes are printed as colons. 'Meshes:' is
    // padded with 9 spaces, while this folder takes 27 characters and must come out neither cut
    // nor padded.
    factory.SetTypeFolder(kResourceTypeTexture, String("A/Very/Long/Texture/Folder/"));

    LogRecorder log;
    factory.Dump();
    Lines texts;
    // The line numbers run on from the temporaries into the name table, 000 to 003. The mesh total
    // of 3 is one temporary plus 'Hero' and 'Sub/Arm', and kinds with no resource get no total
    // line.
    for (const LogRecorder::Line& line : log.Get()) {
        EXPECT_EQ(line.level, 'M');
        EXPECT_EQ(line.category, kLogCategoryDebug);
        texts.push_back(line.text);
    }
    // Temporaries first, then the name table in its order (shorter names first).
    EXPECT_EQ(texts, (Lines{rule, "Dumping Resource Factory :", rule,
                            "    [000] A:Very:Long:Texture:Folder:'Temporary resource 0' (ref:1)",
                            "    [001] Meshes:         'Temporary resource 1' (ref:1)",
                            "    [002] Meshes:         'Hero' (ref:2)",
                            "    [003] Meshes:         'Sub/Arm' (ref:1)", rule,
                            "Total A:Very:Long:Texture:Folder:1", "Total Meshes:         3", rule}));
    held->Release();
    hero->Release();
    arm->Release();
    texture->Release();
    tempMesh->Release();
}

TEST_F(ResourceFactoryTest, ReleaseAllResourcesReleasesEachRegisteredResourceOnce) {
    // The returned pointers are dropped on purpose: the reference from the creation is the one
    // that ReleaseAllResources gives up.
    factory.CreateTemporaryResource(kResourceTypeMesh);
    factory.CreateTemporaryResource(kResourceTypeTexture);
    factory.CreateResource(kResourceTypeMesh, String("A"));
    Resource* kept = factory.CreateResource(kResourceTypeMesh, String("B"));
    // 'B' goes into the call with two references and comes out with one, so it stays alive while
    // the other three are destroyed.
    kept->AddRef();
    factory.ReleaseAllResources();
    EXPECT_EQ(TestResource::LiveCount(), 1);
    EXPECT_EQ(kept->GetReferenceCount(), 1u);
    // Both lists are empty although 'B' still lives, so its last release has to work without a
    // table entry.
    EXPECT_EQ(factory.GetPersistentResourceCount() + factory.GetTemporaryResourceCount(), 0u);
    kept->Release();
}

TEST_F(ResourceFactoryTest, CopiesGoThroughTheModelsOwnCopyOrTheFileCopy) {
    // The same name as source and target gives null; there is nothing to copy.
    EXPECT_EQ(factory.CopyResource(kResourceTypeMesh, String("Hero"), String("Hero")), nullptr);
    WriteMeshFile("Hero", 4);
    {
        // The file copy is not available on this platform.
        LogRecorder log;
        EXPECT_EQ(factory.CopyResource(kResourceTypeMesh, String("Hero"), String("Copy")), nullptr);
        // The missing file copy is silent, whereas the unsafe target name below is refused with
        // one warning.
        EXPECT_TRUE(log.Warnings().empty());
        EXPECT_EQ(factory.CopyResource(kResourceTypeMesh, String("Hero"), String("../Copy")), nullptr);
        EXPECT_EQ(log.Warnings().size(), 1u);
    }
    ASSERT_TRUE(folder.Write("Resources/AIModels/Brain.aim", Header("NcX", 2) + std::string(8, '\0')));
    TestResource* brain = static_cast<TestResource*>(factory.GetResource(kResourceTypeAIModel, String("Brain")));
    ASSERT_NE(brain, nullptr);
    // The file holds the value 0 and the loaded object now holds 11, so a copy with 11 can only
    // have come from the object in memory.
    brain->value = 11;
    brain->canCopy = true;
    Resource* copy = factory.CopyResource(kResourceTypeAIModel, String("Brain"), String("Brain2"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(brain->copiedAs, "Brain2");
    EXPECT_EQ(static_cast<TestResource*>(copy)->value, 11u);
    // Whatever reference the copy took on the source has been given back. The copy itself belongs
    // to the caller, who releases it.
    EXPECT_EQ(brain->GetReferenceCount(), 1u);
    copy->Release();
    brain->Release();
}

TEST(ResourceKinds, FileNamesAndExtensionsMapToKinds) {
    ResourceFactory factory;
    LogRecorder log;
    // `isWarned` separates a malformed name from an unknown extension. 'a.b', '.msh' and 'Hero.ms'
    // do not fit the format and are warned about; 'Hero.gxt' and 'x.abc' fit it and quietly give
    // no kind.
    const struct {
        const char* fileName;
        uint32_t type;
        bool isWarned;
    } names[] = {
        {"Hero.TGA", kResourceTypeTexture, false}, {"Hero.gxt", kResourceTypeNone, false},
        {"a.b", kResourceTypeNone, true},          {".msh", kResourceTypeNone, true},
        {"Hero.ms", kResourceTypeNone, true},      {"Hero.MSH", kResourceTypeMesh, false},
        {"x.lub", kResourceTypeScript, false},     {"x.pmp", kResourceTypePixelMap, false},
        {"x.ogg", kResourceTypeMovie, false},      {"x.abc", kResourceTypeNone, false},
    };
    for (const auto& c : names) {
        // Cleared for each case, so the warnings compared below belong to this name alone.
        log.Clear();
        EXPECT_EQ(ResourceFactory::GetTypeFromFileName(String(c.fileName)), c.type) << c.fileName;
        if (c.isWarned) {
            EXPECT_EQ(log.Warnings(), Lines{"Invalid file name ( '" + std::string(c.fileName) +
                                            "' ) : format must be 'filename.ext'"});
        } else {
            EXPECT_TRUE(log.Warnings().empty()) << c.fileName;
        }
    }
    log.Clear();
    // Unlike the look-up by file name, this one does not fold case: 'TGA' gives no kind here,
    // though 'Hero.TGA' is a texture above. It is silent because the length is right; 'mesh' with
    // its four letters is warned about.
    EXPECT_EQ(ResourceFactory::GetTypeFromExtension(String("TGA")), kResourceTypeNone);
    EXPECT_EQ(ResourceFactory::GetTypeFromExtension(String("hud")), kResourceTypeHUD);
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(ResourceFactory::GetTypeFromExtension(String("mesh")), kResourceTypeNone);
    EXPECT_EQ(log.Warnings(), Lines{"Invalid file extension ( 'mesh' )"});

    // Every kind's folder and extensions, and the codes without a kind.
    const char* folders[] = {"Textures/", "Meshes/", "Materials/", "Fonts/", "Scripts/", "XML/", "",
                             "AIModels/", "AnimClips/", "AnimBanks/", "Skeletons/", "Sounds/", "Musics/",
                             "Particles/", "Cursors/", "Movies/", "TextureClips/", "SoundBanks/", "HUD/",
                             "Trails/", "TextureCubes/", "RenderMaps/", "HeightMaps/", "PixelMaps/"};
    // Kind codes start at 1 and the array at 0, hence type - 1. The array needs an entry for every
    // code up to kResourceTypeLast, so a new kind has to be added there too.
    for (uint32_t type = 1; type <= kResourceTypeLast; ++type) {
        EXPECT_EQ(std::string(factory.GetTypeFolder(type).GetBuffer()), folders[type - 1]) << type;
        // Nine extensions for code 1, two for code 5, none for code 7 and one for each of the
        // others.
        const uint32_t count = type == 1 ? 9 : (type == 5 ? 2 : (type == 7 ? 0 : 1));
        EXPECT_EQ(factory.GetTypeExtensionCount(type), count) << type;
        // Each kind's default extension names the kind back.
        if (type != 7) {
            EXPECT_EQ(ResourceFactory::GetTypeFromExtension(factory.GetTypeDefaultExtension(type)), type);
        }
    }
    log.Clear();
    EXPECT_EQ(std::string(factory.GetTypeFolder(30).GetBuffer()), "Unknown/");
    EXPECT_EQ(std::string(factory.GetTypeDefaultExtension(0).GetBuffer()), "xxx");
    factory.SetTypeFolder(7, String("Seven/"));
    factory.SetTypeFolder(25, String("Other/"));
    // One warning for each of the four calls above. Code 7 has a place in the table but cannot be
    // given a folder, so its folder is still empty below.
    EXPECT_EQ(log.Warnings(), Lines(4, "Unknown resource type"));
    for (const LogRecorder::Line& line : log.Get()) EXPECT_EQ(line.category, kLogCategoryNone);
    EXPECT_TRUE(factory.GetTypeFolder(7).IsEmpty());

    EXPECT_EQ(ResourceFactory::GetTypePreloadOrder(kResourceTypeHUD), 0u);
    EXPECT_EQ(ResourceFactory::GetTypePreloadOrder(kResourceTypeTexture), 22u);
    // Code 7 has an order of its own, 255, while codes outside the table give the largest 32-bit
    // value. Both lie above the orders of the two real kinds checked here.
    EXPECT_EQ(ResourceFactory::GetTypePreloadOrder(7), 255u);
    EXPECT_EQ(ResourceFactory::GetTypePreloadOrder(0), 0xFFFFFFFFu);
    EXPECT_EQ(ResourceFactory::GetTypePreloadOrder(25), 0xFFFFFFFFu);
    EXPECT_TRUE(ResourceFactory::CanTypeReferenceResources(kResourceTypeMesh));
    EXPECT_FALSE(ResourceFactory::CanTypeReferenceResources(kResourceTypeTexture));
    EXPECT_FALSE(ResourceFactory::CanTypeReferenceResources(0));
    // A code without a kind does not simply mean false: 7 and 40 answer true, and 0 answers false.
    EXPECT_TRUE(ResourceFactory::CanTypeReferenceResources(7));
    EXPECT_TRUE(ResourceFactory::CanTypeReferenceResources(40));
    // Runs past the last kind on purpose, so that codes 25 to 29 are shown to be not streamed
    // either.
    for (uint32_t type = 0; type < 30; ++type) {
        EXPECT_EQ(ResourceFactory::IsStreamedType(type), type == kResourceTypeMovie) << type;
    }
}
