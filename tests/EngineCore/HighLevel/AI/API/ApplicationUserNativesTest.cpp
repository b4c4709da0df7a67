// The application and user natives seen from a plug-in: called by slot through the probe plug-in's table in a
// real game whose current user has a second local user and a remote one beside it, and compared with their
// script functions where both read the same state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "HUDNativesFixture.h"

namespace ApplicationUserNativesTestFile {

namespace {

using namespace HUDNativeTestSupport;

// Gives the argument the string tag whatever the text looks like. The option test depends on that
// tag: S("1") must not count as the number 1.
Q3VX::AIVariable S(const char* text) {
    Q3VX::AIVariable value;
    value.SetStringValue(text);
    return value;
}
// Slots of the application and user natives.
enum Slot : uint32_t {
    // Each value is a position in the plug-in's table, not an order of use, and the gaps are slots
    // these tests don't call. The enum is unscoped on uint32_t, so a name passes straight to Call,
    // CallSlot and Number. kUserGetSceneName takes a user handle, while kGetCurrentUserSceneName
    // takes no argument; mixing the two up would still compile.
    kGetName = 40, kGetPackDirectory = 41, kGetUserCount = 42, kGetUserAt = 43, kGetUser = 44, kGetCurrentUser = 45,
    kGetCurrentUserScene = 46, kGetCurrentUserSceneName = 47, kIsOverlayMoviePlaying = 56,
    kGetCurrentUserScenePreloadingStatus = 58, kGetCurrentUserMainCamera = 63, kGetCurrentUserActiveCamera = 64,
    kSetCurrentUserActiveCamera = 65, kResetCurrentUserActiveCamera = 66, kGetCurrentUserViewportAspectRatio = 67,
    kGetCurrentUserViewportWidth = 68, kGetCurrentUserViewportHeight = 69, kGetCurrentUserEnvironmentVariableCount = 71,
    kGetCurrentUserEnvironmentVariableNameAt = 72, kClearCurrentUserEnvironment = 76, kSaveCurrentUserEnvironment = 77,
    kCheckLocalStorageDevice = 87, kCheckLocalStorageValidity = 91, kSetMinFrameTime = 94, kSetMaxFrameTime = 95,
    kResetTotalFrameTime = 97, kResetAverageFrameTime = 98, kSetFrameTimeFactor = 99, kGetFrameTimeFactor = 100,
    kSetOption = 101, kGetOption = 102, kQuit = 104, kGetCurrentUserEnvironmentName = 106, kCreateUser = 111,
    kDestroyUser = 112, kGetLoadedResourceCount = 115, kSetAudioListenerObject = 118, kGetAudioListenerObject = 119,
    kSetUseAverageFrameTime = 120, kGetUseAverageFrameTime = 121,
    kUserGetSceneName = 1474, kIsLocal = 1475, kGetID = 1476, kSetLocalSoundSourceObject = 1479,
    kGetLocalSoundSourceObject = 1480, kSetLocalSoundSourceRolloffFactor = 1481,
    kGetLocalSoundSourceRolloffFactor = 1482, kGetAIModelCount = 1485, kGetAIModelNameAt = 1486,
    kSetViewport = 1489, kGetViewport = 1490, kSetClearMode = 1491, kGetClearMode = 1492, kEnableRendering = 1493,
    kIsRenderingEnabled = 1494, kSetRenderPriority = 1495, kGetRenderPriority = 1496, kGetActiveCamera = 1497,
    kSetActiveCamera = 1498, kGetScene = 1499, kGetScenePreloadingStatus = 1502, kClearEnvironment = 1508,
    kSaveEnvironment = 1509, kGetEnvironmentStatus = 1511, kGetEnvironmentSaveResult = 1512,
    kGetEnvironmentLoadResult = 1513, kGetEnvironmentName = 1515, kGetEnvironmentTitle = 1517,
    kGetEnvironmentDescription = 1519, kGetEnvironmentVariableCount = 1520, kGetEnvironmentVariableNameAt = 1521,
    kSetUserNumber = 1529, kGetUserNumber = 1530,
};

// The option numbers the tests use.
constexpr float kOptionNetworkStreams = 10;
// Option numbers are floats because they travel as number arguments through N, just as a plug-in
// would pass them.
constexpr float kOptionTexturesMipmapBias = 24;
constexpr float kOptionRenderingEnabled = 25;

// The hud natives' fixture (the current user, a remote user 9, results as text) with a second local user, 5.
class ApplicationUserNatives : public HUDNatives {
protected:
    // The base set-up has to run first, because it makes the game that the second user is added
    // to. An ASSERT that fails in it returns from that function alone, so the failure is checked
    // here before game is used.
    void SetUp() override {
        HUDNatives::SetUp();
        if (HasFatalFailure()) return;
        // Id 5 lies between the current user's 0 and the remote user's 9. Position and id
        // therefore differ for the last two users: 5 is at position 1 and 9 at position 2.
        other = game->CreatePlayer(5, 0x80000000u, 0x80000000u);
        ASSERT_NE(other, nullptr);
    }
    // The objects from Make are released while the base fixture still stands. A test that leaves
    // one of them as a user's active camera has to clear it before it ends.
    void TearDown() override {
        for (Object* made : m_objects) made->Release();
        m_objects.clear();
        HUDNatives::TearDown();
    }

