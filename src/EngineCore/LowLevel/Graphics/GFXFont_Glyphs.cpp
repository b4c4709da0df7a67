// Text becomes glyphs: the code pages of texture fonts and their character maps, glyph lookup, byte and UTF-8
// conversion, per-glyph metrics, line widths, wrapping into a box, and the pages a glyph string uses.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Text/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv127 = 1.0f / 127.0f;

// Upper halves (0xA0..0xFF) of the ISO 8859 code pages; 0 marks an unassigned byte.
const uint16_t kISO8859_2High[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
const uint16_t kISO8859_5High[96] = {
    0x00A0, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B,
    0x040C, 0x00AD, 0x040E, 0x040F, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x2116, 0x0451, 0x0452, 0x0453,
    0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x00A7, 0x045E, 0x045F,
};
const uint16_t kISO8859_6High[96] = {
    0x00A0, 0x0000, 0x0000, 0x0000, 0x00A4, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x060C, 0x00AD, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x061B, 0x0000, 0x0000, 0x0000, 0x061F, 0x0000, 0x0621, 0x0622, 0x0623,
    0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0640, 0x0641, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647,
    0x0648, 0x0649, 0x064A, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};
const uint16_t kISO8859_7High[96] = {
    0x00A0, 0x2018, 0x2019, 0x00A3, 0x20AC, 0x20AF, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x037A, 0x00AB,
    0x00AC, 0x00AD, 0x0000, 0x2015, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x0385, 0x0386, 0x00B7,
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F, 0x0390, 0x0391, 0x0392, 0x0393,
    0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
    0x03A0, 0x03A1, 0x0000, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03AA, 0x03AB,
    0x03AC, 0x03AD, 0x03AE, 0x03AF, 0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0, 0x03C1, 0x03C2, 0x03C3,
    0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x0000,
};
const uint16_t kISO8859_9High[96] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3,
    0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x011F, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};
const uint16_t kISO8859_15High[96] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AC, 0x00A5, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x00AA, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x017D, 0x00B5, 0x00B6, 0x00B7,
    0x017E, 0x00B9, 0x00BA, 0x00BB, 0x0152, 0x0153, 0x0178, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3,
    0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Windows-1252 0x80..0x9F; the five undefined bytes give 0.
