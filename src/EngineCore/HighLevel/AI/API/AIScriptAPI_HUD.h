// The script package "hud": each user's head-up display: components and their common properties, actions and
// their byte code, timers, templates, cursor, focus, sounds, movies, maps, offscreen outputs and defaults, the
// texts, fonts and layout of labels, buttons, checks, edits and lists, edits, checks, sliders and progress bars,
// list items, columns, selection, looks and scrolling: 365 functions, with the package's 181 constants.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// Natives without a slot, which plug-ins cannot reach, that do nothing: the deprecated default setters
// (hud.setDefaultOnKeyUpAction and the ten names that share it), hud.setComponentPositionUnits and
// hud.setComponentSizeUnits.
int Native_hud_setDefaultOnKeyUpAction(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_hud_setComponentPositionUnits(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_hud_setComponentSizeUnits(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_HUD : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_HUD& GetInstance();

private:
    AIScriptAPI_HUD();
};

}  // namespace EngineCore
}  // namespace Nalvora
