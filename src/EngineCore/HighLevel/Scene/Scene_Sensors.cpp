// The scene's sensors: the per-frame sweep that finds touching sensor pairs and sends their begin, stay and end
// events to the objects' AI models; ray picks against sensors and shapes; the spatial object queries.
#include <algorithm>
#include <cmath>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

typedef ObjectSensorAttributes::Sensor Sensor;
// Maps a pair of sensors to its contact state. The table lives on between frames, which is how a
// sweep can tell a new contact from a continuing one, and the event pass can notice one that was
// not found again.
typedef IntegerHashTable64<int8_t, kMemoryTagMisc> ContactTable;

// The identifier bits a contact key keeps of an object: the runtime bit and the low 23 bits; the sensor's ID
// fills bits 23 to 30.
constexpr uint32_t kContactIDMask = 0x807FFFFFu;
constexpr uint32_t kContactSensorShift = 23;
// Contact states.
constexpr int8_t kContactBegan = 3;
constexpr int8_t kContactTouching = 2;
// The state each surviving contact is left in after its events are sent. The next sweep raises it
// again if the pair still touches; if not, the event pass takes this value as the end of the
// contact.
constexpr int8_t kContactUnconfirmed = 1;

const char* const kEventBegin = "onSensorCollisionBegin";
const char* const kEventStay = "onSensorCollision";
const char* const kEventEnd = "onSensorCollisionEnd";

// The sweep and the ray picks share this test. A sensor switched off during a contact is no longer
// confirmed, so the contact ends through the normal path.
bool IsTested(const Sensor& sensor) {
    return (sensor.state & ObjectSensorAttributes::kSensorActive) != 0 &&
           sensor.sensorClass == ObjectSensorAttributes::kSensorClassTested;
}

// The sweep key: how near the origin the object's sphere can reach. An object placed at a NaN position sorts
// last (a NaN key would break the sort's ordering) and reaches no other object.
float NearestReach(const Object* object) {
    // Negative when the sphere encloses the origin, such as 2 - 5 = -3, which sorts correctly
    // before the others.
    const float reach = object->GetCenterDistance() - object->GetBoundingSphere().radius;
    // Only NaN differs from itself, so this comparison picks out exactly that case.
    return reach == reach ? reach : kLargestFloat;
}

// A point of the owner's local frame in the world, and back, by the owner's global rotation and translation
// (no scale: scaled sensor geometry carries it already).
Vector3 LocalToWorld(const Transform& transform, Vector3 point) {
    transform.LocalToGlobal(point, false, true, false, false);
    return point + transform.GetTranslation(kGlobalSpace);
}

// Undoes LocalToWorld in reverse order: the translation comes off first, then the rotation. As no
// scale is involved, lengths stay the same, so radii and ray distances can be compared across the
// two frames.
Vector3 WorldToLocal(const Transform& transform, const Vector3& point) {
    Vector3 local = point - transform.GetTranslation(kGlobalSpace);
    transform.GlobalToLocal(local, false, true, false, false);
    return local;
}

// Adds up the squared overshoot on each axis; a point inside or on the box gives 0. For a box from
// 0 to 2 on all axes and the point (5, 1, -4), the sum is 9 + 0 + 16 = 25.
float SquaredDistanceToBox(const Vector3& p, const Box& box) {
    float sum = 0.0f;
    const float values[3] = {p.x, p.y, p.z};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (values[axis] < mins[axis]) {
            sum += (mins[axis] - values[axis]) * (mins[axis] - values[axis]);
        } else if (values[axis] > maxs[axis]) {
            sum += (values[axis] - maxs[axis]) * (values[axis] - maxs[axis]);
        }
    }
    return sum;
}

