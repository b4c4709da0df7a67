// The HUD tree's frame (HUDTree::Update of waiting actions and running timers, and of 64 and 1,000 actions each
// moving a component, the 1,000 with a goal) beside a bare loop doing the same reads and sums; its hit test over
// 500 components beside a plain loop over the same rectangles in a std::vector, and a whole HUD frame (the input
// step, then the update) of 500 components and 50 running actions; and its membership test
// (HUDTree::HasComponent, a hashed look-up) and its tag lookup (HUDTree::GetComponent) over 64 to 4,096
// components, beside Boost.Container's flat_set::find and flat_map::find over the same pointers and tags, and
// the making and destroying of a component among them beside an insert into and an erase from the flat_set.
// Both sides take the tag as a C string: the map finds it as a string view, making no string.
#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include <memory>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Lookups each batch call makes, spread over the components.
constexpr uint32_t kAsked = 64;

struct Host {
    explicit Host(uint32_t count) {
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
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
    // A component made and destroyed among the others, beside a block of its size allocated, put into the
    // sorted set, taken out and freed.
    const PairedBench::Comparison making("HUDTree::NewComponent + DestroyComponent", size, "flat_set insert + erase");
    PairedBench::Add(making, [count] {
        auto host = std::make_shared<Host>(count);
        return PairedBench::MakeSides(
            [host] {
                HUDElement* component = host->tree->NewComponent(kComponentTypePicture, nullptr);
                host->tree->DestroyComponent(component);
                benchmark::DoNotOptimize(component);
            },
            [host] {
                void* block = ::operator new(sizeof(HUDElement));
                host->set.insert(static_cast<const HUDElement*>(block));
                host->set.erase(static_cast<const HUDElement*>(block));
                ::operator delete(block);
                benchmark::DoNotOptimize(block);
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
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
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

// The tree's update beside the host's bare frame (or another frame of the host), both by a microsecond.
template <typename UpdateHost>
PairedBench::Sides UpdateSides(const std::shared_ptr<UpdateHost>& host,
                               void (UpdateHost::*frame)(float) = &UpdateHost::BareFrame) {
    return PairedBench::MakeSides(
        [host] {
            host->tree->Update(1e-6f);
            benchmark::DoNotOptimize(host->tree->GetRunningActionCount());
        },
        [host, frame] {
            ((*host).*frame)(1e-6f);
            benchmark::DoNotOptimize(host->bare.data());
        });
}

void AddFramePair() {
    PairedBench::Add(PairedBench::Comparison("HUDTree::Update", "64 waiting actions, 16 timers", "bare loop"),
                     [] { return UpdateSides(std::make_shared<FrameHost>()); });
}

// A frame of a HUD whose actions each move a component towards a far target along the linear curve, and the
// same work written plainly: per component, the share of the remaining time and the position moved by it.
struct MoveHost {
    struct BareMove {
        float position[2] = {0.0f, 0.0f};
        float target[2] = {1.0f, 1.0f};
        float elapsed = 0.0f;
    };

    explicit MoveHost(uint32_t actions) {
        Kernel::GetInstance();
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        for (uint32_t i = 0; i < actions; ++i) {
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
            const CommandBuffer& code = action->GetByteCode();
            coded.push_back(CodedMove{std::vector<uint8_t>(code.GetData(), code.GetData() + code.GetSize())});
            spots.emplace(component->GetHandle(), std::unique_ptr<Spot>(new Spot()));
        }
        bare.resize(actions);
    }
    ~MoveHost() { tree->Release(); }

    // The reading an interpreter of the byte code cannot skip: each action's command byte and typed arguments
    // read from a copy of its code, and its component found by its handle among the live ones (one that has
    // gone is passed over), then the same linear move. The tree's update does this and its own bookkeeping
    // (pause, finish and stop checks, the easing curves).
    struct CodedMove {
        std::vector<uint8_t> code;
        float elapsed = 0.0f;
    };
    struct Spot {
        float position[2] = {0.0f, 0.0f};
    };

    static bool ReadFloat(const std::vector<uint8_t>& code, size_t& at, float& value) {
        if (code.size() - at < 5 || code[at] != kArgumentTypeFloat) return false;
        std::memcpy(&value, code.data() + at + 1, 4);
        at += 5;
        return true;
    }

    void CodedFrame(float dt) {
        for (CodedMove& move : coded) {
            const std::vector<uint8_t>& code = move.code;
            if (code.size() < 6 || code[0] != kCommandTypeInterpolatePosition || code[1] != kArgumentTypeHandle) continue;
            uint32_t handle;
            std::memcpy(&handle, code.data() + 2, 4);
            size_t at = 6;
            float x, y, curve, milliseconds;
            if (!ReadFloat(code, at, x) || !ReadFloat(code, at, y) || !ReadFloat(code, at, curve) ||
                !ReadFloat(code, at, milliseconds))
                continue;
            const auto found = spots.find(handle);
            if (found == spots.end()) continue;
            Spot& spot = *found->second;
            const float duration = milliseconds * 0.001f;
            if (duration <= move.elapsed + 0.000001f) continue;
            const float t1 = move.elapsed + dt < duration ? move.elapsed + dt : duration;
            const float s = (t1 - move.elapsed) / (duration - move.elapsed);
            move.elapsed = t1;
            const float target[2] = {x * 0.02f - 1.0f, y * 0.02f - 1.0f};
            for (int i = 0; i < 2; ++i) spot.position[i] += (target[i] - spot.position[i]) * s;
        }
    }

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
    std::vector<CodedMove> coded;
    std::unordered_map<uint32_t, std::unique_ptr<Spot>> spots;
};

void AddMovePair(uint32_t actions, double limit) {
    const std::string size = actions == 1000 ? "1,000 components moved by their actions"
                                             : std::to_string(actions) + " actions interpolating positions";
    PairedBench::Add(PairedBench::AtMost("HUDTree::Update", size, "bare loop", limit),
                     [actions] { return UpdateSides(std::make_shared<MoveHost>(actions)); });
    if (actions != 1000) return;
    // Without a goal: the bare loop reads no byte code and finds no component, which the tree must do.
    PairedBench::Add(PairedBench::Comparison("HUDTree::Update", size, "byte-code loop"), [actions] {
        return UpdateSides(std::make_shared<MoveHost>(actions), &MoveHost::CodedFrame);
    });
}

// The pointer over a HUD of 500 buttons laid out in a grid of overlapping rectangles (root components with a
// spread of z-orders), and the same rectangles packed in a std::vector: the hit test of the tree (candidates by
// visibility, mouse and opacity flags, rectangle, greatest z-order, the later on equal ones) beside a plain loop
// keeping the rectangle of the greatest z-order that holds the point.
struct PointerHost {
    static constexpr uint32_t kComponents = 500;
    static constexpr uint32_t kRunning = 50;
    static constexpr uint32_t kPoints = 16;
    struct Rectangle {
        float minX, minY, maxX, maxY;
        uint8_t zOrder;
        uint8_t flags;
        uint8_t opacity;
    };

    PointerHost() {
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        if (INPDevice* input = kernel->GetInputDevice()) {
            input->EnableMouse();
            input->EnableKeyboard();
        }
        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        for (uint32_t i = 0; i < kComponents; ++i) {
            HUDElement* component = tree->NewComponent(kComponentTypeButton, nullptr);
            const float column = static_cast<float>(i % 25);
            const float row = static_cast<float>(i / 25);
            component->position = Vector2(-0.95f + 0.08f * column, -0.95f + 0.1f * row);
            component->SetSize(Vector2(0.12f, 0.14f));
            component->SetZOrder(static_cast<uint8_t>((i * 37u) % 200u));
            const Vector2 half = component->size * 0.5f;
            rectangles.push_back(Rectangle{component->position.x - half.x, component->position.y - half.y,
                                           component->position.x + half.x, component->position.y + half.y,
                                           component->zOrder, static_cast<uint8_t>(component->flags),
                                           component->opacity});
        }
        for (uint32_t i = 0; i < kRunning; ++i) {
            HUDAction* action = tree->NewAction(nullptr);
            action->BeginCommand(kCommandTypeSleep);
            action->PushNumberArgument(1e9f);
            action->EndCommand();
            tree->CallAction(action);
        }
        for (uint32_t i = 0; i < kPoints; ++i) {
            points.push_back(Vector2(-0.9f + 0.113f * static_cast<float>(i), 0.8f - 0.1f * static_cast<float>(i)));
        }
    }
    // The Kernel stays up for the program's other pairs.
    ~PointerHost() { tree->Release(); }

    // The rectangle of the greatest z-order holding the point, the later on equal ones; -1 for none.
    int32_t BareHit(const Vector2& p) const {
        int32_t winner = -1;
        uint8_t best = 0;
        const Rectangle* items = rectangles.data();
        for (uint32_t i = 0; i < rectangles.size(); ++i) {
            const Rectangle& r = items[i];
            if ((r.flags & (kHUDElementVisible | kHUDElementIgnoredByMouse)) != kHUDElementVisible || r.opacity == 0) {
                continue;
            }
            if (p.x < r.minX || p.x > r.maxX || p.y < r.minY || p.y > r.maxY) continue;
            if (winner < 0 || r.zOrder >= best) {
                winner = static_cast<int32_t>(i);
                best = r.zOrder;
            }
        }
        return winner;
    }

    HUDTree* tree;
    std::vector<Rectangle> rectangles;
    std::vector<Vector2> points;
};

void AddPointerPairs() {
    PairedBench::Add(PairedBench::AtMost("HUDTree::GetComponentAtPointEx", "500 components",
                                         "std::vector of rectangles", 3.0),
                     [] {
                         auto host = std::make_shared<PointerHost>();
                         return PairedBench::MakeSides(
                             [host] {
                                 uintptr_t sum = 0;
                                 for (const Vector2& point : host->points) {
                                     uint32_t part = 0;
                                     int32_t item = -1;
                                     sum += reinterpret_cast<uintptr_t>(
                                         host->tree->GetComponentAtPointEx(point, part, item));
                                 }
                                 benchmark::DoNotOptimize(sum);
                             },
                             [host] {
                                 int32_t sum = 0;
                                 for (const Vector2& point : host->points) sum += host->BareHit(point);
                                 benchmark::DoNotOptimize(sum);
                             });
                     });
    // One HUD frame of a user (the input step, then the update), beside the hit test alone over the packed
    // rectangles: the frame's own time per call is the figure to read (under 0.1 ms).
    PairedBench::Add(PairedBench::Comparison("HUDTree::UpdateFromInput + Update",
                                             "500 components, 50 running actions", "bare hit test"),
                     [] {
                         auto host = std::make_shared<PointerHost>();
                         return PairedBench::MakeSides(
                             [host] {
                                 host->tree->UpdateFromInput(false);
                                 host->tree->Update(1e-6f);
                                 benchmark::DoNotOptimize(host->tree->GetHoveredComponent());
                             },
                             [host] { benchmark::DoNotOptimize(host->BareHit(host->points[0])); });
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddFramePair();
    AddMovePair(64, 0.0);
    AddMovePair(1000, 3.0);
    AddPointerPairs();
    for (uint32_t count : {64u, 512u, 4096u}) AddPairs(count);
    return PairedBench::PairedMain(argc, argv);
}
