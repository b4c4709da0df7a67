// Terrain curve layers: the record by format version against fixtures laid out by hand, counts the bytes
// cannot hold, and copies.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"

namespace TerrainCurveLayerTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

// Writes a 32-bit length and then the characters, with no terminator. The bytes come in by value
// and go out again, so calls nest and the innermost one is written first.
Bytes Str(Bytes bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

// Name "road", kind 4, flags 2, resources "a" and "bb", ValueA 1.5, colour bytes 1 2 3 4.
Bytes Head() { return Str(Str(Str(Bytes(), "road").U8(4).U8(2), "a"), "bb").F32(1.5f).U8(1).U8(2).U8(3).U8(4); }

// Comparing the consumed count with the record's size catches a reader that stops early or skips a
// field, even when the values it did read look right.
void ReadLayer(TerrainCurveLayer& layer, const std::string& bytes, uint8_t version) {
    uint32_t consumed = 0;
    AnimTest::ReadBytes(bytes, [&](File& file) { EXPECT_TRUE(layer.Load(file, version)); }, &consumed);
    EXPECT_EQ(bytes.size(), consumed);
}

}  // namespace

// This record goes from the head straight to the curves. It has no ValueB or ValueC, so both keep
// their defaults, 2 and 8.
TEST(TerrainCurveLayer, RecordsOfVersion34KeepTheDefaultValues) {
    const std::string record = Head()
                                   .U16(1).U8(0).U16(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6)
                                   .U16(2).U16(7).U16(65535)
                                   .data;
    TerrainCurveLayer layer;
    ReadLayer(layer, record, 34);
    EXPECT_EQ("road", std::string(layer.Name.GetBuffer()));
    EXPECT_EQ(4, layer.Kind);
    EXPECT_EQ(2, layer.Flags);
    EXPECT_EQ("bb", std::string(layer.ResourceName1.GetBuffer()));
    EXPECT_EQ(1.5f, layer.ValueA);
    EXPECT_EQ(2.0f, layer.ValueB);
    EXPECT_EQ(8.0f, layer.ValueC);
    // The stored type byte 0 loads as Catmull-Rom, with its points.
    ASSERT_EQ(1u, layer.Curves.GetCount());
    EXPECT_EQ(kCurveTypeCatmullRom, layer.Curves[0].GetType());
    ASSERT_EQ(2u, layer.Curves[0].GetPointCount());
    EXPECT_EQ(Vector3(4, 5, 6), layer.Curves[0].GetPoint(1));
    ASSERT_EQ(2u, layer.ChunkIndices.GetCount());
    // The largest 16-bit index loads as the plain number 65535, not as a negative or special
    // value.
    EXPECT_EQ(65535u, layer.ChunkIndices[1]);
}

TEST(TerrainCurveLayer, WriterStoresEveryFieldAndTruncatesChunkIndices) {
    TerrainCurveLayer layer;
    layer.Name = "road";
    layer.Kind = 4;
    layer.Flags = 2;
    layer.ResourceName0 = "a";
    layer.ResourceName1 = "bb";
    layer.ValueA = 1.5f;
    // The lowest byte is stored first, so this value gives the bytes 1 2 3 4 that Head() ends
    // with.
    layer.Color = 0x04030201u;
    layer.ValueC = 9.0f;
    // Chunk indices are stored in 16 bits: 70000 - 65536 = 4464, the number expected in the
    // record.
    ASSERT_NE(decltype(layer.ChunkIndices)::kInvalidIndex, layer.ChunkIndices.Add(70000));
    ASSERT_NE(decltype(layer.ChunkIndices)::kInvalidIndex, layer.ChunkIndices.Add(3));
    // ValueB was never set, so its default 2 is written. The zero after the two floats is the
    // curve count.
    const std::string withoutCurves = Head().F32(2.0f).F32(9.0f).U16(0).U16(2).U16(4464).U16(3).data;
    EXPECT_EQ(withoutCurves, AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(layer.Save(file)); }));

    Curve3 curve;
    curve.SetType(kCurveTypeCatmullRom);
    curve.AddPoint(Vector3(1, 2, 3));
    ASSERT_NE(decltype(layer.Curves)::kInvalidIndex, layer.Curves.Add(curve));
    // Catmull-Rom is written as type byte 3, although a version 34 record holds 0 for it.
    const std::string record = Head().F32(2.0f).F32(9.0f).U16(1).U8(3).U16(1).F32(1).F32(2).F32(3)
                                   .U16(2).U16(4464).U16(3).data;
    EXPECT_EQ(record, AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(layer.Save(file)); }));
    TerrainCurveLayer back;
    ReadLayer(back, record, 39);
    EXPECT_EQ(9.0f, back.ValueC);
    EXPECT_EQ(0x04030201u, back.Color);
    EXPECT_EQ(4464u, back.ChunkIndices[0]);

    // A copy takes everything but the resources.
    TerrainCurveLayer copy;
    EXPECT_TRUE(copy.CopyFrom(layer));
    EXPECT_EQ("bb", std::string(copy.ResourceName1.GetBuffer()));
    EXPECT_EQ(9.0f, copy.ValueC);
    ASSERT_EQ(1u, copy.Curves.GetCount());
    EXPECT_EQ(Vector3(1, 2, 3), copy.Curves[0].GetPoint(0));
    // Only the file narrows the index; a copy in memory keeps 70000.
    EXPECT_EQ(70000u, copy.ChunkIndices[0]);
    EXPECT_EQ(nullptr, copy.GetResource0());
}

// Load still succeeds when a count promises more than the file holds. It keeps the elements that
// are really there and stops.
TEST(TerrainCurveLayer, CountsAreBoundedByTheBytesLeft) {
    // 60000 curves announced, one present with 50000 points announced and one present; then nothing.
    const std::string record = Head().F32(2).F32(8).U16(60000).U8(3).U16(50000).F32(1).F32(2).F32(3).data;
    TerrainCurveLayer layer;
    AnimTest::ReadBytes(record, [&](File& file) { EXPECT_TRUE(layer.Load(file, 39)); });
    ASSERT_EQ(1u, layer.Curves.GetCount());
    EXPECT_EQ(1u, layer.Curves[0].GetPointCount());
    EXPECT_EQ(0u, layer.ChunkIndices.GetCount());
    TerrainCurveLayer chunks;
    // 40000 chunk indices are announced and one follows, so one is kept.
    AnimTest::ReadBytes(Head().F32(2).F32(8).U16(0).U16(40000).U16(5).data,
                        [&](File& file) { EXPECT_TRUE(chunks.Load(file, 39)); });
    ASSERT_EQ(1u, chunks.ChunkIndices.GetCount());
    EXPECT_EQ(5u, chunks.ChunkIndices[0]);
}

}  // namespace TerrainCurveLayerTestFile