    // The handle carries its kind as well as its target, so a native can tell an object from a
    // user even when it is given a live handle of the wrong kind.
    Q3VX::AIVariable O(Object* target) { return H(kAIHandleKindObject, target); }
    using HUDNatives::Call;
    // Declaring this overload would hide the Call of the base class; the using line above keeps
    // both visible. The empty braces become an empty argument list.
    std::string Call(uint32_t slot) { return Call(slot, {}); }
    // A new object of the type flags, released after the test.
    Object* Make(uint32_t type) {
        // A failed creation is reported but doesn't stop the test, so callers assert on the
        // pointer before using it. The fixture keeps the reference that TearDown releases; the
        // returned pointer is borrowed and must not be released by the test.
        Object* made = Kernel::GetInstance()->GetObjectFactory()->CreateObject(type, 0);
        EXPECT_NE(made, nullptr);
        if (made != nullptr) m_objects.push_back(made);
        return made;
    }

    // The object a single handle result names; null for anything else.
    void* HandleResult(uint32_t slot, const Arguments& arguments = {}) {
        // Room for eight results, more than the four of getViewport, the longest list read in
        // these tests. No result, several results and a nil all come back as null here, so tests
        // that expect nil compare the text from Call instead.
        Q3VX::AIVariable results[8];
        if (CallSlot(slot, arguments, results) != 1 || results[0].GetType() != Q3VX::AIVariable::kTypeHandle) {
            return nullptr;
        }
        // Resolving the handle lets a test compare the object's address, whatever number the
        // handle has.
        return engine->GetHandleObject(results[0].GetHandleValue());
    }
    float Number(uint32_t slot, const Arguments& arguments = {}) {
        Q3VX::AIVariable results[8];
        const int count = CallSlot(slot, arguments, results);
        // A wrong count fails here with its slot number. The call then returns -12345, which none
        // of the callers expects, so an uninitialised or stale result is never read as a number.
        EXPECT_EQ(count, 1) << "slot " << slot;
        return count == 1 ? results[0].GetNumberValue() : -12345.0f;
    }

