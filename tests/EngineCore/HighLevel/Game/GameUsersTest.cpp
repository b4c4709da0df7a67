// Tests of a game's users: free ids, a new user's settings and its diffusion list, the session and id-change
// events read back from the message queue, the environment kept through the host callbacks, and the
// microphone bytes taken from the sound device's capture buffer while another thread feeds it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Support/EventWait.h"

namespace {

using namespace GameTestSupport;

// The user messages of a queue, each as "user model handler number...", in queue order; a delayed queue
// has a delay in front of each record.
std::vector<std::string> Events(const Buffer& queue, bool delayed = false) {
    std::vector<std::string> events;
    const uint8_t* bytes = queue.GetData();
    uint32_t at = 0;
    auto u32 = [&](uint32_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    };
    while (at < queue.GetSize()) {
        if (delayed) at += 4;
        const uint32_t size = bytes[at] | (bytes[at + 1] << 8);
        uint32_t p = at + 2;
        const uint32_t end = p + size;
        const uint8_t kind = bytes[p++];
        std::string text = std::to_string(u32(p));
        p += 4;
        EXPECT_EQ(kind, AIMessageManager::kMessageUserHandler);
        const uint32_t nameLength = u32(p);
        text += " " + std::string(reinterpret_cast<const char*>(bytes + p + 4));
        p += 4 + nameLength;
        const uint8_t count = bytes[p++];
        for (uint8_t a = 0; a < count; ++a) {
            const uint8_t type = bytes[p++];
            if (type == kAIMessageArgumentString) {
                text += " " + std::string(reinterpret_cast<const char*>(bytes + p + 4));
                p += 4 + u32(p);
            } else {
                EXPECT_EQ(type, kAIMessageArgumentNumber);
                float number;
                std::memcpy(&number, bytes + p, 4);
                text += " " + std::to_string(static_cast<long long>(number));
                p += 4;
            }
        }
        EXPECT_EQ(p, end);
        events.push_back(text);
        at = end;
    }
    return events;
}

class GameUsers : public GameFixture {
protected:
    // A model with these handlers (flags 0, or 0x02 with `refusesEngineEvents`), released by the fixture.
    AIModel* NewModel(const char* name, std::vector<const char*> handlers, bool refusesEngineEvents = false) {
        Resource* resource = kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(name));
        EXPECT_NE(resource, nullptr);
        AIModel* model = static_cast<AIModel*>(resource);
        for (const char* handler : handlers) {
            uint32_t index = 0;
            EXPECT_TRUE(model->GetHandlers().InsertEmpty(String(handler), index));
            model->GetHandlers().GetValueAt(index).flags = refusesEngineEvents ? kAIHandlerFlagUser : 0;
        }
        models.push_back(model);
        return model;
    }
    void TearDown() override {
        for (AIModel* model : models) model->Release();
        GameFixture::TearDown();
    }
    static void Run(GamePlayer* user, AIModel* model) { ASSERT_NE(user->GetAIController()->AddModel(model), nullptr); }

    // The scene of that name in the game's table.
    static Scene* NewScene(Game* game, const char* name) {
        game->LoadScene(String(name), 0);
        return game->FindScene(CRC32::ComputeText(name, 0));
    }
    static std::vector<uint32_t> Present(const Scene* scene) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < scene->GetUserCount(); ++i) ids.push_back(scene->GetUserAt(i));
        return ids;
    }

    std::vector<AIModel*> models;
};

