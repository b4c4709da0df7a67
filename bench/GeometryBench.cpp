// Geometry beside the same work done another way: the frustum box test and the segment/triangle test beside
// glm; the box tree's nearest-hit and any-hit queries beside brute force over 1k to 1M triangles, in a
// fixed world (denser as it grows) and at constant density (a world that grows with it), and the tree's
// build time per triangle beside that at 10k.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/BoxTree.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Goal;
using PairedBench::Comparison;

namespace {

constexpr int kBoxCount = 4096;
constexpr int kTrianglePairCount = 4096;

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

// The usual glm form: the corner farthest along each plane's normal decides.
int GlmIntersectsBox(const glm::vec4* planes, const glm::vec3& lo, const glm::vec3& hi) {
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        const glm::vec3 n(planes[i]);
        const glm::vec3 corner(n.x > 0 ? hi.x : lo.x, n.y > 0 ? hi.y : lo.y, n.z > 0 ? hi.z : lo.z);
        if (glm::dot(n, corner) + planes[i].w <= 0) return 0;
    }
    return 1;
}

// --- Segment/triangle test: each segment passes near its own triangle (about half hit) ---

struct TrianglePairs {
    std::vector<Ray> segments;
    std::vector<Vector3> vertices;  // three per segment
    std::vector<Vector3> normals;   // as a box tree stores them
    std::vector<glm::vec3> glmStarts, glmDirections, glmVertices;
    TrianglePairs() {
        for (int i = 0; i < kTrianglePairCount; ++i) {
            const Vector3 centre = UniformVector(-10, 10);
            for (int k = 0; k < 3; ++k) vertices.push_back(centre + UniformVector(-1, 1));
            const Vector3* v = &vertices[3 * i];
            normals.push_back(Normalized(Cross(Normalized(v[1] - v[0]), Normalized(v[2] - v[1]))));
            const Vector3 through = centre + UniformVector(-0.6f, 0.6f);
            const Vector3 direction = UniformVector(-1, 1);
            segments.push_back(Ray(through - direction * Uniform(0.5f, 2), through + direction * Uniform(0.5f, 2)));
            glmStarts.push_back(ToGlm(segments.back().start));
            glmDirections.push_back(ToGlm(segments.back().GetDirection()));
        }
        for (const Vector3& v : vertices) glmVertices.push_back(ToGlm(v));
    }
};

// glm's ray test with the segment as the ray's direction; the hit must lie within the segment.
int GlmHits(const TrianglePairs& pairs) {
    int hits = 0;
    glm::vec2 barycentric;
    float distance;
    for (int i = 0; i < kTrianglePairCount; ++i) {
        const glm::vec3* v = &pairs.glmVertices[3 * i];
        if (glm::intersectRayTriangle(pairs.glmStarts[i], pairs.glmDirections[i], v[0], v[1], v[2], barycentric,
                                      distance) &&
            distance >= 0 && distance <= 1) {
            ++hits;
        }
    }
    return hits;
}

// The engine's test over every pair; with storedNormal the form the box tree uses.
int EngineHits(const TrianglePairs& pairs, bool storedNormal) {
    int hits = 0;
    float squaredDistance;
    for (int i = 0; i < kTrianglePairCount; ++i) {
        const Vector3* v = &pairs.vertices[3 * i];
        const Ray& segment = pairs.segments[i];
        const bool hit = storedNormal ? segment.IntersectTriangleWithNormal(v[0], v[1], v[2], pairs.normals[i],
                                                                           &squaredDistance, false)
                                      : segment.IntersectTriangle(v[0], v[1], v[2], &squaredDistance, false);
        hits += hit ? 1 : 0;
    }
    return hits;
}

