// The script package "table": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Table::AIScriptAPI_Table()
    : StaticScriptAPIPackage("table", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Table& AIScriptAPI_Table::GetInstance() {
    static AIScriptAPI_Table instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
