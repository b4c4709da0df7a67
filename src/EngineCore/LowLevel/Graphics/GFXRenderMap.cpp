// The render map: its file, its textures and its frame buffer object.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <algorithm>
#include <new>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

// Manages an off-screen render target whose desired size comes from a file and whose real size
// follows the size passed to Resize. Load fills only the flags and desired dimensions; Resize then
// builds the colour texture and, where the device supports it, a depth texture and a frame buffer
// object joining the two. The map holds a reference to each texture and owns the frame buffer
// handle, where 0 means none. Teardown takes the frame buffer object before the textures it was
// built from.
bool GFXRenderMap::Create(Resource** out) {
    if (!CreateResourceOf<GFXRenderMap>(out, kMemoryTagTextures, "Not enough memory to allocate render map.")) {
        return false;
    }
    (*out)->SetFlag(kResourceFlagSaveable, true);
    return true;
}

// The colour texture starts as an empty temporary resource, or null when there is no factory. Its
// storage is created in Resize.
GFXRenderMap::GFXRenderMap() : Resource(kResourceTypeRenderMap), m_colorTexture(NewTexture()) {}

GFXRenderMap::~GFXRenderMap() {
    // The frame buffer object refers to both textures, so it goes before they are released.
    DestroyFBO();
    ReleaseTexture(m_colorTexture);
    ReleaseTexture(m_depthTexture);
}

GFXTexture* GFXRenderMap::NewTexture() {
    ResourceFactory* factory = GetResourceFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture))
                              : nullptr;
}

// Takes the slot by reference and nulls it, so a second call on the same slot does nothing.
void GFXRenderMap::ReleaseTexture(GFXTexture*& slot) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

void GFXRenderMap::SetColorTexture(GFXTexture* texture) {
    if (texture == m_colorTexture) return;
    // Retained before the old texture is released; null is accepted and leaves the map without a
    // colour texture.
    if (texture != nullptr) texture->AddRef();
    ReleaseTexture(m_colorTexture);
    m_colorTexture = texture;
}

void GFXRenderMap::DestroyFBO() {
    if (m_fbo == 0) return;
    GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device != nullptr) device->DestroyFBO(&m_fbo);
    // The handle is cleared even without a device, so it is never passed on for destruction later.
    m_fbo = 0;
}

// --- File ---

bool GFXRenderMap::ReadBody(File& file) {
    // The values go through locals so that a file that ends early leaves the flags and the desired
    // size untouched.
    uint32_t flags = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    file.ReadUInt32(flags).ReadUInt16(width).ReadUInt16(height);
    if (file.HasReadFailed()) return false;
    m_flags = flags;
    m_desiredWidth = width;
    m_desiredHeight = height;
    return true;
}

bool GFXRenderMap::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    const bool complete = ReadBody(file);
    file.Close();
    // Unlocked before the result is judged, so the failure path does not leave the map locked.
    SetLocked(false);
    if (!complete) {
        Log::WarningF(kLogCategoryLoadSave, "Render map '%s' : the file ends before its size",
                      PrintableText(GetName()).GetBuffer());
        return false;
    }
    SetModified(false);
    return true;
}

bool GFXRenderMap::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    // The same order and widths as ReadBody expects: 32-bit flags, then 16-bit width and height.
    file.WriteUInt32(m_flags).WriteUInt16(m_desiredWidth).WriteUInt16(m_desiredHeight);
    return EndSave(file);
}

// --- Size ---

uint16_t GFXRenderMap::FloorPowerOfTwo(uint16_t v) {
    // Handles 0 as well as 1, so the result is at least 1. Elsewhere 700 gives 512. Comparing with
    // v / 2 keeps the doubling within 16 bits: for 65535 the loop stops at 32768.
    if (v <= 1) return 1;
    uint16_t power = 1;
    while (power <= v / 2) power = static_cast<uint16_t>(power * 2);
    return power;
}

bool GFXRenderMap::Resize(uint16_t width, uint16_t height) {
    // The passed size is rounded down and the desired size is the ceiling: 1280x720 with 1024x1024
    // desired gives 1024x512. The desired value itself is not rounded, so 600 stays 600 when the
    // width is 1024.
    const uint16_t targetWidth = std::min(m_desiredWidth, FloorPowerOfTwo(width));
    const uint16_t targetHeight = std::min(m_desiredHeight, FloorPowerOfTwo(height));
    // A missing colour texture counts as 0x0, so it does not match a real target size and gets
    // built.
    const uint16_t currentWidth = m_colorTexture != nullptr ? m_colorTexture->GetWidth() : 0;
    const uint16_t currentHeight = m_colorTexture != nullptr ? m_colorTexture->GetHeight() : 0;
    // Repeated calls with an unchanged result keep the existing texture and its contents.
    if (currentWidth == targetWidth && currentHeight == targetHeight) return true;

    // The handle is 0 from here on, so each early return below leaves the map without a frame
    // buffer object rather than with one tied to a released texture.
    DestroyFBO();
    ReleaseTexture(m_colorTexture);
    m_colorTexture = NewTexture();
    if (m_colorTexture == nullptr) return false;
    if (!m_colorTexture->Create(targetWidth, targetHeight, 1, kGFXTextureUsageRenderTarget, 0, 0, nullptr, 0, 1)) {
        return false;
    }
    Log::MessageF(kLogCategoryRendering, "Resized RenderMap '%s' : %dx%d (desired : %dx%d)",
                  PrintableText(GetName()).GetBuffer(), targetWidth, targetHeight, m_desiredWidth, m_desiredHeight);

    GFXDevice* device = KernelServices::GetGraphicDevice();
    // Without frame buffer support the colour texture alone is the result, and that counts as
    // success.
    if (device == nullptr || !device->GetCaps().hasFramebufferObjects) return true;
    ReleaseTexture(m_depthTexture);
    m_depthTexture = NewTexture();
    // Where the device has no depth textures, the depth storage is requested as a render buffer
    // instead.
    const uint8_t depthUsage = device->GetCaps().hasDepthTextures ? kGFXTextureUsageRenderTarget
                                                                  : kGFXTextureUsageRenderBuffer;
    if (m_depthTexture == nullptr || !m_depthTexture->CreateDepth24(targetWidth, targetHeight, 1, depthUsage, 0, 0)) {
        ReleaseTexture(m_depthTexture);
        Log::Warning(kLogCategoryRendering, "Could not create RenderMap depth texture");
        // True means that the colour texture has the new size, not that a frame buffer object
        // exists; losing depth costs a warning only.
        return true;
    }
    if (!device->CreateFBO(m_colorTexture, m_depthTexture, nullptr, &m_fbo)) {
        // The depth texture was made for this object, so it is given up with it, while the colour
        // texture stays.
        ReleaseTexture(m_depthTexture);
        m_fbo = 0;
        Log::Warning(kLogCategoryRendering, "Could not create RenderMap RTT object");
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
