// What the graphic device reads of a material without the material itself: the kinds of map a slot holds, the
// bits of the two flag words and the texture-coordinate modifier of an effect map (GFXMaterial.h).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Waveform.h"

namespace Nalvora {
namespace EngineCore {

// Kind of a map held by a material or given by a mesh instance's override (the script's map type constants are
// 1 to 5; the frame copy is effect map 0 only).
enum GFXMapKind : uint8_t {
    kGFXMapNone        = 0,
    kGFXMapTexture     = 1,
    kGFXMapTextureClip = 2,
    kGFXMapRenderMap   = 3,
    kGFXMapMovie       = 4,
    kGFXMapPixelMap    = 5,
    kGFXMapFrameCopy   = 6,
};

// Bits of the first flag word.
enum GFXMaterialFlag : uint32_t {
    kMaterialFlagEffectMap0Texture             = 0x00000001,
    kMaterialFlagEffectMap1Texture             = 0x00000002,
    kMaterialFlagNormalMapTexture              = 0x00000004,
    kMaterialFlagSpecularMapTexture            = 0x00000008,
    kMaterialFlagSteppedLighting               = 0x00000010,
    kMaterialFlagDepthWrite                    = 0x00000020,
    kMaterialFlagAdditive                      = 0x00000040,
    kMaterialFlagTwoSided                      = 0x00000080,
    kMaterialFlagEffectMap0TexCoordModifier    = 0x00000100,
    kMaterialFlagEffectMap1TexCoordModifier    = 0x00000200,
    kMaterialFlagFog                           = 0x00000400,
    kMaterialFlagBakedLighting                 = 0x00000800,
    kMaterialFlagReceivesDynamicLights         = 0x00001000,
    kMaterialFlagCastsShadows                  = 0x00002000,
    kMaterialFlagReceivesShadows               = 0x00004000,
    kMaterialFlagReserved15                    = 0x00008000,
    kMaterialFlagBakedLightingFromLightmap     = 0x00010000,
    kMaterialFlagEffectMap0TextureClip         = 0x00020000,
    kMaterialFlagEffectMap1TextureClip         = 0x00040000,
    kMaterialFlagPerPixelLighting              = 0x00080000,
    kMaterialFlagNormalMapTextureClip          = 0x00100000,
    kMaterialFlagSpecularMapTextureClip        = 0x00200000,
    kMaterialFlagOutline                       = 0x00400000,
    kMaterialFlagNormalMapUsesBaseTexCoords    = 0x00800000,
    kMaterialFlagSpecularMapUsesBaseTexCoords  = 0x01000000,
    kMaterialFlagEffectMap0RenderMap           = 0x02000000,
    kMaterialFlagEffectMap1RenderMap           = 0x04000000,
    kMaterialFlagEffectMap0Movie               = 0x08000000,
    kMaterialFlagAlphaModeMask                 = 0x30000000,  // GetAlphaMode: (flags >> 28) & 3
    kMaterialFlagFresnelOpacity                = 0x40000000,
    kMaterialFlagFresnelInverse                = 0x80000000,
};

// Bits of the second flag word.
enum GFXMaterialFlag2 : uint32_t {
    kMaterialFlag2Reserved0          = 0x001,
    kMaterialFlag2EffectMap0PixelMap = 0x002,
    kMaterialFlag2EffectMap1Movie    = 0x004,
    kMaterialFlag2EffectMap1PixelMap = 0x008,
    kMaterialFlag2EffectMap0FrameCopy = 0x010,
    kMaterialFlag2VertexAlpha        = 0x020,
    kMaterialFlag2Reserved6          = 0x040,
    kMaterialFlag2UseOpacityThreshold = 0x080,
    kMaterialFlag2DepthTest          = 0x100,
};

// How an effect map's texture coordinates are generated and animated (GFXMaterial::TexCoordModifier).
struct GFXTexCoordModifier {
    // Wave flags: which of the waves animate.
    enum WaveFlag : uint8_t {
        kAnimateOffsetU = 0x01,
        kAnimateOffsetV = 0x02,
        kAnimateScaleU = 0x04,
        kAnimateScaleV = 0x08,
    };
    enum Wave : uint32_t { kScaleU = 0, kScaleV, kOffsetU, kOffsetV, kRotation, kWaveCount };
    // 0 the mesh's coordinates, 1 sphere map, 2..4 world XY, YZ, XZ, 5 projection into the current view,
    // 6..8 object XY, YZ, XZ.
    uint8_t mode;
    uint8_t waveFlags;
    Waveform waves[kWaveCount];
};

}  // namespace EngineCore
}  // namespace Nalvora
