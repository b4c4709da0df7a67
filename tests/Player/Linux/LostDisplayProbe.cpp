// A library the tests preload into the player: it says on standard error, once per function, when the player calls
// into the OpenGL library after its connection to the X server was lost (after the X library ran the I/O error
// handler the player set). Every call still reaches the library, and the player's handler still runs.
// With Q3V_PROBE_CUT_IN_CLEAR=N in the environment, the N-th clear cuts the connection itself, inside the OpenGL
// library, and then asks for the window's geometry as the driver does when a clear follows a swap (through the
// XGetGeometry the process resolves, its answers preset to a mark, the status not looked at): it says what it read.
// With Q3V_PROBE_KILL_SERVER=PID and Q3V_PROBE_KILL_AT_WAIT=N, the N-th wait on the server (for a reply or an event,
// in the X library or the GL library, or the mapping of a window, whose exposure the player then waits for) kills the
// X server of that process id first, and goes on once the connection has hung up. With Q3V_PROBE_COUNT_WAITS set, the
// first swap says how many waits came before it. With Q3V_PROBE_LEAVE_UNMAPPED set, windows are not mapped (as a
// window manager may keep a window hidden), and the probe says so. With Q3V_PROBE_FREEZE_SERVER=PID, the first GLX
// context made stops the X server of that process id first (SIGSTOP, as a server paused in a debugger), says so once
// the server no longer runs, and goes on into the library's context, which waits for the server's answer.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Support/EventWait.h"

namespace {

bool g_lost = false;
XIOErrorHandler g_playerHandler = nullptr;

int OnDisplayLost(Display* display) {
    g_lost = true;
    return g_playerHandler != nullptr ? g_playerHandler(display) : 0;
}

// The library's own function of that name.
template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The connection cut under the current context, and the window's geometry read as the driver reads it.
void CutConnectionAndReadGeometry() {
    const auto currentDisplay = reinterpret_cast<Display* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    const auto currentDrawable = reinterpret_cast<GLXDrawable (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable"));
    const auto geometry = reinterpret_cast<decltype(&XGetGeometry)>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
    Display* display = currentDisplay != nullptr ? currentDisplay() : nullptr;
    if (display == nullptr || currentDrawable == nullptr || geometry == nullptr) return;
    shutdown(ConnectionNumber(display), SHUT_RDWR);
    constexpr unsigned int kMark = 0xDDDDDDDDu;
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = kMark;
    unsigned int height = kMark;
    unsigned int border = kMark;
    unsigned int depth = kMark;
    geometry(display, currentDrawable(), &root, &x, &y, &width, &height, &border, &depth);
    std::fprintf(stderr, "the window's geometry read after the loss: %ux%u\n", width, height);
}

// Waits for the server so far.
std::atomic<long> g_waits{0};

// Counts a wait on the connection's descriptor; at the chosen one, kills the server and waits until the connection
// hangs up (within the tests' event limit, a bound on a hang), so that the wait finds the server gone.
void CountWait(int descriptor) {
    static const char* const pid = std::getenv("Q3V_PROBE_KILL_SERVER");
    static const char* const at = std::getenv("Q3V_PROBE_KILL_AT_WAIT");
    const long wait = ++g_waits;
    if (pid == nullptr || at == nullptr || wait != std::atol(at)) return;
    kill(static_cast<pid_t>(std::atol(pid)), SIGKILL);
    pollfd hangUp = {descriptor, 0, 0};
    poll(&hangUp, 1, static_cast<int>(std::chrono::milliseconds(TestFixtures::kEventLimit).count()));
}

void TellOnce(bool& told, const char* name) {
    if (!g_lost || told) return;
    told = true;
    std::fprintf(stderr, "%s called after the X connection was lost\n", name);
}

}  // namespace

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
    static const auto next = Next<decltype(&XSetIOErrorHandler)>("XSetIOErrorHandler");
    const XIOErrorHandler previous = g_playerHandler;
    g_playerHandler = handler;
    next(handler != nullptr ? &OnDisplayLost : nullptr);
    return previous;
}

