// Terrain chunks: their record against fixtures laid out by hand (old texture names, the old size byte, change
// bits, doubled layer indices, counts beyond the bytes), copying, and the back-to-front order of a layer's
// instances for a moving camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"

namespace TerrainChunkTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;

namespace {

// A string is stored as a 32-bit length and then its characters, with no terminator; an empty text
// leaves only the four bytes of a zero length. Returning the same buffer lets calls be chained.
Bytes& Name(Bytes& bytes, const std::string& text) {
    bytes.U32(static_cast<uint32_t>(text.size()));
    return bytes.Append(text);
}

// The stored form of a flat 2 x 2 grid.
std::string GridBytes() {
    // The grid's own Save makes these bytes, so the chunk fixtures follow the grid record whatever
    // its layout is. A grid written wrongly but read back the same way would not show up here.
    TerrainChunkHeightGrid grid;
    grid.Resize(2);
    grid.Fill(0.0f, Vector3(0.0f, 1.0f, 0.0f));
    return AnimTest::SavedBytes([&](File& file) { grid.Save(file); });
}

// A record up to and including its texture names: flags, position (4, 5, 6), box (-1, -2, -3)..(1, 2, 3).
Bytes RecordHead(uint32_t flags, bool thirdName) {
    // Version 17 records carry two texture names, later ones here three, so thirdName has to agree
    // with the version that the test passes to Read. The caller appends the layer count and the
    // layers.
    Bytes bytes;
    bytes.U32(flags).F32(4).F32(5).F32(6).F32(-1).F32(-2).F32(-3).F32(1).F32(2).F32(3).Append(GridBytes());
    Name(bytes, "ground");
    Name(bytes, "detail");
    if (thirdName) Name(bytes, "rock");
    return bytes;
}

// An instance at (x, 0, 0) with the X, Y and Z axes, as stored from version 30 on.
Bytes& Instance(Bytes& bytes, float x, uint32_t color) {
    // That makes 25 bytes: 12 of position, 9 of signed axis bytes where 127 stands for 1, and 4 of
    // colour. Records of version 29 have one more byte and are laid out by hand in their test.
    bytes.F32(x).F32(0).F32(0);
    for (int8_t b : {127, 0, 0, 0, 127, 0, 0, 0, 127}) bytes.U8(static_cast<uint8_t>(b));
    return bytes.U32(color);
}

// Each test gets a running Kernel and one chunk in a terrain of its own. The terrain is a member
// and outlives TearDown, so its chunks have to be removed there, while the Kernel is still up.
class TerrainChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        chunk = TerrainTestChunks::AddChunk(terrain, Box(Vector3(-16, -16, -16), Vector3(16, 16, 16)), 2);
        ASSERT_NE(chunk, nullptr);
    }
    void TearDown() override {
        terrain.RemoveAllChunks();
        Kernel::GetInstance()->Shutdown();
    }

    // Reads the record and checks that the reader stopped exactly at its end.
    void Read(const std::string& bytes, uint8_t version) {
        // Load returns true even when the bytes run out, so its result alone proves little: the
        // file's own failure flag is asked for too, inside the callback where the file is at hand.
        // The flag starts as true so that a callback that never ran also fails the test.
        uint32_t consumed = 0;
        bool failed = true;
        AnimTest::ReadBytes(
            bytes,
            [&](File& file) {
                EXPECT_TRUE(chunk->Load(file, version));
                failed = file.HasReadFailed();
            },
            &consumed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(bytes.size(), consumed);
    }
    std::string Written() {
        return AnimTest::SavedBytes([&](File& file) { EXPECT_TRUE(chunk->Save(file)); });
    }
    // Places instances at x = each distance, in that order, under layer 0.
    TerrainChunk::VegetationInfos& Place(std::initializer_list<float> distances) {
        // Layer 0 must not be in the table yet, or the insertion check fails, so a test calls this
        // once per chunk. The result refers to the entry inside the chunk's table, which lets a
        // test change the instances and the last sort position directly.
        uint32_t slot = 0;
        EXPECT_TRUE(chunk->GetVegetationInfos().InsertEmpty(0, slot));
        TerrainChunk::VegetationInfos& entry = chunk->GetVegetationInfos().GetValueAt(slot);
        for (float x : distances) entry.Instances.Add(TerrainVegetationInstance{Vector3(x, 0, 0), {}, 0, 0.0f});
        return entry;
    }
    static std::vector<float> Order(const TerrainChunk::VegetationInfos& entry) {
        std::vector<float> xs;
        for (const TerrainVegetationInstance& instance : entry.Instances) xs.push_back(instance.Position.x);
        return xs;
    }

    Terrain terrain;
    // Belongs to the terrain and is gone after RemoveAllChunks.
    TerrainChunk* chunk = nullptr;
};

}  // namespace

