// The table package: reading, writing, reordering and copying arrays of script values. The functions that
// plug-ins reach too are one body for the script function and the native of their slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using DataPackage::NativeCall;
using DataPackage::ScriptCall;

// The table of the handle at position 1, or null.
AIVariableArray* TableArgument(lua_State* state) {
    return GetScriptHandleObject<AIVariableArray>(state, 1, kAIHandleKindTable);
}
template <class Call>
AIVariableArray* TableArgument(const Call& call) {
    return call.template HandleObject<AIVariableArray>(1, kAIHandleKindTable);
}

// A number argument truncated toward zero and taken unsigned, so that a negative index lies past every end.
uint32_t ReadUnsigned(lua_State* state, int index) { return static_cast<uint32_t>(ReadScriptInteger(state, index)); }

// Stores the value at the position by its script type: a boolean, number or string as it is; a handle's object
// as a reference or its table, hash table or document as a deep copy, while a handle that is invalid or of
// another kind leaves the element as it was (it is never followed); nil, a missing argument and any other Lua
// type as the empty object reference.
void StoreValue(lua_State* state, int index, AIVariable& element) {
    if (ReadScriptVariable(state, index, element)) return;
    if (GetScriptArgumentType(state, index) != kScriptArgumentHandle) element.SetObjectValue(nullptr);
}

// Exchanges two elements bitwise: what they own moves with them, nothing is copied or freed.
void SwapElements(AIVariable& first, AIVariable& second) {
    alignas(AIVariable) unsigned char bytes[sizeof(AIVariable)];
    std::memcpy(bytes, static_cast<const void*>(&first), sizeof(AIVariable));
    std::memcpy(static_cast<void*>(&first), static_cast<const void*>(&second), sizeof(AIVariable));
    std::memcpy(static_cast<void*>(&second), bytes, sizeof(AIVariable));
}

// The element at the index when it is below the count, else nil: one result either way (a nil element, or a
// reference to no live object, gives nil).
template <class Call>
int ReturnElementAt(Call& call, const AIVariableArray* table, uint32_t index) {
    if (table == nullptr || index >= table->GetCount()) return call.ReturnNil();
    return call.ReturnVariable((*table)[index]);
}

// table.isEmpty ( hTable ): true also for an invalid handle.
template <class Call>
int IsEmpty(Call& call) {
    const AIVariableArray* table = TableArgument(call);
    return call.ReturnBoolean(table == nullptr || table->IsEmpty());
}

// table.getSize ( hTable ): 0 for an invalid handle.
template <class Call>
int GetSize(Call& call) {
    const AIVariableArray* table = TableArgument(call);
    return call.ReturnNumber(table != nullptr ? static_cast<float>(table->GetCount()) : 0.0f);
}

// table.getAt ( hTable, nIndex ): nil outside 0 .. size - 1.
int GetAt(lua_State* state) {
    ScriptCall call(state);
    return ReturnElementAt(call, TableArgument(state), ReadUnsigned(state, 2));
}

// table.getLast ( hTable ), table.getFirst ( hTable ): nil for an empty table.
template <class Call>
int GetLast(Call& call) {
    const AIVariableArray* table = TableArgument(call);
    return ReturnElementAt(call, table, table != nullptr ? table->GetCount() - 1 : 0);
}

template <class Call>
int GetFirst(Call& call) {
    return ReturnElementAt(call, TableArgument(call), 0);
}

// table.setAt ( hTable, nIndex, vValue ): nothing outside 0 .. size - 1.
int SetAt(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    uint32_t index;
    if (table != nullptr && ReadScriptIndex(state, 2, table->GetCount(), index)) StoreValue(state, 3, (*table)[index]);
    return 0;
}

// table.empty ( hTable ): releases every element (the handles on what they held become invalid); the storage
// stays.
template <class Call>
int Empty(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table != nullptr) table->RemoveAll(false, true);
    return call.ReturnNothing();
}

// table.add ( hTable, vValue ): the element enters as nil first, so a copy of this very table holds it.
int Add(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    if (table == nullptr) return 0;
    const uint32_t index = table->AddEmpty(1);
    if (index != AIVariableArray::kInvalidIndex) StoreValue(state, 2, (*table)[index]);
    return 0;
}

// table.removeAt ( hTable, nIndex ), removeLast, removeFirst: the later elements move down.
int RemoveAt(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    if (table != nullptr) table->RemoveAt(ReadUnsigned(state, 2));
    return 0;
}

template <class Call>
int RemoveLast(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table != nullptr && !table->IsEmpty()) table->RemoveAt(table->GetCount() - 1);
    return call.ReturnNothing();
}

template <class Call>
int RemoveFirst(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table != nullptr) table->RemoveAt(0);
    return call.ReturnNothing();
}

// table.insertAt ( hTable, nIndex, vValue ): before the index; the size appends; past it nothing.
int InsertAt(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    if (table == nullptr) return 0;
    const uint32_t index = ReadUnsigned(state, 2);
    if (index > table->GetCount() || !table->InsertAt(index, AIVariable())) return 0;
    StoreValue(state, 3, (*table)[index]);
    return 0;
}

