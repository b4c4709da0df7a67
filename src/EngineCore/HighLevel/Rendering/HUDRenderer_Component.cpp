// The HUD renderer's component draw: opacity, placement by origin, culling, clipping by the containers, the
// background, the border, each kind's content (texts, edits, checks, sliders, movies, render and pixel maps,
// the video capture picture) and a container's children.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Shared by all renderers because it has file scope. Null means no one is watching, and each
// primitive tests it before use.
HUDRenderer::DrawObserver sDrawObserver = nullptr;
// Handed back untouched with each record, so whatever it points to must live as long as the
// observer is set.
void* sDrawObserverUser = nullptr;

// NaN fails both comparisons and comes back unchanged, so a caller that turns the result into a
// byte still needs the test in AlphaByte.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Zero stands in for the reciprocal of a size near zero, so products with it become 0 instead of
// infinity. A box without width therefore gets side cuts of 0 and is not rejected as fully
// clipped.
float ComponentReciprocal(float v) { return std::fabs(v) < 1e-6f ? 0.0f : 1.0f / v; }

// The alpha is the lowest byte of the colour, hence the 0xFFFFFF00 masks further down that keep
// the other three.
float AlphaOf(uint32_t color) { return static_cast<float>(color & 0xFFu) / 255.0f; }

// An alpha byte from a product, truncated then clamped to 0..255.
uint32_t AlphaByte(float value) {
    // Written as a negated comparison so that NaN ends here too; converting NaN to an integer is
    // undefined.
    if (!(value > 0.0f)) return 0;
    // A larger value would spill over into the colour bytes when it is or-ed in.
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

// The colour with its alpha counted against the opacity: 255 x a x (o x a), a the colour's own alpha.
uint32_t FadeColor(uint32_t color, float opacity) {
    // The stored alpha enters twice: 128 at full opacity gives 128 x 0.502 = 64, not 128, while
    // 255 at opacity 0.5 gives 127. ScaleAlpha counts it once, so swapping the two changes how
    // every half-transparent colour looks.
    const float a = AlphaOf(color);
    return (color & 0xFFFFFF00u) | AlphaByte(255.0f * a * (opacity * a));
}

// The colour with the alpha byte 255 x a x o when o < 1, as stored otherwise.
uint32_t ScaleAlpha(uint32_t color, float opacity) {
    // Returning early keeps the stored byte exact; going through floats and truncation could lose
    // one step.
    if (opacity >= 1.0f) return color;
    return (color & 0xFFFFFF00u) | AlphaByte(255.0f * AlphaOf(color) * opacity);
}

// Snaps a coordinate of the [-1, 1] frame to a pixel centre of a span of that many pixels (halves round down).
float SnapToPixel(float v, float pixels) {
    // Without a viewport size there is no grid to snap to, and the division below would fail.
    if (pixels <= 0.0f) return v;
    // v x pixels / 2 is the distance from the frame's middle in pixels; it is rounded to a whole
    // number, moved by half a pixel and scaled back. With 800 pixels, 0.25 is 100 pixels, becomes
    // 100.5 and returns as 0.25125.
    return (std::ceil(v * pixels * 0.5f - 0.5f) + 0.5f) * 2.0f / pixels;
}

// DrawComponent does not test the visible flag itself, so whoever calls it has to ask this first,
// as the child loop does.
bool IsComponentDrawn(const HUDElement* component) {
    return (component->flags & kHUDElementVisible) != 0 && component->opacity != 0;
}

// Characters of a text: UTF-8 code points (continuation bytes not counted), else bytes.
uint32_t CountCharacters(const char* text, uint32_t bytes, bool utf8) {
    // In the single-byte case the byte count is already the character count.
    if (!utf8) return bytes;
    uint32_t count = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        // Continuation bytes have the form 10xxxxxx. The two bytes C3 A9 count as one character,
        // and a prefix that ends after C3 counts it as well.
        if ((static_cast<uint8_t>(text[i]) & 0xC0u) != 0x80u) ++count;
    }
    return count;
}

const Vector2 kUVZero(0.0f, 0.0f);
const Vector2 kUVOne(1.0f, 1.0f);
// Clips are four cut fractions in the order left, right, top, bottom, unlike the corners, which go
// left, bottom, right, top. All zero cuts nothing.
const float kNoClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

