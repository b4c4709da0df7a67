// Texts of labels, buttons and checks, the edit box with its cursor in bytes or UTF-8 characters, check states
// and the slider's value and thumb.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 0 where no character starts.
uint32_t SequenceLength(uint8_t b) {
    // Each test masks off the payload bits and compares the length prefix: 0xC3 & 0xE0 is 0xC0, so
    // 2 bytes; 0xE2 & 0xF0 is 0xE0, so 3. Continuation bytes 0x80 to 0xBF match no test and give
    // 0, as do 0xFE and 0xFF; the cursor code relies on that 0 to recognise the inside of a
    // character.
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    if ((b & 0xFC) == 0xF8) return 5;
    if ((b & 0xFE) == 0xFC) return 6;
    return 0;
}

bool SameText(const String& a, const String& b) {
    // Comparing the sizes first keeps memcmp within both buffers, and two empty texts are equal
    // without either buffer being read.
    return a.GetSize() == b.GetSize() && (a.GetSize() == 0 || __builtin_memcmp(a.GetBuffer(), b.GetBuffer(), a.GetSize()) == 0);
}

}  // namespace

void HUDElement::PrepareTextGlyphs() {
    // Fonts of other kinds, a missing font and an empty text leave nothing to request. Callers
    // must store the new text, font or encoding first, because this reads all three from the
    // element.
    if (m_font == nullptr || m_font->GetKind() != GFXFont::kKindDynamic || text.IsEmpty()) return;
    m_font->PrepareDynamicGlyphs(text.GetBuffer(), text.GetLength(), textEncoding == kEncodingUTF8);
}

// The edit cursor is not touched, so after a shorter text it can lie past the end;
// MoveEditCursorLeft and InsertEditBytes pull it back before using it.
void HUDElement::SetText(const String& value) {
    if (SameText(text, value)) return;
    text = value;
    PrepareTextGlyphs();
}

void HUDElement::SetTextEncoding(uint8_t encoding) {
    if (textEncoding == encoding) return;
    textEncoding = encoding;
    MarkTextLayoutChanged();
    PrepareTextGlyphs();
}

void HUDElement::SetLabelFont(GFXFont* font) {
    if (font == m_font) return;
    SetFont(font);
    MarkTextLayoutChanged();
    if (font != nullptr) PrepareTextGlyphs();
}

void HUDElement::SetListTextEncoding(uint8_t encoding) {
    textEncoding = encoding;
    PrepareTextGlyphs();
}

// --- Edit box: the cursor is a byte offset within 0 .. text length through every operation. ---

void HUDElement::SetEditText(const String& value) {
    // An equal text returns before the cursor is set, so storing the same text again does not move
    // the cursor to the end.
    if (SameText(text, value)) return;
    text = value.GetLength() < editMaxLength ? value : value.Left(editMaxLength);
    editCursor = static_cast<uint16_t>(text.GetLength());
    PrepareTextGlyphs();
}

uint16_t HUDElement::GetEditCursorPosition(bool inCharacters) const {
    if (!inCharacters || textEncoding != kEncodingUTF8) return editCursor;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.GetBuffer());
    const uint32_t length = text.GetLength();
    uint16_t characters = 0;
    uint32_t at = 0;
    // Hops from lead byte to lead byte and counts the hops. In a text of characters 1, 2 and 3
    // bytes long, a cursor at byte 3 gives at = 0, 1, 3 and the answer 2. A byte that starts no
    // character ends the count, since a step of 0 would loop forever.
    while (at < editCursor && at < length) {
        const uint32_t step = SequenceLength(bytes[at]);
        if (step == 0) break;
        at += step;
        ++characters;
    }
    return characters;
}

void HUDElement::SetEditCursorPosition(uint16_t position, bool inCharacters) {
    const uint32_t length = text.GetLength();
    if (!inCharacters || textEncoding != kEncodingUTF8) {
        editCursor = static_cast<uint16_t>(position < length ? position : length);
        return;
    }
    // A character position has no direct byte offset, so the cursor walks there from the start.
    // With characters of 1, 2 and 3 bytes, position 2 takes it over 0 and 1 to byte 3; a position
    // beyond the last character stops at the text's end.
    editCursor = 0;
    for (uint32_t i = 0; i < position && editCursor < length; ++i) MoveEditCursorRight();
}

void HUDElement::MoveEditCursorRight() {
    const uint32_t length = text.GetLength();
    if (length == 0 || editCursor == 0xFFFF || editCursor >= length) return;
    const uint32_t step =
        textEncoding == kEncodingASCII ? 1 : SequenceLength(static_cast<uint8_t>(text.GetBuffer()[editCursor]));
    // The sum is made in 32 bits, so it cannot wrap the 16-bit cursor, and a sequence cut short by
    // the end of the text is clamped to the length.
    const uint32_t next = editCursor + step;
    editCursor = static_cast<uint16_t>(next < length ? next : length);
}

void HUDElement::MoveEditCursorLeft() {
    const uint32_t length = text.GetLength();
    if (length == 0 || editCursor == 0) return;
    // A cursor left past the end (a lowered text) comes back to the end first.
    if (editCursor > length) editCursor = static_cast<uint16_t>(length);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.GetBuffer());
    // One byte back may land inside a character, so the loop below goes on to its lead byte. After
    // a 1-byte and a 3-byte character the cursor goes from 4 over 3 and 2 to 1.
    --editCursor;
    if (textEncoding == kEncodingASCII) return;
    while (editCursor > 0 && SequenceLength(bytes[editCursor]) == 0) --editCursor;
}

void HUDElement::InsertEditChar(uint8_t byte) { InsertEditBytes(&byte, 1); }

