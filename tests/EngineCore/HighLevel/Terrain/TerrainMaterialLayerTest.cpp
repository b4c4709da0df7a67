// Terrain material layers: the record by format version against fixtures laid out by hand, the record a new
// layer writes, and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"

namespace TerrainMaterialLayerTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

Bytes& Str(Bytes& bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

Bytes& Floats(Bytes& bytes, std::initializer_list<float> values) {
    for (float value : values) bytes.F32(value);
    return bytes;
}

// Names "sand" and "n", VectorA (1, 2), VectorB (3, 4): the fields every version holds after its first bytes.
Bytes& Names(Bytes& bytes) {
    Str(Str(bytes, "sand"), "n");
    return Floats(bytes, {1, 2, 3, 4});
}

// The floats of a layer in stored order: VectorA, VectorB, RangeB, RangeA, Value.
std::vector<float> StoredFloats(const TerrainMaterialLayer& layer) {
    return {layer.VectorA.x, layer.VectorA.y, layer.VectorB.x, layer.VectorB.y, layer.RangeB[0], layer.RangeB[1],
            layer.RangeB[2], layer.RangeB[3], layer.RangeA[0], layer.RangeA[1], layer.RangeA[2], layer.RangeA[3],
            layer.Value};
}

std::vector<int> MaskResolutions(const TerrainMaterialLayer& layer) {
    std::vector<int> resolutions;
    for (uint32_t chunk : layer.ChunkIndices) {
        uint32_t slot = 0;
        resolutions.push_back(layer.MaskMaps.Find(chunk, slot) ? layer.MaskMaps.GetValueAt(slot).GetResolution() : -1);
    }
    return resolutions;
}

bool Read(TerrainMaterialLayer& layer, const std::string& bytes, uint8_t version) {
    uint32_t consumed = 0;
    bool failed = true;
    AnimTest::ReadBytes(
        bytes,
        [&](File& file) {
            EXPECT_TRUE(layer.Load(file, version));
            failed = file.HasReadFailed();
        },
        &consumed);
    return !failed && consumed == bytes.size();
}

std::string Written(TerrainMaterialLayer& layer) {
    return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(layer.Save(file)); });
}

}  // namespace

