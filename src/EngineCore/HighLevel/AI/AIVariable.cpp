// Script values: type changes, setters, and the deep copies of strings, tables, hash tables, documents and
// object references.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>
#include <new>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The current game's AI engine; null when no game runs.
AIEngine* CurrentEngine() {
    const Game* game = KernelServices::GetCurrentGame();
    return game != nullptr ? game->GetAIEngine() : nullptr;
}

// The handles on the nodes and attributes of a document that goes; other values have none.
template <typename T>
void ForgetInnerHandles(AIEngine&, const T*) {}
void ForgetInnerHandles(AIEngine& engine, const XMLObject* document) { engine.ForgetXMLHandles(document, false); }

// Frees a table, hash table or document that SetType made with Memory::New under the AI tag; the handles
// that scripts hold on it become invalid first, so that none is followed to freed memory.
template <typename T>
void DeleteValue(T* value) {
    if (value == nullptr) return;
    AIEngine* engine = CurrentEngine();
    if (engine != nullptr) {
        engine->ForgetHandleObject(value);
        ForgetInnerHandles(*engine, value);
    }
    Memory::Delete(kMemoryTagAI, value);
}

// The values held by a table or hash table (a hash table's in the order of its keys); null for another type.
const AIVariableArray* ValuesOf(const AIVariable& value) {
    if (const AIVariableArray* table = value.GetTableValue()) return table;
    if (const AIVariableHashTable* pairs = value.GetHashTableValue()) return &pairs->GetValues();
    return nullptr;
}

// The entries of the values, nested ones included, until past the limit. Walks without recursion: every
// table waiting on the stack is an entry counted already, so the stack never holds more than the limit and the
// count reads about as many entries as it adds. A stack that cannot grow answers past the limit: the copy is
// refused rather than made uncounted.
uint64_t CountEntries(const AIVariableArray& values) {
    Array<const AIVariableArray*, kMemoryTagAI> pending;
    uint64_t count = values.GetCount();
    const AIVariableArray* next = &values;
    for (;;) {
        for (uint32_t i = 0; i < next->GetCount() && count <= AIVariable::kMaxCopiedEntries; ++i) {
            const AIVariableArray* nested = ValuesOf((*next)[i]);
            if (nested == nullptr || nested->GetCount() == 0) continue;
            count += nested->GetCount();
            if (pending.Add(nested) == decltype(pending)::kInvalidIndex) {
                return uint64_t(AIVariable::kMaxCopiedEntries) + 1;
            }
        }
        if (pending.IsEmpty() || count > AIVariable::kMaxCopiedEntries) return count;
        next = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
    }
}

// A table or hash table that a copy made empty, to be filled from its source.
struct PendingFill {
    const void* source;
    void* target;
    uint8_t type;
};

// The deep copy running on this thread (null when none). A table or hash table met inside the value it copies
// is made empty and queued here rather than filled at once, so that a copy needs heap for what waits, never
// call stack for the depth; the outermost copy fills the queued ones in turn, each fill queueing those nested
// in it.
thread_local Array<PendingFill, kMemoryTagAI>* t_pendingFills = nullptr;

// Fills an empty table or hash table from its source: a table grown once to the source's count, then each
// element copied in order (one for which no room can be made is skipped); a hash table by its copy operation.
void Fill(const PendingFill& fill) {
    if (fill.type == kAIVariableTypeTable) {
        const AIVariableArray& source = *static_cast<const AIVariableArray*>(fill.source);
        AIVariableArray& target = *static_cast<AIVariableArray*>(fill.target);
        if (source.GetCount() > target.GetCapacity()) target.Grow(source.GetCount() - target.GetCapacity());
        for (const AIVariable& element : source) target.Add(element);
    } else {
        static_cast<AIVariableHashTable*>(fill.target)->Copy(*static_cast<const AIVariableHashTable*>(fill.source));
    }
}

// Runs `copy`, which copies one value, and then, outermost, every table it queued and every one they queue in
// turn, so that the copy is whole when this returns. Nested in a running copy, it runs `copy` alone: what that
// queues joins the running copy.
template <typename Copy>
void CopyDeeply(const Copy& copy) {
    if (t_pendingFills != nullptr) {
        copy();
        return;
    }
    Array<PendingFill, kMemoryTagAI> pending;
    t_pendingFills = &pending;
    copy();
    while (!pending.IsEmpty()) {
        const PendingFill next = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        Fill(next);
    }
    t_pendingFills = nullptr;
}

