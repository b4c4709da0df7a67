// Dynamic fonts: the process-wide FreeType library, the face opened on the font data, glyph pages in textures,
// glyphs rendered on demand into their slots, page uploads, and the system font search.
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// One library serves the fonts of the whole process. It is null until OpenLibrary makes it on
// first need, and null again after ReleaseFreeType.
FT_Library g_library = nullptr;
// Counts the libraries made: a face opened on an earlier one was freed with it.
uint32_t g_libraryGeneration = 0;

FT_Library OpenLibrary() {
    if (g_library != nullptr) return g_library;
    if (FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return nullptr;
    }
    // The count moves only when a library was really made, so a face stamped with the current
    // count belongs to the live library.
    ++g_libraryGeneration;
    return g_library;
}

// The power of two nearest to a value from 1 up; a tie goes to the smaller one.
uint64_t NearestPowerOfTwo(uint64_t value) {
    uint64_t lower = 1;
    while (lower * 2 <= value) lower *= 2;
    // For 96 the distances to 64 and 128 are both 32, so the tie gives 64; for 100 they are 36 and
    // 28, which gives 128. A value of 0 would wrap the first subtraction, so callers replace it
    // beforehand.
    return (value - lower <= lower * 2 - value) ? lower : lower * 2;
}

// The gray value of pixel x of a bitmap row.
uint8_t BitmapPixel(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t x) {
    // Monochrome rows pack eight pixels per byte, leftmost in the highest bit: pixel 10 is in byte
    // 1 under mask 0x20.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    return row[x];
}

// FreeType's text for an error code, from the error list of its headers: the library may be built without the
// texts FT_Error_String answers with.
const char* FreeTypeErrorText(FT_Error error) {
#undef FTERRORS_H_
// With these macros the error header expands into a switch with one returning case per error. A
// code without a case drops out of the switch to the fallback text.
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERRORDEF(e, v, s) \
    case v:                  \
        return s;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return "unknown error";
}

// The glyphs a face is tried on for ink when it opens: .notdef and the first glyphs after it, which an empty glyph
// table leaves as blank as a broken one.
constexpr FT_Long kProbedGlyphCount = 256;

template <typename T>
T Clamp(float value, float low, float high) {
    // The limits are applied while the value is still a float, because converting a float outside
    // the range of T is undefined. The conversion then drops the fraction.
    return static_cast<T>(value < low ? low : (value > high ? high : value));
}

}  // namespace

// --- Library and face ---

void GFXFont::ReleaseFreeType() {
    // Freeing the library also frees the faces opened on it, while fonts still hold their
    // pointers. HasFace is what tells those stale pointers apart, so a face must not be used
    // without asking it.
    if (g_library == nullptr) return;
    FT_Done_FreeType(g_library);
    g_library = nullptr;
}

bool GFXFont::IsFreeTypeOpen() { return g_library != nullptr; }

void GFXFont::SetPageSize(uint16_t size) {
    // 0 becomes 2; 65535 would round up to 65536, past the field.
    const uint64_t nearest = size == 0 ? 2 : NearestPowerOfTwo(size);
    // A request of 50000 is nearer to 65536 than to 32768, so it ends at the 0x8000 cap. Requests
    // that round to the edge already set return below without a rebuild.
    const uint16_t edge = static_cast<uint16_t>(nearest > 0x8000 ? 0x8000 : nearest);
    if (edge == m_requestedPageSize) return;
    m_requestedPageSize = edge;
    if (m_kind == kKindDynamic) RebuildDynamicFont();
}

void GFXFont::ComputePageSize() {
    // The requested size comes from the file: a power of two, and no more than kMaxPageSize, before it sizes
    // the page pixels and textures.
    uint32_t size = static_cast<uint32_t>(NearestPowerOfTwo(m_requestedPageSize > 0 ? m_requestedPageSize : 1));
    if (size > kMaxPageSize) size = kMaxPageSize;
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    const uint32_t maxSize = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    // A device limit of 0 counts as unknown and is ignored. Each of these steps can only lower the
    // size, so their order doesn't let a later one undo an earlier one.
    if (maxSize != 0 && size >= maxSize) size = maxSize;
    const uint32_t limit = Kernel::GetInstance()->GetCurrentGameOption(kOptionMaxDynamicFontSize);
    if (limit != 0) {
        // The option is rounded like the request: 700 becomes 512. The check for 0 above both
        // means "no limit" and keeps 0 away from the rounding.
        const uint64_t edge = NearestPowerOfTwo(limit);
        if (size >= edge) size = static_cast<uint32_t>(edge);
    }
    m_pageSize = static_cast<uint16_t>(size);
}

