// The chunk height grid: its record against fixtures laid out by hand (height forms, rounding, border-only
// normals, old versions, counts that do not match the size), its bilinear queries and its derived normals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"

namespace TerrainChunkHeightGridTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

const Vector3 kUp(0.0f, 1.0f, 0.0f);

// A size x size grid, spacing 1, facing up, with the heights in sample order.
void MakeGrid(TerrainChunkHeightGrid& grid, uint8_t size, std::initializer_list<float> heights) {
    ASSERT_TRUE(grid.Resize(size));
    grid.Fill(0.0f, kUp);
    uint32_t k = 0;
    for (float h : heights) {
        grid.SetSampleHeight(static_cast<uint8_t>(k % size), static_cast<uint8_t>(k / size), h);
        ++k;
    }
}

std::string Written(TerrainChunkHeightGrid& grid) {
    return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(grid.Save(file)); });
}

// Reads the record and checks that the reader stopped exactly at its end.
void ReadRecord(TerrainChunkHeightGrid& grid, const std::string& bytes) {
    uint32_t consumed = 0;
    AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(grid.Load(file)); }, &consumed);
    EXPECT_EQ(bytes.size(), consumed);
}

float Height(const TerrainChunkHeightGrid& grid, uint32_t k) { return grid.GetSamples()[k].Height; }

}  // namespace

TEST(TerrainChunkHeightGrid, WriterChoosesTheHeightFormByTheRange) {
    // Within 2.54: one byte of hundredths above the lowest, 1.23 over 1.00 included (23, not 22).
    {
        TerrainChunkHeightGrid grid;
        MakeGrid(grid, 2, {1.00f, 1.23f, 3.54f, 2.00f});
        const std::string fixture = Bytes()
                                        .U8(1).U8(2).U8(1).U8(0x01).U8(0).F32(1.0f).U16(4)
                                        .U8(0).U8(0).U8(0)
                                        .U8(23).U8(0).U8(0)
                                        .U8(254).U8(0).U8(0)
                                        .U8(100).U8(0).U8(0)
                                        .data;
        EXPECT_EQ(fixture, Written(grid));
        TerrainChunkHeightGrid back;
        ReadRecord(back, fixture);
        ASSERT_EQ(4u, back.GetSampleCount());
        const float expected[] = {1.00f, 1.23f, 3.54f, 2.00f};
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(std::lround(expected[k] * 100.0f), std::lround(Height(back, k) * 100.0f)) << k;
            EXPECT_NEAR(expected[k], Height(back, k), 1e-5f) << k;
        }
        EXPECT_EQ(127, back.GetSamples()[0].NormalY);
    }
    // A range of exactly 655.34 still takes u16; a wider one f32 heights without the lowest height.
    {
        TerrainChunkHeightGrid grid;
        MakeGrid(grid, 2, {0.0f, 655.34f, 0.0f, 0.0f});
        const std::string fixture = Bytes()
                                        .U8(1).U8(2).U8(1).U8(0x02).U8(0).F32(0.0f).U16(4)
                                        .U16(0).U8(0).U8(0)
                                        .U16(65534).U8(0).U8(0)
                                        .U16(0).U8(0).U8(0)
                                        .U16(0).U8(0).U8(0)
                                        .data;
        EXPECT_EQ(fixture, Written(grid));
        TerrainChunkHeightGrid back;
        ReadRecord(back, fixture);
        EXPECT_NEAR(655.34f, Height(back, 1), 1e-3f);
    }
    {
        TerrainChunkHeightGrid grid;
        MakeGrid(grid, 2, {0.0f, 655.36f, -1.5f, 0.0f});
        grid.SetFlags(0x01 | 0x02 | 0x40);  // stale height bits are replaced, others kept
        const std::string fixture = Bytes()
                                        .U8(1).U8(2).U8(1).U8(0x40).U8(0).U16(4)
                                        .F32(0.0f).U8(0).U8(0)
                                        .F32(655.36f).U8(0).U8(0)
                                        .F32(-1.5f).U8(0).U8(0)
                                        .F32(0.0f).U8(0).U8(0)
                                        .data;
        EXPECT_EQ(fixture, Written(grid));
        TerrainChunkHeightGrid back;
        ReadRecord(back, fixture);
        EXPECT_EQ(-1.5f, Height(back, 2));
        EXPECT_EQ(0x40, back.GetFlags());
    }
}

