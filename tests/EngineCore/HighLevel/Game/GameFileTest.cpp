// The game file: a hand-laid version-18 file read and written back byte for byte, a round trip of a game
// built in code, the older versions' layouts, and damaged or hostile files.
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;

// The fifteen option words of a version-18 file, in file order, with their option ids.
const uint32_t kOptionIDs[15] = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};
const uint32_t kOptionValues[15] = {2, 1, 3, 0, 1, 2, 1, 3, 512, 0, 4, 1, 0, 4, 0x3E800000u /* 0.25f */};

FileBytes& WriteOptions(FileBytes& bytes, uint32_t count) {
    bytes.Begin();
    for (uint32_t i = 0; i < count; ++i) bytes.U32(kOptionValues[i]);
    return bytes.End();
}

// A version-18 file laid out by hand. Scenes are in the order of their keys (CRC-32 of the name), which is the
// order the writer keeps.
std::string HandLaidFile() {
    FileBytes bytes;
    bytes.Str("NcI").U8(18);
    bytes.U32(0x01020304).Str("studio").U8(7);                  // game id, its text and flags
    bytes.U32(1).Str("Brain");                                   // user AI models
    bytes.Str("").Str("");                                       // user main object and camera models
    bytes.U32(2).Str("Level1").U32(0).Str("Menu").U32(1);       // scenes
    bytes.U32(2).U8(1).Str("wall").U8(12).Str("step");          // resource references
    bytes.U32(1).Str("Crate");                                   // model references
    bytes.Begin().U32(2);                                        // variables, in the table's name order:
    bytes.Str("Name").U8(2).Str("Hero");                         //   a string
    bytes.Str("Lives").U8(1).U32(0x40400000u).End();             //   the number 3
    WriteOptions(bytes, 15);
    bytes.Begin().End();                                         // the empty section
    bytes.Begin().U32(1).Str("Physics").End();                   // native plug-ins
    bytes.Begin().U32(1).U8(1).U8(2).U32(4).U32(3);              // auxiliary list A: fourth, then third
    bytes.U32(1).U8(5).U32(12).U32(11).U32(14).U32(13).End();  // list B: values 2, 1, 4, 3
    return bytes.Get();
}

// A version-18 file whose auxiliary list A claims far more records than the file holds.
std::string HugeAuxiliaryCount() {
    FileBytes bytes;
    bytes.Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("").Str("").U32(0).U32(0).U32(0);
    bytes.Begin().U32(0).End();
    WriteOptions(bytes, 15).Begin().End().Begin().U32(0).End();
    bytes.Begin().U32(0xFFFFFFF0u).U8(1).U8(2).U32(3).U32(4).End();
    return bytes.Get();
}

using GameFile = GameFixture;

