// Interpolated height and normal queries on a 33 x 33 chunk height grid, beside a bilinear lookup with
// glm::mix over a std::vector<float> of heights and a std::vector<glm::vec3> of the same normals, at the same
// 1,024 positions. And one frame of the terrain's update over 64 chunks holding 100,000 vegetation instances
// (visible chunks farthest first, distance tests, frustum planes, fades, the instances' matrices), beside the
// same selection over std::vector with glm matrices and std::sort.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// 33 samples a side make 32 cells, so the last index is 32, the value Locate scales a query by.
// The side has to fit a uint8_t, because the fill loop casts its indices to that type.
constexpr uint32_t kSide = 33;
constexpr uint32_t kQueries = 1024;

// The input of both sides of the query benchmark. The heights and normals are copied out of the
// finished grid, so the reference interpolates the engine's own samples, and the fixed seed
// repeats them from run to run.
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
        // Has to follow the last SetSampleHeight and come before the copy below, or the copied
        // normals would not belong to the copied heights. That copy also relies on GetSamples
        // running through i fastest, since Locate indexes it as j * kSide + i.
        grid.RecomputeNormals(false);
        for (const TerrainHeightSample& s : grid.GetSamples()) {
            heights.push_back(s.Height);
            // Scales a stored component of 127 to 1.0.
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
    // Sample indices of the corners (i0, j0), (i1, j0), (i0, j1) and (i1, j1); ti weighs towards
    // i1 and tj towards j1.
    size_t a, b, c, d;
    float ti, tj;
};

// Maps a query in 0..1 to its cell. For q = (0.51, 0.25), x is 16.32 and y is 8, so the corners
// are 8 * 33 + 16 = 280, 281, 313 and 314, with ti about 0.32 and tj 0.
inline Cell Locate(glm::vec2 q) {
    const float last = static_cast<float>(kSide - 1);
    const float x = std::min(last, std::max(0.0f, q.x * last));
    const float y = std::min(last, std::max(0.0f, q.y * last));
    const uint32_t i0 = static_cast<uint32_t>(x);
    const uint32_t j0 = static_cast<uint32_t>(y);
    // On the far edge (q.x = 1) i0 is already 32, and without the clamp i1 would reach into the
    // next row or past the array. Both corners are then the same sample, so the weight of 1 chosen
    // below changes nothing.
    const uint32_t i1 = std::min(kSide - 1, i0 + 1);
    const uint32_t j1 = std::min(kSide - 1, j0 + 1);
    return Cell{j0 * kSide + i0, j0 * kSide + i1, j1 * kSide + i0, j1 * kSide + i1,
                i1 == i0 ? 1.0f : x - static_cast<float>(i0), j1 == j0 ? 1.0f : y - static_cast<float>(j0)};
}


// --- One frame of the terrain's update ---

constexpr uint32_t kGrid = 8;
// 8 x 8 chunks of 32 units cover 0..256 in x and z, which puts the camera at (128, 128) in the
// middle.
constexpr float kChunkSize = 32.0f;
constexpr uint32_t kInstances = 100000;
constexpr float kReach = 100.0f;

// The reference's copy of a chunk: its place, box and instances (already farthest first, as the engine keeps
// them while the camera stands still).
struct RefChunk {
    glm::vec3 place;
    glm::vec3 min, max;
    std::vector<TerrainVegetationInstance> instances;
};
// distance2 is the squared distance from the eye to the chunk's place. inside means the whole box
// passed every plane, which spares its instances their own plane tests.
struct RefVisible {
    float distance2;
    bool inside;
    uint32_t chunk;
};
struct RefInstance {
    glm::mat4 transform;
    uint32_t colour;
};

struct UpdateData {
    Terrain terrain;
    Object* camera = nullptr;
    Array<Object*> cameras;
    std::vector<RefChunk> chunks;
    // xyz holds the normal and w the plane's d; a point p is on the inner side when dot(n, p) + w
    // is above 0.
    glm::vec4 planes[6];
    std::vector<RefVisible> visible;
    std::vector<RefInstance> selected;

