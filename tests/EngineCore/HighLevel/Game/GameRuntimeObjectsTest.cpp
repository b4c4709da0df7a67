// Tests of runtime objects: their ids, whole group trees made from models, a failed creation taken out again,
// deferred and immediate destruction, scene release, and the local user's main object and camera.
#include "GameTestSupport.h"

#include <iterator>
#include <map>
#include <new>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace GameTestSupport;

namespace {

// Keeps the models that runtime objects are made from and releases them after each test. The tests
// pass either such a model or null, which gives an object without one, and then check the game's
// table by id, count and pointer.
class GameRuntimeObjects : public GameFixture {
protected:
    void TearDown() override {
        for (ObjectModel* model : models) model->Release();
        GameFixture::TearDown();
    }
    // The fixture holds the model's reference and releases it in TearDown, so a test must not
    // release what it gets here. The check is an EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    ObjectModel* NewModel(uint32_t typeFlags) {
        ObjectModel* model = Memory::New<ObjectModel>(kMemoryTagObjects);
        EXPECT_TRUE(model->CreateDefaultObject(typeFlags));
        models.push_back(model);
        return model;
    }
    // A model whose default object is a group of two groups, each holding one object.
    ObjectModel* TreeModel() {
        ObjectModel* model = NewModel(kTypeGroup);
        ObjectFactory* factory = kernel->GetObjectFactory();
        ObjectGroupAttributes* root = model->GetDefaultObject()->GetGroupAttributes();
        for (int i = 0; i < 2; ++i) {
            Object* child = factory->CreateObject(kTypeGroup, 0);
            Object* leaf = factory->CreateObject(kTypeDummy, 0);
            child->GetGroupAttributes()->AddChild(leaf);
            root->AddChild(child);
            // The groups hold their children by now, so the references from creation are dropped;
            // keeping them would leave the objects alive after the model is gone. The finished
            // tree has five objects: the root, two groups and two leaves.
            leaf->Release();
            child->Release();
        }
        return model;
    }
    std::vector<ObjectModel*> models;
};

// Probes the 512 ids from 0x80000000 to 0x800001FF one by one and returns those found in ascending
// order. Objects with higher ids do not show up, so tests that use such ids must check the count
// as well.
std::vector<uint32_t> Keys(const Game* game) {
    std::vector<uint32_t> keys;
    for (uint32_t id = 0x80000000u; id < 0x80000200u; ++id) {
        if (game->GetObject(id, 0)) keys.push_back(id);
    }
    return keys;
}

}  // namespace

TEST_F(GameRuntimeObjects, IdsAreGivenInOrderAndStayRuntimeIds) {
    Game* game = NewGame();
    // The bare flag as id asks the game to take the next id from its counter, which starts at
    // 0x80000008 in a new game.
    for (uint32_t expected : {0x80000008u, 0x80000009u, 0x8000000Au}) {
        Object* object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetID(), expected);
        // The table holds the only reference.
        EXPECT_EQ(object->GetReferenceCount(), 1);
    }
    // A given id moves the counter behind it: after 0x80000100 the next object gets 0x80000101.
    ASSERT_NE(game->CreateRuntimeObject(nullptr, 0x80000100u), nullptr);
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag)->GetID(), 0x80000101u);
    {
        LogRecorder log;
        // The id 5 lacks the runtime flag, so no object is made and the one trace is the warning.
        EXPECT_EQ(game->CreateRuntimeObject(nullptr, 5), nullptr);
        EXPECT_EQ(log.Warnings(),
                  std::vector<std::string>{"Trying to create a runtime object without the ID runtime flag... ignored"});
    }
    // Past the last id the counter comes back to the lowest free runtime id.
    ASSERT_NE(game->CreateRuntimeObject(nullptr, 0xFFFFFFFEu), nullptr);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0xFFFFFFFFu);
    EXPECT_EQ(game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag)->GetID(), 0xFFFFFFFFu);
    // The counter has passed the top id. From the bottom, 0x80000008 to 0x8000000A are taken by
    // the first three objects, which makes 0x8000000B the lowest free one.
    Object* wrapped = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->GetID(), 0x8000000Bu);
    EXPECT_TRUE(game->DestroyRuntimeObject(wrapped->GetID(), false, true));
}

