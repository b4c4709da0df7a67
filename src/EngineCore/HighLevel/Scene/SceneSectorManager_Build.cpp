// The sector tree's build: the scene's bounds, then cuts in two, depth first, where the shapes justify them.
#include <cmath>
#include <initializer_list>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Kind set indices of the scene: the type bit's index.
constexpr uint32_t kShapeSet = 4;  // kTypeShape 0x010
constexpr uint32_t kLightSet = 2;  // kTypeLight 0x004
constexpr uint16_t kPointLight = 1;
// The same 1e-6 by which FindObjectSector shrinks a box, so an item counted inside a sector here
// also passes that lookup's test against the sector's faces.
constexpr float kInsideTolerance = 1e-6f;

// Axes count from 0 here, while kSplitX to kSplitZ count from 1. Callers holding a split axis
// subtract 1 first.
float Axis(const Vector3& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float& Axis(Vector3& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// std::fmin and std::fmax return the other operand when one is NaN, so a NaN coordinate in the
// added box leaves that face where it was.
void Unite(Box& box, const Box& other) {
    for (uint32_t a = 0; a < 3; ++a) {
        Axis(box.min, a) = std::fmin(Axis(box.min, a), Axis(other.min, a));
        Axis(box.max, a) = std::fmax(Axis(box.max, a), Axis(other.max, a));
    }
}

// An inner face may stick out by the tolerance and still count as inside. The comparisons are
// negated so that a NaN coordinate answers false.
bool IsInside(const Box& outer, const Box& inner) {
    for (uint32_t a = 0; a < 3; ++a) {
        if (!(Axis(outer.min, a) <= Axis(inner.min, a) + kInsideTolerance)) return false;
        if (!(Axis(inner.max, a) - kInsideTolerance <= Axis(outer.max, a))) return false;
    }
    return true;
}

bool IsZero(const Box& box) {
    return box.min.x == 0.0f && box.min.y == 0.0f && box.min.z == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f &&
           box.max.z == 0.0f;
}

// Brings moved bounds up to date before they are read (a group's descendants first).
void Refresh(Object* object) {
    if ((object->GetState() & kObjectStateBoundsChanged) == 0) return;
    if (object->GetTypeFlags() & kTypeGroup) {
        object->UpdateChangedDescendants();
    } else {
        object->UpdateBoundingBox();
    }
}

// The bounds widened to the minimum sector size and clamped to the limit box; all zero stays as it is.
Box FinishSceneBounds(Box bounds, const Vector3& minSectorSize, const Box& limitBox) {
    // All zero means that nothing was found. Widening it would turn that answer into a real box
    // around the origin.
    if (IsZero(bounds)) return bounds;
    for (uint32_t a = 0; a < 3; ++a) {
        const float extent = std::fabs(Axis(bounds.max, a) - Axis(bounds.min, a));
        const float minimum = Axis(minSectorSize, a);
        // The missing width is shared by both sides: with a minimum of 16, an extent of 4..14
        // lacks 6 and becomes 1..17.
        if (extent < minimum) {
            Axis(bounds.min, a) -= (minimum - extent) * 0.5f;
            Axis(bounds.max, a) += (minimum - extent) * 0.5f;
        }
        // Clamping follows the widening, so the limit box wins and the result can end up narrower
        // than the minimum sector size.
        Axis(bounds.min, a) = std::fmax(Axis(bounds.min, a), Axis(limitBox.min, a));
        Axis(bounds.max, a) = std::fmin(Axis(bounds.max, a), Axis(limitBox.max, a));
    }
    return bounds;
}

}  // namespace

// The order matters: the old tree goes first, the bounds become the root's box, the cuts follow,
// and objects are placed last, once the tree is final. An index kept from the old tree would point
// at an unrelated sector.
bool SceneSectorManager::Sectorize() {
    if (m_scene == nullptr) return false;
    ClearSectors();
    // A full tree of the depth holds one sector fewer than 2^(depth + 1); the build is bounded whatever the
    // settings hold, so the reservation is too.
    const uint32_t depth = m_maxDepth < kBuildDepthLimit ? m_maxDepth : kBuildDepthLimit;
    // The shift is done in 64 bits because a depth of 32 gives 2^33. At depth 10 this reserves
    // 2048 sectors, and from depth 19 on kBuildSectorLimit is what gets reserved. A failed
    // reservation is not fatal here, since SplitSector grows the array itself when capacity is
    // short.
    const uint64_t full = uint64_t(1) << (depth + 1);
    m_sectors.Grow(static_cast<uint32_t>(full < kBuildSectorLimit ? full : kBuildSectorLimit));

    const Box bounds = ComputeSceneBounds();
    // If even the root cannot be added, the tree stays empty and the walk below writes -1 to the
    // objects.
    if (m_sectors.AddEmpty(1) != Array<Sector, kMemoryTagSectoring>::kInvalidIndex) {
        m_sectors[0].box = bounds;
        SplitSector(0, depth);
    }

    Scene::ObjectIterator walk(m_scene);
    for (Object* object = walk.First(Scene::kAllObjects); object != nullptr; object = walk.Next()) {
        FindObjectSector(object, nullptr);
    }
    // The terrain's node objects live outside the scene's object lists.
    if (Terrain* terrain = m_scene->GetTerrain()) terrain->GetChunkTree().UpdateSectors();
    Log::MessageF(kLogCategoryNone, "Scene '%s' successfully sectorized (%d sectors)",
                  PrintableText(m_scene->GetName()).GetBuffer(), static_cast<int>(m_sectors.GetCount()));
    return true;
}

Box SceneSectorManager::ComputeSceneBounds() {
    Box bounds;
    if (m_scene == nullptr) return bounds;
    const Scene::KindSet& shapes = m_scene->GetKindSet(kShapeSet);
    const Terrain* terrain = m_scene->GetTerrain();
    if (terrain != nullptr && terrain->GetChunkCount() > 0) {
        // The terrain's bounds with a tenth of their height more above and below; the shapes widen them.
        bounds = terrain->GetBoundingBox();
        // A terrain from y = 0 to 50 gets 5 more on both sides, -5 to 55, before the shapes are
        // taken in.
        const float height = std::fabs(bounds.max.y - bounds.min.y);
        bounds.min.y -= 0.1f * height;
        bounds.max.y += 0.1f * height;
        // With the flag set, shapes stretch the box only in height and x and z stay the terrain's.
        // A shape reaching past the terrain's edge then gets sector -1, unless the widening to the
        // minimum size takes it in.
        const bool verticalOnly = (m_flags & kSectorFlagTerrainBounds) != 0;
        for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
            const Object* object = shapes.GetValueAt(i);
            if ((object->GetTypeFlags() & kTypeShape) == 0) continue;
            const Box& world = object->GetBoundingBox();
            if (verticalOnly) {
                bounds.min.y = std::fmin(bounds.min.y, world.min.y);
                bounds.max.y = std::fmax(bounds.max.y, world.max.y);
            } else {
                Unite(bounds, world);
            }
        }
        return FinishSceneBounds(bounds, m_minSectorSize, m_limitBox);
    }
    // The box starts inside out, so the first box united with it replaces both ends. If nothing is
    // added it stays inverted, which the check at the end turns into an empty result.
    bounds = Box(Vector3(9999.0f, 9999.0f, 9999.0f), Vector3(-9999.0f, -9999.0f, -9999.0f));
    for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
        Object* object = shapes.GetValueAt(i);
        if ((object->GetTypeFlags() & kTypeShape) == 0) continue;
        // CollectItemsInBox later reads these boxes without refreshing them, so in this branch the
        // cuts rely on the update made here.
        Refresh(object);
        Unite(bounds, object->GetBoundingBox());
    }
    const Scene::KindSet& lights = m_scene->GetKindSet(kLightSet);
    for (uint32_t i = 0; i < lights.GetCount(); ++i) {
        Object* object = lights.GetValueAt(i);
        if ((object->GetTypeFlags() & kTypeLight) == 0) continue;
        const ObjectLightAttributes* light = object->GetLightAttributes();
        if (light == nullptr || light->GetKind() != kPointLight || (light->GetFlags() & kLightDynamic) == 0) continue;
        Refresh(object);
        Unite(bounds, object->GetBoundingBox());
    }
    for (uint32_t a = 0; a < 3; ++a) {
        if (Axis(bounds.max, a) < Axis(bounds.min, a)) return Box();
    }
    return FinishSceneBounds(bounds, m_minSectorSize, m_limitBox);
}

