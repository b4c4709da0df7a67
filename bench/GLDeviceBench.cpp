// The OpenGL driver's texture update and primitive draw on Mesa (llvmpipe under the benchmark's own Xvfb), each
// beside the bare OpenGL calls doing the same work: a 512 x 512 RGBA dynamic texture updated through its
// pixel-unpack buffer each frame beside glTexSubImage2D from the same pixels, and 1,000 draws of a small indexed
// buffer per frame, each after one state change, through DrawPrimitives beside the same glDrawElements calls (the
// limit). After the runs it prints the time ratios.
// The direct calls use OpenGL 1.5 buffer functions by their own names.
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "RatioReporter.h"
#include "Support/GLTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kTextureSide = 512;
constexpr int kDrawsPerFrame = 1000;

GFXDevice* g_device = nullptr;
std::vector<uint8_t> g_pixels;

// --- Texture update ---

void EngineTextureUpdate(benchmark::State& state) {
    uint32_t name = 0;
    uint32_t unpack = 0;
    g_device->CreateTexture(&name, kGFXTextureFormatRGBA8, kTextureSide, kTextureSide, 1, kGFXTextureUsageDynamic, 0,
                            g_pixels.data(), kGFXTextureFormatRGBA8, &unpack, nullptr, 0);
    if (unpack == 0) state.SkipWithError("no pixel-unpack buffer");
    for (auto _ : state) {
        g_device->UpdateTexture(name, 0, 0, 0, kTextureSide, kTextureSide, 0, g_pixels.data(), kGFXTextureFormatRGBA8,
                                unpack);
        glFinish();
    }
    g_device->DestroyTexture(&name, &unpack);
}

void DirectTextureUpdate(benchmark::State& state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, g_pixels.data());
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureSide, kTextureSide, GL_RGBA, GL_UNSIGNED_BYTE,
                        g_pixels.data());
        glFinish();
    }
    glDeleteTextures(1, &name);
}

// --- Draws ---

// A quad of four coloured vertices and six 16-bit indices, covering a few pixels, in GPU buffers.
struct Quad {
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;

    bool Make() {
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 4, &vertices) ||
            !GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, 6, &indices) ||
            !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            return false;
        }
        const float corners[4][3] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
        const uint8_t color[4] = {0, 255, 0, 255};
        for (int i = 0; i < 4; ++i) {
            std::memcpy(vertices->GetLockPointer() + i * 16, corners[i], 12);
            std::memcpy(vertices->GetLockPointer() + i * 16 + 12, color, 4);
        }
        vertices->Unlock();
        if (!indices->Lock(kLockModeWrite, 0, 0, 0)) return false;
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indices->GetLockPointer(), order, sizeof(order));
        indices->Unlock();
        return vertices->GetGPUBuffer() != 0 && indices->GetGPUBuffer() != 0;
    }
    ~Quad() {
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
};

void EngineDraws(benchmark::State& state) {
    Quad quad;
    if (!quad.Make()) state.SkipWithError("no GPU buffers");
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    g_device->SetupViewport(1.0f, nullptr);
    g_device->SetCurrentVertexBuffer(quad.vertices);
    g_device->SetCurrentVertexColorBuffer(quad.vertices);
    g_device->SetCurrentIndexBuffer(quad.indices);
    g_device->ApplyTransforms();
    g_device->SetupVertexStreams();
    bool blend = false;
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            blend = !blend;
            context->SetState(kGFXStateBlendEnable, blend);
            g_device->DrawPrimitives();
        }
        glFinish();
    }
    g_device->SetCurrentVertexBuffer(nullptr);
    g_device->SetCurrentVertexColorBuffer(nullptr);
    g_device->SetCurrentIndexBuffer(nullptr);
    context->SetState(kGFXStateBlendEnable, 0);
    context->Flush();
}

void DirectDraws(benchmark::State& state) {
    Quad quad;
    if (!quad.Make()) state.SkipWithError("no GPU buffers");
    glBindBuffer(GL_ARRAY_BUFFER, quad.vertices->GetGPUBuffer());
    glVertexPointer(3, GL_FLOAT, 16, nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(12));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad.indices->GetGPUBuffer());
    bool blend = false;
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            blend = !blend;
            if (blend) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GLTestSupport::XvfbDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "GLDeviceBench: Xvfb could not start\n");
        return 1;
    }
    // The device's start-up report says nothing about the timings.
    Log::Enable(false);
    auto device = std::make_unique<GFXDevice>();
    if (!device->Initialize(0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "GLDeviceBench: no OpenGL device\n");
        return 1;
    }
    g_device = device.get();
    // The buffers reach the device through the Kernel.
    Kernel::GetInstance()->SetGraphicDeviceForTests(g_device);
    g_pixels.resize(kTextureSide * kTextureSide * 4);
    for (size_t i = 0; i < g_pixels.size(); ++i) g_pixels[i] = static_cast<uint8_t>(i * 13);

    // Names are "<work>/<implementation>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("TextureUpdate512/Engine", EngineTextureUpdate);
    benchmark::RegisterBenchmark("TextureUpdate512/DirectGL", DirectTextureUpdate);
    benchmark::RegisterBenchmark("Draws1000/Engine", EngineDraws);
    benchmark::RegisterBenchmark("Draws1000/DirectGL", DirectDraws);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    device->Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    return 0;
}
