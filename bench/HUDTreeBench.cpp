// The HUD tree's membership test (HUDTree::HasComponent, a search of the table sorted by address) and its tag
// lookup (HUDTree::GetComponent) over 64 to 4,096 components, beside Boost.Container's flat_set::find and
// flat_map::find over the same pointers and tags. Both sides take the tag as a C string: the map finds it as a
// string view, making no string.
#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include <memory>
#include <new>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Lookups each batch call makes, spread over the components.
constexpr uint32_t kAsked = 64;

struct Host {
    explicit Host(uint32_t count) {
        void* block = Memory::Alloc(sizeof(HUDTree), kMemoryTagHUD, __FILE__, __LINE__);
        tree = new (block) HUDTree(nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string tag = "c" + std::to_string(i);
            HUDElement* component = tree->NewComponent(kComponentTypePicture, tag.c_str());
            set.insert(component);
            map.emplace(tag, component);
            tags.push_back(tag);
        }
        for (uint32_t i = 0; i < kAsked; ++i) {
            const uint32_t index = (i * 2654435761u) % count;
            askedComponents.push_back(tree->GetComponent(tags[index].c_str()));
            askedTags.push_back(tags[index]);
        }
    }
    ~Host() { tree->Release(); }

    HUDTree* tree;
    boost::container::flat_set<const HUDElement*> set;
    boost::container::flat_map<std::string, HUDElement*, std::less<>> map;
    std::vector<std::string> tags;
    std::vector<const HUDElement*> askedComponents;
    std::vector<std::string> askedTags;
};

void AddPairs(uint32_t count) {
    const std::string size = std::to_string(count) + " components";
    PairedBench::Add(PairedBench::AtMost("HUDTree::HasComponent", size, "flat_set::find", 1.1), [count] {
        auto host = std::make_shared<Host>(count);
        return PairedBench::MakeSides(
            [host] {
                uint32_t found = 0;
                for (const HUDElement* component : host->askedComponents) found += host->tree->HasComponent(component);
                benchmark::DoNotOptimize(found);
            },
            [host] {
                uint32_t found = 0;
                for (const HUDElement* component : host->askedComponents) {
                    found += host->set.find(component) != host->set.end();
                }
                benchmark::DoNotOptimize(found);
            });
    });
    PairedBench::Add(PairedBench::AtMost("HUDTree::GetComponent by tag", size, "flat_map::find", 1.1), [count] {
        auto host = std::make_shared<Host>(count);
        return PairedBench::MakeSides(
            [host] {
                uintptr_t sum = 0;
                for (const std::string& tag : host->askedTags) {
                    sum += reinterpret_cast<uintptr_t>(host->tree->GetComponent(tag.c_str()));
                }
                benchmark::DoNotOptimize(sum);
            },
            [host] {
                uintptr_t sum = 0;
                for (const std::string& tag : host->askedTags) {
                    sum += reinterpret_cast<uintptr_t>(host->map.find(std::string_view(tag.c_str()))->second);
                }
                benchmark::DoNotOptimize(sum);
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t count : {64u, 512u, 4096u}) AddPairs(count);
    return PairedBench::PairedMain(argc, argv);
}
