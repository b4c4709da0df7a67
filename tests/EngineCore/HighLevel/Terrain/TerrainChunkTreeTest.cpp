// The terrain chunk tree: the quadtree built over chunk grids, its stored section (round trip, old versions,
// damaged sections rebuilt), height queries on chunks of fractional size, sectors, node meshes with skirts and
// their ring, and the per-frame cut with borrowed textures and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace TerrainChunkTreeTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using ResourceTestSupport::LogRecorder;

namespace {

using Node = TerrainChunkTree::Node;

// The stored form of a name is a 32-bit byte count followed by the characters with no terminator,
// so "x" takes five bytes. It returns the same buffer, so calls can be chained.
Bytes& Name(Bytes& bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

class TerrainChunkTreeTest : public ::testing::Test {
protected:
    // The kernel comes up before the terrain is made, and TearDown takes them down in the opposite
    // order, so the terrain's chunks and objects are destroyed while the kernel is still running.
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        terrain.reset(new Terrain());
    }
    void TearDown() override {
        terrain.reset();
        Kernel::GetInstance()->Shutdown();
    }

    // countX x countZ chunks of edge `size` from the origin, n x n samples each, chunk c named "c<c>".
    void MakeGrid(uint16_t countX, uint16_t countZ, float size, uint8_t n = 2) {
        // Rows are the outer loop, so chunks are added in index order: chunk = column + row *
        // countX. The file names set below and the index arithmetic in the tests rely on that
        // order.
        for (uint32_t row = 0; row < countZ; ++row) {
            for (uint32_t column = 0; column < countX; ++column) {
                const Box box(Vector3(column * size, 0.0f, row * size),
                              Vector3((column + 1) * size, 0.0f, (row + 1) * size));
                TerrainChunk* chunk = TerrainTestChunks::AddChunk(*terrain, box, n);
                // A fatal assertion in a helper returns from the helper alone; the test that
                // called MakeGrid carries on with whatever chunks were added.
                ASSERT_NE(chunk, nullptr);
                // The object stands at the centre of its chunk, half an edge in from each side:
                // with size 8, chunk 0 is placed at (4, 0, 4).
                chunk->GetObject()->GetTransform().SetTranslation(
                    Vector3((column + 0.5f) * size, 0.0f, (row + 0.5f) * size), kGlobalSpace);
                chunk->SetFileName0(String(("c" + std::to_string(column + row * countX)).c_str()));
            }
        }
        // The box is flat, with minimum and maximum height both 0. A test that depends on the
        // terrain's lowest point or on a shifted origin sets its own box afterwards and then
        // builds.
        terrain->SetBoundingBox(Box(Vector3(0, 0, 0), Vector3(countX * size, 0.0f, countZ * size)));
        terrain->SetChunkGrid(countX, countZ);
    }
    // The tree belongs to the terrain, so it is fetched anew on each call; a reference kept across
    // terrain.reset would dangle.
    TerrainChunkTree& Tree() { return terrain->GetChunkTree(); }

    std::string Saved() {
        return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(Tree().Save(file)); });
    }
    // Loads into the current terrain's tree, replacing the nodes it had. The version decides how
    // the bytes are laid out, and the call is expected to succeed.
    void Load(const std::string& bytes, uint8_t version) {
        AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(Tree().Load(file, version, terrain.get())); });
    }
    // Every chunk column and row covered by the subtree's leaves.
    void Leaves(uint32_t index, std::vector<int32_t>& chunks) {
        // Walks depth first and appends to the list without clearing it. An interior node must
        // have four valid children here, since a child of -1 would turn into a huge index in the
        // cast.
        const Node& node = Tree().GetNode(index);
        if (node.IsLeaf()) {
            chunks.push_back(node.ChunkIndex);
            return;
        }
        for (int32_t child : node.Children) Leaves(static_cast<uint32_t>(child), chunks);
    }

    std::unique_ptr<Terrain> terrain;
};

