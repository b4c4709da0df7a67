// The HUD tree's life, viewport, aspect factor and actions.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

float SafeReciprocal(float value) { return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value; }

}  // namespace

HUDTree::HUDTree(GamePlayer* owner)
    : m_owner(owner), m_viewport{0.0f, 0.0f, 1.0f, 1.0f}, m_aspectFactor(1.0f), m_inverseAspectFactor(1.0f) {}

HUDTree::~HUDTree() {
    DestroyComponents();
    DestroyActions();
    SetDefaultFont(nullptr);
}

void HUDTree::DestroyActions() {
    m_runningActions.RemoveAll(true);
    for (uint32_t i = 0; i < m_actions.GetCount(); ++i) {
        HUDAction* action = m_actions.GetValueAt(i);
        if (action == nullptr) continue;
        action->~HUDAction();
        Memory::Free(action, sizeof(HUDAction));
    }
    m_actions.Clear(true);
}

void HUDTree::Clear() {
    DestroyComponents();
    DestroyActions();
    SetDefaultFont(nullptr);
    m_waveTime = 0.0f;
    ++m_clearCount;
}

HUDAction* HUDTree::CreateAction(const String& name) {
    if (name.IsEmpty()) return nullptr;
    uint32_t index;
    if (m_actions.Find(name, index)) return nullptr;
    void* block = Q3V_ALLOC(sizeof(HUDAction), kMemoryTagHUD);
    if (block == nullptr) return nullptr;
    HUDAction* action = new (block) HUDAction(this, name);
    if (!m_actions.Add(name, action)) {
        action->~HUDAction();
        Memory::Free(action, sizeof(HUDAction));
        return nullptr;
    }
    return action;
}

HUDAction* HUDTree::FindAction(const String& name) const {
    uint32_t index;
    return m_actions.Find(name, index) ? m_actions.GetValueAt(index) : nullptr;
}

bool HUDTree::CallAction(HUDAction* action) {
    if (action == nullptr || action->GetTree() != this || FindAction(action->GetName()) != action) return false;
    if (IsActionRunning(action)) return false;
    return m_runningActions.Add(action) != Array<HUDAction*, kMemoryTagHUD>::kInvalidIndex;
}

void HUDTree::StopAction(HUDAction* action) {
    const uint32_t index = m_runningActions.Find(action);
    if (index != Array<HUDAction*, kMemoryTagHUD>::kInvalidIndex) m_runningActions.RemoveAt(index);
}

bool HUDTree::IsActionRunning(const HUDAction* action) const {
    for (const HUDAction* running : m_runningActions) {
        if (running == action) return true;
    }
    return false;
}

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
