// The scene's navigation mesh: its life, the file section, the path search and node queries, and the build.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <algorithm>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Save writes this number and Load compares against it. A larger version in a file is read with
// the version 6 layout, and a smaller one makes Load run the whole build after reading. A new
// field therefore needs a raised version, a branch in Load and a new size in NodeRecordSize.
constexpr uint8_t kSectionVersion = 6;
// Each search takes a fresh pair of stamps, even for open and odd for closed, so stamps left by
// earlier searches match neither and the nodes need no reset. 0 stands for unvisited. Once the
// closed mark has reached 253, the next search clears every stamp and starts over at 2 and 3,
// before the 8-bit marks can wrap.
constexpr uint8_t kFirstOpenMark = 2;
constexpr uint8_t kFirstClosedMark = 3;
constexpr uint8_t kLastClosedMark = 253;
constexpr float kSmallestSpacingChange = 1e-6f;
constexpr float kSameColumn = 1e-6f;
constexpr float kSmallestSquaredLength = 1e-10f;
// A diagonal grid step is about 1.414 times as long as a straight one, hence 14 against 10. The
// step costs do not depend on the node spacing.
constexpr float kAxisStepCost = 10.0f;
constexpr float kDiagonalStepCost = 14.0f;
constexpr float kHeuristicFactor = 10.0f;
// Run-time flags that a load and a build clear.
constexpr uint16_t kRunTimeFlags = kNavigationNodeInUse | kNavigationNodeDisabled;
// The build's derived lengths, in node spacings.
constexpr float kToleranceFactor = 0.25f;
// With a spacing of 1, a point less than 1.6 below a kept point of the same column is dropped, so
// the floors of a stack end up at least that far apart.
constexpr float kStackingFactor = 1.6f;
// Node generation.
constexpr uint32_t kGenerationAttempts = 16;
// Scales the random offset of the generation rays to the grid: 0.1 units at a spacing of 1, 0.2 at
// a spacing of 2.
constexpr float kJitterFactor = 0.1f;

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Zeroes all fields, then sets the links and the region to -1, because 0 is a valid node index and
// a valid region. CleanNodes also uses it to strip a node of its old links, flags and region while
// keeping the position.
SceneNavigationNode MakeNode(const Vector3& position) {
    SceneNavigationNode node = {};
    node.region = -1;
    node.position = position;
    for (int32_t& link : node.links) link = -1;
    return node;
}

// Bytes of one node record in a section of the version.
uint32_t NodeRecordSize(uint8_t version) {
    // Flags take 2 bytes, the position 12 and the four straight links 16; the diagonal links came
    // with version 4 and the region with version 6. That makes 30 bytes up to version 3, 46 for
    // versions 4 and 5, and 50 for version 6. It must match what Load reads per node.
    return 2 + 12 + 16 + (version > 3 ? 16 : 0) + (version > 5 ? 4 : 0);
}

// Limits a count read from the file to the records that the remaining bytes can hold, so a damaged
// count cannot ask for a huge allocation. With 100 bytes left and 50-byte records, a count of 1000
// becomes 2. The record size must not be 0.
uint32_t Bounded(uint32_t count, const File& file, uint32_t recordSize) {
    const uint32_t most = file.GetRemainingSize() / recordSize;
    return count < most ? count : most;
}

}  // namespace

// The tolerance matches the initial spacing of 1; Build derives it again from the current spacing
// before any stage reads it.
SceneNavigationManager::SceneNavigationManager()
    : m_scene(nullptr),
      m_nodeSpacing(1.0f),
      m_openMark(kFirstOpenMark),
      m_closedMark(kFirstClosedMark),
      m_buildTolerance(kToleranceFactor) {}

// The open list holds pointers into the node array, so it is emptied before the nodes go.
SceneNavigationManager::~SceneNavigationManager() {
    m_openList.Clear();
    FreeClusterTable();
    m_lookupTable.Clear();
    m_nodes.Clear();
}

// --- The mesh ---

void SceneNavigationManager::SetNodeSpacing(float spacing) {
    // A spacing that is not a finite number above 0 would leave the build without a grid.
    if (!std::isfinite(spacing) || spacing <= 0.0f) return;
    // A change below 1e-6 counts as none and keeps the mesh. Any larger change drops the nodes,
    // because links, sorting and lookup columns were all derived from the old grid.
    if (std::fabs(spacing - m_nodeSpacing) < kSmallestSpacingChange) return;
    m_nodeSpacing = spacing;
    Clear();
}

// An estimate from fixed record sizes, not the bytes really allocated; the region lists are not
// counted.
uint32_t SceneNavigationManager::GetMemorySize() const {
    return m_nodes.GetCount() * kNodeMemorySize + m_lookupTable.GetCount() * kLookupEntryMemorySize;
}

// Takes nodes out of the path search and the nearest-node queries, or puts them back, without
// touching links or regions. The mark lasts until the next build or load, both of which clear it.
void SceneNavigationManager::EnableNodesInBox(const Box& box, bool enable) {
    for (SceneNavigationNode& node : m_nodes) {
        const Vector3& p = node.position;
        // Nodes exactly on a face of the box count as inside.
        if (p.x < box.min.x || p.x > box.max.x || p.y < box.min.y || p.y > box.max.y || p.z < box.min.z ||
            p.z > box.max.z) {
            continue;
        }
        node.flags = enable ? static_cast<uint16_t>(node.flags & ~kNavigationNodeDisabled)
                            : static_cast<uint16_t>(node.flags | kNavigationNodeDisabled);
    }
}

// The region lists stay as they are and may then name nodes that are gone, which is why the region
// queries check each index against the node count.
void SceneNavigationManager::Clear() {
    m_nodes.Clear();
    m_lookupTable.Clear();
    m_openList.Clear();
    m_openMark = kFirstOpenMark;
    m_closedMark = kFirstClosedMark;
}

