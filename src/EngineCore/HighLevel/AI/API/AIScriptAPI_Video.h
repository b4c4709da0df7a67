// The script package "video": video capture. Its functions and constants join its tables as the package is built;
// until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Video : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Video& GetInstance();

private:
    AIScriptAPI_Video();
};

}  // namespace EngineCore
}  // namespace Nalvora
