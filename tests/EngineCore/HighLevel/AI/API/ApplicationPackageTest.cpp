// Tests of the application package called from Lua: its tables, options, frame and restart requests, folders,
// resources, users, and the current user's scene, cameras and environment.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace ApplicationPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// Runs application calls as Lua text against a live game and compares the values Lua gets back
// with the state of the game, its users, scenes and graphics device. The host fixture supplies the
// engine and game, and SetUp adds the application package to that engine. No current user exists
// at the start, so tests that need one create it first, which also lets the camera and scene test
// check the answers given without a user. State is often prepared straight through C++ and read
// through Lua, or the other way round, so that a setter and getter sharing the same mistake cannot
// hide it.
class ApplicationPackage : public AIHostFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because the next line already uses its engine.
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Application::GetInstance()));
    }
    // A failed assertion leaves only Run, not the test that called it, so later lines still
    // execute; the chunk is printed to tell which call failed.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // The current user: the game's local user (id 0).
    GamePlayer* MakeCurrentUser() { return game->CreatePlayer(0, 0x80000000u, 0x80000000u); }
    // The game's scene of that name.
    Scene* NewScene(const char* name) {
        // Scenes are found by the CRC of their name, so the lookup hashes the same text that was
        // used for loading. The result can be null, which callers that depend on the scene assert.
        game->LoadScene(String(name), 0);
        return game->FindScene(CRC32::ComputeText(name, 0));
    }
    // Whether a message line with exactly this text was logged.
    static bool Logged(const LogRecorder& log, const std::string& text) {
        // Compares whole lines, so a message with extra text before or after does not count as a
        // match.
        for (const auto& line : log.Get()) {
            if (line.text == text) return true;
        }
        return false;
    }
};

// Checks the totals and samples entries at the ends and inside the tables, so that a missing,
// added or shifted entry is noticed by its index.
TEST_F(ApplicationPackage, TablesHoldEveryFunctionAndConstantInOrder) {
    const ScriptAPIPackage& package = AIScriptAPI_Application::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 86u);
    ASSERT_EQ(package.GetConstantCount(), 95u);
    const struct {
        uint32_t index;
        const char* name;
    } functions[] = {
        {0, "getName"},
        {9, "getCurrentUser"},
        {12, "setCurrentUserScene"},
        {23, "startCurrentUserScenePreloading"},
        {41, "saveCurrentUserViewportToTexture"},
        {42, "getCurrentUserEnvironmentVariableCount"},
        {46, "unsetCurrentUserEnvironmentVariable"},
        {64, "checkCurrentUserEnvironmentLocalStorageValidity"},
        {65, "getLastFrameTime"},
        {77, "setOption"},
        {81, "isPluginRegistered"},
        {82, "getCurrentUserMainObject"},
        {83, "removeCurrentUserEnvironmentVariable"},
        {84, "saveCurrentUserScreen"},
        {85, "registerNativePlugin"},
    };
    for (const auto& f : functions) EXPECT_STREQ(package.GetFunctionAt(f.index)->name, f.name) << f.index;
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // The last four functions, 82 to 85, carry flag 1 and those before them 0. A function
        // added at the end changes both the count above and this boundary.
        EXPECT_EQ(package.GetFunctionAt(i)->flag, i >= 82 ? 1u : 0u) << package.GetFunctionAt(i)->name;
    }
    // removeCurrentUserEnvironmentVariable at 83 and unsetCurrentUserEnvironmentVariable at 46 are
    // two names for one C++ function, so a change to one is a change to both.
    EXPECT_EQ(package.GetFunctionAt(83)->function, package.GetFunctionAt(46)->function);

    const struct {
        uint32_t index;
        const char* name;
        float value;
    } constants[] = {
        {0, "kStatusNone", 1},          {3, "kStatusSaving", 3},
        {4, "kOptionFullscreen", 0},    {29, "kOptionDumpShaders", 29},
        {58, "kOptionMeshSkinningMaxJointsPerVertex", 59},
        {69, "kOptionStereoscopic3DDistortionCenterOffsetY", 70},
        {70, "kResourceTypeAIModel", 8}, {83, "kResourceTypeTrail", 20},
        {84, "kPropertyWidth", 1},      {86, "kDistantEnvironmentSendMethodXML", 0},
        {94, "kStereoscopic3DModeOverUnderNoStretch", 6},
    };
    // A constant's place in the table does not give its value: index 4 holds 0, index 29 holds 29
    // and index 58 holds 59. Both are therefore checked, against the index and the name.
    for (const auto& c : constants) {
        EXPECT_STREQ(package.GetConstantAt(c.index)->name, c.name) << c.index;
        EXPECT_EQ(package.GetConstantAt(c.index)->value.GetNumberValue(), c.value) << c.name;
    }
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        // Among the constants only index 29, kOptionDumpShaders, is flagged.
        EXPECT_EQ(package.GetConstantAt(i)->flag, i == 29 ? 1u : 0u) << package.GetConstantAt(i)->name;
    }
}