// Inside a running copy, queues the filling of the target from the source and answers true; false when no
// copy runs. A table that the queue cannot take stays empty.
bool QueueFill(const void* source, void* target, uint8_t type) {
    if (t_pendingFills == nullptr) return false;
    if (source != nullptr && target != nullptr) t_pendingFills->Add(PendingFill{source, target, type});
    return true;
}

// A table or hash table that a release empties; a null table for any other value.
struct HeldTable {
    uint8_t type;
    void* table;
};

HeldTable HeldTableOf(const AIVariable& value) {
    if (AIVariableArray* table = value.GetTableValue()) return HeldTable{kAIVariableTypeTable, table};
    if (AIVariableHashTable* pairs = value.GetHashTableValue()) return HeldTable{kAIVariableTypeHashTable, pairs};
    return HeldTable{kAIVariableTypeNil, nullptr};
}

uint32_t HeldCount(const HeldTable& held) {
    return held.type == kAIVariableTypeTable ? static_cast<AIVariableArray*>(held.table)->GetCount()
                                             : static_cast<AIVariableHashTable*>(held.table)->GetCount();
}

AIVariable& HeldValueAt(const HeldTable& held, uint32_t index) {
    return held.type == kAIVariableTypeTable ? (*static_cast<AIVariableArray*>(held.table))[index]
                                             : static_cast<AIVariableHashTable*>(held.table)->GetValueAt(index);
}

// Destroys the values from the index on (a hash table's with their keys).
void RemoveHeldValuesFrom(const HeldTable& held, uint32_t index) {
    const uint32_t count = HeldCount(held);
    if (held.type == kAIVariableTypeTable) {
        static_cast<AIVariableArray*>(held.table)->RemoveRange(index, count - index);
    } else {
        for (uint32_t i = count; i-- > index;) static_cast<AIVariableHashTable*>(held.table)->RemoveAt(i);
    }
}

void DeleteHeld(const HeldTable& held) {
    if (held.type == kAIVariableTypeTable) {
        DeleteValue(static_cast<AIVariableArray*>(held.table));
    } else {
        DeleteValue(static_cast<AIVariableHashTable*>(held.table));
    }
}

// Whether the value is a table or hash table with something in it, whose release would walk further down.
bool HoldsValues(const AIVariable& value) {
    const AIVariableArray* values = ValuesOf(value);
    return values != nullptr && values->GetCount() > 0;
}

// True, with the warning, when the values hold more entries than one copy takes; never inside a running copy,
// whose outermost value was counted whole.
bool IsTooLarge(const AIVariableArray& values) {
    if (t_pendingFills != nullptr || CountEntries(values) <= AIVariable::kMaxCopiedEntries) return false;
    Log::WarningF(kLogCategoryScripting, "A table of more than %u entries is not copied",
                  static_cast<unsigned>(AIVariable::kMaxCopiedEntries));
    return true;
}

}  // namespace

bool AIVariable::IsTooLargeToCopy(const AIVariableArray& table) { return IsTooLarge(table); }
bool AIVariable::IsTooLargeToCopy(const AIVariableHashTable& table) { return IsTooLarge(table.GetValues()); }

AIVariable::AIVariable(const AIVariable& other) : AIVariable() { CopyFrom(other); }

