// Fonts without a display: glyph strings of table and texture fonts (code pages, UTF-8, the cursor, the Arabic
// lam-alef), shaping and right-to-left order, line widths and wrapping, the font file (hand-built fixtures,
// round trips, refused and missing textures, embedded and system font files), damaged font files and the FreeType
// library's release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "GFXFontTestSupport.h"

namespace GFXFontTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXFontTestSupport::FontFixture;
using GFXFontTestSupport::kDejaVuSans;
using ResourceTestSupport::LogRecorder;
using TestFixtures::FileBytes;

using GlyphList = std::vector<uint16_t>;

std::string ReadWholeFile(const char* path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

bool HasText(const LogRecorder& log, const std::string& text) {
    for (const auto& line : log.Get()) {
        if (line.text == text) return true;
    }
    return false;
}

class GFXFontGlyphs : public FontFixture {};

TEST_F(GFXFontGlyphs, TableFontUsesItsFixedCells) {
    GFXFont* font = NewFont(GFXFont::kKindTable);
    EXPECT_EQ(Glyphs(*font, "12.5%"), (GlyphList{1, 2, 12, 5, 14}));
    EXPECT_EQ(Glyphs(*font, "x-+/9\n\r", false), (GlyphList{15, 10, 11, 13, 9, 16, 17}));
    // Code 9 lies below the table: its offset from 10 wraps past 47.
    EXPECT_EQ(font->GetGlyphIndex(9), 15);
    font->Release();
}

TEST_F(GFXFontGlyphs, TextureFontConvertsUTF8ThroughItsCodePage) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    EXPECT_EQ(Glyphs(*font, "\xC3\xA9"), (GlyphList{0xE9}));
    EXPECT_EQ(Glyphs(*font, "\xE4\xB8\xAD"), (GlyphList{32})) << "a code point no byte maps to shows the blank";
    EXPECT_EQ(Glyphs(*font, "\xE2\x82\xAC"), (GlyphList{0x80})) << "the euro sign of Windows-1252";
    font->SetCharset(2);
    EXPECT_EQ(Glyphs(*font, "\xC5\x81"), (GlyphList{0xA3})) << "L with stroke, ISO 8859-2";
    font->SetCharset(5);
    EXPECT_EQ(font->GetCodePoint(0x7F), 0x2014u);
    EXPECT_EQ(Glyphs(*font, "\xD0\x96"), (GlyphList{0xB6})) << "Cyrillic Zhe, ISO 8859-5";
    font->SetCharset(GFXFont::kCharsetNone);
    EXPECT_EQ(font->GetCodePoint(0x41), 0u);
    EXPECT_EQ(Glyphs(*font, "\xE2\x82\xAC"), (GlyphList{32}));
    // Byte text: each byte is its own cell.
    EXPECT_EQ(Glyphs(*font, "\xC3\xA9", false), (GlyphList{0xC3, 0xA9}));
    font->Release();
}

TEST_F(GFXFontGlyphs, UTF8CursorAndInvalidSequences) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    const std::string text = "a\xC3\xA9 b";
    struct Case {
        uint16_t cursorIn;
        uint16_t cursorOut;
    };
    for (const Case& c : {Case{3, 2}, Case{1, 1}, Case{0, 0}, Case{100, 4}, Case{0xFFFF, 0xFFFF}}) {
        uint16_t glyphs[8];
        uint32_t count = 0;
        uint16_t cursor = c.cursorIn;
        ASSERT_TRUE(font->TextToGlyphs(glyphs, 8, count, text.data(), 5, cursor, true));
        EXPECT_EQ(count, 4u);
        EXPECT_EQ(cursor, c.cursorOut) << "cursor " << c.cursorIn;
    }
    // An invalid lead byte ends the text after one blank; a sequence cut by the length is invalid too.
    EXPECT_EQ(Glyphs(*font, "a\xFF" "bc"), (GlyphList{'a', 32}));
    EXPECT_EQ(Glyphs(*font, "a\xC3"), (GlyphList{'a', 32}));
    font->Release();
}

TEST_F(GFXFontGlyphs, ConversionStopsAtTheBufferCapacity) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    for (bool utf8 : {false, true}) {
        std::vector<uint16_t> glyphs(3);  // heap-allocated to its exact size, so ASan sees any write past it
        uint32_t count = 0;
        uint16_t cursor = 0xFFFF;
        ASSERT_TRUE(font->TextToGlyphs(glyphs.data(), 3, count, "abcdef", 6, cursor, utf8));
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(glyphs, (std::vector<uint16_t>{'a', 'b', 0}));
    }
    uint16_t glyph = 0;
    uint32_t count = 0;
    uint16_t cursor = 0;
    EXPECT_FALSE(font->TextToGlyphs(&glyph, 0, count, "a", 1, cursor, true));
    font->Release();
    GFXFont* empty = NewFont(GFXFont::kKindNone);
    uint16_t glyphs[4];
    EXPECT_FALSE(empty->TextToGlyphs(glyphs, 4, count, "a", 1, cursor, true));
    EXPECT_EQ(empty->GetGlyphIndex('a'), 0);
    empty->Release();
}

