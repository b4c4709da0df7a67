// Tests of the string package called from Lua in a running game: measures, searches, edits, splitting into
// tables, number parsing, digests and encodings as case tables; format's conversions and warnings; the
// interpreter's own functions under the package's table, with no string library of the interpreter's left
// behind; find, gfind, gsub and rep giving what the interpreter's own library gives, and stopping their call
// at their limits; and the whole package installed at every reset.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "Support/EventWait.h"
#include "Support/ScriptBudgets.h"

namespace StringPackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

// T ( ... ) makes a new table holding the values; Range ( t ) gives all its elements.
const char* const kHelpers = R"(
    local function T ( ... )
        local t = table.newInstance ( )
        for i = 1, select ( "#", ... ) do table.add ( t, ( select ( i, ... ) ) ) end
        return t
    end
    local function Range ( t ) return table.getRangeAt ( t, 0, table.getSize ( t ) ) end
)";

// The fixture behind the script tests: it brings up an engine with the string package under test
// and the table package beside it. The cases are Lua texts that return rows of a name, a function
// and the results expected from it, joined with ", ".
class StringPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        // The base class sets up the engine for the one package under test, so the table package
        // has to be registered after it, once `engine` exists. Without the table package T and
        // Range would fail, as they call table.newInstance, table.add, table.getRangeAt and
        // table.getSize. The fatal assertion keeps a test's body from running when the
        // registration fails.
        SetUpPackage(AIScriptAPI_String::GetInstance());
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Table::GetInstance()));
    }
    void TearDown() override {
        // The engine pointer is null if the setup did not get as far as making one, and TearDown
        // still runs then. The call is ended before the base class takes the engine down.
        if (engine != nullptr) engine->EndCall();
        ObjectPackageFixture::TearDown();
    }
    // The helpers are Lua locals, visible only in the chunk that declares them, so their text is
    // put in front of the cases and both run as one chunk. Run on its own, the helper text would
    // leave nothing behind for the cases.
    void RunStringCases(const std::string& cases) { RunCases(std::string(kHelpers) + cases); }
};

// Needs no engine, because it reads the package's own table of entries. The first 25 entries carry
// flag 0 and are the package's functions; the last nine, from len to gsub, carry flag 1 and are
// the interpreter's. Adding, moving or renaming an entry must be matched here, and a change of the
// total also in the test of the reset, which counts 34.
TEST(StringPackageTable, EntriesInTheirOrderWithTheInterpretersLast) {
    const ScriptAPIPackage& package = AIScriptAPI_String::GetInstance();
    std::string entries;
    // Names and flags are joined into one text, so a single comparison covers the order, the flags
    // and any entry missing or added, and a failure prints the whole list. Each entry ends in a
    // space, the last one too, which is why the expected text does.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        entries += std::string(entry->name) + ":" + std::to_string(entry->flag) + " ";
    }
    EXPECT_EQ(entries,
              "isEmpty:0 getLength:0 getByte:0 format:0 replace:0 contains:0 findFirst:0 findFirstMatching:0 explode:0 "
              "lower:0 upper:0 toNumber:0 getSubString:0 crc32:0 md5:0 sha1:0 hmacsha1:0 reverse:0 compare:0 "
              "encodeHTML:0 decodeHTML:0 encodeURL:0 decodeURL:0 encodeBase64:0 encodeUTF8:0 len:1 sub:1 char:1 rep:1 "
              "byte:1 dump:1 find:1 gfind:1 gsub:1 ");
    // Indexes count from 0: entry 7 is findFirstMatching, whose two results are a position and a
    // length. Entry 25 is len, the first of the interpreter's functions, which carries an empty
    // argument text.
    EXPECT_STREQ(package.GetFunctionAt(7)->results, "nIndex, nLength");
    EXPECT_STREQ(package.GetFunctionAt(25)->arguments, "");
}

// The package's positions count from 0: in "abcabc" the search for "c" from 3 gives 5. Nothing
// found and a start outside the text both give -1, and nil is taken as an empty text. getByte
// gives a signed value, so byte 233 reads as 233 - 256 = -23, while compare orders bytes as
// unsigned and puts "\200" after "a". A fractional index loses its fraction: 1.9 reads byte 1, the
// "B" of "AB", which is 66.
TEST_F(StringPackage, MeasuresAndSearches) {
    // Lua keeps all results of a call only when it stands last in a list; earlier calls are cut to
    // one. That is why findFirstMatching stands alone in its rows, or has its pair stored in
    // locals first: "%d+" in "ab 123 45" gives position 3 and length 3, and from start 6 position
    // 7 and length 2.
    RunStringCases(R"(
        return {
            { "isEmpty", function ( ) return string.isEmpty ( "" ), string.isEmpty ( nil ), string.isEmpty ( " " ) end,
              "true, true, false" },
            { "getLength counts bytes", function ( ) return string.getLength ( "h\195\169llo" ), string.getLength ( nil ) end,
              "6, 0" },
            { "getLength of a number's text", function ( ) return string.getLength ( 2.5 ) end, "3" },
            { "getByte", function ( ) return string.getByte ( "A", 0 ), string.getByte ( "A", 1 ), string.getByte ( "\233", 0 ),
                                              string.getByte ( "AB", 1.9 ), string.getByte ( "A", -1 ), string.getByte ( nil, 0 ) end,
              "65, -1, -23, 66, -1, -1" },
            { "contains", function ( ) return string.contains ( "abc", "" ), string.contains ( nil, nil ), string.contains ( "", "a" ),
                                               string.contains ( "abc", "abc" ), string.contains ( "abc", "bc" ),
                                               string.contains ( "ab", "abc" ), string.contains ( "abc", "B" ) end,
              "true, true, false, true, true, false, false" },
            { "findFirst", function ( ) return string.findFirst ( "abcabc", "c", 3 ), string.findFirst ( "abcabc", "c", 0 ),
                                                string.findFirst ( "abcabc", "", 0 ), string.findFirst ( "abc", "c", -1 ),
                                                string.findFirst ( "abc", "c", 3 ), string.findFirst ( "", "c", 0 ),
                                                string.findFirst ( "abc", "C", 0 ), string.findFirst ( "abc", "bcd", 0 ) end,
              "5, 2, -1, -1, -1, -1, -1, -1" },
            { "findFirstMatching", function ( ) return string.findFirstMatching ( "ab 123 45", "%d+", 0 ) end, "3, 3" },
            { "findFirstMatching from a start", function ( ) return string.findFirstMatching ( "ab 123 45", "%d+", 6 ) end, "7, 2" },
            { "findFirstMatching nothing", function ( ) local a, b = string.findFirstMatching ( "abc", "%d", 0 )
                                                        local c, d = string.findFirstMatching ( "abc", "b", -1 )
                                                        return a, b, c, d end, "-1, 0, -1, 0" },
            { "compare", function ( ) local a, b, c, d = string.compare ( "a", "b" ), string.compare ( "b", "a" ),
                                                         string.compare ( "x", "x" ), string.compare ( "\200", "a" )
                                       return a < 0, b > 0, c, d > 0, string.compare ( nil, "" ) end, "true, true, 0, true, 0" },
        }
    )");
}

