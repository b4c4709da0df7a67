// The HUD tree's components, root list, offscreen outputs and the defaults the renderer reads.
#include <new>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kNone = Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex;

void RemoveFirst(Array<HUDElement*, kMemoryTagHUD>& list, const HUDElement* component) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == component) {
            list.RemoveAt(i);
            return;
        }
    }
}

void DeleteOutput(HUDOutput* output) {
    output->~HUDOutput();
    Memory::Free(output, sizeof(HUDOutput));
}

}  // namespace

// --- Components ---

HUDElement* HUDTree::NewComponent(uint8_t kind, const char* tag) {
    uint32_t index;
    if (tag != nullptr && m_componentsByTag.Find(String(tag), index)) {
        Log::WarningF(kLogCategoryNone, "Could not create component : tag '%s' already in use", tag);
        return nullptr;
    }
    void* block = Q3V_ALLOC(sizeof(HUDElement), kMemoryTagHUD);
    if (block == nullptr) {
        Log::Warning(kLogCategoryNone, "Could not create component : no memory left");
        return nullptr;
    }
    HUDElement* component = new (block) HUDElement();
    component->SetType(kind);
    component->m_tree = this;
    if (m_components.Add(component) == kNone) {
        component->~HUDElement();
        Memory::Free(component, sizeof(HUDElement));
        Log::Warning(kLogCategoryNone, "Could not create component : no memory left");
        return nullptr;
    }
    m_rootComponents.Add(component);
    if (tag != nullptr && !m_componentsByTag.Add(String(tag), component)) {
        Log::WarningF(kLogCategoryNone, "Could not tag component : tag '%s' already in use", tag);
    }
    return component;
}

bool HUDTree::HasComponent(const HUDElement* component) const {
    if (component == nullptr) return false;
    for (const HUDElement* live : m_components) {
        if (live == component) return true;
    }
    return false;
}

HUDElement* HUDTree::GetComponent(const char* tag) const {
    uint32_t index;
    if (tag == nullptr || !m_componentsByTag.Find(String(tag), index)) return nullptr;
    return m_componentsByTag.GetValueAt(index);
}

void HUDTree::DestroyComponent(HUDElement* component) {
    if (!HasComponent(component)) return;
    if (component->m_parent == nullptr) SetComponentOffscreenOutput(component, String());
    RemoveFirst(m_components, component);
    RemoveFirst(m_rootComponents, component);
    for (uint32_t i = 0; i < m_componentsByTag.GetCount(); ++i) {
        if (m_componentsByTag.GetValueAt(i) == component) {
            m_componentsByTag.RemoveAt(i);
            break;
        }
    }
    if (m_focusedComponent == component) m_focusedComponent = nullptr;
    component->~HUDElement();
    Memory::Free(component, sizeof(HUDElement));
}

void HUDTree::DestroyComponents() {
    while (m_outputsByName.GetCount() > 0) RemoveOffscreenOutputAt(0);
    while (!m_rootComponents.IsEmpty()) DestroyComponent(m_rootComponents[0]);
    // Components reachable from no root (none when the links hold) go last.
    while (!m_components.IsEmpty()) {
        HUDElement* component = m_components[m_components.GetCount() - 1];
        m_components.RemoveAt(m_components.GetCount() - 1);
        component->m_tree = nullptr;
        component->~HUDElement();
        Memory::Free(component, sizeof(HUDElement));
    }
    m_components.RemoveAll(true);
    m_rootComponents.RemoveAll(true);
    m_componentsByTag.Clear(true);
    m_outputsByName.Clear(true);
    m_focusedComponent = nullptr;
}

void HUDTree::AddRootComponent(HUDElement* component) {
    if (!HasComponent(component) || component->m_parent != nullptr) return;
    if (FindOutputHolding(component) != kNone) return;
    if (m_rootComponents.Find(component) == kNone) m_rootComponents.Add(component);
}

void HUDTree::RemoveRootComponent(HUDElement* component) { RemoveFirst(m_rootComponents, component); }

// --- Offscreen outputs ---

