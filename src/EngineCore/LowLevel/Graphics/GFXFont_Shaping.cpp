// Arabic lines of texture fonts: letters replaced by their contextual forms, and right-to-left order with numbers
// kept left to right, brackets mirrored and marks kept after their letters.
#include <algorithm>

#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Contextual forms of the Arabic code page's letters 0xC0..0xFF: initial, medial, final (the isolated form is
// the byte itself). Rows not listed keep the byte in every form.
struct ContextualForms {
    uint8_t letter;
    uint8_t initial;
    uint8_t medial;
    uint8_t final;
};
const ContextualForms kContextualForms[] = {
    {0xC6, 0xFE, 0xFF, 0xFD}, {0xC7, 0xC7, 0x80, 0x80}, {0xC8, 0x82, 0x83, 0x81}, {0xC9, 0x84, 0x84, 0x84},
    {0xCA, 0x86, 0x87, 0x85}, {0xCB, 0x89, 0x8A, 0x88}, {0xCC, 0x8C, 0x8D, 0x8B}, {0xCD, 0x8F, 0x90, 0x8E},
    {0xCE, 0x92, 0x93, 0x91}, {0xCF, 0xCF, 0x94, 0x94}, {0xD0, 0xD0, 0x95, 0x95}, {0xD1, 0xD1, 0x96, 0x96},
    {0xD2, 0xD2, 0x97, 0x97}, {0xD3, 0x99, 0x9A, 0x98}, {0xD4, 0x9C, 0x9D, 0x9B}, {0xD5, 0x9F, 0xA1, 0x9E},
    {0xD6, 0xA3, 0xA5, 0xA2}, {0xD7, 0xA7, 0xA8, 0xA6}, {0xD8, 0xAA, 0xAB, 0xA9}, {0xD9, 0xAF, 0xB0, 0xAE},
    {0xDA, 0xB2, 0xB3, 0xB1}, {0xE1, 0xB5, 0xB6, 0xB4}, {0xE2, 0xB8, 0xB9, 0xB7}, {0xE3, 0xBC, 0xBD, 0xBA},
    {0xE4, 0xC0, 0xDB, 0xBE}, {0xE5, 0xDD, 0xDE, 0xDC}, {0xE6, 0xF3, 0xF4, 0xDF}, {0xE7, 0xF6, 0xF7, 0xF5},
    {0xE8, 0xE8, 0xF8, 0xF8}, {0xE9, 0xE9, 0xE9, 0xF9}, {0xEA, 0xFB, 0xFC, 0xFA},
};

// How a glyph of the Arabic code page joins its neighbours, by the Unicode joining type of its character: dual-
// joining letters (and the tatweel, which joins both ways) join the letters on both sides; right-joining letters
// join only the letter before them; marks are passed over when looking for a letter's neighbours; everything
// else (the hamza, presentation forms, digits, Latin letters, punctuation, spaces) joins nothing.
enum class Joining : uint8_t { kNone, kRight, kDual, kTransparent };

// The harakat of the Arabic code page, fathatan to sukun: marks drawn on the letter before them.
bool IsArabicMark(uint16_t glyph) { return glyph >= 0xEB && glyph <= 0xF2; }

Joining GetJoining(uint16_t glyph) {
    const uint8_t byte = static_cast<uint8_t>(glyph);
    switch (byte) {
        case 0xC6:  // yeh with hamza above
        case 0xC8:  // beh
        case 0xE0:  // tatweel
        case 0xEA:  // yeh
            return Joining::kDual;
        // Alef with madda, hamza above and below, waw with hamza, alef, teh marbuta, dal, thal, reh, zain, waw.
        case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC7: case 0xC9:
        case 0xCF: case 0xD0: case 0xD1: case 0xD2: case 0xE8:
        // Alef maksura is dual-joining, but the code page has neither its initial nor its medial form.
        case 0xE9:
        // The lam-alef ligatures: the lam joins the letter before it, the alef none after it.
        case 0x1F: case 0x7F:
            return Joining::kRight;
        case 0xAD:  // soft hyphen
            return Joining::kTransparent;
        default:
            break;
    }
    // Teh to khah, seen to ghain, feh to heh.
    if ((byte >= 0xCA && byte <= 0xCE) || (byte >= 0xD3 && byte <= 0xDA) || (byte >= 0xE1 && byte <= 0xE7)) {
        return Joining::kDual;
    }
    if (IsArabicMark(byte)) return Joining::kTransparent;
    return Joining::kNone;
}