TEST_F(GameUsers, FreeIDsDefaultsAndTheDiffusionList) {
    // A free id: the user count when free, else the first free one below it.
    struct Case {
        std::vector<uint32_t> present;
        uint32_t expected;
    };
    const Case cases[] = {{{}, 0}, {{0, 1}, 2}, {{0, 2}, 1}, {{1, 2}, 0}};
    for (const Case& c : cases) {
        Game* game = NewGame();
        for (uint32_t id : c.present) ASSERT_NE(game->CreatePlayer(id, 0x80000000u, 0x80000000u), nullptr);
        GamePlayer* user = game->CreatePlayer(0xFFFFFFFFu, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->GetUserID(), c.expected) << c.present.size();
    }

    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    {
        // The existing user of an id comes back, silently.
        LogRecorder log;
        EXPECT_EQ(game->CreatePlayer(4, 0x80000000u, 0x80000000u), user);
        EXPECT_TRUE(log.Get().empty());
    }
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "Default");
    EXPECT_EQ(user->GetEnvironmentStatus(), 0u);
    EXPECT_EQ(user->GetLocalSoundSourceReferenceDistance(), 1.0f);
    EXPECT_EQ(user->GetLocalSoundSourceRolloffFactor(), 1.0f);
    EXPECT_EQ(user->GetSceneID(), 0u);
    EXPECT_EQ(user->GetFlags(), uint32_t{GamePlayer::kFlagRenderingEnabled});
    user->SetLocalSoundSourceRolloffFactor(-2.0f);
    user->SetLocalSoundSourceReferenceDistance(-0.5f);
    EXPECT_EQ(user->GetLocalSoundSourceRolloffFactor(), 0.0f);
    EXPECT_EQ(user->GetLocalSoundSourceReferenceDistance(), 0.0f);

    // The changed flag is set by real changes only.
    auto changed = [user] { return (user->GetFlags() & GamePlayer::kFlagDiffusionListChanged) != 0; };
    user->EmptyDiffusionList();
    EXPECT_FALSE(changed());
    EXPECT_TRUE(user->AddUserToDiffusionList(7));
    EXPECT_TRUE(changed());
    user->ClearDiffusionListChanged();
    EXPECT_TRUE(user->AddUserToDiffusionList(7));
    EXPECT_FALSE(changed());
    EXPECT_EQ(user->GetDiffusionListCount(), 1u);
    EXPECT_TRUE(user->AddUserToDiffusionList(3));
    EXPECT_TRUE(user->AddUserToDiffusionList(9));
    user->ClearDiffusionListChanged();
    user->RemoveUserFromDiffusionList(5);
    EXPECT_FALSE(changed());
    user->RemoveUserFromDiffusionList(3);
    EXPECT_TRUE(changed());
    ASSERT_EQ(user->GetDiffusionListCount(), 2u);
    EXPECT_EQ(user->GetDiffusionListUserAt(0), 7u);
    EXPECT_EQ(user->GetDiffusionListUserAt(1), 9u);
    user->ClearDiffusionListChanged();
    user->EmptyDiffusionList();
    EXPECT_TRUE(changed());
    EXPECT_EQ(user->GetDiffusionListCount(), 0u);
}

TEST_F(GameUsers, EveryLocalUsersModelsHearOfEveryOtherUserOfTheSession) {
    Game* game = NewGame();
    AIMessageManager* manager = game->GetMessageManager();
    GamePlayer* a = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    GamePlayer* b = game->CreatePlayer(2, 0x80000000u, 0x80000000u);
    GamePlayer* remote = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    remote->SetLocal(false);
    Run(a, NewModel("Lobby", {"onUserEnterSession", "onUserLeaveSession"}));
    Run(b, NewModel("Seat", {"onUserEnterSession"}));
    // A handler that refuses engine events and a disabled instance hear nothing.
    Run(a, NewModel("Quiet", {"onUserEnterSession"}, true));
    Run(b, NewModel("Off", {"onUserEnterSession"}));
    b->GetAIController()->GetInstanceAt(1)->SetEnabled(false);
    // A user made and gone between two passes is never announced.
    game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    game->DestroyPlayer(3);

    game->SendUserEnterSessionEvents();
    game->SendUserLeaveSessionEvents();
    EXPECT_EQ(Events(manager->GetQueue()),
              (std::vector<std::string>{"1 Lobby onUserEnterSession 2", "1 Lobby onUserEnterSession 4",
                                        "2 Seat onUserEnterSession 1", "2 Seat onUserEnterSession 4"}));
    // The ids were consumed.
    manager->Clear();
    game->SendUserEnterSessionEvents();
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);

    game->DestroyPlayer(2);
    game->DestroyPlayer(4);
    game->SendUserLeaveSessionEvents();
    EXPECT_EQ(Events(manager->GetQueue()),
              (std::vector<std::string>{"1 Lobby onUserLeaveSession 2", "1 Lobby onUserLeaveSession 4"}));
}

