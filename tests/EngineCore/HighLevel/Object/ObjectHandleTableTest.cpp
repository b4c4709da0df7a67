// The registry of live objects names every kind it holds only as that kind: a handle of a HUD component never
// resolves to an object, a user or an action, even once its slot is taken by something of another kind.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"

namespace ObjectHandleTableTestFile {

namespace {

using namespace Nalvora::EngineCore;

TEST(ObjectHandleTable, AHandleResolvesOnlyAsItsKindAndOnlyWhileRegistered) {
    int component = 0;
    int action = 0;
    const uint32_t componentHandle = ObjectHandleTable::Register(kHandleKindHUDComponent, &component);
    ASSERT_NE(componentHandle, 0u);
    EXPECT_EQ(ObjectHandleTable::Resolve(kHandleKindHUDComponent, componentHandle), &component);
    for (HandleKind other : {kHandleKindObject, kHandleKindUser, kHandleKindHUDAction, kHandleKindHUDTimer}) {
        EXPECT_EQ(ObjectHandleTable::Resolve(other, componentHandle), nullptr) << int(other);
    }
    EXPECT_EQ(ObjectHandleTable::Resolve(componentHandle), nullptr) << "not an object";

    ObjectHandleTable::Unregister(componentHandle);
    const uint32_t actionHandle = ObjectHandleTable::Register(kHandleKindHUDAction, &action);
    EXPECT_EQ(actionHandle & ObjectHandleTable::kMaxSlots, componentHandle & ObjectHandleTable::kMaxSlots)
        << "the freed slot is taken again";
    EXPECT_EQ(ObjectHandleTable::Resolve(kHandleKindHUDComponent, componentHandle), nullptr);
    EXPECT_EQ(ObjectHandleTable::Resolve(kHandleKindHUDAction, componentHandle), nullptr) << "old generation";
    EXPECT_EQ(ObjectHandleTable::Resolve(kHandleKindHUDAction, actionHandle), &action);
    EXPECT_EQ(ObjectHandleTable::Register(kHandleKindHUDTimer, nullptr), 0u);
    ObjectHandleTable::Unregister(actionHandle);
    EXPECT_EQ(ObjectHandleTable::Resolve(kHandleKindHUDAction, actionHandle), nullptr);
}

}  // namespace

}  // namespace ObjectHandleTableTestFile
