// The input device's X11 poll of one frame under the benchmark's own Xvfb (window state, pointer and keyboard
// of a mapped window), beside a bare Xlib loop making the same four requests: XGetWindowAttributes,
// XGetGeometry, XQueryPointer and XQueryKeymap. Both wait on the server's replies, which are the floor; the
// batches are timed on the wall clock, since the time goes to the round trips, not to this thread.
//
// Second pair: the joystick step of a frame, reading eight queued events of one pad from a non-blocking pipe
// into its joypad record, beside a bare read() loop applying the same events to an array of floats. Each call
// first queues the events on both sides.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The Linux calls, with the joystick's path opening the read end of a pipe, which answers for a pad of 16 buttons.
class PipeJoystickIO : public JoystickIO {
public:
    explicit PipeJoystickIO(int readEnd) : m_readEnd(readEnd) {}
    int Open(const char* path, int) override { return std::strcmp(path, "/dev/input/js0") == 0 ? m_readEnd : -1; }
    int Control(int, unsigned long request, void* argument) override {
        if (request != JSIOCGBUTTONS) return -1;
        *static_cast<uint8_t*>(argument) = 16;
        return 0;
    }
    long Read(int fd, void* buffer, size_t size) override { return JoystickIO::GetSystem().Read(fd, buffer, size); }
    void Close(int) override {}

private:
    int m_readEnd;
};

constexpr int kQueuedEvents = 8;

struct JoystickWorld {
    int pipe[2] = {-1, -1};
    JoystickEvent events[kQueuedEvents];
    std::unique_ptr<PipeJoystickIO> io;
    INPDevice input;
    ~JoystickWorld() {
        input.CloseJoysticks();
        input.SetJoystickIO(nullptr);
        for (int fd : pipe) {
            if (fd >= 0) close(fd);
        }
    }
    bool Open() {
        if (pipe2(pipe, O_NONBLOCK) != 0) return false;
        io.reset(new PipeJoystickIO(pipe[0]));
        input.SetJoystickIO(io.get());
        if (!input.ScanJoysticks()) return false;
        for (int i = 0; i < kQueuedEvents; ++i) {
            events[i] = JoystickEvent{0, static_cast<int16_t>(i * 4000), JoystickEvent::kTypeButton, 0};
        }
        return true;
    }
    void Queue() const {
        if (write(pipe[1], events, sizeof(events)) != static_cast<ssize_t>(sizeof(events))) std::abort();
    }
};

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

    std::unique_ptr<JoystickWorld> joysticks(new JoystickWorld);
    JoystickWorld* pad = joysticks.get();
    PairedBench::Add(PairedBench::AtMost("joystick read of a frame", "one pad, 8 queued events",
                                         "bare read() loop into a float array", 1.2),
                     [pad]() -> PairedBench::Sides {
                         if (pad->io == nullptr && !pad->Open()) {
                             std::fprintf(stderr, "InputPollBench: the joystick pipe could not open\n");
                             return PairedBench::Sides();
                         }
                         const int readEnd = pad->pipe[0];
                         return PairedBench::MakeSides(
                             [pad] {
                                 pad->Queue();
                                 pad->input.ReadJoysticks();
                             },
                             [pad, readEnd] {
                                 static float buttons[32];
                                 pad->Queue();
                                 JoystickEvent event;
                                 while (read(readEnd, &event, sizeof(event)) == static_cast<ssize_t>(sizeof(event))) {
                                     if ((event.type & JoystickEvent::kTypeButton) && event.number < 16) {
                                         buttons[event.number] = event.value > 0 ? 1.0f : 0.0f;
                                     }
                                 }
                                 benchmark::DoNotOptimize(buttons);
                             });
                     });
    const int status = PairedBench::PairedMain(argc, argv);
    world.reset();
    joysticks.reset();
    return status;
}
