// The object's activation settings, distance fade, transforms and bounds, copies and searches.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The kinds asked for a box, in the order their boxes are merged (camera and collider have none).
constexpr uint32_t kBoundsOrder[] = {
    kObjectAttributesShape, kObjectAttributesOccluder, kObjectAttributesGroup,     kObjectAttributesSensor,
    kObjectAttributesLight, kObjectAttributesReflector, kObjectAttributesProjector, kObjectAttributesSfx,
};

// The type flags of those kinds: an object with none of them (a dummy, a camera) has no box to ask for.
constexpr uint32_t BoundsKindFlags() {
    uint32_t flags = 0;
    for (uint32_t kind : kBoundsOrder) flags |= 1u << kind;
    return flags;
}
constexpr uint32_t kBoundsKindFlags = BoundsKindFlags();
// The type flags of every kind of attributes.
constexpr uint32_t kAttributeKindFlags = (1u << kObjectAttributesKindCount) - 1u;

// The fade timer's lower bound, below which a fade time counts as none.
constexpr float kMinFadeTime = 1e-6f;

void MergeBox(Box& into, const Box& other) {
    into.min.x = other.min.x < into.min.x ? other.min.x : into.min.x;
    into.min.y = other.min.y < into.min.y ? other.min.y : into.min.y;
    into.min.z = other.min.z < into.min.z ? other.min.z : into.min.z;
    into.max.x = other.max.x > into.max.x ? other.max.x : into.max.x;
    into.max.y = other.max.y > into.max.y ? other.max.y : into.max.y;
    into.max.z = other.max.z > into.max.z ? other.max.z : into.max.z;
}

// The attributes' boxes merged into box in kBoundsOrder (the first attribute's box as it answers, the later
// ones unless zero); false when no attribute answered. Out of line: objects without such attributes, the
// most common, then update their bounds without its frame.
[[gnu::noinline]] bool MergeAttributeBoxes(ObjectAttributes* const (&attributes)[kObjectAttributesKindCount], Box& box) {
    bool answered = false;
    for (uint32_t kind : kBoundsOrder) {
        ObjectAttributes* attribute = attributes[kind];
        if (attribute == nullptr) continue;
        if (!answered) {
            answered = attribute->GetBoundingBox(box);
            continue;
        }
        Box other;
        attribute->GetBoundingBox(other);
        if (!IsZeroBox(other)) MergeBox(box, other);
    }
    return answered;
}

float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }

}  // namespace

// --- Activation and distance ---

void Object::ForceInactive(bool forced, bool recursive) {
    if (forced) {
        m_flags |= kObjectForcedInactive;
    } else {
        m_flags &= ~static_cast<uint32_t>(kObjectForcedInactive);
    }
    if (!recursive) return;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        if (Object* child = GetChildAt(i)) child->ForceInactive(forced, true);
    }
}

void Object::UpdateDistanceFactor(float distance, float timeStep) {
    if ((m_flags & kObjectDistanceClipping) == 0) return;
    const float fadeTime = m_clippingFadeTime;
    if (fadeTime <= kMinFadeTime) {
        if (distance <= m_clippingNear) {
            m_clippingFadeFactor = 1.0f;
        } else if (distance >= m_clippingFar) {
            m_clippingFadeFactor = 0.0f;
        }
        return;
    }
    float& timer = m_clippingFadeTimer;
    bool changed = true;
    if (distance <= m_clippingNear) {
        // Fading in: an interrupted fade out starts again from nothing shown.
        if (fadeTime > timer) {
            timer = Min(fadeTime, Max(0.0f, timer) + timeStep);
        } else {
            changed = false;
        }
    } else if (distance >= m_clippingFar) {
        // Fading out: an interrupted fade in starts again from fully shown.
        if (timer > -fadeTime) {
            timer = Max(-fadeTime, Min(0.0f, timer) - timeStep);
        } else {
            changed = false;
        }
    } else if (timer > 0.0f && timer < fadeTime) {
        timer = Min(fadeTime, timer + timeStep);
    } else if (timer < 0.0f && timer > -fadeTime) {
        timer = Max(-fadeTime, timer - timeStep);
    } else {
        changed = false;
    }
    if (changed) m_clippingFadeFactor = timer >= 0.0f ? timer / fadeTime : (timer + fadeTime) / fadeTime;
}

