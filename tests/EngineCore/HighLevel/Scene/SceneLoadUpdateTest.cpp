// Loading a scene (statistics, refusals, old files, sectors built at load, a terrain scene loaded, copied and
// destroyed with every byte given back), preloading it over steps through
// the real FileManager (budget, heavy kinds, progress, a missing file, model files, the statistics of the load
// that follows), the frame's update (guard, activation rules, zones, forced inactivity, paused messages) and
// the sectorization build.
#include <cstdlib>
#include <cstdio>

#include "DemoTerrain.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "SceneFileTestSupport.h"
#include "Support/EventWait.h"

namespace {

using namespace SceneFileTestSupport;
using SceneTestSupport::g_messages;
using SceneTestSupport::g_warnings;

class SceneLoadTest : public SceneFileFixture {};

// The version 42 file lays out three objects and three sectors. The last part loads the scene
// again while it is still marked loaded: Load returns true with a warning and leaves the scene as
// it is.
TEST_F(SceneLoadTest, ALoadWithoutPreloadLogsItsStatisticsAndASecondLoadReadsNothing) {
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42)));
    ASSERT_TRUE(scene->Load(false));
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_TRUE(Logged(g_messages, "Scene 'World' loaded in "));
    EXPECT_TRUE(Logged(g_messages, "s (3 objects, memory used: "));
    for (const char* line : {"Total persistent resources loaded: ", "Total temporary  resources loaded: ",
                             "Total models loaded: ", "Scene 'World' reinitialized"}) {
        EXPECT_TRUE(Logged(g_messages, line)) << line;
    }
    EXPECT_FALSE(Logged(g_messages, "Preloading statistics:"));
    EXPECT_FALSE(Logged(g_messages, "Sectorizing scene"));  // the file's three sectors are used

    g_messages.clear();
    // A fourth object, absent from the file, makes a second reading visible: the count of 4 below
    // holds only if Load neither empties the scene nor adds the file's three objects again.
    scene->AddObject(scene->CreateObject(kTypeDummy));
    EXPECT_TRUE(scene->Load(false));
    EXPECT_TRUE(Logged(g_warnings, "Scene already loaded..."));
    EXPECT_EQ(scene->GetObjectCount(), 4u);  // nothing was read again
}

// The two refusals are kept apart by their order. The file is written before the shutdown is
// requested, so the second failure cannot come from a missing file, and the warning confirms its
// cause.
TEST_F(SceneLoadTest, AShutdownOrAMissingFileRefusesTheLoad) {
    EXPECT_FALSE(scene->Load(false));  // no file
    EXPECT_FALSE(scene->IsLoaded());
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42)));
    kernel->RequestShutdown();
    EXPECT_FALSE(scene->Load(false));
    EXPECT_TRUE(Logged(g_warnings, "Cancelled scene loading because engine will shutdown"));
    EXPECT_FALSE(scene->IsLoaded());
}

// Each row writes a file of one version, loads it and reads the bytes on disk back. Versions 5 and
// 6 must come back with the current version number, version 6 for both client kinds, while version
// 7 must stay byte for byte as laid.
TEST_F(SceneLoadTest, AFileOfVersionSixOrOlderIsWrittenBackInTheCurrentFormat) {
    const struct {
        uint8_t version;
        int32_t client;  // 1 the player, 0 the editor
        bool rewritten;
    } rows[] = {{6, 1, true}, {5, 1, true}, {6, 0, true}, {7, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.version) << " client " << row.client);
        kernel->SetClientKind(row.client);
        const std::string laid = Lay(row.version);
        ASSERT_TRUE(folder.Write("Scenes/World.scn", laid));
        // Without this, every row after the first would find the scene loaded, Load would return
        // true without opening the file, and the old bytes would still be on disk when they are
        // compared.
        scene->SetStateFlags(scene->GetStateFlags() & ~Scene::kStateLoaded);
        ASSERT_TRUE(scene->Load(false));
        const std::string after = folder.Read("Scenes/World.scn");
        if (row.rewritten) {
            ASSERT_GT(after.size(), 7u);  // the magic's length and three letters, then the version
            EXPECT_EQ(static_cast<uint8_t>(after[7]), Scene::kFileVersion);
        } else {
            EXPECT_EQ(after, laid);
        }
    }
    kernel->SetClientKind(1);
}

// The counterpart of the version 42 load, whose own sectors are used. A version 21 file brings
// none, so Load itself runs the build, which the two messages and a count of at least one sector
// show.
TEST_F(SceneLoadTest, AFileWithoutSectorsIsSectorizedAtLoad) {
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(21)));
    ASSERT_TRUE(scene->Load(false));
    EXPECT_TRUE(Logged(g_messages, "Sectorizing scene 'World'"));
    EXPECT_TRUE(Logged(g_messages, "Scene 'World' successfully sectorized ("));
    EXPECT_GE(scene->GetSectorManager()->GetSectorCount(), 1u);
}

