// The sector tree: its file section laid by hand in every layout and read back, damaged and cut sections,
// the box and point lookups across split planes, branches, the visibility marking with its stamp, copies,
// and the sectors' visibility rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"

using namespace Nalvora::EngineCore;

namespace {

// --- Sections laid byte by byte, in the layout of a scene file version ---

struct Bytes {
    std::string data;
    void Raw(const void* p, size_t n) { data.append(static_cast<const char*>(p), n); }
    void U8(uint8_t v) { Raw(&v, 1); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void V3(const Vector3& v) { F32(v.x), F32(v.y), F32(v.z); }
};

struct Settings {
    uint32_t flags = 0;
    uint16_t maxDepth = 10;
    uint16_t minItemCount = 0;
    Vector3 minSectorSize = Vector3(16, 16, 16);
    uint16_t pvsSampleCount = 8;
    Box pvsBox = Box(Vector3(-9999, -9999, -9999), Vector3(9999, 9999, 9999));
    Box limitBox = Box(Vector3(-9999, -9999, -9999), Vector3(9999, 9999, 9999));
};

struct Record {
    int32_t parent, highChild, lowChild;
    uint8_t splitAxis;
    float splitValue;
    Box box;
    std::string row;  // the stored row bytes (their count is written before them)
};

std::string LaySection(uint8_t version, const Settings& s, const std::vector<Record>& sectors) {
    Bytes b;
    if (version >= 30) b.U32(s.flags);
    b.U16(s.maxDepth), b.U16(s.minItemCount), b.V3(s.minSectorSize);
    if (version >= 35) b.U16(s.pvsSampleCount), b.U16(1), b.V3(s.pvsBox.min), b.V3(s.pvsBox.max);
    b.U32(static_cast<uint32_t>(sectors.size()));
    for (const Record& r : sectors) {
        b.I32(r.parent), b.I32(r.highChild), b.I32(r.lowChild), b.U8(r.splitAxis), b.F32(r.splitValue);
        b.U32(static_cast<uint32_t>(r.row.size()));
        b.data += r.row;
        b.V3(r.box.min), b.V3(r.box.max);
    }
    if (version >= 39) b.V3(s.limitBox.min), b.V3(s.limitBox.max);
    return b.data;
}

// Where the sector count lies in a section of the version.
size_t CountOffset(uint8_t version) { return (version >= 30 ? 4 : 0) + 16 + (version >= 35 ? 28 : 0); }

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    return Box(Vector3(x0, y0, z0), Vector3(x1, y1, z1));
}

// Nine sectors in [-10, 10]^3: 0 splits x at 0 into 1 (high) and 2 (low); 1 splits y at 0 into 3 and 4;
// 2 splits z at 0 into 5 and 6; 3 splits x at 5 into 7 and 8. Leaves 4 to 8 carry two-byte rows.
std::vector<Record> NineSectors() {
    const std::string row4("\x11\x01", 2), row5("\x21\x00", 2), row6("\x41\x00", 2), row7("\x89\x00", 2),
        row8("\x09\x01", 2);
    return {
        {-1, 1, 2, 1, 0.0f, MakeBox(-10, -10, -10, 10, 10, 10), ""},
        {0, 3, 4, 2, 0.0f, MakeBox(0, -10, -10, 10, 10, 10), ""},
        {0, 5, 6, 3, 0.0f, MakeBox(-10, -10, -10, 0, 10, 10), ""},
        {1, 7, 8, 1, 5.0f, MakeBox(0, 0, -10, 10, 10, 10), ""},
        {1, -1, -1, 0, 0.0f, MakeBox(0, -10, -10, 10, 0, 10), row4},
        {2, -1, -1, 0, 0.0f, MakeBox(-10, -10, 0, 0, 10, 10), row5},
        {2, -1, -1, 0, 0.0f, MakeBox(-10, -10, -10, 0, 10, 0), row6},
        {3, -1, -1, 0, 0.0f, MakeBox(5, 0, -10, 10, 10, 10), row7},
        {3, -1, -1, 0, 0.0f, MakeBox(0, 0, -10, 5, 10, 10), row8},
    };
}

Settings OtherSettings() {
    Settings s;
    s.flags = 0x7;
    s.maxDepth = 12;
    s.minItemCount = 3;
    s.minSectorSize = Vector3(4, 5, 6);
    s.pvsSampleCount = 20;
    s.pvsBox = MakeBox(-50, -40, -30, 50, 40, 30);
    s.limitBox = MakeBox(-100, -90, -80, 100, 90, 80);
    return s;
}

// The open hook serves the section from memory.
std::string g_content;
bool ServeContent(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    file.GetBuffer().AddData(static_cast<uint32_t>(g_content.size()), g_content.data());
    totalSize = static_cast<uint32_t>(g_content.size());
    return true;
}

bool LoadSection(SceneSectorManager& manager, const std::string& bytes, uint8_t version) {
    g_content = bytes;
    File file;
    if (!file.OpenForLoad("sectors.bin", true)) return false;
    const bool loaded = manager.Load(file, version);
    file.Close();
    return loaded;
}

std::string SaveSection(const SceneSectorManager& manager) {
    File file;
    const std::string path = ::testing::TempDir() + "sectors-written.bin";
    if (!file.OpenForSave(path.c_str(), true, 0)) return "open failed";
    EXPECT_TRUE(manager.Save(file));
    const std::string bytes(reinterpret_cast<const char*>(file.GetConstBuffer().GetData()),
                            file.GetConstBuffer().GetSize());
    file.CloseWithoutSaving();
    return bytes;
}

void ExpectBox(const Box& actual, const Box& expected) {
    EXPECT_TRUE(actual.min == expected.min && actual.max == expected.max);
}

void ExpectSettings(const SceneSectorManager& m, const Settings& s, bool flags, bool pvs, bool limit) {
    const Settings defaults;
    EXPECT_EQ(m.GetFlags(), flags ? s.flags : defaults.flags);
    EXPECT_EQ(m.GetMaxDepth(), s.maxDepth);
    EXPECT_EQ(m.GetMinItemCount(), s.minItemCount);
    EXPECT_TRUE(m.GetMinSectorSize() == s.minSectorSize);
    EXPECT_EQ(m.GetPVSSampleCount(), pvs ? s.pvsSampleCount : defaults.pvsSampleCount);
    ExpectBox(m.GetPVSBox(), pvs ? s.pvsBox : defaults.pvsBox);
    ExpectBox(m.GetLimitBox(), limit ? s.limitBox : defaults.limitBox);
}

// A frustum of the six half-spaces x >= xMin, x <= xMax and |y|, |z| <= 100.
Frustum SlabFrustum(float xMin, float xMax) {
    Frustum f;
    f.planes[0].Set(Vector3(1, 0, 0), -xMin);
    f.planes[1].Set(Vector3(-1, 0, 0), xMax);
    f.planes[2].Set(Vector3(0, 1, 0), 100);
    f.planes[3].Set(Vector3(0, -1, 0), 100);
    f.planes[4].Set(Vector3(0, 0, 1), 100);
    f.planes[5].Set(Vector3(0, 0, -1), 100);
    return f;
}

class SceneSectorManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        File::SetOpenFileCallback(ServeContent, nullptr);
        Log::Mute();
    }
    void TearDown() override {
        Log::Unmute();
        File::SetOpenFileCallback(nullptr, nullptr);
    }
    void LoadNine(SceneSectorManager& m) { ASSERT_TRUE(LoadSection(m, LaySection(42, Settings(), NineSectors()), 42)); }
};

}  // namespace

