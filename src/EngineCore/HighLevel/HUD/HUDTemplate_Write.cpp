// The HUD template writer: version 12 in exactly the layout the reader takes, the tables in their order, parent
// names that name no element cleared, and no file at all for counts the 16-bit fields cannot hold.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A resource reference: the resource's name, or empty for none.
void WriteReference(File& file, const Resource* resource) {
    // Only the name goes into the file. The reader puts the load folder in front of it to find the
    // resource again, and takes an empty name as no resource, without a warning.
    file.WriteString(resource != nullptr ? resource->GetName() : String());
}

// The order must match ReadTextBlock field by field, since nothing in the file marks where one
// field ends. After the string come three floats and five bytes, 17 bytes in all. Line spacing,
// encoding and direction are read only from versions 8, 11 and 12 on, but are written here without
// a test because the writer has one version.
void WriteTextBlock(File& file, const HUDTemplate::ElementDesc& desc) {
    file.WriteString(desc.text);
    file.WriteFloat(desc.textHeight);
    file.WriteFloat(desc.letterSpacing);
    file.WriteFloat(desc.lineSpacing);
    file.WriteUInt8(desc.textCase);
    file.WriteUInt8(desc.textEncoding);
    file.WriteUInt8(desc.textDirection);
    file.WriteUInt8(desc.alignmentH);
    file.WriteUInt8(desc.alignmentV);
}

// A list shares the text fields of the description but has no text and no alignments, and its
// flags come first, so WriteTextBlock cannot stand in for these lines. ReadListTail takes the same
// order.
void WriteListTail(File& file, const HUDTemplate::ElementDesc& desc) {
    file.WriteUInt8(desc.listFlags);
    file.WriteFloat(desc.textHeight);
    file.WriteFloat(desc.letterSpacing);
    file.WriteFloat(desc.lineSpacing);
    file.WriteUInt8(desc.textCase);
    file.WriteUInt8(desc.textEncoding);
    file.WriteUInt8(desc.textDirection);
    file.WriteFloat(desc.listLeftMargin);
    file.WriteFloat(desc.listRightMargin);
    WriteReference(file, desc.font);
    file.WriteString(desc.onSelectionChanged);
    file.WriteFloat(desc.listItemsHeight);
    // These two images stand before the colours and the other images after them. The reader
    // expects that split from version 6 on.
    WriteReference(file, desc.listImages[HUDElement::kListItemsBackground]);
    WriteReference(file, desc.listImages[HUDElement::kListItemsBackgroundSelected]);
    file.WriteUInt32(desc.listItemsColorOdd);
    file.WriteUInt32(desc.listItemsColorEven);
    file.WriteUInt32(desc.listItemsColorSelected);
    file.WriteUInt32(desc.listItemsForegroundSelected);
    file.WriteUInt32(desc.listScrollBarBackgroundColor);
    file.WriteUInt32(desc.listScrollBarForegroundColor);
    file.WriteUInt32(desc.listScrollBarArrowColor);
    // The order of the image enumerators is part of the file layout: the reader runs the same
    // loop, so adding or moving an enumerator from kListArrow1 on changes how many names are
    // expected here, or which slot each one fills.
    for (uint32_t image = HUDElement::kListArrow1; image < HUDElement::kListImageCount; ++image) {
        WriteReference(file, desc.listImages[image]);
    }
    file.WriteFloat(desc.listScrollBarWidth);
    file.WriteFloat(desc.listScrollBarArrowHeight);
}

