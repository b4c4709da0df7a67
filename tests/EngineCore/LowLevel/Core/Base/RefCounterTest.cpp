// Reference counting: the count, the last release and the memory it gives back.
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

#include <gtest/gtest.h>

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

// A concrete shared object that notes its destruction.
class Counted : public RefCounter {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed), m_payload{} {}
    // Writes through the caller's pointer, so the count can still be read after the object's
    // memory is freed.
    ~Counted() override { ++*m_destroyed; }
    // Overridden here because this has the concrete type: ReleaseObject then works with Counted's
    // size even when the call comes through a RefCounter pointer.
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagResources); }

    // Allocates under the tag that Release gives back to; with different tags, neither category's
    // count would return to its start.
    static Counted* Create(int* destroyed) {
        return Memory::New<Counted>(kMemoryTagResources, destroyed);
    }

private:
    int* m_destroyed;
    char m_payload[40];
};

}  // namespace

TEST(RefCounter, LastReleaseDestroysAndFreesTheConcreteSize) {
    const uint32_t bytesBefore = Memory::GetAllocatedBytes();
    const uint32_t categoryBefore = Memory::GetCategoryBytes(kMemoryTagResources);
    int destroyed = 0;
    Counted* object = Counted::Create(&destroyed);
    ASSERT_NE(object, nullptr);
    // A new object already holds one reference, its creator's, so one AddRef needs two Releases.
    EXPECT_EQ(object->GetReferenceCount(), 1u);
    EXPECT_EQ(object->AddRef(), object);
    EXPECT_EQ(object->GetReferenceCount(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore + sizeof(Counted));
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagResources), categoryBefore + sizeof(Counted));
    // The last release goes through the base type, where giving back the base's size would leave
    // the byte counts above their start.
    RefCounter* base = object;
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore);
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagResources), categoryBefore);
}
