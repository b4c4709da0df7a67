// The scene file: hand-laid files of several versions read per the section table, the current version
// written back byte for byte, saves reloaded equal, identifiers that clash, paths, and cut or lying files.
#include <functional>

#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "SceneFileTestSupport.h"

namespace {

using namespace SceneFileTestSupport;
using SceneTestSupport::g_messages;
using SceneTestSupport::g_warnings;

// Most tests build file bytes with Lay(version, layout), read them into a scene with WriteAndRead,
// then check the scene, the captured log lines, or the bytes that SavedBytes gives back.
class SceneFileTest : public SceneFileFixture {};

TEST_F(SceneFileTest, AHandLaidCurrentFileLoadsAndSavesBackByteForByte) {
    // The first section lists what the scene holds: the background, then the sky box faces in search order.
    SceneLayout layout;
    // The order matters for the save at the end of the test: the byte comparison passes only if
    // the laid list has the order in which the save writes its references, background first.
    layout.references = {{1, "Back"},       {1, "Sky/Left"},  {1, "Sky/Right"}, {1, "Sky/Bottom"},
                         {1, "Sky/Top"},    {1, "Sky/Front"}, {1, "Sky/Back"}};
    const std::string laid = Lay(42, layout);
    ASSERT_TRUE(WriteAndRead(scene, laid));

    const Scene::Settings& s = scene->GetSettings();
    EXPECT_EQ(s.renderingThresholds[3], 0.025f);
    EXPECT_EQ(s.renderingThresholds[0], 0.3f);
    EXPECT_EQ(s.fogColor, 0x11223344u);
    EXPECT_EQ(s.fogFlags, 3u);
    EXPECT_EQ(s.colorLevels[1], 1.5f);  // R
    EXPECT_EQ(s.gammaCorrection, 2.2f);
    EXPECT_EQ(s.ambientOcclusionSampleCount, 24.0f);
    EXPECT_EQ(s.auxEffectParameters[6], 750.0f);
    EXPECT_EQ(s.shadowOption, 1u);
    EXPECT_EQ(s.backgroundTextureUVScale.y, 3.0f);
    EXPECT_EQ(NameOf(scene->GetBackgroundTexture()), "Back");
    // Each face name lands in its own slot whatever order the file lists them in.
    const std::pair<Scene::SkyBoxFace, const char*> faces[] = {
        {Scene::kSkyBoxLeft, "Sky/Left"},   {Scene::kSkyBoxBottom, "Sky/Bottom"}, {Scene::kSkyBoxFront, "Sky/Front"},
        {Scene::kSkyBoxRight, "Sky/Right"}, {Scene::kSkyBoxTop, "Sky/Top"},       {Scene::kSkyBoxBack, "Sky/Back"}};
    for (const auto& face : faces) EXPECT_EQ(NameOf(scene->GetSkyBoxMap(face.first)), face.second);
    EXPECT_EQ(scene->GetOceanSettings().gridSize, 64u);
    EXPECT_EQ(NameOf(scene->GetOceanFoamMap()), "Foam");
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    // The next identifier is one past the largest held: the file brings objects 1, 2 and 5, so 5 +
    // 1 = 6.
    EXPECT_EQ(scene->GetNextObjectID(), 6u);
    ASSERT_NE(scene->GetTaggedObject(String("Hero")), nullptr);
    // A tag is stored as a name with an object identifier, so it resolves only if object 1 was
    // read as well.
    EXPECT_EQ(scene->GetTaggedObject(String("Hero"))->GetID(), 1u);
    ASSERT_NE(scene->GetTerrain(), nullptr);
    EXPECT_EQ(scene->GetTerrain()->GetFlags(), 0x46u);
    EXPECT_EQ(scene->GetTerrain()->GetStoredSettings().settings[0], 512u);
    ASSERT_EQ(scene->GetSectorManager()->GetSectorCount(), 3u);
    EXPECT_EQ(scene->GetSectorManager()->GetSector(2).box.max.x, 0.0f);

    // This covers the fields with no check above: a value that was dropped, reordered or written
    // with another width would make the saved bytes differ from the laid ones.
    EXPECT_EQ(SavedBytes(scene), laid);
    EXPECT_TRUE(Logged(g_messages, "Saved scene 'World' ( 3 objects )"));
}

// Each case pairs a version with what a scene must hold after reading it. A field that the
// version's file lacks, or that its reader skips, must keep its default, so many of the checks
// expect a default and note the version that brings the field in.
TEST_F(SceneFileTest, OlderAndNewerVersionsReadTheSectionsTheirVersionHolds) {
    const struct {
        uint8_t version;
        std::function<void(Scene*)> check;
    } cases[] = {
        {0, [](Scene* s) {
             const Scene::Settings& t = s->GetSettings();
             EXPECT_EQ(t.fogDensity, 0.5f);
             EXPECT_EQ(t.fogColor, 0x11223344u);
             // The current file carries 3 here, as the first test shows. A 1 therefore means that
             // the default survived and nothing was read into the flags.
             EXPECT_EQ(t.fogFlags, 1u);  // from 21
             EXPECT_EQ(t.ambientColor, 0x808080FFu);
             EXPECT_EQ(s->GetObjectCount(), 3u);  // the old lists
             EXPECT_EQ(s->GetNextObjectID(), 6u);
             EXPECT_EQ(s->GetTerrain(), nullptr);
         }},
        {6, [](Scene* s) {
             const Scene::Settings& t = s->GetSettings();
             // The ambient colour is read by version 6, while the version 0 case above still
             // expects the default 0x808080FF.
             EXPECT_EQ(t.ambientColor, 0x55667788u);
             EXPECT_EQ(t.backgroundColor, 0x99AABBCCu);
             EXPECT_EQ(s->GetBackgroundTexture(), nullptr);  // named from 11
             EXPECT_EQ(t.shadowAmbientColor, 0x2468ACE0u);
             EXPECT_EQ(t.shadowOption, 0u);  // from 34
             EXPECT_EQ(s->GetObjectCount(), 3u);
             EXPECT_EQ(s->GetTagCount(), 0u);
             // The expected value is the same as in the current file, so here it stands for the
             // default and not for something read.
             EXPECT_EQ(t.renderingThresholds[3], 0.025f);  // untouched default: thresholds come at 10
         }},
        {24, [](Scene* s) {
             const Scene::Settings& t = s->GetSettings();
             EXPECT_EQ(t.renderingThresholds[1], 0.06f);
             EXPECT_EQ(t.perPixelLightingMinScreenSize, 0.03f);  // from 26
             EXPECT_EQ(t.bloomColoring, 0.4f);
             EXPECT_EQ(t.bloomMotionBlurFactor, 0.25f);  // from 25: the default stays
             EXPECT_EQ(t.ambientOcclusionIntensity, 0.0f);
             EXPECT_EQ(t.auxEffectIntensity, 0.0f);
             EXPECT_EQ(t.heightFogLevel, 2.5f);
             EXPECT_EQ(t.heightFogDensityFactor, 1.0f);  // from 38
             EXPECT_EQ(t.backgroundTextureUVScale.x, 2.0f);
             EXPECT_EQ(NameOf(s->GetSkyBoxMap(Scene::kSkyBoxTop)), "Sky/Top");
             EXPECT_EQ(s->GetOceanFoamMap(), nullptr);  // ocean from 31
             EXPECT_EQ(s->GetTagCount(), 2u);
             EXPECT_NE(s->GetTerrain(), nullptr);
         }},
        {40, [](Scene* s) {
             const Scene::Settings& t = s->GetSettings();
             // The ambient occlusion section is there but read from 41 on: the defaults stay.
             EXPECT_EQ(t.ambientOcclusionIntensity, 0.0f);
             EXPECT_EQ(t.ambientOcclusionSampleCount, 16.0f);
             EXPECT_EQ(t.ambientOcclusionRangeEnd, 1000.0f);
             EXPECT_EQ(t.auxEffectParameters[5], 700.0f);
             EXPECT_EQ(t.colorContrast, 0.25f);
             EXPECT_EQ(t.gammaCorrection, 1.0f);  // from 42
             EXPECT_EQ(t.bloomMotionBlurFactor, 0.3f);
             EXPECT_EQ(s->GetOceanSettings().flags, 1u);
             EXPECT_EQ(s->GetOceanSettings().depthAttenuationFactor, 4.0f);
         }},
        {43, [](Scene* s) {
             // A version above 42 is not refused: the reader warns and then reads the file by the
             // current layout, so the settings, objects and tags below still arrive.
             EXPECT_TRUE(Logged(g_warnings, "which has been saved in a more recent format..."));
             EXPECT_EQ(s->GetSettings().gammaCorrection, 2.2f);
             EXPECT_EQ(s->GetSettings().ambientOcclusionDistance, 50.0f);
             EXPECT_EQ(s->GetObjectCount(), 3u);
             EXPECT_EQ(s->GetTagCount(), 2u);
         }},
    };
    // Each version gets a scene of its own. Reading them all into one scene would leave values of
    // an earlier case behind, and the checks for untouched defaults would mean nothing.
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.version));
        g_warnings.clear();
        Scene* target = NewScene("Version" + std::to_string(test.version));
        ASSERT_TRUE(WriteAndRead(target, Lay(test.version)));
        // Of the versions listed, only 43 is above 42, so the warning must show up in that case
        // and be absent in the others.
        EXPECT_EQ(Logged(g_warnings, "more recent format"), test.version > 42);
        // A reader that expected a section the version does not hold would run past the end of the
        // data and log this warning.
        EXPECT_FALSE(Logged(g_warnings, "cut short"));
        test.check(target);
    }
}

