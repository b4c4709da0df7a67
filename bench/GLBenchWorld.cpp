// The OpenGL benchmarks' world (GLBenchWorld.h): its start and stop, compiled once.
#include "GLBenchWorld.h"

#include <cstdio>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace GLBenchWorld {

bool World::Start(const char* program) {
    using namespace Nalvora::EngineCore;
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
