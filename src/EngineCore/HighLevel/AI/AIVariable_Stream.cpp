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

// A table whose elements are being written, and the next one to write.
struct TableBeingWritten {
    const AIVariableArray* table;
    uint32_t next;
};

// The tables whose elements the writer has still to write, innermost last: a deep value takes heap, one entry a
// level, never call stack.
typedef Array<TableBeingWritten, kMemoryTagAI> TablesBeingWritten;

// A table's element count, the table then waiting for its elements. A table that cannot wait (no memory) is
// written as an empty one, so that the bytes stay whole, and the save fails: its old file is kept.
void WriteCount(File& file, const AIVariableArray* table, TablesBeingWritten& tables) {
    uint32_t count = table != nullptr ? table->GetCount() : 0;
    if (count > 0 && tables.Add(TableBeingWritten{table, 0}) == TablesBeingWritten::kInvalidIndex) {
        count = 0;
        file.SetWriteFailed();
    }
    file.WriteUInt32(count);
}

// The value's type byte and value, a table's elements apart: its count, the table then waiting for them.
void WriteHead(File& file, const AIVariable& value, TablesBeingWritten& tables) {
    file.WriteUInt8(value.GetType());
    switch (value.GetType()) {
        case kAIVariableTypeNumber:
            file.WriteFloat(value.GetNumberValue());
            break;
        case kAIVariableTypeString:
            file.WriteString(value.GetStringValue());
            break;
        case kAIVariableTypeBoolean:
            file.WriteUInt8(value.GetBooleanValue() ? 1 : 0);
            break;
        case kAIVariableTypeTable:
            WriteCount(file, value.GetTableValue(), tables);
            break;
        case kAIVariableTypeXML: {
            String text;
            if (!value.GetXMLValueText(text)) file.SetWriteFailed();
            file.WriteString(text);
            break;
        }
        default:
            // Nil, object references and hash tables: the type alone.
            break;
    }
}

// The elements of the waiting tables, each in its own section, depth first: an element that is a table with
// elements keeps its section open until the last of them is written.
void WriteElements(File& file, TablesBeingWritten& tables) {
    while (!tables.IsEmpty()) {
        TableBeingWritten& innermost = tables[tables.GetCount() - 1];
        if (innermost.next == innermost.table->GetCount()) {
            tables.RemoveAt(tables.GetCount() - 1);
            // The table was an element of the one below it: its section ends.
            if (!tables.IsEmpty()) file.EndWriteSection();
            continue;
        }
        // innermost goes stale when the next table waits (the stack may move).
        const AIVariable& element = (*innermost.table)[innermost.next++];
        const uint32_t waiting = tables.GetCount();
        file.BeginWriteSection();
        WriteHead(file, element, tables);
        if (tables.GetCount() == waiting) file.EndWriteSection();
    }
}

}  // namespace

// --- An xml value as files hold it ---

bool AIVariable::GetXMLValueText(String& text) const {
    text.Empty();
    const XMLObject* document = GetXMLValue();
    if (document == nullptr) return true;
    if (const XMLTemplate* xmlTemplate = document->GetTemplate()) {
        text = xmlTemplate->GetName();
        return text.GetLength() == xmlTemplate->GetName().GetLength();
    }
    // A document whose parse failed has no text, and none is lost.
    return document->HasError() || document->ToString(text);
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
    TablesBeingWritten tables;
    WriteHead(file, *this, tables);
    WriteElements(file, tables);
    return true;
}

bool AIVariable::WriteTableElements(File& file) const {
    TablesBeingWritten tables;
    WriteCount(file, GetTableValue(), tables);
    WriteElements(file, tables);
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
