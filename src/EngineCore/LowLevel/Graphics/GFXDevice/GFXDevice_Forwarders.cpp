// The graphic device's driver forwarders. Every operation that needs the graphics API is a thin forwarder: it
// tests the driver kind and calls the OpenGL side (suffix _GL, in GL/) or the NULL driver's step (suffix _NULL, in
// NULL/); any other kind, and the NULL driver where it has no step, gets the fixed result the operation documents.
// The draw set-up operations that carry the device's state into the current GFXDeviceContext live in
// GFXDevice_VertexSetup.cpp (vertex side, skinning, viewport), GFXDevice_MaterialSetup.cpp (program path),
// GFXDevice_FixedFunction.cpp (texture combiners) and GFXDevice_LightPasses.cpp (the per-pass loop of a lit draw).
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

// --- GPU buffers ---

// Name slots point at the owner's 32-bit GL name. Destroy operations do nothing while the device is not
// initialized.
// GPU vertex and index buffers; other kinds: false.
bool GFXDevice::CreateVertexBuffer(uint32_t* nameSlot, uint32_t stride, uint32_t byteSize, uint32_t usage) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateVertexBuffer_GL(*this, nameSlot, stride, byteSize, usage);
}

bool GFXDevice::UpdateVertexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                   uint32_t lockFlags) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::UpdateVertexBuffer_GL(name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::DestroyVertexBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::DestroyVertexBuffer_GL(*this, nameSlot);
}

bool GFXDevice::CreateIndexBuffer(uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize, uint32_t usage) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateIndexBuffer_GL(*this, nameSlot, indexSize, byteSize, usage);
}

bool GFXDevice::UpdateIndexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                  uint32_t lockFlags) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::UpdateIndexBuffer_GL(name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::DestroyIndexBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::DestroyIndexBuffer_GL(*this, nameSlot);
}

// --- Textures and render buffers ---

// 2D textures: true under the NULL driver (textures keep their processor copies), false for other kinds.
bool GFXDevice::CreateTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height,
                              uint32_t mipCount, uint32_t usage, uint32_t creationFlags, const void* pixels,
                              uint32_t sourceFormat, uint32_t* pixelUnpackSlot, uint32_t* thirdSlot,
                              uint32_t borderColor) {
    switch (m_driverKind) {
        case kGFXDriverOpenGL:
            return Detail::CreateTexture_GL(*this, nameSlot, format, width, height, mipCount, usage, creationFlags,
                                            pixels, sourceFormat, pixelUnpackSlot, thirdSlot, borderColor);
        case kGFXDriverNULL:
            return true;
        default:
            return false;
    }
}

// The texture's state flags name its target (GFXTextureState: the rectangle target for a side that is not a
// power of two). Level -1 updates level 0 and has the driver regenerate the others where it can.
bool GFXDevice::UpdateTexture(uint32_t name, int32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              uint32_t stateFlags, const void* pixels, uint32_t format, uint32_t pixelUnpackBuffer) {
    switch (m_driverKind) {
        case kGFXDriverOpenGL:
            return Detail::UpdateTexture_GL(*this, name, level, x, y, width, height, stateFlags, pixels, format,
                                            pixelUnpackBuffer);
        case kGFXDriverNULL:
            return true;
        default:
            return false;
    }
}

void GFXDevice::DestroyTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::DestroyTexture_GL(*this, nameSlot, pixelUnpackSlot);
}

// Volume, cube textures and depth render buffers; other kinds: false.
bool GFXDevice::CreateVolumeTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height,
                                    uint32_t depth, uint32_t mipCount, uint32_t usage, uint32_t creationFlags,
                                    const void* pixels, uint32_t sourceFormat, uint32_t* pixelUnpackSlot,
                                    uint32_t* thirdSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateVolumeTexture_GL(*this, nameSlot, format, width, height, depth, mipCount, usage, creationFlags,
                                          pixels, sourceFormat, pixelUnpackSlot, thirdSlot);
}

void GFXDevice::DestroyVolumeTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized)
        Detail::DestroyVolumeTexture_GL(*this, nameSlot, pixelUnpackSlot);
}

bool GFXDevice::CreateCubeTexture(uint32_t* nameSlot, uint32_t format, uint32_t size, uint32_t mipCount,
                                  const void* pixels, uint32_t sourceFormat) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateCubeTexture_GL(*this, nameSlot, format, size, mipCount, pixels, sourceFormat);
}

bool GFXDevice::UpdateCubeTexture(uint32_t name, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                                  uint32_t height, const void* pixels, uint32_t format) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::UpdateCubeTexture_GL(*this, name, level, x, y, width, height, pixels, format);
}

