// The object factory: the plain object, the pool's order and its heap overflow, handles of reused nodes, copies
// and the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Object/ObjectTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace ObjectFactoryTestFile {

namespace {

using namespace Nalvora::EngineCore;
using namespace ObjectTestSupport;

// Takes objects from an object factory, gives them back, and judges the factory by what shows from
// outside: addresses, the live count, the allocation count, handles and dump lines. The live count
// covers pooled nodes alone, so an object from the heap shows in Memory::GetAllocationCount
// instead. Addresses tell which node was handed out, while ObjectHandleTable tells whether a
// handle still names a live object. The order of releases matters, because the node given back
// last is the next one handed out.
TEST_F(ObjectFixture, APlainObjectIsAUnitCubeAtTheOrigin) {
    ASSERT_TRUE(factory->HasPool());
    for (Object* object : {factory->CreateObject(0, 0), factory->CreateObjectFromModel(nullptr, 0)}) {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetID(), 0u);
        EXPECT_EQ(object->GetReferenceCount(), 1);
        EXPECT_EQ(object->GetTypeFlags(), 0u);
        EXPECT_EQ(object->GetState(), static_cast<uint32_t>(kObjectStateActive));
        EXPECT_EQ(object->GetSector(), -1);
        EXPECT_FLOAT_EQ(object->GetBoundingBox().min.x, -0.5f);
        EXPECT_FLOAT_EQ(object->GetBoundingBox().max.z, 0.5f);
        // The sphere reaches the cube's corners: sqrt(3 * 0.5 * 0.5) = 0.866.
        EXPECT_NEAR(object->GetBoundingSphere().radius, 0.866f, 1e-3f);
        EXPECT_TRUE(factory->IsPooled(object));
        EXPECT_EQ(ObjectHandleTable::Resolve(object->GetHandle()), object);
        object->Release();
    }
    Object* numbered = factory->CreateObjectFromModel(nullptr, 42);
    EXPECT_EQ(numbered->GetID(), 42u);
    numbered->Release();
    EXPECT_EQ(factory->CreateObjectCopy(nullptr, 1), nullptr);
}

TEST_F(ObjectFixture, PooledObjectsComeInPoolOrderThenLastReturnedFirst) {
    ASSERT_EQ(factory->GetLiveCount(), 0u);
    Object* a = factory->CreateObject(0, 0);
    Object* b = factory->CreateObject(0, 0);
    Object* c = factory->CreateObject(0, 0);
    // The addresses are subtracted as integers because the step is the size of a whole node, not
    // of the Object inside it.
    const auto stride = reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a);
    EXPECT_EQ(stride, sizeof(ObjectFactory::ObjectPool::Node));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(b), stride);
    EXPECT_EQ(factory->GetLiveCount(), 3u);

    // a goes back first and c last, so the next two objects are c and then a. The third finds no
    // returned node and takes the untouched one right behind c.
    a->Release();
    c->Release();
    EXPECT_EQ(factory->GetLiveCount(), 1u);
    Object* first = factory->CreateObject(0, 0);
    Object* second = factory->CreateObject(0, 0);
    Object* third = factory->CreateObject(0, 0);
    EXPECT_EQ(first, c);
    EXPECT_EQ(second, a);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) - reinterpret_cast<uintptr_t>(c), stride);
    for (Object* object : {first, second, third, b}) object->Release();
    EXPECT_EQ(factory->GetLiveCount(), 0u);
}

TEST_F(ObjectFixture, TheObjectAfterTheLastPooledOneComesFromTheHeap) {
    std::vector<Object*> pooled;
    for (uint32_t i = 0; i < ObjectFactory::kPoolSize; ++i) pooled.push_back(factory->CreateObject(0, 0));
    EXPECT_EQ(factory->GetLiveCount(), ObjectFactory::kPoolSize);

    // Read once the pool is full, so the differences below belong to the extra object alone.
    const uint32_t allocations = Memory::GetAllocationCount();
    Object* extra = factory->CreateObject(0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(factory->IsPooled(extra));
    EXPECT_EQ(Memory::GetAllocationCount(), allocations + 1);
    EXPECT_EQ(factory->GetLiveCount(), ObjectFactory::kPoolSize);
    EXPECT_EQ(ObjectHandleTable::Resolve(extra->GetHandle()), extra);
    // The handle is copied out first, since the object's memory is gone after the release.
    const uint32_t handle = extra->GetHandle();
    extra->Release();
    EXPECT_EQ(Memory::GetAllocationCount(), allocations);
    EXPECT_EQ(ObjectHandleTable::Resolve(handle), nullptr);

    // A node given back meanwhile serves the next object.
    pooled.back()->Release();
    Object* again = factory->CreateObject(0, 0);
    EXPECT_EQ(again, pooled.back());
    // Changes nothing when the check above holds. If it fails, the test runs on, and the loop
    // below still releases the object that was really handed out.
    pooled.back() = again;
    for (Object* object : pooled) object->Release();
    EXPECT_EQ(factory->GetLiveCount(), 0u);
}

TEST_F(ObjectFixture, WithoutItsPoolTheFactoryTakesEveryObjectFromTheHeap) {
    // Has to stand right before the constructor, so that the pool's allocation is the one that
    // fails. The allocation for the object below succeeds again.
    Memory::FailNextAllocations(1);
    ObjectFactory unpooled;
    EXPECT_FALSE(unpooled.HasPool());
    Object* object = unpooled.CreateObject(kTypeShape, 3);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetID(), 3u);
    // Zero although an object exists, since heap objects are not counted.
    EXPECT_EQ(unpooled.GetLiveCount(), 0u);
    EXPECT_EQ(ObjectHandleTable::Resolve(object->GetHandle()), object);
    const uint32_t allocations = Memory::GetAllocationCount();
    EXPECT_TRUE(unpooled.DestroyObject(object));
    // The count has to fall, but the test does not fix by how much.
    EXPECT_LT(Memory::GetAllocationCount(), allocations);
    EXPECT_TRUE(unpooled.DestroyObject(nullptr));
}

