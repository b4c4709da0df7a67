// Explicit stack of the XML code's depth-first walks, which replace recursion so that trees of any depth are
// safe to walk.
//
// Memory contract: an Array under kMemoryTagXML that doubles when full (the Array's own step turns linear
// past 1024 entries, which would make a walk of a very deep tree copy its stack quadratically often). Freed
// when the walk ends. One thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

template <typename Frame>
class XMLWalkStack {
public:
    bool IsEmpty() const { return m_frames.IsEmpty(); }
    uint32_t GetCount() const { return m_frames.GetCount(); }
    Frame& Top() { return m_frames[m_frames.GetCount() - 1]; }
    Frame& operator[](uint32_t index) { return m_frames[index]; }
    void Pop() { m_frames.RemoveAt(m_frames.GetCount() - 1); }
    // False, with the stack unchanged, when it cannot grow. Invalidates references to frames.
    bool Push(const Frame& frame) {
        if (m_frames.GetCount() == m_frames.GetCapacity() &&
            !m_frames.Grow(m_frames.GetCapacity() > 0 ? m_frames.GetCapacity() : 16)) {
            return false;
        }
        return m_frames.Add(frame) != Array<Frame, kMemoryTagXML>::kInvalidIndex;
    }

private:
    Array<Frame, kMemoryTagXML> m_frames;
};

}  // namespace EngineCore
}  // namespace Nalvora
