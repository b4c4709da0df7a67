// Tests of the table package called from Lua with runtime objects of the game: indexes, growth, storage
// rules, ranges, copies and reordering as case tables; the shuffle's draws; tables freed with the outermost
// call while their copies in model variables live on; and handles on nested tables that are freed.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <random>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace TablePackageTestFile {

namespace {

using namespace AIModelTestSupport;

// T ( ... ) makes a new table holding the values; Range ( t ) gives all its elements.
const char* const kHelpers = R"(
    local function T ( ... )
        local t = table.newInstance ( )
        for i = 1, select ( "#", ... ) do table.add ( t, ( select ( i, ... ) ) ) end
        return t
    end
    local function Range ( t ) return table.getRangeAt ( t, 0, table.getSize ( t ) ) end
)";

// Checks the table functions by running Lua text in a real engine and comparing results with
// expected text. SetUp installs the package and publishes two runtime objects as Lua globals; most
// tests then pass rows of label, function and expected text to RunTableCases. The shuffle test and
// the lifetime test work from C++ instead, because they compare generator states, allocated bytes
// and handle counts that Lua does not see. A test starts inside an open AI call, so tables made by
// its rows stay alive until EndCall, which TearDown makes before the base class dismantles the
// rest.
class TablePackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        // Has to come first: the loop below creates its objects through the game, and the globals
        // are set in the Lua state prepared here.
        SetUpPackage(AIScriptAPI_Table::GetInstance());
        // Runtime objects of the game, which object references resolve to.
        for (const char* name : {"hBox", "hOther"}) {
            Object* object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
            ASSERT_NE(object, nullptr);
            // Two distinct objects are needed so that a search for hOther in a table holding hBox
            // can fail on identity, although both handles have the same kind.
            SetHandle(name, kAIHandleKindObject, object);
        }
    }
    void TearDown() override {
        // The engine is null when the set-up stopped early. Otherwise the call is ended while the
        // engine still exists, which frees the tables the test made; a test that has already ended
        // its call may reach this again.
        if (engine != nullptr) engine->EndCall();
        ObjectPackageFixture::TearDown();
    }
    // T and Range are Lua locals, so they are visible just within the chunk that declares them.
    // The helpers are therefore joined to the cases as one text; run separately, they would be
    // gone before the cases start.
    void RunTableCases(const std::string& cases) { RunCases(std::string(kHelpers) + cases); }
};

