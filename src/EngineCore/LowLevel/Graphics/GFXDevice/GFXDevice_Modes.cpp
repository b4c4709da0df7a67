// The display modes and the current mode, read from the X server through the window-system layer: the
// video-mode extension's mode lines where the server has it, else the screen's own size. Each query opens
// one connection: an X server that resets when its last client leaves could otherwise answer a second,
// immediate connection mid-reset.
//
// Also the switches between the window render target's two X windows: the windowed one and the borderless one
// of the desktop's size. Full screen never changes the video mode; leaving it switches back to the desktop mode
// recorded on entry when the mode has changed meanwhile and the server lists that size.
//
// And the stop of every draw once the process is asked to stop.
#include <atomic>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint16_t kCurrentModeDensity = 96;
// Seconds the switch back to the window waits after the drawing has finished, before the windows change.
constexpr double kWindowedPause = 0.1;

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

// Switches the server's video mode to the first mode line of that size and moves the view to the screen's
// corner; nothing when no line has that size.
void SwitchToModeOfSize(Display* display, int screen, uint32_t width, uint32_t height) {
    int count = 0;
    XF86VidModeModeInfo** lines = nullptr;
    if (!g_x->XF86VidModeGetAllModeLines(display, screen, &count, &lines) || lines == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (lines[i]->hdisplay != width || lines[i]->vdisplay != height) continue;
        // Some servers take the switch only at the second request.
        g_x->XF86VidModeSwitchToMode(display, screen, lines[i]);
        g_x->XF86VidModeSwitchToMode(display, screen, lines[i]);
        g_x->XF86VidModeSetViewPort(display, screen, 0, 0);
        break;
    }
    g_x->XFree(lines);
}

// Shows the window and draws into it through the GLX context; false when the context cannot be made current on it.
bool ShowWindow(GFXDeviceContext::WindowBinding& binding, unsigned long window, void* glxContext) {
    Display* display = static_cast<Display*>(binding.display);
    g_x->XMapRaised(display, window);
    binding.drawable = window;
    binding.glxContext = glxContext;
    const Bool isCurrent = RunWindowSystemCall(
        [&] { return g_gl.glXMakeCurrent(display, binding.drawable, static_cast<GLXContext>(binding.glxContext)); });
    if (!isCurrent) return false;
    g_x->XSync(display, False);
    return true;
}

// The full-screen window's GLX context, sharing objects with the windowed one; made once, at the first switch.
// False, after its error line, when the driver or the server refuses it (without it once the connection is lost).
bool MakeSharedContext(GFXDeviceContext::WindowBinding& binding) {
    if (binding.sharedContext != nullptr) return true;
    Display* display = static_cast<Display*>(binding.display);
    GLXContext shared = nullptr;
    {
        GFXXErrorTrap trap(display);
        shared = RunWindowSystemCall([&] {
            return g_x->glXCreateContext(display, static_cast<XVisualInfo*>(binding.visualInfo),
                                         static_cast<GLXContext>(binding.mainContext), True);
        });
        if (shared != nullptr) g_x->XSync(display, False);
        if (shared != nullptr && trap.HasFailed()) {
            g_x->glXDestroyContext(display, shared);
            shared = nullptr;
        }
    }
    if (shared == nullptr) {
        // A lost connection is the application's to tell.
        if (!IsDisplayLost()) Log::Error(kLogCategoryNone, "glXCreateContext failed");
        return false;
    }
    binding.sharedContext = shared;
    return true;
}

// The input device polls the window that is shown, through the window's connection.
void FollowWithInput(const GFXDeviceContext::WindowBinding& binding) {
    if (INPDevice* input = KernelServices::GetInputDevice()) {
        input->SetDisplay(binding.display);
        input->SetWindow(binding.drawable);
    }
}

}  // namespace

namespace {
// Raised once by StopDrawing, from a signal handler: a lock-free atomic.
std::atomic<bool> s_drawingStopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler raises the stop of the draws");
}  // namespace

void GFXDevice::StopDrawing() { s_drawingStopped.store(true, std::memory_order_relaxed); }
bool GFXDevice::IsDrawingStopped() { return s_drawingStopped.load(std::memory_order_relaxed); }
void GFXDevice::ResumeDrawingForTests() { s_drawingStopped.store(false, std::memory_order_relaxed); }

uint32_t GFXDevice::sSavedDesktopWidth = 0;
uint32_t GFXDevice::sSavedDesktopHeight = 0;