void AddShapePairs() {
    PairedBench::Add(Comparison("frustum box test", "4096 boxes", "glm"), [] {
        auto scene = std::make_shared<FrustumScene>();
        return PairedBench::MakeSides(
            [scene] {
                int visible = 0;
                for (const Box& box : scene->boxes) visible += scene->frustum.IntersectsBox(box);
                benchmark::DoNotOptimize(visible);
            },
            [scene] {
                int visible = 0;
                for (int i = 0; i < kBoxCount; ++i) {
                    visible += GlmIntersectsBox(scene->planes, scene->boxMin[i], scene->boxMax[i]);
                }
                benchmark::DoNotOptimize(visible);
            });
    });
    // The plain form, and the one the box tree uses, with the normal stored beside the triangle.
    for (const bool storedNormal : {false, true}) {
        const char* path = storedNormal ? "segment/triangle test, stored normal" : "segment/triangle test";
        PairedBench::Add(Comparison(path, "4096 pairs", "glm"), [storedNormal] {
            auto pairs = std::make_shared<TrianglePairs>();
            return PairedBench::MakeSides(
                [pairs, storedNormal] { benchmark::DoNotOptimize(EngineHits(*pairs, storedNormal)); },
                [pairs] { benchmark::DoNotOptimize(GlmHits(*pairs)); });
        });
    }
}

// --- Box tree ---

// Triangles of about 8 units scattered through a cube. In the fixed world the cube's half-size is 500
// whatever the count; at constant density it holds 100k triangles per 1000^3 units.
enum class World { kFixed, kConstantDensity };

const char* WorldName(World world) { return world == World::kFixed ? "fixed world" : "constant density"; }

float HalfSize(World world, uint32_t triangleCount) {
    return world == World::kFixed ? 500.0f : 500.0f * std::cbrt(static_cast<float>(triangleCount) / 100000.0f);
}

std::shared_ptr<Array<Vector3>> MakeTriangles(World world, uint32_t triangleCount) {
    std::mt19937 random(triangleCount);
    const float half = HalfSize(world, triangleCount);
    std::uniform_real_distribution<float> position(-half, half), offset(-4.0f, 4.0f);
    auto vertices = std::make_shared<Array<Vector3>>();
    vertices->Grow(3 * triangleCount);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const Vector3 centre(position(random), position(random), position(random));
        for (int k = 0; k < 3; ++k) vertices->Add(centre + Vector3(offset(random), offset(random), offset(random)));
    }
    return vertices;
}

// Segments of length 150 from points of the world in random directions.
std::shared_ptr<std::vector<Ray>> MakeSegments(World world, uint32_t triangleCount, int count) {
    std::mt19937 random(7 + triangleCount);
    const float half = HalfSize(world, triangleCount);
    std::uniform_real_distribution<float> position(-half, half), direction(-1.0f, 1.0f);
    auto segments = std::make_shared<std::vector<Ray>>();
    while (static_cast<int>(segments->size()) < count) {
        const Vector3 d(direction(random), direction(random), direction(random));
        if (d.GetSquaredLength() < 0.01f || d.GetSquaredLength() > 1.0f) continue;
        const Vector3 start(position(random), position(random), position(random));
        segments->push_back(Ray(start, start + Normalized(d) * 150.0f));
    }
    return segments;
}

struct TreeScene {
    BoxTree tree;
    std::shared_ptr<std::vector<Ray>> segments;
};

std::string Triangles(uint32_t count) {
    return count >= 1000000 ? std::to_string(count / 1000000) + "M triangles"
                            : std::to_string(count / 1000) + "k triangles";
}

// A query pair: the tree's speed-up over testing the triangles one by one.
Comparison QueryComparison(const char* query, World world, uint32_t count, Goal goal, double budgetSeconds) {
    Comparison comparison(std::string("box tree ") + query + ", " + WorldName(world), Triangles(count),
                          "brute force (speed-up)", goal, 20);
    comparison.inverted = true;
    comparison.batchSeconds = 0.01;
    comparison.budgetSeconds = budgetSeconds;
    comparison.minRounds = 5;
    return comparison;
}

