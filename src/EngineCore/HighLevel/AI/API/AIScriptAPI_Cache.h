// The script package "cache": the files the player downloads into its cache, reads back, sends and removes (12
// functions, 3 constants), each over one of the Kernel's cache operations.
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