// Copies nodes, tables and spacing, while the scene link stays this manager's own. The search
// state is not carried over: parent pointers and open-list entries would point into another or an
// outdated node array.
void SceneNavigationManager::CopyFrom(const SceneNavigationManager& other) {
    if (&other == this) return;
    m_nodes.Copy(other.m_nodes);
    m_lookupTable.Copy(other.m_lookupTable);
    FreeClusterTable();
    // If the table cannot grow, it stays empty: the nodes keep their region numbers, but queries
    // for a region then answer -1.
    if (m_clusterTable.Grow(other.m_clusterTable.GetCount())) {
        for (const NodeList& list : other.m_clusterTable) m_clusterTable.Add(list);
    }
    m_nodeSpacing = other.m_nodeSpacing;
    // The copied stamps could equal marks this manager uses later: the stamps start over.
    for (SceneNavigationNode& node : m_nodes) {
        node.searchMark = 0;
        node.parent = nullptr;
    }
    m_openList.RemoveAll(false);
    m_openMark = kFirstOpenMark;
    m_closedMark = kFirstClosedMark;
}

// Marks a node as occupied. FindPath walks around such a node unless it is the goal itself,
// whereas the nearest-node queries ignore the mark. An index that names no node is ignored.
void SceneNavigationManager::SetNodeInUse(int32_t node, bool inUse) {
    if (!IsNode(node)) return;
    uint16_t& flags = GetNode(node).flags;
    flags = inUse ? static_cast<uint16_t>(flags | kNavigationNodeInUse)
                  : static_cast<uint16_t>(flags & ~kNavigationNodeInUse);
}

// The new node has no links and lies outside the sort order and the lookup table until Build runs.
// The answer is its index for now, since the build sorts and may drop nodes; -1 means the array
// could not take it.
int32_t SceneNavigationManager::AddNode(const Vector3& position) {
    const uint32_t index = m_nodes.Add(MakeNode(position));
    return index == Array<SceneNavigationNode>::kInvalidIndex ? -1 : static_cast<int32_t>(index);
}

void SceneNavigationManager::FreeClusterTable() {
    for (NodeList& list : m_clusterTable) list.Clear();
    m_clusterTable.Clear();
}

// --- The scene file's section ---

bool SceneNavigationManager::Save(File& file) const {
    // The order and widths here must match Load field by field. Links and regions of -1 are
    // written as 0xFFFFFFFF and turn back into -1 through the cast in Load. The run-time flags are
    // written too, but Load masks them out.
    file.WriteUInt8(kSectionVersion).WriteFloat(m_nodeSpacing).WriteUInt32(m_nodes.GetCount());
    for (const SceneNavigationNode& node : m_nodes) {
        file.WriteUInt16(node.flags).WriteVector3(node.position);
        for (int32_t link : node.links) file.WriteUInt32(static_cast<uint32_t>(link));
        file.WriteUInt32(static_cast<uint32_t>(node.region));
    }
    file.WriteUInt32(m_lookupTable.GetCount());
    for (const SceneNavigationLookupEntry& entry : m_lookupTable) {
        file.WriteFloat(entry.x).WriteUInt32(entry.firstNode).WriteUInt32(entry.nodeCount);
    }
    file.WriteUInt32(m_clusterTable.GetCount());
    for (const NodeList& list : m_clusterTable) {
        file.WriteUInt32(list.GetCount());
        for (uint32_t node : list) file.WriteUInt32(node);
    }
    return true;
}

// Reads sections of every version up to 6 and replaces the mesh. Each count is bounded by the
// bytes left, and each loop stops at the first failed read. The answer is true even for a damaged
// section; if not even the version can be read, the present mesh stays untouched.
bool SceneNavigationManager::Load(File& file) {
    uint8_t version = 0;
    file.ReadUInt8(version);
    if (file.HasReadFailed()) return true;
    if (version > kSectionVersion) version = kSectionVersion;
    if (version > 2) {
        float spacing = 0.0f;
        file.ReadFloat(spacing);
        // A spacing that is not a finite number above 0 keeps the present one.
        if (std::isfinite(spacing) && spacing > 0.0f) m_nodeSpacing = spacing;
    }

    uint32_t count = 0;
    file.ReadUInt32(count);
    count = Bounded(count, file, NodeRecordSize(version));
    m_nodes.Clear();
    // Entries of the open list point into the node array that is being refilled.
    m_openList.RemoveAll(false);
    if (count > 0) m_nodes.Grow(count);
    bool hasDroppedNodes = false;
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        SceneNavigationNode node = MakeNode(Vector3());
        file.ReadUInt16(node.flags).ReadVector3(node.position);
        // Sections up to version 3 hold just the straight links; the diagonal slots keep the -1
        // from MakeNode until the build that follows connects them.
        const uint32_t linkCount = version > 3 ? kNavigationLinkCount : kNavigationAxisLinkCount;
        for (uint32_t k = 0; k < linkCount; ++k) {
            uint32_t link = 0;
            file.ReadUInt32(link);
            node.links[k] = static_cast<int32_t>(link);
        }
        if (version > 5) {
            uint32_t region = 0;
            file.ReadUInt32(region);
            node.region = static_cast<int32_t>(region);
        }
        if (!IsFinite(node.position)) {
            // Leaving a node out shifts the index of each later one, so the stored links, lookup
            // entries and region lists no longer fit. The flag forces a full build at the end.
            hasDroppedNodes = true;
            continue;
        }
        node.flags &= static_cast<uint16_t>(~kRunTimeFlags);
        m_nodes.Add(node);
    }

    if (version > 1) {
        uint32_t entryCount = 0;
        file.ReadUInt32(entryCount);
        entryCount = Bounded(entryCount, file, kLookupEntryMemorySize);
        m_lookupTable.Clear();
        if (entryCount > 0) m_lookupTable.Grow(entryCount);
        for (uint32_t i = 0; i < entryCount && !file.HasReadFailed(); ++i) {
            SceneNavigationLookupEntry entry = {};
            file.ReadFloat(entry.x).ReadUInt32(entry.firstNode).ReadUInt32(entry.nodeCount);
            m_lookupTable.Add(entry);
        }
    }
    if (version > 5) {
        uint32_t regionCount = 0;
        file.ReadUInt32(regionCount);
        // A region takes at least the 4 bytes of its own node count, even when its list is empty.
        regionCount = Bounded(regionCount, file, 4);
        FreeClusterTable();
        if (regionCount > 0) m_clusterTable.Grow(regionCount);
        for (uint32_t r = 0; r < regionCount && !file.HasReadFailed(); ++r) {
            uint32_t nodeCount = 0;
            file.ReadUInt32(nodeCount);
            nodeCount = Bounded(nodeCount, file, 4);
            NodeList list;
            if (nodeCount > 0) list.Grow(nodeCount);
            for (uint32_t i = 0; i < nodeCount && !file.HasReadFailed(); ++i) {
                uint32_t node = 0;
                file.ReadUInt32(node);
                list.Add(node);
            }
            m_clusterTable.Add(list);
        }
    }

    // Older sections carry no regions (and fewer links); a version-6 section that lost nodes or whose tables
    // name no node is rebuilt the same way, so that nothing indexes outside the arrays.
    if (version < kSectionVersion || hasDroppedNodes || !AreTablesConsistent()) Build();
    return true;
}

