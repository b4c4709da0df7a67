// The user and current-user natives of AI models, events, scenes and environments, called by slot through the
// probe plug-in's table in a real game and beside their script functions: the current user and a second local
// user (5) are in scene A, a remote user (9) in none; scene B has a terrain; all three run the AI model
// "AI/Enemies/Walker" (variables of each type, a state, handlers). The engine runs the handlers of models one
// folder deep, so the events' handlers run on a third user's "Enemies/Walker", which records what it receives.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "ScriptedModels.h"
#include "TwinNativesFixture.h"

namespace UserNativesTestFile {

namespace {

using namespace NativeCallTestSupport;
using ScriptedModelsSupport::ScriptedModels;
using ScriptedModelsSupport::TakeTrace;
using ScriptedModelsSupport::TraceBody;

const Q3VX::AIVariable kNil;
Q3VX::AIVariable T(const char* text) { return PluginText(text); }

enum Slot : uint32_t {
    kSetCurrentUserScene = 48, kGetCurrentUserSceneTaggedObject = 49, kGetCurrentUserAIVariable = 50,
    kSetCurrentUserAIVariable = 51, kGetCurrentUserAIState = 52, kStartCurrentUserScenePreloading = 57,
    kSetCurrentUserEnvironmentVariable = 73, kGetCurrentUserEnvironmentVariable = 74,
    kUnsetCurrentUserEnvironmentVariable = 75, kSetCurrentUserEnvironmentName = 78,
    kSetCurrentUserEnvironmentTitle = 79, kSetCurrentUserEnvironmentDescription = 80,
    kLoadCurrentUserEnvironment = 81, kGetCurrentUserEnvironmentVariableStatus = 82,
    kSaveCurrentUserEnvironmentVariable = 83, kLoadCurrentUserEnvironmentVariable = 84,
    kSetCurrentUserEnvironmentURL = 85,
    kSendEvent = 1477, kPostEvent = 1478, kHasAIModel = 1487, kHasAIEventHandler = 1488, kSetScene = 1500,
    kStartScenePreloading = 1501, kGetAIVariable = 1503, kSetAIVariable = 1504, kGetAIState = 1505,
    kAddAIModel = 1506, kRemoveAIModel = 1507, kLoadEnvironment = 1510, kSetEnvironmentName = 1514,
    kSetEnvironmentTitle = 1516, kSetEnvironmentDescription = 1518, kSetEnvironmentVariable = 1522,
    kGetEnvironmentVariable = 1523, kUnsetEnvironmentVariable = 1524, kSaveEnvironmentVariable = 1525,
    kLoadEnvironmentVariable = 1526, kGetEnvironmentVariableStatus = 1527, kSendEventImmediate = 1528,
    kEnableAIModel = 1531,
};

const ScriptAPIPackage& PackageOf(uint32_t slot) {
    return slot < 1000 ? static_cast<const ScriptAPIPackage&>(AIScriptAPI_Application::GetInstance())
                       : AIScriptAPI_User::GetInstance();
}

// What the host's environment variable callbacks received.
struct HostCall {
    bool isSave;
    GamePlayer* user;
    std::string environment;
    std::string variable;
};
std::vector<HostCall> g_hostCalls;

bool RecordSave(GamePlayer* user, const String& environment, const String& variable, void*) {
    g_hostCalls.push_back({true, user, environment.GetBuffer(), variable.GetBuffer()});
    return true;
}
bool RecordLoad(GamePlayer* user, const String& environment, const String& variable, void*) {
    g_hostCalls.push_back({false, user, environment.GetBuffer(), variable.GetBuffer()});
    return false;
}

class UserNatives : public TwinNativesFixture {
protected:
    void SetUp() override {
        TwinNativesFixture::SetUp();
        if (HasFatalFailure()) return;
        other = game->CreatePlayer(5, 0x80000000u, 0x80000000u);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_TRUE(other != nullptr && remote != nullptr);
        remote->SetLocal(false);
        ASSERT_TRUE(folder.MakeFolder("Scenes"));
        sceneA = GameScene("A");
        sceneB = GameScene("B");
        ASSERT_TRUE(sceneA != nullptr && sceneB != nullptr);
        ASSERT_TRUE(sceneB->Load(false));
        ASSERT_TRUE(sceneB->CreateTerrain());
        user->SetScene(sceneA);
        other->SetScene(sceneA);

        walker = models.NewWithVariables("AI/Enemies/Walker");
        ASSERT_NE(walker, nullptr);
        models.AddHandler(walker, "onE", TraceBody("onE"));
        models.AddHandler(walker, "onCount", "trace = ( trace or '' ) .. 'count ' .. arg.n .. ';'");
        for (GamePlayer* each : {user, other, remote}) {
            AIModelInstance* instance = each->GetAIController()->AddModel(walker);
            ASSERT_NE(instance, nullptr);
            instances.push_back(instance);
        }
        manager = game->GetMessageManager();
        ASSERT_NE(manager, nullptr);
        manager->Clear();
    }
    void TearDown() override {
        g_hostCalls.clear();
        models.Release();
        TwinNativesFixture::TearDown();
    }

