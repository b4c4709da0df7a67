// The pixel map's drawing: blend modes, brush stamps, points, lines and rectangles.
#include <algorithm>

#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A packed colour (r << 24 | g << 16 | b << 8 | a) as the bytes R, G, B, A.
struct ColorBytes {
    // In memory order, whatever the machine's byte order: 0x11223344 gives 0x11, 0x22, 0x33, 0x44.
    uint8_t c[4];
    explicit ColorBytes(uint32_t rgba)
        : c{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
            static_cast<uint8_t>(rgba)} {}
};

// Packs by shifts rather than by a memory copy, so red lands in the top byte on every machine,
// matching the packed colours that MultiplyColors is given. StoreWord is the inverse.
inline uint32_t LoadWord(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

inline void StoreWord(uint32_t word, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(word >> 24);
    bytes[1] = static_cast<uint8_t>(word >> 16);
    bytes[2] = static_cast<uint8_t>(word >> 8);
    bytes[3] = static_cast<uint8_t>(word);
}

// d moves toward s by alpha / 255, the division truncating toward zero.
inline uint8_t DecalChannel(int d, int s, int alpha) { return static_cast<uint8_t>(d + (s - d) * alpha / 255); }

// R, G, B of the decal modes; false when the source is wholly transparent (nothing at all changes).
inline bool DecalColor(uint8_t* d, const uint8_t* s) {
    const int alpha = s[3];
    if (alpha == 0) return false;
    // The formula below would give the source exactly at 255 as well; this branch just spares the
    // divisions.
    if (alpha == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        return true;
    }
    // For example, d = 200, s = 100 and alpha = 128 give -12800 / 255 = -50, so the channel
    // becomes 150.
    for (int c = 0; c < 3; ++c) d[c] = DecalChannel(d[c], s[c], alpha);
    return true;
}

// Changes the one pixel at d in place from the source bytes s. A mode outside the cases leaves the
// pixel as it was.
inline void Blend(uint8_t mode, uint8_t* d, const uint8_t* s) {
    switch (mode) {
        // The pixel's own alpha is kept; the source alpha serves just as the weight.
        case GFXPixelMap::kBlendModeDecal: DecalColor(d, s); break;
        case GFXPixelMap::kBlendModeReplace:
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[3];
            break;
        case GFXPixelMap::kBlendModeMultiply: StoreWord(MultiplyColors(LoadWord(s), LoadWord(d)), d); break;
        case GFXPixelMap::kBlendModeAdd:
            // The sum is taken as int, so it can be capped before it is narrowed: 200 + 100 is
            // stored as 255 instead of wrapping to 44.
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min(d[c] + s[c], 255));
            break;
        case GFXPixelMap::kBlendModeDecalAddAlpha:
            if (DecalColor(d, s)) d[3] = static_cast<uint8_t>(std::min(d[3] + s[3], 255));
            break;
        case GFXPixelMap::kBlendModeDecalSubAlpha:
            // Held at 0: an alpha of 40 less a source alpha of 100 gives 0, not a wrapped byte.
            if (DecalColor(d, s)) d[3] = static_cast<uint8_t>(std::max(d[3] - s[3], 0));
            break;
        default: break;
    }
}

// A brush pixel p modulated by the colour (both bytes R, G, B, A).
inline void Modulate(const uint8_t* p, const uint8_t* color, uint8_t* out) {
    StoreWord(MultiplyColors(LoadWord(p), LoadWord(color)), out);
}

}  // namespace

// An index past the pixels is ignored. The dirty area is not touched here, so whoever draws must
// call GrowDirty.
void GFXPixelMap::BlendPixel(uint32_t index, const uint8_t* s) {
    if (index >= m_pixels.GetCount()) return;
    Blend(m_blendMode, reinterpret_cast<uint8_t*>(m_pixels.GetItems() + index), s);
}

