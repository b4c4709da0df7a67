// The font resource: turns byte or UTF-8 text into strings of 16-bit glyph indices, measures and wraps them,
// shapes and reorders Arabic lines, and for dynamic fonts renders glyphs on demand with FreeType into square
// glyph pages held in textures.
//
// Kinds: 1 texture font (a 16 x 16 grid of cells in one texture, one width byte per cell), 2 built-in table
// font (a 4 x 4 grid of digits and signs), 3 dynamic font (a TrueType/OpenType file, embedded or a system font,
// rendered into pages of 16 x 16 slots). Kind 0 has no glyphs.
//
// Glyph strings: 0 no glyph, 0xFFFF the line-break marker WrapGlyphs writes, 0xFF00 + c the control code c
// (0..13) of a dynamic font; texture fonts use cell indices, dynamic fonts page x 256 + slot.
//
// Memory contract: made with Memory::New<GFXFont> under kMemoryTagTextures
// (Create); the last Release destroys it. The character map (general tag) grows by one pair per texture-font
// code point from 256 up, or per rendered dynamic glyph; the page records grow by one per page; the pixels of
// the current page (page size^2 x bytes per pixel) and the font file bytes are Buffers. The font holds one
// reference on its texture and on each page texture.
//
// Threads: main thread only. The FreeType library is one process-wide object, created by the first face that
// opens and destroyed by ReleaseFreeType at the Kernel's shut-down.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

struct FT_FaceRec_;

namespace Nalvora {
namespace EngineCore {

class File;
class GFXTexture;

class GFXFont : public Resource {
public:
    enum Kind : uint8_t {
        kKindNone    = 0,
        kKindTexture = 1,
        kKindTable   = 2,
        kKindDynamic = 3,
    };
    static constexpr uint8_t kFileVersion = 4;
    static constexpr uint8_t kCharsetNone = 255;
    static constexpr uint8_t kCharsetArabic = 6;
    static constexpr uint32_t kFlagUseSystemFont = 0x1;
    static constexpr uint16_t kDefaultPageSize = 512;
    // Largest page edge in use (16 MiB of RGBA pixels), whatever a file asks for.
    static constexpr uint16_t kMaxPageSize = 2048;
    static constexpr uint16_t kLineBreakGlyph = 0xFFFF;
    static constexpr uint16_t kControlGlyphBase = 0xFF00;
    // The lam-alef ligature of the Arabic code page: final and isolated forms.
    static constexpr uint16_t kLamAlefFinalGlyph = 31;
    static constexpr uint16_t kLamAlefIsolatedGlyph = 127;

    // One glyph page of a dynamic font: its texture and per-slot metrics (widths and heights in 1/255 of the
    // cell, offsets in 1/127 of the cell).
    struct GlyphPage {
        GFXTexture* texture;
        uint8_t widths[256];
        uint8_t heights[256];
        int8_t offsetsX[256];
        int8_t offsetsY[256];
    };

    // --- Creation ---
    // Allocates a font of the kind; false after "Not enough memory to allocate font".
    static bool Create(uint8_t kind, Resource** out);
    // The resource factory's creator for kind 4: a texture font.
    static bool Create(Resource** out) { return Create(kKindTexture, out); }

    // Kind 0, charset 0, width scale 1, page size 512, widths 255; the page bytes per pixel from the device.
    GFXFont();
    ~GFXFont() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;

    // --- Files (GFXFont_File.cpp) ---
    // Opens the font's file and reads it with ReadFromFile.
    bool Load() override;
    // Releases the texture, the face and the pages, then loads; OnLoaded after a successful load.
    bool LoadAndNotify() override;
    // Writes the file, format version 4.
    bool Save(const String& targetPath) override;
    // Reads the header and fields from an opened file (closed at the end); false when the header is refused.
    bool ReadFromFile(File& file);

