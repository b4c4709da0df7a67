// The thin layer under the graphic device's X11, GLX-window and video-mode calls and the client's pointer cursors:
// one table of the library functions the device calls, the X libraries' own by default. Tests put a scripted
// table in its place, so that every window-system answer (no display, no visual, a failing context, an X error)
// can be produced on demand.
//
// Also here: window titles in UTF-8, the desktop mode read through the layer (with or without the video-mode
// extension) and a trap that turns X errors into a flag instead of the X library's default handler, which ends
// the process.
//
// Main thread only: the table pointer, the error trap and the lost connection's flag are plain globals.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// The functions of the table, in one list: each becomes a member of the library function's own type and name.
#define Q3V_GFX_X_FUNCTIONS(X) \
    X(XOpenDisplay)                \
    X(XCloseDisplay)               \
    X(XDisplayName)                \
    X(XDefaultScreen)              \
    X(XRootWindow)                 \
    X(XDisplayWidth)               \
    X(XDisplayHeight)              \
    X(XSync)                       \
    X(XSetErrorHandler)            \
    X(XCreateColormap)             \
    X(XFreeColormap)               \
    X(XCreateWindow)               \
    X(XDestroyWindow)              \
    X(XSetWMNormalHints)           \
    X(XFree)                       \
    X(XF86VidModeQueryExtension)   \
    X(XF86VidModeGetModeLine)      \
    X(XF86VidModeGetAllModeLines)  \
    X(glXChooseVisual)             \
    X(glXCreateContext)            \
    X(glXDestroyContext)           \
    X(glXQueryExtensionsString)    \
    X(XUnmapWindow)                \
    X(XMapRaised)                  \
    X(XF86VidModeSwitchToMode)     \
    X(XF86VidModeSetViewPort)      \
    X(XCreateFontCursor)           \
    X(XCreateBitmapFromData)       \
    X(XCreatePixmapCursor)         \
    X(XFreePixmap)                 \
    X(XFreeCursor)                 \
    X(XDefineCursor)               \
    X(XInternAtom)                 \
    X(XChangeProperty)             \
    X(XGetWindowProperty)          \
    X(XGetWMName)                  \
    X(Xutf8TextListToTextProperty) \
    X(Xutf8TextPropertyToTextList) \
    X(XFreeStringList)             \
    X(XGetGeometry)                \
    X(XMoveResizeWindow)           \
    X(XCheckTypedWindowEvent)      \
    X(XEventsQueued)

struct GFXXFunctions {
#define Q3V_GFX_X_MEMBER(name) decltype(&::name) name;
    Q3V_GFX_X_FUNCTIONS(Q3V_GFX_X_MEMBER)
#undef Q3V_GFX_X_MEMBER
};

// The table the device calls through.
extern const GFXXFunctions* g_x;
// Test seam: the table to call instead of the X libraries' (null gives them back).
void SetXFunctionsForTests(const GFXXFunctions* functions);

// One connection to the default display for the whole process: once it is open, the default table's
// XOpenDisplay of the default display answers it and its XCloseDisplay keeps it open, so that the device's
// mode queries and windows use the connection of the application that opened it (the player, for its own
// window too) instead of connections of their own. An X server that resets when its last client leaves
// then sees none leave during start-up. OpenSharedDisplay opens it when it is not open yet (null when no
// display can be opened); CloseSharedDisplay closes it, after the engine is shut down. Without it, each
// query and window opens and closes its own.
Display* OpenSharedDisplay();
void CloseSharedDisplay();

// The connection to the X server is lost: the application's X I/O error handler calls this, within the failing
// call, before anything else runs. From then on no OpenGL or GLX call reaches the driver (MakeGLEntryPointsInert),
// the window render target is released without destroying anything through the connection, the switches between
// the window and full screen fail, and CloseSharedDisplay leaves the connection open (and held): closing it would
// have the GL library tear its screen down through it. The process is expected to shut down and end; there is no
// way back.
void OnDisplayLost();
bool IsDisplayLost();
// Test seam: the next connection is a working one again (the entry points come back with the next window).
void ForgetDisplayLossForTests();
// The GL library's window-system calls (choosing a visual, making a context, binding it) go on with requests of their
// own after one of them found the connection lost, and crash in the X or GL library. The device makes each such call
// of a window's creation and of the switches to full screen and back through RunWindowSystemCall, which makes none
// once the connection is lost and marks the call under way meanwhile: a loss found during it cannot be returned
// from, and the application's X I/O error handler, which asks IsWindowSystemCallUnderWay, ends the process instead.
template <typename Call>
auto RunWindowSystemCall(Call call) -> decltype(call());
bool IsWindowSystemCallUnderWay();
// Takes in what the server has sent, without waiting: a connection the server closed is found lost here (the I/O
// error handler runs) rather than inside the GL driver's next request through it, which would go on with the
// reply that never came. Nothing without a connection, or once it is lost.
void CheckDisplayConnection(Display* display);

// A window's title, UTF-8: its _NET_WM_NAME, else its WM_NAME in the encoding it was stored in (Latin-1 text,
// compound text); empty when it has neither, or when the window does not exist (the X error goes to the handler
// in place, a trap's).
String FetchWindowTitle(Display* display, Window window);
// Names a window and its icon with a UTF-8 title, its control characters spelled out as the lines on standard error
// spell them (PrintableText: an escape sequence or a line end from a pack's name reaches no title bar or taskbar):
// _NET_WM_NAME and _NET_WM_ICON_NAME hold it as it is (what window managers show), WM_NAME and WM_ICON_NAME hold it
// as Latin-1 text where it fits, else as compound text (for the clients that read those only). Null names it "".
void SetWindowTitle(Display* display, Window window, const char* title);
// Names the program in a window's WM_CLASS ("Q3VEngine" as its instance and its class), which taskbars group and
// name windows by.
void SetWindowClass(Display* display, Window window);

// The desktop's current mode: from the video-mode extension's current mode line when the server has the
// extension, else the screen's current size, asked of the server (Xvfb has no extension; a connection's own record
// of the size stays as it was at its opening). The refresh rate is 0 when the mode line gives none.
struct GFXDesktopMode {
    uint16_t width;
    uint16_t height;
    float refreshRate;  // Hz
    bool fromModeLine;
};
// False only when the server has the extension and cannot read its current mode line.
bool ReadDesktopMode(Display* display, int screen, GFXDesktopMode& mode);

// Catches the X errors of the requests made while it lives (the previous handler comes back with its
// destruction). HasFailed first waits until the server has answered every request sent so far. Traps do not
// nest.
class GFXXErrorTrap {
public:
    explicit GFXXErrorTrap(Display* display);
    ~GFXXErrorTrap();
    GFXXErrorTrap(const GFXXErrorTrap&) = delete;
    GFXXErrorTrap& operator=(const GFXXErrorTrap&) = delete;

    // True when an X error has arrived since the trap was set or last cleared; the error is forgotten.
    bool HasFailed();

private:
    static int OnError(Display* display, XErrorEvent* event);

    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

// --- Inline ---

// Mark the start and the end of a call RunWindowSystemCall makes; calls do not nest.
void BeginWindowSystemCall();
void EndWindowSystemCall();

template <typename Call>
auto RunWindowSystemCall(Call call) -> decltype(call()) {
    if (IsDisplayLost()) return decltype(call())();
    BeginWindowSystemCall();
    const auto result = call();
    EndWindowSystemCall();
    return result;
}

}  // namespace EngineCore
}  // namespace Nalvora
