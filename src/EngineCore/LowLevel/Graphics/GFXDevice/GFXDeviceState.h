// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the whole state of the device
// that GFXDevice.h only names (capabilities, shared objects, frame state, draw flags, statistics, frame
// pacing), and the small records of the 2D and texture-stage code. The device's sources include this header.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceFrameState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramKeys.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceSharedObjects.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_PassMemo.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialTypes.h"

namespace Nalvora {
namespace EngineCore {

// How frames are paced to the swap interval.
enum GFXDevice::SwapControl : uint8_t {
    kSwapControlNone = 0,  // Present waits
    kSwapControlEXT  = 1,  // glXSwapIntervalEXT on the drawable
    kSwapControlMESA = 2,  // glXSwapIntervalMESA on the current context's drawable
};

struct GFXDevice::FramePacing {
    uint8_t swapControl = kSwapControlNone;
    double refreshPeriod = 1.0 / 60.0;  // seconds
    double lastSwap = -1.0;              // clock time of the last paced swap; below 0 before the first
    double (*now)() = nullptr;
    void (*sleep)(double seconds) = nullptr;
};

// Frame statistics, counted during a frame and moved on by Present.
struct GFXDevice::FrameCounters {
    uint32_t drawCalls = 0;
    // Indexed draws left out because an index reached past the vertices of their streams.
    uint32_t skippedDraws = 0;
    uint32_t triangles = 0;
    uint32_t vertices = 0;
    uint32_t compiledPrograms = 0;
    uint32_t linkedPrograms = 0;
    float compileTime = 0.0f;
    float linkTime = 0.0f;
};

// Vertices of a locked stream batch: position (x, y, 0) and the first texture coordinate pair, written through
// the buffer's component offsets; data is null when nothing was locked.
struct GFXDevice::StreamWriter {
    uint8_t* data;
    uint32_t stride;
    uint8_t positionOffset;
    uint8_t texCoordOffset;
    void Position(uint32_t vertex, float x, float y) const;
    void TexCoord(uint32_t vertex, float u, float v) const;
};

// The texture a map shows for a stage, with whether it has no mip levels (GFXDevice_TextureStages.cpp).
struct GFXDevice::MapTexture {
    GFXTexture* texture;
    bool noMipLevels;
};

// What the collected 2D draws share; two draws go into one batch when their keys are equal.
struct GFXDevice::Batch2DKey {
    const GFXTexture* texture;
    uint32_t color;
    uint8_t lines;
    uint8_t blend;
    uint8_t clampU;
    uint8_t clampV;
    uint8_t filtering;
    bool operator==(const Batch2DKey& other) const;
};

// The collected 2D batch: vertices [start, end) of the stream buffer, drawn as primitive.
struct GFXDevice::Batch2D {
    uint8_t collecting = 0;
    uint8_t open = 0;
    uint8_t lockFlags = 0;
    uint32_t primitive = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    Batch2DKey key = {};
    // Set while the batch holds a single quad that the cached unit quad draws as DrawQuad does without
    // collecting (unturned, uncropped, not addressed in texels): its corners and texture window (u, v, spans).
    uint8_t singleQuad = 0;
    Vector2 quadP0;
    Vector2 quadP1;
    float quadTexture[4] = {};
};

// Per texture stage: the inputs its last map set-up wrote from, and the context stage's stamp after.
struct GFXDevice::MapStageMemo {
    const GFXDeviceContext* context = nullptr;
    uint64_t stamp = 0;
    uint64_t key[2] = {};
};

// Everything the device keeps besides its header words, in the storage the device holds for it.
struct GFXDevice::State {
    GFXDeviceCaps caps;
    SharedObjects shared;
    FrameState frame;
    DrawFlags drawFlags;
    FrameCounters currentFrame;
    FrameCounters lastFrame;
    FramePacing pacing;
    Batch2D batch2D;
    MapStageMemo mapStageMemos[8];
    GFXDevicePassMemo passMemo;
};

}  // namespace EngineCore
}  // namespace Nalvora