TEST(TerrainMaterialLayer, EachVersionReadsItsFieldsAndKeepsTheOthersDefaults) {
    struct Row {
        uint8_t version;
        Bytes record;
        uint8_t option;
        uint8_t flags;
        std::vector<float> floats;
        uint16_t count;
        std::vector<int> masks;
        std::string name;
        uint32_t color;
    };
    std::vector<Row> rows;
    {
        // Three words after VectorB that are dropped; no parameter groups, name nor colour.
        Bytes r;
        r.U8(4).U8(0x0C);
        Names(r).U32(7).U32(8).U32(9).U16(1).U16(5);
        rows.push_back({3, r, 0, 0x0C, {1, 2, 3, 4, 0, 1, 0, 0, -10000, 10000, 0, 0, 0}, 0, {0}, "", 0xFFFFFFFFu});
    }
    {
        // No option byte: the second byte is the flags; nothing between VectorB and the chunks.
        Bytes r;
        r.U8(4).U8(0x0C);
        Names(r).U16(1).U16(5);
        rows.push_back({5, r, 0, 0x0C, {1, 2, 3, 4, 0, 1, 0, 0, -10000, 10000, 0, 0, 0}, 0, {0}, "", 0xFFFFFFFFu});
    }
    {
        // The option byte, and the first three values of RangeB only.
        Bytes r;
        r.U8(4).U8(6).U8(0x0C);
        Floats(Names(r), {0.1f, 0.2f, 0.3f}).U16(1).U16(5);
        rows.push_back({7, r, 6, 0x0C, {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0, -10000, 10000, 0, 0, 0}, 0, {0}, "",
                        0xFFFFFFFFu});
    }
    {
        // The whole of RangeB and a name, but no colour.
        Bytes r;
        r.U8(4).U8(6).U8(0x0C);
        Floats(Names(r), {0.1f, 0.2f, 0.3f, 0.4f}).U16(1).U16(5);
        Str(r, "beach");
        rows.push_back({15, r, 6, 0x0C, {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, -10000, 10000, 0, 0, 0}, 0, {0},
                        "beach", 0xFFFFFFFFu});
    }
    {
        // RangeA and the value, but no count.
        Bytes r;
        r.U8(4).U8(6).U8(0x0C);
        Floats(Names(r), {0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}).U16(1).U16(5);
        Str(r, "beach").U8(0x11).U8(0x22).U8(0x33).U8(0x44);
        rows.push_back({24, r, 6, 0x0C, {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}, 0, {0}, "beach",
                        0x44332211u});
    }
    {
        // The count; chunks listed without masks.
        Bytes r;
        r.U8(4).U8(6).U8(0x0C);
        Floats(Names(r), {0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}).U16(12).U16(2).U16(5).U16(6);
        Str(r, "beach").U8(0x11).U8(0x22).U8(0x33).U8(0x44);
        rows.push_back({27, r, 6, 0x0C, {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}, 12, {0, 0}, "beach",
                        0x44332211u});
    }
    {
        // Every field, each chunk with its mask.
        Bytes r;
        r.U8(4).U8(6).U8(0x0C);
        Floats(Names(r), {0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}).U16(12).U16(2).U16(5).U8(1).U8(7).U16(6).U8(0);
        Str(r, "beach").U8(0x11).U8(0x22).U8(0x33).U8(0x44);
        rows.push_back({39, r, 6, 0x0C, {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}, 12, {1, 0}, "beach",
                        0x44332211u});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.version);
        TerrainMaterialLayer layer;
        ASSERT_TRUE(Read(layer, row.record.data, row.version));
        EXPECT_EQ(4, layer.Kind);
        EXPECT_EQ(row.option, layer.Option);
        EXPECT_EQ(row.flags, layer.Flags);
        EXPECT_STREQ("sand", layer.ResourceName0.GetBuffer());
        EXPECT_STREQ("n", layer.ResourceName1.GetBuffer());
        EXPECT_EQ(row.floats, StoredFloats(layer));
        EXPECT_EQ(row.count, layer.Count);
        EXPECT_EQ(row.masks, MaskResolutions(layer));
        EXPECT_EQ(row.name, std::string(layer.Name.GetBuffer()));
        EXPECT_EQ(row.color, layer.Color);
    }
    // The current version writes back exactly what it read.
    TerrainMaterialLayer layer;
    ASSERT_TRUE(Read(layer, rows.back().record.data, 39));
    EXPECT_EQ(rows.back().record.data, Written(layer));
}

TEST(TerrainMaterialLayer, ANewLayerWritesItsDefaultsWithACountOfZero) {
    TerrainMaterialLayer layer;
    Bytes expected;
    expected.U8(0).U8(0).U8(0);
    Str(Str(expected, ""), "");
    Floats(expected, {0, 0, 1, 1, 0, 1, 0, 0, -10000, 10000, 0, 0, 0}).U16(0).U16(0);
    Str(expected, "").U32(0xFFFFFFFFu);
    EXPECT_EQ(expected.data, Written(layer));
}

TEST(TerrainMaterialLayer, BadChunkCountsAndCopies) {
    // A chunk count beyond the bytes left is refused before anything is added.
    Bytes tooMany;
    tooMany.U8(4).U8(6).U8(0x0C);
    Floats(Names(tooMany), {0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}).U16(12).U16(40000).U16(5).U8(0);
    TerrainMaterialLayer refused;
    EXPECT_FALSE(Read(refused, tooMany.data, 39));
    EXPECT_EQ(0u, refused.ChunkIndices.GetCount());

    Bytes record;
    record.U8(4).U8(6).U8(0x0C);
    Floats(Names(record), {0.1f, 0.2f, 0.3f, 0.4f, -5, 5, 1, 2, 9}).U16(12).U16(2).U16(5).U8(2);
    record.U8(1).U8(2).U8(3).U8(4).U16(6).U8(0);
    Str(record, "beach").U8(0x11).U8(0x22).U8(0x33).U8(0x44);
    TerrainMaterialLayer source;
    ASSERT_TRUE(Read(source, record.data, 39));
    TerrainMaterialLayer copy;
    copy.ChunkIndices.Add(99);
    ASSERT_TRUE(copy.CopyFrom(source));
    // The old chunk list is replaced, the masks come along.
    EXPECT_EQ(record.data, Written(copy));
}

}  // namespace TerrainMaterialLayerTestFile