    Q3VX::AIVariable U(GamePlayer* target) { return HandleValue(Handle(kAIHandleKindUser, target)); }
    Q3VX::AIVariable H(AIHandleKind kind, void* target) { return HandleValue(Handle(kind, target)); }

    // A scene of the game, saved to its file so that it can be loaded and preloaded.
    Scene* GameScene(const char* name) {
        game->LoadScene(String(name), 0);
        Scene* made = game->FindScene(CRC32::ComputeText(name, 0));
        EXPECT_NE(made, nullptr) << name;
        if (made != nullptr) {
            EXPECT_TRUE(made->Save(String())) << name;
        }
        return made;
    }
    // The object a slot's single handle result names; null for nil.
    void* HandleOf(uint32_t slot, const Arguments& arguments) {
        const Values values = ControllerNativesFixture::Call(slot, arguments);
        EXPECT_EQ(values.size(), 1u) << "slot " << slot;
        return values.size() == 1 ? values[0].object : nullptr;
    }
    // The slot's native and its script function called alike, both expected to answer `expected`.
    void ExpectTwins(uint32_t slot, const Arguments& arguments, const std::string& expected) {
        EXPECT_EQ(Call(slot, arguments), expected) << FunctionOf(slot);
        EXPECT_EQ(Script(PackageOf(slot), FunctionOf(slot), arguments), expected) << FunctionOf(slot) << " (script)";
    }
    std::string Trace() { return TakeTrace(engine->GetLuaState()); }
    // The user's environment variable names in table order, separated by blanks.
    static std::string VariableNames(const GamePlayer* owner) {
        std::string names;
        for (uint32_t i = 0; i < owner->GetEnvironmentVariableCount(); ++i) {
            names += (i > 0 ? " " : "") + std::string(owner->GetEnvironmentVariableNameAt(i).GetBuffer());
        }
        return names;
    }

