// HUD templates: creation, the description tables and their editing, the references the descriptions hold and
// the dependency walk.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Descriptions are allocated under the HUD tag and must go back through DeleteDesc, which names
// the same tag. The result can be null, which AddDesc checks before using it.
template <typename T>
T* NewDesc() {
    return Memory::New<T>(kMemoryTagHUD);
}

template <typename T>
void DeleteDesc(T* desc) {
    Memory::Delete(kMemoryTagHUD, desc);
}

// A counted store: the new resource retained, the old one released.
template <typename T>
void Assign(T*& slot, T* value) {
    if (slot == value) return;
    // The new resource is retained before the old one is released, because that release could
    // otherwise destroy the new one, for instance when the old resource held its last reference.
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

// Clearing the slot makes a second call harmless, so ReleaseReferences can run by hand and again
// in the destructor.
template <typename T>
void Drop(T*& slot) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

// A new description under the name in the table; null when the name is empty or taken or memory runs out.
template <typename T, typename Table>
T* AddDesc(Table& table, const String& name) {
    uint32_t index = 0;
    if (name.IsEmpty() || table.Find(name, index)) return nullptr;
    T* desc = NewDesc<T>();
    if (desc == nullptr) return nullptr;
    // Until the table accepts the entry nothing else owns the description, so a refused entry has
    // to be deleted here or it would leak.
    if (!table.Add(name, desc)) {
        DeleteDesc(desc);
        return nullptr;
    }
    return desc;
}

// The pointer still belongs to the table and is valid only until its entry is removed.
template <typename T>
T* FindDesc(const StringHashTable<T*, kMemoryTagNone>& table, const String& name) {
    uint32_t index = 0;
    return table.Find(name, index) ? table.GetValueAt(index) : nullptr;
}

// The description is read from the table and deleted before its entry goes, since afterwards the
// index no longer leads to it. An index past the end does nothing.
template <typename T>
void RemoveDescAt(StringHashTable<T*, kMemoryTagNone>& table, uint32_t index) {
    if (index >= table.GetCount()) return;
    DeleteDesc(table.GetValueAt(index));
    table.RemoveAt(index);
}

// Adds a present reference that passes the filter (and, with modifiedOnly, is modified); with descend, asks it for
// its own dependencies whether or not it was added.
bool CollectReference(Resource* resource, uint32_t type, bool descend, uint32_t typeFilter, ResourceRefArray& list,
                      bool modifiedOnly, bool passOn) {
    if (resource == nullptr) return false;
    bool added = false;
    if ((typeFilter == type || typeFilter == kResourceTypeAll) && (!modifiedOnly || resource->IsModified())) {
        // The list takes a type and name pair once, so a texture shared by several elements
        // appears a single time.
        added = list.AddUnique(ResourceRef(static_cast<uint8_t>(type), resource->GetName()));
    }
    // This runs even for a resource the filter rejected: an unmodified font can still lead to a
    // modified resource, and the result is then true.
    if (descend && resource->CollectDependencies(typeFilter, list, modifiedOnly, passOn)) added = true;
    return added;
}

}  // namespace

// --- Descriptions ---

