// Tests of the hashtable package called from Lua, and through it of the rules every script function shares:
// invalid handles and handles of another kind give the defaults without an error, indexes truncate and
// compare unsigned, keys are kept in their order, stored tables are copies, and a table made by newInstance
// is freed when the outermost AI call ends while its copy in a model variable lives on.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace HashTablePackageTestFile {

namespace {

using namespace AIModelTestSupport;
using ResourceTestSupport::LogRecorder;

class HashTablePackage : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_HashTable::GetInstance()));
    }
    void TearDown() override {
        if (engine != nullptr) engine->EndCall();
        AIHostFixture::TearDown();
    }
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // Makes the Lua global a light userdata of that value.
    void SetHandleGlobal(const char* name, uintptr_t value) {
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(value));
        lua_setglobal(Lua(), name);
    }
    // The object behind the handle that the expression gives, or null.
    void* HandleObject(const std::string& expression, uint32_t kind) {
        Run("probe = " + expression);
        lua_getglobal(Lua(), "probe");
        const uintptr_t handle = reinterpret_cast<uintptr_t>(lua_touserdata(Lua(), -1));
        lua_pop(Lua(), 1);
        if (handle == 0 || (engine->GetHandleKind(static_cast<uint32_t>(handle)) & 0xFF) != kind) return nullptr;
        return engine->GetHandleObject(static_cast<uint32_t>(handle));
    }
};

TEST_F(HashTablePackage, InvalidHandlesGiveTheDefaultsWithoutAnError) {
    Run("h = hashtable.newInstance ( ) hashtable.add ( h, 'k', 1 )");
    int user = 0;
    const int32_t userHandle = engine->CreateHandle(kAIHandleKindUser, &user, false);
    ASSERT_GT(userHandle, 0);
    SetHandleGlobal("other", static_cast<uintptr_t>(userHandle));
    SetHandleGlobal("zero", 0);
    SetHandleGlobal("past", engine->GetHandleCount() + 1);
    // Past the count by the full width of the pointer, not only its low 32 bits.
    SetHandleGlobal("wide", (static_cast<uintptr_t>(1) << 32) | 1u);
    for (const char* handle : {"nil", "2", "'x'", "zero", "past", "wide", "other", "{ }"}) {
        const std::string h(handle);
        EXPECT_EQ(Eval("hashtable.getSize ( " + h + " )"), "0") << h;
        EXPECT_EQ(Eval("hashtable.isEmpty ( " + h + " )"), "true") << h;
        EXPECT_EQ(Eval("hashtable.get ( " + h + ", 'k' )"), "nil") << h;
        EXPECT_EQ(Eval("hashtable.getAt ( " + h + ", 0 )"), "nil") << h;
        EXPECT_EQ(Eval("hashtable.getKeyAt ( " + h + ", 0 )"), "") << h;
        EXPECT_EQ(Eval("hashtable.getIndex ( " + h + ", 'k' )"), "-1") << h;
        EXPECT_EQ(Eval("hashtable.contains ( " + h + ", 'k' )"), "false") << h;
        Run("hashtable.add ( " + h + ", 'z', 1 ) hashtable.set ( " + h + ", 'k', 2 ) hashtable.remove ( " + h +
            ", 'k' ) hashtable.empty ( " + h + " ) hashtable.copy ( " + h + ", h ) hashtable.copy ( h, " + h + " )");
    }
    // The valid table was left alone by all of it.
    EXPECT_EQ(Eval("hashtable.getSize ( h ) .. ' ' .. hashtable.get ( h, 'k' )"), "1 1");
    // A table handle is no hash table either.
    AIVariableArray array;
    SetHandleGlobal("array", static_cast<uintptr_t>(engine->CreateHandle(kAIHandleKindTable, &array, false)));
    EXPECT_EQ(Eval("hashtable.getSize ( array )"), "0");
}