TEST_F(SceneLoadTest, EveryTerrainNodeObjectSitsInItsSectorAfterALoad) {
    // A 4 x 4 terrain saved once with sectors the load keeps and once without, so that the load builds them.
    for (const bool withSectors : {true, false}) {
        SCOPED_TRACE(withSectors);
        ASSERT_TRUE(scene->CreateTerrain());
        Terrain* terrain = scene->GetTerrain();
        for (uint32_t row = 0; row < 4; ++row) {
            for (uint32_t column = 0; column < 4; ++column) {
                // Sixteen squares of side 16 cover -32 to 32 on x and z: column 0 spans -32 to -16
                // and column 3 spans 16 to 32. The object's translation below is the middle of its
                // square, -24 for column 0 and 24 for column 3.
                const Box box(Vector3(column * 16.0f - 32.0f, -2.0f, row * 16.0f - 32.0f),
                              Vector3(column * 16.0f - 16.0f, 6.0f, row * 16.0f - 16.0f));
                TerrainChunk* chunk = TerrainTestChunks::AddChunk(*terrain, box, 3);
                ASSERT_NE(chunk, nullptr);
                chunk->GetObject()->GetTransform().SetTranslation(
                    Vector3(column * 16.0f - 24.0f, 0.0f, row * 16.0f - 24.0f), kGlobalSpace);
            }
        }
        terrain->SetBoundingBox(Box(Vector3(-32.0f, -2.0f, -32.0f), Vector3(32.0f, 6.0f, 32.0f)));
        terrain->SetChunkGrid(4, 4);
        ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
        SceneSectorManager* sectors = scene->GetSectorManager();
        if (withSectors) {
            ASSERT_TRUE(sectors->Sectorize());
        } else {
            // Saving with the sectors cleared leaves the file without any, so the load that
            // follows has to build them and log it.
            sectors->ClearSectors();
        }
        ASSERT_TRUE(scene->Save(String()));
        // The scene in memory still counts as loaded, and Load would return at once without
        // reading the saved file.
        scene->SetStateFlags(scene->GetStateFlags() & ~Scene::kStateLoaded);
        // What Sectorize logged a few lines above must not be taken for a build made by the load.
        g_messages.clear();
        ASSERT_TRUE(scene->Load(false));
        EXPECT_EQ(Logged(g_messages, "Sectorizing scene 'World'"), !withSectors);

        ASSERT_NE(scene->GetTerrain(), nullptr);
        const TerrainChunkTree& tree = scene->GetTerrain()->GetChunkTree();
        // A full tree over 4 x 4 chunks: 16 leaves, 4 nodes above them and the root, 21 in all.
        ASSERT_EQ(tree.GetNodeCount(), 21u);
        ASSERT_GT(sectors->GetSectorCount(), 1u);
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i) {
            const TerrainChunkTree::Node& node = tree.GetNode(i);
            ASSERT_NE(node.Object, nullptr);
            // The sector given by the load is noted, then overwritten with -7, a value no sector
            // has. A search that wrote nothing would leave the -7 and fail the comparison. The
            // last check is needed as well, because two negative results could agree with each
            // other.
            const int32_t given = node.Object->GetSector();
            node.Object->SetSector(-7);
            sectors->FindObjectSector(node.Object, &node.Bounds);
            EXPECT_EQ(given, node.Object->GetSector()) << i;
            EXPECT_GE(given, 0) << i;
        }
    }
}

// Each round loads the saved terrain, adds layers, copies the scene, releases the original and
// then the copy. The first round sets the baseline and the two after it must end on the same byte
// and block counts, so anything lost per round shows up twice over.
TEST_F(SceneLoadTest, ALoadedTerrainSceneCopiedAndDestroyedTwiceGivesEveryByteBack) {
    ASSERT_TRUE(DemoTerrain::AddTerrain(*scene, -32.0f, -66.0f, 16.0f, -3.0f, 2.0f, "TerrainGreen"));
    ASSERT_TRUE(scene->Save(String()));
    // The saved scene's name is free again for the loads.
    scene->Release();
    // The released scene must not be used or released again through this pointer.
    scene = nullptr;
    // A first round leaves what the engine keeps for the next load (the physics library's freed geometry block
    // among it): the counters are taken after it, and two more rounds must bring them back there.
    uint32_t bytes = 0;
    uint32_t blocks = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Scene* loaded = scenes->CreateScene(String("World"), String());
        ASSERT_TRUE(loaded->Load(false));
        Terrain* terrain = loaded->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_EQ(terrain->GetChunkCount(), 16u);
        // Layers of every kind over some chunks, for the copy and for the destructor's removals.
        uint32_t layer = 0;
        ASSERT_TRUE(terrain->AddHeightLayer(layer));
        ASSERT_TRUE(terrain->AddChunkToHeightLayer(3, layer));
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(terrain->AddMaterialLayer(layer));
            ASSERT_TRUE(terrain->AddChunkToMaterialLayer(5, layer));
            ASSERT_TRUE(terrain->AddVegetationLayer(layer));
            ASSERT_TRUE(terrain->AddChunkToVegetationLayer(i, layer));
            const Vector3 x(1.0f, 0.0f, 0.0f);
            ASSERT_TRUE(terrain->AddVegetationInstance(i, layer, x, x, x, x, 0.5f, 0xFFFFFFFFu));
        }
        ASSERT_TRUE(terrain->AddCurveLayer(layer));
        ASSERT_TRUE(terrain->AddCurve(layer, layer));

        Scene* copy = scenes->CreateScene(String("Copy"), String());
        ASSERT_TRUE(copy->CopyFrom(*loaded));
        // The original goes before the copy is examined. A copy that still leaned on the
        // original's chunks, tree or layers would fail in the checks below or when it is released
        // itself.
        loaded->Release();
        Terrain* copied = copy->GetTerrain();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->GetChunkCount(), 16u);
        EXPECT_EQ(copied->GetChunkTree().GetNodeCount(), 21u);
        EXPECT_EQ(copied->GetVegetationLayerCount(), 2u);
        float height = 0.0f;
        EXPECT_TRUE(copied->GetHeight(0.0f, -34.0f, height));
        EXPECT_NEAR(height, -1.0f, 0.05f);
        copy->Release();
        // The totals are taken after both scenes of the round are gone, the same point at which
        // the last round ends, so the two readings can be compared.
        if (round == 0) {
            bytes = Memory::GetAllocatedBytes();
            blocks = Memory::GetAllocationCount();
        }
    }
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// --- Preloading ---