// Arabic letters in UTF-8: lam U+0644, alef U+0627, alef with hamza above U+0623, beh U+0628.
constexpr const char* kLam = "\xD9\x84";
constexpr const char* kAlef = "\xD8\xA7";
constexpr const char* kAlefHamza = "\xD8\xA3";
constexpr const char* kBeh = "\xD8\xA8";

TEST_F(GFXFontGlyphs, LamAlefBecomesOneLigatureGlyph) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetCharset(GFXFont::kCharsetArabic);
    const std::string lam = kLam;
    EXPECT_EQ(Glyphs(*font, lam + kAlef), (GlyphList{127}));
    EXPECT_EQ(Glyphs(*font, " " + lam + kAlef), (GlyphList{32, 127}));
    EXPECT_EQ(Glyphs(*font, kBeh + lam + kAlef), (GlyphList{0xC8, 31}));
    EXPECT_EQ(Glyphs(*font, kBeh + lam + kAlefHamza), (GlyphList{0xC8, 127}));
    EXPECT_EQ(Glyphs(*font, lam + "x"), (GlyphList{0xE4, 'x'}));
    // Without the Arabic code page the letters stay apart.
    font->SetCharset(0);
    EXPECT_EQ(Glyphs(*font, lam + kAlef), (GlyphList{32, 32}));
    font->Release();
}

TEST_F(GFXFontGlyphs, ArabicShapingPicksContextualForms) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetCharset(GFXFont::kCharsetArabic);
    struct Case {
        GlyphList in;
        GlyphList out;
    };
    const Case cases[] = {
        {{0xC8, 0xC8, 0xC8}, {0x82, 0x83, 0x81}},  // initial, medial, final
        {{' ', 0xC8, ' '}, {' ', 0xC8, ' '}},       // isolated
        {{'.', 0xC8, 0xC8}, {'.', 0x82, 0x81}},     // "." does not join
        {{0xC7, 0xC8}, {0xC7, 0xC8}},               // alef does not join the letter after it
        {{0xCF, 0xC8}, {0xCF, 0xC8}},               // dal does not join the letter after it
    };
    for (const Case& c : cases) {
        GlyphList glyphs = c.in;
        EXPECT_TRUE(font->ApplyArabicShaping(glyphs.data(), 0, static_cast<uint32_t>(glyphs.size())));
        EXPECT_EQ(glyphs, c.out);
    }
    // A window of the line: its edges do not join outside it.
    GlyphList line{0xC8, 0xC8, 0xC8, 0xC8};
    EXPECT_TRUE(font->ApplyArabicShaping(line.data(), 1, 2));
    EXPECT_EQ(line, (GlyphList{0xC8, 0x82, 0x81, 0xC8}));

    font->SetCharset(0);
    GlyphList latin{0xC8, 0xC8};
    EXPECT_TRUE(font->ApplyArabicShaping(latin.data(), 0, 2));
    EXPECT_EQ(latin, (GlyphList{0xC8, 0xC8}));
    font->Release();
    GFXFont* dynamic = NewFont(GFXFont::kKindDynamic);
    EXPECT_FALSE(dynamic->ApplyArabicShaping(latin.data(), 0, 2));
    EXPECT_FALSE(dynamic->ReorderRightToLeft(latin.data(), 0, 2));
    dynamic->Release();
}

