// The script package "log": scripts write lines to the engine log in the scripting category. This version
// holds message; warning, error, enable and isEnabled join it with the rest of the package.
//
// A stateless singleton over a static function table. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Log : public ScriptAPIPackage {
public:
    static AIScriptAPI_Log& GetInstance();

    const char* GetName() const override { return "log"; }
    uint32_t GetFunctionCount() const override;
    uint32_t GetConstantCount() const override { return 0; }
    const ScriptAPIFunction* GetFunctionAt(uint32_t index) const override;
    const ScriptAPIConstant* GetConstantAt(uint32_t index) const override;
};

}  // namespace EngineCore
}  // namespace Nalvora