    GamePlayer* other = nullptr;
    GamePlayer* remote = nullptr;
    Scene* sceneA = nullptr;
    Scene* sceneB = nullptr;
    ScriptedModels models;
    AIModel* walker = nullptr;
    // The walker's instances of the current user, the other local user and the remote user.
    std::vector<AIModelInstance*> instances;
    AIMessageManager* manager = nullptr;
};

TEST_F(UserNatives, EveryIdentifierReachesItsNative) {
    const struct {
        uint32_t identifier;
        uint32_t slot;
    } natives[] = {
        {0xbe14f41b, 48},   {0x18689d05, 49},   {0xd034dd52, 50},   {0xc6593c30, 51},   {0x3d1397b0, 52},
        {0x333b99ab, 57},   {0xb0cbbd6b, 73},   {0xb2cafd15, 74},   {0x3b5f9aad, 75},   {0x934bb704, 78},
        {0xc5f5718e, 79},   {0xe1f91424, 80},   {0x43850636, 81},   {0x403943f2, 82},   {0x10dc7b67, 83},
        {0x44672de9, 84},   {0xe553d031, 85},   {0x8fe9d183, 1477}, {0x227b0e1b, 1478}, {0x8a61ef29, 1487},
        {0xd6d5a226, 1488}, {0xdd76a46d, 1500}, {0xa2b02c17, 1501}, {0x0afbcd9b, 1503}, {0x7e4501d7, 1504},
        {0x58454c93, 1505}, {0x4a9db99e, 1506}, {0x043b05b8, 1507}, {0x0507b27e, 1510}, {0x32def213, 1514},
        {0x4687610c, 1516}, {0xf024fbbb, 1518}, {0xa6b37047, 1522}, {0x53e5a906, 1523}, {0x4731f6e5, 1524},
        {0x154a098e, 1525}, {0xeeee8738, 1526}, {0x58995f33, 1527}, {0x943d49a3, 1528}, {0x7ad7d0ac, 1531},
    };
    for (const auto& native : natives) {
        ASSERT_EQ(AINativeAPI::FindSlot(native.identifier), native.slot) << std::hex << native.identifier;
        const ScriptAPIPackage& package = PackageOf(native.slot);
        Q3VX::AINativeFunction listed = nullptr;
        for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
            if (package.GetNativeAt(i)->slot == native.slot) listed = package.GetNativeAt(i)->function;
        }
        ASSERT_NE(listed, nullptr) << native.slot;
        EXPECT_EQ(GetSlot(native.slot), listed) << native.slot;
    }
    // deleteEnvironment has a native but no slot.
    for (uint32_t slot = 1; slot <= AINativeAPI::kFunctionCount; ++slot) {
        ASSERT_NE(GetSlot(slot), Native_user_deleteEnvironment) << slot;
    }
}

TEST_F(UserNatives, ModelsAreFoundByShortNameAndEventsRunAtOnceOrWait) {
    LogRecorder log;
    EXPECT_EQ(Call(kHasAIModel, {U(user), T("Enemies/Walker")}), "false");
    EXPECT_EQ(Call(kHasAIModel, {U(user), T("Walker")}), "true");
    // At once, by the text after the last '/': "Enemies/Walker" finds the user's "AI/Enemies/Walker", whose
    // arguments are read (a table handle is left out with its error). A model the user does not run reads and logs
    // nothing, whatever the arguments.
    int table = 0;
    Call(kSendEventImmediate, {U(user), T("Enemies/Walker"), T("onE"), H(kAIHandleKindTable, &table)});
    EXPECT_EQ(CountLines(log, "user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles"),
              1u);
    log.Clear();
    Call(kSendEventImmediate, {U(user), T("Runner"), T("onE"), H(kAIHandleKindTable, &table)});
    EXPECT_TRUE(log.Get().empty());

    // The engine runs the handlers of a model one folder deep: a third local user runs "Enemies/Walker".
    GamePlayer* runner = game->CreatePlayer(6, 0x80000000u, 0x80000000u);
    ASSERT_NE(runner, nullptr);
    AIModel* runnerModel = models.New("Enemies/Walker");
    ASSERT_NE(runnerModel, nullptr);
    models.AddHandler(runnerModel, "onE", TraceBody("onE"));
    models.AddHandler(runnerModel, "onCount", "trace = ( trace or '' ) .. 'count ' .. arg.n .. ';'");
    ASSERT_NE(runner->GetAIController()->AddModel(runnerModel), nullptr);
    Call(kSendEventImmediate, {U(runner), T("Other/Walker"), T("onE"), N(1), T("s")});
    EXPECT_EQ(Trace(), "onE 1 s;");
    Call(kSendEventImmediate,
         {U(runner), T("Walker"), T("onE"), N(2), H(kAIHandleKindTable, &table), B(true), kNil, O(object)});
    EXPECT_EQ(Trace(), "onE 2 true nil handle;");
    // 64 accepted arguments at most; the rest are not read.
    Arguments many = {U(runner), T("Walker"), T("onCount")};
    for (int i = 0; i < 70; ++i) many.push_back(i % 2 == 0 ? N(static_cast<float>(i)) : T("many"));
    Call(kSendEventImmediate, many);
    EXPECT_EQ(Trace(), "count 64;");

    // Queued for this frame, delivered by the flush; a model name without text sends and leaves nothing.
    Call(kSendEvent, {U(runner), kNil, T("onE"), N(5)});
    Call(kPostEvent, {U(runner), N(1), B(true), T("onE"), N(6)});
    EXPECT_EQ(manager->GetQueuedMessageCount() + manager->GetDelayedMessageCount(), 0u);
    Call(kSendEvent, {U(runner), T("Enemies/Walker"), T("onE"), N(7)});
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    EXPECT_TRUE(manager->Flush());
    EXPECT_EQ(Trace(), "onE 7;");

    // A remote user gets the queued events and nothing else.
    manager->Clear();
    Call(kSendEvent, {U(remote), T("Walker"), T("onE"), N(1)});
    Call(kPostEvent, {U(remote), N(0), T("Walker"), T("onE"), N(2)});
    EXPECT_EQ(manager->GetQueuedMessageCount(), 1u);
    EXPECT_EQ(manager->GetDelayedMessageCount(), 1u);
    manager->Clear();
    AIModelInstance* remoteWalker = instances[2];
    remoteWalker->SetCurrentState(0);
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } refused[] = {
        {kHasAIModel, {U(remote), T("Walker")}, "false"},
        {kHasAIEventHandler, {U(remote), T("Walker"), T("onE")}, "false"},
        {kGetAIVariable, {U(remote), T("Walker"), T("n")}, "nil"},
        {kSetAIVariable, {U(remote), T("Walker"), T("n"), N(3)}, "false"},
        {kGetAIState, {U(remote), T("Walker")}, "''"},
        {kAddAIModel, {U(remote), T("AI/Enemies/Walker")}, "false"},
        {kRemoveAIModel, {U(remote), T("AI/Enemies/Walker")}, ""},
        {kEnableAIModel, {U(remote), T("AI/Enemies/Walker"), B(false)}, ""},
        {kSendEventImmediate, {U(remote), T("Walker"), T("onE"), N(3)}, ""},
    };
    for (const auto& test : refused) ExpectTwins(test.slot, test.arguments, test.expected);
    EXPECT_EQ(remote->GetAIController()->GetInstanceCount(), 1u);
    EXPECT_TRUE(remoteWalker->IsEnabled());
    EXPECT_EQ(remoteWalker->FindVariable(String("n"))->GetNumberValue(), 1.0f);