// replace goes from left to right and does not look again at what it has replaced: "aaa" with "aa"
// turned into "b" gives "b" and the "a" left over. An empty search text changes nothing, and a nil
// replacement deletes the matches. lower and upper change ASCII letters only, so bytes 201 and 233
// come back as they were.
TEST_F(StringPackage, EditsAndNumbers) {
    // getSubString takes a start counted from 0 and a length. A negative start counts from the
    // end, so -2 in "abcdef" begins at "e", and one before the text, such as -10, begins at its
    // first byte; a length past the end is cut. toNumber refuses trailing letters and leading
    // spaces with nil, yet reads "0x" as 0. Ten hexadecimal F digits are 2^40 - 1, but the result
    // stays at 2^32.
    RunStringCases(R"(
        local sLong = ""
        for i = 1, 300 do sLong = sLong .. "0123456789" end
        return {
            { "replace", function ( ) return string.replace ( "aaa", "aa", "b" ), string.replace ( "abc", "", "x" ),
                                              string.replace ( "a-b-c", "-", nil ), string.replace ( nil, "a", "b" ) end,
              "ba, abc, abc, " },
            { "lower and upper", function ( ) return string.lower ( "AbC\201" ) == "abc\201", string.upper ( "aBc\233" ) == "ABC\233" end,
              "true, true" },
            { "reverse", function ( ) return string.reverse ( "abc" ), string.reverse ( "" ), string.reverse ( nil ) end, "cba, , " },
            { "reverse past 2047 bytes", function ( ) local s = string.reverse ( sLong )
                                                      return string.getLength ( s ), string.getSubString ( s, 0, 3 ) end,
              "3000, 987" },
            { "getSubString", function ( ) return string.getSubString ( "abcdef", 2, 3 ), string.getSubString ( "abcdef", -2, 5 ),
                                                   string.getSubString ( "abcdef", -10, 2 ) end, "cde, ef, ab" },
            { "getSubString empty", function ( ) return string.getSubString ( "abc", 0, 0 ), string.getSubString ( "abc", 3, 1 ),
                                                         string.getSubString ( "", 0, 1 ), string.getSubString ( "abc", 1, -1 ) end,
              ", , , " },
            { "getSubString to the end", function ( ) return string.getSubString ( "abcdef", 4, 100 ), string.getSubString ( "ab", 1.9, 9 ) end,
              "ef, b" },
            { "toNumber", function ( ) return string.toNumber ( "0x1F" ), string.toNumber ( "1e3" ), string.toNumber ( "12abc" ),
                                               string.toNumber ( " 12" ), string.toNumber ( "-2.5" ), string.toNumber ( "" ),
                                               string.toNumber ( nil ), string.toNumber ( "0x" ) end,
              "31, 1000, nil, nil, -2.5, nil, nil, 0" },
            { "toNumber saturates", function ( ) return string.toNumber ( "0xFFFFFFFFFF" ) end, { 4294967296 } },
        }
    )");
}

// explode appends to the table it is given and keeps what was there, so "a,b,,c" added to a table
// holding "z" leaves z, a, b, an empty piece and c. Its result tells whether the text was split:
// without the delimiter it is false and the whole text is not added. Empty text, an empty
// delimiter and a value that is no table give false as well.
TEST_F(StringPackage, ExplodeAppendsThePiecesToATable) {
    // Explode splits first and reads the table afterwards, so a row shows the result together with
    // the table's content. The row with thousands of pieces starts from one element: 3000 times
    // "ab," adds 3000 pieces and nothing for the last comma, 3001 in all, with the first new piece
    // at index 1 and the last at 3000.
    RunStringCases(R"(
        local function Explode ( t, ... ) local b = string.explode ( ... ) return b, Range ( t ) end
        return {
            { "after what the table held", function ( ) local t = T ( "z" ) return Explode ( t, "a,b,,c", t, "," ) end,
              "true, z, a, b, , c" },
            { "a trailing delimiter adds nothing", function ( ) local t = T ( ) return Explode ( t, "a,b,", t, "," ) end, "true, a, b" },
            { "a leading one an empty piece", function ( ) local t = T ( ) return Explode ( t, ",a", t, "," ) end, "true, , a" },
            { "a longer delimiter", function ( ) local t = T ( ) return Explode ( t, "a::b:c", t, "::" ) end, "true, a, b:c" },
            { "no delimiter in the text", function ( ) local t = T ( 1 ) return Explode ( t, "abc", t, "," ) end, "false, 1" },
            { "empty text or delimiter", function ( ) local t = T ( ) return string.explode ( "", t, "," ), string.explode ( "a,b", t, "" ),
                                                                          table.getSize ( t ) end, "false, false, 0" },
            { "no table", function ( ) return string.explode ( "a,b", hUser, "," ), string.explode ( "a,b", nil, "," ) end,
              "false, false" },
            { "thousands of pieces", function ( ) local t = T ( "z" ) local b = string.explode ( string.rep ( "ab,", 3000 ), t, "," )
                                                  return b, table.getSize ( t ), table.getAt ( t, 1 ), table.getAt ( t, 3000 ) end,
              "true, 3001, ab, ab" },
        }
    )");
}

