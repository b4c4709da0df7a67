// Tests of the AI engine's handle table: 1-based handles that restart after a clear, invalid handles, and
// owned objects freed by the clear.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace {

using namespace Nalvora::EngineCore;

TEST(AIEngine, HandlesCountFromOneUntilCleared) {
    AIEngine engine;
    int objects[3];
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindObject, &objects[0], false), 1);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindUser, &objects[1], false), 2);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindScene, &objects[2], false), 3);
    EXPECT_EQ(engine.GetHandleKind(2), static_cast<uint32_t>(kAIHandleKindUser));
    EXPECT_EQ(engine.GetHandleObject(3), &objects[2]);
    EXPECT_EQ(engine.GetHandleKind(0), 0u);
    EXPECT_EQ(engine.GetHandleObject(4), nullptr);
    engine.ClearHandles();
    EXPECT_EQ(engine.GetHandleCount(), 0u);
    EXPECT_EQ(engine.GetHandleObject(1), nullptr);
    EXPECT_EQ(engine.CreateHandle(kAIHandleKindObject, &objects[0], false), 1);
}

TEST(AIEngine, ClearingFreesOwnedObjects) {
    AIEngine engine;
    const uint32_t before = Memory::GetAllocatedBytes();
    // A table made for a script, holding a string, as the packages' constructors make it.
    void* block = Memory::Alloc(sizeof(AIVariableArray), kMemoryTagAI, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    AIVariableArray* table = new (block) AIVariableArray();
    AIVariable text;
    // Longer than the largest string pool slot, so that it comes from the heap and goes back to it.
    text.SetStringValue(String(std::string(300, 's').c_str()));
    table->Add(text);
    text.SetType(kAIVariableTypeNil);
    const int32_t handle = engine.CreateHandle(kAIHandleKindTable, table, true);
    ASSERT_EQ(handle, 1);
    EXPECT_EQ(engine.GetHandleKind(1), kAIHandleKindTable | kAIHandleOwned);
    int object = 0;
    engine.CreateHandle(kAIHandleKindObject, &object, false);
    engine.ClearHandles();
    EXPECT_EQ(Memory::GetAllocatedBytes(), before);
}

}  // namespace
