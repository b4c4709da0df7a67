// The resource base: paths from names, the resource file header read and written byte for byte, the
// refusals of the opens, and dependency lists.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "ResourceTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;
using ResourceTestSupport::ResourceFixture;
using ResourceTestSupport::TestResource;

namespace {

// Gives the shared fixture a second name, so that these tests form their own suite. They write
// files by hand through the fixture, open them through a resource or the factory, and compare
// paths, bytes and warnings exactly.
class ResourceFiles : public ResourceFixture {};

// A FileManager double: it answers which paths its packs hold.
class PackPaths : public FileSourceProvider {
public:
    // The opens fail and the other members do nothing, so this double cannot supply data. What it
    // contributes is the answer of IsFileInPack.
    bool OpenLoadedFile(const String&, File&, uint32_t, uint32_t) override { return false; }
    bool OpenFileFromPack(String&, File&, uint32_t&, uint32_t, uint32_t) override { return false; }
    bool IsFileInPack(const String& path) override { return paths.count(path.GetBuffer()) > 0; }
    uint32_t GetStreamChunkSize() const override { return 0; }
    void AddStreamingFile(File&) override {}
    void RemoveStreamingFile(File&) override {}
    bool UnloadFile(const String&) override { return false; }
    bool KeepsDiskFiles() const override { return false; }
    bool SetFileData(const String&, uint32_t, const uint8_t*, bool) override { return false; }

    // Full paths, compared byte for byte. A test has to insert the path exactly as the resource
    // will build it.
    std::set<std::string> paths;
};

// A resource that is not in the factory's registry.
struct Unregistered {
    // Takes over the one reference that New returns. Setting the name does not register the
    // object, so several tests can use the same name without meeting in the factory.
    explicit Unregistered(uint32_t type, const char* name) : resource(TestResource::New(type)) {
        resource->SetName(String(name));
    }
    // Releasing in the destructor also covers a test that returns early from a failed ASSERT.
    ~Unregistered() { resource->Release(); }
    TestResource* resource;
};

using TestFixtures::Text;

}  // namespace

TEST_F(ResourceFiles, PathsPutTheNameFolderInFrontOfResourcesAndTheWholeNameInDefaultPaths) {
    // The paths are only built and compared here, not opened, so the home folder need not exist.
    Kernel::GetInstance()->SetHomePath(String("/data/"));
    struct Case {
        const char* name;
        const char* extension;
        // The name is split at its last slash: for 'A/B/Hero' the part 'A/B/' goes in front of
        // Resources/ and 'Hero' behind the folder of the kind.
        const char* loadPath;
        // The default path keeps the name whole behind the folder of the kind. It takes no
        // extension from the caller, so the 'xyz' case still ends in .msh.
        const char* defaultPath;
    };
    const Case cases[] = {
        {"Hero", nullptr, "/data/Resources/Meshes/Hero.msh", "/data/Resources/Meshes/Hero.msh"},
        {"Sub/Hero", nullptr, "/data/Sub/Resources/Meshes/Hero.msh", "/data/Resources/Meshes/Sub/Hero.msh"},
        {"A/B/Hero", "xyz", "/data/A/B/Resources/Meshes/Hero.xyz", "/data/Resources/Meshes/A/B/Hero.msh"},
        // A name ending in '/' has an empty last part: the whole name is used.
        {"Sub/", nullptr, "/data/Sub/Resources/Meshes/Sub/.msh", "/data/Resources/Meshes/Sub/.msh"},
    };
    for (const Case& c : cases) {
        Unregistered mesh(kResourceTypeMesh, c.name);
        // A null extension stands for the default one of the kind.
        EXPECT_EQ(Text(mesh.resource->GetFilePath(c.extension, false)), c.loadPath) << c.name;
        EXPECT_EQ(Text(mesh.resource->GetDefaultFilePath()), c.defaultPath) << c.name;
    }

    // A code without a kind: "Unknown/" and "xxx", each look-up warned about.
    LogRecorder log;
    Unregistered unknown(30, "Hero");
    EXPECT_EQ(Text(unknown.resource->GetFilePath(nullptr, false)), "/data/Resources/Unknown/Hero.xxx");
    // One warning for the folder and one for the extension. The recorder was started before the
    // object was made, so making and naming it with an unknown kind logs nothing.
    EXPECT_EQ(log.Warnings(), std::vector<std::string>(2, "Unknown resource type"));
}

