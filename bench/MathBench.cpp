// Math benchmarks beside glm: matrix product, strided point transform, inverse and a hierarchy update,
// each pair run in the same process, followed by the engine/glm time ratio of every pair.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kMatrixCount = 1024;
constexpr int kPointCount = 10000;
constexpr int kNodeCount = 10000;
constexpr int kFanOut = 8;  // node i hangs under node (i - 1) / 8: five levels below the root

// A vertex as a mesh stores it: the position is read and written through a 32-byte stride.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

std::mt19937& Random() {
    static std::mt19937 random(1234);
    return random;
}

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Random()); }

// The same well-conditioned affine matrices in both layouts (both store columns).
struct MatrixSet {
    std::vector<Matrix44> engine;
    std::vector<glm::mat4> reference;
    MatrixSet() : engine(kMatrixCount), reference(kMatrixCount) {
        for (int i = 0; i < kMatrixCount; ++i) {
            Quaternion q;
            q.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
            engine[i].SetTranslationRotation(Vector3(Uniform(-9, 9), Uniform(-9, 9), Uniform(-9, 9)), q);
            for (int k = 0; k < 12; ++k) engine[i].m[k] *= Uniform(0.5f, 2.0f);
            memcpy(&reference[i][0][0], engine[i].m, sizeof(engine[i].m));
        }
    }
};

const MatrixSet& Matrices() {
    static const MatrixSet set;
    return set;
}

// --- Matrix product ---

void MatrixProductEngine(benchmark::State& state) {
    const MatrixSet& set = Matrices();
    std::vector<Matrix44> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) {
            out[i] = Matrix44::Multiply(set.engine[i], set.engine[(i + 1) % kMatrixCount]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

void MatrixProductGlm(benchmark::State& state) {
    const MatrixSet& set = Matrices();
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) out[i] = set.reference[i] * set.reference[(i + 1) % kMatrixCount];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

// --- Strided point transform ---

std::vector<Vertex> MakeVertices() {
    std::vector<Vertex> vertices(kPointCount);
    for (Vertex& v : vertices) {
        for (float& f : v.position) f = Uniform(-100, 100);
        for (float& f : v.normal) f = Uniform(-1, 1);
        v.uv[0] = v.uv[1] = 0.5f;
    }
    return vertices;
}

void PointTransformEngine(benchmark::State& state) {
    const std::vector<Vertex> input = MakeVertices();
    std::vector<Vertex> output = input;
    const Matrix44& m = Matrices().engine[0];
    for (auto _ : state) {
        m.TransformPointArray(kPointCount, reinterpret_cast<const Vector3*>(input[0].position), sizeof(Vertex),
                              reinterpret_cast<Vector3*>(output[0].position), sizeof(Vertex));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}

void PointTransformGlm(benchmark::State& state) {
    const std::vector<Vertex> input = MakeVertices();
    std::vector<Vertex> output = input;
    const glm::mat4& m = Matrices().reference[0];
    for (auto _ : state) {
        for (int i = 0; i < kPointCount; ++i) {
            const float* p = input[i].position;
            const glm::vec3 r = glm::vec3(m * glm::vec4(p[0], p[1], p[2], 1.0f));
            memcpy(output[i].position, &r[0], sizeof(output[i].position));
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}

// --- Inverse (general 4x4) ---

void InverseEngine(benchmark::State& state) {
    const MatrixSet& set = Matrices();
    std::vector<Matrix44> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) out[i].SetInverse(set.engine[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

void InverseGlm(benchmark::State& state) {
    const MatrixSet& set = Matrices();
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) out[i] = glm::inverse(set.reference[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}

// --- Hierarchy update: every node's global matrix and its inverse, parents first ---

struct Placement {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
};

const std::vector<Placement>& Placements() {
    static const std::vector<Placement> placements = [] {
        std::vector<Placement> list(kNodeCount);
        for (Placement& p : list) {
            p.translation = Vector3(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5));
            p.rotation.SetAxisAngle(Vector3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)), Uniform(-3, 3));
            const float s = Uniform(0.5f, 2.0f);
            p.scale = Vector3(s, s, s);
        }
        return list;
    }();
    return placements;
}

void HierarchyUpdateEngine(benchmark::State& state) {
    std::vector<Transform> nodes(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i) {
        nodes[i].translation = Placements()[i].translation;
        nodes[i].rotation = Placements()[i].rotation;
        nodes[i].scale = Placements()[i].scale;
        if (i > 0) nodes[i].SetParent(&nodes[(i - 1) / kFanOut], false);
    }
    for (auto _ : state) {
        nodes[0].Invalidate();
        for (Transform& t : nodes) t.Update();
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}

// The same placements composed the direct way: world = parent world * T * R * S, and its affine inverse.
void HierarchyUpdateGlm(benchmark::State& state) {
    std::vector<glm::vec3> translations(kNodeCount), scales(kNodeCount);
    std::vector<glm::quat> rotations(kNodeCount);
    std::vector<int> parents(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i) {
        const Placement& p = Placements()[i];
        translations[i] = glm::vec3(p.translation.x, p.translation.y, p.translation.z);
        rotations[i] = glm::quat(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z);
        scales[i] = glm::vec3(p.scale.x, p.scale.y, p.scale.z);
        parents[i] = i > 0 ? (i - 1) / kFanOut : -1;
    }
    std::vector<glm::mat4> world(kNodeCount), inverse(kNodeCount);
    for (auto _ : state) {
        for (int i = 0; i < kNodeCount; ++i) {
            glm::mat4 local = glm::mat4_cast(glm::normalize(rotations[i]));
            local[0] *= scales[i].x;
            local[1] *= scales[i].y;
            local[2] *= scales[i].z;
            local[3] = glm::vec4(translations[i], 1.0f);
            world[i] = parents[i] < 0 ? local : world[parents[i]] * local;
            inverse[i] = glm::affineInverse(world[i]);
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(inverse.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const kPairs[] = {"MatrixProduct", "PointTransform", "Inverse", "HierarchyUpdate"};
    benchmark::RegisterBenchmark("MatrixProduct/engine", MatrixProductEngine);
    benchmark::RegisterBenchmark("MatrixProduct/glm", MatrixProductGlm);
    benchmark::RegisterBenchmark("PointTransform/engine", PointTransformEngine);
    benchmark::RegisterBenchmark("PointTransform/glm", PointTransformGlm);
    benchmark::RegisterBenchmark("Inverse/engine", InverseEngine);
    benchmark::RegisterBenchmark("Inverse/glm", InverseGlm);
    benchmark::RegisterBenchmark("HierarchyUpdate/engine", HierarchyUpdateEngine);
    benchmark::RegisterBenchmark("HierarchyUpdate/glm", HierarchyUpdateGlm);

    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    printf("\nengine / glm time ratio (below 1: the engine is faster)\n");
    for (const char* pair : kPairs) {
        const std::string label = std::string("  ") + pair;
        reporter.PrintRatio(label.c_str(), std::string(pair) + "/engine", std::string(pair) + "/glm");
    }
    return 0;
}