HUDOutput* HUDTree::GetOrCreateOffscreenOutput(const String& name) {
    uint32_t index;
    if (m_outputsByName.Find(name, index)) return m_outputsByName.GetValueAt(index);
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr) return nullptr;
    Resource* map = factory->GetResource(kResourceTypeRenderMap, kernel->GetCurrentLoadFolder() + name);
    if (map == nullptr) return nullptr;
    HUDOutput* output = nullptr;
    if (void* block = Q3V_ALLOC(sizeof(HUDOutput), kMemoryTagHUD)) {
        output = new (block) HUDOutput();
        output->SetRenderMap(static_cast<GFXRenderMap*>(map));
        output->flags |= HUDOutput::kEnabled;
        if (!m_outputsByName.Add(name, output)) {
            DeleteOutput(output);
            output = nullptr;
        }
    }
    map->Release();
    return output;
}

uint32_t HUDTree::FindOutputHolding(const HUDElement* component) const {
    for (uint32_t i = 0; i < m_outputsByName.GetCount(); ++i) {
        if (m_outputsByName.GetValueAt(i)->components.Find(const_cast<HUDElement*>(component)) != kNone) return i;
    }
    return kNone;
}

void HUDTree::TakeFromOutput(uint32_t index, HUDElement* component) {
    HUDOutput* output = m_outputsByName.GetValueAt(index);
    RemoveFirst(output->components, component);
    if (output->components.IsEmpty()) RemoveOffscreenOutputAt(index);
}

bool HUDTree::SetComponentOffscreenOutput(HUDElement* component, const String& name) {
    if (!HasComponent(component) || component->m_parent != nullptr) return false;
    if (name.IsEmpty()) {
        const uint32_t holder = FindOutputHolding(component);
        if (holder == kNone) return false;
        if (m_rootComponents.Find(component) == kNone) m_rootComponents.Add(component);
        TakeFromOutput(holder, component);
        return true;
    }
    HUDOutput* output = GetOrCreateOffscreenOutput(name);
    if (output == nullptr) return false;
    if (output->components.Find(component) != kNone) return false;
    for (uint32_t i = 0; i < m_outputsByName.GetCount(); ++i) {
        if (m_outputsByName.GetValueAt(i) != output &&
            m_outputsByName.GetValueAt(i)->components.Find(component) != kNone) {
            TakeFromOutput(i, component);
            break;
        }
    }
    if (output->components.Add(component) == kNone) return false;
    RemoveFirst(m_rootComponents, component);
    return true;
}

bool HUDTree::EnableOffscreenOutput(const String& name, bool enable) {
    uint32_t index;
    if (!m_outputsByName.Find(name, index)) return false;
    HUDOutput* output = m_outputsByName.GetValueAt(index);
    if (enable) {
        output->flags |= HUDOutput::kEnabled;
    } else {
        output->flags &= ~HUDOutput::kEnabled;
    }
    return true;
}

bool HUDTree::IsOffscreenOutputEnabled(const String& name) const {
    uint32_t index;
    return m_outputsByName.Find(name, index) && (m_outputsByName.GetValueAt(index)->flags & HUDOutput::kEnabled) != 0;
}

void HUDTree::RemoveOffscreenOutputAt(uint32_t index) {
    if (index >= m_outputsByName.GetCount()) return;
    HUDOutput* output = m_outputsByName.GetValueAt(index);
    while (!output->components.IsEmpty()) {
        HUDElement* component = output->components[0];
        if (m_rootComponents.Find(component) == kNone) m_rootComponents.Add(component);
        output->components.RemoveAt(0);
    }
    m_outputsByName.RemoveAt(index);
    DeleteOutput(output);
}

// --- Defaults ---

void HUDTree::SetDefaultFont(GFXFont* font) {
    if (font == m_defaultFont) return;
    if (m_defaultFont != nullptr) m_defaultFont->Release();
    m_defaultFont = font;
    if (font != nullptr) font->AddRef();
}

bool HUDTree::SetFocus(HUDElement* component) {
    if (!HasComponent(component)) {
        m_focusedComponent = nullptr;
        return true;
    }
    const uint32_t needed = kHUDElementVisible | kHUDElementActive | kHUDElementFocusable;
    if ((component->flags & needed) != needed) return false;
    m_focusedComponent = component;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
