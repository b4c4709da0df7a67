// The terrain: bounds and grid bookkeeping, height queries, neighbours and lookups; its section of the scene
// file against fixtures laid out by hand (old versions, flags, colours, layers read past, edge stitching); the
// per-frame update with its visible chunks and vegetation fades.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace TerrainTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using ResourceTestSupport::LogRecorder;

namespace {

// Exercises a terrain built from small flat chunks, in memory and through its section of the scene
// file. MakeGrid lays out chunks row by row and builds the tree, so expected chunk numbers follow
// from row and column. The file tests either compose a section by hand for a given version or save
// one terrain and load another, and the Load helper insists that the bytes are used up exactly.
// The update tests place vegetation on chunks, add a viewer and read the lists that Update leaves
// in the terrain and its layers. The kernel has to be running for as long as the terrains and
// viewers live.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A name is stored as a 32-bit length followed by its characters, without a terminator.
Bytes& Name(Bytes& bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

// A 2 x 2 grid record at height 1 in the grid's own format.
std::string GridBytes() {
    // Written by the grid's own Save, so these fixtures check the terrain's layout around the grid
    // and not the grid's format.
    TerrainChunkHeightGrid grid;
    grid.Resize(2);
    grid.Fill(1.0f, Vector3(0.0f, 1.0f, 0.0f));
    return AnimTest::SavedBytes([&](File& file) { grid.Save(file); });
}

// A chunk record of a file older than version 18 (two texture names), no vegetation.
Bytes OldChunkRecord(const Box& box) {
    Bytes bytes;
    const Vector3 centre = (box.min + box.max) * 0.5f;
    // The centre is stored ahead of the box, although it can be computed from it.
    bytes.U32(0).F32(centre.x).F32(centre.y).F32(centre.z);
    bytes.F32(box.min.x).F32(box.min.y).F32(box.min.z).F32(box.max.x).F32(box.max.y).F32(box.max.z);
    bytes.Append(GridBytes());
    Name(bytes, "ground");
    Name(bytes, "");
    return bytes.U32(0);
}

// A terrain section of the version without chunks: header fields, colours and flags as that version holds them.
std::string SectionWithoutChunks(uint8_t version, uint32_t flags) {
    // The version conditions here mirror the ones the reader must apply. One that is off by a
    // version shifts the later fields, and Load then finds bytes left over or a failed read.
    Bytes out;
    out.U8(version);
    Bytes chunks;
    if (version > 10) {
        // Six floats of bounds, then the chunk count and the grid's two counts. Up to version 10
        // the chunk count stands alone.
        for (int i = 0; i < 6; ++i) chunks.F32(0.0f);
        chunks.U16(0).U16(0).U16(0);
        // 16, 7, 8 and 9 differ from a new terrain's 32 and 1024, so a value that was read can be
        // told from a default that was kept.
        if (version > 30) chunks.U8(16);
        if (version > 33) chunks.U16(7);
        if (version > 37) chunks.U16(8).U16(9);
    } else {
        chunks.U16(0);
    }
    out.Section(chunks);
    out.Section(Bytes().U16(0));  // height layers
    Bytes colours;
    // Up to version 25 the first colour is not stored, and the three that follow still belong to
    // places 1 to 3.
    if (version > 25) colours.U32(0x11111111u);
    colours.U32(0x22222222u).U32(0x33333333u).U32(0x44444444u).U16(0);
    out.Section(colours);
    out.Section(Bytes().U16(0));                              // vegetation layers
    if (version >= 32) out.Section(Bytes().U16(0));           // curve layers
    if (version > 11) out.Section(Bytes().U16(0).U16(0));     // chunk tree: no root, no node
    if (version > 16) out.U32(flags);
    return out.data;
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        terrain.reset(new Terrain());
    }
    // Runs against the order of SetUp: viewers and terrain go while the kernel is still up.
    // Whatever a test adds to the viewers array is released here, so the test must not release it
    // as well.
    void TearDown() override {
        for (Object* viewer : viewers) viewer->Release();
        terrain.reset();
        Kernel::GetInstance()->Shutdown();
    }

    // countX x countZ chunks of edge `size` from the origin, n x n samples at `height`, each chunk's object at
    // its centre; then the bounds and the tree.
    void MakeGrid(Terrain& target, uint16_t countX, uint16_t countZ, float size, uint8_t n = 2, float height = 0.0f) {
        // Rows along z are the outer loop, so a chunk's index is row * countX + column; the
        // neighbour and lookup tests count on this.
        for (uint32_t row = 0; row < countZ; ++row) {
            for (uint32_t column = 0; column < countX; ++column) {
                const Box box(Vector3(column * size, height, row * size),
                              Vector3((column + 1) * size, height, (row + 1) * size));
                TerrainChunk* chunk = TerrainTestChunks::AddChunk(target, box, n);
                ASSERT_NE(chunk, nullptr);
                chunk->GetGeometry().Fill(height, Vector3(0.0f, 1.0f, 0.0f));
                // The object sits at the middle of the chunk in x and z, but at y = 0 whatever the
                // height. Vegetation offsets are relative to this place.
                chunk->GetObject()->GetTransform().SetTranslation(
                    Vector3((column + 0.5f) * size, 0.0f, (row + 0.5f) * size), kGlobalSpace);
            }
        }
        // Done once after the last chunk, since the tree covers the chunks that exist when it is
        // built.
        target.RebuildTree();
    }
    void MakeGrid(uint16_t countX, uint16_t countZ, float size, uint8_t n = 2, float height = 0.0f) {
        MakeGrid(*terrain, countX, countZ, size, n, height);
    }
    // A viewer without camera attributes (so without frustum) at the place.
    Object* AddViewer(const Vector3& place) {
        Object* viewer = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeGroup, 0);
        viewer->GetTransform().SetTranslation(place, kGlobalSpace);
        viewers.Add(viewer);
        return viewer;
    }
    // The target is not const because saving stitches the chunk edges of the live terrain.
    std::string Saved(Terrain& target) {
        return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(target.Save(file)); });
    }
    void Load(Terrain& target, const std::string& bytes) {
        AnimTest::ReadBytes(bytes, [&](File& file) {
            EXPECT_TRUE(target.Load(file));
            EXPECT_FALSE(file.HasReadFailed());
            // Catches a reader that stops early, which would otherwise pass whenever the fields
            // checked afterwards happen to be right.
            EXPECT_EQ(file.GetRemainingSize(), 0u);
        });
    }

    std::unique_ptr<Terrain> terrain;
    Array<Object*> viewers;
};