// An option is stored as one 32-bit word, and its number decides how Lua values are converted to
// and from it. The checks read the raw word as well as the script's answer, since a round trip
// alone would not show a wrong encoding.
TEST_F(ApplicationPackage, OptionsCrossAsTheirWordKind) {
    Run("application.setOption ( application.kOptionTexturesMipmapBias, -0.5 )");
    // The word holds the bits of the float: for -0.5 the sign bit is set, the exponent field is
    // 126 and the fraction is 0, which gives 0xBF000000. A numeric conversion to an integer would
    // have lost the half.
    EXPECT_EQ(game->GetOption(24), 0xBF000000u);
    EXPECT_EQ(Eval("application.getOption ( application.kOptionTexturesMipmapBias )"), "-0.5");
    Run("application.setOption ( application.kOptionRenderingEnabled, true )");
    EXPECT_EQ(game->GetOption(25), 1u);
    // A string is not taken as a boolean, whatever it says, so the option that was just 1 falls to
    // 0.
    Run("application.setOption ( application.kOptionRenderingEnabled, 'on' )");
    EXPECT_EQ(game->GetOption(25), 0u);

    // The network streams word is signed; every other integer word unsigned, exact above 2^31.
    ASSERT_TRUE(game->SetOption(10, static_cast<uint32_t>(-3), false));
    EXPECT_EQ(Eval("application.getOption ( application.kOptionNetworkStreams )"), "-3");
    // 0x80000001 is 2147483649. Lua does the comparison itself, so number formatting plays no
    // part; passing the word through a float would round it to 2147483648 and give false.
    ASSERT_TRUE(game->SetOption(56, 0x80000001u, false));
    EXPECT_EQ(Eval("application.getOption ( application.kOptionNetworkSocketTimeout ) == 2147483649"), "true");
}

// The two halves are independent: what restart does without an argument, and how the pack's
// directory is cut out of its path.
TEST_F(ApplicationPackage, RestartKeepsThePreviousArgumentAndThePackDirectoryLosesTrailingSlashes) {
    Run("application.restart ( 'Low' )");
    EXPECT_TRUE(game->IsRestartRequested());
    // A call without an argument must not clear the one already stored, so "Low" is still there
    // afterwards.
    Run("application.restart ( )");
    EXPECT_STREQ(game->GetRestartArgument().GetBuffer(), "Low");

    // The path mixes separators on purpose. The backslash becomes a slash, the file name is
    // dropped, and both slashes before it go too, which leaves "Apps/Demo".
    game->SetPackPath(String("Apps\\Demo//demo.vxk"));
    EXPECT_EQ(Eval("application.getPackDirectory ( )"), "Apps/Demo");
    // The name is empty until it is set; it is not derived from the pack path given above.
    EXPECT_EQ(Eval("application.getName ( )"), "");
    game->SetName(String("Demo"));
    EXPECT_EQ(Eval("application.getName ( )"), "Demo");
}