// The digests come as lowercase hexadecimal text, with crc32 padded to eight digits, so an empty
// or nil text gives 00000000. hmacsha1 takes the text first and the key second. encodeUTF8 finds
// numbers by the pattern it is given: with "&#%d;" the text "&#233;" becomes character 233, the
// two bytes 195 and 169.
TEST_F(StringPackage, DigestsAndEncodings) {
    // With true as its second argument encodeBase64 reads the text as pairs of hexadecimal digits:
    // "616263" stands for the bytes of "abc" and gives the same YWJj. An odd number of digits
    // gives an empty text. A pair is read up to its first character that is no digit, so "1g"
    // counts as byte 1 (AQ==) and "zz" as byte 0 (AA==).
    RunStringCases(R"(
        return {
            { "crc32", function ( ) return string.crc32 ( "abc" ), string.crc32 ( "" ), string.crc32 ( nil ) end,
              "352441c2, 00000000, 00000000" },
            { "md5", function ( ) return string.md5 ( "abc" ) end, "900150983cd24fb0d6963f7d28e17f72" },
            { "sha1", function ( ) return string.sha1 ( "abc" ) end, "a9993e364706816aba3e25717850c26c9cd0d89d" },
            { "hmacsha1", function ( ) return string.hmacsha1 ( "The quick brown fox jumps over the lazy dog", "key" ) end,
              "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9" },
            { "base64", function ( ) return string.encodeBase64 ( "abc" ), string.encodeBase64 ( "616263", true ),
                                             string.encodeBase64 ( "616", true ), string.encodeBase64 ( "", true ),
                                             string.encodeBase64 ( "ab", false ) end, "YWJj, YWJj, , , YWI=" },
            { "base64 of odd pairs", function ( ) return string.encodeBase64 ( "1g", true ), string.encodeBase64 ( "zz", true ) end,
              "AQ==, AA==" },
            { "URL", function ( ) return string.encodeURL ( "a b&c" ), string.decodeURL ( "a+b%26c" ) end, "a+b%26c, a b&c" },
            { "HTML", function ( ) return string.encodeHTML ( "a<b" ), string.decodeHTML ( "&lt;&#65;" ) end, "a&#60;b, <A" },
            { "UTF-8", function ( ) return string.encodeUTF8 ( "x&#233;y", "&#%d;" ) == "x\195\169y" end, "true" },
        }
    )");
}

// format's text and the warnings it wrote, for a call written in Lua.
struct Formatted {
    std::string text;
    // Compared as a whole and in order, so an empty list demands that the call wrote no warning.
    std::vector<std::string> warnings;
};

// A bad conversion leaves a warning and a gap in the text, but raises no error, so the rest of the
// format is still carried out. The tests compare both the text and the exact list of warnings, as
// a call that fills in the right text may still have warned wrongly.
TEST_F(StringPackage, FormatConvertsAndWarnsWithoutFailing) {
    const std::string option = "invalid option to `format'";
    const std::string tooLong = "invalid format (too long)";
    const std::string widthTooLong = "invalid format (width or precision too long)";
    // Long enough to be past any width or precision a format can name, since those have two digits
    // at most. "%5s" must give all 150 bytes, and "%.99s" must cut them to 99.
    const std::string long150(150, 'y');
    // A refused conversion still uses up its value: in '%y%d' with 1 and 2, %y takes the 1 and %d
    // prints 2. After it the text goes on with the next character, so '%ld' stops at the l and
    // copies the d. In '%123d' the width is 12, the 3 is taken as the conversion, and both
    // warnings come. Numbers lose their fraction (-2.7 gives -2); %d gives -2147483648 for 3e9 and
    // for 0 / 0, while %x wraps 4294967296 to 0.
    const struct {
        std::string arguments;
        Formatted expected;
    } cases[] = {
        {"'%5.1f|%d|%s', 3.14159, 42.9, 'x'", {"  3.1|42|x", {}}},
        {"'100%%'", {"100%", {}}},
        {"'%y%d', 1, 2", {"2", {option}}},
        {"'%y', 1", {"", {option}}},
        {"'50%'", {"50", {option}}},
        {"'%.3s', 'abcdef'", {"abc", {}}},
        {"'%5s', s150", {long150, {}}},
        {"'%.99s|', s150", {std::string(99, 'y') + "|", {}}},
        {"'%-4s|%4s', 'ab', 'cd'", {"ab  |  cd", {}}},
        // The values run out: numbers read 0, strings nothing.
        {"'%d|%s|%.1f'", {"0||0.0", {}}},
        {"'%s|%s|%s', 2.5, true, nil", {"2.5||", {}}},
        {"'%d %d %d %d', -2.7, 3e9, 0 / 0, '12'", {"-2 -2147483648 -2147483648 12", {}}},
        {"'%x|%X|%o|%u', 255, 4294967296, 8, -1", {"ff|0|10|4294967295", {}}},
        {"'%c%c', 72, 105", {"Hi", {}}},
        {"'%+05d|%g|%e', 42, 1e20, 0.5", {"+0042|1e+20|5.000000e-01", {}}},
        // A third digit of a width or precision is read as the conversion, which is no conversion.
        {"'%123d', 5", {"d", {widthTooLong, option}}},
        {"'%.123f', 5", {"f", {widthTooLong, option}}},
        {"'%-------------------d%d', 1, 2", {"2", {tooLong}}},
        {"'%------------------d', 1", {"1", {}}},
        {"'%ld', 1", {"d", {option}}},
        {"'%n%s', 1, 'ok'", {"ok", {option}}},
        {"nil", {"", {}}},
        {"12", {"12", {}}},
    };
    // Two rows name the global s150 instead of spelling out 150 letters. It must be set before the
    // loop, or they would format nil.
    ASSERT_TRUE(engine->RunString(("s150 = '" + long150 + "'").c_str()));
    for (const auto& test : cases) {
        // A recorder for each row, so a warning cannot be counted against the next one. The text
        // is evaluated first because that call is what writes the warnings read after it.
        LogRecorder log;
        EXPECT_EQ(Eval("string.format ( " + test.arguments + " )"), test.expected.text) << test.arguments;
        EXPECT_EQ(log.Warnings(), test.expected.warnings) << test.arguments;
    }
}