// The reader chooses its branch by the kind byte that WriteElement put near the start of the
// record, so each case must write just what the same case of ReadKindTail reads. A kind with no
// case here has no tail on either side.
void WriteKindTail(File& file, const HUDTemplate::ElementDesc& desc) {
    switch (desc.kind) {
        case kComponentTypeLabel:
            WriteTextBlock(file, desc);
            WriteReference(file, desc.font);
            break;
        case kComponentTypeEdit:
            // The flags go ahead of the text block although they came into the layout as late as
            // version 12. The check box below does the same.
            file.WriteUInt8(desc.editFlags);
            WriteTextBlock(file, desc);
            WriteReference(file, desc.font);
            file.WriteString(desc.onChanged);
            break;
        case kComponentTypeButton:
            WriteTextBlock(file, desc);
            WriteReference(file, desc.font);
            // onClick goes before onClicked, though the reader accepts onClicked from version 1
            // and onClick from version 3: the place in the record does not follow the version
            // numbers.
            file.WriteString(desc.onClick);
            file.WriteString(desc.onClicked);
            break;
        case kComponentTypeCheck:
            file.WriteUInt8(desc.checkFlags);
            WriteTextBlock(file, desc);
            WriteReference(file, desc.font);
            file.WriteString(desc.onChecked);
            file.WriteString(desc.onUnchecked);
            WriteReference(file, desc.checkedIcon);
            WriteReference(file, desc.uncheckedIcon);
            break;
        case kComponentTypeList:
            WriteListTail(file, desc);
            break;
        case kComponentTypeProgress:
            file.WriteUInt8(desc.progressValue);
            file.WriteUInt8(desc.progressType);
            break;
        case kComponentTypeSlider:
            file.WriteUInt8(desc.sliderType);
            // The three slider values are signed 16-bit numbers, read back with Int16, so a range
            // below zero survives the round trip.
            file.WriteInt16(desc.sliderMin);
            file.WriteInt16(desc.sliderMax);
            file.WriteInt16(desc.sliderValue);
            file.WriteString(desc.onChanged);
            WriteReference(file, desc.sliderThumb);
            break;
        case kComponentTypeMovie:
            WriteReference(file, desc.movie);
            break;
        case kComponentTypeRenderMap:
            WriteReference(file, desc.renderMap);
            break;
        case kComponentTypePixelMap:
            WriteReference(file, desc.pixelMap);
            break;
        default:
            break;
    }
}

}  // namespace

// Save calls this before it opens the file. Elements are not tested because their count is stored
// in 32 bits, while actions, timers and the commands of each action get 16.
bool HUDTemplate::HasStorableCounts() const {
    if (m_actions.GetCount() > kMaxStoredCount || m_timers.GetCount() > kMaxStoredCount) return false;
    for (uint32_t i = 0; i < m_actions.GetCount(); ++i) {
        const ActionDesc* desc = m_actions.GetValueAt(i);
        // An action without a description passes, as Save writes it with a command count of 0.
        if (desc != nullptr && desc->commands.GetCount() > kMaxStoredCount) return false;
    }
    return true;
}

// With empty strings and no kind tail a record takes 97 bytes: the 57 that each version has, plus
// 1 for origin, 1 for blend mode, 4 for corner radius, 18 for the texture mapping and 16 for four
// event strings. The reader divides the room left by its 57 to bound the element count, so a
// change to the common fields must be carried into that constant.
void HUDTemplate::WriteElement(File& file, const String& name, ElementDesc& desc) {
    // A parent that is no element of this template is forgotten, in the description too.
    if (!desc.parentName.IsEmpty() && FindElement(desc.parentName) == nullptr) desc.parentName.Empty();
    // Name and kind lead the record because the reader settles the final name and sets the kind
    // before it takes the remaining fields.
    file.WriteString(name);
    file.WriteUInt8(desc.kind);
    file.WriteString(desc.parentName);
    file.WriteUInt32(desc.flags);
    file.WriteUInt8(desc.origin);
    file.WriteVector2(desc.position);
    file.WriteVector2(desc.size);
    file.WriteFloat(desc.rotation);
    // The reader takes a float here and drops it. Without these four bytes each later field of the
    // record would be read from the wrong place.
    file.WriteFloat(0.0f);  // reserved
    file.WriteUInt8(desc.opacity);
    file.WriteUInt8(desc.fillMode);
    file.WriteUInt8(desc.blendMode);
    file.WriteUInt8(desc.shapeType);
    file.WriteUInt8(desc.zOrder);
    file.WriteFloat(desc.cornerRadius);
    file.WriteUInt32(desc.backgroundColor);
    file.WriteUInt32(desc.foregroundColor);
    file.WriteUInt32(desc.borderColor);
    WriteReference(file, desc.backgroundImage);
    file.WriteVector2(desc.uvOffset);
    file.WriteVector2(desc.uvScale);
    file.WriteUInt8(desc.addressingModeU);
    file.WriteUInt8(desc.addressingModeV);
    file.WriteString(desc.onGainFocus);
    file.WriteString(desc.onLooseFocus);
    file.WriteString(desc.onMouseEnter);
    file.WriteString(desc.onMouseLeave);
    // The tail comes last because its length depends on the kind.
    WriteKindTail(file, desc);
}

