// The HUD template reader: the four sections of a template file into the description tables, every count held
// to what the bytes left in its section can hold, the fields an older version lacks given their defaults, and the
// resources the descriptions name fetched from the load folder through the resource factory.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include <new>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The fewest bytes each record can take: the fields every version has, with empty strings and no kind tail.
constexpr uint32_t kLeastElementBytes = 57;
constexpr uint32_t kLeastActionBytes = 6;
constexpr uint32_t kLeastTimerBytes = 12;
constexpr uint32_t kLeastStringBytes = 4;

// Where the section just opened ends: its claimed size, held to the content.
uint32_t SectionEnd(const File& file) {
    const uint64_t end = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
    const uint32_t size = file.GetConstBuffer().GetSize();
    return end < size ? static_cast<uint32_t>(end) : size;
}

// How many records of at least `least` bytes the rest of the section can hold, at most `count`.
uint32_t BoundedCount(const File& file, uint32_t end, uint32_t count, uint32_t least) {
    const uint32_t position = file.GetPosition();
    const uint32_t room = position < end ? (end - position) / least : 0;
    return count < room ? count : room;
}

// Closes the section at its end. A record that broke inside it (a string claiming more than the content) does not
// spoil the sections after it: the read state goes back to what it was before the section, unless the section
// itself claims more bytes than the content has.
void EndSection(File& file, bool wasFailed) {
    file.SetReadFailed(wasFailed);
    file.EndReadSection();
}

// True while the reading stays inside the section and the content.
bool IsInside(const File& file, uint32_t end) { return !file.HasReadFailed() && file.GetPosition() <= end; }

// The fields of one record, read in order, bounded by the end of its section.
class RecordReader {
public:
    RecordReader(File& file, uint8_t version, uint32_t end)
        : m_file(file), m_version(version), m_end(end), m_loadFolder(Kernel::GetInstance()->GetCurrentLoadFolder()) {}

    bool Has(uint8_t version) const { return m_version >= version; }
    uint8_t Byte() {
        uint8_t value = 0;
        m_file.ReadUInt8(value);
        return value;
    }
    uint8_t Byte(uint8_t version, uint8_t absent) { return Has(version) ? Byte() : absent; }
    int16_t Int16() {
        int16_t value = 0;
        m_file.ReadInt16(value);
        return value;
    }
    uint32_t UInt32() {
        uint32_t value = 0;
        m_file.ReadUInt32(value);
        return value;
    }
    float Float() {
        float value = 0.0f;
        m_file.ReadFloat(value);
        return value;
    }
    float Float(uint8_t version, float absent) { return Has(version) ? Float() : absent; }
    Vector2 Vector() {
        Vector2 value(0.0f, 0.0f);
        m_file.ReadVector2(value);
        return value;
    }
    void Text(String& value) { m_file.ReadStringWithin(value, m_end); }
    // A resource name: empty gives none; otherwise the resource of that name in the load folder, or none after
    // the warning that names it as stored. The factory refuses a name that could leave the data folders.
    template <typename T>
    void Reference(T*& slot, uint32_t type, const char* missing) {
        String name;
        Text(name);
        if (name.IsEmpty()) return;
        ResourceFactory* factory = GetResourceFactory();
        Resource* resource = factory != nullptr ? factory->GetResource(type, m_loadFolder + name) : nullptr;
        if (resource == nullptr) {
            Log::WarningF(kLogCategoryLoadSave, missing, name.GetBuffer());
            return;
        }
        if (slot != nullptr) slot->Release();
        slot = static_cast<T*>(resource);
    }
    void Texture(GFXTexture*& slot) { Reference(slot, kResourceTypeTexture, "Could not load texture : '%s'"); }
    void Font(GFXFont*& slot) { Reference(slot, kResourceTypeFont, "Could not load font : '%s'"); }

private:
    File& m_file;
    uint8_t m_version;
    uint32_t m_end;
    const String& m_loadFolder;
};

