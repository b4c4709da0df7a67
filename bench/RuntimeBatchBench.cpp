// Runtime batching: 10,000 appends of 32-vertex sources under a general world matrix (positions and normals into
// world space, normals renormalised, texture coordinates copied), beside the same transform of strided arrays
// written with glm.
#include <glm/glm.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Times the engine's runtime batching against a hand-written glm transform of the same vertices.
// Host brings up the Kernel, a device and a renderer, fills one source buffer and appends it over
// and over; Reference borrows that buffer's data and writes its results into an array of its own.
// The two share the matrix from World(), so both do the same arithmetic. A Reference has to be
// built from a finished Host, and the Host has to outlive it.
constexpr int kSources = 10000;
constexpr uint32_t kVertices = 32;

// A general world matrix: a turn about y, a scale of 1.5 and a translation.
Matrix44 World() {
    // The turn uses 0.8 and 0.6, whose squares add up to 1, so each scaled axis has length 1.5:
    // (1.2, 0, -0.9) for x. The point (1, 0, 0) lands on (4.2, -1, 6.1). Elements not assigned
    // here keep what the default constructor gives them.
    Matrix44 m;
    const float c = 0.8f, s = 0.6f, k = 1.5f;
    m.m[0] = c * k, m.m[2] = -s * k, m.m[8] = s * k, m.m[10] = c * k, m.m[5] = k;
    m.m[12] = 3.0f, m.m[13] = -1.0f, m.m[14] = 7.0f;
    return m;
}

struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        kernel->GetGraphicDevice()->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        renderer = std::make_unique<Renderer>();
        const Matrix44 world = World();
        kernel->GetGraphicDevice()->SetWorldMatrix(world, nullptr);
        GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, kVertices, &source);
        source->Lock(kLockModeWrite, 0, 0, 0);
        for (uint32_t i = 0; i < kVertices; ++i) {
            uint8_t* v = source->GetLockPointer() + i * source->GetStride();
            const float p[3] = {float(i), float(i % 7), float(i % 5)};
            const float n[3] = {0.0f, 1.0f, 0.0f};
            const float uv[2] = {float(i) / 32.0f, 0.5f};
            std::memcpy(v + source->GetComponentOffset(kGFXVertexPosition), p, 12);
            std::memcpy(v + source->GetComponentOffset(kGFXVertexNormal), n, 12);
            std::memcpy(v + source->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
        }
        source->Unlock();
    }
    ~Host() {
        // The renderer goes first and the Kernel last, the reverse of the order in which they were
        // set up.
        renderer.reset();
        source->Release();
        kernel->Shutdown();
    }
    void Pass() {
        for (int i = 0; i < kSources; ++i) {
            if (!renderer->AppendToBatch(source, nullptr, nullptr, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f))) {
                renderer->FlushBatch();
            }
        }
        renderer->FlushBatch();
    }

    Kernel* kernel;
    std::unique_ptr<Renderer> renderer;
    GFXVertexBuffer* source = nullptr;
};

// The same vertices transformed with glm from one strided array into another of the batch's layout, the output
// restarting where the batch would be drawn and emptied.
struct Reference {
    // The pointer is borrowed, not copied. Pass() reads positions at byte 0, normals at 12 and
    // texture coordinates at 24, so the source's format must keep that layout.
    explicit Reference(const Host& host) : stride(host.source->GetStride()), input(host.source->GetData()) {
        const Matrix44 m = World();
        std::memcpy(&world[0][0], m.m, sizeof(m.m));
        output.resize(32768u * stride);
    }
    void Pass() {
        uint32_t used = 0;
        for (int i = 0; i < kSources; ++i) {
            uint8_t* out = output.data() + size_t(used) * stride;
            for (uint32_t v = 0; v < kVertices; ++v) {
                const uint8_t* in = input + size_t(v) * stride;
                uint8_t* o = out + size_t(v) * stride;
                glm::vec3 p, n;
                std::memcpy(&p, in, 12);
                std::memcpy(&n, in + 12, 12);
                const glm::vec3 wp = glm::vec3(world * glm::vec4(p, 1.0f));
                // The upper 3x3 part serves for normals because the scale is uniform; an uneven
                // scale would need the inverse transpose. Here (0, 1, 0) becomes (0, 1.5, 0) and
                // is normalised back to (0, 1, 0).
                const glm::vec3 wn = glm::normalize(glm::mat3(world) * n);
                std::memcpy(o, &wp, 12);
                std::memcpy(o + 12, &wn, 12);
                std::memcpy(o + 24, in + 24, 8);
            }
            used += kVertices;
            // After 1,016 sources used is 32,512, and 32,512 + 256 exceeds 32,767, so writing
            // starts over at the front and stays inside the 32,768 vertices of output.
            if (used + 256 > 32767) used = 0;
        }
        benchmark::DoNotOptimize(output.data());
    }

    uint32_t stride;
    const uint8_t* input;
    glm::mat4 world;
    std::vector<uint8_t> output;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("runtime batch append", "10,000 sources of 32 vertices",
                                         "glm transform of strided arrays", 1.1),
                     [] {
                         auto host = std::make_shared<Host>();
                         auto reference = std::make_shared<Reference>(*host);
                         return PairedBench::MakeSides([host] { host->Pass(); }, [reference] { reference->Pass(); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