    GamePlayer* other = nullptr;

private:
    std::vector<Object*> m_objects;
};

TEST_F(ApplicationUserNatives, ViewportSizeAndAspectRatioFollowTheTurnedScreen) {
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    ASSERT_NE(device, nullptr);
    // Remembered so that the device can be handed back as it was found; it belongs to the kernel,
    // not to this test.
    GFXRenderTarget* previous = device->GetRenderTarget();
    GFXRenderTarget* target = Memory::New<GFXRenderTarget>(kMemoryTagNone, 1280, 720);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(device->SetRenderTarget(target));
    // The ratios below are plain width over height, which holds only for square pixels. This stops
    // the test if that condition isn't met: 1280 / 720 = 1.7777778.
    ASSERT_FLOAT_EQ(device->GetPixelAspectRatio(), 1.0f);
    EXPECT_FLOAT_EQ(Number(kGetCurrentUserViewportAspectRatio), 1.7777778f);
    EXPECT_EQ(Call(kGetCurrentUserViewportWidth), "1280");
    EXPECT_EQ(Call(kGetCurrentUserViewportHeight), "720");
    // A quarter turn swaps the two sides, so the width reads 720, the height 1280 and the ratio
    // 720 / 1280 = 0.5625, while the render target itself keeps its size.
    device->SetViewportRotation(90);
    EXPECT_FLOAT_EQ(Number(kGetCurrentUserViewportAspectRatio), 0.5625f);
    EXPECT_EQ(Call(kGetCurrentUserViewportWidth), "720");
    EXPECT_EQ(Call(kGetCurrentUserViewportHeight), "1280");
    // The rotation and the target are put back before this test drops its reference, so the device
    // isn't left pointing at a target the test has given up.
    device->SetViewportRotation(0);
    device->SetRenderTarget(previous);
    target->Release();
}

TEST_F(ApplicationUserNatives, UsersAreFoundByPositionAndIdAndRemoteOnesCount) {
    // The current user (0), the second local user (5) and the remote one (9), in id order.
    EXPECT_EQ(Call(kGetUserCount), "3");
    // A position is truncated, so 0.5 finds the user at 0. Position 2 then finds the user with id
    // 9, which shows that getUserAt doesn't search by id.
    EXPECT_EQ(HandleResult(kGetUserAt, {N(0.5f)}), user);
    EXPECT_EQ(HandleResult(kGetUserAt, {N(2)}), remote);
    // With three users the valid positions are 0 to 2; one step outside at either end gives nil
    // rather than the nearest user.
    EXPECT_EQ(Call(kGetUserAt, {N(-1)}), "nil");
    EXPECT_EQ(Call(kGetUserAt, {N(3)}), "nil");
    EXPECT_EQ(HandleResult(kGetCurrentUser), user);
    // Ids are truncated as well: 5.9 finds user 5. Id 4 belongs to nobody and gives nil, not the
    // next higher user.
    EXPECT_EQ(HandleResult(kGetUser, {N(5.9f)}), other);
    EXPECT_EQ(Call(kGetUser, {N(4)}), "nil");

    // Identity: a remote user is no local one, yet has its id; its view reads zeros.
    EXPECT_EQ(Call(kIsLocal, {U(other)}), "true");
    EXPECT_EQ(Call(kIsLocal, {U(remote)}), "false");
    EXPECT_EQ(Call(kGetID, {U(remote)}), "9");
    // Nil reads as id 0, which is also the current user's id, so a 0 from this native doesn't
    // prove that the handle was good.
    EXPECT_EQ(Call(kGetID, {kNil}), "0");
    EXPECT_EQ(Call(kGetViewport, {U(remote)}), "0, 0, 0, 0");
    EXPECT_EQ(Call(kGetViewport, {U(other)}), "0, 0, 1, 1");
    EXPECT_EQ(Call(kGetScenePreloadingStatus, {U(remote)}), "-1");
    EXPECT_EQ(Call(kUserGetSceneName, {U(user)}), "'Level'");
    // The second local user was created without a scene, and its scene name is the empty string
    // rather than nil.
    EXPECT_EQ(Call(kUserGetSceneName, {U(other)}), "''");
    EXPECT_EQ(HandleResult(kGetScene, {U(user)}), scene);
    EXPECT_EQ(HandleResult(kGetCurrentUserScene), scene);
    EXPECT_EQ(Call(kGetCurrentUserSceneName), "'Level'");
    // The same -1 comes back here for a user with a scene and above for the remote user, so the
    // value can't be used to tell the two apart.
    EXPECT_EQ(Call(kGetCurrentUserScenePreloadingStatus), "-1");
}

TEST_F(ApplicationUserNatives, CreatedUsersAreFoundAndOnlyOtherLocalUsersAreDestroyed) {
    Q3VX::AIVariable results[2];
    // CallSlot is used directly because the handle itself is needed later, both to find the user
    // and as the argument of isLocal; Call would give only its text.
    ASSERT_EQ(CallSlot(kCreateUser, {}, results), 1);
    ASSERT_EQ(results[0].GetType(), Q3VX::AIVariable::kTypeHandle);
    const GamePlayer* created = static_cast<GamePlayer*>(engine->GetHandleObject(results[0].GetHandleValue()));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Call(kGetUserCount), "4");
    // The id was chosen by the game, so it is read from the user. Adding 0.7 again checks that the
    // lookup truncates instead of rounding up to the next id.
    EXPECT_EQ(HandleResult(kGetUser, {N(static_cast<float>(created->GetUserID()) + 0.7f)}), created);
    EXPECT_EQ(Call(kIsLocal, {results[0]}), "true");

