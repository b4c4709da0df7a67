// The xml package's functions kept outside its table's file (AIScriptAPI_XML.cpp): the transfer of documents
// through the host's cache (AIScriptAPI_XMLTransfer.cpp), with the reader they share. Main thread only (inside
// AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"

namespace Nalvora {
namespace EngineCore {

class XMLObject;

namespace XMLPackage {

// The document of the handle argument, or null for no handle, a stale one or one of another kind.
template <class Call>
XMLObject* DocumentArgument(const Call& call, int index) {
    return call.template HandleObject<XMLObject>(index, kAIHandleKindXMLObject);
}

// --- Transfer ---
// One body for the script function and the native (instantiated for both calls in AIScriptAPI_XMLTransfer.cpp).
template <class Call>
int Send(Call& call);
template <class Call>
int Receive(Call& call);
template <class Call>
int GetSendStatus(Call& call);
template <class Call>
int GetReceiveStatus(Call& call);

}  // namespace XMLPackage
}  // namespace EngineCore
}  // namespace Nalvora
