// Building and changing a terrain through code: chunk-layer links kept on both sides through adds, removals and
// swaps, chunk removal renumbering the layers, vegetation instances stored as bytes, curves and the nearest
// curve point, quad corners, refused indices, and a whole copy that saves like its source and outlives it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace TerrainEditingTestFile {

using namespace Nalvora::EngineCore;

namespace {

// The index that a refused add writes to its output argument.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Copies the keys in the table's own order, so a comparison checks that order as well as which
// keys exist.
template <typename Table>
std::vector<uint32_t> Keys(const Table& table) {
    return std::vector<uint32_t>(table.GetKeys().begin(), table.GetKeys().end());
}

// Keeps the stored order, which the tests rely on: a layer lists its chunks as they were added.
std::vector<uint32_t> Indices(const Array<uint32_t, kMemoryTagTerrain>& indices) {
    return std::vector<uint32_t>(indices.begin(), indices.end());
}

// The mask of the chunk in the table: its resolution and bytes, or "-" when it has none.
std::string Mask(const TerrainMaskMapTable& masks, uint32_t chunk) {
    // An entry with no resolution gives "0:", which differs from "-" for no entry. Each byte is
    // followed by a space, so expected strings end in one.
    uint32_t slot = 0;
    if (!masks.Find(chunk, slot)) return "-";
    const TerrainMaskMap& mask = masks.GetValueAt(slot);
    std::string text = std::to_string(mask.GetResolution()) + ":";
    for (uint8_t byte : mask.GetData()) text += std::to_string(byte) + " ";
    return text;
}

// An n x n mask whose bytes count up from `first`.
void FillMask(TerrainMaskMapTable& masks, uint32_t chunk, uint8_t n, uint8_t first) {
    // The entry has to exist already; adding the chunk to the layer creates it. With n = 2 and
    // first = 10 the rows are 10 11 and 12 13.
    uint32_t slot = 0;
    ASSERT_TRUE(masks.Find(chunk, slot));
    TerrainMaskMap& mask = masks.GetValueAt(slot);
    // Sets the size before any byte is written, since a new mask has resolution 0 and no room for
    // bytes.
    mask.SetResolution(n);
    for (uint8_t row = 0; row < n; ++row) {
        for (uint8_t column = 0; column < n; ++column) mask.SetByte(row, column, static_cast<uint8_t>(first + row * n + column));
    }
}

// Starts each test with an empty terrain and a running kernel. The terrain is destroyed before the
// kernel shuts down because its chunks hold kernel objects.
class TerrainEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        terrain.reset(new Terrain());
    }
    void TearDown() override {
        terrain.reset();
        Kernel::GetInstance()->Shutdown();
    }

    // `count` chunks of 8 units in a row along X, 2 x 2 samples each.
    void AddChunks(Terrain& target, uint32_t count) {
        // Chunk c covers x from 8c to 8c + 8 and its object sits at the centre: chunk 1 spans 8 to
        // 16 with the object at x = 12.
        for (uint32_t c = 0; c < count; ++c) {
            const Box box(Vector3(c * 8.0f, 0.0f, 0.0f), Vector3(c * 8.0f + 8.0f, 0.0f, 8.0f));
            TerrainChunk* chunk = TerrainTestChunks::AddChunk(target, box, 2);
            ASSERT_NE(chunk, nullptr);
            chunk->GetObject()->GetTransform().SetTranslation(Vector3(c * 8.0f + 4.0f, 0.0f, 4.0f), kGlobalSpace);
        }
    }
    // Each material is named after the index it was created at, so the tests can follow a layer
    // through swaps and removals.
    void AddLayers(uint32_t heights, uint32_t materials, uint32_t vegetations, uint32_t curves) {
        uint32_t index = 0;
        for (uint32_t i = 0; i < heights; ++i) ASSERT_TRUE(terrain->AddHeightLayer(index));
        for (uint32_t i = 0; i < materials; ++i) {
            ASSERT_TRUE(terrain->AddMaterialLayer(index));
            terrain->SetMaterialLayerName(index, String(("material" + std::to_string(index)).c_str()));
        }
        for (uint32_t i = 0; i < vegetations; ++i) ASSERT_TRUE(terrain->AddVegetationLayer(index));
        for (uint32_t i = 0; i < curves; ++i) ASSERT_TRUE(terrain->AddCurveLayer(index));
    }
    // Appends an instance at (x, 0, 0) with the unit axes.
    void Plant(uint32_t chunk, uint32_t layer, float x) {
        // The chunk must already be in the layer, otherwise the instance is refused and the ASSERT
        // fails.
        ASSERT_TRUE(terrain->AddVegetationInstance(chunk, layer, Vector3(x, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                                                   Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), 1.0f,
                                                   0xFFFFFFFFu));
    }
    // The x of each instance of the chunk's entry for the layer; {-1} when there is no entry.
    std::vector<float> Planted(uint32_t chunk, uint32_t layer) {
        const TerrainChunk::VegetationTable& table = terrain->GetChunk(chunk)->GetVegetationInfos();
        uint32_t slot = 0;
        // The -1 marks a missing entry, as opposed to an entry that exists with no instances,
        // which gives an empty list.
        if (!table.Find(layer, slot)) return {-1.0f};
        std::vector<float> xs;
        for (const TerrainVegetationInstance& instance : table.GetValueAt(slot).Instances) xs.push_back(instance.Position.x);
        return xs;
    }
    std::string MaterialName(uint32_t layer) { return terrain->GetMaterialLayer(layer)->Name.GetBuffer(); }
    // The whole terrain as bytes. Comparing two of these checks every stored field at once, which
    // is how the tests show that a call changed nothing.
    static std::string Saved(Terrain& target) {
        return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(target.Save(file)); });
    }

    std::unique_ptr<Terrain> terrain;
};

}  // namespace