bool IsDigit(uint16_t glyph) { return glyph >= 48 && glyph <= 57; }

// Signs that join the digits on both sides of them into one number: ".", ",", ":" and "/".
bool IsNumberSeparator(uint16_t glyph) { return glyph == 46 || glyph == 44 || glyph == 58 || glyph == 47; }

}  // namespace

bool GFXFont::JoinsNextLetter(const uint16_t* glyphs, uint32_t position) {
    while (position > 0) {
        const Joining joining = GetJoining(glyphs[--position]);
        if (joining != Joining::kTransparent) return joining == Joining::kDual;
    }
    return false;
}

bool GFXFont::ApplyArabicShaping(uint16_t* glyphs, uint32_t first, uint32_t count) const {
    if (m_kind == kKindTable || (m_kind == kKindTexture && m_charset != kCharsetArabic)) return true;
    if (m_kind != kKindTexture || (glyphs == nullptr && count > 0)) return false;
    const uint32_t end = first + count;
    // The joining of the last glyph before the current one that is not a mark, read before it took its form.
    Joining before = Joining::kNone;
    for (uint32_t i = first; i < end; ++i) {
        const Joining joining = GetJoining(glyphs[i]);
        if (joining == Joining::kTransparent) continue;
        Joining after = Joining::kNone;
        for (uint32_t next = i + 1; next < end; ++next) {
            after = GetJoining(glyphs[next]);
            if (after != Joining::kTransparent) break;
        }
        const bool joinsBefore = joining != Joining::kNone && before == Joining::kDual;
        const bool joinsAfter = joining == Joining::kDual && (after == Joining::kDual || after == Joining::kRight);
        before = joining;
        const uint8_t letter = static_cast<uint8_t>(glyphs[i]);
        if (letter < kContextualForms[0].letter) continue;
        const ContextualForms* forms = nullptr;
        for (const ContextualForms& row : kContextualForms) {
            if (row.letter == letter) forms = &row;
        }
        if (forms == nullptr) continue;
        if (joinsBefore && joinsAfter) {
            glyphs[i] = forms->medial;
        } else if (joinsBefore) {
            glyphs[i] = forms->final;
        } else if (joinsAfter) {
            glyphs[i] = forms->initial;
        }
    }
    return true;
}

bool GFXFont::ReorderRightToLeft(uint16_t* glyphs, uint32_t first, uint32_t count) const {
    if (m_kind == kKindTable) return true;
    if (m_kind != kKindTexture || (glyphs == nullptr && count > 0)) return false;
    const bool hasMarks = m_charset == kCharsetArabic;
    uint16_t* begin = glyphs + first;
    uint16_t* end = begin + count;
    // Each group that reads left to right inside the line is reversed first, so that reversing the line puts
    // it back in order: a number (a digit, then digits, the marks on them, and single separators between two
    // digits), or any other glyph with the marks after it, which stay after it to be drawn on it. The glyphs
    // outside numbers are read right to left, so brackets turn to face the other way.
    for (uint16_t* group = begin; group < end;) {
        uint16_t* groupEnd = group + 1;
        if (IsDigit(*group)) {
            while (groupEnd < end) {
                if (IsDigit(*groupEnd) || (hasMarks && IsArabicMark(*groupEnd))) {
                    ++groupEnd;
                } else if (IsNumberSeparator(*groupEnd) && groupEnd + 1 < end && IsDigit(groupEnd[1])) {
                    groupEnd += 2;
                } else {
                    break;
                }
            }
        } else {
            *group = GetMirroredGlyph(*group);
            while (groupEnd < end && hasMarks && IsArabicMark(*groupEnd)) ++groupEnd;
        }
        std::reverse(group, groupEnd);
        group = groupEnd;
    }
    std::reverse(begin, end);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
