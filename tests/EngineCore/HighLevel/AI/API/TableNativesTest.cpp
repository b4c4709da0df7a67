// The table and hashtable natives seen from a plug-in: called by slot through the probe plug-in's table on
// tables held by engine values, compared with their script functions on the same arguments, and the handles
// they hand out on nested tables, which read as bad once their table or element is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "DataNativesFixture.h"

namespace TableNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

// The values are the slot numbers in the probe plug-in's table that the calls below go through, so
// a changed number would call another native. kGetSize to kGetFirst must also stay consecutive,
// since kTableFunctions is indexed by the distance from kGetSize.
enum TableSlot : uint32_t {
    kGetSize = 1453, kIsEmpty = 1454, kGetAt = 1455, kGetLast = 1456, kGetFirst = 1457, kSetAt = 1458, kEmpty = 1459,
    kAdd = 1460, kRemoveAt = 1461, kRemoveLast = 1462, kRemoveFirst = 1463, kInsertAt = 1464, kContains = 1465,
    kShuffle = 1466, kReverse = 1467, kSwap = 1468, kReserve = 1469, kGetRangeAt = 1470, kSetRangeAt = 1471,
    kNewInstance = 1472, kCopy = 1473,
};
// The hash table natives have a range of slots of their own. Several names exist on both kinds of
// table, so passing kGetAt where kHashGetAt is meant still compiles: both enumerators become a
// plain uint32_t.
enum HashTableSlot : uint32_t {
    kHashIsEmpty = 312, kHashGetSize = 313, kHashGet = 314, kHashGetIndex = 315, kHashGetAt = 316,
    kHashGetKeyAt = 317, kHashSet = 318, kHashEmpty = 319, kHashAdd = 320, kHashRemove = 321, kHashContains = 322,
    kHashNewInstance = 323, kHashCopy = 324,
};
// Indexed by slot minus kGetSize: kGetLast is 1456 - 1453 = 3, which gives "getLast". The empty
// entry keeps the place of getAt, which takes an index and so has no case among the sizes and
// ends.
const char* const kTableFunctions[] = {"getSize", "isEmpty", "", "getLast", "getFirst"};

// Builds tables inside ordinary engine values, passes them to natives and script functions as
// handles, and turns what comes back into text, so that both sides can be compared with one
// expected string.
class TableNatives : public DataNatives {
protected:
    // A table of numbers.
    static AIVariableArray* Fill(AIVariable& holder, const std::vector<float>& numbers) {
        // Elements are appended to whatever the table already holds. The removal test fills the
        // same holder twice and goes on using its first table pointer, so it counts on this call
        // leaving an existing table in place.
        holder.SetType(kAIVariableTypeTable);
        AIVariableArray* table = holder.GetTableValue();
        // AddEmpty gives the index of the new element, which is then set through the table.
        for (float number : numbers) (*table)[table->AddEmpty(1)].SetNumberValue(number);
        return table;
    }
    // Reads each element as a number without looking at its type, so it suits tables known to hold
    // nothing but numbers; Contents is the one for mixed tables.
    static std::vector<float> Numbers(const AIVariableArray& table) {
        std::vector<float> numbers;
        for (uint32_t i = 0; i < table.GetCount(); ++i) numbers.push_back(table[i].GetNumberValue());
        return numbers;
    }
    // The handle does not keep the table alive: the table belongs to the value that holds it, so
    // that value must outlive the calls made with the handle.
    Q3VX::AIVariable T(AIVariableArray* table) { return H(kAIHandleKindTable, table); }
    // Lies 1000 past the present number of handles, so it still names nothing after a test has
    // made a few more handles of its own.
    Q3VX::AIVariable Stale() { return HandleValue(engine->GetHandleCount() + 1000); }

    // The elements as text: numbers, 'texts', booleans, "ref" for a reference to no object, "obj" for a live
    // one, nested tables in brackets, "hash(n)", "xml" and "nil".
    static std::string Contents(const AIVariableArray& table) {
        std::string text;
        for (uint32_t i = 0; i < table.GetCount(); ++i) {
            if (i > 0) text += ", ";
            const AIVariable& element = table[i];
            switch (element.GetType()) {
                case kAIVariableTypeNumber:
                    text += NumberText(element.GetNumberValue());
                    break;
                case kAIVariableTypeString:
                    // An empty text is written from a literal, so the result does not depend on
                    // what GetBuffer gives for a string of length 0.
                    text += "'" + std::string(element.GetStringValue().GetLength() > 0
                                                  ? element.GetStringValue().GetBuffer()
                                                  : "") + "'";
                    break;
                case kAIVariableTypeBoolean:
                    text += element.GetBooleanValue() ? "true" : "false";
                    break;
                case kAIVariableTypeObject:
                    // A reference whose object cannot be found still has the object type; the null
                    // object value is what tells it from a live one.
                    text += element.GetObjectValue() != nullptr ? "obj" : "ref";
                    break;
                case kAIVariableTypeTable:
                    // Nested tables go through the same function, so a table of 1 and a table of 2
                    // and 3 reads "1, [2, 3]".
                    text += "[" + Contents(*element.GetTableValue()) + "]";
                    break;
                case kAIVariableTypeHashTable:
                    // Gives the entry count alone, so two hash tables with different keys or
                    // values can read the same here; the copy test adds an IsEqual check for that
                    // reason.
                    text += "hash(" + std::to_string(element.GetHashTableValue()->GetCount()) + ")";
                    break;
                case kAIVariableTypeXML:
                    text += "xml";
                    break;
                default:
                    // An element just made by AddEmpty has no type yet and ends up here, which
                    // keeps it apart from the "ref" that a stored nil becomes.
                    text += "nil";
                    break;
            }
        }
        return text;
    }

