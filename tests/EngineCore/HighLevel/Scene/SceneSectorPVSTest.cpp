// The sectors' visibility sets over a corridor of 16 leaves along x with a wall across it at x = 0: hidden
// and seen pairs, own bits, inner bits, the progress reports, the small-tree, no-occluder and cancelled
// builds, the rows through the file section and the renderer's culling rule.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneTestSupport.h"

namespace {

using namespace SceneTestSupport;
using TestFixtures::TempFolder;

// Sets up a scene whose leaf-to-leaf visibility can be worked out by hand, then compares the
// sector manager's results with it. SetUp places two shapes, gives the thin one a mesh that can
// block sight, and leaves the tree unbuilt; each test adjusts depth, occluder or terrain and then
// runs SectorizeWithPVS itself. The query helpers read the manager's current tree, so they mean
// something only after a build. Sees goes from points to leaves through LeafAt and then to one bit
// of a row, while the row checks walk the whole sector array.
class SectorVisibilityBuildTest : public SceneFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the scene used on the next line is the base
        // fixture's.
        SceneFixture::SetUp();
        sectors = scene->GetSectorManager();
        // Four levels of halving give 2^4 = 16 leaves and 15 inner sectors, the 31 the tests
        // expect; the 256 units of x divided by 16 make each leaf 16 wide.
        sectors->SetMaxDepth(4);
        Shape(Box(Vector3(-128, -8, -8), Vector3(128, 8, 8)));  // the corridor: 16 leaves 16 wide
        wall = Shape(Box(Vector3(-0.5f, -8, -8), Vector3(0.5f, 8, 8)));
        // A slab covering the corridor's cross-section: two faces, at x = -0.25 and x = 0.25.
        GFXMesh* mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 12,
                                            &vertices));
        ASSERT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
        // The y and z corners of two triangles. At 9 they reach one unit past the corridor's 8, so
        // no line inside the corridor can slip round the slab's edge.
        const float corners[6][2] = {{-9, -9}, {9, -9}, {9, 9}, {-9, -9}, {9, 9}, {-9, 9}};
        for (uint32_t i = 0; i < 12; ++i) {
            // Vertices 0 to 5 form the face at x = -0.25 and 6 to 11 the one at 0.25. Vertex 7,
            // for example, takes corner 7 % 6 = 1 and lands at (0.25, 9, -9).
            const float position[3] = {i < 6 ? -0.25f : 0.25f, corners[i % 6][0], corners[i % 6][1]};
            // Only the position is written, at its offset within each vertex's stride; normals and
            // texture coordinates are left alone.
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride() +
                            vertices->GetComponentOffset(kGFXVertexPosition),
                        position, sizeof(position));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        ASSERT_TRUE(wall->GetShapeAttributes()->SetMesh(mesh));
        mesh->Release();
        // The wall must be visible as well as flagged as an occluder: with either one missing, a
        // build gives no rows.
        wall->SetFlags(wall->GetFlags() | kObjectVisible);
        SetOccluder(true);
    }
    // A shape whose world box is the given box, kept as set.
    Object* Shape(const Box& box) {
        Object* object = scene->CreateObject(kTypeShape);
        // Clearing the changed bit marks the bounds as current, so the box written next is not
        // replaced by one computed from the shape.
        object->SetState(object->GetState() & ~kObjectStateBoundsChanged);
        const_cast<Box&>(object->GetBoundingBox()) = box;
        return object;
    }
    // Needs the mesh instance, so SetUp calls it only after SetMesh. It writes the whole option
    // word: switching off stores 0 and not just one cleared bit.
    void SetOccluder(bool on) {
        wall->GetShapeAttributes()->GetMeshInstance()->SetMeshOptions(
            on ? GFXMeshInstance::kMeshOptionStaticOccluder : 0u);
    }
    // Sample points should stay off multiples of 16, where two leaves meet: -24 lies in the middle
    // of the leaf from -32 to -16, whereas 0 would be on a shared face.
    uint32_t LeafAt(float x) const {
        const int32_t sector = sectors->FindSectorAtPoint(Vector3(x, 0, 0));
        EXPECT_GE(sector, 0);
        EXPECT_TRUE(sectors->GetSector(static_cast<uint32_t>(sector)).IsLeaf());
        return static_cast<uint32_t>(sector);
    }
    // Reads one direction only: the row belongs to the leaf at from and the bit to the leaf at to.
    // Tests that care about symmetry ask both ways.
    bool Sees(float from, float to) const { return sectors->GetSector(LeafAt(from)).pvs.GetBit(LeafAt(to)); }
    // Looks at each sector's own row, so it can confirm HasPVS independently.
    bool AnyRow() const {
        for (uint32_t i = 0; i < sectors->GetSectorCount(); ++i) {
            if (sectors->GetSector(i).pvs.HasRow()) return true;
        }
        return false;
    }
    // Whether every inner sector's bit in every row is the OR of its children's.
    bool InnerBitsAreTheirChildren() const {
        // Checking direct children is enough, because inner children are checked in their turn; an
        // inner bit therefore stands for all leaves below it. Without any rows the result is true,
        // so the caller must also establish that rows exist.
        for (uint32_t row = 0; row < sectors->GetSectorCount(); ++row) {
            const SceneSectorPVS& pvs = sectors->GetSector(row).pvs;
            if (!pvs.HasRow()) continue;
            for (uint32_t s = 0; s < sectors->GetSectorCount(); ++s) {
                const SceneSectorManager::Sector& sector = sectors->GetSector(s);
                if (sector.IsLeaf()) continue;
                const bool children = pvs.GetBit(static_cast<uint32_t>(sector.highChild)) ||
                                      pvs.GetBit(static_cast<uint32_t>(sector.lowChild));
                if (pvs.GetBit(s) != children) return false;
            }
        }
        return true;
    }

    SceneSectorManager* sectors = nullptr;
    Object* wall = nullptr;
};