// In the first check %s takes 'v' and %d finds no value, so the text must end in "v|0"; in the
// second both values are missing and only the bar remains. The comparison is made in Lua, so a
// failure prints "false" rather than 9000 letters.
TEST_F(StringPackage, FormatReadsOnlyItsOwnValuesWhileItsTextGrows) {
    // A text longer than the interpreter's buffer moves pieces onto the stack above the values: a missing value
    // must not be read from them.
    EXPECT_EQ(Eval("string.format ( string.rep ( 'a', 9000 ) .. '%s|%d', 'v' ) == string.rep ( 'a', 9000 ) .. 'v|0'"), "true");
    // Here a stray piece would show at once: %s would print any text it found on the stack, where
    // %d could turn one into 0 and hide the mistake.
    EXPECT_EQ(Eval("string.format ( string.rep ( 'a', 9000 ) .. '%s|%s' ) == string.rep ( 'a', 9000 ) .. '|'"), "true");
}

// Shows that these functions keep the interpreter's conventions beside the package's own: sub
// counts from 1 and takes an end position, so ( "abcdef", 2, 3 ) gives "bc", where getSubString
// with the same numbers gives "cde". The extra parentheses around the inner pcall cut it to its
// first result, leaving out the error text.
TEST_F(StringPackage, TheInterpretersOwnFunctionsAndNothingElseOfItsLibrary) {
    // The interpreter's string library gives all strings a metatable when it is opened, which is
    // what makes ( "x" ):len ( ) work. A nil metatable and the failing method call therefore show
    // that the library was not opened in this state. dump itself works, but loadstring turns its
    // output away.
    RunStringCases(R"(
        local function Collect ( s, p ) local r = "" for w in string.gfind ( s, p ) do r = r .. w .. ";" end return r end
        return {
            { "len", function ( ) return string.len ( "abc" ), string.len ( "a\0b" ) end, "3, 3" },
            { "sub counts from 1", function ( ) return string.sub ( "abcdef", 2, 3 ), string.sub ( "abcdef", -2 ) end, "bc, ef" },
            { "char, rep and byte", function ( ) return string.char ( 72, 105 ), string.rep ( "ab", 3 ), string.byte ( "A" ) end,
              "Hi, ababab, 65" },
            { "find", function ( ) return string.find ( "hello", "l+" ) end, "3, 4" },
            { "gfind", function ( ) return Collect ( "one two", "%a+" ) end, "one;two;" },
            { "gsub", function ( ) return string.gsub ( "hello", "l", "L" ) end, "heLLo, 2" },
            { "errors on bad arguments", function ( ) local b, s = pcall ( string.rep ) return b, string.find ( s, "bad argument" ) ~= nil end,
              "false, true" },
            { "no string metatable", function ( ) return getmetatable ( "" ), ( pcall ( function ( ) return ( "x" ):len ( ) end ) ) end,
              "nil, false" },
            { "dump is refused by loadstring", function ( ) local f, s = loadstring ( string.dump ( function ( ) return 1 end ) )
                                                              return f, s end, "nil, precompiled chunks are refused" },
        }
    )");
    lua_State* lua = Lua();
    // Lua 5.1 notes each library it opens in this registry table under the library's name. A
    // "string" entry would mean that scripts could still reach the interpreter's own table of
    // functions, past the package's limits.
    lua_getfield(lua, LUA_REGISTRYINDEX, "_LOADED");
    // If no such table exists, no library is listed and there is nothing to check; indexing a nil
    // here would raise a Lua error outside any protected call.
    if (lua_istable(lua, -1)) {
        lua_getfield(lua, -1, "string");
        EXPECT_TRUE(lua_isnil(lua, -1)) << "the interpreter's string library is listed as loaded";
        // Takes off the looked-up field; the pop after the block takes off the registry value,
        // which was pushed whether or not it was a table. Both are needed to leave the stack as it
        // was found.
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
}

// Shows what a function gives, as type:value for each result, in a state of either kind.
const char* const kShowResults = R"(
    function ShowResults ( ... )
        local text = ""
        for i = 1, select ( "#", ... ) do
            local value = select ( i, ... )
            text = text .. type ( value ) .. ":" .. tostring ( value ) .. "|"
        end
        return text
    end
    function Collect ( s, p )
        local text = ""
        for a, b in string.gfind ( s, p ) do text = text .. tostring ( a ) .. "," .. tostring ( b ) .. ";" end
        return text
    end
)";

