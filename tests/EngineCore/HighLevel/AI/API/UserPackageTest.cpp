// Tests of the user package's view, cameras, local sound source, scene switching and preloading against two
// scenes of the game (the second with a terrain), and of its environments saved through an attached client
// session into a temporary home.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace UserPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Whether a line of that level and text was logged.
bool Logged(const LogRecorder& log, char level, const std::string& text) {
    for (const auto& line : log.Get()) {
        // The text must match the whole line, not a part of it, so the tests below spell out
        // complete messages. They pass 'M' for the scene change and preloading messages and 'W'
        // for the warnings.
        if (line.level == level && line.text == text) return true;
    }
    return false;
}

// Fixture for every test here. The local user starts in the first scene, which gets no terrain,
// and the second scene has one. A second player that is not local shows how each function answers
// for a remote user. Its pointers and the script handles of the same objects let a test act from
// Lua and check the result from C++.
class UserPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        // Comes first because the lines below already use the base fixture's engine, folder, game
        // and user.
        SetUpHost("user");
        // The scene and object packages are registered too, since the cases compare results with
        // scene.getName and object.isEqualTo. The casts give the braced list one element type;
        // three different pointer types would not compile in this loop.
        for (ScriptAPIPackage* package : {static_cast<ScriptAPIPackage*>(&AIScriptAPI_User::GetInstance()),
                                          static_cast<ScriptAPIPackage*>(&AIScriptAPI_Scene::GetInstance()),
                                          static_cast<ScriptAPIPackage*>(&AIScriptAPI_Object::GetInstance())}) {
            ASSERT_TRUE(engine->RegisterPackage(package));
        }
        // Made before GameScene, which saves each scene as soon as it has created it.
        ASSERT_TRUE(folder.MakeFolder("Scenes"));
        first = GameScene("First");
        second = GameScene("Second");
        // GameScene reports a missing scene without stopping the test, so this check must come
        // before second is dereferenced.
        ASSERT_TRUE(first != nullptr && second != nullptr);
        ASSERT_TRUE(second->Load(false));
        // Only the second scene gets a terrain; the terrain folder test depends on that
        // difference.
        ASSERT_TRUE(second->CreateTerrain());
        user->SetScene(first);
        remote = game->CreatePlayer(7, 0x80000010u, 0x80000011u);
        ASSERT_NE(remote, nullptr);
        // This is what makes hRemote stand for a remote user in the scripts.
        remote->SetLocal(false);
        SetHandle("hRemote", kAIHandleKindUser, remote);
        SetHandle("hFirst", kAIHandleKindScene, first);
    }

    // A scene of the game, saved to its file so that it can be loaded and preloaded.
    Scene* GameScene(const char* name) {
        game->LoadScene(String(name), 0);
        // Scenes are looked up by the CRC32 of their name, so the key must be computed from the
        // same text that was loaded.
        Scene* scene = game->FindScene(CRC32::ComputeText(name, 0));
        // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value
        // and cannot be used in a function that returns one. Callers therefore check the pointer
        // themselves.
        EXPECT_NE(scene, nullptr) << name;
        if (scene != nullptr) {
            EXPECT_TRUE(scene->Save(String())) << name;
        }
        return scene;
    }

    Scene* first = nullptr;
    Scene* second = nullptr;
    GamePlayer* remote = nullptr;
};

TEST_F(UserPackage, TableHoldsEveryEntryAtItsIndex) {
    const ScriptAPIPackage& package = AIScriptAPI_User::GetInstance();
    // Fatal on purpose: the entries below are fetched by index up to 59, and a shorter table would
    // be read past its end.
    ASSERT_EQ(package.GetFunctionCount(), 61u);
    // Thirteen entries spread over the 61 are compared. Adding or removing a function ahead of one
    // of them shifts its index and fails the test, even when the total count is corrected.
    const struct {
        uint32_t index;
        const char* name;
        uint32_t flag;
    } entries[] = {
        {6, "setLocalSoundSourceObject", 0}, {11, "getLocalSoundSourceReferenceDistance", 0},
        {12, "getAIModelCount", 0},          {16, "setDisplay", 1},
        {17, "setViewport", 0},              {30, "getScenePreloadingStatus", 0},
        {31, "getAIVariable", 0},            {37, "clearEnvironment", 0},
        {40, "deleteEnvironment", 1},        {44, "getEnvironmentDeleteResult", 1},
        {55, "unsetEnvironmentVariable", 0}, {58, "getEnvironmentVariableStatus", 1},
        {59, "getMainCamera", 1},
    };
    for (const auto& entry : entries) {
        EXPECT_STREQ(package.GetFunctionAt(entry.index)->name, entry.name) << entry.index;
        EXPECT_EQ(package.GetFunctionAt(entry.index)->flag, entry.flag) << entry.name;
    }
}