// Brings the sphere's centre into the frame of the box's owner, where the box is aligned to the
// axes and the simple distance test works. Exact contact counts as touching here, unlike between
// two spheres.
bool SphereTouchesBox(const ObjectSensorAttributes& sphereOwner, uint32_t sphereIndex,
                      const ObjectSensorAttributes& boxOwner, uint32_t boxIndex) {
    const Sphere sphere = sphereOwner.GetScaledSphereAt(sphereIndex);
    const Vector3 local = WorldToLocal(boxOwner.GetOwner()->GetTransform(), sphere.center);
    return sphere.radius * sphere.radius >= SquaredDistanceToBox(local, boxOwner.GetScaledBoxAt(boxIndex));
}

// The scaled box as an oriented box in the world: centre, half sizes and unit axes.
void OrientedBoxOf(const ObjectSensorAttributes& owner, uint32_t index, Vector3& center, Vector3& half,
                   Vector3 axes[3]) {
    const Box box = owner.GetScaledBoxAt(index);
    const Transform& transform = owner.GetOwner()->GetTransform();
    center = LocalToWorld(transform, (box.min + box.max) * 0.5f);
    const Vector3 size = box.max - box.min;
    // The absolute values keep the half sizes from going negative if max lies below min on an
    // axis.
    half = Vector3(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f);
    // The sizes already include the owner's scale, so the axes are brought to unit length to keep
    // it from counting twice.
    axes[0] = Normalized(transform.GetGlobalXAxis());
    axes[1] = Normalized(transform.GetGlobalYAxis());
    axes[2] = Normalized(transform.GetGlobalZAxis());
}

// Compares squares to avoid a root. The test is strict: radii 1 and 2 at a distance of 3 give 9 >
// 9, which is no overlap.
bool SpheresOverlap(const Sphere& a, const Sphere& b) {
    const float reach = a.radius + b.radius;
    return reach * reach > (a.center - b.center).GetSquaredLength();
}

// Chooses the test by the two shape types. For a box against a sphere the arguments are swapped,
// because SphereTouchesBox takes the sphere first. A pair with any other shape type never touches.
bool SensorsTouch(const ObjectSensorAttributes& a, uint32_t i, const ObjectSensorAttributes& b, uint32_t j) {
    const uint8_t shapeA = a.GetSensorAt(i).shapeType;
    const uint8_t shapeB = b.GetSensorAt(j).shapeType;
    if (shapeA == kShapeTypeSphere && shapeB == kShapeTypeSphere) {
        return SpheresOverlap(a.GetScaledSphereAt(i), b.GetScaledSphereAt(j));
    }
    if (shapeA == kShapeTypeSphere && shapeB == kShapeTypeBox) return SphereTouchesBox(a, i, b, j);
    if (shapeA == kShapeTypeBox && shapeB == kShapeTypeSphere) return SphereTouchesBox(b, j, a, i);
    if (shapeA == kShapeTypeBox && shapeB == kShapeTypeBox) {
        Vector3 centerA, halfA, axesA[3], centerB, halfB, axesB[3];
        OrientedBoxOf(a, i, centerA, halfA, axesA);
        OrientedBoxOf(b, j, centerB, halfB, axesB);
        return OrientedBoxesIntersect(halfA, centerA, axesA, halfB, centerB, axesB);
    }
    return false;
}

