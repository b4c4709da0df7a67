// The height map resource: made by the factory for kind 23, saved and loaded bit for bit, reloaded after an
// edit, sampled bilinearly, and files whose count does not match their size.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Animation/AnimTestSupport.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace TerrainHeightMapTestFile {

using namespace Nalvora::EngineCore;
using AnimTest::Bytes;
using ResourceTestSupport::LogRecorder;

namespace {

// Checks height maps through real files in a temporary folder. The fixture points the kernel's
// home path at that folder and installs its own factory, so a map's name alone decides which file
// it loads. Tests either save a map and compare the file byte by byte, or write a payload by hand
// with WriteFile, load it into a map from New, and look at the heights and the recorded warnings.
// Maps made with New are released by the test that made them.
class TerrainHeightMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/HeightMaps"));
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(&factory);
        kernel->SetHomePath(String(folder.Root().c_str()));
    }
    // The kernel holds a pointer to the factory member, so it is cleared here, before the
    // fixture's members are destroyed.
    void TearDown() override {
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(nullptr);
        kernel->SetHomePath(String());
    }

    TerrainHeightMap* New(const char* name) {
        Resource* resource = factory.NewResource(kResourceTypeHeightMap);
        if (resource == nullptr) return nullptr;
        resource->SetName(String(name));
        return static_cast<TerrainHeightMap*>(resource);
    }
    // The payload follows a standard resource header. A failed ASSERT in here leaves this helper
    // only, and the calling test goes on.
    void WriteFile(const char* name, const std::string& payload) {
        ASSERT_TRUE(folder.Write(std::string("Resources/HeightMaps/") + name + ".hmp",
                                 ResourceTestSupport::Header("NcX", 0) + payload));
    }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;
};

// Compares as raw bytes, because float comparison would take -0.0f and 0.0f for equal.
std::string Floats(const Array<float, kMemoryTagTerrain>& heights) {
    return std::string(reinterpret_cast<const char*>(heights.GetItems()), heights.GetCount() * sizeof(float));
}

}  // namespace

TEST_F(TerrainHeightMapTest, SavedMapsLoadBackBitForBitAndReloadsReplaceEdits) {
    TerrainHeightMap* map = New("Hills");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(kResourceTypeHeightMap), map->GetType());
    EXPECT_TRUE(map->HasFlag(kResourceFlagSaveable));
    EXPECT_EQ(1, map->GetParameter0());
    ASSERT_TRUE(map->Resize(3, 2));
    // Values that a detour through text or arithmetic could change: a negative zero, a number
    // below the smallest normal float, one near the float maximum, and 0.1f, which has no exact
    // binary form.
    const float heights[] = {-0.0f, 1.5f, -7.25f, 1e-40f, 3.4e38f, 0.1f};
    // Row by row with three columns: k = 4 goes to column 1, row 1, so the map's order matches the
    // array that is compared below.
    for (uint16_t k = 0; k < 6; ++k) map->SetHeight(k % 3, k / 3, heights[k]);
    // 513 is 0x0201, so both bytes of the 16-bit field matter; a value cut to eight bits would
    // come back as 1.
    map->SetParameter0(513);
    map->SetParameters(7, 9);
    ASSERT_TRUE(map->Save(String()));
    // Stored order: width, height, parameter 0 in 16 bits, parameters 1 and 2 in one byte each,
    // the count of heights, then the heights themselves.
    std::string expected = ResourceTestSupport::Header("NcX", 0) +
                           Bytes().U16(3).U16(2).U16(513).U8(7).U8(9).U32(6).data +
                           std::string(reinterpret_cast<const char*>(heights), sizeof(heights));
    EXPECT_EQ(expected, folder.Read("Resources/HeightMaps/Hills.hmp"));

    TerrainHeightMap* back = New("Hills");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->LoadAndNotify());
    EXPECT_EQ(3, back->GetWidth());
    EXPECT_EQ(2, back->GetHeight());
    EXPECT_EQ(513, back->GetParameter0());
    EXPECT_EQ(7, back->GetParameter1());
    EXPECT_EQ(9, back->GetParameter2());
    EXPECT_EQ(Floats(map->GetHeights()), Floats(back->GetHeights()));

    // An edit is replaced by the file's heights, not appended to.
    EXPECT_EQ(6u, back->Fill(42.0f));
    ASSERT_TRUE(back->LoadAndNotify());
    // The strings also compare in length, so twelve heights after the second load would fail here.
    EXPECT_EQ(Floats(map->GetHeights()), Floats(back->GetHeights()));
    float lowest = 0.0f;
    float highest = 0.0f;
    back->GetMinMax(lowest, highest);
    EXPECT_EQ(-7.25f, lowest);
    EXPECT_EQ(3.4e38f, highest);
    map->Release();
    back->Release();
}