bool GFXFont::HasFace() const {
    // The pointer and an open library aren't enough: after a release and a new start both are
    // non-null, though the face died with the old library. Only the generation shows that.
    return m_face != nullptr && g_library != nullptr && m_faceLibraryGeneration == g_libraryGeneration;
}

bool GFXFont::OpenFace() {
    // Map and page size are renewed even when the face is already open. The map holds slots of
    // pages, so its entries must not outlive a change of pages, and the ink check below needs the
    // new size.
    m_characterMap.Clear();
    ComputePageSize();
    if (HasFace()) return true;
    // A face whose library was released went with it.
    m_face = nullptr;
    if (m_fontData.IsEmpty()) return false;
    FT_Library library = OpenLibrary();
    if (library == nullptr) return false;
    FT_Face face = nullptr;
    const FT_Error error =
        FT_New_Memory_Face(library, m_fontData.GetData(), static_cast<FT_Long>(m_fontData.GetSize()), 0, &face);
    if (error != 0) {
        Log::WarningF(kLogCategoryLoadSave, "Font '%s' cannot be opened: %s (FreeType error 0x%02X)",
                      PrintableText(GetFontLabel()).GetBuffer(), FreeTypeErrorText(error),
                      static_cast<unsigned>(error));
        return false;
    }
    m_face = face;
    m_faceLibraryGeneration = g_libraryGeneration;
    // The face stays open either way: a font without ink still converts text, as blanks.
    CheckFaceDrawsGlyphs();
    return true;
}

