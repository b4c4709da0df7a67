// The OpenGL window render target on X11: a render target owning a device context bound to two X windows (the
// windowed one, or the caller's parent window, and a borderless one of the desktop's size) and two GLX contexts
// that share their objects (the second made when full screen is first asked for). X errors during the creation
// are caught and end it with its failure lines; a lost connection ends it before the GL library's next call, without
// them.
#include <initializer_list>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kWindowName = "Q3VEngine";

// Size hints with the position and size given by the user, the window and icon names, and the program's class.
void NameWindow(Display* display, Window window, int x, int y, int width, int height, const char* name) {
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    g_x->XSetWMNormalHints(display, window, &hints);
    SetWindowTitle(display, window, name);
    SetWindowClass(display, window);
}

// The title of the host's window, which carries the game's (empty: no host window, or no title on it). The trap
// must hold no error yet: an error here (a parent window that does not exist) is forgotten, so that the start
// fails where it always did, at making the context current.
String FetchHostTitle(Display* display, Window parentWindow, GFXXErrorTrap& trap) {
    if (parentWindow == 0) return String();
    String title = FetchWindowTitle(display, parentWindow);
    if (trap.HasFailed()) title.Empty();
    return title;
}

// Releases a target whose creation failed: its context releases the window-system objects made so far.
GFXRenderTarget* Abandon(GFXRenderTarget* target) {
    target->Release();
    return nullptr;
}

// A failed creation of the window objects: false, after the error lines, or without them once the connection to the
// X server is lost (the application tells of the loss; the lines would blame the visual, the window or the context).
bool FailCreation(std::initializer_list<const char*> lines) {
    if (IsDisplayLost()) return false;
    for (const char* line : lines) Log::Error(kLogCategoryNone, line);
    return false;
}

}  // namespace

GFXRenderTarget* GFXDevice::Detail::CreateWindowRenderTarget_GL(GFXDevice& device, int16_t x, int16_t y, uint16_t width,
                                                                uint16_t height, uint8_t fullscreen,
                                                                uint8_t secondModeByte, uint8_t /*taps*/,
                                                                uint32_t parentWindow, uint8_t /*windowOption*/) {
    GFXRenderTarget* target = Memory::New<GFXRenderTarget>(kMemoryTagNone, width, height);
    if (target == nullptr) return nullptr;
    GFXDeviceContext* context = Memory::New<GFXDeviceContext>(kMemoryTagNone);
    if (context == nullptr) return Abandon(target);
    target->SetWindowContext(context);
    GFXDeviceContext::WindowBinding& binding = context->GetWindowBinding();
    context->SetDevice(&device);
    binding.width = width;
    binding.height = height;
    GFXDeviceContext::SetDriverKind(kGFXDriverOpenGL);
    target->SetWindowPosition(x, y);
    target->SetFullscreen(fullscreen, secondModeByte);
    target->SetWindowObjects(nullptr, 0, parentWindow);

    Display* display = g_x->XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = g_x->XDisplayName(nullptr);
        Log::ErrorF(kLogCategoryNone, "Couldn't open display %s", name != nullptr ? name : "");
        return Abandon(target);
    }
    // From here on the context owns the connection and what is made through it; a failed creation releases
    // them with the target, once the trap is gone.
    binding.display = display;
    bool isMade;
    {
        GFXXErrorTrap trap(display);
        isMade = CreateWindowObjects_GL(device, target, trap, x, y, width, height, parentWindow);
    }
    if (!isMade) return Abandon(target);
    Log::MessageF(kLogCategoryRendering, "Window created : %dx%d", width, height);
    return target;
}