// The count of "Total persistent resources loaded: %d" in the messages, -1 when absent.
int PersistentResourcesLoaded() {
    const std::string prefix = "Total persistent resources loaded: ";
    for (const std::string& line : g_messages) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atoi(line.c_str() + prefix.size());
    }
    return -1;
}

// Three objects carry an animation section: one names a bank that exists, one a bank that is
// missing, one a path that climbs out of its folder. The first keeps its controller with the
// values from the file. The other two must lose both the controller and the flag that announces
// it, yet the load as a whole succeeds.
TEST_F(SceneLoadTest, AnimatedObjectsKeepTheirBankAndObjectsWithoutOneDropTheController) {
    // The bank and its clips come from a pack written by the project's pack writer, mounted as a game's is.
    const std::string emptyClip = std::string("\x03\x00\x00\x00NcX\x06", 8) + FileBytes().U32(0).Get();
    const std::string bank = std::string("\x03\x00\x00\x00NcX\x02", 8) +
                             FileBytes().U32(2).U32(0).Str("Walk").U32(1).Str("Run").Get();
    const std::string packPath = folder.Root() + "/Animations.vxk";
    ASSERT_TRUE(PakTestSupport::WriteBytes(
        packPath, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB,
                                            {{"Resources/AnimClips/Walk.ani", PakTestSupport::ToBytes(emptyClip)},
                                             {"Resources/AnimClips/Run.ani", PakTestSupport::ToBytes(emptyClip)},
                                             {"Resources/AnimBanks/Hero.anb", PakTestSupport::ToBytes(bank)}})));
    PakFile* pack = PakTestSupport::OpenPack(packPath);
    ASSERT_NE(pack, nullptr);
    kernel->GetFileManager()->MountPack(pack);
    // A failed ASSERT returns from the test body at once. The destructor deletes the pack on that
    // path too, and on the normal one it runs before the fixture is torn down.
    struct PackGuard {
        PakFile* pack;
        ~PackGuard() { PakTestSupport::DeletePakFile(pack); }
    } packGuard{pack};

    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42)));
    ASSERT_TRUE(scene->Load(false));
    // The same scene without animation sections gives the baseline. The second load must count
    // three more persistent resources, which matches one bank and its two clips; the missing bank
    // and the refused one add nothing.
    const int plain = PersistentResourcesLoaded();
    ASSERT_GE(plain, 0);

    // One section in file order: the bank's name, the object channel, the flags and four floats.
    // The same bytes serve twice, as input to the load and as the expected output of the
    // controller's Save.
    const std::string hero = FileBytes().Str("Hero").Str("Hips").U32(0xC4).F32(0.0f).F32(0.1f).F32(0.5f).F32(0.2f).Get();
    SceneLayout layout;
    layout.animSections = {hero, FileBytes().Str("Missing").Get(), FileBytes().Str("../Hero").Get()};
    // Both logs start empty for the second load: PersistentResourcesLoaded returns the first
    // match, and the refusals are counted exactly at the end.
    g_messages.clear();
    g_warnings.clear();
    Scene* animated = NewScene("Animated");
    ASSERT_NE(animated, nullptr);
    ASSERT_TRUE(folder.Write("Scenes/Animated.scn", Lay(42, layout)));
    ASSERT_TRUE(animated->Load(false));
    EXPECT_EQ(plain + 3, PersistentResourcesLoaded());

    Object* kept = animated->FindObject(200);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->GetAnimController(), nullptr);
    EXPECT_NE(0u, kept->GetFlags() & kObjectHasAnimController);
    const AnimController* controller = kept->GetAnimController();
    ASSERT_NE(controller->GetAnimBank(), nullptr);
    EXPECT_EQ(2u, controller->GetAnimBank()->GetClipCount());
    EXPECT_EQ(TestFixtures::Text(controller->GetObjectChannel()), "Hips");
    EXPECT_EQ(0xC4u, controller->GetFlags());
    // The file serves as a buffer to write into. Its content is compared in memory with the
    // section that was loaded, framed by Begin and End, and it is closed without being saved.
    File saved;
    ASSERT_TRUE(saved.OpenForSave((folder.Root() + "/section.bin").c_str(), true, 0));
    controller->Save(saved);
    const Buffer& content = saved.GetConstBuffer();
    EXPECT_EQ(FileBytes().Begin().Raw(hero).End().Get(),
              std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()));
    saved.CloseWithoutSaving();

    for (uint32_t id : {201u, 202u}) {
        Object* dropped = animated->FindObject(id);
        ASSERT_NE(dropped, nullptr) << id;
        EXPECT_EQ(dropped->GetAnimController(), nullptr) << id;
        EXPECT_EQ(0u, dropped->GetFlags() & kObjectHasAnimController) << id;
    }
    // Each matching line adds 1, so the test also fails if the same path is refused twice during
    // one load.
    int refusals = 0;
    for (const std::string& line : g_warnings) refusals += line.find("refused the path '../Hero'") != std::string::npos;
    EXPECT_EQ(1, refusals);
}