// Blends one source colour over a run of pixels, with the same results as BlendPixel on each but
// with faster paths for the decal and replace modes. The caller grows the dirty area.
void GFXPixelMap::BlendRow(uint32_t firstIndex, uint32_t count, const uint8_t* s) {
    // A run that does not fit is dropped whole, not shortened: with 100 pixels, a start of 90 and
    // a count of 20 draws nothing. Subtracting instead of adding keeps the test from overflowing.
    if (firstIndex >= m_pixels.GetCount() || count > m_pixels.GetCount() - firstIndex) return;
    uint8_t* d = reinterpret_cast<uint8_t*>(m_pixels.GetItems() + firstIndex);
    uint8_t* const end = d + static_cast<size_t>(count) * 4;
    const int alpha = s[3];
    const bool opaque = alpha == 255;
    switch (m_blendMode) {
        case kBlendModeDecal:
            if (alpha == 0) return;
            if (opaque) {
                // Whole words: the pixel's alpha byte kept, the other three taken from the source.
                const uint8_t alphaBytes[4] = {0, 0, 0, 0xFF};
                // Mask and colour are both laid out as bytes and then copied into words, so the
                // right byte is kept in either byte order. The colour's alpha is 0 so that the OR
                // cannot alter the pixel's alpha.
                const uint8_t colorBytes[4] = {s[0], s[1], s[2], 0};
                uint32_t alphaMask;
                uint32_t color;
                MemoryCopy(&alphaMask, alphaBytes, 4);
                MemoryCopy(&color, colorBytes, 4);
                uint32_t* to = reinterpret_cast<uint32_t*>(m_pixels.GetItems() + firstIndex);
                for (uint32_t i = 0; i < count; ++i) to[i] = (to[i] & alphaMask) | color;
                return;
            }
            for (; d != end; d += 4) {
                d[0] = DecalChannel(d[0], s[0], alpha);
                d[1] = DecalChannel(d[1], s[1], alpha);
                d[2] = DecalChannel(d[2], s[2], alpha);
            }
            return;
        case kBlendModeReplace: {
            uint32_t word;
            MemoryCopy(&word, s, 4);
            uint32_t* to = reinterpret_cast<uint32_t*>(m_pixels.GetItems() + firstIndex);
            std::fill(to, to + count, word);
            return;
        }
        default:
            // The mode is looked at again for each pixel, as these modes have no shortcut here.
            for (; d != end; d += 4) Blend(m_blendMode, d, s);
            return;
    }
}

// Draws the brush with its origin pixel on (x, y), clipped to the map and tinted by the pen
// colour. It does not test m_locked; the drawing methods do that before they get here.
void GFXPixelMap::StampBrush(int32_t x, int32_t y, const Brush& brush) {
    if (!HasStorage() || brush.width == 0 || brush.height == 0) return;
    const int32_t lastX = m_width - 1;
    const int32_t lastY = m_height - 1;
    const int32_t dx = x - brush.originX;
    const int32_t dy = y - brush.originY;
    // A brush lying wholly beyond the right or bottom edge draws nothing.
    if (dx > lastX || dy > lastY) return;
    // The part of the brush cut off at the left or top. With x = 2, an origin of 5 and a width of
    // 8, dx is -3: three brush columns are skipped and columns 3 to 7 land on map columns 0 to 4.
    const int32_t skipX = dx < 0 ? -dx : 0;
    const int32_t skipY = dy < 0 ? -dy : 0;
    const int32_t startX = std::max(dx, 0);
    const int32_t startY = std::max(dy, 0);
    const int32_t endX = std::min(dx + brush.width - 1, lastX);
    const int32_t endY = std::min(dy + brush.height - 1, lastY);
    if (endX < startX || endY < startY) return;

    // With an all-ones pen colour the brush pixels are blended as stored and the multiply is
    // skipped.
    const bool modulate = m_penColor != 0xFFFFFFFFu;
    const ColorBytes pen(m_penColor);
    const uint32_t brushCount = brush.pixels.GetCount();
    const uint8_t* brushPixels = reinterpret_cast<const uint8_t*>(brush.pixels.GetItems());
    for (int32_t i = 0; i <= endX - startX; ++i) {
        for (int32_t j = 0; j <= endY - startY; ++j) {
            const uint32_t from = static_cast<uint32_t>(skipY + j) * brush.width + static_cast<uint32_t>(skipX + i);
            if (from >= brushCount) continue;
            const uint8_t* p = brushPixels + static_cast<size_t>(from) * 4;
            uint8_t modulated[4];
            // The tinted pixel goes to a local copy, so the brush itself keeps its colours.
            if (modulate) {
                Modulate(p, pen.c, modulated);
                p = modulated;
            }
            BlendPixel(static_cast<uint32_t>(startY + j) * m_width + static_cast<uint32_t>(startX + i), p);
        }
    }
    // Just the clipped area is reported, so the dirty rectangle stays within the map.
    GrowDirty(static_cast<uint32_t>(startX), static_cast<uint32_t>(startY), static_cast<uint32_t>(endX),
              static_cast<uint32_t>(endY));
}