// Builds grids of several shapes and checks node counts, links, depths and coverage. The grid is
// cut into square blocks as wide as its shorter side, with one root for each block.
TEST_F(TerrainChunkTreeTest, BuildCoversTheGridWithSquareRoots) {
    struct Case {
        uint16_t countX, countZ;
        uint32_t roots, nodes, levels;
    };
    // The counts follow from halving each block: 4 x 4 gives 16 + 4 + 1 = 21 nodes on 3 levels, 8
    // x 4 gives two such trees, 42 nodes, and 2 x 8 gives four 2 x 2 trees of 5 nodes each. A
    // single chunk is a root and a leaf at once.
    for (const Case& c : {Case{4, 4, 1, 21, 3}, Case{8, 4, 2, 42, 3}, Case{2, 8, 4, 20, 2}, Case{1, 1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.countX) + " x " + std::to_string(c.countZ));
        terrain.reset(new Terrain());
        MakeGrid(c.countX, c.countZ, 8.0f);
        // Recording starts after the grid is made, so the log checked below covers Build, whose
        // last line must be the summary.
        LogRecorder log;
        ASSERT_TRUE(Tree().Build(terrain.get()));
        EXPECT_EQ(Tree().GetRootNodes().GetCount(), c.roots);
        EXPECT_EQ(Tree().GetNodeCount(), c.nodes);
        EXPECT_EQ(Tree().GetLevelCount(), c.levels);
        const std::string line = "Terrain quadtree built : " + std::to_string(c.nodes) +
                                 " nodes (total depth : " + std::to_string(c.levels) + ")";
        ASSERT_FALSE(log.Get().empty());
        EXPECT_EQ(log.Get().back().text, line);
        for (uint32_t i = 0; i < Tree().GetNodeCount(); ++i) {
            const Node& node = Tree().GetNode(i);
            // A freshly built node carries the mesh-dirty flag and no other, whether it is a leaf
            // or not.
            EXPECT_EQ(node.Flags, TerrainChunkTree::kFlagMeshDirty);
            if (node.IsLeaf()) {
                EXPECT_EQ(node.Depth, 0);
                EXPECT_EQ(node.Object, terrain->GetChunk(node.ChunkIndex)->GetObject());
                continue;
            }
            // Depth counts upwards from the leaves at 0, so the root of a 4 x 4 block has depth 2.
            // Comparing with the first child is enough to pin the value.
            EXPECT_EQ(node.Depth, Tree().GetNode(node.Children[0]).Depth + 1);
            for (int32_t child : node.Children) {
                // Parents are stored before their children, so a child's index is always the
                // larger one, and following child links cannot run in a circle.
                EXPECT_GT(child, static_cast<int32_t>(i));
                EXPECT_EQ(Tree().GetNode(child).Parent, static_cast<int32_t>(i));
            }
        }
        // Each root covers its own square block; together they cover every chunk once.
        std::multiset<int32_t> all;
        for (uint32_t r = 0; r < c.roots; ++r) {
            std::vector<int32_t> chunks;
            Leaves(Tree().GetRootNodes()[r], chunks);
            for (int32_t chunk : chunks) {
                const int32_t column = chunk % c.countX;
                const int32_t row = chunk / c.countX;
                // m is the edge of a root's block, and roots are numbered along the longer side.
                // In the 8 x 4 grid m is 4, so a chunk in column 5 belongs to root 5 / 4 = 1.
                const int32_t m = std::min(c.countX, c.countZ);
                if (c.countX >= c.countZ) {
                    EXPECT_EQ(column / m, static_cast<int32_t>(r));
                } else {
                    EXPECT_EQ(row / m, static_cast<int32_t>(r));
                }
                all.insert(chunk);
            }
        }
        // The multiset keeps repeats. The right total here, together with no repeats in the next
        // check, means that no chunk is missing or covered twice.
        EXPECT_EQ(all.size(), static_cast<size_t>(c.countX) * c.countZ);
        EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()).size(), all.size());
    }
    // A terrain without chunks and a null terrain are both refused, and the tree stays empty.
    terrain.reset(new Terrain());
    EXPECT_FALSE(Tree().Build(terrain.get()));
    EXPECT_FALSE(Tree().Build(nullptr));
    EXPECT_EQ(Tree().GetNodeCount(), 0u);
}

