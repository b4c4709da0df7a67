// The frame of a scene: the once-per-frame guard, pausing with the objects' messages held, activation by
// distance, frustum, zones or force, the controllers' updates, the colour grading fade; the zones, the
// transforms pass and the reinitialization for a restart.
#include <cmath>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Advances a scene by one frame. Update steps the physics, settles which objects are active, runs
// the controllers of the active ones and gathers those with active sensors, then handles sensors,
// ocean, fade and music. The active bit is changed through SetActive, so OnActivate and
// OnDeactivate run only on a real change. Pausing is split in two: SetPaused sets flags, the next
// Update takes the messages out of the queue, and unpausing merges them back. The zone methods
// edit the named boxes that the zone rule tests during Update.
constexpr uint32_t kActivationRules =
    kObjectDistanceActivation | kObjectFrustumActivation | kObjectZoneActivation | kObjectDistanceClipping;
constexpr uint32_t kUpdatedControllers =
    kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController | kObjectHasSoundController;

// Null while no game is current, so both callers test the result before using it.
AIMessageManager* CurrentMessageManager() {
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

// An active object with at least one active sensor takes part in the frame's sensor tests.
void CollectSensorObject(Array<Object*, kMemoryTagObjects>& list, Object* object) {
    // Reads the active bit, so it has to run after SetActive has settled the object for this
    // frame.
    if (!object->HasType(kTypeSensor) || (object->GetState() & kObjectStateActive) == 0) return;
    const ObjectSensorAttributes* sensors = object->GetSensorAttributes();
    if (sensors != nullptr && (sensors->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor)) list.Add(object);
}

// The state is written before the callback, so a callback that reads the object's state sees the
// new value. Nothing happens when the bit already has the wanted value.
void SetActive(Object* object, bool active) {
    const bool wasActive = (object->GetState() & kObjectStateActive) != 0;
    if (active == wasActive) return;
    if (active) {
        object->SetState(object->GetState() | kObjectStateActive);
        object->OnActivate();
    } else {
        object->SetState(object->GetState() & ~kObjectStateActive);
        object->OnDeactivate();
    }
}

}  // namespace

