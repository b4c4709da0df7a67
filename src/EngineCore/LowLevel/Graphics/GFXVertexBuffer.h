// A vertex buffer: vertices of one vertex format in processor memory, with the GPU buffer the graphic device
// made for them.
//
// This version is the reference-counted object that the device's caches and per-draw slots hold and release;
// its vertex formats, locking and GPU upload come with the buffer's own issue.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXVertexBuffer)) and placement new; the last Release
// destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

class GFXVertexBuffer : public RefCounter {
public:
    GFXVertexBuffer() : m_gpuName(0) {}
    ~GFXVertexBuffer() override {}

    uint32_t Release() override { return ReleaseObject(this); }

    // The GPU buffer's name (0: none), kept for the device's update and destroy operations.
    uint32_t* GetGPUNameSlot() { return &m_gpuName; }

private:
    uint32_t m_gpuName;
};

}  // namespace EngineCore
}  // namespace Nalvora