TEST_F(ResourceFiles, AlternativeRootStandsOnlyWhereItHoldsTheFile) {
    const std::string home = folder.Root() + "/";
    const std::string alternative = folder.Root() + "/alt/";
    ASSERT_TRUE(folder.MakeFolder("alt"));
    ASSERT_TRUE(folder.MakeFolder("alt/Resources"));
    ASSERT_TRUE(folder.MakeFolder("alt/Resources/Meshes"));
    Kernel::GetInstance()->SetAlternativeRoot(String(alternative.c_str()));
    PackPaths packs;
    File::SetSourceProvider(&packs);

    Unregistered disk(kResourceTypeMesh, "OnDisk");
    Unregistered packed(kResourceTypeMesh, "InPack");
    Unregistered missing(kResourceTypeMesh, "Missing");
    // The content is irrelevant: the path is chosen by whether the file is there, and its header
    // is not read.
    ASSERT_TRUE(folder.Write("alt/Resources/Meshes/OnDisk.msh", "x"));
    packs.paths.insert(alternative + "Resources/Meshes/InPack.msh");

    EXPECT_EQ(Text(disk.resource->GetFilePath()), alternative + "Resources/Meshes/OnDisk.msh");
    EXPECT_EQ(Text(packed.resource->GetFilePath()), alternative + "Resources/Meshes/InPack.msh");
    // Found neither on disk nor in a pack under the alternative root, so the path falls back to
    // the home folder, whether or not a file exists there.
    EXPECT_EQ(Text(missing.resource->GetFilePath()), home + "Resources/Meshes/Missing.msh");
    // With true as second argument the alternative root is passed over, even though it holds this
    // file.
    EXPECT_EQ(Text(disk.resource->GetFilePath(nullptr, true)), home + "Resources/Meshes/OnDisk.msh");
    // `packs` is a local object, so the pointer to it has to be withdrawn before the test returns.
    File::SetSourceProvider(nullptr);
}

// Hand-written files in each flavour load, keep their flavour, and save back to the same bytes.
TEST_F(ResourceFiles, HeaderFixturesLoadAndSaveBackByteForByte) {
    // The value bytes all differ, so a wrong byte order would show: 04 03 02 01 reads as
    // 0x01020304. The label length 2 and 'ab' follow, which makes 4 + 4 + 2 = 10 bytes.
    const std::string payload = std::string("\x04\x03\x02\x01", 4) + std::string("\x02\x00\x00\x00", 4) + "ab";
    const struct {
        const char* magic;
        uint8_t flavour;
    } cases[] = {{"NcP", 1}, {"NcI", 2}, {"NcX", 3}};
    for (const auto& c : cases) {
        const std::string fixture = Header(c.magic, 2) + payload;
        // The header takes 8 bytes: a 4-byte length, the three letters and the version. The whole
        // fixture is 18 bytes.
        ASSERT_EQ(fixture.size(), Resource::kHeaderSize + 10);
        WriteMesh("Hero", fixture);
        TestResource* hero = GetMesh("Hero");
        ASSERT_NE(hero, nullptr) << c.magic;
        EXPECT_EQ(hero->GetFileFlavour(), c.flavour);
        EXPECT_EQ(hero->version, 2);
        EXPECT_EQ(hero->value, 0x01020304u);
        EXPECT_EQ(Text(hero->label), "ab");

        // Empties the file after the load, so that the bytes compared below can only have been
        // written by Save. The empty path passed to Save means the resource's own path.
        WriteMesh("Hero", "");
        ASSERT_TRUE(hero->Save(String()));
        EXPECT_EQ(ReadMesh("Hero"), fixture) << c.magic;
        // The next case uses the same name. Without this release its get would return the object
        // already loaded, with the flavour of the previous case.
        hero->Release();
    }
}

TEST_F(ResourceFiles, NewResourcesSaveWithTheKernelsDefaultFlavourAndReload) {
    const struct {
        int32_t defaultFlavour;
        const char* magic;
    } cases[] = {{3, "NcX"}, {1, "NcP"}, {2, "NcI"}, {9, "NcX"}};
    for (const auto& c : cases) {
        Kernel::GetInstance()->SetDefaultResourceFileFlavour(c.defaultFlavour);
        Resource* created = factory.CreateResource(kResourceTypeMesh, String("Made"));
        // The default goes back to 3 before the save, yet the case with 1 must still write 'NcP'.
        // So the flavour is fixed when the resource is created, not when it is saved. The value 9
        // is no known flavour and gives the same letters as 3.
        Kernel::GetInstance()->SetDefaultResourceFileFlavour(3);
        ASSERT_NE(created, nullptr);
        TestResource* made = static_cast<TestResource*>(created);
        made->value = 7;
        made->label = "hello";
        ASSERT_TRUE(made->Save(String()));
        // Frees the name, so that the get below reads the file instead of sharing this object.
        made->Release();
        // Value 7, then the label length 5, both as 4 little-endian bytes, then the letters
        // without a closing zero.
        EXPECT_EQ(ReadMesh("Made"),
                  Header(c.magic, 2) + std::string("\x07\x00\x00\x00\x05\x00\x00\x00", 8) + "hello");

        TestResource* loaded = GetMesh("Made");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->value, 7u);
        EXPECT_EQ(Text(loaded->label), "hello");
        loaded->Release();
    }
}

