// An XML document as the rest of the engine holds it (script values, the client session, configuration
// answers): the document, the template resource it was made from, and a receive status for transfers.
//
// Memory contract: as XMLDoc (the tree under kMemoryTagXML). Owners allocate XMLObjects themselves (script
// values with tag 11). The template is not owned yet: nothing makes objects from templates in this version,
// so it stays null. One object on one thread at a time.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/XML/XMLDoc.h"

namespace Nalvora {
namespace EngineCore {

class XMLTemplate;

class XMLObject : public XMLDoc {
public:
    XMLObject();
    ~XMLObject();
    XMLObject(const XMLObject&) = delete;
    XMLObject& operator=(const XMLObject&) = delete;

    // --- The document ---
    XMLDoc& GetDocument() { return *this; }
    const XMLDoc& GetConstDocument() const { return *this; }
    void Clear() { XMLDoc::Clear(); }
    // True when the document node has no children.
    bool IsEmpty() const { return GetChildCount() == 0; }
    // The template the document was made from, or null.
    XMLTemplate* GetTemplate() const { return m_template; }

    // --- Filling ---
    // Clears the document, reports the text's length as the progress total and parses the text; a failed
    // parse clears the document again. False, document unchanged, for a null or empty text.
    bool CreateFromString(const char* text);

    // --- Transfers ---
    uint8_t GetReceiveStatus() const { return m_receiveStatus; }
    void SetReceiveStatus(uint8_t status) { m_receiveStatus = status; }

private:
    XMLTemplate* m_template;
    uint8_t m_receiveStatus;
};

}  // namespace EngineCore
}  // namespace Nalvora
