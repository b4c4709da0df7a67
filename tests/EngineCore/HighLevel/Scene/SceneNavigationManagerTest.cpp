// The navigation mesh: its file section laid by hand (every version, damaged and mutated sections), the
// build stages on small point sets and large grids, the path search with its stamps, and the node queries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

namespace {

std::vector<std::string> g_lines;

class SceneNavigationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        g_lines.clear();
        Log::SetMessageCallback([](int, const char* text) { g_lines.push_back(text); });
    }
    void TearDown() override { Log::SetMessageCallback(nullptr); }

    // Points of a regular grid with the spacing, columns along x, rows along z.
    static void AddGrid(SceneNavigationManager& mesh, int columns, int rows, float spacing, float x0 = 0.0f) {
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) mesh.AddNode(Vector3(x0 + c * spacing, 0.0f, r * spacing));
        }
    }
    // The section bytes that Save writes.
    std::string Saved(const SceneNavigationManager& mesh) {
        const std::string path = folder.Path("saved.bin");
        File file;
        if (!file.OpenForSave(path.c_str(), true, 256)) return "<not opened>";
        mesh.Save(file);
        file.Close();
        return folder.Read("saved.bin");
    }
    // Loads the bytes as a section; false when the read ran past the end of the bytes.
    bool Load(SceneNavigationManager& mesh, const std::string& bytes) {
        if (!folder.Write("section.bin", bytes)) return false;
        File file;
        if (!file.OpenForLoad(folder.Path("section.bin").c_str(), true)) return bytes.empty();
        EXPECT_TRUE(mesh.Load(file));
        const bool isInside = !file.HasReadFailed();
        file.Close();
        return isInside;
    }
    static bool Logged(const std::string& text) {
        for (const std::string& line : g_lines) {
            if (line == text) return true;
        }
        return false;
    }
    static int LinkCount(const SceneNavigationNode& node) {
        int count = 0;
        for (int32_t link : node.links) count += link != -1;
        return count;
    }

    TestFixtures::TempFolder folder;
};

// A version-6 node record: flags, position, eight links, region (50 bytes).
FileBytes& Node6(FileBytes& b, uint16_t flags, float x, float y, float z, std::vector<int32_t> links, int32_t region) {
    b.U8(static_cast<uint8_t>(flags)).U8(static_cast<uint8_t>(flags >> 8)).F32(x).F32(y).F32(z);
    for (int32_t link : links) b.U32(static_cast<uint32_t>(link));
    return b.U32(static_cast<uint32_t>(region));
}

// Two nodes one spacing apart along x, linked through slots 2 and 3, one column each, one region.
std::string TwoNodeSection(uint16_t firstFlags = 0x0001, int32_t firstLink = 1) {
    FileBytes b;
    b.U8(6).F32(2.0f).U32(2);
    Node6(b, firstFlags, 0.0f, 1.0f, 0.0f, {-1, -1, firstLink, -1, -1, -1, -1, -1}, 0);
    Node6(b, 0x0001, 2.0f, 1.0f, 0.0f, {-1, -1, -1, 0, -1, -1, -1, -1}, 0);
    b.U32(2).F32(0.0f).U32(0).U32(1).F32(2.0f).U32(1).U32(1);
    b.U32(1).U32(2).U32(0).U32(1);
    return b.Get();
}

}  // namespace

// --- The file section ---