TEST_F(ResourceFiles, BadHeadersAreRefusedAndANewerVersionIsWarnedAboutButLoaded) {
    const std::string corrupted = "Trying to load corrupted resource file 'Hero'";
    // Each case breaks one thing: the length of the magic, its letters or their case, or the size
    // of the file. 'Length past the end' claims 0x7fffffff letters where 4 bytes follow, so the
    // length has to be checked before it is used.
    const struct {
        const char* what;
        std::string bytes;
        const char* warning;  // null: none
    } cases[] = {
        {"magic of 4 letters", std::string("\x04\x00\x00\x00NcXX\x02", 9) + std::string(10, '\0'), "corrupted"},
        {"magic in other case", Header("ncx", 2) + std::string(10, '\0'), "corrupted"},
        {"other magic", Header("ABC", 2) + std::string(10, '\0'), "corrupted"},
        {"no version byte", std::string("\x03\x00\x00\x00NcX", 7), "corrupted"},
        {"length past the end", std::string("\xff\xff\xff\x7fNcX\x02", 8), "corrupted"},
        {"empty content", std::string(), nullptr},
    };
    for (const auto& c : cases) {
        WriteMesh("Hero", c.bytes);
        // Made by hand and not by the factory, so that OpenForLoad can be called directly and the
        // state of `file` examined after the refusal.
        TestResource* hero = TestResource::New(kResourceTypeMesh);
        hero->SetName(String("Hero"));
        LogRecorder log;
        File file;
        uint8_t version = 0;
        EXPECT_FALSE(hero->OpenForLoad(file, version, TestResource::kVersion)) << c.what;
        // The table entry only tells whether a warning is due. The text is the same for every
        // corrupted case and stands in `corrupted`.
        if (c.warning != nullptr) {
            EXPECT_EQ(log.Warnings(), std::vector<std::string>{corrupted}) << c.what;
            EXPECT_TRUE(file.IsOpen()) << c.what;  // left for the caller to close
        } else {
            EXPECT_TRUE(log.Warnings().empty()) << c.what;
            EXPECT_FALSE(file.IsOpen()) << c.what;
        }
        file.Close();
        hero->Release();
    }

    // A corrupted file fails the factory's load, which leaves nothing behind.
    WriteMesh("Hero", Header("NcY", 2) + std::string(10, '\0'));
    {
        LogRecorder log;
        EXPECT_EQ(GetMesh("Hero"), nullptr);
        // The first line comes from the header check and the second from the get that gives up
        // because of it.
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{corrupted, "Could not load resource 'Hero'"}));
        EXPECT_FALSE(factory.IsResourceLoaded(kResourceTypeMesh, String("Hero")));
    }

    // Version 12 against the kind's 2: one warning, and the kind reads what it knows.
    WriteMesh("Hero", Header("NcX", 12) + std::string("\x09\x00\x00\x00\x01\x00\x00\x00z", 9));
    LogRecorder log;
    TestResource* hero = GetMesh("Hero");
    ASSERT_NE(hero, nullptr);
    // The resource is given the version found in the file, 12, not the one it supports, so a
    // loader can tell which format it is reading.
    EXPECT_EQ(hero->version, 12);
    EXPECT_EQ(hero->value, 9u);
    EXPECT_EQ(Text(hero->label), "z");
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{
                                  "Trying to load resource file 'Hero' which has been saved in a more recent format"});
    hero->Release();
}

