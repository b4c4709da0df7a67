// The mesh triangle tree on a 60,000-triangle grid (30,351 vertices): its query beside a brute-force test of
// every triangle's box against the frustum written with glm, and beside a memcpy of the indices it finds visible
// (the lower bound of any query that writes them); its build beside the same brute-force test.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kColumns = 200;
constexpr uint32_t kRows = 150;  // 200 x 150 quads: 60,000 triangles
// Two triangles of three indices for each quad: 180,000 indices.
constexpr uint32_t kIndexCount = kColumns * kRows * 6;

// The grid's buffers, the camera's frustum (a perspective view over part of it) and the same planes for glm.
struct Scene {
    // The positions and indices stay in plain arrays as well, for the brute-force query and the
    // memcpy to read without locking a buffer.
    std::vector<glm::vec3> positions;
    std::vector<uint16_t> indices;
    GFXVertexBuffer* vertexBuffer = nullptr;
    GFXIndexBuffer* indexBuffer = nullptr;
    GFXIndexBuffer* output = nullptr;
    Frustum frustum;
    glm::vec4 planes[kFrustumPlaneCount];

    Scene() {
        // Both loops include their upper end, since a row of 200 quads has 201 vertices. That
        // makes 201 * 151 = 30,351 vertices, which 16-bit indices can address.
        for (uint32_t z = 0; z <= kRows; ++z) {
            for (uint32_t x = 0; x <= kColumns; ++x) {
                positions.push_back(glm::vec3(x * 5.0f, 3.0f * std::sin(x * 0.3f) * std::cos(z * 0.2f), z * 5.0f));
            }
        }
        for (uint32_t z = 0; z < kRows; ++z) {
            for (uint32_t x = 0; x < kColumns; ++x) {
                // Vertices are numbered along x first. The quad at x = 2, z = 1 has a = 1 * 201 +
                // 2 = 203, b = 204, c = 404 and d = 405.
                const uint16_t a = static_cast<uint16_t>(z * (kColumns + 1) + x);
                const uint16_t b = static_cast<uint16_t>(a + 1);
                const uint16_t c = static_cast<uint16_t>(a + kColumns + 1);
                const uint16_t d = static_cast<uint16_t>(c + 1);
                // The quad is split along the diagonal from b to c, and both triangles wind the
                // same way.
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0,
                                static_cast<uint32_t>(positions.size()), &vertexBuffer);
        vertexBuffer->Lock(kLockModeWrite, 0, 0, 0);
        for (size_t i = 0; i < positions.size(); ++i) {
            // Only the 12 bytes of the position at the start of each vertex are written; the
            // stride steps over the rest of the vertex.
            std::memcpy(vertexBuffer->GetLockPointer() + i * vertexBuffer->GetStride(), &positions[i], 12);
        }
        vertexBuffer->Unlock();
        GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, kIndexCount, &indexBuffer);
        indexBuffer->Lock(kLockModeWrite, 0, 0, 0);
        std::memcpy(indexBuffer->GetLockPointer(), indices.data(), kIndexCount * sizeof(uint16_t));
        indexBuffer->Unlock();
        // As large as the source, so that a query that finds every triangle visible still fits.
        GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, kIndexCount, &output);

        const glm::mat4 view = glm::lookAt(glm::vec3(300, 60, -40), glm::vec3(420, 0, 250), glm::vec3(0, 1, 0));
        // The far plane at 400 is well short of the grid's 1,000 by 750 units, so a query has
        // triangles to reject as well as to keep.
        const glm::mat4 clip = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 1.0f, 400.0f) * view;
        Matrix44 engineClip;
        // The sixteen floats are copied in glm's order, column after column, with no transpose.
        std::memcpy(engineClip.m, glm::value_ptr(clip), sizeof(engineClip.m));
        frustum.SetFromMatrix(engineClip);
        // The planes come from the engine's frustum instead of being derived again, so both
        // queries test against the same six.
        for (int i = 0; i < kFrustumPlaneCount; ++i) {
            const Plane& p = frustum.planes[i];
            planes[i] = glm::vec4(p.normal.x, p.normal.y, p.normal.z, p.d);
        }
    }
    ~Scene() {
        output->Release();
        indexBuffer->Release();
        vertexBuffer->Release();
    }
};

