// The renderer's dynamic shadows: whether they are drawn, how (buffer count and size, PCF sampling, the
// screen-space blur and its passes, the depth bias), and the shadow buffers they are drawn into.
// Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class ShadowRenderer {
public:
    // Most shadow buffers (cascades) and the accepted buffer sizes.
    static constexpr uint32_t kMaxBufferCount = 4;
    static constexpr uint32_t kMinBufferSize = 128;
    static constexpr uint32_t kMaxBufferSize = 4096;

    // Enabled, 4 buffers of 1024, screen-space blur on with one pass at down-scale 1, no PCF, no constant
    // sampling, depth bias 0; no buffers yet.
    ShadowRenderer() = default;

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