// The script values are numbers, but priority, clear mode and display keep only their low eight
// bits. 300 comes back as 300 - 256 = 44, -1 as 255 and 257 as 1. Out-of-range values wrap here;
// they are not clamped, unlike the sound source settings and the preload budget further down.
TEST_F(UserPackage, ViewSettingsAreCheckedAndStoredAsBytes) {
    // Each case is a label, a function and the expected text of its results, several results being
    // joined by a comma and a space. Cases run in order on the same user, so later ones see what
    // earlier ones stored. A viewport may have a negative corner or zero size, but a negative
    // width or a NaN height makes the call return false and leaves all four old values, here -0.5,
    // -1, 0.5, 0.25. Getters give zeros or false for a remote user, and the viewport getter also
    // gives zeros for a handle that is not a user.
    RunCases(R"(
        local V = function ( h ) return user.getViewport ( h ) end
        return {
            { "new viewport", function ( ) return V ( hUser ) end, "0, 0, 1, 1" },
            { "zero size", function ( ) return user.setViewport ( hUser, 0, 0, 0, 0 ) end, "true" },
            { "zero size stored", function ( ) return V ( hUser ) end, "0, 0, 0, 0" },
            { "negative corner", function ( ) return user.setViewport ( hUser, -0.5, -1, 0.5, 0.25 ) end, "true" },
            { "negative width", function ( ) return user.setViewport ( hUser, 0, 0, -0.1, 1 ) end, "false" },
            { "NaN height", function ( ) return user.setViewport ( hUser, 0, 0, 1, 0 / 0 ) end, "false" },
            { "old viewport kept", function ( ) return V ( hUser ) end, "-0.5, -1, 0.5, 0.25" },
            { "remote viewport", function ( ) return user.setViewport ( hRemote, 0, 0, 1, 1 ) end, "false" },
            { "remote reads zeros", function ( ) return V ( hRemote ) end, "0, 0, 0, 0" },
            { "bad handle reads zeros", function ( ) return V ( hFirst ) end, "0, 0, 0, 0" },
            { "new priority", function ( ) return user.getRenderPriority ( hUser ) end, "127" },
            { "priority 300", function ( ) user.setRenderPriority ( hUser, 300 ) return user.getRenderPriority ( hUser ) end, "44" },
            { "priority -1", function ( ) user.setRenderPriority ( hUser, -1 ) return user.getRenderPriority ( hUser ) end, "255" },
            { "remote priority", function ( ) return user.getRenderPriority ( hRemote ) end, "0" },
            { "clear mode 257", function ( ) user.setClearMode ( hUser, 257 ) return user.getClearMode ( hUser ) end, "1" },
            { "rendering on", function ( ) return user.isRenderingEnabled ( hUser ) end, "true" },
            { "rendering off", function ( ) user.enableRendering ( hUser, false ) return user.isRenderingEnabled ( hUser ) end, "false" },
            { "remote rendering", function ( ) return user.isRenderingEnabled ( hRemote ) end, "false" },
        }
    )");
    // The fraction is dropped first and the byte taken next: 258.9 becomes 258, then 258 - 256 =
    // 2. The remote user's display must stay at 0 although the script asks for 3.
    Run("user.setDisplay ( hUser, 258.9 ) user.setDisplay ( hRemote, 3 )");
    EXPECT_EQ(user->GetDisplay(), 2u);
    EXPECT_EQ(remote->GetDisplay(), 0u);
}