TEST_F(SceneFileTest, ASavedSceneReloadsEqualLeavingRuntimeAndTransientObjectsOut) {
    // Sectors and the objects 1, 2 and 5 come from a file; the rest is added.
    ASSERT_TRUE(WriteAndRead(scene, Lay(42)));
    Object* camera = Make(kTypeCamera, 3);
    Object* group = Make(kTypeGroup, 4);
    Object* child = Make(kTypeDummy, 9);
    // The low bits repeat identifier 1, which the file already uses. The runtime bit makes it a
    // different identifier, so adding the object does not clash.
    Object* runtime = Make(kTypeDummy, Scene::kRuntimeIDBit | 1);
    Object* transient = Make(kTypeDummy, 12);
    // The flag is added to those already set, so the object's other flags stay as Make left them.
    transient->SetFlags(transient->GetFlags() | kObjectTransient);
    Adopt(group, child);
    // The child is left out of this list because it enters the scene with its group; the save
    // below counts it among the six objects.
    for (Object* object : {camera, group, runtime, transient}) ASSERT_TRUE(scene->AddObjectKeepID(object));
    scene->SetActiveCamera(camera);
    ASSERT_TRUE(scene->SetObjectTag(String("Eye"), 3));
    ASSERT_TRUE(scene->SetObjectTag(String("Box"), 4));
    // These values differ from those in the laid file, so the checks on the copy fail if a change
    // made after loading does not reach the saved bytes.
    scene->SetColorContrast(0.5f);
    scene->GetSettings().fogColor = 0x0A0B0C0Du;
    scene->GetOceanSettings().fresnelPower = 3.0f;
    ASSERT_TRUE(scene->CreateTerrain());
    scene->GetTerrain()->SetFlags(0x20);
    // This gives up the test's own references. The objects live on through the references held by
    // the scene, and the child through its group.
    for (Object* object : {camera, group, child, runtime, transient}) object->Release();

    // The six are 1, 2 and 5 from the file, then the camera 3, the group 4 and its child 9.
    const std::string first = SavedBytes(scene);
    // Held: the three read, camera, group, child, runtime, transient; saved: all but the last two.
    EXPECT_TRUE(Logged(g_messages, "Saved scene 'World' ( 6 objects )"));
    Scene* copy = NewScene("Copy");
    ASSERT_TRUE(WriteAndRead(copy, first));
    ASSERT_NE(copy->GetActiveCamera(), nullptr);
    EXPECT_EQ(copy->GetActiveCamera()->GetID(), 3u);
    EXPECT_EQ(copy->FindObject(Scene::kRuntimeIDBit | 1), nullptr);
    EXPECT_EQ(copy->FindObject(12), nullptr);
    // The copy has a different scene name, so the byte comparison at the end also shows that the
    // name is not part of the file.
    ASSERT_NE(copy->GetTaggedObject(String("Box")), nullptr);
    EXPECT_EQ(copy->GetTaggedObject(String("Box"))->GetID(), 4u);
    EXPECT_EQ(copy->GetSettings().colorContrast, 0.5f);
    EXPECT_EQ(copy->GetSettings().fogColor, 0x0A0B0C0Du);
    EXPECT_EQ(copy->GetOceanSettings().fresnelPower, 3.0f);
    ASSERT_NE(copy->GetTerrain(), nullptr);
    EXPECT_EQ(copy->GetTerrain()->GetFlags(), 0x20u);
    EXPECT_EQ(copy->GetSectorManager()->GetSectorCount(), 3u);
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) EXPECT_NE(copy->FindObject(id), nullptr) << id;
    // Everything the file holds comes back: written again it is the same file.
    EXPECT_EQ(SavedBytes(copy), first);
}

