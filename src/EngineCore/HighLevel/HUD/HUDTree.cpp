// The HUD tree's life, viewport and aspect factor.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

float SafeReciprocal(float value) { return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value; }

}  // namespace

HUDTree::HUDTree(GamePlayer* owner)
    : m_owner(owner), m_viewport{0.0f, 0.0f, 1.0f, 1.0f}, m_aspectFactor(1.0f), m_inverseAspectFactor(1.0f) {}

HUDTree::~HUDTree() {}

void HUDTree::SetViewport(const float* rectangle) {
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* source = rectangle ? rectangle : kWhole;
    for (int i = 0; i < 4; ++i) m_viewport[i] = source[i];

    const Kernel* kernel = Kernel::GetInstance();
    const GFXRenderTarget* target = kernel->GetMainRenderTarget();
    if (target == nullptr) return;
    const float width = static_cast<float>(target->GetWidth()) * m_viewport[2];
    const float height = static_cast<float>(target->GetHeight()) * m_viewport[3];
    const GFXDevice* device = kernel->GetGraphicDevice();
    const int16_t rotation = device ? device->GetViewportRotation() : 0;
    float aspect = (rotation == 90 || rotation == -90) ? height * SafeReciprocal(width) : width * SafeReciprocal(height);
    if (device) aspect *= device->GetPixelAspectRatio();
    m_aspectFactor = aspect;
    m_inverseAspectFactor = SafeReciprocal(aspect);
}

}  // namespace EngineCore
}  // namespace Nalvora
