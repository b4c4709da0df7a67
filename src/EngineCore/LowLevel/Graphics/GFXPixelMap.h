// A pixel map: a picture that scripts and plug-ins write into on the processor, pixel by pixel or with a pen, a
// fill, brushes and filters, and that the HUD, the materials and the scenes show through the texture it owns.
//
// Pixels are four bytes R, G, B, A in memory, row by row from the top row (index y × width + x). A packed colour
// (SetPixel, the pen and fill colours, GetPixel) is r << 24 | g << 16 | b << 8 | a. Writes, draws and filters act
// only between Lock and Unlock; each grows the dirty rectangle, and an unlock with upload sends the whole picture
// to the texture when that rectangle is not empty. Every access is bounded by the stored pixels: outside the
// picture, or without storage (a texture that could not be made), a write does nothing and a read gives 0.
//
// The file ("pmp", version 1) stores only a reserved word and the size; the pixels, drawing state and brushes
// live at run time.
//
// Memory contract: made with Memory::New<GFXPixelMap> under kMemoryTagTextures
// (Create); the last Release destroys it and releases its texture. The pixel, work, kernel and brush arrays grow
// under kMemoryTagNone, each by exactly the size it needs; encoders and brush files use sized blocks
// (kMemoryTagTextures) freed before they return. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Buffer;
class GFXTexture;

class GFXPixelMap : public Resource {
public:
    // A small picture in the pixel map's own layout; its origin is the pixel that lands on a drawn point.
    struct Brush {
        uint16_t width = 0;
        uint16_t height = 0;
        uint16_t originX = 0;
        uint16_t originY = 0;
        Array<uint32_t> pixels;  // width × height pixels, bytes R, G, B, A
    };
    typedef StringHashTable<Brush> BrushTable;

    enum PenMode : uint8_t { kPenModeNone = 0, kPenModeSolid = 1, kPenModeBrush = 2 };
    enum FillMode : uint8_t { kFillModeNone = 0, kFillModeSolid = 1, kFillModeBrush = 2 };
    // How a drawn colour s combines with the stored pixel d; values above 5 make every blended write do nothing.
    enum BlendMode : uint8_t {
        kBlendModeDecal = 0,          // d.rgb moves toward s.rgb by s.a / 255; d.a kept
        kBlendModeReplace = 1,        // d = s
        kBlendModeMultiply = 2,       // each channel MultiplyColors
        kBlendModeAdd = 3,            // each channel min(s + d, 255)
        kBlendModeDecalAddAlpha = 4,  // decal, then d.a = min(d.a + s.a, 255)
        kBlendModeDecalSubAlpha = 5,  // decal, then d.a = max(d.a - s.a, 0)
    };

    static constexpr uint8_t kFileVersion = 1;
    // Largest filter kernel, in bytes of weights.
    static constexpr uint64_t kMaxKernelBytes = 16u << 20;
    // Largest side of a brush read from a file.
    static constexpr uint32_t kMaxBrushFileSide = 4096;

