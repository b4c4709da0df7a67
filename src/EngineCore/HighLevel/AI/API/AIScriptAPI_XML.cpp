// The script package "xml": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_XML::AIScriptAPI_XML() : StaticScriptAPIPackage("xml", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_XML& AIScriptAPI_XML::GetInstance() {
    static AIScriptAPI_XML instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