TEST_F(SceneFileTest, TheMagicGivesTheFlavourThatIsWrittenBack) {
    SceneLayout layout;
    layout.magic = "NcP";
    ASSERT_TRUE(WriteAndRead(scene, Lay(42, layout)));
    EXPECT_EQ(scene->GetFileFlavour(), 1u);
    // The magic takes seven bytes, the three letters and four more, and the version follows it.
    // The test of cut files relies on the same seven.
    EXPECT_EQ(SavedBytes(scene).substr(0, 7), TestFixtures::Str("NcP"));

    layout.magic = "NcZ";
    Scene* bad = NewScene("Bad");
    // With any other magic the read fails, and the warning names the path derived from the scene
    // name: "Bad" gives Scenes/Bad.scn.
    EXPECT_FALSE(WriteAndRead(bad, Lay(42, layout)));
    EXPECT_TRUE(Logged(g_warnings, "Trying to load scene file '" + folder.Path("Scenes/Bad.scn") +
                                       "' with a bad magic number"));
}

TEST_F(SceneFileTest, AClashingIdentifierGetsTheNextOneAfterEveryObjectIsRead) {
    SceneLayout layout;
    // Each pair is a type and an identifier. The largest identifier is 7, so new ones start at 8:
    // the second 7 becomes 8, the object with 0 becomes 9, and the next free one is 10. Waiting
    // until every object is read matters because a later object could own the number that an
    // earlier clash would otherwise take.
    layout.objects = {{0, 7}, {0, 7}, {0, 3}, {0, 0}};
    ASSERT_TRUE(WriteAndRead(scene, Lay(42, layout)));
    EXPECT_EQ(scene->GetObjectCount(), 4u);
    // The first 7 keeps its identifier; the second and the one without take 8 and 9.
    ASSERT_NE(scene->FindObject(8), nullptr);
    ASSERT_NE(scene->FindObject(9), nullptr);
    // The quotes are empty because the laid objects have no name; the identifier is logged as
    // eight hexadecimal digits.
    EXPECT_TRUE(Logged(g_warnings, "Changed ID of object '' to 0x00000008"));
    EXPECT_TRUE(Logged(g_warnings, "Changed ID of object '' to 0x00000009"));
    EXPECT_EQ(scene->GetNextObjectID(), 10u);

    // The old lists log the change without the identifier.
    g_warnings.clear();
    Scene* old = NewScene("Old");
    ASSERT_TRUE(WriteAndRead(old, Lay(5, layout)));
    EXPECT_EQ(old->GetObjectCount(), 4u);
    EXPECT_TRUE(Logged(g_warnings, "Changed ID of object ''"));
}

