// The sensor attributes: editing, placing in the world, copies and the sensor record of every version.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest stored sensor: four bytes, two vectors and the radius.
constexpr uint32_t kMinimumStoredSensorSize = 4 + 12 + 12 + 4;
// Record versions: names stored up to 15 (two in version 12), category and mask bits from 50.
constexpr uint8_t kLastVersionWithName = 15;
constexpr uint8_t kVersionWithTwoNames = 12;
constexpr uint8_t kFirstVersionWithBits = 50;

}  // namespace

// The removers and the shape setters call this after they change the array, because GetBoundingBox
// derives its box from those values. Attributes without an owner have no bounds to mark.
void ObjectSensorAttributes::MarkBounds() {
    if (GetOwner() != nullptr) GetOwner()->MarkTransformChanged(true, false);
}

bool ObjectSensorAttributes::AddSensor(uint32_t& index) {
    index = m_sensors.Add(Sensor());
    if (index == kInvalidIndex) return false;
    m_flags |= kFlagHasActiveSensor;
    return true;
}

bool ObjectSensorAttributes::AddSensorCopy(uint32_t& index, const Object& other, uint32_t j, const Matrix44* matrix) {
    const ObjectSensorAttributes* source = other.GetSensorAttributes();
    if (source == nullptr || j >= source->m_sensors.GetCount()) return false;
    // Taken by value, so the source sensor stays unchanged and the copy stays valid when other is
    // this same object and Add moves the array.
    Sensor copy = source->m_sensors[j];
    if (matrix != nullptr) {
        if (copy.shapeType == kShapeTypeBox) {
            // Both corners go through the matrix; the new box surrounds the eight transformed corners, so a
            // turned or mirrored box is neither misplaced nor inverted.
            Vector3 corners[8];
            // Bits 0, 1 and 2 of c choose max over min on x, y and z, so c = 5 gives (max.x,
            // min.y, max.z). A box from (0,0,0) to (2,1,1) turned a quarter about z spans (-1,0,0)
            // to (0,2,1); carrying just its two stored corners would give a minimum x of 0 above a
            // maximum of -1.
            for (int c = 0; c < 8; ++c) {
                corners[c] = matrix->TransformPoint(Vector3((c & 1) ? copy.max.x : copy.centerOrMin.x,
                                                            (c & 2) ? copy.max.y : copy.centerOrMin.y,
                                                            (c & 4) ? copy.max.z : copy.centerOrMin.z));
            }
            const Box box = BoxOfPoints(corners, 8);
            copy.centerOrMin = box.min;
            copy.max = box.max;
        } else {
            copy.centerOrMin = matrix->TransformPoint(copy.centerOrMin);
        }
    }
    index = m_sensors.Add(copy);
    if (index == kInvalidIndex) return false;
    // The copy keeps the source's state and may be inactive. The flag says that a sensor may be
    // active, so setting it without a check is allowed.
    m_flags |= kFlagHasActiveSensor;
    return true;
}

void ObjectSensorAttributes::RemoveAt(uint32_t index) {
    if (index < m_sensors.GetCount()) m_sensors.RemoveAt(index);
    MarkBounds();
}

void ObjectSensorAttributes::RemoveAll() {
    if (m_sensors.GetCount() == 0) return;
    m_sensors.RemoveAll(false, true);
    MarkBounds();
}

void ObjectSensorAttributes::SetSensorActive(uint32_t index, bool active) {
    Sensor& sensor = m_sensors[index];
    // A state that already matches returns here, which spares the scan below.
    if (((sensor.state & kSensorActive) != 0) == active) return;
    if (active) {
        sensor.state |= kSensorActive;
        m_flags |= kFlagHasActiveSensor;
        return;
    }
    sensor.state &= ~kSensorActive;
    bool anyActive = false;
    // The sensor's own bit is already cleared, so the scan tells whether another one still needs
    // the object flag. With two active sensors, turning off the first keeps the flag and turning
    // off the second clears it.
    for (const Sensor& other : m_sensors) anyActive = anyActive || (other.state & kSensorActive) != 0;
    m_flags = anyActive ? (m_flags | kFlagHasActiveSensor) : (m_flags & ~kFlagHasActiveSensor);
}