// Each expression through the interpreter's own string library and through the package, in a state of its own:
// the same results and the same errors.
TEST_F(StringPackage, FindGFindGSubAndRepGiveTheInterpretersResults) {
    // Each entry is a Lua list of calls, and all but the last call of a list are cut to one
    // result. The first entry therefore shows the starts 5 and 8 of the first two searches, then
    // both positions, 3 and 4, of the third. An error in any call replaces the results of its
    // whole entry, so add a call that should fail as an entry of its own.
    static const char* const kCases[] = {
        // find: plain texts, positions, anchors and the start argument.
        "string.find('hello world', 'o w'), string.find('hello world', 'o', 6), string.find('hello', 'l+')",
        "string.find('hello', '(l)(l)'), string.find('hello', '()ll()'), string.find('hello', '^h')",
        "string.find('hello', '^e'), string.find('hello', 'o$'), string.find('hello$', 'o$'), string.find('a$b', '$b')",
        "string.find('a^b', 'a^b'), string.find('^a', '^^a'), string.find('hello', '', 10), string.find('hello', '', -2)",
        "string.find('hello', 'l', -100), string.find('hello', 'l', 100), string.find('hello', 'h', 0)",
        "string.find('hello', 'l', 2.9), string.find('hello', 'l', '4'), string.find('hello', 'l', -2)",
        "string.find('a.b', '.', 1, true), string.find('a+b', '+', 1, 1), string.find('a+b', 'a+', 1, false)",
        "string.find(string.rep('ab', 1000) .. 'c', 'abc', 1, true), string.find('abc', '', 4, true)",
        "string.find('a\0b', '\0b'), string.find('a\0b', '%z'), string.find('xa\0b', 'a\0.'), string.find('a\0b', '[%z]b')",
        "string.find(12345, 3), string.find(1e15, '0+'), string.find('', ''), string.find('', 'a*')",
        // Classes and sets.
        "string.find('  x1_Y!\t', '%a+'), string.find('  x1_Y!', '%d'), string.find('x1_Y!', '%u'), string.find('x1_Y!', '%p')",
        "string.find('x1 ', '%s'), string.find('x\1', '%c'), string.find('x1_Y!', '%w+'), string.find('0xfg', '%x+')",
        "string.find('abc12', '%A+'), string.find('  ab  ', '%S+'), string.find('AB cd', '%L+'), string.find('\200\255a', '%a')",
        "string.find('x%y', '%%'), string.find('x.y', '%.'), string.find('xqy', '%q'), string.find('x\127', '%c')",
        "string.find('foo_bar9 x', '[%a_][%w_]*'), string.find('a]b', '[]]'), string.find(']]a', '[^]]'), string.find('x-', '[a-]')",
        "string.find('x-', '[-a]'), string.find('%]', '[%]]'), string.find('b', '[a-c]+'), string.find('\150', '[\128-\200]')",
        "string.find('za-', '[z-a]'), string.find('abc', '[^%a]'), string.find('a1', '[%d%a]+'), string.find('^', '[%^]')",
        // Repetitions, balances, frontiers and back-references.
        "string.find('aaab', 'a-b'), string.find('ab', 'a?b'), string.find('b', 'a?b'), string.find('xaaa', 'a*')",
        "string.find('hello world', '(.-)%s'), string.find('aaa', 'a-$'), string.find('aaa', '(a*(.))%w')",
        "string.find('f(a(b)c) d', '%b()'), string.find('a x1x2y3y b', '%bxy'), string.find('((', '%b()'), string.find('aa', '%baa')",
        "string.find('THE (quick) fox', '%f[%a]%a+', 5), string.find('hello', '%f[%l]'), string.find('hello', '%f[%z]')",
        "string.find('ab12', '%f[%d]%d+'), string.find('ab', '%f[%A]')",
        "string.find('say \'hi\' ok', '([\'\"])(.-)%1'), string.find('xaa', '(a)%1'), string.find('ab', '()a%1')",
        "string.find('abcdefghij', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)'), string.find('ab', '((a)(b))')",
        // Deep patterns: one level of nesting per item.
        "string.find('b', string.rep('a-', 250) .. 'b'), string.find('b', string.rep('a?', 250) .. 'b')",
        "string.find(string.rep('a', 250) .. 'b', string.rep('a?', 250) .. 'b')",
        "string.find(string.rep('a', 250) .. 'b', string.rep('a*', 250) .. 'b'), string.find('xb', string.rep('a*', 250))",
        "string.find(string.rep('a', 250) .. 'b', string.rep('a-', 250) .. 'b')",
        "string.find(string.rep('a', 300), string.rep('a-', 250) .. '$')",
        "string.gsub(string.rep('a', 250), string.rep('a?', 250), '<%0>')",
        "string.find(string.rep('ab', 250), string.rep('(a)b', 30))",
        // Malformed patterns and bad arguments.
        "string.find('a', '%')", "string.find('a', '[a')", "string.find('a', '[a%')", "string.find('a', '[')",
        "string.find('a', '%b')", "string.find('a', '%ba')", "string.find('a', '%f')", "string.find('a', '%fa')",
        "string.find('a', '%f(a)')", "string.find('a', '(a')", "string.find('a', 'a)')", "string.find('a', '%1')",
        "string.find('aa', '(a)%2')", "string.find('a', '%0')", "string.find('a', '(()')", "string.find('b', 'a*%')",
        "string.find('a', string.rep('(', 33) .. 'a' .. string.rep(')', 33))",
        "string.find(nil, 'a')", "string.find('a')", "string.find('a', 'b', 'x')", "string.find({}, 'a')",
        // gsub: texts with captures, tables, functions, counts and anchors.
        "string.gsub('hello world', 'o', '0'), string.gsub('hello world', 'o', '0', 1), string.gsub('hello', '', '-')",
        "string.gsub('hello world', '(%w+)', '<%1>'), string.gsub('hello world', '%w+', '%0 %0')",
        "string.gsub('hello', 'l', '%%'), string.gsub('abc', 'b', '%'), string.gsub('abc', 'b', '%x'), string.gsub('abc', '()', '%1')",
        "string.gsub('hello world', '(%w+) (%w+)', '%2 %1'), string.gsub('abc', '^a', 'x'), string.gsub('aaa', '^a', 'x')",
        "string.gsub('abc', '%w', { a = '1', b = 2 }), string.gsub('abc', '.', { })",
        "string.gsub('hello world', '%w+', function ( w ) return '<' .. w .. '>' end)",
        "string.gsub('abc', '%w', function ( c ) if c == 'b' then return nil end return false end)",
        "string.gsub('abc', '(%w)()', function ( c, p ) return c .. p end), string.gsub('abc', '%w', function ( ) return 7 end)",
        "string.gsub('abc', 'b', 5), string.gsub(123, 2, 9), string.gsub('abc', 'b', 'x', 0), string.gsub('abc', 'b', 'x', -1)",
        "string.gsub('hello', 'l*', '-'), string.gsub('abc', '', '%0'), string.gsub('a,b,,c', ',', ';', 2.5)",
        "string.gsub('x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1'), string.gsub('a\0b', '%z', 'Z'), string.gsub('abc', '(', 'x')",
        "string.gsub('abc', '%w', '%2')", "string.gsub('abc', '%w', { a = true })",
        "string.gsub('abc', '%w', function ( ) return { } end)", "string.gsub('abc', 'b', nil)",
        "string.gsub('abc', 'b', 'x', 'y')", "string.gsub('abc', '(', '%1')", "string.gsub('abc', '[', 'x')",
        "string.gsub('abc', 'b', '%9')", "string.gsub('abc', '(b)', function ( ) error ( 'inner' ) end)",
        "string.gsub('abc')", "string.gsub('abc', 'b', true)",
        // gfind (no anchor: "^" is a byte like any other).
        "Collect('k1=v1, k2=v2', '(%w+)=(%w+)'), Collect('abc', ''), Collect('hello', '()l'), Collect('abc', '^a')",
        "Collect('a^b', '^b'), Collect('one two  three', '%a+'), Collect('aaa', 'a*'), Collect(42, 2)",
        "Collect('abc', '[a')", "Collect(nil, 'a')", "Collect('abc', '(a')", "Collect('abc')",
        // rep.
        "string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1), string.rep('', 5), string.rep('ab', 2.7), string.rep(5, 2)",
        "string.rep('a')", "string.rep('a', 'x')",
    };
    // A second interpreter that the engine knows nothing of, holding only the base and string
    // libraries. The base library is needed for pcall, select, type and tostring, which the
    // wrapping text uses.
    lua_State* stock = luaL_newstate();
    ASSERT_NE(stock, nullptr);
    // In Lua 5.1 a library's open function has to be called through the interpreter, like any C
    // function of a script, and not directly from C++.
    lua_pushcfunction(stock, luaopen_base);
    lua_call(stock, 0, 0);
    lua_pushcfunction(stock, luaopen_string);
    lua_call(stock, 0, 0);
    // Both states get the same helper text, here and in the next statement, so a difference in the
    // shown results comes from the string functions and not from how they are shown.
    ASSERT_EQ(luaL_dostring(stock, kShowResults), 0);
    Run(kShowResults);
    // One result is checked against a text written out by hand. The loop only compares the two
    // states with each other, and it would pass if the helper were broken in the same way in both.
    EXPECT_EQ(Eval("ShowResults ( pcall ( function ( ) return string.find ( 'hello', '(l)(l)' ) end ) )"),
              "boolean:true|number:3|number:4|string:l|string:l|");
    for (const char* expression : kCases) {
        // pcall turns an error into false and its message, so the wording of errors is compared
        // too. Showing the type beside the value keeps the number 3 and the text "3" apart.
        const std::string shown = "ShowResults ( pcall ( function ( ) return " + std::string(expression) + " end ) )";
        // The interpreter's answer is worked out afresh for each entry rather than written down,
        // so a new entry needs nothing but its expression.
        const std::string expected = AIModelTestSupport::Eval(stock, shown);
        EXPECT_EQ(Eval(shown), expected) << expression;
    }
    lua_close(stock);
}