    // The steps run in order through the natives, or through the package's script functions, on a table made
    // afresh by the fill; what each step gave, joined by " | ", then the table's elements after "=> ".
    struct Step {
        // The native run goes by slot and the script run by function, so the two must name the
        // same operation or the comparison means nothing.
        uint32_t slot;
        const char* function;
        Arguments arguments;  // after the table's handle
    };
    // For the numbers 1 to 5 and a single getAt of index 0 the result is "1 => 1, 2, 3, 4, 5". A
    // step that returns nothing adds no text, so such a run starts directly with " => ".
    std::string RunTable(bool isNative, const std::vector<float>& numbers, const std::vector<Step>& steps) {
        AIVariable holder;
        AIVariableArray* table = Fill(holder, numbers);
        // The steps run in a statement of their own because C++ sets no order for the operands of
        // +: in one expression, Contents could read the table before the steps have changed it.
        const std::string transcript = RunSteps(isNative, AIScriptAPI_Table::GetInstance(), T(table), steps);
        return transcript + " => " + Contents(*table);
    }
    // Works for both kinds of table, as the package and the handle come from the caller. The same
    // handle serves each step, so later steps see the changes of earlier ones.
    std::string RunSteps(bool isNative, const ScriptAPIPackage& package, const Q3VX::AIVariable& handle,
                         const std::vector<Step>& steps) {
        std::string transcript;
        for (size_t i = 0; i < steps.size(); ++i) {
            // The natives and the script functions alike take the table's handle as their first
            // argument, so it goes in front of the step's own.
            Arguments arguments = {handle};
            arguments.insert(arguments.end(), steps[i].arguments.begin(), steps[i].arguments.end());
            // The separator is written even after a step without a result, so the position in the
            // transcript still tells the step: two silent steps and then a 0 read " |  | 0".
            if (i > 0) transcript += " | ";
            transcript += isNative ? Native(steps[i].slot, arguments) : Script(package, steps[i].function, arguments);
        }
        return transcript;
    }
};

// The sizes and ends of bad handles and of tables holding each kind of element, native and script alike.
TEST_F(TableNatives, SizesAndEndsOfBadHandlesAndOfEachElementKind) {
    struct EndCase {
        const char* name;
        std::function<void(AIVariableArray&)> fill;  // null: the handle argument is bad
        // Used when fill is null; the cases with a fill put kNil here as a filler.
        Q3VX::AIVariable bad;
        // Must be one of the slots that kTableFunctions names, because the script function is
        // looked up from it.
        uint32_t slot;
        const char* expected;
    };
    // The return type is spelled out because a lambda would otherwise deduce a plain AIVariable,
    // and the setters would then change a copy instead of the element in the table.
    const auto add = [](AIVariableArray& table) -> AIVariable& { return table[table.AddEmpty(1)]; };
    // Gives nil, 1, nil: both ends are nil although the table is not empty, and the size of 3
    // shows that nil elements count.
    const std::function<void(AIVariableArray&)> nils = [&](AIVariableArray& table) {
        add(table);
        add(table).SetNumberValue(1);
        add(table);
    };
    // The expected "h" says that some handle came back, not which one; the next test checks the
    // identity. The stale handles are made while this array is built, before the loop makes
    // handles of its own, and their distance of 1000 keeps them from coming to name one of those.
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
        // Made afresh for each case and kept until both calls are done, as the handle refers to
        // the table inside it.
        AIVariable holder;
        Q3VX::AIVariable argument = test.bad;
        if (test.fill) {
            holder.SetType(kAIVariableTypeTable);
            test.fill(*holder.GetTableValue());
            argument = T(holder.GetTableValue());
        }
        EXPECT_EQ(Native(test.slot, {argument}), test.expected);
        // The script function gets the same argument after the native, which works because these
        // five operations read the table without changing it.
        EXPECT_EQ(Script(AIScriptAPI_Table::GetInstance(), kTableFunctions[test.slot - kGetSize], {argument}),
                  test.expected);
    }
}