// The stored vectors are not converted. A sphere centred at (1,1,1) that becomes a box has (1,1,1)
// as its minimum corner and whatever max held before, so set the geometry along with the type.
void ObjectSensorAttributes::SetShapeTypeAt(uint32_t index, uint8_t shapeType) {
    m_sensors[index].shapeType = shapeType;
    MarkBounds();
}

void ObjectSensorAttributes::SetBoxAt(uint32_t index, const Box& box) {
    m_sensors[index].centerOrMin = box.min;
    m_sensors[index].max = box.max;
    MarkBounds();
}

// The centre shares its field with a box's minimum corner, so this overwrites that corner. Neither
// this nor SetBoxAt changes the shape type.
void ObjectSensorAttributes::SetSphereAt(uint32_t index, const Sphere& sphere) {
    m_sensors[index].centerOrMin = sphere.center;
    m_sensors[index].radius = sphere.radius;
    MarkBounds();
}

// A negative scale factor swaps the corners on its axis: x from 1 to 2 under a scale of -1 gives
// min.x -1 and max.x -2. Callers must not rely on min being the smaller one.
Box ObjectSensorAttributes::GetScaledBoxAt(uint32_t index) const {
    const Sensor& sensor = m_sensors[index];
    const Vector3 scale = GetOwner() != nullptr ? GetOwner()->GetTransform().scale : Vector3(1.0f, 1.0f, 1.0f);
    return Box(sensor.centerOrMin * scale, sensor.max * scale);
}

Sphere ObjectSensorAttributes::GetScaledSphereAt(uint32_t index) const {
    const Sensor& sensor = m_sensors[index];
    if (GetOwner() == nullptr) return Sphere(sensor.centerOrMin, sensor.radius);
    const Transform& transform = GetOwner()->GetTransform();
    const Vector3& scale = transform.scale;
    Vector3 center = sensor.centerOrMin * scale;
    transform.LocalToGlobal(center, false, true, false, false);
    center += transform.GetTranslation(kGlobalSpace);
    // The mean keeps the shape a sphere under uneven scale: radius 0.5 with scale (1,2,3) becomes
    // 0.5 * 6 / 3 = 1.
    return Sphere(center, sensor.radius * (scale.x + scale.y + scale.z) / 3.0f);
}

bool ObjectSensorAttributes::GetBoundingBox(Box& box) {
    if (GetOwner() == nullptr) return false;
    const Transform& transform = GetOwner()->GetTransform();
    Vector3 origin;
    transform.LocalToGlobal(origin, true, true, true, true);
    bool isFound = false;
    Box result;
    // The state is not looked at, so inactive sensors count towards the box too.
    for (uint32_t i = 0; i < m_sensors.GetCount(); ++i) {
        const Sensor& sensor = m_sensors[i];
        Box part;
        if (sensor.shapeType == kShapeTypeSphere) {
            const Sphere sphere = GetScaledSphereAt(i);
            const Vector3 r(sphere.radius, sphere.radius, sphere.radius);
            part = Box(sphere.center - r, sphere.center + r);
        } else if (sensor.shapeType == kShapeTypeBox) {
            const Box scaled = GetScaledBoxAt(i);
            Vector3 center = (scaled.min + scaled.max) * 0.5f;
            const Vector3 d = scaled.max - scaled.min;
            // The absolute value undoes the corner swap of a negative scale: min.x -1 and max.x -3
            // give d.x -2 and a half size of 1.
            const Vector3 half(std::fabs(d.x) * 0.5f, std::fabs(d.y) * 0.5f, std::fabs(d.z) * 0.5f);
            transform.LocalToGlobal(center, false, true, false, true);
            center += origin;
            Vector3 corners[8];
            for (int c = 0; c < 8; ++c) {
                corners[c] = Vector3((c & 1) ? half.x : -half.x, (c & 2) ? half.y : -half.y,
                                     (c & 4) ? half.z : -half.z);
                // The corners are offsets from the box centre, so they are turned without
                // translation and then moved by the centre, which is already in world space.
                transform.LocalToGlobal(corners[c], false, true, false, true);
                corners[c] += center;
            }
            part = BoxOfPoints(corners, 8);
        } else {
            continue;
        }
        // The first part replaces result outright, so the contents of a default Box never enter
        // the union.
        if (!isFound) {
            result = part;
            isFound = true;
            continue;
        }
        const Vector3 points[4] = {result.min, result.max, part.min, part.max};
        result = BoxOfPoints(points, 4);
    }
    if (isFound) box = result;
    return isFound;
}

