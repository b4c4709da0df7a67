// Helpers of the tests that run the real player under their own X server and look at its window: a picture read
// back from the window, the player's top-level window found by its title, a wait for a log line, a number read
// from the log, and the preload that keeps Mesa's software driver loaded until the sanitizer's leak check.
// Include after GoogleTest: Xlib's macros (None, Bool, Status) would break its templates.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestFixtures {

// One picture of a window: its pixels 0xRRGGBB, rows top first.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool IsRed(uint32_t rgb) const { return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) < 60 && (rgb & 0xFF) < 60; }
    size_t CountRed() const {
        size_t count = 0;
        for (uint32_t rgb : pixels) count += IsRed(rgb) ? 1 : 0;
        return count;
    }
};

// The pixels of a colour across the nine rows around a picture's middle: how many, and the widest run from the
// first such pixel of a row to its last. `isColour` takes red, green and blue (0 to 255).
struct MiddleBand {
    int count = 0;
    int width = 0;
};
template <typename IsColour>
MiddleBand FindMiddleBand(const WindowPicture& picture, IsColour isColour) {
    MiddleBand band;
    for (int y = picture.height / 2 - 4; y <= picture.height / 2 + 4; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            if (isColour(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF))) {
                ++band.count;
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) band.width = std::max(band.width, last - first + 1);
    }
    return band;
}

// While it lives, X errors are ignored instead of ending the test program through Xlib's default handler: a window
// read while the player closes it (as it quits) makes the read fail. It waits for the server's answers before it
// puts the former handler back.
class XErrorsIgnored {
public:
    explicit XErrorsIgnored(Display* display) : m_display(display), m_previous(XSetErrorHandler(Ignore)) {}
    ~XErrorsIgnored() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

inline bool ReadWindow(Display* display, Window window, WindowPicture& picture) {
    const XErrorsIgnored errorsIgnored(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.clear();
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back(static_cast<uint32_t>(((pixel & image->red_mask) >> 16 & 0xFF) << 16 |
                                                           ((pixel & image->green_mask) >> 8 & 0xFF) << 8 |
                                                           (pixel & image->blue_mask & 0xFF)));
        }
    }
    XDestroyImage(image);
    return true;
}

// The top-level window of the title once viewable; 0 when it does not come within the limit or isRunning
// answers false first.
inline Window WaitForWindow(Display* display, const std::string& title, std::chrono::seconds limit,
                            const std::function<bool()>& isRunning) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && isRunning()) {
        const XErrorsIgnored errorsIgnored(display);
        Window root = DefaultRootWindow(display);
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// "LD_PRELOAD=" this test's sanitizer runtime and Mesa's software driver, which then stays loaded until the
// player's leak check; empty without either.
inline std::string MesaDriverPreload() {
    const char* driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string runtime;
    while (runtime.empty() && std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos) runtime = line.substr(at);
    }
    if (runtime.empty() || access(driver, R_OK) != 0) return std::string();
    return "LD_PRELOAD=" + runtime + " " + driver;
}

// The environment of a sanitized player under the display: the sanitizer's options with the fast unwinder on
// allocations (llvmpipe registers the unwind tables of each shader it compiles, and a full unwind from inside that
// registration waits forever on the unwinder's own lock), the display, the home folder, llvmpipe drawing on the
// player's thread (its workers would only add noise), no shader disk cache (its queue thread could still be ending
// when the leak checker stops the threads at exit), the sound output given (OpenAL's null output by default) and
// Mesa's driver preloaded.
inline std::vector<std::string> PlayerEnvironment(const std::string& display, const std::string& home,
                                                  std::vector<std::string> sound = {"ALSOFT_DRIVERS=null"}) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment = {
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":fast_unwind_on_malloc=1",
        "DISPLAY=" + display, "HOME=" + home, "LP_NUM_THREADS=0", "MESA_SHADER_CACHE_DISABLE=true"};
    for (std::string& entry : sound) environment.push_back(std::move(entry));
    const std::string preload = MesaDriverPreload();
    if (!preload.empty()) environment.push_back(preload);
    return environment;
}

// Waits until the file under the folder holds the text, the process stops, or the limit passes; whether the file
// holds the text.
template <typename Folder>
bool WaitForText(const Folder& folder, const std::string& path, const std::string& text, std::chrono::seconds limit,
                 const std::function<bool()>& isRunning) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (folder.Read(path).find(text) == std::string::npos && std::chrono::steady_clock::now() < end && isRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return folder.Read(path).find(text) != std::string::npos;
}

// Under the folder: a home for the player ("home") whose settings take plug-ins without their packaging checks
// ("LenientPluginChecks=1"), and a working folder ("cwd").
template <typename Folder>
bool MakeLenientPluginHome(Folder& folder) {
    return folder.MakeFolder("home") && folder.MakeFolder("home/.Quelbrook") &&
           folder.MakeFolder("home/.Quelbrook/Player") &&
           folder.Write("home/.Quelbrook/Player/Q3VClient.cfg", "LenientPluginChecks=1\n") && folder.MakeFolder("cwd");
}

// The number after the text in a log; -1 when the text is not there.
inline double NumberAfter(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    return at != std::string::npos ? std::atof(log.c_str() + at + text.size()) : -1.0;
}

}  // namespace TestFixtures