// Checks ranges only: links and regions are -1 or an existing index, lookup entries are not empty
// and stay inside the node array, and region lists name existing nodes. It does not check that the
// nodes are sorted or that links run both ways. FindPath indexes by link without a test of its own
// and relies on this.
bool SceneNavigationManager::AreTablesConsistent() const {
    const int64_t count = m_nodes.GetCount();
    const int64_t regionCount = m_clusterTable.GetCount();
    for (const SceneNavigationNode& node : m_nodes) {
        for (int32_t link : node.links) {
            if (link < -1 || link >= count) return false;
        }
        if (node.region < -1 || node.region >= regionCount) return false;
    }
    for (const SceneNavigationLookupEntry& entry : m_lookupTable) {
        // The sum is taken in 64 bits; in 32 bits a first node of 0xFFFFFFFF with a count of 2
        // would wrap to 1 and pass.
        if (entry.nodeCount == 0 || int64_t(entry.firstNode) + entry.nodeCount > count) return false;
    }
    for (const NodeList& list : m_clusterTable) {
        for (uint32_t node : list) {
            if (node >= count) return false;
        }
    }
    return true;
}

// --- Path search ---

// Removal of the top: equal keys move down, and the right child wins a tie with the left one.
void SceneNavigationManager::SiftDown(uint32_t p) {
    // The heap starts at index 0 but uses 2p and 2p + 1 as children, so the root's left child is
    // the root itself and its only real child is 1; node 1 has 2 and 3, node 2 has 4 and 5. SiftUp
    // must use the matching parent, c / 2. An empty heap returns at once, which FindPath needs
    // after it has removed the last entry.
    SceneNavigationNode** heap = m_openList.GetItems();
    const uint32_t count = m_openList.GetCount();
    for (;;) {
        uint32_t b;
        if (2 * p + 1 < count) {
            b = heap[p]->estimatedCost < heap[2 * p]->estimatedCost ? p : 2 * p;
            if (heap[b]->estimatedCost >= heap[2 * p + 1]->estimatedCost) b = 2 * p + 1;
        } else if (2 * p < count) {
            b = heap[p]->estimatedCost >= heap[2 * p]->estimatedCost ? 2 * p : p;
        } else {
            return;
        }
        if (b == p) return;
        std::swap(heap[p], heap[b]);
        p = b;
    }
}

// Insertion moves equal keys up; a decrease of a key keeps them (keepEqual).
void SceneNavigationManager::SiftUp(uint32_t c, bool keepEqual) {
    SceneNavigationNode** heap = m_openList.GetItems();
    while (c != 0) {
        // Indices 2 and 3 both lead to 1, and 1 leads to 0, where the loop ends.
        const uint32_t q = c / 2;
        const float parent = heap[q]->estimatedCost;
        const float child = heap[c]->estimatedCost;
        if (keepEqual ? parent <= child : parent < child) return;
        std::swap(heap[c], heap[q]);
        c = q;
    }
}

// An A* search over the links. The found nodes are appended to the path from the target back to
// the start, both included, and the path is not emptied first. Equal start and target answer true
// and add nothing. False means an index is not a node or the target cannot be reached, which
// includes a disabled target.
bool SceneNavigationManager::FindPath(int32_t start, int32_t target, Array<int32_t, kMemoryTagNavigation>& path) {
    if (!IsNode(start) || !IsNode(target)) return false;
    if (start == target) return true;

    if (m_closedMark == kLastClosedMark) {
        for (SceneNavigationNode& node : m_nodes) node.searchMark = 0;
        m_openMark = kFirstOpenMark;
        m_closedMark = kFirstClosedMark;
    } else {
        m_openMark = static_cast<uint8_t>(m_openMark + 2);
        m_closedMark = static_cast<uint8_t>(m_closedMark + 2);
    }

    // The raw pointer stays valid because nothing in the search adds or removes nodes. It also
    // turns node pointers back into indices at the end.
    SceneNavigationNode* nodes = m_nodes.GetItems();
    SceneNavigationNode& first = nodes[start];
    SceneNavigationNode& goal = nodes[target];
    first.estimatedCost = first.pathCost = first.heuristicCost = 0.0f;
    // The null parent ends the walk back from the goal; a parent left from an earlier search would
    // lead it past the start.
    first.parent = nullptr;
    m_openList.RemoveAll(false);
    m_openList.Add(&first);

    // The loop ends once the goal has been queued, not when it reaches the top of the heap, so
    // routes that might be found later are not compared. The start is never stamped open; it is
    // taken out and closed in the first round.
    while (goal.searchMark != m_openMark) {
        if (m_openList.IsEmpty()) return false;
        SceneNavigationNode* current = m_openList[0];
        current->searchMark = m_closedMark;
        const uint32_t last = m_openList.GetCount() - 1;
        // The last entry takes the place of the top, so that the removal happens at the end of the
        // array and a single SiftDown restores the order.
        if (last > 0) std::swap(m_openList[0], m_openList[last]);
        m_openList.RemoveAt(last);
        SiftDown(0);

        for (uint32_t slot = 0; slot < kNavigationLinkCount; ++slot) {
            const int32_t link = current->links[slot];
            if (link == -1) continue;
            SceneNavigationNode& next = nodes[link];
            if (next.searchMark == m_closedMark || (next.flags & kNavigationNodeDisabled) != 0) continue;
            // An occupied node blocks the way but may still be the destination, so a path can lead
            // up to something standing on its node.
            if ((next.flags & kNavigationNodeInUse) != 0 && &next != &goal) continue;
            const float step = slot < kNavigationAxisLinkCount ? kAxisStepCost : kDiagonalStepCost;
            const float cost = current->pathCost + step;
            if (next.searchMark == m_openMark) {
                // A cheaper way to a queued node, say 20 where it was queued at 24, replaces its
                // parent and cost. The heuristic depends on the position alone and is kept. Nodes
                // do not know their place in the heap, so it is searched for, and since the key
                // only fell, moving up is enough.
                if (next.pathCost > cost) {
                    next.parent = current;
                    next.pathCost = cost;
                    next.estimatedCost = cost + next.heuristicCost;
                    for (uint32_t position = 0; position < m_openList.GetCount(); ++position) {
                        if (m_openList[position] == &next) {
                            SiftUp(position, true);
                            break;
                        }
                    }
                }
                continue;
            }
            next.pathCost = cost;
            // The distance along x plus the distance along z, in world units; height does not
            // count. A node 3 units away in x and 4 in z gets 70.
            next.heuristicCost = (std::fabs(next.position.x - goal.position.x) +
                                  std::fabs(next.position.z - goal.position.z)) * kHeuristicFactor;
            next.parent = current;
            next.estimatedCost = next.pathCost + next.heuristicCost;
            // A node the open list cannot take keeps its costs and stamp but is not queued.
            if (m_openList.Add(&next) != Array<SceneNavigationNode*>::kInvalidIndex) {
                SiftUp(m_openList.GetCount() - 1, false);
            }
            next.searchMark = m_openMark;
        }
    }

    for (const SceneNavigationNode* node = &goal; node != nullptr; node = node->parent) {
        if (path.Add(static_cast<int32_t>(node - nodes)) == Array<int32_t>::kInvalidIndex) break;
    }
    return true;
}