// The result only reports whether something can be drawn; OpenFace ignores it, so the useful
// effect is the warning in the log. The search ends at the first glyph that has pixels.
bool GFXFont::CheckFaceDrawsGlyphs() {
    FT_Face face = m_face;
    // The em of one glyph slot, as RenderGlyph asks for it.
    const uint32_t cell = m_pageSize / 16u;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: a 512 page has cells
    // of 32 pixels, passed as 2048. Pages under 16 pixels have a cell of 0 and are reported as an
    // invalid size.
    const FT_Error error = cell == 0 ? FT_Err_Invalid_Pixel_Size : FT_Set_Char_Size(face, cell * 64, cell * 64, 72, 72);
    if (error == 0) {
        const FT_Long count = face->num_glyphs < kProbedGlyphCount ? face->num_glyphs : kProbedGlyphCount;
        for (FT_Long index = 0; index < count; ++index) {
            // A glyph that fails to load proves nothing about the others, so the search moves on.
            if (FT_Load_Glyph(face, static_cast<FT_UInt>(index), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const bool isDrawn = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
            if (bitmap.buffer != nullptr && bitmap.width > 0 && bitmap.rows > 0 && isDrawn) return true;
        }
        Log::WarningF(kLogCategoryLoadSave, "Font '%s' has no glyph to draw at %u pixels: its glyphs are empty",
                      PrintableText(GetFontLabel()).GetBuffer(), cell);
        return false;
    }
    // Faces of bitmaps only refuse a size none of their strikes has.
    Log::WarningF(kLogCategoryLoadSave, "Font '%s' has no glyph to draw at %u pixels: %s",
                  PrintableText(GetFontLabel()).GetBuffer(), cell, FreeTypeErrorText(error));
    return false;
}

const char* GFXFont::GetFontLabel() const {
    return m_fontDataPath.IsEmpty() ? GetName().GetBuffer() : m_fontDataPath.GetBuffer();
}

void GFXFont::CloseFace() {
    // A face of a released library is already freed, and freeing it again would corrupt memory; in
    // that case only the pointer is dropped.
    if (HasFace()) FT_Done_Face(m_face);
    m_face = nullptr;
}

bool GFXFont::ReadFontData(const char* path) {
    // The file goes into a local buffer first, so a failed read leaves the current face and font
    // data untouched. After a successful read the face is closed and OpenFace has to run before
    // glyphs can be drawn.
    Buffer data;
    if (!data.LoadFromFile(path) || data.IsEmpty()) {
        Log::WarningF(kLogCategoryLoadSave, "Font '%s' cannot be opened: the file is empty or cannot be read",
                      PrintableText(path).GetBuffer());
        return false;
    }
    // The face reads the font data in place: it closes before the data changes.
    CloseFace();
    m_fontData.Clear(false);
    m_fontDataPath = path;
    return m_fontData.AddData(data.GetSize(), data.GetData());
}

bool GFXFont::LoadFontFile(const String& path) {
    if (!ReadFontData(path.GetBuffer())) return false;
    // The old pages show glyphs of the previous font. They go only once the new data is in, and
    // before OpenFace empties the map that points into them.
    DestroyPages();
    return OpenFace();
}

// Success means only that the font data is filled; no face is opened here.
bool GFXFont::LoadSystemFont() {
    if ((m_fontFlags & kFlagUseSystemFont) == 0) return false;
    // The names between commas, trimmed, then the platform's default.
    const char* kBlanks = "\t\r\n ";
    const uint32_t length = m_systemFontNames.GetLength();
    const char* names = m_systemFontNames.GetBuffer();
    uint32_t start = 0;
    bool isDefaultTried = false;
    while (!isDefaultTried) {
        String name;
        // For "A, B" the first pass takes "A" and sets start to 2, the second takes "B" and sets
        // it to 5, past the length of 4, so the third uses the default. An empty list goes
        // straight to the default.
        if (start <= length && length > 0) {
            uint32_t end = start;
            while (end < length && names[end] != ',') ++end;
            name.AppendBytes(end - start, names + start);
            name.TrimLeft(kBlanks);
            name.TrimRight(kBlanks);
            start = end + 1;
            if (name.IsEmpty()) continue;
        } else {
            name = System::GetDefaultFontName();
            // Set before the search, so that the loop ends after the default name even when its
            // file is not found or not readable.
            isDefaultTried = true;
        }
        Log::MessageF(kLogCategoryLoadSave, "Searching for system font: '%s'", PrintableText(name).GetBuffer());
        String path;
        if (!System::FindFontFile(name, path)) continue;
        Log::MessageF(kLogCategoryLoadSave, "Trying to load system font: '%s'", PrintableText(path).GetBuffer());
        if (!ReadFontData(path.GetBuffer())) continue;
        Log::MessageF(kLogCategoryLoadSave, "Loaded system font: '%s'", PrintableText(path).GetBuffer());
        return true;
    }
    return false;
}

// --- Pages ---

void GFXFont::DestroyPages() {
    for (GlyphPage& page : m_pages) {
        if (page.texture != nullptr) page.texture->Release();
    }
    m_pages.Clear();
    // Numbering starts at 1 because PrepareDynamicGlyphs reads glyph index 0 as "no glyph yet".
    m_nextSlot = 1;
    m_isPageDirty = false;
}

void GFXFont::RemoveDynamicPage(uint8_t page) {
    if (page >= m_pages.GetCount()) return;
    if (m_pages[page].texture != nullptr) m_pages[page].texture->Release();
    m_pages.RemoveAt(page);
}

bool GFXFont::CreatePage() {
    // One pixel buffer is shared by the pages and holds only the newest. It is cleared below for
    // the new page, so the previous page must have been uploaded by then; AddDynamicGlyph does
    // that when it fills the last slot.
    const uint32_t bytes = static_cast<uint32_t>(m_pageSize) * m_pageSize * m_pageBytesPerPixel;
    if (m_pagePixels.GetSize() != bytes && !(m_pagePixels.Reserve(bytes) && m_pagePixels.SetDataSize(bytes))) {
        return false;
    }
    if (bytes > 0) std::memset(m_pagePixels.GetData(), 0, bytes);
    ResourceFactory* factory = GetResourceFactory();
    GFXTexture* texture =
        factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture)) : nullptr;
    if (texture == nullptr) return false;
    bool isCreated;
    switch (m_pageBytesPerPixel) {
        case 1:
            isCreated = texture->CreateA8(m_pageSize, m_pageSize, 1, 0, 0, 0, m_pagePixels.GetData(),
                                          kGFXTextureFormatA8, 1);
            break;
        case 2:
            isCreated = texture->CreateLA8(m_pageSize, m_pageSize, 1, 0, 0, 0, m_pagePixels.GetData(),
                                           kGFXTextureFormatL8A8, 1);
            break;
        default:
            isCreated = texture->Create(m_pageSize, m_pageSize, 1, 0, 0, 0, m_pagePixels.GetData(),
                                        kGFXTextureFormatRGBA8, 1);
            break;
    }
    if (!isCreated) {
        texture->Release();
        return false;
    }
    GlyphPage record;
    record.texture = texture;
    // Until a glyph is rendered, its slot counts as a full cell wide and high (255 is one cell)
    // with no offset.
    std::memset(record.widths, 255, sizeof(record.widths));
    std::memset(record.heights, 255, sizeof(record.heights));
    std::memset(record.offsetsX, 0, sizeof(record.offsetsX));
    std::memset(record.offsetsY, 0, sizeof(record.offsetsY));
    if (m_pages.Add(record) == Array<GlyphPage>::kInvalidIndex) {
        // No page record took the texture, so its reference is given back here.
        texture->Release();
        return false;
    }
    Log::MessageF(kLogCategoryLoadSave, "Created dynamic font page %d (%dx%dx%d)",
                  static_cast<int>(m_pages.GetCount() - 1), m_pageSize, m_pageSize, m_pageBytesPerPixel);
    return true;
}

