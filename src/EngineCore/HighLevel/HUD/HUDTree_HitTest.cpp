// Which component of the HUD lies under a point, which part of it (list items, scroll bar, slider thumb) and
// which list item; the conversion of a HUD point into a component's frame; the nearest root in a direction.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>
#if defined(__SSE__)
#include <emmintrin.h>
#endif

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The component's width in its parent's frame: aspect-invariant widths follow the frame scale and the aspect.
float FrameWidth(const HUDElement& component, float scale, float inverseAspect) {
    return (component.flags & kHUDElementAspectInvariant) != 0 ? component.size.x * scale * inverseAspect
                                                               : component.size.x;
}

// The origin offsets of HUDElement::GetOriginOffset by origin, looked up here without a call: the hit test
// walks every root each frame.
constexpr Vector2 kOriginOffsets[9] = {{0.0f, 0.0f},  {1.0f, 0.0f},  {-1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f},
                                       {1.0f, -1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f},  {-1.0f, 1.0f}};

// What the candidate test needs of the level it walks: the point of the parent's frame and the factors an
// aspect-invariant width takes (the frame scale, then the inverse aspect factor), and 1 for the others.
struct Probe {
    Probe(const Vector2& p, float scale, float inverseAspect) : point(p) {
        scales[0] = Vector2(1.0f, 1.0f);
        scales[1] = Vector2(scale, 1.0f);
        aspects[0] = Vector2(1.0f, 1.0f);
        aspects[1] = Vector2(inverseAspect, 1.0f);
    }
    Vector2 point;
    Vector2 scales[2];
    Vector2 aspects[2];
};

#if defined(__SSE__)
// A Vector2 in the two lower lanes (the upper ones 0), and back.
inline __m128 Load2(const Vector2& v) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v)));
}
inline void Store2(Vector2& v, __m128 lanes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&v), _mm_castps_si128(lanes));
}
#endif

// Whether a component takes the pointer at the probe's point, with its centre and half size. Both axes are
// computed side by side, in the order and rounding of one axis at a time: the width times the scale, then the
// inverse aspect factor (times 1 when not aspect invariant: exact), halved; centre = position + half x offset.
inline bool IsCandidate(const HUDElement& component, const Probe& probe, Vector2& centre, Vector2& half) {
    const uint32_t flags = component.flags;
    if (((flags & (kHUDElementVisible | kHUDElementIgnoredByMouse)) != kHUDElementVisible) |
        (component.opacity == 0)) {
        return false;
    }
    const uint32_t origin = component.origin < 9 ? component.origin : 0;
    const uint32_t invariant = (flags & kHUDElementAspectInvariant) != 0 ? 1 : 0;
#if defined(__SSE__)
    const __m128 point = Load2(probe.point);
    const __m128 position = Load2(component.position);
    const __m128 size = Load2(component.size);
    const __m128 scale = Load2(probe.scales[invariant]);
    const __m128 aspect = Load2(probe.aspects[invariant]);
    const __m128 offset = Load2(kOriginOffsets[origin]);
    const __m128 halves = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(size, scale), aspect), _mm_set1_ps(0.5f));
    const __m128 centres = _mm_add_ps(position, _mm_mul_ps(halves, offset));
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(point, _mm_sub_ps(centres, halves)),
                                     _mm_cmple_ps(point, _mm_add_ps(centres, halves)));
    // Edges included; the upper lanes are 0 and compare equal, so all four must hold.
    if (_mm_movemask_ps(inside) != 0xF) return false;
    Store2(centre, centres);
    Store2(half, halves);
#else
    const Vector2& offset = kOriginOffsets[origin];
    half = Vector2(component.size.x * probe.scales[invariant].x * probe.aspects[invariant].x * 0.5f,
                   component.size.y * 0.5f);
    centre = Vector2(component.position.x + half.x * offset.x, component.position.y + half.y * offset.y);
    const Vector2& point = probe.point;
    const bool inside = (point.x >= centre.x - half.x) & (point.x <= centre.x + half.x) &
                        (point.y >= centre.y - half.y) & (point.y <= centre.y + half.y);
    if (!inside) return false;
#endif
    return true;
}

// Whether a component takes the pointer at the probe's point: inside its rectangle and, for an ellipsoid, its
// ellipse.
inline bool IsCandidate(const HUDElement& component, const Probe& probe) {
    Vector2 centre;
    Vector2 half;
    if (!IsCandidate(component, probe, centre, half)) return false;
    return component.shapeType != kShapeTypeEllipsoid || HUDTree::IsPointInEllipse(probe.point, centre, half);
}