    // The resource factory's creator for kind 24: "Not enough memory to allocate pixel map." when the heap refuses.
    static bool Create(Resource** out);
    // Size 0 × 0, no pixels, solid white pen, no fill, decal; a temporary texture without storage from the
    // factory (none without a factory).
    GFXPixelMap();
    ~GFXPixelMap() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }
    uint32_t GetMemorySize() const override { return sizeof(GFXPixelMap); }
    // Reads the reserved word and the size and gives the map that size (a texture and pixels, all dirty). A
    // file that ends inside its size is refused with "Pixel map '%s' : the file ends before its size".
    bool Load() override;
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    // Writes the header (version 1), the reserved word, the width and the height.
    bool Save(const String& targetPath) override;

    // --- Size, texture and pixels ---
    // Sides at or above the device's texture limit become the limit. Makes the texture (dynamic, the device's
    // 32-bit format) and width × height pixels, all dirty; true at once when all three already have that size.
    // False, with the size unchanged, when the texture cannot be made; false, without pixels, when they cannot.
    bool SetSize(uint16_t width, uint16_t height);
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    // The texture showing the pixels (retained; the previous one released).
    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return m_texture; }
    // The stored pixels (null when there are none) and their count.
    const uint8_t* GetPixels() const;
    uint32_t GetPixelCount() const { return m_pixels.GetCount(); }

    // True, and locked, when the texture has storage of exactly the map's size and every pixel is stored.
    // Locking again succeeds again (no count).
    bool Lock();
    bool IsWriteLocked() const { return m_locked; }
    // Uploads (with upload set) and unlocks; nothing when not locked.
    void Unlock(bool upload);
    // Sends the whole picture to the texture when the dirty rectangle is not empty (bytes B, G, R, A for the
    // texture formats of that order), then empties the rectangle.
    void UpdateTexture();
    // The area changed since the last upload: min inclusive, max exclusive.
    void GetDirtyRect(uint16_t& minX, uint16_t& minY, uint16_t& maxX, uint16_t& maxY) const;

    // Writes the packed colour at (x, y) while locked.
    void SetPixel(uint16_t x, uint16_t y, uint32_t rgba);
    // The packed colour of (x, y); needs no lock.
    uint32_t GetPixel(uint16_t x, uint16_t y) const;
    // Copies width × height pixels of the layout above from the source while locked (null copies nothing).
    void SetPixels(const void* source);
    // Copies min(sourceWidth, width) × min(sourceHeight, height) pixels, the source's rows packed at that width,
    // to the top-left corner while locked.
    void CopyPixels(const void* source, uint16_t sourceWidth, uint16_t sourceHeight);

    // --- Export ---
    // Writes the picture to the download cache as "name.tga" (no extension), "name.tga" or "name.jpg" (quality
    // 90; the extension's case is free) and reloads the loaded texture "name" from it. False for a name the
    // shared path check refuses, another extension, a map that cannot be locked and a failed encoding or write.
    // The map ends unlocked, after an upload.
    bool SaveToTexture(const String& name);
    // Append the picture as a run-length TGA / a JPEG to the buffer; false when the map cannot be locked or the
    // encoding fails. Both leave the map unlocked after an upload.
    bool EncodeToTGA(Buffer& out);
    bool EncodeToJPG(Buffer& out);

    // --- Brushes (no lock needed) ---
    // The brush of that name, made when new; its size becomes width × height (pixels not set) and its origin
    // (0, 0). Null when the table or the pixels cannot grow (a brush made here is then removed).
    Brush* GetOrCreateBrush(const String& name, uint16_t width, uint16_t height);
    // A brush of the pixels between the two corners, each side held inside the picture.
    bool CreateBrushFromRectangle(const String& name, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    // A brush of a texture file's picture: the texture's path with the extension dds, pvr, jpg or tga, the
    // first that opens. A name the shared path check refuses, a ".ddz" file (logged), a file that does not
    // decode, has other than 3 or 4 bytes per pixel or is over kMaxBrushFileSide a side make no brush.
    bool CreateBrushFromTexture(const String& brushName, const String& textureName);
    void DestroyBrush(const String& name);
    // Origin held inside the brush; nothing for a missing brush.
    void SetBrushOrigin(const String& name, uint16_t x, uint16_t y);
    uint32_t GetBrushCount() const { return m_brushes.GetCount(); }
    const Brush* FindBrush(const String& name) const;

    // --- Drawing state (no lock needed) ---
    void SetPenMode(uint8_t mode) { m_penMode = mode; }
    void SetFillMode(uint8_t mode) { m_fillMode = mode; }
    void SetBlendMode(uint8_t mode) { m_blendMode = mode; }
    void SetPenColor(uint32_t rgba) { m_penColor = rgba; }
    void SetFillColor(uint32_t rgba) { m_fillColor = rgba; }
    void SetPenBrush(const String& name) { m_penBrushName = name; }
    void SetFillBrush(const String& name) { m_fillBrushName = name; }
    uint8_t GetPenMode() const { return m_penMode; }
    uint8_t GetFillMode() const { return m_fillMode; }
    uint8_t GetBlendMode() const { return m_blendMode; }
    uint32_t GetPenColor() const { return m_penColor; }
    uint32_t GetFillColor() const { return m_fillColor; }

    // --- Drawing (while locked; coordinates beyond the picture are held at its last column and row) ---
    // A solid point takes the pen colour directly; a brush point stamps the pen brush with its origin there.
    void DrawPoint(uint16_t x, uint16_t y);
    // Both end points drawn, each pixel once (Bresenham), solid or stamped.
    void DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    // Filled by the fill mode, then outlined by the pen mode; the corners may come in any order.
    void DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);

    // --- Filters (while locked; samples outside the picture take the nearest edge pixel) ---
    void ApplySharpenFilter();
    void ApplyEdgeFilter();
    // A box blur of (2r + 1)² equal weights; radius 0 does nothing.
    void ApplyBlurFilter(uint16_t radius);
    // Convolves every channel with the (2r + 1)² weights, row by row. Nothing for a weight count that does not
    // match, or a kernel above kMaxKernelBytes. Marks the whole picture dirty.
    void ApplyConvolution(uint16_t radius, const Array<float>& weights);

