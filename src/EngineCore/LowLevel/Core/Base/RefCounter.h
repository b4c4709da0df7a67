// Base of every shared engine object: a reference count that starts at 1 and a release through which the
// last holder destroys the object.
//
// Memory contract: objects are made with Memory::New under a memory tag; the concrete class's Release gives
// them back with Memory::Delete under the same tag (ReleaseObject). The
// count is a plain integer: one thread at a time, as the owners arrange. Releasing more often than
// referenced is not detected.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

class RefCounter {
public:
    RefCounter() : m_referenceCount(1) {}
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    // One more holder; the object itself.
    RefCounter* AddRef() {
        ++m_referenceCount;
        return this;
    }
    uint32_t GetReferenceCount() const { return m_referenceCount; }

    // One holder fewer; the remaining count. At 0 the object has destroyed itself.
    virtual uint32_t Release() = 0;
    // Does no work of its own (defined in RefCounter.cpp): each subclass releases what it holds first.
    virtual ~RefCounter();

protected:
    // The Release of a concrete class T made with Memory::New<T>(tag): count - 1; when the count was 1,
    // Memory::Delete(tag, object).
    template <typename T>
    static uint32_t ReleaseObject(T* object, MemoryTag tag) {
        RefCounter* base = object;
        const uint32_t before = base->m_referenceCount--;
        if (before != 1) return base->m_referenceCount;
        Memory::Delete(tag, object);
        return 0;
    }

    uint32_t m_referenceCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
