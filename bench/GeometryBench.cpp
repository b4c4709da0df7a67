// Geometry benchmarks: the frustum box test and the segment/triangle test beside the same tests written
// with glm, and the box tree's nearest-hit and any-hit queries beside brute force over 100k triangles;
// each pair runs in the same process and its time ratio is printed at the end.
#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/BoxTree.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kBoxCount = 4096;
constexpr int kTrianglePairCount = 4096;
constexpr uint32_t kTreeTriangleCount = 100000;
constexpr int kTreeSegmentCount = 256;

std::mt19937& Random() {
    static std::mt19937 random(4321);
    return random;
}

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Random()); }

Vector3 UniformVector(float lo, float hi) { return Vector3(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)); }

glm::vec3 ToGlm(const Vector3& v) { return glm::vec3(v.x, v.y, v.z); }

// --- Frustum box test: a camera frustum against boxes scattered around it (about a third visible) ---

struct FrustumScene {
    Frustum frustum;
    glm::vec4 planes[kFrustumPlaneCount];
    std::vector<Box> boxes;
    std::vector<glm::vec3> boxMin, boxMax;
    FrustumScene() {
        Matrix44 projection;
        projection.SetPerspective(1.3f, 0.7f, 0.5f, 200, false);
        Matrix44 view;
        view.SetTranslationRotation(Vector3(0, 0, 0), Quaternion(0, 0.2f, 0, 0.98f));
        frustum.SetFromMatrix(Matrix44::Multiply(projection, view));
        for (int i = 0; i < kFrustumPlaneCount; ++i) {
            const Plane& p = frustum.planes[i];
            planes[i] = glm::vec4(p.normal.x, p.normal.y, p.normal.z, p.d);
        }
        for (int i = 0; i < kBoxCount; ++i) {
            const Vector3 centre = UniformVector(-120, 120);
            const Vector3 half = UniformVector(0.5f, 6);
            boxes.push_back(Box(centre - half, centre + half));
            boxMin.push_back(ToGlm(centre - half));
            boxMax.push_back(ToGlm(centre + half));
        }
    }
};

const FrustumScene& Scene() {
    static const FrustumScene scene;
    return scene;
}

// The usual glm form: the corner farthest along each plane's normal decides.
int GlmIntersectsBox(const glm::vec4* planes, const glm::vec3& lo, const glm::vec3& hi) {
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        const glm::vec3 n(planes[i]);
        const glm::vec3 corner(n.x > 0 ? hi.x : lo.x, n.y > 0 ? hi.y : lo.y, n.z > 0 ? hi.z : lo.z);
        if (glm::dot(n, corner) + planes[i].w <= 0) return 0;
    }
    return 1;
}

void FrustumBoxEngine(benchmark::State& state) {
    const FrustumScene& scene = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (const Box& box : scene.boxes) visible += scene.frustum.IntersectsBox(box);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}

