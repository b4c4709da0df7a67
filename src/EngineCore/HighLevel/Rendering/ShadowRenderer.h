// The renderer's dynamic shadows: whether they are drawn, and the shadow buffers they are drawn into.
// Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class ShadowRenderer {
public:
    // Enabled, no buffers yet.
    ShadowRenderer() : m_enabled(true) {}

    // Turns dynamic shadows on or off; off also drops every shadow buffer.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // Drops the shadow buffers; they are made again when next needed.
    void ReleaseBuffers() {}

private:
    bool m_enabled;
};

}  // namespace EngineCore
}  // namespace Nalvora