TEST_F(UserPackage, ActiveCameraTakesOnlyCameras) {
    // Two cameras are needed to tell the fallback apart from a camera that was set:
    // getActiveCamera answers with the main camera until setActiveCamera has succeeded once.
    Object* mainCamera = NewObject("hMainCamera", kTypeCamera);
    Object* camera = NewObject("hCamera", kTypeCamera);
    // A shape has no camera attribute, so it stands for an object that setActiveCamera must
    // refuse.
    NewObject("hBox", kTypeShape);
    user->SetMainCamera(mainCamera);
    // A refused object leaves the previous answer in place, which the third case checks right
    // after the refusal. Passing nil is refused as well, so a script cannot use it to return to
    // the main camera, whereas nil does clear the local sound source object.
    RunCases(R"(
        return {
            { "main camera until one is set", function ( ) return object.isEqualTo ( user.getActiveCamera ( hUser ), hMainCamera ) end, "true" },
            { "no camera attribute", function ( ) return user.setActiveCamera ( hUser, hBox ) end, "false" },
            { "still the main camera", function ( ) return object.isEqualTo ( user.getActiveCamera ( hUser ), hMainCamera ) end, "true" },
            { "nil cannot clear", function ( ) return user.setActiveCamera ( hUser, nil ) end, "false" },
            { "a camera", function ( ) return user.setActiveCamera ( hUser, hCamera ) end, "true" },
            { "the active camera", function ( ) return object.isEqualTo ( user.getActiveCamera ( hUser ), hCamera ) end, "true" },
            { "remote", function ( ) return user.setActiveCamera ( hRemote, hCamera ), user.getActiveCamera ( hRemote ) end, "false, nil" },
        }
    )");
    EXPECT_EQ(user->GetActiveCamera(), camera);
}

// Negative factors and distances are raised to 0. Unlike the viewport and the camera, these two
// values are also stored and read back for a remote user.
TEST_F(UserPackage, LocalSoundSourceClampsAndAnswersForRemoteUsers) {
    NewObject("hBox", kTypeShape);
    // The bad handle is hFirst, a valid handle of the wrong kind: the number getter answers 0 and
    // the object getter nil. The last two cases belong together, as the clearing is only visible
    // once an object has been set.
    RunCases(R"(
        return {
            { "new rolloff and distance", function ( ) return user.getLocalSoundSourceRolloffFactor ( hUser ), user.getLocalSoundSourceReferenceDistance ( hUser ) end, "1, 1" },
            { "rolloff -2", function ( ) user.setLocalSoundSourceRolloffFactor ( hUser, -2 ) return user.getLocalSoundSourceRolloffFactor ( hUser ) end, "0" },
            { "distance -1", function ( ) user.setLocalSoundSourceReferenceDistance ( hUser, -1 ) return user.getLocalSoundSourceReferenceDistance ( hUser ) end, "0" },
            { "remote stores", function ( ) user.setLocalSoundSourceRolloffFactor ( hRemote, 2.5 ) user.setLocalSoundSourceReferenceDistance ( hRemote, 4 ) return user.getLocalSoundSourceRolloffFactor ( hRemote ), user.getLocalSoundSourceReferenceDistance ( hRemote ) end, "2.5, 4" },
            { "bad handle", function ( ) return user.getLocalSoundSourceRolloffFactor ( hFirst ), user.getLocalSoundSourceObject ( hFirst ) end, "0, nil" },
            { "object", function ( ) user.setLocalSoundSourceObject ( hUser, hBox ) return object.isEqualTo ( user.getLocalSoundSourceObject ( hUser ), hBox ) end, "true" },
            { "cleared", function ( ) user.setLocalSoundSourceObject ( hUser, nil ) return user.getLocalSoundSourceObject ( hUser ) end, "nil" },
        }
    )");
}