// A newest-layout section laid by hand reads into the fields and is written back byte for byte.
TEST_F(SceneSectorManagerTest, NewestSectionReadsAndWritesBackByteForByte) {
    const Settings settings = OtherSettings();
    const std::vector<Record> records = NineSectors();
    const std::string bytes = LaySection(42, settings, records);
    SceneSectorManager manager;
    ASSERT_TRUE(LoadSection(manager, bytes, 42));

    ExpectSettings(manager, settings, true, true, true);
    ASSERT_EQ(manager.GetSectorCount(), 9u);
    EXPECT_EQ(manager.GetLeafCount(), 5u);
    const uint16_t depths[9] = {0, 1, 1, 2, 2, 2, 2, 3, 3};
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const SceneSectorManager::Sector& s = manager.GetSector(i);
        EXPECT_EQ(s.parent, records[i].parent);
        EXPECT_EQ(s.highChild, records[i].highChild);
        EXPECT_EQ(s.lowChild, records[i].lowChild);
        EXPECT_EQ(s.splitAxis, records[i].splitAxis);
        EXPECT_EQ(s.splitValue, records[i].splitValue);
        EXPECT_EQ(s.depth, depths[i]);
        EXPECT_EQ(s.visibleStamp, 0);
        ExpectBox(s.box, records[i].box);
        ASSERT_EQ(s.pvs.GetByteCount(), records[i].row.size());
        if (s.pvs.HasRow()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.pvs.GetBytes()), 2), records[i].row);
        }
    }
    EXPECT_TRUE(manager.GetSector(4).pvs.GetBit(8));
    EXPECT_FALSE(manager.GetSector(4).pvs.GetBit(7));

    EXPECT_EQ(SaveSection(manager), bytes);
}