// --- Node queries ---

int32_t SceneNavigationManager::FindNearestLookupNode(const Vector3& point) const {
    // Picks the lookup column nearest in x, then searches that column by z, then chooses among
    // stacked nodes by height. It needs the node order and the table that Build leaves. Disabled
    // nodes are not skipped here; FindNearestNode deals with them.
    const uint32_t entryCount = m_lookupTable.GetCount();
    if (entryCount == 0) return -1;
    const SceneNavigationLookupEntry* entries = m_lookupTable.GetItems();
    // Stays the answer when the point lies beyond the last column, since no pair of columns then
    // encloses it.
    uint32_t column = entryCount - 1;
    if (point.x <= entries[0].x) {
        column = 0;
    } else {
        for (uint32_t i = 0; i + 1 < entryCount; ++i) {
            if (entries[i].x <= point.x && point.x <= entries[i + 1].x) {
                // Halfway between two columns the later one wins: with columns at 0 and 1, an x of
                // 0.4 picks the first and 0.5 the second.
                column = std::fabs(entries[i].x - point.x) < std::fabs(entries[i + 1].x - point.x) ? i : i + 1;
                break;
            }
        }
    }
    const SceneNavigationLookupEntry& entry = entries[column];
    const uint32_t count = m_nodes.GetCount();
    if (entry.nodeCount == 0 || uint64_t(entry.firstNode) + entry.nodeCount > count) return -1;

    const SceneNavigationNode* nodes = m_nodes.GetItems();
    uint32_t lo = entry.firstNode;
    uint32_t hi = entry.firstNode + entry.nodeCount - 1;
    uint32_t candidate;
    for (;;) {
        // A one-node column, or a point at or before the first z of the range, ends the search.
        // Past this test and the next one, the point lies strictly between the z of lo and the z
        // of hi.
        if (lo >= hi || nodes[lo].position.z >= point.z) {
            candidate = lo;
            break;
        }
        if (point.z >= nodes[hi].position.z) {
            candidate = hi;
            break;
        }
        // With two neighbours left, the nearer z wins and a tie goes to the lower index. The test
        // also guarantees that mid below lies strictly between lo and hi, so the range shrinks in
        // each round.
        if (lo + 1 == hi) {
            candidate = std::fabs(nodes[hi].position.z - point.z) < std::fabs(nodes[lo].position.z - point.z) ? hi : lo;
            break;
        }
        const uint32_t mid = lo + (hi - lo) / 2;
        if (point.z > nodes[mid].position.z) {
            lo = mid;
        } else {
            hi = mid;
        }
    }

    // Only the nodes of the same (x, z) after the candidate compete on height.
    const SceneNavigationNode& chosen = nodes[candidate];
    // The sort puts higher nodes of a cell first, so this walk goes down the floors. With floors
    // at 6 and 3 and a point at height 4, the distances are 2 and 1 and the lower floor wins.
    // Equal distances keep the higher floor.
    uint32_t answer = candidate;
    float best = std::fabs(chosen.position.y - point.y);
    for (uint32_t i = candidate + 1; i < count; ++i) {
        if (std::fabs(nodes[i].position.x - chosen.position.x) >= kSameColumn ||
            std::fabs(nodes[i].position.z - chosen.position.z) >= kSameColumn) {
            break;
        }
        const float height = std::fabs(nodes[i].position.y - point.y);
        if (height < best) {
            best = height;
            answer = i;
        }
    }
    return static_cast<int32_t>(answer);
}

// The lookup table knows nothing of disabled nodes. If it yields one, all nodes are scanned for
// the nearest enabled one, which costs time in proportion to the mesh.
int32_t SceneNavigationManager::FindNearestNode(const Vector3& point) const {
    const int32_t node = FindNearestLookupNode(point);
    if (node != -1 && (GetNode(node).flags & kNavigationNodeDisabled) != 0) return FindNearestNodeLinear(point);
    return node;
}

// Scans the given list, or all nodes when the list is null, by full 3D distance. Squared distances
// give the same order without a root. On a tie the first one found stays; -1 means that no enabled
// node was there.
int32_t SceneNavigationManager::FindNearestEnabled(const Vector3& point, const NodeList* list) const {
    const uint32_t nodeCount = m_nodes.GetCount();
    const uint32_t count = list != nullptr ? list->GetCount() : nodeCount;
    int32_t nearest = -1;
    float nearestDistance = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = list != nullptr ? (*list)[i] : i;
        if (index >= nodeCount) continue;  // a stale region list after a spacing change
        const SceneNavigationNode& node = m_nodes[index];
        if (node.flags & kNavigationNodeDisabled) continue;
        const float distance = (node.position - point).GetSquaredLength();
        if (nearest == -1 || distance < nearestDistance) {
            nearest = static_cast<int32_t>(index);
            nearestDistance = distance;
        }
    }
    return nearest;
}

