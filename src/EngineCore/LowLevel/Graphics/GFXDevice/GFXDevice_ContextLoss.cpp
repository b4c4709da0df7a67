// The rebuild after a lost graphic context: the GPU copies of every registered vertex and index buffer are made
// again from their processor copies.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

bool GFXDevice::RestoreAfterContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer* const* vertexBuffers,
                                        uint32_t indexBufferCount, GFXIndexBuffer* const* indexBuffers,
                                        uint32_t /*textureCount*/, GFXTexture* const* /*textures*/) {
    // Processor-only buffers make no GPU copy; one the device refuses works from its processor copy.
    for (uint32_t i = 0; i < indexBufferCount; ++i) {
        GFXIndexBuffer* buffer = indexBuffers[i];
        buffer->DestroyGPUBuffer();
        buffer->CreateGPUBuffer(true);
    }
    for (uint32_t i = 0; i < vertexBufferCount; ++i) {
        GFXVertexBuffer* buffer = vertexBuffers[i];
        buffer->DestroyGPUBuffer();
        buffer->CreateGPUBuffer(true);
    }
    // Textures and GPU programs keep what they hold: neither driver of this build loses them.
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
