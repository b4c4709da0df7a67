// The rebuild after a lost graphic context: the GPU side of every registered vertex buffer, index buffer and
// texture is dropped and made again from the processor copies, every frame buffer object is made again into its
// owner's name variable, and the GPU programs are reloaded.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Seconds the program reload may take; the rest is made on first use.
constexpr float kShaderReloadBudget = 3.0f;

// The records of a frame buffer table, copied before the table is emptied by the destroys.
void CopyRecords(const PointerHashTable<GFXDevice::FBOData>& table, Array<GFXDevice::FBOData>& out) {
    for (uint32_t i = 0; i < table.GetCount(); ++i) out.Add(table.GetValueAt(i));  // a failed growth skips one
}

}  // namespace

// Rebuilds the GPU side of every listed buffer and texture and the GPU programs after a lost context.
bool GFXDevice::RestoreAfterContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer* const* vertexBuffers,
                                        uint32_t indexBufferCount, GFXIndexBuffer* const* indexBuffers,
                                        uint32_t textureCount, GFXTexture* const* textures) {
    for (uint32_t i = 0; i < vertexBufferCount; ++i) vertexBuffers[i]->DestroyGPUBuffer();
    for (uint32_t i = 0; i < indexBufferCount; ++i) indexBuffers[i]->DestroyGPUBuffer();
    for (uint32_t i = 0; i < textureCount; ++i) textures[i]->DestroyGPUTexture();

    // Destroying a frame buffer removes it from its table and zeroes its owner's name variable.
    Array<FBOData> publicFBOs;
    Array<FBOData> offscreenFBOs;
    CopyRecords(m_shared.fbos, publicFBOs);
    CopyRecords(m_shared.offscreenFBOs, offscreenFBOs);
    for (const FBOData& record : publicFBOs) DestroyFBO(record.nameSlot);
    for (const FBOData& record : offscreenFBOs) DestroyOffscreenFBO(record.nameSlot);

    if (m_driverKind != kGFXDriverOpenGL && m_driverKind != kGFXDriverNULL) return true;

    // Processor-only buffers make no GPU copy; one the device refuses works from its processor copy. Each object
    // reports its own failure.
    for (uint32_t i = 0; i < vertexBufferCount; ++i) vertexBuffers[i]->CreateGPUBuffer(true);
    for (uint32_t i = 0; i < indexBufferCount; ++i) indexBuffers[i]->CreateGPUBuffer(true);
    for (uint32_t i = 0; i < textureCount; ++i) textures[i]->CreateGPUTexture(1);

    if (m_driverKind == kGFXDriverOpenGL) {
        // A public frame buffer gets its second colour texture again: the record holds it.
        for (const FBOData& record : publicFBOs) {
            Detail::CreateFBO_GL(*this, record.colorTexture, record.depthTarget, record.secondColorTexture,
                                 record.nameSlot);
        }
        for (const FBOData& record : offscreenFBOs) {
            Detail::CreateOffscreenFBO_GL(*this, record.colorTexture, record.depthTarget, nullptr, record.nameSlot);
        }
    }

    ReloadShaders(kShaderReloadBudget);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