int32_t SceneNavigationManager::FindNearestNodeLinear(const Vector3& point) const {
    return FindNearestEnabled(point, nullptr);
}

int32_t SceneNavigationManager::FindNearestNodeInRegion(const Vector3& point, int32_t region) const {
    // Region -1 stands for the whole mesh and may use the lookup table. A real region is scanned
    // node by node, because the table does not tell regions apart.
    if (region == -1) return FindNearestNode(point);
    if (m_nodes.IsEmpty() || region < 0 || static_cast<uint32_t>(region) >= m_clusterTable.GetCount()) return -1;
    const NodeList& list = m_clusterTable[static_cast<uint32_t>(region)];
    return list.IsEmpty() ? -1 : FindNearestEnabled(point, &list);
}

namespace {

// One draw among count candidates: min(trunc(r x count), count - 1), so every candidate can be drawn.
uint32_t Draw(uint32_t count) {
    // With 4 candidates, a draw of 0.6 gives 2, and a draw of 1.0 would give 4, which the next
    // line lowers to 3. The count must not be 0, or count - 1 would wrap; the callers test for
    // empty lists first.
    const uint32_t pick = static_cast<uint32_t>(RandomFloat() * static_cast<float>(count));
    return pick < count ? pick : count - 1;
}

}  // namespace

// Region -1 draws from the whole mesh. Disabled and occupied nodes can be drawn as well. -1 comes
// back for an unknown or empty region.
int32_t SceneNavigationManager::GetRandomNode(int32_t region) const {
    if (region == -1) return GetRandomMeshNode();
    if (m_nodes.IsEmpty() || m_clusterTable.IsEmpty() || region < 0 ||
        static_cast<uint32_t>(region) >= m_clusterTable.GetCount()) {
        return -1;
    }
    const NodeList& list = m_clusterTable[static_cast<uint32_t>(region)];
    if (list.IsEmpty()) return -1;
    const uint32_t node = list[Draw(list.GetCount())];
    // A region list can outlive its nodes after a change of spacing, so the drawn index is checked
    // before it is handed out.
    return node < m_nodes.GetCount() ? static_cast<int32_t>(node) : -1;
}

int32_t SceneNavigationManager::GetRandomMeshNode() const {
    if (m_nodes.IsEmpty()) return -1;
    return static_cast<int32_t>(Draw(m_nodes.GetCount()));
}

// Takes the nearest node and then the closest point on the segments to its linked neighbours,
// without looking at links further away. The result is written only when the answer is true.
bool SceneNavigationManager::FindNearestPointOnMesh(const Vector3& point, Vector3& result) const {
    const int32_t node = FindNearestNode(point);
    if (node == -1) return false;
    const SceneNavigationNode& from = GetNode(node);
    Vector3 nearest = from.position;
    float best = (nearest - point).GetLength();
    for (int32_t link : from.links) {
        if (link == -1) continue;
        const Vector3 d = GetNode(link).position - from.position;
        const float length = d.GetLength();
        // Nodes that practically coincide get a zero direction instead of a division by a tiny
        // length; t is then 0 and the candidate is the node itself.
        const Vector3 u = d.GetSquaredLength() > kSmallestSquaredLength ? d * (1.0f / length) : Vector3();
        const float t = Dot(u, point - from.position);
        // t is the distance along the link, clamped to its ends. From (0, 0, 0) to (1, 0, 0) with
        // the point (0.3, 1, 0), t is 0.3 and the candidate (0.3, 0, 0) lies at distance 1, closer
        // than the node at about 1.04.
        const Vector3 candidate = t < 0.0f ? from.position : (t > length ? GetNode(link).position : from.position + u * t);
        const float distance = (candidate - point).GetLength();
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    result = nearest;
    return true;
}

Vector3 SceneNavigationManager::ComputeNodeNormal(int32_t index) const {
    const Vector3 up(0.0f, 1.0f, 0.0f);
    if (!IsNode(index)) return up;
    const SceneNavigationNode& node = GetNode(index);
    // The slots are 0 for -z, 1 for +z, 2 for +x and 3 for -x, so the pairs go once around the
    // node. The order inside a pair matters: on flat ground each cross product points up, and
    // swapping the two slots would turn it down.
    static const uint32_t kPairs[4][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}};
    Vector3 sum;
    for (const auto& pair : kPairs) {
        const int32_t a = node.links[pair[0]];
        const int32_t b = node.links[pair[1]];
        // A pair with a missing neighbour adds nothing. When no pair is complete, the sum stays
        // zero and the answer is straight up.
        if (a == -1 || b == -1) continue;
        sum += Cross(Normalized(node.position - GetNode(a).position), Normalized(GetNode(b).position - node.position));
    }
    return sum.IsZero() ? up : Normalized(sum);
}

// --- The build ---

void SceneNavigationManager::LogStage(const char* text) {
    Log::Message(kLogCategoryDebug, text);
    Kernel::GetInstance()->CallLongTaskCallback();
}

void SceneNavigationManager::LogStageTime(Timer& timer, const char* format) {
    // The reset at the end makes each stage count its own time, which is passed as a whole number,
    // so the format needs exactly one %d.
    timer.Update();
    Log::MessageF(kLogCategoryDebug, format, static_cast<int>(timer.GetElapsed()));
    timer.Reset();
    Kernel::GetInstance()->CallLongTaskCallback();
}

