// The OpenGL driver's frame buffer objects (EXT_framebuffer_object): made from the device's render textures and
// depth render buffers, checked for completeness, recorded in the device's two sorted tables (public and
// offscreen, keyed by GL name) so that a lost context could make them again, bound as draw targets and deleted;
// and the read-back of the frame being drawn.
//
// The records do not retain their textures: the owner keeps them alive while the frame buffer exists. A creation
// leaves the frame buffer binding it found; a bind remembers the binding it replaces and the unbind restores it.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

bool IsRenderBuffer(const GFXTexture* texture) { return texture->GetUsage() == kGFXTextureUsageRenderBuffer; }

// A texture attaches on the rectangle target when a side is not a power of two.
GLenum TextureTarget(const GFXTexture* texture) {
    return (texture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
}

void AttachTexture(GLenum attachment, const GFXTexture* texture) {
    g_gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, TextureTarget(texture), texture->GetGPUName(), 0);
}

void AttachDepthTarget(const GFXTexture* depth) {
    if (IsRenderBuffer(depth)) {
        g_gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                          depth->GetGPUName());
    } else {
        AttachTexture(GL_DEPTH_ATTACHMENT_EXT, depth);
    }
}

// The first colour attachment alone, or the first two, as the draw buffers.
void SetColorDrawBuffers(bool second) {
    if (second) {
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
        g_gl.glDrawBuffersARB(2, buffers);
    } else {
        g_gl.glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    }
}

void SetDrawAndReadBuffer(GLenum buffer) {
    g_gl.glDrawBuffer(buffer);
    g_gl.glReadBuffer(buffer);
}

GLuint CurrentBinding() {
    GLint binding = 0;
    g_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    return static_cast<GLuint>(binding);
}

const char* StatusName(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
        case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "GL_FRAMEBUFFER_UNSUPPORTED_EXT";
        default: return "GL FBO PROGRAMMING ERROR";
    }
}

// The record of a name in a table; null for name 0 or a name the table does not hold.
const GFXDevice::FBOData* FindRecord(const PointerHashTable<GFXDevice::FBOData>& table, uint32_t name) {
    uint32_t index;
    if (name == 0 || !table.Find(GFXDevice::FBOKey(name), index)) return nullptr;
    return &table.GetValueAt(index);
}

void CopyAttachments(GFXTexture* (&out)[3], const GFXDevice::FBOData* record) {
    out[0] = record ? record->colorTexture : nullptr;
    out[1] = record ? record->depthTarget : nullptr;
    out[2] = record ? record->secondColorTexture : nullptr;
}

}  // namespace

// Completeness of the bound frame buffer; an incomplete one is warned about by its status name.
bool GFXDevice::Detail::CheckFBOStatus_GL() {
    const GLenum status = g_gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
    Log::Warning(kLogCategoryRendering, StatusName(status));
    return false;
}

// The creation shared by both tables (the offscreen one requires a colour texture).
bool GFXDevice::Detail::CreateTableFBO_GL(GFXDevice& device, PointerHashTable<FBOData>& table, GFXTexture* color,
                                          GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot) {
    if (nameSlot == nullptr) return false;
    *nameSlot = 0;
    // Every attachment is checked before any GL call. A colour texture without a depth target is refused too:
    // the attachment rules read the depth target's usage.
    if (depth == nullptr) return false;
    if (secondColor != nullptr && !device.m_caps.hasDrawBuffers) return false;
    if (color != nullptr && color->GetUsage() != kGFXTextureUsageRenderTarget) return false;
    if (depth->GetUsage() != kGFXTextureUsageRenderTarget && !IsRenderBuffer(depth)) return false;
    if (secondColor != nullptr && secondColor->GetUsage() != kGFXTextureUsageRenderTarget) return false;
    if (!device.m_caps.hasFramebufferObjects) return false;

    const GLuint previous = CurrentBinding();
    GLuint name = 0;
    g_gl.glGenFramebuffersEXT(1, &name);
    if (name == 0) return false;
    g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);

    if (color == nullptr) {
        // Depth only: nothing is drawn or read as colour. A render buffer cannot be read back as a shadow map.
        if (IsRenderBuffer(depth)) {
            g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
            g_gl.glDeleteFramebuffersEXT(1, &name);
            return false;
        }
        SetDrawAndReadBuffer(GL_NONE);
        AttachTexture(GL_DEPTH_ATTACHMENT_EXT, depth);
    } else {
        SetColorDrawBuffers(secondColor != nullptr);
        g_gl.glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        AttachTexture(GL_COLOR_ATTACHMENT0_EXT, color);
        AttachDepthTarget(depth);
        if (secondColor != nullptr) AttachTexture(GL_COLOR_ATTACHMENT1_EXT, secondColor);
    }

    const bool isComplete = CheckFBOStatus_GL();
    g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, previous);
    if (!isComplete || !table.Add(FBOKey(name), FBOData{color, depth, secondColor, nameSlot})) {
        g_gl.glDeleteFramebuffersEXT(1, &name);
        return false;
    }
    *nameSlot = name;
    return true;
}

bool GFXDevice::Detail::CreateFBO_GL(GFXDevice& device, GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor,
                                     uint32_t* nameSlot) {
    return CreateTableFBO_GL(device, device.m_shared.fbos, color, depth, secondColor, nameSlot);
}