TEST_F(ApplicationPackage, FrameTimeFunctionsReachTheGame) {
    Run("application.setFrameTimeFactor ( 0.5 ) application.setUseAverageFrameTime ( true )");
    EXPECT_EQ(Eval("application.getFrameTimeFactor ( )"), "0.5");
    EXPECT_EQ(Eval("application.getUseAverageFrameTime ( )"), "true");
    // The argument becomes the new total, so counting goes on from 2 and not from 0.
    Run("application.resetTotalFrameTime ( 2 )");
    EXPECT_EQ(Eval("application.getTotalFrameTime ( )"), "2");
    // Without a game the getters give their defaults.
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    // The factor was set to 0.5 above, so an answer of 1 can only be the default and not a value
    // left over from the game. These checks come last because script calls no longer reach the
    // game.
    EXPECT_EQ(Eval("application.getFrameTimeFactor ( )"), "1");
    EXPECT_EQ(Eval("application.getUserCount ( )"), "0");
    EXPECT_EQ(Eval("application.getName ( )"), "");
}

TEST_F(ApplicationPackage, ResourceQueries) {
    // A texture is got and released again: nil in every case.
    EXPECT_EQ(Eval("application.getResourceProperty ( 'Missing', application.kResourceTypeTexture, 1 )"), "nil");
    EXPECT_EQ(Eval("application.isResourceReferenced ( 'Missing', application.kResourceTypeTexture )"), "false");
    // 99 is no resource type; such a number gives false or 0 and raises no script error.
    EXPECT_EQ(Eval("application.isResourceReferenced ( 'Missing', 99 )"), "false");
    EXPECT_EQ(Eval("application.isModelReferenced ( 'Missing' )"), "false");
    EXPECT_EQ(Eval("application.getLoadedResourceCount ( 99 )"), "0");
    EXPECT_EQ(Eval("application.isModelLoaded ( 'Missing' )"), "false");
    // Recording a reference by type and name is enough for the query to answer true: no texture
    // called "Referenced" is created or loaded here. The type 1 given here is matched by
    // kResourceTypeTexture in the script.
    ASSERT_TRUE(game->AddResourceReference(1, String("Referenced")));
    EXPECT_EQ(Eval("application.isResourceReferenced ( 'Referenced', application.kResourceTypeTexture )"), "true");

    // A texture already held by name still answers nil and keeps its references.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* texture = factory->CreateResource(kResourceTypeTexture, String("Stone"));
    ASSERT_NE(texture, nullptr);
    // The test does not release the texture itself; its reference goes to held.
    held.push_back(texture);
    // Counted before the query, because getResourceProperty takes a reference of its own and must
    // give back exactly that one. One release too few would leak the texture, one too many could
    // destroy it while it is still held.
    const uint32_t references = texture->GetReferenceCount();
    EXPECT_EQ(Eval("application.getResourceProperty ( 'Stone', application.kResourceTypeTexture, "
                   "application.kPropertyWidth )"),
              "nil");
    EXPECT_EQ(texture->GetReferenceCount(), references);
    EXPECT_EQ(factory->FindResource(kResourceTypeTexture, String("Stone")), texture);
}

TEST_F(ApplicationPackage, AResourceFileInAMountedPackIsReferencedUnderAnyOfItsTypesExtensions) {
    const std::string packPath = folder.Root() + "/Textures.vxk";
    // The entry holds a single byte, which is no real image: the query is answered from the path
    // in the pack, not from the file's contents.
    ASSERT_TRUE(PakTestSupport::WriteBytes(
        packPath, PakTestSupport::WritePack(6, Nalvora::Tools::PackCompression::kZLIB,
                                            {{"Resources/Textures/Grass.dds", PakTestSupport::ToBytes("x")}})));
    PakFile* pack = PakTestSupport::OpenPack(packPath);
    ASSERT_NE(pack, nullptr);
    Kernel::GetInstance()->GetFileManager()->MountPack(pack);
    // Deletes the pack when the test function ends, whichever way it is left.
    struct PackGuard {
        PakFile* pack;
        ~PackGuard() { PakTestSupport::DeletePakFile(pack); }
    } packGuard{pack};

    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        // "dds" is the texture's third extension.
        {"'Grass', application.kResourceTypeTexture", "true"},
        {"'Grass.dds', application.kResourceTypeTexture", "false"},
        {"'Sky/Grass', application.kResourceTypeTexture", "false"},
        {"'Grass', application.kResourceTypeMesh", "false"},
    };
    // The script gives a bare name, and folder and extension follow from the type. "Grass"
    // therefore reaches Resources/Textures/Grass.dds, while "Grass.dds" already has an extension,
    // "Sky/Grass" names another folder and the mesh type does not lead to this file.
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(std::string("application.isResourceReferenced ( ") + c.call + " )"), c.expected) << c.call;
    }
}

