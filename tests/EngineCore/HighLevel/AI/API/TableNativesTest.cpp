// The table and hashtable natives seen from a plug-in: called by slot through the probe plug-in's table on
// tables held by engine values, compared with their script functions on the same arguments, and the handles
// they hand out on nested tables, which read as bad once their table is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "DataNativesFixture.h"

namespace {

using namespace DataNativeTestSupport;

enum TableSlot : uint32_t {
    kGetSize = 1453, kIsEmpty = 1454, kGetLast = 1456, kGetFirst = 1457, kEmpty = 1459, kRemoveLast = 1462,
    kRemoveFirst = 1463, kShuffle = 1466, kReverse = 1467, kNewInstance = 1472,
};
enum HashTableSlot : uint32_t {
    kHashIsEmpty = 312, kHashGetSize = 313, kHashGetKeyAt = 317, kHashEmpty = 319, kHashNewInstance = 323,
    kHashCopy = 324,
};
const char* const kTableFunctions[] = {"getSize", "isEmpty", "", "getLast", "getFirst"};

class TableNatives : public DataNatives {
protected:
    // A table of numbers.
    static AIVariableArray* Fill(AIVariable& holder, const std::vector<float>& numbers) {
        holder.SetType(kAIVariableTypeTable);
        AIVariableArray* table = holder.GetTableValue();
        for (float number : numbers) (*table)[table->AddEmpty(1)].SetNumberValue(number);
        return table;
    }
    static std::vector<float> Numbers(const AIVariableArray& table) {
        std::vector<float> numbers;
        for (uint32_t i = 0; i < table.GetCount(); ++i) numbers.push_back(table[i].GetNumberValue());
        return numbers;
    }
    Q3VX::AIVariable T(AIVariableArray* table) { return H(kAIHandleKindTable, table); }
    Q3VX::AIVariable Stale() { return HandleValue(engine->GetHandleCount() + 1000); }
};

// The sizes and ends of bad handles and of tables holding each kind of element, native and script alike.
TEST_F(TableNatives, SizesAndEndsOfBadHandlesAndOfEachElementKind) {
    struct EndCase {
        const char* name;
        std::function<void(AIVariableArray&)> fill;  // null: the handle argument is bad
        Q3VX::AIVariable bad;
        uint32_t slot;
        const char* expected;
    };
    const auto add = [](AIVariableArray& table) -> AIVariable& { return table[table.AddEmpty(1)]; };
    const std::function<void(AIVariableArray&)> nils = [&](AIVariableArray& table) {
        add(table);
        add(table).SetNumberValue(1);
        add(table);
    };
    const EndCase cases[] = {
        {"size of a number", nullptr, N(3), kGetSize, "0"},
        {"emptiness of a number", nullptr, N(3), kIsEmpty, "true"},
        {"emptiness of nil", nullptr, kNil, kIsEmpty, "true"},
        {"emptiness of a stale handle", nullptr, Stale(), kIsEmpty, "true"},
        {"size of a stale handle", nullptr, Stale(), kGetSize, "0"},
        {"first of a stale handle", nullptr, Stale(), kGetFirst, "nil"},
        {"last of nil", nullptr, kNil, kGetLast, "nil"},
        {"first of an empty table", [](AIVariableArray&) {}, kNil, kGetFirst, "nil"},
        {"last of an empty table", [](AIVariableArray&) {}, kNil, kGetLast, "nil"},
        {"first nil element", nils, kNil, kGetFirst, "nil"},
        {"last nil element", nils, kNil, kGetLast, "nil"},
        {"size with nil elements", nils, kNil, kGetSize, "3"},
        {"empty text", [&](AIVariableArray& t) { add(t).SetStringValue(String("")); }, kNil, kGetFirst, "''"},
        {"text", [&](AIVariableArray& t) { add(t).SetStringValue(String("x")); }, kNil, kGetLast, "'x'"},
        {"boolean", [&](AIVariableArray& t) { add(t).SetBooleanValue(true); }, kNil, kGetLast, "true"},
        {"reference to no object", [&](AIVariableArray& t) { add(t).SetObjectReference(0, 987654); }, kNil,
         kGetFirst, "nil"},
        {"live object", [&](AIVariableArray& t) { add(t).SetObjectValue(object); }, kNil, kGetFirst, "h"},
        {"nested table", [&](AIVariableArray& t) { add(t).SetType(kAIVariableTypeTable); }, kNil, kGetLast, "h"},
        {"hash table", [&](AIVariableArray& t) { add(t).SetType(kAIVariableTypeHashTable); }, kNil, kGetLast,
         "h"},
        {"document", [&](AIVariableArray& t) { add(t).SetType(kAIVariableTypeXML); }, kNil, kGetFirst, "h"},
    };
    for (const EndCase& test : cases) {
        SCOPED_TRACE(test.name);
        AIVariable holder;
        Q3VX::AIVariable argument = test.bad;
        if (test.fill) {
            holder.SetType(kAIVariableTypeTable);
            test.fill(*holder.GetTableValue());
            argument = T(holder.GetTableValue());
        }
        EXPECT_EQ(Native(test.slot, {argument}), test.expected);
        EXPECT_EQ(Script(AIScriptAPI_Table::GetInstance(), kTableFunctions[test.slot - kGetSize], {argument}),
                  test.expected);
    }
}

// A nested table's handle edits the nested table in place.
TEST_F(TableNatives, ANestedTablesHandleEditsIt) {
    AIVariable holder;
    AIVariableArray* table = Fill(holder, {});
    AIVariable& nested = (*table)[table->AddEmpty(1)];
    Fill(nested, {1, 2, 3});
    AIVariableArray* inner = static_cast<AIVariableArray*>(NativeHandle(kGetFirst, {T(table)}));
    ASSERT_EQ(inner, nested.GetTableValue());
    EXPECT_EQ(Native(kGetSize, {T(inner)}), "3");
    Native(kReverse, {T(inner)});
    Native(kRemoveLast, {T(inner)});
    EXPECT_EQ(Numbers(*nested.GetTableValue()), (std::vector<float>{3, 2}));
}

TEST_F(TableNatives, ReverseShuffleAndRemovals) {
    AIVariable holder;
    AIVariableArray* table = Fill(holder, {1, 2, 3, 4, 5});
    Native(kReverse, {T(table)});
    EXPECT_EQ(Numbers(*table), (std::vector<float>{5, 4, 3, 2, 1}));
    AIVariable pair;
    AIVariableArray* two = Fill(pair, {1, 2});
    Native(kReverse, {T(two)});
    EXPECT_EQ(Numbers(*two), (std::vector<float>{2, 1}));

    // The same seed gives the same order, through the native and through the script function; every element
    // stays.
    std::vector<float> orders[2];
    for (std::vector<float>& order : orders) {
        AIVariable shuffled;
        AIVariableArray* numbers = Fill(shuffled, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        SetRandomSeed(11);
        if (&order == &orders[0]) {
            Native(kShuffle, {T(numbers)});
        } else {
            Script(AIScriptAPI_Table::GetInstance(), "shuffle", {T(numbers)});
        }
        order = Numbers(*numbers);
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_NE(orders[0], (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::vector<float> sorted = orders[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Removing the one element keeps the storage; removals of an empty table do nothing.
    AIVariable single;
    AIVariableArray* one = Fill(single, {7});
    const uint32_t capacity = one->GetCapacity();
    Native(kRemoveFirst, {T(one)});
    EXPECT_EQ(one->GetCount(), 0u);
    EXPECT_EQ(one->GetCapacity(), capacity);
    Native(kRemoveFirst, {T(one)});
    Native(kRemoveLast, {T(one)});
    EXPECT_EQ(one->GetCount(), 0u);
    Fill(single, {1, 2, 3});
    Native(kRemoveFirst, {T(one)});
    EXPECT_EQ(Numbers(*one), (std::vector<float>{2, 3}));
}

// The handles on nested tables that empty, removeFirst and removeLast release read as bad afterwards (under
// AddressSanitizer a use of the freed table would stop the test).
TEST_F(TableNatives, HandlesOnReleasedElementsReadAsBad) {
    for (const uint32_t slot : {kEmpty, kRemoveFirst, kRemoveLast}) {
        SCOPED_TRACE(slot);
        AIVariable holder;
        AIVariableArray* table = Fill(holder, {});
        Fill((*table)[table->AddEmpty(1)], {1, 2});
        Q3VX::AIVariable results[1];
        ASSERT_EQ(CallSlot(kGetFirst, {T(table)}, results), 1);
        const Q3VX::AIVariable nested = results[0];
        ASSERT_EQ(nested.GetType(), Q3VX::AIVariable::kTypeHandle);
        EXPECT_EQ(Native(kGetSize, {nested}), "2");
        Native(slot, {T(table)});
        EXPECT_EQ(table->GetCount(), 0u);
        EXPECT_EQ(engine->GetHandleObject(nested.GetHandleValue()), nullptr);
        EXPECT_EQ(Native(kGetSize, {nested}), "0");
        EXPECT_EQ(Native(kIsEmpty, {nested}), "true");
    }
}

// newInstance tables of both kinds are owned by the handle table and go with it at the end of the outermost AI
// call (AddressSanitizer reports a leak otherwise).
TEST_F(TableNatives, NewInstancesLiveUntilTheOutermostCallEnds) {
    void* table = NativeHandle(kNewInstance, {});
    void* hashTable = NativeHandle(kHashNewInstance, {});
    ASSERT_NE(table, nullptr);
    ASSERT_NE(hashTable, nullptr);
    const uint32_t tableHandle = engine->GetHandleCount() - 1;
    EXPECT_EQ(Native(kGetSize, {HandleValue(tableHandle)}), "0");
    EXPECT_EQ(Native(kHashIsEmpty, {HandleValue(tableHandle + 1)}), "true");
    EXPECT_EQ(Native(kHashGetSize, {HandleValue(tableHandle + 1)}), "0");
    EndCall();
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    BeginCall();
}

using HashTableNatives = TableNatives;

TEST_F(HashTableNatives, KeysListByLengthThenBytes) {
    AIVariable holder;
    holder.SetType(kAIVariableTypeHashTable);
    AIVariableHashTable* table = holder.GetHashTableValue();
    uint32_t index;
    for (const char* key : {"b", "aa", "a"}) {
        ASSERT_TRUE(table->InsertEmpty(WrappedString(key), index));
        table->GetValueAt(index).SetNumberValue(1);
    }
    const Q3VX::AIVariable handle = H(kAIHandleKindHashTable, table);
    struct KeyCase {
        Q3VX::AIVariable argument;
        uint32_t slot;
        std::vector<Q3VX::AIVariable> more;
        const char* function;
        const char* expected;
    };
    const KeyCase cases[] = {
        {handle, kHashGetKeyAt, {N(0)}, "getKeyAt", "'a'"},
        {handle, kHashGetKeyAt, {N(1.9f)}, "getKeyAt", "'b'"},
        {handle, kHashGetKeyAt, {S("2")}, "getKeyAt", "'aa'"},
        {handle, kHashGetKeyAt, {N(3)}, "getKeyAt", "''"},
        {handle, kHashGetKeyAt, {N(-1)}, "getKeyAt", "''"},
        {N(1), kHashGetKeyAt, {N(0)}, "getKeyAt", "''"},
        {handle, kHashGetSize, {}, "getSize", "3"},
        {handle, kHashIsEmpty, {}, "isEmpty", "false"},
        {Stale(), kHashIsEmpty, {}, "isEmpty", "true"},
        {Stale(), kHashGetSize, {}, "getSize", "0"},
    };
    for (const KeyCase& test : cases) {
        SCOPED_TRACE(std::string(test.function) + " " + test.expected);
        Arguments arguments = {test.argument};
        arguments.insert(arguments.end(), test.more.begin(), test.more.end());
        EXPECT_EQ(Native(test.slot, arguments), test.expected);
        EXPECT_EQ(Script(AIScriptAPI_HashTable::GetInstance(), test.function, arguments), test.expected);
    }
}

TEST_F(HashTableNatives, CopyAndEmpty) {
    AIVariable holders[2];
    AIVariableHashTable* tables[2];
    uint32_t index;
    for (int i = 0; i < 2; ++i) {
        holders[i].SetType(kAIVariableTypeHashTable);
        tables[i] = holders[i].GetHashTableValue();
    }
    ASSERT_TRUE(tables[0]->InsertEmpty(WrappedString("k"), index));
    tables[0]->GetValueAt(index).SetStringValue(String("v"));
    ASSERT_TRUE(tables[0]->InsertEmpty(WrappedString("nested"), index));
    tables[0]->GetValueAt(index).SetType(kAIVariableTypeTable);
    ASSERT_TRUE(tables[1]->InsertEmpty(WrappedString("old"), index));
    const Q3VX::AIVariable source = H(kAIHandleKindHashTable, tables[0]);
    const Q3VX::AIVariable target = H(kAIHandleKindHashTable, tables[1]);

    // Into itself: unchanged.
    Native(kHashCopy, {source, source});
    EXPECT_EQ(Native(kHashGetSize, {source}), "2");
    // A bad source or target changes nothing.
    Native(kHashCopy, {target, N(1)});
    Native(kHashCopy, {N(1), source});
    EXPECT_EQ(Native(kHashGetKeyAt, {target, N(0)}), "'old'");
    Native(kHashCopy, {target, source});
    EXPECT_EQ(Native(kHashGetSize, {target}), "2");
    EXPECT_EQ(Native(kHashGetKeyAt, {target, N(0)}), "'k'");
    EXPECT_TRUE(tables[1]->Find(WrappedString("k"), index));
    EXPECT_STREQ(tables[1]->GetValueAt(index).GetStringValue().GetBuffer(), "v");
    EXPECT_TRUE(tables[1]->Find(WrappedString("nested"), index));
    EXPECT_NE(tables[1]->GetValueAt(index).GetTableValue(), tables[0]->GetValueAt(index).GetTableValue());

    Native(kHashEmpty, {source});
    EXPECT_EQ(Native(kHashIsEmpty, {source}), "true");
    EXPECT_EQ(Native(kHashGetSize, {target}), "2");
}

}  // namespace
