// The list of script packages.
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

bool ScriptAPI::AddPackage(ScriptAPIPackage* package) {
    if (package == nullptr) return false;
    for (const ScriptAPIPackage* listed : m_packages) {
        if (listed == package) return false;
    }
    return m_packages.Add(package) != Array<ScriptAPIPackage*>::kInvalidIndex;
}

}  // namespace EngineCore
}  // namespace Nalvora