TEST(TerrainChunkHeightGrid, SavingRoundsHeightsToHundredthsInMemory) {
    TerrainChunkHeightGrid grid;
    MakeGrid(grid, 2, {1.005f, 1.006f, -0.004f, 2.994f});
    Written(grid);
    EXPECT_EQ(1.00f, Height(grid, 0));  // an exact half rounds down
    EXPECT_EQ(1.01f, Height(grid, 1));
    EXPECT_EQ(0.0f, Height(grid, 2) + 0.0f);
    EXPECT_EQ(2.99f, Height(grid, 3));
}

TEST(TerrainChunkHeightGrid, BorderOnlyNormalsAreStoredAndTheInteriorRecomputed) {
    TerrainChunkHeightGrid grid;
    MakeGrid(grid, 3, {});
    grid.SetFlags(TerrainChunkHeightGrid::kFlagBorderNormalsOnly);
    grid.SetSampleNormal(0, 0, Vector3(0.5f, 0.5f, -0.5f));
    grid.SetSampleNormal(1, 1, Vector3(1.0f, 0.0f, 0.0f));  // not stored, so not read back
    const std::string bytes = Written(grid);
    // Header, lowest, count, 9 one-byte heights and 8 pairs of normal bytes.
    ASSERT_EQ(5u + 4u + 2u + 9u + 16u, bytes.size());
    TerrainChunkHeightGrid back;
    ReadRecord(back, bytes);
    const TerrainHeightSample& corner = back.GetSample(0, 0);
    EXPECT_EQ(63, corner.NormalX);
    EXPECT_EQ(-63, corner.NormalZ);
    EXPECT_EQ(static_cast<int8_t>(std::sqrt(127.0f * 127 - 2 * 63 * 63)), corner.NormalY);
    const TerrainHeightSample& centre = back.GetSample(1, 1);
    EXPECT_EQ(0, centre.NormalX);
    EXPECT_NEAR(127, centre.NormalY, 1);  // the unit length times 127, truncated
    EXPECT_EQ(0, centre.NormalZ);
}

TEST(TerrainChunkHeightGrid, OlderAndUnknownVersionsRead) {
    // Version 0 stores three normal bytes and keeps a downward Y; version 1 rebuilds Y from X and Z, and an
    // unknown version reads as version 1.
    TerrainChunkHeightGrid old;
    ReadRecord(old, Bytes().U8(0).U8(1).U8(3).U8(0).U8(9).U16(1).F32(2.5f).U8(10).U8(0xEC).U8(30).data);
    EXPECT_EQ(3, old.GetSpacing());
    EXPECT_EQ(9, old.GetReserved());
    EXPECT_EQ(2.5f, Height(old, 0));
    EXPECT_EQ(10, old.GetSamples()[0].NormalX);
    EXPECT_EQ(-20, old.GetSamples()[0].NormalY);
    EXPECT_EQ(30, old.GetSamples()[0].NormalZ);
    for (uint8_t version : {1, 7}) {
        SCOPED_TRACE(version);
        TerrainChunkHeightGrid grid;
        ReadRecord(grid, Bytes().U8(version).U8(1).U8(1).U8(0).U8(0).U16(1).F32(2.5f).U8(90).U8(0).data);
        EXPECT_EQ(89, grid.GetSamples()[0].NormalY);  // floor(sqrt(127^2 - 90^2))
        EXPECT_EQ(0, grid.GetSamples()[0].NormalZ);
    }
    TerrainChunkHeightGrid tilted;
    ReadRecord(tilted, Bytes().U8(1).U8(1).U8(1).U8(0).U8(0).U16(1).F32(0.0f).U8(127).U8(127).data);
    EXPECT_EQ(0, tilted.GetSamples()[0].NormalY);
}

TEST(TerrainChunkHeightGrid, StoredCountsNeverLeadPastTheRecordOrTheGrid) {
    struct Case {
        const char* name;
        uint8_t size;
        uint16_t stored;
        uint32_t present;  // samples actually in the bytes
    } cases[] = {
        {"fewer", 3, 5, 5},
        {"more", 2, 6, 6},
        {"count past the bytes", 3, 65535, 4},
        {"no size", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record;
        record.U8(1).U8(c.size).U8(1).U8(0).U8(0).U16(c.stored);
        for (uint32_t k = 0; k < c.present; ++k) record.F32(static_cast<float>(k + 1)).U8(0).U8(0);
        TerrainChunkHeightGrid grid;
        ReadRecord(grid, record.data);
        const uint32_t count = static_cast<uint32_t>(c.size) * c.size;
        ASSERT_EQ(count, grid.GetSampleCount());
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_EQ(k < c.present ? static_cast<float>(k + 1) : 0.0f, Height(grid, k)) << k;
        }
    }
}