TEST_F(GFXFontGlyphs, ArabicWordsTakeTheFormsTheirLettersJoinIn) {
    // UTF-8 lines as the text draw shapes them (converted, then shaped), with the glyph bytes the contextual
    // forms table gives: letters join as the Unicode joining types of their characters say, marks passed over,
    // so each line takes the presentation forms a reference shaper gives wherever the code page has them.
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetCharset(GFXFont::kCharsetArabic);
    struct Case {
        const char* what;
        const char* text;
        GlyphList glyphs;
    };
    const Case cases[] = {
        // alef, lam initial, seen medial, lam-alef final, meem isolated after the ligature
        {"as-salam", "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", {0xC7, 0xC0, 0x9A, 0x1F, 0xE5}},
        // kaf initial, teh medial, alef final, beh isolated after the alef
        {"kitab", "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", {0xBC, 0x87, 0x80, 0xC8}},
        // alef with hamza, beh isolated
        {"ab", "\xD8\xA3\xD8\xA8", {0xC3, 0xC8}},
        // alef madda, meem initial, noon final
        {"amin", "\xD8\xA2\xD9\x85\xD9\x86", {0xC2, 0xDD, 0xDF}},
        // lam-alef isolated, ain initial, beh final
        {"la'ib", "\xD9\x84\xD8\xA7\xD8\xB9\xD8\xA8", {0x7F, 0xAF, 0x81}},
        // meem initial, dal final, ra alone, seen initial, ta marbuta final
        {"madrasa", "\xD9\x85\xD8\xAF\xD8\xB1\xD8\xB3\xD8\xA9", {0xDD, 0x94, 0xD1, 0x99, 0x84}},
        // meem initial, waw with hamza, meem initial, noon final: the code page has no final form of waw with
        // hamza (U+FE86), so its letter stays while the letters around it join as they should
        {"mu'min", "\xD9\x85\xD8\xA4\xD9\x85\xD9\x86", {0xDD, 0xC4, 0xDD, 0xDF}},
        // lam-alef isolated; alef with hamza below, lam initial, heh final; alef with hamza below, lam-alef
        // isolated after it (it joins nothing after it); alef, lam initial, lam medial, heh final
        {"la ilaha illa llah",
         "\xD9\x84\xD8\xA7 \xD8\xA5\xD9\x84\xD9\x87 \xD8\xA5\xD9\x84\xD8\xA7 \xD8\xA7\xD9\x84\xD9\x84\xD9\x87",
         {0x7F, ' ', 0xC5, 0xC0, 0xF5, ' ', 0xC5, 0x7F, ' ', 0xC7, 0xC0, 0xDB, 0xF5}},
        // sheen initial, yeh final: the hamza joins nothing
        {"shay'", "\xD8\xB4\xD9\x8A\xD8\xA1", {0x9C, 0xFA, 0xC1}},
        // a fatha between two letters is passed over, both for the forms and for the lam-alef's
        {"beh, fatha, beh", "\xD8\xA8\xD9\x8E\xD8\xA8", {0x82, 0xEE, 0x81}},
        {"dal, fatha, beh", "\xD8\xAF\xD9\x8E\xD8\xA8", {0xCF, 0xEE, 0xC8}},
        {"beh, fatha, lam-alef", "\xD8\xA8\xD9\x8E\xD9\x84\xD8\xA7", {0x82, 0xEE, 0x1F}},
        // the tatweel joins both ways
        {"beh, tatweel, beh", "\xD8\xA8\xD9\x80\xD8\xA8", {0x82, 0xE0, 0x81}},
        // digits and Latin letters join nothing
        {"beh, digit, beh", "\xD8\xA8" "1" "\xD8\xA8", {0xC8, '1', 0xC8}},
        {"Latin, lam-alef", "a\xD9\x84\xD8\xA7", {'a', 0x7F}},
        // ain initial, lam medial, alef maksura final
        {"ala", "\xD8\xB9\xD9\x84\xD9\x89", {0xAF, 0xDB, 0xF9}},
        // ta marbuta and alef maksura do not join the letter after them
        {"ta marbuta, beh", "\xD8\xA8\xD8\xA9\xD8\xA8", {0x82, 0x84, 0xC8}},
        {"alef maksura, beh", "\xD9\x89\xD8\xA8", {0xE9, 0xC8}},
        // the Arabic comma, semicolon and question mark stop joining on both sides
        {"comma", "\xD8\xA8\xD8\x8C\xD8\xA8", {0xC8, 0xAC, 0xC8}},
        {"semicolon", "\xD8\xA8\xD8\x9B\xD8\xA8", {0xC8, 0xBB, 0xC8}},
        {"question mark", "\xD8\xA8\xD8\x9F\xD8\xA8", {0xC8, 0xBF, 0xC8}},
        // beh initial, alef final, beh isolated, then a space and digits
        {"bab 12", "\xD8\xA8\xD8\xA7\xD8\xA8 12", {0x82, 0x80, 0xC8, ' ', '1', '2'}},
    };
    for (const Case& c : cases) {
        GlyphList glyphs = Glyphs(*font, c.text);
        EXPECT_TRUE(font->ApplyArabicShaping(glyphs.data(), 0, static_cast<uint32_t>(glyphs.size())));
        EXPECT_EQ(glyphs, c.glyphs) << c.what;
    }
    font->Release();
}

TEST_F(GFXFontGlyphs, RightToLeftKeepsDigitRunsInOrder) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    const std::pair<std::string, std::string> cases[] = {
        {"ab12c", "c12ba"}, {"a12", "12a"}, {"1a", "a1"}, {"12 345", "345 12"}, {"", ""}};
    for (const auto& c : cases) {
        GlyphList glyphs(c.first.begin(), c.first.end());
        EXPECT_TRUE(font->ReorderRightToLeft(glyphs.data(), 0, static_cast<uint32_t>(glyphs.size())));
        EXPECT_EQ(glyphs, GlyphList(c.second.begin(), c.second.end())) << c.first;
    }
    font->Release();
}