TEST_F(GameRuntimeObjects, AFullPoolGivesNoObject) {
    Game* game = NewGame();
    ObjectFactory* factory = kernel->GetObjectFactory();
    // These objects take every free place in the pool; the test owns them and releases them at the
    // end.
    std::vector<Object*> filling;
    while (factory->GetLiveCount() < ObjectFactory::kPoolSize) filling.push_back(factory->CreateObject(kTypeDummy, 0));
    {
        LogRecorder log;
        // With the pool full, the next allocation is set to fail too, so the object can come from
        // neither.
        Memory::FailNextAllocations(1);
        EXPECT_EQ(game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag), nullptr);
        // Takes back a failure that was not used up, so that the code below allocates normally
        // again.
        Memory::FailNextAllocations(0);
        EXPECT_EQ(log.Warnings(),
                  std::vector<std::string>{"Could not create a runtime object : model not found or object pool is full..."});
    }
    // The failed creation must not leave an empty entry in the table.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    for (Object* object : filling) object->Release();
}

TEST_F(GameRuntimeObjects, TreesGetIdsInPreOrderAndAFailedTreeLeavesNothing) {
    Game* game = NewGame();
    ObjectModel* tree = TreeModel();
    Object* root = game->CreateRuntimeObject(tree, Game::kRuntimeObjectFlag);
    ASSERT_NE(root, nullptr);
    ObjectGroupAttributes* group = root->GetGroupAttributes();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildCount(), 2u);
    const uint32_t n = root->GetID();
    // The ids run parent first, then each child with its whole subtree: the root is n, the first
    // group n + 1, its leaf n + 2, the second group n + 3 and its leaf n + 4.
    EXPECT_EQ(group->GetChildAt(0)->GetID(), n + 1);
    EXPECT_EQ(group->GetChildAt(0)->GetGroupAttributes()->GetChildAt(0)->GetID(), n + 2);
    EXPECT_EQ(group->GetChildAt(1)->GetID(), n + 3);
    EXPECT_EQ(group->GetChildAt(1)->GetGroupAttributes()->GetChildAt(0)->GetID(), n + 4);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 5u);
    // Descendants have entries of their own in the table and are found by id without going through
    // the root.
    EXPECT_EQ(game->GetObject(n + 4, 0), group->GetChildAt(1)->GetGroupAttributes()->GetChildAt(0));

    // The last argument makes the destruction recursive, so one call removes all five entries.
    EXPECT_TRUE(game->DestroyRuntimeObject(n, false, true));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);

    // After a wrap the counter runs into taken ids: root 0x80000008, descendants 9 and A, then B is taken.
    ASSERT_NE(game->CreateRuntimeObject(nullptr, 0x8000000Bu), nullptr);
    // A given id of 0xFFFFFFFE puts the counter on 0xFFFFFFFF; the next creation uses that one up
    // and sends the counter back to 0x80000008, the lowest free id.
    ASSERT_NE(game->CreateRuntimeObject(nullptr, 0xFFFFFFFEu), nullptr);
    ASSERT_NE(game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag), nullptr);
    ASSERT_EQ(game->GetNextRuntimeObjectID(), 0x80000008u);
    const std::vector<uint32_t> before = Keys(game);
    ASSERT_EQ(before.size(), 1u);  // 0x8000000B; the two high ids are beyond the look-up range
    ASSERT_EQ(game->GetRuntimeObjectCount(), 3u);
    // Live objects, bytes and blocks are noted just before the attempt, so that anything the
    // failed tree leaves behind shows up as a difference.
    const uint32_t live = kernel->GetObjectFactory()->GetLiveCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    const uint32_t blocks = Memory::GetAllocationCount();
    {
        LogRecorder log;
        // The root, the first group and its leaf get 0x80000008 to 0x8000000A before the second
        // group meets the taken 0x8000000B. The failure comes in the middle of the tree, so
        // objects that already had ids must be taken out again.
        EXPECT_EQ(game->CreateRuntimeObject(tree, Game::kRuntimeObjectFlag), nullptr);
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Could not create a runtime object : ID already in use..."});
    }
    // The same single key as before means that the three ids given during the attempt are free
    // again.
    EXPECT_EQ(Keys(game), before);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);
    // An entry can be gone from the table while its object or its memory is still held, so these
    // are compared as well.
    EXPECT_EQ(kernel->GetObjectFactory()->GetLiveCount(), live);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(GameRuntimeObjects, DeferredDestructionWaitsForTheFrameEnd) {
    Game* game = NewGame();
    // The queue of deferred destructions is worked off by a frame, and the Run below needs a
    // started game for that.
    ASSERT_TRUE(game->Start());
    Object* root = game->CreateRuntimeObject(TreeModel(), Game::kRuntimeObjectFlag);
    ASSERT_NE(root, nullptr);
    const uint32_t n = root->GetID();
    Object* child = root->GetGroupAttributes()->GetChildAt(0);
    // Handles resolve through the current game.
    kernel->SetCurrentGame(game);
    AIVariable handle;
    // The handle is set while the root is alive, to show below that it stops resolving as soon as
    // the destruction is queued, not when the object goes.
    handle.SetObjectValue(root);
    EXPECT_EQ(handle.GetObjectValue(), root);

    // The second argument defers the destruction and the third includes the subtree, so the child
    // is marked as queued along with the root.
    EXPECT_TRUE(game->DestroyRuntimeObject(n, true, true));
    // The object and its tree stay until the frame ends, the handle already resolves to nothing and the
    // root is no longer a group.
    EXPECT_EQ(game->GetObject(n, 0), root);
    EXPECT_EQ(game->GetObject(n + 1, 0), child);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 5u);
    EXPECT_TRUE(root->GetState() & kObjectStateDestructionQueued);
    EXPECT_TRUE(child->GetState() & kObjectStateDestructionQueued);
    EXPECT_FALSE(root->GetTypeFlags() & kTypeGroup);
    EXPECT_EQ(handle.GetObjectValue(), nullptr);
    kernel->SetCurrentGame(nullptr);

    // Absent ids: deferred answers true and queues nothing, immediate answers false.
    EXPECT_TRUE(game->DestroyRuntimeObject(0x80000100u, true, true));
    // The immediate form has to find the object to destroy it, so its answer tells whether the id
    // was in the table.
    EXPECT_FALSE(game->DestroyRuntimeObject(0x80000100u, false, true));

    // One frame is enough: the root and its four descendants are all gone when it ends.
    game->Run();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    game->Stop();
}