// Text, height, spacings, case, encoding, direction and alignments.
void ReadTextBlock(RecordReader& in, HUDTemplate::ElementDesc& desc) {
    in.Text(desc.text);
    desc.textHeight = in.Float();
    desc.letterSpacing = in.Float();
    desc.lineSpacing = in.Float(8, 0.05f);
    desc.textCase = in.Byte();
    desc.textEncoding = in.Byte(11, 0);
    desc.textDirection = in.Byte(12, 0);
    desc.alignmentH = in.Byte();
    desc.alignmentV = in.Byte();
}

void ReadListTail(RecordReader& in, HUDTemplate::ElementDesc& desc) {
    desc.listFlags = in.Byte();
    desc.textHeight = in.Float();
    desc.letterSpacing = in.Float();
    desc.lineSpacing = in.Float(8, 0.05f);
    desc.textCase = in.Byte();
    desc.textEncoding = in.Byte(11, 0);
    desc.textDirection = in.Byte(12, 0);
    desc.listLeftMargin = in.Float();
    desc.listRightMargin = in.Float();
    in.Font(desc.font);
    in.Text(desc.onSelectionChanged);
    desc.listItemsHeight = in.Float();
    if (in.Has(6)) {
        in.Texture(desc.listImages[HUDElement::kListItemsBackground]);
        in.Texture(desc.listImages[HUDElement::kListItemsBackgroundSelected]);
        desc.listItemsColorOdd = in.UInt32();
        desc.listItemsColorEven = in.UInt32();
        desc.listItemsColorSelected = in.UInt32();
        desc.listItemsForegroundSelected = in.UInt32();
        desc.listScrollBarBackgroundColor = in.UInt32();
        desc.listScrollBarForegroundColor = in.UInt32();
        desc.listScrollBarArrowColor = in.UInt32();
        for (uint32_t image = HUDElement::kListArrow1; image < HUDElement::kListImageCount; ++image) {
            in.Texture(desc.listImages[image]);
        }
    } else {
        desc.listItemsColorOdd = 0x444444CCu;
        desc.listItemsColorEven = 0x444444CCu;
        desc.listItemsColorSelected = 0x444444FFu;
        desc.listItemsForegroundSelected = 0xFFFF00FFu;
        desc.listScrollBarBackgroundColor = 0x000000FFu;
        desc.listScrollBarForegroundColor = 0x666666FFu;
        desc.listScrollBarArrowColor = 0x555555FFu;
    }
    desc.listScrollBarWidth = in.Float(10, 0.05f);
    desc.listScrollBarArrowHeight = in.Float(10, 0.05f);
}

void ReadKindTail(RecordReader& in, HUDTemplate::ElementDesc& desc) {
    switch (desc.kind) {
        case kComponentTypeLabel:
            ReadTextBlock(in, desc);
            if (in.Has(1)) in.Font(desc.font);
            break;
        case kComponentTypeEdit:
            desc.editFlags = in.Byte(12, 0);
            ReadTextBlock(in, desc);
            if (in.Has(1)) {
                in.Font(desc.font);
                in.Text(desc.onChanged);
            }
            break;
        case kComponentTypeButton:
            ReadTextBlock(in, desc);
            if (in.Has(1)) in.Font(desc.font);
            if (in.Has(3)) in.Text(desc.onClick);
            if (in.Has(1)) in.Text(desc.onClicked);
            break;
        case kComponentTypeCheck:
            desc.checkFlags = in.Byte(12, 0);
            ReadTextBlock(in, desc);
            in.Font(desc.font);
            in.Text(desc.onChecked);
            in.Text(desc.onUnchecked);
            in.Texture(desc.checkedIcon);
            in.Texture(desc.uncheckedIcon);
            break;
        case kComponentTypeList:
            ReadListTail(in, desc);
            break;
        case kComponentTypeProgress:
            desc.progressValue = in.Byte();
            desc.progressType = in.Byte();
            break;
        case kComponentTypeSlider:
            desc.sliderType = in.Byte();
            desc.sliderMin = in.Int16();
            desc.sliderMax = in.Int16();
            desc.sliderValue = in.Int16();
            in.Text(desc.onChanged);
            in.Texture(desc.sliderThumb);
            break;
        case kComponentTypeMovie:
            in.Reference(desc.movie, kResourceTypeMovie, "Could not load movie : '%s'");
            break;
        case kComponentTypeRenderMap:
            in.Reference(desc.renderMap, kResourceTypeRenderMap, "Could not load rendermap : '%s'");
            break;
        case kComponentTypePixelMap:
            in.Reference(desc.pixelMap, kResourceTypePixelMap, "Could not load pixelmap : '%s'");
            break;
        default:
            break;
    }
}

