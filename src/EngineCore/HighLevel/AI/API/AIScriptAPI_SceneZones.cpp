// The scene package's activation zones (named boxes that wake the objects set to be activated by zones while
// they overlap one that is enabled) and the rebuild of the scene's sectors.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

namespace {

// Three numbers from the argument position on.
Vector3 PointArgument(lua_State* state, int first) {
    return Vector3(ReadScriptNumber(state, first), ReadScriptNumber(state, first + 1),
                   ReadScriptNumber(state, first + 2));
}

}  // namespace

// The corners are stored as given: a zone whose corners are swapped on an axis overlaps nothing on it.
int CreateActivationZone(lua_State* state) {
    Scene* scene = SceneArgument(state);
    const WrappedString name(ReadScriptString(state, 2));
    lua_pushboolean(state, scene != nullptr && scene->CreateActivationZone(name, PointArgument(state, 3),
                                                                           PointArgument(state, 6)));
    return 1;
}

int SetActivationZoneExtents(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    const WrappedString name(ReadScriptString(state, 2));
    scene->SetActivationZoneMin(name, PointArgument(state, 3));
    scene->SetActivationZoneMax(name, PointArgument(state, 6));
    return 0;
}

int EnableActivationZone(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->EnableActivationZone(WrappedString(ReadScriptString(state, 2)), ReadScriptBoolean(state, 3));
    }
    return 0;
}

int IsActivationZoneEnabled(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushboolean(state,
                    scene != nullptr && scene->IsActivationZoneEnabled(WrappedString(ReadScriptString(state, 2))));
    return 1;
}

int DestroyActivationZone(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->DestroyActivationZone(WrappedString(ReadScriptString(state, 2)));
    return 0;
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
