// Tests of the object model factory: loads by name (shared, missing, refused, while stopping), created models,
// look-ups and the dump.
#include "ModelTestSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace ModelTestSupport;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

namespace {

// Runs the factory on files laid in the fixture's temporary folder and judges it by returned
// pointers, reference counts, the model count and caught warnings. A model leaves the factory with
// its last Release, so the tests give back each reference they took and then expect a count of
// zero. The word stored in a model file works as its fingerprint: it tells which bytes a model was
// read from.
class ObjectModelFactoryTest : public ModelFixture {};

// Filled by OnMessage, which as a free function has no state of its own. It outlives a test, so it
// is cleared before each dump that is compared.
std::vector<std::string> g_messages;
void OnMessage(int /*category*/, const char* text) { g_messages.push_back(text); }

}  // namespace

TEST_F(ObjectModelFactoryTest, LoadModelSharesOneModelPerName) {
    ASSERT_TRUE(folder.MakeFolder("Props"));
    ASSERT_TRUE(folder.MakeFolder("Props/Models"));
    ASSERT_TRUE(folder.Write("Props/Models/Crate.mdo", ModelFile("NcX", 6, {}, 3)));
    ObjectModel* first = models->LoadModel(String("Props/Crate"), String());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->IsRegistered(), 1);
    EXPECT_EQ(first->GetStoredWord(), 3u);
    // The second load does not open the file again.
    ASSERT_EQ(std::remove(folder.Path("Props/Models/Crate.mdo").c_str()), 0);
    // The name is already registered, so the differing folder argument has no effect and the call
    // only adds a reference.
    EXPECT_EQ(models->LoadModel(String("Props/Crate"), String("elsewhere")), first);
    EXPECT_EQ(first->GetRefCount(), 2);
    // Finding adds no reference: the two releases below match the two loads alone and still empty
    // the factory.
    EXPECT_EQ(models->FindModel(String("Props/Crate"), String()), first);
    // Names are compared with case.
    EXPECT_EQ(models->FindModel(String("props/crate"), String()), nullptr);
    first->Release();
    first->Release();
    EXPECT_EQ(models->GetModelCount(), 0u);

    // Once forgotten, the name is read from its file again.
    WarningCatcher warnings;
    EXPECT_EQ(models->LoadModel(String("Props/Crate"), String()), nullptr);
    EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Cannot load object model 'Props/Crate'"});
    // A load that finds no file leaves no entry behind under the name.
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelFactoryTest, FailedLoads) {
    WarningCatcher warnings;
    // LoadModel answers an empty name with a quiet null, while LoadNewModel below warns about it.
    EXPECT_EQ(models->LoadModel(String(), String()), nullptr);
    EXPECT_TRUE(warnings.Get().empty());
    EXPECT_EQ(models->LoadNewModel(String(), String()), nullptr);
    EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Trying to load a model with an empty name"});

    // A refused content keeps the model registered under its name, with an empty default object.
    ASSERT_TRUE(folder.Write("Models/Bad.mdo", ModelFile("ncp", 6)));
    // "ncp" differs from the accepted "NcP" only in case, which is enough for a refusal. The
    // caller still gets a model, not null, so a non-null result does not prove that the content
    // was read.
    ObjectModel* bad = models->LoadModel(String("Bad"), String());
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(warnings.Get().back(), "Trying to load a model file with a bad magic number");
    ASSERT_NE(bad->GetDefaultObject(), nullptr);
    EXPECT_EQ(bad->GetDefaultObject()->GetTypeFlags(), 0u);
    EXPECT_EQ(models->LoadModel(String("Bad"), String()), bad);
    bad->Release();
    bad->Release();

    // A stopping Kernel cancels first.
    ASSERT_TRUE(folder.Write("Models/Good.mdo", ModelFile("NcX", 6)));
    kernel->RequestShutdown();
    // The catcher still holds the earlier warnings, so only those from this index on belong to the
    // cancelled load.
    const size_t before = warnings.Get().size();
    EXPECT_EQ(models->LoadModel(String("Good"), String()), nullptr);
    EXPECT_EQ(std::vector<std::string>(warnings.Get().begin() + before, warnings.Get().end()),
              (std::vector<std::string>{"Cancelled model loading because engine will shutdown",
                                        "Cannot load object model 'Good'"}));
    EXPECT_EQ(models->LoadNewModel(String("Good"), String()), nullptr);
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelFactoryTest, CreatedModelsAndTheDump) {
    g_messages.clear();
    Log::SetMessageCallback(&OnMessage);
    models->Dump();
    const std::string rule(60, '=');
    // Without models the closing rule directly follows the title's frame. Entries go between the
    // last two rules, so the first one has index 3.
    EXPECT_EQ(g_messages, (std::vector<std::string>{rule, "Dumping Object Model Factory :", rule, rule}));

    ObjectModel* a = models->CreateModel(0);
    ObjectModel* b = models->CreateModel(kTypeGroup);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both models are nameless here, and the look-up returns the one created first.
    EXPECT_EQ(models->FindModel(String(), String()), a);
    EXPECT_NE(b->GetDefaultObject()->GetGroupAttributes(), nullptr);
    b->SetName(String("Named"));
    // Makes the two reference counts in the dump differ, and calls for the second release of b at
    // the end.
    b->Retain();
    g_messages.clear();
    models->Dump();
    Log::SetMessageCallback(nullptr);
    // Four lines of frame plus one for each model: 4 + 2 = 6.
    ASSERT_EQ(g_messages.size(), 6u);
    EXPECT_EQ(g_messages[3], "    [000] 'Unknown' (ref:1)");
    EXPECT_EQ(g_messages[4], "    [001] 'Named' (ref:2)");

    // Removal keeps the others in order.
    a->Release();
    // The last release took the model out of the list, and b moved from index 1 to 0.
    EXPECT_EQ(models->GetModelCount(), 1u);
    EXPECT_EQ(models->GetModelAt(0), b);
    EXPECT_FALSE(models->RemoveModel(a));
    b->Release();
    b->Release();
    EXPECT_EQ(models->GetModelCount(), 0u);
}