    // --- Glyphs and metrics (GFXFont_Glyphs.cpp) ---
    // The glyph of a code point; 0 when none.
    uint16_t GetGlyphIndex(uint32_t codePoint) const;
    // Converts text to a glyph string in glyphs (capacity elements), writing count glyphs and a terminating 0.
    // In UTF-8 mode the cursor goes in as a byte offset and comes back as a glyph position (0xFFFF is left
    // alone). Conversion stops when only the terminator's place is left. False for kind 0, for a dynamic font
    // without a face and for a capacity of 0.
    bool TextToGlyphs(uint16_t* glyphs, uint32_t capacity, uint32_t& count, const char* text, uint32_t length,
                      uint16_t& cursor, bool utf8);
    // Breaks a glyph string into lines of boxWidth (widths in cells of glyphHeight) by writing or inserting
    // line-break markers; with clip, a string whose lines overflow the box is cut and overflow set. Insertion
    // needs room in the buffer (capacity): when it is full the wrap stops there. positions (two floats per
    // glyph) and widths (one), when given, hold capacity entries. Returns the number of line breaks.
    uint32_t WrapGlyphs(uint16_t* glyphs, uint32_t capacity, uint32_t& count, bool fixedWidth, float letterSpacing,
                        float lineSpacing, float glyphHeight, float boxWidth, bool clip, bool& overflow,
                        uint16_t& cursor, float* positions, float* widths) const;
    // The width of count glyphs from first, carriage returns skipped, in cells.
    float GetLineWidth(const uint16_t* glyphs, bool fixedWidth, float letterSpacing, uint32_t first,
                       uint32_t count) const;
    float GetGlyphWidth(uint16_t glyph) const;
    float GetGlyphHeight(uint16_t glyph) const;
    float GetGlyphOffsetX(uint16_t glyph) const;
    float GetGlyphOffsetY(uint16_t glyph) const;
    float GetWidthScale() const { return m_widthScale; }
    void SetWidthScale(float scale) { m_widthScale = scale; }
    // Dynamic fonts only: appends to pages (capacity entries) each page the glyphs use, in order of first use.
    bool GetGlyphPages(const uint16_t* glyphs, uint32_t count, uint8_t* pages, uint32_t capacity,
                       uint32_t& pageCount) const;
    // The code point of a byte in the charset's table; 0 without table.
    uint32_t GetCodePoint(uint8_t byte) const;

    // --- Arabic lines (GFXFont_Shaping.cpp) ---
    // Replaces the letters of a charset-6 texture font by their contextual forms, left to right: a letter joins
    // its neighbours as the Unicode joining types of their characters say, marks passed over.
    bool ApplyArabicShaping(uint16_t* glyphs, uint32_t first, uint32_t count) const;
    // Reverses a line of a texture font for right-to-left display: numbers (digits with single ".", ",", ":" or
    // "/" between two of them) keep their order, brackets are mirrored, and marks stay after their letter.
    bool ReorderRightToLeft(uint16_t* glyphs, uint32_t first, uint32_t count) const;

    // --- Dynamic pages (GFXFont_Pages.cpp) ---
    // Renders the glyphs of the text that the font has not rendered yet. False for kinds other than 3.
    bool PrepareDynamicGlyphs(const char* text, uint32_t length, bool utf8);
    // The page's texture, after uploading the current page's pending pixels; null for a page that does not exist.
    GFXTexture* UploadDynamicPage(uint8_t page);
    // Releases the process-wide FreeType library (the Kernel's shut-down, after the graphic device).
    static void ReleaseFreeType();
    static bool IsFreeTypeOpen();
    // Reads a font file into the font data, then reopens the face; false when the file cannot be read.
    bool LoadFontFile(const String& path);
    // Releases one page's texture and removes its record.
    void RemoveDynamicPage(uint8_t page);
    uint32_t GetPageCount() const { return m_pages.GetCount(); }
    const GlyphPage* GetPage(uint32_t page) const { return page < m_pages.GetCount() ? &m_pages[page] : nullptr; }
    // The pixels of the current (last) page, page size^2 x bytes per pixel; empty before the first page.
    const Buffer& GetPagePixels() const { return m_pagePixels; }
    // A face is open on the font data (and its library was not released since).
    bool HasFace() const;