    const struct {
        const char* name;
        GamePlayer* target;
        bool removed;
    } cases[] = {{"current user", user, false}, {"remote user", remote, false}, {"other local user", other, true}};
    for (const auto& test : cases) {
        // Read before the call, since the user may no longer exist after it. For the same reason
        // nothing below reads other again once its row has run.
        const uint32_t id = test.target->GetUserID();
        // The native returns nothing whether it destroys or refuses, so the outcome can be seen
        // only by looking the id up in the game.
        EXPECT_EQ(Call(kDestroyUser, {U(test.target)}), "") << test.name;
        EXPECT_EQ(game->GetPlayer(id) == nullptr, test.removed) << test.name;
    }
    EXPECT_EQ(Call(kDestroyUser, {kNil}), "");
    // Three users at the start, one created and one destroyed: 3 + 1 - 1 = 3. The nil call just
    // before changed nothing.
    EXPECT_EQ(Call(kGetUserCount), "3");
}

TEST_F(ApplicationUserNatives, LoadedResourcesCountNamedOnesOfValidTypes) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // Textures may already be loaded when the test starts, so the count is compared with this
    // value and not with a fixed number.
    const float before = Number(kGetLoadedResourceCount, {N(kResourceTypeTexture)});
    Resource* named = factory->CreateResource(kResourceTypeTexture, String("NativeStone"));
    Resource* unnamed = factory->CreateTemporaryResource(kResourceTypeTexture);
    ASSERT_TRUE(named != nullptr && unnamed != nullptr);
    // Two textures were made but the count grows by one: the temporary one has no name and is left
    // out.
    EXPECT_EQ(Number(kGetLoadedResourceCount, {N(kResourceTypeTexture)}), before + 1);
    // Types outside the valid range answer 0 instead of failing, including a negative one and one
    // far too large for any table.
    for (float type : {0.0f, 25.0f, -1.0f, 1e9f}) EXPECT_EQ(Call(kGetLoadedResourceCount, {N(type)}), "0") << type;
    named->Release();
    unnamed->Release();
}

// Options and frame-time settings: what a setter stores, as its getter or the game reads it back.
TEST_F(ApplicationUserNatives, OptionsAndFrameTimesAreStoredWithTheGamesLimits) {
    // The rows run in order and share the game's state. The string row relies on this: the row
    // before it left the option at 1, so reading 0 afterwards shows that the string was stored as
    // 0 and not simply ignored. Numbers 95 and 96 mark the edge of the table: 95 keeps its 3,
    // while 96 reads 0.
    const struct {
        const char* name;
        uint32_t slot;
        Arguments arguments;
        uint32_t readSlot;
        Arguments readArguments;
        const char* expected;
    } cases[] = {
        {"mipmap bias", kSetOption, {N(kOptionTexturesMipmapBias), N(-0.5f)}, kGetOption,
         {N(kOptionTexturesMipmapBias)}, "-0.5"},
        {"network streams", kSetOption, {N(kOptionNetworkStreams), N(-1)}, kGetOption, {N(kOptionNetworkStreams)},
         "-1"},
        {"rendering enabled", kSetOption, {N(kOptionRenderingEnabled), B(true)}, kGetOption,
         {N(kOptionRenderingEnabled)}, "1"},
        {"a string is no number", kSetOption, {N(kOptionRenderingEnabled), S("1")}, kGetOption,
         {N(kOptionRenderingEnabled)}, "0"},
        {"unnamed option", kSetOption, {N(95), N(3)}, kGetOption, {N(95)}, "3"},
        {"option past the table", kSetOption, {N(96), N(3)}, kGetOption, {N(96)}, "0"},
        {"negative option", kSetOption, {N(-1), N(3)}, kGetOption, {N(-1)}, "0"},
        {"factor held at 0", kSetFrameTimeFactor, {N(-2)}, kGetFrameTimeFactor, {}, "0"},
        {"use average", kSetUseAverageFrameTime, {B(true)}, kGetUseAverageFrameTime, {}, "true"},
    };
    for (const auto& test : cases) {
        // A setter gives no result even when the game refuses the value, so only the read that
        // follows shows what was stored.
        EXPECT_EQ(Call(test.slot, test.arguments), "") << test.name;
        EXPECT_EQ(Call(test.readSlot, test.readArguments), test.expected) << test.name;
    }
    // The game refused the numbers outside its table, saying why.
    int refusals = 0;
    // Numbers 96 and -1 were each set once and read once, four calls in all, yet two warnings are
    // expected: one for each number.
    for (const std::string& warning : startLog->Warnings()) {
        refusals += warning.find("is outside the option table") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(refusals, 2);

    // Both limits are themselves limited: a maximum of 5 is held at 1, and a minimum of 0 is
    // raised to 0.0001, so the shortest frame never becomes zero. A negative total is held at 0.
    // The values are read from the game directly.
    Call(kSetMaxFrameTime, {N(5)});
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 1.0f);
    Call(kSetMinFrameTime, {N(0)});
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    Call(kResetTotalFrameTime, {N(-4)});
    EXPECT_FLOAT_EQ(game->GetTotalFrameTime(), 0.0f);
    // The capacity stays between 3 and 64: 1 is raised to 3, 100 is lowered to 64 and 10 passes
    // unchanged. A negative count ends at the upper limit, not the lower one, as it would if it
    // were taken for a very large unsigned number.
    for (const auto& samples : {std::make_pair(1.0f, 3u), std::make_pair(100.0f, 64u), std::make_pair(-1.0f, 64u),
                                std::make_pair(10.0f, 10u)}) {
        Call(kResetAverageFrameTime, {N(samples.first)});
        EXPECT_EQ(game->GetFrameTimeSampleCapacity(), samples.second) << samples.first;
    }
}

