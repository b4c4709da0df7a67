// The sensor attributes of an object: small spheres and boxes in the owner's local space that the scene tests
// against each other and casts rays at. This class holds, edits, saves and places them; the tests are the
// scene's.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); the sensor
// array grows by the Array rule under kMemoryTagObjects (elements are plain bytes). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

struct Matrix44;

enum SensorShapeType : uint8_t {
    kShapeTypeSphere = 1,
    kShapeTypeBox    = 2,
};

class ObjectSensorAttributes : public ObjectAttributes {
public:
    // Flag bit: at least one sensor may be active (the scene skips the object's sensors while it is clear).
    static constexpr uint32_t kFlagHasActiveSensor = 0x1;
    // Sensor state bit.
    static constexpr uint8_t kSensorActive = 0x1;
    // The only class the scene's tests use.
    static constexpr uint8_t kSensorClassTested = 2;
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    struct Sensor {
        uint8_t state = kSensorActive;
        uint8_t id = 0;
        uint8_t sensorClass = kSensorClassTested;
        uint8_t shapeType = kShapeTypeSphere;
        uint16_t categoryBits = 1;
        uint16_t maskBits = 1;
        Vector3 centerOrMin;
        Vector3 max;
        float radius = 1.0f;
    };

    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // Replaces the sensors by full copies of the source's (none when it has no sensor attributes). True.
    bool CopyFrom(const Object& source) override;
    // The box around every sphere and box sensor in world space; false when there is none.
    bool GetBoundingBox(Box& box) override;

    // Appends a new active sphere sensor of radius 1 at the origin; false and kInvalidIndex when the array
    // cannot grow.
    bool AddSensor(uint32_t& index);
    // Appends a copy of the other object's sensor j, placed by the matrix when given (a box's corners are both
    // carried through it and the new box surrounds them; a sphere's centre moves, its radius stays). False when
    // the other object has no sensors or j is beyond them.
    bool AddSensorCopy(uint32_t& index, const Object& other, uint32_t j, const Matrix44* matrix);
    // Removes the sensor when the index is below the count; the bounds are marked in every case.
    void RemoveAt(uint32_t index);
    void RemoveAll();

    // Setters and getters by index (the callers check the index against the count).
    void SetSensorActive(uint32_t index, bool active);
    bool IsSensorActive(uint32_t index) const { return (m_sensors[index].state & kSensorActive) != 0; }
    void SetIDAt(uint32_t index, uint8_t id) { m_sensors[index].id = id; }
    void SetClassAt(uint32_t index, uint8_t sensorClass) { m_sensors[index].sensorClass = sensorClass; }
    void SetShapeTypeAt(uint32_t index, uint8_t shapeType);
    void SetBoxAt(uint32_t index, const Box& box);
    void SetSphereAt(uint32_t index, const Sphere& sphere);
    void SetCategoryBitsAt(uint32_t index, uint16_t bits) { m_sensors[index].categoryBits = bits; }
    void SetMaskBitsAt(uint32_t index, uint16_t bits) { m_sensors[index].maskBits = bits; }
    Sphere GetSphereAt(uint32_t index) const { return Sphere(m_sensors[index].centerOrMin, m_sensors[index].radius); }
    Box GetBoxAt(uint32_t index) const { return Box(m_sensors[index].centerOrMin, m_sensors[index].max); }
    // The corners scaled per axis by the owner's local scale (no rotation, no translation).
    Box GetScaledBoxAt(uint32_t index) const;
    // The sphere in world space: centre scaled, turned and moved; radius times the mean of the scale factors.
    Sphere GetScaledSphereAt(uint32_t index) const;

    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetSensorCount() const { return m_sensors.GetCount(); }
    const Sensor& GetSensorAt(uint32_t index) const { return m_sensors[index]; }

private:
    // Marks the owner's bounds (and its ancestors') out of date.
    void MarkBounds();

    uint32_t m_flags = 0;
    Array<Sensor, kMemoryTagObjects> m_sensors;
};

}  // namespace EngineCore
}  // namespace Nalvora
