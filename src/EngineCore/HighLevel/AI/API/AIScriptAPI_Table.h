// The script package "table": arrays of script values counted from 0. Scripts reach an array through a handle
// of kind table: a new temporary one from newInstance, or the own array of an AI model variable or of a value
// nested in a table or hash table, which they edit in place.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. A table from newInstance is one
// Memory::New object (kMemoryTagAI) owned by the handle table, freed when the outermost AI call ends; its storage
// grows by the Array rule under tag 0 (reserve and copy take exactly what they need). Storing a table, hash
// table or document stores a deep copy. An element that is removed, emptied or overwritten frees what it held,
// and the handles on it become invalid at once. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Table : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Table& GetInstance();

private:
    AIScriptAPI_Table();
};

}  // namespace EngineCore
}  // namespace Nalvora
