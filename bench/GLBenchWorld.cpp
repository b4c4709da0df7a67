// The OpenGL benchmarks' world (GLBenchWorld.h): its start and stop, compiled once.
#include "GLBenchWorld.h"

#include <malloc.h>

#include <cstdio>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace GLBenchWorld {

bool World::Start(const char* program) {
    using namespace Nalvora::EngineCore;
    // Mesa uploads the vertices of draws from the program's arrays into memory it takes from the C library and
    // frees within the frame. Without this the C library gives the top of its heap back after each frame and
    // takes it again page by page in the next: in the HUD frame some 30,000 page faults a second, whose cost on
    // a loaded machine moved a frame's time from 4 to 99 ms from run to run, and a repetition's figure with it.
    // Setting the trim threshold ends the C library's own raising of its mapping threshold, so that one is set
    // too: blocks of a texture's size (1 to 4 MB) come from the heap, as they do once that raising has happened,
    // rather than from a mapping of their own made and faulted in at every call.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!display.Start()) {
        std::fprintf(stderr, "%s: Xvfb could not start\n", program);
        return false;
    }
    // The device's start-up report says nothing about the timings.
    Log::Enable(false);
    device = std::make_unique<GFXDevice>();
    if (!device->Initialize(0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "%s: no OpenGL device\n", program);
        return false;
    }
    Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
    context = GFXDeviceContext::GetCurrent();
    return context != nullptr;
}

World::~World() {
    if (!device) return;
    device->Shutdown();
    Nalvora::EngineCore::Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
}

}  // namespace GLBenchWorld
