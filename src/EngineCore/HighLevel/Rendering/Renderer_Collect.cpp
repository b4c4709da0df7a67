// The renderer's visible-object collection: which shapes, special effects, lights and projectors a view draws,
// the light records the device lights with, the camera's occlusion candidates, and the shadow renderer's casters,
// receivers and lights. The tests run cheapest first: flag bits, then sectors, then the sphere and the box.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kEpsilon = 1e-6f;
// Shapes ahead of the one tested whose first lines the collection asks the cache for.
constexpr uint32_t kPrefetchDistance = 8;
// Kind set indices of the scene: the type bit's position.
constexpr uint32_t kShapeSet = 4;
constexpr uint32_t kSfxSet = 3;
constexpr uint32_t kLightSet = 2;
constexpr uint32_t kReflectorSet = 8;
constexpr uint32_t kProjectorSet = 9;
// Light flags the collection reads: dynamic, casts shadows, active; the ones the record carries.
constexpr uint32_t kLightFlagDynamic = 0x1;
constexpr uint32_t kLightFlagShadows = 0x2;
constexpr uint32_t kLightFlagActive = 0x4;
constexpr uint32_t kLightRecordFlags = 0x100 | 0x200 | 0x400;

// Tests 1 and 2: ready and shown (the object and its ancestors visible).
bool IsShown(const Object* object) {
    if ((object->GetFlags() & kObjectVisible) == 0) return false;
    const Object* parent = object->GetParent();
    return parent == nullptr || parent->IsVisible();
}

// Test 3: not left out of the mirror view being drawn.
bool PassesMirrorViews(const Object* object, bool reflection, bool refraction) {
    const Object* parent = object->GetParent();
    if (reflection) {
        if ((object->GetFlags() & kObjectNotReflected) != 0) return false;
        if (parent != nullptr && !parent->CanBeReflected()) return false;
    }
    if (refraction) {
        if ((object->GetFlags() & kObjectNotRefracted) != 0) return false;
        if (parent != nullptr && !parent->CanBeRefracted()) return false;
    }
    return true;
}

// Test 5: no fading object up the chain has faded out.
bool IsNotFadedOut(const Object* object) {
    for (const Object* at = object; at != nullptr; at = at->GetParent()) {
        if ((at->GetFlags() & kObjectDistanceClipping) != 0 && at->GetClippingFadeFactor() < kEpsilon) return false;
        if ((at->GetFlags() & kObjectHasParent) == 0) break;
    }
    return true;
}

bool IsInsideBox(const Box& box, const Vector3& p) {
    return p.x >= box.min.x && p.y >= box.min.y && p.z >= box.min.z && p.x <= box.max.x && p.y <= box.max.y &&
           p.z <= box.max.z;
}

// One colour byte scaled by the fade: clamp(trunc(min(1, c / 255 x F) x 255), 0, 255).
uint32_t FadeByte(uint32_t byte, float fade) {
    float value = static_cast<float>(byte) / 255.0f * fade;
    if (value > 1.0f) value = 1.0f;
    const float scaled = value * 255.0f;
    return scaled <= 0.0f ? 0u : (scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled));
}

}  // namespace

bool Renderer::IsInVisibleSectorAndBoxInView(const Object* object) const {
    const int32_t sector = object->GetSector();
    if (sector != -1 && m_currentScene != nullptr) {
        const SceneSectorManager* sectors = m_currentScene->GetSectorManager();
        if (sectors != nullptr && !sectors->IsSectorVisible(sector)) return false;
    }
    return m_viewFrustum.IntersectsBox(object->GetBoundingBox()) != kFrustumOutside;
}

float Renderer::GetFadeFactor(const Object* object) {
    for (const Object* at = object; at != nullptr; at = at->GetParent()) {
        if ((at->GetFlags() & kObjectDistanceClipping) != 0) return at->GetClippingFadeFactor();
        if ((at->GetFlags() & kObjectHasParent) == 0) break;
    }
    return 1.0f;
}