TEST_F(GameUsers, AnIDChangeMovesTheUserAndItsMessagesAndIsAnnouncedToEveryLocalUser) {
    Game* game = NewGame();
    AIMessageManager* manager = game->GetMessageManager();
    GamePlayer* local = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    GamePlayer* other = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    GamePlayer* remote = game->CreatePlayer(2, 0x80000000u, 0x80000000u);
    remote->SetLocal(false);
    Run(local, NewModel("Me", {"onUserIDChange"}));
    Run(other, NewModel("You", {"onUserIDChange", "onUserEnterSession"}));
    Run(remote, NewModel("Far", {"onUserIDChange"}));
    game->SendUserEnterSessionEvents();
    manager->Clear();

    // A taken id or an absent user changes nothing.
    EXPECT_FALSE(game->ChangeUserID(0, 1));
    EXPECT_FALSE(game->ChangeLocalUserID(2));
    EXPECT_EQ(game->GetPlayer(0), local);
    EXPECT_EQ(game->GetPlayer(1), other);
    EXPECT_EQ(game->GetLocalUserID(), 0u);
    EXPECT_TRUE(game->ChangeUserID(40, 41));
    EXPECT_EQ(game->GetPlayerCount(), 3u);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);

    // A message queued for the old id follows the user.
    manager->PushStringArgument("onPing");
    ASSERT_TRUE(manager->SendMessage(local, String("Me"), AIMessageManager::kMessageUserHandler));
    // A pending session entry follows too.
    game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    {
        LogRecorder log;
        EXPECT_TRUE(game->ChangeUserID(0, 7));
        EXPECT_EQ(CountLines(log, "Changed user ID from 0 to 7"), 1u);
    }
    EXPECT_EQ(game->GetLocalUserID(), 7u);
    EXPECT_EQ(game->GetPlayer(7), local);
    EXPECT_EQ(game->GetPlayer(0), nullptr);
    EXPECT_EQ(local->GetUserID(), 7u);
    EXPECT_EQ(game->GetLocalPlayerAt(game->GetLocalPlayerCount() - 1), local);
    EXPECT_TRUE(game->ChangeUserID(3, 9));
    EXPECT_EQ(Events(manager->GetQueue()),
              (std::vector<std::string>{"7 Me onPing", "1 You onUserIDChange 0 7", "7 Me onUserIDChange 0 7",
                                        "1 You onUserIDChange 3 9", "7 Me onUserIDChange 3 9"}));
    manager->Clear();
    game->SendUserEnterSessionEvents();
    EXPECT_EQ(Events(manager->GetQueue()), (std::vector<std::string>{"1 You onUserEnterSession 9"}));

    // The local user id alone, without events; with no user of the old id it only follows.
    manager->Clear();
    {
        LogRecorder log;
        EXPECT_TRUE(game->ChangeLocalUserID(8));
        EXPECT_EQ(CountLines(log, "Changed default user ID from 0x00000007 to 0x00000008"), 1u);
    }
    EXPECT_EQ(game->GetPlayer(8), local);
    EXPECT_EQ(local->GetUserID(), 8u);
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    Game* empty = NewGame();
    EXPECT_TRUE(empty->ChangeUserID(0, 5));
    EXPECT_EQ(empty->GetLocalUserID(), 5u);
    EXPECT_TRUE(empty->ChangeLocalUserID(6));
    EXPECT_EQ(empty->GetLocalUserID(), 6u);
}

// --- Scenes ---

void CountSceneChange(GamePlayer*, void* data) { ++*static_cast<int*>(data); }

