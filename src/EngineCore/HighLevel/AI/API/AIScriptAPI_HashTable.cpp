// The hashtable package: reading, writing and copying string-keyed tables of script values. The functions that
// plug-ins reach too are one body for the script function and the native of their slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"

#include <new>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The table of the handle at the position, or null.
template <class Call>
AIVariableHashTable* TableArgument(const Call& call, int index = 1) {
    return call.template HandleObject<AIVariableHashTable>(index, kAIHandleKindHashTable);
}

// The key at position 2: a string's text, a number's text (1 and "1" are one key); anything else is the key
// without text, which is not the empty text "".
template <class Call>
WrappedString KeyArgument(const Call& call) {
    return WrappedString(call.Text(2));
}

// hashtable.isEmpty ( hHashTable ): true also for an invalid handle.
template <class Call>
int IsEmpty(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    return call.ReturnBoolean(table == nullptr || table->GetCount() == 0);
}

// hashtable.getSize ( hHashTable ): 0 for an invalid handle.
template <class Call>
int GetSize(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    return call.ReturnNumber(table != nullptr ? static_cast<float>(table->GetCount()) : 0.0f);
}

// hashtable.get ( hHashTable, sKey ): the value, nil when the key is absent.
template <class Call>
int Get(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    if (table == nullptr || !table->Find(KeyArgument(call), index)) return call.ReturnNil();
    return call.ReturnVariable(table->GetValueAt(index));
}

// hashtable.getAt ( hHashTable, nIndex ): the value at the index in key order, nil outside 0 .. size - 1.
template <class Call>
int GetAt(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    if (table == nullptr || !call.Index(2, table->GetCount(), index)) return call.ReturnNil();
    return call.ReturnVariable(table->GetValueAt(index));
}

// hashtable.getIndex ( hHashTable, sKey ): the key's index in key order, -1 when absent.
template <class Call>
int GetIndex(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    if (table == nullptr || !table->Find(KeyArgument(call), index)) return call.ReturnNumber(-1.0f);
    return call.ReturnUnsigned(index);
}

// hashtable.getKeyAt ( hHashTable, nIndex ): the key at the index, "" outside 0 .. size - 1.
template <class Call>
int GetKeyAt(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    if (table == nullptr || !call.Index(2, table->GetCount(), index)) return call.ReturnString("");
    return call.ReturnString(table->GetKeyAt(index));
}

// hashtable.set ( hHashTable, sKey, vValue ): replaces the value of a key the table holds; nothing otherwise.
template <class Call>
int Set(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    if (table != nullptr && table->Find(KeyArgument(call), index)) {
        StoreValueArgument(call.Arguments(), 3, table->GetValueAt(index));
    }
    return call.ReturnNothing();
}

// hashtable.empty ( hHashTable ): removes every pair, keeping the storage.
template <class Call>
int Empty(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    if (table != nullptr) table->Clear(false);
    return call.ReturnNothing();
}

// hashtable.add ( hHashTable, sKey, vValue ): a new key with the value; nothing when the key is present or the
// table cannot grow.
template <class Call>
int Add(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    // The key enters first with a nil value: a table stored from this very table holds it.
    if (table != nullptr && table->InsertEmpty(KeyArgument(call), index)) {
        StoreValueArgument(call.Arguments(), 3, table->GetValueAt(index));
    }
    return call.ReturnNothing();
}

// hashtable.remove ( hHashTable, sKey ): the key and its value, when present; the handles on what the value
// held read as bad from then on.
template <class Call>
int Remove(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    if (table != nullptr) table->Remove(KeyArgument(call));
    return call.ReturnNothing();
}

// hashtable.contains ( hHashTable, sKey ): false also for an invalid handle.
template <class Call>
int Contains(Call& call) {
    const AIVariableHashTable* table = TableArgument(call);
    uint32_t index;
    return call.ReturnBoolean(table != nullptr && table->Find(KeyArgument(call), index));
}

