// The scene package's activation zones (named boxes that wake the objects set to be activated by zones while
// they overlap one that is enabled) and the rebuild of the scene's sectors.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

// The corners are stored as given: a zone whose corners are swapped on an axis overlaps nothing on it. A name
// argument without text and "" are two names.
template <class Call>
int CreateActivationZone(Call& call) {
    Scene* scene = call.GetScene();
    const WrappedString name(call.Text(2));
    return call.ReturnBoolean(scene != nullptr && scene->CreateActivationZone(name, call.Vector(3), call.Vector(6)));
}

template <class Call>
int SetActivationZoneExtents(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    const WrappedString name(call.Text(2));
    scene->SetActivationZoneMin(name, call.Vector(3));
    scene->SetActivationZoneMax(name, call.Vector(6));
    return call.ReturnNothing();
}

template <class Call>
int EnableActivationZone(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->EnableActivationZone(WrappedString(call.Text(2)), call.Boolean(3));
    return call.ReturnNothing();
}

template <class Call>
int IsActivationZoneEnabled(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnBoolean(scene != nullptr && scene->IsActivationZoneEnabled(WrappedString(call.Text(2))));
}

template <class Call>
int DestroyActivationZone(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->DestroyActivationZone(WrappedString(call.Text(2)));
    return call.ReturnNothing();
}

template <class Call>
int DestroyAllActivationZones(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->DestroyAllActivationZones();
    return call.ReturnNothing();
}

template <class Call>
int GetActivationZoneCount(Call& call) {
    const Scene* scene = call.GetScene();
    return call.ReturnNumber(scene != nullptr ? static_cast<float>(scene->GetActivationZoneCount()) : 0.0f);
}

// Nil out of range (negative indexes included); "" for a zone without a name.
template <class Call>
int GetActivationZoneNameAt(Call& call) {
    const Scene* scene = call.GetScene();
    uint32_t index = 0;
    if (scene != nullptr && call.Index(2, scene->GetActivationZoneCount(), index)) {
        return call.ReturnString(scene->GetActivationZoneNameAt(index));
    }
    return call.ReturnNil();
}

// Rebuilds the sector tree at once and logs the number of sectors.
template <class Call>
int Sectorize(Call& call) {
    const Scene* scene = call.GetScene();
    SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    if (sectors != nullptr) sectors->Sectorize();
    return call.ReturnNothing();
}

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int CreateActivationZone(ScriptCall&);
template int CreateActivationZone(NativeCall&);
template int SetActivationZoneExtents(ScriptCall&);
template int SetActivationZoneExtents(NativeCall&);
template int EnableActivationZone(ScriptCall&);
template int EnableActivationZone(NativeCall&);
template int IsActivationZoneEnabled(ScriptCall&);
template int IsActivationZoneEnabled(NativeCall&);
template int DestroyActivationZone(ScriptCall&);
template int DestroyActivationZone(NativeCall&);
template int DestroyAllActivationZones(ScriptCall&);
template int DestroyAllActivationZones(NativeCall&);
template int GetActivationZoneCount(ScriptCall&);
template int GetActivationZoneCount(NativeCall&);
template int GetActivationZoneNameAt(ScriptCall&);
template int GetActivationZoneNameAt(NativeCall&);
template int Sectorize(ScriptCall&);
template int Sectorize(NativeCall&);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