TEST_F(UserPackage, SetSceneMovesTheUserAndLogsOnlyAChange) {
    // The user ID is part of the message, so the expected text is built from the actual user.
    const std::string change = "Changing user " + std::to_string(user->GetUserID()) + " scene to : ";
    {
        // Each block has its own recorder, so the empty log expected here covers this one call.
        // The user is already in the first scene: the call still returns that scene but logs no
        // change.
        LogRecorder log;
        EXPECT_EQ(Eval("scene.getName ( user.setScene ( hUser, 'First' ) )"), "First");
        EXPECT_TRUE(log.Get().empty());
    }
    {
        LogRecorder log;
        // An unknown scene name is still a change. The call returns nil and logs the requested
        // name, and the user ends up in no scene instead of staying in the first.
        EXPECT_EQ(Eval("user.setScene ( hUser, 'Nowhere' )"), "nil");
        EXPECT_TRUE(Logged(log, 'M', change + "'Nowhere'"));
        EXPECT_EQ(user->GetScene(), nullptr);
    }
    // Starts from the state the block above left, a user without a scene, for which getScene gives
    // nil and getSceneName an empty text. That is why the first expected text ends after the comma
    // and space.
    RunCases(R"(
        return {
            { "no scene", function ( ) return user.getScene ( hUser ), user.getSceneName ( hUser ) end, "nil, " },
            { "into the second", function ( ) return scene.getName ( user.setScene ( hUser, 'Second' ) ) end, "Second" },
            { "getScene", function ( ) return scene.getName ( user.getScene ( hUser ) ) end, "Second" },
            { "remote stays", function ( ) return user.setScene ( hRemote, 'First' ) end, "nil" },
            { "bad handle", function ( ) return user.setScene ( hFirst, 'First' ) end, "nil" },
        }
    )");
    EXPECT_EQ(user->GetScene(), second);
    // The script asked to move the remote user to a scene that exists, so its missing scene shows
    // that the refusal is about the user and not about the name.
    EXPECT_EQ(remote->GetScene(), nullptr);
}

// The folder counts only when the call has exactly three arguments; with four it is ignored
// without changing the terrain. An accepted folder gets a trailing slash, so 'Chunks' is stored as
// 'Chunks/'. A path that climbs with '..' or starts at the root is refused with a warning, but the
// user still changes scene.
TEST_F(UserPackage, TheTerrainFolderComesOnlyAsAThirdArgumentThatIsSafe) {
    Terrain* terrain = second->GetTerrain();
    // The order of the rows matters, because the terrain keeps its folder from one row to the
    // next. The two refused rows expect the 'Chunks/' that the third row stored, which shows that
    // a refusal keeps the old folder and does not empty it.
    const struct {
        const char* call;
        const char* folder;
        const char* refused;
    } cases[] = {
        {"user.setScene ( hUser, 'Second' )", "", nullptr},
        {"user.setScene ( hUser, 'Second', 'Chunks', 1 )", "", nullptr},
        {"user.setScene ( hUser, 'Second', 'Chunks' )", "Chunks/", nullptr},
        {"user.setScene ( hUser, 'Second', '../x' )", "Chunks/", "../x"},
        {"user.setScene ( hUser, 'Second', '/tmp' )", "Chunks/", "/tmp"},
    };
    for (const auto& c : cases) {
        // Puts the user back so that every row is a real move into the second scene. It comes
        // before the recorder, which then holds only what the script call logs.
        user->SetScene(first);
        LogRecorder log;
        EXPECT_EQ(Eval("scene.getName ( " + std::string(c.call) + " )"), "Second") << c.call;
        EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), c.folder) << c.call;
        if (c.refused != nullptr) {
            EXPECT_TRUE(Logged(log, 'W', std::string("Ignored the terrain data folder '") + c.refused +
                                             "' of scene 'Second'"))
                << c.call;
        }
    }
    // A scene without a terrain takes no folder, and nothing fails.
    user->SetScene(second);
    EXPECT_EQ(Eval("scene.getName ( user.setScene ( hUser, 'First', 'Other' ) )"), "First");
    // The scene being left is the one with the terrain, and its folder must not take the 'Other'
    // meant for the scene being entered.
    EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), "Chunks/");
}