// Boxes that merely share a face count as overlapping, so this filter does not drop pairs in exact
// contact.
bool BoxesOverlap(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Records a touching pair: a known contact is confirmed (one that began this frame stays begun), a new one
// begins. A contact the table cannot hold is dropped.
void RecordContact(ContactTable& contacts, const Object* a, uint8_t sensorA, const Object* b, uint8_t sensorB) {
    uint32_t wordA = a->GetID() & kContactIDMask;
    uint32_t wordB = b->GetID() & kContactIDMask;
    // The order is settled by the object bits alone, before the sensor IDs are mixed in. The sweep
    // may meet the same pair as (a, b) in one frame and (b, a) in the next; both must give one
    // key, or a lasting contact would end and begin again.
    const bool aFirst = wordA <= wordB;
    // Example: object bits 0x80000012 with sensor 5 give 0x80000012 | 0x02800000 = 0x82800012.
    wordA |= static_cast<uint32_t>(sensorA) << kContactSensorShift;
    wordB |= static_cast<uint32_t>(sensorB) << kContactSensorShift;
    const uint64_t key = aFirst ? (static_cast<uint64_t>(wordA) << 32) | wordB
                                : (static_cast<uint64_t>(wordB) << 32) | wordA;
    uint32_t index;
    if (contacts.Find(key, index)) {
        int8_t& state = contacts.GetValueAt(index);
        if (state != kContactBegan) state = kContactTouching;
    } else {
        contacts.Add(key, kContactBegan);
    }
}

// Checks two objects and records one contact for each pair of their sensors that touches, so the
// same two objects can hold several contacts at once. A pair in which neither object has an AI
// controller is dropped at once, as nobody could receive its events. Without a sector manager the
// branch test is left out.
void TestPair(Object* a, Object* b, const SceneSectorManager* sectors, ContactTable& contacts) {
    // The cheap filters first; all three must pass, so their order changes no result.
    if (((a->GetFlags() | b->GetFlags()) & kObjectHasAIController) == 0) return;
    if (!BoxesOverlap(a->GetBoundingBox(), b->GetBoundingBox())) return;
    if (sectors != nullptr && !sectors->IsSameBranch(a->GetSector(), b->GetSector())) return;
    const ObjectSensorAttributes* sa = a->GetSensorAttributes();
    const ObjectSensorAttributes* sb = b->GetSensorAttributes();
    if (sa == nullptr || sb == nullptr) return;
    for (uint32_t i = 0; i < sa->GetSensorCount(); ++i) {
        const Sensor& first = sa->GetSensorAt(i);
        if (!IsTested(first)) continue;
        for (uint32_t j = 0; j < sb->GetSensorCount(); ++j) {
            const Sensor& second = sb->GetSensorAt(j);
            if (!IsTested(second)) continue;
            // Both sides must accept each other. Categories 1 and 2 with masks 2 and 1 pass; if
            // the second mask were 2 as well, 1 & 2 = 0 would reject the pair.
            if ((first.categoryBits & second.maskBits) == 0 || (second.categoryBits & first.maskBits) == 0) continue;
            if (SensorsTouch(*sa, i, *sb, j)) RecordContact(contacts, a, first.id, b, second.id);
        }
    }
}

// Queues the events to every enabled AI model instance of the receiver that handles them.
void SendSensorEvents(AIMessageManager& messages, Object* receiver, uint8_t receiverSensor, const Object* other,
                      uint8_t otherSensor, const char* const* events, uint32_t eventCount) {
    // TestPair asks for a controller on just one of the two objects, and UpdateSensors calls this
    // for both ends, so a receiver without one is an ordinary case.
    if (receiver == nullptr || (receiver->GetFlags() & kObjectHasAIController) == 0) return;
    const AIController* controller = receiver->GetAIController();
    if (controller == nullptr) return;
    for (uint32_t i = 0; i < controller->GetInstanceCount(); ++i) {
        const AIModelInstance* instance = controller->GetInstanceAt(i);
        const AIModel* model = instance != nullptr ? instance->GetModel() : nullptr;
        if (model == nullptr || !instance->IsEnabled()) continue;
        for (uint32_t e = 0; e < eventCount; ++e) {
            uint32_t index;
            // A model that does not define the handler costs no message; its other events are
            // still tried.
            if (!model->GetHandlers().Find(String::Wrap(events[e]), index)) continue;
            if (model->GetHandlers().GetValueAt(index).flags & kAIHandlerFlagUser) continue;
            // The arguments describe the contact from the receiver's side: the event name, its own
            // sensor, the other object, the other sensor. UpdateSensors swaps the two ends for the
            // second call.
            messages.PushStringArgument(events[e]);
            messages.PushNumberArgument(static_cast<float>(receiverSensor));
            messages.PushObjectArgument(other);
            messages.PushNumberArgument(static_cast<float>(otherSensor));
            messages.SendMessage(receiver, model->GetName(), AIMessageManager::kMessageObjectHandler);
        }
    }
}

// The three ray picks: the nearest tested sensor whose ID lies in [firstID, lastID].
bool PickSensor(const Scene* scene, const Ray& ray, uint8_t firstID, uint8_t lastID, Object*& hitObject,
                float& hitDistance, uint8_t& hitSensorID) {
    // Set before the walk, so a miss leaves the outputs at null, the largest float and 0.
    hitObject = nullptr;
    hitDistance = kLargestFloat;
    hitSensorID = 0;
    Scene::ObjectIterator walk(scene);
    for (Object* object = walk.First(kTypeSensor); object != nullptr; object = walk.Next()) {
        if ((object->GetState() & kObjectStateActive) == 0) continue;
        // The sphere test below needs current bounds. Children are updated first because a group's
        // bounds depend on them, and the flag is then read again to skip the object's own update
        // if that pass has already cleared it.
        if (object->GetState() & kObjectStateBoundsChanged) {
            if (const ObjectGroupAttributes* group = object->GetGroupAttributes()) {
                for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
                    if (Object* child = group->GetChildAt(i)) child->UpdateChangedDescendants();
                }
            }
            if (object->GetState() & kObjectStateBoundsChanged) object->UpdateBoundingBox();
        }
        float distance;
        // An object whose sphere is not hit nearer than the best sensor so far is skipped without
        // looking at its sensors. The negated comparison also rejects a NaN distance.
        if (!ray.IntersectSphere(object->GetBoundingSphere(), &distance) || !(distance < hitDistance)) continue;
        const ObjectSensorAttributes* sensors = object->GetSensorAttributes();
        if (sensors == nullptr) continue;
        const Transform& transform = object->GetTransform();
        for (uint32_t i = 0; i < sensors->GetSensorCount(); ++i) {
            const Sensor& sensor = sensors->GetSensorAt(i);
            if (!IsTested(sensor) || sensor.id < firstID || sensor.id > lastID) continue;
            bool hit = false;
            if (sensor.shapeType == kShapeTypeSphere) {
                hit = ray.IntersectSphere(sensors->GetScaledSphereAt(i), &distance);
            } else if (sensor.shapeType == kShapeTypeBox) {
                // The ray is moved into the owner's frame instead of turning the box. The move
                // keeps lengths, so this distance can be weighed against hits on spheres, which
                // are tested in the world.
                const Ray local(WorldToLocal(transform, ray.start), WorldToLocal(transform, ray.end));
                hit = local.IntersectBox(sensors->GetScaledBoxAt(i), &distance);
            }
            // Strictly nearer only: at equal distance the sensor found first stays.
            if (hit && distance < hitDistance) {
                hitObject = object;
                hitDistance = distance;
                hitSensorID = sensor.id;
            }
        }
    }
    return hitObject != nullptr;
}

}  // namespace

