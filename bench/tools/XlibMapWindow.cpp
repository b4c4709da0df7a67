// The bare Xlib program the player's start-up is measured against: opens the display, creates a window of
// the player's default size, maps it, and prints "mapped" once the server reports the window mapped.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 512, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    std::printf("mapped\n");
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}