HUDTemplate::ElementDesc& HUDTemplate::ElementDesc::operator=(const ElementDesc& other) {
    // Without this return the later steps would do needless work on the element's own members. The
    // copy constructor also comes through here, with its pointers already null from their
    // initialisers.
    if (this == &other) return *this;
    // The resources first, counted; then every plain member, the pointers kept as they are now.
    GFXTexture* textures[4 + kListImageCount] = {backgroundImage, checkedIcon, uncheckedIcon, sliderThumb};
    // Assign works on local copies: it retains the other's resource, releases the one held so far
    // and leaves the new pointer in the local. From here to the final stores the members may still
    // point to released resources, so nothing in between may use them or return.
    Assign(textures[0], other.backgroundImage);
    Assign(textures[1], other.checkedIcon);
    Assign(textures[2], other.uncheckedIcon);
    Assign(textures[3], other.sliderThumb);
    GFXTexture* images[kListImageCount];
    for (uint32_t i = 0; i < kListImageCount; ++i) {
        images[i] = listImages[i];
        Assign(images[i], other.listImages[i]);
    }
    GFXFont* newFont = font;
    Assign(newFont, other.font);
    MOVMovie* newMovie = movie;
    Assign(newMovie, other.movie);
    GFXRenderMap* newRenderMap = renderMap;
    Assign(newRenderMap, other.renderMap);
    GFXPixelMap* newPixelMap = pixelMap;
    Assign(newPixelMap, other.pixelMap);

    // Members are copied by name, so one added to ElementDesc must be added here as well, or
    // copies silently keep their old value.
    parentName = other.parentName;
    kind = other.kind;
    origin = other.origin;
    opacity = other.opacity;
    fillMode = other.fillMode;
    blendMode = other.blendMode;
    shapeType = other.shapeType;
    zOrder = other.zOrder;
    flags = other.flags;
    position = other.position;
    size = other.size;
    rotation = other.rotation;
    cornerRadius = other.cornerRadius;
    backgroundColor = other.backgroundColor;
    foregroundColor = other.foregroundColor;
    borderColor = other.borderColor;
    uvOffset = other.uvOffset;
    uvScale = other.uvScale;
    addressingModeU = other.addressingModeU;
    addressingModeV = other.addressingModeV;
    onGainFocus = other.onGainFocus;
    onLooseFocus = other.onLooseFocus;
    onMouseEnter = other.onMouseEnter;
    onMouseLeave = other.onMouseLeave;
    text = other.text;
    textHeight = other.textHeight;
    letterSpacing = other.letterSpacing;
    lineSpacing = other.lineSpacing;
    textCase = other.textCase;
    textEncoding = other.textEncoding;
    textDirection = other.textDirection;
    alignmentH = other.alignmentH;
    alignmentV = other.alignmentV;
    editFlags = other.editFlags;
    checkFlags = other.checkFlags;
    onChanged = other.onChanged;
    onClick = other.onClick;
    onClicked = other.onClicked;
    onChecked = other.onChecked;
    onUnchecked = other.onUnchecked;
    listFlags = other.listFlags;
    listLeftMargin = other.listLeftMargin;
    listRightMargin = other.listRightMargin;
    onSelectionChanged = other.onSelectionChanged;
    listItemsHeight = other.listItemsHeight;
    listItemsColorOdd = other.listItemsColorOdd;
    listItemsColorEven = other.listItemsColorEven;
    listItemsColorSelected = other.listItemsColorSelected;
    listItemsForegroundSelected = other.listItemsForegroundSelected;
    listScrollBarBackgroundColor = other.listScrollBarBackgroundColor;
    listScrollBarForegroundColor = other.listScrollBarForegroundColor;
    listScrollBarArrowColor = other.listScrollBarArrowColor;
    listScrollBarWidth = other.listScrollBarWidth;
    listScrollBarArrowHeight = other.listScrollBarArrowHeight;
    progressValue = other.progressValue;
    progressType = other.progressType;
    sliderType = other.sliderType;
    sliderMin = other.sliderMin;
    sliderMax = other.sliderMax;
    sliderValue = other.sliderValue;

    // The reference counts were settled above, so these are plain stores; calling Assign again
    // would count each resource twice.
    backgroundImage = textures[0];
    checkedIcon = textures[1];
    uncheckedIcon = textures[2];
    sliderThumb = textures[3];
    for (uint32_t i = 0; i < kListImageCount; ++i) listImages[i] = images[i];
    font = newFont;
    movie = newMovie;
    renderMap = newRenderMap;
    pixelMap = newPixelMap;
    return *this;
}

