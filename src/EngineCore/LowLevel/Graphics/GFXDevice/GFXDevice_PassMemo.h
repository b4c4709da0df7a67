// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the material-dependent part of a
// light pass's state as the device last set it up: the inputs it read, the results it left in the frame and the
// context it wrote into; and the same for each map stage. The raster states, the material's depth, blending and
// alpha test, fog and the material colours depend on the material and the draw's settings only, which stay the
// same over the passes of a draw and over draws of one material.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class GFXDeviceContext;

struct GFXDevicePassMemo {
    static constexpr uint32_t kInputWords = 29;

    const GFXDeviceContext* context = nullptr;  // null: nothing remembered
    uint32_t inputs[kInputWords] = {};
    // The frame's pass results.
    uint32_t drawDiffuseColor = 0;
    uint32_t drawSpecularColor = 0;
    uint32_t drawFresnelColor = 0;
    float passOpacity = 1.0f;
    uint8_t blendingActive = 0;
    uint8_t effectMap0AlphaBlend = 0;

    // Per texture stage: the inputs of its last map stage set-up where the map needed no look-up (no override,
    // a plain texture or nothing in the material's slot, no texture-coordinate transform), and the context
    // stage's stamp after it.
    struct MapStage {
        const GFXDeviceContext* context = nullptr;  // null: nothing remembered
        uint64_t stamp = 0;
        uint64_t inputs[5] = {};
    };
    MapStage mapStages[8];
};

}  // namespace EngineCore
}  // namespace Nalvora