// --- Sensors ---

void Scene::UpdateSensors() {
    Game* game = KernelServices::GetCurrentGame();
    AIMessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    // Without a message manager neither pass runs, and the contacts keep their states until a
    // later call.
    if (messages == nullptr) return;

    const uint32_t count = m_activeSensorObjects.GetCount();
    // Only the sweep depends on there being objects. The event pass below still runs with none, so
    // that contacts left from the previous frame get their end event.
    if (count > 0) {
        // Sorted by how near the origin each sphere reaches, an object can touch only those that follow it
        // and reach no farther in than its own far side (triangle inequality).
        Object** list = &m_activeSensorObjects[0];
        // This reorders the member list itself, so an index into it does not stay valid across
        // this call.
        std::sort(list, list + count, [](const Object* a, const Object* b) { return NearestReach(a) < NearestReach(b); });
        // The keys side by side, so that the walk for one object reads no other object beyond its reach.
        m_sensorSweepKeys.RemoveAll(false);
        for (uint32_t i = 0; i < count; ++i) m_sensorSweepKeys.Add(NearestReach(list[i]));
        // If the key array could not take every key, its indices cannot be relied on, and the walk
        // computes each key from the object instead.
        const bool keyed = m_sensorSweepKeys.GetCount() == count;
        for (uint32_t i = 0; i < count; ++i) {
            Object* a = list[i];
            // Example: a centre distance of 10 and a radius of 2 reach to 12. A following object
            // with key 11 is tested; one with key 13 ends the walk, since all later keys are at
            // least as large.
            const float reach = a->GetCenterDistance() + a->GetBoundingSphere().radius;
            for (uint32_t j = i + 1; j < count && (keyed ? m_sensorSweepKeys[j] : NearestReach(list[j])) <= reach; ++j) {
                TestPair(a, list[j], m_sectorManager, m_sensorContacts);
            }
        }
    }

    // Sends the events and ages the contacts; it must follow the sweep, which has just confirmed
    // the pairs that still touch. A pair touching in frames 1 and 2 but not in 3 gets begin and
    // stay, then stay, then end, and is removed.
    uint32_t k = 0;
    while (k < m_sensorContacts.GetCount()) {
        const uint64_t key = m_sensorContacts.GetKeyAt(k);
        int8_t& state = m_sensorContacts.GetValueAt(k);
        const uint32_t high = static_cast<uint32_t>(key >> 32);
        const uint32_t low = static_cast<uint32_t>(key);
        // The table holds identifiers, not pointers, so both objects are looked up anew for each
        // contact; SendSensorEvents checks its receiver for null.
        Object* first = FindObject(high & kContactIDMask);
        Object* second = FindObject(low & kContactIDMask);
        // The cast to 8 bits drops the runtime bit, which the shift leaves just above the sensor
        // ID: 0x82800012 >> 23 is 0x105, and the cast leaves 5.
        const uint8_t firstSensor = static_cast<uint8_t>(high >> kContactSensorShift);
        const uint8_t secondSensor = static_cast<uint8_t>(low >> kContactSensorShift);
        static const char* const kBegun[2] = {kEventBegin, kEventStay};
        // The stay and end cases point at a single string, used as an array of one, so eventCount
        // must be 1 for them. Only kBegun has two entries, with begin sent ahead of stay.
        const char* const* events = state == kContactBegan ? kBegun : (state == kContactTouching ? &kEventStay : &kEventEnd);
        const uint32_t eventCount = state == kContactBegan ? 2 : 1;
        // Copied before the sends. Afterwards the code uses this copy and indexes the table again,
        // so it does not lean on the `state` reference still being valid.
        const int8_t previous = state;
        SendSensorEvents(*messages, first, firstSensor, second, secondSensor, events, eventCount);
        SendSensorEvents(*messages, second, secondSensor, first, firstSensor, events, eventCount);
        if (previous <= kContactUnconfirmed) {
            // The index stays where it is, because another contact may now occupy this place and
            // needs its turn.
            m_sensorContacts.RemoveAt(k);
            continue;
        }
        // Takes back the confirmation, so that the next sweep has to renew it.
        m_sensorContacts.GetValueAt(k) = kContactUnconfirmed;
        ++k;
    }
}