TEST_F(GameFile, AHandLaidFileLoadsAndIsWrittenBackByteForByte) {
    WriteAIModel("Brain");
    WriteGameFile("Hand", HandLaidFile());
    LogRecorder log;
    Game* game = kernel->GetGameFactory()->LoadGame(String("Hand"));
    ASSERT_NE(game, nullptr);
    games.push_back(game);
    EXPECT_EQ(CountLines(log, "Loading game 'Hand'"), 1u);
    EXPECT_TRUE(log.Warnings().empty());

    EXPECT_EQ(game->GetFileFlavour(), 2u);
    EXPECT_EQ(game->GetGameID(), 0x01020304u);
    EXPECT_STREQ(game->GetGameIDInfo().GetBuffer(), "studio");
    EXPECT_EQ(game->GetGameIDFlags(), 7u);
    ASSERT_EQ(game->GetUserAIModelCount(), 1u);
    EXPECT_STREQ(game->GetUserAIModelAt(0)->GetName().GetBuffer(), "Brain");
    ASSERT_EQ(game->GetSceneCount(), 2u);
    EXPECT_EQ(game->GetSceneKeyAt(0), CRC32::ComputeText("Level1", 0));
    EXPECT_STREQ(game->GetSceneNameAt(1), "Menu");
    EXPECT_EQ(game->GetSceneRefAt(1).flags, 1u);
    ASSERT_EQ(game->GetReferencedResources().GetCount(), 2u);
    EXPECT_EQ(game->GetReferencedResources()[1].type, 12u);
    EXPECT_STREQ(game->GetReferencedResources()[1].name.GetBuffer(), "step");
    ASSERT_EQ(game->GetReferencedModels().GetCount(), 1u);
    ASSERT_EQ(game->GetReferencedNativePlugins().GetCount(), 1u);
    EXPECT_STREQ(game->GetReferencedNativePlugins()[0].GetBuffer(), "Physics");
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(game->GetOption(kOptionIDs[i]), kOptionValues[i]) << kOptionIDs[i];
    // The options were applied as they were read.
    EXPECT_EQ(device->GetAnisotropyLevel(), 4u);
    EXPECT_EQ(kernel->GetRenderer()->GetShadowRenderer()->GetBufferSize(), 512u);
    ASSERT_EQ(game->GetAuxiliaryEntriesA().GetCount(), 1u);
    EXPECT_EQ(game->GetAuxiliaryEntriesA()[0].third, 3u);
    EXPECT_EQ(game->GetAuxiliaryEntriesA()[0].fourth, 4u);
    ASSERT_EQ(game->GetAuxiliaryEntriesB().GetCount(), 1u);
    EXPECT_EQ(game->GetAuxiliaryEntriesB()[0].values[0], 11u);
    EXPECT_EQ(game->GetAuxiliaryEntriesB()[0].values[3], 14u);
    ASSERT_EQ(game->GetVariableCount(), 2u);
    ASSERT_NE(game->FindVariable(String("Lives")), nullptr);
    EXPECT_FLOAT_EQ(game->FindVariable(String("Lives"))->GetNumberValue(), 3.0f);
    EXPECT_STREQ(game->FindVariable(String("Name"))->GetStringValue().GetBuffer(), "Hero");

    ASSERT_TRUE(game->Save(String(folder.Path("Games/Written.gam").c_str())));
    EXPECT_EQ(folder.Read("Games/Written.gam"), HandLaidFile());
}

TEST_F(GameFile, AGameBuiltInCodeReloadsUnchanged) {
    WriteAIModel("Walker");
    WriteAIModel("Talker");
    Game* game = NewGame("Built");
    game->SetFileFlavour(1);
    game->SetGameID(99, String("text"), 3);
    for (const char* model : {"Walker", "Talker"}) {
        Resource* resource = kernel->GetResourceFactory()->GetResource(kResourceTypeAIModel, String(model));
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(game->AddUserAIModel(static_cast<AIModel*>(resource)));
        resource->Release();
    }
    game->LoadScene(String("Arena"), Game::kSceneFlagOptional);
    game->LoadScene(String("Intro"), 0);
    // A scene entered at run time is not written.
    game->LoadScene(String("Dup"), Game::kSceneFlagRuntime | Game::kSceneFlagOptional);
    EXPECT_TRUE(game->AddResourceReference(kResourceTypeTexture, String("sky")));
    EXPECT_FALSE(game->AddResourceReference(kResourceTypeTexture, String("sky")));
    EXPECT_TRUE(game->AddResourceReference(kResourceTypeMesh, String("sky")));
    EXPECT_TRUE(game->AddModelReference(String("Crate")));
    game->AddNativePluginReference(String("Net"));
    game->AddNativePluginReference(String("Net"));
    game->AddAuxiliaryEntryA(9, 8, 7, 6);
    game->AddAuxiliaryEntryB(1, 2, 3, 4, 5);
    game->SetOption(kOptionSwapInterval, 3, false);
    game->SetOptionFloat(kOptionTexturesMipmapBias, -1.5f, false);
    AIVariable value;
    value.SetType(kAIVariableTypeTable);
    AIVariable element;
    element.SetBooleanValue(true);
    value.GetTableValue()->Add(element);
    ASSERT_NE(game->SetVariable(String("Flags"), value), nullptr);
    value.SetNumberValue(12.0f);
    ASSERT_NE(game->SetVariable(String("Score"), value), nullptr);
    ASSERT_NE(game->SetVariable(String("Score"), value), nullptr);

    ASSERT_TRUE(game->Save(String()));
    const std::string saved = folder.Read("Games/Built.gam");
    ASSERT_TRUE(folder.Write("Games/Copy.gam", saved));
    Game* copy = kernel->GetGameFactory()->LoadGame(String("Copy"));
    ASSERT_NE(copy, nullptr);
    games.push_back(copy);

    EXPECT_EQ(copy->GetFileFlavour(), 1u);
    EXPECT_EQ(copy->GetGameID(), 99u);
    EXPECT_EQ(copy->GetGameIDFlags(), 3u);
    ASSERT_EQ(copy->GetUserAIModelCount(), 2u);
    EXPECT_EQ(copy->GetUserAIModelAt(0), game->GetUserAIModelAt(0));
    EXPECT_EQ(copy->GetSceneCount(), 2u);
    EXPECT_EQ(copy->FindScene(CRC32::ComputeText("Dup", 0)), nullptr);
    EXPECT_EQ(copy->GetReferencedResources().GetCount(), 2u);
    EXPECT_EQ(copy->GetReferencedNativePlugins().GetCount(), 1u);
    EXPECT_EQ(copy->GetOption(kOptionSwapInterval), 3u);
    EXPECT_FLOAT_EQ(copy->GetOptionFloat(kOptionTexturesMipmapBias), -1.5f);
    ASSERT_EQ(copy->GetVariableCount(), 2u);
    ASSERT_NE(copy->FindVariable(String("Flags")), nullptr);
    ASSERT_NE(copy->FindVariable(String("Flags"))->GetTableValue(), nullptr);
    EXPECT_TRUE((*copy->FindVariable(String("Flags"))->GetTableValue())[0].GetBooleanValue());
    // The variables seed the environment of the local user that a start creates.
    ASSERT_TRUE(copy->Start());
    AIVariable* score = copy->GetLocalPlayer()->FindEnvironmentVariable(String("Score"));
    ASSERT_NE(score, nullptr);
    EXPECT_FLOAT_EQ(score->GetNumberValue(), 12.0f);
    copy->Stop();
    // Written again, the copy gives the same bytes.
    ASSERT_TRUE(copy->Save(String()));
    EXPECT_EQ(folder.Read("Games/Copy.gam"), saved);
}

