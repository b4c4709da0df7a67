// The dynamics controller's section of its object's record: the body shape, composite geometries and settings.
#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Records up to this version keep nothing in the section; collision words come from kCollisionBitsVersion.
constexpr uint8_t kLastEmptyVersion = 30;
constexpr uint8_t kCollisionBitsVersion = 50;

// A value read from the record replaces the field only when it is finite.
void ReadFinite(File& file, float& field) {
    float value = 0.0f;
    file.ReadFloat(value);
    if (std::isfinite(value)) field = value;
}
void ReadFinite(File& file, Vector3& field) {
    Vector3 value;
    file.ReadVector3(value);
    if (SceneDynamicsManager::IsFinite(value)) field = value;
}
// The settings whose setters keep an infinity (mass, surface values, damping, speed limit) read it back as
// written; only NaN leaves the field as it was.
void ReadNumber(File& file, float& field) {
    float value = 0.0f;
    file.ReadFloat(value);
    if (!std::isnan(value)) field = value;
}
void ReadNumber(File& file, Vector3& field) {
    Vector3 value;
    file.ReadVector3(value);
    if (!std::isnan(value.x) && !std::isnan(value.y) && !std::isnan(value.z)) field = value;
}

}  // namespace

bool DYNController::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt8(m_shape).WriteVector3(m_shapeSize);
    if (m_shape == kShapeComposite) {
        // The count is 16 bits wide: geometries past it are not written.
        const uint32_t count = m_geometries.GetCount() < 0xFFFFu ? m_geometries.GetCount() : 0xFFFFu;
        file.WriteUInt16(static_cast<uint16_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const Geometry& geometry = m_geometries[i];
            if (!file.BeginWriteSection()) break;
            file.WriteUInt8(geometry.kind).WriteUInt16(geometry.reserved);
            file.WriteVector3(geometry.size).WriteVector3(geometry.position);
            file.EndWriteSection();
        }
    }
    file.WriteVector3(m_offset).WriteVector3(Vector3());  // the centre-of-gravity offset is always 0
    file.WriteUInt16(m_options).WriteFloat(m_mass).WriteFloat(m_friction).WriteFloat(m_softness);
    file.WriteFloat(m_bounce).WriteFloat(m_bounceThreshold);
    file.WriteVector3(m_linearDamping).WriteVector3(m_angularDamping).WriteFloat(m_linearSpeedLimit);
    file.WriteFloat(m_autoIdleLinearThreshold).WriteFloat(m_autoIdleAngularThreshold).WriteFloat(m_autoIdleTime);
    file.WriteVector3(m_guardBox.min).WriteVector3(m_guardBox.max);
    file.WriteUInt16(m_collisionCategoryBits).WriteUInt16(m_collisionMaskBits);
    file.EndWriteSection();
    return true;
}

bool DYNController::Load(File& file, uint8_t version) {
    DestroyJointsAndGeoms(true, true);
    const uint32_t sectionStart = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    // An empty section (written before the controller kept anything) leaves the defaults like an old version.
    if (version > kLastEmptyVersion && file.GetCurrentSectionSize() > 0) {
        file.ReadUInt8(m_shape);
        ReadFinite(file, m_shapeSize);
        if (m_shape == kShapeComposite) {
            uint16_t count = 0;
            file.ReadUInt16(count);
            // Never more geometries than the section's bytes can hold.
            const uint64_t end = uint64_t(sectionStart) + 4 + file.GetCurrentSectionSize();
            const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
            const uint32_t fit = static_cast<uint32_t>(left / kRecordGeometrySize);
            const uint32_t wanted = count < fit ? count : fit;
            if (m_geometries.GetCapacity() < wanted) m_geometries.Grow(wanted - m_geometries.GetCapacity());
            for (uint32_t i = 0; i < wanted && !file.HasReadFailed(); ++i) {
                if (!file.BeginReadSection()) continue;
                Geometry geometry = {0, 0, Vector3(), Vector3()};
                file.ReadUInt8(geometry.kind).ReadUInt16(geometry.reserved);
                file.ReadVector3(geometry.size).ReadVector3(geometry.position);
                file.EndReadSection();
                // A geometry that is not finite could only reach the library as a fault: it is dropped.
                if (!file.HasReadFailed() && SceneDynamicsManager::IsFinite(geometry.size) &&
                    SceneDynamicsManager::IsFinite(geometry.position)) {
                    m_geometries.Add(geometry);
                }
            }
        }
        ReadFinite(file, m_offset);
        Vector3 centerOfGravity;
        file.ReadVector3(centerOfGravity);
        file.ReadUInt16(m_options);
        ReadNumber(file, m_mass);
        if (m_mass == kInfiniteMass) m_options |= kDYNOptionKinematic;
        ReadNumber(file, m_friction);
        ReadNumber(file, m_softness);
        ReadNumber(file, m_bounce);
        ReadNumber(file, m_bounceThreshold);
        ReadNumber(file, m_linearDamping);
        ReadNumber(file, m_angularDamping);
        ReadNumber(file, m_linearSpeedLimit);
        ReadFinite(file, m_autoIdleLinearThreshold);
        ReadFinite(file, m_autoIdleAngularThreshold);
        ReadFinite(file, m_autoIdleTime);
        ReadFinite(file, m_guardBox.min);
        ReadFinite(file, m_guardBox.max);
        if (version >= kCollisionBitsVersion) file.ReadUInt16(m_collisionCategoryBits).ReadUInt16(m_collisionMaskBits);
        m_dirtyFlags = 0xFFFFFFFFu;
    }
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
