// A user's HUD: its owner, the viewport it is laid out in and the aspect factor that every HUD geometry
// computation uses.
//
// Memory contract: reference counted; the owning user allocates it with Memory::Alloc(sizeof(HUDTree),
// kMemoryTagHUD) and placement new, the last Release destroys it and frees sizeof(HUDTree). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;

class HUDTree : public RefCounter {
public:
    // Count 1, the owner (not retained), viewport 0, 0, 1, 1, aspect factors 1.
    explicit HUDTree(GamePlayer* owner);
    ~HUDTree() override;

    uint32_t Release() override { return ReleaseObject(this); }

    GamePlayer* GetOwner() const { return m_owner; }

    // Stores the rectangle (x, y, width, height in fractions of the main render target; null: the whole
    // target) and, when the Kernel has a main render target, derives the aspect factor from the rectangle's
    // size in pixels, the device's viewport rotation and the screen's pixel aspect ratio.
    void SetViewport(const float* rectangle);
    const float* GetViewport() const { return m_viewport; }
    float GetAspectFactor() const { return m_aspectFactor; }
    float GetInverseAspectFactor() const { return m_inverseAspectFactor; }

private:
    GamePlayer* m_owner;
    float m_viewport[4];
    float m_aspectFactor;
    float m_inverseAspectFactor;
};

}  // namespace EngineCore
}  // namespace Nalvora
