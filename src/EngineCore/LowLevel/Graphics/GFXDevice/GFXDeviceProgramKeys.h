// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the descriptions that the
// generated GPU programs' keys are packed from, and the program binding state kept between draws.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

// The features of the next generated vertex program, one byte each; MakeVertexProgramKey packs them.
struct GFXDevice::VertexProgramDesc {
    uint8_t skinInfluences;
    uint8_t directionalLightCount;
    uint8_t pointLightCount;
    uint8_t rangeLightCount;
    uint8_t pointLightsFrontCount;
    uint8_t rangeLightsFrontCount;
    uint8_t vertexColorEmissive;
    uint8_t vertexColorAlpha;
    uint8_t perPixelLighting;
    uint8_t tangentSpace;
    uint8_t lightmap;
    uint8_t distanceFog;
    uint8_t heightFog;
    uint8_t fogCombineMin;
    uint8_t secondTexCoords;
    uint8_t eyePositionOutput;
    uint8_t normalOutput;
    uint8_t vertexSpecular;
    uint8_t clipPositionOutput;
    uint8_t reserved;        // not in the key
    // Per stage: texture generation (0 none, 1 sphere map, 2 object linear, 3 eye linear) and 1 when a
    // texture matrix is set. Stages 4 to 7 do not enter the key.
    uint8_t texGen[8];
    uint8_t texMatrix[8];
};
static_assert(sizeof(GFXDevice::VertexProgramDesc) == 36, "vertex program description");

// The features of the next generated fragment program; MakeFragmentProgramKey packs the 32 bytes, the two
// floats stay out of the key.
struct GFXDevice::FragmentProgramDesc {
    uint8_t directionalLightCount;
    uint8_t pointLightCount;
    uint8_t rangeLightCount;
    uint8_t pointLightsFrontCount;
    uint8_t rangeLightsFrontCount;
    uint8_t blendMode;
    uint8_t vertexColor;
    uint8_t vertexAlpha;
    uint8_t fog;
    uint8_t alphaTest;
    uint8_t specularMapping;
    uint8_t normalMapping;
    uint8_t twoChannelNormalMap;
    uint8_t lightmap;
    uint8_t steppedLighting;
    uint8_t specular;
    uint8_t normalMapOnBaseUV;
    uint8_t specularMapOnBaseUV;
    uint8_t alphaModeMasked;
    uint8_t fresnelAlpha;
    uint8_t fresnel;
    uint8_t fresnelInverseAlpha;
    uint8_t fresnel2;
    uint8_t effectMapIntensityBlend;
    uint8_t normalMapIntensityBlend;
    uint8_t effectMap0Projective;
    uint8_t effectMap1Projective;
    uint8_t effectMap0Rectangle;
    uint8_t alphaModeOpacity;
    uint8_t normalOutput;
    uint8_t colorAndNormalOutput;
    uint8_t depthOutput;
    float effectMap1IntensityValue;
    float normalMapIntensityValue;
};
static_assert(sizeof(GFXDevice::FragmentProgramDesc) == 40, "fragment program description");

// The program binding state the GPU program code remembers between draws; ResetPrograms forgets it.
struct GFXDevice::ProgramBindingState {
    uint32_t vertexWords[9];
    uint32_t fragmentWords[10];
    uint8_t bytes[6];
    uint32_t word;
};

}  // namespace EngineCore
}  // namespace Nalvora
