// The chunk tree's height and normal queries of one 33 x 33 node mesh (2,178 queries, as BuildNodeMesh makes
// them for a leaf of resolution 32), beside a bilinear lookup with glm::mix over a std::vector<float> of the same
// heights and a std::vector<glm::vec3> of the same normals at the same points.
#include <glm/glm.hpp>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Compares two ways of reading height and normal at the same 33 x 33 points of one terrain chunk.
// Scenario builds a 2 x 2 chunk terrain with random heights, asks its chunk tree for a node mesh,
// and copies the first chunk's samples into two flat vectors. The engine side then queries the
// tree, while the reference side interpolates in those vectors. Both sides add up all they read,
// so neither loop can be optimized away. The Kernel has to be initialized before Scenario is made,
// and main registers the pair only if isReady is set.
constexpr uint32_t kSide = 33;
constexpr float kChunk = 32.0f;

struct Scenario {
    Scenario() {
        std::minstd_rand random(777);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t column = 0; column < 2; ++column) {
                // Chunks lie side by side in x and z: row 1, column 0 covers x 0 to 32 and z 32 to
                // 64. The height range of 0 to 20 matches the random heights set below.
                const Box box(Vector3(column * kChunk, 0, row * kChunk), Vector3((column + 1) * kChunk, 20, (row + 1) * kChunk));
                TerrainChunk* chunk = TerrainTestChunks::AddChunk(terrain, box, kSide);
                // Leaving early keeps isReady false, which makes main exit before it registers the
                // pair.
                if (chunk == nullptr) return;
                // The object sits at the middle of its box in x and z but at height 0: column 1,
                // row 0 goes to (48, 0, 16).
                chunk->GetObject()->GetTransform().SetTranslation(
                    Vector3((column + 0.5f) * kChunk, 0.0f, (row + 0.5f) * kChunk), kGlobalSpace);
                TerrainChunkHeightGrid& grid = chunk->GetGeometry();
                // The 8-bit counters suffice because kSide is 33; a side above 255 would make
                // these loops endless.
                for (uint8_t j = 0; j < kSide; ++j) {
                    for (uint8_t i = 0; i < kSide; ++i) grid.SetSampleHeight(i, j, unit(random) * 20.0f);
                }
                // Normals depend on the heights, so they are computed once the whole grid is
                // filled.
                grid.RecomputeNormals(false);
            }
        }
        terrain.SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(2 * kChunk, 20, 2 * kChunk)));
        terrain.SetChunkGrid(2, 2);
        // The node mesh is asked for only if the tree was built, and isReady needs both to
        // succeed.
        isReady = terrain.GetChunkTree().Build(&terrain) && terrain.GetChunkTree().BuildNodeMesh(1);
        // The queries run from 0 to 32 in x and z, the box of the first chunk made, so the
        // reference needs just this one grid.
        const TerrainChunkHeightGrid& grid = terrain.GetChunk(0)->GetGeometry();
        for (const TerrainHeightSample& s : grid.GetSamples()) {
            heights.push_back(s.Height);
            // Normal components are stored as small integers; the factor maps 127 to 1.0 and -127
            // to -1.0.
            normals.push_back(glm::vec3(s.NormalX, s.NormalY, s.NormalZ) * (1.0f / 127.0f));
        }
    }

    Terrain terrain;
    bool isReady = false;
    // Both vectors follow the order of GetSamples, so one index finds the height and the normal of
    // the same sample.
    std::vector<float> heights;
    std::vector<glm::vec3> normals;
};

}  // namespace

int main(int argc, char** argv) {
    if (!Kernel::GetInstance()->Init(1)) return 1;
    auto scenario = std::make_shared<Scenario>();
    if (!scenario->isReady) return 1;
    PairedBench::Add(PairedBench::AtMost("terrain node mesh queries", "33 x 33 vertices, 2,178 queries",
                                         "glm::mix over std::vector<float>", 1.3),
                     [scenario] {
                         return PairedBench::MakeSides(
                             [scenario] {
                                 const TerrainChunkTree& tree = scenario->terrain.GetChunkTree();
                                 float sum = 0.0f;
                                 for (uint32_t m = 0; m < kSide; ++m) {
                                     for (uint32_t d = 0; d < kSide; ++d) {
                                         const float x = static_cast<float>(d);
                                         const float z = static_cast<float>(m);
                                         float height = 0.0f;
                                         Vector3 n;
                                         // One call yields both height and normal, so the 1,089
                                         // points count as 2,178 queries.
                                         tree.GetHeightAndNormalAt(x, z, false, height, n);
                                         sum += height + n.x + n.y + n.z;
                                     }
                                 }
                                 benchmark::DoNotOptimize(sum);
                             },
                             [scenario] {
                                 const float* h = scenario->heights.data();
                                 const glm::vec3* n = scenario->normals.data();
                                 const float last = static_cast<float>(kSide - 1);
                                 float sum = 0.0f;
                                 for (uint32_t m = 0; m < kSide; ++m) {
                                     for (uint32_t d = 0; d < kSide; ++d) {
                                         // m runs along z and gives i, while d runs along x and
                                         // gives j. Dividing by 32 and multiplying by 32 is exact
                                         // here, so m = 5 gives fi = 5, i0 = 5 and ti = 0.
                                         const float fi = std::min(last, static_cast<float>(m) / kChunk * last);
                                         const float fj = std::min(last, static_cast<float>(d) / kChunk * last);
                                         const uint32_t i0 = static_cast<uint32_t>(fi);
                                         const uint32_t j0 = static_cast<uint32_t>(fj);
                                         // At the far edge the neighbour is clamped to the sample
                                         // itself: i0 = 32 gives i1 = 32, not 33, which would run
                                         // into the next row.
                                         const uint32_t i1 = std::min(kSide - 1, i0 + 1);
                                         const uint32_t j1 = std::min(kSide - 1, j0 + 1);
                                         const float ti = fi - static_cast<float>(i0);
                                         const float tj = fj - static_cast<float>(j0);
                                         // j selects the row of 33 samples and i the place in it.
                                         // For d = 5 and m = 32, a and b are both 5 * 33 + 32 =
                                         // 197, and c and e are both 230.
                                         const size_t a = j0 * kSide + i0, b = j0 * kSide + i1;
                                         const size_t c = j1 * kSide + i0, e = j1 * kSide + i1;
                                         const float height = glm::mix(glm::mix(h[a], h[b], ti), glm::mix(h[c], h[e], ti), tj);
                                         const glm::vec3 normal =
                                             glm::mix(glm::mix(n[a], n[b], ti), glm::mix(n[c], n[e], ti), tj);
                                         sum += height + normal.x + normal.y + normal.z;
                                     }
                                 }
                                 benchmark::DoNotOptimize(sum);
                             });
                     });
    const int result = PairedBench::PairedMain(argc, argv);
    scenario.reset();
    Kernel::GetInstance()->Shutdown();
    return result;
}
