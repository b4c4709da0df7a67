// Dynamic glyphs: GFXFont::PrepareDynamicGlyphs of 1,000 distinct characters into 512-pixel luminance-alpha
// pages (NULL driver: page textures made and uploaded without a GPU) beside the same glyphs rendered with FreeType
// called directly (FT_Load_Char, FT_Glyph_To_Bitmap, each bitmap copied into a page buffer), measured as a pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "EngineCore/LowLevel/Core/Text/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kGlyphCount = 1000;
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kCell = kPageSize / 16;

// The first 1,000 code points from "!" up that the font has a glyph for.
std::vector<uint32_t> PickCodePoints(FT_Face face) {
    std::vector<uint32_t> codePoints;
    for (uint32_t c = 0x21; codePoints.size() < kGlyphCount && c < 0x10000; ++c) {
        if ((c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F)) continue;
        if (FT_Get_Char_Index(face, c) != 0) codePoints.push_back(c);
    }
    return codePoints;
}

std::vector<uint32_t>& CodePoints() {
    static std::vector<uint32_t> codePoints = [] {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        std::vector<uint32_t> picked;
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFontPath, 0, &face) == 0) {
            picked = PickCodePoints(face);
            FT_Done_Face(face);
        }
        if (library != nullptr) FT_Done_FreeType(library);
        return picked;
    }();
    return codePoints;
}

// The device offers luminance-alpha pages as the OpenGL driver does; FreeType is released after it.
struct NULLEngine {
    struct FreeTypeRelease {
        ~FreeTypeRelease() { GFXFont::ReleaseFreeType(); }
    } freeType;
    NullBenchDevice null{[](GFXDeviceCaps& caps) { caps.hasTwoByteGlyphTextures = 1; }};
};

// Each call prepares the 1,000 glyphs into a fresh dynamic font; only PrepareDynamicGlyphs is timed.
PairedBench::Batch EngineBatch(const std::shared_ptr<NULLEngine>& engine, const std::shared_ptr<std::string>& text) {
    return [engine, text](uint64_t calls) {
        double seconds = 0.0;
        for (uint64_t i = 0; i < calls; ++i) {
            Resource* resource = nullptr;
            GFXFont::Create(GFXFont::kKindDynamic, &resource);
            GFXFont* font = static_cast<GFXFont*>(resource);
            if (font == nullptr) return -1.0;
            font->LoadFontFile(String(kFontPath));
            const double start = PairedBench::ThreadSeconds();
            font->PrepareDynamicGlyphs(text->data(), static_cast<uint32_t>(text->size()), true);
            seconds += PairedBench::ThreadSeconds() - start;
            const bool prepared = font->GetGlyphIndex(CodePoints().back()) != 0;
            font->Release();
            if (!prepared) return -1.0;
        }
        return seconds;
    };
}

// FreeType called directly over the same code points, each bitmap copied into a page buffer.
struct DirectFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> page = std::vector<uint8_t>(kPageSize * kPageSize);
    ~DirectFace() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
    void RenderAll() {
        uint32_t slot = 1;
        for (uint32_t c : CodePoints()) {
            FT_Set_Char_Size(face, kCell * 64, kCell * 64, 72, 72);
            if (FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT) != 0) continue;
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) != 0) continue;
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
                const uint32_t cellSlot = slot++ & 0xFF;
                const uint32_t rows = bitmap.rows < kCell ? bitmap.rows : kCell;
                const uint32_t width = bitmap.width < kCell ? bitmap.width : kCell;
                for (uint32_t y = 0; y < rows; ++y) {
                    std::memcpy(&page[((15 - cellSlot / 16) * kCell + y) * kPageSize + (cellSlot % 16) * kCell],
                                bitmap.buffer + static_cast<ptrdiff_t>(rows - 1 - y) * bitmap.pitch, width);
                }
            }
            FT_Done_Glyph(glyph);
        }
        benchmark::DoNotOptimize(page.data());
    }
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison("dynamic font glyphs", "1,000 glyphs, 512-pixel pages",
                                       "FreeType called directly");
    comparison.batchSeconds = 0.02;
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        if (CodePoints().size() != kGlyphCount) return PairedBench::Sides();  // the font is missing
        auto engine = std::make_shared<NULLEngine>();
        auto text = std::make_shared<std::string>();
        for (uint32_t c : CodePoints()) {
            char bytes[4];
            text->append(bytes, UTF8::Encode(c, bytes));
        }
        auto direct = std::make_shared<DirectFace>();
        if (FT_Init_FreeType(&direct->library) != 0 || FT_New_Face(direct->library, kFontPath, 0, &direct->face) != 0) {
            return PairedBench::Sides();
        }
        PairedBench::Sides sides;
        sides.engine = EngineBatch(engine, text);
        sides.reference = PairedBench::MakeBatch([direct] { direct->RenderAll(); });
        return sides;
    });
    return PairedBench::PairedMain(argc, argv);
}
