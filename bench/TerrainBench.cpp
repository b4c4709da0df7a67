// Interpolated height and normal queries on a 33 x 33 chunk height grid, beside a bilinear lookup with
// glm::mix over a std::vector<float> of heights and a std::vector<glm::vec3> of the same normals, at the same
// 1,024 positions.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kSide = 33;
constexpr uint32_t kQueries = 1024;

struct Data {
    Data() {
        grid.Resize(kSide);
        std::minstd_rand random(12345);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t j = 0; j < kSide; ++j) {
            for (uint32_t i = 0; i < kSide; ++i) {
                grid.SetSampleHeight(static_cast<uint8_t>(i), static_cast<uint8_t>(j), unit(random) * 20.0f);
            }
        }
        grid.RecomputeNormals(false);
        for (const TerrainHeightSample& s : grid.GetSamples()) {
            heights.push_back(s.Height);
            normals.push_back(glm::vec3(s.NormalX, s.NormalY, s.NormalZ) * (1.0f / 127.0f));
        }
        for (uint32_t k = 0; k < kQueries; ++k) {
            queries.push_back(glm::vec2(unit(random), unit(random)));
        }
    }

    TerrainChunkHeightGrid grid;
    std::vector<float> heights;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> queries;
};

// The reference's cell: the same clamped indices and weights.
struct Cell {
    size_t a, b, c, d;
    float ti, tj;
};

inline Cell Locate(glm::vec2 q) {
    const float last = static_cast<float>(kSide - 1);
    const float x = std::min(last, std::max(0.0f, q.x * last));
    const float y = std::min(last, std::max(0.0f, q.y * last));
    const uint32_t i0 = static_cast<uint32_t>(x);
    const uint32_t j0 = static_cast<uint32_t>(y);
    const uint32_t i1 = std::min(kSide - 1, i0 + 1);
    const uint32_t j1 = std::min(kSide - 1, j0 + 1);
    return Cell{j0 * kSide + i0, j0 * kSide + i1, j1 * kSide + i0, j1 * kSide + i1,
                i1 == i0 ? 1.0f : x - static_cast<float>(i0), j1 == j0 ? 1.0f : y - static_cast<float>(j0)};
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("terrain height and normal query", "33 x 33 grid, 1,024 positions",
                                         "glm::mix over std::vector<float>", 1.3),
                     [] {
                         auto data = std::make_shared<Data>();
                         return PairedBench::MakeSides(
                             [data] {
                                 float sum = 0.0f;
                                 for (const glm::vec2& q : data->queries) {
                                     const Vector3 n = data->grid.GetNormalAt(q.x, q.y);
                                     sum += data->grid.GetHeightAt(q.x, q.y) + n.x + n.y + n.z;
                                 }
                                 benchmark::DoNotOptimize(sum);
                             },
                             [data] {
                                 float sum = 0.0f;
                                 const float* h = data->heights.data();
                                 const glm::vec3* n = data->normals.data();
                                 for (const glm::vec2& q : data->queries) {
                                     const Cell c = Locate(q);
                                     const float height =
                                         glm::mix(glm::mix(h[c.a], h[c.b], c.ti), glm::mix(h[c.c], h[c.d], c.ti), c.tj);
                                     glm::vec3 normal =
                                         glm::mix(glm::mix(n[c.a], n[c.b], c.ti), glm::mix(n[c.c], n[c.d], c.ti), c.tj);
                                     const float length2 = glm::dot(normal, normal);
                                     normal = length2 > 1e-10f ? normal / std::sqrt(length2) : glm::vec3(0.0f);
                                     sum += height + normal.x + normal.y + normal.z;
                                 }
                                 benchmark::DoNotOptimize(sum);
                             });
                     });
    return PairedBench::PairedMain(argc, argv);
}
