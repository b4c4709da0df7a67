// The scene's sectors: a tree of axis-aligned boxes, each inner sector cut in two by a plane perpendicular
// to x, y or z. Objects keep the index of the deepest sector that wholly holds their bounding box; the
// renderer marks the sectors that meet the camera frustum once per pass and skips the objects of unmarked
// sectors, and lights and sensors compare branches before anything finer. The file section of the tree is
// written and read here. This version has no builder: a tree comes from a scene file or a copy.
//
// Memory contract: the sectors are one Array (kMemoryTagSectoring) indexed by 32-bit indices, index 0 the
// root, a parent always before its children. It is filled at once by Load and CopyFrom (storage
// reserved for exactly the count), freed whole by ClearSectors and the destructor, and never resized by
// the lookups or the marking, which allocate nothing. Leaves may own a visibility row (SceneSectorPVS).
// Indices stay valid until the next load, copy, clear or build. Main thread only; the ProgressData part is
// what a visibility build reports through.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"

namespace Nalvora {
namespace EngineCore {

class BoxTree;
class File;
class Object;
class Scene;
class Terrain;
struct Frustum;

class SceneSectorManager : public ProgressData {
public:
    // Bits of the flags word.
    enum : uint32_t {
        kSectorFlagTerrainBounds = 0x1,  // builds take the terrain's bounds into the scene bounds
        kSectorFlagSplitOnItems = 0x2,   // builds place split planes by the items
        kSectorFlagHasPVS = 0x4          // the leaves carry visibility rows
    };

    // Split axes (0 for a leaf).
    enum : uint8_t { kSplitNone = 0, kSplitX = 1, kSplitY = 2, kSplitZ = 3 };

    struct Sector {
        int32_t parent = -1;     // -1 for the root
        int32_t highChild = -1;  // the part at or above splitValue; -1 for a leaf
        int32_t lowChild = -1;   // the part at or below splitValue; -1 for a leaf
        uint16_t depth = 0;      // 0 for the root
        uint8_t visibleStamp = 0;
        uint8_t splitAxis = kSplitNone;
        float splitValue = 0.0f;
        Box box;
        SceneSectorPVS pvs;      // leaves only, after a visibility build or a load of one

        bool IsLeaf() const { return highChild < 0; }
    };

    // Sector record bytes without a row: three indices, the axis, the split value, the row byte count and
    // the box.
    static constexpr uint32_t kSectorRecordMinSize = 3 * 4 + 1 + 4 + 4 + 6 * 4;

    // No sectors; depth 10, no item minimum, sectors at least 16 wide, limit and visibility boxes
    // +-9999 on every axis, 8 visibility samples.
    SceneSectorManager();
    // Frees every row and the array.
    ~SceneSectorManager() override;
    SceneSectorManager(const SceneSectorManager&) = delete;
    SceneSectorManager& operator=(const SceneSectorManager&) = delete;

    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }

    // --- Life and data ---
    // Frees every row and the array, clears kSectorFlagHasPVS; no leaves.
    void ClearSectors();
    // Takes the other manager's settings, leaf count and sectors (rows included, stamps 0); the stamp of
    // this manager and its scene stay. False, with no sectors kept, when memory runs out.
    bool CopyFrom(const SceneSectorManager& other);
    // Writes the content of the sector section (the newest layout) at the file's position. True.
    bool Save(File& file) const;
    // Reads the content of the sector section in the layout of the scene file's version. A count of 0
    // keeps the sectors held. A section that is cut, claims more sectors than its bytes can hold, or does
    // not describe one tree (a parent not earlier, children unpaired, out of range or not naming their
    // parent, a split axis other than x, y or z, a row byte count other than 0 or ceil(n / 8)) keeps no
    // sectors and no setting of it, is logged and answers false, so that the scene builds its sectors anew.
    bool Load(File& file, uint8_t version);