// --- Chunk-layer links ---

TEST_F(TerrainEditingTest, MaterialLayersKeepTheChunksKeysInStepThroughAddsRemovalsAndSwaps) {
    AddChunks(*terrain, 6);
    AddLayers(0, 3, 0, 0);
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(5, 0));
    const std::string before = Saved(*terrain);
    // Adding the same pair again is refused and leaves both sides as they were.
    EXPECT_FALSE(terrain->AddChunkToMaterialLayer(5, 0));
    EXPECT_EQ(Saved(*terrain), before);
    EXPECT_EQ(Keys(terrain->GetChunk(5)->GetMaterialInfos()), std::vector<uint32_t>({0}));
    EXPECT_EQ(Indices(terrain->GetMaterialLayer(0)->ChunkIndices), std::vector<uint32_t>({5}));
    // A new link also creates a mask entry, still without resolution or bytes.
    EXPECT_EQ(Mask(terrain->GetMaterialLayer(0)->MaskMaps, 5), "0:");

    // Chunk 5 under layers 0 and 2, chunk 1 under layer 1, chunk 2 under layer 0 alone.
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(5, 2));
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(1, 1));
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(2, 0));

    // The layers trade places and the chunks' keys follow. Chunk 5 is under both, so its keys stay
    // {0, 2}; chunk 2 moves from key 0 to key 2; chunk 1 is not involved.
    terrain->SwapMaterialLayers(0, 2);
    EXPECT_EQ(MaterialName(0), "material2");
    EXPECT_EQ(MaterialName(2), "material0");
    EXPECT_EQ(Keys(terrain->GetChunk(5)->GetMaterialInfos()), std::vector<uint32_t>({0, 2}));
    EXPECT_EQ(Keys(terrain->GetChunk(2)->GetMaterialInfos()), std::vector<uint32_t>({2}));
    EXPECT_EQ(Keys(terrain->GetChunk(1)->GetMaterialInfos()), std::vector<uint32_t>({1}));
    EXPECT_EQ(Indices(terrain->GetMaterialLayer(2)->ChunkIndices), std::vector<uint32_t>({5, 2}));
    // Swapping again restores the order that the removal below starts from.
    terrain->SwapMaterialLayers(0, 2);

    // Returns the number of layers left. Keys above the removed one go down by one: chunk 5 goes
    // from {0, 2} to {1}, chunk 1 from {1} to {0}, and chunk 2 ends with none.
    EXPECT_EQ(terrain->RemoveMaterialLayer(0), 2u);
    EXPECT_EQ(Keys(terrain->GetChunk(5)->GetMaterialInfos()), std::vector<uint32_t>({1}));
    EXPECT_EQ(Keys(terrain->GetChunk(1)->GetMaterialInfos()), std::vector<uint32_t>({0}));
    EXPECT_TRUE(terrain->GetChunk(2)->GetMaterialInfos().GetCount() == 0);
    EXPECT_EQ(MaterialName(0), "material1");
    EXPECT_EQ(MaterialName(1), "material2");

    // Removes the link everywhere it is kept: the chunk's key, the layer's index and the layer's
    // mask entry.
    terrain->RemoveChunkFromMaterialLayer(5, 1);
    EXPECT_EQ(terrain->GetChunk(5)->GetMaterialInfos().GetCount(), 0u);
    EXPECT_TRUE(terrain->GetMaterialLayer(1)->ChunkIndices.IsEmpty());
    EXPECT_EQ(terrain->GetMaterialLayer(1)->MaskMaps.GetCount(), 0u);
}