// Whether the element is an object reference that names no live object (what nil matches).
bool IsEmptyReference(const AIVariable& element) {
    return element.GetType() == kAIVariableTypeObject && element.GetObjectValue() == nullptr;
}

// table.contains ( hTable, vValue ): by the value's script type; nil (or a handle that is no object) matches a
// reference to no object, an object handle a reference to that object, a Lua table or function nothing.
int Contains(lua_State* state) {
    const AIVariableArray* table = TableArgument(state);
    bool isFound = false;
    if (table != nullptr) {
        const ScriptArgumentType type = lua_isnone(state, 2) ? kScriptArgumentNil : GetScriptArgumentType(state, 2);
        const Object* object = nullptr;
        if (type == kScriptArgumentHandle) {
            object = GetScriptHandleObject<Object>(state, 2, kAIHandleKindObject);
        }
        const float number = ReadScriptNumber(state, 2);
        size_t length = 0;
        const char* text = type == kScriptArgumentString ? lua_tolstring(state, 2, &length) : nullptr;
        const bool boolean = ReadScriptBoolean(state, 2);
        for (uint32_t i = 0; i < table->GetCount() && !isFound; ++i) {
            const AIVariable& element = (*table)[i];
            switch (type) {
                case kScriptArgumentNil:
                    isFound = IsEmptyReference(element);
                    break;
                case kScriptArgumentBoolean:
                    isFound = element.GetType() == kAIVariableTypeBoolean && element.GetBooleanValue() == boolean;
                    break;
                case kScriptArgumentNumber:
                    isFound = element.GetType() == kAIVariableTypeNumber && element.GetNumberValue() == number;
                    break;
                case kScriptArgumentString: {
                    const String& value = element.GetStringValue();
                    isFound = element.GetType() == kAIVariableTypeString && value.GetLength() == length &&
                              (length == 0 || std::memcmp(value.GetBuffer(), text, length) == 0);
                    break;
                }
                case kScriptArgumentHandle:
                    isFound = object != nullptr ? element.GetType() == kAIVariableTypeObject &&
                                                      element.GetObjectValue() == object
                                                : IsEmptyReference(element);
                    break;
                default:
                    break;
            }
        }
    }
    lua_pushboolean(state, isFound);
    return 1;
}

// table.shuffle ( hTable ): each position in turn exchanged with one drawn from the whole table (one draw of
// the engine's generator per position).
template <class Call>
int Shuffle(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnNothing();
    const uint32_t count = table->GetCount();
    const float range = static_cast<float>(count) - 0.000001f;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t j = static_cast<uint32_t>(RandomFloat() * range);
        if (j >= count) j = count - 1;  // the float product of a large count can round up to it
        if (j != i) SwapElements((*table)[i], (*table)[j]);
    }
    return call.ReturnNothing();
}

// table.reverse ( hTable ).
template <class Call>
int Reverse(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table == nullptr || table->GetCount() < 2) return call.ReturnNothing();
    for (uint32_t i = 0, j = table->GetCount() - 1; i < j; ++i, --j) SwapElements((*table)[i], (*table)[j]);
    return call.ReturnNothing();
}

// table.swap ( hTable, nIndex0, nIndex1 ): both below the size and different, else nothing.
int Swap(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    uint32_t first;
    uint32_t second;
    if (table == nullptr || !ReadScriptIndex(state, 2, table->GetCount(), first) ||
        !ReadScriptIndex(state, 3, table->GetCount(), second) || first == second) {
        return 0;
    }
    SwapElements((*table)[first], (*table)[second]);
    return 0;
}

// table.reserve ( hTable, nCount ): room for nCount more elements (the sum taken unsigned 32-bit); false for an
// invalid handle and for storage that cannot be had, a byte size past 32 bits included.
int Reserve(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    bool isReserved = false;
    if (table != nullptr) {
        const uint32_t wanted = table->GetCount() + ReadUnsigned(state, 2);
        isReserved = table->GetCapacity() >= wanted || table->Grow(wanted - table->GetCapacity());
    }
    lua_pushboolean(state, isReserved);
    return 1;
}

// table.getRangeAt ( hTable, nIndex, nCount ): the elements from nIndex, nCount of them at most (the end taken
// unsigned 32-bit, so -1 reaches the end), as that many results; none when the range is empty or the Lua
// stack cannot make room for all of them.
int GetRangeAt(lua_State* state) {
    const AIVariableArray* table = TableArgument(state);
    if (table == nullptr) return 0;
    const uint32_t start = ReadUnsigned(state, 2);
    const uint32_t count = ReadUnsigned(state, 3);
    uint32_t end = start + count;
    if (end > table->GetCount()) end = table->GetCount();
    if (count == 0 || start >= end) return 0;
    const uint32_t pushed = end - start;
    if (pushed > static_cast<uint32_t>(INT32_MAX) || !lua_checkstack(state, static_cast<int>(pushed))) return 0;
    for (uint32_t i = start; i < end; ++i) PushScriptVariable(state, (*table)[i]);
    return static_cast<int>(pushed);
}