AIVariable& AIVariable::operator=(const AIVariable& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

void AIVariable::Release() {
    switch (m_type) {
        case kAIVariableTypeString:
            reinterpret_cast<String*>(m_value.string)->~String();
            break;
        case kAIVariableTypeTable:
        case kAIVariableTypeHashTable:
            ReleaseTables();
            break;
        case kAIVariableTypeXML:
            DeleteValue(m_value.xml);
            break;
        default:
            break;
    }
    std::memset(&m_value, 0, sizeof(m_value));
}

void AIVariable::ReleaseTables() {
    HeldTable current = HeldTableOf(*this);
    if (current.table == nullptr) return;
    // The table the walk came down from; null at the top.
    HeldTable above{kAIVariableTypeNil, nullptr};
    for (;;) {
        // The values behind the last one that holds something go now: their release nests nothing.
        uint32_t index = HeldCount(current);
        while (index > 0 && !HoldsValues(HeldValueAt(current, index - 1))) --index;
        if (index == 0) {
            DeleteHeld(current);
            if (above.table == nullptr) return;
            // Back up: the last value of the table above led down here, and holds the table above that one.
            AIVariable& way = HeldValueAt(above, HeldCount(above) - 1);
            current = above;
            above = HeldTableOf(way);
            way.m_type = kAIVariableTypeNil;
            std::memset(&way.m_value, 0, sizeof(way.m_value));
            RemoveHeldValuesFrom(current, HeldCount(current) - 1);
            continue;
        }
        RemoveHeldValuesFrom(current, index);
        // Down into the last value's table: that value holds the table above instead until the walk comes back.
        AIVariable& way = HeldValueAt(current, index - 1);
        const HeldTable nested = HeldTableOf(way);
        way.m_type = above.type;
        std::memset(&way.m_value, 0, sizeof(way.m_value));
        if (above.type == kAIVariableTypeTable) {
            way.m_value.table = static_cast<AIVariableArray*>(above.table);
        } else if (above.type == kAIVariableTypeHashTable) {
            way.m_value.hashTable = static_cast<AIVariableHashTable*>(above.table);
        }
        above = current;
        current = nested;
    }
}

void AIVariable::SetType(uint8_t type) {
    if (type == m_type) return;
    Release();
    m_type = type;
    switch (type) {
        case kAIVariableTypeString:
            new (m_value.string) String();
            break;
        case kAIVariableTypeTable:
            m_value.table = Memory::New<AIVariableArray>(kMemoryTagAI);
            break;
        case kAIVariableTypeHashTable:
            m_value.hashTable = Memory::New<AIVariableHashTable>(kMemoryTagAI);
            break;
        case kAIVariableTypeXML:
            m_value.xml = Memory::New<XMLObject>(kMemoryTagAI);
            break;
        default:
            break;
    }
}

const String& AIVariable::GetEmptyString() {
    static const String empty;
    return empty;
}

void AIVariable::SetStringValue(const String& value) {
    SetType(kAIVariableTypeString);
    String& own = *reinterpret_cast<String*>(m_value.string);
    if (value.IsEmpty()) {
        own.Empty();
    } else {
        own = value;
    }
}

void AIVariable::SetObjectValue(const Object* object) {
    if (object == nullptr) {
        SetObjectReference(0, 0);
        return;
    }
    const Scene* scene = object->GetScene();
    SetObjectReference(scene != nullptr ? scene->GetID() : 0, object->GetID());
}

Object* AIVariable::GetObjectValue() const {
    if (m_type != kAIVariableTypeObject || m_value.object.objectID == 0) return nullptr;
    const Game* game = KernelServices::GetCurrentGame();
    if (game == nullptr) return nullptr;
    Object* object = game->GetObject(m_value.object.objectID, m_value.object.sceneID);
    if (object == nullptr || (object->GetState() & kObjectStateDestructionQueued) != 0) return nullptr;
    return object;
}

AIVariable& AIVariable::CopyFrom(const AIVariable& source) {
    if (&source == this) return *this;
    SetType(kAIVariableTypeNil);
    SetType(source.m_type);
    m_secondByte = source.m_secondByte;
    m_status = source.m_status;
    switch (source.m_type) {
        case kAIVariableTypeNumber:
            m_value.number = source.m_value.number;
            break;
        case kAIVariableTypeString:
            SetStringValue(source.GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            m_value.boolean = source.m_value.boolean;
            break;
        case kAIVariableTypeTable:
            // Inside a running copy the fresh table is filled later; outermost, CopyTable copies it whole.
            if (source.m_value.table != nullptr &&
                !QueueFill(source.m_value.table, m_value.table, kAIVariableTypeTable)) {
                CopyTable(*source.m_value.table);
            }
            break;
        case kAIVariableTypeObject:
            // An object that no longer resolves is copied as the empty reference, never as stale ids.
            m_value.object.sceneID = 0;
            m_value.object.objectID = 0;
            // A resolved reference keeps the ids under which the current game found the object.
            if (source.GetObjectValue() != nullptr) {
                m_value.object.sceneID = source.m_value.object.sceneID;
                m_value.object.objectID = source.m_value.object.objectID;
            }
            break;
        case kAIVariableTypeHashTable:
            if (m_value.hashTable != nullptr && source.m_value.hashTable != nullptr &&
                !QueueFill(source.m_value.hashTable, m_value.hashTable, kAIVariableTypeHashTable) &&
                !IsTooLargeToCopy(*source.m_value.hashTable)) {
                CopyDeeply([&] { m_value.hashTable->Copy(*source.m_value.hashTable); });
            }
            break;
        case kAIVariableTypeXML:
            if (m_value.xml != nullptr && source.m_value.xml != nullptr) CopyDocument(*m_value.xml, *source.m_value.xml);
            break;
        default:
            break;
    }
    return *this;
}

void AIVariable::SetXMLValue(const XMLObject* document) {
    XMLObject* own = GetXMLValue();
    if (own != nullptr && document == own) return;
    // The copy is made first: the document may lie inside the value that this one replaces.
    XMLObject copy;
    if (document != nullptr) CopyDocument(copy, *document);
    // The variable's own document is kept, so that handles to it stay valid; a tree copied from text
    // replaces one made from a template in place, the template reference going with the old tree.
    if (own != nullptr && copy.GetTemplate() == nullptr) own->ReleaseTemplate();
    SetType(kAIVariableTypeXML);
    own = GetXMLValue();
    if (own != nullptr) CopyDocument(*own, copy);
}

void AIVariable::ForgetDocumentNodes(const XMLObject& document) {
    AIEngine* engine = CurrentEngine();
    if (engine != nullptr) engine->ForgetXMLHandles(&document, true);
}

void AIVariable::CopyDocument(XMLObject& target, const XMLObject& source) {
    ForgetDocumentNodes(target);
    // A document made from a template is made again from that template; any other is copied node by node.
    if (XMLTemplate* xmlTemplate = source.GetTemplate()) {
        target.CreateFromTemplate(xmlTemplate);
    } else {
        target.GetDocument().Copy(&source.GetConstDocument());
    }
}

void AIVariable::SetHashTableValue(const AIVariableHashTable* table) {
    AIVariableHashTable* own = GetHashTableValue();
    if (own != nullptr && table == own) return;
    // The copy is made first: the table may lie inside the value that this one replaces. The variable's own
    // table is kept, so that handles to it stay valid; the copied pairs move into it, and its old pairs go
    // with the copy.
    AIVariableHashTable copy;
    if (table != nullptr && !IsTooLargeToCopy(*table)) CopyDeeply([&] { copy.Copy(*table); });
    SetType(kAIVariableTypeHashTable);
    own = GetHashTableValue();
    if (own != nullptr) own->Swap(copy);
}

void AIVariable::CopyTable(const AIVariableArray& source) {
    if (GetTableValue() == &source) return;
    // The copy is made apart first: the source may lie inside the value that this one replaces (released by
    // SetType), or hold this very variable. Then it moves into the variable's own table, kept so that handles
    // to it stay valid. A table too large to copy leaves it empty.
    const uint32_t count = IsTooLargeToCopy(source) ? 0 : source.GetCount();
    AIVariableArray copy;
    CopyDeeply([&] {
        if (count > 0) copy.Grow(count);
        for (uint32_t i = 0; i < count; ++i) copy.Add(source[i]);
    });
    SetType(kAIVariableTypeTable);
    AIVariableArray* table = m_value.table;
    if (table == nullptr) return;
    table->RemoveAll(false, true);
    if (table->GetCapacity() < copy.GetCount()) table->Grow(copy.GetCount() - table->GetCapacity());
    // The elements move bitwise, with what they own; one that finds no room is destroyed with the copy.
    const uint32_t moved = copy.GetCount() < table->GetCapacity() ? copy.GetCount() : table->GetCapacity();
    if (moved > 0) {
        table->AddEmpty(moved, false);
        std::memcpy(static_cast<void*>(table->GetItems()), static_cast<const void*>(copy.GetItems()),
                    moved * sizeof(AIVariable));
    }
    for (uint32_t i = moved; i < copy.GetCount(); ++i) copy[i].~AIVariable();
    copy.RemoveAll(true, false);
}

}  // namespace EngineCore
}  // namespace Nalvora