TEST_F(UserPackage, PreloadingReadsItsOptionsAndSkipsTheCurrentScene) {
    AIVariableArray names;
    // Add returns the index of the new blank variable, which is then filled in place. The repeated
    // 'Tree' and the number added next are there to be dropped: of the four elements only Tree and
    // Rock may reach the scene, in that order.
    for (const char* name : {"Tree", "Rock", "Tree"}) names[names.Add(AIVariable())].SetStringValue(String(name));
    names[names.Add(AIVariable())].SetNumberValue(3.0f);
    // The handle points at the local array, so the array has to stay alive for all script calls
    // that use tNames.
    SetHandle("tNames", kAIHandleKindTable, &names);
    // The budget loses its fraction and is held between 1 and 255: a missing one gives 1, 0.5
    // gives 1 and not 0, 1000 gives 255 and 7.9 gives 7. This is a clamp; wrapping to a byte would
    // turn 1000 into 232.
    const struct {
        const char* scene;
        const char* options;
        uint32_t budget;
        uint32_t models;
    } cases[] = {
        {"A", "", 1, 0}, {"B", ", nil, 0.5", 1, 0}, {"C", ", tNames, 1000", 255, 2}, {"D", ", tNames, 7.9", 7, 2},
    };
    for (const auto& c : cases) {
        // Each row uses a new scene, so the budget and names found on it can only come from this
        // row's call.
        Scene* scene = GameScene(c.scene);
        ASSERT_NE(scene, nullptr);
        LogRecorder log;
        EXPECT_EQ(Eval(std::string("user.startScenePreloading ( hUser, '") + c.scene + "'" + c.options + " )"), "true")
            << c.scene;
        EXPECT_TRUE(Logged(log, 'M', std::string("Preloading scene: '") + c.scene + "'")) << c.scene;
        ASSERT_EQ(user->GetPreloadingScene(), scene);
        EXPECT_EQ(scene->GetPreloadBudget(), c.budget) << c.scene;
        const Array<String, kMemoryTagMisc>& models = scene->GetModelNamesToLoad();
        // Fatal because the two names below are read by index.
        ASSERT_EQ(models.GetCount(), c.models) << c.scene;
        if (c.models == 2) {
            EXPECT_STREQ(models[0].GetBuffer(), "Tree");
            EXPECT_STREQ(models[1].GetBuffer(), "Rock");
        }
    }
    // Scene D from the last row is still being preloaded when these cases begin, so the status is
    // a fraction between 0 and 1. A status of -1 means that nothing is pending. Moving the user to
    // another scene drops the preload, and asking for the scene the user is already in returns
    // true without starting one.
    RunCases(R"(
        return {
            { "pending", function ( ) local n = user.getScenePreloadingStatus ( hUser ) return n >= 0 and n <= 1 end, "true" },
            { "unknown scene", function ( ) return user.startScenePreloading ( hUser, 'Nowhere' ) end, "false" },
            { "remote", function ( ) return user.startScenePreloading ( hRemote, 'A' ), user.getScenePreloadingStatus ( hRemote ) end, "false, -1" },
            { "moved: nothing pending", function ( ) user.setScene ( hUser, 'Second' ) return user.getScenePreloadingStatus ( hUser ) end, "-1" },
            { "current scene", function ( ) return user.startScenePreloading ( hUser, 'Second' ), user.getScenePreloadingStatus ( hUser ) end, "true, -1" },
        }
    )");
}

// The environment through the client session's storage callbacks, the saves folder under a temporary home.
class UserEnvironment : public UserPackage {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Copied into a string because setenv may invalidate the pointer that getenv returned.
        // When HOME is not set the string stays empty, and TearDown then removes the variable
        // again.
        if (home != nullptr) savedHome = home;
        UserPackage::SetUp();
        // Needs the folder made by the base SetUp, and must come before the session is created so
        // that its saves land in the temporary folder and not in the real home.
        ASSERT_EQ(setenv("HOME", folder.Root().c_str(), 1), 0);
        // Attaching restarts the game: its local user and Lua state are new.
        session.reset(new Nalvora::ClientCore::ClientSession());
        session->AttachGame(game, String("pack"));
        Kernel::GetInstance()->SetCurrentGame(game);
        // Only the user package is registered in the new Lua state, so cases in this fixture
        // cannot call scene or object functions.
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_User::GetInstance()));
        // The pointer stored by the base SetUp belongs to the game before the restart. It has to
        // be replaced before the handle is set from it, and the same goes for the remote player
        // below.
        user = game->GetLocalPlayer();
        ASSERT_NE(user, nullptr);
        SetHandle("hUser", kAIHandleKindUser, user);
        remote = game->CreatePlayer(7, 0x80000010u, 0x80000011u);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        SetHandle("hRemote", kAIHandleKindUser, remote);
        // The case runner is Lua code too and was lost with the old state; RunCases needs it
        // loaded again.
        LoadCaseRunner();
        // Relative to the temporary home and read from the session, since the game ID names the
        // folder.
        saves = ".saves/" + std::string(session->GetGameIDText().GetBuffer()) + "/";
    }
    void TearDown() override {
        // The session goes first, while HOME still points at the temporary folder and before the
        // base fixture is torn down.
        session.reset();
        if (savedHome.empty()) {
            unsetenv("HOME");
        } else {
            setenv("HOME", savedHome.c_str(), 1);
        }
        UserPackage::TearDown();
    }
    bool Exists(const std::string& relative) const {
        struct stat info;
        // stat follows the path to a file or a folder alike; a failure for whatever reason counts
        // as not existing.
        return stat(folder.Path(relative).c_str(), &info) == 0;
    }

    std::unique_ptr<Nalvora::ClientCore::ClientSession> session;
    std::string savedHome;
    std::string saves;
};