// table.setRangeAt ( hTable, nIndex, ... ): the values into the elements from nIndex on, each as setAt stores
// it; values past the last element are ignored (the table never grows).
int SetRangeAt(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    uint32_t index;
    if (table == nullptr || !ReadScriptIndex(state, 2, table->GetCount(), index)) return 0;
    const int last = lua_gettop(state);
    for (int position = 3; position <= last && index < table->GetCount(); ++position, ++index) {
        StoreValue(state, position, (*table)[index]);
    }
    return 0;
}

// table.newInstance ( ): a new empty table owned by the handle table (freed when the outermost AI call ends);
// nil when memory or the handle table is exhausted.
template <class Call>
int NewInstance(Call& call) {
    return DataPackage::ReturnNewInstance<AIVariableArray>(call, kAIHandleKindTable);
}

// table.copy ( hTable, hTableToCopy ): the first table becomes a deep copy of the second; nothing unless both
// handles are valid. A table copied onto itself stays as it is.
int Copy(lua_State* state) {
    AIVariableArray* table = TableArgument(state);
    const AIVariableArray* source = GetScriptHandleObject<AIVariableArray>(state, 2, kAIHandleKindTable);
    if (table == nullptr || source == nullptr || table == source) return 0;
    // Copied apart first: the source may be nested in the table that the copy empties. The copy has exactly
    // the source's count of slots.
    AIVariableArray copy;
    copy.Copy(*source);
    const uint32_t count = copy.GetCount();
    if (table->GetCapacity() < count) {
        table->Clear();
        table->Swap(copy);
        return 0;
    }
    // The table keeps its storage: the copied elements move in bitwise, with what they own.
    table->RemoveAll(false, true);
    if (count > 0) {
        table->AddEmpty(count, false);
        std::memcpy(static_cast<void*>(table->GetItems()), static_cast<const void*>(copy.GetItems()),
                    count * sizeof(AIVariable));
    }
    copy.RemoveAll(true, false);
    return 0;
}

template <int (*Body)(ScriptCall&)>
constexpr lua_CFunction Shared = GuardedScriptFunction<ScriptEntry<Body>>;
template <int (*Body)(NativeCall&)>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;

const ScriptAPIFunction kFunctions[] = {
    {"isEmpty", Shared<IsEmpty<ScriptCall>>, "bYes", "hTable", "", 0},
    {"getSize", Shared<GetSize<ScriptCall>>, "nSize", "hTable", "", 0},
    {"getAt", GuardedScriptFunction<GetAt>, "vElement", "hTable, nIndex", "", 0},
    {"getLast", Shared<GetLast<ScriptCall>>, "vElement", "hTable", "", 0},
    {"getFirst", Shared<GetFirst<ScriptCall>>, "vElement", "hTable", "", 0},
    {"setAt", GuardedScriptFunction<SetAt>, "", "hTable, nIndex, vValue", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "hTable", "", 0},
    {"add", GuardedScriptFunction<Add>, "", "hTable, vValue", "", 0},
    {"removeAt", GuardedScriptFunction<RemoveAt>, "", "hTable, nIndex", "", 0},
    {"removeLast", Shared<RemoveLast<ScriptCall>>, "", "hTable", "", 0},
    {"removeFirst", Shared<RemoveFirst<ScriptCall>>, "", "hTable", "", 0},
    {"insertAt", GuardedScriptFunction<InsertAt>, "", "hTable, nIndex, vValue", "", 0},
    {"contains", GuardedScriptFunction<Contains>, "bYes", "hTable, vValue", "", 0},
    {"shuffle", Shared<Shuffle<ScriptCall>>, "", "hTable", "", 0},
    {"reverse", Shared<Reverse<ScriptCall>>, "", "hTable", "", 0},
    {"swap", GuardedScriptFunction<Swap>, "", "hTable, nIndex0, nIndex1", "", 0},
    {"reserve", GuardedScriptFunction<Reserve>, "bOK", "hTable, nCount", "", 0},
    {"getRangeAt", GuardedScriptFunction<GetRangeAt>, "...", "hTable, nIndex, nCount", "", 0},
    {"setRangeAt", GuardedScriptFunction<SetRangeAt>, "", "hTable, nIndex, ...", "", 0},
    {"newInstance", Shared<NewInstance<ScriptCall>>, "hTable", "", "", 0},
    {"copy", GuardedScriptFunction<Copy>, "", "hTable, hTableToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kNatives[] = {
    {1453, Native<GetSize<NativeCall>>},
    {1454, Native<IsEmpty<NativeCall>>},
    {1456, Native<GetLast<NativeCall>>},
    {1457, Native<GetFirst<NativeCall>>},
    {1459, Native<Empty<NativeCall>>},
    {1462, Native<RemoveLast<NativeCall>>},
    {1463, Native<RemoveFirst<NativeCall>>},
    {1466, Native<Shuffle<NativeCall>>},
    {1467, Native<Reverse<NativeCall>>},
    {1472, Native<NewInstance<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Table::AIScriptAPI_Table() : StaticScriptAPIPackage("table", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_Table& AIScriptAPI_Table::GetInstance() {
    static AIScriptAPI_Table instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