TEST_F(ResourceFiles, OpensRefuseEmptyUnsafeAndUnsaveableResources) {
    const std::string home = folder.Root() + "/";
    TestResource* resource = TestResource::New(kResourceTypeMesh);
    File file;
    uint8_t version = 0;
    {
        LogRecorder log;
        EXPECT_FALSE(resource->OpenForLoad(file, version, 2));
        // Now both reasons to refuse a save apply, the empty name and the cleared flag. The
        // warning shows which one is tested first.
        resource->SetFlag(kResourceFlagSaveable, false);
        // The name is tested before the saveable flag.
        EXPECT_FALSE(resource->OpenForSave(file, 2, String()));
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Trying to load a resource file with an empty name",
                                                             "Trying to save a resource with no file name"}));
    }
    {
        resource->SetName(String("Hero"));
        LogRecorder log;
        EXPECT_FALSE(resource->OpenForSave(file, 2, String()));
        EXPECT_FALSE(resource->OpenFileForSave(file, false, String()));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>(2, "Trying to save a resource that cannot be saved"));
    }
    {
        // A missing file names the path it tried.
        LogRecorder log;
        // The extension given by the caller replaces the default one, also in the path that the
        // warning quotes.
        EXPECT_FALSE(resource->OpenFile(file, true, "bin"));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Cannot open resource file '" + home +
                                                           "Resources/Meshes/Hero.bin' for load"});
    }
    {
        // A file of 0 bytes opens, holds nothing and is refused without a message (the header reader's
        // refusal is among the bad headers).
        ASSERT_TRUE(folder.Write("Resources/Meshes/Hero.bin", ""));
        LogRecorder log;
        EXPECT_FALSE(resource->OpenFile(file, true, "bin"));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(log.Warnings().empty());
    }
    // Names that would leave the data folder: refused, nothing written or read outside.
    resource->SetFlag(kResourceFlagSaveable, true);
    // This is where '../../Outside' would lead from Resources/Meshes, so a name that got through
    // would find a valid file to load or overwrite.
    ASSERT_TRUE(folder.Write("Outside.msh", Header("NcX", 2) + std::string(8, '\0')));
    // The names cover climbing out, an absolute path, backslashes as separators and an empty path
    // part. Each of the three opens refuses with one warning of its own.
    for (const char* name : {"../../Outside", "/etc/passwd", "Sub\\..\\..\\Outside", "a//b"}) {
        resource->SetName(String(name));
        LogRecorder log;
        EXPECT_FALSE(resource->OpenForLoad(file, version, 2)) << name;
        EXPECT_FALSE(resource->OpenFile(file, true)) << name;
        EXPECT_FALSE(resource->OpenForSave(file, 2, String())) << name;
        EXPECT_FALSE(file.IsOpen()) << name;
        EXPECT_EQ(log.Warnings().size(), 3u) << name;
    }
    // The bytes are compared after the save attempts, to show that none of them touched the file.
    EXPECT_EQ(folder.Read("Outside.msh"), Header("NcX", 2) + std::string(8, '\0'));

    // A target path given by the caller is used as it stands.
    resource->SetName(String("Hero"));
    ASSERT_TRUE(resource->Save(String((home + "Elsewhere.bin").c_str())));
    // Compares the 8 header bytes alone; the payload is covered by the tests above.
    EXPECT_EQ(folder.Read("Elsewhere.bin").substr(0, 8), Header("NcX", 2));
    resource->Release();
}

TEST(ResourceRefArray, AddUniqueComparesKindAndNameBytesAndGrowsByTheArrayRule) {
    ResourceRefArray list;
    // An entry is a duplicate when both kind and name match. Another kind or another letter case
    // makes a new one.
    EXPECT_TRUE(list.AddUnique(ResourceRef(2, String("Hero"))));
    EXPECT_FALSE(list.AddUnique(ResourceRef(2, String("Hero"))));
    EXPECT_TRUE(list.AddUnique(ResourceRef(3, String("Hero"))));
    EXPECT_TRUE(list.AddUnique(ResourceRef(2, String("hero"))));
    EXPECT_TRUE(list.AddUnique(ResourceRef(2, String())));
    // A default-made name and one made from "" have the same bytes, so this counts as a duplicate.
    EXPECT_FALSE(list.AddUnique(ResourceRef(2, String(""))));
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetCapacity(), 4u);
    // Four entries fill the capacity of 4, and the fifth doubles it to 8. The refused duplicates
    // took no slot, so index 1 holds the second accepted entry, kind 3.
    EXPECT_TRUE(list.AddUnique(ResourceRef(2, String("Fifth"))));
    EXPECT_EQ(list.GetCapacity(), 8u);
    EXPECT_EQ(Text(list[1].name), "Hero");
    EXPECT_EQ(list[1].type, 3);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCapacity(), 0u);
    // Clear has already given up the storage, so there is nothing to free and the call returns
    // false. After one more entry it returns true and the capacity is 0 again.
    EXPECT_FALSE(list.FreeStorage(true));
    EXPECT_TRUE(list.AddUnique(ResourceRef(1, String("A"))));
    EXPECT_TRUE(list.FreeStorage(true));
    EXPECT_EQ(list.GetCapacity(), 0u);
}
