// The script package "projector": the map, colour, opacity, field of view, clip distances and clip mask of an
// object's projector, and the playback of a projected movie.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Projector : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Projector& GetInstance();

private:
    AIScriptAPI_Projector();
};

}  // namespace EngineCore
}  // namespace Nalvora
