// The OpenGL benchmarks' world: an Xvfb of the program's own, the graphic device on it (made the Kernel's, so
// that GPU buffers reach it) and its context, started on first use and kept for the whole program, with the C
// library keeping the top of its heap (GLBenchWorld.cpp); and a batch that ends with glFinish, so that a side's
// time holds the driver's work it queued.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "PairedBench.h"
#include "Support/GLTestSupport.h"

namespace GLBenchWorld {

struct World {
    GLTestSupport::XvfbDisplay display;
    std::unique_ptr<Nalvora::EngineCore::GFXDevice> device;
    Nalvora::EngineCore::GFXDeviceContext* context = nullptr;

    // Xvfb, the device on it made the Kernel's, and its context; false, with a line on stderr, when one
    // cannot start (GLBenchWorld.cpp).
    bool Start(const char* program);
    ~World();
};

inline std::unique_ptr<World>& Instance() {
    static std::unique_ptr<World> world;
    return world;
}

// The world, started on first use; null when it could not start.
inline World* Get(const char* program) {
    std::unique_ptr<World>& world = Instance();
    if (!world) {
        world = std::make_unique<World>();
        if (!world->Start(program)) return nullptr;
    }
    return world->context != nullptr ? world.get() : nullptr;
}

// Stops the world before the program's static objects go.
inline void Stop() { Instance().reset(); }

// After a reference loop of direct GL draws: vertex arrays off, buffers and ARB programs unbound, as the
// engine's context expects to find them.
inline void ResetDirectDrawState() {
    using Nalvora::EngineCore::g_gl;
    g_gl.glDisableClientState(GL_VERTEX_ARRAY);
    g_gl.glDisableClientState(GL_NORMAL_ARRAY);
    g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    g_gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    g_gl.glDisable(GL_VERTEX_PROGRAM_ARB);
}

// The thread's CPU seconds that `frames` frames take, each finished with glFinish so that its time holds the
// driver's work.
template <typename Frame>
double TimeFrames(uint64_t frames, Frame frame) {
    const double start = PairedBench::ThreadSeconds();
    for (uint64_t i = 0; i < frames; ++i) {
        frame();
        Nalvora::EngineCore::g_gl.glFinish();
    }
    return PairedBench::ThreadSeconds() - start;
}

// A batch of `calls` works, finished with glFinish, timed on the thread's CPU clock.
template <typename Work>
PairedBench::Batch Finished(Work work) {
    return [work](uint64_t calls) mutable {
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t i = 0; i < calls; ++i) work();
        glFinish();
        return PairedBench::ThreadSeconds() - start;
    };
}

// The GL names of the programs a device's program cache holds, in creation (name) order.
template <typename Cache>
std::vector<uint32_t> ProgramNames(Cache& cache) {
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < cache.GetCount(); ++i) names.push_back(cache.GetValueAt(i).id);
    std::sort(names.begin(), names.end());
    return names;
}

// The names in `after` that are not in `before`, in creation (name) order.
inline std::vector<uint32_t> NewNames(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    std::vector<uint32_t> made;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(made));
    return made;
}

}  // namespace GLBenchWorld