// Saves a built tree, loads it back into the same tree and compares node by node, then reads a
// hand-written section of version 17, which stores two texture names for a node instead of three.
TEST_F(TerrainChunkTreeTest, SavedTreesLoadBackAndOldVersionsKeepTwoNames) {
    MakeGrid(4, 4, 8.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    // Node 1 is the one given names and flags of its own, so that the comparison after loading has
    // something other than default values to find.
    Node& first = Tree().GetNode(1);
    first.TextureNames[0] = String("a");
    first.TextureNames[1] = String("b");
    first.TextureNames[2] = String("c");
    // Of these bits, 0x20 is expected back after loading and the three in 0x1C are not; the check
    // below looks for 0x22 on this node and 0x02 on the rest.
    first.Flags = 0x1C | 0x20;
    struct Copy {
        int32_t parent, chunk;
        int32_t children[4];
        Box bounds;
        // The names are copied into std::string because Load replaces the nodes, and pointers into
        // their old buffers would no longer hold.
        std::string names[3];
    };
    std::vector<Copy> before;
    const std::string bytes = Saved();
    for (uint32_t i = 0; i < Tree().GetNodeCount(); ++i) {
        const Node& n = Tree().GetNode(i);
        before.push_back({n.Parent, n.ChunkIndex, {n.Children[0], n.Children[1], n.Children[2], n.Children[3]},
                          n.Bounds, {n.TextureNames[0].GetBuffer(), n.TextureNames[1].GetBuffer(),
                                     n.TextureNames[2].GetBuffer()}});
    }

    LogRecorder log;
    Load(bytes, Terrain::kSectionVersion);
    // No warning means the section was really read; a rebuild from the chunks would also give 21
    // nodes but logs one.
    EXPECT_TRUE(log.Warnings().empty());
    ASSERT_EQ(Tree().GetNodeCount(), 21u);
    EXPECT_EQ(Tree().GetLevelCount(), 3);
    for (uint32_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const Node& n = Tree().GetNode(i);
        EXPECT_EQ(n.Parent, before[i].parent);
        EXPECT_EQ(n.ChunkIndex, before[i].chunk);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(n.Children[k], before[i].children[k]);
        EXPECT_EQ(n.Bounds.min, before[i].bounds.min);
        EXPECT_EQ(n.Bounds.max, before[i].bounds.max);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(n.TextureNames[k].GetBuffer(), before[i].names[k]);
        // The root is left out because loading builds its mesh, which changes its flags. The mask
        // 0xFE leaves the lowest bit out of the comparison.
        if (i > 0) {
            EXPECT_EQ(n.Flags & 0xFE, i == 1 ? 0x22u : 0x02u);
        }
    }
    // The root built its mesh on loading.
    EXPECT_EQ(Tree().GetNode(0).Flags & TerrainChunkTree::kFlagMeshDirty, 0u);

    // Version 17: a root over a 2 x 2 grid with two names.
    terrain.reset(new Terrain());
    MakeGrid(2, 2, 8.0f);
    Bytes old;
    // The header ends with the node count, 5: one root and four leaves.
    old.U16(1).U16(0).U16(5);
    // The root has no parent and no chunk, both written as 0xFFFFFFFF, which reads back as -1. Its
    // bounds follow as minimum and maximum, then the names and the four children.
    old.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0);
    old.F32(0).F32(0).F32(0).F32(16).F32(0).F32(16);
    Name(old, "x");
    Name(old, "y");
    old.U32(1).U32(2).U32(3).U32(4);
    // A leaf takes three words, starting with its parent and its chunk; it has no bounds, names or
    // children in the section. The chunks go 0, 2, 1, 3 because the second child lies one row on
    // along Z and the third one column on along X.
    for (uint32_t c : {0u, 2u, 1u, 3u}) old.U32(0).U32(c).U32(0);
    Load(old.data, 17);
    ASSERT_EQ(Tree().GetNodeCount(), 5u);
    EXPECT_STREQ(Tree().GetNode(0).TextureNames[0].GetBuffer(), "x");
    EXPECT_STREQ(Tree().GetNode(0).TextureNames[1].GetBuffer(), "y");
    // The third name, which this version does not store, must come out empty rather than take in
    // the bytes that follow.
    EXPECT_TRUE(Tree().GetNode(0).TextureNames[2].IsEmpty());
    // Node 2 is the leaf of chunk 2, and its name comes from the chunk's file name, since the
    // section holds none for leaves.
    EXPECT_STREQ(Tree().GetNode(2).TextureNames[0].GetBuffer(), "c2");
}

// Feeds Load sections with one broken field each. Load must still succeed, log one warning and
// leave a complete tree made from the terrain's chunks.
TEST_F(TerrainChunkTreeTest, DamagedSectionsAreBuiltFromTheChunks) {
    // A root over a 2 x 2 grid; each case spoils one field.
    struct Case {
        const char* what;
        uint32_t children[4];
        uint32_t leafChunk;
        uint32_t leafParent;
        bool cut;
    };
    // The valid section has children 1 to 4 and a last leaf with chunk 3 and parent 0; each row
    // departs from that in one way. With five nodes, child 9 is out of range, and a first child of
    // 0 points the root back at itself.
    const Case cases[] = {
        {"child past the end", {1, 2, 3, 9}, 3, 0, false},
        {"cycle", {0, 2, 3, 4}, 3, 0, false},
        {"child reached twice", {1, 2, 3, 3}, 3, 0, false},
        {"leaf naming chunk 999", {1, 2, 3, 4}, 999, 0, false},
        {"child with another parent", {1, 2, 3, 4}, 3, 2, false},
        {"missing children", {1, 2, 0xFFFFFFFFu, 4}, 3, 0, false},
        {"cut short", {1, 2, 3, 4}, 3, 0, true},
    };
    MakeGrid(2, 2, 8.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        bytes.U16(1).U16(0).U16(5);
        bytes.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0);
        bytes.F32(0).F32(0).F32(0).F32(16).F32(0).F32(16);
        Name(bytes, "x");
        Name(bytes, "y");
        Name(bytes, "z");
        for (uint32_t child : c.children) bytes.U32(child);
        // The first three leaves are the same in each case: parent 0 with chunks 0, 2 and 1. The
        // fourth, on the next line, takes its parent and chunk from the case.
        bytes.U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).U32(0).U32(2).U32(0);
        bytes.U32(c.leafParent).U32(c.leafChunk).U32(0);
        // Dropping two bytes leaves the last 32-bit word half there, so the damage shows only when
        // the final field is read.
        if (c.cut) bytes.data.resize(bytes.data.size() - 2);
        LogRecorder log;
        AnimTest::ReadBytes(bytes.data, [&](File& file) { EXPECT_TRUE(Tree().Load(file, 39, terrain.get())); });
        // Exactly one warning is wanted: none would mean the damage went unnoticed.
        EXPECT_EQ(log.Warnings().size(), 1u);
        ASSERT_EQ(Tree().GetNodeCount(), 5u);
        EXPECT_TRUE(Tree().GetNode(0).TextureNames[0].IsEmpty());  // built, not read
        std::vector<int32_t> chunks;
        Leaves(0, chunks);
        // The names show that the stored root was dropped; this shows that the new tree reaches
        // all four chunks.
        EXPECT_EQ(std::set<int32_t>(chunks.begin(), chunks.end()), (std::set<int32_t>{0, 1, 2, 3}));
    }
}