// --- The object ---

TEST_F(TerrainTest, EmptyTerrainHasZeroBoundsAndAnswersOnlyAtTheOrigin) {
    terrain->UpdateBounds();
    const Box& bounds = terrain->GetBoundingBox();
    EXPECT_EQ(bounds.min, Vector3(0, 0, 0));
    EXPECT_EQ(bounds.max, Vector3(0, 0, 0));
    EXPECT_EQ(terrain->GetChunkCountX(), 0u);
    EXPECT_EQ(terrain->GetChunkCountZ(), 0u);
    float height = 0.0f;
    Vector3 normal;
    // The bounds have shrunk to the single point 0, 0, so half a unit off in either direction is
    // already outside.
    EXPECT_FALSE(terrain->GetHeight(0.5f, 0.0f, height));
    EXPECT_FALSE(terrain->GetHeight(0.0f, -0.5f, height));
    EXPECT_FALSE(terrain->GetNormal(0.5f, 0.0f, normal));
    uint32_t index = 0;
    // With no chunk there is no nearest one, and the call says so by its result.
    EXPECT_FALSE(terrain->FindNearestChunk(index, Vector3()));
}

TEST_F(TerrainTest, HeightQueriesIncludeTheBoundsAndNothingBeyond) {
    MakeGrid(2, 2, 10.0f, 2, 3.0f);
    // Both ends of the bounds count as inside, so 0 and 20 answer while 20.01 does not.
    // Comparisons with NAN are false, so the check has to accept what is inside rather than reject
    // what is outside.
    const struct {
        float x, z;
        bool inside;
    } cases[] = {{0.0f, 5.0f, true},  {20.0f, 20.0f, true},  {5.0f, 20.0f, true},      {20.0f, 0.0f, true},
                 {-0.01f, 5.0f, false}, {5.0f, 20.01f, false}, {20.01f, 20.0f, false}, {NAN, 5.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        float height = -1.0f;
        Vector3 normal;
        EXPECT_EQ(terrain->GetHeight(c.x, c.z, height), c.inside);
        EXPECT_EQ(terrain->GetHeightAndNormal(c.x, c.z, height, normal), c.inside);
        // Outside the bounds the result alone is checked, not what the outputs hold.
        if (!c.inside) continue;
        EXPECT_FLOAT_EQ(height, 3.0f);
        EXPECT_FLOAT_EQ(normal.y, 1.0f);
    }
}

TEST_F(TerrainTest, ChunkEdgesWithinHalfAUnitCountAsOneColumnOrRow) {
    // Starts of 0 and 0.4 count as one column, 0 and 0.6 as two. In the first case the bounds also
    // stay at 10 and do not grow to 10.4; in the second they reach 10.6.
    const struct {
        Box second;
        uint32_t countX, countZ;
        float maxX;
    } cases[] = {
        {Box(Vector3(0.4f, 0, 0), Vector3(10.4f, 0, 10)), 1, 1, 10.0f},
        {Box(Vector3(0.6f, 0, 0), Vector3(10.6f, 0, 10)), 2, 1, 10.6f},
        {Box(Vector3(0, -2, -0.6f), Vector3(10, 5, 9.4f)), 1, 2, 10.0f},
    };
    for (const auto& c : cases) {
        Terrain t;
        ASSERT_NE(TerrainTestChunks::AddChunk(t, Box(Vector3(0, 0, 0), Vector3(10, 0, 10)), 2), nullptr);
        ASSERT_NE(TerrainTestChunks::AddChunk(t, c.second, 2), nullptr);
        t.UpdateBounds();
        EXPECT_EQ(t.GetChunkCountX(), c.countX);
        EXPECT_EQ(t.GetChunkCountZ(), c.countZ);
        EXPECT_EQ(t.GetBoundingBox().max.x, c.maxX);
        // The half unit applies to the grid and not to heights: the bounds take the lowest y of
        // both chunks, -2 in the third case.
        EXPECT_EQ(t.GetBoundingBox().min.y, std::min(0.0f, c.second.min.y));
    }
}

TEST_F(TerrainTest, AChunkHeightRangeFollowsItsSamplesAndWidensTheBounds) {
    MakeGrid(2, 1, 8.0f, 2);
    terrain->GetChunk(1)->GetGeometry().SetSampleHeight(0, 0, 6.0f);
    terrain->GetChunk(1)->GetGeometry().SetSampleHeight(1, 1, -2.0f);
    terrain->UpdateChunkHeightRange(1);
    terrain->UpdateChunkHeightRange(7);  // no such chunk: nothing
    const Box& chunk = terrain->GetChunk(1)->GetBoundingBox();
    // The lowest and highest samples, -2 and 6, replace the flat range, while x and z stay as the
    // grid laid them out.
    EXPECT_EQ(chunk.min, Vector3(8, -2, 0));
    EXPECT_EQ(chunk.max, Vector3(16, 6, 8));
    EXPECT_EQ(terrain->GetBoundingBox().min.y, -2.0f);
    EXPECT_EQ(terrain->GetBoundingBox().max.y, 6.0f);
    // Widening the bounds in height must not disturb the column count.
    EXPECT_EQ(terrain->GetChunkCountX(), 2u);
}

TEST_F(TerrainTest, NeighbourQueriesFollowTheGrid) {
    MakeGrid(3, 3, 4.0f);
    using Query = bool (Terrain::*)(uint32_t, uint32_t&) const;
    // dx and dz are the step the query should take, in columns and rows.
    const struct {
        Query query;
        int dx, dz;
    } queries[] = {
        {&Terrain::GetNextColumnChunk, 1, 0},          {&Terrain::GetPreviousColumnChunk, -1, 0},
        {&Terrain::GetNextRowChunk, 0, 1},             {&Terrain::GetPreviousRowChunk, 0, -1},
        {&Terrain::GetNextRowNextColumnChunk, 1, 1},   {&Terrain::GetNextRowPreviousColumnChunk, -1, 1},
        {&Terrain::GetPreviousRowNextColumnChunk, 1, -1}, {&Terrain::GetPreviousRowPreviousColumnChunk, -1, -1},
    };
    for (uint32_t q = 0; q < 8; ++q) {
        for (int i = 0; i < 9; ++i) {
            // In the 3 x 3 grid chunk 4 has all eight neighbours. Chunk 2 has no next column, so
            // index 3, which is the start of the next row, must not be returned for it.
            const int column = i % 3 + queries[q].dx;
            const int row = i / 3 + queries[q].dz;
            const bool exists = column >= 0 && column < 3 && row >= 0 && row < 3;
            uint32_t neighbour = kNone;
            SCOPED_TRACE("query " + std::to_string(q) + ", chunk " + std::to_string(i));
            EXPECT_EQ((terrain.get()->*queries[q].query)(static_cast<uint32_t>(i), neighbour), exists);
            // A query without a neighbour leaves the output as it was, here kNone.
            EXPECT_EQ(neighbour, exists ? static_cast<uint32_t>(row * 3 + column) : kNone);
        }
    }
}

TEST_F(TerrainTest, ChunkLookupsKeepToTheGrid) {
    MakeGrid(2, 2, 10.0f);
    // The far edges belong to the last column and row, so the corner (20, 0, 20) is chunk 3 and
    // not outside. The grid is flat at y = 0, so a point at y = 9 is found only when height is
    // ignored.
    const struct {
        Vector3 point;
        bool ignoreHeight;
        uint32_t expected;
    } cases[] = {
        {Vector3(5, 0, 5), false, 0},    {Vector3(15, 0, 5), false, 1},  {Vector3(20, 0, 20), false, 3},
        {Vector3(20, 0, 0), false, 1},   {Vector3(0, 0, 20), false, 2},  {Vector3(5, 9, 15), true, 2},
        {Vector3(5, 9, 15), false, kNone}, {Vector3(21, 0, 5), false, kNone},
    };
    for (const auto& c : cases) {
        uint32_t index = kNone;
        EXPECT_EQ(terrain->FindChunkAtPoint(index, c.point, c.ignoreHeight), c.expected != kNone)
            << c.point.x << " " << c.point.z;
        EXPECT_EQ(index, c.expected);
    }
    uint32_t nearest = kNone;
    // The nearest chunk centre to (14, 16) in the plane is (15, 15), and the height of 50 does not
    // change that.
    ASSERT_TRUE(terrain->FindNearestChunk(nearest, Vector3(14, 50, 16)));
    EXPECT_EQ(nearest, 3u);
    ASSERT_TRUE(terrain->FindNearestChunk(nearest, Vector3(10, 0, 10)));  // equal to all four: the first
    EXPECT_EQ(nearest, 0u);
}

// Chunks so wide that the grid's width times the chunk count overflows a float (a record may hold any finite
// bounds) are still found where they are.
TEST_F(TerrainTest, ChunkLookupsFindChunksOfAnyFiniteWidth) {
    // Two columns reach 3e38, still below the float maximum of about 3.4e38, but that width times
    // a count of 2 would be 6e38 and become infinite.
    const float size = 1.5e38f;
    MakeGrid(2, 2, size);
    const struct {
        Vector3 point;
        uint32_t expected;
    } cases[] = {
        {Vector3(1e38f, 0, 1e38f), 0}, {Vector3(2e38f, 0, 1e38f), 1}, {Vector3(1e38f, 0, 2e38f), 2},
        {Vector3(2e38f, 0, 2.9e38f), 3}, {Vector3(2 * size, 0, 2 * size), 3},
    };
    for (const auto& c : cases) {
        uint32_t index = kNone;
        EXPECT_TRUE(terrain->FindChunkAtPoint(index, c.point, true)) << c.point.x << " " << c.point.z;
        EXPECT_EQ(index, c.expected) << c.point.x << " " << c.point.z;
    }
}

TEST_F(TerrainTest, SampleCircleTakesTheTerrainHeightInsideAndTheCentreOutside) {
    MakeGrid(2, 2, 10.0f, 2, 3.0f);
    Array<Vector3> points;
    // Two points do not make a circle: the call fails and adds nothing, while three are accepted
    // below.
    EXPECT_FALSE(terrain->SampleCircle(Vector3(10, 1, 10), 2.0f, 2, points));
    EXPECT_EQ(points.GetCount(), 0u);

    // The circle lies wholly off the terrain, so its points take the centre's height of 7.
    ASSERT_TRUE(terrain->SampleCircle(Vector3(100, 7, 100), 2.0f, 4, points));
    ASSERT_EQ(points.GetCount(), 4u);
    for (const Vector3& p : points) EXPECT_FLOAT_EQ(p.y, 7.0f);
    // The first point lies along +x and the next a quarter turn on, along +z.
    EXPECT_FLOAT_EQ(points[0].x, 102.0f);
    EXPECT_NEAR(points[1].z, 102.0f, 1e-5f);

    ASSERT_TRUE(terrain->SampleCircle(Vector3(10, 7, 10), 2.0f, 3, points));
    // Points are appended to the array, 4 + 3 = 7, so a caller who wants a fresh list has to clear
    // it first.
    ASSERT_EQ(points.GetCount(), 7u);
    // The last three points are over the terrain and take its height of 3 instead of the centre's
    // 7.
    for (uint32_t i = 4; i < 7; ++i) EXPECT_FLOAT_EQ(points[i].y, 3.0f);
}

TEST_F(TerrainTest, SettingsKeepTheirIndexAndFolderRules) {
    // The folder is kept with a trailing slash, which is added to "a" and not doubled on "a/".
    for (const auto& c : {std::make_pair("a", "a/"), std::make_pair("a/", "a/"), std::make_pair("", "")}) {
        EXPECT_TRUE(terrain->SetDataFolder(String(c.first)));
        EXPECT_STREQ(terrain->GetDataFolder().GetBuffer(), c.second);
    }
    uint32_t index = 0;
    ASSERT_TRUE(terrain->AddVegetationLayer(index));
    TerrainVegetationLayer* layer = terrain->GetVegetationLayer(0);
    const uint8_t filtering = layer->TextureFilteringMode;
    // Only layer 0 exists, so index 1 must be ignored. The value passed differs from the current
    // one, so a write that landed on layer 0 would show.
    terrain->SetVegetationLayerTextureFilteringMode(1, static_cast<uint8_t>(filtering + 1));
    terrain->SetVegetationLayerVisible(1, false);
    EXPECT_EQ(layer->TextureFilteringMode, filtering);
    EXPECT_EQ(layer->Flags & TerrainVegetationLayer::kFlagHidden, 0);
    // Visibility is stored inverted: hiding sets the flag and showing clears it.
    terrain->SetVegetationLayerVisible(0, false);
    EXPECT_NE(layer->Flags & TerrainVegetationLayer::kFlagHidden, 0);
    terrain->SetVegetationLayerVisible(0, true);
    EXPECT_EQ(layer->Flags & TerrainVegetationLayer::kFlagHidden, 0);
}

// --- The section of the scene file ---

TEST_F(TerrainTest, EmptyTerrainWritesTheCurrentLayoutAndReadsBack) {
    terrain->SetFlags(0x44);
    Bytes expected;
    // A new section is written as version 39.
    expected.U8(39);
    Bytes chunks;
    for (int i = 0; i < 6; ++i) chunks.F32(0.0f);
    // The defaults of a new terrain: no chunks, columns or rows, then the node mesh resolution of
    // 32 and three settings of 1024.
    chunks.U16(0).U16(0).U16(0).U8(32).U16(1024).U16(1024).U16(1024);
    expected.Section(chunks).Section(Bytes().U16(0));
    expected.Section(Bytes().U32(0x000000FFu).U32(0x404040FFu).U32(0x808080FFu).U32(0x000000FFu).U16(0));
    // Vegetation layers, curve layers and the empty chunk tree are sections of their own; the
    // flags follow them bare.
    expected.Section(Bytes().U16(0)).Section(Bytes().U16(0)).Section(Bytes().U16(0).U16(0)).U32(0x44);
    const std::string saved = Saved(*terrain);
    EXPECT_EQ(saved, expected.data);

    Terrain back;
    LogRecorder log;
    Load(back, saved);
    EXPECT_EQ(back.GetChunkCount(), 0u);
    EXPECT_EQ(back.GetFlags(), 0x44u);
    ASSERT_FALSE(log.Get().empty());
    EXPECT_EQ(log.Get().back().text, "Terrain loaded (0 chunks, 0 nodes, 0 levels)");
}

TEST_F(TerrainTest, OlderVersionsDeriveFlagsAndKeepUnreadColours) {
    // Below version 39 the reader adds to the stored flags: 0x40 in version 20 becomes 0x150, and
    // version 16, which stores none, gets 0x110. Version 39 keeps 0x10 as it is, and 200, a number
    // above the current one, is read like 39.
    const struct {
        uint8_t version;
        uint32_t stored, flags;
        uint32_t colour0;
        uint8_t nodeMeshResolution;
        uint16_t setting0, setting2;
    } cases[] = {
        {20, 0x40, 0x150, 0x000000FFu, 32, 1024, 1024}, {39, 0x10, 0x10, 0x11111111u, 16, 7, 9},
        {25, 0x10, 0x110, 0x000000FFu, 32, 1024, 1024}, {38, 0x10, 0x110, 0x11111111u, 16, 7, 9},
        {16, 0x00, 0x110, 0x000000FFu, 32, 1024, 1024}, {200, 0x10, 0x10, 0x11111111u, 16, 7, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        // A new terrain for each version, so that a kept default cannot be a value left from the
        // case before.
        Terrain t;
        Load(t, SectionWithoutChunks(c.version, c.stored));
        EXPECT_EQ(t.GetFlags(), c.flags);
        const Terrain::StoredSettings& s = t.GetStoredSettings();
        EXPECT_EQ(s.colors[0], c.colour0);
        // Colour 1 stays in its place even where colour 0 is not in the file.
        EXPECT_EQ(s.colors[1], 0x22222222u);
        EXPECT_EQ(s.colors[3], 0x44444444u);
        EXPECT_EQ(s.nodeMeshResolution, c.nodeMeshResolution);
        EXPECT_EQ(s.settings[0], c.setting0);
        EXPECT_EQ(s.settings[2], c.setting2);
    }
}

TEST_F(TerrainTest, Version10TakesBoundsFromItsChunksAndBuildsTheTree) {
    Bytes out;
    out.U8(10);
    Bytes chunks;
    // Version 10 stores the chunk count alone, without bounds or grid counts, so both have to come
    // from the chunk records.
    chunks.U16(4);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            chunks.Append(OldChunkRecord(Box(Vector3(column * 8.0f, 1, row * 8.0f),
                                             Vector3(column * 8.0f + 8, 1, row * 8.0f + 8))).data);
        }
    }
    out.Section(chunks).Section(Bytes().U16(0));
    // Three colours, and the section ends after the vegetation layers: no curve layers, tree or
    // flags follow in this version.
    out.Section(Bytes().U32(0x22222222u).U32(0x33333333u).U32(0x44444444u).U16(0)).Section(Bytes().U16(0));
    LogRecorder log;
    Load(*terrain, out.data);
    EXPECT_EQ(terrain->GetFlags(), 0x110u);
    EXPECT_EQ(terrain->GetChunkCount(), 4u);
    EXPECT_EQ(terrain->GetChunkCountX(), 2u);
    EXPECT_EQ(terrain->GetChunkCountZ(), 2u);
    EXPECT_EQ(terrain->GetBoundingBox().max, Vector3(16, 1, 16));
    // Four leaves and a root, built by the loader because the file has no tree.
    EXPECT_EQ(terrain->GetChunkTree().GetNodeCount(), 5u);
    EXPECT_STREQ(terrain->GetChunk(3)->GetFileName0().GetBuffer(), "ground");
    ASSERT_FALSE(log.Get().empty());
    EXPECT_EQ(log.Get().back().text, "Terrain loaded (4 chunks, 5 nodes, 2 levels)");
    float height = 0.0f;
    // (12, 12) lies in chunk 3, so the height comes from the last grid that was read.
    ASSERT_TRUE(terrain->GetHeight(12.0f, 12.0f, height));
    EXPECT_FLOAT_EQ(height, 1.0f);
}