TEST_F(GameFile, OlderVersionsLoadTheirFields) {
    WriteAIModel("Brain");
    WriteAIModel("Other");
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t gameID;
        const char* info;
        uint32_t aiModels;
        uint32_t scenes;
        uint32_t sceneFlags;
        uint32_t resources;
        uint32_t swapInterval;     // option 4 (0 when the version keeps no options)
        uint32_t mipmapBias;       // option 24 (only from version 14)
        uint32_t auxiliaryA;
        uint32_t auxiliaryB;
    };
    std::vector<Case> cases;
    // Version 3: one AI model name without a count, then a String that is ignored; scenes without flags;
    // no references, no sections.
    cases.push_back({"V3", FileBytes().Str("NcX").U8(3).Str("Brain").Str("ignored").Str("").Str("")
                               .U32(1).Str("S").Get(),
                     0, "", 1, 1, 0, 0, 0, 0, 0, 0});
    // Version 7: one AI model name without a count, model references, the empty section.
    cases.push_back({"V7", FileBytes().Str("NcX").U8(7).Str("Brain").Str("").Str("").U32(1).Str("S")
                               .U32(1).U8(1).Str("t").U32(1).Str("m").Begin().End().Get(),
                     0, "", 1, 1, 0, 1, 0, 0, 0, 0});
    // Version 11: scene flags, variables; the 32-bit game id after the empty section, without its text.
    cases.push_back({"V11", FileBytes().Str("NcX").U8(11).U32(2).Str("Brain").Str("Other").Str("").Str("")
                                .U32(1).Str("S").U32(1).U32(0).U32(0).Begin().U32(0).End().Begin().End().U32(77).Get(),
                     77, "", 2, 1, 1, 0, 0, 0, 0, 0});
    // Version 13: 13 option words; id, text and flags after the empty section.
    {
        FileBytes bytes;
        bytes.Str("NcX").U8(13).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Begin().U32(0).End();
        WriteOptions(bytes, 13).Begin().End().U32(13).Str("thirteen").U8(1);
        cases.push_back({"V13", bytes.Get(), 13, "thirteen", 0, 0, 0, 0, 1, 0, 0, 0});
    }
    // Version 14: 15 option words.
    {
        FileBytes bytes;
        bytes.Str("NcX").U8(14).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Begin().U32(0).End();
        WriteOptions(bytes, 15).Begin().End().U32(14).Str("fourteen").U8(1);
        cases.push_back({"V14", bytes.Get(), 14, "fourteen", 0, 0, 0, 0, 1, 0x3E800000u, 0, 0});
    }
    // Version 15: the identifier block still after the empty section, then the native plug-ins.
    {
        FileBytes bytes;
        bytes.Str("NcX").U8(15).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Begin().U32(0).End();
        WriteOptions(bytes, 15).Begin().End().U32(15).Str("fifteen").U8(1).Begin().U32(0).End();
        cases.push_back({"V15", bytes.Get(), 15, "fifteen", 0, 0, 0, 0, 1, 0x3E800000u, 0, 0});
    }
    // Version 16: the identifier block first.
    {
        FileBytes bytes;
        bytes.Str("NcX").U8(16).U32(16).Str("sixteen").U8(1).U32(0).Str("").Str("").U32(0).U32(0).U32(0);
        bytes.Begin().U32(0).End();
        WriteOptions(bytes, 15).Begin().End().Begin().U32(0).End();
        cases.push_back({"V16", bytes.Get(), 16, "sixteen", 0, 0, 0, 0, 1, 0x3E800000u, 0, 0});
    }
    // Version 17: the auxiliary section holds list A only.
    {
        FileBytes bytes;
        bytes.Str("NcX").U8(17).U32(17).Str("").U8(0).U32(0).Str("").Str("").U32(0).U32(0).U32(0);
        bytes.Begin().U32(0).End();
        WriteOptions(bytes, 15).Begin().End().Begin().U32(0).End();
        bytes.Begin().U32(2).U8(1).U8(1).U32(1).U32(1).U8(2).U8(2).U32(2).U32(2).End();
        cases.push_back({"V17", bytes.Get(), 17, "", 0, 0, 0, 0, 1, 0x3E800000u, 2, 0});
    }

    for (const Case& c : cases) {
        WriteGameFile(c.name, c.bytes);
        LogRecorder log;
        Game* game = kernel->GetGameFactory()->LoadGame(String(c.name));
        ASSERT_NE(game, nullptr) << c.name;
        games.push_back(game);
        EXPECT_TRUE(log.Warnings().empty()) << c.name;
        EXPECT_EQ(game->GetGameID(), c.gameID) << c.name;
        EXPECT_STREQ(game->GetGameIDInfo().GetBuffer(), c.info) << c.name;
        EXPECT_EQ(game->GetUserAIModelCount(), c.aiModels) << c.name;
        EXPECT_EQ(game->GetSceneCount(), c.scenes) << c.name;
        if (c.scenes) {
            EXPECT_EQ(game->GetSceneRefAt(0).flags, c.sceneFlags) << c.name;
        }
        EXPECT_EQ(game->GetReferencedResources().GetCount(), c.resources) << c.name;
        EXPECT_EQ(game->GetOption(kOptionSwapInterval), c.swapInterval) << c.name;
        EXPECT_EQ(game->GetOption(kOptionTexturesMipmapBias), c.mipmapBias) << c.name;
        EXPECT_EQ(game->GetAuxiliaryEntriesA().GetCount(), c.auxiliaryA) << c.name;
        EXPECT_EQ(game->GetAuxiliaryEntriesB().GetCount(), c.auxiliaryB) << c.name;
    }
}

