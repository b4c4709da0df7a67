// Dynamic fonts on the OpenGL device under the test's own Xvfb: the first page and the space in slot 1, control
// codes never rendered, a full page uploaded and read back, the next page's first glyph, the page size limit of
// the game option, and a blank without bitmap shown as the space.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "GFXFontTestSupport.h"
#include "Support/GLTestSupport.h"

namespace GFXFontXvfbTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXFontTestSupport::FontFixture;
using GFXFontTestSupport::kDejaVuSans;
using GLTestSupport::XvfbDisplay;
using ResourceTestSupport::LogRecorder;

// Draws glyphs of a real font into pages through one OpenGL device and checks slots, page pixels,
// textures and log lines. The display and the device are opened once for the suite, since they are
// shared by the tests; SetUp lends the device to the Kernel and TearDown takes it back. A test
// makes a font with NewSans, prepares text so that glyphs get slots, reads the results and
// releases the font. A glyph index holds the page in its high byte and the slot in its low byte,
// so 0x0100 is slot 0 of page 1.
class GFXFontXvfb : public FontFixture {
protected:
    static void SetUpTestSuite() {
        s_display = new XvfbDisplay();
        // A failed start leaves s_device null and s_isOpen false; the assertion in SetUp then
        // fails each test, and TearDownTestSuite copes with the null device.
        if (!s_display->Start()) return;
        s_device = new GFXDevice();
        s_isOpen = s_device->Initialize(0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    }
    static void TearDownTestSuite() {
        // The device goes before the display, because its OpenGL context lives on the connection
        // to that X server.
        if (s_device != nullptr) s_device->Shutdown();
        delete s_device;
        s_device = nullptr;
        delete s_display;
        s_display = nullptr;
        GFXFont::ReleaseFreeType();
    }
    void SetUp() override {
        FontFixture::SetUp();
        ASSERT_TRUE(s_isOpen);
        Kernel::GetInstance()->SetGraphicDeviceForTests(s_device);
    }
    void TearDown() override {
        // Drops the game of UseGameOption, so that its page size limit does not reach the next
        // test.
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
        FontFixture::TearDown();
    }

    // The caller owns the font and must release it.
    GFXFont* NewSans() {
        GFXFont* font = NewFont(GFXFont::kKindDynamic);
        EXPECT_TRUE(font->LoadFontFile(Nalvora::EngineCore::String(kDejaVuSans)));
        return font;
    }
    static bool Prepare(GFXFont& font, uint32_t codePoint) {
        char text[8] = {};
        // One code point takes at most four bytes in UTF-8, so the buffer of eight has room to
        // spare.
        const uint32_t length = UTF8::Encode(codePoint, text);
        return font.PrepareDynamicGlyphs(text, length, true);
    }
    // A game made current with the option set.
    static void UseGameOption(uint32_t id, uint32_t value) {
        Game* game = Memory::New<Game>(kMemoryTagNone);
        game->SetOption(id, value, false);
        Kernel::GetInstance()->SetCurrentGame(game);
        // Gives up the reference from New. The font reads the option later, so this relies on the
        // Kernel holding a reference of its own.
        game->Release();
    }

    static XvfbDisplay* s_display;
    static GFXDevice* s_device;
    static bool s_isOpen;
};

XvfbDisplay* GFXFontXvfb::s_display = nullptr;
GFXDevice* GFXFontXvfb::s_device = nullptr;
bool GFXFontXvfb::s_isOpen = false;

TEST_F(GFXFontXvfb, TheFirstPreparationMakesAPageWithTheSpaceInSlot1) {
    GFXFont* font = NewSans();
    EXPECT_EQ(font->GetPageBytesPerPixel(), 2) << "llvmpipe offers luminance-alpha pages";
    // Recording starts after the font is loaded, so the first entry is the line about the page.
    LogRecorder log;
    // These four control codes get no glyphs, yet the call still makes the page and puts the space
    // in it.
    ASSERT_TRUE(font->PrepareDynamicGlyphs("\x01\t\n\r", 4, false));
    ASSERT_FALSE(log.Get().empty());
    EXPECT_EQ(log.Get()[0].text, "Created dynamic font page 0 (512x512x2)");
    EXPECT_EQ(log.Get()[0].level, 'M');
    EXPECT_EQ(log.Get()[0].category, static_cast<int>(kLogCategoryLoadSave));
    ASSERT_EQ(font->GetPageCount(), 1u);
    EXPECT_EQ(font->GetGlyphIndex(32), 1);
    const GFXFont::GlyphPage* page = font->GetPage(0);
    EXPECT_EQ(page->widths[1], 127);
    EXPECT_EQ(page->heights[1], 0);
    EXPECT_EQ(page->offsetsX[1], 0);
    EXPECT_EQ(page->widths[2], 255) << "a slot without glyph keeps the new page's values";
    // The page is far from full, so its upload is asked for here; a full page is uploaded by
    // itself.
    GFXTexture* texture = font->UploadDynamicPage(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), static_cast<uint32_t>(kGFXTextureFormatL8A8));
    EXPECT_EQ(texture->GetWidth(), 512);

