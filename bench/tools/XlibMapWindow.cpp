// The bare Xlib program the player's start-up and memory are measured against: opens the display, creates a
// window of the player's default size, maps it, and prints "mapped" once the server reports the window mapped.
// With the argument "glx" it first makes an OpenGL context current on the window, as the player's OpenGL driver
// does before its pack loads; with "glx FRAMES" it then clears the window and swaps FRAMES times (waiting for
// each frame to finish) and prints "cleared": the least a program showing a cleared OpenGL window of that size
// holds in memory. With "glx term" it clears and swaps until SIGTERM arrives, then releases its context, window
// and display and exits: the least a program drawing frames does to stop cleanly.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t g_isStopped = 0;

void OnStop(int) { g_isStopped = 1; }

}  // namespace

int main(int argc, char** argv) {
    const bool withContext = argc > 1 && std::strcmp(argv[1], "glx") == 0;
    const bool untilStopped = withContext && argc > 2 && std::strcmp(argv[2], "term") == 0;
    const int frames = withContext && argc > 2 && !untilStopped ? std::atoi(argv[2]) : 0;
    if (untilStopped) std::signal(SIGTERM, &OnStop);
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
    while (untilStopped && !g_isStopped) {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glXSwapBuffers(display, window);
        glFinish();
    }
    if (frames > 0) {
        for (int i = 0; i < frames; ++i) {
            glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glXSwapBuffers(display, window);
            glFinish();
        }
        std::printf("cleared\n");
        std::fflush(stdout);
    }
    if (context != nullptr) {
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, context);
    }
    XCloseDisplay(display);
    return 0;
}
