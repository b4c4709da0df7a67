// Tests of the Script resource: the compaction pass, code compiled in this process and its words, error
// positions named after the script, "lub" files loaded as source and precompiled chunks refused, saving, the
// text operations on function sources, and mutated "lub" files.
#include "EngineCore/HighLevel/AI/Script.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EngineCore/External/ScriptAllocator.h"
#include "EngineCore/External/ScriptErrorPosition.h"
#include "EngineCore/HighLevel/AI/ReaderProbeOperations.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace {

using namespace Nalvora::EngineCore;
using TestFixtures::TempFolder;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

// A script made by its creator, named, with the given source; released by the destructor.
class ScriptHolder {
public:
    // The name goes in before the source, so that code compiled from the source can carry it into
    // error positions. A null argument skips its setter, which gives tests a script with no name
    // or no source.
    explicit ScriptHolder(const char* name = "Hero_Function_go", const char* source = nullptr) {
        Resource* resource = nullptr;
        EXPECT_TRUE(Script::Create(&resource));
        m_script = static_cast<Script*>(resource);
        if (name != nullptr) m_script->SetName(String(name));
        if (source != nullptr) m_script->SetSourceText(String(source));
    }
    // Gives back the reference that Create handed out. Copying is deleted because two holders of
    // one pointer would release it twice.
    ~ScriptHolder() { m_script->Release(); }
    ScriptHolder(const ScriptHolder&) = delete;
    ScriptHolder& operator=(const ScriptHolder&) = delete;
    Script* operator->() const { return m_script; }
    Script& operator*() const { return *m_script; }

private:
    Script* m_script;
};

// Copies the words out of the table, in the table's order, so that the result outlives the local
// table. Both length limits go straight to the scan.
std::vector<std::string> Words(const Script& script, uint32_t minLength, uint32_t maxLength) {
    ScriptWordTable table;
    script.CollectCompiledWords(minLength, maxLength, table);
    std::vector<std::string> words;
    for (uint32_t i = 0; i < table.GetCount(); ++i) words.push_back(Text(table.GetKeyAt(i)));
    return words;
}

// Compares whole words, so a longer word that merely holds the text does not count as a match.
bool Contains(const std::vector<std::string>& words, const std::string& word) {
    for (const std::string& w : words) {
        if (w == word) return true;
    }
    return false;
}