TEST_F(ApplicationUserNatives, PackDirectoryUsesSlashesWithoutTheTrailingOne) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {{"a\\b/Game.vxk", "'a/b'"}, {"Game.vxk", "'.'"}, {"x/y//Game.vxk", "'x/y'"}};
    for (const auto& test : cases) {
        // Each path replaces the last one. The backslash in the first becomes a slash, a bare file
        // name gives "." instead of an empty string, and both slashes before the file name are
        // dropped in the third. The quotes in the expected text mark a string result.
        game->SetPackPath(String(test.path));
        EXPECT_EQ(Call(kGetPackDirectory), test.expected) << test.path;
    }
}

TEST_F(ApplicationUserNatives, TheListenerAndTheCurrentUsersCameras) {
    Object* camera = Make(kTypeCamera);
    // The shape is a valid object that is no camera, so the camera setters have to check the type
    // of the object and not just whether the handle resolves.
    Object* shape = Make(kTypeShape);
    ASSERT_TRUE(camera != nullptr && shape != nullptr);
    EXPECT_EQ(Call(kSetAudioListenerObject, {O(camera)}), "true");
    EXPECT_EQ(HandleResult(kGetAudioListenerObject), camera);
    // A stale handle removes the listener, and the call still succeeds.
    EXPECT_EQ(Call(kSetAudioListenerObject, {HandleValue(engine->GetHandleCount() + 4)}), "true");
    EXPECT_EQ(Call(kGetAudioListenerObject), "nil");

    Object* mainCamera = user->GetMainCamera();
    EXPECT_EQ(HandleResult(kGetCurrentUserMainCamera), mainCamera);
    // This getter answers with the camera the user renders from, which is not the same as
    // GetActiveCamera: that one is null while no camera has been set.
    EXPECT_EQ(HandleResult(kGetCurrentUserActiveCamera), user->GetRenderCamera());
    // The current user's setter has no result to report a refusal with, so the check is that the
    // shape did not become the active camera.
    Call(kSetCurrentUserActiveCamera, {O(shape)});
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(Call(kSetCurrentUserActiveCamera, {O(camera)}), "");
    EXPECT_EQ(HandleResult(kGetCurrentUserActiveCamera), camera);
    Call(kResetCurrentUserActiveCamera);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    // With the active camera reset the native falls back to the main camera, although
    // GetActiveCamera is null at this point.
    EXPECT_EQ(HandleResult(kGetCurrentUserActiveCamera), mainCamera);

    // The user package's twin: false, changing nothing, for a shape or nil.
    EXPECT_EQ(Call(kSetActiveCamera, {U(other), O(shape)}), "false");
    EXPECT_EQ(Call(kSetActiveCamera, {U(other), kNil}), "false");
    // After the two refused calls the user still renders from its main camera, so a refusal left
    // the state alone.
    EXPECT_EQ(HandleResult(kGetActiveCamera, {U(other)}), other->GetMainCamera());
    EXPECT_EQ(Call(kSetActiveCamera, {U(other), O(camera)}), "true");
    EXPECT_EQ(HandleResult(kGetActiveCamera, {U(other)}), camera);
    // A remote user is refused even with a good camera, the same one that was just accepted for
    // the local user.
    EXPECT_EQ(Call(kSetActiveCamera, {U(remote), O(camera)}), "false");
    // The camera belongs to the fixture and is released in TearDown, so the user must let go of it
    // first.
    other->SetActiveCamera(nullptr);
}