const uint16_t kWindows1252Middle[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// The Arabic code page's bytes outside ISO 8859-6: presentation forms.
struct ArabicForm {
    uint8_t byte;
    uint16_t codePoint;
};
// CodePageEntry looks here before the ISO 8859-6 half, so an entry replaces what that table holds
// for its byte. The bytes 0x1F and 0x7F are the cells kLamAlefFinalGlyph (31) and
// kLamAlefIsolatedGlyph (127) that TextToGlyphs writes directly, so the numbers must stay equal.
const ArabicForm kArabicForms[] = {
    {0x1F, 0xFEFC}, {0x7F, 0xFEFB}, {0x80, 0xFE8E}, {0x81, 0xFE90}, {0x82, 0xFE91}, {0x83, 0xFE92},
    {0x84, 0xFE94}, {0x85, 0xFE96}, {0x86, 0xFE97}, {0x87, 0xFE98}, {0x88, 0xFE9A}, {0x89, 0xFE9B},
    {0x8A, 0xFE9C}, {0x8B, 0xFE9E}, {0x8C, 0xFE9F}, {0x8D, 0xFEA0}, {0x8E, 0xFEA2}, {0x8F, 0xFEA3},
    {0x90, 0xFEA4}, {0x91, 0xFEA6}, {0x92, 0xFEA7}, {0x93, 0xFEA8}, {0x94, 0xFEAA}, {0x95, 0xFEAC},
    {0x96, 0xFEAE}, {0x97, 0xFEB0}, {0x98, 0xFEB2}, {0x99, 0xFEB3}, {0x9A, 0xFEB4}, {0x9B, 0xFEB6},
    {0x9C, 0xFEB7}, {0x9D, 0xFEB8}, {0x9E, 0xFEBA}, {0x9F, 0xFEBB}, {0xA1, 0xFEBC}, {0xA2, 0xFEBE},
    {0xA3, 0xFEBF}, {0xA5, 0xFEC0}, {0xA6, 0xFEC2}, {0xA7, 0xFEC3}, {0xA8, 0xFEC4}, {0xA9, 0xFEC6},
    {0xAA, 0xFEC7}, {0xAB, 0xFEC8}, {0xAE, 0xFECA}, {0xAF, 0xFECB}, {0xB0, 0xFECC}, {0xB1, 0xFECE},
    {0xB2, 0xFECF}, {0xB3, 0xFED0}, {0xB4, 0xFED2}, {0xB5, 0xFED3}, {0xB6, 0xFED4}, {0xB7, 0xFED6},
    {0xB8, 0xFED7}, {0xB9, 0xFED8}, {0xBA, 0xFEDA}, {0xBC, 0xFEDB}, {0xBD, 0xFEDC}, {0xBE, 0xFEDE},
    {0xC0, 0xFEDF}, {0xDB, 0xFEE0}, {0xDC, 0xFEE2}, {0xDD, 0xFEE3}, {0xDE, 0xFEE4}, {0xDF, 0xFEE6},
    {0xF3, 0xFEE7}, {0xF4, 0xFEE8}, {0xF5, 0xFEEA}, {0xF6, 0xFEEB}, {0xF7, 0xFEEC}, {0xF8, 0xFEEE},
    {0xF9, 0xFEF0}, {0xFA, 0xFEF2}, {0xFB, 0xFEF3}, {0xFC, 0xFEF4}, {0xFD, 0xFE8A}, {0xFE, 0xFE8B},
    {0xFF, 0xFE8C},
};

// Built-in table font: codes 10..57 to cells; every other code is cell 15.
const uint8_t kTableCells[48] = {
    16, 15, 15, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  // 10..25: line feed, carriage return
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14, 15, 15, 15, 15,  // 26..41: "%" is 37
    15, 11, 15, 10, 12, 13, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,   // 42..57: "+", "-", ".", "/", digits
};

// The code point of a byte in a charset's table (0: none, or no table).
uint32_t CodePageEntry(uint8_t charset, uint8_t byte) {
    switch (charset) {
        case 0:
            if (byte >= 0x80 && byte < 0xA0) return kWindows1252Middle[byte - 0x80];
            return byte;
        case 2:
        case 9:
            // Control bytes and the range 0x7F..0x9F have no character here. Turning them away
            // first also keeps the index byte - 0xA0 from going negative.
            if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return 0;
            if (byte < 0x7F) return byte;
            return (charset == 2 ? kISO8859_2High : kISO8859_9High)[byte - 0xA0];
        case 5:
            if (byte == 0x7F) return 0x2014;
            if (byte < 0x20 || (byte >= 0x80 && byte < 0xA0)) return 0;
            if (byte < 0x7F) return byte;
            return kISO8859_5High[byte - 0xA0];
        case 6:
            for (const ArabicForm& form : kArabicForms) {
                if (form.byte == byte) return form.codePoint;
            }
            if (byte < 0x1F) return 0;
            if (byte < 0x7F) return byte;
            // Only bytes from 0xA0 up arrive here: 0x7F and all of 0x80..0x9F were found in
            // kArabicForms. Removing one of those entries would make this index negative.
            return kISO8859_6High[byte - 0xA0];
        case 7:
            if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return 0;
            if (byte < 0x7F) return byte;
            return kISO8859_7High[byte - 0xA0];
        case 15:
            if (byte < 0xA0) return byte;
            return kISO8859_15High[byte - 0xA0];
        default:
            return 0;
    }
}

// Names the charsets that have a case in CodePageEntry. A new code page has to be added in both
// places, or BuildCharacterMap leaves its map empty.
bool HasCodePage(uint8_t charset) {
    return charset == 0 || charset == 2 || charset == 5 || charset == 6 || charset == 7 || charset == 9 ||
           charset == 15;
}

// Characters shown mirrored in right-to-left text, in pairs: brackets, angle brackets and quotation marks.
const uint16_t kMirroredPairs[][2] = {
    {0x0028, 0x0029}, {0x003C, 0x003E}, {0x005B, 0x005D}, {0x007B, 0x007D}, {0x00AB, 0x00BB}, {0x2039, 0x203A},
};

}  // namespace