TEST_F(ApplicationPackage, TheViewSizeIsSeenOnTheTurnedScreen) {
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    // The device belongs to the kernel, so its render target is remembered here and put back at
    // the end.
    GFXRenderTarget* previous = device->GetRenderTarget();
    GFXRenderTarget* target = Memory::New<GFXRenderTarget>(kMemoryTagNone, 800, 600);
    ASSERT_NE(target, nullptr);
    // The viewport is given in fractions of the target: half of 800 and all of 600 make the 400 by
    // 600 that the script sees.
    target->SetViewport(0.0f, 0.0f, 0.5f, 1.0f);
    ASSERT_TRUE(device->SetRenderTarget(target));
    const float factor = device->GetPixelAspectRatio();
    EXPECT_EQ(Eval("application.getCurrentUserViewportWidth ( )"), "400");
    EXPECT_EQ(Eval("application.getCurrentUserViewportHeight ( )"), "600");
    EXPECT_FLOAT_EQ(std::stof(Eval("application.getCurrentUserViewportAspectRatio ( )")), 400.0f / 600.0f * factor);
    // At 90 degrees the script sees width and height exchanged, 600 by 400. The pixel aspect
    // factor stays with the side of 400 pixels, so it moves from the numerator of the ratio to the
    // denominator.
    device->SetViewportRotation(90);
    EXPECT_EQ(Eval("application.getCurrentUserViewportWidth ( )"), "600");
    EXPECT_EQ(Eval("application.getCurrentUserViewportHeight ( )"), "400");
    EXPECT_FLOAT_EQ(std::stof(Eval("application.getCurrentUserViewportAspectRatio ( )")), 600.0f / (400.0f * factor));
    device->SetViewportRotation(0);
    // The old target goes back to the device before the test gives up its reference to the
    // temporary one.
    device->SetRenderTarget(previous);
    target->Release();
}

TEST_F(ApplicationPackage, UsersAreListedAndOnlyOtherLocalUsersAreDestroyed) {
    GamePlayer* current = MakeCurrentUser();
    ASSERT_NE(current, nullptr);
    GamePlayer* remote = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    // Makes user 7 a remote one. It counts and is listed like a local user, but destroyUser must
    // leave it alone.
    remote->SetLocal(false);
    EXPECT_EQ(Eval("application.getUserCount ( )"), "2");
    // With two users the valid positions are 0 and 1, so -1 and 2 lie just outside. getUser below
    // takes an id instead: 7 would be found, 5 is not.
    EXPECT_EQ(Eval("application.getUserAt ( -1 )"), "nil");
    EXPECT_EQ(Eval("application.getUserAt ( 2 )"), "nil");
    EXPECT_EQ(Eval("type ( application.getUserAt ( 1 ) )"), "userdata");
    EXPECT_EQ(Eval("application.getUser ( 5 )"), "nil");
    // Three calls that must do nothing, for the current user, a remote user and nil; the count of
    // 2 is checked after all of them.
    Run("application.destroyUser ( application.getCurrentUser ( ) )");
    Run("application.destroyUser ( application.getUser ( 7 ) )");
    Run("application.destroyUser ( nil )");
    EXPECT_EQ(game->GetPlayerCount(), 2u);
    Run("local hUser = application.createUser ( ) application.destroyUser ( hUser )");
    EXPECT_EQ(game->GetPlayerCount(), 2u);
    // Without the destroy call the count rises to 3. This shows that createUser really adds a
    // user, so the 2 above came from a creation and a removal, not from two calls without effect.
    Run("application.createUser ( )");
    EXPECT_EQ(game->GetPlayerCount(), 3u);
}

