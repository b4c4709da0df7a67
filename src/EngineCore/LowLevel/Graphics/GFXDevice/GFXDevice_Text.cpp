// The text draw of the 2D pass: a text turned into glyphs, wrapped to its rectangle, aligned, optionally turned
// about the rectangle's centre, clipped at the top and bottom, shown in a glyph range, with a cursor bar. Glyphs
// are quads in the stream buffer, one batch and one draw per glyph texture.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Built-in programs of the program path: the emissive-coloured vertex program; the doubled-texture fragment
// program and its modulate-blend form, and the one-channel glyph page forms.
constexpr uint32_t kVertexProgramText = 7;
constexpr uint32_t kFragmentProgramText = 40;
constexpr uint32_t kFragmentProgramTextModulate = 55;
constexpr uint32_t kFragmentProgramAlphaText = 99;
constexpr uint32_t kFragmentProgramAlphaTextModulate = 100;
constexpr uint8_t kRegisterTexCoordOffset = 64;
constexpr uint8_t kRegisterTexCoordScale = 65;
constexpr uint16_t kNoCursor = 0xFFFF;
constexpr float kTiny = 1e-6f;
// Growth of each side of a right-to-left glyph quad.
constexpr float kRightToLeftGrowth = 0.01f;

// A vertical cursor bar from its lower to its upper point.
struct CursorBar {
    float x0, y0, x1, y1;
};

}  // namespace

