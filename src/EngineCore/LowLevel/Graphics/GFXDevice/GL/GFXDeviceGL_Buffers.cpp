// The OpenGL driver's GPU vertex and index buffers (vertex buffer objects) and depth render buffers, with the
// device's lists of live names. The buffer operations leave no buffer bound; GL errors are not queried.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

namespace {

bool HasBufferEntryPoints() {
    return g_gl.glGenBuffersARB && g_gl.glBindBufferARB && g_gl.glBufferDataARB && g_gl.glBufferSubDataARB &&
           g_gl.glDeleteBuffersARB;
}

// A buffer object of the target: generated into the slot, its store allocated without data, unbound.
bool CreateBufferObject(GLenum target, uint32_t* nameSlot, uint32_t byteSize, uint32_t usage) {
    g_gl.glGenBuffersARB(1, nameSlot);
    if (*nameSlot == 0) return false;
    g_gl.glBindBufferARB(target, *nameSlot);
    g_gl.glBufferDataARB(target, byteSize, nullptr, usage == 1 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
    g_gl.glBindBufferARB(target, 0);
    return true;
}

bool UpdateBufferObject(GLenum target, uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                        uint32_t lockFlags) {
    if (data == nullptr || name == 0) return false;
    g_gl.glBindBufferARB(target, name);
    if (lockFlags == 1 && g_gl.glGetBufferParameterivARB != nullptr) {
        // A store of the same size and hint, without data: the driver may drop the old contents instead of
        // waiting for draws that still read them.
        GLint size = 0;
        GLint hint = GL_STATIC_DRAW_ARB;
        g_gl.glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
        g_gl.glGetBufferParameterivARB(target, GL_BUFFER_USAGE_ARB, &hint);
        g_gl.glBufferDataARB(target, size, nullptr, static_cast<GLenum>(hint));
    }
    g_gl.glBufferSubDataARB(target, byteOffset, byteCount, data);
    g_gl.glBindBufferARB(target, 0);
    return true;
}

}  // namespace

// Removes the first entry equal to the name from a list of live GPU names (nothing when absent).
void GFXDevice::Detail::RemoveGPUName(Array<uint32_t>& list, uint32_t name) { list.RemoveAt(list.Find(name)); }

// --- Vertex and index buffers ---

// A GPU buffer object of the target (a GL buffer target) in the slot, refused where the usage's capability is
// missing, its name added to the list; the slot is 0 on failure.
bool GFXDevice::Detail::CreateListedBuffer(GFXDevice& device, Array<uint32_t>& list, uint32_t target,
                                           bool staticAllowed, bool dynamicAllowed, uint32_t* nameSlot,
                                           uint32_t byteSize, uint32_t usage) {
    if (nameSlot == nullptr) return false;
    *nameSlot = 0;
    if (!device.m_initialized || !HasBufferEntryPoints()) return false;
    if ((usage == 0 && !staticAllowed) || (usage == 1 && !dynamicAllowed)) return false;
    if (!CreateBufferObject(target, nameSlot, byteSize, usage)) return false;
    list.AddUnique(*nameSlot);
    return true;
}

// Deletes the GPU buffer object in the slot, drops its name from the list and zeroes the slot.
void GFXDevice::Detail::DeleteListedBuffer(Array<uint32_t>& list, uint32_t* nameSlot) {
    if (nameSlot == nullptr || *nameSlot == 0 || g_gl.glDeleteBuffersARB == nullptr) return;
    g_gl.glDeleteBuffersARB(1, nameSlot);
    RemoveGPUName(list, *nameSlot);
    *nameSlot = 0;
}

bool GFXDevice::Detail::CreateVertexBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t /*stride*/,
                                              uint32_t byteSize, uint32_t usage) {
    return CreateListedBuffer(device, device.m_shared.gpuVertexBuffers, GL_ARRAY_BUFFER_ARB,
                              device.m_caps.staticVertexBufferObjects, device.m_caps.dynamicVertexBufferObjects,
                              nameSlot, byteSize, usage);
}

bool GFXDevice::Detail::UpdateVertexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                              uint32_t lockFlags) {
    if (!HasBufferEntryPoints()) return false;
    return UpdateBufferObject(GL_ARRAY_BUFFER_ARB, name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::Detail::DestroyVertexBuffer_GL(GFXDevice& device, uint32_t* nameSlot) {
    DeleteListedBuffer(device.m_shared.gpuVertexBuffers, nameSlot);
}

bool GFXDevice::Detail::CreateIndexBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t /*indexSize*/,
                                             uint32_t byteSize, uint32_t usage) {
    return CreateListedBuffer(device, device.m_shared.gpuIndexBuffers, GL_ELEMENT_ARRAY_BUFFER_ARB,
                              device.m_caps.staticIndexBufferObjects, device.m_caps.dynamicIndexBufferObjects, nameSlot,
                              byteSize, usage);
}

bool GFXDevice::Detail::UpdateIndexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                             uint32_t lockFlags) {
    if (!HasBufferEntryPoints()) return false;
    return UpdateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, name, byteOffset, byteCount, data, lockFlags);
}

void GFXDevice::Detail::DestroyIndexBuffer_GL(GFXDevice& device, uint32_t* nameSlot) {
    DeleteListedBuffer(device.m_shared.gpuIndexBuffers, nameSlot);
}

// --- Depth render buffers ---

bool GFXDevice::Detail::CreateRenderBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                              uint32_t height) {
    GLenum internalFormat;
    switch (format) {
        case kGFXTextureFormatDepth32: internalFormat = GL_DEPTH_COMPONENT32; break;
        case kGFXTextureFormatDepth24: internalFormat = GL_DEPTH_COMPONENT24; break;
        case kGFXTextureFormatDepth16: internalFormat = GL_DEPTH_COMPONENT16; break;
        default: return false;
    }
    if (nameSlot == nullptr || !device.m_caps.hasFramebufferObjects || g_gl.glGenRenderbuffersEXT == nullptr)
        return false;
    g_gl.glGenRenderbuffersEXT(1, nameSlot);
    if (*nameSlot == 0) return false;
    g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, *nameSlot);
    g_gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, static_cast<GLsizei>(width),
                                  static_cast<GLsizei>(height));
    g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    device.m_shared.gpuRenderBuffers.AddUnique(*nameSlot);
    return true;
}

void GFXDevice::Detail::DestroyRenderBuffer_GL(GFXDevice& device, uint32_t* nameSlot) {
    if (nameSlot == nullptr || *nameSlot == 0 || !device.m_caps.hasFramebufferObjects) return;
    if (g_gl.glDeleteRenderbuffersEXT == nullptr) return;
    g_gl.glDeleteRenderbuffersEXT(1, nameSlot);
    RemoveGPUName(device.m_shared.gpuRenderBuffers, *nameSlot);
    *nameSlot = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
