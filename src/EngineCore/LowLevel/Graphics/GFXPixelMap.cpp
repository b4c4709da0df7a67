// The pixel map resource: its file, size and texture, locking and uploads, pixel access and the export to the
// download cache.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <algorithm>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Texture formats whose pixels are uploaded as B, G, R, A.
bool IsBGRAOrderFormat(uint32_t format) {
    // SetSize stores this answer in m_uploadAsBGRA, and UpdateTexture then swaps red and blue on
    // the way to the texture. Formats not listed receive the bytes in their stored order R, G, B,
    // A.
    switch (format) {
        case 2:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10: return true;
        default: return false;
    }
}

// Changes ASCII letters only and does not depend on the locale: 'J' is 74, and 74 - 65 + 97 gives
// 106, 'j'.
char LowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool GFXPixelMap::Create(Resource** out) {
    return CreateResourceOf<GFXPixelMap>(out, kMemoryTagTextures, "Not enough memory to allocate pixel map.");
}

// The texture starts as null and stays so without a factory; SetSize and Lock then return false.
// The zeroed dirty rectangle counts as empty, so there is nothing to upload until SetSize has made
// pixels.
GFXPixelMap::GFXPixelMap()
    : Resource(kResourceTypePixelMap),
      m_reserved(0),
      m_width(0),
      m_height(0),
      m_texture(nullptr),
      m_dirtyMinX(0),
      m_dirtyMinY(0),
      m_dirtyMaxX(0),
      m_dirtyMaxY(0),
      m_penMode(kPenModeSolid),
      m_fillMode(kFillModeNone),
      m_blendMode(kBlendModeDecal),
      m_locked(false),
      m_uploadAsBGRA(false),
      m_penColor(0xFFFFFFFFu),
      m_fillColor(0xFFFFFFFFu) {
    SetFlag(kResourceFlagSaveable, true);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr) {
        // The factory's reference becomes the map's.
        m_texture = static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture));
    }
}

GFXPixelMap::~GFXPixelMap() {
    // This is the lock of the resource itself, separate from m_locked, which guards pixel writes
    // between Lock and Unlock.
    SetLocked(true);
    SetTexture(nullptr);
    SetLocked(false);
}

// The new texture is retained before the old one is released. The map's size and pixels do not
// follow the texture: if the sizes differ, TextureMatches makes Lock and UpdateTexture refuse.
void GFXPixelMap::SetTexture(GFXTexture* texture) {
    if (texture == m_texture) return;
    if (texture != nullptr) texture->AddRef();
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
}

// --- File ---

bool GFXPixelMap::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    // Read into locals so that a file that ends early leaves the map's present values unchanged.
    uint32_t reserved = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    file.ReadUInt32(reserved).ReadUInt16(width).ReadUInt16(height);
    const bool complete = !file.HasReadFailed();
    file.Close();
    if (!complete) {
        Log::WarningF(kLogCategoryLoadSave, "Pixel map '%s' : the file ends before its size",
                      PrintableText(GetName()).GetBuffer());
        SetLocked(false);
        return false;
    }
    // The members take the file's size before SetSize runs, because SetSize leaves them alone when
    // the texture cannot be made. When it succeeds it stores the size again, reduced to the
    // device's limit if needed.
    m_reserved = reserved;
    m_width = width;
    m_height = height;
    // A texture that cannot be made leaves the file's size without pixels: nothing can be written.
    SetSize(width, height);
    SetLocked(false);
    SetModified(false);
    return true;
}

bool GFXPixelMap::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    // The picture itself is not written; a loaded map gets its pixels from SetSize, not from the
    // file.
    file.WriteUInt32(m_reserved).WriteUInt16(m_width).WriteUInt16(m_height);
    return EndSave(file);
}

// --- Size and texture ---