TEST_F(GameUsers, UsersInASceneHearWhoArrivesAndLeavesIt) {
    Game* game = NewGame();
    AIMessageManager* manager = game->GetMessageManager();
    Scene* s = NewScene(game, "S");
    Scene* s2 = NewScene(game, "S2");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s2, nullptr);
    int changes = 0;
    game->SetUserSceneChangedCallback(&CountSceneChange, &changes);
    GamePlayer* a = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    GamePlayer* b = game->CreatePlayer(2, 0x80000000u, 0x80000000u);
    GamePlayer* c = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    GamePlayer* remote = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    remote->SetLocal(false);
    const char* handlers[] = {"onUserEnterScene", "onUserLeaveScene"};
    Run(a, NewModel("A", {handlers[0], handlers[1]}));
    Run(b, NewModel("B", {handlers[0], handlers[1]}));
    Run(c, NewModel("C", {handlers[0], handlers[1]}));
    Run(remote, NewModel("R", {handlers[0], handlers[1]}));
    // An active object of S, which goes to sleep once no local user is left there.
    Object* lamp = kernel->GetObjectFactory()->CreateObject(kTypeDummy, 0);
    ASSERT_TRUE(s->AddObject(lamp));
    lamp->SetState(lamp->GetState() | kObjectStateActive);

    a->SetScene(s);
    b->SetScene(s);
    c->SetScene(s2);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(b->GetSceneID(), s->GetID());
    // B's entry was posted to A, the one already there.
    EXPECT_EQ(Events(manager->GetDelayedQueue(), true), std::vector<std::string>{"1 A onUserEnterScene 2"});
    game->UpdateUserScenePresence();
    EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(Present(s), (std::vector<uint32_t>{1, 2}));
    manager->Clear();

    // B moves to S2: C hears of B at once, B hears of nobody; S keeps B until A heard it leave.
    b->SetScene(s2);
    EXPECT_EQ(Events(manager->GetDelayedQueue(), true), std::vector<std::string>{"3 C onUserEnterScene 2"});
    EXPECT_EQ(Present(s2), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(Present(s), (std::vector<uint32_t>{1, 2}));
    manager->Clear();
    game->UpdateUserScenePresence();
    EXPECT_EQ(Events(manager->GetQueue()), std::vector<std::string>{"1 A onUserLeaveScene 2"});
    EXPECT_EQ(Present(s), (std::vector<uint32_t>{1}));
    manager->Clear();
    // The same scene again changes nothing.
    b->SetScene(s2);
    EXPECT_EQ(changes, 4);

    // The client puts a remote user into S2; A follows it there: the remote user joins the set without an
    // event, and S, left without a local user, goes to sleep.
    remote->SetSceneID(s2->GetID());
    a->SetScene(s2);
    EXPECT_EQ(Events(manager->GetDelayedQueue(), true),
              (std::vector<std::string>{"2 B onUserEnterScene 1", "3 C onUserEnterScene 1"}));
    EXPECT_EQ(Present(s2), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(lamp->GetState() & kObjectStateActive, 0u);
    manager->Clear();

    // An id change moves the id in the set.
    EXPECT_TRUE(game->ChangeUserID(3, 9));
    EXPECT_EQ(Present(s2), (std::vector<uint32_t>{1, 2, 4, 9}));
    manager->Clear();

    // A destroyed user leaves its scene: the reference at once, the id once the users there heard it.
    const uint32_t references = s2->GetReferenceCount();
    game->DestroyPlayer(9);
    EXPECT_EQ(s2->GetReferenceCount(), references - 1);
    game->UpdateUserScenePresence();
    EXPECT_EQ(Events(manager->GetQueue()),
              (std::vector<std::string>{"1 A onUserLeaveScene 9", "2 B onUserLeaveScene 9"}));
    EXPECT_EQ(Present(s2), (std::vector<uint32_t>{1, 2, 4}));
    // The last local user of a scene takes its id with it.
    b->SetScene(s);
    game->DestroyPlayer(2);
    EXPECT_TRUE(Present(s).empty());
    EXPECT_EQ(changes, 8);
    game->SetUserSceneChangedCallback(nullptr, nullptr);
    lamp->Release();
}

TEST_F(GameUsers, AUserPreloadsAnotherSceneOverFrames) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    GamePlayer* user = game->GetLocalPlayer();
    Scene* here = NewScene(game, "Here");
    Scene* there = NewScene(game, "There");
    ASSERT_TRUE(folder.MakeFolder("Scenes"));
    ASSERT_TRUE(there->Save(String()));
    user->SetScene(here);
    Array<String, kMemoryTagMisc> names;
    names.Add(String("First"));
    names.Add(String("Second"));

    EXPECT_FALSE(user->StartScenePreloading(here, names, 1));
    EXPECT_FALSE(user->StartScenePreloading(nullptr, names, 1));
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
    ASSERT_TRUE(user->StartScenePreloading(there, names, 1));
    EXPECT_EQ(user->GetScenePreloadingStatus(), 0.0f);
    // Each frame takes a step: the scene file, then the two model files (missing, so dropped); the empty
    // scene lists no resource.
    TestFixtures::WaitUntil([&] { return user->GetScenePreloadingStatus() == 1.0f; },
                            [&] {
                                kernel->GetFileManager()->Update();
                                game->Run();
                            });
    EXPECT_EQ(user->GetScenePreloadingStatus(), 1.0f);
    // Done: asked again, it starts over.
    EXPECT_TRUE(user->StartScenePreloading(there, names, 2));
    EXPECT_EQ(user->GetScenePreloadingStatus(), 0.0f);
    // Entering a scene ends the preloading.
    user->SetScene(there);
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
}

