// The screen's display modes, read from the X server.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <X11/Xlib.h>

namespace Nalvora {
namespace EngineCore {

bool GFXDevice::GetCurrentDisplayMode(GFXDisplayMode& mode) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    mode.width = static_cast<uint16_t>(DisplayWidth(display, screen));
    mode.height = static_cast<uint16_t>(DisplayHeight(display, screen));
    mode.pixelsPerInch = 96;
    mode.reserved = 0;
    XCloseDisplay(display);
    return true;
}

void GFXDevice::GetDisplayModes(Array<GFXDisplayMode>& modes) {
    modes.RemoveAll(false);
    GFXDisplayMode current;
    if (!GetCurrentDisplayMode(current)) return;
    current.pixelsPerInch = 0;  // the density belongs to the current mode only
    modes.Add(current);
}

}  // namespace EngineCore
}  // namespace Nalvora