// Recursive, with budget as the number of levels still allowed below this sector. Each call ends
// either as a leaf, counted in m_leafCount, or with two children that are then cut in turn.
void SceneSectorManager::SplitSector(uint32_t sector, uint32_t budget) {
    float split = 0.0f;
    uint8_t axis = kSplitNone;
    // Two more sectors must fit under the limit, and the array must take them.
    if (budget > 0 && m_sectors.GetCount() + 2 <= kBuildSectorLimit) {
        // With a terrain, x and z are tried first and height is cut only when the horizontal cut
        // is refused. Without one, the three axes compete by length.
        if (m_scene->GetTerrain() != nullptr) {
            axis = ChooseSplit(sector, true, false, split);
            if (axis == kSplitNone) axis = ChooseSplit(sector, false, true, split);
        } else {
            axis = ChooseSplit(sector, true, true, split);
        }
    }
    // Room is made before anything is written, so running out of memory leaves a whole leaf and
    // not a sector with one child. Growing may move the array, which is why sectors are passed by
    // index.
    if (axis != kSplitNone && m_sectors.GetCount() + 2 > m_sectors.GetCapacity() &&
        !m_sectors.Grow()) {
        axis = kSplitNone;
    }
    if (axis == kSplitNone) {
        ++m_leafCount;
        m_sectors[sector].splitAxis = kSplitNone;
        m_sectors[sector].splitValue = 0.0f;
        return;
    }
    // The pair is appended together, behind its parent. This keeps the order that
    // CheckTreeAndSetDepths demands of a loaded tree: a parent comes before its children.
    const uint32_t high = m_sectors.AddEmpty(2);
    const uint32_t low = high + 1;
    for (const uint32_t child : {high, low}) {
        m_sectors[child].parent = static_cast<int32_t>(sector);
        m_sectors[child].depth = static_cast<uint16_t>(m_sectors[sector].depth + 1);
        m_sectors[child].box = m_sectors[sector].box;
    }
    // Both children start as copies of the parent's box and differ in one face: 0..100 cut at 50
    // gives 50..100 for high and 0..50 for low.
    Axis(m_sectors[high].box.min, axis - 1u) = split;
    Axis(m_sectors[low].box.max, axis - 1u) = split;
    // This reference must not be used after the recursive calls below, which may move the array.
    Sector& parent = m_sectors[sector];
    parent.highChild = static_cast<int32_t>(high);
    parent.lowChild = static_cast<int32_t>(low);
    parent.splitAxis = axis;
    parent.splitValue = split;
    SplitSector(high, budget - 1);
    SplitSector(low, budget - 1);
}