TEST_F(TerrainEditingTest, VegetationLayersMoveTheChunksEntriesWithTheirInstances) {
    AddChunks(*terrain, 2);
    AddLayers(0, 0, 3, 0);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, layer));
        // Layer n gets n + 1 instances starting at x = 10n, so layer 2 holds 20, 21 and 22. The
        // values tell later which layer an entry came from.
        for (uint32_t i = 0; i <= layer; ++i) Plant(0, layer, layer * 10.0f + i);
    }
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(0, 2));
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(1, 0));
    Plant(1, 0, 7.0f);
    TerrainChunk::VegetationTable& table = terrain->GetChunk(0)->GetVegetationInfos();
    // Chunk 0 has keys 0, 1 and 2, so slot 2 is the entry of layer 2.
    table.GetValueAt(2).LastSortPosition = Vector3(1.0f, 2.0f, 3.0f);
    TerrainVegetationLayer* last = terrain->GetVegetationLayer(2);

    // The later layer's instances and last sort position go down one key.
    terrain->RemoveVegetationLayer(1);
    ASSERT_EQ(terrain->GetVegetationLayerCount(), 2u);
    // The same layer object now sits at index 1; removal shifts the layers without recreating
    // them.
    EXPECT_EQ(terrain->GetVegetationLayer(1), last);
    EXPECT_EQ(Keys(table), std::vector<uint32_t>({0, 1}));
    EXPECT_EQ(Planted(0, 0), std::vector<float>({0.0f}));
    EXPECT_EQ(Planted(0, 1), std::vector<float>({20.0f, 21.0f, 22.0f}));
    EXPECT_EQ(table.GetValueAt(1).LastSortPosition.y, 2.0f);

    // Both entries exchange their instances; a chunk with one entry moves it to the other key.
    last->VisibleInstances.AddEmpty(2);
    terrain->SwapVegetationLayers(0, 1);
    EXPECT_EQ(terrain->GetVegetationLayer(0), last);
    EXPECT_EQ(Planted(0, 0), std::vector<float>({20.0f, 21.0f, 22.0f}));
    EXPECT_EQ(Planted(0, 1), std::vector<float>({0.0f}));
    // Chunk 1 was under layer 0 alone. After the swap it has no entry at key 0, and its instance
    // at x = 7 is under key 1.
    EXPECT_EQ(Planted(1, 0), std::vector<float>({-1.0f}));
    EXPECT_EQ(Planted(1, 1), std::vector<float>({7.0f}));
    EXPECT_TRUE(last->VisibleInstances.IsEmpty());

    // With itself: the records stay, only the visible instances go.
    last->VisibleInstances.AddEmpty(1);
    terrain->SwapVegetationLayers(0, 0);
    EXPECT_EQ(terrain->GetVegetationLayer(0), last);
    EXPECT_EQ(Planted(0, 0), std::vector<float>({20.0f, 21.0f, 22.0f}));
    EXPECT_TRUE(last->VisibleInstances.IsEmpty());

    // Cuts one link only. Chunk 0 stays under layer 1, and that layer still lists both chunks.
    terrain->RemoveChunkFromVegetationLayer(0, 0);
    EXPECT_EQ(Keys(table), std::vector<uint32_t>({1}));
    EXPECT_TRUE(terrain->GetVegetationLayer(0)->ChunkIndices.IsEmpty());
    EXPECT_EQ(Indices(terrain->GetVegetationLayer(1)->ChunkIndices), std::vector<uint32_t>({0, 1}));
}