TEST_F(SceneNavigationManagerTest, SectionsLaidByHandLoadAndSaveBackByteForByte) {
    SceneNavigationManager empty;
    FileBytes emptyBytes;
    emptyBytes.U8(6).F32(1.0f).U32(0).U32(0).U32(0);
    EXPECT_EQ(Saved(empty), emptyBytes.Get());
    EXPECT_EQ(emptyBytes.Get().size(), 17u);

    // Version 6 of two nodes: 1 + 4 + 4 + 2 x 50 + 4 + 2 x 12 + 4 + 12 bytes, read without a build.
    const std::string two = TwoNodeSection();
    ASSERT_EQ(two.size(), 9u + 2 * SceneNavigationManager::kNodeRecordSize + 28u + 16u);
    SceneNavigationManager mesh;
    ASSERT_TRUE(Load(mesh, two));
    EXPECT_FALSE(Logged("Navigation mesh : sorting nodes..."));
    EXPECT_EQ(mesh.GetNodeSpacing(), 2.0f);
    ASSERT_EQ(mesh.GetNodeCount(), 2u);
    EXPECT_EQ(mesh.GetNode(1).position.x, 2.0f);
    EXPECT_EQ(mesh.GetNode(0).links[2], 1);
    EXPECT_EQ(mesh.GetRegionCount(), 1u);
    EXPECT_EQ(Saved(mesh), two);

    // In-use and disabled are dropped on load; the border flag and other bits stay.
    SceneNavigationManager flagged;
    ASSERT_TRUE(Load(flagged, TwoNodeSection(0x0311)));
    EXPECT_EQ(flagged.GetNode(0).flags, 0x0011);
    flagged.SetNodeInUse(1, true);
    flagged.EnableNodesInBox(Box(Vector3(2, 1, 0), Vector3(2, 1, 0)), false);
    EXPECT_EQ(flagged.GetNode(1).flags, kNavigationNodeOnBorder | kNavigationNodeInUse | kNavigationNodeDisabled);
    SceneNavigationManager reloaded;
    ASSERT_TRUE(Load(reloaded, Saved(flagged)));
    EXPECT_EQ(reloaded.GetNode(1).flags, kNavigationNodeOnBorder);
}

TEST_F(SceneNavigationManagerTest, OlderSectionsAreRebuiltAndVersionTwoKeepsTheSpacing) {
    // Version 5: eight links, no regions, a lookup table that the build replaces.
    FileBytes v5;
    v5.U8(5).F32(1.0f).U32(3);
    for (float x : {2.0f, 0.0f, 1.0f}) {
        v5.U8(0).U8(0).F32(x).F32(0.0f).F32(0.0f);
        for (int k = 0; k < 8; ++k) v5.U32(0xFFFFFFFFu);
    }
    v5.U32(1).F32(9.0f).U32(0).U32(3);
    SceneNavigationManager mesh;
    ASSERT_TRUE(Load(mesh, v5.Get()));
    for (const char* line : {"Navigation mesh : sorting nodes...", "Navigation mesh : cleaning nodes...",
                             "Navigation mesh : connecting nodes...", "Navigation mesh : finding border nodes...",
                             "Navigation mesh : building lookup table...", "Navigation mesh : building clusters table...",
                             "Navigation mesh : checking integrity...", "Navigation mesh : checked integrity in 0s",
                             "Navigation mesh updated : 3 nodes (0Ko+0Ko)"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    ASSERT_EQ(mesh.GetNodeCount(), 3u);
    EXPECT_EQ(mesh.GetNode(0).position.x, 0.0f);
    EXPECT_EQ(mesh.GetNode(1).links[2], 2);
    EXPECT_EQ(mesh.GetLookupEntryCount(), 3u);
    EXPECT_EQ(mesh.GetRegionCount(), 1u);

    // Version 2: no spacing field; four links per node.
    SceneNavigationManager old;
    old.SetNodeSpacing(3.0f);
    FileBytes v2;
    v2.U8(2).U32(1).U8(0).U8(0).F32(0.0f).F32(0.0f).F32(0.0f).U32(~0u).U32(~0u).U32(~0u).U32(~0u).U32(0);
    ASSERT_TRUE(Load(old, v2.Get()));
    EXPECT_EQ(old.GetNodeSpacing(), 3.0f);
    EXPECT_EQ(old.GetNodeCount(), 1u);

    // A spacing that is not a finite number above 0 keeps the present one.
    FileBytes bad;
    bad.U8(6).F32(std::nanf("")).U32(0).U32(0).U32(0);
    ASSERT_TRUE(Load(old, bad.Get()));
    EXPECT_EQ(old.GetNodeSpacing(), 3.0f);
}

TEST_F(SceneNavigationManagerTest, DamagedSectionsNeverLeadOutsideTheNodes) {
    // A link equal to the node count: the section is rebuilt, and the link with it.
    SceneNavigationManager mesh;
    ASSERT_TRUE(Load(mesh, TwoNodeSection(0x0001, 2)));
    EXPECT_TRUE(Logged("Navigation mesh updated : 2 nodes (0Ko+0Ko)"));
    EXPECT_TRUE(mesh.ValidateLinks(false));
    EXPECT_EQ(mesh.GetNode(0).links[2], 1);  // relinked by the build
    Array<int32_t, kMemoryTagNavigation> path;
    mesh.FindPath(0, 1, path);

    // A node count far beyond the data reads the records that are there.
    std::string lying = TwoNodeSection();
    lying.replace(5, 4, TestFixtures::U32(0x7FFFFFFFu));
    SceneNavigationManager cut;
    Load(cut, lying);
    EXPECT_LE(cut.GetNodeCount(), 2u);

    // A position that is not finite drops its node; the section is rebuilt around the rest.
    FileBytes inf;
    inf.U8(6).F32(1.0f).U32(2);
    Node6(inf, 0, INFINITY, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1}, 0);
    Node6(inf, 0, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1, -1}, 0);
    inf.U32(0).U32(0);
    SceneNavigationManager finite;
    ASSERT_TRUE(Load(finite, inf.Get()));
    EXPECT_EQ(finite.GetNodeCount(), 1u);
    EXPECT_EQ(finite.FindNearestNode(Vector3(5, 5, 5)), 0);

    // Mutants of every layout: loads stay inside the bytes, queries and searches inside the nodes.
    const std::string seeds[] = {TwoNodeSection(), Saved(mesh)};
    uint32_t state = 77;
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    Log::SetMessageCallback(nullptr);
    for (int round = 0; round < 1000; ++round) {
        std::string bytes = seeds[round % 2];
        for (uint32_t e = 0, edits = 1 + next() % 4; e < edits; ++e) {
            const uint32_t at = next() % bytes.size();
            switch (next() % 3) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1, static_cast<char>(next())); break;
            }
            if (bytes.empty()) bytes = "\x06";
        }
        SceneNavigationManager mutant;
        Load(mutant, bytes);
        ASSERT_TRUE(mutant.ValidateLinks(false)) << round;
        const int32_t count = static_cast<int32_t>(mutant.GetNodeCount());
        const int32_t nearest = mutant.FindNearestNode(Vector3(1, 0, 0));
        ASSERT_TRUE(nearest >= -1 && nearest < count) << round;
        const int32_t random = mutant.GetRandomNode(0);
        ASSERT_TRUE(random >= -1 && random < count) << round;
        if (count > 0) {
            Array<int32_t, kMemoryTagNavigation> found;
            mutant.FindPath(0, count - 1, found);
            Vector3 point;
            mutant.FindNearestPointOnMesh(Vector3(0.5f, 0, 0), point);
            mutant.ComputeNodeNormal(0);
        }
    }
}