// What the player calls in a frame (a clear, draws, the wait for its queries, the swap) and at its shutdown (the
// contexts given back, the textures deleted).
Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
    static const auto next = Next<decltype(&glXMakeCurrent)>("glXMakeCurrent");
    static bool told = false;
    TellOnce(told, "glXMakeCurrent");
    return next(display, drawable, context);
}

void glXDestroyContext(Display* display, GLXContext context) {
    static const auto next = Next<decltype(&glXDestroyContext)>("glXDestroyContext");
    static bool told = false;
    TellOnce(told, "glXDestroyContext");
    next(display, context);
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto next = Next<decltype(&glXSwapBuffers)>("glXSwapBuffers");
    static bool told = false;
    TellOnce(told, "glXSwapBuffers");
    static bool counted = false;
    if (!counted && std::getenv("Q3V_PROBE_COUNT_WAITS") != nullptr) {
        counted = true;
        std::fprintf(stderr, "waits for the server before the first swap: %ld\n", g_waits.load());
    }
    next(display, drawable);
}

void glClear(GLbitfield mask) {
    static const auto next = Next<decltype(&glClear)>("glClear");
    static bool told = false;
    TellOnce(told, "glClear");
    static const char* const cutAt = std::getenv("Q3V_PROBE_CUT_IN_CLEAR");
    static int clears = 0;
    if (cutAt != nullptr && ++clears == std::atoi(cutAt)) CutConnectionAndReadGeometry();
    next(mask);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    static const auto next = Next<decltype(&glDrawElements)>("glDrawElements");
    static bool told = false;
    TellOnce(told, "glDrawElements");
    next(mode, count, type, indices);
}

void glFinish() {
    static const auto next = Next<decltype(&glFinish)>("glFinish");
    static bool told = false;
    TellOnce(told, "glFinish");
    next();
}

void glDeleteTextures(GLsizei count, const GLuint* textures) {
    static const auto next = Next<decltype(&glDeleteTextures)>("glDeleteTextures");
    static bool told = false;
    TellOnce(told, "glDeleteTextures");
    next(count, textures);
}

// Whether the process's state in /proc reads stopped.
bool IsStopped(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%ld/stat", static_cast<long>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char state = 0;
    // The state follows the command name, which is in parentheses.
    const bool isRead = std::fscanf(file, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(file);
    return isRead && state == 'T';
}

GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext shared, Bool direct) {
    static const auto next = Next<decltype(&glXCreateContext)>("glXCreateContext");
    static const char* const frozen = std::getenv("Q3V_PROBE_FREEZE_SERVER");
    static bool isFrozen = false;
    if (frozen != nullptr && !isFrozen) {
        isFrozen = true;
        const pid_t server = static_cast<pid_t>(std::atol(frozen));
        kill(server, SIGSTOP);
        // A minute at most, in steps of 10 ms.
        for (int step = 0; step < 6000 && !IsStopped(server); ++step) poll(nullptr, 0, 10);
        std::fprintf(stderr, "the X server frozen as the GLX context is made\n");
    }
    return next(display, visual, shared, direct);
}

// The waits of the X library and of the GL library's own requests for a reply or an event, and the window's mapping.
void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error) {
    static const auto next = Next<decltype(&xcb_wait_for_reply)>("xcb_wait_for_reply");
    CountWait(xcb_get_file_descriptor(connection));
    return next(connection, request, error);
}

void* xcb_wait_for_reply64(xcb_connection_t* connection, uint64_t request, xcb_generic_error_t** error) {
    static const auto next = Next<decltype(&xcb_wait_for_reply64)>("xcb_wait_for_reply64");
    CountWait(xcb_get_file_descriptor(connection));
    return next(connection, request, error);
}

xcb_generic_event_t* xcb_wait_for_event(xcb_connection_t* connection) {
    static const auto next = Next<decltype(&xcb_wait_for_event)>("xcb_wait_for_event");
    CountWait(xcb_get_file_descriptor(connection));
    return next(connection);
}

int XMapWindow(Display* display, Window window) {
    static const auto next = Next<decltype(&XMapWindow)>("XMapWindow");
    CountWait(ConnectionNumber(display));
    if (std::getenv("Q3V_PROBE_LEAVE_UNMAPPED") == nullptr) return next(display, window);
    std::fprintf(stderr, "the window left unmapped\n");
    return 1;
}