TEST_F(GameRuntimeObjects, ImmediateDestructionOfAGroup) {
    Game* game = NewGame();
    Object* root = game->CreateRuntimeObject(TreeModel(), Game::kRuntimeObjectFlag);
    ASSERT_NE(root, nullptr);
    const uint32_t n = root->GetID();
    // The first group is kept by pointer, to show that it is the same object after its parent has
    // gone.
    Object* first = game->GetObject(n + 1, 0);
    ASSERT_NE(first, nullptr);

    // Not recursive: the children stay in the table, detached.
    EXPECT_TRUE(game->DestroyRuntimeObject(n, false, false));
    EXPECT_EQ(game->GetObject(n, 0), nullptr);
    // Five objects less the root leaves four.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 4u);
    EXPECT_EQ(game->GetObject(n + 1, 0), first);
    // The child must not keep a pointer to the destroyed root.
    EXPECT_EQ(first->GetParent(), nullptr);

    // Recursive: the subtree goes with it.
    EXPECT_TRUE(game->DestroyRuntimeObject(n + 1, false, true));
    EXPECT_EQ(game->GetObject(n + 2, 0), nullptr);
    // The group n + 1 takes its leaf n + 2 with it, which leaves the second group and its leaf, n
    // + 3 and n + 4.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);

    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    // Emptying the table also puts the counter back to the first runtime id, so ids are used again
    // from there.
    EXPECT_EQ(game->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
}

TEST_F(GameRuntimeObjects, DestroyingAllFreesWholeTrees) {
    Game* game = NewGame();
    ObjectModel* tree = TreeModel();
    // Taken after the model is built, because the model's own five objects are live too and must
    // outlast the runtime ones.
    const uint32_t live = kernel->GetObjectFactory()->GetLiveCount();
    ASSERT_NE(game->CreateRuntimeObject(tree, 0x80000100u), nullptr);
    // The first tree holds 0x80000100 to 0x80000104, so the counter gives the second one
    // 0x80000105 to 0x80000109.
    ASSERT_NE(game->CreateRuntimeObject(tree, Game::kRuntimeObjectFlag), nullptr);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 10u);
    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    // Each tree's children are referenced both by their group and by the table; the live count
    // comes back to its old value only if both references are dropped.
    EXPECT_EQ(kernel->GetObjectFactory()->GetLiveCount(), live);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
}