TEST_F(SceneFileTest, AGroupWhoseChildClashesIsHeldOnceItsLaterChildrenRenumbered) {
    Object* held = Make(kTypeDummy, 5);
    ASSERT_TRUE(scene->AddObjectKeepID(held));
    // The scene keeps its own reference, so the pointer can still be compared further down.
    held->Release();
    // Read objects: a group 10 with children 11, 5 (taken) and 12, and a runtime object.
    Object* group = Make(kTypeGroup, 10);
    Object* children[3] = {Make(kTypeDummy, 11), Make(kTypeDummy, 5), Make(kTypeDummy, 12)};
    for (Object* child : children) {
        Adopt(group, child);
        child->Release();
    }
    Array<Object*> read;
    read.Add(group);
    // The group and child 11 enter unchanged. Child 5 meets the held object and gets 12, the
    // number after 11. That is the number the last child carried, so that child moves on to 13 and
    // the next free identifier is 14.
    scene->AddReadObjects(read);

    // Five is the held object, the group and its three children. A group entered a second time
    // when its clash is resolved would raise the count.
    EXPECT_EQ(scene->GetObjectCount(), 5u);
    EXPECT_EQ(scene->FindObject(10), group);
    EXPECT_EQ(scene->FindObject(11), children[0]);
    EXPECT_EQ(scene->FindObject(5), held);
    // The clashing child and the one after it take the identifiers after the largest: 12 and 13.
    EXPECT_EQ(scene->FindObject(12), children[1]);
    EXPECT_EQ(scene->FindObject(13), children[2]);
    EXPECT_EQ(scene->GetNextObjectID(), 14u);
    uint32_t groupEntries = 0;
    // The list itself is walked because a lookup by identifier would find the group just as well
    // if it were entered twice.
    for (uint32_t i = 0; i < scene->GetObjectCount(); ++i) groupEntries += scene->GetObjects().GetValueAt(i) == group;
    EXPECT_EQ(groupEntries, 1u);
    // Removing everything touches each object once (the sanitizers watch the rest).
    scene->RemoveAllObjects();
    EXPECT_EQ(scene->GetObjectCount(), 0u);
}

