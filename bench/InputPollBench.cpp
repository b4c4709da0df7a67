// The input device's X11 poll of one frame under the benchmark's own Xvfb (window state, pointer and keyboard
// of a mapped window), beside a bare Xlib loop making the same four requests: XGetWindowAttributes,
// XGetGeometry, XQueryPointer and XQueryKeymap. Both wait on the server's replies, which are the floor; the
// batches are timed on the wall clock, since the time goes to the round trips, not to this thread.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "PairedBench.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

template <typename Work>
PairedBench::Batch WallClockBatch(Work work) {
    return [work](uint64_t calls) mutable {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < calls; ++i) work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

struct World {
    GLTestSupport::XvfbDisplay server;
    unsigned long window = 0;
    INPDevice input;
};

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<World> world(new World);
    PairedBench::Comparison comparison =
        PairedBench::AtMost("input poll of a frame", "320 x 240 window", "bare Xlib, the same four requests", 1.2);
    World* shared = world.get();
    PairedBench::Add(comparison, [shared]() -> PairedBench::Sides {
        if (shared->window == 0) {
            if (!shared->server.Start()) {
                std::fprintf(stderr, "InputPollBench: Xvfb could not start\n");
                return PairedBench::Sides();
            }
            shared->window = shared->server.CreateWindow(kWidth, kHeight);
            if (shared->window == 0) return PairedBench::Sides();
        }
        Display* display = shared->server.GetConnection();
        const Window window = shared->window;
        INPDevice* input = &shared->input;
        input->SetDisplay(display);
        input->SetWindow(window);
        input->SetWindowRect(0, 0, kWidth, kHeight);
        input->EnableMouse();
        input->EnableKeyboard();
        PairedBench::Sides sides;
        sides.engine = WallClockBatch([input] { input->Poll(); });
        sides.reference = WallClockBatch([display, window] {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, window, &attributes);
            Window root;
            int x;
            int y;
            unsigned int width;
            unsigned int height;
            unsigned int border;
            unsigned int depth;
            XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
            Window child;
            int rootX;
            int rootY;
            unsigned int mask;
            XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
            char keys[32];
            XQueryKeymap(display, keys);
            benchmark::DoNotOptimize(keys);
        });
        return sides;
    });
    const int status = PairedBench::PairedMain(argc, argv);
    world.reset();
    return status;
}