// The fields after the name and the kind, in record order.
void ReadElementFields(RecordReader& in, HUDTemplate::ElementDesc& desc) {
    in.Text(desc.parentName);
    desc.flags = in.UInt32();
    desc.origin = in.Byte(5, 0);
    desc.position = in.Vector();
    desc.size = in.Vector();
    desc.rotation = in.Float();
    in.Float();  // reserved
    desc.opacity = in.Byte();
    desc.fillMode = in.Byte();
    desc.blendMode = in.Byte(7, 0);
    desc.shapeType = in.Byte();
    desc.zOrder = in.Byte();
    desc.cornerRadius = in.Float(4, 0.05f);
    desc.backgroundColor = in.UInt32();
    desc.foregroundColor = in.UInt32();
    desc.borderColor = in.UInt32();
    in.Texture(desc.backgroundImage);
    if (in.Has(11)) {
        desc.uvOffset = in.Vector();
        desc.uvScale = in.Vector();
        desc.addressingModeU = in.Byte();
        desc.addressingModeV = in.Byte();
    } else {
        desc.uvOffset = Vector2(0.0f, 0.0f);
        desc.uvScale = Vector2(1.0f, 1.0f);
        desc.addressingModeU = 1;
        desc.addressingModeV = 1;
    }
    if (in.Has(2)) {
        in.Text(desc.onGainFocus);
        in.Text(desc.onLooseFocus);
        in.Text(desc.onMouseEnter);
        in.Text(desc.onMouseLeave);
    }
    ReadKindTail(in, desc);
}

template <typename T>
T* NewReadDesc() {
    return Memory::New<T>(kMemoryTagHUD);
}

template <typename T>
void DeleteReadDesc(T* desc) {
    Memory::Delete(kMemoryTagHUD, desc);
}

// Stores a description read whole under its name; when the table cannot grow the description is freed.
template <typename T>
void Keep(StringHashTable<T*, kMemoryTagNone>& table, const String& name, T* desc) {
    if (desc != nullptr && !table.Add(name, desc)) DeleteReadDesc(desc);
}

}  // namespace

bool HUDTemplate::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    const bool wasFailed = file.HasReadFailed();
    if (file.BeginReadSection()) {
        const uint32_t end = SectionEnd(file);
        String name;
        file.ReadStringWithin(name, end);
        if (IsInside(file, end)) m_initialAction = name;
        EndSection(file, wasFailed);
    }
    ReadElementSection(file, version);
    ReadActionSection(file, version);
    ReadTimerSection(file);
    SetLocked(false);
    SetModified(false);
    file.Close();
    NotifyResourceLoaded(this);
    return true;
}

void HUDTemplate::ReadElementSection(File& file, uint8_t version) {
    const bool wasFailed = file.HasReadFailed();
    if (!file.BeginReadSection()) return;
    const uint32_t end = SectionEnd(file);
    uint32_t count = 0;
    file.ReadUInt32(count);
    count = BoundedCount(file, end, count, kLeastElementBytes);
    for (uint32_t i = 0; i < count && ReadElement(file, version, end); ++i) {
    }
    EndSection(file, wasFailed);
}

