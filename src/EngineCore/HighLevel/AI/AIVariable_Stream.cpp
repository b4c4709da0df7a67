// The AI variable stream: a variable written to and read from a File, tables element by element in
// sections, documents as their template's name or their text.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The fewest bytes one table element takes: its section's length word and the element's type byte.
constexpr uint32_t kMinimumElementSize = 4 + 1;

}  // namespace

// --- An xml value as files hold it ---

bool AIVariable::GetXMLValueText(String& text) const {
    text.Empty();
    const XMLObject* document = GetXMLValue();
    if (document == nullptr) return false;
    if (const XMLTemplate* xmlTemplate = document->GetTemplate()) {
        text = xmlTemplate->GetName();
    } else if (!document->ToString(text)) {
        text.Empty();
    }
    return !text.IsEmpty();
}

void AIVariable::SetXMLValueFromText(const String& text, bool textMayNameTemplate) {
    XMLObject* document = GetXMLValue();
    if (document == nullptr || text.IsEmpty()) return;
    ForgetDocumentNodes(*document);
    if (!textMayNameTemplate || std::strchr(text.GetBuffer(), '<') != nullptr) {
        document->CreateFromString(text.GetBuffer());
        return;
    }
    // Any other text names the XML template the document was made from; the factory refuses a name that
    // is no safe path.
    ResourceFactory* factory = GetResourceFactory();
    Resource* xmlTemplate = factory != nullptr ? factory->GetResource(kResourceTypeXML, text) : nullptr;
    if (xmlTemplate != nullptr) {
        document->CreateFromTemplate(xmlTemplate);
        xmlTemplate->Release();
    }
}

// --- The stream ---

bool AIVariable::Write(File& file) const {
    file.WriteUInt8(m_type);
    switch (m_type) {
        case kAIVariableTypeNumber:
            file.WriteFloat(m_value.number);
            break;
        case kAIVariableTypeString:
            file.WriteString(GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            file.WriteUInt8(m_value.boolean != 0 ? 1 : 0);
            break;
        case kAIVariableTypeTable:
            WriteTableElements(file);
            break;
        case kAIVariableTypeXML: {
            String text;
            GetXMLValueText(text);
            file.WriteString(text);
            break;
        }
        default:
            // Nil, object references and hash tables: the type alone.
            break;
    }
    return true;
}

bool AIVariable::WriteTableElements(File& file) const {
    const AIVariableArray* table = GetTableValue();
    const uint32_t count = table != nullptr ? table->GetCount() : 0;
    file.WriteUInt32(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginWriteSection();
        (*table)[i].Write(file);
        file.EndWriteSection();
    }
    return true;
}

bool AIVariable::Read(File& file, uint32_t end) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return ReadAtDepth(file, 0, end < size ? end : size);
}

bool AIVariable::ReadAtDepth(File& file, uint32_t depth, uint32_t end) {
    uint8_t type = kAIVariableTypeNil;
    file.ReadUInt8(type);
    SetType(type);
    switch (type) {
        case kAIVariableTypeNumber:
            file.ReadFloat(m_value.number);
            break;
        case kAIVariableTypeString: {
            String text;
            file.ReadStringWithin(text, end);
            SetStringValue(text);
            break;
        }
        case kAIVariableTypeBoolean: {
            uint8_t byte = 0;
            file.ReadUInt8(byte);
            m_value.boolean = byte != 0 ? 1 : 0;
            break;
        }
        case kAIVariableTypeTable:
            ReadTableAtDepth(file, depth, end);
            break;
        case kAIVariableTypeXML: {
            String text;
            file.ReadStringWithin(text, end);
            SetXMLValueFromText(text, true);
            break;
        }
        default:
            // Nil, and the kinds the stream does not hold: an object reads as the empty reference (SetType
            // left it 0, 0) and a hash table as an empty one.
            break;
    }
    return true;
}

bool AIVariable::ReadTableElements(File& file, uint32_t end) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    ReadTableAtDepth(file, 0, end < size ? end : size);
    return true;
}

void AIVariable::ReadTableAtDepth(File& file, uint32_t depth, uint32_t end) {
    uint32_t count = 0;
    file.ReadUInt32(count);
    AIVariableArray* table = GetTableValue();
    if (table == nullptr || file.HasReadFailed()) return;
    // Each element takes at least a few bytes: the count cannot ask for more than the enclosing section (or
    // the file) holds.
    const uint32_t position = file.GetPosition();
    const uint32_t most = position < end ? (end - position) / kMinimumElementSize : 0;
    if (count > most) count = most;
    if (depth >= kMaxStreamDepth) {
        Log::Warning(kLogCategoryScripting, "AIVariable::Read : tables nested too deep, the inner ones are left empty");
        count = 0;
    }
    const uint32_t wanted = table->GetCount() + count;
    if (table->GetCapacity() < wanted) table->Grow(wanted - table->GetCapacity());
    // An element is read within its section, and a section within the enclosing one: a section that claims
    // more is cut to it, so that no sibling reads the same bytes again (nested, that would make a small file
    // cost exponential time). No element starts where too few bytes are left for one: its section's length
    // would be read from beyond the region.
    for (uint32_t i = 0; i < count && !file.HasReadFailed() && uint64_t(file.GetPosition()) + kMinimumElementSize <= end; ++i) {
        if (!file.BeginReadSection()) continue;
        const uint64_t claimed = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
        const uint32_t elementEnd = claimed < end ? static_cast<uint32_t>(claimed) : end;
        if (table->AddEmpty(1) != AIVariableArray::kInvalidIndex) {
            (*table)[table->GetCount() - 1].ReadAtDepth(file, depth + 1, elementEnd);
        }
        file.EndReadSection();
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