TEST_F(TerrainHeightMapTest, SamplesBilinearlyAndAnswersOneWithoutData) {
    TerrainHeightMap* map = New("Ramp");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(1.0f, map->Sample(0.5f, 0.5f));
    float lowest = 0.0f;
    float highest = 0.0f;
    map->GetMinMax(lowest, highest);
    // FLT_MIN is the smallest positive normal float, not the most negative one. With no heights
    // the range therefore comes out with lowest above highest.
    EXPECT_EQ(FLT_MAX, lowest);
    EXPECT_EQ(FLT_MIN, highest);
    // A map with one side zero is accepted but holds no heights, so it samples as 1 and Fill
    // reports 0 cells.
    ASSERT_TRUE(map->Resize(0, 5));
    EXPECT_EQ(1.0f, map->Sample(0.5f, 0.5f));
    EXPECT_EQ(0u, map->Fill(3.0f));
    ASSERT_TRUE(map->Resize(2, 2));
    const float heights[] = {0.0f, 10.0f, 20.0f, 30.0f};
    for (uint16_t k = 0; k < 4; ++k) map->SetHeight(k % 2, k / 2, heights[k]);
    EXPECT_FLOAT_EQ(30.0f, map->Sample(1.0f, 1.0f));
    // The coordinate is scaled by the size: 0.25 * 2 = 0.5, halfway between 0 and 10 in row 0. In
    // the next line v = 0.5 gives row 1, halfway between 20 and 30.
    EXPECT_FLOAT_EQ(5.0f, map->Sample(0.25f, 0.0f));
    EXPECT_FLOAT_EQ(25.0f, map->Sample(0.25f, 0.5f));
    EXPECT_FLOAT_EQ(0.0f, map->Sample(-2.0f, -1.0f));
    // The same size keeps the heights.
    ASSERT_TRUE(map->Resize(2, 2));
    EXPECT_EQ(30.0f, map->GetHeights()[3]);
    map->Release();
}

TEST_F(TerrainHeightMapTest, CountsThatDifferFromTheSizeLoadTheSize) {
    // The stored count is what the file claims, the present count is how many floats really
    // follow. 0x40000000 floats of four bytes are 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic.
    struct Case {
        const char* name;
        uint32_t stored;
        uint32_t present;
    } cases[] = {{"Short", 2, 2}, {"Long", 9, 9}, {"Lying", 0x40000000u, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes payload;
        payload.U16(2).U16(2).U16(1).U8(0).U8(0).U32(c.stored);
        for (uint32_t k = 0; k < c.present; ++k) payload.F32(static_cast<float>(k + 1));
        WriteFile(c.name, payload.data);
        TerrainHeightMap* map = New(c.name);
        ASSERT_NE(map, nullptr);
        LogRecorder log;
        ASSERT_TRUE(map->LoadAndNotify());
        ASSERT_EQ(4u, map->GetHeights().GetCount());
        for (uint32_t k = 0; k < 4; ++k) {
            // The size 2 x 2 decides: Short gives 1, 2, 0, 0, Long stops after 4, and Lying gives
            // 1, 2, 3, 0.
            EXPECT_EQ(k < c.present ? static_cast<float>(k + 1) : 0.0f, map->GetHeights()[k]) << k;
        }
        ASSERT_EQ(1u, log.Warnings().size());
        EXPECT_NE(std::string::npos, log.Warnings()[0].find(c.name));
        map->Release();
    }
    // A file that ends inside its header fails and keeps the map's size and heights consistent.
    WriteFile("Cut", Bytes().U16(2).data);
    TerrainHeightMap* cut = New("Cut");
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->Resize(2, 2));
    EXPECT_FALSE(cut->LoadAndNotify());
    // 1 is the answer of a map without data, although this one was 2 x 2 before the load.
    EXPECT_EQ(1.0f, cut->Sample(0.5f, 0.5f));
    cut->Release();
}

// A few bytes cannot make the map allocate gigabytes: a header beyond the largest map fails with a warning.
TEST_F(TerrainHeightMapTest, AHeaderBeyondTheLargestMapIsRefused) {
    // 65535 x 65535 heights of four bytes would take about 17 GB, while the file holds three
    // floats.
    WriteFile("Huge", Bytes().U16(65535).U16(65535).U16(1).U8(0).U8(0).U32(3).F32(1).F32(2).F32(3).data);
    TerrainHeightMap* map = New("Huge");
    ASSERT_NE(map, nullptr);
    LogRecorder log;
    // Taken after the map and the recorder exist, so that the difference covers the load; 4096
    // bytes are left for small allocations such as the warning's text.
    const size_t before = Memory::GetAllocatedBytes();
    EXPECT_FALSE(map->LoadAndNotify());
    EXPECT_LE(Memory::GetAllocatedBytes(), before + 4096);
    EXPECT_EQ(0u, map->GetHeights().GetCount());
    EXPECT_EQ(1.0f, map->Sample(0.5f, 0.5f));
    ASSERT_EQ(1u, log.Warnings().size());
    EXPECT_NE(std::string::npos, log.Warnings()[0].find("Huge"));
    // The largest map itself is accepted.
    EXPECT_TRUE(map->Resize(4097, 4097));
    // 4097 x 4097 is 16,785,409 heights, about 67 MB; one more row is already refused.
    EXPECT_FALSE(map->Resize(4097, 4098));
    map->Release();
}

TEST_F(TerrainHeightMapTest, AFailedAllocationIsLogged) {
    LogRecorder log;
    Memory::FailNextAllocations(1);
    Resource* resource = nullptr;
    // Create is called directly rather than through the factory, right after the failure is armed,
    // so that the failure falls within Create.
    EXPECT_FALSE(TerrainHeightMap::Create(&resource));
    EXPECT_EQ(nullptr, resource);
    bool logged = false;
    for (const LogRecorder::Line& line : log.Get()) {
        logged |= line.level == 'E' && line.text.find("Not enough memory to allocate height map.") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace TerrainHeightMapTestFile
