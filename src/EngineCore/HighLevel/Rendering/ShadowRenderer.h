// The renderer's dynamic shadows: whether they are drawn, how (buffer count and size, PCF sampling, the
// screen-space blur and its passes, the depth bias), the shadow buffers they are drawn into, and the casters,
// receivers and lights the visible-object collection lists for each frame.
//
// Memory contract: owned by the renderer; holds one reference on its temporary material; the frame lists grow by
// the Array rule (kMemoryTagNone) and keep their storage between frames. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXMaterial;
class Object;
class Renderer;

class ShadowRenderer {
public:
    // A shadow caster of the frame: the object, the lights it casts for (bit i: shadow light i) and whether it
    // stands on a terrain.
    struct CasterEntry {
        Object* object;
        uint16_t lightMask;
        uint8_t terrain;
    };

    // Most shadow buffers (cascades) and the accepted buffer sizes.
    static constexpr uint32_t kMaxBufferCount = 4;
    static constexpr uint32_t kMinBufferSize = 128;
    static constexpr uint32_t kMaxBufferSize = 4096;

    // Enabled, 4 buffers of 1024, screen-space blur on with one pass at down-scale 1, no PCF, no constant
    // sampling, depth bias 0; no buffers yet.
    ShadowRenderer() = default;
    // Releases the temporary material and frees the lists.
    ~ShadowRenderer();
    ShadowRenderer(const ShadowRenderer&) = delete;
    ShadowRenderer& operator=(const ShadowRenderer&) = delete;

    // Attaches it to the renderer; the first call makes its temporary material (none when the factory gives
    // none).
    void SetRenderer(Renderer* renderer);
    Renderer* GetRenderer() const { return m_renderer; }
    GFXMaterial* GetMaterial() const { return m_material; }

    // --- The frame's shadow lists, filled by the visible-object collection ---
    // Whether the scene asks for dynamic shadows (its shadow setting), set before each main view's shadow pass.
    void SetSceneFlag(bool on) { m_sceneFlag = on; }
    bool GetSceneFlag() const { return m_sceneFlag; }
    // False when the list cannot grow.
    bool AddCasterEntry(Object* object, uint16_t lightMask, uint8_t terrain);
    Array<CasterEntry>& GetCasterEntries() { return m_casters; }
    Array<Object*>& GetReceivers() { return m_receivers; }
    Array<Object*>& GetShadowLights() { return m_shadowLights; }
    // The scene's shadow distances, copied in each main view.
    void SetSceneValues(float maxDistance, float fadeDistance, float third) {
        m_maxDistance = maxDistance;
        m_fadeDistance = fadeDistance;
        m_thirdValue = third;
    }
    // Empties the casters, receivers and shadow lights (storage kept).
    void ClearFrameLists();
    // The shadow pass of a main view: draws the frame's dynamic shadows seen from the camera when they are on.
    // The shadow buffers and their draws come with the shadow passes; this draws nothing yet. True.
    bool Render(Object* camera);

    // Turns dynamic shadows on or off; off also drops every shadow buffer.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // Drops the shadow buffers; they are made again when next needed.
    void ReleaseBuffers() {}

    // --- Settings (each change drops the buffers it invalidates) ---
    // Clamped to 1..kMaxBufferCount.
    void SetBufferCount(uint32_t count);
    uint32_t GetBufferCount() const { return m_bufferCount; }
    // A power of two from kMinBufferSize to kMaxBufferSize; other sizes are refused (false, nothing changes).
    bool SetBufferSize(uint32_t size);
    uint32_t GetBufferSize() const { return m_bufferSize; }
    // 0, 4 or 8 samples; other counts are refused (false).
    bool SetPCFSampleCount(uint32_t count);
    uint32_t GetPCFSampleCount() const { return m_pcfSampleCount; }
    void EnableScreenSpaceBlur(bool enable) { m_screenSpaceBlur = enable; }
    bool IsScreenSpaceBlurEnabled() const { return m_screenSpaceBlur; }
    void EnableConstantSampling(bool enable) { m_constantSampling = enable; }
    bool IsConstantSamplingEnabled() const { return m_constantSampling; }
    void SetDepthBias(float bias) { m_depthBias = bias; }
    float GetDepthBias() const { return m_depthBias; }
    // Clamped to 0..4 passes and 0..3 down-scale steps.
    void SetBlurPassCount(uint32_t count) { m_blurPassCount = count > 4 ? 4 : count; }
    uint32_t GetBlurPassCount() const { return m_blurPassCount; }
    void SetBlurBufferDownScaleU(uint32_t steps) { m_blurDownScaleU = steps > 3 ? 3 : steps; }
    void SetBlurBufferDownScaleV(uint32_t steps) { m_blurDownScaleV = steps > 3 ? 3 : steps; }
    uint32_t GetBlurBufferDownScaleU() const { return m_blurDownScaleU; }
    uint32_t GetBlurBufferDownScaleV() const { return m_blurDownScaleV; }

private:
    Renderer* m_renderer = nullptr;
    GFXMaterial* m_material = nullptr;
    Array<CasterEntry> m_casters;
    Array<Object*> m_receivers;
    Array<Object*> m_shadowLights;
    float m_maxDistance = 1000.0f;
    float m_fadeDistance = 900.0f;
    float m_thirdValue = 0.05f;
    bool m_sceneFlag = false;
    bool m_enabled = true;
    bool m_screenSpaceBlur = true;
    bool m_constantSampling = false;
    uint32_t m_bufferCount = kMaxBufferCount;
    uint32_t m_bufferSize = 1024;
    uint32_t m_pcfSampleCount = 0;
    uint32_t m_blurPassCount = 1;
    uint32_t m_blurDownScaleU = 1;
    uint32_t m_blurDownScaleV = 1;
    float m_depthBias = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
