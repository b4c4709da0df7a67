// A component's frames: its mapping to and from the screen, through its parents and the cells of a list, the
// operations that place or size it over another component, and the layout of its text in its box.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The frame scale of a component: its height over its effective width, times its parent's. A zero width gives 0.
float FrameScale(const HUDElement* component, float a) {
    // The recursion ends above the topmost component, where the screen counts as a frame of scale
    // 1. For an aspect-invariant component the parent's scale cancels out, leaving size.y /
    // (size.x * a), as long as no ancestor has scale 0, which carries down to here.
    if (component == nullptr) return 1.0f;
    const float parentScale = FrameScale(component->GetParent(), a);
    const bool invariant = (component->flags & kHUDElementAspectInvariant) != 0;
    const float width = invariant ? component->size.x * a * parentScale : component->size.x;
    return width != 0.0f ? parentScale * component->size.y / width : 0.0f;
}

// b / d, 0 when d is 0 (a level of zero size maps every point to its position).
float SafeRatio(float b, float d) { return d != 0.0f ? b / d : 0.0f; }

}  // namespace

// Gives the step from position to the centre of the box, in half sizes, with y pointing up. A
// top-left origin gives (1, -1): the centre lies half a width to the right of position and half a
// height below it. Other origins keep position at the centre.
Vector2 HUDElement::GetOriginOffset() const {
    switch (origin) {
        case kOriginLeft: return Vector2(1.0f, 0.0f);
        case kOriginRight: return Vector2(-1.0f, 0.0f);
        case kOriginTop: return Vector2(0.0f, -1.0f);
        case kOriginBottom: return Vector2(0.0f, 1.0f);
        case kOriginTopLeft: return Vector2(1.0f, -1.0f);
        case kOriginTopRight: return Vector2(-1.0f, -1.0f);
        case kOriginBottomLeft: return Vector2(1.0f, 1.0f);
        case kOriginBottomRight: return Vector2(-1.0f, 1.0f);
        default: return Vector2(0.0f, 0.0f);
    }
}

// Takes a point in this box's own frame, where -1 and 1 are opposite edges, into the parent's
// frame, then lets the parent do the same up to the screen. With a left origin, position.x 0 and
// width 0.5, local x -1 maps to 0 and local x 1 maps to 0.5.
Vector2 HUDElement::LocalToScreenSpace(const Vector2& point, float a) const {
    const bool invariant = (flags & kHUDElementAspectInvariant) != 0;
    const float width = invariant ? size.x * a * FrameScale(m_parent, a) : size.x;
    const Vector2 offset = GetOriginOffset();
    Vector2 p(position.x + width * (point.x + offset.x) * 0.5f, position.y + size.y * (point.y + offset.y) * 0.5f);
    if (m_parent == nullptr) return p;
    const HUDElement& list = *m_parent;
    if (list.type == kComponentTypeList) {
        // The last cell showing this component places it.
        bool found = false;
        uint32_t row = 0;
        uint32_t column = 0;
        for (uint32_t r = 0; r < list.m_listItems.GetCount(); ++r) {
            const HUDListItem& item = list.m_listItems[r];
            // A row may hold more cells than the list has columns. The extra ones are skipped
            // because they have no column width to place them by.
            for (uint32_t c = 0; c < item.cells.GetCount() && c < list.m_listColumns.GetCount(); ++c) {
                if (item.cells[c] == this) {
                    found = true;
                    row = r;
                    column = c;
                }
            }
        }
        // A child of the list that no cell shows keeps p as it is and is placed like the child of
        // an ordinary component.
        if (found) {
            float before = 0.0f;
            for (uint32_t c = 0; c < column; ++c) before += list.m_listColumns[c].width;
            const float widthN = list.m_listColumns[column].width;
            const float k = list.listItemsHeight;
            const float n = static_cast<float>(list.m_listItems.GetCount());
            // Squeezes the cell's -1..1 frame into its column and row. Column widths are shares of
            // the list width left of the scroll bar: with no bar and widths 0.25 and 0.75, column
            // 1 spans -0.5 to 1. Rows go down from the top: with k 0.25, row 0 spans 1 to 0.5. The
            // scroll position is a share of the whole content, so 0.5 with 8 such rows shifts
            // everything up by 2, a full list height, and row 4 lands where row 0 was.
            p = Vector2(-1.0f + (1.0f - list.listScrollBarWidth) * (2.0f * before + widthN * (1.0f + p.x)),
                        1.0f - k * (2.0f * static_cast<float>(row) + 1.0f) + 2.0f * list.listScrollPos * k * n +
                            k * p.y);
        }
    }
    return list.LocalToScreenSpace(p, a);
}