uint8_t GFXFont::DecodeCharacter(const char* text, uint32_t remaining, uint32_t& codePoint) {
    // The decoder gets a zero-filled copy because the text need not end with a terminator. At most
    // 7 of the 8 bytes are copied, so a zero always follows the last one. With 1 byte left of a
    // 3-byte character, the decoder sees the lead byte and then zeros instead of reading past the
    // text.
    char scratch[8] = {};
    std::memcpy(scratch, text, remaining < 7 ? remaining : 7);
    return UTF8::Decode(scratch, codePoint);
}

// --- Character map and lookup ---

void GFXFont::BuildCharacterMap() {
    // Clearing comes before the test, so a change to a kind or charset without a table leaves no
    // old pairs behind.
    m_characterMap.Clear();
    if (m_kind != kKindTexture || !HasCodePage(m_charset)) return;
    // Turns the table round, from code point to cell. In charset 0, byte 0x80 adds the pair 0x20AC
    // and 128, so GetGlyphIndex(0x20AC) finds cell 128.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        m_characterMap.Add(CodePageEntry(m_charset, static_cast<uint8_t>(byte)), static_cast<uint16_t>(byte));
    }
}

uint32_t GFXFont::GetCodePoint(uint8_t byte) const { return CodePageEntry(m_charset, byte); }

// Goes from glyph to character, swaps it within its pair and looks the partner up again. In
// charset 0, glyph 0x8B is U+2039, and its partner U+203A is found in the map as cell 0x9B. Glyphs
// from 256 up, such as the line-break marker, come back unchanged.
uint16_t GFXFont::GetMirroredGlyph(uint16_t glyph) const {
    if (m_kind != kKindTexture || glyph >= 256) return glyph;
    // The code pages all hold ASCII as it is; a font without one reads its bytes as Latin-1.
    const uint32_t codePoint = glyph < 0x80 || !HasCodePage(m_charset) ? glyph : CodePageEntry(m_charset, glyph);
    for (const auto& pair : kMirroredPairs) {
        if (pair[0] != codePoint && pair[1] != codePoint) continue;
        const uint16_t mirrored = GetGlyphIndex(pair[0] == codePoint ? pair[1] : pair[0]);
        return mirrored != 0 ? mirrored : glyph;
    }
    return glyph;
}

uint16_t GFXFont::GetGlyphIndex(uint32_t codePoint) const {
    uint32_t index;
    switch (m_kind) {
        case kKindTexture:
            // Code points below 256 are taken as cell numbers and bypass the map. The byte mode of
            // TextToGlyphs depends on this: a byte of the font's code page is its own glyph.
            if (codePoint < 256) return static_cast<uint16_t>(codePoint);
            return m_characterMap.Find(codePoint, index) ? m_characterMap.GetValueAt(index) : 0;
        case kKindTable: {
            // The cast to one byte makes the codes 0..9 wrap to 246..255, so the single comparison
            // with 47 turns them away too. Code 55 (the digit 7) gives offset 45 and cell 7. The
            // line feed gives offset 0 and 16, a number past the 16 cells, so it stays apart from
            // the drawn signs.
            const uint8_t offset = static_cast<uint8_t>(codePoint - 10);
            return offset > 47 ? 15 : kTableCells[offset];
        }
        case kKindDynamic:
            if (codePoint <= 13) return static_cast<uint16_t>(kControlGlyphBase + codePoint);
            return m_characterMap.Find(codePoint, index) ? m_characterMap.GetValueAt(index) : 0;
        default:
            return 0;
    }
}