float Renderer::ComputeSizeFactor(const Box& box, const Vector3& eye, float projectionFactor) {
    const Vector3 centre = (box.min + box.max) * 0.5f;
    const float diagonal = (box.max - box.min).GetLength();
    if (diagonal <= 0.0f) return 0.0f;
    const float distance = (centre - eye).GetLength();
    // An eye at the centre sees the object fill the view: the largest size, never the coarsest level.
    if (distance < kEpsilon) return 1.0f;
    const float size = diagonal / distance * projectionFactor;
    return size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
}

float Renderer::GetProjectionFactor(const Object* camera) {
    const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    if (attributes == nullptr) return 0.0f;
    const float twoTan = 2.0f * std::tan(attributes->GetFieldOfView());
    return std::fabs(twoTan) < kEpsilon ? 0.0f : 1.0f / twoTan;
}

bool Renderer::IsObjectOccluded(const Object* object, ObjectCameraAttributes* camera) const {
    if ((object->GetFlags() & kObjectNotOccludable) != 0 || m_occlusionQueryManager == nullptr ||
        !m_occlusionQueryManager->IsEnabled()) {
        return false;
    }
    PointerHashTable<uint32_t, kMemoryTagObjects>& table = camera->GetOccludedObjects();
    uint32_t index = 0;
    if (table.GetCount() == 0 || !table.Find(object, index)) return false;
    return table.GetValueAt(index) > m_occlusionQueryManager->GetOccludedBatchThreshold();
}

void Renderer::RegisterCandidate(Object* object, ObjectCameraAttributes* camera, const Vector3& eye) {
    if ((object->GetFlags() & kObjectNotOccludable) != 0 || camera->AreOcclusionResultsPending()) return;
    if (IsInsideBox(object->GetBoundingBox(), eye)) return;
    if (camera->GetOcclusionCandidates().Add(object) != Array<Object*>::kInvalidIndex) {
        camera->SetOcclusionBatchRequested(true);
    }
}

bool Renderer::IsInPotentiallyVisibleSet(const Object* object, int32_t cameraSector) const {
    if ((object->GetFlags() & kObjectNotOccludable) != 0 || cameraSector < 0 || object->GetSector() < 0) return true;
    const SceneSectorManager* sectors = m_currentScene->GetSectorManager();
    if (sectors == nullptr || static_cast<uint32_t>(cameraSector) >= sectors->GetSectorCount()) return true;
    const SceneSectorPVS& row = sectors->GetSector(static_cast<uint32_t>(cameraSector)).pvs;
    return !row.HasRow() || row.GetBit(static_cast<uint32_t>(object->GetSector()));
}

bool Renderer::AddLight(Object* light) {
    const ObjectLightAttributes* attributes = light->GetLightAttributes();
    const Transform& transform = light->GetTransform();
    LightRecord record;
    record.kind = attributes->GetKind();
    record.flags = static_cast<uint16_t>(attributes->GetFlags() & kLightRecordFlags);
    Vector3 position;
    if (record.kind == kLightKindDirectional) {
        const Matrix44& m = transform.globalMatrix;
        Vector3 z(m.m[8], m.m[9], m.m[10]);
        const float length = z.GetLength();
        position = length > 0.0f ? z * (-1.0f / length) : Vector3(0.0f, 0.0f, -1.0f);
    } else {
        position = transform.GetGlobalTranslation();
    }
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    const float range = attributes->GetScaledRange();
    record.inverseRange = std::fabs(range) < kEpsilon ? 0.0f : 1.0f / range;
    const float fade = GetFadeFactor(light);
    const uint32_t color = attributes->GetColor();
    record.color = FadeByte(color >> 24, fade) << 24 | FadeByte((color >> 16) & 0xFF, fade) << 16 |
                   FadeByte((color >> 8) & 0xFF, fade) << 8 | FadeByte(color & 0xFF, fade);
    // The two lists stay in step: a light whose record cannot be stored is dropped from both. The records
    // never grow between here and the draws, so the pointers the device keeps into them stay valid.
    if (m_visibleLights.Add(light) == Array<Object*>::kInvalidIndex) return false;
    if (m_lightRecords.Add(record) == Array<LightRecord>::kInvalidIndex) {
        m_visibleLights.RemoveAt(m_visibleLights.GetCount() - 1);
        return false;
    }
    return true;
}

