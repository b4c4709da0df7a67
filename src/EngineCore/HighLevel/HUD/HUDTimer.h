// A timer of a user's HUD: it ticks every tickTime seconds while running and starts its action at each tick.
//
// Memory contract: made only by HUDTree::NewTimer (Memory::New<HUDTimer>(kMemoryTagHUD))
// and destroyed by HUDTree::DestroyTimer, HUDTree::DestroyTemplateInstance and HUDTree::Clear. Holds no
// reference: its action and tree are plain pointers, checked for life by the tree before use. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class HUDAction;
class HUDTree;

class HUDTimer {
public:
    static constexpr uint32_t kRunning = 0x01;
    static constexpr uint32_t kPaused = 0x02;

    HUDTimer() {}
    ~HUDTimer() {}
    HUDTimer(const HUDTimer&) = delete;
    HUDTimer& operator=(const HUDTimer&) = delete;

    // Moves the timer on by dt seconds: true when it ticks, after which it counts from 0 again (the part of dt
    // past the tick is dropped); false while it does not run.
    bool Update(float dt);

    HUDTree* GetTree() const { return tree; }
    uint32_t GetHandle() const { return handle; }

    float elapsed = 0.0f;
    uint32_t flags = 0;
    float tickTime = 1.0f;
    HUDAction* onTickAction = nullptr;

private:
    friend class HUDTree;

    HUDTree* tree = nullptr;
    // The timer's handle in the registry of live objects (kind timer).
    uint32_t handle = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
