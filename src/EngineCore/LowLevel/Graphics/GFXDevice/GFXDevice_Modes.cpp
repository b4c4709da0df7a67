// The display modes and the current mode, read from the X server through the window-system layer: the
// video-mode extension's mode lines where the server has it, else the screen's own size. Each query opens
// one connection: an X server that resets when its last client leaves could otherwise answer a second,
// immediate connection mid-reset.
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

// The current mode of the screen on an open display; false, with a zero mode, when it cannot be read.
bool ReadCurrentMode(Display* display, GFXDisplayMode& mode) {
    mode.width = 0;
    mode.height = 0;
    mode.pixelsPerInch = 0;
    mode.reserved = 0;
    GFXDesktopMode desktop;
    if (!ReadDesktopMode(display, g_x->XDefaultScreen(display), desktop)) return false;
    mode.width = desktop.width;
    mode.height = desktop.height;
    mode.pixelsPerInch = kCurrentModeDensity;
    return true;
}

}  // namespace

bool GFXDevice::GetCurrentDisplayMode(GFXDisplayMode& mode) {
    mode = GFXDisplayMode{0, 0, 0, 0};
    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool isRead = ReadCurrentMode(display, mode);
    g_x->XCloseDisplay(display);
    return isRead;
}

bool GFXDevice::GetDisplayModes(Array<GFXDisplayMode>& modes, GFXDisplayMode* current) {
    modes.RemoveAll(false);
    if (current != nullptr) *current = GFXDisplayMode{0, 0, 0, 0};
    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    if (current != nullptr) ReadCurrentMode(display, *current);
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
