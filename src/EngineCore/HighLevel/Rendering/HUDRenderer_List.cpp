// The HUD renderer's list draw: the scroll bar (track, arrows, thumb), then the visible rows from the first to the
// last with their backgrounds and, per column, the cell's child component, icon or text, clipped where a row is
// partly scrolled out.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

uint32_t ListAlphaByte(float value) {
    // The negated comparison catches NaN as well, whose conversion to an integer would be
    // undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

// The colour as stored at full opacity, else with the alpha byte 255 x a x o.
uint32_t ListScaleAlpha(uint32_t color, float opacity) {
    if (opacity >= 1.0f) return color;
    // The stored alpha counts once. At full opacity an alpha of 128 stays 128 in a list, where a
    // component's border or background would come out at 64.
    return (color & 0xFFFFFF00u) | ListAlphaByte(255.0f * static_cast<float>(color & 0xFFu) / 255.0f * opacity);
}

const Vector2 kListUVZero(0.0f, 0.0f);
const Vector2 kListUVOne(1.0f, 1.0f);
const float kListNoClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

// Called by DrawComponent between the list's background and its border. It paints back to front:
// the scroll bar, then for each row the background followed by its cells. The geometry comes from
// the component as fractions of the list's box and is mapped to the frame here.
void HUDRenderer::DrawList(const Placed& placed) {
    HUDElement* c = placed.component;
    // Must run before the visible rows, the track and the thumb are read, so that all of them
    // belong to the same scroll position.
    c->UpdateListScrolling();
    float topCut = 0.0f, shown = 0.0f;
    // Also fills in the fraction of the first row that is scrolled out above the area.
    const int32_t first = c->GetListFirstVisibleItem(topCut);
    // Here the fraction is the part still showing, the reverse of the one above: 0.25 shown means
    // 0.75 to cut.
    const int32_t last = c->GetListLastVisibleItem(shown);
    // A last item reported with nothing shown is the whole last item (the list ends above the bottom edge).
    const float bottomCut = shown > 0.0f ? 1.0f - shown : 0.0f;

    const float o = placed.opacity;
    const uint32_t oddColor = ListScaleAlpha(c->listItemsBackgroundColorOdd, o);
    const uint32_t evenColor = ListScaleAlpha(c->listItemsBackgroundColorEven, o);
    const uint32_t selectedColor = ListScaleAlpha(c->listItemsBackgroundColorSelected, o);
    const uint32_t foreground = ListScaleAlpha(c->foregroundColor, o);
    const uint32_t selectedForeground = ListScaleAlpha(c->listItemsForegroundColorSelected, o);
    const uint32_t trackColor = ListScaleAlpha(c->listScrollBarBackgroundColor, o);
    const uint32_t thumbColor = ListScaleAlpha(c->listScrollBarForegroundColor, o);
    const uint32_t arrowColor = ListScaleAlpha(c->listScrollBarArrowColor, o);
    const uint32_t iconColor = ListScaleAlpha(0x808080FFu, o);
    GFXFont* font = c->GetFont() != nullptr ? c->GetFont() : placed.tree->GetDefaultFont();
    const uint8_t blend = c->blendMode;
    const float angle = c->rotation;

    const float cx = placed.cx, cy = placed.cy, w = placed.w, h = placed.h;
    // Maps a fraction of the list's box to the frame, with 0.5 at the centre. For cx = 0.2 and w =
    // 0.6, 0 becomes -0.1 and 1 becomes 0.5. Vertically 0 is the bottom edge.
    auto toX = [&](float fx) { return cx + w * (fx - 0.5f); };
    auto toY = [&](float fy) { return cy + h * (fy - 0.5f); };
    // Row and arrow heights are stored as fractions of the list's height, so they grow with the
    // list.
    const float ih = h * c->listItemsHeight;
    const float arrowHeight = h * c->listScrollBarArrowHeight;

    // Scroll track: caps (when their image is set) and the middle between them.
    {
        const Vector2 lo = c->GetListScrollTrackMin(), hi = c->GetListScrollTrackMax();
        const float l = toX(lo.x), r = toX(hi.x), b = toY(lo.y), t = toY(hi.y);
        GFXTexture* bottomImage = c->GetListImage(HUDElement::kListBackground3);
        GFXTexture* topImage = c->GetListImage(HUDElement::kListBackground1);
        // The middle starts out covering the full track and gives up one arrow's height for each
        // cap that has an image, so a missing cap leaves no gap.
        float middleBottom = b, middleTop = t;
        if (bottomImage != nullptr) {
            DrawQuad(l, b, r, b + arrowHeight, angle, true, trackColor, blend, bottomImage, kListNoClip, kListUVZero, kListUVOne,
                     true, true, 4);
            middleBottom = b + arrowHeight;
        }
        if (topImage != nullptr) {
            DrawQuad(l, t - arrowHeight, r, t, angle, true, trackColor, blend, topImage, kListNoClip, kListUVZero, kListUVOne,
                     true, true, 4);
            middleTop = t - arrowHeight;
        }
        // Drawn whether or not it has an image of its own, so the track is there even with no
        // images set.
        DrawQuad(l, middleBottom, r, middleTop, angle, true, trackColor, blend,
                 c->GetListImage(HUDElement::kListBackground2), kListNoClip, kListUVZero, kListUVOne, true, true, 4);
    }
    // Arrows.
    {
        const Vector2 ulo = c->GetListUpperArrowMin(), uhi = c->GetListUpperArrowMax();
        DrawQuad(toX(ulo.x), toY(ulo.y), toX(uhi.x), toY(uhi.y), angle, true, arrowColor, blend,
                 c->GetListImage(HUDElement::kListArrow1), kListNoClip, kListUVZero, kListUVOne, true, true, 4);
        const Vector2 llo = c->GetListLowerArrowMin(), lhi = c->GetListLowerArrowMax();
        DrawQuad(toX(llo.x), toY(llo.y), toX(lhi.x), toY(lhi.y), angle, true, arrowColor, blend,
                 c->GetListImage(HUDElement::kListArrow2), kListNoClip, kListUVZero, kListUVOne, true, true, 4);
    }
    // Thumb: caps at most half its height or one arrow tall, the middle between them.
    {
        const Vector2 lo = c->GetListScrollThumbMin(), hi = c->GetListScrollThumbMax();
        const float l = toX(lo.x), r = toX(hi.x), b = toY(lo.y), t = toY(hi.y);
        const float thumbHeight = t - b;
        // Limiting the caps to half the thumb keeps them from overlapping on a short one. A thumb
        // 0.1 high with arrows of 0.08 gets caps of 0.05, which just meet.
        const float capHeight = thumbHeight * 0.5f < arrowHeight ? thumbHeight * 0.5f : arrowHeight;
        GFXTexture* topImage = c->GetListImage(HUDElement::kListForeground1);
        GFXTexture* bottomImage = c->GetListImage(HUDElement::kListForeground3);
        // A cap without an image takes no height, and the middle extends over its place.
        const float topCap = topImage != nullptr ? capHeight : 0.0f;
        const float bottomCap = bottomImage != nullptr ? capHeight : 0.0f;
        if (topImage != nullptr) {
            DrawQuad(l, t - topCap, r, t, angle, true, thumbColor, blend, topImage, kListNoClip, kListUVZero, kListUVOne, true,
                     true, 4);
        }
        if (bottomImage != nullptr) {
            DrawQuad(l, b, r, b + bottomCap, angle, true, thumbColor, blend, bottomImage, kListNoClip, kListUVZero, kListUVOne,
                     true, true, 4);
        }
        // When the two caps already fill the thumb there is no middle left to draw.
        if (thumbHeight - topCap - bottomCap > 1e-6f) {
            DrawQuad(l, b + bottomCap, r, t - topCap, angle, true, thumbColor, blend,
                     c->GetListImage(HUDElement::kListForeground2), kListNoClip, kListUVZero, kListUVOne, true, true, 4);
        }
    }
    // Placed after the scroll bar so that a list with no rows to show still has its bar.
    if (first < 0 || last < first) return;

    // Rows.
    const Vector2 areaMin = c->GetListItemsAreaMin(), areaMax = c->GetListItemsAreaMax();
    // The columns share this width, which the items area sets and not the whole list.
    const float rowLeft = toX(areaMin.x), rowRight = toX(areaMax.x);
    const float rowWidth = rowRight - rowLeft;
    const float areaTop = toY(areaMax.y);
    const uint8_t utf8 = c->textEncoding != 0 ? 1 : 0;
    const uint8_t rightToLeft = c->textDirection != 0 ? 1 : 0;
    const uint8_t fixedCase = c->textCase == 1 ? 1 : 0;
    const uint8_t antialias = (c->flags & kHUDElementTextAntialiasing) != 0 ? 1 : 0;
    const uint32_t itemCount = c->GetListItemCount();
    // The item count is checked as well, so a last index beyond the end cannot read a missing
    // item. The cast is harmless because a negative first row has already returned.
    for (int32_t i = first; i <= last && static_cast<uint32_t>(i) < itemCount; ++i) {
        // Just the rows at the two ends can be partly hidden. If one row is both first and last,
        // it gets both cuts.
        const float rowClipTop = i == first ? topCut : 0.0f;
        const float rowClipBottom = i == last ? bottomCut : 0.0f;
        if (rowClipTop >= 1.0f || rowClipBottom >= 1.0f) continue;
        // The first row begins above the area by its hidden part. With an area top of 0.5, rows of
        // 0.1 and a top cut of 0.3, it starts at 0.53 and the next one at 0.43; the cut of 0.3
        // then trims the first back to 0.5.
        const float top = areaTop - ih * static_cast<float>(i - first) + ih * topCut;
        const float bottom = top - ih;
        // Left, right, top, bottom. Rows are not cut at the sides.
        const float rowClip[4] = {0.0f, 0.0f, rowClipTop, rowClipBottom};
        const HUDListItem& item = c->GetListItemAt(static_cast<uint32_t>(i));
        const bool selected = (item.flags & HUDListItem::kSelected) != 0;
        // The parity is that of the item's index, not of its place on screen, so the stripes move
        // along with the items. Selection takes precedence over both stripe colours.
        const uint32_t rowColor = selected ? selectedColor : ((i & 1) != 0 ? oddColor : evenColor);
        GFXTexture* rowImage = c->GetListImage(selected ? HUDElement::kListItemsBackgroundSelected
                                                        : HUDElement::kListItemsBackground);
        DrawQuad(rowLeft, bottom, rowRight, top, angle, true, rowColor, blend, rowImage, rowClip, kListUVZero, kListUVOne,
                 true, true, 4);

        float cellLeft = rowLeft;
        // A cell shows one thing: a child component goes before an icon, and an icon before text.
        // A hidden child still occupies its cell, so the icon or text behind it does not appear.
        for (uint32_t j = 0; j < c->GetListColumnCount(); ++j) {
            const HUDListColumn& column = c->GetListColumnAt(j);
            // Column widths are fractions of the row's width.
            const float cellWidth = column.width * rowWidth;
            const float cellRight = cellLeft + cellWidth;
            // An item may hold fewer entries than there are columns; the missing ones count as
            // empty.
            HUDElement* child = j < item.cells.GetCount() ? item.cells[j] : nullptr;
            GFXTexture* icon = j < item.icons.GetCount() ? item.icons[j] : nullptr;
            const String* text = j < item.texts.GetCount() ? &item.texts[j] : nullptr;
            if (child != nullptr) {
                // DrawComponent leaves the visible flag to its caller, so it is tested here.
                if ((child->flags & kHUDElementVisible) != 0 && child->opacity != 0) {
                    const float cell[4] = {cellLeft, bottom, cellRight, top};
                    // The cell becomes the child's frame, with its centre as offset and half its
                    // size as scale, and also its clip box. A cell is as tall as its row, so the
                    // row's cuts apply to it unchanged, and the zero side cuts hold the child
                    // within the cell's edges.
                    DrawComponent(child, Vector2((cellLeft + cellRight) * 0.5f, (bottom + top) * 0.5f),
                                  Vector2(cellWidth * 0.5f, ih * 0.5f), o, cell, 0.0f, 0.0f, rowClipTop,
                                  rowClipBottom);
                }
            } else if (icon != nullptr) {
                // As wide as the row's height looks on screen, which makes the icon square.
                const float side = ih * m_inverseAspect;
                float l = cellLeft + (cellWidth - side) * 0.5f;
                // Alignment 1 puts the icon at the left and 2 at the right; any other value keeps
                // it centred.
                if (column.alignmentH == 1) l = cellLeft;
                if (column.alignmentH == 2) l = cellRight - side;
                DrawQuad(l, bottom, l + side, top, angle, true, iconColor, blend, icon, rowClip, kListUVZero, kListUVOne, true,
                         true, 4);
            } else if (text != nullptr && !text->IsEmpty()) {
                // Goes straight to DrawTextRecord because colour and alignment belong to the row
                // and the column here; it also means cell texts have no shadow. The margins are
                // fractions of the cell: 0.05 of a cell 0.4 wide moves the text in by 0.02.
                DrawTextRecord(cellLeft + cellWidth * c->listTextLeftMargin, bottom,
                               cellRight - cellWidth * c->listTextRightMargin, top, angle, text->GetBuffer(), utf8,
                               rightToLeft, font, selected ? selectedForeground : foreground, blend, c->textHeight,
                               column.alignmentH, column.alignmentV, fixedCase, c->textLetterSpacing,
                               c->textLineSpacing, 0xFFFF, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0xFFFF, rowClip, antialias);
            }
            // Runs for empty cells too, since the columns after them would otherwise slide to the
            // left.
            cellLeft = cellRight;
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