TEST(TerrainChunkHeightGrid, BilinearQueries) {
    TerrainChunkHeightGrid grid;
    MakeGrid(grid, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    grid.SetSampleNormal(2, 2, Normalized(Vector3(1.0f, 1.0f, 0.0f)));
    // Heights: 0.5 along i and 0.5 along j is sample (1, 1); a quarter is halfway into the first cell.
    EXPECT_FLOAT_EQ(4.0f, grid.GetHeightAt(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(2.0f, grid.GetHeightAt(0.25f, 0.25f));
    EXPECT_FLOAT_EQ(8.0f, grid.GetHeightAt(1.0f, 1.0f));
    // The normal at (1, 1) is the last sample's, normalised from its bytes.
    const Vector3 last = grid.GetNormalAt(1.0f, 1.0f);
    EXPECT_NEAR(std::sqrt(0.5f), last.x, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), last.y, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, grid.GetNormalAt(0.1f, 0.3f).y);
    TerrainChunkHeightGrid empty;
    EXPECT_EQ(kUp, empty.GetNormalAt(0.5f, 0.5f));
    EXPECT_EQ(0.0f, empty.GetHeightAt(0.5f, 0.5f));
    EXPECT_EQ(Vector2(0.0f, 0.0f), empty.GetTexCoordAt(0.5f, 0.5f));
    EXPECT_EQ(FLT_MAX, empty.GetMinHeight());
    EXPECT_EQ(FLT_MIN, empty.GetMaxHeight());
    MakeGrid(grid, 2, {-3.0f, -1.0f, -2.0f, -5.0f});
    EXPECT_EQ(-5.0f, grid.GetMinHeight());
    EXPECT_EQ(-1.0f, grid.GetMaxHeight());
}

TEST(TerrainChunkHeightGrid, RecomputedNormalsFollowTheSlope) {
    // Heights rise by one per sample along j (world X) with spacing 1: the surface leans back along X.
    TerrainChunkHeightGrid grid;
    MakeGrid(grid, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2});
    grid.RecomputeNormals(false);
    for (uint8_t j = 0; j < 3; ++j) {
        for (uint8_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            const TerrainHeightSample& s = grid.GetSample(i, j);
            EXPECT_EQ(-89, s.NormalX);
            EXPECT_EQ(89, s.NormalY);
            EXPECT_EQ(0, s.NormalZ);
        }
    }
    // A copy takes size, settings and samples.
    TerrainChunkHeightGrid copy;
    ASSERT_TRUE(copy.CopyFrom(grid));
    EXPECT_EQ(3, copy.GetSize());
    EXPECT_EQ(2.0f, copy.GetHeightAt(0.0f, 1.0f));
    EXPECT_EQ(-89, copy.GetSample(1, 1).NormalX);
}

TEST(TerrainChunkHeightGrid, RelaxedTexCoordsSpanTheGrid) {
    TerrainChunkHeightGrid grid;
    MakeGrid(grid, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    grid.SetTexCoord(0, 0, Vector2(5.0f, 5.0f));  // ignored without coordinates
    grid.RelaxTexCoords(4);
    ASSERT_EQ(9u, grid.GetTexCoords().GetCount());
    // Flat: the coordinates are the plain fractions, and relaxing keeps them.
    EXPECT_EQ(Vector2(0.0f, 0.0f), grid.GetTexCoordAt(0.0f, 0.0f));
    EXPECT_NEAR(0.5f, grid.GetTexCoordAt(0.5f, 0.5f).x, 1e-6f);
    EXPECT_NEAR(0.5f, grid.GetTexCoordAt(0.5f, 0.5f).y, 1e-6f);
    EXPECT_EQ(Vector2(1.0f, 1.0f), grid.GetTexCoordAt(1.0f, 1.0f));
}

}  // namespace TerrainChunkHeightGridTestFile