// Sets up a scene file of ten references, eight documents and two textures, and the means to step
// a preload and record what each step did. The tests write the layout to disk themselves, since
// one of them needs the file to be missing at first.
class ScenePreloadTest : public SceneFileFixture {
protected:
    void SetUp() override {
        SceneFileFixture::SetUp();
        ASSERT_TRUE(folder.MakeFolder("Models"));
        // Eight XML documents beside the fixture's textures, all registered: each is ready at once, so only
        // the budget and the heavy kinds pace the creations.
        for (int i = 0; i < 9; ++i) {
            const std::string name = "X" + std::to_string(i);
            Resource* xml = kernel->GetResourceFactory()->CreateResource(kResourceTypeXML, String(name.c_str()));
            ASSERT_NE(xml, nullptr);
            held.push_back(xml);
            // X8 is registered but left out of the scene's list. The test with model files names
            // it in a model, which makes it the eleventh resource there.
            if (i < 8) layout.references.push_back({kResourceTypeXML, name});
        }
        // The textures listed between the documents: the load rank, not the file order, puts them first.
        layout.references.insert(layout.references.begin() + 3, {kResourceTypeTexture, "Back"});
        layout.references.push_back({kResourceTypeTexture, "Foam"});
    }
    void TearDown() override {
        // The preload's references go first, then the fixture's own, and the base fixture last,
        // because both releases need the scene and the resources to be still alive. The test may
        // have released the scene itself, hence the check.
        if (scene) scene->ReleasePreloadedResources(true);
        for (Resource* resource : held) resource->Release();
        SceneFileFixture::TearDown();
    }
    // Steps until the scene file is fetched: the first result other than 0 (the FileManager hands finished
    // loads over in its Update, as the engine's frame does).
    float FetchSceneFile() {
        FileManager* files = kernel->GetFileManager();
        float result = 0.0f;
        TestFixtures::WaitUntil([&] {
            files->Update();
            result = scene->UpdatePreloading();
            return result != 0.0f;
        });
        return result;
    }
    // Steps until the lists are empty: the resources created in each step and the progress after it.
    void StepResources(std::vector<uint32_t>& created, std::vector<float>& progress) {
        for (int step = 0; step < 40 && (progress.empty() || progress.back() != 1.0f); ++step) {
            const uint32_t before = scene->GetPreloadedResourceCount();
            progress.push_back(scene->UpdatePreloading());
            created.push_back(scene->GetPreloadedResourceCount() - before);
        }
    }

    SceneLayout layout;
    std::vector<Resource*> held;
    const Array<String, kMemoryTagMisc> noModels;
};

// With ten resources each one is worth 0.1 of the progress. With a budget of 2, the steps create
// nothing, then one texture, the other texture, and two documents four times: 0 + 1 + 1 + 2 + 2 +
// 2 + 2 = 10. A budget of 0 still creates one resource a step, so the preload always reaches its
// end.
TEST_F(ScenePreloadTest, ABudgetPacesTheCreationsAndATextureEndsItsStep) {
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42, layout)));
    const struct {
        uint8_t budget;
        std::vector<uint32_t> created;
        std::vector<float> progress;
    } cases[] = {
        // The first step only fills the fetch queue; each texture takes a step of its own.
        {2, {0, 1, 1, 2, 2, 2, 2}, {0.01f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}},
        {0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.budget));
        // Gives back the ten resources of the previous case. Otherwise the second case would start
        // with a count of 10 and its final total would say nothing about its own creations.
        scene->ReleasePreloadedResources(true);
        ASSERT_TRUE(scene->Preload(noModels, c.budget));
        EXPECT_EQ(scene->GetLoadingProgress(), 0.0f);  // the scene file is being fetched
        ASSERT_FLOAT_EQ(FetchSceneFile(), 0.01f);       // ten listed, none created
        std::vector<uint32_t> created;
        std::vector<float> progress;
        StepResources(created, progress);
        EXPECT_EQ(created, c.created);
        ASSERT_EQ(progress.size(), c.progress.size());
        for (size_t i = 0; i < progress.size(); ++i) EXPECT_FLOAT_EQ(progress[i], c.progress[i]) << i;
        EXPECT_EQ(scene->GetPreloadedResourceCount(), 10u);
    }
    // A further step finds nothing to do.
    EXPECT_EQ(scene->UpdatePreloading(), 1.0f);
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 10u);
}

