// The collider attributes of an object: its shape as a static obstacle of the scene's physics world.
//
// The geometries belong to the scene's SceneDynamicsManager, which builds them from the shape and registers
// each here; the collider lists them, keeps them at the owner's transform, switches them on and off by its two
// flags and the owner's activity, and has them removed when the owner leaves its scene or the attribute goes.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); the list
// grows by the Array rule under kMemoryTagObjects and holds pointers it does not own. Main thread only (the
// manager calls AddGeom and RemoveGeom under its mutex).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

namespace Nalvora {
namespace EngineCore {

class ObjectColliderAttributes : public ObjectAttributes {
public:
    typedef SceneDynamicsManager::ODEStaticGeom Geom;

    // Flag bits (saved).
    static constexpr uint32_t kFlagDisabledWhenObjectInactive = 0x1;
    static constexpr uint32_t kFlagAlwaysDisabled = 0x2;

    // Has the geometries removed when the owner is in a scene.
    ~ObjectColliderAttributes() override;

    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // Takes both flags of the source's collider through the setters. True.
    bool CopyFrom(const Object& source) override;
    void OnSceneLeave() override;
    void OnSceneEnter() override;
    void OnTransformChanged() override;
    void OnAttached() override;
    void OnActivate() override;
    void OnDeactivate() override;
    // Both corners at the origin; true (the object's box does not consult colliders).
    bool GetBoundingBox(Box& box) override;

    // Called by the scene's dynamics manager: lists a geometry (once), unlists one.
    void AddGeom(Geom* geom);
    void RemoveGeom(Geom* geom);
    uint32_t GetGeomCount() const { return m_geoms.GetCount(); }
    Geom* GetGeomAt(uint32_t index) const { return m_geoms[index]; }

    // Each changes its bit and applies the wanted state; nothing when the bit already has the value.
    void SetDisabledWhenObjectInactive(bool disabled);
    void SetAlwaysDisabled(bool disabled);
    bool IsDisabledWhenObjectInactive() const { return (m_flags & kFlagDisabledWhenObjectInactive) != 0; }
    bool IsAlwaysDisabled() const { return (m_flags & kFlagAlwaysDisabled) != 0; }
    // Applies the given state to the geometries.
    void SetGeomsEnabled(bool enabled);
    // Has the scene's manager build the geometries again.
    void RebuildGeoms();

    uint32_t GetFlags() const { return m_flags; }
    // Bit 0: the state last applied to the geometries (1 enabled).
    uint32_t GetEnabledState() const { return m_enabledState; }

private:
    SceneDynamicsManager* GetManager() const;
    // Enabled when not always disabled and, with the disabled-when-inactive bit, the owner is active.
    bool GetWantedState() const;
    // Enables or disables every geometry when the state differs from the last applied one (owner in a scene).
    void ApplyState(bool enabled);
    // Builds the geometries, then gives them the wanted state (loaded flags take effect at once).
    void Build();

    uint32_t m_flags = 0;
    uint32_t m_enabledState = 1;
    Array<Geom*, kMemoryTagObjects> m_geoms;
};

}  // namespace EngineCore
}  // namespace Nalvora