// The budgets of the package's own pattern functions and of the calls they run in, put back after each test.
class StringLimits : public StringPackage {
protected:
    // The limits and the time budget are static, shared by all engines of the process, so a value
    // left behind would reach the tests that run later. TearDown also runs after a failed
    // assertion, which resets at the end of a test's body would not.
    void TearDown() override {
        AIScriptAPI_String::SetPatternStepLimit(AIScriptAPI_String::kDefaultPatternStepLimit);
        AIScriptAPI_String::SetRepeatLimit(AIScriptAPI_String::kDefaultRepeatLimitKB);
        AIEngine::SetCallTimeBudget(TestFixtures::kTestCallTimeBudgetMs);
        StringPackage::TearDown();
    }
    // Calls the global function in a call of its own; true when it ran without error.
    bool Call(const char* function) {
        const Array<String, kMemoryTagAI> noFolders;
        // The function is looked up by its name as a global and gets no arguments, so the tests
        // hand data in and out through Lua globals and upvalues.
        const bool isRun = engine->CallScriptFunction(noFolders, String(), function, 0, nullptr);
        // Comes after stopped calls as well as finished ones, so that the next Call starts afresh.
        engine->EndCall();
        return isRun;
    }
    static std::vector<std::string> Warnings(const LogRecorder& log) { return log.Warnings(); }
};