bool GFXPixelMap::SetSize(uint16_t width, uint16_t height) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    if (device != nullptr) {
        // The cap of 0xFFFF keeps the limit within the 16-bit sides. With a limit of 4096, a width
        // of 5000 becomes 4096. Without a device the sides are used as given.
        const uint32_t limit = std::min<uint32_t>(device->GetCaps().maxTextureSize, 0xFFFFu);
        if (width >= limit) width = static_cast<uint16_t>(limit);
        if (height >= limit) height = static_cast<uint16_t>(limit);
    }
    if (m_texture == nullptr) return false;
    // The cast makes the product unsigned 32-bit; two 16-bit values would otherwise multiply as
    // signed int and could overflow. The largest case, 65535 x 65535 = 4294836225, still fits.
    const uint32_t count = static_cast<uint32_t>(width) * height;
    // Format 0 marks a texture that has no storage yet, such as the temporary one from the
    // constructor.
    const bool textureFits =
        m_texture->GetFormat() != 0 && m_texture->GetWidth() == width && m_texture->GetHeight() == height;
    // When nothing needs to change, the pixels, the dirty rectangle and a held lock are all kept.
    // A count of 0 does not take this way out.
    if (textureFits && m_width == width && m_height == height && m_pixels.GetCount() == count && count != 0) {
        return true;
    }
    // The texture is made before any member changes, so a failure here leaves the old size and
    // pixels in place. A texture that already fits is reused.
    if (!textureFits && !m_texture->Create(width, height, 1, kGFXTextureUsageDynamic, 0, 0, nullptr, 0, 1)) {
        return false;
    }
    m_width = width;
    m_height = height;
    // A resize ends a write lock, since the pixels it was taken for are replaced; the caller must
    // lock again before writing.
    m_locked = false;
    if (!ResizeArray(m_pixels, count)) {
        Log::WarningF(kLogCategoryNone, "Not enough memory for the %u x %u pixels of pixel map '%s'", width, height,
                      PrintableText(GetName()).GetBuffer());
        // The new size stays but without pixels, so HasStorage is false and pixel reads and writes
        // are refused.
        m_pixels.Clear();
        return false;
    }
    // ResizeArray leaves the contents unset, so each pixel is cleared to transparent black.
    for (uint32_t& pixel : m_pixels) pixel = 0;
    // Must come after the new width and height are stored, since the rectangle is built from them.
    MarkAllDirty();
    // Asked only now because the format is known for certain once the texture has storage.
    m_uploadAsBGRA = IsBGRAOrderFormat(m_texture->GetFormat());
    return true;
}

// Compares the count with the size because the two can disagree after a failed allocation. A 640 x
// 480 map needs exactly 307200 pixels; a side of 0 counts as no storage.
bool GFXPixelMap::HasStorage() const {
    return m_width != 0 && m_height != 0 && m_pixels.GetCount() == static_cast<uint32_t>(m_width) * m_height;
}

// The shared condition for locking, uploading and encoding. An upload sends the map's full width
// and height, so the texture must have exactly that size.
bool GFXPixelMap::TextureMatches() const {
    return m_texture != nullptr && m_texture->GetFormat() != 0 && m_texture->GetWidth() == m_width &&
           m_texture->GetHeight() == m_height && HasStorage();
}

const uint8_t* GFXPixelMap::GetPixels() const {
    return m_pixels.IsEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(m_pixels.GetItems());
}

// Makes no range check: callers test the coordinates and HasStorage first. The index counts whole
// pixels, so in a map 100 wide (5, 2) is pixel 205, at byte 820.
uint8_t* GFXPixelMap::PixelAt(uint32_t x, uint32_t y) {
    return reinterpret_cast<uint8_t*>(m_pixels.GetItems() + static_cast<size_t>(y) * m_width + x);
}

// --- Locking and uploads ---

bool GFXPixelMap::Lock() {
    if (!TextureMatches()) return false;
    m_locked = true;
    return true;
}

