// Which component of the HUD lies under a point, which part of it (list items, scroll bar, slider thumb) and
// which list item; the conversion of a HUD point into a component's frame; the nearest root in a direction.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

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
constexpr float kOriginX[9] = {0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
constexpr float kOriginY[9] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f};

// Whether a component takes the pointer at a point of its parent's frame.
inline bool IsCandidate(const HUDElement& component, const Vector2& point, float scale, float inverseAspect) {
    if ((component.flags & (kHUDElementVisible | kHUDElementIgnoredByMouse)) != kHUDElementVisible) return false;
    if (component.opacity == 0) return false;
    const uint32_t origin = component.origin < 9 ? component.origin : 0;
    const Vector2 half(FrameWidth(component, scale, inverseAspect) * 0.5f, component.size.y * 0.5f);
    const Vector2 centre(component.position.x + half.x * kOriginX[origin],
                         component.position.y + half.y * kOriginY[origin]);
    // One branch for the four edges (edges included): most components miss, in no predictable order.
    const bool inside = (point.x >= centre.x - half.x) & (point.x <= centre.x + half.x) &
                        (point.y >= centre.y - half.y) & (point.y <= centre.y + half.y);
    if (!inside) return false;
    return component.shapeType != kShapeTypeEllipsoid || HUDTree::IsPointInEllipse(point, centre, half);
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
    HUDElement* winner = nullptr;
    HUDElement* const* roots = m_rootComponents.GetItems();
    const uint32_t count = m_rootComponents.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        // The roots lie apart in memory: the next ones are fetched while this one is tested (the fields read
        // lie in the first 36 bytes, which may straddle two cache lines).
        if (i + 8 < count) {
            __builtin_prefetch(roots[i + 8]);
            __builtin_prefetch(reinterpret_cast<const char*>(roots[i + 8]) + 35);
        }
        HUDElement* component = roots[i];
        if (!IsCandidate(*component, point, 1.0f, m_inverseAspectFactor)) continue;
        if (winner == nullptr || component->zOrder >= winner->zOrder) winner = component;
    }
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
    HUDElement* winner = nullptr;
    for (HUDElement* child : container->m_children) {
        if (child->size.x == 0.0f || child->size.y == 0.0f) continue;
        if (!IsCandidate(*child, local, childScale, m_inverseAspectFactor)) continue;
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