void GFXDevice::DestroyCubeTexture(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::DestroyCubeTexture_GL(*this, nameSlot);
}

bool GFXDevice::CreateRenderBuffer(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateRenderBuffer_GL(*this, nameSlot, format, width, height);
}

void GFXDevice::DestroyRenderBuffer(uint32_t* nameSlot) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized) Detail::DestroyRenderBuffer_GL(*this, nameSlot);
}

// --- Frame buffer objects ---

// Frame buffer objects; other kinds: false. The destroys zero the caller's name whenever the device is
// initialized, whatever the driver.
bool GFXDevice::CreateFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateFBO_GL(*this, color, depth, secondColor, nameSlot);
}

void GFXDevice::DestroyFBO(uint32_t* nameSlot) {
    if (!m_initialized) return;
    if (m_driverKind == kGFXDriverOpenGL) Detail::DestroyFBO_GL(*this, nameSlot);
    if (nameSlot) *nameSlot = 0;
}

bool GFXDevice::CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* /*unused*/,
                                   uint32_t* nameSlot) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    // The third argument is not read: offscreen frame buffers take no second colour texture from here.
    return Detail::CreateOffscreenFBO_GL(*this, color, depth, nullptr, nameSlot);
}

void GFXDevice::DestroyOffscreenFBO(uint32_t* nameSlot) {
    if (!m_initialized) return;
    if (m_driverKind == kGFXDriverOpenGL) Detail::DestroyOffscreenFBO_GL(*this, nameSlot);
    if (nameSlot) *nameSlot = 0;
}

// Zeroes the desired viewport and scissor rectangles, marking dirty those whose applied value is not 0.
void GFXDevice::Detail::ClearViewportRectangles(GFXDeviceContext* context) {
    if (context == nullptr) return;
    static const GFXRenderState kRectangles[] = {kGFXStateViewportX, kGFXStateViewportY, kGFXStateViewportWidth,
                                                 kGFXStateViewportHeight, kGFXStateScissorX, kGFXStateScissorY,
                                                 kGFXStateScissorWidth, kGFXStateScissorHeight};
    // The next flush applies the rectangles computed for the new frame buffer, even where they come out equal to
    // what the previous one had.
    for (GFXRenderState state : kRectangles) context->SetState(state, 0);
}

