// XML objects: filling a document from text.
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include <cstring>

namespace Nalvora {
namespace EngineCore {

XMLObject::XMLObject() : m_template(nullptr), m_receiveStatus(0) {}

XMLObject::~XMLObject() { XMLDoc::Clear(); }

bool XMLObject::CreateFromString(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    XMLDoc::Clear();
    Progress& progress = GetProgress();
    progress.total = static_cast<uint32_t>(std::strlen(text));
    progress.Notify();
    if (Parse(text) != nullptr) return true;
    XMLDoc::Clear();
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
