// The list of the script API packages that every AI engine opens in its interpreter.
//
// Memory contract: the package list grows by the Array rule under kMemoryTagAI and holds the packages it
// lists; the Kernel creates the API at start-up (tag 11) and destroys it at shut-down. The packages join the
// list as their subsystems are built. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class ScriptAPIPackage;

class AIScriptAPI {
public:
    // Fills the package list.
    AIScriptAPI();
    virtual ~AIScriptAPI();
    AIScriptAPI(const AIScriptAPI&) = delete;
    AIScriptAPI& operator=(const AIScriptAPI&) = delete;

    uint32_t GetPackageCount() const { return m_packages.GetCount(); }
    ScriptAPIPackage* GetPackageAt(uint32_t index) const { return m_packages[index]; }

private:
    Array<ScriptAPIPackage*, kMemoryTagAI> m_packages;
};

}  // namespace EngineCore
}  // namespace Nalvora