TEST_F(ApplicationUserNatives, ViewSettingsOfALocalUser) {
    // A negative width refuses the whole call: the two good offsets before it are not stored
    // either, as the next read shows.
    EXPECT_EQ(Call(kSetViewport, {U(other), N(0.1f), N(0.2f), N(-0.5f), N(1)}), "false");
    EXPECT_EQ(Call(kGetViewport, {U(other)}), "0, 0, 1, 1");
    // A negative offset is accepted, unlike a negative size, so a view may begin outside the
    // screen.
    EXPECT_EQ(Call(kSetViewport, {U(other), N(-0.5f), N(0), N(1), N(1)}), "true");
    EXPECT_EQ(Call(kGetViewport, {U(other)}), "-0.5, 0, 1, 1");
    EXPECT_EQ(Call(kSetViewport, {U(remote), N(0), N(0), N(1), N(1)}), "false");

    // 300 keeps its low byte, 44; the render order follows at once.
    Call(kSetRenderPriority, {U(other), N(200)});
    // Only the two local users are in the render list; the remote one is not counted. The
    // assertion protects the indexed reads that follow.
    ASSERT_EQ(game->GetRenderPlayerCount(), 2u);
    EXPECT_EQ(game->GetRenderPlayerAt(0), other);
    EXPECT_EQ(Call(kSetRenderPriority, {U(other), N(300)}), "");
    EXPECT_EQ(Call(kGetRenderPriority, {U(other)}), "44");
    // 300 - 256 = 44, which no longer puts the second user ahead of the current one. Had the value
    // been held at 255 instead, the order would have stayed as it was after 200.
    EXPECT_EQ(game->GetRenderPlayerAt(0), user);
    EXPECT_EQ(Call(kGetRenderPriority, {U(remote)}), "0");

    // The clear mode keeps its low byte too: 257 - 256 = 1.
    Call(kSetClearMode, {U(other), N(257)});
    EXPECT_EQ(Call(kGetClearMode, {U(other)}), "1");
    Call(kEnableRendering, {U(other), B(false)});
    EXPECT_EQ(Call(kIsRenderingEnabled, {U(other)}), "false");
    // Rendering is switched per user: turning it off for one leaves the other on.
    EXPECT_EQ(Call(kIsRenderingEnabled, {U(user)}), "true");

    // The local sound source works on any user; negative factors are held at 0.
    Object* speaker = Make(kTypeDummy);
    Call(kSetLocalSoundSourceObject, {U(remote), O(speaker)});
    EXPECT_EQ(HandleResult(kGetLocalSoundSourceObject, {U(remote)}), speaker);
    // Nil takes the source away again, which also means that the remote user doesn't hold the
    // speaker when TearDown releases it.
    Call(kSetLocalSoundSourceObject, {U(remote), kNil});
    EXPECT_EQ(Call(kGetLocalSoundSourceObject, {U(remote)}), "nil");
    Call(kSetLocalSoundSourceRolloffFactor, {U(remote), N(-2)});
    EXPECT_EQ(Call(kGetLocalSoundSourceRolloffFactor, {U(remote)}), "0");

    // The user number: any float, per local user; a remote user is a bad handle, 0 as a bad handle reads.
    EXPECT_EQ(Call(kSetUserNumber, {U(other), N(2.5f)}), "");
    EXPECT_EQ(Call(kGetUserNumber, {U(other)}), "2.5");
    EXPECT_EQ(Call(kGetUserNumber, {U(user)}), "0");
    // Set from C++ to a value that is neither the default nor the 6 tried next. A 4 afterwards
    // proves that the native wrote nothing, and the 0 it reads proves that it doesn't look at the
    // remote user's number at all.
    remote->SetUserNumber(4.0f);
    EXPECT_EQ(Call(kSetUserNumber, {U(remote), N(6)}), "");
    EXPECT_EQ(remote->GetUserNumber(), 4.0f);
    EXPECT_EQ(Call(kGetUserNumber, {U(remote)}), "0");
    EXPECT_EQ(Call(kSetUserNumber, {kNil, N(7)}), "");
    EXPECT_EQ(Call(kGetUserNumber, {kNil}), "0");
    // The handle is alive but names an object, not a user, and reads the same as nil.
    EXPECT_EQ(Call(kGetUserNumber, {O(speaker)}), "0");
}

// Stands in for the client's save callback. Returning false is how a callback tells the game that
// the save was not accepted.
bool RefuseSave(GamePlayer*, const String&, void*) { return false; }

