// The script package "sfx": the special effects of scene objects by handle (kind 2): their particle emitters
// (started, paused, stopped, placed in global, parent or local space, tuned and read particle by particle), the
// particle force fields the emitters share (attractors, vortices and turbulences) and their polygon trails.
// 83 entries; one constant, the attractor shape type kShapeTypePoint.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Sfx : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Sfx& GetInstance();

private:
    AIScriptAPI_Sfx();
};

}  // namespace EngineCore
}  // namespace Nalvora