// --- Transforms and bounds ---

void Object::MarkTransformChanged(bool ancestors, bool descendants) {
    m_state |= kObjectStateBoundsChanged;
    if (ancestors) {
        for (Object* parent = m_parent; parent != nullptr; parent = parent->m_parent) {
            parent->m_state |= kObjectStateBoundsChanged;
        }
    }
    if (!descendants) return;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        if (Object* child = GetChildAt(i)) child->MarkTransformChanged(false, true);
    }
}

void Object::UpdateChangedDescendants() {
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        if (Object* child = GetChildAt(i)) child->UpdateChangedDescendants();
    }
    if (m_state & kObjectStateBoundsChanged) UpdateBoundingBox();
}

bool Object::UpdateHierarchyTransforms(bool force) {
    const bool changed = force || m_transform.IsDirty();
    if (changed) m_transform.Update();
    bool result = changed;
    // Only a group holds children.
    if (m_attributes[kObjectAttributesGroup] != nullptr) {
        for (uint32_t i = 0; i < GetChildCount(); ++i) {
            if (Object* child = GetChildAt(i)) result = child->UpdateHierarchyTransforms(changed) || result;
        }
    }
    if (result) {
        NotifyTransformChanged();
        UpdateBoundingBox();
    } else if (m_state & kObjectStateBoundsChanged) {
        UpdateBoundingBox();
    }
    return result;
}

void Object::NotifyTransformChanged() {
    // Without a type flag the object holds no attributes.
    if ((m_typeFlags & kAttributeKindFlags) != 0) {
        for (ObjectAttributes* attributes : m_attributes) {
            if (attributes) attributes->OnTransformChanged();
        }
    }
    if (m_soundController) m_soundController->UpdateChannelPositions();
    if (m_dynController) m_dynController->OnTransformChanged();
}

void Object::OnParentChanged() {
    m_transform.Invalidate();
    m_transform.Update();
    UpdateBoundingBox();
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) attributes->OnParentChanged();
    }
}

void Object::UpdateBoundingBox() {
    // An attribute is held only under its type flag (AddTypeFlags sets both, RemoveTypeFlags clears both): an
    // object with none of these kinds does not look at its attributes.
    const bool answered = (m_typeFlags & kBoundsKindFlags) != 0 && MergeAttributeBoxes(m_attributes, m_boundingBox);
    Box box;
    if (answered && !IsZeroBox(m_boundingBox)) {
        box = m_boundingBox;
    } else {
        // A side-1 cube around the global position; a root's is its translation field, read in place.
        const Vector3 half(0.5f, 0.5f, 0.5f);
        const Vector3& position = m_transform.IsOwnTranslation(kGlobalSpace) ? m_transform.translation
                                                                                : m_transform.GetTranslation(kGlobalSpace);
        box = Box(position - half, position + half);
        m_boundingBox = box;
    }
    const Vector3 center = (box.min + box.max) * 0.5f;
    m_boundingSphere = Sphere(center, (box.max - box.min).GetLength() * 0.5f);
    m_centerDistance = center.GetLength();
    m_state &= ~static_cast<uint32_t>(kObjectStateBoundsChanged);
    if (m_scene && m_scene->GetSectorManager()) m_scene->GetSectorManager()->FindObjectSector(this);
}

bool Object::IsVisible() const {
    for (const Object* object = this; object != nullptr; object = object->m_parent) {
        if ((object->m_flags & kObjectVisible) == 0) return false;
        if ((object->m_flags & kObjectHasParent) == 0) break;
    }
    return true;
}

