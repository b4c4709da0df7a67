// The script package "mesh": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Mesh::AIScriptAPI_Mesh() : StaticScriptAPIPackage("mesh", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Mesh& AIScriptAPI_Mesh::GetInstance() {
    static AIScriptAPI_Mesh instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
