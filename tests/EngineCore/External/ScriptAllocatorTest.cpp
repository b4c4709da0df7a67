// Tests of the interpreter's allocator over the script allocator: a state runs and gives every block back,
// and a shrink that finds no new block keeps the old one.
#include "EngineCore/External/ScriptAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

// Runs a chunk that builds a table of strings in a fresh state, then closes the state.
void RunAndClose() {
    lua_State* state = OpenScriptState();
    ASSERT_NE(state, nullptr);
    const char source[] = "local t = {} for i = 1, 2000 do t[i] = tostring(i) .. ' of many' end return #t";
    luaopen_base(state);
    ASSERT_EQ(luaL_loadbuffer(state, source, sizeof(source) - 1, "=probe"), 0);
    ASSERT_EQ(lua_pcall(state, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(state, -1), 2000);
    lua_close(state);
}

TEST(ScriptAllocator, AStateRunsAndGivesEveryBlockBack) {
    // The string pools that the first run creates stay for later strings; the second run takes nothing more.
    RunAndClose();
    const uint32_t before = Memory::GetAllocatedBytes();
    const uint32_t blocks = Memory::GetAllocationCount();
    RunAndClose();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ScriptAllocator, AFailedShrinkKeepsTheOldBlock) {
    void* block = ScriptAllocate(nullptr, nullptr, 0, 300);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 300);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(ScriptAllocate(nullptr, block, 300, 280), block);
    // A growth that fails answers null and leaves the block to its owner.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(ScriptAllocate(nullptr, block, 300, 4000), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[299], 7);
    EXPECT_EQ(ScriptAllocate(nullptr, block, 300, 0), nullptr);
}