TEST_F(GameUsers, APreloadOfAMissingSceneFileLeavesNothingPending) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    GamePlayer* user = game->GetLocalPlayer();
    Scene* here = NewScene(game, "Here");
    Scene* gone = NewScene(game, "Gone");
    ASSERT_TRUE(folder.MakeFolder("Scenes"));
    user->SetScene(here);
    const Array<String, kMemoryTagMisc> names;
    user->StartScenePreloading(gone, names, 1);
    TestFixtures::WaitUntil([&] { return user->GetPreloadingScene() == nullptr; },
                            [&] {
                                kernel->GetFileManager()->Update();
                                game->Run();
                            });
    // The failure reads as no preload, not as a finished one.
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
}

// --- Environment ---

struct HostCalls {
    bool answer = true;
    std::vector<std::string> calls;
};

bool OnEnvironment(GamePlayer* user, const String& name, void* data) {
    HostCalls* host = static_cast<HostCalls*>(data);
    host->calls.push_back(std::to_string(user->GetUserID()) + " " + name.GetBuffer());
    return host->answer;
}

bool OnEnvironmentVariable(GamePlayer* user, const String& name, const String& variable, void* data) {
    HostCalls* host = static_cast<HostCalls*>(data);
    host->calls.push_back(std::to_string(user->GetUserID()) + " " + name.GetBuffer() + " " + variable.GetBuffer());
    return host->answer;
}

TEST_F(GameUsers, TheEnvironmentIsSavedLoadedAndDeletedThroughTheHost) {
    Game* game = NewGame();
    GamePlayer* user = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    typedef void (Game::*Setter)(Game::EnvironmentCallback, void*);
    struct Operation {
        const char* name;
        Setter setter;
        bool (*call)(GamePlayer*);
        int32_t (GamePlayer::*result)() const;
    };
    const Operation operations[] = {
        {"save", &Game::SetSaveEnvironmentCallback, [](GamePlayer* u) { return u->SaveEnvironment(); },
         &GamePlayer::GetEnvironmentSaveResult},
        {"load", &Game::SetLoadEnvironmentCallback, [](GamePlayer* u) { return u->LoadEnvironment(String("Slot")); },
         &GamePlayer::GetEnvironmentLoadResult},
        {"delete", &Game::SetDeleteEnvironmentCallback,
         [](GamePlayer* u) { return u->DeleteEnvironment(String("Old")); }, &GamePlayer::GetEnvironmentDeleteResult},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        HostCalls host;
        // No callback: false, status and result as they were.
        EXPECT_FALSE(operation.call(user));
        EXPECT_EQ(user->GetEnvironmentStatus(), 0u);
        EXPECT_EQ((user->*operation.result)(), 0);
        // A refusing host: ready, -1; an accepting one (storage never busy here): ready, 1.
        (game->*operation.setter)(&OnEnvironment, &host);
        host.answer = false;
        EXPECT_FALSE(operation.call(user));
        EXPECT_EQ(user->GetEnvironmentStatus(), 0u);
        EXPECT_EQ((user->*operation.result)(), -1);
        host.answer = true;
        EXPECT_TRUE(operation.call(user));
        EXPECT_EQ(user->GetEnvironmentStatus(), 0u);
        EXPECT_EQ((user->*operation.result)(), 1);
        EXPECT_FALSE(user->IsEnvironmentOperationPending());
        EXPECT_EQ(host.calls, std::vector<std::string>(2, "3 " + std::string(user->GetEnvironmentName().GetBuffer())));
        (game->*operation.setter)(nullptr, nullptr);
    }
    // Load and delete keep their name even when nothing serves them.
    EXPECT_FALSE(user->LoadEnvironment(String("Next")));
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "Next");

    // Single variables: the host gets the environment and the variable name; no callback answers false.
    HostCalls host;
    EXPECT_FALSE(user->SaveEnvironmentVariable(String("score")));
    game->SetSaveEnvironmentVariableCallback(&OnEnvironmentVariable, &host);
    game->SetLoadEnvironmentVariableCallback(&OnEnvironmentVariable, &host);
    EXPECT_TRUE(user->SaveEnvironmentVariable(String("score")));
    host.answer = false;
    EXPECT_FALSE(user->LoadEnvironmentVariable(String("lev*")));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"3 Next score", "3 Next lev*"}));

    // The variables: a missing name read is added as nil; clearing keeps name, title and description.
    user->SetEnvironmentTitle(String("Title"));
    user->SetEnvironmentDescription(String("About"));
    AIVariable number;
    number.SetNumberValue(2.5f);
    ASSERT_NE(user->SetEnvironmentVariable(String("b"), number), nullptr);
    AIVariable* missing = user->GetEnvironmentVariable(String("a"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetType(), kAIVariableTypeNil);
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 2u);
    EXPECT_STREQ(user->GetEnvironmentVariableNameAt(0).GetBuffer(), "a");
    user->RemoveEnvironmentVariableAt(5);
    user->UnsetEnvironmentVariable(String("zz"));
    user->UnsetEnvironmentVariable(String("a"));
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 1u);
    EXPECT_EQ(user->GetEnvironmentVariableAt(0).GetNumberValue(), 2.5f);
    user->ClearEnvironment();
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "Next");
    EXPECT_STREQ(user->GetEnvironmentTitle().GetBuffer(), "Title");
    EXPECT_STREQ(user->GetEnvironmentDescription().GetBuffer(), "About");

    // The environment server's address lives in the Kernel's network state.
    EXPECT_TRUE(kernel->SetEnvironmentURL(String("http://env.example/store")));
    EXPECT_STREQ(kernel->GetEnvironmentURL().GetBuffer(), "http://env.example/store");
}