// Older layouts: each version reads the settings it holds; the others keep what the manager had. A leaf's
// split axis reads as 0 whatever the file says.
TEST_F(SceneSectorManagerTest, OlderLayoutsReadTheSettingsTheyHold) {
    struct Case {
        uint8_t version;
        bool flags, pvs, limit;
    };
    const Case cases[] = {{22, false, false, false}, {29, false, false, false}, {30, true, false, false},
                          {34, true, false, false},  {35, true, true, false},   {38, true, true, false},
                          {39, true, true, true},    {43, true, true, true}};
    std::vector<Record> records = NineSectors();
    records[4].splitAxis = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SceneSectorManager manager;
        ASSERT_TRUE(LoadSection(manager, LaySection(c.version, OtherSettings(), records), c.version));
        ExpectSettings(manager, OtherSettings(), c.flags, c.pvs, c.limit);
        EXPECT_EQ(manager.GetSectorCount(), 9u);
        EXPECT_EQ(manager.GetLeafCount(), 5u);
        EXPECT_EQ(manager.GetSector(4).splitAxis, 0);
    }
}

// Rows are kept only for trees of eight sectors or more: a smaller tree's one-byte rows are passed over.
TEST_F(SceneSectorManagerTest, SmallTreeRowsArePassedOver) {
    const std::vector<Record> records = {
        {-1, 1, 2, 1, 0.0f, MakeBox(-1, -1, -1, 1, 1, 1), ""},
        {0, -1, -1, 0, 0.0f, MakeBox(0, -1, -1, 1, 1, 1), std::string("\x03", 1)},
        {0, -1, -1, 0, 0.0f, MakeBox(-1, -1, -1, 0, 1, 1), std::string("\x05", 1)},
    };
    SceneSectorManager manager;
    ASSERT_TRUE(LoadSection(manager, LaySection(42, Settings(), records), 42));
    ASSERT_EQ(manager.GetSectorCount(), 3u);
    EXPECT_FALSE(manager.GetSector(1).pvs.HasRow());
    ExpectBox(manager.GetSector(2).box, records[2].box);
    ExpectBox(manager.GetLimitBox(), Settings().limitBox);
}

// A count of 0 keeps the sectors held (and takes the settings); the rest of the section is left unread.
TEST_F(SceneSectorManagerTest, EmptySectionKeepsTheSectorsHeld) {
    SceneSectorManager manager;
    LoadNine(manager);
    ASSERT_TRUE(LoadSection(manager, LaySection(42, OtherSettings(), {}), 42));
    EXPECT_EQ(manager.GetSectorCount(), 9u);
    EXPECT_EQ(manager.GetMaxDepth(), OtherSettings().maxDepth);
    ExpectBox(manager.GetLimitBox(), Settings().limitBox);
}

