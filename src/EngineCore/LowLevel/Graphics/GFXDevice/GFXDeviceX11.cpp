// The X libraries behind the device's window-system table, the desktop mode read through it, and the X error
// trap.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The process's shared connection (OpenSharedDisplay), or null.
Display* s_sharedDisplay = nullptr;

// Opening the default display gives the shared connection while there is one; closing it keeps it open.
Display* OpenDisplayOrShared(const char* name) {
    return s_sharedDisplay != nullptr && name == nullptr ? s_sharedDisplay : ::XOpenDisplay(name);
}

int CloseDisplayUnlessShared(Display* display) {
    return display != nullptr && display == s_sharedDisplay ? 0 : ::XCloseDisplay(display);
}

// Each member of the default table is the library's function, but for the two that honour the shared
// connection.
template <auto kFunction>
struct Library {
    static constexpr auto value = kFunction;
};
template <>
struct Library<&::XOpenDisplay> {
    static constexpr auto value = &OpenDisplayOrShared;
};
template <>
struct Library<&::XCloseDisplay> {
    static constexpr auto value = &CloseDisplayUnlessShared;
};

const GFXXFunctions kXLibraries = {
#define Q3V_GFX_X_LIBRARY(name) Library<&::name>::value,
    Q3V_GFX_X_FUNCTIONS(Q3V_GFX_X_LIBRARY)
#undef Q3V_GFX_X_LIBRARY
};

// What the trap's handler saw; the handler cannot be given a context of its own.
bool s_xErrorSeen = false;

}  // namespace

const GFXXFunctions* g_x = &kXLibraries;

void SetXFunctionsForTests(const GFXXFunctions* functions) { g_x = functions != nullptr ? functions : &kXLibraries; }

Display* OpenSharedDisplay() {
    if (s_sharedDisplay == nullptr) s_sharedDisplay = ::XOpenDisplay(nullptr);
    return s_sharedDisplay;
}

void CloseSharedDisplay() {
    if (s_sharedDisplay == nullptr) return;
    Display* display = s_sharedDisplay;
    s_sharedDisplay = nullptr;
    ::XCloseDisplay(display);
}

bool ReadDesktopMode(Display* display, int screen, GFXDesktopMode& mode) {
    int eventBase = 0;
    int errorBase = 0;
    if (!g_x->XF86VidModeQueryExtension(display, &eventBase, &errorBase)) {
        mode.width = static_cast<uint16_t>(g_x->XDisplayWidth(display, screen));
        mode.height = static_cast<uint16_t>(g_x->XDisplayHeight(display, screen));
        mode.refreshRate = 0.0f;
        mode.fromModeLine = false;
        return true;
    }
    int dotClock = 0;  // kHz
    XF86VidModeModeLine line = {};
    if (!g_x->XF86VidModeGetModeLine(display, screen, &dotClock, &line)) return false;
    // The mode line may carry a private block the server allocated for it.
    if (line.privsize > 0 && line.c_private != nullptr) g_x->XFree(line.c_private);
    mode.width = line.hdisplay;
    mode.height = line.vdisplay;
    const double pixelsPerFrame = static_cast<double>(line.htotal) * line.vtotal;
    mode.refreshRate = pixelsPerFrame > 0.0 ? static_cast<float>(dotClock * 1000.0 / pixelsPerFrame) : 0.0f;
    mode.fromModeLine = true;
    return true;
}

// --- Error trap ---

GFXXErrorTrap::GFXXErrorTrap(Display* display) : m_display(display) {
    s_xErrorSeen = false;
    m_previous = g_x->XSetErrorHandler(&OnError);
}

GFXXErrorTrap::~GFXXErrorTrap() {
    // Errors of requests still on their way must reach this handler, not the previous one.
    if (m_display != nullptr) g_x->XSync(m_display, False);
    g_x->XSetErrorHandler(m_previous);
}

bool GFXXErrorTrap::HasFailed() {
    if (m_display != nullptr) g_x->XSync(m_display, False);
    const bool failed = s_xErrorSeen;
    s_xErrorSeen = false;
    return failed;
}

int GFXXErrorTrap::OnError(Display*, XErrorEvent*) {
    s_xErrorSeen = true;
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
