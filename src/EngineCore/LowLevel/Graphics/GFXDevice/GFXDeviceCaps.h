// What the graphic device's driver offers (GFXDevice::GetCaps): the driver's maker and its limits and features.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// The maker of the graphics driver, from its vendor string.
enum GFXVendor : uint32_t {
    kGFXVendorOther       = 0,
    kGFXVendorApple       = 1,
    kGFXVendorATI         = 2,
    kGFXVendorSoftware    = 3,
    kGFXVendorIntel       = 4,
    kGFXVendorMatrox      = 5,
    kGFXVendorMicrosoft   = 6,
    kGFXVendorNVIDIA      = 7,
    kGFXVendorS3          = 8,
    kGFXVendorSiS         = 9,
    kGFXVendorImagination = 10,
};

// What the driver offers: zeroed at construction, filled by the driver's initialization (the NULL driver sets a
// few limits and leaves every other field as it was). Limits are unsigned 32-bit unless marked, flags are bytes
// (0 or 1).
struct GFXDeviceCaps {
    uint32_t vendor;     // GFXVendor
    uint32_t glVersion;  // OpenGL version times ten
    uint32_t maxTextureUnits;
    uint32_t maxTextureSize;
    uint32_t maxRectangleTextureSize;
    uint32_t maxVolumeTextureSize;
    uint32_t maxCubeTextureSize;
    uint32_t maxPointSize;
    float minLineWidth;
    float maxLineWidth;
    uint32_t maxLights;
    uint32_t maxElementsVertices;
    uint32_t maxElementsIndices;
    uint32_t maxDrawBuffers;
    uint32_t maxVertexProgramInstructions;
    uint32_t maxVertexProgramTemporaries;
    uint32_t maxVertexProgramParameters;
    uint32_t maxVertexProgramLocalParameters;
    uint32_t maxVertexProgramEnvParameters;
    uint32_t maxVertexProgramAddressRegisters;
    uint32_t maxVertexProgramAttributes;
    uint32_t maxFragmentProgramInstructions;
    uint32_t maxFragmentProgramTexInstructions;
    uint32_t maxFragmentProgramTexIndirections;
    uint32_t maxFragmentProgramAluInstructions;
    uint32_t maxFragmentProgramTemporaries;
    uint32_t maxFragmentProgramParameters;
    uint32_t maxFragmentProgramLocalParameters;
    uint32_t maxFragmentProgramEnvParameters;
    uint32_t maxFragmentProgramAttributes;
    uint32_t maxFragmentProgramTextureCoords;
    uint32_t maxFragmentProgramImageUnits;
    uint32_t maxAnisotropy;
    float maxMipmapLodBias;
    uint32_t default16BitFormat;  // texture format codes
    uint32_t defaultRGBFormat;
    uint32_t defaultRGBAFormat;
    uint8_t hasFixedFunctionPipeline;
    uint8_t hasMultitexture;
    uint8_t staticVertexBufferObjects;
    uint8_t staticIndexBufferObjects;
    uint8_t dynamicVertexBufferObjects;
    uint8_t dynamicIndexBufferObjects;
    uint8_t hasDXTCompression;
    uint8_t hasPVRTCCompression;
    uint8_t hasETCCompression;
    uint8_t hasATCCompression;
    uint8_t hasBGRA;
    uint8_t hasTwoByteGlyphTextures;
    uint8_t hasOneByteGlyphTextures;
    uint8_t hasEdgeClamp;
    uint8_t hasBorderClamp;
    uint8_t hasMirroredRepeat;
    uint8_t hasMipmaps;
    uint8_t hasLodBias;
    uint8_t hasAutoMipmapGeneration;
    uint8_t supportsProjectors;
    uint8_t hasTextureEnvAdd;
    uint8_t hasTextureEnvCombine;
    uint8_t hasModulate2X;
    uint8_t hasTextureEnvCrossbar;
    uint8_t hasEnvBumpMapping;
    uint8_t hasAnisotropicFiltering;
    uint8_t supportsLinearFiltering;  // the material stages may filter linearly
    uint8_t hasVolumeTextures;
    uint8_t hasCubeTextures;
    uint8_t hasRectangleTextures;
    uint8_t hasNonPowerOfTwoTextures;
    uint8_t hasDepthTextures;
    uint8_t hasShadowCompare;
    uint8_t hasVertexPrograms;
    uint8_t hasFragmentPrograms;
    uint8_t hasFragmentProgramShadow;
    uint8_t hasFramebufferObjects;
    uint8_t hasQuadPrimitives;
    uint8_t canAppendStreamVertices;
    uint8_t hasLinePrimitives;
    uint8_t useFixedPointVertices;
    uint8_t hasDrawRangeElements;
    uint8_t hasPixelBufferObjects;
    uint8_t hasOcclusionQueries;
    uint8_t hasProgramEnvParameters;
    uint8_t hasDrawBuffers;
    uint8_t hasSeparateBlend;
    uint8_t useSpriteProgram44;
    uint8_t supportsDepthPostEffects;
    uint8_t hardwareRendering;
    uint8_t canSuspendRendering;
    uint8_t compressTexturesOnUpload;
    uint8_t prebuildInstanceVertexBuffers;
    uint8_t positionLastVertexLayouts;
    uint8_t forceProcessorSkinning;
    uint8_t noTextMipmapFiltering;
    uint8_t vertexColorsBGRA;
    uint8_t useLinkedPrograms;
    uint8_t canLoseContext;
    uint8_t flipViewportY;
    uint8_t surfaceRedBits;
    uint8_t surfaceGreenBits;
    uint8_t surfaceBlueBits;
    uint8_t surfaceAlphaBits;
    uint8_t surfaceDepthBits;
    uint8_t surfaceStencilBits;
    char rendererName[64];   // zero-terminated, 63 characters at most
    char versionString[64];
    // Shadow and reflector pass rules of the driver (OpenGL: 1, 1, 0, 0, 0 and 0.0; the NULL driver sets none).
    uint8_t acceptsColourlessFBOs;    // a depth-only frame buffer object needs no colour texture
    uint8_t fullViewportShadowMaps;   // shadow maps use their whole frame buffer, without a one-texel inset
    uint8_t copyFrameAroundPasses;    // the frame is copied and drawn back around shadow and reflector passes
    uint8_t restoresFrame;            // the frame-restore flag
    uint8_t bufferSetPerLight;        // every shadowed light gets its own set of shadow buffers
    float defaultDepthBias;
    uint8_t hasReflectors;                // reflector render maps are drawn at all
    uint8_t rendersOffscreenUpsideDown;   // offscreen renders are read upside down (the device's flip flag follows)
    uint8_t shufflesOcclusionCandidates;  // occlusion batches are issued in a shuffled order
    uint8_t supportsLowResolutionParticles;  // particles may be drawn into a low-resolution buffer
};

}  // namespace EngineCore
}  // namespace Nalvora