// --- Text to glyphs ---

bool GFXFont::TextToGlyphs(uint16_t* glyphs, uint32_t capacity, uint32_t& count, const char* text, uint32_t length,
                           uint16_t& cursor, bool utf8) {
    count = 0;
    if (glyphs == nullptr || capacity == 0) return false;
    glyphs[0] = 0;
    if (text == nullptr) length = 0;
    // One place stays for the terminator.
    const uint32_t room = capacity - 1;
    const bool readsText = m_kind == kKindTexture || (m_kind == kKindDynamic && HasFace());
    if (m_kind == kKindTable || (readsText && !utf8)) {
        const uint32_t n = length < room ? length : room;
        // The cast to uint8_t keeps bytes from 0x80 up positive where char is signed: 0xE9 would
        // otherwise arrive as the code point 0xFFFFFFE9. One byte gives one glyph, so the cursor
        // needs no conversion in this mode.
        for (uint32_t i = 0; i < n; ++i) glyphs[i] = GetGlyphIndex(static_cast<uint8_t>(text[i]));
        count = n;
        glyphs[count] = 0;
        return true;
    }
    if (!readsText) return false;

    const uint16_t blank = GetGlyphIndex(32);
    uint32_t offset = 0;
    uint32_t previous = 0;
    while (offset < length && count < room) {
        uint32_t codePoint = 0;
        const uint8_t used = DecodeCharacter(text + offset, length - offset, codePoint);
        const bool isLamAlef = m_charset == kCharsetArabic && previous == 0x0644 && count > 0 &&
                               (codePoint == 0x0627 || codePoint == 0x0623 || codePoint == 0x0625);
        // Runs before the glyph is stored, so count is the position of the character that starts
        // at this offset. In "aéb" the cursor 3 (the byte of "b") becomes 2. Once converted it
        // cannot match again, since the offset has moved past it.
        if (offset == cursor) cursor = static_cast<uint16_t>(count);
        if (isLamAlef) {
            // The final form only after a letter that joins the lam; the code page has no final form of the
            // ligatures with hamza.
            const bool joins = JoinsNextLetter(glyphs, count - 1);
            // Replaces the lam in place and leaves count alone, so two characters give one glyph
            // and later cursor positions count them as one.
            glyphs[count - 1] = (codePoint == 0x0627 && joins) ? kLamAlefFinalGlyph : kLamAlefIsolatedGlyph;
        } else {
            const uint16_t glyph = GetGlyphIndex(codePoint);
            // A character without a glyph shows the font's own blank.
            glyphs[count++] = glyph != 0 ? glyph : blank;
        }
        previous = codePoint;
        // A result of 0 bytes cannot move the offset forward; without this exit the loop would
        // repeat the same place until the buffer is full.
        if (used == 0) break;
        offset += used;
    }
    // A cursor behind the last character matches no offset in the loop, so it is brought to the
    // end here: for "aéb", 4 becomes 3. The same happens when the buffer filled up before the
    // cursor was reached.
    if (cursor != 0xFFFF && cursor > count) cursor = static_cast<uint16_t>(count);
    glyphs[count] = 0;
    return true;
}

// --- Metrics ---

const GFXFont::GlyphPage* GFXFont::FindGlyphPage(uint16_t glyph) const {
    // Control glyphs and the line-break marker lie from 0xFF00 up, so they are refused before
    // their high byte is read as a page number.
    if (m_kind != kKindDynamic || glyph >= kControlGlyphBase) return nullptr;
    return GetPage(glyph >> 8);
}