// Full screen keeps the desktop's size and never changes the display mode: the window target's borderless
// window of the screen's size is shown instead of the windowed one, drawn through the shared GLX context,
// and the input device follows the visible window; the desktop mode at that time is recorded. Leaving it
// shows the windowed window again and, where the video-mode extension is there and the mode has changed
// meanwhile, switches back to the recorded mode. Both answer false without a window render target with a
// window (the NULL driver's has none), after the connection to the X server was lost, when the display or its
// mode cannot be read, or when the GLX context cannot be made (the shared one, at the first switch) or made
// current; true at once when already in the asked state.
bool GFXDevice::SwitchToFullscreen() {
    GFXRenderTarget* target = m_shared.windowRenderTarget;
    if (target == nullptr || target->GetWindow() == 0 || target->GetWindowContext() == nullptr) return false;
    if (IsDisplayLost()) return false;
    if (target->IsFullscreen()) return true;

    GFXDesktopMode desktop;
    Display* query = g_x->XOpenDisplay(nullptr);
    if (query == nullptr) return false;
    const bool isRead = ReadDesktopMode(query, g_x->XDefaultScreen(query), desktop);
    g_x->XCloseDisplay(query);
    if (!isRead) return false;
    sSavedDesktopWidth = desktop.width;
    sSavedDesktopHeight = desktop.height;

    GFXDeviceContext* context = target->GetWindowContext();
    GFXDeviceContext::WindowBinding& binding = context->GetWindowBinding();
    Display* display = static_cast<Display*>(binding.display);
    if (!MakeSharedContext(binding)) return false;
    context->FlushDriver(true);
    // The full-screen window takes the screen's size of the moment: a tool may have resized it since it was last
    // shown, or the screen's size changed. The sizes it reported before are stale.
    XEvent stale;
    while (g_x->XCheckTypedWindowEvent(display, binding.fullscreenWindow, ConfigureNotify, &stale)) continue;
    g_x->XMoveResizeWindow(display, binding.fullscreenWindow, 0, 0, desktop.width, desktop.height);
    g_x->XUnmapWindow(display, target->GetWindow());
    Log::MessageF(kLogCategoryDebug, "Switching from windowed to fullscreen %dx%d", desktop.width, desktop.height);
    if (!ShowWindow(binding, binding.fullscreenWindow, binding.sharedContext)) return false;
    target->SetFullscreenFlag(true);
    target->SetWindowPosition(0, 0);
    target->SetWindowSize(desktop.width, desktop.height);
    FollowWithInput(binding);
    Present();
    return true;
}

bool GFXDevice::SwitchToWindowed() {
    GFXRenderTarget* target = m_shared.windowRenderTarget;
    if (target == nullptr || target->GetWindow() == 0 || target->GetWindowContext() == nullptr) return false;
    if (IsDisplayLost()) return false;
    if (!target->IsFullscreen()) return true;

    GFXDeviceContext* context = target->GetWindowContext();
    GFXDeviceContext::WindowBinding& binding = context->GetWindowBinding();
    Display* display = static_cast<Display*>(binding.display);
    context->FlushDriver(true);
    m_pacing.sleep(kWindowedPause);

    // The desktop mode comes back only where it was recorded and has changed since.
    const int screen = g_x->XDefaultScreen(display);
    bool restore = false;
    if (sSavedDesktopWidth != 0 && sSavedDesktopHeight != 0) {
        GFXDesktopMode current;
        restore = ReadDesktopMode(display, screen, current) &&
                  (current.width != sSavedDesktopWidth || current.height != sSavedDesktopHeight);
    }
    g_x->XUnmapWindow(display, binding.drawable);
    if (restore) SwitchToModeOfSize(display, screen, sSavedDesktopWidth, sSavedDesktopHeight);
    if (!ShowWindow(binding, binding.window, binding.mainContext)) return false;
    target->SetFullscreenFlag(false);
    // The size comes again when the window reports it to the client application.
    target->SetWindowSize(0, 0);
    FollowWithInput(binding);
    Present();
    return true;
}

// A full-screen window resized while shown (by another client, as a tool or a window manager may do) reports
// its size in a configure event: the window target takes the last one, as the windowed window's reaches it
// through the client. The events are read without a round trip.
void GFXDevice::FollowFullscreenWindowSize() {
    GFXRenderTarget* target = m_shared.windowRenderTarget;
    if (target == nullptr || !target->IsFullscreen() || target->GetWindowContext() == nullptr) return;
    if (IsDisplayLost()) return;
    const GFXDeviceContext::WindowBinding& binding = target->GetWindowContext()->GetWindowBinding();
    if (binding.display == nullptr || binding.fullscreenWindow == 0) return;
    Display* display = static_cast<Display*>(binding.display);
    XEvent event;
    int width = 0;
    int height = 0;
    while (g_x->XCheckTypedWindowEvent(display, binding.fullscreenWindow, ConfigureNotify, &event)) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
    }
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return;
    if (target->SetWindowSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height))) {
        Log::MessageF(kLogCategoryDebug, "Fullscreen window resized to %dx%d", width, height);
    }
}

// The current display mode at 96 ppi (the screen's size without the video-mode extension); false, with a
// zero mode, when the display cannot be opened or its mode read.
bool GFXDevice::GetCurrentDisplayMode(GFXDisplayMode& mode) {
    mode = GFXDisplayMode{0, 0, 0, 0};
    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool isRead = ReadCurrentMode(display, mode);
    g_x->XCloseDisplay(display);
    return isRead;
}

// The screen's distinct display modes (the array emptied first; 0 ppi each), read from the X display named
// by DISPLAY through the video-mode extension, or the screen's size alone without it; true when there is
// at least one. With `current`, the current mode too (as GetCurrentDisplayMode answers it, a zero mode
// when it cannot be read), through the same connection.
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