TEST_F(TerrainEditingTest, RemovingAChunkRenumbersEveryLayerWithItsMasks) {
    AddChunks(*terrain, 3);
    AddLayers(1, 1, 1, 1);
    // Kept to show that the removal moves the chunk itself from index 2 to index 1.
    TerrainChunk* third = terrain->GetChunk(2);
    ASSERT_TRUE(terrain->AddChunkToHeightLayer(2, 0));
    ASSERT_TRUE(terrain->AddChunkToHeightLayer(1, 0));
    // A height layer accepts a chunk it already has, whereas material and vegetation layers return
    // false for one.
    EXPECT_TRUE(terrain->AddChunkToHeightLayer(1, 0));
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(2, 0));
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(1, 0));
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(2, 0));
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, 0));
    TerrainCurveLayer* curves = terrain->GetCurveLayer(0);
    // Curve layers list their chunks directly, so the indices are added to the array by hand.
    for (uint32_t chunk : {2u, 1u, 0u}) curves->ChunkIndices.Add(chunk);
    // Every mask starts at a different value, so its bytes show which chunk it was made for. The 3
    // x 3 mask starting at 50 belongs to the chunk about to be removed.
    FillMask(terrain->GetHeightLayer(0)->MaskMaps, 2, 2, 10);
    FillMask(terrain->GetHeightLayer(0)->MaskMaps, 1, 3, 50);
    FillMask(terrain->GetMaterialLayer(0)->MaskMaps, 2, 2, 20);
    FillMask(terrain->GetVegetationLayer(0)->MaskMaps, 2, 2, 30);
    FillMask(terrain->GetVegetationLayer(0)->MaskMaps, 0, 2, 40);
    Plant(2, 0, 5.0f);

    // Chunk 0 keeps its index, chunk 1 disappears from every layer, and chunk 2 becomes chunk 1
    // along with its instances and masks.
    terrain->RemoveChunk(1);
    ASSERT_EQ(terrain->GetChunkCount(), 2u);
    EXPECT_EQ(terrain->GetChunk(1), third);
    EXPECT_EQ(Planted(1, 0), std::vector<float>({5.0f}));
    const TerrainHeightLayer* height = terrain->GetHeightLayer(0);
    EXPECT_EQ(Indices(height->ChunkIndices), std::vector<uint32_t>({1}));
    EXPECT_EQ(Keys(height->MaskMaps), std::vector<uint32_t>({1}));
    EXPECT_EQ(Mask(height->MaskMaps, 1), "2:10 11 12 13 ");
    const TerrainMaterialLayer* material = terrain->GetMaterialLayer(0);
    EXPECT_EQ(Indices(material->ChunkIndices), std::vector<uint32_t>({1}));
    EXPECT_EQ(Mask(material->MaskMaps, 1), "2:20 21 22 23 ");
    const TerrainVegetationLayer* vegetation = terrain->GetVegetationLayer(0);
    // The order survives the renumbering: {2, 0} becomes {1, 0}.
    EXPECT_EQ(Indices(vegetation->ChunkIndices), std::vector<uint32_t>({1, 0}));
    EXPECT_EQ(Mask(vegetation->MaskMaps, 1), "2:30 31 32 33 ");
    EXPECT_EQ(Mask(vegetation->MaskMaps, 0), "2:40 41 42 43 ");
    EXPECT_EQ(Indices(curves->ChunkIndices), std::vector<uint32_t>({1, 0}));

    // Index 1 now means the former third chunk. Removing it leaves the layer with neither chunk
    // nor mask.
    terrain->RemoveChunkFromHeightLayer(1, 0);
    EXPECT_TRUE(height->ChunkIndices.IsEmpty());
    EXPECT_EQ(height->MaskMaps.GetCount(), 0u);
    ASSERT_TRUE(terrain->AddChunkToHeightLayer(0, 0));
    // Clearing drops the mask entries together with the indices.
    terrain->ClearHeightLayerChunks(0);
    EXPECT_TRUE(height->ChunkIndices.IsEmpty());
    EXPECT_EQ(height->MaskMaps.GetCount(), 0u);

    // The layers themselves stay, with their chunk lists emptied, so the pointers taken above can
    // still be read.
    terrain->RemoveAllChunks();
    EXPECT_EQ(terrain->GetChunkCount(), 0u);
    EXPECT_TRUE(vegetation->ChunkIndices.IsEmpty());
    EXPECT_TRUE(curves->ChunkIndices.IsEmpty());
}