    // --- Lookups (allocate nothing; -1 stands for no sector) ---
    // Writes to the object's sector index the deepest sector that wholly holds the box (the object's
    // world bounding box when null), with 1e-6 of tolerance on each face, or -1 outside the root. Without
    // sectors it writes -1 too: an index from an earlier tree must not outlive it.
    void FindObjectSector(Object* object, const Box* box = nullptr) const;
    // Deepest sector whose box holds the point (bounds included; a point on a split plane goes high), or -1
    // outside the root or without sectors.
    int32_t FindSectorAtPoint(const Vector3& point) const;
    // The descent of FindSectorAtPoint from the start sector, without the root test; -1 for a start
    // outside the tree.
    int32_t FindSectorAtPointFrom(int32_t start, const Vector3& point) const;
    // The descent of FindObjectSector from the start sector, without the root test; -1 for a start outside
    // the tree.
    int32_t FindBoxSectorFrom(int32_t start, const Box& box) const;
    // True when the sectors are equal, either is -1 (or outside the tree), or one is an ancestor of the
    // other.
    bool IsSameBranch(int32_t a, int32_t b) const;
    // Whether the point lies in the visibility box, bounds included.
    bool IsInPVSBox(const Vector3& point) const;
    // The highest top (maximum y) of the scene terrain's chunks lying wholly inside the box, with 1e-6 of
    // tolerance on each face; false without terrain or when no such top is above 1.17549435e-38.
    bool GetTerrainTopInBox(const Box& box, float& top) const;

    // --- Visibility marking ---
    // Starts a new pass (the stamp wraps from 255 to 0) and stamps every sector whose box meets the frustum
    // and whose ancestors all did; false, with nothing changed, without sectors.
    bool ComputeVisibleSectors(const Frustum& frustum);

    // --- The build (SceneSectorManager_Build.cpp) ---
    // A build goes at most this deep and makes at most this many sectors, whatever the settings say.
    static constexpr uint32_t kBuildDepthLimit = 32;
    static constexpr uint32_t kBuildSectorLimit = 1048576;
    // Replaces the tree by one cut from the scene's shape objects (and terrain chunks), gives every object
    // its sector and logs "Scene '%s' successfully sectorized (%d sectors)". False without a scene.
    bool Sectorize();
    // The box worth dividing: the terrain's bounds (a tenth of their height more above and below) with the
    // shapes, or without terrain chunks the shapes and dynamic point lights; widened to the minimum sector
    // size and clamped to the limit box; all zero when there is nothing.
    Box ComputeSceneBounds();
    // Cuts the sector and its descendants while the budget lasts.
    void SplitSector(uint32_t sector, uint32_t budget);
    // The axis to cut (kSplitX, kSplitY, kSplitZ) and the coordinate, or kSplitNone.
    uint8_t ChooseSplit(uint32_t sector, bool horizontal, bool vertical, float& split);
    // Counts the shape objects (and terrain chunks) lying wholly inside the box, appending their corners.
    void CollectItemsInBox(const Box& box, uint32_t& objects, uint32_t& chunks, Array<Vector3>* points) const;
    // Whether the latest pass stamped the sector. -1 and indices outside the tree answer true: what has no
    // sector is never culled by sectors.
    bool IsSectorVisible(int32_t sector) const {
        return !IsIndex(sector) || m_sectors[sector].visibleStamp == m_visibleStamp;
    }
    uint8_t GetVisibleStamp() const { return m_visibleStamp; }

    // --- Visibility sets (SceneSectorManager_PVS.cpp) ---
    // Builds the tree as Sectorize does, then a visibility row per leaf by sampled lines of sight between
    // the leaves against the visible static occluders of the scene (kMeshOptionStaticOccluder), reporting
    // "Sector %d of %d" per sector and "Complete" or "Cancelled" through the progress part. True when built
    // (without rows when the scene has no occluder triangle); false without a scene, for fewer than 8
    // sectors (the tree stays, without rows) or when cancelled (the tree is built again, without rows). The
    // cancel flag may be set from another thread; it is read before each sector and after each target.
    bool SectorizeWithPVS();
    // Gathers the world triangles of the occluders into the occluder tree; true when it holds one.
    bool BuildOccluderTree();
    void DestroyOccluderTree();
    // Whether the walk from `from` to `to`, one unit at a time, finds the terrain below it at least once and
    // never at or above it.
    static bool IsAboveTerrain(const Terrain& terrain, const Vector3& from, const Vector3& to);
    // Whether some sampled line of sight from the viewer sector's part inside the visibility box reaches
    // the target sector, passing over the terrain all the way or meeting no occluder (sectors whose bounding
    // spheres touch always do).
    bool IsSectorVisibleFrom(uint32_t viewer, uint32_t target);
    // Gives every inner sector below the sector its bit in each leaf row: the OR of its children's bits.
    void PropagatePVS(uint32_t sector);
    // Share of ordered leaf pairs with rows marked hidden; 0 without rows.
    float GetPVSCullRatio() const;
    // Frees every row; the flags stay.
    void FreePVSRows();
    // The sector a camera at the point sees from for the visibility rows: -1 outside the visibility box.
    int32_t FindPVSViewerSector(const Vector3& camera) const {
        return IsInPVSBox(camera) ? FindSectorAtPoint(camera) : -1;
    }
    // The renderer's culling rule for an object in the sector (-1 never culled): hidden when the camera's
    // sector row says so (unless the object cannot be occluded) or the latest marking pass missed it.
    bool IsObjectSectorCulled(int32_t objectSector, int32_t viewerSector, bool canBeOccluded) const;

