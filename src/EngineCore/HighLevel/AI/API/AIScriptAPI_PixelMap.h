// The script package "pixelmap": pixel maps that scripts draw into. Its functions and constants join its tables as
// the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_PixelMap : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_PixelMap& GetInstance();

private:
    AIScriptAPI_PixelMap();
};

}  // namespace EngineCore
}  // namespace Nalvora