void HUDElement::InsertEditBytes(const uint8_t* bytes, uint32_t count) {
    const uint32_t length = text.GetLength();
    // The limit counts bytes, not characters, and an insertion that would exceed it is refused
    // whole rather than cut.
    if (bytes == nullptr || count == 0 || length + count > editMaxLength) return;
    if (editCursor > length) editCursor = static_cast<uint16_t>(length);
    // A zero byte would end the text early; it is not inserted.
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] == 0) return;
    }
    String inserted;
    inserted.AppendBytes(count, bytes);
    text.Insert(inserted, editCursor);
    // Steps over one character, whatever its byte count: a 3-byte character inserted at 4 leaves
    // the cursor at 7 under UTF-8.
    MoveEditCursorRight();
    PrepareTextGlyphs();
}

void HUDElement::DeleteEditCharAfterCursor() {
    const uint32_t length = text.GetLength();
    if (length == 0 || editCursor >= length) return;
    const uint32_t step =
        textEncoding == kEncodingASCII ? 1 : SequenceLength(static_cast<uint8_t>(text.GetBuffer()[editCursor]));
    // On a byte that starts no character nothing is erased. Otherwise the cursor keeps its offset,
    // and the following text moves up to it.
    if (step == 0) return;
    text.Erase(editCursor, step);
}

void HUDElement::DeleteEditCharBeforeCursor() {
    if (text.GetLength() == 0 || editCursor == 0) return;
    // Stepping left first puts the cursor on the lead byte that the deletion needs. With a 1-byte
    // and a 2-byte character and the cursor at 3, it moves to 1 and two bytes are erased there.
    MoveEditCursorLeft();
    DeleteEditCharAfterCursor();
}

String HUDElement::GetEditTextBeforeCursor() const {
    if (text.IsEmpty() || editCursor == 0xFFFF) return String();
    return text.Left(editCursor);
}

String HUDElement::GetEditTextAfterCursor() const {
    const uint32_t length = text.GetLength();
    if (length == 0 || editCursor == 0xFFFF || editCursor >= length) return String();
    return text.Mid(editCursor, length - editCursor);
}

void HUDElement::SetEditSecure(bool secure) {
    if (((kindFlags & kHUDKindFlagSecondary) != 0) == secure) return;
    MarkTextLayoutChanged();
    kindFlags = secure ? uint8_t(kindFlags | kHUDKindFlagSecondary) : uint8_t(kindFlags & ~kHUDKindFlagSecondary);
}

void HUDElement::SetCheckState(bool checked) {
    kindFlags = checked ? uint8_t(kindFlags | kHUDKindFlagSecondary) : uint8_t(kindFlags & ~kHUDKindFlagSecondary);
}

// --- Slider ---

void HUDElement::SetSliderValue(int16_t value) {
    // The minimum is applied last and therefore wins if the range is reversed: with minimum 10 and
    // maximum 5, a value of 7 becomes 5 and then 10.
    const int16_t high = value < sliderRangeMax ? value : sliderRangeMax;
    sliderValue = high > sliderRangeMin ? high : sliderRangeMin;
}

namespace {

// Where the value lies in the range, 0 .. 1; 0 for an empty range (the thumb at its start).
float SliderFraction(const HUDElement& c) {
    const float span = static_cast<float>(c.sliderRangeMax) - static_cast<float>(c.sliderRangeMin);
    if (span == 0.0f) return 0.0f;
    // A range of -10 to 30 with the value 0 gives 10 / 40 = 0.25. The result stays within 0 and 1
    // only while the value lies in the range, as SetSliderValue leaves it for an ordered range.
    return (static_cast<float>(c.sliderValue) - static_cast<float>(c.sliderRangeMin)) / span;
}

}  // namespace

Vector2 HUDElement::GetSliderThumbMin(float r) const {
    const float t = SliderFraction(*this);
    const float b = r * 0.5f;
    // The thumb covers 2b = r of the length of a horizontal slider and 2v = 1 / r of a vertical
    // one, so the corner travels over what remains. With r = 0.25 and t = 0.5 a horizontal thumb
    // starts at 0.75 * 0.5 = 0.375.
    const float v = r != 0.0f ? 0.5f / r : 0.0f;
    switch (barType) {
        case kSliderTypeRightToLeft: return Vector2((1.0f - 2.0f * b) * (1.0f - t), 0.0f);
        case kSliderTypeBottomToTop: return Vector2(0.0f, (1.0f - 2.0f * v) * t);
        case kSliderTypeTopToBottom: return Vector2(0.0f, (1.0f - 2.0f * v) * (1.0f - t));
        default: return Vector2((1.0f - 2.0f * b) * t, 0.0f);
    }
}

Vector2 HUDElement::GetSliderThumbMax(float r) const {
    const float t = SliderFraction(*this);
    const float b = r * 0.5f;
    const float v = r != 0.0f ? 0.5f / r : 0.0f;
    // Each case is the matching one in GetSliderThumbMin plus the thumb's extent along the axis,
    // and 1 across it, so the two switches must change together. For r = 0.25 and t = 0.5 the
    // horizontal end is 0.25 + 0.375 = 0.625.
    switch (barType) {
        case kSliderTypeRightToLeft: return Vector2(2.0f * b + (1.0f - 2.0f * b) * (1.0f - t), 1.0f);
        case kSliderTypeBottomToTop: return Vector2(1.0f, 2.0f * v + (1.0f - 2.0f * v) * t);
        case kSliderTypeTopToBottom: return Vector2(1.0f, 2.0f * v + (1.0f - 2.0f * v) * (1.0f - t));
        default: return Vector2(2.0f * b + (1.0f - 2.0f * b) * t, 1.0f);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