// Indexes count from 0 and lose their fraction, so 1.9 reads element 1. An insertion accepts the
// count itself as an index, while setAt does not: on two elements, insertAt 2 appends but setAt 2
// is ignored. The "removes" row goes from 1, 2, 3, 4, 5 to 1, 3, 4, 5 by removeAt 1, ignores index
// 9, then drops both ends and leaves 3, 4. A reserve that fails must leave the contents as they
// were, which is why that row also reads the range.
TEST_F(TablePackage, IndexesAndGrowth) {
    // A row passes when the function's results, written as text and joined by a comma and a blank,
    // equal the third field. Nil is written out and any handle reads as "handle", so a row that
    // must tell two handles apart has to use contains.
    RunTableCases(R"(
        return {
            { "getAt -1", function ( ) return table.getAt ( T ( 1, 2 ), -1 ) end, "nil" },
            { "getAt 1.9 reads 1", function ( ) return table.getAt ( T ( "a", "b", "c" ), 1.9 ) end, "b" },
            { "getAt past the end", function ( ) return table.getAt ( T ( 1 ), 1 ) end, "nil" },
            { "first and last", function ( ) local t = T ( 1, 2, 3 ) return table.getFirst ( t ), table.getLast ( t ) end,
              "1, 3" },
            { "first and last of empty", function ( ) local t = T ( ) return table.getFirst ( t ), table.getLast ( t ) end,
              "nil, nil" },
            { "insertAt the count appends", function ( ) local t = T ( 1, 2 ) table.insertAt ( t, 2, 3 ) return Range ( t ) end,
              "1, 2, 3" },
            { "insertAt count + 1 nothing", function ( ) local t = T ( 1, 2 ) table.insertAt ( t, 3, 3 ) return Range ( t ) end,
              "1, 2" },
            { "insertAt -1 nothing", function ( ) local t = T ( 1 ) table.insertAt ( t, -1, 3 ) return Range ( t ) end, "1" },
            { "insertAt 0", function ( ) local t = T ( 1, 2 ) table.insertAt ( t, 0, 0 ) return Range ( t ) end, "0, 1, 2" },
            { "setAt in and out of range",
              function ( ) local t = T ( 1, 2 ) table.setAt ( t, 1, "x" ) table.setAt ( t, 2, "y" ) table.setAt ( t, -1, "z" )
                           return Range ( t ) end, "1, x" },
            { "removes", function ( ) local t = T ( 1, 2, 3, 4, 5 ) table.removeAt ( t, 1 ) table.removeAt ( t, 9 )
                                       table.removeFirst ( t ) table.removeLast ( t ) return Range ( t ) end, "3, 4" },
            { "removes on empty", function ( ) local t = T ( ) table.removeFirst ( t ) table.removeLast ( t )
                                                table.removeAt ( t, 0 ) return table.getSize ( t ) end, "0" },
            { "empty", function ( ) local t = T ( 1, 2 ) table.empty ( t ) return table.isEmpty ( t ), table.getSize ( t ) end,
              "true, 0" },
            { "grows past 1024", function ( ) local t = T ( ) for i = 1, 1500 do table.add ( t, i ) end
                                               return table.getSize ( t ), table.getAt ( t, 1499 ) end, "1500, 1500" },
            { "reserve 0", function ( ) local t = T ( 1 ) return table.reserve ( t, 0 ), table.getSize ( t ) end, "true, 1" },
            { "reserve more", function ( ) return table.reserve ( T ( 1 ), 100 ) end, "true" },
            { "reserve past 32-bit bytes", function ( ) local t = T ( 1 ) return table.reserve ( t, 2147483647 ), Range ( t ) end,
              "false, 1" },
            { "reserve wrapping below the count", function ( ) return table.reserve ( T ( 1, 2 ), -1 ) end, "true" },
        }
    )");
}

// Reading nil does not prove that contains finds nil. Adding nil or a plain Lua table stores a nil
// that is found, whereas adding a user handle appends an element that reads as nil but is not
// found. As the searched value the roles differ: a user handle searches like nil, and a plain Lua
// table matches nothing.
TEST_F(TablePackage, ValuesStoredAndFound) {
    // Numbers are rounded to float before they are compared: 1.00000001 becomes 1, since floats
    // just above 1 are about 0.00000012 apart. The tiny numbers are chosen for their bits: 1.4e-45
    // has the bits of the integer 1, like a true, and 7.0064923e-45 those of 5, the size of "abcd"
    // with its terminating zero. A comparison of raw storage that ignored the type would find
    // them. The last search shows that such a tiny number is still found when it really is an
    // element.
    RunTableCases(R"(
        return {
            { "types back", function ( ) return Range ( T ( 1.5, "s", true, false, "" ) ) end, "1.5, s, true, false, " },
            { "object handle", function ( ) return table.getAt ( T ( hBox ), 0 ) end, "handle" },
            { "add nil reads nil", function ( ) local t = T ( ) table.add ( t, nil ) return table.getSize ( t ), table.getAt ( t, 0 ) end,
              "1, nil" },
            { "add nil then contains nil", function ( ) local t = T ( 1 ) table.add ( t, nil ) return table.contains ( t, nil ) end,
              "true" },
            { "contains missing value", function ( ) local t = T ( 1 ) table.add ( t, { } ) return table.contains ( t ) end, "true" },
            { "no nil in numbers", function ( ) return table.contains ( T ( 0, false, "" ), nil ) end, "false" },
            { "another kind of handle stays nil", function ( ) local t = T ( ) table.add ( t, hUser )
                                                                 return table.getSize ( t ), table.getAt ( t, 0 ), table.contains ( t, nil ) end,
              "1, nil, false" },
            { "another kind keeps the element", function ( ) local t = T ( 7 ) table.setAt ( t, 0, hUser ) return Range ( t ) end, "7" },
            { "nil overwrites", function ( ) local t = T ( 7 ) table.setAt ( t, 0, nil ) return table.getAt ( t, 0 ), table.contains ( t, nil ) end,
              "nil, true" },
            { "numbers as floats", function ( ) return table.contains ( T ( 0.1 ), 0.1 ), table.contains ( T ( 1 ), 1.00000001 ) end,
              "true, true" },
            { "numbers by value, not by stored bytes",
              function ( ) local z = 0 local nan = z / z
                           return table.contains ( T ( -z ), 0 ), table.contains ( T ( nan ), nan ),
                                  table.contains ( T ( "abcd" ), 7.0064923e-45 ), table.contains ( T ( true ), 1.4e-45 ),
                                  table.contains ( T ( 1.4e-45, 1, 2, 3, 4 ), 1.4e-45 ) end,
              "true, false, false, false, true" },
            { "number is not its text", function ( ) return table.contains ( T ( 1 ), "1" ), table.contains ( T ( "1" ), 1 ) end,
              "false, false" },
            { "strings by bytes", function ( ) local t = T ( "ab", "" ) return table.contains ( t, "a" ), table.contains ( t, "ab" ),
                                                   table.contains ( t, "" ), table.contains ( t, "AB" ) end, "false, true, true, false" },
            { "booleans", function ( ) return table.contains ( T ( false ), false ), table.contains ( T ( false ), true ) end,
              "true, false" },
            { "objects", function ( ) local t = T ( hBox ) return table.contains ( t, hBox ), table.contains ( t, hOther ) end,
              "true, false" },
            { "a table value matches nothing", function ( ) return table.contains ( T ( { } ), { } ) end, "false" },
            { "other handle kind matches like nil", function ( ) return table.contains ( T ( { } ), hUser ) end, "true" },
        }
    )");
}