// --- The build ---

TEST_F(SceneNavigationManagerTest, CleaningKeepsPointsAStackingHeightApart) {
    const struct {
        std::vector<float> heights;
        std::vector<float> kept;
    } cases[] = {
        {{0.5f, 1.0f, 2.0f}, {2.0f}},
        {{0.0f, 1.0f, 2.0f}, {2.0f, 0.0f}},
        {{0.0f, 3.0f, 1.2f, 2.0f}, {3.0f, 1.2f}},
        {{0.0f, 1.7f}, {1.7f, 0.0f}},
    };
    for (const auto& c : cases) {
        SceneNavigationManager mesh;
        for (float y : c.heights) mesh.AddNode(Vector3(4.0f, y, 4.0f));
        mesh.AddNode(Vector3(5.0f, 0.0f, 4.0f));  // a neighbour at height 0
        ASSERT_TRUE(mesh.Build());
        ASSERT_EQ(mesh.GetNodeCount(), c.kept.size() + 1);
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(mesh.GetNode(static_cast<int32_t>(i)).position.y, c.kept[i]);
            // Stacked points are never linked to each other; a point 1 or more above its neighbour is not
            // linked to it.
            const SceneNavigationNode& node = mesh.GetNode(static_cast<int32_t>(i));
            EXPECT_EQ(node.links[2] != -1, node.position.y < 1.0f);
            for (uint32_t k = 0; k < kNavigationLinkCount; ++k) {
                if (k != 2) {
                    EXPECT_EQ(node.links[k], -1);
                }
            }
        }
    }
}