// A search that backtracks without end (the interpreter's own would run for hours in one C call, where no
// instruction hook runs) and a repetition past its size limit stop their script call with a line, whatever
// protected calls the script makes; the state goes on serving calls, and a repetition of nothing two billion times
// (which the interpreter's own counts out) gives nothing at once.
TEST_F(StringLimits, SearchesAndRepetitionsPastTheirLimitsStopTheirCall) {
    // Far below what the patterns would need: five lazy items over 3000 letters can share them out
    // in about 2 x 10^15 ways from the first start alone, and none ends in a "b".
    AIScriptAPI_String::SetPatternStepLimit(2000000);
    // The limit is given in KB, so 1024 means 1048576 bytes. 600000 times "ab" is 1200000 bytes
    // and goes past it; 500000 times is 1000000 bytes and fits.
    AIScriptAPI_String::SetRepeatLimit(1024);
    // The functions are global so that Call can find them; the 3000 letters are a local they
    // share. shielded repeats a protected search for ever, so it returns only if the stop passes
    // through pcall. repeatLarge would likewise count as a finished call if its pcall could catch
    // the stop.
    Run(R"(
        local as = string.rep ( "a", 3000 )
        function backtrack ( ) string.find ( as, "a-a-a-a-a-b" ) end
        function shielded ( ) while true do pcall ( string.find, as, "a-a-a-a-a-b" ) end end
        function substitute ( ) string.gsub ( as, "a*a*a*a*a*b", "x" ) end
        function iterate ( ) for w in string.gfind ( as, "a-a-a-a-a-b" ) do end end
        function deep ( ) string.find ( as, string.rep ( "a-", 250 ) .. "b" ) end
        function repeatLarge ( ) pcall ( string.rep, "ab", 600000 ) end
        function fits ( ) found = string.find ( as .. "b", "a-b" ) .. "," .. string.len ( string.rep ( "ab", 500000 ) )
                                  .. "," .. string.len ( string.rep ( "", 2147483647 ) ) end
    )");
    // The lines are compared whole: the script call that was stopped, the string function that
    // stopped it and the limit in force. In the last row the limit set in KB is written in bytes.
    const struct {
        const char* function;
        const char* line;
    } cases[] = {
        {"backtrack", "Script call 'backtrack' stopped: string.find ran past its step limit (2000000 steps)"},
        {"shielded", "Script call 'shielded' stopped: string.find ran past its step limit (2000000 steps)"},
        {"substitute", "Script call 'substitute' stopped: string.gsub ran past its step limit (2000000 steps)"},
        {"iterate", "Script call 'iterate' stopped: string.gfind ran past its step limit (2000000 steps)"},
        {"deep", "Script call 'deep' stopped: string.find ran past its step limit (2000000 steps)"},
        {"repeatLarge", "Script call 'repeatLarge' stopped: string.rep asked for 600000 repetitions of 2 bytes, past "
                        "its limit of 1048576 bytes"},
    };
    for (const auto& test : cases) {
        // One recorder spans both calls of a row, so the count after the second call shows whether
        // it added a line.
        LogRecorder log;
        EXPECT_FALSE(Call(test.function)) << test.function;
        EXPECT_EQ(Warnings(log), std::vector<std::string>{test.line});
        // Once per kind and frame.
        EXPECT_FALSE(Call(test.function)) << test.function;
        EXPECT_EQ(Warnings(log).size(), 1u);
        // Warnings are held back for the rest of a frame, so the frame has to end before the next
        // row can expect its own line.
        engine->EndFrame();
    }
    // Runs under the same limits, after all the stopped calls. The lazy "a-b" starts at the first
    // letter and reaches the "b" after about 3000 steps, so the start is 1; the concatenation
    // keeps only that first result of find.
    EXPECT_TRUE(Call("fits"));
    // Two billion repetitions of nothing are nothing, at once.
    EXPECT_EQ(Eval("found"), "1,1000000,0");
}

// Without a step limit, a search is still held to its call's time budget, checked between its steps, and without
// a budget either to a second of work.
TEST_F(StringLimits, WithoutAStepLimitASearchStopsAtItsCallsBudgetOrAfterASecondOfWork) {
    // 0 switches the step limit off, which leaves the clock as the only thing that can end this
    // search.
    AIScriptAPI_String::SetPatternStepLimit(0);
    AIEngine::SetCallTimeBudget(200);
    Run("function backtrack ( ) string.find ( string.rep ( 'a', 3000 ), 'a-a-a-a-a-b' ) end");
    LogRecorder log;
    EXPECT_FALSE(Call("backtrack"));
    EXPECT_EQ(Warnings(log), std::vector<std::string>{"Script call 'backtrack' stopped: it ran past its time budget (200 ms)"});
    // The recorder is kept for the second half, so the first line is cleared to let the next
    // comparison expect exactly one. The frame is ended too, as a second stop in the same frame
    // could go unreported.
    log.Clear();
    engine->EndFrame();
    // 0 switches the call's budget off. The line expected now names string.find and its 1000 ms,
    // not the call's time budget, which shows which of the two checks ended the search.
    AIEngine::SetCallTimeBudget(0);
    EXPECT_FALSE(Call("backtrack"));
    EXPECT_EQ(Warnings(log), std::vector<std::string>{"Script call 'backtrack' stopped: string.find worked for more than 1000 ms"});
}

