// The graphic device's driver forwarders: each tests the driver kind and calls the OpenGL side, or answers
// with the fixed result of a device without that driver.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace Nalvora {
namespace EngineCore {

// --- GPU buffers ---

bool GFXDevice::CreateVertexBuffer(uint32_t* nameSlot, uint32_t stride, uint32_t byteSize, uint32_t usage) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateVertexBuffer_GL(nameSlot, stride, byteSize, usage);
}

bool GFXDevice::UpdateVertexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                   uint32_t lockFlags) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return UpdateVertexBuffer_GL(name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::DestroyVertexBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyVertexBuffer_GL(nameSlot);
}

bool GFXDevice::CreateIndexBuffer(uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize, uint32_t usage) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateIndexBuffer_GL(nameSlot, indexSize, byteSize, usage);
}

bool GFXDevice::UpdateIndexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                  uint32_t lockFlags) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return UpdateIndexBuffer_GL(name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::DestroyIndexBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyIndexBuffer_GL(nameSlot);
}

// --- Textures and render buffers ---

bool GFXDevice::CreateTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height,
                              uint32_t mipCount, uint32_t usage, uint32_t creationFlags, const void* pixels,
                              uint32_t sourceFormat, uint32_t* pixelUnpackSlot, uint32_t* thirdSlot,
                              uint32_t borderColor) {
    switch (m_driverKind) {
        case kGFXDriverOpenGL:
            return CreateTexture_GL(nameSlot, format, width, height, mipCount, usage, creationFlags, pixels,
                                    sourceFormat, pixelUnpackSlot, thirdSlot, borderColor);
        case kGFXDriverNULL:
            return true;
        default:
            return false;
    }
}

bool GFXDevice::UpdateTexture(uint32_t name, int32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              uint32_t stateFlags, const void* pixels, uint32_t format, uint32_t pixelUnpackBuffer) {
    switch (m_driverKind) {
        case kGFXDriverOpenGL:
            return UpdateTexture_GL(name, level, x, y, width, height, stateFlags, pixels, format, pixelUnpackBuffer);
        case kGFXDriverNULL:
            return true;
        default:
            return false;
    }
}

void GFXDevice::DestroyTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyTexture_GL(nameSlot, pixelUnpackSlot);
}

bool GFXDevice::CreateVolumeTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height,
                                    uint32_t depth, uint32_t mipCount, uint32_t usage, uint32_t creationFlags,
                                    const void* pixels, uint32_t sourceFormat, uint32_t* pixelUnpackSlot,
                                    uint32_t* thirdSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateVolumeTexture_GL(nameSlot, format, width, height, depth, mipCount, usage, creationFlags, pixels,
                                  sourceFormat, pixelUnpackSlot, thirdSlot);
}

void GFXDevice::DestroyVolumeTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyVolumeTexture_GL(nameSlot, pixelUnpackSlot);
}

bool GFXDevice::CreateCubeTexture(uint32_t* nameSlot, uint32_t format, uint32_t size, uint32_t mipCount,
                                  const void* pixels, uint32_t sourceFormat) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateCubeTexture_GL(nameSlot, format, size, mipCount, pixels, sourceFormat);
}

bool GFXDevice::UpdateCubeTexture(uint32_t name, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                                  uint32_t height, const void* pixels, uint32_t format) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return UpdateCubeTexture_GL(name, level, x, y, width, height, pixels, format);
}

void GFXDevice::DestroyCubeTexture(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyCubeTexture_GL(nameSlot);
}

bool GFXDevice::CreateRenderBuffer(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateRenderBuffer_GL(nameSlot, format, width, height);
}

void GFXDevice::DestroyRenderBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) DestroyRenderBuffer_GL(nameSlot);
}

// --- Frame buffer objects ---

bool GFXDevice::CreateFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateFBO_GL(color, depth, secondColor, nameSlot);
}

void GFXDevice::DestroyFBO(uint32_t* nameSlot) {
    if (!m_initialized) return;
    if (m_driverKind == kGFXDriverOpenGL) DestroyFBO_GL(nameSlot);
    if (nameSlot) *nameSlot = 0;
}

bool GFXDevice::CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* /*unused*/,
                                   uint32_t* nameSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    // The third argument is not read: offscreen frame buffers take no second colour texture from here.
    return CreateOffscreenFBO_GL(color, depth, nullptr, nameSlot);
}

void GFXDevice::DestroyOffscreenFBO(uint32_t* nameSlot) {
    if (!m_initialized) return;
    if (m_driverKind == kGFXDriverOpenGL) DestroyOffscreenFBO_GL(nameSlot);
    if (nameSlot) *nameSlot = 0;
}

// Zeroes the desired viewport and scissor rectangles, marking dirty those whose applied value is not 0.
void GFXDevice::ClearViewportRectangles(GFXDeviceContext* context) {
    if (context == nullptr) return;
    static const GFXRenderState kRectangles[] = {kGFXStateViewportX, kGFXStateViewportY, kGFXStateViewportWidth,
                                                 kGFXStateViewportHeight, kGFXStateScissorX, kGFXStateScissorY,
                                                 kGFXStateScissorWidth, kGFXStateScissorHeight};
    // The next flush applies the rectangles computed for the new frame buffer, even where they come out equal to
    // what the previous one had.
    for (GFXRenderState state : kRectangles) context->SetState(state, 0);
}

