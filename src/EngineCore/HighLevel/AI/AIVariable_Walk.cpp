// Walks over nested script values: equality of two values and the clearing of references to an object that
// goes away. Both keep the tables still to visit on an explicit stack, so a deeply nested table costs heap
// (one entry per table waiting), never call stack.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Ids from 2^31 up name runtime objects, which belong to no scene.
constexpr uint32_t kRuntimeObjectIDs = 0x80000000u;

// Two tables, or two hash tables, whose elements are still to be compared.
struct PendingPair {
    const AIVariable* first;
    const AIVariable* second;
};

uint32_t TableCount(const AIVariable& variable) {
    const AIVariableArray* table = variable.GetTableValue();
    return table != nullptr ? table->GetCount() : 0;
}

uint32_t HashTableCount(const AIVariable& variable) {
    const AIVariableHashTable* table = variable.GetHashTableValue();
    return table != nullptr ? table->GetCount() : 0;
}

bool SameBytes(const String& first, const String& second) {
    const uint32_t length = first.GetLength();
    return length == second.GetLength() && std::memcmp(first.GetBuffer(), second.GetBuffer(), length) == 0;
}

// Compares two values without descending: a pair of non-empty tables or hash tables of equal counts is
// pushed for later and counts as equal for now. False also when the stack cannot take the pair, since the
// elements could then not be compared.
bool CompareValues(const AIVariable& first, const AIVariable& second, Array<PendingPair, kMemoryTagAI>& pending) {
    if (first.GetType() != second.GetType()) return false;
    switch (first.GetType()) {
        case kAIVariableTypeNumber:
            return first.GetNumberValue() == second.GetNumberValue();
        case kAIVariableTypeString:
            return SameBytes(first.GetStringValue(), second.GetStringValue());
        case kAIVariableTypeBoolean:
            return first.GetBooleanValue() == second.GetBooleanValue();
        case kAIVariableTypeObject:
            return first.GetObjectValue() == second.GetObjectValue();
        case kAIVariableTypeXML:
            return true;
        case kAIVariableTypeTable: {
            const uint32_t count = TableCount(first);
            if (count != TableCount(second)) return false;
            return count == 0 || pending.Add(PendingPair{&first, &second}) != Array<PendingPair>::kInvalidIndex;
        }
        case kAIVariableTypeHashTable: {
            const uint32_t count = HashTableCount(first);
            if (count != HashTableCount(second)) return false;
            return count == 0 || pending.Add(PendingPair{&first, &second}) != Array<PendingPair>::kInvalidIndex;
        }
        default:
            // Nil, and types that hold no value.
            return false;
    }
}

bool NamesObject(const AIVariable& variable, uint32_t objectID, const Scene* scene) {
    if (variable.GetType() != kAIVariableTypeObject || variable.GetObjectID() != objectID) return false;
    if (objectID >= kRuntimeObjectIDs) return true;
    return scene != nullptr && variable.GetObjectSceneID() == scene->GetID();
}

}  // namespace

bool AIVariable::IsEqual(const AIVariable& first, const AIVariable& second) {
    Array<PendingPair, kMemoryTagAI> pending;
    if (!CompareValues(first, second, pending)) return false;
    while (!pending.IsEmpty()) {
        const PendingPair pair = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        if (pair.first->GetType() == kAIVariableTypeTable) {
            const AIVariableArray& a = *pair.first->GetTableValue();
            const AIVariableArray& b = *pair.second->GetTableValue();
            for (uint32_t i = 0; i < a.GetCount(); ++i) {
                if (!CompareValues(a[i], b[i], pending)) return false;
            }
        } else {
            const AIVariableHashTable& a = *pair.first->GetHashTableValue();
            const AIVariableHashTable& b = *pair.second->GetHashTableValue();
            for (uint32_t i = 0; i < a.GetCount(); ++i) {
                if (!SameBytes(a.GetKeyAt(i), b.GetKeyAt(i))) return false;
                if (!CompareValues(a.GetValueAt(i), b.GetValueAt(i), pending)) return false;
            }
        }
    }
    return true;
}

void AIVariable::ClearObjectReferences(AIVariable& variable, const Object* object) {
    if (object == nullptr) return;
    const uint32_t objectID = object->GetID();
    const Scene* scene = object->GetScene();
    // Tables and hash tables still to search. One that cannot be pushed (no memory) is left as it is: a
    // reference left behind is resolved through the game at each use, so it never reaches a freed object.
    Array<AIVariable*, kMemoryTagAI> pending;
    auto visit = [&](AIVariable& value) {
        const uint8_t type = value.GetType();
        if (type == kAIVariableTypeTable || type == kAIVariableTypeHashTable) {
            pending.Add(&value);
        } else if (NamesObject(value, objectID, scene)) {
            value.SetObjectReference(0, 0);
        }
    };
    visit(variable);
    while (!pending.IsEmpty()) {
        AIVariable* container = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        if (AIVariableArray* table = container->GetTableValue()) {
            for (AIVariable& element : *table) visit(element);
        } else if (AIVariableHashTable* table = container->GetHashTableValue()) {
            for (uint32_t i = 0; i < table->GetCount(); ++i) visit(table->GetValueAt(i));
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