// Sections that do not describe one tree keep no sectors (not even those held before) and none of their
// settings.
TEST_F(SceneSectorManagerTest, BrokenTreesKeepNoSectors) {
    struct Case {
        const char* what;
        uint32_t sector;
        int32_t parent, highChild, lowChild;
        int splitAxis;     // -1: unchanged
        int rowBytes;      // -1: unchanged
    };
    const Case cases[] = {
        {"sector 3 names parent 7", 3, 7, 7, 8, -1, -1},
        {"root with a parent", 0, 0, 1, 2, -1, -1},
        {"parent not naming the sector", 4, 2, -1, -1, -1, -1},
        {"unpaired children", 3, 1, 7, -1, -1, -1},
        {"unpaired children, low only", 3, 1, -1, 8, -1, -1},
        {"child below -1", 3, 1, -5, -1, -1, -1},
        {"child out of range", 3, 1, 7, 99, -1, -1},
        {"identical children", 3, 1, 7, 7, -1, -1},
        {"child naming another parent", 2, 0, 7, 8, -1, -1},
        {"split sector without an axis", 1, 0, 3, 4, 0, -1},
        {"split axis past z", 1, 0, 3, 4, 4, -1},
        {"row of one byte", 4, 1, -1, -1, -1, 1},
        {"row of three bytes", 4, 1, -1, -1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Record> records = NineSectors();
        Record& r = records[c.sector];
        r.parent = c.parent, r.highChild = c.highChild, r.lowChild = c.lowChild;
        if (c.splitAxis >= 0) r.splitAxis = static_cast<uint8_t>(c.splitAxis);
        if (c.rowBytes >= 0) r.row.assign(static_cast<size_t>(c.rowBytes), '\x01');
        SceneSectorManager manager;
        LoadNine(manager);
        EXPECT_FALSE(LoadSection(manager, LaySection(42, OtherSettings(), records), 42));
        EXPECT_EQ(manager.GetSectorCount(), 0u);
        EXPECT_EQ(manager.GetLeafCount(), 0u);
        ExpectSettings(manager, Settings(), false, false, false);
        EXPECT_EQ(manager.FindSectorAtPoint(Vector3(1, 1, 1)), -1);
    }
}

// A section cut anywhere, or claiming more sectors than its bytes can hold, keeps no sectors; nothing is
// read outside the content (the sanitizers watch).
TEST_F(SceneSectorManagerTest, CutSectionsAndLargeCountsKeepNoSectors) {
    const std::string bytes = LaySection(42, OtherSettings(), NineSectors());
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        SceneSectorManager manager;
        LoadNine(manager);
        EXPECT_FALSE(LoadSection(manager, bytes.substr(0, length), 42));
        EXPECT_EQ(manager.GetSectorCount(), 0u);
        EXPECT_EQ(manager.GetMaxDepth(), Settings().maxDepth);
    }
    for (const uint32_t count : {10u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        std::string large = bytes;
        for (int i = 0; i < 4; ++i) large[CountOffset(42) + i] = static_cast<char>(count >> (8 * i));
        SceneSectorManager manager;
        Memory::ResetPeakAllocatedBytes();
        const uint32_t before = Memory::GetAllocatedBytes();
        EXPECT_FALSE(LoadSection(manager, large, 42));
        EXPECT_EQ(manager.GetSectorCount(), 0u);
        // Only the file's content was held: the count sized nothing.
        EXPECT_LT(Memory::GetPeakAllocatedBytes() - before, 4096u);
    }
}

// Points and boxes against the split planes of the nine-sector tree.
TEST_F(SceneSectorManagerTest, PointAndBoxLookupsAcrossSplitPlanes) {
    SceneSectorManager manager;
    LoadNine(manager);
    struct PointCase {
        const char* what;
        Vector3 point;
        int32_t sector;
    };
    const PointCase points[] = {
        {"on the plane x = 5", Vector3(5, 3, 3), 7},
        {"on the planes x = 0 and y = 0", Vector3(0, 0, 3), 8},
        {"on the plane z = 0", Vector3(-3, 3, 0), 5},
        {"inside a low leaf", Vector3(3, -3, 3), 4},
        {"on the root's face", Vector3(-10, -10, -10), 6},
        {"outside the root", Vector3(10.5f, 0, 0), -1},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(manager.FindSectorAtPoint(c.point), c.sector);
    }
    EXPECT_EQ(manager.FindSectorAtPointFrom(3, Vector3(5, 3, 3)), 7);
    EXPECT_EQ(manager.FindSectorAtPointFrom(9, Vector3(5, 3, 3)), -1);
    EXPECT_EQ(manager.FindSectorAtPointFrom(-1, Vector3(5, 3, 3)), -1);

    struct BoxCase {
        const char* what;
        Box box;
        int32_t sector;
    };
    const BoxCase boxes[] = {
        {"crossing x = 0 by 0.01", MakeBox(-0.01f, 1, 1, 1, 2, 2), 0},
        {"crossing x = 0 by less than the tolerance", MakeBox(-5e-7f, 1, 1, 1, 2, 2), 8},
        {"touching x = 0 from below", MakeBox(-1, 1, 1, 0, 2, 2), 5},
        {"upper face within the tolerance above x = 0", MakeBox(-1, 1, 1, 5e-7f, 2, 2), 5},
        {"crossing y = 0 inside sector 1", MakeBox(1, -1, 1, 2, 1, 2), 1},
        {"crossing x = 5 inside sector 3", MakeBox(4, 1, 1, 6, 2, 2), 3},
        {"the root box itself", MakeBox(-10, -10, -10, 10, 10, 10), 0},
        {"poking out of the root", MakeBox(1, 1, 1, 10.001f, 2, 2), -1},
    };
    Object* object = Kernel::GetInstance()->Init(1) ? Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0)
                                                    : nullptr;
    ASSERT_NE(object, nullptr);
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.what);
        object->SetSector(123);
        manager.FindObjectSector(object, &c.box);
        EXPECT_EQ(object->GetSector(), c.sector);
        if (c.sector >= 0) {
            EXPECT_EQ(manager.FindBoxSectorFrom(0, c.box), c.sector);
        }
    }
    EXPECT_EQ(manager.FindBoxSectorFrom(2, MakeBox(-2, 1, 1, -1, 2, 2)), 5);
    EXPECT_EQ(manager.FindBoxSectorFrom(-1, MakeBox(-2, 1, 1, -1, 2, 2)), -1);

    // Without a box the object's own bounding box is placed: a fresh object's small box around the origin
    // crosses the plane x = 0 and stays in the root.
    ASSERT_LT(object->GetBoundingBox().min.x, -1e-3f);
    ASSERT_GT(object->GetBoundingBox().max.x, 1e-3f);
    manager.FindObjectSector(object);
    EXPECT_EQ(object->GetSector(), 0);

    // Without sectors every object is filed outside them.
    manager.ClearSectors();
    const Box inside = MakeBox(1, 1, 1, 2, 2, 2);
    manager.FindObjectSector(object, &inside);
    EXPECT_EQ(object->GetSector(), -1);
    EXPECT_EQ(manager.FindSectorAtPoint(Vector3(1, 1, 1)), -1);
    EXPECT_EQ(manager.FindBoxSectorFrom(0, inside), -1);
    object->Release();
    Kernel::GetInstance()->Shutdown();
}

