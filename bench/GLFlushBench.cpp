// The device context's flush on Mesa (llvmpipe under the benchmark's own Xvfb) beside the same OpenGL calls issued
// directly: a flush of 12 changed states, and a clean flush (only what every flush sends); after the runs it
// prints the time ratio of each flush to its direct calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "RatioReporter.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

GFXDeviceContext* g_context = nullptr;

const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const GLfloat kAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Twelve states, each sent by one call, set to one of two value sets so that every flush finds them changed.
void SetTwelveStates(GFXDeviceContext& c, bool on) {
    c.SetState(kGFXStateBlendEnable, on);
    c.SetState(kGFXStateAlphaTestEnable, on);
    c.SetState(kGFXStateCullEnable, on);
    c.SetState(kGFXStateDepthTestEnable, on);
    c.SetState(kGFXStateFogEnable, on);
    c.SetState(kGFXStateNormalizeEnable, on);
    c.SetState(kGFXStateStencilTestEnable, on);
    c.SetState(kGFXStateDepthWriteEnable, on);
    c.SetState(kGFXStateColorWriteMask, on ? 15u : 7u);
    c.SetState(kGFXStateShadeMode, on ? kGFXShadeSmooth : kGFXShadeFlat);
    c.SetState(kGFXStateDepthFunc, on ? kGFXCompareLessEqual : kGFXCompareAlways);
    c.SetStateFloat(kGFXStateLineWidth, on ? 2.0f : 1.0f);
}

void EnableIf(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// What every flush sends: the matrices, the current colour, ambient and diffuse material, and unit 0.
void DirectAlwaysSent() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(kIdentity);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kIdentity);
    glMultMatrixf(kIdentity);
    glColor4ub(0, 0, 0, 0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
    glActiveTexture(GL_TEXTURE0);
}

void DirectTwelveStates(bool on) {
    EnableIf(GL_BLEND, on);
    EnableIf(GL_ALPHA_TEST, on);
    EnableIf(GL_CULL_FACE, on);
    EnableIf(GL_DEPTH_TEST, on);
    EnableIf(GL_FOG, on);
    EnableIf(GL_NORMALIZE, on);
    EnableIf(GL_STENCIL_TEST, on);
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, on ? GL_TRUE : GL_FALSE);
    glShadeModel(on ? GL_SMOOTH : GL_FLAT);
    glDepthFunc(on ? GL_LEQUAL : GL_ALWAYS);
    glLineWidth(on ? 2.0f : 1.0f);
}

void EngineChanged(benchmark::State& state) {
    bool on = false;
    for (auto _ : state) {
        on = !on;
        SetTwelveStates(*g_context, on);
        g_context->Flush();
    }
    glFinish();
}

void DirectChanged(benchmark::State& state) {
    bool on = false;
    for (auto _ : state) {
        on = !on;
        DirectAlwaysSent();
        DirectTwelveStates(on);
    }
    glFinish();
}

void EngineClean(benchmark::State& state) {
    for (auto _ : state) g_context->Flush();
    glFinish();
}

void DirectClean(benchmark::State& state) {
    for (auto _ : state) DirectAlwaysSent();
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GLTestSupport::XvfbDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "GLFlushBench: Xvfb could not start\n");
        return 1;
    }
    // The device's start-up report says nothing about the timings.
    Log::Enable(false);
    auto device = std::make_unique<GFXDevice>();
    if (!device->Initialize(0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "GLFlushBench: no OpenGL device\n");
        return 1;
    }
    g_context = GFXDeviceContext::GetCurrent();
    // Names are "<work>/<implementation>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("Flush12Changed/Engine", EngineChanged);
    benchmark::RegisterBenchmark("Flush12Changed/DirectGL", DirectChanged);
    benchmark::RegisterBenchmark("FlushClean/Engine", EngineClean);
    benchmark::RegisterBenchmark("FlushClean/DirectGL", DirectClean);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    device->Shutdown();
    return 0;
}
