// The script package "hashtable": tables of script values keyed by strings, kept sorted (shorter keys first,
// then by bytes) and found by bisection. Scripts reach a table through a handle of kind hashtable: a new
// temporary one from newInstance, or the own table of an AI model variable or of a value nested in a table.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. A table from newInstance is one
// Memory::New object (kMemoryTagAI) owned by the handle table, freed when the outermost AI call ends; its arrays
// grow by the Array rule under tag 0. Storing a table, hash table or document stores a deep copy. Main thread
// only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_HashTable : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_HashTable& GetInstance();

private:
    AIScriptAPI_HashTable();
};

}  // namespace EngineCore
}  // namespace Nalvora