// A preload whose scene file cannot be fetched ends with -1 and loads none of its models. That
// outcome must not stick: once the file exists, the same scene accepts a new preload and finds it.
// Only a scene already loaded turns the request down.
TEST_F(ScenePreloadTest, AMissingSceneFileAbandonsThePreloadAndASecondOneIsAccepted) {
    Array<String, kMemoryTagMisc> models;
    models.Add(String("Crate"));
    ASSERT_TRUE(scene->Preload(models, 1));
    EXPECT_EQ(FetchSceneFile(), -1.0f);
    EXPECT_EQ(scene->GetLoadedModelCount(), 0u);
    // The file appears: asked again, the preload fetches it anew.
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42, layout)));
    ASSERT_TRUE(scene->Preload(noModels, 1));
    EXPECT_FLOAT_EQ(FetchSceneFile(), 0.01f);
    // A loaded scene refuses a preload.
    ASSERT_TRUE(scene->Load(false));
    EXPECT_FALSE(scene->Preload(noModels, 1));
    EXPECT_TRUE(Logged(g_warnings, "Trying to preload a scene that is already loaded"));
}

TEST_F(ScenePreloadTest, AReferenceIsReadyOnceItsFileIsAtHandOrKnownMissing) {
    // A kind of several extensions found in no pack: ready at once, the factory looks for its file itself.
    EXPECT_TRUE(scene->PreloadReference(ResourceRef(kResourceTypeTexture, String("Nowhere"))));
    // A kind of one extension: its file is requested first.
    ASSERT_TRUE(folder.MakeFolder("Resources"));
    ASSERT_TRUE(folder.MakeFolder("Resources/XML"));
    ASSERT_TRUE(folder.Write("Resources/XML/Doc.xml", "<a/>"));
    FileManager* files = kernel->GetFileManager();
    for (const char* name : {"Doc", "Absent"}) {
        SCOPED_TRACE(name);
        const ResourceRef reference(kResourceTypeXML, String(name));
        // The first call can only ask for the file, so the answer is no for both names. It turns
        // to yes after Update has handed the outcome over, and a missing file counts as an
        // outcome: a preload waiting for it would otherwise never finish.
        EXPECT_FALSE(scene->PreloadReference(reference));
        EXPECT_TRUE(TestFixtures::WaitUntil([&] {
            files->Update();
            return scene->PreloadReference(reference);
        }));
    }
    EXPECT_TRUE(files->IsFileLoaded(String(folder.Path("Resources/XML/Doc.xml").c_str())));
    EXPECT_TRUE(files->IsFileMissing(String(folder.Path("Resources/XML/Absent.xml").c_str())));
}

// One model name is good, one leaves the folder and one has no file. None of them makes Preload
// fail. The good one adds its document to the list, the unsafe one is dropped with a warning
// before any step runs, and the missing one is reported by the load.
TEST_F(ScenePreloadTest, ModelFilesAddTheirResourcesAndUnsafeNamesNeverBecomePaths) {
    // A model file of the current version listing one more document; no default object.
    FileBytes model;
    // The chain returns the builder itself, which the helper then appends to, so its value ends up
    // in model after the bytes written by the chain.
    U16(model.Str("NcX").U32(0).U8(6).U8(0), 0);
    model.Begin().U32(1).U8(kResourceTypeXML).Str("X8").End().U32(0).Begin().End();
    ASSERT_TRUE(folder.Write("Models/Crate.mdo", model.Get()));
    ASSERT_TRUE(folder.Write("Scenes/World.scn", Lay(42, layout)));
    Array<String, kMemoryTagMisc> models;
    for (const char* name : {"Crate", "../Outside", "Missing"}) models.Add(String(name));
    ASSERT_TRUE(scene->Preload(models, 4));
    EXPECT_TRUE(Logged(g_warnings, "'../Outside' ("));  // refused by the path check, never fetched
    // The scene file, then the model files one a step: 0 until they are all scanned.
    EXPECT_FLOAT_EQ(FetchSceneFile(), 0.01f);
    std::vector<uint32_t> created;
    std::vector<float> progress;
    StepResources(created, progress);
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 11u);  // the model's document too

    // The load reads the file the preload holds open, loads the models and logs the preload's statistics.
    const String path = scene->GetFilePath();
    // The manager's copy is dropped and the file is removed from disk, so nothing is left to find
    // under this path. Load can succeed only through the file the preload still holds; opening the
    // path anew would fail as in the test of a missing file.
    kernel->GetFileManager()->UnloadFile(path);
    ASSERT_EQ(std::remove(folder.Path("Scenes/World.scn").c_str()), 0);
    // Only the messages are cleared. The warnings stay, so the check that no load of '../Outside'
    // was tried covers the preload as well as the load.
    g_messages.clear();
    ASSERT_TRUE(scene->Load(false));
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_EQ(scene->GetLoadedModelCount(), 1u);  // Crate; Missing could not be loaded
    EXPECT_TRUE(Logged(g_warnings, "Cannot load object model 'Missing'"));
    EXPECT_FALSE(Logged(g_warnings, "Cannot load object model '../Outside'"));
    // Two textures and nine documents, the scene's eight and the model's X8, make eleven files.
    for (const char* line : {"Preloading statistics:", "- Textures:          2 files, ", "- XML:               9 files, ",
                             "- Total:            11 files, "}) {
        EXPECT_TRUE(Logged(g_messages, line)) << line;
    }
    // The load ended the preload: its resources were handed back, its models stay.
    EXPECT_EQ(scene->GetPreloadedResourceCount(), 0u);
    EXPECT_EQ(scene->GetLoadedModelCount(), 1u);
    // The load handed back the resources but kept the models. This call with true drops the models
    // too.
    scene->ReleasePreloadedResources(true);
    EXPECT_EQ(scene->GetLoadedModelCount(), 0u);
}

