// The game factory: loading by name once, failed loads, the batch operations and the dump of the games
// still listed when it is destroyed.
#include <algorithm>

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;

// The smallest version-18 game file.
std::string EmptyGameFile() {
    FileBytes bytes;
    bytes.Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("").Str("").U32(0).U32(0).U32(0);
    bytes.Begin().U32(0).End().Begin();
    for (uint32_t value : {1u, 0u, 0u, 1u, 2u, 0u, 0u, 4u, 1024u, 1u, 0u, 0u, 1u, 1u, 0u}) bytes.U32(value);
    bytes.End().Begin().End().Begin().U32(0).End().Begin().U32(0).U32(0).End();
    return bytes.Get();
}

using GameFactoryTest = GameFixture;

TEST_F(GameFactoryTest, LoadsEachNameOnceAndCaseMatters) {
    WriteGameFile("Demo", EmptyGameFile());
    WriteGameFile("demo", EmptyGameFile());
    GameFactory* factory = kernel->GetGameFactory();

    Game* first = factory->LoadGame(String("Demo"));
    ASSERT_NE(first, nullptr);
    Game* again = factory->LoadGame(String("Demo"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    Game* other = factory->LoadGame(String("demo"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(factory->GetGameCount(), 2u);

    // A failed load keeps nothing.
    EXPECT_EQ(factory->LoadGame(String("Absent")), nullptr);
    EXPECT_EQ(factory->GetGameCount(), 2u);

    // The batch operations walk the list; starting none at all succeeds.
    EXPECT_TRUE(factory->StartAllGames());
    EXPECT_TRUE(first->IsStarted() && other->IsStarted());
    factory->PauseAllGames();
    EXPECT_TRUE(first->IsPaused() && other->IsPaused());
    factory->ResumeAllGames();
    EXPECT_TRUE(first->IsStarted());
    factory->RestartAllGames();
    EXPECT_TRUE(first->IsStarted() && other->IsStarted());
    factory->StopAllGames();
    EXPECT_FALSE(first->IsStarted() || other->IsStarted());

    // The last release takes a game off the list.
    first->Release();
    first->Release();
    other->Release();
    EXPECT_EQ(factory->GetGameCount(), 0u);
    EXPECT_TRUE(factory->StartAllGames());
}

TEST_F(GameFactoryTest, DestructionDumpsAndDestroysEveryListedGame) {
    GameFactory* factory = kernel->GetGameFactory();
    Game* held = factory->CreateGame();
    held->SetName(String("Held"));
    held->AddRef();
    factory->CreateGame();  // unnamed
    LogRecorder log;
    kernel->Shutdown();
    const std::vector<std::string> texts = Texts(log);
    const std::vector<std::string> dump = {"========================", "Dumping Game Factory :",
                                           "========================", "Games (2) :",
                                           "    -> 'Held' (2)",       "    -> 'Unknown' (1)",
                                           "========================"};
    auto start = std::find(texts.begin(), texts.end(), "Dumping Game Factory :");
    ASSERT_NE(start, texts.end());
    EXPECT_EQ(std::vector<std::string>(start - 1, start + 6), dump);
    // Both games were destroyed, the held one after two releases.
    EXPECT_EQ(CountLines(log, "Average FPS : 33.333334"), 2u);
    ASSERT_TRUE(kernel->Init(1));
}

}  // namespace