TEST_F(TerrainTest, SavingStitchesEdgesAndReadingDropsHeightMaterialAndCurveLayers) {
    MakeGrid(2, 1, 8.0f, 2);
    // The shared edge: column 1 (j = 1) of chunk 0 at 2.0, column 0 of chunk 1 at 4.0.
    for (uint8_t k = 0; k < 2; ++k) {
        terrain->GetChunk(0)->GetGeometry().SetSampleHeight(k, 1, 2.0f);
        terrain->GetChunk(1)->GetGeometry().SetSampleHeight(k, 0, 4.0f);
    }
    uint32_t index = 0;
    // Each kind of layer counts for itself, so the one index variable can serve for all four.
    ASSERT_TRUE(terrain->AddHeightLayer(index));
    ASSERT_TRUE(terrain->AddMaterialLayer(index));
    ASSERT_TRUE(terrain->AddCurveLayer(index));
    ASSERT_TRUE(terrain->AddVegetationLayer(index));
    // The height, material and curve layers are written to the file but not kept on loading, so
    // the reader has to step over their contents exactly to reach what follows.
    terrain->GetHeightLayer(0)->ChunkIndices.Add(1);
    terrain->GetMaterialLayer(0)->ResourceName0 = String("rock");
    terrain->GetVegetationLayer(0)->ChunkIndices.Add(1);
    terrain->GetVegetationLayer(0)->VisibleDistance = 40.0f;
    terrain->SetColour0(0x01020304u);
    terrain->SetColour3(0x0A0B0C0Du);
    terrain->SetFlags(0x40);

    const std::string saved = Saved(*terrain);
    for (uint8_t k = 0; k < 2; ++k) {
        // Saving changes the live terrain, not just the file: both sides of the shared edge get
        // the average, (2 + 4) / 2 = 3.
        EXPECT_FLOAT_EQ(terrain->GetChunk(0)->GetGeometry().GetSample(k, 1).Height, 3.0f);
        EXPECT_FLOAT_EQ(terrain->GetChunk(1)->GetGeometry().GetSample(k, 0).Height, 3.0f);
        // Column 0 of chunk 0 is its outer edge, with no neighbour there, and keeps its height.
        EXPECT_FLOAT_EQ(terrain->GetChunk(0)->GetGeometry().GetSample(k, 0).Height, 0.0f);
    }
    EXPECT_NE(terrain->GetChunk(0)->GetGeometry().GetFlags() & TerrainChunkHeightGrid::kFlagBorderNormalsOnly, 0);

    Terrain back;
    Load(back, saved);
    EXPECT_EQ(back.GetHeightLayerCount(), 0u);
    EXPECT_EQ(back.GetMaterialLayerCount(), 0u);
    EXPECT_EQ(back.GetCurveLayerCount(), 0u);
    ASSERT_EQ(back.GetVegetationLayerCount(), 1u);
    EXPECT_FLOAT_EQ(back.GetVegetationLayer(0)->VisibleDistance, 40.0f);
    uint32_t slot = 0;
    // The vegetation layer lists chunk 1, and after loading that chunk has an entry for layer 0
    // while chunk 0 has none.
    EXPECT_TRUE(back.GetChunk(1)->GetVegetationInfos().Find(0, slot));
    EXPECT_FALSE(back.GetChunk(0)->GetVegetationInfos().Find(0, slot));
    EXPECT_EQ(back.GetStoredSettings().colors[0], 0x01020304u);
    EXPECT_EQ(back.GetStoredSettings().colors[3], 0x0A0B0C0Du);
    EXPECT_EQ(back.GetChunkCount(), 2u);
    EXPECT_EQ(back.GetChunkTree().GetNodeCount(), terrain->GetChunkTree().GetNodeCount());
    EXPECT_EQ(back.GetFlags(), 0x40u);
    float height = 0.0f;
    // x = 8 is the shared edge itself, so the stitched height comes back whichever of the two
    // chunks answers.
    ASSERT_TRUE(back.GetHeight(8.0f, 4.0f, height));
    EXPECT_FLOAT_EQ(height, 3.0f);
}

