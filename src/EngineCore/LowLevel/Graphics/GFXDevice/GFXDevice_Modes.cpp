// The screen's display modes, read from the X server. Each query opens one connection: an X server that
// resets when its last client leaves could otherwise answer a second, immediate connection mid-reset.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <X11/Xlib.h>

namespace Nalvora {
namespace EngineCore {

namespace {

GFXDisplayMode ReadCurrentMode(Display* display) {
    const int screen = DefaultScreen(display);
    GFXDisplayMode mode;
    mode.width = static_cast<uint16_t>(DisplayWidth(display, screen));
    mode.height = static_cast<uint16_t>(DisplayHeight(display, screen));
    mode.pixelsPerInch = 96;
    mode.reserved = 0;
    return mode;
}

}  // namespace

bool GFXDevice::GetCurrentDisplayMode(GFXDisplayMode& mode) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    mode = ReadCurrentMode(display);
    XCloseDisplay(display);
    return true;
}

bool GFXDevice::GetDisplayModes(Array<GFXDisplayMode>& modes, GFXDisplayMode* current) {
    modes.RemoveAll(false);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const GFXDisplayMode mode = ReadCurrentMode(display);
    XCloseDisplay(display);
    if (current != nullptr) *current = mode;
    GFXDisplayMode listed = mode;
    listed.pixelsPerInch = 0;  // the density belongs to the current mode only
    modes.Add(listed);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