// The point (u, v) of the component's [0, 1] box, v upwards, at a point of its parent's frame (a zero width or
// height maps every point to 0.5 on that axis).
Vector2 BoxPoint(const HUDElement& component, const Vector2& point, float width) {
    const Vector2 offset = component.GetOriginOffset();
    const float height = component.size.y;
    return Vector2((point.x - (width * offset.x * 0.5f + component.position.x)) * SafeReciprocal(width) + 0.5f,
                   (point.y - (height * offset.y * 0.5f + component.position.y)) * SafeReciprocal(height) + 0.5f);
}

// The point of the component's own frame (-1 .. 1) at a point of its parent's frame (0 on a zero-sized axis).
Vector2 FramePoint(const HUDElement& component, const Vector2& point, float width) {
    const Vector2 offset = component.GetOriginOffset();
    const float height = component.size.y;
    return Vector2(2.0f * (point.x - (width * offset.x * 0.5f + component.position.x)) * SafeReciprocal(width),
                   2.0f * (point.y - (height * offset.y * 0.5f + component.position.y)) * SafeReciprocal(height));
}

}  // namespace

bool HUDTree::IsPointInEllipse(const Vector2& point, const Vector2& centre, const Vector2& half) {
    if (fabsf(half.x) < 1e-6f || fabsf(half.y) < 1e-6f) return false;
    const float dx = (point.x - centre.x) / half.x;
    const float dy = (point.y - centre.y) / half.y;
    return dx * dx + dy * dy <= 1.0f;
}

HUDElement* HUDTree::GetComponentAtPoint(const Vector2& point) const {
    uint32_t part = 0;
    int32_t item = -1;
    return GetComponentAtPointEx(point, part, item);
}

HUDElement* HUDTree::GetComponentAtPointEx(const Vector2& point, uint32_t& part, int32_t& item) const {
    const Probe probe(point, 1.0f, m_inverseAspectFactor);
    HUDElement* winner = nullptr;
    HUDElement* const* roots = m_rootComponents.GetItems();
    const uint32_t count = m_rootComponents.GetCount();
    auto consider = [&probe, &winner](HUDElement* component) {
        if (!IsCandidate(*component, probe)) return;
        if (winner == nullptr || component->zOrder >= winner->zOrder) winner = component;
    };
    // The roots lie apart in memory: each is fetched a few roots ahead of its test (the fields tested run from
    // flags to zOrder, which may straddle two cache lines).
    constexpr uint32_t kAhead = 8;
    const uint32_t fetched = count > kAhead ? count - kAhead : 0;
    uint32_t i = 0;
    for (; i < fetched; ++i) {
        const HUDElement* next = roots[i + kAhead];
        __builtin_prefetch(&next->flags);
        __builtin_prefetch(&next->zOrder);
        consider(roots[i]);
    }
    for (; i < count; ++i) consider(roots[i]);
    if (winner == nullptr) return nullptr;
    if (winner->type == kComponentTypeContainer) {
        HUDElement* child = GetContainerChildAtPoint(point, winner, 1.0f, part, item);
        return child != nullptr ? child : winner;
    }
    part = GetComponentPartAtPoint(point, winner, 1.0f);
    item = part == kPartListItems ? GetListItemAtPoint(point, winner) : -1;
    return winner;
}

HUDElement* HUDTree::GetContainerChildAtPoint(const Vector2& point, const HUDElement* container, float scale,
                                              uint32_t& part, int32_t& item) const {
    if (container == nullptr || container->type != kComponentTypeContainer) return nullptr;
    if (container->size.x == 0.0f || container->size.y == 0.0f) return nullptr;
    const float width = FrameWidth(*container, scale, m_inverseAspectFactor);
    const float childScale = scale * container->size.y * SafeReciprocal(width);
    const Vector2 local = FramePoint(*container, point, width);
    const Probe probe(local, childScale, m_inverseAspectFactor);
    HUDElement* winner = nullptr;
    for (HUDElement* child : container->m_children) {
        if (child->size.x == 0.0f || child->size.y == 0.0f) continue;
        if (!IsCandidate(*child, probe)) continue;
        if (winner == nullptr || child->zOrder >= winner->zOrder) winner = child;
    }
    if (winner == nullptr) return nullptr;
    if (winner->type == kComponentTypeContainer) {
        HUDElement* inner = GetContainerChildAtPoint(local, winner, childScale, part, item);
        return inner != nullptr ? inner : winner;
    }
    part = GetComponentPartAtPoint(local, winner, childScale);
    item = part == kPartListItems ? GetListItemAtPoint(local, winner) : -1;
    return winner;
}

