// The script package "cache": the files the player downloads into its cache and sends. Its functions and constants
// join its tables as the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Cache : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Cache& GetInstance();

private:
    AIScriptAPI_Cache();
};

}  // namespace EngineCore
}  // namespace Nalvora
