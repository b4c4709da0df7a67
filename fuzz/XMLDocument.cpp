// Parses arbitrary text as an XML document (the first byte chooses the parse options), writes the tree
// back as text and parses that text again; XMLObject's string parse goes over the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    XMLDoc document;
    XMLParseState& state = document.GetParseState();
    state.trimBlanks = options & 1;
    state.decodeEntities = (options >> 1) & 1;
    state.acceptMismatchedEndTags = (options >> 2) & 1;
    if (document.Parse(text.c_str()) != nullptr) {
        String written;
        if (document.GetDocumentText(written)) {
            XMLDoc again;
            again.GetParseState() = state;
            again.GetParseState().errorFlag = 0;
            again.Parse(written.GetBuffer());
        }
        Buffer appended;
        document.AppendDocumentText(appended);
    }

    XMLObject object;
    if (object.CreateFromString(text.c_str())) {
        String written;
        object.ToString(written);
    }
    return 0;
}