bool GFXDevice::BindFBO(uint32_t name) {
    ClearViewportRectangles(GFXDeviceContext::GetCurrent());
    if (m_driverKind != kGFXDriverOpenGL || !BindFBO_GL(name)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::UnbindFBO() {
    ClearViewportRectangles(GFXDeviceContext::GetCurrent());
    if (m_driverKind != kGFXDriverOpenGL || !UnbindFBO_GL()) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::BindOffscreenFBO(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || !BindOffscreenFBO_GL(name)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::UnbindOffscreenFBO() {
    if (m_driverKind != kGFXDriverOpenGL || !UnbindOffscreenFBO_GL()) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

// --- Draw ---

void GFXDevice::DrawPrimitives() {
    if (m_driverKind == kGFXDriverOpenGL) DrawPrimitives_GL();
}

bool GFXDevice::ReadFramePixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format,
                                void* pixels) {
    if (m_driverKind != kGFXDriverOpenGL || GFXDeviceContext::GetCurrent() == nullptr) return false;
    return ReadFramePixels_GL(x, y, width, height, format, pixels);
}

bool GFXDevice::CopyFrameToTexture(GFXTexture* texture, uint16_t surfaceWidth, uint16_t surfaceHeight) {
    if (texture == nullptr || m_driverKind != kGFXDriverOpenGL) return false;
    return CopyFrameToTexture_GL(texture, surfaceWidth, surfaceHeight);
}

// --- Occlusion queries ---

bool GFXDevice::CreateOcclusionQuery(uint32_t* query) {
    if (m_driverKind != kGFXDriverOpenGL || !m_caps.hasOcclusionQueries || query == nullptr) return false;
    return CreateOcclusionQuery_GL(query);
}

void GFXDevice::DestroyOcclusionQuery(uint32_t query) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized && query != 0) DestroyOcclusionQuery_GL(query);
}

bool GFXDevice::BeginOcclusionQuery(uint32_t query) {
    if (m_driverKind != kGFXDriverOpenGL || query == 0) return false;
    BeginOcclusionQuery_GL(query);
    return true;
}

void GFXDevice::EndOcclusionQuery() {
    if (m_driverKind == kGFXDriverOpenGL) EndOcclusionQuery_GL();
}

namespace {
GFXDevice::OcclusionQueryAnswer sOcclusionQueryAnswer = nullptr;
}  // namespace

void GFXDevice::SetOcclusionQueryAnswerForTests(OcclusionQueryAnswer answer) { sOcclusionQueryAnswer = answer; }

bool GFXDevice::GetOcclusionQueryResult(uint32_t query, uint32_t* samples) {
    if (sOcclusionQueryAnswer != nullptr) {
        return query != 0 && samples != nullptr && sOcclusionQueryAnswer(query, samples);
    }
    if (m_driverKind != kGFXDriverOpenGL || query == 0 || samples == nullptr) return false;
    if (!IsOcclusionQueryResultAvailable_GL(query)) return false;
    *samples = GetOcclusionQueryResult_GL(query);
    return true;
}

// --- GPU programs ---

// Built-in programs by vertex program id or fragment program key (GL/GFXDeviceGL_Programs.cpp), compiled,
// logged "Created special ... program", counted as graphic memory of category 21, dumped as program files
// and cached; other driver kinds: false. A cached vertex id answers true; a vertex id that does not compile
// warns and caches nothing (it warns again at its next request). A fragment key without text, or whose text
// needs a capability the device lacks, answers false silently; one that does not compile is cached as
// failed and answers false without a line until the caches are rebuilt.
bool GFXDevice::CreateSpecialVertexProgram(uint32_t idLow, uint32_t idHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateSpecialVertexProgram_GL(idLow, idHigh);
}

bool GFXDevice::CreateSpecialFragmentProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateSpecialFragmentProgram_GL(keyLow, keyHigh);
}

// Generates, compiles and caches the generic program of a key that is not cached yet (logged "Created
// generic ... program", its text length counted as graphic memory of category 21, its program file written
// while program dumping is on). False when the driver has no program of the kind, when the key is cached
// already, or when the text does not compile (the GL name deleted, nothing cached: a later request tries
// again); always false on drivers other than OpenGL.
bool GFXDevice::CreateGenericVertexProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateGenericVertexProgram_GL(keyLow, keyHigh);
}

bool GFXDevice::CreateGenericFragmentProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return CreateGenericFragmentProgram_GL(keyLow, keyHigh);
}

// Compiles program text into a new GL program and fills the record (id, resource counts, text length);
// also counted in the frame statistics. A compilation error fails with its warning and deletes the
// program; a fragment program outside the native limits fails too, a vertex program is only warned about.
// The fragment program stays bound, no vertex program is. Always false on drivers other than OpenGL.
bool GFXDevice::CompileVertexProgram(VertexProgram* program, const char* text) {
    if (m_driverKind != kGFXDriverOpenGL || program == nullptr || text == nullptr) return false;
    return CompileVertexProgram_GL(program, text);
}

bool GFXDevice::CompileFragmentProgram(FragmentProgram* program, const char* text) {
    if (m_driverKind != kGFXDriverOpenGL || program == nullptr || text == nullptr) return false;
    return CompileFragmentProgram_GL(program, text);
}

// False for name 0; deletes the GL program otherwise (true). False on drivers other than OpenGL.
bool GFXDevice::DestroyVertexProgram(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || name == 0) return false;
    DestroyProgram_GL(name);
    return true;
}

bool GFXDevice::DestroyFragmentProgram(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || name == 0) return false;
    DestroyProgram_GL(name);
    return true;
}

// No driver of this platform links program pairs.
bool GFXDevice::CreateGenericLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::CreateLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::BindLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::DestroyLinkedProgram(uint32_t /*id*/) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