// --- The frame ---

class SceneUpdateTest : public SceneTestSupport::SceneFixture {
protected:
    Object* Place(uint32_t flags, float z) {
        Object* object = scene->CreateObject(kTypeDummy);
        object->SetFlags(object->GetFlags() | flags);
        MoveTo(object, z);
        return object;
    }
    static void MoveTo(Object* object, float z) {
        object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, z), kGlobalSpace);
        // The box is brought up to date at once, so that a test can read it before any update has
        // run, as the zone test does to line a zone up with the object's side.
        object->UpdateBoundingBox();
    }
    static bool IsActive(const Object* object) { return (object->GetState() & kObjectStateActive) != 0; }
    // The number grows before each call, so every step has a new one, starting at 1, and the guard
    // that allows one update per frame number lets it through.
    void Step() { scene->Update(0.02f, ++frame); }
    int32_t frame = 0;
};

// The second call with 7 is ignored, while both calls with -1 run, which makes 1 + 2 = 3 updates.
// The last frame stays 7: -1 is not recorded, so it does not disturb the guard for numbered
// frames.
TEST_F(SceneUpdateTest, OneUpdatePerFrameNumberAndMinusOneAlwaysRuns) {
    scene->Update(0.02f, 7);
    scene->Update(0.02f, 7);
    EXPECT_EQ(scene->GetUpdateCount(), 1u);
    scene->Update(0.02f, -1);
    scene->Update(0.02f, -1);
    EXPECT_EQ(scene->GetUpdateCount(), 3u);
    EXPECT_EQ(scene->GetLastUpdateFrame(), 7);
}

// The object becomes active below 50 and inactive from 80 on; in between it keeps its state. That
// is why 60 gives inactive on the way in and 70 gives active on the way out. The first position,
// 90, settles the object as inactive whatever state it was created in. At exactly 80 it is already
// off, since staying active takes a distance below the limit.
TEST_F(SceneUpdateTest, DistanceActivationHasHysteresisAndItsComparisonsAreStrict) {
    scene->SetActiveCamera(scene->CreateObject(kTypeCamera));
    Object* object = Place(kObjectDistanceActivation, 60.0f);
    object->SetActivationDistances(50.0f, 80.0f);
    const struct {
        float z;
        bool active;
    } path[] = {{90.0f, false}, {60.0f, false}, {40.0f, true}, {70.0f, true}, {79.0f, true}, {80.0f, false}, {60.0f, false},
                {49.0f, true}};
    for (const auto& step : path) {
        MoveTo(object, step.z);
        Step();
        EXPECT_EQ(IsActive(object), step.active) << step.z;
    }
    // With both distances equal there is no band in between, and an object at exactly 100 is not
    // nearer than 100, so it stays inactive.
    Object* edge = Place(kObjectDistanceActivation, 100.0f);
    edge->SetActivationDistances(100.0f, 100.0f);
    Step();
    EXPECT_FALSE(IsActive(edge));
}

TEST_F(SceneUpdateTest, ZonesTouchingOnAFaceActivateAndDisabledOnesNever) {
    scene->SetActiveCamera(scene->CreateObject(kTypeCamera));
    Object* object = Place(kObjectZoneActivation, 10.0f);  // a side-1 cube around (0, 0, 10)
    const Box box = object->GetBoundingBox();
    // The zone starts at x = 0.5, just where the object's box ends, and encloses it on y and z.
    // The two share a face and no volume, and that must be enough to activate the object.
    ASSERT_TRUE(scene->CreateActivationZone(String("Z"), Vector3(box.max.x, -1.0f, 9.0f), Vector3(5.0f, 1.0f, 11.0f)));
    Step();
    EXPECT_TRUE(IsActive(object));
    scene->EnableActivationZone(String("Z"), false);
    EXPECT_FALSE(scene->IsActivationZoneEnabled(String("Z")));
    Step();
    EXPECT_FALSE(IsActive(object));
    scene->DestroyAllActivationZones();
    EXPECT_FALSE(scene->IsInEnabledActivationZone(object));
}

TEST_F(SceneUpdateTest, AForcedInactiveObjectIsDeactivatedWithoutACamera) {
    Object* object = Place(kObjectDistanceActivation, 500.0f);
    Step();
    EXPECT_TRUE(IsActive(object));  // without a camera only the forced rule counts
    object->SetFlags(object->GetFlags() | kObjectForcedInactive);
    Step();
    EXPECT_FALSE(IsActive(object));
}