// The range 0 to 255 covers every 8-bit sensor ID, so no sensor is left out by its ID.
bool Scene::GetFirstHitSensor(const Ray& ray, Object*& hitObject, float& hitDistance, uint8_t& hitSensorID) {
    return PickSensor(this, ray, 0, 255, hitObject, hitDistance, hitSensorID);
}

// Both ends of the range are included; with firstID above lastID nothing can match.
bool Scene::GetFirstHitSensorWithIDInRange(const Ray& ray, Object*& hitObject, float& hitDistance,
                                           uint8_t& hitSensorID, uint8_t firstID, uint8_t lastID) {
    return PickSensor(this, ray, firstID, lastID, hitObject, hitDistance, hitSensorID);
}

// The ID found is discarded, since with a range of one value it can only be sensorID.
bool Scene::GetFirstHitSensorWithID(const Ray& ray, Object*& hitObject, float& hitDistance, uint8_t sensorID) {
    uint8_t id;
    return PickSensor(this, ray, sensorID, sensorID, hitObject, hitDistance, id);
}

// --- Shape pick ---

bool Scene::PickObject(uint32_t typeMask, const Ray& ray, Object*& hitObject, Vector3* hitPoint,
                       Vector3* hitNormal) {
    hitObject = nullptr;
    // The scratch list belongs to the scene and is read throughout the second loop, so nothing
    // called from there may refill it.
    m_scratchObjects.RemoveAll(false);
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        if (ray.IntersectsSphere(object->GetBoundingSphere())) m_scratchObjects.Add(object);
    }
    if (m_scratchObjects.GetCount() == 0) return false;
    const Vector3 direction = ray.GetDirection();
    // Distances are compared as squares here, and the ray's own squared length is the first limit.
    // With a ray of length 10 the limit is 100: a shape hit at 7 gives 49 and is taken, while one
    // exactly at the end fails 100 < 100.
    float best = direction.GetSquaredLength();
    for (uint32_t i = 0; i < m_scratchObjects.GetCount(); ++i) {
        Object* object = m_scratchObjects[i];
        const ObjectShapeAttributes* shape = object->GetShapeAttributes();
        if (shape == nullptr) continue;
        uint32_t subset;
        float distance;
        if (shape->IntersectRay(ray, subset, &distance, nullptr) && distance < best) {
            best = distance;
            hitObject = object;
        }
    }
    // On a miss hitPoint and hitNormal are left unwritten.
    if (hitObject == nullptr) return false;
    if (hitPoint != nullptr) {
        const float length = direction.GetSquaredLength();
        // Goes back from squares to lengths: a best of 49 places the point 7 units along the ray.
        // For a ray of almost no length the guard avoids dividing by zero.
        const Vector3 unit = length > 1e-10f ? direction * (1.0f / std::sqrt(length)) : Vector3();
        *hitPoint = ray.start + unit * std::sqrt(best);
    }
    // The triangle's own normal is not reported.
    if (hitNormal != nullptr) *hitNormal = Vector3(0.0f, 1.0f, 0.0f);
    return true;
}