TEST_F(HashTablePackage, KeysKeepTheirOrderAndIndexesTruncate) {
    Run("h = hashtable.newInstance ( ) "
        "hashtable.add ( h, 'ab', 'first' ) hashtable.add ( h, 'b', true ) hashtable.add ( h, 'a', 3 )");
    EXPECT_EQ(Eval("hashtable.getKeyAt ( h, 0 ) .. hashtable.getKeyAt ( h, 1 ) .. hashtable.getKeyAt ( h, 2 )"),
              "abab");
    const struct {
        const char* index;
        const char* value;
        const char* key;
    } indexes[] = {
        {"0", "3", "a"}, {"1.9", "true", "b"}, {"2", "first", "ab"}, {"-1", "nil", ""}, {"3", "nil", ""},
        {"-0.5", "3", "a"}, {"'1'", "true", "b"}, {"nil", "3", "a"}, {"1e30", "3", "a"}, {"0/0", "3", "a"},
        {"4294967298", "3", "a"}, {"4294967040", "nil", ""},
    };
    for (const auto& test : indexes) {
        EXPECT_EQ(Eval(std::string("hashtable.getAt ( h, ") + test.index + " )"), test.value) << test.index;
        EXPECT_EQ(Eval(std::string("hashtable.getKeyAt ( h, ") + test.index + " )"), test.key) << test.index;
    }
    EXPECT_EQ(Eval("hashtable.getIndex ( h, 'ab' )"), "2");
    EXPECT_EQ(Eval("hashtable.getIndex ( h, 'c' )"), "-1");

    // A second add keeps the first value; set changes only a key the table holds.
    Run("hashtable.add ( h, 'a', 4 ) hashtable.set ( h, 'b', 'now' ) hashtable.set ( h, 'c', 1 )");
    EXPECT_EQ(Eval("hashtable.get ( h, 'a' ) .. hashtable.get ( h, 'b' )"), "3now");
    EXPECT_EQ(Eval("tostring ( hashtable.contains ( h, 'c' ) ) .. hashtable.getSize ( h )"), "false3");
    // A number key is Lua's text of it: 1 and '1' are one key.
    Run("hashtable.add ( h, 1, 'one' ) hashtable.add ( h, '1', 'again' ) hashtable.add ( h, 1234567, 'big' )");
    EXPECT_EQ(Eval("hashtable.get ( h, '1' ) .. hashtable.get ( h, 1 ) .. hashtable.get ( h, '1234567' )"),
              "oneonebig");
    // A nil value makes the key; removing it takes it out.
    Run("hashtable.add ( h, 'n', nil )");
    EXPECT_EQ(Eval("tostring ( hashtable.contains ( h, 'n' ) ) .. tostring ( hashtable.get ( h, 'n' ) )"),
              "truenil");
    Run("hashtable.remove ( h, 'n' ) hashtable.remove ( h, 'absent' )");
    EXPECT_EQ(Eval("hashtable.getSize ( h )"), "5");
    Run("hashtable.empty ( h )");
    EXPECT_EQ(Eval("hashtable.isEmpty ( h )"), "true");
}

TEST_F(HashTablePackage, StoredTablesAreCopies) {
    // A table handle (an array of values) and a hash table stored in h: later changes to the sources do not
    // reach the stored copies.
    AIVariableArray array;
    array.Add(AIVariable());
    array[0].SetNumberValue(7.0f);
    SetHandleGlobal("array", static_cast<uintptr_t>(engine->CreateHandle(kAIHandleKindTable, &array, false)));
    Run("h = hashtable.newInstance ( ) inner = hashtable.newInstance ( ) hashtable.add ( inner, 'x', 1 ) "
        "hashtable.add ( h, 't', array ) hashtable.add ( h, 'i', inner ) hashtable.add ( inner, 'y', 2 )");
    array.Add(AIVariable());
    const AIVariableArray* stored = static_cast<AIVariableArray*>(HandleObject("hashtable.get ( h, 't' )", 8));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetCount(), 1u);
    EXPECT_EQ((*stored)[0].GetNumberValue(), 7.0f);
    EXPECT_EQ(Eval("hashtable.getSize ( hashtable.get ( h, 'i' ) )"), "1");
    // The handle of a stored table reaches the stored one itself.
    Run("hashtable.add ( hashtable.get ( h, 'i' ), 'z', 3 )");
    EXPECT_EQ(Eval("hashtable.getSize ( hashtable.get ( h, 'i' ) )"), "2");

    // A light userdata that is no handle keeps the value; another kind of handle too.
    SetHandleGlobal("past", engine->GetHandleCount() + 10);
    int user = 0;
    SetHandleGlobal("user", static_cast<uintptr_t>(engine->CreateHandle(kAIHandleKindUser, &user, false)));
    Run("hashtable.add ( h, 'k', 1 ) hashtable.set ( h, 'k', past ) hashtable.set ( h, 'k', user )");
    EXPECT_EQ(Eval("hashtable.get ( h, 'k' )"), "1");
    // A table, a function or nil stored: the empty object reference, read as nil.
    Run("hashtable.set ( h, 'k', { } )");
    EXPECT_EQ(Eval("hashtable.get ( h, 'k' )"), "nil");

    // Copies whose source lies inside what they replace, or holds it: h's entry 'i' replaced by a table
    // nested in it, h copied from its own entry, a table stored into itself, a table copied onto itself.
    Run("hashtable.add ( hashtable.get ( h, 'i' ), 'arr', array )");
    Run("hashtable.set ( h, 'i', hashtable.get ( hashtable.get ( h, 'i' ), 'arr' ) )");
    const AIVariableArray* replaced = static_cast<AIVariableArray*>(HandleObject("hashtable.get ( h, 'i' )", 8));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->GetCount(), 2u);
    Run("hashtable.set ( h, 'k', h ) hashtable.copy ( h, h )");
    EXPECT_EQ(Eval("hashtable.getSize ( h ) .. ' ' .. hashtable.getSize ( hashtable.get ( h, 'k' ) )"), "3 3");
    Run("hashtable.copy ( h, hashtable.get ( h, 'k' ) )");
    EXPECT_EQ(Eval("hashtable.getSize ( h ) .. ' ' .. hashtable.getKeyAt ( h, 2 )"), "3 t");
}