TEST_F(TerrainTest, StitchingLeavesOutNeighboursOfAnotherSize) {
    // Three chunks in a row with 2, 3 and 0 samples a side. Samples along a shared edge pair up
    // one to one only when both sides have the same number.
    ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(0, 0, 0), Vector3(8, 0, 8)), 2), nullptr);
    ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(8, 0, 0), Vector3(16, 0, 8)), 3), nullptr);
    ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(16, 0, 0), Vector3(24, 0, 8)), 0), nullptr);
    terrain->UpdateBounds();
    terrain->GetChunk(0)->GetGeometry().Fill(2.0f, Vector3(0, 1, 0));
    terrain->GetChunk(1)->GetGeometry().Fill(4.0f, Vector3(0, 1, 0));
    terrain->StitchAllChunkEdges();
    // With 2 against 3 samples both sides keep their heights; averaging would have given 3 on
    // both.
    EXPECT_FLOAT_EQ(terrain->GetChunk(0)->GetGeometry().GetSample(0, 1).Height, 2.0f);
    EXPECT_FLOAT_EQ(terrain->GetChunk(1)->GetGeometry().GetSample(0, 0).Height, 4.0f);
}

TEST_F(TerrainTest, ChunkCountsBeyondTheBytesLeftReadNoChunk) {
    Bytes out;
    out.U8(39);
    Bytes chunks;
    for (int i = 0; i < 6; ++i) chunks.F32(0.0f);
    // 60000 chunks as 300 x 200 agree with each other, so the counts alone look sound; what gives
    // them away is that no bytes follow.
    chunks.U16(60000).U16(300).U16(200).U8(32).U16(1).U16(1).U16(1);
    out.Section(chunks);
    // Read without the Load helper, because a section that ends this early cannot meet its checks
    // on failed reads and leftover bytes. The terrain's own Load still reports success.
    AnimTest::ReadBytes(out.data, [&](File& file) { EXPECT_TRUE(terrain->Load(file)); });
    EXPECT_EQ(terrain->GetChunkCount(), 0u);
    EXPECT_EQ(terrain->GetChunkCountX(), 0u);
}

