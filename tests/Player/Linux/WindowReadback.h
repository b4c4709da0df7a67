// Helpers of the tests that run the real player under their own X server and look at its window: a picture read
// back from the window, where a colour shows in it, the player's top-level window found by its title.
// Include after GoogleTest: Xlib's macros (None, Bool, Status) would break its templates.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TestFixtures {

// Whether each channel of the colour 0xRRGGBB is within the tolerance of the expected one's.
inline bool NearColour(uint32_t rgb, uint32_t expected, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(rgb >> shift & 0xFF);
        const int b = static_cast<int>(expected >> shift & 0xFF);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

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

// Where the pixels of a colour show in a picture: how many, and their mean column and row. `isColour` takes red,
// green and blue (0 to 255).
struct ColourSighting {
    int count = 0;
    double column = 0.0;
    double row = 0.0;
};
template <typename IsColour>
ColourSighting FindColour(const WindowPicture& picture, IsColour isColour) {
    ColourSighting sighting;
    double columns = 0.0;
    double rows = 0.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            if (isColour(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF))) {
                ++sighting.count;
                columns += x;
                rows += y;
            }
        }
    }
    if (sighting.count > 0) {
        sighting.column = columns / sighting.count;
        sighting.row = rows / sighting.count;
    }
    return sighting;
}

// A sighting in one of a series of read-backs, with the seconds since the first.
struct TimedSighting {
    double seconds;
    ColourSighting at;
};

// Whether a series of read-backs of a falling object shows it higher than the last one does by more than `higherBy`
// pixels (in a sighting of more than `higherCount` pixels), and at rest where the last one shows it: two sightings of
// more than 50 pixels, half a second apart and from `restFrom` seconds on, at that row.
struct Fall {
    bool higher = false;
    bool still = false;
};
inline Fall FindFall(const std::vector<TimedSighting>& sightings, int higherCount, double higherBy, double restFrom) {
    Fall fall;
    if (sightings.empty()) return fall;
    const ColourSighting& rest = sightings.back().at;
    for (size_t i = 0; i < sightings.size(); ++i) {
        const TimedSighting& s = sightings[i];
        fall.higher = fall.higher || (s.at.count > higherCount && s.at.row < rest.row - higherBy);
        for (size_t j = i + 1; j < sightings.size() && s.seconds >= restFrom; ++j) {
            if (sightings[j].seconds < s.seconds + 0.5) continue;
            fall.still = fall.still || (s.at.count > 50 && std::fabs(s.at.row - sightings[j].at.row) < 1.0 &&
                                        std::fabs(s.at.row - rest.row) < 1.0);
            break;
        }
    }
    return fall;
}

// The series, a line per read-back, for failure messages.
inline std::string Trace(const std::vector<TimedSighting>& sightings) {
    std::ostringstream trace;
    for (const TimedSighting& s : sightings) trace << s.seconds << "s: " << s.at.count << " at " << s.at.row << "\n";
    return trace.str();
}

// Samples of the part of a window where the demo's sparks rise (every fourth pixel of every fourth row of its upper
// quarter, between a sixteenth and a quarter of its width from the left): how many differ from the background.
inline size_t CountSparks(const WindowPicture& picture, uint32_t background) {
    size_t count = 0;
    for (int y = 0; y < picture.height / 4; y += 4) {
        for (int x = picture.width / 16; x < picture.width / 4; x += 4) {
            count += picture.pixels[static_cast<size_t>(y) * picture.width + x] != background ? 1 : 0;
        }
    }
    return count;
}

// The colour 0xRRGGBB of a pixel of the window as the X server holds it; false when it cannot be read.
inline bool ReadWindowPixel(Display* display, Window window, int x, int y, uint32_t& rgb) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb = static_cast<uint32_t>(((pixel & image->red_mask) >> 16 & 0xFF) << 16 |
                                ((pixel & image->green_mask) >> 8 & 0xFF) << 8 | (pixel & image->blue_mask & 0xFF));
    XDestroyImage(image);
    return true;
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

// A window's title as its _NET_WM_NAME holds it (UTF-8), else as XFetchName reads its WM_NAME; empty without either.
inline std::string WindowTitle(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    char* name = nullptr;
    if (title.empty() && XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The top-level window of the title (WindowTitle) once viewable; 0 when it does not come within the limit or
// isRunning answers false first.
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
                XWindowAttributes attributes;
                if (WindowTitle(display, children[i]) == title &&
                    XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

}  // namespace TestFixtures