// Serves the destructor and covers the same pointers that operator= counts. A new resource member
// needs an entry in both, and in CollectDependencies if it is to be reported.
void HUDTemplate::ElementDesc::ReleaseReferences() {
    Drop(backgroundImage);
    Drop(checkedIcon);
    Drop(uncheckedIcon);
    Drop(sliderThumb);
    for (GFXTexture*& image : listImages) Drop(image);
    Drop(font);
    Drop(movie);
    Drop(renderMap);
    Drop(pixelMap);
}

// --- Life cycle ---

bool HUDTemplate::Create(Resource** out) {
    return CreateResourceOf<HUDTemplate>(out, kMemoryTagHUD, "Not enough memory to allocate hud template");
}

HUDTemplate::HUDTemplate() : Resource(kResourceTypeHUD) { SetFlag(kResourceFlagSaveable, true); }

// The tables hold plain pointers, so the descriptions have to be deleted here before the tables
// themselves go. The lock spans all three removals, each of which calls SetModified.
HUDTemplate::~HUDTemplate() {
    SetLocked(true);
    RemoveAllElements();
    RemoveAllActions();
    RemoveAllTimers();
    SetLocked(false);
}

HUDTemplate::ElementDesc* HUDTemplate::FindElement(const String& name) const { return FindDesc(m_elements, name); }
HUDTemplate::ActionDesc* HUDTemplate::FindAction(const String& name) const { return FindDesc(m_actions, name); }
HUDTemplate::TimerDesc* HUDTemplate::FindTimer(const String& name) const { return FindDesc(m_timers, name); }

// --- Editing ---

HUDTemplate::ElementDesc* HUDTemplate::AddElement(const String& name, uint8_t kind) {
    ElementDesc* desc = AddDesc<ElementDesc>(m_elements, name);
    // The table stores only the pointer, so the kind can be filled in after the description has
    // been added. The same holds for whatever the caller sets through the returned pointer.
    if (desc != nullptr) desc->kind = kind;
    SetModified(true);
    return desc;
}

HUDTemplate::ActionDesc* HUDTemplate::AddAction(const String& name) {
    ActionDesc* desc = AddDesc<ActionDesc>(m_actions, name);
    SetModified(true);
    return desc;
}

HUDTemplate::TimerDesc* HUDTemplate::AddTimer(const String& name) {
    TimerDesc* desc = AddDesc<TimerDesc>(m_timers, name);
    SetModified(true);
    return desc;
}

void HUDTemplate::RemoveElement(const String& name) {
    // The element leaves the table before its children go, so that a parent cycle ends: every call takes at
    // least one entry out for good. No element bears the empty name, and top-level elements have it as parent.
    if (name.IsEmpty()) return;
    ElementDesc* desc = nullptr;
    uint32_t index = 0;
    if (m_elements.Find(name, index)) {
        // The description is kept aside and deleted only after its children are gone. If the name
        // is not in the table, elements that name it as their parent are still removed.
        desc = m_elements.GetValueAt(index);
        m_elements.RemoveAt(index);
    }
    // The search restarts from the first entry after each child, because the recursive call may
    // have removed any number of entries and the old index means nothing then. If A and B name
    // each other as parent, removing A takes A out, finds B, and the call for B finds no child
    // left.
    for (;;) {
        uint32_t child = m_elements.GetCount();
        for (uint32_t i = 0; i < m_elements.GetCount(); ++i) {
            if (CompareHashKeys(m_elements.GetValueAt(i)->parentName, name) == 0) {
                child = i;
                break;
            }
        }
        if (child == m_elements.GetCount()) break;
        // The name is copied, since the call removes the entry that holds the key.
        const String childName = m_elements.GetKeyAt(child);
        RemoveElement(childName);
    }
    DeleteDesc(desc);
    SetModified(true);
}

// Children keep the parent name although it no longer names an element; use RemoveElement to take
// the whole subtree.
void HUDTemplate::RemoveElementAt(uint32_t index) {
    RemoveDescAt(m_elements, index);
    SetModified(true);
}