TEST_F(SceneNavigationManagerTest, AThreeByThreeGridLinksFlagsAndIndexes) {
    SceneNavigationManager mesh;
    // Added out of order, with offsets within the tolerance.
    for (int c = 2; c >= 0; --c) {
        for (int r = 0; r < 3; ++r) mesh.AddNode(Vector3(10.0f + c + 0.1f * (r == 1), 0.0f, 5.0f + r));
    }
    ASSERT_TRUE(mesh.Build());
    ASSERT_EQ(mesh.GetNodeCount(), 9u);
    for (int i = 0; i < 9; ++i) {
        const SceneNavigationNode& node = mesh.GetNode(i);
        EXPECT_EQ(std::lround(node.position.x - 10.0f), i / 3) << i;
        EXPECT_EQ(std::lround(node.position.z - 5.0f), i % 3) << i;
        EXPECT_EQ((node.flags & kNavigationNodeOnBorder) != 0, i != 4) << i;
        EXPECT_EQ(node.region, 0);
    }
    const int32_t expected[8] = {3, 5, 7, 1, 6, 8, 0, 2};  // slots 0..7 of the centre
    for (uint32_t k = 0; k < kNavigationLinkCount; ++k) EXPECT_EQ(mesh.GetNode(4).links[k], expected[k]) << k;
    for (int corner : {0, 2, 6, 8}) EXPECT_EQ(LinkCount(mesh.GetNode(corner)), 3) << corner;
    ASSERT_EQ(mesh.GetLookupEntryCount(), 3u);
    for (uint32_t e = 0; e < 3; ++e) {
        EXPECT_EQ(mesh.GetLookupEntry(e).x, 10.0f + e);
        EXPECT_EQ(mesh.GetLookupEntry(e).firstNode, 3 * e);
        EXPECT_EQ(mesh.GetLookupEntry(e).nodeCount, 3u);
    }
    ASSERT_EQ(mesh.GetRegionCount(), 1u);
    EXPECT_EQ(mesh.GetRegion(0).GetCount(), 9u);
    EXPECT_TRUE(mesh.ValidateLinks(false));
    mesh.GetNode(0).links[1] = 9;
    EXPECT_FALSE(mesh.ValidateLinks(true));
    EXPECT_EQ(mesh.GetNode(0).links[1], -1);

    // Two separate groups: regions in the order of their lowest node.
    SceneNavigationManager groups;
    AddGrid(groups, 2, 2, 1.0f, 50.0f);
    AddGrid(groups, 1, 2, 1.0f, 0.0f);
    ASSERT_TRUE(groups.Build());
    EXPECT_EQ(groups.GetRegionCount(), 2u);
    EXPECT_EQ(groups.GetNode(0).region, 0);
    EXPECT_EQ(groups.GetNode(2).region, 1);
}

TEST_F(SceneNavigationManagerTest, LargeBuildsReportTheirFiguresAndFloodWithoutRecursion) {
    // 122 columns of 122 nodes and one of 116: 15000 nodes, 123 lookup entries.
    SceneNavigationManager mesh;
    AddGrid(mesh, 122, 122, 1.0f);
    for (int r = 0; r < 116; ++r) mesh.AddNode(Vector3(122.0f, 0.0f, static_cast<float>(r)));
    int calls = 0;
    static int* counter = &calls;
    Kernel::GetInstance()->SetLongTaskCallback([](Kernel*) { ++*counter; });
    ASSERT_TRUE(mesh.Build());
    Kernel::GetInstance()->SetLongTaskCallback(nullptr);
    EXPECT_EQ(mesh.GetLookupEntryCount(), 123u);
    EXPECT_TRUE(Logged("Navigation mesh updated : 15000 nodes (1054Ko+1Ko)"));
    EXPECT_EQ(calls, 15);  // after each log line
    EXPECT_EQ(mesh.GetMemorySize(), 15000u * 72u + 123u * 12u);

    SceneNavigationManager memory;
    AddGrid(memory, 40, 25, 1.0f);
    memory.Build();
    EXPECT_EQ(memory.GetMemorySize(), 72480u);

    // One region of 100,000 nodes: a depth-first flood this deep would overflow a recursive one.
    SceneNavigationManager big;
    AddGrid(big, 400, 250, 1.0f);
    ASSERT_TRUE(big.Build());
    ASSERT_EQ(big.GetRegionCount(), 1u);
    EXPECT_EQ(big.GetRegion(0).GetCount(), 100000u);
    EXPECT_EQ(big.GetRegion(0)[0], 0u);
    EXPECT_EQ(big.GetRegion(0)[1], 1u);  // slot 1 (z + s) of node 0 first
}