TEST_F(ObjectModelFactoryTest, MutatedFilesLoadOrFailCleanly) {
    const std::string seed = ModelFile("NcX", 6, {{2, "Hero"}, {1, "Stone"}}, 9);
    // A fixed start value makes each run produce the same mutants, so a failing round can be
    // repeated.
    uint32_t state = 12345;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    WarningCatcher warnings;
    for (int round = 0; round < 1000; ++round) {
        std::string bytes = seed;
        // One to four edits. The first draw is 13884438, whose remainder by 4 is 2, so round 0
        // makes three.
        const uint32_t edits = 1 + next() % 4;
        for (uint32_t e = 0; e < edits; ++e) {
            const uint32_t at = next() % bytes.size();
            switch (next() % 3) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                // Cuts the file at the position, which may be 0 and leave nothing.
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1, static_cast<char>(next())); break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (bytes.empty()) bytes = "N";
        }
        ASSERT_TRUE(folder.Write("Models/Mutant.mdo", bytes));
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("Models/Mutant.mdo").c_str(), true));
        ResourceRefArray list;
        // The result is ignored, as a mutant may or may not still list something; what counts is
        // that the call returns.
        ObjectModel::ReadResourceReferences(file, list);
        file.Close();
        ObjectModel* model = models->LoadModel(String("Mutant"), String());
        if (model) model->Release();
        // A model left over would also spoil the next round: its name would be found and the new
        // file never read.
        ASSERT_EQ(models->GetModelCount(), 0u);
    }
}

TEST_F(ObjectModelFactoryTest, StartingAGameReloadsItsUserModels) {
    // The smallest game file naming a user main camera model.
    FileBytes game;
    game.Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("").Str("Cam").U32(0).U32(0).U32(0);
    game.Begin().U32(0).End().Begin();
    for (int i = 0; i < 15; ++i) game.U32(0);
    game.End().Begin().End().Begin().U32(0).End().Begin().U32(0).U32(0).End();
    ASSERT_TRUE(folder.MakeFolder("Games"));
    ASSERT_TRUE(folder.Write("Games/Reset.gam", game.Get()));
    ASSERT_TRUE(folder.Write("Models/Cam.mdo", ModelFile("NcX", 6, {}, 7)));

    // Loading the game also loads the model it names, here from Models/Cam.mdo.
    Game* loaded = kernel->GetGameFactory()->LoadGame(String("Reset"));
    ASSERT_NE(loaded, nullptr);
    ObjectModel* camera = loaded->GetUserMainCameraModel();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetStoredWord(), 7u);
    // Starting the game resets it, which reads the user models' files again.
    ASSERT_TRUE(folder.Write("Models/Cam.mdo", ModelFile("NcX", 6, {}, 9)));
    EXPECT_TRUE(loaded->Start());
    // The reload fills the existing model, so pointers to it stay valid. LoadModel with a known
    // name would have kept the old word 7.
    EXPECT_EQ(loaded->GetUserMainCameraModel(), camera);
    EXPECT_EQ(camera->GetStoredWord(), 9u);
    loaded->Stop();
    loaded->Release();
}
