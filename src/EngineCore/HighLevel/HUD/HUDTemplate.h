// A stored piece of user interface: named component descriptions with their properties and parent links, named
// actions whose commands are kept as text, named timers and the name of an initial action. It holds no live
// component; HUDTree::NewTemplateInstance turns it into components, actions and timers of one tree under a tag
// prefix, as often as asked. The reader (HUDTemplate_Read.cpp) and the writer (HUDTemplate_Write.cpp) share the
// layout below.
//
// File: the resource header (version 12 written) and four sections, each a 32-bit byte count and its content:
// the initial action name; a 32-bit element count and the element records; a 16-bit action count and the action
// records; a 16-bit timer count and the timer records. A count is never trusted beyond what the bytes left in its
// section can hold, and a record that runs past its section ends that section.
//
// Memory contract: made with Memory::New<HUDTemplate> under kMemoryTagHUD (Create);
// the last Release destroys it. Each description is its own kMemoryTagHUD block, owned by the template; the three
// tables grow by the Array rule (general tag) and are freed by the destructor. A description holds one reference
// on every resource it names, released when it is removed. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class MOVMovie;

class HUDTemplate : public Resource {
public:
    // The version the writer puts in the header; the reader takes every version up to it (newer ones are read
    // with its layout after the header's warning).
    static constexpr uint8_t kFileVersion = 12;
    // The writer stores action, timer and command counts in 16 bits; a template past this is not saved.
    static constexpr uint32_t kMaxStoredCount = 0xFFFF;

    // Flags word of a description (value 4 and the higher bits are kept and written back, not used).
    static constexpr uint32_t kFlagVisible = 0x01;
    static constexpr uint32_t kFlagActive = 0x02;
    static constexpr uint32_t kFlagAspectInvariant = 0x08;
    static constexpr uint32_t kFlagTextAntialiasing = 0x10;
    static constexpr uint32_t kFlagIgnoredByMouse = 0x20;
    static constexpr uint32_t kFlagAdjustedToPixels = 0x40;
    // List flags byte.
    static constexpr uint8_t kListSingleSelection = 0x01;
    static constexpr uint8_t kListSmoothScrolling = 0x02;
    static constexpr uint8_t kListSelectionDisabled = 0x04;
    static constexpr uint8_t kListMouseWheel = 0x08;
    static constexpr uint8_t kListNoToggling = 0x10;
    static constexpr uint8_t kListFingerScrolling = 0x20;
    // Edit flags byte.
    static constexpr uint8_t kEditSecure = 0x01;

    // The list's images, in HUDElement::ListImage order.
    static constexpr uint32_t kListImageCount = 10;

    // One component. Made zeroed; only the members of its kind are filled. The text group serves the label,
    // edit, button and check kinds and the list's item texts; font is the kind's font. Copying copies every
    // member and takes a reference on each resource now named, releasing each one replaced.
    struct ElementDesc {
        ElementDesc() {}
        ~ElementDesc() { ReleaseReferences(); }
        ElementDesc(const ElementDesc& other) { *this = other; }
        ElementDesc& operator=(const ElementDesc& other);
        // Releases every resource named and clears the references.
        void ReleaseReferences();

        String parentName;
        uint8_t kind = 0;
        uint8_t origin = 0;
        uint8_t opacity = 0;
        uint8_t fillMode = 0;
        uint8_t blendMode = 0;
        uint8_t shapeType = 0;
        uint8_t zOrder = 0;
        uint32_t flags = 0;
        Vector2 position{0.0f, 0.0f};
        Vector2 size{0.0f, 0.0f};
        float rotation = 0.0f;
        float cornerRadius = 0.0f;
        uint32_t backgroundColor = 0;
        uint32_t foregroundColor = 0;
        uint32_t borderColor = 0;
        GFXTexture* backgroundImage = nullptr;
        Vector2 uvOffset{0.0f, 0.0f};
        Vector2 uvScale{0.0f, 0.0f};
        uint8_t addressingModeU = 0;
        uint8_t addressingModeV = 0;
        String onGainFocus;
        String onLooseFocus;
        String onMouseEnter;
        String onMouseLeave;
        // Text group.
        String text;
        float textHeight = 0.0f;
        float letterSpacing = 0.0f;
        float lineSpacing = 0.0f;
        uint8_t textCase = 0;
        uint8_t textEncoding = 0;
        uint8_t textDirection = 0;
        uint8_t alignmentH = 0;
        uint8_t alignmentV = 0;
        GFXFont* font = nullptr;
        // Edit: flags and on-changed. Button: on-click and on-clicked. Check: flags, on-checked, on-unchecked
        // and the two icons. Slider: on-changed and the thumb.
        uint8_t editFlags = 0;
        uint8_t checkFlags = 0;
        String onChanged;
        String onClick;
        String onClicked;
        String onChecked;
        String onUnchecked;
        GFXTexture* checkedIcon = nullptr;
        GFXTexture* uncheckedIcon = nullptr;
        // List.
        uint8_t listFlags = 0;
        float listLeftMargin = 0.0f;
        float listRightMargin = 0.0f;
        String onSelectionChanged;
        float listItemsHeight = 0.0f;
        GFXTexture* listImages[kListImageCount] = {};
        uint32_t listItemsColorOdd = 0;
        uint32_t listItemsColorEven = 0;
        uint32_t listItemsColorSelected = 0;
        uint32_t listItemsForegroundSelected = 0;
        uint32_t listScrollBarBackgroundColor = 0;
        uint32_t listScrollBarForegroundColor = 0;
        uint32_t listScrollBarArrowColor = 0;
        float listScrollBarWidth = 0.0f;
        float listScrollBarArrowHeight = 0.0f;
        // Progress.
        uint8_t progressValue = 0;
        uint8_t progressType = 0;
        // Slider.
        uint8_t sliderType = 0;
        int16_t sliderMin = 0;
        int16_t sliderMax = 0;
        int16_t sliderValue = 0;
        GFXTexture* sliderThumb = nullptr;
        // Movie, render map, pixel map.
        MOVMovie* movie = nullptr;
        GFXRenderMap* renderMap = nullptr;
        GFXPixelMap* pixelMap = nullptr;
    };