// Each row gives a source, the two switches and the exact compact text. dropStrings empties string
// literals, and joinLines turns line ends into spaces.
TEST(Script, Compaction) {
    struct Case {
        const char* source;
        bool dropStrings;
        bool joinLines;
        const char* compact;
    };
    const Case cases[] = {
        // Blanks between word characters become one space; '-' is one, so "--" never appears.
        {"-  -", false, false, "- -"},
        {"local  a\t=  b  -  c", false, false, "local a=b - c"},
        // Comments go, every line end stays (a carriage return and line feed are one).
        {"a = 1 -- note\nb = 2", false, false, "a=1 \nb=2"},
        {"x = 1 --[[ one\ntwo ]] y = 2", false, false, "x=1 \ny=2"},
        {"x = 1 --[==[ ]] still\n]==]y", false, false, "x=1 \ny"},
        {"a\r\nb\rc", false, false, "a\nb\rc"},
        {"a\r\nb\nc", false, true, "a b c"},
        // Strings are kept whole, comment marks and escaped quotes inside them included.
        {"s = 'a -- b'", false, false, "s='a -- b'"},
        {"t = \"a\\\\\" .. \"-- x\"", false, false, "t=\"a\\\\\"..\"-- x\""},
        {"t = \"say \\\"hi\\\" -- x\"", false, false, "t=\"say \\\"hi\\\" -- x\""},
        {"s = [[a -- b]]", false, false, "s=[[a -- b]]"},
        {"s = [=[a ]] b]=]", false, false, "s=[=[a ]] b]=]"},
        // ... or emptied, the quotes and brackets kept.
        {"s = 'a, b' .. \"c\"", true, false, "s=''..\"\""},
        {"s = [[a\nb]]", true, false, "s=[[\n]]"},
        // The last character counts too.
        {"function f() end", false, false, "function f()end"},
        {"return x", false, false, "return x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(CompactLuaSource(String(c.source), c.dropStrings, c.joinLines)), c.compact) << c.source;
    }
    // The method must give the same result as the free function when it works on the script's own
    // source, even for a script without a name.
    ScriptHolder script(nullptr, "local a = 1 -- one\nreturn a");
    EXPECT_EQ(Text(script->GetCompactSource(false, false)), "local a=1 \nreturn a");
}

TEST(Script, CompiledCodeAndItsWords) {
    ScriptHolder script("Hero_Function_go", "hud.callAction(x)");
    ASSERT_GT(script->GetCompiledCode().GetSize(), 0u);
    // What the interpreter of this process dumped: its own signature first.
    EXPECT_EQ(script->GetCompiledCode().GetData()[0], Script::kCompiledChunkSignature);
    // The names in the call are stored in the compiled code as text. "x" is stored as well, but
    // its one character is below the minimum of 3.
    const std::vector<std::string> words = Words(*script, 3, 64);
    EXPECT_TRUE(Contains(words, "hud"));
    EXPECT_TRUE(Contains(words, "callAction"));
    EXPECT_FALSE(Contains(words, "x"));

    // The same code is scanned twice and only the minimum differs: two characters fail a minimum
    // of 3 and pass a minimum of 2.
    script->SetSourceText(String("local v = \"ab\""));
    EXPECT_FALSE(Contains(Words(*script, 3, 64), "ab"));
    EXPECT_TRUE(Contains(Words(*script, 2, 64), "ab"));

    // A run longer than the maximum is cut, not dropped: of the 70 letters the first 64 come back
    // as a word.
    const std::string seventy(70, 'q');
    script->SetSourceText(String(("local v = \"" + seventy + "\"").c_str()));
    EXPECT_TRUE(Contains(Words(*script, 3, 64), seventy.substr(0, 64)));

    // Find counts from the start offset and searches a window.
    const int32_t at = script->FindInCompiledCode(String(seventy.c_str()), 0, -1);
    // The text cannot be at offset 0, because the signature checked above takes the first byte of
    // the code.
    ASSERT_GT(at, 0);
    EXPECT_EQ(script->FindInCompiledCode(String(seventy.c_str()), 4, -1), at - 4);
    // The 70 letters take the bytes from at to at + 69, so a window that ends before at + 69
    // misses the last one and nothing is found. An end of -1 searches up to the end of the code.
    EXPECT_EQ(script->FindInCompiledCode(String(seventy.c_str()), 0, at + 69), -1);
    // A start equal to the size leaves nothing to search and gives -1.
    EXPECT_EQ(script->FindInCompiledCode(String("q"), script->GetCompiledCode().GetSize(), -1), -1);
    EXPECT_EQ(script->FindInCompiledCode(String("no such text"), 0, -1), -1);

    // A source that does not compile keeps its text and has no code.
    script->SetSourceText(String("function ("));
    // The code of the earlier source must not linger after a failed compile, or the script would
    // run text it no longer holds. The word scan then returns 0 even with a minimum length of 0.
    EXPECT_EQ(script->GetCompiledCode().GetSize(), 0u);
    EXPECT_EQ(Text(script->GetSourceText()), "function (");
    ScriptWordTable none;
    EXPECT_EQ(script->CollectCompiledWords(0, 64, none), 0);
}

TEST(Script, CompiledCodeNamesTheModelAndMemberInErrors) {
    ScriptHolder script("Hero_Function_go", "local t = nil\nlocal y = t.x\n");
    const Buffer& code = script->GetCompiledCode();
    ASSERT_GT(code.GetSize(), 0u);
    lua_State* state = OpenScriptState();
    ASSERT_NE(state, nullptr);
    // The handler is pushed first and so sits at stack index 1, which is the last argument of
    // lua_pcall below. Pushing anything before it would make that index wrong.
    lua_pushcfunction(state, ScriptErrorHandler);
    // A binary chunk carries its own source name, so the name given here must not show up in the
    // message.
    ASSERT_EQ(luaL_loadbuffer(state, reinterpret_cast<const char*>(code.GetData()), code.GetSize(), "unused"), 0);
    ASSERT_NE(lua_pcall(state, 0, 0, 1), 0);
    // The script name is split at its kind: "Hero_Function_go" is reported as "[Function]
    // Hero.go". The text belongs to the Lua state, so it is compared before the state is closed.
    EXPECT_STREQ(lua_tostring(state, -1), "[Function] Hero.go (line 2): attempt to index local 't' (a nil value)");
    lua_close(state);
}

// A Kernel with its factory, whose data root is a temporary folder holding Resources/Scripts/.
class ScriptFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a started
    // Kernel and on both folders.
    void SetUp() override {
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        Kernel::GetInstance()->SetHomePath(String((folder.Root() + "/").c_str()));
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Scripts"));
    }
    // The permission is static and would leak into later tests. Resetting it here also covers a
    // test that an ASSERT ended early. The Kernel shuts down while the temporary folder still
    // exists, as members are destroyed after TearDown.
    void TearDown() override {
        Script::SetAllowCompiledScripts(false);
        Kernel::GetInstance()->Shutdown();
    }

    // Returns null when the script cannot be loaded. Otherwise the caller owns a reference and
    // must release it.
    Script* Get(const char* name) {
        return static_cast<Script*>(GetResourceFactory()->GetResource(kResourceTypeScript, String(name)));
    }

    TempFolder folder;
};