// The window target's X windows and GLX contexts (the connection is open; X errors go to the trap), the
// entry points, the swap control, and the context made current; false after the failure's error lines.
bool GFXDevice::Detail::CreateWindowObjects_GL(GFXDevice& device, GFXRenderTarget* target, GFXXErrorTrap& trap,
                                               int16_t x, int16_t y, uint16_t width, uint16_t height,
                                               uint32_t parentWindow) {
    GFXDeviceContext* context = target->GetWindowContext();
    GFXDeviceContext::WindowBinding& binding = context->GetWindowBinding();
    Display* display = static_cast<Display*>(binding.display);
    const int screen = g_x->XDefaultScreen(display);

    // A stencil buffer first (the interleaved stereo modes draw through a stencil pattern), else any visual.
    int stencilled[] = {GLX_RGBA,         GLX_RED_SIZE,   1, GLX_GREEN_SIZE,   1, GLX_BLUE_SIZE, 1,
                        GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 8, None};
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER,
                        GLX_DEPTH_SIZE, 1, None};
    // Alpha bits in the frame come first where the display has them: soft shadows gather their term there.
    int withAlpha[] = {GLX_RGBA,       GLX_RED_SIZE,     1, GLX_GREEN_SIZE,   1, GLX_BLUE_SIZE, 1, GLX_ALPHA_SIZE, 1,
                       GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_STENCIL_SIZE, 8, None};
    int stencilBits = 8;
    const auto chooseVisual = [&](int* wanted) {
        return RunWindowSystemCall([&] { return g_x->glXChooseVisual(display, screen, wanted); });
    };
    XVisualInfo* visual = chooseVisual(withAlpha);
    if (visual == nullptr) visual = chooseVisual(stencilled);
    if (visual == nullptr) {
        stencilBits = 0;
        visual = chooseVisual(attributes);
    }
    if (visual != nullptr) Log::MessageF(kLogCategoryRendering, "Window visual: %d stencil bits", stencilBits);
    if (visual == nullptr || trap.HasFailed() || IsDisplayLost()) {
        if (visual != nullptr) g_x->XFree(visual);
        return FailCreation({"Couldn't get an RGB, Double-buffered visual", "Couldn't not create window"});
    }
    GFXDesktopMode desktop;
    if (!ReadDesktopMode(display, screen, desktop) || trap.HasFailed() || IsDisplayLost()) {
        g_x->XFree(visual);
        return FailCreation({"Couldn't not create fullscreen context"});
    }

    const String hostTitle = FetchHostTitle(display, static_cast<Window>(parentWindow), trap);
    const Window root = g_x->XRootWindow(display, screen);
    XSetWindowAttributes settings = {};
    settings.background_pixel = 0;
    settings.border_pixel = 0;
    Window windowed = static_cast<Window>(parentWindow);
    Visual* fullscreenVisual = CopyFromParent;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    if (parentWindow == 0) {
        binding.colormap = g_x->XCreateColormap(display, root, visual->visual, AllocNone);
        settings.colormap = binding.colormap;
        settings.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
        mask |= CWColormap;
        windowed = g_x->XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                                      visual->visual, mask, &settings);
        binding.ownedWindow = windowed;
        if (windowed != 0) NameWindow(display, windowed, x, y, width, height, kWindowName);
        fullscreenVisual = visual->visual;
    } else {
        settings.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask |
                              StructureNotifyMask;
    }
    settings.override_redirect = True;
    const Window fullscreenWindow =
        g_x->XCreateWindow(display, root, 0, 0, desktop.width, desktop.height, 0, visual->depth, InputOutput,
                           fullscreenVisual, mask | CWOverrideRedirect, &settings);
    binding.fullscreenWindow = fullscreenWindow;
    if (fullscreenWindow != 0) {
        // The full-screen window carries the game's title as the window does.
        NameWindow(display, fullscreenWindow, 0, 0, desktop.width, desktop.height,
                   !hostTitle.IsEmpty() ? hostTitle.GetBuffer() : kWindowName);
    }
    if (windowed == 0 || fullscreenWindow == 0 || trap.HasFailed() || IsDisplayLost()) {
        g_x->XFree(visual);
        return FailCreation({"Couldn't not create window"});
    }

    // The full-screen window's context is made at the first switch (GFXDevice::SwitchToFullscreen): a
    // software driver spends much of the start on each context, and most runs never leave the window.
    GLXContext mainContext =
        RunWindowSystemCall([&] { return g_x->glXCreateContext(display, visual, nullptr, True); });
    binding.mainContext = mainContext;
    binding.visualInfo = visual;
    if (mainContext == nullptr || trap.HasFailed() || IsDisplayLost()) {
        return FailCreation({"glXCreateContext failed", "Couldn't not create window"});
    }

    binding.drawable = windowed;
    binding.window = windowed;
    binding.glxContext = mainContext;
    target->SetWindowObjects(display, windowed, parentWindow);

    // The entry points are loaded only while the connection holds: a loss has turned them inert, and they stay so.
    const bool isLoaded = RunWindowSystemCall([&] {
        LoadGLEntryPoints(0);
        LoadGLExtensionEntryPoints(0);
        DetectSwapControl_GL(device, display, screen, desktop.refreshRate);
        return true;
    });
    const bool isCurrent = isLoaded && RunWindowSystemCall([&] { return GFXDeviceContext::SetCurrent(context); });
    // A drawable the server refuses (a parent window that does not exist) is an X error, not a false answer.
    if (!isCurrent || trap.HasFailed() || IsDisplayLost()) {
        if (isCurrent && !IsDisplayLost()) GFXDeviceContext::SetCurrent(nullptr);
        return FailCreation({"Couldn't not set GL context"});
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