// Works from the outermost ancestor inwards, so p is already in the parent's frame when this level
// uses it. The scale argument must be 1 at the first call and comes back as this component's frame
// scale, which saves a separate FrameScale walk at each level.
Vector2 HUDElement::ScreenToLocalSpace(const Vector2& point, float a, float& scale) const {
    const Vector2 p = m_parent != nullptr ? m_parent->ScreenToLocalSpace(point, a, scale) : point;
    const bool invariant = (flags & kHUDElementAspectInvariant) != 0;
    // Reads the parent's scale, so it has to come before the next statement replaces that value
    // with this component's own.
    const float width = invariant ? size.x * a * scale : size.x;
    scale = width != 0.0f ? scale * size.y / width : 0.0f;
    const Vector2 offset = GetOriginOffset();
    // Solves the position, origin and size formula of LocalToScreenSpace for the point. With a
    // left origin, position.x 0 and width 0.5, x 0.5 gives 2 * (0.5 - 0.25) / 0.5 = 1, the right
    // edge.
    return Vector2(SafeRatio(2.0f * (p.x - (position.x + offset.x * width * 0.5f)), width),
                   SafeRatio(2.0f * (p.y - (position.y + offset.y * size.y * 0.5f)), size.y));
}

Vector2 HUDElement::ScreenToLocalSpace(const Vector2& point, float a) const {
    float scale = 1.0f;
    return ScreenToLocalSpace(point, a, scale);
}

// --- Matching another component ---

namespace {

// Both components must belong to the same tree, which also supplies the aspect factor for the
// mapping. When this fails, the match operations leave the component unchanged.
bool CanMatch(const HUDElement& self, const HUDElement* other) {
    return other != nullptr && self.GetTree() != nullptr && self.GetTree()->HasComponent(other);
}

// Puts this component's origin, not its matching corner, on the given corner of the other one. The
// corners coincide only if the origin is that same corner; with a centred origin, the centre lands
// there.
void MatchPoint(HUDElement& self, const HUDElement* other, const Vector2& corner) {
    if (!CanMatch(self, other)) return;
    const float a = self.GetTree()->GetInverseAspectFactor();
    const Vector2 p = other->LocalToScreenSpace(corner, a);
    self.position = self.GetParent() != nullptr ? self.GetParent()->ScreenToLocalSpace(p, a) : p;
}

// Carries two opposite corners of the other component to the screen and back into this one's
// parent frame. Sizes are measured in that frame, so the difference of the corners is the new size
// without halving: corners at -0.5 and 0.25 give 0.75. The other dimension is kept.
void MatchExtent(HUDElement& self, const HUDElement* other, bool width) {
    if (!CanMatch(self, other)) return;
    const float a = self.GetTree()->GetInverseAspectFactor();
    Vector2 p1 = other->LocalToScreenSpace(Vector2(1.0f, 1.0f), a);
    Vector2 p0 = other->LocalToScreenSpace(Vector2(-1.0f, -1.0f), a);
    if (self.GetParent() != nullptr) {
        p1 = self.GetParent()->ScreenToLocalSpace(p1, a);
        p0 = self.GetParent()->ScreenToLocalSpace(p0, a);
    }
    self.SetSize(width ? Vector2(p1.x - p0.x, self.size.y) : Vector2(self.size.x, p1.y - p0.y));
}

}  // namespace

