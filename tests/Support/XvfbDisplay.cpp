// The test's own X server: Xvfb started by the player tests' helper, the process's DISPLAY and llvmpipe's thread
// count set and given back, and the window and pixel reads of the tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "Player/Linux/XvfbServer.h"
#include "Support/GLTestSupport.h"

namespace GLTestSupport {

struct XvfbDisplay::Server {
    TestFixtures::XvfbServer process;
};

namespace {

// Sets an environment variable and tells what it held before.
void Replace(const char* name, const char* value, std::string& saved, bool& had) {
    const char* previous = std::getenv(name);
    had = previous != nullptr;
    if (had) saved = previous;
    setenv(name, value, 1);
}

void Restore(const char* name, const std::string& saved, bool had) {
    if (had) {
        setenv(name, saved.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Waits (the server answering each query) until the window is viewable; bounded.
bool WaitViewable(Display* display, Window window) {
    for (int i = 0; i < 1000; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return false;
        if (attributes.map_state == IsViewable) return true;
        XSync(display, False);
    }
    return false;
}

}  // namespace

XvfbDisplay::XvfbDisplay() : m_server(new Server) {}

XvfbDisplay::~XvfbDisplay() {
    if (m_connection != nullptr) {
        XCloseDisplay(m_connection);
        Restore("DISPLAY", m_savedDisplay, m_hadDisplay);
        Restore("LP_NUM_THREADS", m_savedThreads, m_hadThreads);
    }
    // The server stops with its process object.
}

bool XvfbDisplay::Start() {
    // Without Mesa's shader disk cache the driver starts no thread of its own in this process (its queue thread
    // could still be ending when LeakSanitizer stops the threads at exit) and writes nothing into the home
    // folder. Set before the server's start, which keeps Mesa's software driver loaded in this process (see
    // XvfbServer), and kept until the process ends.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    if (!m_server->process.Start()) return false;
    m_name = m_server->process.GetDisplay();
    m_connection = XOpenDisplay(m_name.c_str());
    if (m_connection == nullptr) return false;
    Replace("DISPLAY", m_name.c_str(), m_savedDisplay, m_hadDisplay);
    Replace("LP_NUM_THREADS", "0", m_savedThreads, m_hadThreads);
    return true;
}

std::vector<unsigned long> XvfbDisplay::ListTopWindows() const {
    std::vector<unsigned long> windows;
    Window root = DefaultRootWindow(m_connection);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_connection, root, &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
        if (children != nullptr) XFree(children);
    }
    return windows;
}

bool XvfbDisplay::GetWindowSize(unsigned long window, int& width, int& height) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_connection, window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

unsigned long XvfbDisplay::CreateWindow(int width, int height) const {
    XSetWindowAttributes attributes = {};
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(m_connection, DefaultRootWindow(m_connection), 0, 0,
                                        static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0,
                                        CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    if (window == 0 || !MapWindow(window)) return 0;
    return window;
}

void XvfbDisplay::DestroyWindow(unsigned long window) const {
    XDestroyWindow(m_connection, window);
    XSync(m_connection, False);
}

bool XvfbDisplay::MapWindow(unsigned long window) const {
    XMapWindow(m_connection, window);
    XSync(m_connection, False);
    return WaitViewable(m_connection, window);
}

bool XvfbDisplay::ReadPixel(unsigned long window, int x, int y, uint32_t& rgb) const {
    XSync(m_connection, False);
    XImage* image = XGetImage(m_connection, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // The 24-bit TrueColor visual of the server: red, green and blue masks from high to low.
    auto channel = [&](unsigned long mask) {
        if (mask == 0) return 0u;
        unsigned long value = pixel & mask;
        while ((mask & 1) == 0) {
            mask >>= 1;
            value >>= 1;
        }
        return static_cast<uint32_t>(value * 255 / mask);
    };
    rgb = (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
    XDestroyImage(image);
    return true;
}

}  // namespace GLTestSupport