// --- The per-frame update ---

class TerrainUpdateTest : public TerrainTest {
protected:
    // Layer 0 of the kind over chunk 0 of a 3 x 1 grid of 10-unit chunks, reaching `reach`, 1 wide and 2 high.
    TerrainVegetationLayer& AddLayer(uint8_t kind, float reach) {
        uint32_t index = 0;
        EXPECT_TRUE(terrain->AddVegetationLayer(index));
        TerrainVegetationLayer& layer = *terrain->GetVegetationLayer(index);
        layer.Kind = kind;
        layer.VisibleDistance = reach;
        layer.Size = Vector2(1.0f, 2.0f);
        return layer;
    }
    // Instances on the chunk under the layer index, at the offsets from its object, full size, upright.
    void Place(uint32_t chunk, uint32_t layer, std::initializer_list<Vector3> offsets) {
        TerrainChunk::VegetationTable& table = terrain->GetChunk(chunk)->GetVegetationInfos();
        // The entry is made empty and then looked up by its layer number, because its position in
        // the table need not be that number.
        table.AddEmpty(layer);
        uint32_t slot = 0;
        ASSERT_TRUE(table.Find(layer, slot));
        for (const Vector3& offset : offsets) {
            // The nine signed bytes are a rotation in which 127 stands for 1, so this is the
            // identity. The low byte of the colour is its alpha, here 255.
            TerrainVegetationInstance instance{offset, {127, 0, 0, 0, 127, 0, 0, 0, 127}, 0x336699FFu, 0.0f};
            table.GetValueAt(slot).Instances.Add(instance);
        }
    }
    std::vector<uint32_t> Alphas(const TerrainVegetationLayer& layer) {
        std::vector<uint32_t> alphas;
        for (const auto& instance : layer.VisibleInstances) alphas.push_back(instance.Color & 0xFFu);
        return alphas;
    }
};

