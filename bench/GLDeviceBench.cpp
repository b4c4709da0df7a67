// The OpenGL driver's texture update and primitive draw on Mesa (llvmpipe under the benchmark's own Xvfb), each
// beside the bare OpenGL calls doing the same work: a 512 x 512 RGBA dynamic texture updated through its
// pixel-unpack buffer (each update finished) beside glTexSubImage2D from the same pixels, and frames of 1,000
// draws of a small indexed buffer, each after one state change, through DrawPrimitives beside the same
// glDrawElements calls. Each side sets its streams up before its batch and resets them after, outside the
// timing, so that the two sides' GL state never leaks into the other's.
// The direct calls use OpenGL 1.5 buffer functions by their own names.
#define GL_GLEXT_PROTOTYPES 1

#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "GLDeviceBench";
constexpr uint32_t kTextureSide = 512;
constexpr int kDrawsPerFrame = 1000;

std::shared_ptr<std::vector<uint8_t>> Pixels() {
    auto pixels = std::make_shared<std::vector<uint8_t>>(kTextureSide * kTextureSide * 4);
    for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = static_cast<uint8_t>(i * 13);
    return pixels;
}

// --- Texture update ---

// The engine's dynamic texture with its pixel-unpack buffer, and a plain texture for the direct calls.
struct Textures {
    GFXDevice* device = nullptr;
    uint32_t engineName = 0;
    uint32_t unpack = 0;
    GLuint directName = 0;

    ~Textures() {
        if (device != nullptr) device->DestroyTexture(&engineName, &unpack);
        if (directName != 0) glDeleteTextures(1, &directName);
    }
};

void AddTextureUpdate() {
    PairedBench::Comparison comparison("texture update", "512 x 512 RGBA", "glTexSubImage2D");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        auto pixels = Pixels();
        auto textures = std::make_shared<Textures>();
        textures->device = world->device.get();
        world->device->CreateTexture(&textures->engineName, kGFXTextureFormatRGBA8, kTextureSide, kTextureSide, 1,
                                     kGFXTextureUsageDynamic, 0, pixels->data(), kGFXTextureFormatRGBA8,
                                     &textures->unpack, nullptr, 0);
        if (textures->unpack == 0) return PairedBench::Sides();
        glGenTextures(1, &textures->directName);
        glBindTexture(GL_TEXTURE_2D, textures->directName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels->data());
        GFXDevice* device = world->device.get();
        return PairedBench::MakeSides(
            [device, textures, pixels] {
                device->UpdateTexture(textures->engineName, 0, 0, 0, kTextureSide, kTextureSide, 0, pixels->data(),
                                      kGFXTextureFormatRGBA8, textures->unpack);
                glFinish();
            },
            [textures, pixels] {
                glBindTexture(GL_TEXTURE_2D, textures->directName);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureSide, kTextureSide, GL_RGBA, GL_UNSIGNED_BYTE,
                                pixels->data());
                glFinish();
            });
    });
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

// One frame: 1,000 draws, each after the blend state flips, then finished.
template <typename Draw>
PairedBench::Batch Frames(std::function<void()> setUp, Draw draw, std::function<void()> reset) {
    return [setUp, draw, reset](uint64_t calls) mutable {
        setUp();
        bool blend = false;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t frame = 0; frame < calls; ++frame) {
            for (int i = 0; i < kDrawsPerFrame; ++i) {
                blend = !blend;
                draw(blend);
            }
            glFinish();
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        reset();
        return seconds;
    };
}

void AddDraws() {
    PairedBench::Comparison comparison("indexed draws", "1,000 per frame", "glDrawElements");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        auto quad = std::make_shared<Quad>();
        if (!quad->Make()) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        GFXDeviceContext* context = world->context;
        PairedBench::Sides sides;
        sides.engine = Frames(
            [device, quad] {
                device->SetupViewport(1.0f, nullptr);
                device->SetCurrentVertexBuffer(quad->vertices);
                device->SetCurrentVertexColorBuffer(quad->vertices);
                device->SetCurrentIndexBuffer(quad->indices);
                device->ApplyTransforms();
                device->SetupVertexStreams();
            },
            [device, context](bool blend) {
                context->SetState(kGFXStateBlendEnable, blend);
                device->DrawPrimitives();
            },
            [device, context] {
                device->SetCurrentVertexBuffer(nullptr);
                device->SetCurrentVertexColorBuffer(nullptr);
                device->SetCurrentIndexBuffer(nullptr);
                context->SetState(kGFXStateBlendEnable, 0);
                context->Flush();
            });
        sides.reference = Frames(
            [quad] {
                glBindBuffer(GL_ARRAY_BUFFER, quad->vertices->GetGPUBuffer());
                glVertexPointer(3, GL_FLOAT, 16, nullptr);
                glColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(12));
                glEnableClientState(GL_VERTEX_ARRAY);
                glEnableClientState(GL_COLOR_ARRAY);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad->indices->GetGPUBuffer());
            },
            [](bool blend) {
                if (blend) {
                    glEnable(GL_BLEND);
                } else {
                    glDisable(GL_BLEND);
                }
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            },
            [] {
                glDisable(GL_BLEND);
                glDisableClientState(GL_VERTEX_ARRAY);
                glDisableClientState(GL_COLOR_ARRAY);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            });
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddTextureUpdate();
    AddDraws();
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