    // --- The tree ---
    uint32_t GetSectorCount() const { return m_sectors.GetCount(); }
    // The sector of an index below GetSectorCount.
    const Sector& GetSector(uint32_t index) const { return m_sectors[index]; }
    // Leaves made by the last build or read by the last load.
    uint32_t GetLeafCount() const { return m_leafCount; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasPVS() const { return (m_flags & kSectorFlagHasPVS) != 0; }

    // --- Build settings (none rebuilds anything; a change takes effect at the next build) ---
    void SetMinSectorSize(const Vector3& size) { m_minSectorSize = size; }
    const Vector3& GetMinSectorSize() const { return m_minSectorSize; }
    void SetMinItemCount(uint16_t count) { m_minItemCount = count; }
    uint16_t GetMinItemCount() const { return m_minItemCount; }
    void SetMaxDepth(uint16_t depth) { m_maxDepth = depth; }
    uint16_t GetMaxDepth() const { return m_maxDepth; }
    void SetLimitBox(const Box& box) { m_limitBox = box; }
    const Box& GetLimitBox() const { return m_limitBox; }
    void SetTerrainBounds(bool enabled) { SetFlag(kSectorFlagTerrainBounds, enabled); }
    bool GetTerrainBounds() const { return (m_flags & kSectorFlagTerrainBounds) != 0; }
    void SetSplitOnItems(bool enabled) { SetFlag(kSectorFlagSplitOnItems, enabled); }
    bool GetSplitOnItems() const { return (m_flags & kSectorFlagSplitOnItems) != 0; }
    // Clamped to 4..512.
    void SetPVSSampleCount(uint16_t count);
    uint16_t GetPVSSampleCount() const { return m_pvsSampleCount; }
    void SetPVSBox(const Box& box) { m_pvsBox = box; }
    const Box& GetPVSBox() const { return m_pvsBox; }

private:
    void SetFlag(uint32_t flag, bool enabled) { m_flags = enabled ? (m_flags | flag) : (m_flags & ~flag); }
    bool IsIndex(int32_t sector) const { return sector >= 0 && static_cast<uint32_t>(sector) < m_sectors.GetCount(); }
    // The descent of the box lookup from the start (an index of the tree), lo and hi the shrunk box.
    int32_t DescendBox(int32_t sector, const Vector3& lo, const Vector3& hi) const;
    // Empties the array (rows freed) and reserves exactly count sectors; false when memory runs out.
    bool ResetSectors(uint32_t count);
    // Whether the sectors read from a file form one tree (the reasons of Load) whose depths fit 16 bits;
    // sets the depths on the way.
    bool CheckTreeAndSetDepths();

    // The sample count a build uses: the stored one held to the setter's range.
    uint32_t GetBuildSampleCount() const;

    Scene* m_scene;
    BoxTree* m_occluderTree = nullptr;  // during a visibility build only
    Array<Sector, kMemoryTagSectoring> m_sectors;
    uint32_t m_flags;
    uint16_t m_maxDepth;
    uint16_t m_minItemCount;
    Vector3 m_minSectorSize;
    Box m_limitBox;
    Box m_pvsBox;
    uint16_t m_pvsSampleCount;
    uint8_t m_visibleStamp;
    uint32_t m_leafCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
