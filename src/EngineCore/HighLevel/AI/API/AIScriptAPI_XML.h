// The script package "xml": XML documents that scripts build, parse, walk, edit, print and exchange with
// servers. Scripts reach a document through a handle of kind xml (a new temporary one from newInstance, or the
// own document of an AI model variable or of a value nested in a table), its nodes through element handles
// and their attributes through attribute handles; a document is never given out by its document node.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. A document from newInstance is one
// Memory::New object (kMemoryTagAI) owned by the handle table, freed when the outermost AI call ends; its tree lives
// under the XML tag. Removing a node or an attribute frees it at once, and emptying, filling or copying into a
// document frees its old tree: the handles on what goes become invalid first, so a later call gives the
// defaults. Transfers go through the host's cache under a temporary name of the document's own (its serial
// number, never its address) and never block. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_XML : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_XML& GetInstance();

private:
    AIScriptAPI_XML();
};

}  // namespace EngineCore
}  // namespace Nalvora
