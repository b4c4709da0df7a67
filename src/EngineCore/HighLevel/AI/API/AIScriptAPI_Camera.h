// The script package "camera": an object camera's projection settings, frustum tests, projections of points to the
// screen and back, the render map it draws into and the post-processing settings the renderer applies to it.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Camera : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Camera& GetInstance();

private:
    AIScriptAPI_Camera();
};

}  // namespace EngineCore
}  // namespace Nalvora