// The brute-force query: every triangle's box against the six planes (the corner farthest along each normal
// decides), the indices of the visible ones appended.
uint32_t BruteForce(const Scene& scene, std::vector<uint16_t>& out) {
    // Counts indices, not triangles, and is also the place in out for the next write.
    uint32_t used = 0;
    for (uint32_t k = 0; k < kIndexCount; k += 3) {
        const glm::vec3& a = scene.positions[scene.indices[k]];
        const glm::vec3& b = scene.positions[scene.indices[k + 1]];
        const glm::vec3& c = scene.positions[scene.indices[k + 2]];
        const glm::vec3 lo = glm::min(glm::min(a, b), c);
        const glm::vec3 hi = glm::max(glm::max(a, b), c);
        bool isVisible = true;
        for (const glm::vec4& plane : scene.planes) {
            const glm::vec3 n(plane);
            // The corner of the box that reaches farthest along the normal: a normal of (1, 0, -1)
            // picks hi.x, lo.y and lo.z.
            const glm::vec3 far(n.x > 0 ? hi.x : lo.x, n.y > 0 ? hi.y : lo.y, n.z > 0 ? hi.z : lo.z);
            // If even that corner is on or behind the plane, the whole box is outside and the
            // other planes need no test. A box that passes all six may still lie outside near a
            // frustum edge, so the result can hold a few triangles too many.
            if (glm::dot(n, far) + plane.w <= 0.0f) {
                isVisible = false;
                break;
            }
        }
        if (isVisible) {
            // There is no bounds check here: out must already have room for kIndexCount indices.
            std::memcpy(out.data() + used, scene.indices.data() + k, 3 * sizeof(uint16_t));
            used += 3;
        }
    }
    return used;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("culling tree query", "60,000 triangles", "brute force, glm"), [] {
        auto scene = std::make_shared<Scene>();
        auto tree = std::make_shared<GFXCullingTree>();
        // Built here, before the sides are made, so that this pair times the query alone.
        tree->Build(scene->vertexBuffer, scene->indexBuffer, 16);
        std::vector<uint16_t> out(kIndexCount);
        return PairedBench::MakeSides(
            [scene, tree] {
                benchmark::DoNotOptimize(tree->CollectVisibleIndices(scene->output, scene->frustum, nullptr, nullptr));
            },
            [scene, out]() mutable { benchmark::DoNotOptimize(BruteForce(*scene, out)); });
    });
    PairedBench::Add(PairedBench::Comparison("culling tree query", "60,000 triangles", "memcpy of the visible"), [] {
        auto scene = std::make_shared<Scene>();
        auto tree = std::make_shared<GFXCullingTree>();
        tree->Build(scene->vertexBuffer, scene->indexBuffer, 16);
        // One query ahead of the timing fills the output, whose used count tells how many indices
        // the memcpy has to move.
        tree->CollectVisibleIndices(scene->output, scene->frustum, nullptr, nullptr);
        const uint32_t visible = scene->output->GetUsedIndexCount();
        std::vector<uint16_t> out(kIndexCount);
        return PairedBench::MakeSides(
            [scene, tree] {
                benchmark::DoNotOptimize(tree->CollectVisibleIndices(scene->output, scene->frustum, nullptr, nullptr));
            },
            [scene, out, visible]() mutable {
                // Copies the first indices of the source, not the ones found visible. Only the
                // amount matters, since this stands for the cost of writing that many.
                std::memcpy(out.data(), scene->indices.data(), visible * sizeof(uint16_t));
                benchmark::DoNotOptimize(out.data());
            });
    });
    PairedBench::Add(PairedBench::Comparison("culling tree build", "60,000 triangles", "brute-force query, glm"), [] {
        auto scene = std::make_shared<Scene>();
        auto tree = std::make_shared<GFXCullingTree>();
        std::vector<uint16_t> out(kIndexCount);
        return PairedBench::MakeSides(
            [scene, tree] { benchmark::DoNotOptimize(tree->Build(scene->vertexBuffer, scene->indexBuffer, 16)); },
            [scene, out]() mutable { benchmark::DoNotOptimize(BruteForce(*scene, out)); });
    });
    return PairedBench::PairedMain(argc, argv);
}
