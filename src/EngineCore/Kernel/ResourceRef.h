// ResourceRef, a reference to a resource by kind and name, and ResourceRefArray, the dependency lists that
// gather them: what the holders of such lists (games, scenes, objects) need without the resource base
// (Resource.h). Defined in Resource.cpp.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// A resource named by kind and name. Two are equal when their kinds are equal and their names hold the same
// bytes (two empty names are equal).
struct ResourceRef {
    uint8_t type;
    String name;

    ResourceRef() : type(0) {}
    ResourceRef(uint8_t refType, const String& refName) : type(refType), name(refName) {}
    bool operator==(const ResourceRef& other) const;
};

// A list of ResourceRef without duplicates, owning its names. Storage (general tag) grows by the Array rule
// and is released by Clear or FreeStorage.
class ResourceRefArray {
public:
    ResourceRefArray() {}
    ~ResourceRefArray() { Clear(); }
    ResourceRefArray(const ResourceRefArray&) = delete;
    ResourceRefArray& operator=(const ResourceRefArray&) = delete;

    // Appends a copy unless an equal entry is present (then false). False also when the storage cannot grow.
    bool AddUnique(const ResourceRef& ref);
    // Destroys every name, count 0, storage freed.
    void Clear() { m_refs.Clear(); }
    // Removes the entry (its name freed, later entries moved down); an index out of range changes nothing.
    void RemoveAt(uint32_t index) {
        if (index < m_refs.GetCount()) m_refs.RemoveAt(index);
    }
    // Frees the storage (false when there is none). Without destroyNames the entries' names are not
    // destroyed: the caller has moved them elsewhere.
    bool FreeStorage(bool destroyNames);

    uint32_t GetCount() const { return m_refs.GetCount(); }
    uint32_t GetCapacity() const { return m_refs.GetCapacity(); }
    const ResourceRef& operator[](uint32_t index) const { return m_refs[index]; }

private:
    Array<ResourceRef, kMemoryTagNone> m_refs;
};

}  // namespace EngineCore
}  // namespace Nalvora
