// The HUD tree's frame (HUDTree::Update of waiting actions and running timers) beside a bare loop doing the same
// reads and sums, and its membership test (HUDTree::HasComponent, a search of the table sorted by address) and its tag
// lookup (HUDTree::GetComponent) over 64 to 4,096 components, beside Boost.Container's flat_set::find and
// flat_map::find over the same pointers and tags. Both sides take the tag as a C string: the map finds it as a
// string view, making no string.
#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include <memory>
#include <new>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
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

// A frame of a HUD whose actions all wait in a long Sleep and whose timers run without ticking, and the same
// work written plainly: per action, the command byte and its duration read from the code and the elapsed time
// moved on; per timer, its time moved on.
struct FrameHost {
    static constexpr uint32_t kActions = 64;
    static constexpr uint32_t kTimers = 16;
    struct BareAction {
        std::vector<uint8_t> code;
        uint32_t position = 0;
        float elapsed = 0.0f;
    };

    FrameHost() {
        Kernel::GetInstance();
        void* block = Memory::Alloc(sizeof(HUDTree), kMemoryTagHUD, __FILE__, __LINE__);
        tree = new (block) HUDTree(nullptr);
        for (uint32_t i = 0; i < kActions; ++i) {
            HUDAction* action = tree->NewAction(nullptr);
            action->BeginCommand(kCommandTypeSleep);
            action->PushNumberArgument(1e9f);
            action->EndCommand();
            tree->CallAction(action);
            const CommandBuffer& code = action->GetByteCode();
            bare.push_back(BareAction{std::vector<uint8_t>(code.GetData(), code.GetData() + code.GetSize())});
        }
        for (uint32_t i = 0; i < kTimers; ++i) {
            HUDTimer* timer = tree->NewTimer(nullptr);
            timer->flags = HUDTimer::kRunning;
            timer->tickTime = 1e9f;
            bareTimers.push_back(0.0f);
        }
    }
    ~FrameHost() { tree->Release(); }

    void BareFrame(float dt) {
        for (BareAction& action : bare) {
            const uint8_t* code = action.code.data();
            if (code[action.position] != kCommandTypeSleep) continue;
            float milliseconds;
            std::memcpy(&milliseconds, code + action.position + 2, 4);
            const float duration = milliseconds * 0.001f;
            if (duration <= action.elapsed + 0.000001f) continue;
            const float t = action.elapsed + dt;
            action.elapsed = t < duration ? t : duration;
        }
        for (float& elapsed : bareTimers) elapsed += dt;
    }

    HUDTree* tree;
    std::vector<BareAction> bare;
    std::vector<float> bareTimers;
};

void AddFramePair() {
    PairedBench::Add(PairedBench::Comparison("HUDTree::Update", "64 waiting actions, 16 timers", "bare loop"), [] {
        auto host = std::make_shared<FrameHost>();
        return PairedBench::MakeSides(
            [host] {
                host->tree->Update(1e-6f);
                benchmark::DoNotOptimize(host->tree->GetRunningActionCount());
            },
            [host] {
                host->BareFrame(1e-6f);
                benchmark::DoNotOptimize(host->bare.data());
            });
    });
}

// A frame of a HUD whose actions each move a component towards a far target along the linear curve, and the
// same work written plainly: per component, the share of the remaining time and the position moved by it.
struct MoveHost {
    static constexpr uint32_t kActions = 64;
    struct BareMove {
        float position[2] = {0.0f, 0.0f};
        float target[2] = {1.0f, 1.0f};
        float elapsed = 0.0f;
    };

    MoveHost() {
        Kernel::GetInstance();
        void* block = Memory::Alloc(sizeof(HUDTree), kMemoryTagHUD, __FILE__, __LINE__);
        tree = new (block) HUDTree(nullptr);
        for (uint32_t i = 0; i < kActions; ++i) {
            HUDElement* component = tree->NewComponent(kComponentTypePicture, nullptr);
            HUDAction* action = tree->NewAction(nullptr);
            action->BeginCommand(kCommandTypeInterpolatePosition);
            action->PushHandleArgument(component->GetHandle());
            action->PushNumberArgument(100.0f);
            action->PushNumberArgument(100.0f);
            action->PushNumberArgument(1.0f);
            action->PushNumberArgument(1e9f);
            action->EndCommand();
            tree->CallAction(action);
        }
        bare.resize(kActions);
    }
    ~MoveHost() { tree->Release(); }

    void BareFrame(float dt) {
        const float duration = 1e6f;
        for (BareMove& move : bare) {
            if (duration <= move.elapsed + 0.000001f) continue;
            const float t1 = move.elapsed + dt < duration ? move.elapsed + dt : duration;
            const float s = (t1 - move.elapsed) / (duration - move.elapsed);
            move.elapsed = t1;
            for (int i = 0; i < 2; ++i) move.position[i] += (move.target[i] - move.position[i]) * s;
        }
    }

    HUDTree* tree;
    std::vector<BareMove> bare;
};

void AddMovePair() {
    PairedBench::Add(PairedBench::Comparison("HUDTree::Update", "64 actions interpolating positions", "bare loop"),
                     [] {
                         auto host = std::make_shared<MoveHost>();
                         return PairedBench::MakeSides(
                             [host] {
                                 host->tree->Update(1e-6f);
                                 benchmark::DoNotOptimize(host->tree->GetRunningActionCount());
                             },
                             [host] {
                                 host->BareFrame(1e-6f);
                                 benchmark::DoNotOptimize(host->bare.data());
                             });
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddFramePair();
    AddMovePair();
    for (uint32_t count : {64u, 512u, 4096u}) AddPairs(count);
    return PairedBench::PairedMain(argc, argv);
}