void HUDTemplate::RemoveAction(const String& name) {
    uint32_t index = 0;
    // The lookup turns the name into a position for RemoveDescAt; an unknown name removes nothing.
    // Timers that start this action refer to it by name and are left as they are.
    if (m_actions.Find(name, index)) RemoveDescAt(m_actions, index);
    SetModified(true);
}

void HUDTemplate::RemoveActionAt(uint32_t index) {
    RemoveDescAt(m_actions, index);
    SetModified(true);
}

void HUDTemplate::RemoveTimer(const String& name) {
    uint32_t index = 0;
    if (m_timers.Find(name, index)) RemoveDescAt(m_timers, index);
    SetModified(true);
}

void HUDTemplate::RemoveTimerAt(uint32_t index) {
    RemoveDescAt(m_timers, index);
    SetModified(true);
}

// Deletes the first entry until none is left, so no position has to be tracked while the table
// shrinks. Clear comes last because it must not drop pointers whose descriptions still exist.
void HUDTemplate::RemoveAllElements() {
    while (m_elements.GetCount() != 0) RemoveDescAt(m_elements, 0);
    m_elements.Clear(true);
    SetModified(true);
}

void HUDTemplate::RemoveAllActions() {
    while (m_actions.GetCount() != 0) RemoveDescAt(m_actions, 0);
    m_actions.Clear(true);
    SetModified(true);
}

// Timers and actions refer to one another by text only, so the three tables can be emptied in any
// order.
void HUDTemplate::RemoveAllTimers() {
    while (m_timers.GetCount() != 0) RemoveDescAt(m_timers, 0);
    m_timers.Clear(true);
    SetModified(true);
}

// --- Dependencies ---

bool HUDTemplate::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) {
    bool added = false;
    // Gathers the results of all calls into one flag: a later reference that adds nothing cannot
    // reset it.
    auto collect = [&](Resource* resource, uint32_t type, bool descend) {
        if (CollectReference(resource, type, descend, typeFilter, list, modifiedOnly, passOn)) added = true;
    };
    for (uint32_t i = 0; i < m_elements.GetCount(); ++i) {
        const ElementDesc* desc = m_elements.GetValueAt(i);
        if (desc == nullptr) continue;
        // The flag at the end decides whether the resource is asked for its own dependencies.
        // Background, list images and slider thumb are only listed themselves, while the check
        // icons, textures too, are also descended into.
        collect(desc->backgroundImage, kResourceTypeTexture, false);
        collect(desc->font, kResourceTypeFont, true);
        collect(desc->checkedIcon, kResourceTypeTexture, true);
        collect(desc->uncheckedIcon, kResourceTypeTexture, true);
        collect(desc->movie, kResourceTypeMovie, true);
        collect(desc->renderMap, kResourceTypeRenderMap, true);
        collect(desc->pixelMap, kResourceTypePixelMap, true);
        // Items backgrounds, arrows 2 and 1, scroll bar backgrounds 3 to 1, foregrounds 3 to 1.
        static const uint8_t kImageOrder[kListImageCount] = {0, 1, 3, 2, 6, 5, 4, 9, 8, 7};
        // The order fixes how the entries line up in the result list. The table must name each
        // index below kListImageCount once, or an image would be left out.
        for (uint8_t image : kImageOrder) collect(desc->listImages[image], kResourceTypeTexture, false);
        collect(desc->sliderThumb, kResourceTypeTexture, false);
    }
    return added;
}

bool HUDTemplate::LoadAndNotify() {
    SetLocked(true);
    // Load fills the tables, so the old descriptions go first; otherwise their names would still
    // be taken and AddDesc would refuse the new ones.
    RemoveAllElements();
    RemoveAllActions();
    RemoveAllTimers();
    SetLocked(false);
    // OnLoaded runs only after a successful Load. If Load fails the result is false and the tables
    // stay empty, since the old contents are already gone.
    return Load() && OnLoaded();
}

}  // namespace EngineCore
}  // namespace Nalvora