TEST_F(SceneFileTest, ANameWithAFolderIsReadFromThatFolderAndAnEscapingNameIsRefused) {
    ASSERT_TRUE(folder.MakeFolder("A"));
    ASSERT_TRUE(folder.MakeFolder("A/Scenes"));
    // The folder part of a scene name goes in front of the Scenes folder: "A/B" is read from
    // A/Scenes/B.scn, not from Scenes/A/B.scn.
    ASSERT_TRUE(folder.Write("A/Scenes/B.scn", Lay(42)));
    Scene* nested = NewScene("A/B");
    EXPECT_EQ(TestFixtures::Text(nested->GetFilePath()), folder.Path("A/Scenes/B.scn"));
    ASSERT_TRUE(Read(nested));
    EXPECT_EQ(nested->GetObjectCount(), 3u);
    // Its texture names are looked up under its folder first: "A/Back" is not there.
    EXPECT_EQ(nested->GetBackgroundTexture(), nullptr);
    EXPECT_TRUE(Logged(g_warnings, "Could not load texture"));

    // A readable file is put where Scenes/../B.scn would lead, so a reader that followed the name
    // there would succeed and the test would notice.
    ASSERT_TRUE(folder.Write("B.scn", Lay(42)));
    Scene* escaping = NewScene("../B");
    g_warnings.clear();
    EXPECT_FALSE(Read(escaping));
    EXPECT_TRUE(Logged(g_warnings, "'../B'"));
    // An empty path makes the save derive the file from the scene's name, so the same refusal has
    // to hold for writing.
    EXPECT_FALSE(escaping->Save(String()));
    EXPECT_FALSE(Logged(g_messages, "Saved scene '../B'"));
}

TEST_F(SceneFileTest, ASaveThatCannotBeWrittenAnswersFalseWithoutItsMessage) {
    // A folder already has the name of the target file, so the file cannot be opened for writing.
    ASSERT_TRUE(folder.MakeFolder("Taken.scn"));
    EXPECT_FALSE(scene->Save(String(folder.Path("Taken.scn").c_str())));
    EXPECT_FALSE(Logged(g_messages, "Saved scene"));
    Scene* unnamed = NewScene("");
    // The factory may refuse an empty name and give no scene; the save is checked only if there is
    // one.
    if (unnamed != nullptr) {
        EXPECT_FALSE(unnamed->Save(String()));
        EXPECT_TRUE(Logged(g_warnings, "Trying to save a scene file an empty file name"));
    }
}