// A pass that visited only dirty roots would miss both cases here: the moved child sits under a
// group that is clean, and the marked object has a current transform. The child must end at (10,
// 0, 0) + (0, 0, 5) = (10, 0, 5).
TEST_F(SceneUpdateTest, TheTransformsPassReachesChangesUnderCleanRootsAndBoundsMarkedOutOfDate) {
    Object* group = scene->CreateObject(kTypeGroup);
    Object* child = scene->CreateObject(kTypeDummy);
    Object* marked = scene->CreateObject(kTypeDummy);
    Adopt(group, child);
    group->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
    // This first pass cleans the group. Without it the group itself would still be dirty and would
    // lead the second pass to the child anyway.
    scene->UpdateTransforms();
    ASSERT_FALSE(group->GetTransform().IsDirty());
    // A child moved under its clean group; a root whose transform is current but whose bounds were marked out
    // of date.
    child->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 5.0f), kParentSpace);
    // The member is written directly and the transform updated by hand, so the transform is no
    // longer dirty. The mark on the bounds is then the one sign left that the object needs work.
    marked->GetTransform().translation = Vector3(0.0f, 3.0f, 0.0f);
    marked->GetTransform().Update();
    marked->MarkTransformChanged(false, false);
    scene->UpdateTransforms();
    EXPECT_EQ(child->GetBoundingSphere().center, Vector3(10.0f, 0.0f, 5.0f));
    EXPECT_EQ(marked->GetBoundingSphere().center, Vector3(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(marked->GetState() & kObjectStateBoundsChanged, 0u);
}

// One message is sent to an object in each of two scenes, so the queue holds two. After the pause
// and a step, this scene's message is in the scene's own store and one remains queued. Resuming
// empties the store, and the message turns up among the manager's delayed ones.
TEST_F(SceneUpdateTest, PausingHoldsOnlyThisScenesMessagesAndResumingRequeuesThem) {
    Game* game = kernel->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    kernel->SetCurrentGame(game);
    AIMessageManager* manager = game->GetMessageManager();
    ASSERT_NE(manager, nullptr);
    Scene* other = scenes->CreateScene(String("Other"), String());
    ASSERT_NE(other, nullptr);
    Object* here = scene->CreateObject(kTypeDummy);
    Object* there = other->CreateObject(kTypeDummy);
    for (Object* target : {here, there}) {
        manager->PushStringArgument("onX");
        ASSERT_TRUE(manager->SendMessage(target, String("M"), AIMessageManager::kMessageObjectHandler));
    }
    scene->SetPaused(true);
    EXPECT_TRUE(scene->IsPaused());
    Step();
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);  // the other scene's message stays
    EXPECT_GT(scene->GetHeldMessages().GetSize(), 0u);
    scene->SetPaused(false);
    EXPECT_EQ(scene->GetHeldMessages().GetSize(), 0u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 1u);

    // The kernel lets go of the game before it is released, so it is not left pointing at a
    // destroyed one.
    kernel->SetCurrentGame(nullptr);
    other->Release();
    game->Release();
}

// --- The sectorization build ---

class SectorizeTest : public SceneUpdateTest {
protected:
    SceneSectorManager* Sectors() { return scene->GetSectorManager(); }
    // A shape whose world box is the given box (a shape without a mesh: the box is set by hand).
    Object* Shape(const Vector3& size) {
        Object* object = scene->CreateObject(kTypeShape);
        object->SetState(object->GetState() & ~kObjectStateBoundsChanged);
        const_cast<Box&>(object->GetBoundingBox()) = Box(size * -0.5f, size * 0.5f);
        return object;
    }
};

// A depth of 0 forbids any cut, so the root stays the only sector even though the shape is large
// enough to be split at the default depth.
TEST_F(SectorizeTest, DepthZeroGivesOneSectorAndItsLogLine) {
    Shape(Vector3(100.0f, 4.0f, 100.0f));
    Sectors()->SetMaxDepth(0);
    ASSERT_TRUE(Sectors()->Sectorize());
    EXPECT_EQ(Sectors()->GetSectorCount(), 1u);
    EXPECT_TRUE(Logged(g_messages, "Scene 'World' successfully sectorized (1 sectors)"));
}

TEST_F(SectorizeTest, TheTerrainsNodeObjectsGetTheirSectors) {
    Shape(Vector3(100.0f, 4.0f, 100.0f));
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t column = 0; column < 2; ++column) {
            const Box box(Vector3(column * 20.0f - 20.0f, -1.0f, row * 20.0f - 20.0f),
                          Vector3(column * 20.0f, 1.0f, row * 20.0f));
            ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, box, 2), nullptr);
        }
    }
    terrain->SetBoundingBox(Box(Vector3(-20.0f, -1.0f, -20.0f), Vector3(20.0f, 1.0f, 20.0f)));
    terrain->SetChunkGrid(2, 2);
    TerrainChunkTree& tree = terrain->GetChunkTree();
    ASSERT_TRUE(tree.Build(terrain));
    ASSERT_EQ(tree.GetNodeCount(), 5u);
    // Every node starts from a value no build gives, so a node that Sectorize passed over still
    // shows -7 and fails the last check. The five nodes are the root and its four chunks.
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i) tree.GetNode(i).Object->SetSector(-7);
    ASSERT_TRUE(Sectors()->Sectorize());
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i) {
        const TerrainChunkTree::Node& node = tree.GetNode(i);
        int32_t expected = node.Object->GetSector();
        node.Object->SetSector(-7);
        Sectors()->FindObjectSector(node.Object, &node.Bounds);
        EXPECT_EQ(node.Object->GetSector(), expected) << i;
        EXPECT_NE(expected, -7) << i;
    }
}