// Branches: equal sectors, none, or one an ancestor of the other.
TEST_F(SceneSectorManagerTest, SameBranch) {
    SceneSectorManager manager;
    LoadNine(manager);
    struct Case {
        int32_t a, b;
        bool same;
    };
    const Case cases[] = {
        {7, 1, true},   // grandparent
        {1, 7, true},
        {7, 0, true},   // root
        {5, 5, true},
        {-1, 5, true},
        {5, -1, true},
        {3, 4, false},  // siblings
        {7, 8, false},
        {7, 4, false},  // uncle
        {4, 7, false},
        {8, 2, false},
        {5, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(manager.IsSameBranch(c.a, c.b), c.same);
    }

    const std::vector<Record> root = {{-1, -1, -1, 0, 0.0f, MakeBox(-1, -1, -1, 1, 1, 1), ""}};
    ASSERT_TRUE(LoadSection(manager, LaySection(42, Settings(), root), 42));
    EXPECT_TRUE(manager.IsSameBranch(0, 0));
    EXPECT_TRUE(manager.IsSameBranch(0, -1));
    EXPECT_EQ(manager.FindSectorAtPoint(Vector3(0.5f, 0, 0)), 0);
}

// The marking visits only the sectors whose parents met the frustum; the stamp wraps after 256 passes, so
// a sector left alone for exactly 256 passes, or a fresh one at a pass of stamp 0, reads as marked.
TEST_F(SceneSectorManagerTest, MarkingAndTheStampWrapping) {
    SceneSectorManager manager;
    EXPECT_FALSE(manager.ComputeVisibleSectors(SlabFrustum(-100, 100)));
    EXPECT_EQ(manager.GetVisibleStamp(), 0);
    LoadNine(manager);

    // Every sector reads as marked before any pass: stamp 0 on both sides.
    for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(manager.IsSectorVisible(i));

    ASSERT_TRUE(manager.ComputeVisibleSectors(SlabFrustum(-100, 100)));
    EXPECT_EQ(manager.GetVisibleStamp(), 1);
    for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(manager.IsSectorVisible(i));

    // x >= 6 meets the root, sectors 1, 3, 4 and 7; 2 and 8 are tested and missed; 5 and 6 are never
    // visited and keep the stamp of the first pass.
    ASSERT_TRUE(manager.ComputeVisibleSectors(SlabFrustum(6, 100)));
    const bool marked[9] = {true, true, false, true, true, false, false, true, false};
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(manager.IsSectorVisible(i), marked[i]);
        EXPECT_EQ(manager.GetSector(i).visibleStamp, marked[i] ? 2 : 1);
    }
    EXPECT_TRUE(manager.IsSectorVisible(-1));
    EXPECT_TRUE(manager.IsSectorVisible(9));

    // The stamp comes back to 1 after 256 passes: sectors 5 and 6, untouched since the first pass, read
    // as unmarked until then and as marked again at that pass.
    for (int pass = 0; pass < 254; ++pass) manager.ComputeVisibleSectors(SlabFrustum(6, 100));
    EXPECT_EQ(manager.GetVisibleStamp(), 0);
    EXPECT_FALSE(manager.IsSectorVisible(5));
    EXPECT_TRUE(manager.IsSectorVisible(7));
    manager.ComputeVisibleSectors(SlabFrustum(6, 100));
    EXPECT_EQ(manager.GetVisibleStamp(), 1);
    EXPECT_TRUE(manager.IsSectorVisible(5));
    EXPECT_TRUE(manager.IsSectorVisible(6));

    // A sector read fresh (stamp 0) and never met again reads as marked at the pass whose stamp is 0.
    LoadNine(manager);
    for (int pass = 0; pass < 254; ++pass) manager.ComputeVisibleSectors(SlabFrustum(6, 100));
    EXPECT_EQ(manager.GetVisibleStamp(), 255);
    EXPECT_FALSE(manager.IsSectorVisible(2));
    manager.ComputeVisibleSectors(SlabFrustum(6, 100));
    EXPECT_EQ(manager.GetVisibleStamp(), 0);
    EXPECT_TRUE(manager.IsSectorVisible(2));
}