// Rebuilds everything but the positions, and the order of the stages matters. Sorting brings
// duplicates and neighbours together for cleaning and connecting. Links are indices, so nothing
// may move a node once they are set. The lookup table needs the sorted columns, and the regions
// need the links. Node indices held from before are void afterwards.
bool SceneNavigationManager::Build() {
    Timer timer;
    m_buildTolerance = kToleranceFactor * m_nodeSpacing;
    LogStage("Navigation mesh : sorting nodes...");
    SortNodes();
    LogStageTime(timer, "Navigation mesh : sorted nodes in %ds");
    LogStage("Navigation mesh : cleaning nodes...");
    CleanNodes();
    LogStageTime(timer, "Navigation mesh : cleaned nodes in %ds");
    LogStage("Navigation mesh : connecting nodes...");
    ConnectNodes();
    LogStageTime(timer, "Navigation mesh : connected nodes in %ds");
    LogStage("Navigation mesh : finding border nodes...");
    for (SceneNavigationNode& node : m_nodes) FlagBorder(node);
    LogStageTime(timer, "Navigation mesh : found border nodes in %ds");
    LogStage("Navigation mesh : building lookup table...");
    BuildLookupTable();
    LogStageTime(timer, "Navigation mesh : built lookup table in %ds");
    LogStage("Navigation mesh : building clusters table...");
    BuildClusterTable();
    LogStageTime(timer, "Navigation mesh : built clusters table in %ds");
    LogStage("Navigation mesh : checking integrity...");
    RepairLinks();
    LogStageTime(timer, "Navigation mesh : checked integrity in %ds");
    // The figures keep the record sizes of the mesh's 32-bit layout.
    Log::MessageF(kLogCategoryDebug, "Navigation mesh updated : %d nodes (%dKo+%dKo)",
                  static_cast<int>(m_nodes.GetCount()), static_cast<int>((m_nodes.GetCount() * kNodeMemorySize) >> 10),
                  static_cast<int>((m_lookupTable.GetCount() * kLookupEntryMemorySize) >> 10));
    Kernel::GetInstance()->CallLongTaskCallback();
    // Sorting and cleaning have moved the nodes that leftover entries of the last search point to.
    m_openList.RemoveAll(false);
    return true;
}

int SceneNavigationManager::CompareNodes(const SceneNavigationNode& a, const SceneNavigationNode& b) const {
    // A strict order: nodes of one grid cell stay together, whatever their offsets within the tolerance.
    const double spacing = m_nodeSpacing;
    // Both coordinates are rounded to whole grid steps before they are compared. At spacing 1, x
    // values of 1.97 and 2.04 both become 2, so z decides; comparing them raw would tear one
    // column apart.
    const double ax = std::round(a.position.x / spacing), bx = std::round(b.position.x / spacing);
    if (ax != bx) return ax < bx ? -1 : 1;
    const double az = std::round(a.position.z / spacing), bz = std::round(b.position.z / spacing);
    if (az != bz) return az < bz ? -1 : 1;
    // Higher nodes come first within a cell. CleanNodes depends on it, because it keeps a point
    // and looks for the ones to drop after it.
    if (a.position.y != b.position.y) return a.position.y > b.position.y ? -1 : 1;
    return 0;
}

void SceneNavigationManager::SortNodes() {
    // Positions that are not finite have no place in the order: they are left out.
    uint32_t kept = 0;
    // Compacts in place, which works because the write index never overtakes the read index. A NaN
    // in the comparison would break the strict ordering that std::sort requires.
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        if (IsFinite(m_nodes[i].position)) m_nodes[kept++] = m_nodes[i];
    }
    m_nodes.RemoveRange(kept, m_nodes.GetCount() - kept);
    std::sort(m_nodes.begin(), m_nodes.end(), [this](const SceneNavigationNode& a, const SceneNavigationNode& b) {
        return CompareNodes(a, b) < 0;
    });
}

// Keeps the highest point of each stack and drops those too close beneath it, then goes on from
// the next kept one. Points are marked first and squeezed out in one pass at the end, so the array
// is not shifted for each removal.
void SceneNavigationManager::CleanNodes() {
    const float tolerance = m_buildTolerance;
    const float stacking = kStackingFactor * m_nodeSpacing;
    const uint32_t count = m_nodes.GetCount();
    SceneNavigationNode* nodes = m_nodes.GetItems();
    Array<uint8_t, kMemoryTagNavigation> removed;
    if (count > 0 && removed.AddEmpty(count) == Array<uint8_t>::kInvalidIndex) {
        // Without room for the marks the points are taken out one by one.
        for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
            SceneNavigationNode& top = m_nodes[i];
            top = MakeNode(top.position);
            // j stays in place after a removal, because the next point has slid into its position.
            for (uint32_t j = i + 1; j < m_nodes.GetCount();) {
                const Vector3& p = m_nodes[j].position;
                if (std::fabs(p.x - top.position.x) >= tolerance || std::fabs(p.z - top.position.z) >= tolerance) break;
                if (p.y + stacking > top.position.y) {
                    m_nodes.RemoveAt(j);
                } else {
                    ++j;
                }
            }
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (removed[i]) continue;
        // Old links and region numbers refer to the order before the sort, so each kept node
        // starts anew from its position. This also clears the disabled and in-use flags.
        nodes[i] = MakeNode(nodes[i].position);
        const Vector3& top = nodes[i].position;
        for (uint32_t j = i + 1; j < count; ++j) {
            if (removed[j]) continue;
            const Vector3& p = nodes[j].position;
            // In sorted order, the first point outside the tolerance ends the stack, so the scan
            // can stop instead of running on.
            if (std::fabs(p.x - top.x) >= tolerance || std::fabs(p.z - top.z) >= tolerance) break;
            // At spacing 1 and a top at height 5, a point at 4 goes because 4 + 1.6 is above 5,
            // while one at 3 stays because 4.6 is not. The one at 3 is later the top for the
            // points below it.
            if (p.y + stacking > top.y) removed[j] = 1;
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!removed[i]) nodes[kept++] = nodes[i];
    }
    m_nodes.RemoveRange(kept, count - kept);
}

