// The display modes and the current mode, read from the X server through the window-system layer: the
// video-mode extension's mode lines where the server has it, else the screen's own size.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint16_t kCurrentModeDensity = 96;

void AddDistinctMode(Array<GFXDisplayMode>& modes, uint16_t width, uint16_t height) {
    for (const GFXDisplayMode& mode : modes) {
        if (mode.width == width && mode.height == height && mode.pixelsPerInch == 0) return;
    }
    modes.Add(GFXDisplayMode{width, height, 0, 0});
}

}  // namespace

bool GFXDevice::GetCurrentDisplayMode(GFXDisplayMode& mode) {
    mode.width = 0;
    mode.height = 0;
    mode.pixelsPerInch = 0;
    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    GFXDesktopMode desktop;
    const bool isRead = ReadDesktopMode(display, g_x->XDefaultScreen(display), desktop);
    g_x->XCloseDisplay(display);
    if (!isRead) return false;
    mode.width = desktop.width;
    mode.height = desktop.height;
    mode.pixelsPerInch = kCurrentModeDensity;
    return true;
}

bool GFXDevice::GetDisplayModes(Array<GFXDisplayMode>& modes) {
    modes.RemoveAll(false);
    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int screen = g_x->XDefaultScreen(display);
    int eventBase = 0;
    int errorBase = 0;
    if (g_x->XF86VidModeQueryExtension(display, &eventBase, &errorBase)) {
        int count = 0;
        XF86VidModeModeInfo** lines = nullptr;
        if (g_x->XF86VidModeGetAllModeLines(display, screen, &count, &lines) && lines != nullptr) {
            // One entry per size: the same size at several refresh rates is one mode here.
            for (int i = 0; i < count; ++i) AddDistinctMode(modes, lines[i]->hdisplay, lines[i]->vdisplay);
            g_x->XFree(lines);
        }
    } else {
        AddDistinctMode(modes, static_cast<uint16_t>(g_x->XDisplayWidth(display, screen)),
                        static_cast<uint16_t>(g_x->XDisplayHeight(display, screen)));
    }
    g_x->XCloseDisplay(display);
    return modes.GetCount() > 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