void HUDElement::MatchScreenSpaceCenter(const HUDElement* other) { MatchPoint(*this, other, Vector2(0.0f, 0.0f)); }
void HUDElement::MatchScreenSpaceBottomLeftCorner(const HUDElement* other) {
    MatchPoint(*this, other, Vector2(-1.0f, -1.0f));
}
void HUDElement::MatchScreenSpaceTopLeftCorner(const HUDElement* other) {
    MatchPoint(*this, other, Vector2(-1.0f, 1.0f));
}
void HUDElement::MatchScreenSpaceBottomRightCorner(const HUDElement* other) {
    MatchPoint(*this, other, Vector2(1.0f, -1.0f));
}
void HUDElement::MatchScreenSpaceTopRightCorner(const HUDElement* other) {
    MatchPoint(*this, other, Vector2(1.0f, 1.0f));
}
void HUDElement::MatchScreenSpaceWidth(const HUDElement* other) { MatchExtent(*this, other, true); }
void HUDElement::MatchScreenSpaceHeight(const HUDElement* other) { MatchExtent(*this, other, false); }

// --- Text layout ---

namespace {

// The text of a component laid out in its box: glyphs, and on request their positions and advances.
struct TextLayout {
    Array<uint16_t, kMemoryTagHUD> glyphs;
    // Two floats per glyph, x then y, while advances holds one. Both stay empty unless positions
    // were requested.
    Array<float, kMemoryTagHUD> positions;
    Array<float, kMemoryTagHUD> advances;
    uint32_t count = 0;
    uint32_t lines = 0;

    // On false the contents must not be used: there is no font or text, an array could not grow,
    // or the text could not be converted. On success, count covers the glyphs after wrapping, and
    // lines is at least 1.
    bool Build(const HUDElement& c, bool withPositions) {
        GFXFont* font = c.GetFont();
        const uint32_t length = c.text.GetLength();
        if (font == nullptr || length == 0) return false;
        // Room for the text, a line break after every glyph and the terminating 0.
        const uint32_t capacity = 2 * length + 1;
        if (glyphs.AddEmpty(capacity) == Array<uint16_t, kMemoryTagHUD>::kInvalidIndex) return false;
        if (withPositions && (positions.AddEmpty(2 * capacity) == Array<float, kMemoryTagHUD>::kInvalidIndex ||
                              advances.AddEmpty(capacity) == Array<float, kMemoryTagHUD>::kInvalidIndex)) {
            return false;
        }
        const float a = c.GetTree() != nullptr ? c.GetTree()->GetInverseAspectFactor() : 1.0f;
        const float aspect = c.GetTree() != nullptr ? c.GetTree()->GetAspectFactor() : 1.0f;
        const Vector2 r0 = c.LocalToScreenSpace(Vector2(-1.0f, -1.0f), a);
        const Vector2 r1 = c.LocalToScreenSpace(Vector2(1.0f, 1.0f), a);
        // The wrap width is measured in box heights. A box 0.5 wide and 0.25 high on the screen,
        // with an aspect factor of 1.6, gives 2 * 1.6 = 3.2; a box of zero height gives 0.
        const float boxWidth = SafeRatio(r1.x - r0.x, r1.y - r0.y) * aspect;
        uint16_t cursor = 0xFFFF;
        if (!font->TextToGlyphs(glyphs.GetItems(), capacity, count, c.text.GetBuffer(), length, cursor,
                                c.textEncoding == kEncodingUTF8)) {
            return false;
        }
        bool overflow = false;
        const uint32_t breaks = font->WrapGlyphs(
            glyphs.GetItems(), capacity, count, c.textCase == 1, c.textLetterSpacing, c.textLineSpacing, c.textHeight,
            boxWidth, false, overflow, cursor, withPositions ? positions.GetItems() : nullptr,
            withPositions ? advances.GetItems() : nullptr);
        lines = breaks + 1;
        return true;
    }
};

}  // namespace

uint32_t HUDElement::GetTextTotalLineCount() {
    if (m_font == nullptr || text.IsEmpty()) return 0;
    // A dynamic font prepares the glyphs of this text first, so that Build converts and wraps with
    // them in place.
    if (m_font->GetKind() == GFXFont::kKindDynamic) {
        m_font->PrepareDynamicGlyphs(text.GetBuffer(), text.GetLength(), textEncoding == kEncodingUTF8);
    }
    TextLayout layout;
    return layout.Build(*this, false) ? layout.lines : 0;
}