TEST_F(ObjectFixture, AHandleToAReusedNodeResolvesToNothing) {
    Object* object = factory->CreateObject(0, 0);
    const uint32_t handle = object->GetHandle();
    ASSERT_NE(handle, 0u);
    object->Release();
    EXPECT_EQ(ObjectHandleTable::Resolve(handle), nullptr);

    Object* reused = factory->CreateObject(0, 0);
    ASSERT_EQ(reused, object);
    // Masking with kMaxSlots keeps the slot part of a handle. The node keeps its slot, so the two
    // handles differ in the remaining bits, the generation, and that is what makes the old one
    // resolve to null.
    EXPECT_EQ(reused->GetHandle() & ObjectHandleTable::kMaxSlots, handle & ObjectHandleTable::kMaxSlots);
    EXPECT_NE(reused->GetHandle(), handle);
    EXPECT_EQ(ObjectHandleTable::Resolve(handle), nullptr);
    EXPECT_EQ(ObjectHandleTable::Resolve(reused->GetHandle()), reused);
    reused->Release();
}

TEST_F(ObjectFixture, ANodeWhoseGenerationsAreUsedUpRegistersAnotherSlot) {
    Object* object = factory->CreateObject(0, 0);
    const uint32_t slot = object->GetHandle() & ObjectHandleTable::kMaxSlots;
    // Each release is followed by one creation, which gets the same node back and uses up one more
    // generation of its slot. With the first registration that makes kGenerationCount + 1, one
    // more than the slot can tell apart, so the last has to land in another slot.
    for (uint32_t i = 0; i < ObjectHandleTable::kGenerationCount; ++i) {
        object->Release();
        object = factory->CreateObject(0, 0);
    }
    EXPECT_TRUE(factory->IsPooled(object));
    EXPECT_NE(object->GetHandle() & ObjectHandleTable::kMaxSlots, slot);
    EXPECT_EQ(ObjectHandleTable::Resolve(object->GetHandle()), object);
    object->Release();
}

TEST_F(ObjectFixture, ACopyIsNumberedAndTakesTheSourcesKinds) {
    Object* source = factory->CreateObject(kTypeLight | kTypeSensor, 0);
    source->SetFlags(kObjectVisible);
    Object* copy = factory->CreateObjectCopy(source, 7);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), 7u);
    EXPECT_EQ(copy->GetTypeFlags(), source->GetTypeFlags());
    EXPECT_EQ(copy->GetFlags(), static_cast<uint32_t>(kObjectVisible));
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    copy->Release();
    source->Release();
}

// Where CaptureLine stores its lines, or null while nothing is captured. It is a global because
// the callback receives no context of its own.
std::vector<std::string>* g_lines = nullptr;
void CaptureLine(int category, const char* text) {
    if (g_lines != nullptr && category == kLogCategoryDebug) g_lines->push_back(text);
}

TEST_F(ObjectFixture, DumpListsThePooledObjectsInUseNewestFirst) {
    Object* objects[3] = {factory->CreateObject(0, 0), factory->CreateObject(0, 0), factory->CreateObject(0, 0)};
    std::vector<std::string> lines;
    g_lines = &lines;
    Log::SetMessageCallback(CaptureLine);
    factory->Dump();
    objects[2]->AddRef();
    factory->Dump();
    // The callback is taken out before the pointer is cleared and before lines goes out of scope,
    // so no later log line can reach a dead vector.
    Log::SetMessageCallback(nullptr);
    g_lines = nullptr;

    const std::string frame = "========================";
    const std::vector<std::string> once = {frame,          "Dumping Object Factory :", frame,          "3 Objects :",
                                           "    -> '' (1)", "    -> '' (1)",             "    -> '' (1)", frame};
    // One dump writes eight lines, so two write sixteen. The second starts at index 8 with four
    // heading lines, which puts its first object at index 12.
    ASSERT_EQ(lines.size(), 2 * once.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), once);
    EXPECT_EQ(lines[12], "    -> '' (2)");  // the newest object, listed first
    // Pairs with the AddRef between the dumps; the loop then drops the reference each object was
    // created with.
    objects[2]->Release();
    for (Object* object : objects) object->Release();
}

}  // namespace

}  // namespace ObjectFactoryTestFile