// Each call names an index just past the end, or a pair with no entry, next to valid content that
// a wrong write would alter.
TEST_F(TerrainEditingTest, IndicesOutOfRangeChangeNothing) {
    AddChunks(*terrain, 2);
    AddLayers(1, 1, 1, 1);
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, 0));
    uint32_t curve = 0;
    ASSERT_TRUE(terrain->AddCurve(0, curve));
    ASSERT_TRUE(terrain->AddCurvePoint(0, 0, Vector3(1.0f, 2.0f, 3.0f)));
    const std::string before = Saved(*terrain);

    const Vector3 x(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(terrain->AddChunkToHeightLayer(2, 0));
    EXPECT_FALSE(terrain->AddChunkToHeightLayer(0, 1));
    EXPECT_FALSE(terrain->AddChunkToMaterialLayer(2, 0));
    EXPECT_FALSE(terrain->AddChunkToMaterialLayer(0, 1));
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(2, 0));
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(0, 1));
    EXPECT_FALSE(terrain->AddVegetationInstance(2, 0, x, x, x, x, 1.0f, 0));
    EXPECT_FALSE(terrain->AddVegetationInstance(1, 0, x, x, x, x, 1.0f, 0));  // no entry for the layer
    EXPECT_FALSE(terrain->AddCurve(1, curve));
    // The refused call overwrites the index left by the earlier successful one.
    EXPECT_EQ(curve, kNone);
    EXPECT_FALSE(terrain->AddCurvePoint(0, 1, x));
    EXPECT_FALSE(terrain->SetCurvePoint(0, 0, 1, x));
    EXPECT_FALSE(terrain->SetCurvePoint(1, 0, 0, x));
    // Nothing is removed, and the call returns the unchanged count of 1.
    EXPECT_EQ(terrain->RemoveMaterialLayer(1), 1u);
    terrain->RemoveChunk(2);
    terrain->RemoveHeightLayer(1);
    terrain->RemoveVegetationLayer(1);
    terrain->RemoveCurveLayer(1);
    terrain->RemoveCurve(0, 1);
    terrain->RemoveCurvePoint(0, 0, 1);
    terrain->SwapMaterialLayers(0, 1);
    terrain->SwapVegetationLayers(1, 0);
    terrain->SwapCurveLayers(0, 1);
    terrain->SetChunkBounds(2, Box());
    terrain->SetChunkFileName0(2, String("x"));
    terrain->SetChunkGeometryChanged(2, true);
    // Parameter 8 is out of range on a layer that does exist, so the parameter index is checked
    // separately from the layer index.
    terrain->SetHeightLayerParameter(0, 8, 5.0f);
    terrain->SetHeightLayerWeight(1, 5.0f);
    terrain->SetMaterialLayerColor(1, 0);
    terrain->SetVegetationLayerSize(1, Vector2(5.0f, 5.0f));
    terrain->SetCurveLayerName(1, String("x"));
    terrain->ClearVegetationInstances(0, 1);
    terrain->ClearHeightLayerChunks(1);
    // The void calls above report nothing, so equal saved bytes are the evidence that they did
    // nothing.
    EXPECT_EQ(Saved(*terrain), before);
}

TEST_F(TerrainEditingTest, AChunkArrayThatCannotGrowGivesNoIndex) {
    AddChunks(*terrain, 4);  // the array's first storage is full
    uint32_t index = 0;
    Memory::FailNextAllocations(1, 1);  // the chunk's own block succeeds, the array's growth fails
    EXPECT_FALSE(terrain->AddChunk(index));
    EXPECT_EQ(index, kNone);
    // The failed growth leaves the four chunks in place, and the next call succeeds at index 4.
    EXPECT_EQ(terrain->GetChunkCount(), 4u);
    ASSERT_TRUE(terrain->AddChunk(index));
    EXPECT_EQ(index, 4u);
    const TerrainChunk* chunk = terrain->GetChunk(4);
    EXPECT_EQ(chunk->GetFlags(), 0u);
    // A new chunk starts with default bounds, from -16 to 16 on the axes checked here, until they
    // are set.
    EXPECT_EQ(chunk->GetBoundingBox().min.x, -16.0f);
    EXPECT_EQ(chunk->GetBoundingBox().max.y, 16.0f);
    EXPECT_TRUE(chunk->GetObject()->HasType(kTypeShape));
    EXPECT_TRUE(chunk->GetObject()->HasType(kTypeCollider));
}

