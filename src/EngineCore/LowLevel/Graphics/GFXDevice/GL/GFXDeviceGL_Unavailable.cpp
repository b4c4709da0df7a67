// The OpenGL operations still to come (GPU buffers and textures, frame buffer objects, occlusion queries, draws
// and vertex streams): until their own sources take their place, each reports failure or does nothing, as a
// driver without the feature would.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

// --- Device ---

bool GFXDevice::CreateVertexBuffer_GL(uint32_t*, uint32_t, uint32_t, uint32_t) { return false; }
bool GFXDevice::UpdateVertexBuffer_GL(uint32_t, uint32_t, uint32_t, const void*, uint32_t) { return false; }
void GFXDevice::DestroyVertexBuffer_GL(uint32_t*) {}
bool GFXDevice::CreateIndexBuffer_GL(uint32_t*, uint32_t, uint32_t, uint32_t) { return false; }
bool GFXDevice::UpdateIndexBuffer_GL(uint32_t, uint32_t, uint32_t, const void*, uint32_t) { return false; }
void GFXDevice::DestroyIndexBuffer_GL(uint32_t*) {}
bool GFXDevice::CreateTexture_GL(uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*,
                                 uint32_t, uint32_t*, uint32_t*, uint32_t) {
    return false;
}
bool GFXDevice::UpdateTexture_GL(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*,
                                 uint32_t, uint32_t) {
    return false;
}
void GFXDevice::DestroyTexture_GL(uint32_t*, uint32_t*) {}
bool GFXDevice::CreateVolumeTexture_GL(uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, const void*, uint32_t, uint32_t*, uint32_t*) {
    return false;
}
void GFXDevice::DestroyVolumeTexture_GL(uint32_t*, uint32_t*) {}
bool GFXDevice::CreateCubeTexture_GL(uint32_t*, uint32_t, uint32_t, uint32_t, const void*, uint32_t) { return false; }
bool GFXDevice::UpdateCubeTexture_GL(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*,
                                     uint32_t) {
    return false;
}
void GFXDevice::DestroyCubeTexture_GL(uint32_t*) {}
bool GFXDevice::CreateRenderBuffer_GL(uint32_t*, uint32_t, uint32_t, uint32_t) { return false; }
void GFXDevice::DestroyRenderBuffer_GL(uint32_t*) {}
bool GFXDevice::CreateFBO_GL(GFXTexture*, GFXTexture*, GFXTexture*, uint32_t*) { return false; }
void GFXDevice::DestroyFBO_GL(uint32_t*) {}
bool GFXDevice::CreateOffscreenFBO_GL(GFXTexture*, GFXTexture*, GFXTexture*, uint32_t*) { return false; }
void GFXDevice::DestroyOffscreenFBO_GL(uint32_t*) {}
bool GFXDevice::BindOffscreenFBO_GL(uint32_t) { return false; }
bool GFXDevice::UnbindOffscreenFBO_GL() { return false; }
void GFXDevice::DrawPrimitives_GL() {}
bool GFXDevice::CreateOcclusionQuery_GL(uint32_t*) { return false; }
void GFXDevice::DestroyOcclusionQuery_GL(uint32_t) {}
void GFXDevice::BeginOcclusionQuery_GL(uint32_t) {}
void GFXDevice::EndOcclusionQuery_GL() {}
bool GFXDevice::IsOcclusionQueryResultAvailable_GL(uint32_t) { return false; }
uint32_t GFXDevice::GetOcclusionQueryResult_GL(uint32_t) { return 0; }

// --- Context ---

void GFXDeviceContext::DrawArrays_GL(uint32_t, uint32_t, uint32_t) {}
void GFXDeviceContext::DrawIndexed_GL(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t) {}
void GFXDeviceContext::DrawIndexedBuffer_GL(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void GFXDeviceContext::EnableVertexStreams_GL() {}
void GFXDeviceContext::DisableVertexStreams_GL() {}
void GFXDeviceContext::BindPrograms_GL() {}
void GFXDeviceContext::UnbindPrograms_GL() {}

}  // namespace EngineCore
}  // namespace Nalvora
