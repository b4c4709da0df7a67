// The X libraries behind the device's window-system table, the shared connection and its loss, the desktop mode
// read through the table, and the X error trap.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"

#include <X11/Xatom.h>

#include <cstring>
#include <initializer_list>

#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The process's shared connection (OpenSharedDisplay), or null.
Display* s_sharedDisplay = nullptr;
// Raised once the X server is gone (OnDisplayLost).
bool s_displayLost = false;
// Raised while RunWindowSystemCall runs its call.
bool s_windowSystemCallUnderWay = false;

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

// The longest title read, in 32-bit units: a longer one is cut.
constexpr long kTitleUnits = 1024;

}  // namespace

const GFXXFunctions* g_x = &kXLibraries;

void SetXFunctionsForTests(const GFXXFunctions* functions) { g_x = functions != nullptr ? functions : &kXLibraries; }

Display* OpenSharedDisplay() {
    if (s_sharedDisplay == nullptr) s_sharedDisplay = ::XOpenDisplay(nullptr);
    return s_sharedDisplay;
}

void CloseSharedDisplay() {
    // A lost connection stays open, and held here until the process ends: what the X library keeps for it is not
    // a leak.
    if (s_sharedDisplay == nullptr || s_displayLost) return;
    Display* display = s_sharedDisplay;
    s_sharedDisplay = nullptr;
    ::XCloseDisplay(display);
}

void OnDisplayLost() {
    s_displayLost = true;
    MakeGLEntryPointsInert();
}

bool IsDisplayLost() { return s_displayLost; }

void ForgetDisplayLossForTests() { s_displayLost = false; }

void BeginWindowSystemCall() { s_windowSystemCallUnderWay = true; }
void EndWindowSystemCall() { s_windowSystemCallUnderWay = false; }
bool IsWindowSystemCallUnderWay() { return s_windowSystemCallUnderWay; }

void CheckDisplayConnection(Display* display) {
    if (display != nullptr && !s_displayLost) g_x->XEventsQueued(display, QueuedAfterReading);
}

String FetchWindowTitle(Display* display, Window window) {
    String title;
    if (display == nullptr || window == 0) return title;
    const Atom utf8 = g_x->XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (g_x->XGetWindowProperty(display, window, g_x->XInternAtom(display, "_NET_WM_NAME", False), 0, kTitleUnits,
                                False, utf8, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == utf8 && format == 8) {
            title.AssignBytes(reinterpret_cast<const char*>(data), static_cast<uint32_t>(count));
        }
        g_x->XFree(data);
        if (!title.IsEmpty()) return title;
    }
    XTextProperty name = {};
    if (g_x->XGetWMName(display, window, &name) == 0 || name.value == nullptr) return title;
    char** list = nullptr;
    int listCount = 0;
    // A positive answer counts the characters the locale could not convert; the list is there all the same.
    if (g_x->Xutf8TextPropertyToTextList(display, &name, &list, &listCount) >= Success && list != nullptr) {
        if (listCount > 0 && list[0] != nullptr) title = list[0];
        g_x->XFreeStringList(list);
    }
    g_x->XFree(name.value);
    return title;
}

void SetWindowTitle(Display* display, Window window, const char* title) {
    if (display == nullptr || window == 0) return;
    const String printable = PrintableText(title);
    const char* text = printable.GetBuffer();
    const Atom utf8 = g_x->XInternAtom(display, "UTF8_STRING", False);
    const int length = static_cast<int>(std::strlen(text));
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        g_x->XChangeProperty(display, window, g_x->XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(text), length);
    }
    char* list[] = {const_cast<char*>(text)};
    XTextProperty legacy = {};
    if (g_x->Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &legacy) < Success ||
        legacy.value == nullptr) {
        return;
    }
    for (const Atom name : {Atom{XA_WM_NAME}, Atom{XA_WM_ICON_NAME}}) {
        g_x->XChangeProperty(display, window, name, legacy.encoding, legacy.format, PropModeReplace, legacy.value,
                             static_cast<int>(legacy.nitems));
    }
    g_x->XFree(legacy.value);
}

void SetWindowClass(Display* display, Window window) {
    if (display == nullptr || window == 0) return;
    // The instance name, then the class name, each with its zero byte.
    static const char kClass[] = "Q3VEngine\0Q3VEngine";
    g_x->XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(kClass), static_cast<int>(sizeof(kClass)));
}

bool ReadDesktopMode(Display* display, int screen, GFXDesktopMode& mode) {
    int eventBase = 0;
    int errorBase = 0;
    if (!g_x->XF86VidModeQueryExtension(display, &eventBase, &errorBase)) {
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (!g_x->XGetGeometry(display, g_x->XRootWindow(display, screen), &root, &x, &y, &width, &height, &border,
                               &depth)) {
            width = static_cast<unsigned int>(g_x->XDisplayWidth(display, screen));
            height = static_cast<unsigned int>(g_x->XDisplayHeight(display, screen));
        }
        mode.width = static_cast<uint16_t>(width);
        mode.height = static_cast<uint16_t>(height);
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
