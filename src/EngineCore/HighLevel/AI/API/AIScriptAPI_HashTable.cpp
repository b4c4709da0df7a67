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
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using DataPackage::NativeCall;
using DataPackage::ScriptCall;

// The table of the handle at position 1, or null.
AIVariableHashTable* TableArgument(lua_State* state) {
    return GetScriptHandleObject<AIVariableHashTable>(state, 1, kAIHandleKindHashTable);
}
template <class Call>
AIVariableHashTable* TableArgument(const Call& call, int index = 1) {
    return call.template HandleObject<AIVariableHashTable>(index, kAIHandleKindHashTable);
}

// The key at position 2: a string, a number as its text (1 and "1" are one key); the null key (which the
// table does not tell from "") for anything else.
WrappedString KeyArgument(lua_State* state) { return WrappedString(ReadScriptString(state, 2)); }

// Stores the value at position 3 by its script type: a boolean, number or string as it is; a handle's object
// as a reference or its table, hash table or document as a deep copy, while a handle that is invalid or of
// another kind leaves the value as it was (it is never followed); nil, a missing argument and any other Lua
// type as the empty object reference.
void StoreValue(lua_State* state, AIVariable& value) {
    constexpr int kValue = 3;
    if (ReadScriptVariable(state, kValue, value)) return;
    if (GetScriptArgumentType(state, kValue) != kScriptArgumentHandle) value.SetObjectValue(nullptr);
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
int Get(lua_State* state) {
    const AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    if (table == nullptr || !table->Find(KeyArgument(state), index)) {
        lua_pushnil(state);
        return 1;
    }
    PushScriptVariable(state, table->GetValueAt(index));
    return 1;
}

// hashtable.getAt ( hHashTable, nIndex ): the value at the index in key order, nil outside 0 .. size - 1.
int GetAt(lua_State* state) {
    const AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    if (table == nullptr || !ReadScriptIndex(state, 2, table->GetCount(), index)) {
        lua_pushnil(state);
        return 1;
    }
    PushScriptVariable(state, table->GetValueAt(index));
    return 1;
}

// hashtable.getIndex ( hHashTable, sKey ): the key's index in key order, -1 when absent.
int GetIndex(lua_State* state) {
    const AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    const bool isFound = table != nullptr && table->Find(KeyArgument(state), index);
    lua_pushnumber(state, isFound ? static_cast<lua_Number>(index) : -1.0);
    return 1;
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
int Set(lua_State* state) {
    AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    if (table != nullptr && table->Find(KeyArgument(state), index)) StoreValue(state, table->GetValueAt(index));
    return 0;
}

// hashtable.empty ( hHashTable ): removes every pair, keeping the storage.
template <class Call>
int Empty(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    if (table != nullptr) table->Clear(false);
    return call.ReturnNothing();
}

// hashtable.add ( hHashTable, sKey, vValue ): a new key with the value; nothing when the key is present.
int Add(lua_State* state) {
    AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    // The key enters first with a nil value: a table stored from this very table holds it.
    if (table != nullptr && table->InsertEmpty(KeyArgument(state), index)) StoreValue(state, table->GetValueAt(index));
    return 0;
}

// hashtable.remove ( hHashTable, sKey ): the key and its value, when present.
int Remove(lua_State* state) {
    AIVariableHashTable* table = TableArgument(state);
    if (table != nullptr) table->Remove(KeyArgument(state));
    return 0;
}

// hashtable.contains ( hHashTable, sKey ): false also for an invalid handle.
int Contains(lua_State* state) {
    const AIVariableHashTable* table = TableArgument(state);
    uint32_t index;
    lua_pushboolean(state, table != nullptr && table->Find(KeyArgument(state), index));
    return 1;
}

// hashtable.newInstance ( ): a new empty table owned by the handle table (freed when the outermost AI call
// ends); nil when memory or the handle table is exhausted.
template <class Call>
int NewInstance(Call& call) {
    return DataPackage::ReturnNewInstance<AIVariableHashTable>(call, kAIHandleKindHashTable);
}

// hashtable.copy ( hHashTable, hHashTableToCopy ): the first table becomes a deep copy of the second; nothing
// unless both handles are valid. A table copied onto itself stays as it is.
template <class Call>
int Copy(Call& call) {
    AIVariableHashTable* table = TableArgument(call);
    const AIVariableHashTable* source = TableArgument(call, 2);
    if (table == nullptr || source == nullptr || table == source) return call.ReturnNothing();
    // Copied apart first: the source may be nested in the table that the copy empties.
    AIVariableHashTable copy;
    copy.Copy(*source);
    table->Copy(copy);
    return call.ReturnNothing();
}

template <int (*Body)(ScriptCall&)>
constexpr lua_CFunction Shared = GuardedScriptFunction<ScriptEntry<Body>>;
template <int (*Body)(NativeCall&)>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;

const ScriptAPIFunction kFunctions[] = {
    {"isEmpty", Shared<IsEmpty<ScriptCall>>, "bYes", "hHashTable", "", 0},
    {"getSize", Shared<GetSize<ScriptCall>>, "nSize", "hHashTable", "", 0},
    {"get", GuardedScriptFunction<Get>, "vElement", "hHashTable, sKey", "", 0},
    {"getAt", GuardedScriptFunction<GetAt>, "vElement", "hHashTable, nIndex", "", 0},
    {"getIndex", GuardedScriptFunction<GetIndex>, "nIndex", "hHashTable, sKey", "", 0},
    {"getKeyAt", Shared<GetKeyAt<ScriptCall>>, "sKey", "hHashTable, nIndex", "", 0},
    {"set", GuardedScriptFunction<Set>, "", "hHashTable, sKey, vValue", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "hHashTable", "", 0},
    {"add", GuardedScriptFunction<Add>, "", "hHashTable, sKey, vValue", "", 0},
    {"remove", GuardedScriptFunction<Remove>, "", "hHashTable, sKey", "", 0},
    {"contains", GuardedScriptFunction<Contains>, "bYes", "hHashTable, sKey", "", 0},
    {"newInstance", Shared<NewInstance<ScriptCall>>, "hHashTable", "", "", 0},
    {"copy", Shared<Copy<ScriptCall>>, "", "hHashTable, hHashTableToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kNatives[] = {
    {312, Native<IsEmpty<NativeCall>>},
    {313, Native<GetSize<NativeCall>>},
    {317, Native<GetKeyAt<NativeCall>>},
    {319, Native<Empty<NativeCall>>},
    {323, Native<NewInstance<NativeCall>>},
    {324, Native<Copy<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_HashTable::AIScriptAPI_HashTable()
    : StaticScriptAPIPackage("hashtable", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_HashTable& AIScriptAPI_HashTable::GetInstance() {
    static AIScriptAPI_HashTable instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