    // A model name without '/' lies in the running model's folders.
    AIModel* main = models.New("Folder/Main");
    ASSERT_NE(models.New("Folder/Worker"), nullptr);
    AIModelInstance* caller = other->GetAIController()->AddModel(main);
    ASSERT_TRUE(AIModelInstance::PushRunning(caller));
    EXPECT_EQ(Call(kAddAIModel, {U(user), T("Worker")}), "true");
    AIModelInstance::PopRunning();
    EXPECT_NE(ScriptAIModels::FindByFullName(user->GetAIController(), String("Folder/Worker")), nullptr);
    EXPECT_EQ(ScriptAIModels::FindByFullName(user->GetAIController(), String("Worker")), nullptr);
}

// Variables take only values that fit their type; states read as "" without one. The user natives, the current
// user's and the script functions answer alike.
TEST_F(UserNatives, VariablesAndStatesOfTheUsersModels) {
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetAIVariable, {U(other), T("Walker"), T("n")}, "1"},
        {kSetAIVariable, {U(other), T("Walker"), T("n"), T("12 ")}, "true"},
        {kGetAIVariable, {U(other), T("Walker"), T("n")}, "12"},
        {kSetAIVariable, {U(other), T("Walker"), T("n"), T("12x")}, "false"},
        {kSetAIVariable, {U(other), T("Walker"), T("s"), N(0.5f)}, "true"},
        {kGetAIVariable, {U(other), T("Walker"), T("s")}, "'0.5'"},
        {kSetAIVariable, {U(other), T("Walker"), T("b"), N(1)}, "false"},
        {kSetAIVariable, {U(other), T("Walker"), T("o"), kNil}, "true"},
        {kGetAIVariable, {U(other), T("Walker"), T("missing")}, "nil"},
        {kGetAIState, {U(other), T("Walker")}, "''"},
        {kHasAIEventHandler, {U(other), T("Walker"), T("onE")}, "true"},
        {kHasAIEventHandler, {U(other), T("Walker"), T("onX")}, "false"},
        {kGetCurrentUserAIVariable, {T("Walker"), T("n")}, "1"},
        {kSetCurrentUserAIVariable, {T("Walker"), T("n"), T("12 ")}, "true"},
        {kGetCurrentUserAIVariable, {T("Walker"), T("n")}, "12"},
        {kSetCurrentUserAIVariable, {T("Walker"), T("n"), T("12x")}, "false"},
        {kSetCurrentUserAIVariable, {T("Walker"), T("s"), N(0.5f)}, "true"},
        {kGetCurrentUserAIVariable, {T("Walker"), T("s")}, "'0.5'"},
        {kSetCurrentUserAIVariable, {T("Walker"), T("b"), N(1)}, "false"},
        {kSetCurrentUserAIVariable, {T("Walker"), T("o"), kNil}, "true"},
        {kGetCurrentUserAIVariable, {T("Enemies/Walker"), T("n")}, "nil"},
        {kGetCurrentUserAIState, {T("Walker")}, "''"},
        {kGetCurrentUserAIState, {T("Runner")}, "''"},
    };
    for (const auto& test : cases) ExpectTwins(test.slot, test.arguments, test.expected);
    instances[0]->SetCurrentState(0);
    instances[1]->SetCurrentState(0);
    ExpectTwins(kGetCurrentUserAIState, {T("Walker")}, "'Patrol'");
    ExpectTwins(kGetAIState, {U(other), T("Walker")}, "'Patrol'");

    // A table variable reads as a handle of its own table: what is added through it is the variable's.
    AIVariable* table = instances[0]->FindVariable(String("t"));
    ASSERT_NE(table, nullptr);
    Q3VX::AIVariable results[2];
    ASSERT_EQ(CallSlot(kGetCurrentUserAIVariable, {T("Walker"), T("t")}, results), 1);
    ASSERT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    EXPECT_EQ(engine->GetHandleKind(results[0].GetHandleValue()) & 0xFFu, static_cast<uint32_t>(kAIHandleKindTable));
    EXPECT_EQ(engine->GetHandleObject(results[0].GetHandleValue()), table->GetTableValue());

    // Enabling and removing go by the model's full name, as the script functions do.
    ExpectTwins(kEnableAIModel, {U(other), T("Walker"), B(false)}, "");
    EXPECT_TRUE(instances[1]->IsEnabled());
    EXPECT_EQ(Call(kEnableAIModel, {U(other), T("AI/Enemies/Walker"), B(false)}), "");
    EXPECT_FALSE(instances[1]->IsEnabled());
    ASSERT_TRUE(AIModelInstance::PushRunning(instances[1]));
    Call(kRemoveAIModel, {U(other), T("AI/Enemies/Walker")});
    AIModelInstance::PopRunning();
    EXPECT_EQ(Call(kHasAIModel, {U(other), T("Walker")}), "true");
    Call(kRemoveAIModel, {U(other), T("AI/Enemies/Walker")});
    EXPECT_EQ(Call(kHasAIModel, {U(other), T("Walker")}), "false");
}