// Checks height queries where the chunk edge is not a whole number, so the chunk and the fraction
// inside it must be worked out in floating point.
TEST_F(TerrainChunkTreeTest, HeightsComeFromTheChunkUnderThePointOnFractionalChunks) {
    // A row of four 2.5-unit chunks, 26 samples each: the height of sample j along X is j.
    MakeGrid(4, 1, 2.5f, 26);
    for (uint32_t c = 0; c < 4; ++c) {
        TerrainChunkHeightGrid& grid = terrain->GetChunk(c)->GetGeometry();
        for (uint8_t i = 0; i < 26; ++i) {
            // The hundreds tell the chunk and the rest tells the sample along X. The height does
            // not depend on i, so the Z coordinate of a query makes no difference.
            for (uint8_t j = 0; j < 26; ++j) grid.SetSampleHeight(i, j, 100.0f * c + j);
        }
    }
    ASSERT_TRUE(Tree().Build(terrain.get()));
    EXPECT_FLOAT_EQ(Tree().GetChunkSize(), 2.5f);
    // x = 9.9: the last chunk at fraction 0.96, sample 24.
    EXPECT_NEAR(Tree().GetHeightAt(9.9f, 1.0f, true), 300.0f + 0.96f * 25.0f, 1e-3f);
    // Without interpolation the sample is truncated, not rounded: (9.95 - 7.5) / 2.5 = 0.98, times
    // 25 is 24.5, which gives sample 24.
    EXPECT_FLOAT_EQ(Tree().GetHeightAt(9.95f, 1.0f, false), 324.0f);
    // The far edge reads the last sample.
    EXPECT_FLOAT_EQ(Tree().GetHeightAt(10.0f, 2.5f, false), 325.0f);
    // Chunk 1 starts at 2.5, so 3.75 is its middle: 0.5 * 25 = 12.5, halfway between samples 12
    // and 13.
    EXPECT_NEAR(Tree().GetHeightAt(3.75f, 0.0f, true), 100.0f + 12.5f, 1e-3f);

    // A chunk without samples answers 0 and the neutral normals.
    terrain.reset(new Terrain());
    MakeGrid(1, 1, 4.0f, 0);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    EXPECT_EQ(Tree().GetHeightAt(1.0f, 1.0f, true), 0.0f);
    // The two modes differ in what they give for missing data: the plain query returns a zero
    // vector and the interpolated one returns straight up.
    EXPECT_EQ(Tree().GetNormalAt(1.0f, 1.0f, false), Vector3(0, 0, 0));
    EXPECT_EQ(Tree().GetNormalAt(1.0f, 1.0f, true), Vector3(0, 1, 0));
}


