// The xml package's functions kept outside its table's file (AIScriptAPI_XML.cpp): the transfer of documents
// through the host's cache (AIScriptAPI_XMLTransfer.cpp), with the reader they share. Main thread only (inside
// AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class XMLObject;

namespace XMLPackage {

// The document of the handle argument, or null for no handle, a stale one or one of another kind.
inline XMLObject* DocumentArgument(lua_State* state, int index) {
    return GetScriptHandleObject<XMLObject>(state, index, kAIHandleKindXMLObject);
}

// --- Transfer ---
int Send(lua_State* state);
int Receive(lua_State* state);
int GetSendStatus(lua_State* state);
int GetReceiveStatus(lua_State* state);

}  // namespace XMLPackage
}  // namespace EngineCore
}  // namespace Nalvora