    // One action: its command strings in order, and a further text kept and written back.
    struct ActionDesc {
        Array<String, kMemoryTagHUD> commands;
        String extra;
    };

    // One timer: its period in milliseconds and the action it starts.
    struct TimerDesc {
        uint32_t tickTime = 0;
        String onTickAction;
    };

    typedef StringHashTable<ElementDesc*, kMemoryTagNone> ElementTable;
    typedef StringHashTable<ActionDesc*, kMemoryTagNone> ActionTable;
    typedef StringHashTable<TimerDesc*, kMemoryTagNone> TimerTable;

    // The resource factory's creator for kind 19: "Not enough memory to allocate hud template" when the heap
    // refuses.
    static bool Create(Resource** out);

    // Empty tables and initial action name; the saveable flag set.
    HUDTemplate();
    // Removes every description, releasing their references.
    ~HUDTemplate() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagHUD); }

    // --- Contents (walks follow the tables' order: shorter names first, then bytewise) ---
    const ElementTable& GetElements() const { return m_elements; }
    const ActionTable& GetActions() const { return m_actions; }
    const TimerTable& GetTimers() const { return m_timers; }
    const String& GetInitialAction() const { return m_initialAction; }
    void SetInitialAction(const String& name) { m_initialAction = name; }
    // The description under the name, or null.
    ElementDesc* FindElement(const String& name) const;
    ActionDesc* FindAction(const String& name) const;
    TimerDesc* FindTimer(const String& name) const;

    // --- Editing ---
    // A new zeroed description under the name; null when the name is empty or taken, or memory runs out.
    ElementDesc* AddElement(const String& name, uint8_t kind);
    ActionDesc* AddAction(const String& name);
    TimerDesc* AddTimer(const String& name);
    // Removes the element after removing, the same way, every element whose parent it is.
    void RemoveElement(const String& name);
    // Removes by table position (the element's children stay).
    void RemoveElementAt(uint32_t index);
    void RemoveAction(const String& name);
    void RemoveActionAt(uint32_t index);
    void RemoveTimer(const String& name);
    void RemoveTimerAt(uint32_t index);
    void RemoveAllElements();
    void RemoveAllActions();
    void RemoveAllTimers();

    // --- Resource operations ---
    // The named resources of every element, filtered by kind; fonts, icons, movies and maps are asked for their
    // own dependencies too.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Reads the file into the tables (HUDTemplate_Read.cpp). False when the file cannot be opened or its header
    // is refused; the template is then as it was.
    bool Load() override;
    // Empties the tables, then Load and OnLoaded.
    bool LoadAndNotify() override;
    // Writes version 12 (HUDTemplate_Write.cpp). A parent name that names no element is cleared first. False,
    // with a warning and nothing written, when an action, timer or command count does not fit 16 bits.
    bool Save(const String& targetPath) override;

private:
    // Reader steps (HUDTemplate_Read.cpp); end is the offset where the section ends.
    void ReadElementSection(File& file, uint8_t version);
    void ReadActionSection(File& file, uint8_t version);
    void ReadTimerSection(File& file);
    bool ReadElement(File& file, uint8_t version, uint32_t end);
    bool ReadAction(File& file, uint8_t version, uint32_t end);
    bool ReadTimer(File& file, uint32_t end);
    // Writer steps (HUDTemplate_Write.cpp).
    bool HasStorableCounts() const;
    void WriteElement(File& file, const String& name, ElementDesc& desc);

    ElementTable m_elements;
    ActionTable m_actions;
    TimerTable m_timers;
    String m_initialAction;
};

}  // namespace EngineCore
}  // namespace Nalvora