// The public frame buffer (named by CreateFBO) becomes the draw target, or the window again; the next flush
// re-applies the viewport and scissor rectangles, set up again for the new target on success. Other kinds:
// false.
bool GFXDevice::BindFBO(uint32_t name) {
    Detail::ClearViewportRectangles(GFXDeviceContext::GetCurrent());
    if (m_driverKind != kGFXDriverOpenGL || !Detail::BindFBO_GL(*this, name)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::UnbindFBO() {
    Detail::ClearViewportRectangles(GFXDeviceContext::GetCurrent());
    if (m_driverKind != kGFXDriverOpenGL || !Detail::UnbindFBO_GL(*this)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

// On success the viewport is set up again for the new target.
bool GFXDevice::BindOffscreenFBO(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || !Detail::BindOffscreenFBO_GL(*this, name)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::UnbindOffscreenFBO() {
    if (m_driverKind != kGFXDriverOpenGL || !Detail::UnbindOffscreenFBO_GL(*this)) return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

// --- Draw ---

// Draws the current vertex buffer (and index buffer) as the current primitive type; other kinds: nothing.
void GFXDevice::DrawPrimitives() {
    if (m_driverKind == kGFXDriverOpenGL) Detail::DrawPrimitives_GL(*this);
}

// Reads width x height pixels of the frame being drawn from (x, y) (bottom-left origin) into `pixels`, rows
// bottom first and tightly packed, in the byte order of format 1 RGB, 2 RGBA, 3 BGR or 4 BGRA. The caller
// keeps the rectangle inside the frame. False under other kinds, without a current context, or on a GL error.
bool GFXDevice::ReadFramePixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format,
                                void* pixels) {
    if (m_driverKind != kGFXDriverOpenGL || GFXDeviceContext::GetCurrent() == nullptr) return false;
    return Detail::ReadFramePixels_GL(x, y, width, height, format, pixels);
}

// Copies the frame being drawn from (0, 0) into the texture: a texture of the surface's size is specified
// again from the frame (depth formats copy depth, formats with alpha RGBA, others RGB; format 0 nothing),
// another size gets the overlapping rectangle in its storage. False for null or under other kinds.
bool GFXDevice::CopyFrameToTexture(GFXTexture* texture, uint16_t surfaceWidth, uint16_t surfaceHeight) {
    if (texture == nullptr || m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CopyFrameToTexture_GL(*this, texture, surfaceWidth, surfaceHeight);
}

// --- Occlusion queries ---

// Occlusion queries (only when the driver has them); query 0 is refused. Other kinds: false or nothing.
bool GFXDevice::CreateOcclusionQuery(uint32_t* query) {
    if (m_driverKind != kGFXDriverOpenGL || !m_caps.hasOcclusionQueries || query == nullptr) return false;
    return Detail::CreateOcclusionQuery_GL(query);
}

void GFXDevice::DestroyOcclusionQuery(uint32_t query) {
    if (m_driverKind == kGFXDriverOpenGL && m_initialized && query != 0) Detail::DestroyOcclusionQuery_GL(query);
}

bool GFXDevice::BeginOcclusionQuery(uint32_t query) {
    if (m_driverKind != kGFXDriverOpenGL || query == 0) return false;
    Detail::BeginOcclusionQuery_GL(query);
    return true;
}

void GFXDevice::EndOcclusionQuery() {
    if (m_driverKind == kGFXDriverOpenGL) Detail::EndOcclusionQuery_GL();
}

namespace {
GFXDevice::OcclusionQueryAnswer sOcclusionQueryAnswer = nullptr;
}  // namespace

void GFXDevice::SetOcclusionQueryAnswerForTests(OcclusionQueryAnswer answer) { sOcclusionQueryAnswer = answer; }

// False, out untouched, while the result is not available yet.
bool GFXDevice::GetOcclusionQueryResult(uint32_t query, uint32_t* samples) {
    if (sOcclusionQueryAnswer != nullptr) {
        return query != 0 && samples != nullptr && sOcclusionQueryAnswer(query, samples);
    }
    if (m_driverKind != kGFXDriverOpenGL || query == 0 || samples == nullptr) return false;
    if (!Detail::IsOcclusionQueryResultAvailable_GL(query)) return false;
    *samples = Detail::GetOcclusionQueryResult_GL(query);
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
    return Detail::CreateSpecialVertexProgram_GL(*this, idLow, idHigh);
}

bool GFXDevice::CreateSpecialFragmentProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateSpecialFragmentProgram_GL(*this, keyLow, keyHigh);
}

// Generates, compiles and caches the generic program of a key that is not cached yet (logged "Created
// generic ... program", its text length counted as graphic memory of category 21, its program file written
// while program dumping is on). False when the driver has no program of the kind, when the key is cached
// already, or when the text does not compile (the GL name deleted, nothing cached: a later request tries
// again); always false on drivers other than OpenGL.
bool GFXDevice::CreateGenericVertexProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateGenericVertexProgram_GL(*this, keyLow, keyHigh);
}

bool GFXDevice::CreateGenericFragmentProgram(uint32_t keyLow, uint32_t keyHigh) {
    if (m_driverKind != kGFXDriverOpenGL) return false;
    return Detail::CreateGenericFragmentProgram_GL(*this, keyLow, keyHigh);
}

// Compiles program text into a new GL program and fills the record (id, resource counts, text length);
// also counted in the frame statistics. A compilation error fails with its warning and deletes the
// program; a fragment program outside the native limits fails too, a vertex program is only warned about.
// The fragment program stays bound, no vertex program is. Always false on drivers other than OpenGL.
bool GFXDevice::CompileVertexProgram(VertexProgram* program, const char* text) {
    if (m_driverKind != kGFXDriverOpenGL || program == nullptr || text == nullptr) return false;
    return Detail::CompileVertexProgram_GL(*this, program, text);
}

bool GFXDevice::CompileFragmentProgram(FragmentProgram* program, const char* text) {
    if (m_driverKind != kGFXDriverOpenGL || program == nullptr || text == nullptr) return false;
    return Detail::CompileFragmentProgram_GL(*this, program, text);
}

// False for name 0; deletes the GL program otherwise (true). False on drivers other than OpenGL.
bool GFXDevice::DestroyVertexProgram(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || name == 0) return false;
    Detail::DestroyProgram_GL(name);
    return true;
}

bool GFXDevice::DestroyFragmentProgram(uint32_t name) {
    if (m_driverKind != kGFXDriverOpenGL || name == 0) return false;
    Detail::DestroyProgram_GL(name);
    return true;
}

// No driver of this platform links program pairs.
bool GFXDevice::CreateGenericLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::CreateLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::BindLinkedProgram(const uint128& /*key*/) { return false; }

bool GFXDevice::DestroyLinkedProgram(uint32_t /*id*/) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
