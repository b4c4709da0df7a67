// The sfx package's polygon trails: their two anchors placed in global, parent or local space, their opacity,
// and start, pause (which breaks the ribbon after its newest point) and stop (which drops every point). Each
// body serves the script function and its native.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Nalvora {
namespace EngineCore {
namespace SfxPackage {

namespace {

// The trail at the index argument (position 2) of the object's sfx attributes; null when the handle, the
// object or the index fails.
template <class Call>
GFXPolygonTrailInstance* TrailOf(const Call& call, const Transform** transform = nullptr) {
    ObjectSfxAttributes* sfx = SfxOf(call, transform);
    uint32_t index = 0;
    if (sfx == nullptr || !call.Index(2, sfx->GetPolygonTrailCount(), index)) return nullptr;
    return sfx->GetPolygonTrailAt(index);
}

template <class Call>
int ForTrail(Call& call, void (GFXPolygonTrailInstance::*operation)()) {
    if (GFXPolygonTrailInstance* trail = TrailOf(call)) (trail->*operation)();
    return call.ReturnNothing();
}

// Every trail from index 0 upward.
template <class Call>
int ForEachTrail(Call& call, void (GFXPolygonTrailInstance::*operation)()) {
    if (ObjectSfxAttributes* sfx = SfxOf(call)) {
        for (uint32_t i = 0; i < sfx->GetPolygonTrailCount(); ++i) {
            if (GFXPolygonTrailInstance* trail = sfx->GetPolygonTrailAt(i)) (trail->*operation)();
        }
    }
    return call.ReturnNothing();
}

// Points already recorded keep their places; the next sample takes the new anchor.
template <class Call>
int SetAnchor(Call& call, uint32_t anchor) {
    const Transform* transform = nullptr;
    if (GFXPolygonTrailInstance* trail = TrailOf(call, &transform)) {
        trail->SetAnchor(anchor, AttributeCalls::PointToLocal(*transform, call.Vector(3), call.LocalSpace(6)));
    }
    return call.ReturnNothing();
}

}  // namespace

template <class Call>
int GetTrailCount(Call& call) {
    const ObjectSfxAttributes* sfx = SfxOf(call);
    return call.ReturnUnsigned(sfx != nullptr ? sfx->GetPolygonTrailCount() : 0u);
}

template <class Call>
int SetTrailAnchor0At(Call& call) {
    return SetAnchor(call, 0);
}

template <class Call>
int SetTrailAnchor1At(Call& call) {
    return SetAnchor(call, 1);
}

template <class Call>
int SetTrailOpacityAt(Call& call) {
    if (GFXPolygonTrailInstance* trail = TrailOf(call)) trail->SetOpacity(call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetTrailOpacityAt(Call& call) {
    const GFXPolygonTrailInstance* trail = TrailOf(call);
    return call.ReturnNumber(trail != nullptr ? trail->GetOpacity() : 1.0f);
}

template <class Call>
int StartTrailAt(Call& call) {
    return ForTrail(call, &GFXPolygonTrailInstance::Start);
}

template <class Call>
int PauseTrailAt(Call& call) {
    return ForTrail(call, &GFXPolygonTrailInstance::Pause);
}

template <class Call>
int StopTrailAt(Call& call) {
    return ForTrail(call, &GFXPolygonTrailInstance::Stop);
}

template <class Call>
int StartAllTrails(Call& call) {
    return ForEachTrail(call, &GFXPolygonTrailInstance::Start);
}

template <class Call>
int PauseAllTrails(Call& call) {
    return ForEachTrail(call, &GFXPolygonTrailInstance::Pause);
}

template <class Call>
int StopAllTrails(Call& call) {
    return ForEachTrail(call, &GFXPolygonTrailInstance::Stop);
}

template int GetTrailCount(ScriptCall&);
template int GetTrailCount(NativeCall&);
template int SetTrailAnchor0At(ScriptCall&);
template int SetTrailAnchor0At(NativeCall&);
template int SetTrailAnchor1At(ScriptCall&);
template int SetTrailAnchor1At(NativeCall&);
template int SetTrailOpacityAt(ScriptCall&);
template int SetTrailOpacityAt(NativeCall&);
template int GetTrailOpacityAt(ScriptCall&);
template int GetTrailOpacityAt(NativeCall&);
template int StartTrailAt(ScriptCall&);
template int StartTrailAt(NativeCall&);
template int PauseTrailAt(ScriptCall&);
template int PauseTrailAt(NativeCall&);
template int StopTrailAt(ScriptCall&);
template int StopTrailAt(NativeCall&);
template int StartAllTrails(ScriptCall&);
template int StartAllTrails(NativeCall&);
template int PauseAllTrails(ScriptCall&);
template int PauseAllTrails(NativeCall&);
template int StopAllTrails(ScriptCall&);
template int StopAllTrails(NativeCall&);

}  // namespace SfxPackage
}  // namespace EngineCore
}  // namespace Nalvora