// The table lets its first entries go without moving the others and takes the room back later: every mix of
// creations (given ids, ids below every live one, the counter's) and destructions (the oldest, any) keeps each live
// object found by its id, and nothing else.
TEST_F(GameRuntimeObjects, TheTableFollowsCreationsAndDestructionsInAnyOrder) {
    Game* game = NewGame();
    // The reference the table is compared with. A std::map sorts by key, so walking it gives ids
    // in the same ascending order as Keys.
    std::map<uint32_t, Object*> expected;
    // A fixed seed gives the same 600 steps in every run, so a failing step can be reproduced.
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range) {
        // A linear congruential step, wrapping modulo 2^32. The low bits of such a generator
        // repeat after short periods, so the result is taken from bit 8 upwards.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int step = 0; step < 600; ++step) {
        // Of the ten values, 0 creates with a given id, 1 to 3 create with the counter's, 4 to 8
        // destroy the first entry and 9 destroys one picked from all. With nothing alive, every
        // value creates.
        const uint32_t choice = next(10);
        if (choice < 4 || expected.empty()) {
            // The counter's id, or a given one (below the live ones, or anywhere) when free.
            const uint32_t id = choice == 0 ? 0x80000000u + 8 + next(0x1F0) : Game::kRuntimeObjectFlag;
            // A taken id would make the creation fail, so the step is skipped. Given ids run from
            // 0x80000008 to 0x800001F7 and stay within the range that Keys looks through.
            if (id != Game::kRuntimeObjectFlag && expected.count(id) != 0) continue;
            Object* object = game->CreateRuntimeObject(nullptr, id);
            ASSERT_NE(object, nullptr) << step;
            // The counter can run past the range of Keys. Such an object is destroyed at once and
            // not recorded; otherwise the key lists would differ although the table is right.
            if (object->GetID() >= 0x80000200u) {
                ASSERT_TRUE(game->DestroyRuntimeObject(object->GetID(), false, false));
                continue;
            }
            expected[object->GetID()] = object;
        } else {
            // The oldest most of the time, as objects mostly go; otherwise any.
            auto it = expected.begin();
            // The map's first entry is the lowest live id. Moving on by less than the size always
            // ends on a valid entry, and the map is not empty in this branch.
            if (choice == 9) std::advance(it, next(static_cast<uint32_t>(expected.size())));
            ASSERT_TRUE(game->DestroyRuntimeObject(it->first, false, false)) << step;
            expected.erase(it);
        }
        // The count finds entries left over outside the range of Keys, the key list finds missing
        // or extra ids, and the pointers find an id that leads to the wrong object.
        ASSERT_EQ(game->GetRuntimeObjectCount(), expected.size()) << step;
        std::vector<uint32_t> ids;
        for (const auto& entry : expected) ids.push_back(entry.first);
        ASSERT_EQ(Keys(game), ids) << step;
        for (const auto& entry : expected) ASSERT_EQ(game->GetObject(entry.first, 0), entry.second) << step;
    }
    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_TRUE(Keys(game).empty());
}