// --- Instances, curves, quads ---

TEST_F(TerrainEditingTest, InstancesStoreTheirSizeInTheAlphaByteAndTheirAxesAsClampedBytes) {
    AddChunks(*terrain, 1);
    AddLayers(0, 0, 1, 0);
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float size;
        uint32_t alpha;
    } sizes[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {-0.2f, 0}, {nan, 0}, {infinity, 0}};
    for (const auto& c : sizes) {
        ASSERT_TRUE(terrain->AddVegetationInstance(0, 0, Vector3(1.0f, 2.0f, 3.0f), Vector3(1.5f, -1.5f, 0.5f),
                                                   Vector3(nan, -infinity, 0.0f), Vector3(0.0f, 0.0f, 1.0f), c.size,
                                                   0x11223344u));
        const TerrainVegetationInstance& instance =
            terrain->GetChunk(0)->GetVegetationInfos().GetValueAt(0).Instances[0];
        // Only the lowest byte of the colour is replaced; the 0x44 passed in gives way to the
        // size.
        EXPECT_EQ(instance.Color, 0x11223300u | c.alpha) << c.size;
        // Axis components are clamped to -1 to 1 and multiplied by 127: 1.5 becomes 127, and 0.5
        // gives 63.5, cut to 63. NaN becomes 0, while negative infinity is clamped to -127.
        const int8_t basis[9] = {127, -127, 63, 0, -127, 0, 0, 0, 127};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(instance.Basis[i], basis[i]) << i;
        EXPECT_EQ(instance.Position.z, 3.0f);
        // Cleared on every round so that Instances[0] is the case being checked. The chunk's entry
        // for the layer stays.
        terrain->ClearVegetationInstances(0, 0);
        EXPECT_TRUE(terrain->GetChunk(0)->GetVegetationInfos().GetValueAt(0).Instances.IsEmpty());
    }
}

TEST_F(TerrainEditingTest, TheNearestCurvePointSkipsHiddenLayersAndShortCurvesAndRefusesBadSteps) {
    AddLayers(0, 0, 0, 2);
    uint32_t curve = 0;
    // Layer 0 is left out of picking: its curve passes through the point.
    terrain->GetCurveLayer(0)->Flags = TerrainCurveLayer::kFlagNotPickable;
    ASSERT_TRUE(terrain->AddCurve(0, curve));
    ASSERT_TRUE(terrain->AddCurvePoint(0, curve, Vector3(11.0f, 0.0f, 4.0f)));
    ASSERT_TRUE(terrain->AddCurvePoint(0, curve, Vector3(11.0f, 0.0f, 2.0f)));
    // Layer 1: a single point on the spot, then a three-point curve.
    ASSERT_TRUE(terrain->AddCurve(1, curve));
    // This point has the target's x and z, but a curve with one point is passed over, so the
    // answer must come from the next curve.
    ASSERT_TRUE(terrain->AddCurvePoint(1, curve, Vector3(11.0f, 0.0f, 3.0f)));
    ASSERT_TRUE(terrain->AddCurve(1, curve));
    EXPECT_EQ(curve, 1u);
    EXPECT_EQ(terrain->GetCurveLayer(1)->Curves[curve].GetType(), kCurveTypeCatmullRom);
    // An L-shaped path: along X to 10, then along Z. The target at x = 11, z = 3 lies just beside
    // the second leg.
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 10)}) {
        ASSERT_TRUE(terrain->AddCurvePoint(1, curve, p));
    }

    // The nearest point by brute force over the same curve.
    Curve3 reference = terrain->GetCurveLayer(1)->Curves[1];
    const Vector3 target(11.0f, 5.0f, 3.0f);
    Vector3 best;
    float bestSquared = 1e30f;
    for (int k = 0; k <= 100000; ++k) {
        const Vector3 q = reference.Evaluate(k / 100000.0f, true);
        // Distance is measured in X and Z only; the target's height of 5 does not count.
        const float dx = q.x - target.x, dz = q.z - target.z;
        if (dx * dx + dz * dz < bestSquared) bestSquared = dx * dx + dz * dz, best = q;
    }

    for (const float step : {0.1f, 0.5f}) {
        // Starting at 7 shows that both indices are written, with the match here and with -1 on
        // refusal below.
        int32_t layer = 7;
        int32_t index = 7;
        Vector3 found;
        ASSERT_TRUE(terrain->FindNearestCurvePoint(target, layer, index, found, step, true)) << step;
        EXPECT_EQ(layer, 1);
        EXPECT_EQ(index, 1);
        // Points taken a step apart leave the true nearest one at most half a step away: 0.05 for
        // a step of 0.1.
        EXPECT_LE((found - best).GetLength(), step * 0.5f) << step;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A step of zero, below zero or NaN would never carry a walk to the end of the curve, so the
    // call is refused.
    for (const float step : {0.0f, -1.0f, nan}) {
        int32_t layer = 7;
        int32_t index = 7;
        Vector3 found;
        EXPECT_FALSE(terrain->FindNearestCurvePoint(target, layer, index, found, step, false)) << step;
        EXPECT_EQ(layer, -1);
        EXPECT_EQ(index, -1);
        // On refusal the point is set to the largest float value instead of being left at its old
        // value.
        EXPECT_EQ(found.x, 3.4028235e38f);
    }
}

