// Tests of the game running its user AI models: the local user gets an instance of each, the frame updates
// them before the scenes, a script's quit ends the game at the next frame, and a restart registers the
// models again in a fresh Lua state. The models and their chunks are files, as a pack holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace {

using namespace GameTestSupport;

class GameAI : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(folder.MakeFolder("Resources/Scripts"));
    }
    // Writes the model file of a model with these handlers (flags 0) and each handler's chunk.
    void WriteModel(const std::string& name, const std::vector<std::pair<std::string, std::string>>& handlers) {
        Resource* resource = kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(name.c_str()));
        ASSERT_NE(resource, nullptr);
        AIModel* model = static_cast<AIModel*>(resource);
        uint32_t index;
        for (const auto& handler : handlers) {
            ASSERT_TRUE(model->GetHandlers().InsertEmpty(String(handler.first.c_str()), index));
            ASSERT_TRUE(folder.Write("Resources/Scripts/" + name + "_Handler_" + handler.first + ".lub",
                                     "function " + name + "." + handler.first + " ( )\n" + handler.second + "\nend\n"));
        }
        EXPECT_TRUE(model->Save(String()));
        model->Release();
    }

    static void OnQuit(Game*, void* data) { ++*static_cast<int*>(data); }
};

TEST_F(GameAI, TheLocalUserRunsTheUserModelsUntilAScriptQuits) {
    WriteModel("Watcher", {{"onInit", "log.message ( 'init at ', application.getTotalFrameTime ( ) )"},
                           {"onEnterFrame",
                            "if application.getTotalFrameTime ( ) > 0.05 then\n"
                            "log.message ( 'quitting' ) application.quit ( ) end"}});
    Game* game = NewGame();
    Resource* model = kernel->GetResourceFactory()->GetResource(kResourceTypeAIModel, String("Watcher"));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(game->AddUserAIModel(static_cast<AIModel*>(model)));
    model->Release();
    int quits = 0;
    game->SetQuitCallback(&OnQuit, &quits);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "restart");
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        // The start reset the engine; the model, read again, entered the fresh Lua state at once.
        EXPECT_EQ(CountLines(log, "Registered AIModel 'Watcher'"), 1u);
        GamePlayer* user = game->GetLocalPlayer();
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(user->GetAIController()->GetInstanceCount(), 1u);
        EXPECT_FALSE(user->GetAIController()->GetInstanceAt(0)->IsInitialized());

        // 0.02 s frames: the first initialises, the third passes 0.05 s and asks to quit, the fourth quits.
        for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(game->Run());
        EXPECT_EQ(CountLines(log, "init at 0.02"), 1u);
        EXPECT_EQ(CountLines(log, "quitting"), 1u);
        EXPECT_TRUE(game->IsQuitRequested());
        EXPECT_EQ(quits, run);
        EXPECT_TRUE(game->Run());
        EXPECT_EQ(quits, run + 1);
        EXPECT_FALSE(game->IsStarted());
        EXPECT_EQ(CountLines(log, "quitting"), 1u);
        EXPECT_EQ(AIModelInstance::GetRunningCount(), 0u);
        EXPECT_EQ(game->GetAIEngine()->GetHandleCount(), 0u);
    }
}

// A script enters a scene named with its folder; only a call with exactly two arguments gives the scene's
// terrain the second one as the folder its chunk files stream from, and only when it is a folder under the
// data root: a URL, an absolute path or a way out is refused and the scene entered all the same.
TEST_F(GameAI, EnteringASceneWithAStreamingURLGivesItToTheTerrain) {
    ASSERT_TRUE(folder.MakeFolder("Stream"));
    ASSERT_TRUE(folder.MakeFolder("Stream/Scenes"));
    const struct {
        const char* arguments;
        const char* dataFolder;
    } cases[] = {
        {"", ""},
        {", 'Chunks/'", "Chunks/"},
        {", 'Chunks/Near'", "Chunks/Near/"},
        {", 'Chunks', 3", ""},
        {", 'http://cache.example/valley'", ""},
        {", '../../outside'", ""},
        {", 'Chunks/../../outside'", ""},
        {", '/etc'", ""},
        {", '/'", ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string sceneName = "Stream/Valley" + std::to_string(index);
        const std::string modelName = "Enter" + std::to_string(index++);
        SCOPED_TRACE(sceneName);
        Scene* source = kernel->GetSceneFactory()->CreateScene(String(sceneName.c_str()), String());
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->CreateTerrain());
        ASSERT_TRUE(source->Save(String()));
        source->Release();
        WriteModel(modelName, {{"onInit", "if application.setCurrentUserScene ( '" + sceneName + "'" + c.arguments +
                                              " ) then log.message ( 'entered' ) end"}});
        Game* game = NewGame();
        Resource* model = kernel->GetResourceFactory()->GetResource(kResourceTypeAIModel, String(modelName.c_str()));
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(game->AddUserAIModel(static_cast<AIModel*>(model)));
        model->Release();
        LogRecorder log;
        ASSERT_TRUE(game->Start());
        EXPECT_TRUE(game->Run());
        EXPECT_EQ(CountLines(log, "entered"), 1u);
        const Scene* scene = game->GetLocalPlayer()->GetScene();
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->GetTerrain(), nullptr);
        const String& dataFolder = scene->GetTerrain()->GetDataFolder();
        EXPECT_EQ(std::string(dataFolder.IsEmpty() ? "" : dataFolder.GetBuffer()), c.dataFolder);
    }
}

}  // namespace
