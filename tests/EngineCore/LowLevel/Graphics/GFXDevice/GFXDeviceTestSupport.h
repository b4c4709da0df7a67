// Helpers of the graphic device tests: a counted reference object that stands for a font or a map, a vertex
// buffer made as the buffer's creator makes it, and a device opened on the NULL driver.
#pragma once

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXDeviceTestSupport {

using namespace Nalvora::EngineCore;

// A reference-counted object that counts the live instances of its kind.
class Counted : public RefCounter {
public:
    static Counted* New() {
        void* block = Memory::Alloc(sizeof(Counted), kMemoryTagNone, __FILE__, __LINE__);
        return new (block) Counted();
    }
    static int& Live() {
        static int live = 0;
        return live;
    }
    Counted() { ++Live(); }
    ~Counted() override { --Live(); }
    uint32_t Release() override { return ReleaseObject(this); }
};

inline GFXVertexBuffer* NewVertexBuffer() {
    void* block = Memory::Alloc(sizeof(GFXVertexBuffer), kMemoryTagNone, __FILE__, __LINE__);
    return new (block) GFXVertexBuffer();
}

// Initialize with the NULL driver forced: a 320 x 200 window at (0, 0).
inline bool OpenNULLDevice(GFXDevice& device) { return device.Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1); }

}  // namespace GFXDeviceTestSupport
