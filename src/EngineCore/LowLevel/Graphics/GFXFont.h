// Fonts: the process-wide font rasteriser library that every font's glyphs are rendered with.
//
// The library instance is created by the first font that needs it and released by CloseLibrary at the
// Kernel's shut-down. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class GFXFont {
public:
    // The rasteriser library instance (an FT_Library), created on first use; null when it cannot start.
    static void* GetLibrary();
    // Releases the library instance if one was created; nothing otherwise.
    static void CloseLibrary();
    static bool IsLibraryOpen();
};

}  // namespace EngineCore
}  // namespace Nalvora
