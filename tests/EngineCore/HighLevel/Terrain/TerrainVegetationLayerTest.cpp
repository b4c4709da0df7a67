// Terrain vegetation layers: the record by format version against fixtures laid out by hand, the texture and
// model named by a record (found after the load folder, refused when the name could leave the data folders),
// bad chunk lists, copies, and the models a terrain's layers reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace TerrainVegetationLayerTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using ResourceTestSupport::LogRecorder;

namespace {

Bytes& Str(Bytes& bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

Bytes& Floats(Bytes& bytes, std::initializer_list<float> values) {
    for (float value : values) bytes.F32(value);
    return bytes;
}

// Kind, flags 0x0A, colour bytes 11 22 33 44, size (2, 3), visible distance 50, alpha reference 0.25 and
// ParameterB 0.6.
Bytes Head(uint8_t kind) {
    Bytes bytes;
    bytes.U8(kind).U8(0x0A).U8(0x11).U8(0x22).U8(0x33).U8(0x44);
    return Floats(bytes, {2, 3, 50, 0.25f, 0.6f});
}

// The floats of a layer in stored order: size, visible distance, alpha reference, ParameterB, RangeB,
// ParameterC, RangeA, sway amplitude and speed, ParameterD, ParameterE, ParameterA.
std::vector<float> StoredFloats(const TerrainVegetationLayer& layer) {
    return {layer.Size.x,        layer.Size.y,      layer.VisibleDistance, layer.AlphaReference, layer.ParameterB,
            layer.RangeB[0],     layer.RangeB[1],   layer.RangeB[2],       layer.RangeB[3],      layer.ParameterC,
            layer.RangeA[0],     layer.RangeA[1],   layer.RangeA[2],       layer.RangeA[3],      layer.SwayAmplitude,
            layer.SwaySpeed,     layer.ParameterD,  layer.ParameterE,      layer.ParameterA};
}

std::vector<uint32_t> Indices(const Array<uint32_t, kMemoryTagTerrain>& indices) {
    return std::vector<uint32_t>(indices.begin(), indices.end());
}

// The mask resolution of each listed chunk (-1 when the table has none for it).
std::vector<int> MaskResolutions(const Array<uint32_t, kMemoryTagTerrain>& indices, const TerrainMaskMapTable& masks) {
    std::vector<int> resolutions;
    for (uint32_t chunk : indices) {
        uint32_t slot = 0;
        resolutions.push_back(masks.Find(chunk, slot) ? masks.GetValueAt(slot).GetResolution() : -1);
    }
    return resolutions;
}

class TerrainVegetationLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Kernel::GetInstance()->Init(1)); }
    void TearDown() override { Kernel::GetInstance()->Shutdown(); }

    // Reads the record into the layer; true when the reader stopped exactly at its end without failing.
    static bool Read(TerrainVegetationLayer& layer, const std::string& bytes, uint8_t version) {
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
    static std::string Written(TerrainVegetationLayer& layer) {
        return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(layer.Save(file)); });
    }
};

}  // namespace

TEST_F(TerrainVegetationLayerTest, EachVersionReadsItsFieldsAndKeepsTheOthersDefaults) {
    struct Row {
        uint8_t version;
        Bytes record;
        std::vector<float> floats;
        std::vector<uint32_t> chunks;
        std::vector<int> masks;
        std::string name;
    };
    std::vector<Row> rows;
    {
        // Only the first half of RangeB, then straight to the chunks: the sway keeps 0.2 and 1.
        Bytes r = Head(2);
        Floats(r, {0.1f, 0.9f}).U16(1).U16(5);
        rows.push_back({2, r, {2, 3, 50, 0.25f, 0.6f, 0.1f, 0.9f, 0, 0, 1, -10000, 10000, 0, 0, 0.2f, 1, 0, 0, 0.7f},
                        {5}, {0}, ""});
    }
    {
        // The sway and ParameterD and E, but neither the second half of RangeB, RangeA nor ParameterA.
        Bytes r = Head(2);
        Floats(r, {0.1f, 0.9f, 0.3f, 2, 4, 5}).U16(1).U16(5);
        rows.push_back({20, r, {2, 3, 50, 0.25f, 0.6f, 0.1f, 0.9f, 0, 0, 1, -10000, 10000, 0, 0, 0.3f, 2, 4, 5, 0.7f},
                        {5}, {0}, ""});
    }
    {
        // All of RangeB; chunks listed without masks, each getting an empty one.
        Bytes r = Head(2);
        Floats(r, {0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 2, 4, 5}).U16(2).U16(3).U16(9);
        rows.push_back({26, r, {2, 3, 50, 0.25f, 0.6f, 0.1f, 0.9f, 0.2f, 0.8f, 1, -10000, 10000, 0, 0, 0.3f, 2, 4, 5,
                                0.7f},
                        {3, 9}, {0, 0}, ""});
    }
    {
        // RangeA, ParameterA and masks, but neither ParameterC nor the name.
        Bytes r = Head(2);
        Floats(r, {0.1f, 0.9f, 0.2f, 0.8f, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f}).U16(1).U16(7).U8(1).U8(0x80);
        rows.push_back({35, r, {2, 3, 50, 0.25f, 0.6f, 0.1f, 0.9f, 0.2f, 0.8f, 1, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f},
                        {7}, {1}, ""});
    }
    {
        // Every field, in the writer's order.
        Bytes r = Head(2);
        Floats(r, {0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f}).U16(2).U16(7).U8(1).U8(0x80).U16(8).U8(0);
        Str(r, "meadow");
        rows.push_back({39, r, {2, 3, 50, 0.25f, 0.6f, 0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f},
                        {7, 8}, {1, 0}, "meadow"});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.version);
        TerrainVegetationLayer layer;
        ASSERT_TRUE(Read(layer, row.record.data, row.version));
        EXPECT_EQ(2, layer.Kind);
        EXPECT_EQ(0x0A, layer.Flags);
        EXPECT_EQ(0x44332211u, layer.Color);
        EXPECT_EQ(row.floats, StoredFloats(layer));
        EXPECT_EQ(row.chunks, Indices(layer.ChunkIndices));
        EXPECT_EQ(row.masks, MaskResolutions(layer.ChunkIndices, layer.MaskMaps));
        EXPECT_EQ(row.name, std::string(layer.Name.GetBuffer()));
        // Not stored: the run-time settings keep their defaults.
        EXPECT_EQ(1, layer.TextureFilteringMode);
        EXPECT_EQ(1000000u, layer.MaxVisibleInstances);
    }
    // The current version writes back exactly what it read.
    TerrainVegetationLayer layer;
    ASSERT_TRUE(Read(layer, rows.back().record.data, 39));
    EXPECT_EQ(rows.back().record.data, Written(layer));
}