TEST_F(GameFile, ANewerVersionLoadsAsTheCurrentOneAfterAWarning) {
    std::string bytes = HandLaidFile();
    bytes[7] = 19;  // the version byte after the 4-byte length and "NcI"
    WriteGameFile("Newer", bytes);
    WriteAIModel("Brain");
    LogRecorder log;
    Game* game = kernel->GetGameFactory()->LoadGame(String("Newer"));
    ASSERT_NE(game, nullptr);
    games.push_back(game);
    const std::string path = folder.Path("Games/Newer.gam");
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Trying to load file '" + path +
                                                        "' which has been saved in a more recent format..."});
    EXPECT_EQ(game->GetGameID(), 0x01020304u);
    EXPECT_EQ(game->GetAuxiliaryEntriesB().GetCount(), 1u);
}

TEST_F(GameFile, FilesThatCannotBeReadAreRefused) {
    WriteGameFile("Magic", FileBytes().Str("NcZ").U8(18).Get());
    const struct {
        const char* name;
        std::string warning;
    } cases[] = {
        {"Magic", "Trying to load game file '" + folder.Path("Games/Magic.gam") + "' with a bad magic number"},
        {"Absent", "Cannot open " + folder.Path("Games/Absent.gam")},
        {"", "Trying to load a game file an empty file name"},
    };
    GameFactory* factory = kernel->GetGameFactory();
    for (const auto& c : cases) {
        LogRecorder log;
        EXPECT_EQ(factory->LoadGame(String(c.name)), nullptr) << c.name;
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{c.warning}) << c.name;
    }
    // A name that would leave the games folder is refused before any path is made.
    ASSERT_TRUE(folder.Write("Outside.gam", HandLaidFile()));
    EXPECT_EQ(factory->LoadGame(String("../Outside")), nullptr);
    EXPECT_EQ(factory->GetGameCount(), 0u);

    LogRecorder log;
    Game* unnamed = NewGame("");
    EXPECT_FALSE(unnamed->Save(String()));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Trying to save a Game file an empty file name"});
}

