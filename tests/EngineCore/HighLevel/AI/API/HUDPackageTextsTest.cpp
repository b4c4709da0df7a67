// Tests of the hud package's text functions and of the interactive kinds from Lua: layout properties in percent
// and bytes on any component, fonts and icons found by name (or kept when none is), glyphs prepared only for a
// changed text, line counts with the component's own font, edit texts cut to their maximum length, cursors in
// UTF-8 characters that stop at the end and at a byte that starts no character, sliders within signed 16-bit
// ranges, progress bytes, the shared checked/secure flag and the action slots.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/HUDPackageFixture.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace HUDPackageTextsTestFile {

namespace {

using namespace AIModelTestSupport;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class HUDPackageTexts : public HUDPackageFixture {
protected:
    void TearDown() override {
        for (Resource* resource : made) resource->Release();
        made.clear();
        HUDPackageFixture::TearDown();
    }
    // A resource of the factory under that name, released at the end of the test.
    template <typename T>
    T* Make(uint32_t type, const char* name) {
        Resource* resource = GetResourceFactory()->CreateResource(type, String(name));
        if (resource != nullptr) made.push_back(resource);
        return static_cast<T*>(resource);
    }

    std::vector<Resource*> made;
};

TEST_F(HUDPackageTexts, LayoutPropertiesAreStoredInTheirUnitsOnAnyComponent) {
    Run("label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) "
        "button = hud.newComponent ( hLocal, hud.kComponentTypeButton ) "
        "edit = hud.newComponent ( hLocal, hud.kComponentTypeEdit )");
    HUDElement* label = Global<HUDElement>("label");
    HUDElement* button = Global<HUDElement>("button");
    HUDElement* edit = Global<HUDElement>("edit");

    Run("hud.setLabelTextHeight ( label, 50 ) hud.setLabelTextLetterSpacing ( label, 10 )");
    EXPECT_EQ(label->textHeight, 0.5f);
    EXPECT_EQ(Call("getLabelTextHeight", "label"), "50");
    EXPECT_NEAR(std::stod(Call("getLabelTextLetterSpacing", "label")), 10.0, 1e-5);
    EXPECT_EQ(Call("getLabelTextHeight", "nil"), "0") << "a bad handle reads 0, not the default 50";

    // Bytes: truncated, then the low 8 bits; the display range keeps the low 16 bits of each end.
    const struct {
        const char* call;
        const char* getter;
        const char* read;
    } bytes[] = {
        {"hud.setButtonTextCase ( button, 257 )", "getButtonTextCase", "1"},
        {"hud.setButtonTextCase ( button, -1 )", "getButtonTextCase", "255"},
        {"hud.setButtonTextDirection ( button, 1.9 )", "getButtonTextDirection", "1"},
        {"hud.setLabelTextDisplayRange ( label, -1, 70000 )", "getLabelTextDisplayRange", "65535, 4464"},
        {"hud.setLabelTextAlignment ( label, hud.kAlignLeft, hud.kAlignTop )", "getLabelTextAlignment", "1, 4"},
    };
    for (const auto& byte : bytes) {
        Run(byte.call);
        EXPECT_EQ(Call(byte.getter, byte.getter[3] == 'B' ? "button" : "label"), byte.read) << byte.call;
    }
    EXPECT_EQ(button->textCase, 255);
    EXPECT_EQ(label->textDisplayRangeMin, 65535);
    // A changed display range moves the label's text layout on, as a plug-in's does; the same range does not.
    const uint32_t revision = label->textLayoutRevision;
    Run("hud.setLabelTextDisplayRange ( label, 2, 9 )");
    EXPECT_GT(label->textLayoutRevision, revision);
    const uint32_t changed = label->textLayoutRevision;
    Run("hud.setLabelTextDisplayRange ( label, 2, 9 )");
    EXPECT_EQ(label->textLayoutRevision, changed);

    // The forms of a property share the field: a check's setter on an edit, a list's reader of a label.
    Run("hud.setCheckTextHeight ( edit, 20 ) hud.setListTextEncoding ( label, hud.kEncodingUTF8 ) "
        "hud.enableLabelTextAntialiasing ( edit, true )");
    EXPECT_NEAR(edit->textHeight, 0.2f, 1e-7f);
    EXPECT_NEAR(std::stod(Call("getEditTextHeight", "edit")), 20.0, 1e-5);
    EXPECT_EQ(Call("getLabelTextEncoding", "label"), "1");
    EXPECT_EQ(Call("isListTextAntialiasingEnabled", "edit"), "true");
    EXPECT_EQ(edit->flags & kHUDElementTextAntialiasing, kHUDElementTextAntialiasing);
    Run("hud.enableButtonTextAntialiasing ( edit, nil )");
    EXPECT_EQ(Call("isEditTextAntialiasingEnabled", "edit"), "false");
}

TEST_F(HUDPackageTexts, FontsAndIconsAreFoundByNameOrKept) {
    GFXFont* sans = Make<GFXFont>(kResourceTypeFont, "Sans");
    GFXTexture* tick = Make<GFXTexture>(kResourceTypeTexture, "Tick");
    GFXTexture* box = Make<GFXTexture>(kResourceTypeTexture, "Box");
    ASSERT_TRUE(sans != nullptr && tick != nullptr && box != nullptr);
    Run("label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) "
        "check = hud.newComponent ( hLocal, hud.kComponentTypeCheck )");
    HUDElement* label = Global<HUDElement>("label");
    HUDElement* check = Global<HUDElement>("check");

    EXPECT_EQ(Call("setLabelFont", "label, 'Sans'"), "true");
    EXPECT_EQ(label->GetFont(), sans);
    EXPECT_EQ(sans->GetReferenceCount(), 2u) << "the factory's and the label's";
    EXPECT_EQ(Call("setLabelFont", "label, 'Nothing'"), "false");
    EXPECT_EQ(Call("getLabelFontName", "label"), "Sans") << "an unknown font keeps the old one";
    EXPECT_EQ(Call("getListTextFontName", "label"), "Sans");
    EXPECT_EQ(Call("setLabelFont", "label, '../Sans'"), "false") << "a name outside the resources";
    Tree()->SetDefaultFont(sans);
    EXPECT_EQ(Call("setLabelFont", "label, ''"), "true");
    EXPECT_EQ(label->GetFont(), nullptr);
    EXPECT_EQ(Call("getLabelFontName", "label"), "") << "the HUD's default font is not the label's";
    Tree()->SetDefaultFont(nullptr);
    EXPECT_EQ(sans->GetReferenceCount(), 1u);

    EXPECT_EQ(Call("setLabelIcon", "label, 'Tick'"), "true");
    EXPECT_EQ(label->GetIcon(), tick);
    // Check icons: true when at least one was found; clearing both answers false.
    EXPECT_EQ(Call("setCheckIcons", "check, 'Tick', 'Box'"), "true");
    EXPECT_EQ(Call("setCheckIcons", "check, '../Tick', ''"), "false");
    EXPECT_EQ(check->GetIcon(), tick) << "a missing name keeps its icon";
    EXPECT_EQ(check->GetUncheckedIcon(), nullptr) << "an empty name clears its icon";
    EXPECT_EQ(Call("setCheckIcons", "check, '../Tick', 'Box'"), "true");
    EXPECT_EQ(check->GetUncheckedIcon(), box);
    EXPECT_EQ(Call("setCheckIcons", "check, '', ''"), "false");
    EXPECT_EQ(check->GetIcon(), nullptr);
    EXPECT_EQ(check->GetUncheckedIcon(), nullptr);
    Run("hud.destroyComponent ( label )");
    EXPECT_EQ(tick->GetReferenceCount(), 1u);
}

// A dynamic font on a device of the NULL driver counts its preparations in its glyph pages: reloading its file
// empties them, so a text set again shows whether its glyphs were prepared again.
TEST_F(HUDPackageTexts, OnlyAChangedTextPreparesGlyphs) {
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* kept = kernel->GetGraphicDevice();
    GFXDevice device;
    ASSERT_TRUE(device.Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    kernel->SetGraphicDeviceForTests(&device);
    GFXFont* font = Make<GFXFont>(kResourceTypeFont, "Dynamic");
    ASSERT_NE(font, nullptr);
    font->SetKind(GFXFont::kKindDynamic);
    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    Run("label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) hud.setLabelFont ( label, 'Dynamic' ) "
        "hud.setLabelText ( label, 'Hello' )");
    ASSERT_EQ(font->GetPageCount(), 1u);

    ASSERT_TRUE(font->LoadFontFile(String(kDejaVuSans)));
    ASSERT_EQ(font->GetPageCount(), 0u);
    Run("hud.setLabelText ( label, 'Hello' ) hud.setLabelFont ( label, 'Dynamic' )");
    EXPECT_EQ(font->GetPageCount(), 0u) << "the same text and the same font prepare nothing";
    Run("hud.setLabelText ( label, 'Hellp' )");
    EXPECT_EQ(font->GetPageCount(), 1u);
    EXPECT_EQ(Call("getLabelText", "label"), "Hellp");

    // One-byte texts are compared too: "1" then "2" is a change.
    Run("hud.setButtonText ( label, '1' ) hud.setCheckText ( label, '2' )");
    EXPECT_EQ(Call("getButtonText", "label"), "2");

    // The font's pages go before the device.
    Run("hud.destroyComponent ( label )");
    made.clear();
    font->Release();
    kernel->SetGraphicDeviceForTests(kept);
}

TEST_F(HUDPackageTexts, LinesAreCountedWithTheComponentsOwnFont) {
    GFXFont* font = Make<GFXFont>(kResourceTypeFont, "Cells");
    ASSERT_NE(font, nullptr);
    Tree()->SetDefaultFont(font);
    Run("label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) hud.setComponentSize ( label, 80, 10 ) "
        "hud.setLabelText ( label, 'Hi' )");
    EXPECT_EQ(Call("getLabelTextTotalLineCount", "label"), "0") << "the default font does not count";
    Run("hud.setLabelFont ( label, 'Cells' )");
    EXPECT_EQ(Call("getLabelTextTotalLineCount", "label"), "1");
    Run("hud.setLabelText ( label, 'Hi\\nthere' )");
    EXPECT_EQ(Call("getButtonTextTotalLineCount", "label"), "2");
    Run("hud.setLabelText ( label, '' )");
    EXPECT_EQ(Call("getCheckTextTotalLineCount", "label"), "0");
    Tree()->SetDefaultFont(nullptr);
}

TEST_F(HUDPackageTexts, EditTextsAreCutAndCursorsStayInsideThem) {
    Run("edit = hud.newComponent ( hLocal, hud.kComponentTypeEdit ) "
        "label = hud.newComponent ( hLocal, hud.kComponentTypeLabel )");
    HUDElement* edit = Global<HUDElement>("edit");
    EXPECT_EQ(Call("getEditTextMaxLength", "edit"), "1024");
    Run("local s = '' for i = 1, 2000 do s = s .. 'x' end hud.setEditText ( edit, s )");
    EXPECT_EQ(edit->text.GetLength(), 1024u);
    EXPECT_EQ(Call("getEditCursorPosition", "edit"), "1024");

    // The maximum applies to the next text, not the one held.
    Run("hud.setEditText ( edit, 'abcdef' ) hud.setEditTextMaxLength ( edit, 3 )");
    EXPECT_EQ(Call("getEditText", "edit"), "abcdef");
    Run("hud.setEditText ( edit, 'ghijkl' )");
    EXPECT_EQ(Call("getEditText", "edit"), "ghi");
    Run("hud.setEditTextMaxLength ( edit, 65537 )");
    EXPECT_EQ(Call("getEditTextMaxLength", "edit"), "1");
    Run("hud.setEditTextMaxLength ( edit, 1024 )");

    // Cursor positions in characters (UTF-8) or bytes: the byte it lands on, what it reads back, the texts after
    // and before it ("é" is two bytes, 0x80 starts no character, 0xE2 starts three bytes of which one is there).
    const struct {
        const char* text;
        int encoding;
        int position;
        uint16_t byte;
        const char* read;
        const char* after;
        const char* before;
    } cursors[] = {
        {"\\195\\169a", 1, 1, 2, "1", "a", "\xC3\xA9"},
        {"\\195\\169a", 0, 1, 1, "1", "\xA9" "a", "\xC3"},
        {"abcd", 1, 99, 4, "4", "", "abcd"},
        {"abcd", 0, 99, 4, "4", "", "abcd"},
        {"abcd", 1, -1, 4, "4", "", "abcd"},
        {"a\\128b", 1, 3, 1, "1", "\x80" "b", "a"},
        {"a\\226", 1, 5, 2, "2", "", "a\xE2"},
        {"", 1, 3, 0, "0", "", ""},
    };
    for (const auto& cursor : cursors) {
        Run("hud.setEditTextEncoding ( edit, " + std::to_string(cursor.encoding) + " ) hud.setEditText ( edit, '" +
            cursor.text + "' ) hud.setEditCursorPosition ( edit, " + std::to_string(cursor.position) + " )");
        const std::string label = std::string(cursor.text) + " at " + std::to_string(cursor.position);
        EXPECT_EQ(edit->editCursor, cursor.byte) << label;
        EXPECT_EQ(Call("getEditCursorPosition", "edit"), cursor.read) << label;
        EXPECT_EQ(Call("getEditTextAfterCursor", "edit"), cursor.after) << label;
        EXPECT_EQ(Call("getEditTextBeforeCursor", "edit"), cursor.before) << label;
    }

    // The cursor functions are an edit's own.
    Run("hud.setEditText ( label, 'abc' ) hud.setEditCursorPosition ( label, 1 )");
    EXPECT_EQ(Global<HUDElement>("label")->editCursor, 3);
    EXPECT_EQ(Call("getEditCursorPosition", "label"), "0");
    EXPECT_EQ(Call("getEditTextBeforeCursor", "label"), "");
}

TEST_F(HUDPackageTexts, SlidersProgressBarsChecksAndActions) {
    Run("slider = hud.newComponent ( hLocal, hud.kComponentTypeSlider ) "
        "bar = hud.newComponent ( hLocal, hud.kComponentTypeProgress ) "
        "check = hud.newComponent ( hLocal, hud.kComponentTypeCheck ) "
        "button = hud.newComponent ( hLocal, hud.kComponentTypeButton ) "
        "label = hud.newComponent ( hLocal, hud.kComponentTypeLabel ) a = hud.newAction ( hLocal )");
    HUDElement* slider = Global<HUDElement>("slider");

    // Slider values: the low 16 bits as a signed number, within the range; the minimum wins over a lower maximum.
    const struct {
        const char* range;
        const char* value;
        const char* read;
    } values[] = {
        {"0, 255", "300", "255"}, {"0, 255", "-5", "0"},   {"0, 255", "65537", "1"},
        {"100, 0", "50", "100"},  {"-10, 10", "65535", "-1"}, {"0, 255", "2.9", "2"},
    };
    for (const auto& value : values) {
        Run(std::string("hud.setSliderRange ( slider, ") + value.range + " ) hud.setSliderValue ( slider, " + value.value +
            " )");
        EXPECT_EQ(Call("getSliderValue", "slider"), value.read) << value.range << " " << value.value;
    }
    Run("hud.setSliderRange ( slider, 0, 255 ) hud.setSliderValue ( slider, 200 ) hud.setSliderRange ( slider, 0, 100 )");
    EXPECT_EQ(Call("getSliderValue", "slider"), "200") << "a new range does not move the value";
    EXPECT_EQ(Call("getSliderRange", "slider"), "0, 100");
    EXPECT_EQ(Call("getSliderRange", "label"), "nil, nil");
    Run("hud.setSliderRange ( label, 5, 6 ) hud.setSliderValue ( label, 9 )");
    EXPECT_EQ(Global<HUDElement>("label")->sliderValue, 0);

    // Progress bytes, set on progress bars only and read of any component (a slider's type is the same byte).
    Run("hud.setProgressValue ( bar, 256 ) hud.setProgressType ( bar, hud.kProgressTypeBottomToTop )");
    EXPECT_EQ(Call("getProgressValue", "bar"), "0");
    Run("hud.setProgressValue ( bar, 255 ) hud.setProgressValue ( slider, 9 ) "
        "hud.setSliderType ( slider, hud.kSliderTypeTopToBottom ) hud.setProgressType ( slider, 1 )");
    EXPECT_EQ(Call("getProgressValue", "bar"), "255");
    EXPECT_EQ(slider->progressValue, 0);
    EXPECT_EQ(Call("getProgressType", "slider"), "3");
    EXPECT_EQ(Call("getProgressType", "bar"), "2");

    // A check's state and an edit's secure mode are one flag, on any kind.
    Run("hud.setEditSecure ( check, true )");
    EXPECT_EQ(Call("getCheckState", "check"), "true");
    Run("hud.setCheckState ( check, false )");
    EXPECT_EQ(Call("isEditSecure", "check"), "false");

    // Action slots: nil keeps a button's action, and empties a slider's.
    HUDAction* a = Global<HUDAction>("a");
    Run("hud.setButtonOnClickAction ( button, a ) hud.setButtonOnClickAction ( button, nil ) "
        "hud.setCheckOnUncheckedAction ( button, a ) hud.setSliderOnChangedAction ( slider, a )");
    EXPECT_EQ(Global<HUDElement>("button")->primaryAction, a);
    EXPECT_EQ(Global<HUDElement>("button")->secondaryAction, a) << "no kind is required";
    EXPECT_EQ(Call("getButtonOnClickAction", "button"), "handle");
    EXPECT_EQ(Call("getButtonOnClickedAction", "check"), "nil");
    Run("hud.setSliderOnChangedAction ( slider, nil )");
    EXPECT_EQ(slider->secondaryAction, nullptr);
    Run("hud.destroyAction ( a )");
    EXPECT_EQ(Call("getButtonOnClickAction", "button"), "nil") << "a destroyed action is no action";
}

}  // namespace

}  // namespace HUDPackageTextsTestFile