TEST_F(UserNatives, ScenesChangeByNameAndOnlyTheExactStreamingArgumentReachesTheTerrain) {
    LogRecorder log;
    const std::string change = "Changing user 5 scene to : ";
    // The user's own scene: its handle, nothing logged.
    EXPECT_EQ(HandleOf(kSetScene, {U(other), T("A")}), sceneA);
    EXPECT_TRUE(log.Get().empty());
    // An unknown name: logged, the old scene handed to the game's release check, the user out of it, nil.
    EXPECT_EQ(Call(kSetScene, {U(other), T("Nowhere")}), "nil");
    EXPECT_EQ(CountLines(log, change + "'Nowhere'"), 1u);
    EXPECT_TRUE(game->IsRunningSceneQueued(sceneA->GetID()));
    EXPECT_EQ(other->GetScene(), nullptr);
    // A remote user stays where it is; a path that is no safe relative one changes nothing.
    EXPECT_EQ(Call(kSetScene, {U(remote), T("A")}), "nil");
    EXPECT_EQ(remote->GetScene(), nullptr);
    other->SetScene(sceneA);
    log.Clear();
    EXPECT_EQ(HandleOf(kSetScene, {U(other), T("../x")}), sceneA);
    EXPECT_EQ(Call(kSetCurrentUserScene, {T("../x")}), "false");
    EXPECT_EQ(Script(AIScriptAPI_Application::GetInstance(), "setCurrentUserScene", {T("../x")}), "false");
    EXPECT_EQ(other->GetScene(), sceneA);
    EXPECT_EQ(user->GetScene(), sceneA);
    size_t refusals = 0;
    for (const LogRecorder::Line& line : log.Get()) {
        refusals += line.level == 'W' && line.category == 5 && line.text == "Refused the scene name '../x'" ? 1 : 0;
        EXPECT_EQ(line.text.find("Changing"), std::string::npos) << line.text;
    }
    EXPECT_EQ(refusals, 3u);

    // Only exactly three arguments (two for the current user) reach the terrain; a refused folder is ignored.
    Terrain* terrain = sceneB->GetTerrain();
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* folder;
    } folders[] = {
        {kSetScene, {U(other), T("B")}, ""},
        {kSetScene, {U(other), T("B"), T("Chunks"), N(1)}, ""},
        {kSetScene, {U(other), T("B"), T("Chunks")}, "Chunks/"},
        {kSetScene, {U(other), T("B"), T("../up")}, ""},
        {kSetCurrentUserScene, {T("B")}, ""},
        {kSetCurrentUserScene, {T("B"), T("Stream"), N(1)}, ""},
        {kSetCurrentUserScene, {T("B"), T("Stream")}, "Stream/"},
        {kSetCurrentUserScene, {T("B"), T("/abs")}, ""},
    };
    for (const auto& test : folders) {
        ASSERT_TRUE(terrain->SetDataFolder(String()));
        user->SetScene(sceneA);
        other->SetScene(sceneA);
        const Values result = ControllerNativesFixture::Call(test.slot, test.arguments);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(test.slot == kSetScene ? result[0].object == sceneB : result[0].flag) << test.folder;
        EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), test.folder) << FunctionOf(test.slot);
    }

    // The current user: logged when it moves; an unknown name while in a scene takes it out, false; an unknown name
    // without a scene answers false and changes nothing.
    user->SetScene(sceneA);
    log.Clear();
    EXPECT_EQ(Call(kSetCurrentUserScene, {T("A")}), "true");
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(Call(kSetCurrentUserScene, {T("B")}), "true");
    EXPECT_EQ(CountLines(log, "Changing current user scene to : 'B'"), 1u);
    EXPECT_EQ(user->GetScene(), sceneB);
    EXPECT_EQ(Call(kSetCurrentUserScene, {T("Nowhere")}), "false");
    EXPECT_EQ(CountLines(log, "Changing current user scene to : 'Nowhere'"), 1u);
    EXPECT_EQ(user->GetScene(), nullptr);
    log.Clear();
    ExpectTwins(kSetCurrentUserScene, {T("Nowhere")}, "false");
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(user->GetScene(), nullptr);

    // The tag table of the current user's scene.
    user->SetScene(sceneA);
    ASSERT_TRUE(sceneA->AddObject(object));
    ASSERT_TRUE(sceneA->SetObjectTag(String("Hero"), object->GetID()));
    EXPECT_EQ(HandleOf(kGetCurrentUserSceneTaggedObject, {T("Hero")}), object);
    EXPECT_EQ(Call(kGetCurrentUserSceneTaggedObject, {T("Nobody")}), "nil");
    sceneA->RemoveObject(object, false);
}