// Draws a text in the font (null: the default font) inside the rectangle of the 2D pass from minCorner (left,
// bottom) to maxCorner: wrapped to the width, aligned (horizontal 0 centre, 1 left, 2 right, 3 justify; vertical
// 0 centre, else top), turned by angle about the rectangle's centre, clipped by the fractions clipTop and
// clipBottom of the height, glyphs displayStart to displayEnd shown (0xFFFF: to the end), with a cursor bar at
// the byte index cursor (0xFFFF: none). Colours are half-scale as in the 2D pass; blend as DrawQuad. The two
// reserved words and floats are not read. 1 when drawn or when there is nothing to draw; 0 without a font, for
// a texture font without its texture, when the stream buffer cannot grow or the programs cannot be bound.
uint32_t GFXDevice::DrawText(const float* minCorner, const float* maxCorner, float angle, const char* text,
                             uint8_t utf8, uint8_t rightToLeft, GFXFont* font, uint32_t color, uint8_t blend,
                             float textHeight, uint8_t alignH, uint8_t alignV, uint8_t fixedCase, float letterSpacing,
                             float lineSpacing, uint16_t cursor, uint32_t cursorColor, uint16_t displayStart,
                             uint16_t displayEnd, uint16_t /*reservedA*/, uint16_t /*reservedB*/, float /*reservedC*/,
                             float /*reservedD*/, float clipTop, float clipBottom, uint8_t antialias) {
    // --- Preparation ---
    Detail::Flush2DBatch(*this);
    if (text == nullptr) return 1;
    if (minCorner == nullptr || maxCorner == nullptr) return 0;
    if (font == nullptr) font = static_cast<GFXFont*>(m_shared.defaultFont);
    if (font == nullptr) return 0;
    const uint8_t kind = font->GetKind();
    const bool dynamic = kind == GFXFont::kKindDynamic;
    GFXTexture* fontTexture = font->GetTexture();
    if (!dynamic && fontTexture == nullptr) return 0;

    if (m_caps.hasFixedFunctionPipeline) color = Detail::Double2DColor(*this, color);
    const bool mipmapped = antialias != 0 && !m_caps.noTextMipmapFiltering && !dynamic &&
                           fontTexture->GetMipCount() > 1;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        context->SetState(kGFXStateCurrentColor, color);
        context->SetState(kGFXStateMaterialEmissive, color);
        context->SetState(kGFXStateTextureFactor, color);
    }

    const float aspect = m_frame.viewportAspect;
    const float invAspect = SafeReciprocal(aspect);
    const float minX = minCorner[0], minY = minCorner[1];
    const float maxX = maxCorner[0], maxY = maxCorner[1];
    const float width = maxX - minX;
    const float height = maxY - minY;
    const float gh = height * textHeight;
    const float slack = height - gh;
    const bool wantsCursor = cursor != kNoCursor;
    CursorBar bar = {minX, minY + slack * 0.5f, minX, maxY - slack * 0.5f};
    auto finish = [&]() -> uint32_t {
        if (wantsCursor) {
            DrawQuad(Vector2(bar.x0, bar.y0), Vector2(bar.x1, bar.y1), 0.0f, false, cursorColor, 0, nullptr, 0.0f,
                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, true, 4);
        }
        return 1;
    };

    const size_t length = std::strlen(text);
    const bool quads = m_caps.hasQuadPrimitives != 0;
    const uint32_t per = quads ? 4 : 6;
    if (length > 0xFFFFFFFFu / 12) return 0;
    const uint32_t len = static_cast<uint32_t>(length);
    UtilityVertexBuffer& stream = m_shared.streamVertexBuffer;
    const uint32_t before = stream.buffer != nullptr ? stream.buffer->GetVertexCount() : 0;
    if (!ReserveStreamVertices(len * (quads ? 8 : 12))) return 0;
    if (stream.buffer->GetVertexCount() != before) SetupVertexStreams();

    if (len == 0) {
        if (!wantsCursor) return 1;
        const float x = alignH == 0 ? (minX + maxX) * 0.5f : (alignH == 2 ? maxX : minX);
        bar.x0 = bar.x1 = x;
        return finish();
    }
    if (!(width > kTiny) || !(height > kTiny)) return finish();

    // --- The text transform: turned about the rectangle's centre as seen on screen, relative to the min corner ---
    Detail::Set2DWorldMatrix(*this, Vector2(minX, minY), Vector2(maxX, maxY), angle);
    Matrix44& transform = m_frame.worldMatrix;
    const Vector3 corner = transform.TransformVector(Vector3(minX, minY, 0.0f));
    transform[12] += corner.x;
    transform[13] += corner.y;
    transform[14] += corner.z;
    ApplyTransforms();
    Matrix44 cursorTransform = transform;

    // --- Render state ---
    if (context != nullptr) {
        context->SetStageState(0, kGFXStageAddressU, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageAddressV, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageMagFilter, kGFXFilterMagLinear);
        context->SetStageState(0, kGFXStageMinFilter, mipmapped ? kGFXFilterMinLinearMipLinear : kGFXFilterMinLinear);
        context->SetState(kGFXStateBlendEnable, 1);
        Detail::Set2DBlendFactors(context, blend);
    }
    if (!m_caps.hasFixedFunctionPipeline) {
        const bool alphaPages = dynamic && font->GetPageBytesPerPixel() == 1;
        uint32_t fragment = blend == 1 ? kFragmentProgramTextModulate : kFragmentProgramText;
        if (alphaPages) fragment = blend == 1 ? kFragmentProgramAlphaTextModulate : kFragmentProgramAlphaText;
        if (!UseSpecialPrograms(kVertexProgramText, 0, fragment, 0)) return 0;
        context->SetProgramConstant(0, kRegisterTexCoordOffset, 0.0f, 0.0f, 0.0f, 0.0f);
        context->SetProgramConstant(1, kRegisterTexCoordScale, 1.0f, 1.0f, 1.0f, 1.0f);
    } else if (m_caps.hasTextureEnvCombine && context != nullptr) {
        Detail::Setup2DWhiteningStage(*this, context, blend);
    }

    // --- Glyph string ---
    Array<uint16_t>& work = m_shared.glyphWork;
    const uint32_t needed = 2 * len + 1;
    if (work.GetCount() < needed) {
        if (work.AddEmpty(needed - work.GetCount()) == Array<uint16_t>::kInvalidIndex) return 0;
        std::memset(work.GetItems(), 0, size_t(work.GetCount()) * sizeof(uint16_t));
    }
    uint16_t* glyphs = work.GetItems();
    const uint32_t capacity = work.GetCount();
    if (dynamic) font->PrepareDynamicGlyphs(text, len, utf8 != 0);
    uint32_t n = 0;
    uint16_t c = cursor;
    if (!font->TextToGlyphs(glyphs, capacity, n, text, len, c, utf8 != 0) || n == 0) return finish();

    bool truncated = false;
    const uint32_t breaks = font->WrapGlyphs(glyphs, capacity, n, fixedCase != 0, letterSpacing, lineSpacing,
                                             textHeight, (width / height) * invAspect, true, truncated, c, nullptr,
                                             nullptr);
    if (kind != GFXFont::kKindTable) {
        // Glyph 0 ends the string.
        for (uint32_t i = 0; i < n; ++i) {
            if (glyphs[i] == 0) {
                n = i;
                break;
            }
        }
    }
    const uint16_t lineFeed = font->GetGlyphIndex(10);
    const uint16_t carriageReturn = font->GetGlyphIndex(13);
    const bool skipsCarriageReturn = kind == GFXFont::kKindTexture || dynamic;
    // The end of the line starting at q: the index of its ending entry (n at the end of the string).
    auto lineEnd = [&](uint32_t q) {
        uint32_t e = q;
        while (e < n && glyphs[e] != GFXFont::kLineBreakGlyph && glyphs[e] != lineFeed &&
               (glyphs[e] != 0 || kind == GFXFont::kKindTable)) {
            ++e;
        }
        return e;
    };

    // --- Block height and placement ---
    uint32_t lines = breaks + 1;
    float total = float(lines) * gh + float(breaks) * gh * lineSpacing;
    if (total > 2.0f && lines > 1) {
        uint32_t k = lines - 1;
        while (k > 1 && float(k) * gh + float(k - 1) * gh * lineSpacing > 2.0f) --k;
        lines = k + 2 < lines ? k + 2 : lines;
        total = float(k) * gh + float(k - 1) * gh * lineSpacing;
    }
    float off = height - gh;
    if (alignV == 0) off -= (height - total) * 0.5f;
    const float lineAdvance = gh * (1.0f + lineSpacing);

    // Lines whose bottom is above the screen are passed over (each one extending the line budget).
    uint32_t firstLine = 0;
    uint32_t firstKept = 0;
    while (firstKept <= n && firstLine < lines && minY + off - float(firstLine) * lineAdvance > 1.0f) {
        firstKept = lineEnd(firstKept) + 1;
        ++firstLine;
        ++lines;
    }
    // Entries of the kept lines, each line's glyphs shaped and turned for right-to-left reading once.
    uint32_t entries = 0;
    for (uint32_t i = firstLine, q = firstKept; i < lines && q <= n; ++i) {
        const uint32_t e = lineEnd(q);
        if (e > q) {
            font->ApplyArabicShaping(glyphs, q, e - q);
            if (rightToLeft) font->ReorderRightToLeft(glyphs, q, e - q);
        }
        entries += e - q + 1;
        q = e + 1;
    }
    if (entries == 0) return finish();

    // --- Pages ---
    uint8_t pages[256];
    uint32_t pageCount = 0;
    if (dynamic) {
        const uint32_t available = n > firstKept ? n - firstKept : 0;
        font->GetGlyphPages(glyphs + firstKept, entries < available ? entries : available, pages, 256, pageCount);
    } else {
        pages[0] = 0;
        pageCount = 1;
    }
    const float scale = font->GetWidthScale();
    const float cw = gh * aspect;
    const uint32_t cellsPerRow = kind == GFXFont::kKindTable ? 4 : 16;
    const float cellSize = 1.0f / float(cellsPerRow);
    const float growth = rightToLeft ? kRightToLeftGrowth : 0.0f;

    for (uint32_t pi = 0; pi < pageCount; ++pi) {
        const uint8_t page = pages[pi];
        const bool lastPage = pi + 1 == pageCount;
        GFXTexture* pageTexture = dynamic ? font->UploadDynamicPage(page) : fontTexture;
        if (pageTexture == nullptr) continue;
        if (context != nullptr) context->SetStageTexture(0, pageTexture->GetGPUName(), pageTexture->GetStateFlags());
        const StreamWriter out = Detail::Lock2DVertices(*this, entries * per, false);
        if (out.data == nullptr) continue;

        uint32_t written = 0;
        uint32_t g = 0;  // glyphs laid out since the first kept one
        auto emit = [&](float xL, float yB, float xR, float yT, float u0, float vB, float u1, float vT) {
            const float corners[4][4] = {{xL, yB, u0, vB}, {xL, yT, u0, vT}, {xR, yT, u1, vT}, {xR, yB, u1, vB}};
            static const int kOrder[6] = {0, 1, 2, 3, 0, 2};
            for (uint32_t k = 0; k < per; ++k) {
                const float* p = corners[kOrder[k]];
                out.Position(written + k, p[0], p[1]);
                out.TexCoord(written + k, p[2], p[3]);
            }
            written += per;
        };
        for (uint32_t i = firstLine, q = firstKept; i < lines && q <= n; ++i) {
            const uint32_t e = lineEnd(q);
            const uint32_t m = e - q;
            const uint32_t nextLine = e + 1;
            if (m == 0) {
                if (lastPage && wantsCursor) {
                    // A line without glyphs puts the bar at the left edge at the first line's height.
                    bar = {minX, minY + off, minX, minY + off + gh};
                    cursorTransform = Matrix44();
                    cursorTransform[0] = cw;
                    cursorTransform[5] = gh;
                    cursorTransform[12] = minX;
                    cursorTransform[13] = minY + off;
                }
                q = nextLine;
                continue;
            }
            const float lw = font->GetLineWidth(glyphs, fixedCase != 0, letterSpacing, q, m);
            if (lw <= 0.0f) {
                q = nextLine;
                continue;
            }
            const float lineBottom = off - float(i) * lineAdvance;
            const float top = clipTop > kTiny ? ((maxY - clipTop * height) - minY - lineBottom) / gh : 1.0f;
            const float bottom = (clipBottom * height - lineBottom) / gh;
            float lineX = 0.0f;
            float sx = cw;
            switch (alignH) {
                case 0: lineX = (width - lw * cw) * 0.5f; break;
                case 2: lineX = width - lw * cw; break;
                case 3: {
                    const bool lastOfParagraph = e >= n || glyphs[e] == lineFeed;
                    if (truncated || !lastOfParagraph) sx = width / lw;
                    break;
                }
                default: break;
            }

            // The cursor index on this line (mirrored for right-to-left reading); kNoCursor when it is not here.
            uint32_t lineCursor = c;
            if (lastPage && c != kNoCursor && rightToLeft) {
                const uint32_t start = i + g;
                lineCursor = c >= start && c <= start + m ? 2 * start + m - c : kNoCursor;
            }
            float pen = 0.0f;
            auto placeCursor = [&]() {
                if (!lastPage || !wantsCursor || lineCursor == kNoCursor || i + g != lineCursor) return;
                const float x = pen * sx + lineX;
                const Vector3 low = cursorTransform.TransformPoint(Vector3(x, lineBottom, 0.0f));
                const Vector3 high = cursorTransform.TransformPoint(Vector3(x, lineBottom + gh, 0.0f));
                bar = {low.x, low.y, high.x, high.y};
            };
            for (uint32_t j = q; j < e; ++j) {
                const uint16_t glyph = glyphs[j];
                if (lastPage && skipsCarriageReturn && glyph == carriageReturn) {
                    if (c != kNoCursor && c != 0) --c;
                    if (lineCursor != kNoCursor && lineCursor != 0) --lineCursor;
                    continue;
                }
                placeCursor();
                const float w = font->GetGlyphWidth(glyph);
                const float h = font->GetGlyphHeight(glyph);
                const float ox = font->GetGlyphOffsetX(glyph) * scale;
                const float oy = font->GetGlyphOffsetY(glyph);
                const bool shown = (glyph >> 8) == page && g >= displayStart && g < displayEnd;
                if (shown) {
                    const float vmax = std::fmin(top - oy, h);
                    const float vmin = std::fmin(std::fmax(bottom - oy, 0.0f), vmax);
                    const uint32_t cell = glyph & 0xFFu;
                    const float u0 = float(cell % cellsPerRow) * cellSize;
                    const float u1 = u0 + w * cellSize;
                    const float vCell = 1.0f - float(cell / cellsPerRow + 1) * cellSize;
                    const float vTop = vCell + std::fmin(vmax, 1.0f) * cellSize;
                    const float vBottom = vmin > 0.0f ? vCell + vmin * cellSize : vCell;
                    const float base = scale * oy + (1.0f - scale) * 0.5f;
                    const float yBottom = (vmin * scale + base) * gh + lineBottom - growth;
                    const float yTop = (vmax * scale + base) * gh + lineBottom + growth;
                    const float xLeft = (pen + ox) * sx + lineX - growth;
                    const float xRight = (pen + w * scale + ox) * sx + lineX + growth;
                    emit(xLeft, yBottom, xRight, yTop, u0, vBottom, u1, vTop);
                } else {
                    emit(0, 0, 0, 0, 0, 0, 0, 0);
                }
                pen += (fixedCase ? scale : w * scale) + ox + letterSpacing;
                ++g;
                placeCursor();
            }
            q = nextLine;
        }

        if (written > 0) {
            Detail::Draw2DBatch(*this, written, quads ? 5 : 0);
        } else {
            stream.buffer->Unlock();
        }
    }
    return finish();
}

}  // namespace EngineCore
}  // namespace Nalvora
