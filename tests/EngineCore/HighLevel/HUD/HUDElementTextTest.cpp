// Edit texts in bytes and UTF-8 with their cursor, label texts, check states and the slider's thumb.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "HUDTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using namespace HUDTestSupport;

// Exercises the text cursor of edits, the state of checks and the placement of slider thumbs, by
// calling the component and reading its fields. The edit test is one long sequence on one
// component, where the encoding decides how many bytes a cursor step or a deletion covers. The
// stored cursor is a byte offset in either encoding; the character position is worked out from the
// text on request. The slider test sets the range before the value, because the value is limited
// as it is set.
class HUDElementTextTest : public TreeFixture {};

TEST_F(HUDElementTextTest, EditTextsKeepTheirLimitAndCursor) {
    HUDElement* edit = tree->NewComponent(kComponentTypeEdit, nullptr);
    edit->editMaxLength = 3;
    // Text past the limit is cut, five characters to three, and the cursor goes to the new end.
    edit->SetEditText(String("abcde"));
    EXPECT_STREQ(edit->text.GetBuffer(), "abc");
    EXPECT_EQ(edit->editCursor, 3);
    edit->InsertEditChar('x');
    EXPECT_STREQ(edit->text.GetBuffer(), "abc") << "a full edit refuses typing";
    EXPECT_STREQ(edit->GetEditTextBeforeCursor().GetBuffer(), "abc");
    EXPECT_TRUE(edit->GetEditTextAfterCursor().IsEmpty());

    // "a" and a two-byte character, in UTF-8 and in bytes.
    edit->editMaxLength = 1024;
    edit->SetEditTextEncoding(kEncodingUTF8);
    edit->SetEditText(String("a\xC3\xA9"));
    edit->SetEditCursorPosition(2, true);
    // Character position 2 is byte offset 3, because the second character takes two bytes.
    EXPECT_EQ(edit->editCursor, 3);
    EXPECT_EQ(edit->GetEditCursorPosition(true), 2);
    EXPECT_EQ(edit->GetEditCursorPosition(false), 3);
    edit->MoveEditCursorLeft();
    // One step left crosses both bytes of the character, from offset 3 to 1; stopping at 2 would
    // split it.
    EXPECT_EQ(edit->editCursor, 1);
    edit->DeleteEditCharBeforeCursor();
    EXPECT_STREQ(edit->text.GetBuffer(), "\xC3\xA9");
    EXPECT_EQ(edit->editCursor, 0);
    const uint8_t e[] = {0xC3, 0xA9};
    // Both bytes go in with one call and the cursor ends behind them, at offset 2.
    edit->InsertEditBytes(e, 2);
    EXPECT_STREQ(edit->text.GetBuffer(), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(edit->editCursor, 2);

    edit->SetEditTextEncoding(kEncodingASCII);
    edit->SetEditText(String("a\xC3\xA9"));
    edit->SetEditCursorPosition(9, true);
    // A position past the end is cut to the text's length.
    EXPECT_EQ(edit->editCursor, 3);
    EXPECT_EQ(edit->GetEditCursorPosition(true), 3) << "in bytes the text counts 3 characters";
    edit->DeleteEditCharBeforeCursor();
    // In this encoding a deletion removes one byte, which leaves the first half of the character
    // behind.
    EXPECT_STREQ(edit->text.GetBuffer(), "a\xC3");

    // A continuation byte where a character should start: the cursor stops, nothing is deleted.
    edit->SetEditTextEncoding(kEncodingUTF8);
    edit->SetEditText(String("\xA9z"));
    edit->SetEditCursorPosition(0, false);
    edit->MoveEditCursorRight();
    edit->DeleteEditCharAfterCursor();
    EXPECT_EQ(edit->editCursor, 0);
    EXPECT_STREQ(edit->text.GetBuffer(), "\xA9z");
}

TEST_F(HUDElementTextTest, ChecksAndLabelTexts) {
    HUDElement* check = tree->NewComponent(kComponentTypeCheck, nullptr);
    check->SetCheckState(true);
    EXPECT_TRUE(check->GetCheckState());
    check->SetCheckState(false);
    EXPECT_FALSE(check->GetCheckState());
    check->SetText(String("on"));
    EXPECT_STREQ(check->text.GetBuffer(), "on");
}

TEST_F(HUDElementTextTest, SliderThumbStaysInItsBox) {
    HUDElement* slider = tree->NewComponent(kComponentTypeSlider, nullptr);
    struct Case {
        int16_t min, max, value;
        uint8_t bar;
        float r, x0, x1, y0, y1;
    } cases[] = {
        {0, 255, 0, kSliderTypeLeftToRight, 0.1f, 0.0f, 0.1f, 0.0f, 1.0f},
        {0, 255, 255, kSliderTypeLeftToRight, 0.1f, 0.9f, 1.0f, 0.0f, 1.0f},
        {0, 255, 0, kSliderTypeRightToLeft, 0.1f, 0.9f, 1.0f, 0.0f, 1.0f},
        {0, 255, 255, kSliderTypeBottomToTop, 5.0f, 0.0f, 1.0f, 0.8f, 1.0f},
        {10, 10, 10, kSliderTypeLeftToRight, 0.1f, 0.0f, 0.1f, 0.0f, 1.0f},
    };
    for (const Case& k : cases) {
        slider->sliderRangeMin = k.min;
        slider->sliderRangeMax = k.max;
        // Needs the range set above, since the value is limited against it.
        slider->SetSliderValue(k.value);
        slider->barType = k.bar;
        // The thumb covers r of the bar's length on a horizontal bar and 1 / r on a vertical one,
        // so 5 gives 0.2. It travels over what is left: at full value with 0.1 it starts at 0.9
        // and ends at 1. An empty range, 10 to 10, must not divide by zero and leaves the thumb at
        // the start.
        const Vector2 low = slider->GetSliderThumbMin(k.r);
        const Vector2 high = slider->GetSliderThumbMax(k.r);
        EXPECT_NEAR(low.x, k.x0, 1e-6);
        EXPECT_NEAR(high.x, k.x1, 1e-6);
        EXPECT_NEAR(low.y, k.y0, 1e-6);
        EXPECT_NEAR(high.y, k.y1, 1e-6);
    }
    slider->sliderRangeMin = 100;
    slider->sliderRangeMax = 50;
    slider->SetSliderValue(70);
    // The value is limited by the maximum first and then by the minimum: 70 becomes 50, then 100.
    // The other order would end at 50.
    EXPECT_EQ(slider->sliderValue, 100) << "a minimum above the maximum wins";
}

}  // namespace