TEST_F(ApplicationPackage, CurrentUserCamerasAndScene) {
    // No user exists yet, so these two lines cover the answers without a current user; the same
    // queries are repeated further down with one.
    EXPECT_EQ(Eval("application.getCurrentUserActiveCamera ( )"), "nil");
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Nowhere' )"), "false");
    GamePlayer* user = MakeCurrentUser();
    ASSERT_NE(user, nullptr);
    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeCamera, 3);
    ASSERT_NE(camera, nullptr);
    user->SetMainCamera(camera);
    // No active camera: the main camera answers.
    ASSERT_EQ(user->GetMainCamera(), camera);
    EXPECT_EQ(Eval("type ( application.getCurrentUserActiveCamera ( ) )"), "userdata");
    // The user lets go of the camera before the test releases it, and with neither an active nor a
    // main camera the answer is nil again.
    user->SetMainCamera(nullptr);
    camera->Release();
    EXPECT_EQ(Eval("application.getCurrentUserActiveCamera ( )"), "nil");

    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Nowhere' )"), "false");
    // A failed change must not touch the user's scene, which was null before and stays null.
    EXPECT_EQ(user->GetScene(), nullptr);
    EXPECT_EQ(Eval("application.getCurrentUserSceneName ( )"), "");
    EXPECT_EQ(Eval("application.startCurrentUserScenePreloading ( 'Nowhere' )"), "false");
    // -1 is the status when nothing is being preloaded, so the refused start above has left no
    // preloading behind.
    EXPECT_EQ(Eval("application.getCurrentUserScenePreloadingStatus ( )"), "-1");
}

TEST_F(ApplicationPackage, TheSceneTheUserIsInIsKeptQuietly) {
    GamePlayer* user = MakeCurrentUser();
    ASSERT_NE(user, nullptr);
    Scene* here = NewScene("Here");
    ASSERT_NE(here, nullptr);
    user->SetScene(here);
    // Recording starts only after the scene is loaded and entered, so the log holds nothing but
    // what the script call writes. Entering the present scene again succeeds without a message.
    LogRecorder log;
    EXPECT_EQ(Eval("application.setCurrentUserScene ( 'Here' )"), "true");
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(user->GetScene(), here);
}

TEST_F(ApplicationPackage, PreloadingPassesEachModelOnceWithinTheFilesPerFrameRange) {
    GamePlayer* user = MakeCurrentUser();
    ASSERT_NE(user, nullptr);
    user->SetScene(NewScene("Here"));
    ASSERT_TRUE(folder.MakeFolder("Scenes"));
    // The files per frame are kept within 1 to 255: 0.5 is raised to 1, 7 passes unchanged and
    // 1000 is cut to 255.
    const struct {
        const char* scene;
        const char* filesPerFrame;
        uint32_t budget;
    } cases[] = {{"A", "0.5", 1}, {"B", "7", 7}, {"C", "1000", 255}};
    AIVariableArray names;
    // The list contains a repeated name and, after it, a number. Both must be dropped: of the four
    // entries only "Tree" and "Rock" reach the scene, in the order in which they first appear.
    for (const char* name : {"Tree", "Rock", "Tree"}) names[names.Add(AIVariable())].SetStringValue(String(name));
    names[names.Add(AIVariable())].SetNumberValue(3.0f);
    for (const auto& c : cases) {
        // Each pass uses a scene of its own, so the two model names found below cannot come from
        // an earlier pass.
        Scene* scene = NewScene(c.scene);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->Save(String()));
        // A script table crosses into Lua as a light userdata whose pointer value is the engine's
        // integer handle, not an address to follow. The handle is made from the address of names,
        // so that array has to outlive the script call.
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(
                                         static_cast<uintptr_t>(engine->CreateHandle(kAIHandleKindTable, &names, false))));
        // Pops the pushed value and makes it the global that the chunk reads, leaving the Lua
        // stack as it was.
        lua_setglobal(Lua(), "names");
        LogRecorder log;
        EXPECT_EQ(Eval(std::string("application.startCurrentUserScenePreloading ( '") + c.scene + "', names, " +
                       c.filesPerFrame + " )"),
                  "true")
            << c.scene;
        EXPECT_EQ(user->GetPreloadingScene(), scene);
        EXPECT_EQ(scene->GetPreloadBudget(), c.budget) << c.filesPerFrame;
        const Array<String, kMemoryTagMisc>& models = scene->GetModelNamesToLoad();
        // Fatal on purpose, since the next lines index the first two entries.
        ASSERT_EQ(models.GetCount(), 2u) << c.scene;
        EXPECT_STREQ(models[0].GetBuffer(), "Tree");
        EXPECT_STREQ(models[1].GetBuffer(), "Rock");
        EXPECT_TRUE(Logged(log, std::string("Preloading current user scene : '") + c.scene + "'")) << c.scene;
    }
}

