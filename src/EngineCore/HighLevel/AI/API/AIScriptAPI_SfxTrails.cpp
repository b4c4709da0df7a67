// The sfx package's polygon trails: their two anchors placed in global, parent or local space, their opacity,
// and start, pause (which breaks the ribbon after its newest point) and stop (which drops every point).
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Nalvora {
namespace EngineCore {
namespace SfxPackage {

namespace {

// The trail at the index argument (position 2) of the handle argument's sfx attributes; null when the handle,
// the object or the index fails.
GFXPolygonTrailInstance* TrailArgument(lua_State* state, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1, transform);
    uint32_t index = 0;
    if (sfx == nullptr || !ReadScriptIndex(state, 2, sfx->GetPolygonTrailCount(), index)) return nullptr;
    return sfx->GetPolygonTrailAt(index);
}

template <typename Operation>
void ForEachTrail(lua_State* state, Operation operation) {
    ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    if (sfx == nullptr) return;
    for (uint32_t i = 0; i < sfx->GetPolygonTrailCount(); ++i) {
        if (GFXPolygonTrailInstance* trail = sfx->GetPolygonTrailAt(i)) operation(*trail);
    }
}

// Points already recorded keep their places; the next sample takes the new anchor.
int SetAnchor(lua_State* state, uint32_t anchor) {
    const Transform* transform = nullptr;
    GFXPolygonTrailInstance* trail = TrailArgument(state, &transform);
    if (trail == nullptr) return 0;
    const Vector3 point = VectorArguments(state, 3);
    trail->SetAnchor(anchor, PointToLocal(*transform, point, SpaceArgument(state, 6)));
    return 0;
}

}  // namespace

int GetTrailCount(lua_State* state) {
    const ObjectSfxAttributes* sfx = SfxArgument(state, 1);
    lua_pushnumber(state, sfx != nullptr ? static_cast<float>(sfx->GetPolygonTrailCount()) : 0.0f);
    return 1;
}

int SetTrailAnchor0At(lua_State* state) { return SetAnchor(state, 0); }
int SetTrailAnchor1At(lua_State* state) { return SetAnchor(state, 1); }

int SetTrailOpacityAt(lua_State* state) {
    if (GFXPolygonTrailInstance* trail = TrailArgument(state)) trail->SetOpacity(ReadScriptNumber(state, 3));
    return 0;
}

int GetTrailOpacityAt(lua_State* state) {
    const GFXPolygonTrailInstance* trail = TrailArgument(state);
    lua_pushnumber(state, trail != nullptr ? trail->GetOpacity() : 1.0f);
    return 1;
}

int StartTrailAt(lua_State* state) {
    if (GFXPolygonTrailInstance* trail = TrailArgument(state)) trail->Start();
    return 0;
}

int PauseTrailAt(lua_State* state) {
    if (GFXPolygonTrailInstance* trail = TrailArgument(state)) trail->Pause();
    return 0;
}

int StopTrailAt(lua_State* state) {
    if (GFXPolygonTrailInstance* trail = TrailArgument(state)) trail->Stop();
    return 0;
}

int StartAllTrails(lua_State* state) {
    ForEachTrail(state, [](GFXPolygonTrailInstance& trail) { trail.Start(); });
    return 0;
}

int PauseAllTrails(lua_State* state) {
    ForEachTrail(state, [](GFXPolygonTrailInstance& trail) { trail.Pause(); });
    return 0;
}

int StopAllTrails(lua_State* state) {
    ForEachTrail(state, [](GFXPolygonTrailInstance& trail) { trail.Stop(); });
    return 0;
}

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