    // --- Settings ---
    uint8_t GetKind() const { return m_kind; }
    uint8_t GetCharset() const { return m_charset; }
    uint32_t GetFontFlags() const { return m_fontFlags; }
    GFXTexture* GetTexture() const { return m_texture; }
    uint8_t GetGlyphWidthByte(uint8_t cell) const { return m_glyphWidths[cell]; }
    uint8_t GetPageBytesPerPixel() const { return m_pageBytesPerPixel; }
    uint16_t GetRequestedPageSize() const { return m_requestedPageSize; }
    uint16_t GetPageSize() const { return m_pageSize; }
    const String& GetSystemFontNames() const { return m_systemFontNames; }
    const Buffer& GetFontData() const { return m_fontData; }
    void SetTexture(GFXTexture* texture);
    void SetKind(uint8_t kind);
    void SetCharset(uint8_t charset);
    // value clamped to 0..1, stored as the integer part of value x 255.
    void SetGlyphWidth(uint8_t cell, float value);
    void SetPageSize(uint16_t size);
    void SetUseSystemFont(bool use);
    void SetSystemFontNames(const String& names);

private:
    // Empties the character map and, for kind 1 with a code page, fills it from the page's table.
    void BuildCharacterMap();
    // Computes the page size, then opens the face on the font data (creating the library first). A face FreeType
    // refuses, or one that draws no glyph at the page's cell size, logs one warning naming the font.
    bool OpenFace();
    // Whether the open face draws a glyph at the page's cell size; logs the warning when it does not.
    bool CheckFaceDrawsGlyphs();
    // The font as messages name it: the file its data was read from, else the resource's name.
    const char* GetFontLabel() const;
    void CloseFace();
    void ComputePageSize();
    // Releases every page texture; the next slot becomes 1.
    void DestroyPages();
    // Closes the face, destroys the pages, runs the system font search and opens the face again.
    void RebuildDynamicFont();
    // Reads a font file into the font data, closing the face first; false, with a warning, when it is empty or
    // cannot be read (the data is then unchanged), and false when it cannot be stored.
    bool ReadFontData(const char* path);
    // Tries the system font names, then the default name; true when one was read into the font data.
    bool LoadSystemFont();
    bool CreatePage();
    bool RenderGlyph(uint32_t codePoint, uint32_t page, uint8_t slot);
    void AddDynamicGlyph(uint32_t codePoint);
    void UploadCurrentPage();
    // The glyph of the other character of a mirrored pair (a bracket faces the other way in right-to-left
    // lines); the glyph itself when its character has none or the code page lacks the other one.
    uint16_t GetMirroredGlyph(uint16_t glyph) const;
    // Whether the last glyph before position, marks passed over, is an Arabic code page letter that joins the
    // letter after it (the lam-alef ligature's choice of final or isolated form).
    static bool JoinsNextLetter(const uint16_t* glyphs, uint32_t position);
    // Decodes one UTF-8 character of at most `remaining` bytes: bytes past the end read as a terminator, so a
    // sequence cut by the length is invalid (0 bytes, code point 0).
    static uint8_t DecodeCharacter(const char* text, uint32_t remaining, uint32_t& codePoint);
    // The page of a dynamic font's glyph; null for other kinds, control glyphs and pages that do not exist.
    const GlyphPage* FindGlyphPage(uint16_t glyph) const;
    // Advance and width of a glyph, in cells, for the wrap.
    void GetGlyphAdvance(uint16_t glyph, bool fixedWidth, float& advance, float& width) const;

    uint32_t m_fontFlags;
    IntegerHashTable<uint16_t> m_characterMap;
    float m_widthScale;
    uint8_t m_kind;
    uint8_t m_charset;
    uint8_t m_pageBytesPerPixel;
    GFXTexture* m_texture;
    uint8_t m_glyphWidths[256];
    uint16_t m_requestedPageSize;
    uint16_t m_pageSize;
    Buffer m_fontData;
    String m_fontDataPath;  // the file the font data was read from; empty for data embedded in the font file
    FT_FaceRec_* m_face;
    uint32_t m_faceLibraryGeneration;  // the library the face belongs to (a released library took its faces)
    Array<GlyphPage, kMemoryTagTextures> m_pages;
    Buffer m_pagePixels;
    bool m_isPageDirty;
    uint16_t m_nextSlot;
    String m_systemFontNames;
};

}  // namespace EngineCore
}  // namespace Nalvora