TEST_F(TerrainVegetationLayerTest, ResourceNamesByKind) {
    // A new sprite layer without texture writes an empty name; one of another kind writes none.
    TerrainVegetationLayer sprites;
    Bytes expected;
    expected.U8(0).U8(0).U8(0xFF).U8(0x80).U8(0x80).U8(0x80);
    Floats(expected, {1, 1, 0, 0, 0.5f, 0, 1, 0, 0, 1, -10000, 10000, 0, 0, 0.2f, 1, 0, 0, 0.7f});
    Bytes withName = expected;
    Str(withName, "").U16(0);
    Str(withName, "");
    EXPECT_EQ(withName.data, Written(sprites));

    TerrainVegetationLayer other;
    other.Kind = 2;
    Bytes withoutName = expected;
    withoutName.data[0] = 2;
    withoutName.U16(0);
    Str(withoutName, "");
    EXPECT_EQ(withoutName.data, Written(other));

    // Reading the empty name asks the factory nothing (it would log any name it refuses or misses).
    LogRecorder log;
    TerrainVegetationLayer back;
    ASSERT_TRUE(Read(back, withName.data, 39));
    EXPECT_EQ(nullptr, back.GetTexture());
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(TerrainVegetationLayerTest, NamesResolveAfterTheLoadFolderAndUnsafeOnesAreRefused) {
    Kernel* kernel = Kernel::GetInstance();
    Resource* grass = kernel->GetResourceFactory()->CreateResource(kResourceTypeTexture, String("Forest/grass"));
    ASSERT_NE(nullptr, grass);
    ObjectModel* bush = kernel->GetObjectModelFactory()->CreateModel(0);
    ASSERT_NE(nullptr, bush);
    bush->SetName(String("Forest/bush"));
    ASSERT_TRUE(kernel->PushLoadFolder(String("Forest/")));

    struct Row {
        uint8_t kind;
        const char* name;
        bool found;
    };
    for (const Row& row : {Row{0, "grass", true}, Row{1, "bush", true}, Row{0, "../grass", false},
                           Row{1, "../bush", false}}) {
        SCOPED_TRACE(row.name);
        Bytes record = Head(row.kind);
        Floats(record, {0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f});
        Str(record, row.name).U16(1).U16(6).U8(0);
        Str(record, "meadow");
        LogRecorder log;
        {
            TerrainVegetationLayer layer;
            ASSERT_TRUE(Read(layer, record.data, 39));
            if (row.kind == 0) {
                EXPECT_EQ(row.found ? grass : nullptr, layer.GetTexture());
                EXPECT_EQ(row.found ? 2u : 1u, grass->GetReferenceCount());
            } else {
                EXPECT_EQ(row.found ? bush : nullptr, layer.GetModel());
                EXPECT_EQ(row.found ? 2u : 1u, bush->GetReferenceCount());
            }
            // The rest of the layer loads either way.
            EXPECT_EQ(std::vector<uint32_t>{6}, Indices(layer.ChunkIndices));
            EXPECT_STREQ("meadow", layer.Name.GetBuffer());
        }
        EXPECT_EQ(row.found ? 0u : 1u, log.Get().size());
        // The layer's reference went with it.
        EXPECT_EQ(1u, grass->GetReferenceCount());
        EXPECT_EQ(1u, bush->GetReferenceCount());
    }
    kernel->PopLoadFolder();
    grass->Release();
    bush->Release();
}

TEST_F(TerrainVegetationLayerTest, ChunkListsTheBytesCannotHoldAndDoubledChunks) {
    // A count far beyond the bytes left: refused before anything is added.
    Bytes tooMany = Head(2);
    Floats(tooMany, {0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f}).U16(0xFFFF).U16(1).U8(0);
    TerrainVegetationLayer layer;
    EXPECT_FALSE(Read(layer, tooMany.data, 39));
    EXPECT_EQ(0u, layer.ChunkIndices.GetCount());
    EXPECT_EQ(0u, layer.MaskMaps.GetCount());

    // A chunk listed twice keeps its first mask; the second one is read past, so the name still follows.
    Bytes doubled = Head(2);
    Floats(doubled, {0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f});
    doubled.U16(2).U16(4).U8(1).U8(9).U16(4).U8(2).U8(1).U8(2).U8(3).U8(4);
    Str(doubled, "meadow");
    TerrainVegetationLayer twice;
    ASSERT_TRUE(Read(twice, doubled.data, 39));
    EXPECT_EQ(std::vector<uint32_t>{4}, Indices(twice.ChunkIndices));
    ASSERT_EQ(1u, twice.MaskMaps.GetCount());
    EXPECT_EQ(1, twice.MaskMaps.GetValueAt(0).GetResolution());
    EXPECT_EQ(9, twice.MaskMaps.GetValueAt(0).GetData()[0]);
    EXPECT_STREQ("meadow", twice.Name.GetBuffer());
}

TEST_F(TerrainVegetationLayerTest, CopiesShareTheResourceAndTakeTheStoredFields) {
    Resource* grass =
        Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourceTypeTexture, String("grass"));
    ASSERT_NE(nullptr, grass);
    {
        TerrainVegetationLayer source;
        Bytes record = Head(0);
        Floats(record, {0.1f, 0.9f, 0.2f, 0.8f, 3, -5, 5, 1, 2, 0.3f, 2, 4, 5, 0.4f});
        Str(record, "grass").U16(2).U16(7).U8(2).U8(1).U8(2).U8(3).U8(4).U16(8).U8(0);
        Str(record, "meadow");
        ASSERT_TRUE(Read(source, record.data, 39));
        source.TextureFilteringMode = 3;
        source.MaxVisibleInstances = 12;

        TerrainVegetationLayer copy;
        ASSERT_TRUE(copy.CopyFrom(source));
        EXPECT_EQ(grass, copy.GetTexture());
        EXPECT_EQ(3u, grass->GetReferenceCount());
        EXPECT_EQ(1, copy.TextureFilteringMode);
        EXPECT_EQ(1000000u, copy.MaxVisibleInstances);
        // Every stored field, masks included, comes along: the copy writes the same record.
        EXPECT_EQ(Written(source), Written(copy));
        EXPECT_EQ(record.data, Written(copy));
    }
    EXPECT_EQ(1u, grass->GetReferenceCount());
    grass->Release();
}