TEST_F(GFXFontGlyphs, RightToLeftArabicLinesTakeTheReferenceOrder) {
    // Lines in the Arabic code page's cells, and the visual order the reference bidi algorithm gives them in a
    // right-to-left paragraph, marks reordered to follow their letter: numbers keep their separators between
    // digits, brackets are mirrored, and marks stay after the letter they are drawn on.
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetCharset(GFXFont::kCharsetArabic);
    struct Case {
        const char* what;
        const char* line;
        const char* visual;
    };
    const Case cases[] = {
        {"time", "\xC7\xE4\xD3\xC7\xD9\xC9 12:30", "12:30 \xC9\xD9\xC7\xD3\xE4\xC7"},
        {"a time without a word before it", "12:30 \xC7\xE4\xD3\xC7\xD9\xC9", "\xC9\xD9\xC7\xD3\xE4\xC7 12:30"},
        {"decimal", "\xC7\xE4\xD9\xCF\xCF 3.14", "3.14 \xCF\xCF\xD9\xE4\xC7"},
        {"thousands", "1,000,000 \xD1\xEA\xC7\xE4", "\xE4\xC7\xEA\xD1 1,000,000"},
        {"date", "\xCA\xC7\xD1\xEA\xCE 12/05/2024", "12/05/2024 \xCE\xEA\xD1\xC7\xCA"},
        {"trailing colon", "\xC7\xE4\xD3\xC7\xD9\xC9 12:", ":12 \xC9\xD9\xC7\xD3\xE4\xC7"},
        {"trailing full stop", "\xD1\xE2\xE5 3.", ".3 \xE5\xE2\xD1"},
        {"two separators", "\xD1\xE2\xE5 1..2", "2..1 \xE5\xE2\xD1"},
        {"numbers apart", "\xD1\xE2\xE5 12 34", "34 12 \xE5\xE2\xD1"},
        {"brackets", "(\xE5\xD1\xCD\xC8\xC7)", "(\xC7\xC8\xCD\xD1\xE5)"},
        {"a number in brackets", "\xC7\xE4\xD3\xD9\xD1 (12.5)", "(12.5) \xD1\xD9\xD3\xE4\xC7"},
        {"square, curly and angle brackets", "[\xC8] {\xCA} <\xCB>", "<\xCB> {\xCA} [\xC8]"},
        {"an open bracket alone", "\xC8 (\xCA", "\xCA) \xC8"},
        {"marks", "\xC8\xEE\xC8\xF0", "\xC8\xF0\xC8\xEE"},
        {"two marks on a letter", "\xC8\xEE\xF1\xCA", "\xCA\xC8\xEE\xF1"},
        {"a mark opening the line", "\xEE\xC8", "\xC8\xEE"},
        {"a mark on a digit", "\xC8 1\xEE.2", "1\xEE.2 \xC8"},
        {"marked words and a time", "\xE3\xEE\xCA\xEE\xC8\xEE 10:45", "10:45 \xC8\xEE\xCA\xEE\xE3\xEE"},
    };
    for (const Case& c : cases) {
        GlyphList glyphs = Glyphs(*font, c.line, false);
        EXPECT_TRUE(font->ReorderRightToLeft(glyphs.data(), 0, static_cast<uint32_t>(glyphs.size())));
        EXPECT_EQ(glyphs, Glyphs(*font, c.visual, false)) << c.what;
    }
    // Brackets and quotation marks are mirrored where the code page has both of a pair: Windows-1252 has the
    // guillemets and single guillemets; in ISO 8859-5 the bytes 0xAB and 0xBB are Cyrillic letters.
    const struct {
        uint8_t charset;
        const char* line;
        const char* visual;
    } pages[] = {
        {0, "\xAB" "a\xBB \x8B" "b\x9B", "\x8B" "b\x9B \xAB" "a\xBB"},
        {5, "(\xAB)", "(\xAB)"},
        {5, "\xBB", "\xBB"},
    };
    for (const auto& page : pages) {
        font->SetCharset(page.charset);
        GlyphList glyphs = Glyphs(*font, page.line, false);
        EXPECT_TRUE(font->ReorderRightToLeft(glyphs.data(), 0, static_cast<uint32_t>(glyphs.size())));
        EXPECT_EQ(glyphs, Glyphs(*font, page.visual, false)) << page.line;
    }
    font->Release();
}

TEST_F(GFXFontGlyphs, LineWidthSkipsCarriageReturns) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetGlyphWidth('i', 0.2f);
    font->SetWidthScale(2.0f);
    const GlyphList returns{13, 13};
    EXPECT_EQ(font->GetLineWidth(returns.data(), false, 0.5f, 0, 2), 0.0f);
    const GlyphList text{'a', 13, 'b', 'c'};
    EXPECT_FLOAT_EQ(font->GetLineWidth(text.data(), true, 0.25f, 0, 4), 3 * 2.0f + 2 * 0.25f);
    const GlyphList thin{'i', 'a'};
    EXPECT_FLOAT_EQ(font->GetLineWidth(thin.data(), false, 0.0f, 0, 2), (51 + 255) * 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('i'), 51 / 255.0f);
    EXPECT_EQ(font->GetLineWidth(nullptr, false, 0.0f, 0, 2), 0.0f);
    font->Release();
}