void Scene::Update(float frameTime, int32_t frameNumber) {
    // Frame number -1 bypasses the guard and is not recorded. Two calls with frame 7 do the work
    // once; two calls with -1 do it twice.
    if (frameNumber != -1) {
        if (frameNumber == m_lastUpdateFrame) return;
        m_lastUpdateFrame = frameNumber;
    }
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsStopping()) return;
    // Paused frames are counted too, because this comes before the pause test; repeated frames and
    // frames during kernel shutdown are not.
    ++m_updateCount;

    if (m_stateFlags & kStatePaused) {
        if (m_stateFlags & kStateHeldMessages) {
            // Only the messages addressed to this scene's objects are held: other scenes' stay queued.
            if (AIMessageManager* messages = CurrentMessageManager()) {
                Buffer held;
                if (messages->ExtractObjectMessages(m_nameHash, held) && held.GetSize() > 0) {
                    m_heldMessages.AddData(held.GetSize(), held.GetData());
                }
            }
            // Cleared even when there was no manager or no message, so extraction is tried only in
            // the first update after a pause.
            m_stateFlags &= ~static_cast<uint32_t>(kStateHeldMessages);
        }
        // A paused scene still steps its music.
        if (m_soundManager != nullptr) m_soundManager->Update(frameTime);
        // Physics, activation, controllers, sensors, ocean and the colour fade all stand still
        // while paused.
        return;
    }

    // Physics first, with the scene's dynamics time factor.
    if (m_dynamicsManager != nullptr) m_dynamicsManager->Update(frameTime * m_settings.dynamicsFrameTimeFactor);

    m_activeSensorObjects.RemoveAll(false);
    Object* camera = m_activeCamera;
    if (camera != nullptr) {
        const Vector3 eye = camera->GetTransform().GetTranslation(kGlobalSpace);
        const ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
        for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
            Object* object = m_objectsByID.GetValueAt(i);
            if (object->GetState() & kObjectStateDestructionQueued) continue;
            // The camera is exempt from the activation rules. Its controllers run after the loop,
            // once the other objects have had theirs.
            if (object == camera) {
                CollectSensorObject(m_activeSensorObjects, object);
                continue;
            }
            const uint32_t flags = object->GetFlags();
            const bool wasActive = (object->GetState() & kObjectStateActive) != 0;
            bool active;
            // Forced inactivity overrides every rule, yet the distance factor of a clipped object
            // is still kept up to date.
            if (flags & kObjectForcedInactive) {
                active = false;
                if (flags & kObjectDistanceClipping) {
                    object->UpdateDistanceFactor((eye - object->GetBoundingSphere().center).GetLength(), frameTime);
                }
            } else if ((flags & kActivationRules) == 0) {
                active = true;
            } else {
                // Measured to the centre of the bounding sphere, not to its surface. An object
                // whose only rule is distance clipping also comes here: the three tests below pass
                // by default, so it is active and gets its factor updated.
                const float d = (eye - object->GetBoundingSphere().center).GetLength();
                // A camera object without camera attributes has no frustum to test, so the frustum
                // rule then passes.
                const bool inFrustum = (flags & kObjectFrustumActivation) == 0 || attributes == nullptr ||
                                       IsObjectInFrustum(object, attributes->GetFrustum());
                const bool inZone = (flags & kObjectZoneActivation) == 0 || IsInEnabledActivationZone(object);
                bool near = true;
                if (flags & kObjectDistanceActivation) {
                    // Two distances keep an object near the border from switching every frame.
                    // With an in distance of 50 and an out distance of 60, an object at 55 stays
                    // as it was: an active one remains active, an inactive one remains inactive.
                    near = wasActive ? d < object->GetActivationDistanceOut() : d < object->GetActivationDistanceIn();
                }
                active = inFrustum && inZone && near;
                if (flags & kObjectDistanceClipping) object->UpdateDistanceFactor(d, frameTime);
            }
            // Comes before the controllers, so OnActivate has run by the time a newly active
            // object gets its first controller update.
            SetActive(object, active);
            if (active && ((object->GetTypeFlags() & kTypeSfx) || (flags & kUpdatedControllers))) {
                object->UpdateControllers(frameTime, camera);
            }
            CollectSensorObject(m_activeSensorObjects, object);
        }
        camera->UpdateControllers(frameTime, nullptr);
        // The camera's global transform depends on its parents, so the update starts from the
        // topmost one. It comes before the sector search, which needs the camera's new position.
        Object* top = camera;
        while ((top->GetFlags() & kObjectHasParent) && top->GetParent() != nullptr) top = top->GetParent();
        top->UpdateHierarchyTransforms(true);
        if (m_sectorManager != nullptr) m_sectorManager->FindObjectSector(camera, nullptr);
    } else {
        for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
            Object* object = m_objectsByID.GetValueAt(i);
            if (object->GetState() & kObjectStateDestructionQueued) continue;
            // Without a camera there is no eye or frustum to measure from, so all rules are
            // ignored and only forced inactivity counts.
            const bool active = (object->GetFlags() & kObjectForcedInactive) == 0;
            SetActive(object, active);
            if (active) object->UpdateControllers(frameTime, nullptr);
            CollectSensorObject(m_activeSensorObjects, object);
        }
    }

    // Needs the list of sensor objects complete, so it follows both branches.
    UpdateSensors();

    UpdateOcean(frameTime);

    // The progress is capped at the fade time: at 1.9 of 2 a frame of 0.25 gives exactly 2, and
    // the test then fails until a longer time is set.
    if (m_settings.colorGradingFadeTime > m_settings.colorGradingFadeProgress) {
        m_settings.colorGradingFadeProgress =
            std::fmin(m_settings.colorGradingFadeProgress + frameTime, m_settings.colorGradingFadeTime);
    }

    // The music comes last.
    if (m_soundManager != nullptr) m_soundManager->Update(frameTime);
}

void Scene::SetPaused(bool paused) {
    // A second pause must not set the held messages flag again, or another extraction would run in
    // the middle of the pause.
    if (paused == IsPaused()) return;
    if (paused) {
        m_stateFlags |= kStatePaused | kStateHeldMessages;
        return;
    }
    // Both flags go, so a pause that ends before any Update extracts nothing and the messages
    // simply stay in the queue.
    m_stateFlags &= ~static_cast<uint32_t>(kStatePaused | kStateHeldMessages);
    if (AIMessageManager* messages = CurrentMessageManager()) messages->MergeDelayedMessages(m_heldMessages);
    // Emptied after the merge, since Update appends to this buffer and the next pause would
    // otherwise deliver the same messages again.
    m_heldMessages.Clear(true);
}

