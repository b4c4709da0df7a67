// Subset morphing of 100,000 vertices (positions and normals blended between two shapes) beside a glm::mix loop
// over the same interleaved arrays; the same with 1,000 vertices, whose buffers stay in the processor's caches, for
// information (the large pair moves about 10 MB per call on either side and shows the memory's speed more than the
// code's; the small one shows the call's own work: its set-up and the per-vertex operations); and the face
// reduction of a closed 10,000-triangle mesh to half its faces beside meshopt_simplify, for information (the
// reduction prepares levels of detail, never per frame).
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using Nalvora::EngineCore::GFXIndexBuffer;
using Nalvora::EngineCore::GFXMeshSubset;
using Nalvora::EngineCore::GFXVertexBuffer;
using Nalvora::EngineCore::kGFXBufferUsageCPUOnly;
using Nalvora::EngineCore::kLockModeWrite;

namespace {

constexpr uint32_t kMorphVertices = 100000;

// Format 1: position, normal, texture coordinate.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 texCoord;
};
static_assert(sizeof(Vertex) == 32, "format 1 stride");

constexpr uint32_t kCachedMorphVertices = 1000;

std::vector<Vertex> Shape(float phase, uint32_t count) {
    std::vector<Vertex> vertices(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float t = float(i) * 0.001f + phase;
        vertices[i].position = glm::vec3(std::cos(t), std::sin(t), t);
        vertices[i].normal = glm::vec3(std::sin(t), -std::cos(t), 0.0f);
        vertices[i].texCoord = glm::vec2(t, phase);
    }
    return vertices;
}

std::shared_ptr<GFXMeshSubset> SubsetOf(const std::vector<Vertex>& vertices) {
    std::shared_ptr<GFXMeshSubset> subset = std::make_shared<GFXMeshSubset>();
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(1, kGFXBufferUsageCPUOnly, 0, uint32_t(vertices.size()), &buffer)) return subset;
    if (buffer->Lock(kLockModeWrite, 0, 0, 0)) {
        std::memcpy(buffer->GetLockPointer(), vertices.data(), vertices.size() * sizeof(Vertex));
        buffer->Unlock();
    }
    subset->SetVertexBuffer(buffer);
    buffer->Release();
    return subset;
}

// The morph of kCount vertices of format 1 by 0.3 in the engine and in a glm::mix loop over the same arrays (the
// count a constant of the loop, as the compiler would see it in a program of its own).
template <uint32_t kCount>
PairedBench::Sides MorphSides() {
    constexpr uint32_t count = kCount;
    const std::vector<Vertex> a = Shape(0.0f, count);
    const std::vector<Vertex> b = Shape(1.0f, count);
    const std::shared_ptr<GFXMeshSubset> target = SubsetOf(a);
    const std::shared_ptr<GFXMeshSubset> sourceA = SubsetOf(a);
    const std::shared_ptr<GFXMeshSubset> sourceB = SubsetOf(b);
    std::vector<Vertex> out = a;
    return PairedBench::MakeSides(
        [target, sourceA, sourceB] {
            benchmark::DoNotOptimize(
                target->MorphVertices(sourceA.get(), sourceB.get(), 0.3f, true, true, false, 0.0f));
        },
        [a, b, out]() mutable {
            for (uint32_t i = 0; i < count; ++i) {
                out[i].position = glm::mix(a[i].position, b[i].position, 0.3f);
                out[i].normal = glm::mix(a[i].normal, b[i].normal, 0.3f);
            }
            benchmark::DoNotOptimize(out.data());
        });
}

// A closed tube of rings: 50 rings of 100 vertices, their sides and two capping fans around a centre vertex each,
// 10,000 triangles.
constexpr uint32_t kRings = 50;
constexpr uint32_t kSegments = 100;

void Tube(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices) {
    for (uint32_t r = 0; r < kRings; ++r) {
        for (uint32_t s = 0; s < kSegments; ++s) {
            const float a = float(s) * 6.2831853f / float(kSegments);
            Vertex v{};
            v.position = glm::vec3(std::cos(a), std::sin(a), float(r) * 0.1f);
            v.normal = glm::vec3(std::cos(a), std::sin(a), 0.0f);
            vertices.push_back(v);
        }
    }
    for (uint32_t r = 0; r + 1 < kRings; ++r) {
        for (uint32_t s = 0; s < kSegments; ++s) {
            const uint32_t a = r * kSegments + s;
            const uint32_t b = r * kSegments + (s + 1) % kSegments;
            const uint32_t c = a + kSegments;
            const uint32_t d = b + kSegments;
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
    for (uint32_t cap = 0; cap < 2; ++cap) {
        const uint32_t centre = uint32_t(vertices.size());
        Vertex v{};
        v.position = glm::vec3(0.0f, 0.0f, cap == 0 ? 0.0f : float(kRings - 1) * 0.1f);
        v.normal = glm::vec3(0.0f, 0.0f, cap == 0 ? -1.0f : 1.0f);
        vertices.push_back(v);
        const uint32_t ring = cap == 0 ? 0 : (kRings - 1) * kSegments;
        for (uint32_t s = 0; s < kSegments; ++s) {
            const uint32_t a = ring + s;
            const uint32_t b = ring + (s + 1) % kSegments;
            if (cap == 0) {
                indices.insert(indices.end(), {centre, b, a});
            } else {
                indices.insert(indices.end(), {centre, a, b});
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison morph =
        PairedBench::AtMost("subset morphing", "100,000 positions and normals", "glm::mix", 1.0);
    // Each side's first call of a batch finds its arrays pushed out of the caches by the other side's batch. In
    // batches of two or three calls the figure per call depends on how many calls follow that first one, which the
    // calibration rounds differently for either side; in batches of about fifty calls both sides carry the same
    // share of it.
    morph.batchSeconds = 0.01;
    morph.budgetSeconds = 2.0;
    PairedBench::Add(morph, [] { return MorphSides<kMorphVertices>(); });
    const PairedBench::Comparison cachedMorph("subset morphing", "1,000 positions and normals", "glm::mix");
    PairedBench::Add(cachedMorph, [] { return MorphSides<kCachedMorphVertices>(); });

    const PairedBench::Comparison reduce("subset face reduction", "10,000 triangles", "meshopt_simplify");
    PairedBench::Add(reduce, [] {
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        Tube(vertices, indices);
        const std::shared_ptr<GFXMeshSubset> subset = SubsetOf(vertices);
        GFXIndexBuffer* buffer = nullptr;
        if (GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, uint32_t(indices.size()), &buffer)) {
            if (buffer->Lock(kLockModeWrite, 0, 0, 0)) {
                std::memcpy(buffer->GetLockPointer(), indices.data(), indices.size() * sizeof(uint32_t));
                buffer->Unlock();
            }
            subset->SetIndexBuffer(buffer);
            buffer->Release();
        }
        subset->ComputeBoundingBox();
        std::vector<uint32_t> simplified(indices.size());
        return PairedBench::MakeSides(
            [subset] {
                benchmark::DoNotOptimize(subset->ReduceFaces(0.5f, 0.5f));
                subset->DestroyLODIndexBuffers();
            },
            [vertices, indices, simplified]() mutable {
                benchmark::DoNotOptimize(meshopt_simplify(simplified.data(), indices.data(), indices.size(),
                                                          &vertices[0].position.x, vertices.size(), sizeof(Vertex),
                                                          indices.size() / 2, 1.0f, 0, nullptr));
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
