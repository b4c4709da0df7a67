// Terrain mask maps: bilinear weights at the edges and outside [0, 1], resolution changes, and the record
// with its reset of full-weight masks.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

namespace TerrainMaskMapTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

// Builds small masks from byte lists and checks how they sample, change resolution, copy and pass
// through their one-record file form. Mask fills row by row: byte k goes to row k / n and column k
// % n, so n must not be 0 when bytes are given, and cells beyond the list keep what SetResolution
// left. Written and the AnimTest readers carry a mask to bytes and back without a file on disk.
TerrainMaskMap Mask(uint8_t n, std::initializer_list<uint8_t> bytes) {
    TerrainMaskMap mask;
    mask.SetResolution(n);
    uint32_t k = 0;
    for (uint8_t b : bytes) {
        mask.SetByte(static_cast<uint8_t>(k / n), static_cast<uint8_t>(k % n), b);
        ++k;
    }
    return mask;
}

// Takes the mask by non-const reference because saving can change it: a mask of full weight is
// reset.
std::string Written(TerrainMaskMap& mask) {
    return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(mask.Save(file)); });
}

}  // namespace

TEST(TerrainMaskMap, SamplesBilinearlyAndClampsAtBothEnds) {
    const TerrainMaskMap none;
    const TerrainMaskMap one = Mask(1, {51});
    const TerrainMaskMap ramp = Mask(2, {0, 255, 0, 255});
    const TerrainMaskMap corners = Mask(2, {10, 20, 30, 40});
    // Weights are bytes over 255, so 51 gives 0.2. Coordinates are scaled by the resolution and
    // clamped to the last cell: on the ramp u = 0.25 becomes 0.5, halfway from 0 to 255, and on
    // the corners v = 0.75 becomes 1.5, which reads row 1.
    struct Case {
        const TerrainMaskMap* mask;
        float u, v, expected;
    } cases[] = {
        {&none, 0.3f, 7.0f, 1.0f},
        {&one, 0.0f, 0.0f, 0.2f},
        {&one, 0.9f, 0.4f, 0.2f},
        {&ramp, 0.25f, 0.5f, 0.5f},
        {&ramp, 1.0f, 1.0f, 1.0f},
        {&corners, 1.0f, 1.0f, 40.0f / 255.0f},
        {&corners, -0.5f, 0.0f, 10.0f / 255.0f},   // below 0 reads column 0
        {&corners, -0.5f, -3.0f, 10.0f / 255.0f},
        {&corners, 2.0f, 0.0f, 20.0f / 255.0f},
        {&corners, 0.0f, 0.75f, 30.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        EXPECT_NEAR(c.expected, c.mask->Sample(c.u, c.v), 1e-6f);
    }
}

TEST(TerrainMaskMap, ResolutionChangesDropTheBytesAndCopiesTakeThem) {
    TerrainMaskMap mask = Mask(2, {1, 2, 3, 4});
    // Setting the resolution a mask already has keeps its bytes; a different one starts again from
    // zeros.
    EXPECT_TRUE(mask.SetResolution(2));
    EXPECT_EQ(4, mask.GetData()[3]);
    EXPECT_TRUE(mask.SetResolution(3));
    ASSERT_EQ(9u, mask.GetData().GetCount());
    for (uint8_t b : mask.GetData()) EXPECT_EQ(0, b);
    TerrainMaskMap copy;
    // The source is a temporary that is gone after this line, so the checks below read bytes the
    // copy holds itself.
    EXPECT_TRUE(copy.CopyFrom(Mask(2, {9, 8, 7, 6})));
    EXPECT_EQ(2, copy.GetResolution());
    EXPECT_EQ(6, copy.GetData()[3]);
    EXPECT_TRUE(mask.SetResolution(0));
    EXPECT_TRUE(mask.GetData().IsEmpty());
}

TEST(TerrainMaskMap, RecordResetsFullWeightMasks) {
    TerrainMaskMap full = Mask(4, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    // The single zero byte is a resolution of 0. No weight is lost by the reset, since a mask
    // without data samples as 1.
    EXPECT_EQ(std::string(1, '\0'), Written(full));
    EXPECT_EQ(0, full.GetResolution());
    EXPECT_TRUE(full.GetData().IsEmpty());

    TerrainMaskMap almost = Mask(4, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 254, 255, 255, 255, 255, 255});
    const std::string record = Written(almost);
    ASSERT_EQ(17u, record.size());
    EXPECT_EQ(4, record[0]);
    // The 254 is byte 10 of the mask and lies one further on, behind the resolution byte; 1 + 16
    // gives the 17 bytes.
    EXPECT_EQ(static_cast<char>(254), record[11]);

    // Read back, with a mask that had another resolution before; then a record cut short.
    TerrainMaskMap back = Mask(2, {1, 2, 3, 4});
    uint32_t consumed = 0;
    AnimTest::ReadBytes(record + "tail", [&](File& file) { EXPECT_TRUE(back.Load(file)); }, &consumed);
    EXPECT_EQ(17u, consumed);
    EXPECT_EQ(4, back.GetResolution());
    // 0.5 * 4 = 2 falls exactly on row 2, column 2, which is byte 10, so no neighbour is blended
    // in.
    EXPECT_NEAR(254.0f / 255.0f, back.Sample(0.5f, 0.5f), 1e-6f);
    TerrainMaskMap empty = Mask(3, {});
    AnimTest::ReadBytes(std::string(1, '\0'), [&](File& file) { EXPECT_TRUE(empty.Load(file)); });
    EXPECT_EQ(0, empty.GetResolution());
    TerrainMaskMap cut;
    // Resolution 2 calls for four bytes but one follows. The load still succeeds, and the last
    // cell reads as 0.
    AnimTest::ReadBytes(Bytes().U8(2).U8(7).data, [&](File& file) { EXPECT_TRUE(cut.Load(file)); });
    EXPECT_EQ(2, cut.GetResolution());
    EXPECT_EQ(7, cut.GetData()[0]);
    EXPECT_EQ(0, cut.GetData()[3]);
}

TEST(TerrainMaskMap, TablesKeepTheirMasksByChunk) {
    TerrainMaskMapTable table;
    ASSERT_TRUE(table.AddEmpty(9));
    ASSERT_TRUE(table.AddEmpty(2));
    uint32_t index = 0;
    ASSERT_TRUE(table.Find(9, index));
    table.GetValueAt(index).SetResolution(2);
    ASSERT_TRUE(table.Find(2, index));
    EXPECT_EQ(0, table.GetValueAt(index).GetResolution());
    // Looked up again by chunk, to show that the change made through the reference stayed with
    // chunk 9 and did not reach chunk 2.
    ASSERT_TRUE(table.Find(9, index));
    EXPECT_EQ(4u, table.GetValueAt(index).GetData().GetCount());
}

}  // namespace TerrainMaskMapTestFile
