// A texture resource: its pixel format, usage and size, and the GPU names the graphic device hands out for it.
//
// This version carries what the graphic device reads of a texture (format, usage, size, GPU names) and answers
// whether its format has an alpha channel; reading texture files, converting, scaling and uploading pixels come
// with the texture's own loaders.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXTexture)) and placement new (memory category 25); the
// last Release destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

// Bits of a texture's state flags. The device's texture update reads the first: such a texture lives on the
// rectangle target.
enum GFXTextureState : uint8_t {
    kGFXTextureStateNonPowerOfTwo = 0x1,  // width or height is not a power of two
    kGFXTextureStateVolume        = 0x2,  // depth above 1
};

class GFXTexture : public Resource {
public:
    // An empty texture: format 0, static, 0 x 0, no GPU names.
    GFXTexture();
    ~GFXTexture() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // Files are read by the texture loaders; this version has none and answers false.
    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // --- Description ---
    // A texture format code (1 RGB8, 3 RGBA8, 5 BGRA8, 11..13 DXT1/3/5, 14..16 depth, ...).
    uint32_t GetFormat() const { return m_format; }
    GFXTextureUsage GetUsage() const { return m_usage; }
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    void SetDescription(uint32_t format, GFXTextureUsage usage, uint16_t width, uint16_t height);
    // True for the formats that hold an alpha channel (the alpha column of the format table).
    bool HasAlpha() const { return GetTextureFormatInfo(m_format).hasAlpha; }

    // --- GPU names, kept for the device's update and destroy operations (0: none) ---
    uint32_t* GetGPUNameSlot() { return &m_gpuName; }
    uint32_t* GetPixelUnpackBufferSlot() { return &m_pixelUnpackBuffer; }

private:
    uint32_t m_format;
    GFXTextureUsage m_usage;
    uint16_t m_width;
    uint16_t m_height;
    uint32_t m_gpuName;
    uint32_t m_pixelUnpackBuffer;
};

}  // namespace EngineCore
}  // namespace Nalvora