TEST_F(UserNatives, PreloadsTakeEachModelNameOnceAndOneTo255FilesAFrame) {
    AIVariableArray names;
    for (const char* name : {"a", "7", "b", "a"}) {
        AIVariable& element = names[names.Add(AIVariable())];
        if (name[0] == '7') {
            element.SetNumberValue(7.0f);
        } else {
            element.SetStringValue(String(name));
        }
    }
    const struct {
        float limit;
        uint32_t files;
    } limits[] = {{0, 1}, {1, 1}, {-5, 1}, {2.9f, 2}, {254.5f, 254}, {255, 255}, {1000, 255}};
    int made = 0;
    for (bool isCurrentUser : {false, true}) {
        for (const auto& limit : limits) {
            const std::string name = "P" + std::to_string(made++);
            Scene* target = GameScene(name.c_str());
            ASSERT_NE(target, nullptr);
            LogRecorder log;
            const Q3VX::AIVariable table = H(kAIHandleKindTable, &names);
            const std::string answer =
                isCurrentUser ? Call(kStartCurrentUserScenePreloading, {T(name.c_str()), table, N(limit.limit)})
                              : Call(kStartScenePreloading, {U(other), T(name.c_str()), table, N(limit.limit)});
            EXPECT_EQ(answer, "true") << name;
            const std::string line = isCurrentUser ? "Preloading current user scene : '" : "Preloading scene: '";
            EXPECT_EQ(CountLines(log, line + name + "'"), 1u) << name;
            EXPECT_EQ((isCurrentUser ? user : other)->GetPreloadingScene(), target) << name;
            EXPECT_EQ(target->GetPreloadBudget(), limit.files) << limit.limit;
            const Array<String, kMemoryTagMisc>& listed = target->GetModelNamesToLoad();
            ASSERT_EQ(listed.GetCount(), 2u) << name;
            EXPECT_STREQ(listed[0].GetBuffer(), "a");
            EXPECT_STREQ(listed[1].GetBuffer(), "b");
        }
    }
    // Without the limit: 1 file a frame, no table: no models.
    Scene* plain = GameScene("Plain");
    EXPECT_EQ(Call(kStartScenePreloading, {U(other), T("Plain"), kNil}), "true");
    EXPECT_EQ(plain->GetPreloadBudget(), 1u);
    EXPECT_EQ(plain->GetModelNamesToLoad().GetCount(), 0u);
    // The user's own scene: true, nothing to preload; an unknown scene or a remote user: false.
    ExpectTwins(kStartScenePreloading, {U(other), T("A")}, "true");
    EXPECT_EQ(other->GetPreloadingScene(), plain);
    ExpectTwins(kStartCurrentUserScenePreloading, {T("A")}, "true");
    ExpectTwins(kStartScenePreloading, {U(other), T("Nowhere")}, "false");
    ExpectTwins(kStartCurrentUserScenePreloading, {T("Nowhere")}, "false");
    ExpectTwins(kStartScenePreloading, {U(remote), T("Plain")}, "false");
}

