// Finding a scene's objects among 10,000: by scene identifier and by tag through the scene's sorted tables,
// beside absl::flat_hash_map and std::unordered_map holding the same keys. Each pass looks up the same 1,000
// keys spread over the range in a scrambled order.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Comparison;
using PairedBench::MakeSides;

namespace {

// Times lookups by identifier and by tag in a scene against two hash maps filled with the same
// objects. World builds the scene, the maps and the lists of keys to look up; the small Find
// functions each walk one list and hand every result to DoNotOptimize, so the searches are not
// dropped. All four comparisons take their World from SharedWorld(), and the passes only read it.
constexpr uint32_t kObjects = 10000;
// Must divide kObjects evenly and not exceed it: the quotient, 10 here, is the step at which keys
// are picked, so objects 0, 10, 20 up to 9,990 give exactly 1,000 keys.
constexpr uint32_t kLookups = 1000;

// The Kernel up with a scene of kObjects tagged objects and the same keys in the reference maps.
struct World {
    World() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        scene = kernel->GetSceneFactory()->CreateScene(String("Bench"), String());
        for (uint32_t i = 0; i < kObjects; ++i) {
            Object* object = scene->CreateObject(kTypeDummy);
            char tag[32];
            // Padding to five digits gives every tag the same length, such as object_00010, and
            // the same long prefix, so comparing two tags has to go past the shared part.
            std::snprintf(tag, sizeof(tag), "object_%05u", i);
            scene->SetObjectTag(String(tag), object->GetID());
            // The maps hold plain pointers to objects of the scene and release nothing themselves.
            absIDs[object->GetID()] = object;
            stdIDs[object->GetID()] = object;
            absTags[tag] = object;
            stdTags[tag] = object;
            if (i % (kObjects / kLookups) == 0) {
                ids.push_back(object->GetID());
                tags.push_back(String(tag));
                stdTagKeys.push_back(tag);
            }
        }
        // The fixed seed repeats the same order from run to run.
        std::mt19937 random(7);
        std::vector<uint32_t> order(ids.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<uint32_t> shuffledIDs;
        std::vector<String> shuffledTags;
        std::vector<std::string> shuffledKeys;
        // One permutation is applied to all three lists, so an index still means the same object
        // in ids, tags and stdTagKeys, and both sides of a pair search in the same order.
        for (uint32_t i : order) {
            shuffledIDs.push_back(ids[i]);
            shuffledTags.push_back(tags[i]);
            shuffledKeys.push_back(stdTagKeys[i]);
        }
        ids.swap(shuffledIDs);
        tags.swap(shuffledTags);
        stdTagKeys.swap(shuffledKeys);
    }
    ~World() {
        scene->Release();
        kernel->Shutdown();
    }

    Kernel* kernel;
    Scene* scene;
    absl::flat_hash_map<uint32_t, Object*> absIDs;
    std::unordered_map<uint32_t, Object*> stdIDs;
    absl::flat_hash_map<std::string, Object*> absTags;
    std::unordered_map<std::string, Object*> stdTags;
    std::vector<uint32_t> ids;
    std::vector<String> tags;
    std::vector<std::string> stdTagKeys;
};

// Hands out the live World if there is one and builds a new one otherwise. The static pointer is
// weak, so the World ends, and the Kernel shuts down, when the last pair holding it lets go, not
// during static destruction.
std::shared_ptr<World> SharedWorld() {
    static std::weak_ptr<World> shared;
    std::shared_ptr<World> world = shared.lock();
    if (!world) {
        world = std::make_shared<World>();
        shared = world;
    }
    return world;
}

// The result of find is used without a check against end(), so each key must be in the map; World
// takes its keys from the objects it inserted.
template <typename Map>
void FindIDs(const World& world, const Map& map) {
    for (uint32_t id : world.ids) benchmark::DoNotOptimize(map.find(id)->second);
}

// The keys are std::string here and String in SceneFindTags(), made ahead for each side, so no
// conversion between the two is timed.
template <typename Map>
void FindTags(const World& world, const Map& map) {
    for (const std::string& tag : world.stdTagKeys) benchmark::DoNotOptimize(map.find(tag)->second);
}

void SceneFindIDs(const World& world) {
    for (uint32_t id : world.ids) benchmark::DoNotOptimize(world.scene->FindObject(id));
}

void SceneFindTags(const World& world) {
    for (const String& tag : world.tags) benchmark::DoNotOptimize(world.scene->GetTaggedObject(tag));
}

}  // namespace

int main(int argc, char** argv) {
    const char* const size = "1,000 of 10,000 objects";
    PairedBench::Add(Comparison("scene object by identifier", size, "absl::flat_hash_map"), [] {
        auto world = SharedWorld();
        return MakeSides([world] { SceneFindIDs(*world); }, [world] { FindIDs(*world, world->absIDs); });
    });
    PairedBench::Add(Comparison("scene object by identifier", size, "std::unordered_map"), [] {
        auto world = SharedWorld();
        return MakeSides([world] { SceneFindIDs(*world); }, [world] { FindIDs(*world, world->stdIDs); });
    });
    PairedBench::Add(Comparison("scene object by tag", size, "absl::flat_hash_map"), [] {
        auto world = SharedWorld();
        return MakeSides([world] { SceneFindTags(*world); }, [world] { FindTags(*world, world->absTags); });
    });
    PairedBench::Add(Comparison("scene object by tag", size, "std::unordered_map"), [] {
        auto world = SharedWorld();
        return MakeSides([world] { SceneFindTags(*world); }, [world] { FindTags(*world, world->stdTags); });
    });
    return PairedBench::PairedMain(argc, argv);
}