// Looks for each node's neighbours forwards and backwards in the sorted array and links those one
// grid step away, straight or diagonal. Both directions are needed because neighbours lie in the
// column before, the same column and the column after.
void SceneNavigationManager::ConnectNodes() {
    const float s = m_nodeSpacing;
    const float tolerance = m_buildTolerance;
    const uint32_t count = m_nodes.GetCount();
    SceneNavigationNode* nodes = m_nodes.GetItems();
    for (uint32_t a = 0; a < count; ++a) {
        SceneNavigationNode& p = nodes[a];
        p.flags &= static_cast<uint16_t>(~kNavigationNodeOnBorder);
        uint32_t linked = 0;
        // Links q (at index j) to p; false once q lies beyond the neighbouring columns, which ends the scan.
        auto consider = [&](uint32_t j) {
            const Vector3& a3 = p.position;
            const Vector3& b3 = nodes[j].position;
            // A height difference of a full spacing or more is too steep to link, but the scan
            // goes on, since other nodes of the same columns may still fit.
            if (!(std::fabs(a3.y - b3.y) < s)) return true;
            auto isNear = [tolerance](float u, float v) { return std::fabs(u - v) < tolerance; };
            auto link = [&](uint32_t slot) {
                p.links[slot] = static_cast<int32_t>(j);
                ++linked;
            };
            if (isNear(a3.z, b3.z)) {
                // Slots 0 to 3 are -z, +z, +x and -x; slots 4 to 7 are +x-z, +x+z, -x-z and -x+z.
                // FindPath takes the step cost from the slot number and ComputeNodeNormal relies
                // on the directions, so the numbering must not change. At spacing 1, a node offset
                // by 1.1 in x and 0.9 in z lands in slot 5.
                if (isNear(a3.x + s, b3.x)) link(2);
                if (isNear(a3.x - s, b3.x)) link(3);
            } else if (isNear(a3.x, b3.x)) {
                if (isNear(a3.z + s, b3.z)) link(1);
                if (isNear(a3.z - s, b3.z)) link(0);
            } else if (isNear(a3.x + s, b3.x)) {
                if (isNear(a3.z + s, b3.z)) link(5);
                if (isNear(a3.z - s, b3.z)) link(4);
            } else if (isNear(a3.x - s, b3.x)) {
                if (isNear(a3.z + s, b3.z)) link(7);
                if (isNear(a3.z - s, b3.z)) link(6);
            } else {
                return false;
            }
            return true;
        };
        // Eight links made end the scan early, as does the first node outside the neighbouring
        // columns.
        for (uint32_t j = a + 1; j < count && linked <= 7; ++j) {
            if (!consider(j)) break;
        }
        for (uint32_t j = a; j-- > 0 && linked <= 7;) {
            if (!consider(j)) break;
        }
    }
}

// A node is on the border when one of its four straight links is missing; missing diagonals do not
// count. The flag is only ever set here, so a caller whose links changed has to clear it first.
void SceneNavigationManager::FlagBorder(SceneNavigationNode& node) const {
    for (uint32_t slot = 0; slot < kNavigationAxisLinkCount; ++slot) {
        if (node.links[slot] == -1) {
            node.flags |= kNavigationNodeOnBorder;
            return;
        }
    }
}

// Makes one entry per grid column, with its x, its first node and its node count. At spacing 1,
// nodes at x 0, 0.1 and 1 give the entries (0, 0, 2) and (1, 2, 1). The sorted nodes make the
// entries ascend in x, as FindNearestLookupNode expects.
bool SceneNavigationManager::BuildLookupTable() {
    m_lookupTable.Clear();
    const uint32_t count = m_nodes.GetCount();
    if (count == 0) return true;
    float column = m_nodes[0].position.x;
    m_lookupTable.Add(SceneNavigationLookupEntry{column, 0, 1});
    for (uint32_t i = 1; i < count; ++i) {
        const float x = m_nodes[i].position.x;
        // The comparison uses the x of the column's first node, not the previous node's, so small
        // offsets cannot add up and merge two columns.
        if (x > column + m_buildTolerance) {
            // A column the table cannot take joins the one before, so the entries still cover every node.
            if (m_lookupTable.Add(SceneNavigationLookupEntry{x, i, 1}) != Array<SceneNavigationLookupEntry>::kInvalidIndex) {
                column = x;
                continue;
            }
        }
        ++m_lookupTable[m_lookupTable.GetCount() - 1].nodeCount;
    }
    return true;
}

void SceneNavigationManager::FloodRegion(uint32_t start, NodeList& list) {
    // The depth-first pre-order of the recursive form: a node's slots are taken in order, and each newly
    // labelled node is flooded before the next slot.
    struct Frame {
        uint32_t node;
        uint32_t slot;
    };
    // The start node must already carry its region number and be in the list, since the flood
    // hands on the region of the node it comes from. The explicit stack keeps a large mesh from
    // exhausting the call stack.
    const uint32_t count = m_nodes.GetCount();
    if (start >= count) return;
    Array<Frame, kMemoryTagNavigation> stack;
    if (stack.Add(Frame{start, 0}) == Array<Frame>::kInvalidIndex) return;
    while (!stack.IsEmpty()) {
        Frame& frame = stack[stack.GetCount() - 1];
        if (frame.slot == kNavigationLinkCount) {
            stack.RemoveAt(stack.GetCount() - 1);
            continue;
        }
        const SceneNavigationNode& from = m_nodes[frame.node];
        // The slot advances before anything is pushed: the push at the end of the loop may move
        // the stack's storage and leave the frame reference dangling.
        const int32_t link = from.links[frame.slot++];
        if (link < 0 || static_cast<uint32_t>(link) >= count) continue;
        SceneNavigationNode& next = m_nodes[static_cast<uint32_t>(link)];
        if (next.region != -1) continue;
        // Labelling before the push means that each node enters the list and the stack at most
        // once, so loops in the links end.
        next.region = from.region;
        list.Add(static_cast<uint32_t>(link));
        stack.Add(Frame{static_cast<uint32_t>(link), 0});
    }
}

// Numbers the connected regions in the order of their first node, and the number is also the index
// of the region's list in the table. With nodes 0 to 2 linked and node 3 alone, region 0 holds 0,
// 1 and 2, and region 1 holds 3.
bool SceneNavigationManager::BuildClusterTable() {
    FreeClusterTable();
    for (SceneNavigationNode& node : m_nodes) node.region = -1;
    int32_t region = 0;
    NodeList list;
    for (uint32_t u = 0; u < m_nodes.GetCount(); ++u) {
        if (m_nodes[u].region != -1) continue;
        list.RemoveAll(false);
        list.Add(u);
        m_nodes[u].region = region++;
        FloodRegion(u, list);
        m_clusterTable.Add(list);
    }
    return true;
}

// Turns links outside the node array into -1, so the search can index by link, and flags nodes
// that lack a straight link.
void SceneNavigationManager::RepairLinks() {
    const int32_t count = static_cast<int32_t>(m_nodes.GetCount());
    for (SceneNavigationNode& node : m_nodes) {
        bool hasNoLink = false;
        for (int32_t& link : node.links) {
            if (link < -1 || link >= count) link = -1;
            hasNoLink = hasNoLink || link == -1;
        }
        if (hasNoLink) FlagBorder(node);
    }
}