void Renderer::CollectTerrainShadowObjects(Object* camera) {
    Observe(kStepCollectTerrainShadowObjects);
    if (m_shadowRenderer == nullptr || !m_shadowRenderer->IsEnabled() || m_currentScene == nullptr) return;
    m_shadowRenderer->ClearFrameLists();
    const Scene::Settings& settings = m_currentScene->GetSettings();
    m_shadowRenderer->SetSceneValues(settings.dynamicShadowsMaxDistance, settings.dynamicShadowsFadeDistance, 0.05f);

    // The objects placed on the terrain: receivers when seen (sector row, sector mark, frustum), casters always.
    const Terrain* terrain = m_currentScene->GetTerrain();
    if (terrain == nullptr || terrain->GetPlacedObjectCount() == 0) return;
    const bool receive = (terrain->GetFlags() & Terrain::kFlagPlacedObjectsReceiveShadows) != 0;
    const bool cast = (terrain->GetFlags() & Terrain::kFlagPlacedObjectsCastShadows) != 0;
    if (!receive && !cast) return;
    const SceneSectorManager* sectors = m_currentScene->GetSectorManager();
    const Vector3 eye = camera != nullptr ? camera->GetTransform().GetGlobalTranslation() : Vector3();
    const int32_t cameraSector =
        camera != nullptr && sectors != nullptr && sectors->GetSectorCount() > 0 ? sectors->FindSectorAtPoint(eye) : -1;
    for (uint32_t i = 0; i < terrain->GetPlacedObjectCount(); ++i) {
        Object* object = terrain->GetPlacedObject(i);
        const ObjectShapeAttributes* shape = object != nullptr ? object->GetShapeAttributes() : nullptr;
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        if (instance == nullptr || instance->GetMesh() == nullptr) continue;
        if (receive) {
            const int32_t sector = object->GetSector();
            bool seen = true;
            if (cameraSector >= 0 && sector >= 0 && static_cast<uint32_t>(cameraSector) < sectors->GetSectorCount()) {
                const SceneSectorPVS& row = sectors->GetSector(static_cast<uint32_t>(cameraSector)).pvs;
                seen = !row.HasRow() || row.GetBit(static_cast<uint32_t>(sector));
            }
            // IsObjectVisible checks the sector's mark, then the frustum.
            if (seen && IsObjectVisible(object)) m_shadowRenderer->GetReceivers().Add(object);
        }
        if (cast) m_shadowRenderer->AddCasterEntry(object, instance->GetLightMask(), 1);
    }
}