TEST_F(SectorVisibilityBuildTest, TheWallHidesTheFarSideAndTheRowsAreWhole) {
    // Static, so the captureless lambda below can reach it; cleared because it would keep its
    // entries if the test ran again in the same process.
    static std::vector<std::string> statuses;
    statuses.clear();
    sectors->SetChangeCallbackWithData(
        [](void* data) { statuses.push_back(static_cast<SceneSectorManager*>(data)->GetStatus().GetBuffer()); },
        sectors);
    ASSERT_TRUE(sectors->SectorizeWithPVS());
    sectors->SetChangeCallbackWithData(nullptr, nullptr);
    ASSERT_EQ(sectors->GetSectorCount(), 31u);
    EXPECT_TRUE(sectors->HasPVS());
    EXPECT_EQ(sectors->GetCurrent(), 31u);
    EXPECT_EQ(sectors->GetTotal(), 31u);
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Sector 0 of 31"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Sector 30 of 31"), statuses.end());
    EXPECT_EQ(statuses.back(), "Complete");

    // The leaves 16 to 32 units either side of the wall are the nearest pair that it separates
    // completely.
    EXPECT_FALSE(Sees(-24, 24));
    EXPECT_FALSE(Sees(24, -24));
    EXPECT_FALSE(Sees(-120, 120));
    EXPECT_TRUE(Sees(-8, 8));  // touching leaves
    EXPECT_TRUE(Sees(8, -8));
    EXPECT_TRUE(Sees(-120, -24));  // the same side of the wall
    for (uint32_t i = 0; i < sectors->GetSectorCount(); ++i) {
        const SceneSectorManager::Sector& sector = sectors->GetSector(i);
        // Rows belong to leaves alone; inner sectors appear only as bits within them.
        EXPECT_EQ(sector.pvs.HasRow(), sector.IsLeaf()) << i;
        EXPECT_TRUE(!sector.IsLeaf() || sector.pvs.GetBit(i)) << i;
    }
    EXPECT_TRUE(InnerBitsAreTheirChildren());
    // Of the 16 x 16 = 256 ordered leaf pairs, 128 cross the wall, and all but the touching pair
    // in its two directions can be hidden, so the bound leaves ample room.
    EXPECT_GT(sectors->GetPVSCullRatio(), 0.2f);

    // The renderer's rule: a hidden sector is culled for an object that can be occluded only.
    Frustum frustum;
    // Each plane is 500 units from the origin, far outside the corridor's 128, so the frustum
    // rejects nothing and any culling below comes from the rows.
    const float planes[6][4] = {{1, 0, 0, 500}, {-1, 0, 0, 500}, {0, 1, 0, 500},
                                {0, -1, 0, 500}, {0, 0, 1, 500}, {0, 0, -1, 500}};
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        frustum.planes[i].Set(Vector3(planes[i][0], planes[i][1], planes[i][2]), planes[i][3]);
    }
    ASSERT_TRUE(sectors->ComputeVisibleSectors(frustum));
    const int32_t viewer = sectors->FindPVSViewerSector(Vector3(-24, 0, 0));
    EXPECT_EQ(viewer, static_cast<int32_t>(LeafAt(-24)));
    const int32_t far = static_cast<int32_t>(LeafAt(24));
    const int32_t near = static_cast<int32_t>(LeafAt(-56));
    EXPECT_TRUE(sectors->IsObjectSectorCulled(far, viewer, true));
    EXPECT_FALSE(sectors->IsObjectSectorCulled(far, viewer, false));
    EXPECT_FALSE(sectors->IsObjectSectorCulled(near, viewer, true));
    // An index of -1, for the object's sector or for the viewer's, means no sector is known, and
    // the object is then kept.
    EXPECT_FALSE(sectors->IsObjectSectorCulled(-1, viewer, true));
    EXPECT_FALSE(sectors->IsObjectSectorCulled(far, -1, true));

    // The rows go through the file section unchanged.
    TempFolder folder;
    const std::string path = folder.Path("sectors.bin");
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 256));
        ASSERT_TRUE(sectors->Save(file));
        // Closed before the load, so the second File reads a finished section.
        ASSERT_TRUE(file.Close());
    }
    SceneSectorManager copy;
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(copy.Load(file, 42));
    file.Close();
    ASSERT_EQ(copy.GetSectorCount(), sectors->GetSectorCount());
    EXPECT_TRUE(copy.HasPVS());
    for (uint32_t i = 0; i < copy.GetSectorCount(); ++i) {
        const SceneSectorPVS& a = sectors->GetSector(i).pvs;
        const SceneSectorPVS& b = copy.GetSector(i).pvs;
        // Equal sizes are asserted first, which keeps the memcmp below within both rows.
        ASSERT_EQ(a.GetByteCount(), b.GetByteCount()) << i;
        EXPECT_TRUE(!a.HasRow() || std::memcmp(a.GetBytes(), b.GetBytes(), a.GetByteCount()) == 0) << i;
    }

    sectors->FreePVSRows();
    EXPECT_FALSE(AnyRow());
    EXPECT_EQ(sectors->GetPVSCullRatio(), 0.0f);
}