// Writes split only when it returns an axis. A refusal can come from too few items, a plane too
// near a face or a part that is too small.
uint8_t SceneSectorManager::ChooseSplit(uint32_t sector, bool horizontal, bool vertical, float& split) {
    const bool onItems = GetSplitOnItems();
    const Box box = m_sectors[sector].box;
    Array<Vector3> points;
    uint32_t objects = 0;
    uint32_t chunks = 0;
    CollectItemsInBox(box, objects, chunks, onItems ? &points : nullptr);
    const uint32_t items = objects + chunks;
    // A minimum of 0 switches the count test off, so without item splitting even empty sectors are
    // cut until size or depth stops them. With a minimum of 5, five items make a leaf and six may
    // be cut.
    if ((m_minItemCount != 0 && items <= m_minItemCount) || (onItems && items == 0)) return kSplitNone;

    const Vector3 e(std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                    std::fabs(box.max.z - box.min.z));
    uint8_t axis = kSplitNone;
    if (horizontal && vertical) {
        // The longest side is cut. Ties lean towards z: a cube is cut on z.
        if (e.x > e.y) {
            axis = e.x > e.z ? kSplitX : kSplitZ;
        } else {
            axis = e.y > e.z ? kSplitY : kSplitZ;
        }
    } else if (horizontal) {
        axis = e.x > e.z ? kSplitX : kSplitZ;
    } else if (vertical) {
        axis = kSplitY;
    }
    if (axis == kSplitNone) return kSplitNone;
    const uint32_t a = axis - 1u;

    float fraction = 0.5f;
    if (onItems && points.GetCount() > 0) {
        const Vector3 diagonal(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
        // The diagonal exceeds the distance from the centre to a point inside, so the first corner
        // is normally accepted and later ones must be strictly nearer. For a side of 0..100 with
        // corners at 20, 45 and 90, the distances are 30, 5 and 40, and the fraction becomes 0.45.
        float best = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
        const float centre = (Axis(box.min, a) + Axis(box.max, a)) * 0.5f;
        for (const Vector3& point : points) {
            const float c = Axis(point, a);
            if (std::fabs(c - centre) < best) {
                best = std::fabs(c - centre);
                fraction = (c - Axis(box.min, a)) / Axis(e, a);
            }
        }
        // A plane within 5% of a face would cut off a sliver. The negated test also refuses the
        // NaN that a zero extent can produce.
        if (!(fraction >= 0.05f && fraction <= 0.95f)) return kSplitNone;
    }
    // The length compared is that of the part below the plane. With a minimum of 16 and a halving
    // cut, an extent of 32 passes and 31 does not.
    if (!(Axis(m_minSectorSize, a) <= fraction * Axis(e, a))) return kSplitNone;
    split = Axis(box.min, a) + fraction * Axis(e, a);
    return axis;
}

void SceneSectorManager::CollectItemsInBox(const Box& box, uint32_t& objects, uint32_t& chunks,
                                           Array<Vector3>* points) const {
    objects = 0;
    chunks = 0;
    if (m_scene == nullptr) return;
    const Scene::KindSet& shapes = m_scene->GetKindSet(kShapeSet);
    for (uint32_t i = 0; i < shapes.GetCount(); ++i) {
        const Object* object = shapes.GetValueAt(i);
        if ((object->GetTypeFlags() & kTypeShape) == 0) continue;
        const Box& world = object->GetBoundingBox();
        // An item crossing a split plane counts for neither child, just as FindObjectSector leaves
        // such an object in the inner sector.
        if (!IsInside(box, world)) continue;
        ++objects;
        if (points != nullptr) {
            // Both corners are offered, so a plane can run along either face of the item.
            points->Add(world.min);
            points->Add(world.max);
        }
    }
    const Terrain* terrain = m_scene->GetTerrain();
    if (terrain == nullptr) return;
    for (uint32_t i = 0; i < terrain->GetChunkCount(); ++i) {
        const Box& chunk = terrain->GetChunk(i)->GetBoundingBox();
        if (!IsInside(box, chunk)) continue;
        ++chunks;
        if (points != nullptr) {
            points->Add(chunk.min);
            points->Add(chunk.max);
        }
    }
}

bool SceneSectorManager::GetTerrainTopInBox(const Box& box, float& top) const {
    // The smallest positive normal float: chunks whose tops are not above it never count.
    constexpr float kNoTop = 1.17549435e-38f;
    top = kNoTop;
    const Terrain* terrain = m_scene != nullptr ? m_scene->GetTerrain() : nullptr;
    if (terrain == nullptr) return false;
    float best = kNoTop;
    for (uint32_t i = 0; i < terrain->GetChunkCount(); ++i) {
        const Box& chunk = terrain->GetChunk(i)->GetBoundingBox();
        if (IsInside(box, chunk) && chunk.max.y > best) best = chunk.max.y;
    }
    top = best;
    // best changes only for a strictly higher top, so the exact comparison tells whether a chunk
    // was found.
    return best != kNoTop;
}

}  // namespace EngineCore
}  // namespace Nalvora