uint32_t HUDTree::GetComponentPartAtPoint(const Vector2& point, const HUDElement* component, float scale) const {
    if (component == nullptr) return kPartNone;
    const HUDElement& c = *component;
    if (c.type != kComponentTypeList && c.type != kComponentTypeSlider) return kPartNone;
    const float width = FrameWidth(c, scale, m_inverseAspectFactor);
    const Vector2 box = BoxPoint(c, point, width);
    if (c.type == kComponentTypeList) {
        if (box.x < c.GetListItemsAreaMax().x) {
            const bool selectable = (c.kindFlags & kHUDListSelectionDisabled) == 0;
            const bool finger = (c.kindFlags & kHUDListFingerScrolling) != 0;
            return selectable || finger ? kPartListItems : kPartNone;
        }
        if (box.y >= c.GetListUpperArrowMin().y) return kPartListUpperArrow;
        if (box.y <= c.GetListLowerArrowMax().y) return kPartListLowerArrow;
        if (box.y > c.GetListScrollThumbMax().y) return kPartNone;
        if (box.y >= c.GetListScrollThumbMin().y) return kPartListScrollThumb;
        return kPartNone;
    }
    const float ratio = scale * SafeReciprocal(width) * c.size.y * m_inverseAspectFactor;
    const Vector2 low = c.GetSliderThumbMin(ratio);
    const Vector2 high = c.GetSliderThumbMax(ratio);
    const bool inside = box.x >= low.x && box.x <= high.x && box.y >= low.y && box.y <= high.y;
    return inside ? kPartSliderThumb : kPartNone;
}

int32_t HUDTree::GetListItemAtPoint(const Vector2& point, const HUDElement* list) const {
    if (list == nullptr || list->type != kComponentTypeList) return -1;
    if (list->size.x == 0.0f && list->size.y == 0.0f) return -1;
    const float width = (list->flags & kHUDElementAspectInvariant) != 0 ? list->size.x * m_inverseAspectFactor
                                                                        : list->size.x;
    const float v = BoxPoint(*list, point, width).y;
    float hidden = 0.0f;
    float shown = 0.0f;
    const int32_t first = list->GetListFirstVisibleItem(hidden);
    const int32_t last = list->GetListLastVisibleItem(shown);
    if (first < 0 || first > last) return -1;
    const float height = list->listItemsHeight;
    const float top = list->GetListItemsAreaMax().y;
    for (int32_t k = 0; first + k <= last; ++k) {
        const float bottom = top - static_cast<float>(k) * height - height + height * hidden;
        if (bottom <= v) return first + k;
    }
    return -1;
}

Vector2 HUDTree::ScreenToLocal(const Vector2& point, const HUDElement* component, float& scale) const {
    if (component == nullptr) return point;
    // The chain from the outermost ancestor down to the component (a HUD has few levels).
    const HUDElement* chain[64];
    uint32_t depth = 0;
    for (const HUDElement* level = component; level != nullptr && depth < 64; level = level->GetParent()) {
        chain[depth++] = level;
    }
    Vector2 p = point;
    while (depth-- > 0) {
        const HUDElement& level = *chain[depth];
        const float width = FrameWidth(level, scale, m_inverseAspectFactor);
        scale = scale * level.size.y * SafeReciprocal(width);
        p = FramePoint(level, p, width);
    }
    return p;
}

HUDElement* HUDTree::FindNeighbourComponent(const HUDElement* from, uint32_t direction) const {
    Vector2 reference(0.0f, 0.0f);
    if (from != nullptr) {
        reference = from->position;
    } else {
        static const Vector2 kCorners[4] = {Vector2(1.0f, -1.0f), Vector2(-1.0f, 1.0f), Vector2(-1.0f, 1.0f),
                                            Vector2(1.0f, 1.0f)};
        if (direction < 4) reference = kCorners[direction];
    }
    HUDElement* best = nullptr;
    float bestDistance = 0.0f;
    for (HUDElement* component : m_rootComponents) {
        if ((component->flags & kHUDElementVisible) == 0 || component->opacity == 0) continue;
        const Vector2& p = component->position;
        bool beyond = false;
        switch (direction) {
            case 0: beyond = p.y > reference.y; break;
            case 1: beyond = p.y < reference.y; break;
            case 2: beyond = p.x > reference.x; break;
            case 3: beyond = p.x < reference.x; break;
            default: break;
        }
        if (!beyond) continue;
        const float dx = p.x - reference.x;
        const float dy = p.y - reference.y;
        const float distance = dx * dx + dy * dy;
        if (best == nullptr || distance < bestDistance) {
            best = component;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace EngineCore
}  // namespace Nalvora