// Processes that spin on one processor, which the calling thread is pinned to as well, until the object goes (each
// also ends by itself within a minute, should the test die first). The thread's former processors come back then.
class SharedProcessor {
public:
    // Each step that fails leaves the constructor early without reporting; the caller has to ask
    // IsReady. The order matters: the thread is pinned before the forks because a child inherits
    // the processors of the thread that made it.
    explicit SharedProcessor(int spinners) {
        // The saved set is what the destructor gives back, so it has to be read before anything is
        // changed. The 0 means the calling thread.
        if (sched_getaffinity(0, sizeof(m_saved), &m_saved) != 0) return;
        // Takes the lowest processor the thread is already allowed on, since processor 0 may be
        // outside its set.
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &m_saved)) ++cpu;
        if (cpu == CPU_SETSIZE) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) return;
        // Set only once the pinning has worked; the destructor restores the saved processors on
        // this flag alone.
        m_isPinned = true;
        for (int i = 0; i < spinners; ++i) {
            const pid_t child = fork();
            // The child never leaves this branch: it must not go on to fork children of its own or
            // run the rest of the tests.
            if (child == 0) {
                // Set in the child because a pending alarm is not passed on by fork. SIGALRM ends
                // the process by default, which also breaks the endless loop.
                alarm(60);
                // The volatile counter makes each step a real memory access, so the compiler may
                // not drop the loop and the child keeps its processor busy.
                for (volatile uint64_t n = 0;; n = n + 1) {
                }
            }
            // A failed fork gives -1 and must stay out of the list: kill with -1 would signal
            // every process the user may signal. The missing child then makes IsReady false.
            if (child > 0) m_children.push_back(child);
        }
    }
    ~SharedProcessor() {
        // All children are killed before the first wait, so that the waiting thread does not have
        // to share its processor with those still spinning.
        for (pid_t child : m_children) kill(child, SIGKILL);
        // Collects each ended child, which would otherwise stay in the process table as a zombie
        // for as long as the test program runs.
        for (pid_t child : m_children) waitpid(child, nullptr, 0);
        if (m_isPinned) sched_setaffinity(0, sizeof(m_saved), &m_saved);
    }
    // A copy would kill and wait for the same children a second time, when their process numbers
    // might already belong to others.
    SharedProcessor(const SharedProcessor&) = delete;
    SharedProcessor& operator=(const SharedProcessor&) = delete;
    bool IsReady(int spinners) const { return m_isPinned && m_children.size() == size_t(spinners); }

private:
    // Holds a usable value only after sched_getaffinity has succeeded, and is read again only when
    // m_isPinned is set.
    cpu_set_t m_saved;
    bool m_isPinned = false;
    std::vector<pid_t> m_children;
};

// The second of work counts the thread's own processor time: a legitimate substitution, well within it, finishes
// while busy processes share its processor and stretch it past a second on the clock, with no time budget of its
// call to stop it either. Sharing a processor lengthens the processor time too (about two and a half times, and more
// on a loaded machine, where 8 MiB of text, under half a second alone in the address-sanitizer build, once passed the
// second): a quarter of that text (about a tenth of a second alone) shares the processor with nine busy processes.
// The thread sanitizer's instrumented matcher takes about three times as long: a sixteenth of the text (a tenth of a
// second alone, a quarter shared) shares it with five busy processes.
TEST_F(StringLimits, ASubstitutionSharingItsProcessorWithBusyProcessesFinishes) {
    // Each word takes 16 bytes of text, so 131072 words make 2 MiB and 32768 make 512 KiB.
    constexpr int kWords = TestFixtures::kIsThreadSanitized ? 32768 : 131072;
    constexpr int kBusy = TestFixtures::kIsThreadSanitized ? 5 : 9;
    AIEngine::SetCallTimeBudget(0);
    // The raw Lua text below cannot see a C++ constant, so the number reaches it as a global set
    // beforehand.
    Run("nWords = " + std::to_string(kWords));
    // A word is "word", a space, a tab and ten more spaces: 16 bytes, 12 of them one run of white
    // space that the substitution turns into a single space. The text is built while the chunk
    // loads, so the measured call does nothing but the gsub.
    Run(R"(
        local text = string.rep ( "word \t" .. string.rep ( " ", 10 ), nWords )
        function squeeze ( ) squeezed, count = string.gsub ( text, "%s+", " " ) end
    )");
    // Made only after the text is built, so the setup has the processor to itself. Being a local,
    // it ends the busy processes and gives the thread's processors back before TearDown runs.
    SharedProcessor shared(kBusy);
    // Without all the busy processes the substitution would finish easily and the test would prove
    // nothing, so it fails here instead.
    ASSERT_TRUE(shared.IsReady(kBusy));
    LogRecorder log;
    EXPECT_TRUE(Call("squeeze"));
    EXPECT_EQ(Warnings(log), std::vector<std::string>{});
    // Each word shrinks to "word" and one space, 5 bytes, with one substitution: 131072 words give
    // "655360,131072". A substitution that was cut short would miss one number or the other.
    EXPECT_EQ(Eval("string.len ( squeezed ) .. ',' .. count"),
              std::to_string(5 * kWords) + "," + std::to_string(kWords));
}

// The model's handler uses only string.len, yet after the reset and the registration of that
// model's dependencies the entire package has to be there, not just the function the model names.
TEST_F(StringPackage, EveryResetInstallsTheWholePackage) {
    ASSERT_TRUE(engine->Reset());
    AIModel* model = NewModel("Lengths");
    AddHandler(model, "onLength", "trace = string.len ( 'abc' )");
    ASSERT_TRUE(engine->RegisterAIModel(model));
    ASSERT_TRUE(engine->RegisterModelAPIDependencies(model));
    // Counts what a script can actually see in the string table: the package's 25 functions and
    // the interpreter's nine. Adding an entry to the package changes this number.
    EXPECT_EQ(Eval("( function ( ) local n = 0 for _ in pairs ( string ) do n = n + 1 end return n end ) ( )"), "34");
    EXPECT_EQ(Eval("string.format ( '%5.1f', 3.14159 )"), "  3.1");
    // The empty text shows that the package's format is in place, since the interpreter's own
    // would raise an error for %y.
    EXPECT_EQ(Eval("string.format ( '%y' )"), "");
    EXPECT_EQ(Eval("string.len ( 'abc' )"), "3");
    // A metatable on strings would mean that the reset had opened the interpreter's string
    // library.
    EXPECT_EQ(Eval("getmetatable ( '' )"), "nil");
}

}  // namespace

}  // namespace StringPackageTestFile
