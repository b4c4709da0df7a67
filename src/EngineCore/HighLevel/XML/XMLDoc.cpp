// XML document lifecycle, parse options and the error record.
#include "EngineCore/HighLevel/XML/XMLDoc.h"

namespace Nalvora {
namespace EngineCore {

namespace {
const char* const kNoErrorMessage = "no error occurs";
}  // namespace

XMLParseState::XMLParseState()
    : trimBlanks(0),
      decodeEntities(1),
      entities(GetXMLEntityTable()),
      escapeChar('\\'),
      acceptMismatchedEndTags(0),
      errorFlag(0),
      errorPosition(nullptr),
      errorOffset(0),
      errorCode(kXMLErrorNone),
      errorMessage(kNoErrorMessage) {}

XMLParseState& GetDefaultXMLParseState() {
    // Built on the first call, so documents constructed during static initialisation also find
    // finished defaults.
    static XMLParseState state;
    return state;
}

// The options are copied, so later changes to the defaults do not reach this document. ResetError
// follows to clear an error record that came along with the copy.
XMLDoc::XMLDoc() : m_text(nullptr), m_state(GetDefaultXMLParseState()) {
    SetType(kXMLNodeDocument);
    ResetError();
}

XMLDoc::XMLDoc(const char* name) : XMLDoc() { SetName(name); }

XMLDoc::~XMLDoc() { m_state.errorMessage.Empty(); }

bool XMLDoc::Copy(const XMLDoc* source) {
    if (source == nullptr) return false;
    AssignTree(source);
    return true;
}

XMLNode* XMLDoc::GetRootElement() const {
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        // Comments, instructions and other nodes before the top element are passed over.
        if (GetChild(i)->GetType() == kXMLNodeElement) return GetChild(i);
    }
    return nullptr;
}

void XMLDoc::ResetError() {
    m_state.errorFlag = 0;
    m_state.errorCode = kXMLErrorNone;
    // HasError reads only the flag, so flag, code and message must be reset together to agree.
    m_state.errorMessage = kNoErrorMessage;
    m_state.errorOffset = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
