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

// Copies of values nested in the value being copied, which the outermost copy has counted already.
thread_local uint32_t t_nestedCopies = 0;

// Marks the copies made while it lives as nested in one counted whole.
struct NestedCopies {
    NestedCopies() { ++t_nestedCopies; }
    ~NestedCopies() { --t_nestedCopies; }
    NestedCopies(const NestedCopies&) = delete;
    NestedCopies& operator=(const NestedCopies&) = delete;
};

const AIVariable& EntryAt(const AIVariableArray& table, uint32_t index) { return table[index]; }
const AIVariable& EntryAt(const AIVariableHashTable& pairs, uint32_t index) { return pairs.GetValueAt(index); }

uint64_t CountEntries(const AIVariable& value, uint64_t count);

// The entries of the table or hash table, nested ones included, added to count until past the limit: every
// table visited is an entry counted already, so the count reads about as many entries as it adds.
template <typename Entries>
uint64_t CountEntries(const Entries& entries, uint64_t count) {
    count += entries.GetCount();
    for (uint32_t i = 0; i < entries.GetCount() && count <= AIVariable::kMaxCopiedEntries; ++i) {
        count = CountEntries(EntryAt(entries, i), count);
    }
    return count;
}

uint64_t CountEntries(const AIVariable& value, uint64_t count) {
    if (const AIVariableArray* table = value.GetTableValue()) return CountEntries(*table, count);
    if (const AIVariableHashTable* pairs = value.GetHashTableValue()) return CountEntries(*pairs, count);
    return count;
}

template <typename Entries>
bool IsTooLarge(const Entries& entries) {
    if (t_nestedCopies > 0 || CountEntries(entries, 0) <= AIVariable::kMaxCopiedEntries) return false;
    Log::WarningF(kLogCategoryScripting, "A table of more than %u entries is not copied",
                  static_cast<unsigned>(AIVariable::kMaxCopiedEntries));
    return true;
}

}  // namespace

bool AIVariable::IsTooLargeToCopy(const AIVariableArray& table) { return IsTooLarge(table); }
bool AIVariable::IsTooLargeToCopy(const AIVariableHashTable& table) { return IsTooLarge(table); }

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
            DeleteValue(m_value.table);
            break;
        case kAIVariableTypeHashTable:
            DeleteValue(m_value.hashTable);
            break;
        case kAIVariableTypeXML:
            DeleteValue(m_value.xml);
            break;
        default:
            break;
    }
    std::memset(&m_value, 0, sizeof(m_value));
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
            if (source.m_value.table != nullptr) CopyTable(*source.m_value.table);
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
                !IsTooLargeToCopy(*source.m_value.hashTable)) {
                const NestedCopies nested;
                m_value.hashTable->Copy(*source.m_value.hashTable);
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
    if (table != nullptr && !IsTooLargeToCopy(*table)) {
        const NestedCopies nested;
        copy.Copy(*table);
    }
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
    const NestedCopies nested;
    AIVariableArray copy;
    if (count > 0) copy.Grow(count);
    for (uint32_t i = 0; i < count; ++i) copy.Add(source[i]);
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