TEST_F(TablePackage, RangesCopiesAndOrder) {
    // Set as a global by a chunk of its own, and before the cases, because the last row joins it
    // to its expected text while the table of cases is being built. That row's loop runs from 0 to
    // MaxCopied inclusive, giving one element too many; removing the last one gives the largest
    // table that is still copied whole.
    Run("MaxCopied = " + std::to_string(AIVariable::kMaxCopiedEntries));
    // A count of -1 acts as the largest unsigned 32-bit number: from 0 the end lies beyond the
    // table and is cut to its size, while from 1 the sum wraps to 0 and nothing is returned.
    // Writing a range never grows the table, so three values from index 1 on two elements store
    // just "a". A table added to itself gets its new element before the copy is taken, hence the
    // nested size 2 rather than 1. Copying from a nested table needs its contents secured before
    // the destination, which owns it, is overwritten.
    RunTableCases(R"(
        local function Count ( ... ) return select ( "#", ... ) end
        local function Big ( ) local t = T ( ) for i = 1, 1000 do table.add ( t, i ) end return t end
        return {
            { "range from 1 for 10 on four", function ( ) return table.getRangeAt ( T ( 1, 2, 3, 4 ), 1, 10 ) end, "2, 3, 4" },
            { "range for 0", function ( ) return Count ( table.getRangeAt ( T ( 1, 2, 3, 4 ), 1, 0 ) ) end, "0" },
            { "range from 0 for -1 reaches the end", function ( ) return table.getRangeAt ( T ( 1, 2, 3 ), 0, -1 ) end, "1, 2, 3" },
            { "range from 1 for -1 wraps to nothing", function ( ) return Count ( table.getRangeAt ( T ( 1, 2, 3 ), 1, -1 ) ) end, "0" },
            { "range past the end", function ( ) return Count ( table.getRangeAt ( T ( 1, 2 ), 2, 5 ) ) end, "0" },
            { "range of 1000", function ( ) local t = Big ( ) return Count ( table.getRangeAt ( t, 0, 1000 ) ),
                                                              ( select ( 1000, table.getRangeAt ( t, 0, 1000 ) ) ) end, "1000, 1000" },
            { "setRange from 1 with three on two", function ( ) local t = T ( 1, 2 ) table.setRangeAt ( t, 1, "a", "b", "c" )
                                                                 return Range ( t ) end, "1, a" },
            { "setRange keeps on bad handles", function ( ) local t = T ( 1, 2, 3 ) table.setRangeAt ( t, 0, hUser, nil, 9 )
                                                             return Range ( t ) end, "1, nil, 9" },
            { "setRange out of range", function ( ) local t = T ( 1 ) table.setRangeAt ( t, 1, 5 ) table.setRangeAt ( t, 0 )
                                                     return Range ( t ) end, "1" },
            { "reverse of three", function ( ) local t = T ( 1, 2, 3 ) table.reverse ( t ) return Range ( t ) end, "3, 2, 1" },
            { "reverse of four", function ( ) local t = T ( 1, 2, 3, 4 ) table.reverse ( t ) return Range ( t ) end, "4, 3, 2, 1" },
            { "swap", function ( ) local t = T ( "a", "b", "c" ) table.swap ( t, 0, 2 ) table.swap ( t, 1, 1 ) table.swap ( t, 0, 3 )
                                    return Range ( t ) end, "c, b, a" },
            { "copy", function ( ) local t = T ( 9 ) table.copy ( t, T ( 1, "two", hBox ) ) return Range ( t ) end, "1, two, handle" },
            { "copy onto itself keeps it", function ( ) local t = T ( 1, 2 ) table.copy ( t, t ) return Range ( t ) end, "1, 2" },
            { "copy from a bad handle", function ( ) local t = T ( 1 ) table.copy ( t, hUser ) table.copy ( hUser, t ) return Range ( t ) end,
              "1" },
            { "copied nested table is independent",
              function ( ) local inner = T ( 1 ) local t = T ( inner ) local c = T ( ) table.copy ( c, t )
                           table.add ( table.getAt ( c, 0 ), 2 ) table.add ( inner, 3 )
                           return table.getSize ( table.getAt ( t, 0 ) ), table.getSize ( table.getAt ( c, 0 ) ), table.getSize ( inner ) end,
              "1, 2, 2" },
            { "stored table is a copy", function ( ) local inner = T ( 1 ) local t = T ( inner ) table.add ( inner, 2 )
                                                      return table.getSize ( table.getAt ( t, 0 ) ) end, "1" },
            { "table stored into itself", function ( ) local t = T ( 1 ) table.add ( t, t )
                                                        return table.getSize ( t ), table.getSize ( table.getAt ( t, 1 ) ) end, "2, 2" },
            { "copy from a table nested in it", function ( ) local t = T ( T ( 5, 6 ) ) table.copy ( t, table.getAt ( t, 0 ) )
                                                              return Range ( t ) end, "5, 6" },
            { "copy of a table one past the largest copied is empty", function ( )
                local big = T ( ) for i = 0, MaxCopied do table.add ( big, i ) end
                local t = T ( 1 ) table.copy ( t, big ) local whole = T ( 1 ) table.removeLast ( big ) table.copy ( whole, big )
                return table.getSize ( t ), table.getSize ( whole ) end, "0, " .. MaxCopied },
        }
    )");
}