class GFXFontWrap : public FontFixture {
protected:
    // Wraps text in a box boxCells glyphs wide (fixed width, scale 1, no spacing), glyphs 0.1 high.
    uint32_t Wrap(GFXFont& font, GlyphList& glyphs, uint32_t capacity, float boxCells, bool clip, bool& overflow,
                  float glyphHeight = 0.1f) {
        uint32_t count = static_cast<uint32_t>(glyphs.size());
        glyphs.resize(capacity);
        uint16_t cursor = 0xFFFF;
        const uint32_t breaks = font.WrapGlyphs(glyphs.data(), capacity, count, true, 0.0f, 0.0f, glyphHeight,
                                                boxCells * glyphHeight, clip, overflow, cursor, nullptr, nullptr);
        glyphs.resize(count);
        return breaks;
    }
};

TEST_F(GFXFontWrap, BreaksAtBlanksOrInsideWords) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    bool overflow = true;
    GlyphList words = GlyphList{'a', 'a', 'a', ' ', 'b', 'b', 'b'};
    EXPECT_EQ(Wrap(*font, words, 16, 4.0f, false, overflow), 1u);
    EXPECT_EQ(words, (GlyphList{'a', 'a', 'a', 0xFFFF, 'b', 'b', 'b'}));
    EXPECT_FALSE(overflow);

    // A glyph whose right edge reaches the box exactly does not fit.
    GlyphList word = GlyphList{'a', 'a', 'a', 'a'};
    EXPECT_EQ(Wrap(*font, word, 16, 3.0f, false, overflow), 1u);
    EXPECT_EQ(word, (GlyphList{'a', 'a', 0xFFFF, 'a', 'a'}));

    // Back to the last blank: what follows it is measured again on the new line.
    GlyphList back = GlyphList{'a', ' ', 'b', 'b', 'b'};
    EXPECT_EQ(Wrap(*font, back, 16, 4.0f, false, overflow), 1u);
    EXPECT_EQ(back, (GlyphList{'a', 0xFFFF, 'b', 'b', 'b'}));
    font->Release();
}

TEST_F(GFXFontWrap, ClipCutsWhatOverflowsTheBox) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    bool overflow = false;
    GlyphList tall = GlyphList{'a', 'b'};
    EXPECT_EQ(Wrap(*font, tall, 8, 4.0f, true, overflow, 1.5f), 0u);
    EXPECT_TRUE(tall.empty());
    EXPECT_TRUE(overflow);

    // Lines of 0.4: the third line passes the box's bottom and is cut at its blank.
    GlyphList lines = GlyphList{'a', 'a', ' ', 'b', 'b', ' ', 'c', 'c'};
    EXPECT_EQ(Wrap(*font, lines, 16, 2.5f, true, overflow, 0.4f), 1u);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(lines, (GlyphList{'a', 'a', 0xFFFF, 'b', 'b'}));
    font->Release();
}

TEST_F(GFXFontWrap, AFullBufferStopsTheWrap) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    bool overflow = false;
    // No room for the marker: the wrap stops, nothing written past the buffer (ASan watches its end).
    GlyphList word = GlyphList{'a', 'a', 'a', 'a'};
    EXPECT_EQ(Wrap(*font, word, 4, 3.0f, false, overflow), 0u);
    EXPECT_EQ(word, (GlyphList{'a', 'a', 'a', 'a'}));
    // Room for one marker only.
    GlyphList longer = GlyphList{'a', 'a', 'a', 'a', 'a', 'a'};
    EXPECT_EQ(Wrap(*font, longer, 7, 3.0f, false, overflow), 1u);
    EXPECT_EQ(longer, (GlyphList{'a', 'a', 0xFFFF, 'a', 'a', 'a', 'a'}));
    font->Release();
}

TEST_F(GFXFontWrap, PositionsWidthsAndTheCursorFollowInsertedMarkers) {
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    GlyphList glyphs{'a', 'a', 'a', 'a', 0, 0};
    uint32_t count = 4;
    uint16_t cursor = 3;
    bool overflow = false;
    float positions[12] = {};
    float widths[6] = {};
    EXPECT_EQ(font->WrapGlyphs(glyphs.data(), 6, count, true, 0.0f, 0.0f, 0.25f, 0.75f, false, overflow, cursor,
                               positions, widths),
              1u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(cursor, 4) << "the glyph under the cursor moved up one place";
    EXPECT_FLOAT_EQ(positions[0], -1.0f);
    EXPECT_FLOAT_EQ(positions[1], 0.5f);
    EXPECT_FLOAT_EQ(positions[2], 2.0f / 3.0f - 1.0f);
    EXPECT_FLOAT_EQ(widths[0], 2.0f / 3.0f);
    font->Release();
}

// --- Files ---

class GFXFontFile : public FontFixture {
protected:
    GFXFont* LoadFont(const char* name) {
        return static_cast<GFXFont*>(factory.GetResource(kResourceTypeFont, String(name)));
    }
    void WriteFont(const char* name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write(std::string("Resources/Fonts/") + name + ".fnt", bytes));
    }
    // A texture registered under its name, so that a font file naming it finds it.
    GFXTexture* RegisterTexture(const char* name) {
        return static_cast<GFXTexture*>(factory.CreateResource(kResourceTypeTexture, String(name)));
    }
    static FileBytes Header(uint8_t version) {
        FileBytes bytes;
        bytes.U32(3).Raw("NcX").U8(version);
        return bytes;
    }
};