// Loading clears bits 1 to 4 of the flags, the mask 0x1E, and keeps the others: 0xFFFFFFFF becomes
// 0xFFFFFFE1. The stored position ends up as the global translation of the chunk's object.
TEST_F(TerrainChunkTest, Version17HasTwoNamesAndSavingWritesThreeWithTheChangeBitsCleared) {
    Bytes record = RecordHead(0xFFFFFFFFu, false);
    record.U32(0);
    Read(record.data, 17);
    EXPECT_EQ(0xFFFFFFE1u, chunk->GetFlags());
    EXPECT_TRUE(chunk->GetObject()->GetTransform().GetTranslation(kGlobalSpace) == Vector3(4, 5, 6));
    EXPECT_TRUE(chunk->GetBoundingBox().min == Vector3(-1, -2, -3));
    EXPECT_TRUE(chunk->GetBoundingBox().max == Vector3(1, 2, 3));
    EXPECT_EQ(2, chunk->GetGeometry().GetSize());
    EXPECT_STREQ("ground", chunk->GetFileName0().GetBuffer());
    EXPECT_STREQ("detail", chunk->GetFileName1().GetBuffer());
    EXPECT_TRUE(chunk->GetFileName2().IsEmpty());

    // All three names, then a count of 0 and nothing after it.
    Bytes expected = RecordHead(0xFFFFFFE1u, false);
    // The third name is empty but still written as a zero length, so the saved record is four
    // bytes longer than the one read.
    Name(expected, "");
    expected.U32(0);
    EXPECT_EQ(expected.data, Written());
}

// An instance of this version has a size byte between its axes and its colour, 26 bytes in all.
// The size replaces the lowest byte of the colour: 0x40 followed by the stored 0x302010FF gives
// 0x30201040, and the old alpha 0xFF is lost.
TEST_F(TerrainChunkTest, Version29SizeByteBecomesTheColoursAlpha) {
    Bytes record = RecordHead(0x100, true);
    record.U32(1).U32(3).U32(1).F32(1).F32(2).F32(3);
    for (uint8_t b : {127, 0, 0, 0, 127, 0, 0, 0, 0x81}) record.U8(b);
    record.U8(0x40).U8(0xFF).U8(0x10).U8(0x20).U8(0x30);
    Read(record.data, 29);
    ASSERT_EQ(1u, chunk->GetVegetationInfos().GetCount());
    EXPECT_EQ(3u, chunk->GetVegetationInfos().GetKeyAt(0));
    const auto& instances = chunk->GetVegetationInfos().GetValueAt(0).Instances;
    ASSERT_EQ(1u, instances.GetCount());
    EXPECT_EQ(0x30201040u, instances[0].Color);  // red 0x30, green 0x20, blue 0x10, alpha 0x40
    // The axis bytes are signed, so 0x81 reads as -127.
    EXPECT_EQ(-127, instances[0].Basis[8]);
    EXPECT_TRUE(instances[0].Position == Vector3(1, 2, 3));

    const std::string written = Written();
    Bytes expected = RecordHead(0x100, true);
    expected.U32(1).U32(3).U32(1).F32(1).F32(2).F32(3);
    for (uint8_t b : {127, 0, 0, 0, 127, 0, 0, 0, 0x81}) expected.U8(b);
    // The size byte is no longer written by itself. These four bytes are the merged colour, lowest
    // byte first.
    expected.U8(0x40).U8(0x10).U8(0x20).U8(0x30);
    EXPECT_EQ(expected.data, written);
}