    // Control codes are never rendered: the next character takes slot 2.
    for (uint32_t code = 0; code <= 13; ++code) {
        // A control code maps to page byte 0xFF, which stands for no page: code 10 gives 0xFF0A.
        EXPECT_EQ(font->GetGlyphIndex(code), 0xFF00 + code);
        const char byte = static_cast<char>(code);
        font->PrepareDynamicGlyphs(&byte, 1, false);
    }
    ASSERT_TRUE(font->PrepareDynamicGlyphs("Ag", 2, true));
    EXPECT_EQ(font->GetGlyphIndex('A'), 2);
    EXPECT_EQ(font->GetGlyphIndex('g'), 3);
    EXPECT_GT(font->GetGlyphWidth(2), 0.3f);
    EXPECT_LT(font->GetGlyphWidth(2), 1.0f);
    EXPECT_GT(font->GetGlyphHeight(2), 0.5f);
    EXPECT_LT(font->GetGlyphOffsetY(3), font->GetGlyphOffsetY(2)) << "the descender sits lower";

    // An em space has no bitmap and no glyph of its own: text shows the space's glyph.
    ASSERT_TRUE(font->PrepareDynamicGlyphs("\xE2\x80\x83", 3, true));
    // Index 0 means no glyph, which is why the first page starts its glyphs at slot 1.
    EXPECT_EQ(font->GetGlyphIndex(0x2003), 0);
    std::vector<uint16_t> glyphs(8);
    uint32_t count = 0;
    uint16_t cursor = 0xFFFF;
    // Six bytes give four glyphs: A is slot 2, the three bytes of the em space become slot 1, g is
    // slot 3, and the invalid byte 0xFF becomes 0xFF00.
    ASSERT_TRUE(font->TextToGlyphs(glyphs.data(), 8, count, "A\xE2\x80\x83g\xFF", 6, cursor, true));
    EXPECT_EQ(std::vector<uint16_t>(glyphs.begin(), glyphs.begin() + count),
              (std::vector<uint16_t>{2, 1, 3, 0xFF00}));
    uint8_t pages[4];
    uint32_t pageCount = 0;
    // 0xFF00 adds no page to the list, so the four glyphs need page 0 alone.
    EXPECT_TRUE(font->GetGlyphPages(glyphs.data(), count, pages, 4, pageCount));
    EXPECT_EQ(pageCount, 1u);
    EXPECT_EQ(pages[0], 0);
    font->Release();
}

