// Opening, naming, mapping and polling the player's X11 window.
#include "Player/Linux/PlayerWindow.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ClientCore/Engine/Q3VClient.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"

namespace Nalvora {
namespace Player {

namespace {

// How long the start waits for the window's first exposure: a window that a window manager keeps hidden (started
// minimised, on another desktop) does not hold the start longer.
constexpr std::chrono::seconds kExposureLimit{5};
// The longest single wait on the connection, so that a stop asked for meanwhile is seen soon.
constexpr int kWaitSliceMilliseconds = 100;

// How the wait for the window's first exposure ended.
enum class FirstExposure { kShown, kTimeOut, kStopOrLoss };

// Waits for the window's first exposure, reading the connection as its bytes come, until kExposureLimit has passed,
// the stop flag is raised or the connection is lost (found by the read; the X I/O error handler runs).
FirstExposure WaitForFirstExposure(Display* display, Window window, const volatile sig_atomic_t& stopFlag) {
    const auto end = std::chrono::steady_clock::now() + kExposureLimit;
    XEvent event;
    for (;;) {
        // Flushes the requests, reads what arrived without waiting and takes the exposure from the queue.
        if (XCheckWindowEvent(display, window, ExposureMask, &event)) return FirstExposure::kShown;
        if (EngineCore::IsDisplayLost() || stopFlag) return FirstExposure::kStopOrLoss;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return FirstExposure::kTimeOut;
        // A signal ends the wait early (EINTR): the flag is looked at again.
        pollfd readable = {ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), kWaitSliceMilliseconds)));
    }
}

}  // namespace

bool ReadScreenSize(Display* display, int32_t& width, int32_t& height) {
    if (display == nullptr) return false;
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, RootWindow(display, DefaultScreen(display)), &attributes);
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool CreatePlayerWindow(PlayerWindow& window, Display* display, int32_t width, int32_t height, const char* title,
                        const volatile sig_atomic_t& stopFlag) {
    window.display = nullptr;
    window.window = 0;
    window.width = 0;
    window.height = 0;
    window.destroyed = false;
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XWindowAttributes rootAttributes = {};
    XGetWindowAttributes(display, root, &rootAttributes);

    int x;
    int y;
    unsigned int border;
    if (width > 0 && height > 0) {
        x = (rootAttributes.width - width) / 2;
        y = (rootAttributes.height - height) / 2;
        border = 0;
    } else {
        width = rootAttributes.width / 2;
        height = rootAttributes.height / 2;
        x = rootAttributes.width / 4;
        y = rootAttributes.height / 4;
        border = 1;
    }

    XSetWindowAttributes attributes;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window made = XCreateWindow(display, root, x, y, static_cast<unsigned int>(width),
                                      static_cast<unsigned int>(height), border, CopyFromParent, InputOutput,
                                      CopyFromParent, CWEventMask, &attributes);
    if (made == 0) return false;

    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = USPosition | USSize;
        hints->x = x;
        hints->y = y;
        hints->width = width;
        hints->height = height;
        XSetWMNormalHints(display, made, hints);
        XFree(hints);
    }
    // The title is the pack's name, UTF-8 whatever its script.
    EngineCore::SetWindowTitle(display, made, title);
    EngineCore::SetWindowClass(display, made);

    window.display = display;
    window.window = made;
    window.deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    window.protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    XSetWMProtocols(display, made, &window.deleteWindowAtom, 1);
    window.width = width;
    window.height = height;

    XMapWindow(display, made);
    const FirstExposure exposure = WaitForFirstExposure(display, made, stopFlag);
    if (exposure == FirstExposure::kStopOrLoss && EngineCore::IsDisplayLost()) {
        // The window went with the connection.
        window.display = nullptr;
        window.window = 0;
        return false;
    }
    // A window manager holds the root window's substructure redirection, and gives a window it shows the keyboard
    // focus. Without one the keyboard follows the pointer, and Alt+Return would reach the player only while the
    // pointer is over the window: the window shown takes the focus, which goes back to the pointer when it is gone.
    const bool isManaged = (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;
    if (exposure == FirstExposure::kShown && !isManaged) {
        XSetInputFocus(display, made, RevertToPointerRoot, CurrentTime);
    }
    return true;
}

bool CreatePanelWindow(PlayerWindow& window, Display* display, int32_t width, int32_t height, const char* title,
                       const volatile sig_atomic_t& stopFlag) {
    if (!CreatePlayerWindow(window, display, width, height, title, stopFlag)) return false;
    Q3VClient_SetWindow(window.window, 0, 0, window.width, window.height);
    Q3VClient_SetViewport(window.window, 0, 0, window.width, window.height);
    return true;
}

void DestroyPlayerWindow(PlayerWindow& window) {
    if (window.display == nullptr) return;
    if (window.window != 0 && !window.destroyed) XDestroyWindow(window.display, window.window);
    XFlush(window.display);
    window.display = nullptr;
    window.window = 0;
}

void StopOnWindowDestroyed(PlayerWindow& window, volatile sig_atomic_t& stopFlag) {
    if (window.destroyed) return;
    window.destroyed = true;
    EngineCore::Log::Message(EngineCore::kLogCategoryNone, "The player window was destroyed: the player stops");
    std::printf("Stopping Engine ...\n");
    std::fflush(stdout);
    stopFlag = 1;
}

void HandleWindowEvents(PlayerWindow& window, volatile sig_atomic_t& stopFlag) {
    if (window.display == nullptr || window.window == 0 || window.destroyed) return;
    XEvent event;
    if (XCheckTypedWindowEvent(window.display, window.window, DestroyNotify, &event)) {
        StopOnWindowDestroyed(window, stopFlag);
        return;
    }
    if (XCheckTypedWindowEvent(window.display, window.window, ClientMessage, &event)) {
        if (event.xclient.message_type == window.protocolsAtom &&
            static_cast<Atom>(event.xclient.data.l[0]) == window.deleteWindowAtom) {
            std::printf("Stopping Engine ...\n");
            std::fflush(stdout);
            stopFlag = 1;
        }
    }
    if (XCheckTypedWindowEvent(window.display, window.window, ConfigureNotify, &event)) {
        const int32_t width = event.xconfigure.width;
        const int32_t height = event.xconfigure.height;
        if (width != window.width || height != window.height) {
            std::printf("resizing to %i %i\n", width, height);
            std::fflush(stdout);
            Q3VClient_SetWindow(window.window, 0, 0, width, height);
            Q3VClient_SetViewport(window.window, 0, 0, width, height);
            window.width = width;
            window.height = height;
        }
    }
}

}  // namespace Player
}  // namespace Nalvora