// hashtable.newInstance ( ): a new empty table owned by the handle table (freed when the outermost AI call
// ends); nil when memory or the handle table is exhausted.
template <class Call>
int NewInstance(Call& call) {
    return DataPackage::ReturnNewInstance<AIVariableHashTable>(call, kAIHandleKindHashTable);
}

// hashtable.copy ( hHashTable, hHashTableToCopy ): the first table becomes a deep copy of the second; nothing
// unless both handles are valid. A table copied onto itself stays as it is; one too large to copy
// (AIVariable::kMaxCopiedEntries) leaves the first table empty.
template <class Call>
int Copy(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    const AIVariableHashTable* source = TableArgument(call, 2);
    if (table == nullptr || source == nullptr || table == source) return call.ReturnNothing();
    // Copied apart first: the source may be nested in the table that the copy empties. The copied pairs then
    // move into the table, and its old pairs go with the copy.
    AIVariableHashTable copy;
    if (!AIVariable::IsTooLargeToCopy(*source)) copy.Copy(*source);
    table->Swap(copy);
    return call.ReturnNothing();
}

const ScriptAPIFunction kHashTableFunctions[] = {
    {"isEmpty", Shared<IsEmpty<ScriptCall>>, "bYes", "hHashTable", "", 0},
    {"getSize", Shared<GetSize<ScriptCall>>, "nSize", "hHashTable", "", 0},
    {"get", Shared<Get<ScriptCall>>, "vElement", "hHashTable, sKey", "", 0},
    {"getAt", Shared<GetAt<ScriptCall>>, "vElement", "hHashTable, nIndex", "", 0},
    {"getIndex", Shared<GetIndex<ScriptCall>>, "nIndex", "hHashTable, sKey", "", 0},
    {"getKeyAt", Shared<GetKeyAt<ScriptCall>>, "sKey", "hHashTable, nIndex", "", 0},
    {"set", Shared<Set<ScriptCall>>, "", "hHashTable, sKey, vValue", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "hHashTable", "", 0},
    {"add", Shared<Add<ScriptCall>>, "", "hHashTable, sKey, vValue", "", 0},
    {"remove", Shared<Remove<ScriptCall>>, "", "hHashTable, sKey", "", 0},
    {"contains", Shared<Contains<ScriptCall>>, "bYes", "hHashTable, sKey", "", 0},
    {"newInstance", Shared<NewInstance<ScriptCall>>, "hHashTable", "", "", 0},
    {"copy", Shared<Copy<ScriptCall>>, "", "hHashTable, hHashTableToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kHashTableNatives[] = {
    {AISlot::kHashTableIsEmpty, Native<IsEmpty<NativeCall>>},
    {AISlot::kHashTableGetSize, Native<GetSize<NativeCall>>},
    {AISlot::kHashTableGet, Native<Get<NativeCall>>},
    {AISlot::kHashTableGetIndex, Native<GetIndex<NativeCall>>},
    {AISlot::kHashTableGetAt, Native<GetAt<NativeCall>>},
    {AISlot::kHashTableGetKeyAt, Native<GetKeyAt<NativeCall>>},
    {AISlot::kHashTableSet, Native<Set<NativeCall>>},
    {AISlot::kHashTableEmpty, Native<Empty<NativeCall>>},
    {AISlot::kHashTableAdd, Native<Add<NativeCall>>},
    {AISlot::kHashTableRemove, Native<Remove<NativeCall>>},
    {AISlot::kHashTableContains, Native<Contains<NativeCall>>},
    {AISlot::kHashTableNewInstance, Native<NewInstance<NativeCall>>},
    {AISlot::kHashTableCopy, Native<Copy<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_HashTable::AIScriptAPI_HashTable()
    : StaticScriptAPIPackage("hashtable", kHashTableFunctions, kScriptAPINoConstants, kHashTableNatives) {}

AIScriptAPI_HashTable& AIScriptAPI_HashTable::GetInstance() {
    static AIScriptAPI_HashTable instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