void HUDTemplate::ReadActionSection(File& file, uint8_t version) {
    const bool wasFailed = file.HasReadFailed();
    if (!file.BeginReadSection()) return;
    const uint32_t end = SectionEnd(file);
    uint16_t count = 0;
    file.ReadUInt16(count);
    const uint32_t bounded = BoundedCount(file, end, count, kLeastActionBytes);
    for (uint32_t i = 0; i < bounded && ReadAction(file, version, end); ++i) {
    }
    EndSection(file, wasFailed);
}

void HUDTemplate::ReadTimerSection(File& file) {
    const bool wasFailed = file.HasReadFailed();
    if (!file.BeginReadSection()) return;
    const uint32_t end = SectionEnd(file);
    uint16_t count = 0;
    file.ReadUInt16(count);
    const uint32_t bounded = BoundedCount(file, end, count, kLeastTimerBytes);
    for (uint32_t i = 0; i < bounded && ReadTimer(file, end); ++i) {
    }
    EndSection(file, wasFailed);
}

// One element record; false when it runs past its section (it is then dropped and the section ends).
bool HUDTemplate::ReadElement(File& file, uint8_t version, uint32_t end) {
    RecordReader in(file, version, end);
    String name;
    in.Text(name);
    const uint8_t kind = in.Byte();
    if (!IsInside(file, end)) return false;
    // Duplicate and empty names take a "0" until they are free: a, a0, a00; 0, 00. The table holds no more
    // entries than the section has records, so the search ends.
    uint32_t index = 0;
    while (name.IsEmpty() || m_elements.Find(name, index)) name += '0';
    // A description that cannot be had is read into a scratch one and dropped.
    ElementDesc scratch;
    ElementDesc* desc = NewReadDesc<ElementDesc>();
    ElementDesc& target = desc != nullptr ? *desc : scratch;
    target.kind = kind;
    ReadElementFields(in, target);
    if (!IsInside(file, end)) {
        DeleteReadDesc(desc);
        return false;
    }
    Keep(m_elements, name, desc);
    return true;
}

bool HUDTemplate::ReadAction(File& file, uint8_t version, uint32_t end) {
    RecordReader in(file, version, end);
    String name;
    in.Text(name);
    uint16_t commandCount = 0;
    file.ReadUInt16(commandCount);
    if (!IsInside(file, end)) return false;
    // An action whose name is empty or taken is read whole and dropped.
    uint32_t index = 0;
    const bool isKept = !name.IsEmpty() && !m_actions.Find(name, index);
    ActionDesc scratch;
    ActionDesc* desc = isKept ? NewReadDesc<ActionDesc>() : nullptr;
    ActionDesc& target = desc != nullptr ? *desc : scratch;
    const uint32_t bounded = BoundedCount(file, end, commandCount, kLeastStringBytes);
    for (uint32_t i = 0; i < bounded; ++i) {
        String command;
        in.Text(command);
        if (!IsInside(file, end)) break;
        // Empty command strings are not kept.
        if (!command.IsEmpty() && desc != nullptr) target.commands.Add(command);
    }
    if (version >= 9) in.Text(target.extra);
    if (!IsInside(file, end) || bounded < commandCount) {
        DeleteReadDesc(desc);
        return false;
    }
    Keep(m_actions, name, desc);
    return true;
}

bool HUDTemplate::ReadTimer(File& file, uint32_t end) {
    RecordReader in(file, kFileVersion, end);
    String name;
    in.Text(name);
    TimerDesc desc;
    desc.tickTime = in.UInt32();
    in.Text(desc.onTickAction);
    if (!IsInside(file, end)) return false;
    uint32_t index = 0;
    if (name.IsEmpty() || m_timers.Find(name, index)) return true;
    TimerDesc* kept = NewReadDesc<TimerDesc>();
    if (kept == nullptr) return true;
    kept->tickTime = desc.tickTime;
    kept->onTickAction = desc.onTickAction;
    Keep(m_timers, name, kept);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
