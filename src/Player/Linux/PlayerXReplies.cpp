// Library functions that the player's executable defines in place of the libraries' own, which they then call.
//
// The X library's geometry query. The OpenGL driver sizes its buffers from the window's geometry without looking at
// the query's status: when the connection to the X server is lost during that query, the library leaves the answers
// unwritten and the driver would draw into buffers sized from whatever its stack held (hundreds of megabytes, or a
// crash on its rasteriser threads). Here they read zero (an empty window) unless the server answered.
//
// The XCB library's wait for a reply, through which the GL library waits for the replies to its own requests: a
// connection lost there goes unseen by the X library, and the GL library would go on with the missing reply and
// crash. A wait that finds the connection broken tells the player first, as the X library's I/O error handler does.
//
// Those waits, the X library's own (its 64-bit form) and its sends (which wait while the server reads nothing) are
// marked as waits on the X server for the start's watch (PlayerStartWatch.h).
//
// The executable exports the names (see CMakeLists.txt), so every library in the process, the driver loaded later
// included, calls these.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "Player/Linux/PlayerRun.h"
#include "Player/Linux/PlayerStartWatch.h"

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                               unsigned int* height, unsigned int* border, unsigned int* depth) {
    using Query = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                             unsigned int*);
    static const Query library = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "XGetGeometry"));
    *root = 0;
    *x = 0;
    *y = 0;
    *width = 0;
    *height = 0;
    *border = 0;
    *depth = 0;
    return library != nullptr ? library(display, drawable, root, x, y, width, height, border, depth) : 0;
}

extern "C" void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error) {
    using Wait = void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    static const Wait library = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "xcb_wait_for_reply"));
    Nalvora::Player::BeginXServerWait();
    void* reply = library != nullptr ? library(connection, request, error) : nullptr;
    Nalvora::Player::EndXServerWait();
    if (reply == nullptr && xcb_connection_has_error(connection) != 0) Nalvora::Player::OnXConnectionLost();
    return reply;
}

extern "C" void* xcb_wait_for_reply64(xcb_connection_t* connection, uint64_t request, xcb_generic_error_t** error) {
    using Wait = void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    static const Wait library = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "xcb_wait_for_reply64"));
    Nalvora::Player::BeginXServerWait();
    void* reply = library != nullptr ? library(connection, request, error) : nullptr;
    Nalvora::Player::EndXServerWait();
    return reply;
}

extern "C" int xcb_writev(xcb_connection_t* connection, struct iovec* vector, int count, uint64_t requests) {
    using Send = int (*)(xcb_connection_t*, struct iovec*, int, uint64_t);
    static const Send library = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_writev"));
    Nalvora::Player::BeginXServerWait();
    const int sent = library != nullptr ? library(connection, vector, count, requests) : 0;
    Nalvora::Player::EndXServerWait();
    return sent;
}