// A chain thousands of levels deep is read, looked up and marked without deep recursion.
TEST_F(SceneSectorManagerTest, DeepChainIsWalkedWithoutRecursion) {
    const int32_t levels = 20000;
    std::vector<Record> records;
    records.push_back({-1, 1, 2, 1, 0.0f, MakeBox(0, -1, -1, 1, 1, 1), ""});
    for (int32_t level = 1; level <= levels; ++level) {
        const int32_t high = 2 * level - 1, parent = level == 1 ? 0 : 2 * level - 3;
        const float split = 1.0f - 1.0f / static_cast<float>(level + 1);
        const bool last = level == levels;
        records.push_back({parent, last ? -1 : high + 2, last ? -1 : high + 3, static_cast<uint8_t>(last ? 0 : 1),
                           last ? 0.0f : split, MakeBox(0, -1, -1, 1, 1, 1), ""});
        records.push_back({parent, -1, -1, 0, 0.0f, MakeBox(0, -1, -1, 1, 1, 1), ""});
    }
    SceneSectorManager manager;
    ASSERT_TRUE(LoadSection(manager, LaySection(42, Settings(), records), 42));
    const int32_t deepest = 2 * levels - 1;
    EXPECT_EQ(manager.GetSector(deepest).depth, levels);
    EXPECT_TRUE(manager.ComputeVisibleSectors(SlabFrustum(-100, 100)));
    EXPECT_TRUE(manager.IsSectorVisible(deepest));
    EXPECT_EQ(manager.FindSectorAtPoint(Vector3(1, 0, 0)), deepest);
    EXPECT_TRUE(manager.IsSameBranch(deepest, 0));
    EXPECT_FALSE(manager.IsSameBranch(deepest, 2));
}