// The four chunks, each 20 wide, differ in height, so every answer tells which chunks were taken.
// The same terrain then checks the scene bounds, the counting of items in a box and the root
// sector's box. Before any terrain exists, even a huge box has no top to report.
TEST_F(SectorizeTest, ATerrainBoundsTheSectorsItsChunksCountAndTheirTopsAnswer) {
    float top = -1.0f;
    EXPECT_FALSE(Sectors()->GetTerrainTopInBox(Box(Vector3(-1e6f, -1e6f, -1e6f), Vector3(1e6f, 1e6f, 1e6f)), top));
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    const float tops[4] = {4.0f, 30.0f, 1.0f, 0.0f};
    const float bottoms[4] = {0.0f, 0.0f, -2.0f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // The remainder picks the column and the whole-number division the row: chunk 1 starts at
        // x = 0, z = -20 with top 30, chunk 2 at x = -20, z = 0 with top 1.
        const float x = (i % 2) * 20.0f - 20.0f;
        const float z = (i / 2) * 20.0f - 20.0f;
        ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(x, bottoms[i], z), Vector3(x + 20.0f, tops[i], z + 20.0f)), 2), nullptr);
    }
    terrain->RebuildTree();

    const struct {
        Box box;
        bool found;
        float top;
    } cases[] = {
        {Box(Vector3(-20, -5, -20), Vector3(0, 20, 0)), true, 4.0f},
        {Box(Vector3(-20 + 5e-7f, -5, -20), Vector3(0 - 5e-7f, 20, 0)), true, 4.0f},  // within the tolerance
        {Box(Vector3(-19, -5, -20), Vector3(0, 20, 0)), false, 0.0f},
        {Box(Vector3(-20, -5, -20), Vector3(20, 40, 20)), true, 30.0f},
        {Box(Vector3(0, -5, 0), Vector3(20, 40, 20)), false, 0.0f},  // a top at 0 never counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sectors()->GetTerrainTopInBox(c.box, top), c.found) << c.box.min.x;
        if (c.found) {
            EXPECT_EQ(top, c.top);
        }
    }

    // Bounds: the terrain's, with a tenth of their height (32) more above and below.
    const Box bounds = Sectors()->ComputeSceneBounds();
    EXPECT_EQ(bounds.min.x, -20.0f);
    EXPECT_EQ(bounds.max.z, 20.0f);
    EXPECT_FLOAT_EQ(bounds.min.y, -5.2f);
    EXPECT_FLOAT_EQ(bounds.max.y, 33.2f);
    // Both counters start at 9 to show that the call sets them and does not add to them. The four
    // chunks bring two points each, hence 8.
    uint32_t objects = 9;
    uint32_t chunks = 9;
    Array<Vector3> points;
    Sectors()->CollectItemsInBox(bounds, objects, chunks, &points);
    EXPECT_EQ(objects, 0u);
    EXPECT_EQ(chunks, 4u);
    EXPECT_EQ(points.GetCount(), 8u);
    // This box holds chunk 0 alone. Chunks 1 and 2 merely share a face with it and are not
    // counted. The list of points is optional.
    Sectors()->CollectItemsInBox(Box(Vector3(-20, -5, -20), Vector3(0, 5, 0)), objects, chunks, nullptr);
    EXPECT_EQ(chunks, 1u);
    ASSERT_TRUE(Sectors()->Sectorize());
    EXPECT_FLOAT_EQ(Sectors()->GetSector(0).box.max.y, 33.2f);
    EXPECT_GT(Sectors()->GetSectorCount(), 1u);
}

// The shape is 4 high, and the bounds grow evenly around its middle to a height of 16, from -8 to
// 8. x and z are equally long, 100 each, and the tie goes to z, cut in the middle at 0.
TEST_F(SectorizeTest, AFlatBoxGrowsToTheMinimumAndTheRootIsCutOnZ) {
    Shape(Vector3(100.0f, 4.0f, 100.0f));
    const Box bounds = Sectors()->ComputeSceneBounds();
    EXPECT_EQ(bounds.min.y, -8.0f);
    EXPECT_EQ(bounds.max.y, 8.0f);
    ASSERT_TRUE(Sectors()->Sectorize());
    ASSERT_GE(Sectors()->GetSectorCount(), 3u);
    EXPECT_EQ(Sectors()->GetSector(0).splitAxis, SceneSectorManager::kSplitZ);
    EXPECT_EQ(Sectors()->GetSector(0).splitValue, 0.0f);
    EXPECT_EQ(Sectors()->GetSector(1).box.min.z, 0.0f);  // the high child first
}

// With no minimum size to stop the cuts, halving down to depth 60 would ask for about 2 to the
// power of 60 sectors. The build has to stop at its own limit, still report success, and leave the
// stored depth alone.
TEST_F(SectorizeTest, AnyDepthFromAFileEndsPromptlyWithBoundedSectors) {
    Shape(Vector3(100.0f, 4.0f, 100.0f));
    Sectors()->SetMaxDepth(60);
    Sectors()->SetMinSectorSize(Vector3(0.0f, 0.0f, 0.0f));
    // Processor time of this thread is measured instead of elapsed time, so other work on the
    // machine does not count against the limit.
    const double start = TestFixtures::ThreadProcessorSeconds();
    ASSERT_TRUE(Sectors()->Sectorize());
    EXPECT_LT(TestFixtures::ThreadProcessorSeconds() - start, 60.0);
    EXPECT_LE(Sectors()->GetSectorCount(), SceneSectorManager::kBuildSectorLimit);
    EXPECT_EQ(Sectors()->GetMaxDepth(), 60u);  // the setting stays as read
    EXPECT_TRUE(Logged(g_messages, "successfully sectorized"));
}

}  // namespace