TEST_F(ApplicationUserNatives, EnvironmentsOfLocalUsersOnly) {
    Q3VX::AIVariable results[2];
    ASSERT_EQ(CallSlot(kCreateUser, {}, results), 1);
    // A user made just now has had no save, load or variable, so its answers below are the
    // starting values.
    const Q3VX::AIVariable fresh = results[0];
    EXPECT_EQ(Call(kGetEnvironmentName, {fresh}), "'Default'");
    EXPECT_EQ(Call(kGetEnvironmentStatus, {fresh}), "0");
    // Remote and nil users share status 1, which sets them apart from the 0 of a fresh local user.
    EXPECT_EQ(Call(kGetEnvironmentStatus, {U(remote)}), "1");
    EXPECT_EQ(Call(kGetEnvironmentStatus, {kNil}), "1");
    EXPECT_EQ(Call(kGetEnvironmentName, {U(remote)}), "''");
    EXPECT_EQ(Call(kGetEnvironmentTitle, {U(other)}), "''");
    EXPECT_EQ(Call(kGetEnvironmentDescription, {U(other)}), "''");
    EXPECT_EQ(Call(kGetEnvironmentLoadResult, {U(other)}), "0");

    // A refused save answers false and leaves a negative result.
    game->SetSaveEnvironmentCallback(RefuseSave, nullptr);
    EXPECT_EQ(Call(kSaveEnvironment, {U(other), B(true)}), "false");
    EXPECT_LT(Number(kGetEnvironmentSaveResult, {U(other)}), 0.0f);
    // The callback belongs to the game and not to one user, so the current user's save is refused
    // by it as well.
    EXPECT_EQ(Call(kSaveCurrentUserEnvironment), "false");
    // Removed at once so that nothing after this point is still answered by the refusing callback.
    game->SetSaveEnvironmentCallback(nullptr, nullptr);

    // Names in the table's order; the index is truncated and compared unsigned.
    ASSERT_NE(other->GetEnvironmentVariable(String("Score")), nullptr);
    // Asking a user for a variable it doesn't have creates it, which is how the count becomes 2
    // without any set call.
    ASSERT_NE(other->GetEnvironmentVariable(String("Level")), nullptr);
    EXPECT_EQ(Call(kGetEnvironmentVariableCount, {U(other)}), "2");
    // The table's order need not be the order of creation, so the expected first name is read from
    // the user and not written down as "Score".
    const std::string first = "'" + std::string(other->GetEnvironmentVariableNameAt(0).GetBuffer()) + "'";
    EXPECT_EQ(Call(kGetEnvironmentVariableNameAt, {U(other), N(0.9f)}), first);
    // Converted to unsigned, -1 becomes a huge index past the end. Both it and 2, the first index
    // after the two names, give an empty string instead of nil.
    EXPECT_EQ(Call(kGetEnvironmentVariableNameAt, {U(other), N(-1)}), "''");
    EXPECT_EQ(Call(kGetEnvironmentVariableNameAt, {U(other), N(2)}), "''");
    EXPECT_EQ(Call(kClearEnvironment, {U(remote)}), "false");
    EXPECT_EQ(Call(kClearEnvironment, {U(other)}), "true");
    EXPECT_EQ(Call(kGetEnvironmentVariableCount, {U(other)}), "0");
    // Clearing an environment that is already empty still succeeds; false is kept for users that
    // can't be cleared.
    EXPECT_EQ(Call(kClearEnvironment, {U(other)}), "true");

    // The current user's twins.
    ASSERT_NE(user->GetEnvironmentVariable(String("Coins")), nullptr);
    EXPECT_EQ(Call(kGetCurrentUserEnvironmentVariableCount), "1");
    EXPECT_EQ(Call(kGetCurrentUserEnvironmentVariableNameAt, {N(0)}), "'Coins'");
    EXPECT_EQ(Call(kGetCurrentUserEnvironmentVariableNameAt, {N(1)}), "''");
    EXPECT_EQ(Call(kGetCurrentUserEnvironmentName), "'Default'");
    // Unlike clearEnvironment of the user package, this twin returns nothing, so the count read
    // next is the only sign that it worked.
    EXPECT_EQ(Call(kClearCurrentUserEnvironment), "");
    EXPECT_EQ(Call(kGetCurrentUserEnvironmentVariableCount), "0");
    EXPECT_EQ(Call(kCheckLocalStorageDevice), "true");
    EXPECT_EQ(Call(kCheckLocalStorageValidity), "true");

    // AI models: none on a fresh user; a bad index gives "".
    EXPECT_EQ(Call(kGetAIModelCount, {fresh}), "0");
    EXPECT_EQ(Call(kGetAIModelNameAt, {fresh, N(-1)}), "''");
    EXPECT_EQ(Call(kGetAIModelCount, {U(remote)}), "0");
}