TEST_F(SceneFileTest, ACutFileKeepsWhatWasReadAndACountBeyondTheDataReadsNoFurther) {
    const std::string whole = Lay(42);
    // The cut lies eight bytes before the first object record. Four of them stand directly ahead
    // of the record, as they do before the second one, and the other four are the object count,
    // which a case below replaces.
    const std::string objectsStart = whole.substr(0, whole.find(ObjectRecord(0, 1)) - 8);
    const struct {
        const char* what;
        std::string bytes;
        uint32_t objects;
    } cases[] = {
        {"in the header's version", whole.substr(0, 7), 0},
        {"in the fog", whole.substr(0, whole.find(TestFixtures::U32(0x11223344u)) + 2), 0},
        {"after the first object", whole.substr(0, whole.find(ObjectRecord(0, 2)) - 4), 1},
        {"in the second object", whole.substr(0, whole.find(ObjectRecord(0, 2)) + 20), 1},
        {"an object count beyond the data", objectsStart + TestFixtures::U32(0xFFFFFFFFu), 0},
        {"in the tags", whole.substr(0, whole.find(TestFixtures::Str("Hero")) + 3), 3},
        {"in the terrain", whole.substr(0, whole.find(TestFixtures::U32(0x01020304u)) + 1), 3},
    };
    uint32_t index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        g_warnings.clear();
        Scene* target = NewScene("Cut" + std::to_string(index++));
        const bool isRead = WriteAndRead(target, test.bytes);
        // Past the header a cut is not a failure: the read answers true, keeps what it got and
        // logs the warning. The cut in the header answers false without that warning, hence the
        // same flag in both checks.
        EXPECT_EQ(isRead, test.bytes.size() > 7);
        EXPECT_EQ(target->GetObjectCount(), test.objects);
        EXPECT_EQ(Logged(g_warnings, "is cut short"), isRead);
    }

    // A tag count far beyond the section's bytes reads the pairs that are there.
    SceneLayout layout;
    layout.tags = {{"Hero", 1}};
    std::string lying = Lay(42, layout);
    // The count stands in the four bytes before the first pair, and with a single tag that pair
    // starts with "Hero".
    const size_t count = lying.find(TestFixtures::Str("Hero")) - 4;
    lying.replace(count, 4, TestFixtures::U32(0x7FFFFFFFu));
    g_warnings.clear();
    Scene* target = NewScene("Lying");
    ASSERT_TRUE(WriteAndRead(target, lying));
    EXPECT_NE(target->GetTaggedObject(String("Hero")), nullptr);
    // The replaced count has the same width, so the section keeps its length and the file is
    // complete. Only the count is wrong, and stopping at the section's end is not reported as a
    // cut.
    EXPECT_FALSE(Logged(g_warnings, "is cut short"));
}

TEST_F(SceneFileTest, MutatedFilesLoadOrFailUnderTheSanitizers) {
    SceneLayout clashing;
    clashing.objects = {{0, 7}, {0, 7}, {kTypeCamera, 3}, {0, 0}};
    clashing.camera = 3;
    const std::string seeds[] = {Lay(42, clashing), Lay(6), Lay(31)};
    // A fixed start value gives the same ten thousand mutants on every run, so a failing round can
    // be repeated.
    uint32_t state = 2024;
    // A linear congruential generator modulo 2^32 has weak low bits, the lowest merely
    // alternating, so they are shifted out before callers take small remainders. The comma makes
    // the lambda update the state first and then return the shifted value.
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    Log::SetWarningCallback(nullptr);
    Log::SetMessageCallback(nullptr);
    // The file comes from memory through the open hook: ten thousand reads, no disk.
    static std::string served;
    // The lambda captures nothing and can use the bytes only because they are static. It fills the
    // file's buffer and reports the size, so no disk file is opened.
    File::SetOpenFileCallback(
        [](String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
            file.GetBuffer().Clear(false);
            totalSize = static_cast<uint32_t>(served.size());
            return file.GetBuffer().AddData(totalSize, reinterpret_cast<const uint8_t*>(served.data()));
        },
        nullptr);
    int withObjects = 0;
    for (int round = 0; round < 10000; ++round) {
        std::string bytes = seeds[round % 3];
        const uint32_t edits = 1 + next() % 4;
        for (uint32_t e = 0; e < edits; ++e) {
            const uint32_t at = next() % bytes.size();
            // The three edits overwrite a byte, cut the file at the position, or insert a byte,
            // which shifts everything behind it.
            switch (next() % 3) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1, static_cast<char>(next())); break;
            }
            // A cut at position 0 leaves nothing, and the next edit would then take a remainder by
            // zero.
            if (bytes.empty()) bytes = "N";
        }
        served = bytes;
        // Objects of the previous round must go first, or they would count towards the limit
        // below. The result of the read is ignored, since a mutant may load or fail.
        scene->Clear();
        Read(scene);
        // Four is the number of objects in the clashing seed; a damaged count must not yield more.
        ASSERT_LE(scene->GetObjectCount(), 4u) << round;
        withObjects += scene->GetObjectCount() != 0;
    }
    // The hook has to be removed, or later file opens would be served the last mutant.
    File::SetOpenFileCallback(nullptr, nullptr);
    EXPECT_GT(withObjects, 3000);  // most mutants keep part of their objects: the reads reached them
}