float GFXFont::GetGlyphWidth(uint16_t glyph) const {
    if (m_kind != kKindDynamic) return glyph < 256 ? m_glyphWidths[glyph] * kInv255 : 0.0f;
    const GlyphPage* page = FindGlyphPage(glyph);
    return page != nullptr ? page->widths[glyph & 0xFF] * kInv255 : 0.0f;
}

float GFXFont::GetGlyphHeight(uint16_t glyph) const {
    const GlyphPage* page = FindGlyphPage(glyph);
    return page != nullptr ? page->heights[glyph & 0xFF] * kInv255 : 1.0f;
}

float GFXFont::GetGlyphOffsetX(uint16_t glyph) const {
    const GlyphPage* page = FindGlyphPage(glyph);
    return page != nullptr ? page->offsetsX[glyph & 0xFF] * kInv127 : 0.0f;
}

float GFXFont::GetGlyphOffsetY(uint16_t glyph) const {
    const GlyphPage* page = FindGlyphPage(glyph);
    return page != nullptr ? page->offsetsY[glyph & 0xFF] * kInv127 : 0.0f;
}

float GFXFont::GetLineWidth(const uint16_t* glyphs, bool fixedWidth, float letterSpacing, uint32_t first,
                            uint32_t count) const {
    if (glyphs == nullptr) return 0.0f;
    const uint16_t carriageReturn = GetGlyphIndex(13);
    uint32_t n = 0;
    int32_t sum = 0;
    for (uint32_t i = first; i < first + count; ++i) {
        const uint16_t glyph = glyphs[i];
        if (glyph == carriageReturn) continue;
        ++n;
        if (fixedWidth) {
            sum += 255;
        } else if (m_kind == kKindDynamic) {
            const GlyphPage* page = FindGlyphPage(glyph);
            // Offsets are in 1/127 of a cell and the sum in 1/255, so doubling brings an offset
            // close to the unit of the sum: an offset of 10 is 0.0787 cells, and 20 / 255 is
            // 0.0784.
            if (page != nullptr) sum += page->widths[glyph & 0xFF] + 2 * page->offsetsX[glyph & 0xFF];
        } else if (glyph < 256) {
            sum += m_glyphWidths[glyph];
        }
    }
    // Without this, n - 1 would wrap for an empty line or one that holds only carriage returns.
    if (n == 0) return 0.0f;
    // Spacing lies between glyphs, so n glyphs have n - 1 gaps, and the width scale does not apply
    // to it. Widths 128 and 64 with a spacing of 0.1 and a scale of 1 give 192 / 255 + 0.1, about
    // 0.853 cells.
    return static_cast<float>(sum) * m_widthScale * kInv255 + static_cast<float>(n - 1) * letterSpacing;
}

// WrapGlyphs reports width in its widths array and moves its pen by advance. The two differ only
// for a dynamic font in proportional mode, where the horizontal offset is added to the advance.
// Letter spacing is left to the caller.
void GFXFont::GetGlyphAdvance(uint16_t glyph, bool fixedWidth, float& advance, float& width) const {
    if (fixedWidth) {
        advance = width = m_widthScale;
        return;
    }
    if (m_kind == kKindDynamic) {
        width = m_widthScale * GetGlyphWidth(glyph);
        advance = m_widthScale * (GetGlyphWidth(glyph) + GetGlyphOffsetX(glyph));
        return;
    }
    advance = width = m_widthScale * GetGlyphWidth(glyph);
}

// --- Wrapping ---

