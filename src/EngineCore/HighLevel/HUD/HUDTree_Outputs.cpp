// The HUD tree's offscreen outputs (root components drawn into render maps) and its input event bindings.
#include <new>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The index Find gives when a component is not in a list. FindOutputHolding returns the same value
// for "in no output".
constexpr uint32_t kNone = Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex;

// Takes out one occurrence and leaves the list untouched when the component is not in it. The
// const_cast is there because Find takes a non-const pointer; the component itself is not changed.
void RemoveFirst(Array<HUDElement*, kMemoryTagHUD>& list, const HUDElement* component) {
    const uint32_t index = list.Find(const_cast<HUDElement*>(component));
    if (index != kNone) list.RemoveAt(index);
}

void DeleteOutput(HUDOutput* output) {
    Memory::Delete(kMemoryTagHUD, output);
}

}  // namespace

// --- Offscreen outputs ---

HUDOutput* HUDTree::GetOrCreateOffscreenOutput(const String& name) {
    uint32_t index;
    // An output that exists is returned as it stands, so one that was disabled stays disabled.
    if (m_outputsByName.Find(name, index)) return m_outputsByName.GetValueAt(index);
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    // The table is keyed by the bare name, while the render map is looked up under the current
    // load folder plus that name. The name check therefore runs on the joined path, before the
    // factory is asked for anything.
    const String path = kernel->GetCurrentLoadFolder() + name;
    if (factory == nullptr || !ResourceFactory::IsSafeResourceName(path)) return nullptr;
    Resource* map = factory->GetResource(kResourceTypeRenderMap, path);
    if (map == nullptr) return nullptr;
    HUDOutput* output = Memory::New<HUDOutput>(kMemoryTagHUD);
    if (output != nullptr) {
        output->SetRenderMap(static_cast<GFXRenderMap*>(map));
        output->flags |= HUDOutput::kEnabled;
        // If the table refuses the entry, the output is deleted and the caller gets null, never an
        // output that no later call could find by name.
        if (!m_outputsByName.Add(name, output)) {
            DeleteOutput(output);
            output = nullptr;
        }
    }
    // The reference obtained from GetResource is given back whether or not an output was made.
    map->Release();
    return output;
}

// Searches the outputs one by one and returns a table index. Use it before any output is removed,
// since it may then no longer match.
uint32_t HUDTree::FindOutputHolding(const HUDElement* component) const {
    for (uint32_t i = 0; i < m_outputsByName.GetCount(); ++i) {
        if (m_outputsByName.GetValueAt(i)->components.Find(const_cast<HUDElement*>(component)) != kNone) return i;
    }
    return kNone;
}

// An output does not outlive its last component: when this removal empties it, the output is
// deleted, so the index and any pointer to that output must not be used afterwards.
void HUDTree::TakeFromOutput(uint32_t index, HUDElement* component) {
    HUDOutput* output = m_outputsByName.GetValueAt(index);
    RemoveFirst(output->components, component);
    if (output->components.IsEmpty()) RemoveOffscreenOutputAt(index);
}

bool HUDTree::SetComponentOffscreenOutput(HUDElement* component, const String& name) {
    // Offscreen outputs hold roots alone; a component of another tree or one with a parent is
    // refused. A false result also covers calls that had nothing to change.
    if (!HasComponent(component) || component->m_parent != nullptr) return false;
    if (name.IsEmpty()) {
        const uint32_t holder = FindOutputHolding(component);
        if (holder == kNone) return false;
        // An empty name brings the component back on screen. It joins the root list before it
        // leaves the output, and the Find keeps it from being listed twice.
        if (m_rootComponents.Find(component) == kNone) m_rootComponents.Add(component);
        TakeFromOutput(holder, component);
        return true;
    }
    HUDOutput* output = GetOrCreateOffscreenOutput(name);
    if (output == nullptr) return false;
    if (output->components.Find(component) != kNone) return false;
    // A component belongs to one output at a time, so the previous holder gives it up first. The
    // target is left out of the search, which keeps the output pointer valid even if the holder is
    // deleted. The break matters because that deletion changes the table being walked.
    for (uint32_t i = 0; i < m_outputsByName.GetCount(); ++i) {
        if (m_outputsByName.GetValueAt(i) != output &&
            m_outputsByName.GetValueAt(i)->components.Find(component) != kNone) {
            TakeFromOutput(i, component);
            break;
        }
    }
    if (!output->AddComponent(component)) return false;
    // Done after AddComponent has succeeded, so a refused add leaves the root list as it was.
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
        // Clears the flag alone; the output keeps its components and its render map for a later
        // enable.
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
        // Components still in the output return to the root list, without duplicates.
        // TakeFromOutput has already removed its component by this point, so one on its way to
        // another output does not come back as a root.
        if (m_rootComponents.Find(component) == kNone) m_rootComponents.Add(component);
        output->components.RemoveAt(0);
    }
    // The entry leaves the table before the output is deleted, so the table never holds a pointer
    // to freed memory.
    m_outputsByName.RemoveAt(index);
    DeleteOutput(output);
}

void HUDTree::DestroyOffscreenOutput(const String& name) {
    uint32_t index;
    if (m_outputsByName.Find(name, index)) RemoveOffscreenOutputAt(index);
}

// Index 0 is removed repeatedly because the table shrinks with each call; the loop ends when it is
// empty.
void HUDTree::DestroyAllOffscreenOutputs() {
    while (m_outputsByName.GetCount() > 0) RemoveOffscreenOutputAt(0);
}

// --- Event bindings ---

void HUDTree::BindEvent(uint8_t eventType, uint32_t filter, uint32_t destination, const String& aiModelName) {
    EventBinding binding;
    // The event type fills the top 8 bits and the filter the lower 24: type 2 with filter 5 gives
    // 0x02000005. Filter bits above the 24th are cut off so that they cannot alter the type.
    binding.code = (uint32_t(eventType) << 24) | (filter & 0x00FFFFFFu);
    binding.destination = destination;
    binding.aiModelName = aiModelName;
    m_eventBindings.Add(binding);
}

}  // namespace EngineCore
}  // namespace Nalvora