void Renderer::CollectVisibleObjects(Object* camera, bool mainView) {
    Observe(kStepCollectVisibleObjects);
    // The lists of the previous view go; their storage stays for this one.
    m_visibleShapeObjects.RemoveAll(false);
    m_visibleSfxObjects.RemoveAll(false);
    m_visibleLights.RemoveAll(false);
    m_lightRecords.RemoveAll(false);
    m_collectionScratch.RemoveAll(false);
    m_visibleProjectors.RemoveAll(false);
    m_projectorFactors.RemoveAll(false);
    ObjectCameraAttributes* cameraAttributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    Scene* scene = m_currentScene;
    if (scene == nullptr || cameraAttributes == nullptr) {
        BuildSubsetRenderLists(camera);
        BuildSfxLists(camera);
        return;
    }
    if (mainView && m_occlusionQueryManager != nullptr) m_occlusionQueryManager->ReadResults(cameraAttributes);

    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    const SceneSectorManager* sectors = scene->GetSectorManager();
    const int32_t cameraSector = sectors != nullptr && sectors->GetSectorCount() > 0 ? sectors->FindSectorAtPoint(eye) : -1;
    const bool shadows = mainView && m_shadowRenderer != nullptr && m_shadowRenderer->IsEnabled();

    if (mainView) {
        const Scene::KindSet& reflectors = scene->GetKindSet(kReflectorSet);
        for (uint32_t i = 0; i < reflectors.GetCount(); ++i) {
            Object* object = reflectors.GetValueAt(i);
            if (!IsShown(object) || (object->GetFlags() & kObjectNotOccludable) != 0) continue;
            if (!IsNotFadedOut(object) || !IsObjectVisible(object)) continue;
            if (IsInsideBox(object->GetBoundingBox(), eye) || cameraAttributes->AreOcclusionResultsPending()) continue;
            if (cameraAttributes->GetOcclusionCandidates().Add(object) != Array<Object*>::kInvalidIndex) {
                cameraAttributes->SetOcclusionBatchRequested(true);
            }
        }
    }

    const Scene::KindSet& shapes = scene->GetKindSet(kShapeSet);
    const bool mirrorView = m_reflectionPass || m_refractionPass;
    const uint32_t shapeCount = shapes.GetCount();
    for (uint32_t i = 0; i < shapeCount; ++i) {
        Object* object = shapes.GetValueAt(i);
        // The shapes lie scattered in memory: the lines of the flags and of the bounds of a shape a few places
        // ahead are asked for now, so that its tests find them in the cache (the object's first 64 bytes, from
        // its start to the end of its box, lie on at most these two lines).
        if (i + kPrefetchDistance < shapeCount) {
            const Object* ahead = shapes.GetValueAt(i + kPrefetchDistance);
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->GetBoundingBox().max.z);
        }
        // The tests read nothing but the object, so their order is free: those on the object's first lines (its
        // flags, sector and bounds) go before the parent's, whose link lies further in the object.
        if ((object->GetFlags() & kObjectVisible) == 0) continue;
        if (mirrorView && !PassesMirrorViews(object, m_reflectionPass, m_refractionPass)) continue;
        if ((cameraSector >= 0 && !IsInPotentiallyVisibleSet(object, cameraSector)) || !IsNotFadedOut(object)) continue;
        const bool inView = IsObjectVisible(object);
        // Out of view, a shape is only a possible shadow caster: without shadows nothing else reads it (its
        // attributes, mesh instance and mesh stay out of the cache).
        if (!inView && !shadows) continue;
        if (!IsShown(object)) continue;
        // The mesh instance serves the main view's occlusion candidates and the shadow lists only: another view
        // without shadows lists the shape without reading it (the subset lists read it next).
        const ObjectShapeAttributes* shape = mainView || shadows ? object->GetShapeAttributes() : nullptr;
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        const bool hasMesh = instance != nullptr && instance->GetMesh() != nullptr;
        const uint32_t meshOptions = instance != nullptr ? instance->GetMeshOptions() : 0;
        if (inView && mainView) {
            if (hasMesh && (meshOptions & GFXMeshInstance::kMeshOptionDynamicOccluder) != 0) {
                if (!cameraAttributes->AreOcclusionResultsPending()) cameraAttributes->SetOcclusionBatchRequested(true);
            } else {
                RegisterCandidate(object, cameraAttributes, eye);
            }
        }
        const bool occluded = IsObjectOccluded(object, cameraAttributes);
        if (inView && !occluded) m_visibleShapeObjects.Add(object);
        if (!shadows || !hasMesh) continue;
        const bool opaqueEnough = instance->GetOpacity() / 255.0f > kEpsilon;
        if (inView && !occluded && instance->GetShadowReceivingMaterialCount() > 0 && opaqueEnough) {
            m_shadowRenderer->GetReceivers().Add(object);
        }
        if (instance->GetShadowCastingMaterialCount() > 0 && opaqueEnough) {
            const bool skipOut = !inView && (meshOptions & GFXMeshInstance::kMeshOptionIgnoreShadowsWhenOutOfFrustum) != 0;
            const bool skipOccluded = occluded && (meshOptions & GFXMeshInstance::kMeshOptionIgnoreShadowsWhenOccluded) != 0;
            if (!skipOut && !skipOccluded) m_shadowRenderer->AddCasterEntry(object, instance->GetLightMask(), 0);
        }
    }

    const Scene::KindSet& sfx = scene->GetKindSet(kSfxSet);
    for (uint32_t i = 0; i < sfx.GetCount(); ++i) {
        Object* object = sfx.GetValueAt(i);
        if (!IsShown(object) || !PassesMirrorViews(object, m_reflectionPass, m_refractionPass)) continue;
        const ObjectSfxAttributes* attributes = object->GetSfxAttributes();
        if (attributes == nullptr || !attributes->IsUpdated()) continue;
        if (!IsInPotentiallyVisibleSet(object, cameraSector) || !IsNotFadedOut(object) || !IsObjectVisible(object)) continue;
        if (mainView) RegisterCandidate(object, cameraAttributes, eye);
        if (!IsObjectOccluded(object, cameraAttributes)) m_visibleSfxObjects.Add(object);
    }

    const Scene::KindSet& lights = scene->GetKindSet(kLightSet);
    for (uint32_t i = 0; i < lights.GetCount(); ++i) {
        Object* object = lights.GetValueAt(i);
        const ObjectLightAttributes* attributes = object->GetLightAttributes();
        if (attributes == nullptr || !IsShown(object)) continue;
        const uint32_t flags = attributes->GetFlags();
        if ((flags & kLightFlagDynamic) == 0 || (flags & kLightFlagActive) == 0) continue;
        if (!IsNotFadedOut(object) || !PassesMirrorViews(object, m_reflectionPass, m_refractionPass)) continue;
        const bool directional = attributes->GetKind() == kLightKindDirectional;
        if (!directional && !IsObjectVisible(object)) continue;
        if (mainView) RegisterCandidate(object, cameraAttributes, eye);
        if (!directional && IsObjectOccluded(object, cameraAttributes)) continue;
        if (!AddLight(object)) continue;
        if (shadows && (flags & kLightFlagShadows) != 0) m_shadowRenderer->GetShadowLights().Add(object);
    }

    if (m_device->GetCaps().supportsProjectors) {
        const Scene::KindSet& projectors = scene->GetKindSet(kProjectorSet);
        for (uint32_t i = 0; i < projectors.GetCount(); ++i) {
            Object* object = projectors.GetValueAt(i);
            const ObjectProjectorAttributes* attributes = object->GetProjectorAttributes();
            if (attributes == nullptr || !IsShown(object)) continue;
            if (!PassesMirrorViews(object, m_reflectionPass, m_refractionPass)) continue;
            const float fade = GetFadeFactor(object);
            if (!(fade > 0.0f) || (attributes->GetColor() & 0xFF) == 0 || attributes->GetMapKind() == 0) continue;
            if (!IsObjectVisible(object)) continue;
            if (mainView) RegisterCandidate(object, cameraAttributes, eye);
            if (IsObjectOccluded(object, cameraAttributes)) continue;
            // The fades stay in step with the projectors: one that cannot be stored drops both.
            if (m_visibleProjectors.Add(object) == Array<Object*>::kInvalidIndex) continue;
            if (m_projectorFactors.Add(fade) == Array<float>::kInvalidIndex) {
                m_visibleProjectors.RemoveAt(m_visibleProjectors.GetCount() - 1);
            }
        }
    }

    BuildSubsetRenderLists(camera);
    BuildSfxLists(camera);
}

}  // namespace EngineCore
}  // namespace Nalvora