// Covers nil, a user handle, an object handle, a number and a string in place of the table. Even
// contains with nil answers false here, unlike on a table that holds a nil, and the setters have
// to return without raising an error.
TEST_F(TablePackage, InvalidHandlesGiveTheDefaults) {
    // The values are listed as source text because ipairs stops at the first nil, which would end
    // the loop before any case was made. The text also serves as the label, and loadstring sees
    // hUser and hBox because they are globals. Each of the five values adds four rows.
    RunTableCases(R"(
        local tCases = { }
        for _, h in ipairs ( { "nil", "hUser", "hBox", "0", "'x'" } ) do
            local v = loadstring ( "return " .. h ) ( )
            local function Add ( label, f, expected ) tCases[ #tCases + 1 ] = { h .. " " .. label, f, expected } end
            Add ( "isEmpty and getSize", function ( ) return table.isEmpty ( v ), table.getSize ( v ) end, "true, 0" )
            Add ( "getters", function ( ) return table.getAt ( v, 0 ), table.getFirst ( v ), table.getLast ( v ),
                                                  table.contains ( v, nil ), table.reserve ( v, 0 ) end, "nil, nil, nil, false, false" )
            Add ( "range", function ( ) return select ( "#", table.getRangeAt ( v, 0, 5 ) ) end, "0" )
            Add ( "setters", function ( )
                table.setAt ( v, 0, 1 ) table.empty ( v ) table.add ( v, 1 ) table.removeAt ( v, 0 ) table.removeLast ( v )
                table.removeFirst ( v ) table.insertAt ( v, 0, 1 ) table.shuffle ( v ) table.reverse ( v ) table.swap ( v, 0, 1 )
                table.setRangeAt ( v, 0, 1 ) table.copy ( v, T ( 1 ) )
                return "ok" end, "ok" )
        end
        return tCases
    )");
}

// Predicts the whole order by repeating the shuffle in C++ from the same seed. Position i swaps
// with a partner drawn from all ten positions, not just from those not yet visited, so changing
// the range, the direction or the number of draws changes the expected text.
TEST_F(TablePackage, ShuffleDrawsOncePerPositionFromTheEngineGenerator) {
    SetRandomSeed(12345);
    // The elements are single digits, so a character's place in s is its element's index and the
    // result compares directly with the C++ string. Both t and s are globals, which lets Eval read
    // s after this chunk has ended.
    Run("t = table.newInstance ( ) for i = 0, 9 do table.add ( t, i ) end table.shuffle ( t ) "
        "s = '' for i = 0, 9 do s = s .. table.getAt ( t, i ) end");
    // The generator is the minimal standard one: its states over 2^31, as floats, pick the partners.
    std::minstd_rand0 draws(12345);
    std::string expected = "0123456789";
    uint32_t state = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // From seed 12345 the first state is 12345 * 16807 = 207482415, about 0.097 of 2^31, so
        // position 0 swaps with itself. The second is 1790989824, about 0.834, so position 1 swaps
        // with position 8.
        state = static_cast<uint32_t>(draws());
        const float unit = static_cast<float>(state) * (1.0f / 2147483648.0f);
        // The arithmetic must stay in float to pick the same partners. A state close to 2^31
        // rounds up to a unit of exactly 1; the small subtraction keeps the product just below 10,
        // so the index is at most 9 and stays inside the string.
        const size_t j = static_cast<size_t>(unit * (10.0f - 0.000001f));
        std::swap(expected[i], expected[j]);
    }
    EXPECT_EQ(Eval("s"), expected);
    // One draw per position, no more.
    EXPECT_EQ(static_cast<uint32_t>(GetRandomSeed()), state);
}