// --- Spatial queries ---

bool Scene::GetObjectsInSphere(uint32_t typeMask, const Sphere& sphere, Array<Object*>& list) {
    bool appended = false;
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        // Tests bounding spheres, not shapes, and spheres that only just touch are left out.
        // Matches are added behind whatever the list already holds.
        if (SpheresOverlap(object->GetBoundingSphere(), sphere)) appended = list.Add(object) < list.GetCount() || appended;
    }
    return appended;
}

// A null object gives false and leaves the list alone. The object can appear in its own result if
// it matches the mask, as its sphere overlaps itself whenever the radius is not zero.
bool Scene::GetObjectsTouchingObject(uint32_t typeMask, const Object* object, Array<Object*>& list) {
    return object != nullptr && GetObjectsInSphere(typeMask, object->GetBoundingSphere(), list);
}

bool Scene::GetObjectsOfType(uint32_t typeMask, Array<Object*>& list) {
    bool appended = false;
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        appended = list.Add(object) < list.GetCount() || appended;
    }
    return appended;
}

bool Scene::GetObjectsOnRay(uint32_t typeMask, const Ray& ray, Array<Object*>& list) {
    bool appended = false;
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        // Objects are listed in walk order, not by distance, and a hit on the bounding sphere is
        // enough even if the ray misses the shape.
        if (ray.IntersectsSphere(object->GetBoundingSphere())) appended = list.Add(object) < list.GetCount() || appended;
    }
    return appended;
}

bool Scene::GetObjectsInFrustum(uint32_t typeMask, const Frustum& frustum, Array<Object*>& list) {
    bool matched = false;
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        // Set before the frustum test: the result says that an object of the requested types
        // exists, and the list shows which of them lie in the frustum.
        matched = true;
        if (IsObjectInFrustum(object, frustum)) list.Add(object);
    }
    return matched;
}

}  // namespace EngineCore
}  // namespace Nalvora