TEST_F(GFXFontXvfb, AFullPageIsUploadedAndTheNextGlyphOpensPage1) {
    GFXFont* font = NewSans();
    // The space holds slot 1, so 0x21 takes slot 2 and the 94 characters up to 0x7E end at slot
    // 95. The bound 0x600 ends the loop if no page fills.
    uint32_t codePoint = 0x21;
    // Printable characters until the 255th glyph (the space included) fills slot 255.
    while (font->GetPageCount() < 2 && codePoint < 0x600) {
        // Jumps over DEL, the control codes from 0x80 and the no-break space, which would not fill
        // slots.
        if (codePoint == 0x7F) codePoint = 0xA1;
        ASSERT_TRUE(Prepare(*font, codePoint));
        // Leaves codePoint at the character that filled the page; the checks below build on it.
        if (font->GetGlyphIndex(codePoint) == 0x00FF) break;
        ++codePoint;
    }
    ASSERT_EQ(font->GetGlyphIndex(codePoint), 0x00FF);
    // Filling the last slot does not open the next page; that waits for the next glyph.
    ASSERT_EQ(font->GetPageCount(), 1u);

    // Page 0 was uploaded when its last slot filled: its texture holds the page pixels.
    const Buffer& pixels = font->GetPagePixels();
    ASSERT_EQ(pixels.GetSize(), 512u * 512u * 2u);
    uint32_t inked = 0;
    // A pixel is two bytes, so a step of 2 looks at the first byte of each pair.
    for (uint32_t i = 0; i < pixels.GetSize(); i += 2) inked += pixels.GetData()[i] != 0;
    EXPECT_GT(inked, 10000u);
    GFXTexture* texture = font->GetPage(0)->texture;
    ASSERT_NE(texture, nullptr);
    // Filled with 0xEE so that a read that writes nothing cannot pass for the page.
    std::vector<uint8_t> readBack(pixels.GetSize(), 0xEE);
    glBindTexture(GL_TEXTURE_2D, texture->GetGPUName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, readBack.data());
    EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), pixels.GetData())) << "the texture reads back as the page";

    ASSERT_TRUE(Prepare(*font, codePoint + 1));
    EXPECT_EQ(font->GetGlyphIndex(codePoint + 1), 0x0100);
    EXPECT_EQ(font->GetPageCount(), 2u);
    // Pages are listed in the order the glyphs first use them, here 1 before 0, and 0xFFFF adds
    // none.
    uint16_t glyphs[3] = {0x0100, 0x00FF, 0xFFFF};
    uint8_t pages[4];
    uint32_t pageCount = 0;
    ASSERT_TRUE(font->GetGlyphPages(glyphs, 3, pages, 4, pageCount));
    ASSERT_EQ(pageCount, 2u);
    EXPECT_EQ(pages[0], 1);
    EXPECT_EQ(pages[1], 0);
    font->Release();
}

TEST_F(GFXFontXvfb, TheGameOptionLimitsThePageSize) {
    struct Case {
        uint32_t option;
        uint16_t pageSize;
    };
    // The limit is rounded down to a page size: 300 and 384 give 256, 1000 gives 512. Zero sets no
    // limit, and a huge value does not raise the page above 512.
    for (const Case& c : {Case{300, 256}, Case{384, 256}, Case{0, 512}, Case{1000, 512}, Case{0xFFFFFFFF, 512}}) {
        // The option must be set before the font is made, since the page size is already settled
        // when NewSans returns.
        UseGameOption(kOptionMaxDynamicFontSize, c.option);
        GFXFont* font = NewSans();
        EXPECT_EQ(font->GetPageSize(), c.pageSize) << c.option;
        LogRecorder log;
        ASSERT_TRUE(font->PrepareDynamicGlyphs("a", 1, false));
        ASSERT_FALSE(log.Get().empty());
        const std::string size = std::to_string(c.pageSize);
        EXPECT_EQ(log.Get()[0].text, "Created dynamic font page 0 (" + size + "x" + size + "x2)");
        font->Release();
    }
}

}  // namespace

}  // namespace GFXFontXvfbTestFile
