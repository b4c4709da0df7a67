// Animation clips: the process-wide switch that has clips baked (their keys sampled ahead into frames) when
// they load, instead of interpolated while they play.
//
// Main thread only: the game's options write the switch and clip loads read it.
#pragma once

namespace Nalvora {
namespace EngineCore {

class AnimClip {
public:
    static void SetBakeAnimations(bool bake) { s_bakeAnimations = bake; }
    static bool GetBakeAnimations() { return s_bakeAnimations; }

private:
    static inline bool s_bakeAnimations = true;
};

}  // namespace EngineCore
}  // namespace Nalvora
