// The collider attributes: flags, the enabled state of the static geometry and the collider record.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Records before this version hold no flags word.
constexpr uint8_t kFirstVersionWithFlags = 43;

}  // namespace

// Drives an object's static physics geometry from its owner's scene, its activity and two flag
// bits. Scene entry, attachment and rebuilds go through Build, which has the manager create the
// geometries; flag setters and activity hooks go through ApplyState, which acts on a change. Both
// record the last applied state in bit 0 of m_enabledState. The manager is looked up through the
// owner's scene at each call, so outside a scene the flags can change while the geometry calls do
// nothing.
ObjectColliderAttributes::~ObjectColliderAttributes() {
    SceneDynamicsManager* manager = GetManager();
    if (manager != nullptr && m_geoms.GetCount() > 0) manager->RemoveColliderGeoms(GetOwner());
}

SceneDynamicsManager* ObjectColliderAttributes::GetManager() const {
    const Object* owner = GetOwner();
    const Scene* scene = owner != nullptr ? owner->GetScene() : nullptr;
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

// The always-disabled bit wins: flags 0x3 give false even for an active owner. Flags 0x0 give true
// whatever the owner's activity, and flags 0x1 follow the owner's active bit, with false when
// there is no owner.
bool ObjectColliderAttributes::GetWantedState() const {
    if (m_flags & kFlagAlwaysDisabled) return false;
    if ((m_flags & kFlagDisabledWhenObjectInactive) == 0) return true;
    return GetOwner() != nullptr && (GetOwner()->GetState() & kObjectStateActive) != 0;
}

void ObjectColliderAttributes::ApplyState(bool enabled) {
    SceneDynamicsManager* manager = GetManager();
    // Without a manager the recorded state stays as it was, and Build sets it once geometry is
    // made. The comparison skips repeats: with bit 0 at 1 a first false goes on, a second one
    // returns here.
    if (manager == nullptr || ((m_enabledState & 1u) != 0) == enabled) return;
    for (Geom* geom : m_geoms) manager->SetStaticGeomEnabled(geom, enabled);
    m_enabledState = (m_enabledState & ~1u) | (enabled ? 1u : 0u);
}

void ObjectColliderAttributes::Build() {
    SceneDynamicsManager* manager = GetManager();
    if (manager == nullptr) return;
    manager->BuildStaticGeoms(GetOwner());
    // New geometry starts enabled: the wanted state is given to all of it, whatever was applied before.
    const bool wanted = GetWantedState();
    for (Geom* geom : m_geoms) manager->SetStaticGeomEnabled(geom, wanted);
    m_enabledState = (m_enabledState & ~1u) | (wanted ? 1u : 0u);
}

void ObjectColliderAttributes::AddGeom(Geom* geom) { m_geoms.AddUnique(geom); }

void ObjectColliderAttributes::RemoveGeom(Geom* geom) {
    const uint32_t index = m_geoms.Find(geom);
    if (index != decltype(m_geoms)::kInvalidIndex) m_geoms.RemoveAt(index);
}

void ObjectColliderAttributes::SetDisabledWhenObjectInactive(bool disabled) {
    if (IsDisabledWhenObjectInactive() == disabled) return;
    m_flags = disabled ? (m_flags | kFlagDisabledWhenObjectInactive) : (m_flags & ~kFlagDisabledWhenObjectInactive);
    ApplyState(GetWantedState());
}

void ObjectColliderAttributes::SetAlwaysDisabled(bool disabled) {
    if (IsAlwaysDisabled() == disabled) return;
    m_flags = disabled ? (m_flags | kFlagAlwaysDisabled) : (m_flags & ~kFlagAlwaysDisabled);
    ApplyState(GetWantedState());
}

void ObjectColliderAttributes::SetGeomsEnabled(bool enabled) { ApplyState(enabled); }

void ObjectColliderAttributes::RebuildGeoms() {
    SceneDynamicsManager* manager = GetManager();
    if (manager == nullptr) return;
    // Removal comes first so the old geometries do not stay beside the new ones. Build then
    // applies the wanted state, replacing one given through SetGeomsEnabled.
    manager->RemoveColliderGeoms(GetOwner());
    Build();
}

bool ObjectColliderAttributes::CopyFrom(const Object& source) {
    const ObjectColliderAttributes* other = source.GetColliderAttributes();
    if (other == nullptr || other == this) return true;
    SetDisabledWhenObjectInactive(other->IsDisabledWhenObjectInactive());
    SetAlwaysDisabled(other->IsAlwaysDisabled());
    return true;
}

void ObjectColliderAttributes::OnSceneLeave() {
    SceneDynamicsManager* manager = GetManager();
    // GetManager goes through the owner's scene, so the removal needs an owner that still reports
    // the scene it is leaving.
    if (manager != nullptr && m_geoms.GetCount() > 0) manager->RemoveColliderGeoms(GetOwner());
}

void ObjectColliderAttributes::OnSceneEnter() { Build(); }

void ObjectColliderAttributes::OnTransformChanged() {
    SceneDynamicsManager* manager = GetManager();
    if (manager == nullptr) return;
    for (Geom* geom : m_geoms) manager->UpdateStaticGeomTransform(geom);
}

void ObjectColliderAttributes::OnAttached() {
    // Geometry already listed is kept, so an attach that follows a build does not build a second
    // time.
    if (m_geoms.GetCount() == 0) Build();
}

void ObjectColliderAttributes::OnActivate() {
    // Tests the flag instead of calling GetWantedState, so the result does not depend on whether
    // the owner's active bit is already set when this hook runs.
    if (IsDisabledWhenObjectInactive()) ApplyState(!IsAlwaysDisabled());
}

void ObjectColliderAttributes::OnDeactivate() {
    if (IsDisabledWhenObjectInactive()) ApplyState(false);
}

bool ObjectColliderAttributes::GetBoundingBox(Box& box) {
    box = Box();
    return true;
}

bool ObjectColliderAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    if (version >= kFirstVersionWithFlags) {
        // Reading into a local keeps the earlier flags when the read fails. The geometries receive
        // the loaded flags at the next Build.
        uint32_t flags = m_flags;
        file.ReadUInt32(flags);
        if (!file.HasReadFailed()) m_flags = flags;
    }
    file.EndReadSection();
    return true;
}

bool ObjectColliderAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt32(m_flags);
    file.EndWriteSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