// --- Paths and queries ---

TEST_F(SceneNavigationManagerTest, PathsFollowTheLinksAndRespectTheFlags) {
    SceneNavigationManager corridor;
    const int n = 20;
    for (int i = 0; i <= n; ++i) corridor.AddNode(Vector3(static_cast<float>(i), 0.0f, 0.0f));
    ASSERT_TRUE(corridor.Build());
    Array<int32_t, kMemoryTagNavigation> path;
    ASSERT_TRUE(corridor.FindPath(0, n, path));
    ASSERT_EQ(path.GetCount(), static_cast<uint32_t>(n + 1));
    EXPECT_EQ(path[0], n);
    EXPECT_EQ(path[static_cast<uint32_t>(n)], 0);
    EXPECT_EQ(corridor.GetNode(n).pathCost, 10.0f * n);

    // Start equal to target, and targets outside the nodes.
    path.RemoveAll();
    EXPECT_TRUE(corridor.FindPath(3, 3, path));
    EXPECT_FALSE(corridor.FindPath(0, n + 1, path));
    EXPECT_FALSE(corridor.FindPath(-1, 2, path));
    EXPECT_EQ(path.GetCount(), 0u);

    // A disabled target is never reached; an in-use target is, a node in use on the way is not entered.
    corridor.EnableNodesInBox(Box(Vector3(5, 0, 0), Vector3(5, 0, 0)), false);
    EXPECT_FALSE(corridor.FindPath(0, 5, path));
    EXPECT_EQ(path.GetCount(), 0u);
    corridor.EnableNodesInBox(Box(Vector3(5, 0, 0), Vector3(5, 0, 0)), true);
    corridor.SetNodeInUse(5, true);
    EXPECT_TRUE(corridor.FindPath(0, 5, path));
    EXPECT_FALSE(corridor.FindPath(0, 6, path));
    corridor.SetNodeInUse(0, true);  // the start's own flags play no part
    corridor.SetNodeInUse(5, false);
    path.RemoveAll();
    EXPECT_TRUE(corridor.FindPath(0, 6, path));
    EXPECT_EQ(path.GetCount(), 7u);

    // Diagonals cost 14: across a 3 x 3 grid the path takes the diagonal.
    SceneNavigationManager grid;
    AddGrid(grid, 3, 3, 1.0f);
    grid.Build();
    path.RemoveAll();
    ASSERT_TRUE(grid.FindPath(0, 8, path));
    EXPECT_EQ(path.GetCount(), 3u);
    EXPECT_EQ(grid.GetNode(8).pathCost, 28.0f);
}

TEST_F(SceneNavigationManagerTest, SearchStampsWrapEveryHundredAndTwentySixSearches) {
    SceneNavigationManager mesh;
    AddGrid(mesh, 3, 1, 1.0f);
    mesh.Build();
    EXPECT_EQ(mesh.GetOpenMark(), 2);
    Array<int32_t, kMemoryTagNavigation> path;
    for (int search = 1; search <= 125; ++search) {
        path.RemoveAll();
        ASSERT_TRUE(mesh.FindPath(0, 2, path));
    }
    EXPECT_EQ(mesh.GetClosedMark(), 253);
    path.RemoveAll();
    ASSERT_TRUE(mesh.FindPath(0, 2, path));  // the 126th
    EXPECT_EQ(mesh.GetOpenMark(), 2);
    EXPECT_EQ(mesh.GetClosedMark(), 3);
    EXPECT_EQ(path.GetCount(), 3u);
    path.RemoveAll();
    ASSERT_TRUE(mesh.FindPath(2, 0, path));
    EXPECT_EQ(path.GetCount(), 3u);
}