void GFXPixelMap::DrawPoint(uint16_t x, uint16_t y) {
    if (!m_locked || !HasStorage()) return;
    if (m_penMode == kPenModeSolid) {
        // With the solid pen, a point beyond the map is drawn on its nearest edge. With a brush
        // the position is passed on unchanged and StampBrush does the clipping.
        const uint32_t px = std::min<uint32_t>(x, m_width - 1u);
        const uint32_t py = std::min<uint32_t>(y, m_height - 1u);
        // The pen colour is stored directly, all four bytes, so the blend mode has no effect on a
        // solid point, unlike solid lines and brush stamps.
        StoreWord(m_penColor, PixelAt(px, py));
        GrowDirty(px, py, px, py);
    } else if (m_penMode == kPenModeBrush) {
        const Brush* brush = FindBrushByName(m_penBrushName);
        if (brush != nullptr) StampBrush(x, y, *brush);
    }
}

void GFXPixelMap::DrawLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    if (!m_locked || !HasStorage()) return;
    if (m_penMode == kPenModeSolid) {
        DrawSolidLine(x1, y1, x2, y2);
    } else if (m_penMode == kPenModeBrush) {
        DrawBrushLine(x1, y1, x2, y2);
    }
}

namespace {

// Bresenham's steps between two points, both ends included, each point once; ties step along x.
template <typename Visit>
void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
    const int32_t ax = x2 > x1 ? x2 - x1 : x1 - x2;
    const int32_t ay = y2 > y1 ? y2 - y1 : y1 - y2;
    const int32_t sx = x2 < x1 ? -1 : 1;
    const int32_t sy = y2 < y1 ? -1 : 1;
    int32_t x = x1;
    int32_t y = y1;
    int32_t err = 0;
    // The longer axis leads and moves on every step, which leaves no gaps in the line; the other
    // axis moves when the error says so.
    if (ax >= ay) {
        for (;;) {
            visit(x, y);
            // Tested after the visit, so the end point is included and a line whose two ends
            // coincide still visits its one point.
            if (x == x2) break;
            err += 2 * ay;
            // From (0, 0) to (4, 2), ax is 4 and err goes 4, 8, 4, 8, dropping to 0 after each 8.
            // The visits are (0, 0), (1, 0), (2, 1), (3, 1), (4, 2). The strict comparison is what
            // makes a tie stay on the same row.
            if (err > ax) {
                y += sy;
                err -= 2 * ax;
            }
            x += sx;
        }
    } else {
        for (;;) {
            visit(x, y);
            if (y == y2) break;
            err += 2 * ax;
            if (err > ay) {
                x += sx;
                err -= 2 * ay;
            }
            y += sy;
        }
    }
}

}  // namespace

void GFXPixelMap::DrawSolidLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    const int32_t lastX = m_width - 1;
    const int32_t lastY = m_height - 1;
    // Each end is pulled onto the map by itself, so the slope can change: on a 100 x 100 map, (0,
    // 0) to (198, 99) is drawn as the diagonal to (99, 99).
    const int32_t cx1 = std::min<int32_t>(x1, lastX), cx2 = std::min<int32_t>(x2, lastX);
    const int32_t cy1 = std::min<int32_t>(y1, lastY), cy2 = std::min<int32_t>(y2, lastY);
    // The box around the two clamped ends holds every point of the walk, so one call serves the
    // whole line.
    GrowDirty(static_cast<uint32_t>(std::min(cx1, cx2)), static_cast<uint32_t>(std::min(cy1, cy2)),
              static_cast<uint32_t>(std::max(cx1, cx2)), static_cast<uint32_t>(std::max(cy1, cy2)));
    const ColorBytes pen(m_penColor);
    WalkLine(cx1, cy1, cx2, cy2, [&](int32_t x, int32_t y) {
        BlendPixel(static_cast<uint32_t>(y) * m_width + static_cast<uint32_t>(x), pen.c);
    });
}