TEST_F(HashTablePackage, TablesTooLargeToCopyAreCopiedEmpty) {
    // One entry past the limit: a copy, or a value set from the table, is an empty table with a warning; one
    // entry fewer and the copy is whole.
    const std::string limit = std::to_string(AIVariable::kMaxCopiedEntries);
    Run("big = hashtable.newInstance ( ) for i = 0, " + limit + " do hashtable.add ( big, i, i ) end "
        "t = hashtable.newInstance ( ) hashtable.add ( t, 'k', 1 )");
    LogRecorder log;
    Run("hashtable.set ( t, 'k', big ) hashtable.copy ( t, big )");
    EXPECT_EQ(Eval("hashtable.getSize ( t )"), "0");
    Run("hashtable.add ( t, 'k', 1 ) hashtable.set ( t, 'k', big )");
    EXPECT_EQ(Eval("hashtable.getSize ( hashtable.get ( t, 'k' ) )"), "0");
    EXPECT_EQ(log.Warnings(), std::vector<std::string>(3, "A table of more than " + limit + " entries is not copied"));
    Run("hashtable.remove ( big, 0 ) hashtable.copy ( t, big )");
    EXPECT_EQ(Eval("hashtable.getSize ( t )"), limit);
}

TEST_F(HashTablePackage, HandlesOnTablesThatAreFreedBecomeInvalid) {
    // Handles on stored tables whose values are then replaced, removed, emptied or copied over: each reads
    // as an invalid handle afterwards, never as the freed table.
    Run("h = hashtable.newInstance ( ) inner = hashtable.newInstance ( ) hashtable.add ( inner, 'x', 1 ) "
        "for _, k in ipairs ( { 'a', 'b', 'c', 'd' } ) do hashtable.add ( h, k, inner ) end "
        "hashtable.add ( hashtable.get ( h, 'd' ), 'deep', inner ) "
        "a = hashtable.get ( h, 'a' ) b = hashtable.get ( h, 'b' ) c = hashtable.get ( h, 'c' ) "
        "d = hashtable.get ( h, 'd' ) deep = hashtable.get ( d, 'deep' )");
    EXPECT_EQ(Eval("hashtable.getSize ( a ) + hashtable.getSize ( deep )"), "2");
    Run("hashtable.set ( h, 'a', 1 ) hashtable.remove ( h, 'b' ) hashtable.copy ( h, inner )");
    for (const char* handle : {"a", "b", "c", "d", "deep"}) {
        const std::string h(handle);
        EXPECT_EQ(Eval("hashtable.getSize ( " + h + " )"), "0") << h;
        Run("hashtable.add ( " + h + ", 'y', 2 ) hashtable.copy ( h, " + h + " )");
    }
    EXPECT_EQ(Eval("hashtable.getKeyAt ( h, 0 ) .. hashtable.getSize ( h )"), "x1");
}