TEST_F(TerrainUpdateTest, NoCameraChangesNothingAndNoLayerKeepsTheVisibleChunks) {
    MakeGrid(3, 1, 10.0f);
    // The viewers array is still empty here, so the update has nobody to see the terrain.
    terrain->Update(viewers);
    EXPECT_TRUE(terrain->GetChunkTree().GetVisibleNodes().IsEmpty());
    EXPECT_EQ(terrain->GetChunkDrawRecordCount(), 0u);

    // A camera behind the grid's far edge looking along -z over it.
    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kTypeCamera, 0);
    camera->GetTransform().SetTranslation(Vector3(15, 5, 30), kGlobalSpace);
    // Joining the viewers array also hands the camera to TearDown, which releases it.
    viewers.Add(camera);
    camera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
    // Called after the move and the new projection, so that the camera's attributes match both
    // before the update uses them.
    camera->GetCameraAttributes()->OnTransformChanged();
    terrain->Update(viewers);
    // The list of visible chunks serves vegetation and stays empty without a layer, even though
    // nodes are drawn below.
    EXPECT_TRUE(terrain->GetVisibleChunks().IsEmpty());
    // The records draw the chunk tree's visible nodes, each through its node's object.
    std::vector<Object*> drawn;
    for (const TerrainChunkTree::DrawRecord& record : terrain->GetChunkTree().GetVisibleNodes()) {
        // The visible nodes may include records that are not marked Visible; those get no draw
        // record. The order of the rest has to match as well.
        if (record.Visible) drawn.push_back(terrain->GetChunkTree().GetNode(record.NodeIndex).Object);
    }
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(terrain->GetChunkDrawRecordCount(), drawn.size());
    for (uint32_t r = 0; r < drawn.size(); ++r) EXPECT_EQ(terrain->GetChunkDrawRecord(r).NodeObject, drawn[r]);

    // Segments meet the meshes of the nodes the update listed.
    float distance = -1.0f;
    EXPECT_TRUE(terrain->IntersectSegment(Ray(Vector3(5, 10, 5), Vector3(5, -10, 5)), &distance));
    // The segment falls from y = 10 to the ground at 0, so the distance is in units and not a
    // fraction of the 20-unit segment.
    EXPECT_NEAR(distance, 10.0f, 1e-3f);
    // This one ends at y = 1, above the ground, and passes no place for the distance.
    EXPECT_FALSE(terrain->IntersectSegment(Ray(Vector3(5, 10, 5), Vector3(5, 1, 5)), nullptr));
}