TEST_F(ScriptFiles, LoadReadsTheLubBesideTheLuaPathAsSource) {
    // The two files hold different text, so the source read back tells which one was loaded.
    ASSERT_TRUE(folder.Write("Resources/Scripts/Hero_Handler_onInit.lua", "-- the authoring copy\n"));
    ASSERT_TRUE(folder.Write("Resources/Scripts/Hero_Handler_onInit.lub", "log.message(\"hi\")\n"));
    Script* script = Get("Hero_Handler_onInit");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(Text(script->GetSourceText()), "log.message(\"hi\")\n");
    EXPECT_TRUE(Contains(Words(*script, 3, 64), "message"));
    // Loading sets the source without marking the script as changed.
    EXPECT_FALSE(script->IsModified());
    script->Release();

    // Without a "lub" file there is nothing to load.
    ASSERT_TRUE(folder.Write("Resources/Scripts/Only.lua", "x = 1\n"));
    EXPECT_EQ(Get("Only"), nullptr);
    // A name that would leave the data folder is refused before any path is opened.
    EXPECT_EQ(Get("../Escape"), nullptr);
}

TEST_F(ScriptFiles, PrecompiledChunksLoadOnlyWhenAllowed) {
    // The lengths are given because the second part starts with a zero byte, which would end a C
    // string at once. The 13 bytes end in plain filler, so this chunk is only stored and compared,
    // never run.
    const std::string chunk = std::string("\x1bLuaQ", 5) + std::string("\0\x01\x04\x08", 4) + "rest";
    ASSERT_TRUE(folder.Write("Resources/Scripts/Built.lub", chunk));
    {
        WarningCatcher warnings;
        EXPECT_EQ(Get("Built"), nullptr);
        bool named = false;
        // One line naming the script is enough, so other warnings do not upset the test.
        for (const std::string& line : warnings.Get()) named = named || line.find("Script 'Built'") != std::string::npos;
        EXPECT_TRUE(named);
    }
    // The name that was just refused loads now, so a failed load must not be remembered. The bytes
    // are kept exactly as they are in the file, and there is no source text to go with them.
    Script::SetAllowCompiledScripts(true);
    Script* script = Get("Built");
    ASSERT_NE(script, nullptr);
    const Buffer& code = script->GetCompiledCode();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(code.GetData()), code.GetSize()), chunk);
    EXPECT_TRUE(script->GetSourceText().IsEmpty());
    script->Release();

    // LoadCompiledFile admits the same way, leaving the source text as it is.
    ScriptHolder other("Other", "x = 1");
    EXPECT_TRUE(other->LoadCompiledFile(String(folder.Path("Resources/Scripts/Built.lub").c_str())));
    EXPECT_EQ(other->GetCompiledCode().GetSize(), chunk.size());
    EXPECT_EQ(Text(other->GetSourceText()), "x = 1");
    // A refusal also drops the code loaded before: the size goes from 13 to 0, so a failed load
    // never leaves old code in place.
    Script::SetAllowCompiledScripts(false);
    EXPECT_FALSE(other->LoadCompiledFile(String(folder.Path("Resources/Scripts/Built.lub").c_str())));
    EXPECT_EQ(other->GetCompiledCode().GetSize(), 0u);
    EXPECT_FALSE(other->LoadCompiledFile(String(folder.Path("none.lub").c_str())));
}