// The changes are kept even without an upload: the dirty rectangle stays, and a later upload sends
// them.
void GFXPixelMap::Unlock(bool upload) {
    if (!m_locked) return;
    if (upload) UpdateTexture();
    m_locked = false;
}

void GFXPixelMap::UpdateTexture() {
    if (!TextureMatches()) return;
    // The rectangle only decides whether to upload, not which part. Returning early avoids sending
    // an unchanged picture.
    if (m_dirtyMaxX <= m_dirtyMinX && m_dirtyMaxY <= m_dirtyMinY) return;
    const uint32_t count = m_pixels.GetCount();
    const uint32_t* source = m_pixels.GetItems();
    if (m_uploadAsBGRA) {
        // The swap goes into a second array so that m_pixels keeps its R, G, B, A order for reads
        // and further writes. If that array cannot be had, the rectangle stays dirty and a later
        // call tries again.
        if (!ResizeArray(m_workPixels, count)) return;
        const uint8_t* from = reinterpret_cast<const uint8_t*>(m_pixels.GetItems());
        uint8_t* to = reinterpret_cast<uint8_t*>(m_workPixels.GetItems());
        for (uint32_t i = 0; i < count; ++i, from += 4, to += 4) {
            // Red and blue change places, green and alpha stay: bytes 10, 20, 30, 255 become 30,
            // 20, 10, 255.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
        source = m_workPixels.GetItems();
    }
    m_texture->Upload(source, 0, 0, 0, m_width, m_height, 1, 1);
    // Empty is stored inverted, with the minimum at the far edge and the maximum at 0, so the next
    // GrowDirty takes over its box exactly. In a 64 x 32 map this is (64, 32)-(0, 0), and a write
    // at (5, 7) makes it (5, 7)-(6, 8).
    m_dirtyMinX = m_width;
    m_dirtyMinY = m_height;
    m_dirtyMaxX = 0;
    m_dirtyMaxY = 0;
}

void GFXPixelMap::GetDirtyRect(uint16_t& minX, uint16_t& minY, uint16_t& maxX, uint16_t& maxY) const {
    minX = m_dirtyMinX;
    minY = m_dirtyMinY;
    maxX = m_dirtyMaxX;
    maxY = m_dirtyMaxY;
}

void GFXPixelMap::MarkAllDirty() {
    m_dirtyMinX = 0;
    m_dirtyMinY = 0;
    m_dirtyMaxX = m_width;
    m_dirtyMaxY = m_height;
}

void GFXPixelMap::GrowDirty(uint32_t minX, uint32_t minY, uint32_t maxX, uint32_t maxY) {
    // The box is inside the picture, whose sides fit 16 bits.
    m_dirtyMinX = static_cast<uint16_t>(std::min<uint32_t>(m_dirtyMinX, minX));
    m_dirtyMinY = static_cast<uint16_t>(std::min<uint32_t>(m_dirtyMinY, minY));
    // The incoming corner is inclusive and the stored maximum exclusive, hence the + 1. The
    // largest column is 65534, so the result still fits 16 bits.
    m_dirtyMaxX = static_cast<uint16_t>(std::max<uint32_t>(m_dirtyMaxX, maxX + 1));
    m_dirtyMaxY = static_cast<uint16_t>(std::max<uint32_t>(m_dirtyMaxY, maxY + 1));
}

// --- Pixels ---

void GFXPixelMap::SetPixel(uint16_t x, uint16_t y, uint32_t rgba) {
    // Writes outside a lock or outside the picture are dropped silently, before the dirty
    // rectangle is touched.
    if (!m_locked || !HasStorage() || x >= m_width || y >= m_height) return;
    GrowDirty(x, y, x, y);
    uint8_t* pixel = PixelAt(x, y);
    // Shifts fix the byte order whatever the processor's own order is: 0xFF800040 is stored as FF,
    // 80, 00, 40. GetPixel puts the bytes together in the same way.
    pixel[0] = static_cast<uint8_t>(rgba >> 24);
    pixel[1] = static_cast<uint8_t>(rgba >> 16);
    pixel[2] = static_cast<uint8_t>(rgba >> 8);
    pixel[3] = static_cast<uint8_t>(rgba);
}

uint32_t GFXPixelMap::GetPixel(uint16_t x, uint16_t y) const {
    // The 0 returned for a refused read is also the value of a transparent black pixel, so a
    // caller that must tell them apart has to check the coordinates itself.
    if (!HasStorage() || x >= m_width || y >= m_height) return 0;
    const uint8_t* pixel = reinterpret_cast<const uint8_t*>(m_pixels.GetItems() + static_cast<size_t>(y) * m_width + x);
    return (uint32_t(pixel[0]) << 24) | (uint32_t(pixel[1]) << 16) | (uint32_t(pixel[2]) << 8) | pixel[3];
}

void GFXPixelMap::SetPixels(const void* source) {
    if (!m_locked || source == nullptr || !HasStorage()) return;
    MarkAllDirty();
    // The source must hold at least four bytes for each stored pixel; for 64 x 32 that is 8192
    // bytes. Its length cannot be checked here.
    MemoryCopy(m_pixels.GetItems(), source, static_cast<size_t>(m_pixels.GetCount()) * sizeof(uint32_t));
}

void GFXPixelMap::CopyPixels(const void* source, uint16_t sourceWidth, uint16_t sourceHeight) {
    if (!m_locked || source == nullptr || !HasStorage()) return;
    // Clipping to the smaller size keeps the copy inside the map; pixels beyond the copied area
    // keep their values.
    const uint32_t width = std::min(sourceWidth, m_width);
    const uint32_t height = std::min(sourceHeight, m_height);
    if (width == 0 || height == 0) return;
    // The rectangle is replaced by the copied box, not grown. Earlier changes still reach the
    // texture, because an upload sends the whole picture.
    m_dirtyMinX = 0;
    m_dirtyMinY = 0;
    m_dirtyMaxX = static_cast<uint16_t>(width);
    m_dirtyMaxY = static_cast<uint16_t>(height);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    // At full width the rows lie back to back in the map, so one copy covers them. A narrower copy
    // must go row by row, as the map's rows start m_width pixels apart.
    if (width == m_width) {
        MemoryCopy(m_pixels.GetItems(), from, static_cast<size_t>(width) * height * 4);
        return;
    }
    for (uint32_t row = 0; row < height; ++row) {
        MemoryCopy(PixelAt(0, row), from + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
    }
}

// --- Export ---

bool GFXPixelMap::SaveToTexture(const String& name) {
    // The name becomes a path in the download cache, so it is checked before anything is encoded
    // or written.
    if (!FileUtils::IsSafeRelativePath(name, "Pixel map")) return false;
    const uint32_t length = name.GetLength();
    const char* text = name.GetBuffer();
    // Only a dot followed by three characters counts as an extension. "sky.JPG" gives "jpg", while
    // "a.jpeg" has no dot in that place and is written as "a.jpeg.tga". "sky.png" does have one
    // and is refused below.
    const bool hasExtension = length >= 4 && text[length - 4] == '.';
    char extension[4] = {'t', 'g', 'a', '\0'};
    if (hasExtension) {
        for (uint32_t i = 0; i < 3; ++i) extension[i] = LowerCase(text[length - 3 + i]);
    }
    Buffer encoded;
    bool ok;
    if (String(extension).EqualsText("tga")) {
        ok = EncodeToTGA(encoded);
    } else if (String(extension).EqualsText("jpg")) {
        ok = EncodeToJPG(encoded);
    } else {
        return false;
    }
    if (!ok) return false;

    // The file keeps its extension as the caller spelled it, while the texture resource is looked
    // up without one.
    String fileName = name;
    String textureName = name;
    if (hasExtension) {
        textureName = name.Left(length - 4);
    } else {
        fileName += ".tga";
    }
    Kernel* kernel = Kernel::GetInstance();
    // The file has to be in the cache before the reload below.
    if (!kernel->CacheWriteFile(fileName, encoded)) return false;

    ResourceFactory* factory = kernel->GetResourceFactory();
    // Only a texture that is already loaded is refreshed; the export does not bring a new one into
    // memory. GetResource adds a reference, which is released after the reload.
    if (factory != nullptr && factory->IsResourceLoaded(kResourceTypeTexture, textureName)) {
        Resource* texture = factory->GetResource(kResourceTypeTexture, textureName);
        if (texture != nullptr) {
            texture->LoadAndNotify();
            texture->Release();
        }
    }
    return true;
}

// Encodes the stored pixels, not the texture's contents, so changes not yet uploaded are included.
bool GFXPixelMap::EncodeToTGA(Buffer& out) {
    if (!TextureMatches()) return false;
    m_locked = true;
    // The output buffer gets 6 bytes per pixel plus 128, which is 60128 for 100 x 100. The sum is
    // taken in 64 bits so that a size beyond 32 bits is refused below instead of wrapping.
    const uint64_t capacity = static_cast<uint64_t>(m_width) * m_height * 6 + 128;
    uint8_t* block = nullptr;
    bool encoded = false;
    if (capacity <= 0xFFFFFFFFu &&
        AllocateSizedBlock(&block, static_cast<uint32_t>(capacity), false, __FILE__, __LINE__, kMemoryTagTextures)) {
        // Goes in as the block's capacity and comes back as the encoded length, which is what
        // AddData appends.
        uint32_t byteCount = static_cast<uint32_t>(capacity);
        encoded = ImageUtils::EncodeTGA(m_width, m_height, 4, GetPixels(), block, byteCount, true, false) &&
                  out.AddData(byteCount, block);
    }
    // Reached on success and failure alike, so the map does not stay locked, and a lock the caller
    // held ends here too.
    Unlock(true);
    FreeSizedBlock(&block, false);
    return encoded;
}

bool GFXPixelMap::EncodeToJPG(Buffer& out) {
    if (!TextureMatches()) return false;
    m_locked = true;
    // JPEG has no alpha channel, so the pixels are first converted to three bytes each: 30000
    // bytes for 100 x 100.
    const uint64_t rgbBytes = static_cast<uint64_t>(m_width) * m_height * 3;
    // Small pictures encode to more bytes than their pixels take: the output holds the encoder's bound.
    const uint64_t capacity = std::max(rgbBytes, ImageUtils::GetJPGEncodeBound(m_width, m_height));
    uint8_t* rgb = nullptr;
    uint8_t* block = nullptr;
    bool encoded = false;
    // The capacity is never below rgbBytes, so this one test covers both casts. The chain stops at
    // the first step that fails, and a block not reached stays null.
    if (capacity <= 0xFFFFFFFFu &&
        AllocateSizedBlock(&rgb, static_cast<uint32_t>(rgbBytes), false, __FILE__, __LINE__, kMemoryTagTextures) &&
        ImageUtils::ConvertPixels(m_width, m_height, GetPixels(), ImageUtils::kPixelFormatRGBA8, rgb,
                                  ImageUtils::kPixelFormatRGB8) &&
        AllocateSizedBlock(&block, static_cast<uint32_t>(capacity), false, __FILE__, __LINE__, kMemoryTagTextures)) {
        uint32_t byteCount = static_cast<uint32_t>(capacity);
        // The converted copy is encoded at quality 90; the map's own pixels are not altered.
        encoded = ImageUtils::EncodeJPG(m_width, m_height, 3, rgb, block, byteCount, 90) &&
                  out.AddData(byteCount, block);
    }
    Unlock(true);
    // Both blocks are scratch for this call: the result has already been copied into the caller's
    // buffer.
    FreeSizedBlock(&rgb, false);
    FreeSizedBlock(&block, false);
    return encoded;
}

}  // namespace EngineCore
}  // namespace Nalvora