TEST_F(TerrainTest, ResourceSearchListsNodeNamesAndLayersAsAsked) {
    MakeGrid(2, 2, 8.0f);
    TerrainChunkTree& tree = terrain->GetChunkTree();
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i) {
        // The root is left out, so four of the five nodes get a name, each a different one.
        if (tree.GetNode(i).Parent >= 0) tree.GetNode(i).TextureNames[1] = String(("n" + std::to_string(i)).c_str());
    }
    uint32_t index = 0;
    ASSERT_TRUE(terrain->AddMaterialLayer(index));
    terrain->GetMaterialLayer(0)->ResourceName0 = String("rock");
    terrain->GetMaterialLayer(0)->ResourceName1 = String("n1");  // listed once
    // With layers included the list has four node names and rock, 5 in all, since n1 is already
    // there. Skipping node names leaves rock and n1, and skipping layers leaves the four. Names
    // set in memory do not count as modified resources here, and nothing is of kind 23.
    const struct {
        uint32_t kind, flags;
        bool onlyModified, skipLayers;
        uint32_t count;
    } cases[] = {
        {Terrain::kAllResourceKinds, 0, false, false, 5}, {1, 0, false, true, 4},
        {1, Terrain::kFlagSkipNodeTextureNames, false, false, 2}, {1, 0, true, false, 0}, {23, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        terrain->SetFlags(c.flags);
        ResourceRefArray list;
        // The result says whether anything was listed, so it must agree with the count.
        EXPECT_EQ(terrain->SearchReferencedResources(c.kind, list, c.onlyModified, c.skipLayers), c.count > 0);
        EXPECT_EQ(list.GetCount(), c.count) << c.kind << " " << c.flags << " " << c.skipLayers;
        for (uint32_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list[i].type, 1u);
    }
}