TEST_F(SectorVisibilityBuildTest, ALineOfSightOverTheTerrainNeedsNoOccluderTest) {
    // A terrain along the corridor, 16 chunks of 16 units: at its floor, then at its ceiling.
    for (float height : {-8.0f, 8.0f}) {
        SCOPED_TRACE(height);
        ASSERT_TRUE(scene->CreateTerrain());
        Terrain* terrain = scene->GetTerrain();
        for (int column = 0; column < 16; ++column) {
            const float x = -128.0f + 16.0f * column;
            TerrainChunk* chunk =
                TerrainTestChunks::AddChunk(*terrain, Box(Vector3(x, height, -8), Vector3(x + 16.0f, height, 8)), 2);
            ASSERT_NE(chunk, nullptr);
            chunk->GetGeometry().Fill(height, Vector3(0, 1, 0));
        }
        // Rebuilt once all chunks are in place and filled, so the tree is made from their final
        // heights.
        terrain->RebuildTree();
        ASSERT_TRUE(sectors->SectorizeWithPVS());
        // Over the terrain the wall is never asked; under it the wall decides.
        EXPECT_EQ(Sees(-100, 100), height < 0.0f);
        EXPECT_EQ(Sees(100, -100), height < 0.0f);
    }
}

TEST_F(SectorVisibilityBuildTest, SmallTreesAndScenesWithoutOccludersGetNoRows) {
    sectors->SetMaxDepth(2);
    // Depth 2 gives 4 leaves and 3 inner sectors. The call reports false here although the tree is
    // built, whereas the build without occluders below reports true and ends as complete.
    EXPECT_FALSE(sectors->SectorizeWithPVS());
    EXPECT_EQ(sectors->GetSectorCount(), 7u);  // the tree stays
    EXPECT_FALSE(AnyRow());
    EXPECT_FALSE(sectors->HasPVS());

    sectors->SetMaxDepth(4);
    SetOccluder(false);
    EXPECT_TRUE(sectors->SectorizeWithPVS());
    EXPECT_EQ(sectors->GetSectorCount(), 31u);
    EXPECT_FALSE(AnyRow());
    EXPECT_FALSE(sectors->HasPVS());
    EXPECT_EQ(std::string(sectors->GetStatus().GetBuffer()), "Complete");

    // A hidden wall occludes nothing either.
    SetOccluder(true);
    wall->SetFlags(wall->GetFlags() & ~kObjectVisible);
    EXPECT_TRUE(sectors->SectorizeWithPVS());
    EXPECT_FALSE(AnyRow());
}

