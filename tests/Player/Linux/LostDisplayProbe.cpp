// A library the tests preload into the player: it says on standard error, once per function, when the player calls
// into the OpenGL library after its connection to the X server was lost (after the X library ran the I/O error
// handler the player set). Every call still reaches the library, and the player's handler still runs.
// With Q3V_PROBE_CUT_IN_CLEAR=N in the environment, the N-th clear cuts the connection itself, inside the OpenGL
// library, and then asks for the window's geometry as the driver does when a clear follows a swap (through the
// XGetGeometry the process resolves, its answers preset to a mark, the status not looked at): it says what it read.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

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