private:
    // Gives the array exactly count items, contents not set, in one growth; false (count 0) when it cannot.
    template <typename T>
    static bool ResizeArray(Array<T>& array, uint32_t count) {
        array.RemoveAll(false, true);
        if (array.GetCapacity() < count) {
            array.FreeStorage();
            if (!array.Grow(count)) return false;
        }
        return array.AddEmpty(count, false) != Array<T>::kInvalidIndex;
    }

    bool HasStorage() const;
    bool TextureMatches() const;
    uint8_t* PixelAt(uint32_t x, uint32_t y);
    void MarkAllDirty();
    void GrowDirty(uint32_t minX, uint32_t minY, uint32_t maxX, uint32_t maxY);
    Brush* FindBrushByName(const String& name);
    // Reads a brush picture file, top row first, 3 or 4 bytes per pixel, into a sized block.
    bool ReadBrushFile(const String& path, uint8_t*& block, uint32_t& width, uint32_t& height,
                       uint32_t& bytesPerPixel);

    // Drawing steps: s is four bytes R, G, B, A.
    void BlendPixel(uint32_t index, const uint8_t* s);
    void BlendRow(uint32_t firstIndex, uint32_t count, const uint8_t* s);
    void StampBrush(int32_t x, int32_t y, const Brush& brush);
    void DrawSolidLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    void DrawBrushLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
    // Empties the kernel and gives it (2r + 1)² weights, not set; false, logged, above kMaxKernelBytes or when
    // the weights cannot be allocated.
    bool PrepareKernel(uint16_t radius);
    // A 3 x 3 kernel of the centre weight and eight others of -1, all over 2^divisorShift, in whole numbers (the
    // centre below 127); marks the whole picture dirty. Nothing when the scratch cannot be had.
    void ApplyRing(int32_t centre, uint32_t divisorShift);

    uint32_t m_reserved;
    uint16_t m_width;
    uint16_t m_height;
    GFXTexture* m_texture;
    Array<uint32_t> m_pixels;
    uint16_t m_dirtyMinX;
    uint16_t m_dirtyMinY;
    uint16_t m_dirtyMaxX;
    uint16_t m_dirtyMaxY;
    uint8_t m_penMode;
    uint8_t m_fillMode;
    uint8_t m_blendMode;
    bool m_locked;
    bool m_uploadAsBGRA;
    uint32_t m_penColor;
    uint32_t m_fillColor;
    String m_penBrushName;
    String m_fillBrushName;
    BrushTable m_brushes;
    Array<uint32_t> m_workPixels;
    Array<float> m_filterKernel;
};

}  // namespace EngineCore
}  // namespace Nalvora