TEST_F(GFXFontFile, TheFactoryMakesFontsOfKind4) {
    Resource* resource = factory.NewResource(kResourceTypeFont);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetType(), static_cast<uint32_t>(kResourceTypeFont));
    GFXFont* font = static_cast<GFXFont*>(resource);
    EXPECT_EQ(font->GetKind(), GFXFont::kKindTexture);
    EXPECT_EQ(font->GetWidthScale(), 1.0f);
    EXPECT_EQ(font->GetRequestedPageSize(), 512);
    EXPECT_EQ(font->GetGlyphWidthByte(7), 255);
    resource->Release();
}

TEST_F(GFXFontFile, SaveWritesTheLayoutByteForByteAndLoadsItBack) {
    GFXTexture* texture = RegisterTexture("Glyphs");
    GFXFont* font = NewFont(GFXFont::kKindTexture);
    font->SetName(String("Menu"));
    font->SetCharset(2);
    font->SetTexture(texture);
    font->SetGlyphWidth('i', 0.2f);
    font->SetWidthScale(0.75f);
    ASSERT_TRUE(font->Save(String()));

    std::string widths(256, '\xFF');
    widths['i'] = 51;
    const std::string expected = Header(4).U32(1 + 256 * 2).U32(0).Str("Glyphs").Raw(widths).F32(0.75f).Get();
    EXPECT_EQ(folder.Read("Resources/Fonts/Menu.fnt"), expected);
    font->Release();

    GFXFont* loaded = LoadFont("Menu");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetKind(), GFXFont::kKindTexture);
    EXPECT_EQ(loaded->GetCharset(), 2);
    EXPECT_EQ(loaded->GetTexture(), texture);
    EXPECT_EQ(loaded->GetGlyphWidthByte('i'), 51);
    EXPECT_EQ(loaded->GetWidthScale(), 0.75f);
    EXPECT_EQ(Glyphs(*loaded, "\xC5\x81"), (GlyphList{0xA3})) << "the character map is built on load";
    ResourceRefArray dependencies;
    EXPECT_TRUE(loaded->CollectDependencies(kResourceTypeAll, dependencies, false, false));
    ASSERT_EQ(dependencies.GetCount(), 1u);
    EXPECT_STREQ(dependencies[0].name.GetBuffer(), "Glyphs");
    loaded->Release();
    texture->Release();
}

TEST_F(GFXFontFile, OlderVersionsKeepTheDefaultsOfWhatTheyLack) {
    GFXTexture* texture = RegisterTexture("Glyphs");
    WriteFont("Old", Header(1).U32(1 + 256 * 255).U32(0x30).Str("Glyphs").Get());
    GFXFont* font = LoadFont("Old");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetTexture(), texture);
    EXPECT_EQ(font->GetCharset(), GFXFont::kCharsetNone);
    EXPECT_EQ(font->GetFontFlags(), 0x30u);
    for (int cell : {0, 97, 255}) EXPECT_EQ(font->GetGlyphWidthByte(static_cast<uint8_t>(cell)), 255);
    EXPECT_EQ(font->GetWidthScale(), 1.0f);
    font->Release();

    // Version 3, dynamic: the page size is read, the width scale is not.
    WriteFont("Dyn3", Header(3).U32(3).U32(0).Raw(std::string("\x00\x01", 2)).U32(0).F32(9.0f).Get());
    GFXFont* dynamic = LoadFont("Dyn3");
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->GetRequestedPageSize(), 256);
    EXPECT_EQ(dynamic->GetWidthScale(), 1.0f);
    EXPECT_FALSE(dynamic->HasFace()) << "a data size of 0 loads without a face";
    dynamic->Release();

    // A page size from the file becomes a power of two no larger than the cap before it sizes anything.
    WriteFont("Huge", Header(4).U32(3).U32(0).Raw(std::string("\xFF\xFF", 2)).U32(0).F32(1.0f).Get());
    GFXFont* huge = LoadFont("Huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetRequestedPageSize(), 0xFFFF) << "kept as read, and saved back so";
    EXPECT_EQ(huge->GetPageSize(), GFXFont::kMaxPageSize);
    huge->Release();
    texture->Release();
}