// A nested table's handle edits the nested table in place.
TEST_F(TableNatives, ANestedTablesHandleEditsIt) {
    AIVariable holder;
    AIVariableArray* table = Fill(holder, {});
    // The reference stays good because nothing is added to the outer table after this.
    AIVariable& nested = (*table)[table->AddEmpty(1)];
    Fill(nested, {1, 2, 3});
    AIVariableArray* inner = static_cast<AIVariableArray*>(NativeHandle(kGetFirst, {T(table)}));
    // The same address means that getFirst handed out the stored table and not a copy. It is an
    // assertion that ends the test, since the steps after it work through this pointer.
    ASSERT_EQ(inner, nested.GetTableValue());
    EXPECT_EQ(Native(kGetSize, {T(inner)}), "3");
    Native(kReverse, {T(inner)});
    Native(kRemoveLast, {T(inner)});
    // 1, 2, 3 reversed is 3, 2, 1, and removing the last leaves 3, 2. The result is read through
    // the outer element, so edits made to a copy would show.
    EXPECT_EQ(Numbers(*nested.GetTableValue()), (std::vector<float>{3, 2}));
}

TEST_F(TableNatives, ReverseShuffleAndRemovals) {
    AIVariable holder;
    // Five elements have a middle one that must stay in place; the pair below covers an even
    // count, where each element moves.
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
        // Seeded again right before each shuffle. Without this the second shuffle would go on from
        // where the first left the random sequence, and the two orders could not be expected to
        // match.
        SetRandomSeed(11);
        // The first pass, found by the address of its entry, goes through the native and the
        // second through the script function.
        if (&order == &orders[0]) {
            Native(kShuffle, {T(numbers)});
        } else {
            Script(AIScriptAPI_Table::GetInstance(), "shuffle", {T(numbers)});
        }
        order = Numbers(*numbers);
    }
    EXPECT_EQ(orders[0], orders[1]);
    // Shows that the shuffle moved something. It depends on the seed, since a shuffle may by
    // chance give the starting order, so a new seed needs this check run again.
    EXPECT_NE(orders[0], (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Sorting a copy and comparing it with 0 to 9 shows that no number was lost or doubled,
    // whatever the order.
    std::vector<float> sorted = orders[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Removing the one element keeps the storage; removals of an empty table do nothing.
    AIVariable single;
    AIVariableArray* one = Fill(single, {7});
    // Taken before the removal, so that the check below compares with the storage the table had
    // while it held its element.
    const uint32_t capacity = one->GetCapacity();
    Native(kRemoveFirst, {T(one)});
    EXPECT_EQ(one->GetCount(), 0u);
    EXPECT_EQ(one->GetCapacity(), capacity);
    Native(kRemoveFirst, {T(one)});
    Native(kRemoveLast, {T(one)});
    EXPECT_EQ(one->GetCount(), 0u);
    // Refills the same table, now empty, so the pointer from the first fill is used again.
    Fill(single, {1, 2, 3});
    Native(kRemoveFirst, {T(one)});
    EXPECT_EQ(Numbers(*one), (std::vector<float>{2, 3}));
}

// The handles on nested tables that empty, removeFirst and removeLast release read as bad afterwards (under
// AddressSanitizer a use of the freed table would stop the test).
TEST_F(TableNatives, HandlesOnReleasedElementsReadAsBad) {
    // The table has one element, so each of the three natives releases the same nested table,
    // whichever end it works from.
    for (const uint32_t slot : {kEmpty, kRemoveFirst, kRemoveLast}) {
        SCOPED_TRACE(slot);
        AIVariable holder;
        AIVariableArray* table = Fill(holder, {});
        Fill((*table)[table->AddEmpty(1)], {1, 2});
        Q3VX::AIVariable results[1];
        ASSERT_EQ(CallSlot(kGetFirst, {T(table)}, results), 1);
        // A copy of the handle value, kept so that the same handle can be tried again after its
        // table is gone.
        const Q3VX::AIVariable nested = results[0];
        ASSERT_EQ(nested.GetType(), Q3VX::AIVariable::kTypeHandle);
        // Shows that the handle works before the release; without this, the 0 expected afterwards
        // could come from a handle that was bad from the start.
        EXPECT_EQ(Native(kGetSize, {nested}), "2");
        Native(slot, {T(table)});
        EXPECT_EQ(table->GetCount(), 0u);
        // The handle number is still at hand, but it no longer leads to an object, which is why
        // the reads that follow give 0 and true without reaching the freed table.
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
    // Takes the two newest handles to be count - 1 and count, in the order they were made: with a
    // count of 2, the table is 1 and the hash table 2. No other handle may be made between the two
    // newInstance calls and this line.
    const uint32_t tableHandle = engine->GetHandleCount() - 1;
    EXPECT_EQ(Native(kGetSize, {HandleValue(tableHandle)}), "0");
    EXPECT_EQ(Native(kHashIsEmpty, {HandleValue(tableHandle + 1)}), "true");
    EXPECT_EQ(Native(kHashGetSize, {HandleValue(tableHandle + 1)}), "0");
    EndCall();
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    // Puts the test back inside a call, as it was before EndCall.
    BeginCall();
}

// Each element native on the table 1 to 5 gives what its script twin gives, and leaves the same elements.
TEST_F(TableNatives, ElementNativesEqualTheirScriptTwins) {
    struct ElementCase {
        Step step;
        const char* expected;  // results, then the elements after "=> "
    };
    // Starts with the arrow so that it serves in two ways: alone as the whole expectation of a
    // step without a result, and as the ending added to a bare result.
    const char* const kSame = " => 1, 2, 3, 4, 5";
    // The index may be text, so "2 " gives the third element, 3. insertAt accepts the index 5,
    // just past the end, and appends, while 6 is ignored; setAt already ignores 5. getRangeAt from
    // 2 stops at the end when asked for 10. setRangeAt never lengthens the table: three values
    // from index 3 store two and drop the third.
    const ElementCase cases[] = {
        {{kGetAt, "getAt", {N(0)}}, "1"},
        {{kGetAt, "getAt", {S("2 ")}}, "3"},
        {{kGetAt, "getAt", {N(5)}}, "nil"},
        {{kGetAt, "getAt", {N(-1)}}, "nil"},
        {{kSetAt, "setAt", {N(4), S("x")}}, " => 1, 2, 3, 4, 'x'"},
        {{kSetAt, "setAt", {N(0), kNil}}, " => ref, 2, 3, 4, 5"},
        {{kSetAt, "setAt", {N(5), S("x")}}, kSame},
        {{kSetAt, "setAt", {N(-1), S("x")}}, kSame},
        {{kAdd, "add", {kNil}}, " => 1, 2, 3, 4, 5, ref"},
        {{kAdd, "add", {S("")}}, " => 1, 2, 3, 4, 5, ''"},
        {{kRemoveAt, "removeAt", {N(0)}}, " => 2, 3, 4, 5"},
        {{kRemoveAt, "removeAt", {N(4)}}, " => 1, 2, 3, 4"},
        {{kRemoveAt, "removeAt", {N(5)}}, kSame},
        {{kInsertAt, "insertAt", {N(0), N(9)}}, " => 9, 1, 2, 3, 4, 5"},
        {{kInsertAt, "insertAt", {N(5), N(9)}}, " => 1, 2, 3, 4, 5, 9"},
        {{kInsertAt, "insertAt", {N(6), N(9)}}, kSame},
        {{kContains, "contains", {N(3)}}, "true"},
        {{kContains, "contains", {S("3")}}, "false"},
        {{kContains, "contains", {N(6)}}, "false"},
        {{kContains, "contains", {kNil}}, "false"},
        {{kSwap, "swap", {N(0), N(4)}}, " => 5, 2, 3, 4, 1"},
        {{kSwap, "swap", {N(1), N(1)}}, kSame},
        {{kSwap, "swap", {N(0), N(5)}}, kSame},
        {{kReserve, "reserve", {N(0)}}, "true"},
        {{kReserve, "reserve", {N(-3)}}, "true"},
        {{kReserve, "reserve", {N(100)}}, "true"},
        {{kReserve, "reserve", {N(2147483647.0f)}}, "false"},
        {{kGetRangeAt, "getRangeAt", {N(2), N(10)}}, "3, 4, 5"},
        {{kGetRangeAt, "getRangeAt", {N(1), N(2)}}, "2, 3"},
        {{kGetRangeAt, "getRangeAt", {N(2), N(-1)}}, ""},
        {{kGetRangeAt, "getRangeAt", {N(2), N(0)}}, ""},
        {{kGetRangeAt, "getRangeAt", {N(5), N(1)}}, ""},
        {{kSetRangeAt, "setRangeAt", {N(3), S("a"), B(true), S("c")}}, " => 1, 2, 3, 'a', true"},
        {{kSetRangeAt, "setRangeAt", {N(5), S("a")}}, kSame},
        {{kSetRangeAt, "setRangeAt", {N(0)}}, kSame},
    };
    for (const ElementCase& test : cases) {
        SCOPED_TRACE(std::string(test.step.function) + " " + test.expected);
        // An expectation with '=' already lists the elements; one without it is a bare result and
        // stands for an unchanged table, so "3, 4, 5" becomes "3, 4, 5 => 1, 2, 3, 4, 5". A result
        // text used in the cases must therefore not contain '='.
        const std::string expected = std::strchr(test.expected, '=') != nullptr ? test.expected
                                                                                 : std::string(test.expected) + kSame;
        // Each run fills a table of its own, so what the native changed cannot reach the script
        // run.
        EXPECT_EQ(RunTable(true, {1, 2, 3, 4, 5}, {test.step}), expected);
        EXPECT_EQ(RunTable(false, {1, 2, 3, 4, 5}, {test.step}), expected);
    }
}

// Values of every kind go in as the element values rule says: a handle that names nothing, or a thing that
// cannot be stored, leaves the element as it was (a new one stays nil), and nil is a reference to no object,
// which getAt reads as nil and contains ( nil ) finds.
TEST_F(TableNatives, ValuesOfEveryKindGoIn) {
    // These sources live outside RunTable because the handles in the steps refer to them in both
    // passes.
    AIVariable nested;
    Fill(nested, {7, 8});
    AIVariable hash;
    hash.SetType(kAIVariableTypeHashTable);
    uint32_t index;
    ASSERT_TRUE(hash.GetHashTableValue()->InsertEmpty(WrappedString("k"), index));
    AIVariable document;
    document.SetType(kAIVariableTypeXML);
    ASSERT_TRUE(document.GetXMLValue()->CreateFromString("<a/>"));
    // The run starts with one number, so the adds fill positions 1 to 7. The stale handle and the
    // scene leave nil at 5 and 6, and the stored nil becomes the "ref" at 7, the position that
    // getAt then reads as nil.
    const std::vector<Step> steps = {
        {kAdd, "add", {T(nested.GetTableValue())}},
        {kAdd, "add", {H(kAIHandleKindHashTable, hash.GetHashTableValue())}},
        {kAdd, "add", {H(kAIHandleKindXMLObject, document.GetXMLValue())}},
        {kAdd, "add", {H(kAIHandleKindObject, object)}},
        {kAdd, "add", {Stale()}},
        {kAdd, "add", {H(kAIHandleKindScene, scene)}},
        {kSetAt, "setAt", {N(0), Stale()}},
        {kAdd, "add", {kNil}},
        {kGetAt, "getAt", {N(7)}},
        {kContains, "contains", {kNil}},
        {kContains, "contains", {H(kAIHandleKindObject, object)}},
    };
    // Both passes use the same handles and expect the same text, so the first one must leave the
    // sources as they were.
    for (const bool isNative : {true, false}) {
        SCOPED_TRACE(isNative ? "native" : "script");
        EXPECT_EQ(RunTable(isNative, {1}, steps),
                  " |  |  |  |  |  |  |  | nil | true | true => 1, [7, 8], hash(1), xml, obj, nil, nil, ref");
    }
}

// getRangeAt writes no result past the range it returns; a plug-in's count of 0 or less gives none at all,
// where a script's -1 counts to the end.
TEST_F(TableNatives, RangesWriteNothingPastTheirResults) {
    AIVariable holder;
    AIVariableArray* table = Fill(holder, {1, 2, 3, 4, 5});
    struct RangeCase {
        float start;
        float count;
        // The number of results the call reports; the places from this position on must keep their
        // marker.
        int written;
    };
    // From index 2, three of the five elements are left, so a count of 10 gives 3; from index 4 a
    // single one is left. 2147483520 is the largest float below 2 to the power of 31, and
    // -2147483648 is the lowest 32-bit integer.
    for (const RangeCase& test : {RangeCase{2, 10, 3}, RangeCase{0, -1, 0}, RangeCase{2, -1, 0},
                                  RangeCase{0, -2147483648.0f, 0}, RangeCase{4, 2147483520.0f, 1}}) {
        SCOPED_TRACE(NumberText(test.start) + ", " + NumberText(test.count));
        // Eight places are more than the five elements, so a native that writes too far leaves a
        // trace here.
        Q3VX::AIVariable results[8];
        // The marker goes in before the call; a result written beyond the range would replace it.
        for (Q3VX::AIVariable& result : results) result.SetStringValue("untouched");
        ASSERT_EQ(CallSlot(kGetRangeAt, {T(table), N(test.start), N(test.count)}, results), test.written);
        for (int i = test.written; i < 8; ++i) EXPECT_STREQ(results[i].GetStringValue(), "untouched") << i;
    }
    EXPECT_EQ(Script(AIScriptAPI_Table::GetInstance(), "getRangeAt", {T(table), N(0), N(-1)}), "1, 2, 3, 4, 5");
}

// A handle from getAt on a nested table is that table: an add through it changes the outer element. Once the
// element's table is released by removeAt, setAt or copy, the handle reads as bad (under AddressSanitizer a
// use of the freed table would stop the test); so do the handles on the values that hashtable.set and
// hashtable.remove release.
TEST_F(TableNatives, HandlesOnNestedValuesReadAsBadOnceReleased) {
    AIVariable other;
    Fill(other, {1});
    // The arguments that follow the table's handle. Each of the three operations drops the nested
    // table at index 0: one removes the element, one overwrites it, and one replaces the contents
    // with the single number of the other table.
    const std::vector<std::pair<uint32_t, Arguments>> releases = {
        {kRemoveAt, {N(0)}}, {kSetAt, {N(0), N(1)}}, {kCopy, {T(other.GetTableValue())}}};
    for (const auto& release : releases) {
        SCOPED_TRACE(release.first);
        AIVariable holder;
        AIVariableArray* table = Fill(holder, {});
        Fill((*table)[table->AddEmpty(1)], {1, 2});
        Q3VX::AIVariable results[1];
        ASSERT_EQ(CallSlot(kGetAt, {T(table), N(0)}, results), 1);
        const Q3VX::AIVariable nested = results[0];
        ASSERT_EQ(engine->GetHandleObject(nested.GetHandleValue()), (*table)[0].GetTableValue());
        // Adding through the nested handle must show in the outer table, which a handle on a copy
        // would not do.
        Native(kAdd, {nested, S("x")});
        EXPECT_EQ(Contents(*table), "[1, 2, 'x']");
        Arguments arguments = {T(table)};
        arguments.insert(arguments.end(), release.second.begin(), release.second.end());
        Native(release.first, arguments);
        EXPECT_EQ(engine->GetHandleObject(nested.GetHandleValue()), nullptr);
        EXPECT_EQ(Native(kGetSize, {nested}), "0");
        // Has no check of its own: it runs a native that writes through the bad handle, which must
        // not touch the freed table.
        Native(kAdd, {nested, N(1)});
    }
    for (const uint32_t slot : {kHashSet, kHashRemove}) {
        SCOPED_TRACE(slot);
        AIVariable holder;
        holder.SetType(kAIVariableTypeHashTable);
        AIVariableHashTable* hash = holder.GetHashTableValue();
        uint32_t index;
        ASSERT_TRUE(hash->InsertEmpty(WrappedString("k"), index));
        // Fills the entry's value in place, so the hash table itself holds the nested table that
        // set and remove later release.
        Fill(hash->GetValueAt(index), {1});
        const Q3VX::AIVariable handle = H(kAIHandleKindHashTable, hash);
        Q3VX::AIVariable results[1];
        ASSERT_EQ(CallSlot(kHashGet, {handle, S("k")}, results), 1);
        const Q3VX::AIVariable nested = results[0];
        EXPECT_EQ(Native(kGetSize, {nested}), "1");
        // One argument list serves both slots: set stores the 2 over the nested table, while
        // remove needs just the key.
        Native(slot, {handle, S("k"), N(2)});
        EXPECT_EQ(engine->GetHandleObject(nested.GetHandleValue()), nullptr);
        EXPECT_EQ(Native(kGetSize, {nested}), "0");
    }
}

// copy deep-copies nested tables, hash tables and documents, refreshes object references, keeps the
// destination as it is when the source is the destination, and does nothing without two tables.
TEST_F(TableNatives, CopyIsDeepAndACopyOntoItselfKeepsEveryElement) {
    AIVariable source;
    AIVariableArray* from = Fill(source, {1});
    (*from)[from->AddEmpty(1)].SetStringValue(String("x"));
    Fill((*from)[from->AddEmpty(1)], {2, 3});
    // Used up before the next AddEmpty, so it does not matter whether a growing table moves its
    // elements.
    AIVariable& hash = (*from)[from->AddEmpty(1)];
    hash.SetType(kAIVariableTypeHashTable);
    uint32_t index;
    ASSERT_TRUE(hash.GetHashTableValue()->InsertEmpty(WrappedString("k"), index));
    Fill(hash.GetHashTableValue()->GetValueAt(index), {4});
    AIVariable& document = (*from)[from->AddEmpty(1)];
    document.SetType(kAIVariableTypeXML);
    ASSERT_TRUE(document.GetXMLValue()->CreateFromString("<root><child/></root>"));
    (*from)[from->AddEmpty(1)].SetObjectValue(object);
    (*from)[from->AddEmpty(1)].SetObjectReference(0, 987654);
    // The last element refers to an id that no object has, hence "ref", while the one before it is
    // the fixture's live object.
    const std::string contents = "1, 'x', [2, 3], hash(1), xml, obj, ref";
    ASSERT_EQ(Contents(*from), contents);

    AIVariable destination;
    // Nine elements against the source's seven, so the copy has to drop some. Their storage has
    // room for 16, which the capacity check below expects to find again after the copy.
    AIVariableArray* to = Fill(destination, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    // The two calls with a bad side come first, while the nine old elements can still show that
    // nothing was changed.
    Native(kCopy, {T(to), N(1)});
    Native(kCopy, {Stale(), T(from)});
    EXPECT_EQ(to->GetCount(), 9u);
    Native(kCopy, {T(to), T(from)});
    EXPECT_EQ(Contents(*to), contents);
    EXPECT_EQ(to->GetCapacity(), 16u) << "the destination keeps its storage";
    // Different addresses, together with the equal contents checked above, show a table of its own
    // rather than a shared one.
    EXPECT_NE((*to)[2].GetTableValue(), (*from)[2].GetTableValue());
    EXPECT_NE((*to)[3].GetHashTableValue(), (*from)[3].GetHashTableValue());
    // Contents shows just the number of entries, so the keys and values, among them the nested
    // table holding 4, are compared here.
    EXPECT_TRUE(AIVariable::IsEqual((*to)[3], (*from)[3]));
    ASSERT_NE((*to)[4].GetXMLValue(), nullptr);
    EXPECT_NE((*to)[4].GetXMLValue(), (*from)[4].GetXMLValue());
    ASSERT_NE((*to)[4].GetXMLValue()->GetRootElement(), nullptr);
    EXPECT_STREQ((*to)[4].GetXMLValue()->GetRootElement()->GetName().GetBuffer(), "root");
    EXPECT_EQ((*to)[4].GetXMLValue()->GetRootElement()->GetChildCount(), 1u);

    // Emptying the destination before reading the source would lose the elements here, as both are
    // one table. The script pass works on the table the native pass left, so the contents are
    // checked after each.
    for (const bool isNative : {true, false}) {
        SCOPED_TRACE(isNative ? "native" : "script");
        const Q3VX::AIVariable self = T(from);
        if (isNative) {
            Native(kCopy, {self, self});
        } else {
            Script(AIScriptAPI_Table::GetInstance(), "copy", {self, self});
        }
        EXPECT_EQ(Contents(*from), contents);
    }
}

using HashTableNatives = TableNatives;

// One scenario through the natives and through the script functions: keys by byte count then bytes, add never
// replaces and set never adds, the key without text (nil, or a key of another type) apart from the empty text,
// number keys as their text, and positions that move when a key sorting first comes in.
TEST_F(HashTableNatives, KeysValuesAndPositionsEqualTheirScriptTwins) {
    // The keys b, aa, c stand as b, c, aa at 0, 1, 2, since one byte comes before two. Adding a
    // shifts them: b moves to 1 and aa to 3, so getAt ( 1 ) gives b's 1. Adding b again keeps that
    // 1. Setting zz creates nothing, hence false and -1. The key without text sorts before the
    // empty one, which is why the empty text is at 1.
    const std::vector<Step> steps = {
        {kHashAdd, "add", {S("b"), N(1)}},
        {kHashAdd, "add", {S("aa"), N(2)}},
        {kHashAdd, "add", {S("c"), N(3)}},
        {kHashGetIndex, "getIndex", {S("b")}},
        {kHashGetIndex, "getIndex", {S("c")}},
        {kHashGetIndex, "getIndex", {S("aa")}},
        {kHashAdd, "add", {S("a"), N(4)}},
        {kHashGetIndex, "getIndex", {S("b")}},
        {kHashGetIndex, "getIndex", {S("aa")}},
        {kHashGetAt, "getAt", {N(1)}},
        {kHashAdd, "add", {S("b"), N(9)}},
        {kHashGet, "get", {S("b")}},
        {kHashSet, "set", {S("zz"), N(5)}},
        {kHashContains, "contains", {S("zz")}},
        {kHashGetIndex, "getIndex", {S("zz")}},
        {kHashSet, "set", {S("b"), S("x")}},
        {kHashGet, "get", {S("b")}},
        {kHashAdd, "add", {kNil, N(7)}},
        {kHashContains, "contains", {S("")}},
        {kHashContains, "contains", {kNil}},
        {kHashAdd, "add", {S(""), N(8)}},
        {kHashGet, "get", {S("")}},
        {kHashGet, "get", {kNil}},
        {kHashGetIndex, "getIndex", {S("")}},
        {kHashAdd, "add", {N(1.5f), S("one and a half")}},
        {kHashGet, "get", {S("1.5")}},
        {kHashAdd, "add", {S("n"), kNil}},
        {kHashGet, "get", {S("n")}},
        {kHashContains, "contains", {S("n")}},
        {kHashGetAt, "getAt", {N(-1)}},
        {kHashGetAt, "getAt", {N(0)}},
        {kHashRemove, "remove", {S("b")}},
        {kHashContains, "contains", {S("b")}},
        {kHashGetSize, "getSize", {}},
        {kHashGet, "get", {H(kAIHandleKindObject, object)}},
    };
    // One entry for each step, left blank where add, set or remove returns nothing. The size near
    // the end is 7: the key without text, the empty text, a, c, n, aa and 1.5, with b removed. The
    // final 7 is the value stored under nil, reached by an object handle used as key.
    const char* const expected =
        " |  |  | 0 | 1 | 2 |  | 1 | 3 | 1 |  | 1 |  | false | -1 |  | 'x' |  | false | true | "
        " | 8 | 7 | 1 |  | 'one and a half' |  | nil | true | nil | 7 |  | false | 7 | 7";
    for (const bool isNative : {true, false}) {
        SCOPED_TRACE(isNative ? "native" : "script");
        AIVariable holder;
        // A new hash table for each pass, as the steps expect to start from an empty one.
        holder.SetType(kAIVariableTypeHashTable);
        const Q3VX::AIVariable handle = H(kAIHandleKindHashTable, holder.GetHashTableValue());
        EXPECT_EQ(RunSteps(isNative, AIScriptAPI_HashTable::GetInstance(), handle, steps), expected);
    }
    // A plug-in's number is a float printed with "%g": 0.1 is the key '0.1'. A bad handle reads as nothing.
    AIVariable holder;
    holder.SetType(kAIVariableTypeHashTable);
    const Q3VX::AIVariable handle = H(kAIHandleKindHashTable, holder.GetHashTableValue());
    Native(kHashAdd, {handle, N(0.1f), B(true)});
    EXPECT_EQ(Native(kHashGetKeyAt, {handle, N(0)}), "'0.1'");
    EXPECT_EQ(Native(kHashGet, {handle, S("0.1")}), "true");
    EXPECT_EQ(Native(kHashGet, {Stale(), S("0.1")}), "nil");
    // A plain number is no handle, and the position asked of it is -1, not nil as for get.
    EXPECT_EQ(Native(kHashGetIndex, {N(1), S("0.1")}), "-1");
    EXPECT_EQ(Native(kHashContains, {Stale(), S("0.1")}), "false");
}

TEST_F(HashTableNatives, KeysListByLengthThenBytes) {
    AIVariable holder;
    holder.SetType(kAIVariableTypeHashTable);
    AIVariableHashTable* table = holder.GetHashTableValue();
    uint32_t index;
    // Inserted in another order than the one expected, so the listing a, b, aa can come from the
    // sorting alone.
    for (const char* key : {"b", "aa", "a"}) {
        ASSERT_TRUE(table->InsertEmpty(WrappedString(key), index));
        // The position is used right after its insertion, because a later key that sorts earlier
        // moves it: b goes in at 0 and is at 1 once a is there.
        table->GetValueAt(index).SetNumberValue(1);
    }
    const Q3VX::AIVariable handle = H(kAIHandleKindHashTable, table);
    struct KeyCase {
        Q3VX::AIVariable argument;
        uint32_t slot;
        // The arguments after the handle; empty for the functions that take nothing else.
        std::vector<Q3VX::AIVariable> more;
        const char* function;
        const char* expected;
    };
    // Positions are converted before use: 1.9 is cut to 1 and gives b, and the text "2" gives aa.
    // A position outside the table, like a bad handle, gives the empty text and not nil.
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
    // An entry that the source does not have, so its presence shows that a refused copy changed
    // nothing, and its absence that a real copy replaced the old entries.
    ASSERT_TRUE(tables[1]->InsertEmpty(WrappedString("old"), index));
    const Q3VX::AIVariable source = H(kAIHandleKindHashTable, tables[0]);
    const Q3VX::AIVariable target = H(kAIHandleKindHashTable, tables[1]);

    // Into itself: unchanged.
    Native(kHashCopy, {source, source});
    EXPECT_EQ(Native(kHashGetSize, {source}), "2");
    // A bad source or target changes nothing.
    Native(kHashCopy, {target, N(1)});
    // Here the target is the bad side; both refused calls run before the real copy, which would
    // hide their effect.
    Native(kHashCopy, {N(1), source});
    EXPECT_EQ(Native(kHashGetKeyAt, {target, N(0)}), "'old'");
    Native(kHashCopy, {target, source});
    EXPECT_EQ(Native(kHashGetSize, {target}), "2");
    // "k" is shorter than "nested" and so comes first; the size of 2 also rules out that "old" is
    // still there.
    EXPECT_EQ(Native(kHashGetKeyAt, {target, N(0)}), "'k'");
    EXPECT_TRUE(tables[1]->Find(WrappedString("k"), index));
    EXPECT_STREQ(tables[1]->GetValueAt(index).GetStringValue().GetBuffer(), "v");
    EXPECT_TRUE(tables[1]->Find(WrappedString("nested"), index));
    // The position found in the target is used for both tables. That holds because they now have
    // the same keys, and keys are kept in sorted order.
    EXPECT_NE(tables[1]->GetValueAt(index).GetTableValue(), tables[0]->GetValueAt(index).GetTableValue());

    // Emptying the source must leave the copy with its two entries, which shows that the two share
    // no storage.
    Native(kHashEmpty, {source});
    EXPECT_EQ(Native(kHashIsEmpty, {source}), "true");
    EXPECT_EQ(Native(kHashGetSize, {target}), "2");
}

}  // namespace

}  // namespace TableNativesTestFile