// Finds the line nearest to the point, then the nearest glyph on that line. The result is an index
// into the laid-out glyphs, not a byte offset in the text, and stays at editCursor if the layout
// fails or has no glyphs.
uint16_t HUDElement::GetEditCursorPositionAtPoint(const Vector2& point) const {
    uint16_t result = editCursor;
    TextLayout layout;
    if (!layout.Build(*this, true)) return result;
    const uint32_t count = layout.count;
    const uint32_t lines = layout.lines;
    const uint16_t newline = m_font->GetGlyphIndex(10);
    const uint16_t* glyphs = layout.glyphs.GetItems();
    const float* positions = layout.positions.GetItems();
    const float* advances = layout.advances.GetItems();

    float offsetY = 0.0f;
    // Centres the block of lines vertically when it is shorter than the box. Two lines of height
    // 0.2 with spacing 0.1 total 0.5, which gives an offset of 0.5. Taller text gets no offset.
    if (textAlignmentV == 0) {
        const float total = static_cast<float>(lines) * textHeight + static_cast<float>(lines - 1) * textLineSpacing;
        if (total < 0.999999f) offsetY = 1.0f - total;
    }
    // Each glyph's line width.
    Array<float, kMemoryTagHUD> lineWidths;
    if (count > 0 && lineWidths.AddEmpty(count) == Array<float, kMemoryTagHUD>::kInvalidIndex) return result;
    float running = 0.0f;
    uint32_t lineStart = 0;
    uint32_t linesDone = 0;
    for (uint32_t i = 0; i < count && linesDone < lines; ++i) {
        bool end = false;
        // The last glyph closes its line even without a break and its advance counts, whereas a
        // break glyph before the end adds nothing to the width.
        if (i + 1 == count) {
            running += advances[i];
            end = true;
        } else if (glyphs[i] == newline || glyphs[i] == 0xFFFF) {
            end = true;
        } else {
            running += advances[i];
        }
        if (end) {
            // The width is known only at the end of the line, so it is written back to every glyph
            // of that line. Advances 0.1, 0.2, a break and 0.4 give 0.3 for the first three
            // entries and 0.4 for the last.
            for (uint32_t j = lineStart; j <= i; ++j) lineWidths[j] = running;
            lineStart = i + 1;
            running = 0.0f;
            ++linesDone;
        }
    }
    const Vector2 local = ScreenToLocalSpace(point, m_tree != nullptr ? m_tree->GetInverseAspectFactor() : 1.0f);
    float bestDy = 9999.0f;
    float bestDx = 9999.0f;
    const float half = textHeight * 0.5f;
    for (uint32_t i = 0; i < count; ++i) {
        const float gx = positions[2 * i];
        const float gy = positions[2 * i + 1];
        const float dy = std::fabs(local.y - gy - half + offsetY);
        if (!(dy < bestDy)) continue;
        const float width = lineWidths[i];
        const float x0 = textAlignmentH == 0 ? 1.0f - width * 0.5f : (textAlignmentH == 2 ? 2.0f - width : 0.0f);
        const float dx = std::fabs(local.x - gx - x0);
        // A gain of more than half a text height means a nearer line, so the horizontal search
        // starts over. The small margin added to bestDy lets the remaining glyphs of the same
        // line, with an equal dy, still pass the test above.
        if (std::fabs(dy - bestDy) > half) {
            bestDy = dy + 0.000001f;
            bestDx = 9999.0f;
        }
        if (dx < bestDx) {
            result = static_cast<uint16_t>(i);
            // The margin makes the later glyph win when two are equally far away.
            bestDx = dx + 0.000001f;
            // Past the middle of the last glyph, the cursor goes behind the whole text, at index
            // count.
            if (i + 1 == count && local.x - x0 > gx + advances[i] * 0.5f) result = static_cast<uint16_t>(i + 1);
        }
    }
    return result;
}

}  // namespace EngineCore
}  // namespace Nalvora
