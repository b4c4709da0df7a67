// An X library query that the player's executable defines in place of the library's own, which it then calls. The
// OpenGL driver sizes its buffers from the window's geometry without looking at the query's status: when the
// connection to the X server is lost during that query, the library leaves the answers unwritten and the driver
// would draw into buffers sized from whatever its stack held (hundreds of megabytes, or a crash on its rasteriser
// threads). Here they read zero (an empty window) unless the server answered. The executable exports the name (see
// CMakeLists.txt), so every library in the process, the driver loaded later included, calls this one.
#include <X11/Xlib.h>
#include <dlfcn.h>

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