// Answers whether all links were valid on entry, so a repairing call that had something to mend
// still returns false. Without repair nothing is changed.
bool SceneNavigationManager::ValidateLinks(bool repair) {
    const int32_t count = static_cast<int32_t>(m_nodes.GetCount());
    bool isValid = true;
    for (SceneNavigationNode& node : m_nodes) {
        bool isNodeValid = true;
        for (int32_t& link : node.links) {
            if (link == -1 || (link >= 0 && link < count)) continue;
            isNodeValid = false;
            if (repair) link = -1;
        }
        if (!isNodeValid && repair) {
            // The border flag is cleared first because FlagBorder only sets it.
            node.flags &= static_cast<uint16_t>(~kNavigationNodeOnBorder);
            FlagBorder(node);
        }
        isValid = isValid && isNodeValid;
    }
    return isValid;
}

// Drops the nodes whose lowest edit bit is set. The compaction shifts the indices, so links and
// tables are wrong until the build that follows.
bool SceneNavigationManager::RemoveMarkedNodes() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        if ((m_nodes[i].editMark & 1) == 0) m_nodes[kept++] = m_nodes[i];
    }
    m_nodes.RemoveRange(kept, m_nodes.GetCount() - kept);
    return Build();
}

namespace {

// The vertical drop of node generation and removal: from above the object's box by its diagonal, twice the
// diagonal down.
struct Drop {
    float top;
    float reach;
};

// A box from (0, 0, 0) to (4, 3, 0) has the diagonal 5 and the middle height 1.5: the ray starts
// at 6.5 and ends at -3.5, beyond the box at both ends.
Drop MakeDrop(const Box& box) {
    const float diagonal = (box.max - box.min).GetLength();
    return Drop{(box.min.y + box.max.y) * 0.5f + diagonal, 2.0f * diagonal};
}

bool HitsShape(const Object* object, float x, float z, const Drop& drop, float* squaredDistance) {
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    if (shape == nullptr) return false;
    uint32_t subset = 0;
    return shape->IntersectRay(Ray(Vector3(x, drop.top, z), Vector3(x, drop.top - drop.reach, z)), subset,
                               squaredDistance, nullptr);
}

// The grid steps k (coordinate k x s) that cover [low, high]: the step at or below low, then up to the step
// at or above high (the engine's rounding at both ends, computed without stepping one spacing at a time).
bool GridRange(float low, float high, float s, int64_t& first, int64_t& last) {
    const double lo = low / double(s), hi = high / double(s);
    const double limit = 1e9;  // a box beyond a billion steps is no grid
    // The comparisons are written in the negative so that a NaN fails them too. The limit also
    // keeps the conversions to int64_t below in range.
    if (!(std::fabs(lo) < limit) || !(std::fabs(hi) < limit)) return false;
    first = lo > 0.0 ? std::max<int64_t>(0, int64_t(std::ceil(lo)) - 1) - 1 : -std::max<int64_t>(0, int64_t(std::ceil(-lo)) - 1);
    last = hi > 0.0 ? std::max<int64_t>(0, int64_t(std::ceil(hi)) - 1) : 1 - std::max<int64_t>(0, int64_t(std::ceil(-hi)) - 1);
    return true;
}

}  // namespace

// Removes each node whose vertical line meets the shape, whatever the node's own height: the
// distance of the hit is not used, so nodes above and below the object go as well. False means
// null or not a shape; otherwise the mesh is rebuilt even if nothing was removed.
bool SceneNavigationManager::RemoveNodesCoveredByObject(Object* object) {
    if (object == nullptr || !object->HasType(kTypeShape)) return false;
    const Drop drop = MakeDrop(object->GetBoundingBox());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        const Vector3& p = m_nodes[i].position;
        float distance = 0.0f;
        if (!HitsShape(object, p.x, p.z, drop, &distance)) m_nodes[kept++] = m_nodes[i];
    }
    m_nodes.RemoveRange(kept, m_nodes.GetCount() - kept);
    return Build();
}

// Samples the shapes on the node grid with vertical rays and adds a node per grid point that is
// hit. Existing nodes stay, and the build at the end merges the stacks. Null and non-shape objects
// are skipped; with no shape at all the answer is false and the mesh is not rebuilt.
bool SceneNavigationManager::AddNodesFromObjects(const Array<Object*>& objects) {
    const float s = m_nodeSpacing;
    const float jitter = kJitterFactor * s;
    bool hasShape = false;
    for (Object* object : objects) {
        if (object == nullptr || !object->HasType(kTypeShape)) continue;
        hasShape = true;
        const Box& box = object->GetBoundingBox();
        const Drop drop = MakeDrop(box);
        int64_t firstX, lastX, firstZ, lastZ;
        if (!std::isfinite(drop.top) || !GridRange(box.min.x, box.max.x, s, firstX, lastX) ||
            !GridRange(box.min.z, box.max.z, s, firstZ, lastZ)) {
            continue;
        }
        for (int64_t i = firstX; i <= lastX; ++i) {
            const float x = static_cast<float>(i) * s;
            for (int64_t k = firstZ; k <= lastZ; ++k) {
                const float z = static_cast<float>(k) * s;
                // A ray that misses, for instance at a gap or an edge, is tried again with new
                // offsets, up to 16 times; the first hit ends the tries.
                for (uint32_t attempt = 0; attempt < kGenerationAttempts; ++attempt) {
                    const float jz = GaussianRandom(z, jitter);
                    const float jx = GaussianRandom(x, jitter);
                    float distance = 0.0f;
                    if (HitsShape(object, jx, jz, drop, &distance)) {
                        // The ray is offset but the node keeps the exact grid x and z, so
                        // ConnectNodes finds it within the tolerance. The shape reports the
                        // squared distance from the ray's start: with a top of 6.5 and 20.25, the
                        // node's height is 6.5 - 4.5 = 2.
                        AddNode(Vector3(x, drop.top - std::sqrt(distance), z));
                        break;
                    }
                }
            }
        }
    }
    return hasShape ? Build() : false;
}

// Goes through the list version for a single object, so null or a non-shape gives false without a
// build.
bool SceneNavigationManager::AddNodesFromObject(Object* object) {
    Array<Object*> objects;
    objects.Add(object);
    return AddNodesFromObjects(objects);
}

}  // namespace EngineCore
}  // namespace Nalvora
