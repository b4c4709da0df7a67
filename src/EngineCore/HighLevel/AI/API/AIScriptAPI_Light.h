// The script package "light": the type, colour, flags, clip mask and shadow clip rectangle of an object's light.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Light : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Light& GetInstance();

private:
    AIScriptAPI_Light();
};

}  // namespace EngineCore
}  // namespace Nalvora