// Relies on its callers for the lock and storage tests. The brush is looked up once and used for
// all points of the line.
void GFXPixelMap::DrawBrushLine(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    const Brush* brush = FindBrushByName(m_penBrushName);
    if (brush == nullptr) return;
    const int32_t lastX = m_width - 1;
    const int32_t lastY = m_height - 1;
    const int32_t cx1 = std::min<int32_t>(x1, lastX), cx2 = std::min<int32_t>(x2, lastX);
    const int32_t cy1 = std::min<int32_t>(y1, lastY), cy2 = std::min<int32_t>(y2, lastY);
    // Covers the line's own points; each stamp adds whatever the brush covers around them.
    GrowDirty(static_cast<uint32_t>(std::min(cx1, cx2)), static_cast<uint32_t>(std::min(cy1, cy2)),
              static_cast<uint32_t>(std::max(cx1, cx2)), static_cast<uint32_t>(std::max(cy1, cy2)));
    // Stamps of neighbouring points overlap, and each blends over what the ones before it left.
    WalkLine(cx1, cy1, cx2, cy2, [&](int32_t x, int32_t y) { StampBrush(x, y, *brush); });
}

// Fills first and draws the outline afterwards, so the pen lies on top of the fill. Either part is
// left out when its mode is neither solid nor brush.
void GFXPixelMap::DrawRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    if (!m_locked || !HasStorage()) return;
    const uint32_t lastX = m_width - 1u;
    const uint32_t lastY = m_height - 1u;
    const uint32_t minX = std::min<uint32_t>(std::min(x1, x2), lastX);
    const uint32_t maxX = std::min<uint32_t>(std::max(x1, x2), lastX);
    const uint32_t minY = std::min<uint32_t>(std::min(y1, y2), lastY);
    const uint32_t maxY = std::min<uint32_t>(std::max(y1, y2), lastY);
    GrowDirty(minX, minY, maxX, maxY);

    const uint32_t span = maxX - minX + 1;
    if (m_fillMode == kFillModeSolid) {
        const ColorBytes fill(m_fillColor);
        for (uint32_t y = minY; y <= maxY; ++y) BlendRow(y * m_width + minX, span, fill.c);
    } else if (m_fillMode == kFillModeBrush) {
        const Brush* brush = FindBrushByName(m_fillBrushName);
        if (brush != nullptr && brush->width != 0 && brush->height != 0) {
            const ColorBytes fill(m_fillColor);
            const bool modulate = m_fillColor != 0xFFFFFFFFu;
            const uint8_t* brushPixels = reinterpret_cast<const uint8_t*>(brush->pixels.GetItems());
            const uint32_t brushCount = brush->pixels.GetCount();
            for (uint32_t y = minY; y <= maxY; ++y) {
                // The pattern is anchored to the map's corner, not the rectangle's, so
                // neighbouring rectangles filled with one brush join up. With a brush height of 8
                // and an originY of 3, map row 6 takes brush row (6 + 3) % 8 = 1.
                const uint32_t row = (y + brush->originY) % brush->height;
                for (uint32_t x = minX; x <= maxX; ++x) {
                    const uint32_t from = row * brush->width + (x + brush->originX) % brush->width;
                    // Keeps the read inside the brush's array if it holds fewer pixels than its
                    // size calls for.
                    if (from >= brushCount) continue;
                    const uint8_t* p = brushPixels + static_cast<size_t>(from) * 4;
                    uint8_t modulated[4];
                    if (modulate) {
                        Modulate(p, fill.c, modulated);
                        p = modulated;
                    }
                    BlendPixel(y * m_width + x, p);
                }
            }
        }
    }

    if (m_penMode == kPenModeSolid) {
        const ColorBytes pen(m_penColor);
        BlendRow(minY * m_width + minX, span, pen.c);
        BlendRow(maxY * m_width + minX, span, pen.c);
        for (uint32_t y = minY; y <= maxY; ++y) {
            BlendPixel(y * m_width + minX, pen.c);
            BlendPixel(y * m_width + maxX, pen.c);
        }
    } else if (m_penMode == kPenModeBrush) {
        // The casts lose nothing, since the limits are minimums taken from 16-bit arguments.
        const uint16_t left = static_cast<uint16_t>(minX), right = static_cast<uint16_t>(maxX);
        const uint16_t top = static_cast<uint16_t>(minY), bottom = static_cast<uint16_t>(maxY);
        // The four edges run round the rectangle, each starting at the corner where the one before
        // it ended.
        DrawBrushLine(left, top, left, bottom);
        DrawBrushLine(left, bottom, right, bottom);
        DrawBrushLine(right, bottom, right, top);
        DrawBrushLine(right, top, left, top);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