TEST_F(ScriptFiles, SaveWritesTheSourceWithLineFeedsAfterCarriageReturns) {
    // The three line ends are a lone carriage return, a full pair and a carriage return at the
    // very end. Only the first and last gain a line feed; the pair is not doubled.
    ScriptHolder script("Hero_Function_go", "a\rb\r\nc\r");
    // An empty path saves under the script's own name in Resources/Scripts. The text in memory
    // takes on the new line ends too, and the second save shows that they are not expanded again.
    ASSERT_TRUE(script->Save(String()));
    EXPECT_EQ(folder.Read("Resources/Scripts/Hero_Function_go.lua"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(Text(script->GetSourceText()), "a\r\nb\r\nc\r\n");
    ASSERT_TRUE(script->Save(String(folder.Path("elsewhere.lua").c_str())));
    EXPECT_EQ(folder.Read("elsewhere.lua"), "a\r\nb\r\nc\r\n");

    // Starts after the successful saves, so the count of two covers the unnamed script alone.
    WarningCatcher warnings;
    ScriptHolder unnamed(nullptr, "x = 1");
    EXPECT_FALSE(unnamed->Save(String()));
    ASSERT_EQ(warnings.Get().size(), 2u);
    EXPECT_EQ(warnings.Get()[0], "Trying to save a resource with no file name");
    EXPECT_EQ(warnings.Get()[1], "Could not save script ''");
    EXPECT_FALSE(script->Save(String(folder.Path("no/such/folder/x.lua").c_str())));
    EXPECT_EQ(warnings.Get().back(), "Could not save script 'Hero_Function_go'");
}

TEST(Script, FunctionSourceOperations) {
    // The two headers differ in the space before the parenthesis, which must not end up in the
    // name.
    const String withSpace("function Hero.jump (height, speed)\n  local a, b = 1, 2\n  return a\nend");
    const String withoutSpace("function Hero.jump(height)\nend");
    String name;
    EXPECT_TRUE(GetLuaFunctionName(withSpace, name));
    EXPECT_EQ(Text(name), "jump");
    EXPECT_TRUE(GetLuaFunctionName(withoutSpace, name));
    EXPECT_EQ(Text(name), "jump");
    EXPECT_TRUE(GetLuaFunctionTableName(withSpace, name));
    EXPECT_EQ(Text(name), "Hero");
    // Without an opening parenthesis there is no name. The output is cleared, so "Hero" from the
    // call before does not remain.
    EXPECT_FALSE(GetLuaFunctionName(String("function Hero.jump"), name));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_FALSE(GetLuaFunctionTableName(String("local x = 1"), name));

    ScriptNameArray names;
    EXPECT_TRUE(GetLuaFunctionParameterNames(withSpace, names));
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(Text(names[0]), "height");
    EXPECT_EQ(Text(names[1]), "speed");
    // Empty parentheses count as no parameters and give false, and the two names found before are
    // removed from the array.
    EXPECT_FALSE(GetLuaFunctionParameterNames(String("function Hero.f ( )"), names));
    EXPECT_EQ(names.GetCount(), 0u);

    // "a" is declared twice but listed once, and the result is sorted, not in source order:
    // "helper" is declared last yet comes before "i". The field localValue only starts with the
    // keyword and declares nothing.
    const String locals(
        "local a, b = 1\nlocal a\nfor i = 1, 3 do end\nfor k, v in pairs(t) do end\nlocal function helper() end\n"
        "x.localValue = 1\n");
    EXPECT_TRUE(GetLuaLocalNames(locals, names));
    std::vector<std::string> found;
    for (const String& n : names) found.push_back(Text(n));
    EXPECT_EQ(found, (std::vector<std::string>{"a", "b", "helper", "i", "k", "v"}));

    struct ReturnCase {
        const char* source;
        bool found;
        int32_t count;
    };
    // Only commas between returned values count, so those in strings, calls, tables and comments
    // are skipped: 1, "a,b" and g(2, 3) make three values. A bare return gives false with a count
    // of 0, and "returned" is not the keyword.
    const ReturnCase returns[] = {
        {"function f()\n  return\nend", false, 0},
        {"function f()\n  return 1, \"a,b\", g(2, 3)\nend", true, 3},
        {"function f() if x then return 'a' end return {1, 2} end", true, 1},
        {"function f()\n  return -1 -- a, b\nend", true, 1},
        {"function f() returned = 1 end", false, 0},
    };
    for (const ReturnCase& c : returns) {
        // Starts at a value no row expects, so the rows with 0 prove that the function writes the
        // count even when it returns false.
        int32_t count = -1;
        EXPECT_EQ(GetLuaReturnValueCount(String(c.source), count), c.found) << c.source;
        EXPECT_EQ(count, c.count) << c.source;
    }

    struct BodyCase {
        const char* source;
        bool found;
        bool empty;
    };
    // Comments and blank lines leave a body empty. A header with no end after it, or an end that
    // comes before the header, is no function: the result is false and the flag is false as well.
    const BodyCase bodies[] = {
        {"function Hero.onInit ( )\n  -- nothing yet\n\n  --[[ later\n  ]]\nend", true, true},
        {"function Hero.name ( )\n  return \"hero\"\nend", true, false},
        {"function Hero.f ( )", false, false},
        {"end function f ( )", false, false},
    };
    for (const BodyCase& c : bodies) {
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails
        // the row.
        bool isEmpty = !c.empty;
        EXPECT_EQ(IsLuaFunctionBodyEmpty(String(c.source), isEmpty), c.found) << c.source;
        EXPECT_EQ(isEmpty, c.empty) << c.source;
    }

    // The methods work on the script's source, and the setters rename in place.
    ScriptHolder script("Hero_Function_jump", "function Hero.jump (h)\n  return h\nend");
    // Each setter replaces its own part of the header and leaves the rest, including the space
    // before the parenthesis. The code is compiled again as well, which is why "Villain" is found
    // among its words below.
    EXPECT_TRUE(script->SetTableName(String("Villain")));
    EXPECT_TRUE(script->SetFunctionName(String("leap")));
    EXPECT_EQ(Text(script->GetSourceText()), "function Villain.leap (h)\n  return h\nend");
    EXPECT_TRUE(script->GetFunctionName(name));
    EXPECT_EQ(Text(name), "leap");
    int32_t count = 0;
    EXPECT_TRUE(script->GetReturnValueCount(count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Contains(Words(*script, 3, 64), "Villain"));
    // With no function header there is nothing to rename, so both setters return false.
    ScriptHolder bare("Bare", "x = 1");
    EXPECT_FALSE(bare->SetTableName(String("T")));
    EXPECT_FALSE(bare->SetFunctionName(String("f")));
}

TEST(Script, MutatedLubFilesLoadOrFailCleanly) {
    const std::string seed =
        "function Hero.onSensorCollisionBegin ( nSensorID, hTargetObject, nTargetSensorID )\n"
        "  local s = \"id \" .. nSensorID -- a comment\n"
        "  --[[ a block\n  comment ]]\n"
        "  for i = 1, 3 do object.sendEvent ( hTargetObject, 'Hero', \"onHit\", i, [[x]] ) end\n"
        "  return s, { 1, 2 }\n"
        "end\n";
    // Declared before the script, so the open hook is in place for every load and is removed only
    // after the script is released.
    TestFixtures::ServedFile served;
    ScriptHolder script("Hero_Handler_onSensorCollisionBegin");
    // A fixed seed gives the same edits on every run, so a failing round can be repeated.
    std::mt19937 random(1119);
    for (int round = 0; round < 1000; ++round) {
        // Every seventh round, starting with round 0, lets compiled chunks in: 143 of the 1000.
        Script::SetAllowCompiledScripts(round % 7 == 0);
        // Each round edits the original seed, so damage does not pile up. The special characters
        // open or close Lua strings, comments and lines, and the last one is the byte that starts
        // a compiled chunk.
        served.Serve(TestFixtures::Mutate(seed, random, "\"'[]=-\\\r\n\x1b"));
        // Whatever loaded is a sound script for every operation.
        if (script->LoadAndNotify()) TestFixtures::RunEveryScriptOperation(*script);
    }
    // This test has no fixture whose TearDown would reset the static permission.
    Script::SetAllowCompiledScripts(false);
}

}  // namespace
