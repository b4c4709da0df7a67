// The OpenGL side of the device's and the contexts' driver operations in a build without the OpenGL driver:
// the window cannot be created, so no device or context ever runs on OpenGL, and each operation reports
// failure or does nothing. The OpenGL driver's own sources take the place of this file.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

// --- Device ---

GFXRenderTarget* GFXDevice::CreateWindowRenderTarget_GL(int16_t, int16_t, uint16_t, uint16_t, uint8_t, uint8_t,
                                                        uint8_t, uint32_t, uint8_t) {
    return nullptr;
}
bool GFXDevice::Initialize_GL(uint8_t) { return false; }
bool GFXDevice::Shutdown_GL() { return false; }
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
bool GFXDevice::CreateSpecialVertexProgram_GL(uint32_t) { return false; }
bool GFXDevice::CreateSpecialFragmentProgram_GL(FragmentProgramKey) { return false; }
bool GFXDevice::CompileFragmentProgram_GL(FragmentProgram*, const char*) { return false; }
void GFXDevice::DestroyProgram_GL(uint32_t) {}

// --- Context ---

bool GFXDeviceContext::SetCurrent_GL(GFXDeviceContext*) { return false; }
void GFXDeviceContext::Flush_GL() {}
void GFXDeviceContext::Clear_GL(bool, bool, bool, uint32_t, bool, bool, bool, bool) {}
bool GFXDeviceContext::FlushDriver_GL(bool) { return false; }
void GFXDeviceContext::SwapBuffers_GL() {}
bool GFXDeviceContext::BeginScene_GL() { return false; }
bool GFXDeviceContext::EndScene_GL() { return false; }
void GFXDeviceContext::DrawArrays_GL(uint32_t, uint32_t, uint32_t) {}
void GFXDeviceContext::DrawIndexed_GL(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t) {}
void GFXDeviceContext::DrawIndexedBuffer_GL(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void GFXDeviceContext::EnableVertexStreams_GL() {}
void GFXDeviceContext::DisableVertexStreams_GL() {}
void GFXDeviceContext::BindPrograms_GL() {}
void GFXDeviceContext::UnbindPrograms_GL() {}

}  // namespace EngineCore
}  // namespace Nalvora