    UpdateData() {
        uint32_t layer = 0;
        terrain.AddVegetationLayer(layer);
        TerrainVegetationLayer* vegetation = terrain.GetVegetationLayer(layer);
        vegetation->Kind = TerrainVegetationLayer::kKindSprites;
        vegetation->VisibleDistance = kReach;
        // Reference() has this size written into it as numbers: the 1 + 4 under the root of its
        // margin and the factor 2 on the y axis. Change them together, or the two selections drift
        // apart.
        vegetation->Size = Vector2(1.0f, 2.0f);
        for (uint32_t c = 0; c < kGrid * kGrid; ++c) {
            // Chunk c lies in column c % 8 and row c / 8: c = 10 starts at x = 64, z = 32 and has
            // its place at (80, 0, 48).
            const float x0 = (c % kGrid) * kChunkSize;
            const float z0 = (c / kGrid) * kChunkSize;
            TerrainChunk* chunk =
                TerrainTestChunks::AddChunk(terrain, Box(Vector3(x0, 0.0f, z0), Vector3(x0 + kChunkSize, 4.0f, z0 + kChunkSize)), 2);
            const Vector3 place(x0 + 0.5f * kChunkSize, 0.0f, z0 + 0.5f * kChunkSize);
            chunk->GetObject()->GetTransform().SetTranslation(place, kGlobalSpace);
            chunk->GetVegetationInfos().AddEmpty(layer);
            chunks.push_back(RefChunk{glm::vec3(place.x, place.y, place.z), glm::vec3(x0, 0.0f, z0),
                                      glm::vec3(x0 + kChunkSize, 4.0f, z0 + kChunkSize), {}});
        }
        std::minstd_rand random(99);
        std::uniform_real_distribution<float> offset(-0.5f * kChunkSize, 0.5f * kChunkSize);
        for (uint32_t i = 0; i < kInstances; ++i) {
            // Positions are relative to the chunk's place and reach at most half a chunk from it,
            // so they stay within the box. The basis is the identity times 127. The low byte of
            // the colour carries the size: 0xC0 with six random bits gives 192 to 255, about 0.75
            // to full size.
            TerrainVegetationInstance instance{Vector3(offset(random), 0.0f, offset(random)),
                                               {127, 0, 0, 0, 127, 0, 0, 0, 127},
                                               0x40A040C0u | static_cast<uint32_t>(random() & 0x3Fu),
                                               0.0f};
            // Dealt out in turn: 100,000 over 64 chunks leaves 1,563 instances in each of the
            // first 32 and 1,562 in the rest.
            terrain.GetChunk(i % (kGrid * kGrid))->GetVegetationInfos().GetValueAt(0).Instances.Add(instance);
        }
        terrain.UpdateBounds();
        camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeCamera, 0);
        // Reference() repeats this point as its eye, so both have to move together.
        camera->GetTransform().SetTranslation(Vector3(128.0f, 3.0f, 128.0f), kGlobalSpace);
        camera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
        camera->GetCameraAttributes()->OnTransformChanged();
        cameras.Add(camera);
        // A first frame orders every chunk's instances for the camera; the reference takes them in that order.
        terrain.Update(cameras);
        for (uint32_t c = 0; c < kGrid * kGrid; ++c) {
            for (const TerrainVegetationInstance& instance :
                 terrain.GetChunk(c)->GetVegetationInfos().GetValueAt(0).Instances) {
                chunks[c].instances.push_back(instance);
            }
        }
        // Copied once, which holds only while the camera stays put; moving it would leave these
        // planes and the copied instance order stale.
        const Frustum& frustum = camera->GetCameraAttributes()->GetFrustum();
        for (int p = 0; p < 6; ++p) {
            const Plane& plane = frustum.planes[p];
            planes[p] = glm::vec4(plane.normal.x, plane.normal.y, plane.normal.z, plane.d);
        }
        // Room for the largest possible result, so the reference's vectors never reallocate during
        // the measured calls.
        visible.reserve(kGrid * kGrid);
        selected.reserve(kInstances);
        // Both sides select the same instances.
        const size_t engine = terrain.GetVegetationLayer(0)->VisibleInstances.GetCount();
        const size_t reference = Reference();
        std::printf("Terrain::Update selects %zu instances, the reference %zu\n", engine, reference);
        // Unequal counts would mean the sides do different work, and a count of zero that nothing
        // is measured, so the program stops instead of reporting a ratio.
        if (engine != reference || engine == 0) std::abort();
    }
    ~UpdateData() { camera->Release(); }

    // 0 outside, 1 crossing, 2 inside, as the engine's frustum answers.
    int Classify(const RefChunk& chunk) const {
        bool crossing = false;
        // For each plane, far is the box corner furthest along the normal and near the one
        // opposite. With n = (1, 0, 0), w = -10 and a box from x = 0 to 32, far gives 22 and near
        // -10, so the box crosses. A far corner behind one plane settles the answer at once, while
        // a crossing has to wait, as a later plane may still reject the box.
        for (const glm::vec4& p : planes) {
            const glm::vec3 n(p);
            const glm::vec3 far(n.x >= 0 ? chunk.max.x : chunk.min.x, n.y >= 0 ? chunk.max.y : chunk.min.y,
                                n.z >= 0 ? chunk.max.z : chunk.min.z);
            const glm::vec3 near(n.x >= 0 ? chunk.min.x : chunk.max.x, n.y >= 0 ? chunk.min.y : chunk.max.y,
                                 n.z >= 0 ? chunk.min.z : chunk.max.z);
            if (glm::dot(n, far) + p.w <= 0.0f) return 0;
            if (glm::dot(n, near) + p.w <= 0.0f) crossing = true;
        }
        return crossing ? 1 : 2;
    }

    // Rebuilds visible and selected from scratch on every call; clear() keeps their capacity.
    size_t Reference() {
        const glm::vec3 eye(128.0f, 3.0f, 128.0f);
        const float reach2 = kReach * kReach;
        // Fading begins at half the squared reach, 5,000, which is a distance of about 70.7 and
        // not half of the reach.
        const float fadeStart = reach2 * 0.5f;
        const float fadeScale = 1.0f / fadeStart;
        // Twice the diagonal of a 1 x 2 sprite, about 4.47: an instance is dropped only when its
        // position lies further than this behind a plane, so one whose sprite may still reach into
        // view is kept.
        const float margin = 2.0f * std::sqrt(1.0f + 4.0f);
        visible.clear();
        for (uint32_t c = 0; c < chunks.size(); ++c) {
            const int kind = Classify(chunks[c]);
            if (kind == 0) continue;
            const glm::vec3 d = eye - chunks[c].place;
            visible.push_back(RefVisible{glm::dot(d, d), kind == 2, c});
        }
        // Chunks placed symmetrically around the camera tie, such as the four corner ones, and
        // std::sort leaves their order open. The number selected does not depend on it.
        std::sort(visible.begin(), visible.end(),
                  [](const RefVisible& a, const RefVisible& b) { return a.distance2 > b.distance2; });
        selected.clear();
        for (const RefVisible& v : visible) {
            const RefChunk& chunk = chunks[v.chunk];
            // A lower bound on the distance to the chunk's instances: the distance to its place
            // less half the box diagonal, about 22.7. A corner chunk at about 158.4 has a gap of
            // 135.7 and is skipped without looking at its instances.
            const float gap = std::max(0.0f, glm::length(eye - chunk.place) - 0.5f * glm::length(chunk.max - chunk.min));
            if (gap > kReach) continue;
            for (const TerrainVegetationInstance& instance : chunk.instances) {
                const glm::vec3 q = chunk.place + glm::vec3(instance.Position.x, instance.Position.y, instance.Position.z);
                const glm::vec3 d = eye - q;
                const float q2 = glm::dot(d, d);
                if (q2 > reach2) continue;
                if (!v.inside) {
                    bool outside = false;
                    for (const glm::vec4& p : planes) outside = outside || glm::dot(glm::vec3(p), q) + p.w < -margin;
                    if (outside) continue;
                }
                // The two factors are about 1/255 and 1/127: the first turns the low colour byte
                // into a size of 0..1, the second undoes the basis scale of 127. A byte of 192
                // gives axes about 0.75 long, before y is doubled for the sprite's height.
                const float s = static_cast<float>(instance.Color & 0xFFu) * 0.003921569f * 0.007874016f;
                const glm::vec3 x = glm::vec3(instance.Basis[0], instance.Basis[1], instance.Basis[2]) * s;
                const glm::vec3 y = glm::vec3(instance.Basis[3], instance.Basis[4], instance.Basis[5]) * (s * 2.0f);
                const glm::vec3 z = glm::vec3(instance.Basis[6], instance.Basis[7], instance.Basis[8]) * s;
                uint32_t alpha = 255;
                if (q2 > fadeStart) {
                    // At q2 = 7,500 the fade is 1 - 2,500 / 5,000 = 0.5, so alpha is 127; at the
                    // full reach it is 0.
                    alpha = static_cast<uint32_t>(glm::clamp((1.0f - (q2 - fadeStart) * fadeScale) * 255.0f, 0.0f, 255.0f));
                }
                // The axes and the world position become the matrix columns. The low colour byte,
                // already used up as the size, is replaced by alpha: 0x40A040FF with alpha 127
                // becomes 0x40A0407F.
                selected.push_back(RefInstance{glm::mat4(glm::vec4(x, 0.0f), glm::vec4(y, 0.0f), glm::vec4(z, 0.0f),
                                                         glm::vec4(q, 1.0f)),
                                               (instance.Color & ~0xFFu) | alpha});
            }
        }
        return selected.size();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the benchmarks run, since UpdateData creates its camera through the
    // kernel's object factory.
    if (!Kernel::GetInstance()->Init(1)) return 1;
    PairedBench::Add(PairedBench::AtMost("terrain height and normal query", "33 x 33 grid, 1,024 positions",
                                         "glm::mix over std::vector<float>", 1.3),
                     [] {
                         auto data = std::make_shared<Data>();
                         return PairedBench::MakeSides(
                             [data] {
                                 // One call answers all 1,024 queries. Every result goes into the
                                 // sum, which DoNotOptimize keeps alive, so the compiler cannot
                                 // drop the lookups.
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
                                     // Blends along i in both rows first, then between the rows
                                     // along j.
                                     const float height =
                                         glm::mix(glm::mix(h[c.a], h[c.b], c.ti), glm::mix(h[c.c], h[c.d], c.ti), c.tj);
                                     glm::vec3 normal =
                                         glm::mix(glm::mix(n[c.a], n[c.b], c.ti), glm::mix(n[c.c], n[c.d], c.ti), c.tj);
                                     const float length2 = glm::dot(normal, normal);
                                     // A blend of differing unit normals is shorter than 1 and
                                     // needs rescaling; one of nearly zero length becomes the zero
                                     // vector instead of being divided by almost nothing.
                                     normal = length2 > 1e-10f ? normal / std::sqrt(length2) : glm::vec3(0.0f);
                                     sum += height + normal.x + normal.y + normal.z;
                                 }
                                 benchmark::DoNotOptimize(sum);
                             });
                     });
    PairedBench::Add(PairedBench::AtMost("Terrain::Update", "64 chunks, 100,000 vegetation instances",
                                         "glm matrices over std::vector, std::sort", 1.2),
                     [] {
                         // The constructor fills the terrain, runs the first frame and compares
                         // the counts, all before either side's function exists. Both functions
                         // share the object, which keeps the camera alive until the last of them
                         // is gone.
                         auto data = std::make_shared<UpdateData>();
                         return PairedBench::MakeSides(
                             [data] {
                                 data->terrain.Update(data->cameras);
                                 benchmark::DoNotOptimize(
                                     data->terrain.GetVegetationLayer(0)->VisibleInstances.GetCount());
                             },
                             [data] { benchmark::DoNotOptimize(data->Reference()); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