TEST_F(TerrainUpdateTest, InstancesFadeOverTheOuterPartOfTheViewDistance) {
    MakeGrid(3, 1, 10.0f);
    TerrainVegetationLayer& layer = AddLayer(TerrainVegetationLayer::kKindSprites, 10.0f);
    // From the chunk object at (5, 0, 5): 0.8 V, 0.7 V, beyond V, at the viewer.
    Place(0, 0, {Vector3(8, 0, 0), Vector3(0, 0, 7), Vector3(10.5f, 0, 0), Vector3(0, 0, 0)});
    AddViewer(Vector3(5, 0, 5));
    terrain->Update(viewers);
    // Farthest first within the chunk.
    EXPECT_EQ(Alphas(layer), (std::vector<uint32_t>{183, 255, 255}));
    ASSERT_EQ(layer.VisibleInstances.GetCount(), 3u);
    const TerrainVegetationLayer::VisibleInstance& far = layer.VisibleInstances[0];
    // The layer's size scales the instance: width 1 in x and z, height 2 in y.
    EXPECT_NEAR(far.Transform.m[0], 1.0f, 1e-4f);
    EXPECT_NEAR(far.Transform.m[5], 2.0f, 1e-4f);
    EXPECT_NEAR(far.Transform.m[10], 1.0f, 1e-4f);
    // The chunk object's x of 5 plus the offset of 8.
    EXPECT_FLOAT_EQ(far.Transform.m[12], 13.0f);
    EXPECT_FLOAT_EQ(far.Transform.m[15], 1.0f);
    // Fading replaces the alpha and leaves the other three colour bytes alone.
    EXPECT_EQ(far.Color & 0xFFFFFF00u, 0x33669900u);

    // A second frame starts the list again.
    terrain->Update(viewers);
    EXPECT_EQ(layer.VisibleInstances.GetCount(), 3u);
    // Warm frames allocate nothing.
    const uint32_t allocations = Memory::GetAllocationCount();
    // The two updates before this one have already grown the lists to the size they need.
    terrain->Update(viewers);
    EXPECT_EQ(Memory::GetAllocationCount(), allocations);

    // View distance 0: only what stands at the viewer, fully opaque.
    layer.VisibleDistance = 0.0f;
    terrain->Update(viewers);
    // Distance 0 against view distance 0 would be 0 / 0 as a ratio, so this case holds the result
    // to full alpha.
    EXPECT_EQ(Alphas(layer), (std::vector<uint32_t>{255}));
}

TEST_F(TerrainUpdateTest, EntriesWithoutAUsableLayerSelectNothing) {
    MakeGrid(3, 1, 10.0f);
    TerrainVegetationLayer& models = AddLayer(TerrainVegetationLayer::kKindModels, 50.0f);
    ObjectModel* model = Kernel::GetInstance()->GetObjectModelFactory()->CreateModel(kTypeShape);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->CreateDefaultObject(kTypeShape));
    models.SetModel(model);
    // Gives up the reference from CreateModel once the layer has been handed the model.
    model->Release();
    Place(0, 0, {Vector3(1, 0, 0)});
    Place(0, 5, {Vector3(2, 0, 0)});  // no layer 5
    AddViewer(Vector3(5, 0, 5));
    terrain->Update(viewers);
    EXPECT_EQ(models.VisibleInstances.GetCount(), 0u);
    // The chunks are still listed as visible; it is just their entries that yield no instances.
    EXPECT_EQ(terrain->GetVisibleChunks().GetCount(), 3u);
}

TEST_F(TerrainUpdateTest, VisibleChunksComeFarthestFirst) {
    MakeGrid(3, 1, 10.0f);
    TerrainVegetationLayer& layer = AddLayer(TerrainVegetationLayer::kKindSprites, 100.0f);
    Place(0, 0, {Vector3(0, 0, 0)});
    Place(2, 0, {Vector3(0, 0, 0)});
    // The chunk objects stand at x = 5, 15 and 25, so from x = 1 they are 4, 14 and 24 away and
    // chunk 2 comes first.
    AddViewer(Vector3(1, 0, 5));
    terrain->Update(viewers);
    std::vector<uint32_t> order;
    for (const TerrainVisibleChunk& chunk : terrain->GetVisibleChunks()) {
        order.push_back(chunk.ChunkIndex);
        // The viewer has no frustum that could cut a chunk, so each listed chunk counts as fully
        // inside.
        EXPECT_EQ(chunk.VisibilityFlags, TerrainVisibleChunk::kInside);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 0}));
    ASSERT_EQ(layer.VisibleInstances.GetCount(), 2u);
    // Instances follow the order of their chunks: the one on chunk 2 at x = 25 comes before the
    // one on chunk 0 at x = 5.
    EXPECT_FLOAT_EQ(layer.VisibleInstances[0].Transform.m[12], 25.0f);
    EXPECT_FLOAT_EQ(layer.VisibleInstances[1].Transform.m[12], 5.0f);
    EXPECT_FLOAT_EQ(terrain->GetVisibleChunks()[0].SquaredDistance, 24.0f * 24.0f);
}

}  // namespace

}  // namespace TerrainTestFile