void Scene::UpdateTransforms() {
    // The hierarchy roots, straight from the table. A root without children whose transform and bounds are up
    // to date has nothing to update.
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        // Children are reached through their root's hierarchy update.
        if (object->GetFlags() & kObjectHasParent) continue;
        // A group is passed on even when it is clean itself, because its own flags do not tell
        // whether something below it has changed.
        if (!object->GetTransform().IsDirty() && (object->GetState() & kObjectStateBoundsChanged) == 0 &&
            !object->HasType(kTypeGroup)) {
            continue;
        }
        object->UpdateHierarchyTransforms(false);
    }
}

// Touches neither the pause flags nor the last frame number itself, so an Update with the frame
// number already seen is still dropped afterwards.
void Scene::Reinitialize() {
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        object->ResetControllers();
        if (m_sectorManager != nullptr) m_sectorManager->FindObjectSector(object, nullptr);
    }
    if (m_dynamicsManager != nullptr) m_dynamicsManager->Reset();
    if (m_soundManager != nullptr) m_soundManager->Reset();
    Log::MessageF(kLogCategoryNone, "Scene '%s' reinitialized", PrintableText(m_name).GetBuffer());
}

// OnDeactivate reaches only the objects that were active. The effect lasts until an Update that is
// not paused applies the rules again.
void Scene::DeactivateAllObjects() {
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) SetActive(m_objectsByID.GetValueAt(i), false);
}

void Scene::UpdateObjectSectors() {
    if (m_sectorManager == nullptr) return;
    ObjectIterator walk(this);
    for (Object* object = walk.First(kAllObjects); object != nullptr; object = walk.Next()) {
        m_sectorManager->FindObjectSector(object, nullptr);
    }
}

// --- Activation zones ---

bool Scene::IsInEnabledActivationZone(const Object* object) const {
    // A box overlap test in which touching counts: an object whose minimum x is 10 is inside a
    // zone whose maximum x is 10, if the other axes overlap. With no enabled zone the result is
    // false, so objects under the zone rule stay inactive.
    const Box& box = object->GetBoundingBox();
    for (uint32_t i = 0; i < m_activationZones.GetCount(); ++i) {
        const ActivationZone& zone = m_activationZones.GetValueAt(i);
        if ((zone.flags & ActivationZone::kEnabled) == 0) continue;
        if (box.max.x >= zone.min.x && box.max.y >= zone.min.y && box.max.z >= zone.min.z &&
            box.min.x <= zone.max.x && box.min.y <= zone.max.y && box.min.z <= zone.max.z) {
            return true;
        }
    }
    return false;
}

void Scene::DestroyAllActivationZones() { m_activationZones.Clear(); }

// An unknown name is ignored; zones are not created here.
void Scene::EnableActivationZone(const String& name, bool enable) {
    uint32_t index;
    if (!m_activationZones.Find(name, index)) return;
    uint32_t& flags = m_activationZones.GetValueAt(index).flags;
    flags = enable ? (flags | ActivationZone::kEnabled) : (flags & ~ActivationZone::kEnabled);
}

// False for an unknown name as well as for a disabled zone.
bool Scene::IsActivationZoneEnabled(const String& name) const {
    const ActivationZone* zone = FindActivationZone(name);
    return zone != nullptr && (zone->flags & ActivationZone::kEnabled) != 0;
}

// Changes one corner only. Until SetActivationZoneMax is called too, the zone spans the new
// minimum and the old maximum; the enabled flag is left as it is.
void Scene::SetActivationZoneMin(const String& name, const Vector3& min) {
    uint32_t index;
    if (m_activationZones.Find(name, index)) m_activationZones.GetValueAt(index).min = min;
}

void Scene::SetActivationZoneMax(const String& name, const Vector3& max) {
    uint32_t index;
    if (m_activationZones.Find(name, index)) m_activationZones.GetValueAt(index).max = max;
}

}  // namespace EngineCore
}  // namespace Nalvora