// Layer 5 comes twice, with one instance and then with two. The second entry's instances must
// still be read and dropped, 50 bytes, or layer 2 behind them would be read from the wrong place.
// The table is ordered by key, so layer 2 comes first although it was stored last.
TEST_F(TerrainChunkTest, DoubledLayerIndexKeepsTheFirstEntryAndTheStreamAligned) {
    Bytes record = RecordHead(0, true);
    record.U32(3);
    Instance(record.U32(5).U32(1), 1.0f, 0x11);
    // The inner call runs first, so the instance at 2 is stored before the one at 3.
    Instance(Instance(record.U32(5).U32(2), 2.0f, 0x22), 3.0f, 0x33);
    Instance(record.U32(2).U32(1), 4.0f, 0x44);
    Read(record.data, 39);
    const auto& table = chunk->GetVegetationInfos();
    ASSERT_EQ(2u, table.GetCount());
    EXPECT_EQ(2u, table.GetKeyAt(0));
    EXPECT_EQ(5u, table.GetKeyAt(1));
    ASSERT_EQ(1u, table.GetValueAt(0).Instances.GetCount());
    EXPECT_EQ(0x44u, table.GetValueAt(0).Instances[0].Color);
    ASSERT_EQ(1u, table.GetValueAt(1).Instances.GetCount());
    EXPECT_EQ(0x11u, table.GetValueAt(1).Instances[0].Color);

    // Saved in key order.
    Bytes expected = RecordHead(0, true);
    expected.U32(2);
    Instance(expected.U32(2).U32(1), 4.0f, 0x44);
    Instance(expected.U32(5).U32(1), 1.0f, 0x11);
    // The position written is the object's, (4, 5, 6), as read.
    EXPECT_EQ(expected.data, Written());
}

// The first round claims 0x40000000 layers with no bytes behind them, the second 0x10000000
// instances in layer 7 with only one present. Load still returns true; the failure shows in the
// file, and no half-read layer stays in the table.
TEST_F(TerrainChunkTest, CountsBeyondTheBytesLeftFailTheRead) {
    for (bool entries : {true, false}) {
        Bytes record = RecordHead(0, true);
        if (entries) {
            record.U32(0x40000000u);
        } else {
            Instance(record.U32(1).U32(7).U32(0x10000000u), 1.0f, 0);
        }
        AnimTest::ReadBytes(record.data, [&](File& file) {
            EXPECT_TRUE(chunk->Load(file, 39));
            EXPECT_TRUE(file.HasReadFailed());
        });
        EXPECT_EQ(0u, chunk->GetVegetationInfos().GetCount()) << entries;
    }
}

TEST_F(TerrainChunkTest, CopyIntoAChunkWithoutObjectTakesAllButTheTranslation) {
    chunk->SetFlags(0x104);
    chunk->SetFileName0(String("a"));
    chunk->SetFileName1(String("b"));
    chunk->SetFileName2(String("c"));
    chunk->GetGeometry().SetSampleHeight(1, 1, 7.0f);
    chunk->GetObject()->GetTransform().SetTranslation(Vector3(9, 0, 0), kGlobalSpace);
    // Set to something other than zero so that the check below can tell a fresh sort position from
    // a copied one.
    Place({1.0f, 2.0f}).LastSortPosition = Vector3(3, 3, 3);
    chunk->GetMaterialInfos().AddEmpty(4);

    TerrainChunk copy;
    // The copy has key 1 and the source key 4, so finding only key 1 afterwards shows that the
    // copy's own entry was neither replaced nor added to.
    copy.GetMaterialInfos().AddEmpty(1);
    EXPECT_TRUE(copy.CopyFrom(*chunk));
    EXPECT_EQ(nullptr, copy.GetObject());
    EXPECT_EQ(0x104u, copy.GetFlags());
    EXPECT_TRUE(copy.GetBoundingBox().max == Vector3(16, 16, 16));
    EXPECT_STREQ("c", copy.GetFileName2().GetBuffer());
    EXPECT_EQ(7.0f, copy.GetGeometry().GetSample(1, 1).Height);
    ASSERT_EQ(1u, copy.GetVegetationInfos().GetCount());
    EXPECT_EQ(std::vector<float>({1.0f, 2.0f}), Order(copy.GetVegetationInfos().GetValueAt(0)));
    EXPECT_TRUE(copy.GetVegetationInfos().GetValueAt(0).LastSortPosition == Vector3(0, 0, 0));
    // Material coverage is the editor's, not the copy's.
    ASSERT_EQ(1u, copy.GetMaterialInfos().GetCount());
    EXPECT_EQ(1u, copy.GetMaterialInfos().GetKeyAt(0));
}