bool Object::CanBeReflected() const {
    for (const Object* object = this; object != nullptr; object = object->m_parent) {
        if (object->m_flags & kObjectNotReflected) return false;
    }
    return true;
}

bool Object::CanBeRefracted() const {
    for (const Object* object = this; object != nullptr; object = object->m_parent) {
        if (object->m_flags & kObjectNotRefracted) return false;
    }
    return true;
}

// --- Copies and searches ---

bool Object::CopyFrom(const Object& source, bool copyModel) {
    if (&source == this) return true;
    if (copyModel && source.m_model != m_model) SetModel(source.m_model);
    m_state = source.m_state;
    m_activationDistanceIn = source.m_activationDistanceIn;
    m_activationDistanceOut = source.m_activationDistanceOut;
    m_clippingNear = source.m_clippingNear;
    m_clippingFar = source.m_clippingFar;
    m_clippingFadeTime = source.m_clippingFadeTime;
    m_clippingFadeTimer = source.m_clippingFadeTimer;
    m_clippingFadeFactor = source.m_clippingFadeFactor;
    m_boundingBox = source.m_boundingBox;
    m_boundingSphere = source.m_boundingSphere;
    // The copy is made into a parentless object: its own links stay empty.
    Transform* const parent = m_transform.parent;
    Transform* const firstChild = m_transform.firstChild;
    Transform* const nextSibling = m_transform.nextSibling;
    const uint32_t linkBit = m_transform.flags & kTransformFlagHasParent;
    m_transform = source.m_transform;
    m_transform.parent = parent;
    m_transform.firstChild = firstChild;
    m_transform.nextSibling = nextSibling;
    m_transform.flags = (m_transform.flags & ~static_cast<uint32_t>(kTransformFlagHasParent)) | linkBit |
                        kTransformFlagDirty;
    m_flags = (m_flags & ~static_cast<uint32_t>(kObjectSettingsFlags)) | (source.m_flags & kObjectSettingsFlags);
    CopyControllers(source);
    CopyAttributes(source);
    CopyResourceReferences(source);
    return true;
}

bool Object::SearchReferencedModels(uint32_t flag, Array<ObjectModel*>& list) {
    bool appended = false;
    // A model is searched when it joins the list: a model already listed was (or is being) searched, so
    // models that contain each other end.
    if (m_model != nullptr && m_model->GetDefaultObject() != this && list.AddUnique(m_model)) {
        appended = true;
        m_model->SearchReferencedModels(flag, list);
    }
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) appended = attributes->SearchReferencedModels(flag, list) || appended;
    }
    return appended;
}

bool Object::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipModel) {
    bool appended = false;
    // A model's default object is what the model's search walks: it never searches its own model again.
    if (m_model != nullptr && m_model->GetDefaultObject() != this && !skipModel) {
        appended = m_model->SearchReferencedResources(kind, list, onlyModified);
    }
    if (m_aiController) appended = m_aiController->CollectDependencies(kind, list, onlyModified) || appended;
    if (m_animController) {
        appended = m_animController->SearchReferencedResources(kind, list, onlyModified) || appended;
    }
    if (m_soundController) appended = m_soundController->CollectDependencies(kind, list, onlyModified) || appended;
    for (ObjectAttributes* attributes : m_attributes) {
        if (attributes) appended = attributes->SearchReferencedResources(kind, list, onlyModified, skipModel) || appended;
    }
    for (Resource* resource : m_resources) {
        if (resource == nullptr) continue;
        if ((resource->GetType() == kind || kind == 0x7FFFFFFFu) && (!onlyModified || resource->IsModified())) {
            appended = list.AddUnique(ResourceRef(static_cast<uint8_t>(resource->GetType()), resource->GetName())) ||
                       appended;
        }
    }
    for (Resource* resource : m_resources) {
        if (resource) appended = resource->CollectDependencies(kind, list, onlyModified, skipModel) || appended;
    }
    return appended;
}

}  // namespace EngineCore
}  // namespace Nalvora