// The first half compares allocated bytes around two tables that are never stored in a model; the
// second checks that a copy stored in a model variable outlives the call that made its source.
TEST_F(TablePackage, NewTablesEndWithTheOutermostCallAndTheirCopiesLiveOn) {
    // Closes the call opened by the set-up. Without this, its handles could blur the counts below,
    // and the handler called later would not be the outermost call, so its tables would not be
    // freed on return.
    engine->EndCall();
    // A table holding a string and a nested table, made by calls from C (outside any chunk, so that only the
    // tables' own blocks come and go): all of them go at EndCall.
    lua_State* lua = Lua();
    lua_getglobal(lua, "table");
    const int package = lua_gettop(lua);
    lua_pushstring(lua, "a text long enough to have a buffer of its own");
    const int text = lua_gettop(lua);
    // Stack room, the package and the text are all obtained before the first byte reading, so that
    // Lua's own growth does not fall between the two readings and look like a leak.
    ASSERT_TRUE(lua_checkstack(lua, 40));
    const uint32_t before = Memory::GetAllocatedBytes();
    lua_getfield(lua, package, "newInstance");
    lua_call(lua, 0, 1);
    const int outer = lua_gettop(lua);
    lua_getfield(lua, package, "newInstance");
    lua_call(lua, 0, 1);
    const int nested = lua_gettop(lua);
    // The nested table gets its text before it is added to the outer one. Since adding stores a
    // copy, that copy then owns a string as well, and EndCall has to free strings at both depths.
    for (const int target : {nested, outer}) {
        lua_getfield(lua, package, "add");
        lua_pushvalue(lua, target);
        lua_pushvalue(lua, text);
        lua_call(lua, 2, 0);
    }
    lua_getfield(lua, package, "add");
    lua_pushvalue(lua, outer);
    lua_pushvalue(lua, nested);
    lua_call(lua, 2, 0);
    // Guards the equality below: if table memory were not counted here, the bytes would match
    // before and after even when nothing was freed.
    EXPECT_GT(Memory::GetAllocatedBytes(), before);
    engine->EndCall();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
    EXPECT_EQ(engine->GetHandleCount(), 0u);

    // A handler stores a new table in its model's table variable, then edits the variable in place.
    AIModel* model = NewModel("Store");
    Add(model->GetVariables(), "kept").value.SetType(kAIVariableTypeTable);
    // The three lines separate a copy from a handle. Storing t copies 1 and 'two', so the 3 added
    // to t afterwards must not appear; reading this.kept gives a handle on the variable's own
    // table, so true does. Sharing t would give four elements, and reading a copy would leave two.
    AddHandler(model, "onFill",
               "local t = table.newInstance ( ) table.add ( t, 1 ) table.add ( t, 'two' )\n"
               "this.kept ( t ) table.add ( t, 3 )\n"
               "local v = this.kept ( ) table.add ( v, true )");
    AIModelInstance* instance = user->GetAIController()->AddModel(model);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onFill", 0, nullptr));
    // The handler was the outermost call, so its return has already released both t and the handle
    // on the variable, while the variable's table remains readable below.
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    const AIVariableArray* kept = instance->FindVariable(String("kept"))->GetTableValue();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->GetCount(), 3u);
    EXPECT_STREQ((*kept)[1].GetStringValue().GetBuffer(), "two");
    EXPECT_TRUE((*kept)[2].GetBooleanValue());
}