uint32_t GFXFont::WrapGlyphs(uint16_t* glyphs, uint32_t capacity, uint32_t& count, bool fixedWidth,
                             float letterSpacing, float lineSpacing, float glyphHeight, float boxWidth, bool clip,
                             bool& overflow, uint16_t& cursor, float* positions, float* widths) const {
    overflow = false;
    if (glyphs == nullptr || count == 0) return 0;
    if (count > capacity) count = capacity;
    const float boxCells = std::fabs(glyphHeight) < 1e-6f ? 0.0f : boxWidth / glyphHeight;
    const float lineAdvance = glyphHeight * (1.0f + lineSpacing);
    const uint16_t space = GetGlyphIndex(32);
    const uint16_t lineFeed = GetGlyphIndex(10);
    const uint16_t carriageReturn = GetGlyphIndex(13);
    const uint16_t tab = GetGlyphIndex(9);

    float pen = 0.0f;
    // Heights are fractions of a box of height 1, as the clip test against 1.0001 shows; the first
    // line ends one glyph height down.
    float lineBottom = glyphHeight;
    uint32_t breaks = 0;
    // Counts the glyphs measured since the last break or candidate, carriage returns left out.
    // Clipping uses t + 1 - run to step back over them.
    uint32_t run = 0;
    uint32_t candidate = 0;
    bool hasCandidate = false;
    bool isPunctuation = false;

    // Cuts the string at a position, which receives the marker and becomes the count.
    auto cut = [&](uint32_t at) -> uint32_t {
        if (at < capacity) glyphs[at] = kLineBreakGlyph;
        if (at < count) count = at;
        overflow = true;
        // The last break opened the line that does not fit, so it is not counted.
        return breaks > 0 ? breaks - 1 : 0;
    };
    // Inserts the marker in front of position at; false when the buffer is full.
    auto insertMarker = [&](uint32_t at, uint32_t current) -> bool {
        // The move writes one element past the old count, so a free place is required. On false
        // the caller returns the breaks made so far and the rest of the string stays unwrapped.
        if (count >= capacity) return false;
        std::memmove(glyphs + at + 1, glyphs + at, (count - at) * sizeof(uint16_t));
        glyphs[at] = kLineBreakGlyph;
        ++count;
        if (cursor != 0xFFFF && cursor > current) ++cursor;
        return true;
    };

    uint32_t t = 0;
    // The pen runs in cells, and candidate remembers the last place where the line may break. When
    // a glyph does not fit, the line breaks there and the walk goes back to measure the rest
    // again. With one-cell glyphs, no spacing and a box of 4 cells, "AB CD" reaches C at 3 + 1,
    // which is not below 4: the space becomes the marker, C and D are measured again from 0, and
    // the result is 1 break.
    while (t < count) {
        const uint16_t glyph = glyphs[t];
        if (glyph == carriageReturn) {
            ++t;
            continue;
        }
        float advance;
        float width;
        GetGlyphAdvance(glyph, fixedWidth, advance, width);
        if (positions != nullptr) {
            // Maps the pen to -1..1 across the box, and the line bottom to 1 at the top and -1 at
            // the bottom. In a box of 10 cells a pen at 2.5 gives x = -0.5, and a line bottom of
            // 0.1 gives y = 0.8.
            positions[2 * t] = boxCells > 0.0f ? 2.0f * pen / boxCells - 1.0f : -1.0f;
            positions[2 * t + 1] = 1.0f - 2.0f * lineBottom;
        }
        if (widths != nullptr) widths[t] = boxCells > 0.0f ? 2.0f * width / boxCells : 0.0f;
        ++run;
        const float right = pen + advance;
        uint32_t next = t + 1;
        // A glyph that ends exactly on the edge counts as not fitting. The spacing after it is not
        // part of the test, only of the next pen position.
        if (right < boxCells) {
            if (glyph == lineFeed) {
                lineBottom += lineAdvance;
                ++breaks;
                pen = 0.0f;
                candidate = t;
                hasCandidate = true;
                isPunctuation = false;
                run = 0;
            } else if (glyph == tab || glyph == space) {
                if (glyph == tab) glyphs[t] = space;
                pen = right + letterSpacing;
                candidate = t;
                hasCandidate = true;
                isPunctuation = false;
                run = 0;
            } else {
                pen = right + letterSpacing;
                // Punctuation is a second choice: it does not displace a remembered blank or line
                // feed, but a later mark displaces an earlier one.
                if ((!hasCandidate || isPunctuation) && (glyph == 44 || glyph == 46 || glyph == 33)) {
                    candidate = t;
                    hasCandidate = true;
                    isPunctuation = true;
                    run = 0;
                }
            }
        } else if (glyph == space || glyph == lineFeed || glyph == tab) {
            // The blank itself falls on the edge, so it becomes the marker and takes no room on
            // the new line; nothing has to be inserted.
            glyphs[t] = kLineBreakGlyph;
            lineBottom += lineAdvance;
            ++breaks;
            pen = 0.0f;
            candidate = t;
            hasCandidate = true;
            run = 0;
        } else if (hasCandidate && !isPunctuation) {
            // Break at the last blank or line feed and measure what follows it again.
            glyphs[candidate] = kLineBreakGlyph;
            lineBottom += lineAdvance;
            ++breaks;
            pen = 0.0f;
            run = 0;
            // If the candidate stayed set, a word wider than the box would, without clip, come
            // back to it for ever. Once it is cleared, the next overflow goes to the branches that
            // insert a marker.
            hasCandidate = false;
            next = candidate + 1;
        } else if (hasCandidate) {
            // Break in front of the punctuation mark, which moves to the new line without being counted.
            if (!insertMarker(candidate, t)) return breaks;
            lineBottom += lineAdvance;
            ++breaks;
            pen = 0.0f;
            run = 0;
            hasCandidate = false;
            next = candidate + 2;
        } else if (t == 0) {
            // The first glyph does not fit even on an empty line, so no break can help. run is 1
            // here, so with clip the cut falls at 0 and leaves an empty string.
            return clip ? cut(t + 1 - run) : breaks;
        } else {
            // No place to break: the glyph opens a new line of its own.
            if (!insertMarker(t, t)) return breaks;
            const uint16_t moved = glyphs[t + 1];
            float movedAdvance = m_widthScale;
            if (!fixedWidth) movedAdvance = m_widthScale * GetGlyphWidth(moved);
            // The loop goes on behind the moved glyph, so its advance has to enter the pen here.
            // With one-cell glyphs, no spacing and a box of 4, "ABCDEF" becomes "ABC", marker,
            // "DEF": the pen is 1 after D, and E is measured next. Stepping over the glyph also
            // keeps the loop moving when a single glyph is wider than the box.
            pen = letterSpacing + movedAdvance;
            run = 1;
            ++breaks;
            lineBottom += lineAdvance;
            next = t + 2;
        }
        // The small excess over 1 absorbs rounding in the summed line heights. With a glyph height
        // of 0.25, no line spacing and short lines, the fourth line feed raises lineBottom to
        // 1.25: the string is cut there and 3 breaks are returned, for four lines.
        if (clip && lineBottom > 1.0001f) return cut(hasCandidate ? candidate : t + 1 - run);
        t = next;
    }
    return breaks;
}

// --- Pages of a glyph string ---

bool GFXFont::GetGlyphPages(const uint16_t* glyphs, uint32_t count, uint8_t* pages, uint32_t capacity,
                            uint32_t& pageCount) const {
    if (m_kind != kKindDynamic) return false;
    if (glyphs == nullptr || pages == nullptr) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t page = static_cast<uint8_t>(glyphs[i] >> 8);
        // A high byte of 0xFF belongs to control glyphs and line-break markers, which have no
        // page.
        if (page == 0xFF) continue;
        bool isListed = false;
        // pageCount is read as well as written: pages already listed are kept and not repeated, so
        // several strings can share one list. The caller must set it before the first call.
        for (uint32_t j = 0; j < pageCount && !isListed; ++j) isListed = pages[j] == page;
        // A full list drops further pages without changing the result. Starting from an empty
        // list, the glyphs 0x0003, 0x0105 and 0x0010 give pages 0 and 1.
        if (!isListed && pageCount < capacity) pages[pageCount++] = page;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
