// The object pool, object creation and destruction, and the factory's dump.
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kPoolBytes = ObjectFactory::kPoolHeaderSize + ObjectFactory::kPoolSize * sizeof(ObjectFactory::Node);
static_assert(sizeof(ObjectFactory::Node) % 8 == 0, "pool nodes stay 8-aligned behind the count header");

}  // namespace

ObjectFactory::ObjectFactory()
    : m_pool(nullptr),
      m_liveHead(nullptr),
      m_freeHead(nullptr),
      m_nodeCount(0),
      m_liveCount(0),
      m_firstSlot(ObjectHandleTable::kNoSlot) {
    uint8_t* block = static_cast<uint8_t*>(Q3V_ALLOC(kPoolBytes, kMemoryTagObjects));
    if (block == nullptr) return;
    const uint32_t count = kPoolSize;
    std::memcpy(block, &count, sizeof(count));
    m_pool = reinterpret_cast<Node*>(block + kPoolHeaderSize);
    m_nodeCount = kPoolSize;
    m_firstSlot = ObjectHandleTable::ReserveSlots(kPoolSize);
    for (uint32_t i = 0; i < kPoolSize; ++i) {
        Node& node = m_pool[i];
        new (&node.object) Object(Object::PooledTag());
        node.live = false;
        node.previous = i > 0 ? &m_pool[i - 1] : nullptr;
        node.next = i + 1 < kPoolSize ? &m_pool[i + 1] : nullptr;
    }
    m_freeHead = m_pool;
}

ObjectFactory::~ObjectFactory() {
    if (m_pool != nullptr) {
        for (uint32_t i = 0; i < m_nodeCount; ++i) m_pool[i].object.~Object();
        Memory::Free(reinterpret_cast<uint8_t*>(m_pool) - kPoolHeaderSize, kPoolBytes);
    }
    if (m_firstSlot != ObjectHandleTable::kNoSlot) ObjectHandleTable::ReleaseSlots(m_firstSlot, m_nodeCount);
    m_pool = nullptr;
    m_liveHead = nullptr;
    m_freeHead = nullptr;
    m_nodeCount = 0;
    m_liveCount = 0;
    m_firstSlot = ObjectHandleTable::kNoSlot;
}

ObjectFactory::Node* ObjectFactory::NodeOf(const Object* object) const {
    if (m_pool == nullptr || object == nullptr) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&m_pool[0].object);
    const uintptr_t end = reinterpret_cast<uintptr_t>(&m_pool[m_nodeCount]);
    if (address < first || address >= end || (address - first) % sizeof(Node) != 0) return nullptr;
    return &m_pool[(address - first) / sizeof(Node)];
}

bool ObjectFactory::IsPooled(const Object* object) const { return NodeOf(object) != nullptr; }

Object* ObjectFactory::TakeObject() {
    Node* node = m_freeHead;
    if (node == nullptr) {
        void* block = Q3V_ALLOC(sizeof(Object), kMemoryTagObjects);
        return block != nullptr ? new (block) Object() : nullptr;
    }
    m_freeHead = node->next;
    if (m_freeHead) m_freeHead->previous = nullptr;
    node->previous = nullptr;
    node->next = m_liveHead;
    if (m_liveHead) m_liveHead->previous = node;
    m_liveHead = node;
    node->live = true;
    ++m_liveCount;
    Object& object = node->object;
    if (m_firstSlot != ObjectHandleTable::kNoSlot) {
        object.m_handle = ObjectHandleTable::Activate(m_firstSlot + static_cast<uint32_t>(node - m_pool), &object);
    }
    // A node whose slot has used up its generations (or a pool without slots) registers like a heap object.
    if (object.m_handle == 0) object.m_handle = ObjectHandleTable::Register(&object);
    return &object;
}

uint32_t ObjectFactory::AssignIDs(Object* object, uint32_t id) {
    object->SetID(id++);
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes()) {
        for (uint32_t i = 0; i < group->GetChildCount(); ++i) {
            if (Object* child = group->GetChildAt(i)) id = AssignIDs(child, id);
        }
    }
    return id;
}

Object* ObjectFactory::CreateObject(uint32_t typeFlags, uint32_t firstID) {
    Object* object = TakeObject();
    if (object == nullptr) return nullptr;
    object->AddTypeFlags(typeFlags, true);
    if (firstID != 0) AssignIDs(object, firstID);
    return object;
}

Object* ObjectFactory::CreateObjectCopy(const Object* source, uint32_t firstID) {
    if (source == nullptr) return nullptr;
    Object* object = TakeObject();
    if (object == nullptr) return nullptr;
    object->AddTypeFlags(source->GetTypeFlags(), true);
    if (firstID != 0) AssignIDs(object, firstID);
    object->CopyFrom(*source, true);
    return object;
}

Object* ObjectFactory::CreateObjectFromModel(ObjectModel* /*model*/, uint32_t firstID) {
    // Models carry no default object yet: every model gives the plain object.
    return CreateObject(kTypeDummy, firstID);
}

bool ObjectFactory::DestroyObject(Object* object) {
    Node* node = m_liveCount != 0 ? NodeOf(object) : nullptr;
    if (node != nullptr && !node->live) return true;
    if (node != nullptr) {
        if (node->previous) {
            node->previous->next = node->next;
        } else {
            m_liveHead = node->next;
        }
        if (node->next) node->next->previous = node->previous;
        node->next = m_freeHead;
        node->previous = nullptr;
        if (m_freeHead) m_freeHead->previous = node;
        m_freeHead = node;
        node->live = false;
        --m_liveCount;
        object->~Object();
        new (object) Object(Object::PooledTag());
    } else if (object != nullptr) {
        FreeHeapObject(object);
    }
    return true;
}

void ObjectFactory::FreeHeapObject(Object* object) {
    object->~Object();
    Memory::Free(object, sizeof(Object));
}

void ObjectFactory::Dump() const {
    Log::Message(kLogCategoryDebug, "========================");
    Log::Message(kLogCategoryDebug, "Dumping Object Factory :");
    Log::Message(kLogCategoryDebug, "========================");
    Log::MessageF(kLogCategoryDebug, "%d Objects :", static_cast<int>(m_liveCount));
    for (const Node* node = m_liveHead; node != nullptr; node = node->next) {
        Log::MessageF(kLogCategoryDebug, "    -> '%s' (%d)", "", static_cast<int>(node->object.GetReferenceCount()));
    }
    Log::Message(kLogCategoryDebug, "========================");
}

}  // namespace EngineCore
}  // namespace Nalvora