TEST_F(UserNatives, EnvironmentVariablesKeepTheirTypeAndPatternsRemoveWhatTheyMatch) {
    LogRecorder log;
    // The user natives on the second local user, the current user's on the current user.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kSetEnvironmentVariable, {U(other), T("v"), T("12")}, "true"},
        {kGetEnvironmentVariable, {U(other), T("v")}, "'12'"},
        {kSetEnvironmentVariable, {U(other), T("w"), N(2.5f)}, "true"},
        {kGetEnvironmentVariable, {U(other), T("w")}, "2.5"},
        {kSetEnvironmentVariable, {U(other), T("w"), B(true)}, "true"},
        {kGetEnvironmentVariable, {U(other), T("w")}, "true"},
        {kGetEnvironmentVariableStatus, {U(other), T("never")}, "1"},
        {kSetCurrentUserEnvironmentVariable, {T("v"), T("12")}, ""},
        {kGetCurrentUserEnvironmentVariable, {T("v")}, "'12'"},
        {kGetCurrentUserEnvironmentVariableStatus, {T("never")}, "1"},
        {kGetEnvironmentVariable, {U(remote), T("v")}, "nil"},
        {kSetEnvironmentVariable, {U(remote), T("v"), N(1)}, "false"},
        {kGetEnvironmentVariableStatus, {U(remote), T("v")}, "1"},
        {kUnsetEnvironmentVariable, {U(remote), T("*")}, "false"},
    };
    for (const auto& test : cases) ExpectTwins(test.slot, test.arguments, test.expected);
    EXPECT_TRUE(log.Get().empty());

    // Nil: the warning, and a nil variable of status 0 stays.
    EXPECT_EQ(Call(kSetEnvironmentVariable, {U(other), T("x"), kNil}), "false");
    EXPECT_EQ(Call(kSetCurrentUserEnvironmentVariable, {T("x"), kNil}), "");
    EXPECT_EQ(CountLines(log, "user.setEnvironmentVariable : invalid variable type."), 1u);
    EXPECT_EQ(CountLines(log, "application.setCurrentUserEnvironmentVariable : invalid variable type."), 1u);
    for (const LogRecorder::Line& line : log.Get()) EXPECT_EQ(line.category, 5) << line.text;
    ExpectTwins(kGetEnvironmentVariable, {U(other), T("x")}, "nil");
    ExpectTwins(kGetEnvironmentVariableStatus, {U(other), T("x")}, "0");
    ExpectTwins(kGetCurrentUserEnvironmentVariable, {T("x")}, "nil");
    ExpectTwins(kGetCurrentUserEnvironmentVariableStatus, {T("x")}, "0");

    // "a*" removes a, ab and abc, keeps A1 and ba; a name removes itself only; true also when nothing matched.
    for (GamePlayer* owner : {other, user}) {
        owner->ClearEnvironment();
        for (const char* name : {"a", "ab", "abc", "A1", "ba"}) ASSERT_NE(owner->GetEnvironmentVariable(String(name)), nullptr);
    }
    EXPECT_EQ(Call(kUnsetEnvironmentVariable, {U(other), T("a*")}), "true");
    EXPECT_EQ(Call(kUnsetCurrentUserEnvironmentVariable, {T("a*")}), "");
    for (GamePlayer* owner : {other, user}) EXPECT_EQ(VariableNames(owner), "A1 ba");
    EXPECT_EQ(Call(kUnsetEnvironmentVariable, {U(other), T("zz")}), "true");
    EXPECT_EQ(Call(kUnsetEnvironmentVariable, {U(other), T("ba")}), "true");
    EXPECT_EQ(VariableNames(other), "A1");
    EXPECT_EQ(Call(kUnsetCurrentUserEnvironmentVariable, {T("*")}), "");
    EXPECT_EQ(VariableNames(user), "");
}