TEST_F(SceneFileTest, TheOceanSectionHoldsItsTwentyTwoFieldsAndOlderVersionsFewer) {
    // Without an ocean: field 1 is 0 and all 22 fields follow.
    const std::string path = folder.Path("Ocean.bin");
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 256));
        ASSERT_TRUE(scene->SaveOcean(file));
        ASSERT_TRUE(file.Close());
    }
    // The 22 fields take 25 writes, because the position's three floats and the wind's two values
    // each count as one field.
    FileBytes expected;
    expected.Begin().U8(0).F32(0.0f).F32(0.0f).F32(0.0f);
    // The default wind: twice 0.70710677, the float nearest the square root of one half (0x3F3504F3).
    U16(expected, 128).F32(1.0f).F32(2.0f).F32(4.0f).F32(0.2f).U32(0x3F3504F3u).U32(0x3F3504F3u);
    expected.U32(0xFFFFFF7Fu).U32(0x405060FFu).F32(0.05f).F32(0.1f).F32(0.1f).F32(1000.0f);
    expected.F32(0.05f).F32(0.25f).F32(8.0f).F32(0.1f).Str("").F32(0.0f).F32(0.0f);
    U16(expected, 0).End();
    EXPECT_EQ(folder.Read("Ocean.bin"), expected.Get());

    // A version-32 section stops at the foam name: the three later fields keep their values.
    Scene::OceanSettings& ocean = scene->GetOceanSettings();
    // The default section above ends in zeros for these three, so nonzero values show whether the
    // older read leaves them alone or resets them.
    ocean.reflectorBias = 9.0f;
    ocean.depthAttenuationFactor = 8.0f;
    ocean.flags = 2;
    FileBytes old;
    old.Begin().U8(0).F32(1.0f).F32(2.0f).F32(3.0f);
    U16(old, 32).F32(1.0f).F32(2.0f).F32(4.0f).F32(0.2f).F32(1.0f).F32(0.0f);
    old.U32(1).U32(2).F32(0.05f).F32(0.1f).F32(0.1f).F32(1000.0f).F32(0.05f).F32(0.25f).F32(8.0f).F32(0.1f);
    // No texture has this name. The foam map ends up null with a warning, yet the section still
    // counts as read.
    old.Str("Missing").End();
    ASSERT_TRUE(folder.Write("Old.bin", old.Get()));
    File file;
    ASSERT_TRUE(file.OpenForLoad(folder.Path("Old.bin").c_str(), true));
    EXPECT_TRUE(scene->LoadOcean(file, 32));
    EXPECT_FALSE(file.HasReadFailed());
    // The reader must stop exactly at the section's end: stopping short would misplace whatever
    // follows in a scene file, and reading on would take its bytes for the later fields.
    EXPECT_EQ(file.GetPosition(), old.Get().size());
    file.Close();
    EXPECT_EQ(ocean.gridSize, 32u);
    EXPECT_EQ(ocean.position.z, 3.0f);
    EXPECT_EQ(ocean.reflectorBias, 9.0f);
    EXPECT_EQ(ocean.depthAttenuationFactor, 8.0f);
    EXPECT_EQ(ocean.flags, 2u);
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    EXPECT_TRUE(Logged(g_warnings, "Could not load ocean foam texture"));
}

}  // namespace
