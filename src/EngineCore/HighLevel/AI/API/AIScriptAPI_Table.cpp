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
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The table of the handle at the position, or null.
template <class Call>
AIVariableArray* TableArgument(const Call& call, int index = 1) {
    return call.template HandleObject<AIVariableArray>(index, kAIHandleKindTable);
}

// A number argument truncated toward zero and taken unsigned, so that a negative index lies past every end.
template <class Call>
uint32_t UnsignedArgument(const Call& call, int index) {
    return static_cast<uint32_t>(call.Integer(index));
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
template <class Call>
int GetAt(Call& call) {
    return ReturnElementAt(call, TableArgument(call), UnsignedArgument(call, 2));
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

// table.setAt ( hTable, nIndex, vValue ): nothing outside 0 .. size - 1 (the table does not grow).
template <class Call>
int SetAt(Call& call) {
    AIVariableArray* table = TableArgument(call);
    uint32_t index;
    if (table != nullptr && call.Index(2, table->GetCount(), index)) {
        StoreValueArgument(call.Arguments(), 3, (*table)[index]);
    }
    return call.ReturnNothing();
}

// table.empty ( hTable ): releases every element (the handles on what they held become invalid); the storage
// stays.
template <class Call>
int Empty(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table != nullptr) table->RemoveAll(false, true);
    return call.ReturnNothing();
}

// table.add ( hTable, vValue ): the element enters as nil first, so a copy of this very table holds it; a
// table that cannot grow stays as it was.
template <class Call>
int Add(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnNothing();
    const uint32_t index = table->AddEmpty(1);
    if (index != AIVariableArray::kInvalidIndex) StoreValueArgument(call.Arguments(), 2, (*table)[index]);
    return call.ReturnNothing();
}

// table.removeAt ( hTable, nIndex ), removeLast, removeFirst: the later elements move down; the handles on what
// the element held read as bad from then on.
template <class Call>
int RemoveAt(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table != nullptr) table->RemoveAt(UnsignedArgument(call, 2));
    return call.ReturnNothing();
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

// Puts a nil element before the index (the count appends); false, changing nothing, when the table cannot grow.
// The later elements move up bitwise, with what they own.
bool InsertNil(AIVariableArray& table, uint32_t index) {
    if (table.AddEmpty(1) == AIVariableArray::kInvalidIndex) return false;
    const uint32_t last = table.GetCount() - 1;
    if (index < last) {
        AIVariable* items = table.GetItems();
        // The slot at the end holds the nil just made, which owns nothing: the move may overwrite it.
        std::memmove(static_cast<void*>(items + index + 1), static_cast<const void*>(items + index),
                     (last - index) * sizeof(AIVariable));
        new (static_cast<void*>(items + index)) AIVariable();
    }
    return true;
}

// table.insertAt ( hTable, nIndex, vValue ): before the index; the size appends; past it, or when the table
// cannot grow, nothing.
template <class Call>
int InsertAt(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnNothing();
    const uint32_t index = UnsignedArgument(call, 2);
    if (index > table->GetCount() || !InsertNil(*table, index)) return call.ReturnNothing();
    StoreValueArgument(call.Arguments(), 3, (*table)[index]);
    return call.ReturnNothing();
}

// Whether the element is an object reference that names no live object (what nil matches).
bool IsEmptyReference(const AIVariable& element) {
    return element.GetType() == kAIVariableTypeObject && element.GetObjectValue() == nullptr;
}

// Whether any element passes the test.
template <typename Test>
bool AnyElement(const AIVariableArray& table, const Test& test) {
    for (const AIVariable& element : table) {
        if (test(element)) return true;
    }
    return false;
}

// The same for a test without branches of its own, four elements to a branch.
template <typename Test>
bool AnyElementByFours(const AIVariableArray& table, const Test& test) {
    const AIVariable* elements = table.GetItems();
    const uint32_t count = table.GetCount();
    uint32_t i = 0;
    for (; count - i >= 4; i += 4) {
        // Four tests joined without branches between them: one branch per four elements.
        if (static_cast<int>(test(elements[i])) | static_cast<int>(test(elements[i + 1])) |
            static_cast<int>(test(elements[i + 2])) | static_cast<int>(test(elements[i + 3]))) {
            return true;
        }
    }
    for (; i < count; ++i) {
        if (test(elements[i])) return true;
    }
    return false;
}

// Whether an element is a number equal to the value. A value other than zero and NaN equals exactly the
// numbers of the same bits, so the elements' words are compared four to a branch and the types only where the
// bits match; zero (equal to -0) and NaN are compared as numbers.
bool ContainsNumber(const AIVariableArray& table, float number) {
    if (number == 0.0f || number != number) {
        return AnyElementByFours(table, [number](const AIVariable& element) { return element.IsNumberEqualTo(number); });
    }
    uint32_t bits;
    std::memcpy(&bits, &number, sizeof(bits));
    const AIVariable* elements = table.GetItems();
    const uint32_t count = table.GetCount();
    uint32_t i = 0;
    for (; count - i >= 4; i += 4) {
        if ((elements[i].GetValueWord() == bits) | (elements[i + 1].GetValueWord() == bits) |
            (elements[i + 2].GetValueWord() == bits) | (elements[i + 3].GetValueWord() == bits)) {
            break;
        }
    }
    for (; i < count; ++i) {
        if (elements[i].GetValueWord() == bits && elements[i].GetType() == kAIVariableTypeNumber) return true;
    }
    return false;
}

// table.contains ( hTable, vValue ): by the value's type; nil (or a handle that is no object) matches a
// reference to no object, an object handle a reference to that object, a number an equal number, a string the
// same bytes, a boolean the same boolean; anything else matches nothing.
template <class Call>
int Contains(Call& call) {
    const AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnBoolean(false);
    switch (call.Type(2)) {
        case kScriptArgumentNil:
            return call.ReturnBoolean(AnyElement(*table, IsEmptyReference));
        // Numbers and booleans are tested without a branch per element (& rather than &&, four elements to a
        // branch): tables that mix types would mispredict one at every change of type.
        case kScriptArgumentBoolean: {
            const bool boolean = call.Boolean(2);
            return call.ReturnBoolean(AnyElementByFours(*table, [boolean](const AIVariable& element) {
                return element.IsBooleanEqualTo(boolean);
            }));
        }
        case kScriptArgumentNumber: {
            return call.ReturnBoolean(ContainsNumber(*table, call.Number(2)));
        }
        case kScriptArgumentString: {
            size_t length = 0;
            const char* text = call.TextBytes(2, length);
            return call.ReturnBoolean(AnyElement(*table, [text, length](const AIVariable& element) {
                const String& value = element.GetStringValue();
                return element.GetType() == kAIVariableTypeString && value.GetLength() == length &&
                       (length == 0 || std::memcmp(value.GetBuffer(), text, length) == 0);
            }));
        }
        case kScriptArgumentHandle: {
            const Object* object = call.GetObject(2);
            if (object == nullptr) return call.ReturnBoolean(AnyElement(*table, IsEmptyReference));
            return call.ReturnBoolean(AnyElement(*table, [object](const AIVariable& element) {
                return element.GetType() == kAIVariableTypeObject && element.GetObjectValue() == object;
            }));
        }
        default:
            return call.ReturnBoolean(false);
    }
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
template <class Call>
int Swap(Call& call) {
    AIVariableArray* table = TableArgument(call);
    uint32_t first;
    uint32_t second;
    if (table != nullptr && call.Index(2, table->GetCount(), first) && call.Index(3, table->GetCount(), second) &&
        first != second) {
        SwapElements((*table)[first], (*table)[second]);
    }
    return call.ReturnNothing();
}

// table.reserve ( hTable, nCount ): room for nCount more elements: the size plus the low 32 bits of nCount,
// added as unsigned 32-bit integers (so a negative count no larger than the size asks for less than the size
// and changes nothing), the storage grown to exactly that when it is smaller. False for an invalid handle and
// for storage that cannot be had (a byte size past 32 bits included).
template <class Call>
int Reserve(Call& call) {
    AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnBoolean(false);
    const uint32_t wanted = table->GetCount() + static_cast<uint32_t>(call.Integer(2));
    return call.ReturnBoolean(table->GetCapacity() >= wanted || table->Grow(wanted - table->GetCapacity()));
}

// table.getRangeAt ( hTable, nIndex, nCount ): the elements from nIndex on, nCount of them at most and none
// past the end (the end is nIndex + nCount taken unsigned 32-bit), as that many results; none when the range is
// empty or (for a script) the Lua stack cannot make room for all of them. A plug-in's count of 0 or less gives
// none, so that its result array never takes more than it asked for.
template <class Call>
int GetRangeAt(Call& call) {
    const AIVariableArray* table = TableArgument(call);
    if (table == nullptr) return call.ReturnNothing();
    const uint32_t start = UnsignedArgument(call, 2);
    const uint32_t count = call.RangeCount(3);
    uint32_t end = start + count;
    if (end > table->GetCount()) end = table->GetCount();
    if (count == 0 || start >= end || !call.HasRoomForResults(end - start)) return call.ReturnNothing();
    for (uint32_t i = start; i < end; ++i) call.ReturnVariable((*table)[i]);
    return static_cast<int>(end - start);
}

// table.setRangeAt ( hTable, nIndex, ... ): the values into the elements from nIndex on, each as setAt stores
// it; values past the last element are ignored (the table never grows).
template <class Call>
int SetRangeAt(Call& call) {
    AIVariableArray* table = TableArgument(call);
    uint32_t index;
    if (table == nullptr || !call.Index(2, table->GetCount(), index)) return call.ReturnNothing();
    const auto& arguments = call.Arguments();
    const uint32_t last = arguments.GetCount();
    for (uint32_t position = 3; position <= last && index < table->GetCount(); ++position, ++index) {
        StoreValueArgument(arguments, position, (*table)[index]);
    }
    return call.ReturnNothing();
}

// table.newInstance ( ): a new empty table owned by the handle table (freed when the outermost AI call ends);
// nil when memory or the handle table is exhausted.
template <class Call>
int NewInstance(Call& call) {
    return DataPackage::ReturnNewInstance<AIVariableArray>(call, kAIHandleKindTable);
}

// table.copy ( hTable, hTableToCopy ): the first table becomes a deep copy of the second; nothing unless both
// handles are valid. A table copied onto itself stays as it is, and so does a table when the copy cannot be
// made whole (no memory); one too large to copy (AIVariable::kMaxCopiedEntries) leaves the first table empty.
// The handles on what the first table's elements held read as bad afterwards.
template <class Call>
int Copy(Call& call) {
    AIVariableArray* table = TableArgument(call);
    const AIVariableArray* source = TableArgument(call, 2);
    if (table == nullptr || source == nullptr || table == source) return call.ReturnNothing();
    // Copied apart first: the source may be nested in the table that the copy empties. The copy has exactly
    // the source's count of slots.
    AIVariableArray copy;
    if (!AIVariable::IsTooLargeToCopy(*source)) {
        copy.Copy(*source);
        if (copy.GetCount() != source->GetCount()) return call.ReturnNothing();
    }
    const uint32_t count = copy.GetCount();
    if (table->GetCapacity() < count) {
        table->Clear();
        table->Swap(copy);
        return call.ReturnNothing();
    }
    // The table keeps its storage: the copied elements move in bitwise, with what they own.
    table->RemoveAll(false, true);
    if (count > 0) {
        table->AddEmpty(count, false);
        std::memcpy(static_cast<void*>(table->GetItems()), static_cast<const void*>(copy.GetItems()),
                    count * sizeof(AIVariable));
    }
    copy.RemoveAll(true, false);
    return call.ReturnNothing();
}

const ScriptAPIFunction kTableFunctions[] = {
    {"isEmpty", Shared<IsEmpty<ScriptCall>>, "bYes", "hTable", "", 0},
    {"getSize", Shared<GetSize<ScriptCall>>, "nSize", "hTable", "", 0},
    {"getAt", Shared<GetAt<ScriptCall>>, "vElement", "hTable, nIndex", "", 0},
    {"getLast", Shared<GetLast<ScriptCall>>, "vElement", "hTable", "", 0},
    {"getFirst", Shared<GetFirst<ScriptCall>>, "vElement", "hTable", "", 0},
    {"setAt", Shared<SetAt<ScriptCall>>, "", "hTable, nIndex, vValue", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "hTable", "", 0},
    {"add", Shared<Add<ScriptCall>>, "", "hTable, vValue", "", 0},
    {"removeAt", Shared<RemoveAt<ScriptCall>>, "", "hTable, nIndex", "", 0},
    {"removeLast", Shared<RemoveLast<ScriptCall>>, "", "hTable", "", 0},
    {"removeFirst", Shared<RemoveFirst<ScriptCall>>, "", "hTable", "", 0},
    {"insertAt", Shared<InsertAt<ScriptCall>>, "", "hTable, nIndex, vValue", "", 0},
    {"contains", Shared<Contains<ScriptCall>>, "bYes", "hTable, vValue", "", 0},
    {"shuffle", Shared<Shuffle<ScriptCall>>, "", "hTable", "", 0},
    {"reverse", Shared<Reverse<ScriptCall>>, "", "hTable", "", 0},
    {"swap", Shared<Swap<ScriptCall>>, "", "hTable, nIndex0, nIndex1", "", 0},
    {"reserve", Shared<Reserve<ScriptCall>>, "bOK", "hTable, nCount", "", 0},
    {"getRangeAt", Shared<GetRangeAt<ScriptCall>>, "...", "hTable, nIndex, nCount", "", 0},
    {"setRangeAt", Shared<SetRangeAt<ScriptCall>>, "", "hTable, nIndex, ...", "", 0},
    {"newInstance", Shared<NewInstance<ScriptCall>>, "hTable", "", "", 0},
    {"copy", Shared<Copy<ScriptCall>>, "", "hTable, hTableToCopy", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPINative kTableNatives[] = {
    {AISlot::kTableGetSize, Native<GetSize<NativeCall>>},
    {AISlot::kTableIsEmpty, Native<IsEmpty<NativeCall>>},
    {AISlot::kTableGetAt, Native<GetAt<NativeCall>>},
    {AISlot::kTableGetLast, Native<GetLast<NativeCall>>},
    {AISlot::kTableGetFirst, Native<GetFirst<NativeCall>>},
    {AISlot::kTableSetAt, Native<SetAt<NativeCall>>},
    {AISlot::kTableEmpty, Native<Empty<NativeCall>>},
    {AISlot::kTableAdd, Native<Add<NativeCall>>},
    {AISlot::kTableRemoveAt, Native<RemoveAt<NativeCall>>},
    {AISlot::kTableRemoveLast, Native<RemoveLast<NativeCall>>},
    {AISlot::kTableRemoveFirst, Native<RemoveFirst<NativeCall>>},
    {AISlot::kTableInsertAt, Native<InsertAt<NativeCall>>},
    {AISlot::kTableContains, Native<Contains<NativeCall>>},
    {AISlot::kTableShuffle, Native<Shuffle<NativeCall>>},
    {AISlot::kTableReverse, Native<Reverse<NativeCall>>},
    {AISlot::kTableSwap, Native<Swap<NativeCall>>},
    {AISlot::kTableReserve, Native<Reserve<NativeCall>>},
    {AISlot::kTableGetRangeAt, Native<GetRangeAt<NativeCall>>},
    {AISlot::kTableSetRangeAt, Native<SetRangeAt<NativeCall>>},
    {AISlot::kTableNewInstance, Native<NewInstance<NativeCall>>},
    {AISlot::kTableCopy, Native<Copy<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Table::AIScriptAPI_Table()
    : StaticScriptAPIPackage("table", kTableFunctions, kScriptAPINoConstants, kTableNatives) {}

AIScriptAPI_Table& AIScriptAPI_Table::GetInstance() {
    static AIScriptAPI_Table instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