// Draws one character into its cell of the page pixels and records its metrics as fractions of a
// cell. The texture is not touched; the dirty flag leaves that to UploadCurrentPage. On false the
// slot can be used again.
bool GFXFont::RenderGlyph(uint32_t codePoint, uint32_t pageIndex, uint8_t slot) {
    if (!HasFace() || pageIndex >= m_pages.GetCount()) return false;
    // A page is a grid of 16 by 16 cells, one for each of its 256 slots.
    const uint32_t cell = m_pageSize / 16;
    if (cell == 0) return false;
    FT_Face face = m_face;
    // One cell is one em.
    if (FT_Set_Char_Size(face, cell * 64, cell * 64, 72, 72) != 0) return false;
    // A character the face lacks doesn't fail here: FreeType loads glyph 0, the face's
    // missing-glyph shape, instead.
    if (FT_Load_Char(face, codePoint, FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_Glyph glyph = nullptr;
    // This is a separate copy that the method owns, so each exit from here on has to free it.
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return false;
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    // On success the outline glyph is freed and replaced by the bitmap glyph; on failure the
    // original remains and still needs freeing.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    GlyphPage& page = m_pages[pageIndex];
    if (bitmap.buffer == nullptr) {
        FT_Done_Glyph(glyph);
        // Only the space, the no-break space and the ideographic space may be blank. They get 127
        // of 255, about half a cell, as width. Other characters without pixels are refused and so
        // stay unmapped.
        if (codePoint != 32 && codePoint != 160 && codePoint != 0x3000) return false;
        page.widths[slot] = 127;
        page.heights[slot] = 0;
        page.offsetsX[slot] = 0;
        page.offsetsY[slot] = 0;
        return true;
    }

    // Gray bitmaps hold a byte per pixel, monochrome ones (bitmap fonts) a bit; other kinds are not drawn.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        FT_Done_Glyph(glyph);
        return false;
    }
    const int32_t left = bitmapGlyph->left;
    // A positive left bearing is drawn into the cell as empty columns; a negative one can't be,
    // and goes into offsetsX below.
    const uint32_t inset = left > 0 ? static_cast<uint32_t>(left) : 0;
    const uint32_t rows = bitmap.rows < cell ? bitmap.rows : cell;
    // Columns past the cell's right edge are clipped.
    const uint32_t columns = inset >= cell ? 0 : (bitmap.width < cell - inset ? bitmap.width : cell - inset);
    const uint32_t bytesPerPixel = m_pageBytesPerPixel;
    const uint32_t pitch = static_cast<uint32_t>(m_pageSize) * bytesPerPixel;
    // Slot rows count from the far end of the buffer: with 16-pixel cells, slot 33 starts at row
    // (15 - 2) * 16 = 208 and column 16, plus the inset.
    const uint32_t firstRow = (15 - slot / 16u) * cell;
    const uint32_t firstColumn = (slot % 16u) * cell + inset;
    uint8_t* pixels = m_pagePixels.GetData();
    uint32_t inkHeight = 0;
    for (uint32_t k = 0; k < rows; ++k) {
        // Rows are copied bottom first, so the glyph is stored upside down relative to the bitmap.
        // When the bitmap is taller than the cell, its lowest rows are the ones left out.
        const uint32_t bitmapRow = rows - 1 - k;
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(bitmapRow) * bitmap.pitch;
        uint8_t* target = pixels + (firstRow + k) * pitch + firstColumn * bytesPerPixel;
        bool hasInk = false;
        for (uint32_t x = 0; x < columns; ++x) {
            const uint8_t value = BitmapPixel(bitmap, source, x);
            hasInk = hasInk || value != 0;
            for (uint32_t b = 0; b < bytesPerPixel; ++b) target[x * bytesPerPixel + b] = value;
        }
        // Ink in the clipped columns still counts, so clipping the width doesn't change the
        // measured height.
        for (uint32_t x = columns; x < bitmap.width && !hasInk; ++x) hasInk = BitmapPixel(bitmap, source, x) != 0;
        // The first inked row met is the lowest one, so this is the height from the bitmap's top
        // down to it: 12 rows with the last two blank give 10.
        if (hasInk && inkHeight == 0) inkHeight = bitmapRow + 1;
    }

    const float cellSize = static_cast<float>(cell);
    // The unclipped width is used: an inset of 3 and 9 columns in a 16-pixel cell give 191, while
    // anything wider than the cell stops at 255.
    page.widths[slot] = Clamp<uint8_t>(255.0f * static_cast<float>(inset + bitmap.width) / cellSize, 0.0f, 255.0f);
    page.heights[slot] = Clamp<uint8_t>(255.0f * static_cast<float>(inkHeight) / cellSize, 0.0f, 255.0f);
    page.offsetsX[slot] = Clamp<int8_t>(127.0f * static_cast<float>(left < 0 ? left : 0) / cellSize, -128.0f, 127.0f);
    const float faceHeight = static_cast<float>(face->bbox.yMax - face->bbox.yMin);
    // The share of the face's box that lies below the baseline, a ratio free of font units. A box
    // without height gives 0 instead of a division by zero.
    const float faceBottom = faceHeight < 1e-6f && faceHeight > -1e-6f ? 0.0f : face->bbox.yMin / faceHeight;
    // The glyph's bottom relative to the face's bottom: with a cell of 16, a glyph reaching 2
    // pixels below the baseline and a face share of -0.25 give 127 * 0.125, stored as 15.
    page.offsetsY[slot] =
        Clamp<int8_t>(127.0f * (static_cast<float>(box.yMin) / cellSize - faceBottom), -128.0f, 127.0f);
    m_isPageDirty = true;
    FT_Done_Glyph(glyph);
    return true;
}

void GFXFont::UploadCurrentPage() {
    if (!m_isPageDirty || m_pagePixels.IsEmpty() || m_pages.IsEmpty()) return;
    // The pixel buffer belongs to the last page, so that is the only texture it may be copied to.
    GFXTexture* texture = m_pages[m_pages.GetCount() - 1].texture;
    if (texture != nullptr) texture->Upload(m_pagePixels.GetData(), 0, 0, 0, 0, 0, 0, 1);
    m_isPageDirty = false;
}

void GFXFont::AddDynamicGlyph(uint32_t codePoint) {
    // The high byte is the page and the low byte the slot, and the whole number is the glyph index
    // put in the map: 261 is slot 5 of page 1.
    const uint32_t pageIndex = m_nextSlot >> 8;
    const uint8_t slot = static_cast<uint8_t>(m_nextSlot & 0xFF);
    // Page 255 would give glyph indices of the control codes' page.
    if (pageIndex >= 0xFF) return;
    if (pageIndex >= m_pages.GetCount() && !CreatePage()) return;
    // A failure leaves the slot free for the next character and the map without an entry, so the
    // character is tried again when it next appears.
    if (!RenderGlyph(codePoint, pageIndex, slot)) return;
    m_characterMap.Add(codePoint, m_nextSlot);
    if (slot == 255) {
        // The full page is uploaded now, since creating the next one clears the shared pixels.
        // That page is made only when another glyph needs it.
        UploadCurrentPage();
        m_nextSlot = static_cast<uint16_t>((pageIndex + 1) << 8);
    } else {
        ++m_nextSlot;
    }
}

bool GFXFont::PrepareDynamicGlyphs(const char* text, uint32_t length, bool utf8) {
    if (m_kind != kKindDynamic) return false;
    // The space is added first to a font without pages, even when there is no text.
    if (m_pages.IsEmpty()) AddDynamicGlyph(32);
    if (text == nullptr) return true;
    uint32_t offset = 0;
    while (offset < length) {
        uint32_t codePoint;
        uint32_t used = 1;
        if (utf8) {
            used = DecodeCharacter(text + offset, length - offset, codePoint);
            // Without progress the loop would never end, so undecodable text stops it; the
            // characters before it are kept. The result stays true, as it does when glyphs can't
            // be drawn.
            if (used == 0) break;
        } else {
            codePoint = static_cast<uint8_t>(text[offset]);
        }
        if (GetGlyphIndex(codePoint) == 0) AddDynamicGlyph(codePoint);
        offset += used;
    }
    return true;
}

GFXTexture* GFXFont::UploadDynamicPage(uint8_t page) {
    if (page >= m_pages.GetCount()) return nullptr;
    // Earlier pages were uploaded when they filled up; only the last can have glyphs its texture
    // lacks. The returned texture still belongs to the page.
    if (page == m_pages.GetCount() - 1) UploadCurrentPage();
    return m_pages[page].texture;
}

}  // namespace EngineCore
}  // namespace Nalvora
