// An empty frame of the graphic device on Mesa (llvmpipe under the benchmark's own Xvfb): a cleared BeginScene,
// EndScene and Present with swap interval 0, beside the bare GLX loop that clears the same window the same way and
// swaps it (the limit). After the runs it prints the time ratio of the engine's frame to the bare one.
#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <cstdio>
#include <memory>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "RatioReporter.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

GFXDevice* g_device = nullptr;
Display* g_display = nullptr;
GLXDrawable g_drawable = 0;

void EngineFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_device->BeginScene(1, 1, 1);
        g_device->EndScene();
        g_device->Present();
    }
    glFinish();
}

void BareFrame(benchmark::State& state) {
    for (auto _ : state) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glXSwapBuffers(g_display, g_drawable);
    }
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GLTestSupport::XvfbDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "GLFrameBench: Xvfb could not start\n");
        return 1;
    }
    // The device's start-up report says nothing about the timings.
    Log::Enable(false);
    auto device = std::make_unique<GFXDevice>();
    if (!device->Initialize(0, 0, kWidth, kHeight, 0, 1, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "GLFrameBench: no OpenGL device\n");
        return 1;
    }
    device->SetSwapInterval(0);
    g_device = device.get();
    const GFXDeviceContext::WindowBinding& window = GFXDeviceContext::GetCurrent()->GetWindowBinding();
    g_display = static_cast<Display*>(window.display);
    g_drawable = window.drawable;
    // Names are "<work>/<implementation>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("EmptyFrame640x480/Engine", EngineFrame);
    benchmark::RegisterBenchmark("EmptyFrame640x480/BareGLX", BareFrame);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    device->Shutdown();
    return 0;
}