TEST_F(UserEnvironment, SavedLoadedAndDeletedThroughTheSession) {
    // Save and load results are 0 before a first attempt, 1 after success and -1 after failure. A
    // full save stores score 12, then the single-variable save stores 13; the 5 set afterwards is
    // undone by loading, and the later load of Default also gives 13. A failed load still switches
    // the current name to Profile2, so the next case has to name Default. Clearing removes the
    // variables but keeps title and description.
    RunCases(R"(
        return {
            { "new user", function ( ) return user.getEnvironmentName ( hUser ), user.getEnvironmentStatus ( hUser ), user.getEnvironmentSaveResult ( hUser ), user.getEnvironmentLoadResult ( hUser ), user.getEnvironmentDeleteResult ( hUser ) end, "Default, 0, 0, 0, 0" },
            { "bad handle", function ( ) return user.getEnvironmentStatus ( nil ), user.getEnvironmentName ( nil ) end, "1, " },
            { "remote", function ( ) return user.getEnvironmentStatus ( hRemote ), user.saveEnvironment ( hRemote ) end, "1, false" },
            { "variable", function ( ) return user.setEnvironmentVariable ( hUser, 'score', 12 ) end, "true" },
            { "save", function ( ) return user.saveEnvironment ( hUser, true ), user.getEnvironmentStatus ( hUser ), user.getEnvironmentSaveResult ( hUser ) end, "true, 0, 1" },
            { "one variable", function ( ) user.setEnvironmentVariable ( hUser, 'score', 13 ) local bSaved = user.saveEnvironmentVariable ( hUser, 'score' ) user.setEnvironmentVariable ( hUser, 'score', 5 ) return bSaved, user.loadEnvironmentVariable ( hUser, 'score' ), user.getEnvironmentVariable ( hUser, 'score' ), user.getEnvironmentVariableStatus ( hUser, 'score' ) end, "true, true, 13, 0" },
            { "load fails, named", function ( ) return user.loadEnvironment ( hUser, 'Profile2' ), user.getEnvironmentName ( hUser ), user.getEnvironmentLoadResult ( hUser ) end, "false, Profile2, -1" },
            { "load back", function ( ) return user.loadEnvironment ( hUser, 'Default' ), user.getEnvironmentVariable ( hUser, 'score' ), user.getEnvironmentLoadResult ( hUser ) end, "true, 13, 1" },
            { "title kept by clear", function ( ) user.setEnvironmentTitle ( hUser, 'T' ) user.setEnvironmentDescription ( hUser, 'D' ) return user.clearEnvironment ( hUser ), user.getEnvironmentVariableCount ( hUser ), user.getEnvironmentTitle ( hUser ), user.getEnvironmentDescription ( hUser ) end, "true, 0, T, D" },
            { "variable status", function ( ) return user.getEnvironmentVariableStatus ( hUser, 'missing' ) end, "1" },
        }
    )");
    // Checked before the deletion, as otherwise the missing file afterwards would prove nothing.
    EXPECT_TRUE(Exists(saves + "Default.sts"));
    EXPECT_EQ(Eval("user.deleteEnvironment ( hUser, 'Default' )"), "true");
    EXPECT_FALSE(Exists(saves + "Default.sts"));
    // Deleting the stored file does not change which environment is current.
    EXPECT_EQ(Eval("user.getEnvironmentName ( hUser )"), "Default");
}