TEST_F(SceneNavigationManagerTest, NearestNodesRandomNodesAndNormals) {
    SceneNavigationManager mesh;
    AddGrid(mesh, 2, 3, 1.0f);  // columns x = 0 and x = 1
    mesh.Build();
    // Midway between the columns takes the larger x; beyond the ends the outer columns.
    EXPECT_EQ(mesh.FindNearestNode(Vector3(0.5f, 0.0f, 1.0f)), 4);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(0.4f, 0.0f, 1.0f)), 1);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(-9.0f, 0.0f, 9.0f)), 2);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(9.0f, 0.0f, -9.0f)), 3);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(1.0f, 0.0f, std::nanf(""))), 3);  // never loops on a NaN

    // A disabled answer falls back to the nearest enabled node; none at all gives -1.
    mesh.EnableNodesInBox(Box(Vector3(1, 0, 1), Vector3(1, 0, 1)), false);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(1.0f, 0.0f, 1.2f)), 5);
    EXPECT_EQ(mesh.FindNearestNodeInRegion(Vector3(1.0f, 0.0f, 1.2f), 0), 5);
    EXPECT_EQ(mesh.FindNearestNodeInRegion(Vector3(1.0f, 0.0f, 1.2f), 1), -1);
    mesh.EnableNodesInBox(Box(Vector3(-5, -5, -5), Vector3(5, 5, 5)), false);
    EXPECT_EQ(mesh.FindNearestNode(Vector3(1.0f, 0.0f, 1.2f)), -1);
    Vector3 point(7, 7, 7);
    EXPECT_FALSE(mesh.FindNearestPointOnMesh(Vector3(1.0f, 0.0f, 1.2f), point));
    EXPECT_EQ(point, Vector3(7, 7, 7));
    mesh.EnableNodesInBox(Box(Vector3(-5, -5, -5), Vector3(5, 5, 5)), true);
    // From node 1 (0, 0, 1), the nearest of its links is the diagonal to node 3 (1, 0, 0).
    ASSERT_TRUE(mesh.FindNearestPointOnMesh(Vector3(0.3f, 2.0f, 0.6f), point));
    EXPECT_NEAR(point.x, 0.35f, 1e-5f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_NEAR(point.z, 0.65f, 1e-5f);

    // Height: at one (x, z), only the nodes after the binary search's answer compete.
    SceneNavigationManager stack;
    stack.AddNode(Vector3(0, 10, 0)), stack.AddNode(Vector3(0, 5, 0)), stack.AddNode(Vector3(0, 0, 0));
    stack.AddNode(Vector3(0, 0, 1));
    stack.Build();
    ASSERT_EQ(stack.GetNodeCount(), 4u);
    EXPECT_EQ(stack.FindNearestNode(Vector3(0, 4, -1)), 1);
    EXPECT_EQ(stack.FindNearestNode(Vector3(0, 10, 0.3f)), 2);  // lands on the node at 0: the one at 10 is before it

    // Every node of a two-node region is drawn.
    SceneNavigationManager pair;
    AddGrid(pair, 2, 1, 1.0f);
    pair.Build();
    int drawn[2] = {0, 0};
    for (int i = 0; i < 400; ++i) {
        const int32_t node = pair.GetRandomNode(0);
        ASSERT_TRUE(node == 0 || node == 1);
        ++drawn[node];
        const int32_t any = pair.GetRandomNode(-1);
        ASSERT_TRUE(any == 0 || any == 1);
    }
    EXPECT_GT(drawn[0], 50);
    EXPECT_GT(drawn[1], 50);
    EXPECT_EQ(pair.GetRandomNode(1), -1);
    SceneNavigationManager none;
    EXPECT_EQ(none.GetRandomNode(-1), -1);
    EXPECT_EQ(none.FindNearestNode(Vector3()), -1);

    // Normals: up on a flat grid, (0, 1, 0) without axis links.
    const Vector3 up = mesh.ComputeNodeNormal(4);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    SceneNavigationManager single;
    single.AddNode(Vector3(3, 3, 3));
    single.Build();
    EXPECT_EQ(single.ComputeNodeNormal(0), Vector3(0, 1, 0));

    // A copy takes the mesh; a spacing change empties it.
    SceneNavigationManager copy;
    copy.CopyFrom(mesh);
    EXPECT_EQ(Saved(copy), Saved(mesh));
    copy.SetNodeSpacing(1.0000001f);
    EXPECT_EQ(copy.GetNodeCount(), 6u);
    copy.SetNodeSpacing(2.0f);
    EXPECT_EQ(copy.GetNodeCount(), 0u);
    EXPECT_EQ(copy.GetRandomNode(0), -1);
    EXPECT_EQ(copy.FindNearestNodeInRegion(Vector3(), 0), -1);
}
