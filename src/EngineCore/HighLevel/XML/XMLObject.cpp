// XML objects: filling a document from strings, files, paths and templates, and writing its text out.
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include <atomic>
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes a save reserves for the document text.
constexpr uint32_t kSaveReserveSize = 1048576;

// The content as a zero-terminated text: the bytes up to the first zero, which the parse never passes.
String CopyContent(const Buffer& content) {
    String text;
    const uint32_t size = content.GetSize();
    if (size == 0) return text;
    const void* zero = std::memchr(content.GetData(), 0, size);
    const uint32_t length =
        zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - content.GetData()) : size;
    text.AppendBytes(length, content.GetData());
    return text;
}

// The next object serial; 0 is skipped. Atomic, so that no two objects share one whatever thread makes them.
uint32_t NextSerial() {
    static std::atomic<uint32_t> next{0};
    uint32_t serial = next.fetch_add(1, std::memory_order_relaxed) + 1;
    if (serial == 0) serial = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}

}  // namespace

XMLObject::XMLObject() : m_template(nullptr), m_receiveStatus(0), m_serial(NextSerial()) {}

XMLObject::~XMLObject() {
    XMLDoc::Clear();
    if (m_template != nullptr) m_template->Release();
    m_template = nullptr;
}

void XMLObject::ReleaseTemplate() {
    if (m_template != nullptr) m_template->Release();
    m_template = nullptr;
}

bool XMLObject::ParseText(const char* text) {
    XMLDoc::Clear();
    SetTotal(static_cast<uint32_t>(std::strlen(text)));
    CallCallbacks();
    if (Parse(text) != nullptr) return true;
    XMLDoc::Clear();
    return false;
}

bool XMLObject::CreateFromString(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    return ParseText(text);
}

bool XMLObject::CreateFromFile(const File& file) {
    const Buffer& content = file.GetConstBuffer();
    if (content.GetSize() == 0) {
        XMLDoc::Clear();
        return true;
    }
    const String text = CopyContent(content);
    if (text.IsEmpty()) return false;
    return ParseText(text.GetBuffer());
}

bool XMLObject::Load(const char* path) {
    if (path == nullptr) return false;
    XMLDoc::Clear();
    File file;
    if (!file.OpenForLoad(path, false)) return false;
    const Buffer& content = file.GetConstBuffer();
    if (content.GetSize() == 0) {
        file.Close();
        return false;
    }
    SetTotal(content.GetSize());
    CallCallbacks();
    const String text = CopyContent(content);
    file.Close();
    if (text.IsEmpty()) return false;
    return ParseText(text.GetBuffer());
}

bool XMLObject::CreateFromTemplate(Resource* resource) {
    XMLDoc::Clear();
    if (resource == nullptr || resource->GetType() != kResourceTypeXML) return false;
    // The new reference is taken before the old one is dropped: the two may be the same template, held
    // only by this object.
    resource->AddRef();
    if (m_template != nullptr) m_template->Release();
    m_template = static_cast<XMLTemplate*>(resource);
    const String& text = m_template->GetText();
    if (text.IsEmpty()) return false;
    return ParseText(text.GetBuffer());
}

// --- Output ---

bool XMLObject::ToString(String& out) const { return GetDocumentText(out); }

bool XMLObject::WriteToBuffer(Buffer& buffer) const { return AppendDocumentText(buffer); }

bool XMLObject::WriteToFile(File& file) const { return AppendDocumentText(file.GetBuffer()); }

bool XMLObject::Save(const char* path) const {
    // A document that failed to parse is not written, and its target is not even opened, so that the old
    // file survives.
    if (HasError() || path == nullptr) return false;
    File file;
    if (!file.OpenForSave(path, false, kSaveReserveSize)) return false;
    const bool isAppended = WriteToFile(file);
    const bool isWritten = file.Close();
    return isAppended && isWritten;
}

}  // namespace EngineCore
}  // namespace Nalvora