TEST_F(GameRuntimeObjects, ReleasingASceneDestroysItsObjectsAndLowersTheCounter) {
    Game* game = NewGame();
    game->LoadScene(String("Level"), Game::kSceneFlagRuntime | Game::kSceneFlagOptional);
    ASSERT_EQ(game->GetSceneCount(), 1u);
    Scene* scene = game->GetSceneRefAt(0).scene;
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(game->Start());
    // This object gets 0x80000008 and is never added to the scene, so it must outlive the scene's
    // objects.
    Object* kept = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    for (uint32_t i = 0; i < 3; ++i) {
        Object* object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(scene->AddObjectKeepID(object));
    }
    // The three scene objects took 0x80000009 to 0x8000000B.
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x8000000Cu);
    game->AddRunningScene(scene->GetID());
    // After this frame the three objects of the scene are gone from the table and the one outside
    // it remains.
    game->Run();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 1u);
    EXPECT_EQ(game->GetObject(kept->GetID(), 0), kept);
    // The counter falls from 0x8000000C to 0x80000009, right behind the highest id still alive, so
    // the freed ids can be given again.
    EXPECT_EQ(game->GetNextRuntimeObjectID(), kept->GetID() + 1);
    game->Stop();

    game->RemoveScene(String("Level"));
    EXPECT_EQ(game->GetSceneCount(), 0u);
}

TEST_F(GameRuntimeObjects, TheLocalUserGetsItsMainObjectAndCameraFromTheGameFile) {
    ASSERT_TRUE(folder.MakeFolder("Models"));
    // Each model is saved under the name that the game file refers to; the second has to be a
    // camera, as it becomes the user's main camera.
    const std::pair<const char*, uint32_t> userModels[] = {{"Avatar", kTypeDummy}, {"Eye", kTypeCamera}};
    for (const auto& entry : userModels) {
        ObjectModel* model = NewModel(entry.second);
        ASSERT_TRUE(model->Save(String(folder.Path(std::string("Models/") + entry.first + ".mdo").c_str())));
    }
    // The smallest game file naming both user models.
    FileBytes bytes;
    // The calls write the fields one after another, so their order is the file's layout: a field
    // added, dropped or resized here shifts everything the loader reads after it.
    bytes.Str("NcX").U8(18).U32(0).Str("").U8(0).U32(0).Str("Avatar").Str("Eye").U32(0).U32(0).U32(0);
    bytes.Begin().U32(0).End().Begin();
    for (int i = 0; i < 15; ++i) bytes.U32(0);
    bytes.End().Begin().End().Begin().U32(0).End().Begin().U32(0).U32(0).End();
    WriteGameFile("Users", bytes.Get());
    Game* game = kernel->GetGameFactory()->LoadGame(String("Users"));
    ASSERT_NE(game, nullptr);
    // A loaded game does not come from NewGame, so it is put in the fixture's list by hand to be
    // released with the others.
    games.push_back(game);
    // Both models are already resolved by loading; the objects are made from them when the game
    // starts.
    ASSERT_NE(game->GetUserMainObjectModel(), nullptr);
    ASSERT_NE(game->GetUserMainCameraModel(), nullptr);

    ASSERT_TRUE(game->Start());
    GamePlayer* user = game->GetPlayer(game->GetLocalUserID());
    ASSERT_NE(user, nullptr);
    for (Object* object : {user->GetMainObject(), user->GetMainCamera()}) {
        ASSERT_NE(object, nullptr);
        // The user's objects are ordinary entries of the runtime table, with an id from the
        // runtime range, and are marked transient.
        EXPECT_TRUE(object->GetID() & Game::kRuntimeObjectFlag);
        EXPECT_TRUE(object->GetFlags() & kObjectTransient);
        EXPECT_EQ(game->GetObject(object->GetID(), 0), object);
    }
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    // Taken while both user objects are alive, so after the stop exactly two fewer must be live;
    // the models' own objects stay.
    const uint32_t live = kernel->GetObjectFactory()->GetLiveCount();
    game->Stop();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(kernel->GetObjectFactory()->GetLiveCount(), live - 2);
}