void FrustumBoxGlm(benchmark::State& state) {
    const FrustumScene& scene = Scene();
    for (auto _ : state) {
        int visible = 0;
        for (int i = 0; i < kBoxCount; ++i) visible += GlmIntersectsBox(scene.planes, scene.boxMin[i], scene.boxMax[i]);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}

// --- Segment/triangle test: each segment passes near its own triangle (about half hit) ---

struct TrianglePairs {
    std::vector<Ray> segments;
    std::vector<Vector3> vertices;  // three per segment
    std::vector<Vector3> normals;   // as a box tree stores them
    TrianglePairs() {
        for (int i = 0; i < kTrianglePairCount; ++i) {
            const Vector3 centre = UniformVector(-10, 10);
            for (int k = 0; k < 3; ++k) vertices.push_back(centre + UniformVector(-1, 1));
            const Vector3* v = &vertices[3 * i];
            normals.push_back(Normalized(Cross(Normalized(v[1] - v[0]), Normalized(v[2] - v[1]))));
            const Vector3 through = centre + UniformVector(-0.6f, 0.6f);
            const Vector3 direction = UniformVector(-1, 1);
            segments.push_back(Ray(through - direction * Uniform(0.5f, 2), through + direction * Uniform(0.5f, 2)));
        }
    }
};

const TrianglePairs& Pairs() {
    static const TrianglePairs pairs;
    return pairs;
}

void RayTriangleEngine(benchmark::State& state) {
    const TrianglePairs& pairs = Pairs();
    for (auto _ : state) {
        int hits = 0;
        float squaredDistance;
        for (int i = 0; i < kTrianglePairCount; ++i) {
            const Vector3* v = &pairs.vertices[3 * i];
            hits += pairs.segments[i].IntersectTriangle(v[0], v[1], v[2], &squaredDistance, false) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTrianglePairCount);
}

// The form the box tree uses, with the normal stored beside the triangle.
void RayTriangleStoredNormalEngine(benchmark::State& state) {
    const TrianglePairs& pairs = Pairs();
    for (auto _ : state) {
        int hits = 0;
        float squaredDistance;
        for (int i = 0; i < kTrianglePairCount; ++i) {
            const Vector3* v = &pairs.vertices[3 * i];
            hits += pairs.segments[i].IntersectTriangleWithNormal(v[0], v[1], v[2], pairs.normals[i],
                                                                  &squaredDistance, false)
                        ? 1
                        : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTrianglePairCount);
}

// glm's ray test with the segment as the ray's direction; the hit must lie within the segment.
void RayTriangleGlm(benchmark::State& state) {
    const TrianglePairs& pairs = Pairs();
    std::vector<glm::vec3> starts, directions, vertices;
    for (int i = 0; i < kTrianglePairCount; ++i) {
        starts.push_back(ToGlm(pairs.segments[i].start));
        directions.push_back(ToGlm(pairs.segments[i].GetDirection()));
    }
    for (const Vector3& v : pairs.vertices) vertices.push_back(ToGlm(v));
    for (auto _ : state) {
        int hits = 0;
        glm::vec2 barycentric;
        float distance;
        for (int i = 0; i < kTrianglePairCount; ++i) {
            const glm::vec3* v = &vertices[3 * i];
            if (glm::intersectRayTriangle(starts[i], directions[i], v[0], v[1], v[2], barycentric, distance) &&
                distance >= 0 && distance <= 1) {
                ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTrianglePairCount);
}

// --- Box tree over 100k scattered triangles beside testing every triangle ---

struct TreeScene {
    BoxTree tree;
    std::vector<Ray> segments;
    TreeScene() {
        Array<Vector3> vertices;
        for (uint32_t i = 0; i < kTreeTriangleCount; ++i) {
            const Vector3 centre = UniformVector(-500, 500);
            for (int k = 0; k < 3; ++k) vertices.Add(centre + UniformVector(-4, 4));
        }
        tree.Build(vertices, 32);
        for (int i = 0; i < kTreeSegmentCount; ++i) {
            const Vector3 start = UniformVector(-500, 500);
            segments.push_back(Ray(start, start + UniformVector(-1, 1) * 150));
        }
    }
};

TreeScene& Tree() {
    static TreeScene scene;
    return scene;
}

void BoxTreeNearestEngine(benchmark::State& state) {
    const TreeScene& scene = Tree();
    for (auto _ : state) {
        int hits = 0;
        float squaredDistance;
        Vector3 normal;
        for (const Ray& ray : scene.segments) hits += scene.tree.FindNearestHit(ray, false, &squaredDistance, &normal);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSegmentCount);
}

void BoxTreeNearestBruteForce(benchmark::State& state) {
    const TreeScene& scene = Tree();
    const uint32_t count = scene.tree.GetTriangleCount();
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& ray : scene.segments) {
            float best = kLargestFloat;
            int32_t bestTriangle = -1;
            for (uint32_t i = 0; i < count; ++i) {
                const BoxTree::Triangle& t = scene.tree.GetTriangle(i);
                float squaredDistance;
                if (ray.IntersectTriangleWithNormal(t.a, t.b, t.c, t.normal, &squaredDistance, false) &&
                    squaredDistance < best) {
                    best = squaredDistance;
                    bestTriangle = static_cast<int32_t>(i);
                }
            }
            hits += bestTriangle >= 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSegmentCount);
}

void BoxTreeAnyEngine(benchmark::State& state) {
    TreeScene& scene = Tree();
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& ray : scene.segments) hits += scene.tree.IntersectRay(ray, false);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSegmentCount);
}

void BoxTreeAnyBruteForce(benchmark::State& state) {
    const TreeScene& scene = Tree();
    const uint32_t count = scene.tree.GetTriangleCount();
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& ray : scene.segments) {
            for (uint32_t i = 0; i < count; ++i) {
                const BoxTree::Triangle& t = scene.tree.GetTriangle(i);
                if (ray.IntersectsTriangleWithNormal(t.a, t.b, t.c, t.normal, false)) {
                    ++hits;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSegmentCount);
}

}  // namespace

int main(int argc, char** argv) {
    struct Pair {
        const char* name;
        const char* reference;
    };
    static const Pair kPairs[] = {
        {"FrustumBox", "glm"},
        {"RayTriangle", "glm"},
        {"RayTriangleStoredNormal", "glm"},
        {"BoxTreeNearest", "brute"},
        {"BoxTreeAny", "brute"},
    };
    benchmark::RegisterBenchmark("FrustumBox/engine", FrustumBoxEngine);
    benchmark::RegisterBenchmark("FrustumBox/glm", FrustumBoxGlm);
    benchmark::RegisterBenchmark("RayTriangle/engine", RayTriangleEngine);
    benchmark::RegisterBenchmark("RayTriangle/glm", RayTriangleGlm);
    benchmark::RegisterBenchmark("RayTriangleStoredNormal/engine", RayTriangleStoredNormalEngine);
    benchmark::RegisterBenchmark("BoxTreeNearest/engine", BoxTreeNearestEngine)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BoxTreeNearest/brute", BoxTreeNearestBruteForce)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BoxTreeAny/engine", BoxTreeAnyEngine)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BoxTreeAny/brute", BoxTreeAnyBruteForce)->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    printf("\nengine / reference time ratio (below 1: the engine is faster)\n");
    for (const Pair& pair : kPairs) {
        const std::string label = std::string("  ") + pair.name + " (" + pair.reference + ")";
        // The stored-normal form is measured against the same glm run as the plain form.
        const std::string reference = std::string(pair.name) == "RayTriangleStoredNormal" ? "RayTriangle" : pair.name;
        reporter.PrintRatio(label.c_str(), std::string(pair.name) + "/engine", reference + "/" + pair.reference);
    }
    return 0;
}