// A safe name whose file is missing is not among them: the texture loader answers with an empty texture.
TEST_F(GFXFontFile, EmptyAndRefusedTextureNamesLoadWithoutTexture) {
    struct Case {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"", "Null Texture name, discarding it."},
        {"../Secret", "Invalid Texture '../Secret', discarding it."},
        {"/etc/passwd", "Invalid Texture '/etc/passwd', discarding it."},
        {"a\\b", "Invalid Texture 'a\\b', discarding it."},
    };
    // A texture beside the data root that a ".." name would reach.
    ASSERT_TRUE(folder.MakeFolder("Resources/Textures"));
    ASSERT_TRUE(folder.Write("Secret.tga", "not read"));
    for (const Case& c : cases) {
        WriteFont("Named", Header(4).U32(1).U32(0).Str(c.name).Raw(std::string(256, '\x80')).F32(1.0f).Get());
        LogRecorder log;
        GFXFont* font = LoadFont("Named");
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->GetTexture(), nullptr) << c.name;
        EXPECT_EQ(font->GetGlyphWidthByte(0), 0x80) << "the load goes on";
        EXPECT_TRUE(HasText(log, c.warning)) << c.name;
        EXPECT_EQ(factory.FindResource(kResourceTypeTexture, String(c.name)), nullptr);
        font->Release();
    }
}

TEST_F(GFXFontFile, EmbeddedFontDataIsCheckedAgainstTheFile) {
    const std::string ttf = ReadWholeFile(kDejaVuSans);
    ASSERT_GT(ttf.size(), 1000u);
    GFXFont* font = NewFont(GFXFont::kKindDynamic);
    font->SetName(String("Sans"));
    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    EXPECT_TRUE(font->HasFace());
    font->SetPageSize(300);
    EXPECT_EQ(font->GetRequestedPageSize(), 256);
    font->SetWidthScale(1.25f);
    ASSERT_TRUE(font->Save(String()));
    font->Release();
    EXPECT_EQ(folder.Read("Resources/Fonts/Sans.fnt"),
              Header(4).U32(3).U32(0).Raw(std::string("\x00\x01", 2)).U32(static_cast<uint32_t>(ttf.size()))
                  .Raw(ttf).F32(1.25f).Get());

    GFXFont* loaded = LoadFont("Sans");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetKind(), GFXFont::kKindDynamic);
    EXPECT_TRUE(loaded->HasFace());
    EXPECT_EQ(loaded->GetRequestedPageSize(), 256);
    EXPECT_EQ(loaded->GetWidthScale(), 1.25f);
    ASSERT_EQ(loaded->GetFontData().GetSize(), ttf.size());
    EXPECT_EQ(std::memcmp(loaded->GetFontData().GetData(), ttf.data(), ttf.size()), 0);
    // A face is open: text converts; control codes have their own glyphs, and an invalid byte ends the text.
    EXPECT_EQ(Glyphs(*loaded, "\t\xFF"), (GlyphList{0xFF09, 0xFF00}));
    EXPECT_EQ(loaded->GetGlyphWidth(0xFF09), 0.0f);
    EXPECT_EQ(loaded->GetGlyphHeight(0xFF09), 1.0f);
    loaded->Release();

    // A size past the end of the file: nothing is allocated and the font has no face.
    WriteFont("Short", Header(4).U32(3).U32(0).Raw(std::string("\x00\x02", 2)).U32(0x7FFFFFFF).Raw("tiny").Get());
    LogRecorder log;
    GFXFont* truncated = LoadFont("Short");
    ASSERT_NE(truncated, nullptr);
    EXPECT_FALSE(truncated->HasFace());
    EXPECT_TRUE(truncated->GetFontData().IsEmpty());
    EXPECT_EQ(log.Warnings().size(), 1u);
    uint16_t glyphs[4];
    uint32_t count = 0;
    uint16_t cursor = 0;
    EXPECT_FALSE(truncated->TextToGlyphs(glyphs, 4, count, "a", 1, cursor, true)) << "no face, no glyphs";
    truncated->Release();
}

TEST_F(GFXFontFile, SystemFontNamesAreSearchedInOrderThenTheDefault) {
    const std::string file = Header(4).U32(3).U32(GFXFont::kFlagUseSystemFont).Raw(std::string("\x00\x04", 2))
                                 .Str(" MyFont,\tOther ").F32(0.5f).Get();
    WriteFont("System", file);
    {
        LogRecorder log;
        GFXFont* font = LoadFont("System");
        ASSERT_NE(font, nullptr);
        std::vector<std::string> searches;
        for (const auto& line : log.Get()) {
            if (line.text.rfind("Searching for system font", 0) == 0) searches.push_back(line.text);
        }
        EXPECT_EQ(searches, (std::vector<std::string>{"Searching for system font: 'MyFont'",
                                                      "Searching for system font: 'Other'",
                                                      "Searching for system font: 'Arial'"}));
        EXPECT_FALSE(font->HasFace());
        EXPECT_EQ(font->GetRequestedPageSize(), 1024);
        EXPECT_EQ(font->GetWidthScale(), 0.5f);
        EXPECT_STREQ(font->GetSystemFontNames().GetBuffer(), " MyFont,\tOther ");
        font->Release();
    }
    // The second name, in a subfolder of the fonts root.
    ASSERT_TRUE(folder.MakeFolder("SystemFonts/truetype"));
    ASSERT_TRUE(folder.Write("SystemFonts/truetype/Other.ttf", ReadWholeFile(kDejaVuSans)));
    LogRecorder log;
    GFXFont* font = LoadFont("System");
    ASSERT_NE(font, nullptr);
    const std::string path = folder.Path("SystemFonts/truetype/Other.ttf");
    EXPECT_TRUE(HasText(log, "Trying to load system font: '" + path + "'"));
    EXPECT_TRUE(HasText(log, "Loaded system font: '" + path + "'"));
    EXPECT_FALSE(HasText(log, "Searching for system font: 'Arial'"));
    EXPECT_TRUE(font->HasFace());
    // Saving keeps the names, not the font file.
    ASSERT_TRUE(font->Save(String()));
    EXPECT_EQ(folder.Read("Resources/Fonts/System.fnt"), file);
    font->Release();
}