TEST_F(ApplicationPackage, CurrentUserEnvironmentVariables) {
    GamePlayer* user = MakeCurrentUser();
    ASSERT_NE(user, nullptr);
    // The string pieces join without a space or line break between the calls. Lua accepts that,
    // because a closing parenthesis followed by a name starts a new statement.
    Run("application.setCurrentUserEnvironmentVariable ( 'a.score', 12 )"
        "application.setCurrentUserEnvironmentVariable ( 'a.name', 'Ann' )"
        "application.setCurrentUserEnvironmentVariable ( 'b.on', true )");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariable ( 'a.score' )"), "12");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariable ( 'a.name' )"), "Ann");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariable ( 'b.on' )"), "true");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableCount ( )"), "3");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableNameAt ( -1 )"), "");
    // An unknown variable reports 1, the value of kStatusNone, and not 0.
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableStatus ( 'missing' )"), "1");

    // A value that is no number, string or boolean leaves a new variable nil, with a warning.
    {
        // The recorder lives only in this block, so exactly one line, the warning, may be logged
        // by the call.
        LogRecorder log;
        Run("application.setCurrentUserEnvironmentVariable ( 'c', application.getCurrentUser ( ) )");
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Get()[0].text, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    }
    // The warning does not mean that nothing happened: the variable exists afterwards, and the nil
    // read below is its value. It counts in the totals that follow.
    ASSERT_NE(user->FindEnvironmentVariable(String("c")), nullptr);
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariable ( 'c' )"), "nil");

    // A pattern removes what it matches; '*' alone removes every variable.
    Run("application.unsetCurrentUserEnvironmentVariable ( 'a.*' )");
    // Four variables exist at this point: a.score, a.name, b.on and c. The pattern takes the two
    // that begin with "a.", which leaves 2.
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableCount ( )"), "2");
    // The other name of the function, given a plain name without a pattern, removes just that
    // variable and leaves b.on.
    Run("application.removeCurrentUserEnvironmentVariable ( 'c' )");
    EXPECT_EQ(Eval("application.getCurrentUserEnvironmentVariableCount ( )"), "1");
    // Adds a second variable first, so that '*' has b.on and d to remove and not only the last
    // one.
    Run("application.setCurrentUserEnvironmentVariable ( 'd', 1 )"
        "application.unsetCurrentUserEnvironmentVariable ( '*' )");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
}

// One path is absolute and the other climbs out through its parent folder. Each gives false, and
// the game's plugin list stays empty, so a refused path leaves no entry behind.
TEST_F(ApplicationPackage, NativePluginPathsOutsideThePluginFolderLoadNothing) {
    EXPECT_EQ(Eval("application.registerNativePlugin ( '/tmp/x' )"), "false");
    EXPECT_EQ(Eval("application.registerNativePlugin ( '../x' )"), "false");
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
}

}  // namespace

}  // namespace ApplicationPackageTestFile