// Each native reads what its script function reads: the same text for the same state.
TEST_F(ApplicationUserNatives, NativesAnswerAsTheirScriptFunctions) {
    user->SetViewport(nullptr);
    // The rows only read state, so the script function and the native can run one after the other
    // and see the same values. A new row must do the same, take only numbers and handles, and
    // return no handle, because the loop below turns other values into numbers or "nil".
    const struct {
        const char* package;
        const char* function;
        uint32_t slot;
        Arguments arguments;
    } cases[] = {
        {"application", "getName", kGetName, {}},
        {"application", "getUserCount", kGetUserCount, {}},
        {"application", "isOverlayMoviePlaying", kIsOverlayMoviePlaying, {}},
        {"application", "getFrameTimeFactor", kGetFrameTimeFactor, {}},
        {"application", "getOption", kGetOption, {N(kOptionTexturesMipmapBias)}},
        {"application", "getCurrentUserSceneName", kGetCurrentUserSceneName, {}},
        {"application", "getCurrentUserEnvironmentName", kGetCurrentUserEnvironmentName, {}},
        {"user", "getViewport", kGetViewport, {U(user)}},
        {"user", "getRenderPriority", kGetRenderPriority, {U(user)}},
        {"user", "getSceneName", kUserGetSceneName, {U(user)}},
        {"user", "getEnvironmentStatus", kGetEnvironmentStatus, {U(remote)}},
        {"user", "getID", kGetID, {U(other)}},
    };
    lua_State* lua = engine->GetLuaState();
    for (const auto& test : cases) {
        // The two packages are different classes, so one branch is cast to their common base to
        // give the conditional expression a single type.
        const ScriptAPIPackage& package = std::strcmp(test.package, "user") == 0
                                              ? static_cast<const ScriptAPIPackage&>(AIScriptAPI_User::GetInstance())
                                              : AIScriptAPI_Application::GetInstance();
        lua_CFunction function = nullptr;
        // Functions are found by name because their place in the package isn't fixed here. A
        // misspelt name leaves the pointer null, and the assertion below stops the test before it
        // is called.
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            if (std::strcmp(package.GetFunctionAt(i)->name, test.function) == 0) {
                function = package.GetFunctionAt(i)->function;
            }
        }
        ASSERT_NE(function, nullptr) << test.function;
        // Everything above this height after the call is a result of the function, however many
        // there are.
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, function);
        for (const Q3VX::AIVariable& argument : test.arguments) {
            if (argument.GetType() == Q3VX::AIVariable::kTypeHandle) {
                // Scripts hold a handle as light userdata whose pointer value is the handle number
                // itself. It is not an address and must not be followed.
                lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(argument.GetHandleValue())));
            } else {
                lua_pushnumber(lua, argument.GetNumberValue());
            }
        }
        // The call takes the function and its arguments off the stack and leaves all its results,
        // thanks to LUA_MULTRET. A non-zero return means a script error, with the message on the
        // stack in place of results.
        ASSERT_EQ(lua_pcall(lua, static_cast<int>(test.arguments.size()), LUA_MULTRET, 0), 0) << test.function;
        std::string script;
        for (int i = top + 1; i <= lua_gettop(lua); ++i) {
            if (i > top + 1) script += ", ";
            char number[32];
            switch (lua_type(lua, i)) {
                case LUA_TNUMBER:
                    // Narrowed to float first, because a plug-in's number is a float; a Lua number
                    // may keep more digits. It is widened again only for the variable argument
                    // list.
                    std::snprintf(number, sizeof(number), "%g", static_cast<double>(static_cast<float>(lua_tonumber(lua, i))));
                    script += number;
                    break;
                case LUA_TBOOLEAN:
                    script += lua_toboolean(lua, i) ? "true" : "false";
                    break;
                case LUA_TSTRING:
                    script += "'" + std::string(lua_tostring(lua, i)) + "'";
                    break;
                default:
                    script += "nil";
                    break;
            }
        }
        // Drops the results so that the next row starts from the same stack height; otherwise they
        // would pile up from row to row.
        lua_settop(lua, top);
        EXPECT_EQ(Call(test.slot, test.arguments), script) << test.package << "." << test.function;
    }
}

}  // namespace

}  // namespace ApplicationUserNativesTestFile