// The font's 'glyf' table found through the table directory of the sfnt header, its bytes set to 0.
std::string WithZeroedGlyphTable(std::string font) {
    auto readU16 = [&font](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(font[at]) << 8 | static_cast<uint8_t>(font[at + 1]));
    };
    auto readU32 = [&](size_t at) { return readU16(at) << 16 | readU16(at + 2); };
    const uint32_t tableCount = readU16(4);
    for (uint32_t table = 0; table < tableCount; ++table) {
        const size_t record = 12 + 16 * table;
        if (font.compare(record, 4, "glyf") != 0) continue;
        const uint32_t offset = readU32(record + 8);
        const uint32_t length = readU32(record + 12);
        EXPECT_LE(uint64_t(offset) + length, font.size());
        EXPECT_GT(length, 0u);
        std::fill(font.begin() + offset, font.begin() + offset + length, '\0');
        return font;
    }
    ADD_FAILURE() << "no glyf table";
    return font;
}

TEST_F(GFXFontFile, DamagedFontFilesEachSayWhy) {
    const std::string sans = ReadWholeFile(kDejaVuSans);
    ASSERT_GT(sans.size(), 100000u);
    std::mt19937 random(191);
    std::string noise(20000, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
    // A 1 x 1 grey picture.
    const std::string png(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00"
        "\x00\x00\x3A\x7E\x9B\x55\x00\x00\x00\x0A\x49\x44\x41\x54\x78\x9C\x63\x68\x00\x00\x00\x82\x00\x81\x77\xCD\x72"
        "\xB6\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        67);
    struct Case {
        const char* file;
        std::string bytes;
        bool opens;
        const char* reason;  // what follows "Font '<path>' "; null: no warning
    };
    const Case cases[] = {
        {"Intact.ttf", sans, true, nullptr},
        {"Cut.ttf", sans.substr(0, 2000), false, "cannot be opened: unknown file format (FreeType error 0x02)"},
        {"Noise.ttf", noise, false, "cannot be opened: unknown file format (FreeType error 0x02)"},
        {"Empty.ttf", "", false, "cannot be opened: the file is empty or cannot be read"},
        {"Picture.ttf", png, false, "cannot be opened: invalid stream operation (FreeType error 0x55)"},
        {"NoOutlines.ttf", WithZeroedGlyphTable(sans), true, "has no glyph to draw at 32 pixels: its glyphs are empty"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(folder.Write(c.file, c.bytes));
        const std::string path = folder.Path(c.file);
        LogRecorder log;
        GFXFont* font = NewFont(GFXFont::kKindDynamic);
        EXPECT_EQ(font->LoadFontFile(String(path.c_str())), c.opens) << c.file;
        EXPECT_EQ(font->HasFace(), c.opens) << c.file;
        std::vector<std::string> expected;
        if (c.reason != nullptr) expected.push_back("Font '" + path + "' " + c.reason);
        EXPECT_EQ(log.Warnings(), expected) << c.file;
        font->Release();
    }
    // A file that is not there says so as well.
    LogRecorder log;
    GFXFont* font = NewFont(GFXFont::kKindDynamic);
    const std::string missing = folder.Path("Missing.ttf");
    EXPECT_FALSE(font->LoadFontFile(String(missing.c_str())));
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"Font '" + missing + "' cannot be opened: the file is empty or cannot be read"});
    font->Release();
}

TEST_F(GFXFontFile, ReleasingFreeTypeLeavesOpenFacesSafe) {
    GFXFont* font = NewFont(GFXFont::kKindDynamic);
    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    EXPECT_TRUE(GFXFont::IsFreeTypeOpen());
    GFXFont::ReleaseFreeType();
    EXPECT_FALSE(GFXFont::IsFreeTypeOpen());
    GFXFont::ReleaseFreeType();
    // The face went with the library: closing it again must not touch it (ASan).
    font->Release();
    GFXFont* next = NewFont(GFXFont::kKindDynamic);
    EXPECT_TRUE(next->LoadFontFile(String(kDejaVuSans)));
    EXPECT_TRUE(GFXFont::IsFreeTypeOpen()) << "the next face creates the library again";
    next->Release();
    GFXFont::ReleaseFreeType();
}

}  // namespace

}  // namespace GFXFontTestFile
