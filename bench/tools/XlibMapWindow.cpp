// The bare Xlib program the player's start-up is measured against: opens the display, creates a window of
// the player's default size, maps it, and prints "mapped" once the server reports the window mapped. With
// the argument "glx" it first makes an OpenGL context current on the window, as the player's OpenGL driver
// does before its pack loads.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool withContext = argc > 1 && std::strcmp(argv[1], "glx") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 512, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    GLXContext context = nullptr;
    if (withContext) {
        int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DOUBLEBUFFER,
                            GLX_DEPTH_SIZE, 1, None};
        XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
        if (visual == nullptr) return 1;
        context = glXCreateContext(display, visual, nullptr, True);
        XFree(visual);
        if (context == nullptr || !glXMakeCurrent(display, window, context)) return 1;
    }
    XMapWindow(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    std::printf("mapped\n");
    std::fflush(stdout);
    if (context != nullptr) {
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
    }
    XCloseDisplay(display);
    return 0;
}