// Stale takes handles on the stored copies through getAt, because the tables passed to T are
// separate and live until the call ends. The handle deep lies two levels down, so freeing its
// parent must invalidate it too, and the writes after the edit must have no effect. The last row
// is the opposite case: the nested table moves from index 0 to 2 by reverse, to 3 by the
// insertion, back to 2 by removeFirst and to 0 by swap, and its handle must still read size 1
// after the reserve.
TEST_F(TablePackage, HandlesOnFreedNestedTablesGiveTheDefaults) {
    // Each nested table is freed by one edit of its holder; the handle taken before reads as an invalid one,
    // and the sanitizers see no access to freed memory.
    RunTableCases(R"(
        local function Stale ( edit )
            local t = T ( T ( 1, 2 ), T ( T ( 3 ) ) )
            local a, b = table.getAt ( t, 0 ), table.getAt ( t, 1 )
            local deep = table.getAt ( b, 0 )
            edit ( t )
            table.add ( a, 1 ) table.add ( deep, 1 ) table.copy ( a, t ) table.reverse ( deep )
            return table.getSize ( a ), table.isEmpty ( deep ), table.getAt ( a, 0 ), select ( "#", table.getRangeAt ( deep, 0, 9 ) )
        end
        return {
            { "removeAt", function ( ) return Stale ( function ( t ) table.removeAt ( t, 1 ) table.removeAt ( t, 0 ) end ) end,
              "0, true, nil, 0" },
            { "removeFirst and removeLast", function ( ) return Stale ( function ( t ) table.removeFirst ( t ) table.removeLast ( t ) end ) end,
              "0, true, nil, 0" },
            { "empty", function ( ) return Stale ( function ( t ) table.empty ( t ) end ) end, "0, true, nil, 0" },
            { "setAt and setRangeAt", function ( ) return Stale ( function ( t ) table.setAt ( t, 0, 1 ) table.setRangeAt ( t, 1, 2 ) end ) end,
              "0, true, nil, 0" },
            { "copy over", function ( ) return Stale ( function ( t ) table.copy ( t, T ( 1 ) ) end ) end, "0, true, nil, 0" },
            { "kept by a move", function ( )
                local t = T ( T ( 1 ), 2, 3 ) local a = table.getAt ( t, 0 )
                table.reverse ( t ) table.insertAt ( t, 0, 0 ) table.removeFirst ( t ) table.swap ( t, 0, 2 ) table.reserve ( t, 5000 )
                return table.getSize ( a ) end, "1" },
        }
    )");
}

}  // namespace

}  // namespace TablePackageTestFile