// The two early exits call OnSaveEnd themselves to match OnSaveBegin, and the full path returns
// what EndSave reports. An exit added between them needs the same care.
bool HUDTemplate::Save(const String& targetPath) {
    OnSaveBegin();
    // A count that wrapped in its 16 bits would make the file lie about its records: nothing is written.
    if (!HasStorableCounts()) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Could not save HUD template '%s' : more than 65535 actions, timers or commands in one action",
                      PrintableText(GetName()).GetBuffer());
        OnSaveEnd();
        return false;
    }
    File file;
    // The file is opened only after the counts have passed, so a refused template does not touch
    // the target.
    if (!OpenForSave(file, kFileVersion, targetPath)) {
        OnSaveEnd();
        return false;
    }
    // Sections carry no name here and the reader takes them by position: initial action, elements,
    // actions, timers. Each is written even when it has nothing to hold, or the next one would be
    // read in its place.
    file.BeginWriteSection();
    file.WriteString(m_initialAction);
    file.EndWriteSection();

    file.BeginWriteSection();
    file.WriteUInt32(m_elements.GetCount());
    for (uint32_t i = 0; i < m_elements.GetCount(); ++i) {
        ElementDesc* desc = m_elements.GetValueAt(i);
        if (desc != nullptr) WriteElement(file, m_elements.GetKeyAt(i), *desc);
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    // The cast drops no bits because HasStorableCounts has passed. Without that test 65536 actions
    // would be stored as 0 and the reader would load none.
    file.WriteUInt16(static_cast<uint16_t>(m_actions.GetCount()));
    for (uint32_t i = 0; i < m_actions.GetCount(); ++i) {
        const ActionDesc* desc = m_actions.GetValueAt(i);
        file.WriteString(m_actions.GetKeyAt(i));
        // An action without a description still gets a whole record, with no commands and an empty
        // extra string, so the count written above stays true. The zero also keeps the command
        // loop from touching the null pointer.
        const uint32_t commandCount = desc != nullptr ? desc->commands.GetCount() : 0;
        file.WriteUInt16(static_cast<uint16_t>(commandCount));
        for (uint32_t c = 0; c < commandCount; ++c) file.WriteString(desc->commands[c]);
        file.WriteString(desc != nullptr ? desc->extra : String());
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    file.WriteUInt16(static_cast<uint16_t>(m_timers.GetCount()));
    for (uint32_t i = 0; i < m_timers.GetCount(); ++i) {
        const TimerDesc* desc = m_timers.GetValueAt(i);
        file.WriteString(m_timers.GetKeyAt(i));
        // A timer without a description is written with time 0 and an empty action. With an empty
        // name too that makes 12 bytes, the least the reader reckons for a timer.
        file.WriteUInt32(desc != nullptr ? desc->tickTime : 0);
        file.WriteString(desc != nullptr ? desc->onTickAction : String());
    }
    file.EndWriteSection();

    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
