// The pixel map's brushes: made from a rectangle of its pixels or from a texture file, found by name.
#include <algorithm>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

// An empty name and an unknown one both give null, so callers need test just the pointer. The
// result points at the map's own entry rather than a copy, which is how GetOrCreateBrush and
// SetBrushOrigin change a stored brush.
GFXPixelMap::Brush* GFXPixelMap::FindBrushByName(const String& name) {
    uint32_t index = 0;
    if (name.IsEmpty() || !m_brushes.Find(name, index)) return nullptr;
    return &m_brushes.GetValueAt(index);
}

const GFXPixelMap::Brush* GFXPixelMap::FindBrush(const String& name) const {
    uint32_t index = 0;
    if (name.IsEmpty() || !m_brushes.Find(name, index)) return nullptr;
    return &m_brushes.GetValueAt(index);
}

// Gives back an entry ready to be filled: an existing brush of this name is reused and takes the
// new size, otherwise an empty one is added. The pixels are sized here but not drawn, so the
// caller must write all width * height of them.
GFXPixelMap::Brush* GFXPixelMap::GetOrCreateBrush(const String& name, uint16_t width, uint16_t height) {
    if (name.IsEmpty()) return nullptr;
    Brush* brush = FindBrushByName(name);
    const bool made = brush == nullptr;
    if (made) {
        if (!m_brushes.AddEmpty(name)) return nullptr;
        brush = FindBrushByName(name);
        if (brush == nullptr) return nullptr;
    }
    brush->width = width;
    brush->height = height;
    // The origin goes back to the top left pixel even for a reused brush, so SetBrushOrigin has to
    // be called after the brush is made, and again each time it is remade.
    brush->originX = 0;
    brush->originY = 0;
    brush->pixels.Clear();
    // The cast makes the product 32-bit unsigned. The largest one, 65535 * 65535 = 4294836225,
    // still fits.
    if (!ResizeArray(brush->pixels, static_cast<uint32_t>(width) * height)) {
        // A brush with fewer pixels than its size is not kept.
        m_brushes.Remove(name);
        return nullptr;
    }
    return brush;
}