bool ObjectSensorAttributes::CopyFrom(const Object& source) {
    const ObjectSensorAttributes* other = source.GetSensorAttributes();
    // This test must come before the clearing, or copying an object onto itself would empty the
    // list it is about to read.
    if (other == this) return true;
    m_sensors.RemoveAll(false, true);
    if (other == nullptr) return true;
    bool isAppended = false;
    for (const Sensor& sensor : other->m_sensors) {
        // Add stands on the left of the || so that it runs for every sensor. With isAppended
        // first, the copying would stop after the first success.
        isAppended = m_sensors.Add(sensor) != kInvalidIndex || isAppended;
    }
    if (isAppended) m_flags |= kFlagHasActiveSensor;
    return true;
}

bool ObjectSensorAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt32(m_sensors.GetCount());
    for (const Sensor& sensor : m_sensors) {
        // Load reads these fields in the same order. The leading zero fills the place of the state
        // byte, so whether a sensor was active is not kept in the record.
        file.WriteUInt8(0).WriteUInt8(sensor.id).WriteUInt8(sensor.sensorClass).WriteUInt8(sensor.shapeType);
        file.WriteVector3(sensor.centerOrMin).WriteVector3(sensor.max).WriteFloat(sensor.radius);
        file.WriteUInt16(sensor.categoryBits).WriteUInt16(sensor.maskBits);
    }
    file.EndWriteSection();
    return true;
}

bool ObjectSensorAttributes::Load(File& file, uint8_t version) {
    // Taken before BeginReadSection moves the position, because the section's end is computed from
    // its start.
    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count beyond what the section's bytes can hold marks a damaged record: read what is there.
    const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
    const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
    // The smallest record is 32 bytes, so 100 bytes left allow at most 3 sensors and a stored
    // count of 1000 becomes 3. Longer records may still run out earlier, which the read check in
    // the loop catches.
    if (count > left / kMinimumStoredSensorSize) count = static_cast<uint32_t>(left / kMinimumStoredSensorSize);
    const uint32_t stringEnd = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    for (uint32_t i = 0; i < count; ++i) {
        Sensor sensor;
        uint8_t state = 0;
        file.ReadUInt8(state).ReadUInt8(sensor.id).ReadUInt8(sensor.sensorClass).ReadUInt8(sensor.shapeType);
        file.ReadVector3(sensor.centerOrMin).ReadVector3(sensor.max).ReadFloat(sensor.radius);
        if (version <= kLastVersionWithName) {
            // The names are read to move past them and then discarded; version 12 holds a second
            // one.
            String name;
            file.ReadStringWithin(name, stringEnd);
            if (version == kVersionWithTwoNames) file.ReadStringWithin(name, stringEnd);
        }
        if (version >= kFirstVersionWithBits) file.ReadUInt16(sensor.categoryBits).ReadUInt16(sensor.maskBits);
        // Tested before the Add, so a half-read sensor is not listed. Those read before it stay,
        // and Load still returns true.
        if (file.HasReadFailed()) break;
        // The state byte read above is ignored, and every loaded sensor starts active.
        sensor.state = kSensorActive;
        m_sensors.Add(sensor);  // a sensor the array cannot take is dropped
    }
    if (count > 0) m_flags |= kFlagHasActiveSensor;
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