TEST_F(UserEnvironment, NamesThatLeaveTheSavesFolderWriteNothing) {
    // Gives the environment some content, so a refused save is not merely one with nothing to
    // write.
    Run("user.setEnvironmentVariable ( hUser, 'score', 1 )");
    // The third name passes through two levels of escaping: the C++ literal holds two backslashes,
    // which the Lua string literal turns into one.
    for (const char* name : {"../x", "/tmp/x", "a\\\\b"}) {
        const std::string quoted = std::string("'") + name + "'";
        // The result is false whether the name or the save is refused. The save result of -1
        // checked next, where a new user has 0, shows that a failed save was recorded.
        EXPECT_EQ(Eval("user.setEnvironmentName ( hUser, " + quoted + " ) and user.saveEnvironment ( hUser )"), "false")
            << name;
        EXPECT_EQ(Eval("user.getEnvironmentSaveResult ( hUser )"), "-1") << name;
        EXPECT_EQ(Eval("user.deleteEnvironment ( hUser, " + quoted + " )"), "false") << name;
    }
    // From the game's own folder inside .saves, '../x' leads to .saves/x, so this is where a file
    // of the first name would appear, under its final or its temporary name.
    EXPECT_FALSE(Exists(".saves/x.sts"));
    EXPECT_FALSE(Exists(".saves/x.sts.tmp"));
}

TEST_F(UserEnvironment, VariablesKeepTheirTypesOrderAndPatterns) {
    // Opened before the cases because the warning checked at the end is logged while they run.
    LogRecorder log;
    // Setting nil returns false both times, but an existing variable keeps its value while a new
    // name is still added, so the count becomes 2. Names are listed in byte order whatever the
    // order of insertion, capitals first, and an index outside the list gives an empty text. The
    // pattern 'level*' is case-sensitive and matches from the start of the name, so Level3 and
    // mylevel remain. Without the star only the exact name goes: 'level1' is removed and 'level10'
    // stays.
    RunCases(R"(
        local function names ( ) local s = "" for i = 0, user.getEnvironmentVariableCount ( hUser ) - 1 do s = s .. user.getEnvironmentVariableNameAt ( hUser, i ) .. " " end return s end
        return {
            { "number", function ( ) user.setEnvironmentVariable ( hUser, 'n', 3 ) return user.getEnvironmentVariable ( hUser, 'n' ) end, "3" },
            { "string", function ( ) user.setEnvironmentVariable ( hUser, 'n', '3' ) return type ( user.getEnvironmentVariable ( hUser, 'n' ) ) end, "string" },
            { "boolean", function ( ) return user.setEnvironmentVariable ( hUser, 'n', false ), user.getEnvironmentVariable ( hUser, 'n' ) end, "true, false" },
            { "nil keeps a value", function ( ) return user.setEnvironmentVariable ( hUser, 'n', nil ), user.getEnvironmentVariable ( hUser, 'n' ) end, "false, false" },
            { "nil adds a nil", function ( ) return user.setEnvironmentVariable ( hUser, 'fresh', nil ), user.getEnvironmentVariableCount ( hUser ), user.getEnvironmentVariable ( hUser, 'fresh' ) end, "false, 2, nil" },
            { "order", function ( ) user.clearEnvironment ( hUser ) for _, s in ipairs { 'bb', 'a', 'ab' } do user.setEnvironmentVariable ( hUser, s, 1 ) end return names ( ) end, "a ab bb " },
            { "index 3 and -1", function ( ) return user.getEnvironmentVariableNameAt ( hUser, 3 ), user.getEnvironmentVariableNameAt ( hUser, -1 ) end, ", " },
            { "pattern", function ( ) user.clearEnvironment ( hUser ) for _, s in ipairs { 'level1', 'level22', 'Level3', 'mylevel' } do user.setEnvironmentVariable ( hUser, s, 1 ) end return user.unsetEnvironmentVariable ( hUser, 'level*' ), names ( ) end, "true, Level3 mylevel " },
            { "plain name", function ( ) user.setEnvironmentVariable ( hUser, 'level1', 1 ) user.setEnvironmentVariable ( hUser, 'level10', 1 ) user.unsetEnvironmentVariable ( hUser, 'level1' ) return names ( ) end, "Level3 level10 mylevel " },
            { "remote", function ( ) return user.setEnvironmentVariable ( hRemote, 'a', 1 ), user.getEnvironmentVariableCount ( hRemote ), user.unsetEnvironmentVariable ( hRemote, 'a' ) end, "false, 0, false" },
        }
    )");
    // Comes from the two nil cases, the only ones that pass a value of an unsupported type for the
    // local user.
    EXPECT_TRUE(Logged(log, 'W', "user.setEnvironmentVariable : invalid variable type."));
}

}  // namespace

}  // namespace UserPackageTestFile