TEST_F(TerrainChunkTest, SortsFarthestFirstAndOnlyWhenTheCameraMovedOrTurnedEnough) {
    TerrainChunk::VegetationInfos& entry = Place({1.0f, 3.0f, 2.0f});
    const std::vector<float> sorted = {3.0f, 2.0f, 1.0f};
    const std::vector<float> reversed = {1.0f, 2.0f, 3.0f};
    // Whether a camera at `to` after a sort at `from` orders the instances again (they are reversed between).
    auto Resorts = [&](const Vector3& from, const Vector3& to) {
        entry.LastSortPosition = Vector3(1000, 0, -1000);  // far enough for any camera to sort
        chunk->SortVegetationInstances(from, 0);
        std::reverse(entry.Instances.begin(), entry.Instances.end());
        chunk->SortVegetationInstances(to, 0);
        return Order(entry) != reversed;
    };
    chunk->SortVegetationInstances(Vector3(0, 0, 0), 0);
    EXPECT_EQ(sorted, Order(entry));
    // At the origin a camera that has not moved at all still sorts again, while in the first case
    // below a move of 0.005 does not.
    EXPECT_TRUE(Resorts(Vector3(0, 0, 0), Vector3(0, 0, 0)));

    struct Case {
        const char* what;
        Vector3 from;
        Vector3 to;
        bool resorts;
    };
    // The turn is the cosine between the two camera directions seen from the origin. From (-50, 0,
    // 0) to (-50, 0, 10) it is 50 / 50.99, about 0.98, and the order stays; to (-40, 0, 30) it is
    // 40 / 50 = 0.8, below 0.9, and the instances are sorted. In the last case the direction is
    // the same and the move of 50 alone is enough.
    const Case cases[] = {
        {"near, moved 0.005", Vector3(-1, 0, 1), Vector3(-1.005f, 0, 1), false},
        {"near, moved 0.02", Vector3(-1, 0, 1), Vector3(-1.02f, 0, 1), true},
        {"far, turned a little", Vector3(-50, 0, 0), Vector3(-50, 0, 10), false},
        {"far, turned past 0.9", Vector3(-50, 0, 0), Vector3(-40, 0, 30), true},
        {"far, moved beyond the diagonal", Vector3(-50, 0, 0), Vector3(-100, 0, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resorts, Resorts(c.from, c.to)) << c.what;
        // Resorts only tells that the order is no longer the reversed one, so the full order is
        // checked here.
        if (c.resorts) {
            EXPECT_EQ(sorted, Order(entry)) << c.what;
        }
    }
    // No object, or a slot past the end: nothing happens.
    chunk->SortVegetationInstances(Vector3(1, 1, 1), 5);
}

TEST_F(TerrainChunkTest, SavingTellsTheHostOncePerChunk) {
    // A static can be used by the callback without a capture. It keeps its value if the test is
    // repeated in the same process, hence the reset.
    static int calls = 0;
    calls = 0;
    Kernel::GetInstance()->SetLongTaskCallback([](Kernel*) { ++calls; });
    Written();
    Written();
    // The callback sits in the shared Kernel, so it is taken out before later work can call it.
    Kernel::GetInstance()->SetLongTaskCallback(nullptr);
    EXPECT_EQ(2, calls);
}

TEST_F(TerrainChunkTest, SetMeshShowsTheMeshWithAShadowMaterialOfItsOwn) {
    GFXMesh* mesh = GFXMesh::Create();
    ASSERT_NE(nullptr, mesh);
    // One triangle gives the mesh the subset 0 whose material is asked for below.
    GFXMeshTestSupport::AddMeshSubset(mesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)});
    chunk->SetMesh(mesh);
    ObjectShapeAttributes* shape = chunk->GetObject()->GetShapeAttributes();
    ASSERT_NE(nullptr, shape);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(mesh, instance->GetMesh());
    GFXMaterial* material = instance->GetSubsetMaterial(0);
    ASSERT_NE(nullptr, material);
    EXPECT_TRUE(material->HasFlag1(kMaterialFlagCastsShadows));
    EXPECT_TRUE(material->HasFlag1(kMaterialFlagReceivesShadows));
    // The instance holds the only reference to its material.
    EXPECT_EQ(1u, material->GetReferenceCount());

    // A second chunk's mesh gets a material of its own.
    TerrainChunk* other = TerrainTestChunks::AddChunk(terrain, Box(Vector3(-16, -16, -16), Vector3(16, 16, 16)), 2);
    ASSERT_NE(nullptr, other);
    other->SetMesh(mesh);
    // Both chunks show the same mesh, so a shared material would carry a change made for one chunk
    // over to the other.
    EXPECT_NE(material, other->GetObject()->GetShapeAttributes()->GetMeshInstance()->GetSubsetMaterial(0));
    // Gives back the reference from Create; the two chunks stay in the terrain until TearDown.
    mesh->Release();

    // Without an object nothing happens.
    TerrainChunk bare;
    bare.SetMesh(nullptr);
}