TEST_F(SectorVisibilityBuildTest, ACancelFromAnotherThreadEndsTheBuildWithoutRows) {
    // The build waits at its third sector until the watcher has cancelled.
    struct Handshake {
        SceneSectorManager* sectors;
        // Set by the building thread inside the callback, to tell the watcher that the build is
        // held.
        std::atomic<bool> reached{false};
        std::atomic<bool> cancelled{false};
        // Lets the watcher leave if the build ends without reaching the third sector; otherwise it
        // would spin forever and the join would hang.
        std::atomic<bool> finished{false};
    } handshake{sectors};
    sectors->SetChangeCallbackWithData(
        [](void* data) {
            Handshake* h = static_cast<Handshake*>(data);
            // The count starts at 0, so 2 is the third sector. The callback runs within the build,
            // so spinning here holds the build itself.
            if (h->sectors->GetCurrent() == 2 && !h->reached.load()) {
                h->reached.store(true);
                while (!h->cancelled.load()) std::this_thread::yield();
            }
        },
        &handshake);
    std::thread watcher([&handshake] {
        while (!handshake.reached.load()) {
            if (handshake.finished.load()) return;
            std::this_thread::yield();
        }
        // Cancel comes before the store that releases the build, so the build cannot resume
        // without the request already made.
        handshake.sectors->Cancel();
        handshake.cancelled.store(true);
    });
    EXPECT_FALSE(sectors->SectorizeWithPVS());
    // Must precede the join, for the watcher may still be waiting for one of the two flags.
    handshake.finished.store(true);
    watcher.join();
    EXPECT_TRUE(handshake.cancelled.load());
    // The handshake lives on this stack frame, so the manager must drop its pointer before the
    // test returns.
    sectors->SetChangeCallbackWithData(nullptr, nullptr);
    EXPECT_EQ(std::string(sectors->GetStatus().GetBuffer()), "Cancelled");
    // Cancelling keeps the finished tree but no rows, not even for sectors handled before the
    // stop.
    EXPECT_EQ(sectors->GetSectorCount(), 31u);
    EXPECT_FALSE(AnyRow());
    EXPECT_FALSE(sectors->HasPVS());
}

}  // namespace