TEST_F(GameFile, EmptyAndRepeatedEntriesAreDiscarded) {
    FileBytes bytes;
    bytes.Str("NcX").U8(18).U32(0).Str("").U8(0);
    bytes.U32(3).Str("").Str("Unknown").Str("Brain");                       // empty and unknown: skipped
    bytes.Str("").Str("");
    bytes.U32(3).Str("Dup").U32(1).Str("").U32(0).Str("Dup").U32(0);        // the first "Dup" stays
    bytes.U32(3).U8(1).Str("a").U8(1).Str("").U8(1).Str("a");               // one "a" stays
    bytes.U32(3).Str("m").Str("m").Str("");                                 // one "m" stays
    bytes.Begin().U32(0).End();
    WriteOptions(bytes, 15).Begin().End();
    bytes.Begin().U32(2).Str("").Str("P").End();
    bytes.Begin().U32(0).U32(0).End();
    WriteGameFile("Dups", bytes.Get());
    WriteAIModel("Brain");

    LogRecorder log;
    Game* game = kernel->GetGameFactory()->LoadGame(String("Dups"));
    ASSERT_NE(game, nullptr);
    games.push_back(game);
    EXPECT_EQ(game->GetUserAIModelCount(), 1u);
    ASSERT_EQ(game->GetSceneCount(), 1u);
    EXPECT_EQ(game->GetSceneRefAt(0).flags, 1u);
    EXPECT_EQ(game->GetReferencedResources().GetCount(), 1u);
    EXPECT_EQ(game->GetReferencedModels().GetCount(), 1u);
    EXPECT_EQ(game->GetReferencedNativePlugins().GetCount(), 1u);
    const std::vector<std::string> warnings = log.Warnings();
    const std::vector<std::string> discarded = {"Invalid Scene reference, discarding it",
                                                "Invalid file reference, discarding it",
                                                "Invalid file reference, discarding it",
                                                "Invalid native plugin reference, discarding it"};
    // The unknown AI model was logged by the factory; the discards come in file order.
    std::vector<std::string> found;
    for (const std::string& warning : warnings) {
        if (warning.find("discarding") != std::string::npos) found.push_back(warning);
    }
    EXPECT_EQ(found, discarded);
}

TEST_F(GameFile, CountsAndLengthsAreBoundedByTheBytesLeft) {
    // Counts far beyond the file: nothing is sized by them, and the loads end.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Scenes", FileBytes().Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("").Str("").U32(0xFFFFFFFFu).Get()},
        {"AIModels", FileBytes().Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0x7FFFFFFFu).Str("Brain").Get()},
        {"References", FileBytes().Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("").Str("").U32(0)
                           .U32(0x40000000u).U8(1).Str("x").Get()},
        {"Auxiliary", HugeAuxiliaryCount()},
        {"Length", FileBytes().Str("NcX").U8(18).U32(0).U32(0xFFFFFFF0u).Str("x").Get()},
        {"Truncated", FileBytes().Str("NcX").Get()},
    };
    WriteAIModel("Brain");
    for (const auto& c : cases) {
        WriteGameFile(c.name, c.bytes);
        const uint32_t before = Memory::GetAllocatedBytes();
        Game* game = kernel->GetGameFactory()->LoadGame(String(c.name));
        ASSERT_NE(game, nullptr) << c.name;
        games.push_back(game);
        EXPECT_LT(Memory::GetAllocatedBytes(), before + 4u * 1024u * 1024u) << c.name;
        EXPECT_LE(game->GetSceneCount(), 1u) << c.name;
        EXPECT_LE(game->GetReferencedResources().GetCapacity(), 4u) << c.name;
        EXPECT_LE(game->GetAuxiliaryEntriesA().GetCapacity(), 4u) << c.name;
        EXPECT_STREQ(game->GetGameIDInfo().GetBuffer(), "") << c.name;
    }
}

}  // namespace