TEST_F(TerrainVegetationLayerTest, TerrainsReportTheModelsOfTheirLayersOnceAndCopyTheirLayers) {
    ObjectModelFactory* models = Kernel::GetInstance()->GetObjectModelFactory();
    ObjectModel* bush = models->CreateModel(0);
    ObjectModel* other = models->CreateModel(0);
    ASSERT_NE(nullptr, bush);
    ASSERT_NE(nullptr, other);
    {
        Terrain terrain;
        uint32_t index = 0;
        // Two layers of the bush, one of sprites and one of models without a model.
        for (uint8_t kind : {1, 0, 1, 1}) {
            ASSERT_TRUE(terrain.AddVegetationLayer(index));
            terrain.GetVegetationLayer(index)->Kind = kind;
        }
        terrain.GetVegetationLayer(0)->SetModel(bush);
        terrain.GetVegetationLayer(2)->SetModel(bush);
        EXPECT_EQ(3u, index);

        Array<ObjectModel*> list;
        list.Add(other);
        EXPECT_TRUE(terrain.SearchReferencedModels(0xFFFFFFFFu, list));
        ASSERT_EQ(2u, list.GetCount());
        EXPECT_EQ(bush, list[1]);
        EXPECT_FALSE(terrain.SearchReferencedModels(0xFFFFFFFFu, list));

        ASSERT_TRUE(terrain.AddMaterialLayer(index));
        terrain.GetMaterialLayer(0)->Name = "rock";
        Terrain copy;
        ASSERT_TRUE(copy.CopyFrom(terrain));
        ASSERT_EQ(4u, copy.GetVegetationLayerCount());
        EXPECT_EQ(bush, copy.GetVegetationLayer(2)->GetModel());
        EXPECT_EQ(nullptr, copy.GetVegetationLayer(3)->GetModel());
        ASSERT_EQ(1u, copy.GetMaterialLayerCount());
        EXPECT_STREQ("rock", copy.GetMaterialLayer(0)->Name.GetBuffer());
        EXPECT_EQ(5u, bush->GetReferenceCount());
    }
    EXPECT_EQ(1u, bush->GetReferenceCount());
    bush->Release();
    other->Release();
}

}  // namespace TerrainVegetationLayerTestFile