TEST_F(HashTablePackage, NewTablesEndWithTheOutermostCallAndTheirCopiesLiveOn) {
    // Exactly the table's own block comes and goes: the function is called from C, outside any chunk.
    lua_State* lua = Lua();
    lua_getglobal(lua, "hashtable");
    lua_getfield(lua, -1, "newInstance");
    ASSERT_TRUE(lua_checkstack(lua, 40));
    const uint32_t before = Memory::GetAllocatedBytes();
    lua_call(lua, 0, 1);
    ASSERT_EQ(lua_type(lua, -1), LUA_TLIGHTUSERDATA);
    EXPECT_GT(Memory::GetAllocatedBytes(), before);
    engine->EndCall();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
    EXPECT_EQ(engine->GetHandleCount(), 0u);

    // A handler stores a new table in its model's hashtable variable: the copy outlives the call.
    AIModel* model = NewModel("Store");
    Add(model->GetVariables(), "kept").value.SetType(kAIVariableTypeHashTable);
    AddHandler(model, "onFill",
               "local t = hashtable.newInstance ( )\n"
               "hashtable.add ( t, 'a', 1 ) hashtable.add ( t, 'b', 'two' )\n"
               "this.kept ( t )\n"
               "hashtable.add ( t, 'c', 3 )");
    AddHandler(model, "onRead", "trace = hashtable.getSize ( this.kept ( ) ) .. hashtable.get ( this.kept ( ), 'b' )");
    GamePlayer* user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    ASSERT_NE(user, nullptr);
    AIModelInstance* instance = user->GetAIController()->AddModel(model);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onFill", 0, nullptr));
    EXPECT_EQ(engine->GetHandleCount(), 0u);
    const AIVariableHashTable* kept = instance->FindVariable(String("kept"))->GetHashTableValue();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetCount(), 2u);
    ASSERT_TRUE(instance->CallHandler("onRead", 0, nullptr));
    EXPECT_EQ(TakeTrace(), "2two");
}

TEST_F(HashTablePackage, ArgumentsReadByTheFrameRules) {
    lua_State* lua = Lua();
    // Booleans: only nil and false are false; a position past the last argument reads as nil.
    lua_settop(lua, 0);
    lua_pushnumber(lua, 0);
    lua_pushnil(lua);
    lua_pushboolean(lua, 0);
    lua_pushstring(lua, "");
    EXPECT_TRUE(ReadScriptBoolean(lua, 1));
    EXPECT_FALSE(ReadScriptBoolean(lua, 2));
    EXPECT_FALSE(ReadScriptBoolean(lua, 3));
    EXPECT_TRUE(ReadScriptBoolean(lua, 4));
    EXPECT_FALSE(ReadScriptBoolean(lua, 5));
    EXPECT_EQ(GetScriptArgumentType(lua, 5), kScriptArgumentUnsupported);
    lua_newtable(lua);
    EXPECT_EQ(GetScriptArgumentType(lua, 5), kScriptArgumentUnsupported);
    EXPECT_EQ(ReadScriptString(lua, 5), nullptr);
    EXPECT_EQ(ReadScriptString(lua, 2), nullptr);
    lua_settop(lua, 0);

    // Numbers cross through float; integers keep the low 32 bits of a 64-bit truncation toward zero, NaN and
    // numbers past the 64-bit range giving 0.
    const struct {
        double number;
        float asFloat;
        int32_t asInteger;
    } numbers[] = {
        {4294967295.0, 4294967296.0f, 0}, {-1.9, -1.9f, -1}, {1.9, 1.9f, 1}, {-1e20, -1e20f, 0},
        {2147483520.0, 2147483520.0f, 2147483520}, {3e9, 3e9f, static_cast<int32_t>(3000000000u)},
    };
    for (const auto& test : numbers) {
        lua_pushnumber(lua, test.number);
        EXPECT_EQ(ReadScriptNumber(lua, 1), test.asFloat) << test.number;
        EXPECT_EQ(ReadScriptInteger(lua, 1), test.asInteger) << test.number;
        lua_settop(lua, 0);
    }
    lua_pushnumber(lua, std::nan(""));
    lua_pushstring(lua, " 12 ");
    lua_pushstring(lua, "12abc");
    EXPECT_EQ(ReadScriptInteger(lua, 1), 0);
    EXPECT_EQ(ReadScriptInteger(lua, 2), 12);
    EXPECT_EQ(ReadScriptInteger(lua, 3), 0);
    // A number read as a string is its text.
    lua_pushnumber(lua, 2.5);
    EXPECT_STREQ(ReadScriptString(lua, 4), "2.5");
    lua_settop(lua, 0);
}

}  // namespace

}  // namespace HashTablePackageTestFile