bool GFXDevice::Detail::CreateOffscreenFBO_GL(GFXDevice& device, GFXTexture* color, GFXTexture* depth,
                                              GFXTexture* secondColor, uint32_t* nameSlot) {
    if (color == nullptr) {
        if (nameSlot != nullptr) *nameSlot = 0;
        return false;
    }
    return CreateTableFBO_GL(device, device.m_shared.offscreenFBOs, color, depth, secondColor, nameSlot);
}

void GFXDevice::Detail::DestroyTableFBO_GL(PointerHashTable<FBOData>& table, uint32_t* nameSlot) {
    if (nameSlot == nullptr || *nameSlot == 0) return;
    const GLuint name = *nameSlot;
    g_gl.glDeleteFramebuffersEXT(1, &name);
    table.Remove(FBOKey(name));
    *nameSlot = 0;
}

void GFXDevice::Detail::DestroyFBO_GL(GFXDevice& device, uint32_t* nameSlot) {
    DestroyTableFBO_GL(device.m_shared.fbos, nameSlot);
}

void GFXDevice::Detail::DestroyOffscreenFBO_GL(GFXDevice& device, uint32_t* nameSlot) {
    DestroyTableFBO_GL(device.m_shared.offscreenFBOs, nameSlot);
}

bool GFXDevice::Detail::BindFBO_GL(GFXDevice& device, uint32_t name) {
    const FBOData* record = FindRecord(device.m_shared.fbos, name);
    if (record == nullptr) return false;
    device.m_shared.fboSavedBinding = CurrentBinding();
    g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
    if (record->colorTexture == nullptr) {
        SetDrawAndReadBuffer(GL_NONE);
    } else if (record->depthTarget != nullptr) {
        SetDrawAndReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    }
    CopyAttachments(device.m_frame.currentFBOAttachments, record);
    device.m_shared.currentFBO = name;
    return true;
}

bool GFXDevice::Detail::UnbindFBO_GL(GFXDevice& device) {
    if (device.m_caps.hasFramebufferObjects && device.m_shared.currentFBO != 0) {
        const GLuint saved = device.m_shared.fboSavedBinding;
        g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, saved);
        SetDrawAndReadBuffer(saved != 0 ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
        device.m_shared.fboSavedBinding = 0;
    }
    CopyAttachments(device.m_frame.currentFBOAttachments, nullptr);
    device.m_shared.currentFBO = 0;
    return true;
}

bool GFXDevice::Detail::BindOffscreenFBO_GL(GFXDevice& device, uint32_t name) {
    // The offscreen target lies under whatever public frame buffer is bound: not while one is.
    if (name == 0 || device.m_frame.currentFBOAttachments[0] != nullptr ||
        device.m_frame.currentFBOAttachments[1] != nullptr) {
        return false;
    }
    const FBOData* record = FindRecord(device.m_shared.offscreenFBOs, name);
    if (record == nullptr) return false;
    device.m_shared.offscreenFBOSavedBinding = CurrentBinding();
    g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
    SetColorDrawBuffers(record->secondColorTexture != nullptr);
    g_gl.glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    CopyAttachments(device.m_frame.currentOffscreenFBOAttachments, record);
    device.m_shared.currentOffscreenFBO = name;
    return true;
}

bool GFXDevice::Detail::UnbindOffscreenFBO_GL(GFXDevice& device) {
    if (device.m_caps.hasFramebufferObjects && device.m_shared.currentOffscreenFBO != 0) {
        g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, device.m_shared.offscreenFBOSavedBinding);
        device.m_shared.offscreenFBOSavedBinding = 0;
    }
    CopyAttachments(device.m_frame.currentOffscreenFBOAttachments, nullptr);
    device.m_shared.currentOffscreenFBO = 0;
    return true;
}

bool GFXDevice::Detail::ReadFramePixels_GL(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format,
                                           void* pixels) {
    static const GLenum kReadFormats[5] = {GL_RGBA, GL_RGB, GL_RGBA, GL_BGR, GL_BGRA};
    if (pixels == nullptr || width == 0 || height == 0) return false;
    // Errors left by earlier calls are not the read's.
    for (int i = 0; i < 8 && g_gl.glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint alignment = 4;
    g_gl.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                      static_cast<GLsizei>(height), kReadFormats[format <= 4 ? format : 0], GL_UNSIGNED_BYTE, pixels);
    const bool read = g_gl.glGetError() == GL_NO_ERROR;
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return read;
}

bool GFXDevice::Detail::CopyFrameToTexture_GL(GFXDevice& device, GFXTexture* texture, uint16_t surfaceWidth,
                                              uint16_t surfaceHeight) {
    const GLenum target = TextureTarget(texture);
    if (device.m_caps.hasMultitexture && g_gl.glActiveTextureARB != nullptr) g_gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    g_gl.glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D);
    g_gl.glBindTexture(target, texture->GetGPUName());
    if (texture->GetWidth() == surfaceWidth && texture->GetHeight() == surfaceHeight) {
        const uint32_t format = texture->GetFormat();
        if (format != 0) {
            const GLenum internalFormat = (format >= 14 && format <= 17) ? GL_DEPTH_COMPONENT
                                          : texture->HasAlpha()           ? GL_RGBA
                                                                          : GL_RGB;
            g_gl.glCopyTexImage2D(target, 0, internalFormat, 0, 0, surfaceWidth, surfaceHeight, 0);
        }
    } else {
        const GLsizei width = texture->GetWidth() < surfaceWidth ? texture->GetWidth() : surfaceWidth;
        const GLsizei height = texture->GetHeight() < surfaceHeight ? texture->GetHeight() : surfaceHeight;
        g_gl.glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, width, height);
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