// A copy takes the settings, the tree and its rows with fresh stamps, and writes the same section; a clear
// leaves nothing to look up or mark.
TEST_F(SceneSectorManagerTest, CopyAndClear) {
    SceneSectorManager source;
    const std::string bytes = LaySection(42, OtherSettings(), NineSectors());
    ASSERT_TRUE(LoadSection(source, bytes, 42));
    source.ComputeVisibleSectors(SlabFrustum(-100, 100));

    SceneSectorManager copy;
    LoadNine(copy);
    copy.ComputeVisibleSectors(SlabFrustum(-100, 100));
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(SaveSection(copy), bytes);
    EXPECT_EQ(copy.GetLeafCount(), 5u);
    EXPECT_EQ(copy.GetSector(7).depth, 3);
    EXPECT_EQ(copy.GetSector(7).visibleStamp, 0);
    EXPECT_EQ(copy.GetVisibleStamp(), 1);
    EXPECT_NE(copy.GetSector(5).pvs.GetBytes(), source.GetSector(5).pvs.GetBytes());
    EXPECT_TRUE(copy.CopyFrom(copy));
    EXPECT_EQ(copy.GetSectorCount(), 9u);

    ASSERT_TRUE(copy.HasPVS());
    copy.ClearSectors();
    EXPECT_EQ(copy.GetSectorCount(), 0u);
    EXPECT_EQ(copy.GetLeafCount(), 0u);
    EXPECT_FALSE(copy.HasPVS());
    EXPECT_TRUE(copy.GetTerrainBounds());
    EXPECT_FALSE(copy.ComputeVisibleSectors(SlabFrustum(-100, 100)));
    EXPECT_EQ(copy.FindSectorAtPoint(Vector3(1, 1, 1)), -1);
    EXPECT_EQ(source.GetSectorCount(), 9u);

    // An empty manager written and read back stays empty, with its settings.
    SceneSectorManager empty;
    empty.SetPVSSampleCount(600);
    empty.SetSplitOnItems(true);
    SceneSectorManager readBack;
    ASSERT_TRUE(LoadSection(readBack, SaveSection(empty), 42));
    EXPECT_EQ(readBack.GetSectorCount(), 0u);
    EXPECT_EQ(readBack.GetPVSSampleCount(), 512);
    EXPECT_TRUE(readBack.GetSplitOnItems());
}

// Defaults of a new manager, and the clamped sample count.
TEST_F(SceneSectorManagerTest, DefaultsAndSettings) {
    SceneSectorManager manager;
    ExpectSettings(manager, Settings(), true, true, true);
    EXPECT_EQ(manager.GetSectorCount(), 0u);
    EXPECT_EQ(manager.GetScene(), nullptr);
    EXPECT_TRUE(manager.IsInPVSBox(Vector3(9999, -9999, 0)));
    EXPECT_FALSE(manager.IsInPVSBox(Vector3(9999.5f, 0, 0)));
    const uint16_t asked[] = {0, 3, 4, 100, 512, 513, 65535};
    const uint16_t kept[] = {4, 4, 4, 100, 512, 512, 512};
    for (int i = 0; i < 7; ++i) {
        manager.SetPVSSampleCount(asked[i]);
        EXPECT_EQ(manager.GetPVSSampleCount(), kept[i]) << asked[i];
    }
    manager.SetTerrainBounds(true);
    manager.SetSplitOnItems(true);
    manager.SetTerrainBounds(false);
    EXPECT_EQ(manager.GetFlags(), static_cast<uint32_t>(SceneSectorManager::kSectorFlagSplitOnItems));
}

// A row exists for eight sectors or more, ceil(n / 8) zeroed bytes; bits past it are neither set nor read.
TEST(SceneSectorPVSTest, AllocateSetAndFree) {
    SceneSectorPVS pvs;
    EXPECT_FALSE(pvs.Allocate(7));
    EXPECT_FALSE(pvs.HasRow());
    pvs.SetBit(0, true);
    EXPECT_FALSE(pvs.GetBit(0));

    ASSERT_TRUE(pvs.Allocate(17));
    EXPECT_EQ(pvs.GetByteCount(), 3u);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_FALSE(pvs.GetBit(i));
    pvs.SetBit(9, true);
    pvs.SetBit(16, true);
    pvs.SetBit(24, true);
    EXPECT_EQ(pvs.GetBytes()[1], 0x02);
    EXPECT_EQ(pvs.GetBytes()[2], 0x01);
    EXPECT_FALSE(pvs.GetBit(24));
    pvs.SetBit(9, false);
    EXPECT_FALSE(pvs.GetBit(9));
    EXPECT_TRUE(pvs.GetBit(16));

    ASSERT_TRUE(pvs.Allocate(8));
    EXPECT_EQ(pvs.GetByteCount(), 1u);
    EXPECT_FALSE(pvs.GetBit(0));
    pvs.Free();
    EXPECT_FALSE(pvs.HasRow());
    EXPECT_EQ(pvs.GetByteCount(), 0u);
}
