// Loads a font from an arbitrary "fnt" file (texture fonts naming a texture, dynamic fonts with an embedded font
// file handed to FreeType, or system font names searched in an empty fonts folder), then turns a fixed text into
// glyphs, wraps, shapes and reorders it, and asks for its dynamic glyphs. Bytes are served from memory.
#include <cstddef>
#include <cstdint>

#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    // The system font search looks only into the harness's own (empty) folder.
    System::SetSystemFontsDirectory(String(FuzzSupport::TemporaryFolder().c_str()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Resources/Fonts/Fuzz.fnt", data, size);
    Resource* resource = nullptr;
    if (!GFXFont::Create(&resource)) return 0;
    GFXFont* font = static_cast<GFXFont*>(resource);
    font->SetName(String("Fuzz"));
    if (font->Load()) {
        static const char kText[] = "Ab 12.5% \xC3\xA9\xD9\x84\xD8\xA7 \xE2\x80\x83z\tq\n";
        const uint32_t length = sizeof(kText) - 1;
        font->PrepareDynamicGlyphs(kText, length, true);
        for (bool utf8 : {true, false}) {
            uint16_t glyphs[2 * sizeof(kText)];
            uint32_t count = 0;
            uint16_t cursor = 3;
            if (!font->TextToGlyphs(glyphs, sizeof(kText), count, kText, length, cursor, utf8)) continue;
            bool overflow = false;
            float positions[2 * 2 * sizeof(kText)];
            float widths[2 * sizeof(kText)];
            font->WrapGlyphs(glyphs, 2 * sizeof(kText), count, false, 0.1f, 0.2f, 0.25f, 0.8f, true, overflow, cursor,
                             positions, widths);
            font->ApplyArabicShaping(glyphs, 0, count);
            font->ReorderRightToLeft(glyphs, 0, count);
            font->GetLineWidth(glyphs, false, 0.1f, 0, count);
            uint8_t pages[256];
            uint32_t pageCount = 0;
            font->GetGlyphPages(glyphs, count, pages, sizeof(pages), pageCount);
        }
    }
    font->Release();
    return 0;
}
