// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the shared objects and caches of
// the GPU side (utility buffers and textures, generated buffers, program caches, frame buffer tables, lists of
// live GPU objects, the program text buffer).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"

namespace Nalvora {
namespace EngineCore {

// The seven utility vertex buffers: a buffer with its batch start and next free vertex.
struct GFXDevice::UtilityVertexBuffer {
    GFXVertexBuffer* buffer = nullptr;
    uint32_t batchStart = 0;
    uint32_t nextVertex = 0;
};

// Shared objects and caches (the tables are built in declaration order and destroyed in reverse).
struct GFXDevice::SharedObjects {
    GFXRenderTarget* windowRenderTarget = nullptr;  // retained
    RefCounter* defaultFont = nullptr;              // retained
    GFXMaterial* defaultMaterial = nullptr;
    GFXTexture* defaultTexture = nullptr;
    IntegerHashTable64<GFXVertexBuffer*> quadVertexBuffers;
    IntegerHashTable64<GFXVertexBuffer*> ellipseVertexBuffers;
    GFXTexture* randomRotationTexture = nullptr;
    GFXMaterial* projectorMaterial = nullptr;
    GFXTexture* projectorMaskTexture = nullptr;
    GFXTexture* projectorMaskTextureGrey = nullptr;
    GFXTexture* projectorSpareTextures[2] = {nullptr, nullptr};  // nothing fills them
    GFXTexture* powerLookupTexture = nullptr;                    // nothing fills it
    Vector4 ambientOcclusionKernel[kRandomVectorCount];
    PointerHashTable<FBOData> offscreenFBOs;
    uint32_t offscreenFBOSavedBinding = 0;
    uint32_t currentOffscreenFBO = 0;
    PointerHashTable<FBOData> fbos;
    uint32_t fboSavedBinding = 0;
    uint32_t currentFBO = 0;
    UtilityVertexBuffer streamVertexBuffer;
    UtilityVertexBuffer particleVertexBuffer;
    UtilityVertexBuffer particleQuadVertexBuffer;
    UtilityVertexBuffer particleStreamVertexBuffer;
    UtilityVertexBuffer trailVertexBuffer;
    UtilityVertexBuffer spriteQuadVertexBuffer;
    UtilityVertexBuffer colorVertexBuffer;
    UtilityVertexBuffer skinningBuffer;  // processor skinning ring: batchStart/nextVertex the last draw's range
    IntegerHashTable<GFXIndexBuffer*> listIndexBuffers;
    IntegerHashTable<GFXIndexBuffer*> fanIndexBuffers;
    IntegerHashTable<GFXIndexBuffer*> stripIndexBuffers;
    IntegerHashTable64<VertexProgram> vertexPrograms[kGFXProgramCacheCount];
    IntegerHashTable64<FragmentProgram> fragmentPrograms[kGFXProgramCacheCount];
    IntegerHashTable128<LinkedProgram> linkedPrograms[kGFXProgramCacheCount];
    Array<uint32_t> gpuVertexBuffers;
    Array<uint32_t> gpuIndexBuffers;
    Array<uint32_t> gpuRenderBuffers;
    Array<uint32_t> gpuTextures;
    Array<uint32_t> gpuVolumeTextures;
    Array<uint32_t> gpuCubeTextures;
    uint32_t lightLimits[kGFXLightLimitCount] = {3, 6, 3, 12, 3, 12, 6, 12};
    Array<GFXDisplayMode> displayModes;
    float pixelAspectRatio = 1.0f;
    uint16_t pixelDensity = 0;
    Array<uint16_t> glyphWork;  // owned by the text draw
    Array<uint32_t> trailBreaks;  // owned by the trail draw: strip ends in vertices
    Buffer scratch;             // owned by the draw set-up
    char programText[kProgramTextSize];  // GPU program generation; not initialized
};

}  // namespace EngineCore
}  // namespace Nalvora
