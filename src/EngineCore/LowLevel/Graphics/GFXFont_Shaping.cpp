// Arabic lines of texture fonts: letters replaced by their contextual forms, and right-to-left order with runs
// of digits kept left to right.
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

// Bytes after which a letter does not join its left neighbour (besides the start, "." and the space):
// punctuation (the Arabic comma 0xAC, semicolon 0xBB and question mark 0xBF among it), and the letters that
// join only the letter before them, in every form the left neighbour may already have taken: alef (0xC7,
// final 0x80) with madda and hamza (0xC2, 0xC3, 0xC5), the lam-alef ligatures (0x1F, 0x7F), waw with hamza
// (0xC4), ta marbuta (0xC9, 0x84), dal, thal, ra and zain (0xCF..0xD2, 0x94..0x97), waw (0xE8, 0xF8) and alef
// maksura (0xE9, 0xF9).
const uint8_t kLeftBreakers[] = {0x0A, 0x1F, 0x21, 0x22, 0x28, 0x29, 0x3A, 0x3B, 0x3C, 0x3E, 0x3F, 0x40,
                                 0x5B, 0x5D, 0x7F, 0x80, 0x84, 0x94, 0x95, 0x96, 0x97, 0xAC, 0xBB, 0xBF,
                                 0xC2, 0xC3, 0xC4, 0xC5, 0xC7, 0xC9, 0xCF, 0xD0, 0xD1, 0xD2, 0xE8, 0xE9,
                                 0xF8, 0xF9};
// Bytes before which a letter does not join its right neighbour (besides the end, "." and the space).
const uint8_t kRightBreakers[] = {0x0A, 0x21, 0x22, 0x28, 0x29, 0x3A, 0x3B, 0x3C, 0x3E,
                                  0x3F, 0x40, 0x5B, 0x5D, 0xAC, 0xBB, 0xBF};

template <size_t N>
bool IsListed(const uint8_t (&list)[N], uint8_t byte) {
    return std::find(list, list + N, byte) != list + N;
}

bool IsDigit(uint16_t glyph) { return glyph >= 48 && glyph <= 57; }

}  // namespace

bool GFXFont::ApplyArabicShaping(uint16_t* glyphs, uint32_t first, uint32_t count) const {
    if (m_kind == kKindTable || (m_kind == kKindTexture && m_charset != kCharsetArabic)) return true;
    if (m_kind != kKindTexture || (glyphs == nullptr && count > 0)) return false;
    const uint32_t end = first + count;
    for (uint32_t i = first; i < end; ++i) {
        const uint8_t letter = static_cast<uint8_t>(glyphs[i]);
        if (letter < 0xC0) continue;
        const ContextualForms* forms = nullptr;
        for (const ContextualForms& row : kContextualForms) {
            if (row.letter == letter) forms = &row;
        }
        if (forms == nullptr) continue;
        bool joinsLeft = false;
        if (i > first) {
            const uint8_t left = static_cast<uint8_t>(glyphs[i - 1]);
            joinsLeft = left != '.' && left != ' ' && !IsListed(kLeftBreakers, left);
        }
        bool joinsRight = false;
        if (i + 1 < end) {
            const uint8_t right = static_cast<uint8_t>(glyphs[i + 1]);
            joinsRight = right != '.' && right != ' ' && !IsListed(kRightBreakers, right);
        }
        if (joinsLeft && joinsRight) {
            glyphs[i] = forms->medial;
        } else if (joinsLeft) {
            glyphs[i] = forms->final;
        } else if (joinsRight) {
            glyphs[i] = forms->initial;
        }
    }
    return true;
}

bool GFXFont::ReorderRightToLeft(uint16_t* glyphs, uint32_t first, uint32_t count) const {
    if (m_kind == kKindTable) return true;
    if (m_kind != kKindTexture || (glyphs == nullptr && count > 0)) return false;
    uint16_t* begin = glyphs + first;
    uint16_t* end = begin + count;
    std::reverse(begin, end);
    // Digits read left to right inside the reversed line.
    for (uint16_t* run = begin; run < end;) {
        if (!IsDigit(*run)) {
            ++run;
            continue;
        }
        uint16_t* runEnd = run;
        while (runEnd < end && IsDigit(*runEnd)) ++runEnd;
        std::reverse(run, runEnd);
        run = runEnd;
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