// The two corners may come in any order and both belong to the rectangle. The brush is a snapshot:
// later drawing on the map does not change it.
bool GFXPixelMap::CreateBrushFromRectangle(const String& name, uint16_t x1, uint16_t y1, uint16_t x2,
                                           uint16_t y2) {
    if (name.IsEmpty() || !HasStorage()) return false;
    const uint32_t lastX = m_width - 1u;
    const uint32_t lastY = m_height - 1u;
    // Corners beyond the map are pulled to its last column or row. On a map 64 wide, x1 = 70 and
    // x2 = 10 give minX 10 and maxX 63, so a width of 54. A rectangle lying wholly outside still
    // yields a strip of the edge pixels, never an empty brush.
    const uint32_t minX = std::min<uint32_t>(std::min(x1, x2), lastX);
    const uint32_t maxX = std::min<uint32_t>(std::max(x1, x2), lastX);
    const uint32_t minY = std::min<uint32_t>(std::min(y1, y2), lastY);
    const uint32_t maxY = std::min<uint32_t>(std::max(y1, y2), lastY);
    const uint32_t width = maxX - minX + 1;
    const uint32_t height = maxY - minY + 1;
    Brush* brush = GetOrCreateBrush(name, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    if (brush == nullptr) return false;
    for (uint32_t j = 0; j < height; ++j) {
        // Copied row by row because the brush's rows are packed at its own width while the map's
        // rows lie m_width pixels apart.
        MemoryCopy(brush->pixels.GetItems() + j * width, PixelAt(minX, minY + j), width * sizeof(uint32_t));
    }
    return true;
}

// Expects a path ending in ".ddz" and tries the other formats in its place. On true the block
// holds the decoded pixels, top row first, and the caller must free it with FreeSizedBlock; on
// false the caller has nothing to free.
bool GFXPixelMap::ReadBrushFile(const String& path, uint8_t*& block, uint32_t& width, uint32_t& height,
                                uint32_t& bytesPerPixel) {
    block = nullptr;
    const uint32_t length = path.GetLength();
    File file;
    // The formats a brush is read from (tried after ".ddz"), in their brush rank order.
    const TextureFileFormatRow* kind = nullptr;
    // The first file that opens settles the format. If its content then proves unreadable the call
    // fails, without going on to the formats of later rank. Running out of rows means that no file
    // was found.
    for (uint32_t position = 0; kind == nullptr; ++position) {
        const TextureFileFormatRow* row = GetTextureFileFormatAt(&TextureFileFormatRow::brushRank, position);
        if (row == nullptr) return false;
        // Cuts off the three letters "ddz" but keeps the dot: "a/b.ddz" has 7 characters, so
        // "a/b." remains and the row's extension follows it.
        String candidate = path.Left(length - 3);
        candidate += row->extension;
        if (file.OpenForLoad(candidate.GetBuffer(), true)) kind = row;
    }

    // The data is the file's own buffer, so the file stays open until the decoder has finished
    // with it.
    const Buffer& content = file.GetConstBuffer();
    const uint8_t* data = content.GetData();
    const uint32_t size = content.GetSize();
    uint32_t format = 0;
    uint32_t mipCount = 0;
    bool known = false;
    if (kind->format == kTextureFileDDS) {
        known = ImageUtils::GetDDSInfo(data, size, width, height, bytesPerPixel, format, mipCount);
    } else if (kind->format == kTextureFilePVR) {
        known = ImageUtils::GetPVRInfo(data, size, width, height, bytesPerPixel, format, mipCount);
    } else if (kind->format == kTextureFileJPG) {
        known = ImageUtils::GetJPGInfo(data, size, width, height);
        // The JPG reader reports no pixel size, so it is set here for the checks and the
        // allocation below.
        bytesPerPixel = 3;
    } else {
        known = ImageUtils::GetTGAInfo(data, size, width, height, bytesPerPixel);
    }
    // The header's size is checked before it sizes an allocation.
    if (!known || width == 0 || height == 0 || width > kMaxBrushFileSide || height > kMaxBrushFileSide ||
        (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        file.Close();
        return false;
    }
    const uint32_t bytes = width * height * bytesPerPixel;
    if (!AllocateSizedBlock(&block, bytes, false, __FILE__, __LINE__, kMemoryTagTextures)) {
        file.Close();
        return false;
    }
    bool decoded;
    bool bottomRowFirst = false;
    if (kind->format == kTextureFileDDS) {
        decoded = ImageUtils::DecodeDDS(data, size, block);
    } else if (kind->format == kTextureFilePVR) {
        decoded = ImageUtils::DecodePVR(data, size, width, height, block);
    } else if (kind->format == kTextureFileJPG) {
        decoded = ImageUtils::DecodeJPG(data, size, width, height, block);
        bottomRowFirst = true;
    } else {
        decoded = ImageUtils::DecodeTGA(data, size, width, height, block);
        bottomRowFirst = true;
    }
    file.Close();
    // Brushes are top row first, as the pixel map is.
    if (decoded && bottomRowFirst) decoded = ImageUtils::FlipImage(width, height, bytesPerPixel, block, true);
    if (!decoded) {
        FreeSizedBlock(&block, false);
        return false;
    }
    return true;
}

bool GFXPixelMap::CreateBrushFromTexture(const String& brushName, const String& textureName) {
    if (brushName.IsEmpty() || textureName.IsEmpty()) return false;
    // Tested before the name becomes part of a path, so a refused name opens no file.
    if (!FileUtils::IsSafeRelativePath(textureName, "Pixel map brush")) return false;
    Kernel* kernel = Kernel::GetInstance();
    const ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr) return false;

    // Built as a texture's path: data root, the name's folder, the resources and texture folders, its file part.
    String path = kernel->GetHomePath();
    path += textureName.GetDirectory(false, true);
    path += factory->GetRootFolder();
    path += factory->GetTypeFolder(kResourceTypeTexture);
    path += textureName.GetFileName(false);
    path += ".ddz";
    {
        File compressed;
        // A ".ddz" file that opens ends the attempt, even if a readable format lies beside it.
        // ReadBrushFile is reached just when there is none.
        if (compressed.OpenForLoad(path.GetBuffer(), true)) {
            compressed.Close();
            Log::WarningF(kLogCategoryNone, "Could not open file '%s' : unhandled compression type",
                          PrintableText(path).GetBuffer());
            return false;
        }
    }

    uint8_t* block = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    if (!ReadBrushFile(path, block, width, height, bytesPerPixel)) return false;
    Brush* brush = GetOrCreateBrush(brushName, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    if (brush != nullptr) {
        uint8_t* pixels = reinterpret_cast<uint8_t*>(brush->pixels.GetItems());
        // Brush pixels take four bytes each. Three-byte images are widened by ConvertPixels,
        // four-byte ones already have the layout and are copied whole.
        if (bytesPerPixel == 3) {
            ImageUtils::ConvertPixels(width, height, block, ImageUtils::kPixelFormatRGB8, pixels,
                                      ImageUtils::kPixelFormatRGBA8);
        } else {
            MemoryCopy(pixels, block, static_cast<size_t>(width) * height * 4);
        }
    }
    // The decoded block is freed whether or not the brush could be made, since the brush has its
    // own copy.
    FreeSizedBlock(&block, false);
    return brush != nullptr;
}

void GFXPixelMap::DestroyBrush(const String& name) {
    if (!name.IsEmpty()) m_brushes.Remove(name);
}

// The origin is the brush pixel that StampBrush lays on the drawn point, and the offset of the
// pattern in a brush fill.
void GFXPixelMap::SetBrushOrigin(const String& name, uint16_t x, uint16_t y) {
    Brush* brush = FindBrushByName(name);
    // A side of 0 would turn the limit below into 65535, so brushes without pixels are left alone.
    if (brush == nullptr || brush->width == 0 || brush->height == 0) return;
    // Held inside the brush: for a width of 16, an x of 20 becomes 15.
    brush->originX = std::min<uint16_t>(x, brush->width - 1);
    brush->originY = std::min<uint16_t>(y, brush->height - 1);
}

}  // namespace EngineCore
}  // namespace Nalvora