TEST_F(UserNatives, EnvironmentNamesAndTheHostsVariableCalls) {
    // Name, title and description: an argument without text empties them; a remote user is refused.
    EXPECT_EQ(Call(kSetEnvironmentName, {U(other), T("Slot")}), "true");
    EXPECT_EQ(Call(kSetEnvironmentTitle, {U(other), T("Title")}), "true");
    EXPECT_EQ(Call(kSetEnvironmentDescription, {U(other), T("Text")}), "true");
    EXPECT_STREQ(other->GetEnvironmentTitle().GetBuffer(), "Title");
    EXPECT_EQ(Call(kSetEnvironmentTitle, {U(other), kNil}), "true");
    EXPECT_STREQ(other->GetEnvironmentTitle().GetBuffer(), "");
    EXPECT_STREQ(other->GetEnvironmentDescription().GetBuffer(), "Text");
    EXPECT_EQ(Call(kSetEnvironmentName, {U(remote), T("Slot")}), "false");
    EXPECT_EQ(Call(kSetCurrentUserEnvironmentName, {T("Main")}), "");
    EXPECT_EQ(Call(kSetCurrentUserEnvironmentTitle, {T("T")}), "");
    EXPECT_EQ(Call(kSetCurrentUserEnvironmentDescription, {N(3)}), "");
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "Main");
    EXPECT_STREQ(user->GetEnvironmentTitle().GetBuffer(), "T");
    EXPECT_STREQ(user->GetEnvironmentDescription().GetBuffer(), "3");

    // Without the host's callbacks: false, the name taken all the same.
    EXPECT_EQ(Call(kLoadEnvironment, {U(other), T("Saved")}), "false");
    EXPECT_STREQ(other->GetEnvironmentName().GetBuffer(), "Saved");
    EXPECT_EQ(Call(kLoadCurrentUserEnvironment, {T("Current")}), "false");
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "Current");
    EXPECT_EQ(Call(kSaveEnvironmentVariable, {U(other), T("v")}), "false");

    // The host receives the user, the environment's name and the variable's name, and answers.
    game->SetSaveEnvironmentVariableCallback(RecordSave, nullptr);
    game->SetLoadEnvironmentVariableCallback(RecordLoad, nullptr);
    EXPECT_EQ(Call(kSaveEnvironmentVariable, {U(other), T("v")}), "true");
    EXPECT_EQ(Call(kLoadEnvironmentVariable, {U(other), T("w")}), "false");
    EXPECT_EQ(Call(kSaveCurrentUserEnvironmentVariable, {T("x")}), "");
    EXPECT_EQ(Call(kLoadCurrentUserEnvironmentVariable, {T("y")}), "");
    EXPECT_EQ(Call(kSaveEnvironmentVariable, {U(remote), T("v")}), "false");
    const struct {
        bool isSave;
        GamePlayer* user;
        const char* environment;
        const char* variable;
    } expected[] = {{true, other, "Saved", "v"}, {false, other, "Saved", "w"}, {true, user, "Current", "x"},
                    {false, user, "Current", "y"}};
    ASSERT_EQ(g_hostCalls.size(), 4u);
    for (size_t i = 0; i < g_hostCalls.size(); ++i) {
        EXPECT_EQ(g_hostCalls[i].isSave, expected[i].isSave) << i;
        EXPECT_EQ(g_hostCalls[i].user, expected[i].user) << i;
        EXPECT_EQ(g_hostCalls[i].environment, expected[i].environment) << i;
        EXPECT_EQ(g_hostCalls[i].variable, expected[i].variable) << i;
    }
    game->SetSaveEnvironmentVariableCallback(nullptr, nullptr);
    game->SetLoadEnvironmentVariableCallback(nullptr, nullptr);

    // The environment URL is the Kernel's.
    EXPECT_EQ(Call(kSetCurrentUserEnvironmentURL, {T("https://env.example/u")}), "");
    EXPECT_STREQ(Kernel::GetInstance()->GetEnvironmentURL().GetBuffer(), "https://env.example/u");
    Kernel::GetInstance()->SetEnvironmentURL(String());

    // deleteEnvironment, a native without a slot: false without the host's callback, the name taken.
    EXPECT_EQ(CallNative(Native_user_deleteEnvironment, {U(other), T("Old")}), "false");
    EXPECT_STREQ(other->GetEnvironmentName().GetBuffer(), "Old");
}

}  // namespace

}  // namespace UserNativesTestFile
