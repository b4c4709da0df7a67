// The font rasteriser library instance shared by every font.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

FT_Library g_library = nullptr;

}  // namespace

void* GFXFont::GetLibrary() {
    if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        Log::Warning(kLogCategoryRendering, "GFXFont: could not start the font library");
    }
    return g_library;
}

void GFXFont::CloseLibrary() {
    if (g_library == nullptr) return;
    FT_Done_FreeType(g_library);
    g_library = nullptr;
}

bool GFXFont::IsLibraryOpen() { return g_library != nullptr; }

}  // namespace EngineCore
}  // namespace Nalvora