// The instances differ only in their last field, the distance. The result has the sign a sort
// expects, turned round: 4 against 1 gives -1, so the farther instance goes first.
TEST(TerrainChunk, CompareInstanceDistanceOrdersFarthestFirst) {
    TerrainVegetationInstance near{Vector3(), {}, 0, 1.0f};
    TerrainVegetationInstance far{Vector3(), {}, 0, 4.0f};
    EXPECT_EQ(-1, TerrainChunk::CompareInstanceDistance(&far, &near));
    EXPECT_EQ(1, TerrainChunk::CompareInstanceDistance(&near, &far));
    EXPECT_EQ(0, TerrainChunk::CompareInstanceDistance(&near, &near));
}

TEST_F(TerrainChunkTest, HeightsComeFromTheChunkSamplesOverTheTerrainBounds) {
    // Samples along x with j and along z with i over the chunk's box, -16 to 16 on both; the object's place
    // does not move them.
    TerrainChunkHeightGrid& grid = chunk->GetGeometry();
    // Only the samples with j = 1 are raised, so the ground climbs along x from 0 to 8 and is
    // level along z. At x = 0 the query is halfway, (0 + 16) / 32 = 0.5, which gives 4.
    grid.Fill(0.0f, Vector3(0.0f, 1.0f, 0.0f));
    grid.SetSampleHeight(0, 1, 8.0f);  // x = 16, z = -16
    grid.SetSampleHeight(1, 1, 8.0f);  // x = 16, z = 16
    chunk->GetObject()->GetTransform().SetTranslation(Vector3(100, 5, 0), kGlobalSpace);
    terrain.RebuildTree();
    // x = 100 is where the object stands, yet it is outside, and the object's y of 5 is not added
    // to the heights. A NAN coordinate counts as outside too. The height of the outside rows is
    // not compared.
    const struct {
        float x, z;
        bool inside;
        float height;
    } cases[] = {
        {-16.0f, -16.0f, true, 0.0f}, {16.0f, 16.0f, true, 8.0f}, {0.0f, 0.0f, true, 4.0f},
        {17.0f, 0.0f, false, 0.0f},   {100.0f, 0.0f, false, 0.0f}, {NAN, 0.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        // Starts at a value that no row expects, so a query that reports success without setting
        // the height fails the comparison.
        float height = -1.0f;
        Vector3 normal;
        EXPECT_EQ(terrain.GetHeightAndNormal(c.x, c.z, height, normal), c.inside) << c.x << " " << c.z;
        if (!c.inside) continue;
        EXPECT_FLOAT_EQ(height, c.height) << c.x << " " << c.z;
        EXPECT_GT(normal.y, 0.0f);
    }
    terrain.GetChunkTree().Clear();  // the tree's references go before the chunks
}

}  // namespace TerrainChunkTestFile