TEST_F(TerrainEditingTest, QuadCornersLieAroundTheCentreWithTheirTags) {
    Array<Terrain::QuadCorner> corners;
    // The array starts with one entry, so a count of 4 afterwards shows that it is replaced and
    // not appended to.
    corners.AddEmpty(1);
    Terrain::BuildQuadCorners(Vector2(1.0f, 2.0f), Vector2(4.0f, 6.0f), corners);
    ASSERT_EQ(corners.GetCount(), 4u);
    // The second component of each argument goes to X and the first to Z: X is 2 plus or minus 6 /
    // 2, so -1 and 5; Z is 1 plus or minus 4 / 2, so -1 and 3. Tag.x carries the side along Z and
    // Tag.y the side along X.
    const float expected[4][5] = {{-1, 0, -1, -1, -1}, {5, 0, -1, -1, 1}, {5, 0, 3, 1, 1}, {-1, 0, 3, 1, -1}};
    for (uint32_t i = 0; i < 4; ++i) {
        const Terrain::QuadCorner& corner = corners[i];
        const float got[5] = {corner.Position.x, corner.Position.y, corner.Position.z, corner.Tag.x, corner.Tag.y};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], expected[i][k]) << i << " " << k;
    }
}

// --- Copies ---

TEST_F(TerrainEditingTest, ACopySavesLikeItsSourceAndHoldsItsOwnReferences) {
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* resources = kernel->GetResourceFactory();
    // The test holds one reference to each of the three shared resources, which is why the counts
    // below end at 1.
    Resource* grass = resources->CreateResource(kResourceTypeTexture, String("grass"));
    Resource* hills = resources->CreateResource(kResourceTypeHeightMap, String("hills"));
    ObjectModel* bush = kernel->GetObjectModelFactory()->CreateModel(0);
    ASSERT_NE(grass, nullptr);
    ASSERT_NE(hills, nullptr);
    ASSERT_NE(bush, nullptr);
    bush->SetName(String("bush"));

    // A 2 x 2 terrain with every kind of layer, masks and instances, saved and loaded back so that its chunk tree
    // is the loaded one.
    std::string saved;
    {
        Terrain built;
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t column = 0; column < 2; ++column) {
                const Box box(Vector3(column * 8.0f, 0.0f, row * 8.0f), Vector3(column * 8.0f + 8.0f, 0.0f, row * 8.0f + 8.0f));
                TerrainChunk* chunk = TerrainTestChunks::AddChunk(built, box, 3);
                ASSERT_NE(chunk, nullptr);
                // Raises the middle sample of the 3 x 3 grid by a height from 2 to 4, depending on
                // row and column.
                chunk->GetGeometry().SetSampleHeight(1, 1, 2.0f + row + column);
                chunk->GetObject()->GetTransform().SetTranslation(
                    Vector3(column * 8.0f + 4.0f, 0.0f, row * 8.0f + 4.0f), kGlobalSpace);
                chunk->SetFileName0(String("ground"));
            }
        }
        // The samples were changed directly, so each chunk's height range is brought up to date
        // before the tree is rebuilt.
        for (uint32_t c = 0; c < 4; ++c) built.UpdateChunkHeightRange(c);
        built.RebuildTree();
        saved = Saved(built);
    }
    std::unique_ptr<Terrain> loaded(new Terrain());
    Terrain& source = *loaded;
    AnimTest::ReadBytes(saved, [&](File& file) { EXPECT_TRUE(source.Load(file)); });
    // A root and one leaf for each of the four chunks.
    ASSERT_EQ(source.GetChunkTree().GetNodeCount(), 5u);
    uint32_t index = 0;
    ASSERT_TRUE(source.AddHeightLayer(index));
    source.SetHeightLayerHeightMap(0, 1, static_cast<TerrainHeightMap*>(hills));
    source.SetHeightLayerParameter(0, 7, 0.25f);
    ASSERT_TRUE(source.AddChunkToHeightLayer(3, 0));
    FillMask(source.GetHeightLayer(0)->MaskMaps, 3, 2, 1);
    ASSERT_TRUE(source.AddMaterialLayer(index));
    source.SetMaterialLayerName(0, String("rock"));
    ASSERT_TRUE(source.AddChunkToMaterialLayer(2, 0));
    for (uint8_t kind : {TerrainVegetationLayer::kKindSprites, TerrainVegetationLayer::kKindModels}) {
        ASSERT_TRUE(source.AddVegetationLayer(index));
        source.SetVegetationLayerKind(index, kind);
        // The layer index doubles as the chunk index: the sprite layer gets chunk 0 and the model
        // layer gets chunk 1.
        ASSERT_TRUE(source.AddChunkToVegetationLayer(index, index));
        FillMask(source.GetVegetationLayer(index)->MaskMaps, index, 2, 9);
        ASSERT_TRUE(source.AddVegetationInstance(index, index, Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                                 Vector3(0, 0, 1), 0.5f, 0x80FF80FFu));
    }
    source.SetVegetationLayerTexture(0, static_cast<GFXTexture*>(grass));
    source.SetVegetationLayerModel(1, bush);
    ASSERT_TRUE(source.AddCurveLayer(index));
    ASSERT_TRUE(source.AddCurve(0, index));
    ASSERT_TRUE(source.AddCurvePoint(0, 0, Vector3(1, 2, 3)));
    ASSERT_TRUE(source.AddCurvePoint(0, 0, Vector3(4, 5, 6)));
    source.SetColour2(0x12345678u);
    const std::string expected = Saved(source);

    // The copy starts with content of its own, which it drops.
    AddChunks(*terrain, 3);
    AddLayers(1, 2, 1, 1);
    ASSERT_TRUE(terrain->CopyFrom(source));
    EXPECT_EQ(Saved(*terrain), expected);
    // The chunk's side of the links is checked directly too, not only through the saved bytes.
    EXPECT_EQ(Keys(terrain->GetChunk(2)->GetMaterialInfos()), std::vector<uint32_t>({0}));
    // Copied chunks do not count as changed.
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(terrain->GetChunk(c)->GetFlags() & TerrainChunk::kFlagsChanged, 0u) << c;
    // One reference each for the test, the source and the copy.
    EXPECT_EQ(hills->GetReferenceCount(), 3u);
    EXPECT_EQ(grass->GetReferenceCount(), 3u);
    EXPECT_EQ(bush->GetReferenceCount(), 3u);

    // The source gone, the copy stands whole.
    loaded.reset();
    // Destroying the source gives back its own reference only, so the copy does not depend on the
    // source's.
    EXPECT_EQ(hills->GetReferenceCount(), 2u);
    EXPECT_EQ(grass->GetReferenceCount(), 2u);
    EXPECT_EQ(bush->GetReferenceCount(), 2u);
    EXPECT_EQ(Saved(*terrain), expected);
    terrain.reset();
    EXPECT_EQ(hills->GetReferenceCount(), 1u);
    EXPECT_EQ(grass->GetReferenceCount(), 1u);
    EXPECT_EQ(bush->GetReferenceCount(), 1u);
    // The test's own references are given up here, before TearDown shuts down the kernel.
    grass->Release();
    hills->Release();
    bush->Release();
}

}  // namespace TerrainEditingTestFile
