// Making and destroying the attribute kinds.
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

#include <new>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Turns a kind index into an object of the matching class, and destroys it again, through a table
// of function pairs. Create and Destroy check the index and call through the current maker
// pointer; the built-in maker then picks the table row, whose template instances name the exact
// class. An attribute therefore has to be destroyed with the kind it was created with, and while
// the maker that made it is still set.
template <typename T>
ObjectAttributes* Make() {
    return Memory::New<T>(kMemoryTagObjects);
}

template <typename T>
void Unmake(ObjectAttributes* attributes) {
    // The cast restores the type that Make allocated, so a kind other than the creating one would
    // make it invalid.
    Memory::Delete(kMemoryTagObjects, static_cast<T*>(attributes));
}

// One row per kind, in type order.
struct KindRow {
    ObjectAttributes* (*make)();
    void (*unmake)(ObjectAttributes*);
};
// The row position is the kind: row 3 must stay sfx because kObjectAttributesSfx is 3. A row too
// many does not compile, but a missing one leaves null function pointers at the end.
constexpr KindRow kKinds[kObjectAttributesKindCount] = {
    {Make<ObjectCameraAttributes>, Unmake<ObjectCameraAttributes>},
    {Make<ObjectGroupAttributes>, Unmake<ObjectGroupAttributes>},
    {Make<ObjectLightAttributes>, Unmake<ObjectLightAttributes>},
    {Make<ObjectSfxAttributes>, Unmake<ObjectSfxAttributes>},
    {Make<ObjectShapeAttributes>, Unmake<ObjectShapeAttributes>},
    {Make<ObjectSensorAttributes>, Unmake<ObjectSensorAttributes>},
    {Make<ObjectOccluderAttributes>, Unmake<ObjectOccluderAttributes>},
    {Make<ObjectColliderAttributes>, Unmake<ObjectColliderAttributes>},
    {Make<ObjectReflectorAttributes>, Unmake<ObjectReflectorAttributes>},
    {Make<ObjectProjectorAttributes>, Unmake<ObjectProjectorAttributes>},
};

ObjectAttributes* CreateRealKind(uint32_t kind) { return kKinds[kind].make(); }
void DestroyRealKind(ObjectAttributes* attributes, uint32_t kind) { kKinds[kind].unmake(attributes); }

constexpr ObjectAttributes::Maker kRealMaker = {CreateRealKind, DestroyRealKind};
// Stays non-null because SetMaker turns null into the built-in maker, so Create and Destroy call
// through it without a test.
const ObjectAttributes::Maker* g_maker = &kRealMaker;

}  // namespace

ObjectAttributes* ObjectAttributes::Create(uint32_t kind) {
    // Kind 10 and above stops here, so a maker sees just 0 to 9 and needs no range check of its
    // own.
    return kind < kObjectAttributesKindCount ? g_maker->create(kind) : nullptr;
}

void ObjectAttributes::Destroy(ObjectAttributes* attributes, uint32_t kind) {
    if (attributes != nullptr && kind < kObjectAttributesKindCount) g_maker->destroy(attributes, kind);
}

void ObjectAttributes::SetMaker(const Maker* maker) { g_maker = maker != nullptr ? maker : &kRealMaker; }

}  // namespace EngineCore
}  // namespace Nalvora