// The tree over the world's triangles and 16 segments of it.
std::shared_ptr<TreeScene> MakeScene(World world, uint32_t count) {
    auto scene = std::make_shared<TreeScene>();
    scene->tree.Build(*MakeTriangles(world, count), 32);
    scene->segments = MakeSegments(world, count, 16);
    return scene;
}

// The nearest hit of every segment by the tree, beside testing every triangle.
void AddNearest(World world, uint32_t count) {
    const Goal goal = count >= 10000 ? Goal::kAtLeast : Goal::kNone;
    PairedBench::Add(QueryComparison("nearest hit", world, count, goal, 3.0), [world, count] {
        auto scene = MakeScene(world, count);
        return PairedBench::MakeSides(
            [scene] {
                int hits = 0;
                float squaredDistance;
                Vector3 normal;
                for (const Ray& ray : *scene->segments) {
                    hits += scene->tree.FindNearestHit(ray, false, &squaredDistance, &normal);
                }
                benchmark::DoNotOptimize(hits);
            },
            [scene] {
                const uint32_t triangles = scene->tree.GetTriangleCount();
                int hits = 0;
                for (const Ray& ray : *scene->segments) {
                    float best = kLargestFloat;
                    int32_t bestTriangle = -1;
                    for (uint32_t i = 0; i < triangles; ++i) {
                        const BoxTree::Triangle& t = scene->tree.GetTriangle(i);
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
            });
    });
}

// Whether each segment hits anything, beside testing triangles until the first hit.
void AddAny(World world, uint32_t count) {
    PairedBench::Add(QueryComparison("any hit", world, count, Goal::kNone, 2.0), [world, count] {
        auto scene = MakeScene(world, count);
        return PairedBench::MakeSides(
            [scene] {
                int hits = 0;
                for (const Ray& ray : *scene->segments) hits += scene->tree.IntersectRay(ray, false);
                benchmark::DoNotOptimize(hits);
            },
            [scene] {
                const uint32_t triangles = scene->tree.GetTriangleCount();
                int hits = 0;
                for (const Ray& ray : *scene->segments) {
                    for (uint32_t i = 0; i < triangles; ++i) {
                        const BoxTree::Triangle& t = scene->tree.GetTriangle(i);
                        if (ray.IntersectsTriangleWithNormal(t.a, t.b, t.c, t.normal, false)) {
                            ++hits;
                            break;
                        }
                    }
                }
                benchmark::DoNotOptimize(hits);
            });
    });
}

// Build time per triangle at `count` beside that at 10k.
void AddBuild(World world, uint32_t count) {
    const Goal goal = count == 1000000 ? Goal::kAtMost : Goal::kNone;
    Comparison comparison(std::string("box tree build, time per triangle, ") + WorldName(world), Triangles(count),
              "10k triangles", goal, 2.0);
    comparison.scale = 10000.0 / count;
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 6.0;
    comparison.minRounds = 5;
    PairedBench::Add(comparison, [world, count] {
        auto large = MakeTriangles(world, count);
        auto small = MakeTriangles(world, 10000);
        return PairedBench::MakeSides(
            [large] {
                BoxTree tree;
                tree.Build(*large, 32);
                benchmark::DoNotOptimize(tree.GetNodeCount());
            },
            [small] {
                BoxTree tree;
                tree.Build(*small, 32);
                benchmark::DoNotOptimize(tree.GetNodeCount());
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddShapePairs();
    for (World world : {World::kFixed, World::kConstantDensity}) {
        for (uint32_t count : {1000u, 10000u, 100000u, 1000000u}) AddNearest(world, count);
        for (uint32_t count : {1000u, 10000u, 100000u, 1000000u}) AddAny(world, count);
        for (uint32_t count : {100000u, 1000000u}) AddBuild(world, count);
    }
    return PairedBench::PairedMain(argc, argv);
}