// Passing a null observer turns the reporting off again.
void HUDRenderer::SetDrawObserverForTests(DrawObserver observer, void* user) {
    sDrawObserver = observer;
    sDrawObserverUser = user;
}

// --- Primitives ---

void HUDRenderer::DrawQuad(float l, float b, float r, float t, float angle, bool filled, uint32_t color,
                           uint8_t blend, GFXTexture* texture, const float* clip, const Vector2& uvOffset,
                           const Vector2& uvScale, bool clampU, bool clampV, uint8_t filtering) {
    // The observer is told before the device is looked up, so the draws can be checked even where
    // no device exists.
    if (sDrawObserver != nullptr) {
        // A quad has no text, so the trailing fields hold the values for no text, no cursor, the
        // full display range and no markers. The addressing and filtering arguments are not part
        // of the record.
        DrawRecord draw{DrawRecord::kQuad, Vector2(l, b), Vector2(r, t), angle, filled, color, blend, texture,
                        clip[0], clip[1], clip[2], clip[3], uvOffset, uvScale, nullptr, 0xFFFF, 0, 0, 0xFFFF,
                        {0xFFFF, 0xFFFF}};
        sDrawObserver(draw, sDrawObserverUser);
    }
    GFXDevice* device = GetDevice();
    if (device == nullptr) return;
    device->DrawQuad(Vector2(l, b), Vector2(r, t), angle, filled, color, blend, texture, clip[0], clip[1], clip[2],
                     clip[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y, clampU, clampV, filtering);
}

// Picks the device call for the component's shape. The blend mode, corner radius and ellipse
// angles are read from the component, while the colour, texture and clip come from the caller,
// because background, border and content differ in them.
void HUDRenderer::DrawShape(uint8_t shape, const Placed& placed, float l, float b, float r, float t, float angle,
                            bool filled, uint32_t color, GFXTexture* texture, const float* clip,
                            const Vector2& uvOffset, const Vector2& uvScale, bool clampU, bool clampV,
                            uint8_t filtering) {
    const HUDElement* c = placed.component;
    // DrawQuad reports to the observer itself, so this branch leaves before the report below;
    // otherwise a rectangle would be recorded twice.
    if (shape == kShapeTypeRectangle) {
        DrawQuad(l, b, r, t, angle, filled, color, c->blendMode, texture, clip, uvOffset, uvScale, clampU, clampV,
                 filtering);
        return;
    }
    // Any other shape value draws nothing and is not recorded either.
    if (shape != kShapeTypeRoundRectangle && shape != kShapeTypeEllipsoid) return;
    const DrawRecord::Kind kind = shape == kShapeTypeEllipsoid ? DrawRecord::kEllipse : DrawRecord::kRoundRectangle;
    if (sDrawObserver != nullptr) {
        DrawRecord draw{kind, Vector2(l, b), Vector2(r, t), angle, filled, color, c->blendMode, texture,
                        clip[0], clip[1], clip[2], clip[3], uvOffset, uvScale, nullptr, 0xFFFF, 0, 0, 0xFFFF,
                        {0xFFFF, 0xFFFF}};
        sDrawObserver(draw, sDrawObserverUser);
    }
    GFXDevice* device = GetDevice();
    if (device == nullptr) return;
    if (kind == DrawRecord::kEllipse) {
        device->DrawEllipse(Vector2(l, b), Vector2(r, t), angle, filled, color, c->blendMode, texture, clip[0],
                            clip[1], clip[2], clip[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y, clampU, clampV,
                            filtering, c->shapeEllipseMinAngle, c->shapeEllipseMaxAngle);
    } else {
        device->DrawRoundRectangle(Vector2(l, b), Vector2(r, t), angle, filled, color, c->blendMode, texture,
                                   clip[0], clip[1], clip[2], clip[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y,
                                   clampU, clampV, filtering, c->shapeCornerRadius);
    }
}

// The single way to the device for all text, both from components and from list cells. A cursor or
// marker of 0xFFFF stands for none, and a display range of 0 to 0xFFFF for the whole text. Font,
// height, alignment and spacing go to the device but not into the observer's record.
void HUDRenderer::DrawTextRecord(float l, float b, float r, float t, float angle, const char* text, uint8_t utf8,
                                 uint8_t rightToLeft, GFXFont* font, uint32_t color, uint8_t blend, float height,
                                 uint8_t alignH, uint8_t alignV, uint8_t fixedCase, float letterSpacing,
                                 float lineSpacing, uint16_t cursor, uint32_t cursorColor, uint16_t displayStart,
                                 uint16_t displayEnd, uint16_t markerA, uint16_t markerB, const float* clip,
                                 uint8_t antialias) {
    if (sDrawObserver != nullptr) {
        DrawRecord draw{DrawRecord::kText, Vector2(l, b), Vector2(r, t), angle, true, color, blend, nullptr,
                        clip[0], clip[1], clip[2], clip[3], kUVZero, kUVOne, text, cursor, cursorColor,
                        displayStart, displayEnd, {markerA, markerB}};
        sDrawObserver(draw, sDrawObserverUser);
    }
    GFXDevice* device = GetDevice();
    if (device == nullptr) return;
    const float minCorner[2] = {l, b};
    const float maxCorner[2] = {r, t};
    // The two reserved words carry the edit markers and the two reserved floats the side clips.
    device->DrawText(minCorner, maxCorner, angle, text, utf8, rightToLeft, font, color, blend, height, alignH, alignV,
                     fixedCase, letterSpacing, lineSpacing, cursor, cursorColor, displayStart, displayEnd, markerA,
                     markerB, clip[0], clip[1], clip[2], clip[3], antialias);
}

// --- Texts ---

void HUDRenderer::DrawComponentText(const Placed& placed, float l, const char* text, uint16_t cursor,
                                    uint32_t cursorColor, uint16_t displayStart, uint16_t displayEnd,
                                    uint16_t markerA, uint16_t markerB) {
    // The left edge arrives as its own argument because a check's text starts to the right of its
    // icon; the other three edges are taken from the placement.
    const HUDElement* c = placed.component;
    // The component's own font wins; the tree's default is the fallback.
    GFXFont* font = c->GetFont() != nullptr ? c->GetFont() : placed.tree->GetDefaultFont();
    const float o = placed.opacity;
    const uint32_t foreground = FadeColor(c->foregroundColor, o);
    const uint8_t utf8 = c->textEncoding != 0 ? 1 : 0;
    const uint8_t rightToLeft = c->textDirection != 0 ? 1 : 0;
    const uint8_t fixedCase = c->textCase != 0 ? 1 : 0;
    const uint8_t antialias = (c->flags & kHUDElementTextAntialiasing) != 0 ? 1 : 0;

    const uint32_t shadowColor = placed.tree->GetDefaultTextShadowColor();
    const float shadowAlpha = AlphaOf(shadowColor);
    // Multiplying by the text's own alpha makes the shadow fade out together with the text.
    const float shadowVisibility = o * AlphaOf(c->foregroundColor) * shadowAlpha;
    if (shadowVisibility > 1e-6f) {
        // The shadow's alpha counts twice, as in FadeColor. With opaque text at full opacity and a
        // shadow alpha of 128, the visibility is 0.502 and the byte 64.
        const uint32_t shadow = (shadowColor & 0xFFFFFF00u) | AlphaByte(255.0f * shadowAlpha * shadowVisibility);
        const float dx = m_textShadowOffset[0], dy = m_textShadowOffset[1];
        // Drawn before the text so that the text lies on top. The shadow carries no cursor and no
        // markers, which would otherwise appear twice, but it keeps the display range so that both
        // show the same characters.
        DrawTextRecord(l + dx, placed.b + dy, placed.r + dx, placed.t + dy, c->rotation, text, utf8, rightToLeft,
                       font, shadow, c->blendMode, c->textHeight, c->textAlignmentH, c->textAlignmentV, fixedCase,
                       c->textLetterSpacing, c->textLineSpacing, 0xFFFF, 0xFFFFFFFFu, displayStart, displayEnd,
                       0xFFFF, 0xFFFF, placed.clip, antialias);
    }
    DrawTextRecord(l, placed.b, placed.r, placed.t, c->rotation, text, utf8, rightToLeft, font, foreground,
                   c->blendMode, c->textHeight, c->textAlignmentH, c->textAlignmentV, fixedCase, c->textLetterSpacing,
                   c->textLineSpacing, cursor, cursorColor, displayStart, displayEnd, markerA, markerB, placed.clip,
                   antialias);
}

// Prepares what differs from a plain text, namely the stars of a hidden text and the blinking
// cursor, and leaves the drawing to DrawComponentText. The cursor position starts as a byte offset
// into the stored text and must be converted whenever the drawn text is a different one.
void HUDRenderer::DrawEdit(const Placed& placed) {
    const HUDElement* c = placed.component;
    const char* text = c->text.IsEmpty() ? "" : c->text.GetBuffer();
    uint16_t cursor = 0xFFFF;
    uint32_t cursorColor = 0xFFFFFFFFu;
    uint32_t cursorByte = c->GetEditCursorPosition();
    // On an edit this flag means the text is hidden behind stars. The same bit has other meanings
    // elsewhere: checked on a check, clipping its children on a container.
    if ((c->kindFlags & kHUDKindFlagSecondary) != 0) {
        // One star per character, so that the drawn length does not give away the text's byte length.
        const bool utf8 = c->textEncoding != 0;
        const uint32_t length = c->text.GetLength();
        const uint32_t stars = CountCharacters(text, length, utf8);
        // A star is one byte, so the number of characters before the cursor is also its byte
        // offset among the stars. For a two-byte character followed by a digit, a cursor at byte 3
        // moves to 2. The position is limited to the length first, so the count cannot read past
        // the text.
        cursorByte = CountCharacters(text, cursorByte < length ? cursorByte : length, utf8);
        // The stars live in a member, so the pointer taken from it below is still valid when the
        // text is drawn. Each hidden edit overwrites the stars of the one before.
        m_stars.RemoveAll(false);
        bool stored = true;
        constexpr uint32_t kFull = Array<char, kMemoryTagHUD>::kInvalidIndex;
        for (uint32_t i = 0; i < stars && stored; ++i) stored = m_stars.Add('*') != kFull;
        // The terminator needs room too; if any of the additions failed, it is not even tried.
        stored = stored && m_stars.Add('\0') != kFull;
        // Without room for the stars nothing of the text is shown.
        text = stored ? m_stars.GetItems() : "";
    }
    m_cursorClock.Update();
    if (placed.tree->GetFocusedComponent() == c) {
        const float clock = m_cursorClock.GetElapsed();
        // Taken from the faded colour, so the cursor is as transparent as the text next to it.
        const uint32_t foregroundAlpha = FadeColor(c->foregroundColor, placed.opacity) & 0xFFu;
        // The negative half of the sine is clamped to 0, so the cursor is off for half of each
        // period. With opaque text it is at full strength at a clock of 0.25 and gone at 0.75.
        const float blink = Clamp01(std::sin(6.2831855f * clock) * (static_cast<float>(foregroundAlpha) / 255.0f));
        // 0xFFFF is reserved for no cursor, so a position beyond 0xFFFE is held there instead of
        // wrapping or vanishing.
        cursor = static_cast<uint16_t>(cursorByte > 0xFFFEu ? 0xFFFEu : cursorByte);
        cursorColor = (c->foregroundColor & 0xFFFFFF00u) | AlphaByte(255.0f * blink);
    }
    DrawComponentText(placed, placed.l, text, cursor, cursorColor, c->textDisplayRangeMin, c->textDisplayRangeMax,
                      c->editMarkers[0], c->editMarkers[1]);
}

void HUDRenderer::DrawCheck(const Placed& placed) {
    const HUDElement* c = placed.component;
    // The secondary flag holds the checked state here and selects between the two icons.
    GFXTexture* icon = (c->kindFlags & kHUDKindFlagSecondary) != 0 ? c->GetIcon() : c->GetUncheckedIcon();
    float textLeft = placed.l;
    if (icon != nullptr) {
        // The icon is as tall as the component, and the inverse aspect turns that height into the
        // width that looks square on screen.
        const float right = placed.l + placed.h * m_inverseAspect;
        DrawQuad(placed.l, placed.b, right, placed.t, 0.0f, true, ScaleAlpha(0x808080FFu, placed.opacity),
                 c->blendMode, icon, placed.clip, kUVZero, kUVOne, true, true, 4);
        // With no icon the text keeps the component's left edge and no gap is left.
        textLeft = right;
    }
    if (c->text.IsEmpty()) return;
    DrawComponentText(placed, textLeft, c->text.GetBuffer(), 0xFFFF, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0xFFFF);
}

// Draws the thumb alone. The bar itself is the component's background, and its border has already
// been drawn by DrawComponent, so the thumb covers both.
void HUDRenderer::DrawSlider(const Placed& placed) {
    const HUDElement* c = placed.component;
    // Computed in 32 bits so that the difference of two bounds does not wrap. The value is not
    // clamped to the bounds, so one outside them puts the thumb beyond the bar's end.
    const int32_t range = static_cast<int32_t>(c->sliderRangeMax) - c->sliderRangeMin;
    // Equal bounds leave no position to show: the thumb stays at the start.
    const float t = range != 0 ? static_cast<float>(c->sliderValue - c->sliderRangeMin) / static_cast<float>(range)
                               : 0.0f;
    // The width of a square thumb as tall as the bar, as a fraction of the bar's width. For w =
    // 0.8, h = 0.1 and an inverse aspect of 0.5 it is 0.0625, a thumb 0.05 wide.
    const float k = placed.h * ComponentReciprocal(placed.w) * m_inverseAspect;
    const uint32_t color = FadeColor(c->foregroundColor, placed.opacity);
    float l = placed.l, r = placed.r, b = placed.b, top = placed.t;
    if (c->barType == 0 || c->barType == 1) {
        // Half the thumb's width. The centre travels from a to 1 - a, so the thumb stays inside
        // the bar at both ends: with a = 0.03125, t = 0 gives u = -0.46875, and the left edge u -
        // a is exactly -0.5.
        const float a = k * 0.5f;
        // Type 1 runs the same way from the opposite end, so its smallest value sits at the right.
        const float tt = c->barType == 0 ? t : 1.0f - t;
        const float u = a + tt * (1.0f - 2.0f * a) - 0.5f;
        l = placed.cx + placed.w * (u - a);
        r = placed.cx + placed.w * (u + a);
    } else if (c->barType == 2 || c->barType == 3) {
        // Upright bars take the thumb's size from the width, so the fraction is inverted. For w =
        // 0.05, h = 0.8 and an inverse aspect of 0.5, k is 8 and the thumb is 1/8 of the height,
        // 0.1. Type 2 starts at the bottom, type 3 at the top.
        const float a = 0.5f * ComponentReciprocal(k);
        const float tt = c->barType == 2 ? t : 1.0f - t;
        const float u = a + tt * (1.0f - 2.0f * a) - 0.5f;
        b = placed.cy + placed.h * (u - a);
        top = placed.cy + placed.h * (u + a);
    } else {
        // Any other bar type has no direction to move in and shows no thumb.
        return;
    }
    DrawQuad(l, b, r, top, 0.0f, true, color, c->blendMode, c->GetIcon(), kNoClip, kUVZero, kUVOne, true, true, 4);
}

// Shared by movies, video capture, render maps and pixel maps. The picture is tinted with the
// foreground colour and takes the component's shape. The scale limits it to the part of the
// texture that holds the picture, starting at the texture's origin.
void HUDRenderer::DrawMapShape(const Placed& placed, GFXTexture* texture, const Vector2& uvScale) {
    const HUDElement* c = placed.component;
    DrawShape(c->shapeType, placed, placed.l, placed.b, placed.r, placed.t, c->rotation, true,
              FadeColor(c->foregroundColor, placed.opacity), texture, placed.clip, kUVZero, uvScale, true, true, 4);
}

// --- The component ---

void HUDRenderer::DrawComponent(HUDElement* component, const Vector2& offset, const Vector2& scale,
                                float parentOpacity, const float* clip, float clipLeft, float clipRight,
                                float clipTop, float clipBottom) {
    // A component outside a tree is skipped as well, because the wave time and the default font
    // and shadow colour come from the tree.
    if (component == nullptr) return;
    HUDElement* c = component;
    HUDTree* tree = c->GetTree();
    if (tree == nullptr) return;

    // Collects the results of the placement below for the per-kind helpers. It has to be complete
    // before the first of them is called.
    Placed p;
    p.component = c;
    p.tree = tree;
    // Opacities multiply down the tree: a component at 128 inside a parent at 0.5 gets 128 x 0.5 /
    // 255 = 0.251.
    float o = static_cast<float>(c->opacity) * parentOpacity / 255.0f;
    if (const Waveform* wave = c->GetOpacityWave()) o = Clamp01(wave->Evaluate(tree->GetWaveTime()) * o);
    // This also ends the drawing for everything inside the component, since children are reached
    // at the end of this method.
    if (o < 1e-6f) return;
    p.opacity = o;

    // The offset is the parent's centre and the scale half its size, so -1 and 1 are the parent's
    // edges. With a centre of 0.2 and a half width of 0.5, a child at x = -1 lands on -0.3. A size
    // of 2 therefore spans the whole parent.
    const float cx = scale.x * c->position.x + offset.x;
    const float cy = scale.y * c->position.y + offset.y;
    const float h = scale.y * c->size.y;
    float w = scale.x * c->size.x;
    if ((c->flags & kHUDElementAspectInvariant) != 0) {
        // The width follows from the height and the ratio of the stored sizes, leaving out the
        // horizontal scale, so the proportions survive a parent of any shape. A height near zero
        // would make the ratio meaningless, so the width becomes 0.
        w = std::fabs(c->size.y) < 1e-6f ? 0.0f : (c->size.x / c->size.y) * h * m_inverseAspect;
    }

    float l, r, b, t;
    // The origin says which point of the box the position names. Y grows upwards: with a top
    // origin the box hangs below the position, with a bottom origin it stands on it. Any value not
    // listed centres the box.
    switch (c->origin) {
        case kOriginLeft: l = cx; r = cx + w; b = cy - h / 2; t = cy + h / 2; break;
        case kOriginRight: l = cx - w; r = cx; b = cy - h / 2; t = cy + h / 2; break;
        case kOriginTop: l = cx - w / 2; r = cx + w / 2; b = cy - h; t = cy; break;
        case kOriginBottom: l = cx - w / 2; r = cx + w / 2; b = cy; t = cy + h; break;
        case kOriginTopLeft: l = cx; r = cx + w; b = cy - h; t = cy; break;
        case kOriginTopRight: l = cx - w; r = cx; b = cy - h; t = cy; break;
        case kOriginBottomLeft: l = cx; r = cx + w; b = cy; t = cy + h; break;
        case kOriginBottomRight: l = cx - w; r = cx; b = cy; t = cy + h; break;
        default: l = cx - w / 2; r = cx + w / 2; b = cy - h / 2; t = cy + h / 2; break;
    }
    // The position is the anchor and not necessarily the middle, so the centre is computed again
    // from the edges. The slider, the list and the children all build on it.
    p.cx = (l + r) / 2;
    p.cy = (b + t) / 2;
    p.w = w;
    p.h = h;
    // The frame runs from -1 to 1 on both axes. Leaving here skips the children too, even those
    // that reach beyond this box.
    if (r < -1.0f || l > 1.0f || t < -1.0f || b > 1.0f) return;

    // The box comes as left, bottom, right, top, and the four fractions say how much of that box
    // is itself already cut away. Together they give the area still visible, which is then
    // expressed as cuts of this component.
    if (clip != nullptr) {
        const float width = clip[2] - clip[0], height = clip[3] - clip[1];
        const float visibleLeft = clip[0] + clipLeft * width;
        const float visibleRight = clip[2] - clipRight * width;
        const float visibleTop = clip[3] - clipTop * height;
        const float visibleBottom = clip[1] + clipBottom * height;
        // Example: a box from 0 to 1 with a right cut of 0.25 is visible up to 0.75; a component
        // from 0.5 to 1 then loses (1 - 0.75) / 0.5 = half of its width. The clamp gives 0 for a
        // component that lies well inside.
        p.clip[0] = Clamp01((visibleLeft - l) * ComponentReciprocal(w));
        p.clip[1] = Clamp01((r - visibleRight) * ComponentReciprocal(w));
        p.clip[2] = Clamp01((t - visibleTop) * ComponentReciprocal(h));
        p.clip[3] = Clamp01((visibleBottom - b) * ComponentReciprocal(h));
    } else {
        // Without a box the fractions already refer to this component and are used as they are.
        p.clip[0] = clipLeft;
        p.clip[1] = clipRight;
        p.clip[2] = clipTop;
        p.clip[3] = clipBottom;
    }
    // Opposite cuts that add up to the whole extent leave nothing to see. The limit just under 1
    // absorbs rounding errors.
    if (p.clip[2] + p.clip[3] > 0.999f || p.clip[0] + p.clip[1] > 0.999f) return;

    // Snapping comes after the cuts, the centre and the size have been worked out, so those keep
    // their exact values and just the drawn edges move.
    if ((c->flags & kHUDElementAdjustedToPixels) != 0) {
        GFXDevice* device = GetDevice();
        if (device != nullptr) {
            const uint16_t* pixels = device->GetViewportPixels();
            const float W = pixels[2], H = pixels[3];
            l = SnapToPixel(l, W);
            r = SnapToPixel(r, W);
            b = SnapToPixel(b, H);
            t = SnapToPixel(t, H);
        }
    }
    p.l = l;
    p.r = r;
    p.b = b;
    p.t = t;

    // These two products merely decide whether a draw is worthwhile. The colours actually drawn
    // come from FadeColor, which counts the alpha a second time.
    const float backgroundVisibility = o * AlphaOf(c->backgroundColor);
    const float borderVisibility = o * AlphaOf(c->borderColor);
    const uint32_t background = FadeColor(c->backgroundColor, o);
    const uint32_t border = FadeColor(c->borderColor, o);

    // A background of no area covers no pixel: a HUD of many components left at their default size of nothing
    // costs no draws (nor does their outline, below).
    if (backgroundVisibility > 1e-6f && l != r && b != t) {
        // A copy, because the progress cut applies to the background alone; the border still needs
        // the component's own clip.
        float bgClip[4] = {p.clip[0], p.clip[1], p.clip[2], p.clip[3]};
        bool drawBackground = true;
        if (c->type == kComponentTypeProgress) {
            // The part not yet reached. A value of 64 gives a cut of 0.749, so about a quarter
            // remains; type 0 cuts at the right and so fills from the left, type 1 from the right,
            // type 2 from the bottom and type 3 from the top. Taking the larger cut keeps a
            // container's clip in force.
            const float cut = 1.0f - static_cast<float>(c->progressValue) / 255.0f;
            switch (c->barType) {
                case 0: bgClip[1] = std::fmax(bgClip[1], cut); break;
                case 1: bgClip[0] = std::fmax(bgClip[0], cut); break;
                case 2: bgClip[2] = std::fmax(bgClip[2], cut); break;
                case 3: bgClip[3] = std::fmax(bgClip[3], cut); break;
                default: break;
            }
            // A progress of 0 gives a cut of 1 and so draws no background at all.
            drawBackground = bgClip[2] + bgClip[3] <= 0.999f && bgClip[0] + bgClip[1] <= 0.999f;
        }
        if (drawBackground) {
            DrawShape(c->shapeType, p, l, b, r, t, c->rotation, true, background, c->GetBackgroundImage(), bgClip,
                      c->backgroundImageUVOffset, c->backgroundImageUVScale, c->backgroundImageAddressingModeU == 1,
                      c->backgroundImageAddressingModeV == 1, c->backgroundImageFilteringMode);
        }
    }
    // The slider's border goes in before its thumb so that the thumb lies over it. The other kinds
    // get theirs after the content, further down.
    if (c->type == kComponentTypeSlider && borderVisibility > 1e-6f) {
        DrawShape(c->shapeType, p, l, b, r, t, c->rotation, false, border, nullptr, kNoClip, kUVZero, kUVOne, true,
                  true, 4);
    }

    switch (c->type) {
        case kComponentTypeButton:
            if (!c->text.IsEmpty()) {
                // A button shows its whole text, whereas labels and edits pass on their display
                // range.
                DrawComponentText(p, l, c->text.GetBuffer(), 0xFFFF, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0xFFFF);
            }
            break;
        case kComponentTypeList:
            DrawList(p);
            break;
        case kComponentTypeLabel:
            if (!c->text.IsEmpty() && (c->GetFont() != nullptr || tree->GetDefaultFont() != nullptr)) {
                DrawComponentText(p, l, c->text.GetBuffer(), 0xFFFF, 0xFFFFFFFFu, c->textDisplayRangeMin,
                                  c->textDisplayRangeMax, 0xFFFF, 0xFFFF);
            }
            break;
        case kComponentTypeEdit:
            DrawEdit(p);
            break;
        case kComponentTypeMovie: {
            MOVMovie* movie = c->GetMovie();
            GFXTexture* texture = movie != nullptr ? movie->GetTexture() : nullptr;
            Vector2 uvScale = kUVOne;
            if (texture != nullptr) {
                // The frame may fill just a part of the texture: 640 of 1024 texels gives a scale
                // of 0.625. The movie needs no test of its own here, since a texture can only have
                // come from one.
                uvScale = Vector2(movie->GetFrameWidth() * ComponentReciprocal(texture->GetWidth()),
                                  movie->GetFrameHeight() * ComponentReciprocal(texture->GetHeight()));
            }
            // Reached without a texture too, so a movie that is not there yet still draws its
            // shape in the foreground colour.
            DrawMapShape(p, texture, uvScale);
            break;
        }
        case kComponentTypeVideoCapture: {
            VIDDevice* video = KernelServices::GetVideoDevice();
            GFXTexture* texture = video != nullptr ? video->GetCaptureTexture() : nullptr;
            uint16_t width = 0, height = 0;
            // Unlike a movie, capture draws nothing until both the texture and the picture size
            // are known. A texture implies a video device, which is why the device is used here
            // without a test.
            if (texture != nullptr && video->GetCaptureSize(width, height)) {
                const Vector2 uvScale(width * ComponentReciprocal(texture->GetWidth()), height * ComponentReciprocal(texture->GetHeight()));
                DrawMapShape(p, texture, uvScale);
            }
            break;
        }
        case kComponentTypeSlider:
            DrawSlider(p);
            break;
        case kComponentTypeRenderMap:
            DrawMapShape(p, c->GetRenderMap() != nullptr ? c->GetRenderMap()->GetColorTexture() : nullptr, kUVOne);
            break;
        case kComponentTypePixelMap:
            DrawMapShape(p, c->GetPixelMap() != nullptr ? c->GetPixelMap()->GetTexture() : nullptr, kUVOne);
            break;
        case kComponentTypeCheck:
            DrawCheck(p);
            break;
        default:
            break;
    }

    // The outline of a single point is lines of no length, which light no pixel.
    if (c->type != kComponentTypeSlider && borderVisibility > 1e-6f && (l != r || b != t)) {
        // Comes after the content so that the outline stays on top of it, but before a container's
        // children, which may cover it.
        DrawShape(c->shapeType, p, l, b, r, t, c->rotation, false, border, nullptr, p.clip, kUVZero, kUVOne, true,
                  true, 4);
    }

    if (c->type == kComponentTypeContainer) {
        // On a container this flag decides whether the children are cut off at its edges.
        const bool clips = (c->kindFlags & kHUDKindFlagSecondary) != 0;
        const float box[4] = {l, b, r, t};
        // The centre and half size become the children's frame, the counterpart of the position
        // formula at the top of this method.
        const Vector2 childOffset(p.cx, p.cy);
        const Vector2 childScale(w / 2, h / 2);
        for (uint32_t i = 0; i < c->GetChildCount(); ++i) {
            HUDElement* child = c->GetChildAt(i);
            if (!IsComponentDrawn(child)) continue;
            if (clips) {
                // The container's own cuts already include those of the containers around it, so
                // nested clipping adds up while one box is passed on.
                DrawComponent(child, childOffset, childScale, o, box, p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
            } else {
                // The inherited clip is handed on unchanged: children may stick out of this
                // container but not out of a clipping one further up.
                DrawComponent(child, childOffset, childScale, o, clip, clipLeft, clipRight, clipTop, clipBottom);
            }
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