// Compares the tree's queries with a reference that divides, over a dense set of points. A result
// off by one sample at a border would show here, above all for edges such as 0.7 whose reciprocal
// is inexact.
TEST_F(TerrainChunkTreeTest, QueriesPickTheChunkAndSampleThatDividingGives) {
    // The chunk and sample the query formula picks with true divisions: fx = (x - min X) / X extent, the
    // chunk min(count - 1, fx x count), the fraction (x - min X - ChunkSize x chunk) / ChunkSize, the sample
    // fraction x (Size - 1), each truncated.
    struct Pick {
        uint32_t chunk;
        uint8_t i, j;
    };
    // The lambda reads the terrain when it is called, so it follows the terrain and box that each
    // case sets up.
    auto divide = [&](float x, float z) {
        const Box& b = terrain->GetBoundingBox();
        const uint32_t nx = terrain->GetChunkCountX(), nz = terrain->GetChunkCountZ();
        const float size = Tree().GetChunkSize();
        auto cell = [](float f, uint32_t n) {
            const float c = f * static_cast<float>(n);
            // The range is settled before the cast, as converting a negative float to an unsigned
            // integer is undefined. On the far edge f is 1 and c equals n, which must give the
            // last chunk, n - 1.
            return c < 0.0f ? 0u : (c >= static_cast<float>(n) ? n - 1 : static_cast<uint32_t>(c));
        };
        // Rounding in the subtraction can put the fraction slightly below 0 or above 1, and the
        // clamp keeps the sample index inside the grid.
        auto clamp = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); };
        const uint32_t cx = cell((x - b.min.x) / std::fabs(b.max.x - b.min.x), nx);
        const uint32_t cz = cell((z - b.min.z) / std::fabs(b.max.z - b.min.z), nz);
        const float fi = clamp((z - b.min.z - size * static_cast<float>(cz)) / size);
        const float fj = clamp((x - b.min.x - size * static_cast<float>(cx)) / size);
        const float last = static_cast<float>(terrain->GetChunk(cx + cz * nx)->GetGeometry().GetSize() - 1);
        // i comes from Z and j from X, while chunks count along X first; swapping either pair
        // would pick a mirrored sample.
        return Pick{cx + cz * nx, static_cast<uint8_t>(fi * last), static_cast<uint8_t>(fj * last)};
    };
    struct Case {
        uint16_t countX, countZ;
        float size;
        uint8_t samples;
        float shift;  // the terrain box moved along X and Z
    };
    // Sizes that are powers of two and sizes that are not, whose reciprocals are inexact.
    for (const Case& c : {Case{2, 2, 32.0f, 33, 0.0f}, Case{3, 3, 30.0f, 33, 0.0f}, Case{4, 1, 2.5f, 26, 0.0f},
                          Case{3, 2, 0.7f, 9, 0.0f}, Case{2, 2, 10.0f, 17, -7.3f}}) {
        SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.countX));
        terrain.reset(new Terrain());
        MakeGrid(c.countX, c.countZ, c.size, c.samples);
        // The box moves while the chunk objects stay where MakeGrid put them, so queries have to
        // be measured from the box's minimum corner.
        const Box moved(Vector3(c.shift, 0.0f, c.shift),
                        Vector3(c.shift + c.countX * c.size, 0.0f, c.shift + c.countZ * c.size));
        terrain->SetBoundingBox(moved);
        for (uint32_t k = 0; k < terrain->GetChunkCount(); ++k) {
            TerrainChunkHeightGrid& grid = terrain->GetChunk(k)->GetGeometry();
            for (uint8_t i = 0; i < c.samples; ++i) {
                for (uint8_t j = 0; j < c.samples; ++j) {
                    // The height spells out where it came from: chunk 2, j 7, i 3 gives 20703.
                    // With at most 33 samples a side, 100 * j + i stays below 10000, so no two
                    // samples share a value.
                    grid.SetSampleHeight(i, j, 10000.0f * k + 100.0f * j + i);
                    // Dividing by 40 keeps the components within -1 to 1 for indices up to 32. X
                    // changes with i and Z with j, so a wrong sample shows in the normal too.
                    grid.SetSampleNormal(i, j, Vector3(i / 40.0f, 0.5f, -j / 40.0f));
                }
            }
        }
        ASSERT_TRUE(Tree().Build(terrain.get()));
        // Every sample's own place, the places between them and the borders.
        const uint32_t steps = 4 * (c.samples - 1) * std::max(c.countX, c.countZ);
        const float extent = c.size * std::max(c.countX, c.countZ);
        uint32_t mismatches = 0;
        for (uint32_t a = 0; a <= steps; ++a) {
            // Steps of 3 cut the work to a third and still visit all four positions within a gap,
            // because 3 and 4 share no factor.
            for (uint32_t b = 0; b <= steps; b += 3) {
                const float x = c.shift + extent * static_cast<float>(a) / static_cast<float>(steps);
                const float z = c.shift + extent * static_cast<float>(b) / static_cast<float>(steps);
                // The scan covers a square as wide as the longer side, so on the 4 x 1 grid points
                // with z above 2.5 lie outside the terrain and are skipped.
                if (x > moved.max.x || z > moved.max.z) continue;
                const Pick pick = divide(x, z);
                const TerrainHeightSample& sample = terrain->GetChunk(pick.chunk)->GetGeometry().GetSample(pick.i, pick.j);
                const Vector3 normal(sample.NormalX / 127.0f, sample.NormalY / 127.0f, sample.NormalZ / 127.0f);
                float height = -1.0f;
                Vector3 both;
                Tree().GetHeightAndNormalAt(x, z, false, height, both);
                const Vector3 single = Tree().GetNormalAt(x, z, false);
                // Heights are compared exactly, as a plain query must return the stored value. The
                // normal gets a small tolerance against the reference, but the single and combined
                // queries must agree to the bit.
                if (Tree().GetHeightAt(x, z, false) != sample.Height || height != sample.Height ||
                    !(both == single) || std::fabs(single.x - normal.x) > 1e-6f || std::fabs(single.z - normal.z) > 1e-6f) {
                    // Mismatches are all counted but only the first five are printed, so a
                    // systematic error does not flood the output.
                    if (++mismatches <= 5) ADD_FAILURE() << "x " << x << " z " << z << " chunk " << pick.chunk;
                }
                // The reference does not interpolate, so this part checks only that the combined
                // query and the two single ones give identical results.
                Tree().GetHeightAndNormalAt(x, z, true, height, both);
                if (height != Tree().GetHeightAt(x, z, true) || !(both == Tree().GetNormalAt(x, z, true))) {
                    if (++mismatches <= 5) ADD_FAILURE() << "interpolated x " << x << " z " << z;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The mesh attached to a node's object, or null.
GFXMesh* MeshOf(const Node& node) {
    ObjectShapeAttributes* shape = node.Object != nullptr ? node.Object->GetShapeAttributes() : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMesh() : nullptr;
}

// Reads the position from the raw vertex bytes by stride and component offset, assuming three
// floats. The copy avoids reading floats through a pointer that may not be aligned for them.
Vector3 VertexPosition(const GFXVertexBuffer* vertices, uint32_t index) {
    float xyz[3];
    std::memcpy(xyz, vertices->GetData() + index * vertices->GetStride() + vertices->GetComponentOffset(kGFXVertexPosition),
                sizeof(xyz));
    return Vector3(xyz[0], xyz[1], xyz[2]);
}

// Checks vertex and index counts and positions for the root, which has a skirt, and for one leaf,
// which has none.
TEST_F(TerrainChunkTreeTest, NodeMeshesSpanTheirNodeWithSkirtsOnInteriorNodes) {
    // 2 x 2 chunks of 32 units at height 5: a 64-wide root over four leaves.
    MakeGrid(2, 2, 32.0f, 3);
    for (uint32_t c = 0; c < 4; ++c) terrain->GetChunk(c)->GetGeometry().Fill(5.0f, Vector3(0, 1, 0));
    // With the lowest point at -20 the skirt has room for its full drop, 5 - 10 = -5; with 0 it is
    // cut off at 0.
    for (float lowest : {-20.0f, 0.0f}) {
        SCOPED_TRACE(lowest);
        terrain->SetBoundingBox(Box(Vector3(0, lowest, 0), Vector3(64, 5, 64)));
        ASSERT_TRUE(Tree().Build(terrain.get()));
        // Node 0 is the root and node 1 its first leaf, one of each kind.
        for (uint32_t i = 0; i < 2; ++i) {
            const Node& node = Tree().GetNode(i);
            ASSERT_TRUE(Tree().BuildNodeMesh(i));
            EXPECT_EQ(node.Flags & TerrainChunkTree::kFlagMeshDirty, 0u);
            GFXMesh* mesh = MeshOf(node);
            ASSERT_NE(mesh, nullptr);
            const GFXMeshSubset* subset = mesh->GetSubset(0);
            ASSERT_NE(subset, nullptr);
            const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            const GFXIndexBuffer* indices = subset->GetIndexBuffer();
            ASSERT_NE(vertices, nullptr);
            ASSERT_NE(indices, nullptr);
            ASSERT_NE(vertices->GetData(), nullptr);
            if (i == 0) {
                // 33 * 33 = 1089 surface vertices plus 33 for each of four skirts, 132, make 1221.
                EXPECT_EQ(vertices->GetVertexCount(), 1221u);
                // The surface takes 32 * 32 * 6 = 6144 indices and the skirts 4 * 32 * 6 = 768,
                // together 6912. The second count equals the surface without skirts.
                EXPECT_EQ(indices->GetIndexCount(), 6912u);
                EXPECT_EQ(indices->GetSecondIndexCount(), 6144u);
                // Cell 2, local coordinates from -32 to 32, the grid's last vertex at the far corner.
                EXPECT_EQ(VertexPosition(vertices, 0), Vector3(-32, 5, -32));
                // The second vertex moves along Z, not X: the grid is stored with Z running
                // fastest, and 64 units over 32 cells makes a step of 2.
                EXPECT_EQ(VertexPosition(vertices, 1), Vector3(-32, 5, -30));
                EXPECT_EQ(VertexPosition(vertices, 33 * 33 - 1), Vector3(32, 5, 32));
                // A skirt vertex hangs 10 below the surface, never below the terrain's lowest point.
                EXPECT_EQ(VertexPosition(vertices, 33 * 33).y, lowest < -5.0f ? -5.0f : lowest);
                // The highest index is the last vertex, so the skirts are really referenced and
                // nothing points past the buffer.
                EXPECT_EQ(indices->GetMaxIndex(), 1220u);
            } else {
                EXPECT_EQ(vertices->GetVertexCount(), 1089u);
                EXPECT_EQ(indices->GetIndexCount(), 6144u);
                EXPECT_EQ(VertexPosition(vertices, 0), Vector3(-16, 5, -16));
            }
            EXPECT_EQ(mesh->GetSubsetCount(), 1u);
        }
    }
}

// Node meshes are kept in a ring of 92. The test overfills it by one, then shows that a released
// node gets its old mesh back instead of a new one.
TEST_F(TerrainChunkTreeTest, TheMeshRingKeepsTheLast92AndReusesThem) {
    terrain->GetStoredSettings().nodeMeshResolution = 2;
    // 16 x 8 chunks make two roots of 64 + 16 + 4 + 1 = 85 nodes, 170 in all, enough to overrun
    // the ring. The coarse resolution set above keeps the meshes small.
    MakeGrid(16, 8, 4.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    ASSERT_GE(Tree().GetNodeCount(), 93u);
    // The 93rd build pushes out the oldest entry, node 0, while node 5 stays.
    for (uint32_t i = 0; i < 93; ++i) Tree().BuildNodeMesh(i);
    EXPECT_EQ(Tree().GetCachedMeshCount(), 92u);
    EXPECT_EQ(Tree().FindCachedMesh(0), nullptr);
    GFXMesh* kept = Tree().FindCachedMesh(5);
    ASSERT_NE(kept, nullptr);
    // Releasing takes the mesh off the node and marks it dirty, but the ring still holds it, so
    // the next build hands back the same pointer and the count stays at 92.
    Tree().ReleaseSubtree(5);
    EXPECT_EQ(MeshOf(Tree().GetNode(5)), nullptr);
    EXPECT_NE(Tree().GetNode(5).Flags & TerrainChunkTree::kFlagMeshDirty, 0u);
    Tree().BuildNodeMesh(5);
    EXPECT_EQ(MeshOf(Tree().GetNode(5)), kept);
    EXPECT_EQ(Tree().GetCachedMeshCount(), 92u);
    // Resolutions past 2-byte indices build at 253.
    terrain->GetStoredSettings().nodeMeshResolution = 255;
    // Node 0 already got a mesh at resolution 2 in the loop above, so it is invalidated before it
    // is built at the new setting.
    Tree().InvalidateNodeMesh(0);
    Tree().BuildNodeMesh(0);
    ASSERT_NE(MeshOf(Tree().GetNode(0)), nullptr);
    // 254 * 254 + 4 * 254 = 65532 vertices, which 16-bit indices can still address. One cell more
    // would need 255 * 255 + 4 * 255 = 66045.
    EXPECT_EQ(MeshOf(Tree().GetNode(0))->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 254u * 254u + 4u * 254u);
}

// Adds cameras and helpers that turn the drawn records back into chunks, so a test can check
// coverage whatever mix of node sizes was chosen.
class TerrainChunkTreeSelectionTest : public TerrainChunkTreeTest {
protected:
    void TearDown() override {
        // The cameras are released before the base class shuts the kernel down, since the kernel's
        // object factory made them.
        for (Object* camera : cameras) camera->Release();
        TerrainChunkTreeTest::TearDown();
    }
    Object* AddCamera(const Vector3& place) {
        Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeCamera, 0);
        camera->GetTransform().SetTranslation(place, kGlobalSpace);
        cameras.Add(camera);
        return camera;
    }
    // The chunks under the drawn records, each record's leaves once.
    std::multiset<int32_t> DrawnChunks() {
        // A multiset, so a chunk drawn by both a node and one of its ancestors would be counted
        // twice and noticed.
        std::multiset<int32_t> chunks;
        for (const TerrainChunkTree::DrawRecord& record : Tree().GetVisibleNodes()) {
            std::vector<int32_t> leaves;
            Leaves(record.NodeIndex, leaves);
            chunks.insert(leaves.begin(), leaves.end());
        }
        return chunks;
    }
    // Returns a pointer into the tree's own list of records, so it should be used before the next
    // Update. Null means that no drawn node covers the chunk.
    const TerrainChunkTree::DrawRecord* RecordOfChunk(int32_t chunk) {
        for (const TerrainChunkTree::DrawRecord& record : Tree().GetVisibleNodes()) {
            std::vector<int32_t> leaves;
            Leaves(record.NodeIndex, leaves);
            if (std::find(leaves.begin(), leaves.end(), chunk) != leaves.end()) return &record;
        }
        return nullptr;
    }
    Array<Object*> cameras;
};

// Checks that the cut gets coarser with distance, that no chunk is drawn twice or left out, and
// that a higher threshold gives fewer nodes.
TEST_F(TerrainChunkTreeSelectionTest, NearNodesAreFineFarNodesCoarseAndEveryChunkDrawnOnce) {
    terrain->GetStoredSettings().nodeMeshResolution = 2;
    MakeGrid(16, 16, 16.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    // The camera stands in the corner of chunk 0, and chunk 255 is at the opposite corner of the
    // 256-unit terrain, so the two ends of the detail range are tested at once.
    AddCamera(Vector3(1.0f, 5.0f, 1.0f));
    Tree().Update(cameras);
    const std::multiset<int32_t> drawn = DrawnChunks();
    EXPECT_EQ(drawn.size(), 256u);
    EXPECT_EQ(std::set<int32_t>(drawn.begin(), drawn.end()).size(), 256u);
    ASSERT_NE(RecordOfChunk(0), nullptr);
    EXPECT_EQ(Tree().GetNode(RecordOfChunk(0)->NodeIndex).Depth, 0);
    ASSERT_NE(RecordOfChunk(255), nullptr);
    // Depth 2 covers 4 x 4 chunks, so the far corner must be drawn by a node at least that large.
    EXPECT_GE(Tree().GetNode(RecordOfChunk(255)->NodeIndex).Depth, 2);
    // Drawn nodes got their meshes.
    for (const TerrainChunkTree::DrawRecord& record : Tree().GetVisibleNodes()) {
        EXPECT_NE(MeshOf(Tree().GetNode(record.NodeIndex)), nullptr);
    }
    // Raising the threshold draws fewer nodes.
    const uint32_t fine = Tree().GetVisibleNodes().GetCount();
    Tree().SetLODSwitchThreshold(0.9f);
    Tree().Update(cameras);
    EXPECT_LT(Tree().GetVisibleNodes().GetCount(), fine);

    // A far camera draws each root once.
    terrain.reset(new Terrain());
    MakeGrid(8, 4, 16.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    // The same camera serves the new terrain. At this distance no root is worth splitting, and the
    // 8 x 4 grid has two of them.
    cameras[0]->GetTransform().SetTranslation(Vector3(1e5f, 0.0f, 1e5f), kGlobalSpace);
    Tree().Update(cameras);
    ASSERT_EQ(Tree().GetVisibleNodes().GetCount(), 2u);
    EXPECT_EQ(Tree().GetNode(Tree().GetVisibleNodes()[0].NodeIndex).Parent, -1);
    EXPECT_EQ(Tree().GetNode(Tree().GetVisibleNodes()[1].NodeIndex).Parent, -1);
}

// Once the first updates have made meshes and grown the lists, further updates with a still camera
// must not take any memory.
TEST_F(TerrainChunkTreeSelectionTest, AWarmUpdateAllocatesNothing) {
    terrain->GetStoredSettings().nodeMeshResolution = 2;
    MakeGrid(4, 4, 16.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    // The chunks' file names become the leaves' texture names; emptying them keeps texture loading
    // out of the measurement.
    for (uint32_t i = 0; i < Tree().GetNodeCount(); ++i) {
        for (String& name : Tree().GetNode(i).TextureNames) name.Empty();
    }
    // A source path longer than the pooled string sizes, so that a copy would take a block.
    Kernel::GetInstance()->SetGameSourcePath(String(std::string(300, 's').c_str()));
    AddCamera(Vector3(2.0f, 5.0f, 2.0f));
    Tree().Update(cameras);
    Tree().Update(cameras);
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    // The peak starts again from the current level, so even a block taken and given back within
    // one update would show as a peak above the starting bytes.
    Memory::ResetPeakAllocatedBytes();
    for (int i = 0; i < 10; ++i) Tree().Update(cameras);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetPeakAllocatedBytes(), bytes);
    EXPECT_FALSE(Tree().GetVisibleNodes().IsEmpty());
    Kernel::GetInstance()->SetGameSourcePath(String());
}

// Calls the comparison function directly. Visibility outranks distance: hidden record 1 at
// distance 1 still comes after visible record 2 at distance 3.
TEST_F(TerrainChunkTreeSelectionTest, VisibleRecordsComeFirstEachNearestFirst) {
    std::vector<TerrainChunkTree::DrawRecord> records(4);
    const float distances[] = {4.0f, 1.0f, 3.0f, 2.0f};
    const bool visible[] = {false, false, true, true};
    for (uint32_t i = 0; i < 4; ++i) {
        records[i].NodeIndex = i;
        records[i].DistanceSq = distances[i];
        records[i].Visible = visible[i];
    }
    std::qsort(records.data(), records.size(), sizeof(records[0]), TerrainChunkTree::CompareDrawRecords);
    std::vector<uint32_t> order;
    for (const auto& record : records) order.push_back(record.NodeIndex);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1, 0}));
}

// While a node's own texture is missing, it is drawn with its parent's, using the quarter of that
// texture which covers it.
TEST_F(TerrainChunkTreeSelectionTest, WaitingNodesBorrowTheirParentsTexturesAndCountInTheStatus) {
    MakeGrid(2, 2, 16.0f);
    ASSERT_TRUE(Tree().Build(terrain.get()));
    // The camera stands over the point where the four chunks meet, so all four leaves are drawn
    // instead of the root.
    AddCamera(Vector3(16.0f, 2.0f, 16.0f));
    // No records before the first update.
    EXPECT_EQ(Tree().GetStatus(), 1.0f);
    Resource* resource = Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture);
    ASSERT_NE(resource, nullptr);
    Node& root = Tree().GetNode(0);
    root.TextureNames[0] = String("whole");
    // An empty temporary resource is enough, as the test compares only the pointer. The cast
    // relies on it having been created with the texture type.
    root.Textures[0] = static_cast<GFXTexture*>(resource);
    root.Flags &= ~TerrainChunkTree::kFlagMeshDirty;
    // Only the leaf of child 2 (first half along Z, second along X) waits for a texture of its own.
    const int32_t waiting = root.Children[2];
    for (int32_t child : root.Children) {
        // Leaves with no name have nothing to wait for, which leaves a single waiting node among
        // the four.
        if (child != waiting) Tree().GetNode(child).TextureNames[0].Empty();
    }
    Tree().Update(cameras);
    ASSERT_EQ(Tree().GetVisibleNodes().GetCount(), 4u);
    bool found = false;
    for (const TerrainChunkTree::DrawRecord& record : Tree().GetVisibleNodes()) {
        if (static_cast<int32_t>(record.NodeIndex) != waiting) continue;
        found = true;
        EXPECT_EQ(record.Textures[0], root.Textures[0]);
        // The first texture coordinate runs along Z and the second along X. Child 2 lies in the
        // first half of Z and the second half of X, hence (0, 0.5), with half the parent's extent
        // each way.
        EXPECT_EQ(record.TexCoordOffset, Vector2(0.0f, 0.5f));
        EXPECT_EQ(record.TexCoordScale, Vector2(0.5f, 0.5f));
    }
    EXPECT_TRUE(found);
    // The status is the share of drawn records that are not waiting: three of four. A borrowed
    // texture does not count as ready.
    EXPECT_FLOAT_EQ(Tree().GetStatus(), 0.75f);
}

}  // namespace

}  // namespace TerrainChunkTreeTestFile
