// A HUD action's call arguments.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {

HUDAction::HUDAction(HUDTree* tree, const String& name)
    : m_tree(tree), m_name(name), m_callArgumentTypes{}, m_callArgumentCount(0) {}

bool HUDAction::IsRunning() const { return m_tree != nullptr && m_tree->IsActionRunning(this); }

void HUDAction::ClearCallArguments() {
    for (uint32_t i = 0; i < m_callArgumentCount; ++i) {
        m_callArgumentTypes[i] = kCallArgumentNone;
        m_callArgumentValues[i].Clear(false);
    }
    m_callArgumentCount = 0;
}

bool HUDAction::AddCallArgument(uint8_t type, uint32_t size, const void* bytes) {
    if (m_callArgumentCount >= kMaxCallArguments) return false;
    Buffer& value = m_callArgumentValues[m_callArgumentCount];
    value.Clear(false);
    if (!value.AddData(size, bytes)) return false;
    m_callArgumentTypes[m_callArgumentCount++] = type;
    return true;
}

bool HUDAction::AddBooleanCallArgument(bool value) {
    const uint8_t byte = value ? 1 : 0;
    return AddCallArgument(kCallArgumentBoolean, 1, &byte);
}

bool HUDAction::AddNumberCallArgument(float value) { return AddCallArgument(kCallArgumentNumber, 4, &value); }

bool HUDAction::AddStringCallArgument(const String& value) {
    const char zero = 0;
    if (value.IsEmpty()) return AddCallArgument(kCallArgumentString, 1, &zero);
    return AddCallArgument(kCallArgumentString, value.GetLength() + 1, value.GetBuffer());
}

}  // namespace EngineCore
}  // namespace Nalvora