// --- Microphone ---

TEST_F(GameUsers, TheFirstLocalUserTakesTheCapturedBytesWhileAnotherThreadFeedsThem) {
    SNDDevice* sound = kernel->GetSoundDevice();
    ASSERT_NE(sound, nullptr);
    Game* game = NewGame();
    GamePlayer* first = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    GamePlayer* second = game->CreatePlayer(2, 0x80000000u, 0x80000000u);
    Buffer out;
    uint8_t format = 0xEE;
    uint16_t rate = 0xEEEE;

    // The rates the device snaps to, only while it runs.
    const uint32_t rates[][2] = {{48000, 44100}, {44099, 22050}, {22050, 22050}, {16000, 11025}, {9000, 8000},
                                 {7999, 5000}};
    sound->SetMicrophoneRate(44100);
    EXPECT_EQ(sound->GetMicrophoneRate(), 11025u);
    sound->Initialize();
    for (const auto& r : rates) {
        sound->SetMicrophoneRate(r[0]);
        EXPECT_EQ(sound->GetMicrophoneRate(), r[1]) << r[0];
    }
    sound->SetMicrophoneRate(22050);
    EXPECT_EQ(sound->GetMicrophoneChannelCount(), 1u);

    // Nothing diffuses yet: no read.
    sound->LockCaptureBuffer();
    sound->GetCaptureBuffer()->AddData(4, "abcd");
    sound->UnlockCaptureBuffer();
    EXPECT_FALSE(first->ReadMicrophoneData(out, format, rate));
    ASSERT_TRUE(sound->StartDiffusion());
    EXPECT_FALSE(sound->StartDiffusion());
    EXPECT_TRUE(sound->IsDiffusing());
    // An empty capture buffer: false, outputs untouched.
    EXPECT_FALSE(first->ReadMicrophoneData(out, format, rate));
    EXPECT_EQ(format, 0xEE);
    EXPECT_EQ(rate, 0xEEEE);

    // The first user asked takes what was captured; nothing is left for the second.
    sound->LockCaptureBuffer();
    sound->GetCaptureBuffer()->AddData(3, "xyz");
    sound->UnlockCaptureBuffer();
    ASSERT_TRUE(first->ReadMicrophoneData(out, format, rate));
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_FALSE(second->ReadMicrophoneData(out, format, rate));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), "xyz");

    // 2,000 bytes fed in pieces by a capture thread while the user reads on this one: all arrive, in order.
    out.Clear();
    std::string fed;
    for (int i = 0; i < 2000; ++i) fed.push_back(static_cast<char>(i * 7));
    std::thread feeder([sound, &fed] {
        for (size_t at = 0; at < fed.size(); at += 50) {
            sound->LockCaptureBuffer();
            sound->GetCaptureBuffer()->AddData(50, fed.data() + at);
            sound->UnlockCaptureBuffer();
            std::this_thread::yield();
        }
    });
    const auto limit = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    while (out.GetSize() < fed.size() && std::chrono::steady_clock::now() < limit) {
        first->ReadMicrophoneData(out, format, rate);
        std::this_thread::yield();
    }
    feeder.join();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), fed);
    EXPECT_FALSE(second->ReadMicrophoneData(out, format, rate));

    // A reset ends the diffusion.
    sound->Reset();
    EXPECT_FALSE(sound->IsDiffusing());
}

}  // namespace
